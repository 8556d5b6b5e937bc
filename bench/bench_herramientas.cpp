// The VAT adaptation's rewrite of the documents (100,000 headers of five lines: 500,000 lines,
// a third of the notes invoiced with their links, general, surcharge and exempt customers)
// and a customer's code change over a 500,000-row movement history, next to the same reads
// and updates issued as raw SQLite statements (prepared, one transaction) on the same company
// database. HERRAMIENTAS_CABECERAS sets the number of headers.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"
#include "tools/CambioIva.h"
#include "tools/ProcesoLargo.h"
#include "tools/TraspasoCodigos.h"

namespace {

// An unset or non-numeric variable reads as 0, so that, zero and negative values all fall back to
// 100,000.
const int kCabeceras = [] {
    const int n = qEnvironmentVariableIntValue("HERRAMIENTAS_CABECERAS");
    return n > 0 ? n : 100000;
}();
constexpr int kLineas = 5;
constexpr int kClientes = 5;

using crudo::corre;
using crudo::texto;

// The customer repeats every five documents: cli(7) gives "C2".
std::string cli(int i) { return "C" + std::to_string(i % kClientes); }
// Pads the one-based number to six characters: d = 0 gives "000001" and d = 99999 gives "100000".
// d + 1 must have at most six digits, because 6 - s.size() is unsigned and would wrap round to a
// huge fill length.
std::string num(int d) {
    std::string s = std::to_string(d + 1);
    return std::string(6 - s.size(), '0') + s;
}

// The model company, written raw once; each repetition works on a copy.
QString modelo() {
    // Both statics live until the process ends, so the model file outlasts the repetitions; a
    // filled path means it has already been built.
    static QTemporaryDir dir;
    static QString ruta;
    if (!ruta.isEmpty()) return ruta;
    ruta = dir.filePath("modelo.mdb");
    { EmpresaMotor e(ruta); }
    // The engine's object lives only for the block above, so it is gone before the raw connection
    // opens the same file.
    crudo::Crudo c;
    c.abre(ruta);
    c.exec("BEGIN");
    for (int i = 0; i < kClientes; ++i) {
        // C1 gets R, C2 gets E, and C0, C3 and C4 get G.
        const std::string iva = i == 1 ? "R" : i == 2 ? "E" : "G";
        c.exec(("INSERT INTO Clientes (CliCod, CliNom, CliIva, CliPais, CliCriterio) VALUES ('" + cli(i) +
                "', 'CLIENTE', '" + iva + "', 'N', 'N')").c_str());
    }
    // These are the old rates that the raw UPDATE statements test for; with other values here
    // their WHERE clauses would match nothing.
    c.exec("INSERT INTO Iva (IvaCod, IvaPor, IvaRec) VALUES ('ORDINA', 18, 4)");
    c.exec("INSERT INTO Iva (IvaCod, IvaPor, IvaRec) VALUES ('REDUCI', 8, 1)");
    sqlite3_stmt* cab = c.prepara(
        "INSERT INTO Cabece (CabTip, CabDef, CabEst, CabSer, CabPer, CabNum, CabFec, CabFac, CabIva) "
        "VALUES ('C', 'A', ?1, 'A', ?2, ?3, ?4, ?5, ?6)");
    sqlite3_stmt* his = c.prepara(
        "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisPer, HisDoc2, "
        "HisFec, HisAlm, HisRef, HisIva, HisRec, HisCan) VALUES ('C', 'A', ?1, 'ALB', '1', 'SF', 'A', ?2, "
        "?3, ?4, '01', ?5, ?6, ?7, 1)");
    // ?2 fills both EmiAlb and EmiFac, so a note and its invoice carry the same number.
    sqlite3_stmt* emi = c.prepara(
        "INSERT INTO EmiFac (EmiTip, EmiDef, EmiSer, EmiCli, EmiAlb, EmiFac) VALUES ('C', 'A', 'A', ?1, ?2, ?2)");
    // The cycles of 3 (invoiced), 2 (date) and 5 (customer) share no factor, so 30 consecutive
    // headers cover all 30 combinations.
    for (int d = 0; d < kCabeceras; ++d) {
        const bool facturado = d % 3 == 0;
        // Even headers fall before 1 September 2012, when Spain's VAT rates changed, and odd ones
        // after it, so the rules meet both sides of the date.
        const std::string fecha = d % 2 ? "2012-09-03" : "2012-08-27";
        texto(cab, 1, facturado ? "F" : "A");
        texto(cab, 2, cli(d));
        texto(cab, 3, num(d));
        texto(cab, 4, fecha);
        texto(cab, 5, facturado ? num(d) : "");
        // One header in fifty, starting with d = 0, carries the R that the raw version turns into
        // abonoAnterior.
        texto(cab, 6, d % 50 == 0 ? "R" : "");
        corre(cab);
        for (int i = 0; i < kLineas; ++i) {
            texto(his, 1, facturado ? "F" : "A");
            texto(his, 2, cli(d));
            texto(his, 3, num(d));
            texto(his, 4, fecha);
            texto(his, 5, "R" + std::to_string(i));
            // Even lines get 8 and 1, odd ones 18 and 4, so a header has three lines of the first
            // kind and two of the second.
            sqlite3_bind_double(his, 6, i % 2 ? 18 : 8);
            sqlite3_bind_double(his, 7, i % 2 ? 4 : 1);
            corre(his);
        }
        // An invoiced header needs this link: without it the raw version would set the note back
        // to "A" and clear its invoice number.
        if (facturado) {
            texto(emi, 1, cli(d));
            texto(emi, 2, num(d));
            corre(emi);
        }
    }
    c.exec("COMMIT");
    crudo::cierra(c.db, {cab, his, emi});
    return ruta;
}

// The first call also builds the model, so callers must keep the clock paused around it.
QString copia(QTemporaryDir& dir) {
    const QString ruta = dir.filePath("gesvornw.mdb");
    dao::Workspace::copyDatabaseFile(modelo(), ruta);
    return ruta;
}

// SQLite returns a null pointer for a NULL column, which becomes an empty string here. The text is
// copied because SQLite's own buffer does not outlive the next step.
std::string col(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}
// Drops trailing spaces and raises to upper case, so that "c1  " and "C1" give the same key when
// rows are matched in memory.
std::string normal(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
}

void BM_CambioIva(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = copia(dir);
        // Held by pointer so that it can be destroyed at a chosen point, with the clock paused and
        // before the temporary directory goes.
        auto empresa = std::make_unique<EmpresaMotor>(ruta);
        tools::ProcesoLargo p;
        state.ResumeTiming();
        {
            // The commit lies inside the timed block, so the cost of making the changes durable
            // counts, as it does in the raw version.
            dao::Transaction t(db::sesion().dbEmpresa);
            tools::CambiaTiposIva(tools::VarianteIva::Iva2012);
            tools::ActualizaIvaDocumentos(tools::VarianteIva::Iva2012, p);
            t.commit();
        }
        state.PauseTiming();
        empresa.reset();
        // The benchmark loop stops the clock itself when it ends and expects to find it running.
        state.ResumeTiming();
    }
    // The rate is given in history lines: 100,000 headers of five lines make 500,000 items per
    // iteration.
    state.SetItemsProcessed(state.iterations() * kCabeceras * kLineas);
}

// Rows given the same values, written by one raw statement per group of 1,000 (as ours does).
struct LotesCrudos {
    sqlite3* db;
    std::string sql;  // "... WHERE IdHis IN (" ; values bound first
    // Numbers are bound before texts, so the SQL must number its parameters in that order.
    struct Lote { std::vector<double> num; std::vector<std::string> txt; std::vector<qint64> ids; };
    std::map<std::string, Lote> lotes;
    // Only the first row of an empty group supplies the values and later ones add just their id,
    // so the key must tell apart every distinct set of values. With 2,500 rows under one key, two
    // statements of 1,000 go out from here and the last 500 wait for vacia.
    void anota(const std::string& k, Lote valores, qint64 id) {
        Lote& l = lotes[k];
        if (l.ids.empty()) { l.num = valores.num; l.txt = valores.txt; }
        l.ids.push_back(id);
        if (l.ids.size() >= 1000) escribe(l);
    }
    void escribe(Lote& l) {
        // A group that was written at exactly 1,000 rows is empty when vacia reaches it.
        if (l.ids.empty()) return;
        std::string q = sql;
        // The ids are integers, so they can be joined into the text without quoting, as in "IN
        // (7,8,9)".
        for (size_t i = 0; i < l.ids.size(); ++i) q += (i ? "," : "") + std::to_string(l.ids[i]);
        q += ")";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
        // The counter runs on from the numbers to the texts, matching ?1, ?2 and so on in the SQL.
        int n = 1;
        for (double d : l.num) sqlite3_bind_double(st, n++, d);
        for (const std::string& t : l.txt) texto(st, n++, t);
        corre(st);
        sqlite3_finalize(st);
        // The values stay behind, but anota replaces them when the next row enters the empty
        // group.
        l.ids.clear();
    }
    // Must be called before the COMMIT: nothing else writes the groups that stayed under 1,000
    // rows.
    void vacia() { for (auto& [k, l] : lotes) escribe(l); }
};

// The same reads and updates raw: the persons and links read once, the lines by their
// document, the rules applied, the changed lines and headers written in groups of one value.
void BM_CrudoCambioIva(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = copia(dir);
        crudo::Crudo c;
        c.abre(ruta);
        state.ResumeTiming();
        c.exec("BEGIN IMMEDIATE");
        // The test on the old rate makes the change apply once: a row already at 21 is left alone.
        c.exec("UPDATE Iva SET IvaPor = 21, IvaRec = 5.2 WHERE IvaCod = 'ORDINA' AND IvaPor = 18");
        c.exec("UPDATE Iva SET IvaPor = 10, IvaRec = 1.4 WHERE IvaCod = 'REDUCI' AND IvaPor = 8");
        std::unordered_map<std::string, std::string> clientes;
        std::unordered_set<std::string> emisiones;
        sqlite3_stmt* st = c.prepara("SELECT CliCod, CliIva FROM Clientes");
        while (sqlite3_step(st) == SQLITE_ROW) clientes[normal(col(st, 0))] = col(st, 1);
        sqlite3_finalize(st);
        st = c.prepara("SELECT EmiTip, EmiDef, EmiSer, EmiCli, EmiAlb FROM EmiFac");
        // The separator keeps field borders apart, so "A" + "BC" and "AB" + "C" give different
        // keys. The order of the five fields must match that of k in the header loop.
        while (sqlite3_step(st) == SQLITE_ROW)
            emisiones.insert(normal(col(st, 0)) + '\x1f' + normal(col(st, 1)) + '\x1f' + normal(col(st, 2)) +
                             '\x1f' + normal(col(st, 3)) + '\x1f' + normal(col(st, 4)));
        sqlite3_finalize(st);
        struct L { qint64 id; QDate fecha; std::string origen; double iva, rec; };
        std::unordered_map<std::string, std::vector<L>> lineas;
        // HisPer and HisDoc2 take the places of CabPer and CabNum in the key, which is how a line
        // finds its header.
        st = c.prepara("SELECT HisTip, HisDef, HisSer, HisPer, HisDoc2, IdHis, HisFec, HisLin, HisIva, HisRec "
                       "FROM Histo WHERE HisTip IN ('C', 'P')");
        // Only the first ten characters of the date are parsed, so a time after the day does no
        // harm.
        while (sqlite3_step(st) == SQLITE_ROW)
            lineas[normal(col(st, 0)) + '\x1f' + normal(col(st, 1)) + '\x1f' + normal(col(st, 2)) + '\x1f' +
                   normal(col(st, 3)) + '\x1f' + normal(col(st, 4))]
                .push_back({sqlite3_column_int64(st, 5), QDate::fromString(QString::fromStdString(col(st, 6)).left(10), Qt::ISODate),
                            col(st, 7), sqlite3_column_double(st, 8), sqlite3_column_double(st, 9)});
        sqlite3_finalize(st);
        LotesCrudos linea{c.db, "UPDATE Histo SET HisIva = ?1, HisRec = ?2 WHERE IdHis IN (", {}};
        LotesCrudos cabecera{c.db, "UPDATE Cabece SET CabSer = ?1, CabEst = ?2, CabFac = ?3 WHERE IdCab IN (", {}};
        st = c.prepara("SELECT IdCab, CabTip, CabDef, CabSer, CabPer, CabNum, CabEst, CabFac, CabIva FROM Cabece "
                       "ORDER BY CabTip, CabDef, CabSer, CabNum");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string tip = col(st, 1), def = col(st, 2), ser = col(st, 3), per = col(st, 4),
                              n = col(st, 5), est0 = col(st, 6), fac0 = col(st, 7);
            std::string est = est0, fac = fac0;
            tools::ContextoLineaIva ctx;
            // A customer that is not in the map yields an empty regimen.
            ctx.regimen = QString::fromStdString(clientes[normal(per)]);
            ctx.abonoAnterior = normal(col(st, 8)) == "R";
            // An open note gets six spaces as its invoice number. The model stores an empty one,
            // so each uninvoiced header counts as changed: 66,666 of 100,000, all with the same
            // values, written in 67 statements.
            if (est == "A") fac = "      ";
            const std::string k = normal(tip) + '\x1f' + normal(def) + '\x1f' + normal(ser) + '\x1f' +
                                  normal(per) + '\x1f' + normal(n);
            // An invoiced note without a link goes back to open, with an empty number rather than
            // six spaces because the step above has already passed.
            if (def == "A" && est != "A" && !emisiones.count(k)) { est = "A"; fac.clear(); }
            // Set after the correction above, so that the lines of a reopened note are treated as
            // open.
            ctx.albaranAbierto = est == "A";
            for (L& l : lineas[k]) {
                ctx.fecha = l.fecha;
                ctx.origen = QString::fromStdString(l.origen);
                // The rules work on copies, which are written only when the call returns true.
                double iva = l.iva, rec = l.rec;
                if (tools::AplicaReglasIva(tools::VarianteIva::Iva2012, ctx, iva, rec)) {
                    // The key is the pair in fixed decimals: 21 and 5.2 give "21.000000|5.200000".
                    linea.anota(std::to_string(iva) + "|" + std::to_string(rec), {{iva, rec}, {}, {}}, l.id);
                }
            }
            if (est != est0 || fac != fac0) {
                cabecera.anota(ser + "|" + est + "|" + fac, {{}, {ser, est, fac}, {}},
                               sqlite3_column_int64(st, 0));
            }
        }
        sqlite3_finalize(st);
        linea.vacia();
        cabecera.vacia();
        c.exec("COMMIT");
        state.PauseTiming();
        // sqlite3_close refuses while statements are still open, so they have all been finalized
        // by here.
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras * kLineas);
}

void BM_CambioCodigo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = copia(dir);
        auto empresa = std::make_unique<EmpresaMotor>(ruta);
        state.ResumeTiming();
        QString error;
        // C99 is free, since the model stops at C4. With the default size, C1 owns 20,000 headers
        // and 100,000 history lines.
        if (tools::RecodificaCodigos(tools::ClaseCodigo::Clientes, "C1", "C99", {}, &error) !=
            tools::ResultadoRecodificacion::Hecho)
            state.SkipWithError(error.toStdString().c_str());
        state.PauseTiming();
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras * kLineas);
}

// The same statements raw, in one transaction.
void BM_CrudoCambioCodigo(benchmark::State& state) {
    // Built once outside the loop, so the list of updates is not part of the measured time.
    const auto actualizaciones = tools::ActualizacionesDe(tools::ClaseCodigo::Clientes, "PRUEBA");
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = copia(dir);
        crudo::Crudo c;
        c.abre(ruta);
        state.ResumeTiming();
        c.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* existe = c.prepara("SELECT COUNT(*) FROM Clientes WHERE CliCod = ?1");
        texto(existe, 1, "C99");
        corre(existe);
        sqlite3_finalize(existe);
        for (const auto& a : actualizaciones) {
            // OR IGNORE skips a row whose new code would break a unique index instead of failing
            // the statement. Table and column names cannot be bound, so they are joined into the
            // text.
            std::string sql = "UPDATE OR IGNORE " + a.tabla.toStdString() + " SET " + a.campo.toStdString() +
                              " = ?1 WHERE " + a.campo.toStdString() + " = ?2";
            // The parentheses keep an OR inside the condition from escaping the test on the old
            // code.
            if (!a.condicion.isEmpty()) sql += " AND (" + a.condicion.toStdString() + ")";
            sqlite3_stmt* u = c.prepara(sql);
            texto(u, 1, "C99");
            texto(u, 2, "C1");
            // ?3 is bound only for updates that bring values of their own, and must equal the text
            // passed to ActualizacionesDe.
            if (!a.valores.isEmpty()) texto(u, 3, "PRUEBA");
            corre(u);
            sqlite3_finalize(u);
        }
        c.exec("COMMIT");
        state.PauseTiming();
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras * kLineas);
}

} // namespace

// One iteration per repetition, because each needs a fresh copy of the database. Real time is used
// so that waits for the disk count too.
BENCHMARK(BM_CambioIva)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CrudoCambioIva)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CambioCodigo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CrudoCambioCodigo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) {
    // Qt reads this when QApplication is constructed, so it must be set first; a value from the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Answers message boxes with OK at once, so that none waits for a user during a run.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    // The last two arguments must match the names of the registered benchmark functions.
    bench::razon("adaptación IVA 2012: " + std::to_string(kCabeceras) + " cabeceras, " +
                     std::to_string(kCabeceras * kLineas) + " líneas",
                 "BM_CambioIva", "BM_CrudoCambioIva");
    bench::razon("cambio de código de cliente sobre " + std::to_string(kCabeceras * kLineas) +
                     " movimientos",
                 "BM_CambioCodigo", "BM_CrudoCambioCodigo");
    return bench::ejecuta(argc, argv);
}
