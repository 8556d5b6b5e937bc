/*
 * Carries values between SQLite and the recordsets, and turns SQLite failures into DaoError
 * exceptions. On the way in, coerceValue brings a value to the form its field stores, and a Stmt
 * binds and runs it. On the way out, the rows of a statement are copied into a Window, as small
 * typed cells with texts and blobs in one shared arena, and a QVariant is made when a cell is
 * asked for. Binding, cells and SQL literals share one set of conventions: dates are day numbers,
 * True is -1 and text is UTF-8. The functions and the collation have to be registered on a
 * connection before it runs SQL that names them.
 */
#include "platform/db/Internal.h"

#include "platform/db/Collation.h"
#include "platform/db/Values.h"

#include <QDateTime>
#include <QLocale>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

Q_LOGGING_CATEGORY(lcDao, "telvar.platform.db")

namespace dao::detail {

// Does not return. The extended code is tried first, since it alone tells the kinds of constraint
// apart, then the primary code, and last the wording of the message. The cases have no break: they
// count on raise() throwing. With a null db the text comes from rc alone.
void throwSqlite(sqlite3 *db, int rc, const QString &context)
{
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    qCDebug(lcDao) << "SQLite error" << ext << msg << context;
    // Also serves the messages on missing objects: "no such column: a.Price" gives "Price".
    // Without a colon the name is empty.
    auto columnOf = [&msg]() {
        // "NOT NULL constraint failed: T.Col" -> "Col"
        const int colon = msg.lastIndexOf(QLatin1Char(':'));
        QString c = colon >= 0 ? msg.mid(colon + 1).trimmed() : QString();
        const int dot = c.lastIndexOf(QLatin1Char('.'));
        return dot >= 0 ? c.mid(dot + 1) : c;
    };
    switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        DaoError::raise(err::DuplicateKey);
    case SQLITE_CONSTRAINT_NOTNULL:
        DaoError::raise(err::RequiredNull, {columnOf()});
    // A CHECK that fails is reported as a zero-length text, with the end of SQLite's message as
    // the name of the field.
    case SQLITE_CONSTRAINT_CHECK:
        DaoError::raise(err::ZeroLengthNotAllowed, {columnOf()});
    default:
        break;
    }
    // The low byte is the primary code, so extended variants land in the same case:
    // SQLITE_BUSY_SNAPSHOT, 517, gives 5, SQLITE_BUSY.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        DaoError::raise(err::RowLocked);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        DaoError::raise(err::DatabaseDamaged, {context});
    case SQLITE_READONLY:
        DaoError::raise(err::ReadOnlyDatabase);
    case SQLITE_CANTOPEN:
        DaoError::raise(err::FileNotFoundDb, {context});
    case SQLITE_FULL:
    case SQLITE_IOERR:
        throw DaoError(err::PathFileAccess, DaoError::standardDescription(err::PathFileAccess) +
                                                QStringLiteral(": ") + msg);
    default:
        break;
    }
    // SQLite reports a missing table or column under its general error code, so only the English
    // wording of the message tells them apart from a syntax error.
    if (msg.startsWith(QLatin1String("no such table")))
        DaoError::raise(err::InputTableNotFound, {columnOf()});
    if (msg.startsWith(QLatin1String("no such column")))
        throw DaoError(3061, QStringLiteral("Pocos parámetros. El campo '%1' no existe.")
                                 .arg(columnOf()));
    throw DaoError(err::SyntaxError,
                   DaoError::standardDescription(err::SyntaxError, {context}) +
                       QStringLiteral(" (") + msg + QLatin1Char(')'));
}

// Compiles the first statement of `sql`; whatever follows it is ignored, as no tail pointer is
// asked for. The persistent flag tells SQLite that the statement will be kept and run many times.
Stmt::Stmt(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &m_s, nullptr);
    if (rc != SQLITE_OK) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // dealt with here.
        sqlite3_finalize(m_s);
        m_s = nullptr;
        throwSqlite(db, rc, sql);
    }
}

// Finalizing a null handle does nothing, which lets a moved-from statement be destroyed.
Stmt::~Stmt() { sqlite3_finalize(m_s); }

// The statement held so far is finalized before the other is taken over, and `o` is left with a
// null handle so that only one of the two finalizes it. Without the self test, a move onto itself
// would finalize the very statement it keeps.
Stmt &Stmt::operator=(Stmt &&o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(m_s);
        m_db = o.m_db;
        m_s = o.m_s;
        o.m_s = nullptr;
    }
    return *this;
}

namespace {

// Binds `v` to parameter `i`, counted from 1, choosing the storage form by the type the variant
// holds. `room` is an optional buffer of the caller's in which texts are encoded one after
// another; without it, or when a text might not fit, the text gets a heap buffer of its own.
[[gnu::hot]] void bindValueIn(sqlite3_stmt *s, int i, const QVariant &v, BindRoom *room)
{
    if (isNullValue(v)) {
        sqlite3_bind_null(s, i);
        return;
    }
    // The commonest kinds read where the value is kept, without the general conversion.
    switch (typeOf(v)) {
    case QMetaType::Bool:
        // True is written as kTrue, as cellOf and coerceValue do, so that a cached row and a
        // stored one agree.
        sqlite3_bind_int64(s, i, *static_cast<const bool *>(v.constData()) ? kTrue : 0);
        break;
    case QMetaType::Int:
        sqlite3_bind_int64(s, i, *static_cast<const int *>(v.constData()));
        break;
    case QMetaType::LongLong:
        sqlite3_bind_int64(s, i, *static_cast<const qlonglong *>(v.constData()));
        break;
    case QMetaType::Double:
        sqlite3_bind_double(s, i, *static_cast<const double *>(v.constData()));
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        sqlite3_bind_int64(s, i, v.toLongLong());
        break;
    case QMetaType::Float:
        // A Single's value as read: the double it widens to exactly.
        sqlite3_bind_double(s, i, double(*static_cast<const float *>(v.constData())));
        break;
    case QMetaType::QDate:
        // Dates are bound as numbers, whole days with the time as the fraction, and readValue
        // turns them back with fromOleDate.
        sqlite3_bind_double(s, i, toOleDate(*static_cast<const QDate *>(v.constData())));
        break;
    case QMetaType::QDateTime:
        sqlite3_bind_double(s, i, toOleDate(*static_cast<const QDateTime *>(v.constData())));
        break;
    case QMetaType::QString: {
        // Encoded straight into a buffer SQLite takes over: no copy of the text in between.
        // The buffer comes from the C heap and goes back to it by free(): SQLite's own
        // allocator only wraps these, with a size header and a few calls each way.
        const QString &text = *static_cast<const QString *>(v.constData());
        // A null pointer would bind NULL, so an empty text is bound from a literal: it stays a
        // text of length 0, distinct from Null.
        if (text.isEmpty()) {
            sqlite3_bind_text64(s, i, "", 0, SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // The space for the worst case, known before encoding; the length really bound comes from
        // the end pointer that appendToBuffer returns.
        const qsizetype need = utf8.requiredSpace(text.size());
        // `next` moves on by the bytes written, not by `need`, so the next text follows directly.
        // The binding is static: SQLite keeps only the pointer, so the caller must leave the
        // buffer in place until the parameter is bound anew or cleared, or the statement is
        // finalized. `used` tells the caller that such pointers exist.
        if (room && need <= room->end - room->next) {
            char *const start = room->next;
            room->next = utf8.appendToBuffer(start, text);
            room->used = true;
            sqlite3_bind_text64(s, i, start, sqlite3_uint64(room->next - start), SQLITE_STATIC,
                                SQLITE_UTF8);
            break;
        }
        char *buf = static_cast<char *>(std::malloc(size_t(need)));
        if (!buf)
            throw std::bad_alloc();
        const char *end = utf8.appendToBuffer(buf, text);
        // SQLite now owns the buffer and calls free() on it even when the bind fails, so it must
        // not be freed here.
        sqlite3_bind_text64(s, i, buf, sqlite3_uint64(end - buf), std::free, SQLITE_UTF8);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
        // Copied by SQLite, since the variant may be gone before the statement runs.
        sqlite3_bind_blob64(s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        // Other types go as their text. The bytes are local to this block, hence the copy made by
        // SQLITE_TRANSIENT.
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(s, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        break;
    }
    }
}

} // namespace

void bindValue(sqlite3_stmt *s, int i, const QVariant &v) { bindValueIn(s, i, v, nullptr); }

// For writers of whole rows: the texts of one row can share `room`, which spares an allocation for
// each.
void bindValue(sqlite3_stmt *s, int i, const QVariant &v, BindRoom &room)
{
    bindValueIn(s, i, v, &room);
}

void Stmt::bind(int i, const QVariant &v) { bindValue(m_s, i, v); }

// Values go by position, params[0] to parameter 1. The count must match exactly, and it is tested
// before anything is bound: three values for a statement with two parameters raise 3061 just as
// one value does.
void Stmt::bindAll(const QVariantList &params)
{
    const int n = sqlite3_bind_parameter_count(m_s);
    if (params.size() != n)
        throw DaoError(3061, QStringLiteral("Pocos parámetros. Se esperaba %1.").arg(n));
    for (int i = 0; i < n; ++i)
        bind(i + 1, params[i]);
}

// True while there is a row to read, false at the end; anything else throws.
bool Stmt::step()
{
    const int rc = sqlite3_step(m_s);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset before throwing, so that the failed statement does not stay active and keep its locks.
    // SQLite reports the error of the failed step again on the reset, so throwSqlite still finds
    // its message.
    sqlite3_reset(m_s);
    throwSqlite(m_db, rc, QString::fromUtf8(sqlite3_sql(m_s)));
}

// Runs the statement to its end, discarding rows, and returns the rows changed by the last INSERT,
// UPDATE or DELETE of the connection; after a SELECT that is still the count of an earlier
// statement. When a step throws, the bindings are kept, because reset() is not reached.
int Stmt::exec()
{
    while (step()) {
    }
    const int n = sqlite3_changes(m_db);
    reset();
    return n;
}

// sqlite3_reset alone keeps the bound values. Clearing them sets the parameters to NULL, so no
// value carries over to the next run and no pointer into a caller's buffer is left behind.
void Stmt::reset()
{
    sqlite3_reset(m_s);
    sqlite3_clear_bindings(m_s);
}

// ---------------------------------------------------------------------------------------------

ColKind colKindOf(FieldType t)
{
    // Types that are read alike share a kind. Byte, Integer and Long differ only in the range that
    // coerceValue enforces on writing.
    switch (t) {
    case FieldType::Boolean:
        return ColKind::Bool;
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
        return ColKind::Int;
    case FieldType::Currency:
        return ColKind::Currency;
    case FieldType::Single:
        return ColKind::Single;
    case FieldType::Double:
        return ColKind::Real;
    case FieldType::Date:
        return ColKind::Date;
    case FieldType::Text:
    case FieldType::Memo:
        return ColKind::Text;
    case FieldType::Binary:
    case FieldType::LongBinary:
        return ColKind::Blob;
    }
    // Reached only by a value outside the enumeration.
    return ColKind::Text;
}

QVariant readColumn(sqlite3_stmt *s, int col, ColKind kind)
{
    // One call for the value, then the cheap sqlite3_value_* readers.
    return readValue(sqlite3_column_value(s, col), kind);
}

// Crosses the type SQLite stored with the kind the column should have, because SQLite types each
// value and not the column: a date column may well hold a text. Null gives a null QVariant for any
// kind.
QVariant readValue(sqlite3_value *v, ColKind kind)
{
    // Taken before the readers below, which may convert the value and leave its reported type
    // undefined.
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL)
        return QVariant();
    // An expression has no declared type, so the stored type of this very value decides, and the
    // kind may change from row to row.
    if (kind == ColKind::Any)
        kind = t == SQLITE_INTEGER ? ColKind::Int
             : t == SQLITE_FLOAT   ? ColKind::Real
             : t == SQLITE_TEXT    ? ColKind::Text
                                   : ColKind::Blob;
    switch (kind) {
    case ColKind::Bool:
        return QVariant(sqlite3_value_int64(v) != 0);
    case ColKind::Int: {
        // A fraction in a whole-number column is handed out as it is instead of being cut: a
        // stored 2.5, or the text "2.5", gives the double 2.5, while "7" goes on as the integer 7.
        if (t == SQLITE_TEXT || t == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(v);
            if (d != std::floor(d))
                return QVariant(d);
        }
        const qint64 x = sqlite3_value_int64(v);
        // The usual case is an int; 3000000000 is above 2147483647 and comes as a qlonglong. One
        // column can thus yield both types.
        if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max())
            return QVariant(int(x));
        return QVariant(qlonglong(x));
    }
    case ColKind::Real:
    case ColKind::Currency:
        return QVariant(sqlite3_value_double(v));
    case ColKind::Single:
        return QVariant(float(sqlite3_value_double(v)));
    case ColKind::Date:
        // A text that parses as a date becomes midnight UTC of that day; any other text is
        // returned unchanged, so the caller may receive a string from a date column.
        if (t == SQLITE_TEXT) {
            const QString txt = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
            const QDate d = parseDateValue(txt);
            if (d.isValid())
                return QVariant(QDateTime(d, QTime(0, 0), Qt::UTC));
            return QVariant(txt);
        }
        return QVariant(fromOleDate(sqlite3_value_double(v)));
    case ColKind::Text: {
        if (t == SQLITE_INTEGER)
            return QVariant(QString::number(sqlite3_value_int64(v)));
        // Fifteen digits hide binary noise: 0.1 + 0.2 reads "0.3". The decimal point stays here,
        // unlike the comma that numberText writes.
        if (t == SQLITE_FLOAT)
            return QVariant(QString::number(sqlite3_value_double(v), 'g', 15));
        // The pointer is fetched first, so that the byte count which follows is that of the UTF-8
        // form.
        const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return QVariant(QString::fromUtf8(p, sqlite3_value_bytes(v)));
    }
    case ColKind::Blob: {
        const void *p = sqlite3_value_blob(v);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v)));
    }
    case ColKind::Any:
        break;
    }
    return QVariant();
}

// ---------------------------------------------------------------------------------------------
// Windows of rows

QVariant Window::at(size_t row, int col) const
{
    // Cells lie row after row: with 5 columns, row 2, column 3 is cell 2 * 5 + 3 = 13. The
    // QVariant is made anew on each call from the cell's stored type and the kind of its column. A
    // cell not read gives a null QVariant, just as a stored Null does, so a caller that must tell
    // them apart asks rowComplete first.
    const Cell &c = cells[row * size_t(ncols) + size_t(col)];
    ColKind kind = kinds[size_t(col)];
    if (kind == ColKind::Any) {
        switch (c.type) {
        case SQLITE_INTEGER: kind = ColKind::Int; break;
        case SQLITE_FLOAT: kind = ColKind::Real; break;
        case SQLITE_TEXT: kind = ColKind::Text; break;
        case SQLITE_BLOB: kind = ColKind::Blob; break;
        default: return QVariant();
        }
    }
    switch (c.type) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        switch (kind) {
        case ColKind::Bool:
            return QVariant(c.i != 0);
        case ColKind::Int:
            if (c.i >= std::numeric_limits<int>::min() && c.i <= std::numeric_limits<int>::max())
                return QVariant(int(c.i));
            return QVariant(qlonglong(c.i));
        case ColKind::Real:
        case ColKind::Currency:
            return QVariant(double(c.i));
        case ColKind::Single:
            return QVariant(float(c.i));
        case ColKind::Date:
            return QVariant(fromOleDate(double(c.i)));
        case ColKind::Text:
            return QVariant(QString::number(c.i));
        case ColKind::Blob:
            return QVariant(QByteArray::number(c.i));
        case ColKind::Any:
            break;
        }
        break;
    case SQLITE_FLOAT:
        switch (kind) {
        case ColKind::Bool:
            return QVariant(c.d != 0);
        case ColKind::Int:
            // Whole values become integers, 3.0 giving 3, while 3.5 stays a double. The bound
            // keeps the cast inside the range of qint64, which ends near 9.22e18; infinities and
            // NaN fail the test and stay doubles too.
            if (c.d == std::floor(c.d) && std::fabs(c.d) < 9.2e18) {
                const qint64 x = qint64(c.d);
                if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max())
                    return QVariant(int(x));
                return QVariant(qlonglong(x));
            }
            return QVariant(c.d);
        case ColKind::Real:
        case ColKind::Currency:
            return QVariant(c.d);
        case ColKind::Single:
            return QVariant(float(c.d));
        case ColKind::Date:
            return QVariant(fromOleDate(c.d));
        case ColKind::Text:
            return QVariant(QString::number(c.d, 'g', 15));
        case ColKind::Blob:
            return QVariant(QByteArray::number(c.d, 'g', 15));
        case ColKind::Any:
            break;
        }
        break;
    case SQLITE_TEXT: {
        // The cell holds an offset and not a pointer, so it stays good when the arena moves as it
        // grows.
        const QString text = QString::fromUtf8(arena.data() + c.s.off, qsizetype(c.s.len));
        switch (kind) {
        case ColKind::Text:
            return QVariant(text);
        case ColKind::Date: {
            const QDate d = parseDateValue(text);
            return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0), Qt::UTC)) : QVariant(text);
        }
        case ColKind::Blob:
            return QVariant(text.toUtf8());
        case ColKind::Bool:
            return QVariant(text.toDouble() != 0);
        // "12" gives the integer 12, as a qlonglong whatever its size. "2.5" is no integer and
        // gives the double 2.5, and a text that is no number gives 0.
        case ColKind::Int: {
            bool ok = false;
            const qlonglong x = text.toLongLong(&ok);
            return ok ? QVariant(x) : QVariant(text.toDouble());
        }
        default:
            return QVariant(text.toDouble());
        }
    }
    case SQLITE_BLOB: {
        const QByteArray b(arena.data() + c.s.off, qsizetype(c.s.len));
        // Read as text, the bytes are decoded as UTF-8; for the other kinds they are returned
        // untouched.
        return kind == ColKind::Text ? QVariant(QString::fromUtf8(b)) : QVariant(b);
    }
    }
    return QVariant();
}

// data() detaches the list once, and the loop then writes through the pointer without a check for
// each element. Cells not read come out as nulls.
QVariantList Window::rowValues(size_t row) const
{
    QVariantList out(ncols);
    QVariant *v = out.data();
    for (int c = 0; c < ncols; ++c)
        v[c] = at(row, c);
    return out;
}

namespace {

// Column `col` of the statement's current row; texts and blobs go to `arena`.
inline Cell readCell(sqlite3_stmt *s, int col, FlatBuffer<char> &arena)
{
    // One API call per column; the sqlite3_value_* readers that follow are cheap.
    sqlite3_value *v = sqlite3_column_value(s, col);
    Cell c;
    c.type = quint8(sqlite3_value_type(v));
    switch (c.type) {
    case SQLITE_INTEGER:
        c.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        c.d = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const char *p = c.type == SQLITE_TEXT
                            ? reinterpret_cast<const char *>(sqlite3_value_text(v))
                            : static_cast<const char *>(sqlite3_value_blob(v));
        // Counted after the pointer above was fetched, as in readValue.
        const int n = sqlite3_value_bytes(v);
        // The offset is where the bytes will land, so it is noted before the append.
        c.s.off = quint32(arena.size());
        c.s.len = quint32(n);
        arena.append(p, size_t(n));
        break;
    }
    default:
        // Gives a Null cell a defined payload too, since whole cells are copied from window to
        // window.
        c.i = 0;
        c.type = SQLITE_NULL;
    }
    return c;
}

// The cell of a counter that is the row id: what selecting the column gives.
inline Cell rowidCell(qint64 rowid)
{
    Cell c;
    c.i = rowid;
    c.type = SQLITE_INTEGER;
    return c;
}

// A new row of a window read in part: every cell starts as not read.
inline Cell *partialRow(Window &w)
{
    // Zeroed bytes mean "not read" only because kNotRead is 0.
    static_assert(kNotRead == 0);
    w.partial = true;
    Cell *to = w.cells.extend(size_t(w.ncols));
    std::memset(static_cast<void *>(to), 0, size_t(w.ncols) * sizeof(Cell)); // all kNotRead
    return to;
}

} // namespace

// Adds the cells of the statement's current row, field 0 coming from column `offset`. Only cells
// are added: the row id is the caller's to push, or cells and rowids fall out of step.
void Window::readRow(sqlite3_stmt *s, int offset)
{
    Cell *to = cells.extend(size_t(ncols));
    for (int col = 0; col < ncols; ++col)
        to[col] = readCell(s, col + offset, arena);
}

// The statement's columns from `offset` on must follow the order of `cols`: with offset 1 and cols
// {4, 1}, column 1 fills cell 4 and column 2 fills cell 1. The other cells stay marked as not
// read, and the row id is again the caller's to add.
void Window::readRowCols(sqlite3_stmt *s, int offset, const std::vector<int> &cols)
{
    Cell *to = partialRow(*this);
    const int *col = cols.data();
    const int n = int(cols.size());
    for (int k = 0; k < n; ++k)
        to[col[k]] = readCell(s, offset + k, arena);
}

// Works out which statement column fills which cell. The SELECT must give the row id in column 0
// and then the wanted columns in the order of `cols`, or of the table when it is null, leaving out
// `fromRowid`, whose value is the row id itself. With 4 columns, cols {3, 0} and fromRowid 0, cell
// 3 comes from column 1 and cell 0 from column 0, so `read` is (0,0), (3,1).
void CellMap::build(int ncols, const std::vector<int> *cols, int fromRowid)
{
    std::vector<int> from(size_t(ncols), -1);
    read.clear();
    int at = 1;
    if (cols) {
        for (const int c : *cols)
            from[size_t(c)] = c == fromRowid ? 0 : at++;
    } else {
        for (int c = 0; c < ncols; ++c)
            from[size_t(c)] = c == fromRowid ? 0 : at++;
    }
    // Cells left at -1 are not selected and get no entry, so the loop over the rows visits only
    // what it has to read.
    for (int c = 0; c < ncols; ++c)
        if (from[size_t(c)] >= 0)
            read.emplace_back(c, from[size_t(c)]);
    // A list of columns makes the map partial even if it names them all.
    partial = cols != nullptr;
}

// For a single read. A caller that reads the same columns again and again can build the map once
// and use the other overload.
int Window::readRows(sqlite3_stmt *s, size_t upTo, const std::vector<int> *cols, int fromRowid)
{
    CellMap map;
    map.build(ncols, cols, fromRowid);
    return readRows(s, upTo, map);
}

// Appends rows until the statement ends or the window holds `upTo` rows; 0 means no limit. The
// limit counts rows already held: with 100 rows and upTo 150, 50 are added. It returns the last
// code of sqlite3_step and does not throw: SQLITE_ROW means it stopped at the limit and a further
// call goes on from there, SQLITE_DONE that the rows ran out, and any other code is an error left
// to the caller.
int Window::readRows(sqlite3_stmt *s, size_t upTo, const CellMap &map)
{
    static_assert(kNotRead == 0);
    // The flag is only ever raised here, since rows read earlier may have cells missing even if
    // these have none.
    if (map.partial)
        partial = true;
    const std::pair<int, int> *read = map.read.data();
    const size_t nread = map.read.size();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(s, 0);
        rowids.push_back(id);
        Cell *to = cells.extend(size_t(ncols));
        if (map.partial) // every cell not read as kNotRead
            std::memset(static_cast<void *>(to), 0, size_t(ncols) * sizeof(Cell));
        for (size_t k = 0; k < nread; ++k) {
            const auto [c, src] = read[k];
            // Source 0 is the row id column, whose value is already in `id`.
            to[c] = src > 0 ? readCell(s, src, arena) : rowidCell(id);
        }
        // Tested after the row is stored, so a call that finds the window already full still adds
        // one row if there is one.
        if (upTo > 0 && rowids.size() >= upTo)
            break;
    }
    return rc;
}

// `partial` speaks for the whole window, so when it is set the cells of this row are looked at one
// by one.
bool Window::rowComplete(size_t row) const
{
    if (!partial)
        return true;
    const Cell *c = cells.data() + row * size_t(ncols);
    for (int i = 0; i < ncols; ++i)
        if (c[i].type == kNotRead)
            return false;
    return true;
}

// Fills the cells that `row` lacks from the same row read in another window, which must have the
// same columns. With `all`, cells already read are replaced as well, which refreshes the row.
void Window::completeRow(size_t row, const Window &src, size_t srcRow, bool all)
{
    const Cell *from = src.cells.data() + srcRow * size_t(src.ncols);
    Cell *to = cells.data() + row * size_t(ncols);
    for (int c = 0; c < ncols; ++c) {
        if (!all && to[c].type != kNotRead)
            continue;
        Cell cell = from[c];
        // The offset refers to the arena of `src`, so the bytes are copied and the cell is pointed
        // at their place in this one.
        if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
            const quint32 off = quint32(arena.size());
            arena.append(src.arena.data() + cell.s.off, cell.s.len);
            cell.s.off = off;
        }
        to[c] = cell;
    }
}

// Drops the rows from `rows` on; asking for as many as there are, or more, changes nothing. Their
// texts stay in the arena, which is not shrunk.
void Window::truncate(size_t rows)
{
    if (rows >= rowids.size())
        return;
    rowids.resize(rows);
    cells.resize(rows * size_t(ncols));
    // There may be fewer marks than rows, since readRows adds rows without marks, so the list is
    // only ever cut and not lengthened.
    if (deleted.size() > rows)
        deleted.resize(rows);
}

// The way back from at(): gives the cell for a value in the forms that bindValueIn stores,
// appending texts and blobs to the arena. A call therefore grows the arena even if the cell ends
// up replacing another.
Cell Window::cellOf(const QVariant &v)
{
    Cell c;
    c.i = 0;
    if (isNullValue(v)) {
        c.type = SQLITE_NULL;
        return c;
    }
    switch (typeOf(v)) {
    case QMetaType::Bool:
        c.type = SQLITE_INTEGER;
        c.i = v.toBool() ? kTrue : 0;
        return c;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        c.type = SQLITE_INTEGER;
        c.i = v.toLongLong();
        return c;
    case QMetaType::Double:
    case QMetaType::Float:
        c.type = SQLITE_FLOAT;
        c.d = v.toDouble();
        return c;
    case QMetaType::QDate:
        c.type = SQLITE_FLOAT;
        c.d = toOleDate(v.toDate());
        return c;
    case QMetaType::QDateTime:
        c.type = SQLITE_FLOAT;
        c.d = toOleDate(v.toDateTime());
        return c;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        c.type = SQLITE_BLOB;
        c.s.off = quint32(arena.size());
        c.s.len = quint32(b.size());
        arena.append(b.constData(), size_t(b.size()));
        return c;
    }
    default: {
        c.type = SQLITE_TEXT;
        c.s.off = quint32(arena.size());
        const QString text = v.toString();
        const qsizetype n = text.size();
        const QChar *u = text.constData();
        qsizetype i = 0;
        // Looks for the first character outside ASCII. "casa" passes to its end and is copied as 4
        // bytes; "caña" stops at index 2 and is encoded below, into 5 bytes. An empty text also
        // takes the way below, with length 0.
        while (i < n && u[i].unicode() < 0x80)
            ++i;
        if (i == n && n > 0) {
            // Plain ASCII (most texts): written straight into the arena, byte for char.
            char *to = arena.extend(size_t(n));
            for (qsizetype k = 0; k < n; ++k)
                to[k] = char(u[k].unicode());
            c.s.len = quint32(n);
            return c;
        }
        const QByteArray b = text.toUtf8();
        c.s.len = quint32(b.size());
        arena.append(b.constData(), size_t(b.size()));
        return c;
    }
    }
}

// Values missing at the end of `vals` become Null, and surplus ones are ignored.
void Window::appendRow(qint64 rowid, const QVariantList &vals)
{
    rowids.push_back(rowid);
    for (int c = 0; c < ncols; ++c)
        cells.push_back(cellOf(c < vals.size() ? vals[c] : QVariant()));
    deleted.push_back(0);
}

// Appends a copy of a row of `src` under the same row id, with the columns flagged in `changed`
// taken from `vals`. Both lists are indexed by column, so they must reach as far as the flagged
// columns do. Cells not read in `src` stay so in the copy, which is why `partial` is inherited.
void Window::appendRowFrom(const Window &src, size_t row, const std::vector<char> &changed,
                           const QVariantList &vals)
{
    rowids.push_back(src.rowids[row]);
    partial = partial || src.partial;
    const Cell *from = src.cells.data() + row * size_t(src.ncols);
    // The room the row takes, made once (a fresh window grew it step by step): its texts
    // kept, and the changed ones at a guess that fits most.
    size_t bytes = 0;
    for (int c = 0; c < ncols; ++c) {
        if (changed[size_t(c)]) {
            if (typeOf(vals[c]) == QMetaType::QString)
                bytes += size_t(static_cast<const QString *>(vals[c].constData())->size());
        } else if (from[c].type == SQLITE_TEXT || from[c].type == SQLITE_BLOB) {
            bytes += from[c].s.len;
        }
    }
    // At least doubles the room, so that row after row does not reallocate each time. With 1000
    // bytes used, 200 needed and a capacity of 1100, 1264 does not fit and 2200 are reserved.
    if (arena.size() + bytes + 64 > arena.capacity())
        arena.reserve(std::max(arena.size() + bytes + 64, arena.capacity() * 2));
    if (cells.size() + size_t(ncols) > cells.capacity())
        cells.reserve(std::max(cells.size() + size_t(ncols), cells.capacity() * 2));
    for (int c = 0; c < ncols; ++c) {
        if (changed[size_t(c)]) {
            cells.push_back(cellOf(vals[c]));
            continue;
        }
        Cell cell = from[c];
        if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
            const quint32 off = quint32(arena.size());
            arena.append(src.arena.data() + cell.s.off, cell.s.len);
            cell.s.off = off;
        }
        cells.push_back(cell);
    }
    deleted.push_back(0);
}

// Overwrites the flagged cells in place; the row id stays. The old texts remain in the arena, no
// longer referred to.
void Window::setChanged(size_t row, const std::vector<char> &changed, const QVariantList &vals)
{
    for (int c = 0; c < ncols; ++c)
        if (changed[size_t(c)])
            cells[row * size_t(ncols) + size_t(c)] = cellOf(vals[c]);
}

// Columns beyond the end of `vals` keep their cells, where appendRow would make them Null.
void Window::setRow(size_t row, const QVariantList &vals)
{
    for (int c = 0; c < ncols && c < vals.size(); ++c)
        cells[row * size_t(ncols) + size_t(c)] = cellOf(vals[c]);
}

// Tells whether two rows show no difference. Cells not read on either side are passed over, so
// true means equal as far as both were read. The stored types must agree as well: the integer 1
// and the double 1.0 count as different, and texts are compared byte by byte, so case matters.
bool Window::sameRow(size_t row, const Window &o, size_t orow) const
{
    for (int c = 0; c < ncols; ++c) {
        const Cell &a = cells[row * size_t(ncols) + size_t(c)];
        const Cell &b = o.cells[orow * size_t(o.ncols) + size_t(c)];
        if (a.type == kNotRead || b.type == kNotRead)
            continue;
        if (a.type != b.type)
            return false;
        switch (a.type) {
        case SQLITE_INTEGER:
            if (a.i != b.i)
                return false;
            break;
        case SQLITE_FLOAT:
            if (a.d != b.d)
                return false;
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            // The lengths are compared first, which keeps memcmp within both texts.
            if (a.s.len != b.s.len ||
                std::memcmp(arena.data() + a.s.off, o.arena.data() + b.s.off, a.s.len) != 0)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

namespace {

[[noreturn]] void conversionError() { DaoError::raise(err::TypeConversion); }

// The number a value stands for: dates give their day number and True gives kTrue. Throws the
// conversion error when there is none.
double toNumber(const FieldDef &f, const QVariant &v)
{
    switch (typeOf(v)) {
    case QMetaType::Bool:
        return v.toBool() ? kTrue : 0;
    case QMetaType::QDate:
        return toOleDate(v.toDate());
    case QMetaType::QDateTime:
        return toOleDate(v.toDateTime());
    case QMetaType::QString: {
        QString s = v.toString().trimmed();
        // An empty text is an error here, not zero.
        if (s.isEmpty())
            conversionError();
        bool ok = false;
        // The form with a decimal point is tried first, so "1.234" is a little over one and not a
        // thousand. Only what fails goes to the Spanish reading, where "12,5" gives 12.5, and then
        // to a plain swap of commas for points.
        double d = s.toDouble(&ok);
        if (!ok)
            d = QLocale(QLocale::Spanish, QLocale::Spain).toDouble(s, &ok);
        if (!ok) {
            s.replace(QLatin1Char(','), QLatin1Char('.'));
            d = s.toDouble(&ok);
        }
        if (!ok)
            conversionError();
        return d;
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            conversionError();
        return d;
    }
    }
}

// QString::number ignores the locale and writes a point, which is turned into a comma: 12.5 gives
// "12,5". Text fields and the SQL functions both use it, so a number has the same written form in
// both.
QString numberText(double d)
{
    QString s = QString::number(d, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

} // namespace

// Gives the value in the form its field stores, or throws. Yes/No and whole-number fields yield a
// qlonglong, the other numbers a double, and dates their day number as a double, not a QDate. Null
// passes for any field: whether the field is required is not looked at here.
QVariant coerceValue(const FieldDef &f, const QVariant &v)
{
    if (isNullValue(v))
        return QVariant();
    switch (f.type) {
    case FieldType::Boolean: {
        // These words are taken in any case and with spaces around them. Other texts go on to
        // toNumber: "5" is True because it is not zero, and "abc" is a conversion error.
        if (typeOf(v) == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("verdadero") ||
                s == QStringView(u"sí") || s == QLatin1String("si") || s == QLatin1String("-1"))
                return QVariant(qlonglong(kTrue));
            if (s == QLatin1String("false") || s == QLatin1String("falso") ||
                s == QLatin1String("no") || s == QLatin1String("0"))
                return QVariant(qlonglong(0));
        }
        return QVariant(qlonglong(toNumber(f, v) != 0 ? kTrue : 0));
    }
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long: {
        // The range is tested on the rounded value: 2.5 gives 2 and 3.5 gives 4, while 255.5
        // rounds to 256 and overflows a Byte.
        const double d = toNumber(f, v);
        // Whole-number fields round the way the old engine did: half to even.
        const double r = std::nearbyint(d);
        double lo = -2147483648.0, hi = 2147483647.0;
        if (f.type == FieldType::Byte) {
            lo = 0;
            hi = 255;
        } else if (f.type == FieldType::Integer) {
            lo = -32768;
            hi = 32767;
        }
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too.
        if (!(r >= lo && r <= hi))
            DaoError::raise(err::NumericOverflow, {f.name});
        return QVariant(qlonglong(r));
    }
    case FieldType::Currency: {
        const double d = toNumber(f, v);
        // Infinities and NaN are refused along with amounts that are too large.
        if (!std::isfinite(d) || std::fabs(d) > 922337203685477.0)
            DaoError::raise(err::NumericOverflow, {f.name});
        // Keeps four decimals: 2.34567 becomes 23456.7, rounds to 23457 and is stored as 2.3457.
        return QVariant(std::round(d * 10000.0) / 10000.0);
    }
    case FieldType::Single: {
        const double d = toNumber(f, v);
        // Tested before the cast below, as a finite double beyond the range of float has no float
        // to become. Infinities and NaN are let through.
        if (std::isfinite(d) && std::fabs(d) > 3.402823466e38)
            DaoError::raise(err::NumericOverflow, {f.name});
        // Going through float drops the digits a Single cannot hold, so the value kept is the one
        // a later read gives: 0.1 becomes 0.10000000149011612.
        return QVariant(double(float(d)));
    }
    case FieldType::Double:
        return QVariant(toNumber(f, v));
    case FieldType::Date: {
        // A text is tried as a plain date first and then as an ISO date with a time. Values that
        // are not text go to toNumber, so a number is taken as the day number itself.
        if (typeOf(v) == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            QDate d = parseDateValue(s);
            if (!d.isValid()) {
                const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
                if (dt.isValid())
                    return QVariant(toOleDate(dt));
                conversionError();
            }
            return QVariant(toOleDate(d));
        }
        return QVariant(toNumber(f, v));
    }
    case FieldType::Text:
    case FieldType::Memo: {
        QString s;
        // Writes values the Spanish way: 12.5 becomes "12,5" and True becomes "Verdadero". A
        // QDateTime always carries its time, midnight as 00:00:00. Whole numbers need no case of
        // their own.
        switch (typeOf(v)) {
        case QMetaType::Double:
        case QMetaType::Float:
            s = numberText(v.toDouble());
            break;
        case QMetaType::Bool:
            s = v.toBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
            break;
        case QMetaType::QDate:
            s = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
            break;
        case QMetaType::QDateTime:
            s = v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
            break;
        default:
            if (!v.canConvert<QString>())
                conversionError();
            s = v.toString();
        }
        // The length is counted in UTF-16 units and not in stored bytes: ten "ñ" fit a field of
        // size 10 although they take 20 bytes. A Memo has no limit.
        if (f.type == FieldType::Text && s.size() > f.effectiveSize())
            DaoError::raise(err::FieldTooSmall, {f.name});
        return QVariant(s);
    }
    case FieldType::Binary:
    case FieldType::LongBinary: {
        const QByteArray b = v.toByteArray();
        // Here the size counts bytes; LongBinary is not limited.
        if (f.type == FieldType::Binary && b.size() > f.effectiveSize())
            DaoError::raise(err::FieldTooSmall, {f.name});
        return QVariant(b);
    }
    }
    return v;
}

// The type name written in a column definition. fieldTypeFromDecl reads these names back, so a
// name changed here must be known there too, or the field returns as another type.
QString declTypeOf(const FieldDef &f)
{
    // Tested before the type, because SQLite makes a primary key an alias of the row id only when
    // it is declared as INTEGER, not as LONG.
    if (f.autoIncrement)
        return QStringLiteral("INTEGER");
    switch (f.type) {
    case FieldType::Boolean: return QStringLiteral("BIT");
    case FieldType::Byte: return QStringLiteral("BYTE");
    case FieldType::Integer: return QStringLiteral("SHORT");
    case FieldType::Long: return QStringLiteral("LONG");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::Single: return QStringLiteral("SINGLE");
    case FieldType::Double: return QStringLiteral("DOUBLE");
    case FieldType::Date: return QStringLiteral("DATETIME");
    case FieldType::Text: return QStringLiteral("VARCHAR(%1)").arg(f.effectiveSize());
    case FieldType::Memo: return QStringLiteral("LONGTEXT");
    case FieldType::Binary: return QStringLiteral("VARBINARY(%1)").arg(f.effectiveSize());
    case FieldType::LongBinary: return QStringLiteral("LONGBINARY");
    }
    return QStringLiteral("LONGTEXT");
}

// Recognises the names declTypeOf writes and common synonyms, in any case. `size` may be null; it
// is set to 0 unless the declaration is of a text or binary type. An unknown name gives Memo,
// which has no limit of length.
FieldType fieldTypeFromDecl(const QString &declIn, int *size)
{
    const QString decl = declIn.trimmed().toUpper();
    if (size)
        *size = 0;
    // For "VARCHAR(50)" the brackets are at 7 and 10, so the 2 characters from 8 are read, giving
    // 50. Without brackets the size is left as it was.
    auto sizeIn = [&](const QString &d) {
        const int open = d.indexOf(QLatin1Char('('));
        const int close = d.indexOf(QLatin1Char(')'));
        if (open > 0 && close > open && size)
            *size = d.mid(open + 1, close - open - 1).trimmed().toInt();
    };
    if (decl == QLatin1String("BIT") || decl == QLatin1String("BOOLEAN") ||
        decl == QLatin1String("YESNO"))
        return FieldType::Boolean;
    if (decl == QLatin1String("BYTE") || decl == QLatin1String("TINYINT"))
        return FieldType::Byte;
    if (decl == QLatin1String("SHORT") || decl == QLatin1String("SMALLINT"))
        return FieldType::Integer;
    // Anything that begins with INT counts as Long, which covers the INTEGER of a counter.
    if (decl == QLatin1String("LONG") || decl.startsWith(QLatin1String("INT")) ||
        decl == QLatin1String("COUNTER") || decl == QLatin1String("AUTOINCREMENT"))
        return FieldType::Long;
    if (decl == QLatin1String("CURRENCY") || decl == QLatin1String("MONEY"))
        return FieldType::Currency;
    if (decl == QLatin1String("SINGLE") || decl == QLatin1String("REAL") ||
        decl == QLatin1String("FLOAT4"))
        return FieldType::Single;
    if (decl.startsWith(QLatin1String("DOUBLE")) || decl == QLatin1String("FLOAT") ||
        decl.startsWith(QLatin1String("NUMERIC")) || decl.startsWith(QLatin1String("DECIMAL")))
        return FieldType::Double;
    if (decl.startsWith(QLatin1String("DATE")) || decl == QLatin1String("TIME"))
        return FieldType::Date;
    if (decl.startsWith(QLatin1String("VARCHAR")) || decl.startsWith(QLatin1String("TEXT")) ||
        decl.startsWith(QLatin1String("CHAR"))) {
        sizeIn(decl);
        // A bare TEXT is a Memo, while TEXT(40) is a Text of size 40.
        if (decl.startsWith(QLatin1String("TEXT")) && !decl.contains(QLatin1Char('(')))
            return FieldType::Memo;
        // A text type without a usable length gets 255.
        if (size && *size == 0)
            *size = 255;
        return FieldType::Text;
    }
    if (decl == QLatin1String("LONGTEXT") || decl == QLatin1String("MEMO") ||
        decl == QLatin1String("CLOB"))
        return FieldType::Memo;
    if (decl.startsWith(QLatin1String("VARBINARY")) || decl.startsWith(QLatin1String("BINARY"))) {
        sizeIn(decl);
        return FieldType::Binary;
    }
    if (decl == QLatin1String("LONGBINARY") || decl == QLatin1String("BLOB"))
        return FieldType::LongBinary;
    return FieldType::Memo;
}

// Quotes inside the name are doubled, so that they do not end the identifier: a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Writes a value as SQL text in the forms that bindValueIn would bind, for statements that carry
// their values in the text. Numbers have a decimal point whatever the locale.
QString sqlLiteral(const QVariant &v)
{
    if (isNullValue(v))
        return QStringLiteral("NULL");
    switch (typeOf(v)) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen digits bring back exactly the same double when SQLite parses the text; fifteen
        // might not.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return QString::number(toOleDate(v.toDate()), 'g', 17);
    case QMetaType::QDateTime:
        return QString::number(toOleDate(v.toDateTime()), 'g', 17);
    default: {
        QString s = v.toString();
        // A quote inside the text is doubled, as SQL asks: O'Hara becomes 'O''Hara'.
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Functions registered on every connection.

namespace {

// The lengths are in bytes and the texts need not end in a zero byte. Indexes that use the
// collation are stored in this order, so a change to the comparison would make existing ones wrong
// until they are rebuilt.
int collate(void *, int aLen, const void *a, int bLen, const void *b)
{
    return compareTextUtf8(static_cast<const char *>(a), aLen, static_cast<const char *>(b), bLen);
}

// The text of an SQL argument, numbers with a decimal comma. Null gives a null string, so the
// functions below test for Null before they call it.
QString textArg(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return numberText(sqlite3_value_double(v));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    }
}

// SQLite copies the bytes, because `b` ends with this call.
void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text64(ctx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// like(pattern, text): Jet wildcards; numbers are matched in their written form with a
// decimal comma ("12,5").
void likeFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Null on either side gives Null, neither a match nor a mismatch.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite can keep data with a constant argument from row to row, so the pattern is compiled
    // once for the statement and not once for each row.
    void *compiled = sqlite3_get_auxdata(ctx, 0);
    if (!compiled) {
        compiled = likeCompile(textArg(argv[0]));
        // This hands the compiled pattern over to SQLite, which may free it at once through
        // likeFree. The old pointer must not be used any more, hence the second look.
        sqlite3_set_auxdata(ctx, 0, compiled, likeFree);
        compiled = sqlite3_get_auxdata(ctx, 0); // null when the pattern is not a constant
        if (!compiled) {
            // SQLite kept nothing, so the pattern is matched directly from its text for this row.
            const bool hit = likeMatch(textArg(argv[1]), textArg(argv[0]));
            sqlite3_result_int(ctx, hit ? 1 : 0);
            return;
        }
    }
    sqlite3_result_int(ctx, likeMatchCompiled(compiled, textArg(argv[1])) ? 1 : 0);
}

void ucaseFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, textArg(argv[0]).toUpper());
}

void lcaseFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, textArg(argv[0]).toLower());
}

// Gives the day number without the time: the number 45000.75 gives 45000. A text that is no date
// is an SQL error, which ends the statement and comes out of Stmt::step as an exception.
void dateValueFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_double(ctx, std::floor(sqlite3_value_double(argv[0])));
        return;
    }
    const QDate d = parseDateValue(textArg(argv[0]));
    if (!d.isValid()) {
        sqlite3_result_error(ctx, "DateValue: not a date", -1);
        return;
    }
    sqlite3_result_double(ctx, toOleDate(d));
}

// Counts characters of the decoded text, not bytes, so left('ñandú', 2) is 'ña'. A count beyond
// the length gives the whole text.
void leftFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, textArg(argv[0]).left(sqlite3_value_int(argv[1])));
}

void rightFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, textArg(argv[0]).right(sqlite3_value_int(argv[1])));
}

// Positions start at 1, and a start below 1 is taken as 1. mid('ABCDE', 2, 3) skips one character
// and gives 'BCD'; without a length, -1 asks for everything up to the end.
void midFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const int start = qMax(1, sqlite3_value_int(argv[1]));
    const int len = argc > 2 ? sqlite3_value_int(argv[2]) : -1;
    resultText(ctx, textArg(argv[0]).mid(start - 1, len));
}

// The local date and time as a day number, the form in which date fields are stored, so the two
// compare directly.
void nowFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_double(ctx, toOleDate(QDateTime::currentDateTime()));
}

void dateFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_double(ctx, toOleDate(QDate::currentDate()));
}

} // namespace

// Registrations belong to one connection, so each new one needs this call.
void registerFunctions(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, nullptr, collate, nullptr);
    // Deterministic functions may be evaluated once when their arguments are constant, and are
    // allowed in indexes; they must give the same result for the same arguments.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // SQLite runs the LIKE operator through the function of this name, so this changes LIKE itself
    // on the connection, in the form without ESCAPE and in the one with it.
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ucase", 1, flags, nullptr, ucaseFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "lcase", 1, flags, nullptr, lcaseFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "datevalue", 1, flags, nullptr, dateValueFn, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "left", 2, flags, nullptr, leftFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "right", 2, flags, nullptr, rightFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "mid", 2, flags, nullptr, midFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "mid", 3, flags, nullptr, midFn, nullptr, nullptr, nullptr);
    // now and date are not marked as deterministic, since their results change with the clock.
    // Only date() without arguments is replaced; with arguments, SQLite's own function still
    // answers.
    sqlite3_create_function_v2(db, "now", 0, SQLITE_UTF8, nullptr, nowFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "date", 0, SQLITE_UTF8, nullptr, dateFn, nullptr, nullptr,
                               nullptr);
}

} // namespace dao::detail
