/*
 * Shows the documents of one table in a grid, lets the user search, sort and highlight them, and
 * hands the chosen one back through the shared session. formLoad turns the session's document
 * fields into the opening filter and keeps a shorter one for later searches; pulsaDibujo opens the
 * input of a search, busca builds its condition and carga puts the rows in the grid. elige
 * overwrites some of those same session fields and closes, so a caller sets them before loading
 * and reads them after closing. The variant given to the constructor decides the table, the
 * columns, the filters and the colours.
 */
#include "analysis/ListaDocumentos.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Collation.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Clock.h"
#include "platform/vb/Format.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace analysis {

namespace {

// Milliseconds of quiet typing before a text search runs. It is shared by every window of this
// kind and read at each keystroke, so a change takes effect from the next one.
int g_pausaBusqueda = 350;

// The field name is the key by which elige, ordena and localiza find a column, so changing one in
// the grid means changing it there too.
forms::ColumnaRejilla col(const char* campo, const QString& titulo, const QString& formato = {},
                          int ancho = 0, bool oculta = false) {
    forms::ColumnaRejilla c;
    c.campo = QString::fromLatin1(campo);
    c.titulo = titulo;
    c.formato = formato;
    c.ancho = ancho;
    c.oculta = oculta;
    c.bloqueada = true;
    return c;
}

// Replaces the state letter on screen and leaves the stored value alone. Sorting is done by the
// database on the letter, so PRESUPUESTO (N) comes before PEDIDO (P) in ascending order. The flag
// changes just the wording of F.
QHash<QString, QString> valoresEstado(bool lista2) {
    return {{QStringLiteral("A"), QStringLiteral("ALBARAN")},
            {QStringLiteral("F"), lista2 ? QStringLiteral("FACTURADO") : QStringLiteral("FACTURA")},
            {QStringLiteral("Z"), QStringLiteral("ACTUALIZADO")},
            {QStringLiteral("C"), QStringLiteral("CONTABILIZADO")},
            {QStringLiteral("P"), QStringLiteral("PEDIDO")},
            {QStringLiteral("N"), QStringLiteral("PRESUPUESTO")}};
}

// Pads a short date on the left with a zero: "5/03/24" has 7 characters and becomes "05/03/24",
// the full width of the date boxes.
QString hoyTexto() { return vb::fechaCorta(os::hoy()).left(8).trimmed().rightJustified(8, u'0'); }

// Whether a text is a number as the amount search understands it ("12", "12,5", "-3.25").
bool esNumero(const QString& texto) {
    QString t = texto.trimmed();
    if (t.isEmpty()) return false;
    t.replace(u',', u'.');
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

// The position is the picture's index and carries meaning elsewhere: pulsaDibujo and buscaTexto
// choose the input and the field by these numbers. Reordering the list means changing both.
constexpr const char* kPictures[] = {"Serie", "Cliente", "Nombre", "Docum", "Fecha", "Factura", "Importe"};

}  // namespace

void ListaDocumentos::setPausaBusqueda(int ms) { g_pausaBusqueda = ms; }

QString ListaDocumentos::condicionPrograma(const QString& programa) {
    // The name is compared trimmed and in capitals, so " psuprime" matches. The conditions hold
    // literals and no "?", which is why formLoad adds no value for them. An empty result means
    // that the program sets no restriction.
    const QString p = programa.trimmed().toUpper();
    if (p == QLatin1String("PSUPRIME")) return QStringLiteral("CabEst IN ('F', 'Z', 'C')");
    if (p == QLatin1String("PCBOALBA")) return QStringLiteral("CabEst = 'A'");
    if (p == QLatin1String("PCBOPCL")) return QStringLiteral("CabEst = 'P'");
    return {};
}

// Builds the controls and attaches the handlers without reading documents; that waits for
// formLoad. Controls are found by name, so the names given here are repeated in the handlers and
// in the methods below.
ListaDocumentos::ListaDocumentos(const Variante& v) : FormBase(v.nombre), m_v(v) {
    setCaption(QStringLiteral("Consulta de Documentos"));
    setVentanaTwips({6900, 12300, 2000, 600}, {8700, 15000, 2400, 900});

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 2, 4, 4);
    auto* tb = forms::toolBar(QStringLiteral("Toolbar1"));
    tb->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    tb->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    raiz->addWidget(tb);

    // The search pictures, and the frame that holds the one input of the picture pressed.
    auto* fila = new QHBoxLayout;
    // The seven pictures share one control name and differ by index, which is how the single click
    // handler knows the one pressed.
    for (int i = 0; i < 7; ++i) {
        QString ayuda = QStringLiteral("Buscar por ") + QString::fromLatin1(kPictures[i]);
        // Without nombreEnTexto, picture 2 opens the customer look-up box instead of the free
        // text, so pictures 1 and 2 get help texts that tell them apart.
        if (!m_v.nombreEnTexto && i == 1) ayuda = QStringLiteral("Búsqueda por Código");
        if (!m_v.nombreEnTexto && i == 2) ayuda = QStringLiteral("Búsqueda por Nombre");
        auto* b = forms::pictureButton(QStringLiteral("picBuscaExt"), ayuda,
                                       forms::iconoPara(QStringLiteral("Buscar"), ayuda));
        forms::setIndiceControl(b, i);
        fila->addWidget(b);
    }
    auto* marco = forms::frame(QStringLiteral("frmBuscaExt"), QStringLiteral("Buscar valor ...."));
    auto* mh = new QHBoxLayout(marco);
    mh->setContentsMargins(4, 2, 4, 2);
    // The four inputs sit side by side in the frame; ocultaEntradas hides them together and
    // pulsaDibujo then shows the one that is wanted.
    mh->addWidget(forms::comboBox(QStringLiteral("BuscaSerie")));
    mh->addWidget(forms::textBox(QStringLiteral("txtBusca")));
    mh->addWidget(forms::textBox(QStringLiteral("BuscaClien"), 10));
    mh->addWidget(forms::dateBox(QStringLiteral("BuscaFec")));
    fila->addWidget(marco);
    fila->addStretch(1);
    raiz->addLayout(fila);

    auto* g = new forms::Rejilla(QStringLiteral("TDBGrid1"));
    // The session may hold no amount format; the fallback keeps two decimals.
    const QString importe = db::sesion().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00")
                                                                   : db::sesion().FormatoImporte;
    forms::ColumnaRejilla estado = col("CabEst", QStringLiteral("Estado"), {}, 95);
    estado.valores = valoresEstado(!m_v.filasUsuario);
    QList<forms::ColumnaRejilla> cols;
    // The user's rows show name and ISP and hide the type; the other list shows the type and has
    // neither name nor ISP, which is why ordena refuses those two fields there.
    if (m_v.filasUsuario)
        cols = {col("IdCab", QStringLiteral("IdCab"), {}, 0, true),
                col("CabUsu", {}, {}, 0, true),
                col("CabTip", {}, {}, 0, true),
                col("CabSer", QStringLiteral("SE"), {}, 30),
                col("CabPer", QStringLiteral("Cliente"), {}, 80),
                col("CabNom", QStringLiteral("Nombre"), {}, 220),
                col("CabNum", QStringLiteral("Docum"), {}, 60),
                col("CabFec", QStringLiteral("Fecha"), QStringLiteral("dd/mm/yy"), 70),
                estado,
                col("CabFac", QStringLiteral("Factura"), {}, 60),
                col("CabTot", QStringLiteral("Importe"), importe, 90),
                col("CabISP", QStringLiteral("ISP"), {}, 35)};
    else
        cols = {col("IdCab", QStringLiteral("IdCab"), {}, 0, true),
                col("CabTip", {}, {}, 30),
                col("CabSer", QStringLiteral("Serie"), {}, 40),
                col("CabPer", QStringLiteral("Cli./Pro"), {}, 90),
                col("CabNum", QStringLiteral("Num.Doc."), {}, 70),
                col("CabFec", QStringLiteral("Fecha"), QStringLiteral("dd/mm/yy"), 70),
                estado,
                col("CabFac", QStringLiteral("Factura"), {}, 60),
                col("CabTot", QStringLiteral("Importe"), importe, 100)};
    g->setColumnas(cols);
    g->setSoloLectura(true);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    raiz->addWidget(g, 1);

    // "Localizar Datos": highlights the cells that match.
    auto* loc = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Localizar Datos"));
    auto* lg = new QGridLayout(loc);
    // Name of the box and its label. The names come back in the key handlers and in localiza,
    // which ties each box to a grid field.
    const std::pair<const char*, const char*> cajas[] = {{"Cliente1", "Cliente"}, {"Docum1", "Albarán"},
                                                         {"Docum2", "Factura"}, {"Fecha", "Fecha"},
                                                         {"Importe", "Importe"}};
    int c = 0;
    for (const auto& [caja, titulo] : cajas) {
        lg->addWidget(forms::label(QString(), QString::fromUtf8(titulo)), 0, c);
        QLineEdit* e = QLatin1String(caja) == QLatin1String("Fecha")
                           ? static_cast<QLineEdit*>(forms::dateBox(QStringLiteral("Fecha")))
                           : forms::textBox(QString::fromLatin1(caja), QLatin1String(caja) == QLatin1String("Cliente1") ? 10 : QLatin1String(caja).startsWith(QLatin1String("Docum")) ? 6 : 0);
        lg->addWidget(e, 1, c++);
    }
    // After the five boxes c stands at 5, so the button falls on their row, just past the last
    // one.
    lg->addWidget(forms::commandButton(QStringLiteral("Buscar"), QStringLiteral("&Buscar")), 1, c);
    raiz->addWidget(loc);

    m_pausa = new QTimer(this);
    // Being single shot, the timer is put off by each restart, so a burst of typing ends in one
    // search instead of one per letter.
    m_pausa->setSingleShot(true);
    connect(m_pausa, &QTimer::timeout, this, [this] { buscaTexto(); });

    // Grid: a choice by double click or Enter; Esc only forgets it. Its keys stay with it.
    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            e.detener();
            elige();
        } else if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            e.detener();
            // The window stays open, and the series and the person in the session are not touched.
            db::sesion().CodigoElegido.clear();
        } else {
            e.detener();
        }
    });
    onDblClick(QStringLiteral("TDBGrid1"), [this] { elige(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Orden1") || clave == QLatin1String("Orden2"))
            ordena(clave == QLatin1String("Orden1"));
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
    onClick(QStringLiteral("picBuscaExt"), [this](forms::Evento& e) { pulsaDibujo(e.indice); });

    // Series: a click in the list or Enter.
    const auto porSerie = [this] {
        // Shared by a choice in the list and by Enter, so both routes search the same way.
        const QString serie = control<QComboBox>(QStringLiteral("BuscaSerie"))->currentText().trimmed();
        busca(QStringLiteral("CabSer = ?"), {serie}, false);
    };
    // Qt emits activated for a choice by the user and not when the list is filled by code, so
    // formLoad can load the series without setting off a search.
    connect(control<QComboBox>(QStringLiteral("BuscaSerie")), QOverload<int>::of(&QComboBox::activated), this,
            porSerie);
    onKeyDown(QStringLiteral("BuscaSerie"), [porSerie](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        porSerie();
    });
    onChange(QStringLiteral("txtBusca"), [this] {
        // With no search picture open there is no field to look in, so the change is ignored.
        if (m_dibujo >= 0) m_pausa->start(g_pausaBusqueda);
    });
    onKeyDown(QStringLiteral("txtBusca"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        // Enter searches at once; a timer left running would repeat the same search a moment
        // later.
        m_pausa->stop();
        buscaTexto();
    });
    onKeyDown(QStringLiteral("BuscaClien"), [this](forms::Evento& e) {
        if (!(e.esEnter() || e.tecla == Qt::Key_F6 || e.tecla == Qt::Key_F11)) return;
        e.descartar();
        e.detener();
        // The customer look-up by the typed text, then the customer's documents.
        QWidget* caja = control(QStringLiteral("BuscaClien"));
        shell::ConsultaF11(this, caja);
        // The box is read after ConsultaF11 has returned, so a code it wrote there is the one
        // searched for.
        busca(QStringLiteral("CabPer = ?"), {texto(QStringLiteral("BuscaClien")).trimmed()}, false);
    });
    onKeyDown(QStringLiteral("BuscaFec"), [this](forms::Evento& e) {
        if (!(e.esEnter() || e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down)) return;
        // The key is consumed before the date is checked, so an invalid date leaves both the input
        // and the list as they are. A valid one is bound as a date, not as text.
        e.descartar();
        e.detener();
        const QDate f = shell::ValidaFecha(texto(QStringLiteral("BuscaFec")), control(QStringLiteral("BuscaFec")));
        if (!f.isValid()) return;
        busca(QStringLiteral("CabFec = ?"), {f}, false);
    });

    // Localizar Datos.
    onKeyDown(QStringLiteral("Cliente1"), [this](forms::Evento& e) { claveCliente1(e); });
    onKeyPress(QStringLiteral("Cliente1"), [this](forms::Evento& e) {
        // The question mark asks for the look-up and is dropped so that it does not end up in the
        // code. ValidaCliente receives the code in a variable, and what it leaves there goes back
        // to the box.
        if (!e.esCaracter('?')) return;
        e.descartar();
        e.detener();
        int tecla = reports::kTeclaInterrogacion;
        QString codigo = texto(QStringLiteral("Cliente1")).trimmed(), nombre;
        bool hallado = false;
        reports::ValidaCliente(tecla, codigo, nombre, hallado);
        setTexto(QStringLiteral("Cliente1"), codigo);
    });
    for (const char* n : {"Docum1", "Docum2"}) {
        const QString caja = QString::fromLatin1(n);
        onKeyPress(caja, [](forms::Evento& e) {
            // Enter also arrives as a character; it is let past the digit filter.
            if (e.caracter != u'\r') shell::SoloEnteros(e);
        });
        onKeyDown(caja, [this, caja](forms::Evento& e) {
            if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                e.detener();
                descargar();
                return;
            }
            if (!e.esEnter()) return;
            QString t = texto(caja).trimmed();
            // An empty box is allowed: Enter goes on without validation.
            if (t.isEmpty()) return;
            // A refused number keeps the focus in its box. An accepted one is written back, since
            // the validation works on t and can change its form.
            if (!shell::ValidaNumeroDocumento(t)) {
                e.descartar();
                e.detener();
                foco(caja);
                return;
            }
            setTexto(caja, t);
        });
    }
    onKeyDown(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            e.detener();
            descargar();
            return;
        }
        if (e.esEnter() || e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) {
            // The key is stopped just for an invalid date; with a valid one it carries on to its
            // normal effect.
            if (!shell::ValidaFecha(texto(QStringLiteral("Fecha")), control(QStringLiteral("Fecha"))).isValid()) {
                e.descartar();
                e.detener();
            }
        }
    });
    onKeyPress(QStringLiteral("Importe"), [](forms::Evento& e) {
        if (e.caracter != u'\r') shell::SoloImportes(e);
    });
    onKeyDown(QStringLiteral("Importe"), [](forms::Evento& e) {
        // Enter is swallowed here; the highlighting is started with the Buscar button.
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
    });
    onClick(QStringLiteral("Buscar"), [this] { localiza(); });

    // Runs for a cell when it is drawn and reads m_marcas at that moment, so localiza can change
    // the marks without loading the rows again. The pattern is not anchored: "12" also marks a
    // cell that reads "3125".
    g->setEstiloCelda([this](int fila, int columna, const QVariant&) {
        forms::EstiloCelda e;
        const auto it = m_marcas.constFind(columna);
        if (it == m_marcas.constEnd()) return e;
        const QString t = rejilla()->textoCelda(fila, columna);
        if (it->match(t).hasMatch()) {
            e.negrita = true;
            e.texto = QColor(255, 255, 0);
            e.fondo = palette().color(QPalette::Highlight);
        }
        return e;
    });
}

forms::Rejilla* ListaDocumentos::rejilla() const { return control<forms::Rejilla>(QStringLiteral("TDBGrid1")); }

void ListaDocumentos::formLoad() {
    db::Sesion& s = db::sesion();
    // Emptied first, so that closing without a choice leaves no code from an earlier use.
    s.CodigoElegido.clear();
    static_cast<forms::DateBox*>(control(QStringLiteral("Fecha")))->setTexto(hoyTexto());

    QStringList cond;
    QVariantList vals;
    QStringList base;
    QVariantList valsBase;
    // The values are bound by position, so each condition and its value are added together and in
    // the same order. An empty session field sets no condition.
    const std::pair<const char*, QString> partes[] = {{"CabTip", s.TipoDocumento},
                                                      {"CabDef", s.ClaseDocumento},
                                                      {"CabSer", s.SerieDocumento},
                                                      {"CabPer", s.PersonaDocumento}};
    for (const auto& [campo, valor] : partes) {
        if (valor.isEmpty()) continue;
        cond << QString::fromLatin1(campo) + QStringLiteral(" = ?");
        vals << valor;
        // Type and class also go into the shorter filter that searches keep; series and person do
        // not, so a search can reach beyond them. With type "C" and series "A" the list opens with
        // "CabTip = ? AND CabSer = ?", while a search starts from "CabTip = ?".
        if (!m_v.filasUsuario && (qstrcmp(campo, "CabTip") == 0 || qstrcmp(campo, "CabDef") == 0)) {
            base << cond.last();
            valsBase << valor;
        }
    }
    if (m_v.filasUsuario) {
        // The user's condition stays out of the shorter filter because busca adds it by itself.
        cond << QStringLiteral("CabUsu = ?");
        vals << s.UsuarioActual;
    } else {
        const QString extra = condicionPrograma(s.ProgramaActivo);
        if (!extra.isEmpty()) {
            cond << extra;
            base << extra;
        }
        // The internal notes list has no customer name to look for.
        if (s.ProgramaActivo.trimmed().compare(QLatin1String("PINTERNO"), Qt::CaseInsensitive) == 0)
            muestra(QStringLiteral("picBuscaExt"), false, 2);
    }
    // The opening conditions are kept because ordena loads again with them; busca does not change
    // them.
    m_filtro = cond.join(QStringLiteral(" AND "));
    m_valores = vals;
    m_base = base.join(QStringLiteral(" AND "));
    m_valoresBase = valsBase;
    carga(m_filtro, m_valores, QStringLiteral("IdCab"));

    auto* series = control<QComboBox>(QStringLiteral("BuscaSerie"));
    series->clear();
    // A failure reading the series is swallowed: the documents are already in the grid, and the
    // list keeps whatever was read up to then.
    try {
        dao::Recordset rs = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT SerCod FROM Series ORDER BY SerCod"), {}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) series->addItem(rs["SerCod"].toString());
    } catch (const std::exception&) {
    }
    // The inputs were created visible, so they and their frame are put away until a picture is
    // pressed.
    ocultaEntradas();
    muestra(QStringLiteral("frmBuscaExt"), false);
    rejilla()->setFocus();
}

void ListaDocumentos::carga(const QString& donde, const QVariantList& valores, const QString& orden,
                            std::shared_ptr<forms::FuenteFilas> fuente) {
    // A source that was already read is used as it is. Otherwise the query is composed: for Cabece
    // with "CabSer = ?" and "IdCab" it is "SELECT * FROM Cabece WHERE CabSer = ? ORDER BY IdCab".
    // Table and order go in as text, so callers must pass known column names; the values are
    // bound.
    if (!fuente) {
        const QString sql = QStringLiteral("SELECT * FROM %1%2 ORDER BY %3")
                                .arg(m_v.tabla, donde.isEmpty() ? QString() : QStringLiteral(" WHERE ") + donde, orden);
        fuente = forms::FuenteDao::consulta(engine::baseEmpresa(), sql, valores);
    }
    rejilla()->setFuente(fuente);
    // Takes away the cyan that an earlier text search may have left on the current row.
    rejilla()->setPalette(QPalette());
    if (m_v.colores) {
        auto* g = rejilla();
        // The position of the total belongs to the source just set, so it is looked up and the
        // style is installed again at each load.
        const int ct = g->fuente()->campos().indexOf(QStringLiteral("CabTot"));
        g->setEstiloFila([ct](int, const QVariantList& v) {
            forms::EstiloCelda e;
            // A source without a total, a short row or a null total keeps the normal colours.
            // Otherwise a negative amount is red, and zero counts with the positives in dark blue.
            if (ct < 0 || ct >= v.size() || v[ct].isNull()) return e;
            e.texto = v[ct].toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
            return e;
        });
    }
}

void ListaDocumentos::elige() {
    forms::Rejilla* g = rejilla();
    const int f = g->filaActual();
    // With an empty grid or no current row nothing is chosen and the window stays open.
    if (f < 0 || f >= g->numeroFilas()) return;
    db::Sesion& s = db::sesion();
    // The row is copied to the session before unloading, while the grid still has it. The document
    // number travels in CodigoElegido.
    s.SerieDocumento = g->valor(f, QStringLiteral("CabSer")).toString();
    s.PersonaDocumento = g->valor(f, QStringLiteral("CabPer")).toString();
    s.CodigoElegido = g->valor(f, QStringLiteral("CabNum")).toString();
    descargar();
}

void ListaDocumentos::ordena(bool ascendente) {
    static const QStringList ordenables{QStringLiteral("CabSer"), QStringLiteral("CabPer"), QStringLiteral("CabNom"),
                                        QStringLiteral("CabNum"), QStringLiteral("CabFec"), QStringLiteral("CabEst"),
                                        QStringLiteral("CabFac"), QStringLiteral("CabTot"), QStringLiteral("CabISP")};
    forms::Rejilla* g = rejilla();
    const int c = g->columnaActual();
    if (c < 0 || c >= g->columnas().size()) return;
    const QString campo = g->columnas()[c].campo;
    // The field goes straight into the ORDER BY text, so it must be on the list; a column such as
    // CabTip is left unsorted.
    if (!ordenables.contains(campo)) return;
    if (!m_v.filasUsuario && (campo == QLatin1String("CabNom") || campo == QLatin1String("CabISP"))) return;
    carga(m_filtro, m_valores, campo + (ascendente ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    // The column is made current again after the reload, so the next press of a sort button works
    // on the same one.
    g->setColumnaActual(c);
}

void ListaDocumentos::ocultaEntradas() {
    for (const char* n : {"BuscaSerie", "txtBusca", "BuscaClien", "BuscaFec"}) muestra(QString::fromLatin1(n), false);
    // Clearing txtBusca would otherwise count as typing and start the timer again.
    const QSignalBlocker b(control(QStringLiteral("txtBusca")));
    setTexto(QStringLiteral("txtBusca"), QString());
    setTexto(QStringLiteral("BuscaClien"), QString());
    static_cast<forms::DateBox*>(control(QStringLiteral("BuscaFec")))->setTexto(hoyTexto());
}

void ListaDocumentos::pulsaDibujo(int indice) {
    if (indice < 0 || indice > 6) return;
    // A pending text search would run with the index of the new picture and look in the wrong
    // field.
    m_pausa->stop();
    // Pressing the picture that is already open closes it; a different one switches. With 1 open,
    // a second press on 1 closes the frame and sets m_dibujo to -1, while a press on 3 opens the
    // document number.
    const bool abrir = !(isVisible() && control(QStringLiteral("frmBuscaExt"))->isVisible() && m_dibujo == indice);
    ocultaEntradas();
    if (!abrir) {
        muestra(QStringLiteral("frmBuscaExt"), false);
        m_dibujo = -1;
        return;
    }
    m_dibujo = indice;
    auto* marco = control(QStringLiteral("frmBuscaExt"));
    static_cast<QGroupBox*>(marco)->setTitle(QString::fromLatin1(kPictures[indice]));
    QString entrada = QStringLiteral("txtBusca");
    // Series, date and, without nombreEnTexto, the customer have their own inputs; the remaining
    // pictures share txtBusca.
    if (indice == 0) entrada = QStringLiteral("BuscaSerie");
    else if (indice == 2 && !m_v.nombreEnTexto) entrada = QStringLiteral("BuscaClien");
    else if (indice == 4) entrada = QStringLiteral("BuscaFec");
    auto* t = control<QLineEdit>(QStringLiteral("txtBusca"));
    // The box is shared, so its limit is set at each opening: 10 for a customer code, 6 for
    // document and invoice numbers, and Qt's usual 32767 for the rest.
    t->setMaxLength(indice == 1 ? 10 : (indice == 3 || indice == 5) ? 6 : 32767);
    muestra(entrada, true);
    muestra(QStringLiteral("frmBuscaExt"), true);
    // Comes last because a hidden control cannot take the focus.
    foco(entrada);
}

// Joins the fixed conditions with the one asked for. The exact searches (series, customer, date)
// replace the list and close the input; the text search leaves the input open, so the user can go
// on typing.
void ListaDocumentos::busca(const QString& condicion, const QVariantList& valores, bool porTexto) {
    db::Sesion& s = db::sesion();
    QStringList cond;
    QVariantList vals;
    QString orden = QStringLiteral("IdCab");
    if (m_v.filasUsuario) {
        cond << QStringLiteral("CabUsu = ?");
        vals << s.UsuarioActual;
        // In the user's list, a customer left in the "Localizar Datos" box narrows the search too.
        // With "100" there and series "A" the filter is "CabUsu = ? AND CabPer = ? AND CabSer =
        // ?".
        const QString cli = texto(QStringLiteral("Cliente1")).trimmed();
        if (!cli.isEmpty()) {
            cond << QStringLiteral("CabPer = ?");
            vals << cli;
        }
        orden = QStringLiteral("CabSer, CabFac");
    } else if (!m_base.isEmpty()) {
        cond << m_base;
        vals << m_valoresBase;
    }
    // Condition and values go last in both lists, which keeps each "?" paired with its value.
    cond << condicion;
    vals << valores;
    const QString donde = cond.join(QStringLiteral(" AND "));
    forms::Rejilla* g = rejilla();
    if (porTexto) {
        // Read apart from the grid first, so the row count is known before the shown list is given
        // up.
        auto fuente = forms::FuenteDao::consulta(
            engine::baseEmpresa(),
            QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3").arg(m_v.tabla, donde, orden), vals);
        // Nothing found: the grid stays as it was.
        if (fuente->numeroFilas() == 0) return;
        carga(donde, vals, orden, fuente);
        // Freshly read: straight to its last row, without reading it all again.
        g->setFilaActual(g->numeroFilas() - 1);
        g->scrollToBottom();
        // The current row stands out in cyan after a text search.
        QPalette cian = g->palette();
        cian.setColor(QPalette::Highlight, QColor(0, 255, 255));
        cian.setColor(QPalette::HighlightedText, Qt::black);
        // Must follow carga, which sets the palette back to normal.
        g->setPalette(cian);
        return;
    }
    // Unlike the text search, this one shows its result even when it has no rows.
    carga(donde, vals, orden);
    shell::RefrescaRejillaFinal(g);
    // Kept aside because m_dibujo is reset before the focus goes back to the picture that opened
    // the search.
    const int d = m_dibujo;
    ocultaEntradas();
    muestra(QStringLiteral("frmBuscaExt"), false);
    m_dibujo = -1;
    if (d >= 0) foco(QStringLiteral("picBuscaExt"), d);
}

void ListaDocumentos::buscaTexto() {
    const QString t = texto(QStringLiteral("txtBusca"));
    // A blank text searches nothing and leaves the list alone. Otherwise spaces at the ends count
    // as part of the text, except in an amount, which is trimmed.
    if (t.trimmed().isEmpty()) return;
    QString campo;
    QString valor = t;
    switch (m_dibujo) {
    case 1: campo = QStringLiteral("CabPer"); break;
    case 2: campo = QStringLiteral("CabNom"); break;
    case 3: campo = QStringLiteral("CabNum"); break;
    case 5: campo = QStringLiteral("CabFac"); break;
    case 6: {
        // Half-typed amounts such as "-" are not numbers yet and are left until more is typed.
        if (!esNumero(valor)) return;
        valor = valor.trimmed();
        qsizetype i = valor.indexOf(u'.');
        if (i < 0) i = valor.indexOf(u',');
        // esNumero admits a single separator, so changing the first one found is enough. "12.5"
        // becomes "12,5" and finds a total of 12.5, and also 112.5, since a part of the text is
        // enough.
        if (i >= 0) valor[i] = u',';
        // The amount as it is written, with a decimal comma.
        campo = QStringLiteral("REPLACE(CAST(CabTot AS TEXT), '.', ',')");
        break;
    }
    // Series and date (0 and 4) search from their own inputs, and -1 means that no picture is
    // open.
    default: return;
    }
    bool ascii = true;
    // One character from 128 up, such as the ñ in "caña", sends the whole text to LIKE. The other
    // branch needs the database's upper() and Qt's toUpper() to agree, as they do for plain
    // letters.
    for (QChar c : valor) ascii = ascii && c.unicode() < 128;
    if (ascii)
        // The same match as LIKE '*text*' for a text of plain characters, without a pattern
        // to evaluate on every row: wildcards in it are just characters.
        busca(QStringLiteral("instr(upper(") + campo + QStringLiteral("), ?) > 0"), {valor.toUpper()}, true);
    else
        busca(campo + QStringLiteral(" LIKE ?"), {dao::likeContains(valor)}, true);
}

void ListaDocumentos::claveCliente1(forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        e.detener();
        descargar();
        return;
    }
    if (!e.esEnter()) return;
    // Kept because ValidaCliente can change the code: an empty box may be left with Enter, a code
    // that was not found may not.
    const QString antes = texto(QStringLiteral("Cliente1")).trimmed();
    int tecla = reports::kTeclaEnter;
    QString codigo = antes, nombre;
    bool hallado = false;
    reports::ValidaCliente(tecla, codigo, nombre, hallado);
    setTexto(QStringLiteral("Cliente1"), codigo);
    if (!antes.isEmpty() && !hallado) {
        // A code not on file empties the box and keeps the focus there.
        e.descartar();
        e.detener();
    }
}

void ListaDocumentos::localiza() {
    // Old marks go first, so a box emptied since the last time stops highlighting, and with the
    // boxes all empty the grid is left unmarked.
    m_marcas.clear();
    forms::Rejilla* g = rejilla();
    const std::pair<const char*, const char*> cajas[] = {{"Cliente1", "CabPer"}, {"Docum1", "CabNum"},
                                                         {"Docum2", "CabFac"}, {"Fecha", "CabFec"},
                                                         {"Importe", "CabTot"}};
    for (const auto& [caja, campo] : cajas) {
        QString t = QLatin1String(caja) == QLatin1String("Fecha")
                        ? static_cast<forms::DateBox*>(control(QStringLiteral("Fecha")))->texto()
                        : texto(QString::fromLatin1(caja));
        // formLoad puts today in this box, so unless the user empties or changes it, today's
        // documents are marked along with the rest.
        if (QLatin1String(caja) == QLatin1String("Fecha") &&
            static_cast<forms::DateBox*>(control(QStringLiteral("Fecha")))->vacia())
            t.clear();
        if (t.trimmed().isEmpty()) continue;
        // Patterns distinguish capitals from small letters, so a customer code typed in small
        // letters is raised first.
        if (QLatin1String(caja) == QLatin1String("Cliente1")) t = t.toUpper();
        // The text as a pattern; a text that is no valid pattern is looked for as it stands.
        QRegularExpression re(t);
        // "(" alone is not a valid pattern and is escaped to be found literally. A valid one keeps
        // its special characters: the point in "12.5" stands for any character, so it also marks
        // "12,5".
        if (!re.isValid()) re = QRegularExpression(QRegularExpression::escape(t));
        const int c = g->indiceColumna(QString::fromLatin1(campo));
        if (c >= 0) m_marcas.insert(c, re);
    }
    // The rows have not changed; a repaint is enough for the cell style to apply the new marks.
    g->viewport()->update();
}

// ---------------------------------------------------------------------------------------------

FQryDoc2::FQryDoc2()
    : ListaDocumentos({QStringLiteral("FQryDoc2"), QStringLiteral("Cabece"), false, false, false}) {}

// Has the three options of the variant on: rows of the current user, names searched as free text,
// and amounts in colour. FQryDoc2 has them off and reads Cabece.
FQryAlb::FQryAlb() : ListaDocumentos({QStringLiteral("FQryAlb"), QStringLiteral("CabPan"), true, true, true}) {}

}  // namespace analysis
