// Imports of large files: a movement-history table file of 500,000 lines read into Histo
// (ImportaHistorico: the table emptied and every line read, checked and added in one
// transaction) and a DOS export file of 1,000,000 document lines read into a new database made
// from the template (CargaFicheroDOS), each next to the same work done with raw SQLite
// statements: the file read and split, the values converted, the same rows inserted in one
// transaction.
#include <benchmark/benchmark.h>

#include "Ratio.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

#include "CrudoSqlite.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/os/CodePage.h"
#include "support/EngineFixture.h"
#include "tools/ImportacionDOS.h"
#include "tools/Intercambio.h"

namespace {

// The generated file has exactly this many lines, and BM_ImportaHistorico takes any other number
// of recorded rows as a failure.
constexpr int kLineasHisto = 500000;
// IMPORTACION_LINEAS_DOS sets the DOS file's lines.
const int kLineasDOS = [] {
    // An unset or non-numeric variable reads as 0, so it falls back to 1,000,000 just as a zero or
    // negative value does.
    const int n = qEnvironmentVariableIntValue("IMPORTACION_LINEAS_DOS");
    return n > 0 ? n : 1000000;
}();

// A non-null g_empresa also tells prepara that the input files and the template are already made.
// Both pointers are released in main while the application object still exists.
std::unique_ptr<EmpresaMotor> g_empresa;
std::unique_ptr<QTemporaryDir> g_dir;

// Needs g_dir, so prepara must have run first; comparaHistos checks the pointer itself because it
// may run without any benchmark having done so.
QString ruta(const char* nombre) {
    return g_dir->filePath(QString::fromLatin1(nombre));
}

// Builds the inputs once for all four benchmarks and their repetitions. Each calls it ahead of its
// timed loop, so writing the files is not measured.
void prepara() {
    if (g_empresa) return;
    g_dir = std::make_unique<QTemporaryDir>();
    g_empresa = std::make_unique<EmpresaMotor>();
    {
        QFile f(ruta("Histo.vs"));
        f.open(QIODevice::WriteOnly);
        QByteArray bloque;
        // Five consecutive lines share a document number, padded on the left to six characters.
        // For i = 7 the line has counter 8, customer C7, document "     1" (7 / 5 = 1) and article
        // A7.
        for (int i = 0; i < kLineasHisto; ++i) {
            bloque += QByteArray::number(i + 1) + ",C,A,A,ALB,1,SF,A,C" +
                      QByteArray::number(i % 997) + ",,," +
                      QByteArray::number(i / 5 % 999999).rightJustified(6, ' ') +
                      ",,01/02/24,01/02/24,,Z1,F1,,,01,A" + QByteArray::number(i % 5000) +
                      ",TORNILLO HEXAGONAL,,2,1.5,0,0,3,21,0,0,0,N,\r\n";
            // Lines are gathered into blocks of about 1 MiB to keep memory and the number of
            // writes low; the write after the loop takes the last, partly filled block.
            if (bloque.size() > (1 << 20)) {
                f.write(bloque);
                bloque.clear();
            }
        }
        f.write(bloque);
    }
    {
        QFile f(ruta("EXPTLDOS.VS"));
        f.open(QIODevice::WriteOnly);
        QByteArray bloque;
        for (int i = 0; i < kLineasDOS; ++i) {
            // The two \x01 bytes are single control characters, not digits: the raw side stores
            // the first as "C" and the second as its code, "1". The document number is five blanks
            // and one digit, which makes it six wide.
            bloque += "48,\x01,A,ALB,01,A" + QByteArray::number(i % 5000) +
                      ",01/02/24,SF,\x01,TORNILLO HEXAGONAL,2,1.5,0,0,3,,0,,C" +
                      QByteArray::number(i % 997) + ",,,     " + QByteArray::number(i % 10) +
                      ",,A,F1,,Z1,0,21,0,\r\n";
            if (bloque.size() > (1 << 20)) {
                f.write(bloque);
                bloque.clear();
            }
        }
        f.write(bloque);
    }
    // An empty company database that serves as the template of both DOS benchmarks:
    // CargaFicheroDOS receives its path, and the raw side copies it. Neither input file is still
    // open here, since each QFile closed at the end of its block.
    db::CreaBaseDatos(ruta("base0.mdb"), db::BaseDatos::Empresa, db::ConexionEmpresa());
}

// ---- the history table file -------------------------------------------------------------

void BM_ImportaHistorico(benchmark::State& state) {
    prepara();
    for (auto _ : state) {
        // The row count is checked as well as the result flag, so that an import that stopped
        // short is reported as an error and not as a fast time.
        const tools::ResultadoImportacion r = tools::ImportaHistorico("Histo", ruta("Histo.vs"));
        if (!r.hecho || r.grabados != kLineasHisto) state.SkipWithError(qPrintable(r.error));
    }
}

// Days since 30/12/1899 of "dd/MM/yy", as dates are stored.
double dia(const QByteArray& t) {
    // Qt reads a two-digit year as 19yy, hence the added century: "01/02/24" parses as 1924,
    // becomes 1 February 2024 and gives 45323. Empty or malformed text stays an invalid date and
    // gives 0.
    const QDate d =
        QDate::fromString(QString::fromLatin1(t), QStringLiteral("dd/MM/yy")).addYears(100);
    return d.isValid() ? double(QDate(1899, 12, 30).daysTo(d)) : 0;
}

// Does the import on its own SQLite connection to the company file that g_empresa keeps open. The
// column list and the statements are prepared before the timed loop, which covers reading,
// splitting, converting and writing.
void BM_ImportaHistoricoCrudo(benchmark::State& state) {
    prepara();
    crudo::Crudo c;
    c.abre(g_empresa->ruta());
    // The columns but the counter, with their types.
    std::vector<char> tipos;
    std::string campos, marcas;
    {
        const dao::TableDef def = engine::baseEmpresa().tableDef("Histo");
        // Starting at 1 leaves out the counter, which is field 0 both in the table and in the
        // line. That makes position i + 1 of the line match parameter i + 1 of the INSERT, so one
        // index serves for both.
        for (int i = 1; i < def.fields().size(); ++i) {
            const dao::FieldDef& f = def.fields()[i];
            // One letter a column selects the conversion in the loop below; whatever is not text,
            // memo, date or boolean is bound as a double.
            tipos.push_back(f.type == dao::FieldType::Text || f.type == dao::FieldType::Memo ? 't'
                            : f.type == dao::FieldType::Date                                 ? 'f'
                            : f.type == dao::FieldType::Boolean                              ? 'b'
                                                                                             : 'n');
            campos += (campos.empty() ? "" : ", ") + f.name.toStdString();
            marcas += marcas.empty() ? "?" : ", ?";
        }
    }
    sqlite3_stmt* borra = c.prepara("DELETE FROM Histo");
    sqlite3_stmt* inserta = c.prepara("INSERT INTO Histo (" + campos + ") VALUES (" + marcas + ")");
    for (auto _ : state) {
        QFile f(ruta("Histo.vs"));
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        // Emptying the table and refilling it share one transaction, so SQLite commits once and
        // not once a row.
        c.exec("BEGIN");
        crudo::corre(borra);
        int filas = 0;
        for (const QByteArray& linea : bytes.split('\n')) {
            // The file ends in a line break, so the split leaves an empty last piece, skipped
            // here. Each remaining piece still ends in '\r', which the next statement cuts off.
            if (linea.size() < 2) continue;
            const QList<QByteArray> v = linea.left(linea.size() - 1).split(',');
            for (size_t i = 0; i < tipos.size(); ++i) {
                // A line with too few fields gives empty values for the rest, which become empty
                // text, date 0, false or 0.
                const QByteArray x = int(i + 1) < v.size() ? v[int(i + 1)] : QByteArray();
                const int p = int(i + 1);
                switch (tipos[i]) {
                case 't': {
                    const QByteArray u = os::desdeWindows1252(x).toUtf8();
                    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because u is
                    // destroyed at the end of this case, before the statement runs.
                    sqlite3_bind_text(inserta, p, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                    break;
                }
                case 'f':
                    sqlite3_bind_double(inserta, p, dia(x));
                    break;
                case 'b':
                    sqlite3_bind_int(inserta, p, x == "S" ? 1 : 0);
                    break;
                default:
                    sqlite3_bind_double(inserta, p, x.toDouble());
                    break;
                }
            }
            sqlite3_step(inserta);
            // A statement that has been stepped must be reset before it can be bound again. The
            // old bindings survive the reset, but every parameter is bound anew for the next line.
            sqlite3_reset(inserta);
            ++filas;
        }
        c.exec("COMMIT");
        benchmark::DoNotOptimize(filas);
    }
    // The statements must be finalized before the connection closes; sqlite3_close refuses to
    // close while any remain.
    sqlite3_finalize(borra);
    sqlite3_finalize(inserta);
    sqlite3_close(c.db);
}

// ---- the DOS export file ----------------------------------------------------------------

void BM_CargaFicheroDOS(benchmark::State& state) {
    prepara();
    for (auto _ : state) {
        // Each run starts without a target file. The one written by the last run stays on disk for
        // comparaHistos.
        QFile::remove(ruta("nueva.mdb"));
        tools::ResultadoImportacionDOS r;
        if (!tools::CargaFicheroDOS(ruta("EXPTLDOS.VS"), ruta("base0.mdb"), ruta("nueva.mdb"), r))
            state.SkipWithError(qPrintable(r.error));
    }
}

void BM_CargaFicheroDOSCrudo(benchmark::State& state) {
    prepara();
    static const char* const campos[] = {
        "HisTip", "HisEst", "HisLin",  "HisAlm",  "HisRef",  "HisFec",  "HisTMov", "HisTLin",
        "HisDes", "HisCan", "HisPre",  "HisDto",  "HisCom",  "HisImp",  "HisApl",  "HisMed",
        "HisTex", "HisPer", "HisPer2", "HisDoc1", "HisDoc2", "HisDoc3", "HisSer",  "HisFam",
        "HisAge", "HisZon", "HisAct",  "HisIva",  "HisRec",  "HisFec2", "HisMat",  "HisDef"};
    std::string lista, marcas;
    for (const char* c : campos) {
        lista += (lista.empty() ? "" : ", ") + std::string(c);
        marcas += marcas.empty() ? "?" : ", ?";
    }
    // Positions 2 to 30 of a line 48, by the order of `campos`; the last three are derived.
    // The line kind is its byte's code, as the program stores it; the document numbers are
    // kept as they stand (control characters as blanks).
    static const char tipos[] = "cttttftldnnnnntntttrrrttttnnn";
    for (auto _ : state) {
        // QFile::copy does not overwrite an existing file, so the earlier copy must go first.
        // Copying the template is timed, as creating the new database is on the other side.
        QFile::remove(ruta("cruda.mdb"));
        QFile::copy(ruta("base0.mdb"), ruta("cruda.mdb"));
        crudo::Crudo c;
        c.abre(ruta("cruda.mdb"));
        sqlite3_stmt* inserta =
            c.prepara("INSERT INTO Histo (" + lista + ") VALUES (" + marcas + ")");
        QFile f(ruta("EXPTLDOS.VS"));
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        c.exec("BEGIN");
        for (const QByteArray& linea : bytes.split('\n')) {
            if (linea.size() < 2) continue;
            const QList<QByteArray> v = linea.left(linea.size() - 1).split(',');
            for (int i = 0; i < 29; ++i) {
                // Field 0 is the record number 48, so column i is read from position i + 1. A line
                // that is too short repeats its last field.
                const QByteArray x = i + 1 < v.size() ? v[i + 1] : v.last();
                switch (tipos[i]) {
                case 'c':
                    // Byte 1 gives "C" and any other byte "P". front() needs a non-empty field,
                    // which the generated lines provide; the literals outlive the statement, so
                    // SQLite need not copy them.
                    sqlite3_bind_text(inserta, i + 1, x.front() == 1 ? "C" : "P", 1, SQLITE_STATIC);
                    break;
                case 'f':
                    sqlite3_bind_double(inserta, i + 1, dia(x));
                    break;
                case 'l': {
                    // Stores the byte's numeric code as decimal text, so byte 1 becomes "1". The
                    // cast keeps codes above 127 from turning negative.
                    const QByteArray u = QByteArray::number(static_cast<unsigned char>(x.front()));
                    sqlite3_bind_text(inserta, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                    break;
                }
                case 'n':
                    sqlite3_bind_double(inserta, i + 1, x.trimmed().toDouble());
                    break;
                case 'r': {
                    QString t = os::desdeCp850(x);
                    // The text is not trimmed, unlike in the other text cases: "     7" must keep
                    // its five leading blanks to match the program's rows.
                    for (QChar& ch : t)
                        if (ch.unicode() < 32 || ch.unicode() == 127) ch = QLatin1Char(' ');
                    const QByteArray u = t.toUtf8();
                    sqlite3_bind_text(inserta, i + 1, u.constData(), int(u.size()),
                                      SQLITE_TRANSIENT);
                    break;
                }
                case 'd': {
                    const QByteArray u = tools::TextoDOS(x).trimmed().toUtf8();
                    sqlite3_bind_text(inserta, i + 1, u.constData(), int(u.size()),
                                      SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray u = os::desdeCp850(x).trimmed().toUpper().toUtf8();
                    sqlite3_bind_text(inserta, i + 1, u.constData(), int(u.size()),
                                      SQLITE_TRANSIENT);
                }
                }
            }
            // The second date repeats the line's only date, at position 6, which also filled
            // HisFec through the loop.
            sqlite3_bind_double(inserta, 30, dia(v.value(6)));
            sqlite3_bind_text(inserta, 31, "", 0, SQLITE_STATIC);
            sqlite3_bind_text(inserta, 32, "A", 1, SQLITE_STATIC);
            sqlite3_step(inserta);
            sqlite3_reset(inserta);
        }
        c.exec("COMMIT");
        sqlite3_finalize(inserta);
        // Closed inside the loop because the next run deletes this file, and comparaHistos opens
        // it after the last one.
        sqlite3_close(c.db);
    }
}

// Both sides' DOS databases, when the run left them, compared row by row and column by column
// (each value's type and text): the raw side must have written the program's rows.
void comparaHistos() {
    // A benchmark filter may have left out either side, and then there is nothing to compare.
    if (!g_dir || !QFile::exists(ruta("nueva.mdb")) || !QFile::exists(ruta("cruda.mdb"))) return;
    crudo::Crudo a, b;
    a.abre(ruta("nueva.mdb"));
    b.abre(ruta("cruda.mdb"));
    // Ordering by the counter pairs the rows in the order they were inserted, so a line written
    // out of turn shows up as a difference.
    sqlite3_stmt* x = a.prepara("SELECT * FROM Histo ORDER BY IdHis");
    sqlite3_stmt* y = b.prepara("SELECT * FROM Histo ORDER BY IdHis");
    long filas = 0;
    std::string diferencia;
    for (;;) {
        // Both results advance together. If only one of them has run out, the tables differ in
        // length, and that is what gets reported.
        const int rx = sqlite3_step(x), ry = sqlite3_step(y);
        if (rx != SQLITE_ROW || ry != SQLITE_ROW) {
            if (rx != ry) diferencia = "the number of rows";
            break;
        }
        ++filas;
        for (int i = 0; i < sqlite3_column_count(x); ++i) {
            const auto* tx = sqlite3_column_text(x, i);
            const auto* ty = sqlite3_column_text(y, i);
            // A NULL matches only another NULL: when either text pointer is null, both must be.
            // Comparing the types also tells the number 1 from the text "1".
            const bool igual = sqlite3_column_type(x, i) == sqlite3_column_type(y, i) &&
                               (!tx || !ty ? tx == ty
                                           : std::strcmp(reinterpret_cast<const char*>(tx),
                                                         reinterpret_cast<const char*>(ty)) == 0);
            // Every differing column of the first unequal row is listed with both values; the loop
            // then stops, so later rows are not examined.
            if (!igual)
                diferencia += std::string(diferencia.empty() ? "row " + std::to_string(filas) + ": " : ", ") +
                              sqlite3_column_name(x, i) + " [" + (tx ? reinterpret_cast<const char*>(tx) : "NULL") +
                              "] [" + (ty ? reinterpret_cast<const char*>(ty) : "NULL") + "]";
        }
        if (!diferencia.empty()) break;
    }
    std::printf("compare|Histo|%ld rows|%s\n", filas, diferencia.empty() ? "equal" : ("differ: " + diferencia).c_str());
    crudo::cierra(a.db, {x});
    crudo::cierra(b.db, {y});
}

} // namespace

// One iteration a repetition, since a single import is already long enough to time. Real time is
// used so that waiting on the disk counts as well.
BENCHMARK(BM_ImportaHistorico)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_ImportaHistoricoCrudo)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_CargaFicheroDOS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_CargaFicheroDOSCrudo)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// The pairs to compare are registered before the run. The row comparison needs the files in g_dir,
// so it comes before that directory is released and deleted.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::razon("importar un histórico de movimientos de 500.000 líneas", "BM_ImportaHistorico",
                 "BM_ImportaHistoricoCrudo");
    bench::razon("leer un fichero MS-DOS de 1.000.000 de líneas", "BM_CargaFicheroDOS",
                 "BM_CargaFicheroDOSCrudo");
    const int r = bench::ejecuta(argc, argv);
    comparaHistos();
    g_empresa.reset();
    g_dir.reset();
    return r;
}
