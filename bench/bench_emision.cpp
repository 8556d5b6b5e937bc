// Issuing delivery notes ("PEMIALB", argument 0) and customer orders ("PEMICLI", argument 1):
// the print buffer of 10,000 documents of 5 lines each, every document totalled with its VAT
// breakdown, next to the same reads and inserts issued as raw SQLite statements on the same
// company database (BM_SqliteCrudo), which reads the master rows (series, customers, warehouse
// rows, payment terms, withholdings, tax codes) once per run as the program does. One document
// in seven is in a state the run leaves out (posted notes, served orders).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <array>
#include <map>
#include <optional>
#include <unordered_map>
#include <stdexcept>
#include <string>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "TrazaSql.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Impresion.h"
#include "platform/db/Collation.h"
#include "platform/db/Internal.h"
#include "platform/db/Values.h"
#include "support/EngineFixture.h"

namespace {

// EMISION_NOTAS sets a smaller run; the figures that count use 10,000.
const int kNotas = [] {
    // An unset, non-numeric, zero or negative EMISION_NOTAS falls back to 10000, because Qt
    // returns 0 when it cannot read a number. The lambda runs during static initialisation, before
    // main.
    const int n = qEnvironmentVariableIntValue("EMISION_NOTAS");
    return n > 0 ? n : 10000;
}();
constexpr int kLineas = 5;
// Document n belongs to customer n % 100, and the articles likewise repeat every 200 lines, so
// master rows are shared by many documents and a cache per run pays off.
constexpr int kClientes = 100;
constexpr int kArticulos = 200;
const QDate kFecha(2024, 6, 1);

// The document kind of a run: class, option code and the states it prints.
struct Clase {
    // def goes into CabDef and HisDef and also names the folder of the test company, so two
    // classes must not share it.
    const char* def;
    const char* programa;
    const char* estado;      // the state of the documents printed
    const char* otroEstado;  // the state of those left out
    const char* estado2;     // another state printed ("F" invoiced notes), or ""
};
// Indexed by the benchmark argument, so the order here must agree with the "/0" and "/1" in the
// names given to bench::razon.
const Clase kClases[] = {{"A", "PEMIALB", "A", "Z", "F"}, {"P", "PEMICLI", "P", "S", ""}};

// SQLite passes collation text with explicit byte lengths and no promise of a closing zero, so
// both lengths are handed on to the comparison.
int ordena(void*, int al, const void* a, int bl, const void* b) {
    return dao::compareTextUtf8(static_cast<const char*>(a), al, static_cast<const char*>(b), bl);
}

// A plain SQLite connection with the program's collation registered under the program's own name,
// so SQL that uses it runs here and sorts the way dao::compareTextUtf8 does.
struct Crudo {
    sqlite3* db = nullptr;
    explicit Crudo(const QString& ruta) {
        sqlite3_open(ruta.toUtf8().constData(), &db);
        sqlite3_create_collation_v2(db, dao::kCollationName, SQLITE_UTF8, nullptr, ordena,
                                    nullptr);
        // A lock held by another connection is waited for up to 10 seconds before a statement
        // fails as busy.
        sqlite3_busy_timeout(db, 10000);
    }
    ~Crudo() { sqlite3_close(db); }
    // Runs one or several statements separated by semicolons and stops at the first that fails,
    // which is thrown with the SQL in the message.
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is copied before sqlite3_free releases it; err can be null even on
            // failure, hence the fallback text.
            std::string m = err ? err : "sqlite error";
            sqlite3_free(err);
            throw std::runtime_error(m + " in " + sql);
        }
    }
    // Compiles the first statement of the string; a failure is thrown with SQLite's message and
    // the SQL, so a wrong column name shows up at once.
    sqlite3_stmt* prepara(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
        return st;
    }
};

std::string txt(const QString& s) {
    return s.toStdString();
}

void texto(sqlite3_stmt* st, int i, const std::string& s) {
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which lets callers
    // pass temporaries such as cliente(i). An empty string is bound as empty text, not as NULL.
    sqlite3_bind_text(st, i, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}

// For statements that return no rows: a row counts as a failure here. The reset readies the
// statement for its next run but keeps its bindings, so a parameter that is not bound again
// repeats its last value.
void paso(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("step failed");
    sqlite3_reset(st);
}

// Pads with spaces on the left to six characters, so 42 becomes four spaces and "42". Longer
// numbers are not cut, so 999999 is the highest that keeps the width.
std::string numero(int n) {
    return txt(QString::number(n).rightJustified(6, ' '));
}

// Wraps at kClientes and pads to four digits: document 123 belongs to "C0023".
std::string cliente(int i) {
    return txt(QStringLiteral("C%1").arg(i % kClientes, 4, 10, QLatin1Char('0')));
}

std::string articulo(int i) {
    return txt(QStringLiteral("ART%1").arg(i % kArticulos, 5, 10, QLatin1Char('0')));
}

// A company database with the notes, built once: the schema by the program, the rows raw.
QString empresaDePrueba(QTemporaryDir& dir, const Clase& k) {
    // Each class gets its own subfolder because the file name is the same for both. SQLite does
    // not create folders, so the path is made first.
    const QString ruta = dir.filePath(QStringLiteral("%1/gesvornw.mdb").arg(QLatin1String(k.def)));
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    {
        // The block ends the engine's fixture before the raw connection below opens the same file.
        EmpresaMotor e(ruta);
    }
    Crudo c(ruta);
    // All rows go in under one transaction; otherwise each insert would be a commit of its own.
    c.exec("BEGIN");
    // SerIva '1' is the value the raw side tests to decide whether the series carries VAT.
    c.exec("INSERT INTO Series (SerCod, SerIva, SerRF) VALUES ('A', '1', 'N')");
    // ORDINA is the code the raw side looks up for the charges of the header; the lines carry
    // their own percentages.
    c.exec("INSERT INTO Iva (IvaCod, IvaPor, IvaRec) VALUES ('ORDINA', 21, 5.2), ('REDUCI', 10, "
           "1.4)");
    c.exec("INSERT INTO Pagos (PagCod, PagNom, PagEnt) VALUES ('CONTA', 'CONTADO', 0)");
    c.exec("INSERT INTO Rete (ReteCod, RetePor) VALUES ('R15', 15)");
    sqlite3_stmt* cli = c.prepara("INSERT INTO Clientes (CliCod, CliNom, CliIva, CliDto3, CliPais, "
                                  "CliCriterio) VALUES (?, 'CLIENTE', ?, ?, 'E', 'N')");
    for (int i = 0; i < kClientes; ++i) {
        texto(cli, 1, cliente(i));
        // Customers 0, 3, 6 and so on up to 99 get "R", 34 in all, and the other 66 get "G", so
        // both regimes pass through the VAT breakdown.
        texto(cli, 2, i % 3 ? "G" : "R");
        // Odd customers have a 2 % discount, which the raw side reads as pPie.
        sqlite3_bind_double(cli, 3, i % 2 ? 2.0 : 0.0);
        paso(cli);
    }
    sqlite3_stmt* alm = c.prepara("INSERT INTO Almacen (AlmCod, AlmArt, AlmIva) VALUES ('A1', ?, ?)");
    for (int i = 0; i < kArticulos; ++i) {
        texto(alm, 1, articulo(i));
        // A non-zero AlmIva marks an article whose price includes VAT. One article in ten has it,
        // and as each document takes five consecutive articles, it falls on the first line of the
        // even-numbered documents.
        sqlite3_bind_int(alm, 2, i % 10 == 0 ? -1 : 0);
        paso(alm);
    }
    // Dates are stored as day numbers in a double, so the date is converted once and bound as
    // such.
    const double fecha = dao::toOleDate(kFecha);
    // The six parameters are state, customer, number, date, withholding code and special discount.
    // CabPor is fixed at 5, so every document has a charge that must reach the VAT breakdown.
    sqlite3_stmt* cab = c.prepara(
        "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabPag, "
        "CabRet, CabDEsp, CabPor, CabGas, CabTot, CabEnt, CabBlo, CabEnv, CabFis) VALUES ('C', ?, "
        "'" + std::string(k.def) + "', ?, ?, ?, 'A', '      ', 'CONTA', ?, ?, 5, 0, 0, 0, 0, '', '')");
    // The lines take the printed state even when their header is one of those left out. The
    // header's state alone decides, so the raw walk has to step over the lines of skipped
    // documents.
    sqlite3_stmt* his = c.prepara(
        "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisPer, "
        "HisDoc2, HisFec, HisAlm, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva, HisRec) VALUES "
        "('C', '" + std::string(k.def) + "', '" + std::string(k.estado) +
        "', 'ALB', ?, 'SF', 'A', ?, ?, ?, 'A1', ?, 2, ?, 0, ?, ?, ?)");
    for (int n = 1; n <= kNotas; ++n) {
        // Multiples of seven get the state that is not printed: of 10,000 documents 1,428 are left
        // out and 8,572 printed, which is the "filas" to expect.
        texto(cab, 1, n % 7 == 0 ? k.otroEstado : k.estado);
        texto(cab, 2, cliente(n));
        texto(cab, 3, numero(n));
        sqlite3_bind_double(cab, 4, fecha);
        // Every fifth document has the 15 % withholding and every fourth, below, a 5 % special
        // discount, so the optional branches of the totals are used.
        texto(cab, 5, n % 5 == 0 ? "R15" : "");
        sqlite3_bind_double(cab, 6, n % 4 == 0 ? 5.0 : 0.0);
        paso(cab);
        for (int l = 0; l < kLineas; ++l) {
            const int k = n * kLineas + l;
            // The fifth line is of type "2", for which the raw side skips the warehouse lookup and
            // keeps the stored amount.
            texto(his, 1, l == 4 ? "2" : "1");
            texto(his, 2, cliente(n));
            texto(his, 3, numero(n));
            sqlite3_bind_double(his, 4, fecha);
            texto(his, 5, articulo(k));
            sqlite3_bind_double(his, 6, 1.5 + k % 40);
            sqlite3_bind_double(his, 7, 2 * (1.5 + k % 40));
            sqlite3_bind_double(his, 8, l % 2 ? 10.0 : 21.0);
            sqlite3_bind_double(his, 9, l % 2 ? 1.4 : 5.2);
            paso(his);
        }
    }
    c.exec("COMMIT");
    return ruta;
}

QTemporaryDir& carpeta() {
    // Created on first use and kept until the program ends; the temporary folder is then removed
    // with the databases in it.
    static QTemporaryDir d;
    return d;
}

const QString& rutaEmpresa(int clase) {
    // The company of a class is built at the first request and its path remembered, so both
    // benchmarks and all repetitions work on the same file. The call belongs outside the timed
    // loop, since the first one inserts every row.
    static std::map<int, QString> rutas;
    auto r = rutas.find(clase);
    if (r == rutas.end()) r = rutas.emplace(clase, empresaDePrueba(carpeta(), kClases[clase])).first;
    return r->second;
}

void BM_PreparaEmision(benchmark::State& state) {
    const Clase& k = kClases[state.range(0)];
    EmpresaMotor empresa(rutaEmpresa(int(state.range(0))));
    int filas = 0;
    // The trace takes the connection of the open session, so it can only be made after the company
    // has been opened.
    TrazaSql traza("ours", db::sesion().dbEmpresa.impl()->db);
    for (auto _ : state) {
        engine::ContextoDocumento ctx = contextoDocumento(k.programa, k.def);
        // The ranges are wide enough to leave nothing out: "" to "zzzzzzzzzz" for the customer, 1
        // to 999999 for the number and 2000 to 2099 around the single date of 2024. Only the state
        // filters.
        if (!engine::PreparaEmision(ctx, "", "zzzzzzzzzz", QString::fromStdString(numero(1)),
                                    QString::fromStdString(numero(999999)), QDate(2000, 1, 1),
                                    QDate(2099, 12, 31)))
            state.SkipWithError("run refused");
        // Writing out the trace is kept out of the measured time.
        state.PauseTiming();
        traza.vuelca();
        state.ResumeTiming();
    }
    filas = empresa.filas("CabAux");
    state.counters["filas"] = filas;
    // Both sides leave the same totals.
    state.counters["neto"] = engine::baseEmpresa()
                                 .openRecordset(QStringLiteral("SELECT SUM(AuxNet) FROM CabAux"))
                                 .value(0)
                                 .toDouble();
    // Counts every document of the company, including those the state leaves out.
    state.SetItemsProcessed(state.iterations() * kNotas);
}

// ---- the same reads and inserts as raw statements ----------------------------------------------

using crudo::Hueco;

double redondea(double v) {
    // The engine's own rounding, so that the raw totals can agree with the engine's to the cent.
    return engine::RedondeaDecimales(v, "2", engine::RedondeoImporte);
}

void BM_SqliteCrudo(benchmark::State& state) {
    const Clase& k = kClases[state.range(0)];
    const QString ruta = rutaEmpresa(int(state.range(0)));
    Crudo c(ruta);
    // WAL mode is stored in the database file, while synchronous holds for this connection alone.
    c.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    sqlite3_stmt* borra = c.prepara("DELETE FROM CabAux WHERE AuxUsu = ?");
    // The state is not in the WHERE but tested in the loop. With type, class and series fixed, the
    // order comes down to customer and number, which must stay the same as the order of the lines
    // for the parallel walk to work.
    sqlite3_stmt* cabs = c.prepara(
        "SELECT CabTip, CabEst, CabDef, CabPer, CabNum, CabSer, CabFac, CabFec, CabPag, CabRet, "
        "CabDEsp, CabPor, CabGas, CabEnt, CabEnv, CabFis FROM Cabece WHERE CabTip = 'C' AND CabDef "
        "= '" + std::string(k.def) + "' AND CabSer = 'A' ORDER BY CabTip, CabDef, CabSer, CabPer, CabNum");
    sqlite3_stmt* ser = c.prepara("SELECT SerIva FROM Series WHERE SerCod = ?");
    sqlite3_stmt* cli = c.prepara("SELECT CliDto3, CliIva FROM Clientes WHERE CliCod = ?");
    sqlite3_stmt* pag = c.prepara("SELECT PagNom, PagEnt FROM Pagos WHERE PagCod = ?");
    sqlite3_stmt* ret = c.prepara("SELECT RetePor FROM Rete WHERE ReteCod = ?");
    sqlite3_stmt* iva = c.prepara("SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = ?");
    sqlite3_stmt* alm =
        c.prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = ? AND AlmArt = ?");
    // The lines of the series in the headers' order, walked beside them (as ours reads them,
    // a batch of headers at a time, in one walk here).
    sqlite3_stmt* lin = c.prepara(
        "SELECT HisTLin, HisImp, HisIva, HisRec, HisAlm, HisRef, HisPre, HisCan, HisDto, HisPer, "
        "HisDoc2 FROM Histo WHERE HisTip = ? AND HisDef = ? AND HisSer = ? ORDER BY HisPer, "
        "HisDoc2, HisFec, IdHis");
    // The line's document against a header's (party, number), by the database's order.
    const auto comparaLinea = [](sqlite3_stmt* st, const std::string& per, const std::string& num) {
        const auto cmp = [&](int i, const std::string& v) {
            // The text is asked for before its byte count, as SQLite requires for the count to
            // match the UTF-8 form. NULL compares as the empty string.
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return dao::compareTextUtf8(t ? t : "", sqlite3_column_bytes(st, i), v.data(),
                                        int(v.size()));
        };
        // Columns 9 and 10 are HisPer and HisDoc2; a negative result means that the line comes
        // before the header, zero that it belongs to it.
        const int c = cmp(9, per);
        return c != 0 ? c : cmp(10, num);
    };
    std::string cols = "AuxUsu, AuxTip, AuxEst, AuxDef, AuxPer, AuxNum, AuxSer, AuxFac, AuxFec, "
                       "AuxFecF, AuxSel, AuxMar, AuxPag, AuxNPag, AuxEnv, AuxFis, AuxBru, AuxPEsp, "
                       "AuxPPie, AuxDEsp, AuxDPie, AuxPor, AuxGas, AuxNet, AuxEnt, AuxRetP, "
                       "AuxRetI, AuxNetP, AuxEmpNom, AuxEmpDom, AuxEmpPob, AuxEmpPro, AuxEmpPos, "
                       "AuxEmpCif";
    std::string qs = "?";
    // The first "?" plus 33 more match the 34 columns named above. The 25 slot columns that follow
    // bring the statement to 59 parameters.
    for (int i = 1; i < 34; ++i)
        qs += ",?";
    // Five columns for each figure in turn (AuxBas1 to AuxBas5, then AuxIva1 and so on). The
    // offsets used when binding rely on this order.
    for (const char* p : {"AuxBas", "AuxIva", "AuxCuo", "AuxRec", "AuxCuoR"})
        for (int n = 1; n <= 5; ++n) {
            cols += std::string(", ") + p + std::to_string(n);
            qs += ",?";
        }
    sqlite3_stmt* ins = c.prepara("INSERT INTO CabAux (" + cols + ") VALUES (" + qs + ")");
    const auto col = [](sqlite3_stmt* st, int i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        // Copies the text, because SQLite's pointer dies with the next step or reset. NULL becomes
        // "".
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    const auto buscaPar = [&](const std::string& codigo, double& p, double& r) {
        texto(iva, 1, codigo);
        // A code that is not in the table leaves both percentages at 0.
        p = r = 0;
        if (sqlite3_step(iva) == SQLITE_ROW) {
            p = sqlite3_column_double(iva, 0);
            r = sqlite3_column_double(iva, 1);
        }
        sqlite3_reset(iva);
    };
    int filas = 0;
    TrazaSql traza("raw", c.db);
    for (auto _ : state) {
        // Takes the write lock at the start, so the delete, the reads and the inserts are one
        // transaction with a single commit.
        c.exec("BEGIN IMMEDIATE");
        // The caches live inside the loop, so each run reads its master rows afresh.
        std::unordered_map<std::string, bool> series, almacenes;
        std::unordered_map<std::string, std::pair<double, std::string>> clientes;
        std::unordered_map<std::string, std::pair<std::string, double>> pagos;
        std::unordered_map<std::string, double> retenciones;
        std::optional<std::pair<double, double>> ordinario;
        texto(borra, 1, "PRUEBAS");
        paso(borra);
        filas = 0;
        texto(lin, 1, "C");
        texto(lin, 2, k.def);
        texto(lin, 3, "A");
        // The line cursor is kept one row ahead: hayLinea says whether it stands on a line that
        // has not been used yet.
        bool hayLinea = sqlite3_step(lin) == SQLITE_ROW;
        while (sqlite3_step(cabs) == SQLITE_ROW) {
            const std::string est = col(cabs, 1);
            // A skipped header leaves the line cursor alone; its lines are passed over when the
            // next printed header is reached.
            if (est != k.estado && est != k.estado2) continue;
            const std::string per = col(cabs, 3), num = col(cabs, 4), serie = col(cabs, 5);
            const std::string pago = col(cabs, 8), rete = col(cabs, 9);
            const double pEsp = sqlite3_column_double(cabs, 10);
            const double por = sqlite3_column_double(cabs, 11), gas = sqlite3_column_double(cabs, 12);
            // Master rows are read once per run, as the program does.
            auto s1 = series.find(serie);
            if (s1 == series.end()) {
                texto(ser, 1, serie);
                // A missing series counts as one without VAT, the same as any SerIva other than
                // "1".
                s1 = series.emplace(serie, sqlite3_step(ser) == SQLITE_ROW && col(ser, 0) == "1")
                         .first;
                sqlite3_reset(ser);
            }
            const bool conIva = s1->second;
            auto c1 = clientes.find(per);
            if (c1 == clientes.end()) {
                texto(cli, 1, per);
                // An unknown customer gets no discount and an empty regime, and that answer is
                // cached too, so it is not looked up again.
                std::pair<double, std::string> v{0, ""};
                if (sqlite3_step(cli) == SQLITE_ROW) v = {sqlite3_column_double(cli, 0), col(cli, 1)};
                sqlite3_reset(cli);
                c1 = clientes.emplace(per, v).first;
            }
            const double pPie = c1->second.first;
            const std::string& regimen = c1->second.second;
            // The five VAT slots start at zero for each document.
            std::array<Hueco, 5> h{};
            const auto acumula = [&](double a, double p, double r) {
                crudo::acumulaHueco(h, conIva, regimen, a, p, r);
            };
            double bruto = 0;
            // Drops lines that sort before this header, such as the five of document 7, whose
            // state is not printed.
            while (hayLinea && comparaLinea(lin, per, num) < 0)
                hayLinea = sqlite3_step(lin) == SQLITE_ROW;
            // Takes the lines of this document and stops on the first of the next one, which stays
            // current for the following header.
            for (; hayLinea && comparaLinea(lin, per, num) == 0;
                 hayLinea = sqlite3_step(lin) == SQLITE_ROW) {
                double a = sqlite3_column_double(lin, 1);
                if (col(lin, 0) == "1") {
                    // The separator keeps different pairs apart: "A1" with "B" and "A" with "1B"
                    // would otherwise give the same key.
                    const std::string clave = col(lin, 4) + '\x1f' + col(lin, 5);
                    auto a1 = almacenes.find(clave);
                    if (a1 == almacenes.end()) {
                        texto(alm, 1, col(lin, 4));
                        texto(alm, 2, col(lin, 5));
                        a1 = almacenes
                                 .emplace(clave, sqlite3_step(alm) == SQLITE_ROW &&
                                                     sqlite3_column_int(alm, 0) != 0)
                                 .first;
                        sqlite3_reset(alm);
                    }
                    if (a1->second) {
                        const double t = sqlite3_column_double(lin, 2);
                        double neto = 100.0 * sqlite3_column_double(lin, 6) / (100.0 + t) *
                                      sqlite3_column_double(lin, 7);
                        a = redondea(neto - sqlite3_column_double(lin, 8) * neto / 100.0);
                    }
                }
                // The gross adds the amount before any discount; the discounts reach only the VAT
                // bases.
                bruto += a;
                // The second discount works on what the first leaves: 100 with 5 % and 2 % becomes
                // 95 and then 93.1.
                if (pEsp != 0) a -= a * pEsp / 100;
                if (pPie != 0) a -= a * pPie / 100;
                // Lines of type "3" count in the gross but enter no VAT slot.
                if (col(lin, 0) != "3")
                    acumula(a, sqlite3_column_double(lin, 2), sqlite3_column_double(lin, 3));
            }
            // Read when the first printed document needs it and kept for the rest of the run.
            if (!ordinario) {
                ordinario.emplace();
                buscaPar("ORDINA", ordinario->first, ordinario->second);
            }
            // The charges join the bases after the discounts, at the ORDINA percentages, and are
            // not part of the gross.
            acumula(por, ordinario->first, ordinario->second);
            acumula(gas, ordinario->first, ordinario->second);
            auto p1 = pagos.find(pago);
            if (p1 == pagos.end()) {
                texto(pag, 1, pago);
                std::pair<std::string, double> v{"", 0};
                if (sqlite3_step(pag) == SQLITE_ROW) v = {col(pag, 0), sqlite3_column_double(pag, 1)};
                sqlite3_reset(pag);
                p1 = pagos.emplace(pago, v).first;
            }
            const std::string& nombrePago = p1->second.first;
            const double pagEnt = p1->second.second;
            double retP = 0;
            // An empty code means no withholding and costs no lookup.
            if (!rete.empty()) {
                auto r1 = retenciones.find(rete);
                if (r1 == retenciones.end()) {
                    texto(ret, 1, rete);
                    double v = 0;
                    if (sqlite3_step(ret) == SQLITE_ROW) v = sqlite3_column_double(ret, 0);
                    sqlite3_reset(ret);
                    r1 = retenciones.emplace(rete, v).first;
                }
                retP = r1->second;
            }
            double s = 0;
            for (Hueco& x : h) {
                // Each figure is rounded before it is added, so the total equals the sum of the
                // figures written in the row.
                x.base = redondea(x.base);
                x.cuota = redondea(x.cuota);
                x.cuotaRec = redondea(x.cuotaRec);
                s += x.base + x.cuota + x.cuotaRec;
            }
            // The withholding is taken on the gross before discounts: 15 % of 200 is 30.
            const double retI = redondea(retP * bruto / 100);
            // b runs through the parameters in the order of cols, so a column added there needs
            // its value at the same place here.
            int b = 1;
            for (const std::string& v : {std::string("PRUEBAS"), col(cabs, 0), est, col(cabs, 2),
                                         per, num, serie, col(cabs, 6)})
                texto(ins, b++, v);
            // The header's date fills both AuxFec and AuxFecF.
            sqlite3_bind_double(ins, b++, sqlite3_column_double(cabs, 7));
            sqlite3_bind_double(ins, b++, sqlite3_column_double(cabs, 7));
            texto(ins, b++, "S");
            sqlite3_bind_int(ins, b++, 0);
            texto(ins, b++, pago);
            texto(ins, b++, nombrePago);
            texto(ins, b++, col(cabs, 14));
            texto(ins, b++, col(cabs, 15));
            // The second discount's amount is worked out on the rest: a gross of 100 with 5 % and
            // 2 % gives 5 and 1.90. In the list below, s less the withholding goes to AuxNet and s
            // itself to AuxNetP.
            const double dEsp = bruto * pEsp / 100;
            for (double v : {bruto, pEsp, pPie, dEsp, (bruto - dEsp) * pPie / 100, por, gas,
                             s - retI, s * pagEnt / 100, retP, retI, s})
                sqlite3_bind_double(ins, b++, v);
            for (const char* v : {"EMPRESA", "", "", "", "", ""})
                texto(ins, b++, v);
            // b stands at 35 and no longer moves: bases go to 35-39, percentages to 40-44, VAT
            // amounts to 45-49, surcharge percentages to 50-54 and surcharge amounts to 55-59.
            for (int k = 0; k < 5; ++k)
                for (double v : {h[size_t(k)].base})
                    sqlite3_bind_double(ins, b + k, v);
            for (int k = 0; k < 5; ++k) {
                sqlite3_bind_double(ins, b + 5 + k, h[size_t(k)].iva);
                sqlite3_bind_double(ins, b + 10 + k, h[size_t(k)].cuota);
                sqlite3_bind_double(ins, b + 15 + k, h[size_t(k)].rec);
                sqlite3_bind_double(ins, b + 20 + k, h[size_t(k)].cuotaRec);
            }
            paso(ins);
            ++filas;
        }
        sqlite3_reset(cabs);
        // The line cursor may have stopped before its last row, and SQLite refuses new bindings on
        // a statement in progress, so it is reset before the next run binds it.
        sqlite3_reset(lin);
        c.exec("COMMIT");
        state.PauseTiming();
        traza.vuelca();
        state.ResumeTiming();
    }
    state.counters["filas"] = filas;
    {
        sqlite3_stmt* neto = c.prepara("SELECT SUM(AuxNet) FROM CabAux");
        sqlite3_step(neto);
        state.counters["neto"] = sqlite3_column_double(neto, 0);
        sqlite3_finalize(neto);
    }
    state.SetItemsProcessed(state.iterations() * kNotas);
}

} // namespace

// One iteration per repetition makes each sample a single complete run; Arg picks the entry of
// kClases.
BENCHMARK(BM_PreparaEmision)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SqliteCrudo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Pairs are announced before the run, with the class argument as part of each benchmark name.
    bench::razon("emisión de albaranes al buffer de impresión", "BM_PreparaEmision/0", "BM_SqliteCrudo/0");
    bench::razon("emisión de pedidos de clientes al buffer de impresión", "BM_PreparaEmision/1", "BM_SqliteCrudo/1");
    return bench::ejecuta(argc, argv);
}
