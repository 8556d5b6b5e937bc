#include "receivables/Contabilizacion.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <ranges>
#include <map>
#include <optional>
#include <tuple>
#include <QLoggingCategory>

#include <cmath>

#include "db/FicherosPendientes.h"
#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/ClaveTexto.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "shell/Utilidades.h"

namespace receivables {

using engine::baseEmpresa;
using engine::FilaContable;

namespace {

// ------------------------------------------------------------------------- test hooks

std::function<void(int)>& antesDeConfirmar() {
    static std::function<void(int)> f;
    return f;
}
int& tamanoLote() {
    static int n = 200;
    return n;
}

// ------------------------------------------------------------------------- notes

// The rows a posting changed, with their former values, by posting: "F" + IdFac of the
// invoice row, "C" + IdCob of the collection.
const char* const kTablaNotas = "NotConta";

// The tables a posting changes, with their counters (notes name rows by counter).
const char* contadorDe(const QString& tabla) {
    static const QHash<QString, const char*> contadores{
        {QStringLiteral("Factu"), "IdFac"},   {QStringLiteral("Cabece"), "IdCab"},
        {QStringLiteral("Histo"), "IdHis"},   {QStringLiteral("EmiFac"), "IdEmi"},
        {QStringLiteral("Cobros"), "IdCob"},  {QStringLiteral("Recibos"), "IdRec"},
        {QStringLiteral("Liquida"), "IdLiq"}};
    return contadores.value(tabla, nullptr);
}

// The state and number fields a posting changes; a note naming another is not applied.
bool campoAnotable(const QString& campo) {
    static const QStringList campos{"FacEst", "CabEst", "CabFac", "HisEst", "HisDoc3",
                                    "EmiEst", "CobEst", "RecEst", "LiqCob"};
    return campos.contains(campo, Qt::CaseInsensitive);
}

void aseguraNotas() {
    dao::Database& b = baseEmpresa();
    if (b.hasTable(QString::fromLatin1(kTablaNotas))) return;
    dao::TableDef def(QString::fromLatin1(kTablaNotas));
    def.counter(QStringLiteral("IdNot"));
    def.text(QStringLiteral("NotCla"), 20);
    def.text(QStringLiteral("NotTab"), 10);
    def.field(QStringLiteral("NotFil"), dao::FieldType::Long);
    def.text(QStringLiteral("NotCam"), 10);
    def.text(QStringLiteral("NotAnt"), 50);
    def.field(QStringLiteral("NotNul"), dao::FieldType::Boolean);
    def.index(QStringLiteral("IdNotKey"), {QStringLiteral("IdNot")}, dao::Primary);
    def.index(QStringLiteral("NotClaKey"), {QStringLiteral("NotCla")});
    try {
        b.createTable(def);
    } catch (const dao::DaoError& e) {
        if (e.number() != dao::err::TableExists) throw; // another workstation made it
    }
}

void borraNotas(const QString& clave) {
    baseEmpresa().execute(QStringLiteral("DELETE FROM NotConta WHERE NotCla = ?"), {clave});
}

// Sets one field of one row and, for a posting (`clave` not empty), notes its former value.
void cambia(const QString& clave, const char* tabla, qint64 id, const char* campo,
            const QVariant& antes, const QString& nuevo) {
    const QString t = QString::fromLatin1(tabla);
    const QString c = QString::fromLatin1(campo);
    dao::Database& b = baseEmpresa();
    if (!clave.isEmpty())
        b.execute(QStringLiteral("INSERT INTO NotConta (NotCla, NotTab, NotFil, NotCam, NotAnt, "
                                 "NotNul) VALUES (?, ?, ?, ?, ?, ?)"),
                  {clave, t, id, c, antes.isNull() ? QString() : antes.toString(), antes.isNull()});
    b.execute(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + c +
                  QStringLiteral(" = ? WHERE ") + QString::fromLatin1(contadorDe(t)) +
                  QStringLiteral(" = ?"),
              {nuevo, id});
}

// Puts back every value the posting `clave` noted, the last change first, and drops the
// notes. False when the posting left no note.
bool restauraNotas(const QString& clave) {
    dao::Database& b = baseEmpresa();
    struct Nota {
        QString tabla;
        qint64 fila;
        QString campo;
        QVariant antes;
    };
    QList<Nota> notas;
    {
        dao::Recordset q = b.openRecordset(
            QStringLiteral("SELECT NotTab, NotFil, NotCam, NotAnt, NotNul FROM NotConta WHERE "
                           "NotCla = ? ORDER BY IdNot DESC"),
            {clave}, dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            notas.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(),
                          q.value(4).toBool() ? QVariant() : QVariant(q.value(3).toString())});
    }
    if (notas.isEmpty()) return false;
    for (const Nota& n : notas) {
        const char* contador = contadorDe(n.tabla);
        if (!contador || !campoAnotable(n.campo)) continue;
        b.execute(QStringLiteral("UPDATE ") + n.tabla + QStringLiteral(" SET ") + n.campo +
                      QStringLiteral(" = ? WHERE ") + QString::fromLatin1(contador) +
                      QStringLiteral(" = ?"),
                  {n.antes, n.fila});
    }
    borraNotas(clave);
    return true;
}

// ------------------------------------------------------------------------- reading

// `a` trimmed and in capitals, then '\x01' and `b`, in one text: the key by which a batch finds
// a customer's rows (codes compared as the database compares them: blanks and case aside),
// after `antes` and '\x01' when `antes` is given.
QString claveDe(const QString& a, const QString& b, const QString* antes = nullptr) {
    QString r;
    r.reserve((antes ? antes->size() + 1 : 0) + a.size() + 1 + b.size());
    if (antes) r.append(*antes).append(QLatin1Char('\x01'));
    engine::AnadeCodigoClave(r, a);
    r.append(QLatin1Char('\x01')).append(b);
    return r;
}

QString txt(const QVariant& v) {
    // Most values read are texts: taken as they are, without the conversion.
    if (v.metaType().id() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    return v.isNull() ? QString() : v.toString();
}

// A field of a row by its position (-1: the row has no such field).
const QVariant& en(const FilaContable& f, int i) {
    static const QVariant nulo;
    return i < 0 ? nulo : f.valores.at(i);
}
void pon(FilaContable& f, int i, const QVariant& v) {
    if (i >= 0) f.valores[i] = v;
}

FilaContable filaDe(dao::Recordset& rs, const char* indice, qint64 id) {
    if (!engine::buscaIgual(rs, indice, {id})) return {};
    return FilaContable::desde(rs);
}

struct FilaId {
    qint64 id;
    QVariantList valores;
};

// The rows of a query: the counter first, then the other columns.
QList<FilaId> filas(const QString& sql, const QVariantList& parametros) {
    QList<FilaId> r;
    dao::Recordset q = baseEmpresa().openRecordset(sql, parametros, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        QVariantList v = q.values();
        const qint64 id = v.first().toLongLong();
        v.removeFirst();
        r.append({id, std::move(v)});
    }
    return r;
}

// A row of one of the collection batch's small queries (receipts, settlements, collections
// still open): the counter, the state as read (Null stays Null, for its note) and two texts,
// each read by its own field reader instead of the whole row as a list of values.
struct FilaBreve {
    qint64 id;
    QVariant estado;
    QString a, b;
};

// `sql` selects the counter, then the state when `conEstado`, then the two texts.
QList<FilaBreve> filasBreves(const QString& sql, const QVariantList& parametros, bool conEstado) {
    QList<FilaBreve> r;
    dao::Recordset q = baseEmpresa().openRecordset(sql, parametros, dao::RecordsetType::Snapshot);
    if (q.eof()) return r;
    const int t = conEstado ? 2 : 1;
    // Readers of the cursor's current row, made once for the whole query.
    const dao::Field id = q.field(0), a = q.field(t), b = q.field(t + 1);
    const std::optional<dao::Field> estado = conEstado ? std::optional<dao::Field>(q.field(1)) : std::nullopt;
    for (; !q.eof(); q.moveNext())
        r.append({id.toLong(), estado ? estado->value() : QVariant(), a.toString(), b.toString()});
    return r;
}

QList<qint64> ids(const QString& sql, const QVariantList& parametros) {
    // Only the counters are gathered: a run's keys cost 8 bytes each, not a list of the row's
    // values besides.
    QList<qint64> r;
    dao::Recordset q = baseEmpresa().openRecordset(sql, parametros, dao::RecordsetType::Snapshot);
    const dao::Field id = q.field(0);
    for (; !q.eof(); q.moveNext())
        r << id.value().toLongLong();
    return r;
}

double escalar(const QString& sql, const QVariantList& parametros) {
    dao::Recordset q = baseEmpresa().openRecordset(sql, parametros, dao::RecordsetType::Snapshot);
    return q.eof() ? 0 : q.value(0).toDouble();
}

engine::ClienteContable clienteContable(const QString& codigo) {
    dao::Recordset& rs = engine::tabla(db::sesion().rsClientes, "Clientes");
    if (!engine::buscaIgual(rs, "CliCodKey", {codigo})) return {};
    return engine::ClienteContable::desde(rs);
}

QString nombreCliente(const QString& codigo) {
    return clienteContable(codigo).CliNom;
}

// The company row of the session: the current row of rsEmpresas, else read by its code.
FilaContable filaEmpresa() {
    db::Sesion& s = db::sesion();
    if (s.rsEmpresas.isOpen() && s.rsEmpresas.hasCurrent()) return FilaContable::desde(s.rsEmpresas);
    if (!s.dbEmpresas.isOpen()) return {};
    dao::Recordset rs = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
    rs.setIndex(QStringLiteral("EmpCodKey"));
    rs.seek(dao::SeekOp::Equal, {s.EmpresaActual});
    return rs.noMatch() ? FilaContable{} : FilaContable::desde(rs);
}

engine::DatosLineaContable datosLinea(const char* programa, const OpcionesContables& o,
                                      const FilaContable& empresa) {
    engine::DatosLineaContable d;
    d.programa = QString::fromLatin1(programa);
    d.parametros = o.parametros;
    d.CarpetaDatos = db::sesion().CarpetaDatos;
    d.EmpNomFile = txt(empresa.valor(QStringLiteral("EmpNomFile")));
    return d;
}

// RedondeaImporteConta with the company's amount decimals as read.
double redondeaConta(double importe, const QString& decimalesImporte) {
    const QString decimales = decimalesImporte.trimmed();
    if (decimales.isEmpty() || decimales == QLatin1String("0")) {
        const double entero = std::trunc(importe);
        const double resto = importe - entero;
        if (std::fabs(resto) >= 0.5) return entero + (importe < 0 ? -1 : 1);
        return entero == 0 ? 0 : entero;
    }
    return engine::RedondeaDecimales(importe, decimalesImporte, engine::RedondeoImporte);
}

// The amounts of a kind of row rounded for the accounting program. Rows of one table share
// their list of names, so the positions are looked up again only when the layout changes.
class Importes {
public:
    explicit Importes(QStringList campos) : m_campos(std::move(campos)) {}
    void redondea(FilaContable& f) {
        // Rows of one statement share their list of names: told apart without comparing names.
        const bool misma = f.nombres.constData() == m_nombres.constData() && f.nombres.size() == m_nombres.size();
        if (!misma && f.nombres != m_nombres) {
            m_nombres = f.nombres;
            m_ordinales.clear();
            for (const QString& c : std::as_const(m_campos))
                if (const int i = f.ordinal(c); i >= 0) m_ordinales << i;
        }
        // The decimals read once for the row. Null and zero stay as they are: both go to the
        // line as "0", rounded or not.
        const QString decimales = db::sesion().DecimalesImporte;
        for (const int i : std::as_const(m_ordinales)) {
            const QVariant& v = std::as_const(f.valores)[i];
            // Amounts are read as doubles: taken from the value without its conversion.
            const bool doble = v.metaType().id() == QMetaType::Double;
            if (!doble && v.isNull()) continue;
            const double x = doble ? *static_cast<const double*>(v.constData()) : v.toDouble();
            if (x != 0) f.valores[i] = redondeaConta(x, decimales);
        }
    }

private:
    QStringList m_campos;
    QStringList m_nombres;
    QList<int> m_ordinales;
};

void aviso(int codigo) {
    engine::Pitido();
    engine::MensajeEstado(codigo);
}

// ------------------------------------------------------------------------- the batches

// Takes `claves` in batches of whole documents, each one transaction with its posting-file
// lines; `lote` handles the keys of one batch and says how many it took. Stops at the first
// failing batch.
ResultadoContable porLotes(const QList<qint64>& claves,
                           const std::function<int(const QList<qint64>&)>& lote,
                           QStringList* enCartera = nullptr) {
    ResultadoContable r;
    if (claves.isEmpty()) {
        r.nada = true;
        aviso(4);
        return r;
    }
    const int tamano = std::max(1, tamanoLote());
    // Once a batch has committed, the notes' table stands for the rest of the run (nothing
    // drops it): only the batches until then look for it.
    bool hayNotas = false;
    for (qsizetype desde = 0; desde < claves.size(); desde += tamano) {
        int hechos = 0;
        QString error;
        const bool bien = engine::Contabilizacion::ejecutaUnaVez(
            [&] {
                if (enCartera) enCartera->clear();
                // Made inside the transaction, which keeps other workstations' writers out.
                if (!hayNotas) aseguraNotas();
                hechos = lote(claves.mid(desde, tamano));
                if (antesDeConfirmar()) antesDeConfirmar()(r.hechos + hechos);
            },
            &error);
        if (!bien) {
            r.bien = false;
            r.error = error;
            return r;
        }
        hayNotas = true;
        r.hechos += hechos;
        if (enCartera) r.enCartera += *enCartera;
        QString pendiente;
        if (!engine::CompletaFicherosContables(&pendiente)) r.error = pendiente;
    }
    return r;
}

// Each key of a batch taken on its own (the undo runs).
std::function<int(const QList<qint64>&)> unoAUno(const std::function<bool(qint64)>& uno) {
    return [uno](const QList<qint64>& lote) {
        int n = 0;
        for (const qint64 id : lote)
            if (uno(id)) ++n;
        return n;
    };
}

// A statement text the run builds again for every batch, made once for each shape (what it is
// built from: a table, a field, the number of values) and handed out again afterwards. Each
// place that builds one keeps its own texts, a few dozen at most (a run's batches take few
// shapes: the last batch, and the documents of a batch, vary the number).
template <class Hacer>
const QString& texto(const void* a, const void* b, qsizetype n, Hacer&& hacer) {
    using Clave = std::tuple<quintptr, quintptr, qsizetype>;
    thread_local std::map<Clave, QString> textos;
    const Clave k{quintptr(a), quintptr(b), n};
    auto it = textos.find(k);
    if (it == textos.end()) {
        if (textos.size() >= 64) textos.clear();
        it = textos.emplace(k, hacer()).first;
    }
    return it->second;
}

// "(?, ?, ...)" for `n` values.
QString lista(qsizetype n) {
    QString r = QStringLiteral("(");
    for (qsizetype i = 0; i < n; ++i) r += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return r + QLatin1Char(')');
}

// `termino` (an exact index key) `n` times joined by OR: each one a look-up of its own.
QString unaDeEstas(qsizetype n, const char* termino) {
    QString r;
    for (qsizetype i = 0; i < n; ++i)
        r += (i ? QStringLiteral(" OR (") : QStringLiteral("(")) + QLatin1String(termino) + QLatin1Char(')');
    return r;
}

QVariantList variantes(const QList<qint64>& ids) {
    QVariantList r;
    for (const qint64 id : ids) r << id;
    return r;
}
QVariantList variantes(const QStringList& textos) {
    QVariantList r;
    for (const QString& t : textos) r << t;
    return r;
}

// The changes of a batch: noted with their former values and applied in a few statements.
class Cambios {
    struct Cambio {
        QString clave;
        const char* tabla;
        qint64 id;
        const char* campo;
        QVariant antes;
        QString nuevo;
    };

public:
    void anota(const QString& clave, const char* tabla, qint64 id, const char* campo,
               const QVariant& antes, const QString& nuevo) {
        // A value that stays as it was needs neither a note nor an update (documents already
        // carry their invoice number).
        if (!antes.isNull() && antes.toString() == nuevo) return;
        m_lista.append({clave, tabla, id, campo, antes, nuevo});
    }
    // Notes every change noted so far and applies those not applied yet.
    void aplica() {
        anotaTodas();
        actualiza();
        m_lista.clear();
        m_aplicadas = 0;
    }
    // Applies the changes noted since the last time; their notes wait for aplica(), so that
    // a batch that applies its changes in steps writes its notes in as few statements as one
    // that applies them at once (the same notes, in the same order).
    void actualiza() {
        dao::Database& b = baseEmpresa();
        aplicaCambios(b, m_lista.cbegin() + m_aplicadas, m_lista.cend());
        m_aplicadas = m_lista.size();
    }

private:
    void anotaTodas() {
        dao::Database& b = baseEmpresa();
        // Notes go to their table a chunk of rows per statement (inserts take no row locks):
        // fewer statements, 1,800 values each at most.
        constexpr int kNotas = 300;
        const auto insercion = [](qsizetype n) {
            QString sql = QStringLiteral("INSERT INTO NotConta (NotCla, NotTab, NotFil, NotCam, "
                                         "NotAnt, NotNul) VALUES (?, ?, ?, ?, ?, ?)");
            for (qsizetype k = 1; k < n; ++k) sql += QStringLiteral(", (?, ?, ?, ?, ?, ?)");
            return sql;
        };
        static const QString completa = insercion(kNotas);
        for (qsizetype i = 0; i < m_lista.size(); i += kNotas) {
            const qsizetype hasta = std::min<qsizetype>(m_lista.size(), i + kNotas);
            QVariantList p;
            p.reserve(6 * (hasta - i));
            for (qsizetype k = i; k < hasta; ++k) {
                const Cambio& c = m_lista[k];
                p << c.clave << nombre(c.tabla) << c.id << nombre(c.campo)
                  << (c.antes.isNull() ? QString() : c.antes.toString()) << c.antes.isNull();
            }
            b.execute(hasta - i == kNotas ? completa : insercion(hasta - i), p);
        }
    }
    void aplicaCambios(dao::Database& b, QList<Cambio>::const_iterator desde,
                       QList<Cambio>::const_iterator hasta) {
        const auto cambios = std::ranges::subrange(desde, hasta);
        // One statement per table and field.
        QList<std::pair<const char*, const char*>> grupos;
        const auto mismo = [](const char* t, const char* c, const Cambio& x) {
            return qstrcmp(t, x.tabla) == 0 && qstrcmp(c, x.campo) == 0;
        };
        for (const Cambio& c : cambios)
            if (std::none_of(grupos.begin(), grupos.end(),
                             [&](const auto& g) { return mismo(g.first, g.second, c); }))
                grupos.append(std::pair<const char*, const char*>(c.tabla, c.campo));
        constexpr int kFilas = 400;
        for (const auto& [tabla, campo] : grupos) {
            QList<const Cambio*> filas;
            for (const Cambio& c : cambios)
                if (mismo(tabla, campo, c)) filas << &c;
            const QString contador = QString::fromLatin1(contadorDe(QString::fromLatin1(tabla)));
            for (qsizetype i = 0; i < filas.size(); i += kFilas) {
                QList<const Cambio*> parte = filas.mid(i, kFilas);
                bool igual = true;
                for (const Cambio* c : parte) igual = igual && c->nuevo == parte.first()->nuevo;
                QVariantList p;
                p.reserve(igual ? parte.size() + 1 : 4 * parte.size());
                if (igual) {
                    p << parte.first()->nuevo;
                } else {
                    // By counter, each row once (the first value noted for it is the one a
                    // CASE in noting order would give), for the search tree of valorPorFila.
                    std::stable_sort(parte.begin(), parte.end(),
                                     [](const Cambio* x, const Cambio* y) { return x->id < y->id; });
                    parte.erase(std::unique(parte.begin(), parte.end(),
                                            [](const Cambio* x, const Cambio* y) { return x->id == y->id; }),
                                parte.end());
                    valoresPorFila(parte, 0, parte.size(), p);
                }
                for (const Cambio* c : parte) p << c->id;
                // One text for each table, field and number of rows (negative: the values differ).
                const qsizetype forma = igual ? parte.size() : -parte.size();
                b.execute(texto(tabla, campo, forma, [&] {
                              QString sql = QStringLiteral("UPDATE ") + QString::fromLatin1(tabla) +
                                            QStringLiteral(" SET ") + QString::fromLatin1(campo) +
                                            QStringLiteral(" = ");
                              sql += igual ? QStringLiteral("?") : valorPorFila(contador, parte.size());
                              return sql + QStringLiteral(" WHERE ") + contador + QStringLiteral(" IN ") +
                                     lista(parte.size());
                          }),
                          p);
            }
        }
    }

    // The new value of each of `n` rows with counters in ascending order: a search tree of
    // CASEs on the counter, so that each row takes some log2(n) comparisons, not n / 2 as one
    // CASE with a branch per row would (a batch changes hundreds of rows of a field).
    static constexpr qsizetype kPorHoja = 8;
    static QString valorPorFila(const QString& contador, qsizetype n) {
        if (n <= kPorHoja) {
            QString r = QStringLiteral("CASE ") + contador;
            for (qsizetype k = 0; k < n; ++k) r += QStringLiteral(" WHEN ? THEN ?");
            return r + QStringLiteral(" END");
        }
        const qsizetype m = n / 2;
        return QStringLiteral("CASE WHEN ") + contador + QStringLiteral(" < ? THEN ") +
               valorPorFila(contador, m) + QStringLiteral(" ELSE ") + valorPorFila(contador, n - m) +
               QStringLiteral(" END");
    }
    // The values of valorPorFila's tree for the rows [desde, hasta) of `filas`, in its order.
    static void valoresPorFila(const QList<const Cambio*>& filas, qsizetype desde, qsizetype hasta,
                               QVariantList& p) {
        const qsizetype n = hasta - desde;
        if (n <= kPorHoja) {
            for (qsizetype k = desde; k < hasta; ++k) p << filas[k]->id << filas[k]->nuevo;
            return;
        }
        const qsizetype m = desde + n / 2;
        p << filas[m]->id;
        valoresPorFila(filas, desde, m, p);
        valoresPorFila(filas, m, hasta, p);
    }
    // The names of the tables and fields noted, each made once.
    QString nombre(const char* n) {
        auto it = m_nombres.constFind(n);
        if (it == m_nombres.constEnd()) it = m_nombres.insert(n, QString::fromLatin1(n));
        return *it;
    }
    QHash<const char*, QString> m_nombres;
    QList<Cambio> m_lista;
    qsizetype m_aplicadas = 0; // the first m_aplicadas of m_lista are applied (not yet noted)
};

void borraNotasDe(const QStringList& claves) {
    if (claves.isEmpty()) return;
    baseEmpresa().execute(texto(nullptr, nullptr, claves.size(),
                                [&] { return QStringLiteral("DELETE FROM NotConta WHERE NotCla IN ") + lista(claves.size()); }),
                          variantes(claves));
}

// Whole rows of `tabla` read by `consulta`, as the posting lines carry them. The rows share
// the statement's names and types (one list each): only the values are read row by row.
QList<FilaContable> filasContables(const char* tabla, const QString& consulta, const QVariantList& p) {
    QList<FilaContable> r;
    const QString nombre = QString::fromLatin1(tabla);
    dao::Recordset q = baseEmpresa().openRecordset(consulta, p, dao::RecordsetType::Snapshot);
    if (q.eof()) return r;
    FilaContable forma;
    forma.tabla = nombre;
    const int n = q.fieldCount();
    // The rows of every statement of a table with the same columns share one list of names and
    // one of types, from one batch to the next: the lines' writer and the amounts' rounding
    // keep their field positions per list, so rows of two statements (an invoice row and its
    // sales-account rows) take them from the same one.
    struct Forma {
        QStringList nombres;
        QList<dao::FieldType> tipos;
    };
    thread_local QHash<QString, Forma> formas;
    Forma& f = formas[nombre];
    bool misma = f.nombres.size() == n;
    for (int i = 0; misma && i < n; ++i) {
        const dao::FieldDef& def = q.fieldDef(i);
        misma = f.tipos[i] == def.type && f.nombres[i] == def.name;
    }
    if (!misma) {
        Forma otra;
        otra.nombres.reserve(n);
        otra.tipos.reserve(n);
        for (int i = 0; i < n; ++i) {
            const dao::FieldDef& def = q.fieldDef(i);
            otra.nombres << def.name;
            otra.tipos << def.type;
        }
        f = std::move(otra);
    }
    forma.nombres = f.nombres;
    forma.tipos = f.tipos;
    for (; !q.eof(); q.moveNext()) {
        r.append(forma);
        r.last().valores = q.values();
        r.last().valores.resize(n);
    }
    return r;
}

// The rows of `tabla` whose counter is one of `claves`, in the order of the keys, kept only
// while each field named in `estado` still holds its value (compared as the database compares
// text; Null holds none). Read by the counter alone: a condition on the state in the statement
// lets the database walk every row still in that state, for each batch.
QList<FilaContable> filasPorClave(const char* tabla, const char* contador, const QList<qint64>& claves,
                                  const QList<std::pair<const char*, QString>>& estado) {
    QList<FilaContable> leidas = filasContables(
        tabla,
        texto(tabla, contador, claves.size(),
              [&] {
                  return QStringLiteral("SELECT * FROM ") + QLatin1String(tabla) + QStringLiteral(" WHERE ") +
                         QLatin1String(contador) + QStringLiteral(" IN ") + lista(claves.size());
              }),
        variantes(claves));
    if (leidas.isEmpty()) return {};
    const int oId = leidas.first().ordinal(QString::fromLatin1(contador));
    QList<std::pair<int, QString>> condiciones;
    for (const auto& [campo, valor] : estado)
        condiciones.append({leidas.first().ordinal(QString::fromLatin1(campo)), valor});
    QHash<qint64, qsizetype> porId;
    for (qsizetype i = 0; i < leidas.size(); ++i) {
        const QVariantList& v = leidas[i].valores;
        const bool sigue = std::all_of(condiciones.begin(), condiciones.end(), [&](const auto& c) {
            return c.first >= 0 && !v[c.first].isNull() &&
                   dao::compareText(v[c.first].toString(), c.second) == 0;
        });
        if (sigue) porId.insert(v[oId].toLongLong(), i);
    }
    QList<FilaContable> r;
    r.reserve(porId.size());
    for (const qint64 id : claves)
        if (const auto it = porId.constFind(id); it != porId.constEnd()) r.append(std::move(leidas[*it]));
    return r;
}

// Customers and bank accounts of a run, read once.
struct Maestros {
    QHash<QString, engine::ClienteContable> clientes;
    QHash<QString, QString> bancos;
    const engine::ClienteContable& cliente(const QString& codigo) {
        auto it = clientes.find(codigo);
        if (it == clientes.end()) it = clientes.insert(codigo, clienteContable(codigo));
        return *it;
    }
    QString banco(const QString& codigo) {
        if (codigo.trimmed().isEmpty()) return {};
        auto it = bancos.find(codigo);
        if (it == bancos.end()) {
            dao::Recordset& rs = engine::tabla(db::sesion().rsBancos, "Bancos");
            it = bancos.insert(codigo, engine::buscaIgual(rs, "BanCodKey", {codigo}) ? rs["BanCta"].toString()
                                                                                     : QString());
        }
        return *it;
    }
};

// ------------------------------------------------------------------------- invoices

struct RunFacturas {
    OpcionesContables opciones;
    AvisoProgreso progreso;
    FilaContable empresa;
    bool empresaDebida = true;
    QString fichero;
    QString serie;
    Maestros maestros;
    QByteArray lineas;
    Importes importes{{"FacBru",   "FacDto1",  "FacDto2",  "FacDto3",  "FacPor",   "FacGas",
                       "FacBas1",  "FacBas2",  "FacBas3",  "FacBas4",  "FacBas5",  "FacCuoI1",
                       "FacCuoI2", "FacCuoI3", "FacCuoI4", "FacCuoI5", "FacCuoR1", "FacCuoR2",
                       "FacCuoR3", "FacCuoR4", "FacCuoR5", "FacNet",   "FacRetP",  "FacRetI",
                       "FacNetP"}};

    void progresa(const FilaContable& f) {
        if (!progreso) return;
        ProgresoContable p;
        p.cliente = maestros.cliente(txt(f.valor(QStringLiteral("FacCli")))).CliNom;
        p.numero = txt(f.valor(QStringLiteral("FacNum")));
        p.fecha = f.valor(QStringLiteral("FacFec")).toDate();
        progreso(p);
    }
};

// The row as its line carries it: origin "C" for the invoice row ("F" for the others), the
// invoice row's gross less its sales-account rows, amounts rounded for the accounting program.
// Positions of the fields an invoice batch reads (the rows of Factu share one layout).
struct CamposFactura {
    int IdFac, FacNum, FacCli, FacEst, FacPag, FacPro, FacTip, FacBru;
    explicit CamposFactura(const FilaContable& f)
        : IdFac(f.ordinal(QStringLiteral("IdFac"))), FacNum(f.ordinal(QStringLiteral("FacNum"))),
          FacCli(f.ordinal(QStringLiteral("FacCli"))), FacEst(f.ordinal(QStringLiteral("FacEst"))),
          FacPag(f.ordinal(QStringLiteral("FacPag"))), FacPro(f.ordinal(QStringLiteral("FacPro"))),
          FacTip(f.ordinal(QStringLiteral("FacTip"))), FacBru(f.ordinal(QStringLiteral("FacBru"))) {}
};

void preparaFacturaConta(FilaContable& f, const CamposFactura& o, bool cliente, double sumaVentas,
                         Importes& importes) {
    pon(f, o.FacPro, cliente ? QStringLiteral("C") : QStringLiteral("F"));
    if (cliente) pon(f, o.FacBru, en(f, o.FacBru).toDouble() - sumaVentas);
    importes.redondea(f);
}

using Fila = FilaId;

QList<Fila> leeFilas(const QString& sql, const QVariantList& p) {
    return filas(sql, p);
}

// One batch of invoices: read again (still "Z"), their documents, lines, links, withholding
// and sales-account rows, all in a few statements; the lines in the order the accounting
// program expects them.
int contabilizaLoteFacturas(RunFacturas& run, const QList<qint64>& lote) {
    QList<FilaContable> facturas = filasPorClave(
        "Factu", "IdFac", lote, {{"FacTip", QStringLiteral("C")}, {"FacEst", QStringLiteral("Z")}});
    if (facturas.isEmpty()) return 0;
    const QString serie = txt(facturas.first().valor(QStringLiteral("FacSer")));
    QStringList claves, numeros;
    for (const FilaContable& f : facturas) {
        claves << QStringLiteral("F") + f.valor(QStringLiteral("IdFac")).toString();
        numeros << txt(f.valor(QStringLiteral("FacNum")));
    }
    borraNotasDe(claves);
    const QVariantList pNum = QVariantList{serie} + variantes(numeros);
    const qsizetype nNumeros = numeros.size();
    const QList<Fila> emis = leeFilas(
        texto(nullptr, nullptr, nNumeros,
              [&] {
                  return QStringLiteral("SELECT IdEmi, EmiEst, EmiAlb, EmiFac FROM EmiFac WHERE EmiTip = 'C' AND "
                                        "EmiDef = 'A' AND EmiSer = ? AND EmiFac IN ") +
                         lista(nNumeros) + QStringLiteral(" ORDER BY EmiFac, EmiAlb, IdEmi");
              }),
        pNum);
    QStringList documentos = numeros;
    for (const Fila& e : emis) documentos << txt(e.valores[1]);
    documentos.removeDuplicates();
    // By CabNumKey; the lines by HisAlbKey, one exact key per document found.
    const QList<Fila> cabeceras = leeFilas(
        texto(nullptr, nullptr, documentos.size(),
              [&] {
                  return QStringLiteral("SELECT IdCab, CabEst, CabFac, CabDef, CabPer, CabNum FROM Cabece WHERE "
                                        "CabTip = 'C' AND CabDef IN ('A', 'F') AND CabSer = ? AND CabNum IN ") +
                         lista(documentos.size());
              }),
        QVariantList{serie} + variantes(documentos));
    QList<Fila> lineas;
    if (!cabeceras.isEmpty()) {
        QVariantList p;
        p.reserve(4 * cabeceras.size());
        for (const Fila& c : cabeceras) p << c.valores[2] << serie << c.valores[3] << c.valores[4];
        lineas = leeFilas(texto(nullptr, nullptr, cabeceras.size(),
                                [&] {
                                    return QStringLiteral("SELECT IdHis, HisEst, HisDoc3, HisDef, HisPer, HisDoc2 FROM "
                                                          "Histo WHERE ") +
                                           unaDeEstas(cabeceras.size(), "HisTip = 'C' AND HisDef = ? AND HisSer = ? "
                                                                        "AND HisPer = ? AND HisDoc2 = ?") +
                                           QStringLiteral(" ORDER BY HisFec, IdHis");
                                }),
                          p);
    }
    const QList<FilaContable> otras = filasContables(
        "Factu",
        texto(nullptr, nullptr, nNumeros,
              [&] {
                  return QStringLiteral("SELECT * FROM Factu WHERE FacTip IN ('R', 'F') AND FacSer = ? AND FacNum IN ") +
                         lista(nNumeros) + QStringLiteral(" ORDER BY FacCli, IdFac");
              }),
        pNum);
    // Indexes by document and invoice.
    const auto claveDoc = [](const QString& def, const QString& per, const QString& num) {
        return claveDe(per, num, &def);
    };
    QHash<QString, const Fila*> cabPorDoc;
    for (const Fila& c : cabeceras) cabPorDoc.insert(claveDoc(txt(c.valores[2]), txt(c.valores[3]), txt(c.valores[4])), &c);
    QHash<QString, QList<const Fila*>> linPorDoc;
    for (const Fila& l : lineas) linPorDoc[claveDoc(txt(l.valores[2]), txt(l.valores[3]), txt(l.valores[4]))] << &l;
    QHash<QString, QList<const Fila*>> emiPorFac;
    for (const Fila& e : emis) emiPorFac[txt(e.valores[2])] << &e;
    QHash<QString, QList<int>> otrasPorNumero;
    if (!otras.isEmpty()) {
        const int o = otras.first().ordinal(QStringLiteral("FacNum"));
        for (int i = 0; i < otras.size(); ++i) otrasPorNumero[txt(otras[i].valores.value(o))] << i;
    }
    // The invoice rows and their other rows alike: whole rows of Factu.
    const CamposFactura o(facturas.first());

    Cambios cambios;
    const engine::DatosLineaContable datos = datosLinea(kProgramaConFac, run.opciones, run.empresa);
    int hechos = 0;
    for (FilaContable& f : facturas) {
        const qint64 id = en(f, o.IdFac).toLongLong();
        const QString clave = QStringLiteral("F") + QString::number(id);
        const QString numero = txt(en(f, o.FacNum));
        const QString cliente = txt(en(f, o.FacCli));
        run.progresa(f);
        ++hechos;
        const QVariant estado = en(f, o.FacEst);
        if (txt(en(f, o.FacPag)) == QLatin1String("@REPAR")) {
            cambios.anota(clave, "Factu", id, "FacEst", estado, QStringLiteral("C"));
            continue;
        }
        const bool directa = txt(en(f, o.FacPro)) == QLatin1String("F");
        const auto marcaDocumento = [&](const QString& clase, const QString& doc) {
            const QString k = claveDoc(clase, cliente, doc);
            const Fila* cab = cabPorDoc.value(k);
            if (!cab) return;
            cambios.anota(clave, "Cabece", cab->id, "CabEst", cab->valores[0], QStringLiteral("C"));
            cambios.anota(clave, "Cabece", cab->id, "CabFac", cab->valores[1], numero);
            const QList<const Fila*> ls = linPorDoc.value(k);
            if (ls.isEmpty()) aviso(4);
            for (const Fila* l : ls) {
                cambios.anota(clave, "Histo", l->id, "HisEst", l->valores[0], QStringLiteral("C"));
                cambios.anota(clave, "Histo", l->id, "HisDoc3", l->valores[1], numero);
            }
        };
        if (directa) {
            marcaDocumento(QStringLiteral("F"), numero);
        } else {
            const QList<const Fila*> es = emiPorFac.value(numero);
            if (es.isEmpty()) aviso(6);
            for (const Fila* e : es) {
                marcaDocumento(QStringLiteral("A"), txt(e->valores[1]));
                cambios.anota(clave, "EmiFac", e->id, "EmiEst", e->valores[0], QStringLiteral("C"));
            }
        }
        cambios.anota(clave, "Factu", id, "FacEst", estado, QStringLiteral("C"));
        pon(f, o.FacEst, QStringLiteral("C"));
        // Its withholding ("R") and sales-account ("F") rows still to post.
        QList<FilaContable> propias[2];
        double ventas = 0;
        for (const int i : otrasPorNumero.value(numero)) {
            const FilaContable& r = otras[i];
            if (txt(en(r, o.FacCli)).compare(cliente, Qt::CaseInsensitive) < 0 ||
                txt(en(r, o.FacEst)) != QLatin1String("Z"))
                continue;
            const bool venta = txt(en(r, o.FacTip)) == QLatin1String("F");
            if (venta) ventas += en(r, o.FacBru).toDouble();
            propias[venta ? 1 : 0].append(r);
        }
        if (run.opciones.pasaConta) {
            if (run.empresaDebida && !run.empresa.valores.isEmpty())
                run.lineas += engine::ExportaRegistroContable(run.empresa, {});
            run.empresaDebida = false;
            preparaFacturaConta(f, o, true, ventas, run.importes);
            engine::DatosLineaContable d = datos;
            d.cliente = run.maestros.cliente(cliente);
            run.lineas += engine::ExportaRegistroContable(f, d);
        }
        for (QList<FilaContable>& tipo : propias)
            for (FilaContable& r : tipo) {
                cambios.anota(clave, "Factu", en(r, o.IdFac).toLongLong(), "FacEst", en(r, o.FacEst),
                              QStringLiteral("C"));
                pon(r, o.FacEst, QStringLiteral("C"));
                if (!run.opciones.pasaConta || txt(en(r, o.FacPag)) == QLatin1String("@REPAR"))
                    continue;
                preparaFacturaConta(r, o, false, 0, run.importes);
                run.lineas += engine::ExportaRegistroContable(r, datos);
            }
    }
    cambios.aplica();
    if (run.opciones.pasaConta && !run.lineas.isEmpty()) engine::AnotaFicheroContable(run.fichero, run.lineas);
    run.lineas.clear();
    return hechos;
}

// ------------------------------------------------------------------------- collections

struct RunCobros {
    OpcionesContables opciones;
    const char* programa = kProgramaConEfe;
    AvisoProgreso progreso;
    FilaContable empresa;
    QString fichero;
    QString remesa; // the remittance run: the collection must still carry it
    QString serie;
    Maestros maestros;
    Importes importes{{"CobNet", "CobImp", "CobCom"}};
};

void progresaCobro(const AvisoProgreso& progreso, const FilaContable& f, Maestros& m) {
    if (!progreso) return;
    ProgresoContable p;
    p.cliente = m.cliente(txt(f.valor(QStringLiteral("CobCli")))).CliNom;
    p.numero = txt(f.valor(QStringLiteral("CobFac")));
    p.fecha = f.valor(QStringLiteral("CobFec")).toDate();
    p.vencimiento = f.valor(QStringLiteral("CobVto")).toDate();
    p.recibo = txt(f.valor(QStringLiteral("CobRec")));
    p.banco = txt(f.valor(QStringLiteral("CobBan")));
    progreso(p);
}

// Positions of the fields a collection batch reads (its rows share one layout).
struct CamposCobro {
    int IdCob, CobCli, CobSer, CobFac, CobRec, CobEst, CobBan;
    explicit CamposCobro(const FilaContable& f)
        : IdCob(f.ordinal(QStringLiteral("IdCob"))), CobCli(f.ordinal(QStringLiteral("CobCli"))),
          CobSer(f.ordinal(QStringLiteral("CobSer"))), CobFac(f.ordinal(QStringLiteral("CobFac"))),
          CobRec(f.ordinal(QStringLiteral("CobRec"))), CobEst(f.ordinal(QStringLiteral("CobEst"))),
          CobBan(f.ordinal(QStringLiteral("CobBan"))) {}
};


// One batch of collections: read again (still collected, of the series and, for a remittance,
// still in it), their receipts and, once every collection of an invoice is posted, its
// settlement rows.
int contabilizaLoteCobros(RunCobros& run, const QList<qint64>& lote) {
    QList<std::pair<const char*, QString>> estado{{"CobEst", QStringLiteral("C")}, {"CobSer", run.serie}};
    if (!run.remesa.isNull()) estado.append({"CobRem", run.remesa});
    QList<FilaContable> cobros = filasPorClave("Cobros", "IdCob", lote, estado);
    if (cobros.isEmpty()) return 0;
    const CamposCobro o(cobros.first());
    const QString serie = txt(cobros.first().valor(QStringLiteral("CobSer")));
    QStringList claves, facturas;
    for (const FilaContable& f : cobros) {
        claves << QStringLiteral("C") + en(f, o.IdCob).toString();
        facturas << txt(en(f, o.CobFac));
    }
    facturas.removeDuplicates();

    borraNotasDe(claves);
    QHash<QString, const FilaBreve*> reciboDe;
    QList<FilaBreve> filasRecibo;
    {
        QVariantList p;
        qsizetype n = 0;
        for (const FilaContable& f : cobros) {
            const QString rec = txt(en(f, o.CobRec));
            if (rec.trimmed().isEmpty()) continue;
            p << serie << txt(en(f, o.CobCli)) << rec;
            ++n;
        }
        if (n > 0)
            filasRecibo = filasBreves(texto(nullptr, nullptr, n,
                                            [&] {
                                                return QStringLiteral("SELECT IdRec, RecEst, RecCli, RecRec FROM Recibos WHERE ") +
                                                       unaDeEstas(n, "RecSer = ? AND RecCli = ? AND RecRec = ?") +
                                                       QStringLiteral(" ORDER BY IdRec");
                                            }),
                                      p, true);
    }
    for (const FilaBreve& r : filasRecibo) {
        const QString k = claveDe(r.a, r.b);
        if (!reciboDe.contains(k)) reciboDe.insert(k, &r);
    }
    Cambios cambios;
    // The batch's line data, each collection's bank account and customer put in it in turn.
    engine::DatosLineaContable datos = datosLinea(run.programa, run.opciones, run.empresa);
    QByteArray lineas;
    // The collection of each invoice posted last in this batch (its note carries the settlements).
    QHash<QString, QString> ultimoDe;
    for (qsizetype i = 0; i < cobros.size(); ++i) {
        FilaContable& f = cobros[i];
        const qint64 id = en(f, o.IdCob).toLongLong();
        const QString& clave = claves.at(i);
        const QString cliente = txt(en(f, o.CobCli));
        progresaCobro(run.progreso, f, run.maestros);
        cambios.anota(clave, "Cobros", id, "CobEst", en(f, o.CobEst), QStringLiteral("Z"));
        pon(f, o.CobEst, QStringLiteral("Z"));
        const QString rec = txt(en(f, o.CobRec));
        if (const FilaBreve* r = reciboDe.value(claveDe(cliente, rec));
            r && !rec.trimmed().isEmpty())
            cambios.anota(clave, "Recibos", r->id, "RecEst", r->estado, QStringLiteral("C"));
        if (run.opciones.pasaConta) {
            datos.BanCta = run.maestros.banco(txt(en(f, o.CobBan)));
            datos.cliente = run.maestros.cliente(cliente);
            run.importes.redondea(f);
            lineas += engine::ExportaRegistroContable(f, datos);
        }
        ultimoDe.insert(claveDe(cliente, txt(en(f, o.CobFac))), clave);
    }
    // Applied now, so that the query of the invoices' open collections sees them posted; the
    // notes go with the settlements' below.
    cambios.actualiza();
    // Settlements of the invoices whose collections are now all posted.
    const QVariantList pFac = QVariantList{serie} + variantes(facturas);
    QSet<QString> abiertas;
    QVariantList pAbiertas;
    QSet<QString> pares;
    for (const FilaContable& f : cobros) {
        const QString par = txt(en(f, o.CobCli)) + QLatin1Char('\x01') +
                            txt(en(f, o.CobFac));
        if (pares.contains(par)) continue;
        pares.insert(par);
        pAbiertas << serie << txt(en(f, o.CobCli)) << txt(en(f, o.CobFac));
    }
    for (const FilaBreve& c : filasBreves(texto(nullptr, nullptr, pares.size(),
                                                [&] {
                                                    return QStringLiteral("SELECT IdCob, CobCli, CobFac FROM Cobros WHERE CobEst <> 'Z' AND (") +
                                                           unaDeEstas(pares.size(), "CobSer = ? AND CobCli = ? AND CobFac = ?") +
                                                           QLatin1Char(')');
                                                }),
                                          pAbiertas, false))
        abiertas.insert(claveDe(c.a, c.b));
    for (const FilaBreve& l : filasBreves(texto(nullptr, nullptr, facturas.size(),
                                                [&] {
                                                    return QStringLiteral("SELECT IdLiq, LiqCob, LiqCli, LiqFac FROM Liquida WHERE "
                                                                          "LiqSer = ? AND LiqFac IN ") +
                                                           lista(facturas.size()) + QStringLiteral(" ORDER BY IdLiq");
                                                }),
                                          pFac, true)) {
        const QString k = claveDe(l.a, l.b);
        if (!ultimoDe.contains(k) || abiertas.contains(k) || txt(l.estado) == QLatin1String("Z")) continue;
        cambios.anota(ultimoDe.value(k), "Liquida", l.id, "LiqCob", l.estado, QStringLiteral("Z"));
    }
    cambios.aplica();
    if (run.opciones.pasaConta && !lineas.isEmpty()) engine::AnotaFicheroContable(run.fichero, lineas);
    return int(cobros.size());
}

// A missing folder or an unwritable posting file stops a run before anything changes: the
// failed result, or nothing when the file can be written (or is not written at all). The
// table of pending lines is made here when the company has none yet, so that the run's first
// batch does not make it after preparing its statements (which would drop them all).
std::optional<ResultadoContable> ficheroEscribible(const QString& fichero, bool seEscribe) {
    if (!seEscribe) return std::nullopt;
    QString error;
    if (engine::Contabilizacion::ejecutaUnaVez(
            [&] {
                engine::AnotaFicheroContable(fichero, {});
                db::AseguraFicherosPendientes();
            },
            &error))
        return std::nullopt;
    ResultadoContable r;
    r.bien = false;
    r.error = error;
    return r;
}

ResultadoContable contabilizaCobros(const QList<qint64>& claves, RunCobros& run) {
    if (auto r = ficheroEscribible(run.fichero, run.opciones.pasaConta && !claves.isEmpty())) return *r;
    return porLotes(claves, [&](const QList<qint64>& lote) { return contabilizaLoteCobros(run, lote); });
}

QVariantList parametrosRango(const RangoContable& r) {
    return {r.cliente1, r.cliente2, r.docum1, r.docum2, r.fecha1, r.fecha2};
}

const char* const kFiltroCobros =
    " AND CobCli >= ? AND CobCli <= ? AND CobFac >= ? AND CobFac <= ? AND CobFec >= ? AND "
    "CobFec <= ?";

// ------------------------------------------------------------------------- taking back

void desmarcaDocumento(const QString& clase, const QString& serie, const QString& cliente,
                       const QString& numero, const QString& factura) {
    const QList<FilaId> cab = filas(
        QStringLiteral("SELECT IdCab, CabNum FROM Cabece WHERE CabTip = 'C' AND CabDef = ? AND "
                       "CabSer = ? AND CabPer = ? AND CabNum = ?"),
        {clase, serie, cliente, numero});
    if (cab.isEmpty()) return;
    cambia({}, "Cabece", cab[0].id, "CabEst", {}, QStringLiteral("Z"));
    cambia({}, "Cabece", cab[0].id, "CabFac", {}, factura);
    const QList<qint64> lineas =
        ids(QStringLiteral("SELECT IdHis FROM Histo WHERE HisTip = 'C' AND HisDef = ? AND HisSer = "
                           "? AND HisPer = ? AND HisDoc2 = ?"),
            {clase, serie, cliente, txt(cab[0].valores[0])});
    if (lineas.isEmpty()) engine::Pitido();
    for (const qint64 l : lineas) {
        cambia({}, "Histo", l, "HisEst", {}, QStringLiteral("Z"));
        cambia({}, "Histo", l, "HisDoc3", {}, factura);
    }
}

// The fixed rules, for an invoice posted without notes.
void desmarcaFactura(qint64 id, const FilaContable& f) {
    const QString serie = txt(f.valor(QStringLiteral("FacSer")));
    const QString numero = txt(f.valor(QStringLiteral("FacNum")));
    const QString cliente = txt(f.valor(QStringLiteral("FacCli")));
    if (txt(f.valor(QStringLiteral("FacPag"))) == QLatin1String("@REPAR")) {
        cambia({}, "Factu", id, "FacEst", {}, QStringLiteral("Z"));
        return;
    }
    if (txt(f.valor(QStringLiteral("FacPro"))) == QLatin1String("F")) {
        desmarcaDocumento(QStringLiteral("F"), serie, cliente, numero, numero);
    } else {
        const QList<FilaId> emis =
            filas(QStringLiteral("SELECT IdEmi, EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = "
                                 "'A' AND EmiSer = ? AND EmiFac = ? ORDER BY EmiAlb, IdEmi"),
                  {serie, numero});
        if (emis.isEmpty()) engine::Pitido();
        for (const FilaId& e : emis) {
            desmarcaDocumento(QStringLiteral("A"), serie, cliente, txt(e.valores[0]), numero);
            cambia({}, "EmiFac", e.id, "EmiEst", {}, QStringLiteral("Z"));
        }
    }
    cambia({}, "Factu", id, "FacEst", {}, QStringLiteral("Z"));
    for (const char* tipo : {"R", "F"})
        for (const qint64 r :
             ids(QStringLiteral("SELECT IdFac FROM Factu WHERE FacTip = ? AND FacSer = ? AND FacNum "
                                "= ? AND FacCli >= ? AND FacEst = 'C'"),
                 {QString::fromLatin1(tipo), serie, numero, cliente}))
            cambia({}, "Factu", r, "FacEst", {}, QStringLiteral("Z"));
}

bool suprimeFactura(qint64 id, const AvisoProgreso& progreso) {
    dao::Recordset& rs = engine::tabla(db::sesion().rsFactu, "Factu");
    const FilaContable f = filaDe(rs, "IdFacKey", id);
    if (f.valores.isEmpty() || txt(f.valor(QStringLiteral("FacEst"))) != QLatin1String("C") ||
        txt(f.valor(QStringLiteral("FacTip"))) != QLatin1String("C"))
        return false;
    if (progreso) {
        ProgresoContable p;
        p.cliente = nombreCliente(txt(f.valor(QStringLiteral("FacCli"))));
        p.numero = txt(f.valor(QStringLiteral("FacNum")));
        p.fecha = f.valor(QStringLiteral("FacFec")).toDate();
        progreso(p);
    }
    if (!restauraNotas(QStringLiteral("F") + QString::number(id))) desmarcaFactura(id, f);
    return true;
}

bool suprimeCobro(qint64 id, const QString& serie, const QString& remesa,
                  const AvisoProgreso& progreso, QStringList& enCartera) {
    dao::Recordset& rs = engine::tabla(db::sesion().rsCobros, "Cobros");
    const FilaContable f = filaDe(rs, "IdCobKey", id);
    if (f.valores.isEmpty() || txt(f.valor(QStringLiteral("CobEst"))) != QLatin1String("Z") ||
        !engine::mismoCodigo(txt(f.valor(QStringLiteral("CobSer"))), serie))
        return false;
    if (!remesa.isNull() && txt(f.valor(QStringLiteral("CobRem"))).trimmed() != remesa.trimmed())
        return false;
    const QString cliente = txt(f.valor(QStringLiteral("CobCli")));
    const QString factura = txt(f.valor(QStringLiteral("CobFac")));
    if (!restauraNotas(QStringLiteral("C") + QString::number(id))) {
        // Passed to the portfolio when its invoice was posted: still unpaid, so it stays.
        enCartera << QStringLiteral("%1 %2 %3 (%4)")
                         .arg(serie, factura.trimmed(), cliente,
                              f.valor(QStringLiteral("CobVto")).toDate().toString(QStringLiteral("dd/MM/yy")));
        return false;
    }
    Maestros maestros;
    progresaCobro(progreso, f, maestros);
    ReabreLiquidacionFactura(serie, cliente, factura);
    return true;
}

} // namespace

// ------------------------------------------------------------------------- public

QString CompruebaParametrosContables(const OpcionesContables& o, bool conCartera) {
    if (!o.pasaConta) return {};
    const auto malo = [](const QString& t) {
        return t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('\r')) ||
               t.contains(QLatin1Char('\n'));
    };
    if (conCartera && malo(o.parametros.Cartera))
        return QStringLiteral("El código de cartera contable no puede llevar comas ni saltos de línea.");
    if (malo(o.parametros.Diario))
        return QStringLiteral("El código de diario contable no puede llevar comas ni saltos de línea.");
    if (!o.parametros.FechaFactura && !shell::LeeFecha(o.parametros.FechaCon).isValid())
        return QStringLiteral("La fecha de contabilización no es correcta.");
    return {};
}

double RedondeaImporteConta(double importe) {
    return redondeaConta(importe, db::sesion().DecimalesImporte);
}

ResultadoContable ContabilizaFacturas(const RangoContable& rango, const OpcionesContables& o,
                                      const AvisoProgreso& progreso) {
    RunFacturas run;
    run.opciones = o;
    run.progreso = progreso;
    if (o.pasaConta) {
        run.empresa = filaEmpresa();
        run.fichero = engine::FicheroVentas(db::sesion().EmpresaActual);
    }
    const QList<qint64> claves = ids(
        QStringLiteral("SELECT IdFac FROM Factu WHERE FacTip = 'C' AND FacSer = ? AND FacEst = 'Z' "
                       "AND FacCli >= ? AND FacCli <= ? AND FacNum >= ? AND FacNum <= ? AND FacFec "
                       ">= ? AND FacFec <= ? ORDER BY FacNum, FacCli, IdFac"),
        QVariantList{rango.serie} + parametrosRango(rango));
    if (auto r = ficheroEscribible(run.fichero, o.pasaConta && !claves.isEmpty())) return *r;
    return porLotes(claves,
                    [&](const QList<qint64>& lote) { return contabilizaLoteFacturas(run, lote); });
}

ResultadoContable ContabilizaEfectos(const RangoContable& rango, const OpcionesContables& o,
                                     const AvisoProgreso& progreso) {
    RunCobros run;
    run.opciones = o;
    run.programa = kProgramaConEfe;
    run.progreso = progreso;
    run.serie = rango.serie;
    run.fichero = engine::FicheroEfectos(db::sesion().EmpresaActual);
    const QList<qint64> claves =
        ids(QStringLiteral("SELECT IdCob FROM Cobros WHERE CobSer = ? AND CobEst = 'C'") +
                QString::fromLatin1(kFiltroCobros) +
                QStringLiteral(" ORDER BY CobCli, CobVto, CobRec, IdCob"),
            QVariantList{rango.serie} + parametrosRango(rango));
    return contabilizaCobros(claves, run);
}

ResultadoContable ContabilizaRemesa(const QString& remesa, const RangoContable& rango,
                                    const OpcionesContables& o, const AvisoProgreso& progreso) {
    RunCobros run;
    run.opciones = o;
    run.programa = kProgramaConReme;
    run.progreso = progreso;
    run.serie = rango.serie;
    run.remesa = remesa.trimmed().isNull() ? QStringLiteral("") : remesa.trimmed();
    run.fichero = engine::FicheroEfectos(db::sesion().EmpresaActual);
    const QList<qint64> claves =
        ids(QStringLiteral("SELECT IdCob FROM Cobros WHERE CobRem = ? AND CobSer = ? AND CobEst = "
                           "'C'") +
                QString::fromLatin1(kFiltroCobros) + QStringLiteral(" ORDER BY IdCob"),
            QVariantList{run.remesa, rango.serie} + parametrosRango(rango));
    return contabilizaCobros(claves, run);
}

ResultadoContable SuprimeContaFacturas(const RangoContable& rango, const AvisoProgreso& progreso) {
    const QList<qint64> claves = ids(
        QStringLiteral("SELECT IdFac FROM Factu WHERE FacTip = 'C' AND FacSer = ? AND FacEst = 'C' "
                       "AND FacCli >= ? AND FacCli <= ? AND FacNum >= ? AND FacNum <= ? AND FacFec "
                       ">= ? AND FacFec <= ? ORDER BY FacNum, FacCli, IdFac"),
        QVariantList{rango.serie} + parametrosRango(rango));
    return porLotes(claves, unoAUno([&](qint64 id) { return suprimeFactura(id, progreso); }));
}

ResultadoContable SuprimeContaEfectos(const RangoContable& rango, const AvisoProgreso& progreso) {
    const QList<qint64> claves =
        ids(QStringLiteral("SELECT IdCob FROM Cobros WHERE CobSer = ? AND CobEst = 'Z'") +
                QString::fromLatin1(kFiltroCobros) +
                QStringLiteral(" ORDER BY CobCli, CobVto, CobRec, IdCob"),
            QVariantList{rango.serie} + parametrosRango(rango));
    QStringList cartera;
    return porLotes(
        claves, unoAUno([&](qint64 id) { return suprimeCobro(id, rango.serie, QString(), progreso, cartera); }),
        &cartera);
}

ResultadoContable SuprimeContaRemesa(const QString& remesa, const RangoContable& rango,
                                     const AvisoProgreso& progreso) {
    const QString codigo = remesa.trimmed().isNull() ? QStringLiteral("") : remesa.trimmed();
    const QList<qint64> claves =
        ids(QStringLiteral("SELECT IdCob FROM Cobros WHERE CobRem = ? AND CobSer = ? AND CobEst = "
                           "'Z'") +
                QString::fromLatin1(kFiltroCobros) + QStringLiteral(" ORDER BY IdCob"),
            QVariantList{codigo, rango.serie} + parametrosRango(rango));
    QStringList cartera;
    return porLotes(
        claves, unoAUno([&](qint64 id) { return suprimeCobro(id, rango.serie, codigo, progreso, cartera); }),
        &cartera);
}

void ReabreLiquidacionFactura(const QString& serie, const QString& cliente, const QString& factura) {
    const QVariantList clave{serie, cliente, factura};
    const double todos = escalar(
        QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE CobSer = ? AND CobCli = ? AND CobFac = ?"),
        clave);
    const double cobrados = escalar(
        QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE CobSer = ? AND CobCli = ? AND CobFac = ? "
                       "AND CobEst = 'C'"),
        clave);
    if (todos == 0 || cobrados < todos) return;
    baseEmpresa().execute(QStringLiteral("UPDATE Liquida SET LiqCob = 'C' WHERE LiqSer = ? AND "
                                         "LiqFac = ? AND LiqCli = ? AND LiqCob = 'Z'"),
                          {serie, factura, cliente});
}

int CobrosDeRemesa(const QString& remesa, const QString& estado) {
    return int(escalar(QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE CobRem = ? AND CobEst = ?"),
                       {remesa.trimmed(), estado}));
}

namespace prueba {
void ponAntesDeConfirmar(std::function<void(int)> f) {
    antesDeConfirmar() = std::move(f);
}
void ponTamanoLote(int n) {
    tamanoLote() = n;
}
} // namespace prueba

} // namespace receivables
