/*
 * Builds the customer window and holds the small rules for its codes, payment days and country
 * list. The definition gives the base class the table, keys and look-ups by control name, and the
 * page builders create the controls under those same names, so the two have to be changed
 * together. The constructor first creates the shared list helper, then the tabs and the button
 * column, and installs the handlers last, once the controls exist. The helper supplies the search,
 * statement, agenda and accounting lists placed among the window's own pages.
 */
#include "masters/FClien.h"

#include "db/Apertura.h"
#include "db/Tablas.h"
#include "engine/Calcul.h"
#include "masters/Disposicion.h"
#include "masters/FLisSalAnu.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Enlace.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/CodePage.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/VentasAnuales.h"
#include "shell/Consultas.h"
#include "shell/Identificadores.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace masters {

// The code n stands at position n - 1 and its text begins with the same number, so the order must
// not change. medioDePago repeats the size 19 in its range test, and the combo of the invoicing
// tab is filled from this list.
const char* const kMediosPago[19] = {
    "01 Contado",           "02 Recibo Domiciliado", "03 Recibo",
    "04 Transferencia",     "05 Letra Aceptada",     "06 Crédito Documentario",
    "07 Contrato Adjudicación", "08 Letra de Cambio", "09 Pagaré a la Orden",
    "10 Pagaré NO a la Orden", "11 Cheque",           "12 Reposición",
    "13 Especiales",        "14 Compensación",       "15 Giro Postal",
    "16 Cheque Conformado", "17 Cheque Bancario",    "18 Pago Contra Reembolso",
    "19 Pago Mediante Tarjeta"};

namespace {

// These are positions in SSTab1 and must follow the order of the addTab calls in the constructor.
// The Enter steps of the definition and the list helper find their pages through them, so a tab
// inserted in the middle shifts all the later numbers.
constexpr int kTabGenerales = 0, kTabFacturacion = 1, kTabBanco = 2, kTabContabilidad = 3,
              kTabDirecciones = 4, kTabComentarios = 5, kTabBusquedas = 6, kTabExtractos = 7,
              kTabAcumulados = 8;

// Used by creaPestanaAcumulados when its caller passes no headings.
const QStringList kCabecerasSaldos = {"Ventas", "Coste", "Beneficio", "% Beneficio"};

}  // namespace

// ---- pure rules ------------------------------------------------------------------------------

QString criterioCaja(bool empresaCriterioCaja, const QString& iva, const QString& pais) {
    // All three conditions must hold at once, and the codes are compared exactly: G with N under a
    // company in the regime gives "S", while an exempt or foreign customer gives "N".
    return empresaCriterioCaja && iva == QLatin1String("G") && pais == QLatin1String("N")
               ? QStringLiteral("S")
               : QStringLiteral("N");
}

// Turns a stored code into the text shown in the combo. Both "4" and "04" give "04 Transferencia";
// an empty code, a word, 0 or 20 gives an empty text, which matches the combo's blank first row.
QString medioDePago(const QString& codigo) {
    bool ok = false;
    const int n = codigo.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 19) return {};
    return QString::fromUtf8(kMediosPago[n - 1]);
}

QString diaDePago(const QString& texto) {
    // Either mark is taken as the decimal one: "5.6" and "5,6" are both five and six tenths.
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return QStringLiteral("0");
    // The day is stored whole, so "5,6" becomes "6". The cast to an integer keeps a decimal part
    // or an exponent out of the text.
    return QString::number(qint64(engine::RedondeoBancario(v, 0)));
}

// Fills paises with one entry per line of PAISES.TXT and returns false with a message in error
// when the file is missing or cannot be opened. The list is emptied first, so a failed call does
// not leave old countries in it. An empty file is not a failure: it returns true with no entries.
// The banks window reads its countries here too and looks for the entry that starts with "ES ".
bool LeePaises(const QString& carpetaDatos, QStringList& paises, QString& error) {
    paises.clear();
    QFile f(carpetaDatos + QStringLiteral("/PAISES.TXT"));
    // The exact name is tried first; the folder is listed only when that fails, as can happen with
    // "Paises.txt" on a file system that tells capitals apart.
    if (!f.exists()) {
        // The data folder is read without regard to case.
        const QDir d(carpetaDatos);
        for (const QString& n : d.entryList(QDir::Files))
            if (n.compare(QLatin1String("PAISES.TXT"), Qt::CaseInsensitive) == 0) f.setFileName(d.filePath(n));
    }
    // Asked again because the search above may have pointed f at another spelling of the name.
    if (!f.exists()) {
        error = QString::fromUtf8(kMsgFaltaPaises);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    const QString texto = os::desdeWindows1252(f.readAll());
    // Splitting at the line feed and cutting a final carriage return accepts both kinds of line
    // ending. The empty piece after the last line feed is skipped with the other empty lines.
    for (QString linea : texto.split(QLatin1Char('\n'))) {
        if (linea.endsWith(QLatin1Char('\r'))) linea.chop(1);
        if (linea.isEmpty()) continue;
        // The limit applies after decoding, so it counts characters of the text.
        paises << linea.left(60);
    }
    return true;
}

// ---- definition ------------------------------------------------------------------------------

DefinicionMaestro FClien::definicion() {
    // The base class works from this description, which refers to controls and columns by their
    // text names. A name misspelt here is not caught when compiling.
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FClien");
    d.caption = QStringLiteral("Gestión de Clientes");
    d.modo1 = {8265, 14370, 1300, 500};
    d.modo2 = {10365, 20595, 1800, 1000};
    d.tabla = QStringLiteral("Clientes");
    d.recordset = &db::Sesion::rsClientes;
    d.indiceCodigo = QStringLiteral("CliCodKey");
    d.claves = {QStringLiteral("CliCod")};
    d.campoNombre = QStringLiteral("CliNom");
    d.indiceNombre = QStringLiteral("CliNomKey");
    d.opcion = QStringLiteral("PCLIEN");
    d.acumulados = {{47, 58}, {59, 70}};
    d.mensajeAcumulados = QString::fromUtf8(kMsgAcumuladosCliente);
    d.tipoSaldo = QStringLiteral("C");
    // What the postings keep: the current risks, the monthly figures and the copies counter
    // are never written from the screen, so that another workstation's postings are not undone.
    d.soloLectura = {"CliRie1A", "CliRie2A", "CliRie3A", "CliCop"};
    // The first round adds CliVen1 and CliCos1; twelve rounds give 24 names, 28 with the four
    // above.
    for (int m = 1; m <= 12; ++m) d.soloLectura << QStringLiteral("CliVen%1").arg(m) << QStringLiteral("CliCos%1").arg(m);
    d.camposEscape = {"CliAge", "CliZon", "CliTra", "CliPag", "CliCat", "CliTab", "CliTar",
                      "CliCodImp", "CliPos", "CliPob", "EnvCod", "FisCod", "CliDia1", "CliDia2",
                      "CliMes", "CliDto3", "CliRie3C", "CliFax", "EnvFax", "FisFax", "CliClaBan",
                      "CliMemo", "CliPosBan", "CliPobBan", "EnvPos", "EnvPob", "FisPos", "FisPob"};
    // Enter from the last box of the general tab (the zone, or the extended foreign data when
    // shown) moves to the invoicing tab in FClien::instalaReglas, after the zone's look-up.
    d.pasos = {
        {"CliClaBan", "SSTab1", kTabContabilidad, "CliCta"},
        {"FisFax", "SSTab1", kTabComentarios, "CliMemo"},
        {"CliMemo", "SSTab1", kTabGenerales, "CliCod", true},
    };
    // Each row ties a code box to its table, the index, the windows involved and, last, the
    // look-up button. That button name must be the one passed to lupa() on the general and
    // invoicing pages.
    d.consultas = {
        {"CliAge", "Agentes", "AgeCodKey", "FAge", true, "FAge", "picAge"},
        {"CliZon", "Zonas", "ZonCodKey", "FZonas", true, "FZonas", "picZon"},
        {"CliTra", "Traspo", "TrasCodKey", "FTraspo", true, "FTraspo", "picTra"},
        {"CliPag", "Pagos", "PagCodKey", "FPagos", true, "FPagos", "picPag"},
        {"CliCat", "NomCat", "NCatCodKey", "FichNom", false, "FichNom", "picCat"},
        {"CliTab", "NomTab", "NTabCodKey", "FichNom", false, "FichNom", "picTab"},
        {"CliTar", "NomTar", "NTarCodKey", "FichNom", false, "FTarifa", "picTar"},
        {"CliCodImp", "NomImp", "NImpCodKey", "FichNom", false, "FichNom", "picCodImp"},
    };
    // The customer's own address uses picPosCon and picPobCon because picPos and picPob are
    // already the buttons that position by postal code and by town. In each row the button of the
    // postal code comes before that of the town.
    d.postales = {{"CliPos", "CliPob", "picPosCon", "picPobCon"},
                  {"CliPosBan", "CliPobBan", "picPosBan", "picPobBan"},
                  {"EnvPos", "EnvPob", "picEnvPos", "picEnvPob"},
                  {"FisPos", "FisPob", "picFisPos", "picFisPob"}};
    d.barra = barraMaestro("FQryDoc3", "FGrafBar", "FLisCli", "FEtiCli", "FOutLook");
    return d;
}

// ---- building --------------------------------------------------------------------------------

namespace {
// Describes the customers to ListasTercero, which takes the table, the field prefix and the tab
// positions from here instead of having them built in.
DefinicionTercero definicionTercero() {
    DefinicionTercero d;
    d.tabla = QStringLiteral("Clientes");
    d.prefijo = QStringLiteral("Cli");
    d.tipo = QStringLiteral("C");
    // This is one text with its quotes and commas already in it, whereas the next field is a list
    // of bare codes; a code added to either has to follow its form.
    d.internos = QStringLiteral("'ED', 'EA', 'SD', 'SC', 'SV'");
    d.normales = {QStringLiteral("SF")};
    for (const char* t : kTiposMovimiento) d.tiposMovimiento << QString::fromUtf8(t);
    d.informe = QStringLiteral("ExtCli.rpt");
    d.palabra = QStringLiteral("Cliente");
    d.pestanaBusquedas = kTabBusquedas;
    d.pestanaExtractos = kTabExtractos;
    d.agenda1 = {2232, 240, 2760, 11148};
    d.agenda2 = {4395, 240, 3110, 18585};
    // The button with this name is made in creaContabilidad, on the accounting tab.
    d.botonExtracto = QStringLiteral("cmdExtracto");
    d.ventanaDocumentos = QStringLiteral("FQryDoc3");
    d.tipoGrafico = QStringLiteral("rsCli");
    return d;
}
}  // namespace

// The helper is created in the initialiser list because creaGenerales and creaContabilidad already
// use it while the tabs are being built.
FClien::FClien() : MaestroBase(definicion()), m_listas(std::make_unique<ListasTercero>(this, definicionTercero())) {
    QVBoxLayout* raiz = montaRaiz(10, 12, 45);

    auto* cuerpo = new QHBoxLayout;
    // The order of these calls fixes the kTab positions declared above.
    m_tabs = forms::tabControl("SSTab1");
    m_tabs->addTab(creaGenerales(), "&Generales");
    m_tabs->addTab(creaFacturacion(), "&Facturación");
    m_tabs->addTab(creaBanco(), "&Banco");
    m_tabs->addTab(creaContabilidad(), "&Contabilidad");
    m_tabs->addTab(creaDirecciones(), "&Direcciones");
    m_tabs->addTab(creaComentarios(), "c&Omentarios");
    m_tabs->addTab(m_listas->creaBusquedas(), "Bús&Quedas");
    m_tabs->addTab(m_listas->creaExtractos(), "&Extractos");
    m_tabs->addTab(creaAcumulados(), "&Acumulados");
    cuerpo->addWidget(m_tabs, 1);
    cuerpo->addWidget(creaComandos());
    raiz->addLayout(cuerpo, 1);

    // Handlers are attached only after the pages and the buttons have been built, since they act
    // on controls made there. The helper also needs the finished tab control.
    instalaReglas();
    instalaBanco();
    m_listas->instala(m_tabs);
    instalaBusquedas();
}

// Defined here, where ListasTercero is a complete type, as the unique_ptr that holds it needs when
// it is destroyed.
FClien::~FClien() = default;

// The look-up buttons on this page are of two kinds: those marked "Posicionar" search the
// customers by the box beside them, while "Consulta" ones open the table of towns, postal codes or
// another code. Their names must stay apart, as with picPos and picPosCon.
QWidget* FClien::creaGenerales() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    g->setVerticalSpacing(3);
    fila(g, 0, "Razón Social", {caja("CliRaz", 50, 45), lupa("picRaz", "Posicionar por Razón Social")}, 3);
    fila(g, 1, "Domicilio", {caja("CliDom", 50, 45), lupa("picDom", "Posicionar por Domicilio")}, 3);
    fila(g, 2, "Población", {caja("CliPob", 50, 30), lupa("picPobCon", "Consulta de Poblaciones"),
                             lupa("picPob", "Posicionar por Población")}, 3);
    fila(g, 3, "Provincia", {caja("CliPro", 50, 30), lupa("picPro", "Posicionar por Provincia")}, 3);
    auto* pais = forms::comboBox("CliNPais");
    pais->setMinimumWidth(220);
    fila(g, 4, "Código Postal", {caja("CliPos", 5, 6), lupa("picPosCon", "Consulta de Códigos Postales"),
                                 lupa("picPos", "Posicionar por Código Postal"), etiquetaDe("  País"), pais}, 3);
    fila(g, 5, "C.I.F.", {caja("CliDni", 15, 14), forms::commandButton("cmdNIF", "NIF"),
                          lupa("picDni", "Posicionar por C.I.F.")}, 3);
    fila(g, 6, "Persona Contacto", {caja("CliPer", 50, 40)}, 3);
    fila(g, 7, "Teléfonos y Fax ", {caja("CliTel1", 15, 12), caja("CliTel2", 15, 12), caja("CliFax", 15, 12)}, 3);
    fila(g, 8, "e-mail", {caja("CliEMail", 200, 45)}, 3);
    fila(g, 9, "Página WEB", {caja("CliWeb", 50, 45)}, 3);
    fila(g, 10, "Observaciones", {caja("CliObs", 50, 45)}, 3);
    fila(g, 11, "Categoría", {caja("CliCat", 6, 7), lupa("picCat"), etiquetaDe("   Zona"), caja("CliZon", 6, 7),
                             lupa("picZon"), etiquetaDe("   "),
                             forms::pictureButton("picExtendidos", "Datos extendidos",
                                                  forms::iconoPara("Fichero", "Datos extendidos")),
                             forms::commandButton("cmdAgenda", "Agenda")}, 3);
    m_marcoExt = forms::frame("frmExtranjero", "Datos extendidos para extranjeros");
    auto* ge = new QGridLayout(m_marcoExt);
    fila(ge, 0, "Domicilio", {caja("CliDomExt", 200, 40)});
    fila(ge, 1, "Población", {caja("CliPobExt", 200, 40)});
    fila(ge, 2, "Provincia", {caja("CliProExt", 200, 40)});
    fila(ge, 3, "Código Postal", {caja("CliPosExt", 10, 10), etiquetaDe("  C.I.F."), caja("CliDniExt", 20, 16)});
    g->addWidget(m_marcoExt, 12, 0, 1, 4);
    // Starts hidden; a hidden widget takes no room in a Qt layout, so row 12 closes up until the
    // extended data are asked for.
    m_marcoExt->hide();
    // The empty row 13 takes the spare height and keeps the rows above at the top. A new row has
    // to go before it.
    g->setRowStretch(13, 1);
    g->setColumnStretch(3, 1);

    // Lists laid over the page: agenda, customers with the same tax code, positioning.
    m_listas->creaAgenda(p);
    // The lists are children of the page but are not added to its grid, so they can lie over the
    // boxes. Being created after the boxes they are stacked above them, and they stay hidden so as
    // not to cover them at the start.
    m_lstCif = new forms::Rejilla("lstCif", p);
    m_lstCif->setSoloLectura(true);
    m_lstCif->hide();
    m_lstClientes = new forms::Rejilla("lstClientes", p);
    m_lstClientes->setSoloLectura(true);
    m_lstClientes->hide();
    return p;
}

QWidget* FClien::creaFacturacion() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    fila(g, 0, "Agente", {caja("CliAge", 6, 7), lupa("picAge"), etiquetaDe("   Tarífa"), caja("CliTar", 6, 7),
                          lupa("picTar")});
    fila(g, 1, "Tabla Descuento", {caja("CliTab", 6, 7), lupa("picTab"), etiquetaDe("   Transportista"),
                                   caja("CliTra", 6, 7), lupa("picTra")});
    auto* pago = forms::frame("frmPago", "Forma de Pago ");
    auto* gp = new QGridLayout(pago);
    fila(gp, 0, "Código de Pago", {caja("CliPag", 6, 7), lupa("picPag")});
    fila(gp, 1, "Dia 1", {caja("CliDia1", 4, 4), etiquetaDe("  Dia 2"), caja("CliDia2", 4, 4),
                          etiquetaDe("  Mes No Pago"), caja("CliMes", 4, 4)});
    auto* dtos = forms::frame("frmDtos", "Descuentos ");
    auto* gd = new QGridLayout(dtos);
    fila(gd, 0, "%  Dto. Lineal", {caja("CliDto1", 5, 6, "%")});
    fila(gd, 1, "%  Dto. Especial", {caja("CliDto2", 5, 6, "%")});
    fila(gd, 2, "%  Dto. P.Pago", {caja("CliDto3", 5, 6, "%")});
    g->addWidget(pago, 2, 0, 1, 2);
    g->addWidget(dtos, 2, 2);
    fila(g, 3, "Código de Impresión", {caja("CliCodImp", 6, 7), lupa("picCodImp")});

    auto* ops = new QHBoxLayout;
    // The letters marked with & in these options and in the main tab captions are all different.
    // In Qt a letter used twice in one window no longer triggers its control directly, so a new
    // caption needs a free one.
    ops->addWidget(forms::frameOpciones("frmIva", "Regimen de Iva ", "optIva", {"Genera&l", "E&xento", "&Recargo"}));
    ops->addWidget(forms::frameOpciones("frmPais", "Procedencia ", "optPais",
                                        {"&Nacional", "&Intracomunitario", "Otros &Paises"}));
    ops->addWidget(forms::frameOpciones("frmFac", "Tipo de Facturación ", "optFac",
                                        {"Fac&tura / Albarán", "Albaranes Agr&upados", "Albaranes Resu&midos",
                                         "&Selección Albaranes"}));
    g->addLayout(ops, 4, 0, 1, 3);
    auto* chk = forms::checkBox("chkCriterio", "Cliente a Facturar en Régimen de Criterio de Caja");
    // Decided by the company's regime, the VAT option and the origin at every save.
    chk->setEnabled(false);
    g->addWidget(chk, 5, 0, 1, 3);
    auto* facE = forms::frame("frmFacE", "Datos para Factura Electrónica ");
    auto* gf = new QGridLayout(facE);
    auto* medio = forms::comboBox("cboPagFacE");
    // The blank row stands for no means of payment and makes the row number equal to the code: row
    // 4 is "04 Transferencia".
    medio->addItem(QString());
    for (const char* m : kMediosPago) medio->addItem(QString::fromUtf8(m));
    fila(gf, 0, "Oficina Contable", {caja("CliOfiCon", 10, 11), etiquetaDe("  Organo Gestor"), caja("CliOrgGes", 10, 11),
                                     etiquetaDe("  Unidad Tramitadora"), caja("CliUniTra", 10, 11)});
    fila(gf, 1, "Medio de Pago", {medio});
    g->addWidget(facE, 6, 0, 1, 3);
    g->setRowStretch(7, 1);
    g->setColumnStretch(3, 1);
    return p;
}

QWidget* FClien::creaBanco() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    // The shared bank rows must stay within rows 0 to 5, since this page goes on at row 6. The
    // button of the town is passed before that of the postal code, the reverse of the order in the
    // definition.
    filasBanco(g, "Cli", "picPobBan", "picPosBan");
    auto* iban = marcoIban({QStringLiteral("txtIBAN"), true});
    // Adds the button after what marcoIban has already placed, so it relies on that function
    // having given the frame a layout.
    iban->layout()->addWidget(lupa("picEntidad", "Consulta de Entidades"));
    auto* swift = forms::frame("frmSWIFT", " Código SWIFT ");
    (new QHBoxLayout(swift))->addWidget(caja("CliSWIFT", 11, 12));
    auto* h = new QHBoxLayout;
    h->addWidget(iban);
    h->addWidget(swift);
    h->addStretch();
    g->addLayout(h, 6, 0, 1, 2);
    auto* ext = forms::frame("frmIBANEX", "Datos IBAN Otros paises ");
    auto* he = new QHBoxLayout(ext);
    he->addWidget(etiquetaDe("IBAN"));
    // An IBAN has at most 34 characters, so one box holds any country's account, apart from the
    // boxes used above.
    he->addWidget(caja("CliIBANEX", 34, 30));
    he->addWidget(etiquetaDe("  SWIFT"));
    he->addWidget(caja("CliSWIFTEX", 11, 12));
    he->addStretch();
    g->addWidget(ext, 7, 0, 1, 2);
    auto* sepa = forms::frame("frmMandato", "Mandato SEPA ");
    auto* gs = new QGridLayout(sepa);
    QLineEdit* tipo = caja("CliSEPA", 4, 5);
    // The type is shown but cannot be typed.
    tipo->setEnabled(false);
    // 35 characters is the longest mandate reference that SEPA allows.
    fila(gs, 0, "Código del Mandato", {caja("CliMandato", 35, 30)});
    fila(gs, 1, "Fecha de Firma del Mandato", {forms::dateBox("CliFechaMandato"), etiquetaDe("  Tipo del Mandato"), tipo});
    auto* core = forms::commandButton("cmdSepaCore", "SEPA CORE");
    core->setToolTip("Modelo SEPA CORE");
    auto* b2b = forms::commandButton("cmdSepaB2B", "SEPA B2B");
    b2b->setToolTip("Modelo SEPA B2B");
    fila(gs, 2, QString(), {core, b2b});
    g->addWidget(sepa, 8, 0, 1, 2);
    fila(g, 9, "Clausulas", {caja("CliClaBan", 50, 40)});
    g->setRowStretch(10, 1);
    g->setColumnStretch(1, 1);
    return p;
}

QWidget* FClien::creaContabilidad() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    fila(g, 0, "Cuenta Contable", {caja("CliCta", 12, 13), forms::commandButton("cmdCuenta", "Crear / Actualizar"),
                                   forms::label("LabelEmpCon", "Empresa Contable: "),
                                   forms::commandButton("cmdExtracto", "Extracto de Contabilidad")});
    g->addWidget(m_listas->creaContable(), 1, 0, 1, 2);
    auto* rie = forms::frame("frmRiesgos", "Riesgos Contables ");
    auto* gr = new QGridLayout(rie);
    gr->addWidget(etiquetaDe("Concedidos"), 0, 1);
    gr->addWidget(etiquetaDe("Actuales"), 0, 2);
    const char* filas[3] = {"Pedidos", "Albaranes", "Cobros"};
    // Row i joins the granted and the current risk of the same number: for i = 0, "Pedidos" gets
    // CliRie1C, which can be typed, and CliRie1A. The second is only displayed here and is also in
    // soloLectura of the definition, so the screen neither edits nor saves it.
    for (int i = 0; i < 3; ++i) {
        gr->addWidget(etiquetaDe(filas[i]), i + 1, 0);
        gr->addWidget(caja(QStringLiteral("CliRie%1C").arg(i + 1), 12, 12, "I"), i + 1, 1);
        QLineEdit* a = caja(QStringLiteral("CliRie%1A").arg(i + 1), 12, 12, "I");
        forms::setSoloMostrar(a);
        gr->addWidget(a, i + 1, 2);
    }
    auto* blo = forms::frame("frmBloqueo", "Bloqueos de Clientes para Pedidos / Facturación");
    auto* gb = new QVBoxLayout(blo);
    gb->addWidget(forms::checkBox("CliBlo", "Bloquear Cliente"));
    auto* hb = new QHBoxLayout;
    hb->addWidget(etiquetaDe("Observación Bloqueo"));
    hb->addWidget(caja("CliBloObs", 50, 35));
    gb->addLayout(hb);
    auto* h = new QHBoxLayout;
    h->addWidget(rie);
    h->addWidget(blo);
    h->addStretch();
    g->addLayout(h, 2, 0, 1, 2);
    // The accounting list in row 1 takes the spare height, and the frames below it keep their own.
    g->setRowStretch(1, 1);
    g->setColumnStretch(1, 1);
    return p;
}

// Builds the delivery and fiscal pages with one loop, as they differ only in prefix and captions.
// "Env" gives EnvCod, picEnvPos and cmdNIFEnv, and "Fis" the same with its own prefix; the
// definition names several of these controls, so a change to the pattern must be made there too.
// The inner tab control is itself the page of the main tab.
QWidget* FClien::creaDirecciones() {
    m_tabDir = forms::tabControl("TabDir");
    for (const char* pre : {"Env", "Fis"}) {
        const QString x = QString::fromLatin1(pre);
        const bool env = x == QLatin1String("Env");
        auto* p = new QWidget;
        auto* g = new QGridLayout(p);
        fila(g, 0, env ? "Código de Envio" : "Código Fiscal", {caja(x + "Cod", 6, 7), lupa("pic" + x + "Cod")});
        fila(g, 1, "Nombre", {caja(x + "Nom", 50, 45)});
        fila(g, 2, "Razón Social", {caja(x + "Raz", 50, 45)});
        fila(g, 3, "Domicilio", {caja(x + "Dom", 50, 45)});
        fila(g, 4, "Población", {caja(x + "Pob", 50, 30), lupa("pic" + x + "Pob", "Consulta de Poblaciones")});
        fila(g, 5, "Provincia", {caja(x + "Pro", 50, 30)});
        fila(g, 6, "Código Postal", {caja(x + "Pos", 5, 6), lupa("pic" + x + "Pos", "Consulta de Códigos Postales")});
        fila(g, 7, "C.I.F.", {caja(x + "Dni", 15, 14), forms::commandButton("cmdNIF" + x, "NIF")});
        fila(g, 8, "Persona", {caja(x + "Per", 50, 40)});
        fila(g, 9, "Teléfonos y Fax ", {caja(x + "Tel1", 15, 12), caja(x + "Tel2", 15, 12), caja(x + "Fax", 15, 12)});
        g->setRowStretch(10, 1);
        g->setColumnStretch(1, 1);
        m_tabDir->addTab(p, env ? "E N V I O" : "F I S C A L");
    }
    return m_tabDir;
}

QWidget* FClien::creaComentarios() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    v->addWidget(etiquetaDe("Comentarios"));
    // Enter comes here from FisFax and goes on to CliCod on the general tab, as the steps of the
    // definition say.
    v->addWidget(forms::memoBox("CliMemo"));
    return p;
}

// Makes the page of yearly balances outside the class, so that it does not depend on the customer
// window. The inner tab control is handed back through saldos, because the return value is the
// whole page with its button.
QWidget* creaPestanaAcumulados(QTabWidget*& saldos, const QStringList& cabeceras, int anchoColumna) {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    saldos = forms::tabControl("Saldos");
    for (int j = 0; j <= 5; ++j) {
        // The grids are named flAcum and then flAcum1 to flAcum5, six in all. Only the first tab
        // has a caption here; the other five start blank.
        auto* r = reports::creaRejillaSaldos(j == 0 ? QStringLiteral("flAcum") : QStringLiteral("flAcum%1").arg(j),
                                             cabeceras.isEmpty() ? kCabecerasSaldos : cabeceras);
        // Column 0 has a fixed width and the next four take the caller's, which fits the four
        // default headings.
        r->setAnchoColumna(0, 90);
        for (int c = 1; c <= 4; ++c) r->setAnchoColumna(c, anchoColumna);
        saldos->addTab(r, j == 0 ? QStringLiteral("Actual") : QString());
    }
    v->addWidget(saldos, 1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(forms::commandButton("ListaSaldos", "Listado de Saldos Anuales"));
    v->addLayout(h);
    return p;
}

QWidget* FClien::creaAcumulados() { return creaPestanaAcumulados(m_saldos); }

// This column stands beside the tab control and not inside a page, so the buttons stay in view
// whichever tab is open.
QWidget* FClien::creaComandos() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 24, 0, 0);
    // The first text is the control's name and the second its caption. Documentos and
    // FacturasAnuales carry no cmd prefix, and a handler has to use the name exactly as written
    // here.
    for (const auto& [nombre, caption] :
         std::initializer_list<std::pair<const char*, const char*>>{{"cmdFacturar", "FACTURAR"},
                                                                    {"cmdAlbaranes", "ALBARANES"},
                                                                    {"cmdPedidos", "PEDIDOS"},
                                                                    {"cmdPresupuestos", "PRESUPUESTOS"},
                                                                    {"Documentos", "DOCUMENTOS"},
                                                                    {"FacturasAnuales", "Facturas Anuales"}}) {
        v->addWidget(forms::commandButton(nombre, QString::fromUtf8(caption)));
    }
    v->addStretch();
    return w;
}

}  // namespace masters
