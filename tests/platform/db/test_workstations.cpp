// Several workstations on one data folder: each one is a real process (this test program
// started again with a role), so the locks are seen exactly as other workstations see them.

#include "DaoTestUtil.h"

#include "platform/db/Internal.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dao;

namespace {

// --- the other workstation -------------------------------------------------------------------

void say(const std::string &line)
{
    std::cout << line << std::endl;
}

void crashAt(int step)
{
    static int target = 0;
    if (step < 0) {
        target = -step;
        return;
    }
    if (step == target)
        _exit(3);
}

// Adds 1 to HisCan of one row in a pessimistic edit.
void addOne(Recordset &rs, qint64 row)
{
    rs.setBookmark(Bookmark::of(row));
    rs.edit();
    rs["HisCan"] = rs["HisCan"].toDouble() + 1;
    rs.update();
}

// Runs `work` again, after a pause, for as long as another workstation holds a row it needs.
template <typename Fn> void untilNotLocked(Recordset &rs, int pauseUs, Fn work)
{
    for (;;) {
        try {
            work();
            return;
        } catch (const DaoError &e) {
            if (e.number() != err::RowLocked)
                throw;
            rs.cancelUpdate();
            usleep(useconds_t(pauseUs));
        }
    }
}

int runChild(const QStringList &args)
{
    const QString role = args.value(0);
    const QString path = args.value(1);
    try {
        if (role == QLatin1String("hold-lock")) {
            Database db = Database::open(path);
            Recordset rs = db.openTable("Histo");
            rs.setBookmark(Bookmark::of(args.value(2).toLongLong()));
            rs.edit();
            say("LOCKED");
            std::string line;
            while (std::getline(std::cin, line)) {
                if (line == "release") {
                    rs.cancelUpdate();
                    say("RELEASED");
                }
            }
            return 0;
        }
        if (role == QLatin1String("hold-rows")) {
            // Holds each row of the list in a pessimistic edit of its own; "release N" lets
            // row N go.
            Database db = Database::open(path);
            std::map<qint64, Recordset> held;
            for (const QString &row : args.value(2).split(QLatin1Char(','))) {
                Recordset rs = db.openTable("Histo");
                rs.setBookmark(Bookmark::of(row.toLongLong()));
                rs.edit();
                held.emplace(row.toLongLong(), rs);
            }
            say("LOCKED");
            std::string line;
            while (std::getline(std::cin, line)) {
                if (line.rfind("release ", 0) == 0) {
                    held.at(std::stoll(line.substr(8))).cancelUpdate();
                    say("RELEASED");
                }
            }
            return 0;
        }
        if (role == QLatin1String("edit-across-commit")) {
            // A pessimistic edit begun inside a transaction and still open once it commits;
            // each step waits for a line.
            Database db = Database::open(path);
            Recordset rs = db.openTable("Histo");
            rs.setBookmark(Bookmark::of(args.value(2).toLongLong()));
            std::string line;
            db.beginTrans();
            say("WRITING");
            std::getline(std::cin, line);
            rs.edit();
            rs["HisCan"] = 9;
            db.commitTrans();
            say("HELD");
            std::getline(std::cin, line);
            rs.update();
            say("0");
            return 0;
        }
        if (role == QLatin1String("hold-open")) {
            const bool exclusive = args.value(2) == QLatin1String("exclusive");
            Database db = Database::open(path, exclusive, false);
            say(db.othersPresent() ? "OPEN OTHERS" : "OPEN ALONE");
            std::string line;
            std::getline(std::cin, line);
            return 0;
        }
        if (role == QLatin1String("add-rows")) {
            Database db = Database::open(path);
            Recordset rs = db.openTable("Histo");
            const int n = args.value(2).toInt();
            for (int i = 0; i < n; ++i) {
                rs.addNew();
                rs["HisTip"] = "W";
                rs["HisNum"] = i;
                rs.update();
                if (i % 50 == 0) {
                    Transaction t(db);
                    db.execute("UPDATE Histo SET HisCan = HisCan + 1 WHERE IdHis = 1");
                    t.commit();
                }
            }
            say("0");
            return 0;
        }
        if (role == QLatin1String("hold-table")) {
            Database db = Database::open(path);
            Recordset rs = db.openTable("Histo");
            say("HOLDING");
            std::string line;
            std::getline(std::cin, line);
            return 0;
        }
        if (role == QLatin1String("try-open")) {
            const bool exclusive = args.value(2) == QLatin1String("exclusive");
            Database db = Database::open(path, exclusive, false);
            say("0");
            return 0;
        }
        if (role == QLatin1String("try-edit")) {
            Database db = Database::open(path);
            Recordset rs = db.openTable("Histo");
            rs.setBookmark(Bookmark::of(args.value(2).toLongLong()));
            rs.edit();
            rs["HisNum"] = 77;
            rs.update();
            say("0");
            return 0;
        }
        if (role == QLatin1String("try-sql")) {
            Database db = Database::open(path);
            say(std::to_string(db.execute(args.value(2))));
            return 0;
        }
        if (role == QLatin1String("add-to-row")) {
            // Adds 1 to HisCan of one row `n` times, each in a pessimistic edit of its own.
            Database db = Database::open(path);
            Recordset rs = db.openTable("Histo");
            const qint64 row = args.value(2).toLongLong();
            const int n = args.value(3).toInt();
            for (int i = 0; i < n; ++i)
                untilNotLocked(rs, 50, [&] { addOne(rs, row); });
            say("0");
            return 0;
        }
        if (role == QLatin1String("take-turns")) {
            // Adds 1 to HisCan of one row `n` times, by an edit or a statement (as the third
            // argument says), each tried again for as long as it is refused; says the longest
            // any one of them took.
            Database db = Database::open(path);
            Recordset rs = db.openTable("Histo");
            const qint64 row = args.value(2).toLongLong();
            const int n = args.value(3).toInt();
            const bool bySql = args.value(4) == QLatin1String("sql");
            const QString sql = QStringLiteral("UPDATE Histo SET HisCan = HisCan + 1 WHERE IdHis = %1").arg(row);
            qint64 longest = 0;
            for (int i = 0; i < n; ++i) {
                QElapsedTimer t;
                t.start();
                if (bySql)
                    untilNotLocked(rs, 50, [&] { db.execute(sql); });
                else
                    untilNotLocked(rs, 50, [&] { addOne(rs, row); });
                longest = std::max(longest, t.elapsed());
            }
            say("0 " + std::to_string(longest));
            return 0;
        }
        if (role == QLatin1String("add-through-dynaset")) {
            // The same through a query's rows, opened once: each edit must see the others' adds.
            Database db = Database::open(path);
            Recordset rs = db.openRecordset(
                "SELECT IdHis, HisCan, HisNum * 2 AS Doble FROM Histo WHERE IdHis <= 3");
            const qint64 row = args.value(2).toLongLong();
            const int n = args.value(3).toInt();
            for (int i = 0; i < n; ++i)
                untilNotLocked(rs, 50, [&] { addOne(rs, row); });
            say("0");
            return 0;
        }
        if (role == QLatin1String("post")) {
            // Lines posted in transactions: rows 1 to 3 each get 1, with a pause before commit.
            Database db = Database::open(path);
            Recordset rs = db.openTable("Histo");
            const int n = args.value(2).toInt();
            for (int i = 0; i < n; ++i) {
                untilNotLocked(rs, 200, [&] {
                    Transaction t(db);
                    for (qint64 row = 1; row <= 3; ++row)
                        addOne(rs, row);
                    usleep(3000);
                    t.commit();
                });
            }
            say("0");
            return 0;
        }
        if (role == QLatin1String("create")) {
            Database db = Database::create(path);
            db.createTable(movimientosDef());
            Recordset rs = db.openTable("Histo");
            for (int i = 1; i <= 5; ++i) {
                rs.addNew();
                rs["HisNum"] = i;
                rs.update();
            }
            say("0");
            return 0;
        }
        if (role == QLatin1String("create-index")) {
            Database::open(path).createIndex("Histo", IndexDef(args.value(2), {args.value(3)}));
            say("0");
            return 0;
        }
        if (role == QLatin1String("delete-index")) {
            Database::open(path).deleteIndex("Histo", args.value(2));
            say("0");
            return 0;
        }
        if (role == QLatin1String("compact")) {
            Workspace::compactInPlace(path);
            say("DONE");
            return 0;
        }
        if (role == QLatin1String("compact-crash")) {
            crashAt(-args.value(2).toInt());
            detail::setFileStepHook(crashAt);
            Workspace::compactInPlace(path);
            say("DONE");
            return 0;
        }
    } catch (const DaoError &e) {
        say(std::to_string(e.number()));
        return 0;
    }
    return 2;
}

// --- this workstation ------------------------------------------------------------------------

class Workstation {
public:
    // uid: the operating-system user the workstation runs as (0: this one).
    // gid: with it, the user runs in that group under umask 002, as users sharing a folder do.
    explicit Workstation(const QStringList &args, uint uid = 0, uint gid = 0)
    {
        m_p.setProgram(QCoreApplication::applicationFilePath());
        QStringList all{"--workstation"};
        if (uid != 0 && gid != 0)
            all << "--user" << QString::number(uid) << QString::number(gid);
        else if (uid != 0)
            all << "--uid" << QString::number(uid);
        m_p.setArguments(all + args);
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start();
        m_p.waitForStarted();
    }
    ~Workstation()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    QString readLine()
    {
        while (!m_p.canReadLine()) {
            if (!m_p.waitForReadyRead(300000)) // a hang, not a slow machine
                return QStringLiteral("<no answer>");
        }
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    void send(const QByteArray &line) { m_p.write(line + "\n"); m_p.waitForBytesWritten(); }
    void killHard()
    {
        m_p.kill(); // SIGKILL: no destructor, no cleanup of any kind
        m_p.waitForFinished();
    }
    void finish()
    {
        m_p.closeWriteChannel();
        m_p.waitForFinished();
    }
    int exitCode() const { return m_p.exitCode(); }

private:
    QProcess m_p;
};

// The five rows of every test grown to 640: more than a transaction or statement locks one by one.
void fill640(Database &db)
{
    db.execute("INSERT INTO Histo (HisNum) SELECT HisNum + 10 FROM Histo");
    for (int i = 0; i < 6; ++i)
        db.execute("INSERT INTO Histo (HisNum) SELECT HisNum + 100 FROM Histo");
}

QString answerOf(const QStringList &args, uint uid = 0, uint gid = 0)
{
    Workstation w(args, uid, gid);
    const QString a = w.readLine();
    w.finish();
    return a;
}

} // namespace

class WorkstationsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("gesvornw.mdb"));
        QFile::remove(m_path);
        Database db = Database::create(m_path);
        db.createTable(movimientosDef());
        Recordset rs = db.openTable("Histo");
        for (int i = 1; i <= 5; ++i) {
            rs.addNew();
            rs["HisTip"] = "C";
            rs["HisNum"] = i;
            rs.update();
        }
    }

    void rowLockIsSeenAtOnceAndBlocksNothingElse()
    {
        Workstation other({"hold-lock", m_path, "2"});
        QCOMPARE(other.readLine(), QStringLiteral("LOCKED"));
        Database db = Database::open(m_path);
        Recordset rs = db.openTable("Histo");
        rs.setBookmark(Bookmark::of(2));
        QElapsedTimer t;
        t.start();
        QVERIFY_DAO_ERROR(rs.edit(), err::RowLocked);
        QVERIFY(t.elapsed() < 1000); // at once, not after a timeout
        // Other rows, reads and statements go on.
        rs.setBookmark(Bookmark::of(3));
        rs.edit();
        rs["HisNum"] = 30;
        rs.update();
        QCOMPARE(db.execute("UPDATE Histo SET HisCan = 1 WHERE IdHis <> 2"), 4);
        QCOMPARE(rs.recordCount(), 5);
        // A third workstation is refused the same row.
        QCOMPARE(answerOf({"try-edit", m_path, "2"}), QString::number(err::RowLocked));
        other.send("release");
        QCOMPARE(other.readLine(), QStringLiteral("RELEASED"));
        rs.setBookmark(Bookmark::of(2));
        rs.edit();
        rs["HisNum"] = 20;
        rs.update();
    }

    // Neighbouring rows held by one workstation: each is refused to others, and freeing one
    // leaves its neighbours held. Rows of the same numbers in another table, and ids beyond
    // 32 bits, are rows of their own.
    void neighbouringRowLocks()
    {
        const qint64 big = qint64(1) << 33;
        {
            Database db = Database::open(m_path);
            db.createTable(movimientosDef(QStringLiteral("Histo2")));
            Recordset o = db.openTable("Histo2");
            for (int i = 1; i <= 5; ++i) {
                o.addNew();
                o["HisTip"] = "C";
                o.update();
            }
            QCOMPARE(db.execute(QStringLiteral("INSERT INTO Histo (IdHis, HisTip, HisNum) "
                                               "VALUES (%1, 'C', 9)").arg(big)), 1);
        }
        Workstation other({"hold-rows", m_path, QStringLiteral("2,3,4,%1").arg(big)});
        QCOMPARE(other.readLine(), QStringLiteral("LOCKED"));
        Database db = Database::open(m_path);
        Recordset rs = db.openTable("Histo");
        const auto free = [&](qint64 row) { return editableNow(rs, row); };
        const auto heldAre = [&](const QList<qint64> &held) {
            for (const qint64 row : {qint64(1), qint64(2), qint64(3), qint64(4), qint64(5), big})
                QVERIFY2(free(row) != held.contains(row), qPrintable(QString::number(row)));
        };
        heldAre({2, 3, 4, big});
        other.send("release 3");
        QCOMPARE(other.readLine(), QStringLiteral("RELEASED"));
        heldAre({2, 4, big});
        Recordset o = db.openTable("Histo2");
        for (const qint64 row : {2, 3, 4}) {
            o.setBookmark(Bookmark::of(row));
            o.edit();
            o["HisNum"] = 1;
            o.update();
        }
        other.send(QStringLiteral("release %1").arg(big).toUtf8());
        QCOMPARE(other.readLine(), QStringLiteral("RELEASED"));
        heldAre({2, 4});
        QCOMPARE(answerOf({"try-edit", m_path, QString::number(big)}), QStringLiteral("0"));
    }

    // A statement's rows of consecutive ids, taken together: one held by another workstation
    // anywhere in the run refuses the statement with nothing changed; taken, each is refused to
    // others until the transaction ends (a statement of its own: until it ends) and the rest of
    // the table stays free.
    void statementRowRunsAgainstOtherWorkstations_data()
    {
        QTest::addColumn<QString>("heldElsewhere");
        QTest::addColumn<bool>("inTransaction");
        for (const bool tx : {true, false}) {
            const char *kind = tx ? "transaction" : "alone";
            QTest::addRow("%s, none held", kind) << QString() << tx;
            QTest::addRow("%s, first held", kind) << QStringLiteral("1") << tx;
            QTest::addRow("%s, middle held", kind) << QStringLiteral("3") << tx;
            QTest::addRow("%s, last held", kind) << QStringLiteral("4") << tx;
        }
    }
    void statementRowRunsAgainstOtherWorkstations()
    {
        QFETCH(QString, heldElsewhere);
        QFETCH(bool, inTransaction);
        Database db = Database::open(m_path);
        const auto sum = [&] {
            return db.openRecordset("SELECT SUM(HisCan) AS s FROM Histo")["s"].toInt();
        };
        const QString sql = QStringLiteral("UPDATE Histo SET HisCan = HisCan + 1 WHERE IdHis <= 4");
        const QString locked = QString::number(err::RowLocked);
        if (!heldElsewhere.isEmpty()) {
            Workstation other({"hold-rows", m_path, heldElsewhere});
            QCOMPARE(other.readLine(), QStringLiteral("LOCKED"));
            if (inTransaction) {
                Transaction t(db);
                QVERIFY_DAO_ERROR(db.execute(sql), err::RowLocked);
                t.commit();
            } else {
                QVERIFY_DAO_ERROR(db.execute(sql), err::RowLocked);
            }
            QCOMPARE(sum(), 0);
            QVERIFY(db.impl()->locks->rows.isEmpty());
            return;
        }
        if (inTransaction) {
            Transaction t(db);
            QCOMPARE(db.execute(sql), 4);
            QCOMPARE(db.impl()->locks->rows.size(), qsizetype(4));
            for (const char *row : {"1", "2", "3", "4"})
                QCOMPARE(answerOf({"try-edit", m_path, row}), locked);
            // Another handle here: another workstation's edit would wait for the file.
            Database second = Database::open(m_path);
            Recordset theirs = second.openTable("Histo");
            QVERIFY(editableNow(theirs, 5));
            QVERIFY(!editableNow(theirs, 2));
            t.commit();
        } else {
            QCOMPARE(db.execute(sql), 4);
        }
        QVERIFY(db.impl()->locks->rows.isEmpty());
        for (const char *row : {"1", "2", "3", "4", "5"})
            QCOMPARE(answerOf({"try-edit", m_path, row}), QStringLiteral("0"));
        QCOMPARE(sum(), 4);
    }

    // A row's byte follows the table name it is asked for with, also when the very string
    // asked for a moment before has been changed in place since (the place of the last name
    // is kept for the next row); names differing only in case are one table.
    void rowPlacesFollowTheName()
    {
        const quint64 histo = detail::rowLockOffset(QString::fromLatin1("Histo"), 7);
        QString name = QString::fromLatin1("Histo"); // the same name in characters of its own
        QCOMPARE(detail::rowLockOffset(name, 7), histo);
        QCOMPARE(detail::rowLockOffset(name, 8), histo - 1);
        name[0] = QLatin1Char('X');
        const quint64 changed = detail::rowLockOffset(name, 7);
        QVERIFY(changed != histo);
        QCOMPARE(changed, detail::rowLockOffset(QString::fromLatin1("Xisto"), 7));
        name = name.toUpper();
        QCOMPARE(detail::rowLockOffset(name, 7), changed);
        QCOMPARE(detail::rowLockOffset(QStringLiteral("HISTO"), 7), histo);
    }

    void lockOfAKilledWorkstationVanishes()
    {
        Workstation other({"hold-lock", m_path, "4"});
        QCOMPARE(other.readLine(), QStringLiteral("LOCKED"));
        QVERIFY(Workspace::isInUse(m_path));
        other.killHard();
        QVERIFY(!Workspace::isInUse(m_path));
        Database db = Database::open(m_path);
        QVERIFY(!db.othersPresent());
        Recordset rs = db.openTable("Histo");
        rs.setBookmark(Bookmark::of(4));
        rs.edit();
        rs["HisNum"] = 40;
        rs.update();
        QCOMPARE(answerOf({"try-edit", m_path, "4"}), QStringLiteral("0"));
    }

    void presence()
    {
        QVERIFY(!Workspace::isInUse(m_path));
        Database mine = Database::open(m_path);
        QVERIFY(!mine.othersPresent()); // my own handles are not "somebody else"
        Database mine2 = Database::open(m_path);
        QVERIFY(!mine2.othersPresent());
        QVERIFY(Workspace::isInUse(m_path));
        {
            Workstation other({"hold-open", m_path});
            QCOMPARE(other.readLine(), QStringLiteral("OPEN OTHERS"));
            QVERIFY(mine.othersPresent());
            other.finish();
        }
        QVERIFY(!mine.othersPresent());
        mine.close();
        mine2.close();
        QVERIFY(!Workspace::isInUse(m_path));
    }

    void exclusiveOpens()
    {
        {
            Workstation other({"hold-open", m_path, "exclusive"});
            QCOMPARE(other.readLine(), QStringLiteral("OPEN ALONE"));
            QVERIFY(Workspace::isHeldExclusively(m_path));
            QVERIFY_DAO_ERROR(Database::open(m_path), err::HeldExclusively);
            QVERIFY_DAO_ERROR(Database::open(m_path, true, false), err::HeldExclusively);
            other.killHard();
        }
        QVERIFY(!Workspace::isHeldExclusively(m_path));
        Database shared = Database::open(m_path);
        QCOMPARE(answerOf({"try-open", m_path, "exclusive"}), QString::number(err::HeldExclusively));
        QCOMPARE(answerOf({"try-open", m_path}), QStringLiteral("0"));
        // Within one program: an exclusive handle keeps out every other handle too.
        QVERIFY_DAO_ERROR(Database::open(m_path, true, false), err::HeldExclusively);
        shared.close();
        Database excl = Database::open(m_path, true, false);
        QVERIFY_DAO_ERROR(Database::open(m_path), err::HeldExclusively);
        QCOMPARE(answerOf({"try-open", m_path}), QString::number(err::HeldExclusively));
        QVERIFY_DAO_ERROR(Workspace::compactInPlace(m_path), err::HeldExclusively);
    }

    // An exclusive handle going on shared: refused while it holds what only it knows of (a
    // transaction, a recordset); then others come in beside it, nobody takes the file alone,
    // its row locks are seen, and its close leaves the file free.
    void exclusiveHandleMadeShared()
    {
        Database excl = Database::open(m_path, true, false);
        excl.beginTrans();
        QVERIFY(!excl.makeShared());
        excl.rollback();
        {
            Recordset open = excl.openTable("Histo");
            QVERIFY(!excl.makeShared());
        }
        QVERIFY(excl.isExclusive());
        QCOMPARE(answerOf({"try-open", m_path}), QString::number(err::HeldExclusively));
        QVERIFY(excl.makeShared());
        QVERIFY(!excl.isExclusive());
        QVERIFY(!excl.makeShared());
        QCOMPARE(answerOf({"try-open", m_path}), QStringLiteral("0"));
        QCOMPARE(answerOf({"try-open", m_path, "exclusive"}), QString::number(err::HeldExclusively));
        QVERIFY_DAO_ERROR(Database::open(m_path, true, false), err::HeldExclusively);
        Database second = Database::open(m_path);
        {
            Recordset rs = excl.openTable("Histo");
            rs.setBookmark(Bookmark::of(3));
            rs.edit();
            QCOMPARE(answerOf({"try-edit", m_path, "3"}), QString::number(err::RowLocked));
            rs.cancelUpdate();
        }
        QCOMPARE(answerOf({"try-edit", m_path, "3"}), QStringLiteral("0"));
        second.close();
        QVERIFY(Workspace::isInUse(m_path));
        excl.close();
        QVERIFY(!Workspace::isInUse(m_path));
        Database alone = Database::open(m_path, true, false);
        QVERIFY(alone.isExclusive());
    }

    void writersOfSeveralWorkstationsDoNotFail_data()
    {
        QTest::addColumn<bool>("share");
        QTest::newRow("local folder: write-ahead log") << false;
        QTest::newRow("network share: rollback journal") << true;
    }
    void writersOfSeveralWorkstationsDoNotFail()
    {
        QFETCH(bool, share);
        if (share) {
            // The same rows in a file first reached over a share.
            detail::setAssumeNetworkFileSystem(true);
            Database::open(m_path).close();
            detail::setAssumeNetworkFileSystem(false);
        }
        Workstation a({"add-rows", m_path, "300"});
        Workstation b({"add-rows", m_path, "300"});
        Database db = Database::open(m_path);
        QCOMPARE(db.openRecordset("PRAGMA journal_mode")["journal_mode"].toString(),
                 share ? QStringLiteral("truncate") : QStringLiteral("wal"));
        Recordset rs = db.openTable("Histo");
        rs.setIndex("HisAlbKey");
        for (int round = 0; round < 20; ++round) {
            int seen = 0;
            for (rs.moveFirst(); !rs.eof(); rs.moveNext())
                ++seen;
            QVERIFY(seen >= 5);
        }
        QCOMPARE(a.readLine(), QStringLiteral("0"));
        QCOMPARE(b.readLine(), QStringLiteral("0"));
        QCOMPARE(rs.recordCount(), 605);
        QCOMPARE(db.openRecordset("SELECT HisCan FROM Histo WHERE IdHis = 1")["HisCan"].toInt(), 12);
    }

    // Definitions read here are kept for this process's handles on the file: a change made by
    // another workstation is seen by the handle open here and by the next one, even an index
    // on the counter alone (which leaves SQLite's own schema as it was).
    void definitionChangesOfAnotherWorkstationAreSeen()
    {
        Database db = Database::open(m_path);
        QVERIFY(!db.tableDef("Histo").findIndex("HisNumKey"));
        QCOMPARE(answerOf({"create-index", m_path, "HisNumKey", "HisNum"}), QStringLiteral("0"));
        QVERIFY(db.tableDef("Histo").findIndex("HisNumKey"));
        QCOMPARE(answerOf({"create-index", m_path, "IdHisDos", "IdHis"}), QStringLiteral("0"));
        QVERIFY(db.tableDef("Histo").findIndex("IdHisDos"));
        QVERIFY(Database::open(m_path).tableDef("Histo").findIndex("IdHisDos"));
        QCOMPARE(answerOf({"delete-index", m_path, "IdHisDos"}), QStringLiteral("0"));
        QVERIFY(!db.tableDef("Histo").findIndex("IdHisDos"));
        QVERIFY(!Database::open(m_path).tableDef("Histo").findIndex("IdHisDos"));
        Recordset rs = Database::open(m_path).openTable("Histo");
        rs.setIndex("HisNumKey");
        rs.seek(">=", 3);
        QCOMPARE(rs["HisNum"].toInt(), 3);
    }

    // Every opening of a table checks the definitions as the file holds them then and stands
    // on the file's first row, on a handle that has opened the table before: another
    // workstation's new index and changed first row are seen by the next opening, its removal
    // of the index by the one after, and a row read ahead by that opening gives way to a row
    // another workstation changes later.
    void tableOpeningsSeeAnotherWorkstationsChanges()
    {
        Database db = Database::open(m_path);
        {
            Recordset rs = db.openTable("Histo");
            QCOMPARE(rs["HisNum"].toInt(), 1);
            QVERIFY_DAO_ERROR(rs.setIndex("HisNumKey"), err::ItemNotFound);
        }
        QCOMPARE(answerOf({"create-index", m_path, "HisNumKey", "HisNum"}), QStringLiteral("0"));
        QCOMPARE(answerOf({"try-sql", m_path, "UPDATE Histo SET HisNum = 10 WHERE IdHis = 1"}),
                 QStringLiteral("1"));
        {
            Recordset rs = db.openTable("Histo");
            QCOMPARE(rs["HisNum"].toInt(), 10);
            rs.setIndex("HisNumKey");
            rs.moveFirst();
            QCOMPARE(rs["HisNum"].toInt(), 2);
        }
        QCOMPARE(answerOf({"delete-index", m_path, "HisNumKey"}), QStringLiteral("0"));
        {
            Recordset rs = db.openTable("Histo");
            QVERIFY_DAO_ERROR(rs.setIndex("HisNumKey"), err::ItemNotFound);
            QCOMPARE(answerOf({"try-sql", m_path, "UPDATE Histo SET HisNum = 20 WHERE IdHis = 2"}),
                     QStringLiteral("1"));
            rs.moveNext();
            QCOMPARE(rs["IdHis"].toInt(), 2);
            QCOMPARE(rs["HisNum"].toInt(), 20);
        }
        // Inside a transaction the same, the rows it wrote itself included.
        Transaction t(db);
        QCOMPARE(db.execute("UPDATE Histo SET HisNum = 11 WHERE IdHis = 1"), 1);
        Recordset rs = db.openTable("Histo");
        QCOMPARE(rs["HisNum"].toInt(), 11);
        t.rollback();
        Recordset after = db.openTable("Histo");
        QCOMPARE(after["HisNum"].toInt(), 10);
    }

    void definitionChangesWaitForTheTableToBeFree()
    {
        Database db = Database::open(m_path);
        {
            Workstation other({"hold-table", m_path});
            QCOMPARE(other.readLine(), QStringLiteral("HOLDING"));
            QVERIFY_DAO_ERROR(db.createIndex("Histo", IndexDef("HisNumKey", {"HisNum"})),
                              err::TableInUse);
            QVERIFY_DAO_ERROR(db.deleteTable("Histo"), err::TableInUse);
            other.killHard();
        }
        db.createIndex("Histo", IndexDef("HisNumKey", {"HisNum"}));
        QVERIFY(db.tableDef("Histo").findIndex("HisNumKey"));
    }

    // A folder reached over a network share: rollback journal (the log's shared memory does not
    // work between machines), kept by the file for every later workstation.
    void networkShareUsesTheRollbackJournal()
    {
        const QString path = m_dir.filePath(QStringLiteral("red.mdb"));
        detail::setAssumeNetworkFileSystem(true);
        Database db = Database::create(path);
        detail::setAssumeNetworkFileSystem(false);
        db.createTable(movimientosDef());
        Recordset rs = db.openTable("Histo");
        for (int i = 1; i <= 40; ++i) {
            rs.addNew();
            rs["HisNum"] = i;
            rs.update();
        }
        QCOMPARE(db.openRecordset("PRAGMA journal_mode")["journal_mode"].toString(),
                 QStringLiteral("truncate"));
        QVERIFY(!QFile::exists(path + "-wal"));
        rs.setIndex("IdHisKey");
        rs.moveFirst();
        rs.moveNext(); // read-ahead of the following rows
        QCOMPARE(answerOf({"try-edit", path, "3"}), QStringLiteral("0")); // a local workstation
        QTest::qWait(150);
        rs.moveNext();
        QCOMPARE(rs["HisNum"].toInt(), 77); // read-ahead is not trusted for long on a share
        QCOMPARE(answerOf({"hold-open", path}), QStringLiteral("OPEN OTHERS"));
        Database again = Database::open(path);
        QCOMPARE(again.openRecordset("PRAGMA journal_mode")["journal_mode"].toString(),
                 QStringLiteral("truncate"));
    }

    // A row held by another workstation's edit: statements that would change it are refused
    // and change nothing, and the holder's own change is the one kept.
    void statementsRespectRowLocks()
    {
        Database db = Database::open(m_path);
        Recordset rs = db.openTable("Histo");
        rs.setBookmark(Bookmark::of(2));
        rs.edit();
        rs["HisCan"] = 5;
        const QString locked = QString::number(err::RowLocked);
        QCOMPARE(answerOf({"try-sql", m_path, "UPDATE Histo SET HisCan = HisCan + 1"}), locked);
        QCOMPARE(answerOf({"try-sql", m_path, "UPDATE Histo SET HisNum = 9 WHERE IdHis = 2"}), locked);
        QCOMPARE(answerOf({"try-sql", m_path, "DELETE FROM Histo WHERE HisNum >= 2"}), locked);
        QCOMPARE(answerOf({"try-sql", m_path, "DELETE * FROM Histo"}), locked);
        // Other rows are free.
        QCOMPARE(answerOf({"try-sql", m_path, "UPDATE Histo SET HisCan = 1 WHERE IdHis = 3"}),
                 QStringLiteral("1"));
        rs.update();
        Recordset all = db.openRecordset("SELECT IdHis, HisNum, HisCan FROM Histo ORDER BY IdHis");
        QString seen;
        for (; !all.eof(); all.moveNext())
            seen += QStringLiteral("%1:%2:%3 ").arg(all["IdHis"].toInt()).arg(all["HisNum"].toInt())
                        .arg(all["HisCan"].toInt());
        QCOMPARE(seen, QStringLiteral("1:1:0 2:2:5 3:3:1 4:4:0 5:5:0 "));
        // Freed, the same statements go through.
        QCOMPARE(answerOf({"try-sql", m_path, "UPDATE Histo SET HisCan = HisCan + 1"}),
                 QStringLiteral("5"));
        QCOMPARE(answerOf({"try-sql", m_path, "DELETE * FROM Histo"}), QStringLiteral("5"));
    }

    // A statement changing many rows marks the table rather than each row: a held row still
    // refuses it, and while it is uncommitted no row of the table can be taken for editing.
    void statementsChangingManyRows()
    {
        Database db = Database::open(m_path);
        fill640(db);
        QCOMPARE(db.openTable("Histo").recordCount(), 640);
        {
            Workstation other({"hold-lock", m_path, "600"});
            QCOMPARE(other.readLine(), QStringLiteral("LOCKED"));
            QVERIFY_DAO_ERROR(db.execute("UPDATE Histo SET HisCan = 1"), err::RowLocked);
            QCOMPARE(db.openRecordset("SELECT count(*) AS n FROM Histo WHERE HisCan = 1")["n"].toInt(), 0);
            QCOMPARE(db.execute("UPDATE Histo SET HisCan = 2 WHERE IdHis < 600"), 599);
        }
        Database second = Database::open(m_path);
        Recordset rs = second.openTable("Histo");
        rs.setBookmark(Bookmark::of(640));
        {
            Transaction t(db);
            QCOMPARE(db.execute("UPDATE Histo SET HisCan = 3 WHERE IdHis > 300"), 340);
            QVERIFY_DAO_ERROR(rs.edit(), err::RowLocked);                          // another handle
            QCOMPARE(answerOf({"try-edit", m_path, "1"}), QString::number(err::RowLocked)); // another workstation
            t.commit();
        }
        rs.edit();
        rs["HisNum"] = 1;
        rs.update();
        QCOMPARE(answerOf({"try-edit", m_path, "1"}), QStringLiteral("0"));
        // Every row at once: the table is marked the same way, and a row held anywhere still
        // refuses the statement with nothing deleted.
        {
            Workstation other({"hold-lock", m_path, "600"});
            QCOMPARE(other.readLine(), QStringLiteral("LOCKED"));
            QVERIFY_DAO_ERROR(db.execute("DELETE * FROM Histo"), err::RowLocked);
            QCOMPARE(db.openTable("Histo").recordCount(), 640);
        }
        for (const bool commit : {false, true}) {
            Transaction t(db);
            QCOMPARE(db.execute("DELETE FROM [Histo]"), 640);
            QCOMPARE(db.recordsAffected(), 640);
            rs.setBookmark(Bookmark::of(1));
            QVERIFY_DAO_ERROR(rs.edit(), err::RowLocked);                                  // another handle
            QCOMPARE(answerOf({"try-edit", m_path, "1"}), QString::number(err::RowLocked)); // another workstation
            if (commit)
                t.commit();
            else
                t.rollback();
            QCOMPARE(db.openTable("Histo").recordCount(), commit ? 0 : 640);
        }
        QCOMPARE(answerOf({"try-sql", m_path, "INSERT INTO Histo (HisNum) VALUES (7)"}), QStringLiteral("1"));
    }

    // Once a transaction holds a table (past the rows it locks one by one), its further
    // statements on it still meet a row another workstation held from before (3260, nothing
    // changed); once that row is free they go through, and the table stays held to the end.
    void statementsOnATableTheTransactionHolds()
    {
        Database db = Database::open(m_path);
        fill640(db);
        Workstation other({"hold-lock", m_path, "600"});
        QCOMPARE(other.readLine(), QStringLiteral("LOCKED"));
        const QString add = QStringLiteral("UPDATE Histo SET HisCan = HisCan + 1 WHERE IdHis = ?");
        {
            Transaction t(db);
            for (qint64 row = 1; row <= 300; ++row)
                QCOMPARE(db.execute(add, {row}), 1);
            QVERIFY_DAO_ERROR(db.execute(add, {600}), err::RowLocked);
            QVERIFY_DAO_ERROR(db.execute("UPDATE Histo SET HisCan = 7 WHERE IdHis >= 590"),
                              err::RowLocked);
            other.send("release");
            QCOMPARE(other.readLine(), QStringLiteral("RELEASED"));
            for (qint64 row = 301; row <= 400; ++row)
                QCOMPARE(db.execute(add, {row}), 1);
            QCOMPARE(db.execute(add, {600}), 1);
            QCOMPARE(answerOf({"try-edit", m_path, "620"}), QString::number(err::RowLocked));
            t.commit();
        }
        QCOMPARE(db.openRecordset("SELECT sum(HisCan) AS s FROM Histo")["s"].toInt(), 401);
        QCOMPARE(answerOf({"try-edit", m_path, "620"}), QStringLiteral("0"));
    }

    // A delete of every row waiting for the file while another workstation writes it: that
    // workstation's edit, begun in its write and held past its commit, refuses the delete,
    // which deletes nothing.
    void wholeTableDeleteWaitingForTheFile()
    {
        Workstation editor({"edit-across-commit", m_path, "2"});
        QCOMPARE(editor.readLine(), QStringLiteral("WRITING"));
        Workstation deleter({"try-sql", m_path, "DELETE * FROM Histo"});
        QTest::qWait(300); // the delete is waiting for the file by now
        editor.send("edit");
        QCOMPARE(editor.readLine(), QStringLiteral("HELD"));
        QCOMPARE(deleter.readLine(), QString::number(err::RowLocked));
        deleter.finish();
        editor.send("update");
        QCOMPARE(editor.readLine(), QStringLiteral("0"));
        editor.finish();
        Database db = Database::open(m_path);
        Recordset rs = db.openRecordset("SELECT count(*) AS n, sum(HisCan) AS s FROM Histo");
        QCOMPARE(rs["n"].toInt(), 5);
        QCOMPARE(rs["s"].toInt(), 9);
    }

    // A row another workstation changed after it was read here is read again by edit(), also
    // when the edit comes in a transaction begun since, or the row was read in one that ended.
    void editSeesAnotherWorkstationsChange()
    {
        Database db = Database::open(m_path);
        Recordset rs = db.openTable("Histo");
        const auto otherSets = [this](int can) {
            return answerOf({"try-sql", m_path,
                             QStringLiteral("UPDATE Histo SET HisCan = %1 WHERE IdHis = 1").arg(can)});
        };
        for (const bool readInTransaction : {false, true}) {
            const int can = readInTransaction ? 43 : 42;
            if (readInTransaction)
                db.beginTrans();
            rs.setBookmark(Bookmark::of(1));
            if (readInTransaction)
                db.commitTrans();
            QCOMPARE(otherSets(can), QStringLiteral("1"));
            Transaction t(db);
            rs.edit();
            QCOMPARE(rs["HisCan"].toInt(), can);
            rs["HisNum"] = can;
            rs.update();
            t.commit();
        }
        Recordset check = db.openRecordset("SELECT HisCan, HisNum FROM Histo WHERE IdHis = 1");
        QCOMPARE(check["HisCan"].toInt(), 43);
        QCOMPARE(check["HisNum"].toInt(), 43);
    }

    // Editors and statements after one row take turns: each of them gets it within a bounded
    // time, however often the others take it again.
    void editorsAndStatementsTakeTurns()
    {
        const int each = 150;
        std::vector<std::unique_ptr<Workstation>> ws;
        for (int i = 0; i < 6; ++i)
            ws.push_back(std::make_unique<Workstation>(QStringList{
                "take-turns", m_path, "3", QString::number(each), i % 2 ? "sql" : "edit"}));
        for (auto &w : ws) {
            const QStringList answer = w->readLine().split(QLatin1Char(' '));
            QCOMPARE(answer.value(0), QStringLiteral("0"));
            QVERIFY2(answer.value(1).toInt() < 5000, qPrintable(answer.join(' ')));
        }
        Database db = Database::open(m_path);
        QCOMPARE(db.openRecordset("SELECT HisCan FROM Histo WHERE IdHis = 3")["HisCan"].toInt(), 6 * each);
    }

    // A pessimistic edit through a query's rows reads the row again once it holds it.
    void editThroughAQueryReadsTheRowAgain()
    {
        std::vector<std::unique_ptr<Workstation>> adders;
        for (int i = 0; i < 8; ++i)
            adders.push_back(std::make_unique<Workstation>(
                QStringList{"add-through-dynaset", m_path, "2", "250"}));
        for (auto &w : adders)
            QCOMPARE(w->readLine(), QStringLiteral("0"));
        Database db = Database::open(m_path);
        QCOMPARE(db.openRecordset("SELECT HisCan FROM Histo WHERE IdHis = 2")["HisCan"].toInt(), 2000);
        // Within one program too, and a row deleted since the query ran is reported so.
        Recordset rs = db.openRecordset("SELECT IdHis, HisCan FROM Histo WHERE IdHis >= 4");
        db.execute("UPDATE Histo SET HisCan = 7 WHERE IdHis = 4");
        rs.edit();
        QCOMPARE(rs["HisCan"].toInt(), 7);
        rs["HisCan"] = rs["HisCan"].toInt() + 1;
        rs.update();
        db.execute("DELETE FROM Histo WHERE IdHis = 5");
        rs.moveNext();
        QVERIFY_DAO_ERROR(rs.edit(), err::RecordDeleted);
        QCOMPARE(db.openRecordset("SELECT HisCan FROM Histo WHERE IdHis = 4")["HisCan"].toInt(), 8);
    }

    // Rows written in a transaction stay locked until it commits: an editor elsewhere cannot
    // read their last committed values and write them back over the posting.
    void transactionsKeepTheirRowLocksUntilTheyEnd()
    {
        const int lines = 40;
        Workstation poster({"post", m_path, QString::number(lines)});
        std::vector<std::unique_ptr<Workstation>> editors;
        for (const char *row : {"1", "2", "3"})
            editors.push_back(std::make_unique<Workstation>(QStringList{"add-to-row", m_path, row, "30"}));
        QCOMPARE(poster.readLine(), QStringLiteral("0"));
        for (auto &w : editors)
            QCOMPARE(w->readLine(), QStringLiteral("0"));
        Database db = Database::open(m_path);
        Recordset rs = db.openRecordset("SELECT HisCan FROM Histo WHERE IdHis <= 3 ORDER BY IdHis");
        for (int row = 1; row <= 3; ++row, rs.moveNext())
            QCOMPARE(rs["HisCan"].toInt(), lines + 30);
        // And the locks are gone with the transactions.
        QCOMPARE(answerOf({"try-edit", m_path, "1"}), QStringLiteral("0"));
    }

    // A row the transaction itself added, by a recordset or by an INSERT statement, is written
    // again by statements and edits without a lock of its own (nobody else sees it yet): rows
    // others could see are still refused while another workstation holds them, the refused
    // statement leaves the new row as it was, and a rollback leaves nothing of it. Once
    // committed, the row is locked as any other.
    void rowsTheTransactionAddedAreWrittenAgain_data()
    {
        QTest::addColumn<bool>("byStatement");
        QTest::newRow("recordset") << false;
        QTest::newRow("statement") << true;
    }
    void rowsTheTransactionAddedAreWrittenAgain()
    {
        QFETCH(bool, byStatement);
        Workstation other({"hold-lock", m_path, "2"});
        QCOMPARE(other.readLine(), QStringLiteral("LOCKED"));
        Database db = Database::open(m_path);
        Recordset rs = db.openTable("Histo");
        rs.setLockEdits(true);
        const auto rowsSeen = [&] {
            Recordset all = db.openRecordset(
                "SELECT IdHis, HisNum, HisCan FROM Histo WHERE IdHis <> 2 ORDER BY IdHis");
            QString seen;
            for (; !all.eof(); all.moveNext())
                seen += QStringLiteral("%1:%2:%3 ").arg(all["IdHis"].toInt())
                            .arg(all["HisNum"].toInt()).arg(all["HisCan"].toInt());
            return seen;
        };
        for (const bool commit : {false, true}) {
            Transaction t(db);
            qint64 added = 0;
            if (byStatement) {
                QCOMPARE(db.execute("INSERT INTO Histo (HisTip, HisNum) VALUES ('N', 60)"), 1);
                added = db.openRecordset("SELECT MAX(IdHis) AS Id FROM Histo")["Id"].value().toLongLong();
            } else {
                rs.addNew();
                rs["HisTip"] = "N";
                rs["HisNum"] = 60;
                rs.update();
                added = rs.lastModified().id;
            }
            QVERIFY(added > 5);
            QCOMPARE(db.execute("UPDATE Histo SET HisCan = HisCan + 7 WHERE IdHis = ?", {added}), 1);
            rs.setBookmark(Bookmark::of(added));
            rs.edit();
            rs["HisNum"] = 61;
            rs.update();
            QVERIFY(db.impl()->tx.rows.empty()); // no lock taken for the new row
            // A row seen by others and held by one: refused, and the new row not changed.
            QVERIFY_DAO_ERROR(db.execute("UPDATE Histo SET HisCan = 99 WHERE IdHis IN (2, ?)",
                                         {added}),
                              err::RowLocked);
            // A row seen by others, written here: held for the transaction, as ever.
            QCOMPARE(db.execute("UPDATE Histo SET HisCan = 3 WHERE IdHis = 3"), 1);
            QCOMPARE(db.impl()->tx.rows.size(), size_t(1));
            QCOMPARE(answerOf({"try-edit", m_path, "3"}), QString::number(err::RowLocked));
            QCOMPARE(rowsSeen(), QStringLiteral("1:1:0 3:3:3 4:4:0 5:5:0 %1:61:7 ").arg(added));
            if (!commit) {
                t.rollback();
                QCOMPARE(rowsSeen(), QStringLiteral("1:1:0 3:3:0 4:4:0 5:5:0 "));
                continue;
            }
            t.commit();
            // Committed: the next transaction locks the row as any other it writes.
            {
                Transaction next(db);
                QCOMPARE(db.execute("UPDATE Histo SET HisCan = HisCan WHERE IdHis = ?", {added}), 1);
                QCOMPARE(answerOf({"try-edit", m_path, QString::number(added)}),
                         QString::number(err::RowLocked));
                next.rollback();
            }
            // Committed: another workstation edits the new row and the one held before.
            QCOMPARE(answerOf({"try-edit", m_path, QString::number(added)}), QStringLiteral("0"));
            QCOMPARE(answerOf({"try-edit", m_path, "3"}), QStringLiteral("0"));
            QCOMPARE(rowsSeen(), QStringLiteral("1:1:0 3:77:3 4:4:0 5:5:0 %1:77:7 ").arg(added));
        }
        other.send("release");
        QCOMPARE(other.readLine(), QStringLiteral("RELEASED"));
    }

    // Within one program too: another handle waits for the transaction's end, commit or
    // rollback; past 256 rows of a table the table itself is held until then.
    void transactionLocksBetweenHandles()
    {
        Database db = Database::open(m_path);
        fill640(db);
        Database other = Database::open(m_path);
        Recordset mine = db.openTable("Histo");
        Recordset theirs = other.openTable("Histo");
        auto edit = [](Recordset &rs, qint64 row) {
            rs.setBookmark(Bookmark::of(row));
            rs.edit();
            rs["HisCan"] = rs["HisCan"].toDouble() + 1;
            rs.update();
        };
        for (const bool commit : {false, true}) {
            db.beginTrans();
            edit(mine, 1);
            mine.setBookmark(Bookmark::of(2));
            mine.remove();
            QVERIFY_DAO_ERROR(edit(theirs, 1), err::RowLocked);
            theirs.cancelUpdate();
            theirs.setBookmark(Bookmark::of(2));
            QVERIFY_DAO_ERROR(theirs.edit(), err::RowLocked);
            theirs.setBookmark(Bookmark::of(3)); // rows the transaction did not write are free
            theirs.edit();
            theirs.cancelUpdate();
            commit ? db.commitTrans() : db.rollback();
            edit(theirs, 1);
        }
        {
            Transaction t(db);
            for (qint64 row = 100; row < 400; ++row)
                edit(mine, row);
            QVERIFY_DAO_ERROR(edit(theirs, 500), err::RowLocked); // the table is held
            theirs.cancelUpdate();
            QCOMPARE(answerOf({"try-edit", m_path, "600"}), QString::number(err::RowLocked));
            t.commit();
        }
        edit(theirs, 500);
        edit(theirs, 150);
        QCOMPARE(answerOf({"try-edit", m_path, "600"}), QStringLiteral("0"));
        // Row 1: one edit rolled back, three kept; rows 100 to 399, 500 and 150: one each.
        QCOMPARE(db.openRecordset("SELECT sum(HisCan) AS s FROM Histo")["s"].toInt(), 3 + 300 + 2);
        // The same with many one-row statements: past 256 rows the table is held, not each row.
        {
            Transaction t(db);
            for (qint64 row = 100; row < 400; ++row)
                db.execute("UPDATE Histo SET HisCan = HisCan + 1 WHERE IdHis = ?", {row});
            QVERIFY_DAO_ERROR(edit(theirs, 500), err::RowLocked);
            theirs.cancelUpdate();
            QCOMPARE(answerOf({"try-edit", m_path, "600"}), QString::number(err::RowLocked));
            t.commit();
        }
        edit(theirs, 500);
        QCOMPARE(answerOf({"try-edit", m_path, "600"}), QStringLiteral("0"));
        QCOMPARE(db.openRecordset("SELECT sum(HisCan) AS s FROM Histo")["s"].toInt(), 3 + 300 + 2 + 300 + 1);
    }

    // However a transaction's row was written (under an edit's lock or not, once or again,
    // with a later edit of it cancelled), it is held from its first write until the
    // transaction ends, and nothing of it is left once it has: one hold a row, given back
    // with the others at the end. An edit cancelled on a row not yet written gives it back
    // at once.
    void transactionRowsAreHeldOnceUntilTheEnd_data()
    {
        QTest::addColumn<bool>("pessimistic");
        QTest::addColumn<int>("writes");
        QTest::addColumn<bool>("cancelAfter"); // one more edit, cancelled
        QTest::addColumn<bool>("commit");
        for (const bool commit : {true, false}) {
            const char *end = commit ? "commit" : "rollback";
            QTest::addRow("locked edit, %s", end) << true << 1 << false << commit;
            QTest::addRow("optimistic edit, %s", end) << false << 1 << false << commit;
            QTest::addRow("locked edits twice, %s", end) << true << 2 << false << commit;
            QTest::addRow("optimistic edits twice, %s", end) << false << 2 << false << commit;
            QTest::addRow("written, then an edit cancelled, %s", end) << true << 1 << true << commit;
            QTest::addRow("edit cancelled only, %s", end) << true << 0 << true << commit;
        }
    }
    void transactionRowsAreHeldOnceUntilTheEnd()
    {
        QFETCH(bool, pessimistic);
        QFETCH(int, writes);
        QFETCH(bool, cancelAfter);
        QFETCH(bool, commit);
        Database db = Database::open(m_path);
        Database other = Database::open(m_path);
        Recordset mine = db.openTable("Histo");
        Recordset theirs = other.openTable("Histo");
        mine.setLockEdits(pessimistic);
        const auto freeForThem = [&](qint64 row) { return editableNow(theirs, row); };
        const auto &lf = *db.impl()->locks;
        db.beginTrans();
        mine.setBookmark(Bookmark::of(2));
        for (int i = 0; i < writes; ++i) {
            mine.edit();
            mine["HisCan"] = mine["HisCan"].toDouble() + 1;
            mine.update();
            QVERIFY(!freeForThem(2));
            QCOMPARE(lf.rows.size(), qsizetype(1));
            QCOMPARE(lf.rows.cbegin()->count, 1);
        }
        if (cancelAfter) {
            mine.edit();
            mine["HisCan"] = 50;
            if (pessimistic)
                QVERIFY(!freeForThem(2));
            mine.cancelUpdate();
            QCOMPARE(freeForThem(2), writes == 0);
            QCOMPARE(lf.rows.size(), qsizetype(writes > 0 ? 1 : 0));
        }
        QVERIFY(freeForThem(3)); // rows the transaction did not write stay free
        QCOMPARE(db.impl()->tx.rows.size(), size_t(writes > 0 ? 1 : 0));
        commit ? db.commitTrans() : db.rollback();
        QVERIFY(lf.rows.isEmpty());
        QVERIFY(freeForThem(2));
        QCOMPARE(answerOf({"try-edit", m_path, "2"}), QStringLiteral("0"));
        QCOMPARE(db.openRecordset("SELECT HisCan FROM Histo WHERE IdHis = 2")["HisCan"].toInt(),
                 commit ? writes : 0);
    }

    // A handle holding the file exclusively marks its rows in memory only: once it is closed
    // nothing of them is left, neither for this program's next handle nor for another
    // workstation, and the next shared handle's locks are seen again by others.
    void exclusiveHandleLeavesNoRowLocksBehind()
    {
        {
            Database excl = Database::open(m_path, true, false);
            fill640(excl);
            Recordset rs = excl.openTable("Histo");
            auto edit = [&](qint64 row) {
                rs.setBookmark(Bookmark::of(row));
                rs.edit();
                rs["HisCan"] = rs["HisCan"].toDouble() + 1;
                rs.update();
            };
            {
                Transaction t(excl);
                for (qint64 row = 1; row < 400; ++row) // past the rows locked one by one
                    edit(row);
                QCOMPARE(excl.execute("UPDATE Histo SET HisCan = HisCan + 1 WHERE IdHis = 500"), 1);
                t.commit();
            }
            excl.beginTrans();
            edit(2);
            rs.setBookmark(Bookmark::of(3));
            rs.edit(); // left held when the handle goes
            excl.rollback();
        }
        QCOMPARE(answerOf({"try-edit", m_path, "2"}), QStringLiteral("0"));
        QCOMPARE(answerOf({"try-edit", m_path, "3"}), QStringLiteral("0"));
        Database db = Database::open(m_path);
        Recordset rs = db.openTable("Histo");
        rs.setBookmark(Bookmark::of(3));
        rs.edit();
        QCOMPARE(answerOf({"try-edit", m_path, "3"}), QString::number(err::RowLocked));
        rs.cancelUpdate();
        QCOMPARE(answerOf({"try-edit", m_path, "3"}), QStringLiteral("0"));
        QCOMPARE(db.openRecordset("SELECT sum(HisCan) AS s FROM Histo")["s"].toInt(), 399 + 1);
    }

    // Two operating-system users on one data folder that both may write: each sees the other's
    // locks. A lock file the second may not write refuses him (3050) instead of letting him in.
    void twoUsersOnOneDataFolder()
    {
        if (geteuid() != 0)
            QSKIP("needs root to run a workstation as a second operating-system user");
        const uint other = 4242;
        const mode_t oldMask = umask(022);
        QVERIFY(chmod(QFile::encodeName(m_dir.path()).constData(), 0777) == 0);
        QVERIFY(chmod(QFile::encodeName(m_path).constData(), 0666) == 0);
        // Left from before the folder was shared: the lock file only its owner may write.
        QVERIFY(chmod(QFile::encodeName(m_path + ".lck").constData(), 0644) == 0);
        QCOMPARE(answerOf({"try-edit", m_path, "2"}, other), QString::number(err::LockFileFailed));
        QCOMPARE(answerOf({"try-open", m_path, "exclusive"}, other),
                 QString::number(err::LockFileFailed));
        {
            Database db = Database::open(m_path); // its owner gives it the database's permissions
            struct stat st {};
            QVERIFY(stat(QFile::encodeName(m_path + ".lck").constData(), &st) == 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0666));
            Recordset rs = db.openTable("Histo");
            rs.setBookmark(Bookmark::of(2));
            rs.edit();
            QCOMPARE(answerOf({"try-edit", m_path, "2"}, other), QString::number(err::RowLocked));
            QCOMPARE(answerOf({"try-open", m_path, "exclusive"}, other),
                     QString::number(err::HeldExclusively));
            rs.cancelUpdate();
        }
        {
            Workstation held({"hold-open", m_path, "exclusive"}, other);
            QCOMPARE(held.readLine(), QStringLiteral("OPEN ALONE"));
            QVERIFY_DAO_ERROR(Database::open(m_path), err::HeldExclusively);
        }
        std::vector<std::unique_ptr<Workstation>> adders;
        for (int i = 0; i < 8; ++i)
            adders.push_back(std::make_unique<Workstation>(
                QStringList{"add-to-row", m_path, "1", "2000"}, i % 2 ? other : 0));
        for (auto &w : adders)
            QCOMPARE(w->readLine(), QStringLiteral("0"));
        umask(oldMask);
        Database db = Database::open(m_path);
        QCOMPARE(db.openRecordset("SELECT HisCan FROM Histo WHERE IdHis = 1")["HisCan"].toInt(), 16000);
    }

    // Two users of one group on a folder that gives its group to new files (setgid), umask
    // 002: a database one creates, and one another compacts, stay writable by both.
    void usersOfOneGroupShareNewAndCompactedDatabases()
    {
        if (geteuid() != 0)
            QSKIP("needs root to run workstations as other operating-system users");
        const uint group = 4250, ana = 4251, luis = 4252;
        QTemporaryDir shared;
        const QByteArray folder = QFile::encodeName(shared.path());
        QVERIFY(chown(folder.constData(), 0, group) == 0);
        QVERIFY(chmod(folder.constData(), 02775) == 0);
        const QString path = shared.filePath(QStringLiteral("empresa.mdb"));
        const auto permissions = [](const QString &file) {
            struct stat st {};
            if (stat(QFile::encodeName(file).constData(), &st) != 0)
                return QStringLiteral("missing");
            return QStringLiteral("%1:%2 %3").arg(st.st_uid).arg(st.st_gid)
                .arg(st.st_mode & 07777, 0, 8);
        };
        QCOMPARE(answerOf({"create", path}, ana, group), QStringLiteral("0"));
        const QString anas = QStringLiteral("%1:%2 664").arg(ana).arg(group);
        QCOMPARE(permissions(path), anas);
        QCOMPARE(permissions(path + ".lck"), anas);
        QCOMPARE(answerOf({"try-edit", path, "2"}, luis, group), QStringLiteral("0"));
        // Compacted by the other: still the group's, with its mode (the owner can only be kept
        // by the superuser).
        QCOMPARE(answerOf({"compact", path}, luis, group), QStringLiteral("DONE"));
        QCOMPARE(permissions(path), QStringLiteral("%1:%2 664").arg(luis).arg(group));
        QCOMPARE(answerOf({"try-edit", path, "3"}, ana, group), QStringLiteral("0"));
        QCOMPARE(answerOf({"try-edit", path, "4"}, luis, group), QStringLiteral("0"));
        // Compacted by the superuser, under his own umask: nothing of it changes.
        Workspace::compactInPlace(path);
        QCOMPARE(permissions(path), QStringLiteral("%1:%2 664").arg(luis).arg(group));
        QCOMPARE(answerOf({"try-edit", path, "5"}, ana, group), QStringLiteral("0"));
    }

    void compactionKilledAtEveryStepLosesNothing()
    {
        {
            Workstation holder({"hold-open", m_path});
            QCOMPARE(holder.readLine(), QStringLiteral("OPEN ALONE"));
            QCOMPARE(answerOf({"compact-crash", m_path, "99"}), QString::number(err::HeldExclusively));
            holder.finish();
        }
        for (int step = 1; step <= 5; ++step) {
            Workstation w({"compact-crash", m_path, QString::number(step)});
            w.finish();
            QCOMPARE(w.exitCode(), 3);
            QCOMPARE(QFile::exists(m_path + ".compact"), step == 2 || step == 3 || step == 4);
            Database db = Database::open(m_path);
            QVERIFY(!QFile::exists(m_path + ".compact")); // the opening removes what it left
            QCOMPARE(db.openTable("Histo").recordCount(), 5);
            QCOMPARE(db.openRecordset("SELECT sum(HisNum) AS s FROM Histo")["s"].toInt(), 15);
        }
        QCOMPARE(answerOf({"compact-crash", m_path, "99"}), QStringLiteral("DONE"));
        QVERIFY(!QFile::exists(m_path + ".compact"));
        Database db = Database::open(m_path);
        QCOMPARE(db.openTable("Histo").recordCount(), 5);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--workstation")) {
        args.removeFirst();
        if (args.value(0) == QLatin1String("--user")) {
            const uid_t uid = args.value(1).toUInt();
            const gid_t gid = args.value(2).toUInt();
            args = args.mid(3);
            umask(002);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                return 4;
        } else if (args.value(0) == QLatin1String("--uid")) {
            // Another user of the same workstation group, as a second office worker would be.
            const uid_t uid = args.value(1).toUInt();
            args = args.mid(2);
            if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
                return 4;
        }
        return runChild(args);
    }
    WorkstationsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_workstations.moc"
