// Locks between workstations: byte-range locks of the open-file-description kind on a small
// file beside the database. The operating system drops them with the process that holds them,
// so a crash never leaves a stale lock or a stale "somebody is in".
//
// Layout of "<database>.lck": the first page is mapped and holds a change counter that every
// writer bumps, so that other processes know their read-ahead is out of date. Byte 0 is the
// gate (read lock: open; write lock: open exclusively). Table bytes and row bytes live far
// beyond, at offsets hashed from the table name and row id.

#include "platform/db/Internal.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace dao::detail {

namespace {

constexpr off_t kGate = 0;
constexpr quint64 kTableBase = quint64(1) << 40;
constexpr quint64 kRowBase = quint64(1) << 48;
constexpr size_t kMapSize = 4096;

std::mutex g_registryMutex;
std::map<QString, std::weak_ptr<LockFile>> &registry()
{
    static std::map<QString, std::weak_ptr<LockFile>> r;
    return r;
}

QString keyOf(const QString &dbPath)
{
    const QFileInfo fi(dbPath);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

quint64 hash64(const QByteArray &data)
{
    // FNV-1a, then a final mix: spreads neighbouring row ids over the range.
    quint64 h = 1469598103934665603ULL;
    for (const char c : data) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

quint64 tableOffset(const QString &table)
{
    return kTableBase + (hash64(table.toLower().toUtf8()) & ((quint64(1) << 32) - 1));
}

// FNV-1a over the lower-cased name and a zero byte: where the hash of every row of the table
// starts. Kept per name, as rows are locked and unlocked on every edit.
quint64 rowSeed(const QString &table)
{
    thread_local QHash<QString, quint64> seeds;
    if (auto it = seeds.constFind(table); it != seeds.constEnd())
        return *it;
    quint64 h = 1469598103934665603ULL;
    for (const char c : table.toLower().toUtf8()) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    h *= 1099511628211ULL; // the zero byte
    if (seeds.size() > 1000)
        seeds.clear();
    seeds.insert(table, h);
    return h;
}

// The same as hash64(lower-cased name, '\0', the row id's bytes): every process must agree.
quint64 rowOffset(const QString &table, qint64 rowid)
{
    quint64 h = rowSeed(table);
    const auto *b = reinterpret_cast<const unsigned char *>(&rowid);
    for (size_t i = 0; i < sizeof rowid; ++i) {
        h ^= b[i];
        h *= 1099511628211ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return kRowBase + (h & ((quint64(1) << 40) - 1));
}

// The description of a lock on the single byte at `offset`.
struct flock oneByte(short type, quint64 offset)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = 1;
    fl.l_pid = 0;
    return fl;
}

// F_OFD_SETLK: true when taken; false when another description holds a conflicting lock.
bool setLock(int fd, short type, quint64 offset)
{
    if (fd < 0)
        return true;
    struct flock fl = oneByte(type, offset);
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        // A lock file this program may not lock (a read-only share): no lock can be kept, and
        // refusing every row would stop all work.
        qCWarning(lcDao) << "lock call failed:" << strerror(errno);
        return true;
    }
}

// The type of a lock another description holds that would conflict with `type`, or F_UNLCK.
short testLock(int fd, short type, quint64 offset)
{
    if (fd < 0)
        return F_UNLCK;
    struct flock fl = oneByte(type, offset);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return F_UNLCK;
    return fl.l_type;
}

int openLockFd(const QString &lockPath, bool create)
{
    const QByteArray p = QFile::encodeName(lockPath);
    int fd = ::open(p.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0 && !create)
        fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}

bool g_assumeNetwork = false;

} // namespace

void setAssumeNetworkFileSystem(bool on) { g_assumeNetwork = on; }

bool isNetworkFileSystem(const QString &path)
{
    if (g_assumeNetwork)
        return true;
    struct statfs st {};
    if (statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) != 0)
        return false;
    switch (static_cast<unsigned long>(st.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case V9FS_MAGIC:
    case FUSE_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

LockFile::~LockFile()
{
    if (sharedEpoch)
        munmap(static_cast<void *>(sharedEpoch), kMapSize);
    if (fd >= 0)
        ::close(fd);
}

std::shared_ptr<LockFile> lockFileFor(const QString &dbPath, bool create)
{
    const QString key = keyOf(dbPath);
    std::lock_guard guard(g_registryMutex);
    auto &reg = registry();
    if (auto it = reg.find(key); it != reg.end()) {
        if (auto existing = it->second.lock())
            return existing;
    }
    auto lf = std::make_shared<LockFile>();
    lf->dbPath = key;
    lf->lockPath = key + QStringLiteral(".lck");
    lf->fd = openLockFd(lf->lockPath, create);
    lf->network = isNetworkFileSystem(key);
    if (lf->fd >= 0) {
        struct stat st {};
        if (fstat(lf->fd, &st) == 0 && st.st_size < off_t(kMapSize))
            (void)ftruncate(lf->fd, kMapSize);
        void *mem = mmap(nullptr, kMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, lf->fd, 0);
        if (mem != MAP_FAILED)
            lf->sharedEpoch = static_cast<std::atomic<quint64> *>(mem);
    }
    reg[key] = lf;
    return lf;
}

void enterGate(LockFile &lf, int handle, bool exclusive)
{
    std::lock_guard guard(lf.m);
    if (lf.exclusiveHandle != 0 || (exclusive && lf.sharedOpens > 0))
        DaoError::raise(err::HeldExclusively, {QFileInfo(lf.dbPath).fileName()});
    if (lf.sharedOpens == 0) {
        if (!setLock(lf.fd, exclusive ? F_WRLCK : F_RDLCK, kGate))
            DaoError::raise(err::HeldExclusively, {QFileInfo(lf.dbPath).fileName()});
    }
    if (exclusive)
        lf.exclusiveHandle = handle;
    else
        ++lf.sharedOpens;
}

void leaveGate(LockFile &lf, int handle, bool exclusive)
{
    std::lock_guard guard(lf.m);
    if (exclusive && lf.exclusiveHandle == handle)
        lf.exclusiveHandle = 0;
    else if (!exclusive && lf.sharedOpens > 0)
        --lf.sharedOpens;
    if (lf.sharedOpens == 0 && lf.exclusiveHandle == 0)
        setLock(lf.fd, F_UNLCK, kGate);
}

bool othersInGate(LockFile &lf)
{
    return testLock(lf.fd, F_WRLCK, kGate) != F_UNLCK;
}

bool anyoneInGate(const QString &dbPath, bool *exclusive)
{
    if (exclusive)
        *exclusive = false;
    const QString key = keyOf(dbPath);
    {
        std::lock_guard guard(g_registryMutex);
        auto &reg = registry();
        if (auto it = reg.find(key); it != reg.end()) {
            if (auto lf = it->second.lock()) {
                std::lock_guard g2(lf->m);
                if (lf->exclusiveHandle != 0 || lf->sharedOpens > 0) {
                    if (exclusive)
                        *exclusive = lf->exclusiveHandle != 0;
                    return true;
                }
            }
        }
    }
    // A fresh description of our own sees every holder, this process's included.
    const int fd = openLockFd(key + QStringLiteral(".lck"), false);
    if (fd < 0)
        return false;
    const short t = testLock(fd, F_WRLCK, kGate);
    ::close(fd);
    if (exclusive)
        *exclusive = t == F_WRLCK;
    return t != F_UNLCK;
}

void lockRow(LockFile &lf, int handle, const QString &table, qint64 rowid)
{
    const quint64 off = rowOffset(table, rowid);
    std::lock_guard guard(lf.m);
    auto it = lf.rows.find(off);
    if (it != lf.rows.end()) {
        if (it->handle != handle)
            DaoError::raise(err::RowLocked);
        ++it->count;
        return;
    }
    if (!setLock(lf.fd, F_WRLCK, off))
        DaoError::raise(err::RowLocked);
    lf.rows.insert(off, {handle, 1});
}

void unlockRow(LockFile &lf, int handle, const QString &table, qint64 rowid)
{
    const quint64 off = rowOffset(table, rowid);
    std::lock_guard guard(lf.m);
    auto it = lf.rows.find(off);
    if (it == lf.rows.end() || it->handle != handle)
        return;
    if (--it->count <= 0) {
        lf.rows.erase(it);
        setLock(lf.fd, F_UNLCK, off);
    }
}

void releaseAllRows(LockFile &lf, int handle)
{
    std::lock_guard guard(lf.m);
    for (auto it = lf.rows.begin(); it != lf.rows.end();) {
        if (it->handle == handle) {
            setLock(lf.fd, F_UNLCK, it.key());
            it = lf.rows.erase(it);
        } else {
            ++it;
        }
    }
}

void openTableUse(LockFile &lf, int handle, const QString &table)
{
    const quint64 off = tableOffset(table);
    std::lock_guard guard(lf.m);
    auto &users = lf.tables[off];
    if (users.isEmpty() && !setLock(lf.fd, F_RDLCK, off)) {
        lf.tables.remove(off);
        DaoError::raise(err::TableLocked, {table});
    }
    ++users[handle];
}

void closeTableUse(LockFile &lf, int handle, const QString &table)
{
    const quint64 off = tableOffset(table);
    std::lock_guard guard(lf.m);
    auto it = lf.tables.find(off);
    if (it == lf.tables.end())
        return;
    auto h = it->find(handle);
    if (h != it->end() && --h.value() <= 0)
        it->erase(h);
    if (it->isEmpty()) {
        lf.tables.erase(it);
        setLock(lf.fd, F_UNLCK, off);
    }
}

void lockTableForChange(LockFile &lf, int handle, const QString &table)
{
    const quint64 off = tableOffset(table);
    std::lock_guard guard(lf.m);
    auto it = lf.tables.find(off);
    if (it != lf.tables.end()) {
        for (auto h = it->begin(); h != it->end(); ++h)
            if (h.key() != handle && h.value() > 0)
                DaoError::raise(err::TableInUse, {table});
    }
    // Held for the whole change: other workstations can neither have it open nor open it.
    if (!setLock(lf.fd, F_WRLCK, off))
        DaoError::raise(err::TableInUse, {table});
}

void unlockTableForChange(LockFile &lf, const QString &table)
{
    const quint64 off = tableOffset(table);
    std::lock_guard guard(lf.m);
    auto it = lf.tables.constFind(off);
    setLock(lf.fd, (it != lf.tables.constEnd() && !it->isEmpty()) ? F_RDLCK : F_UNLCK, off);
}

} // namespace dao::detail
