// A delivery-note run (FEmiAlb) of 2,000 notes of 5 lines (50 customers): the print buffer
// filled by the engine next to the same reads and inserts as raw SQLite statements, and the
// delivery-note model (Normal.Alb) laid out and written to PDF from that buffer next to raw
// SQLite reading the rows the model reads and Qt's PDF writer writing the same pages the same
// way. ALBARANES_PDF_NOTAS sets the number of notes.

#include "PaginasQt.h"
#include "Ratio.h"
#include "support/EmpresaPrueba.h"

#include "CrudoSqlite.h"

#include "engine/Documento.h"
#include "engine/Impresion.h"

#include "platform/db/Dao.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Formula.h"
#include "platform/report/Render.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

int notas()
{
    const char* env = std::getenv("ALBARANES_PDF_NOTAS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 2000;
}

struct Fixture {
    std::unique_ptr<EmpresaPrueba> emp;
    QTemporaryDir dir;
    report::Definition def;
    report::RunRequest req;
    report::Query query;
    sqlite3* raw = nullptr;

    Fixture()
    {
        emp = std::make_unique<EmpresaPrueba>();
        dao::Database& db = emp->base();
        const int n = notas();
        dao::Transaction t(db);
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 49) "
                       "INSERT INTO Clientes (CliCod, CliNom, CliDom, CliPob, CliPos, CliDni, CliPais, CliCriterio) "
                       "SELECT printf('C%03d', i), 'Cliente de prueba ' || i, 'Calle Mayor, ' || i, 'Zaragoza', "
                       "'50001', 'B5000' || i, 'E', 'N' FROM c"));
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                       "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabBul) "
                       "SELECT 'C', 'A', 'A', printf('C%03d', i % 50), printf('%6d', i + 1), 45720 + i % 28, "
                       "'A', '      ', 1 FROM c"),
                   {n - 1});
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                       "INSERT INTO Histo (HisTip, HisDef, HisEst, HisSer, HisPer, HisDoc2, HisFec, HisTLin, "
                       "HisRef, HisDes, HisCan, HisPre, HisImp, HisIva) "
                       "SELECT 'C', 'A', 'A', 'A', printf('C%03d', (i / 5) % 50), printf('%6d', i / 5 + 1), "
                       "45720 + (i / 5) % 28, '1', printf('ART%04d', i % 300), 'Artículo de prueba ' || (i % 300), "
                       "1 + i % 7, 2.5, (1 + i % 7) * 2.5, 21 FROM c"),
                   {n * 5 - 1});
        // The print buffer as the run leaves it: one row per note with its totals.
        db.execute(QStringLiteral(
                       "INSERT INTO CabAux (AuxUsu, AuxTip, AuxDef, AuxEst, AuxSer, AuxPer, AuxNum, AuxFac, "
                       "AuxFec, AuxFecF, AuxBru, AuxBas1, AuxIva1, AuxCuo1, AuxNet, AuxEmpNom, AuxEmpCif) "
                       "SELECT ?, CabTip, CabDef, CabEst, CabSer, CabPer, CabNum, CabFac, CabFec, CabFec, 100, "
                       "100, 21, 21, 121, 'EMPRESA DE PRUEBAS', 'B50000000' FROM Cabece ORDER BY CabPer, CabNum"),
                   {db::sesion().UsuarioActual});
        t.commit();
        def = report::loadDefinition(emp->carpetaDatos() + QStringLiteral("/Modelos/Normal.Alb"));
        const QString u = report::formulaLiteral(db::sesion().UsuarioActual);
        req.selection = QStringLiteral("{CabAux.AuxUsu} in %1 to %1").arg(u);
        req.formulas[QStringLiteral("AValorado")] = QStringLiteral("'S'");
        report::DaoDataSource src(db);
        query = report::buildQuery(def, src, req);
        raw = crudo::abreConOrden(db.path(), SQLITE_OPEN_READONLY);
    }
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The same pages with Qt's PDF writer alone, drawn the way our renderer draws them
// (PaginasQt.h): the rows the model reads (print rows, customers, headers and lines) read with
// raw SQLite, then the pages, placed beforehand, written.
const bench::PaginasColocadas& colocado()
{
    // Kept to the end of the process (never destroyed: its fonts must not outlive the
    // application object).
    static const bench::PaginasColocadas& c = *new bench::PaginasColocadas([] {
        Fixture& f = fixture();
        report::DaoDataSource src(f.emp->base());
        return bench::colocaPaginas(report::runReport(f.def, src, f.req));
    }());
    return c;
}

void BM_QtPaginasAlbaranes(benchmark::State& state)
{
    Fixture& f = fixture();
    const bench::PaginasColocadas& c = colocado();
    const QByteArray sql = f.query.sql.toUtf8();
    const QString pdf = f.dir.filePath(QStringLiteral("qt.pdf"));
    for (auto _ : state) {
        state.counters["filas"] = crudo::leeFilas(f.raw, sql, f.query.values);
        bench::escribePaginas(c, pdf);
        state.counters["paginas"] = double(c.paginas.size());
    }
}

// The model laid out and written to PDF: one page per note.
void BM_ModeloAlbaranesPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString pdf = f.dir.filePath(QStringLiteral("albaranes.pdf"));
    for (auto _ : state) {
        report::DaoDataSource src(f.emp->base());
        const report::Document doc = report::runReport(f.def, src, f.req);
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
    }
}

// The print buffer of the run: one row per note with its totals, VAT breakdown and due dates
// (the engine's PreparaEmision over the range of every note).
void BM_PreparaEmision(benchmark::State& state)
{
    Fixture& f = fixture();
    auto& s = db::sesion();
    s.ProgramaActivo = QStringLiteral("PEMIALB");
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = QStringLiteral("A");
    for (auto _ : state) {
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        engine::PreparaEmision(ctx, QStringLiteral("C000"), QStringLiteral("C049"), QStringLiteral("     1"),
                               QStringLiteral("999999"), QDate(2025, 1, 1), QDate(2025, 12, 31));
    }
    dao::Recordset rs = f.emp->base().openRecordset(QStringLiteral("SELECT COUNT(*) FROM CabAux WHERE AuxUsu = ?"),
                                                    {s.UsuarioActual});
    state.counters["filas"] = rs[0].toInt();
}

// The same rows with raw SQLite: the user's rows deleted, the headers of the range walked in
// key order with their lines, customer, series, payment term and tax codes, one buffer row
// written per note, in one transaction.
void BM_PreparaEmisionSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3* db = nullptr;
    db = crudo::abreConOrden(f.emp->base().path(), SQLITE_OPEN_READWRITE);
    const QByteArray usuario = db::sesion().UsuarioActual.toUtf8();
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* del = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM CabAux WHERE AuxUsu = ?", -1, &del, nullptr);
        sqlite3_bind_text(del, 1, usuario.constData(), usuario.size(), SQLITE_STATIC);
        sqlite3_step(del);
        sqlite3_finalize(del);
        sqlite3_stmt* cab = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabPag, "
                           "CabDEsp, CabPor, CabGas, CabEnt, CabEnv, CabFis, CabRet FROM Cabece WHERE CabTip = 'C' "
                           "AND CabDef = 'A' AND CabSer = 'A' AND CabPer >= 'C000' AND CabPer <= 'C049' "
                           "ORDER BY CabTip, CabDef, CabSer, CabPer, CabNum",
                           -1, &cab, nullptr);
        sqlite3_stmt* lin = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT HisTLin, HisImp, HisIva, HisRec, HisRef FROM Histo WHERE HisTip = 'C' AND "
                           "HisDef = 'A' AND HisSer = ? AND HisPer = ? AND HisDoc2 = ? ORDER BY HisTip, HisDef, "
                           "HisSer, HisPer, HisDoc2, HisFec, IdHis",
                           -1, &lin, nullptr);
        sqlite3_stmt* cli = nullptr;
        sqlite3_prepare_v2(db, "SELECT CliDto3, CliIva FROM Clientes WHERE CliCod = ?", -1, &cli, nullptr);
        // The master rows the totals read for every note: the series (VAT or not), the payment
        // term (name, advance, instalments) and the tax codes of carriage and expenses.
        sqlite3_stmt* ser = nullptr;
        sqlite3_prepare_v2(db, "SELECT SerIva FROM Series WHERE SerCod = ?", -1, &ser, nullptr);
        sqlite3_stmt* pag = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM Pagos WHERE PagCod = ?", -1, &pag, nullptr);
        sqlite3_stmt* iva = nullptr;
        sqlite3_prepare_v2(db, "SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = ?", -1, &iva, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO CabAux (AuxUsu, AuxTip, AuxEst, AuxDef, AuxPer, AuxNum, AuxFec, AuxSer, "
                           "AuxFac, AuxBru, AuxBas1, AuxIva1, AuxCuo1, AuxNet) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?)",
                           -1, &ins, nullptr);
        while (sqlite3_step(cab) == SQLITE_ROW) {
            sqlite3_bind_text(cli, 1, reinterpret_cast<const char*>(sqlite3_column_text(cab, 3)), -1, SQLITE_TRANSIENT);
            sqlite3_step(cli);
            sqlite3_reset(cli);
            sqlite3_bind_value(ser, 1, sqlite3_column_value(cab, 6));
            sqlite3_step(ser);
            sqlite3_reset(ser);
            sqlite3_bind_value(pag, 1, sqlite3_column_value(cab, 8));
            sqlite3_step(pag);
            sqlite3_reset(pag);
            for (const char* codigo : {"ORDINA", "ORDINA"}) {
                sqlite3_bind_text(iva, 1, codigo, -1, SQLITE_STATIC);
                sqlite3_step(iva);
                sqlite3_reset(iva);
            }
            const int claves[] = {6, 3, 4};  // series, customer, number
            for (int i = 0; i < 3; ++i)
                sqlite3_bind_text(lin, i + 1, reinterpret_cast<const char*>(sqlite3_column_text(cab, claves[i])),
                                  -1, SQLITE_TRANSIENT);
            double bruto = 0, cuota = 0;
            while (sqlite3_step(lin) == SQLITE_ROW) {
                bruto += sqlite3_column_double(lin, 1);
                cuota += sqlite3_column_double(lin, 1) * sqlite3_column_double(lin, 2) / 100;
            }
            sqlite3_reset(lin);
            sqlite3_bind_text(ins, 1, usuario.constData(), usuario.size(), SQLITE_STATIC);
            for (int c = 0; c < 8; ++c)
                sqlite3_bind_value(ins, c + 2, sqlite3_column_value(cab, c));
            sqlite3_bind_double(ins, 10, bruto);
            sqlite3_bind_double(ins, 11, bruto);
            sqlite3_bind_double(ins, 12, 21);
            sqlite3_bind_double(ins, 13, cuota);
            sqlite3_bind_double(ins, 14, bruto + cuota);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        for (sqlite3_stmt* st : {cab, lin, cli, ser, pag, iva, ins})
            sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

BENCHMARK(BM_ModeloAlbaranesPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_QtPaginasAlbaranes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PreparaEmision)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PreparaEmisionSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // fonts for the layout and the PDF
    bench::razon("emisión de albaranes (" + std::to_string(notas()) + " albaranes de 5 líneas): buffer de impresión",
                 "BM_PreparaEmision", "BM_PreparaEmisionSqlite");
    bench::razon("la misma emisión: el modelo de albarán a PDF (raw: Qt escribe las mismas páginas)",
                 "BM_ModeloAlbaranesPdf", "BM_QtPaginasAlbaranes");
    return bench::ejecuta(argc, argv);
}
