/*
 * Lets the user look up a company's customer invoices of earlier years, the sales lines behind
 * them and a text search over the companies, and view or mail an invoice's PDF. One base window
 * serves two forms: with a range frame and a tab for the current year's invoices, or for the
 * customer handed over in the session. The invoice lists read FactuAnu and Factu directly, while
 * sales and search first fill the HistoAnu work table and then show its rows. Choosing an invoice
 * runs MovActual, which sets the m_id and m_pdf that the PDF menu and the mailing depend on.
 * Filters must be set before a list is loaded, and a grid needs its source before it is coloured.
 */
#include "analysis/FQryFacAnu.h"

#include "db/Sesion.h"
#include "engine/FacturaPDF.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Clock.h"
#include "platform/os/Paths.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CorreoDocumento.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace analysis {

namespace {

constexpr const char* kSuprimido = "Movimiento suprimido por otro usuario";
constexpr const char* kAsunto = "ENVIO DE DOCUMENTO";
constexpr const char* kProceso = "LISTADO DE FACTURAS ANUALES";

// An empty format in the session falls back to the default given here, so a company without a
// FormatoImporte, for instance, shows its amounts as "#,##0.00".
QString formato(const QString& f, const char* defecto) {
    return f.isEmpty() ? QString::fromLatin1(defecto) : f;
}

// Describes one grid column, locked in all cases. The title is read as UTF-8 because several
// titles carry accents, while field names are plain Latin-1. The valores map turns a stored code
// into the text shown: a FacAnuEst of "Z" appears as ACTUALIZADO although the row still holds "Z".
// Hidden columns stay in the list so that the id of a row remains part of the grid's definition.
forms::ColumnaRejilla col(const char* campo, const char* titulo, const QString& formato = {},
                          int ancho = 0, QHash<QString, QString> valores = {},
                          bool oculta = false) {
    forms::ColumnaRejilla c;
    c.campo = QString::fromLatin1(campo);
    c.titulo = QString::fromUtf8(titulo);
    c.formato = formato;
    c.ancho = ancho;
    c.bloqueada = true;
    c.oculta = oculta;
    c.valores = std::move(valores);
    return c;
}

// Builds the columns of one list, taking number formats from the session at the time of the call.
// Field names must match those of the table behind the list, FactuAnu, Factu or HistoAnu, because
// the grids are fed with SELECT * and campoOrden compares against the same names.
QList<forms::ColumnaRejilla> columnas(ConsultaFacturasAnuales::Lista l, bool conRangos) {
    const db::Sesion& s = db::sesion();
    const QString fecha = QStringLiteral("dd/mm/yy");
    const QString imp = formato(s.FormatoImporte, "#,##0.00");
    const QString can = formato(s.FormatoCantidad, "#,##0.00");
    const QString pre = formato(s.FormatoPrecio, "#,##0.00");
    const QString por = formato(s.FormatoPorcentaje, "#0.00");
    switch (l) {
    case ConsultaFacturasAnuales::Registro:
        return {col("IdFacAnu", "IdFacAnu", {}, 0, {}, true),
                col("FacAnuTip", "FacAnuTip", {}, 0, {}, true),
                col("FacAnuCli", "Cliente", {}, 70),
                col("FacAnuCliNom", "Nombre del Cliente", {}, 180),
                col("FacAnuEst", "Estado", {}, 110, {{"Z", "ACTUALIZADO"}, {"C", "CONTABILIZADO"}}),
                col("FacAnuSer", "SE", {}, 30),
                col("FacAnuNum", "Factura", {}, 60),
                col("FacAnuFec", "Fecha", fecha, 70),
                col("FacAnuNet", "Importe", imp, 90),
                col("FacAnuEMail", "E-Mail", {}, 150),
                col("FacAnuDocum", "Gestión Documental", {}, 160),
                col("FacAnuEnv", "Enviado", {}, 55),
                col("FacAnuEnvFec", "Enviado", {}, 110),
                col("FacAnuEmpre", "Empresa", {}, 60),
                col("FacAnuEntorno", "FacAnuEntorno", {}, 0, {}, true)};
    case ConsultaFacturasAnuales::Actual:
        return {col("IdFac", "IdFac", {}, 0, {}, true),
                col("FacSer", "Serie", {}, 40),
                col("FacCli", "Cliente", {}, 70),
                col("FacNum", "Factura", {}, 60),
                col("FacFec", "Fecha", fecha, 70),
                col("FacEst", "Estado", {}, 110, {{"C", "CONTABILIZADA"}, {"Z", "ACTUALIZADA"}}),
                col("FacCob", "Cobrada", {}, 100,
                    {{"I", "IMPAGADA"}, {"C", "COBRADA"}, {"Z", "CONTABILIZADA"}}),
                col("FacNetP", "Importe", imp, 90),
                col("FacEMail", "E-MAIL", {}, 150),
                col("FacDocum", "Gestión Documental", {}, 160),
                col("FacEnv", "Enviada", {}, 55),
                col("FacEnvFec", "Enviada", {}, 110),
                col("FacMar", "OK", {}, 30),
                col("FacISP", "ISP", {}, 35)};
    // Sales and search share this layout, since both show HistoAnu rows. HisTMov is hidden by
    // !(busqueda && !conRangos): the sales list gives !(false), so it is hidden; the search of the
    // window with ranges gives !(true && false), hidden too; the search of the window without
    // ranges gives !(true && true), so there it shows.
    default: {
        const bool busqueda = l == ConsultaFacturasAnuales::Busqueda;
        QList<forms::ColumnaRejilla> c{col("IdHis", "IdHis", {}, 0, {}, true),
                                       col("HisUsu", "HisUsu", {}, 0, {}, true),
                                       col("HisEst", "E", {}, 20),
                                       col("HisPer", "Cliente", {}, 70),
                                       col("HisSer", "SE", {}, 30),
                                       col("HisDoc2", busqueda ? "Albarán" : "ALB", {}, 55),
                                       col("HisDoc3", busqueda ? "Factura" : "FAC", {}, 55),
                                       col("HisFec", "Fecha", fecha, 70),
                                       col("HisTLin", "T", {}, 20),
                                       col("HisAlm", "Almacén", {}, 50),
                                       col("HisRef", "Referencia", {}, 100),
                                       col("HisTMov", "TM", {}, 30, {}, !(busqueda && !conRangos)),
                                       col("HisDes", "Descripción", {}, 200),
                                       col("HisCan", "Cantidad", can, 70),
                                       col("HisPre", "Precio", pre, 70),
                                       col("HisDto", "% Dto", por, 50),
                                       col("HisCom", "% Com", por, 50),
                                       col("HisImp", "Importe", imp, 80),
                                       col("HisApl", "HisApl", {}, 0, {}, true),
                                       col("HisMat", "Matrícula", {}, 100),
                                       col("HisFec2", "Fec.Mat.", fecha, 70)};
        // The search goes through several companies, so its rows need the company beside them; the
        // sales list leaves the column out.
        if (busqueda) c << col("HisEmpre", "Empresa", {}, 60);
        return c;
    }
    }
}

// The columns a list sorts by, and the field each orders.
QString campoOrden(ConsultaFacturasAnuales::Lista l, const QString& campo) {
    static const QStringList registro{"FacAnuCli",   "FacAnuCliNom", "FacAnuEst",    "FacAnuSer",
                                      "FacAnuNum",   "FacAnuFec",    "FacAnuNet",    "FacAnuEMail",
                                      "FacAnuDocum", "FacAnuEnv",    "FacAnuEnvFec", "FacAnuEmpre"};
    static const QStringList actual{"FacSer", "FacCli",    "FacNum",   "FacFec",
                                    "FacEst", "FacCob",    "FacEMail", "FacDocum",
                                    "FacEnv", "FacEnvFec", "FacISP"};
    static const QStringList ventas{"HisEst",  "HisSer", "HisDoc2", "HisDoc3", "HisFec",
                                    "HisTLin", "HisAlm", "HisRef",  "HisCan",  "HisPre",
                                    "HisDto",  "HisCom", "HisImp",  "HisMat"};
    switch (l) {
    case ConsultaFacturasAnuales::Registro:
        return registro.contains(campo) ? campo : QString();
    case ConsultaFacturasAnuales::Actual:
        // "Importe" shows the amount to pay and sorts by the net amount.
        if (campo == QLatin1String("FacNetP")) return QStringLiteral("FacNet");
        return actual.contains(campo) ? campo : QString();
    case ConsultaFacturasAnuales::Ventas:
        return ventas.contains(campo) ? campo : QString();
    // The search list accepts the sales columns plus customer and company, because its rows can
    // belong to several of both. The sales list holds a single customer, so ordering it by HisPer
    // would change nothing.
    default:
        return ventas.contains(campo) || campo == QLatin1String("HisPer") ||
                       campo == QLatin1String("HisEmpre")
                   ? campo
                   : QString();
    }
}

// Gives today's date as eight characters for the date boxes. Cutting to 8, trimming and then
// padding on the left with zeros means that a short text such as "5/03/24" becomes "05/03/24".
QString hoyTexto() {
    return vb::fechaCorta(os::hoy()).left(8).trimmed().rightJustified(8, u'0');
}

// Accepts a date or a date with time, since a database field may come as either. A null or invalid
// date gives an empty string, which MovHisActual uses to tell that a line has no warranty date.
QString textoFecha(const QVariant& v) {
    const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    return d.isValid() ? vb::fechaCorta(d).rightJustified(8, u'0') : QString();
}

// Both tables are indexed by the numeric value of Lista, so their entries must follow the order of
// that enum and not the order of the tabs. The second grid is called TDBGrid4, so a name cannot be
// worked out from the index.
const char* const kRejillas[] = {"TDBGrid1", "TDBGrid4", "TDBGrid2", "TDBGrid3"};
const char* const kIds[] = {"IdFacAnu", "IdFac", "IdHis", "IdHis"};

} // namespace

// Builds the whole window in code for both variants; conRangos decides the range frame, the tabs,
// the titles and later the way customers are filtered. Controls are found again by their object
// names through texto, setTexto, muestra or control, so renaming one here means renaming it in the
// handlers as well. No data is read here; that is left to formLoad.
ConsultaFacturasAnuales::ConsultaFacturasAnuales(const QString& nombre, bool conRangos)
    : forms::FormBase(nombre), m_rangos(conRangos) {
    setCaption(conRangos ? QStringLiteral("Listado de Facturas Anuales")
                         : QStringLiteral("Consulta de Facturas Anuales"));
    setVentanaTwips({9000, 15300, 300, 300}, {10800, 17400, 600, 600});
    // The position in this list is the tab index, so the same index means different lists in the
    // two windows: tab 1 is Actual with ranges and Ventas without. Code that needs the list must
    // go through listaActual instead of comparing indexes.
    m_pestanas = conRangos ? QList<Lista>{Registro, Actual, Ventas, Busqueda}
                           : QList<Lista>{Registro, Ventas, Busqueda};

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    auto* tb = forms::toolBar(QStringLiteral("Toolbar1"));
    tb->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    tb->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Listado"),
                    conRangos ? QStringLiteral("Listado") : QStringLiteral("Listados"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(tb);
    if (conRangos) {
        v->addWidget(montaRangos());
    }

    auto* cuerpo = new QHBoxLayout;
    auto* tabs = forms::tabControl(QStringLiteral("SSTab1"));
    for (Lista l : m_pestanas) {
        auto* pagina = new QWidget;
        auto* pv = new QVBoxLayout(pagina);
        pv->setContentsMargins(2, 2, 2, 2);
        // The search tab alone carries a frame above its grid, with the text and the three boxes
        // that busca reads to decide which fields to look in.
        if (l == Busqueda) {
            auto* f2 = forms::frame(QStringLiteral("Frame2"));
            auto* g2 = new QGridLayout(f2);
            g2->addWidget(forms::label(QString(), QStringLiteral("Búsqueda parcial de texto")), 0,
                          0);
            g2->addWidget(forms::textBox(QStringLiteral("Text2"), 50), 0, 1);
            g2->addWidget(forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Descripción")),
                          0, 2);
            g2->addWidget(forms::checkBox(QStringLiteral("Check2"), QStringLiteral("&Matrículas")),
                          0, 3);
            g2->addWidget(forms::checkBox(QStringLiteral("Check4"), QStringLiteral("&Referencia")),
                          0, 4);
            auto* b2 = forms::pictureButton(QStringLiteral("Buscar2"),
                                            QStringLiteral("Localizar datos especificados"),
                                            forms::iconoPara(QStringLiteral("Buscar")));
            g2->addWidget(b2, 0, 5);
            auto* nota =
                forms::label(QStringLiteral("Label3"),
                             QStringLiteral("Este proceso busca en el Fichero Histórico de "
                                            "Movimientos de todas las empresas el Texto "
                                            "que se introduzca  en la casilla especificada y "
                                            "presenta los movimientos donde coinciden "
                                            "esos textos. Al tratarse de una búsqueda en TODAS las "
                                            "empresas es posible que demore un "
                                            "poco dependiendo del volumen de datos."));
            nota->setWordWrap(true);
            g2->addWidget(nota, 1, 0, 1, 6);
            pv->addWidget(f2);
        }
        auto* g = new forms::Rejilla(QString::fromLatin1(kRejillas[l]));
        g->setColumnas(columnas(l, conRangos));
        g->setSoloLectura(true);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        pv->addWidget(g, 1);
        // Titles are looked up by list and not by tab position. The blank entry in titulos1 holds
        // the place of Actual, which the window without ranges does not have, and keeps the later
        // titles lined up with their lists.
        static const char* const titulos2[] = {"Facturas &Años Anteriores", "&Facturas Año Actual",
                                               "&Ventas años anteriores",
                                               "&Buscar en todas empresas"};
        static const char* const titulos1[] = {"Facturas &Años Anteriores", "",
                                               "&Ventas Años Anteriores",
                                               "&Buscar todas las Empresas"};
        tabs->addTab(pagina, QString::fromUtf8(conRangos ? titulos2[l] : titulos1[l]));

        const QString nombreRejilla = g->objectName();
        // Keys are tested in a fixed order. Escape closes the window even during the pause; then
        // the pause swallows the other keys; after that Enter chooses an invoice, and on the line
        // lists a key refreshes the detail. The pause starts when a tab or a list has just been
        // loaded, and mouse clicks are not held back by it.
        onKeyDown(nombreRejilla, [this, l](forms::Evento& e) {
            if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                e.detener();
                descargar();
                return;
            }
            if (m_pausa) {
                e.descartar();
                e.detener();
                return;
            }
            if (l == Registro || l == Actual) {
                if (e.esEnter()) {
                    e.descartar();
                    e.detener();
                    eligeFactura(rejilla(l)->filaActual());
                }
                return;
            }
            // The key moves the row first; the detail follows the row it lands on.
            QTimer::singleShot(0, this, [this, l] { eligeLinea(l); });
        });
        // A click on an invoice list selects the invoice and so decides what can be mailed or
        // viewed, while a click on a sales or search line just fills the read-only detail frame.
        onClick(nombreRejilla, [this, l] {
            if (l == Registro || l == Actual)
                eligeFactura(rejilla(l)->filaActual());
            else
                eligeLinea(l);
        });
        if (l == Registro || l == Actual)
            onMouseDown(nombreRejilla, [this, l](forms::Evento& e) {
                // The row comes from the pointer and not from the current row, so the menu belongs
                // to the invoice that was clicked even if another one was selected before.
                if (e.boton == Qt::RightButton) menuPDF(l, rejilla(l)->filaBajoPuntero());
            });
    }
    cuerpo->addWidget(tabs, 5);

    auto* derecha = new QVBoxLayout;
    // The mail frame.
    auto* f3 = forms::frame(QStringLiteral("Frame3"));
    auto* g3 = new QGridLayout(f3);
    g3->addWidget(forms::label(QString(), QStringLiteral("E-Mail Destino")), 0, 0);
    g3->addWidget(forms::textBox(QStringLiteral("Correo"), 200), 0, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("E-Mail Origen")), 1, 0);
    g3->addWidget(forms::comboBox(QStringLiteral("Combo1")), 1, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("Asunto del Mensaje")), 2, 0);
    g3->addWidget(forms::textBox(QStringLiteral("Asunto"), 200), 2, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("Texto del Mensaje")), 3, 0, Qt::AlignTop);
    auto* libro = forms::memoBox(QStringLiteral("Libro"));
    libro->setMaximumHeight(70);
    g3->addWidget(libro, 3, 1);
    g3->addWidget(forms::checkBox(QStringLiteral("Check3"),
                                  QStringLiteral("&Solicitar confirmación de lectura de E-Mail")),
                  4, 0, 1, 2);
    g3->addWidget(forms::commandButton(QStringLiteral("cmnSend"),
                                       QStringLiteral("Enviar Documento CON OUTLOOK")),
                  5, 0, 1, 2);
    g3->addWidget(forms::commandButton(QStringLiteral("cmnSend2"),
                                       QStringLiteral("Enviar Mensaje SIN OUTLOOK")),
                  6, 0, 1, 2);
    g3->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir")), 7, 0,
                  1, 2);
    derecha->addWidget(f3);

    // The line detail.
    auto* fh = forms::frame(QStringLiteral("FrameHis"));
    auto* gh = new QGridLayout(fh);
    // The detail boxes are read-only because MovHisActual fills them from the work table and
    // nothing writes them back.
    auto caja = [](const char* n, int ancho) {
        QLineEdit* c = forms::textBox(QString::fromLatin1(n), ancho);
        c->setReadOnly(true);
        return c;
    };
    gh->addWidget(forms::label(QString(), QStringLiteral("Cliente")), 0, 0);
    gh->addWidget(caja("vHisPer", 10), 0, 1);
    gh->addWidget(forms::label(QStringLiteral("Nombre1")), 0, 2, 1, 2);
    gh->addWidget(forms::label(QString(), QStringLiteral("Serie")), 1, 0);
    gh->addWidget(caja("vHisSer", 2), 1, 1);
    gh->addWidget(caja("vHisDoc2", 12), 1, 2);
    gh->addWidget(caja("vHisDoc3", 12), 1, 3);
    gh->addWidget(forms::label(QString(), QStringLiteral("Referencia")), 2, 0);
    gh->addWidget(caja("vHisRef", 15), 2, 1);
    auto* nombre2 = forms::label(QStringLiteral("Nombre2"));
    nombre2->setWordWrap(true);
    gh->addWidget(nombre2, 2, 2, 1, 2);
    gh->addWidget(forms::label(QString(), QStringLiteral("Matrícula")), 3, 0);
    gh->addWidget(caja("vHisMat", 20), 3, 1);
    gh->addWidget(forms::label(QString(), QStringLiteral("Fecha Garantía")), 4, 0);
    auto* garantia = forms::dateBox(QStringLiteral("vHisFec2"));
    garantia->setReadOnly(true);
    gh->addWidget(garantia, 4, 1);
    auto* imprimir = forms::pictureButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir"),
                                          forms::iconoPara(QStringLiteral("Imprimir")));
    gh->addWidget(imprimir, 4, 3, Qt::AlignRight);
    derecha->addWidget(fh);

    // The line filter of one customer's sales.
    auto* f1 = forms::frame(QStringLiteral("Frame1"));
    auto* g1 = new QGridLayout(f1);
    g1->addWidget(forms::label(QString(), QStringLiteral("Búsqueda parcial de texto")), 0, 0, 1, 2);
    g1->addWidget(forms::textBox(QStringLiteral("Text1"), 50), 1, 0, 1, 2);
    g1->addWidget(forms::optionButton(QStringLiteral("Option1"), QStringLiteral("Descripción")), 2,
                  0);
    g1->addWidget(forms::optionButton(QStringLiteral("Option2"), QStringLiteral("Matrículas")), 2,
                  1);
    g1->addWidget(forms::pictureButton(QStringLiteral("Buscar"),
                                       QStringLiteral("Localizar datos especificados"),
                                       forms::iconoPara(QStringLiteral("Buscar"))),
                  3, 0);
    g1->addWidget(forms::pictureButton(QStringLiteral("Todos"),
                                       QStringLiteral("Presentar todos los registros"),
                                       forms::iconoPara(QStringLiteral("Todos"))),
                  3, 1);
    derecha->addWidget(f1);
    derecha->addStretch(1);
    cuerpo->addLayout(derecha, 2);
    v->addLayout(cuerpo, 1);
    auto* hint = forms::label(
        QStringLiteral("Label7"),
        QStringLiteral("Puede visualizar la Factura en formato PDF pulsando el botón derecho del "
                       "ratón sobre cualquier "
                       "linea de factura que tenga documento asociado en Gestión Documental."));
    hint->setWordWrap(true);
    v->addWidget(hint);

    // Connected after the tabs have been added: adding the first tab already changes the current
    // index, and cambiaPestana would otherwise run before the window is loaded.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { cambiaPestana(); });
    // The key pause ends when the tab strip gets the focus.
    connect(qApp, &QApplication::focusChanged, this, [this, tabs](QWidget*, QWidget* ahora) {
        // The focus may land on the tab widget or on the bar inside it, so both are tested. The
        // signal comes from the whole application and also reports a null widget when the focus
        // leaves it, hence the first test.
        if (ahora && (ahora == tabs || ahora == tabs->tabBar())) m_pausa = false;
    });
    // The toolbar sends one click event for all of its buttons and the button's key travels in
    // e.valor, so a new button needs its key both in agregaBoton and here.
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Orden1") || clave == QLatin1String("Orden2"))
            ordena(clave == QLatin1String("Orden1"));
        else if (clave == QLatin1String("Listado"))
            lista();
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
    onClick(QStringLiteral("Imprimir"), [this] { lista(); });
    onClick(QStringLiteral("cmnSend"), [this] { envia(true); });
    onClick(QStringLiteral("cmnSend2"), [this] { envia(false); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    onClick(QStringLiteral("Buscar2"), [this] { busca(); });
    onClick(QStringLiteral("Buscar"), [this] { filtraLineas(false); });
    onClick(QStringLiteral("Todos"), [this] { filtraLineas(true); });
}

// Builds the frame of series, customer and date ranges and returns it for the constructor to add
// to the layout. The lists do not follow the boxes while the user types: generaDatos reads them
// when the button is pressed. The frame exists just in the window with ranges, so code that reads
// these boxes must check m_rangos first.
QWidget* ConsultaFacturasAnuales::montaRangos() {
    auto* marco = forms::frame(QStringLiteral("frmRangos"));
    auto* g = new QGridLayout(marco);
    g->addWidget(forms::label(QString(), QStringLiteral("Desde Serie")), 0, 0);
    auto* serie1 = forms::textBox(QStringLiteral("SeriePan"), 2);
    serie1->setMaximumWidth(50);
    g->addWidget(serie1, 0, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Hasta Serie")), 1, 0);
    auto* serie2 = forms::textBox(QStringLiteral("SeriePan2"), 2);
    serie2->setMaximumWidth(50);
    g->addWidget(serie2, 1, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Desde Cliente")), 0, 2);
    auto* cli1 = forms::textBox(QStringLiteral("Cliente1"), 10);
    cli1->setMaximumWidth(110);
    g->addWidget(cli1, 0, 3);
    auto* nom1 = forms::label(QStringLiteral("NomCli1"));
    g->addWidget(nom1, 0, 4);
    g->addWidget(forms::label(QString(), QStringLiteral("Hasta Cliente")), 1, 2);
    auto* cli2 = forms::textBox(QStringLiteral("Cliente2"), 10);
    cli2->setMaximumWidth(110);
    g->addWidget(cli2, 1, 3);
    auto* nom2 = forms::label(QStringLiteral("NomCli2"));
    g->addWidget(nom2, 1, 4);
    g->addWidget(forms::label(QString(), QStringLiteral("Desde Fecha")), 0, 5);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha1")), 0, 6);
    g->addWidget(forms::label(QString(), QStringLiteral("Hasta Fecha")), 1, 5);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha2")), 1, 6);
    g->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("Generar Datos")), 0,
                 7, 2, 1);
    g->setColumnStretch(4, 1);
    nom1->setMinimumWidth(160);
    nom2->setMinimumWidth(160);

    for (const char* c : {"Cliente1", "Cliente2"}) {
        // The name is copied into a QString that the handler captures by value, because the
        // handler runs long after the loop has ended. The series and date loops below follow the
        // same pattern.
        const QString caja = QString::fromLatin1(c);
        onKeyPress(caja, [this, caja](forms::Evento& e) { validaCliente(caja, e); });
    }
    onGotFocus(QStringLiteral("Cliente1"),
               [this] { control<QLineEdit>(QStringLiteral("Cliente1"))->selectAll(); });
    for (const char* c : {"SeriePan", "SeriePan2"}) {
        const QString caja = QString::fromLatin1(c);
        onKeyPress(caja, [this, caja](forms::Evento& e) { confirmaSerie(caja, e); });
    }
    for (const char* c : {"Fecha1", "Fecha2"}) {
        const QString f = QString::fromLatin1(c);
        onGotFocus(f, [this, f] { control<QLineEdit>(f)->selectAll(); });
        // Up and Down are held back while the date is not valid, so the arrows cannot carry the
        // user out of the field with a bad date. Other keys pass through and leave the check to
        // the lost-focus handler.
        onKeyDown(f, [this, f](forms::Evento& e) {
            if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
            if (!shell::ValidaFecha(texto(f), buscaControl(f)).isValid()) {
                e.descartar();
                e.detener();
                foco(f);
            }
        });
        onLostFocus(f, [this, f] {
            QWidget* w = buscaControl(f);
            // Without this test the check would also run while the window is hidden or the box
            // disabled, and would pull the focus back to a field the user can no longer use.
            if (!w || !w->isEnabled() || !isVisible()) return;
            if (!shell::ValidaFecha(texto(f), w).isValid()) foco(f);
        });
    }
    onClick(QStringLiteral("cmnOK"), [this] { generaDatos(); });
    return marco;
}

// Handles Enter and '?' in the two customer boxes and lets other keys through. The key is consumed
// first, so the '?' does not end up in the box. Enter on an empty box clears the name and moves
// on, which makes an empty limit acceptable; otherwise reports::ValidaCliente must report the
// customer as found, or the box is emptied and keeps the focus.
void ConsultaFacturasAnuales::validaCliente(const QString& caja, forms::Evento& e) {
    if (!e.esEnter() && !e.esCaracter('?')) return;
    int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
    e.descartar();
    e.detener();
    QString codigo = texto(caja).trimmed(), nombre;
    const QString etiqueta =
        caja == QLatin1String("Cliente1") ? QStringLiteral("NomCli1") : QStringLiteral("NomCli2");
    if (tecla == reports::kTeclaEnter && codigo.isEmpty()) {
        setTexto(caja, QString());
        setTexto(etiqueta, QString());
        siguienteCampo();
        return;
    }
    bool encontrado = false;
    reports::ValidaCliente(tecla, codigo, nombre, encontrado);
    if (!encontrado || codigo.isEmpty()) {
        setTexto(caja, QString());
        foco(caja);
        return;
    }
    setTexto(caja, codigo);
    setTexto(etiqueta, nombre);
    // The lower limit also becomes the current customer, both in m_persona and in the session's
    // PersonaDocumento, which other windows can read. The upper limit just changes the range.
    if (caja == QLatin1String("Cliente1")) {
        m_persona = codigo;
        db::sesion().PersonaDocumento = codigo;
    }
    siguienteCampo();
}

// Handles Enter and '?' in the two series boxes. The code is put in capitals before it is looked
// up, so "a" is searched for and shown as "A". With '?' the lookup window may replace the code,
// and with Enter the focus moves on when the series exists in Series.
void ConsultaFacturasAnuales::confirmaSerie(const QString& caja, forms::Evento& e) {
    if (!e.esEnter() && !e.esCaracter('?')) return;
    const bool consulta = e.esCaracter('?');
    e.descartar();
    e.detener();
    db::Sesion& s = db::sesion();
    const QString codigo = texto(caja).trimmed().toUpper();
    setTexto(caja, codigo);
    if (consulta) {
        // Emptied before the lookup so that a code left by an earlier one is not taken as the
        // choice; if it is still empty afterwards, the box keeps what the user typed.
        s.CodigoElegido.clear();
        shell::ConsultaCodigo(QStringLiteral("SerCodKey"), codigo, QString(),
                              QStringLiteral("Series"), true);
        if (!s.CodigoElegido.isEmpty()) setTexto(caja, s.CodigoElegido);
        foco(caja);
        return;
    }
    dao::Recordset r =
        s.dbEmpresa.openRecordset(QStringLiteral("SELECT SerCod FROM Series WHERE SerCod = ?"),
                                  {codigo}, dao::RecordsetType::Snapshot);
    if (r.eof()) {
        // A series not on file: the series window opens on it.
        s.CodigoPasado = codigo;
        if (forms::existeFormulario(QStringLiteral("FSeries")))
            forms::abreFormulario(QStringLiteral("FSeries"), true);
        // The code is cleared after the hand-over so that a later opening of the series window
        // does not start on it. The focus stays in the box, and Enter has to be pressed again to
        // check the series and move on.
        s.CodigoPasado.clear();
        foco(caja);
        return;
    }
    siguienteCampo();
}

// Gives the tab index of a list in this window, or -1 when the window lacks it, as happens with
// Actual in the window without ranges.
int ConsultaFacturasAnuales::indiceDe(Lista l) const {
    return int(m_pestanas.indexOf(l));
}

// Translates the current tab into its list and falls back to Registro when there is no current
// tab, so callers can use the result as an index into kRejillas.
ConsultaFacturasAnuales::Lista ConsultaFacturasAnuales::listaActual() const {
    const int i = control<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex();
    return m_pestanas.value(i, Registro);
}

forms::Rejilla* ConsultaFacturasAnuales::rejilla(Lista l) const {
    return control<forms::Rejilla>(QString::fromLatin1(kRejillas[l]));
}

void ConsultaFacturasAnuales::colorea(forms::Rejilla* g, const QString& campoImporte) {
    const int c = g->fuente()->campos().indexOf(campoImporte);
    g->setEstiloFila([c](int, const QVariantList& fila) {
        forms::EstiloCelda e;
        if (c < 0 || c >= fila.size()) return e;
        e.texto = fila[c].toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
        return e;
    });
}

// Loads the invoices of earlier years with the current filter. The values in m_valoresRegistro are
// bound in the order of the question marks in m_filtroRegistro, so the two must be changed
// together. The order goes into the SQL as text and must come from fixed strings or from
// campoOrden; it is kept so that marcaEnviada can reload the list in the same order.
void ConsultaFacturasAnuales::cargaRegistro(const QString& orden) {
    m_ordenRegistro = orden;
    forms::Rejilla* g = rejilla(Registro);
    g->setFuente(forms::FuenteDao::consulta(db::sesion().dbEmpresa,
                                            QStringLiteral("SELECT * FROM FactuAnu WHERE ") +
                                                m_filtroRegistro + QStringLiteral(" ORDER BY ") +
                                                orden,
                                            m_valoresRegistro));
    colorea(g, QStringLiteral("FacAnuNet"));
}

void ConsultaFacturasAnuales::cargaActual(const QString& orden) {
    // The window without ranges has no grid for this list, so callers such as formLoad may call
    // this for both variants without testing first.
    if (!m_rangos) return;
    m_ordenActual = orden;
    forms::Rejilla* g = rejilla(Actual);
    g->setFuente(forms::FuenteDao::consulta(db::sesion().dbEmpresa,
                                            QStringLiteral("SELECT * FROM Factu WHERE ") +
                                                m_filtroActual + QStringLiteral(" ORDER BY ") +
                                                orden,
                                            m_valoresActual));
    colorea(g, QStringLiteral("FacNetP"));
}

// Shows the work table in the sales or the search grid. It reads what is already in HistoAnu, so
// the rows must have been gathered or deleted beforehand. The default order applies when none is
// given, and the order used is not remembered here.
void ConsultaFacturasAnuales::cargaHistoAnu(Lista l, const QString& orden) {
    QVariantList v;
    const QString sql = ConsultaListaHistoAnu(v, orden);
    forms::Rejilla* g = rejilla(l);
    g->setFuente(forms::FuenteDao::consulta(db::sesion().dbEmpresa, sql, v));
    colorea(g, QStringLiteral("HisImp"));
}

// Prepares the window in a set sequence: ranges or customer first, then the filters built from
// them, then the lists, and last the mail fields. A database error is shown and the window still
// opens, with the tab and the frames set as usual because that part stands after the catch.
void ConsultaFacturasAnuales::formLoad() {
    db::Sesion& s = db::sesion();
    try {
        if (m_rangos) {
            setTituloProceso(QString::fromLatin1(kProceso));
            QString c1, c2, n1, n2;
            reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
            setTexto(QStringLiteral("Cliente1"), c1);
            setTexto(QStringLiteral("Cliente2"), c2);
            setTexto(QStringLiteral("NomCli1"), n1);
            setTexto(QStringLiteral("NomCli2"), n2);
            m_persona = c1;
            QString s1, s2, sn1, sn2;
            reports::RangoDesdeHasta(s1, s2, sn1, sn2, QStringLiteral("rsSer"));
            setTexto(QStringLiteral("SeriePan"), s1);
            setTexto(QStringLiteral("SeriePan2"), s2);
            setTexto(QStringLiteral("Fecha1"), hoyTexto());
            setTexto(QStringLiteral("Fecha2"), hoyTexto());
        } else {
            // The previous program is kept so that formUnload can put it back when the window
            // closes.
            m_programaAnterior = s.ProgramaActivo;
            s.ProgramaActivo = QStringLiteral("PCLIEN");
            // The customer of the card that opened the window, whatever the globals say later.
            m_persona = s.PersonaDocumento;
        }
        limpiaEleccion();
        m_filtroRegistro = QStringLiteral("FacAnuTip = 'C'");
        m_valoresRegistro.clear();
        // Without a customer the condition is left out, and the window lists the invoices of all
        // customers that the rest of the filter lets through.
        if (!m_rangos && !m_persona.isEmpty()) {
            m_filtroRegistro += QStringLiteral(" AND FacAnuCli = ?");
            m_valoresRegistro << m_persona;
        }
        m_filtroActual = QStringLiteral("FacTip = 'C'");
        m_valoresActual.clear();
        cargaRegistro(QStringLiteral("FacAnuEmpre DESC, FacAnuSer ASC, FacAnuNum ASC"));
        cargaActual(QStringLiteral("FacSer, FacNum ASC"));
        // The user's old work rows are deleted before the two grids are loaded, so neither starts
        // with lines left over from an earlier consultation.
        BorraHistoAnu();
        cargaHistoAnu(Ventas);
        cargaHistoAnu(Busqueda);
        if (!m_rangos) {
            // The address is taken from the customer card while that card is open. MovActual
            // leaves it alone in this window, so it stays the same from one invoice to the next.
            if (forms::FormBase* ficha = forms::formularioAbierto(QStringLiteral("FClien")))
                setTexto(QStringLiteral("Correo"),
                         ficha->texto(QStringLiteral("CliEMail")).trimmed());
            const QString docs = engine::CarpetaDocumentos();
            if (!docs.isEmpty()) QDir().mkpath(docs);
        }
        Which_Account_Number();
        setTexto(QStringLiteral("Asunto"),
                 QString::fromLatin1(kAsunto) +
                     (s.NombreEmpresa.isEmpty() ? QString() : u' ' + s.NombreEmpresa));
        setTexto(QStringLiteral("Libro"), QString::fromLatin1(kAsunto) + u'\n');
        setMarcado(QStringLiteral("Option1"), true);
    } catch (const dao::DaoError& e) {
        vb::MsgBox(
            QStringLiteral("Error nº: %1\nDescripción: %2").arg(e.number()).arg(e.description()),
            vb::vbCritical);
    }
    {
        auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
        // Signals are blocked because moving to the first tab would run cambiaPestana, which would
        // repeat work that has just been done here.
        const QSignalBlocker b(tabs);
        tabs->setCurrentIndex(0);
    }
    muestra(QStringLiteral("FrameHis"), false);
    muestra(QStringLiteral("Frame1"), false);
    m_pausa = true;
}

// Restores the program that formLoad replaced. The window with ranges did not touch it and saved
// nothing, so putting m_programaAnterior back there would overwrite the session's value.
void ConsultaFacturasAnuales::formUnload(bool&) {
    if (!m_rangos) db::sesion().ProgramaActivo = m_programaAnterior;
}

void ConsultaFacturasAnuales::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    e.descartar();
    descargar();
}

void ConsultaFacturasAnuales::Which_Account_Number() {
    // No account list: the desktop mail program sends from its own account.
    auto* cb = control<QComboBox>(QStringLiteral("Combo1"));
    cb->clear();
    cb->setEnabled(false);
}

// Returns to the state with no invoice chosen: id 0, no PDF path and both send buttons off. It
// runs when the tab changes or new data is generated, since the old id belongs to a list that is
// no longer on show or may no longer contain it.
void ConsultaFacturasAnuales::limpiaEleccion() {
    m_id = 0;
    m_pdf.clear();
    habilita(QStringLiteral("cmnSend"), false);
    habilita(QStringLiteral("cmnSend2"), false);
}

// Drops the chosen invoice and shows the frames that fit the new tab: mail frame and hint for the
// invoice lists, line detail hidden until there is a line to show. Entering the sales tab gathers
// the customer's lines again each time, while the invoice lists keep the rows they had.
void ConsultaFacturasAnuales::cambiaPestana() {
    limpiaEleccion();
    const Lista l = listaActual();
    muestra(QStringLiteral("FrameHis"), false);
    muestra(QStringLiteral("Frame1"), false);
    muestra(QStringLiteral("Frame3"), l == Registro || l == Actual);
    muestra(QStringLiteral("Label7"), l == Registro || l == Actual);
    if (l == Ventas) {
        recogeVentas();
    } else if (l == Busqueda && !m_rangos) {
        BorraHistoAnu();
        cargaHistoAnu(Busqueda);
        setTexto(QStringLiteral("Text2"), QString());
    }
    m_pausa = true;
}

// Changing the index emits currentChanged, so cambiaPestana runs inside this call. When
// recogeVentas sends the user back to the first tab, that inner change is complete before the
// outer one goes on.
void ConsultaFacturasAnuales::eligePestana(int indice) {
    control<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(indice);
}

// The sales of earlier years are gathered for one customer, so both limits must hold the same code
// after trimming: "100" and "100 " count as equal, "100" and "101" do not. If they differ, the
// user is told and taken to the first tab, and the caller must stop.
bool ConsultaFacturasAnuales::unSoloCliente() {
    if (texto(QStringLiteral("Cliente1")).trimmed() == texto(QStringLiteral("Cliente2")).trimmed())
        return true;
    vb::MsgBox(
        QStringLiteral("Debe seleccionar un solo cliente para ver las ventas de años anteriores"));
    eligePestana(0);
    return false;
}

// Collects the conditions passed on when sales are gathered or text is searched. With ranges it
// reads the boxes as they are now, which may differ from the values that generaDatos last used for
// the invoice lists; without ranges just the customer is set.
FiltroAnual ConsultaFacturasAnuales::filtro() const {
    FiltroAnual f;
    if (m_rangos) {
        f.conRangos = true;
        f.serieDesde = texto(QStringLiteral("SeriePan")).trimmed();
        f.serieHasta = texto(QStringLiteral("SeriePan2")).trimmed();
        f.clienteDesde = texto(QStringLiteral("Cliente1")).trimmed();
        f.clienteHasta = texto(QStringLiteral("Cliente2")).trimmed();
        f.fechaDesde = control<forms::DateBox>(QStringLiteral("Fecha1"))->fecha();
        f.fechaHasta = control<forms::DateBox>(QStringLiteral("Fecha2"))->fecha();
    } else {
        f.cliente = m_persona;
    }
    return f;
}

// Fills the work table with one customer's sales and shows them. The old rows are deleted first,
// or the new lines would be added to those of the previous customer. It is reached both from the
// tab change and from the button that generates the data.
void ConsultaFacturasAnuales::recogeVentas() {
    db::Sesion& s = db::sesion();
    QString cliente;
    if (m_rangos) {
        if (!unSoloCliente()) return;
        cliente = texto(QStringLiteral("Cliente1")).trimmed();
        m_persona = cliente;
        s.PersonaDocumento = cliente;
    } else {
        if (m_persona.isEmpty()) {
            vb::MsgBox(QStringLiteral(
                "Debe seleccionar un cliente para ver las ventas de años anteriores"));
            eligePestana(0);
            return;
        }
        cliente = m_persona;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        BorraHistoAnu();
        RecogeVentasCliente(cliente, filtro());
    } catch (const dao::DaoError& e) {
        // Qt keeps override cursors on a stack. The wait cursor is removed so that the message
        // shows a normal pointer, and set again below so that the restore after the catch has one
        // to remove. The list is then reloaded even after an error and shows whatever the table
        // holds.
        QApplication::restoreOverrideCursor();
        vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
                   vb::vbCritical);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    cargaHistoAnu(Ventas);
    trasLista(rejilla(Ventas), true);
}

// Selects the first row of a freshly loaded list, fills the detail from it and shows the detail
// frame. The text filter frame is added when conFiltro is set, which the sales list does, because
// filtraLineas works on that grid.
void ConsultaFacturasAnuales::trasLista(forms::Rejilla* g, bool conFiltro) {
    if (g->numeroFilas() < 2) return;
    g->setFilaActual(0);
    qint64 id = g->valor(0, QStringLiteral("IdHis")).toLongLong();
    MovHisActual(id);
    muestra(QStringLiteral("FrameHis"), true);
    if (conFiltro) muestra(QStringLiteral("Frame1"), true);
}

// Rebuilds both invoice filters from the range boxes and reloads both lists, whichever tab is
// open, so the two agree when the user changes tab. If the sales or the search tab is open, its
// own content is renewed as well: sales are gathered again and the search is emptied.
void ConsultaFacturasAnuales::generaDatos() {
    const Lista l = listaActual();
    if (l == Registro || l == Actual) {
        muestra(QStringLiteral("Frame3"), true);
        muestra(QStringLiteral("FrameHis"), false);
        muestra(QStringLiteral("Frame1"), false);
    }
    const FiltroAnual f = filtro();
    m_filtroRegistro = QStringLiteral("FacAnuTip = 'C' AND FacAnuSer >= ? AND FacAnuSer <= ? AND "
                                      "FacAnuCli >= ? AND FacAnuCli <= ?"
                                      " AND FacAnuFec >= ? AND FacAnuFec <= ?");
    // The values follow the question marks of the condition: series from and to, customer from and
    // to, date from and to. Series "A" to "B" with customers "100" to "200" thus binds A, B, 100,
    // 200 and then the two dates.
    m_valoresRegistro = {f.serieDesde,   f.serieHasta, f.clienteDesde,
                         f.clienteHasta, f.fechaDesde, f.fechaHasta};
    m_filtroActual =
        QStringLiteral("FacTip = 'C' AND FacSer BETWEEN ? AND ? AND FacCli BETWEEN ? AND ?"
                       " AND FacFec >= ? AND FacFec <= ?");
    // The current year's condition asks for the same six limits in the same order, so the list of
    // values can be shared. Reordering one condition means giving it a list of its own.
    m_valoresActual = m_valoresRegistro;
    limpiaEleccion();
    cargaRegistro(QStringLiteral("IdFacAnu"));
    cargaActual(QStringLiteral("IdFac"));
    if (l == Ventas) {
        muestra(QStringLiteral("FrameHis"), false);
        muestra(QStringLiteral("Frame1"), false);
        recogeVentas();
        m_pausa = true;
    } else if (l == Busqueda) {
        muestra(QStringLiteral("Frame3"), false);
        muestra(QStringLiteral("FrameHis"), false);
        muestra(QStringLiteral("Frame1"), false);
        BorraHistoAnu();
        cargaHistoAnu(Busqueda);
        setTexto(QStringLiteral("Text2"), QString());
        m_pausa = true;
    }
}

// Searches the text in the chosen fields and shows the lines found. An empty text or no chosen
// field stops it with a message before the old results are deleted, so the list on screen stays as
// it was.
void ConsultaFacturasAnuales::busca() {
    const QString t = texto(QStringLiteral("Text2"));
    if (t.isEmpty()) {
        vb::MsgBox(QStringLiteral("Tiene que poner el texto a buscar."));
        return;
    }
    // The three boxes are joined as bit flags, so one number can ask for several fields: marking
    // description and reference gives BuscaDescripcion | BuscaReferencia, and 0 means that none is
    // marked.
    int campos = 0;
    if (marcado(QStringLiteral("Check1"))) campos |= BuscaDescripcion;
    if (marcado(QStringLiteral("Check2"))) campos |= BuscaMatricula;
    if (marcado(QStringLiteral("Check4"))) campos |= BuscaReferencia;
    if (campos == 0) {
        vb::MsgBox(QStringLiteral("Tiene que seleccionar en qué campo buscar el Texto."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        BorraHistoAnu();
        BuscaTextoEmpresas(t, campos, filtro());
    } catch (const dao::DaoError& e) {
        QApplication::restoreOverrideCursor();
        vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
                   vb::vbCritical);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    cargaHistoAnu(Busqueda);
    forms::Rejilla* g = rejilla(Busqueda);
    if (g->numeroFilas() == 0) {
        vb::MsgBox(QStringLiteral("No se han encontrado datos coincidentes."));
        return;
    }
    trasLista(g, false);
    m_pausa = true;
}

// Narrows the sales already gathered, or shows them all again, by reading HistoAnu once more
// without going back to the sales themselves. An empty text leaves the list untouched. Since it
// reads the whole work table each time, a second filter replaces the first and does not narrow it
// further.
void ConsultaFacturasAnuales::filtraLineas(bool todos) {
    forms::Rejilla* g = rejilla(Ventas);
    if (todos) {
        cargaHistoAnu(Ventas);
    } else {
        const QString t = texto(QStringLiteral("Text1"));
        if (t.isEmpty()) return;
        // The column name is put into the SQL with arg because a name cannot be bound; it comes
        // from these two fixed strings, while the typed text and the user go in as bound values.
        const QString campo = marcado(QStringLiteral("Option1")) ? QStringLiteral("HisDes")
                                                                 : QStringLiteral("HisMat");
        g->setFuente(forms::FuenteDao::consulta(
            db::sesion().dbEmpresa,
            QStringLiteral("SELECT * FROM HistoAnu WHERE HisUsu = ? AND %1 LIKE ? ORDER BY HisPer, "
                           "HisFec DESC, IdHis")
                .arg(campo),
            {db::sesion().UsuarioActual, dao::likeContains(t)}));
        colorea(g, QStringLiteral("HisImp"));
    }
    trasLista(g, true);
}

// Common entry for Enter, click and right click on an invoice list. A row outside the grid, such
// as -1 when there is no current row, is ignored and the earlier choice stays. The grid's current
// row is moved as well, so that marcaEnviada later finds the right one.
void ConsultaFacturasAnuales::eligeFactura(int fila) {
    const Lista l = listaActual();
    if (l != Registro && l != Actual) return;
    forms::Rejilla* g = rejilla(l);
    if (fila < 0 || fila >= g->numeroFilas()) return;
    g->setFilaActual(fila);
    qint64 id = g->valor(fila, QString::fromLatin1(kIds[l])).toLongLong();
    MovActual(id);
}

// Reads the invoice again from the database and sets m_id, m_pdf, the address and the send
// buttons. The id works both ways: it comes back as 0 when the invoice has been deleted, the read
// fails or the open tab is not an invoice list. Callers must look at it afterwards before they go
// on.
void ConsultaFacturasAnuales::MovActual(qint64& id) {
    const Lista l = listaActual();
    db::Sesion& s = db::sesion();
    m_pdf.clear();
    try {
        if (l == Registro) {
            dao::Recordset r = s.dbEmpresa.openRecordset(
                QStringLiteral("SELECT FacAnuDocum, FacAnuEntorno, FacAnuEMail FROM FactuAnu WHERE "
                               "IdFacAnu = ?"),
                {id}, dao::RecordsetType::Snapshot);
            if (r.eof()) {
                vb::MsgBox(QString::fromUtf8(kSuprimido));
                id = 0;
            } else {
                const QString docum = r["FacAnuDocum"].toString().trimmed();
                // An invoice of an earlier year keeps its PDF under the data folder, in the
                // subfolder named by its own FacAnuEntorno. With a data folder "D:/datos", entorno
                // "E19" and document "F12.pdf" the path is "D:/datos/E19/F12.pdf". The current
                // year's invoices use the session's document folder instead.
                if (!docum.isEmpty())
                    m_pdf = os::aBarras(s.CarpetaDatos) + u'/' +
                            os::aBarras(r["FacAnuEntorno"].toString().trimmed()) + u'/' +
                            os::aBarras(docum);
                // The customer's window keeps the card's address.
                if (m_rangos)
                    setTexto(QStringLiteral("Correo"), r["FacAnuEMail"].toString().trimmed());
            }
        } else if (l == Actual) {
            dao::Recordset r = s.dbEmpresa.openRecordset(
                QStringLiteral("SELECT FacDocum, FacEMail FROM Factu WHERE IdFac = ?"), {id},
                dao::RecordsetType::Snapshot);
            if (r.eof()) {
                vb::MsgBox(QString::fromUtf8(kSuprimido));
                id = 0;
            } else {
                const QString docum = r["FacDocum"].toString().trimmed();
                const QString carpeta = engine::CarpetaDocumentos();
                // Without a document name or a folder the path stays empty, and an empty m_pdf is
                // what keeps menuPDF and envia from going further.
                if (!docum.isEmpty() && !carpeta.isEmpty())
                    m_pdf = carpeta + u'/' + os::aBarras(docum);
                setTexto(QStringLiteral("Correo"), r["FacEMail"].toString().trimmed());
            }
        } else {
            id = 0;
        }
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
                   vb::vbCritical);
        id = 0;
    }
    // An error may come after the path was set, so it is cleared here to keep the rule that a path
    // exists just for a chosen invoice. The first send button also needs a mail program on the
    // computer, while the second needs just an invoice.
    if (id == 0) m_pdf.clear();
    m_id = id;
    habilita(QStringLiteral("cmnSend"), id != 0 && reports::HayProgramaCorreo());
    habilita(QStringLiteral("cmnSend2"), id != 0);
}

void ConsultaFacturasAnuales::eligeLinea(Lista l) {
    forms::Rejilla* g = rejilla(l);
    const int fila = g->filaActual();
    if (fila < 0 || fila >= g->numeroFilas()) return;
    qint64 id = g->valor(fila, QStringLiteral("IdHis")).toLongLong();
    MovHisActual(id);
}

// Fills the detail frame from one work line. The query asks for the user as well as the id,
// because HistoAnu holds rows of several users. The customer's name is read from Clientes of the
// open company and stays empty when the code is not found there, which can happen with lines from
// another company.
void ConsultaFacturasAnuales::MovHisActual(qint64& id) {
    db::Sesion& s = db::sesion();
    dao::Recordset r = s.dbEmpresa.openRecordset(
        QStringLiteral("SELECT * FROM HistoAnu WHERE IdHis = ? AND HisUsu = ?"),
        {id, s.UsuarioActual}, dao::RecordsetType::Snapshot);
    if (r.eof()) {
        vb::MsgBox(QString::fromUtf8(kSuprimido));
        id = 0;
        return;
    }
    setTexto(QStringLiteral("Nombre2"), QString());
    const QString garantia = textoFecha(r["HisFec2"].value());
    // A line without a warranty date shows its own date in that box: with HisFec2 empty and HisFec
    // 05/03/24, the box reads 05/03/24.
    setTexto(QStringLiteral("vHisFec2"),
             garantia.isEmpty() ? textoFecha(r["HisFec"].value()) : garantia);
    setTexto(QStringLiteral("vHisMat"), r["HisMat"].toString());
    setTexto(QStringLiteral("vHisDoc2"), QStringLiteral("      ") + r["HisDoc2"].toString());
    setTexto(QStringLiteral("vHisDoc3"), QStringLiteral("      ") + r["HisDoc3"].toString());
    setTexto(QStringLiteral("vHisSer"), r["HisSer"].toString());
    setTexto(QStringLiteral("vHisRef"), r["HisRef"].toString());
    setTexto(QStringLiteral("Nombre2"), r["HisDes"].toString());
    const QString persona = r["HisPer"].toString();
    setTexto(QStringLiteral("vHisPer"), persona);
    dao::Recordset c =
        s.dbEmpresa.openRecordset(QStringLiteral("SELECT CliNom FROM Clientes WHERE CliCod = ?"),
                                  {persona}, dao::RecordsetType::Snapshot);
    setTexto(QStringLiteral("Nombre1"), c.eof() ? QString() : c["CliNom"].toString());
}

// Offers to open the PDF of the invoice under the pointer. The invoice is chosen first, which
// reads it again, so the path belongs to that row and a deleted invoice gets no menu. An invoice
// without a document shows no menu either.
void ConsultaFacturasAnuales::menuPDF(Lista l, int fila) {
    forms::Rejilla* g = rejilla(l);
    if (fila < 0 || fila >= g->numeroFilas()) return;
    eligeFactura(fila);
    if (m_id == 0 || m_pdf.isEmpty()) return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("VerDoc"));
    QAction* ver = menu.addAction(QStringLiteral("Ver Factura PDF"));
    ver->setObjectName(QStringLiteral("VerFac"));
    // The action works on its own copy of the path, so a later choice that changes m_pdf does not
    // alter the document it opens.
    const QString pdf = m_pdf;
    connect(ver, &QAction::triggered, this, [this, pdf] { shell::AbreDocumento(pdf, this); });
    menu.exec(QCursor::pos());
}

// Mails the chosen invoice's PDF, through the desktop mail program or directly, and marks the
// invoice as sent when that succeeds. The checks run from cheap to costly: address, invoice still
// on file, document present. Each failed check ends the process before a message is built.
void ConsultaFacturasAnuales::envia(bool programaCorreo) {
    const QString destino = texto(QStringLiteral("Correo")).trimmed();
    if (destino.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("No existe correo electrónico definido. "));
        foco(QStringLiteral("Correo"));
        return;
    }
    // The selected invoice read again: another user may have removed it.
    qint64 id = m_id;
    if (id != 0) MovActual(id);
    // MovActual may have put the invoice's stored address in the box, so the one the user typed is
    // written back. It was read into destino beforehand for that reason.
    setTexto(QStringLiteral("Correo"), destino);
    if (id == 0) return;
    if (m_pdf.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("No existe documento de Gestión Documental. "));
        foco(QStringLiteral("cmnSalir"));
        return;
    }
    mail::Mensaje m;
    m.para = {destino};
    // The mail program receives the subject, text and read receipt from the frame, and an empty
    // text is replaced by the standard subject. Direct sending uses the fixed subject and the text
    // as it stands, so what the user wrote in Asunto has no effect there.
    if (programaCorreo) {
        m.asunto = texto(QStringLiteral("Asunto"));
        m.cuerpo = texto(QStringLiteral("Libro"));
        if (m.cuerpo.isEmpty()) m.cuerpo = QString::fromLatin1(kAsunto) + u' ';
        m.acuseLectura = marcado(QStringLiteral("Check3"));
    } else {
        m.asunto = QString::fromLatin1(kAsunto);
        m.cuerpo = texto(QStringLiteral("Libro"));
    }
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each sending attaches its own copy of the PDF.
    const bool hecho =
        reports::EnviaDocumentoPDF(m, m_pdf, programaCorreo, QStringLiteral("DOCUMEN.PDF"), &error);
    QApplication::restoreOverrideCursor();
    if (!hecho) {
        vb::MsgBox(error.isEmpty() ? QStringLiteral("No se ha podido enviar el documento.") : error,
                   vb::vbExclamation);
        return;
    }
    marcaEnviada();
}

// Marks the chosen invoice as sent and reloads its list so that the mark is seen. The mail has
// already gone out at this point, so a failure here is just reported. An invoice that is no longer
// found gives no message, because the error text stays empty, and simply disappears from the
// reloaded list.
void ConsultaFacturasAnuales::marcaEnviada() {
    db::Sesion& s = db::sesion();
    const Lista l = listaActual();
    QString error;
    bool ok = true;
    try {
        if (l == Registro) {
            if (!s.rsFactuAnu.isOpen())
                s.rsFactuAnu = s.dbEmpresa.openTable(QStringLiteral("FactuAnu"));
            s.rsFactuAnu.setIndex(QStringLiteral("IdFacAnu"));
            // The marking function takes no id, so the session's recordset has to be placed on the
            // invoice before it is called. The && keeps it from running when the seek finds
            // nothing.
            s.rsFactuAnu.seek(dao::SeekOp::Equal, {m_id});
            ok = !s.rsFactuAnu.noMatch() && engine::MarcaFacAnuEnviada(&error);
        } else if (l == Actual) {
            // The register is marked from a print row: this one stands for the selected invoice.
            dao::Recordset fila = s.dbEmpresa.openRecordset(
                QStringLiteral("SELECT FacCli AS AuxPer, FacSer AS AuxSer, FacNum AS AuxFac, "
                               "FacPag AS AuxPag, "
                               "FacFec AS AuxFec FROM Factu WHERE IdFac = ?"),
                {m_id}, dao::RecordsetType::Snapshot);
            if (fila.eof()) {
                ok = false;
            } else {
                // The marking function reads the invoice from the session's print row and series.
                // Those are saved here, replaced by the chosen invoice and put back when the call
                // returns, since other printing code shares them. The aliases in the query give
                // the row the Aux names of a print row.
                const dao::Recordset guardado = s.rsCabAux;
                const QString serie = s.SerieDocumento;
                s.rsCabAux = fila;
                s.SerieDocumento = fila["AuxSer"].toString();
                s.EnviandoCorreo = true;
                ok = engine::MarcaFacturaEnviada(&error);
                s.EnviandoCorreo = false;
                s.rsCabAux = guardado;
                s.SerieDocumento = serie;
            }
        }
    } catch (const dao::DaoError& e) {
        ok = false;
        error = e.description();
    }
    if (!ok && !error.isEmpty()) vb::MsgBox(error, vb::vbExclamation);
    forms::Rejilla* g = rejilla(l);
    const int fila = g->filaActual();
    if (l == Registro)
        cargaRegistro(m_ordenRegistro);
    else
        cargaActual(m_ordenActual);
    // The reload replaces the rows, so the position is set again by row number. The test covers a
    // list that has become shorter, for example because another user deleted an invoice.
    if (fila >= 0 && fila < g->numeroFilas()) g->setFilaActual(fila);
}

// Sorts the open list by the grid's current column. With the cursor on "Importe" in the current
// year's list, the column is FacNetP, campoOrden turns it into FacNet, and the ascending button
// loads the list with "FacNet ASC". Without a current column, or with one that cannot be sorted,
// nothing changes.
void ConsultaFacturasAnuales::ordena(bool ascendente) {
    const Lista l = listaActual();
    forms::Rejilla* g = rejilla(l);
    const int c = g->columnaActual();
    if (c < 0 || c >= g->columnas().size()) return;
    const QString campo = campoOrden(l, g->columnas()[c].campo);
    if (campo.isEmpty()) return;
    const QString orden = campo + (ascendente ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    if (l == Registro)
        cargaRegistro(orden);
    else if (l == Actual)
        cargaActual(orden);
    else
        cargaHistoAnu(l, orden);
    // Set again after the reload, so that pressing the other sort button acts on the same column.
    g->setColumnaActual(c);
}

// Opens the report window that belongs to the open tab. The current year's list has no report
// here, so the button does nothing on that tab.
void ConsultaFacturasAnuales::lista() {
    const Lista l = listaActual();
    const char* ventana = l == Registro   ? "FLisFacAnu"
                          : l == Ventas   ? "FLisVenAnu"
                          : l == Busqueda ? "FLisVenAnu2"
                                          : nullptr;
    if (!ventana) return;
    forms::abreFormulario(QString::fromLatin1(ventana), true);
}

// The two windows differ from the base class just in their name and in the conRangos flag.
FQryFacAnu2::FQryFacAnu2() : ConsultaFacturasAnuales(QStringLiteral("FQryFacAnu2"), true) {}

FQryFacAnu::FQryFacAnu() : ConsultaFacturasAnuales(QStringLiteral("FQryFacAnu"), false) {}

// Links each window name to a function that creates it, so that other code can open the windows by
// name. The names must match those passed to the constructors above.
void registraFacturasAnuales() {
    forms::registraFormulario(QStringLiteral("FQryFacAnu2"), [] { return new FQryFacAnu2; });
    forms::registraFormulario(QStringLiteral("FQryFacAnu"), [] { return new FQryFacAnu; });
}

} // namespace analysis
