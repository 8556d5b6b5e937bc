// A delivery-note run (FEmiAlb) of 2,000 notes of 5 lines (50 customers): the print buffer
// filled by the engine next to the same reads and inserts as raw SQLite statements, and the
// delivery-note model (Normal.Alb) laid out and written to PDF from that buffer next to raw
// SQLite reading the rows the model reads and Qt's PDF writer writing the same pages the same
// way. ALBARANES_PDF_NOTAS sets the number of notes.

#include "PaginasQt.h"
#include "Ratio.h"
#include "platform/db/Collation.h"
#include "support/EmpresaPrueba.h"

#include "CrudoSqlite.h"

#include "engine/Calcul.h"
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

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// Falls back to 2000 when the variable is unset, not a number, zero or negative. The line count
// follows from it, five per note, so 2000 notes mean 10,000 lines.
int notas()
{
    const char* env = std::getenv("ALBARANES_PDF_NOTAS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 2000;
}

// Test company, filled tables, loaded model and the request to print it, shared by the four
// benchmarks. The raw handle is closed in the destructor body, which runs before emp and its
// database are released.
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
        // Note i goes to customer i % 50 and gets number i + 1, padded with blanks to six
        // characters. The padding makes text order agree with numeric order: "     9" sorts before
        // "    10".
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
        // Committed before the raw connection is opened, so that it finds the rows. As the buffer
        // is filled here, the two PDF benchmarks do not depend on an emission having been run
        // first.
        t.commit();
        def = report::loadDefinition(emp->carpetaDatos() + QStringLiteral("/Modelos/Normal.Alb"));
        const QString u = report::formulaLiteral(db::sesion().UsuarioActual);
        // A range from the user to the same user amounts to equality, so just this user's buffer
        // rows are printed.
        req.selection = QStringLiteral("{CabAux.AuxUsu} in %1 to %1").arg(u);
        req.formulas[QStringLiteral("AValorado")] = QStringLiteral("'S'");
        report::DaoDataSource src(db);
        // Built from the same definition and request as the report, so the raw benchmark reads
        // with the very SQL and values the model would use, not with a hand-written copy.
        query = report::buildQuery(def, src, req);
        // Reading is all the page benchmark needs from this handle. The raw emission, which
        // writes, opens a connection of its own.
        raw = crudo::abreConOrden(db.path(), SQLITE_OPEN_READONLY);
    }
    ~Fixture() { sqlite3_close(raw); }
};

// The first caller pays for filling the tables; the benchmarks call it ahead of their loops so
// that this is not measured.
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
        // Runs once, on the first call: the model is laid out by the report engine and the result
        // turned into placed pages that later calls reuse.
        Fixture& f = fixture();
        report::DaoDataSource src(f.emp->base());
        return bench::colocaPaginas(report::runReport(f.def, src, f.req));
    }());
    return c;
}

void BM_QtPaginasAlbaranes(benchmark::State& state)
{
    Fixture& f = fixture();
    // Fetched before the loop on purpose. A first call inside it would add the query and the
    // layout of the report to the time of Qt's writer.
    const bench::PaginasColocadas& c = colocado();
    const QByteArray sql = f.query.sql.toUtf8();
    const QString pdf = f.dir.filePath(QStringLiteral("qt.pdf"));
    for (auto _ : state) {
        // The rows are read again in each pass although the pages are already placed, so that the
        // raw side also bears the cost of getting its data.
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
        // Everything from the query to the finished file is timed, including the release of the
        // document at the end of the pass.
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
    // ContextoDocumento::actual() takes no arguments, so the kind of document has to be in the
    // session before the loop. The values 'C', 'A' and 'A' are the type, class and series of the
    // headers in the fixture.
    s.ProgramaActivo = QStringLiteral("PEMIALB");
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = QStringLiteral("A");
    for (auto _ : state) {
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        // The lower number is padded to six characters like CabNum; an unpadded "1" would sort
        // after the blank-padded numbers and leave notes out.
        engine::PreparaEmision(ctx, QStringLiteral("C000"), QStringLiteral("C049"), QStringLiteral("     1"),
                               QStringLiteral("999999"), QDate(2025, 1, 1), QDate(2025, 12, 31));
    }
    // Read after the loop, so it costs no measured time. The raw benchmark publishes the same two
    // counters, and a difference between them means that the two did not do the same work.
    dao::Recordset rs = f.emp->base().openRecordset(
        QStringLiteral("SELECT COUNT(*), SUM(AuxNet) FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    state.counters["filas"] = rs[0].toInt();
    state.counters["neto"] = rs[1].toDouble();
}

// The same rows with raw SQLite: the user's rows deleted, the headers of the range walked in
// key order with their lines, one buffer row written per note with the columns the engine
// writes (header fields, payment term and its name, discounts, the five VAT slots, withholding,
// total, advance and the company block), in one transaction. The master rows the totals read
// (series, customers, warehouse rows of the lines, payment terms, withholdings, the tax code of
// carriage and expenses) are read once per run, as the program does, and only when the note
// names them.
void BM_PreparaEmisionSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3* db = nullptr;
    db = crudo::abreConOrden(f.emp->base().path(), SQLITE_OPEN_READWRITE);
    const std::string usuario = db::sesion().UsuarioActual.toStdString();
    // Compiles a statement or throws with SQLite's message and the SQL text, so a wrong column
    // name stops the run instead of giving a fast, empty result. The caller has to finalize what
    // it gets.
    const auto prepara = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
        return st;
    };
    // Turns NULL into an empty string and copies the text, because the pointer from SQLite is
    // valid only until the statement is stepped, reset or finalized.
    const auto col = [](sqlite3_stmt* st, int i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    // These 34 columns set the order in which the values are bound further down. A column added or
    // moved here needs the same change in the placeholders and in the binds.
    std::string cols = "AuxUsu, AuxTip, AuxEst, AuxDef, AuxPer, AuxNum, AuxSer, AuxFac, AuxFec, "
                       "AuxFecF, AuxSel, AuxMar, AuxPag, AuxNPag, AuxEnv, AuxFis, AuxBru, AuxPEsp, "
                       "AuxPPie, AuxDEsp, AuxDPie, AuxPor, AuxGas, AuxNet, AuxEnt, AuxRetP, "
                       "AuxRetI, AuxNetP, AuxEmpNom, AuxEmpDom, AuxEmpPob, AuxEmpPro, AuxEmpPos, "
                       "AuxEmpCif";
    std::string qs = "?";
    for (int i = 1; i < 34; ++i)
        qs += ",?";
    // Adds 25 columns grouped by name and not by slot: the five bases are parameters 35 to 39, the
    // five AuxIva 40 to 44, and so on up to 59.
    for (const char* p : {"AuxBas", "AuxIva", "AuxCuo", "AuxRec", "AuxCuoR"})
        for (int n = 1; n <= 5; ++n) {
            cols += std::string(", ") + p + std::to_string(n);
            qs += ",?";
        }
    const std::string insercion = "INSERT INTO CabAux (" + cols + ") VALUES (" + qs + ")";
    // Uses the engine's own rounding, so that a difference in cents cannot come from a different
    // rule.
    const auto redondea = [](double v) { return engine::RedondeaDecimales(v, "2", engine::RedondeoImporte); };
    using crudo::Hueco;
    for (auto _ : state) {
        // IMMEDIATE takes the write lock at once and not at the first change, and a single
        // transaction spares a commit per note.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* del = prepara("DELETE FROM CabAux WHERE AuxUsu = ?");
        crudo::texto(del, 1, usuario);
        sqlite3_step(del);
        sqlite3_finalize(del);
        // The order by customer and number must be the same as that of the lines below, since both
        // results are walked side by side. The col() and column_double() calls in the loop use the
        // positions of this list.
        sqlite3_stmt* cab = prepara(
            "SELECT CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabPag, "
            "CabDEsp, CabPor, CabGas, CabEnt, CabEnv, CabFis, CabRet FROM Cabece WHERE CabTip = 'C' "
            "AND CabDef = 'A' AND CabSer = 'A' AND CabPer >= 'C000' AND CabPer <= 'C049' "
            "ORDER BY CabTip, CabDef, CabSer, CabPer, CabNum");
        // The lines of the range in the headers' order, walked beside them (as ours reads
        // them, a batch of headers at a time, in one walk here).
        sqlite3_stmt* lin = prepara(
            "SELECT HisTLin, HisImp, HisIva, HisRec, HisAlm, HisRef, HisPre, HisCan, HisDto, HisPer, "
            "HisDoc2 FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' AND HisSer = 'A' AND HisPer >= "
            "'C000' AND HisPer <= 'C049' ORDER BY HisTip, HisDef, HisSer, HisPer, HisDoc2, HisFec, "
            "IdHis");
        // Places the current line relative to a note: negative if it sorts before, 0 if it belongs
        // to it, positive if it comes after. The customer decides and the number breaks ties. It
        // reads the current row of lin, so it may be called only while hayLinea is true.
        const auto comparaLinea = [&](const std::string& per, const std::string& num) {
            const auto cmp = [&](int i, const std::string& v) {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(lin, i));
                // Has to order text just as the ORDER BY of the two queries does; with another
                // comparison the walk could take a line for an earlier one and drop it.
                return dao::compareTextUtf8(t ? t : "", sqlite3_column_bytes(lin, i), v.data(),
                                            int(v.size()));
            };
            const int c = cmp(9, per);
            return c != 0 ? c : cmp(10, num);
        };
        // Loads the first line ahead of the loop. From here on hayLinea means that lin stands on a
        // row not yet used.
        bool hayLinea = sqlite3_step(lin) == SQLITE_ROW;
        sqlite3_stmt* cli = prepara("SELECT CliDto3, CliIva, CliDia1, CliDia2, CliMes FROM Clientes WHERE CliCod = ?");
        sqlite3_stmt* ser = prepara("SELECT SerIva FROM Series WHERE SerCod = ?");
        // The columns of Pagos are taken by position: 1 is the name and 2 the percentage for the
        // advance, so this depends on the column order of the table.
        sqlite3_stmt* pag = prepara("SELECT * FROM Pagos WHERE PagCod = ?");
        sqlite3_stmt* ret = prepara("SELECT RetePor FROM Rete WHERE ReteCod = ?");
        sqlite3_stmt* iva = prepara("SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = ?");
        sqlite3_stmt* alm = prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = ? AND AlmArt = ?");
        sqlite3_stmt* ins = prepara(insercion.c_str());
        // These caches are declared inside the pass, so each pass reads the master rows afresh and
        // none profits from the one before. Codes not found are kept too and are not searched for
        // again.
        std::unordered_map<std::string, bool> series, almacenes;
        std::unordered_map<std::string, std::pair<double, std::string>> clientes;
        std::unordered_map<std::string, std::pair<std::string, double>> pagos;
        std::unordered_map<std::string, double> retenciones;
        std::optional<std::pair<double, double>> portes;
        while (sqlite3_step(cab) == SQLITE_ROW) {
            const std::string per = col(cab, 3), num = col(cab, 4), serie = col(cab, 6);
            const std::string pago = col(cab, 8), rete = col(cab, 15);
            // SQLite reads NULL as 0 here, so a header without discount, carriage or expenses
            // needs no special case.
            const double pEsp = sqlite3_column_double(cab, 9);
            const double por = sqlite3_column_double(cab, 10), gas = sqlite3_column_double(cab, 11);
            auto s1 = series.find(serie);
            if (s1 == series.end()) {
                crudo::texto(ser, 1, serie);
                // A series not on file keeps the VAT, as the totals do.
                s1 = series.emplace(serie, sqlite3_step(ser) != SQLITE_ROW || col(ser, 0) == "1").first;
                sqlite3_reset(ser);
            }
            const bool conIva = s1->second;
            auto c1 = clientes.find(per);
            if (c1 == clientes.end()) {
                crudo::texto(cli, 1, per);
                std::pair<double, std::string> v{0, ""};
                // A customer not on file counts as having no discount and a blank regime.
                if (sqlite3_step(cli) == SQLITE_ROW) v = {sqlite3_column_double(cli, 0), col(cli, 1)};
                sqlite3_reset(cli);
                c1 = clientes.emplace(per, v).first;
            }
            const double pPie = c1->second.first;
            const std::string& regimen = c1->second.second;
            // Five empty slots for every note; nothing may carry over from the previous one.
            std::array<Hueco, 5> h{};
            const auto acumula = [&](double a, double p, double r) {
                crudo::acumulaHueco(h, conIva, regimen, a, p, r);
            };
            double bruto = 0;
            // Lines that sort before this header have no header of their own. Without skipping
            // them the walk would stay stuck on the first one and no later note would get its
            // lines.
            while (hayLinea && comparaLinea(per, num) < 0)
                hayLinea = sqlite3_step(lin) == SQLITE_ROW;
            // Stops at the first line of another note and leaves it current, ready for the next
            // header. Each line is thus read once in the whole run.
            for (; hayLinea && comparaLinea(per, num) == 0; hayLinea = sqlite3_step(lin) == SQLITE_ROW) {
                double a = sqlite3_column_double(lin, 1);
                const std::string tipoLinea = col(lin, 0);
                if (tipoLinea == "1" && a != 0) {
                    // The separator keeps different pairs apart: without it warehouse "1" with
                    // article "23" and warehouse "12" with article "3" would share a key.
                    const std::string clave = col(lin, 4) + '\x1f' + col(lin, 5);
                    auto a1 = almacenes.find(clave);
                    if (a1 == almacenes.end()) {
                        crudo::texto(alm, 1, col(lin, 4));
                        crudo::texto(alm, 2, col(lin, 5));
                        a1 = almacenes.emplace(clave, sqlite3_step(alm) == SQLITE_ROW && sqlite3_column_int(alm, 0) != 0)
                                 .first;
                        sqlite3_reset(alm);
                    }
                    // When AlmIva is set the stored amount is replaced by one worked out from the
                    // price with the tax taken out. A price of 121 at 21 % gives 100; two units
                    // make 200, and a line discount of 10 % leaves 180.
                    if (a1->second) {
                        const double t = sqlite3_column_double(lin, 2);
                        const double neto =
                            100.0 * sqlite3_column_double(lin, 6) / (100.0 + t) * sqlite3_column_double(lin, 7);
                        a = redondea(neto - sqlite3_column_double(lin, 8) * neto / 100.0);
                    }
                }
                // The gross adds the line before the note's discounts. These are then applied one
                // on the other: 100 less 10 % is 90, and 5 % off that gives 85.5, the amount that
                // goes to the tax slots.
                bruto += a;
                if (pEsp != 0) a -= a * pEsp / 100;
                if (pPie != 0) a -= a * pPie / 100;
                // Lines of type "3" count in the gross but reach no tax slot, and so are not in
                // the total, which is added up from the slots.
                if (tipoLinea != "3") acumula(a, sqlite3_column_double(lin, 2), sqlite3_column_double(lin, 3));
            }
            // Carriage and expenses under the company's tax code.
            if (!portes) {
                // Set to zeros before the lookup, so that a missing row still marks the rates as
                // read and the query is not repeated for the next note.
                portes.emplace(0, 0);
                crudo::texto(iva, 1, "");
                if (sqlite3_step(iva) == SQLITE_ROW)
                    portes = {sqlite3_column_double(iva, 0), sqlite3_column_double(iva, 1)};
                sqlite3_reset(iva);
            }
            // Both amounts enter the slots after the lines, undiscounted, and stay out of the
            // gross on which the withholding is worked out.
            acumula(por, portes->first, portes->second);
            acumula(gas, portes->first, portes->second);
            std::string nombrePago;
            double pagEnt = 0;
            if (!pago.empty()) {
                auto p1 = pagos.find(pago);
                if (p1 == pagos.end()) {
                    crudo::texto(pag, 1, pago);
                    std::pair<std::string, double> v{"", 0};
                    if (sqlite3_step(pag) == SQLITE_ROW) v = {col(pag, 1), sqlite3_column_double(pag, 2)};
                    sqlite3_reset(pag);
                    p1 = pagos.emplace(pago, v).first;
                }
                nombrePago = p1->second.first;
                pagEnt = p1->second.second;
            }
            double retP = 0;
            if (!rete.empty()) {
                auto r1 = retenciones.find(rete);
                if (r1 == retenciones.end()) {
                    crudo::texto(ret, 1, rete);
                    double v = 0;
                    if (sqlite3_step(ret) == SQLITE_ROW) v = sqlite3_column_double(ret, 0);
                    sqlite3_reset(ret);
                    r1 = retenciones.emplace(rete, v).first;
                }
                retP = r1->second;
            }
            double suma = 0;
            // Each part is rounded before it is added, so the total equals the sum of the figures
            // stored in the row. A base of 10.10 at 21 % gives 2.121, stored as 2.12, and a total
            // of 12.22.
            for (Hueco& x : h) {
                x.base = redondea(x.base);
                x.cuota = redondea(x.cuota);
                x.cuotaRec = redondea(x.cuotaRec);
                suma += x.base + x.cuota + x.cuotaRec;
            }
            // Taken on the gross, before the note's discounts: 15 % of 200 is 30 even if the
            // discounts lower the taxed base.
            const double retI = redondea(retP * bruto / 100);
            // One counter runs through all the binds, so their order must follow the column list
            // exactly. SQLite numbers parameters from 1.
            int b = 1;
            for (const std::string& v : {usuario, col(cab, 0), col(cab, 1), col(cab, 2), per, num, serie, col(cab, 7)})
                crudo::texto(ins, b++, v);
            // The date of the note fills both AuxFec and AuxFecF.
            sqlite3_bind_double(ins, b++, sqlite3_column_double(cab, 5));
            sqlite3_bind_double(ins, b++, sqlite3_column_double(cab, 5));
            crudo::texto(ins, b++, "S");
            sqlite3_bind_int(ins, b++, 0);
            crudo::texto(ins, b++, pago);
            crudo::texto(ins, b++, nombrePago);
            crudo::texto(ins, b++, col(cab, 13));
            crudo::texto(ins, b++, col(cab, 14));
            // The second discount is worked out on what the first leaves: with 200, 10 % and 5 %
            // the amounts are 20 and 180 * 5 / 100 = 9.
            const double dEsp = bruto * pEsp / 100;
            // Goes from AuxBru to AuxNetP. AuxNet is the total less the withholding, while
            // AuxNetP, the last value, is the total before it; the advance is a percentage of that
            // same total.
            for (double v : {bruto, pEsp, pPie, dEsp, (bruto - dEsp) * pPie / 100, por, gas, suma - retI,
                             suma * pagEnt / 100, retP, retI, suma})
                sqlite3_bind_double(ins, b++, v);
            for (const char* v : {"EMPRESA DE PRUEBAS", "", "", "", "", "B50000000"})
                crudo::texto(ins, b++, v);
            // At this point b is 35, the first slot column. The steps of five match the grouping
            // by name in the column list, so slot k fills parameters 35 + k, 40 + k, 45 + k, 50 +
            // k and 55 + k.
            for (int k = 0; k < 5; ++k) {
                sqlite3_bind_double(ins, b + k, h[size_t(k)].base);
                sqlite3_bind_double(ins, b + 5 + k, h[size_t(k)].iva);
                sqlite3_bind_double(ins, b + 10 + k, h[size_t(k)].cuota);
                sqlite3_bind_double(ins, b + 15 + k, h[size_t(k)].rec);
                sqlite3_bind_double(ins, b + 20 + k, h[size_t(k)].cuotaRec);
            }
            sqlite3_step(ins);
            // SQLite refuses new binds on a statement that has been stepped and not reset. Old
            // values would survive the reset, but all 59 are bound again for the next note.
            sqlite3_reset(ins);
        }
        // Ends the open reads before the commit. The connection could not be closed either while a
        // statement remained unfinalized.
        for (sqlite3_stmt* st : {cab, lin, cli, ser, pag, ret, iva, alm, ins})
            sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The same rows and figures as the engine's run.
    sqlite3_stmt* cuenta = nullptr;
    // Run after the commit and outside the loop, as a check that is not part of the time.
    sqlite3_prepare_v2(db, "SELECT COUNT(*), SUM(AuxNet) FROM CabAux WHERE AuxUsu = ?", -1, &cuenta, nullptr);
    crudo::texto(cuenta, 1, usuario);
    if (sqlite3_step(cuenta) == SQLITE_ROW) {
        state.counters["filas"] = sqlite3_column_int(cuenta, 0);
        state.counters["neto"] = sqlite3_column_double(cuenta, 1);
    }
    sqlite3_finalize(cuenta);
    sqlite3_close(db);
}

// The order matters: the two PDF benchmarks come first and print the buffer written by the
// fixture, before the emission benchmarks replace this user's rows with their own.
BENCHMARK(BM_ModeloAlbaranesPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_QtPaginasAlbaranes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PreparaEmision)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PreparaEmisionSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which chooses the platform plugin as it is constructed;
    // with "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // fonts for the layout and the PDF
    // Pairs a benchmark with its raw counterpart by function name, so renaming a function means
    // changing the text here as well.
    bench::razon("emisión de albaranes (" + std::to_string(notas()) + " albaranes de 5 líneas): buffer de impresión",
                 "BM_PreparaEmision", "BM_PreparaEmisionSqlite");
    bench::razon("la misma emisión: el modelo de albarán a PDF (raw: Qt escribe las mismas páginas)",
                 "BM_ModeloAlbaranesPdf", "BM_QtPaginasAlbaranes");
    return bench::ejecuta(argc, argv);
}
