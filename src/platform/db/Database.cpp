#include "platform/db/Internal.h"

#include "platform/db/Collation.h"
#include "platform/db/Values.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>
#include <QVarLengthArray>

#include <openssl/evp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

namespace dao {

using namespace detail;

namespace {

std::atomic<int> g_nextHandle{1};

// How long a statement waits for another workstation's write to finish before it reports the
// file as locked (3260, which callers retry).
constexpr int kBusyTimeoutMs = 10000;

// SQLite's own wait sleeps longer and longer (up to 100 ms at a time) and so loses the file,
// again and again, to a workstation that writes one row after another: on a loaded machine
// for longer than any timeout. This one asks often and takes a place in line, which writers
// starting afresh respect (waitForFileTurn), so that a waiting workstation is the next in.
int busyWait(void *p, int count)
{
    auto *d = static_cast<DatabaseImpl *>(p);
    if (count == 0 || !d->busySince.isValid())
        d->busySince.start();
    if (d->busySince.elapsed() >= d->busyTimeoutMs) {
        d->leaveFileLine();
        return 0;
    }
    if (d->locks) {
        joinLine(*d->locks, kFileTurn);
        d->inFileLine = true;
    }
    usleep(count < 20 ? 200 : 1000);
    return 1;
}

const char *kMetaSql =
    "CREATE TABLE IF NOT EXISTS dao_fields(tbl TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER, size INTEGER, required INTEGER,"
    " zerolength INTEGER, defval, autoinc INTEGER, PRIMARY KEY(tbl, name));"
    "CREATE TABLE IF NOT EXISTS dao_indexes(tbl TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE, sqlname TEXT, fields TEXT, isunique INTEGER,"
    " isprimary INTEGER, ignorenulls INTEGER, seq INTEGER, PRIMARY KEY(tbl, name));"
    "CREATE TABLE IF NOT EXISTS dao_properties(name TEXT PRIMARY KEY, value);";

bool isPrivateTable(const QString &name)
{
    return name.startsWith(QLatin1String("dao_"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// Whether `given` is the password a file stores as `salt` and `hash`. The verdict of the
// costly check is kept for the life of the process, keyed by what the file stores and a
// digest of the password given: the start-up opens the same files with the same passwords
// many times. A file whose password changes stores a new salt and hash, so it is checked anew.
bool passwordMatches(const QString &salt, const QString &hash, const QString &given)
{
    static std::mutex m;
    static QSet<QByteArray> verified;
    const QByteArray key = QCryptographicHash::hash(
        salt.toLatin1() + '\0' + hash.toLatin1() + '\0' + given.toUtf8(), QCryptographicHash::Sha256);
    {
        std::lock_guard g(m);
        if (verified.contains(key))
            return true;
    }
    if (hashPassword(QByteArray::fromHex(salt.toLatin1()), given) != hash)
        return false;
    std::lock_guard g(m);
    verified.insert(key);
    return true;
}

QString indexFieldsText(const IndexDef &ix)
{
    QStringList parts;
    for (const IndexField &f : ix.fields)
        parts << (f.descending ? QLatin1Char('-') + f.name : f.name);
    return parts.join(QLatin1Char(';'));
}

QString columnSql(const FieldDef &f, bool inCreate)
{
    QString sql = quoteIdent(f.name) + QLatin1Char(' ') + declTypeOf(f);
    if (f.autoIncrement) {
        if (inCreate)
            sql += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        return sql;
    }
    if (f.type == FieldType::Text || f.type == FieldType::Memo)
        sql += QStringLiteral(" COLLATE ") + QLatin1String(kCollationName);
    QVariant def = f.defaultValue;
    if (f.type == FieldType::Boolean && (def.isNull() || !def.isValid()))
        def = QVariant(0); // a Yes/No field is never Null
    if (def.isValid() && !def.isNull())
        sql += QStringLiteral(" DEFAULT ") + sqlLiteral(coerceValue(f, def));
    if (f.required && inCreate)
        sql += QStringLiteral(" NOT NULL");
    if (!f.allowZeroLength && (f.type == FieldType::Text || f.type == FieldType::Memo))
        sql += QStringLiteral(" CHECK (") + quoteIdent(f.name) + QStringLiteral(" <> '')");
    return sql;
}

void checkIdentifier(const QString &name)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('"')) ||
        name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        DaoError::raise(err::InvalidArgument);
}

// Yes/No values written by statements as 1 (or any other number) are kept as the old engine
// kept True (-1), so that "= True" finds them and ordering puts them first.
QString boolTriggerName(const QString &table, const QString &field, char kind)
{
    return quoteIdent(QStringLiteral("dao_bool_%1_%2_%3").arg(table, field).arg(QLatin1Char(kind)));
}

QStringList boolTriggersSql(const QString &table, const QString &field)
{
    const QString t = quoteIdent(table), f = quoteIdent(field);
    const QString body = QStringLiteral(" WHEN NEW.%1 NOT IN (0, -1) BEGIN UPDATE %2 SET %1 = "
                                        "CASE WHEN NEW.%1 THEN -1 ELSE 0 END WHERE rowid = "
                                        "NEW.rowid; END")
                             .arg(f, t);
    return {QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2").arg(boolTriggerName(table, field, 'i'), t) + body,
            QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3")
                    .arg(boolTriggerName(table, field, 'u'), f, t) + body};
}

QStringList dropBoolTriggersSql(const QString &table, const QString &field)
{
    return {QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(boolTriggerName(table, field, 'i')),
            QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(boolTriggerName(table, field, 'u'))};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DatabaseImpl

namespace detail {

QString hashPassword(const QByteArray &salt, const QString &password)
{
    // Iterated, salted SHA-256: the file keeps no password, only what checks it. Round 0 hashes
    // salt + password, each of the 20,000 others the last digest + salt + password. OpenSSL's
    // digest (one context, the algorithm fetched once) gives the same bytes as Qt's at a
    // fraction of the cost, which every opening of a protected file pays once per process.
    const QByteArray pwd = password.toUtf8();
    constexpr int kDigest = 32;
    QByteArray buf(kDigest, '\0');
    buf += salt;
    buf += pwd;
    unsigned char h[kDigest];
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const auto digest = [&](const char *data, size_t size) {
        unsigned int n = 0;
        return md && ctx && EVP_DigestInit_ex2(ctx, md, nullptr) == 1 &&
               EVP_DigestUpdate(ctx, data, size) == 1 && EVP_DigestFinal_ex(ctx, h, &n) == 1 &&
               n == kDigest;
    };
    bool ok = digest(buf.constData() + kDigest, size_t(buf.size() - kDigest));
    for (int i = 0; ok && i < 20000; ++i) {
        std::memcpy(buf.data(), h, kDigest);
        ok = digest(buf.constData(), size_t(buf.size()));
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    if (!ok)
        throw DaoError(3000, QStringLiteral("No se puede calcular la comprobación de la contraseña."));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(h), kDigest).toHex());
}

int TableInfo::fieldIndex(const QString &name) const
{
    auto it = byName.constFind(name);
    if (it != byName.constEnd())
        return *it;
    return byName.value(name.toLower(), -1);
}

DatabaseImpl::~DatabaseImpl() { closeConnection(); }

void DatabaseImpl::checkOpen() const
{
    if (!db)
        DaoError::raise(err::ObjectInvalid);
}

[[gnu::hot]] void DatabaseImpl::checkWritable() const
{
    checkOpen();
    if (readOnly)
        DaoError::raise(err::ReadOnlyDatabase);
}

sqlite3_stmt *DatabaseImpl::cached(const QString &sql)
{
    checkOpen();
    auto it = stmtCache.constFind(sql);
    if (it != stmtCache.constEnd())
        return *it;
    // Statements written with their values in the text are seldom run twice: keep the cache
    // from growing without end (recordsets notice the new generation and prepare again).
    if (stmtCache.size() >= 400) {
        for (sqlite3_stmt *old : std::as_const(stmtCache))
            sqlite3_finalize(old);
        stmtCache.clear();
        clearStmtWrites();
        ++cacheGeneration;
    }
    Stmt s(db, sql);
    sqlite3_stmt *raw = s.release(); // the cache owns it from here
    stmtCache.insert(sql, raw);
    return raw;
}

namespace {
QString wholeTableDelete(const QString &sql);
bool changesRowsText(const QString &sql);
bool insertsNewRowsText(const QString &sql);
} // namespace

Translated DatabaseImpl::translate(const QString &jet, bool forExecute, bool failOnError)
{
    return translated(jet, forExecute, failOnError);
}

namespace {

// translateSql's answer with the shape execute asks of a plain statement.
Translated translateWithShape(const QString &jet, bool forExecute, bool failOnError)
{
    Translated tr = translateSql(jet, forExecute, failOnError);
    if (tr.kind == Translated::Plain) {
        Translated::Shape &sh = tr.shape;
        sh.deletes =
            QStringView(tr.sql).trimmed().left(6).compare(u"DELETE", Qt::CaseInsensitive) == 0;
        if (sh.deletes)
            sh.wholeTable = wholeTableDelete(tr.sql);
        sh.changesRows = changesRowsText(tr.sql);
        sh.insertsNew = insertsNewRowsText(tr.sql);
        const QStringView head(tr.sql);
        sh.definition = head.startsWith(u"CREATE", Qt::CaseInsensitive) ||
                        head.startsWith(u"DROP", Qt::CaseInsensitive) ||
                        head.startsWith(u"ALTER", Qt::CaseInsensitive);
    }
    return tr;
}

// The translations of the whole process. A translation is the text's and the kind of use's
// alone (nothing of a file or its definitions goes into it), so a handle opened for each
// document, invoice or print run takes what earlier handles translated instead of working it
// out again. Kept without prepared statements (those are each handle's), bounded by count as
// the handles' own are and by characters (a few megabytes), under a lock: handles may be used
// on other threads.
struct SharedTranslations {
    std::mutex m;
    QHash<QString, Translated> bySlot[3];
    // Of the texts kept, both forms: a few long statements weigh as much as many short ones.
    qsizetype characters = 0;
};

SharedTranslations &sharedTranslations()
{
    static SharedTranslations *const s = new SharedTranslations; // outlives every handle
    return *s;
}

Translated sharedTranslation(int slot, const QString &jet, bool forExecute, bool failOnError)
{
    SharedTranslations &shared = sharedTranslations();
    {
        std::lock_guard g(shared.m);
        const QHash<QString, Translated> &known = shared.bySlot[slot];
        if (auto it = known.constFind(jet); it != known.constEnd())
            return *it;
    }
    // Worked out outside the lock; an error is raised from here and not kept.
    Translated tr = translateWithShape(jet, forExecute, failOnError);
    std::lock_guard g(shared.m);
    QHash<QString, Translated> &known = shared.bySlot[slot];
    const qsizetype characters = jet.size() + tr.sql.size();
    if (known.size() >= 1000 || shared.characters + characters > 4'000'000) {
        for (auto &h : shared.bySlot)
            h.clear();
        shared.characters = 0;
    }
    // A text two threads translated at once is counted twice: the bound only comes sooner.
    known.insert(jet, tr);
    shared.characters += characters;
    return tr;
}

} // namespace

[[gnu::hot]] const Translated &DatabaseImpl::translated(const QString &jet, bool forExecute,
                                                     bool failOnError)
{
    const int slot = !forExecute ? 2 : failOnError ? 1 : 0;
    LastTranslated &last = lastTranslated[slot];
    if (last.tr && jet.constData() == last.jet.constData() && jet.size() == last.jet.size())
        return *last.tr;
    QHash<QString, Translated> &cache = translatedCache[slot];
    if (auto it = cache.constFind(jet); it != cache.constEnd()) {
        last.jet = jet;
        last.tr = &*it;
        return *it;
    }
    Translated tr = sharedTranslation(slot, jet, forExecute, failOnError);
    // Statements written with their values in the text: keep the cache bounded.
    if (cache.size() >= 400)
        cache.clear();
    const Translated &kept = *cache.insert(jet, std::move(tr));
    last.jet = jet;
    last.tr = &kept;
    return kept;
}

void DatabaseImpl::exec(const QString &sql)
{
    checkOpen();
    char *msg = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    leaveFileLine();
    sqlite3_free(msg);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, sql);
}

void DatabaseImpl::run(const QString &sql)
{
    sqlite3_stmt *s = cached(sql);
    const int rc = sqlite3_step(s);
    leaveFileLine();
    sqlite3_reset(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throwSqlite(db, rc, sql);
}

[[gnu::hot]] void DatabaseImpl::runKept(sqlite3_stmt *&kept, const char *sql)
{
    checkOpen();
    if (!kept)
        kept = Stmt(db, QString::fromLatin1(sql)).release();
    const int rc = sqlite3_step(kept);
    leaveFileLine();
    sqlite3_reset(kept);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throwSqlite(db, rc, QString::fromLatin1(sql));
}

[[gnu::hot]] void DatabaseImpl::changed()
{
    ++localWrites;
    if (locks)
        locks->bumpEpoch();
}

void DatabaseImpl::changedTable(TableInfo &t)
{
    ++*t.writes;
    if (locks)
        locks->bumpEpoch();
}

void DatabaseImpl::dropCaches()
{
    tables.clear();
    meta = {};
    dropStatementCaches();
}

void DatabaseImpl::dropStatementCaches()
{
    schemaCheckedIn = ~quint64(0); // definitions changed here: looked at again
    queryShapes.clear();
    for (auto &c : translatedCache)
        c.clear();
    for (auto &l : lastTranslated)
        l = {};
    for (sqlite3_stmt *s : std::as_const(stmtCache))
        sqlite3_finalize(s);
    stmtCache.clear();
    clearStmtWrites();
    ++cacheGeneration;
}

void DatabaseImpl::reloadSchemaIfChanged()
{
    checkOpen();
    // While this handle writes the file nobody else can change the definitions: once looked
    // at in the transaction, they stand until it ends or this handle changes them.
    if (schemaCheckedIn == txSerial && writingFile())
        return;
    noteSchemaVersion(currentSchemaVersion());
}

void DatabaseImpl::noteSchemaVersion(int version)
{
    if (version != schemaVersion) {
        dropCaches();
        schemaVersion = version;
    }
    schemaCheckedIn = writingFile() ? txSerial : ~quint64(0);
}

bool DatabaseImpl::reloadSchemaHoldingRead()
{
    checkOpen();
    // Inside a transaction SQLite keeps one read transaction for all its statements already.
    if (transLevel > 0 || !sqlite3_get_autocommit(db)) {
        reloadSchemaIfChanged();
        return false;
    }
    if (!snapshotStmt)
        snapshotStmt = Stmt(db, QStringLiteral("PRAGMA schema_version")).release();
    const int rc = sqlite3_step(snapshotStmt);
    leaveFileLine();
    if (rc != SQLITE_ROW) {
        sqlite3_reset(snapshotStmt);
        reloadSchemaIfChanged();
        return false;
    }
    try {
        noteSchemaVersion(sqlite3_column_int(snapshotStmt, 0));
    } catch (...) {
        sqlite3_reset(snapshotStmt);
        throw;
    }
    return true;
}

void DatabaseImpl::releaseHeldRead()
{
    if (snapshotStmt)
        sqlite3_reset(snapshotStmt);
}

namespace {

// Names as SQLite's NOCASE compares them: only ASCII letters fold.
QString asciiLower(const QString &s)
{
    // Most names read are lower-case already: they are shared, not copied.
    const QChar *p = s.constData();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && !(p[i].unicode() >= 'A' && p[i].unicode() <= 'Z'))
        ++i;
    if (i == n)
        return s;
    QString r = s;
    QChar *q = r.data();
    for (; i < n; ++i)
        if (q[i].unicode() >= 'A' && q[i].unicode() <= 'Z')
            q[i] = QChar(q[i].unicode() + 32);
    return r;
}

QString columnText(sqlite3_stmt *s, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
}

} // namespace

namespace {

// Reads the field and index definitions of every table into `meta`, or only those of `table`
// (replacing what `meta` held of it).
// Steps a statement through its rows; prepared once per handle when `kept` (for the definitions
// of one table, read again after every change of it).
template <typename Fn>
void eachRow(DatabaseImpl &d, const QString &sql, const QString *bound, bool kept, Fn fn)
{
    std::optional<Stmt> own;
    sqlite3_stmt *s = nullptr;
    if (kept) {
        s = d.cached(sql);
    } else {
        own.emplace(d.db, sql);
        s = own->get();
    }
    struct Reset {
        sqlite3_stmt *s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{s};
    if (bound)
        bindValue(s, 1, *bound);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        fn(s);
    if (rc != SQLITE_DONE)
        throwSqlite(d.db, rc, sql);
}

void readDefinitionRows(DatabaseImpl &d, DatabaseImpl::DefinitionsMeta &meta,
                        const QString *table = nullptr)
{
    if (table) {
        meta.fields.remove(asciiLower(*table));
        meta.indexes.remove(asciiLower(*table));
    }
    const QString where = table ? QStringLiteral(" WHERE tbl = ?") : QString();
    // A file made elsewhere and opened read-only may have no definitions of ours.
    if (d.findTableRaw(QStringLiteral("dao_fields"))) {
        eachRow(d,
                QStringLiteral("SELECT tbl, name, type, size, required, zerolength, defval, "
                               "autoinc FROM dao_fields") + where,
                table, table != nullptr, [&](sqlite3_stmt *m) {
                    FieldDef f;
                    f.type = FieldType(sqlite3_column_int(m, 2));
                    f.size = sqlite3_column_int(m, 3);
                    f.required = sqlite3_column_int(m, 4) != 0;
                    f.allowZeroLength = sqlite3_column_int(m, 5) != 0;
                    f.autoIncrement = sqlite3_column_int(m, 7) != 0;
                    if (sqlite3_column_type(m, 6) != SQLITE_NULL) {
                        f.defaultValue = readColumn(m, 6, colKindOf(f.type));
                        if (f.type == FieldType::Text || f.type == FieldType::Memo)
                            f.defaultValue = readColumn(m, 6, ColKind::Text);
                    }
                    meta.fields[asciiLower(columnText(m, 0))].insert(asciiLower(columnText(m, 1)),
                                                                      f);
                });
    }
    if (d.hasMetaIndexes()) {
        eachRow(d,
                QStringLiteral("SELECT tbl, name, sqlname, fields, isunique, isprimary, "
                               "ignorenulls FROM dao_indexes") +
                    where + QStringLiteral(" ORDER BY seq, rowid"),
                table, table != nullptr, [&](sqlite3_stmt *m) {
                    IndexDef ix(columnText(m, 1),
                                columnText(m, 3).split(QLatin1Char(';'), Qt::SkipEmptyParts),
                                sqlite3_column_int(m, 4) != 0, sqlite3_column_int(m, 5) != 0);
                    ix.ignoreNulls = sqlite3_column_int(m, 6) != 0;
                    meta.indexes[asciiLower(columnText(m, 0))].push_back({ix, columnText(m, 2)});
                });
    }
}

// The names of `tables` once each, without regard to case.
QStringList distinctNames(const QStringList &tables)
{
    QStringList out;
    for (const QString &t : tables)
        if (!out.contains(t, Qt::CaseInsensitive))
            out << t;
    return out;
}

// One column of a table as SQLite describes it.
struct ColumnRow {
    int cid = 0;
    QString name;
    QString decl;
    bool notNull = false;
    bool pk = false;
};

// A table's definition from its columns and the definitions this layer keeps of it.
std::shared_ptr<TableInfo> buildTable(sqlite3 *db, const QString &realName,
                                      std::vector<ColumnRow> columns,
                                      const DatabaseImpl::DefinitionsMeta &known)
{
    std::sort(columns.begin(), columns.end(),
              [](const ColumnRow &a, const ColumnRow &b) { return a.cid < b.cid; });
    auto info = std::make_shared<TableInfo>();
    TableDef def(realName);
    const QString tableKey = asciiLower(realName);
    {
        const auto fieldsIt = known.fields.constFind(tableKey);
        const QHash<QString, FieldDef> noFields;
        const QHash<QString, FieldDef> &fieldMeta =
            fieldsIt == known.fields.constEnd() ? noFields : *fieldsIt;
        for (const ColumnRow &c : columns) {
            FieldDef f;
            if (auto m = fieldMeta.constFind(asciiLower(c.name)); m != fieldMeta.constEnd()) {
                f = *m;
            } else {
                // A table made outside this layer: its declared types tell the rest.
                int size = 0;
                f.type = fieldTypeFromDecl(c.decl, &size);
                f.size = size;
                f.required = c.notNull;
                f.autoIncrement =
                    c.pk && c.decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            }
            f.name = c.name;
            f.ordinalPosition = int(def.fields().size());
            def.field(f);
        }
    }
    if (auto ix = known.indexes.constFind(tableKey); ix != known.indexes.constEnd()) {
        for (const DatabaseImpl::IndexMeta &m : *ix) {
            def.index(m.def);
            info->indexSqlNames.push_back(m.sqlName);
        }
    }
    info->def = def;
    info->quotedName = quoteIdent(realName);
    const int fieldCount = int(def.fields().size());
    info->kinds.reserve(fieldCount);
    info->byName.reserve(2 * fieldCount);
    for (int i = 0; i < fieldCount; ++i) {
        const FieldDef &f = def.fields()[i];
        info->kinds.push_back(colKindOf(f.type));
        info->byName.insert(f.name, i);
        const QString lower = f.name.toLower();
        if (lower != f.name)
            info->byName.insert(lower, i);
        if (f.autoIncrement)
            info->counterOrdinal = i;
    }
    // A counter declared AUTOINCREMENT is the table's row id itself (SQLite allows the word
    // only on the INTEGER PRIMARY KEY that names the row id): reads take its value from the
    // row id they select first instead of selecting it again.
    if (info->counterOrdinal >= 0) {
        const QByteArray table = realName.toUtf8();
        const QByteArray column = def.fields()[info->counterOrdinal].name.toUtf8();
        int autoinc = 0;
        if (sqlite3_table_column_metadata(db, "main", table.constData(), column.constData(),
                                          nullptr, nullptr, nullptr, nullptr,
                                          &autoinc) == SQLITE_OK &&
            autoinc)
            info->rowidOrdinal = info->counterOrdinal;
    }
    // "rowid", then every column but the row id, each quoted as quoteIdent quotes it, written
    // in one string.
    QString cols = QStringLiteral("rowid");
    {
        qsizetype size = cols.size();
        for (const FieldDef &f : def.fields())
            size += f.name.size() + 3;
        cols.reserve(size);
    }
    for (int i = 0; i < fieldCount; ++i) {
        if (i == info->rowidOrdinal)
            continue;
        const QString &name = def.fields()[i].name;
        cols += QLatin1String(",\"");
        if (name.contains(QLatin1Char('"'))) {
            QString q = name;
            cols += q.replace(QLatin1Char('"'), QLatin1String("\"\""));
        } else {
            cols += name;
        }
        cols += QLatin1Char('"');
    }
    info->colList = std::move(cols);
    info->bulkOffset = bulkLockOffset(realName);
    for (const IndexDef &ix : def.indexes()) {
        std::vector<int> ords;
        for (const IndexField &f : ix.fields)
            ords.push_back(def.fieldIndex(f.name));
        info->indexOrdinals.push_back(ords);
    }
    return info;
}

ColumnRow columnRow(sqlite3_stmt *s, int first)
{
    return {sqlite3_column_int(s, first), columnText(s, first + 1), columnText(s, first + 2),
            sqlite3_column_int(s, first + 3) != 0, sqlite3_column_int(s, first + 4) != 0};
}

// The name of user table `name` as the file stores it now (names compare without regard to
// case); empty when the file has no such user table.
QString storedNameInFile(DatabaseImpl &d, const QString &name)
{
    QString realName;
    sqlite3_stmt *q = d.cached(QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                              "type='table' AND name = ? COLLATE NOCASE"));
    bindValue(q, 1, name);
    const int rc = sqlite3_step(q);
    if (rc == SQLITE_ROW)
        realName = columnText(q, 0);
    sqlite3_reset(q);
    sqlite3_clear_bindings(q);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwSqlite(d.db, rc, QStringLiteral("sqlite_master"));
    return isPrivateTable(realName) ? QString() : realName;
}

// The same, taken from the definition this handle holds of the table when it holds one.
QString storedTableName(DatabaseImpl &d, const QString &name)
{
    if (const auto it = d.tables.constFind(name.toLower()); it != d.tables.constEnd() && *it)
        return (*it)->def.name();
    return storedNameInFile(d, name);
}

// A table's definition as the file holds it now; nullptr when it has no such user table.
std::shared_ptr<TableInfo> readTable(DatabaseImpl &d, const QString &name,
                                     const DatabaseImpl::DefinitionsMeta &known)
{
    // The table as SQLite knows it (names compare without regard to case).
    const QString realName = storedNameInFile(d, name);
    if (realName.isEmpty())
        return nullptr;
    std::vector<ColumnRow> columns;
    sqlite3_stmt *cols = d.cached(QStringLiteral("SELECT cid, name, type, \"notnull\", pk "
                                                 "FROM pragma_table_info(?)"));
    bindValue(cols, 1, realName);
    int rc;
    while ((rc = sqlite3_step(cols)) == SQLITE_ROW)
        columns.push_back(columnRow(cols, 0));
    sqlite3_reset(cols);
    sqlite3_clear_bindings(cols);
    if (rc != SQLITE_DONE)
        throwSqlite(d.db, rc, realName);
    return buildTable(d.db, realName, std::move(columns), known);
}

// Every user table's definition, by its lower-cased name, read in one pass.
QHash<QString, std::shared_ptr<TableInfo>> readAllTables(DatabaseImpl &d,
                                                         const DatabaseImpl::DefinitionsMeta &known)
{
    QHash<QString, std::vector<ColumnRow>> columns;
    QStringList order;
    {
        Stmt q(d.db, QStringLiteral("SELECT m.name, p.cid, p.name, p.type, p.\"notnull\", p.pk "
                                    "FROM sqlite_master AS m CROSS JOIN pragma_table_info(m.name) "
                                    "AS p WHERE m.type = 'table'"));
        while (q.step()) {
            const QString table = columnText(q.get(), 0);
            if (isPrivateTable(table))
                continue;
            auto it = columns.find(table);
            if (it == columns.end()) {
                it = columns.insert(table, {});
                order << table;
            }
            it->push_back(columnRow(q.get(), 1));
        }
    }
    QHash<QString, std::shared_ptr<TableInfo>> all;
    for (const QString &table : std::as_const(order))
        all.insert(table.toLower(), buildTable(d.db, table, std::move(columns[table]), known));
    return all;
}

bool isAscii(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The table definitions this process's handles have read from one file at one schema version.
// Opening a company opens some fifty tables on one file, once per handle and again at every
// change of company: they are read once. The schema version moves with every definition
// change committed by anyone (see inSavepoint), so a version read from the file tells whether
// what is kept is still what the file holds; a change made by one of our handles carries the
// other tables over and reads only the changed ones again.
struct SharedDefinitions {
    int schemaVersion = -1;
    std::shared_ptr<const DatabaseImpl::DefinitionsMeta> meta; // null: not read yet
    // Lower-cased name as looked up -> definition (null: no such user table). The per-handle
    // part of TableInfo (writes) is left empty.
    QHash<QString, std::shared_ptr<const TableInfo>> tables;
    // Every user table of the file is in `tables`: a name (of plain letters) not there is
    // no table of the file.
    bool complete = false;
};

std::mutex g_sharedMutex;
QHash<QByteArray, std::shared_ptr<SharedDefinitions>> g_shared; // by file identity

std::shared_ptr<SharedDefinitions> sharedFor(const QByteArray &identity)
{
    std::lock_guard g(g_sharedMutex);
    return g_shared.value(identity);
}

// The process's entry for the file at `version`, made anew when the version moved; null when
// the process already knows a newer version of the file (the handle reads an older snapshot).
// Called with g_sharedMutex held.
SharedDefinitions *entryAt(const QByteArray &identity, int version,
                           const std::shared_ptr<const DatabaseImpl::DefinitionsMeta> &meta)
{
    // Files come and go (tests, temporary copies): a handful of entries is all a run uses.
    if (g_shared.size() > 64 && !g_shared.contains(identity))
        g_shared.clear();
    std::shared_ptr<SharedDefinitions> &entry = g_shared[identity];
    if (entry && entry->schemaVersion > version)
        return nullptr;
    if (!entry || entry->schemaVersion != version) {
        entry = std::make_shared<SharedDefinitions>();
        entry->schemaVersion = version;
    }
    if (!entry->meta)
        entry->meta = meta;
    return entry.get();
}

// Keeps what a handle read at `version`, unless the process already knows a newer version of
// the file.
void publish(const QByteArray &identity, int version,
             const std::shared_ptr<const DatabaseImpl::DefinitionsMeta> &meta,
             const QString &key, const std::shared_ptr<TableInfo> &info)
{
    std::lock_guard g(g_sharedMutex);
    if (SharedDefinitions *entry = entryAt(identity, version, meta))
        entry->tables.insert(key, info ? std::make_shared<const TableInfo>(*info) : nullptr);
}

// The same for every table of the file, read in one pass.
void publishAll(const QByteArray &identity, int version,
                const std::shared_ptr<const DatabaseImpl::DefinitionsMeta> &meta,
                const QHash<QString, std::shared_ptr<TableInfo>> &all)
{
    std::lock_guard g(g_sharedMutex);
    SharedDefinitions *entry = entryAt(identity, version, meta);
    if (!entry)
        return;
    for (auto it = all.constBegin(); it != all.constEnd(); ++it)
        entry->tables.insert(it.key(), std::make_shared<const TableInfo>(*it.value()));
    entry->complete = true;
}

// The file's identity, or empty when the file system does not tell a file's birth (a file
// put in its place under the same inode could not be told apart).
QByteArray fileIdentityOf(const QString &path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &st) !=
            0 ||
        !(st.stx_mask & STATX_BTIME))
        return {};
    return QByteArray::number(st.stx_dev_major) + ':' + QByteArray::number(st.stx_dev_minor) +
           ':' + QByteArray::number(quint64(st.stx_ino)) + ':' +
           QByteArray::number(qint64(st.stx_btime.tv_sec)) + '.' +
           QByteArray::number(st.stx_btime.tv_nsec);
}

} // namespace

const DatabaseImpl::DefinitionsMeta &DatabaseImpl::definitions()
{
    const int version = currentSchemaVersion();
    if (version == meta.schemaVersion)
        return meta;
    meta = {};
    meta.schemaVersion = version;
    readDefinitionRows(*this, meta);
    return meta;
}

int DatabaseImpl::currentSchemaVersion()
{
    // Kept apart from the cache: asked while a cached statement is about to run, it must not
    // be what makes the cache empty itself under that statement.
    checkOpen();
    if (!schemaVersionStmt)
        schemaVersionStmt = Stmt(db, QStringLiteral("PRAGMA schema_version")).release();
    sqlite3_stmt *v = schemaVersionStmt;
    int version = -1;
    if (sqlite3_step(v) == SQLITE_ROW)
        version = sqlite3_column_int(v, 0);
    sqlite3_reset(v);
    return version;
}

std::shared_ptr<TableInfo> DatabaseImpl::findTable(const QString &name)
{
    checkOpen();
    const QString key = name.toLower();
    if (auto it = tables.constFind(key); it != tables.constEnd())
        return *it;
    std::shared_ptr<TableInfo> info;
    // Shared with the process's other handles unless this handle has changed definitions in
    // the transaction it has open: those are its own, not yet committed.
    if (!fileIdentity.isEmpty() && !definitionsChangedInTransaction) {
        std::shared_ptr<const DefinitionsMeta> known;
        bool found = false;
        bool complete = false;
        // Names of plain letters compare as SQLite compares them once lower-cased.
        const bool plain = isAscii(name);
        if (const auto entry = sharedFor(fileIdentity);
            entry && entry->schemaVersion == schemaVersion) {
            std::lock_guard g(g_sharedMutex);
            if (const auto it = entry->tables.constFind(key); it != entry->tables.constEnd()) {
                found = true;
                if (*it)
                    info = std::make_shared<TableInfo>(**it);
            } else {
                found = entry->complete && plain;
            }
            complete = entry->complete;
            known = entry->meta;
        }
        if (found && !info)
            return nullptr;
        if (!found) {
            // Read, and kept only when the file stood at one version all along.
            const int before = currentSchemaVersion();
            if (before != schemaVersion) {
                known.reset();
                complete = false;
            }
            if (plain && !complete && !readOnly) {
                // The first table asked for: a handle that works on the file (an opening) asks
                // for most of them. One that only reads takes a few tables of a template or of
                // another company.
                if (!known) {
                    auto read = std::make_shared<DefinitionsMeta>();
                    read->schemaVersion = before;
                    readDefinitionRows(*this, *read);
                    known = read;
                }
                const auto all = readAllTables(*this, *known);
                if (currentSchemaVersion() == before)
                    publishAll(fileIdentity, before, known, all);
                info = all.value(key);
            } else {
                std::shared_ptr<const DefinitionsMeta> rows = known;
                if (!rows) {
                    auto one = std::make_shared<DefinitionsMeta>();
                    one->schemaVersion = before;
                    readDefinitionRows(*this, *one, &name);
                    rows = one;
                }
                info = readTable(*this, name, *rows);
                if (currentSchemaVersion() == before)
                    publish(fileIdentity, before, known, key, info);
            }
            if (!info)
                return nullptr;
        }
    } else {
        // A table the transaction has not changed is as it was committed.
        if (definitionsBaseVersion >= 0 && !fileIdentity.isEmpty() &&
            !definitionsChangedTables.contains(name, Qt::CaseInsensitive)) {
            std::lock_guard g(g_sharedMutex);
            if (const auto entry = g_shared.value(fileIdentity);
                entry && entry->schemaVersion == definitionsBaseVersion)
                if (const auto proto = entry->tables.value(key))
                    info = std::make_shared<TableInfo>(*proto);
        }
        if (!info)
            info = readTable(*this, name, definitions());
    }
    if (!info)
        return nullptr;
    auto &writes = tableWrites[info->def.name().toLower()];
    if (!writes)
        writes = std::make_shared<quint64>(0);
    info->writes = writes;
    auto &edits = tableEdits[info->def.name().toLower()];
    if (!edits)
        edits = std::make_shared<TableInfo::RowEdits>();
    info->edits = edits;
    tables.insert(key, info);
    return info;
}

namespace {

// What the process keeps of a file after a committed change of `changedTables` (schema version
// `before` to `after`): the other tables' definitions stay, the changed ones are read again.
void shareDefinitionsChange(DatabaseImpl &d, const QStringList &changed, int before, int after)
{
    if (d.fileIdentity.isEmpty() || before < 0)
        return;
    const QStringList changedTables = distinctNames(changed);
    std::lock_guard g(g_sharedMutex);
    const auto it = g_shared.find(d.fileIdentity);
    if (it != g_shared.end() && *it && (*it)->schemaVersion == before &&
        d.currentSchemaVersion() == after) {
        auto next = std::make_shared<SharedDefinitions>(**it);
        next->schemaVersion = after;
        for (const QString &t : changedTables)
            next->tables.remove(t.toLower());
        if (next->meta) {
            auto m = std::make_shared<DatabaseImpl::DefinitionsMeta>(*next->meta);
            for (const QString &t : changedTables) {
                // What this handle read of the table after changing it, when it is as now.
                const QString key = asciiLower(t);
                if (d.meta.schemaVersion == after) {
                    m->fields.remove(key);
                    m->indexes.remove(key);
                    if (const auto f = d.meta.fields.constFind(key); f != d.meta.fields.constEnd())
                        m->fields.insert(key, *f);
                    if (const auto i = d.meta.indexes.constFind(key);
                        i != d.meta.indexes.constEnd())
                        m->indexes.insert(key, *i);
                } else {
                    readDefinitionRows(d, *m, &t);
                }
            }
            m->schemaVersion = after;
            next->meta = m;
            // Kept whole: the changed tables are read again now.
            if (next->complete)
                for (const QString &t : changedTables)
                    if (const auto info = readTable(d, t, *m))
                        next->tables.insert(info->def.name().toLower(),
                                            std::make_shared<const TableInfo>(*info));
        } else {
            next->complete = false;
        }
        // Another workstation's change since ours: the rows read may be newer than `after`.
        if (d.currentSchemaVersion() == after)
            *it = next;
        else
            g_shared.erase(it);
    }
}

} // namespace

void DatabaseImpl::definitionsChanged(const QStringList &changedTables, int before, int after)
{
    if (inTransaction()) {
        if (!definitionsChangedInTransaction) {
            definitionsChangedInTransaction = true;
            definitionsBaseVersion = before;
            definitionsChangedTables.clear();
            // The definitions committed before the change, as the process knows them: the
            // handle goes on from them alone until the transaction ends.
            if (meta.schemaVersion != before && !fileIdentity.isEmpty()) {
                std::lock_guard g(g_sharedMutex);
                if (const auto e = g_shared.value(fileIdentity);
                    e && e->schemaVersion == before && e->meta)
                    meta = *e->meta;
            }
        }
        definitionsChangedTables += changedTables;
    } else {
        shareDefinitionsChange(*this, changedTables, before, after);
    }
    if (schemaVersion != before) {
        // The handle did not know the definitions the change started from.
        dropCaches();
    } else {
        for (const QString &t : changedTables)
            tables.remove(t.toLower());
        if (meta.schemaVersion == before) {
            for (const QString &t : distinctNames(changedTables))
                readDefinitionRows(*this, meta, &t);
            meta.schemaVersion = after;
        } else {
            meta = {};
        }
        dropStatementCaches();
    }
    schemaVersion = after;
}

std::shared_ptr<TableInfo> DatabaseImpl::table(const QString &name)
{
    auto t = findTable(name);
    if (!t)
        DaoError::raise(err::ObjectNotFound, {name});
    return t;
}

std::shared_ptr<TableInfo> DatabaseImpl::tableToChange(const QString &name)
{
    checkWritable();
    reloadSchemaIfChanged();
    return table(name);
}

void DatabaseImpl::closeConnection()
{
    for (auto &w : recordsets) {
        if (auto r = w.lock())
            closeRecordsetInternal(*r);
    }
    recordsets.clear();
    if (db) {
        if (transLevel > 0)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        transLevel = 0;
        for (sqlite3_stmt *s : std::as_const(stmtCache))
            sqlite3_finalize(s);
        stmtCache.clear();
        clearStmtWrites();
        ++cacheGeneration;
        for (sqlite3_stmt **kept : {&savepointStmt, &releaseStmt, &findTableStmt, &schemaVersionStmt,
                                    &snapshotStmt}) {
            sqlite3_finalize(*kept);
            *kept = nullptr;
        }
        sqlite3_close_v2(db);
        db = nullptr;
    }
    if (locks) {
        tx = {};
        releaseAllRows(*locks, handleId);
        {
            std::lock_guard g(locks->m);
            if (verifiedPassword && locks->passwordVerified > 0)
                --locks->passwordVerified;
        }
        if (inGate && !keepGateOnClose)
            leaveGate(*locks, handleId, exclusive);
        inGate = false;
        locks.reset();
    }
    tables.clear();
    meta = {};
    queryShapes.clear();
}

void ensureMetaTables(DatabaseImpl &d)
{
    d.exec(QString::fromLatin1(kMetaSql));
}

namespace {

// Deleting every row of a table at once skips the hook that reports the rows: while a DELETE
// runs through execute, each row is deleted on its own.
// While a statement's written tables are learnt (see tablesWritten), each table it inserts
// into, updates or deletes from is noted.
int authorizeDeletes(void *impl, int action, const char *table, const char *, const char *,
                     const char *)
{
    auto *d = static_cast<DatabaseImpl *>(impl);
    if (d->writesSeen && table &&
        (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE))
        d->writesSeen->emplace_back(table);
    return action == SQLITE_DELETE && d->deletingRows ? SQLITE_IGNORE : SQLITE_OK;
}

} // namespace

std::shared_ptr<DatabaseImpl> openImpl(const QString &path, const OpenOptions &options,
                                       bool create)
{
    // SQLite's allocation counters cost a global mutex on every allocation and nothing here
    // reads them. Only possible before SQLite's first use in the process; refused harmlessly
    // after it.
    static const bool noMemoryCounters = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)noMemoryCounters;

    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists())
        DaoError::raise(err::PathNotFoundDb, {QDir::toNativeSeparators(fi.absolutePath())});
    if (create && fi.exists())
        DaoError::raise(err::DatabaseExists, {path});
    if (!create && !fi.exists())
        DaoError::raise(err::FileNotFoundDb, {path});
    if (!create && fi.isDir())
        DaoError::raise(err::DatabaseDamaged, {path});
    // The file is judged by SQLite itself, never opened and closed here: closing any other
    // descriptor of the file would drop the locks this program's other connections hold on it.
    if (!create && fi.size() == 0)
        DaoError::raise(err::DatabaseDamaged, {fi.fileName()});
    if (!create && !fi.isReadable())
        DaoError::raise(err::PermissionDenied);
    if (create) {
        // Side files left by a database of the same name that was deleted would be taken as
        // this new one's.
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(fi.absoluteFilePath() + QLatin1String(suffix));
    }
    auto d = std::make_shared<DatabaseImpl>();
    d->path = fi.absoluteFilePath();
    d->exclusive = options.exclusive;
    d->readOnly = options.readOnly && !create;
    d->handleId = g_nextHandle.fetch_add(1);
    d->locks = lockFileFor(d->path, !d->readOnly);
    enterGate(*d->locks, d->handleId, d->exclusive);
    d->inGate = true;
    if (!create && !d->readOnly)
        removeCompactionLeftovers(d->path);
    try {
        // Read-only handles too open the file for writing where they may (and are kept from
        // writing by query_only): a connection that cannot write leaves the write-ahead log and
        // its index behind, empty, when it is the last to close the file.
        // The file as found before and after SQLite opened it: the same one both times, or its
        // definitions are not shared with other handles (see SharedDefinitions).
        const QByteArray identityBefore = create ? QByteArray() : fileIdentityOf(d->path);
        int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_READWRITE;
        if (create)
            flags |= SQLITE_OPEN_CREATE;
        const int rc = sqlite3_open_v2(QFile::encodeName(d->path).constData(), &d->db, flags,
                                       nullptr);
        if (rc != SQLITE_OK) {
            if (d->db) {
                sqlite3_close_v2(d->db);
                d->db = nullptr;
            }
            if (rc == SQLITE_CANTOPEN)
                DaoError::raise(err::PermissionDenied);
            throwSqlite(nullptr, rc, fi.fileName());
        }
        // SQLite makes new files 0644 whatever the umask: a new database is as writable as the
        // umask lets (its group is the folder's where the folder says so), and its journals
        // follow it.
        if (create)
            (void)::chmod(QFile::encodeName(d->path).constData(), newDatabaseMode());
        if (!d->readOnly)
            adoptDatabaseMode(*d->locks);
        // Other writers may hold the file for a moment; wait for them rather than fail.
        d->setBusyTimeout(kBusyTimeoutMs);
        registerFunctions(d->db);
        sqlite3_set_authorizer(d->db, authorizeDeletes, d.get());
        sqlite3_commit_hook(
            d->db,
            [](void *p) {
                auto *impl = static_cast<DatabaseImpl *>(p);
                if (impl->beforeCommit && !impl->beforeCommit(impl->beforeCommitArg))
                    return 1; // rolled back instead (the rollback hook follows)
                ++impl->txSerial;
                impl->definitionsChangedInTransaction = false;
                impl->definitionsBaseVersion = -1;
                impl->definitionsChangedTables.clear();
                return 0;
            },
            d.get());
        sqlite3_rollback_hook(
            d->db,
            [](void *p) {
                auto *impl = static_cast<DatabaseImpl *>(p);
                ++impl->txSerial;
                // Definitions changed in the transaction are gone: read them all again.
                if (impl->definitionsChangedInTransaction) {
                    impl->definitionsChangedInTransaction = false;
                    impl->definitionsBaseVersion = -1;
                    impl->definitionsChangedTables.clear();
                    impl->schemaVersion = -1;
                    impl->meta.schemaVersion = -2;
                }
            },
            d.get());
        try {
            if (!d->readOnly)
                d->chooseJournal();
            d->exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
            if (d->readOnly)
                d->exec(QStringLiteral("PRAGMA query_only=ON"));
            // One read tells a damaged file and whether this layer's own tables are all there.
            sqlite3_stmt *probe = d->cached(QStringLiteral(
                "SELECT count(*), count(CASE WHEN type = 'table' AND name IN ('dao_fields', "
                "'dao_indexes', 'dao_properties') THEN 1 END) FROM sqlite_master"));
            const int prc = sqlite3_step(probe);
            const bool metaTables = prc == SQLITE_ROW && sqlite3_column_int(probe, 1) == 3;
            sqlite3_reset(probe);
            if (prc != SQLITE_ROW)
                throwSqlite(d->db, prc, fi.fileName());
            if (!d->readOnly && !metaTables)
                ensureMetaTables(*d);
        } catch (const DaoError &e) {
            if (e.number() == err::DatabaseDamaged || e.number() == err::SyntaxError)
                DaoError::raise(err::DatabaseDamaged, {fi.fileName()});
            throw;
        }
        std::pair<QString, QString> stored;
        {
            // The schema check and the password as stored in one read transaction.
            const DatabaseImpl::HeldRead read(*d);
            if (const QByteArray identity = fileIdentityOf(d->path);
                create || identity == identityBefore)
                d->fileIdentity = identity;
            stored = d->storedPassword();
        }
        // The password, when the file has one.
        const auto &[salt, hash] = stored;
        const QString given = Workspace::passwordFromConnect(options.connect);
        if (create && !given.isEmpty()) {
            d->setPasswordRaw(given);
        } else if (!hash.isEmpty()) {
            bool ok = false;
            if (given.isEmpty()) {
                std::lock_guard g(d->locks->m);
                ok = d->locks->passwordVerified > 0; // another handle here gave it already
            } else {
                ok = passwordMatches(salt, hash, given);
                // Files created before a password could hold ";" keep what came before it.
                const qsizetype cut = given.indexOf(QLatin1Char(';'));
                if (!ok && cut > 0)
                    ok = passwordMatches(salt, hash, given.left(cut));
            }
            if (!ok)
                DaoError::raise(err::WrongPassword);
            d->verifiedPassword = !given.isEmpty();
            if (d->verifiedPassword) {
                std::lock_guard g(d->locks->m);
                ++d->locks->passwordVerified;
            }
        }
    } catch (...) {
        d->closeConnection();
        throw;
    }
    return d;
}

// The journal: write-ahead log where every workstation reaches the file through one machine's
// file system (readers never wait for the writer and commits need no flush), rollback journal
// once any workstation has reached it over a network share, where the log's shared memory
// cannot work. The choice sticks to the file, so that a program running on the server itself
// follows the network workstations.
void DatabaseImpl::chooseJournal()
{
    const bool network = locks && locks->network;
    bool rollback = network;
    if (!rollback) {
        // Whether the file keeps the choice and what it is, in one read transaction.
        const HeldRead read(*this);
        if (findTableRaw(QStringLiteral("dao_properties"))) {
            Stmt q(db, QStringLiteral("SELECT value FROM dao_properties WHERE name = 'journal'"));
            rollback = q.step() &&
                       QString::fromUtf8(reinterpret_cast<const char *>(
                           sqlite3_column_text(q.get(), 0))) == QLatin1String("rollback");
        }
    }
    if (!rollback) {
        // Entering the log needs the file alone for a moment; when another workstation is in
        // the middle of a write the file simply stays as it is and the next opening enters it.
        setBusyTimeout(500);
        if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
            qCWarning(lcDao) << "could not enter the write-ahead log of" << path;
        leaveFileLine();
        setBusyTimeout(kBusyTimeoutMs);
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        return;
    }
    // Leaving the log needs nobody else in it; when others still are, it is left as it is.
    setBusyTimeout(500);
    if (sqlite3_exec(db, "PRAGMA journal_mode=TRUNCATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        qCWarning(lcDao) << "could not leave the write-ahead log of" << path;
    leaveFileLine();
    setBusyTimeout(kBusyTimeoutMs);
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    if (network) {
        ensureMetaTables(*this);
        exec(QStringLiteral("INSERT OR REPLACE INTO dao_properties(name, value) "
                            "VALUES ('journal', 'rollback')"));
    }
}

void DatabaseImpl::setBusyTimeout(int ms)
{
    busyTimeoutMs = ms;
    sqlite3_busy_handler(db, busyWait, this);
}

[[gnu::hot]] void DatabaseImpl::waitForFileTurn()
{
    // Only a handle holding nothing of the file waits: one inside a transaction or a read
    // could be what the one in line waits for.
    if (!locks || !db || (writingIn == txSerial && inTransaction()) ||
        sqlite3_txn_state(db, nullptr) != SQLITE_TXN_NONE ||
        !someoneAhead(*locks, kFileTurn))
        return;
    QElapsedTimer waited;
    waited.start();
    while (someoneAhead(*locks, kFileTurn) && waited.elapsed() < busyTimeoutMs)
        usleep(200);
}

bool DatabaseImpl::hasMetaIndexes() { return findTableRaw(QStringLiteral("dao_indexes")); }

bool DatabaseImpl::findTableRaw(const QString &name)
{
    checkOpen();
    if (!findTableStmt)
        findTableStmt = Stmt(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' "
                                                "AND name = ? COLLATE NOCASE"))
                            .release();
    bindValue(findTableStmt, 1, name);
    const int rc = sqlite3_step(findTableStmt);
    sqlite3_reset(findTableStmt);
    sqlite3_clear_bindings(findTableStmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwSqlite(db, rc, QStringLiteral("sqlite_master"));
    return rc == SQLITE_ROW;
}

void DatabaseImpl::setPasswordRaw(const QString &password)
{
    if (password.isEmpty()) {
        exec(QStringLiteral("DELETE FROM dao_properties WHERE name IN ('pwd_salt','pwd_hash')"));
        return;
    }
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    Stmt q(db, QStringLiteral("INSERT OR REPLACE INTO dao_properties(name, value) VALUES (?, ?)"));
    q.bind(1, QStringLiteral("pwd_salt"));
    q.bind(2, QString::fromLatin1(salt.toHex()));
    q.exec();
    q.bind(1, QStringLiteral("pwd_hash"));
    q.bind(2, hashPassword(salt, password));
    q.exec();
}

std::pair<QString, QString> DatabaseImpl::storedPassword()
{
    QString salt, hash;
    if (!findTableRaw(QStringLiteral("dao_properties")))
        return {salt, hash};
    Stmt q(db, QStringLiteral("SELECT name, value FROM dao_properties WHERE name IN "
                              "('pwd_salt','pwd_hash')"));
    while (q.step()) {
        const QString n = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 0)));
        const QString v = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 1)));
        (n == QLatin1String("pwd_salt") ? salt : hash) = v;
    }
    return {salt, hash};
}

bool DatabaseImpl::checkPassword(const QString &password)
{
    const auto [salt, hash] = storedPassword();
    if (hash.isEmpty())
        return password.isEmpty();
    // A file keeps a hash only of a password that is not empty (an empty one removes it).
    if (password.isEmpty())
        return false;
    return passwordMatches(salt, hash, password);
}

void DatabaseImpl::createTableRaw(const TableDef &def)
{
    checkIdentifier(def.name());
    if (def.fields().isEmpty())
        DaoError::raise(err::InvalidArgument);
    if (findTableRaw(def.name()))
        DaoError::raise(err::TableExists, {def.name()});
    QStringList cols;
    int counters = 0;
    for (int i = 0; i < def.fields().size(); ++i) {
        const FieldDef &f = def.fields()[i];
        checkIdentifier(f.name);
        if (def.fieldIndex(f.name) != i)
            DaoError::raise(err::DuplicateFieldName, {f.name});
        if (f.autoIncrement && ++counters > 1)
            DaoError::raise(err::InvalidArgument);
        cols << columnSql(f, true);
    }
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(def.name()), cols.join(u", ")));
    for (const FieldDef &f : def.fields())
        if (f.type == FieldType::Boolean)
            for (const QString &sql : boolTriggersSql(def.name(), f.name))
                exec(sql);
    Stmt meta(db, QStringLiteral("INSERT OR REPLACE INTO dao_fields(tbl, name, type, size, "
                                 "required, zerolength, defval, autoinc) "
                                 "VALUES (?,?,?,?,?,?,?,?)"));
    for (const FieldDef &f : def.fields())
        writeFieldMeta(meta, def.name(), f);
    int seq = 0;
    for (const IndexDef &ix : def.indexes())
        createIndexRaw(def, ix, seq++);
}

void DatabaseImpl::writeFieldMeta(Stmt &meta, const QString &table, const FieldDef &f)
{
    meta.bind(1, table);
    meta.bind(2, f.name);
    meta.bind(3, int(f.type));
    meta.bind(4, f.size);
    meta.bind(5, f.required ? 1 : 0);
    meta.bind(6, f.allowZeroLength ? 1 : 0);
    meta.bind(7, f.defaultValue.isNull() ? QVariant() : coerceValue(f, f.defaultValue));
    meta.bind(8, f.autoIncrement ? 1 : 0);
    meta.exec();
}

void DatabaseImpl::createIndexRaw(const TableDef &def, const IndexDef &ixIn, int seq)
{
    IndexDef ix = ixIn;
    if (ix.primary)
        ix.unique = true;
    checkIdentifier(ix.name);
    if (ix.fields.isEmpty())
        DaoError::raise(err::InvalidArgument);
    {
        Stmt q(db, QStringLiteral("SELECT isprimary, name FROM dao_indexes WHERE tbl = ?"));
        q.bind(1, def.name());
        while (q.step()) {
            const QString n = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 1)));
            if (n.compare(ix.name, Qt::CaseInsensitive) == 0)
                DaoError::raise(err::ObjectExists, {ix.name});
            if (ix.primary && sqlite3_column_int(q.get(), 0) != 0)
                DaoError::raise(err::PrimaryKeyExists);
        }
    }
    QStringList parts;
    for (const IndexField &f : ix.fields) {
        const FieldDef *fd = def.findField(f.name);
        if (!fd)
            DaoError::raise(err::ItemNotFound);
        parts << quoteIdent(fd->name) + (f.descending ? QStringLiteral(" DESC") : QString());
    }
    // A primary key on the counter alone is the row id itself: no separate index needed.
    QString sqlName;
    const bool onCounter = ix.fields.size() == 1 && !ix.fields[0].descending &&
                           def.findField(ix.fields[0].name)->autoIncrement;
    if (!onCounter) {
        sqlName = def.name() + QLatin1Char('.') + ix.name;
        exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                 .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdent(sqlName),
                      quoteIdent(def.name()), parts.join(u", ")));
    }
    Stmt meta(db, QStringLiteral("INSERT INTO dao_indexes(tbl, name, sqlname, fields, isunique, "
                                 "isprimary, ignorenulls, seq) VALUES (?,?,?,?,?,?,?,?)"));
    meta.bind(1, def.name());
    meta.bind(2, ix.name);
    meta.bind(3, sqlName);
    meta.bind(4, indexFieldsText(ix));
    meta.bind(5, ix.unique ? 1 : 0);
    meta.bind(6, ix.primary ? 1 : 0);
    meta.bind(7, ix.ignoreNulls ? 1 : 0);
    meta.bind(8, seq);
    meta.exec();
}

// Runs fn inside a savepoint: definition changes are all or nothing. `changedTables` names
// the tables whose definitions fn changes (null: none, only other properties of the file):
// this handle and the process's others read again only those.
template <typename Fn>
void inSavepoint(DatabaseImpl &d, Fn fn, const QStringList *changedTables = nullptr)
{
    // Outside a transaction the file is taken for writing first, so that the schema version
    // read before the change is the one the change starts from.
    const bool own = changedTables && !d.inTransaction();
    if (own) {
        d.waitForFileTurn();
        d.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    d.exec(QStringLiteral("SAVEPOINT dao_ddl"));
    int before = -1;
    int after = -1;
    try {
        if (changedTables)
            before = d.currentSchemaVersion();
        fn();
        if (changedTables) {
            after = d.currentSchemaVersion();
            // A change of our own definition rows alone (an index on the counter, which is the
            // row id itself) leaves SQLite's schema as it was: the schema version is moved all
            // the same, as what every handle and workstation goes by.
            if (after == before) {
                d.exec(QStringLiteral("DROP TABLE IF EXISTS dao_cookie; "
                                      "CREATE TABLE dao_cookie(x); DROP TABLE dao_cookie"));
                after = d.currentSchemaVersion();
            }
        }
        d.exec(QStringLiteral("RELEASE dao_ddl"));
        if (own)
            d.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(d.db, "ROLLBACK TO dao_ddl; RELEASE dao_ddl", nullptr, nullptr, nullptr);
        if (own && d.inTransaction())
            sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
        d.dropCaches();
        throw;
    }
    if (changedTables)
        d.definitionsChanged(*changedTables, before, after);
    else
        d.dropCaches();
    d.changed();
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Database

detail::DatabaseImpl &Database::d() const
{
    if (!m_d)
        DaoError::raise(err::ObjectNotSet);
    m_d->checkOpen();
    return *m_d;
}

Database Database::open(const QString &path, const OpenOptions &options)
{
    return Database(openImpl(path, options, false));
}

Database Database::open(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    return open(path, OpenOptions{exclusive, readOnly, connect});
}

Database Database::create(const QString &path, const QString &connect)
{
    return Database(openImpl(path, OpenOptions{false, false, connect}, true));
}

bool Database::isOpen() const { return m_d && m_d->db; }

void Database::close()
{
    if (m_d)
        m_d->closeConnection();
}

QString Database::path() const { return m_d ? m_d->path : QString(); }
bool Database::isExclusive() const { return m_d && m_d->exclusive; }

bool Database::makeShared() const
{
    auto &dd = d();
    if (!dd.exclusive || !dd.locks || !dd.db || dd.transLevel > 0 || dd.inTransaction())
        return false;
    for (const auto &w : dd.recordsets)
        if (!w.expired())
            return false;
    if (!shareGate(*dd.locks, dd.handleId))
        return false;
    dd.exclusive = false;
    return true;
}
bool Database::isReadOnly() const { return m_d && m_d->readOnly; }

QStringList Database::tableNames() const
{
    auto &dd = d();
    QStringList names;
    Stmt q(dd.db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"));
    while (q.step()) {
        const QString n = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 0)));
        if (!isPrivateTable(n))
            names << n;
    }
    return names;
}

bool Database::hasTable(const QString &name) const
{
    auto &dd = d();
    return !isPrivateTable(name) && dd.findTableRaw(name);
}

TableDef Database::tableDef(const QString &name) const
{
    auto &dd = d();
    // The check and a definition read from the file in one read transaction.
    const DatabaseImpl::HeldRead read(dd);
    auto t = dd.findTable(name);
    if (!t)
        DaoError::raise(err::ItemNotFound);
    return t->def;
}

void Database::createTable(const TableDef &def) const
{
    auto &dd = d();
    dd.checkWritable();
    const QStringList changed{def.name()};
    inSavepoint(dd, [&] { dd.createTableRaw(def); }, &changed);
}

void Database::deleteTable(const QString &name) const
{
    auto &dd = d();
    dd.checkWritable();
    dd.reloadSchemaIfChanged();
    // Only the name the file stores is needed, not the table's whole definition.
    const QString stored = storedTableName(dd, name);
    if (stored.isEmpty())
        DaoError::raise(err::ItemNotFound);
    TableChange change(dd.locks.get(), dd.handleId, stored);
    const QStringList changed{name, stored};
    inSavepoint(dd, [&] {
        dd.exec(QStringLiteral("DROP TABLE %1").arg(quoteIdent(stored)));
        Stmt a(dd.db, QStringLiteral("DELETE FROM dao_fields WHERE tbl = ?"));
        a.bind(1, stored);
        a.exec();
        Stmt b(dd.db, QStringLiteral("DELETE FROM dao_indexes WHERE tbl = ?"));
        b.bind(1, stored);
        b.exec();
    }, &changed);
}

void Database::renameTable(const QString &from, const QString &to) const
{
    auto &dd = d();
    dd.checkWritable();
    dd.reloadSchemaIfChanged();
    auto t = dd.findTable(from);
    if (!t)
        DaoError::raise(err::ItemNotFound);
    checkIdentifier(to);
    if (dd.findTableRaw(to) && from.compare(to, Qt::CaseInsensitive) != 0)
        DaoError::raise(err::TableExists, {to});
    TableChange change(dd.locks.get(), dd.handleId, t->def.name());
    const QStringList changed{from, to, t->def.name()};
    inSavepoint(dd, [&] {
        for (const FieldDef &f : t->def.fields())
            if (f.type == FieldType::Boolean)
                for (const QString &sql : dropBoolTriggersSql(t->def.name(), f.name))
                    dd.exec(sql);
        dd.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(t->quotedName, quoteIdent(to)));
        for (const FieldDef &f : t->def.fields())
            if (f.type == FieldType::Boolean)
                for (const QString &sql : boolTriggersSql(to, f.name))
                    dd.exec(sql);
        for (const char *tbl : {"dao_fields", "dao_indexes"}) {
            Stmt a(dd.db, QStringLiteral("UPDATE %1 SET tbl = ? WHERE tbl = ?").arg(QLatin1String(tbl)));
            a.bind(1, to);
            a.bind(2, t->def.name());
            a.exec();
        }
    }, &changed);
}

void Database::appendField(const QString &table, const FieldDef &field) const
{
    auto &dd = d();
    auto t = dd.tableToChange(table);
    checkIdentifier(field.name);
    if (t->def.findField(field.name))
        DaoError::raise(err::DuplicateFieldName, {field.name});
    if (field.autoIncrement)
        DaoError::raise(err::OperationNotSupported);
    TableChange change(dd.locks.get(), dd.handleId, t->def.name());
    const QStringList changed{table, t->def.name()};
    inSavepoint(dd, [&] {
        dd.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                    .arg(t->quotedName, columnSql(field, false)));
        if (field.type == FieldType::Boolean)
            for (const QString &sql : boolTriggersSql(t->def.name(), field.name))
                dd.exec(sql);
        Stmt meta(dd.db, QStringLiteral("INSERT OR REPLACE INTO dao_fields(tbl, name, type, size, "
                                        "required, zerolength, defval, autoinc) "
                                        "VALUES (?,?,?,?,?,?,?,?)"));
        dd.writeFieldMeta(meta, t->def.name(), field);
    }, &changed);
}

void Database::deleteField(const QString &table, const QString &field) const
{
    auto &dd = d();
    auto t = dd.tableToChange(table);
    const FieldDef *f = t->def.findField(field);
    if (!f)
        DaoError::raise(err::ItemNotFound);
    for (const IndexDef &ix : t->def.indexes())
        for (const IndexField &p : ix.fields)
            if (p.name.compare(field, Qt::CaseInsensitive) == 0)
                DaoError::raise(err::FieldInIndex, {f->name});
    if (t->def.fields().size() == 1)
        DaoError::raise(err::InvalidArgument);
    TableChange change(dd.locks.get(), dd.handleId, t->def.name());
    const QString name = f->name;
    const QStringList changed{table, t->def.name()};
    inSavepoint(dd, [&] {
        if (f->autoIncrement) {
            // SQLite cannot drop a row-id column in place: rebuild the table without it.
            TableDef def = t->def;
            def.fields().removeAt(def.fieldIndex(name));
            dd.rebuildTable(*t, def);
        } else {
            for (const QString &sql : dropBoolTriggersSql(t->def.name(), name))
                dd.exec(sql);
            dd.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                        .arg(t->quotedName, quoteIdent(name)));
        }
        Stmt a(dd.db, QStringLiteral("DELETE FROM dao_fields WHERE tbl = ? AND name = ?"));
        a.bind(1, t->def.name());
        a.bind(2, name);
        a.exec();
    }, &changed);
}

void detail::DatabaseImpl::rebuildTable(const TableInfo &t, const TableDef &newDef)
{
    const QString tmp = QStringLiteral("dao_rebuild_") + t.def.name();
    QStringList cols;
    for (const FieldDef &f : newDef.fields())
        cols << quoteIdent(f.name);
    for (const FieldDef &f : t.def.fields())
        for (const QString &sql : dropBoolTriggersSql(t.def.name(), f.name))
            exec(sql);
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(t.quotedName, quoteIdent(tmp)));
    Stmt a(db, QStringLiteral("DELETE FROM dao_indexes WHERE tbl = ?"));
    a.bind(1, t.def.name());
    a.exec();
    Stmt b(db, QStringLiteral("DELETE FROM dao_fields WHERE tbl = ?"));
    b.bind(1, t.def.name());
    b.exec();
    // Index names belong to the old table; drop them before they are made again.
    for (const QString &sqlName : t.indexSqlNames)
        if (!sqlName.isEmpty())
            exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteIdent(sqlName)));
    createTableRaw(newDef);
    exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3")
             .arg(quoteIdent(newDef.name()), cols.join(u", "), quoteIdent(tmp)));
    exec(QStringLiteral("DROP TABLE %1").arg(quoteIdent(tmp)));
}

void Database::renameField(const QString &table, const QString &from, const QString &to) const
{
    auto &dd = d();
    auto t = dd.tableToChange(table);
    const FieldDef *f = t->def.findField(from);
    if (!f)
        DaoError::raise(err::ItemNotFound);
    checkIdentifier(to);
    if (t->def.findField(to) && from.compare(to, Qt::CaseInsensitive) != 0)
        DaoError::raise(err::DuplicateFieldName, {to});
    TableChange change(dd.locks.get(), dd.handleId, t->def.name());
    const QString oldName = f->name;
    const QStringList changed{table, t->def.name()};
    inSavepoint(dd, [&] {
        const bool isBool = f->type == FieldType::Boolean;
        if (isBool)
            for (const QString &sql : dropBoolTriggersSql(t->def.name(), oldName))
                dd.exec(sql);
        dd.exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                    .arg(t->quotedName, quoteIdent(oldName), quoteIdent(to)));
        if (isBool)
            for (const QString &sql : boolTriggersSql(t->def.name(), to))
                dd.exec(sql);
        Stmt a(dd.db, QStringLiteral("UPDATE dao_fields SET name = ? WHERE tbl = ? AND name = ?"));
        a.bind(1, to);
        a.bind(2, t->def.name());
        a.bind(3, oldName);
        a.exec();
        for (const IndexDef &ix : t->def.indexes()) {
            IndexDef changedIx = ix;
            bool touched = false;
            for (IndexField &p : changedIx.fields) {
                if (p.name.compare(oldName, Qt::CaseInsensitive) == 0) {
                    p.name = to;
                    touched = true;
                }
            }
            if (!touched)
                continue;
            Stmt u(dd.db, QStringLiteral("UPDATE dao_indexes SET fields = ? WHERE tbl = ? AND "
                                         "name = ?"));
            u.bind(1, indexFieldsText(changedIx));
            u.bind(2, t->def.name());
            u.bind(3, ix.name);
            u.exec();
        }
    }, &changed);
}

void Database::createIndex(const QString &table, const IndexDef &index) const
{
    auto &dd = d();
    auto t = dd.tableToChange(table);
    TableChange change(dd.locks.get(), dd.handleId, t->def.name());
    const QStringList changed{table, t->def.name()};
    inSavepoint(
        dd, [&] { dd.createIndexRaw(t->def, index, int(t->def.indexes().size())); }, &changed);
}

void Database::deleteIndex(const QString &table, const QString &index) const
{
    auto &dd = d();
    auto t = dd.tableToChange(table);
    int at = -1;
    for (int i = 0; i < t->def.indexes().size(); ++i)
        if (t->def.indexes()[i].name.compare(index, Qt::CaseInsensitive) == 0)
            at = i;
    if (at < 0)
        DaoError::raise(err::ItemNotFound);
    TableChange change(dd.locks.get(), dd.handleId, t->def.name());
    const QStringList changed{table, t->def.name()};
    inSavepoint(dd, [&] {
        const QString sqlName = t->indexSqlNames[size_t(at)];
        if (!sqlName.isEmpty())
            dd.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteIdent(sqlName)));
        Stmt a(dd.db, QStringLiteral("DELETE FROM dao_indexes WHERE tbl = ? AND name = ?"));
        a.bind(1, t->def.name());
        a.bind(2, t->def.indexes()[at].name);
        a.exec();
    }, &changed);
}

void Database::copyTableDef(const Database &source, const QString &table,
                            const QString &newName) const
{
    TableDef def = source.tableDef(table);
    if (!newName.isEmpty())
        def.setName(newName);
    for (FieldDef &f : def.fields())
        f.ordinalPosition = -1;
    createTable(def);
}

// --- Transactions ----------------------------------------------------------------------------

namespace detail {

// Rows of one table a transaction keeps locked one by one; beyond them the table is marked.
constexpr int kRowsLockedOneByOne = 256;
// How long a statement waits for a row another holds before it fails with 3260.
constexpr int kStatementWaitMs = 250;
// The same when nobody waits for the file, and for a statement of its own waiting in line.
constexpr int kStatementWaitLongMs = 2000;

int *DatabaseImpl::rowCountToKeep(quint64 off, quint64 bulk)
{
    // A handle holding the file exclusively has nobody to keep out until it ends.
    if (!locks || exclusive || !inTransaction() || tx.rowSet.contains(off))
        return nullptr;
    int &n = tx.rowsPerTable[bulk];
    if (n >= kRowsLockedOneByOne) {
        // Each further lock would cost as much as all those held: the table is marked instead,
        // before the row's own lock is given back.
        if (n == kRowsLockedOneByOne) {
            enterBulk(*locks, handleId, bulk);
            tx.bulks.push_back(bulk);
            ++n;
        }
        return nullptr;
    }
    return &n;
}

bool DatabaseImpl::keepHeldRowLock(quint64 off, quint64 bulk)
{
    int *n = rowCountToKeep(off, bulk);
    if (!n)
        return false;
    tx.rowSet.insert(off); // the caller's hold, now the transaction's
    tx.rows.push_back(off);
    ++*n;
    return true;
}

void DatabaseImpl::releaseTransactionLocks()
{
    if (locks) {
        releaseRows(*locks, handleId, tx.rows);
        for (const quint64 b : tx.bulks)
            leaveBulkAt(*locks, handleId, b);
    }
    tx = {};
}

[[gnu::hot]] const std::vector<quint64> *DatabaseImpl::tablesWritten(sqlite3_stmt *s)
{
    // Only while this handle writes the file: nobody else can change the definitions then, so
    // the version is looked at once per transaction.
    if (!writingFile())
        return nullptr;
    if (writesCheckedIn != txSerial) {
        const int version = currentSchemaVersion();
        if (version != writesVersion)
            clearStmtWrites();
        writesVersion = version;
        writesCheckedIn = txSerial;
    }
    if (s == lastWritesStmt)
        return lastWrites;
    if (auto it = stmtWrites.constFind(s); it != stmtWrites.constEnd()) {
        lastWritesStmt = s;
        lastWrites = &*it;
        return lastWrites;
    }
    // Prepared again under the authorizer, which reports every table the program writes
    // (triggers included); the statement itself runs under these same definitions.
    std::vector<std::string> seen;
    writesSeen = &seen;
    sqlite3_stmt *probe = nullptr;
    const int rc = sqlite3_prepare_v3(db, sqlite3_sql(s), -1, 0, &probe, nullptr);
    writesSeen = nullptr;
    sqlite3_finalize(probe);
    if (rc != SQLITE_OK || seen.empty())
        return nullptr;
    std::vector<quint64> tables;
    for (const std::string &t : seen) {
        const quint64 off = bulkLockOffset(QString::fromUtf8(t.data(), qsizetype(t.size())));
        if (std::find(tables.begin(), tables.end(), off) == tables.end())
            tables.push_back(off);
    }
    lastWritesStmt = s;
    lastWrites = &*stmtWrites.insert(s, std::move(tables));
    return lastWrites;
}

namespace {

// The rows an UPDATE or DELETE changed, as SQLite reports them while it runs.
// A statement's changed rows are usually few, of one table: kept without a block of their own.
struct ChangedRows {
    QVarLengthArray<std::string, 2> tables;
    QVarLengthArray<std::pair<int, qint64>, 16> rows; // table index, rowid
};

void collectChangedRow(void *p, int op, const char *, const char *table, sqlite3_int64 rowid)
{
    if (op == SQLITE_INSERT)
        return;
    auto &c = *static_cast<ChangedRows *>(p);
    int t = int(c.tables.size()) - 1;
    if (t < 0 || c.tables[size_t(t)] != table) {
        t = 0;
        while (t < int(c.tables.size()) && c.tables[size_t(t)] != table)
            ++t;
        if (t == int(c.tables.size()))
            c.tables.emplace_back(table);
    }
    c.rows.emplace_back(t, rowid);
}

// The rows an INSERT adds, as SQLite reports them while it runs (see TxLocks::inserted); past
// the transaction's cap nothing more is kept.
struct InsertedRows {
    std::vector<std::pair<std::string, quint64>> tables; // name, table mark
    std::vector<std::pair<quint64, qint64>> rows;        // table mark, rowid
};

void collectInsertedRow(void *p, int op, const char *, const char *table, sqlite3_int64 rowid)
{
    auto &c = *static_cast<InsertedRows *>(p);
    if (op != SQLITE_INSERT || c.rows.size() >= 4096)
        return;
    auto t = c.tables.rbegin();
    while (t != c.tables.rend() && t->first != table)
        ++t;
    const quint64 bulk = t != c.tables.rend()
                             ? t->second
                             : c.tables.emplace_back(table, bulkLockOffset(QString::fromUtf8(table)))
                                   .second;
    c.rows.emplace_back(bulk, rowid);
}

// Whether a statement's text begins as an INSERT whose rows are all new: not one that may
// replace an existing row under the same row id (REPLACE, INSERT OR REPLACE).
bool insertsNewRowsText(const QString &sql)
{
    int i = 0;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    const QStringView rest = QStringView(sql).mid(i);
    if (rest.left(6).compare(u"INSERT", Qt::CaseInsensitive) != 0)
        return false;
    int j = 6;
    while (j < rest.size() && rest[j].isSpace())
        ++j;
    if (rest.mid(j, 2).compare(u"OR", Qt::CaseInsensitive) != 0 ||
        (j + 2 < rest.size() && !rest[j + 2].isSpace()))
        return true;
    j += 2;
    while (j < rest.size() && rest[j].isSpace())
        ++j;
    return rest.mid(j, 6).compare(u"IGNORE", Qt::CaseInsensitive) == 0;
}

// Whether a statement's text begins as one that may change existing rows: UPDATE, DELETE, or
// WITH before either.
bool changesRowsText(const QString &sql)
{
    int i = 0;
    while (i < sql.size() && (sql[i].isSpace() || sql[i] == QLatin1Char('(')))
        ++i;
    const QStringView head = QStringView(sql).mid(i, 6);
    return head.compare(u"UPDATE", Qt::CaseInsensitive) == 0 ||
           head.compare(u"DELETE", Qt::CaseInsensitive) == 0 ||
           head.left(4).compare(u"WITH", Qt::CaseInsensitive) == 0;
}

// Runs a statement that may change rows inside a savepoint and, before it is kept, locks the
// rows it changed: 3260 and nothing changed when another handle or workstation holds one.
// Few rows are locked one by one; many mark their table (see enterBulk). The locks are freed
// once the statement is committed, or kept with the open transaction's.
//
// A statement of its own (no transaction open) never waits for a row while it holds the file:
// the row's holder may be waiting for the file to write it. It gives the file back, waits in
// line for the row, and runs again holding it.
[[gnu::hot]] int stepChangingRows(DatabaseImpl &dd, sqlite3_stmt *s, const QString &sql)
{
    // Inside a write of its own, a statement writing only tables this transaction has marked
    // cannot be refused while nobody else holds a row: an editor coming later is not writing
    // (this handle is), so it looks for the marks and keeps off. Neither a savepoint nor row
    // locks are then needed: the marks stay until the transaction ends. Nobody else holding a
    // row once the marks stand is enough: whoever takes one later meets the marks.
    if (!dd.tx.bulks.empty()) {
        const std::vector<quint64> *written = dd.tablesWritten(s);
        const auto marked = [&](quint64 t) {
            return std::find(dd.tx.bulks.begin(), dd.tx.bulks.end(), t) != dd.tx.bulks.end();
        };
        if (written && std::all_of(written->begin(), written->end(), marked) &&
            (dd.tx.marksClear == dd.tx.bulks.size() ||
             !anyRowHeldByOther(*dd.locks, dd.handleId))) {
            dd.tx.marksClear = dd.tx.bulks.size();
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            }
            dd.leaveFileLine();
            if (rc != SQLITE_DONE)
                throwSqlite(dd.db, rc, sql);
            return sqlite3_changes(dd.db);
        }
    }
    const bool alone = !dd.inTransaction();
    QVarLengthArray<quint64, 16> rows;
    QVarLengthArray<quint64, 16> rowTables; // the table mark of each of `rows`
    std::vector<quint64> bulks;
    auto freeTaken = [&] {
        releaseRows(*dd.locks, dd.handleId, rows.constData(), size_t(rows.size()));
        rowTables.clear();
        for (const quint64 b : bulks)
            leaveBulkAt(*dd.locks, dd.handleId, b);
        rows.clear();
        bulks.clear();
    };
    // A row this statement found held, to be waited for with the file given back.
    struct WaitForRow {
        quint64 off;
        quint64 bulk;
    };
    QElapsedTimer sinceFirstWait;
    int n = 0;
    // Takes the locks of the rows the statement changed (3260 when another holds one, or
    // WaitForRow for a statement of its own). Only the lock file is asked: the commit hook
    // runs it.
    const auto lockChanged = [&](ChangedRows &changed) {
        dd.leaveFileLine(); // the file is got: its place in line goes before any wait here
        std::sort(changed.rows.begin(), changed.rows.end());
        changed.rows.erase(std::unique(changed.rows.begin(), changed.rows.end()),
                           changed.rows.end());
        size_t i = 0;
        const size_t count = size_t(changed.rows.size());
        while (i < count) {
            const int t = changed.rows[i].first;
            size_t end = i;
            while (end < count && changed.rows[end].first == t)
                ++end;
            const std::string &raw = changed.tables[size_t(t)];
            if (raw != dd.changedTableRaw) { // no table is named ""
                dd.changedTableName = QString::fromStdString(raw);
                dd.changedTableBulk = bulkLockOffset(dd.changedTableName);
                dd.changedTableRaw = raw;
            }
            const QString table = dd.changedTableName;
            const quint64 bulk = dd.changedTableBulk;
            const bool many =
                int(end - i) + dd.tx.rowsPerTable.value(bulk) > kRowsLockedOneByOne;
            if (many) {
                if (std::find(bulks.begin(), bulks.end(), bulk) == bulks.end()) {
                    enterBulk(*dd.locks, dd.handleId, bulk);
                    bulks.push_back(bulk);
                }
                // Marked first, then looked at: nobody else holding any row at all (the
                // usual case) spares a look at each row.
                if (!anyRowHeldByOther(*dd.locks, dd.handleId)) {
                    i = end;
                    continue;
                }
            }
            // Taken from the highest place in the lock file down: the system keeps a
            // description's locks in order of place, and a new one near the front of them
            // costs least.
            QVarLengthArray<quint64, 16> offsets;
            offsets.reserve(qsizetype(end - i));
            for (; i < end; ++i)
                if (!dd.insertedHere(bulk, changed.rows[i].second))
                    offsets.push_back(rowLockOffset(table, changed.rows[i].second));
            std::sort(offsets.begin(), offsets.end(), std::greater<>());
            if (!many && offsets.size() >= 2) {
                // A table's rows of consecutive ids sit side by side: such a run is taken
                // with one call while nobody else is in the way. Those not taken so are
                // asked for one by one below.
                QVarLengthArray<quint64, 16> rest;
                qsizetype k = 0;
                while (k < offsets.size()) {
                    qsizetype e = k + 1;
                    while (e < offsets.size() && offsets[e] + 1 == offsets[e - 1])
                        ++e;
                    if (e - k >= 2 &&
                        lockRowRunAt(*dd.locks, dd.handleId, offsets[e - 1], size_t(e - k))) {
                        for (qsizetype j = k; j < e; ++j) {
                            rows.push_back(offsets[j]);
                            rowTables.push_back(bulk);
                        }
                    } else {
                        rest.append(offsets.constData() + k, e - k);
                    }
                    k = e;
                }
                offsets = rest;
            }
            for (const quint64 off : offsets) {
                if (!many && std::find(rows.begin(), rows.end(), off) != rows.end())
                    continue; // taken while waiting, before this run
                // A holder that has just committed frees its rows a moment later: waited
                // for briefly, so that two workstations' statements on one row do not
                // fail. Inside a transaction the file stays held meanwhile, so the wait is
                // short while another workstation waits for the file (it may be the row's
                // holder), longer otherwise (a holder slow to let go on a loaded machine).
                QElapsedTimer waited; // from the first refusal
                const auto waitedEnough = [&] {
                    if (!waited.isValid())
                        waited.start();
                    const int limit = someoneAhead(*dd.locks, kFileTurn) ? kStatementWaitMs
                                                                         : kStatementWaitLongMs;
                    return waited.elapsed() >= limit;
                };
                for (;;) {
                    if (!many) {
                        try {
                            lockRowAt(*dd.locks, dd.handleId, off);
                            rows.push_back(off);
                            rowTables.push_back(bulk);
                            break;
                        } catch (const DaoError &e) {
                            if (e.number() != err::RowLocked)
                                throw;
                            if (alone)
                                throw WaitForRow{off, bulk};
                            if (waitedEnough())
                                throw;
                        }
                    } else if (!rowHeldByOther(*dd.locks, dd.handleId, off)) {
                        break;
                    } else if (waitedEnough()) {
                        DaoError::raise(err::RowLocked);
                    }
                    usleep(200);
                }
            }
        }
    };
    // A statement of its own commits as it ends: its rows are locked by the commit hook just
    // before, and a row found held turns the commit into a rollback. No savepoint is needed
    // around it: the statement is its own transaction.
    struct Gate {
        const decltype(lockChanged) *lock;
        ChangedRows *changed;
        std::optional<WaitForRow> waitFor;
        std::exception_ptr error;
        static bool check(void *p)
        {
            auto &g = *static_cast<Gate *>(p);
            try {
                (*g.lock)(*g.changed);
                return true;
            } catch (const WaitForRow &w) {
                g.waitFor = w;
            } catch (...) {
                g.error = std::current_exception();
            }
            return false;
        }
    };
    for (;;) {
        ChangedRows changed;
        std::optional<WaitForRow> waitFor;
        if (alone) {
            Gate gate{&lockChanged, &changed, std::nullopt, nullptr};
            dd.beforeCommit = &Gate::check;
            dd.beforeCommitArg = &gate;
            sqlite3_update_hook(dd.db, collectChangedRow, &changed);
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            }
            sqlite3_update_hook(dd.db, nullptr, nullptr);
            dd.beforeCommit = nullptr;
            dd.beforeCommitArg = nullptr;
            dd.leaveFileLine();
            if (rc == SQLITE_DONE) {
                n = sqlite3_changes(dd.db);
                break;
            }
            if (!gate.waitFor) {
                // Rolled back by SQLite: the statement failed, or a row was refused.
                try {
                    if (gate.error)
                        std::rethrow_exception(gate.error);
                    throwSqlite(dd.db, rc, sql);
                } catch (...) {
                    sqlite3_reset(s);
                    freeTaken();
                    throw;
                }
            }
            waitFor = gate.waitFor;
        } else {
            dd.runKept(dd.savepointStmt, "SAVEPOINT dao_stmt");
            try {
                sqlite3_update_hook(dd.db, collectChangedRow, &changed);
                int rc;
                while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                }
                dd.leaveFileLine();
                sqlite3_update_hook(dd.db, nullptr, nullptr);
                if (rc != SQLITE_DONE)
                    throwSqlite(dd.db, rc, sql);
                n = sqlite3_changes(dd.db);
                lockChanged(changed);
                dd.runKept(dd.releaseStmt, "RELEASE dao_stmt");
            } catch (...) {
                sqlite3_update_hook(dd.db, nullptr, nullptr);
                dd.leaveFileLine();
                sqlite3_reset(s);
                sqlite3_exec(dd.db, "ROLLBACK TO dao_stmt; RELEASE dao_stmt", nullptr, nullptr,
                             nullptr);
                freeTaken();
                throw;
            }
        }
        if (!waitFor)
            break;
        // The statement of its own rolled back, the file given back, the row waited for in
        // line; then the statement runs again.
        sqlite3_reset(s);
        if (!sinceFirstWait.isValid())
            sinceFirstWait.start();
        for (;;) {
            try {
                lockRowAt(*dd.locks, dd.handleId, waitFor->off);
                rows.push_back(waitFor->off);
                rowTables.push_back(waitFor->bulk);
                break;
            } catch (const DaoError &e) {
                if (e.number() != err::RowLocked || sinceFirstWait.elapsed() >= kStatementWaitLongMs) {
                    freeTaken();
                    throw;
                }
            }
            usleep(200);
        }
    }
    if (!dd.inTransaction()) {
        freeTaken();
        return n;
    }
    // Kept with the transaction's: one hold of each row and table.
    // Counted per table, so that a transaction of many small statements marks the table once
    // its rows are many, as one large statement does, instead of holding ever more row locks.
    QVarLengthArray<quint64, 16> extra;
    for (qsizetype j = 0; j < rows.size(); ++j) {
        const quint64 off = rows[j];
        if (dd.tx.rowSet.contains(off)) {
            extra.push_back(off);
        } else {
            dd.tx.rowSet.insert(off);
            dd.tx.rows.push_back(off);
            ++dd.tx.rowsPerTable[rowTables[j]];
        }
    }
    releaseRows(*dd.locks, dd.handleId, extra.constData(), size_t(extra.size()));
    for (const quint64 b : bulks) {
        if (std::find(dd.tx.bulks.begin(), dd.tx.bulks.end(), b) != dd.tx.bulks.end())
            leaveBulkAt(*dd.locks, dd.handleId, b);
        else
            dd.tx.bulks.push_back(b);
    }
    return n;
}

// The table of a "DELETE FROM T" that deletes every row (no WHERE, nothing after the name).
QString wholeTableDelete(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*DELETE\\s+FROM\\s+(\\[[^\\]]+\\]|\"[^\"]+\"|[A-Za-z_][A-Za-z0-9_@$]*)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return {};
    QString t = m.captured(1);
    if (t.startsWith(QLatin1Char('[')) || t.startsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    return t;
}

// A DELETE of every row of a table while nobody else holds a row: the table is marked first
// (row editors elsewhere see the mark and keep off), then the rows go at once, without
// visiting each one to lock it. -1 when someone holds a row somewhere: the caller deletes
// row by row, waiting for or refusing on the rows held.
//
// The mark is made only while this handle writes the file: an editor inside a write of its own
// does not look for marks (no other write can be open then), so a mark must never stand
// before its delete has the file. A statement of its own therefore takes the file first.
int deleteWholeTable(DatabaseImpl &dd, const QString &sql, const QString &table)
{
    const bool own = !dd.inTransaction();
    if (!own && !dd.writingFile())
        return -1; // a deferred transaction of the caller's: row by row, marked once written
    if (own)
        dd.run(QStringLiteral("BEGIN IMMEDIATE"));
    // Ends the transaction taken here: nothing changed yet is committed as it is (a rollback
    // would end the reads still open on this handle).
    const auto endOwn = [&](bool failed) {
        if (!own || sqlite3_get_autocommit(dd.db))
            return;
        if (failed)
            sqlite3_exec(dd.db, "ROLLBACK", nullptr, nullptr, nullptr);
        else
            dd.run(QStringLiteral("COMMIT"));
    };
    const quint64 bulk = bulkLockOffset(table);
    try {
        enterBulk(*dd.locks, dd.handleId, bulk);
    } catch (...) {
        endOwn(true);
        throw;
    }
    if (anyRowHeldByOther(*dd.locks, dd.handleId)) {
        leaveBulkAt(*dd.locks, dd.handleId, bulk);
        endOwn(false);
        return -1;
    }
    int n = 0;
    try {
        // Prepared apart from the row-by-row form of the same text (the authorizer decides
        // the plan when the statement is prepared).
        sqlite3_stmt *s = dd.cached(sql + QStringLiteral(" /* every row */"));
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        dd.leaveFileLine();
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            throwSqlite(dd.db, rc, sql);
        n = sqlite3_changes(dd.db);
        endOwn(false);
    } catch (...) {
        endOwn(true);
        leaveBulkAt(*dd.locks, dd.handleId, bulk);
        throw;
    }
    // Kept with the transaction's marks, as a large statement's are.
    if (!dd.inTransaction() ||
        std::find(dd.tx.bulks.begin(), dd.tx.bulks.end(), bulk) != dd.tx.bulks.end())
        leaveBulkAt(*dd.locks, dd.handleId, bulk);
    else
        dd.tx.bulks.push_back(bulk);
    return n;
}

} // namespace
} // namespace detail

void Database::beginTrans() const
{
    auto &dd = d();
    if (dd.transLevel == 0) {
        if (!dd.inTransaction())
            dd.releaseTransactionLocks(); // of one the engine ended by itself
        ++dd.txSerial;
        dd.waitForFileTurn();
        dd.run(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        dd.run(QStringLiteral("SAVEPOINT dao_t%1").arg(dd.transLevel));
    }
    ++dd.transLevel;
}

void Database::commitTrans() const
{
    auto &dd = d();
    if (dd.transLevel == 0)
        DaoError::raise(err::TransactionNotStarted);
    if (dd.transLevel == 1) {
        // Definition changes of the transaction, for the other handles once committed.
        const bool changedDefinitions = dd.definitionsChangedInTransaction;
        const int base = dd.definitionsBaseVersion;
        const QStringList changedTables = dd.definitionsChangedTables;
        dd.run(QStringLiteral("COMMIT"));
        ++dd.txSerial;
        dd.releaseTransactionLocks();
        if (changedDefinitions)
            shareDefinitionsChange(dd, changedTables, base, dd.schemaVersion);
    } else {
        dd.run(QStringLiteral("RELEASE dao_t%1").arg(dd.transLevel - 1));
    }
    --dd.transLevel;
    // Nothing this connection reads changes by it; other handles see the rows now.
    if (dd.locks)
        dd.locks->bumpEpoch();
}

void Database::rollback() const
{
    auto &dd = d();
    if (dd.transLevel == 0)
        DaoError::raise(err::TransactionNotStarted);
    // Definitions made inside the transaction are gone too: what was kept of them goes. A
    // transaction that changed none (no change of its own, the file's schema where the kept
    // definitions stand) keeps them, and its prepared statements, as a commit does.
    bool keep = false;
    if (dd.transLevel == 1) {
        keep = !dd.definitionsChangedInTransaction && dd.schemaVersion >= 0 &&
               dd.currentSchemaVersion() == dd.schemaVersion;
        ++dd.txSerial;
        dd.exec(QStringLiteral("ROLLBACK"));
        dd.releaseTransactionLocks();
    } else
        dd.exec(QStringLiteral("ROLLBACK TO dao_t%1; RELEASE dao_t%1").arg(dd.transLevel - 1));
    --dd.transLevel;
    if (!keep)
        dd.dropCaches();
    dd.changed();
}

int Database::transactionLevel() const { return m_d && m_d->db ? m_d->transLevel : 0; }

Transaction::Transaction(const Database &db) : m_db(db) { m_db.beginTrans(); }

Transaction::~Transaction()
{
    if (m_active) {
        try {
            m_db.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        DaoError::raise(err::TransactionNotStarted);
    m_active = false;
    m_db.commitTrans();
}

void Transaction::rollback()
{
    if (!m_active)
        DaoError::raise(err::TransactionNotStarted);
    m_active = false;
    m_db.rollback();
}

// --- Password and presence -------------------------------------------------------------------

void Database::newPassword(const QString &oldPassword, const QString &newPassword) const
{
    auto &dd = d();
    dd.checkWritable();
    if (!dd.exclusive)
        DaoError::raise(err::PasswordChangeRefused);
    if (!dd.checkPassword(oldPassword))
        DaoError::raise(err::WrongPassword);
    inSavepoint(dd, [&] { dd.setPasswordRaw(newPassword); });
}

bool Database::othersPresent() const
{
    auto &dd = d();
    return dd.locks && othersInGate(*dd.locks);
}

// --- SQL -------------------------------------------------------------------------------------

namespace {

// The statements that change definitions or reach another file: rare, so kept apart from the
// code every plain statement runs (which then stays together in the processor's cache).
[[gnu::cold, gnu::noinline]] int executeOther(const Database &self, DatabaseImpl &dd,
                                              const Translated &tr, const QVariantList &params)
{
    int n = 0;
    switch (tr.kind) {
    case Translated::AlterDropColumn:
        self.deleteField(tr.target, tr.column);
        break;
    case Translated::AlterAddColumn:
        self.appendField(tr.target, tr.newField);
        break;
    case Translated::SelectInto: {
        if (dd.findTableRaw(tr.target))
            DaoError::raise(err::TableExists, {tr.target});
        TableDef def(tr.target);
        {
            Stmt probe(dd.db, tr.sql);
            sqlite3_stmt *s = probe.get();
            const int cols = sqlite3_column_count(s);
            for (int c = 0; c < cols; ++c) {
                const QString name = QString::fromUtf8(sqlite3_column_name(s, c));
                const char *tbl = sqlite3_column_table_name(s, c);
                const char *orig = sqlite3_column_origin_name(s, c);
                FieldDef f(name, FieldType::Double);
                bool found = false;
                if (tbl && orig) {
                    if (auto t = dd.findTable(QString::fromUtf8(tbl))) {
                        if (const FieldDef *src = t->def.findField(QString::fromUtf8(orig))) {
                            f = *src;
                            f.name = name;
                            found = true;
                        }
                    }
                }
                if (!found) {
                    const char *decl = sqlite3_column_decltype(s, c);
                    int size = 0;
                    f.type = decl ? fieldTypeFromDecl(QString::fromUtf8(decl), &size)
                                  : FieldType::Memo;
                    f.size = size;
                }
                f.ordinalPosition = -1;
                def.field(f);
            }
        }
        QStringList colNames;
        for (const FieldDef &f : def.fields())
            colNames << quoteIdent(f.name);
        const QStringList changed{tr.target};
        inSavepoint(dd, [&] {
            dd.createTableRaw(def);
            Stmt ins(dd.db, QStringLiteral("INSERT INTO %1 (%2) %3")
                                .arg(quoteIdent(def.name()), colNames.join(u", "), tr.sql));
            ins.bindAll(params);
            n = ins.exec();
        }, &changed);
        break;
    }
    case Translated::InsertIntoFile: {
        QString file = tr.target;
        if (QFileInfo(file).isRelative())
            file = QFileInfo(dd.path).absoluteDir().filePath(file);
        if (!QFileInfo::exists(file))
            DaoError::raise(err::FileNotFoundDb, {tr.target});
        Stmt att(dd.db, QStringLiteral("ATTACH DATABASE ? AS dao_ext"));
        att.bind(1, file);
        att.exec();
        try {
            Stmt s(dd.db, tr.sql);
            s.bindAll(params);
            n = s.exec();
        } catch (...) {
            sqlite3_exec(dd.db, "DETACH DATABASE dao_ext", nullptr, nullptr, nullptr);
            throw;
        }
        sqlite3_exec(dd.db, "DETACH DATABASE dao_ext", nullptr, nullptr, nullptr);
        // The other file's own handles must see the new rows at once.
        if (auto lf = lockFileFor(file, false))
            lf->bumpEpoch();
        break;
    }
    case Translated::Plain:
        break;
    }
    return n;
}

// A statement run with its values, `count` of them from `values` (`list` the caller's list
// when there is one, else nullptr). One copy of the statement path, whichever form called it.
[[gnu::hot, gnu::noinline]] int executeWith(const Database &self, DatabaseImpl &dd,
                                            const QString &sql, const QVariant *values,
                                            qsizetype count, const QVariantList *list, int options)
{
    dd.checkWritable();
    // Whatever the statement does (it may write any table, or end or roll back part of a
    // transaction), rows read before it are no longer known to be current.
    ++dd.localWrites;
    const Translated &kept = dd.translated(sql, true, (options & FailOnError) != 0);
    // A plain statement runs from the kept translation (nothing it does drops or adds to the
    // translations before it is done with it); the others change definitions, which drops them.
    std::unique_ptr<Translated> own; // on the heap: the usual case needs no room for a copy
    if (kept.kind != Translated::Plain)
        own = std::make_unique<Translated>(kept);
    const Translated &tr = own ? *own : kept;
    int n = 0;
    switch (tr.kind) {
    default:
        n = executeOther(self, dd, tr, list ? *list : QVariantList(values, values + count));
        break;
    case Translated::Plain: {
        const Translated::Shape &shape = tr.shape;
        const bool deletes = shape.deletes;
        if (dd.locks && deletes) {
            if (const QString &whole = shape.wholeTable; !whole.isEmpty()) {
                dd.waitForFileTurn();
                n = deleteWholeTable(dd, tr.sql, whole);
                if (n >= 0) {
                    dd.changed();
                    break;
                }
            }
        }
        struct DeletingRows {
            DatabaseImpl &dd;
            explicit DeletingRows(DatabaseImpl &d, bool on) : dd(d) { dd.deletingRows = on; }
            ~DeletingRows() { dd.deletingRows = false; }
        } deleting(dd, deletes);
        if (tr.stmtGen != dd.cacheGeneration || !tr.stmt) {
            tr.stmt = dd.cached(tr.sql);
            tr.stmtGen = dd.cacheGeneration;
        }
        sqlite3_stmt *s = tr.stmt;
        const bool readOnly = sqlite3_stmt_readonly(s) != 0;
        if (!readOnly)
            dd.waitForFileTurn();
        // The usual short texts are bound from here, without a block of their own.
        char texts[512];
        BindRoom room{texts, texts + sizeof texts};
        try {
            // Bound from the caller's list as it stands: no copy of each value.
            const int wanted = sqlite3_bind_parameter_count(s);
            if (count != wanted)
                throw DaoError(3061, QStringLiteral("Pocos parámetros. Se esperaba %1.")
                                         .arg(wanted));
            const QVariant *p = values;
            for (int i = 0; i < wanted; ++i)
                bindValue(s, i + 1, p[i], room);
            // A transaction begun or ended by a statement of the caller's: rows read before it
            // are no longer known to be current (see txSerial).
            const int autocommit = sqlite3_get_autocommit(dd.db);
            // Held exclusively, no row can be anybody else's: no savepoint, no row locks.
            if (dd.locks && !dd.exclusive && shape.changesRows && !readOnly) {
                n = stepChangingRows(dd, s, sql);
            } else {
                // The rows an INSERT adds inside the transaction are its own: nobody else sees
                // them before the commit, so editing them later in it takes no row lock.
                InsertedRows inserted;
                const bool noting = dd.locks && !dd.exclusive && autocommit == 0 && !readOnly &&
                                    shape.insertsNew;
                if (noting)
                    sqlite3_update_hook(dd.db, collectInsertedRow, &inserted);
                int rc;
                while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                }
                if (noting)
                    sqlite3_update_hook(dd.db, nullptr, nullptr);
                dd.leaveFileLine();
                if (noting && rc == SQLITE_DONE)
                    for (const auto &[bulk, rowid] : inserted.rows)
                        dd.noteInserted(bulk, rowid);
                if (sqlite3_get_autocommit(dd.db) != autocommit) {
                    ++dd.txSerial;
                    if (autocommit == 0)
                        dd.releaseTransactionLocks(); // the caller's own COMMIT or ROLLBACK
                }
                if (rc != SQLITE_DONE)
                    throwSqlite(dd.db, rc, sql);
                n = sqlite3_changes(dd.db);
            }
            sqlite3_reset(s);
            // Every parameter is bound again by the next run: only texts bound from the room
            // below are cleared before it goes.
            if (room.used)
                sqlite3_clear_bindings(s);
        } catch (...) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            throw;
        }
        if (!readOnly) {
            dd.changed();
            // Statements that change definitions invalidate what we know of the tables.
            if (shape.definition) {
                if (dd.inTransaction()) {
                    dd.definitionsChangedInTransaction = true;
                    dd.definitionsBaseVersion = -1; // which tables is not known
                }
                dd.dropCaches();
            }
        }
        break;
    }
    }
    dd.recordsAffected = n;
    return n;
}

} // namespace

int Database::execute(const QString &sql, const QVariantList &params, int options) const
{
    return executeWith(*this, d(), sql, params.constData(), params.size(), &params, options);
}

int Database::execute(const QString &sql, std::initializer_list<QVariant> params,
                      int options) const
{
    return executeWith(*this, d(), sql, params.begin(), qsizetype(params.size()), nullptr, options);
}


int Database::recordsAffected() const { return m_d ? m_d->recordsAffected : 0; }

} // namespace dao
