#include "platform/forms/FuenteDao.h"

#include "platform/forms/Enlace.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace forms {

namespace {
constexpr int kPaginasGuardadas = 8;
const char* kColumnaId = "IdFilaRejilla";

// Splits "… ORDER BY a, b" into the statement and the order list.
void separaOrden(const QString& sql, QString& select, QString& orden) {
    static const QRegularExpression re(QStringLiteral("\\s+ORDER\\s+BY\\s+"),
                                       QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch ultimo;
    auto it = re.globalMatch(sql);
    while (it.hasNext()) ultimo = it.next();
    if (ultimo.hasMatch() && !sql.mid(ultimo.capturedEnd()).contains(QLatin1Char(')'))) {
        select = sql.left(ultimo.capturedStart());
        orden = sql.mid(ultimo.capturedEnd()).trimmed();
    } else {
        select = sql;
        orden.clear();
    }
}

// The terms of an ORDER BY list, split at the commas outside brackets, quotes and parentheses.
QStringList terminosOrden(const QString& orden) {
    QStringList terminos;
    int profundidad = 0;
    QChar cierre;  // the end of the quoted or bracketed name being read
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < orden.size(); ++i) {
        const QChar c = orden[i];
        if (!cierre.isNull()) {
            if (c == cierre) cierre = QChar();
        } else if (c == QLatin1Char('[')) {
            cierre = QLatin1Char(']');
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            cierre = c;
        } else if (c == QLatin1Char('(')) {
            ++profundidad;
        } else if (c == QLatin1Char(')')) {
            --profundidad;
        } else if (c == QLatin1Char(',') && profundidad == 0) {
            terminos << orden.mid(inicio, i - inicio).trimmed();
            inicio = i + 1;
        }
    }
    terminos << orden.mid(inicio).trimmed();
    return terminos;
}

// The order of a table grid made total (the row id breaks ties, first row first, as a sort of
// the rows gives them) and the same order backwards. False when the list cannot be turned
// around term by term. `campoId` names a counter of the table that is as good as the row id;
// with `anadeId` false an order holding neither is not made total: false.
bool ordenesDeTabla(const QString& orden, QString& directo, QString& inverso, const QString& campoId = {},
                    bool anadeId = true) {
    static const QRegularExpression sentido(QStringLiteral("\\s+(ASC|DESC)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression id(QStringLiteral("^(\\[?rowid\\]?|\\[?%1\\]?)$").arg(kColumnaId),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList a, b;
    bool conId = false;
    for (const QString& t : terminosOrden(orden)) {
        if (t.isEmpty() || t.contains(QLatin1String("NULLS"), Qt::CaseInsensitive)) return false;
        const QRegularExpressionMatch m = sentido.match(t);
        const bool descendente =
            m.hasMatch() && m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        const QString expresion = m.hasMatch() ? t.left(m.capturedStart()).trimmed() : t;
        if (expresion.isEmpty()) return false;
        const QString nombre = expresion.startsWith(QLatin1Char('[')) && expresion.endsWith(QLatin1Char(']'))
                                   ? expresion.mid(1, expresion.size() - 2)
                                   : expresion;
        conId = id.match(expresion).hasMatch() ||
                (!campoId.isEmpty() && nombre.compare(campoId, Qt::CaseInsensitive) == 0);
        a << expresion + (descendente ? QLatin1String(" DESC") : QLatin1String(" ASC"));
        b << expresion + (descendente ? QLatin1String(" ASC") : QLatin1String(" DESC"));
    }
    if (!conId) {
        if (!anadeId) return false;
        a << QStringLiteral("rowid ASC");
        b << QStringLiteral("rowid DESC");
    }
    directo = a.join(QLatin1String(", "));
    inverso = b.join(QLatin1String(", "));
    return true;
}

// The table a query reads when it reads one table alone (one SELECT, one FROM naming a table, an
// optional WHERE; no join, union, grouping, DISTINCT or LIMIT), else "".
QString tablaUnica(const QString& select) {
    static const QRegularExpression forma(
        QStringLiteral("^SELECT\\s.+?\\sFROM\\s+\\[?(\\w+)\\]?(\\s+WHERE\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression claves(
        QStringLiteral("\\b(SELECT|FROM|JOIN|UNION|INTERSECT|EXCEPT|GROUP|HAVING|LIMIT|DISTINCT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = forma.match(select.trimmed());
    if (!m.hasMatch()) return {};
    int n = 0;
    for (auto it = claves.globalMatch(select); it.hasNext(); it.next()) ++n;
    return n == 2 ? m.captured(1) : QString();
}

// Rows of `ancho` elements each turned around whole, each row's elements kept in their order.
template <typename T>
void inviertePorFilas(std::vector<T>& v, size_t ancho) {
    if (ancho == 0 || v.size() < 2 * ancho) return;
    const size_t filas = v.size() / ancho;
    for (size_t a = 0, b = filas - 1; a < b; ++a, --b)
        std::swap_ranges(v.begin() + qsizetype(a * ancho), v.begin() + qsizetype((a + 1) * ancho),
                         v.begin() + qsizetype(b * ancho));
}

// The rows of a page; `conId`: the first column is the row id; `textos`: the text fields'
// values are kept as their texts (the fields are a table's, whose texts read as texts);
// `alReves`: the statement gave the rows last row first.
template <typename Pagina>
void leeFilas(dao::Recordset& rs, Pagina& p, int cuantas, bool conId, bool textos, bool alReves) {
    p.columnas = rs.fieldCount();
    p.lugar.assign(size_t(p.columnas), 0);
    std::vector<dao::Field> campos;  // the fields kept as texts, by the cursor
    std::vector<int> deTexto(size_t(p.columnas), -1);  // column -> its place in campos
    for (int k = conId ? 1 : 0; k < p.columnas; ++k) {
        const dao::FieldType t = rs.fieldDef(k).type;
        if (textos && (t == dao::FieldType::Text || t == dao::FieldType::Memo)) {
            deTexto[size_t(k)] = int(campos.size());
            campos.push_back(rs.field(k));
            p.lugar[size_t(k)] = p.anchoTextos++;
        } else {
            p.lugar[size_t(k)] = ~p.anchoValores++;
        }
    }
    const size_t filas = size_t(qMax(0, cuantas));
    // The row id read straight from the row as the layer holds it.
    std::optional<dao::Field> id;
    if (conId) {
        id.emplace(rs.field(0));
        p.ids.reserve(filas);
    }
    p.textos.reserve(filas * size_t(p.anchoTextos));
    p.nulos.reserve(filas * size_t(p.anchoTextos));
    p.valores.reserve(filas * size_t(p.anchoValores));
    for (; !rs.eof(); rs.moveNext()) {
        if (id) p.ids.push_back(id->toLong());
        for (int k = conId ? 1 : 0; k < p.columnas; ++k) {
            if (const int t = deTexto[size_t(k)]; t >= 0) {
                // Optional fields are mostly Null: asked first, a Null needs no text.
                const dao::Field& campo = campos[size_t(t)];
                const bool nulo = campo.isNull();
                p.nulos.push_back(nulo);
                p.textos.push_back(nulo ? QString() : campo.toString());
            } else {
                p.valores.emplace_back(rs.value(k));
            }
        }
        ++p.filas;
    }
    if (!alReves) return;
    inviertePorFilas(p.ids, 1);
    inviertePorFilas(p.textos, size_t(p.anchoTextos));
    inviertePorFilas(p.nulos, size_t(p.anchoTextos));
    inviertePorFilas(p.valores, size_t(p.anchoValores));
}

}  // namespace

std::shared_ptr<FuenteDao> FuenteDao::consulta(const dao::Database& db, const QString& sql,
                                               const QVariantList& params) {
    std::shared_ptr<FuenteDao> f(new FuenteDao);
    f->m_db = db;
    f->m_params = params;
    separaOrden(sql.trimmed(), f->m_select, f->m_orden);
    // A query over one table whose order ends on its counter can read its far pages backwards,
    // as a table grid does.
    if (const QString tabla = tablaUnica(f->m_select); !tabla.isEmpty()) {
        try {
            const dao::TableDef def = db.tableDef(tabla);  // kept while its fields are walked
            for (const dao::FieldDef& c : def.fields())
                if (c.autoIncrement) f->m_idConsulta = c.name;
        } catch (const dao::DaoError&) {
            // not a table of the file (a view, an attached name): read forwards
        }
    }
    f->preparaCampos();
    return f;
}

std::shared_ptr<FuenteDao> FuenteDao::tabla(const dao::Database& db, const QString& tabla,
                                            const QString& donde, const QVariantList& params,
                                            const QString& orden) {
    std::shared_ptr<FuenteDao> f(new FuenteDao);
    f->m_db = db;
    f->m_tabla = tabla;
    f->m_params = params;
    f->m_conId = true;
    f->m_select = QStringLiteral("SELECT rowid AS %1, * FROM [%2]").arg(kColumnaId, tabla);
    if (!donde.trimmed().isEmpty()) {
        f->m_donde = QStringLiteral(" WHERE ") + donde;
        f->m_select += f->m_donde;
    }
    f->m_orden = orden.isEmpty() ? QStringLiteral("rowid") : orden;
    f->preparaCampos();
    return f;
}

void FuenteDao::preparaCampos() {
    m_campos.clear();
    if (m_conId) {
        // A table's fields are those of its definition, known without a statement. A table
        // the database does not define (a link, a query) is asked as a statement is.
        try {
            const dao::TableDef def = m_db.tableDef(m_tabla);
            m_campos.reserve(def.fields().size());
            for (const dao::FieldDef& c : def.fields()) m_campos.append(c.name);
            m_camposDeTabla = true;
            return;
        } catch (const dao::DaoError&) {
            m_campos.clear();
        }
    }
    dao::Recordset rs = m_db.openRecordset(m_select + QStringLiteral(" LIMIT 0"), m_params,
                                           dao::RecordsetType::Snapshot);
    for (int i = m_conId ? 1 : 0; i < rs.fieldCount(); ++i) m_campos.append(rs.fieldDef(i).name);
}

namespace {
// Two names of the same length equal case aside. Field names are ASCII and mostly share
// their first letters ("CliCod", "CliNom"): ASCII letters are folded here, and only a pair
// of differing characters beyond ASCII goes to the full comparison.
bool mismoNombre(const QString& a, const QString& b) {
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    for (qsizetype i = 0, n = a.size(); i < n; ++i) {
        const char16_t p = x[i].unicode(), q = y[i].unicode();
        if (p == q) continue;
        if (p >= 0x80 || q >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
        const char16_t l = p | 0x20;
        if (l != (q | 0x20) || l < u'a' || l > u'z') return false;
    }
    return true;
}
}  // namespace

int FuenteDao::indiceCampo(const QString& nombre) const {
    // A source is asked for a few names (its grid's columns) and is often made anew for each
    // search: comparing the names of the same length costs less than folding every field name
    // of the table into a hash first. The last of equal names, as a hash kept it.
    for (qsizetype k = m_campos.size(); k-- > 0;) {
        const QString& c = m_campos[k];
        if (c.size() == nombre.size() && mismoNombre(c, nombre)) return int(k);
    }
    return -1;
}

void FuenteDao::usaCampos(const QStringList& campos) {
    if (!m_conId) return;
    QList<int> posiciones(m_campos.size(), -1);
    QStringList lista;
    for (const QString& campo : campos) {
        // A table's fields differ in their names, case aside.
        const int c = indiceCampo(campo);
        if (c >= 0 && posiciones[c] < 0) {
            lista << QLatin1Char('[') + m_campos[c] + QLatin1Char(']');
            posiciones[c] = int(lista.size());  // 0 is the row id
        }
    }
    QString corto;
    if (!lista.isEmpty() && lista.size() < m_campos.size())
        corto = QStringLiteral("SELECT rowid AS %1, %2 FROM [%3]").arg(kColumnaId, lista.join(QLatin1String(", ")), m_tabla) +
                m_donde;
    if (corto == m_selectCorto) return;
    m_selectCorto = corto;
    m_soloCompletas = false;
    m_posiciones = corto.isEmpty() ? QList<int>() : posiciones;
    olvidaPaginas();
}

void FuenteDao::olvidaPaginas() {
    m_ultima = -1;
    m_paginaUltima = nullptr;
    m_paginas.clear();
    m_recientes.clear();
}

QString FuenteDao::sqlConOrden() const {
    return m_orden.isEmpty() ? m_select : m_select + QStringLiteral(" ORDER BY ") + m_orden;
}

int FuenteDao::numeroFilas() {
    if (m_total < 0) {
        const QString sql = m_conId ? QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(m_tabla) + m_donde
                                    : QStringLiteral("SELECT COUNT(*) FROM (") + m_select + QStringLiteral(")");
        dao::Recordset rs = m_db.openRecordset(sql, m_params, dao::RecordsetType::Snapshot);
        m_total = rs.eof() ? 0 : int(rs.value(0).toLongLong());
    }
    return m_total;
}

int FuenteDao::paginaDe(int i) {
    if (m_desfase < 0) {
        // Pages are cut from the end when the first row asked for is among the last ones (a
        // grid that opens on its last row reads one page, not the end of two).
        const int total = numeroFilas();
        m_desfase = (i >= total - m_pagina && total > m_pagina) ? (m_pagina - total % m_pagina) % m_pagina : 0;
    }
    return (i + m_desfase) / m_pagina;
}

int FuenteDao::inicioPagina(int n) const { return qMax(0, n * m_pagina - qMax(0, m_desfase)); }

const FuenteDao::Pagina& FuenteDao::pagina(int n, bool completa) {
    // Cells are read one by one, nearly always from the page read last.
    if (n == m_ultima && m_paginaUltima && (m_paginaUltima->completa || !completa)) return *m_paginaUltima;
    auto it = m_paginas.find(n);
    if (it != m_paginas.end() && (it->completa || !completa)) {
        m_recientes.removeOne(n);
        m_recientes.append(n);
        m_ultima = n;
        m_paginaUltima = &it.value();
        m_inicioUltima = inicioPagina(n);
        return it.value();
    }
    const int desde = inicioPagina(n);
    const int cuantas = (n + 1) * m_pagina - qMax(0, m_desfase) - desde;
    // A page read short and now needed whole is read again whole; once a window asked for a
    // whole row (row colours, a field it does not show), the next pages are read whole too.
    if (completa) m_soloCompletas = true;
    completa = completa || m_soloCompletas || m_selectCorto.isEmpty();
    const QString& select = completa ? m_select : m_selectCorto;
    Pagina leida;
    leida.completa = completa;
    // A table's pages past the middle are read from the end, in the reverse order: an OFFSET
    // walks every row it skips (and reads each from the table to test the condition), so the
    // last page of 100.000 rows would cost the whole table.
    // So are those of a query over one table ordered totally by its counter (see consulta).
    QString directo, inverso;
    const bool deTabla = m_conId && ordenesDeTabla(m_orden, directo, inverso);
    const bool alRevesPosible =
        deTabla || (!m_idConsulta.isEmpty() && ordenesDeTabla(m_orden, directo, inverso, m_idConsulta, false));
    const int total = numeroFilas();
    if (alRevesPosible && desde + cuantas > total / 2 + cuantas / 2) {
        const int hasta = qMin(total, desde + cuantas);
        const QString sql = select + QStringLiteral(" ORDER BY ") + inverso +
                            QStringLiteral(" LIMIT %1 OFFSET %2").arg(hasta - desde).arg(total - hasta);
        dao::Recordset rs = m_db.openRecordset(sql, m_params, dao::RecordsetType::Snapshot);
        leeFilas(rs, leida, hasta - desde, m_conId, m_camposDeTabla, true);
    } else {
        // The page's own columns (`select`) under any order, even one read only forwards.
        const QString orden = deTabla ? directo : m_orden;
        const QString sql = (orden.isEmpty() ? select : select + QStringLiteral(" ORDER BY ") + orden) +
                            QStringLiteral(" LIMIT %1 OFFSET %2").arg(cuantas).arg(desde);
        dao::Recordset rs = m_db.openRecordset(sql, m_params, dao::RecordsetType::Snapshot);
        leeFilas(rs, leida, cuantas, m_conId, m_camposDeTabla, false);
    }
    // Each field's place in the page's rows, for the grid's texts.
    leida.porCampo.assign(size_t(m_campos.size()), kNoLeido);
    for (int c = 0; c < m_campos.size(); ++c)
        if (const int k = posicion(leida, c); k >= 0 && k < leida.columnas) leida.porCampo[size_t(c)] = leida.lugar[size_t(k)];
    m_leidas += leida.filas;
    m_recientes.removeOne(n);
    if (!m_paginas.contains(n) && m_paginas.size() >= kPaginasGuardadas && !m_recientes.isEmpty())
        m_paginas.remove(m_recientes.takeFirst());
    m_recientes.append(n);
    m_ultima = n;
    // Moved in: insert would copy every value of the page.
    m_paginaUltima = &m_paginas.emplace(n, std::move(leida)).value();
    m_inicioUltima = inicioPagina(n);
    return *m_paginaUltima;
}

QVariant FuenteDao::valorDe(const Pagina& p, int f, int k) {
    const int l = p.lugar[size_t(k)];
    if (l < 0) return p.valores[size_t(f) * size_t(p.anchoValores) + size_t(~l)];
    const size_t t = size_t(f) * size_t(p.anchoTextos) + size_t(l);
    return p.nulos[t] ? QVariant() : QVariant(p.textos[t]);
}

QVariantList FuenteDao::fila(int i) {
    if (i < 0 || i >= numeroFilas()) return {};
    const int n = paginaDe(i);
    const Pagina& p = pagina(n, true);
    const int f = i - inicioPagina(n);
    if (f < 0 || f >= p.filas) return {};
    QVariantList valores;
    valores.reserve(p.columnas);
    for (int k = m_conId ? 1 : 0; k < p.columnas; ++k) valores.append(valorDe(p, f, k));
    return valores;
}

QVariant FuenteDao::valor(int i, int c) {
    const Pagina* p = nullptr;
    int f = 0, k = 0;
    return celda(i, c, p, f, k) ? valorDe(*p, f, k) : QVariant();
}

bool FuenteDao::celda(int i, int c, const Pagina*& p, int& f, int& k) {
    // A grid asks cell after cell of the page it read last.
    if (const Pagina* u = m_paginaUltima; u && c >= 0 && i >= m_inicioUltima && i - m_inicioUltima < u->filas) {
        k = posicion(*u, c);
        if (k >= 0 && k < u->columnas) {
            p = u;
            f = i - m_inicioUltima;
            return true;
        }
    }
    if (i < 0 || c < 0 || i >= numeroFilas()) return false;
    const int n = paginaDe(i);
    p = &pagina(n, false);
    k = posicion(*p, c);
    if (k < 0 && c < m_campos.size()) {
        p = &pagina(n, true);
        k = posicion(*p, c);
    }
    f = i - inicioPagina(n);
    return k >= 0 && f >= 0 && f < p->filas && k < p->columnas;
}

const QVariant* FuenteDao::valorPrestado(int i, int c) {
    const Pagina* p = nullptr;
    int f = 0, k = 0;
    if (!celda(i, c, p, f, k)) return nullptr;
    // Read in place; a text kept as a text lends a value made of it.
    if (const int l = p->lugar[size_t(k)]; l < 0) return &p->valores[size_t(f) * size_t(p->anchoValores) + size_t(~l)];
    m_prestado = valorDe(*p, f, k);
    return &m_prestado;
}

const QString* FuenteDao::textoPrestado(int i, int c, bool& nulo) {
    // A grid asks for the texts cell after cell of the page read last: its field's place at
    // once, without finding the page.
    const Pagina* p = m_paginaUltima;
    int f = i - m_inicioUltima;
    int l;
    if (p && unsigned(f) < unsigned(p->filas) && unsigned(c) < unsigned(p->porCampo.size()) &&
        p->porCampo[size_t(c)] != kNoLeido) {
        l = p->porCampo[size_t(c)];
    } else {
        int k = 0;
        if (!celda(i, c, p, f, k)) return nullptr;
        l = p->lugar[size_t(k)];
    }
    if (l < 0) return nullptr;
    const size_t t = size_t(f) * size_t(p->anchoTextos) + size_t(l);
    nulo = p->nulos[t];
    return &p->textos[t];
}

qint64 FuenteDao::idFila(int i) {
    if (!m_conId || i < 0 || i >= numeroFilas()) return 0;
    const int n = paginaDe(i);
    const Pagina& p = pagina(n, false);
    const int f = i - inicioPagina(n);
    if (f < 0 || f >= p.filas || size_t(f) >= p.ids.size()) return 0;
    return p.ids[size_t(f)];
}

int FuenteDao::buscaIdFila(qint64 id, int limite) {
    const int n = qMin(numeroFilas(), limite);
    for (int i = 0; i < n; ++i)
        if (idFila(i) == id) return i;
    return -1;
}

void FuenteDao::recarga() {
    m_total = -1;
    m_desfase = -1;
    olvidaPaginas();
}

bool FuenteDao::ordena(const QString& campo, bool ascendente) {
    if (!m_campos.contains(campo, Qt::CaseInsensitive)) return false;
    m_orden = QStringLiteral("[%1] %2").arg(campo, ascendente ? "ASC" : "DESC");
    recarga();
    return true;
}

bool FuenteDao::escribe(int i, const QString& campo, const QVariant& valor) {
    if (m_tabla.isEmpty()) return false;
    const qint64 id = idFila(i);
    if (id == 0) return false;
    dao::Recordset t = m_db.openTable(m_tabla);
    t.setBookmark(dao::Bookmark::of(id));
    t.edit();
    const int c = t.fieldIndex(campo);
    if (c < 0) {
        t.cancelUpdate();
        return false;
    }
    t.setValue(c, valorParaCampo(t.fieldDef(c), valor));
    t.update();
    const int n = paginaDe(i);
    m_paginas.remove(n);
    m_recientes.removeOne(n);
    m_ultima = -1;
    m_paginaUltima = nullptr;
    return true;
}

int FuenteDao::inserta(const QVariantMap& valores) {
    if (m_tabla.isEmpty()) return -1;
    dao::Recordset t = m_db.openTable(m_tabla);
    t.addNew();
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) {
        const int c = t.fieldIndex(it.key());
        if (c >= 0) t.setValue(c, valorParaCampo(t.fieldDef(c), it.value()));
    }
    t.update();
    const qint64 id = t.lastModified().id;
    recarga();
    return buscaIdFila(id);
}

bool FuenteDao::borra(int i) {
    if (m_tabla.isEmpty()) return false;
    const qint64 id = idFila(i);
    if (id == 0) return false;
    dao::Recordset t = m_db.openTable(m_tabla);
    t.setBookmark(dao::Bookmark::of(id));
    t.remove();
    recarga();
    return true;
}

}  // namespace forms
