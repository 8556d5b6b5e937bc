#pragma once

#include <sys/types.h>

// Private to the database layer.

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QHash>
#include <QElapsedTimer>
#include <QSet>
#include <QLoggingCategory>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <mutex>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDao)

namespace dao::detail {

// What a file stores to check its password (hex of the salted, iterated SHA-256).
QString hashPassword(const QByteArray &salt, const QString &password);

// ---------------------------------------------------------------------------------------------
// Statements

// Throws the DaoError that matches a SQLite failure.
[[noreturn]] void throwSqlite(sqlite3 *db, int rc, const QString &context = {});

class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3 *db, const QString &sql);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    Stmt(Stmt &&o) noexcept : m_db(o.m_db), m_s(o.m_s) { o.m_s = nullptr; }
    Stmt &operator=(Stmt &&o) noexcept;

    sqlite3_stmt *get() const { return m_s; }
    sqlite3_stmt *release()
    {
        sqlite3_stmt *s = m_s;
        m_s = nullptr;
        return s;
    }
    sqlite3 *db() const { return m_db; }
    void bind(int i, const QVariant &v); // 1-based; dates as day numbers, bool as -1/0
    void bindAll(const QVariantList &params);
    bool step();  // true: a row; throws on error
    int exec();   // steps to the end, resets; returns changes()
    void reset();

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_s = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Locks shared by every handle of this process on one database file, backed by open file
// description byte-range locks on "<file>.lck" for other processes.

struct LockFile {
    QString dbPath;
    QString lockPath;
    int fd = -1;
    bool writable = false; // fd open for writing: only then may rows be locked
    std::atomic<quint64> *sharedEpoch = nullptr; // in the mapped lock file
    std::atomic<quint64> localEpoch{0};          // when the lock file could not be mapped
    // On a network file system the mapped counter is not shared between machines: read-ahead
    // is then trusted only for a moment.
    bool network = false;
    std::mutex m;
    int sharedOpens = 0;
    int exclusiveHandle = 0;   // handle id holding it exclusively in this process
    int passwordVerified = 0;  // open handles that gave the right password
    struct RowOwner {
        int handle = 0;
        int count = 0;
        bool held = true; // locked in the lock file too (not while the file is ours alone)
    };
    QHash<quint64, RowOwner> rows;            // offset -> owner
    QHash<quint64, QHash<int, int>> tables;   // offset -> handle -> open recordsets
    QHash<quint64, QHash<int, int>> bulk;     // offset -> handle -> statements (see enterBulk)
    QHash<quint64, int> waiting;              // what this process waits for -> its slot

    ~LockFile();
    quint64 epoch() const
    {
        return sharedEpoch ? sharedEpoch->load(std::memory_order_acquire)
                           : localEpoch.load(std::memory_order_acquire);
    }
    void bumpEpoch()
    {
        if (sharedEpoch && writable)
            sharedEpoch->fetch_add(1, std::memory_order_acq_rel);
        localEpoch.fetch_add(1, std::memory_order_acq_rel);
    }
};

// The process's lock file of a database. create: for a handle that writes, which must be able
// to lock rows; anything less is error 3050 naming the lock file.
std::shared_ptr<LockFile> lockFileFor(const QString &dbPath, bool create);
// The mode of a file this program creates beside the databases: readable and writable by all
// that the umask lets (0664 under umask 002, so a group of users shares the data folder).
mode_t newDatabaseMode();
// Gives a lock file this user created the database file's permissions and group.
void adoptDatabaseMode(LockFile &lf);
bool isNetworkFileSystem(const QString &path);
void setAssumeNetworkFileSystem(bool on); // tests: take every folder as a network share
// Gate: shared or exclusive presence. Throws 3356 on conflict.
void enterGate(LockFile &lf, int handle, bool exclusive);
void leaveGate(LockFile &lf, int handle, bool exclusive);
// The exclusive presence of `handle` made shared without leaving the gate; false (nothing
// changed) when it is not that handle's or the handle holds rows or tables.
bool shareGate(LockFile &lf, int handle);
bool othersInGate(LockFile &lf);               // another process has it open
bool anyoneInGate(const QString &dbPath, bool *exclusive = nullptr);
// Fair waiting between workstations (see Locks.cpp): a place in line for a row (its lock
// offset) or for the file's write lock (kFileTurn), kept while its process keeps asking.
constexpr quint64 kFileTurn = 1;
void joinLine(LockFile &lf, quint64 what);
void leaveLine(LockFile &lf, quint64 what);
bool someoneAhead(LockFile &lf, quint64 what); // another process has waited longer
// Row locks: 3260 at once when another handle or process holds the row, or when another
// workstation was refused it before and still asks for it.
void lockRow(LockFile &lf, int handle, const QString &table, qint64 rowid);
void unlockRow(LockFile &lf, int handle, const QString &table, qint64 rowid);
void releaseAllRows(LockFile &lf, int handle);
// The same by the row's place in the lock file.
quint64 rowLockOffset(const QString &table, qint64 rowid);
void lockRowAt(LockFile &lf, int handle, quint64 off);
// The rows of the `n` side-by-side places from `low` up taken with one call, when nobody here
// holds or waits for any of them and nobody waits in line at all. False takes nothing: the rows
// are then asked for one by one, with their waits and refusals.
bool lockRowRunAt(LockFile &lf, int handle, quint64 low, size_t n);
void unlockRowAt(LockFile &lf, int handle, quint64 off);
bool rowHeldByOther(LockFile &lf, int handle, quint64 off);
bool anyRowHeldByOther(LockFile &lf, int handle); // any row of any table
// Gives back one hold of each row in `offsets`, freeing together the rows nobody here holds
// any longer (a transaction's rows at its end).
void releaseRows(LockFile &lf, int handle, const quint64 *offsets, size_t n);
inline void releaseRows(LockFile &lf, int handle, const std::vector<quint64> &offsets)
{
    releaseRows(lf, handle, offsets.data(), offsets.size());
}
// A statement changing more rows of a table than are worth locking one by one marks the table
// instead until it commits (shared between statements); a pessimistic edit of any row of the
// table is then refused (3260). Statement and edit each test the other after taking their own
// lock, so that one of the two always sees the other.
quint64 bulkLockOffset(const QString &table);
void enterBulk(LockFile &lf, int handle, quint64 off);
void leaveBulkAt(LockFile &lf, int handle, quint64 off);
bool bulkByOther(LockFile &lf, int handle, quint64 off);
// Table use: recordsets open on a table; definition changes need nobody else on it (3211).
void openTableUse(LockFile &lf, int handle, const QString &table);
void closeTableUse(LockFile &lf, int handle, const QString &table);
void lockTableForChange(LockFile &lf, int handle, const QString &table); // 3211
void unlockTableForChange(LockFile &lf, const QString &table);
struct TableChange {
    TableChange(LockFile *lf, int handle, const QString &table) : m_lf(lf), m_table(table)
    {
        if (m_lf)
            lockTableForChange(*m_lf, handle, table);
    }
    ~TableChange()
    {
        if (m_lf)
            unlockTableForChange(*m_lf, m_table);
    }
    TableChange(const TableChange &) = delete;
    TableChange &operator=(const TableChange &) = delete;

private:
    LockFile *m_lf;
    QString m_table;
};

// ---------------------------------------------------------------------------------------------
// Tables

// How one column is read and written.
// Any: a computed column with no declared type; its values keep their own types.
enum class ColKind : quint8 { Bool, Int, Real, Single, Currency, Date, Text, Blob, Any };
ColKind colKindOf(FieldType t);
QVariant readColumn(sqlite3_stmt *s, int col, ColKind kind);
QVariant readValue(sqlite3_value *v, ColKind kind);
// Converts a caller's value to what the field stores; throws 3421/3163/3349.
QVariant coerceValue(const FieldDef &f, const QVariant &v);
QString declTypeOf(const FieldDef &f);
FieldType fieldTypeFromDecl(const QString &decl, int *size);

struct TableInfo {
    TableDef def;
    std::vector<ColKind> kinds;
    QHash<QString, int> byName; // lower-cased name -> ordinal
    QString quotedName;
    QString colList;            // "rowid", then every column but rowidOrdinal
    int counterOrdinal = -1;
    // The counter when it is the row id itself: the statements of table recordsets do not
    // select it, its cells are the row id read first (-1: every column is selected).
    int rowidOrdinal = -1;
    std::vector<QString> indexSqlNames;
    std::vector<std::vector<int>> indexOrdinals;
    // Rows of this table written by this connection (recordset additions, edits and
    // deletions); shared by every TableInfo of the table this connection builds, so that a
    // recordset opened before the definitions were read again still counts.
    std::shared_ptr<quint64> writes;
    // Of those writes, the edits of one row each by Recordset::update(), and for those of the
    // write transaction `tx` the table's write count after each row's last one. Kept for so
    // many rows at most: then forgotten, and rows read before the write count `since` are no
    // longer known to be untouched.
    struct RowEdits {
        static constexpr qsizetype kMostRows = 65536;
        quint64 count = 0;
        quint64 tx = 0;
        quint64 since = 0;
        QHash<qint64, quint64> at;
    };
    std::shared_ptr<RowEdits> edits;
    quint64 bulkOffset = 0; // bulkLockOffset(name)
    int fieldIndex(const QString &name) const;
};

// The INSERTs of addNew (Recordset::update), one per set of fields given values: those
// fields bound, the other columns' defaults in the text. Valid while `gen` is the statement
// cache's generation; a table's are kept by its connection for the definitions `of`.
struct InsertShapes {
    struct Shape {
        std::vector<char> set; // the fields set, as RecordsetImpl::dirty
        quint64 start = 0;     // the starting values of the others (NewRowStart::id; 0: defaults)
        sqlite3_stmt *stmt = nullptr;
        std::vector<int> bound; // the fields bound, in parameter order
    };
    std::weak_ptr<TableInfo> of;
    int gen = -1;
    std::vector<Shape> list;
    size_t last = 0;
};

// What a NewRowValues holds: the value of every field of a new row not set (read form), for
// the recordsets of one table under one set of definitions.
struct NewRowStart {
    std::weak_ptr<TableInfo> table;
    quint64 id = 0; // one of its own, never 0
    QVariantList values;
};

// Jet SQL to SQLite SQL. kind tells what the statement asks for beyond plain SQL.
struct Translated {
    enum Kind { Plain, SelectInto, AlterDropColumn, AlterAddColumn, InsertIntoFile } kind = Plain;
    QString sql;       // the statement to run (for SelectInto: the SELECT without INTO)
    QString target;    // SelectInto/Alter: table; InsertIntoFile: file path
    QString column;    // Alter: column name
    FieldDef newField; // AlterAddColumn
    QString targetTable; // InsertIntoFile
    // What execute asks of a Plain statement's text each time it runs, worked out once when
    // the translation is kept (DatabaseImpl::translated).
    struct Shape {
        bool deletes = false;    // a DELETE
        bool changesRows = false; // begins with UPDATE, DELETE or WITH: may change existing rows
        bool insertsNew = false;  // INSERT or INSERT OR IGNORE: every row it adds is new
        bool definition = false; // CREATE, DROP or ALTER
        QString wholeTable;      // "DELETE FROM T" of every row: T
    } shape;
    // The statement prepared for `sql`, while the statement cache's generation is `stmtGen`.
    mutable sqlite3_stmt *stmt = nullptr;
    mutable int stmtGen = -1;
};
Translated translateSql(const QString &jet, bool forExecute, bool failOnError);

struct RecordsetImpl;
void closeRecordsetInternal(RecordsetImpl &r);
void bindValue(sqlite3_stmt *s, int i, const QVariant &v);
// Room of the caller's for the UTF-8 of the texts a statement is bound with: each text that
// fits is encoded there and bound without a copy of SQLite's or a block of its own. The room
// must stay as it is until the statement is reset and its bindings cleared (see `used`).
struct BindRoom {
    char *next;
    char *end;
    bool used = false; // a text is bound from the room: clear the bindings before it goes
};
void bindValue(sqlite3_stmt *s, int i, const QVariant &v, BindRoom &room);

// QVariant::typeId() read from the variant's own header, without the call to metaType().
inline int typeOf(const QVariant &v) { return v.data_ptr().typeId(); }

// What !v.isValid() || v.isNull() tells, read from the variant's own header: a variant of a
// kind that is not a pointer is null exactly when it is marked so; pointers ask isNull().
// Every value bound, set or converted asks this, most of them more than once.
inline bool isNullValue(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    if (d.is_null)
        return true;
    const QtPrivate::QMetaTypeInterface *iface = d.typeInterface();
    if (!iface)
        return true;
    if (!(iface->flags & QMetaType::IsPointer))
        return false;
    return v.isNull();
}

struct DatabaseImpl : std::enable_shared_from_this<DatabaseImpl> {
    sqlite3 *db = nullptr;
    QString path;
    bool exclusive = false;
    bool readOnly = false;
    bool verifiedPassword = false;
    int handleId = 0;
    std::shared_ptr<LockFile> locks;
    int transLevel = 0;
    // Waiting for the file another workstation is writing (busyWait): how long at most, since
    // when, and whether this handle has taken a place in line for it.
    int busyTimeoutMs = 10000;
    QElapsedTimer busySince;
    bool inFileLine = false;
    void setBusyTimeout(int ms);
    // Done waiting: the place in line is given up (the file was got, or the wait failed).
    void leaveFileLine()
    {
        if (inFileLine && locks)
            leaveLine(*locks, kFileTurn);
        inFileLine = false;
    }
    // Before a write begins outside a transaction: another workstation already waiting for the
    // file goes first (bounded by the busy timeout).
    void waitForFileTurn();
    // Changes when an outermost transaction begins or ends: rows read under one value were
    // read in the transaction still open (nobody else can have changed them since).
    // Also moved by SQLite's commit and rollback hooks: a transaction SQLite ends by itself (a
    // rollback after an error) is no longer the one rows were read in.
    quint64 txSerial = 0;
    // Writes of this connection that may have touched any table (statements, definition
    // changes, rollbacks); row writes through recordsets count per table (TableInfo::writes).
    quint64 localWrites = 0;
    QHash<QString, std::shared_ptr<quint64>> tableWrites; // lower-cased name; kept by dropCaches
    QHash<QString, std::shared_ptr<TableInfo::RowEdits>> tableEdits; // the same
    int recordsAffected = 0;
    int schemaVersion = -1;
    quint64 schemaCheckedIn = ~quint64(0); // txSerial of the write schemaVersion was read in
    int cacheGeneration = 0;
    bool inGate = false;
    bool deletingRows = false;    // a DELETE of execute's is prepared or run (authorizeDeletes)
    bool keepGateOnClose = false; // compaction keeps others out until the swap is done
    QHash<QString, std::shared_ptr<TableInfo>> tables; // lower-cased name
    // The INSERTs of table recordsets' new rows, by the definitions they were made from:
    // shared by every recordset of the table (a posting opens its own for each document).
    QHash<const TableInfo *, InsertShapes> insertShapes;
    // Every table's field and index definitions of the file, read in one pass the first time a
    // table is looked up (and again once the schema has changed): opening a company finds some
    // fifty tables. Keyed by the ASCII-lower-cased names, as the definitions compare them.
    struct IndexMeta {
        IndexDef def;
        QString sqlName;
    };
    struct DefinitionsMeta {
        int schemaVersion = -2;
        QHash<QString, QHash<QString, FieldDef>> fields;
        QHash<QString, std::vector<IndexMeta>> indexes;
    } meta;
    const DefinitionsMeta &definitions();
    // The file this connection has open (device, inode, birth), under which this process's
    // handles on it share the definitions they have read; empty when it cannot be told apart
    // from a file put in its place, and then nothing is shared.
    QByteArray fileIdentity;
    // A definition change made inside the open transaction: a rollback SQLite makes by itself
    // must then make the definitions be read again, and the process's other handles learn the
    // changed tables (by name) once it commits, from the schema version it started from (-1:
    // not known).
    bool definitionsChangedInTransaction = false;
    int definitionsBaseVersion = -1;
    QStringList definitionsChangedTables;
    int currentSchemaVersion();
    // After this handle changed the definitions of `changedTables` (schema version `before`
    // to `after`): only those are read again, here and for the other handles of the process.
    void definitionsChanged(const QStringList &changedTables, int before, int after);
    // What a query's text gives its recordsets whatever its parameters: the fields and where
    // they come from. Made once per text and kind of recordset; dropped with the definitions.
    struct QueryShape {
        QList<FieldDef> fields;
        std::vector<ColKind> kinds;
        QHash<QString, int> byName;
        std::vector<int> baseOrdinal;
        bool updatable = false;
        QString sql;
        std::shared_ptr<TableInfo> table;
        QVariantList defaults;
    };
    QHash<QString, QueryShape> queryShapes;
    QHash<QString, sqlite3_stmt *> stmtCache;
    // The tables statements of the cache write (their triggers' included), as the places of
    // their marks (bulkLockOffset); learnt while this handle writes the file, under the schema
    // version `writesVersion`, and asked for again once it has moved.
    QHash<sqlite3_stmt *, std::vector<quint64>> stmtWrites;
    // The last statement looked up there and its entry: a run of one statement asks once.
    // Forgotten whenever stmtWrites changes (an insertion may move its entries).
    sqlite3_stmt *lastWritesStmt = nullptr;
    const std::vector<quint64> *lastWrites = nullptr;
    // The table a changing statement last wrote, as SQLite names it, with that name as the
    // lock layer takes it and its table mark (bulkLockOffset): most runs write one table.
    std::string changedTableRaw;
    QString changedTableName;
    quint64 changedTableBulk = 0;
    void clearStmtWrites()
    {
        stmtWrites.clear();
        lastWritesStmt = nullptr;
        lastWrites = nullptr;
    }
    int writesVersion = -1;
    quint64 writesCheckedIn = ~quint64(0);       // txSerial when the version was last looked at
    std::vector<std::string> *writesSeen = nullptr; // the authorizer's, while they are learnt
    // The marks of the tables `s` writes, or null when they cannot be known.
    const std::vector<quint64> *tablesWritten(sqlite3_stmt *s);
    // Jet text -> its SQLite form, per kind of use (execute without FailOnError, execute with
    // it, query): the same statements are run over and over with other parameters.
    QHash<QString, Translated> translatedCache[3];
    // The text last looked up in each of them and its kept answer: a caller running one
    // statement over and over passes the same characters (a literal, or one string), told by
    // their address without hashing the text. The copy held keeps them from being changed or
    // freed meanwhile. Forgotten whenever its cache is dropped or added to.
    struct LastTranslated {
        QString jet;
        const Translated *tr = nullptr;
    } lastTranslated[3];
    std::vector<std::weak_ptr<RecordsetImpl>> recordsets;
    // Rows written inside the open transaction keep their locks until it commits or rolls
    // back: another workstation could otherwise lock one, read its last committed values and
    // write them back over this transaction's once it commits.
    struct TxLocks {
        std::vector<quint64> rows;             // one hold each
        QSet<quint64> rowSet;
        QHash<quint64, int> rowsPerTable;      // bulk offset -> rows held
        std::vector<quint64> bulks;            // tables marked by enterBulk
        // bulks.size() when nobody else was last found holding a row, every mark standing
        // already: a row taken elsewhere since then meets the marks and is let go.
        size_t marksClear = 0;
        // Rows this transaction inserted (table mark, row id), while txSerial is `insertedIn`:
        // no other connection can see them before the commit, so nobody else can lock,
        // edit or delete them meanwhile, and they need no row lock of their own.
        QSet<std::pair<quint64, qint64>> inserted;
        quint64 insertedIn = ~quint64(0);
    } tx;
    // After this handle inserted row `rowid` of the table of mark `bulk`.
    void noteInserted(quint64 bulk, qint64 rowid)
    {
        if (!locks || exclusive || !inTransaction())
            return;
        if (tx.insertedIn != txSerial) {
            tx.inserted.clear();
            tx.insertedIn = txSerial;
        }
        // A long run of inserts marks nothing past these: the rest are locked as any row.
        if (tx.inserted.size() < 4096)
            tx.inserted.insert({bulk, rowid});
    }
    // Whether the row was inserted by the transaction still open (see TxLocks::inserted).
    bool insertedHere(quint64 bulk, qint64 rowid) const
    {
        return tx.insertedIn == txSerial && !tx.inserted.isEmpty() && inTransaction() &&
               tx.inserted.contains({bulk, rowid});
    }

    ~DatabaseImpl();
    void checkOpen() const;
    void checkWritable() const;
    sqlite3_stmt *cached(const QString &sql); // prepared once, reset by the caller
    // translateSql's answer, kept (errors are not kept: they are raised again each time).
    Translated translate(const QString &jet, bool forExecute, bool failOnError);
    // The kept answer itself, valid until the translations are next dropped or added to.
    const Translated &translated(const QString &jet, bool forExecute, bool failOnError);
    void exec(const QString &sql);            // no rows, no parameters
    void run(const QString &sql);             // one statement, no rows: prepared once
    // The same for the savepoint around a statement that changes rows: kept apart from the
    // cache, which may be emptied while the statement it surrounds is still running.
    sqlite3_stmt *savepointStmt = nullptr;
    // While a statement of its own runs, asked by the commit hook just before SQLite commits
    // it (only the lock file may be used then); false turns the commit into a rollback.
    bool (*beforeCommit)(void *) = nullptr;
    void *beforeCommitArg = nullptr;
    sqlite3_stmt *releaseStmt = nullptr;
    sqlite3_stmt *findTableStmt = nullptr; // findTableRaw's, asked before most runs
    sqlite3_stmt *schemaVersionStmt = nullptr; // currentSchemaVersion's
    sqlite3_stmt *snapshotStmt = nullptr;      // reloadSchemaHoldingRead's
    void runKept(sqlite3_stmt *&kept, const char *sql);
    void changed();                           // after a write
    void changedTable(TableInfo &t);          // after writing rows of t through a recordset
    std::shared_ptr<TableInfo> table(const QString &name); // 3011 when missing
    std::shared_ptr<TableInfo> findTable(const QString &name);
    void reloadSchemaIfChanged();
    // The schema check for a read that follows at once (a table's first row): outside any
    // transaction it is made in a read transaction left open (snapshotStmt stepped, not reset),
    // so that the check and the read come from one snapshot, one read transaction instead of
    // two. True when that transaction is held: releaseHeldRead() ends it once the read is done.
    // False when none is (inside a transaction, or the version could not be read that way):
    // the check has then been made as reloadSchemaIfChanged() makes it.
    bool reloadSchemaHoldingRead();
    void releaseHeldRead();
    // reloadSchemaHoldingRead() for the life of a scope, ended by releaseHeldRead() at its end.
    struct HeldRead {
        explicit HeldRead(DatabaseImpl &d) : d(d), held(d.reloadSchemaHoldingRead()) {}
        ~HeldRead()
        {
            if (held)
                d.releaseHeldRead();
        }
        HeldRead(const HeldRead &) = delete;
        HeldRead &operator=(const HeldRead &) = delete;
        DatabaseImpl &d;
        const bool held;
    };
    void noteSchemaVersion(int version); // what the schema check does with the version read
    // Start of every definition change: a writable database, the schema as it now stands on
    // disk, and the table (3011 when missing).
    std::shared_ptr<TableInfo> tableToChange(const QString &name);
    void dropCaches();
    void dropStatementCaches(); // prepared statements and translations only
    bool inTransaction() const { return db && sqlite3_get_autocommit(db) == 0; }
    // Inside a transaction that holds the file for writing: no other connection, here or on
    // another workstation, can have a write of its own open meanwhile.
    bool writingFile() const
    {
        // The write lock, once got, stays until the transaction ends, and every end moves
        // txSerial on: known once per transaction, without SQLite looking the file up by name.
        if (writingIn == txSerial && inTransaction())
            return true;
        if (!db || sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE)
            return false;
        writingIn = txSerial;
        return true;
    }
    mutable quint64 writingIn = ~quint64(0); // txSerial when writingFile was last seen true
    // The transaction's count of rows locked one by one in the table of `bulk`, when the row
    // at `off` is to join them; null when it needs nothing (held already, the table marked
    // instead: marked here when the count reaches its limit, or nobody to keep out).
    int *rowCountToKeep(quint64 off, quint64 bulk);
    // The same for a row the caller holds (its place `off`, its table's mark `bulk`): true
    // when the transaction has taken that hold over, and the caller no longer gives it back.
    bool keepHeldRowLock(quint64 off, quint64 bulk);
    // Frees together every lock the transaction kept; called when it has ended.
    void releaseTransactionLocks();
    quint64 epoch() const { return locks ? locks->epoch() : 0; }
    void closeConnection();
    bool findTableRaw(const QString &name);
    bool hasMetaIndexes();
    void chooseJournal();
    void setPasswordRaw(const QString &password);
    bool checkPassword(const QString &password);
    // The salt and hash of the file's password, both empty when it has none.
    std::pair<QString, QString> storedPassword();
    void createTableRaw(const TableDef &def);
    void writeFieldMeta(Stmt &meta, const QString &table, const FieldDef &f);
    void createIndexRaw(const TableDef &def, const IndexDef &ix, int seq);
    void rebuildTable(const TableInfo &t, const TableDef &newDef);
};

std::shared_ptr<DatabaseImpl> openImpl(const QString &path, const OpenOptions &options,
                                       bool create);

void registerFunctions(sqlite3 *db);
void *likeCompile(const QString &pattern);
bool likeMatchCompiled(const void *compiled, const QString &text);
void likeFree(void *compiled);
void ensureMetaTables(DatabaseImpl &d);
QString quoteIdent(const QString &name);
QString sqlLiteral(const QVariant &v);


// Test hook: compaction/repair call it between their steps; a non-null hook may throw or end
// the process to show that no step loses the database.
// What a compaction or repair killed or refused half-way left beside the database; only while
// nobody else has it open (nobody else can be compacting it then).
void removeCompactionLeftovers(const QString &dbPath);

using StepHook = void (*)(int step);
void setFileStepHook(StepHook hook);

// ---------------------------------------------------------------------------------------------
// Recordsets

// A growing array of plain values that grows without copying what it holds: a query's rows
// are read without knowing how many come, and a large result moved to a larger block at each
// doubling copied and touched its memory over again. Large buffers are mappings of their own
// that the system moves and lengthens in place (memory not yet written costs nothing).
namespace flat {
// A block of `capBytes` (of which `usedBytes` are kept) made `newBytes` long; throws bad_alloc.
void *grow(void *p, size_t usedBytes, size_t capBytes, size_t newBytes, bool &mapped);
void release(void *p, size_t capBytes, bool mapped);
} // namespace flat

template <typename T> class FlatBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    FlatBuffer() = default;
    FlatBuffer(const FlatBuffer &o) { append(o.m_p, o.m_n); }
    FlatBuffer &operator=(const FlatBuffer &o)
    {
        if (this != &o) {
            m_n = 0;
            append(o.m_p, o.m_n);
        }
        return *this;
    }
    FlatBuffer(FlatBuffer &&o) noexcept
        : m_p(o.m_p), m_n(o.m_n), m_cap(o.m_cap), m_mapped(o.m_mapped)
    {
        o.m_p = nullptr;
        o.m_n = o.m_cap = 0;
        o.m_mapped = false;
    }
    FlatBuffer &operator=(FlatBuffer &&o) noexcept
    {
        std::swap(m_p, o.m_p);
        std::swap(m_n, o.m_n);
        std::swap(m_cap, o.m_cap);
        std::swap(m_mapped, o.m_mapped);
        return *this;
    }
    ~FlatBuffer() { flat::release(m_p, m_cap * sizeof(T), m_mapped); }

    size_t size() const { return m_n; }
    size_t capacity() const { return m_cap; }
    bool empty() const { return m_n == 0; }
    T *data() { return m_p; }
    const T *data() const { return m_p; }
    T &operator[](size_t i) { return m_p[i]; }
    const T &operator[](size_t i) const { return m_p[i]; }
    void clear() { m_n = 0; } // keeps the room
    void reserve(size_t n)
    {
        if (n <= m_cap)
            return;
        m_p = static_cast<T *>(
            flat::grow(m_p, m_n * sizeof(T), m_cap * sizeof(T), n * sizeof(T), m_mapped));
        m_cap = n;
    }
    // New elements are zeroed.
    void resize(size_t n)
    {
        if (n > m_cap)
            reserve(std::max(n, m_cap * 2));
        if (n > m_n)
            std::memset(static_cast<void *>(m_p + m_n), 0, (n - m_n) * sizeof(T));
        m_n = n;
    }
    // Adds n elements left as they are (to be written by the caller); returns the first.
    T *extend(size_t n)
    {
        if (m_n + n > m_cap)
            reserve(std::max(m_n + n, m_cap * 2));
        T *p = m_p + m_n;
        m_n += n;
        return p;
    }
    void push_back(const T &v)
    {
        if (m_n == m_cap)
            reserve(std::max<size_t>(16, m_cap * 2));
        m_p[m_n++] = v;
    }
    void append(const T *p, size_t n)
    {
        if (n == 0) {
            if (!m_p)
                reserve(64); // a block from the first: a zero-length text reads as "", not null
            return;
        }
        if (m_n + n > m_cap) {
            // The values may be the buffer's own.
            const bool own = p >= m_p && p < m_p + m_n;
            const size_t at = own ? size_t(p - m_p) : 0;
            reserve(std::max(m_n + n, std::max<size_t>(64, m_cap * 2)));
            if (own)
                p = m_p + at;
        }
        std::memcpy(static_cast<void *>(m_p + m_n), p, n * sizeof(T));
        m_n += n;
    }

private:
    T *m_p = nullptr;
    size_t m_n = 0;
    size_t m_cap = 0;
    bool m_mapped = false;
};

// Rows read in one go, kept flat and close to SQLite's own form: one array of cells and one
// byte arena for the texts of a whole window of rows. Values become QVariants only when read.
struct Cell {
    union {
        qint64 i;
        double d;
        struct {
            quint32 off;
            quint32 len;
        } s;
    };
    quint8 type; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL; kNotRead
};
// A cell of a column the statement did not read (see Window::partial).
constexpr quint8 kNotRead = 0;

// Where each cell of a window's rows comes from when a statement's rows are read into it
// (Window::readRows): worked out once for a set of columns read, not again for every read.
struct CellMap {
    // The cells read, (column, source), in column order: the source is the statement's column
    // (> 0) or the row id (0); a column not listed is not read.
    std::vector<std::pair<int, int>> read;
    bool partial = false; // columns listed: the window counts as read in part
    // cols: the columns the statement reads after the row id, in order (null: all of them);
    // fromRowid: a column left out whose cell is the row id (-1: none).
    void build(int ncols, const std::vector<int> *cols, int fromRowid);
};

struct Window {
    int ncols = 0;
    std::vector<ColKind> kinds;
    FlatBuffer<qint64> rowids;
    FlatBuffer<Cell> cells;
    FlatBuffer<char> arena;
    std::vector<char> deleted;      // query results: rows deleted through the recordset
    QHash<qint64, qint64> byRowid;  // query results: rowid -> row (see rowIndex)
    bool byRowidBuilt = false;
    // byRowid, made the first time it is asked for (most results are only read through).
    const QHash<qint64, qint64> &rowIndex()
    {
        if (!byRowidBuilt) {
            byRowid.clear();
            byRowid.reserve(qsizetype(rowids.size()));
            for (size_t i = 0; i < rowids.size(); ++i)
                byRowid.insert(rowids[i], qint64(i));
            byRowidBuilt = true;
        }
        return byRowid;
    }
    // Read by a statement that took only some of the columns: the others are kNotRead.
    bool partial = false;
    // The row stamps holding it (RowStamp): with the recordset standing on it, when nobody
    // else does, its rows are known only to that recordset and to stamps.
    int stamps = 0;

    size_t size() const { return rowids.size(); }
    // The room its rows take (kept when it is emptied).
    size_t heldBytes() const
    {
        return rowids.capacity() * sizeof(qint64) + cells.capacity() * sizeof(Cell) +
               arena.capacity();
    }
    QVariant at(size_t row, int col) const;
    QVariantList rowValues(size_t row) const;
    void readRow(sqlite3_stmt *s, int offset); // appends the statement's current row
    // The same when the statement read only the columns `cols`, in that order.
    void readRowCols(sqlite3_stmt *s, int offset, const std::vector<int> &cols);
    // Steps `s`, whose first column is the row id, and appends its rows as readRow and
    // readRowCols do with offset 1 (cols: the columns read, in order; null: all of them) until
    // the window holds `upTo` rows (0: every row); returns the last step's result. fromRowid
    // (0 <= fromRowid < ncols; -1: none): a column the statement leaves out, whose cell is the
    // row's id.
    int readRows(sqlite3_stmt *s, size_t upTo, const std::vector<int> *cols, int fromRowid);
    // The same with the cells' sources worked out beforehand (built for this window's ncols).
    int readRows(sqlite3_stmt *s, size_t upTo, const CellMap &map);
    bool rowComplete(size_t row) const;
    // Takes the cells of row `row` that were not read (all of them: every cell) from row
    // `srcRow` of `src`.
    void completeRow(size_t row, const Window &src, size_t srcRow, bool all = false);
    void truncate(size_t rows); // keeps the first `rows` rows
    void appendRow(qint64 rowid, const QVariantList &vals);
    // Appends row `row` of `src` with the columns marked in `changed` taken from `vals`.
    void appendRowFrom(const Window &src, size_t row, const std::vector<char> &changed,
                       const QVariantList &vals);
    void setRow(size_t row, const QVariantList &vals);
    // Sets the columns marked in `changed` of row `row` from `vals`.
    void setChanged(size_t row, const std::vector<char> &changed, const QVariantList &vals);
    // Cells not read on either side count as equal.
    bool sameRow(size_t row, const Window &other, size_t otherRow) const;

private:
    Cell cellOf(const QVariant &v);
};

} // namespace dao::detail
