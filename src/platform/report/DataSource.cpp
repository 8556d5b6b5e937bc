/*
 * Runs a report's SELECT statements on SQLite and hands over the rows one at a time. columns()
 * tells which fields a table has and of which ColumnInfo type; query() takes such types, and they
 * steer how a cursor turns stored values into dates, numbers and booleans. One source opens SQLite
 * itself, the other goes through the database layer and shares its connection with the cursors it
 * gives out. A cursor owns its statement, and next() must have returned true before value() is
 * called. Failures in opening or querying surface as ReportError, while a table that cannot be
 * found gives an empty column list.
 */
#include "platform/report/DataSource.h"

#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/db/Recordset.h"
#include "platform/db/Values.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <bit>
#include <cmath>

namespace report {

// Null stays null whatever the type, and a value already in the right form passes through. The
// result follows the column's type and not the way the value was stored: an integer 3 in a Number
// column comes out as 3.0.
QVariant convertStored(const QVariant& raw, ColumnInfo::Type type)
{
    if (raw.isNull())
        return raw;
    switch (type) {
    case ColumnInfo::Type::Date: {
        if (raw.typeId() == QMetaType::QDate)
            return raw;
        if (raw.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = raw.toDateTime();
            return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : raw;
        }
        const QString s = raw.toString();
        // Ten characters are just enough for "2024-03-05", so text of that length or less holds no
        // time. If it does not parse, the result is an invalid QDate and not the raw text.
        if (s.size() <= 10)
            return QDate::fromString(s, Qt::ISODate);
        QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        // Second chance for a form the ISO parser turned down. "2024-03-05 00:00:00" ends as the
        // date alone, "2024-03-05 14:30:00" as a QDateTime, and text that neither reads goes back
        // unchanged.
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid() && dt.time() == QTime(0, 0))
            return dt.date();
        return dt.isValid() ? QVariant(dt) : raw;
    }
    // Any nonzero integer is true, so both 1 and -1 read as yes.
    case ColumnInfo::Type::Boolean: return raw.toLongLong() != 0;
    case ColumnInfo::Type::Number: return raw.typeId() == QMetaType::Double ? raw : QVariant(raw.toDouble());
    default: return raw;
    }
}

// Looks for fragments anywhere in the declared type, and the first group that matches wins:
// "TINYINT(1)" is a Number by its INT, while "VARCHAR(20)" passes the first three groups and
// becomes Text. An empty declaration, which SQLite allows, gives Other, and convertStored then
// leaves the values alone.
ColumnInfo::Type typeFromDeclared(const QString& declared)
{
    const QString d = declared.toUpper();
    if (d.contains(u"DATE") || d.contains(u"TIME"))
        return ColumnInfo::Type::Date;
    if (d.contains(u"BOOL") || d.contains(u"BIT") || d.contains(u"YESNO"))
        return ColumnInfo::Type::Boolean;
    if (d.contains(u"INT") || d.contains(u"REAL") || d.contains(u"DOUB") || d.contains(u"FLOA")
        || d.contains(u"NUM") || d.contains(u"DEC") || d.contains(u"SINGLE")
        || d.contains(u"CURR") || d.contains(u"LONG") || d.contains(u"BYTE"))
        return ColumnInfo::Type::Number;
    if (d.contains(u"CHAR") || d.contains(u"TEXT") || d.contains(u"CLOB") || d.contains(u"MEMO"))
        return ColumnInfo::Type::Text;
    return ColumnInfo::Type::Other;
}

namespace {

// Takes over a prepared and bound statement and finalizes it at the end. It does not hold the
// connection, so the SqliteDataSource must outlive it.
class SqliteCursor : public Cursor {
public:
    SqliteCursor(sqlite3_stmt* st, std::vector<ColumnInfo::Type> types)
        : m_st(st), m_types(std::move(types)) {}
    ~SqliteCursor() override { sqlite3_finalize(m_st); }

    bool next() override
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw ReportError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_st))));
        return false;
    }

    QVariant value(int c) const override
    {
        QVariant raw;
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_NULL: raw = QVariant(); break;
        case SQLITE_INTEGER: raw = qlonglong(sqlite3_column_int64(m_st, c)); break;
        case SQLITE_FLOAT: raw = sqlite3_column_double(m_st, c); break;
        default:
            raw = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_st, c)),
                                    sqlite3_column_bytes(m_st, c));
        }
        // A column past the end of the type list is read as Other, that is, as it is stored.
        const auto t = c < int(m_types.size()) ? m_types[size_t(c)] : ColumnInfo::Type::Other;
        return convertStored(raw, t);
    }

private:
    sqlite3_stmt* m_st;
    std::vector<ColumnInfo::Type> m_types;
};

}  // namespace

struct SqliteDataSource::Impl {
    sqlite3* db = nullptr;
};

SqliteDataSource::SqliteDataSource(const QString& path) : m(std::make_unique<Impl>())
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m->db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        // SQLite normally hands out a handle even when opening fails, and the reason is read from
        // it. It has to be closed here because the destructor does not run for an object whose
        // constructor throws.
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m->db));
        sqlite3_close(m->db);
        m->db = nullptr;
        throw ReportError(QStringLiteral("No se puede abrir la base de datos %1: %2").arg(path, msg));
    }
}

SqliteDataSource::~SqliteDataSource()
{
    if (m->db)
        sqlite3_close(m->db);
}

std::vector<ColumnInfo> SqliteDataSource::columns(const QString& table, QString* actualName)
{
    std::vector<ColumnInfo> out;
    sqlite3_stmt* st = nullptr;
    // Finds the stored spelling first: NOCASE matches ASCII letters in either case, and both
    // tables and views are accepted. No match and a statement that cannot be prepared both end in
    // an empty list.
    if (sqlite3_prepare_v2(m->db,
                           "SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                           "AND name = ?1 COLLATE NOCASE",
                           -1, &st, nullptr)
        != SQLITE_OK)
        return out;
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    QString name;
    if (sqlite3_step(st) == SQLITE_ROW)
        name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (name.isEmpty())
        return out;
    if (actualName)
        *actualName = name;
    // The name comes from the catalogue itself, so it can be quoted into the pragma safely.
    QString q = name;
    // Inside a quoted identifier a quote is written twice, so a table named a"b is asked for as
    // "a""b".
    q.replace(u'"', QStringLiteral("\"\""));
    const QByteArray sql = QStringLiteral("PRAGMA table_info(\"%1\")").arg(q).toUtf8();
    if (sqlite3_prepare_v2(m->db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ColumnInfo c;
        c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        c.type = typeFromDeclared(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
        out.push_back(c);
    }
    sqlite3_finalize(st);
    return out;
}

std::unique_ptr<Cursor> SqliteDataSource::query(const QString& sql, const QVariantList& values,
                                                const std::vector<ColumnInfo::Type>& types)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(m->db, s.constData(), int(s.size()), &st, nullptr) != SQLITE_OK)
        throw ReportError(QString::fromUtf8(sqlite3_errmsg(m->db)));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        switch (v.typeId()) {
        case QMetaType::Bool: sqlite3_bind_int(st, i + 1, v.toBool() ? 1 : 0); break;
        case QMetaType::Int:
        case QMetaType::LongLong: sqlite3_bind_int64(st, i + 1, v.toLongLong()); break;
        case QMetaType::Double: sqlite3_bind_double(st, i + 1, v.toDouble()); break;
        default:
            if (v.isNull()) {
                sqlite3_bind_null(st, i + 1);
            } else {
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is gone
                // before the statement first runs. A QDate comes through here as ISO text, such as
                // 2024-03-05.
                const QByteArray b = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            }
        }
    }
    return std::make_unique<SqliteCursor>(st, types);
}

namespace {

// Reads the rows one by one on the database layer's own connection (the same data, collation,
// LIKE and stored forms as the rest of the program sees), without keeping them: a listing of a
// million rows holds one row at a time.
class DaoCursor : public Cursor {
public:
    DaoCursor(std::shared_ptr<dao::Database> db, sqlite3_stmt* st, std::vector<ColumnInfo::Type> types)
        : m_db(std::move(db)), m_st(st), m_types(std::move(types))
    {
        // Worked out once per cursor: m_kinds and m_lastDates run parallel to m_types, and value()
        // uses the same column index in all three.
        for (const auto t : m_types)
            m_kinds.push_back(kindOf(t));
        m_lastDates.resize(m_types.size());
    }
    // The body runs before the members are destroyed, so the statement is finalized while m_db
    // still keeps its connection open.
    ~DaoCursor() override { sqlite3_finalize(m_st); }
    DaoCursor(const DaoCursor&) = delete;
    DaoCursor& operator=(const DaoCursor&) = delete;

    bool next() override
    {
        if (m_done)
            return false;
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        // Set before the error check, so that later calls return false after a failure as well as
        // after the last row. Stepping the statement again could start the query over.
        m_done = true;
        if (rc != SQLITE_DONE)
            throw ReportError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_st))));
        return false;
    }

    QVariant value(int c) const override
    {
        const bool known = c < int(m_types.size());
        if (known && m_types[size_t(c)] == ColumnInfo::Type::Number) {
            // A stored number is the report's double as it stands.
            sqlite3_value* raw = sqlite3_column_value(m_st, c);
            switch (sqlite3_value_type(raw)) {
            case SQLITE_INTEGER: return double(sqlite3_value_int64(raw));
            case SQLITE_FLOAT: return sqlite3_value_double(raw);
            default: break;
            }
        }
        if (known && m_types[size_t(c)] == ColumnInfo::Type::Date) {
            // Listings come sorted or grouped by date more often than not: a date stored as a
            // number that is the one the row before had is that row's value again.
            sqlite3_value* raw = sqlite3_column_value(m_st, c);
            const int t = sqlite3_value_type(raw);
            if (t == SQLITE_FLOAT || t == SQLITE_INTEGER) {
                const double stored = sqlite3_value_double(raw);
                LastDate& last = m_lastDates[size_t(c)];
                // Comparing bits asks for the very same stored number; 0.0 and -0.0 count as
                // different, which only costs one more conversion. On a change, 45356.0 is whole
                // and takes the short way, while 45356.5 carries a time and is converted in full.
                // The bound of 3e6 keeps the cast to qint64 well within range.
                if (!last.valid || std::bit_cast<quint64>(last.stored) != std::bit_cast<quint64>(stored)) {
                    // A whole day number is that day at midnight, which reads as the date
                    // alone, without the date and time.
                    if (stored == std::trunc(stored) && std::fabs(stored) < 3e6)
                        last.value = dao::fromOleDay(qint64(stored));
                    else
                        last.value = convertStored(dao::detail::readValue(raw, m_kinds[size_t(c)]), ColumnInfo::Type::Date);
                    last.stored = stored;
                    last.valid = true;
                }
                return last.value;
            }
        }
        const QVariant v = dao::detail::readColumn(m_st, c, known ? m_kinds[size_t(c)] : dao::detail::ColKind::Any);
        return convertStored(v, known ? m_types[size_t(c)] : ColumnInfo::Type::Other);
    }

private:
    static dao::detail::ColKind kindOf(ColumnInfo::Type t)
    {
        switch (t) {
        case ColumnInfo::Type::Date: return dao::detail::ColKind::Date;
        case ColumnInfo::Type::Boolean: return dao::detail::ColKind::Bool;
        case ColumnInfo::Type::Text: return dao::detail::ColKind::Text;
        default: return dao::detail::ColKind::Any;  // numbers keep their stored type
        }
    }

    std::shared_ptr<dao::Database> m_db;  // keeps the connection open while rows are read
    sqlite3_stmt* m_st;
    std::vector<ColumnInfo::Type> m_types;
    std::vector<dao::detail::ColKind> m_kinds;
    struct LastDate {
        bool valid = false;
        double stored = 0;
        QVariant value;
    };
    // One entry per column, filled by the const value(), hence mutable. Rows that hold text or
    // null leave the entry as it was.
    mutable std::vector<LastDate> m_lastDates;
    bool m_done = false;
};

ColumnInfo::Type typeOf(dao::FieldType t)
{
    switch (t) {
    case dao::FieldType::Boolean: return ColumnInfo::Type::Boolean;
    case dao::FieldType::Date: return ColumnInfo::Type::Date;
    case dao::FieldType::Text:
    case dao::FieldType::Memo: return ColumnInfo::Type::Text;
    case dao::FieldType::Binary:
    case dao::FieldType::LongBinary: return ColumnInfo::Type::Other;
    default: return ColumnInfo::Type::Number;
    }
}

}  // namespace

DaoDataSource::DaoDataSource(dao::Database db) : m_db(std::make_shared<dao::Database>(std::move(db))) {}

std::unique_ptr<DaoDataSource> DaoDataSource::open(const QString& path, const QString& password)
{
    try {
        dao::OpenOptions o;
        o.readOnly = true;
        if (!password.isEmpty())
            o.connect = QStringLiteral(";PWD=") + password;
        return std::make_unique<DaoDataSource>(dao::Database::open(path, o));
    } catch (const dao::DaoError& e) {
        throw ReportError(QStringLiteral("No se puede abrir la base de datos %1: %2")
                              .arg(QFileInfo(path).fileName(), e.description()));
    }
}

std::vector<ColumnInfo> DaoDataSource::columns(const QString& table, QString* actualName)
{
    std::vector<ColumnInfo> out;
    try {
        if (!m_db->hasTable(table))
            return out;
        const dao::TableDef def = m_db->tableDef(table);
        if (actualName)
            *actualName = def.name();
        for (const auto& f : def.fields())
            out.push_back({f.name, typeOf(f.type)});
    } catch (const dao::DaoError&) {
        // A failure halfway drops the columns already gathered: the caller sees the table as
        // missing rather than with part of its fields.
        out.clear();
    }
    return out;
}

std::unique_ptr<Cursor> DaoDataSource::query(const QString& sql, const QVariantList& values,
                                             const std::vector<ColumnInfo::Type>& types)
{
    try {
        if (!m_db->isOpen() || !m_db->impl() || !m_db->impl()->db)
            throw ReportError(QStringLiteral("La base de datos del informe no está abierta."));
        const dao::detail::Translated tr = dao::detail::translateSql(sql, false, true);
        // Only a statement the translator classes as Plain goes on; anything else is refused
        // before it is prepared.
        if (tr.kind != dao::detail::Translated::Plain)
            throw ReportError(QStringLiteral("La consulta del informe no es una selección."));
        sqlite3* h = m_db->impl()->db;
        sqlite3_stmt* st = nullptr;
        const QByteArray text = tr.sql.toUtf8();
        if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(h));
            sqlite3_finalize(st);
            throw ReportError(why);
        }
        const int expected = sqlite3_bind_parameter_count(st);
        // A parameter without a value would stay NULL in SQLite, and a comparison with it would
        // match nothing, so the counts must agree. No cursor owns the statement yet, which is why
        // the refusal finalizes it itself.
        if (expected != values.size()) {
            sqlite3_finalize(st);
            throw ReportError(QStringLiteral("La consulta del informe espera %1 valores.").arg(expected));
        }
        for (int i = 0; i < values.size(); ++i)
            dao::detail::bindValue(st, i + 1, values[i]);
        // The cursor shares m_db, so it may outlive this source.
        return std::make_unique<DaoCursor>(m_db, st, types);
    } catch (const dao::DaoError& e) {
        throw ReportError(e.description());
    }
}

}  // namespace report
