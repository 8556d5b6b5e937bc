// Locks between workstations: byte-range locks of the open-file-description kind on a small
// file beside the database. The operating system drops them with the process that holds them,
// so a crash never leaves a stale lock or a stale "somebody is in".
//
// Layout of "<database>.lck": the first page is mapped and holds a change counter that every
// writer bumps, so that other processes know their read-ahead is out of date. Byte 0 is the
// gate (read lock: open; write lock: open exclusively). Row bytes live far beyond: each table
// has a run of bytes of its own, placed by the hash of its name, and a row is the byte of its
// id in that run (counted from the run's end down), so that neighbouring rows held by one
// workstation are one range for the system (every lock call walks all the ranges held on the
// file). Row ids beyond the run are hashed into a range of their own. Table bytes and the
// tables' bytes for statements changing many rows come after all of them, at offsets hashed
// from the table name.
//
// Waiting is fair: beyond the counter the mapped page holds a small table of waiters (what
// each waits for, since when, when it last asked), so that a workstation refused a row, or kept
// waiting for the file by another's write, gets it before one that has just let it go and takes
// it again. A waiter that stops asking, or dies, drops out of line after a moment.
//
// Locks fail closed: a lock file that cannot be opened for writing, or a lock call failing for
// any reason but another holder, is error 3050 naming the file.

#include "platform/db/Internal.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QVarLengthArray>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <map>

namespace dao::detail {

namespace {

constexpr off_t kGate = 0;
constexpr quint64 kRowBase = quint64(1) << 48;
constexpr quint64 kRowSpan = quint64(1) << 40; // rows of ids beyond a table's run: 40 bits of hash
// A table's run of row bytes: kTableRunBase + (20 bits of the name's hash << 32) + (2³² - 1 -
// the row id).
constexpr int kRowIdBits = 32;
constexpr int kTableRunBits = 20;
constexpr quint64 kTableRunBase = quint64(1) << 52;
constexpr quint64 kRowBytesEnd = kTableRunBase + (quint64(1) << (kRowIdBits + kTableRunBits));
static_assert(kRowBase + kRowSpan <= kTableRunBase);
// Tables in use and tables marked by statements changing many rows: beyond every row byte. The
// system keeps one description's locks in order of place and looks through them from the
// lowest for where a new one goes, and a workstation holds a table byte for every table it
// has open: rows placed before them are found without passing those.
constexpr quint64 kTableBase = quint64(1) << 54;
constexpr quint64 kBulkBase = quint64(1) << 55; // statements changing many rows of a table
static_assert(kRowBytesEnd <= kTableBase);
constexpr size_t kMapSize = 4096;
// The waiters' table in the mapped page: a count of slots in use (a hint: a scan is skipped
// while it is 0), then the slots. A slot belongs to whoever holds the lock on its byte.
constexpr size_t kWaitCountAt = 8;
constexpr size_t kSlotsAt = 64;
constexpr int kSlots = 60;
constexpr quint64 kSlotBase = quint64(1) << 36;
// How long a waiter keeps its place without asking again.
constexpr qint64 kRowLeaseNs = 1000000000;  // row waiters retry in their callers' loops
constexpr qint64 kTurnLeaseNs = 100000000;  // file waiters ask every millisecond
struct WaitSlot {
    std::atomic<quint64> what;  // row lock offset, or kFileTurn; 0: free
    std::atomic<qint64> since;  // when the wait began
    std::atomic<qint64> seen;   // when the waiter last asked
    quint64 pad[5];
};
static_assert(sizeof(WaitSlot) == 64);
static_assert(kSlotsAt + kSlots * sizeof(WaitSlot) <= kMapSize);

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
    // The name asked for last, held: while it holds its characters nobody can change them,
    // so the same characters again (the name a recordset or a statement passes row after
    // row) are that name. Only a name on the heap is held so (not one on others' bytes).
    thread_local QString lastName;
    thread_local quint64 lastSeed = 0;
    if (table.constData() == lastName.constData() && table.size() == lastName.size() &&
        lastName.data_ptr().d_ptr())
        return lastSeed;
    thread_local QHash<QString, quint64> seeds;
    if (auto it = seeds.constFind(table); it != seeds.constEnd()) {
        lastName = table;
        lastSeed = *it;
        return *it;
    }
    quint64 h = 1469598103934665603ULL;
    for (const char c : table.toLower().toUtf8()) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    h *= 1099511628211ULL; // the zero byte
    if (seeds.size() > 1000)
        seeds.clear();
    seeds.insert(table, h);
    lastName = table;
    lastSeed = h;
    return h;
}

// The byte of a row in the lock file: every process must agree.
quint64 rowOffset(const QString &table, qint64 rowid)
{
    quint64 h = rowSeed(table);
    if (rowid >= 0 && rowid < (qint64(1) << kRowIdBits)) {
        // The table's run: its place mixed from the name's hash alone.
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        // The ids from the run's end down: the system keeps one description's locks in order
        // of place and looks through them from the lowest for where a new one goes, and walks
        // (which delete and change rows as they go up the ids) then lock each row before
        // those they hold already, where it is found at once.
        return kTableRunBase + ((h & ((quint64(1) << kTableRunBits) - 1)) << kRowIdBits) +
               (((quint64(1) << kRowIdBits) - 1) - quint64(rowid));
    }
    // Else the same as hash64(lower-cased name, '\0', the row id's bytes).
    const auto *b = reinterpret_cast<const unsigned char *>(&rowid);
    for (size_t i = 0; i < sizeof rowid; ++i) {
        h ^= b[i];
        h *= 1099511628211ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return kRowBase + (h & (kRowSpan - 1));
}

// The description of a lock on the bytes [offset, offset + len).
struct flock byteRange(short type, quint64 offset, quint64 len = 1)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(len);
    fl.l_pid = 0;
    return fl;
}

// A lock that could not really be taken or tested is an error, never a success: a lock
// believed held that is not would let two workstations change one row.
[[noreturn]] void lockFailed(const QString &lockPath, int error)
{
    qCWarning(lcDao) << "lock call failed on" << lockPath << ":" << strerror(error);
    DaoError::raise(err::LockFileFailed, {QDir::toNativeSeparators(lockPath),
                                          QString::fromLocal8Bit(strerror(error))});
}

// F_OFD_SETLK: true when taken (or freed); false when another description holds a
// conflicting lock; any other failure throws.
bool setLock(const LockFile &lf, short type, quint64 offset, quint64 len = 1)
{
    if (lf.fd < 0) {
        // Read-only handles that found no lock file they may open: shared presence only.
        if (type == F_WRLCK)
            lockFailed(lf.lockPath, EBADF);
        return true;
    }
    struct flock fl = byteRange(type, offset, len);
    for (;;) {
        if (fcntl(lf.fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (type != F_UNLCK && (errno == EAGAIN || errno == EACCES))
            return false;
        if (type == F_UNLCK) {
            // Nothing is held by mistake when freeing fails: the lock goes with the file.
            qCWarning(lcDao) << "unlock failed on" << lf.lockPath << ":" << strerror(errno);
            return true;
        }
        lockFailed(lf.lockPath, errno);
    }
}

// The type of a lock another description holds that would conflict with `type`, or F_UNLCK.
// A test that fails counts as a conflict.
short testLock(int fd, short type, quint64 offset)
{
    if (fd < 0)
        return F_UNLCK;
    struct flock fl = byteRange(type, offset);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return F_WRLCK;
    return fl.l_type;
}

} // namespace

mode_t newDatabaseMode()
{
    static std::mutex m; // umask can only be read by setting it
    std::lock_guard guard(m);
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

namespace {

// Opens (creating it when asked) "<database>.lck" for reading and writing; read-only handles
// may fall back to reading it. A lock file this program creates takes the database file's
// own permissions (see adoptDatabaseMode), so whoever may write the database may lock it.
int openLockFd(const QString &lockPath, bool create, bool *writable)
{
    const QByteArray p = QFile::encodeName(lockPath);
    *writable = true;
    int fd = ::open(p.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        fd = ::open(p.constData(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
            (void)fchmod(fd, newDatabaseMode());
        else if (errno == EEXIST)
            fd = ::open(p.constData(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0 && !create) {
        const int error = errno;
        fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
        *writable = false;
        errno = error;
    }
    return fd;
}

// Bytes shared by several handles of this process (tables in use, tables marked by statements):
// handle -> uses, per byte. Both with lf.m held.
using Uses = QHash<quint64, QHash<int, int>>;

bool usedByOther(const Uses &uses, int handle, quint64 off)
{
    auto it = uses.constFind(off);
    if (it == uses.constEnd())
        return false;
    for (auto h = it->cbegin(); h != it->cend(); ++h)
        if (h.key() != handle && h.value() > 0)
            return true;
    return false;
}

// One use less by `handle`; the byte is freed with its last use.
void dropUse(LockFile &lf, Uses &uses, int handle, quint64 off)
{
    auto it = uses.find(off);
    if (it == uses.end())
        return;
    auto h = it->find(handle);
    if (h != it->end() && --h.value() <= 0)
        it->erase(h);
    if (it->isEmpty()) {
        uses.erase(it);
        setLock(lf, F_UNLCK, off);
    }
}

bool g_assumeNetwork = false;

qint64 nowNs()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

WaitSlot *slotAt(const LockFile &lf, int i)
{
    auto *base = reinterpret_cast<unsigned char *>(lf.sharedEpoch);
    return reinterpret_cast<WaitSlot *>(base + kSlotsAt + size_t(i) * sizeof(WaitSlot));
}

std::atomic<quint32> &waitCount(const LockFile &lf)
{
    return *reinterpret_cast<std::atomic<quint32> *>(
        reinterpret_cast<unsigned char *>(lf.sharedEpoch) + kWaitCountAt);
}

bool hasQueue(const LockFile &lf) { return lf.sharedEpoch && lf.writable && lf.fd >= 0; }

// With lf.m held: frees this process's place in line for `what`.
void leaveLineLocked(LockFile &lf, quint64 what)
{
    auto it = lf.waiting.find(what);
    if (it == lf.waiting.end())
        return;
    const int i = *it;
    lf.waiting.erase(it);
    slotAt(lf, i)->what.store(0, std::memory_order_release);
    waitCount(lf).fetch_sub(1, std::memory_order_acq_rel);
    setLock(lf, F_UNLCK, kSlotBase + quint64(i));
}

// With lf.m held: takes (or keeps) this process's place in line for `what`.
void joinLineLocked(LockFile &lf, quint64 what)
{
    if (!hasQueue(lf))
        return;
    const qint64 now = nowNs();
    if (auto it = lf.waiting.constFind(what); it != lf.waiting.constEnd()) {
        WaitSlot *w = slotAt(lf, *it);
        // Back after giving up for a while: at the end of the line again.
        const qint64 lease = what == kFileTurn ? kTurnLeaseNs : kRowLeaseNs;
        if (now - w->seen.load(std::memory_order_acquire) > lease)
            w->since.store(now, std::memory_order_release);
        w->seen.store(now, std::memory_order_release);
        return;
    }
    // Places this process no longer asks for are given up first.
    std::vector<quint64> stale;
    for (auto it = lf.waiting.cbegin(); it != lf.waiting.cend(); ++it) {
        const qint64 lease = it.key() == kFileTurn ? kTurnLeaseNs : kRowLeaseNs;
        if (now - slotAt(lf, it.value())->seen.load(std::memory_order_acquire) > lease)
            stale.push_back(it.key());
    }
    for (const quint64 w : stale)
        leaveLineLocked(lf, w);
    QSet<int> mine;
    for (const int i : std::as_const(lf.waiting))
        mine.insert(i);
    for (int i = 0; i < kSlots; ++i) {
        if (mine.contains(i) || !setLock(lf, F_WRLCK, kSlotBase + quint64(i)))
            continue;
        WaitSlot *w = slotAt(lf, i);
        w->what.store(0, std::memory_order_release);
        w->since.store(now, std::memory_order_release);
        w->seen.store(now, std::memory_order_release);
        w->what.store(what, std::memory_order_release);
        waitCount(lf).fetch_add(1, std::memory_order_acq_rel);
        lf.waiting.insert(what, i);
        return;
    }
    // Every place taken: this one waits as it did before there was a line.
}

// With lf.m held: whether another process has waited longer for `what` and still asks for it.
bool someoneAheadLocked(const LockFile &lf, quint64 what)
{
    if (!hasQueue(lf) || waitCount(lf).load(std::memory_order_acquire) == 0)
        return false;
    const auto mineIt = lf.waiting.constFind(what);
    const int mine = mineIt == lf.waiting.constEnd() ? -1 : *mineIt;
    const qint64 mySince = mine < 0 ? std::numeric_limits<qint64>::max()
                                    : slotAt(lf, mine)->since.load(std::memory_order_acquire);
    const qint64 now = nowNs();
    const qint64 lease = what == kFileTurn ? kTurnLeaseNs : kRowLeaseNs;
    for (int i = 0; i < kSlots; ++i) {
        if (i == mine || lf.waiting.key(i, 0) != 0)
            continue; // this process's own places
        const WaitSlot *w = slotAt(lf, i);
        if (w->what.load(std::memory_order_acquire) != what)
            continue;
        const qint64 since = w->since.load(std::memory_order_acquire);
        if (now - w->seen.load(std::memory_order_acquire) > lease)
            continue; // no longer asking (or gone)
        if (since < mySince || (since == mySince && i < mine))
            return true;
    }
    return false;
}

} // namespace

void joinLine(LockFile &lf, quint64 what)
{
    std::lock_guard guard(lf.m);
    joinLineLocked(lf, what);
}

void leaveLine(LockFile &lf, quint64 what)
{
    std::lock_guard guard(lf.m);
    leaveLineLocked(lf, what);
}

bool someoneAhead(LockFile &lf, quint64 what)
{
    // Nobody in line at all (the usual case): told by the shared count alone.
    if (!hasQueue(lf) || waitCount(lf).load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard guard(lf.m);
    return someoneAheadLocked(lf, what);
}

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
    if (hasQueue(*this)) {
        for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
            slotAt(*this, it.value())->what.store(0, std::memory_order_release);
            waitCount(*this).fetch_sub(1, std::memory_order_acq_rel);
        }
    }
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
        if (auto existing = it->second.lock()) {
            if (create && !existing->writable)
                lockFailed(existing->lockPath, EACCES);
            return existing;
        }
    }
    auto lf = std::make_shared<LockFile>();
    lf->dbPath = key;
    lf->lockPath = key + QStringLiteral(".lck");
    bool writable = false;
    lf->fd = openLockFd(lf->lockPath, create, &writable);
    if (lf->fd < 0 && create)
        lockFailed(lf->lockPath, errno);
    lf->writable = lf->fd >= 0 && writable;
    lf->network = isNetworkFileSystem(key);
    if (lf->fd >= 0) {
        struct stat st {};
        if (lf->writable && fstat(lf->fd, &st) == 0 && st.st_size < off_t(kMapSize))
            (void)ftruncate(lf->fd, kMapSize);
        void *mem = mmap(nullptr, kMapSize, lf->writable ? PROT_READ | PROT_WRITE : PROT_READ,
                         MAP_SHARED, lf->fd, 0);
        if (mem != MAP_FAILED)
            lf->sharedEpoch = static_cast<std::atomic<quint64> *>(mem);
    }
    reg[key] = lf;
    return lf;
}

void adoptDatabaseMode(LockFile &lf)
{
    struct stat db {};
    struct stat lck {};
    if (lf.fd < 0 || !lf.writable || stat(QFile::encodeName(lf.dbPath).constData(), &db) != 0 ||
        fstat(lf.fd, &lck) != 0 || lck.st_uid != geteuid())
        return;
    if (lck.st_gid != db.st_gid)
        (void)fchown(lf.fd, uid_t(-1), db.st_gid); // only where this user is in that group
    if ((lck.st_mode & 0666) != (db.st_mode & 0666))
        (void)fchmod(lf.fd, db.st_mode & 0666);
}

void enterGate(LockFile &lf, int handle, bool exclusive)
{
    std::lock_guard guard(lf.m);
    if (lf.exclusiveHandle != 0 || (exclusive && lf.sharedOpens > 0))
        DaoError::raise(err::HeldExclusively, {QFileInfo(lf.dbPath).fileName()});
    if (lf.sharedOpens == 0) {
        if (!setLock(lf, exclusive ? F_WRLCK : F_RDLCK, kGate))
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
        setLock(lf, F_UNLCK, kGate);
}

bool shareGate(LockFile &lf, int handle)
{
    std::lock_guard guard(lf.m);
    if (lf.exclusiveHandle != handle || lf.sharedOpens != 0)
        return false;
    // What was taken while the file was ours alone is not in the lock file: nothing may be.
    for (auto it = lf.rows.cbegin(); it != lf.rows.cend(); ++it)
        if (it->handle == handle)
            return false;
    for (const auto *uses : {&lf.tables, &lf.bulk})
        for (auto it = uses->cbegin(); it != uses->cend(); ++it)
            if (it->contains(handle))
                return false;
    // One lock call turns the write lock into a read lock: nobody comes in between.
    if (!setLock(lf, F_RDLCK, kGate))
        return false;
    lf.exclusiveHandle = 0;
    lf.sharedOpens = 1;
    return true;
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
    bool writable = false;
    const int fd = openLockFd(key + QStringLiteral(".lck"), false, &writable);
    if (fd < 0) {
        // No lock file: nobody has ever opened it. One that cannot be read: taken as in use.
        return errno != ENOENT;
    }
    const short t = testLock(fd, F_WRLCK, kGate);
    ::close(fd);
    if (exclusive)
        *exclusive = t == F_WRLCK;
    return t != F_UNLCK;
}

quint64 rowLockOffset(const QString &table, qint64 rowid) { return rowOffset(table, rowid); }

namespace {

// With lf.m held: whether this process has the database exclusively. No other process can then
// have it open, nor open it until the gate is left, so row and table marks need no bytes in the
// lock file: the handles of this process are told apart in memory as always.
bool aloneInFile(const LockFile &lf) { return lf.exclusiveHandle != 0; }

} // namespace

[[gnu::hot]] void lockRowAt(LockFile &lf, int handle, quint64 off)
{
    std::lock_guard guard(lf.m);
    auto it = lf.rows.find(off);
    if (it != lf.rows.end()) {
        if (it->handle != handle)
            DaoError::raise(err::RowLocked);
        ++it->count;
        return;
    }
    if (aloneInFile(lf)) {
        lf.rows.insert(off, {handle, 1, false});
        return;
    }
    // Another workstation refused this row before, and still asking for it, has it first.
    if (someoneAheadLocked(lf, off) || !setLock(lf, F_WRLCK, off)) {
        joinLineLocked(lf, off);
        DaoError::raise(err::RowLocked);
    }
    leaveLineLocked(lf, off);
    lf.rows.insert(off, {handle, 1, true});
}

[[gnu::hot]] bool lockRowRunAt(LockFile &lf, int handle, quint64 low, size_t n)
{
    std::lock_guard guard(lf.m);
    if (n < 2 || lf.fd < 0 || aloneInFile(lf) || !lf.waiting.isEmpty() ||
        (hasQueue(lf) && waitCount(lf).load(std::memory_order_acquire) != 0))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (lf.rows.contains(low + i))
            return false;
    if (!setLock(lf, F_WRLCK, low, n))
        return false; // another holds one of them
    for (size_t i = 0; i < n; ++i)
        lf.rows.insert(low + i, {handle, 1, true});
    return true;
}

void lockRow(LockFile &lf, int handle, const QString &table, qint64 rowid)
{
    lockRowAt(lf, handle, rowOffset(table, rowid));
}

void unlockRowAt(LockFile &lf, int handle, quint64 off)
{
    std::lock_guard guard(lf.m);
    auto it = lf.rows.find(off);
    if (it == lf.rows.end() || it->handle != handle)
        return;
    if (--it->count <= 0) {
        const bool held = it->held;
        lf.rows.erase(it);
        if (held)
            setLock(lf, F_UNLCK, off);
    }
}

void unlockRow(LockFile &lf, int handle, const QString &table, qint64 rowid)
{
    unlockRowAt(lf, handle, rowOffset(table, rowid));
}

bool rowHeldByOther(LockFile &lf, int handle, quint64 off)
{
    std::lock_guard guard(lf.m);
    auto it = lf.rows.constFind(off);
    if (it != lf.rows.constEnd())
        return it->handle != handle; // ours: no other description can hold it
    if (aloneInFile(lf))
        return false;
    return testLock(lf.fd, F_WRLCK, off) != F_UNLCK;
}

[[gnu::hot]] bool anyRowHeldByOther(LockFile &lf, int handle)
{
    std::lock_guard guard(lf.m);
    for (auto it = lf.rows.cbegin(); it != lf.rows.cend(); ++it)
        if (it->handle != handle)
            return true;
    if (lf.fd < 0 || aloneInFile(lf))
        return false;
    // One test over every row byte: the first lock of another description there, if any.
    struct flock fl = byteRange(F_WRLCK, kRowBase, kRowBytesEnd - kRowBase);
    if (fcntl(lf.fd, F_OFD_GETLK, &fl) != 0)
        return true;
    return fl.l_type != F_UNLCK;
}

[[gnu::hot]] void releaseRows(LockFile &lf, int handle, const quint64 *offsets, size_t n)
{
    if (n == 0)
        return;
    std::lock_guard guard(lf.m);
    // A statement's few rows without a block of their own.
    QVarLengthArray<quint64, 16> freed;
    freed.reserve(qsizetype(n));
    for (size_t o = 0; o < n; ++o) {
        const quint64 off = offsets[o];
        auto it = lf.rows.find(off);
        if (it == lf.rows.end() || it->handle != handle)
            continue;
        if (--it->count <= 0) {
            if (it->held)
                freed.push_back(off);
            lf.rows.erase(it);
        }
    }
    if (freed.empty())
        return;
    if (freed.size() == 1) {
        setLock(lf, F_UNLCK, freed[0]);
        return;
    }
    // One call frees a run of rows that holds no lock still kept (other handles' rows, rows
    // of this handle still in use): usually every row of the transaction at once.
    std::sort(freed.begin(), freed.end());
    std::vector<quint64> kept;
    kept.reserve(size_t(lf.rows.size()));
    for (auto it = lf.rows.cbegin(); it != lf.rows.cend(); ++it)
        kept.push_back(it.key());
    std::sort(kept.begin(), kept.end());
    auto k = kept.cbegin();
    size_t i = 0;
    while (i < size_t(freed.size())) {
        k = std::upper_bound(k, kept.cend(), freed[i]);
        const quint64 limit = k == kept.cend() ? ~quint64(0) : *k;
        size_t j = i;
        while (j + 1 < size_t(freed.size()) && freed[j + 1] < limit)
            ++j;
        setLock(lf, F_UNLCK, freed[i], freed[j] - freed[i] + 1);
        i = j + 1;
    }
}

void releaseAllRows(LockFile &lf, int handle)
{
    std::vector<quint64> mine;
    std::vector<quint64> bulks;
    {
        std::lock_guard guard(lf.m);
        for (auto it = lf.rows.cbegin(); it != lf.rows.cend(); ++it) {
            if (it->handle == handle) {
                for (int c = 0; c < it->count; ++c)
                    mine.push_back(it.key());
            }
        }
        for (auto it = lf.bulk.cbegin(); it != lf.bulk.cend(); ++it) {
            for (int c = 0; c < it->value(handle); ++c)
                bulks.push_back(it.key());
        }
    }
    releaseRows(lf, handle, mine);
    for (const quint64 off : bulks)
        leaveBulkAt(lf, handle, off);
}

quint64 bulkLockOffset(const QString &table)
{
    // Kept per name, as statements that change rows ask for it on every run. Never freed:
    // handles are still closed (and their statements run) by static destructors at exit.
    static QBasicMutex m;
    static auto *const offsets = new QHash<QString, quint64>;
    {
        QMutexLocker lock(&m);
        if (auto it = offsets->constFind(table); it != offsets->constEnd())
            return *it;
    }
    const quint64 off = kBulkBase + (hash64(table.toLower().toUtf8()) & ((quint64(1) << 32) - 1));
    QMutexLocker lock(&m);
    if (offsets->size() > 1000)
        offsets->clear();
    offsets->insert(table, off);
    return off;
}

void enterBulk(LockFile &lf, int handle, quint64 off)
{
    std::lock_guard guard(lf.m);
    auto &users = lf.bulk[off];
    if (users.isEmpty() && !aloneInFile(lf))
        setLock(lf, F_RDLCK, off); // shared between statements: only row editors test it
    ++users[handle];
}

void leaveBulkAt(LockFile &lf, int handle, quint64 off)
{
    std::lock_guard guard(lf.m);
    dropUse(lf, lf.bulk, handle, off);
}

bool bulkByOther(LockFile &lf, int handle, quint64 off)
{
    std::lock_guard guard(lf.m);
    return usedByOther(lf.bulk, handle, off) ||
           (!aloneInFile(lf) && testLock(lf.fd, F_WRLCK, off) != F_UNLCK);
}

void openTableUse(LockFile &lf, int handle, const QString &table)
{
    const quint64 off = tableOffset(table);
    std::lock_guard guard(lf.m);
    auto &users = lf.tables[off];
    if (users.isEmpty() && !setLock(lf, F_RDLCK, off)) {
        lf.tables.remove(off);
        DaoError::raise(err::TableLocked, {table});
    }
    ++users[handle];
}

void closeTableUse(LockFile &lf, int handle, const QString &table)
{
    std::lock_guard guard(lf.m);
    dropUse(lf, lf.tables, handle, tableOffset(table));
}

void lockTableForChange(LockFile &lf, int handle, const QString &table)
{
    const quint64 off = tableOffset(table);
    std::lock_guard guard(lf.m);
    if (usedByOther(lf.tables, handle, off))
        DaoError::raise(err::TableInUse, {table});
    // Held for the whole change: other workstations can neither have it open nor open it.
    if (!setLock(lf, F_WRLCK, off))
        DaoError::raise(err::TableInUse, {table});
}

void unlockTableForChange(LockFile &lf, const QString &table)
{
    const quint64 off = tableOffset(table);
    std::lock_guard guard(lf.m);
    auto it = lf.tables.constFind(off);
    setLock(lf, (it != lf.tables.constEnd() && !it->isEmpty()) ? F_RDLCK : F_UNLCK, off);
}

} // namespace dao::detail
