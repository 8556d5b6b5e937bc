// The recovery's zeroing and rebuild from the movement history: 1,000,000 Histo rows (customer
// delivery-note lines with zone and family) of 20,000 warehouse articles and 5,000 customers,
// next to the same reads and updates issued as raw SQLite statements (prepared, one
// transaction) on the same company database. RECUPERACION_HISTO sets the number of rows.
// The passes after the history (verification of the tariffs, document headers with the agents'
// commissions, invoicing links, collections, invoice register) run on their own on 100,000
// headers of five lines, 150,000 collections and 50,000 tariff prices, a tenth of them orphans
// (headers without lines, collections without invoice, prices of a missing article or tariff),
// next to the same work raw; RECUPERACION_CABECERAS sets the number of headers.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>

#include <cctype>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/db/Definitions.h"
#include "platform/vb/MsgBox.h"
#include "engine/Bloqueos.h"
#include "support/EngineFixture.h"
#include "tools/PasadasRecuperacion.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recuperacion.h"

namespace {

// An unset variable, text that is not a number, zero and a negative value all fail the n > 0 test
// and give the default. The value is read during static initialization, so it has to be in the
// environment before the process starts.
const int kHisto = [] {
    const int n = qEnvironmentVariableIntValue("RECUPERACION_HISTO");
    return n > 0 ? n : 1000000;
}();
// alm() puts a single "0" before the number, so the codes stay two characters wide only while
// there are fewer than ten warehouses.
constexpr int kAlmacenes = 4;
constexpr int kArticulos = 5000;  // 20,000 warehouse articles
constexpr int kClientes = 5000;

// The three code makers wrap with a modulo, so a caller may pass any non-negative counter: alm(5)
// is "02", art(5003) is "A10003", cli(5003) is "C10003". The base of 10000 keeps the numeric part
// at five digits, so the text order of the codes is also their numeric order.
std::string alm(int i) { return "0" + std::to_string(1 + i % kAlmacenes); }
std::string art(int i) { return "A" + std::to_string(10000 + i % kArticulos); }
std::string cli(int i) { return "C" + std::to_string(10000 + i % kClientes); }

using crudo::corre;
using crudo::texto;

// The company file: masters and history written raw (fields not given stay Null, as an old
// company's rows may be).
void preparaEmpresa(const QString& ruta) {
    { EmpresaMotor e(ruta); }
    // The engine fixture above lives in its own block, so it is gone before this raw connection
    // opens the same file. The inserts that follow need the tables to exist by then.
    crudo::Crudo c;
    c.abre(ruta);
    // One transaction holds all the inserts. Without it SQLite would commit after each statement
    // and preparing a million rows would take far longer.
    c.exec("BEGIN");
    c.exec("INSERT INTO Series (SerCod, SerNom, SerRF) VALUES ('A', 'SERIE', 'N')");
    c.exec("INSERT INTO Zonas (ZonCod, ZonNom) VALUES ('Z1', 'ZONA')");
    c.exec("INSERT INTO Familias (FamCod, FamNom, FamNiv) VALUES ('F1', 'FAMILIA', 1)");
    sqlite3_stmt* na = c.prepara("INSERT INTO NomAlm (NAlmCod, NAlmNom) VALUES (?1, 'ALMACEN')");
    for (int a = 0; a < kAlmacenes; ++a) {
        texto(na, 1, alm(a));
        corre(na);
    }
    sqlite3_stmt* ar = c.prepara("INSERT INTO Articulo (ArtCod, ArtNom, ArtIva) VALUES (?1, 'ARTICULO', 'ORDINA')");
    sqlite3_stmt* al = c.prepara(
        "INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmIva, AlmCon) VALUES (?1, ?2, 'N', '0', '1')");
    for (int i = 0; i < kArticulos; ++i) {
        texto(ar, 1, art(i));
        corre(ar);
        for (int a = 0; a < kAlmacenes; ++a) {
            texto(al, 1, alm(a));
            texto(al, 2, art(i));
            corre(al);
        }
    }
    // ?1 is used twice, so each customer's CliMandato is its own code. The raw zeroing walk needs
    // it non-empty, because it throws on a customer whose mandate is blank.
    sqlite3_stmt* cl = c.prepara(
        "INSERT INTO Clientes (CliCod, CliNom, CliIva, CliPais, CliCriterio, CliMandato) "
        "VALUES (?1, 'CLIENTE', 'G', 'N', 'N', ?1)");
    for (int i = 0; i < kClientes; ++i) {
        texto(cl, 1, cli(i));
        corre(cl);
    }
    // Columns left out here, such as HisAge, HisDto and HisDoc2, are not given by the insert, so
    // the pass that fills Null fields has work to do. The fixed values matter to the raw walk:
    // movement "SF" has the two characters it demands, and HisTex '' is not the "CIERRE" it skips.
    sqlite3_stmt* h = c.prepara(
        "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisAlm, HisRef, "
        "HisPer, HisZon, HisFam, HisFec, HisCan, HisPre, HisImp, HisMed, HisIva, HisRec, HisTex, HisDes) "
        "VALUES ('C', 'A', 'A', 'ALB', '1', 'SF', 'A', ?1, ?2, ?3, 'Z1', 'F1', ?4, ?5, 2.5, ?6, 1.5, 21, 0, '', '')");
    for (int i = 0; i < kHisto; ++i) {
        const int k = (i * 7919) % (kArticulos * kAlmacenes);
        texto(h, 1, alm(k));
        texto(h, 2, art(k / kAlmacenes));
        texto(h, 3, cli(i * 31));
        // Days stop at 28, so each of the twelve months gets valid dates. Row 14 gives
        // "2024-03-15", and the raw walk later reads the month from characters 5 and 6 of that
        // text.
        texto(h, 4, QDate(2024, 1 + i % 12, 1 + i % 28).toString(Qt::ISODate).toStdString());
        // Quantities run from 1 to 9, and the amount uses the same 2.5 that the statement writes
        // as price. Amounts are therefore multiples of 0.5, which a double holds exactly, so the
        // sums do not depend on the order of the rows.
        const double q = 1 + i % 9;
        sqlite3_bind_double(h, 5, q);
        sqlite3_bind_double(h, 6, q * 2.5);
        corre(h);
    }
    crudo::cierra(nullptr, {na, ar, al, cl, h});
    c.exec("COMMIT");
    // The connection is closed before returning, because the callers open the same file again,
    // through the engine or through a new raw connection.
    sqlite3_close(c.db);
}

// Times the program's own rebuild. Each iteration builds a fresh company with the clock stopped,
// since the rebuild changes the file and a second run on it would start from other data. The
// message box handler answers OK to each box so that none waits for a user, and it is removed at
// the end.
void BM_Recuperacion(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        // The directory is declared before the engine and the process object, so it is destroyed
        // after them, when the program has let go of the database file inside it.
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        preparaEmpresa(ruta);
        auto empresa = std::make_unique<EmpresaMotor>(ruta);
        tools::ProcesoLargo p;
        // As the recovery window does before its passes: the company held exclusively.
        if (!p.tomaExclusiva()) state.SkipWithError("the company could not be held exclusively");
        state.ResumeTiming();
        if (!tools::ReconstruyeFicheros(p)) state.SkipWithError(p.textoFinal().toStdString().c_str());
        state.PauseTiming();
        // The engine is torn down with the clock stopped. The clock is started again afterwards
        // because the benchmark loop stops it itself when the iteration ends and expects it to be
        // running.
        empresa.reset();
        state.ResumeTiming();
    }
    // The rate is reported per history row, in the same way as in the raw counterpart, so that the
    // two figures can be compared.
    state.SetItemsProcessed(state.iterations() * kHisto);
    vb::setMsgBoxHandler({});
}

// ---- the same reads and writes as raw SQLite statements -------------------------------------

// The column names of a table by position.
std::vector<std::string> columnas(crudo::Crudo& c, const char* tabla) {
    std::vector<std::string> r;
    sqlite3_stmt* st = c.prepara(std::string("PRAGMA table_info(") + tabla + ")");
    while (sqlite3_step(st) == SQLITE_ROW)
        r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return r;
}

// Builds the assignments of an UPDATE for the columns from desde to hasta, both included and
// counted from zero, then for the extra names. For example, ceros(cz, 2, 25) sets 24 columns, two
// blocks of twelve months. The range must not be empty when extra names are given, because each of
// those is written with a comma before it.
std::string ceros(const std::vector<std::string>& col, int desde, int hasta,
                  std::initializer_list<const char*> otras = {}) {
    std::string s;
    for (int i = desde; i <= hasta; ++i) s += (s.empty() ? "" : ", ") + col[i] + " = 0.0";
    for (const char* o : otras) s += std::string(", ") + o + " = 0.0";
    return s;
}

// The statements that give every Null field of a table its type's value, as the program fills
// them: a field of an index in a statement of its own, the others in one (read from the
// company's definitions before the timing).
std::vector<std::string> rellenos(const dao::TableDef& t) {
    // Field names are kept in capitals on both sides of the comparison, so an index that spells a
    // field in another case still matches it.
    QSet<QString> indexados;
    for (const dao::IndexDef& i : t.indexes())
        for (const QString& f : i.fieldNames()) indexados.insert(f.toUpper());
    const std::string tabla = "UPDATE [" + t.name().toStdString() + "] SET ";
    std::vector<std::string> r;
    std::string pon, nulos;
    for (const dao::FieldDef& f : t.fields()) {
        // An autoincrement field gets its value from the database, so it is left out of the fill.
        if (f.autoIncrement) continue;
        std::string v;
        switch (f.type) {
        case dao::FieldType::Boolean:
        case dao::FieldType::Integer:
        case dao::FieldType::Long: v = "0"; break;
        case dao::FieldType::Currency:
        case dao::FieldType::Single:
        case dao::FieldType::Double: v = "0.0"; break;
        case dao::FieldType::Date:
            // Dates are written as a count of days from 1899-12-30, so 1990-01-01 becomes 32874.0.
            v = std::to_string(QDate(1899, 12, 30).daysTo(QDate(1990, 1, 1))) + ".0";
            break;
        case dao::FieldType::Text:
        // A text field that does not accept a zero-length string gets a single blank instead,
        // which is still not Null.
        case dao::FieldType::Memo: v = f.allowZeroLength ? "''" : "' '"; break;
        default: continue;
        }
        const std::string c = "[" + f.name.toStdString() + "]";
        // An indexed field gets a statement of its own whose WHERE names just that field. Its rows
        // can then be found through the index, and an update made for the other fields does not
        // touch the index.
        if (indexados.contains(f.name.toUpper())) {
            r.push_back(tabla + c + " = " + v + " WHERE " + c + " IS NULL");
            continue;
        }
        // The remaining fields share one pass over the table. With fields A and B the statement
        // reads SET [A] = IFNULL([A], 0), [B] = IFNULL([B], '') WHERE [A] IS NULL OR [B] IS NULL.
        // IFNULL is needed because a row chosen for one Null field must keep the values it already
        // has in the others.
        pon += (pon.empty() ? "" : ", ") + c + " = IFNULL(" + c + ", " + v + ")";
        nulos += (nulos.empty() ? "" : " OR ") + c + " IS NULL";
    }
    // A table whose fields are all indexed or skipped would leave an empty SET list, so no shared
    // statement is added for it.
    if (!pon.empty()) r.push_back(tabla + pon + " WHERE " + nulos);
    return r;
}

// Normal form of a code: trailing blanks removed, letters in capitals. "a1 " becomes "A1", and a
// text of blanks becomes empty. Comparing a text with its normal form therefore also detects
// trailing blanks. The cast to unsigned char is required, as toupper is undefined for the negative
// values a plain char may hold.
std::string mayusculas(std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return t;
}

// A table posted into: each row read once (its posted columns, then the texts the postings
// read), summed in memory and written once at the end.
struct Destino {
    std::vector<std::string> cols; // posted columns
    sqlite3_stmt* lee = nullptr;   // ?1.. the key; the posted columns, then the texts
    sqlite3_stmt* escribe = nullptr; // ?1..?n the posted columns, then the key
    int claves = 1, textos = 0;
    struct Fila {
        std::vector<std::string> clave;
        std::vector<double> v;
        std::vector<std::string> t;
    };
    // Rows already read, keyed by their key values joined with a separator. Between the first read
    // and escribeTodas() the current sums live here and not in the table.
    std::unordered_map<std::string, Fila> filas;

    // Prepares one SELECT and one UPDATE for the table. The SELECT returns the posted columns
    // first and the texts after them, which is the order fila() reads. The UPDATE numbers its
    // parameters with the posted columns first, so with 25 posted columns the first key value is
    // ?26. The counts are taken from the lists given, so binding and reading follow any change in
    // them.
    Destino(crudo::Crudo& c, const std::string& tabla, std::vector<std::string> posted,
            std::vector<std::string> claveCols, std::vector<std::string> leidos = {})
        : cols(std::move(posted)), claves(int(claveCols.size())), textos(int(leidos.size())) {
        std::string sel, set, donde;
        for (const auto& x : cols) sel += (sel.empty() ? "" : ", ") + x;
        for (const auto& x : leidos) sel += ", " + x;
        for (size_t i = 0; i < cols.size(); ++i)
            set += (i ? ", " : "") + cols[i] + " = ?" + std::to_string(i + 1);
        for (size_t i = 0; i < claveCols.size(); ++i) {
            donde += (i ? " AND " : "") + claveCols[i] + " = ?" + std::to_string(i + 1);
        }
        std::string dondeW;
        for (size_t i = 0; i < claveCols.size(); ++i)
            dondeW += (i ? " AND " : "") + claveCols[i] + " = ?" + std::to_string(cols.size() + i + 1);
        lee = c.prepara("SELECT " + sel + " FROM " + tabla + " WHERE " + donde);
        escribe = c.prepara("UPDATE " + tabla + " SET " + set + " WHERE " + dondeW);
    }
    // Returns the memory copy of a row, reading it from the table the first time its key is asked
    // for. The pointer stays valid while other rows are added, because unordered_map does not move
    // its elements when it grows. A key without a row returns nullptr and is not remembered, so it
    // would be sought again on the next call.
    Fila* fila(const std::vector<std::string>& clave) {
        std::string k;
        // The separator goes after each part, so the keys ("A", "BC") and ("AB", "C") do not
        // become the same text.
        for (const auto& x : clave) k += x + '\x1f';
        auto it = filas.find(k);
        if (it != filas.end()) return &it->second;
        for (int i = 0; i < claves; ++i) texto(lee, i + 1, clave[size_t(i)]);
        if (sqlite3_step(lee) != SQLITE_ROW) {
            sqlite3_reset(lee);
            return nullptr;
        }
        Fila f{clave, {}, {}};
        // A Null posted column reads as 0.0, so a sum can start from it without a special case.
        for (size_t i = 0; i < cols.size(); ++i) f.v.push_back(sqlite3_column_double(lee, int(i)));
        for (int i = 0; i < textos; ++i) {
            const auto* t = sqlite3_column_text(lee, int(cols.size()) + i);
            f.t.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        // The reset comes after the values are copied, because the text pointers SQLite returns
        // stop being valid with it. It also readies the statement for the next key.
        sqlite3_reset(lee);
        return &filas.emplace(k, std::move(f)).first->second;
    }
    // Writes the final totals, not increments, so nothing else may change these columns between
    // the first fila() and this call. It finalizes both statements at the end, so it can run only
    // once and fila() cannot read a new row afterwards.
    void escribeTodas() {
        for (auto& [k, f] : filas) {
            for (size_t i = 0; i < cols.size(); ++i) sqlite3_bind_double(escribe, int(i) + 1, f.v[i]);
            for (int i = 0; i < claves; ++i) texto(escribe, int(cols.size()) + i + 1, f.clave[size_t(i)]);
            corre(escribe);
        }
        sqlite3_finalize(lee);
        sqlite3_finalize(escribe);
    }
};

// Lists the columns a Destino posts to: the extra names first, then twelve columns for each base.
// A base is the position just before its January column, so base 46 gives columns 47 to 58. This
// order fixes the indexes used in the history walk. With one extra name March is v[3] and v[15];
// without one it is v[2] and v[14].
std::vector<std::string> bloque(const std::vector<std::string>& col, std::initializer_list<int> bases,
                                std::initializer_list<const char*> otras = {}) {
    std::vector<std::string> r;
    for (const char* o : otras) r.emplace_back(o);
    for (int b : bases)
        for (int m = 1; m <= 12; ++m) r.push_back(col[size_t(b + m)]);
    return r;
}

void BM_CrudoRecuperacion(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        preparaEmpresa(ruta);
        // The statements that fill Null fields, from the company's definitions.
        std::map<std::string, std::vector<std::string>> relleno;
        {
            // The definitions are read in a block of their own, so this database object is closed
            // before the raw connection is opened and before the clock starts.
            dao::Database d = dao::Database::open(ruta);
            for (const char* t : {"Envios", "Fiscal", "Clientes", "Prove", "Almacen", "Agentes",
                                  "Familias", "Zonas", "Traspo", "Series", "Histo"})
                relleno[t] = rellenos(d.tableDef(QString::fromLatin1(t)));
        }
        crudo::Crudo c;
        c.abre(ruta);
        const auto ca = columnas(c, "Almacen"), cc = columnas(c, "Clientes"),
                   cs = columnas(c, "Series"), cz = columnas(c, "Zonas"), cf = columnas(c, "Familias"),
                   cp = columnas(c, "Prove"), cg = columnas(c, "Agentes"), ct = columnas(c, "Traspo");
        state.ResumeTiming();
        // IMMEDIATE takes the write lock at once instead of waiting for the first write.
        c.exec("BEGIN IMMEDIATE");
        const auto rellena = [&](const char* t) {
            for (const std::string& q : relleno[t]) c.exec(q.c_str());
        };
        // The zeroing: Null fields filled, codes checked row by row, the accumulators of each
        // table at once.
        c.exec("DELETE FROM Almacen WHERE AlmCod = '@REGUL'");
        c.exec("DELETE FROM Almacen WHERE AlmCod = '@CONJU'");
        struct Codigos {
            const char* tabla;
            const char* sql;
        };
        // Each table is filled first and its codes are checked afterwards, so the check sees the
        // filled values. The third column is a customer code in Envios and Fiscal, checked like
        // the first, but in Clientes it is the mandate, where only an empty value matters. Prove
        // has no third column.
        for (const Codigos& k : {Codigos{"Envios", "SELECT rowid, EnvCod, EnvCli FROM Envios"},
                                 Codigos{"Fiscal", "SELECT rowid, FisCod, FisCli FROM Fiscal"},
                                 Codigos{"Clientes", "SELECT rowid, CliCod, CliMandato FROM Clientes"},
                                 Codigos{"Prove", "SELECT rowid, ProCod FROM Prove"}}) {
            rellena(k.tabla);
            sqlite3_stmt* w = c.prepara(k.sql);
            const bool mandato = std::string(k.tabla) == "Clientes";
            while (sqlite3_step(w) == SQLITE_ROW) {
                const auto txt = [&](int i) {
                    const auto* t = sqlite3_column_text(w, i);
                    return std::string(t ? reinterpret_cast<const char*>(t) : "");
                };
                bool cambia = mayusculas(txt(1)) != txt(1);
                if (!mandato && sqlite3_column_count(w) > 2) cambia = cambia || mayusculas(txt(2)) != txt(2);
                if (mandato) cambia = cambia || mayusculas(txt(2)).empty();
                // No statement here rewrites a code. The run stops if one would be needed, since
                // it would then be measuring less work than the program does.
                if (cambia) throw std::runtime_error("the benchmark's codes need no change");
            }
            sqlite3_finalize(w);
        }
        // These tables need no check of their codes, only the fill. It goes before the zeroing
        // below, so that each accumulator is already non-Null when it is set to zero.
        for (const char* t : {"Almacen", "Agentes", "Familias", "Zonas", "Traspo", "Series"}) rellena(t);
        c.exec(("UPDATE Clientes SET " + ceros(cc, 47, 70, {"CliRie1A", "CliRie2A", "CliRie3A"})).c_str());
        c.exec(("UPDATE Prove SET " + ceros(cp, 38, 49)).c_str());
        // Positions 18 to 65 are four blocks of twelve columns. The history walk posts again to
        // the last two of them, 42 to 65, and to AlmSAct; the rest stay at zero.
        c.exec(("UPDATE Almacen SET " + ceros(ca, 18, 65, {"AlmSIni", "AlmSAct", "AlmSPenR", "AlmSPenS",
                                                          "AlmSRes", "AlmSReg"})).c_str());
        // COLLATE BINARY makes the comparison exact whatever collation the column has, so a lower
        // case 'n' does not match.
        c.exec("UPDATE Almacen SET AlmPreM = 0.0 WHERE AlmSer = 'N' COLLATE BINARY");
        c.exec(("UPDATE Agentes SET " + ceros(cg, 8, 55)).c_str());
        c.exec(("UPDATE Familias SET " + ceros(cf, 5, 28)).c_str());
        c.exec(("UPDATE Zonas SET " + ceros(cz, 2, 25)).c_str());
        c.exec(("UPDATE Traspo SET " + ceros(ct, 7, 30)).c_str());
        c.exec(("UPDATE Series SET " + ceros(cs, 12, 35)).c_str());
        // The history: special rows gone, Null fields filled, then the walk with each master
        // sought once per code and the postings summed per row, each row written once.
        c.exec("DELETE FROM Histo WHERE HisAlm = '@REGUL'");
        c.exec("DELETE FROM Histo WHERE HisAlm = '@CONJU'");
        rellena("Histo");
        // The column positions are used as plain numbers in the loop below: 7 is the date, 8 the
        // quantity, 9 the amount, 10 the cost, 17 the VAT rate. A new column therefore belongs at
        // the end of the list. The loop only reads, and the sums are written after this statement
        // is finalized, so no write disturbs the walk.
        sqlite3_stmt* walk = c.prepara(
            "SELECT IdHis, HisAlm, HisRef, HisPer, HisSer, HisZon, HisFam, HisFec, HisCan, HisImp, HisMed, "
            "HisTip, HisTMov, HisTLin, HisLin, HisTex, HisAge, HisIva, HisPre, HisDto, HisEst "
            "FROM Histo ORDER BY HisAlm, HisRef, HisFec, IdHis");
        sqlite3_stmt* hayCli = c.prepara("SELECT CliIva FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* hayNom = c.prepara("SELECT 1 FROM NomAlm WHERE NAlmCod = ?1");
        sqlite3_stmt* hayArt = c.prepara("SELECT ArtNom FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* hayAlm = c.prepara("SELECT AlmSer FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* hayFam = c.prepara("SELECT FamSup FROM Familias WHERE FamCod = ?1");
        sqlite3_stmt* hayZon = c.prepara("SELECT 1 FROM Zonas WHERE ZonCod = ?1");
        std::unordered_map<std::string, std::string> ivaCli, nomArt;
        std::unordered_set<std::string> vistos;
        // Runs a look-up the first time a code appears and ignores its result; only the cost of
        // the seek counts. The same set serves warehouses, stock rows, families and zones, so each
        // caller puts a letter before the code. Without it a zone and a family with the same code
        // would count as one.
        const auto existe = [&](sqlite3_stmt* q, const std::string& k, std::initializer_list<std::string> v) {
            if (!vistos.insert(k).second) return;
            int i = 1;
            for (const auto& x : v) texto(q, i++, x);
            corre(q);
        };
        // Like existe, but it keeps the value found. A missing row and a Null value are both
        // stored as an empty text, so a missing code is also sought only once.
        const auto valorDe = [&](sqlite3_stmt* q, std::unordered_map<std::string, std::string>& m,
                                 const std::string& k) {
            if (m.count(k)) return;
            texto(q, 1, k);
            std::string r;
            if (sqlite3_step(q) == SQLITE_ROW) {
                const auto* t = sqlite3_column_text(q, 0);
                r = t ? reinterpret_cast<const char*>(t) : "";
            }
            sqlite3_reset(q);
            m.emplace(k, r);
        };
        // In this target v[0] is the current stock, v[1] to v[12] the units by month and v[13] to
        // v[24] the amounts by month. The two texts come back as t[0] for AlmSer and t[1] for
        // AlmIva.
        Destino dAlm(c, "Almacen", bloque(ca, {41, 53}, {"AlmSAct"}), {"AlmCod", "AlmArt"}, {"AlmSer", "AlmIva"});
        Destino dCli(c, "Clientes", bloque(cc, {46, 58}, {"CliRie2A"}), {"CliCod"});
        Destino dSer(c, "Series", bloque(cs, {11, 23}), {"SerCod"});
        Destino dZon(c, "Zonas", bloque(cz, {1, 13}), {"ZonCod"});
        Destino dFam(c, "Familias", bloque(cf, {4, 16}), {"FamCod"}, {"FamSup"});
        const auto col = [&](int i) {
            const auto* t = sqlite3_column_text(walk, i);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        while (sqlite3_step(walk) == SQLITE_ROW) {
            const std::string ser = col(4), mov = col(12);
            // The walk has no statement to correct a row, so a series that is not in its normal
            // form, or a movement code under two characters, ends the run instead of being passed
            // over.
            if (mayusculas(ser) != ser || mov.size() < 2) throw std::runtime_error("no row needs a change");
            // Closing rows are left out before any look-up or posting, so they add nothing to the
            // sums.
            if (col(15) == "CIERRE") continue;
            const std::string a = col(1), r = col(2), per = col(3), zon = col(5), fam = col(6), age = col(16);
            // The month is taken from the ISO text: "2024-03-15" gives 3. It has to be between 1
            // and 12, as it is used directly as an index into the posted values.
            const int mes = std::stoi(col(7).substr(5, 2));
            const double q = sqlite3_column_double(walk, 8), imp = sqlite3_column_double(walk, 9),
                         coste = sqlite3_column_double(walk, 10) * q;
            valorDe(hayCli, ivaCli, per);
            existe(hayNom, "N" + a, {a});
            valorDe(hayArt, nomArt, r);
            existe(hayAlm, "A" + a + '\x1f' + r, {a, r});
            if (!age.empty()) throw std::runtime_error("no agent");
            existe(hayFam, "F" + fam, {fam});
            existe(hayZon, "Z" + zon, {zon});
            if (sqlite3_column_double(walk, 17) == 8 && ivaCli[per] == "R") throw std::runtime_error("no 8 %");
            Destino::Fila* f = dCli.fila({per});
            // A March line of 4 units at 2.5 with cost 1.5 has imp 10 and coste 6. It adds 10 to
            // v[0], the running risk, 10 to v[3] and 6 to v[15].
            f->v[0] += imp; f->v[size_t(mes)] += imp; f->v[size_t(12 + mes)] += coste;
            f = dAlm.fila({a, r});
            // An article whose prices include VAT posts the net amount.
            double neto = imp;
            // The line is recalculated from its price. With price 121, VAT 21, 2 units and a
            // discount of 10, n is 100 * 121 / 121 * 2 = 200 and neto is 180. With a VAT rate of
            // zero the amount already is the net one, so it is left as it is.
            if (f->t[1] == "1" && sqlite3_column_double(walk, 17) != 0) {
                const double n = 100.0 * sqlite3_column_double(walk, 18) /
                                 (100.0 + sqlite3_column_double(walk, 17)) * q;
                neto = n - sqlite3_column_double(walk, 19) * n / 100.0;
            }
            // The sale takes its quantity from the stock and adds it to the month's units. The
            // third figure is the net amount here, where the customer's row has the cost.
            f->v[0] -= q; f->v[size_t(mes)] += q; f->v[size_t(12 + mes)] += neto;
            f = dSer.fila({ser});
            // Series, zones and families have no extra column in front, so their indexes are one
            // lower than for customers and stock: March is v[2] and v[14].
            f->v[size_t(mes - 1)] += imp; f->v[size_t(11 + mes)] += coste;
            f = dZon.fila({zon});
            f->v[size_t(mes - 1)] += imp; f->v[size_t(11 + mes)] += coste;
            f = dFam.fila({fam});
            f->v[size_t(mes - 1)] += imp; f->v[size_t(11 + mes)] += coste;
            // A superior family would need postings of its own, which this loop does not make, so
            // the run stops if one appears.
            if (!f->t[0].empty()) throw std::runtime_error("no superior family");
        }
        sqlite3_finalize(walk);
        for (Destino* d : {&dAlm, &dCli, &dSer, &dZon, &dFam}) d->escribeTodas();
        // The commit is inside the timed part, so the cost of bringing the changes to disk is
        // counted.
        c.exec("COMMIT");
        state.PauseTiming();
        crudo::cierra(c.db, {hayCli, hayNom, hayArt, hayAlm, hayFam, hayZon});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kHisto);
}

// ---- the passes after the history ------------------------------------------------------------

const int kCabeceras = [] {
    const int n = qEnvironmentVariableIntValue("RECUPERACION_CABECERAS");
    return n > 0 ? n : 100000;
}();
// The product is formed before the division, so an odd number of headers loses at most half a
// collection: 100,000 headers give 150,000.
const int kCobros = kCabeceras * 3 / 2;
constexpr int kTarifas = 50000;

// Pads to six digits, so 42 becomes "000042" and text order matches number order up to 999,999.
// The min() keeps the unsigned subtraction from wrapping when the number is longer; such a number
// is returned whole.
std::string numero(int i) {
    std::string s = std::to_string(i);
    return std::string(6 - std::min<size_t>(6, s.size()), '0') + s;
}
// Every third header is an invoiced note (with its link, invoice and collections); the tenth
// header of every ten has no lines.
bool facturado(int i) { return i % 3 == 0; }
// The two rules overlap: header 9 is both invoiced and without lines, and so is each thirtieth
// header after it. These headers are deleted by the header pass, and the links pass then finds a
// link whose note is gone.
bool sinLineas(int i) { return i % 10 == 9; }

void preparaPasadas(const QString& ruta) {
    { EmpresaMotor e(ruta); }
    crudo::Crudo c;
    c.abre(ruta);
    c.exec("BEGIN");
    c.exec("INSERT INTO Series (SerCod, SerNom, SerRF) VALUES ('A', 'SERIE', 'N')");
    c.exec("INSERT INTO NomAlm (NAlmCod, NAlmNom) VALUES ('01', 'ALMACEN')");
    // AG1 has AG2 as its superior, with 2 percent for the superior and 15 percent retained, so
    // each invoiced note posts to two agents. AG2 has no superior, so the chain ends there.
    c.exec("INSERT INTO Agentes (AgeCod, AgeNom, AgeRet, AgeSup, AgeCSup) VALUES ('AG1', 'UNO', 15, 'AG2', 2)");
    c.exec("INSERT INTO Agentes (AgeCod, AgeNom, AgeRet) VALUES ('AG2', 'DOS', 0)");
    c.exec("INSERT INTO Traspo (TrasCod, TrasNom) VALUES ('T1', 'TRANSPORTES')");
    for (int t = 0; t < 10; ++t)
        c.exec(("INSERT INTO NomTar (NTarCod, NTarNom) VALUES ('T" + std::to_string(t) + "', 'TARIFA')").c_str());
    sqlite3_stmt* ar = c.prepara("INSERT INTO Articulo (ArtCod, ArtNom, ArtIva, ArtBul) VALUES (?1, 'ARTICULO', 'ORDINA', 1)");
    sqlite3_stmt* al = c.prepara(
        "INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmIva, AlmCon) VALUES ('01', ?1, 'N', '0', '1')");
    for (int i = 0; i < kArticulos; ++i) {
        texto(ar, 1, art(i));
        corre(ar);
        texto(al, 1, art(i));
        corre(al);
    }
    // CliRie3A is written as 0 because the raw collections pass adds to it in SQL, and adding to a
    // Null leaves a Null. The common carrier T1 makes each customer a candidate for the carrier
    // postings.
    sqlite3_stmt* cl = c.prepara(
        "INSERT INTO Clientes (CliCod, CliNom, CliIva, CliPais, CliCriterio, CliTra, CliRie3A) "
        "VALUES (?1, 'CLIENTE', 'G', 'N', 'N', 'T1', 0)");
    for (int i = 0; i < kClientes; ++i) {
        texto(cl, 1, cli(i));
        corre(cl);
    }
    sqlite3_stmt* ca = c.prepara(
        "INSERT INTO Cabece (CabTip, CabDef, CabEst, CabSer, CabPer, CabNum, CabFec, CabFac, CabAge, CabTot, "
        "CabBul, CabDEsp, CabDto2) VALUES ('C', 'A', ?1, 'A', ?2, ?3, '2024-01-01', ?4, ?5, 0, 0, 0, 0)");
    sqlite3_stmt* h = c.prepara(
        "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisAlm, HisRef, "
        "HisPer, HisDoc2, HisFec, HisCan, HisPre, HisImp, HisCom, HisMed, HisIva, HisRec, HisTex, HisDes) "
        "VALUES ('C', 'A', ?1, 'ALB', '1', 'SF', 'A', '01', ?2, ?3, ?4, ?5, ?6, 2.5, ?7, 5, 1.5, 21, 0, '', '')");
    sqlite3_stmt* em = c.prepara(
        "INSERT INTO EmiFac (EmiTip, EmiDef, EmiSer, EmiCli, EmiAlb, EmiFac, EmiEst) "
        "VALUES ('C', 'A', 'A', ?1, ?2, ?2, 'Z')");
    sqlite3_stmt* fa = c.prepara(
        "INSERT INTO Factu (FacTip, FacSer, FacNum, FacCli, FacPro, FacEst, FacCob, FacPag) "
        "VALUES ('C', 'A', ?1, ?2, 'A', 'Z', 'C', ?3)");
    // Header 0 is the easiest to follow by hand: invoiced, agent AG1, and five lines of 1, 2, 3, 4
    // and 5 units at 2.5. Its total is 37.5 and, with one package per article, its packages are
    // 15.
    for (int i = 0; i < kCabeceras; ++i) {
        const std::string n = numero(i), per = cli(i * 31);
        const bool f = facturado(i);
        texto(ca, 1, f ? "Z" : "A");
        texto(ca, 2, per);
        texto(ca, 3, n);
        // A note not yet invoiced holds six blanks as its invoice number, the width of a real one.
        texto(ca, 4, f ? n : "      ");
        texto(ca, 5, f ? "AG1" : "");
        corre(ca);
        if (!sinLineas(i))
            for (int k = 0; k < 5; ++k) {
                texto(h, 1, f ? "Z" : "A");
                texto(h, 2, art(i * 5 + k));
                texto(h, 3, per);
                texto(h, 4, n);
                // The five lines fall on days 1 to 5 of one month, so reading them by date returns
                // them in the order written and the first one gives the month for the whole
                // document.
                texto(h, 5, QDate(2024, 1 + i % 12, 1 + k).toString(Qt::ISODate).toStdString());
                const double q = 1 + (i + k) % 9;
                sqlite3_bind_double(h, 6, q);
                sqlite3_bind_double(h, 7, q * 2.5);
                corre(h);
            }
        // The link and the invoice exist only for invoiced notes. Both carry the note's own
        // number, so each invoice covers exactly one note.
        if (!f) continue;
        texto(em, 1, per);
        texto(em, 2, n);
        corre(em);
        texto(fa, 1, n);
        texto(fa, 2, per);
        // Invoiced headers are the multiples of three, which alternate between even and odd, so
        // about half of the invoices are "CONTRA", the ones whose collections post to the carrier.
        texto(fa, 3, i % 2 ? "CONTRA" : "30D");
        corre(fa);
    }
    // Collections of the invoiced notes; one in ten of an invoice that does not exist.
    sqlite3_stmt* co = c.prepara(
        "INSERT INTO Cobros (CobSer, CobCli, CobFac, CobFec, CobImp, CobEst, CobRec, CobTip, CobSEPA, CobRem) "
        "VALUES ('A', ?1, ?2, ?3, ?4, ?5, '', 'R', 'CORE', ' ')");
    // This is the number of multiples of three below kCabeceras, rounded up: 33,334 for 100,000.
    // The last index is then 3 * 33,333 = 99,999, still a real header. With 150,000 collections
    // each invoice gets four or five.
    const int facturas = (kCabeceras + 2) / 3;
    for (int k = 0; k < kCobros; ++k) {
        const int i = 3 * (k % facturas);
        texto(co, 1, cli(i * 31));
        // When k ends in 5 the first digit is replaced by an X: k = 5 gives header 15 and the
        // number "X00015", as wide as a real number but not in Factu. Since k is odd in those
        // cases, these collections are all in state "I".
        texto(co, 2, k % 10 == 5 ? "X" + numero(i).substr(1) : numero(i));
        texto(co, 3, QDate(2024, 1 + k % 12, 10).toString(Qt::ISODate).toStdString());
        sqlite3_bind_double(co, 4, 10 + k % 50);
        texto(co, 5, k % 2 ? "I" : "C");
        corre(co);
    }
    // Tariff prices: a twentieth of a missing tariff, a twentieth of a missing article.
    sqlite3_stmt* ta = c.prepara("INSERT INTO Tarifas (TarCod, TarRef, TarPre) VALUES (?1, ?2, 1)");
    for (int k = 0; k < kTarifas; ++k) {
        // When k is a multiple of 20 the tariff is "TX0", one missing code shared by 2,500 prices.
        // When k % 20 is 10 the article is missing instead, with a different code each time:
        // "Z10", "Z30" and so on. The raw pass thus writes 2,501 problem rows and deletes 5,000
        // prices.
        const std::string t = (k % 20 == 0 ? "TX" : "T") + std::to_string(k % 10);
        texto(ta, 1, t);
        texto(ta, 2, k % 20 == 10 ? "Z" + std::to_string(k) : art(k / 10));
        corre(ta);
    }
    crudo::cierra(nullptr, {ar, al, cl, ca, h, em, fa, co, ta});
    c.exec("COMMIT");
    sqlite3_close(c.db);
}

void BM_RecuperacionPasadas(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        preparaPasadas(ruta);
        auto empresa = std::make_unique<EmpresaMotor>(ruta);
        tools::ProcesoLargo p;
        // As the recovery window does before its passes: the company held exclusively.
        if (!p.tomaExclusiva()) state.SkipWithError("the company could not be held exclusively");
        state.ResumeTiming();
        QString error;
        // The five passes run inside one call, and their order counts: the links are checked
        // against the headers left by the second pass, and the invoices are marked from the
        // collections left by the fourth.
        const bool ok = engine::Contabilizacion::ejecutaUnaVez(
            [&] {
                tools::VerificaArchivos(p);
                tools::ReconstruyeCabeceras(p);
                tools::ReconstruyeEmisiones(p);
                tools::ReconstruyeCobros(p);
                tools::ReconstruyeFacturas(p);
            },
            &error);
        if (!ok) state.SkipWithError(error.toStdString().c_str());
        state.PauseTiming();
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras);
    vb::setMsgBoxHandler({});
}

// The same walks, seeks and writes as raw statements: Null fields filled per table, each table
// walked in its index order, each referenced code looked up once a pass (as the program keeps
// them), each change one keyed statement, the agents' sums written once per agent and month.
void BM_CrudoRecuperacionPasadas(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        preparaPasadas(ruta);
        crudo::Crudo c;
        c.abre(ruta);
        const auto cg = columnas(c, "Agentes"), ct = columnas(c, "Traspo");
        // The statements that fill Null fields, from the company's definitions.
        std::map<std::string, std::vector<std::string>> relleno;
        {
            dao::Database d = dao::Database::open(ruta);
            for (const char* t : {"Cabece", "EmiFac", "Cobros", "Factu"})
                relleno[t] = rellenos(d.tableDef(QString::fromLatin1(t)));
        }
        state.ResumeTiming();
        c.exec("BEGIN IMMEDIATE");
        const auto txt = [](sqlite3_stmt* st, int i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        // Tells whether the bound query has a row. The reset lets the statement take new values
        // and keeps it from holding a read open.
        const auto hay = [&](sqlite3_stmt* st) {
            const bool r = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_reset(st);
            return r;
        };
        const auto rellena = [&](const char* t) {
            for (const std::string& q : relleno[t]) c.exec(q.c_str());
        };
        // A customer or series code the pass would write in capitals (none in this company).
        const auto normalizado = [&](const std::string& cli, const std::string& ser) {
            if (mayusculas(cli) != cli || mayusculas(ser) != ser)
                throw std::runtime_error("the benchmark's codes need no change");
        };
        sqlite3_stmt* hayArt = c.prepara("SELECT 1 FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* hayTar = c.prepara("SELECT 1 FROM NomTar WHERE NTarCod = ?1");
        sqlite3_stmt* hayCli = c.prepara("SELECT CliTra FROM Clientes WHERE CliCod = ?1");
        // A problem row as the program writes it: the user, the company's name, address and
        // numbers, the sentence in 50-character parts.
        sqlite3_stmt* problema = c.prepara(
            "INSERT INTO LisErr (LisUsu, LisEmp, LisTex, LisPob, LisPro, LisMar, LisNom, LisDom, LisPos, LisTel1, "
            "LisTel2, LisFax, LisCif) VALUES ('U', 'E', ?1, ?2, ?3, 0, 'EMPRESA', '', '', '', '', '', '')");
        // A sentence of 54 characters is stored as 50 and 4, and anything past 150 is cut. The
        // size tests are needed because substr throws when its start lies beyond the end of the
        // text.
        const auto anota = [&](const std::string& t) {
            texto(problema, 1, t.substr(0, 50));
            texto(problema, 2, t.size() > 50 ? t.substr(50, 50) : std::string());
            texto(problema, 3, t.size() > 100 ? t.substr(100, 50) : std::string());
            corre(problema);
        };
        // Each code looked up once a pass, as the program does.
        std::unordered_map<std::string, bool> existe;
        // k is the key in the map, with a letter for the kind of code and the code in normal form;
        // v is the code as stored and is what the query receives. Missing codes are remembered
        // too.
        const auto hayCodigo = [&](sqlite3_stmt* st, const std::string& k, const std::string& v) {
            auto it = existe.find(k);
            if (it != existe.end()) return it->second;
            texto(st, 1, v);
            return existe[k] = hay(st);
        };
        // A customer's carrier, the customer looked up once a pass.
        std::unordered_map<std::string, std::string> clientes;
        // The empty text stands for a missing customer, a Null carrier or an empty one. The
        // reference returned points into the map, so it must not be kept across the clear() that
        // starts a later pass. Clearing makes each pass pay for its own look-ups.
        const auto cliente = [&](const std::string& k) -> const std::string& {
            auto it = clientes.find(k);
            if (it != clientes.end()) return it->second;
            texto(hayCli, 1, k);
            std::string tra;
            if (sqlite3_step(hayCli) == SQLITE_ROW) tra = txt(hayCli, 0);
            sqlite3_reset(hayCli);
            return clientes[k] = tra;
        };
        // Tariff prices.
        {
            sqlite3_stmt* w = c.prepara("SELECT rowid, TarCod, TarRef FROM Tarifas ORDER BY TarCod, TarRef");
            sqlite3_stmt* del = c.prepara("DELETE FROM Tarifas WHERE rowid = ?1");
            // A missing article or tariff: one problem row, and every price of that code goes
            // (those before it in a second walk).
            std::unordered_set<std::string> sinArt, sinTar;
            const auto borra = [&] {
                sqlite3_bind_int64(del, 1, sqlite3_column_int64(w, 0));
                corre(del);
            };
            // Tells whether the current price belongs to a code already found missing. Both sides
            // are in normal form, so another spelling in case or trailing blanks counts as the
            // same code.
            const auto tomada = [&] { return sinArt.count(mayusculas(txt(w, 2))) || sinTar.count(mayusculas(txt(w, 1))); };
            while (sqlite3_step(w) == SQLITE_ROW) {
                if (tomada()) {
                    borra();
                    continue;
                }
                // The article is checked before the tariff, so a price missing both is reported
                // once, under the article, and its tariff is not recorded as missing on account of
                // that row.
                if (!hayCodigo(hayArt, "A" + mayusculas(txt(w, 2)), txt(w, 2))) {
                    anota("TARIFAS " + txt(w, 2));
                    sinArt.insert(mayusculas(txt(w, 2)));
                    borra();
                } else if (!hayCodigo(hayTar, "T" + mayusculas(txt(w, 1)), txt(w, 1))) {
                    anota("TARIFAS " + txt(w, 1));
                    sinTar.insert(mayusculas(txt(w, 1)));
                    borra();
                }
            }
            // The reset starts the same query again from its first row. The second walk is made
            // only when some code was found missing.
            sqlite3_reset(w);
            if (!sinArt.empty() || !sinTar.empty())
                while (sqlite3_step(w) == SQLITE_ROW)
                    if (tomada()) borra();
            crudo::cierra(nullptr, {w, del});
        }
        // Headers.
        {
            sqlite3_stmt* w = c.prepara(
                "SELECT IdCab, CabTip, CabDef, CabSer, CabPer, CabNum, CabEst, CabAge, CabDEsp, CabDto2, CabFac, "
                "CabTot, CabBul FROM Cabece ORDER BY CabTip, CabDef, CabSer, CabNum");
            // A document's lines as the program reads them: from the first row at its key in the
            // line order on, while each row carries that key (trailing blanks and case aside),
            // as many rows at a time as the last document had lines and one more.
            sqlite3_stmt* lin = c.prepara(
                "SELECT HisTip, HisDef, HisSer, HisPer, HisDoc2, HisFec, IdHis, HisTLin, HisAlm, HisRef, HisCan, "
                "HisPre, HisDto, HisImp, HisIva, HisCom FROM Histo WHERE (HisTip, HisDef, HisSer, HisPer, HisDoc2, "
                "HisFec, IdHis) >= (?1, ?2, ?3, ?4, ?5, ?6, ?7) ORDER BY HisTip, HisDef, HisSer, HisPer, HisDoc2, "
                "HisFec, IdHis LIMIT ?8");
            sqlite3_stmt* bul = c.prepara("SELECT ArtBul FROM Articulo WHERE ArtCod = ?1");
            sqlite3_stmt* alm = c.prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
            sqlite3_stmt* emi = c.prepara(
                "SELECT 1 FROM EmiFac WHERE EmiTip = ?1 AND EmiDef = ?2 AND EmiSer = ?3 AND EmiCli = ?4 AND EmiAlb = ?5");
            sqlite3_stmt* upd = c.prepara("UPDATE Cabece SET CabTot = ?1, CabBul = ?2 WHERE IdCab = ?3");
            sqlite3_stmt* del = c.prepara("DELETE FROM Cabece WHERE IdCab = ?1");
            sqlite3_stmt* ageSel = c.prepara("SELECT AgeSup, AgeCSup, AgeRet FROM Agentes WHERE AgeCod = ?1");
            rellena("Cabece");
            std::vector<sqlite3_stmt*> agePropio, ageSup;
            // A column name cannot be a bound parameter, so each month has its own statement, kept
            // at index month minus one. For January the agent's own columns are cg[8] and cg[20],
            // and those of a superior cg[32] and cg[44].
            for (int m = 1; m <= 12; ++m) {
                agePropio.push_back(c.prepara("UPDATE Agentes SET " + cg[7 + m] + " = " + cg[7 + m] + " + ?1, " +
                                              cg[19 + m] + " = " + cg[19 + m] + " + ?2 WHERE AgeCod = ?3"));
                ageSup.push_back(c.prepara("UPDATE Agentes SET " + cg[31 + m] + " = " + cg[31 + m] + " + ?1, " +
                                           cg[43 + m] + " = " + cg[43 + m] + " + ?2 WHERE AgeCod = ?3"));
            }
            clientes.clear();
            // Each article's packages and stock row read once; the agents' sums per agent,
            // block and month, written at the end.
            std::unordered_map<std::string, double> porUnidad;
            std::unordered_map<std::string, bool> ivaIncluido;
            int limite = 8;
            std::string ultima[5];
            sqlite3_value* fechaUltima = nullptr;
            sqlite3_int64 idUltima = 0;
            struct Agente { std::string sup; double csup = 0, ret = 0; };
            std::unordered_map<std::string, Agente> agentes;
            // Reads an agent once. An unknown code gives an agent with no superior and zero rates,
            // which is kept as well.
            const auto agente = [&](const std::string& k) -> const Agente& {
                auto it = agentes.find(k);
                if (it != agentes.end()) return it->second;
                texto(ageSel, 1, k);
                Agente a;
                if (sqlite3_step(ageSel) == SQLITE_ROW)
                    a = {txt(ageSel, 0), sqlite3_column_double(ageSel, 1), sqlite3_column_double(ageSel, 2)};
                sqlite3_reset(ageSel);
                return agentes[k] = a;
            };
            // The key is agent code, whether the sum comes from a subordinate, and month; the
            // value is the base and the commission. AG2 may thus have sums of its own and sums as
            // a superior side by side.
            std::map<std::tuple<std::string, bool, int>, std::pair<double, double>> sumas;
            while (sqlite3_step(w) == SQLITE_ROW) {
                const std::string tip = txt(w, 1), def = txt(w, 2), ser = txt(w, 3), per = txt(w, 4),
                                  num = txt(w, 5), est = txt(w, 6), age = txt(w, 7);
                normalizado(per, ser);
                cliente(per);
                const std::string clave[5] = {mayusculas(tip), mayusculas(def), mayusculas(ser), mayusculas(per),
                                              mayusculas(num)};
                const double dtoEsp = sqlite3_column_double(w, 8), dto2 = sqlite3_column_double(w, 9);
                double total = 0, bultos = 0, base = 0, com = 0;
                int mes = 0, lineas = 0;
                for (int i = 0; i < 5; ++i) texto(lin, i + 1, i == 0 ? tip : i == 1 ? def : i == 2 ? ser : i == 3 ? per : num);
                // A number sorts before any text in SQLite, so this bound lies below dates stored
                // as text as well as below later dates stored as day counts.
                sqlite3_bind_double(lin, 6, -36522.0); // 1800-01-01
                sqlite3_bind_int64(lin, 7, 0);
                // Reads the document in blocks of limite rows and goes on only if a whole block
                // belonged to it. With a limit of 6, five lines and the next document's first row
                // end it in one query. With a limit of 2 the same five lines take three queries.
                for (bool sigue = true; sigue;) {
                    sqlite3_bind_int(lin, 8, limite);
                    int leidas = 0;
                    bool otra = false;
                    while (sqlite3_step(lin) == SQLITE_ROW) {
                        ++leidas;
                        for (int i = 0; i < 5 && !otra; ++i) otra = mayusculas(txt(lin, i)) != clave[i];
                        if (otra) break;
                        ++lineas;
                        const double q = sqlite3_column_double(lin, 10), pre = sqlite3_column_double(lin, 11),
                                     dto = sqlite3_column_double(lin, 12), imp = sqlite3_column_double(lin, 13),
                                     iva = sqlite3_column_double(lin, 14);
                        // The month comes from the first line only. Since a real month is never 0,
                        // mes still being 0 after the loop means that the document has no lines.
                        if (!mes) mes = std::stoi(txt(lin, 5).substr(5, 2));
                        total += imp;
                        const bool articulo = txt(lin, 7) == "1";
                        const std::string almacen = mayusculas(txt(lin, 8)), ref = mayusculas(txt(lin, 9));
                        auto pu = porUnidad.find(ref);
                        if (pu == porUnidad.end()) {
                            texto(bul, 1, ref);
                            const double v = sqlite3_step(bul) == SQLITE_ROW ? sqlite3_column_double(bul, 0) : 0.0;
                            sqlite3_reset(bul);
                            pu = porUnidad.emplace(ref, v).first;
                        }
                        // Packages are cut to a whole number line by line, before the sum: two
                        // lines of 1.5 packages count as 2, not 3.
                        if (articulo) bultos += std::trunc(q * pu->second);
                        // The commission base: net of VAT on an article whose prices include it.
                        double importe = imp;
                        if (articulo && importe != 0) {
                            const std::string k = almacen + '\x1f' + ref;
                            auto ii = ivaIncluido.find(k);
                            if (ii == ivaIncluido.end()) {
                                texto(alm, 1, almacen);
                                texto(alm, 2, ref);
                                const bool si = sqlite3_step(alm) == SQLITE_ROW && txt(alm, 0) == "1";
                                sqlite3_reset(alm);
                                ii = ivaIncluido.emplace(k, si).first;
                            }
                            // The net amount is worked out from the price and rounded to cents.
                            // Price 10, VAT 21, 3 units and no discount give 24.7934, which
                            // becomes 24.79. Only the commission base changes; the document's
                            // total keeps the stored amount.
                            if (ii->second && iva != 0) {
                                const double n = 100.0 * pre / (100.0 + iva) * q;
                                importe = std::round((n - dto * n / 100.0) * 100) / 100;
                            }
                        }
                        // The two header discounts are applied one after the other, not added: 100
                        // with 10 and 5 percent becomes 90 and then 85.5.
                        if (dtoEsp != 0) importe -= importe * dtoEsp / 100.0;
                        if (dto2 != 0) importe -= importe * dto2 / 100.0;
                        base += importe;
                        // Each line carries its own commission percentage, so the commission is
                        // summed line by line and cannot be derived from the base afterwards.
                        com += importe * sqlite3_column_double(lin, 15) / 100;
                        if (leidas == limite) {
                            // Every row read is the document's: on from the last one.
                            for (int i = 0; i < 5; ++i) ultima[i] = txt(lin, i);
                            sqlite3_value_free(fechaUltima);
                            // The column's value dies with the next step or reset, so it is
                            // duplicated. Keeping it as an SQLite value preserves its type, number
                            // or text, which the comparison on resuming depends on. The earlier
                            // copy is freed first; freeing a null pointer does nothing.
                            fechaUltima = sqlite3_value_dup(sqlite3_column_value(lin, 5));
                            idUltima = sqlite3_column_int64(lin, 6);
                        }
                    }
                    sqlite3_reset(lin);
                    sigue = !otra && leidas == limite;
                    if (sigue) {
                        // Resumes at the same key and date with the last id plus one, so the last
                        // line read is not counted again.
                        for (int i = 0; i < 5; ++i) texto(lin, i + 1, ultima[i]);
                        sqlite3_bind_value(lin, 6, fechaUltima);
                        sqlite3_bind_int64(lin, 7, idUltima + 1);
                    }
                }
                // The next document is expected to have about as many lines as this one, and the
                // extra row is the one that shows where it ends. A header without lines leaves the
                // minimum of 2, and 256 is the maximum for one block.
                limite = std::clamp(lineas + 1, 2, 256);
                // A header without lines is reported and deleted, and the loop skips it before any
                // agent posting. Its link in EmiFac is not touched here; the links pass comes
                // across it later.
                if (!mes) {
                    anota("CAB " + num);
                    sqlite3_bind_int64(del, 1, sqlite3_column_int64(w, 0));
                    corre(del);
                    continue;
                }
                // Written when a figure changes.
                if (sqlite3_column_type(w, 11) == SQLITE_NULL || sqlite3_column_type(w, 12) == SQLITE_NULL ||
                    sqlite3_column_double(w, 11) != total || sqlite3_column_double(w, 12) != bultos) {
                    sqlite3_bind_double(upd, 1, total);
                    sqlite3_bind_double(upd, 2, bultos);
                    sqlite3_bind_int64(upd, 3, sqlite3_column_int64(w, 0));
                    corre(upd);
                }
                // The link of a note that is not open is sought only for the cost of the search;
                // the result is not used.
                if (est != "A") {
                    for (int i = 0; i < 5; ++i) texto(emi, i + 1, i == 0 ? tip : i == 1 ? def : i == 2 ? ser : i == 3 ? per : num);
                    hay(emi);
                }
                // Only a note with an agent and a state other than "A" earns commission.
                if (age.empty() || est == "A") continue;
                const Agente a = agente(age);
                auto& propio = sumas[{age, false, mes}];
                propio.first += base;
                propio.second += com;
                // Only the direct superior receives a share, a percentage of the base and not of
                // the agent's commission. The call to agente() has the superior's row read now;
                // its retention is needed when the sums are written. Header 0, with base 37.5,
                // adds 1.875 to AG1 and 0.75 to AG2.
                if (a.sup.empty() || a.csup == 0) continue;
                agente(a.sup);
                auto& sup = sumas[{a.sup, true, mes}];
                sup.first += base;
                sup.second += base * a.csup / 100;
            }
            for (const auto& [k, v] : sumas) {
                const auto& [codigo, superior, mes] = k;
                const double ret = agente(codigo).ret;
                sqlite3_stmt* st = (superior ? ageSup : agePropio)[size_t(mes - 1)];
                sqlite3_bind_double(st, 1, v.first);
                // The retention is taken from the commission's sum at the end, at the rate of the
                // agent who receives it. AG1 keeps 85 percent, so 1.875 becomes 1.59375, while
                // AG2, with no retention, gets its whole share.
                sqlite3_bind_double(st, 2, v.second - v.second * ret / 100);
                texto(st, 3, codigo);
                corre(st);
            }
            for (auto* v : {&agePropio, &ageSup})
                for (sqlite3_stmt* st : *v) sqlite3_finalize(st);
            sqlite3_value_free(fechaUltima);
            crudo::cierra(nullptr, {w, lin, bul, alm, emi, upd, del, ageSel});
        }
        // Invoicing links.
        {
            sqlite3_stmt* w = c.prepara(
                "SELECT EmiTip, EmiSer, EmiCli, EmiFac, EmiAlb, EmiEst, rowid FROM EmiFac "
                "ORDER BY EmiTip, EmiDef, EmiSer, EmiFac, EmiAlb");
            rellena("EmiFac");
            clientes.clear();
            sqlite3_stmt* cab = c.prepara(
                "SELECT IdCab, CabFac, CabEst FROM Cabece WHERE CabTip = ?1 AND CabDef = 'A' AND CabSer = ?2 AND "
                "CabPer = ?3 AND CabNum = ?4");
            sqlite3_stmt* upd = c.prepara("UPDATE Cabece SET CabFac = ?1, CabEst = ?2 WHERE IdCab = ?3");
            // The note's first row in the line order from its key on must carry that key.
            sqlite3_stmt* lin = c.prepara(
                "SELECT HisTip, HisDef, HisSer, HisPer, HisDoc2 FROM Histo WHERE (HisTip, HisDef, HisSer, HisPer, "
                "HisDoc2, HisFec, IdHis) >= (?1, 'A', ?2, ?3, ?4, -36522.0, 0) ORDER BY HisTip, HisDef, HisSer, "
                "HisPer, HisDoc2, HisFec, IdHis LIMIT 1");
            while (sqlite3_step(w) == SQLITE_ROW) {
                normalizado(txt(w, 2), txt(w, 1));
                cliente(txt(w, 2));
                texto(cab, 1, txt(w, 0)); texto(cab, 2, txt(w, 1)); texto(cab, 3, txt(w, 2)); texto(cab, 4, txt(w, 4));
                // A link whose note no longer exists, such as those of the headers deleted above,
                // is reported but stays in the table. The reset must come before the continue, as
                // the statement is bound again for the next link.
                if (sqlite3_step(cab) != SQLITE_ROW) {
                    sqlite3_reset(cab);
                    anota("EMI2 " + txt(w, 3));
                    continue;
                }
                // Written when the number or the state changes.
                if (txt(cab, 1) != txt(w, 3) || txt(cab, 2) != txt(w, 5)) {
                    texto(upd, 1, txt(w, 3)); texto(upd, 2, txt(w, 5)); sqlite3_bind_int64(upd, 3, sqlite3_column_int64(cab, 0));
                    corre(upd);
                }
                sqlite3_reset(cab);
                texto(lin, 1, txt(w, 0)); texto(lin, 2, txt(w, 1)); texto(lin, 3, txt(w, 2)); texto(lin, 4, txt(w, 4));
                // The query returns the first line at or after the note's key, which may belong to
                // another document. Only when all five key fields agree does the note still have
                // lines.
                bool propia = sqlite3_step(lin) == SQLITE_ROW;
                const std::string clave[5] = {txt(w, 0), "A", txt(w, 1), txt(w, 2), txt(w, 4)};
                for (int i = 0; i < 5 && propia; ++i) propia = mayusculas(txt(lin, i)) == mayusculas(clave[i]);
                sqlite3_reset(lin);
                if (!propia) {
                    anota("CAB2 Albaran Facturado que se han suprimido las lineas");
                    anota("CAB2 " + txt(w, 4));
                }
            }
            crudo::cierra(nullptr, {w, cab, upd, lin});
        }
        // Collections.
        {
            sqlite3_stmt* w = c.prepara("SELECT IdCob, CobSer, CobCli, CobFac, CobImp, CobEst, CobFec FROM Cobros ORDER BY IdCob");
            sqlite3_stmt* fac = c.prepara(
                "SELECT FacPag FROM Factu WHERE FacTip = 'C' AND FacSer = ?1 AND FacNum = ?2 AND FacCli = ?3");
            // Returns the first link at or after the number, so the caller still has to compare
            // series and number with what it asked for.
            sqlite3_stmt* emi = c.prepara(
                "SELECT EmiSer, EmiFac FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ?1 AND EmiFac >= ?2 "
                "ORDER BY EmiTip, EmiDef, EmiSer, EmiFac, EmiAlb LIMIT 1");
            sqlite3_stmt* del = c.prepara("DELETE FROM Cobros WHERE IdCob = ?1");
            rellena("Cobros");
            clientes.clear();
            std::map<std::string, double> riesgo;
            // Per carrier there are 24 sums: 0 to 11 are the months of pending collections and 12
            // to 23 those of the others.
            std::map<std::string, std::vector<double>> portes;
            // Each invoice looked up once for all its instalments.
            struct Factura { bool valida = false, contra = false; };
            std::unordered_map<std::string, Factura> facturas;
            while (sqlite3_step(w) == SQLITE_ROW) {
                const std::string ser = txt(w, 1), cl = txt(w, 2), f = txt(w, 3);
                normalizado(cl, ser);
                const std::string tra = cliente(cl);
                const std::string kf = ser + '\x1f' + f + '\x1f' + cl;
                // An invoice is valid only if it is in the register and also has a link. The
                // answer is kept by series, number and customer, so its four or five instalments
                // cost one search, and an invoice that was not found is not sought again either.
                auto fi = facturas.find(kf);
                if (fi == facturas.end()) {
                    Factura x;
                    texto(fac, 1, ser); texto(fac, 2, f); texto(fac, 3, cl);
                    if (sqlite3_step(fac) == SQLITE_ROW) {
                        x.contra = txt(fac, 0) == "CONTRA";
                        texto(emi, 1, ser); texto(emi, 2, f);
                        x.valida = sqlite3_step(emi) == SQLITE_ROW && txt(emi, 0) == ser && txt(emi, 1) == f;
                        sqlite3_reset(emi);
                    }
                    sqlite3_reset(fac);
                    fi = facturas.emplace(kf, x).first;
                }
                // Each orphan collection gets a problem row of its own and is deleted. It leaves
                // the loop here, so it adds nothing to the customer's risk or to the carrier.
                if (!fi->second.valida) {
                    anota("COB " + f);
                    sqlite3_bind_int64(del, 1, sqlite3_column_int64(w, 0));
                    corre(del);
                    continue;
                }
                const bool contra = fi->second.contra;
                const double imp = sqlite3_column_double(w, 4);
                const bool pendiente = txt(w, 5) == "I";
                if (pendiente) riesgo[cl] += imp;
                // The customer's risk counts each pending collection, but the carrier is posted
                // only for "CONTRA" invoices. A March amount goes to v[2] when pending and to
                // v[14] otherwise. The resize sets the 24 sums to zero the first time and changes
                // nothing later.
                if (tra.empty() || !contra) continue;
                auto& v = portes[tra];
                v.resize(24);
                v[(pendiente ? 0 : 12) + std::stoi(txt(w, 6).substr(5, 2)) - 1] += imp;
            }
            sqlite3_stmt* r = c.prepara("UPDATE Clientes SET CliRie3A = CliRie3A + ?1 WHERE CliCod = ?2");
            for (const auto& [k, v] : riesgo) {
                sqlite3_bind_double(r, 1, v);
                texto(r, 2, k);
                corre(r);
            }
            // Each carrier takes 24 updates, one per column, and a sum of zero is written too. The
            // statement is prepared anew each time because the column name is part of its text.
            for (const auto& [k, v] : portes)
                for (int i = 0; i < 24; ++i) {
                    sqlite3_stmt* t = c.prepara("UPDATE Traspo SET " + ct[7 + i] + " = " + ct[7 + i] + " + ?1 WHERE TrasCod = ?2");
                    sqlite3_bind_double(t, 1, v[i]);
                    texto(t, 2, k);
                    corre(t);
                    sqlite3_finalize(t);
                }
            crudo::cierra(nullptr, {w, fac, emi, del, r});
        }
        // Invoice register.
        {
            sqlite3_stmt* w = c.prepara(
                "SELECT IdFac, FacTip, FacSer, FacNum, FacCli, FacPro, FacEst, FacCob FROM Factu "
                "ORDER BY FacTip, FacSer, FacNum, FacCli");
            // An invoice's links and its collections as the program reads them: from the first row at
            // its key in the index's order on, while each row carries that key.
            sqlite3_stmt* emi = c.prepara(
                "SELECT IdEmi, EmiCli, EmiAlb, EmiEst, EmiTip, EmiDef, EmiSer, EmiFac FROM EmiFac WHERE (EmiTip, "
                "EmiDef, EmiSer, EmiFac) >= ('C', 'A', ?1, ?2) ORDER BY EmiTip, EmiDef, EmiSer, EmiFac, EmiAlb, IdEmi "
                "LIMIT 256");
            sqlite3_stmt* updEmi = c.prepara("UPDATE EmiFac SET EmiEst = ?1 WHERE IdEmi = ?2");
            sqlite3_stmt* cab = c.prepara(
                "SELECT IdCab, CabEst, CabFac FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = ?1 "
                "AND CabPer = ?2 AND CabNum = ?3");
            sqlite3_stmt* updCab = c.prepara("UPDATE Cabece SET CabEst = ?1, CabFac = ?2 WHERE IdCab = ?3");
            sqlite3_stmt* cob = c.prepara(
                "SELECT CobEst, CobSer, CobCli, CobFac FROM Cobros WHERE (CobSer, CobCli, CobFac) >= (?1, ?2, ?3) "
                "ORDER BY CobSer, CobCli, CobFac, IdCob LIMIT 256");
            sqlite3_stmt* upd = c.prepara("UPDATE Factu SET FacCob = ?1 WHERE IdFac = ?2");
            rellena("Factu");
            clientes.clear();
            while (sqlite3_step(w) == SQLITE_ROW) {
                const std::string ser = txt(w, 2), num = txt(w, 3), cl = txt(w, 4), est = txt(w, 6);
                normalizado(cl, ser);
                cliente(cl);
                if (txt(w, 5) == "A") {
                    texto(emi, 1, ser); texto(emi, 2, num);
                    while (sqlite3_step(emi) == SQLITE_ROW) {
                        // The rows come in key order, so the first one with another key ends the
                        // invoice's links. The customer is not part of this order, so a link of
                        // another customer under the same number is skipped and the search goes
                        // on.
                        if (txt(emi, 4) != "C" || txt(emi, 5) != "A" || mayusculas(txt(emi, 6)) != mayusculas(ser) ||
                            mayusculas(txt(emi, 7)) != mayusculas(num))
                            break;
                        if (mayusculas(txt(emi, 1)) != mayusculas(cl)) continue;
                        if (txt(emi, 3) != est) {
                            texto(updEmi, 1, est); sqlite3_bind_int64(updEmi, 2, sqlite3_column_int64(emi, 0)); corre(updEmi);
                        }
                        // The note, written when its state or number differs.
                        texto(cab, 1, ser); texto(cab, 2, cl); texto(cab, 3, txt(emi, 2));
                        // The note takes both state and number from the invoice. The reset below
                        // is done whether or not a row was found, so the next link can bind its
                        // own key.
                        if (sqlite3_step(cab) == SQLITE_ROW && (txt(cab, 1) != est || txt(cab, 2) != num)) {
                            texto(updCab, 1, est); texto(updCab, 2, num);
                            sqlite3_bind_int64(updCab, 3, sqlite3_column_int64(cab, 0));
                            corre(updCab);
                        }
                        sqlite3_reset(cab);
                    }
                    sqlite3_reset(emi);
                }
                texto(cob, 1, ser); texto(cob, 2, cl); texto(cob, 3, num);
                bool propias = false, pendiente = false;
                while (sqlite3_step(cob) == SQLITE_ROW) {
                    if (mayusculas(txt(cob, 1)) != mayusculas(ser) || mayusculas(txt(cob, 2)) != mayusculas(cl) ||
                        mayusculas(txt(cob, 3)) != mayusculas(num))
                        break;
                    // One collection in state "I" is enough to mark the whole invoice as pending;
                    // it is "C" only when none of them is.
                    propias = true;
                    pendiente = pendiente || txt(cob, 0) == "I";
                }
                sqlite3_reset(cob);
                // An invoice without collections keeps the mark it has. The others are written
                // only when the mark changes, so an invoice already at "C" with no pending
                // collection costs no update.
                if (!propias) continue;
                const std::string marca = pendiente ? "I" : "C";
                if (marca == txt(w, 7)) continue;
                texto(upd, 1, marca); sqlite3_bind_int64(upd, 2, sqlite3_column_int64(w, 0)); corre(upd);
            }
            crudo::cierra(nullptr, {w, emi, updEmi, cab, updCab, cob, upd});
        }
        c.exec("COMMIT");
        state.PauseTiming();
        crudo::cierra(c.db, {hayArt, hayTar, hayCli, problema});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras);
}

} // namespace

// Each benchmark runs a single iteration because each one needs a newly built company, and it is
// repeated twice. Real time is used so that waiting for the disk counts, which processor time
// would leave out.
BENCHMARK(BM_RecuperacionPasadas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);
BENCHMARK(BM_CrudoRecuperacionPasadas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);

BENCHMARK(BM_Recuperacion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);
BENCHMARK(BM_CrudoRecuperacion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);

int main(int argc, char** argv) {
    // Without a platform already chosen Qt draws off screen, so the benchmark also runs on a
    // machine with no display. It has to be set before the QApplication is created, which is when
    // Qt reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each call names a program benchmark and its raw counterpart. The names are plain texts and
    // must match the registered functions, so renaming a function means changing it here too.
    bench::razon("recuperación: puesta a cero y reconstrucción de " + std::to_string(kHisto) +
                     " movimientos (20.000 artículos de almacén, 5.000 clientes)",
                 "BM_Recuperacion", "BM_CrudoRecuperacion");
    // Nine headers in ten have five lines, which is 4.5 lines per header on average: 100,000
    // headers give 450,000 lines.
    bench::razon("recuperación: pasadas de verificación de tarifas, cabeceras, enlaces, cobros y facturas (" +
                     std::to_string(kCabeceras) + " cabeceras, " + std::to_string(kCabeceras * 9 / 2) +
                     " líneas, " + std::to_string(kCobros) + " cobros, 50.000 tarifas, un 10 % huérfanos)",
                 "BM_RecuperacionPasadas", "BM_CrudoRecuperacionPasadas");
    return bench::ejecuta(argc, argv);
}
