/*
 * Maintains the list of companies and moves the running session from one company to another.
 * Saving, by button or by Enter in the fax box, goes through CreaEmpresa: it validates, closes the
 * other windows, prepares the folder and work database, writes the row and opens the company.
 * BorraEmpresa empties the folder, removes the row and opens the first company left. When a row is
 * shown, alCambiarRegistro must run before editarPropio, which uses the texts it kept; on writing,
 * antesDelEnlace fills blanks and despuesDelEnlace corrects the record. m_empresaEnUso holds the
 * company last opened with success, and closing the window restores its settings.
 */
#include "masters/FEmpre.h"

#include "db/Apertura.h"
#include "db/EnlaceContable.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/db/Database.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/Identificadores.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <unistd.h>

namespace masters {

namespace {

// These are positions in the tab control and must follow the order of the addTab calls in the
// constructor.
constexpr int kTabFiscales = 0, kTabFacturacion = 1, kTabContabilidad = 2, kTabVarios = 3;
const char* const kTiposIva[4] = {"ORDINA", "REDUCI", "SUPERR", "EXENTO"};
// Each pair is an account box and its concept box. The order must match kTitulosCuentas, because
// creaContabilidad reads both arrays with one index.
const char* const kCuentas[7][2] = {{"EmpCtaV", "EmpConV"},   {"EmpCtaVI", "EmpConVI"}, {"EmpCtaD1", "EmpConD1"},
                                    {"EmpCtaD2", "EmpConD2"}, {"EmpCtaP", "EmpConP"},   {"EmpCtaG", "EmpConG"},
                                    {"EmpCtaF", "EmpConF"}};
const char* const kTitulosCuentas[7] = {"Ventas por Defecto", "Ventas Intracomunitarias", "Descuentos P.Pago",
                                        "Otros Descuentos", "Portes", "Gastos", "Financiación"};
constexpr const char* kBaseTrabajo = "gesvornw.mdb";
// Boxes that keep their previous text when the row shown has a null in the field;
// alCambiarRegistro saves them and editarPropio puts them back.
const char* const kConservados[7] = {"EmpIvaPor", "EmpIvaGas", "EmpIvaLM", "EmpIvaFin", "EmpCanD", "EmpPreD", "EmpImpD"};

QString anoActual() { return QString::number(QDate::currentDate().year()); }

// Works on its own copy of the path, so the caller's text keeps its backslashes.
QString conBarras(QString ruta) { return ruta.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// The folder of the company `codigo`, as named in the data folder (any case).
QString carpetaDe(const QString& codigo) { return db::RutaEnDatos(codigo); }

}  // namespace

// ---- pure rules ------------------------------------------------------------------------------

QString DecimalesEmpresa(const QString& valor) {
    // Turns the letter codes into a number of decimals: "S" gives "2" and "N" gives "0". Anything
    // else, such as "3" or an empty text, passes unchanged, so applying it twice does no harm.
    if (valor == QLatin1String("S")) return QStringLiteral("2");
    if (valor == QLatin1String("N")) return QStringLiteral("0");
    return valor;
}

// Reduces a document folder to a path relative to the data folder. With data in C:\Datos and
// company E01, "c:\datos\E01\PDF" gives "E01\PDF", while "D:\PDF" lies outside and gives
// "E01\DOCUMENTOS". `sustituida` may be null; otherwise it tells whether the default replaced the
// stored path.
QString CarpetaDocumentosRelativa(const QString& guardada, const QString& carpetaDatos, const QString& codigo,
                                  bool* sustituida) {
    const QString defecto = codigo + QStringLiteral("\\DOCUMENTOS");
    if (sustituida) *sustituida = false;
    const QString g = conBarras(guardada);
    QString datos = conBarras(carpetaDatos);
    while (datos.endsWith(QLatin1Char('/')) && datos.size() > 1) datos.chop(1);
    if (g.isEmpty()) {
        if (sustituida) *sustituida = true;
        return defecto;
    }
    // The character after the prefix must be a separator or the end, so C:/Datos2 is not taken as
    // lying inside C:/Datos. This test comes before the one for absolute paths, which would
    // otherwise replace inside paths by the default too.
    if (!datos.isEmpty() && g.startsWith(datos, Qt::CaseInsensitive) &&
        (g.size() == datos.size() || g.at(datos.size()) == QLatin1Char('/'))) {
        // Skips the prefix and its separator. A path equal to the data folder itself leaves an
        // empty text.
        return g.mid(datos.size() + 1).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    // A drive ("D:..."), a network path ("\\server...") or any other absolute path lies
    // outside the data folder.
    if ((g.size() > 1 && (g.at(1) == QLatin1Char(':') || g.at(1) == QLatin1Char('/'))) ||
        g.startsWith(QLatin1Char('/'))) {
        if (sustituida) *sustituida = true;
        return defecto;
    }
    // Already relative: returned exactly as stored, with its own separators.
    return guardada;
}

// ---- definition ----------------------------------------------------------------------------------

DefinicionMaestro FEmpre::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FEmpre");
    d.caption = QStringLiteral("Fichero de Empresas");
    d.modo1 = {7680, 9660, 1500, 1200};
    d.modo2 = {9375, 12375, 2500, 2000};
    d.tabla = QStringLiteral("Empresas");
    d.recordset = &db::Sesion::rsEmpresas;
    d.indiceCodigo = QStringLiteral("EmpCodKey");
    d.claves = {QStringLiteral("EmpCod")};
    d.campoNombre = QStringLiteral("EmpNom");
    d.indiceNombre = QStringLiteral("EmpNomKey");
    // Written by the window's own rules.
    d.soloLectura = {"EmpEuro", "EmpNomFile", "EmpEmpC", "EmpCanD", "EmpPreD", "EmpImpD"};
    // The same seven fields as kConservados: clearing the form keeps them, just as a null in a row
    // does.
    d.conservaAlLimpiar = {"EmpCanD", "EmpPreD", "EmpImpD", "EmpIvaPor", "EmpIvaGas", "EmpIvaLM", "EmpIvaFin"};
    d.camposEscape = {"EmpCif", "EmpAno", "EmpConta", "EmpConF", "EmpFax"};
    for (const auto& c : kCuentas) d.camposEscape << QString::fromLatin1(c[0]);
    // Steps that cross from one page to another: after EmpImpD the accounting page opens at
    // EmpConta, and after EmpConF the last page opens at EmpPer.
    d.pasos = {
        {"EmpImpD", "SSTabEmp", kTabContabilidad, "EmpConta"},
        {"EmpConF", "SSTabEmp", kTabVarios, "EmpPer"},
    };
    d.barra = barraFichero(QString());
    // Replaces the tenth button of the standard bar with the window's own list, which ends in
    // ListadoEmpresas. The position depends on the order in which barraFichero builds the bar.
    d.barra[9] = BotonBarra(Rol::Propio, "Listados");
    return d;
}

FEmpre::FEmpre() : MaestroBase(definicion()) {
    QVBoxLayout* raiz = montaRaiz(10, 12, 40, QStringLiteral("Nombre"), -1);
    m_tabs = forms::tabControl("SSTabEmp");
    m_tabs->addTab(creaFiscales(), "Fi&scales");
    m_tabs->addTab(creaFacturacion(), "&Facturación");
    m_tabs->addTab(creaContabilidad(), "&Contabilidad");
    m_tabs->addTab(creaVarios(), "&Varios");
    raiz->addWidget(m_tabs, 1);
    // The rules attach to boxes by name, so they come after the pages that create those boxes.
    instalaReglas();
}

QWidget* FEmpre::creaFiscales() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    fila(g, 0, "Domicilio", {caja("EmpDom", 50, 40)});
    fila(g, 1, "Población", {caja("EmpPob", 50, 30)});
    fila(g, 2, "Provincia", {caja("EmpPro", 50, 30)});
    fila(g, 3, "C.Postal", {caja("EmpPos", 5, 6)});
    fila(g, 4, "C.I.F.", {caja("EmpCif", 15, 14)});
    fila(g, 5, "AÑO Ejercicio", {caja("EmpAno", 10, 6)});
    g->setRowStretch(6, 1);
    g->setColumnStretch(2, 1);
    return p;
}

QWidget* FEmpre::creaFacturacion() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    auto* iva = forms::frame("frmIva", "Tipos de Iva ");
    auto* gi = new QGridLayout(iva);
    const char* const cajas[4][2] = {{"EmpIvaPor", "Portes"}, {"EmpIvaGas", "Gastos"}, {"EmpIvaLM", "Lineas Manuales"},
                                     {"EmpIvaFin", "Financiación"}};
    for (int i = 0; i < 4; ++i) {
        auto* cb = forms::comboBox(cajas[i][0], true);
        // The four combo boxes offer the same tax types, in the order of kTiposIva.
        for (const char* t : kTiposIva) cb->addItem(t);
        cb->setMinimumWidth(100);
        fila(gi, i, QString::fromUtf8(cajas[i][1]), {cb});
    }
    auto* dec = forms::frame("frmDecimales", "Número de Decimales con los que trabaja ");
    auto* gd = new QGridLayout(dec);
    fila(gd, 0, "Cantidad", {caja("EmpCanD", 1, 2)});
    fila(gd, 1, "Precio", {caja("EmpPreD", 1, 2)});
    fila(gd, 2, "Importe", {caja("EmpImpD", 1, 2)});
    gd->setRowStretch(3, 1);
    auto* h = new QHBoxLayout;
    h->addWidget(iva);
    h->addWidget(dec);
    h->addStretch();
    g->addLayout(h, 0, 0, 1, 3);
    g->addWidget(forms::checkBox("EmpCriCaja", "Empresa acogida al Régimen de Criterio de Caja"), 1, 0, 1, 3);
    g->addWidget(forms::checkBox("EmpRete", "Trabaja con &Retenciones en esta Empresa"), 2, 0, 1, 3);
    g->addWidget(forms::checkBox("EmpFacE", "Trabaja con Gestión &Documental en esta empresa"), 3, 0, 1, 3);
    g->addWidget(etiquetaDe("Carpeta donde se guardarán los datos de las Facturas en PDF"), 4, 0, 1, 3);
    // This box does not bear the name of its field: EmpNomFile is shown in it by editarPropio and
    // written from it by despuesDelEnlace.
    QLineEdit* nf = forms::textBox("NomFile", 0);
    nf->setMinimumWidth(360);
    auto* hn = new QHBoxLayout;
    hn->addWidget(nf, 1);
    hn->addWidget(forms::pictureButton("cmnNomFile", "Buscar documento", forms::iconoPara("Abrir", "Buscar documento")));
    g->addLayout(hn, 5, 0, 1, 3);
    g->setRowStretch(6, 1);
    return p;
}

QWidget* FEmpre::creaContabilidad() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    fila(g, 0, "Código Empresa Contabilidad", {caja("EmpConta", 10, 12)});
    fila(g, 1, "Concepto Contable", {caja("EmpCon", 6, 8)});
    auto* ctas = forms::frame("frmCuentas", "Cuentas de Ventas  para Contabilización de Facturas ");
    auto* gc = new QGridLayout(ctas);
    gc->addWidget(etiquetaDe("Cuenta"), 0, 1);
    gc->addWidget(etiquetaDe("Concepto"), 0, 2);
    for (int i = 0; i < 7; ++i) {
        // Row 0 of the grid holds the headings, so account i goes in row i + 1.
        gc->addWidget(etiquetaDe(QString::fromUtf8(kTitulosCuentas[i])), i + 1, 0);
        gc->addWidget(caja(kCuentas[i][0], 12, 13), i + 1, 1);
        gc->addWidget(caja(kCuentas[i][1], 6, 8), i + 1, 2);
    }
    gc->setColumnStretch(3, 1);
    g->addWidget(ctas, 2, 0, 1, 3);
    g->setRowStretch(3, 1);
    g->setColumnStretch(2, 1);
    return p;
}

QWidget* FEmpre::creaVarios() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    fila(g, 0, "Persona de Contacto", {caja("EmpPer", 50, 40)});
    fila(g, 1, "Teléfono 1", {caja("EmpTel1", 15, 14)});
    fila(g, 2, "Teléfono 2", {caja("EmpTel2", 15, 14)});
    fila(g, 3, "FAX", {caja("EmpFax", 15, 14)});
    fila(g, 4, QString(), {forms::pictureButton("FacturaE", "Datos de Facturación Electrónica",
                                                forms::iconoPara("Fichero", "Facturación Electrónica"))});
    g->setRowStretch(5, 1);
    g->setColumnStretch(2, 1);
    return p;
}

// ---- rules ------------------------------------------------------------------------------------------

void FEmpre::instalaReglas() {
    onKeyPress("EmpCif", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        // An empty tax code takes the company code. antesDelEnlace applies the same default when
        // the record is saved without Enter having been pressed here.
        if (texto("EmpCif").trimmed().isEmpty()) setTexto("EmpCif", codigo());
        forms::pintaFondo(control("EmpCif"), Qt::white);
        foco("EmpAno");
    });
    onKeyPress("EmpAno", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        if (texto("EmpAno").trimmed().isEmpty()) setTexto("EmpAno", anoActual());
        forms::pintaFondo(control("EmpAno"), Qt::white);
        // The page changes first because the next box lies on it.
        m_tabs->setCurrentIndex(kTabFacturacion);
        foco("EmpIvaPor");
    });
    onKeyPress("EmpFax", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        forms::pintaFondo(control("EmpFax"), Qt::white);
        // Enter in the fax box saves the company; the window then goes back to the first page and
        // the code box.
        CreaEmpresa();
        m_tabs->setCurrentIndex(kTabFiscales);
        foco("EmpCod");
    });
    onGotFocus("EmpDom", [this] {
        // The address cannot be entered before the code and the name: the focus is sent to the
        // first of the two that is blank.
        if (codigo().isEmpty()) foco("EmpCod");
        else if (texto("EmpNom").trimmed().isEmpty()) foco("EmpNom");
    });
    onKeyPress("EmpConta", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        const QString cod = texto("EmpConta").trimmed();
        // The accounting company is optional: a blank one goes straight on to the concept, without
        // checking the link.
        if (cod.isEmpty()) {
            foco("EmpCon");
            return;
        }
        // A code whose accounting link fails is erased and the focus stays here, so it is not left
        // behind to be saved.
        if (!db::CompruebaEnlaceContable(cod)) {
            setTexto("EmpConta", QString());
            e.detener();
            foco("EmpConta");
        }
    });
    for (const auto& c : kCuentas) {
        // The name is copied into the handler, which runs long after this loop has ended. Enter is
        // not discarded here, unlike in the handlers above.
        const QString campo = QString::fromLatin1(c[0]);
        onKeyPress(campo, [this, campo](forms::Evento& e) {
            if (e.esEnter()) compruebaCuenta(campo);
        });
    }
    onClick("cmnNomFile", [this] { eligeCarpeta(); });
    enlazaVentana("FacturaE", "FEmpreFacE", true, {}, [this] {
        m_tabs->setCurrentIndex(kTabFiscales);
        foco("EmpCod");
    });
}

void FEmpre::compruebaCuenta(const QString& campo) {
    const QString cuenta = texto(campo).trimmed();
    const QString empresa = texto("EmpConta").trimmed();
    // There is nothing to check unless both the account and the accounting company are filled in;
    // the link is tested before the account is looked at.
    if (cuenta.isEmpty() || empresa.isEmpty()) return;
    if (!db::CompruebaEnlaceContable(empresa)) return;
    db::DatosCuentaContable d;
    d.empresa = empresa;
    d.cuenta = cuenta;
    // With this flag off the request is not to create or update the account.
    d.crearOActualizar = false;
    db::CreaCuentaContable(d);
}

void FEmpre::eligeCarpeta() {
    const QString elegida = QFileDialog::getExistingDirectory(this, "Carpeta Gestión Documental",
                                                              db::sesion().CarpetaDatos);
    // A cancelled dialog returns an empty text and leaves the box as it was. The path chosen is
    // absolute until the save makes it relative or replaces it.
    if (!elegida.isEmpty()) setTexto("NomFile", elegida);
}

// ---- opening and keys ------------------------------------------------------------------------------

void FEmpre::formLoad() {
    db::Sesion& s = db::sesion();
    // Remembered apart from the session, whose EmpresaActual changes during an attempt to open
    // another company even if that attempt fails.
    m_empresaEnUso = s.EmpresaActual;
    MaestroBase::formLoad();
    setTexto("EmpAno", anoActual());
    // The default document folder of the company in use.
    const QString docs = carpetaDe(s.EmpresaActual) + QStringLiteral("/DOCUMENTOS");
    // The box shows the folder relative to the data folder, while the session keeps the full path,
    // which mkpath creates if it does not exist.
    setTexto("NomFile", s.EmpresaActual + QStringLiteral("\\DOCUMENTOS"));
    s.NombreFichero = docs;
    QDir().mkpath(docs);
    m_tabs->setCurrentIndex(kTabFiscales);
    foco("EmpCod");
}

void FEmpre::formKeyDown(forms::Evento& e) {
    const QString activo = nombreControlActivo();
    // The code is stored in capitals without any blank, inside it too.
    if (activo == QLatin1String("EmpCod") && e.esEnter()) {
        // Done on Enter, before the base class handles the key, so the code it reads is already
        // clean: " ab 1" becomes "AB1".
        QString t = texto("EmpCod").trimmed().toUpper();
        shell::QuitaCaracter(t, QLatin1Char(' '));
        setTexto("EmpCod", t);
    }
    if (activo == QLatin1String("EmpFax") || activo == QLatin1String("EmpConF") ||
        activo == QLatin1String("EmpImpD") || (activo == QLatin1String("EmpCif") && e.esEnter())) {
        // Escape leaves the window from EmpFax and EmpConF. From EmpImpD it goes on to the base
        // class, and so does Escape in EmpCif, which enters this block only with Enter.
        if (e.tecla == Qt::Key_Escape && activo != QLatin1String("EmpImpD")) {
            e.descartar();
            SalirEscape();
            return;
        }
        // Keys in EmpFax, and Enter in EmpCif, stop here because instalaReglas has its own
        // handlers for them. EmpImpD and EmpConF continue to the base class, which holds their
        // page steps.
        if (activo != QLatin1String("EmpImpD") && activo != QLatin1String("EmpConF")) return;
    }
    MaestroBase::formKeyDown(e);
}

// ---- showing and writing ----------------------------------------------------------------------------

void FEmpre::alCambiarRegistro() {
    // What the tax-type and decimals boxes show before a row is copied: a null field keeps it.
    m_antes.clear();
    // The texts must be taken now: once the row has been copied to the boxes, the earlier values
    // are gone.
    for (const char* c : kConservados) m_antes[QString::fromLatin1(c)] = texto(c);
}

void FEmpre::editarPropio() {
    db::Sesion& s = db::sesion();
    const dao::Recordset& r = rs();
    for (const char* c : kConservados)
        if (r.value(QString::fromLatin1(c)).isNull()) setTexto(c, m_antes.value(QString::fromLatin1(c)));
    // A stored year of 0 means that none was set: the box shows the year of the last closing if
    // there is one, or else the current year.
    if (r.field("EmpAno").toString() == QLatin1String("0")) {
        QDate cierre;
        // The closing year is rebuilt from its last two digits, with 50 to 99 in the 1900s and 00
        // to 49 in the 2000s: 98 gives 1998 and 24 gives 2024.
        setTexto("EmpAno", db::EjercicioCerrado(&cierre)
                               ? QString::number(cierre.year() % 100 > 49 ? 1900 + cierre.year() % 100
                                                                          : 2000 + cierre.year() % 100)
                               : anoActual());
    }
    bool sustituida = false;
    const QString docs = CarpetaDocumentosRelativa(r.field("EmpNomFile").toString(), s.CarpetaDatos,
                                                   r.field("EmpCod").toString(), &sustituida);
    setTexto("NomFile", docs);
    // The session's folder changes only when the default had to be used; a stored folder is shown
    // without touching it.
    if (sustituida) s.NombreFichero = docs;
    for (const char* c : {"EmpCanD", "EmpPreD", "EmpImpD"}) {
        const QVariant v = r.value(QString::fromLatin1(c));
        if (!v.isNull()) setTexto(c, DecimalesEmpresa(v.toString()));
    }
    // The session follows the row on display, even if it is not the company in use.
    // formUnloadPropio puts the right decimals back on closing.
    s.DecimalesCantidad = texto("EmpCanD");
    s.DecimalesPrecio = texto("EmpPreD");
    s.DecimalesImporte = texto("EmpImpD");
}

void FEmpre::limpiarPropio(bool) {
    setTexto("EmpAno", anoActual());
    // Left blank on a new record; saving it blank gives the company's default document folder.
    setTexto("NomFile", QString());
}

void FEmpre::antesDelEnlace(dao::Recordset&) {
    // The defaults go into the boxes rather than the record, so the screen shows what is saved.
    if (texto("EmpCif").trimmed().isEmpty()) setTexto("EmpCif", codigo());
    // The year is required: an emptied box takes the current one, as Enter there does.
    if (texto("EmpAno").trimmed().isEmpty()) setTexto("EmpAno", anoActual());
    for (const char* c : {"EmpCanD", "EmpPreD", "EmpImpD"})
        if (texto(c).trimmed().isEmpty()) setTexto(c, "0");
}

void FEmpre::despuesDelEnlace(dao::Recordset& r) {
    db::Sesion& s = db::sesion();
    for (const char* c : {"EmpCanD", "EmpPreD", "EmpImpD"}) {
        // The box and the field both receive the converted value, so a letter code from an old row
        // is replaced by its number once the row is saved.
        setTexto(c, DecimalesEmpresa(texto(c).trimmed()));
        r.setValue(c, texto(c));
    }
    bool sustituida = false;
    // The folder is recalculated from the box on each save, so what reaches the record is relative
    // to the data folder or the company's default.
    const QString docs = CarpetaDocumentosRelativa(texto("NomFile").trimmed(), s.CarpetaDatos, codigo(), &sustituida);
    setTexto("NomFile", docs);
    if (sustituida) s.NombreFichero = docs;
    r.setValue("EmpNomFile", docs);
    s.DecimalesCantidad = texto("EmpCanD");
    s.DecimalesPrecio = texto("EmpPreD");
    s.DecimalesImporte = texto("EmpImpD");
    // Written with the same fixed value on each save, whatever the row held; formUnloadPropio
    // loads the field into the session's CambioEuro.
    r.setValue("EmpEuro", 0.00601012);
}

// ---- saving and deleting ----------------------------------------------------------------------------

bool FEmpre::GrabarRegistro() { return CreaEmpresa(); }
void FEmpre::BorrarRegistro() { BorraEmpresa(); }

void FEmpre::descargaOtrasVentanas() {
    // The other windows stand on the recordsets of the company about to close: they go first,
    // as at the end of the program.
    for (forms::FormBase* f : forms::formulariosAbiertos()) {
        // This window and the menu stay open. The menu's name is compared without regard to case.
        if (f == this || f->nombre().compare(QLatin1String("fMenu"), Qt::CaseInsensitive) == 0) continue;
        f->descargar();
    }
}

bool FEmpre::abreEmpresa(QString cod) {
    db::Sesion& s = db::sesion();
    try {
        // The path of the work database is set before the change of company, and EmpresaActual is
        // set again after it, so that it holds this code whatever the call did with it.
        // m_empresaEnUso changes only on success, which lets a caller return to the previous
        // company after a failure.
        s.RutaBaseEmpresa = carpetaDe(cod) + QLatin1Char('/') + QLatin1String(kBaseTrabajo);
        s.EmpresaActual = cod;
        db::CambiaDeEmpresa(cod);
        s.EmpresaActual = cod;
        m_empresaEnUso = cod;
        return true;
    } catch (const dao::DaoError& e) {
        vb::MsgBox("Error nº: " + QString::number(e.number()) + "\nDescripción: " + e.description(), vb::vbCritical);
        return false;
    }
}

bool FEmpre::CreaEmpresa() {
    db::Sesion& s = db::sesion();
    const QString cod = codigo();
    if (cod.isEmpty()) return false;
    bool existente = false;
    try {
        // Decides between adding and updating, and with it whether a work database has to be
        // created or just a folder ensured.
        existente = buscaClave({cod});
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return false;
    }
    // The code names a folder that a deletion empties: anything else is refused before
    // anything is written.
    if (const QString error = ValidaCodigoEmpresa(cod, s.CarpetaDatos, existente); !error.isEmpty()) {
        vb::MsgBox(error, vb::vbExclamation);
        foco("EmpCod");
        return false;
    }
    // The tax code makes the creditor identifier and the code of every SEPA remittance: one
    // that cannot is refused here rather than by every remittance later.
    const QString cif = texto("EmpCif").trimmed().isEmpty() ? cod : texto("EmpCif").trimmed();
    // A blank box is checked as the company code, since that is what antesDelEnlace will store in
    // its place.
    if (const QString motivo = shell::MotivoCodigoFiscalSepa(cif); !motivo.isEmpty()) {
        vb::MsgBox(motivo, vb::vbExclamation);
        m_tabs->setCurrentIndex(kTabFiscales);
        foco("EmpCif");
        return false;
    }
    // The company to reopen if a later step fails.
    const QString anterior = m_empresaEnUso.isEmpty() ? s.EmpresaActual : m_empresaEnUso;
    // Up to this point a refusal changes nothing. From here on the other windows are closed, so a
    // failure has to go through deshaz.
    descargaOtrasVentanas();
    s.ProcesoActual = QString::fromLatin1(shell::kProcesoBorrar);
    shell::ControlProcesoRed();
    db::BorraProcesosUsuario();

    // Folder and work database first, the row last: a failure leaves nothing half-made.
    const QString carpeta = carpetaDe(cod);
    // Noted before anything is created, so that undoing removes the folder only if it was not
    // there at the start.
    const bool carpetaNueva = !QFileInfo::exists(carpeta);
    QString baseNueva;
    auto deshaz = [&] {
        // The database file goes first because rmdir removes only an empty folder. baseNueva stays
        // empty while no file has been created, and then nothing is deleted.
        if (!baseNueva.isEmpty()) QFile::remove(baseNueva);
        if (carpetaNueva) QDir().rmdir(carpeta);
        abreEmpresa(anterior);
    };
    if (!existente) {
        QString error;
        // baseNueva receives the path of the database created, which is what deshaz needs to
        // remove it.
        if (!db::CreaCarpetaEmpresa(carpeta, db::RutaEnDatos("Base0.mdb"), QLatin1String(kBaseTrabajo),
                                    &baseNueva, &error)) {
            vb::MsgBox("Error nº: 75\nDescripción: " + error, vb::vbCritical);
            deshaz();
            return false;
        }
    } else if (!QDir().mkpath(carpeta)) {
        // mkpath also succeeds when the folder already exists, so an existing company gets here
        // only if its folder is missing and cannot be made.
        vb::MsgBox("Error nº: 75\nDescripción: No se puede crear la carpeta " + carpeta, vb::vbCritical);
        deshaz();
        return false;
    }
    try {
        // The row is searched again because it may have been deleted since the first look; in that
        // case it is added instead of updated.
        if (!buscaClave({cod}) && existente) existente = false;
        if (!AgregarRegistro(existente)) {
            deshaz();
            return false;
        }
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        deshaz();
        return false;
    }
    if (!abreEmpresa(cod)) {
        // The row is already written and stays; only the session goes back to the previous
        // company.
        abreEmpresa(anterior);
        return false;
    }
    setTexto("EmpAno", s.EjercicioActual);
    try {
        // Placed on the row again before its fields are read. An error in this last part is shown,
        // but the save still counts as done.
        buscaClave({cod});
        setTexto("EmpConta", rs().field("EmpConta").toString());
        s.NombreEmpresa = rs().field("EmpNom").toString();
        // Must follow abreEmpresa: the customers changed are those of the database now open, which
        // has to be the saved company's.
        criterioCajaClientes(rs().field("EmpCriCaja").toBool());
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
    return true;
}

void FEmpre::criterioCajaClientes(bool criterioCaja) {
    dao::Database base = db::sesion().dbEmpresa;
    // Every customer at once, or none.
    MaestroBase::reintenta([&] {
        dao::Transaction t(base);
        // The two directions are not symmetrical: turning the scheme on marks only customers with
        // CliIva G and CliPais N and leaves the others as they are, while turning it off sets N
        // for everyone.
        if (criterioCaja) base.execute("UPDATE Clientes SET CliCriterio = 'S' WHERE CliIva = 'G' AND CliPais = 'N'");
        else base.execute("UPDATE Clientes SET CliCriterio = 'N'");
        t.commit();
    });
}

void FEmpre::BorraEmpresa() {
    db::Sesion& s = db::sesion();
    const QString cod = codigo();
    int empresas = 0;
    try {
        // Rows with a blank code are not counted, so they cannot make the last real company look
        // like one of several.
        dao::Recordset q = s.dbEmpresas.openRecordset("SELECT COUNT(*) FROM Empresas WHERE EmpCod <> ''", {},
                                                      dao::RecordsetType::Snapshot);
        empresas = q.value(0).toInt();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return;
    }
    // The company in use cannot be deleted, since its databases are open in this session. Case is
    // ignored, as it is when its folder is located.
    if (cod.compare(m_empresaEnUso, Qt::CaseInsensitive) == 0) {
        vb::MsgBox(QString::fromUtf8(kMsgEmpresaEnCurso), vb::vbInformation);
        return;
    }
    // One company must remain, because the end of this method opens the first one left.
    if (empresas == 1) {
        vb::MsgBox(QString::fromUtf8(kMsgUnicaEmpresa), vb::vbInformation);
        return;
    }
    // The default button is No, so an Enter pressed by habit deletes nothing.
    if (vb::MsgBox(QString::fromUtf8(kMsgPreguntaBorrado), vb::vbYesNo | vb::vbCritical | vb::vbDefaultButton2,
                   QString::fromUtf8(kTituloBorrado)) != vb::vbYes)
        return;
    try {
        // Places the recordset on the row, whose document folder is read further down. If the row
        // has gone in the meantime there is nothing to delete.
        if (!buscaClave({cod})) return;
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return;
    }
    // Only a code that can name a company folder points at one.
    if (!ValidaCodigoEmpresa(cod, s.CarpetaDatos, true).isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgCodigoEmpresa), vb::vbExclamation);
        return;
    }
    const QString carpeta = carpetaDe(cod);
    // Another workstation working in the company keeps it.
    for (const char* fichero : {kBaseTrabajo, "Agenda.mdb"}) {
        const QString ruta = os::buscaRuta(carpeta, QString::fromLatin1(fichero));
        if (QFileInfo::exists(ruta) && dao::Workspace::isInUse(ruta)) {
            vb::MsgBox(QString::fromUtf8(kMsgEmpresaAbierta), vb::vbExclamation);
            return;
        }
    }
    // Read while the row still exists and before any window is closed.
    const QString nomFile = rs().field("EmpNomFile").toString();
    descargaOtrasVentanas();
    s.ProcesoActual = QString::fromLatin1(shell::kProcesoBorrar);
    shell::ControlProcesoRed();
    db::BorraProcesosUsuario();

    const QString aviso = QString::fromUtf8(kMsgArchivosEmpresa);
    // The regular files directly inside the company folder; links are not followed.
    bool baseBorrada = true;
    bool fallo = false;
    const QDir dc(carpeta);
    if (dc.exists()) {
        // The folder is not searched in depth: subfolders and their contents stay, and if any are
        // left the final rmdir fails and the user is told.
        for (const QFileInfo& f : dc.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
            if (!f.isFile() || f.isSymLink()) continue;
            // Owner write permission is added first because a read-only file cannot be removed on
            // some platforms.
            QFile::setPermissions(f.absoluteFilePath(), f.permissions() | QFileDevice::WriteOwner);
            if (!QFile::remove(f.absoluteFilePath())) {
                fallo = true;
                // Other files that resist only cause the warning; the work database is the one
                // that decides whether the row is removed.
                if (f.fileName().compare(QLatin1String(kBaseTrabajo), Qt::CaseInsensitive) == 0) baseBorrada = false;
            }
        }
    }
    if (fallo) vb::MsgBox(aviso, vb::vbCritical);
    // The document folder, only inside the data folder, and only when empty.
    QString docs = conBarras(nomFile);
    // An empty or absolute path, or one that climbs with "..", is replaced by the company's
    // default folder, so for E01 it becomes E01/DOCUMENTOS.
    if (docs.isEmpty() || QDir::isAbsolutePath(docs) || docs.contains(QLatin1String(".."))) docs = cod + "/DOCUMENTOS";
    const QString carpetaDocs = QDir(s.CarpetaDatos).absoluteFilePath(docs);
    // Goes before the company folder, which normally contains it and must be empty to be removed.
    // A folder that still holds documents is kept, with a warning.
    if (QFileInfo(carpetaDocs).isDir() && !QDir().rmdir(carpetaDocs)) vb::MsgBox(aviso, vb::vbCritical);
    if (dc.exists() && !QDir().rmdir(carpeta)) vb::MsgBox(aviso, vb::vbCritical);
    // Without its work database removed the company stays listed, so that it can be tried again.
    if (baseBorrada) {
        MaestroBase::reintenta([&] {
            // The search is repeated inside each attempt, so the removal acts on a row just found.
            if (buscaClave({cod})) rs().remove();
        });
    }
    LimpiaCampos(true);
    setTexto("EmpCod", QString());
    for (Rol r : {Rol::Anterior, Rol::Siguiente, Rol::Grabar, Rol::Borrar}) habilitaBoton(r, false);
    PrimerRegistro();
    // PrimerRegistro has put another company on display, so codigo() is now its code, and that
    // company becomes the one in use.
    if (abreEmpresa(codigo())) setTexto("EmpAno", s.EjercicioActual);
    foco("EmpCod");
}

// ---- the list and closing ------------------------------------------------------------------------------

void FEmpre::botonPropio(int) { ListadoEmpresas(); }

void FEmpre::ListadoEmpresas() {
    db::Sesion& s = db::sesion();
    reports::PeticionInforme p;
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.CarpetaDatos + "\\empresas.mdb";
    p.ArchivoInforme = s.CarpetaDatos + "\\Reports\\LisEmp.rpt";
    // The request is copied to a member because InformeActual keeps a pointer to it, and the local
    // one ends with this method.
    m_peticion = p;
    reports::InformeActual = &m_peticion;
    reports::CRXI::muestra(true);
}

void FEmpre::formUnloadPropio() {
    db::Sesion& s = db::sesion();
    // The company in use is the current companies row again, with its own settings; it stays
    // open as it is (a save or a deletion has already opened it).
    const QString cod = m_empresaEnUso;
    try {
        dao::Recordset& e = s.rsEmpresas;
        e.setIndex("EmpCodKey");
        e.seek(dao::SeekOp::Equal, {cod});
        if (!e.noMatch()) {
            // Browsing the rows changed the session's decimals, so they are taken again from the
            // row of the company in use.
            s.NombreEmpresa = e.field("EmpNom").toString();
            s.CambioEuro = e.field("EmpEuro").toDouble();
            s.DecimalesCantidad = DecimalesEmpresa(e.field("EmpCanD").toString());
            s.DecimalesPrecio = DecimalesEmpresa(e.field("EmpPreD").toString());
            s.DecimalesImporte = DecimalesEmpresa(e.field("EmpImpD").toString());
            // The formats are derived from the converted decimals, so they have to come after
            // them: a stored "S" first becomes "2" and then its format.
            s.FormatoCantidad = db::FormatoDecimales(s.DecimalesCantidad);
            s.FormatoPrecio = db::FormatoDecimales(s.DecimalesPrecio);
            s.FormatoImporte = db::FormatoDecimales(s.DecimalesImporte);
        }
    } catch (const dao::DaoError&) {
    }
    // The menu withdrew the user's processes when the window opened: the user is back in the
    // principal menu of the company in use, with one "MENU" row.
    try {
        if (s.dbEmpresa.isOpen() && s.rsLisErr.isOpen()) {
            dao::Recordset q = s.dbEmpresa.openRecordset(
                "SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = 'MENU'", {s.UsuarioActual},
                dao::RecordsetType::Snapshot);
            // The row is added only if this user has none, so closing the window repeatedly does
            // not pile them up.
            if (q.value(0).toInt() == 0) {
                // This is the recordset placed on the company in use by the seek above; without a
                // current row the company columns are written blank.
                const dao::Recordset& e = s.rsEmpresas;
                dao::Recordset& l = s.rsLisErr;
                l.addNew();
                l.setValue("LisUsu", s.UsuarioActual);
                for (const auto& [lis, emp] : std::initializer_list<std::pair<const char*, const char*>>{
                         {"LisEmp", "EmpCod"}, {"LisNom", "EmpNom"}, {"LisDom", "EmpDom"}, {"LisPob", "EmpPob"},
                         {"LisPro", "EmpPro"}, {"LisPos", "EmpPos"}, {"LisTel1", "EmpTel1"},
                         {"LisTel2", "EmpTel2"}, {"LisFax", "EmpFax"}})
                    l.setValue(lis, e.hasCurrent() ? e.field(emp).toString() : QString());
                // LisCif carries the active program when there is one, and the company's tax code
                // otherwise.
                l.setValue("LisCif", s.ProgramaActivo.isEmpty() && e.hasCurrent() ? e.field("EmpCIF").toString()
                                                                                   : s.ProgramaActivo);
                l.setValue("LisTex", "MENU");
                l.update();
            }
        }
    } catch (const dao::DaoError&) {
    }
    // Reached even if the steps above failed, since their errors are caught, so the process
    // registered for this window is always ended.
    shell::FinProcesoRed(QString::fromLatin1(kProcesoFicheros));
}

}  // namespace masters
