/*
 * Gives a customer or supplier window its search list, stock movements, agenda and ledger extract.
 * A `DefinicionTercero` supplies the table, field prefix, type letter and texts, so one class
 * serves the different windows. The window first asks for the widgets, then calls `instala`, which
 * connects their events. From there each event builds a parameterised query and hands its result
 * to a grid. The session object carries the open databases, the shared movement recordset and the
 * values passed to other windows, so the order in which it is written matters.
 */
#include "masters/ListasTercero.h"

#include "db/EnlaceContable.h"
#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/RegistroProcesos.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

namespace {

// Field suffixes of the search options (0 "Código" ... 9 "Razón Social").
const char* const kSufijosBusqueda[10] = {"Cod", "Nom", "Dom", "Dni", "Per", "Tel1", "Tel2", "Pob", "Pro", "Raz"};
// Field suffixes of the search list's columns (null entries: the list comes without order).
const char* const kSufijosColumnas[11] = {"Cod", "Nom", "Raz", "Dom", "Pob", "Pro", nullptr, "Dni", "Per", "Tel1", "Tel2"};
// One entry for each column of the movements grid, in the order `EditarExtracto` creates them; a
// null entry is a column that does not sort. Adding or moving a column there means changing this
// array too: column 7 is the date, so entry 7 is HisFec.
const char* const kOrdenMovimientos[18] = {nullptr, nullptr, nullptr, nullptr, "HisAlm", "HisRef",
                                           nullptr, "HisFec", "HisTMov", "HisFam", nullptr, nullptr,
                                           "HisCan", "HisPre", "HisDto", "HisCom", "HisImp", "HisMat"};
// The first 18 fields follow the order of the grid's columns, and the row colouring reads the
// movement type by position 8. New fields belong at the end.
const char* const kCamposMov =
    "IdHis, HisTip, HisEst, HisDef, HisAlm, HisRef, HisDes, HisFec, HisTMov, HisFam, HisPer, "
    "HisPer2, HisCan, HisPre, HisDto, HisCom, HisImp, HisMat, HisSer, HisDoc1, HisDoc2, HisDoc3, "
    "HisAge, HisFec2";

// The lower case the engine's LIKE compares letters by: ASCII folded by itself, the rest of the
// basic plane by Qt's lower case, nothing beyond it.
char32_t minusculaLike(char32_t c) {
    // "K" is 75 and becomes 107, "k". The other ASCII characters stand for themselves.
    if (c < 128) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c <= 0xFFFF) return QChar(char16_t(c)).toLower().unicode();
    return c;
}

// Every character of the basic plane by the lower case LIKE takes it for (only those whose
// lower case is another character).
const QHash<char32_t, QString>& porMinuscula() {
    // Built once, on first use, by going through the whole basic plane, then shared by later
    // searches.
    static const QHash<char32_t, QString> tabla = [] {
        QHash<char32_t, QString> t;
        for (char32_t c = 1; c <= 0xFFFF; ++c) {
            // These are the halves of surrogate pairs, not characters in themselves.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const char32_t m = minusculaLike(c);
            // Several characters can share a lower case: under "k" come both "K" and the Kelvin
            // sign.
            if (m != c) t[m] += QChar(char16_t(c));
        }
        return t;
    }();
    return tabla;
}

// Every character LIKE takes for the lower case m, m itself first when it is one.
QString formasDe(char32_t m) {
    // For "ñ" this gives "ñÑ". A character with no other form gives just itself.
    QString iguales = porMinuscula().value(m);
    if (minusculaLike(m) == m) iguales.prepend(QChar(char16_t(m)));
    return iguales;
}

}  // namespace

// Returns a condition with "?" marks and fills `parametros` in the order the marks appear in it;
// any change must keep the two in step. Three ways are tried, cheapest first: the ASCII search, a
// search over replaced letters, and LIKE. For "PEÑA" the second gives "(instr(campo, ?) > 0 OR
// instr(campo, ?) > 0) AND instr(upper(replace(campo, ?, ?)), ?) > 0" with the values ñ, Ñ, ñ, Ñ,
// PEÑA.
QString condicionContiene(const QString& campo, bool esCodigo, QVariantList& parametros, const QString& texto) {
    // Values left over from an earlier call would shift the rest against their marks.
    parametros.clear();
    // The code is required in every row: listing by code needs no filter.
    if (texto.isEmpty()) return esCodigo ? QString() : campo + " IS NOT NULL";
    // The typed text is a value, never part of the statement: quotes, "*", "%", "_", "[" and
    // "?" are plain characters. A text of plain ASCII characters is found with the engine's own
    // case-blind search (the same rows as a case-blind LIKE, at a fraction of its cost); the one
    // character beyond ASCII that LIKE takes for an ASCII letter, the Kelvin sign (a "k"), is
    // first put back to that letter.
    if (QString c = dao::asciiContainsCondition(campo, texto, parametros); !c.isEmpty()) return c;
    // Any other text the same way, once every character of the field that LIKE takes for one
    // of the text's and the engine's upper case does not bring to it is replaced by the one
    // the text is sought with: the same rows as LIKE again, without a call out of the engine
    // per row. The representative of a letter with an ASCII form is its capital; of one
    // without, the letter as first typed.
    QString buscado, expresion = campo;
    // Kept apart from `parametros` because the marks of the first-letter filter, built later,
    // stand before these in the statement.
    QVariantList reemplazos;
    QHash<char32_t, QChar> representantes;
    bool sencillo = true;
    for (const QChar c : texto) {
        // A pair or a lone half of one, and the character that ends a text, are left to LIKE.
        if (c.isSurrogate() || c.isNull()) {
            sencillo = false;
            break;
        }
        const char32_t m = minusculaLike(c.unicode());
        // A letter already seen, in whatever case, takes the same representative and adds no
        // second replacement.
        if (const auto it = representantes.constFind(m); it != representantes.constEnd()) {
            buscado += *it;
            continue;
        }
        const QString iguales = formasDe(m);
        // Stays as typed unless one of the forms is an ASCII capital. For "Ñ" there is none, so
        // "Ñ" itself is sought and "ñ" is replaced by it.
        QChar representante = c;
        for (const QChar i : iguales)
            if (i.unicode() >= 'A' && i.unicode() <= 'Z') representante = i;
        representantes.insert(m, representante);
        buscado += representante;
        for (const QChar i : iguales) {
            // Two ASCII forms, such as "p" and "P", need no replacement, since `upper` in the
            // final condition already joins them.
            if (i == representante || (representante.unicode() < 128 && i.unicode() < 128)) continue;
            // Each call wraps the previous one, so the innermost marks come first in the text,
            // which is the order the pairs are added to `reemplazos`.
            expresion = "replace(" + expresion + ", ?, ?)";
            reemplazos << QString(i) << QString(representante);
        }
    }
    if (sencillo) {
        // Only a field holding one of the forms of the text's first letter beyond ASCII can
        // contain the text: a plain byte search passes over the others before any replacing.
        QString antes;
        for (const QChar c : texto) {
            if (c.unicode() < 128) continue;
            const char32_t m = minusculaLike(c.unicode());
            const QString iguales = formasDe(m);
            bool sinAscii = true;
            for (const QChar i : iguales) sinAscii = sinAscii && i.unicode() >= 128;
            // A character that also has an ASCII form, such as a typed Kelvin sign, would let
            // through nearly any row with that letter, so the next one is tried.
            if (!sinAscii) continue;
            for (const QChar i : iguales) {
                antes += QString(antes.isEmpty() ? "(" : " OR ") + "instr(" + campo + ", ?) > 0";
                parametros << QString(i);
            }
            antes += ") AND ";
            // One letter is enough, as this part only discards rows early and the full condition
            // still follows. If no letter qualifies, `antes` stays empty and the full condition
            // stands alone.
            break;
        }
        // The values of the first-letter filter are already in the list; the replacement pairs and
        // the sought text follow, as in the statement.
        parametros << reemplazos << buscado;
        return antes + "instr(upper(" + expresion + "), ?) > 0";
    }
    // Reached for a text with a surrogate or a null character. The replacements gathered so far
    // are dropped, and the condition uses the bare field.
    parametros << dao::likeContains(texto);
    return campo + " LIKE ?";
}

// Keeps a plain pointer to the window, which must outlive this object's use of it. The grids and
// the tabs are set later by the `crea...` methods and `instala`.
ListasTercero::ListasTercero(MaestroBase* ventana, DefinicionTercero d) : m_v(ventana), m_d(std::move(d)) {}

// ---- building ------------------------------------------------------------------------------

QWidget* ListasTercero::creaBusquedas() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    // The ten options in two rows of five.
    auto* marco = forms::frame("frmBusqueda", "Búsquedas de datos ");
    auto* go = new QGridLayout(marco);
    const char* const opciones[10] = {"Código", "Nombre", "Domicilio", "C.I.F.", "Persona Contacto",
                                      "Teléfono 1", "Teléfono 2", "Población", "Provincia", "Razón Social"};
    // The option number is also the position in `kSufijosBusqueda`, so both lists must keep the
    // same order. Option 7, "Población", stands in the second row, third place, and searches the
    // field ending in "Pob".
    for (int i = 0; i < 10; ++i)
        go->addWidget(forms::optionButton("optBusqueda", QString::fromUtf8(opciones[i]), i), i / 5, i % 5);
    v->addWidget(marco);
    auto* ht = new QHBoxLayout;
    ht->addWidget(etiquetaDe("Texto de Búsqueda"));
    QLineEdit* t = forms::textBox("txtBusqueda", 50);
    t->setMinimumWidth(320);
    ht->addWidget(t);
    ht->addStretch();
    v->addLayout(ht);
    m_busqueda = new forms::Rejilla("lstBusqueda");
    m_busqueda->setDescartarPrimeraTecla(true);
    v->addWidget(m_busqueda, 1);
    return p;
}

QWidget* ListasTercero::creaExtractos() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    auto* h = new QHBoxLayout;
    h->addWidget(etiquetaDe("Buscar por Tipo de Movimiento"));
    auto* tipo = forms::comboBox("TipoM");
    tipo->setFont(QFont("DejaVu Sans Mono", 9));
    tipo->addItems(m_d.tiposMovimiento);
    h->addWidget(tipo);
    h->addWidget(forms::pictureButton("picResaltar", "Resaltar movimientos seleccionados",
                                      forms::iconoPara("Buscar", "Resaltar")));
    h->addStretch();
    h->addWidget(forms::pictureButton("cmdExt" + m_d.prefijo, "Extracto de movimientos",
                                      forms::iconoPara("Imprimir", "Imprimir")));
    v->addLayout(h);
    m_mov = new forms::Rejilla("lstMov");
    m_mov->setSoloLectura(true);
    m_mov->setDescartarPrimeraTecla(true);
    v->addWidget(m_mov, 1);
    auto* det = new QGridLayout;
    // Type "C" gets one more document box, the agent, and its own name for the description label.
    // `MuestraDetalleMovimiento` picks the label by the same test.
    const bool cliente = m_d.tipo == QLatin1String("C");
    det->addWidget(etiquetaDe(cliente ? "   Serie    Pedido           Albarán        Factura"
                                      : "   Serie    Nº Pedido   Nº Albarán     "),
                   0, 0, 1, 4);
    int c = 0;
    QStringList docs = {"vHisSer", "vHisDoc1", "vHisDoc2"};
    if (cliente) docs << "vHisDoc3";
    for (const QString& n : docs) {
        QLineEdit* e = forms::textBox(n, 6);
        // These boxes only show the current movement; they are filled by
        // `MuestraDetalleMovimiento`.
        forms::setSoloMostrar(e);
        e->setMaximumWidth(80);
        det->addWidget(e, 1, c++);
    }
    auto* d2 = new QHBoxLayout;
    QList<std::pair<const char*, const char*>> detalle = {{"vHisRef", "Referencia"}, {"vHisMat", "Matrícula"}};
    if (cliente) detalle << std::pair{"vHisAge", "Agente"};
    detalle << std::pair{"vHisPer2", "Operador"} << std::pair{"vHisFec2", "Fecha Garantía"};
    for (const auto& [n, cap] : detalle) {
        d2->addWidget(etiquetaDe(QString::fromUtf8(cap)));
        QLineEdit* e = forms::textBox(n, 20);
        forms::setSoloMostrar(e);
        e->setMaximumWidth(120);
        d2->addWidget(e);
    }
    d2->addStretch();
    det->addLayout(d2, 2, 0, 1, 6);
    det->addWidget(forms::label(cliente ? "LabelDesMov" : "Nombre2"), 1, 4, 1, 2);
    v->addLayout(det);
    return p;
}

forms::Rejilla* ListasTercero::creaAgenda(QWidget* padre) {
    m_agenda = new forms::Rejilla("lstAgenda", padre);
    m_agenda->setSoloLectura(true);
    // Starts hidden; `muestraAgenda` shows it once there are entries to show.
    m_agenda->hide();
    return m_agenda;
}

// A window that does not call this has no ledger grid, and `leeExtracto` then does nothing.
forms::Rejilla* ListasTercero::creaContable() {
    m_conta = new forms::Rejilla("lstConta");
    m_conta->setSoloLectura(true);
    m_conta->setMinimumHeight(120);
    return m_conta;
}

// ---- handlers ----------------------------------------------------------------------------------

void ListasTercero::vuelveAGenerales() {
    // Clicking the search list or loading the movements sets this session flag; going back to the
    // first tab clears it.
    db::sesion().EnRejilla = false;
    m_tabs->setCurrentIndex(0);
    m_v->foco(f("Cod"));
}

// Must come after `creaBusquedas`, because the search grid is used directly here. The other grids
// are touched only when their events arrive.
void ListasTercero::instala(QTabWidget* tabs) {
    m_tabs = tabs;
    // The list is queried once typing pauses, not at every key.
    m_pausa.setSingleShot(true);
    // Each change starts the count again, so a word typed with 100 ms between keys causes one
    // query, 250 ms after the last key.
    m_pausa.setInterval(250);
    // The window is the context object, so the connection disappears when the window is destroyed.
    QObject::connect(&m_pausa, &QTimer::timeout, m_v, [this] {
        FiltraBusqueda(m_v->texto("txtBusqueda").toUpper(), forms::opcionElegida(m_v, "optBusqueda"));
    });
    m_v->onChange("txtBusqueda", [this] { m_pausa.start(); });
    m_v->onClick("optBusqueda", [this] { m_pausa.start(); });
    m_busqueda->setCeldaBloqueada([this](int fila, int columna) {
        // The code cell only while empty (a new row).
        if (columna != m_busqueda->indiceColumna(f("Cod"))) return false;
        // True locks the cell: the code of a stored row cannot be overtyped, while a row without
        // one can still receive it.
        return fila >= 0 && !m_busqueda->valor(fila, f("Cod")).toString().isEmpty();
    });
    m_v->onBeforeColUpdate("lstBusqueda", [this](forms::Evento& e) { editaCelda(e); });
    m_v->onKeyDown("lstBusqueda", [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        vuelveAGenerales();
    });
    m_v->onClick("lstBusqueda", [] { db::sesion().EnRejilla = true; });

    // The button and Enter in the type list run the query again, which also brings in movements
    // added since.
    m_v->onClick("picResaltar", [this] { EditarExtracto(); });
    m_v->onKeyPress("TipoM", [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            EditarExtracto();
        }
    });
    m_v->onClick("lstMov", [this] { detalleFilaActual(); });
    m_v->onKeyDown("lstMov", [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        vuelveAGenerales();
    });
    // Moving with the keys must refresh the detail boxes as a click does.
    m_v->onRowColChange("lstMov", [this] { detalleFilaActual(); });
    m_v->onClick("cmdExt" + m_d.prefijo, [this] { imprimeExtracto(); });
}

// ---- search tab ------------------------------------------------------------------------------

QString ListasTercero::condicionBusqueda(int opcion, QVariantList& params, const QString& texto) const {
    const QString campo = f(kSufijosBusqueda[opcion >= 0 && opcion < 10 ? opcion : 0]);
    // The code flag has to be true in the same cases where the line above falls back to the code
    // field, that is for option 0 and any number outside 0 to 9.
    return condicionContiene(campo, opcion <= 0 || opcion >= 10, params, texto);
}

void ListasTercero::FiltraBusqueda(const QString& texto, int opcion) {
    ++m_busquedas;
    // The sought field also gives the order of the list, so a search by town comes sorted by town.
    const QString campo = f(kSufijosBusqueda[opcion >= 0 && opcion < 10 ? opcion : 0]);
    QVariantList params;
    const QString donde = condicionBusqueda(opcion, params, texto);
    try {
        auto fuente = forms::FuenteDao::tabla(db::sesion().dbEmpresa, m_d.tabla, donde, params, campo);
        // The columns first: the grid's source then reads only their fields.
        if (!m_busqueda->fuente()) {
            // Only the first search sets the columns; later ones just change the source. Their
            // order must match `kSufijosColumnas`, which `OrdenaBusqueda` reads by column number.
            m_busqueda->setColumnas({columna(f("Cod"), "Código"), columna(f("Nom"), "Nombre", QString(), 220),
                                     columna(f("Raz"), "Razón Social", QString(), 180),
                                     columna(f("Dom"), "Domicilio", QString(), 180),
                                     columna(f("Pob"), "Población", QString(), 120),
                                     columna(f("Pro"), "Provincia", QString(), 100), columna(f("Pos"), "C.P."),
                                     columna(f("Dni"), "C.I.F."),
                                     columna(f("Per"), "Persona Contacto", QString(), 140),
                                     columna(f("Tel1"), "Teléfono 1"), columna(f("Tel2"), "Teléfono 2")});
        }
        m_busqueda->setFuente(fuente);
    } catch (const dao::DaoError& e) {
        // If the source cannot be built, the grid keeps the rows of the previous search and the
        // error is shown.
        shell::MuestraErroresRegistro(e);
    }
}

void ListasTercero::OrdenaBusqueda(bool ascendente) {
    const int opcion = forms::opcionElegida(m_v, "optBusqueda");
    // Before any search the grid has no source and no columns, so one is run first to give it
    // both.
    if (!m_busqueda->fuente()) FiltraBusqueda(m_v->texto("txtBusqueda").toUpper(), opcion);
    const int col = m_busqueda->columnaActual();
    // Null for the postal code column, and when no column is current; the list is then read
    // without an order.
    const char* sufijo = col >= 0 && col < 11 ? kSufijosColumnas[col] : nullptr;
    QVariantList params;
    const QString t = m_v->texto("txtBusqueda").toUpper();
    QString donde;
    // With no text there is no condition at all. Unlike `FiltraBusqueda`, this also lists the rows
    // whose searched field is null.
    if (!t.isEmpty()) donde = condicionBusqueda(opcion, params, t);
    const QString orden = sufijo ? f(sufijo) + (ascendente ? QString() : QStringLiteral(" DESC")) : QString();
    try {
        m_busqueda->setFuente(forms::FuenteDao::tabla(db::sesion().dbEmpresa, m_d.tabla, donde, params, orden));
        // Selected again after the change of source, so that a second sort acts on the same
        // column.
        m_busqueda->setColumnaActual(col);
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void ListasTercero::editaCelda(forms::Evento& e) {
    // `value` gives an empty column for a number outside the list; its field matches none of the
    // tests, and the edit passes unchanged.
    const QString campo = m_busqueda->columnas().value(e.columna).campo;
    const bool vacio = e.valor.toString().trimmed().isEmpty();
    if (campo == f("Cod") && vacio) {
        vb::MsgBox("El campo de " + m_d.palabra + " no puede estar vacio. Pulse una tecla. ", vb::vbCritical);
        e.cancelar = true;
    } else if (campo == f("Nom") && vacio) {
        vb::MsgBox("El campo de Nombre de " + m_d.palabra + " no puede estar vacio. Pulse una tecla. ", vb::vbCritical);
        e.cancelar = true;
    } else if (campo == f("Cod")) {
        // Codes are stored trimmed and in capitals. This comes after the test for blanks, so here
        // the result is not empty.
        e.valor = e.valor.toString().trimmed().toUpper();
    }
}

// ---- movements tab ---------------------------------------------------------------------------

void ListasTercero::EditarExtracto() {
    db::Sesion& s = db::sesion();
    s.EnRejilla = true;
    const QString cod = m_v->codigo();
    try {
        // Two kinds of movement belong to the code: those of the window's own type, with the code
        // in HisPer, and internal ones of type "I", with the code in HisPer2. The internal ones
        // are limited to the types in `m_d.internos`, which goes in as SQL text and so must be a
        // valid list for IN. IdHis settles the order within a day.
        auto fuente = forms::FuenteDao::consulta(
            s.dbEmpresa,
            QStringLiteral("SELECT %1 FROM Histo WHERE (HisTip = ? AND HisPer = ?) OR (HisTip = 'I' "
                           "AND HisPer2 = ? AND HisTMov IN (%2)) ORDER BY HisFec, IdHis")
                .arg(QLatin1String(kCamposMov), m_d.internos),
            {m_d.tipo, cod, cod});
        // Read before `setFuente`, since afterwards the grid has a source and the first time could
        // no longer be told.
        const bool primera = !m_mov->fuente();
        m_mov->setFuente(fuente);
        if (primera) {
            m_mov->setColumnas({columna("IdHis", QString(), QString(), 0, true),
                                columna("HisTip", QString(), QString(), 0, true),
                                columna("HisEst", QString(), QString(), 0, true),
                                columna("HisDef", QString(), QString(), 0, true),
                                columna("HisAlm", "Almacén"),
                                columna("HisRef", "Referencia", QString(), 110),
                                columna("HisDes", "Descripción", QString(), 200),
                                columna("HisFec", "Fecha", "dd/mm/yy"),
                                columna("HisTMov", "T.M."),
                                columna("HisFam", "Familia"),
                                columna("HisPer", "Cliente/Prove."),
                                columna("HisPer2", "Operario"),
                                columna("HisCan", "Cantidad", s.FormatoCantidad),
                                columna("HisPre", "Precio", s.FormatoPrecio),
                                columna("HisDto", "% Dto.", s.FormatoPorcentaje),
                                columna("HisCom", "% Com.", s.FormatoPorcentaje),
                                columna("HisImp", "Importe", s.FormatoImporte),
                                columna("HisMat", "Matrícula")});
            // Set once, but it reads the "TipoM" box each time a row is styled, so the highlight
            // follows the type chosen at that moment.
            m_mov->setEstiloFila([this](int, const QVariantList& v) {
                forms::EstiloCelda e;
                // Position 8 is HisTMov, in the columns as in `kCamposMov`.
                const QString tm = v.value(8).toString();
                e.texto = QColor(0, 0, 128);
                // The first two characters of the list entry are the movement type. A match is
                // green and takes precedence; otherwise types outside `m_d.normales` are grey.
                if (tm == m_v->texto("TipoM").left(2)) e.fondo = QColor(192, 255, 192);
                else if (!m_d.normales.contains(tm)) e.fondo = QColor(224, 224, 224);
                return e;
            });
        }
        m_mov->setFocus();
        m_mov->refrescaFinal();
        detalleFilaActual();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void ListasTercero::OrdenaMovimientos(bool ascendente) {
    const int col = m_mov->columnaActual();
    // A field name cannot be a query parameter, so it goes into the statement as text; taking it
    // from this constant table keeps anything typed out of ORDER BY.
    const char* campo = col >= 0 && col < 18 ? kOrdenMovimientos[col] : nullptr;
    if (!campo) return;  // no current column, or one that does not sort: unchanged
    const QString cod = m_v->codigo();
    try {
        m_mov->setFuente(forms::FuenteDao::consulta(
            db::sesion().dbEmpresa,
            QStringLiteral("SELECT %1 FROM Histo WHERE (HisTip = ? AND HisPer = ?) OR (HisTip = 'I' "
                           "AND HisPer2 = ?) ORDER BY %2%3")
                .arg(QLatin1String(kCamposMov), QLatin1String(campo), ascendente ? "" : " DESC"),
            {m_d.tipo, cod, cod}));
        m_mov->refrescaFinal();
        detalleFilaActual();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void ListasTercero::detalleFilaActual() {
    const QVariant id = m_mov->valorActual("IdHis");
    // Without a current row, as in an empty list, the detail boxes keep what they show.
    if (id.isNull()) return;
    // This places the session's movement recordset on the row, and the next call reads from it, so
    // the two must stay in this order.
    MovHisActual(id.toLongLong());
    MuestraDetalleMovimiento();
}

// Looks the movement up again by its number, because the grid's rows may be older than the table.
// When it is gone the user is told and `m_marcaMov` keeps its previous value.
void ListasTercero::MovHisActual(qint64 lRegHis) {
    dao::Recordset& h = db::sesion().rsHisto;
    try {
        h.setIndex("IdHisKey");
        h.seek(dao::SeekOp::Equal, {lRegHis});
        if (!h.noMatch()) m_marcaMov = h.bookmark();
        else vb::MsgBox("Movimiento suprimido por otro usuario", vb::vbInformation);
    } catch (const dao::DaoError&) {
    }
}

void ListasTercero::MuestraDetalleMovimiento() {
    dao::Recordset& h = db::sesion().rsHisto;
    // There may be no current record, for instance when nothing has been found yet; the boxes are
    // then left alone.
    if (!h.hasCurrent()) return;
    // A null document number is shown as six blanks, the length of its box.
    auto seis = [&h](const char* campo) {
        const QVariant v = h.value(QString::fromLatin1(campo));
        return v.isNull() ? QStringLiteral("      ") : v.toString();
    };
    m_v->setTexto(m_d.tipo == QLatin1String("C") ? "LabelDesMov" : "Nombre2", h.field("HisDes").toString());
    const QVariant f2 = h.value("HisFec2");
    // When HisFec2 is null the date of the movement itself is shown; without a valid date the box
    // is emptied.
    const QDate fecha = (f2.isNull() ? h.value("HisFec") : f2).toDate();
    m_v->setTexto("vHisFec2", fecha.isValid() ? fecha.toString("dd/MM/yy") : QString());
    m_v->setTexto("vHisMat", h.field("HisMat").toString());
    m_v->setTexto("vHisDoc1", seis("HisDoc1"));
    m_v->setTexto("vHisDoc2", seis("HisDoc2"));
    m_v->setTexto("vHisDoc3", seis("HisDoc3"));
    if (!h.value("HisSer").isNull()) m_v->setTexto("vHisSer", h.field("HisSer").toString());
    // An internal movement carries the window's code in HisPer2, so the other person is in HisPer;
    // in the remaining types it is the reverse.
    m_v->setTexto("vHisPer2", h.field(h.field("HisTip").toString() == QLatin1String("I") ? "HisPer" : "HisPer2").toString());
    m_v->setTexto("vHisAge", h.field("HisAge").toString());
    m_v->setTexto("vHisRef", h.field("HisRef").toString());
}

void ListasTercero::imprimeExtracto() {
    db::Sesion& s = db::sesion();
    // Only some definitions require a code. The others go on and print with an empty one.
    if (m_d.extractoPideCodigo && m_v->codigo().isEmpty()) {
        QApplication::beep();
        vb::MsgBox(m_d.mensajeSinCodigo, vb::vbInformation);
        return;
    }
    // The code is turned into a formula literal before being joined to the selection, so its
    // characters are not read as part of the formula.
    const QString c = report::formulaLiteral(m_v->codigo());
    reports::PeticionInforme p;
    p.ArchivoInforme = s.CarpetaDatos + "\\Reports\\" + m_d.informe;
    // The range from the code to itself selects just that code. The two halves mirror the grid:
    // internal movements by HisPer2 and those of the window's type by HisPer.
    p.FormulaSeleccion = "(({Histo.HisTip} = 'I' and {Histo.HisPer2} in " + c + " to " + c +
                         ") or ({Histo.HisTip} = '" + m_d.tipo + "' and {Histo.HisPer} in " + c + " to " + c + "))";
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    p.Formulas["Nombre"] = report::formulaLiteral(m_v->texto(f("Nom")));
    // `InformeActual` keeps only an address, and `p` ends with this method, so the request is
    // copied to a member first.
    m_peticion = p;
    reports::InformeActual = &m_peticion;
    reports::CRXI::muestra(true);
    // A disabled box cannot take the focus, hence the test.
    if (auto* w = m_v->control(f("Cod")); w && w->isEnabled()) m_v->foco(f("Cod"));
}

// ---- other windows ----

bool ListasTercero::ventanaBarra(const QString& ventana) {
    db::Sesion& s = db::sesion();
    // The type and code are left in the session before the window opens, and the class and series
    // are emptied so that values from an earlier use do not carry over.
    if (ventana == m_d.ventanaDocumentos) {
        s.TipoDocumento = m_d.tipo;
        s.ClaseDocumento.clear();
        s.SerieDocumento.clear();
        s.PersonaDocumento = m_v->codigo();
        m_v->abreVentana(ventana, true);
        return true;
    }
    if (ventana == QLatin1String("FGrafBar")) {
        // Counts as handled although nothing opens: this chart needs a code unless the definition
        // says otherwise.
        if (m_v->codigo().isEmpty() && !m_d.graficoSinCodigo) return true;
        // The first function hands the type and code over through the session; the second clears
        // them, so they do not reach another window.
        m_v->abreVentana(
            ventana, true,
            [this] {
                db::sesion().TipoDocumento = m_d.tipoGrafico;
                db::sesion().CodigoPasado = m_v->codigo();
            },
            [] {
                db::sesion().TipoDocumento.clear();
                db::sesion().CodigoPasado.clear();
            });
        return true;
    }
    // False means the name is not one of the two handled here.
    return false;
}

// ---- agenda ----

bool ListasTercero::teclaVentana(forms::Evento& e) {
    const QString activo = m_v->nombreControlActivo();
    // The two grids deal with their own keys, including Escape, in the handlers set by `instala`;
    // true keeps the window from acting on them as well.
    if (activo == QLatin1String("lstBusqueda") || activo == QLatin1String("lstMov")) return true;
    // The agenda exists only if `creaAgenda` was called, so the pointer is tested first. Escape
    // then closes the agenda and not the window.
    if (e.tecla == Qt::Key_Escape && m_agenda && m_agenda->isVisible()) {
        e.descartar();
        m_agenda->hide();
        m_v->foco(f("Cod"));
        return true;
    }
    return false;
}

void ListasTercero::muestraAgenda() {
    // Works as a switch: a second call hides the list. `creaAgenda` must have been called before.
    if (m_agenda->isVisible()) {
        m_agenda->hide();
        return;
    }
    const db::Sesion& s = db::sesion();
    if (!s.dbAgenda.isOpen()) return;
    QString sql = "SELECT FecApunte, FecAviso, FecVto, Descripcion, Documento, Estado, UseCod, IdAge "
                  "FROM Agenda WHERE Tipo = ? AND AgendaCod = ?";
    // In the order of the marks in the statement; the user's code, when added, goes third in both.
    QVariantList params{m_d.tipo, m_v->codigo()};
    // The supervisor sees every user's entries, any other user only his own.
    if (!shell::EsSupervisor(s.UsuarioActual)) {
        sql += " AND UseCod = ?";
        params << s.UsuarioActual;
    }
    sql += " ORDER BY IdAge";
    try {
        auto fuente = forms::FuenteDao::consulta(s.dbAgenda, sql, params);
        // With no entries the list stays hidden and no message is given.
        if (fuente->numeroFilas() == 0) return;
        m_agenda->setFuente(fuente);
        m_agenda->setColumnas({columna("FecApunte", "Fecha", "dd/mm/yy"), columna("FecAviso", "Aviso", "dd/mm/yy"),
                               columna("FecVto", "Vencimiento", "dd/mm/yy"),
                               columna("Descripcion", "Descripcion", QString(), 300), columna("Documento", "Documento"),
                               columna("Estado", "Estado"), columna("UseCod", "Usuario")});
        // Each of these holds height, left, top and width, in that order and in twips. The width
        // is cut to three quarters, so 400 pixels become 300.
        const auto& g = forms::modoPantalla() == 2 ? m_d.agenda2 : m_d.agenda1;
        m_agenda->setGeometry(forms::twipsAPixeles(g[1]), forms::twipsAPixeles(g[2]),
                              forms::twipsAPixeles(g[3]) * 3 / 4, forms::twipsAPixeles(g[0]));
        m_agenda->show();
        // Brings the list above the other controls of its parent, which would otherwise cover it.
        m_agenda->raise();
        if (fuente->numeroFilas() > 1) m_agenda->refrescaFinal();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

// ---- ledger extract ----------------------------------------------------------------------------

void ListasTercero::borraExtracto() {
    const db::Sesion& s = db::sesion();
    if (!s.dbEmpresa.isOpen()) return;
    try {
        // HistoCon is shared by the users, so only the rows marked with the current one are
        // removed. An error is ignored, and the grid is read again either way, showing what is
        // really left.
        s.dbEmpresa.execute("DELETE FROM HistoCon WHERE HistoUsu = ?", {s.UsuarioActual});
    } catch (const dao::DaoError&) {
    }
    leeExtracto();
}

void ListasTercero::leeExtracto() {
    const db::Sesion& s = db::sesion();
    // Covers a closed company database and windows without a ledger grid.
    if (!s.dbEmpresa.isOpen() || !m_conta) return;
    try {
        m_conta->setFuente(forms::FuenteDao::consulta(
            s.dbEmpresa, "SELECT * FROM HistoCon WHERE HistoUsu = ? ORDER BY IdHis", {s.UsuarioActual}));
        m_conta->setColumnas({columna("DiaCod", "Diario"), columna("DiaFec", "Fecha", "dd/mm/yy"),
                              columna("HisAsi", "Asiento"), columna("MaeCod", "Cuenta"), columna("HisDoc", "Docum."),
                              columna("HisTFij", "T.Fijo"), columna("HisTVar", "Concepto", QString(), 200),
                              columna("HisDeb", "Debe", s.FormatoImporte), columna("HisHab", "Haber", s.FormatoImporte),
                              columna("HisCon", "Contrapartida")});
    } catch (const dao::DaoError&) {
    }
}

void ListasTercero::extractoContable(const QString& cuenta) {
    const db::Sesion& s = db::sesion();
    // Without an account or a linked accounting company there is nothing to extract, and the
    // method ends without a message.
    if (cuenta.isEmpty() || s.EmpresaEnlazada.isEmpty()) return;
    if (!db::CompruebaEnlaceContable(s.EmpresaEnlazada)) return;
    ExtraeHistoricoContable(s.EmpresaEnlazada, cuenta);
}

void ListasTercero::cuentaContable(const QString& iban, bool sinEnlace) {
    const db::Sesion& s = db::sesion();
    // Writing into the accounting program needs the accounting right, like reading its ledger.
    if (!s.AccesoContable) return;
    const QString cuenta = m_v->texto(f("Cta")).trimmed();
    // `sinEnlace` lets the call go on with no linked company, but the link check on the next line
    // still has to succeed.
    if (cuenta.isEmpty() || (s.EmpresaEnlazada.isEmpty() && !sinEnlace)) return;
    if (!db::CompruebaEnlaceContable(s.EmpresaEnlazada)) return;
    // Filled from the boxes on screen, not from the stored record, so changes not yet saved are
    // sent too. The IBAN comes from the caller because the window has it split in boxes.
    db::DatosCuentaContable d;
    d.empresa = s.EmpresaEnlazada;
    d.cuenta = cuenta;
    d.crearOActualizar = true;
    d.nombre = m_v->texto(f("Nom"));
    d.domicilio = m_v->texto(f("Dom"));
    d.poblacion = m_v->texto(f("Pob"));
    d.provincia = m_v->texto(f("Pro"));
    d.postal = m_v->texto(f("Pos"));
    d.nif = m_v->texto(f("Dni"));
    d.contacto = m_v->texto(f("Per"));
    d.telefono = m_v->texto(f("Tel1"));
    d.fax = m_v->texto(f("Fax"));
    d.movil = m_v->texto(f("Tel2"));
    // Cut to 50 characters; a longer address loses its end.
    d.email = m_v->texto(f("EMail")).left(50);
    d.observaciones = m_v->texto(f("Obs"));
    d.pais = m_v->texto(f("NPais"));
    d.paisBanco = m_v->texto(f("NPaisBan"));
    d.iban = iban;
    d.swift = m_v->texto(f("SWIFT"));
    db::CreaCuentaContable(d);
}

// Copies the ledger entries of one account from the accounting database to the user's rows in
// HistoCon. They are first read into memory and that database is closed, and only then is the
// company's table written, so a failed read leaves the previous extract as it was.
bool ListasTercero::ExtraeHistoricoContable(const QString& empresa, const QString& cuenta) {
    db::Sesion& s = db::sesion();
    const QString carpeta = os::buscaRutaExistente(s.CarpetaContabilidad, empresa);
    // Empty when either the company's folder or the file in it is not found; the read below turns
    // that into an error.
    const QString ruta = carpeta.isEmpty() ? QString() : os::buscaRutaExistente(carpeta, "DatCon.mdb");
    QList<QVariantList> filas;
    // Used both for the SELECT and for writing, so value `i` of a row belongs to name `i`. A field
    // added here must exist in both Historico and HistoCon.
    const QStringList campos = {"DiaCod", "DiaFec", "HisAsi", "MaeCod", "HisDoc", "HisTFij", "HisTVar", "HisDeb",
                                "HisHab", "HisCon", "HisPun", "AplCod", "IvaKey1", "CarKey1", "DiaGen", "HisFecC",
                                "HisObs", "HisDocum", "HisObsDoc", "HisCB", "HisRem", "HisAbo"};
    const bool leido = MaestroBase::reintenta([&] {
        // The block can be run again after an error, and rows left from a broken attempt would
        // then appear twice.
        filas.clear();
        // Thrown inside the block so that a missing file takes the same path as any other database
        // error.
        if (ruta.isEmpty())
            throw dao::DaoError(dao::err::FileNotFoundDb, dao::DaoError::standardDescription(dao::err::FileNotFoundDb, {"DatCon.mdb"}));
        // The accounting database is opened shared and only read.
        dao::Database conta = dao::Database::open(ruta, false, true, ";PWD=" + s.ClaveBaseEmpresa);
        dao::Recordset r = conta.openRecordset(
            "SELECT " + campos.join(", ") + " FROM Historico WHERE MaeCod = ? ORDER BY DiaFec, HisAsi, idHis",
            {cuenta}, dao::RecordsetType::Snapshot);
        for (; !r.eof(); r.moveNext()) filas << r.values();
        r.close();
        conta.close();
    });
    // The old rows have not been deleted at this point, so they remain in the table and in the
    // grid.
    if (!leido) return false;
    // The user's rows are replaced in one transaction: an extract is whole or not there.
    const bool ok = MaestroBase::reintenta([&] {
        dao::Transaction t(s.dbEmpresa);
        s.dbEmpresa.execute("DELETE FROM HistoCon WHERE HistoUsu = ?", {s.UsuarioActual});
        dao::Recordset h = s.dbEmpresa.openTable("HistoCon");
        for (const QVariantList& fila : filas) {
            h.addNew();
            // The mark by which the other methods find and delete the rows; it is not among the
            // fields copied.
            h.setValue("HistoUsu", s.UsuarioActual);
            for (int i = 0; i < campos.size(); ++i) h.setValue(campos[i], fila.value(i));
            h.update();
        }
        h.close();
        // Comes after the table is closed and the last row written; until then the deletion above
        // is not final either.
        t.commit();
    });
    // Read again even when writing failed, so the grid shows what the table holds.
    leeExtracto();
    // An account without entries leaves an empty extract and the focus where it was.
    if (filas.isEmpty()) return ok;
    // From here on the window must have called `creaContable`.
    if (m_conta->numeroFilas() >= 2) m_conta->refrescaFinal();
    m_v->foco(m_d.botonExtracto);
    return ok;
}

}  // namespace masters
