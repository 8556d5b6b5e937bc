/*
 * Shows the movements of a warehouse up to a date, either for one article (extract) or for all of
 * its articles (journal), in one class switched by m_diario. The warehouse, article and date steps
 * check their boxes, and the date step fixes a base condition with its values in m_donde and
 * m_params. Searches, day filters and sorting start again from that base and reload the grid
 * through cargaCon(), so they do not pile up. A row opens a detail panel that takes the place of
 * the grid until it is closed. The session flag EnRejilla follows whether the grid is in use.
 */
#include "stock/FExtrac.h"

#include "db/Sesion.h"
#include "platform/db/Collation.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "reports/PaginaMovimientos.h"
#include "shell/Calendar.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace stock {

namespace {

using reports::columnaRejilla;

// The columns the sort buttons order by, from column 6 on; column 6 is the serial number in the
// extract and the article in the journal.
const char* const kOrden[] = {nullptr, "HisFec", "HisTMov", "HisFam", "HisPer", "HisPer2",
                              "HisCan", "HisPre", "HisDto", "HisCom", "HisImp"};

// The field order must match columnas() one for one, because rows are read by position:
// abreDetalle() takes IdHis from column 0 and campoOrden() counts from column 6. The single
// difference between the two modes sits at that column 6.
QString campos(bool diario) {
    return QStringLiteral(
               "IdHis, HisTip, HisEst, HisDef, HisTLin, HisAlm, %1, HisFec, HisTMov, HisFam, HisPer, HisPer2, "
               "HisCan, HisPre, HisDto, HisCom, HisImp, HisDoc1, HisDoc2, HisDoc3, HisSer, HisAge, HisZon, "
               "HisAct, HisIva, HisRec")
        .arg(diario ? QStringLiteral("HisRef") : QStringLiteral("HisMat"));
}

// Describes the grid columns in the same order as campos(). The first five take positions 0 to 4
// and the warehouse takes 5, which is why sorting and searching start at 6.
QList<forms::ColumnaRejilla> columnas(bool diario) {
    const db::Sesion& s = db::sesion();
    QList<forms::ColumnaRejilla> c;
    for (const char* f : {"IdHis", "HisTip", "HisEst", "HisDef", "HisTLin"})
        c << columnaRejilla(QString::fromLatin1(f), QString::fromLatin1(f), {}, 40, true);
    c << columnaRejilla("HisAlm", "HisAlm", {}, 50)
      << (diario ? columnaRejilla("HisRef", "Referencia", {}, 110) : columnaRejilla("HisMat", "Matrícula", {}, 110))
      << columnaRejilla("HisFec", "Fecha", "dd/mm/yy", 70) << columnaRejilla("HisTMov", "TM", {}, 35)
      << columnaRejilla("HisFam", "Familia", {}, 60) << columnaRejilla("HisPer", "Cliente/Prove.", {}, 90)
      << columnaRejilla("HisPer2", "Prove./Ope.", {}, 90)
      << columnaRejilla("HisCan", "Cantidad", s.FormatoCantidad, 80)
      << columnaRejilla("HisPre", "Precio", s.FormatoPrecio, 80)
      << columnaRejilla("HisDto", "%Dto.", s.FormatoPorcentaje, 55)
      << columnaRejilla("HisCom", "% Com.", s.FormatoPorcentaje, 55)
      << columnaRejilla("HisImp", "Importe", s.FormatoImporte, 90);
    for (const char* f : {"HisDoc1", "HisDoc2", "HisDoc3", "HisSer", "HisAge", "HisZon", "HisAct", "HisIva", "HisRec"})
        c << columnaRejilla(QString::fromLatin1(f), QString::fromLatin1(f), {}, 60);
    return c;
}

// The search pictures over the columns: caption, box, its length (0 free) and the field.
struct Busqueda {
    const char* titulo;
    const char* caja;
    int largo;
    const char* campo;
    // True for stored numbers, which busca() compares as text after checking that what was typed
    // is a number.
    bool numero;
};
// The index is the grid column less 6, in step with kOrden: entry 0 belongs to column 6 and entry
// 10 (HisImp) to column 16. Entry 0 is replaced by HisRef wherever the journal uses it, and entry
// 1 is the date, which has its own box and its own search.
const Busqueda kBusquedas[11] = {
    {"Matricula", "txtBusca", 20, "HisMat", false}, {"Fecha", "BuscaFec", 0, "HisFec", false},
    {"TM", "txtBusca", 2, "HisTMov", false},         {"Familia", "txtBusca", 6, "HisFam", false},
    {"Cliente/Prove.", "BuscaClien", 10, "HisPer", false}, {"Prove/Ope.", "BuscaClien", 10, "HisPer2", false},
    {"Cantidad", "txtBusca", 0, "HisCan", true},     {"Precio", "txtBusca", 0, "HisPre", true},
    {"% Dto", "txtBusca", 0, "HisDto", true},        {"% Com", "txtBusca", 0, "HisCom", true},
    {"Importe", "txtBusca", 0, "HisImp", true}};

QLabel* etiqueta(const QString& texto) { return forms::label(QString(), texto); }

// Builds a display-only box for the detail panel. Its name matters, because abreDetalle() uses it
// as the key for the text to show.
QLineEdit* caja(const char* nombre, int ancho) {
    QLineEdit* e = forms::textBox(QString::fromLatin1(nombre), 20);
    forms::setSoloMostrar(e);
    e->setFixedWidth(ancho);
    return e;
}

}  // namespace

// Builds both windows. The journal has no article row, so the controls Articulo1, BuscaArt and
// NomArt1 exist only in the extract, and code that touches them has to look at m_diario or check
// that they are there.
FExtrac::FExtrac(bool diario)
    : FormBase(diario ? QStringLiteral("FDiario") : QStringLiteral("FExtrac")), m_diario(diario) {
    setCaption(diario ? QStringLiteral("Diarios de Almacén") : QStringLiteral("Extractos de Almacén"));
    setVentanaTwips({7905, 14055, 1200, 500}, {11190, 17040, 1700, 1700});

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    auto* tb = forms::toolBar(QStringLiteral("Toolbar1"));
    tb->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    tb->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Listado"), QStringLiteral("Listado de Extractos"));
    tb->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    tb->agregaBoton(QStringLiteral("Calendar"), QStringLiteral("Calendario"));
    tb->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    tb->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(tb);

    auto* sel = new QGridLayout;
    sel->addWidget(etiqueta(QStringLiteral("Almacén")), 0, 0);
    auto* alm = forms::textBox(QStringLiteral("Almacen1"), 6);
    alm->setFixedWidth(70);
    sel->addWidget(alm, 0, 1);
    sel->addWidget(forms::pictureButton(QStringLiteral("BuscaAlm"), QStringLiteral("Buscar almacén"),
                                        forms::iconoPara(QStringLiteral("Buscar"))), 0, 2);
    sel->addWidget(forms::label(QStringLiteral("NomAlm1")), 0, 3);
    // The row counter moves on only when the article row is added, so the date lands on row 1 in
    // the journal and on row 2 in the extract.
    int r = 1;
    if (!diario) {
        sel->addWidget(etiqueta(QStringLiteral("Artículo")), r, 0);
        auto* art = forms::textBox(QStringLiteral("Articulo1"), 15);
        art->setFixedWidth(130);
        sel->addWidget(art, r, 1);
        sel->addWidget(forms::pictureButton(QStringLiteral("BuscaArt"), QStringLiteral("Buscar artículo"),
                                            forms::iconoPara(QStringLiteral("Buscar"))), r, 2);
        sel->addWidget(forms::label(QStringLiteral("NomArt1")), r++, 3);
    }
    sel->addWidget(etiqueta(QStringLiteral("Hasta Fecha")), r, 0);
    auto* fecha = forms::dateBox(QStringLiteral("Fecha"));
    fecha->setFixedWidth(80);
    sel->addWidget(fecha, r, 1);
    sel->setColumnStretch(3, 1);
    v->addLayout(sel);

    // The search pictures and the search frame "Buscar valor ....".
    auto* busquedas = new QHBoxLayout;
    for (int k = 0; k < 11; ++k) {
        auto* b = forms::pictureButton(QStringLiteral("picBuscaExt"), QStringLiteral("Buscar por ") +
                                           QString::fromUtf8(k == 0 && diario ? "Referencia" : kBusquedas[k].titulo),
                                       forms::iconoPara(QStringLiteral("Buscar")));
        // The pictures share one control name and are told apart by this index, the same k that is
        // handed to muestraBusqueda().
        forms::setIndiceControl(b, k);
        busquedas->addWidget(b);
        connect(b, &QAbstractButton::clicked, this, [this, k] { muestraBusqueda(k); });
    }
    auto* marcoBusca = forms::frame(QStringLiteral("frmBuscaExt"), QStringLiteral("Buscar valor ...."));
    auto* hb = new QHBoxLayout(marcoBusca);
    hb->addWidget(forms::textBox(QStringLiteral("txtBusca"), 20));
    hb->addWidget(forms::textBox(QStringLiteral("BuscaClien"), 10));
    hb->addWidget(forms::dateBox(QStringLiteral("BuscaFec")));
    marcoBusca->hide();
    busquedas->addWidget(marcoBusca);
    busquedas->addStretch();
    v->addLayout(busquedas);
    // Typing in a search box restarts this single-shot timer, so the query runs once, 300 ms after
    // the last change, and not for every letter.
    m_pausa = new QTimer(this);
    m_pausa->setSingleShot(true);
    m_pausa->setInterval(300);
    connect(m_pausa, &QTimer::timeout, this, [this] { busca(); });
    for (const char* c : {"txtBusca", "BuscaClien"})
        onChange(QString::fromLatin1(c), [this] { m_pausa->start(); });
    // The date box is left out of the timed search because a half-typed date is no use as a
    // filter. Enter, Up or Down starts it, and the key goes no further.
    onKeyDown(QStringLiteral("BuscaFec"), [this](forms::Evento& e) {
        if (e.esEnter() || e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) {
            e.descartar();
            e.detener();
            buscaFecha();
        }
    });

    auto* cuerpo = new QHBoxLayout;
    auto* rejilla = new forms::Rejilla(QStringLiteral("dbgHisto"));
    rejilla->setSoloLectura(true);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    rejilla->setDescartarPrimeraTecla(true);
    cuerpo->addWidget(rejilla, 1);

    // The detail panel "Datos del movimiento".
    auto* marco = forms::frame(QStringLiteral("VenMov"), QStringLiteral("Datos del movimiento"));
    auto* g = new QGridLayout(marco);
    g->setVerticalSpacing(2);
    int f = 0;
    // Adds one row to the panel and moves the row counter, which it captures by reference. Rows
    // without a name label pass a null name. The box and label names must match the keys given by
    // detalleMovimiento(), or the control stays blank.
    auto conNombre = [&](const char* titulo, const char* cajaNombre, const char* nombre, int ancho) {
        g->addWidget(etiqueta(QString::fromUtf8(titulo)), f, 0);
        g->addWidget(caja(cajaNombre, ancho), f, 1);
        if (nombre) g->addWidget(forms::label(QString::fromLatin1(nombre)), f, 2);
        ++f;
    };
    conNombre("Artículo", "vHisRef", "NomHisRef", 120);
    conNombre("Cliente", "vHisPer", "NomHisPer", 90);
    conNombre("Proveedor", "vHisPer2", "NomHisPer2", 90);
    conNombre("Concepto", "vHisTex", "NomHisTex", 60);
    conNombre("Familia", "vHisFam", "NomHisFam", 60);
    conNombre("Agente", "vHisAge", "NomHisAge", 60);
    conNombre("Zona", "vHisZon", "NomHisZon", 60);
    conNombre("Ref. Comer.", "vHisApl", "NomHisApl", 60);
    conNombre("Matrícula", "vHisMat", nullptr, 160);
    conNombre("Fecha Garantía", "vHisFec2", nullptr, 70);
    g->addWidget(etiqueta(QStringLiteral("Tipo de Movimiento")), f, 0);
    g->addWidget(forms::label(QStringLiteral("TipoMov")), f++, 1, 1, 2);
    conNombre("Nombre del Operario", "vOperario", "NomOperario", 90);
    conNombre("Serie", "vHisSer", nullptr, 40);
    conNombre("Nº Pedido", "vHisDoc1", nullptr, 70);
    conNombre("Nº Albarán", "vHisDoc2", nullptr, 70);
    conNombre("Nº Factura", "vHisDoc3", nullptr, 70);
    conNombre("Fecha", "vHisFec", nullptr, 70);
    conNombre("%Com.", "vHisCom", nullptr, 60);
    conNombre("% Iva", "vHisIva", nullptr, 60);
    conNombre("% Rec.", "vHisRec", nullptr, 60);
    conNombre("Nº Movimiento", "vHisNMov", nullptr, 80);
    conNombre("Stock en el Movimiento", "vHisAct", nullptr, 90);
    conNombre("P.M.  en el Movimiento", "vHisMed", nullptr, 90);
    conNombre("Stock Actual en Almacén", "vAlmSAct", nullptr, 90);
    conNombre("Precio Medio Actual", "vAlmPreM", nullptr, 90);
    g->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("OK")), f++, 1);
    g->setColumnStretch(2, 1);
    marco->setFixedWidth(430);
    marco->hide();
    cuerpo->addWidget(marco);
    v->addLayout(cuerpo, 1);

    // Enter checks the typed code and "?" asks for the look-up. The kind of key is noted before
    // the event is discarded, and the event is stopped so that no other handler acts on the same
    // key.
    onKeyPress(QStringLiteral("Almacen1"), [this](forms::Evento& e) {
        if (e.esEnter() || e.esCaracter('?')) {
            const bool consulta = e.esCaracter('?');
            e.descartar();
            e.detener();
            almacenIntro(consulta);
        }
    });
    // Covers a hand-over that is waiting when the warehouse box receives the focus. It costs
    // nothing otherwise, because tomaEntrega() returns at once when no code is waiting.
    onGotFocus(QStringLiteral("Almacen1"), [this] { tomaEntrega(); });
    if (!diario)
        onKeyPress(QStringLiteral("Articulo1"), [this](forms::Evento& e) {
            if (e.esEnter() || e.esCaracter('?')) {
                const bool consulta = e.esCaracter('?');
                e.descartar();
                e.detener();
                articuloIntro(consulta);
            }
        });
    // The look-up buttons open the master windows for consultation; nothing comes back.
    auto consulta = [this](const char* ventana, const char* caja) {
        const QString nombre = QString::fromLatin1(ventana);
        // A window that is not registered is passed over, and the focus still returns to the box
        // that belongs to the button.
        if (forms::existeFormulario(nombre))
            if (forms::FormBase* w = forms::creaFormulario(nombre)) w->mostrarModal();
        foco(QString::fromLatin1(caja));
    };
    onClick(QStringLiteral("BuscaAlm"), [consulta] { consulta("FichNom", "Almacen1"); });
    if (!diario) onClick(QStringLiteral("BuscaArt"), [consulta] { consulta("FArti", "Articulo1"); });
    onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            e.detener();
            fechaIntro();
        }
    });
    // Escape leaves the rows and gives the selection boxes back; Enter opens the detail of the
    // current row.
    onKeyDown(QStringLiteral("dbgHisto"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            e.detener();
            seleccion(true);
        } else if (e.esEnter()) {
            e.descartar();
            e.detener();
            abreDetalle();
        }
    });
    // Clicks that carry no row number are ignored, so only a click on a row opens the panel.
    onClick(QStringLiteral("dbgHisto"), [this](forms::Evento& e) {
        if (e.fila >= 0) abreDetalle();
    });
    onClick(QStringLiteral("cmnOK"), [this] { cierraDetalle(); });
    // Any key pressed on the button closes the panel, not just Enter. The event is stopped here,
    // before the focus moves back to the grid.
    onKeyDown(QStringLiteral("cmnOK"), [this](forms::Evento& e) {
        e.descartar();
        e.detener();
        cierraDetalle();
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        // The toolbar raises one click event for all its buttons, and the key of the pressed one
        // comes in valor. The name search is held back while EnRejilla says that the user is
        // working in the grid.
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Orden1") || clave == QLatin1String("Orden2")) ordena(clave == QLatin1String("Orden1"));
        else if (clave == QLatin1String("Calcula")) shell::Calculadora();
        else if (clave == QLatin1String("Calendar")) calendario();
        else if (clave == QLatin1String("Buscar") && !db::sesion().EnRejilla)
            shell::ConsultaF6(this, controlActivo());
        else if (clave == QLatin1String("Salir")) salida();
        else if (clave == QLatin1String("Listado")) {
            // Each mode has its own listing window: FLisDia for the journal and FLisExt for the
            // extract. formLoad() tests the same names to enable the button.
            const QString listado = m_diario ? QStringLiteral("FLisDia") : QStringLiteral("FLisExt");
            if (forms::existeFormulario(listado))
                if (forms::FormBase* w = forms::creaFormulario(listado)) w->mostrarModal();
        }
    });
}

forms::Rejilla* FExtrac::rejilla() const { return control<forms::Rejilla>(QStringLiteral("dbgHisto")); }

QString FExtrac::proceso() const {
    return m_diario ? QStringLiteral("DIARIOS DE ALMACEN") : QStringLiteral("EXTRACTOS DE ALMACEN");
}

// Starts in the selection state: today as the limit date, the grid disabled and EnRejilla false.
// The grid is enabled once fechaIntro() has accepted a full selection.
void FExtrac::formLoad() {
    setTituloProceso(proceso());
    db::sesion().EnRejilla = false;
    control<forms::DateBox>(QStringLiteral("Fecha"))->setFecha(QDate::currentDate());
    habilita(QStringLiteral("dbgHisto"), false);
    // The Listado button opens the listing window once it exists in this build.
    control<forms::BarraHerramientas>(QStringLiteral("Toolbar1"))
        ->setHabilitado(QStringLiteral("Listado"),
                        forms::existeFormulario(m_diario ? QStringLiteral("FLisDia") : QStringLiteral("FLisExt")));
    // The hand-over that follows is queued, so it runs from the event loop after loading has
    // finished. If the focus event has already taken the code, the queued call finds it empty and
    // does nothing.
    foco(QStringLiteral("Almacen1"));
    // The warehouse box has the focus: the hand-over of a warehouse card is taken now.
    QMetaObject::invokeMethod(this, [this] { tomaEntrega(); }, Qt::QueuedConnection);
}

void FExtrac::tomaEntrega() {
    // Opened from a warehouse card: its warehouse and article are taken as if typed.
    db::Sesion& s = db::sesion();
    // The journal ignores hand-overs, since they carry an article that it has no box for.
    if (m_diario || s.CodigoPasado.isEmpty()) return;
    setTexto(QStringLiteral("Almacen1"), s.CodigoPasado.toUpper());
    // Each code is cleared before its check runs. The checks move the focus, and a refused article
    // sends it back to the warehouse box, whose focus handler calls this method again; with the
    // code already gone, that call ends at once.
    s.CodigoPasado.clear();
    almacenIntro(false);
    if (!s.CodigoPasado2.isEmpty()) {
        setTexto(QStringLiteral("Articulo1"), s.CodigoPasado2.toUpper());
        s.CodigoPasado2.clear();
        articuloIntro(false);
    }
}

// The flag belongs to the whole session, so it must not stay true after a window is closed from
// its grid.
void FExtrac::formUnload(bool&) { db::sesion().EnRejilla = false; }

// Escape closes the window only from the selection boxes. In the grid the same key is taken by its
// own handler, which returns to the selection instead.
void FExtrac::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    const QString activo = nombreControlActivo();
    if (activo == QLatin1String("Almacen1") || activo == QLatin1String("Articulo1") || activo == QLatin1String("Fecha")) {
        e.descartar();
        salida();
    }
}

// ValidaAlmacen() works on the local copies, and the box, the name and m_almacen are then written
// together, so they agree with each other. A code that is not found empties all three, and
// fechaIntro() refuses to go on with an empty m_almacen.
void FExtrac::almacenIntro(bool consulta) {
    int tecla = consulta ? reports::kTeclaInterrogacion : reports::kTeclaEnter;
    QString codigo = texto(QStringLiteral("Almacen1")).trimmed();
    QString nombre;
    bool encontrado = false;
    reports::ValidaAlmacen(tecla, codigo, nombre, encontrado);
    if (!encontrado) {
        codigo.clear();
        nombre.clear();
    }
    setTexto(QStringLiteral("Almacen1"), codigo);
    setTexto(QStringLiteral("NomAlm1"), nombre);
    m_almacen = codigo;
    if (encontrado) foco(m_diario ? QStringLiteral("Fecha") : QStringLiteral("Articulo1"));
}

// Accepts an article only if it exists and also has a row in the chosen warehouse. m_articulo is
// set on success and cleared on refusal; leaving the look-up without a choice, or pressing Enter
// on an empty box, changes nothing.
void FExtrac::articuloIntro(bool consulta) {
    QString codigo = texto(QStringLiteral("Articulo1")).trimmed().toUpper();
    if (consulta) {
        // The articles held in the chosen warehouse, from the typed text on.
        db::Sesion& s = db::sesion();
        // Cleared first so that an empty value after the look-up means that nothing was chosen
        // this time.
        s.CodigoElegido.clear();
        shell::ConsultaCodigo(QStringLiteral("AlmCodKey"), m_almacen, codigo, QStringLiteral("Almacen"), true);
        if (s.CodigoElegido.trimmed().isEmpty()) return;
        codigo = s.CodigoElegido.trimmed().toUpper();
    }
    if (codigo.isEmpty()) return;
    // The box, both queries and m_articulo use the code as it stands after this call, so it has to
    // come before them.
    shell::BuscaCodigoEAN(codigo);
    setTexto(QStringLiteral("Articulo1"), codigo);
    QString nombre;
    bool valido = false;
    try {
        const dao::Database& base = db::sesion().dbEmpresa;
        dao::Recordset a = base.openRecordset(QStringLiteral("SELECT ArtNom FROM Articulo WHERE ArtCod = ?"), {codigo},
                                              dao::RecordsetType::Snapshot);
        if (a.hasCurrent()) {
            nombre = a.value(0).toString();
            dao::Recordset al = base.openRecordset(
                QStringLiteral("SELECT AlmArt FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"), {m_almacen, codigo},
                dao::RecordsetType::Snapshot);
            // The article's name alone is not enough: the second query asks for the pair of
            // warehouse and article. A database error is shown and leaves valido false, so it ends
            // in the same refusal as an unknown article.
            valido = al.hasCurrent() && !m_almacen.isEmpty();
        }
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
    if (!valido) {
        vb::Beep();
        setTexto(QStringLiteral("Articulo1"), QString());
        setTexto(QStringLiteral("NomArt1"), QString());
        m_articulo.clear();
        // A refusal returns to the warehouse and not to the article, since either of the two may
        // be the wrong half of the pair.
        foco(QStringLiteral("Almacen1"));
        return;
    }
    setTexto(QStringLiteral("NomArt1"), nombre);
    m_articulo = codigo;
    foco(QStringLiteral("Fecha"));
}

// Last step of the selection: it fixes the base that the later reloads start from. The date is
// checked first and holds the focus while it is invalid; then the codes accepted earlier must be
// present, the article only in the extract.
void FExtrac::fechaIntro() {
    auto* caja = control<forms::DateBox>(QStringLiteral("Fecha"));
    const QDate d = shell::ValidaFecha(caja->texto(), caja);
    if (!d.isValid()) {
        foco(QStringLiteral("Fecha"));
        return;
    }
    if (m_almacen.isEmpty() || (!m_diario && m_articulo.isEmpty())) {
        vb::Beep();
        foco(QStringLiteral("Almacen1"));
        return;
    }
    m_hasta = d;
    // The date condition comes last in the text and its value last in the list. buscaFecha() and
    // calendario() count on this when they swap or remove the last value, and both look for the
    // exact text "HisFec <= ?".
    m_donde = m_diario ? QStringLiteral("HisAlm = ? AND HisFec <= ?") : QStringLiteral("HisAlm = ? AND HisRef = ? AND HisFec <= ?");
    m_params = m_diario ? QVariantList{m_almacen, d} : QVariantList{m_almacen, m_articulo, d};
    // The grid is enabled and the boxes locked before the rows are loaded, so the codes on screen
    // go on matching the rows below them.
    seleccion(false);
    carga(QStringLiteral("HisFec, IdHis"));
}

// Switches between choosing (activa) and working in the grid; just one of the two sides is enabled
// at a time. The existence check is needed because the journal has neither Articulo1 nor BuscaArt.
void FExtrac::seleccion(bool activa) {
    db::sesion().EnRejilla = !activa;
    for (const char* c : {"Almacen1", "Articulo1", "Fecha", "BuscaAlm", "BuscaArt"})
        if (buscaControl(QString::fromLatin1(c))) habilita(QString::fromLatin1(c), activa);
    habilita(QStringLiteral("dbgHisto"), !activa);
    if (activa) foco(QStringLiteral("Almacen1"));
}

// Reloads the base selection without search or day filter, in the given order.
void FExtrac::carga(const QString& orden) { cargaCon(m_donde, m_params, orden); }

// The condition and the order are pasted into the statement and must be built from this class's
// own field names. Typed text goes in valores, with one value for each "?" and in the same order.
void FExtrac::cargaCon(const QString& condicion, const QVariantList& valores, const QString& orden) {
    const QString sql =
        QStringLiteral("SELECT %1 FROM Histo WHERE %2 ORDER BY %3").arg(campos(m_diario), condicion, orden);
    reports::cargaRejillaMovimientos(rejilla(), m_sql, sql, valores, columnas(m_diario));
}

// Opens the search frame for column k, or closes it. A picture clicked while the frame is visible
// closes it whichever column it belongs to, so a second click is needed to search elsewhere.
// Closing does not reload, so the grid keeps the rows of the last search.
void FExtrac::muestraBusqueda(int k) {
    auto* marco = control<QGroupBox>(QStringLiteral("frmBuscaExt"));
    for (const char* c : {"txtBusca", "BuscaClien", "BuscaFec"}) {
        muestra(QString::fromLatin1(c), false);
        auto* e = control<QLineEdit>(QString::fromLatin1(c));
        // Signals are blocked while the boxes are emptied; otherwise the change would start the
        // timer and run a search with empty text.
        const QSignalBlocker b(e);
        e->clear();
    }
    // A search still waiting from the previous column is dropped, so it cannot run later against
    // the new one.
    m_pausa->stop();
    control<forms::DateBox>(QStringLiteral("BuscaFec"))->setFecha(QDate::currentDate());
    if (k < 0 || k > 10 || marco->isVisible() || m_donde.isEmpty()) {
        marco->hide();
        m_modoBusqueda = -1;
        return;
    }
    m_modoBusqueda = k;
    const Busqueda& b = kBusquedas[k];
    marco->setTitle(k == 0 && m_diario ? QStringLiteral("Referencia") : QString::fromUtf8(b.titulo));
    const QString caja = QString::fromLatin1(b.caja);
    auto* e = control<QLineEdit>(caja);
    // The box is shared by several columns, so its length is set on each opening: 2 for the
    // movement type, 6 for the family, 20 where the table gives 0, and 15 for the journal's
    // article reference. The date box keeps its own length.
    if (caja != QLatin1String("BuscaFec")) e->setMaxLength(k == 0 && m_diario ? 15 : (b.largo ? b.largo : 20));
    muestra(caja, true);
    marco->show();
    foco(caja);
}

// Runs when the typing pause ends. It starts from a copy of the base condition and adds one
// filter, so each search replaces the one before. Mode 1 is left out because dates go through
// buscaFecha().
void FExtrac::busca() {
    if (m_modoBusqueda < 0 || m_modoBusqueda == 1 || m_donde.isEmpty()) return;
    const Busqueda& b = kBusquedas[m_modoBusqueda];
    QString campo = QString::fromLatin1(b.campo);
    if (m_modoBusqueda == 0 && m_diario) campo = QStringLiteral("HisRef");
    QString t = texto(QString::fromLatin1(b.caja));
    QString condicion = m_donde;
    QVariantList valores = m_params;
    if (b.numero) {
        // A number typed with a decimal point or comma matches the stored number; anything
        // else shows the whole selection.
        const int i = t.indexOf(u'.') >= 0 ? t.indexOf(u'.') : t.indexOf(u',');
        // Only the first separator is turned into a point, and a point is looked for before a
        // comma. "12,5" becomes "12.5" and is searched, while "1.234,5" keeps its comma, fails the
        // number test and adds no filter.
        if (i >= 0) t[i] = u'.';
        bool numerico = false;
        t.trimmed().toDouble(&numerico);
        if (numerico) {
            // The number is matched as part of its text, not by value. The field name comes from
            // kBusquedas and the typed part is added as one more value after those of the base.
            condicion += QStringLiteral(" AND CAST(%1 AS TEXT) LIKE ?").arg(campo);
            valores << dao::likeContains(t.trimmed());
        }
    } else {
        condicion += QStringLiteral(" AND %1 LIKE ?").arg(campo);
        valores << dao::likeContains(t);
    }
    cargaCon(condicion, valores, QStringLiteral("HisAlm, HisRef, HisFec, IdHis"));
}

// Narrows the selection to a single day. When the text cannot be read as a date it is put through
// ValidaFecha(), and if that fails too the limit date of the selection is used; the box then shows
// the date taken.
void FExtrac::buscaFecha() {
    auto* caja = control<forms::DateBox>(QStringLiteral("BuscaFec"));
    QDate d = shell::LeeFecha(caja->texto());
    if (!d.isValid()) {
        d = shell::ValidaFecha(caja->texto());
        if (!d.isValid()) d = m_hasta;
        caja->setFecha(d);
    }
    QString condicion = m_donde;
    // Only the operator changes, so the number and order of the "?" marks stay the same and the
    // new date can take the last place. In the journal this gives "HisAlm = ? AND HisFec = ?" with
    // the warehouse and the day.
    condicion.replace(QStringLiteral("HisFec <= ?"), QStringLiteral("HisFec = ?"));
    QVariantList valores = m_params;
    valores.last() = d;
    cargaCon(condicion, valores, QStringLiteral("HisAlm, HisRef, HisFec, IdHis"));
    buscaControl(QStringLiteral("frmBuscaExt"))->hide();
    // The frame is closed and the mode reset, so the picture opens it afresh next time, and the
    // focus goes to the rows found.
    m_modoBusqueda = -1;
    rejilla()->setFocus();
}

// Offers the calendar from the limit date and shows the chosen day. It does nothing until a
// selection has been made. m_hasta, m_donde and m_params are left alone, so sorting later brings
// back the full selection.
void FExtrac::calendario() {
    if (m_donde.isEmpty()) return;
    const QDate d = shell::fvGetDate(m_hasta);
    QString condicion = m_donde;
    QVariantList valores = m_params;
    if (d.isValid()) {
        condicion.replace(QStringLiteral("HisFec <= ?"), QStringLiteral("HisFec = ?"));
        valores.last() = d;
    } else {
        // Cancelled: every date of the warehouse (and article).
        condicion.replace(QStringLiteral(" AND HisFec <= ?"), QString());
        // The clause and its value go together; leaving the date in the list would give one value
        // more than the statement has marks.
        valores.removeLast();
    }
    cargaCon(condicion, valores, QStringLiteral("HisFec, IdHis"));
    // The grid may be disabled here, because Escape locks it while the base selection is kept; it
    // has to be enabled before it can take the focus.
    habilita(QStringLiteral("dbgHisto"), true);
    rejilla()->setFocus();
}

// Turns a grid column into the field to sort by, or empty text when the column cannot be sorted.
// Column 7 reads kOrden[1], HisFec, and column 16 reads kOrden[10], HisImp. Column 6 is answered
// first because its field depends on the mode and its entry in the table is null.
QString FExtrac::campoOrden(int columna) const {
    if (columna == 6) return m_diario ? QStringLiteral("HisRef") : QStringLiteral("HisMat");
    if (columna < 7 || columna > 16) return {};
    return QString::fromLatin1(kOrden[columna - 6]);
}

void FExtrac::ordena(bool ascendente) {
    // Sorting needs a selection and is held back while the detail panel is open, because the panel
    // belongs to the row that is current in the grid.
    if (m_donde.isEmpty() || m_detalle) return;
    // The column is noted before the reload and set again after it, so pressing a sort button
    // again works on the same column. IdHis closes the order so that rows with equal values come
    // out in a fixed sequence, ascending in both directions.
    const int col = rejilla()->columnaActual();
    const QString campo = campoOrden(col);
    if (campo.isEmpty()) return;
    // From the kept selection: a search or a day filter in force is dropped.
    carga(campo + (ascendente ? QString() : QStringLiteral(" DESC")) + QStringLiteral(", IdHis"));
    rejilla()->setColumnaActual(col);
}

// Places the session's movement recordset on the given IdHis. abreDetalle() reads rsHisto right
// after this call, so a false result must stop it.
bool FExtrac::MovHisActual(qint64 lRegHis) { return reports::posicionaMovimiento(lRegHis, m_marca); }

// Shows the movement of the current row. The id comes from the grid, but the data is read from the
// positioned recordset, which has fields that the grid does not carry. An empty grid, a null id or
// a movement that cannot be reached leaves everything as it was.
void FExtrac::abreDetalle() {
    forms::Rejilla* g = rejilla();
    if (g->numeroFilas() <= 0) return;
    const QVariant id = g->valoresFila(g->filaActual()).value(0);  // IdHis
    if (id.isNull() || !MovHisActual(id.toLongLong())) return;
    const QHash<QString, QString> d = reports::detalleMovimiento(db::sesion().rsHisto);
    auto* marco = buscaControl(QStringLiteral("VenMov"));
    // Every box is written, and a name without an entry gets empty text, so nothing remains from
    // the movement shown before. Labels without a name are the captions and are skipped.
    for (QLineEdit* e : marco->findChildren<QLineEdit*>()) e->setText(d.value(e->objectName()));
    for (QLabel* l : marco->findChildren<QLabel*>())
        if (!l->objectName().isEmpty()) l->setText(d.value(l->objectName()));
    // The state changes only when the panel was closed. The grid is disabled while it is open so
    // that the current row cannot move away from the movement on show.
    if (!m_detalle) {
        db::sesion().EnRejilla = false;
        g->setEnabled(false);
        marco->show();
        m_detalle = true;
    }
    foco(QStringLiteral("cmnOK"));
}

// Undoes what abreDetalle() changed: hides the panel, sets EnRejilla again and enables the grid
// before giving it the focus, as a disabled control cannot take it. With no panel open it does
// nothing, so it may be called freely.
void FExtrac::cierraDetalle() {
    if (!m_detalle) return;
    m_detalle = false;
    buscaControl(QStringLiteral("VenMov"))->hide();
    db::sesion().EnRejilla = true;
    forms::Rejilla* g = rejilla();
    g->setEnabled(true);
    g->setFocus();
}

// Leaves one level at a time: with the panel open it closes just the panel, and the next call
// closes the window.
void FExtrac::salida() {
    if (m_detalle) {
        cierraDetalle();
        return;
    }
    descargar();
}

// One class is registered under two names; the flag picks the mode, and the constructor gives each
// window the matching form name.
void registraFormulariosExtractos() {
    forms::registraFormulario(QStringLiteral("FExtrac"), [] { return new FExtrac(false); });
    forms::registraFormulario(QStringLiteral("FDiario"), [] { return new FExtrac(true); });
}

}  // namespace stock
