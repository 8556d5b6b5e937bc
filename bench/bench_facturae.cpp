// The electronic-invoice run over 1,000 marked invoices of three delivery notes of 10 lines
// each: per invoice the user's print rows filled and totalled by the document engine, the
// records of the file read, the file built, checked against the FacturaE 3.2 schema and
// written. The database part (everything but the files) is compared with the same reads and
// print-row writes as raw SQLite statements on a copy of the same company database; the file
// part (build, schema check, write) is measured inside the same runs and printed beside it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "TrazaSql.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "einvoice/ExportaFacturaE.h"
#include "einvoice/FacturaE.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"
#include "platform/os/Clock.h"

namespace {

constexpr int kFacturas = 1000;
constexpr int kNotas = 3;
constexpr int kLineas = 10;
constexpr int kClientes = 100;
const QDate kFecha(2024, 3, 10);

QString num(int n) { return engine::FormateaNumero(n); }
QString cliente(int i) { return QString("C%1").arg(i, 4, 10, QChar('0')); }

const QString& plantilla() {
    static QTemporaryDir dir;
    static const QString ruta = [] {
        const QString r = dir.filePath("plantilla.mdb");
        EmpresaMotor e(r);
        dao::Transaction t(engine::baseEmpresa());
        for (int c = 0; c < kClientes; ++c)
            e.alta("Clientes", {{"CliCod", cliente(c)}, {"CliNom", QString("AYUNTAMIENTO %1").arg(c)},
                                {"CliDni", "Q2826000H"}, {"CliPais", "N"}, {"CliPos", "28005"},
                                {"CliPob", "MADRID"}, {"CliPro", "MADRID"}, {"CliDom", "PLAZA 1"},
                                {"CliIva", "G"}, {"CliFac", "S"}, {"CliCriterio", "N"}, {"CliUniTra", "L01"},
                                {"CliOrgGes", "L01"}, {"CliOfiCon", "L01"}, {"CliPagFacE", "01"}});
        e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerRF", "N"}});
        int nota = 0;
        for (int f = 1; f <= kFacturas; ++f) {
            const QString cli = cliente(f % kClientes);
            for (int k = 0; k < kNotas; ++k) {
                ++nota;
                e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "Z"}, {"CabSer", "A"},
                                  {"CabPer", cli}, {"CabNum", num(nota)}, {"CabFec", kFecha},
                                  {"CabFac", num(f)}, {"CabTex", "EXPEDIENTE"}});
                e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", cli},
                                  {"EmiAlb", num(nota)}, {"EmiFac", num(f)}, {"EmiFec", kFecha},
                                  {"EmiEst", "Z"}});
                for (int l = 0; l < kLineas; ++l)
                    e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", cli},
                                     {"HisDoc2", num(nota)}, {"HisFec", kFecha}, {"HisTLin", "1"},
                                     {"HisEst", "Z"}, {"HisDes", "ARTICULO"}, {"HisRef", "A1"}, {"HisCan", 1.0},
                                     {"HisPre", 10.0}, {"HisImp", 10.0}, {"HisIva", 21.0}});
            }
            const double base = kNotas * kLineas * 10.0;
            e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(f)}, {"FacCli", cli},
                             {"FacPro", "A"}, {"FacEst", "Z"}, {"FacFec", kFecha}, {"FacBru", base},
                             {"FacBas1", base}, {"FacIva1", 21.0}, {"FacCuoI1", base * 0.21},
                             {"FacNet", base * 1.21}, {"FacNetP", base * 1.21}, {"FacMar", true}});
        }
        t.commit();
        return r;
    }();
    return ruta;
}

QString copia(QTemporaryDir& dir, const char* nombre) {
    const QString r = dir.filePath(QString::fromLatin1(nombre));
    QFile::copy(plantilla(), r);
    return r;
}

// The company's seller row in a companies database of the data folder.
void vendedor(const QString& carpeta) {
    db::Sesion& s = db::sesion();
    const QString ruta = carpeta + "/Empresas.mdb";
    db::CreaBaseDatos(ruta, db::BaseDatos::Empresas);
    s.dbEmpresasFacE = dao::Database::open(ruta);
    db::AnadeFila(s.dbEmpresasFacE, "FacturaE",
                  {{"EmpCod", "0001"}, {"EmpTipo", "J"}, {"EmpRes", "R"}, {"EmpCIF", "B12345678"},
                   {"EmpRaz", "SUMINISTROS, S.L."}, {"EmpNom", "SUMINISTROS"}, {"EmpDom", "MAYOR 1"},
                   {"EmpPos", "28001"}, {"EmpPob", "MADRID"}, {"EmpPro", "MADRID"}, {"EmpMail", "a@b.es"},
                   {"EmpPer", "ANA"}, {"EmpCNAE", "46660"}});
    s.CarpetaDatos = carpeta;
    s.EmpresaActual = "0001";
    s.ProgramaActivo = "PFACTURAE";
}


qint64 g_nsFicheros = 0;
qint64 g_corridas = 0;

void BM_FacturaE(benchmark::State& state) {
    QTemporaryDir dir;
    EmpresaMotor e(copia(dir, "nuestra.mdb"));
    vendedor(dir.path());
    TrazaSql traza("ours", db::sesion().dbEmpresa.impl()->db);
    for (auto _ : state) {
        QElapsedTimer reloj;
        reloj.start();
        const qint64 cpu = os::cpuDelHilo();
        const einvoice::ResumenFacturaE r = einvoice::ExportaFacturasMarcadas(false);
        const qint64 total = reloj.nsecsElapsed();
        bench::cpuBaseDatos()["BM_FacturaE"].push_back(double(os::cpuDelHilo() - cpu - r.nsCpuFicheros));
        if (r.escritas != kFacturas) state.SkipWithError("not every file written");
        g_nsFicheros += r.nsFicheros;
        ++g_corridas;
        // Only the database work counts here; the files are reported by BM_FacturaEFicheros.
        state.SetIterationTime(double(total - r.nsFicheros) / 1e9);
        traza.vuelca();
    }
    db::sesion().dbEmpresasFacE.close();
    state.SetItemsProcessed(state.iterations() * kFacturas);
}

// One invoice's file records as the program reads them for the file (invoice 1, filled and
// totalled by the engine on a copy of the company), for the raw side's file building.
einvoice::DatosFacturaE datosDeMuestra() {
    QTemporaryDir dir;
    EmpresaMotor e(copia(dir, "muestra.mdb"));
    vendedor(dir.path());
    einvoice::DatosFacturaE d;
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.tipo = QStringLiteral("C");
    ctx.clase = QStringLiteral("A");
    ctx.serie = QStringLiteral("A");
    QString numero = num(1), mensaje;
    const QString cli = cliente(1);
    if (!engine::PreparaFacturaRegistrada(ctx, cli, ctx.serie, numero) ||
        !engine::Contabilizacion::ejecuta([&] { engine::CalculaTotalesFactura(ctx, numero); }) ||
        !einvoice::LeeDatosFacturaE(1, d, mensaje))
        d = {};
    d.lote = einvoice::IdentificadorLote(cli, QStringLiteral("A"), num(1));
    db::sesion().dbEmpresasFacE.close();
    return d;
}

// The raw side; with `conFicheros` each invoice's file is built, checked and written after its
// reads as ours does (the same file each time, outside the timing as ours' files are), so that
// its statements run after the same work: the allocator's gathering of the blocks the file
// freed and the caches the file's building left cold fall on raw's next statement as on ours'.
void facturaECruda(benchmark::State& state, bool conFicheros) {
    const einvoice::DatosFacturaE muestra = conFicheros ? datosDeMuestra() : einvoice::DatosFacturaE();
    QTemporaryDir dir;
    const QString ruta = copia(dir, "cruda.mdb");
    vendedor(dir.path());
    db::sesion().dbEmpresasFacE.close();
    crudo::Crudo c;
    c.abre(ruta);
    sqlite3* emp = crudo::abreConOrden(dir.path() + "/Empresas.mdb", SQLITE_OPEN_READONLY);
    const auto col = [](sqlite3_stmt* st, int i) {
        const auto* t = sqlite3_column_text(st, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    sqlite3_stmt* marcadas = c.prepara(
        "SELECT IdFac, FacSer, FacNum, FacCli, FacPro FROM Factu WHERE FacMar <> 0 ORDER BY IdFac");
    sqlite3_stmt* enlace = c.prepara(
        "SELECT EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ?1 AND EmiFac = ?2 AND "
        "EmiCli = ?3");
    sqlite3_stmt* borra = c.prepara("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    sqlite3_stmt* notas = c.prepara(
        "SELECT EmiAlb, EmiFec, EmiPag, EmiEst, EmiCli FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND "
        "EmiSer = ?1 AND EmiFac = ?2 AND EmiCli = ?3 ORDER BY EmiAlb");
    // The register row's origin, which tells a direct invoice from one made of delivery notes.
    sqlite3_stmt* registro = c.prepara(
        "SELECT FacPro FROM Factu WHERE FacTip = 'C' AND FacSer = ?1 AND FacCli = ?2 AND FacNum = ?3");
    // The fields of the note's header its print row takes (as the program reads them).
    sqlite3_stmt* cabecera = c.prepara(
        "SELECT CabTip, CabDef, CabSer, CabPer, CabNum, CabFec, CabTot, CabRet, CabDEsp, CabDto2, CabPor, CabGas, "
        "CabEnt, CabEnv, CabFis FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = ?1 AND CabPer = ?2 AND "
        "CabNum = ?3");
    // A print row with every column the engine writes on it: the note's header and emission
    // fields, the company block and every amount and slot (0 until the totals).
    std::string columnas = crudo::columnasCabAux();
    std::string marcas = "'PRUEBAS', 'C', ?1, 'A', ?2, ?3, ?4, ?5, ?6, ?7, 'S', 0, ?8, '', ?9, ?10, ?11, ?12, ?13, "
                         "0, 0, ?14, ?15, 0, ?16, 0, 0, 0, '', '', '', '', '', ''";
    // The invoice's last row carries its totals from the start (as the program writes it): the
    // gross, the slots and the net bound, the other figures of the totals 0.
    std::string marcasUltima = "'PRUEBAS', 'C', ?1, 'A', ?2, ?3, ?4, ?5, ?6, ?7, 'S', 0, ?8, '', ?9, ?10, ?17, ?12, "
                               "0, 0, 0, 0, 0, ?19, 0, 0, 0, ?19, '', '', '', '', '', ''";
    const std::string columnasSinHuecos = columnas;
    crudo::anadeHuecosIva(columnas, marcas);
    std::string columnasUltima = columnasSinHuecos;
    for (const char* p : {"AuxBas", "AuxIva", "AuxCuo", "AuxRec", "AuxCuoR"})
        for (int n = 1; n <= 5; ++n) {
            columnasUltima += std::string(", ") + p + std::to_string(n);
            const std::string hueco = std::string(p) + std::to_string(n);
            marcasUltima += hueco == "AuxBas1" ? ", ?17" : hueco == "AuxIva1" ? ", 21" : hueco == "AuxCuo1" ? ", ?18"
                                                                                                          : ", 0";
        }
    sqlite3_stmt* inserta = c.prepara("INSERT INTO CabAux (" + columnas + ") VALUES (" + marcas + ")");
    sqlite3_stmt* insertaUltima =
        c.prepara("INSERT INTO CabAux (" + columnasUltima + ") VALUES (" + marcasUltima + ")");
    sqlite3_stmt* lineas = c.prepara(
        "SELECT HisDes, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva, HisAlm, HisTLin, HisRec FROM Histo WHERE "
        "HisTip = 'C' AND HisDef = 'A' AND HisSer = ?1 AND HisPer = ?2 AND HisDoc2 = ?3 ORDER BY HisFec, IdHis");
    // The customer's fields the totals take.
    sqlite3_stmt* clienteSt =
        c.prepara("SELECT CliDto3, CliIva, CliDia1, CliDia2, CliMes FROM Clientes WHERE CliCod = ?1");
    // The master rows the totals read once per run: the series' VAT switch and each line's
    // warehouse row (its VAT-included flag).
    sqlite3_stmt* serieSt = c.prepara("SELECT SerIva FROM Series WHERE SerCod = ?1");
    sqlite3_stmt* almacen = c.prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
    // The records of the file: the columns the file takes.
    std::string camposFactura = "IdFac, FacSer, FacNum, FacFec, FacCli, FacNet, FacBru, FacDto2, FacDto3, FacPor, "
                                "FacGas, FacRetP, FacRetI";
    for (const char* p : {"FacBas", "FacIva", "FacCuoI", "FacRec", "FacCuoR"})
        for (int n = 1; n <= 5; ++n) camposFactura += std::string(", ") + p + std::to_string(n);
    sqlite3_stmt* factura = c.prepara("SELECT " + camposFactura + " FROM Factu WHERE IdFac = ?1");
    sqlite3_stmt* clienteFichero = c.prepara(
        "SELECT CliCod, CliDni, CliPais, CliUniTra, CliOrgGes, CliOfiCon, CliNom, CliRaz, CliDom, CliPos, CliPob, "
        "CliPro, CliPagFacE, CliIBAN, CliDomBan, CliPosBan, CliPobBan, CliProBan FROM Clientes WHERE CliCod = ?1");
    sqlite3_stmt* auxFichero = c.prepara(
        "SELECT AuxTip, AuxDef, AuxSer, AuxPer, AuxNum, AuxFac, AuxPag, AuxFec, AuxFecF, AuxNet, AuxEnt, AuxFec1, "
        "AuxFec2, AuxFec3, AuxFec4, AuxFec5, AuxFec6, AuxImp1, AuxImp2, AuxImp3, AuxImp4, AuxImp5, AuxImp6 FROM "
        "CabAux WHERE AuxTip = 'C' AND (AuxDef = 'A' OR AuxDef = 'F') AND AuxSer = ?1 AND AuxFac = ?2 AND AuxUsu = "
        "'PRUEBAS' ORDER BY AuxDef, IdAux");
    sqlite3_stmt* lineasFichero = c.prepara(
        "SELECT HisDoc2, HisDes, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva FROM Histo WHERE HisTip = 'C' AND "
        "HisDef = 'A' AND HisSer = ?1 AND HisPer = ?2 AND HisDoc2 = ?3 ORDER BY HisFec, IdHis");
    sqlite3_stmt* cabTexto = c.prepara(
        "SELECT CabFec, CabTex, CabSPed FROM Cabece WHERE CabTip = ?1 AND CabDef = ?2 AND CabSer = ?3 AND CabPer "
        "= ?4 AND CabNum = ?5");
    const auto posicion = crudo::posicion;
    const int cCabFec = posicion(cabecera, "CabFec"),
              cCabEnv = posicion(cabecera, "CabEnv"), cCabFis = posicion(cabecera, "CabFis"),
              cCabTot = posicion(cabecera, "CabTot"), cCabDEsp = posicion(cabecera, "CabDEsp"),
              cCabDto2 = posicion(cabecera, "CabDto2"), cCabPor = posicion(cabecera, "CabPor"),
              cCabGas = posicion(cabecera, "CabGas"), cCabEnt = posicion(cabecera, "CabEnt");
    sqlite3_stmt* vendedorSt = nullptr;
    sqlite3_prepare_v2(emp, "SELECT * FROM FacturaE WHERE EmpCod = '0001'", -1, &vendedorSt, nullptr);
    const auto leeColumnas = crudo::leeColumnas;
    const auto leeTodo = [&](sqlite3_stmt* st) {
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++n;
            leeColumnas(st);
        }
        sqlite3_reset(st);
        return n;
    };
    TrazaSql traza(conFicheros ? "raw+files" : "raw", c.db);
    const QString rutaFichero = dir.filePath("muestra.xml");
    std::vector<std::string> albaranesFichero;
    for (auto _ : state) {
        QElapsedTimer reloj;
        reloj.start();
        const qint64 cpu = os::cpuDelHilo();
        qint64 nsFicheros = 0, nsCpuFicheros = 0;
        int hechas = 0;
        crudo::corre(borra);
        // The seller row, once per run as the program reads it.
        leeTodo(vendedorSt);
        // The marked invoices read whole before the first is done, as the program reads them:
        // no statement stays open across the invoices' transactions.
        struct Marcada {
            sqlite3_int64 id;
            std::string serie, numero, cli, pro;
        };
        std::vector<Marcada> lista;
        while (sqlite3_step(marcadas) == SQLITE_ROW)
            lista.push_back({sqlite3_column_int64(marcadas, 0), col(marcadas, 1), col(marcadas, 2), col(marcadas, 3),
                             col(marcadas, 4)});
        sqlite3_reset(marcadas);
        for (const Marcada& m : lista) {
            const sqlite3_int64 id = m.id;
            const std::string &serie = m.serie, &numero = m.numero, &cli = m.cli;
            crudo::texto(enlace, 1, serie);
            crudo::texto(enlace, 2, numero);
            crudo::texto(enlace, 3, cli);
            leeTodo(enlace);
            // The print rows, one per delivery note, and their totals: one transaction.
            c.exec("BEGIN IMMEDIATE");
            crudo::corre(borra);
            crudo::texto(registro, 1, serie);
            crudo::texto(registro, 2, cli);
            crudo::texto(registro, 3, numero);
            leeTodo(registro);
            // The invoice's notes read first, their rows written after (as the program does).
            struct Nota {
                std::string alb, pag, est, cli;
                sqlite3_value* fec;
            };
            std::vector<Nota> leidas;
            crudo::texto(notas, 1, serie);
            crudo::texto(notas, 2, numero);
            crudo::texto(notas, 3, cli);
            while (sqlite3_step(notas) == SQLITE_ROW)
                leidas.push_back({col(notas, 0), col(notas, 2), col(notas, 3), col(notas, 4),
                                  sqlite3_value_dup(sqlite3_column_value(notas, 1))});
            sqlite3_reset(notas);
            // The totals' master rows, then per note its header, its lines (their gross and each
            // line's warehouse row) and its print row; the last row with the invoice's totals.
            crudo::texto(serieSt, 1, serie);
            leeTodo(serieSt);
            crudo::texto(clienteSt, 1, cli);
            leeTodo(clienteSt);
            double base = 0;
            std::set<std::pair<std::string, std::string>> almacenes;
            for (size_t k = 0; k < leidas.size(); ++k) {
                const Nota& nota = leidas[k];
                const std::string& alb = nota.alb;
                crudo::texto(cabecera, 1, serie);
                crudo::texto(cabecera, 2, cli);
                crudo::texto(cabecera, 3, alb);
                if (sqlite3_step(cabecera) == SQLITE_ROW) {
                    leeColumnas(cabecera);
                    crudo::texto(lineas, 1, serie);
                    crudo::texto(lineas, 2, cli);
                    crudo::texto(lineas, 3, alb);
                    while (sqlite3_step(lineas) == SQLITE_ROW) {
                        base += sqlite3_column_double(lineas, 5);
                        if (almacenes.emplace(col(lineas, 7), col(lineas, 1)).second) {
                            crudo::texto(almacen, 1, col(lineas, 7));
                            crudo::texto(almacen, 2, col(lineas, 1));
                            leeTodo(almacen);
                        }
                    }
                    sqlite3_reset(lineas);
                    const bool ultima = k + 1 == leidas.size();
                    sqlite3_stmt* ins = ultima ? insertaUltima : inserta;
                    crudo::texto(ins, 1, nota.est);
                    crudo::texto(ins, 2, nota.cli);
                    crudo::texto(ins, 3, alb);
                    crudo::texto(ins, 4, serie);
                    crudo::texto(ins, 5, numero);
                    sqlite3_bind_value(ins, 6, sqlite3_column_value(cabecera, cCabFec));
                    sqlite3_bind_value(ins, 7, nota.fec);
                    crudo::texto(ins, 8, nota.pag);
                    sqlite3_bind_value(ins, 9, sqlite3_column_value(cabecera, cCabEnv));
                    sqlite3_bind_value(ins, 10, sqlite3_column_value(cabecera, cCabFis));
                    sqlite3_bind_double(ins, 12, sqlite3_column_double(cabecera, cCabDEsp));
                    if (ultima) {
                        sqlite3_bind_double(ins, 17, base);
                        sqlite3_bind_double(ins, 18, base * 0.21);
                        sqlite3_bind_double(ins, 19, base * 1.21);
                    } else {
                        sqlite3_bind_double(ins, 11, sqlite3_column_double(cabecera, cCabTot));
                        sqlite3_bind_double(ins, 13, sqlite3_column_double(cabecera, cCabDto2));
                        sqlite3_bind_double(ins, 14, sqlite3_column_double(cabecera, cCabPor));
                        sqlite3_bind_double(ins, 15, sqlite3_column_double(cabecera, cCabGas));
                        sqlite3_bind_double(ins, 16, sqlite3_column_double(cabecera, cCabEnt));
                    }
                    crudo::corre(ins);
                }
                sqlite3_reset(cabecera);
            }
            for (Nota& nota : leidas) sqlite3_value_free(nota.fec);
            c.exec("COMMIT");
            // The records of the file.
            sqlite3_bind_int64(factura, 1, id);
            leeTodo(factura);
            crudo::texto(clienteFichero, 1, cli);
            leeTodo(clienteFichero);
            // The print rows read whole before their notes' headers and lines, as the program
            // reads them: a walk left stepping would hold one read transaction for the reads
            // of every note, which the program's reads each pay on their own.
            crudo::texto(auxFichero, 1, serie);
            crudo::texto(auxFichero, 2, numero);
            albaranesFichero.clear();
            while (sqlite3_step(auxFichero) == SQLITE_ROW) {
                leeColumnas(auxFichero);
                albaranesFichero.push_back(col(auxFichero, 4));
            }
            sqlite3_reset(auxFichero);
            for (const std::string& alb : albaranesFichero) {
                crudo::texto(cabTexto, 1, "C");
                crudo::texto(cabTexto, 2, "A");
                crudo::texto(cabTexto, 3, serie);
                crudo::texto(cabTexto, 4, cli);
                crudo::texto(cabTexto, 5, alb);
                leeTodo(cabTexto);
                crudo::texto(lineasFichero, 1, serie);
                crudo::texto(lineasFichero, 2, cli);
                crudo::texto(lineasFichero, 3, alb);
                leeTodo(lineasFichero);
            }
            if (conFicheros) {
                QElapsedTimer fichero;
                fichero.start();
                const qint64 cpuFichero = os::cpuDelHilo();
                QString error;
                if (!einvoice::EscribeFacturaE(muestra, rutaFichero, &error))
                    state.SkipWithError("the sample file was not written");
                nsCpuFicheros += os::cpuDelHilo() - cpuFichero;
                nsFicheros += fichero.nsecsElapsed();
            }
            ++hechas;
        }
        crudo::corre(borra);
        state.SetIterationTime(double(reloj.nsecsElapsed() - nsFicheros) / 1e9);
        bench::cpuBaseDatos()[conFicheros ? "BM_FacturaECrudoConFicheros" : "BM_FacturaECrudo"].push_back(
            double(os::cpuDelHilo() - cpu - nsCpuFicheros));
        if (hechas != kFacturas) state.SkipWithError("wrong number of invoices");
        traza.vuelca();
    }
    sqlite3_finalize(vendedorSt);
    sqlite3_close(emp);
    crudo::cierra(c.db, {marcadas, enlace, borra, notas, registro, cabecera, inserta, insertaUltima, lineas, clienteSt,
                         serieSt, almacen, factura, clienteFichero, auxFichero, lineasFichero, cabTexto});
    state.SetItemsProcessed(state.iterations() * kFacturas);
}

BENCHMARK(BM_FacturaE)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
void BM_FacturaECrudo(benchmark::State& state) { facturaECruda(state, false); }
void BM_FacturaECrudoConFicheros(benchmark::State& state) { facturaECruda(state, true); }

BENCHMARK(BM_FacturaECrudo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FacturaECrudoConFicheros)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    plantilla();
    bench::razon("factura electrónica: 1.000 facturas de 3 albaranes de 10 líneas (base de datos)", "BM_FacturaE",
                 "BM_FacturaECrudo");
    bench::razon("factura electrónica: 1.000 facturas de 3 albaranes de 10 líneas (base de datos; raw con los "
                 "mismos ficheros entre facturas)",
                 "BM_FacturaE", "BM_FacturaECrudoConFicheros");
    const int r = bench::ejecuta(argc, argv);
    bench::imprimeCpu("factura electrónica: 1.000 facturas de 3 albaranes de 10 líneas (base de datos)", "BM_FacturaE",
               "BM_FacturaECrudo");
    bench::imprimeCpu("factura electrónica: 1.000 facturas de 3 albaranes de 10 líneas (base de datos; raw con los mismos "
               "ficheros entre facturas)",
               "BM_FacturaE", "BM_FacturaECrudoConFicheros");
    // The file part of the same runs (build, schema check, write), beside the database part.
    if (g_corridas)
        std::printf("ficheros|factura electrónica: construcción, comprobación del esquema y grabación de 1.000 "
                    "ficheros|%.0f ms por corrida\n",
                    double(g_nsFicheros) / double(g_corridas) / 1e6);
    return r;
}
