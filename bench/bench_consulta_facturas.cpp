// The invoice query's list of every customer: 10,000 invoices of the runs (two delivery notes
// each, 20,000 emission rows, half of them registered) and 2,000 direct invoices of 1,000
// customers, one list row per invoice with its customer's name, its registered net and its
// first note's reverse-charge mark, all in one transaction after the user's old rows are
// deleted. Next to it the same reads and writes as raw SQLite statements on a copy of the same
// company database: the emission rows in series and number order, per invoice its register row
// and its first note sought, each customer's name read once, the list row inserted; then the
// direct invoices read and inserted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <string>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "sales/ConsultaFacturas.h"
#include "support/EngineFixture.h"

namespace {

constexpr int kFacturas = 10000;
constexpr int kDirectas = 2000;
constexpr int kClientes = 1000;
const QDate kFecha(2024, 3, 10);

QString num(int n) { return engine::FormateaNumero(n); }
QString cliente(int i) { return QString("C%1").arg(i, 4, 10, QChar('0')); }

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
                const int alb = 2 * f + k;
                e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "F"},
                                  {"CabSer", "A"}, {"CabPer", cli}, {"CabNum", num(alb)},
                                  {"CabFec", kFecha}, {"CabPre", kFecha}, {"CabFac", num(f)},
                                  {"CabISP", f % 50 ? "" : "ISP"}});
                e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"},
                                  {"EmiCli", cli}, {"EmiAlb", num(alb)}, {"EmiFac", num(f)},
                                  {"EmiFec", kFecha}, {"EmiEst", f % 2 ? "Z" : "F"}});
            }
            if (f % 2)
                e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(f)},
                                 {"FacCli", cli}, {"FacPro", "A"}, {"FacEst", "Z"},
                                 {"FacFec", kFecha}, {"FacNet", 121.0 + f}});
        }
        for (int d = 1; d <= kDirectas; ++d)
            e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "B"}, {"FacNum", num(d)},
                             {"FacCli", cliente(d % kClientes)}, {"FacPro", "F"}, {"FacEst", "Z"},
                             {"FacFec", kFecha}, {"FacNet", 50.0 + d}});
        t.commit();
        return r;
    }();
    return ruta;
}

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
    if (e.filas("CabPan") != kFacturas + kDirectas) state.SkipWithError("wrong number of rows");
    state.SetItemsProcessed(state.iterations() * (kFacturas + kDirectas));
}

void BM_ConsultaFacturasCrudo(benchmark::State& state) {
    QTemporaryDir dir;
    const QString ruta = copia(dir, "cruda.mdb");
    crudo::Crudo c;
    c.abre(ruta);
    sqlite3_stmt* borra = c.prepara("DELETE FROM CabPan WHERE CabUsu = 'PRUEBAS'");
    sqlite3_stmt* emi = c.prepara(
        "SELECT EmiTip, EmiEst, EmiSer, EmiCli, EmiAlb, EmiFac, EmiFec FROM EmiFac WHERE EmiTip = "
        "'C' ORDER BY EmiSer, EmiFac, EmiAlb");
    sqlite3_stmt* neto = c.prepara(
        "SELECT FacNet FROM Factu WHERE FacTip = 'C' AND FacSer = ?1 AND FacCli = ?2 AND FacNum = ?3");
    sqlite3_stmt* isp = c.prepara(
        "SELECT CabISP FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = ?1 AND CabPer = "
        "?2 AND CabNum = ?3");
    sqlite3_stmt* nombre = c.prepara("SELECT CliNom FROM Clientes WHERE CliCod = ?1");
    sqlite3_stmt* directas = c.prepara(
        "SELECT FacTip, FacEst, FacSer, FacCli, FacNum, FacFec, FacNet FROM Factu WHERE FacTip = "
        "'C' AND FacPro = 'F' ORDER BY FacSer, FacNum");
    sqlite3_stmt* inserta = c.prepara(
        "INSERT INTO CabPan (CabUsu, CabTip, CabEst, CabDef, CabPer, CabNom, CabNum, CabFac, "
        "CabFec, CabSer, CabTot, CabISP, CabAge, CabTar, CabPag, CabMar) VALUES ('PRUEBAS', ?1, ?2, "
        "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, '', '', '', 0)");
    const auto col = [](sqlite3_stmt* st, int i) {
        const auto* t = sqlite3_column_text(st, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    for (auto _ : state) {
        std::map<std::string, std::string> nombres;
        const auto nombreDe = [&](const std::string& cli) {
            auto it = nombres.find(cli);
            if (it != nombres.end()) return it->second;
            crudo::texto(nombre, 1, cli);
            std::string n;
            if (sqlite3_step(nombre) == SQLITE_ROW) n = col(nombre, 0);
            sqlite3_reset(nombre);
            return nombres[cli] = n;
        };
        const auto fila = [&](const std::string& tip, const std::string& est, const char* def,
                              const std::string& cli, const std::string& numero,
                              const std::string& factura, double fecha, const std::string& serie,
                              double total, const std::string& marca) {
            crudo::texto(inserta, 1, tip);
            crudo::texto(inserta, 2, est);
            crudo::texto(inserta, 3, def);
            crudo::texto(inserta, 4, cli);
            crudo::texto(inserta, 5, nombreDe(cli));
            crudo::texto(inserta, 6, numero);
            crudo::texto(inserta, 7, factura);
            sqlite3_bind_double(inserta, 8, fecha);
            crudo::texto(inserta, 9, serie);
            sqlite3_bind_double(inserta, 10, total);
            crudo::texto(inserta, 11, marca);
            crudo::corre(inserta);
        };
        c.exec("BEGIN IMMEDIATE");
        crudo::corre(borra);
        std::string serieAnterior, facturaAnterior;
        while (sqlite3_step(emi) == SQLITE_ROW) {
            const std::string serie = col(emi, 2), factura = col(emi, 5);
            if (serie == serieAnterior && factura == facturaAnterior) continue;
            serieAnterior = serie;
            facturaAnterior = factura;
            const std::string cli = col(emi, 3), alb = col(emi, 4);
            crudo::texto(neto, 1, serie);
            crudo::texto(neto, 2, cli);
            crudo::texto(neto, 3, factura);
            const double total = crudo::corre(neto);
            crudo::texto(isp, 1, serie);
            crudo::texto(isp, 2, cli);
            crudo::texto(isp, 3, alb);
            std::string marca;
            if (sqlite3_step(isp) == SQLITE_ROW) marca = col(isp, 0);
            sqlite3_reset(isp);
            fila(col(emi, 0), col(emi, 1), "A", cli, alb, factura, sqlite3_column_double(emi, 6),
                 serie, total, marca);
        }
        sqlite3_reset(emi);
        while (sqlite3_step(directas) == SQLITE_ROW)
            fila(col(directas, 0), col(directas, 1), "F", col(directas, 3), col(directas, 4),
                 col(directas, 4), sqlite3_column_double(directas, 5), col(directas, 2),
                 sqlite3_column_double(directas, 6), "");
        sqlite3_reset(directas);
        c.exec("COMMIT");
    }
    for (sqlite3_stmt* st : {borra, emi, neto, isp, nombre, directas, inserta}) sqlite3_finalize(st);
    if (crudo::leeFilas(c.db, "SELECT IdCab FROM CabPan") != kFacturas + kDirectas)
        state.SkipWithError("wrong number of rows");
    sqlite3_close(c.db);
    state.SetItemsProcessed(state.iterations() * (kFacturas + kDirectas));
}

BENCHMARK(BM_ConsultaFacturas)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ConsultaFacturasCrudo)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plantilla();
    bench::razon("lista de la consulta de facturas: 10.000 facturas de albaranes y 2.000 directas",
                 "BM_ConsultaFacturas", "BM_ConsultaFacturasCrudo");
    return bench::ejecuta(argc, argv);
}
