// The invoicing run and its closing (no PDFs) over 10,000 pending delivery notes of 1,000
// customers (five lines each, 50,000 lines), grouped one invoice per customer: the notes
// walked, and per invoice in one transaction its number drawn under the series lock, its
// emission rows written and its print rows built and totalled; then every shown row and its
// note closed, one transaction per invoice. Next to it the same row reads and writes
// as raw SQLite statements on a copy of the same company database: the notes walked with
// the next line sought after each customer's last one (after each of his notes when that one
// has none), the customer's open invoice (until found in the transaction) and the counter
// read and raised, the emission rows inserted; per invoice its emission rows sought through EmiFacKey as the
// program does, a print row per note (header, payment form,
// customer) and the totals over the invoice's print rows with each note's lines and their
// warehouse rows read again, as the print rows are totalled; the closing's row, note and
// customer reads and updates.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "Residente.h"
#include "TrazaSql.h"
#include "platform/db/Collation.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/vb/MsgBox.h"
#include "sales/EmisionFacturas.h"
#include "sales/test_emision_datos.h"
#include "support/EngineFixture.h"

namespace {

const int kNotas = [] {
    const int n = qEnvironmentVariableIntValue("FACTURACION_NOTAS");
    return n > 0 ? n : 10000;
}();
constexpr int kClientes = 1000;
constexpr int kLineas = 5;
const QDate kFecha(2024, 3, 10);

QString num(int n) { return engine::FormateaNumero(n); }
QString cliente(int i) { return QString("C%1").arg(i, 4, 10, QChar('0')); }

// The company once, copied for every repetition (each run changes it).
const QString& plantilla() {
    static QTemporaryDir dir;
    static const QString ruta = [] {
        const QString r = dir.filePath("plantilla.mdb");
        EmpresaMotor e(r);
        dao::Transaction t(engine::baseEmpresa());
        for (int c = 0; c < kClientes; ++c)
            e.alta("Clientes", {{"CliCod", cliente(c)}, {"CliNom", "CLIENTE"}, {"CliIva", "G"},
                                {"CliFac", "A"}, {"CliPais", "E"}, {"CliCriterio", "N"},
                                {"CliDto3", 1.0}});
        e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerFac", num(1)}, {"SerRF", "N"}});
        e.alta("Iva", {{"IvaCod", "ORDINA"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
        e.alta("Pagos", {{"PagCod", "CONTA"}, {"PagNom", "CONTADO"}});
        for (int n = 0; n < kNotas; ++n) {
            const QString cli = cliente(n % kClientes);
            e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                              {"CabPer", cli}, {"CabNum", num(n + 1)}, {"CabFec", kFecha},
                              {"CabPag", "CONTA"}, {"CabTot", 50.0}, {"CabFac", "      "}});
            for (int l = 0; l < kLineas; ++l)
                e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"},
                                 {"HisSer", "A"}, {"HisPer", cli}, {"HisDoc2", num(n + 1)},
                                 {"HisFec", kFecha}, {"HisTLin", "1"}, {"HisRef", "ART1"},
                                 {"HisImp", 10.0}, {"HisIva", l % 2 ? 21.0 : 10.0},
                                 {"HisCan", 1.0}, {"HisPre", 10.0}});
        }
        t.commit();
        return r;
    }();
    return ruta;
}

QString copia(QTemporaryDir& dir) {
    const QString r = dir.filePath("empresa.mdb");
    QFile::copy(plantilla(), r);
    return r;
}

void BM_EmisionYCierre(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    int facturas = 0;
    double crecido = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto empresa = std::make_unique<EmpresaMotor>(copia(dir));
        sales::Emision em = pruebaemision::emision("A");
        TrazaSql traza("ours", db::sesion().dbEmpresa.impl()->db);
        bench::reiniciaPico();
        const qint64 antes = bench::residenteKb("VmRSS:");
        state.ResumeTiming();
        if (!sales::EmiteFacturasRango(em)) state.SkipWithError("run stopped");
        sales::CierraEmisionFacturas(em, false, QString());
        state.PauseTiming();
        traza.vuelca();
        crecido = double(bench::residenteKb("VmHWM:") - antes) / 1024;
        facturas = engine::baseEmpresa()
                       .openRecordset("SELECT COUNT(DISTINCT EmiFac) AS n FROM EmiFac WHERE EmiEst = 'F'")
                       ["n"].toInt();
        empresa.reset();
        state.ResumeTiming();
    }
    state.counters["facturas"] = facturas;
    // How far the run and its closing raised the resident size (the last repetition).
    state.counters["crecidoMB"] = crecido;
    state.SetItemsProcessed(state.iterations() * kNotas);
    vb::setMsgBoxHandler({});
}

// ---- the same row work as raw SQLite statements --------------------------------------------

using crudo::corre;
using crudo::texto;

double redondea(double v) { return engine::RedondeaDecimales(v, "2", engine::RedondeoImporte); }

std::string columna(sqlite3_stmt* st, int i) {
    const auto* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : std::string();
}

void BM_SqliteCrudo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = copia(dir);
        crudo::Crudo c;
        c.abre(ruta);
        std::optional<TrazaSql> traza(std::in_place, "raw", c.db);
        const auto prepara = [&](const char* sql) { return c.prepara(sql); };
        sqlite3_stmt* begin = prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = prepara("COMMIT");
        // The notes of the customer after ?1, one customer at a time as ours reads them: each
        // customer's statement is finished before his invoice is written, so that no read
        // stays open across the run's commits (one statement stepping over the whole run kept
        // its read transaction open from the first note to the last: the reads between the
        // transactions paid none of their own, and the log, never restarted while it was
        // open, grew to 64 MB with half the checkpoints of ours).
        sqlite3_stmt* notas = prepara(
            "SELECT IdCab, CabPer, CabNum, CabFec, CabEst, CabPag FROM Cabece WHERE CabTip = 'C' "
            "AND CabDef = 'A' AND CabSer = 'A' AND CabPer = (SELECT CabPer FROM Cabece WHERE "
            "CabTip = 'C' AND CabDef = 'A' AND CabSer = 'A' AND CabPer > ?1 ORDER BY CabPer "
            "LIMIT 1) ORDER BY CabPer, CabNum");
        sqlite3_stmt* cli = prepara(
            "SELECT CliFac, CliCodImp, CliBlo, CliBloObs, CliIva, CliDto3 FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* lineaSig = prepara(
            "SELECT IdHis FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' AND HisSer = 'A' AND "
            "(HisPer, HisDoc2) >= (?1, ?2) ORDER BY HisPer, HisDoc2 LIMIT 1");
        sqlite3_stmt* filaNota = prepara(
            "SELECT IdEmi FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = 'A' AND "
            "EmiCli = ?1 AND EmiAlb = ?2");
        sqlite3_stmt* abierta = prepara(
            "SELECT EmiFac FROM EmiFac WHERE EmiEst = 'E' AND EmiTip = 'C' AND EmiDef = 'A' AND "
            "EmiSer = 'A' AND EmiCli = ?1 ORDER BY EmiAlb LIMIT 1");
        sqlite3_stmt* libre = prepara(
            "SELECT IdFac FROM Factu WHERE FacTip = 'A' AND FacSer = 'A' AND FacPro <> 'X' LIMIT 1");
        sqlite3_stmt* leeSerie = prepara("SELECT SerFac FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* subeSerie = prepara("UPDATE Series SET SerFac = ?1 WHERE SerCod = 'A'");
        sqlite3_stmt* altaEmi = prepara(
            "INSERT INTO EmiFac (EmiTip, EmiDef, EmiSer, EmiCli, EmiAlb, EmiFac, EmiFec, EmiEst, "
            "EmiFor, EmiIva, EmiPag, EmiRet) VALUES ('C', 'A', 'A', ?1, ?2, ?3, 45382, 'E', 'A', "
            "'G', ?4, '')");
        sqlite3_stmt* filasE = prepara(
            "SELECT IdEmi, EmiCli, EmiAlb, EmiFac, EmiPag FROM EmiFac WHERE EmiEst = 'E' AND "
            "EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = 'A' ORDER BY EmiCli, EmiAlb, EmiFac");
        // An invoice's emission rows sought through EmiFacKey as the print rows' filling does
        // (left to itself SQLite plans this on EmiAlbKey and walks every open row per invoice).
        sqlite3_stmt* filasFac = prepara(
            "SELECT IdEmi, EmiCli, EmiAlb, EmiFac, EmiPag, EmiEst FROM EmiFac INDEXED BY \"EmiFac.EmiFacKey\" "
            "WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = 'A' AND EmiFac = ?1 "
            "ORDER BY EmiTip, EmiDef, EmiSer, EmiFac, EmiAlb");
        sqlite3_stmt* borraAux = prepara(
            "DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS' AND AuxTip = 'C' AND AuxDef = 'A' AND "
            "AuxSer = 'A' AND AuxFac = ?1");
        sqlite3_stmt* cabece = prepara(
            "SELECT IdCab, CabEst, CabFec, CabTot, CabPag, CabRet, CabDEsp, CabPor, CabGas, CabEnt, "
            "CabEnv, CabFis FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = 'A' AND "
            "CabPer = ?1 AND CabNum = ?2");
        sqlite3_stmt* pago = prepara("SELECT PagNom, PagEnt FROM Pagos WHERE PagCod = ?1");
        // The print row with every column the program gives a value (the VAT slots, discounts,
        // withholding, totals and company block start at zero or empty).
        std::string columnasAux = "AuxUsu, AuxTip, AuxDef, AuxEst, AuxSer, AuxPer, AuxNum, AuxFac, "
                                  "AuxFec, AuxFecF, AuxSel, AuxMar, AuxPag, AuxNPag, AuxEnv, AuxFis, "
                                  "AuxBru, AuxPEsp, AuxPPie, AuxDEsp, AuxDPie, AuxPor, AuxGas, AuxNet, "
                                  "AuxEnt, AuxRetP, AuxRetI, AuxNetP, AuxEmpNom, AuxEmpDom, AuxEmpPob, "
                                  "AuxEmpPro, AuxEmpPos, AuxEmpCif";
        std::string valoresAux = "'PRUEBAS', 'C', 'A', ?1, 'A', ?2, ?3, ?4, ?5, ?6, 'S', 0, ?7, ?8, "
                                 "?9, ?10, ?11, ?12, ?13, 0, 0, ?14, ?15, 0, ?16, ?17, 0, 0, '', '', "
                                 "'', '', '', ''";
        for (const char* p : {"AuxBas", "AuxIva", "AuxCuo", "AuxRec", "AuxCuoR"})
            for (int n = 1; n <= 5; ++n) {
                columnasAux += std::string(", ") + p + std::to_string(n);
                valoresAux += ", 0";
            }
        sqlite3_stmt* altaAux = c.prepara("INSERT INTO CabAux (" + columnasAux + ") VALUES (" +
                                          valoresAux + ")");
        sqlite3_stmt* filasFactura = prepara(
            "SELECT IdAux, AuxPer, AuxNum, AuxBru, AuxPEsp, AuxPor, AuxGas, AuxEnt, AuxRetP, AuxPag "
            "FROM CabAux WHERE AuxTip = 'C' AND AuxDef = 'A' AND AuxSer = 'A' AND AuxFac = ?1 AND "
            "AuxUsu = 'PRUEBAS' ORDER BY IdAux");
        sqlite3_stmt* almacen = prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* serieIva = prepara("SELECT SerIva FROM Series WHERE SerCod = 'A'");
        // The lines of an invoice's notes (one customer's, in order of number) by one statement
        // per invoice, walked beside its print rows, as ours reads them.
        sqlite3_stmt* lineasTot = prepara(
            "SELECT HisTip, HisTLin, HisAlm, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva, HisRec, "
            "HisPer, HisDoc2 FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' AND HisSer = 'A' AND "
            "(HisPer, HisDoc2) >= (?1, ?2) AND (HisPer, HisDoc2) <= (?3, ?4) ORDER BY HisPer, "
            "HisDoc2, HisFec, IdHis");
        // The invoice's totals on its last print row: the columns the program writes there.
        std::string columnasTot = "AuxBru = ?1, AuxPPie = ?2, AuxDEsp = ?3, AuxDPie = ?4, "
                                  "AuxPor = ?5, AuxGas = ?6, AuxNet = ?7, AuxEnt = ?8, AuxRetI = ?9, "
                                  "AuxNetP = ?10";
        int marca = 11;
        for (const char* p : {"AuxBas", "AuxIva", "AuxCuo", "AuxRec", "AuxCuoR"})
            for (int n = 1; n <= 5; ++n)
                columnasTot += std::string(", ") + p + std::to_string(n) + " = ?" +
                               std::to_string(marca++);
        sqlite3_stmt* totales = c.prepara("UPDATE CabAux SET " + columnasTot + " WHERE IdAux = ?" +
                                          std::to_string(marca));
        // The shown rows still open, a batch of 256 ids at a time, as the closing reads them
        // (+EmiEst, as the program writes it, so that the rows are found by their ids).
        constexpr int kLote = 256;
        std::string marcas = "?";
        for (int i = 1; i < kLote; ++i) marcas += ", ?";
        sqlite3_stmt* abiertasPorId = c.prepara(
            "SELECT IdEmi, EmiSer, EmiFac, EmiCli, EmiAlb FROM EmiFac WHERE +EmiEst = 'E' AND "
            "IdEmi IN (" + marcas + ")");
        // An invoice's rows closed 64 at a time, the last one repeated to fill a chunk: first
        // those still open, then the rows, then the notes of each customer.
        constexpr int kTrozo = 64;
        std::string marcasTrozo = "?";
        for (int i = 1; i < kTrozo; ++i) marcasTrozo += ", ?";
        sqlite3_stmt* siguenAbiertas = c.prepara(
            "SELECT IdEmi FROM EmiFac WHERE +EmiEst = 'E' AND EmiFac = ? AND IdEmi IN (" +
            marcasTrozo + ")");
        sqlite3_stmt* cierraEmi = c.prepara(
            "UPDATE EmiFac SET EmiEst = 'F' WHERE +EmiEst = 'E' AND EmiFac = ? AND IdEmi IN (" +
            marcasTrozo + ")");
        sqlite3_stmt* cierraNota = c.prepara(
            "UPDATE Cabece SET CabFac = ?, CabEst = 'F', CabDto2 = ? WHERE CabTip = 'C' AND "
            "CabDef = 'A' AND CabSer = 'A' AND CabPer = ? AND CabNum IN (" + marcasTrozo + ")");
        sqlite3_stmt* borraLibre = prepara(
            "DELETE FROM Factu WHERE FacTip = 'A' AND FacSer = 'A' AND FacNum = ?1");
        sqlite3_stmt* borraBuffer = prepara("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
        sqlite3_stmt* cuenta = prepara(
            "SELECT COUNT(*) FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = 'A' AND "
            "CabPer >= '' AND CabPer <= 'zzzzzzzzzz'");
        state.ResumeTiming();

        corre(begin);
        corre(borraBuffer);
        corre(commit);
        corre(cuenta);
        // The run: per customer's invoice one transaction for its number, its emission rows
        // and its print rows; the master rows the totals read (customer, payment term,
        // warehouse rows, series) read once per transaction, as the program reads them.
        std::vector<qint64> mostradas;  // what the run shows, invoice after invoice
        struct Cliente {
            double dto3;
            std::string regimen;
        };
        std::map<std::string, Cliente> clientesTx;
        std::map<std::string, std::pair<std::string, double>> pagosTx;
        std::map<std::string, bool> almacenesTx;
        bool serieLeida = false, conIva = true;
        const auto clienteTx = [&](const std::string& per) -> const Cliente& {
            auto it = clientesTx.find(per);
            if (it == clientesTx.end()) {
                texto(cli, 1, per);
                Cliente v{0, ""};
                if (sqlite3_step(cli) == SQLITE_ROW)
                    v = {sqlite3_column_double(cli, 5), columna(cli, 4)};
                sqlite3_reset(cli);
                it = clientesTx.emplace(per, v).first;
            }
            return it->second;
        };
        const auto pagoTx = [&](const std::string& codigo) -> const std::pair<std::string, double>& {
            auto it = pagosTx.find(codigo);
            if (it == pagosTx.end()) {
                texto(pago, 1, codigo);
                std::pair<std::string, double> v{"", 0};
                if (sqlite3_step(pago) == SQLITE_ROW) v = {columna(pago, 0), sqlite3_column_double(pago, 1)};
                sqlite3_reset(pago);
                it = pagosTx.emplace(codigo, v).first;
            }
            return it->second;
        };
        const auto nuevaTransaccion = [&] {
            clientesTx.clear();
            pagosTx.clear();
            almacenesTx.clear();
            serieLeida = false;
        };
        const auto imprime = [&](const std::string& factura) {
            texto(borraAux, 1, factura);
            corre(borraAux);
            struct Fila {
                qint64 id;
                std::string per, alb, pag;
            };
            std::vector<Fila> filas;
            texto(filasFac, 1, factura);
            while (sqlite3_step(filasFac) == SQLITE_ROW)
                if (columna(filasFac, 5) == "E")
                    filas.push_back({sqlite3_column_int64(filasFac, 0), columna(filasFac, 1),
                                     columna(filasFac, 2), columna(filasFac, 4)});
            sqlite3_reset(filasFac);
            // One print row per note: its header, payment form and customer.
            for (const Fila& f : filas) {
                mostradas.push_back(f.id);
                texto(cabece, 1, f.per);
                texto(cabece, 2, f.alb);
                if (sqlite3_step(cabece) != SQLITE_ROW) {
                    sqlite3_reset(cabece);
                    continue;
                }
                const Cliente& cl = clienteTx(f.per);
                texto(altaAux, 1, columna(cabece, 1));
                texto(altaAux, 2, f.per);
                texto(altaAux, 3, f.alb);
                texto(altaAux, 4, factura);
                sqlite3_bind_double(altaAux, 5, sqlite3_column_double(cabece, 2));
                sqlite3_bind_double(altaAux, 6, 45382);
                texto(altaAux, 7, f.pag);
                texto(altaAux, 8, pagoTx(f.pag).first);
                texto(altaAux, 9, columna(cabece, 10));
                texto(altaAux, 10, columna(cabece, 11));
                sqlite3_bind_double(altaAux, 11, sqlite3_column_double(cabece, 3));
                sqlite3_bind_double(altaAux, 12, sqlite3_column_double(cabece, 6));
                sqlite3_bind_double(altaAux, 13, cl.dto3);
                sqlite3_bind_double(altaAux, 14, sqlite3_column_double(cabece, 7));
                sqlite3_bind_double(altaAux, 15, sqlite3_column_double(cabece, 8));
                sqlite3_bind_double(altaAux, 16, sqlite3_column_double(cabece, 9));
                sqlite3_bind_null(altaAux, 17);  // no withholding code on the notes
                sqlite3_reset(cabece);
                corre(altaAux);
            }
            // The invoice's totals over its print rows, each note's lines read again.
            if (!serieLeida) {
                conIva = sqlite3_step(serieIva) == SQLITE_ROW && columna(serieIva, 0) == "1";
                sqlite3_reset(serieIva);
                serieLeida = true;
            }
            std::array<crudo::Hueco, 5> h{};
            double bruto = 0, dEsp = 0, dPie = 0, portes = 0, gastos = 0, anticipos = 0, dto3 = 0,
                   retP = 0;
            std::string pagoUltima;
            qint64 ultima = 0;
            // The invoice's first and last notes, then its rows again with their lines.
            texto(filasFactura, 1, factura);
            std::string primeraPer, primeraNum, ultimaPer, ultimaNum;
            while (sqlite3_step(filasFactura) == SQLITE_ROW) {
                if (primeraPer.empty()) {
                    primeraPer = columna(filasFactura, 1);
                    primeraNum = columna(filasFactura, 2);
                }
                ultimaPer = columna(filasFactura, 1);
                ultimaNum = columna(filasFactura, 2);
            }
            sqlite3_reset(filasFactura);
            texto(lineasTot, 1, primeraPer);
            texto(lineasTot, 2, primeraNum);
            texto(lineasTot, 3, ultimaPer);
            texto(lineasTot, 4, ultimaNum);
            const auto comparaLinea = [&](const std::string& per, const std::string& num) {
                const auto cmp = [&](int i, const std::string& v) {
                    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(lineasTot, i));
                    return dao::compareTextUtf8(t ? t : "", sqlite3_column_bytes(lineasTot, i),
                                                v.data(), int(v.size()));
                };
                const int c = cmp(10, per);
                return c != 0 ? c : cmp(11, num);
            };
            bool hayLinea = sqlite3_step(lineasTot) == SQLITE_ROW;
            while (sqlite3_step(filasFactura) == SQLITE_ROW) {
                ultima = sqlite3_column_int64(filasFactura, 0);
                const Cliente& cl = clienteTx(columna(filasFactura, 1));
                dto3 = cl.dto3;
                const double pEsp = sqlite3_column_double(filasFactura, 4);
                const double por = sqlite3_column_double(filasFactura, 5);
                const double gas = sqlite3_column_double(filasFactura, 6);
                const double bruNota = sqlite3_column_double(filasFactura, 3);
                anticipos += sqlite3_column_double(filasFactura, 7);
                retP = sqlite3_column_double(filasFactura, 8);
                pagoUltima = columna(filasFactura, 9);
                const std::string per = columna(filasFactura, 1), num = columna(filasFactura, 2);
                while (hayLinea && comparaLinea(per, num) < 0)
                    hayLinea = sqlite3_step(lineasTot) == SQLITE_ROW;
                for (; hayLinea && comparaLinea(per, num) == 0;
                     hayLinea = sqlite3_step(lineasTot) == SQLITE_ROW) {
                    double imp = sqlite3_column_double(lineasTot, 7);
                    const std::string tipoLinea = columna(lineasTot, 1);
                    if (tipoLinea == "1" && imp != 0) {
                        const std::string clave = columna(lineasTot, 2) + '\x1f' + columna(lineasTot, 3);
                        auto a = almacenesTx.find(clave);
                        if (a == almacenesTx.end()) {
                            texto(almacen, 1, columna(lineasTot, 2));
                            texto(almacen, 2, columna(lineasTot, 3));
                            a = almacenesTx
                                    .emplace(clave, sqlite3_step(almacen) == SQLITE_ROW &&
                                                        sqlite3_column_int(almacen, 0) != 0)
                                    .first;
                            sqlite3_reset(almacen);
                        }
                    }
                    bruto += imp;
                    if (pEsp != 0) imp -= imp * pEsp / 100;
                    if (dto3 != 0) imp -= imp * dto3 / 100;
                    if (tipoLinea != "3")
                        crudo::acumulaHueco(h, conIva, cl.regimen, imp,
                                            sqlite3_column_double(lineasTot, 8),
                                            sqlite3_column_double(lineasTot, 9));
                }
                portes += por;
                gastos += gas;
                // Carriage and expenses at the company's rates (none on file here).
                crudo::acumulaHueco(h, conIva, cl.regimen, por, 0, 0);
                crudo::acumulaHueco(h, conIva, cl.regimen, gas, 0, 0);
                const double esp = pEsp != 0 ? bruNota * pEsp / 100 : 0;
                dEsp += esp;
                if (dto3 != 0) dPie += (bruNota - esp) * dto3 / 100;
            }
            sqlite3_reset(filasFactura);
            sqlite3_reset(lineasTot);
            if (ultima == 0) return;
            double suma = 0;
            for (crudo::Hueco& x : h) {
                x.base = redondea(x.base);
                x.cuota = redondea(x.cuota);
                x.cuotaRec = redondea(x.cuotaRec);
                suma += x.base + x.cuota + x.cuotaRec;
            }
            const double brutoR = redondea(bruto);
            const double retI = retP != 0 ? redondea(retP * brutoR / 100) : 0;
            const double pagEnt = pagoTx(pagoUltima).second;
            int b = 1;
            for (double v : {brutoR, dto3, redondea(dEsp), redondea(dPie), redondea(portes),
                             redondea(gastos), suma - retI,
                             anticipos != 0 ? anticipos : suma * pagEnt / 100, retI, suma})
                sqlite3_bind_double(totales, b++, v);
            for (int k = 0; k < 5; ++k) {
                sqlite3_bind_double(totales, b + k, h[size_t(k)].base);
                sqlite3_bind_double(totales, b + 5 + k, h[size_t(k)].iva);
                sqlite3_bind_double(totales, b + 10 + k, h[size_t(k)].cuota);
                sqlite3_bind_double(totales, b + 15 + k, h[size_t(k)].rec);
                sqlite3_bind_double(totales, b + 20 + k, h[size_t(k)].cuotaRec);
            }
            sqlite3_bind_int64(totales, b + 25, ultima);
            corre(totales);
        };
        struct Nota {
            std::string per, num, pag;
        };
        std::vector<Nota> grupo;
        std::map<std::string, bool> clientes;
        const auto vuelca = [&] {
            if (grupo.empty()) return;
            corre(begin);
            nuevaTransaccion();
            std::string factura;
            // The customer's open invoice, once found, is not asked again in the transaction
            // (as ours: the rows it adds carry that number).
            bool hallada = false;
            for (const Nota& n : grupo) {
                texto(filaNota, 1, n.per);
                texto(filaNota, 2, n.num);
                corre(filaNota);
                if (!hallada) {
                    texto(abierta, 1, n.per);
                    if (sqlite3_step(abierta) == SQLITE_ROW) {
                        factura = columna(abierta, 0);
                        hallada = true;
                    }
                    sqlite3_reset(abierta);
                }
                if (factura.empty()) {
                    corre(libre);
                    const int n0 = int(corre(leeSerie));
                    factura = num(n0).toStdString();
                    texto(subeSerie, 1, num(n0 + 1).toStdString());
                    corre(subeSerie);
                }
                texto(altaEmi, 1, n.per);
                texto(altaEmi, 2, n.num);
                texto(altaEmi, 3, factura);
                texto(altaEmi, 4, n.pag);
                corre(altaEmi);
            }
            imprime(factura);
            corre(commit);
            grupo.clear();
        };
        // Whether lines lie at or after the customer's notes: asked for his last note, as ours
        // does (lines at or after it lie after every earlier note too), and note by note only
        // when it has none.
        const auto lineas = [&] {
            if (grupo.empty()) return;
            const auto hay = [&](const Nota& n) {
                texto(lineaSig, 1, n.per);
                texto(lineaSig, 2, n.num);
                return corre(lineaSig) != 0;
            };
            if (hay(grupo.back())) return;
            for (const Nota& n : grupo) hay(n);
        };
        for (std::string ultimo;;) {
            texto(notas, 1, ultimo);
            while (sqlite3_step(notas) == SQLITE_ROW)
                grupo.push_back({columna(notas, 1), columna(notas, 2), columna(notas, 5)});
            sqlite3_reset(notas);
            if (grupo.empty()) break;
            ultimo = grupo.front().per;
            if (!clientes.count(ultimo)) {
                texto(cli, 1, ultimo);
                corre(cli);
                clientes[ultimo] = true;
            }
            lineas();
            vuelca();
        }
        // The open invoices of the range, to find any the run did not touch.
        while (sqlite3_step(filasE) == SQLITE_ROW) benchmark::DoNotOptimize(columna(filasE, 3));
        sqlite3_reset(filasE);

        // The closing, one transaction per invoice, the shown rows read by their ids a batch
        // at a time; each note closed by its key with its customer's discount.
        struct Abierta {
            qint64 id;
            std::string fac, per, alb;
        };
        std::vector<Abierta> lote;
        size_t leidas = 0, enLote = 0;
        const auto siguiente = [&](Abierta& a) {
            for (;;) {
                if (enLote < lote.size()) {
                    a = lote[enLote++];
                    return true;
                }
                if (leidas >= mostradas.size()) return false;
                const size_t fin = std::min(mostradas.size(), leidas + kLote);
                for (int k = 0; k < kLote; ++k)
                    sqlite3_bind_int64(abiertasPorId, k + 1,
                                       mostradas[std::min(leidas + size_t(k), fin - 1)]);
                std::map<qint64, Abierta> porId;
                while (sqlite3_step(abiertasPorId) == SQLITE_ROW) {
                    const qint64 id = sqlite3_column_int64(abiertasPorId, 0);
                    porId[id] = {id, columna(abiertasPorId, 2), columna(abiertasPorId, 3),
                                 columna(abiertasPorId, 4)};
                }
                sqlite3_reset(abiertasPorId);
                lote.clear();
                enLote = 0;
                for (size_t k = leidas; k < fin; ++k)
                    if (auto it = porId.find(mostradas[k]); it != porId.end())
                        lote.push_back(it->second);
                leidas = fin;
            }
        };
        std::string clienteDescuento;
        double descuento = 0;
        Abierta a;
        bool hay = siguiente(a);
        std::vector<Abierta> factura;
        while (hay) {
            factura.assign(1, a);
            while ((hay = siguiente(a)) && a.fac == factura.front().fac) factura.push_back(a);
            corre(begin);
            const std::string& numero = factura.front().fac;
            std::set<qint64> sigue;
            for (size_t i = 0; i < factura.size(); i += kTrozo) {
                texto(siguenAbiertas, 1, numero);
                for (int k = 0; k < kTrozo; ++k)
                    sqlite3_bind_int64(siguenAbiertas, k + 2,
                                       factura[std::min(i + size_t(k), factura.size() - 1)].id);
                while (sqlite3_step(siguenAbiertas) == SQLITE_ROW)
                    sigue.insert(sqlite3_column_int64(siguenAbiertas, 0));
                sqlite3_reset(siguenAbiertas);
            }
            std::vector<const Abierta*> cerradas;
            for (const Abierta& f : factura)
                if (sigue.erase(f.id)) cerradas.push_back(&f);
            for (size_t i = 0; i < cerradas.size(); i += kTrozo) {
                texto(cierraEmi, 1, numero);
                for (int k = 0; k < kTrozo; ++k)
                    sqlite3_bind_int64(cierraEmi, k + 2,
                                       cerradas[std::min(i + size_t(k), cerradas.size() - 1)]->id);
                corre(cierraEmi);
            }
            for (size_t i = 0; i < cerradas.size();) {
                const Abierta& f = *cerradas[i];
                size_t fin = i + 1;
                while (fin < cerradas.size() && cerradas[fin]->per == f.per) ++fin;
                if (f.per != clienteDescuento) {
                    texto(cli, 1, f.per);
                    descuento = 0;
                    if (sqlite3_step(cli) == SQLITE_ROW) descuento = sqlite3_column_double(cli, 5);
                    sqlite3_reset(cli);
                    clienteDescuento = f.per;
                }
                for (size_t j = i; j < fin; j += kTrozo) {
                    texto(cierraNota, 1, numero);
                    sqlite3_bind_double(cierraNota, 2, descuento);
                    texto(cierraNota, 3, f.per);
                    for (int k = 0; k < kTrozo; ++k)
                        texto(cierraNota, k + 4, cerradas[std::min(j + size_t(k), fin - 1)]->alb);
                    corre(cierraNota);
                }
                i = fin;
            }
            texto(borraLibre, 1, factura.front().fac);
            corre(borraLibre);
            corre(commit);
        }
        state.PauseTiming();
        traza->vuelca();
        traza.reset();
        crudo::cierra(c.db, {begin, commit, notas, cli, lineaSig, filaNota, abierta, libre, leeSerie,
                             subeSerie, altaEmi, filasE, filasFac, borraAux, cabece, pago, altaAux,
                             filasFactura, almacen, serieIva, lineasTot, totales, abiertasPorId,
                             siguenAbiertas, cierraNota, cierraEmi, borraLibre, borraBuffer,
                             cuenta});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotas);
}

}  // namespace

BENCHMARK(BM_EmisionYCierre)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCrudo)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("emisión y cierre de facturas (" + std::to_string(kNotas) + " albaranes de 5 líneas)", "BM_EmisionYCierre",
                 "BM_SqliteCrudo");
    return bench::ejecuta(argc, argv);
}
