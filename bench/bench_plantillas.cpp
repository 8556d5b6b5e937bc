// Template runs of 1,000 assignments of 5 article lines each, into delivery notes and into
// posted direct invoices (one transaction per document), next to the same row work issued as
// raw SQLite statements on the company database: per document the number, per line the
// article, warehouse and tax rows read, the stock check and the customer's discount (customer,
// article, special price, family bands), the line stored; the rows the lines post into (stock,
// customer, series, family) read once per document, posted in memory and written once, the
// header stored; for an invoice also the sales-account row, the VAT book, the register's
// customer row, the customer's risk, the invoice and receipt counters, one receipt and its
// collection and the print row. Both sides are first run on a few documents and must leave the
// same rows. PLANTILLAS_CABECERAS sets the number of assignments.

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "TrazaSql.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/vb/MsgBox.h"
#include "sales/GeneracionPlantillas.h"
#include "support/EngineFixture.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An unset, non-numeric, zero or negative PLANTILLAS_CABECERAS gives 1,000. Plan codes take one
// number per hundred assignments, so they keep their three digits up to 100,000.
const int kCabeceras = [] {
    const int n = qEnvironmentVariableIntValue("PLANTILLAS_CABECERAS");
    return n > 0 ? n : 1000;
}();
// Lines per document, and also the number of articles, ART0 to ART4. With quantities 1 to 5 at a
// price of 10, each document has 15 units and a total of 150.
constexpr int kLineas = 5;

// Seeds the company that e has open. Both sides start from this same data, which is what makes
// their tables comparable afterwards. All inserts share one transaction, committed at the end.
void prepara(EmpresaMotor& e, int cabeceras = kCabeceras) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerAlb", "     1"}, {"SerFac", "     1"},
                      {"SerRec", "     1"}, {"SerIva", "1"}, {"SerRF", "N"}});
    e.alta("Pagos", {{"PagCod", "30"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 1.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    e.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamCta", "70000001"}});
    for (int a = 0; a < kLineas; ++a) {
        const QString art = QStringLiteral("ART%1").arg(a);
        e.alta("Articulo", {{"ArtCod", art}, {"ArtIva", "21"}, {"ArtFam", "F1"}, {"ArtBul", 1.0}});
        // The stock is large enough never to run out: at the default size the busiest article
        // gives up 5,000 units.
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", art}, {"AlmSAct", 1e9}, {"AlmSer", "N"},
                           {"AlmCon", 1}, {"AlmPreM", 2.0}});
    }
    for (int c = 0; c < 100; ++c)
        e.alta("Clientes", {{"CliCriterio", "N"}, {"CliCod", QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0'))},
                            {"CliIva", "G"}, {"CliPag", "30"}, {"CliCta", "43000000"},
                            {"CliSEPA", "CORE"}, {"CliPais", "N"}});
    // Spreads the assignments so that no plan and customer pair repeats: number 250 is plan P002
    // with customer C050. At 1,000 assignments each of the 100 customers receives ten documents.
    for (int i = 0; i < cabeceras; ++i)
        e.alta("PlanCab", {{"PCCod", QStringLiteral("P%1").arg(i / 100, 3, 10, QLatin1Char('0'))},
                           {"PCCli", QStringLiteral("C%1").arg(i % 100, 3, 10, QLatin1Char('0'))}});
    // Rounds up so that a partly used plan also gets its lines: 4 assignments need one plan, 1,000
    // need ten.
    for (int p = 0; p < (cabeceras + 99) / 100; ++p)
        for (int a = 0; a < kLineas; ++a)
            e.alta("PlanLin", {{"PLCod", QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0'))},
                               {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", QStringLiteral("ART%1").arg(a)},
                               {"PLDes", "LINEA"}, {"PLCan", 1.0 + a}, {"PLPre", 10.0}});
    t.commit();
}

// The plan and customer ranges take in everything prepara creates. The date has to agree with the
// day number 45422 that the raw side writes.
sales::OpcionesPlantilla opciones() {
    sales::OpcionesPlantilla o;
    o.planti1 = "P000";
    o.planti2 = "P999";
    o.cliente1 = "C000";
    o.cliente2 = "C999";
    o.serie = "A";
    o.fecha = QDate(2024, 5, 10);
    return o;
}

// Times the engine on a newly seeded company in each iteration, with only the generation call
// inside the timer. The handler answers OK to every message box, so none can stop the run, and it
// is removed at the end.
void corre(benchmark::State& state, bool facturas) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<EmpresaMotor>();
        prepara(*e);
        // Stopped before the company is closed: it unhooks itself from the connection.
        std::optional<TrazaSql> traza(std::in_place, "ours", db::sesion().dbEmpresa.impl()->db);
        state.ResumeTiming();
        const sales::ResultadoPlantillas r = facturas ? sales::GeneraFacturasPlantilla(opciones())
                                                      : sales::GeneraAlbaranesPlantilla(opciones());
        state.PauseTiming();
        // Every assignment must have produced a document, otherwise the time is reported as an
        // error.
        if (r.documentos.size() != kCabeceras) state.SkipWithError("documents missing");
        traza->vuelca();
        traza.reset();
        e.reset();
        state.ResumeTiming();
    }
    // Counts documents as items, so the report also gives a rate per document.
    state.SetItemsProcessed(state.iterations() * kCabeceras);
    vb::setMsgBoxHandler({});
}

void BM_PlantillasAlbaranes(benchmark::State& state) { corre(state, false); }
void BM_PlantillasFacturas(benchmark::State& state) { corre(state, true); }

// ---- the same row work as raw SQLite statements --------------------------------------------

using crudo::texto;

// Owns the connection and every statement prepared through p, which hands out borrowed pointers.
// They stay valid until the Sentencias object is destroyed, and callers must not finalize them.
struct Sentencias {
    crudo::Crudo c;
    std::vector<sqlite3_stmt*> todas;
    sqlite3_stmt* p(const std::string& sql) {
        todas.push_back(c.prepara(sql));
        return todas.back();
    }
    ~Sentencias() {
        for (sqlite3_stmt* s : todas) sqlite3_finalize(s);
        sqlite3_close_v2(c.db); // closed once the run's inserts are finalized too
    }
};

// A posted row as read: its id and its posted columns.
struct Fila {
    qint64 id = 0;
    std::vector<double> v;
};

// The row `st` (bound by the caller) finds: its id and the `n` columns after it.
Fila lee(sqlite3_stmt* st, int n) {
    // A missing row throws, because a posting without its row could not be written back. A null
    // column, by contrast, reads as 0.
    if (sqlite3_step(st) != SQLITE_ROW) throw std::runtime_error("posted row not found");
    Fila f{sqlite3_column_int64(st, 0), {}};
    for (int i = 1; i <= n; ++i) f.v.push_back(sqlite3_column_double(st, i));
    // The reset comes after the values are copied, and leaves the statement ready for its next
    // binding.
    sqlite3_reset(st);
    return f;
}

// Writes `f` back through `st` (?1 ... ?n its columns from `desde` on, ?n+1 its id).
void escribe(sqlite3_stmt* st, const Fila& f, size_t desde = 0) {
    // After the loop i is one past the last column, which is where the id goes. With four values
    // and desde at 1, the columns take ?1 to ?3 and the id takes ?4, so the length of f.v has to
    // suit the statement.
    int i = 1;
    for (size_t c = desde; c < f.v.size(); ++c) sqlite3_bind_double(st, i++, f.v[c]);
    sqlite3_bind_int64(st, i, f.id);
    crudo::corre(st);
}

// Right-aligns the number in six characters, 7 becoming five blanks and a 7. Text order then
// equals numeric order, on which the descending search by CabNum depends. Longer numbers are not
// cut.
std::string numeroDe(int n) {
    return QString::number(n).rightJustified(6, ' ').toStdString();
}

// The raw run on the company at `ruta`; with `state`, the statements' preparation and closing
// are left out of its timing. Per document the rows its lines post into (stock, customer,
// series, family) and, for an invoice, its sales-account row and its VAT book are read once,
// take every line in memory and are written once.
void corridaCruda(const QString& ruta, bool facturas, benchmark::State* state) {
    {
        // Held by pointer so that it can be closed at a chosen moment, with the timer paused and
        // after the trace has gone.
        auto s = std::make_unique<Sentencias>();
        s->c.abre(ruta);
        std::optional<TrazaSql> traza(std::in_place, "raw", s->c.db);
        sqlite3_stmt* begin = s->p("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = s->p("COMMIT");
        sqlite3_stmt* cabeceras = s->p("SELECT PCCod, PCCli, PCCon FROM PlanCab ORDER BY PCCod, PCCli, IdPC");
        sqlite3_stmt* lineas = s->p("SELECT PLRef, PLCan, PLPre FROM PlanLin WHERE PLCod = ?1 ORDER BY IdPL");
        // The four columns after rowid are the ones lee takes; the rest are read by the query but
        // not used.
        sqlite3_stmt* cliente = s->p(
            "SELECT rowid, CliRie2A, CliVen5, CliCos5, CliRie3A, CliZon, CliIva, CliAge, CliTar, "
            "CliPag FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* ultimo = s->p(
            "SELECT CabNum FROM Cabece WHERE CabTip = 'C' AND CabDef = ?1 AND CabSer = 'A' ORDER BY "
            "CabNum DESC LIMIT 1");
        sqlite3_stmt* serie = s->p(
            "SELECT rowid, SerVen5, SerCos5, SerAlb, SerFac, SerRec FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* articulo = s->p("SELECT ArtFam, ArtIva, ArtBul FROM Articulo WHERE ArtCod = ?1");
        // The stock row: the stock check and the line's cost and stock, then its posting.
        sqlite3_stmt* almacen = s->p(
            "SELECT rowid, AlmSAct, AlmUS5, AlmPS5, AlmPreM, AlmSer, AlmCon, AlmSMin FROM Almacen "
            "WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* iva = s->p("SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = '21'");
        // The customer's discount (customer, article, special price, family bands).
        sqlite3_stmt* dtoCliente = s->p("SELECT CliDto1, CliTab FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* dtoArticulo = s->p("SELECT ArtDto, ArtFam FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* especial = s->p(
            "SELECT TarEDes FROM TarifasE WHERE TarETip = 'C' AND TarECod = ?1 AND TarERef = ?2");
        sqlite3_stmt* bandas = s->p(
            "SELECT DtoDes, DtoImp1, DtoImp2 FROM DtoFam WHERE DtoCli = ?1 AND DtoFam = 'F1'");
        sqlite3_stmt* familia = s->p("SELECT rowid, FamVen5, FamCos5 FROM Familias WHERE FamCod = ?1");
        // This update and those of the customer, series and family write final values, not
        // increments. That is sound because the rows are read and written under the same BEGIN
        // IMMEDIATE, so nobody else can change them in between.
        sqlite3_stmt* stock = s->p("UPDATE Almacen SET AlmSAct = ?1, AlmUS5 = ?2, AlmPS5 = ?3 WHERE rowid = ?4");
        sqlite3_stmt* cliAlb = s->p(
            "UPDATE Clientes SET CliRie2A = ?1, CliVen5 = ?2, CliCos5 = ?3 WHERE rowid = ?4");
        sqlite3_stmt* cliFac = s->p(
            "UPDATE Clientes SET CliVen5 = ?1, CliCos5 = ?2, CliRie3A = ?3 WHERE rowid = ?4");
        sqlite3_stmt* serAlb = s->p("UPDATE Series SET SerVen5 = ?1, SerCos5 = ?2, SerAlb = ?3 WHERE rowid = ?4");
        sqlite3_stmt* serFac = s->p(
            "UPDATE Series SET SerVen5 = ?1, SerCos5 = ?2, SerFac = ?3, SerRec = ?4 WHERE rowid = ?5");
        sqlite3_stmt* fam = s->p("UPDATE Familias SET FamVen5 = ?1, FamCos5 = ?2 WHERE rowid = ?3");
        // Unlike the other postings this one adds inside SQL, so the row needs no reading
        // beforehand.
        sqlite3_stmt* libroIva = s->p("UPDATE Iva SET IvaBasI = IvaBasI + ?1, IvaCuoI = IvaCuoI + ?2 WHERE IvaCod = '21'");
        // The list names columns that the loop leaves without a value: HisDoc1 in both cases, and
        // HisDoc3 in delivery notes, since only invoices fill it.
        crudo::Alta histo(s->c, "Histo", facturas ? std::initializer_list<std::string>{"HisDoc1"}
                                                  : std::initializer_list<std::string>{"HisDoc1", "HisDoc3"});
        crudo::Alta cab(s->c, "Cabece");
        crudo::Alta factu(s->c, "Factu");
        crudo::Alta recibo(s->c, "Recibos");
        crudo::Alta cobro(s->c, "Cobros");
        crudo::Alta aux(s->c, "CabAux", {"AuxDEsp", "AuxDPie", "AuxRef1", "AuxRef2", "AuxDes", "AuxRetP"});
        if (facturas) s->c.exec("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
        // Timing starts once everything is prepared. The comparison run passes no state and is not
        // timed.
        if (state) state->ResumeTiming();
        // The assignments are copied out first, so no read over PlanCab stays open while the
        // documents commit one by one.
        std::vector<std::pair<std::string, std::string>> lista;
        while (sqlite3_step(cabeceras) == SQLITE_ROW)
            lista.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(cabeceras, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(cabeceras, 1)));
        sqlite3_reset(cabeceras);
        for (const auto& [plan, cl] : lista) {
            crudo::corre(begin);
            texto(cliente, 1, cl);
            // Positions in cli.v follow the query: 0 is CliRie2A, 1 CliVen5, 2 CliCos5 and 3
            // CliRie3A.
            Fila cli = lee(cliente, 4);
            Fila ser = lee(serie, 2);
            const int contadorAlb = int(sqlite3_column_double(serie, 3)); // the counters, as read
            std::string numero;
            if (facturas) {
                // Stepped again because lee has already reset the statement, and a column can be
                // read only while its row is current.
                sqlite3_step(serie);
                numero = numeroDe(int(sqlite3_column_double(serie, 4)));
                sqlite3_reset(serie);
            } else {
                texto(ultimo, 1, "A");
                const int n = std::max(int(crudo::corre(ultimo)) + 1, contadorAlb);
                numero = numeroDe(n);
            }
            double total = 0, bultos = 0;
            texto(lineas, 1, plan);
            // Lines are copied for the same reason as the assignments: the statement is finished
            // before the document's writes begin.
            std::vector<std::pair<std::string, double>> ls;
            while (sqlite3_step(lineas) == SQLITE_ROW)
                ls.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(lineas, 0)),
                                sqlite3_column_double(lineas, 1));
            sqlite3_reset(lineas);
            // Created anew for each document, so the next one reads the rows as this one committed
            // them.
            std::map<std::string, Fila> almacenes, familias;
            for (const auto& [ref, can] : ls) {
                texto(articulo, 1, ref);
                crudo::corre(articulo);
                // A second line of the same article would find the row already in memory, with the
                // stock left by the first. The reference taken below stays valid because std::map
                // does not move its elements.
                auto a = almacenes.find(ref);
                if (a == almacenes.end()) {
                    texto(almacen, 1, ref);
                    a = almacenes.emplace(ref, lee(almacen, 4)).first;
                }
                Fila& alm = a->second;
                // The four discount queries are run for their cost and their results dropped.
                // prepara sets up no discounts, so the line amount needs no correction.
                texto(dtoCliente, 1, cl);
                crudo::corre(dtoCliente);
                texto(dtoArticulo, 1, ref);
                crudo::corre(dtoArticulo);
                texto(especial, 1, cl);
                texto(especial, 2, ref);
                crudo::corre(especial);
                texto(bandas, 1, cl);
                crudo::corre(bandas);
                crudo::corre(iva);
                // The 10 is the price prepara gives every plan line. A quantity of 3 makes 30, and
                // medio is the AlmPreM value read with the stock row.
                const double imp = can * 10, medio = alm.v[3];
                histo.texto("HisTLin", "1");
                histo.texto("HisFam", "F1");
                histo.texto("HisTip", "C");
                // The same loop serves both kinds of document: invoice lines are stored as Z, F
                // and FAC, delivery note lines as A, A and ALB.
                histo.texto("HisEst", facturas ? "Z" : "A");
                histo.texto("HisDef", facturas ? "F" : "A");
                histo.texto("HisLin", facturas ? "FAC" : "ALB");
                // 45422 is 2024-05-10 as days counted from 1899-12-30, the date set in opciones.
                histo.numero("HisFec", 45422);
                histo.numero("HisFec2", 45422);
                histo.texto("HisTMov", "SF");
                histo.texto("HisPer", cl);
                histo.texto("HisDoc2", numero);
                if (facturas) histo.texto("HisDoc3", numero);
                histo.texto("HisSer", "A");
                histo.texto("HisAlm", "A1");
                histo.texto("HisRef", ref);
                histo.texto("HisDes", "LINEA");
                histo.numero("HisCan", can);
                histo.numero("HisPre", 10);
                histo.numero("HisImp", imp);
                histo.numero("HisMed", medio);
                // Stores the stock before this line, so it has to come ahead of the subtraction
                // below.
                histo.numero("HisAct", alm.v[0]);
                histo.numero("HisIva", 21);
                histo.corre();
                // The postings, in memory.
                alm.v[0] -= can;
                alm.v[1] += can;
                alm.v[2] += imp;
                // Only delivery notes add to CliRie2A, line by line and before tax. An invoice
                // adds its amount with tax to CliRie3A, once, after the lines.
                if (!facturas) cli.v[0] += imp;
                cli.v[1] += imp;
                // Cost is quantity times medio. The same figure goes to the customer, the series
                // and the family, so the three stay in step.
                cli.v[2] += can * medio;
                ser.v[0] += imp;
                ser.v[1] += can * medio;
                auto f = familias.find("F1");
                if (f == familias.end()) {
                    texto(familia, 1, "F1");
                    f = familias.emplace("F1", lee(familia, 2)).first;
                }
                f->second.v[0] += imp;
                f->second.v[1] += can * medio;
                total += imp;
                bultos += can;
            }
            // Each posted row written once.
            for (auto& [ref, fila] : almacenes) {
                // Dropping AlmPreM also places the id: with three values escribe binds it to ?4,
                // where the update expects it. A fourth value would push it out to ?5.
                fila.v.resize(3); // the rest is read, not written
                escribe(stock, fila);
            }
            for (auto& [codigo, fila] : familias) escribe(fam, fila);
            cab.texto("CabTip", "C");
            cab.texto("CabEst", facturas ? "Z" : "A");
            cab.texto("CabDef", facturas ? "F" : "A");
            cab.texto("CabPer", cl);
            cab.texto("CabNum", numero);
            cab.numero("CabFec", 45422);
            cab.texto("CabSer", "A");
            cab.texto("CabFac", facturas ? numero : "");
            cab.texto("CabPag", "30");
            cab.numero("CabPre", 45422);
            cab.numero("CabBul", bultos);
            cab.numero("CabTot", total);
            cab.corre();
            if (facturas) {
                // For the seeded lines the tax is 150 * 0.21 = 31.5 and the invoice comes to
                // 181.5.
                const double cuota = total * 0.21, neto = total + cuota;
                // The sales-account row and the VAT book of the invoice's lines.
                factu.texto("FacTip", "F");
                factu.texto("FacEst", "Z");
                factu.texto("FacCta", "70000001");
                factu.texto("FacCli", cl);
                factu.texto("FacPag", "F1");
                factu.texto("FacSer", "A");
                factu.texto("FacNum", numero);
                factu.numero("FacFec", 45422);
                factu.texto("FacPro", "F");
                factu.texto("FacCob", "I");
                factu.numero("FacBru", total);
                factu.corre();
                sqlite3_bind_double(libroIva, 1, total);
                sqlite3_bind_double(libroIva, 2, cuota);
                crudo::corre(libroIva);
                // The register's customer row.
                factu.texto("FacTip", "C");
                factu.texto("FacEst", "Z");
                factu.texto("FacSer", "A");
                factu.texto("FacNum", numero);
                factu.numero("FacFec", 45422);
                factu.texto("FacCli", cl);
                factu.texto("FacCta", "43000000");
                factu.texto("FacPag", "30");
                factu.texto("FacPro", "F");
                factu.texto("FacCob", "I");
                factu.numero("FacBru", total);
                // A single tax rate means a single base, so base plus tax gives the net: 150 +
                // 31.5 = 181.5.
                factu.numero("FacBas1", total);
                factu.numero("FacIva1", 21);
                factu.numero("FacCuoI1", cuota);
                factu.numero("FacNet", neto);
                factu.numero("FacNetP", neto);
                factu.corre();
                // Has to precede the write of the customer row further down, which carries this
                // value to the table.
                cli.v[3] += neto;
                // The receipt number is a counter separate from the invoice number. It is read
                // here in the document's transaction and advanced in the same one.
                sqlite3_step(serie);
                const int rec = int(sqlite3_column_double(serie, 5));
                sqlite3_reset(serie);
                const std::string r = numeroDe(rec);
                recibo.texto("RecEst", "Z");
                recibo.texto("RecCli", cl);
                recibo.texto("RecSer", "A");
                recibo.texto("RecFac", numero);
                recibo.numero("RecFec", 45422);
                // 45453 is 31 days after the invoice date, 2024-06-10. The collection and the
                // print row repeat it and must agree with it.
                recibo.numero("RecVto", 45453);
                recibo.numero("RecImp", neto);
                recibo.texto("RecRec", r);
                recibo.corre();
                cobro.texto("CobCli", cl);
                cobro.texto("CobSer", "A");
                cobro.texto("CobFac", numero);
                cobro.numero("CobFec", 45422);
                cobro.numero("CobNet", neto);
                // The collection carries the same number as the receipt, along with the same
                // customer, series and invoice, and that ties the two rows together.
                cobro.texto("CobRec", r);
                cobro.numero("CobVto", 45453);
                cobro.numero("CobImp", neto);
                cobro.texto("CobTip", "C");
                cobro.texto("CobRem", "..");
                cobro.texto("CobEst", "I");
                cobro.texto("CobSEPA", "CORE");
                cobro.corre();
                // Starts at 1 because cliFac has no place for CliRie2A, which an invoice leaves
                // unchanged.
                escribe(cliFac, cli, 1);
                sqlite3_bind_double(serFac, 1, ser.v[0]);
                sqlite3_bind_double(serFac, 2, ser.v[1]);
                // atoi skips the leading blanks, so the padded 7 becomes 8 and is padded again
                // before it is stored.
                texto(serFac, 3, numeroDe(std::atoi(numero.c_str()) + 1));
                texto(serFac, 4, numeroDe(rec + 1));
                sqlite3_bind_int64(serFac, 5, ser.id);
                crudo::corre(serFac);
                // The print row.
                aux.texto("AuxUsu", "PRUEBAS");
                aux.texto("AuxTip", "C");
                aux.texto("AuxDef", "F");
                aux.texto("AuxEst", "Z");
                aux.texto("AuxSer", "A");
                aux.texto("AuxPer", cl);
                aux.texto("AuxNum", numero);
                aux.texto("AuxFac", numero);
                aux.numero("AuxFec", 45422);
                aux.numero("AuxFecF", 45422);
                aux.texto("AuxSel", "S");
                aux.texto("AuxPag", "30");
                aux.numero("AuxBru", total);
                aux.numero("AuxBas1", total);
                aux.numero("AuxIva1", 21);
                aux.numero("AuxCuo1", cuota);
                aux.numero("AuxNet", neto);
                // The whole invoice falls due in one payment, so the first due date takes the full
                // 181.5.
                aux.numero("AuxFec1", 45453);
                aux.numero("AuxImp1", neto);
                aux.numero("AuxNetP", neto);
                aux.corre();
            } else {
                // Leaves out CliRie3A, which delivery notes do not touch, and so puts the id at ?4
                // of cliAlb.
                cli.v.resize(3);
                escribe(cliAlb, cli);
                sqlite3_bind_double(serAlb, 1, ser.v[0]);
                sqlite3_bind_double(serAlb, 2, ser.v[1]);
                texto(serAlb, 3, numeroDe(std::atoi(numero.c_str()) + 1));
                sqlite3_bind_int64(serAlb, 4, ser.id);
                crudo::corre(serAlb);
            }
            // Closes the document as a unit: its lines, header, postings and counters are all
            // stored or none are.
            crudo::corre(commit);
        }
        // Stops the timer before the closing work. The caller starts it again, so pauses and
        // resumes stay paired.
        if (state) state->PauseTiming();
        if (state) traza->vuelca();
        // The trace is hooked to the connection, so it has to go before the connection does.
        traza.reset();
        // The crudo::Alta inserts are still alive at this point and end with the block. The
        // destructor uses sqlite3_close_v2 because it accepts that and puts off the real close
        // until they are finalized.
        s.reset();
    }
}

// Seeds a file through the engine and runs the raw side on it. corridaCruda is entered with the
// timer paused and returns with it paused, so only its document loop is measured.
void trabajoCrudo(benchmark::State& state, bool facturas) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        {
            // The inner scope closes the engine before the raw connection opens the same file.
            EmpresaMotor e(ruta);
            prepara(e);
        }
        corridaCruda(ruta, facturas, &state);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras);
}

void BM_CrudoAlbaranes(benchmark::State& state) { trabajoCrudo(state, false); }
void BM_CrudoFacturas(benchmark::State& state) { trabajoCrudo(state, true); }

// Both sides first on a few documents: they must leave the same rows in every table.
bool mismasFilas(bool facturas) {
    // Four assignments make one plan for customers C000 to C003, enough for each kind of posting
    // to be compared without a noticeable wait.
    constexpr int n = 4;
    QTemporaryDir dir;
    const QString ruta = dir.filePath("crudo.db");
    {
        EmpresaMotor e(ruta);
        prepara(e, n);
    }
    corridaCruda(ruta, facturas, nullptr);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    // The engine works on a company of its own, seeded the same way. It stays alive until the two
    // files have been compared.
    auto e = std::make_unique<EmpresaMotor>();
    prepara(*e, n);
    if (facturas)
        sales::GeneraFacturasPlantilla(opciones());
    else
        sales::GeneraAlbaranesPlantilla(opciones());
    vb::setMsgBoxHandler({});
    // An empty text means no table differs; otherwise it is the description printed below.
    const std::string d = crudo::tablasDistintas(e->ruta(), ruta);
    if (!d.empty())
        std::fprintf(stderr, "the raw side leaves other rows than ours (%s):\n%s",
                     facturas ? "invoices" : "delivery notes", d.c_str());
    return d.empty();
}

} // namespace

// One iteration per repetition, since each one seeds a whole company outside the timer. The three
// repetitions show the spread.
BENCHMARK(BM_PlantillasAlbaranes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CrudoAlbaranes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlantillasFacturas)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CrudoFacturas)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    // Must be set before QApplication is built, which is when Qt picks its platform. A value
    // already in the environment is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Both checks are evaluated before the test below, so a mismatch in delivery notes does not
    // hide one in invoices. If either fails, nothing is timed and the program returns 1.
    const bool albaranesIguales = mismasFilas(false), facturasIguales = mismasFilas(true);
    if (!albaranesIguales || !facturasIguales) return 1;
    // Pairs each engine benchmark with its raw counterpart by registered name, before the run
    // starts.
    bench::razon("plantillas: 1.000 albaranes de 5 líneas", "BM_PlantillasAlbaranes", "BM_CrudoAlbaranes");
    bench::razon("plantillas: 1.000 facturas de 5 líneas", "BM_PlantillasFacturas", "BM_CrudoFacturas");
    return bench::ejecuta(argc, argv);
}
