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
#include <QTemporaryDir>

#include <map>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "engine/Bloqueos.h"
#include "support/EngineFixture.h"
#include "tools/PasadasRecuperacion.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recuperacion.h"

namespace {

const int kHisto = [] {
    const int n = qEnvironmentVariableIntValue("RECUPERACION_HISTO");
    return n > 0 ? n : 1000000;
}();
constexpr int kAlmacenes = 4;
constexpr int kArticulos = 5000;  // 20,000 warehouse articles
constexpr int kClientes = 5000;

std::string alm(int i) { return "0" + std::to_string(1 + i % kAlmacenes); }
std::string art(int i) { return "A" + std::to_string(10000 + i % kArticulos); }
std::string cli(int i) { return "C" + std::to_string(10000 + i % kClientes); }

using crudo::corre;
using crudo::texto;

// The company file: masters and history written raw (fields not given stay Null, as an old
// company's rows may be).
void preparaEmpresa(const QString& ruta) {
    { EmpresaMotor e(ruta); }
    crudo::Crudo c;
    c.abre(ruta);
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
    sqlite3_stmt* cl = c.prepara(
        "INSERT INTO Clientes (CliCod, CliNom, CliIva, CliPais, CliCriterio, CliMandato) "
        "VALUES (?1, 'CLIENTE', 'G', 'N', 'N', ?1)");
    for (int i = 0; i < kClientes; ++i) {
        texto(cl, 1, cli(i));
        corre(cl);
    }
    sqlite3_stmt* h = c.prepara(
        "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisAlm, HisRef, "
        "HisPer, HisZon, HisFam, HisFec, HisCan, HisPre, HisImp, HisMed, HisIva, HisRec, HisTex, HisDes) "
        "VALUES ('C', 'A', 'A', 'ALB', '1', 'SF', 'A', ?1, ?2, ?3, 'Z1', 'F1', ?4, ?5, 2.5, ?6, 1.5, 21, 0, '', '')");
    for (int i = 0; i < kHisto; ++i) {
        const int k = (i * 7919) % (kArticulos * kAlmacenes);
        texto(h, 1, alm(k));
        texto(h, 2, art(k / kAlmacenes));
        texto(h, 3, cli(i * 31));
        texto(h, 4, QDate(2024, 1 + i % 12, 1 + i % 28).toString(Qt::ISODate).toStdString());
        const double q = 1 + i % 9;
        sqlite3_bind_double(h, 5, q);
        sqlite3_bind_double(h, 6, q * 2.5);
        corre(h);
    }
    crudo::cierra(nullptr, {na, ar, al, cl, h});
    c.exec("COMMIT");
    sqlite3_close(c.db);
}

void BM_Recuperacion(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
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
        empresa.reset();
        state.ResumeTiming();
    }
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

std::string ceros(const std::vector<std::string>& col, int desde, int hasta,
                  std::initializer_list<const char*> otras = {}) {
    std::string s;
    for (int i = desde; i <= hasta; ++i) s += (s.empty() ? "" : ", ") + col[i] + " = 0";
    for (const char* o : otras) s += std::string(", ") + o + " = 0";
    return s;
}

void BM_CrudoRecuperacion(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        preparaEmpresa(ruta);
        crudo::Crudo c;
        c.abre(ruta);
        const auto ca = columnas(c, "Almacen"), cc = columnas(c, "Clientes"),
                   cs = columnas(c, "Series"), cz = columnas(c, "Zonas"), cf = columnas(c, "Familias"),
                   cp = columnas(c, "Prove");
        state.ResumeTiming();
        c.exec("BEGIN IMMEDIATE");
        // The zeroing, each table at once.
        c.exec(("UPDATE Almacen SET " + ceros(ca, 18, 65, {"AlmSIni", "AlmSAct", "AlmSPenR", "AlmSPenS",
                                                          "AlmSRes", "AlmSReg", "AlmPreM"})).c_str());
        c.exec(("UPDATE Clientes SET CliCod = UPPER(RTRIM(CliCod)), " +
                ceros(cc, 47, 70, {"CliRie1A", "CliRie2A", "CliRie3A"})).c_str());
        c.exec(("UPDATE Prove SET " + ceros(cp, 38, 49)).c_str());
        c.exec(("UPDATE Series SET " + ceros(cs, 12, 35)).c_str());
        c.exec(("UPDATE Zonas SET " + ceros(cz, 2, 25)).c_str());
        c.exec(("UPDATE Familias SET " + ceros(cf, 5, 28)).c_str());
        // The walk and, per row, the masters looked up and the five postings.
        sqlite3_stmt* walk = c.prepara(
            "SELECT IdHis, HisAlm, HisRef, HisPer, HisSer, HisZon, HisFam, HisFec, HisCan, HisImp, HisMed "
            "FROM Histo ORDER BY HisAlm, HisRef, HisFec, IdHis");
        sqlite3_stmt* norm = c.prepara("UPDATE Histo SET HisSer = UPPER(HisSer) WHERE IdHis = ?1");
        sqlite3_stmt* hayCli = c.prepara("SELECT CliIva FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* hayNom = c.prepara("SELECT 1 FROM NomAlm WHERE NAlmCod = ?1");
        sqlite3_stmt* hayArt = c.prepara("SELECT ArtNom FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* hayAlm = c.prepara("SELECT AlmSer FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* hayFam = c.prepara("SELECT FamSup FROM Familias WHERE FamCod = ?1");
        sqlite3_stmt* hayZon = c.prepara("SELECT 1 FROM Zonas WHERE ZonCod = ?1");
        std::vector<sqlite3_stmt*> pAlm, pCli, pSer, pZon, pFam;
        for (int m = 1; m <= 12; ++m) {
            pAlm.push_back(c.prepara("UPDATE Almacen SET AlmSAct = AlmSAct - ?1, " + ca[41 + m] + " = " +
                                     ca[41 + m] + " + ?1, " + ca[53 + m] + " = " + ca[53 + m] +
                                     " + ?2 WHERE AlmCod = ?3 AND AlmArt = ?4"));
            pCli.push_back(c.prepara("UPDATE Clientes SET " + cc[46 + m] + " = " + cc[46 + m] + " + ?1, " +
                                     cc[58 + m] + " = " + cc[58 + m] + " + ?2, CliRie2A = CliRie2A + ?1 "
                                     "WHERE CliCod = ?3"));
            pSer.push_back(c.prepara("UPDATE Series SET " + cs[11 + m] + " = " + cs[11 + m] + " + ?1, " +
                                     cs[23 + m] + " = " + cs[23 + m] + " + ?2 WHERE SerCod = ?3"));
            pZon.push_back(c.prepara("UPDATE Zonas SET " + cz[1 + m] + " = " + cz[1 + m] + " + ?1, " +
                                     cz[13 + m] + " = " + cz[13 + m] + " + ?2 WHERE ZonCod = ?3"));
            pFam.push_back(c.prepara("UPDATE Familias SET " + cf[4 + m] + " = " + cf[4 + m] + " + ?1, " +
                                     cf[16 + m] + " = " + cf[16 + m] + " + ?2 WHERE FamCod = ?3"));
        }
        const auto col = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(walk, i))); };
        while (sqlite3_step(walk) == SQLITE_ROW) {
            sqlite3_bind_int64(norm, 1, sqlite3_column_int64(walk, 0));
            corre(norm);
            const std::string a = col(1), r = col(2), per = col(3), ser = col(4), zon = col(5), fam = col(6);
            const int mes = std::stoi(col(7).substr(5, 2));
            const double q = sqlite3_column_double(walk, 8), imp = sqlite3_column_double(walk, 9),
                         coste = sqlite3_column_double(walk, 10) * q;
            texto(hayCli, 1, per); corre(hayCli);
            texto(hayNom, 1, a); corre(hayNom);
            texto(hayArt, 1, r); corre(hayArt);
            texto(hayAlm, 1, a); texto(hayAlm, 2, r); corre(hayAlm);
            texto(hayFam, 1, fam); corre(hayFam);
            texto(hayZon, 1, zon); corre(hayZon);
            sqlite3_stmt* s = pCli[mes - 1];
            sqlite3_bind_double(s, 1, imp); sqlite3_bind_double(s, 2, coste); texto(s, 3, per); corre(s);
            s = pAlm[mes - 1];
            sqlite3_bind_double(s, 1, q); sqlite3_bind_double(s, 2, imp); texto(s, 3, a); texto(s, 4, r); corre(s);
            s = pSer[mes - 1];
            sqlite3_bind_double(s, 1, imp); sqlite3_bind_double(s, 2, coste); texto(s, 3, ser); corre(s);
            s = pZon[mes - 1];
            sqlite3_bind_double(s, 1, imp); sqlite3_bind_double(s, 2, coste); texto(s, 3, zon); corre(s);
            s = pFam[mes - 1];
            sqlite3_bind_double(s, 1, imp); sqlite3_bind_double(s, 2, coste); texto(s, 3, fam); corre(s);
        }
        sqlite3_finalize(walk);
        c.exec("COMMIT");
        state.PauseTiming();
        for (auto* v : {&pAlm, &pCli, &pSer, &pZon, &pFam})
            for (sqlite3_stmt* st : *v) sqlite3_finalize(st);
        crudo::cierra(c.db, {norm, hayCli, hayNom, hayArt, hayAlm, hayFam, hayZon});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kHisto);
}

// ---- the passes after the history ------------------------------------------------------------

const int kCabeceras = [] {
    const int n = qEnvironmentVariableIntValue("RECUPERACION_CABECERAS");
    return n > 0 ? n : 100000;
}();
const int kCobros = kCabeceras * 3 / 2;
constexpr int kTarifas = 50000;

std::string numero(int i) {
    std::string s = std::to_string(i);
    return std::string(6 - std::min<size_t>(6, s.size()), '0') + s;
}
// Every third header is an invoiced note (with its link, invoice and collections); the tenth
// header of every ten has no lines.
bool facturado(int i) { return i % 3 == 0; }
bool sinLineas(int i) { return i % 10 == 9; }

void preparaPasadas(const QString& ruta) {
    { EmpresaMotor e(ruta); }
    crudo::Crudo c;
    c.abre(ruta);
    c.exec("BEGIN");
    c.exec("INSERT INTO Series (SerCod, SerNom, SerRF) VALUES ('A', 'SERIE', 'N')");
    c.exec("INSERT INTO NomAlm (NAlmCod, NAlmNom) VALUES ('01', 'ALMACEN')");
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
    for (int i = 0; i < kCabeceras; ++i) {
        const std::string n = numero(i), per = cli(i * 31);
        const bool f = facturado(i);
        texto(ca, 1, f ? "Z" : "A");
        texto(ca, 2, per);
        texto(ca, 3, n);
        texto(ca, 4, f ? n : "      ");
        texto(ca, 5, f ? "AG1" : "");
        corre(ca);
        if (!sinLineas(i))
            for (int k = 0; k < 5; ++k) {
                texto(h, 1, f ? "Z" : "A");
                texto(h, 2, art(i * 5 + k));
                texto(h, 3, per);
                texto(h, 4, n);
                texto(h, 5, QDate(2024, 1 + i % 12, 1 + k).toString(Qt::ISODate).toStdString());
                const double q = 1 + (i + k) % 9;
                sqlite3_bind_double(h, 6, q);
                sqlite3_bind_double(h, 7, q * 2.5);
                corre(h);
            }
        if (!f) continue;
        texto(em, 1, per);
        texto(em, 2, n);
        corre(em);
        texto(fa, 1, n);
        texto(fa, 2, per);
        texto(fa, 3, i % 2 ? "CONTRA" : "30D");
        corre(fa);
    }
    // Collections of the invoiced notes; one in ten of an invoice that does not exist.
    sqlite3_stmt* co = c.prepara(
        "INSERT INTO Cobros (CobSer, CobCli, CobFac, CobFec, CobImp, CobEst, CobRec, CobTip, CobSEPA, CobRem) "
        "VALUES ('A', ?1, ?2, ?3, ?4, ?5, '', 'R', 'CORE', ' ')");
    const int facturas = (kCabeceras + 2) / 3;
    for (int k = 0; k < kCobros; ++k) {
        const int i = 3 * (k % facturas);
        texto(co, 1, cli(i * 31));
        texto(co, 2, k % 10 == 5 ? "X" + numero(i).substr(1) : numero(i));
        texto(co, 3, QDate(2024, 1 + k % 12, 10).toString(Qt::ISODate).toStdString());
        sqlite3_bind_double(co, 4, 10 + k % 50);
        texto(co, 5, k % 2 ? "I" : "C");
        corre(co);
    }
    // Tariff prices: a twentieth of a missing tariff, a twentieth of a missing article.
    sqlite3_stmt* ta = c.prepara("INSERT INTO Tarifas (TarCod, TarRef, TarPre) VALUES (?1, ?2, 1)");
    for (int k = 0; k < kTarifas; ++k) {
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

// The raw form of the passes' per-row normalisation: every Null field at its type's default
// (one blank where the empty text is refused), the customer and series codes in capitals.
std::string rellenaFila(const QString& ruta, const char* tabla, const char* cli, const char* ser) {
    dao::Database db = dao::Database::open(ruta);
    const dao::TableDef def = db.tableDef(QString::fromLatin1(tabla));
    std::string sets;
    for (const dao::FieldDef& f : def.fields()) {
        if (f.autoIncrement) continue;
        const std::string n = f.name.toStdString();
        std::string v;
        if (n == cli || n == ser)
            v = "UPPER(RTRIM(COALESCE(" + n + ", '')))";
        else if (f.type == dao::FieldType::Text || f.type == dao::FieldType::Memo)
            v = "COALESCE(" + n + (f.allowZeroLength ? ", '')" : ", ' ')");
        else if (f.type == dao::FieldType::Date)
            v = "COALESCE(" + n + ", '1990-01-01')";
        else
            v = "COALESCE(" + n + ", 0)";
        sets += (sets.empty() ? "" : ", ") + n + " = " + v;
    }
    db.close();
    return "UPDATE " + std::string(tabla) + " SET " + sets + " WHERE rowid = ?1";
}

// The same walks, seeks and writes as raw statements: each table walked in its index order,
// each referenced row looked up by its key, each change one keyed statement.
void BM_CrudoRecuperacionPasadas(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        preparaPasadas(ruta);
        crudo::Crudo c;
        c.abre(ruta);
        const auto cg = columnas(c, "Agentes"), ct = columnas(c, "Traspo");
        const std::string rCab = rellenaFila(ruta, "Cabece", "CabPer", "CabSer"),
                          rEmi = rellenaFila(ruta, "EmiFac", "EmiCli", "EmiSer"),
                          rCob = rellenaFila(ruta, "Cobros", "CobCli", "CobSer"),
                          rFac = rellenaFila(ruta, "Factu", "FacCli", "FacSer");
        state.ResumeTiming();
        c.exec("BEGIN IMMEDIATE");
        const auto txt = [](sqlite3_stmt* st, int i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        const auto hay = [&](sqlite3_stmt* st) {
            const bool r = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_reset(st);
            return r;
        };
        sqlite3_stmt* hayArt = c.prepara("SELECT 1 FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* hayTar = c.prepara("SELECT 1 FROM NomTar WHERE NTarCod = ?1");
        sqlite3_stmt* hayCli = c.prepara("SELECT CliTra FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* problema = c.prepara(
            "INSERT INTO LisErr (LisUsu, LisEmp, LisTex, LisMar) VALUES ('U', 'E', ?1, 0)");
        const auto anota = [&](const std::string& t) {
            texto(problema, 1, t);
            corre(problema);
        };
        // Tariff prices.
        {
            sqlite3_stmt* w = c.prepara("SELECT rowid, TarCod, TarRef FROM Tarifas ORDER BY TarCod, TarRef");
            sqlite3_stmt* del = c.prepara("DELETE FROM Tarifas WHERE rowid = ?1");
            while (sqlite3_step(w) == SQLITE_ROW) {
                texto(hayArt, 1, txt(w, 2));
                bool bien = hay(hayArt);
                if (bien) {
                    texto(hayTar, 1, txt(w, 1));
                    bien = hay(hayTar);
                }
                if (bien) continue;
                anota("TARIFAS " + txt(w, 1));
                sqlite3_bind_int64(del, 1, sqlite3_column_int64(w, 0));
                corre(del);
            }
            crudo::cierra(nullptr, {w, del});
        }
        // Headers.
        {
            sqlite3_stmt* w = c.prepara(
                "SELECT IdCab, CabTip, CabDef, CabSer, CabPer, CabNum, CabEst, CabAge, CabDEsp, CabDto2 FROM Cabece "
                "ORDER BY CabTip, CabDef, CabSer, CabNum");
            sqlite3_stmt* lin = c.prepara(
                "SELECT HisImp, HisCan, HisRef, HisCom, HisFec FROM Histo WHERE HisTip = ?1 AND HisDef = ?2 AND "
                "HisSer = ?3 AND HisPer = ?4 AND HisDoc2 = ?5 ORDER BY HisTip, HisDef, HisSer, HisPer, HisDoc2, "
                "HisFec, IdHis");
            sqlite3_stmt* bul = c.prepara("SELECT ArtBul FROM Articulo WHERE ArtCod = ?1");
            sqlite3_stmt* alm = c.prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = '01' AND AlmArt = ?1");
            sqlite3_stmt* emi = c.prepara(
                "SELECT 1 FROM EmiFac WHERE EmiTip = ?1 AND EmiDef = ?2 AND EmiSer = ?3 AND EmiCli = ?4 AND EmiAlb = ?5");
            sqlite3_stmt* upd = c.prepara("UPDATE Cabece SET CabTot = ?1, CabBul = ?2 WHERE IdCab = ?3");
            sqlite3_stmt* del = c.prepara("DELETE FROM Cabece WHERE IdCab = ?1");
            sqlite3_stmt* ageSel = c.prepara("SELECT AgeSup, AgeCSup, AgeRet FROM Agentes WHERE AgeCod = ?1");
            sqlite3_stmt* rellena = c.prepara(rCab);
            std::vector<sqlite3_stmt*> agePropio, ageSup;
            for (int m = 1; m <= 12; ++m) {
                agePropio.push_back(c.prepara("UPDATE Agentes SET " + cg[7 + m] + " = " + cg[7 + m] + " + ?1, " +
                                              cg[19 + m] + " = " + cg[19 + m] + " + ?2 WHERE AgeCod = ?3"));
                ageSup.push_back(c.prepara("UPDATE Agentes SET " + cg[31 + m] + " = " + cg[31 + m] + " + ?1, " +
                                           cg[43 + m] + " = " + cg[43 + m] + " + ?2 WHERE AgeCod = ?3"));
            }
            while (sqlite3_step(w) == SQLITE_ROW) {
                const std::string tip = txt(w, 1), def = txt(w, 2), ser = txt(w, 3), per = txt(w, 4),
                                  num = txt(w, 5), est = txt(w, 6), age = txt(w, 7);
                sqlite3_bind_int64(rellena, 1, sqlite3_column_int64(w, 0));
                corre(rellena);
                texto(hayCli, 1, per);
                hay(hayCli);
                for (int i = 0; i < 5; ++i) texto(lin, i + 1, i == 0 ? tip : i == 1 ? def : i == 2 ? ser : i == 3 ? per : num);
                double total = 0, bultos = 0, base = 0, com = 0;
                int mes = 0;
                while (sqlite3_step(lin) == SQLITE_ROW) {
                    const double imp = sqlite3_column_double(lin, 0), q = sqlite3_column_double(lin, 1);
                    if (!mes) mes = std::stoi(txt(lin, 4).substr(5, 2));
                    total += imp;
                    texto(bul, 1, txt(lin, 2));
                    if (sqlite3_step(bul) == SQLITE_ROW) bultos += std::trunc(q * sqlite3_column_double(bul, 0));
                    sqlite3_reset(bul);
                    texto(alm, 1, txt(lin, 2));
                    hay(alm);
                    base += imp;
                    com += imp * sqlite3_column_double(lin, 3) / 100;
                }
                sqlite3_reset(lin);
                if (!mes) {
                    anota("CAB " + num);
                    sqlite3_bind_int64(del, 1, sqlite3_column_int64(w, 0));
                    corre(del);
                    continue;
                }
                sqlite3_bind_double(upd, 1, total);
                sqlite3_bind_double(upd, 2, bultos);
                sqlite3_bind_int64(upd, 3, sqlite3_column_int64(w, 0));
                corre(upd);
                if (est != "A") {
                    for (int i = 0; i < 5; ++i) texto(emi, i + 1, i == 0 ? tip : i == 1 ? def : i == 2 ? ser : i == 3 ? per : num);
                    hay(emi);
                }
                if (age.empty() || est == "A") continue;
                texto(ageSel, 1, age);
                sqlite3_step(ageSel);
                const std::string sup = txt(ageSel, 0);
                const double csup = sqlite3_column_double(ageSel, 1), ret = sqlite3_column_double(ageSel, 2);
                sqlite3_reset(ageSel);
                sqlite3_stmt* s = agePropio[mes - 1];
                sqlite3_bind_double(s, 1, base); sqlite3_bind_double(s, 2, com - com * ret / 100); texto(s, 3, age); corre(s);
                if (sup.empty() || csup == 0) continue;
                texto(ageSel, 1, sup);
                sqlite3_step(ageSel);
                const double retSup = sqlite3_column_double(ageSel, 2);
                sqlite3_reset(ageSel);
                s = ageSup[mes - 1];
                const double cs = base * csup / 100;
                sqlite3_bind_double(s, 1, base); sqlite3_bind_double(s, 2, cs - cs * retSup / 100); texto(s, 3, sup); corre(s);
            }
            for (auto* v : {&agePropio, &ageSup})
                for (sqlite3_stmt* st : *v) sqlite3_finalize(st);
            crudo::cierra(nullptr, {w, lin, bul, alm, emi, upd, del, ageSel, rellena});
        }
        // Invoicing links.
        {
            sqlite3_stmt* w = c.prepara(
                "SELECT EmiTip, EmiSer, EmiCli, EmiFac, EmiAlb, EmiEst, rowid FROM EmiFac "
                "ORDER BY EmiTip, EmiDef, EmiSer, EmiFac, EmiAlb");
            sqlite3_stmt* rellena = c.prepara(rEmi);
            sqlite3_stmt* cab = c.prepara(
                "SELECT IdCab, CabFec FROM Cabece WHERE CabTip = ?1 AND CabDef = 'A' AND CabSer = ?2 AND CabPer = ?3 "
                "AND CabNum = ?4");
            sqlite3_stmt* upd = c.prepara("UPDATE Cabece SET CabFac = ?1, CabEst = ?2 WHERE IdCab = ?3");
            sqlite3_stmt* lin = c.prepara(
                "SELECT HisPer, HisDoc2 FROM Histo WHERE HisTip = ?1 AND HisDef = 'A' AND HisSer = ?2 AND HisPer = ?3 "
                "AND HisDoc2 = ?4 ORDER BY HisTip, HisDef, HisSer, HisPer, HisDoc2, HisFec, IdHis LIMIT 1");
            while (sqlite3_step(w) == SQLITE_ROW) {
                sqlite3_bind_int64(rellena, 1, sqlite3_column_int64(w, 6));
                corre(rellena);
                texto(hayCli, 1, txt(w, 2));
                hay(hayCli);
                texto(cab, 1, txt(w, 0)); texto(cab, 2, txt(w, 1)); texto(cab, 3, txt(w, 2)); texto(cab, 4, txt(w, 4));
                if (sqlite3_step(cab) != SQLITE_ROW) {
                    sqlite3_reset(cab);
                    anota("EMI2 " + txt(w, 3));
                    continue;
                }
                texto(upd, 1, txt(w, 3)); texto(upd, 2, txt(w, 5)); sqlite3_bind_int64(upd, 3, sqlite3_column_int64(cab, 0));
                corre(upd);
                sqlite3_reset(cab);
                texto(lin, 1, txt(w, 0)); texto(lin, 2, txt(w, 1)); texto(lin, 3, txt(w, 2)); texto(lin, 4, txt(w, 4));
                if (!hay(lin)) anota("CAB2 " + txt(w, 4));
            }
            crudo::cierra(nullptr, {w, cab, upd, lin, rellena});
        }
        // Collections.
        {
            sqlite3_stmt* w = c.prepara("SELECT IdCob, CobSer, CobCli, CobFac, CobImp, CobEst, CobFec FROM Cobros ORDER BY IdCob");
            sqlite3_stmt* fac = c.prepara(
                "SELECT FacPag FROM Factu WHERE FacTip = 'C' AND FacSer = ?1 AND FacNum = ?2 AND FacCli = ?3");
            sqlite3_stmt* emi = c.prepara(
                "SELECT EmiSer, EmiFac FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ?1 AND EmiFac >= ?2 "
                "ORDER BY EmiTip, EmiDef, EmiSer, EmiFac, EmiAlb LIMIT 1");
            sqlite3_stmt* del = c.prepara("DELETE FROM Cobros WHERE IdCob = ?1");
            sqlite3_stmt* rellena = c.prepara(rCob);
            std::map<std::string, double> riesgo;
            std::map<std::string, std::vector<double>> portes;
            while (sqlite3_step(w) == SQLITE_ROW) {
                const std::string ser = txt(w, 1), cl = txt(w, 2), f = txt(w, 3);
                sqlite3_bind_int64(rellena, 1, sqlite3_column_int64(w, 0));
                corre(rellena);
                texto(hayCli, 1, cl);
                sqlite3_step(hayCli);
                const std::string tra = txt(hayCli, 0);
                sqlite3_reset(hayCli);
                texto(fac, 1, ser); texto(fac, 2, f); texto(fac, 3, cl);
                if (sqlite3_step(fac) != SQLITE_ROW) {
                    sqlite3_reset(fac);
                    anota("COB " + f);
                    sqlite3_bind_int64(del, 1, sqlite3_column_int64(w, 0));
                    corre(del);
                    continue;
                }
                const bool contra = txt(fac, 0) == "CONTRA";
                sqlite3_reset(fac);
                texto(emi, 1, ser); texto(emi, 2, f);
                hay(emi);
                const double imp = sqlite3_column_double(w, 4);
                const bool pendiente = txt(w, 5) == "I";
                if (pendiente) riesgo[cl] += imp;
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
            for (const auto& [k, v] : portes)
                for (int i = 0; i < 24; ++i) {
                    sqlite3_stmt* t = c.prepara("UPDATE Traspo SET " + ct[7 + i] + " = " + ct[7 + i] + " + ?1 WHERE TrasCod = ?2");
                    sqlite3_bind_double(t, 1, v[i]);
                    texto(t, 2, k);
                    corre(t);
                    sqlite3_finalize(t);
                }
            crudo::cierra(nullptr, {w, fac, emi, del, r, rellena});
        }
        // Invoice register.
        {
            sqlite3_stmt* w = c.prepara(
                "SELECT IdFac, FacTip, FacSer, FacNum, FacCli, FacPro, FacEst, FacCob FROM Factu "
                "ORDER BY FacTip, FacSer, FacNum, FacCli");
            sqlite3_stmt* emi = c.prepara(
                "SELECT IdEmi, EmiCli, EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ?1 AND "
                "EmiFac = ?2 ORDER BY EmiAlb");
            sqlite3_stmt* updEmi = c.prepara("UPDATE EmiFac SET EmiEst = ?1 WHERE IdEmi = ?2");
            sqlite3_stmt* cab = c.prepara(
                "UPDATE Cabece SET CabEst = ?1, CabFac = ?2 WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = ?3 "
                "AND CabPer = ?4 AND CabNum = ?5");
            sqlite3_stmt* cob = c.prepara("SELECT CobEst FROM Cobros WHERE CobSer = ?1 AND CobCli = ?2 AND CobFac = ?3");
            sqlite3_stmt* upd = c.prepara("UPDATE Factu SET FacCob = ?1 WHERE IdFac = ?2");
            sqlite3_stmt* rellena = c.prepara(rFac);
            while (sqlite3_step(w) == SQLITE_ROW) {
                const std::string ser = txt(w, 2), num = txt(w, 3), cl = txt(w, 4), est = txt(w, 6);
                sqlite3_bind_int64(rellena, 1, sqlite3_column_int64(w, 0));
                corre(rellena);
                texto(hayCli, 1, cl);
                hay(hayCli);
                if (txt(w, 5) == "A") {
                    texto(emi, 1, ser); texto(emi, 2, num);
                    while (sqlite3_step(emi) == SQLITE_ROW) {
                        if (txt(emi, 1) != cl) continue;
                        texto(updEmi, 1, est); sqlite3_bind_int64(updEmi, 2, sqlite3_column_int64(emi, 0)); corre(updEmi);
                        texto(cab, 1, est); texto(cab, 2, num); texto(cab, 3, ser); texto(cab, 4, cl); texto(cab, 5, txt(emi, 2));
                        corre(cab);
                    }
                    sqlite3_reset(emi);
                }
                texto(cob, 1, ser); texto(cob, 2, cl); texto(cob, 3, num);
                bool propias = false, pendiente = false;
                while (sqlite3_step(cob) == SQLITE_ROW) {
                    propias = true;
                    pendiente = pendiente || txt(cob, 0) == "I";
                }
                sqlite3_reset(cob);
                if (!propias) continue;
                const std::string marca = pendiente ? "I" : "C";
                if (marca == txt(w, 7)) continue;
                texto(upd, 1, marca); sqlite3_bind_int64(upd, 2, sqlite3_column_int64(w, 0)); corre(upd);
            }
            crudo::cierra(nullptr, {w, emi, updEmi, cab, cob, upd, rellena});
        }
        c.exec("COMMIT");
        state.PauseTiming();
        crudo::cierra(c.db, {hayArt, hayTar, hayCli, problema});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras);
}

} // namespace

BENCHMARK(BM_RecuperacionPasadas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);
BENCHMARK(BM_CrudoRecuperacionPasadas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);

BENCHMARK(BM_Recuperacion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);
BENCHMARK(BM_CrudoRecuperacion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(2);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("recuperación: puesta a cero y reconstrucción de " + std::to_string(kHisto) +
                     " movimientos (20.000 artículos de almacén, 5.000 clientes)",
                 "BM_Recuperacion", "BM_CrudoRecuperacion");
    bench::razon("recuperación: pasadas de verificación de tarifas, cabeceras, enlaces, cobros y facturas (" +
                     std::to_string(kCabeceras) + " cabeceras, " + std::to_string(kCabeceras * 9 / 2) +
                     " líneas, " + std::to_string(kCobros) + " cobros, 50.000 tarifas, un 10 % huérfanos)",
                 "BM_RecuperacionPasadas", "BM_CrudoRecuperacionPasadas");
    return bench::ejecuta(argc, argv);
}
