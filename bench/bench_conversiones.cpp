// Converting 1,000 customer orders of 10 lines into delivery notes, one transaction per order
// (stock check, each line taken back, rewritten and posted again to stock, customer, series,
// zone and family, the target header, the counter, the order header removed), next to the
// same row work issued as raw SQLite statements on the company database.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "CrudoSqlite.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Conversion.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

const int kPedidos = [] {
    const int n = qEnvironmentVariableIntValue("CONVIERTE_PEDIDOS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 10;

QString numero(int i) {
    return QString::number(i + 1).rightJustified(6, QLatin1Char(' '));
}
QString articulo(int i) {
    return QStringLiteral("ART%1").arg(i);
}

void preparaEmpresa(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerAlb", "     1"}, {"SerRF", "N"}});
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliZon", "Z1"}, {"CliIva", "G"}, {"CliPais", "N"},
                        {"CliCriterio", "N"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("Familias", {{"FamCod", "F1"}});
    for (int a = 0; a < kLineas; ++a) {
        e.alta("Articulo", {{"ArtCod", articulo(a)}, {"ArtFam", "F1"}, {"ArtBul", 1.0}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", articulo(a)}, {"AlmSAct", 1e7},
                           {"AlmCon", 1}, {"AlmSer", "N"}, {"AlmPreM", 4.0}});
    }
    for (int p = 0; p < kPedidos; ++p) {
        for (int l = 0; l < kLineas; ++l)
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PCL"},
                             {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "A"},
                             {"HisPer", "C1"}, {"HisDoc2", numero(p)},
                             {"HisFec", QDate(2024, 2, 10)}, {"HisAlm", "A1"},
                             {"HisRef", articulo(l)}, {"HisZon", "Z1"}, {"HisFam", "F1"},
                             {"HisCan", 2.0}, {"HisPre", 10.0}, {"HisImp", 20.0}});
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                          {"CabPer", "C1"}, {"CabNum", numero(p)}, {"CabFec", QDate(2024, 2, 10)},
                          {"CabTot", 200.0}, {"CabBul", 20.0}});
    }
    t.commit();
}

void BM_ConviertePedido(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        preparaEmpresa(*empresa);
        state.ResumeTiming();
        for (int p = 0; p < kPedidos; ++p) {
            engine::DatosConversion d;
            d.programa = "PACTCLI";
            d.CabTip = "C";
            d.CabSer = "A";
            d.CabPer = "C1";
            d.CabNum = numero(p);
            d.Albaran = numero(p);
            d.fecha = QDate(2024, 3, 15);
            if (!engine::ActualizaDocumentoCompleto(d)) state.SkipWithError("refused");
        }
        state.PauseTiming();
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPedidos);
    vb::setMsgBoxHandler({});
}

// ---- the same row work as raw SQLite statements --------------------------------------------

using crudo::texto;

void hecho(sqlite3_stmt* st) {
    crudo::corre(st);
}

void BM_SqliteCrudoEmpresa(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        {
            EmpresaMotor e(ruta);
            preparaEmpresa(e);
        }
        crudo::Crudo c;
        c.abre(ruta);
        sqlite3_stmt* begin = c.prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = c.prepara("COMMIT");
        sqlite3_stmt* cabecera = c.prepara(
            "SELECT IdCab, CabTot, CabBul FROM Cabece WHERE CabTip = 'C' AND CabDef = 'P' AND "
            "CabSer = 'A' AND CabPer = 'C1' AND CabNum = ?1");
        sqlite3_stmt* lineas = c.prepara(
            "SELECT IdHis, HisAlm, HisRef, HisCan, HisImp FROM Histo WHERE HisTip = 'C' AND "
            "HisDef = 'P' AND HisSer = 'A' AND HisPer = 'C1' AND HisDoc2 = ?1 ORDER BY HisFec, IdHis");
        sqlite3_stmt* stock = c.prepara(
            "SELECT AlmSAct, AlmSer, AlmCon, AlmPreM FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* articuloSt = c.prepara("SELECT ArtFam FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* pendiente = c.prepara(
            "UPDATE Almacen SET AlmSPenS = AlmSPenS - ?1 WHERE AlmCod = ?2 AND AlmArt = ?3");
        sqlite3_stmt* riesgo = c.prepara("UPDATE Clientes SET CliRie1A = CliRie1A - ?1 WHERE CliCod = 'C1'");
        sqlite3_stmt* reescribe = c.prepara(
            "UPDATE Histo SET HisFec = 45366, HisTMov = 'SF', HisDoc1 = ?1, HisTex = '', HisEst = 'A', "
            "HisDef = 'A', HisLin = 'ALB', HisDoc3 = '      ', HisMed = ?2, HisAct = ?3, HisDoc2 = ?1 "
            "WHERE IdHis = ?4");
        sqlite3_stmt* contador = c.prepara("UPDATE Series SET SerAlb = ?1 WHERE SerCod = 'A' AND SerAlb < ?1");
        sqlite3_stmt* salida = c.prepara(
            "UPDATE Almacen SET AlmSAct = AlmSAct - ?1, AlmUS3 = AlmUS3 + ?1, AlmPS3 = AlmPS3 + ?2 "
            "WHERE AlmCod = ?3 AND AlmArt = ?4");
        sqlite3_stmt* cliente = c.prepara(
            "UPDATE Clientes SET CliRie2A = CliRie2A + ?1, CliVen3 = CliVen3 + ?1, CliCos3 = CliCos3 + ?2 "
            "WHERE CliCod = 'C1'");
        sqlite3_stmt* serie = c.prepara(
            "UPDATE Series SET SerVen3 = SerVen3 + ?1, SerCos3 = SerCos3 + ?2 WHERE SerCod = 'A'");
        sqlite3_stmt* zona = c.prepara(
            "UPDATE Zonas SET ZonVen3 = ZonVen3 + ?1, ZonCos3 = ZonCos3 + ?2 WHERE ZonCod = 'Z1'");
        sqlite3_stmt* familia = c.prepara(
            "UPDATE Familias SET FamVen3 = FamVen3 + ?1, FamCos3 = FamCos3 + ?2 WHERE FamCod = 'F1'");
        sqlite3_stmt* destino = c.prepara(
            "SELECT IdCab FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = 'A' AND "
            "CabPer = 'C1' AND CabNum = ?1");
        sqlite3_stmt* altaCab = c.prepara(
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabFac, CabPer, CabSer, CabNum, CabFec, "
            "CabPre, CabSPed, CabTex, CabCon, CabAge, CabTar, CabPag, CabDEsp, CabDto2, CabPor, "
            "CabGas, CabKil, CabEnt, CabEnv, CabFis, CabTot, CabBul, CabISP, CabBlo, CabIva, CabRet) "
            "VALUES ('C', 'A', 'A', '      ', 'C1', 'A', ?1, 45366, 45366, '', '', '', '', '', '', "
            "0, 0, 0, 0, 0, 0, '', '', ?2, ?3, '', 0, '', '')");
        sqlite3_stmt* borraCab = c.prepara("DELETE FROM Cabece WHERE IdCab = ?1");
        state.ResumeTiming();
        for (int p = 0; p < kPedidos; ++p) {
            const std::string num = numero(p).toStdString();
            const std::string siguiente = numero(p + 1).toStdString();
            hecho(begin);
            texto(cabecera, 1, num);
            sqlite3_step(cabecera);
            const qint64 idCab = sqlite3_column_int64(cabecera, 0);
            const double total = sqlite3_column_double(cabecera, 1);
            const double bultos = sqlite3_column_double(cabecera, 2);
            sqlite3_reset(cabecera);
            struct L {
                qint64 id;
                std::string alm, ref;
                double can, imp;
            };
            std::vector<L> ls;
            texto(lineas, 1, num);
            while (sqlite3_step(lineas) == SQLITE_ROW)
                ls.push_back({sqlite3_column_int64(lineas, 0),
                              reinterpret_cast<const char*>(sqlite3_column_text(lineas, 1)),
                              reinterpret_cast<const char*>(sqlite3_column_text(lineas, 2)),
                              sqlite3_column_double(lineas, 3), sqlite3_column_double(lineas, 4)});
            sqlite3_reset(lineas);
            for (const L& l : ls) { // stock check
                texto(stock, 1, l.alm);
                texto(stock, 2, l.ref);
                hecho(stock);
            }
            for (const L& l : ls) {
                texto(articuloSt, 1, l.ref);
                hecho(articuloSt);
                sqlite3_bind_double(pendiente, 1, l.can);
                texto(pendiente, 2, l.alm);
                texto(pendiente, 3, l.ref);
                hecho(pendiente);
                sqlite3_bind_double(riesgo, 1, l.imp);
                hecho(riesgo);
                texto(stock, 1, l.alm);
                texto(stock, 2, l.ref);
                sqlite3_step(stock);
                const double act = sqlite3_column_double(stock, 0);
                const double medio = sqlite3_column_double(stock, 3);
                sqlite3_reset(stock);
                texto(reescribe, 1, num);
                sqlite3_bind_double(reescribe, 2, medio);
                sqlite3_bind_double(reescribe, 3, act);
                sqlite3_bind_int64(reescribe, 4, l.id);
                hecho(reescribe);
                texto(contador, 1, siguiente);
                hecho(contador);
                sqlite3_bind_double(salida, 1, l.can);
                sqlite3_bind_double(salida, 2, l.imp);
                texto(salida, 3, l.alm);
                texto(salida, 4, l.ref);
                hecho(salida);
                for (sqlite3_stmt* st : {cliente, serie, zona, familia}) {
                    sqlite3_bind_double(st, 1, l.imp);
                    sqlite3_bind_double(st, 2, medio * l.can);
                    hecho(st);
                }
            }
            texto(destino, 1, num);
            hecho(destino);
            texto(altaCab, 1, num);
            sqlite3_bind_double(altaCab, 2, total);
            sqlite3_bind_double(altaCab, 3, bultos);
            hecho(altaCab);
            texto(contador, 1, siguiente);
            hecho(contador);
            sqlite3_bind_int64(borraCab, 1, idCab);
            hecho(borraCab);
            hecho(commit);
        }
        state.PauseTiming();
        for (sqlite3_stmt* st : {begin, commit, cabecera, lineas, stock, articuloSt, pendiente,
                                 riesgo, reescribe, contador, salida, cliente, serie, zona,
                                 familia, destino, altaCab, borraCab})
            sqlite3_finalize(st);
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPedidos);
}

} // namespace

BENCHMARK(BM_ConviertePedido)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCrudoEmpresa)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The engine's status notices beep through the widgets' application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
