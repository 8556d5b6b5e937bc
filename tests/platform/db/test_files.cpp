/*
 * Checks what happens to whole database files when they are created, compacted, copied, repaired,
 * locked or opened with a password. Tests that need rows build a database with fillRows, close it
 * by leaving a block, act on the file through Workspace, then reopen it and count the rows with
 * scanAll. The blocks matter, because compaction refuses a source that is still open. An
 * interruption is simulated with throwAt, installed as a process-wide hook that has to be removed
 * again before another test runs.
 */
#include "DaoTestUtil.h"

#include "platform/db/Internal.h"

using namespace dao;

namespace {

// Creates Histo itself, so it can run only once per database. HisPer cycles through P0 to P49:
// rows 7 and 57 both get "P7". One transaction covers all the rows.
void fillRows(Database &db, int rows)
{
    db.createTable(movimientosDef());
    Recordset rs = db.openTable("Histo");
    Transaction t(db);
    for (int i = 1; i <= rows; ++i) {
        rs.addNew();
        rs["HisTip"] = "C";
        rs["HisPer"] = QStringLiteral("P%1").arg(i % 50);
        rs["HisNum"] = i;
        // The 200 characters give the file bulk: 2000 rows carry at least 400,000 bytes, about 98
        // pages of 4096, which damagedFileIsRepaired relies on.
        rs["HisObs"] = QString(200, QLatin1Char('a' + i % 26));
        rs.update();
    }
    t.commit();
}

// Walks the rows instead of asking for a count, so the table's pages are really read and a damaged
// one raises its error here.
int scanAll(Database &db)
{
    Recordset rs = db.openTable("Histo");
    int n = 0;
    for (; !rs.eof(); rs.moveNext())
        ++n;
    return n;
}

// Plays two parts: a negative argument arms it, a positive one is the hook reporting a step. After
// throwAt(-3), steps 1 and 2 pass and step 3 throws. The target stays armed until it is replaced.
void throwAt(int step)
{
    static int target = 0;
    if (step < 0) {
        target = -step;
        return;
    }
    if (step == target)
        throw std::runtime_error("interrupted");
}

} // namespace

// The tests share one temporary directory, so each uses file names of its own. "nada.mdb" stands
// for a missing file in two of them and must not be created by any test.
class FilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this after each test function, even a failed one. A failed QVERIFY returns at
    // once and would otherwise leave the hook throwing in later tests.
    void cleanup() { detail::setFileStepHook(nullptr); }

    void compactionInterruptedAtEveryStep()
    {
        const QString path = m_dir.filePath("compacta.mdb");
        {
            Database db = Database::create(path, ";PWD=k");
            fillRows(db, 500);
            // Leaves 100 rows of 500, so that compaction has freed space to give back.
            db.execute("DELETE * FROM Histo WHERE HisNum > 100");
        }
        const qint64 before = QFileInfo(path).size();
        detail::setFileStepHook(throwAt);
        // Each of the five steps has to be reached, since the check fails when no exception comes.
        // A step added to compaction needs a higher limit here to be covered.
        for (int step = 1; step <= 5; ++step) {
            throwAt(-step);
            QVERIFY_EXCEPTION_THROWN(Workspace::compactInPlace(path, ";PWD=k"), std::runtime_error);
            QVERIFY(!Workspace::isInUse(path)); // nobody is left locked out
            QVERIFY(!QFile::exists(path + ".compact")); // nor its half-made copy
            Database db = Database::open(path, false, false, ";PWD=k");
            QCOMPARE(scanAll(db), 100);
        }
        detail::setFileStepHook(nullptr);
        Workspace::compactInPlace(path, ";PWD=k");
        QVERIFY(QFileInfo(path).size() < before);
        Database db = Database::open(path, false, false, ";PWD=k");
        QCOMPARE(scanAll(db), 100);
        Recordset rs = db.openTable("Histo");
        rs.setIndex("HisAlbKey");
        // fillRows never sets the middle key part, hence the Null. Rows 7 and 57 survive the
        // deletion and both hold "P7"; either satisfies the search.
        rs.seek("=", "C", QVariant(), "P7");
        QVERIFY(!rs.noMatch()); // a Null key part matches the rows holding Null there
        QCOMPARE(rs["HisPer"].toString(), QStringLiteral("P7"));
        QVERIFY_DAO_ERROR(Workspace::compactInPlace(m_dir.filePath("nada.mdb")), err::FileNotFoundDb);
    }

    // The lock file takes the database's permissions, so that whoever may write the data may
    // lock it; one that cannot be opened for writing refuses the opening (3050) rather than
    // letting it in unlocked.
    // A password may hold ";": the connect string carries it whole, whoever builds it.
    void passwordWithSemicolon()
    {
        // A ";" ends the password only when another key follows: ";cd" stays in it, ";DATABASE="
        // does not. The key's case is ignored, and a missing PWD gives an empty string.
        QCOMPARE(Workspace::passwordFromConnect(";PWD=ab;cd"), QStringLiteral("ab;cd"));
        QCOMPARE(Workspace::passwordFromConnect(";pwd=;x;"), QStringLiteral(";x;"));
        QCOMPARE(Workspace::passwordFromConnect(";PWD=ab;cd;DATABASE=x.mdb"), QStringLiteral("ab;cd"));
        QCOMPARE(Workspace::passwordFromConnect("DATABASE=x.mdb;PWD=k"), QStringLiteral("k"));
        QCOMPARE(Workspace::passwordFromConnect(";UID=admin"), QString());
        const QString path = m_dir.filePath("puntoycoma.mdb");
        Database::create(path, ";PWD=ab;cd").close();
        Database::open(path, false, false, ";PWD=ab;cd").close();
        QVERIFY_DAO_ERROR(Database::open(path, false, false, ";PWD=ab"), err::WrongPassword);
        QVERIFY_DAO_ERROR(Database::open(path, false, false, ";PWD=ab;c"), err::WrongPassword);
        // A file made when the password was cut at its ";" still opens with the whole one.
        const QString old = m_dir.filePath("cortada.mdb");
        Database::create(old, ";PWD=ab").close();
        Database::open(old, false, false, ";PWD=ab;cd").close();
    }

    void lockFileFollowsTheDatabase()
    {
        const QString path = m_dir.filePath("permisos.mdb");
        Database::create(path).close();
        // Group access is set explicitly so that the lock file has distinctive permissions to
        // match.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::WriteGroup));
        {
            Database db = Database::open(path);
            // Qt keeps owner, user, group and other permissions in one hex digit each, so 0x7777
            // compares all four sets.
            QCOMPARE(QFileInfo(path + ".lck").permissions() & 0x7777,
                     QFileInfo(path).permissions() & 0x7777);
        }
        const QString blocked = m_dir.filePath("bloqueo.mdb");
        Database::create(blocked).close();
        QVERIFY(QFile::remove(blocked + ".lck"));
        // A directory under that name cannot be opened for writing even by an administrator, whom
        // permission bits might not stop.
        QVERIFY(QDir(m_dir.path()).mkdir("bloqueo.mdb.lck")); // a lock file nobody can write
        QVERIFY_DAO_ERROR(Database::open(blocked), err::LockFileFailed);
        QVERIFY_DAO_ERROR(Database::open(blocked, true, false), err::LockFileFailed);
        try {
            Database::open(blocked);
        } catch (const DaoError &e) {
            QVERIFY(e.description().contains("bloqueo.mdb.lck"));
        }
    }

    // Closed databases leave no side files behind, whoever read them last.
    void noEmptyLogsAreLeftBehind()
    {
        const QString path = m_dir.filePath("log.mdb");
        {
            Database db = Database::create(path);
            fillRows(db, 10);
        }
        {
            // A read-only SQLite connection may be unable to remove the log files when it closes
            // last, so the reader is deliberately the last one here.
            Database ro = Database::open(path, false, true);
            QCOMPARE(scanAll(ro), 10);
            QVERIFY_DAO_ERROR(ro.execute("DELETE * FROM Histo"), err::ReadOnlyDatabase);
        }
        QVERIFY(!QFile::exists(path + "-wal"));
        QVERIFY(!QFile::exists(path + "-shm"));
        Workspace::copyDatabaseFile(path, m_dir.filePath("log2.mdb"));
        for (const QString &f : {path, m_dir.filePath("log2.mdb")}) {
            QVERIFY2(!QFile::exists(f + "-wal"), qPrintable(f));
            QVERIFY2(!QFile::exists(f + "-shm"), qPrintable(f));
        }
    }

    void compactIntoANewFile()
    {
        const QString src = m_dir.filePath("origen.mdb");
        const QString dst = m_dir.filePath("NewGes.mdb");
        {
            Database db = Database::create(src, ";PWD=uno");
            fillRows(db, 50);
        }
        Workspace::compactDatabase(src, dst, ";PWD=uno", ";PWD=dos");
        QVERIFY_DAO_ERROR(Database::open(dst, false, false, ";PWD=uno"), err::WrongPassword);
        Database copy = Database::open(dst, false, false, ";PWD=dos");
        QCOMPARE(scanAll(copy), 50);
        // The source is opened as a temporary and closed again within this statement, so it does
        // not hold the file during the next compaction.
        QCOMPARE(copy.tableDef("Histo"), Database::open(src, false, false, ";PWD=uno").tableDef("Histo"));
        QVERIFY_DAO_ERROR(Workspace::compactDatabase(src, dst, ";PWD=uno"), err::DatabaseExists);
        Database holder = Database::open(src, false, false, ";PWD=uno");
        QVERIFY_DAO_ERROR(Workspace::compactDatabase(src, m_dir.filePath("otro.mdb"), ";PWD=uno"),
                          err::HeldExclusively);
        QVERIFY(!QFile::exists(m_dir.filePath("otro.mdb")));
    }

    void copyOfAnOpenDatabaseIsConsistent()
    {
        const QString src = m_dir.filePath("base0.mdb");
        Database db = Database::create(src);
        fillRows(db, 30);
        // The source is still open, so recent rows may be in its log and not yet in the main file;
        // the copy must include them.
        Workspace::copyDatabaseFile(src, m_dir.filePath("copia.mdb"));
        Database copy = Database::open(m_dir.filePath("copia.mdb"));
        QCOMPARE(scanAll(copy), 30);
        // The refusal comes from the destination, held open by copy; the open source was accepted
        // just above.
        QVERIFY_DAO_ERROR(Workspace::copyDatabaseFile(src, m_dir.filePath("copia.mdb")),
                          err::HeldExclusively);
        QVERIFY_DAO_ERROR(Workspace::copyDatabaseFile(m_dir.filePath("nada.mdb"),
                                                      m_dir.filePath("x.mdb")),
                          err::FileNotFound);
    }

    void damagedFileIsRepaired()
    {
        const QString path = m_dir.filePath("danada.mdb");
        TableDef def;
        {
            Database db = Database::create(path);
            fillRows(db, 2000);
            def = db.tableDef("Histo");
        }
        // Overwrite pages in the middle of the table with rubbish.
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 pages = f.size() / 4096;
            QVERIFY(pages > 40);
            // Three whole pages are lost, well away from the first one, which holds the
            // definitions. With 120 pages they would be 60, 61 and 62.
            for (qint64 p = pages / 2; p < pages / 2 + 3; ++p) {
                f.seek(p * 4096);
                f.write(QByteArray(4096, '\x5a'));
            }
        }
        {
            // Opening still succeeds; the damage shows only once the scan reaches those pages.
            Database db = Database::open(path);
            QVERIFY_DAO_ERROR(scanAll(db), err::DatabaseDamaged);
        }
        Workspace::repairDatabase(path);
        Database db = Database::open(path);
        const int rows = scanAll(db);
        // A page fits at most 20 of these rows, so three table pages hold no more than 60; the
        // bound of 1500 leaves ample margin.
        QVERIFY2(rows > 1500 && rows <= 2000, qPrintable(QString::number(rows)));
        QCOMPARE(db.tableDef("Histo"), def);
        Recordset rs = db.openTable("Histo");
        rs.setIndex("HisAlbKey");
        rs.seek(">=", "C");
        QVERIFY(!rs.noMatch());
        // The counter goes on after the highest row kept.
        rs.addNew();
        rs["HisTip"] = "N";
        rs.update();
        QVERIFY(rs.lastModified().id > 1500);
        db.close();
        // A healthy file is left as it is.
        const QByteArray healthy = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        Workspace::repairDatabase(path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), healthy);
    }

    void unrecognisedFileIsRefused()
    {
        const QString path = m_dir.filePath("basura.mdb");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\x01'));
        f.close();
        QVERIFY_DAO_ERROR(Database::open(path), err::DatabaseDamaged);
        QVERIFY_DAO_ERROR(Workspace::repairDatabase(path), err::DatabaseDamaged);
        QCOMPARE(QFileInfo(path).size(), 8192); // left untouched
        // SQLite itself takes a zero-length file for a new, empty database, so this refusal has to
        // come from the layer above it.
        QFile empty(m_dir.filePath("vacia.mdb"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY_DAO_ERROR(Database::open(empty.fileName()), err::DatabaseDamaged);
        // A file whose definitions are destroyed cannot be rebuilt either.
        const QString broken = m_dir.filePath("rota.mdb");
        {
            Database db = Database::create(broken);
            fillRows(db, 10);
        }
        QFile b(broken);
        QVERIFY(b.open(QIODevice::ReadWrite));
        // SQLite's file header takes the first 100 bytes and is kept. The 3996 bytes written after
        // it fill the page up to 4096, destroying the start of the schema table while the file
        // still looks like a database.
        b.seek(100);
        b.write(QByteArray(3996, '\x33'));
        b.close();
        QVERIFY_DAO_ERROR(Database::open(broken), err::DatabaseDamaged);
        QVERIFY_DAO_ERROR(Workspace::repairDatabase(broken), err::DatabaseDamaged);
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(FilesTest)
#include "test_files.moc"
