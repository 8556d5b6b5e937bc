// The invoice query's list of every customer: 10,000 invoices of the runs (two delivery notes
// each, 20,000 emission rows, half of them registered) and 2,000 direct invoices of 1,000
// customers, one list row per invoice with its customer's name, its registered net and its
// first note's reverse-charge mark, all in one transaction after the user's old rows are
// deleted. Next to it the same reads and writes as raw SQLite statements on a copy of the same
// company database: the same two statements, the first emission row of each series and number
// with its invoice's registered net, its first note's mark and its customer's name, then the
// direct invoices with their customers' names, each inserted as a list row.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "sales/ConsultaFacturas.h"
#include "support/EngineFixture.h"

namespace {

// Both sides must end with one list row per invoice, 10,000 + 2,000 = 12,000. With 1,000
// customers, each one gets ten invoices from notes and two direct ones.
constexpr int kFacturas = 10000;
constexpr int kDirectas = 2000;
constexpr int kClientes = 1000;
const QDate kFecha(2024, 3, 10);

QString num(int n) { return engine::FormateaNumero(n); }
// Pads the number to four digits, so 7 gives C0007.
QString cliente(int i) { return QString("C%1").arg(i, 4, 10, QChar('0')); }

// Builds the template once, through the engine fixture and in one transaction. The fixture is
// local to the lambda, so it is gone before copia() copies the file.
const QString& plantilla() {
    static QTemporaryDir dir;
    static const QString ruta = [] {
        const QString r = dir.filePath("plantilla.mdb");
        EmpresaMotor e(r);
        dao::Transaction t(engine::baseEmpresa());
        for (int c = 0; c < kClientes; ++c)
            e.alta("Clientes", {{"CliCod", cliente(c)}, {"CliNom", QString("CLIENTE %1").arg(c)},
                                {"CliPais", "E"}, {"CliCriterio", "N"}});
        for (int f = 1; f <= kFacturas; ++f) {
            const QString cli = cliente(f % kClientes);
            for (int k = 0; k < 2; ++k) {
                // Invoice f takes the notes 2f and 2f + 1, so invoice 3 has notes 6 and 7 and no
                // note belongs to two invoices. Both notes of every fiftieth invoice carry the ISP
                // mark.
                const int alb = 2 * f + k;
                e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "F"},
                                  {"CabSer", "A"}, {"CabPer", cli}, {"CabNum", num(alb)},
                                  {"CabFec", kFecha}, {"CabPre", kFecha}, {"CabFac", num(f)},
                                  {"CabISP", f % 50 ? "" : "ISP"}});
                e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"},
                                  {"EmiCli", cli}, {"EmiAlb", num(alb)}, {"EmiFac", num(f)},
                                  {"EmiFec", kFecha}, {"EmiEst", f % 2 ? "Z" : "F"}});
            }
            // Only odd invoices get a Factu row, matching their emission state Z. Invoice 3 has a
            // net of 124, while invoice 4 has none and the raw statement lists it with 0.
            if (f % 2)
                e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(f)},
                                 {"FacCli", cli}, {"FacPro", "A"}, {"FacEst", "Z"},
                                 {"FacFec", kFecha}, {"FacNet", 121.0 + f}});
        }
        // Direct invoices use series B, so their numbers 1 to 2,000 can repeat those of series A.
        // The F in FacPro tells them from the registered invoices above, which have A and must not
        // be listed twice.
        for (int d = 1; d <= kDirectas; ++d)
            e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "B"}, {"FacNum", num(d)},
                             {"FacCli", cliente(d % kClientes)}, {"FacPro", "F"}, {"FacEst", "Z"},
                             {"FacFec", kFecha}, {"FacNet", 50.0 + d}});
        t.commit();
        return r;
    }();
    return ruta;
}

// The name must not exist yet in dir, because QFile::copy does not overwrite.
QString copia(QTemporaryDir& dir, const char* nombre) {
    const QString r = dir.filePath(QString::fromLatin1(nombre));
    QFile::copy(plantilla(), r);
    return r;
}

void BM_ConsultaFacturas(benchmark::State& state) {
    QTemporaryDir dir;
    EmpresaMotor e(copia(dir, "nuestra.mdb"));
    engine::ContextoDocumento ctx = contextoDocumento("PVERFAC");
    for (auto _ : state)
        if (!sales::CargaConsultaFacturas(ctx, QString())) state.SkipWithError("list not built");
    // The whole table is counted after all the iterations, so rows left over from an earlier load
    // would also show up as a wrong total.
    if (e.filas("CabPan") != kFacturas + kDirectas) state.SkipWithError("wrong number of rows");
    state.SetItemsProcessed(state.iterations() * (kFacturas + kDirectas));
}

void BM_ConsultaFacturasCrudo(benchmark::State& state) {
    QTemporaryDir dir;
    const QString ruta = copia(dir, "cruda.mdb");
    crudo::Crudo c;
    c.abre(ruta);
    // Deletes the rows of the same user that is bound as ?1 below, so each iteration replaces the
    // list of the one before.
    sqlite3_stmt* borra = c.prepara("DELETE FROM CabPan WHERE CabUsu = 'PRUEBAS'");
    // The inner query makes one row per series and invoice. With min(EmiAlb), SQLite takes the
    // other plain columns from the row holding the minimum, so invoice 3 brings the data of note
    // 6. The subqueries then add name, net and mark without multiplying rows, and coalesce turns a
    // missing net into 0.
    sqlite3_stmt* emision = c.prepara(
        "INSERT INTO CabPan (CabUsu, CabTip, CabEst, CabDef, CabPer, CabNom, CabNum, CabFac, "
        "CabFec, CabSer, CabTot, CabISP, CabAge, CabTar, CabPag, CabMar) "
        "SELECT ?1, E.EmiTip, E.EmiEst, 'A', E.EmiCli, (SELECT CliNom FROM Clientes WHERE "
        "CliCod = E.EmiCli LIMIT 1), E.EmiAlb, E.EmiFac, E.EmiFec, E.EmiSer, coalesce((SELECT "
        "FacNet FROM Factu WHERE FacTip = E.EmiTip AND FacSer = E.EmiSer AND FacCli = E.EmiCli "
        "AND FacNum = E.EmiFac ORDER BY IdFac LIMIT 1), 0), (SELECT CabISP FROM Cabece WHERE "
        "CabTip = E.EmiTip AND CabDef = 'A' AND CabSer = E.EmiSer AND CabPer = E.EmiCli AND "
        "CabNum = E.EmiAlb LIMIT 1), '', '', '', 0 FROM (SELECT EmiTip, EmiEst, EmiSer, EmiCli, "
        "min(EmiAlb) AS EmiAlb, EmiFac, EmiFec FROM EmiFac WHERE EmiTip = ?2 GROUP BY EmiSer, "
        "EmiFac) AS E ORDER BY E.EmiSer, E.EmiFac");
    // A direct invoice has no delivery note, so its own number fills both CabNum and CabFac, and
    // its mark is NULL.
    sqlite3_stmt* directas = c.prepara(
        "INSERT INTO CabPan (CabUsu, CabTip, CabEst, CabDef, CabPer, CabNom, CabNum, CabFac, "
        "CabFec, CabSer, CabTot, CabISP, CabAge, CabTar, CabPag, CabMar) "
        "SELECT ?1, FacTip, FacEst, 'F', FacCli, (SELECT CliNom FROM Clientes WHERE "
        "CliCod = Factu.FacCli LIMIT 1), FacNum, FacNum, FacFec, FacSer, coalesce(FacNet, 0), "
        "NULL, '', '', '', 0 FROM Factu WHERE FacTip = ?2 AND FacPro = 'F' ORDER BY FacSer, "
        "FacNum");
    // SQLite keeps bound values when a statement is reset, so binding once before the loop is
    // enough. The delete has no parameters.
    for (sqlite3_stmt* st : {emision, directas}) {
        crudo::texto(st, 1, "PRUEBAS");
        crudo::texto(st, 2, "C");
    }
    for (auto _ : state) {
        // IMMEDIATE takes the write lock at the start, and the delete and both inserts share a
        // single commit.
        c.exec("BEGIN IMMEDIATE");
        crudo::corre(borra);
        crudo::corre(emision);
        crudo::corre(directas);
        c.exec("COMMIT");
    }
    // The statements are finalized first because sqlite3_close refuses to close a connection that
    // still has open ones.
    for (sqlite3_stmt* st : {borra, emision, directas}) sqlite3_finalize(st);
    if (crudo::leeFilas(c.db, "SELECT IdCab FROM CabPan") != kFacturas + kDirectas)
        state.SkipWithError("wrong number of rows");
    sqlite3_close(c.db);
    state.SetItemsProcessed(state.iterations() * (kFacturas + kDirectas));
}

BENCHMARK(BM_ConsultaFacturas)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ConsultaFacturasCrudo)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

// The template is built before the benchmarks run, so its cost stays out of them. The two names
// given to bench::razon must match the registered functions, and the result of bench::ejecuta
// becomes the exit code.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plantilla();
    bench::razon("lista de la consulta de facturas: 10.000 facturas de albaranes y 2.000 directas",
                 "BM_ConsultaFacturas", "BM_ConsultaFacturasCrudo");
    return bench::ejecuta(argc, argv);
}
