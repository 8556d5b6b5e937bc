// 1,000 copies of a 20-line delivery note into another customer and series, one transaction
// per copy: the source header and lines written to the work file and read back, the next
// number of the target series, the new header, the counter, each line with its stock check,
// zone, VAT and cost from the new customer and today, written and posted to stock, customer,
// series, zone and family, then the header's total from its lines; next to the same row work
// (and the same work file written and read) as raw SQLite statements.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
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
        state.ResumeTiming();
        for (int i = 0; i < kCopias; ++i)
            if (sales::CopiaDocumento(sales::ClaseDeCopia(2), peticion()).resultado !=
                sales::ResultadoCopia::Copiada)
                state.SkipWithError("copy failed");
        state.PauseTiming();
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
        serie = c.prepara("SELECT SerAlb FROM Series WHERE SerCod = 'B'");
        ultimo = c.prepara("SELECT MAX(CabNum) FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' "
                           "AND CabSer = 'B'");
        cliente = c.prepara("SELECT CliZon, CliIva FROM Clientes WHERE CliCod = 'CB'");
        leeContador = c.prepara("SELECT rowid, SerAlb FROM Series WHERE SerCod = 'B'");
        contador = c.prepara("UPDATE Series SET SerAlb = ?1 WHERE rowid = ?2");
        articulo = c.prepara("SELECT ArtIva, ArtFam FROM Articulo WHERE ArtCod = ?1");
        almacen = c.prepara("SELECT AlmSAct, AlmPreM, AlmSer, AlmCon, AlmSMin FROM Almacen WHERE "
                            "AlmCod = ?1 AND AlmArt = ?2");
        iva = c.prepara("SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = ?1");
        leeSalida = c.prepara(
            "SELECT rowid, AlmSAct, AlmUS4, AlmPS4 FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        salida = c.prepara("UPDATE Almacen SET AlmSAct = ?1, AlmUS4 = ?2, AlmPS4 = ?3 WHERE rowid = ?4");
        leeCliente = c.prepara(
            "SELECT rowid, CliRie2A, CliVen4, CliCos4 FROM Clientes WHERE CliCod = 'CB'");
        ventas = c.prepara(
            "UPDATE Clientes SET CliRie2A = ?1, CliVen4 = ?2, CliCos4 = ?3 WHERE rowid = ?4");
        leeSerie = c.prepara("SELECT rowid, SerVen4, SerCos4 FROM Series WHERE SerCod = 'B'");
        series = c.prepara("UPDATE Series SET SerVen4 = ?1, SerCos4 = ?2 WHERE rowid = ?3");
        leeZona = c.prepara("SELECT rowid, ZonVen4, ZonCos4 FROM Zonas WHERE ZonCod = ?1");
        zona = c.prepara("UPDATE Zonas SET ZonVen4 = ?1, ZonCos4 = ?2 WHERE rowid = ?3");
        leeFamilia = c.prepara("SELECT rowid, FamVen4, FamCos4 FROM Familias WHERE FamCod = ?1");
        familia = c.prepara("UPDATE Familias SET FamVen4 = ?1, FamCos4 = ?2 WHERE rowid = ?3");
        total = c.prepara("SELECT TOTAL(HisImp) FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' "
                          "AND HisSer = 'B' AND HisPer = 'CB' AND HisDoc2 = ?1");
        cabTotal = c.prepara("UPDATE Cabece SET CabTot = ?1 WHERE rowid = ?2");
    }
    ~CopiaCruda() {
        for (sqlite3_stmt* st : {altaCab, altaHis, begin, commit, origen, lineas, serie, ultimo,
                                 cliente, leeContador, contador, articulo, almacen, iva, leeSalida,
                                 salida, leeCliente, ventas, leeSerie, series, leeZona, zona,
                                 leeFamilia, familia, total, cabTotal})
            sqlite3_finalize(st);
    }

    void copia() {
        crudo::corre(begin);
        // Export: header and lines to the work file.
        std::string texto;
        escribeFila(origen, int(cab.size()), 'C', texto);
        while (escribeFila(lineas, int(his.size()), 'L', texto)) {}
        sqlite3_reset(lineas);
        if (FILE* f = std::fopen(m_fichero.c_str(), "wb")) {
            std::fwrite(texto.data(), 1, texto.size(), f);
            std::fclose(f);
        }
        // Import: read back, cut into values.
        std::string leido(texto.size(), '\0');
        if (FILE* f = std::fopen(m_fichero.c_str(), "rb")) {
            leido.resize(std::fread(leido.data(), 1, leido.size(), f));
            std::fclose(f);
        }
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
        crudo::corre(serie);
        const std::string num = siguienteNumero();
        sqlite3_step(cliente);
        const std::string zonaCli = reinterpret_cast<const char*>(sqlite3_column_text(cliente, 0));
        const std::string regimen = reinterpret_cast<const char*>(sqlite3_column_text(cliente, 1));
        sqlite3_reset(cliente);
        // The header.
        ligaFila(altaCab, registros[0], m_tiposCab);
        crudo::texto(altaCab, 1 + indice(cab, "CabPer"), "CB");
        crudo::texto(altaCab, 1 + indice(cab, "CabSer"), "B");
        crudo::texto(altaCab, 1 + indice(cab, "CabNum"), num);
        sqlite3_bind_double(altaCab, 1 + indice(cab, "CabFec"), 45392);
        sqlite3_bind_double(altaCab, 1 + indice(cab, "CabPre"), 45392);
        crudo::texto(altaCab, 1 + indice(cab, "CabFac"), "");
        crudo::texto(altaCab, 1 + indice(cab, "CabEst"), "A");
        crudo::corre(altaCab);
        const qint64 idCab = sqlite3_last_insert_rowid(sqlite3_db_handle(altaCab));
        subeContador(num);
        // The lines.
        for (size_t r = 1; r < registros.size(); ++r) {
            const std::vector<std::string>& v = registros[r];
            const std::string& alm = v[indice(his, "HisAlm")];
            const std::string& ref = v[indice(his, "HisRef")];
            crudo::texto(articulo, 1, ref);
            sqlite3_step(articulo);
            const std::string codIva = reinterpret_cast<const char*>(sqlite3_column_text(articulo, 0));
            const std::string fam = reinterpret_cast<const char*>(sqlite3_column_text(articulo, 1));
            sqlite3_reset(articulo);
            crudo::texto(almacen, 1, alm);
            crudo::texto(almacen, 2, ref);
            sqlite3_step(almacen);
            const double act = sqlite3_column_double(almacen, 0);
            const double medio = sqlite3_column_double(almacen, 1);
            sqlite3_reset(almacen);
            const double can = std::stod(v[indice(his, "HisCan")]);
            const double imp = std::stod(v[indice(his, "HisImp")]);
            if (act - can < 0) continue;
            crudo::texto(iva, 1, codIva);
            sqlite3_step(iva);
            const double porIva = regimen == "E" ? 0 : sqlite3_column_double(iva, 0);
            const double porRec = regimen == "R" ? sqlite3_column_double(iva, 1) : 0;
            sqlite3_reset(iva);
            ligaFila(altaHis, v, m_tiposHis);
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
            crudo::texto(leeSalida, 1, alm);
            crudo::texto(leeSalida, 2, ref);
            crudo::postea(leeSalida, salida, {-can, can, imp});
            crudo::postea(leeCliente, ventas, {imp, imp, medio * can});
            crudo::postea(leeSerie, series, {imp, medio * can});
            crudo::texto(leeZona, 1, zonaCli);
            crudo::postea(leeZona, zona, {imp, medio * can});
            crudo::texto(leeFamilia, 1, fam);
            crudo::postea(leeFamilia, familia, {imp, medio * can});
        }
        crudo::texto(total, 1, num);
        const double suma = crudo::corre(total);
        sqlite3_bind_double(cabTotal, 1, suma);
        sqlite3_bind_int64(cabTotal, 2, idCab);
        crudo::corre(cabTotal);
        crudo::corre(commit);
    }

private:
    // One row of `st` as a record line ("C," or "L," then every value and a comma); its column
    // types are kept for reading the values back. False at the end of the rows.
    bool escribeFila(sqlite3_stmt* st, int n, char tipo, std::string& texto) {
        if (sqlite3_step(st) != SQLITE_ROW) return false;
        std::vector<int>& tipos = tipo == 'C' ? m_tiposCab : m_tiposHis;
        tipos.resize(n);
        texto += tipo;
        texto += ',';
        for (int i = 0; i < n; ++i) {
            tipos[i] = sqlite3_column_type(st, i);
            if (const auto* t = sqlite3_column_text(st, i)) {
                std::string v = reinterpret_cast<const char*>(t);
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
    static void ligaFila(sqlite3_stmt* st, const std::vector<std::string>& v,
                         const std::vector<int>& tipos) {
        for (size_t i = 0; i < v.size(); ++i) {
            const int t = i < tipos.size() ? tipos[i] : SQLITE_TEXT;
            if (t == SQLITE_NULL)
                sqlite3_bind_null(st, int(i) + 1);
            else if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
                sqlite3_bind_double(st, int(i) + 1, v[i].empty() ? 0.0 : std::stod(v[i]));
            else
                crudo::texto(st, int(i) + 1, v[i]);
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
    void subeContador(const std::string& usado) {
        sqlite3_step(leeContador);
        const qint64 id = sqlite3_column_int64(leeContador, 0);
        const std::string actual = reinterpret_cast<const char*>(sqlite3_column_text(leeContador, 1));
        sqlite3_reset(leeContador);
        std::string s = std::to_string(std::atoi(usado.c_str()) + 1);
        s = std::string(6 - s.size(), ' ') + s;
        if (actual >= s) return;
        crudo::texto(contador, 1, s);
        sqlite3_bind_int64(contador, 2, id);
        crudo::corre(contador);
    }

    std::string m_fichero;
    std::vector<std::string> cab, his;
    std::vector<int> m_tiposCab, m_tiposHis;
    sqlite3_stmt *altaCab, *altaHis, *begin, *commit, *origen, *lineas, *serie, *ultimo, *cliente,
        *leeContador, *contador, *articulo, *almacen, *iva, *leeSalida, *salida, *leeCliente,
        *ventas, *leeSerie, *series, *leeZona, *zona, *leeFamilia, *familia, *total, *cabTotal;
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
            state.ResumeTiming();
            for (int i = 0; i < kCopias; ++i) cc.copia();
            state.PauseTiming();
        }
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCopias);
}

} // namespace

BENCHMARK(BM_CopiaNotas)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCrudoCopias)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("1.000 copias de albaranes de 20 líneas", "BM_CopiaNotas", "BM_SqliteCrudoCopias");
    return bench::ejecuta(argc, argv);
}
