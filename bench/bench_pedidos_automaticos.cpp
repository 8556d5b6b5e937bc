// Automatic supplier orders over a warehouse of 50,000 articles with three supplier references
// each, a fifth of them under minimum: the proposal (10,000 rows) and the generation of its
// orders (one per supplier, each in its own transaction), next to the same reads and writes
// done with raw SQLite statements on a copy of the same company database.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "engine/Documento.h"
#include "purchases/PedidosAutomaticos.h"
#include "support/EngineFixture.h"

namespace {

// Reads the article count from PEDAUTO_ARTICULOS. Qt gives 0 for an unset or non-numeric variable,
// so that case, zero and negatives all fall back to 50,000. The row checks expect kArticulos / 5,
// which equals the number of articles seeded short of stock when the count is a multiple of five.
const int kArticulos = [] {
    const int n = qEnvironmentVariableIntValue("PEDAUTO_ARTICULOS");
    return n > 0 ? n : 50000;
}();
constexpr int kProveedores = 60;

// Pads the index to six digits, so 42 gives ART000042 and text order stays numeric order up to
// 999,999.
std::string codigoArticulo(int i) {
    return QStringLiteral("ART%1").arg(i, 6, 10, QLatin1Char('0')).toStdString();
}
// Wraps the index round the supplier count, so callers can pass article index plus offset
// unchecked: 65 % 60 gives P005.
std::string codigoProveedor(int i) {
    return QStringLiteral("P%1").arg(i % kProveedores, 3, 10, QLatin1Char('0')).toStdString();
}

// The paths are usable only while this object lives, because QTemporaryDir deletes its directory
// when it is destroyed.
struct Plantillas {
    QTemporaryDir dir;
    QString almacen;    // articles and references, no proposal
    QString propuesta;  // the same with the proposal made
};
// Null until the first preparaPlantillas call, then shared by the four benchmarks, which copy the
// templates and leave them as they are.
std::unique_ptr<Plantillas> g_plantillas;
int g_pedidos = 0;  // suppliers of the proposal: the orders a generation writes

// Fills the company file at ruta with raw inserts. The engine opens it and closes it again first,
// so the tables are there and this connection then has the file to itself.
void llena(const QString& ruta) {
    { EmpresaMotor e(ruta); }
    crudo::Crudo c;
    c.abre(ruta);
    // One transaction for the whole load. Each article takes five inserts, 250,000 at the default
    // size, and outside a transaction SQLite would commit every one separately.
    c.exec("BEGIN");
    c.exec("INSERT INTO Series (SerCod, SerPPro, SerRF) VALUES ('A', '     1', 'N')");
    c.exec("INSERT INTO Iva (IvaCod, IvaPor, IvaRec) VALUES ('ORD', 21, 5.2)");
    sqlite3_stmt* pro = c.prepara("INSERT INTO Prove (ProCod, ProIva, ProZon) VALUES (?1, 'G', 'Z1')");
    for (int p = 0; p < kProveedores; ++p) {
        crudo::texto(pro, 1, codigoProveedor(p));
        crudo::corre(pro);
    }
    sqlite3_stmt* art = c.prepara("INSERT INTO Articulo (ArtCod, ArtNom, ArtFam, ArtIva, ArtBul) "
                                  "VALUES (?1, ?1, 'F1', 'ORD', 1.5)");
    sqlite3_stmt* alm = c.prepara(
        "INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmSAct, AlmSPenR, AlmSMin, AlmPreU, AlmPreM) "
        "VALUES ('A', ?1, 'N', ?2, 0, 10, 3, 3)");
    sqlite3_stmt* ref = c.prepara("INSERT INTO RefPro (RefArt, RefPro, RefPreB, RefDto, RefPre) "
                                  "VALUES (?1, ?2, ?3, 5, ?4)");
    for (int i = 0; i < kArticulos; ++i) {
        const std::string a = codigoArticulo(i);
        crudo::texto(art, 1, a);
        crudo::corre(art);
        crudo::texto(alm, 1, a);
        // Against the minimum of 10, every fifth article has a stock of 2 and lacks 8. The others
        // hold 20 and stay out of the proposal, which leaves 10,000 rows out of 50,000.
        sqlite3_bind_double(alm, 2, i % 5 == 0 ? 2.0 : 20.0);
        crudo::corre(alm);
        // The offsets give three different suppliers modulo 60, and three different remainders
        // modulo 4, so the net prices of one article never tie. Article 0 gets P000 at 9, P007 at
        // 12 and P013 at 10.
        for (int k : {0, 7, 13}) {
            crudo::texto(ref, 1, a);
            crudo::texto(ref, 2, codigoProveedor(i + k));
            sqlite3_bind_double(ref, 3, 10 + (i + k) % 4);
            sqlite3_bind_double(ref, 4, 9 + (i + k) % 4);
            crudo::corre(ref);
        }
    }
    c.exec("COMMIT");
    // Statements are finalized before the close, since sqlite3_close refuses a connection that
    // still has some. preparaPlantillas copies the file right afterwards and needs it closed.
    for (sqlite3_stmt* st : {pro, art, alm, ref}) sqlite3_finalize(st);
    sqlite3_close(c.db);
}

// Builds both templates on the first call and returns at once on later ones. The benchmarks call
// it before their timing loop, so the load is never measured.
void preparaPlantillas() {
    if (g_plantillas) return;
    g_plantillas = std::make_unique<Plantillas>();
    g_plantillas->almacen = g_plantillas->dir.filePath("almacen.mdb");
    g_plantillas->propuesta = g_plantillas->dir.filePath("propuesta.mdb");
    llena(g_plantillas->almacen);
    QFile::copy(g_plantillas->almacen, g_plantillas->propuesta);
    // The engine has to be open on the copy before the proposal is made, because the call below
    // receives no connection. It closes at the end of the function, leaving a file that copia can
    // duplicate.
    EmpresaMotor e(g_plantillas->propuesta);
    purchases::CalculaPedidosAutomaticos("A", "", "zzzzzz");
    // Counts the suppliers that won at least one row. Both generation benchmarks check their
    // number of orders against it.
    g_pedidos = e.consulta("SELECT DISTINCT PedPro FROM Pedidos").size();
}

// A fresh copy of a template for one repetition.
QString copia(const QTemporaryDir& dir, const QString& plantilla) {
    const QString ruta = dir.filePath("gesvornw.mdb");
    QFile::remove(ruta);
    QFile::copy(plantilla, ruta);
    return ruta;
}

// Times the engine's proposal on a fresh copy for each iteration, because the call writes to
// Pedidos. Copying, opening and closing the company happen with the timer paused.
void BM_Propuesta(benchmark::State& state) {
    preparaPlantillas();
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the engine so that it is destroyed after it, also when the loop is left
        // by the break: the database is closed before its directory goes.
        QTemporaryDir dir;
        auto e = std::make_unique<EmpresaMotor>(copia(dir, g_plantillas->almacen));
        state.ResumeTiming();
        if (purchases::CalculaPedidosAutomaticos("A", "", "zzzzzz") != kArticulos / 5) {
            state.SkipWithError("wrong proposal");
            break;
        }
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}

// Makes the same proposal with prepared statements in one transaction. Opening and preparing stay
// outside the timer; the transaction, from BEGIN to COMMIT, is inside it.
void BM_PropuestaCrudo(benchmark::State& state) {
    preparaPlantillas();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        crudo::Crudo c;
        c.abre(copia(dir, g_plantillas->almacen));
        sqlite3_stmt* del = c.prepara("DELETE FROM Pedidos WHERE PedAlm = 'A'");
        sqlite3_stmt* hay = c.prepara("SELECT AlmArt FROM Almacen WHERE AlmCod = 'A' LIMIT 1");
        // The filter leaves only articles whose stock plus pending receipts is below the minimum.
        // The LEFT JOIN keeps a warehouse row even when its article is missing.
        sqlite3_stmt* alm = c.prepara(
            "SELECT a.AlmArt, a.AlmSAct, a.AlmSMin, a.AlmSPenR, a.AlmPreU, r.ArtFam, r.ArtCod "
            "FROM Almacen a LEFT JOIN Articulo r ON r.ArtCod = a.AlmArt WHERE a.AlmCod = 'A' "
            "AND a.AlmSAct + a.AlmSPenR < a.AlmSMin ORDER BY a.AlmArt");
        sqlite3_stmt* ref = c.prepara("SELECT RefPro, RefPre, RefPreB, RefDto FROM RefPro WHERE "
                                      "RefArt = ?1 ORDER BY RefPro");
        sqlite3_stmt* ins = c.prepara(
            "INSERT INTO Pedidos (PedAlm, PedArt, PedSAct, PedSMin, PedSPen, PedDef, PedPro, "
            "PedPre, PedDto, PedNet) VALUES ('A', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        state.ResumeTiming();
        c.exec("BEGIN IMMEDIATE");
        crudo::corre(del);
        crudo::corre(hay);
        int n = 0;
        while (sqlite3_step(alm) == SQLITE_ROW) {
            // Copied into a string because SQLite's text pointer dies with the next step or reset
            // of the statement.
            const std::string a = reinterpret_cast<const char*>(sqlite3_column_text(alm, 0));
            const double act = sqlite3_column_double(alm, 1), min = sqlite3_column_double(alm, 2),
                         pen = sqlite3_column_double(alm, 3);
            if (act + pen >= min) continue;
            crudo::texto(ref, 1, a);
            std::string pro;
            double mejor = 0, bruto = 0, dto = 0;
            // Inside this loop the flag hides the statement of the same name, which has already
            // run by then.
            bool hay = false;
            while (sqlite3_step(ref) == SQLITE_ROW) {
                const double neto = sqlite3_column_double(ref, 1);
                // The lowest net price wins, and the strict comparison leaves a tie with the first
                // supplier code. On the seeded prices the short articles end up with 12 of the 60
                // suppliers.
                if (!hay || neto < mejor) {
                    hay = true;
                    mejor = neto;
                    pro = reinterpret_cast<const char*>(sqlite3_column_text(ref, 0));
                    bruto = sqlite3_column_double(ref, 2);
                    dto = sqlite3_column_double(ref, 3);
                }
            }
            // The statement must be reset before the next article can be bound to it.
            sqlite3_reset(ref);
            const double def = min - act - pen;
            crudo::texto(ins, 1, a);
            sqlite3_bind_double(ins, 2, act);
            sqlite3_bind_double(ins, 3, min);
            sqlite3_bind_double(ins, 4, pen);
            sqlite3_bind_double(ins, 5, def);
            crudo::texto(ins, 6, pro);
            sqlite3_bind_double(ins, 7, bruto);
            sqlite3_bind_double(ins, 8, dto);
            // RefPre only picks the supplier; the amount comes from the gross price and the
            // discount. ART000000 lacks 8 at 10 less 5 %, so 8 * 10 * 0.95 = 76.
            sqlite3_bind_double(ins, 9, def * bruto * (1 - dto / 100));
            crudo::corre(ins);
            ++n;
        }
        sqlite3_reset(alm);
        c.exec("COMMIT");
        if (n != kArticulos / 5) {
            state.SkipWithError("wrong proposal");
            break;
        }
        state.PauseTiming();
        for (sqlite3_stmt* st : {del, hay, alm, ref, ins}) sqlite3_finalize(st);
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
}

// Times the engine turning the ready-made proposal into orders. Every iteration starts from a new
// copy of the propuesta template, and a run counts only if it is complete and yields g_pedidos
// orders.
void BM_Generacion(benchmark::State& state) {
    preparaPlantillas();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto e = std::make_unique<EmpresaMotor>(copia(dir, g_plantillas->propuesta));
        state.ResumeTiming();
        const auto r = purchases::GeneraPedidosAutomaticos({"A", {}, QDate(2024, 5, 20),
                                                            QDate(2024, 5, 30)});
        if (!r.completa || r.pedidos.size() != g_pedidos) {
            state.SkipWithError("wrong orders");
            break;
        }
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}

// Writes the orders by hand: takes the first supplier left in Pedidos, turns all its rows into one
// order within a transaction, and looks again until the table is empty. The loop ends only because
// each row used is deleted.
void BM_GeneracionCrudo(benchmark::State& state) {
    preparaPlantillas();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        crudo::Crudo c;
        c.abre(copia(dir, g_plantillas->propuesta));
        sqlite3_stmt* primera =
            c.prepara("SELECT PedPro FROM Pedidos ORDER BY PedPro, PedAlm, PedArt LIMIT 1");
        sqlite3_stmt* serieExiste = c.prepara("SELECT SerCod FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* filas = c.prepara(
            "SELECT IdPed, PedAlm, PedArt, PedPro, PedDef, PedPre, PedDto, PedNet FROM Pedidos "
            "WHERE PedPro = ?1 ORDER BY PedAlm, PedArt");
        sqlite3_stmt* borra = c.prepara("DELETE FROM Pedidos WHERE IdPed = ?1");
        sqlite3_stmt* art = c.prepara(
            "SELECT ArtNom, ArtFam, ArtIva, ArtBul FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* alm = c.prepara("SELECT AlmPreM, AlmSAct, AlmSer FROM Almacen WHERE "
                                      "AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* pro = c.prepara(
            "SELECT ProZon, ProIva, ProDto2, ProDto3 FROM Prove WHERE ProCod = ?1");
        sqlite3_stmt* iva = c.prepara("SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = ?1");
        sqlite3_stmt* contador = c.prepara("SELECT SerPPro FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* tomado = c.prepara("SELECT IdCab FROM Cabece WHERE CabTip = 'P' AND "
                                         "CabDef = 'P' AND CabSer = 'A' AND CabNum = ?1");
        sqlite3_stmt* cab = c.prepara(
            "INSERT INTO Cabece (CabTip, CabDef, CabEst, CabSer, CabPer, CabNum, CabFec, CabPre, "
            "CabTot, CabBul) VALUES ('P', 'P', 'P', 'A', ?1, ?2, '2024-05-20', '2024-05-30', 0, 0)");
        sqlite3_stmt* his = c.prepara(
            "INSERT INTO Histo (HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, HisTMov, HisPer, "
            "HisDoc2, HisSer, HisFam, HisZon, HisTLin, HisAlm, HisRef, HisDes, HisCan, HisPre, "
            "HisDto, HisImp, HisMed, HisAct, HisIva, HisRec) VALUES ('P', 'P', 'P', 'PPR', "
            "'2024-05-20', '2024-05-20', 'PP', ?1, ?2, 'A', 'F1', 'Z1', '1', ?3, ?4, ?4, ?5, ?6, "
            "?7, ?8, ?9, ?10, 21, 0)");
        sqlite3_stmt* pendiente = c.prepara(
            "UPDATE Almacen SET AlmSPenR = AlmSPenR + ?1 WHERE AlmCod = ?2 AND AlmArt = ?3");
        sqlite3_stmt* total =
            c.prepara("UPDATE Cabece SET CabTot = ?1, CabBul = ?2 WHERE IdCab = ?3");
        sqlite3_stmt* sube = c.prepara("UPDATE Series SET SerPPro = ?1 WHERE SerCod = 'A'");
        state.ResumeTiming();
        int pedidos = 0;
        for (;;) {
            if (sqlite3_step(primera) != SQLITE_ROW) {
                sqlite3_reset(primera);
                break;
            }
            // The key is copied before the reset below, which invalidates the column text. That
            // reset also ends the read before the order's transaction begins.
            const std::string clave = reinterpret_cast<const char*>(sqlite3_column_text(primera, 0));
            sqlite3_reset(primera);
            crudo::corre(serieExiste);
            c.exec("BEGIN IMMEDIATE");
            // The counter is read under the write lock taken by BEGIN IMMEDIATE, so no other
            // connection can move it before the commit. From the seeded value the first order is
            // number 1.
            const int numero = int(crudo::corre(contador));
            const std::string num = engine::FormateaNumero(numero).toStdString();
            crudo::texto(tomado, 1, num);
            crudo::corre(tomado);
            crudo::texto(filas, 1, clave);
            double suma = 0, bultos = 0;
            qint64 idCab = 0;
            while (sqlite3_step(filas) == SQLITE_ROW) {
                sqlite3_bind_int64(borra, 1, sqlite3_column_int64(filas, 0));
                crudo::corre(borra);
                const std::string a = reinterpret_cast<const char*>(sqlite3_column_text(filas, 2));
                const std::string w = reinterpret_cast<const char*>(sqlite3_column_text(filas, 1));
                crudo::texto(art, 1, a);
                // Stepped and reset by hand, since the column has to be read while the row is
                // current.
                sqlite3_step(art);
                const double bul = sqlite3_column_double(art, 3);
                sqlite3_reset(art);
                crudo::texto(alm, 1, w);
                crudo::texto(alm, 2, a);
                sqlite3_step(alm);
                const double med = sqlite3_column_double(alm, 0), act = sqlite3_column_double(alm, 1);
                sqlite3_reset(alm);
                crudo::texto(pro, 1, clave);
                crudo::corre(pro);
                crudo::texto(iva, 1, "ORD");
                crudo::corre(iva);
                // The header is inserted with the first line, and idCab at 0 means there is none
                // yet. Its totals start at 0 and are filled in after the last line.
                if (idCab == 0) {
                    crudo::texto(cab, 1, clave);
                    crudo::texto(cab, 2, num);
                    crudo::corre(cab);
                    // Has to be read here, because the Histo insert further down replaces the
                    // connection's last row id.
                    idCab = sqlite3_last_insert_rowid(c.db);
                }
                const double can = sqlite3_column_double(filas, 4);
                const double imp = sqlite3_column_double(filas, 7);
                crudo::texto(his, 1, clave);
                crudo::texto(his, 2, num);
                crudo::texto(his, 3, w);
                crudo::texto(his, 4, a);
                sqlite3_bind_double(his, 5, can);
                sqlite3_bind_double(his, 6, sqlite3_column_double(filas, 5));
                sqlite3_bind_double(his, 7, sqlite3_column_double(filas, 6));
                sqlite3_bind_double(his, 8, imp);
                sqlite3_bind_double(his, 9, med);
                sqlite3_bind_double(his, 10, act);
                crudo::corre(his);
                // The ordered quantity becomes pending receipt: 2 in stock plus 8 pending reaches
                // the minimum of 10, so the article would not be proposed again.
                sqlite3_bind_double(pendiente, 1, can);
                crudo::texto(pendiente, 2, w);
                crudo::texto(pendiente, 3, a);
                crudo::corre(pendiente);
                suma += imp;
                // Packages are rounded line by line, not on the sum. A line of 8 at 1.5 packages
                // each adds 12.
                bultos += std::nearbyint(can * bul);
            }
            sqlite3_reset(filas);
            sqlite3_bind_double(total, 1, suma);
            sqlite3_bind_double(total, 2, bultos);
            sqlite3_bind_int64(total, 3, idCab);
            crudo::corre(total);
            // The counter moves on in the same transaction as the order, so a number is used up
            // only if its order is stored.
            crudo::texto(sube, 1, engine::FormateaNumero(numero + 1).toStdString());
            crudo::corre(sube);
            c.exec("COMMIT");
            ++pedidos;
        }
        if (pedidos != g_pedidos) {
            state.SkipWithError("wrong orders");
            break;
        }
        state.PauseTiming();
        // All fifteen statements have to be finalized for sqlite3_close to succeed.
        for (sqlite3_stmt* st : {primera, serieExiste, filas, borra, art, alm, pro, iva, contador,
                                 tomado, cab, his, pendiente, total, sube})
            sqlite3_finalize(st);
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
}

} // namespace

// Measured in wall-clock time, because time spent waiting for the disk does not show up as CPU
// time.
BENCHMARK(BM_Propuesta)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_PropuestaCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Generacion)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_GeneracionCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The names must match the registered benchmarks. The title states the default size and does
    // not follow PEDAUTO_ARTICULOS.
    bench::razon("propuesta de pedidos automáticos de 50.000 artículos (10.000 filas)",
                 "BM_Propuesta", "BM_PropuestaCrudo");
    bench::razon("generación de los pedidos de 10.000 filas", "BM_Generacion",
                 "BM_GeneracionCrudo");
    const int r = bench::ejecuta(argc, argv);
    // Releases the templates while the application object still exists, instead of leaving them to
    // static destruction.
    g_plantillas.reset();
    return r;
}
