// Posting 1,000 invoices of 10 lines each, one transaction per invoice (lines marked posted,
// sales-account rows, VAT book, agent and superior settlements, customer row and risk, three
// receipts and collections numbered from the series), next to the same row work issued as raw
// SQLite statements on the company database. Twice: the invoices of one month, as an invoicing
// run posts them, and a month for each invoice in turn (the agents' sales and commissions of
// each month are columns of their own: both sides write the invoice's month).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Ratio.h"
#include "CrudoSqlite.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/RegistroFacturas.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

const int kFacturas = [] {
    const int n = qEnvironmentVariableIntValue("CONTABILIZA_FACTURAS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 10;

void preparaEmpresa(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerRec", "     1"}, {"SerRF", "N"}});
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliCta", "43000001"}, {"CliIva", "G"},
                        {"CliSEPA", "CORE"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamCta", "70000001"}});
    e.alta("Familias", {{"FamCod", "F3"}, {"FamCta", "70000002"}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtIva", "21"}});
    e.alta("Articulo", {{"ArtCod", "ART10"}, {"ArtIva", "10"}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART10"}});
    e.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}});
    e.alta("Iva", {{"IvaCod", "10"}, {"IvaPor", 10.0}});
    e.alta("Pagos", {{"PagCod", "3P"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 3.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    e.alta("Agentes", {{"AgeCod", "AG"}, {"AgeSup", "SU"}, {"AgeCSup", 2.0}, {"AgeRet", 15.0},
                       {"AgeTVen", "L"}});
    e.alta("Agentes", {{"AgeCod", "SU"}, {"AgeTVen", "L"}});
    for (int i = 0; i < kFacturas * kLineas; ++i)
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "F"}, {"HisEst", "A"}, {"HisSer", "A"},
                         {"HisPer", "C1"}, {"HisRef", "ART1"}});
    t.commit();
}

QString numero(int i) {
    return QString::number(i + 1).rightJustified(6, QLatin1Char(' '));
}

// Invoice `n` of a run whose dates run through `meses` months (one: the run posts one month's
// invoices, as an invoicing run does; twelve: a month for each invoice in turn).
engine::FacturaAContabilizar factura(int n, int meses) {
    engine::FacturaAContabilizar f;
    engine::CabeceraRegistro& c = f.cabecera;
    c.programa = "PFACDIR";
    c.FacSer = "A";
    c.FacNum = numero(n);
    c.FacFec = QDate(2024, 1 + n % meses, 10);
    c.FacPro = "F";
    c.CliCod = "C1";
    c.CliCta = "43000001";
    c.EmpCtaV = "70000000";
    f.CliIva = "G";
    f.FacPag = "3P";
    f.CabAge = "AG";
    f.EmpIvaLM = "21";
    for (int i = 0; i < kLineas; ++i) {
        engine::LineaFactura l;
        engine::LineaHisto& h = l.linea;
        h.IdHis = qint64(n) * kLineas + i + 1;
        h.HisTip = "C";
        h.HisTLin = "1";
        h.HisSer = "A";
        h.HisAlm = "A1";
        h.HisRef = i % 3 ? "ART1" : "ART10";
        h.HisFam = i % 2 ? "F1" : "F3";
        h.HisCan = 1;
        h.HisPre = h.HisImp = 10 + i;
        h.HisIva = i % 3 ? 21 : 10;
        l.HisAge = "AG";
        l.HisCom = 5;
        f.lineas << l;
    }
    return f;
}

void BM_ContabilizaFactura(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        preparaEmpresa(*empresa);
        QList<engine::FacturaAContabilizar> facturas;
        for (int n = 0; n < kFacturas; ++n)
            facturas << factura(n, int(state.range(0)));
        state.ResumeTiming();
        {
            // A run of invoices, as the programs post many: the register's own views kept
            // from one invoice to the next.
            const engine::VistasDelRegistro vistas;
            for (const auto& f : facturas)
                if (!engine::ContabilizaFactura(f).contabilizada) state.SkipWithError("refused");
        }
        state.PauseTiming();
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFacturas);
    vb::setMsgBoxHandler({});
}

// ---- the same row work as raw SQLite statements --------------------------------------------

using crudo::corre;
using crudo::leeFila;
using crudo::texto;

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
        // What ours reads of the invoice's masters before it writes: the line agent is on
        // file, the customer's collection and accounting fields, the payment form.
        sqlite3_stmt* agenteHay = c.prepara("SELECT 1 FROM Agentes WHERE AgeCod = 'AG'");
        sqlite3_stmt* cliente = c.prepara(
            "SELECT CliCod, CliSEPA, CliTra, CliDia1, CliDia2, CliMes, CliCta, CliNom, CliDni, "
            "CliDom, CliPob, CliPos, CliPro, CliPais, CliCriterio FROM Clientes WHERE CliCod = 'C1'");
        sqlite3_stmt* pago = c.prepara(
            "SELECT PagTip, PagEmi, PagMes, PagVto, PagInt, PagDes, PagEnt, PagImp, PagPor1, "
            "PagPor2, PagPor3 FROM Pagos WHERE PagCod = '3P'");
        sqlite3_stmt* histo = c.prepara("UPDATE Histo SET HisEst = 'Z', HisDoc3 = ?1 WHERE IdHis = ?2");
        sqlite3_stmt* familia = c.prepara("SELECT FamCta FROM Familias WHERE FamCod = ?1");
        sqlite3_stmt* buscaF = c.prepara(
            "SELECT IdFac FROM Factu WHERE FacTip = 'F' AND FacSer = 'A' AND FacCta = ?1 AND FacNum = ?2");
        sqlite3_stmt* sumaF = c.prepara("UPDATE Factu SET FacBru = FacBru + ?1 WHERE IdFac = ?2");
        sqlite3_stmt* altaF = c.prepara(
            "INSERT INTO Factu (FacTip, FacEst, FacCta, FacCli, FacPag, FacSer, FacNum, FacFec, "
            "FacPro, FacCob, FacBru) VALUES ('F', 'Z', ?1, 'C1', ?2, 'A', ?3, 45000, 'F', 'I', ?4)");
        sqlite3_stmt* articulo = c.prepara("SELECT ArtIva FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* almacen = c.prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* iva = c.prepara(
            "UPDATE Iva SET IvaBasI = IvaBasI + ?1, IvaCuoI = IvaCuoI + ?2 WHERE IvaCod = ?3");
        // The agents' sales and commission of the invoice's month, as ours writes them.
        const int meses = int(state.range(0));
        std::vector<sqlite3_stmt*> agentes;
        for (int m = 1; m <= meses; ++m) {
            const std::string k = std::to_string(m);
            agentes.push_back(c.prepara("UPDATE Agentes SET AgeVen" + k + " = AgeVen" + k + " + ?1, AgeCom" +
                                        k + " = AgeCom" + k + " + ?2 WHERE AgeCod = ?3"));
        }
        sqlite3_stmt* liquida = c.prepara(
            "INSERT INTO Liquida (LiqEst, LiqSel, LiqCli, LiqSer, LiqFac, LiqAlb, LiqFec, LiqAge, "
            "LiqASup, LiqCom, LiqRet, LiqTot, LiqNet, LiqCob) VALUES ('P', 0, 'C1', 'A', ?1, '      ', "
            "45000, ?2, ?3, ?4, 15, ?5, ?6, 'I')");
        sqlite3_stmt* altaC = c.prepara(
            "INSERT INTO Factu (FacTip, FacEst, FacSer, FacNum, FacFec, FacCli, FacCta, FacPag, "
            "FacPro, FacCob, FacDocum, FacImp, FacISP, FacBru, FacDto1, FacDto2, FacDto3, FacPor, "
            "FacGas, FacBas1, FacIva1, FacCuoI1, FacBas2, FacIva2, FacCuoI2, FacNet, FacEnt, FacRet, "
            "FacRetP, FacRetI, FacNetP, FacMar, FacEnv) VALUES ('C', 'Z', 'A', ?1, 45000, 'C1', "
            "'43000001', '3P', 'F', 'I', '', '', '', ?2, 0, 0, 0, 0, 0, ?3, 21, ?4, ?5, 10, ?6, ?7, 0, "
            "'', 0, 0, ?7, 0, 0)");
        sqlite3_stmt* riesgo = c.prepara("UPDATE Clientes SET CliRie3A = CliRie3A + ?1 WHERE CliCod = 'C1'");
        sqlite3_stmt* serie = c.prepara("SELECT SerRec FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* avanza = c.prepara("UPDATE Series SET SerRec = ?1 WHERE SerCod = 'A'");
        sqlite3_stmt* recibo = c.prepara(
            "INSERT INTO Recibos (RecEst, RecCli, RecSer, RecFac, RecFec, RecVto, RecImp, RecRec) "
            "VALUES ('Z', 'C1', 'A', ?1, 45000, 45030, ?2, ?3)");
        sqlite3_stmt* cobro = c.prepara(
            "INSERT INTO Cobros (CobCli, CobSer, CobFac, CobFec, CobNet, CobRec, CobVto, CobImp, "
            "CobBan, CobCom, CobTip, CobRem, CobEst, CobSEPA, CobMar) VALUES ('C1', 'A', ?1, 45000, "
            "?2, ?3, 45030, ?4, '', 0, 'C', '..', 'I', 'CORE', 0)");
        state.ResumeTiming();
        for (int n = 0; n < kFacturas; ++n) {
            const std::string num = numero(n).toStdString();
            corre(begin);
            corre(agenteHay);
            leeFila(cliente);
            double bruto = 0, base21 = 0, base10 = 0, comision = 0;
            // Per sales account (family F1, F3) its lines' gross, summed as ours sums them
            // into one write of the account's row.
            double brutoF1 = 0, brutoF3 = 0;
            bool leido1 = false, leido10 = false, familia1 = false, familia3 = false;
            for (int i = 0; i < kLineas; ++i) {
                const double imp = 10 + i;
                bruto += imp;
                // The included-VAT flag of each warehouse row once per invoice, as ours reads
                // it; each article's VAT type likewise (ours keeps what it read for the
                // invoice's later lines).
                if (!std::exchange(i % 3 ? leido1 : leido10, true)) {
                    texto(almacen, 1, i % 3 ? "ART1" : "ART10");
                    corre(almacen);
                    texto(articulo, 1, i % 3 ? "ART1" : "ART10");
                    corre(articulo);
                }
                sqlite3_bind_text(histo, 1, num.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(histo, 2, qint64(n) * kLineas + i + 1);
                corre(histo);
                // Each family's account once per invoice, as ours reads it.
                if (!std::exchange(i % 2 ? familia1 : familia3, true)) {
                    texto(familia, 1, i % 2 ? "F1" : "F3");
                    corre(familia);
                }
                (i % 2 ? brutoF1 : brutoF3) += imp;
                (i % 3 ? base21 : base10) += imp;
                comision += imp * 5 / 100;
            }
            // Each sales-account row sought once and written once with its lines' sum, and
            // each VAT code's row once with its lines' bases and quotas, as ours writes them.
            for (const auto& [cuenta, fam, suma] :
                 {std::tuple{"70000001", "F1", brutoF1}, std::tuple{"70000002", "F3", brutoF3}}) {
                texto(buscaF, 1, cuenta);
                texto(buscaF, 2, num);
                crudo::sumaOAlta(buscaF, sumaF, suma, [&] {
                    texto(altaF, 1, cuenta);
                    texto(altaF, 2, fam);
                    texto(altaF, 3, num);
                    sqlite3_bind_double(altaF, 4, suma);
                    corre(altaF);
                });
            }
            crudo::sumaIva(iva, base21, 21, "21");
            crudo::sumaIva(iva, base10, 10, "10");
            sqlite3_stmt* agente = agentes[size_t(n % meses)];
            for (const char* a : {"AG", "SU"}) {
                const double com = a[0] == 'A' ? comision : bruto * 2 / 100;
                sqlite3_bind_double(agente, 1, bruto);
                sqlite3_bind_double(agente, 2, com);
                texto(agente, 3, a);
                corre(agente);
                texto(liquida, 1, num);
                texto(liquida, 2, a);
                texto(liquida, 3, a[0] == 'A' ? "" : a);
                sqlite3_bind_double(liquida, 4, com);
                sqlite3_bind_double(liquida, 5, com);
                sqlite3_bind_double(liquida, 6, bruto);
                corre(liquida);
            }
            const double netoFactura = base21 * 1.21 + base10 * 1.1;
            leeFila(pago);
            texto(altaC, 1, num);
            sqlite3_bind_double(altaC, 2, bruto);
            sqlite3_bind_double(altaC, 3, base21);
            sqlite3_bind_double(altaC, 4, base21 * 0.21);
            sqlite3_bind_double(altaC, 5, base10);
            sqlite3_bind_double(altaC, 6, base10 * 0.1);
            sqlite3_bind_double(altaC, 7, netoFactura);
            corre(altaC);
            sqlite3_bind_double(riesgo, 1, netoFactura);
            corre(riesgo);
            // The three receipt numbers read and raised in one write of the series row, as
            // ours takes them.
            const int primero = int(corre(serie));
            texto(avanza, 1, numero(primero + 2).toStdString());
            corre(avanza);
            for (int p = 0; p < 3; ++p) {
                const std::string rec = std::to_string(primero + p);
                texto(recibo, 1, num);
                sqlite3_bind_double(recibo, 2, netoFactura / 3);
                texto(recibo, 3, rec);
                corre(recibo);
                texto(cobro, 1, num);
                sqlite3_bind_double(cobro, 2, netoFactura);
                texto(cobro, 3, rec);
                sqlite3_bind_double(cobro, 4, netoFactura / 3);
                corre(cobro);
            }
            corre(commit);
        }
        state.PauseTiming();
        for (sqlite3_stmt* a : agentes) sqlite3_finalize(a);
        crudo::cierra(c.db, {begin, commit, agenteHay, cliente, pago, histo, familia, buscaF, sumaF, altaF, articulo, almacen, iva,
                             liquida, altaC, riesgo, serie, avanza, recibo, cobro});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFacturas);
}

} // namespace

BENCHMARK(BM_ContabilizaFactura)->Arg(1)->Arg(12)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCrudoEmpresa)->Arg(1)->Arg(12)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The engine's status notices beep through the widgets' application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("contabilización de facturas de un mes", "BM_ContabilizaFactura/1", "BM_SqliteCrudoEmpresa/1");
    bench::razon("contabilización de facturas de doce meses, cada una del siguiente",
                 "BM_ContabilizaFactura/12", "BM_SqliteCrudoEmpresa/12");
    return bench::ejecuta(argc, argv);
}
