/*
 * Shows and edits the rows of a FuenteFilas in a Qt table view. Rejilla owns a ModeloRejilla that
 * turns source values into texts, ticks, alignment and colours. An edit runs from the delegate
 * through setData to escribeCelda, which fires events to the enclosing FormBase around the write;
 * a refused text returns to the editor through state kept in the model. The model caches the row
 * count and field indexes, so cuentaFilas must run again, inside a model reset, when the source or
 * the columns change. RejillaFija is a separate table that holds its own texts.
 */
#include "platform/forms/Rejilla.h"

#include "platform/forms/FormBase.h"
#include "platform/forms/Geometria.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace forms {

// Splits the field name into parts, drops the first as a prefix and translates the rest word by
// word. "HisIva" gives "IVA" and "AuxCuo1" gives "Cuota 1"; a part missing from the table stays as
// written.
QString tituloLegible(const QString& campo) {
    // The parts of a field name: "HisIva" -> His, Iva; "AuxCuo1" -> Aux, Cuo, 1.
    static const QRegularExpression partes(
        QStringLiteral("[A-Z\u00D1]?[a-z\u00F1]+|[A-Z\u00D1]+(?![a-z])|[0-9]+"));
    QStringList p;
    for (auto it = partes.globalMatch(campo); it.hasNext();) p << it.next().captured();
    // A name with a single part has no prefix to drop, and one with a space is already a caption,
    // so both are returned untouched.
    if (p.size() < 2 || campo.contains(QLatin1Char(' '))) return campo;
    if (p.first().compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Nº");
    static const QHash<QString, QString> kPalabras{
        {"iva", "IVA"},          {"mar", "Marca"},        {"nom", "Nombre"},
        {"cod", "Código"},       {"fec", "Fecha"},        {"imp", "Importe"},
        {"can", "Cantidad"},     {"pre", "Precio"},       {"ref", "Referencia"},
        {"des", "Descripción"},  {"dto", "Dto."},         {"alm", "Almacén"},
        {"ser", "Serie"},        {"num", "Número"},       {"est", "Estado"},
        {"usu", "Usuario"},      {"emp", "Empresa"},      {"tex", "Texto"},
        {"cif", "C.I.F."},       {"pob", "Población"},    {"dom", "Domicilio"},
        {"tel", "Teléfono"},     {"ven", "Vencimiento"},  {"ban", "Banco"},
        {"age", "Agente"},       {"fac", "Factura"},      {"rem", "Remesa"},
        {"cta", "Cuenta"},       {"lin", "Línea"},        {"uni", "Unidades"},
        {"bul", "Bultos"},       {"por", "%"},            {"obs", "Observaciones"},
        {"con", "Concepto"},     {"tot", "Total"},        {"bru", "Bruto"},
        {"net", "Neto"},         {"cuo", "Cuota"},        {"pag", "Pago"},
        {"cob", "Cobro"},        {"tip", "Tipo"},         {"fam", "Familia"},
        {"art", "Artículo"},     {"cli", "Cliente"},      {"pro", "Proveedor"},
        {"pai", "País"},         {"doc", "Documento"},    {"ped", "Pedido"},
        {"alb", "Albarán"},      {"sal", "Saldo"},        {"rie", "Riesgo"},
        {"per", "Código"},       {"ope", "Operario"},     {"zon", "Zona"},
        {"rec", "Recargo"},      {"base", "Base"},        {"liq", "Liquidación"},
    };
    QStringList r;
    for (int i = 1; i < p.size(); ++i) r << kPalabras.value(p[i].toLower(), p[i]);
    return r.join(QLatin1Char(' '));
}

QString tituloColumna(const ColumnaRejilla& c) {
    // A caption that is only the field's name reads as the field's meaning.
    if (c.titulo.trimmed().isEmpty() || c.titulo.trimmed() == c.campo)
        return tituloLegible(c.campo);
    return c.titulo;
}


namespace {

// Three-way comparison used for sorting. A null ranks below a value: with only a null the result
// is 0 - 1 = -1, and two nulls give 0. The type of a alone picks the numeric, date or text
// comparison, and b is converted to match.
int comparaValores(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return int(!a.isNull()) - int(!b.isNull());
    const auto ta = a.typeId();
    const bool numA = ta == QMetaType::Int || ta == QMetaType::LongLong || ta == QMetaType::Double ||
                      ta == QMetaType::Bool || ta == QMetaType::UInt || ta == QMetaType::ULongLong;
    if (numA) {
        // Whole numbers are compared as doubles too, so 64-bit values beyond 2^53 that differ only
        // in their last digits can compare equal.
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == QMetaType::QDate || ta == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

bool esNumero(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Ignores case and gives -1 when no field matches. The loop doesn't stop at the first match, so
// when a name is repeated the last field with it wins.
int FuenteFilas::indiceCampo(const QString& nombre) const {
    const QStringList nombres = campos();
    int indice = -1;
    for (int k = 0; k < nombres.size(); ++k)
        if (nombres[k].compare(nombre, Qt::CaseInsensitive) == 0) indice = k;
    return indice;
}

// ---- FuenteMemoria ---------------------------------------------------------------------------

FuenteMemoria::FuenteMemoria(QStringList campos, QList<QVariantList> filas)
    : m_campos(std::move(campos)), m_filas(std::move(filas)) {}

bool FuenteMemoria::ordena(const QString& campo, bool ascendente) {
    const int c = m_campos.indexOf(campo);
    if (c < 0) return false;
    // The sort is stable: rows with equal values keep their earlier order, so sorting by one field
    // and then by another leaves the first as the secondary order. Descending swaps the test
    // instead of reversing the list, which keeps that property; nulls then come last.
    std::stable_sort(m_filas.begin(), m_filas.end(), [c, ascendente](const auto& a, const auto& b) {
        const int r = comparaValores(a.value(c), b.value(c));
        return ascendente ? r < 0 : r > 0;
    });
    return true;
}

bool FuenteMemoria::escribe(int i, const QString& campo, const QVariant& valor) {
    const int c = m_campos.indexOf(campo);
    if (c < 0 || i < 0 || i >= m_filas.size()) return false;
    // A row may hold fewer values than there are fields. It is padded with nulls first, because
    // assigning by index needs the position to exist.
    QVariantList& f = m_filas[i];
    while (f.size() < m_campos.size()) f.append(QVariant());
    f[c] = valor;
    return true;
}

// Builds the row in field order; a field missing from the map becomes a null, and map keys that
// are not fields are ignored. The row goes at the end, so the index returned is the new size less
// one.
int FuenteMemoria::inserta(const QVariantMap& valores) {
    QVariantList f;
    for (const QString& c : m_campos) f.append(valores.value(c));
    m_filas.append(f);
    return int(m_filas.size()) - 1;
}

bool FuenteMemoria::borra(int i) {
    if (i < 0 || i >= m_filas.size()) return false;
    m_filas.removeAt(i);
    return true;
}

// ---- the model -------------------------------------------------------------------------------

class ModeloRejilla : public QAbstractTableModel {
public:
    explicit ModeloRejilla(Rejilla* r) : QAbstractTableModel(r), m_rejilla(r) {}

    int rowCount(const QModelIndex& p = {}) const override {
        if (p.isValid() || !m_fuente) return 0;
        // The new row, when enabled, sits just after the source's rows, at index m_filasFuente.
        // With 5 source rows the count is 6 and the new row is 5. It has no counterpart in the
        // source, so code that reads values must stop before it.
        return m_filasFuente + (m_filaNueva ? 1 : 0);
    }
    int columnCount(const QModelIndex& p = {}) const override {
        return p.isValid() ? 0 : int(m_columnas.size());
    }

    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && s < m_columnas.size())
            return tituloColumna(m_columnas[s]);
        // The row header is blank except for the asterisk on the new row; returning an empty value
        // here also keeps Qt's default row numbers from showing.
        if (o == Qt::Vertical && role == Qt::DisplayRole)
            return (m_filaNueva && s == m_filasFuente) ? QVariant("*") : QVariant();
        return QAbstractTableModel::headerData(s, o, role);
    }

    // The value as the source gives it, without format or value texts. An invalid QVariant comes
    // back for the new row, for positions out of range and for a column whose field the source
    // lacks.
    QVariant valorCrudo(int fila, int col) const {
        if (!m_fuente || fila < 0 || fila >= m_filasFuente || col < 0 || col >= m_columnas.size())
            return {};
        const int c = m_indiceCampo.value(col, -1);
        if (c < 0) return {};
        return m_fuente->valor(fila, c);
    }

    // The text the source keeps for a cell, nullptr when it keeps none (see textoPrestado).
    const QString* textoGuardado(int fila, int col, bool& nulo) const {
        if (!m_fuente || fila < 0 || fila >= m_filasFuente || col < 0 || col >= m_columnas.size()) return nullptr;
        const int c = m_indiceCampo.value(col, -1);
        return c < 0 ? nullptr : m_fuente->textoPrestado(fila, c, nulo);
    }

    // Tries the cheapest way to the text first: a string lent by the source, then a lent value,
    // then a copy. Formats and value texts are applied after that, so each way ends in the same
    // display rules.
    QString texto(int fila, int col) const {
        if (col < 0 || col >= m_columnas.size()) return {};
        const ColumnaRejilla& cd = m_columnas[col];
        // A text the source keeps as a text is shown as it is, or by its value text.
        bool nulo = false;
        if (const QString* t = textoGuardado(fila, col, nulo)) {
            if (nulo) return {};
            // A code without an entry in the value texts is shown as itself, not as a blank.
            return cd.valores.isEmpty() ? *t : cd.valores.value(*t, *t);
        }
        // The value where the source keeps it when it can lend it, a copy otherwise.
        QVariant copia;
        const QVariant* p = nullptr;
        if (m_fuente && fila >= 0 && fila < m_filasFuente && col >= 0 && col < m_columnas.size()) {
            const int c = m_indiceCampo.value(col, -1);
            if (c < 0) return {};
            p = m_fuente->valorPrestado(fila, c);
        }
        if (!p) {
            copia = valorCrudo(fila, col);
            p = &copia;
        }
        const QVariant& v = *p;
        // Most cells are texts shown as they are.
        if (v.typeId() == QMetaType::QString && cd.valores.isEmpty()) return *static_cast<const QString*>(v.constData());
        if (v.isNull()) return {};
        if (!cd.valores.isEmpty()) return cd.valores.value(v.toString(), v.toString());
        // A boolean has no text because data() draws it as a tick through CheckStateRole.
        if (v.typeId() == QMetaType::Bool) return {};
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
            const QDate d = v.toDate();
            // Without a format a date shows a two-digit year: 5 March 2024 reads 05/03/24. The
            // time part of a QDateTime is dropped before formatting, so a format can't bring it
            // back.
            return cd.formato.isEmpty() ? d.toString("dd/MM/yy") : vb::Format(d, cd.formato);
        }
        if (v.typeId() == QMetaType::Double) return textoDoble(col, *static_cast<const double*>(v.constData()), cd.formato);
        if (esNumero(v) && !cd.formato.isEmpty()) return vb::Format(v.toDouble(), cd.formato);
        return v.toString();
    }

    // The text of a number of a column, shown by the column's format (by its own text without
    // one). The column's last number and text are kept: a column of quantities, prices or
    // discounts often shows the same number row after row, and a page's texts are asked for
    // one cell after another. The same bits under the same format give the same text.
    QString textoDoble(int col, double d, const QString& formato) const {
        // Grows on demand to reach this column. The entries are not cleared when the columns
        // change; comparing the format as well as the number is what keeps an old entry from being
        // shown under a new column's format.
        if (m_ultimoNumero.size() <= size_t(col)) m_ultimoNumero.resize(size_t(col) + 1);
        UltimoNumero& u = m_ultimoNumero[size_t(col)];
        // Compares bits and not values: 0.0 and -0.0 count as different, since their texts may
        // differ, while a NaN matches itself and can be reused.
        if (u.hay && std::memcmp(&u.valor, &d, sizeof d) == 0 && u.formato == formato) return u.texto;
        u.texto = formato.isEmpty() ? QVariant(d).toString() : vb::Format(d, formato);
        u.valor = d;
        u.formato = formato;
        u.hay = true;
        return u.texto;
    }

    // The row's style is the base and the cell's style is laid over it. Only valid colours replace
    // the row's, and bold can be added but not removed: a row with a yellow background and a cell
    // that sets only red text gives red on yellow.
    EstiloCelda estilo(int fila, int col) const {
        EstiloCelda e;
        // The new row gets the default style. This test also protects the call to the source
        // below, because cuentaFilas sets the row count to 0 when there is no source.
        if (fila >= m_filasFuente) return e;
        if (m_estiloFila) e = m_estiloFila(fila, m_fuente->fila(fila));
        if (m_estiloCelda) {
            const EstiloCelda c = m_estiloCelda(fila, col, valorCrudo(fila, col));
            if (c.fondo.isValid()) e.fondo = c.fondo;
            if (c.texto.isValid()) e.texto = c.texto;
            if (c.negrita) e.negrita = true;
        }
        return e;
    }

    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid()) return {};
        const int fila = i.row(), col = i.column();
        const ColumnaRejilla& cd = m_columnas[col];
        const bool nueva = fila >= m_filasFuente;
        switch (role) {
        case Qt::DisplayRole:
            return nueva ? QString() : texto(fila, col);
        case Qt::EditRole: {
            const QVariant v = valorCrudo(fila, col);
            // A formatted number is edited in the form it is shown in. setData compares the typed
            // text with this same role, so an editor closed without changes is recognised as
            // unchanged and does not write back a rounded number.
            if (esNumero(v) && !cd.formato.isEmpty()) return texto(fila, col);
            return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
        }
        case Qt::CheckStateRole: {
            if (nueva) return {};
            bool nulo = false;
            // A lent text can't be a boolean, so the value need not be fetched. A column flagged
            // marca skips this shortcut, since it shows a tick whatever the type of its values.
            if (!cd.marca && textoGuardado(fila, col, nulo)) return {};  // a text: no tick
            const QVariant v = valorCrudo(fila, col);
            if (cd.marca || v.typeId() == QMetaType::Bool)
                return v.toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        }
        case Qt::TextAlignmentRole: {
            // The column's own alignment comes first. Otherwise numbers go right and the rest
            // left; a number replaced by value texts reads as a word and also goes left.
            if (cd.alineacion) return int(cd.alineacion | Qt::AlignVCenter);
            bool nulo = false;
            if (!nueva && textoGuardado(fila, col, nulo)) return int(Qt::AlignLeft | Qt::AlignVCenter);  // a text
            const QVariant v = nueva ? QVariant() : valorCrudo(fila, col);
            if (esNumero(v) && cd.valores.isEmpty()) return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
        case Qt::BackgroundRole: {
            const EstiloCelda e = estilo(fila, col);
            return e.fondo.isValid() ? QVariant(e.fondo) : QVariant();
        }
        case Qt::ForegroundRole: {
            const EstiloCelda e = estilo(fila, col);
            return e.texto.isValid() ? QVariant(e.texto) : QVariant();
        }
        case Qt::FontRole: {
            if (!m_estiloFila && !m_estiloCelda) return {};
            const EstiloCelda e = estilo(fila, col);
            if (!e.negrita) return {};
            QFont f = m_rejilla->font();
            f.setBold(true);
            return f;
        }
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& i) const override {
        if (!i.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        const ColumnaRejilla& cd = m_columnas[i.column()];
        const bool nueva = i.row() >= m_filasFuente;
        // Editing needs the grid, the column and the source to allow it, and the blocking function
        // not to object. That function receives -1 as the row for the new row, not its index in
        // the model.
        const bool escribible = !m_soloLectura && !cd.bloqueada && m_fuente && m_fuente->editable() &&
                                !(m_celdaBloqueada && m_celdaBloqueada(nueva ? -1 : i.row(), i.column()));
        if (!escribible) return f;
        if (cd.marca) {
            // A tick column can't be ticked on the new row, so a new record has to be started from
            // a cell that takes text.
            if (!nueva) f |= Qt::ItemIsUserCheckable;
        } else {
            f |= Qt::ItemIsEditable;
        }
        return f;
    }

    // Returns true when the value is accepted or unchanged. The flag is cleared on entry because
    // the delegate reads it straight after this call, and a refusal left from an earlier edit
    // would reopen the wrong editor.
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        m_rechazado = false;
        if (!i.isValid()) return false;
        QVariant valor = v;
        // The view sends a check state here, but sources store booleans, so it is converted before
        // writing.
        if (role == Qt::CheckStateRole) valor = (v.toInt() == Qt::Checked);
        else if (role != Qt::EditRole) return false;
        else if (valor.toString() == data(i, Qt::EditRole).toString() && i.row() < m_filasFuente)
            return true;  // nothing changed
        const bool ok = m_rejilla->escribeCelda(i.row(), i.column(), valor);
        // Only typed text is remembered for another try; a refused tick has no editor to return
        // to.
        if (!ok && role == Qt::EditRole) {
            m_rechazado = true;
            m_textoRechazado = v.toString();
            m_indiceRechazado = QPersistentModelIndex(i);
        }
        return ok;
    }

    // The reset calls are protected in Qt's model class, so these two let Rejilla bracket its
    // changes to the model. They must be paired and not nested with recarga, which does its own
    // reset. A reset also drops the view's current cell, which callers have to set again.
    void empieza() { beginResetModel(); }
    void termina() { endResetModel(); }

    // With leerFuente false the source is not asked to reload: that suits callers that have just
    // inserted or deleted through it and only need the rows counted again.
    void recarga(bool leerFuente) {
        beginResetModel();
        if (m_fuente && leerFuente) m_fuente->recarga();
        cuentaFilas();
        endResetModel();
    }

    // Tells the source which fields the columns use, then counts its rows and resolves each column
    // to a field index. Callers run it between beginResetModel and endResetModel, because the row
    // count can change here. Without a source the count is 0 and the indexes stay at -1.
    void cuentaFilas() {
        m_indiceCampo.fill(-1, m_columnas.size());
        if (m_fuente) {
            QStringList usados;
            for (const ColumnaRejilla& c : m_columnas) usados << c.campo;
            m_fuente->usaCampos(usados);
        }
        m_filasFuente = m_fuente ? m_fuente->numeroFilas() : 0;
        if (!m_fuente) return;
        for (int c = 0; c < m_columnas.size(); ++c) m_indiceCampo[c] = m_fuente->indiceCampo(m_columnas[c].campo);
    }

    Rejilla* m_rejilla;
    std::shared_ptr<FuenteFilas> m_fuente;
    QList<ColumnaRejilla> m_columnas;
    QList<int> m_indiceCampo;  // column -> index in the source's fields (-1: none)
    // Cached count of the source's rows, without the new row. Rows added straight to the source
    // stay out of sight until cuentaFilas runs.
    int m_filasFuente = 0;
    bool m_filaNueva = false;
    bool m_soloLectura = false;
    std::function<EstiloCelda(int, const QVariantList&)> m_estiloFila;
    std::function<EstiloCelda(int, int, const QVariant&)> m_estiloCelda;
    std::function<bool(int, int)> m_celdaBloqueada;
    struct UltimoNumero {
        bool hay = false;
        double valor = 0;
        QString formato, texto;
    };
    mutable std::vector<UltimoNumero> m_ultimoNumero;  // per column (see textoDoble)
    // These three carry a refusal from setData to the delegate: whether the last write failed, the
    // text typed and the cell it belongs to. The index is persistent so that it follows its row or
    // becomes invalid if the model is reset.
    bool m_rechazado = false;
    QString m_textoRechazado;
    QPersistentModelIndex m_indiceRechazado;
};

namespace {
// Editing delegate: a refused value keeps the typed text in the cell being edited.
class DelegadoRejilla : public QStyledItemDelegate {
public:
    DelegadoRejilla(Rejilla* r, ModeloRejilla* m) : QStyledItemDelegate(r), m_rejilla(r), m_modelo(m) {}

    // When the cell being opened is the one refused, the editor gets the rejected text instead of
    // the stored value. The index is cleared at once, so the text is offered a single time and the
    // next opening shows the stored value.
    void setEditorData(QWidget* editor, const QModelIndex& i) const override {
        if (m_modelo->m_indiceRechazado.isValid() && m_modelo->m_indiceRechazado == i) {
            if (auto* le = qobject_cast<QLineEdit*>(editor)) {
                le->setText(m_modelo->m_textoRechazado);
                m_modelo->m_indiceRechazado = QPersistentModelIndex();
                return;
            }
        }
        QStyledItemDelegate::setEditorData(editor, i);
    }

    // The base class calls the model's setData, which leaves m_rechazado set on a refusal. The
    // current editor is still closing at this point, so reopening waits for the event loop. The
    // guarded pointer and the persistent index cover the grid being destroyed or the cell
    // disappearing meanwhile.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& i) const override {
        QStyledItemDelegate::setModelData(editor, model, i);
        if (m_modelo->m_rechazado) {
            QPointer<Rejilla> r(m_rejilla);
            QPersistentModelIndex pi(i);
            QTimer::singleShot(0, m_rejilla, [r, pi] {
                if (!r || !pi.isValid()) return;
                r->setCurrentIndex(pi);
                r->edit(pi);
            });
        }
    }

private:
    Rejilla* m_rejilla;
    ModeloRejilla* m_modelo;
};
}  // namespace

// ---- Rejilla ---------------------------------------------------------------------------------

Rejilla::Rejilla(const QString& nombre, QWidget* parent) : QTableView(parent) {
    setObjectName(nombre);
    m_modelo = new ModeloRejilla(this);
    setModel(m_modelo);
    setItemDelegate(new DelegadoRejilla(this, m_modelo));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Without tracking, Qt reports moves only while a button is held, and the cell under the
    // pointer kept by mouseMoveEvent would go stale.
    setMouseTracking(true);
    setWordWrap(false);
    setTabKeyNavigation(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(18);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    // Qt's click signals become events for the form. Both are emitted after the mouse handlers
    // below have stored the cell under the pointer.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) {
        Evento e;
        e.tipo = TipoEvento::Click;
        e.fila = i.row();
        e.columna = i.column();
        dispara(e);
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        Evento e;
        e.tipo = TipoEvento::DblClick;
        e.fila = i.row();
        e.columna = i.column();
        dispara(e);
    });
}

Rejilla::~Rejilla() = default;

// Climbs the parents to the nearest FormBase, so the grid may sit inside frames or tabs. Gives
// nullptr when it is in no form.
FormBase* Rejilla::formulario() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* f = qobject_cast<FormBase*>(p)) return f;
    return nullptr;
}

// Fills in the sender's data and passes the event to the form. Callers read cancelar and valor
// back from the same object afterwards; in a grid outside any form they are unchanged, so nothing
// is cancelled.
void Rejilla::dispara(Evento& e) {
    e.control = this;
    e.nombre = objectName();
    e.indice = indiceControl(this);
    if (FormBase* f = formulario()) f->disparar(e);
}

void Rejilla::setColumnas(const QList<ColumnaRejilla>& columnas) {
    m_modelo->empieza();
    m_modelo->m_columnas = columnas;
    m_modelo->cuentaFilas();
    m_modelo->termina();
    ajustaColumnas();
}

const QList<ColumnaRejilla>& Rejilla::columnas() const { return m_modelo->m_columnas; }

// Points into the model's own list, so it must not be kept across setColumnas or setFuente, which
// may replace that list. Changes made through it don't reset the model or adjust widths by
// themselves.
ColumnaRejilla* Rejilla::columna(const QString& campo) {
    const int i = indiceColumna(campo);
    return i >= 0 ? &m_modelo->m_columnas[i] : nullptr;
}

int Rejilla::indiceColumna(const QString& campo) const {
    for (int i = 0; i < m_modelo->m_columnas.size(); ++i)
        if (m_modelo->m_columnas[i].campo.compare(campo, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A grid without columns gets one for each field of the source. Those columns then stay: a later
// source with other fields keeps them unless setColumnas is called first. The grid shares
// ownership of the source, and the first row becomes current when there is one.
void Rejilla::setFuente(std::shared_ptr<FuenteFilas> fuente) {
    if (m_modelo->m_columnas.isEmpty() && fuente) {
        QList<ColumnaRejilla> cols;
        for (const QString& c : fuente->campos()) {
            ColumnaRejilla col;
            col.campo = c;
            cols.append(col);
        }
        m_modelo->m_columnas = cols;
    }
    m_modelo->empieza();
    m_modelo->m_fuente = std::move(fuente);
    m_modelo->cuentaFilas();
    m_modelo->termina();
    ajustaColumnas();
    if (numeroFilas() > 0) setFilaActual(0);
}

FuenteFilas* Rejilla::fuente() const { return m_modelo->m_fuente.get(); }

// A stated width is scaled with the letters: 100 at a scale of 1.5 gives 150. Without one, the
// widest of the caption and the first 30 rows is taken, plus 16 pixels of margin, up to 400. A
// caption of 60 and a longest text of 90 give 106.
void Rejilla::ajustaColumnas() {
    const auto& cols = m_modelo->m_columnas;
    for (int c = 0; c < cols.size(); ++c) {
        setColumnHidden(c, cols[c].oculta);
        if (cols[c].oculta) continue;
        if (cols[c].ancho > 0) {
            setColumnWidth(c, qRound(cols[c].ancho * escalaLetras()));
        } else {
            int ancho = anchoTexto(tituloColumna(cols[c])) + 16;
            const int muestras = qMin(numeroFilas(), 30);
            for (int f = 0; f < muestras; ++f) ancho = qMax(ancho, anchoTexto(textoCelda(f, c)) + 16);
            setColumnWidth(c, qMin(ancho, 400));
        }
    }
}

// Remembers measured widths, since the same texts are measured again whenever the columns are
// adjusted. Widths hold for one font only, so a font change empties the cache; it is also emptied
// at 4096 entries to bound its memory.
int Rejilla::anchoTexto(const QString& texto) {
    if (font() != m_fuenteAnchos) {
        m_anchosTexto.clear();
        m_fuenteAnchos = font();
    }
    if (const auto it = m_anchosTexto.constFind(texto); it != m_anchosTexto.constEnd()) return *it;
    if (m_anchosTexto.size() >= 4096) m_anchosTexto.clear();
    const int ancho = fontMetrics().horizontalAdvance(texto);
    m_anchosTexto.insert(texto, ancho);
    return ancho;
}

// Read-only also changes how the grid selects: whole rows, as in a list to choose from, instead of
// single cells. The model's flag matters besides the triggers, because flags() uses it to refuse
// ticks too.
void Rejilla::setSoloLectura(bool s) {
    m_modelo->m_soloLectura = s;
    setSelectionBehavior(s ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setEditTriggers(s ? QAbstractItemView::NoEditTriggers
                      : (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed));
}

void Rejilla::setFilaNueva(bool f) {
    m_modelo->empieza();
    m_modelo->m_filaNueva = f;
    m_modelo->termina();
}
bool Rejilla::filaNueva() const { return m_modelo->m_filaNueva; }

// Setting it again re-arms the discard, even if a first key or click was already used up.
void Rejilla::setDescartarPrimeraTecla(bool d) {
    m_descartarPrimera = d;
    m_primeraHecha = false;
}

// True once per arming, for the key to be thrown away. mousePressEvent uses up the same flag, so
// either the first key or the first click is discarded, not both.
bool Rejilla::consumePrimeraTecla() {
    if (!m_descartarPrimera || m_primeraHecha) return false;
    m_primeraHecha = true;
    return true;
}

// Styles are asked for while painting, so a repaint is enough and the current cell is kept, which
// a model reset would lose.
void Rejilla::setEstiloFila(std::function<EstiloCelda(int, const QVariantList&)> f) {
    m_modelo->m_estiloFila = std::move(f);
    viewport()->update();
}
void Rejilla::setEstiloCelda(std::function<EstiloCelda(int, int, const QVariant&)> f) {
    m_modelo->m_estiloCelda = std::move(f);
    viewport()->update();
}

void Rejilla::setCeldaBloqueada(std::function<bool(int, int)> f) { m_modelo->m_celdaBloqueada = std::move(f); }

// The strip must share the grid's parent, because rectanguloFila gives coordinates in that parent.
// It covers the row and grows downwards if it needs more height: a hint of 24 over a row of 20
// gives 24.
void Rejilla::colocaSobreFila(QWidget* tira, int fila) const {
    if (!tira || fila < 0 || fila >= m_modelo->rowCount()) return;
    const QRect r = rectanguloFila(fila);
    tira->setGeometry(r.left(), r.top(), r.width(), qMax(tira->sizeHint().height(), r.height()));
    tira->raise();
    tira->show();
}

int Rejilla::numeroFilas() const { return m_modelo->m_filasFuente; }
// The new row's index equals the number of source rows: with 5 rows, 0 to 4 are data and 5 is the
// new one.
bool Rejilla::esFilaNueva(int fila) const { return m_modelo->m_filaNueva && fila == numeroFilas(); }

int Rejilla::filaActual() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Keeps the current column, or takes the first when there is none. The limit is the model's row
// count, so the new row can be made current; an index out of range is ignored.
void Rejilla::setFilaActual(int fila) {
    if (fila < 0 || fila >= m_modelo->rowCount()) return;
    const int col = qMax(0, columnaActual());
    const QModelIndex i = m_modelo->index(fila, col);
    setCurrentIndex(i);
    scrollTo(i);
}

int Rejilla::columnaActual() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void Rejilla::setColumnaActual(int columna) {
    const int fila = qMax(0, filaActual());
    if (columna >= 0 && columna < m_modelo->columnCount() && m_modelo->rowCount() > 0)
        setCurrentIndex(m_modelo->index(fila, columna));
}

QVariantList Rejilla::valoresFila(int fila) const {
    if (!fuente() || fila < 0 || fila >= numeroFilas()) return {};
    return fuente()->fila(fila);
}

// Looks the field up in the source's own list and not among the columns, taking the first match
// without regard to case. The new row, an unknown field or a row out of range gives an invalid
// value.
QVariant Rejilla::valor(int fila, const QString& campo) const {
    if (!fuente() || fila < 0 || fila >= numeroFilas()) return {};
    const QStringList campos = fuente()->campos();
    for (int c = 0; c < campos.size(); ++c)
        if (campos[c].compare(campo, Qt::CaseInsensitive) == 0) return fuente()->valor(fila, c);
    return {};
}

QVariant Rejilla::valorActual(const QString& campo) const { return valor(filaActual(), campo); }

QString Rejilla::textoCelda(int fila, int columna) const { return m_modelo->texto(fila, columna); }

// Takes viewport coordinates and gives -1 below the last row.
int Rejilla::filaEnPunto(const QPoint& p) const {
    const int r = rowAt(p.y());
    return r;
}
int Rejilla::columnaEnPunto(const QPoint& p) const { return columnAt(p.x()); }

// Spans the full width of the viewport, not just the columns, and is expressed in the parent's
// coordinates, or the grid's own when it has no parent.
QRect Rejilla::rectanguloFila(int fila) const {
    const int y = rowViewportPosition(fila);
    const QRect enVista(0, y, viewport()->width(), rowHeight(fila));
    const QPoint arriba = viewport()->mapTo(parentWidget() ? parentWidget() : (QWidget*)this,
                                            enVista.topLeft());
    return QRect(arriba, enVista.size());
}

// An empty grid has no first row to measure, so the default height is used. Integer division
// leaves out a row shown in part: 210 pixels at 20 each gives 10.
int Rejilla::filasVisibles() const {
    const int alto = rowHeight(0) > 0 ? rowHeight(0) : verticalHeader()->defaultSectionSize();
    return viewport()->height() / qMax(1, alto);
}

int Rejilla::primeraFilaVisible() const { return rowAt(0); }

// A negative column means the current one. The rows move inside the source, so the whole change
// happens within a reset, and the first row becomes current because the old position no longer
// refers to the same record.
bool Rejilla::ordenaPorColumna(int columna, bool ascendente) {
    if (columna < 0) columna = columnaActual();
    if (!fuente() || columna < 0 || columna >= m_modelo->m_columnas.size()) return false;
    m_modelo->empieza();
    const bool ok = fuente()->ordena(m_modelo->m_columnas[columna].campo, ascendente);
    m_modelo->cuentaFilas();
    m_modelo->termina();
    if (numeroFilas() > 0) {
        setCurrentIndex(m_modelo->index(0, columna));
        scrollToTop();
    }
    return ok;
}

void Rejilla::refresca() {
    // The position has to be read before reloading, because the reset clears it. It is then
    // limited to the rows left: from row 9 with 5 rows remaining the grid goes to row 4.
    const int fila = filaActual(), col = columnaActual();
    m_modelo->recarga(true);
    if (m_modelo->rowCount() > 0) {
        const int f = qBound(0, fila, m_modelo->rowCount() - 1);
        setCurrentIndex(m_modelo->index(f, qMax(0, col)));
    }
}

void Rejilla::refrescaFinal() {
    m_modelo->recarga(true);
    // Looks at the source's rows only, so the grid ends on the last record and not on the new row.
    if (numeroFilas() > 0) {
        const QModelIndex i = m_modelo->index(numeroFilas() - 1, qMax(0, columnaActual()));
        setCurrentIndex(i);
        scrollTo(i, QAbstractItemView::PositionAtBottom);
        selectRow(i.row());
    }
}

void Rejilla::refrescaInicio() {
    m_modelo->recarga(true);
    if (numeroFilas() > 0) {
        setCurrentIndex(m_modelo->index(0, 0));
        scrollToTop();
    }
}

// The write path for typed values and ticks. BeforeColUpdate may cancel or change the value; then
// an existing row is written, or a new one inserted after BeforeInsert; AfterColUpdate follows a
// success. False means nothing was accepted, and setData then keeps the typed text for another
// try.
bool Rejilla::escribeCelda(int fila, int columna, const QVariant& valor) {
    if (columna < 0 || columna >= m_modelo->m_columnas.size() || !fuente()) return false;
    const QString campo = m_modelo->m_columnas[columna].campo;
    Evento e;
    e.tipo = TipoEvento::BeforeColUpdate;
    e.fila = esFilaNueva(fila) ? -1 : fila;
    e.columna = columna;
    e.valorAnterior = esFilaNueva(fila) ? QVariant() : m_modelo->valorCrudo(fila, columna);
    e.valor = valor;
    dispara(e);
    if (e.cancelar) return false;
    // Taken after the event, so a value corrected by the form's handler is the one stored.
    const QVariant aEscribir = e.valor;
    try {
        if (esFilaNueva(fila)) {
            Evento ins;
            ins.tipo = TipoEvento::BeforeInsert;
            ins.columna = columna;
            // The record starts with just the typed field. The map is read back after the event,
            // so a handler can add other fields, such as keys or defaults, before the insertion.
            ins.valor = QVariantMap{{campo, aEscribir}};
            dispara(ins);
            if (ins.cancelar) return false;
            const int nueva = fuente()->inserta(ins.valor.toMap());
            if (nueva < 0) return false;
            // inserta has already changed the source, so the rows are only counted again. From
            // here on fila is the index the source returned and no longer that of the new row.
            m_modelo->recarga(false);
            fila = nueva;
            // The reset dropped the current cell and the editor may still be closing, so the move
            // to the inserted row waits until control is back in the event loop.
            QTimer::singleShot(0, this, [this, nueva, columna] {
                setCurrentIndex(m_modelo->index(nueva, columna));
            });
        } else {
            if (!fuente()->escribe(fila, campo, aEscribir)) return false;
            // The whole row is announced, not just the cell, because a row style depends on all
            // the row's values.
            emit m_modelo->dataChanged(m_modelo->index(fila, 0),
                                       m_modelo->index(fila, m_modelo->columnCount() - 1));
        }
    } catch (const std::exception& ex) {
        // An error thrown while writing is shown to the user and becomes a plain refusal, so no
        // exception travels through Qt's event handling from here.
        vb::MsgBox(QString::fromUtf8(ex.what()), vb::vbCritical);
        return false;
    }
    // Fired only after the source has accepted the value. For an insertion fila is the row's real
    // index, while BeforeColUpdate carried -1.
    Evento d;
    d.tipo = TipoEvento::AfterColUpdate;
    d.fila = fila;
    d.columna = columna;
    d.valorAnterior = e.valorAnterior;
    d.valor = aEscribir;
    dispara(d);
    return true;
}

bool Rejilla::borraFila(int fila) {
    if (!fuente() || fila < 0 || fila >= numeroFilas()) return false;
    bool ok = false;
    try {
        ok = fuente()->borra(fila);
    } catch (const std::exception& ex) {
        vb::MsgBox(QString::fromUtf8(ex.what()), vb::vbCritical);
        return false;
    }
    if (ok) {
        m_modelo->recarga(false);
        // The row that moves up into the gap becomes current. Deleting row 2 of 5 stays on 2;
        // deleting row 4 leaves 4 rows and goes to 3.
        if (numeroFilas() > 0) setFilaActual(qMin(fila, numeroFilas() - 1));
    }
    return ok;
}

void Rejilla::keyPressEvent(QKeyEvent* ev) {
    // Delete removes the row only without modifiers and with no cell being edited, where the key
    // belongs to the text. The key is consumed even on the new row, which has nothing to delete.
    if (m_borraConTecla && ev->key() == Qt::Key_Delete && ev->modifiers() == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState) {
        const int f = filaActual();
        if (f >= 0 && !esFilaNueva(f)) borraFila(f);
        ev->accept();
        return;
    }
    QTableView::keyPressEvent(ev);
}

void Rejilla::mousePressEvent(QMouseEvent* ev) {
    m_filaPuntero = rowAt(ev->pos().y());
    m_columnaPuntero = columnAt(ev->pos().x());
    // The discarded press only gives the grid the focus: the current cell doesn't change and no
    // MouseDown is fired.
    if (m_descartarPrimera && !m_primeraHecha) {
        m_primeraHecha = true;
        setFocus(Qt::MouseFocusReason);
        return;
    }
    Evento e;
    e.tipo = TipoEvento::MouseDown;
    e.fila = m_filaPuntero;
    e.columna = m_columnaPuntero;
    e.x = ev->pos().x();
    e.y = ev->pos().y();
    e.boton = ev->button();
    // Fired before the base class handles the press, so a handler still finds the previous current
    // cell; the pressed one travels in the event, with -1 where there is no row or column.
    dispara(e);
    QTableView::mousePressEvent(ev);
}

void Rejilla::mouseMoveEvent(QMouseEvent* ev) {
    m_filaPuntero = rowAt(ev->pos().y());
    m_columnaPuntero = columnAt(ev->pos().x());
    QTableView::mouseMoveEvent(ev);
}

void Rejilla::mouseDoubleClickEvent(QMouseEvent* ev) {
    // Stored before the base class emits doubleClicked, so the pointer's cell is up to date when
    // DblClick reaches the form.
    m_filaPuntero = rowAt(ev->pos().y());
    m_columnaPuntero = columnAt(ev->pos().x());
    QTableView::mouseDoubleClickEvent(ev);
}

// Tells the form that the current cell moved; valorAnterior carries the previous row, not a value.
// After a model reset there is no previous cell, so setting the same row again still fires the
// event, with -1.
void Rejilla::currentChanged(const QModelIndex& actual, const QModelIndex& anterior) {
    QTableView::currentChanged(actual, anterior);
    if (actual.row() == anterior.row() && actual.column() == anterior.column()) return;
    Evento e;
    e.tipo = TipoEvento::RowColChange;
    e.fila = actual.row();
    e.columna = actual.column();
    e.valorAnterior = anterior.row();
    dispara(e);
}

void Rejilla::showEvent(QShowEvent* ev) {
    QTableView::showEvent(ev);
    // Widths are measured again on showing, since the font or the letter scale may have changed
    // after the columns were set.
    ajustaColumnas();
}

// ---- RejillaFija -----------------------------------------------------------------------------

RejillaFija::RejillaFija(const QString& nombre, int filas, int columnas, QWidget* parent)
    : QTableWidget(parent) {
    setObjectName(nombre);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDimensiones(filas, columnas);
}

// Can be called repeatedly: existing items are kept with their texts and only the missing ones are
// created. Every cell thus has an item, which setTexto relies on. Row 0 and column 0 act as
// headings, in the button colour and not selectable.
void RejillaFija::setDimensiones(int filas, int columnas) {
    setRowCount(filas);
    setColumnCount(columnas);
    const QColor gris = palette().color(QPalette::Button);
    for (int r = 0; r < filas; ++r) {
        for (int c = 0; c < columnas; ++c) {
            if (!item(r, c)) setItem(r, c, new QTableWidgetItem);
            QTableWidgetItem* it = item(r, c);
            const bool fija = (r == 0 || c == 0);
            if (fija) {
                it->setBackground(gris);
                it->setFlags(Qt::ItemIsEnabled);
            } else {
                it->setTextAlignment((m_derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            }
        }
    }
}

void RejillaFija::setTexto(int fila, int columna, const QString& texto) {
    if (fila < 0 || columna < 0 || fila >= rowCount() || columna >= columnCount()) return;
    item(fila, columna)->setText(texto);
}

// A position out of range has no item and reads as an empty text.
QString RejillaFija::texto(int fila, int columna) const {
    const QTableWidgetItem* it = item(fila, columna);
    return it ? it->text() : QString();
}

void RejillaFija::setAnchoColumna(int columna, int pixeles) { setColumnWidth(columna, pixeles); }

void RejillaFija::setCifrasDerecha(bool derecha) {
    m_derecha = derecha;
    // Runs over the same dimensions to realign the existing cells; the texts stay and the headings
    // keep their alignment.
    setDimensiones(rowCount(), columnCount());
}

}  // namespace forms
