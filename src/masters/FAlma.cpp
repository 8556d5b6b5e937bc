/*
 * Runs the maintenance window for table Almacen, keyed by warehouse and article code, in two
 * variants chosen by one flag: stock rows (AlmSer "N") and service rows ("S"). The constructor
 * gives MaestroBase a definition, builds the widgets and then lets instalaReglas attach the key,
 * focus and click rules. antesDeBuscar checks a typed key pair and sets m_existe, which later
 * decides whether Enter saves the row or starts a new one. A new stock row is written in one
 * transaction with its opening movement in Histo. Windows opened from here receive and return
 * values through the shared db::sesion().
 */
#include "masters/FAlma.h"

#include "masters/FClien.h"

#include "db/Sesion.h"
#include "engine/CalLin.h"
#include "engine/LineasDocumento.h"
#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/VentasAnuales.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/RegistroProcesos.h"
#include "shell/UtilidadesShell.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

namespace {

// The order is part of the contract: creaGenerales pairs position i with its caption and makes
// positions 2 to 5 display-only. antesDelEnlace and despuesDelEnlace only loop over the names to
// zero them.
const char* const kStocks[8] = {"AlmSMin", "AlmSMax", "AlmSIni", "AlmSAct", "AlmSPenR", "AlmSPenS", "AlmSRes", "AlmSReg"};
// Entry line of the list: field, caption, width in characters.
struct CampoAlta {
    // The box on screen is named "l" plus this name, so AlmCod gives lAlmCod. The prefix keeps the
    // entry line apart from the bound box of the same field.
    const char* campo;
    const char* titulo;
    // Used twice by creaLista: plus one as the size given to textBox, and as the base of the pixel
    // width.
    int ancho;
};
// creaLista holds the lengths of these two arrays as the literals 9 and 5, so adding or removing
// an entry means changing them there. AltaEnLista must also read the new box and clear it.
const CampoAlta kAltaAlmacen[9] = {{"AlmCod", "Almacén", 7},    {"AlmArt", "Artículo", 15}, {"AlmUbi", "Ubica", 12},
                                   {"AlmSIni", "Stock Ini.", 9}, {"AlmSMax", "Stock Max.", 9}, {"AlmSMin", "Stock Min.", 9},
                                   {"AlmSAct", "Actual", 9},     {"AlmPreM", "P.Coste", 9},   {"AlmPreV", "P.V.P.", 9}};
// Services carry no stock, so this line has no stock or location boxes. AltaEnLista tests that a
// box exists before reading it, and takes 0 for an absent number.
const CampoAlta kAltaServicio[5] = {{"AlmCod", "Almacén", 7}, {"AlmArt", "Artículo", 15}, {"AlmBen", "% Beneficio", 8},
                                    {"AlmPreM", "P.Coste", 9}, {"AlmPreV", "P.V.P.", 9}};

// Returns the first column of the first row as text, or a null QString when the query finds
// nothing. Callers test isNull() and not isEmpty(), because the null string is the mark for "no
// row".
QString existe(const QString& sql, const QVariantList& p) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.hasCurrent() ? r.value(0).toString() : QString();
}

}  // namespace

// The percentage is added on top of the cost and is not a margin on the sale price: cost 20 with
// 15 gives 20 + 15 * 20 / 100 = 23.
double precioConBeneficio(double coste, double beneficio) { return coste + beneficio * coste / 100; }

// A comma decides how dots are read. "1.234,50" has one, so the dots go and the comma becomes the
// decimal point, giving 1234.5; "1.234" has none and is read as 1.234. Blank text counts as a
// valid 0, while unreadable text also returns 0 but sets ok to false.
double numeroTecleado(const QString& texto, bool* ok) {
    QString t = texto.trimmed();
    if (t.contains(u',')) {
        t.remove(u'.');
        t.replace(u',', u'.');
    }
    bool bien = false;
    const double v = t.isEmpty() ? 0 : t.toDouble(&bien);
    if (ok) *ok = t.isEmpty() || bien;
    return bien ? v : 0;
}

// Proposes 1 January of the current exercise, so "2024" gives "01/01/24". The two-digit year is
// only the text shown in the box; grabaDesdeVentana turns it back into a date with ValidaFecha.
QString fechaAperturaPropuesta() {
    bool ok = false;
    int ano = db::sesion().EjercicioActual.toInt(&ok);
    // An exercise that is not a positive number would give no usable date, so the calendar year
    // takes its place.
    if (!ok || ano <= 0) ano = QDate::currentDate().year();
    return QDate(ano, 1, 1).toString("dd/MM/yy");
}

// Takes the variant as a parameter because the constructor calls it to initialise the base class,
// before m_servicio has a value.
DefinicionMaestro FAlma::definicion(bool servicio) {
    DefinicionMaestro d;
    d.nombre = servicio ? QStringLiteral("FServi") : QStringLiteral("FAlma");
    d.caption = servicio ? QStringLiteral("Gestión de Almacenes de Servicios") : QStringLiteral("Gestión de Almacenes");
    if (servicio) {
        d.modo1 = {8865, 12090, 1200, 600};
        d.modo2 = {10755, 13080, 1500, 2000};
    } else {
        d.modo1 = {7890, 14115, 1300, 500};
        d.modo2 = {9270, 15855, 1300, 500};
    }
    d.tabla = QStringLiteral("Almacen");
    d.recordset = &db::Sesion::rsAlmacen;
    d.indiceCodigo = QStringLiteral("AlmCodKey");
    d.claves = {QStringLiteral("AlmCod"), QStringLiteral("AlmArt")};
    // Both windows work on the same table, and this value is what separates their rows.
    // antesDeBuscar checks it again for a typed key, since the key alone does not tell the two
    // kinds apart.
    d.filtro = {{"AlmSer", servicio ? "S" : "N"}};
    // These are field positions. The monthly figures form four blocks of twelve: 18-29, 30-41,
    // 42-53 and 54-65. rellenaActual reads all four for stock rows but only the last three for
    // services, hence the start at 30.
    d.acumulados = {{servicio ? 30 : 18, 65}};
    d.mensajeAcumulados = QString::fromUtf8(servicio ? kMsgAcumServicio : kMsgAcumAlmacen);
    d.tipoSaldoRef = QStringLiteral("A");
    // What the postings keep is never written from the screen; the reserved and regularisation
    // stocks only when typed over (despuesDelEnlace).
    d.soloLectura = {"AlmSIni", "AlmSAct", "AlmSPenR", "AlmSPenS", "AlmPreU", "AlmSRes", "AlmSReg", "AlmCon", "AlmIva"};
    // A service's cost is typed in its box and stored from there. A stock row gets its cost from
    // the opening movement and shows it in a display-only box.
    if (!servicio) d.soloLectura << "AlmPreM";
    // Adds 48 names, from AlmUE1 to AlmPS12, so that saving the screen cannot overwrite the
    // monthly figures.
    for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
        for (int m = 1; m <= 12; ++m) d.soloLectura << QString::fromLatin1(b) + QString::number(m);
    d.camposEscape = {"HisFec"};
    // The window names given with Rol::Ventana are compared as text in ventanaBarra, which
    // prepares session values for FGrafBar and FExtrac. A renamed window has to change in both
    // places.
    d.barra = {
        {Rol::Primero, "Primer Registro"},   {Rol::Anterior, "Registro Anterior"},
        {Rol::Siguiente, "Siguiente Registro"}, {Rol::Ultimo, "Ultimo Registro"},
        {Rol::Separador},                    {Rol::Grabar, "Grabar Registro"},
        {Rol::Borrar, "Borrar Registro"},    {Rol::Separador},
        {Rol::Calculadora, "Calculadora"},   {Rol::Ventana, "Gráficos", "FGrafBar"},
        {Rol::Ventana, "Listados", servicio ? "FLisServ" : "FLisAlm"}, {Rol::Separador},
        {Rol::Ventana, "Extractos", "FExtrac"}, {Rol::Separador},
        {Rol::Ayuda, "Ayuda"},               {Rol::Separador},
        {Rol::BusquedaNombre, "Búsqueda por Nombre"}, {Rol::Separador},
        {Rol::Propio, "Búsqueda de Artículos"}, {Rol::Separador},
        {Rol::OrdenaAsc, "Ordena de Menor a Mayor"}, {Rol::OrdenaDesc, "Ordena de Mayor a Menor"},
        {Rol::Separador},                    {Rol::Salir, "Salir"},
    };
    return d;
}

FAlma::FAlma(bool servicio) : MaestroBase(definicion(servicio)), m_servicio(servicio) {
    // Created before the tabs because its crea() supplies the last page. The string list differs
    // by variant: services leave out HisMat, HisFec2 and HisPer2.
    m_mov = std::make_unique<PaginaMovimientos>(
        this, servicio,
        servicio ? QStringList{"HisFec", "HisTMov", "HisPer", "HisCan", "HisPre", "HisDto", "HisCom", "HisImp"}
                 : QStringList{"HisMat", "HisFec", "HisTMov", "HisFec2", "HisPer", "HisPer2", "HisCan", "HisPre",
                               "HisDto", "HisCom", "HisImp"});
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    raiz->setSpacing(4);
    raiz->addWidget(montaBarra());
    auto* cab = new QGridLayout;
    QLabel* n1 = forms::label("Nombre1");
    QLabel* n2 = forms::label("Nombre2");
    n1->setMinimumWidth(300);
    n2->setMinimumWidth(300);
    fila(cab, 0, "Almacén", {caja("AlmCod", 6, 8), lupa("BuscaAlm", "Acceso a Nombres de Almacén"), n1});
    if (servicio) {
        fila(cab, 1, "Artículo", {caja("AlmArt", 15, 16), lupa("BuscaArt", "Acceso a Artículos"), n2});
    } else {
        // Outside the Enter walk from the article to the boxes (Enter would press it); Alt+L
        // presses it, and a click.
        QWidget* alt = forms::commandButton("TablaAlt", "Referencias A&lternativas");
        alt->setFocusPolicy(Qt::ClickFocus);
        fila(cab, 1, "Artículo", {caja("AlmArt", 15, 16), lupa("BuscaArt", "Acceso a Artículos"), n2, alt});
    }
    cab->setColumnStretch(4, 1);
    raiz->addLayout(cab);
    // Services have no general page, so their data boxes sit above the tabs. They reuse the names
    // AlmPreV, AlmPreM, AlmBen, PVB and chkIva from creaGenerales, which lets the rules and
    // muestraPVB find them by name in either variant.
    if (servicio) {
        auto* datos = forms::frame("FrameDatos", "Datos Varios ");
        auto* g = new QGridLayout(datos);
        auto* iva = forms::checkBox("chkIva", "&Iva Incluido");
        fila(g, 0, "Precio de Venta", {caja("AlmPreV", 14, 12, "P"), etiquetaDe("   Precio Medio Coste"),
                                       caja("AlmPreM", 14, 12, "P"), etiquetaDe("   % Beneficio"), caja("AlmBen", 6, 7, "%"),
                                       etiquetaDe("   "), iva});
        QLineEdit* pvb = caja("PVB", 14, 12, "P");
        forms::setSoloMostrar(pvb);
        fila(g, 1, "Precio con Beneficio", {pvb});
        // fila makes the caption itself, without this name. Naming it here lets muestraPVB hide
        // the caption together with its box.
        g->itemAtPosition(1, 0)->widget()->setObjectName("LabelPVB");
        g->setColumnStretch(8, 1);
        raiz->addWidget(datos);
    }
    m_tabs = forms::tabControl("SSTab1");
    // The general page exists only for stock, so the pages after it move by one position between
    // variants. Compare tab indexes with pestanaLista() and pestanaExtracto(), not with fixed
    // numbers.
    if (!servicio) m_tabs->addTab(creaGenerales(), "&Datos Generales");
    m_tabs->addTab(creaAcumulados(), "&Acumulados");
    m_tabs->addTab(creaLista(), "&Registros");
    m_tabs->addTab(m_mov->crea(), "&Extractos");
    raiz->addWidget(m_tabs, 1);
    // Comes last because the rules use m_tabs, m_lista and m_mov directly and look up other
    // controls by name, so all of them must exist by now.
    instalaReglas();
}

FAlma::~FAlma() = default;

// Builds the page shown only for stock rows: data, stocks and the opening frame side by side, with
// the alternatives grid floating above them.
QWidget* FAlma::creaGenerales() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    auto* h = new QHBoxLayout;
    auto* datos = forms::frame("FrameDatos", "Datos Varios ");
    auto* g = new QGridLayout(datos);
    fila(g, 0, "Ubicación", {caja("AlmUbi", 15, 16)});
    fila(g, 1, "% Beneficio", {caja("AlmBen", 6, 7, "%")});
    fila(g, 2, "Precio de Venta", {caja("AlmPreV", 14, 12, "P")});
    // Both costs are for display only and are also listed in soloLectura. They are zeroed in a new
    // row by antesDelEnlace and then filled from the opening by grabaDesdeVentana.
    for (const auto& [n, cap, r] : {std::tuple{"AlmPreM", "Precio Medio Coste", 3}, {"AlmPreU", "Precio Ultima Compra", 4}}) {
        QLineEdit* e = caja(n, 14, 12, "P");
        forms::setSoloMostrar(e);
        fila(g, r, QString::fromUtf8(cap), {e});
    }
    QLineEdit* pvb = caja("PVB", 14, 12, "P");
    forms::setSoloMostrar(pvb);
    // Built by hand instead of through fila so that the caption has a name muestraPVB can look up.
    auto* lpvb = forms::label("LabelPVB", "Precio con Beneficio");
    g->addWidget(lpvb, 5, 0);
    g->addWidget(pvb, 5, 1);
    g->addWidget(forms::checkBox("chkIva", "&Iva Incluido"), 6, 1);
    g->addWidget(forms::checkBox("chkCon", "Control de &Stock"), 7, 1);
    g->setRowStretch(8, 1);
    h->addWidget(datos);
    auto* stocks = forms::frame("FrameStocks", "Stockajes");
    auto* gs = new QGridLayout(stocks);
    const char* const titulos[8] = {"Stock Mínimo", "Stock Máximo", "Stock Inicial", "Stock Actual",
                                    "Stock Pendiente Recibir", "Stock Pendiente Servir", "Stock Reservado",
                                    "Stock Regularización"};
    for (int i = 0; i < 8; ++i) {
        QLineEdit* e = caja(QString::fromLatin1(kStocks[i]), 14, 12, "C");
        // Positions 2 to 5 are the initial, current, to-receive and to-serve stocks, which the
        // user may only look at. Minimum, maximum, reserved and regularisation stock can be typed.
        if (i >= 2 && i <= 5) forms::setSoloMostrar(e);
        fila(gs, i, QString::fromUtf8(titulos[i]), {e});
    }
    gs->setRowStretch(8, 1);
    h->addWidget(stocks);
    m_marcoApertura = forms::frame("FrameApertura", "  Movimiento de Apertura ");
    auto* ga = new QGridLayout(m_marcoApertura);
    fila(ga, 0, "Fecha de Inicialización", {forms::textBox("HisFec", 8)});
    fila(ga, 1, "Operador", {caja("Operario1", 10, 11)});
    fila(ga, 2, "Stock Inicial", {caja("HisCan", 14, 12, "C")});
    fila(ga, 3, "Precio Medio Inicial", {caja("HisPre", 14, 12, "P")});
    ga->setRowStretch(4, 1);
    // Hidden until Enter in AlmSReg on a new key calls abreApertura. Its visibility also serves as
    // the sign that an opening is in progress, tested by formKeyDown and by the focus rule of
    // HisCan.
    m_marcoApertura->hide();
    h->addWidget(m_marcoApertura);
    h->addStretch();
    v->addLayout(h, 1);
    // The alternatives pop-up, laid over the page.
    m_alternas = new forms::Rejilla("dbgAlterna", p);
    m_alternas->setSoloLectura(true);
    // The grid has the page as parent but is in no layout, so this fixed position holds when the
    // page is laid out again.
    m_alternas->setGeometry(10, 10, 640, 200);
    m_alternas->hide();
    return p;
}

QWidget* FAlma::creaAcumulados() {
    QTabWidget* saldos = nullptr;
    // The captions must follow the column order that rellenaActual fills: units, sales, cost and
    // profit for services; units and amounts in, then units and amounts out, for stock.
    const QStringList cab = m_servicio ? QStringList{"Unidades", "Ventas", "Coste", "Beneficio"}
                                       : QStringList{"Unidades Entradas", "Importes Entradas", "Unidades Salidas",
                                                     "Importes Salidas"};
    return creaPestanaAcumulados(saldos, cab, 130);
}

QWidget* FAlma::creaLista() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    m_lista = new forms::Rejilla("dbgBusca");
    m_lista->setDescartarPrimeraTecla(true);
    v->addWidget(m_lista, 1);
    auto* alta = forms::frame("FrameAlta", "Nueva fila ");
    auto* h = new QHBoxLayout(alta);
    const CampoAlta* campos = m_servicio ? kAltaServicio : kAltaAlmacen;
    const int n = m_servicio ? 5 : 9;
    for (int i = 0; i < n; ++i) {
        auto* col = new QVBoxLayout;
        col->addWidget(etiquetaDe(QString::fromUtf8(campos[i].titulo)));
        QLineEdit* e = forms::textBox("l" + QString::fromLatin1(campos[i].campo), campos[i].ancho + 1);
        // Three quarters of the width of that many letters W, plus 12 pixels. With 8 characters
        // and a W of 12 pixels: 96 * 3 / 4 + 12 = 84.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(campos[i].ancho, u'W')) * 3 / 4 + 12);
        col->addWidget(e);
        h->addLayout(col);
    }
    auto* col = new QVBoxLayout;
    // An empty caption keeps the check box level with the boxes, which each have a caption above
    // them.
    col->addWidget(etiquetaDe(QString()));
    col->addWidget(forms::checkBox("lAlmIva", "Iva Incl."));
    h->addLayout(col);
    h->addStretch();
    v->addWidget(alta);
    return p;
}

// ---- rules -------------------------------------------------------------------------------------

void FAlma::instalaReglas() {
    // For windows opened by a button, the first function prepares the session and the second takes
    // the focus back to the code that the window serves.
    enlazaVentana("BuscaAlm", "FichNom", true, {}, [this] { foco("AlmCod"); });
    enlazaVentana("BuscaArt", "FArti", true, {}, [this] { foco("AlmArt"); });
    enlazaVentana("ListaSaldos", "FLisSalAnu2", true,
                  [this] { db::sesion().OpcionExportar = m_servicio ? "Servicio" : "Almacen"; },
                  [this] {
                      db::sesion().OpcionExportar.clear();
                      foco("AlmCod");
                  });
    // Limits these boxes to what SoloImportes accepts. Enter is let through because AlmBen,
    // AlmSReg and HisPre have a second rule that acts on it.
    for (const char* n : {"AlmPreV", "AlmSMin", "AlmSMax", "AlmSRes", "AlmSReg", "AlmBen", "AlmPreM", "HisCan", "HisPre"})
        onKeyPress(QString::fromLatin1(n), [](forms::Evento& e) {
            if (!e.esEnter()) shell::SoloImportes(e);
        });
    // In the service window this is the closing box, so Enter saves the row and returns to the
    // codes. In the stock window it only refreshes the price with profit, and Enter goes on.
    onKeyPress("AlmBen", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        if (m_servicio) {
            e.descartar();
            GrabarRegistro();
            // Saving may leave the recordset elsewhere, so the row is sought again and the price
            // is worked out from the stored cost and percentage.
            if (buscaClave(clave())) muestraPVB(rs().field("AlmPreM").toDouble(), rs().field("AlmBen").toDouble());
            foco("AlmCod");
            return;
        }
        const double ben = numeroTecleado(texto("AlmBen"));
        // For a new key both arguments are 0, which hides the price. The existence test comes
        // first so that rs() is read only once buscaClave has placed it on the row.
        muestraPVB(m_existe && buscaClave(clave()) ? rs().field("AlmPreM").toDouble() : 0, m_existe ? ben : 0);
    });
    // The closing box of the stock window. A row that exists is saved straight away, while a new
    // one cannot be stored without its opening movement, so the opening frame is shown and
    // grabaDesdeVentana does the writing.
    onKeyPress("AlmSReg", [this](forms::Evento& e) {
        if (!e.esEnter() || m_servicio) return;
        e.descartar();
        if (m_existe) {
            GrabarRegistro();
            // Both flags can be set only while a row is being created, so they are locked again
            // once it is saved.
            habilita("chkIva", false);
            habilita("chkCon", false);
            foco("AlmCod");
        } else {
            abreApertura();
        }
    });
    onKeyPress("AlmArt", [this](forms::Evento& e) {
        if (e.esCaracter('?')) {
            e.descartar();
            consultaArticulo();
            return;
        }
        if (e.tecla == Qt::Key_F11 || e.tecla == Qt::Key_F12) {
            e.descartar();
            if (e.tecla == Qt::Key_F11) shell::ConsultaF11Almacen(control("AlmArt"), texto("AlmCod").trimmed().toUpper());
            else shell::ConsultaF12Almacen(control("AlmArt"), texto("AlmCod").trimmed().toUpper());
        }
    });
    // Opening frame.
    auto validaFecha = [this](forms::Evento& e) {
        // The arrow keys are checked as well as Enter because they too could leave the box with a
        // date not yet validated.
        if (!e.esEnter() && e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
        const QDate f = shell::ValidaFecha(texto("HisFec"), control("HisFec"));
        if (!f.isValid()) {
            e.descartar();
            e.detener();
            return;
        }
        bool ok = false;
        const int ano = db::sesion().EjercicioActual.toInt(&ok);
        // In a closed company the date must fall after the current exercise: with 2023, 31/12/2023
        // is refused and 01/01/2024 passes. If the exercise cannot be read as a number, no date
        // passes. grabaDesdeVentana repeats this test and both must stay alike.
        if (engine::EmpresaCerrada() && (!ok || f.year() <= ano)) {
            vb::MsgBox(QString::fromUtf8(kMsgEmpresaCerrada), vb::vbExclamation);
            e.descartar();
            e.detener();
            return;
        }
        e.descartar();
        foco("Operario1");
    };
    // Attached to key down, unlike the neighbouring rules, because arrow keys produce no
    // character.
    onKeyDown("HisFec", validaFecha);
    onKeyPress("Operario1", [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            entraOperario(false);
        } else if (e.esCaracter('?')) {
            e.descartar();
            entraOperario(true);
        }
    });
    // Quantity cannot be reached ahead of the operator, even with the mouse. The visibility test
    // keeps the rule quiet when no opening is in progress.
    onGotFocus("HisCan", [this] {
        if (m_marcoApertura->isVisible() && texto("Operario1").trimmed().isEmpty()) foco("Operario1");
    });
    onKeyPress("HisPre", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        grabaDesdeVentana();
    });
    // Alternatives.
    if (!m_servicio) {
        // The button and the grid exist only in the stock window, so their rules are attached only
        // there.
        onClick("TablaAlt", [this] { alternativas(); });
        onClick("dbgAlterna", [this] { eligeAlternativa(); });
        // Any key closes the pop-up without choosing, and is swallowed so that it does nothing
        // else. A row is chosen by clicking it.
        onKeyDown("dbgAlterna", [this](forms::Evento& e) {
            e.descartar();
            m_alternas->hide();
            foco("AlmUbi");
        });
        onKeyPress("AlmUbi", [this](forms::Evento&) { m_alternas->hide(); });
    }
    // Tabs.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) {
        db::Sesion& s = db::sesion();
        // The list and the movements are read when their page is shown, not when the window opens.
        // Any other page marks the end of grid work and puts the balances back on their first tab.
        if (i == pestanaLista()) ConsultaLista();
        else if (i == pestanaExtracto()) EditarExtracto();
        else {
            s.EnRejilla = false;
            if (auto* sal = control<QTabWidget>("Saldos")) sal->setCurrentIndex(0);
        }
    });
    // Movements.
    auto vuelve = [this] {
        db::sesion().EnRejilla = false;
        m_tabs->setCurrentIndex(0);
        foco("AlmCod");
    };
    m_mov->instala([this] { EditarExtracto(); }, [this] { imprime(); }, vuelve);
    onKeyDown("dbgBusca", [vuelve](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        vuelve();
    });
    // Focus on a data box before the codes: back to the code missing.
    for (const char* n : {"AlmUbi", "AlmPreV"}) {
        // The two variants start their data at different boxes: AlmUbi for stock and AlmPreV for
        // services. Each skips the other's box.
        if (QByteArray(n) == "AlmUbi" && m_servicio) continue;
        if (QByteArray(n) == "AlmPreV" && !m_servicio) continue;
        onGotFocus(QString::fromLatin1(n), [this] {
            if (codigo().isEmpty()) foco("AlmCod");
            else if (texto("AlmArt").trimmed().isEmpty()) foco("AlmArt");
        });
    }
    // The list: stored rows keep their codes, initial stock and cost, and what the postings keep.
    m_lista->setCeldaBloqueada([this](int, int col) {
        const QString campo = m_lista->columnas().value(col).campo;
        // These are lists of what may be edited, so a column added to the table starts out locked.
        // AlmPreM is free only for services, which have no opening movement to set it.
        static const QStringList libresAlmacen = {"AlmUbi", "AlmBen", "AlmSMax", "AlmSMin", "AlmPreV"};
        static const QStringList libresServicio = {"AlmBen", "AlmPreM", "AlmPreV"};
        return !(m_servicio ? libresServicio : libresAlmacen).contains(campo);
    });
    // The location is plain text; the other editable columns are numbers. Unreadable text is
    // stored as 0, because the ok result of numeroTecleado is not asked for.
    onBeforeColUpdate("dbgBusca", [this](forms::Evento& e) {
        const QString campo = m_lista->columnas().value(e.columna).campo;
        if (campo == QLatin1String("AlmUbi")) {
            e.valor = e.valor.toString().trimmed();
            return;
        }
        QString t = e.valor.toString();
        shell::NormalizaDecimal(t);
        e.valor = numeroTecleado(t);
    });
    onKeyPress("lAlmCod", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        QString t = texto("lAlmCod").trimmed();
        // A code ending in "?" asks for a search. The mark is cut off first, and whatever t holds
        // after BuscaPorCampo goes back to the box in capitals, so the user can confirm it with a
        // second Enter.
        if (t.endsWith(u'?')) {
            e.descartar();
            t.chop(1);
            shell::BuscaPorCampo(t, "AlmCod");
            setTexto("lAlmCod", t.trimmed().toUpper());
            foco("lAlmCod");
        }
    });
    onKeyPress("lAlmArt", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        QString t = texto("lAlmArt").trimmed();
        if (t.endsWith(u'?')) {
            e.descartar();
            t.chop(1);
            shell::BuscaPorCampo(t, "AlmArt");
            setTexto("lAlmArt", t.trimmed().toUpper());
            foco("lAlmArt");
        }
    });
    // The sale price closes the entry line in both variants, so Enter here stores the new row.
    onKeyPress(m_servicio ? "lAlmPreV" : "lAlmPreV", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        AltaEnLista();
    });
}

bool FAlma::consultaPropia(bool) {
    // "?" in the warehouse box: the warehouse names.
    db::Sesion& s = db::sesion();
    QString t = texto("AlmCod").trimmed().toUpper();
    if (t.endsWith(u'?')) t.chop(1);
    shell::ConsultaCodigo("NAlmCodKey", t, QString(), "NomAlm", true);
    // ConsultaCodigo leaves its choice in CodigoElegido. When nothing was chosen that is empty,
    // and the text typed before the "?" stays in the box.
    setTexto("AlmCod", s.CodigoElegido.isEmpty() ? t : s.CodigoElegido.trimmed().toUpper());
    foco("AlmCod");
    return true;
}

void FAlma::consultaArticulo() {
    // "?" in the article box: that warehouse's articles.
    db::Sesion& s = db::sesion();
    QString t = texto("AlmArt").trimmed().toUpper();
    if (t.endsWith(u'?')) t.chop(1);
    // Searches by the two-part key with the warehouse fixed, so the typed article text is only the
    // second half of it.
    shell::ConsultaCodigo("AlmCodKey", codigo(), t, "Almacen", true);
    if (s.CodigoElegido.isEmpty()) {
        setTexto("AlmArt", t);
        return;
    }
    setTexto("AlmArt", s.CodigoElegido.trimmed().toUpper());
    // A chosen article is loaded at once, without waiting for Enter. m_existe, refreshed by the
    // load, then decides whether the focus moves on to the data.
    cargaCodigo();
    if (m_existe) siguienteCampo();
}

// Returns false and opens the warehouse names window when the code is unknown. The old name is
// cleared first so that it does not stand beside a code it does not belong to.
bool FAlma::buscaAlmacen() {
    const QString alm = codigo();
    const QString nombre = existe("SELECT NAlmNom FROM NomAlm WHERE NAlmCod = ?", {alm});
    if (nombre.isNull()) {
        setTexto("Nombre1", QString());
        abreVentana("FichNom", true, {}, [this] { foco("AlmCod"); });
        return false;
    }
    setTexto("Nombre1", nombre);
    return true;
}

// Lets a search go on only when the warehouse exists, the article is given and exists, and the key
// is not held by the other variant. Each failure clears or explains what is wrong, puts the focus
// where it must be corrected and returns false.
bool FAlma::antesDeBuscar() {
    try {
        if (!buscaAlmacen()) return false;
        QString art = texto("AlmArt").trimmed().toUpper();
        if (art.isEmpty()) {
            foco("AlmArt");
            return false;
        }
        shell::BuscaCodigoEAN(art);
        // art is written back after BuscaCodigoEAN so that the box and the queries below use the
        // same code.
        setTexto("AlmArt", art);
        const QString nombre = existe("SELECT ArtNom FROM Articulo WHERE ArtCod = ?", {art});
        if (nombre.isNull()) {
            setTexto("Nombre2", QString());
            abreVentana(
                "FArti", true, [art] { db::sesion().CodigoPasado = art; },
                [this] {
                    db::sesion().CodigoPasado.clear();
                    foco("AlmArt");
                });
            return false;
        }
        setTexto("Nombre2", nombre);
        const QString ser = existe("SELECT AlmSer FROM Almacen WHERE AlmCod = ? AND AlmArt = ?", {codigo(), art});
        // A null result means a new key, which either window may create. Otherwise the kinds must
        // agree: in the stock window a stored "S" makes true != false, so the article is refused
        // and cleared.
        if (!ser.isNull() && (ser == QLatin1String("S")) != m_servicio) {
            vb::MsgBox(QString::fromUtf8(m_servicio ? kMsgEsAlmacen : kMsgEsServicio), vb::vbCritical);
            setTexto("AlmArt", QString());
            foco("AlmArt");
            return false;
        }
        // From here on m_existe separates changing a stored row from creating one. The flags are
        // unlocked only in the second case.
        m_existe = !ser.isNull();
        habilita("chkIva", !m_existe);
        habilita("chkCon", !m_existe);
        if (!m_existe) muestraPVB(0, 0);
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return false;
    }
    return true;
}

// A percentage of 0 hides both the box and its caption, so callers pass (0, 0) to clear the
// display.
void FAlma::muestraPVB(double coste, double beneficio) {
    const bool ver = beneficio != 0;
    setTexto("PVB", ver ? vb::Format(precioConBeneficio(coste, beneficio), db::sesion().FormatoPrecio) : QString());
    if (auto* w = control("PVB")) w->setVisible(ver);
    if (auto* w = control("LabelPVB")) w->setVisible(ver);
}

// Completes the screen for the row on which the recordset stands: names from other tables, flags,
// price with profit and balances.
void FAlma::editarPropio() {
    const dao::Recordset& r = rs();
    m_existe = true;
    setTexto("Nombre1", existe("SELECT NAlmNom FROM NomAlm WHERE NAlmCod = ?", QVariantList{r.field("AlmCod").toString()}));
    setTexto("Nombre2", existe("SELECT ArtNom FROM Articulo WHERE ArtCod = ?", QVariantList{r.field("AlmArt").toString()}));
    if (auto* c = control<QCheckBox>("chkIva")) c->setChecked(r.field("AlmIva").toInt() != 0);
    if (auto* c = control<QCheckBox>("chkCon")) c->setChecked(r.field("AlmCon").toInt() != 0);
    habilita("chkIva", false);
    habilita("chkCon", false);
    // Keeps both texts exactly as shown. despuesDelEnlace compares them with the boxes later to
    // learn whether the user typed over them.
    m_sresLeido = texto("AlmSRes");
    m_sregLeido = texto("AlmSReg");
    muestraPVB(r.field("AlmPreM").toDouble(), r.field("AlmBen").toDouble());
    rellenaActual();
    if (!m_servicio) reports::RellenaVentasAnualesAlmacen("A", r.field("AlmCod").toString(), r.field("AlmArt").toString(), this);
    else reports::RellenaVentasAnualesServicio("A", r.field("AlmCod").toString(), r.field("AlmArt").toString(), this);
    // Moving to another row does not change the tab, so the rule on currentChanged would not fire
    // and the old row's movements would stay in view.
    if (m_tabs && m_tabs->currentIndex() == pestanaExtracto()) EditarExtracto();
}

// Fills the monthly grid by field position, not by name, so it depends on the order of the columns
// in table Almacen.
void FAlma::rellenaActual() {
    auto* g = control<forms::RejillaFija>("flAcum");
    if (!g) return;
    const dao::Recordset& r = rs();
    const db::Sesion& s = db::sesion();
    double tot[4] = {0, 0, 0, 0};
    for (int m = 1; m <= 12; ++m) {
        double v[4];
        if (m_servicio) {
            // For services, units come from fields 42-53, sales from 30-41 and cost from 54-65.
            // Profit is not stored but derived: sales of 100 less a cost of 60 shows 40.
            v[0] = r.field(41 + m).toDouble();
            v[1] = r.field(29 + m).toDouble();
            v[2] = r.field(53 + m).toDouble();
            v[3] = v[1] - v[2];
        } else {
            // Each column is a block of twelve fields: c = 0 and m = 1 gives 18, while c = 3 and m
            // = 12 gives 17 + 36 + 12 = 65.
            for (int c = 0; c < 4; ++c) v[c] = r.field(17 + 12 * c + m).toDouble();
        }
        for (int c = 0; c < 4; ++c) {
            tot[c] += v[c];
            // Picks the number format. Services have units only in the first column; stock rows
            // have them in the first and third, with amounts in between.
            const bool unidades = m_servicio ? c == 0 : c % 2 == 0;
            g->setTexto(m, c + 1, vb::Format(v[c], unidades ? s.FormatoCantidad : s.FormatoImporte));
        }
    }
    for (int c = 0; c < 4; ++c) {
        const bool unidades = m_servicio ? c == 0 : c % 2 == 0;
        // Row 13 holds the year's totals, below months 1 to 12. Row 0 and column 0 are not written
        // here.
        g->setTexto(13, c + 1, vb::Format(tot[c], unidades ? s.FormatoCantidad : s.FormatoImporte));
    }
}

void FAlma::limpiarPropio(bool bTodos) {
    // Without bTodos the names stay, for the case where the typed codes remain and only the data
    // is cleared.
    if (bTodos) {
        setTexto("Nombre1", QString());
        setTexto("Nombre2", QString());
    }
    m_existe = false;
    setTexto("AlmBen", QString());
    if (!m_servicio) setTexto("AlmUbi", QString());
    setTexto("Operario1", QString());
    setTexto("HisCan", "0");
    setTexto("HisPre", "0");
    // With no row loaded there is nothing to compare with, so any text in these two boxes counts
    // as typed.
    m_sresLeido = m_sregLeido = QString();
    muestraPVB(0, 0);
    reports::SaldosACeros(this);
    // With the window cleared there is no current row from which to step back or forward.
    habilitaBoton(Rol::Anterior, false);
    habilitaBoton(Rol::Siguiente, false);
}

void FAlma::limpiaAsociados() {
    // Reads the list again only while it is in view and has been loaded before; opening its tab
    // reads it anyway.
    if (m_tabs && m_tabs->currentIndex() == pestanaLista() && m_lista->fuente()) ConsultaLista();
}

void FAlma::antesDelEnlace(dao::Recordset& r) {
    // A new row needs explicit zeros because the fields in soloLectura are not taken from the
    // screen. The two flags are in that list too, so this is where their check boxes are stored,
    // once only, at creation.
    if (r.editMode() == dao::EditMode::Add) {
        for (const char* f : kStocks) r.setValue(QString::fromLatin1(f), 0.0);
        for (const char* f : {"AlmPreM", "AlmPreU", "AlmBen", "AlmPreV"}) r.setValue(QString::fromLatin1(f), 0.0);
        // The four blocks of monthly figures, by position.
        for (int i = 18; i <= 65; ++i) r.setValue(i, 0.0);
        r.setValue("AlmIva", control<QCheckBox>("chkIva")->isChecked() ? 1 : 0);
        r.setValue("AlmCon", !m_servicio && control<QCheckBox>("chkCon") && control<QCheckBox>("chkCon")->isChecked() ? 1 : 0);
    }
}

void FAlma::despuesDelEnlace(dao::Recordset& r) {
    // The service window has no boxes for these fields, so they are forced to empty or zero on
    // each save, not just on the first.
    if (m_servicio) {
        r.setValue("AlmUbi", QString());
        r.setValue("AlmCon", 0);
        r.setValue("AlmPreU", 0.0);
        for (const char* f : kStocks) r.setValue(QString::fromLatin1(f), 0.0);
        return;
    }
    // The reserved and regularisation stock are written only when the user typed over them.
    if (texto("AlmSRes") != m_sresLeido || r.editMode() == dao::EditMode::Add)
        r.setValue("AlmSRes", numeroTecleado(texto("AlmSRes")));
    if (texto("AlmSReg") != m_sregLeido || r.editMode() == dao::EditMode::Add)
        r.setValue("AlmSReg", numeroTecleado(texto("AlmSReg")));
    // The saved texts become the new reference. A second save without typing then leaves alone
    // anything that was stored in these fields in the meantime.
    m_sresLeido = texto("AlmSRes");
    m_sregLeido = texto("AlmSReg");
}

// The key values arrive in the order of claves: warehouse, then article. The movement type "A "
// has a trailing space and must match what GrabaAperturaYFila writes. Services have no opening, so
// there is nothing to remove.
void FAlma::borraAsociados(dao::Database& base, const QVariantList& k) {
    if (m_servicio) return;
    // Only the opening movement goes with the row; the other movements stay.
    base.execute("DELETE FROM Histo WHERE HisAlm = ? AND HisRef = ? AND HisTMov = ?", {k.value(0), k.value(1), "A "});
}

// ---- opening movement ---------------------------------------------------------------------------

bool FAlma::GrabaAperturaYFila(const Apertura& a, const std::function<bool()>& fila) {
    // The opening movement and the warehouse row must be stored together. commit is reached only
    // when fila() returns true; every other way out leaves the transaction uncommitted and returns
    // false. Database errors thrown inside fila() are caught and shown here too.
    db::Sesion& s = db::sesion();
    try {
        dao::Transaction t(s.dbEmpresa);
        if (!existe("SELECT AlmSer FROM Almacen WHERE AlmCod = ? AND AlmArt = ?", {a.almacen, a.articulo}).isNull())
            return false;  // stored meanwhile by another workstation: it has its opening
        // The article's name and family are copied into the movement, or left empty if the article
        // is not found.
        dao::Recordset art = s.dbEmpresa.openRecordset("SELECT ArtNom, ArtFam FROM Articulo WHERE ArtCod = ?",
                                                       {a.articulo}, dao::RecordsetType::Snapshot);
        dao::Recordset h = s.dbEmpresa.openTable("Histo");
        h.addNew();
        h.setValue("HisTip", "I");
        h.setValue("HisEst", "A");
        h.setValue("HisDef", "A");
        h.setValue("HisLin", "INI");
        h.setValue("HisTLin", "1");
        h.setValue("HisTMov", "A ");
        h.setValue("HisFec", a.fecha);
        h.setValue("HisFec2", a.fecha);
        h.setValue("HisAlm", a.almacen);
        h.setValue("HisRef", a.articulo);
        h.setValue("HisDes", art.hasCurrent() ? art.value(0).toString() : QString());
        h.setValue("HisFam", art.hasCurrent() ? art.value(1).toString() : QString());
        h.setValue("HisPer", a.operador);
        h.setValue("HisCan", a.cantidad);
        h.setValue("HisPre", a.precio);
        // The opening has no discount, so the amount is plain price times quantity: 10 units at
        // 2.5 give 25. The quantity and price are repeated in HisAct and HisMed.
        h.setValue("HisImp", a.precio * a.cantidad);
        h.setValue("HisAct", a.cantidad);
        h.setValue("HisMed", a.precio);
        for (const char* f : {"HisDto", "HisCom", "HisIva", "HisRec"}) h.setValue(QString::fromLatin1(f), 0.0);
        for (const char* f : {"HisTex", "HisMat", "HisDoc2", "HisSer", "HisAge", "HisZon", "HisApl", "HisPer2"})
            h.setValue(QString::fromLatin1(f), QString());
        h.update();
        h.close();
        // An optional callback that runs between the two writes and does nothing unless set. An
        // exception of type DaoError raised in it ends in the handler below, with nothing
        // committed.
        if (falloTrasApertura) falloTrasApertura();
        if (!fila()) return false;
        t.commit();
        return true;
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return false;
    }
}

// While the opening is being typed, the codes and the toolbar are locked, because
// grabaDesdeVentana reads the key from the boxes at the end and it must still be the one that was
// checked. The same call with false undoes it all.
void FAlma::bloqueaParaApertura(bool bloquea) {
    for (const char* n : {"FrameDatos", "FrameStocks", "AlmCod", "AlmArt"}) habilita(QString::fromLatin1(n), !bloquea);
    for (Rol r : {Rol::Anterior, Rol::Siguiente, Rol::Grabar, Rol::Borrar}) habilitaBoton(r, !bloquea);
    m_marcoApertura->setVisible(bloquea);
}

void FAlma::abreApertura() {
    bloqueaParaApertura(true);
    setTexto("HisFec", fechaAperturaPropuesta());
    setTexto("HisCan", "0");
    setTexto("HisPre", "0");
    foco("HisFec");
}

void FAlma::cierraApertura() {
    // Unlocking comes first, since a disabled box cannot take the focus.
    bloqueaParaApertura(false);
    foco("AlmCod");
}

// With consulta it only searches and stays in the box. Without it, the code is checked: blank
// beeps, an unknown one opens the operators window with that code, and a known one moves on to the
// quantity.
void FAlma::entraOperario(bool consulta) {
    db::Sesion& s = db::sesion();
    QString t = texto("Operario1").trimmed().toUpper();
    if (consulta) {
        shell::ConsultaCodigo("OpeCodKey", t, QString(), "Operario", true);
        if (!s.CodigoElegido.isEmpty()) setTexto("Operario1", s.CodigoElegido.trimmed());
        foco("Operario1");
        return;
    }
    setTexto("Operario1", t);
    if (t.isEmpty()) {
        vb::Beep();
        return;
    }
    if (existe("SELECT OpeNom FROM Operario WHERE OpeCod = ?", {t}).isNull()) {
        abreVentana(
            "FOpe", true, [t] { db::sesion().CodigoPasado = t; },
            [this] {
                db::sesion().CodigoPasado.clear();
                foco("Operario1");
            });
        return;
    }
    foco("HisCan");
}

void FAlma::grabaDesdeVentana() {
    Apertura a;
    a.almacen = codigo();
    a.articulo = texto("AlmArt").trimmed().toUpper();
    a.operador = texto("Operario1").trimmed().toUpper();
    // The date is validated again because the box can be left with the mouse, which does not go
    // through its key rule.
    a.fecha = shell::ValidaFecha(texto("HisFec"), control("HisFec"));
    if (!a.fecha.isValid()) {
        foco("HisFec");
        return;
    }
    bool ok = false;
    const int ano = db::sesion().EjercicioActual.toInt(&ok);
    if (engine::EmpresaCerrada() && (!ok || a.fecha.year() <= ano)) {
        vb::MsgBox(QString::fromUtf8(kMsgEmpresaCerrada), vb::vbExclamation);
        foco("HisFec");
        return;
    }
    a.cantidad = numeroTecleado(texto("HisCan"));
    a.precio = numeroTecleado(texto("HisPre"));
    // AgregarRegistro first creates the row from the screen, with zeros in the fields that the
    // screen may not write. The row is then found and edited to receive the opening figures. Both
    // steps run inside the transaction of GrabaAperturaYFila, so false from either one drops the
    // movement as well.
    const bool escrita = GrabaAperturaYFila(a, [this, &a] {
        if (!AgregarRegistro(false)) return false;
        // The opening figures are the row's first stock and costs.
        dao::Recordset& r = rs();
        if (!buscaClave({a.almacen, a.articulo})) return false;
        r.edit();
        r.setValue("AlmSIni", a.cantidad);
        r.setValue("AlmSAct", a.cantidad);
        r.setValue("AlmPreM", a.precio);
        r.setValue("AlmPreU", a.precio);
        r.update();
        return true;
    });
    cierraApertura();
    // The row is reloaded even when nothing was written: if another workstation stored the key
    // first, its row is what the user sees. Only when no row exists is the screen cleared.
    if (buscaClave({a.almacen, a.articulo})) cargaRegistroActual();
    else if (!escrita) LimpiaCampos(false);
    // Loading the row wrote the codes again: the next code typed replaces them whole.
    foco("AlmCod");
}

// ---- keys and toolbar ---------------------------------------------------------------------------

void FAlma::formLoad() {
    MaestroBase::formLoad();
    reports::TitulaPestanasSaldos(this);
    reports::SaldosACeros(this);
    muestraPVB(0, 0);
    // Only the stock variant marks itself; the service one leaves the value it finds.
    if (!m_servicio) db::sesion().ProgramaActivo = "PALMA";
    m_tabs->setCurrentIndex(0);
}

void FAlma::formKeyDown(forms::Evento& e) {
    const QString activo = nombreControlActivo();
    // Tested ahead of the base so that Escape cancels just the opening. The pointer is checked
    // because the service window has no such frame.
    if (e.tecla == Qt::Key_Escape && m_marcoApertura && m_marcoApertura->isVisible() &&
        (activo == QLatin1String("Operario1") || activo == QLatin1String("HisPre") || activo == QLatin1String("HisCan"))) {
        // The opening is given up: nothing is stored and the codes stay.
        e.descartar();
        LimpiaCampos(false);
        cierraApertura();
        return;
    }
    MaestroBase::formKeyDown(e);
}

// Returning true means the request has been dealt with here; false leaves it to the caller.
bool FAlma::ventanaBarra(const QString& ventana) {
    db::Sesion& s = db::sesion();
    if (ventana == QLatin1String("FGrafBar")) {
        abreVentana(ventana, true,
                    [this, &s] {
                        s.TipoDocumento = m_servicio ? "rsAlm2" : "rsAlm";
                        s.CodigoPasado = codigo();
                        s.CodigoPasado2 = texto("AlmArt").trimmed().toUpper();
                    },
                    [&s] {
                        s.TipoDocumento.clear();
                        s.CodigoPasado.clear();
                        s.CodigoPasado2.clear();
                    });
        return true;
    }
    if (ventana == QLatin1String("FExtrac")) {
        // Without a stored row there are no movements to show. Returning true ends the request
        // without opening anything.
        if (!m_existe) return true;
        abreVentana(ventana, true,
                    [this, &s] {
                        s.CodigoPasado = codigo();
                        s.CodigoPasado2 = texto("AlmArt").trimmed().toUpper();
                    },
                    [&s] {
                        s.CodigoPasado.clear();
                        s.CodigoPasado2.clear();
                    });
        return true;
    }
    return false;
}

void FAlma::botonPropio(int) { shell::ConsultaF7(this, control("AlmArt")); }

// First and Last with a warehouse code typed stay within that warehouse: the first (last) row of
// this window in it is shown, and when it has none the window is left as it was. Without a code
// they go to the first (last) row of the whole table, as in every master window.
void FAlma::PrimerRegistro() { extremoAlmacen(true); }
void FAlma::UltimoRegistro() { extremoAlmacen(false); }

void FAlma::extremoAlmacen(bool primero) {
    const QString alm = codigo();
    if (alm.isEmpty()) {
        primero ? MaestroBase::PrimerRegistro() : MaestroBase::UltimoRegistro();
        return;
    }
    dao::Recordset& r = rs();
    try {
        r.setIndex(MaestroBase::definicion().indiceCodigo);
        // The typed warehouse is only half of the key, so the other half is set to an extreme. An
        // empty article finds the first key at or above it; fifteen letters z, which sort after
        // digits and capitals, find the last key at or below it.
        r.seek(primero ? dao::SeekOp::GreaterEqual : dao::SeekOp::LessEqual,
               {alm, primero ? QString() : QStringLiteral("zzzzzzzzzzzzzzz")});
        if (r.noMatch()) {
            LimpiaCampos(false);
            limpiaAsociados();
            m_existe = false;
            return;
        }
        while (!(primero ? r.eof() : r.bof()) && !filaAdmitida()) primero ? r.moveNext() : r.movePrevious();
        // The loop above skips rows of the other variant and can run out of the warehouse, say
        // from 02 into 03, so the code is compared before the row is accepted. The end test goes
        // first because there is no row to read there.
        if ((primero ? r.eof() : r.bof()) || r.field("AlmCod").toString() != alm) {
            // No row of this window in the warehouse: the window and the table stay where they were.
            if (!marca().isNull()) r.setBookmark(marca());
            return;
        }
    } catch (const dao::DaoError& e) {
        // Having no current record just means there is nothing to show, so it raises no message.
        if (e.number() != dao::err::NoCurrentRecord) shell::MuestraErroresRegistro(e);
        return;
    }
    cargaRegistroActual();
}

void FAlma::ordena(bool ascendente) {
    const int i = m_tabs->currentIndex();
    if (i == pestanaExtracto()) {
        m_mov->ordena(ascendente);
    } else if (i == pestanaLista() && !m_servicio) {
        // The field name becomes part of the sort text, as in "AlmUbi DESC", so only the names
        // listed here are accepted. Other columns, and the whole list of services, do not react to
        // the buttons.
        static const QStringList ordenables = {"AlmCod", "AlmArt", "AlmUbi", "AlmCon", "AlmSIni", "AlmSMax",
                                               "AlmSMin", "AlmSAct", "AlmPreM", "AlmPreV", "AlmIva"};
        const QString campo = m_lista->columnas().value(m_lista->columnaActual()).campo;
        if (ordenables.contains(campo)) ConsultaLista(campo + (ascendente ? "" : " DESC"));
    }
}

// ---- movements -------------------------------------------------------------------------------------

void FAlma::EditarExtracto() {
    // The box is looked up by name once and the pointer kept, since this runs each time movements
    // are reloaded.
    if (!m_cajaArticulo) m_cajaArticulo = control<QLineEdit>("AlmArt");
    m_mov->carga(QStringLiteral("HisAlm = ? AND HisRef = ?"), {codigo(), m_cajaArticulo->text().trimmed().toUpper()});
}

void FAlma::MovHisActual(qint64 lRegHis) { m_mov->posiciona(lRegHis); }

void FAlma::imprime() {
    const QString alm = codigo();
    const QString art = texto("AlmArt").trimmed().toUpper();
    if (alm.isEmpty() || art.isEmpty()) {
        vb::Beep();
        vb::MsgBox("Introduzca los datos de Almacén y Artículo para poder solicitar el listado.", vb::vbOKOnly);
        return;
    }
    // Kept in a member and not in a local variable because InformeActual stores its address, which
    // must remain valid after this method returns.
    m_peticion = peticionExtracto(alm, art, texto("Nombre2"));
    reports::InformeActual = &m_peticion;
    reports::CRXI::muestra(true);
    // The code box is disabled while an opening is in progress, and then the focus stays where it
    // is.
    if (auto* w = control("AlmCod"); w && w->isEnabled()) foco("AlmCod");
}

// ---- list tab -----------------------------------------------------------------------------------------

void FAlma::ConsultaLista(const QString& orden) {
    db::Sesion& s = db::sesion();
    try {
        auto fuente = forms::FuenteDao::tabla(s.dbEmpresa, "Almacen", "AlmCod <> '@CONJU' AND AlmSer = ?",
                                              {m_servicio ? "S" : "N"}, orden.isEmpty() ? "AlmCod, AlmArt" : orden);
        // Must be read before setFuente, after which the grid has a source. The current column is
        // also noted now so that it can be restored after the change.
        const bool primera = !m_lista->fuente();
        const int col = m_lista->columnaActual();
        m_lista->setFuente(fuente);
        // Columns are defined on the first load only; sorting or refreshing keeps them as they
        // are.
        if (primera) {
            QList<forms::ColumnaRejilla> c;
            const QStringList campos = fuente->campos();
            for (const QString& f : campos) {
                static const QHash<QString, QString> titulos = {
                    {"AlmCod", "Almacén"}, {"AlmArt", "Artículo"},   {"AlmUbi", "Ubica"},      {"AlmCon", "Control"},
                    {"AlmSIni", "Stock Ini."}, {"AlmSMax", "Stock Max."}, {"AlmSMin", "Stock Min."}, {"AlmSAct", "Actual"},
                    {"AlmPreM", "P.Coste"}, {"AlmPreV", "P.V.P."}};
                // A field without an entry in the table shows its own name as caption.
                QString t = titulos.value(f, f);
                if (f == QLatin1String("AlmBen") && m_servicio) t = "% Beneficio";
                QString fmt;
                if (f == "AlmSIni" || f == "AlmSMax" || f == "AlmSMin" || f == "AlmSAct") fmt = s.FormatoCantidad;
                if (f == "AlmPreM" || f == "AlmPreV") fmt = s.FormatoPrecio;
                if (f == "AlmBen" && m_servicio) fmt = s.FormatoPorcentaje;
                c << columna(f, t, fmt, f == "AlmArt" ? 110 : f == "AlmBen" ? 85 : 70);
            }
            m_lista->setColumnas(c);
        }
        if (m_lista->numeroFilas() > 1) vaAlFinal(m_lista);
        if (col >= 0) m_lista->setColumnaActual(col);
        // Tells the rest of the program that a grid is in use. The tab rule and the return to the
        // codes set it back to false.
        s.EnRejilla = true;
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

// Checks the entry line, stores the row and returns true only if it was written. On failure, the
// boxes not cleared by a check keep their text so that the user can correct and retry.
bool FAlma::AltaEnLista() {
    db::Sesion& s = db::sesion();
    const QString alm = texto("lAlmCod").trimmed().toUpper();
    QString art = texto("lAlmArt").trimmed().toUpper();
    if (alm.isEmpty() || art.isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgFaltanCodigos), vb::vbCritical);
        foco(alm.isEmpty() ? "lAlmCod" : "lAlmArt");
        return false;
    }
    try {
        if (existe("SELECT NAlmNom FROM NomAlm WHERE NAlmCod = ?", {alm}).isNull()) {
            vb::MsgBox(QString::fromUtf8(kMsgFaltaAlmacen), vb::vbCritical);
            setTexto("lAlmCod", QString());
            foco("lAlmCod");
            return false;
        }
        shell::BuscaCodigoEAN(art);
        if (existe("SELECT ArtNom FROM Articulo WHERE ArtCod = ?", {art}).isNull()) {
            vb::MsgBox(QString::fromUtf8(kMsgFaltaArticulo), vb::vbCritical);
            setTexto("lAlmArt", QString());
            foco("lAlmArt");
            return false;
        }
        // The query does not look at AlmSer, so a pair already used by the other variant is
        // refused too: one key has one row.
        if (!existe("SELECT AlmSer FROM Almacen WHERE AlmCod = ? AND AlmArt = ?", {alm, art}).isNull()) {
            vb::MsgBox(QString::fromUtf8(kMsgRefExiste), vb::vbCritical);
            foco("lAlmArt");
            return false;
        }
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return false;
    }
    // Returns 0 for a box that this variant does not have, which lets escribe serve both.
    auto num = [this](const char* n) { return control(QString::fromLatin1(n)) ? numeroTecleado(texto(QString::fromLatin1(n))) : 0.0; };
    const double ini = num("lAlmSIni");
    const QString actual = control("lAlmSAct") ? texto("lAlmSAct").trimmed() : QString();
    // Captures by reference, which holds because it runs only within this method. It returns true
    // to fit the function that GrabaAperturaYFila expects.
    auto escribe = [&]() {
        dao::Recordset r = s.dbEmpresa.openTable("Almacen");
        r.addNew();
        r.setValue("AlmCod", alm);
        r.setValue("AlmArt", art);
        r.setValue("AlmSer", m_servicio ? "S" : "N");
        r.setValue("AlmUbi", m_servicio ? QString() : texto("lAlmUbi").trimmed());
        r.setValue("AlmCon", m_servicio ? 0 : 1);
        r.setValue("AlmBen", num("lAlmBen"));
        r.setValue("AlmSIni", ini);
        r.setValue("AlmSMax", num("lAlmSMax"));
        r.setValue("AlmSMin", num("lAlmSMin"));
        // A blank current stock takes the initial one, but a typed 0 is respected: initial 10 with
        // blank stores 10, with "0" stores 0.
        r.setValue("AlmSAct", actual.isEmpty() ? ini : numeroTecleado(actual));
        for (const char* f : {"AlmSPenR", "AlmSPenS", "AlmSRes", "AlmSReg", "AlmPreU"}) r.setValue(QString::fromLatin1(f), 0.0);
        r.setValue("AlmPreM", num("lAlmPreM"));
        r.setValue("AlmPreV", num("lAlmPreV"));
        r.setValue("AlmIva", control<QCheckBox>("lAlmIva")->isChecked() ? 1 : 0);
        for (int i = 18; i <= 65; ++i) r.setValue(i, 0.0);
        r.update();
        r.close();
        return true;
    };
    bool ok = false;
    if (m_servicio) {
        // Services have no stock and so no opening movement; the row is written alone.
        ok = reintenta([&] { escribe(); });
    } else {
        Apertura a;
        a.almacen = alm;
        a.articulo = art;
        // The entry line asks for neither operator nor date, so the movement takes the current
        // user and 1 January of the exercise, or of the calendar year if the exercise is not a
        // positive number.
        a.operador = s.UsuarioActual;
        bool conAno = false;
        const int ano = s.EjercicioActual.toInt(&conAno);
        a.fecha = QDate(conAno && ano > 0 ? ano : QDate::currentDate().year(), 1, 1);
        a.cantidad = ini;
        a.precio = num("lAlmPreM");
        ok = GrabaAperturaYFila(a, escribe);
    }
    if (!ok) return false;
    for (const char* n : {"lAlmCod", "lAlmArt", "lAlmUbi", "lAlmSIni", "lAlmSMax", "lAlmSMin", "lAlmSAct", "lAlmPreM",
                          "lAlmPreV", "lAlmBen"})
        if (control(QString::fromLatin1(n))) setTexto(QString::fromLatin1(n), QString());
    ConsultaLista();
    foco("lAlmCod");
    return true;
}

// ---- alternatives ---------------------------------------------------------------------------------------

void FAlma::alternativas() {
    // The button works as a switch: a second press closes the pop-up.
    if (m_alternas->isVisible()) {
        m_alternas->hide();
        return;
    }
    db::Sesion& s = db::sesion();
    const QString art = texto("AlmArt").trimmed().toUpper();
    try {
        if (engine::PreparaAlternativas(art) < 0) {
            m_alternas->hide();
            return;
        }
        // The rows are picked by user and by the mark 'ALTERN', so each user sees only their own
        // list in this shared table.
        m_alternas->setFuente(forms::FuenteDao::consulta(
            s.dbEmpresa,
            "SELECT IdEti, EtiAlm, EtiRef, EtiMemo, EtiCanS, EtiPre, EtiCanE, EtiFec1 FROM EtiArt WHERE EtiUsu = ? AND "
            "EtiPro = 'ALTERN' ORDER BY IdEti",
            {s.UsuarioActual}));
        // IdEti is a zero-width column, not meant to be read by the user, but eligeAlternativa
        // needs its value to find the chosen row.
        m_alternas->setColumnas({columna("IdEti", {}, {}, 0, true), columna("EtiAlm", "Almacen", {}, 60),
                                 columna("EtiRef", "Referencia", {}, 110), columna("EtiMemo", "Comentarios", {}, 200),
                                 columna("EtiCanS", "Stock", s.FormatoCantidad, 70),
                                 columna("EtiPre", "Precio", s.FormatoPrecio, 70),
                                 columna("EtiCanE", "% Dto", s.FormatoPorcentaje, 50),
                                 columna("EtiFec1", "Fecha", "dd/mm/yy", 70)});
        m_alternas->show();
        m_alternas->raise();
        m_alternas->refrescaFinal();
        // With the focus on the grid, the next key reaches its key rule and closes it.
        m_alternas->setFocus();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FAlma::eligeAlternativa() {
    const QVariant id = m_alternas->valorActual("IdEti");
    // A click where there is no current row gives no identifier, and the pop-up stays open.
    if (id.isNull()) return;
    // The row is read again by its identifier because it may have been deleted since the list was
    // shown; in that case the codes on screen stay as they were.
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT EtiAlm, EtiRef FROM EtiArt WHERE IdEti = ?", {id},
                                                           dao::RecordsetType::Snapshot);
    m_alternas->hide();
    if (!r.hasCurrent()) {
        vb::MsgBox("No existe esta linea. Probablemente ha sido suprimida por otro usuario", vb::vbOKOnly);
        return;
    }
    setTexto("AlmCod", r.value(0).toString());
    setTexto("AlmArt", r.value(1).toString());
    // Both codes must be in their boxes before this call, which checks and loads the pair as if it
    // had been typed.
    cargaCodigo();
    foco("AlmUbi");
}

}  // namespace masters
