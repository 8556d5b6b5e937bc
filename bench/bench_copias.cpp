// 1,000 copies of a 20-line delivery note into another customer and series, one transaction
// per copy: the source header and lines written to the work file and read back, the next
// number of the target series, the new header, each line with its stock check, zone, VAT and
// cost from the new customer and today, written and posted to stock, customer, series, zone
// and family, the counter raised and the header's total; next to the same row work (and the
// same work file written and read) as raw SQLite statements, the posted rows read once per
// copy and written once. Both sides are first run on a few copies and must leave the same rows.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "TrazaSql.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/vb/MsgBox.h"
#include "sales/CopiaDocumentos.h"
#include "sales/DatosTraspaso.h"
#include "support/EngineFixture.h"

namespace {

const int kCopias = [] {
    const int n = qEnvironmentVariableIntValue("COPIAS_NOTAS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 20;

// Note 7 of CA in series A with 20 lines, and stock for every copy.
void preparaEmpresa(EmpresaMotor& e) {
    datosBase(e);
    nota("CA", 7, kLineas);
    e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmSAct", 1e7}, {"AlmSer", "N"}});
}

sales::PeticionCopia peticion() {
    sales::PeticionCopia p;
    p.clienteOrigen = "CA";
    p.serieOrigen = "A";
    p.numeroOrigen = "     7";
    p.clienteDestino = "CB";
    p.serieDestino = "B";
    p.fecha = QDate(2024, 4, 10);
    return p;
}

void BM_CopiaNotas(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        preparaEmpresa(*empresa);
        db::sesion().UsuarioActual = "BENCH";
        // Stopped before the company is closed: it unhooks itself from the connection.
        std::optional<TrazaSql> traza(std::in_place, "ours", db::sesion().dbEmpresa.impl()->db);
        state.ResumeTiming();
        for (int i = 0; i < kCopias; ++i)
            if (sales::CopiaDocumento(sales::ClaseDeCopia(2), peticion()).resultado !=
                sales::ResultadoCopia::Copiada)
                state.SkipWithError("copy failed");
        state.PauseTiming();
        traza->vuelca();
        traza.reset();
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCopias);
    vb::setMsgBoxHandler({});
}

// ---- the same row work as raw SQLite statements --------------------------------------------

// The columns of a table but its first (the row counter), in table order.
std::vector<std::string> columnas(crudo::Crudo& c, const char* tabla) {
    std::vector<std::string> r;
    sqlite3_stmt* st = c.prepara(std::string("PRAGMA table_info(") + tabla + ")");
    while (sqlite3_step(st) == SQLITE_ROW)
        r.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    r.erase(r.begin());
    return r;
}

std::string lista(const std::vector<std::string>& cols, const char* prefijo = "") {
    std::string s;
    for (size_t i = 0; i < cols.size(); ++i) s += (i ? ", " : "") + std::string(prefijo) + cols[i];
    return s;
}

int indice(const std::vector<std::string>& cols, const char* nombre) {
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == nombre) return int(i);
    throw std::runtime_error(std::string("no column ") + nombre);
}

struct Valor {
    int tipo;
    std::string texto;
};

class CopiaCruda {
public:
    CopiaCruda(crudo::Crudo& c, std::string fichero) : m_fichero(std::move(fichero)) {
        cab = columnas(c, "Cabece");
        his = columnas(c, "Histo");
        std::string marcas;
        for (size_t i = 0; i < cab.size(); ++i) marcas += i ? ", ?" : "?";
        altaCab = c.prepara("INSERT INTO Cabece (" + lista(cab) + ") VALUES (" + marcas + ")");
        marcas.clear();
        for (size_t i = 0; i < his.size(); ++i) marcas += i ? ", ?" : "?";
        altaHis = c.prepara("INSERT INTO Histo (" + lista(his) + ") VALUES (" + marcas + ")");
        begin = c.prepara("BEGIN IMMEDIATE");
        commit = c.prepara("COMMIT");
        origen = c.prepara("SELECT " + lista(cab) + " FROM Cabece WHERE CabTip = 'C' AND CabDef = "
                           "'A' AND CabSer = 'A' AND CabPer = 'CA' AND CabNum = '     7'");
        lineas = c.prepara("SELECT " + lista(his) + " FROM Histo WHERE HisTip = 'C' AND HisDef = "
                           "'A' AND HisSer = 'A' AND HisPer = 'CA' AND HisDoc2 = '     7' ORDER "
                           "BY HisFec, IdHis");
        ultimo = c.prepara("SELECT MAX(CabNum) FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' "
                           "AND CabSer = 'B'");
        // The rows the lines post into, each read once per copy (the posted columns) and
        // written back once by its row id when the copy's lines are in.
        leeSerie = c.prepara("SELECT rowid, SerAlb, SerVen4, SerCos4 FROM Series WHERE SerCod = 'B'");
        series = c.prepara("UPDATE Series SET SerAlb = ?1, SerVen4 = ?2, SerCos4 = ?3 WHERE rowid = ?4");
        leeCliente = c.prepara("SELECT rowid, CliZon, CliIva, CliRie2A, CliVen4, CliCos4 FROM Clientes "
                               "WHERE CliCod = 'CB'");
        ventas = c.prepara(
            "UPDATE Clientes SET CliRie2A = ?1, CliVen4 = ?2, CliCos4 = ?3 WHERE rowid = ?4");
        articulo = c.prepara("SELECT ArtIva, ArtFam FROM Articulo WHERE ArtCod = ?1");
        iva = c.prepara("SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = ?1");
        leeSalida = c.prepara("SELECT rowid, AlmSAct, AlmPreM, AlmUS4, AlmPS4 FROM Almacen WHERE "
                              "AlmCod = ?1 AND AlmArt = ?2");
        salida = c.prepara("UPDATE Almacen SET AlmSAct = ?1, AlmUS4 = ?2, AlmPS4 = ?3 WHERE rowid = ?4");
        leeZona = c.prepara("SELECT rowid, ZonVen4, ZonCos4 FROM Zonas WHERE ZonCod = ?1");
        zona = c.prepara("UPDATE Zonas SET ZonVen4 = ?1, ZonCos4 = ?2 WHERE rowid = ?3");
        leeFamilia = c.prepara("SELECT rowid, FamVen4, FamCos4 FROM Familias WHERE FamCod = ?1");
        familia = c.prepara("UPDATE Familias SET FamVen4 = ?1, FamCos4 = ?2 WHERE rowid = ?3");
        cabTotal = c.prepara("UPDATE Cabece SET CabTot = ?1 WHERE rowid = ?2");
    }
    ~CopiaCruda() {
        for (sqlite3_stmt* st : {altaCab, altaHis, begin, commit, origen, lineas, ultimo, articulo,
                                 iva, leeSalida, salida, leeCliente, ventas, leeSerie, series,
                                 leeZona, zona, leeFamilia, familia, cabTotal})
            sqlite3_finalize(st);
    }

    void copia() {
        crudo::corre(begin);
        // Export: header and lines to the work file.
        std::string texto;
        escribeFila(origen, int(cab.size()), 'C', texto);
        while (escribeFila(lineas, int(his.size()), 'L', texto)) {}
        sqlite3_reset(lineas);
        // Written over the last copy's file and cut at its end, then read back through the
        // same handle, as ours writes and reads it.
        std::string leido(texto.size(), '\0');
        FILE* f = std::fopen(m_fichero.c_str(), "r+b");
        if (!f) f = std::fopen(m_fichero.c_str(), "w+b");
        if (f) {
            std::fwrite(texto.data(), 1, texto.size(), f);
            std::fflush(f);
            if (ftruncate(fileno(f), off_t(texto.size())) != 0) std::perror("ftruncate");
            std::rewind(f);
            leido.resize(std::fread(leido.data(), 1, leido.size(), f));
            std::fclose(f);
        }
        // Import: cut into values.
        std::vector<std::vector<std::string>> registros;
        size_t inicio = 0;
        while (inicio < leido.size()) {
            const size_t fin = leido.find("\r\n", inicio);
            const std::string l = leido.substr(inicio, fin - inicio);
            inicio = fin == std::string::npos ? leido.size() : fin + 2;
            std::vector<std::string> v;
            size_t p = 2;
            for (size_t q; (q = l.find(',', p)) != std::string::npos; p = q + 1)
                v.push_back(l.substr(p, q - p));
            registros.push_back(std::move(v));
        }
        const std::string num = siguienteNumero();
        // The series, the customer and its zone, read once.
        sqlite3_step(leeSerie);
        Fila serieB{sqlite3_column_int64(leeSerie, 0),
                    {0, sqlite3_column_double(leeSerie, 2), sqlite3_column_double(leeSerie, 3)},
                    reinterpret_cast<const char*>(sqlite3_column_text(leeSerie, 1))};
        sqlite3_reset(leeSerie);
        sqlite3_step(leeCliente);
        Fila cli{sqlite3_column_int64(leeCliente, 0),
                 {sqlite3_column_double(leeCliente, 3), sqlite3_column_double(leeCliente, 4),
                  sqlite3_column_double(leeCliente, 5)}};
        const std::string zonaCli = reinterpret_cast<const char*>(sqlite3_column_text(leeCliente, 1));
        const std::string regimen = reinterpret_cast<const char*>(sqlite3_column_text(leeCliente, 2));
        sqlite3_reset(leeCliente);
        crudo::texto(leeZona, 1, zonaCli);
        Fila zon = lee(leeZona, 2);
        // The header.
        ligaFila(altaCab, registros[0], m_tiposCab, m_textosCab);
        crudo::texto(altaCab, 1 + indice(cab, "CabPer"), "CB");
        crudo::texto(altaCab, 1 + indice(cab, "CabSer"), "B");
        crudo::texto(altaCab, 1 + indice(cab, "CabNum"), num);
        sqlite3_bind_double(altaCab, 1 + indice(cab, "CabFec"), 45392);
        sqlite3_bind_double(altaCab, 1 + indice(cab, "CabPre"), 45392);
        crudo::texto(altaCab, 1 + indice(cab, "CabFac"), "");
        crudo::texto(altaCab, 1 + indice(cab, "CabEst"), "A");
        crudo::corre(altaCab);
        const qint64 idCab = sqlite3_last_insert_rowid(sqlite3_db_handle(altaCab));
        // The lines; stock and family rows read on their first line.
        std::map<std::pair<std::string, std::string>, Fila> stock;
        std::map<std::string, Fila> familias;
        // The articles' tax codes and families and the tax rates, read once per copy.
        std::map<std::string, std::pair<std::string, std::string>> articulos;
        std::map<std::string, std::pair<double, double>> tipos;
        double suma = 0;
        for (size_t r = 1; r < registros.size(); ++r) {
            const std::vector<std::string>& v = registros[r];
            const std::string& alm = v[indice(his, "HisAlm")];
            const std::string& ref = v[indice(his, "HisRef")];
            auto a = articulos.find(ref);
            if (a == articulos.end()) {
                crudo::texto(articulo, 1, ref);
                sqlite3_step(articulo);
                a = articulos
                        .emplace(ref, std::pair<std::string, std::string>{
                                          reinterpret_cast<const char*>(sqlite3_column_text(articulo, 0)),
                                          reinterpret_cast<const char*>(sqlite3_column_text(articulo, 1))})
                        .first;
                sqlite3_reset(articulo);
            }
            const std::string& codIva = a->second.first;
            const std::string& fam = a->second.second;
            auto s = stock.find({alm, ref});
            if (s == stock.end()) {
                crudo::texto(leeSalida, 1, alm);
                crudo::texto(leeSalida, 2, ref);
                s = stock.emplace(std::pair{alm, ref}, lee(leeSalida, 4)).first;
            }
            double& act = s->second.v[0];
            const double medio = s->second.v[1];
            const double can = std::stod(v[indice(his, "HisCan")]);
            const double imp = std::stod(v[indice(his, "HisImp")]);
            if (act - can < 0) continue;
            auto t = tipos.find(codIva);
            if (t == tipos.end()) {
                crudo::texto(iva, 1, codIva);
                sqlite3_step(iva);
                t = tipos.emplace(codIva, std::pair{sqlite3_column_double(iva, 0),
                                                    sqlite3_column_double(iva, 1)})
                        .first;
                sqlite3_reset(iva);
            }
            const double porIva = regimen == "E" ? 0 : t->second.first;
            const double porRec = regimen == "R" ? t->second.second : 0;
            ligaFila(altaHis, v, m_tiposHis, m_textosHis[r - 1]);
            for (auto [campo, valor] : {std::pair{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"},
                                        {"HisDoc1", ""}, {"HisDoc3", ""}, {"HisPer", "CB"},
                                        {"HisSer", "B"}})
                crudo::texto(altaHis, 1 + indice(his, campo), valor);
            crudo::texto(altaHis, 1 + indice(his, "HisDoc2"), num);
            crudo::texto(altaHis, 1 + indice(his, "HisZon"), zonaCli);
            sqlite3_bind_double(altaHis, 1 + indice(his, "HisFec"), 45392);
            sqlite3_bind_double(altaHis, 1 + indice(his, "HisFec2"), 45392);
            sqlite3_bind_double(altaHis, 1 + indice(his, "HisIva"), porIva);
            sqlite3_bind_double(altaHis, 1 + indice(his, "HisRec"), porRec);
            sqlite3_bind_double(altaHis, 1 + indice(his, "HisMed"), medio);
            sqlite3_bind_double(altaHis, 1 + indice(his, "HisAct"), act);
            crudo::corre(altaHis);
            suma += imp;
            // The postings, in memory.
            act -= can;
            s->second.v[2] += can;
            s->second.v[3] += imp;
            cli.v[0] += imp;
            cli.v[1] += imp;
            cli.v[2] += medio * can;
            serieB.v[1] += imp;
            serieB.v[2] += medio * can;
            zon.v[0] += imp;
            zon.v[1] += medio * can;
            auto f = familias.find(fam);
            if (f == familias.end()) {
                crudo::texto(leeFamilia, 1, fam);
                f = familias.emplace(fam, lee(leeFamilia, 2)).first;
            }
            f->second.v[0] += imp;
            f->second.v[1] += medio * can;
        }
        // Each posted row written once; the counter raised to the number after this one.
        for (auto& [clave, fila] : stock) {
            fila.v.erase(fila.v.begin() + 1); // the average cost is read, not written
            escribe(salida, fila);
        }
        escribe(ventas, cli);
        escribe(zona, zon);
        for (auto& [clave, fila] : familias) escribe(familia, fila);
        std::string sig = std::to_string(std::atoi(num.c_str()) + 1);
        sig = std::string(6 - sig.size(), ' ') + sig;
        crudo::texto(series, 1, std::max(serieB.contador, sig));
        sqlite3_bind_double(series, 2, serieB.v[1]);
        sqlite3_bind_double(series, 3, serieB.v[2]);
        sqlite3_bind_int64(series, 4, serieB.id);
        crudo::corre(series);
        sqlite3_bind_double(cabTotal, 1, suma);
        sqlite3_bind_int64(cabTotal, 2, idCab);
        crudo::corre(cabTotal);
        crudo::corre(commit);
    }

private:
    // A posted row as read: its id and its posted columns (the series also its counter).
    struct Fila {
        qint64 id;
        std::vector<double> v;
        std::string contador;
    };
    // The row `st` (bound by the caller) finds: its id and the `n` columns after it.
    static Fila lee(sqlite3_stmt* st, int n) {
        if (sqlite3_step(st) != SQLITE_ROW) throw std::runtime_error("posted row not found");
        Fila f{sqlite3_column_int64(st, 0), {}, {}};
        for (int i = 1; i <= n; ++i) f.v.push_back(sqlite3_column_double(st, i));
        sqlite3_reset(st);
        return f;
    }
    // Writes `f` back through `st` (?1 ... ?n its columns, ?n+1 its id).
    static void escribe(sqlite3_stmt* st, const Fila& f) {
        int i = 1;
        for (double x : f.v) sqlite3_bind_double(st, i++, x);
        sqlite3_bind_int64(st, i, f.id);
        crudo::corre(st);
    }
    // One row of `st` as a record line ("C," or "L," then every value and a comma); its column
    // types and its texts as read are kept: the copy writes the texts exactly as they were.
    // False at the end of the rows.
    bool escribeFila(sqlite3_stmt* st, int n, char tipo, std::string& texto) {
        if (sqlite3_step(st) != SQLITE_ROW) return false;
        std::vector<int>& tipos = tipo == 'C' ? m_tiposCab : m_tiposHis;
        std::vector<std::string>& textos =
            tipo == 'C' ? m_textosCab : m_textosHis.emplace_back();
        if (tipo == 'C') m_textosHis.clear();
        tipos.resize(n);
        textos.assign(n, {});
        texto += tipo;
        texto += ',';
        for (int i = 0; i < n; ++i) {
            tipos[i] = sqlite3_column_type(st, i);
            if (const auto* t = sqlite3_column_text(st, i)) {
                std::string v = reinterpret_cast<const char*>(t);
                if (tipos[i] == SQLITE_TEXT) textos[i] = v;
                for (char& ch : v)
                    if (ch == ',') ch = '.';
                std::string limpio;
                for (char ch : v)
                    if (ch != '\r' && ch != '\n') limpio += ch;
                texto += limpio;
            }
            texto += ',';
        }
        texto += "\r\n";
        if (tipo == 'C') sqlite3_reset(st);
        return true;
    }
    // The values of a record bound by their types, the texts as they were read.
    static void ligaFila(sqlite3_stmt* st, const std::vector<std::string>& v,
                         const std::vector<int>& tipos, const std::vector<std::string>& textos) {
        for (size_t i = 0; i < v.size(); ++i) {
            const int t = i < tipos.size() ? tipos[i] : SQLITE_TEXT;
            if (t == SQLITE_NULL)
                sqlite3_bind_null(st, int(i) + 1);
            else if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
                sqlite3_bind_double(st, int(i) + 1, v[i].empty() ? 0.0 : std::stod(v[i]));
            else
                crudo::texto(st, int(i) + 1, i < textos.size() ? textos[i] : v[i]);
        }
    }
    std::string siguienteNumero() {
        sqlite3_step(ultimo);
        const auto* t = sqlite3_column_text(ultimo, 0);
        int n = t ? std::atoi(reinterpret_cast<const char*>(t)) + 1 : 40;
        sqlite3_reset(ultimo);
        std::string s = std::to_string(n);
        return std::string(6 - s.size(), ' ') + s;
    }

    std::string m_fichero;
    std::vector<std::string> cab, his;
    std::vector<int> m_tiposCab, m_tiposHis;
    std::vector<std::string> m_textosCab;
    std::vector<std::vector<std::string>> m_textosHis;
    sqlite3_stmt *altaCab, *altaHis, *begin, *commit, *origen, *lineas, *ultimo, *articulo, *iva,
        *leeSalida, *salida, *leeCliente, *ventas, *leeSerie, *series, *leeZona, *zona,
        *leeFamilia, *familia, *cabTotal;
};

void BM_SqliteCrudoCopias(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        {
            EmpresaMotor e(ruta);
            preparaEmpresa(e);
        }
        crudo::Crudo c;
        c.abre(ruta);
        {
            CopiaCruda cc(c, dir.filePath("CboDoc.@@@").toStdString());
            TrazaSql traza("raw", c.db);
            state.ResumeTiming();
            for (int i = 0; i < kCopias; ++i) cc.copia();
            state.PauseTiming();
            traza.vuelca();
        }
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCopias);
}

// Both sides first on a few copies: they must leave the same rows in every table.
bool mismasFilas() {
    constexpr int n = 3;
    QTemporaryDir dir;
    const QString ruta = dir.filePath("crudo.db");
    {
        EmpresaMotor e(ruta);
        preparaEmpresa(e);
    }
    crudo::Crudo c;
    c.abre(ruta);
    {
        CopiaCruda cc(c, dir.filePath("CboDoc.@@@").toStdString());
        for (int i = 0; i < n; ++i) cc.copia();
    }
    sqlite3_close(c.db);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    auto empresa = std::make_unique<EmpresaMotor>();
    preparaEmpresa(*empresa);
    db::sesion().UsuarioActual = "BENCH";
    for (int i = 0; i < n; ++i) sales::CopiaDocumento(sales::ClaseDeCopia(2), peticion());
    vb::setMsgBoxHandler({});
    const std::string d = crudo::tablasDistintas(empresa->ruta(), ruta);
    if (!d.empty()) std::fprintf(stderr, "the raw side leaves other rows than ours:\n%s", d.c_str());
    return d.empty();
}

} // namespace

BENCHMARK(BM_CopiaNotas)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCrudoCopias)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!mismasFilas()) return 1;
    bench::razon("1.000 copias de albaranes de 20 líneas", "BM_CopiaNotas", "BM_SqliteCrudoCopias");
    return bench::ejecuta(argc, argv);
}
