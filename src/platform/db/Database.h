#pragma once

#include "platform/db/DaoError.h"
#include "platform/db/Definitions.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <initializer_list>
#include <memory>

namespace dao {

class Recordset;
namespace detail {
struct DatabaseImpl;
}

struct OpenOptions {
    bool exclusive = false; // nobody else may open it while this handle lives (else 3356)
    bool readOnly = false;
    QString connect;        // ";PWD=secret" (other parts of a connect string are ignored)
};

enum class RecordsetType { Table = 1, Dynaset = 2, Snapshot = 4 };

// Options of execute(). By default an UPDATE (or INSERT ... SELECT) leaves alone the rows it
// cannot change because of a unique index or a required field, and goes on with the others;
// FailOnError makes the whole statement fail with the engine's error instead.
enum ExecuteOption : int { ExecuteDefault = 0, FailOnError = 128 };

// A handle on one database file. Copies share the handle (like object references); the
// connection closes when the last copy and the last recordset opened from it are gone, or at
// close(). Several handles on one file in one process are independent connections: their row
// locks and transactions are separate, exactly as between two workstations.
class Database {
public:
    Database() = default;

    // Opens an existing file. Errors: 3024 missing file, 3044 missing folder, 3031 wrong
    // password, 3356 held exclusively by another handle/workstation (or, opening exclusively,
    // open by another), 3343 damaged or not a database.
    static Database open(const QString &path, const OpenOptions &options = {});
    static Database open(const QString &path, bool exclusive, bool readOnly,
                         const QString &connect = {});
    // Creates a new empty database (3204 when the file exists). connect may carry ";PWD=".
    static Database create(const QString &path, const QString &connect = {});

    bool isOpen() const;
    void close(); // cancels pending edits of its recordsets, rolls back open transactions
    QString path() const;
    QString name() const { return path(); }
    bool isExclusive() const;
    // An exclusive handle goes on shared, without closing: others may open the file from now
    // on. False (still exclusive) when it has a transaction, recordsets or row locks open.
    bool makeShared() const;
    bool isReadOnly() const;

    // --- Recordsets -----------------------------------------------------------------------
    // A table recordset (setIndex/seek); 3011 when the table does not exist. It starts with
    // no index, on its first row, with pessimistic locking.
    Recordset openTable(const QString &table) const;
    // A table name gives a table recordset unless another type is asked for; any other source
    // is Jet SQL, run with the bound parameters (one per "?"). In Jet SQL a double-quoted
    // "text" is a text value, as in Jet: write identifiers bare or in [brackets]. Dynasets
    // from one table can be edited (edit/addNew/remove write to the table); snapshots, joins
    // and grouped results are read-only.
    Recordset openRecordset(const QString &source, const QVariantList &params = {},
                            RecordsetType type = RecordsetType::Dynaset) const;
    Recordset openRecordset(const QString &source, RecordsetType type) const;

    // Runs one Jet SQL action statement; returns the number of rows affected.
    int execute(const QString &sql, const QVariantList &params = {},
                int options = ExecuteDefault) const;
    // The same with the values written in the call (`execute(sql, {a, b})`): bound from where
    // they stand, without a list made for them.
    int execute(const QString &sql, std::initializer_list<QVariant> params,
                int options = ExecuteDefault) const;
    int recordsAffected() const; // of the last execute()

    // --- Definitions ----------------------------------------------------------------------
    QStringList tableNames() const;            // user tables, in creation order
    bool hasTable(const QString &name) const;  // without regard to case
    TableDef tableDef(const QString &name) const; // 3265 when missing
    void createTable(const TableDef &def) const;  // 3010 when it exists
    void deleteTable(const QString &name) const;  // 3265 missing, 3211 open elsewhere
    void renameTable(const QString &from, const QString &to) const;
    // Fields are appended last; a Text/numeric default is applied to the existing rows.
    void appendField(const QString &table, const FieldDef &field) const;
    void deleteField(const QString &table, const QString &field) const; // 3280 when indexed
    void renameField(const QString &table, const QString &from, const QString &to) const;
    void createIndex(const QString &table, const IndexDef &index) const; // 3022 on duplicates
    void deleteIndex(const QString &table, const QString &index) const;  // 3265 when missing
    // Creates table `newName` (default: same name) here with the source table's fields,
    // properties and indexes (no rows).
    void copyTableDef(const Database &source, const QString &table,
                      const QString &newName = {}) const;

    // --- Transactions (nestable; a nested level is a savepoint) -----------------------------
    void beginTrans() const;
    void commitTrans() const;
    void rollback() const;
    int transactionLevel() const;

    // --- Password -------------------------------------------------------------------------
    // Sets or changes the password. Needs an exclusive handle (else 3621); a wrong old
    // password gives 3031. An empty new password removes the protection.
    void newPassword(const QString &oldPassword, const QString &newPassword) const;

    // --- Presence -------------------------------------------------------------------------
    // Whether another workstation (another process) has this database open.
    bool othersPresent() const;

    // Internal.
    explicit Database(std::shared_ptr<detail::DatabaseImpl> d) : m_d(std::move(d)) {}
    const std::shared_ptr<detail::DatabaseImpl> &impl() const { return m_d; }

private:
    detail::DatabaseImpl &d() const;
    std::shared_ptr<detail::DatabaseImpl> m_d;
};

// Commits at commit(); rolls back when it goes out of scope without one.
//
//   dao::Transaction t(db);
//   ... postings ...
//   t.commit();
class Transaction {
public:
    explicit Transaction(const Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Database m_db;
    bool m_active = true;
};

// File-level services on database files that need no open handle.
namespace Workspace {
// Same as Database::open.
Database openDatabase(const QString &path, bool exclusive = false, bool readOnly = false,
                      const QString &connect = {});
Database createDatabase(const QString &path, const QString &connect = {});
// Whether any handle (of this or another process) has the database open. Reliable after a
// crash: the answer comes from locks the operating system drops with their process.
bool isInUse(const QString &path);
// Whether it is held exclusively by someone.
bool isHeldExclusively(const QString &path);
// Copies every table, row and definition of `source` into the new file `target` (which must
// not exist: 3204), compacted. sourceConnect opens the source; targetConnect sets the new
// file's password (empty: keeps the source's). Needs the source free of other users (3356).
void compactDatabase(const QString &source, const QString &target,
                     const QString &sourceConnect = {}, const QString &targetConnect = {});
// Compacts `path` in place: into a new file beside it, then an atomic swap. At every moment
// either the old or the new complete database is at `path`.
void compactInPlace(const QString &path, const QString &connect = {});
// Repairs a damaged file in place, keeping every row that can still be read. 3343 when the
// file cannot be recognised at all; 3356 when someone has it open.
void repairDatabase(const QString &path, const QString &connect = {});
// Copies a database file as one consistent whole, even while others have the source open
// (the copy is a snapshot of its last committed state). The target is replaced atomically;
// it is refused (3356) while someone has the target open. 53 when the source is missing.
void copyDatabaseFile(const QString &source, const QString &target);
// The password carried by a connect string such as ";PWD=secret" (empty when none). The
// password runs to the end of the string, ";" included (every connect string of the program
// ends with it), unless another key of a connect string follows (";DATABASE=…").
QString passwordFromConnect(const QString &connect);
} // namespace Workspace

} // namespace dao
