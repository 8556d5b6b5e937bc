// The consolidation of 5 companies of 85,000 master rows each (19,000 customers, 5,000
// suppliers, 20,000 articles with 40,000 stock rows, agents, zones, families and series), the
// same codes in every company so that the first one adds the rows and the others add their
// figures to them; next to the same reads and writes issued as raw SQLite statements (the file
// written from ordered reads, then read back into a copy of the template in one transaction,
// one look-up and one insert or update per line, the copy put in place) in the same run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Apertura.h"
#include "db/Sesion.h"
#include "platform/vb/MsgBox.h"
#include "support/EmpresaPrueba.h"
#include "tools/HerramientasEmpresa.h"

namespace {

const QStringList kOrigenes{"E1", "E2", "E3", "E4", "E5"};
constexpr int kClientes = 19000, kProveedores = 5000, kArticulos = 20000, kAgentes = 100,
              kZonas = 100, kFamilias = 500, kSeries = 300;
constexpr int kFilas = kClientes + kProveedores + kArticulos * 3 + kAgentes + kZonas + kFamilias + kSeries;

using crudo::texto;

// Codes that fit their fields: six characters (series: two).
std::string codigo(const char* p, int i) {
    if (p[0] == 'S') {
        static const char* d = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        return std::string{d[i / 36 % 36], d[i % 36]};
    }
    return p + std::to_string(10000 + i);
}

void llena(const QString& ruta, int empresa) {
    crudo::Crudo c;
    c.abre(ruta);
    c.exec("BEGIN");
    for (const QString& t : tools::TablasConsolidacion())
        c.exec(("DELETE FROM " + t.toStdString()).c_str());
    const auto serie = [&](const char* sql, int n, const char* prefijo, const std::function<void(sqlite3_stmt*, int)>& mas = {}) {
        sqlite3_stmt* st = c.prepara(sql);
        for (int i = 0; i < n; ++i) {
            texto(st, 1, codigo(prefijo, i));
            if (mas) mas(st, i);
            crudo::corre(st);
        }
        sqlite3_finalize(st);
    };
    const double e = empresa + 1;
    serie("INSERT INTO Clientes (CliCod, CliNom, CliPob, CliPais, CliCriterio, CliDto1, CliRie2A, "
          "CliVen3, CliCos3, CliMemo) VALUES (?1, 'CLIENTE, S.L.', 'MADRID', 'N', 'N', 5, ?2, ?2, 7.5, "
          "'linea uno\r\nlinea dos')",
          kClientes, "C", [e](sqlite3_stmt* st, int) { sqlite3_bind_double(st, 2, 10 * e); });
    serie("INSERT INTO Prove (ProCod, ProNom, ProVen5) VALUES (?1, 'PROVEEDOR', 12.25)", kProveedores, "P");
    serie("INSERT INTO Articulo (ArtCod, ArtNom, ArtIva, ArtBul) VALUES (?1, 'ARTICULO', 'ORDINA', 6)",
          kArticulos, "A");
    for (const char* alm : {"01", "02"}) {
        sqlite3_stmt* st = c.prepara(
            "INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmSAct, AlmPreV, AlmPreM, AlmUS3, AlmPS3) "
            "VALUES (?1, ?2, 'N', ?3, 10.5, 2.5, 3, 7.5)");
        for (int i = 0; i < kArticulos; ++i) {
            texto(st, 1, alm);
            texto(st, 2, codigo("A", i));
            sqlite3_bind_double(st, 3, e);
            crudo::corre(st);
        }
        sqlite3_finalize(st);
    }
    serie("INSERT INTO Agentes (AgeCod, AgeNom, AgeCom, AgeVen2) VALUES (?1, 'AGENTE', 3, 100)", kAgentes, "G");
    serie("INSERT INTO Zonas (ZonCod, ZonNom, ZonVen1) VALUES (?1, 'ZONA', 1)", kZonas, "Z");
    serie("INSERT INTO Familias (FamCod, FamNom, FamVen1) VALUES (?1, 'FAMILIA', 1)", kFamilias, "F");
    serie("INSERT INTO Series (SerCod, SerNom, SerRF, SerVen1) VALUES (?1, 'SERIE', 'N', 1)", kSeries, "S");
    c.exec("COMMIT");
    sqlite3_close(c.db);
}

// An installation with the five sources and the destination "D", the session signed on.
std::unique_ptr<EmpresaPrueba> prepara() {
    auto emp = std::make_unique<EmpresaPrueba>();
    QString error;
    for (const QString& o : kOrigenes + QStringList{"D"})
        if (!tools::CopiaEmpresa("PRUEBA", o, &error)) qFatal("%s", qPrintable(error));
    for (int i = 0; i < kOrigenes.size(); ++i) llena(tools::BaseDeEmpresa(kOrigenes[i]), i);
    return emp;
}

void BM_Consolidacion(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto emp = prepara();
        state.ResumeTiming();
        QString error;
        if (!tools::ConsolidaEmpresas("D", kOrigenes, {}, &error))
            state.SkipWithError(error.toStdString().c_str());
        state.PauseTiming();
        emp.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFilas * kOrigenes.size());
    vb::setMsgBoxHandler({});
}

// ---- the same reads and writes as raw SQLite statements -------------------------------------

struct Tabla {
    std::string nombre, clave;
    int claves = 1;
    std::vector<std::string> columnas;
    std::vector<int> tipos;  // 0 text, 1 number, 2 other
    std::vector<bool> suma;
};

std::vector<Tabla> tablas(crudo::Crudo& c) {
    const std::map<std::string, std::string> claves{
        {"Clientes", "CliCod"}, {"Prove", "ProCod"},     {"Articulo", "ArtCod"}, {"Almacen", "AlmCod, AlmArt"},
        {"Agentes", "AgeCod"},  {"Zonas", "ZonCod"},     {"Familias", "FamCod"}, {"Series", "SerCod"}};
    std::vector<Tabla> r;
    for (const QString& t : tools::TablasConsolidacion()) {
        Tabla x;
        x.nombre = t.toStdString();
        x.clave = claves.at(x.nombre);
        x.claves = x.clave.find(',') == std::string::npos ? 1 : 2;
        sqlite3_stmt* st = c.prepara("PRAGMA table_info(" + x.nombre + ")");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string n = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const std::string tipo = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            x.columnas.push_back(n);
            const bool numero = tipo.find("REAL") != std::string::npos || tipo.find("INT") != std::string::npos ||
                                tipo.find("DOUBLE") != std::string::npos || tipo.find("NUM") != std::string::npos;
            x.tipos.push_back(numero ? 1 : 0);
            x.suma.push_back(tools::CampoAcumulable(QString::fromStdString(n)));
        }
        sqlite3_finalize(st);
        r.push_back(std::move(x));
    }
    return r;
}

void BM_CrudoConsolidacion(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto emp = prepara();
        const std::string fichero = (emp->carpetaDatos() + "/VUDEDU.con").toStdString();
        const QString destino = tools::BaseDeEmpresa("D");
        const QString nueva = emp->carpetaDatos() + "/D/.crudo-gesvornw.mdb";
        state.ResumeTiming();

        // The file, from ordered reads of each source.
        std::vector<Tabla> ts;
        {
            std::ofstream out(fichero, std::ios::binary);
            for (const QString& o : kOrigenes) {
                crudo::Crudo c;
                c.abre(tools::BaseDeEmpresa(o));
                if (ts.empty()) ts = tablas(c);
                for (const Tabla& t : ts) {
                    std::string cols;
                    for (size_t i = 0; i < t.columnas.size(); ++i) cols += (i ? ", " : "") + t.columnas[i];
                    sqlite3_stmt* st = c.prepara("SELECT " + cols + " FROM " + t.nombre + " ORDER BY " + t.clave);
                    std::string linea;
                    while (sqlite3_step(st) == SQLITE_ROW) {
                        linea = t.nombre + ",";
                        for (size_t i = 0; i < t.columnas.size(); ++i) {
                            const unsigned char* v = sqlite3_column_text(st, int(i));
                            std::string s = v ? reinterpret_cast<const char*>(v) : (t.tipos[i] ? "0" : "");
                            for (char& ch : s)
                                if (ch == ',' || ch == '\r' || ch == '\n') ch = ' ';
                            linea += s + ",";
                        }
                        out << linea << "\r\n";
                    }
                    sqlite3_finalize(st);
                }
                sqlite3_close(c.db);
            }
        }
        // The template's copy loaded in one transaction, then put in place.
        QFile::remove(nueva);
        QFile::copy(db::RutaEnDatos("base0.mdb"), nueva);
        crudo::Crudo n;
        n.abre(nueva);
        n.exec("BEGIN");
        struct Sentencias {
            sqlite3_stmt *busca, *inserta, *actualiza;
        };
        std::map<std::string, std::pair<const Tabla*, Sentencias>> porNombre;
        for (const Tabla& t : ts) {
            std::string cols, marcas, sets, donde;
            for (size_t i = 0; i < t.columnas.size(); ++i) {
                cols += (i ? ", " : "") + t.columnas[i];
                marcas += (i ? ", ?" : "?") + std::to_string(i + 1);
                sets += (i ? ", " : "") + t.columnas[i] + " = ?" + std::to_string(i + 1);
            }
            donde = t.claves == 1 ? t.columnas[0] + " = ?1"
                                  : t.columnas[0] + " = ?1 AND " + t.columnas[1] + " = ?2";
            porNombre[t.nombre] = {&t,
                                   {n.prepara("SELECT rowid, " + cols + " FROM " + t.nombre + " WHERE " + donde),
                                    n.prepara("INSERT INTO " + t.nombre + " (" + cols + ") VALUES (" + marcas + ")"),
                                    n.prepara("UPDATE " + t.nombre + " SET " + sets + " WHERE rowid = ?" +
                                              std::to_string(t.columnas.size() + 1))}};
        }
        {
            std::ifstream in(fichero, std::ios::binary);
            std::string linea;
            std::vector<std::string> v;
            while (std::getline(in, linea)) {
                if (!linea.empty() && linea.back() == '\r') linea.pop_back();
                v.clear();
                std::string campo;
                std::istringstream ss(linea);
                while (std::getline(ss, campo, ',')) v.push_back(campo);
                auto it = porNombre.find(v[0]);
                if (it == porNombre.end()) continue;
                const Tabla& t = *it->second.first;
                Sentencias& s = it->second.second;
                for (int k = 0; k < t.claves; ++k) texto(s.busca, k + 1, v[1 + k]);
                const bool hay = sqlite3_step(s.busca) == SQLITE_ROW;
                sqlite3_stmt* w = hay ? s.actualiza : s.inserta;
                for (size_t i = 0; i < t.columnas.size(); ++i) {
                    const std::string& x = i + 1 < v.size() ? v[i + 1] : std::string();
                    if (t.tipos[i]) {
                        double d = x.empty() ? 0 : std::strtod(x.c_str(), nullptr);
                        if (hay && t.suma[i]) d += sqlite3_column_double(s.busca, int(i) + 1);
                        sqlite3_bind_double(w, int(i) + 1, d);
                    } else {
                        texto(w, int(i) + 1, x);
                    }
                }
                if (hay) sqlite3_bind_int64(w, int(t.columnas.size()) + 1, sqlite3_column_int64(s.busca, 0));
                sqlite3_reset(s.busca);
                crudo::corre(w);
            }
        }
        for (auto& [nombre, par] : porNombre)
            crudo::cierra(nullptr, {par.second.busca, par.second.inserta, par.second.actualiza});
        n.exec("COMMIT");
        n.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(n.db);
        QFile::remove(destino);
        QFile::rename(nueva, destino);
        state.PauseTiming();
        emp.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFilas * kOrigenes.size());
    vb::setMsgBoxHandler({});
}

} // namespace

BENCHMARK(BM_Consolidacion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);
BENCHMARK(BM_CrudoConsolidacion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("consolidación: 5 empresas de " + std::to_string(kFilas) + " filas maestras",
                 "BM_Consolidacion", "BM_CrudoConsolidacion");
    return bench::ejecuta(argc, argv);
}
