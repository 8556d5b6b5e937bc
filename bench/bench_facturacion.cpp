// The invoicing run and its closing (no PDFs) over 10,000 pending delivery notes of 1,000
// customers (five lines each, 50,000 lines), grouped one invoice per customer: the notes
// walked, and per invoice in one transaction its number drawn under the series lock, its
// emission rows written and its print rows built and totalled; then every shown row and its
// note closed, one transaction per invoice. Next to it the same row reads and writes
// as raw SQLite statements on a copy of the same company database: the notes walked with
// each one's next line sought, the customer's open invoice and the counter read and raised,
// the emission rows inserted; per invoice its emission rows sought through EmiFacKey as the
// program does, a print row per note (header, payment form,
// customer) and the totals over the invoice's print rows with each note's lines and their
// warehouse rows read again, as the print rows are totalled; the closing's row, note and
// customer reads and updates.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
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

// Resident size figures of the process in kB: "VmHWM:" (peak) or "VmRSS:" (now).
qint64 residenteKb(const char* campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(campo))
            return line.mid(int(qstrlen(campo))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The peak resident size starts again from the present one.
void reiniciaPico() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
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
        reiniciaPico();
        const qint64 antes = residenteKb("VmRSS:");
        state.ResumeTiming();
        if (!sales::EmiteFacturasRango(em)) state.SkipWithError("run stopped");
        sales::CierraEmisionFacturas(em, false, QString());
        state.PauseTiming();
        crecido = double(residenteKb("VmHWM:") - antes) / 1024;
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
        const auto prepara = [&](const char* sql) { return c.prepara(sql); };
        sqlite3_stmt* begin = prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = prepara("COMMIT");
        sqlite3_stmt* notas = prepara(
            "SELECT IdCab, CabPer, CabNum, CabFec, CabEst, CabPag FROM Cabece WHERE CabTip = 'C' "
            "AND CabDef = 'A' AND CabSer = 'A' AND CabPer >= '' ORDER BY CabPer, CabNum");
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
            "SELECT IdCab, CabFec, CabTot, CabPag FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' "
            "AND CabSer = 'A' AND CabPer = ?1 AND CabNum = ?2");
        sqlite3_stmt* lineas = prepara(
            "SELECT HisImp, HisIva, HisRec FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' AND "
            "HisSer = 'A' AND HisPer = ?1 AND HisDoc2 = ?2");
        sqlite3_stmt* pago = prepara("SELECT PagNom FROM Pagos WHERE PagCod = ?1");
        sqlite3_stmt* altaAux = prepara(
            "INSERT INTO CabAux (AuxUsu, AuxTip, AuxDef, AuxEst, AuxSer, AuxPer, AuxNum, AuxFac, "
            "AuxFec, AuxFecF, AuxPag, AuxNPag, AuxBru, AuxPPie, AuxBas1, AuxIva1, AuxCuo1, "
            "AuxBas2, AuxIva2, AuxCuo2, AuxNet, AuxEmpNom) VALUES ('PRUEBAS', 'C', 'A', 'A', 'A', "
            "?1, ?2, ?3, 45361, 45382, ?4, ?5, ?6, ?7, ?8, 10, ?9, ?10, 21, ?11, ?12, 'EMPRESA')");
        sqlite3_stmt* filasFactura = prepara(
            "SELECT IdAux, AuxPer, AuxNum, AuxBru, AuxPEsp, AuxPor, AuxGas, AuxEnt FROM CabAux "
            "WHERE AuxTip = 'C' AND AuxDef = 'A' AND AuxSer = 'A' AND AuxFac = ?1 AND "
            "AuxUsu = 'PRUEBAS' ORDER BY IdAux");
        sqlite3_stmt* almacen = prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* serieIva = prepara("SELECT SerIva FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* lineasTot = prepara(
            "SELECT HisTip, HisTLin, HisAlm, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva, HisRec "
            "FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' AND HisSer = 'A' AND HisPer = ?1 AND "
            "HisDoc2 = ?2 ORDER BY IdHis");
        sqlite3_stmt* totales = prepara(
            "UPDATE CabAux SET AuxBru = ?1, AuxBas1 = ?2, AuxCuo1 = ?3, AuxBas2 = ?4, AuxCuo2 = ?5, "
            "AuxNet = ?6 WHERE IdAux = ?7");
        sqlite3_stmt* emiPorId = prepara("SELECT EmiEst, EmiCli, EmiAlb, EmiFac FROM EmiFac WHERE IdEmi = ?1");
        sqlite3_stmt* cierraNota = prepara(
            "UPDATE Cabece SET CabFac = ?1, CabEst = 'F', CabDto2 = ?2 WHERE IdCab = ?3");
        sqlite3_stmt* cierraEmi = prepara("UPDATE EmiFac SET EmiEst = 'F' WHERE IdEmi = ?1");
        sqlite3_stmt* libreUsado = prepara(
            "SELECT IdFac FROM Factu WHERE FacTip = 'A' AND FacSer = 'A' AND FacNum = ?1");
        state.ResumeTiming();

        // The run: per customer's invoice one transaction for its number, its emission rows
        // and its print rows.
        struct Fila {
            qint64 id;
            std::string per, alb, fac, pag;
        };
        std::vector<Fila> filas;  // what the run shows, invoice after invoice
        const auto imprime = [&](const std::string& factura) {
            texto(borraAux, 1, factura);
            corre(borraAux);
            texto(filasFac, 1, factura);
            const size_t i = filas.size();
            while (sqlite3_step(filasFac) == SQLITE_ROW)
                if (columna(filasFac, 5) == "E")
                    filas.push_back({sqlite3_column_int64(filasFac, 0), columna(filasFac, 1),
                                 columna(filasFac, 2), columna(filasFac, 3),
                                 columna(filasFac, 4)});
            sqlite3_reset(filasFac);
            const size_t fin = filas.size();
            // One print row per note: its header, payment form and customer.
            for (size_t k = i; k < fin; ++k) {
                texto(cabece, 1, filas[k].per);
                texto(cabece, 2, filas[k].alb);
                corre(cabece);
                texto(pago, 1, filas[k].pag);
                corre(pago);
                texto(cli, 1, filas[k].per);
                corre(cli);
                texto(altaAux, 1, filas[k].per);
                texto(altaAux, 2, filas[k].alb);
                texto(altaAux, 3, filas[k].fac);
                texto(altaAux, 4, filas[k].pag);
                texto(altaAux, 5, "CONTADO");
                sqlite3_bind_double(altaAux, 6, 50);
                sqlite3_bind_double(altaAux, 7, 1);
                for (int b = 8; b <= 12; ++b) sqlite3_bind_double(altaAux, b, 0);
                corre(altaAux);
            }
            // The invoice's totals over its print rows, each note's lines read again.
            corre(serieIva);
            double bruto = 0, b10 = 0, b21 = 0;
            qint64 ultima = 0;
            texto(filasFactura, 1, factura);
            while (sqlite3_step(filasFactura) == SQLITE_ROW) {
                ultima = sqlite3_column_int64(filasFactura, 0);
                const std::string per = columna(filasFactura, 1);
                const std::string alb = columna(filasFactura, 2);
                texto(cli, 1, per);
                corre(cli);
                texto(lineasTot, 1, per);
                texto(lineasTot, 2, alb);
                while (sqlite3_step(lineasTot) == SQLITE_ROW) {
                    const double imp = sqlite3_column_double(lineasTot, 7);
                    texto(almacen, 1, columna(lineasTot, 2));
                    texto(almacen, 2, columna(lineasTot, 3));
                    corre(almacen);
                    (sqlite3_column_double(lineasTot, 8) > 15 ? b21 : b10) += imp;
                    bruto += imp;
                }
                sqlite3_reset(lineasTot);
            }
            sqlite3_reset(filasFactura);
            texto(pago, 1, "CONTA");
            corre(pago);
            sqlite3_bind_double(totales, 1, bruto);
            sqlite3_bind_double(totales, 2, b10);
            sqlite3_bind_double(totales, 3, b10 * 0.1);
            sqlite3_bind_double(totales, 4, b21);
            sqlite3_bind_double(totales, 5, b21 * 0.21);
            sqlite3_bind_double(totales, 6, b10 * 1.1 + b21 * 1.21);
            sqlite3_bind_int64(totales, 7, ultima);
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
            std::string factura;
            for (const Nota& n : grupo) {
                texto(filaNota, 1, n.per);
                texto(filaNota, 2, n.num);
                corre(filaNota);
                texto(abierta, 1, n.per);
                if (sqlite3_step(abierta) == SQLITE_ROW) factura = columna(abierta, 0);
                sqlite3_reset(abierta);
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
        while (sqlite3_step(notas) == SQLITE_ROW) {
            Nota n{columna(notas, 1), columna(notas, 2), columna(notas, 5)};
            if (!clientes.count(n.per)) {
                texto(cli, 1, n.per);
                corre(cli);
                clientes[n.per] = true;
            }
            texto(lineaSig, 1, n.per);
            texto(lineaSig, 2, n.num);
            corre(lineaSig);
            if (!grupo.empty() && grupo.back().per != n.per) vuelca();
            grupo.push_back(n);
        }
        sqlite3_reset(notas);
        vuelca();
        // The open invoices of the range, to find any the run did not touch.
        while (sqlite3_step(filasE) == SQLITE_ROW) benchmark::DoNotOptimize(columna(filasE, 3));
        sqlite3_reset(filasE);

        // The closing, one transaction per invoice.
        for (size_t i = 0; i < filas.size();) {
            size_t fin = i + 1;
            while (fin < filas.size() && filas[fin].fac == filas[i].fac) ++fin;
            corre(begin);
            for (size_t k = i; k < fin; ++k) {
                sqlite3_bind_int64(emiPorId, 1, filas[k].id);
                corre(emiPorId);
                texto(cabece, 1, filas[k].per);
                texto(cabece, 2, filas[k].alb);
                qint64 idCab = 0;
                if (sqlite3_step(cabece) == SQLITE_ROW) idCab = sqlite3_column_int64(cabece, 0);
                sqlite3_reset(cabece);
                if (k == i) {
                    texto(cli, 1, filas[k].per);
                    corre(cli);
                }
                texto(cierraNota, 1, filas[k].fac);
                sqlite3_bind_double(cierraNota, 2, 1.0);
                sqlite3_bind_int64(cierraNota, 3, idCab);
                corre(cierraNota);
                sqlite3_bind_int64(cierraEmi, 1, filas[k].id);
                corre(cierraEmi);
            }
            texto(libreUsado, 1, filas[i].fac);
            corre(libreUsado);
            corre(commit);
            i = fin;
        }
        state.PauseTiming();
        crudo::cierra(c.db, {begin, commit, notas, cli, lineaSig, filaNota, abierta, libre, leeSerie,
                             subeSerie, altaEmi, filasE, filasFac, borraAux, cabece, lineas, pago,
                             altaAux, filasFactura, almacen, serieIva, lineasTot, totales, emiPorId,
                             cierraNota, cierraEmi, libreUsado});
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
