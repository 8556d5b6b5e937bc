// The database layer next to raw prepared SQLite statements doing the same work, on one table
// with a three-field index. DAO_BENCH_ROWS sets the table size (default 100000; the figures
// that count are taken with 1000000).

#include "platform/db/Dao.h"

#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "Ratio.h"
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Nine repetitions each (DAO_BENCH_REPETITIONS another count): the microbenchmarks' single
// runs swing widely on a loaded machine, and a median of three is one run's luck. They run in
// rounds (bench::ejecutaEnRondas), each round every pair once, ours and raw one after the
// other: a repetition's ratio is of two runs made under the same load.
const int kRepetitions = [] {
    const char *env = std::getenv("DAO_BENCH_REPETITIONS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 9;
}();
// Each repetition a shorter run than the library's half second: nine of them then take about
// as long as three did, spread over more moments of the machine's load.
constexpr double kMinTime = 0.2;

// DAO_BENCH_ITERATIONS: each repetition that many iterations instead of kMinTime, so that an
// instruction count (callgrind) of a row covers the same work before and after a change.
const int kIterations = [] {
    const char *env = std::getenv("DAO_BENCH_ITERATIONS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 0;
}();

// A row's run in each round: of at least kMinTime.
void repeticiones(benchmark::internal::Benchmark* b) {
    if (kIterations > 0)
        b->Iterations(kIterations)->Repetitions(1);
    else
        b->MinTime(kMinTime)->Repetitions(1);
}

int rowCount()
{
    const char *env = std::getenv("DAO_BENCH_ROWS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 100000;
}

int collate(void *, int al, const void *a, int bl, const void *b)
{
    return dao::compareTextUtf8(static_cast<const char *>(a), al, static_cast<const char *>(b), bl);
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    int rows = 0;
    dao::Database db;
    sqlite3 *raw = nullptr;

    Fixture()
    {
        rows = rowCount();
        path = dir.filePath(QStringLiteral("bench.mdb"));
        db = dao::Database::create(path);
        db.createTable(tableDef(QStringLiteral("Movs")));
        dao::Transaction t(db);
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                       "INSERT INTO Movs (MovCod, MovNum, MovFec, MovImp, MovDes) "
                       "SELECT printf('K%05d', i / 1000), i % 1000, 40000 + (i % 365), i * 0.5, "
                       "'Movimiento ' || i FROM c"),
                   {rows - 1});
        t.commit();
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_create_collation_v2(raw, dao::kCollationName, SQLITE_UTF8, nullptr, collate, nullptr);
        sqlite3_busy_timeout(raw, 10000);
        sqlite3_exec(raw, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }

    static dao::TableDef tableDef(const QString &name)
    {
        return dao::TableDef(name)
            .counter(QStringLiteral("IdMov"))
            .text(QStringLiteral("MovCod"), 10)
            .field(QStringLiteral("MovNum"), dao::FieldType::Long)
            .field(QStringLiteral("MovFec"), dao::FieldType::Date)
            .field(QStringLiteral("MovImp"), dao::FieldType::Double)
            .text(QStringLiteral("MovDes"), 40)
            .index(QStringLiteral("IdMovKey"), {QStringLiteral("IdMov")}, dao::Primary)
            .index(QStringLiteral("MovKey"),
                   {QStringLiteral("MovCod"), QStringLiteral("MovNum"), QStringLiteral("MovFec")});
    }

    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v3(raw, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            std::abort();
        return s;
    }

    QString codeOf(int i) const { return QStringLiteral("K%1").arg(i / 1000, 5, 10, QLatin1Char('0')); }
};

Fixture &fx()
{
    static Fixture f;
    return f;
}

// Reads a whole row the way a caller would use it: texts as QString, the stored day number
// as a date (the layer hands out dates, so the raw side turns its numbers into dates too).
struct RawRow {
    qint64 id;
    QString cod;
    int num;
    QDateTime fec;
    double imp;
    QString des;
};

inline void readRaw(sqlite3_stmt *s, RawRow &r)
{
    r.id = sqlite3_column_int64(s, 0);
    r.cod = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                              sqlite3_column_bytes(s, 1));
    r.num = sqlite3_column_int(s, 2);
    r.fec = dao::fromOleDate(sqlite3_column_double(s, 3));
    r.imp = sqlite3_column_double(s, 4);
    r.des = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 5)),
                              sqlite3_column_bytes(s, 5));
}

const char *kCols = "IdMov, MovCod, MovNum, MovFec, MovImp, MovDes";

// ---- seek "=" --------------------------------------------------------------------------------

void BM_SeekEqual_Dao(benchmark::State &state)
{
    auto &f = fx();
    dao::Recordset rs = f.db.openTable(QStringLiteral("Movs"));
    rs.setIndex(QStringLiteral("MovKey"));
    std::mt19937 rng(1);
    double sum = 0;
    for (auto _ : state) {
        const int i = int(rng() % unsigned(f.rows));
        rs.seek(dao::SeekOp::Equal, {f.codeOf(i), i % 1000, 40000.0 + (i % 365)});
        if (rs.noMatch())
            state.SkipWithError("no match");
        sum += rs.value(4).toDouble();
    }
    benchmark::DoNotOptimize(sum);
}

void BM_SeekEqual_Raw(benchmark::State &state)
{
    auto &f = fx();
    // The columns the layer's seek reads once the caller has shown what it reads: the index's
    // and the one asked for.
    sqlite3_stmt *s = f.prepare(
        "SELECT rowid, MovCod, MovNum, MovFec, MovImp FROM Movs WHERE MovCod = ? AND "
        "MovNum = ? AND MovFec = ? ORDER BY MovCod, MovNum, MovFec, rowid LIMIT 1");
    std::mt19937 rng(1);
    double sum = 0;
    for (auto _ : state) {
        const int i = int(rng() % unsigned(f.rows));
        const QByteArray code = f.codeOf(i).toUtf8();
        sqlite3_bind_text(s, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, i % 1000);
        sqlite3_bind_double(s, 3, 40000 + (i % 365));
        if (sqlite3_step(s) != SQLITE_ROW)
            state.SkipWithError("no match");
        // The one column the caller reads, as ours is read (by ordinal, one value).
        sum += sqlite3_column_double(s, 4);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(sum);
}

// ---- ">=" walk of 1000 rows ------------------------------------------------------------------

void BM_Walk1000_Dao(benchmark::State &state)
{
    auto &f = fx();
    dao::Recordset rs = f.db.openTable(QStringLiteral("Movs"));
    rs.setIndex(QStringLiteral("MovKey"));
    std::mt19937 rng(2);
    double sum = 0;
    for (auto _ : state) {
        const int start = int(rng() % unsigned(f.rows > 2000 ? f.rows - 2000 : 1));
        rs.seek(dao::SeekOp::GreaterEqual, {f.codeOf(start)});
        for (int n = 0; n < 1000 && !rs.eof(); ++n) {
            sum += rs.value(2).toInt();
            rs.moveNext();
        }
    }
    benchmark::DoNotOptimize(sum);
}

void BM_Walk1000_Raw(benchmark::State &state)
{
    auto &f = fx();
    // The columns the layer's walk reads: the index's (the one the caller reads among them).
    sqlite3_stmt *s = f.prepare(
        "SELECT rowid, MovCod, MovNum, MovFec FROM Movs WHERE MovCod >= ? "
        "ORDER BY MovCod, MovNum, MovFec, rowid");
    std::mt19937 rng(2);
    double sum = 0;
    for (auto _ : state) {
        const int start = int(rng() % unsigned(f.rows > 2000 ? f.rows - 2000 : 1));
        const QByteArray code = f.codeOf(start).toUtf8();
        sqlite3_bind_text(s, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        for (int n = 0; n < 1000 && sqlite3_step(s) == SQLITE_ROW; ++n)
            sum += sqlite3_column_int(s, 2);  // the one column the caller reads, as ours
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(sum);
}

// The same walk, keeping what ours keeps of every row: its row id and the index's columns (the
// key), with which a walk goes on from the right place once another workstation has changed
// or deleted rows meanwhile. The texts go to one buffer, the numbers to another, as ours
// keeps them; the caller still reads the one column.
void BM_Walk1000Key_Raw(benchmark::State &state)
{
    auto &f = fx();
    sqlite3_stmt *s = f.prepare(
        "SELECT rowid, MovCod, MovNum, MovFec FROM Movs WHERE MovCod >= ? "
        "ORDER BY MovCod, MovNum, MovFec, rowid");
    std::mt19937 rng(2);
    double sum = 0;
    struct Key {
        qint64 id;
        quint32 codAt, codLen;
        qint64 num;
        double fec;
    };
    std::vector<Key> keys;
    std::string texts;
    for (auto _ : state) {
        const int start = int(rng() % unsigned(f.rows > 2000 ? f.rows - 2000 : 1));
        const QByteArray code = f.codeOf(start).toUtf8();
        sqlite3_bind_text(s, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        keys.clear();
        texts.clear();
        for (int n = 0; n < 1000 && sqlite3_step(s) == SQLITE_ROW; ++n) {
            Key k;
            k.id = sqlite3_column_int64(s, 0);
            k.codAt = quint32(texts.size());
            k.codLen = quint32(sqlite3_column_bytes(s, 1));
            texts.append(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)), k.codLen);
            k.num = sqlite3_column_int64(s, 2);
            k.fec = sqlite3_column_double(s, 3);
            keys.push_back(k);
            sum += double(k.num); // the one column the caller reads
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(keys.data());
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(sum);
}

// ---- ">=" walk of 1000 rows reading four fields by name, converted -------------------------

// The way postings and screens read a row: each field by its name, converted to what the
// caller keeps (a text, a whole number, an amount, the day number of a date).
void BM_WalkFields1000_Dao(benchmark::State &state)
{
    auto &f = fx();
    dao::Recordset rs = f.db.openTable(QStringLiteral("Movs"));
    rs.setIndex(QStringLiteral("MovKey"));
    std::mt19937 rng(4);
    double sum = 0;
    qsizetype chars = 0;
    for (auto _ : state) {
        const int start = int(rng() % unsigned(f.rows > 2000 ? f.rows - 2000 : 1));
        rs.seek(dao::SeekOp::GreaterEqual, {f.codeOf(start)});
        for (int n = 0; n < 1000 && !rs.eof(); ++n) {
            chars += rs["MovCod"].toString().size();
            sum += double(rs["MovNum"].toLong()) + rs["MovImp"].toDouble() +
                   rs["MovFec"].toDouble();
            rs.moveNext();
        }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
}

// The same columns read and converted the same way, with what ours keeps of every row (its
// row id and the index's columns, as BM_Walk1000Key_Raw), the amount beside them.
void BM_WalkFields1000_Raw(benchmark::State &state)
{
    auto &f = fx();
    sqlite3_stmt *s = f.prepare(
        "SELECT rowid, MovCod, MovNum, MovFec, MovImp FROM Movs WHERE MovCod >= ? "
        "ORDER BY MovCod, MovNum, MovFec, rowid");
    std::mt19937 rng(4);
    double sum = 0;
    qsizetype chars = 0;
    struct Key {
        qint64 id;
        quint32 codAt, codLen;
        qint64 num;
        double fec, imp;
    };
    std::vector<Key> keys;
    std::string texts;
    for (auto _ : state) {
        const int start = int(rng() % unsigned(f.rows > 2000 ? f.rows - 2000 : 1));
        const QByteArray code = f.codeOf(start).toUtf8();
        sqlite3_bind_text(s, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        keys.clear();
        texts.clear();
        for (int n = 0; n < 1000 && sqlite3_step(s) == SQLITE_ROW; ++n) {
            Key k;
            k.id = sqlite3_column_int64(s, 0);
            k.codAt = quint32(texts.size());
            k.codLen = quint32(sqlite3_column_bytes(s, 1));
            texts.append(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)), k.codLen);
            k.num = sqlite3_column_int64(s, 2);
            k.fec = sqlite3_column_double(s, 3);
            k.imp = sqlite3_column_double(s, 4);
            keys.push_back(k);
            chars += QString::fromUtf8(texts.data() + k.codAt, k.codLen).size();
            sum += double(k.num) + k.imp + k.fec;
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(keys.data());
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
}

// ---- ">=" walk of 1000 rows deleting every tenth, in a transaction rolled back ---------------

void BM_WalkDelete1000_Dao(benchmark::State &state)
{
    auto &f = fx();
    dao::Recordset rs = f.db.openTable(QStringLiteral("Movs"));
    rs.setIndex(QStringLiteral("MovKey"));
    std::mt19937 rng(3);
    double sum = 0;
    for (auto _ : state) {
        const int start = int(rng() % unsigned(f.rows > 2000 ? f.rows - 2000 : 1));
        dao::Transaction t(f.db);
        rs.seek(dao::SeekOp::GreaterEqual, {f.codeOf(start)});
        for (int n = 0; n < 1000 && !rs.eof(); ++n) {
            sum += rs.value(2).toInt();
            if (n % 10 == 0)
                rs.remove();
            rs.moveNext();
        }
        t.rollback();
    }
    benchmark::DoNotOptimize(sum);
}

void BM_WalkDelete1000_Raw(benchmark::State &state)
{
    auto &f = fx();
    // The walk's statement as above, and a delete by row id. (No row locks: ours takes one per
    // deleted row for other workstations.)
    sqlite3_stmt *s = f.prepare(
        "SELECT rowid, MovCod, MovNum, MovFec FROM Movs WHERE MovCod >= ? "
        "ORDER BY MovCod, MovNum, MovFec, rowid");
    sqlite3_stmt *del = f.prepare("DELETE FROM Movs WHERE rowid = ?");
    std::mt19937 rng(3);
    double sum = 0;
    for (auto _ : state) {
        const int start = int(rng() % unsigned(f.rows > 2000 ? f.rows - 2000 : 1));
        sqlite3_exec(f.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QByteArray code = f.codeOf(start).toUtf8();
        sqlite3_bind_text(s, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        for (int n = 0; n < 1000 && sqlite3_step(s) == SQLITE_ROW; ++n) {
            sum += sqlite3_column_int(s, 2);
            if (n % 10 == 0) {
                sqlite3_bind_int64(del, 1, sqlite3_column_int64(s, 0));
                if (sqlite3_step(del) != SQLITE_DONE)
                    state.SkipWithError("delete failed");
                sqlite3_reset(del);
            }
        }
        sqlite3_reset(s);
        sqlite3_exec(f.raw, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(del);
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(sum);
}

// ---- addNew + update of 100,000 rows in one transaction --------------------------------------

constexpr int kAddRows = 100000;

void BM_AddNew100k_Dao(benchmark::State &state)
{
    auto &f = fx();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("AddDao%1").arg(round++);
        f.db.createTable(Fixture::tableDef(name));
        dao::Recordset rs = f.db.openTable(name);
        const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
        state.ResumeTiming();
        dao::Transaction t(f.db);
        for (int i = 0; i < kAddRows; ++i) {
            rs.addNew();
            rs.setValue(1, QStringLiteral("K%1").arg(i / 1000));
            rs.setValue(2, i % 1000);
            rs.setValue(3, base);
            rs.setValue(4, i * 0.5);
            rs.setValue(5, QStringLiteral("Movimiento"));
            rs.update();
        }
        t.commit();
        state.PauseTiming();
        rs.close();
        f.db.deleteTable(name);
        state.ResumeTiming();
    }
}

void BM_AddNew100k_Raw(benchmark::State &state)
{
    auto &f = fx();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("AddRaw%1").arg(round++);
        f.db.createTable(Fixture::tableDef(name));
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (MovCod, MovNum, MovFec, MovImp, "
                                              "MovDes) VALUES (?,?,?,?,?)")
                                   .arg(name)
                                   .toUtf8();
        sqlite3_stmt *s = f.prepare(sql.constData());
        const double base = dao::toOleDate(QDate(2024, 1, 1));
        state.ResumeTiming();
        sqlite3_exec(f.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kAddRows; ++i) {
            const QByteArray code = QStringLiteral("K%1").arg(i / 1000).toUtf8();
            sqlite3_bind_text(s, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 2, i % 1000);
            sqlite3_bind_double(s, 3, base);
            sqlite3_bind_double(s, 4, i * 0.5);
            const QByteArray des = QStringLiteral("Movimiento").toUtf8();
            sqlite3_bind_text(s, 5, des.constData(), int(des.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(s) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            sqlite3_reset(s);
        }
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_finalize(s);
        f.db.deleteTable(name);
        state.ResumeTiming();
    }
}

// ---- edit + update with pessimistic locking ---------------------------------------------------

void BM_EditUpdate_Dao(benchmark::State &state)
{
    auto &f = fx();
    dao::Recordset rs = f.db.openTable(QStringLiteral("Movs"));
    rs.setLockEdits(true);
    std::mt19937 rng(3);
    for (auto _ : state) {
        const qint64 id = 1 + qint64(rng() % unsigned(f.rows));
        rs.setBookmark(dao::Bookmark::of(id));
        rs.edit();
        rs.setValue(4, rs.value(4).toDouble() + 1);
        rs.update();
    }
}

// The raw side of one edit: the row read by its id, its amount written back one higher.
void rawEdit(benchmark::State &state, sqlite3_stmt *sel, sqlite3_stmt *upd, qint64 id,
             RawRow &row)
{
    sqlite3_bind_int64(sel, 1, id);
    if (sqlite3_step(sel) != SQLITE_ROW)
        state.SkipWithError("no row");
    readRaw(sel, row);
    sqlite3_reset(sel);
    sqlite3_bind_double(upd, 1, row.imp + 1);
    sqlite3_bind_int64(upd, 2, id);
    if (sqlite3_step(upd) != SQLITE_DONE)
        state.SkipWithError("update failed");
    sqlite3_reset(upd);
}

void BM_EditUpdate_Raw(benchmark::State &state)
{
    auto &f = fx();
    sqlite3_stmt *sel = f.prepare(
        "SELECT rowid, MovCod, MovNum, MovFec, MovImp, MovDes FROM Movs WHERE rowid = ?");
    sqlite3_stmt *upd = f.prepare("UPDATE Movs SET MovImp = ? WHERE rowid = ?");
    std::mt19937 rng(3);
    RawRow row;
    for (auto _ : state) {
        rawEdit(state, sel, upd, 1 + qint64(rng() % unsigned(f.rows)), row);
    }
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
}

// ---- full scan reading every field by ordinal ------------------------------------------------

void BM_FullScan_Dao(benchmark::State &state)
{
    auto &f = fx();
    dao::Recordset rs = f.db.openTable(QStringLiteral("Movs"));
    qint64 n = 0;
    for (auto _ : state) {
        const int cols = rs.fieldCount();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(rs.value(c));
            ++n;
        }
    }
    state.SetItemsProcessed(n);
}

void BM_FullScan_Raw(benchmark::State &state)
{
    auto &f = fx();
    sqlite3_stmt *s = f.prepare(
        "SELECT rowid, MovCod, MovNum, MovFec, MovImp, MovDes FROM Movs ORDER BY rowid");
    qint64 n = 0;
    RawRow row;
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            readRaw(s, row);
            benchmark::DoNotOptimize(row);
            ++n;
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(n);
}

// ---- UPDATE statements: every changed row checked against other workstations' locks ---------

// One customer code's 1,000 rows, then every row of the table.
void BM_UpdateStatement_Dao(benchmark::State &state, bool all)
{
    auto &f = fx();
    const QString sql = all ? QStringLiteral("UPDATE Movs SET MovImp = MovImp + 1")
                                       : QStringLiteral("UPDATE Movs SET MovImp = MovImp + 1 WHERE MovCod = ?");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            all ? f.db.execute(sql) : f.db.execute(sql, {f.codeOf(1000 * (i++ % 50))}));
}

void BM_UpdateStatement_Raw(benchmark::State &state, bool all)
{
    auto &f = fx();
    sqlite3_stmt *s = f.prepare(all ? "UPDATE Movs SET MovImp = MovImp + 1"
                                               : "UPDATE Movs SET MovImp = MovImp + 1 WHERE MovCod = ?");
    int i = 0;
    for (auto _ : state) {
        const QByteArray code = f.codeOf(1000 * (i++ % 50)).toUtf8();
        if (!all)
            sqlite3_bind_text(s, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE)
            state.SkipWithError("update failed");
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

// The ratio table pairs benchmarks by function name, so each size has its own pair.
void BM_Update1000_Dao(benchmark::State &state) { BM_UpdateStatement_Dao(state, false); }
void BM_Update1000_Raw(benchmark::State &state) { BM_UpdateStatement_Raw(state, false); }
void BM_UpdateAll_Dao(benchmark::State &state) { BM_UpdateStatement_Dao(state, true); }
void BM_UpdateAll_Raw(benchmark::State &state) { BM_UpdateStatement_Raw(state, true); }

} // namespace

BENCHMARK(BM_SeekEqual_Dao)->Apply(repeticiones);
BENCHMARK(BM_SeekEqual_Raw)->Apply(repeticiones);
BENCHMARK(BM_Walk1000_Dao)->Apply(repeticiones);
BENCHMARK(BM_Walk1000_Raw)->Apply(repeticiones);
BENCHMARK(BM_Walk1000Key_Raw)->Apply(repeticiones);
BENCHMARK(BM_WalkFields1000_Dao)->Apply(repeticiones);
BENCHMARK(BM_WalkFields1000_Raw)->Apply(repeticiones);
BENCHMARK(BM_WalkDelete1000_Dao)->Apply(repeticiones);
BENCHMARK(BM_WalkDelete1000_Raw)->Apply(repeticiones);
BENCHMARK(BM_AddNew100k_Dao)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(1);
BENCHMARK(BM_AddNew100k_Raw)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(1);
BENCHMARK(BM_EditUpdate_Dao)->Apply(repeticiones);
BENCHMARK(BM_EditUpdate_Raw)->Apply(repeticiones);
BENCHMARK(BM_FullScan_Dao)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_FullScan_Raw)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_Update1000_Dao)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_Update1000_Raw)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_UpdateAll_Dao)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_UpdateAll_Raw)->Unit(benchmark::kMillisecond)->Apply(repeticiones);

namespace {

// ---- posting many rows in one transaction: one-row UPDATE statements, pessimistic edits ----

constexpr int kTxRows = 2000;

// One-row statements by row id, 2,000 in one transaction: past the rows locked one by one the
// table is held whole, and the rest run without a savepoint.
void BM_TxStatements_Dao(benchmark::State &state)
{
    auto &f = fx();
    const QString sql = QStringLiteral("UPDATE Movs SET MovImp = MovImp + 1 WHERE IdMov = ?");
    int round = 0;
    for (auto _ : state) {
        const int first = 1 + (round++ * kTxRows) % (f.rows - kTxRows);
        dao::Transaction t(f.db);
        for (int i = 0; i < kTxRows; ++i)
            f.db.execute(sql, {first + i});
        t.commit();
    }
}

void BM_TxStatements_Raw(benchmark::State &state)
{
    auto &f = fx();
    sqlite3_stmt *s = f.prepare("UPDATE Movs SET MovImp = MovImp + 1 WHERE IdMov = ?");
    int round = 0;
    for (auto _ : state) {
        const int first = 1 + (round++ * kTxRows) % (f.rows - kTxRows);
        sqlite3_exec(f.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kTxRows; ++i) {
            sqlite3_bind_int(s, 1, first + i);
            if (sqlite3_step(s) != SQLITE_DONE)
                state.SkipWithError("update failed");
            sqlite3_reset(s);
        }
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(s);
}

// 200 pessimistic edits in one transaction, as a posting edits the rows it changes; raw: the
// row read and its one column written, in one transaction.
constexpr int kTxEdits = 200;

void BM_TxEdits_Dao(benchmark::State &state)
{
    auto &f = fx();
    dao::Recordset rs = f.db.openTable(QStringLiteral("Movs"));
    rs.setLockEdits(true);
    std::mt19937 rng(5);
    for (auto _ : state) {
        dao::Transaction t(f.db);
        for (int i = 0; i < kTxEdits; ++i) {
            rs.setBookmark(dao::Bookmark::of(1 + qint64(rng() % unsigned(f.rows))));
            rs.edit();
            rs.setValue(4, rs.value(4).toDouble() + 1);
            rs.update();
        }
        t.commit();
    }
}

void BM_TxEdits_Raw(benchmark::State &state)
{
    auto &f = fx();
    sqlite3_stmt *sel = f.prepare(
        "SELECT rowid, MovCod, MovNum, MovFec, MovImp, MovDes FROM Movs WHERE rowid = ?");
    sqlite3_stmt *upd = f.prepare("UPDATE Movs SET MovImp = ? WHERE rowid = ?");
    std::mt19937 rng(5);
    RawRow row;
    for (auto _ : state) {
        sqlite3_exec(f.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kTxEdits; ++i) {
            rawEdit(state, sel, upd, 1 + qint64(rng() % unsigned(f.rows)), row);
        }
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
}

// One-row UPDATEs each on its own (no transaction open), as a run records one value after each
// document: each statement is its own write and commit. Raw: the same statement in autocommit.
constexpr int kLoneStatements = 200;

void BM_LoneStatements_Dao(benchmark::State &state)
{
    auto &f = fx();
    const QString sql = QStringLiteral("UPDATE Movs SET MovDes = ? WHERE IdMov = ?");
    const QString text = QStringLiteral("Documento");
    int round = 0;
    for (auto _ : state) {
        const int first = 1 + (round++ * kLoneStatements) % (f.rows - kLoneStatements);
        for (int i = 0; i < kLoneStatements; ++i)
            f.db.execute(sql, {text, first + i});
    }
}

void BM_LoneStatements_Raw(benchmark::State &state)
{
    auto &f = fx();
    sqlite3_stmt *s = f.prepare("UPDATE Movs SET MovDes = ? WHERE IdMov = ?");
    const QString text = QStringLiteral("Documento");
    int round = 0;
    for (auto _ : state) {
        const int first = 1 + (round++ * kLoneStatements) % (f.rows - kLoneStatements);
        for (int i = 0; i < kLoneStatements; ++i) {
            const QByteArray t = text.toUtf8();
            sqlite3_bind_text(s, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 2, first + i);
            if (sqlite3_step(s) != SQLITE_DONE)
                state.SkipWithError("update failed");
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(s);
}

// Documents posted in one transaction: each a new row added, then its total written back by
// a one-row statement, as a posting adds a header and fills its totals once its lines are in.
// Raw: the same INSERT and UPDATE prepared once, in one transaction. Each side on a table of
// its own, made for the run and dropped after it.
constexpr int kDocs = 200;

void BM_AddThenUpdate_Dao(benchmark::State &state)
{
    auto &f = fx();
    const QString name = QStringLiteral("DocsDao");
    f.db.createTable(Fixture::tableDef(name));
    dao::Recordset rs = f.db.openTable(name);
    const QString sql = QStringLiteral("UPDATE DocsDao SET MovImp = ? WHERE IdMov = ?");
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
    const QString code = QStringLiteral("K00001");
    const QString text = QStringLiteral("Documento");
    for (auto _ : state) {
        dao::Transaction t(f.db);
        for (int i = 0; i < kDocs; ++i) {
            rs.addNew();
            rs.setValue(1, code);
            rs.setValue(2, i);
            rs.setValue(3, base);
            rs.setValue(4, 0.0);
            rs.setValue(5, text);
            rs.update();
            f.db.execute(sql, {i * 1.5, rs.lastModified().id});
        }
        t.commit();
    }
    rs.close();
    f.db.deleteTable(name);
}

void BM_AddThenUpdate_Raw(benchmark::State &state)
{
    auto &f = fx();
    const QString name = QStringLiteral("DocsRaw");
    f.db.createTable(Fixture::tableDef(name));
    sqlite3_stmt *ins = f.prepare(
        "INSERT INTO DocsRaw (MovCod, MovNum, MovFec, MovImp, MovDes) VALUES (?,?,?,?,?)");
    sqlite3_stmt *upd = f.prepare("UPDATE DocsRaw SET MovImp = ? WHERE IdMov = ?");
    const double base = dao::toOleDate(QDate(2024, 1, 1));
    const QString code = QStringLiteral("K00001");
    const QString text = QStringLiteral("Documento");
    for (auto _ : state) {
        sqlite3_exec(f.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kDocs; ++i) {
            const QByteArray c = code.toUtf8();
            const QByteArray d = text.toUtf8();
            sqlite3_bind_text(ins, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(ins, 2, i);
            sqlite3_bind_double(ins, 3, base);
            sqlite3_bind_double(ins, 4, 0.0);
            sqlite3_bind_text(ins, 5, d.constData(), int(d.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(ins) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            sqlite3_reset(ins);
            sqlite3_bind_double(upd, 1, i * 1.5);
            sqlite3_bind_int64(upd, 2, sqlite3_last_insert_rowid(f.raw));
            if (sqlite3_step(upd) != SQLITE_DONE)
                state.SkipWithError("update failed");
            sqlite3_reset(upd);
        }
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(upd);
    f.db.deleteTable(name);
}

} // namespace

BENCHMARK(BM_AddThenUpdate_Dao)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_AddThenUpdate_Raw)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_TxStatements_Dao)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_TxStatements_Raw)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_TxEdits_Dao)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_TxEdits_Raw)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_LoneStatements_Dao)->Unit(benchmark::kMillisecond)->Apply(repeticiones);
BENCHMARK(BM_LoneStatements_Raw)->Unit(benchmark::kMillisecond)->Apply(repeticiones);

int main(int argc, char** argv)
{
    const std::string filas = std::to_string(rowCount());
    bench::razon("seek \"=\" en una tabla de " + filas + " filas, índice de 3 campos", "BM_SeekEqual_Dao", "BM_SeekEqual_Raw");
    bench::razon("recorrido \">=\" de 1.000 filas", "BM_Walk1000_Dao", "BM_Walk1000_Raw");
    bench::razon("recorrido \">=\" de 1.000 filas, el crudo guardando la clave de cada fila",
                 "BM_Walk1000_Dao", "BM_Walk1000Key_Raw");
    bench::razon("recorrido \">=\" de 1.000 filas leyendo 4 campos por nombre, convertidos",
                 "BM_WalkFields1000_Dao", "BM_WalkFields1000_Raw");
    bench::razon("recorrido \">=\" de 1.000 filas borrando una de cada diez (transacción deshecha)",
                 "BM_WalkDelete1000_Dao", "BM_WalkDelete1000_Raw");
    bench::razon("addNew+update de 100.000 filas en una transacción", "BM_AddNew100k_Dao", "BM_AddNew100k_Raw");
    bench::razon("edit+update pesimista", "BM_EditUpdate_Dao", "BM_EditUpdate_Raw");
    bench::razon("lectura completa de " + filas + " filas, cada campo por ordinal", "BM_FullScan_Dao", "BM_FullScan_Raw");
    bench::razon("UPDATE de 1.000 filas, bloqueos ajenos comprobados", "BM_Update1000_Dao", "BM_Update1000_Raw");
    bench::razon("UPDATE de todas las filas, bloqueos ajenos comprobados", "BM_UpdateAll_Dao", "BM_UpdateAll_Raw");
    bench::razon("2.000 UPDATE de una fila en una transacción", "BM_TxStatements_Dao", "BM_TxStatements_Raw");
    bench::razon("200 edit+update pesimistas en una transacción", "BM_TxEdits_Dao", "BM_TxEdits_Raw");
    bench::razon("200 UPDATE de una fila, cada uno por sí solo", "BM_LoneStatements_Dao",
                 "BM_LoneStatements_Raw");
    bench::razon("200 altas con su UPDATE de una fila en una transacción", "BM_AddThenUpdate_Dao",
                 "BM_AddThenUpdate_Raw");
    // The table is made before any run: a profile of one benchmark then counts its own work.
    fx();
    return bench::ejecutaEnRondas(argc, argv, kRepetitions);
}
