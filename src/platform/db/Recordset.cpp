#include "platform/db/Internal.h"

#include "platform/db/Collation.h"
#include "platform/db/Values.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace dao {

using namespace detail;

namespace detail {

namespace flat {

namespace {
// Buffers from this size on are mappings of their own.
constexpr size_t kMapFrom = size_t(1) << 20;

size_t pageRound(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}
} // namespace

void *grow(void *p, size_t usedBytes, size_t capBytes, size_t newBytes, bool &mapped)
{
    if (mapped) {
        void *q = mremap(p, pageRound(capBytes), pageRound(newBytes), MREMAP_MAYMOVE);
        if (q == MAP_FAILED)
            throw std::bad_alloc();
        return q;
    }
    if (newBytes < kMapFrom) {
        void *q = std::realloc(p, newBytes);
        if (!q)
            throw std::bad_alloc();
        return q;
    }
    void *q = mmap(nullptr, pageRound(newBytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (q == MAP_FAILED)
        throw std::bad_alloc();
    if (usedBytes)
        std::memcpy(q, p, usedBytes);
    std::free(p);
    mapped = true;
    return q;
}

void release(void *p, size_t capBytes, bool mapped)
{
    if (!p)
        return;
    if (mapped)
        munmap(p, pageRound(capBytes));
    else
        std::free(p);
}

} // namespace flat

// The value as field reads give it (Yes/No as bool, dates as QDateTime...), from what
// coerceValue() gives for storage.
QVariant toReadForm(ColKind kind, const QVariant &stored)
{
    if (isNullValue(stored))
        return QVariant();
    switch (kind) {
    case ColKind::Bool:
        return QVariant(stored.toLongLong() != 0);
    case ColKind::Int: {
        const qint64 v = stored.toLongLong();
        return v >= INT_MIN && v <= INT_MAX ? QVariant(int(v)) : QVariant(qlonglong(v));
    }
    case ColKind::Single:
        return QVariant(float(stored.toDouble()));
    case ColKind::Date:
        return QVariant(fromOleDate(stored.toDouble()));
    default:
        return stored;
    }
}

struct KeyPart {
    QString col; // quoted column or "rowid"
    bool desc = false;
    int ordinal = -1; // -1: the row id
};

enum class Rel { After, AtOrAfter, Before, AtOrBefore, Equal };

// Windows of at least this many rows go on through index ranges (see walkOn).
constexpr int kRangesFrom = 128;
// A window given up is kept for the next read up to this much room (see setWindow).
constexpr size_t kSpareBytes = size_t(256) << 10;

struct RecordsetImpl {
    std::shared_ptr<DatabaseImpl> db;
    bool closed = false;
    RecordsetType type = RecordsetType::Table;
    bool isTable = true;
    QString source;
    std::shared_ptr<TableInfo> table; // table recordsets, and the base of updatable queries
    QList<FieldDef> fields;
    std::vector<ColKind> kinds;
    QHash<QString, int> byName;
    // The slot of kNameSlots a name's address picks: names lie packed byte by byte (literals)
    // or two bytes apart, so the address is mixed whole.
    static constexpr size_t kNameSlots = 64;
    static size_t slotOf(const void *address)
    {
        static_assert(kNameSlots == 64);
        return size_t((quint64(quintptr(address)) * 0x9E3779B97F4A7C15ull) >> 58);
    }
    // Field names asked for, by the address of their characters: callers pass the same
    // literal again and again. A slot answers only when the name given is the field's own
    // spelling, so an address used again for other text cannot lead to a wrong field.
    struct NameSlot {
        const QChar *chars = nullptr;
        int ordinal = -1;
    };
    std::array<NameSlot, kNameSlots> nameSlots{};
    // The same for names given in UTF-8 (literals), checked against the fields' own spellings
    // in UTF-8 (made on first use).
    struct LiteralSlot {
        const char *chars = nullptr;
        const char *spelling = nullptr; // the field's name in utf8Names, without a zero byte
        int length = 0;
        int ordinal = -1;
    };
    std::array<LiteralSlot, kNameSlots> literalSlots{};
    std::vector<QByteArray> utf8Names;
    bool isFieldSpelling(int ordinal, const char *name)
    {
        if (utf8Names.size() != size_t(fields.size())) {
            literalSlots = {}; // they point into the names
            utf8Names.clear();
            for (const FieldDef &f : std::as_const(fields))
                utf8Names.push_back(f.name.toUtf8());
        }
        return size_t(unsigned(ordinal)) < utf8Names.size() &&
               std::strcmp(utf8Names[size_t(ordinal)].constData(), name) == 0;
    }
    // After isFieldSpelling(ordinal, name) was true: the same text at the same address is
    // answered from then on without looking it up.
    void rememberLiteral(const char *name, int ordinal)
    {
        const QByteArray &spelling = utf8Names[size_t(ordinal)];
        if (spelling.contains('\0'))
            return;
        // A name whose first slot is taken goes into the other of its two.
        const size_t first = slotOf(name);
        LiteralSlot &a = literalSlots[first];
        LiteralSlot &b = literalSlots[first ^ 1];
        LiteralSlot &slot = a.chars && a.chars != name && !b.chars ? b : a;
        slot = {name, spelling.constData(), int(spelling.size()), ordinal};
    }
    // The field a name in UTF-8 was last found as, when this very text was asked for before
    // (callers pass the same literal again and again); -1 otherwise. The text is compared
    // byte for byte with the field's spelling, which holds no zero byte: a shorter name
    // differs at its end, and is never read past it.
    int literalOrdinal(const char *name)
    {
        const size_t first = slotOf(name);
        const LiteralSlot &slot = literalSlots[first].chars == name ? literalSlots[first]
                                                                     : literalSlots[first ^ 1];
        if (slot.chars != name || !slot.spelling)
            return -1;
        for (int i = 0; i < slot.length; ++i)
            if (name[i] != slot.spelling[i])
                return -1;
        return name[slot.length] == '\0' ? slot.ordinal : -1;
    }
    std::vector<int> baseOrdinal; // query column -> column of the base table (-1: none)
    bool updatable = true;

    // Position: the current row is row `pos` of `win` (also while it is a deleted row).
    bool hasRow = false;
    bool deleted = false;
    bool atEof = false;
    bool atBof = false;
    bool noMatch = false;
    std::shared_ptr<Window> win;
    qint64 pos = -1;
    // A small window no longer in use, emptied and filled again by the next read: seeks read
    // one row again and again.
    std::shared_ptr<Window> spare;

    // Table navigation: the window continues the index walk in direction winDir from pos.
    int indexNo = -1;
    std::vector<KeyPart> parts; // index parts, then the row id
    int winDir = 0;
    bool winToEnd = false;
    quint64 winEpoch = 0;
    int winGen = -1;
    // The outermost transaction (DatabaseImpl::txSerial) the window was read in, holding the
    // write lock; 0: read without it, or not read from the file at all.
    quint64 winTx = 0;
    // This connection's writes when the window was read: everything (localWrites) and the
    // table's rows (TableInfo::writes).
    quint64 winLocal = 0;
    quint64 winTable = 0;
    int window = 8;
    // A range seek reads this many rows at once, so that the walk most callers make from the
    // row found (the lines of one document) is served by the same read; it grows while walks
    // use up what was read and shrinks back when seeks are used for one row only.
    int seekAhead = 1;
    bool winFromSeek = false; // the window is the one a range seek read
    // How far the walks from the last two range seeks went (rows stood on, the row found
    // first): a range seek reads as many rows as both went, up to a window's most, so that
    // walks of the same length again and again (the lines of one document after another) are
    // read in one go. walkedBefore: rows of the walk's earlier windows, while walkCounting.
    qint64 lastWalks[2] = {0, 0};
    qint64 walkedBefore = 0;
    bool walkCounting = false;
    QElapsedTimer winClock;
    QHash<quint64, sqlite3_stmt *> stmts;
    int stmtGen = -1;
    // Columns the caller has read through this cursor. Once it has read any, seeks and walks
    // read only those, the index's and (once it has edited) those an update checks: a column
    // asked for later is read then with the rest of its row, and from then on with the others.
    std::vector<char> asked;
    bool askedAny = false;
    bool edits = false;
    bool readColsStale = true;
    std::vector<int> readCols; // the columns seeks and walks read; empty: every one
    QString readColList;       // "rowid", then those but the counter read as the row id
    int readColsFromRowid = -1; // that counter when readCols holds it
    // The current window's rows go on in the index beyond its last row, and the next of them
    // differs from the last first in part nextLevel of the key (-1: not known). The rows of a
    // walk beyond the last one are then those whose keys agree with it before that part and
    // go beyond it there, then those that differ in an earlier part, and so on.
    int nextLevel = -1;
    bool tableUse = false;
    InsertShapes inserts; // those of a query's new rows (a table's are its connection's)

    // Query recordsets.
    QString sql;
    QVariantList params;
    // The statement of `sql`, from the database's cache, while its generation lasts: a query
    // run again and again (a prepared reading per document) does not look its text up each time.
    sqlite3_stmt *queryStmt = nullptr;
    int queryGen = -1;

    // Editing.
    EditMode mode = EditMode::None;
    QVariantList editBuf;
    std::vector<char> dirty;
    // An edit of a table row: the buffer holds only the changed fields, the others are read
    // from the current row (which stays put while the edit lasts).
    bool bufFromRow = false;
    // An addNew: the buffer holds only the fields set, the others are the defaults.
    bool bufFromDefaults = false;
    qint64 editRowid = 0;
    bool lockHeld = false;
    quint64 editLockOff = 0; // where the lock of editRowid lies, while lockHeld
    bool pessimistic = true;
    Bookmark lastMod;
    QVariantList defaults; // read form, per field
    // The values the fields of the addNew in progress start with, when not the defaults.
    std::shared_ptr<const NewRowStart> start;
    const QVariantList &startValues() const { return start ? start->values : defaults; }

    ~RecordsetImpl() { closeRecordsetInternal(*this); }

    DatabaseImpl &dbi()
    {
        if (closed || !db || !db->db)
            DaoError::raise(err::ObjectInvalid);
        return *db;
    }
    const QString &tableName() const { return table->def.name(); }
    // The counter its table's statements leave out, read as the row id (see TableInfo).
    int tableRowidOrdinal() const { return isTable && table ? table->rowidOrdinal : -1; }
    // The same for the statements of seeks and walks, which read readCols (all: empty).
    int readFromRowid() const { return readCols.empty() ? tableRowidOrdinal() : readColsFromRowid; }

    qint64 curRowid() const { return win->rowids[size_t(pos)]; }
    QVariant curVal(int i) const { return win->at(size_t(pos), i); }

    // Whether an equal seek for `keys` (the whole key of a unique index, as seek converts
    // them) is answered by the row the recordset stands on: read in this write transaction
    // with nothing written to its table since, and holding those very values. No other row
    // can then match, and the row is as the file holds it.
    bool seekFindsCurrentRow(const QVariantList &keys) const
    {
        if (!hasRow || deleted || !win || pos < 0 || size_t(pos) >= win->size() || !table ||
            indexNo < 0 || indexNo >= table->def.indexes().size() ||
            keys.size() != qsizetype(parts.size()) - 1 || !currentRowIsFresh())
            return false;
        const IndexDef &ix = table->def.indexes()[indexNo];
        if (!ix.unique && !ix.primary)
            return false;
        for (int i = 0; i < keys.size(); ++i) {
            const int ord = parts[size_t(i)].ordinal;
            if (ord < 0 || keys[i].isNull())
                return false;
            const QVariant v = curVal(ord);
            if (v.isNull() || typeOf(v) != typeOf(keys[i]) || v != keys[i])
                return false;
        }
        return true;
    }
    QVariantList curValues() const { return win->rowValues(size_t(pos)); }

    QVariant bufVal(int i) const
    {
        if (!dirty[size_t(i)]) {
            if (bufFromRow)
                return curVal(i);
            if (bufFromDefaults)
                return startValues()[i];
        }
        return editBuf[i];
    }
    // The whole edit buffer, for those who need it as a list.
    void fillBuf()
    {
        if (bufFromRow) {
            for (int i = 0; i < int(dirty.size()); ++i)
                if (!dirty[size_t(i)])
                    editBuf[i] = curVal(i);
        } else if (bufFromDefaults) {
            const QVariantList &from = startValues();
            for (int i = 0; i < int(dirty.size()); ++i)
                if (!dirty[size_t(i)])
                    editBuf[i] = from[i];
        }
        bufFromRow = false;
        bufFromDefaults = false;
    }

    // --- statements ---------------------------------------------------------------------
    template <typename Make> sqlite3_stmt *stmt(quint64 key, Make make)
    {
        DatabaseImpl &d = dbi();
        if (stmtGen != d.cacheGeneration) {
            stmts.clear();
            stmtGen = d.cacheGeneration;
        }
        if (auto it = stmts.constFind(key); it != stmts.constEnd())
            return *it;
        sqlite3_stmt *s = d.cached(make());
        stmts.insert(key, s);
        return s;
    }

    std::shared_ptr<Window> newWindow() const
    {
        auto w = std::make_shared<Window>();
        w->ncols = int(kinds.size());
        w->kinds = kinds;
        return w;
    }

    std::shared_ptr<Window> takeSpare()
    {
        std::shared_ptr<Window> w = std::move(spare);
        if (!w || w.use_count() != 1)
            return newWindow();
        w->rowids.clear();
        w->cells.clear();
        w->arena.clear();
        w->deleted.clear();
        w->byRowid.clear();
        w->byRowidBuilt = false;
        w->partial = false;
        return w;
    }

    std::shared_ptr<Window> fetch(sqlite3_stmt *s, int limit, int offset = 1,
                                  const std::vector<int> *cols = nullptr, int fromRowid = -1)
    {
        auto w = limit > 0 ? takeSpare() : newWindow();
        if (limit > 0) {
            w->rowids.reserve(size_t(limit));
            w->cells.reserve(size_t(limit) * size_t(w->ncols));
        }
        fetchInto(*w, s, limit > 0 ? size_t(limit) : 0, offset, cols, fromRowid);
        return w;
    }

    // Appends the statement's rows to `w` until it holds `upTo` rows (0: all of them).
    // fromRowid: the column the statement leaves out, taken from the row id it selects first
    // (TableInfo::rowidOrdinal; -1: none).
    void fetchInto(Window &w, sqlite3_stmt *s, size_t upTo, int offset = 1,
                   const std::vector<int> *cols = nullptr, int fromRowid = -1)
    {
        int rc = SQLITE_DONE;
        if (fromRowid >= w.ncols)
            fromRowid = -1;
        if (upTo > 0 && w.size() >= upTo) {
            // full already
        } else if (offset && (!cols || cols == &readCols)) {
            rc = w.readRows(s, upTo, cellMap(w.ncols, cols, fromRowid));
        } else if (offset) {
            rc = w.readRows(s, upTo, cols, fromRowid);
        } else {
            // A query's rows without a row id of their own: numbered in order.
            qint64 ordinal = qint64(w.size());
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                w.rowids.push_back(++ordinal);
                if (cols)
                    w.readRowCols(s, 0, *cols);
                else
                    w.readRow(s, 0);
                if (upTo > 0 && w.size() >= upTo)
                    break;
            }
        }
        db->leaveFileLine();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_reset(s);
            throwSqlite(db->db, rc, QString::fromUtf8(sqlite3_sql(s)));
        }
        sqlite3_reset(s);
    }

    // Where the cells of the rows read come from: the same for every read of one set of
    // columns, so worked out once for it. Seeks and walks read readCols; a row read whole
    // (see loadRow) every column: one kept for each.
    struct KeptCellMap {
        CellMap map;
        int ncols = -1; // -1: none worked out yet
        int fromRowid = -1;
        quint64 gen = 0;
    };
    KeptCellMap colsMap, allMap;
    quint64 readColsGen = 0; // raised whenever readCols changes
    const CellMap &cellMap(int ncols, const std::vector<int> *cols, int fromRowid)
    {
        KeptCellMap &k = cols ? colsMap : allMap;
        const quint64 gen = cols ? readColsGen : 0;
        if (k.ncols != ncols || k.fromRowid != fromRowid || k.gen != gen) {
            k.map.build(ncols, cols, fromRowid);
            k.ncols = ncols;
            k.fromRowid = fromRowid;
            k.gen = gen;
        }
        return k.map;
    }

    // --- keys ---------------------------------------------------------------------------
    // The parts of each index set so far (by indexNo + 1), made once: code that seeks on one
    // recordset sets one index, then another, again and again.
    std::vector<std::vector<KeyPart>> partsOf;
    void setParts()
    {
        const size_t slot = size_t(indexNo + 1);
        if (partsOf.size() <= slot)
            partsOf.resize(slot + 1);
        std::vector<KeyPart> &kept = partsOf[slot];
        if (kept.empty()) {
            if (indexNo >= 0) {
                const IndexDef &ix = table->def.indexes()[indexNo];
                const auto &ords = table->indexOrdinals[size_t(indexNo)];
                for (int i = 0; i < ix.fields.size(); ++i)
                    kept.push_back({quoteIdent(table->def.fields()[ords[size_t(i)]].name),
                                    ix.fields[i].descending, ords[size_t(i)]});
            }
            kept.push_back({QStringLiteral("rowid"), false, -1});
        }
        parts = kept;
        readColsStale = true;
    }

    bool notRead(int ordinal) const
    {
        return win && win->partial && pos >= 0 && size_t(pos) < win->size() &&
               win->cells[size_t(pos) * size_t(win->ncols) + size_t(ordinal)].type == kNotRead;
    }
    void noteAsked(int ordinal)
    {
        if (asked.size() != size_t(fields.size()))
            asked.assign(size_t(fields.size()), 0);
        if (!asked[size_t(ordinal)]) {
            asked[size_t(ordinal)] = 1;
            askedAny = true;
            readColsStale = true;
        }
    }
    void noteEdits()
    {
        if (!edits) {
            edits = true;
            readColsStale = true;
        }
    }
    // Whether update() checks the field on a row being edited (see validateRow).
    bool checkedOnUpdate(int i) const
    {
        const FieldDef &f = fields[i];
        return !f.autoIncrement && (f.required || (!f.allowZeroLength && (f.type == FieldType::Text ||
                                                                         f.type == FieldType::Memo)));
    }
    // The ordinals of those fields, worked out once: most fields of a wide row are neither
    // required nor refuse an empty text, and update() would look at each of them every time.
    const std::vector<int> &checkedFields()
    {
        if (!checkedKnown) {
            checked.clear();
            for (int i = 0; i < fields.size(); ++i)
                if (checkedOnUpdate(i))
                    checked.push_back(i);
            checkedKnown = true;
        }
        return checked;
    }
    std::vector<int> checked;
    bool checkedKnown = false;

    // What seeks and walks read (see asked); the statements change with it.
    void chooseReadCols()
    {
        readColsStale = false;
        std::vector<int> cols;
        if (askedAny) {
            const int n = int(fields.size());
            std::vector<char> want(size_t(n), 0);
            for (int i = 0; i < n && size_t(i) < asked.size(); ++i)
                want[size_t(i)] = asked[size_t(i)];
            for (const KeyPart &p : parts)
                if (p.ordinal >= 0)
                    want[size_t(p.ordinal)] = 1;
            if (edits)
                for (const int i : checkedFields())
                    want[size_t(i)] = 1;
            for (int i = 0; i < n; ++i)
                if (want[size_t(i)])
                    cols.push_back(i);
            // Nearly every column: all of them, in the statements every cursor of the table
            // shares.
            if (cols.size() * 4 >= size_t(n) * 3)
                cols.clear();
        }
        if (cols == readCols)
            return;
        readCols = std::move(cols);
        ++readColsGen;
        readColList = QStringLiteral("rowid");
        readColsFromRowid = -1;
        for (const int c : readCols) {
            if (c == tableRowidOrdinal())
                readColsFromRowid = c;
            else
                readColList += QLatin1Char(',') + quoteIdent(table->def.fields()[c].name);
        }
        stmts.clear(); // their texts name the columns
    }

    // Reads the rest of the current row when the window holds only some of its columns: the
    // row as the file holds it now (3167 when it is gone), whole when another workstation has
    // changed what was read of it meanwhile, so that its values stay of one moment.
    // cutWindow: a column is being read for the first time, and the rows after this one lack
    // it too: the walk reads on from here with it.
    void loadRow(bool cutWindow)
    {
        if (!win->partial || win->rowComplete(size_t(pos)))
            return;
        auto w = readRowid(curRowid());
        if (!w) {
            hasRow = false;
            deleted = true;
            DaoError::raise(err::RecordDeleted);
        }
        win->completeRow(size_t(pos), *w, 0, !win->sameRow(size_t(pos), *w, 0));
        if (cutWindow && size_t(pos) + 1 < win->size()) {
            // The walk now goes on from this row: where the next one differs from it.
            nextLevel = firstDifference(*win, size_t(pos), size_t(pos) + 1);
            win->truncate(size_t(pos) + 1);
            winToEnd = false;
        }
    }

    QString orderBy(bool reverse) const
    {
        QStringList o;
        for (const KeyPart &p : parts)
            o << p.col + ((p.desc != reverse) ? QStringLiteral(" DESC") : QString());
        return QStringLiteral(" ORDER BY ") + o.join(QLatin1Char(','));
    }

    // The values a comparison of the first vals.size() parts binds, and (when text is given)
    // its WHERE text, comparing in index order.
    void condition(Rel rel, const QVariantList &vals, QVariantList &binds, QString *text) const
    {
        const int n = int(vals.size());
        if (rel == Rel::Equal) {
            QStringList c;
            for (int i = 0; i < n; ++i) {
                if (vals[i].isNull()) {
                    if (text)
                        c << parts[size_t(i)].col + QStringLiteral(" IS NULL");
                } else {
                    if (text)
                        c << parts[size_t(i)].col + QStringLiteral(" = ?");
                    binds << vals[i];
                }
            }
            if (text)
                *text = c.join(QStringLiteral(" AND "));
            return;
        }
        const bool forward = rel == Rel::After || rel == Rel::AtOrAfter;
        const bool inclusive = rel == Rel::AtOrAfter || rel == Rel::AtOrBefore;
        bool simple = true;
        for (int i = 0; i < n; ++i)
            if (vals[i].isNull() || parts[size_t(i)].desc)
                simple = false;
        if (simple) {
            binds << vals;
            if (!text)
                return;
            QStringList cols, qs;
            for (int i = 0; i < n; ++i) {
                cols << parts[size_t(i)].col;
                qs << QStringLiteral("?");
            }
            const QString op = forward ? (inclusive ? QStringLiteral(">=") : QStringLiteral(">"))
                                       : (inclusive ? QStringLiteral("<=") : QStringLiteral("<"));
            if (n == 1)
                *text = cols[0] + QLatin1Char(' ') + op + QStringLiteral(" ?");
            else
                *text = QLatin1Char('(') + cols.join(QLatin1Char(',')) + QStringLiteral(") ") + op +
                        QStringLiteral(" (") + qs.join(QLatin1Char(',')) + QLatin1Char(')');
            return;
        }
        // Null-safe lexicographic comparison (Null sorts first, as in the index).
        QString tail = inclusive ? QStringLiteral("1") : QStringLiteral("0");
        QVariantList tailBinds;
        for (int i = n - 1; i >= 0; --i) {
            const KeyPart &p = parts[size_t(i)];
            const QVariant &v = vals[i];
            // "beyond": strictly further in the direction of travel, in index order.
            const bool up = forward != p.desc; // further means a larger value
            QString beyond, eq;
            QVariantList here;
            if (v.isNull()) {
                beyond = up ? p.col + QStringLiteral(" IS NOT NULL") : QStringLiteral("0");
                eq = p.col + QStringLiteral(" IS NULL");
            } else {
                beyond = up ? p.col + QStringLiteral(" > ?")
                            : QStringLiteral("(") + p.col + QStringLiteral(" < ? OR ") + p.col +
                                  QStringLiteral(" IS NULL)");
                eq = p.col + QStringLiteral(" = ?");
                here << v << v;
            }
            if (text)
                tail = QStringLiteral("(") + beyond + QStringLiteral(" OR (") + eq +
                       QStringLiteral(" AND ") + tail + QStringLiteral("))");
            tailBinds = here + tailBinds;
        }
        binds << tailBinds;
        if (text)
            *text = tail;
    }

    // Runs a positioning query on the table: rows in the direction of travel.
    // What a read for a window gives: its rows, whether the index ends with them, and where
    // the row after them differs from their last (nextLevel; -1: not known).
    struct Rows {
        std::shared_ptr<Window> w;
        bool toEnd = false;
        int next = -1;
    };

    // Runs a positioning query on the table: rows in the direction of travel. With lookAhead
    // the row after the `limit` asked for is read too (and dropped), to tell exactly whether
    // the index ends there and where a walk goes on from.
    Rows query(Rel rel, const QVariantList &vals, bool reverse, int limit, bool lookAhead = false)
    {
        quint64 key = quint64(indexNo + 1) << 48 | quint64(rel) << 40 |
                      quint64(vals.size()) << 32 | (reverse ? 1ull << 31 : 0);
        // The text differs with which values are Null.
        quint32 nullMask = 0;
        for (int i = 0; i < vals.size() && i < 31; ++i)
            if (vals[i].isNull())
                nullMask |= 1u << i;
        key |= nullMask;
        // An equal seek binds its values that are not Null, in order (as condition() gives
        // them): straight from the keys.
        QVariantList binds;
        if (rel != Rel::Equal)
            condition(rel, vals, binds, nullptr);
        if (readColsStale)
            chooseReadCols();
        sqlite3_stmt *s = stmt(key, [&] {
            QString where;
            QVariantList unused;
            if (!vals.isEmpty())
                condition(rel, vals, unused, &where);
            QString sqlText = QStringLiteral("SELECT ") +
                              (readCols.empty() ? table->colList : readColList) +
                              QStringLiteral(" FROM ") + table->quotedName;
            if (!where.isEmpty())
                sqlText += QStringLiteral(" WHERE ") + where;
            return sqlText + orderBy(reverse) + QStringLiteral(" LIMIT ?");
        });
        const int want = lookAhead ? limit + 1 : limit;
        int i = 1;
        for (const QVariant &b : rel == Rel::Equal ? vals : std::as_const(binds))
            if (rel != Rel::Equal || !b.isNull())
                bindValue(s, i++, b);
        sqlite3_bind_int(s, i, want);
        Rows out;
        out.w = takeSpare();
        out.w->rowids.reserve(size_t(want));
        out.w->cells.reserve(size_t(want) * size_t(out.w->ncols));
        fetchInto(*out.w, s, size_t(want), 1, readCols.empty() ? nullptr : &readCols,
                  readFromRowid());
        finish(out, limit, lookAhead);
        return out;
    }

    // Cuts the look-ahead row off a window of `limit` rows and notes what it told.
    void finish(Rows &out, int limit, bool lookAhead) const
    {
        Window &w = *out.w;
        if (!lookAhead) {
            out.toEnd = int(w.size()) < limit;
            return;
        }
        if (w.size() <= size_t(limit)) {
            out.toEnd = true;
            return;
        }
        out.next = firstDifference(w, size_t(limit) - 1, size_t(limit));
        w.truncate(size_t(limit));
    }

    // The first part of the key in which row b of w surely differs from row a in the index's
    // order (-1: none can be told). A text of a text field compares in the database's own
    // order; values of different kinds never compare equal; what cannot be told for sure
    // counts as equal, which only makes a walk look in more places.
    int firstDifference(const Window &w, size_t a, size_t b) const
    {
        for (size_t i = 0; i < parts.size(); ++i) {
            const KeyPart &p = parts[i];
            if (p.ordinal < 0) {
                if (w.rowids[a] != w.rowids[b])
                    return int(i);
                continue;
            }
            const Cell &x = w.cells[a * size_t(w.ncols) + size_t(p.ordinal)];
            const Cell &y = w.cells[b * size_t(w.ncols) + size_t(p.ordinal)];
            if (x.type == kNotRead || y.type == kNotRead)
                continue;
            const auto isNum = [](quint8 t) { return t == SQLITE_INTEGER || t == SQLITE_FLOAT; };
            if (x.type != y.type) {
                if (isNum(x.type) && isNum(y.type)) {
                    const double xd = x.type == SQLITE_INTEGER ? double(x.i) : x.d;
                    const double yd = y.type == SQLITE_INTEGER ? double(y.i) : y.d;
                    if (xd != yd)
                        return int(i);
                    continue;
                }
                return int(i);
            }
            switch (x.type) {
            case SQLITE_INTEGER:
                if (x.i != y.i)
                    return int(i);
                break;
            case SQLITE_FLOAT:
                if (x.d != y.d)
                    return int(i);
                break;
            case SQLITE_TEXT: {
                const FieldType t = fields[p.ordinal].type;
                if ((t == FieldType::Text || t == FieldType::Memo) &&
                    compareTextUtf8(w.arena.data() + x.s.off, int(x.s.len),
                                    w.arena.data() + y.s.off, int(y.s.len)) != 0)
                    return int(i);
                break;
            }
            case SQLITE_BLOB:
                if (x.s.len != y.s.len ||
                    std::memcmp(w.arena.data() + x.s.off, w.arena.data() + y.s.off, x.s.len) != 0)
                    return int(i);
                break;
            default:
                break;
            }
        }
        return -1;
    }

    // The rows beyond `from` (a whole key, the row id last) in the direction of travel,
    // knowing that none lies in the parts after `level`: for each part from `level` back to
    // the first, the rows that agree with `from` before it and go beyond it there. Each is an
    // index range SQLite answers without testing every row against the whole key. The last
    // of the `limit` rows is followed by one more, as query()'s lookAhead.
    Rows walkOn(int dir, const QVariantList &from, int level, int limit)
    {
        const bool reverse = dir < 0;
        if (readColsStale)
            chooseReadCols();
        Rows out;
        out.w = takeSpare();
        Window &w = *out.w;
        const size_t want = size_t(limit) + 1;
        w.rowids.reserve(want);
        w.cells.reserve(want * size_t(w.ncols));
        for (int j = level; j >= 0 && w.size() < want; --j) {
            const KeyPart &p = parts[size_t(j)];
            const QVariant &v = from[j];
            // Further in the direction of travel means a larger value.
            const bool up = !reverse != p.desc;
            // Going down from a value: the smaller ones, then the Nulls (first in the index).
            // Going down from Null there is nothing; going up from it, every value.
            for (int tail = 0; tail < 2 && w.size() < want; ++tail) {
                if (tail == 1 && (up || v.isNull()))
                    break;
                if (!up && v.isNull())
                    break;
                quint32 nullMask = 0;
                for (int i = 0; i < j && i < 24; ++i)
                    if (from[i].isNull())
                        nullMask |= 1u << i;
                if (v.isNull())
                    nullMask |= 1u << 24;
                const quint64 key = quint64(indexNo + 1) << 48 | quint64(16 + tail) << 40 |
                                    quint64(j) << 32 | (reverse ? 1ull << 31 : 0) | nullMask;
                sqlite3_stmt *s = stmt(key, [&] {
                    QStringList c;
                    for (int i = 0; i < j; ++i)
                        c << parts[size_t(i)].col + (from[i].isNull() ? QStringLiteral(" IS NULL")
                                                                      : QStringLiteral(" = ?"));
                    if (tail == 1)
                        c << p.col + QStringLiteral(" IS NULL");
                    else if (v.isNull())
                        c << p.col + QStringLiteral(" IS NOT NULL");
                    else
                        c << p.col + (up ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
                    return QStringLiteral("SELECT ") +
                           (readCols.empty() ? table->colList : readColList) +
                           QStringLiteral(" FROM ") + table->quotedName +
                           QStringLiteral(" WHERE ") + c.join(QStringLiteral(" AND ")) +
                           orderBy(reverse) + QStringLiteral(" LIMIT ?");
                });
                int b = 1;
                for (int i = 0; i < j; ++i)
                    if (!from[i].isNull())
                        bindValue(s, b++, from[i]);
                if (tail == 0 && !v.isNull())
                    bindValue(s, b++, v);
                sqlite3_bind_int64(s, b, qint64(want - w.size()));
                fetchInto(w, s, want, 1, readCols.empty() ? nullptr : &readCols,
                          readFromRowid());
            }
        }
        finish(out, limit, true);
        return out;
    }

    QVariantList currentKey() const
    {
        QVariantList k;
        k.reserve(qsizetype(parts.size()));
        for (const KeyPart &p : parts)
            k << (p.ordinal < 0 ? QVariant(qlonglong(curRowid())) : curVal(p.ordinal));
        return k;
    }

    // windowContinues(dir)'s usual answer, small enough to stand in the walk's own step:
    // nothing at all written since the window was read, on a local file. False where that
    // does not tell (windowContinues then decides).
    bool windowSurelyContinues(int dir) const
    {
        return winDir == dir && winGen == db->cacheGeneration && winEpoch == db->epoch() &&
               (!db->locks || !db->locks->network);
    }

    bool windowContinues(int dir) const
    {
        if (winDir != dir || !win || winGen != db->cacheGeneration)
            return false;
        if (winEpoch == db->epoch())
            return !db->locks || !db->locks->network || winClock.elapsed() < 100;
        // Written since, but only by this connection's own transaction, the one the window was
        // read in, and not to this table: its rows are still the file's (a posting walks one
        // table's rows while it writes others).
        return currentRowIsFresh();
    }

    void setWindow(std::shared_ptr<Window> w, qint64 at, int dir, bool toEnd)
    {
        // The window given up is kept for the next read when nobody else holds it and its
        // room is not large: a walk's windows and a range seek's rows then go into memory
        // already touched, without a fresh block per read.
        if (win && win != w && win.use_count() == 1 && win->heldBytes() <= kSpareBytes)
            spare = std::move(win);
        win = std::move(w);
        pos = at;
        winDir = dir;
        winToEnd = toEnd;
        winEpoch = db->epoch();
        winGen = db->cacheGeneration;
        winTx = db->transLevel > 0 && db->writingFile()
                    ? db->txSerial
                    : 0;
        winLocal = db->localWrites;
        winTable = table ? *table->writes : 0;
        if (db->locks && db->locks->network)
            winClock.start();
        hasRow = true;
        deleted = false;
        atEof = atBof = false;
        winFromSeek = false;
        nextLevel = -1;
        walkCounting = false;
    }

    // The current row, known from somewhere else than a walk (an edit, a bookmark).
    void setSingle(qint64 rowid, const QVariantList &values)
    {
        auto w = newWindow();
        w->appendRow(rowid, values);
        setWindow(std::move(w), 0, 0, false);
        winTx = 0; // what was written, not what the file gives back
    }

    // Whether the current row is as the file holds it now, without reading it again: it was
    // read while this connection held the write lock, in the transaction still open (so no
    // other connection, of this process or another, can have written since), and this
    // connection has written no row of the table, run no statement and rolled nothing back
    // since.
    bool currentRowIsFresh() const
    {
        return winTx != 0 && db->transLevel > 0 && winTx == db->txSerial &&
               winGen == db->cacheGeneration && winLocal == db->localWrites &&
               winTable == *table->writes && db->writingFile();
    }

    void setNoCurrent(bool eof, bool bof)
    {
        hasRow = false;
        deleted = false;
        atEof = eof;
        atBof = bof;
    }

    // Moves one row in direction dir (+1 next, -1 previous) from the current key.
    void step(int dir)
    {
        int level = -1;
        if (windowContinues(dir)) {
            if (pos + 1 < qint64(win->size())) {
                ++pos;
                hasRow = true;
                deleted = false;
                return;
            }
            if (winToEnd) {
                setNoCurrent(dir > 0, dir < 0);
                return;
            }
            window = std::min(window * 2, 1024);
            if (winFromSeek)
                seekAhead = std::min(seekAhead * 2, 8);
            level = nextLevel;
            walkedBefore += qint64(win->size());
        } else {
            window = 8;
            walkCounting = false;
        }
        const bool counting = walkCounting;
        if (win->partial)
            for (const KeyPart &p : parts)
                if (p.ordinal >= 0 && notRead(p.ordinal)) {
                    loadRow(false); // read under another index
                    break;
                }
        // Index ranges pay for their statements (one per part at worst) in the rows they
        // save testing: a small window takes one statement comparing whole keys.
        Rows rows = level >= 0 && window >= kRangesFrom
                        ? walkOn(dir, currentKey(), level, window)
                        : query(dir > 0 ? Rel::After : Rel::Before, currentKey(), dir < 0, window,
                                window * 2 >= kRangesFrom);
        if (rows.w->size() == 0) {
            setNoCurrent(dir > 0, dir < 0);
            return;
        }
        setWindow(std::move(rows.w), 0, dir, rows.toEnd);
        nextLevel = rows.next;
        walkCounting = counting;
    }

    void moveEnd(bool last, int firstWindow = 8)
    {
        window = firstWindow;
        Rows rows = query(Rel::AtOrAfter, {}, last, window, window * 2 >= kRangesFrom);
        if (rows.w->size() == 0) {
            setNoCurrent(true, true);
            return;
        }
        setWindow(std::move(rows.w), 0, last ? -1 : 1, rows.toEnd);
        nextLevel = rows.next;
    }

    // Row `rowid` with the columns seeks and walks read (see asked): the others are read
    // when asked for, as after a seek.
    std::shared_ptr<Window> readRowidCols(qint64 rowid)
    {
        if (readColsStale)
            chooseReadCols();
        if (readCols.empty())
            return readRowid(rowid);
        sqlite3_stmt *s = stmt(quint64(0xFFF8) << 48, [&] {
            return QStringLiteral("SELECT ") + readColList + QStringLiteral(" FROM ") +
                   table->quotedName + QStringLiteral(" WHERE rowid = ?");
        });
        sqlite3_bind_int64(s, 1, rowid);
        auto w = takeSpare();
        fetchInto(*w, s, 1, 1, &readCols, readColsFromRowid);
        return w->size() ? w : nullptr;
    }

    std::shared_ptr<Window> readRowid(qint64 rowid)
    {
        sqlite3_stmt *s = stmt(quint64(0xFFFF) << 48, [&] {
            return QStringLiteral("SELECT ") + table->colList + QStringLiteral(" FROM ") +
                   table->quotedName + QStringLiteral(" WHERE rowid = ?");
        });
        sqlite3_bind_int64(s, 1, rowid);
        auto w = fetch(s, 1, 1, nullptr, tableRowidOrdinal());
        return w->size() ? w : nullptr;
    }

    // --- editing --------------------------------------------------------------------------
    // What edit() and remove() need first: a writable recordset on a live current row, with
    // any edit in progress dropped.
    void startOnCurrentRow()
    {
        if (!updatable)
            DaoError::raise(err::ReadOnlyDatabase);
        if (deleted)
            DaoError::raise(err::RecordDeleted);
        if (!hasRow)
            DaoError::raise(err::NoCurrentRecord);
        dropEdit();
    }

    void dropEdit()
    {
        if (lockHeld && db && db->locks)
            unlockRowAt(*db->locks, db->handleId, editLockOff);
        lockHeld = false;
        if (mode == EditMode::None)
            return;
        mode = EditMode::None;
        // The buffer is kept (not freed) so that the next addNew/edit reuses it.
    }
};

void queryStep(RecordsetImpl &r, int dir);

void closeRecordsetInternal(RecordsetImpl &r)
{
    if (r.closed)
        return;
    r.dropEdit();
    if (r.tableUse && r.db && r.db->locks)
        closeTableUse(*r.db->locks, r.db->handleId, r.tableName());
    r.tableUse = false;
    r.closed = true;
    r.win.reset();
    r.spare.reset();
    r.stmts.clear();
}

} // namespace detail

// ---------------------------------------------------------------------------------------------

namespace {

void initFields(RecordsetImpl &r, const TableInfo &t)
{
    r.fields = t.def.fields();
    r.checkedKnown = false;
    r.kinds = t.kinds;
    r.byName = t.byName;
    r.defaults.clear();
    for (int i = 0; i < r.fields.size(); ++i) {
        const FieldDef &f = r.fields[i];
        QVariant def = f.defaultValue;
        if (f.type == FieldType::Boolean && isNullValue(def))
            def = QVariant(false);
        r.defaults << (isNullValue(def) ? QVariant() : toReadForm(r.kinds[size_t(i)], coerceValue(f, def)));
    }
}

void registerRecordset(DatabaseImpl &d, const std::shared_ptr<RecordsetImpl> &r)
{
    auto &list = d.recordsets;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto &w) { return w.expired(); }),
               list.end());
    list.push_back(r);
}

std::shared_ptr<RecordsetImpl> openTableImpl(const std::shared_ptr<DatabaseImpl> &db,
                                             const QString &name)
{
    db->checkOpen();
    // The schema check and the first row read in one read transaction (see
    // reloadSchemaHoldingRead). What tells later reads whether the row may have changed since
    // is taken before that transaction starts: a write committed by another connection while
    // it is held is then seen as one made after the row was read.
    const quint64 epochBefore = db->epoch();
    QElapsedTimer clockBefore;
    if (db->locks && db->locks->network)
        clockBefore.start();
    const DatabaseImpl::HeldRead read(*db);
    auto t = db->findTable(name);
    if (!t)
        DaoError::raise(err::ObjectNotFound, {name});
    auto r = std::make_shared<RecordsetImpl>();
    r->db = db;
    r->type = RecordsetType::Table;
    r->isTable = true;
    r->source = t->def.name();
    r->table = t;
    r->updatable = !db->readOnly;
    initFields(*r, *t);
    r->setParts();
    if (db->locks) {
        openTableUse(*db->locks, db->handleId, t->def.name());
        r->tableUse = true;
    }
    registerRecordset(*db, r);
    r->moveEnd(false, 1); // opening stands on the first row; a walk fetches more
    if (read.held && r->hasRow) {
        r->winEpoch = epochBefore;
        if (db->locks && db->locks->network)
            r->winClock = clockBefore;
    }
    return r;
}

bool hasTopLevelWord(const QString &sql, const QStringList &words)
{
    int depth = 0;
    bool inStr = false;
    QString word;
    auto check = [&]() {
        bool hit = depth == 0 && words.contains(word.toUpper());
        word.clear();
        return hit;
    };
    for (const QChar c : sql) {
        if (inStr) {
            if (c == QLatin1Char('\''))
                inStr = false;
            continue;
        }
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            word += c;
            continue;
        }
        if (check())
            return true;
        if (c == QLatin1Char('\''))
            inStr = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
    }
    return check();
}

void runQuery(RecordsetImpl &r)
{
    DatabaseImpl &d = r.dbi();
    if (!r.queryStmt || r.queryGen != d.cacheGeneration) {
        r.queryStmt = d.cached(r.sql);
        r.queryGen = d.cacheGeneration;
    }
    sqlite3_stmt *s = r.queryStmt;
    const int nParams = sqlite3_bind_parameter_count(s);
    if (r.params.size() != nParams)
        throw DaoError(3061, QStringLiteral("Pocos parámetros. Se esperaba %1.").arg(nParams));
    for (int i = 0; i < nParams; ++i)
        bindValue(s, i + 1, std::as_const(r.params)[i]); // no copy of a list the caller shares
    // The rows go into the window a small earlier result left (see below), not a new one.
    std::shared_ptr<Window> w = r.takeSpare();
    try {
        r.fetchInto(*w, s, 0, r.updatable ? 1 : 0);
    } catch (...) {
        sqlite3_clear_bindings(s);
        throw;
    }
    sqlite3_clear_bindings(s);
    w->deleted.assign(w->size(), 0);
    // A small result nobody else holds is kept for the next run of the query; a large one is
    // freed with its rows.
    if (r.win && r.win.use_count() == 1 && r.win->size() <= 256 && r.win->arena.size() <= 65536)
        r.spare = std::move(r.win);
    r.win = std::move(w);
    r.pos = -1;
    r.winDir = 0;
}

// The fields of a query's recordset, where each comes from, and whether its rows can be
// edited (a single table's rows, read with their row ids).
void describeQuery(DatabaseImpl &db, RecordsetImpl &r, const QString &sqlText, RecordsetType type)
{
    sqlite3_stmt *probe = db.cached(sqlText);
    const int cols = sqlite3_column_count(probe);
    if (cols == 0)
        DaoError::raise(err::OperationNotSupported);
    // Which table the rows come from, when it is a single one.
    QString base;
    bool single = true;
    for (int c = 0; c < cols; ++c) {
        const char *t = sqlite3_column_table_name(probe, c);
        if (!t)
            continue;
        const QString tn = QString::fromUtf8(t);
        if (base.isEmpty())
            base = tn;
        else if (base.compare(tn, Qt::CaseInsensitive) != 0)
            single = false;
    }
    std::shared_ptr<TableInfo> baseInfo = (!base.isEmpty()) ? db.findTable(base) : nullptr;
    for (int c = 0; c < cols; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(probe, c));
        FieldDef f(name, FieldType::Memo);
        int baseOrd = -1;
        const char *t = sqlite3_column_table_name(probe, c);
        const char *o = sqlite3_column_origin_name(probe, c);
        std::shared_ptr<TableInfo> ti = t ? db.findTable(QString::fromUtf8(t)) : nullptr;
        if (ti && o) {
            const int ord = ti->fieldIndex(QString::fromUtf8(o));
            if (ord >= 0) {
                f = ti->def.fields()[ord];
                f.name = name;
                if (ti == baseInfo)
                    baseOrd = ord;
            }
        } else {
            const char *decl = sqlite3_column_decltype(probe, c);
            int size = 0;
            f.type = decl ? fieldTypeFromDecl(QString::fromUtf8(decl), &size) : FieldType::Double;
            f.size = size;
        }
        f.ordinalPosition = c;
        r.fields << f;
        // An expression: its values keep their own types (the field's type is set from them).
        r.kinds.push_back(!o && !sqlite3_column_decltype(probe, c) ? ColKind::Any
                                                                    : colKindOf(f.type));
        r.byName.insert(name, c);
        if (!r.byName.contains(name.toLower()))
            r.byName.insert(name.toLower(), c);
        r.baseOrdinal.push_back(baseOrd);
    }
    // Expression columns without a declared type: take the type of the value.
    r.updatable = false;
    r.sql = sqlText;
    if (type == RecordsetType::Dynaset && !db.readOnly && single && baseInfo &&
        !hasTopLevelWord(sqlText, {QStringLiteral("DISTINCT"), QStringLiteral("GROUP"),
                                  QStringLiteral("UNION"), QStringLiteral("INTERSECT"),
                                  QStringLiteral("EXCEPT")})) {
        const int at = sqlText.indexOf(QLatin1String("SELECT"), 0, Qt::CaseInsensitive);
        if (at == 0) {
            const QString withRowid = QStringLiteral("SELECT ") + baseInfo->quotedName +
                                      QStringLiteral(".rowid AS dao_rowid_, ") + sqlText.mid(6);
            // Prepared into the cache, where runQuery takes it; refused: the rows stay read-only.
            bool prepared = false;
            try {
                db.cached(withRowid);
                prepared = true;
            } catch (const DaoError &) {
            }
            if (prepared) {
                r.updatable = true;
                r.sql = withRowid;
                r.table = baseInfo;
            }
        }
    }
    if (!r.table && baseInfo)
        r.table = baseInfo; // for tableName(); edits stay refused
    for (int i = 0; i < r.fields.size(); ++i) {
        const FieldDef &f = r.fields[i];
        r.defaults << (isNullValue(f.defaultValue)
                            ? QVariant()
                            : toReadForm(r.kinds[size_t(i)], coerceValue(f, f.defaultValue)));
    }
}

std::shared_ptr<RecordsetImpl> openQueryImpl(const std::shared_ptr<DatabaseImpl> &db,
                                             const QString &sqlText, const QVariantList &params,
                                             RecordsetType type)
{
    db->checkOpen();
    db->reloadSchemaIfChanged();
    const Translated tr = db->translate(sqlText, false, true);
    if (tr.kind != Translated::Plain)
        DaoError::raise(err::OperationNotSupported);
    auto r = std::make_shared<RecordsetImpl>();
    r->db = db;
    r->type = type;
    r->isTable = false;
    r->source = sqlText;
    r->params = params;
    const QString shapeKey = QString::number(int(type)) + QLatin1Char('|') + tr.sql;
    if (auto known = db->queryShapes.constFind(shapeKey); known != db->queryShapes.constEnd()) {
        r->fields = known->fields;
        r->kinds = known->kinds;
        r->byName = known->byName;
        r->baseOrdinal = known->baseOrdinal;
        r->updatable = known->updatable;
        r->sql = known->sql;
        r->table = known->table;
        r->defaults = known->defaults;
    } else {
        describeQuery(*db, *r, tr.sql, type);
        if (db->queryShapes.size() >= 400)
            db->queryShapes.clear(); // texts with their values written in: keep it bounded
        db->queryShapes.insert(shapeKey, {r->fields, r->kinds, r->byName, r->baseOrdinal,
                                          r->updatable, r->sql, r->table, r->defaults});
    }
    runQuery(*r);
    for (int c = 0; c < r->fields.size(); ++c) {
        if (r->kinds[size_t(c)] != ColKind::Any)
            continue;
        FieldDef &f = r->fields[c];
        f.type = FieldType::Double;
        for (size_t row = 0; row < r->win->size(); ++row) {
            const QVariant v = r->win->at(row, c);
            if (v.isNull())
                continue;
            f.type = typeOf(v) == QMetaType::QString    ? FieldType::Memo
                   : typeOf(v) == QMetaType::QByteArray ? FieldType::LongBinary
                   : typeOf(v) == QMetaType::Double     ? FieldType::Double
                                                         : FieldType::Long;
            break;
        }
    }
    registerRecordset(*db, r);
    // Stand on the first row.
    if (r->win->size() == 0) {
        r->setNoCurrent(true, true);
    } else {
        r->pos = 0;
        r->hasRow = true;
    }
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Database entry points

namespace {

// Whether a source begins with a word that starts a statement rather than naming a table.
bool startsLikeSql(const QString &text)
{
    static const char *const words[] = {"SELECT", "WITH",       "PRAGMA",
                                        "TRANSFORM", "PARAMETERS", "VALUES"};
    for (const char *w : words) {
        const qsizetype n = qsizetype(std::strlen(w));
        if (text.size() < n ||
            QStringView(text).left(n).compare(QLatin1String(w, n), Qt::CaseInsensitive) != 0)
            continue;
        if (text.size() == n)
            return true;
        const char16_t next = text[n].unicode(); // a word ends at any but [A-Za-z0-9_]
        if (!((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') ||
              (next >= '0' && next <= '9') || next == '_'))
            return true;
    }
    return false;
}

} // namespace

Recordset Database::openTable(const QString &table) const
{
    d();
    return Recordset(openTableImpl(m_d, table));
}

Recordset Database::openRecordset(const QString &source, const QVariantList &params,
                                  RecordsetType type) const
{
    auto &dd = d();
    const QString trimmed = source.trimmed();
    const bool looksLikeSql = startsLikeSql(trimmed);
    if (!looksLikeSql) {
        const QString name = trimmed.startsWith(QLatin1Char('['))
                                 ? trimmed.mid(1, trimmed.size() - 2)
                                 : trimmed;
        if (type == RecordsetType::Table || (params.isEmpty() && dd.findTable(name) &&
                                             type == RecordsetType::Dynaset))
            return openTable(name);
        if (!dd.findTable(name))
            DaoError::raise(err::InputTableNotFound, {name});
        return Recordset(openQueryImpl(m_d, QStringLiteral("SELECT * FROM ") + quoteIdent(name),
                                       params, type));
    }
    if (type == RecordsetType::Table)
        DaoError::raise(err::InvalidArgument);
    return Recordset(openQueryImpl(m_d, source, params, type));
}

Recordset Database::openRecordset(const QString &source, RecordsetType type) const
{
    return openRecordset(source, {}, type);
}

// ---------------------------------------------------------------------------------------------
// Recordset

SeekOp seekOpFromString(const QString &op)
{
    const QString o = op.trimmed();
    if (o == QLatin1String("="))
        return SeekOp::Equal;
    if (o == QLatin1String(">="))
        return SeekOp::GreaterEqual;
    if (o == QLatin1String(">"))
        return SeekOp::Greater;
    if (o == QLatin1String("<="))
        return SeekOp::LessEqual;
    if (o == QLatin1String("<"))
        return SeekOp::Less;
    DaoError::raise(err::InvalidArgument);
}

namespace {
// The errors of a recordset that cannot be used, out of the way of the checks that pass.
[[noreturn, gnu::cold, gnu::noinline]] void unusable(bool set)
{
    DaoError::raise(set ? err::ObjectInvalid : err::ObjectNotSet);
}
[[noreturn, gnu::cold, gnu::noinline]] void noSuchField()
{
    DaoError::raise(err::ItemNotFound);
}
} // namespace

detail::RecordsetImpl &Recordset::d() const
{
    detail::RecordsetImpl *r = m_d.get();
    if (Q_UNLIKELY(!r || r->closed || !r->db || !r->db->db))
        unusable(r != nullptr);
    return *r;
}

bool Recordset::isOpen() const { return m_d && !m_d->closed && m_d->db && m_d->db->db; }

void Recordset::close()
{
    if (m_d)
        closeRecordsetInternal(*m_d);
}

RecordsetType Recordset::type() const { return d().type; }
QString Recordset::name() const { return d().source; }
QString Recordset::tableName() const
{
    auto &r = d();
    return r.table ? r.table->def.name() : QString();
}
Database Recordset::database() const { return Database(d().db); }

void Recordset::setIndex(const QString &indexName)
{
    auto &r = d();
    if (!r.isTable)
        DaoError::raise(err::OperationNotSupported);
    r.dropEdit();
    const auto &ixs = r.table->def.indexes();
    // Set again and again by code that seeks: the index in use first, most often spelt as
    // its definition spells it.
    if (r.indexNo >= 0 && (ixs[r.indexNo].name == indexName ||
                           ixs[r.indexNo].name.compare(indexName, Qt::CaseInsensitive) == 0))
        return;
    int found = -1;
    for (int i = 0; i < ixs.size(); ++i)
        if (ixs[i].name.compare(indexName, Qt::CaseInsensitive) == 0)
            found = i;
    if (found < 0) {
        if (indexName.isEmpty()) {
            r.indexNo = -1;
            r.setParts();
            r.winDir = 0;
            return;
        }
        DaoError::raise(err::ItemNotFound);
    }
    if (found == r.indexNo)
        return;
    r.indexNo = found;
    r.setParts();
    r.winDir = 0;
}

void Recordset::setIndex(const char *indexName)
{
    auto &r = d();
    // The index in use, spelt as its definition spells it, without making a string of it.
    if (r.isTable && r.indexNo >= 0 &&
        r.table->def.indexes()[r.indexNo].name == QLatin1StringView(indexName)) {
        r.dropEdit();
        return;
    }
    setIndex(QString::fromUtf8(indexName));
}

QString Recordset::index() const
{
    auto &r = d();
    return r.isTable && r.indexNo >= 0 ? r.table->def.indexes()[r.indexNo].name : QString();
}

const IndexDef *Recordset::indexDef() const
{
    auto &r = d();
    return r.isTable && r.indexNo >= 0 ? &r.table->def.indexes()[r.indexNo] : nullptr;
}

void Recordset::seek(const QString &op, const QVariantList &keys)
{
    seek(seekOpFromString(op), keys);
}

void Recordset::seek(SeekOp op, const QVariantList &keysIn)
{
    auto &r = d();
    if (!r.isTable)
        DaoError::raise(err::OperationNotSupported);
    if (r.indexNo < 0)
        DaoError::raise(err::NoCurrentIndex);
    const int nParts = int(r.parts.size()) - 1;
    if (keysIn.isEmpty() || keysIn.size() > nParts)
        DaoError::raise(err::InvalidArgument);
    r.dropEdit();
    // Texts sought on text fields (the usual codes) are the keys as given; anything else is
    // converted to its field's kind.
    bool asGiven = true;
    for (int i = 0; i < keysIn.size() && asGiven; ++i) {
        const FieldType t = r.fields[r.parts[size_t(i)].ordinal].type;
        asGiven = (t == FieldType::Text || t == FieldType::Memo) &&
                  typeOf(keysIn[i]) == QMetaType::QString && !isNullValue(keysIn[i]);
    }
    QVariantList keys;
    if (asGiven) {
        keys = keysIn;
    } else {
        keys.reserve(keysIn.size());
        for (int i = 0; i < keysIn.size(); ++i) {
            const FieldDef &f = r.fields[r.parts[size_t(i)].ordinal];
            const QVariant &v = keysIn[i];
            if (v.isNull() || !v.isValid()) {
                keys << QVariant();
            } else if (f.type == FieldType::Text || f.type == FieldType::Memo) {
                keys << v.toString(); // a longer value simply matches nothing
            } else {
                keys << coerceValue(f, v);
            }
        }
    }
    Rel rel = Rel::Equal;
    bool reverse = false;
    switch (op) {
    case SeekOp::Equal: rel = Rel::Equal; break;
    case SeekOp::GreaterEqual: rel = Rel::AtOrAfter; break;
    case SeekOp::Greater: rel = Rel::After; break;
    case SeekOp::LessEqual: rel = Rel::AtOrBefore; reverse = true; break;
    case SeekOp::Less: rel = Rel::Before; reverse = true; break;
    }
    if (rel == Rel::Equal && r.seekFindsCurrentRow(keys)) {
        r.noMatch = false;
        std::shared_ptr<Window> w = std::move(r.win);
        if (w->size() != 1) {
            auto one = r.newWindow();
            one->appendRowFrom(*w, size_t(r.pos), std::vector<char>(size_t(one->ncols), 0), {});
            w = std::move(one);
        }
        r.setWindow(std::move(w), 0, 1, false);
        r.window = 4;
        return;
    }
    // An equal seek reads the row found; a range seek reads ahead (see seekAhead), less again
    // when the last one's rows went mostly unused.
    int limit = 1;
    if (rel != Rel::Equal) {
        // A walk broken off (by an edit, a turn, another kind of move) counts as none.
        r.lastWalks[1] = r.lastWalks[0];
        qint64 walked = 0;
        if (r.walkCounting && r.win)
            walked = r.walkedBefore + (r.hasRow ? r.pos + 1 : qint64(r.win->size()));
        r.lastWalks[0] = walked;
        if (r.winFromSeek && r.hasRow && r.win && r.win->size() > 1 &&
            (r.pos + 1) * 4 <= qint64(r.win->size()))
            r.seekAhead = std::max(1, r.seekAhead / 2);
        limit = r.seekAhead;
        const qint64 learned = std::min(r.lastWalks[0], r.lastWalks[1]);
        if (learned > limit)
            limit = int(std::min<qint64>(learned, 1024));
    }
    r.walkCounting = false;
    // A range seek of many rows reads the row after them too: a walk on from them then knows
    // where to go on (or that the index ends there).
    auto rows = r.query(rel, keys, reverse, limit, rel != Rel::Equal && limit >= kRangesFrom);
    if (rows.w->size() == 0) {
        r.noMatch = true;
        r.winFromSeek = false;
        r.setNoCurrent(true, false);
        return;
    }
    r.noMatch = false;
    // A walk on from here fetches a small window and grows from there.
    r.setWindow(std::move(rows.w), 0, reverse ? -1 : 1,
                rel != Rel::Equal && limit > 1 && rows.toEnd);
    r.nextLevel = rows.next;
    r.winFromSeek = rel != Rel::Equal;
    r.window = 4;
    if (rel != Rel::Equal) {
        r.walkCounting = true;
        r.walkedBefore = 0;
    }
}

bool Recordset::noMatch() const { return d().noMatch; }

void Recordset::moveFirst()
{
    auto &r = d();
    r.dropEdit();
    r.noMatch = false;
    if (r.isTable) {
        r.moveEnd(false);
        return;
    }
    r.pos = -1;
    queryStep(r, 1);
    if (!r.hasRow)
        r.setNoCurrent(true, true);
}

void Recordset::moveLast()
{
    auto &r = d();
    r.dropEdit();
    r.noMatch = false;
    if (r.isTable) {
        r.moveEnd(true);
        return;
    }
    r.pos = qint64(r.win->size());
    queryStep(r, -1);
    if (!r.hasRow)
        r.setNoCurrent(true, true);
}

namespace {
} // namespace

void detail::queryStep(RecordsetImpl &r, int dir)
{
    const Window &w = *r.win;
    qint64 i = r.pos + dir;
    while (i >= 0 && i < qint64(w.size()) && w.deleted[size_t(i)])
        i += dir;
    if (i < 0) {
        r.pos = -1;
        r.setNoCurrent(false, true);
    } else if (i >= qint64(w.size())) {
        r.pos = qint64(w.size());
        r.setNoCurrent(true, false);
    } else {
        r.pos = i;
        r.hasRow = true;
        r.deleted = false;
        r.atEof = r.atBof = false;
    }
}

namespace {
// moveNext's every case but the next row of a walk already read, apart: the common one then
// needs no frame of its own.
Q_NEVER_INLINE void moveNextRest(RecordsetImpl &r)
{
    r.dropEdit();
    if (r.atEof || (!r.hasRow && !r.deleted && !r.atBof))
        DaoError::raise(err::NoCurrentRecord);
    r.noMatch = false;
    if (!r.isTable) {
        queryStep(r, 1);
        return;
    }
    if (r.atBof) {
        r.moveEnd(false);
        return;
    }
    r.step(1);
}
} // namespace

void Recordset::moveNext()
{
    // The common case first: the next row of a walk is already read.
    if (RecordsetImpl *f = m_d.get(); f && f->isTable && f->hasRow && !f->closed &&
                                       f->mode == EditMode::None && !f->lockHeld && f->db->db &&
                                       f->pos + 1 < qint64(f->win->size()) &&
                                       f->windowSurelyContinues(1)) {
        ++f->pos;
        f->noMatch = false;
        return;
    }
    moveNextRest(d());
}

void Recordset::movePrevious()
{
    auto &r = d();
    r.dropEdit();
    if (r.atBof || (!r.hasRow && !r.deleted && !r.atEof))
        DaoError::raise(err::NoCurrentRecord);
    r.noMatch = false;
    if (!r.isTable) {
        queryStep(r, -1);
        return;
    }
    if (r.atEof) {
        r.moveEnd(true);
        return;
    }
    r.step(-1);
}

void Recordset::move(int rows)
{
    for (int i = 0; i < rows && !eof(); ++i)
        moveNext();
    for (int i = 0; i > rows && !bof(); --i)
        movePrevious();
}

bool Recordset::eof() const
{
    // Asked on every row of a walk: the checks of d() in place.
    const detail::RecordsetImpl *r = m_d.get();
    if (Q_LIKELY(r && !r->closed && r->db && r->db->db))
        return r->atEof;
    return d().atEof;
}
bool Recordset::bof() const { return d().atBof; }
bool Recordset::hasCurrent() const { return d().hasRow; }

qint64 Recordset::recordCount() const
{
    auto &r = d();
    if (!r.isTable) {
        qint64 n = 0;
        for (const char del : r.win->deleted)
            n += del ? 0 : 1;
        return n;
    }
    sqlite3_stmt *s = r.stmt(quint64(0xFFFE) << 48, [&] {
        return QStringLiteral("SELECT count(*) FROM ") + r.table->quotedName;
    });
    qint64 n = 0;
    if (sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    return n;
}

void Recordset::requery(const QVariantList &params)
{
    auto &r = d();
    r.dropEdit();
    if (r.isTable) {
        if (r.hasRow) {
            if (auto w = r.readRowid(r.curRowid()))
                r.setWindow(std::move(w), 0, 0, false);
            else
                r.deleted = true, r.hasRow = false;
        }
        return;
    }
    if (!params.isEmpty())
        r.params = params;
    runQuery(r);
    moveFirst();
}

double Recordset::percentPosition() const
{
    auto &r = d();
    if (r.isTable || !r.hasRow || r.win->size() == 0)
        return 0;
    return 100.0 * double(r.pos + 1) / double(r.win->size());
}

qint64 Recordset::absolutePosition() const
{
    auto &r = d();
    if (r.isTable || !r.hasRow)
        return -1;
    qint64 n = 0;
    for (qint64 i = 0; i < r.pos; ++i)
        n += r.win->deleted[size_t(i)] ? 0 : 1;
    return n;
}

Bookmark Recordset::bookmark() const
{
    auto &r = d();
    if (r.deleted)
        DaoError::raise(err::RecordDeleted);
    if (!r.hasRow)
        DaoError::raise(err::NoCurrentRecord);
    return Bookmark::of(r.curRowid());
}

void Recordset::setBookmark(const Bookmark &bm)
{
    auto &r = d();
    r.dropEdit();
    if (bm.isNull())
        DaoError::raise(err::InvalidArgument);
    r.noMatch = false;
    if (r.isTable) {
        auto w = r.readRowidCols(bm.id);
        if (!w)
            DaoError::raise(err::RecordDeleted);
        r.setWindow(std::move(w), 0, 0, false);
        return;
    }
    const auto &index = r.win->rowIndex();
    auto it = index.constFind(bm.id);
    if (it == index.constEnd())
        DaoError::raise(err::InvalidArgument);
    if (r.win->deleted[size_t(*it)])
        DaoError::raise(err::RecordDeleted);
    if (r.updatable) {
        // The row may be gone from its table since the query ran.
        sqlite3_stmt *s = r.stmt(quint64(0xFFFA) << 48, [&] {
            return QStringLiteral("SELECT 1 FROM ") + r.table->quotedName +
                   QStringLiteral(" WHERE rowid = ?");
        });
        sqlite3_bind_int64(s, 1, bm.id);
        const bool exists = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s);
        if (!exists)
            DaoError::raise(err::RecordDeleted);
    }
    r.pos = *it;
    r.hasRow = true;
    r.deleted = false;
    r.atEof = r.atBof = false;
}

Bookmark Recordset::lastModified() const
{
    auto &r = d();
    if (r.lastMod.isNull())
        DaoError::raise(err::NoCurrentRecord);
    return r.lastMod;
}

Recordset Recordset::clone() const
{
    auto &r = d();
    auto c = std::make_shared<RecordsetImpl>();
    c->db = r.db;
    c->type = r.type;
    c->isTable = r.isTable;
    c->source = r.source;
    c->table = r.table;
    c->fields = r.fields;
    c->kinds = r.kinds;
    c->byName = r.byName;
    c->baseOrdinal = r.baseOrdinal;
    c->updatable = r.updatable;
    c->defaults = r.defaults;
    c->sql = r.sql;
    c->params = r.params;
    c->pessimistic = r.pessimistic;
    if (c->isTable) {
        c->indexNo = r.indexNo;
        c->setParts();
        if (r.db->locks) {
            openTableUse(*r.db->locks, r.db->handleId, c->tableName());
            c->tableUse = true;
        }
    } else {
        c->win = r.win; // the same rows, with a cursor of its own
    }
    registerRecordset(*r.db, c);
    // A clone starts with no current row, as the old engine's did.
    c->setNoCurrent(false, false);
    c->pos = -1;
    return Recordset(c);
}

// --- Fields ----------------------------------------------------------------------------------

int Recordset::fieldCount() const { return int(d().fields.size()); }

int Recordset::fieldIndex(const QString &name) const
{
    auto &r = d();
    const QChar *chars = name.constData();
    auto &slot = r.nameSlots[RecordsetImpl::slotOf(chars)];
    if (slot.chars == chars && qsizetype(unsigned(slot.ordinal)) < r.fields.size() &&
        r.fields[slot.ordinal].name == name)
        return slot.ordinal;
    auto it = r.byName.constFind(name);
    if (it == r.byName.constEnd())
        return r.byName.value(name.toLower(), -1);
    if (r.fields[*it].name == name)
        slot = {chars, *it};
    return *it;
}

int Recordset::fieldIndex(const char *name) const
{
    auto &r = d();
    if (const int known = r.literalOrdinal(name); known >= 0)
        return known;
    const int i = fieldIndex(QString::fromUtf8(name));
    if (i >= 0 && r.isFieldSpelling(i, name))
        r.rememberLiteral(name, i);
    return i;
}

Field Recordset::field(const char *name) const
{
    // A name asked for before, on an open recordset, answered at once: records read field by
    // field by name go through here for every value.
    if (m_d && !m_d->closed && m_d->db && m_d->db->db) {
        if (const int known = m_d->literalOrdinal(name); known >= 0)
            return Field(this, known);
    }
    const int i = fieldIndex(name);
    if (i < 0)
        DaoError::raise(err::ItemNotFound);
    return Field(this, i);
}

Field Recordset::field(int ordinal) const
{
    auto &r = d();
    if (ordinal < 0 || ordinal >= r.fields.size())
        DaoError::raise(err::ItemNotFound);
    return Field(this, ordinal);
}

Field Recordset::field(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        DaoError::raise(err::ItemNotFound);
    return Field(this, i);
}

const FieldDef &Recordset::fieldDef(int ordinal) const
{
    // Read through the constant list: the recordset shares it with its table's definition.
    const QList<FieldDef> &fields = d().fields;
    if (Q_UNLIKELY(ordinal < 0 || ordinal >= fields.size()))
        noSuchField();
    return fields.constData()[ordinal];
}

namespace {

// Whether the n bytes at p are all ASCII, eight at a time.
inline bool asciiOnly(const char *p, size_t n)
{
    quint64 any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    for (; i < n; ++i)
        any |= quint64(quint8(p[i]));
    return (any & 0x8080808080808080ull) == 0;
}

// A text cell's characters (n UTF-8 bytes at p). Most texts are plain ASCII, whose UTF-8 is
// their Latin-1: widened byte for char, without the decoder's checks (the same text).
inline QString cellText(const char *p, qsizetype n)
{
    if (n > 0 && asciiOnly(p, size_t(n)))
        return QString::fromLatin1(p, n);
    return QString::fromUtf8(p, n);
}

// The texts and dates of cellValue, apart: each makes a value of its own on the way (the
// text, the date and time), and kept out of the common path they leave it without a frame.
Q_NEVER_INLINE QVariant textCellValue(const Window &w, const Cell &c)
{
    return QVariant(cellText(w.arena.data() + c.s.off, qsizetype(c.s.len)));
}

Q_NEVER_INLINE QVariant dateCellValue(double day)
{
    return QVariant(fromOleDate(day));
}

Q_NEVER_INLINE QVariant otherCellValue(const Window &w, size_t row, int col)
{
    return w.at(row, col);
}

// A cell as a field read gives it, for the kinds most reads are (as Window::at gives them),
// without going through every conversion; the others there.
inline QVariant cellValue(const Window &w, size_t row, int col, const Cell &c)
{
    const ColKind kind = w.kinds[size_t(col)];
    switch (c.type) {
    case SQLITE_INTEGER:
        // Whole day numbers and amounts are stored as integers.
        if (kind == ColKind::Int && c.i >= INT_MIN && c.i <= INT_MAX)
            return QVariant(int(c.i));
        if (kind == ColKind::Date)
            return dateCellValue(double(c.i));
        if (kind == ColKind::Real || kind == ColKind::Currency)
            return QVariant(double(c.i));
        break;
    case SQLITE_FLOAT:
        if (kind == ColKind::Real || kind == ColKind::Currency)
            return QVariant(c.d);
        if (kind == ColKind::Date)
            return dateCellValue(c.d);
        break;
    case SQLITE_TEXT:
        if (kind == ColKind::Text)
            return textCellValue(w, c);
        break;
    case SQLITE_NULL:
        return QVariant();
    default:
        break;
    }
    return otherCellValue(w, row, col);
}

// valueOf's every case but a cell read before of the current row, outside an edit.
Q_NEVER_INLINE QVariant valueOfRest(RecordsetImpl *f, int ordinal)
{
    if (!f)
        DaoError::raise(err::ObjectNotSet);
    if (f->closed || !f->db || !f->db->db)
        DaoError::raise(err::ObjectInvalid);
    RecordsetImpl &r = *f;
    if (ordinal < 0 || ordinal >= r.fields.size())
        DaoError::raise(err::ItemNotFound);
    r.noteAsked(ordinal);
    if (r.mode != EditMode::None) {
        if (r.bufFromRow && !r.dirty[size_t(ordinal)] && r.notRead(ordinal))
            r.loadRow(false);
        return r.bufVal(ordinal);
    }
    if (!r.hasRow) {
        if (r.deleted)
            DaoError::raise(err::RecordDeleted);
        DaoError::raise(err::NoCurrentRecord);
    }
    if (r.notRead(ordinal))
        r.loadRow(true);
    return r.curVal(ordinal);
}

// Recordset::value(ordinal) of the recordset `f` (null: none); fields call it directly.
// The common case here, small enough to need no frame of its own: a current row, no edit in
// progress, a column read before; the rest apart.
inline QVariant valueOf(RecordsetImpl *f, int ordinal)
{
    if (f && f->hasRow && !f->closed && f->mode == EditMode::None && f->db->db &&
        unsigned(ordinal) < unsigned(f->asked.size()) && f->asked[size_t(ordinal)]) {
        const Window &w = *f->win;
        const Cell &c = w.cells[size_t(f->pos) * size_t(w.ncols) + size_t(ordinal)];
        if (c.type != kNotRead)
            return cellValue(w, size_t(f->pos), ordinal, c);
    }
    return valueOfRest(f, ordinal);
}

} // namespace

QVariant Recordset::value(int ordinal) const { return valueOf(m_d.get(), ordinal); }

QVariant Recordset::value(const char *name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        DaoError::raise(err::ItemNotFound);
    return value(i);
}

QVariant Recordset::value(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        DaoError::raise(err::ItemNotFound);
    return value(i);
}

namespace {

// `value` into the edit buffer's slot: written where the slot holds one of its type already (a
// row edited again, a new row over the one before), else assigned. Either way the slot ends as
// QVariant(value) would be.
// The slot's type is told by its type's interface, the one QtCore keeps for each built-in
// type (a slot of the type made elsewhere would only be assigned).
template <typename T>
inline void putPlain(QVariant &out, const T &value)
{
    const QVariant::Private &p = out.data_ptr();
    if (!p.is_shared && !p.is_null && p.typeInterface() == QMetaType::fromType<T>().iface()) {
        *static_cast<T *>(const_cast<void *>(out.constData())) = value;
        return;
    }
    out = QVariant(value);
}

// What setValue keeps: coerceValue's stored form as reads give it. The usual pairs (a text
// for a text field, a number for a number or Yes/No field, a day for a date) are worked out
// here as coerceValue and toReadForm would give them, without the stored form in between; the
// others, and every refusal, go the long way. Written into `out`, the edit buffer's slot (a
// refusal leaves it as it was).
void setEditValue(QVariant &out, const FieldDef &f, ColKind kind, const QVariant &v)
{
    if (isNullValue(v)) {
        out = QVariant();
        return;
    }
    const void *data = v.constData();
    switch (typeOf(v)) {
    case QMetaType::QString:
        if (kind == ColKind::Text &&
            (f.type == FieldType::Memo ||
             (f.type == FieldType::Text &&
              static_cast<const QString *>(data)->size() <= f.effectiveSize()))) {
            putPlain(out, *static_cast<const QString *>(data));
            return;
        }
        break;
    case QMetaType::Int: {
        const int i = *static_cast<const int *>(data);
        switch (f.type) {
        case FieldType::Long:
            if (kind == ColKind::Int) {
                putPlain(out, i);
                return;
            }
            break;
        case FieldType::Double:
            if (kind == ColKind::Real) {
                putPlain(out, double(i));
                return;
            }
            break;
        case FieldType::Boolean:
            // Stored as -1 or 0, read as whether it is not 0.
            if (kind == ColKind::Bool) {
                putPlain(out, i != 0);
                return;
            }
            break;
        case FieldType::Single:
            // No whole number of 32 bits overflows a Single: stored as the float nearest.
            if (kind == ColKind::Single) {
                putPlain(out, float(double(i)));
                return;
            }
            break;
        default:
            break;
        }
        break;
    }
    case QMetaType::Double: {
        const double d = *static_cast<const double *>(data);
        if (f.type == FieldType::Double && kind == ColKind::Real) {
            putPlain(out, d);
            return;
        }
        // Too large for a Single: the long way refuses it.
        if (f.type == FieldType::Single && kind == ColKind::Single &&
            !(std::isfinite(d) && std::fabs(d) > 3.402823466e38)) {
            putPlain(out, float(d));
            return;
        }
        break;
    }
    case QMetaType::Bool:
        if (f.type == FieldType::Boolean && kind == ColKind::Bool) {
            putPlain(out, *static_cast<const bool *>(data));
            return;
        }
        break;
    case QMetaType::QDate: {
        // A day well inside the dates' range reads back as its midnight in UTC, as
        // fromOleDate gives the whole number of days toOleDate stores.
        const QDate &day = *static_cast<const QDate *>(data);
        if (f.type == FieldType::Date && kind == ColKind::Date && day.isValid() &&
            std::fabs(toOleDate(day)) < 1e9) {
            out = QVariant(QDateTime(day, QTime(0, 0), Qt::UTC));
            return;
        }
        break;
    }
    default:
        break;
    }
    out = toReadForm(kind, coerceValue(f, v));
}

} // namespace

void Recordset::setValue(int ordinal, const QVariant &v)
{
    auto &r = d();
    if (ordinal < 0 || ordinal >= r.fields.size())
        DaoError::raise(err::ItemNotFound);
    if (r.mode == EditMode::None)
        DaoError::raise(err::UpdateWithoutEdit);
    const FieldDef &f = std::as_const(r.fields)[ordinal];
    if (f.autoIncrement || (!r.isTable && r.baseOrdinal[size_t(ordinal)] < 0))
        throw DaoError(3164, QStringLiteral("No se puede actualizar el campo '%1'.").arg(f.name));
    setEditValue(r.editBuf[ordinal], f, r.kinds[size_t(ordinal)], v);
    r.dirty[size_t(ordinal)] = 1;
}

namespace {

// The edit buffer's slot of field `ordinal`, marked changed, when setValue would write a value
// of column kind `kind` straight into it and `fits` takes its field; null otherwise (setValue
// then says why, or converts).
template <typename Fits>
inline QVariant *plainSlot(RecordsetImpl &r, int ordinal, ColKind kind, Fits fits)
{
    if (unsigned(ordinal) >= unsigned(r.fields.size()) || r.mode == EditMode::None)
        return nullptr;
    const FieldDef &f = std::as_const(r.fields)[ordinal];
    if (f.autoIncrement || (!r.isTable && r.baseOrdinal[size_t(ordinal)] < 0) ||
        r.kinds[size_t(ordinal)] != kind || !fits(f))
        return nullptr;
    r.dirty[size_t(ordinal)] = 1;
    return &r.editBuf[ordinal];
}

} // namespace

// Each as setEditValue's case for a value of its type; the others the long way.
void Recordset::setNumber(int ordinal, double v)
{
    auto &r = d();
    if (QVariant *slot = plainSlot(r, ordinal, ColKind::Real,
                                   [](const FieldDef &f) { return f.type == FieldType::Double; })) {
        putPlain(*slot, v);
        return;
    }
    if (QVariant *slot = plainSlot(r, ordinal, ColKind::Single, [v](const FieldDef &f) {
            return f.type == FieldType::Single && !(std::isfinite(v) && std::fabs(v) > 3.402823466e38);
        })) {
        putPlain(*slot, float(v));
        return;
    }
    setValue(ordinal, QVariant(v));
}

void Recordset::setText(int ordinal, const QString &v)
{
    auto &r = d();
    if (QVariant *slot = plainSlot(r, ordinal, ColKind::Text, [&v](const FieldDef &f) {
            return f.type == FieldType::Memo ||
                   (f.type == FieldType::Text && v.size() <= f.effectiveSize());
        })) {
        putPlain(*slot, v);
        return;
    }
    setValue(ordinal, QVariant(v));
}

void Recordset::setFlag(int ordinal, bool v)
{
    auto &r = d();
    if (QVariant *slot = plainSlot(r, ordinal, ColKind::Bool,
                                   [](const FieldDef &f) { return f.type == FieldType::Boolean; })) {
        putPlain(*slot, v);
        return;
    }
    setValue(ordinal, QVariant(v));
}

void Recordset::setValue(const char *name, const QVariant &v)
{
    const int i = fieldIndex(name);
    if (i < 0)
        DaoError::raise(err::ItemNotFound);
    setValue(i, v);
}

void Recordset::setValue(const QString &name, const QVariant &v)
{
    const int i = fieldIndex(name);
    if (i < 0)
        DaoError::raise(err::ItemNotFound);
    setValue(i, v);
}

QVariantList Recordset::values() const
{
    auto &r = d();
    for (int i = 0; i < r.fields.size(); ++i)
        r.noteAsked(i);
    if (r.mode != EditMode::None) {
        if (r.bufFromRow)
            r.loadRow(false);
        r.fillBuf();
        return r.editBuf;
    }
    if (!r.hasRow) {
        if (r.deleted)
            DaoError::raise(err::RecordDeleted);
        DaoError::raise(err::NoCurrentRecord);
    }
    r.loadRow(true);
    return r.curValues();
}

// --- Editing ---------------------------------------------------------------------------------

EditMode Recordset::editMode() const { return d().mode; }
bool Recordset::updatable() const { return d().updatable; }
bool Recordset::lockEdits() const { return d().pessimistic; }
void Recordset::setLockEdits(bool pessimistic) { d().pessimistic = pessimistic; }

void Recordset::addNew()
{
    auto &r = d();
    if (!r.updatable)
        DaoError::raise(err::ReadOnlyDatabase);
    r.dropEdit();
    r.mode = EditMode::Add;
    const int n = int(r.fields.size());
    // The fields not set read the defaults: nothing is copied until one is set.
    if (r.editBuf.size() != n)
        r.editBuf.resize(n);
    r.dirty.assign(size_t(n), 0);
    r.bufFromRow = false;
    r.bufFromDefaults = true;
    r.editRowid = 0;
    r.start.reset();
}

void Recordset::addNew(const NewRowValues &start)
{
    if (!start.fits(*this))
        DaoError::raise(err::InvalidArgument);
    addNew();
    d().start = start.m_d;
}

NewRowValues::NewRowValues(const Recordset &rs, const std::vector<std::pair<int, QVariant>> &values)
{
    auto &r = rs.d();
    if (!r.isTable || !r.table)
        DaoError::raise(err::OperationNotSupported);
    static std::atomic<quint64> made{0};
    auto d = std::make_shared<NewRowStart>();
    d->table = r.table;
    d->id = ++made;
    d->values = r.defaults;
    for (const auto &[ordinal, v] : values) {
        if (ordinal < 0 || ordinal >= r.fields.size())
            DaoError::raise(err::ItemNotFound);
        const FieldDef &f = std::as_const(r.fields)[ordinal];
        if (f.autoIncrement)
            throw DaoError(3164, QStringLiteral("No se puede actualizar el campo '%1'.").arg(f.name));
        setEditValue(d->values[ordinal], f, r.kinds[size_t(ordinal)], v);
    }
    m_d = std::move(d);
}

bool NewRowValues::fits(const Recordset &rs) const
{
    if (!m_d || !rs.implPtr())
        return false;
    const RecordsetImpl &r = *rs.implPtr();
    // The same definitions, told by the very table information the recordset reads (kept
    // alive by the recordset: its owner cannot be another's meanwhile).
    return r.isTable && r.table && !m_d->table.owner_before(r.table) &&
           !r.table.owner_before(m_d->table) && m_d->values.size() == r.fields.size();
}

void Recordset::edit()
{
    auto &r = d();
    r.startOnCurrentRow();
    const qint64 rowid = r.curRowid();
    // A handle held exclusively has nobody to keep out: no row locks (they cost two system
    // calls a row in the long runs that hold a database alone).
    if (r.pessimistic && r.db->locks && !r.db->exclusive &&
        !r.db->insertedHere(r.table->bulkOffset, rowid)) {
        LockFile &lf = *r.db->locks;
        const quint64 off = rowLockOffset(r.tableName(), rowid);
        lockRowAt(lf, r.db->handleId, off);
        // A statement still uncommitted elsewhere may have changed this row. Not while this
        // handle writes the file: no other write can then be open, anywhere.
        if (!r.db->writingFile() && bulkByOther(lf, r.db->handleId, r.table->bulkOffset)) {
            unlockRowAt(lf, r.db->handleId, off);
            DaoError::raise(err::RowLocked);
        }
        r.lockHeld = true;
        r.editRowid = rowid;
        r.editLockOff = off;
    }
    // The row as it is now: another workstation may have changed it since it was read.
    if (r.isTable && !r.currentRowIsFresh()) {
        std::shared_ptr<Window> w;
        try {
            w = r.readRowid(rowid);
        } catch (...) {
            r.dropEdit(); // frees the row lock just taken
            throw;
        }
        if (!w) {
            if (r.lockHeld)
                unlockRowAt(*r.db->locks, r.db->handleId, r.editLockOff);
            r.lockHeld = false;
            r.deleted = true;
            r.hasRow = false;
            DaoError::raise(err::RecordDeleted);
        }
        // Keep the walk's window when the row is unchanged; otherwise, or when the window
        // holds this row alone, stand on the row just read.
        if (r.win->size() == 1 || !w->sameRow(0, *r.win, size_t(r.pos)))
            r.setWindow(std::move(w), 0, 0, false);
        else
            r.win->completeRow(size_t(r.pos), *w, 0);
    } else if (!r.isTable) {
        // A query's row, read when the query ran: its columns of the table are read again now
        // that the row is held, or an edit would write back values another workstation has
        // changed since (and its own change be lost). Computed columns stay as they were.
        std::shared_ptr<Window> w;
        try {
            sqlite3_stmt *s = r.stmt(quint64(0xFFF9) << 48, [&] {
                QStringList cols{QStringLiteral("rowid")};
                for (const int base : r.baseOrdinal)
                    cols << (base >= 0 ? quoteIdent(r.table->def.fields()[base].name)
                                       : QStringLiteral("NULL"));
                return QStringLiteral("SELECT ") + cols.join(QLatin1Char(',')) +
                       QStringLiteral(" FROM ") + r.table->quotedName +
                       QStringLiteral(" WHERE rowid = ?");
            });
            sqlite3_bind_int64(s, 1, rowid);
            w = r.fetch(s, 1);
        } catch (...) {
            r.dropEdit();
            throw;
        }
        if (w->size() == 0) {
            r.dropEdit();
            r.win->deleted[size_t(r.pos)] = 1;
            r.deleted = true;
            r.hasRow = false;
            DaoError::raise(err::RecordDeleted);
        }
        QVariantList vals = r.curValues();
        for (int i = 0; i < vals.size(); ++i) {
            const int base = r.baseOrdinal[size_t(i)];
            if (base >= 0)
                vals[i] = w->at(0, i);
        }
        r.win->setRow(size_t(r.pos), vals);
    }
    r.noteEdits();
    r.mode = EditMode::InProgress;
    r.editRowid = rowid;
    const int n = int(r.fields.size());
    r.dirty.assign(size_t(n), 0);
    if (r.isTable) {
        // Only what changes is kept: the rest is the row itself.
        if (r.editBuf.size() != n)
            r.editBuf.resize(n);
        r.bufFromRow = true;
    } else {
        r.editBuf = r.curValues();
        r.bufFromRow = false;
    }
    r.bufFromDefaults = false;
}

void RowStamp::hold(std::shared_ptr<detail::Window> w)
{
    if (m_win == w)
        return;
    if (m_win)
        --m_win->stamps;
    m_win = std::move(w);
    if (m_win)
        ++m_win->stamps;
}

RowStamp::RowStamp(const RowStamp &o)
{
    hold(o.m_win);
    copyRowOf(o);
}

RowStamp::RowStamp(RowStamp &&o) noexcept : m_win(std::move(o.m_win))
{
    o.m_win.reset(); // the count moves with it
    copyRowOf(o);
}

RowStamp &RowStamp::operator=(const RowStamp &o)
{
    if (this != &o) {
        hold(o.m_win);
        copyRowOf(o);
    }
    return *this;
}

RowStamp &RowStamp::operator=(RowStamp &&o) noexcept
{
    if (this != &o) {
        hold(nullptr);
        m_win = std::move(o.m_win);
        o.m_win.reset();
        copyRowOf(o);
    }
    return *this;
}

void RowStamp::copyRowOf(const RowStamp &o) noexcept
{
    m_pos = o.m_pos;
    m_id = o.m_id;
    m_tx = o.m_tx;
    m_gen = o.m_gen;
    m_local = o.m_local;
    m_table = o.m_table;
    m_edits = o.m_edits;
    m_of = o.m_of;
}

RowStamp::~RowStamp() { hold(nullptr); }

RowStamp Recordset::rowStamp() const
{
    auto &r = d();
    if (!r.hasRow) {
        if (r.deleted)
            DaoError::raise(err::RecordDeleted);
        DaoError::raise(err::NoCurrentRecord);
    }
    RowStamp st;
    st.hold(r.win);
    st.m_pos = r.pos;
    st.m_id = r.curRowid();
    if (r.isTable && r.currentRowIsFresh()) {
        st.m_tx = r.winTx;
        st.m_gen = r.winGen;
        st.m_local = r.winLocal;
        st.m_table = *r.table->writes;
        st.m_edits = r.table->edits->count;
        st.m_of = r.table->writes.get();
    }
    return st;
}

void Recordset::editRow(const RowStamp &st)
{
    auto &r = d();
    r.dropEdit();
    // Unchanged since the stamp: read in this write transaction (nobody else can have written
    // the file since), and since then this connection has run no statement, rolled nothing
    // back, and written the table only by edits of single rows, none of them this one.
    const auto unchanged = [&] {
        if (!r.isTable || st.m_tx == 0 || st.m_of != r.table->writes.get() || !st.m_win)
            return false;
        const TableInfo::RowEdits &e = *r.table->edits;
        if (st.m_tx != r.db->txSerial || r.db->transLevel == 0 ||
            st.m_gen != r.db->cacheGeneration || st.m_local != r.db->localWrites ||
            *r.table->writes - st.m_table != e.count - st.m_edits ||
            sqlite3_get_autocommit(r.db->db) != 0 || !r.db->writingFile())
            return false;
        if (e.tx == st.m_tx && (st.m_table < e.since || e.at.value(st.m_id, 0) > st.m_table))
            return false;
        // A walk may have cut the window short since.
        return st.m_pos < qint64(st.m_win->size()) && st.m_win->rowids[size_t(st.m_pos)] == st.m_id;
    };
    if (unchanged()) {
        r.noMatch = false;
        r.setWindow(st.m_win, st.m_pos, 0, false);
    } else {
        setBookmark(Bookmark::of(st.m_id));
    }
    edit();
}

void Recordset::cancelUpdate()
{
    auto &r = d();
    r.dropEdit();
}

namespace {

void validateRow(RecordsetImpl &r)
{
    const std::vector<int> &checked = r.checkedFields();
    if (r.bufFromRow && r.win->partial)
        for (const int i : checked)
            if (!r.dirty[size_t(i)] && r.notRead(i)) {
                r.loadRow(false);
                break;
            }
    // Read through constant views: each field is looked at once an update, and the lists'
    // own accessors would check on every one whether they are shared.
    const FieldDef *fields = std::as_const(r.fields).constData();
    const char *dirty = r.dirty.data();
    const Window *win = r.bufFromRow ? r.win.get() : nullptr;
    const QVariant *defaults = r.startValues().constData();
    const QVariant *buf = std::as_const(r.editBuf).constData();
    for (const int i : checked) {
        const FieldDef &f = fields[i];
        if (r.bufFromRow && !dirty[i]) {
            // An unchanged field, checked on the row's own cell.
            const Cell &c = win->cells.data()[size_t(r.pos) * size_t(win->ncols) + size_t(i)];
            if (c.type == SQLITE_NULL) {
                if (f.required)
                    DaoError::raise(err::RequiredNull, {f.name});
            } else if (!f.allowZeroLength &&
                       (f.type == FieldType::Text || f.type == FieldType::Memo) &&
                       (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) && c.s.len == 0) {
                DaoError::raise(err::ZeroLengthNotAllowed, {f.name});
            }
            continue;
        }
        const QVariant &v = r.bufFromDefaults && !dirty[i] ? defaults[i] : buf[i];
        if (isNullValue(v)) {
            if (f.required)
                DaoError::raise(err::RequiredNull, {f.name});
        } else if (!f.allowZeroLength && (f.type == FieldType::Text || f.type == FieldType::Memo) &&
                   (typeOf(v) == QMetaType::QString
                        ? static_cast<const QString *>(v.constData())->isEmpty()
                        : v.toString().isEmpty())) {
            DaoError::raise(err::ZeroLengthNotAllowed, {f.name});
        }
    }
}

// Column of the base table for a recordset field.
int baseColumn(const RecordsetImpl &r, int ordinal)
{
    return r.isTable ? ordinal : r.baseOrdinal[size_t(ordinal)];
}

// `v` as an SQL literal that stores exactly what bindValue would bind, or false where the
// text could not be sure to (a fraction, a NUL in a text): that value is then bound.
bool exactLiteral(const QVariant &v, QString &out)
{
    if (isNullValue(v)) {
        out = QStringLiteral("NULL");
        return true;
    }
    const auto real = [&](double d) {
        // Whole numbers well inside a double's exact range read back as the very same REAL.
        if (!std::isfinite(d) || std::signbit(d) || d != std::trunc(d) || d >= 1e15)
            return false;
        out = QString::number(qint64(d)) + QStringLiteral(".0");
        return true;
    };
    const auto text = [&](const QString &t) {
        for (const QChar ch : t)
            if (ch.isNull() || ch.isSurrogate())
                return false;
        out = QLatin1Char('\'') + QString(t).replace(QLatin1Char('\''), QStringLiteral("''")) +
              QLatin1Char('\'');
        return true;
    };
    switch (typeOf(v)) {
    case QMetaType::Bool:
        out = QString::number(v.toBool() ? kTrue : 0);
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong: {
        const qlonglong i = v.toLongLong();
        if (i == std::numeric_limits<qlonglong>::min())
            return false; // its digits alone read as a REAL
        out = QString::number(i);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return real(v.toDouble());
    case QMetaType::QDate:
        return real(toOleDate(v.toDate()));
    case QMetaType::QDateTime:
        return real(toOleDate(v.toDateTime()));
    case QMetaType::QString:
        return text(*static_cast<const QString *>(v.constData()));
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(v.constData());
        out = QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
        return true;
    }
    default: {
        // bindValue binds these as the UTF-8 of their text.
        return text(v.toString());
    }
    }
}

// The INSERT of an addNew for the fields set since: found by that set, made the first time.
const InsertShapes::Shape &insertShape(RecordsetImpl &r, DatabaseImpl &db)
{
    InsertShapes *shapes = &r.inserts;
    if (r.isTable) {
        // A table recordset's fields and defaults are those of its definitions.
        if (db.insertShapes.size() > 64 && !db.insertShapes.contains(r.table.get()))
            for (auto it = db.insertShapes.begin(); it != db.insertShapes.end();)
                it = it->of.expired() ? db.insertShapes.erase(it) : std::next(it);
        shapes = &db.insertShapes[r.table.get()];
        if (shapes->of.lock() != r.table) {
            *shapes = InsertShapes();
            shapes->of = r.table;
        }
    }
    if (shapes->gen != db.cacheGeneration) {
        shapes->list.clear();
        shapes->gen = db.cacheGeneration;
    }
    std::vector<InsertShapes::Shape> &list = shapes->list;
    const size_t n = r.dirty.size();
    const quint64 start = r.start ? r.start->id : 0;
    const auto same = [&](const InsertShapes::Shape &sh) {
        return sh.start == start && sh.set.size() == n &&
               std::memcmp(sh.set.data(), r.dirty.data(), n) == 0;
    };
    if (shapes->last < list.size() && same(list[shapes->last]))
        return list[shapes->last];
    for (size_t i = 0; i < list.size(); ++i)
        if (same(list[i])) {
            shapes->last = i;
            return list[i];
        }
    InsertShapes::Shape sh;
    sh.set = r.dirty;
    sh.start = start;
    const QVariantList &unset = r.startValues();
    QStringList names, values;
    QString literal;
    for (int i = 0; i < int(n); ++i) {
        if (r.fields[i].autoIncrement || baseColumn(r, i) < 0)
            continue;
        names << quoteIdent(r.table->def.fields()[baseColumn(r, i)].name);
        if (!r.dirty[size_t(i)] && exactLiteral(unset[i], literal)) {
            values << literal;
        } else {
            values << QStringLiteral("?");
            sh.bound.push_back(i);
        }
    }
    sh.stmt = db.cached(QStringLiteral("INSERT INTO ") + r.table->quotedName +
                        QStringLiteral(" (") + names.join(QLatin1Char(',')) +
                        QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) +
                        QLatin1Char(')'));
    // Preparing it may have emptied the cache, and with it the statements kept here.
    if (shapes->gen != db.cacheGeneration) {
        list.clear();
        shapes->gen = db.cacheGeneration;
    }
    if (list.size() >= 32)
        list.clear();
    list.push_back(std::move(sh));
    shapes->last = list.size() - 1;
    return list.back();
}

} // namespace

void Recordset::update()
{
    auto &r = d();
    if (r.mode == EditMode::None)
        DaoError::raise(err::UpdateWithoutEdit);
    DatabaseImpl &db = *r.db;
    db.checkWritable();
    validateRow(r);
    const int n = int(r.fields.size());
    if (r.mode == EditMode::Add) {
        // Every column but the counter, in table order: those set bound, the others' defaults
        // in the statement's text.
        const InsertShapes::Shape &shape = insertShape(r, db);
        sqlite3_stmt *s = shape.stmt;
        int b = 1;
        // A field bound but not set is one whose default (or starting value) no literal
        // stands for: it is bound from those, which the buffer does not hold until it is
        // filled.
        const QVariantList &unset = r.startValues();
        for (int c : shape.bound)
            bindValue(s, b++,
                      r.bufFromDefaults && !r.dirty[size_t(c)] ? unset[c] : r.editBuf[c]);
        db.waitForFileTurn();
        const int rc = sqlite3_step(s);
        db.leaveFileLine();
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            sqlite3_clear_bindings(s);
            throwSqlite(db.db, rc, r.tableName());
        }
        const qint64 rowid = sqlite3_last_insert_rowid(db.db);
        db.noteInserted(r.table->bulkOffset, rowid);
        r.lastMod = Bookmark::of(rowid);
        if (!r.isTable) {
            // The new row joins the end of the result, as the old engine's dynasets did.
            r.fillBuf();
            QVariantList vals = r.editBuf;
            for (int i = 0; i < n; ++i)
                if (r.table->counterOrdinal >= 0 && r.baseOrdinal[size_t(i)] == r.table->counterOrdinal)
                    vals[i] = QVariant(int(rowid));
            if (r.win->byRowidBuilt)
                r.win->byRowid.insert(rowid, qint64(r.win->size()));
            r.win->appendRow(rowid, vals);
        }
        r.mode = EditMode::None;
        r.bufFromDefaults = false;
        db.changedTable(*r.table);
        return;
    }
    // An edit: only the changed columns are written, so that others' changes to the other
    // columns of the row stay.
    const qint64 rowid = r.editRowid;
    bool tookLock = false;
    // A row this transaction inserted is seen by nobody else yet: no lock to take.
    const bool ownInsert = db.insertedHere(r.table->bulkOffset, rowid);
    const bool rowLocks = db.locks && !db.exclusive && !ownInsert;
    // The row's place in the lock file, worked out once for its edit.
    quint64 lockOff = r.lockHeld ? r.editLockOff : 0;
    if (!r.lockHeld && rowLocks) {
        lockOff = rowLockOffset(r.tableName(), rowid);
        lockRowAt(*db.locks, db.handleId, lockOff); // 3260 when held elsewhere
        tookLock = true;
    }
    auto release = [&] {
        if (tookLock)
            unlockRowAt(*db.locks, db.handleId, lockOff);
        tookLock = false;
    };
    quint64 maskHash = 1469598103934665603ULL;
    int changedCols = 0;
    for (int i = 0; i < n; ++i) {
        if (r.dirty[size_t(i)]) {
            maskHash = (maskHash ^ quint64(i + 1)) * 1099511628211ULL;
            ++changedCols;
        }
    }
    // The row as the file holds it before this write: then, once written, it is that row with
    // the changes, and stays known to be current.
    const bool wasFresh = r.isTable && r.bufFromRow && r.currentRowIsFresh();
    if (changedCols > 0) {
        const quint64 key = (quint64(0xFFFC) << 48) | (maskHash & ((quint64(1) << 48) - 1));
        sqlite3_stmt *s = r.stmt(key, [&] {
            QStringList sets;
            for (int c = 0; c < n; ++c)
                if (r.dirty[size_t(c)])
                    sets << quoteIdent(r.table->def.fields()[baseColumn(r, c)].name) +
                                QStringLiteral(" = ?");
            return QStringLiteral("UPDATE ") + r.table->quotedName + QStringLiteral(" SET ") +
                   sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE rowid = ?");
        });
        int b = 1;
        for (int c = 0; c < n; ++c)
            if (r.dirty[size_t(c)])
                bindValue(s, b++, std::as_const(r.editBuf)[c]);
        sqlite3_bind_int64(s, b, rowid);
        db.waitForFileTurn();
        const int rc = sqlite3_step(s);
        db.leaveFileLine();
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            sqlite3_clear_bindings(s);
            release();
            throwSqlite(db.db, rc, r.tableName());
        }
        if (sqlite3_changes(db.db) == 0) {
            release();
            r.dropEdit();
            r.deleted = true;
            r.hasRow = false;
            DaoError::raise(err::RecordDeleted);
        }
        // Inside a transaction the row stays locked until it ends: the hold taken for this
        // write (the edit's, or this update's own) becomes the transaction's, so the row's
        // lock is taken once. A row the transaction holds already keeps that hold alone.
        if (rowLocks && db.inTransaction() && db.keepHeldRowLock(lockOff, r.table->bulkOffset)) {
            r.lockHeld = false;
            tookLock = false;
        }
        db.changedTable(*r.table);
        // Which rows this transaction has edited, so that a row read before (a stamp) is
        // known to be untouched when only others were.
        TableInfo::RowEdits &e = *r.table->edits;
        ++e.count;
        if (db.transLevel > 0) {
            if (e.tx != db.txSerial) {
                e.at.clear();
                e.tx = db.txSerial;
                e.since = 0;
            } else if (e.at.size() >= TableInfo::RowEdits::kMostRows && !e.at.contains(rowid)) {
                e.at.clear();
                e.since = *r.table->writes;
            }
            e.at.insert(rowid, *r.table->writes);
        }
    }
    release();
    r.lastMod = Bookmark::of(rowid);
    if (r.isTable) {
        if (changedCols > 0) {
            if (r.bufFromRow) {
                // The row as written: its unchanged cells as they were, then the changes. A
                // window of this row alone (a seek's) takes the changes where it stands.
                // (Changed texts are appended to its arena: one edited again and again is
                // copied afresh now and then.)
                // Stamps of the row may hold the window too: an edit of a stamp's row reads
                // it again (see editRow), and the window's other rows are left as they were.
                if (r.win->size() == 1 && r.win.use_count() == 1 + r.win->stamps &&
                    r.win->arena.size() < 65536) {
                    r.win->setChanged(0, r.dirty, r.editBuf);
                } else {
                    // Into the room of a window given up earlier, when there is one.
                    auto w = r.takeSpare();
                    w->appendRowFrom(*r.win, size_t(r.pos), r.dirty, r.editBuf);
                    r.win = std::move(w);
                }
                r.setWindow(std::move(r.win), 0, 0, false);
                if (!wasFresh)
                    r.winTx = 0;
            } else {
                r.setSingle(rowid, r.editBuf);
            }
        }
    } else {
        r.fillBuf();
        const auto &index = r.win->rowIndex();
        auto it = index.constFind(rowid);
        if (it != index.constEnd())
            r.win->setRow(size_t(*it), r.editBuf);
    }
    r.dropEdit();
}

void Recordset::remove()
{
    auto &r = d();
    r.startOnCurrentRow();
    DatabaseImpl &db = *r.db;
    db.checkWritable();
    const qint64 rowid = r.curRowid();
    // A walk whose window still holds the file's rows goes on through it past the row deleted
    // (see below), rather than reading the rows after it again.
    const bool walking = r.isTable && r.winDir != 0 && r.windowContinues(r.winDir);
    const quint64 epochBefore = db.epoch();
    const quint64 tableBefore = r.isTable ? *r.table->writes : 0;
    const bool lockRows = db.locks && !db.exclusive; // held exclusively: nobody to keep out
    const quint64 off = lockRows ? rowLockOffset(r.tableName(), rowid) : 0;
    if (lockRows)
        lockRowAt(*db.locks, db.handleId, off);
    sqlite3_stmt *s = r.stmt(quint64(0xFFFB) << 48, [&] {
        return QStringLiteral("DELETE FROM ") + r.table->quotedName +
               QStringLiteral(" WHERE rowid = ?");
    });
    sqlite3_bind_int64(s, 1, rowid);
    db.waitForFileTurn();
    const int rc = sqlite3_step(s);
    db.leaveFileLine();
    sqlite3_reset(s);
    const int changes = sqlite3_changes(db.db);
    // Inside a transaction the row deleted stays locked until it ends: the hold just taken
    // becomes the transaction's.
    if (lockRows && !(rc == SQLITE_DONE && changes > 0 && db.keepHeldRowLock(off, r.table->bulkOffset)))
        unlockRowAt(*db.locks, db.handleId, off);
    if (rc != SQLITE_DONE)
        throwSqlite(db.db, rc, r.tableName());
    db.changedTable(*r.table);
    if (!r.isTable)
        r.win->deleted[size_t(r.pos)] = 1;
    // Nothing written since the window was read but this delete (the epoch moved by this
    // delete alone, the table's rows by this row alone): the rows after it are still the
    // file's, and the walk goes on through them.
    if (walking && changes > 0 && db.epoch() == epochBefore + (db.locks ? 1 : 0) &&
        *r.table->writes == tableBefore + 1) {
        if (r.winEpoch == epochBefore)
            r.winEpoch = db.epoch();
        if (r.winTable == tableBefore)
            r.winTable = tableBefore + 1;
    }
    r.hasRow = false;
    r.deleted = true;
    if (changes == 0)
        DaoError::raise(err::RecordDeleted);
}

// --- Field -----------------------------------------------------------------------------------

Field::Field(const Recordset *rs, int ordinal) : m_d(rs->implPtr()), m_ordinal(ordinal) {}
Recordset Field::rs() const { return Recordset(m_d); }
const FieldDef &Field::def() const { return rs().fieldDef(m_ordinal); }
QString Field::name() const { return def().name; }
FieldType Field::type() const { return def().type; }
int Field::size() const { return def().effectiveSize(); }
int Field::attributes() const { return def().attributes(); }
bool Field::required() const { return def().required; }
bool Field::allowZeroLength() const { return def().allowZeroLength; }
QVariant Field::defaultValue() const { return def().defaultValue; }
QVariant Field::value() const { return valueOf(m_d.get(), m_ordinal); }
void Field::setValue(const QVariant &v) const { rs().setValue(m_ordinal, v); }

namespace {

// The cell a field read takes as it stands: a current row, no edit in progress, a column
// read before and held by the window (what valueOf answers at once). Null otherwise: the
// read goes through value(), which reads what is missing or raises the error. `kind` is the
// column's, a computed column's taken from the cell.
inline const Cell *readyCell(const RecordsetImpl *f, int ordinal, const Window *&w,
                             ColKind &kind)
{
    if (!f || !f->hasRow || f->closed || f->mode != EditMode::None || !f->db->db ||
        unsigned(ordinal) >= unsigned(f->asked.size()) || !f->asked[size_t(ordinal)])
        return nullptr;
    w = f->win.get();
    const Cell &c = w->cells[size_t(f->pos) * size_t(w->ncols) + size_t(ordinal)];
    if (c.type == kNotRead)
        return nullptr;
    kind = w->kinds[size_t(ordinal)];
    if (kind == ColKind::Any) {
        switch (c.type) {
        case SQLITE_INTEGER: kind = ColKind::Int; break;
        case SQLITE_FLOAT: kind = ColKind::Real; break;
        case SQLITE_TEXT: kind = ColKind::Text; break;
        default: kind = ColKind::Blob; break;
        }
    }
    return &c;
}

// A whole number kept as a real in a number field reads as that number (see Window::at).
inline bool readsAsWhole(double d) { return d == std::floor(d) && std::fabs(d) < 9.2e18; }

QString numberText(double d)
{
    QString s = QString::number(d, 'g', 15);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString dateText(const QDateTime &dt)
{
    return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                    : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

} // namespace

// Each reader takes the cell straight where it can, giving what it gives for the value that
// value() would hand out; every other case (the edit buffer, a column not read yet, no current
// row, a text in a number field...) goes through value() itself.
QString Field::toString() const
{
    const Window *w = nullptr;
    ColKind kind;
    if (const Cell *c = readyCell(m_d.get(), m_ordinal, w, kind)) {
        switch (c->type) {
        case SQLITE_NULL:
            return QString();
        case SQLITE_TEXT:
            if (kind == ColKind::Text)
                return cellText(w->arena.data() + c->s.off, qsizetype(c->s.len));
            break;
        case SQLITE_INTEGER:
            switch (kind) {
            case ColKind::Int:
            case ColKind::Text:
                return QString::number(c->i);
            case ColKind::Real:
            case ColKind::Currency:
                return numberText(double(c->i));
            case ColKind::Single:
                return numberText(double(float(c->i)));
            case ColKind::Date:
                return dateText(fromOleDate(double(c->i)));
            default:
                break;
            }
            break;
        case SQLITE_FLOAT:
            switch (kind) {
            case ColKind::Int:
                return readsAsWhole(c->d) ? QString::number(qint64(c->d)) : numberText(c->d);
            case ColKind::Real:
            case ColKind::Currency:
                return numberText(c->d);
            case ColKind::Single:
                return numberText(double(float(c->d)));
            case ColKind::Date:
                return dateText(fromOleDate(c->d));
            case ColKind::Text:
                return QString::number(c->d, 'g', 15);
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    const QVariant v = value();
    if (isNullValue(v))
        return QString();
    if (typeOf(v) == QMetaType::Double || typeOf(v) == QMetaType::Float)
        return numberText(v.toDouble());
    if (typeOf(v) == QMetaType::QDateTime)
        return dateText(v.toDateTime());
    return v.toString();
}

void Field::readText(QString &s) const
{
    const Window *w = nullptr;
    ColKind kind;
    const Cell *c = readyCell(m_d.get(), m_ordinal, w, kind);
    if (!c || c->type != SQLITE_TEXT || kind != ColKind::Text) {
        s = toString();
        return;
    }
    const char *p = w->arena.data() + c->s.off;
    const qsizetype n = qsizetype(c->s.len);
    // The same ASCII characters are the very text toString() would make of them.
    if (n > 0 && n == s.size()) {
        const QChar *q = s.constData();
        qsizetype i = 0;
        while (i < n && static_cast<unsigned char>(p[i]) < 0x80 &&
               q[i].unicode() == static_cast<unsigned char>(p[i]))
            ++i;
        if (i == n)
            return;
    }
    s = cellText(p, n);
}

double Field::toDouble() const
{
    const Window *w = nullptr;
    ColKind kind;
    if (const Cell *c = readyCell(m_d.get(), m_ordinal, w, kind)) {
        switch (c->type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
            switch (kind) {
            case ColKind::Bool:
                return c->i != 0 ? kTrue : 0;
            case ColKind::Int:
            case ColKind::Real:
            case ColKind::Currency:
                return double(c->i);
            case ColKind::Single:
                return double(float(c->i));
            case ColKind::Date:
                // A whole day reads back as itself (within the years dates reach).
                return c->i > -1000000000 && c->i < 1000000000 ? double(c->i)
                                                                : oleDateAsRead(double(c->i));
            default:
                break;
            }
            break;
        case SQLITE_FLOAT:
            switch (kind) {
            case ColKind::Bool:
                return c->d != 0 ? kTrue : 0;
            case ColKind::Int:
                return readsAsWhole(c->d) ? double(qint64(c->d)) : c->d;
            case ColKind::Real:
            case ColKind::Currency:
                return c->d;
            case ColKind::Single:
                return double(float(c->d));
            case ColKind::Date:
                return oleDateAsRead(c->d);
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    const QVariant v = value();
    if (isNullValue(v))
        return 0;
    if (typeOf(v) == QMetaType::Bool)
        return v.toBool() ? kTrue : 0;
    if (typeOf(v) == QMetaType::QDateTime)
        return toOleDate(v.toDateTime());
    return v.toDouble();
}

qint64 Field::toLong() const
{
    const Window *w = nullptr;
    ColKind kind;
    if (const Cell *c = readyCell(m_d.get(), m_ordinal, w, kind)) {
        switch (c->type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
            switch (kind) {
            case ColKind::Bool:
                return c->i != 0 ? kTrue : 0;
            case ColKind::Int:
                return c->i;
            case ColKind::Real:
            case ColKind::Currency:
                return wholeNumberOf(double(c->i));
            case ColKind::Single:
                return wholeNumberOf(double(float(c->i)));
            default:
                break;
            }
            break;
        case SQLITE_FLOAT:
            switch (kind) {
            case ColKind::Bool:
                return c->d != 0 ? kTrue : 0;
            case ColKind::Int:
                return readsAsWhole(c->d) ? qint64(c->d) : wholeNumberOf(c->d);
            case ColKind::Real:
            case ColKind::Currency:
                return wholeNumberOf(c->d);
            case ColKind::Single:
                return wholeNumberOf(double(float(c->d)));
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    const QVariant v = value();
    if (isNullValue(v))
        return 0;
    if (typeOf(v) == QMetaType::Bool)
        return v.toBool() ? kTrue : 0;
    if (typeOf(v) == QMetaType::Double || typeOf(v) == QMetaType::Float)
        return wholeNumberOf(v.toDouble());
    return v.toLongLong();
}

bool Field::toBool() const
{
    const Window *w = nullptr;
    ColKind kind;
    if (const Cell *c = readyCell(m_d.get(), m_ordinal, w, kind)) {
        switch (c->type) {
        case SQLITE_NULL:
            return false;
        case SQLITE_INTEGER:
            if (kind != ColKind::Date && kind != ColKind::Blob)
                return c->i != 0;
            break;
        case SQLITE_FLOAT:
            switch (kind) {
            case ColKind::Bool:
            case ColKind::Int:
            case ColKind::Real:
            case ColKind::Currency:
                return c->d != 0;
            case ColKind::Single:
                return float(c->d) != 0;
            default:
                break;
            }
            break;
        case SQLITE_TEXT:
            if (kind == ColKind::Text)
                return c->s.len != 0 && !(c->s.len == 1 && w->arena[c->s.off] == '0');
            break;
        default:
            break;
        }
    }
    const QVariant v = value();
    if (isNullValue(v))
        return false;
    if (typeOf(v) == QMetaType::QString)
        return !v.toString().isEmpty() && v.toString() != QLatin1String("0");
    return v.toDouble() != 0;
}

bool Field::isNull() const
{
    const Window *w = nullptr;
    ColKind kind;
    if (const Cell *c = readyCell(m_d.get(), m_ordinal, w, kind))
        return c->type == SQLITE_NULL;
    return value().isNull();
}

} // namespace dao
