// The electronic-invoice run over 1,000 marked invoices of three delivery notes of 10 lines
// each: per invoice the user's print rows filled and totalled by the document engine, the
// records of the file read, the file built, checked against the FacturaE 3.2 schema and
// written. The database part (everything but the files) is compared with the same reads and
// print-row writes as raw SQLite statements on a copy of the same company database; the file
// part (build, schema check, write) is measured inside the same runs and printed beside it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "einvoice/ExportaFacturaE.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

constexpr int kFacturas = 1000;
constexpr int kNotas = 3;
constexpr int kLineas = 10;
constexpr int kClientes = 100;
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
            e.alta("Clientes", {{"CliCod", cliente(c)}, {"CliNom", QString("AYUNTAMIENTO %1").arg(c)},
                                {"CliDni", "Q2826000H"}, {"CliPais", "N"}, {"CliPos", "28005"},
                                {"CliPob", "MADRID"}, {"CliPro", "MADRID"}, {"CliDom", "PLAZA 1"},
                                {"CliIva", "G"}, {"CliFac", "S"}, {"CliCriterio", "N"}, {"CliUniTra", "L01"},
                                {"CliOrgGes", "L01"}, {"CliOfiCon", "L01"}, {"CliPagFacE", "01"}});
        e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerRF", "N"}});
        int nota = 0;
        for (int f = 1; f <= kFacturas; ++f) {
            const QString cli = cliente(f % kClientes);
            for (int k = 0; k < kNotas; ++k) {
                ++nota;
                e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "Z"}, {"CabSer", "A"},
                                  {"CabPer", cli}, {"CabNum", num(nota)}, {"CabFec", kFecha},
                                  {"CabFac", num(f)}, {"CabTex", "EXPEDIENTE"}});
                e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", cli},
                                  {"EmiAlb", num(nota)}, {"EmiFac", num(f)}, {"EmiFec", kFecha},
                                  {"EmiEst", "Z"}});
                for (int l = 0; l < kLineas; ++l)
                    e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", cli},
                                     {"HisDoc2", num(nota)}, {"HisFec", kFecha}, {"HisTLin", "1"},
                                     {"HisEst", "Z"}, {"HisDes", "ARTICULO"}, {"HisRef", "A1"}, {"HisCan", 1.0},
                                     {"HisPre", 10.0}, {"HisImp", 10.0}, {"HisIva", 21.0}});
            }
            const double base = kNotas * kLineas * 10.0;
            e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(f)}, {"FacCli", cli},
                             {"FacPro", "A"}, {"FacEst", "Z"}, {"FacFec", kFecha}, {"FacBru", base},
                             {"FacBas1", base}, {"FacIva1", 21.0}, {"FacCuoI1", base * 0.21},
                             {"FacNet", base * 1.21}, {"FacNetP", base * 1.21}, {"FacMar", true}});
        }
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

// The company's seller row in a companies database of the data folder.
void vendedor(const QString& carpeta) {
    db::Sesion& s = db::sesion();
    const QString ruta = carpeta + "/Empresas.mdb";
    db::CreaBaseDatos(ruta, db::BaseDatos::Empresas);
    s.dbEmpresasFacE = dao::Database::open(ruta);
    db::AnadeFila(s.dbEmpresasFacE, "FacturaE",
                  {{"EmpCod", "0001"}, {"EmpTipo", "J"}, {"EmpRes", "R"}, {"EmpCIF", "B12345678"},
                   {"EmpRaz", "SUMINISTROS, S.L."}, {"EmpNom", "SUMINISTROS"}, {"EmpDom", "MAYOR 1"},
                   {"EmpPos", "28001"}, {"EmpPob", "MADRID"}, {"EmpPro", "MADRID"}, {"EmpMail", "a@b.es"},
                   {"EmpPer", "ANA"}, {"EmpCNAE", "46660"}});
    s.CarpetaDatos = carpeta;
    s.EmpresaActual = "0001";
    s.ProgramaActivo = "PFACTURAE";
}

qint64 g_nsFicheros = 0;
qint64 g_corridas = 0;

void BM_FacturaE(benchmark::State& state) {
    QTemporaryDir dir;
    EmpresaMotor e(copia(dir, "nuestra.mdb"));
    vendedor(dir.path());
    for (auto _ : state) {
        QElapsedTimer reloj;
        reloj.start();
        const einvoice::ResumenFacturaE r = einvoice::ExportaFacturasMarcadas(false);
        const qint64 total = reloj.nsecsElapsed();
        if (r.escritas != kFacturas) state.SkipWithError("not every file written");
        g_nsFicheros += r.nsFicheros;
        ++g_corridas;
        // Only the database work counts here; the files are reported by BM_FacturaEFicheros.
        state.SetIterationTime(double(total - r.nsFicheros) / 1e9);
    }
    db::sesion().dbEmpresasFacE.close();
    state.SetItemsProcessed(state.iterations() * kFacturas);
}

void BM_FacturaECrudo(benchmark::State& state) {
    QTemporaryDir dir;
    const QString ruta = copia(dir, "cruda.mdb");
    vendedor(dir.path());
    db::sesion().dbEmpresasFacE.close();
    crudo::Crudo c;
    c.abre(ruta);
    sqlite3* emp = crudo::abreConOrden(dir.path() + "/Empresas.mdb", SQLITE_OPEN_READONLY);
    const auto col = [](sqlite3_stmt* st, int i) {
        const auto* t = sqlite3_column_text(st, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    sqlite3_stmt* marcadas = c.prepara(
        "SELECT IdFac, FacSer, FacNum, FacCli, FacPro FROM Factu WHERE FacMar <> 0 ORDER BY IdFac");
    sqlite3_stmt* enlace = c.prepara(
        "SELECT EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ?1 AND EmiFac = ?2 AND "
        "EmiCli = ?3");
    sqlite3_stmt* borra = c.prepara("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    sqlite3_stmt* notas = c.prepara(
        "SELECT EmiAlb, EmiFec, EmiPag FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ?1 AND "
        "EmiFac = ?2 AND EmiCli = ?3 ORDER BY EmiAlb");
    sqlite3_stmt* cabecera = c.prepara(
        "SELECT * FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = ?1 AND CabPer = ?2 AND CabNum = ?3");
    sqlite3_stmt* inserta = c.prepara(
        "INSERT INTO CabAux (AuxUsu, AuxTip, AuxDef, AuxSer, AuxPer, AuxNum, AuxFac, AuxFec, AuxPag, AuxBru) "
        "VALUES ('PRUEBAS', 'C', 'A', ?1, ?2, ?3, ?4, ?5, ?6, 0)");
    sqlite3_stmt* auxes = c.prepara(
        "SELECT * FROM CabAux WHERE AuxTip = 'C' AND AuxSer = ?1 AND AuxFac = ?2 AND AuxUsu = 'PRUEBAS' ORDER BY "
        "AuxDef, IdAux");
    sqlite3_stmt* lineas = c.prepara(
        "SELECT HisDes, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva FROM Histo WHERE HisTip = 'C' AND HisDef = "
        "'A' AND HisSer = ?1 AND HisPer = ?2 AND HisDoc2 = ?3 ORDER BY HisFec, IdHis");
    sqlite3_stmt* clienteSt = c.prepara("SELECT * FROM Clientes WHERE CliCod = ?1");
    sqlite3_stmt* totales = c.prepara(
        "UPDATE CabAux SET AuxBas1 = ?1, AuxIva1 = 21, AuxCuo1 = ?2, AuxNet = ?3, AuxNetP = ?3 WHERE IdAux = ?4");
    sqlite3_stmt* factura = c.prepara("SELECT * FROM Factu WHERE IdFac = ?1");
    sqlite3_stmt* cabTexto = c.prepara(
        "SELECT CabFec, CabTex, CabSPed FROM Cabece WHERE CabTip = ?1 AND CabDef = ?2 AND CabSer = ?3 AND CabPer "
        "= ?4 AND CabNum = ?5");
    sqlite3_stmt* vendedorSt = nullptr;
    sqlite3_prepare_v2(emp, "SELECT * FROM FacturaE WHERE EmpCod = '0001'", -1, &vendedorSt, nullptr);
    const auto leeTodo = [](sqlite3_stmt* st) {
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++n;
            for (int i = 0; i < sqlite3_column_count(st); ++i) benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        }
        sqlite3_reset(st);
        return n;
    };
    for (auto _ : state) {
        int hechas = 0;
        crudo::corre(borra);
        // The seller row, once per run as the program reads it.
        leeTodo(vendedorSt);
        while (sqlite3_step(marcadas) == SQLITE_ROW) {
            const sqlite3_int64 id = sqlite3_column_int64(marcadas, 0);
            const std::string serie = col(marcadas, 1), numero = col(marcadas, 2), cli = col(marcadas, 3);
            crudo::texto(enlace, 1, serie);
            crudo::texto(enlace, 2, numero);
            crudo::texto(enlace, 3, cli);
            leeTodo(enlace);
            // The print rows, one per delivery note.
            c.exec("BEGIN IMMEDIATE");
            crudo::corre(borra);
            crudo::texto(notas, 1, serie);
            crudo::texto(notas, 2, numero);
            crudo::texto(notas, 3, cli);
            while (sqlite3_step(notas) == SQLITE_ROW) {
                const std::string alb = col(notas, 0);
                crudo::texto(cabecera, 1, serie);
                crudo::texto(cabecera, 2, cli);
                crudo::texto(cabecera, 3, alb);
                leeTodo(cabecera);
                crudo::texto(inserta, 1, serie);
                crudo::texto(inserta, 2, cli);
                crudo::texto(inserta, 3, alb);
                crudo::texto(inserta, 4, numero);
                sqlite3_bind_double(inserta, 5, sqlite3_column_double(notas, 1));
                crudo::texto(inserta, 6, col(notas, 2));
                crudo::corre(inserta);
            }
            sqlite3_reset(notas);
            c.exec("COMMIT");
            // The totals over the lines, written on the last row.
            c.exec("BEGIN IMMEDIATE");
            crudo::texto(clienteSt, 1, cli);
            leeTodo(clienteSt);
            crudo::texto(auxes, 1, serie);
            crudo::texto(auxes, 2, numero);
            double base = 0;
            sqlite3_int64 ultima = 0;
            while (sqlite3_step(auxes) == SQLITE_ROW) {
                ultima = sqlite3_column_int64(auxes, 0);
                crudo::texto(lineas, 1, serie);
                crudo::texto(lineas, 2, cli);
                crudo::texto(lineas, 3, col(auxes, sqlite3_column_count(auxes) > 6 ? 6 : 0));
                while (sqlite3_step(lineas) == SQLITE_ROW) base += sqlite3_column_double(lineas, 5);
                sqlite3_reset(lineas);
            }
            sqlite3_reset(auxes);
            sqlite3_bind_double(totales, 1, base);
            sqlite3_bind_double(totales, 2, base * 0.21);
            sqlite3_bind_double(totales, 3, base * 1.21);
            sqlite3_bind_int64(totales, 4, ultima);
            crudo::corre(totales);
            c.exec("COMMIT");
            // The records of the file.
            sqlite3_bind_int64(factura, 1, id);
            leeTodo(factura);
            crudo::texto(clienteSt, 1, cli);
            leeTodo(clienteSt);
            while (sqlite3_step(auxes) == SQLITE_ROW) {
                const std::string alb = col(auxes, 6);
                crudo::texto(cabTexto, 1, "C");
                crudo::texto(cabTexto, 2, "A");
                crudo::texto(cabTexto, 3, serie);
                crudo::texto(cabTexto, 4, cli);
                crudo::texto(cabTexto, 5, alb);
                leeTodo(cabTexto);
                crudo::texto(lineas, 1, serie);
                crudo::texto(lineas, 2, cli);
                crudo::texto(lineas, 3, alb);
                leeTodo(lineas);
            }
            sqlite3_reset(auxes);
            ++hechas;
        }
        sqlite3_reset(marcadas);
        crudo::corre(borra);
        if (hechas != kFacturas) state.SkipWithError("wrong number of invoices");
    }
    sqlite3_finalize(vendedorSt);
    sqlite3_close(emp);
    crudo::cierra(c.db, {marcadas, enlace, borra, notas, cabecera, inserta, auxes, lineas, clienteSt, totales, factura,
                         cabTexto});
    state.SetItemsProcessed(state.iterations() * kFacturas);
}

BENCHMARK(BM_FacturaE)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FacturaECrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    plantilla();
    bench::razon("factura electrónica: 1.000 facturas de 3 albaranes de 10 líneas (base de datos)", "BM_FacturaE",
                 "BM_FacturaECrudo");
    const int r = bench::ejecuta(argc, argv);
    // The file part of the same runs (build, schema check, write), beside the database part.
    if (g_corridas)
        std::printf("ficheros|factura electrónica: construcción, comprobación del esquema y grabación de 1.000 "
                    "ficheros|%.0f ms por corrida\n",
                    double(g_nsFicheros) / double(g_corridas) / 1e6);
    return r;
}
