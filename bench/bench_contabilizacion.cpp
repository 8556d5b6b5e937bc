// Posting to the accounting program at realistic sizes, next to the same work done by raw
// SQLite statements on the same company database: the invoice run over 10,000 invoices (each
// with a delivery note of two lines, its emission link and a sales-account row), the
// collections run over 30,000 collections, and the account adaptation over 100,000 customers
// and 300,000 invoice-register rows. The raw side gathers the same keys, reads each row again
// inside the transaction, notes every value that changes (its earlier notes deleted first, the
// notes found by posting through an index, as the program's), updates, and keeps the batch's
// posting-file lines in the database with its rows; after each commit the lines go to the file
// as the program writes them (the file replaced in one step by its twin, which is given only
// what it lacks, flushed), in batches of the same size.

#include <benchmark/benchmark.h>

#include "Ratio.h"
#include "Residente.h"
#include "TrazaSql.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CrudoSqlite.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Internal.h"
#include "platform/vb/MsgBox.h"
#include "receivables/Contabilizacion.h"
#include "receivables/Plan2008.h"
#include "support/EngineFixture.h"

namespace {

// Returns the variable's value when it is a positive number and the default otherwise; unset,
// non-numeric, zero and negative values all give the default.
int tamano(const char* variable, int defecto) {
    const int n = qEnvironmentVariableIntValue(variable);
    return n > 0 ? n : defecto;
}
const int kFacturas = tamano("CONTA_FACTURAS", 10000);
const int kCobros = tamano("CONTA_COBROS", 30000);
const int kClientesPlan = tamano("CONTA_CLIENTES", 100000);
const int kFactuPlan = tamano("CONTA_FACTU", 300000);
// Rows per transaction on the raw side: 10,000 invoices make 50 commits and 30,000 collections
// make 150.
constexpr int kLote = 200;
// With 10,000 invoices each customer gets 20, so a customer read once is then reused from memory.
constexpr int kClientes = 500;

QString cliente(int i) {
    return QStringLiteral("C%1").arg(i % kClientes, 5, 10, QLatin1Char('0'));
}
// Pads with spaces on the left to six characters, so text order follows numeric order: "     9"
// sorts before "    10". The ranges and the ORDER BY clauses compare these numbers as text.
QString numero(int i) {
    return QStringLiteral("%1").arg(i, 6);
}

// The company with its data folder, CONTA folder and companies database.
struct Empresa {
    // Declared before the engine so that it is destroyed after it: members go in reverse order,
    // and the folder must outlast the files open in it.
    QTemporaryDir dir;
    std::unique_ptr<EmpresaMotor> motor;
    QString ruta() const { return dir.filePath("gesvornw.mdb"); }
    // Opens the engine first, then fills the session fields and leaves the session's company table
    // positioned on company 0001. Fill functions are called after this.
    void abre() {
        motor = std::make_unique<EmpresaMotor>(ruta());
        db::Sesion& s = db::sesion();
        s.CarpetaDatos = dir.path();
        s.EmpresaActual = "0001";
        s.DecimalesImporte = "2";
        // The folder must exist before a run, as both the posting files and the lock files of the
        // raw side are created inside it.
        QDir().mkpath(dir.filePath("CONTA"));
        const QString empresas = dir.filePath("Empresas.mdb");
        // The companies database is created and given its one row when it is missing. The local
        // handle used for that goes out of scope before the session opens its own.
        if (!QFile::exists(empresas)) {
            db::CreaBaseDatos(empresas, db::BaseDatos::Empresas);
            dao::Database b = dao::Database::open(empresas);
            db::AnadeFila(b, "Empresas", {{"EmpCod", "0001"}, {"EmpNom", "VORN"}, {"EmpImpD", "2"},
                                          {"EmpCtaV", "7000"}, {"EmpAno", "2024"},
                                          {"EmpNomFile", "0001"}});
        }
        s.dbEmpresas = dao::Database::open(empresas);
        s.rsEmpresas = s.dbEmpresas.openTable("Empresas");
        // The index has to be set before the seek, which finds the row by that key.
        s.rsEmpresas.setIndex("EmpCodKey");
        s.rsEmpresas.seek(dao::SeekOp::Equal, {"0001"});
    }
    // Closes from the inside out: table, database, engine. The folder stays, so the raw side can
    // call this and then open the same files by ruta().
    void cierra() {
        db::sesion().rsEmpresas.close();
        db::sesion().dbEmpresas.close();
        motor.reset();
    }
};

// Fills the invoice scenario in one transaction. Every row is put in the state from which a
// posting starts, and the links between tables already hold the invoice's number.
void llenaFacturas(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    for (int i = 0; i < kClientes; ++i)
        e.alta("Clientes", {{"CliCod", cliente(i)}, {"CliNom", "CLIENTE"}, {"CliCta", "4300"},
                            {"CliPais", "N"}, {"CliCriterio", "N"}});
    const QDate f(2024, 3, 1);
    for (int i = 1; i <= kFacturas; ++i) {
        // Delivery notes are numbered from 500,001 up so they do not collide with invoice numbers:
        // invoice 7 belongs to customer C00007 and has note 500007.
        const QString n = numero(i), c = cliente(i), alb = numero(i + 500000);
        // CabFac already equals the invoice number, as HisDoc3 does below. The raw side therefore
        // notes only state changes here: one header, two lines, one link and two register rows,
        // six notes an invoice.
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabSer", "A"}, {"CabPer", c},
                          {"CabNum", alb}, {"CabFec", f}, {"CabEst", "F"}, {"CabFac", n}});
        for (int l = 1; l <= 2; ++l)
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", c},
                             {"HisDoc2", alb}, {"HisFec", f}, {"HisEst", "F"}, {"HisDoc3", n}});
        e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", c},
                          {"EmiAlb", alb}, {"EmiFac", n}, {"EmiEst", "F"}});
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", n}, {"FacCli", c},
                         {"FacFec", f}, {"FacEst", "Z"}, {"FacPro", "A"}, {"FacPag", "30"},
                         {"FacBru", 100.0 + i}, {"FacNet", 121.0 + i}});
        // The sales-account row carries the same gross as the invoice row, so the invoice's gross
        // less its sales rows comes to zero: for invoice 7, 107 less 107.
        e.alta("Factu", {{"FacTip", "F"}, {"FacSer", "A"}, {"FacNum", n}, {"FacCli", c},
                         {"FacFec", f}, {"FacEst", "Z"}, {"FacPro", "A"}, {"FacPag", "30"},
                         {"FacBru", 100.0 + i}});
    }
    t.commit();
}

// Fills the collections scenario in one transaction, with one receipt, one collection and one
// settlement row per number, all tied by series, customer and invoice.
void llenaCobros(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    e.alta("Bancos", {{"BanCod", "B1"}, {"BanCta", "5720"}});
    for (int i = 0; i < kClientes; ++i)
        e.alta("Clientes", {{"CliCod", cliente(i)}, {"CliNom", "CLIENTE"}, {"CliCta", "4300"},
                            {"CliPais", "N"}, {"CliCriterio", "N"}});
    for (int i = 1; i <= kCobros; ++i) {
        const QString n = numero(i), c = cliente(i);
        e.alta("Recibos", {{"RecSer", "A"}, {"RecCli", c}, {"RecRec", n}, {"RecFac", n}, {"RecEst", "Z"}});
        // An invoice has a single collection here, so posting it leaves none open and the
        // settlement row is updated every time.
        e.alta("Cobros", {{"CobCli", c}, {"CobSer", "A"}, {"CobFac", n}, {"CobFec", QDate(2024, 3, 1)},
                          {"CobRec", n}, {"CobVto", QDate(2024, 4, 1)}, {"CobImp", 10.0 + i},
                          {"CobEst", "C"}, {"CobBan", "B1"}, {"CobTip", "C"}, {"CobRem", ".."},
                          {"CobSEPA", "CORE"}});
        e.alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", n}, {"LiqCli", c}, {"LiqCob", "C"}});
    }
    t.commit();
}

// Limits wide enough to take in the filled rows: the first customer to "zzzzzz", the space-padded
// number 1 to "999999", and the whole of 2024, where the fills date their rows. A row outside them
// would make the count check fail.
receivables::RangoContable rango() {
    receivables::RangoContable r;
    r.serie = "A";
    r.cliente1 = cliente(0);
    r.cliente2 = "zzzzzz";
    r.docum1 = numero(1);
    r.docum2 = "999999";
    r.fecha1 = QDate(2024, 1, 1);
    r.fecha2 = QDate(2024, 12, 31);
    return r;
}

// The raw side writes these same values as literals, so a change here must be repeated there or
// the two files will differ.
receivables::OpcionesContables opciones() {
    receivables::OpcionesContables o;
    o.parametros.Cartera = "4310";
    o.parametros.Diario = "D1";
    o.parametros.FechaCon = "31/03/24";
    return o;
}

// The posting files the run left in the company's CONTA folder: their bytes and a hash of
// their content, so that the two sides can be seen to write the same files.
void cuentaFicheros(benchmark::State& state, const QString& carpeta) {
    QByteArray todo;
    // Sorting by name keeps the hash independent of the order in which the folder lists its
    // entries. Names starting with a dot are not listed, which leaves out the raw side's twin and
    // lock files.
    for (const QString& n : QDir(carpeta + "/CONTA").entryList(QDir::Files, QDir::Name)) {
        QFile f(carpeta + "/CONTA/" + n);
        if (f.open(QIODevice::ReadOnly)) todo += n.toUtf8() + '\n' + f.readAll();
    }
    state.counters["bytes"] = double(todo.size());
    // The remainder keeps the hash below about a thousand million, which a double counter holds
    // exactly.
    state.counters["hash"] = double(qHash(todo) % 1000000007u);
}

template <class Llena, class Corre>
void nuestro(benchmark::State& state, Llena llena, Corre corre, int n) {
    // Message boxes get an immediate OK, so the program's run goes on without a user.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    double crecido = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new company is built for the iteration, with opening and filling kept outside the
        // measured time.
        Empresa e;
        e.abre();
        llena(*e.motor);
        // Attached after the fill, so the setup's statements are not traced. It is an optional so
        // that it can be destroyed before the connection it watches is closed.
        std::optional<TrazaSql> traza;
        traza.emplace("ours", engine::baseEmpresa().impl()->db);
        // The peak is reset after the fill and the current size is taken next, so the growth
        // reported is that of the run. Both readings are in kilobytes: a peak 51,200 above the
        // start gives 50 MB.
        bench::reiniciaPico();
        const qint64 antes = bench::residenteKb("VmRSS:");
        state.ResumeTiming();
        corre();
        state.PauseTiming();
        crecido = double(bench::residenteKb("VmHWM:") - antes) / 1024;
        traza->vuelca();
        traza.reset();
        // Must come before the company object goes, because its temporary folder holds the files
        // being counted.
        cuentaFicheros(state, e.dir.path());
        e.cierra();
        state.ResumeTiming();
    }
    // How far the run raised the resident size (the last repetition).
    state.counters["crecidoMB"] = crecido;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ContabilizaFacturas(benchmark::State& state) {
    nuestro(state, llenaFacturas, [] {
        // The number posted is checked as well as the result flag, so a run that left rows out
        // cannot pass for a fast one.
        const auto r = receivables::ContabilizaFacturas(rango(), opciones());
        if (!r.bien || r.hechos != kFacturas) throw std::runtime_error("invoice run failed");
    }, kFacturas);
}

void BM_ContabilizaEfectos(benchmark::State& state) {
    nuestro(state, llenaCobros, [] {
        // Same check as for invoices: every collection filled must have been posted.
        const auto r = receivables::ContabilizaEfectos(rango(), opciones());
        if (!r.bien || r.hechos != kCobros) throw std::runtime_error("collections run failed");
    }, kCobros);
}

// ------------------------------------------------------------------------- raw SQLite

using crudo::Crudo;

// The timed part of each raw side in a function of its own, so that a profiler can count it
// alone (each counts its runs: two functions of one body would be folded into one, and a call
// in last place would leave no frame of its own).
volatile int vueltasFacturas = 0, vueltasCobros = 0;
// The counter is written after the call, so the call is not in last place and keeps its own frame.
[[gnu::noinline]] void facturasCrudas(const std::function<void()>& f) {
    f();
    vueltasFacturas = vueltasFacturas + 1;
}
[[gnu::noinline]] void cobrosCrudos(const std::function<void()>& f) {
    f();
    vueltasCobros = vueltasCobros + 1;
}

// Copies the text, since SQLite's pointer is valid only until the statement is stepped or reset.
// NULL comes back as an empty string, so the two cannot be told apart afterwards.
std::string col(sqlite3_stmt* st, int c) {
    const unsigned char* t = sqlite3_column_text(st, c);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// A row's fields as the posting line writes them, by the kind each column is declared with:
// booleans "S"/"N", whole numbers rounded, other numbers in plain decimals (Null "0"), dates
// "dd/MM/yy" (Null "00/00/00"), texts with their commas and line breaks as spaces; bytes and
// money write nothing.
enum class Clase { Nada, Logico, Entero, Simple, Doble, Fecha, Texto };

Clase claseDe(const char* declarado) {
    // A column without a declared type, such as an expression, gives a null pointer; it is treated
    // as an empty name and ends up as text.
    std::string d = declarado ? declarado : "";
    // Upper case makes the comparisons below independent of how the schema spells the type. The
    // cast keeps toupper within the range it accepts.
    for (char& ch : d) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // A search anchored at position 0 tests for a prefix, so DECIMAL(10,2) is recognised as
    // DECIMAL.
    const auto empieza = [&](const char* p) { return d.rfind(p, 0) == 0; };
    if (d == "BIT" || d == "BOOLEAN" || d == "YESNO") return Clase::Logico;
    if (d == "BYTE" || d == "TINYINT" || d == "CURRENCY" || d == "MONEY") return Clase::Nada;
    if (d == "SHORT" || d == "SMALLINT" || d == "LONG" || empieza("INT") || d == "COUNTER" ||
        d == "AUTOINCREMENT")
        return Clase::Entero;
    if (d == "SINGLE" || d == "REAL" || d == "FLOAT4") return Clase::Simple;
    if (empieza("DOUBLE") || d == "FLOAT" || empieza("NUMERIC") || empieza("DECIMAL")) return Clase::Doble;
    if (empieza("DATE") || d == "TIME") return Clase::Fecha;
    if (empieza("VARBINARY") || empieza("BINARY") || d == "LONGBINARY" || d == "BLOB") return Clase::Nada;
    // Whatever was not recognised is text, including names with a length such as VARCHAR(20).
    return Clase::Texto;
}

// A value of a row read raw, as the line takes it (changed before the line is written).
struct Valor {
    // A value starts as NULL. Reading a row fills either the number or the text, and an empty text
    // is what marks it as a number for the rounding.
    bool nulo = true;
    double numero = 0;
    std::string texto;
};

struct Filas {
    std::vector<Clase> clases;
    std::vector<std::string> nombres;
    // Needs only a prepared statement, not a row, so the layout is worked out once before the
    // timed part and reused for each row read.
    explicit Filas(sqlite3_stmt* st) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            clases.push_back(claseDe(sqlite3_column_decltype(st, i)));
            nombres.push_back(sqlite3_column_name(st, i));
        }
    }
    // A linear search by name, meant for setup; the loops then use the position. An unknown column
    // throws instead of returning a position that would read another field.
    int en(const char* nombre) const {
        for (size_t i = 0; i < nombres.size(); ++i)
            if (nombres[i] == nombre) return int(i);
        throw std::runtime_error(nombre);
    }
    // The statement must be standing on a row, and must not be reset until this returns. The
    // values are copied, so they stay usable afterwards.
    std::vector<Valor> lee(sqlite3_stmt* st) const {
        std::vector<Valor> v(clases.size());
        for (size_t i = 0; i < clases.size(); ++i) {
            const int t = sqlite3_column_type(st, int(i));
            if (t == SQLITE_NULL) continue;
            v[i].nulo = false;
            // Here the stored type decides, not the declared one: anything that is neither NULL
            // nor text is read as a number.
            if (t == SQLITE_TEXT) v[i].texto = col(st, int(i));
            else v[i].numero = sqlite3_column_double(st, int(i));
        }
        return v;
    }
};

// Used to bring a row read before its update to the state it will have once posted, without
// reading it again.
void ponTexto(Valor& v, const char* t) {
    v.nulo = false;
    v.texto = t;
}
// Amounts at the company's two decimals, half away from zero.
void redondea(Valor& v) {
    // NULLs and texts are left as they are. For example 0.125 becomes 0.13 and -0.125 becomes
    // -0.13.
    if (!v.nulo && v.texto.empty()) v.numero = std::round(v.numero * 100) / 100;
}

void anadeNumero(std::string& r, Clase c, double x) {
    char b[40];
    // Zero is handled first so that a negative zero does not print its sign; infinities and NaN
    // are written as 0 too.
    if (x == 0 || !std::isfinite(x)) r += '0';
    else if (c == Clase::Entero) r += std::to_string(std::llround(x));
    else {
        // Seven digits for single precision and fifteen for double hide the binary rounding: a sum
        // stored as 0.30000000000000004 is written 0.3.
        std::snprintf(b, sizeof b, c == Clase::Simple ? "%.7g" : "%.15g", c == Clase::Simple ? double(float(x)) : x);
        r += b;
    }
}

// Days since 30/12/1899 as "dd/MM/yy".
void anadeFecha(std::string& r, double dias) {
    // Moves the count to one that starts on 1 March, which puts the leap day at the end of the
    // year. Day 45352 gives 45352 - 25569 + 719468 = 739251.
    long z = long(std::floor(dias)) - 25569 + 719468; // days from 1/3/0000
    // Splits off whole blocks of 400 years, 146,097 days each; negative counts are shifted first
    // because C++ division rounds towards zero. 739251 gives block 5 and 8766 days left.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes out the leap days before dividing by 365: 8766 less 6 is 8760, which is year 24 of the
    // block. All its days are then accounted for, leaving day 0 of the year.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and 153 is the length of five consecutive months in that
    // order. Day 0 gives month 0, so the date is the 1st of month 3.
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year, hence the one added. The example ends
    // as 24 + 2000, written "01/03/24".
    const long a = (yoe + era * 400 + (m <= 2)) % 100;
    // Eight characters with no terminator, so the length is passed when appending.
    const char t[8] = {char('0' + d / 10), char('0' + d % 10), '/', char('0' + m / 10), char('0' + m % 10), '/',
                       char('0' + a / 10), char('0' + a % 10)};
    r.append(t, 8);
}

std::string sinComas(const std::string& t) {
    // Commas are dropped here, while anadeCampos turns them into spaces: "a,b" becomes "ab" here
    // and "a b" there. A carriage return with a line feed becomes two spaces.
    std::string r;
    for (const char ch : t)
        if (ch == '\r' || ch == '\n') r += ' ';
        else if (ch != ',') r += ch;
    return r;
}

// The first `cuantos` fields, each followed by ",".
void anadeCampos(std::string& r, const Filas& f, const std::vector<Valor>& v, size_t cuantos) {
    // The shorter of the requested count and the row sets the end, so asking for too many fields
    // does not read past it.
    for (size_t i = 0; i < cuantos && i < v.size(); ++i) {
        const Valor& x = v[i];
        switch (f.clases[i]) {
        // Any non-zero number counts as true, and NULL counts as false.
        case Clase::Logico: r += !x.nulo && x.numero != 0 ? 'S' : 'N'; break;
        case Clase::Entero:
        case Clase::Simple:
        case Clase::Doble: anadeNumero(r, f.clases[i], x.nulo ? 0 : x.numero); break;
        case Clase::Fecha:
            if (x.nulo) r += "00/00/00";
            else anadeFecha(r, x.numero);
            break;
        case Clase::Texto:
            for (const char ch : x.texto) r += ch == ',' || ch == '\r' || ch == '\n' ? ' ' : ch;
            break;
        // Nothing is written for these kinds, but the comma below still is, so later fields keep
        // their place in the line.
        case Clase::Nada: break;
        }
        r += ',';
    }
}

// The raw side's connection, its bookkeeping statements and its posting file. A batch goes begin,
// notes and updates with lines added to pendiente, then confirma; abre comes before any of it and
// cierra after.
struct Raw {
    Crudo c;
    std::string fichero;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* nota = nullptr;
    sqlite3_stmt* borra = nullptr;
    sqlite3_stmt* anotaPen = nullptr;
    sqlite3_stmt* leePen = nullptr;
    sqlite3_stmt* posPen = nullptr;
    sqlite3_stmt* borraPen = nullptr;
    // Lines of the batch in progress. It is empty at the start of every batch because confirma
    // clears it.
    std::string pendiente;

    // A document's notes left by an earlier posting go before it is noted again.
    void borraNotas(const std::string& clave) {
        // The key names the posting, such as F12 or C12, and all notes under it go in one
        // statement. Without this, posting the same document again would pile up two sets of
        // notes.
        crudo::texto(borra, 1, clave);
        crudo::corre(borra);
    }

    void abre(const QString& ruta, const QString& carpeta, const char* nombre) {
        // The tables are created before the statements that name them, because SQLite resolves
        // table names when it prepares.
        c.abre(ruta);
        // Texts compared as the program's text columns compare them.
        c.exec("CREATE TABLE IF NOT EXISTS NotCrudo (IdNot INTEGER PRIMARY KEY, NotCla TEXT COLLATE GENERAL, "
               "NotTab TEXT COLLATE GENERAL, NotFil INTEGER, NotCam TEXT COLLATE GENERAL, NotAnt TEXT COLLATE "
               "GENERAL, NotNul INTEGER)");
        // Notes are found by their posting's key, as the program's are (to take it back).
        c.exec("CREATE INDEX IF NOT EXISTS NotCrudoCla ON NotCrudo (NotCla)");
        begin = c.prepara("BEGIN IMMEDIATE");
        borra = c.prepara("DELETE FROM NotCrudo WHERE NotCla = ?1");
        commit = c.prepara("COMMIT");
        nota = c.prepara("INSERT INTO NotCrudo (NotCla, NotTab, NotFil, NotCam, NotAnt, NotNul) VALUES (?1, ?2, ?3, ?4, ?5, 0)");
        // The batch's lines kept in the database with its rows until its file holds them.
        c.exec("CREATE TABLE IF NOT EXISTS PenCrudo (IdPen INTEGER PRIMARY KEY, PenFic TEXT COLLATE GENERAL, "
               "PenPos REAL, PenTex TEXT COLLATE GENERAL)");
        anotaPen = c.prepara("INSERT INTO PenCrudo (PenFic, PenTex) VALUES (?1, ?2)");
        // The order by id returns the lines in the order they were noted, which is the order they
        // must have in the file.
        leePen = c.prepara("SELECT IdPen, PenTex FROM PenCrudo WHERE PenFic = ?1 ORDER BY IdPen");
        posPen = c.prepara("UPDATE PenCrudo SET PenPos = ?1 WHERE IdPen = ?2");
        borraPen = c.prepara("DELETE FROM PenCrudo WHERE IdPen = ?1");
        fichero = (carpeta + "/CONTA/").toStdString() + nombre;
    }
    // The batch's lines noted, the batch committed, then its file completed.
    void confirma() {
        // The lines are stored inside the batch's transaction, so rows and lines are committed
        // together. If the process stops before the file is completed, the lines are still in the
        // table and the next call to vuelca picks them up.
        crudo::texto(anotaPen, 1, fichero);
        crudo::texto(anotaPen, 2, pendiente);
        crudo::corre(anotaPen);
        crudo::corre(commit);
        // Can be cleared now, since vuelca takes the lines from the table and not from memory.
        pendiente.clear();
        vuelca();
    }
    void anota(const std::string& clave, const char* tabla, sqlite3_int64 id, const char* campo,
               const std::string& antes) {
        // Stores one old value. Callers must have read it before running their update, otherwise
        // the new value would be noted. Table and field names are literals, so they are bound
        // without a copy.
        crudo::texto(nota, 1, clave);
        sqlite3_bind_text(nota, 2, tabla, -1, SQLITE_STATIC);
        sqlite3_bind_int64(nota, 3, id);
        sqlite3_bind_text(nota, 4, campo, -1, SQLITE_STATIC);
        crudo::texto(nota, 5, antes);
        crudo::corre(nota);
    }
    // As the program completes a posting file: under the file's lock the pending lines read
    // back, their position noted, the new content made in the file's twin (what the twin lacks
    // of the file, then the new lines; the twin trusted when the note in the lock file matches
    // the file and the twin), flushed, renamed over the file, the file's former body kept as
    // the next twin, the folder flushed, the note written, the pending lines deleted.
    void vuelca() {
        // For 0001.VEN the helper files are .0001.VEN.gemelo, .0001.VEN.previo and
        // .0001.VEN.bloqueo, all in the same folder, as a rename needs both names on one file
        // system.
        const std::string carpeta = fichero.substr(0, fichero.rfind('/'));
        const std::string nombre = fichero.substr(fichero.rfind('/') + 1);
        const std::string gemelo = carpeta + "/." + nombre + ".gemelo", previo = carpeta + "/." + nombre + ".previo";
        // The lock is on a separate file because the posting file is replaced by a rename: a lock
        // held on the old file would not cover the new one.
        const int cerrojo = ::open((carpeta + "/." + nombre + ".bloqueo").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ::flock(cerrojo, LOCK_EX);
        std::vector<std::pair<sqlite3_int64, std::string>> filas;
        crudo::texto(leePen, 1, fichero);
        while (sqlite3_step(leePen) == SQLITE_ROW) filas.push_back({sqlite3_column_int64(leePen, 0), col(leePen, 1)});
        sqlite3_reset(leePen);
        struct stat st {};
        const bool hay = ::stat(fichero.c_str(), &st) == 0;
        // A missing file counts as empty, so the first batch is written from position 0.
        const off_t tamano = hay ? st.st_size : 0;
        std::string nuevos;
        for (const auto& [id, texto] : filas) {
            // A line's position is the file's size plus the lines queued before it. With 1,000
            // bytes in the file and pending texts of 300 and 200, the positions are 1000 and 1300.
            sqlite3_bind_double(posPen, 1, double(tamano + off_t(nuevos.size())));
            sqlite3_bind_int64(posPen, 2, id);
            crudo::corre(posPen);
            nuevos += texto;
        }
        const int viejo = ::open(fichero.c_str(), O_RDONLY | O_CLOEXEC);
        char nota[256] = {};
        unsigned long long ino = 0, inoG = 0, dev = 0;
        // The sizes start at -1, which no real file has, so an empty or unreadable note never
        // matches and the twin is rebuilt.
        long long t = -1, s = 0, ns = 0, tg = -1;
        // One byte is kept back so that the buffer always ends in a zero for sscanf.
        if (::pread(cerrojo, nota, sizeof nota - 1, 0) > 0)
            std::sscanf(nota, "gemelo %llu %llu %lld %lld %lld %llu %lld", &dev, &ino, &t, &s, &ns, &inoG, &tg);
        struct stat sg {};
        off_t tiene = -1;
        int fd = -1;
        // The twin is reused only if the file still has the inode, size and modification time
        // noted, and the twin is the inode noted with at least the noted bytes, no more than the
        // file has. Any mismatch falls through to a full copy.
        if (hay && ino == st.st_ino && t == st.st_size && s == st.st_mtim.tv_sec && ns == st.st_mtim.tv_nsec &&
            ::stat(gemelo.c_str(), &sg) == 0 && sg.st_ino == inoG && sg.st_size >= tg && tg <= tamano) {
            fd = ::open(gemelo.c_str(), O_WRONLY | O_CLOEXEC);
            // Written to only while nobody has it open (a write lease taken and given back).
            if (::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
                ::fcntl(fd, F_SETLEASE, F_UNLCK);
                // Bytes beyond the noted size are cut off, so the twin is again an exact beginning
                // of the file.
                if (sg.st_size != tg && ::ftruncate(fd, tg) != 0) std::abort();
                tiene = tg;
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        // Without a usable twin a new one is created and starts from nothing; O_EXCL ensures it is
        // not an existing file.
        if (fd < 0) {
            ::unlink(gemelo.c_str());
            fd = ::open(gemelo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            tiene = 0;
        }
        if (viejo >= 0) {
            // Reading and writing start at the same offset, so only the missing part is copied: a
            // twin with 1,000 bytes of a file of 1,500 gets the last 500. The loop goes on because
            // one call may copy less than asked.
            loff_t desde = tiene, hacia = tiene;
            while (desde < tamano && ::copy_file_range(viejo, &desde, fd, &hacia, size_t(tamano - desde), 0) > 0) {
            }
            ::close(viejo);
        }
        ::lseek(fd, tamano, SEEK_SET);
        // The copy above used explicit offsets and did not move the descriptor, hence the seek
        // first. The flush that follows must precede the rename, or the name could point to
        // content not yet on disk.
        if (::write(fd, nuevos.data(), nuevos.size()) != ssize_t(nuevos.size())) std::abort();
        ::fsync(fd);
        ::close(fd);
        ::unlink(previo.c_str());
        // A second name for the present file keeps its content alive when the rename takes its
        // first name away.
        const bool guardado = hay && ::link(fichero.c_str(), previo.c_str()) == 0;
        ::rename(gemelo.c_str(), fichero.c_str());
        // The former file becomes the twin, so two files take turns. If the file went from 1,000
        // to 1,500 bytes, the twin has 1,000 and the next batch copies just 500 before adding its
        // own. On the first batch there is no former file and an empty twin is made.
        if (guardado) ::rename(previo.c_str(), gemelo.c_str());
        else ::close(::open(gemelo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        // Flushing the folder makes the renames themselves durable, not only the file's content.
        const int dir = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(dir);
        ::close(dir);
        if (::stat(fichero.c_str(), &st) == 0 && ::stat(gemelo.c_str(), &sg) == 0) {
            // The order of the numbers must match the sscanf above: device, inode, size, seconds
            // and nanoseconds of the file, then inode and size of the twin.
            const int n = std::snprintf(nota, sizeof nota, "gemelo %llu %llu %lld %lld %lld %llu %lld\n",
                                        static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                                        static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                                        static_cast<long long>(st.st_mtim.tv_nsec), static_cast<unsigned long long>(sg.st_ino),
                                        static_cast<long long>(sg.st_size));
            // The note is overwritten from position 0 without truncating. The line break closes
            // the last number, so remains of a longer earlier note are not read as part of it.
            if (::pwrite(cerrojo, nota, size_t(n), 0) != n) std::abort();
        }
        // Deleted only now that the file holds them and has been flushed. Deleting sooner would
        // lose the lines if the process stopped in between.
        for (const auto& [id, texto] : filas) {
            sqlite3_bind_int64(borraPen, 1, id);
            crudo::corre(borraPen);
        }
        ::flock(cerrojo, LOCK_UN);
        ::close(cerrojo);
    }
    void cierra() {
        // All eight statements must go before the connection can be closed.
        for (sqlite3_stmt* s : {begin, commit, nota, borra, anotaPen, leePen, posPen, borraPen}) sqlite3_finalize(s);
        sqlite3_close(c.db);
    }
};

// Collects all the keys before any work starts, because the updates change the very state columns
// some of these queries filter on.
std::vector<sqlite3_int64> ids(sqlite3_stmt* st) {
    std::vector<sqlite3_int64> r;
    while (sqlite3_step(st) == SQLITE_ROW) r.push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    return r;
}

void BM_CrudoFacturas(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        // The company is filled through the engine, like the other side's, and closed before the
        // raw connection opens the same file.
        Empresa e;
        e.abre();
        llenaFacturas(*e.motor);
        e.cierra();
        Raw r;
        r.abre(e.ruta(), e.dir.path(), "0001.VEN");
        auto& c = r.c;
        std::optional<TrazaSql> traza;
        // Attached to the raw connection after the fill, so it covers the same stretch as the
        // trace on the engine's side.
        traza.emplace("raw", c.db);
        sqlite3_stmt* reune = c.prepara(
            "SELECT IdFac FROM Factu WHERE FacTip = 'C' AND FacSer = 'A' AND FacEst = 'Z' ORDER BY "
            "FacNum, FacCli, IdFac");
        sqlite3_stmt* fila = c.prepara("SELECT * FROM Factu WHERE IdFac = ?1");
        sqlite3_stmt* emi = c.prepara("SELECT IdEmi, EmiEst, EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ?1 AND EmiFac = ?2");
        sqlite3_stmt* cab = c.prepara("SELECT IdCab, CabEst, CabFac, CabNum FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = ?1 AND CabPer = ?2 AND CabNum = ?3");
        sqlite3_stmt* his = c.prepara("SELECT IdHis, HisEst, HisDoc3 FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' AND HisSer = ?1 AND HisPer = ?2 AND HisDoc2 = ?3");
        sqlite3_stmt* suma = c.prepara("SELECT SUM(FacBru) FROM Factu WHERE FacTip = 'F' AND FacSer = ?1 AND FacNum = ?2 AND FacEst = 'Z'");
        sqlite3_stmt* cli = c.prepara("SELECT * FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* filasF = c.prepara("SELECT IdFac FROM Factu WHERE FacTip = 'F' AND FacSer = ?1 AND FacNum = ?2 AND FacCli >= ?3");
        sqlite3_stmt* updFac = c.prepara("UPDATE Factu SET FacEst = 'C' WHERE IdFac = ?1");
        sqlite3_stmt* updEmi = c.prepara("UPDATE EmiFac SET EmiEst = 'C' WHERE IdEmi = ?1");
        sqlite3_stmt* updCab = c.prepara("UPDATE Cabece SET CabEst = 'C', CabFac = ?2 WHERE IdCab = ?1");
        sqlite3_stmt* updHis = c.prepara("UPDATE Histo SET HisEst = 'C', HisDoc3 = ?2 WHERE IdHis = ?1");
        // The company row lives in another database, so it needs a connection of its own.
        Crudo emp;
        emp.abre(e.dir.filePath("Empresas.mdb"));
        sqlite3_stmt* empresa = emp.prepara("SELECT * FROM Empresas WHERE EmpCod = '0001'");
        const Filas formaFac(fila), formaCli(cli);
        // Field positions are resolved by name while the clock is stopped, so the loop works with
        // plain indexes and a missing column fails before any timing.
        const int oPro = formaFac.en("FacPro"), oEstF = formaFac.en("FacEst"), oBru = formaFac.en("FacBru"),
                  oRetP = formaFac.en("FacRetP"), oRetI = formaFac.en("FacRetI"), oNetP = formaFac.en("FacNetP"),
                  oIsp = formaFac.en("FacISP"), oCriterio = formaCli.en("CliCriterio");
        std::vector<int> importes, cola, oCli;
        for (const char* n : {"FacBru", "FacDto1", "FacDto2", "FacDto3", "FacPor", "FacGas", "FacBas1", "FacBas2",
                              "FacBas3", "FacBas4", "FacBas5", "FacCuoI1", "FacCuoI2", "FacCuoI3", "FacCuoI4",
                              "FacCuoI5", "FacCuoR1", "FacCuoR2", "FacCuoR3", "FacCuoR4", "FacCuoR5", "FacNet",
                              "FacRetP", "FacRetI", "FacNetP"})
            importes.push_back(formaFac.en(n));
        for (const char* n : {"FacBas4", "FacIva4", "FacCuoI4", "FacRec4", "FacCuoR4", "FacBas5", "FacIva5",
                              "FacCuoI5", "FacRec5", "FacCuoR5"})
            cola.push_back(formaFac.en(n));
        for (const char* n : {"CliNom", "CliDom", "CliPob", "CliPro", "CliPos", "CliDni", "CliPais"})
            oCli.push_back(formaCli.en(n));
        // A number field of the register tail by its own kind (Null "0").
        const auto numero = [&](std::string& r, const std::vector<Valor>& v, int i) -> std::string& {
            // Kinds other than whole and single are written as doubles, including money, which
            // anadeCampos would leave blank.
            const Clase k = formaFac.clases[size_t(i)];
            anadeNumero(r, k == Clase::Entero || k == Clase::Simple ? k : Clase::Doble, v[size_t(i)].nulo ? 0 : v[size_t(i)].numero);
            return r;
        };
        state.ResumeTiming();
        facturasCrudas([&] {
            // The list is complete before the first update, so setting FacEst to C cannot disturb
            // the query that looks for Z.
            const std::vector<sqlite3_int64> claves = ids(reune);
            // Each customer read once in the run, as the program keeps them.
            std::unordered_map<std::string, std::pair<std::string, std::string>> clientes;
            // Both kinds of register row are written up to this many columns; what follows in the
            // line is put together by hand.
            const size_t columnas = 34;
            // The last batch may be shorter: 450 invoices go as 200, 200 and 50.
            for (size_t desde = 0; desde < claves.size(); desde += kLote) {
                crudo::corre(r.begin);
                for (size_t k = desde; k < std::min(claves.size(), desde + kLote); ++k) {
                    const std::string clave = "F" + std::to_string(claves[k]);
                    r.borraNotas(clave);
                    sqlite3_bind_int64(fila, 1, claves[k]);
                    sqlite3_step(fila);
                    // Fixed positions under SELECT *: they depend on the column order of Factu and
                    // must be changed with it.
                    const std::string ser = col(fila, 2), num = col(fila, 3), per = col(fila, 5);
                    std::vector<Valor> v = formaFac.lee(fila);
                    const std::string est = col(fila, 8);
                    // The row has been copied by now; the statement is needed again below for the
                    // sales-account rows.
                    sqlite3_reset(fila);
                    crudo::texto(emi, 1, ser);
                    crudo::texto(emi, 2, num);
                    while (sqlite3_step(emi) == SQLITE_ROW) {
                        const sqlite3_int64 idEmi = sqlite3_column_int64(emi, 0);
                        crudo::texto(cab, 1, ser);
                        crudo::texto(cab, 2, per);
                        // The link gives the note's number, and series and customer come from the
                        // invoice.
                        crudo::texto(cab, 3, col(emi, 2));
                        if (sqlite3_step(cab) == SQLITE_ROW) {
                            const sqlite3_int64 idCab = sqlite3_column_int64(cab, 0);
                            r.anota(clave, "Cabece", idCab, "CabEst", col(cab, 1));
                            // The invoice number is noted only when the update will change it,
                            // while the state is always noted.
                            if (col(cab, 2) != num) r.anota(clave, "Cabece", idCab, "CabFac", col(cab, 2));
                            // Copied before the reset, because it is needed afterwards to find the
                            // note's lines.
                            const std::string cabNum = col(cab, 3);
                            sqlite3_reset(cab);
                            sqlite3_bind_int64(updCab, 1, idCab);
                            crudo::texto(updCab, 2, num);
                            crudo::corre(updCab);
                            crudo::texto(his, 1, ser);
                            crudo::texto(his, 2, per);
                            crudo::texto(his, 3, cabNum);
                            // The lines are gathered and the query is reset before any of them is
                            // updated, so no row changes under an open read.
                            std::vector<std::pair<sqlite3_int64, std::string>> lineas;
                            while (sqlite3_step(his) == SQLITE_ROW) {
                                lineas.push_back({sqlite3_column_int64(his, 0), col(his, 1)});
                                if (col(his, 2) != num)
                                    r.anota(clave, "Histo", sqlite3_column_int64(his, 0), "HisDoc3", col(his, 2));
                            }
                            sqlite3_reset(his);
                            for (const auto& [idHis, antes] : lineas) {
                                r.anota(clave, "Histo", idHis, "HisEst", antes);
                                sqlite3_bind_int64(updHis, 1, idHis);
                                crudo::texto(updHis, 2, num);
                                crudo::corre(updHis);
                            }
                        } else {
                            // The query is reset on this branch too, or it could not be bound for
                            // the next link.
                            sqlite3_reset(cab);
                        }
                        r.anota(clave, "EmiFac", idEmi, "EmiEst", col(emi, 1));
                        sqlite3_bind_int64(updEmi, 1, idEmi);
                        crudo::corre(updEmi);
                    }
                    sqlite3_reset(emi);
                    r.anota(clave, "Factu", claves[k], "FacEst", est);
                    sqlite3_bind_int64(updFac, 1, claves[k]);
                    crudo::corre(updFac);
                    // Has to run before the loop over the sales-account rows below, because it
                    // adds up those still in state Z and that loop sets them to C.
                    crudo::texto(suma, 1, ser);
                    crudo::texto(suma, 2, num);
                    const double ventas = crudo::corre(suma);
                    auto dc = clientes.find(per);
                    if (dc == clientes.end()) {
                        crudo::texto(cli, 1, per);
                        sqlite3_step(cli);
                        std::string datos;
                        for (const int i : oCli) datos += sinComas(col(cli, i)) + ",";
                        // The customer's data are stored already joined, each field followed by a
                        // comma, with CliCriterio apart because it goes later in the line.
                        dc = clientes.emplace(per, std::pair{datos, sinComas(col(cli, oCriterio))}).first;
                        sqlite3_reset(cli);
                    }
                    std::string& l = r.pendiente;
                    // True only for the run's first invoice: later batches also start with an
                    // empty text, but their offset is not 0.
                    if (l.empty() && desde == 0) {
                        // The run's first lines: the product marker and the company row.
                        l += "TELVAR\r\n";
                        sqlite3_step(empresa);
                        const Filas formaEmp(empresa);
                        std::vector<Valor> ve = formaEmp.lee(empresa);
                        sqlite3_reset(empresa);
                        // EmpEmpC goes out with the value of EmpConta, changed in the copy only.
                        // The row's last field is left out below.
                        ve[formaEmp.en("EmpEmpC")] = ve[formaEmp.en("EmpConta")];
                        anadeCampos(l, formaEmp, ve, ve.size() - 1);
                        l += "\r\n";
                    }
                    // The invoice row as posted: its gross less its sales-account rows, amounts
                    // rounded; then the register tail with the customer's data.
                    ponTexto(v[oPro], "C");
                    ponTexto(v[oEstF], "C");
                    // Subtracted before rounding, so the rounding applies to the result. With the
                    // rows filled here it comes to zero and is written 0.
                    v[oBru].numero -= ventas;
                    for (const int i : importes) redondea(v[i]);
                    anadeCampos(l, formaFac, v, columnas);
                    l += "D1,31/03/24," + dc->second.first;
                    // The helper returns the text it added to, which lets the comma be appended
                    // after each number.
                    for (const int i : {oRetP, oRetI, oNetP}) numero(l, v, i) += ",";
                    l += dc->second.second + "," + sinComas(v[oIsp].texto) + ",";
                    // Here the comma goes before each number, so the line ends without one. As the
                    // text above already ends in a comma, an empty field is left between the two
                    // groups.
                    for (const int i : cola) numero(l += ",", v, i);
                    l += "\r\n";
                    crudo::texto(filasF, 1, ser);
                    crudo::texto(filasF, 2, num);
                    crudo::texto(filasF, 3, per);
                    // The ids are gathered first because the loop updates the same table it
                    // searches.
                    for (const sqlite3_int64 idF : ids(filasF)) {
                        sqlite3_bind_int64(fila, 1, idF);
                        sqlite3_step(fila);
                        std::vector<Valor> vf = formaFac.lee(fila);
                        // The old state is taken from the statement before its reset; the copy in
                        // vf is then changed to the posted values.
                        r.anota(clave, "Factu", idF, "FacEst", col(fila, 8));
                        sqlite3_reset(fila);
                        ponTexto(vf[oPro], "F");
                        ponTexto(vf[oEstF], "C");
                        for (const int i : importes) redondea(vf[i]);
                        anadeCampos(r.pendiente, formaFac, vf, columnas);
                        // These lines carry a short tail, without the customer's data or the tax
                        // fields.
                        r.pendiente += "D1,31/03/24,\r\n";
                        sqlite3_bind_int64(updFac, 1, idF);
                        crudo::corre(updFac);
                    }
                }
                // Commits the batch and completes the file, so the cost of both is inside the
                // measured time, as in the program's run.
                r.confirma();
            }
        });
        state.PauseTiming();
        for (sqlite3_stmt* s : {reune, fila, emi, cab, his, suma, cli, filasF, updFac, updEmi, updCab, updHis})
            sqlite3_finalize(s);
        sqlite3_finalize(empresa);
        sqlite3_close(emp.db);
        // The trace is finished before its connection is closed.
        traza->vuelca();
        traza.reset();
        r.cierra();
        cuentaFicheros(state, e.dir.path());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFacturas);
}

// Raw version of the collections run, with the same batch scheme as the invoices. A collection
// leaves three notes here, for itself, its receipt and its settlement, so 30,000 make 90,000.
void BM_CrudoEfectos(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        Empresa e;
        e.abre();
        llenaCobros(*e.motor);
        e.cierra();
        Raw r;
        r.abre(e.ruta(), e.dir.path(), "0001.EFE");
        auto& c = r.c;
        std::optional<TrazaSql> traza;
        traza.emplace("raw", c.db);
        sqlite3_stmt* reune = c.prepara(
            "SELECT IdCob FROM Cobros WHERE CobSer = 'A' AND CobEst = 'C' ORDER BY CobCli, CobVto, "
            "CobRec, IdCob");
        sqlite3_stmt* fila = c.prepara("SELECT * FROM Cobros WHERE IdCob = ?1");
        sqlite3_stmt* rec = c.prepara("SELECT IdRec, RecEst FROM Recibos WHERE RecSer = ?1 AND RecCli = ?2 AND RecRec = ?3");
        sqlite3_stmt* ban = c.prepara("SELECT BanCta FROM Bancos WHERE BanCod = ?1");
        sqlite3_stmt* cli = c.prepara("SELECT * FROM Clientes WHERE CliCod = ?1");
        // Counts the invoice's collections not yet posted, which decides whether its settlement
        // row can be closed.
        sqlite3_stmt* otros = c.prepara("SELECT COUNT(*) FROM Cobros WHERE CobSer = ?1 AND CobCli = ?2 AND CobFac = ?3 AND CobEst <> 'Z'");
        sqlite3_stmt* liq = c.prepara("SELECT IdLiq, LiqCob FROM Liquida WHERE LiqSer = ?1 AND LiqFac = ?2 AND LiqCli = ?3");
        sqlite3_stmt* updCob = c.prepara("UPDATE Cobros SET CobEst = 'Z' WHERE IdCob = ?1");
        sqlite3_stmt* updRec = c.prepara("UPDATE Recibos SET RecEst = 'C' WHERE IdRec = ?1");
        sqlite3_stmt* updLiq = c.prepara("UPDATE Liquida SET LiqCob = 'Z' WHERE IdLiq = ?1");
        const Filas formaCob(fila);
        // The customer's layout is needed for this one position, so it is built and dropped at
        // once.
        const int oEst = formaCob.en("CobEst"), oCta = Filas(cli).en("CliCta");
        const int importes[] = {formaCob.en("CobNet"), formaCob.en("CobImp"), formaCob.en("CobCom")};
        state.ResumeTiming();
        cobrosCrudos([&] {
            const std::vector<sqlite3_int64> claves = ids(reune);
            // Each customer and bank read once in the run, as the program keeps them.
            std::unordered_map<std::string, std::string> clientes, bancos;
            for (size_t desde = 0; desde < claves.size(); desde += kLote) {
                crudo::corre(r.begin);
                for (size_t k = desde; k < std::min(claves.size(), desde + kLote); ++k) {
                    const std::string clave = "C" + std::to_string(claves[k]);
                    r.borraNotas(clave);
                    sqlite3_bind_int64(fila, 1, claves[k]);
                    sqlite3_step(fila);
                    // Positions fixed by the column order of Cobros, as with the invoices.
                    const std::string per = col(fila, 1), banco = col(fila, 2), ser = col(fila, 3),
                                      fac = col(fila, 4), recibo = col(fila, 7), est = col(fila, 10);
                    std::vector<Valor> v = formaCob.lee(fila);
                    sqlite3_reset(fila);
                    // The line carries the row as posted, its amounts rounded.
                    ponTexto(v[oEst], "Z");
                    for (const int i : importes) redondea(v[i]);
                    r.anota(clave, "Cobros", claves[k], "CobEst", est);
                    sqlite3_bind_int64(updCob, 1, claves[k]);
                    // Must be done before the open collections are counted below; otherwise this
                    // one would count itself and the settlement would never be closed.
                    crudo::corre(updCob);
                    crudo::texto(rec, 1, ser);
                    crudo::texto(rec, 2, per);
                    crudo::texto(rec, 3, recibo);
                    // A collection without a receipt is still posted; only the receipt's note and
                    // update are left out.
                    if (sqlite3_step(rec) == SQLITE_ROW) {
                        const sqlite3_int64 idRec = sqlite3_column_int64(rec, 0);
                        r.anota(clave, "Recibos", idRec, "RecEst", col(rec, 1));
                        sqlite3_reset(rec);
                        sqlite3_bind_int64(updRec, 1, idRec);
                        crudo::corre(updRec);
                    } else {
                        sqlite3_reset(rec);
                    }
                    auto cta = bancos.find(banco);
                    if (cta == bancos.end()) {
                        crudo::texto(ban, 1, banco);
                        sqlite3_step(ban);
                        // The account is stored with its commas already removed, ready to be
                        // written in later lines.
                        cta = bancos.emplace(banco, sinComas(col(ban, 0))).first;
                        sqlite3_reset(ban);
                    }
                    auto dc = clientes.find(per);
                    if (dc == clientes.end()) {
                        crudo::texto(cli, 1, per);
                        sqlite3_step(cli);
                        dc = clientes.emplace(per, sinComas(col(cli, oCta))).first;
                        sqlite3_reset(cli);
                    }
                    std::string& l = r.pendiente;
                    // The marker opens each line here, whereas the invoice file carries it once at
                    // the top.
                    l += "TELVAR," + dc->second + "," + cta->second + ",";
                    // The last three columns of the row are left out, and the portfolio account,
                    // journal and date follow in their place.
                    anadeCampos(l, formaCob, v, v.size() - 3);
                    l += "4310,D1,31/03/24,\r\n";
                    crudo::texto(otros, 1, ser);
                    crudo::texto(otros, 2, per);
                    crudo::texto(otros, 3, fac);
                    // Zero means this was the invoice's last open collection. With two, the first
                    // would find one left and skip this, and the second would close the
                    // settlement.
                    if (crudo::corre(otros) == 0) {
                        crudo::texto(liq, 1, ser);
                        crudo::texto(liq, 2, fac);
                        crudo::texto(liq, 3, per);
                        // Read in full before updating, with the old state kept beside each id for
                        // its note.
                        std::vector<std::pair<sqlite3_int64, std::string>> filas;
                        while (sqlite3_step(liq) == SQLITE_ROW) filas.push_back({sqlite3_column_int64(liq, 0), col(liq, 1)});
                        sqlite3_reset(liq);
                        for (const auto& [idLiq, antes] : filas) {
                            r.anota(clave, "Liquida", idLiq, "LiqCob", antes);
                            sqlite3_bind_int64(updLiq, 1, idLiq);
                            crudo::corre(updLiq);
                        }
                    }
                }
                // Ends the batch: lines noted, rows committed, file completed.
                r.confirma();
            }
        });
        state.PauseTiming();
        for (sqlite3_stmt* s : {reune, fila, rec, ban, cli, otros, liq, updCob, updRec, updLiq})
            sqlite3_finalize(s);
        traza->vuelca();
        traza.reset();
        r.cierra();
        cuentaFicheros(state, e.dir.path());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCobros);
}

// ------------------------------------------------------------------------- account codes

void llenaPlan(EmpresaMotor& e) {
    // Codes are made shorter than eight digits on purpose, so that the adaptation has to change
    // all of them.
    dao::Transaction t(engine::baseEmpresa());
    // Six-digit accounts: customer 12 gets 430012. They repeat every 10,000 customers.
    for (int i = 0; i < kClientesPlan; ++i)
        e.alta("Clientes", {{"CliCod", QStringLiteral("K%1").arg(i, 7, 10, QLatin1Char('0'))},
                            {"CliCta", QStringLiteral("43%1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
                            {"CliPais", "N"}, {"CliCriterio", "N"}});
    // One row in three is of type C and the rest are F, with four-digit accounts such as 7012.
    for (int i = 0; i < kFactuPlan; ++i)
        e.alta("Factu", {{"FacTip", i % 3 ? "F" : "C"}, {"FacSer", "A"}, {"FacNum", numero(i)},
                         {"FacCli", "K"}, {"FacCta", QStringLiteral("70%1").arg(i % 100, 2, 10, QLatin1Char('0'))}});
    t.commit();
}

void BM_Plan2008(benchmark::State& state) {
    nuestro(state, llenaPlan, [] {
        // The arguments correspond to the raw SQL below, which keeps the first 2 digits and widens
        // the code to 8.
        const auto r = receivables::AdaptaPlanContable2008(2, 8);
        if (!r.bien) throw std::runtime_error("adaptation failed");
    }, kClientesPlan + kFactuPlan);
}

void BM_CrudoPlan2008(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Empresa e;
        e.abre();
        llenaPlan(*e.motor);
        e.cierra();
        Crudo c;
        c.abre(e.ruta());
        Crudo emp;
        emp.abre(e.dir.filePath("Empresas.mdb"));
        state.ResumeTiming();
        // Both databases are changed under their own transaction and committed at the end, one
        // after the other.
        emp.exec("BEGIN IMMEDIATE");
        c.exec("BEGIN IMMEDIATE");
        for (const char* campo : {"EmpCtaV", "EmpCtaD1", "EmpCtaD2", "EmpCtaP", "EmpCtaG", "EmpCtaF"}) {
            const std::string f = campo;
            // Zeros go in after the second digit until the code has eight: 7000 becomes 70, 0000,
            // 00, that is 70000000. Codes that are empty, under two digits or already eight or
            // longer are left alone.
            emp.exec(("UPDATE Empresas SET " + f + " = substr(" + f + ", 1, 2) || substr('000000000000', 1, 8 - length(" + f + ")) || substr(" + f + ", 3) WHERE " + f + " <> '' AND length(" + f + ") >= 2 AND length(" + f + ") < 8 AND EmpCod = '0001'").c_str());
        }
        // Table and column names cannot be bound, so a statement is built for each pair. In these
        // tables 430012 becomes 43000012 and 7012 becomes 70000012.
        for (const auto& [t, f] : {std::pair<std::string, std::string>{"Clientes", "CliCta"}, {"Prove", "ProCta"}, {"Familias", "FamCta"}, {"Bancos", "BanCta"}, {"Factu", "FacCta"}, {"Liquida", "LiqCue"}}) {
            // Codes with a single character cannot be split after the second digit; they are
            // counted, not changed.
            sqlite3_stmt* n = c.prepara("SELECT COUNT(*) FROM " + t + " WHERE " + f + " <> '' AND length(" + f + ") < 2");
            benchmark::DoNotOptimize(crudo::corre(n));
            sqlite3_finalize(n);
            c.exec(("UPDATE " + t + " SET " + f + " = substr(" + f + ", 1, 2) || substr('000000000000', 1, 8 - length(" + f + ")) || substr(" + f + ", 3) WHERE " + f + " <> '' AND length(" + f + ") >= 2 AND length(" + f + ") < 8").c_str());
        }
        c.exec("COMMIT");
        emp.exec("COMMIT");
        state.PauseTiming();
        sqlite3_close(c.db);
        sqlite3_close(emp.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kClientesPlan + kFactuPlan));
}

} // namespace

// A single iteration covers the whole data set and is repeated three times, by wall-clock time so
// that waiting for the disk counts.
BENCHMARK(BM_ContabilizaFacturas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CrudoFacturas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ContabilizaEfectos)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CrudoEfectos)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Plan2008)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CrudoPlan2008)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Each pair names the program's benchmark and then its raw counterpart; the names must match
    // the registered functions.
    bench::razon("contabilizar " + std::to_string(kFacturas) + " facturas (albarán de 2 líneas, cuenta de ventas)",
                 "BM_ContabilizaFacturas", "BM_CrudoFacturas");
    bench::razon("contabilizar " + std::to_string(kCobros) + " efectos con recibo y liquidación",
                 "BM_ContabilizaEfectos", "BM_CrudoEfectos");
    bench::razon("adaptar cuentas 2008: " + std::to_string(kClientesPlan) + " clientes y " +
                     std::to_string(kFactuPlan) + " filas de Factu",
                 "BM_Plan2008", "BM_CrudoPlan2008");
    // Runs after the three pairs have been declared, and its result is the exit code.
    return bench::ejecuta(argc, argv);
}
