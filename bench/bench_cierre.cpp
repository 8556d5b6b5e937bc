// The year-end close of a full year: 100,000 documents (delivery-note headers) with 400,000
// lines, 25,000 invoices, 60,000 warehouse articles (15,000 articles in 4 warehouses), 10,000
// customers, and 1,250 open notes whose 5,000 lines are carried over and posted again; next to
// the same row work issued as raw SQLite statements (prepared, one transaction per database)
// in the same run. CIERRE_DOCUMENTOS sets the number of documents.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "support/EmpresaPrueba.h"
#include "tools/Cierre.h"
#include "tools/ProcesoLargo.h"

namespace {

const int kDocumentos = [] {
    const int n = qEnvironmentVariableIntValue("CIERRE_DOCUMENTOS");
    return n > 0 ? n : 100000;
}();
constexpr int kLineasPorDocumento = 4;
const int kAbiertos = std::max(1, kDocumentos / 80); // 1,250 open notes: 5,000 carried lines
constexpr int kAlmacenes = 4;
constexpr int kArticulos = 15000;
constexpr int kClientes = 10000;

std::string alm(int i) { return "0" + std::to_string(1 + i % kAlmacenes); }
std::string art(int i) { return "A" + std::to_string(100000 + i % kArticulos); }
std::string cli(int i) { return "C" + std::to_string(10000 + i % kClientes); }
std::string numero(int i) {
    std::string s = std::to_string(i + 1);
    return std::string(6 - s.size(), ' ') + s;
}

using crudo::texto;

// crudo::corre with the engine's reason when a statement fails.
double corre(sqlite3_stmt* st) {
    try {
        return crudo::corre(st);
    } catch (const std::runtime_error&) {
        throw std::runtime_error(std::string(sqlite3_errmsg(sqlite3_db_handle(st))) + ": " +
                                 sqlite3_sql(st));
    }
}

// The company's year, written raw into its work database.
void llena(const QString& ruta) {
    crudo::Crudo c;
    c.abre(ruta);
    c.exec("BEGIN");
    c.exec("DELETE FROM Histo; DELETE FROM Almacen; DELETE FROM Articulo; DELETE FROM Clientes; "
           "DELETE FROM Cabece; DELETE FROM Factu; DELETE FROM FactuAnu; DELETE FROM SalAnu; "
           "DELETE FROM SalAnuRef;");
    c.exec("INSERT OR IGNORE INTO Series (SerCod, SerNom, SerRF) VALUES ('A', 'SERIE', 'N')");
    c.exec("INSERT OR IGNORE INTO Operario (OpeCod, OpeNom) VALUES ('OP1', 'OPERARIO')");
    c.exec("INSERT OR IGNORE INTO Zonas (ZonCod, ZonNom) VALUES ('Z1', 'ZONA')");
    for (int a = 0; a < kAlmacenes; ++a)
        c.exec(("INSERT OR IGNORE INTO NomAlm (NAlmCod, NAlmNom) VALUES ('" + alm(a) + "', 'ALMACEN')").c_str());
    sqlite3_stmt* ar = c.prepara("INSERT INTO Articulo (ArtCod, ArtNom, ArtIva) VALUES (?1, 'ARTICULO', 'ORDINA')");
    sqlite3_stmt* al = c.prepara(
        "INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmSAct, AlmPreM, AlmUS3, AlmPS3) "
        "VALUES (?1, ?2, 'N', 40, 2.5, 3, 7.5)");
    for (int i = 0; i < kArticulos; ++i) {
        texto(ar, 1, art(i));
        corre(ar);
        for (int a = 0; a < kAlmacenes; ++a) {
            texto(al, 1, alm(a));
            texto(al, 2, art(i));
            corre(al);
        }
    }
    sqlite3_stmt* cl = c.prepara(
        "INSERT INTO Clientes (CliCod, CliNom, CliIva, CliPais, CliCriterio, CliVen3, CliCos3) "
        "VALUES (?1, 'CLIENTE', 'G', 'N', 'N', 10.125, 5)");
    for (int i = 0; i < kClientes; ++i) {
        texto(cl, 1, cli(i));
        corre(cl);
    }
    sqlite3_stmt* cab = c.prepara(
        "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabTex) "
        "VALUES ('C', ?1, 'A', ?2, ?3, '2024-06-10', 'A', 'DOCUMENTO')");
    sqlite3_stmt* h = c.prepara(
        "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisAlm, HisRef, "
        "HisPer, HisDoc2, HisZon, HisFec, HisCan, HisPre, HisImp, HisMed, HisTex, HisDes) "
        "VALUES ('C', 'A', ?1, 'ALB', '1', 'SF', 'A', ?2, ?3, ?4, ?5, 'Z1', '2024-06-10', 2, 2.5, 5, 2, '', 'LINEA')");
    sqlite3_stmt* fa = c.prepara(
        "INSERT INTO Factu (FacTip, FacSer, FacNum, FacFec, FacCli, FacNet) VALUES ('C', 'A', ?1, '2024-06-10', ?2, 100)");
    for (int d = 0; d < kDocumentos; ++d) {
        const std::string est = d % (kDocumentos / kAbiertos) == 0 ? "A" : "F";
        texto(cab, 1, est);
        texto(cab, 2, cli(d));
        texto(cab, 3, numero(d));
        corre(cab);
        for (int l = 0; l < kLineasPorDocumento; ++l) {
            const int k = (d * 7919 + l * 104729) % (kArticulos * kAlmacenes);
            texto(h, 1, est);
            texto(h, 2, alm(k));
            texto(h, 3, art(k / kAlmacenes));
            texto(h, 4, cli(d));
            texto(h, 5, numero(d));
            corre(h);
        }
        if (d % 4 == 0) {
            texto(fa, 1, numero(d / 4));
            texto(fa, 2, cli(d));
            corre(fa);
        }
    }
    crudo::cierra(nullptr, {ar, al, cl, cab, h, fa});
    c.exec("COMMIT");
    sqlite3_close(c.db);
}

tools::DatosCierre datos() {
    tools::DatosCierre d;
    d.fecha = "31/12/24";
    d.ano = "2024";
    d.destino = "NUEVA";
    d.operario = "OP1";
    const bool c[6] = {false, false, false, false, true, false};
    std::copy(c, c + 6, d.casillas);
    return d;
}

void BM_Cierre(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto emp = std::make_unique<EmpresaPrueba>(EmpresaPrueba::SinAbrir);
        llena(emp->carpetaEmpresa() + "/gesvornw.mdb");
        emp->abre();
        {
            tools::ProcesoLargo p;
            if (!p.tomaExclusiva()) state.SkipWithError("exclusiva");
            // CIERRE_PASOS=1 prints the time to each step of the run.
            QElapsedTimer reloj;
            reloj.start();
            if (qEnvironmentVariableIsSet("CIERRE_PASOS"))
                tools::PuntoDeCierre() = [&reloj](const char* paso) {
                    std::fprintf(stderr, "%s %lld ms\n", paso, static_cast<long long>(reloj.elapsed()));
                };
            state.ResumeTiming();
            QString error;
            if (!tools::EjecutaCierre(datos(), p, {}, &error))
                state.SkipWithError(error.toStdString().c_str());
            state.PauseTiming();
        }
        emp.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDocumentos);
    vb::setMsgBoxHandler({});
}

// ---- the same reads and writes as raw SQLite statements -------------------------------------

std::vector<std::string> columnas(crudo::Crudo& c, const char* tabla) {
    std::vector<std::string> r;
    sqlite3_stmt* st = c.prepara(std::string("PRAGMA table_info(") + tabla + ")");
    while (sqlite3_step(st) == SQLITE_ROW)
        r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return r;
}

std::string lista(const std::vector<std::string>& col, size_t desde) {
    std::string s;
    for (size_t i = desde; i < col.size(); ++i) s += (i > desde ? ", " : "") + col[i];
    return s;
}

std::string marcas(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

std::string col(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// Walks `tabla` in code order; per row one yearly insert of the 24 (or 48) figures read by
// position and one update zeroing the blocks.
void saldos(crudo::Crudo& c, const char* tabla, const char* clave, const char* tipo,
            bool referencia, const std::vector<std::pair<int, int>>& bloques, const std::string& extra) {
    const auto cols = columnas(c, tabla);
    std::string zeros, sel = clave;
    for (auto [desde, hasta] : bloques)
        for (int i = desde; i <= hasta; ++i) {
            zeros += (zeros.empty() ? "" : ", ") + cols[i] + " = 0";
            sel += ", " + cols[i];
        }
    sqlite3_stmt* walk = c.prepara("SELECT rowid, " + sel + " FROM " + tabla + " ORDER BY " + clave);
    const int n = int(bloques.size()) * 12;
    sqlite3_stmt* ins = c.prepara(referencia
        ? "INSERT INTO SalAnuRef VALUES ('2024', '" + std::string(tipo) + "', ?1, ?2, " + marcas(n).replace(0, 1, "?3") + ")"
        : "INSERT INTO SalAnu VALUES ('2024', '" + std::string(tipo) + "', ?1, " + marcas(24).replace(0, 1, "?2") + ")");
    sqlite3_stmt* upd = c.prepara("UPDATE " + std::string(tabla) + " SET " + zeros + extra + " WHERE rowid = ?1");
    const int claves = std::string(clave).find(',') == std::string::npos ? 1 : 2;
    while (sqlite3_step(walk) == SQLITE_ROW) {
        int p = 1;
        texto(ins, p++, col(walk, 1));
        if (referencia) texto(ins, p++, col(walk, claves));
        for (int i = 0; i < n; ++i) {
            const double v = sqlite3_column_double(walk, 1 + claves + i);
            sqlite3_bind_double(ins, p++, referencia ? v : std::nearbyint(v * 100) / 100);
        }
        for (; !referencia && p <= 25; ++p) sqlite3_bind_double(ins, p, 0);
        corre(ins);
        sqlite3_bind_int64(upd, 1, sqlite3_column_int64(walk, 0));
        corre(upd);
    }
    crudo::cierra(nullptr, {walk, ins, upd});
}

void BM_CrudoCierre(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto emp = std::make_unique<EmpresaPrueba>(EmpresaPrueba::SinAbrir);
        const QString vieja = emp->carpetaEmpresa() + "/gesvornw.mdb";
        llena(vieja);
        const QString nueva = emp->carpetaDatos() + "/NUEVA/gesvornw.mdb";
        const std::string fichero = (emp->carpetaDatos() + "/CieAlba.@@@").toStdString();
        state.ResumeTiming();

        crudo::Crudo c;
        c.abre(vieja);
        // The invoice index.
        c.exec("BEGIN IMMEDIATE");
        c.exec("DELETE FROM FactuAnu WHERE FacAnuEmpre = 'PRUEBA'");
        {
            sqlite3_stmt* fw = c.prepara("SELECT FacTip, FacCli, FacEst, FacSer, FacNum, FacFec, FacNet, "
                                         "FacEMail, FacDocum, FacEnv, FacEnvFec FROM Factu ORDER BY FacTip, FacSer, FacNum");
            sqlite3_stmt* cn = c.prepara("SELECT CliNom FROM Clientes WHERE CliCod = ?1");
            sqlite3_stmt* fi = c.prepara(
                "INSERT INTO FactuAnu (FacAnuTip, FacAnuCli, FacAnuCliNom, FacAnuEst, FacAnuSer, FacAnuNum, "
                "FacAnuFec, FacAnuNet, FacAnuEMail, FacAnuDocum, FacAnuEnv, FacAnuEnvFec, FacAnuEmpre, "
                "FacAnuEntorno) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 'PRUEBA', 'PRUEBA')");
            while (sqlite3_step(fw) == SQLITE_ROW) {
                if (col(fw, 0) != "C") continue;
                texto(cn, 1, col(fw, 1));
                std::string nom = "CLIENTE NO EXISTE";
                if (sqlite3_step(cn) == SQLITE_ROW) nom = col(cn, 0);
                sqlite3_reset(cn);
                for (int i = 0; i < 11; ++i) sqlite3_bind_value(fi, i < 2 ? i + 1 : i + 2, sqlite3_column_value(fw, i));
                texto(fi, 3, nom);
                corre(fi);
            }
            crudo::cierra(nullptr, {fw, cn, fi});
        }
        c.exec("COMMIT");
        // The carry-over file of the open notes.
        {
            std::ofstream out(fichero, std::ios::binary);
            const auto cc = columnas(c, "Cabece"), ch = columnas(c, "Histo");
            sqlite3_stmt* cw = c.prepara("SELECT " + lista(cc, 0) + " FROM Cabece WHERE CabTip = 'C' AND "
                                         "CabDef = 'A' ORDER BY CabTip, CabDef, CabSer, CabPer, CabNum");
            sqlite3_stmt* hw = c.prepara("SELECT " + lista(ch, 1) + " FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' "
                                         "AND HisSer = ?1 AND HisPer = ?2 AND HisDoc2 = ?3 ORDER BY HisFec, IdHis");
            while (sqlite3_step(cw) == SQLITE_ROW) {
                if (col(cw, 2) != "A") continue;
                std::string l = "C,";
                for (size_t i = 1; i < cc.size(); ++i) l += col(cw, int(i)) + ",";
                out << l << "\r\n";
                texto(hw, 1, col(cw, 7));
                texto(hw, 2, col(cw, 4));
                texto(hw, 3, col(cw, 5));
                while (sqlite3_step(hw) == SQLITE_ROW) {
                    std::string x = "L,";
                    for (size_t i = 0; i + 1 < ch.size(); ++i) x += col(hw, int(i)) + ",";
                    out << x << "\r\n";
                }
                sqlite3_reset(hw);
            }
            crudo::cierra(nullptr, {cw, hw});
        }
        // The copy.
        QDir().mkpath(emp->carpetaDatos() + "/NUEVA/DOCUMENTOS");
        {
            sqlite3* destino = nullptr;
            sqlite3_open(nueva.toUtf8().constData(), &destino);
            sqlite3_backup* b = sqlite3_backup_init(destino, "main", c.db, "main");
            sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            sqlite3_close(destino);
        }
        // The marker.
        c.exec("INSERT INTO Histo (HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, HisTMov, HisTex, "
               "HisAlm, HisRef) VALUES ('I', 'I', 'I', 'INI', '2024-12-31', '2024-12-31', 'CI', 'CIERRE', "
               "'CIERRE', 'ANUALGESTI.VORN')");
        sqlite3_close(c.db);

        crudo::Crudo n;
        n.abre(nueva);
        for (const char* t : {"CabAux", "Cabece", "CabPan", "Histo", "EmiFac", "Factu", "Cobros",
                              "Liquida", "Recibos", "Pedidos", "LisErr", "EtiArt", "HistoCon"})
            n.exec((std::string("DELETE FROM ") + t).c_str());
        n.exec("BEGIN IMMEDIATE");
        n.exec("UPDATE Iva SET IvaBasI = 0, IvaBasR = 0, IvaCuoI = 0, IvaCuoR = 0");
        saldos(n, "Clientes", "CliCod", "C", false, {{47, 58}, {59, 70}}, ", CliRie1A = 0, CliRie2A = 0, CliRie3A = 0");
        saldos(n, "Prove", "ProCod", "P", false, {{38, 49}}, "");
        n.exec("DELETE FROM Almacen WHERE AlmCod = '@REGUL' OR AlmCod = '@CONJU'");
        saldos(n, "Almacen", "AlmCod, AlmArt", "A", true, {{18, 29}, {30, 41}, {42, 53}, {54, 65}},
               ", AlmSIni = AlmSAct, AlmSAct = MAX(AlmSAct, 0), AlmPreM = MAX(AlmPreM, 0), "
               "AlmPreU = MAX(AlmPreU, 0), AlmSPenR = 0, AlmSPenS = 0, AlmSRes = 0, AlmSReg = 0");
        saldos(n, "Agentes", "AgeCod", "G", true, {{8, 19}, {20, 31}, {32, 43}, {44, 55}}, "");
        saldos(n, "Familias", "FamCod", "F", false, {{5, 16}, {17, 28}}, "");
        saldos(n, "Zonas", "ZonCod", "Z", false, {{2, 13}, {14, 25}}, "");
        n.exec("UPDATE Series SET SerInt = '     1', SerPPro = '     1', SerPCli = '     1', SerPres = '     1', "
               "SerProf = '     1', SerAlbP = '     1', SerAlb = '     1', SerFac = '     1', SerRec = '     1'");
        // The openings.
        {
            sqlite3_stmt* aw = n.prepara("SELECT AlmCod, AlmArt, AlmSIni, AlmPreM, AlmSAct FROM Almacen ORDER BY AlmCod, AlmArt");
            sqlite3_stmt* an = n.prepara("SELECT ArtNom, ArtFam FROM Articulo WHERE ArtCod = ?1");
            sqlite3_stmt* hi = n.prepara(
                "INSERT INTO Histo (HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, HisTMov, HisPer, HisTLin, "
                "HisDes, HisFam, HisAlm, HisRef, HisCan, HisPre, HisMed, HisAct, HisImp) VALUES ('I', 'A', 'A', "
                "'INI', '2025-01-01', '2025-01-01', 'A ', 'OP1', '1', ?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8)");
            while (sqlite3_step(aw) == SQLITE_ROW) {
                texto(an, 1, col(aw, 1));
                if (sqlite3_step(an) != SQLITE_ROW) {
                    sqlite3_reset(an);
                    continue;
                }
                texto(hi, 1, col(an, 0));
                texto(hi, 2, col(an, 1));
                sqlite3_reset(an);
                texto(hi, 3, col(aw, 0));
                texto(hi, 4, col(aw, 1));
                const double can = sqlite3_column_double(aw, 2), pre = sqlite3_column_double(aw, 3);
                sqlite3_bind_double(hi, 5, can);
                sqlite3_bind_double(hi, 6, pre);
                sqlite3_bind_double(hi, 7, sqlite3_column_double(aw, 4));
                sqlite3_bind_double(hi, 8, can * pre);
                corre(hi);
            }
            crudo::cierra(nullptr, {aw, an, hi});
        }
        // The reload: every record added, every line posted to stock, customer, series and zone.
        {
            const auto cc = columnas(n, "Cabece"), ch = columnas(n, "Histo"), ca = columnas(n, "Almacen"),
                       cl = columnas(n, "Clientes"), cs = columnas(n, "Series"), cz = columnas(n, "Zonas");
            sqlite3_stmt* ic = n.prepara("INSERT INTO Cabece (" + lista(cc, 1) + ") VALUES (" + marcas(cc.size() - 1) + ")");
            sqlite3_stmt* ih = n.prepara("INSERT INTO Histo (" + lista(ch, 1) + ") VALUES (" + marcas(ch.size() - 1) + ")");
            sqlite3_stmt* cont = n.prepara("UPDATE Series SET SerAlb = ?1 WHERE SerCod = ?2 AND SerAlb < ?1");
            std::vector<sqlite3_stmt*> pAlm, pCli, pSer, pZon;
            for (int m = 1; m <= 12; ++m) {
                pAlm.push_back(n.prepara("UPDATE Almacen SET AlmSAct = AlmSAct - ?1, " + ca[41 + m] + " = " + ca[41 + m] +
                                         " + ?1, " + ca[53 + m] + " = " + ca[53 + m] + " + ?2 WHERE AlmCod = ?3 AND AlmArt = ?4"));
                pCli.push_back(n.prepara("UPDATE Clientes SET " + cl[46 + m] + " = " + cl[46 + m] + " + ?1, " + cl[58 + m] +
                                         " = " + cl[58 + m] + " + ?2 WHERE CliCod = ?3"));
                pSer.push_back(n.prepara("UPDATE Series SET " + cs[11 + m] + " = " + cs[11 + m] + " + ?1, " + cs[23 + m] +
                                         " = " + cs[23 + m] + " + ?2 WHERE SerCod = ?3"));
                pZon.push_back(n.prepara("UPDATE Zonas SET " + cz[1 + m] + " = " + cz[1 + m] + " + ?1, " + cz[13 + m] +
                                         " = " + cz[13 + m] + " + ?2 WHERE ZonCod = ?3"));
            }
            const auto pos = [](const std::vector<std::string>& cols, const char* nombre) {
                for (size_t i = 1; i < cols.size(); ++i)
                    if (cols[i] == nombre) return i - 1;
                throw std::runtime_error(nombre);
            };
            const size_t cNum = pos(cc, "CabNum"), cSer = pos(cc, "CabSer"), hFec = pos(ch, "HisFec"),
                         hCan = pos(ch, "HisCan"), hImp = pos(ch, "HisImp"), hMed = pos(ch, "HisMed"),
                         hAlm = pos(ch, "HisAlm"), hRef = pos(ch, "HisRef"), hPer = pos(ch, "HisPer"),
                         hSer = pos(ch, "HisSer"), hZon = pos(ch, "HisZon");
            std::ifstream in(fichero, std::ios::binary);
            std::string l;
            while (std::getline(in, l)) {
                if (!l.empty() && l.back() == '\r') l.pop_back();
                std::vector<std::string> v;
                size_t p = 2;
                for (size_t q; (q = l.find(',', p)) != std::string::npos; p = q + 1) v.push_back(l.substr(p, q - p));
                sqlite3_stmt* ins = l[0] == 'C' ? ic : ih;
                for (size_t i = 0; i < v.size(); ++i) texto(ins, int(i + 1), v[i]);
                corre(ins);
                if (l[0] == 'C') {
                    texto(cont, 1, v[cNum]);
                    texto(cont, 2, v[cSer]);
                    corre(cont);
                    continue;
                }
                const int mes = std::stoi(v[hFec].substr(5, 2));
                const double q = std::stod(v[hCan]), imp = std::stod(v[hImp]), coste = std::stod(v[hMed]) * q;
                sqlite3_stmt* s = pAlm[mes - 1];
                sqlite3_bind_double(s, 1, q); sqlite3_bind_double(s, 2, imp); texto(s, 3, v[hAlm]); texto(s, 4, v[hRef]); corre(s);
                s = pCli[mes - 1];
                sqlite3_bind_double(s, 1, imp); sqlite3_bind_double(s, 2, coste); texto(s, 3, v[hPer]); corre(s);
                s = pSer[mes - 1];
                sqlite3_bind_double(s, 1, imp); sqlite3_bind_double(s, 2, coste); texto(s, 3, v[hSer]); corre(s);
                s = pZon[mes - 1];
                sqlite3_bind_double(s, 1, imp); sqlite3_bind_double(s, 2, coste); texto(s, 3, v[hZon]); corre(s);
            }
            for (auto* vs : {&pAlm, &pCli, &pSer, &pZon})
                for (sqlite3_stmt* st : *vs) sqlite3_finalize(st);
            crudo::cierra(nullptr, {ic, ih, cont});
        }
        n.exec("COMMIT");
        sqlite3_close(n.db);
        state.PauseTiming();
        emp.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDocumentos);
    vb::setMsgBoxHandler({});
}

} // namespace

BENCHMARK(BM_Cierre)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);
BENCHMARK(BM_CrudoCierre)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("cierre de ejercicio: " + std::to_string(kDocumentos) + " documentos, " +
                     std::to_string(kDocumentos * kLineasPorDocumento) +
                     " líneas, 60.000 artículos de almacén, 10.000 clientes, " +
                     std::to_string(kAbiertos * kLineasPorDocumento) + " líneas traspasadas",
                 "BM_Cierre", "BM_CrudoCierre");
    return bench::ejecuta(argc, argv);
}
