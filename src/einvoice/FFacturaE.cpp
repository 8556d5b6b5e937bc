/*
 * Runs the electronic invoice window: selecting and marking invoices, writing their XML files and
 * then signing, viewing or submitting them. Enter in the series box proposes ranges, Buscar turns
 * the boxes into m_filtro and loads the grid, and Escape in the grid brings up the panel with the
 * password and the run button. Generar exports the marked invoices, clears the marks and moves to
 * the signing tab. The selection lives in the database, in Factu.FacMar, which is how the grid,
 * Buscar and the export share it. A single mark is written in two steps: MovActual confirms the
 * invoice and sets m_idActual, then GrabaMarcaFactura updates that row.
 */
#include "einvoice/FFacturaE.h"

#include "db/Sesion.h"
#include "einvoice/ExportaFacturaE.h"
#include "einvoice/FExpFac2.h"
#include "einvoice/FGesDocum.h"
#include "einvoice/FOutLook.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Ini.h"
#include "platform/os/Paths.h"
#include "platform/os/Process.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace einvoice {

namespace {

constexpr const char* kTitulo = "FACTURACION ELECTRONICA";
// Used both to create the grid and to attach its key handler, so the two cannot drift apart.
constexpr const char* kRejilla = "TDBGrid4";

// Pads to six places with leading blanks so that text order follows numeric order: as plain text
// "99" sorts after "123", but with four and three blanks in front it sorts before it. An empty
// number becomes six blanks, and one longer than six characters is returned whole.
QString ajusta(const QString& numero) { return numero.trimmed().rightJustified(6, u' '); }

// A missing key and a blank one both give the default, so emptying a setting restores the built-in
// value. The result has no blanks around it.
QString valorIni(const char* clave, const char* porDefecto) {
    const QString v = os::Ini::lee(os::rutaIniVorn(), QString::fromLatin1(kSeccionIni), QString::fromLatin1(clave));
    return v.trimmed().isEmpty() ? QString::fromLatin1(porDefecto) : v.trimmed();
}

}  // namespace

// Creates the controls first and attaches the handlers afterwards, both by name. The names are
// also the keys for texto, setTexto, muestra and habilita in the other methods.
FFacturaE::FFacturaE() : forms::FormBase(QStringLiteral("FFacturaE")) {
    setCaption(QString::fromUtf8("Facturación Electrónica"));
    setVentanaTwips({9300, 14500, 1000, 500}, {11200, 16500, 1200, 800});
    setTituloProceso(QString::fromLatin1(kTitulo));

    auto* raiz = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // Gaps count as positions, numbered from 1: gap 1, Orden1 2, Orden2 3, gap 4, Calcula 5, and
    // Salir at 8. The Toolbar1 handler below tests these numbers, so adding or moving a button or
    // a gap means changing them there.
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    barra->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    raiz->addWidget(barra);

    // Selection.
    auto* sel = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(sel);
    // Each call fills two columns, the label in `col` and the control in the next one. pon(1, 2,
    // ...) therefore takes columns 2 and 3, which leaves column 4 for the button placed beside it.
    const auto pon = [g](int fila, int col, const QString& etiqueta, QWidget* w) {
        g->addWidget(new QLabel(etiqueta), fila, col);
        g->addWidget(w, fila, col + 1);
    };
    pon(0, 0, QStringLiteral("Serie"), forms::textBox(QStringLiteral("SeriePan"), 2));
    pon(1, 0, QStringLiteral("Desde Cliente"), forms::textBox(QStringLiteral("Cliente1"), 10));
    pon(1, 2, QStringLiteral("Hasta Cliente"), forms::textBox(QStringLiteral("Cliente2"), 10));
    g->addWidget(forms::pictureButton(QStringLiteral("BuscaCli"), QStringLiteral("Acceso a Clientes")), 1, 4);
    pon(2, 0, QStringLiteral("Desde Fecha"), forms::dateBox(QStringLiteral("Fecha1")));
    pon(2, 2, QStringLiteral("Hasta Fecha"), forms::dateBox(QStringLiteral("Fecha2")));
    pon(3, 0, QStringLiteral("Desde Factura"), forms::textBox(QStringLiteral("Docum1"), 6));
    pon(3, 2, QStringLiteral("Hasta Factura"), forms::textBox(QStringLiteral("Docum2"), 6));
    pon(4, 0, QString::fromUtf8("Codigo de Impresión"), forms::textBox(QStringLiteral("CodImp1"), 6));
    g->addWidget(forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Marcar todas las facturas")), 4, 2, 1, 2);
    g->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("&Generar Datos")), 4, 4);
    // Column 5 holds nothing and takes the spare width, so the boxes stay together on the left.
    g->setColumnStretch(5, 1);
    raiz->addWidget(sel);

    auto* tabs = forms::tabControl(QStringLiteral("SSTab1"));
    auto* t0 = new QWidget;
    auto* v0 = new QVBoxLayout(t0);
    m_rejilla = new forms::Rejilla(QString::fromLatin1(kRejilla));
    m_rejilla->setColumnas(ColumnasRejillaFacturas());
    m_rejilla->setDescartarPrimeraTecla(true);
    // Remembers the last header clicked; OrdenaRejilla falls back on it when the grid has no
    // current column.
    connect(m_rejilla->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int columna) { m_columnaOrden = columna; });
    v0->addWidget(m_rejilla, 1);

    auto* peligro = forms::frame(QStringLiteral("Peligro"));
    auto* gp = new QGridLayout(peligro);
    gp->addWidget(forms::commandButton(QStringLiteral("FacturaE"), QStringLiteral("Generar &Ficheros")), 0, 0, 2, 1);
    gp->addWidget(new QLabel(QStringLiteral("Grabar Nombre del Archivo")), 0, 1);
    auto* porCif = forms::optionButton(QStringLiteral("Option1"), QStringLiteral("Por CIF de la &Empresa"));
    auto* porCodigo = forms::optionButton(QStringLiteral("Option2"), QStringLiteral("Por &Código de Cliente"));
    // Generar looks at Option1 alone, so this default means files named by customer code.
    porCodigo->setChecked(true);
    gp->addWidget(porCif, 1, 1);
    gp->addWidget(porCodigo, 1, 2);
    auto* aviso = new QLabel(QString::fromUtf8(
        "Los Archivos quedarán guardados en la carpeta FACTURAE dentro de la carpeta de la empresa"));
    aviso->setWordWrap(true);
    gp->addWidget(aviso, 2, 0, 1, 3);
    auto* clave = forms::frame(QStringLiteral("Frame2"), QStringLiteral("Clave del Supervisor"));
    auto* hc = new QHBoxLayout(clave);
    hc->addWidget(new QLabel(QStringLiteral("Este proceso necesita clave del supervisor")));
    hc->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 10));
    gp->addWidget(clave, 0, 3, 3, 1);
    v0->addWidget(peligro);
    tabs->addTab(t0, QStringLiteral("Generar Archivos XML"));

    auto* t1 = new QWidget;
    auto* g1 = new QGridLayout(t1);
    g1->addWidget(forms::commandButton(QStringLiteral("AutoFirma"), QStringLiteral("&AutoFirma")), 0, 0, 2, 1);
    g1->addWidget(new QLabel(QString::fromUtf8(
                      "Necesita tener instalado el programa AUTOFIRMA del Ministerio de Asuntos Económicos y "
                      "Transformación Digital.")),
                  0, 1, 1, 3);
    g1->addWidget(new QLabel(QString::fromUtf8(
                      "Firma de documentos XML. Necesita tener instalado un certificado electrónico en este equipo.")),
                  1, 1, 1, 3);
    g1->addWidget(new QLabel(QStringLiteral("Nombre del Fichero")), 2, 0);
    g1->addWidget(forms::textBox(QStringLiteral("NomFile")), 2, 1, 1, 2);
    g1->addWidget(forms::pictureButton(QStringLiteral("cmnNomFile"), QStringLiteral("Archivos de Factura Electrónica")), 2, 3);
    g1->addWidget(forms::commandButton(QStringLiteral("AltovaXML"), QStringLiteral("Ve&r")), 3, 0);
    g1->addWidget(new QLabel(QStringLiteral(
                      "OPCIONAL: Visualizar documentos XML y XSIG. Seleccione el archivo que desea visualizar.")),
                  3, 1, 1, 3);
    g1->addWidget(forms::commandButton(QStringLiteral("ValidarXML"), QStringLiteral("&Validar")), 4, 0);
    g1->addWidget(new QLabel(QStringLiteral(
                      "OPCIONAL: Validar archivos firmados (*.XSIG) en la WEB del Ministerio de Hacienda")),
                  4, 1, 1, 3);
    g1->addWidget(forms::commandButton(QStringLiteral("FACE"), QStringLiteral("&Portal FACE")), 5, 0);
    g1->addWidget(new QLabel(QString::fromUtf8(
                      "Conexión con la WEB del Punto General de Entrada de Facturas Electrónicas  Gobierno de España")),
                  5, 1, 1, 3);
    g1->setColumnStretch(2, 1);
    g1->setRowStretch(6, 1);
    tabs->addTab(t1, QString::fromUtf8("Firmar Archivos y Conexión FACE"));
    raiz->addWidget(tabs, 1);

    // Selection boxes.
    for (const char* caja : {"SeriePan", "Cliente1", "Cliente2", "Fecha1", "Fecha2", "Docum1", "Docum2", "CodImp1"})
        onKeyDown(QString::fromLatin1(caja), [this](forms::Evento& e) {
            // In these boxes Escape closes the window, while in the grid it leads on to the run
            // panel.
            if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                descargar();
            }
        });
    // Going back to the series takes the run panel away; it comes back through Escape in the grid.
    onGotFocus(QStringLiteral("SeriePan"), [this] { muestra(QStringLiteral("Peligro"), false); });
    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            serieIntro();
        } else if (e.esCaracter('?')) {
            e.descartar();
            // Cleared before the lookup so that a code left by an earlier one is not taken as the
            // choice when the user closes the list without picking.
            db::sesion().CodigoElegido.clear();
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"), texto(QStringLiteral("SeriePan")).trimmed(), QString(),
                                  QStringLiteral("Series"), true);
            if (!db::sesion().CodigoElegido.isEmpty()) setTexto(QStringLiteral("SeriePan"), db::sesion().CodigoElegido);
        }
    });
    // One handler serves the three code boxes. Enter checks what was typed and '?' asks for the
    // lookup; other keys pass through untouched.
    for (const char* caja : {"Cliente1", "Cliente2", "CodImp1"}) {
        const QString nombre = QString::fromLatin1(caja);
        onKeyPress(nombre, [this, nombre](forms::Evento& e) {
            if (!e.esEnter() && !e.esCaracter('?')) return;
            // The validators expect a character code, so Enter is passed as 13 whichever Enter key
            // was pressed.
            int tecla = e.esEnter() ? 13 : '?';
            if (e.esCaracter('?')) e.descartar();
            QString codigo = texto(nombre).trimmed(), nom;
            bool encontrado = false;
            if (nombre == QLatin1String("CodImp1")) reports::ValidaImpuesto(tecla, codigo, nom, encontrado);
            else reports::ValidaCliente(tecla, codigo, nom, encontrado);
            // The validator emptied the code and found nothing although the box had text, so the
            // entry is rejected and the box cleared. For the two customer boxes the key is also
            // stopped and the focus kept, so the user cannot move on with a wrong customer; for
            // CodImp1 an empty box is acceptable and Enter goes on.
            if (codigo.isEmpty() && !encontrado && !texto(nombre).trimmed().isEmpty()) {
                setTexto(nombre, QString());
                if (nombre != QLatin1String("CodImp1")) {
                    e.descartar();
                    e.detener();
                    foco(nombre);
                }
                return;
            }
            // Writes back the code as the validator left it, which may differ from what was typed.
            // When nothing was found but the code is not empty, the box keeps its text.
            if (encontrado) setTexto(nombre, codigo);
        });
    }
    for (const char* caja : {"Docum1", "Docum2"}) {
        const QString nombre = QString::fromLatin1(caja);
        onLostFocus(nombre, [this, nombre] {
            // A blank box stays blank here, so merely passing through it does not fill it with
            // spaces; Buscar pads it later in either case.
            if (!texto(nombre).trimmed().isEmpty()) setTexto(nombre, ajusta(texto(nombre)));
        });
    }
    onClick(QStringLiteral("BuscaCli"), [this] {
        // The form is looked up by its registered name and may come back null; the focus returns
        // to the first customer box either way.
        if (auto* f = forms::creaFormulario(QStringLiteral("FClien"))) f->mostrarModal();
        foco(QStringLiteral("Cliente1"));
    });
    onClick(QStringLiteral("cmnOK"), [this] { Buscar(); });

    // Grid.
    onKeyDown(QString::fromLatin1(kRejilla), [this](forms::Evento& e) {
        // Closes the marking stage. The disabled grid keeps the marks fixed while the password is
        // typed, and Buscar is what enables it again.
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            m_rejilla->refresca();
            db::sesion().EnRejilla = false;
            muestra(QStringLiteral("Peligro"), true);
            m_rejilla->setEnabled(false);
            foco(QStringLiteral("Option1"));
        } else if (e.tecla == Qt::Key_Return || e.tecla == Qt::Key_Enter || e.tecla == Qt::Key_Space) {
            e.descartar();
            // The row is kept before writing because the refresh can lose the current position,
            // and it is restored afterwards so that several invoices can be marked in a row. The
            // range check covers an empty grid.
            const int fila = m_rejilla->filaActual();
            if (fila < 0 || fila >= m_rejilla->numeroFilas()) return;
            if (MovActual(m_rejilla->valor(fila, QStringLiteral("IdFac")).toLongLong())) {
                // Writes the opposite of the mark the grid shows: a row with FacMar 0 is stored as
                // 1, and the next press puts it back to 0.
                GrabaMarcaFactura(!m_rejilla->valor(fila, QStringLiteral("FacMar")).toBool());
                m_rejilla->refresca();
                m_rejilla->setFilaActual(fila);
            }
        }
    });

    // Run and the signing tab.
    onClick(QStringLiteral("FacturaE"), [this] { Generar(); });
    onClick(QStringLiteral("cmnNomFile"), [this] { EligeFicheroFacturaE(); });
    onClick(QStringLiteral("AltovaXML"), [this] { verXml(); });
    onClick(QStringLiteral("AutoFirma"), [this] { AutoFirma(); });
    onClick(QStringLiteral("ValidarXML"), [this] { abreDireccion(kClaveValidacion, kValidacionPorDefecto); });
    onClick(QStringLiteral("FACE"), [this] { abreDireccion(kClavePortal, kPortalPorDefecto); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.indice == 2) OrdenaRejilla(true);
        else if (e.indice == 3) OrdenaRejilla(false);
        else if (e.indice == 5) shell::Calculadora();
        else if (e.indice == 8) descargar();
    });
}

void FFacturaE::formLoad() {
    db::Sesion& s = db::sesion();
    // The box starts with the folder, not a file. EligeFicheroFacturaE opens there, and verXml
    // rejects it until a real file has been chosen.
    setTexto(QStringLiteral("NomFile"), os::buscaRuta(s.CarpetaDatos, s.EmpresaActual.trimmed() + "/FACTURAE"));
    QString c1, c2, n1, n2;
    // The customer names returned in n1 and n2 have no place in this window and are dropped.
    reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
    setTexto(QStringLiteral("Cliente1"), c1);
    setTexto(QStringLiteral("Cliente2"), c2);
    control<forms::DateBox>(QStringLiteral("Fecha1"))->setFecha(QDate::currentDate());
    control<forms::DateBox>(QStringLiteral("Fecha2"))->setFecha(QDate::currentDate());
    muestra(QStringLiteral("Peligro"), false);
    // The returned path is ignored; the call is here so that the folder exists before files are
    // chosen or written.
    CarpetaFacturaE();
    // The run needs the supervisor's password; the button waits for it.
    habilita(QStringLiteral("FacturaE"), false);
    shell::ProtegeConSupervisor(this, [this] {
        habilita(QStringLiteral("FacturaE"), true);
        foco(QStringLiteral("FacturaE"));
    });
    // An empty grid until the first search.
    m_rejilla->setFuente(FuenteFacturas::de({}, {}, true));
    control<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(0);
    foco(QStringLiteral("SeriePan"));
}

// Does nothing with the key: the ones this window reacts to are handled control by control in the
// constructor.
void FFacturaE::formKeyDown(forms::Evento& e) {
    Q_UNUSED(e);
}

// serieIntro puts this window's code in the session; clearing it keeps the session from naming a
// window that has closed.
void FFacturaE::formUnload(bool&) {
    db::sesion().ProgramaActivo.clear();
}

// Proposes document and date ranges for the series typed, which is first put in upper case and
// written back to its box. RangoDocumentos receives the customer limits as arguments but not the
// series or the document type, so the session fields must be set before the call.
void FFacturaE::serieIntro() {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    db::Sesion& s = db::sesion();
    // The range is that of this window's documents, whatever another window set meanwhile.
    s.ProgramaActivo = QStringLiteral("PFACTURAE");
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = serie;
    QString d1, d2;
    QDate f1, f2;
    reports::RangoDocumentos(texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2")), d1, d2, f1, f2);
    // Without both ends of a range nothing is proposed, and the document and date boxes keep what
    // they had.
    if (d1.isEmpty() || d2.isEmpty()) return;
    setTexto(QStringLiteral("Docum1"), d1);
    setTexto(QStringLiteral("Docum2"), d2);
    control<forms::DateBox>(QStringLiteral("Fecha1"))->setFecha(f1);
    control<forms::DateBox>(QStringLiteral("Fecha2"))->setFecha(f2);
}

// Gives the grid a new source built from the filter. `todas` sets `vacio` on a local copy, so
// showing the whole register leaves m_filtro as it was.
void FFacturaE::montaRejilla(bool todas) {
    FiltroFacturas f = m_filtro;
    if (todas) f.vacio = true;
    // A tick in the grid is stored at once on the invoice, unless another user deleted it.
    m_rejilla->setFuente(FuenteFacturas::de(f, [this](qint64 id, bool marca) {
        // MovActual has to run first, since it sets the invoice GrabaMarcaFactura writes to.
        // Returning false tells the source that the tick was not stored.
        if (!MovActual(id)) return false;
        GrabaMarcaFactura(marca);
        return true;
    }));
}

// The order matters: old marks are cleared before new ones are set, and the filter is complete
// before it is used to mark and to load. Loading comes last so that the grid reads the marks and
// print codes just written.
void FFacturaE::Buscar() {
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    muestra(QStringLiteral("Peligro"), false);
    // 1, 2: no marks left from before; the print codes brought up to date in one statement.
    base.execute(QStringLiteral("UPDATE Factu SET FacMar = 0 WHERE FacMar <> 0"));
    // Copies the customer's print code to customer invoices where it differs. The EXISTS condition
    // also guards the SET: if the customer has code 12 and the invoice none, it gets 12, but if
    // the customer is gone or has no code, the invoice keeps its own instead of being set to null.
    // Invoices already equal are not rewritten.
    base.execute(QStringLiteral(
        "UPDATE Factu SET FacImp = (SELECT Clientes.CliCodImp FROM Clientes WHERE Clientes.CliCod = Factu.FacCli) "
        "WHERE FacTip = 'C' AND EXISTS (SELECT 1 FROM Clientes WHERE Clientes.CliCod = Factu.FacCli AND "
        "Clientes.CliCodImp IS NOT NULL AND Clientes.CliCodImp <> '' AND "
        "(Factu.FacImp IS NULL OR Factu.FacImp <> Clientes.CliCodImp))"));
    // 3, 4.
    for (const char* caja : {"Docum1", "Docum2"})
        setTexto(QString::fromLatin1(caja), ajusta(texto(QString::fromLatin1(caja))));
    m_filtro = FiltroFacturas();
    m_filtro.vacio = false;
    m_filtro.serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    m_filtro.cliente1 = texto(QStringLiteral("Cliente1")).trimmed();
    m_filtro.cliente2 = texto(QStringLiteral("Cliente2")).trimmed();
    m_filtro.codImp = texto(QStringLiteral("CodImp1")).trimmed();
    m_filtro.fecha1 = control<forms::DateBox>(QStringLiteral("Fecha1"))->fecha();
    m_filtro.fecha2 = control<forms::DateBox>(QStringLiteral("Fecha2"))->fecha();
    // Taken untrimmed, unlike the series and the customers, because the leading blanks put in by
    // ajusta are part of the number as compared.
    m_filtro.docum1 = texto(QStringLiteral("Docum1"));
    m_filtro.docum2 = texto(QStringLiteral("Docum2"));
    // 5: the marks are exactly the invoices the grid shows.
    if (marcado(QStringLiteral("Check1"))) {
        QVariantList valores;
        // One call returns the condition and fills `valores` with its parameters, so it must come
        // before the execute that uses both.
        const QString donde = m_filtro.donde(valores);
        base.execute("UPDATE Factu SET FacMar = 1 WHERE IdFac IN (SELECT Factu.IdFac FROM Factu WHERE " + donde + ")",
                     valores);
    }
    // 6, 7.
    montaRejilla(false);
    // Escape in the grid disables it, so a second search has to enable it again before it can take
    // the focus.
    m_rejilla->setEnabled(true);
    m_rejilla->setFocus();
    s.EnRejilla = true;
}

// Reads the invoice again at the moment of marking, since another user may have deleted it after
// the grid was loaded. When it is gone the user is told and m_idActual goes to 0, which turns a
// later GrabaMarcaFactura into a no-op instead of a write to the previous invoice.
bool FFacturaE::MovActual(qint64 idFac) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(QStringLiteral("SELECT IdFac FROM Factu WHERE IdFac = ?"),
                                                            {idFac}, dao::RecordsetType::Snapshot);
    if (r.eof()) {
        vb::MsgBox(QString::fromUtf8(kMsgSuprimido));
        m_idActual = 0;
        return false;
    }
    m_idActual = idFac;
    return true;
}

// Works on the invoice left by the last MovActual, 0 meaning none. The mark is stored as 1 or 0.
void FFacturaE::GrabaMarcaFactura(bool marca) {
    if (!m_idActual) return;
    db::sesion().dbEmpresa.execute(QStringLiteral("UPDATE Factu SET FacMar = ? WHERE IdFac = ?"),
                                   {marca ? 1 : 0, m_idActual});
}

void FFacturaE::OrdenaRejilla(bool ascendente) {
    // The column of the current cell wins; the last clicked header counts when there is none.
    const int col = m_rejilla->columnaActual() >= 0 ? m_rejilla->columnaActual() : m_columnaOrden;
    if (!ColumnaOrdenable(col)) return;
    // Before any search the whole register is sorted.
    if (m_filtro.vacio) montaRejilla(true);
    // Sorting belongs to the source, so it has to follow montaRejilla, which replaces the source
    // and would lose an earlier order. The column number indexes the field list, so that list must
    // keep the order of the grid's columns.
    m_rejilla->fuente()->ordena(CamposRejillaFacturas().value(col), ascendente);
    m_rejilla->refresca();
}

// The export reads the marks from the table, not from the grid; the row count just stops a run
// started with nothing listed.
void FFacturaE::Generar() {
    if (m_rejilla->numeroFilas() == 0) return;
    const ResumenFacturaE r = ExportaFacturasMarcadas(marcado(QStringLiteral("Option1")));
    // Without a seller row no invoice was processed, so the marks, the filter and the unlocked
    // button stay, and the run can be repeated once the company data is filled in.
    if (r.sinVendedor) return;
    // Invoices that failed lose their mark too, so they have to be marked again for another
    // attempt; the summary below is where the user learns of them.
    db::sesion().dbEmpresa.execute(QStringLiteral("UPDATE Factu SET FacMar = 0 WHERE FacMar <> 0"));
    m_filtro = FiltroFacturas();
    montaRejilla(true);
    // The password is asked again for the next run.
    habilita(QStringLiteral("FacturaE"), false);
    muestra(QStringLiteral("Peligro"), false);
    control<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    vb::MsgBox(TextoResumen(r), r.errores.isEmpty() ? vb::vbInformation : vb::vbExclamation);
}

void FFacturaE::EligeFicheroFacturaE() {
    const db::Sesion& s = db::sesion();
    const QString carpeta = os::buscaRuta(s.CarpetaDatos, s.EmpresaActual.trimmed() + "/FACTURAE");
    const QString inicial = texto(QStringLiteral("NomFile")).isEmpty() ? carpeta : texto(QStringLiteral("NomFile"));
    // Cancelling returns an empty name, and the box then keeps its value. The dialog starts from
    // the file already named, or from the company's folder when the box is empty.
    const QString elegido = QFileDialog::getOpenFileName(
        this, QString::fromUtf8("Archivos de Factura Electrónica"), inicial,
        QStringLiteral("Documentos XML (*.XML *.xml);;Documentos XSIG (*.XSIG *.xsig)"), nullptr,
        QFileDialog::ReadOnly);
    if (!elegido.isEmpty()) setTexto(QStringLiteral("NomFile"), elegido);
}

void FFacturaE::verXml() {
    const QString nombre = texto(QStringLiteral("NomFile"));
    if (nombre.isEmpty()) return;
    // A folder fails this test as well, which covers the path formLoad puts in the box.
    if (!QFileInfo(nombre).isFile()) {
        vb::MsgBox(QString::fromUtf8(kMsgNoExiste), vb::vbCritical);
        return;
    }
    // Compared in upper case so that the extension may be typed either way. Signed files need
    // their own test because XSIG does not end in XML.
    const QString mayus = nombre.toUpper();
    if (!mayus.endsWith(QLatin1String("XML")) && !mayus.endsWith(QLatin1String("XSIG"))) {
        vb::MsgBox(QString::fromUtf8(kMsgNoXml), vb::vbCritical);
        return;
    }
    shell::AbreFichero(nombre, this);
}

// Starts the signing program and waits for it with a local event loop, so this call returns about
// a second after the program has ended.
void FFacturaE::AutoFirma() {
    const QString ajuste = valorIni(kClaveAutoFirma, kAutoFirmaPorDefecto);
    // An absolute path is taken as it stands if it can be executed, and a bare name is searched
    // for in the system's path. Both failures give an empty string and so the same message.
    const QString programa =
        QFileInfo(ajuste).isAbsolute() ? (QFileInfo(ajuste).isExecutable() ? ajuste : QString())
                                       : QStandardPaths::findExecutable(ajuste);
    if (programa.isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgSinAutoFirma), vb::vbExclamation);
        return;
    }
    QProcess proceso;
    proceso.setProgram(programa);
    proceso.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop espera;
    // Connected before the start so that a program that ends at once is not missed.
    connect(&proceso, &QProcess::finished, &espera, &QEventLoop::quit);
    connect(&proceso, &QProcess::errorOccurred, &espera, [&espera](QProcess::ProcessError e) {
        // The other errors need no exit here: a program that crashes also emits finished, which
        // already ends the loop.
        if (e == QProcess::FailedToStart) espera.quit();
    });
    proceso.start();
    if (!proceso.waitForStarted(10000)) {
        vb::MsgBox(QStringLiteral("Error nº: %1\r\nDescripción: %2").arg(int(proceso.error())).arg(proceso.errorString()));
        return;
    }
    // The window stays painted but takes nothing until the signing program ends.
    setEnabled(false);
    // The program may have ended while waitForStarted was running. Its finished signal would then
    // have come before the loop began, where quit has no effect, and exec would wait for ever.
    if (proceso.state() != QProcess::NotRunning) espera.exec();
    // The same loop is used again for one more second, with the window still disabled but
    // painting.
    QTimer::singleShot(1000, &espera, &QEventLoop::quit);
    espera.exec();
    setEnabled(true);
    shell::MensajeEstado(0);
}

void FFacturaE::abreDireccion(const char* clave, const char* porDefecto) {
    const QUrl url(valorIni(clave, porDefecto));
    // Only web addresses: a setting naming a file or a program opens nothing.
    const QString esquema = url.scheme().toLower();
    // An address written without its scheme has an empty one and is dropped here too, with no
    // message.
    if (!url.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https"))) return;
    os::abreUrl(url);
}

// Has to run before these windows are asked for by name through creaFormulario. Each request
// builds a new window, so no state is carried over from an earlier opening.
void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FFacturaE"), [] { return new FFacturaE; });
    forms::registraFormulario(QStringLiteral("FExpFac2"), [] { return new FExpFac2; });
    forms::registraFormulario(QStringLiteral("FGesDocum"), [] { return new FGesDocum; });
    forms::registraFormulario(QStringLiteral("FOutLook"), [] { return new FOutLook; });
    forms::registraFormulario(QStringLiteral("FOutLookPro"), [] { return new FOutLookPro; });
}

}  // namespace einvoice
