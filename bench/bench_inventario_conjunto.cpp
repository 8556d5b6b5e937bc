// The joint inventory's rebuild over 100,000 stock rows (5,000 articles in 20 warehouses) and a
// run of 100,000 customer labels (10,000 customers, 10 copies each), next to the same reads and
// writes done with raw SQLite statements on a copy of the same company database.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "stock/Etiquetas.h"
#include "stock/InventarioConjunto.h"
#include "support/EngineFixture.h"

namespace {

constexpr int kAlmacenes = 20;
// CONJUNTO_ARTICULOS sets the articles in each warehouse; unset, non-numeric or non-positive
// values give 5,000, and with 20 warehouses that makes 100,000 stock rows.
const int kArticulos = [] {
    const int n = qEnvironmentVariableIntValue("CONJUNTO_ARTICULOS");
    return n > 0 ? n : 5000;
}();
// ETIQUETAS_CLIENTES sets the customers in the same way; by default 10,000 customers with 10
// copies give 100,000 labels.
const int kClientes = [] {
    const int n = qEnvironmentVariableIntValue("ETIQUETAS_CLIENTES");
    return n > 0 ? n : 10000;
}();
constexpr int kCopias = 10;

// Owns the temporary directory together with the path of the database in it, so releasing the
// object also deletes the file.
struct Plantilla {
    QTemporaryDir dir;
    QString ruta;
};
std::unique_ptr<Plantilla> g_plantilla;

// Fills the template database once; the benchmarks then work on copies of it, so no run sees the
// rows that another one wrote.
void preparaPlantilla() {
    if (g_plantilla) return;
    g_plantilla = std::make_unique<Plantilla>();
    g_plantilla->ruta = g_plantilla->dir.filePath("plantilla.mdb");
    { EmpresaMotor e(g_plantilla->ruta); }
    // The engine object of the block above has made the company file and is already destroyed, so
    // the raw connection has the file to itself.
    crudo::Crudo c;
    c.abre(g_plantilla->ruta);
    c.exec("BEGIN");
    sqlite3_stmt* alm = c.prepara(
        "INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmUbi, AlmCon, AlmBen, AlmSIni, AlmSMax, AlmSMin, "
        "AlmSAct, AlmSPenR, AlmSPenS, AlmSRes, AlmSReg, AlmPreM, AlmPreV, AlmPreU, AlmIva) "
        "VALUES (?1, ?2, 'N', 'P1', 1, 30, 0, 100, 5, ?3, 0, 0, 0, 0, ?4, 9, ?5, 1)");
    for (int w = 0; w < kAlmacenes; ++w) {
        const std::string cod = QStringLiteral("%1").arg(w + 1, 2, 10, QLatin1Char('0')).toStdString();
        for (int i = 0; i < kArticulos; ++i) {
            crudo::texto(alm, 1, cod);
            crudo::texto(alm, 2, QStringLiteral("ART%1").arg(i, 6, 10, QLatin1Char('0')).toStdString());
            // Stock runs from -3 to 13, so negative and zero amounts occur too: article 5 in the
            // second warehouse (w = 1) gets 6 % 17 - 3 = 3. The average price depends only on the
            // article and the last price only on the warehouse.
            sqlite3_bind_double(alm, 3, (i + w) % 17 - 3);
            sqlite3_bind_double(alm, 4, 1 + (i % 7) * 0.5);
            sqlite3_bind_double(alm, 5, 2 + w % 3);
            crudo::corre(alm);
        }
    }
    // ?1 is used twice, so the customer's name equals its code.
    sqlite3_stmt* cli = c.prepara("INSERT INTO Clientes (CliCod, CliNom, CliZon, CliAge, CliCat, CliPais, "
                                  "CliCriterio) VALUES (?1, ?1, 'Z1', 'A1', 'C1', 'E', 'N')");
    for (int i = 0; i < kClientes; ++i) {
        crudo::texto(cli, 1, QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')).toStdString());
        crudo::corre(cli);
    }
    c.exec("COMMIT");
    crudo::cierra(c.db, {alm, cli});
}

// Puts a fresh copy of the template into the caller's directory, which must outlive every
// connection to it. The old file is removed first because QFile::copy does not overwrite.
QString copia(const QTemporaryDir& dir) {
    const QString ruta = dir.filePath("gesvornw.mdb");
    QFile::remove(ruta);
    QFile::copy(g_plantilla->ruta, ruta);
    return ruta;
}

void BM_Conjunto(benchmark::State& state) {
    preparaPlantilla();
    for (auto _ : state) {
        // Copying and opening the database are kept out of the time. The engine object is declared
        // after the directory, so even on an early break it is destroyed before the directory is
        // deleted.
        state.PauseTiming();
        QTemporaryDir dir;
        auto e = std::make_unique<EmpresaMotor>(copia(dir));
        state.ResumeTiming();
        if (stock::ReconstruyeConjunto(db::sesion().dbEmpresa).articulos != kArticulos) {
            state.SkipWithError("wrong rows");
            break;
        }
        // Closing the company is not timed either; the timer has to be running again when the
        // iteration ends, because the next one starts by pausing it.
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}

// The same: the old rows deleted, the goods rows' codes and amounts read by article and
// warehouse, each article's first row read whole by its key, one row per article written with
// every column, in one transaction.
void BM_ConjuntoCrudo(benchmark::State& state) {
    preparaPlantilla();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        crudo::Crudo c;
        c.abre(copia(dir));
        std::string insercion = "INSERT INTO Almacen VALUES (";
        // Builds "?1, ?2, ... ?66". The INSERT names no columns, so it needs one value for each
        // column of the table, in table order.
        for (int i = 1; i <= 66; ++i) insercion += (i > 1 ? ", ?" : "?") + std::to_string(i);
        insercion += ")";
        sqlite3_stmt* borra = c.prepara("DELETE FROM Almacen WHERE AlmCod = '@CONJU'");
        sqlite3_stmt* hay = c.prepara("SELECT AlmCod FROM Almacen LIMIT 1");
        // Sorting by article first puts all the rows of an article together, so one pass can total
        // them. The NULL test is needed because NULL <> 'S' is not true in SQL and would drop
        // those rows.
        sqlite3_stmt* lee = c.prepara(
            "SELECT AlmCod, AlmArt, AlmSAct, AlmPreM, AlmPreU FROM Almacen "
            "WHERE AlmCod <> '@CONJU' AND AlmCod <> '@REGUL' AND (AlmSer IS NULL OR AlmSer <> 'S') "
            "ORDER BY AlmArt, AlmCod");
        sqlite3_stmt* uno = c.prepara(
            "SELECT AlmCod, AlmArt, AlmSer, AlmUbi, AlmCon, AlmBen, AlmSIni, AlmSMax, AlmSMin, AlmSAct, "
            "AlmSPenR, AlmSPenS, AlmSRes, AlmSReg, AlmPreM, AlmPreV, AlmPreU, AlmIva FROM Almacen "
            "WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* ins = c.prepara(insercion);
        state.ResumeTiming();
        // IMMEDIATE takes the write lock at once and not at the first change.
        c.exec("BEGIN IMMEDIATE");
        crudo::corre(borra);
        crudo::corre(hay);
        int filas = 0;
        std::string articulo;
        double stock = 0, valor = 0, ultimo = 0;
        int fuentes = 0;
        std::vector<std::string> textos(4);
        std::vector<double> numeros(18);
        // Writes the row of the article just totalled. fuentes counts its source rows, and 0 means
        // that no article is open, as before the first one or when the table has no goods rows.
        auto graba = [&] {
            if (fuentes == 0) return;
            crudo::texto(ins, 1, "@CONJU");
            crudo::texto(ins, 2, articulo);
            crudo::texto(ins, 3, textos[2]);
            crudo::texto(ins, 4, textos[3]);
            // The first source row supplies the defaults; the totals bound next replace some of
            // them, since a later bind to the same parameter wins.
            for (int i = 4; i < 18; ++i) sqlite3_bind_double(ins, i + 1, numeros[i]);
            sqlite3_bind_double(ins, 10, stock);
            sqlite3_bind_double(ins, 16, valor);
            // An article with one source row keeps that row's own average price. Otherwise it is
            // value over stock, with 0 when either is 0, which also avoids dividing by zero.
            // Article 0 has stock 79 over the 20 warehouses at price 1, so its value is 79 and its
            // average 1; its last prices add up to 59, and 59 / 20 gives 2.95.
            if (fuentes > 1) sqlite3_bind_double(ins, 15, stock == 0 || valor == 0 ? 0 : valor / stock);
            sqlite3_bind_double(ins, 17, ultimo / fuentes);
            for (int i = 19; i <= 66; ++i) sqlite3_bind_double(ins, i, 0);
            crudo::corre(ins);
            ++filas;
        };
        while (sqlite3_step(lee) == SQLITE_ROW) {
            const std::string art = reinterpret_cast<const char*>(sqlite3_column_text(lee, 1));
            // A change of article closes the previous group before its totals are cleared.
            if (fuentes == 0 || art != articulo) {
                graba();
                articulo = art;
                stock = valor = ultimo = 0;
                fuentes = 0;
                // Because of the sort, the current row is the article's lowest warehouse code, and
                // that row supplies the descriptive columns.
                crudo::texto(uno, 1, reinterpret_cast<const char*>(sqlite3_column_text(lee, 0)));
                crudo::texto(uno, 2, art);
                if (sqlite3_step(uno) != SQLITE_ROW) {
                    state.SkipWithError("first row gone");
                    break;
                }
                for (int i = 2; i < 4; ++i) {
                    const unsigned char* t = sqlite3_column_text(uno, i);
                    textos[i] = t ? reinterpret_cast<const char*>(t) : "";
                }
                for (int i = 4; i < 18; ++i) numeros[i] = sqlite3_column_double(uno, i);
                // Without the reset the statement could not be bound again for the next article.
                sqlite3_reset(uno);
            }
            const double s = sqlite3_column_double(lee, 2);
            stock += s;
            valor += sqlite3_column_double(lee, 3) * s;
            ultimo += sqlite3_column_double(lee, 4);
            ++fuentes;
        }
        // The loop writes an article only when the next one appears, so the last one is written
        // here.
        graba();
        sqlite3_reset(lee);
        c.exec("COMMIT");
        if (filas != kArticulos) {
            state.SkipWithError("wrong rows");
            break;
        }
        state.PauseTiming();
        crudo::cierra(c.db, {borra, hay, lee, uno, ins});
        state.ResumeTiming();
    }
}

// The upper bounds of lower-case z sort after every generated customer code, zone, agent and
// category, so they exclude no customer.
stock::PeticionEtiquetas peticion() {
    stock::PeticionEtiquetas p;
    p.clase = stock::ClaseEtiqueta::Cliente;
    p.usuario = "PRUEBAS";
    p.desde = "";
    p.hasta = "zzzzzz";
    p.zona2 = p.agente2 = p.cate2 = "zzzzzz";
    p.numCopias = QString::number(kCopias);
    return p;
}

void BM_Etiquetas(benchmark::State& state) {
    preparaPlantilla();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto e = std::make_unique<EmpresaMotor>(copia(dir));
        state.ResumeTiming();
        // Each customer must give kCopias labels; any other total is reported as an error and not
        // as a time.
        if (stock::RellenaEtiquetas(peticion()).etiquetas != kClientes * kCopias) {
            state.SkipWithError("wrong labels");
            break;
        }
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}

// The same: the user's rows of the kind deleted, the customers read in code order, one row
// per label written, in one transaction.
void BM_EtiquetasCrudo(benchmark::State& state) {
    preparaPlantilla();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        crudo::Crudo c;
        c.abre(copia(dir));
        sqlite3_stmt* borra = c.prepara("DELETE FROM EtiArt WHERE EtiUsu = 'PRUEBAS' AND EtiPro = 'ETICLI'");
        sqlite3_stmt* lee = c.prepara(
            "SELECT CliCod, CliZon, CliAge, CliCat FROM Clientes WHERE CliCod >= '' ORDER BY CliCod");
        sqlite3_stmt* ins = c.prepara(
            "INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiProv) "
            "VALUES ('PRUEBAS', 'ETICLI', 'ETICLI', 'ETICLI', 0, ?1, '')");
        state.ResumeTiming();
        c.exec("BEGIN IMMEDIATE");
        crudo::corre(borra);
        int n = 0;
        while (sqlite3_step(lee) == SQLITE_ROW) {
            // The code is copied into a string once and then serves all the copies; SQLite's own
            // text pointer holds only until the statement moves on.
            const std::string cod = reinterpret_cast<const char*>(sqlite3_column_text(lee, 0));
            for (int i = 0; i < kCopias; ++i) {
                crudo::texto(ins, 1, cod);
                crudo::corre(ins);
                ++n;
            }
        }
        sqlite3_reset(lee);
        c.exec("COMMIT");
        if (n != kClientes * kCopias) {
            state.SkipWithError("wrong labels");
            break;
        }
        state.PauseTiming();
        crudo::cierra(c.db, {borra, lee, ins});
        state.ResumeTiming();
    }
}

}  // namespace

// No iteration count is fixed, so the library chooses it from the measured time. Real time
// includes waiting on the disk.
BENCHMARK(BM_Conjunto)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ConjuntoCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_Etiquetas)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_EtiquetasCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::razon("inventario conjunto: 100.000 filas de almacén en 20 almacenes (5.000 artículos)",
                 "BM_Conjunto", "BM_ConjuntoCrudo");
    bench::razon("100.000 etiquetas de clientes (10.000 clientes, 10 copias)", "BM_Etiquetas",
                 "BM_EtiquetasCrudo");
    const int r = bench::ejecuta(argc, argv);
    // The template directory is deleted here, while the application object still exists, and not
    // during static destruction.
    g_plantilla.reset();
    return r;
}
