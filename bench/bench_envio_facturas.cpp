// The heavy runs of invoice mailing and document management:
//  - "Generar Datos" over a register of 100,000 customer invoices of 1,000 customers whose
//    addresses all changed: the marks cleared and the e-mail and print codes brought up to date,
//    against the same statements run raw;
//  - an export run of 1,000 direct invoices: per invoice the print row rebuilt and totalled by
//    the document engine, the amount check, the PDF written and FacDocum recorded. The database
//    part is compared with the same reads and writes as raw SQLite statements; the PDF rendering
//    of the same runs is printed beside it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "TrazaSql.h"
#include "db/Sesion.h"
#include "einvoice/PdfFactura.h"
#include "einvoice/RejillaEnvio.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"
#include "platform/os/Clock.h"

namespace {

// There are as many exported invoices as customers, so the marked invoices 1 to 1000 each belong
// to a different customer, with number 1000 falling to C0000.
constexpr int kRegistro = 100000;
constexpr int kClientes = 1000;
constexpr int kExportadas = 1000;
const QDate kFecha(2024, 3, 10);

QString num(int n) {
    return engine::FormateaNumero(n);
}
QString cliente(int i) {
    // Pads to four digits without wrapping, so cliente(7) is "C0007"; callers reduce the number to
    // the range of existing customers themselves.
    return QString("C%1").arg(i, 4, 10, QChar('0'));
}

// A register of kRegistro invoices; the first kExportadas are direct invoices with their header
// and one line, marked.
const QString& plantilla() {
    // Built through the engine once, on the first call, and kept until the program ends. The
    // benchmarks work on copies, so none of them changes the template for the next.
    static QTemporaryDir dir;
    static const QString ruta = [] {
        const QString r = dir.filePath("plantilla.mdb");
        EmpresaMotor e(r);
        // One transaction around more than 100,000 inserts, which would otherwise commit one by
        // one. It is declared after the company and so ends before it.
        dao::Transaction t(engine::baseEmpresa());
        for (int c = 0; c < kClientes; ++c)
            e.alta("Clientes", {{"CliCod", cliente(c)},
                                {"CliNom", QString("CLIENTE %1").arg(c)},
                                {"CliIva", "G"},
                                {"CliDni", "Q2826000H"},
                                {"CliPais", "N"},
                                {"CliCriterio", "N"},
                                {"CliFac", "S"},
                                {"CliEMail", QString("c%1@uno.es").arg(c)},
                                {"CliCodImp", "I1"}});
        e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerRF", "N"}});
        for (int f = 1; f <= kRegistro; ++f) {
            const QString cli = cliente(f % kClientes);
            const bool exporta = f <= kExportadas;
            if (exporta) {
                // Only the marked invoices get a header and a line; the rest exist only in the
                // register, which is all that "Generar Datos" works on.
                e.alta("Cabece", {{"CabTip", "C"},
                                  {"CabDef", "F"},
                                  {"CabEst", "Z"},
                                  {"CabSer", "A"},
                                  {"CabPer", cli},
                                  {"CabNum", num(f)},
                                  {"CabFec", kFecha},
                                  {"CabFac", num(f)}});
                // One unit at 100 with 21 % VAT gives the 121 stored as FacNet in the register, so
                // the amount check of the export passes.
                e.alta("Histo", {{"HisTip", "C"},
                                 {"HisDef", "F"},
                                 {"HisSer", "A"},
                                 {"HisPer", cli},
                                 {"HisDoc2", num(f)},
                                 {"HisFec", kFecha},
                                 {"HisTLin", "1"},
                                 {"HisEst", "Z"},
                                 {"HisDes", "ARTICULO"},
                                 {"HisRef", "A1"},
                                 {"HisCan", 1.0},
                                 {"HisPre", 100.0},
                                 {"HisImp", 100.0},
                                 {"HisIva", 21.0}});
            }
            // Addresses and print codes start out equal to the customer's. Without a change of
            // addresses an update would find nothing to write, and the print codes stay equal, so
            // that part only compares.
            e.alta("Factu", {{"FacTip", "C"},
                             {"FacSer", "A"},
                             {"FacNum", num(f)},
                             {"FacCli", cli},
                             {"FacPro", "F"},
                             {"FacEst", "Z"},
                             {"FacFec", kFecha},
                             {"FacBru", 100.0},
                             {"FacBas1", 100.0},
                             {"FacIva1", 21.0},
                             {"FacCuoI1", 21.0},
                             {"FacNet", 121.0},
                             {"FacNetP", 121.0},
                             {"FacMar", exporta},
                             {"FacEMail", QString("c%1@uno.es").arg(f % kClientes)},
                             {"FacImp", "I1"}});
        }
        t.commit();
        return r;
    }();
    return ruta;
}

QString copia(QTemporaryDir& dir, const char* nombre) {
    // The first call also builds the template. QFile::copy does not replace an existing file, so
    // the name must be new in dir; callers pass a folder just created.
    const QString r = dir.filePath(QString::fromLatin1(nombre));
    QFile::copy(plantilla(), r);
    return r;
}

// Every customer's address changed (a run of "Generar Datos" then writes every invoice).
int g_vuelta = 0;
std::string cambioCorreos() {
    ++g_vuelta;
    return "UPDATE Clientes SET CliEMail = 'v" + std::to_string(g_vuelta) +
           "-' || CliCod || '@dos.es'";
}

void BM_GenerarDatos(benchmark::State& state) {
    // The folder is declared before the company, so it is removed after the company has gone.
    QTemporaryDir dir;
    EmpresaMotor e(copia(dir, "nuestra.mdb"));
    dao::Database& base = engine::baseEmpresa();
    for (auto _ : state) {
        // Changing the customers' addresses only prepares the run and is not timed.
        state.PauseTiming();
        base.execute(QString::fromStdString(cambioCorreos()));
        state.ResumeTiming();
        einvoice::ActualizaRegistroCorreo(base);
    }
    // Counts the whole register, as each pass has to look at all invoices and not just the marked
    // ones.
    state.SetItemsProcessed(state.iterations() * kRegistro);
}

void BM_GenerarDatosCrudo(benchmark::State& state) {
    QTemporaryDir dir;
    const QString ruta = copia(dir, "cruda.mdb");
    crudo::Crudo c;
    c.abre(ruta);
    for (auto _ : state) {
        state.PauseTiming();
        c.exec(cambioCorreos().c_str());
        state.ResumeTiming();
        // The three updates form one transaction with a single commit.
        c.exec("BEGIN IMMEDIATE");
        // Touches only marked rows, 1,000 in a fresh copy. A second pass over the same copy would
        // find none, which is why each repetition starts from a new one.
        c.exec("UPDATE Factu SET FacMar = 0 WHERE FacMar <> 0");
        // COALESCE turns a missing customer or a NULL address into '', so a stale address is
        // cleared. It also keeps the comparison from giving NULL, which would leave the row out of
        // the update.
        c.exec(
            "UPDATE Factu SET FacEMail = COALESCE((SELECT Clientes.CliEMail FROM Clientes WHERE "
            "Clientes.CliCod = "
            "Factu.FacCli), '') WHERE FacTip = 'C' AND COALESCE(FacEMail, '') <> COALESCE((SELECT "
            "Clientes.CliEMail FROM Clientes WHERE Clientes.CliCod = Factu.FacCli), '')");
        // Unlike the address, an empty or missing print code at the customer leaves the invoice's
        // code as it is; EXISTS lets through only customers with a code that differs.
        c.exec("UPDATE Factu SET FacImp = (SELECT Clientes.CliCodImp FROM Clientes WHERE "
               "Clientes.CliCod = "
               "Factu.FacCli) WHERE FacTip = 'C' AND EXISTS (SELECT 1 FROM Clientes WHERE "
               "Clientes.CliCod = "
               "Factu.FacCli AND COALESCE(Clientes.CliCodImp, '') <> '' AND COALESCE(Factu.FacImp, "
               "'') <> "
               "Clientes.CliCodImp)");
        c.exec("COMMIT");
    }
    sqlite3_close(c.db);
    state.SetItemsProcessed(state.iterations() * kRegistro);
}

// The data folder of the export: the model and the company's documents folder.
void carpetaDatos(const QString& carpeta) {
    // The session is global to the process, so a later call points the whole engine to another
    // folder. The company code set here has to match the "0001" folder created for the documents.
    db::Sesion& s = db::sesion();
    QDir().mkpath(carpeta + "/Modelos");
    QFile::copy(BENCH_SOURCE_DIR "/data/Modelos/Normal.Fac", carpeta + "/Modelos/Normal.Fac");
    QDir().mkpath(carpeta + "/0001/DOCUMENTOS");
    s.CarpetaDatos = carpeta;
    s.EmpresaActual = "0001";
    s.ProgramaActivo = "PGESDOCUM";
}


// PDF time and number of runs summed over all repetitions of BM_Exportacion; main prints their
// average. The raw benchmarks do not add to them.
qint64 g_nsPdf = 0;
qint64 g_corridas = 0;

void BM_Exportacion(benchmark::State& state) {
    QTemporaryDir dir;
    EmpresaMotor e(copia(dir, "nuestra.mdb"));
    carpetaDatos(dir.path());
    dao::Database& base = engine::baseEmpresa();
    QList<qint64> ids;
    {
        // The identifiers are read before the timing starts, and the block closes the recordset
        // before the loop updates the same table.
        dao::Recordset r =
            base.openRecordset("SELECT IdFac FROM Factu WHERE FacMar <> 0 ORDER BY IdFac", {},
                               dao::RecordsetType::Snapshot);
        for (; !r.eof(); r.moveNext())
            ids << r.value(0).toLongLong();
    }
    TrazaSql traza("ours", base.impl()->db);
    for (auto _ : state) {
        QElapsedTimer reloj;
        reloj.start();
        // Time is kept twice, as elapsed time and as CPU time of this thread, and the PDF share is
        // gathered separately for each so that it can be taken off.
        const qint64 cpu = os::cpuDelHilo();
        qint64 nsPdf = 0, nsCpuPdf = 0;
        int hechas = 0;
        // The run, as the document-management window holds it around its loop.
        einvoice::SeriePdf serie;
        for (qint64 id : ids) {
            const einvoice::PdfPreparado p = einvoice::PreparaPdfFactura(
                id, einvoice::NombrePdf::Gestion, "Normal.Fac", false, &serie);
            // The PDF time is added before the state is looked at, so an invoice that fails does
            // not leave its rendering in the database figure.
            nsPdf += p.nsPdf;
            nsCpuPdf += p.nsCpuPdf;
            if (p.estado != einvoice::PdfPreparado::Hecho) continue;
            // FacDocum is written only once the PDF has been made, so an invoice that failed keeps
            // its old value.
            base.execute("UPDATE Factu SET FacDocum = ? WHERE IdFac = ?", {p.documento, id});
            ++hechas;
        }
        // Read before the bookkeeping below, so that the counters are not part of the measured
        // run.
        const qint64 total = reloj.nsecsElapsed();
        // One value per run, stored under the benchmark's name; main asks for it again by exactly
        // that name.
        bench::cpuBaseDatos()["BM_Exportacion"].push_back(double(os::cpuDelHilo() - cpu - nsCpuPdf));
        // A run with fewer invoices would look faster than it is, so it is reported as an error
        // instead of a time.
        if (hechas != kExportadas) state.SkipWithError("not every invoice exported");
        g_nsPdf += nsPdf;
        ++g_corridas;
        // The library expects seconds. A run of 3,000,000,000 ns with 1,200,000,000 ns spent on
        // PDFs is reported as 1.8 s.
        state.SetIterationTime(double(total - nsPdf) / 1e9);
        traza.vuelca();
    }
    state.SetItemsProcessed(state.iterations() * kExportadas);
}

// The raw side; with `conPdf` each invoice's PDF is written after its database work as ours
// does (the first marked invoice's, rendered by the program from a copy of the company filled
// for it, outside the timing as ours' PDFs are), so that its statements run after the same
// work: the allocator's gathering of the blocks the rendering freed and the caches the
// rendering left cold fall on raw's next statement as on ours'.
void exportacionCruda(benchmark::State& state, bool conPdf) {
    QTemporaryDir dirMuestra;
    // Filled only when conPdf is set. It must stay alive through the loop, since each ExportToPDF
    // call renders from the company opened here.
    std::optional<EmpresaMotor> muestra;
    const QString pdfMuestra = dirMuestra.filePath("muestra.pdf");
    if (conPdf) {
        muestra.emplace(copia(dirMuestra, "muestra.mdb"));
        carpetaDatos(dirMuestra.path());
        // Takes the same first invoice as the export, by IdFac. Preparing it here, before the
        // timed loop, leaves its print data ready to be rendered again for each invoice.
        dao::Recordset r = engine::baseEmpresa().openRecordset(
            "SELECT IdFac FROM Factu WHERE FacMar <> 0 ORDER BY IdFac", {}, dao::RecordsetType::Snapshot);
        if (r.eof() || einvoice::PreparaPdfFactura(r.value(0).toLongLong(), einvoice::NombrePdf::Gestion,
                                                   "Normal.Fac", false, nullptr)
                               .estado != einvoice::PdfPreparado::Hecho)
            state.SkipWithError("the sample invoice was not prepared");
    }
    QTemporaryDir dir;
    // A separate copy from the sample's, so rendering the sample and the raw statements do not
    // touch the same database.
    const QString ruta = copia(dir, "cruda.mdb");
    crudo::Crudo c;
    c.abre(ruta);
    const auto col = [](sqlite3_stmt* st, int i) {
        const auto* t = sqlite3_column_text(st, i);
        // Returns a copy, since SQLite's pointer is lost at the next step or reset; NULL becomes
        // "".
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    // Same filter and order as in BM_Exportacion, so both sides go through the same invoices in
    // the same sequence.
    sqlite3_stmt* marcadas = c.prepara("SELECT IdFac FROM Factu WHERE FacMar <> 0 ORDER BY IdFac");
    sqlite3_stmt* factura = c.prepara("SELECT FacSer, FacNum, FacCli, FacPro, FacNet, FacEMail, "
                                      "FacFec FROM Factu WHERE IdFac = ?1");
    sqlite3_stmt* borra = c.prepara("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    sqlite3_stmt* existe = c.prepara("SELECT IdCab FROM Cabece WHERE CabTip = 'C' AND CabDef = 'F' "
                                     "AND CabSer = ?1 AND CabPer = ?2 AND CabNum = ?3");
    sqlite3_stmt* cabecera = c.prepara("SELECT * FROM Cabece WHERE CabTip = 'C' AND CabDef = 'F' "
                                       "AND CabSer = ?1 AND CabPer = ?2 AND CabNum = ?3");
    // The print row with every column the engine writes on it: the header's fields, the
    // payment term, the customer's early-payment %, the company block and every amount and
    // slot, with the invoice's totals from the start (the program gathers them while it builds
    // the row and writes them with it): the gross, the first slot and the net bound, the other
    // figures of the totals 0.
    std::string columnas = crudo::columnasCabAux();
    // Numbered parameters let one value fill several columns: ?3, the number, and ?12, the net,
    // appear twice, and ?10, the gross, comes back below as the first base. The values go by
    // position and must follow the order of crudo::columnasCabAux.
    std::string marcas = "'PRUEBAS', 'C', ?1, 'F', ?2, ?3, ?4, ?3, ?5, ?6, 'S', 0, ?7, '', ?8, ?9, ?10, ?11, 0, 0, "
                         "0, 0, 0, ?12, 0, NULL, 0, ?12, '', '', '', '', '', ''";
    for (const char* p : {"AuxBas", "AuxIva", "AuxCuo", "AuxRec", "AuxCuoR"})
        for (int n = 1; n <= 5; ++n) {
            columnas += std::string(", ") + p + std::to_string(n);
            const std::string hueco = std::string(p) + std::to_string(n);
            // Only slot 1 is filled, with the base in ?10, the fixed 21 % and the VAT in ?13. The
            // other slots and all surcharge columns are 0, which fits the single 21 % line of each
            // template invoice.
            marcas += hueco == "AuxBas1" ? ", ?10" : hueco == "AuxIva1" ? ", 21" : hueco == "AuxCuo1" ? ", ?13" : ", 0";
        }
    sqlite3_stmt* inserta = c.prepara("INSERT INTO CabAux (" + columnas + ") VALUES (" + marcas + ")");
    sqlite3_stmt* cliente = c.prepara("SELECT * FROM Clientes WHERE CliCod = ?1");
    // The master rows the totals read once per run (each invoice is its own run): the series'
    // VAT switch and each line's warehouse row.
    sqlite3_stmt* serieSt = c.prepara("SELECT SerIva FROM Series WHERE SerCod = ?1");
    sqlite3_stmt* almacen = c.prepara("SELECT AlmIva FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
    sqlite3_stmt* lineas = c.prepara("SELECT HisCan, HisPre, HisDto, HisImp, HisIva, HisAlm, HisRef, HisTLin, HisRec "
                                     "FROM Histo WHERE HisTip = 'C' AND HisDef = 'F' AND HisSer = "
                                     "?1 AND HisPer = ?2 AND HisDoc2 = ?3 ORDER BY HisFec, IdHis");
    // If several print rows carry the number, the order puts the highest AuxDef and then the
    // latest row first.
    sqlite3_stmt* neto = c.prepara("SELECT AuxNet FROM CabAux WHERE AuxUsu = 'PRUEBAS' AND AuxFac "
                                   "= ?1 ORDER BY AuxDef DESC, IdAux DESC");
    sqlite3_stmt* graba = c.prepara("UPDATE Factu SET FacDocum = ?1 WHERE IdFac = ?2");
    const auto leeColumnas = crudo::leeColumnas;
    // Reads every column of every row, so the cost of fetching is paid even where the values are
    // not used, and resets the statement so that it can be bound again.
    const auto leeTodo = [&](sqlite3_stmt* st) {
        while (sqlite3_step(st) == SQLITE_ROW)
            leeColumnas(st);
        sqlite3_reset(st);
    };
    const auto posicion = crudo::posicion;
    // SELECT * gives no fixed positions in the code, so they are looked up by name once, outside
    // the loop over the invoices.
    const int cCabEst = posicion(cabecera, "CabEst"), cCabFec = posicion(cabecera, "CabFec"),
              cCabPag = posicion(cabecera, "CabPag"), cCabEnv = posicion(cabecera, "CabEnv"),
              cCabFis = posicion(cabecera, "CabFis"), cCabDEsp = posicion(cabecera, "CabDEsp");
    TrazaSql traza(conPdf ? "raw+pdf" : "raw", c.db);
    for (auto _ : state) {
        QElapsedTimer reloj;
        reloj.start();
        const qint64 cpu = os::cpuDelHilo();
        qint64 nsPdf = 0, nsCpuPdf = 0;
        int hechas = 0;
        // The list is read to its end and the cursor reset before the loop, so no read of Factu is
        // open while its rows are updated.
        std::vector<sqlite3_int64> ids;
        while (sqlite3_step(marcadas) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(marcadas, 0));
        sqlite3_reset(marcadas);
        for (const sqlite3_int64 id : ids) {
            sqlite3_bind_int64(factura, 1, id);
            if (sqlite3_step(factura) != SQLITE_ROW) throw std::runtime_error("invoice");
            // Copied out before the reset below, after which the row's columns can no longer be
            // read.
            const std::string serie = col(factura, 0), numero = col(factura, 1),
                              cli = col(factura, 2), fecha = col(factura, 6);
            const double facNet = sqlite3_column_double(factura, 4);
            sqlite3_reset(factura);
            // The direct invoice's header checked before its print row is built.
            crudo::texto(existe, 1, serie);
            crudo::texto(existe, 2, cli);
            crudo::texto(existe, 3, numero);
            // The row found is not used afterwards; a missing header is caught by the second read,
            // inside the transaction.
            leeTodo(existe);
            // The user's print rows emptied in the transaction that fills them again.
            c.exec("BEGIN IMMEDIATE");
            crudo::corre(borra);
            crudo::texto(cabecera, 1, serie);
            crudo::texto(cabecera, 2, cli);
            crudo::texto(cabecera, 3, numero);
            // The cursor stays on this row until the reset further down, because the bindings of
            // the print row are taken straight from its columns.
            if (sqlite3_step(cabecera) != SQLITE_ROW) throw std::runtime_error("header");
            leeColumnas(cabecera);
            // The customer's early-payment % for the row.
            crudo::texto(cliente, 1, cli);
            leeTodo(cliente);
            // The row's fields from the header.
            crudo::texto(inserta, 1, col(cabecera, cCabEst));
            crudo::texto(inserta, 2, cli);
            crudo::texto(inserta, 3, numero);
            crudo::texto(inserta, 4, serie);
            // Binding the column's value keeps its type, including NULL, where passing through
            // text would turn a day number into a string.
            sqlite3_bind_value(inserta, 5, sqlite3_column_value(cabecera, cCabFec));
            crudo::texto(inserta, 6, fecha);
            crudo::texto(inserta, 7, col(cabecera, cCabPag));
            sqlite3_bind_value(inserta, 8, sqlite3_column_value(cabecera, cCabEnv));
            sqlite3_bind_value(inserta, 9, sqlite3_column_value(cabecera, cCabFis));
            sqlite3_bind_double(inserta, 11, sqlite3_column_double(cabecera, cCabDEsp));
            // From here on the header's columns are gone; everything the print row needs from them
            // has been bound above.
            sqlite3_reset(cabecera);
            // The totals: the series and the lines, then the row written with them.
            crudo::texto(serieSt, 1, serie);
            leeTodo(serieSt);
            crudo::texto(lineas, 1, serie);
            crudo::texto(lineas, 2, cli);
            crudo::texto(lineas, 3, numero);
            double base = 0;
            // New for each invoice, so an article is looked up once per invoice and not once per
            // run.
            std::set<std::pair<std::string, std::string>> almacenes;
            while (sqlite3_step(lineas) == SQLITE_ROW) {
                base += sqlite3_column_double(lineas, 3);
                // emplace reports whether the pair is new; lines that repeat a warehouse and
                // article cause no second read.
                if (almacenes.emplace(col(lineas, 5), col(lineas, 6)).second) {
                    crudo::texto(almacen, 1, col(lineas, 5));
                    crudo::texto(almacen, 2, col(lineas, 6));
                    leeTodo(almacen);
                }
            }
            sqlite3_reset(lineas);
            sqlite3_bind_double(inserta, 10, base);
            // With the template's line of 100 this gives a net of 121 and, below, 21 of VAT. The
            // rate is fixed because all template lines are at 21 %.
            sqlite3_bind_double(inserta, 12, base * 1.21);
            sqlite3_bind_double(inserta, 13, base * 0.21);
            crudo::corre(inserta);
            // The print row is committed before its net is read back for the amount check.
            c.exec("COMMIT");
            crudo::texto(neto, 1, numero);
            const double auxNet = crudo::corre(neto);
            // Half a cent of tolerance absorbs the binary rounding of products such as 100 * 1.21.
            // An invoice outside it is skipped and not counted, which the check after the loop
            // then reports.
            if (std::abs(auxNet - facNet) > 0.005) continue;
            // Customer C0007 in series A gives "FAC-C0007-A", followed by the invoice number and
            // ".PDF".
            const std::string documento = "FAC-" + cli + "-" + serie + numero + ".PDF";
            // The rendering stands between the amount check and the update of FacDocum, and
            // overwrites the same sample file each time. Its elapsed and CPU time are summed so
            // that they can be taken off the run.
            if (conPdf) {
                QElapsedTimer pdf;
                pdf.start();
                const qint64 cpuPdf = os::cpuDelHilo();
                QString error;
                if (!einvoice::ExportToPDF("Normal.Fac", pdfMuestra, &error))
                    state.SkipWithError("the sample PDF was not written");
                nsCpuPdf += os::cpuDelHilo() - cpuPdf;
                nsPdf += pdf.nsecsElapsed();
            }
            crudo::texto(graba, 1, documento);
            sqlite3_bind_int64(graba, 2, id);
            // Runs outside an explicit transaction, so SQLite commits it by itself: each invoice
            // costs two commits, the print row's and this one.
            crudo::corre(graba);
            ++hechas;
        }
        // Emptying the print rows is still part of the measured run, as the clock is read after
        // it.
        crudo::corre(borra);
        state.SetIterationTime(double(reloj.nsecsElapsed() - nsPdf) / 1e9);
        // The key must be the name of the registered function, as main looks the values up by it.
        bench::cpuBaseDatos()[conPdf ? "BM_ExportacionCrudaConPdf" : "BM_ExportacionCruda"].push_back(
            double(os::cpuDelHilo() - cpu - nsCpuPdf));
        if (hechas != kExportadas) state.SkipWithError("wrong number of invoices");
        traza.vuelca();
    }
    // Every statement prepared above is listed: SQLite does not close a connection that still has
    // open statements, so a new statement has to be added here too.
    crudo::cierra(
        c.db, {marcadas, factura, borra, existe, cabecera, inserta, cliente, serieSt, almacen, lineas, neto, graba});
    state.SetItemsProcessed(state.iterations() * kExportadas);
}

// A single iteration, because each call of the function starts from a fresh copy in which the
// 1,000 marks are still set; more samples come from repetitions.
BENCHMARK(BM_GenerarDatos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_GenerarDatosCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
// Manual time makes the library use the value given to SetIterationTime, from which the PDF time
// has been taken off.
BENCHMARK(BM_Exportacion)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
// Two thin functions over one body, so that each variant has a name of its own for the ratios and
// the CPU figures.
void BM_ExportacionCruda(benchmark::State& state) { exportacionCruda(state, false); }
void BM_ExportacionCrudaConPdf(benchmark::State& state) { exportacionCruda(state, true); }

BENCHMARK(BM_ExportacionCruda)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportacionCrudaConPdf)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    // The full application object is needed because the PDFs are drawn with Qt's fonts, and it has
    // to exist before the first of them.
    QApplication app(argc, argv);
    // Every message box is answered with OK, so no dialog can stop an unattended run. Set before
    // the template is built, as that already runs the engine.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    // Builds the 100,000 invoices up front; later calls only return the path.
    plantilla();
    bench::razon("Generar Datos del envío de facturas: 100.000 facturas del registro",
                 "BM_GenerarDatos", "BM_GenerarDatosCrudo");
    bench::razon("exportación a Gestión Documental: 1.000 facturas (base de datos)",
                 "BM_Exportacion", "BM_ExportacionCruda");
    bench::razon("exportación a Gestión Documental: 1.000 facturas (base de datos; raw con el mismo PDF entre "
                 "facturas)",
                 "BM_Exportacion", "BM_ExportacionCrudaConPdf");
    // The result is kept because the CPU and PDF lines can be printed only after the benchmarks
    // have filled their figures.
    const int r = bench::ejecuta(argc, argv);
    bench::imprimeCpu("exportación a Gestión Documental: 1.000 facturas (base de datos)", "BM_Exportacion",
               "BM_ExportacionCruda");
    bench::imprimeCpu("exportación a Gestión Documental: 1.000 facturas (base de datos; raw con el mismo PDF entre "
               "facturas)",
               "BM_Exportacion", "BM_ExportacionCrudaConPdf");
    // With no run of BM_Exportacion, for instance when a filter leaves it out, there is nothing to
    // average and the division by zero is avoided. Three runs adding up to 6,000,000,000 ns print
    // 2000 ms.
    if (g_corridas)
        std::printf("ficheros|exportación a Gestión Documental: 1.000 PDF|%.0f ms por corrida\n",
                    double(g_nsPdf) / double(g_corridas) / 1e6);
    return r;
}
