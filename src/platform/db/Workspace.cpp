// File-level services: presence, compaction, repair and copies of whole database files.
//
// Compaction and repair never touch the database in place. They write a complete new file
// beside it, flush it to disk, and rename it over the old one while others are kept out: a
// rename is atomic, so at every moment the path holds either the old or the new complete
// database. A leftover temporary file from an interrupted run is simply removed next time.

#include "platform/db/Internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace dao {

using namespace detail;

namespace detail {
namespace {
StepHook g_hook = nullptr;
}
void setFileStepHook(StepHook hook) { g_hook = hook; }
static void stepReached(int step)
{
    if (g_hook)
        g_hook(step);
}
} // namespace detail

namespace {

void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncDir(const QString &filePath)
{
    syncFile(QFileInfo(filePath).absolutePath());
}

void removeSidecars(const QString &path)
{
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

void removeTemp(const QString &tmp)
{
    QFile::remove(tmp);
    removeSidecars(tmp);
    QFile::remove(tmp + QStringLiteral(".lck"));
}

} // namespace

namespace detail {
void removeCompactionLeftovers(const QString &dbPath)
{
    for (const char *suffix : {".compact", ".repair"}) {
        const QString tmp = dbPath + QLatin1String(suffix);
        if (QFileInfo::exists(tmp))
            removeTemp(tmp);
    }
}
} // namespace detail

namespace {

// Gives a new file written beside `target` the permissions it is to have once renamed over it:
// those of the file it replaces (owner where this user may give it, group, mode), so that a
// compaction by one user does not lock the others out; for a file that is new, those of a
// database this program creates (newDatabaseMode).
void settleNewFile(const QString &tmp, const QString &target)
{
    const QByteArray t = QFile::encodeName(tmp);
    struct stat old {};
    if (::stat(QFile::encodeName(target).constData(), &old) != 0) {
        (void)::chmod(t.constData(), newDatabaseMode());
        return;
    }
    // Only the superuser may give a file to another user; the group, whoever is in it.
    if (::chown(t.constData(), geteuid() == 0 ? old.st_uid : uid_t(-1), old.st_gid) != 0)
        qCWarning(lcDao) << "could not keep the group of" << target;
    (void)::chmod(t.constData(), old.st_mode & 07777);
}

void atomicRename(const QString &from, const QString &to)
{
    settleNewFile(from, to);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        DaoError::raise(err::PathFileAccess);
    syncDir(to);
}

void vacuumInto(sqlite3 *db, const QString &target)
{
    Stmt s(db, QStringLiteral("VACUUM INTO ?"));
    s.bind(1, target);
    s.exec();
}

void checkFolder(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists())
        DaoError::raise(err::PathNotFoundDb, {QDir::toNativeSeparators(fi.absolutePath())});
}

// Closes the handle's connection, leaving the file in rollback-journal mode with no side files,
// while others stay locked out. Returns the lock to release after the swap.
std::shared_ptr<LockFile> closeKeepingGate(Database &db, int *handle)
{
    auto impl = db.impl();
    impl->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    impl->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    impl->keepGateOnClose = true;
    auto lf = impl->locks;
    *handle = impl->handleId;
    db.close();
    return lf;
}

void setPasswordOfFile(const QString &file, const QString &currentConnect,
                       const QString &newConnect)
{
    Database t = Database::open(file, OpenOptions{true, false, currentConnect});
    t.impl()->setPasswordRaw(Workspace::passwordFromConnect(newConnect));
    t.impl()->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    t.close();
}

} // namespace

namespace Workspace {

Database openDatabase(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    return Database::open(path, exclusive, readOnly, connect);
}

Database createDatabase(const QString &path, const QString &connect)
{
    return Database::create(path, connect);
}

bool isInUse(const QString &path) { return anyoneInGate(path); }

bool isHeldExclusively(const QString &path)
{
    bool exclusive = false;
    return anyoneInGate(path, &exclusive) && exclusive;
}

QString passwordFromConnect(const QString &connect)
{
    // Split at ";" a password holding one would be cut short, and no company would open.
    static const QRegularExpression key(QStringLiteral("(?:^|;)\\s*PWD\\s*="),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression otherKey(
        QStringLiteral(";\\s*(?:DATABASE|UID|DSN|DRIVER|COUNTRY|LANGID|CODEPAGE)\\s*="),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = key.match(connect);
    if (!m.hasMatch())
        return QString();
    const qsizetype from = m.capturedEnd();
    const QRegularExpressionMatch next = otherKey.match(connect, from);
    return connect.mid(from, next.hasMatch() ? next.capturedStart() - from : -1);
}

void compactDatabase(const QString &source, const QString &target, const QString &sourceConnect,
                     const QString &targetConnect)
{
    checkFolder(target);
    if (QFileInfo::exists(target))
        DaoError::raise(err::DatabaseExists, {target});
    const QString tmp = target + QStringLiteral(".tmp");
    Database src = Database::open(source, OpenOptions{true, false, sourceConnect});
    removeTemp(tmp);
    try {
        stepReached(1);
        vacuumInto(src.impl()->db, tmp);
        stepReached(2);
        src.close();
        if (!targetConnect.isEmpty())
            setPasswordOfFile(tmp, sourceConnect, targetConnect);
        syncFile(tmp);
        stepReached(3);
        removeSidecars(tmp);
        QFile::remove(tmp + QStringLiteral(".lck"));
        atomicRename(tmp, target);
    } catch (...) {
        removeTemp(tmp);
        throw;
    }
    stepReached(4);
}

void compactInPlace(const QString &path, const QString &connect)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    const QString tmp = abs + QStringLiteral(".compact");
    // Only once this program has it alone: another's compaction may be writing the same file.
    Database db = Database::open(abs, OpenOptions{true, false, connect});
    removeTemp(tmp);
    try {
        stepReached(1);
        vacuumInto(db.impl()->db, tmp);
        stepReached(2);
        syncFile(tmp);
        stepReached(3);
    } catch (...) {
        removeTemp(tmp);
        throw;
    }
    int handle = 0;
    auto lf = closeKeepingGate(db, &handle);
    try {
        stepReached(4);
        removeSidecars(abs);
        atomicRename(tmp, abs);
        stepReached(5);
    } catch (...) {
        removeTemp(tmp);
        leaveGate(*lf, handle, true);
        throw;
    }
    leaveGate(*lf, handle, true);
}

void repairDatabase(const QString &path, const QString &connect)
{
    Q_UNUSED(connect);
    const QFileInfo fi(path);
    checkFolder(path);
    if (!fi.exists())
        DaoError::raise(err::FileNotFoundDb, {path});
    const QString abs = fi.absoluteFilePath();
    auto lf = lockFileFor(abs, true);
    static std::atomic<int> repairHandles{-1000};
    const int handle = repairHandles.fetch_sub(1);
    enterGate(*lf, handle, true);
    struct GateGuard {
        std::shared_ptr<LockFile> lf;
        int handle;
        ~GateGuard() { leaveGate(*lf, handle, true); }
    } guard{lf, handle};
    // Nobody has it open now (not even this program), so reading it directly is harmless.
    {
        QFile f(abs);
        if (!f.open(QIODevice::ReadOnly))
            DaoError::raise(err::PermissionDenied);
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            DaoError::raise(err::DatabaseDamaged, {fi.fileName()});
    }

    sqlite3 *src = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(abs).constData(), &src,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(src);
        DaoError::raise(err::DatabaseDamaged, {fi.fileName()});
    }
    registerFunctions(src);
    struct Closer {
        sqlite3 *&db;
        ~Closer()
        {
            if (db)
                sqlite3_close_v2(db);
        }
    } closeSrc{src};

    // Healthy files are left alone.
    {
        sqlite3_stmt *s = nullptr;
        bool ok = false;
        if (sqlite3_prepare_v2(src, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            ok = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) == "ok";
        sqlite3_finalize(s);
        if (ok)
            return;
    }
    stepReached(1);
    // The definitions: without them nothing can be rebuilt.
    struct Obj {
        QString type, name, table, sql;
    };
    QList<Obj> objects;
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(src, "SELECT type, name, tbl_name, sql FROM sqlite_master "
                                    "WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite[_]%'",
                               -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            DaoError::raise(err::DatabaseDamaged, {fi.fileName()});
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            auto text = [s](int c) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
            };
            objects.append({text(0), text(1), text(2), text(3)});
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE || objects.isEmpty())
            DaoError::raise(err::DatabaseDamaged, {fi.fileName()});
    }
    const QString tmp = abs + QStringLiteral(".repair");
    removeTemp(tmp);
    sqlite3 *dst = nullptr;
    sqlite3_open_v2(QFile::encodeName(tmp).constData(), &dst,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    registerFunctions(dst);
    Closer closeDst{dst};
    auto dexec = [&](const QString &sql) {
        return sqlite3_exec(dst, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    };
    dexec(QStringLiteral("BEGIN"));
    for (const Obj &o : objects)
        if (o.type == QLatin1String("table"))
            dexec(o.sql);
    // Rows: read forwards until the damage, then backwards from the end up to it.
    for (const Obj &o : objects) {
        if (o.type != QLatin1String("table"))
            continue;
        const QString q = quoteIdent(o.name);
        for (const char *order : {"ASC", "DESC"}) {
            sqlite3_stmt *s = nullptr;
            const QByteArray sel =
                QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid %2").arg(q, QLatin1String(order)).toUtf8();
            if (sqlite3_prepare_v2(src, sel.constData(), -1, &s, nullptr) != SQLITE_OK) {
                sqlite3_finalize(s);
                continue;
            }
            const int cols = sqlite3_column_count(s);
            QStringList qs;
            for (int c = 0; c < cols; ++c)
                qs << QStringLiteral("?");
            QStringList names{QStringLiteral("rowid")};
            for (int c = 1; c < cols; ++c)
                names << quoteIdent(QString::fromUtf8(sqlite3_column_name(s, c)));
            sqlite3_stmt *ins = nullptr;
            const QByteArray insSql = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                          .arg(q, names.join(u","), qs.join(u","))
                                          .toUtf8();
            sqlite3_prepare_v2(dst, insSql.constData(), -1, &ins, nullptr);
            while (ins && sqlite3_step(s) == SQLITE_ROW) {
                for (int c = 0; c < cols; ++c)
                    sqlite3_bind_value(ins, c + 1, sqlite3_column_value(s, c));
                sqlite3_step(ins);
                sqlite3_reset(ins);
            }
            sqlite3_finalize(ins);
            sqlite3_finalize(s);
        }
    }
    stepReached(2);
    for (const Obj &o : objects) {
        if (o.type != QLatin1String("index"))
            continue;
        if (dexec(o.sql) != SQLITE_OK) {
            // Damage may have doubled a key: keep the first row of each, then index again.
            const int open = o.sql.indexOf(QLatin1Char('('));
            const int close = o.sql.lastIndexOf(QLatin1Char(')'));
            QString cols = o.sql.mid(open + 1, close - open - 1);
            cols.replace(QStringLiteral(" DESC"), QString());
            dexec(QStringLiteral("DELETE FROM %1 WHERE rowid NOT IN (SELECT min(rowid) FROM %1 "
                                 "GROUP BY %2)")
                      .arg(quoteIdent(o.table), cols));
            dexec(o.sql);
        }
    }
    for (const Obj &o : objects)
        if (o.type == QLatin1String("trigger") || o.type == QLatin1String("view"))
            dexec(o.sql);
    if (dexec(QStringLiteral("COMMIT")) != SQLITE_OK)
        DaoError::raise(err::DatabaseDamaged, {fi.fileName()});
    sqlite3_close_v2(dst);
    dst = nullptr;
    syncFile(tmp);
    stepReached(3);
    sqlite3_close_v2(src);
    src = nullptr;
    removeSidecars(abs);
    atomicRename(tmp, abs);
    stepReached(4);
}

void copyDatabaseFile(const QString &source, const QString &target)
{
    const QFileInfo fi(source);
    if (!fi.exists())
        DaoError::raise(err::FileNotFound);
    checkFolder(target);
    if (anyoneInGate(target))
        DaoError::raise(err::HeldExclusively, {QFileInfo(target).fileName()});
    const QString tmp = QFileInfo(target).absoluteFilePath() + QStringLiteral(".copy");
    removeTemp(tmp);
    sqlite3 *src = nullptr;
    // Opened for writing where it may be (it is only read): a connection that cannot write
    // leaves an empty write-ahead log behind when it closes the file last.
    if (sqlite3_open_v2(QFile::encodeName(fi.absoluteFilePath()).constData(), &src,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(src);
        DaoError::raise(err::DatabaseDamaged, {fi.fileName()});
    }
    registerFunctions(src);
    try {
        vacuumInto(src, tmp);
    } catch (...) {
        sqlite3_close_v2(src);
        removeTemp(tmp);
        throw;
    }
    sqlite3_close_v2(src);
    syncFile(tmp);
    removeSidecars(QFileInfo(target).absoluteFilePath());
    atomicRename(tmp, QFileInfo(target).absoluteFilePath());
}

} // namespace Workspace

} // namespace dao
