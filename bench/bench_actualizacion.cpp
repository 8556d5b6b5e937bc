// The update of issued invoices: 10,000 invoices of 1,000 customers, each of one delivery note
// of 5 lines, posted one transaction each (emission rows, note and lines to "Z", sales-account
// rows, VAT book, customer row and both risks, three receipts and collections numbered from the
// series), next to the same reads and writes issued as raw SQLite statements on the company
// database.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <algorithm>
#include <utility>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "TrazaSql.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "sales/ActualizaFacturas.h"
#include "support/EngineFixture.h"

namespace {

// Times sales::ActualizaFacturas and a hand-written SQL equivalent over the same seeded company,
// and hands the pair to bench::ejecuta for the ratio. Each run builds a fresh database through
// preparaEmpresa with the clock stopped, because posting uses the data up: it looks for rows in
// state "F" and leaves them in "Z". cliente, numero and fecha derive everything from the invoice
// index, so the seed, the request and the raw bindings agree on the same keys. The raw side writes
// many seed values as literals (series "A", payment form "3P", rates 21 and 10, the accounts), so
// a change to the seed has to be carried into its statements too.
const int kFacturas = [] {
    // The Qt call yields 0 when the variable is unset or not a number, so such values, like
    // negative ones, fall back to 10000.
    const int n = qEnvironmentVariableIntValue("ACTUALIZA_FACTURAS");
    return n > 0 ? n : 10000;
}();
constexpr int kClientes = 1000;
// Tied to the seeded amounts: five lines of 10, 20, 30, 40 and 50 add up to the 150.0 written as
// CabTot, and the label in main says five lines as well.
constexpr int kLineas = 5;

// The index wraps at kClientes, so invoices 234 and 1234 both belong to "C0234"; with 10,000
// invoices each customer gets ten. The four-digit padding keeps codes the same width, and in text
// order, up to 10,000 customers.
QString cliente(int i) {
    return QStringLiteral("C%1").arg(i % kClientes, 4, 10, QLatin1Char('0'));
}

// Takes a zero-based index and formats index + 1, so numero(0) is number 1. Callers that already
// hold a real number must subtract one first, as the receipt loop does.
QString numero(int i) {
    return engine::FormateaNumero(i + 1);
}

// Days stop at 28 so that the date exists in every month, February included. Index 27 gives month
// 1 + 27 % 12 = 4 and day 28, that is 28 April 2024; all dates stay inside the year that
// peticion() asks for.
QDate fecha(int i) {
    return QDate(2024, 1 + i % 12, 1 + i % 28);
}

// Rows added through one table recordset per table, every field given its empty value first.
class Altas {
public:
    void alta(const QString& tabla, const QVariantMap& valores) {
        // The empty values go in before the given ones; the other way round they would overwrite
        // them. The row is written by update(), once every field is set.
        dao::Recordset& rs = recordset(tabla);
        engine::NuevoRegistroVacio(rs);
        for (auto it = valores.cbegin(); it != valores.cend(); ++it)
            rs.setValue(it.key(), it.value());
        rs.update();
    }

private:
    // Opens a table at its first use and keeps the recordset for later rows. The returned
    // reference stays good while other tables are added, since std::map does not move its
    // elements.
    dao::Recordset& recordset(const QString& tabla) {
        auto it = m_tablas.find(tabla);
        if (it == m_tablas.end())
            it = m_tablas.emplace(tabla, engine::baseEmpresa().openTable(tabla)).first;
        return it->second;
    }
    std::map<QString, dao::Recordset> m_tablas;
};

// Needs a live EmpresaMotor, since it writes through engine::baseEmpresa(). Both benchmarks call
// it, which gives them identical data. All rows go in under one transaction, so the seeding does
// not pay for a commit per row.
void preparaEmpresa() {
    dao::Transaction t(engine::baseEmpresa());
    Altas a;
    a.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerRec", "     1"}, {"SerRF", "N"}});
    // The account is "4300" plus the digits of the code: "C0234" gets "43000234". The raw side
    // rebuilds it by the same rule instead of taking it from the row it reads.
    for (int c = 0; c < kClientes; ++c)
        a.alta("Clientes", {{"CliCod", cliente(c)}, {"CliNom", "CLIENTE " + cliente(c)},
                            {"CliCta", "4300" + cliente(c).mid(1)}, {"CliIva", "G"},
                            {"CliSEPA", "CORE"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
    a.alta("Familias", {{"FamCod", "F1"}, {"FamCta", "70000001"}});
    a.alta("Familias", {{"FamCod", "F2"}, {"FamCta", "70000002"}});
    a.alta("Articulo", {{"ArtCod", "ART21"}, {"ArtIva", "21"}, {"ArtFam", "F1"}});
    a.alta("Articulo", {{"ArtCod", "ART10"}, {"ArtIva", "10"}, {"ArtFam", "F2"}});
    a.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART21"}});
    a.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART10"}});
    a.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}});
    a.alta("Iva", {{"IvaCod", "10"}, {"IvaPor", 10.0}});
    a.alta("Pagos", {{"PagCod", "3P"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 3.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    for (int i = 0; i < kFacturas; ++i) {
        const QString cli = cliente(i), num = numero(i);
        // The delivery note carries the same number as its invoice, so CabNum, CabFac, HisDoc2,
        // EmiAlb and EmiFac all hold num, and each invoice has exactly one note.
        a.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "F"}, {"CabSer", "A"},
                          {"CabPer", cli}, {"CabNum", num}, {"CabFec", fecha(i)}, {"CabFac", num},
                          {"CabPag", "3P"}, {"CabTot", 150.0}});
        for (int l = 0; l < kLineas; ++l) {
            // Even lines go to ART21 and family F1, odd ones to ART10 and F2. The bases per
            // invoice are thus 10 + 30 + 50 = 90 at 21% and 20 + 40 = 60 at 10%.
            const bool general = l % 2 == 0;
            a.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                             {"HisTLin", "1"}, {"HisSer", "A"}, {"HisPer", cli}, {"HisDoc2", num},
                             {"HisFec", fecha(i)}, {"HisAlm", "A1"},
                             {"HisRef", general ? "ART21" : "ART10"}, {"HisFam", general ? "F1" : "F2"},
                             {"HisCan", 1.0}, {"HisPre", 10.0 * (l + 1)}, {"HisImp", 10.0 * (l + 1)},
                             {"HisIva", general ? 21.0 : 10.0}});
        }
        a.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", cli},
                          {"EmiAlb", num}, {"EmiFac", num}, {"EmiFec", fecha(i)}, {"EmiEst", "F"},
                          {"EmiFor", "A"}, {"EmiIva", "G"}, {"EmiPag", "3P"}});
    }
    t.commit();
}

// The ranges take in everything preparaEmpresa seeds, which is why the benchmark can demand that
// exactly kFacturas invoices be posted.
sales::PeticionActualizacion peticion() {
    sales::PeticionActualizacion p;
    p.serie = "A";
    p.clienteDesde = cliente(0);
    p.clienteHasta = cliente(kClientes - 1);
    p.facturaDesde = numero(0);
    p.facturaHasta = numero(kFacturas - 1);
    p.fechaDesde = QDate(2024, 1, 1);
    p.fechaHasta = QDate(2024, 12, 31);
    return p;
}

void BM_ActualizaFacturas(benchmark::State& state) {
    // Answers every message box with OK, so that none waits for a user in the middle of a timed
    // run. The empty handler set after the loop takes this one away again.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        preparaEmpresa();
        // Attached after the seeding, so the inserts of the setup do not show in the statement
        // counts.
        TrazaSql traza("ours", db::sesion().dbEmpresa.impl()->db);
        state.ResumeTiming();
        const sales::InformeActualizacion inf = sales::ActualizaFacturas(peticion());
        // RatioReporter does not gather runs marked with an error, so a posting that left invoices
        // out cannot pass for a fast one.
        if (inf.actualizadas != kFacturas) state.SkipWithError("not every invoice was posted");
        state.PauseTiming();
        traza.vuelca();
        empresa.reset();
        // The library stops the clock itself when the loop ends and expects to find it running, so
        // an iteration must not finish paused.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFacturas);
    vb::setMsgBoxHandler({});
}

// ---- the same reads and writes as raw SQLite statements -------------------------------------

using crudo::corre;
using crudo::leeFila;
using crudo::texto;

// Filled by brace initialisation in the order of the columns of the `lineas` SELECT; a member
// moved here has to be moved there and in the push_back.
struct Linea {
    qint64 id;
    std::string ref, fam, alm;
    double imp, iva;
};

// Repeats the posting with statements prepared while the clock is stopped, leaving binding,
// stepping and the small per-invoice bookkeeping in the timed part. Several SELECTs are run only
// for their cost, their results unused, because the seed already fixes the answer.
void BM_CrudoActualizaFacturas(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        {
            // The engine's objects live only in this block: they seed the file and are gone before
            // the raw connection opens it.
            EmpresaMotor e(ruta);
            preparaEmpresa();
        }
        crudo::Crudo c;
        c.abre(ruta);
        std::optional<TrazaSql> traza(std::in_place, "raw", c.db);
        // IMMEDIATE takes the write lock at the start, so the reads and writes of an invoice run
        // under one lock instead of raising a read lock at the first UPDATE.
        sqlite3_stmt* begin = c.prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = c.prepara("COMMIT");
        sqlite3_stmt* elegidas = c.prepara(
            "SELECT IdEmi, EmiFac, EmiCli FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND "
            "EmiSer = 'A' AND EmiEst = 'F' AND EmiFac >= ?1 AND EmiFac <= ?2 ORDER BY EmiFac, EmiAlb, IdEmi");
        sqlite3_stmt* filas = c.prepara(
            "SELECT IdEmi, EmiAlb, EmiFec, EmiPag, EmiCli FROM EmiFac WHERE EmiTip = 'C' AND "
            "EmiDef = 'A' AND EmiSer = 'A' AND EmiFac = ?1 AND EmiEst = 'F' ORDER BY EmiAlb, IdEmi");
        sqlite3_stmt* cli = c.prepara(
            "SELECT CliCod, CliNom, CliCta, CliCodImp, CliIva, CliTra, CliSEPA FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* cab = c.prepara(
            "SELECT IdCab, CabFec, CabAge, CabDEsp, CabDto2, CabPor, CabGas, CabEnt, CabRet FROM Cabece "
            "WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = 'A' AND CabPer = ?1 AND CabNum = ?2");
        sqlite3_stmt* lineas = c.prepara(
            "SELECT IdHis, HisRef, HisFam, HisAlm, HisImp, HisIva FROM Histo WHERE HisTip = 'C' AND "
            "HisDef = 'A' AND HisSer = 'A' AND HisPer = ?1 AND HisDoc2 = ?2 ORDER BY IdHis");
        sqlite3_stmt* provisional = c.prepara(
            "SELECT FacDocum FROM Factu WHERE FacTip = 'E' AND FacSer = 'A' AND FacNum = ?1 AND FacCli = ?2");
        sqlite3_stmt* emiZ = c.prepara("UPDATE EmiFac SET EmiEst = 'Z' WHERE IdEmi = ?1");
        sqlite3_stmt* cabZ = c.prepara("UPDATE Cabece SET CabEst = 'Z', CabFac = ?1, CabPag = ?2 WHERE IdCab = ?3");
        sqlite3_stmt* almacen = c.prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* hisZ = c.prepara("UPDATE Histo SET HisEst = 'Z', HisDoc3 = ?1 WHERE IdHis = ?2");
        sqlite3_stmt* familia = c.prepara("SELECT FamCta FROM Familias WHERE FamCod = ?1");
        sqlite3_stmt* buscaF = c.prepara(
            "SELECT IdFac FROM Factu WHERE FacTip = 'F' AND FacSer = 'A' AND FacCta = ?1 AND FacNum = ?2");
        sqlite3_stmt* sumaF = c.prepara("UPDATE Factu SET FacBru = FacBru + ?1 WHERE IdFac = ?2");
        sqlite3_stmt* altaF = c.prepara(
            "INSERT INTO Factu (FacTip, FacEst, FacCta, FacCli, FacPag, FacSer, FacNum, FacFec, "
            "FacPro, FacCob, FacBru) VALUES ('F', 'Z', ?1, ?2, ?3, 'A', ?4, 45000, 'A', 'I', ?5)");
        sqlite3_stmt* articulo = c.prepara("SELECT ArtIva FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* iva = c.prepara(
            "UPDATE Iva SET IvaBasI = IvaBasI + ?1, IvaCuoI = IvaCuoI + ?2 WHERE IvaCod = ?3");
        // Both risks in one write of the customer row, as ours writes it.
        sqlite3_stmt* riesgos = c.prepara(
            "UPDATE Clientes SET CliRie2A = CliRie2A - ?1, CliRie3A = CliRie3A + ?2 WHERE CliCod = ?3");
        // The payment form, which ours reads once per invoice for its instalments.
        sqlite3_stmt* pago = c.prepara(
            "SELECT PagTip, PagEmi, PagMes, PagVto, PagInt, PagDes, PagEnt, PagImp, PagPor1, "
            "PagPor2, PagPor3 FROM Pagos WHERE PagCod = '3P'");
        // Nine parameters fill the customer's row; ?9, the net, is used twice, for FacNet and
        // FacNetP. The dates are fixed literals here and in the receipts, not the seeded date of
        // the invoice.
        sqlite3_stmt* altaC = c.prepara(
            "INSERT INTO Factu (FacTip, FacEst, FacSer, FacNum, FacFec, FacCli, FacCta, FacPag, "
            "FacPro, FacCob, FacDocum, FacImp, FacISP, FacBru, FacDto1, FacDto2, FacDto3, FacPor, "
            "FacGas, FacBas1, FacIva1, FacCuoI1, FacBas2, FacIva2, FacCuoI2, FacNet, FacEnt, FacRet, "
            "FacRetP, FacRetI, FacNetP, FacMar, FacEnv) VALUES ('C', 'Z', 'A', ?1, 45000, ?2, ?3, '3P', "
            "'A', 'I', '', '', '', ?4, 0, 0, 0, 0, 0, ?5, 21, ?6, ?7, 10, ?8, ?9, 0, '', 0, 0, ?9, 0, 0)");
        sqlite3_stmt* serie = c.prepara("SELECT SerRec FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* avanza = c.prepara("UPDATE Series SET SerRec = ?1 WHERE SerCod = 'A'");
        sqlite3_stmt* recibo = c.prepara(
            "INSERT INTO Recibos (RecEst, RecCli, RecSer, RecFac, RecFec, RecVto, RecImp, RecRec) "
            "VALUES ('Z', ?1, 'A', ?2, 45000, 45030, ?3, ?4)");
        sqlite3_stmt* cobro = c.prepara(
            "INSERT INTO Cobros (CobCli, CobSer, CobFac, CobFec, CobNet, CobRec, CobVto, CobImp, "
            "CobBan, CobCom, CobTip, CobRem, CobEst, CobSEPA, CobMar) VALUES (?1, 'A', ?2, 45000, "
            "?3, ?4, 45030, ?5, '', 0, 'C', '..', 'I', 'CORE', 0)");
        state.ResumeTiming();

        // The invoices of the ranges, once.
        texto(elegidas, 1, numero(0).toStdString());
        texto(elegidas, 2, numero(kFacturas - 1).toStdString());
        // The whole list is copied out before any posting, since the loop below changes EmiEst,
        // the very column this query filters on. The seed has one EmiFac row per invoice, so no
        // number appears twice.
        std::vector<std::pair<std::string, std::string>> facturas;
        while (sqlite3_step(elegidas) == SQLITE_ROW)
            facturas.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(elegidas, 1)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(elegidas, 2)));
        sqlite3_reset(elegidas);

        for (const auto& [num, cod] : facturas) {
            corre(begin);
            texto(filas, 1, num);
            std::vector<qint64> ids;
            std::vector<std::string> albaranes;
            // Text is copied into strings because SQLite's column pointers last only until the
            // next step or reset. The columns must not be NULL, as std::string cannot be built
            // from a null pointer; the seed fills them.
            while (sqlite3_step(filas) == SQLITE_ROW) {
                ids.push_back(sqlite3_column_int64(filas, 0));
                albaranes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(filas, 1)));
            }
            // SQLite refuses to bind a statement that has been stepped and not reset, so without
            // this the next invoice could not set its number.
            sqlite3_reset(filas);
            texto(cli, 1, cod);
            corre(cli);
            std::string cuentaCliente = "4300" + cod.substr(1);
            double bruto = 0, base21 = 0, base10 = 0;
            std::set<std::pair<std::string, std::string>> leidos;
            // Per invoice, as ours keeps them: each family's account and each article's VAT
            // type read once, each sales-account row's lines' gross summed in the lines'
            // order (account -> family of its last line, sum).
            std::set<std::string> familias, articulos;
            std::vector<std::tuple<std::string, std::string, double>> cuentas;
            for (size_t k = 0; k < ids.size(); ++k) {
                texto(cab, 1, cod);
                texto(cab, 2, albaranes[k]);
                // The value taken from corre() serves as the row id for cabZ, which is why IdCab
                // comes first in that SELECT.
                const qint64 idCab = qint64(corre(cab));
                texto(lineas, 1, cod);
                texto(lineas, 2, albaranes[k]);
                std::vector<Linea> ls;
                // The note's lines are all read before the first of them is updated, so no cursor
                // is open on Histo while hisZ writes to it.
                while (sqlite3_step(lineas) == SQLITE_ROW)
                    ls.push_back({sqlite3_column_int64(lineas, 0),
                                  reinterpret_cast<const char*>(sqlite3_column_text(lineas, 1)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(lineas, 2)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(lineas, 3)),
                                  sqlite3_column_double(lineas, 4), sqlite3_column_double(lineas, 5)});
                sqlite3_reset(lineas);
                sqlite3_bind_int64(emiZ, 1, ids[k]);
                corre(emiZ);
                texto(cabZ, 1, num);
                texto(cabZ, 2, "3P");
                sqlite3_bind_int64(cabZ, 3, idCab);
                corre(cabZ);
                double brutoNota = 0;
                for (const Linea& l : ls) {
                    // Each warehouse row's included-VAT flag once per invoice, as ours reads it.
                    if (leidos.insert({l.alm, l.ref}).second) {
                        texto(almacen, 1, l.alm);
                        texto(almacen, 2, l.ref);
                        corre(almacen);
                    }
                    brutoNota += l.imp;
                    texto(hisZ, 1, num);
                    sqlite3_bind_int64(hisZ, 2, l.id);
                    corre(hisZ);
                    if (familias.insert(l.fam).second) {
                        texto(familia, 1, l.fam);
                        corre(familia);
                    }
                    // The account follows from the family by the seed's rule; the query on
                    // Familias just above is there for its cost.
                    const std::string cuenta = l.fam == "F1" ? "70000001" : "70000002";
                    // A vector searched in line keeps the accounts in order of first appearance.
                    // After the five lines it holds 70000001 with F1 and 90, then 70000002 with F2
                    // and 60.
                    auto c = std::find_if(cuentas.begin(), cuentas.end(),
                                          [&](const auto& x) { return std::get<0>(x) == cuenta; });
                    if (c == cuentas.end())
                        cuentas.emplace_back(cuenta, l.fam, l.imp);
                    else {
                        std::get<1>(*c) = l.fam;
                        std::get<2>(*c) += l.imp;
                    }
                    if (articulos.insert(l.ref).second) {
                        texto(articulo, 1, l.ref);
                        corre(articulo);
                    }
                    (l.iva == 21 ? base21 : base10) += l.imp;
                }
                bruto += brutoNota;
            }
            // Each VAT code's row once with its lines' bases and quotas, then each
            // sales-account row sought once and written once with its lines' sum.
            if (base21 != 0) crudo::sumaIva(iva, base21, 21, "21");
            if (base10 != 0) crudo::sumaIva(iva, base10, 10, "10");
            for (const auto& [cuenta, fam, suma] : cuentas) {
                texto(buscaF, 1, cuenta);
                texto(buscaF, 2, num);
                // Factu starts empty, invoice numbers are unique and each account appears once in
                // `cuentas`, so the row sought does not exist yet for any seeded invoice. The
                // lambda holds the insert, in which the family goes to FacPag.
                crudo::sumaOAlta(buscaF, sumaF, suma, [&] {
                    texto(altaF, 1, cuenta);
                    texto(altaF, 2, cod);
                    texto(altaF, 3, fam);
                    texto(altaF, 4, num);
                    sqlite3_bind_double(altaF, 5, suma);
                    corre(altaF);
                });
            }
            // Looks for a Factu row of type "E", which neither the seed nor this loop creates; the
            // lookup is made for its cost.
            texto(provisional, 1, num);
            texto(provisional, 2, cod);
            corre(provisional);
            // For a seeded invoice 90 * 1.21 + 60 * 1.1 = 108.9 + 66 = 174.9, against a gross of
            // 150.
            const double neto = base21 * 1.21 + base10 * 1.1;
            texto(altaC, 1, num);
            texto(altaC, 2, cod);
            texto(altaC, 3, cuentaCliente);
            sqlite3_bind_double(altaC, 4, bruto);
            sqlite3_bind_double(altaC, 5, base21);
            sqlite3_bind_double(altaC, 6, base21 * 0.21);
            sqlite3_bind_double(altaC, 7, base10);
            sqlite3_bind_double(altaC, 8, base10 * 0.1);
            sqlite3_bind_double(altaC, 9, neto);
            corre(altaC);
            // The gross leaves CliRie2A and the net enters CliRie3A: 150 less in one and 174.9
            // more in the other.
            sqlite3_bind_double(riesgos, 1, bruto);
            sqlite3_bind_double(riesgos, 2, neto);
            texto(riesgos, 3, cod);
            corre(riesgos);
            leeFila(pago);
            // The three receipt numbers read and raised in one write of the series row.
            const int primero = int(corre(serie));
            // numero() adds one, so this stores primero + 3, the first number still free. From a
            // series at 1 the receipts take 1, 2 and 3 and the row is left at 4 for the next
            // invoice.
            texto(avanza, 1, numero(primero + 2).toStdString());
            corre(avanza);
            for (int p = 0; p < 3; ++p) {
                // The -1 undoes the one that numero() adds, so that the first receipt gets primero
                // itself.
                const std::string rec = numero(primero + p - 1).toStdString();
                texto(recibo, 1, cod);
                texto(recibo, 2, num);
                sqlite3_bind_double(recibo, 3, neto / 3);
                texto(recibo, 4, rec);
                corre(recibo);
                texto(cobro, 1, cod);
                texto(cobro, 2, num);
                // CobNet takes the whole net of the invoice, while CobImp below takes the
                // instalment: 174.9 and 58.3. The thirds are not rounded.
                sqlite3_bind_double(cobro, 3, neto);
                texto(cobro, 4, rec);
                sqlite3_bind_double(cobro, 5, neto / 3);
                corre(cobro);
            }
            // One commit per invoice, so the cost of ending a transaction is paid kFacturas times.
            corre(commit);
        }
        state.PauseTiming();
        traza->vuelca();
        traza.reset(); // before its connection closes
        // Each statement prepared above must be in this list, since SQLite does not fully close a
        // connection that still has unfinalized statements.
        crudo::cierra(c.db, {begin, commit, elegidas, filas, cli, cab, lineas, provisional, emiZ,
                             cabZ, almacen, hisZ, familia, buscaF, sumaF, altaF, articulo, iva,
                             riesgos, pago, altaC, serie, avanza, recibo, cobro});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFacturas);
}

} // namespace

// One iteration per run, because a seeded company can be posted only once; the five repetitions
// give the samples for the median. The suffixes these options add to the printed name do not
// matter to the pairing, which goes by function name.
BENCHMARK(BM_ActualizaFacturas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_CrudoActualizaFacturas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv) {
    // The engine's status notices beep through the widgets' application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin when the application is built, so the variable has to be set
    // before this line.
    QApplication app(argc, argv);
    // The two names must match the benchmark functions letter by letter: a pair whose name has no
    // gathered runs is skipped without a message.
    bench::razon("actualización de " + std::to_string(kFacturas) + " facturas emitidas de " +
                     std::to_string(kClientes) + " clientes (albarán de 5 líneas, 3 recibos y cobros)",
                 "BM_ActualizaFacturas", "BM_CrudoActualizaFacturas");
    return bench::ejecuta(argc, argv);
}
