// A sight remittance of 10,000 marked collections of 2,000 customers (each collection its own
// invoice with two settlement rows): validation, file, schema check and stamping in one
// transaction (CreaRemesa), next to the same work with the rows done by raw SQLite statements
// on the same file (gathering the marked rows with their customers, building, checking and
// writing the same file, stamping each collection, lowering each customer's risk, closing
// each invoice and its settlements). The company also holds older invoices of another series
// with their settlements, so that taking back a small remittance shows whether its cost
// follows the remittance or the size of the invoices' and settlements' tables.
#include <benchmark/benchmark.h>

#include "Ratio.h"
#include "TrazaSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

#include <unistd.h>
#include <vector>

#include "CrudoSqlite.h"
#include "db/Catalogo.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/db/Recordset.h"
#include "receivables/Remesas.h"
#include "shell/Identificadores.h"
#include "support/EngineFixture.h"

namespace {

// Spread evenly over the customers: 10,000 / 2,000 gives five collections of 100 each. The
// benchmark names in main carry this figure written by hand ("/10000"), so a change here has to be
// made there too.
constexpr int kCobros = 10000;
constexpr int kClientes = 2000;
// Also written by hand in main, as the "/100" of the small cancellation's names.
constexpr int kRemesaPequena = 100;
// An unset, non-numeric or non-positive variable falls back to 61, an odd count whose median is
// one real measurement. Initialised ahead of the BENCHMARK registrations below, which read it
// during static initialisation of this same file.
const int kRepeticionesPequena = [] {
    const int n = qEnvironmentVariableIntValue("REMESAS_REPETICIONES");
    return n > 0 ? n : 61;
}();
// Older collected invoices of series B, each with two settlement rows.
const int kHistoricas = [] {
    // Each one adds an invoice and two settlements: by default 90,000 invoices and 180,000
    // settlement rows that no remittance here touches.
    const int n = qEnvironmentVariableIntValue("REMESAS_HISTORICAS");
    return n > 0 ? n : 90000;
}();
// Shared by all the benchmarks and built once by preparaEmpresa. main releases the company by
// hand; the temporary folder goes with the static objects.
std::unique_ptr<EmpresaMotor> g_empresa;
std::unique_ptr<QTemporaryDir> g_datos;

// Right-aligned in six characters with leading spaces, so 42 becomes four spaces and "42".
// Invoices, settlements and collections must all take their number from here, because the updates
// match them by equal text.
QString numero(int n) {
    return QStringLiteral("%1").arg(n, 6);
}

// Each benchmark calls this first, and only the first call does the work, so that any of them can
// be run alone through a filter. Later calls find the data as the previous benchmark left it,
// which is why each round goes through reinicia.
void preparaEmpresa() {
    if (g_empresa) return;
    g_empresa = std::make_unique<EmpresaMotor>();
    g_datos = std::make_unique<QTemporaryDir>();
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = g_datos->path();
    s.EmpresaActual = QStringLiteral("0001");
    // Both sides write their XML files in this folder, and QFile does not create missing folders
    // when it opens a file.
    QDir().mkpath(g_datos->filePath(QStringLiteral("Correo")));
    const QString empresas = g_datos->filePath(QStringLiteral("Empresas.mdb"));
    db::CreaBaseDatos(empresas, db::BaseDatos::Empresas);
    s.dbEmpresas = dao::Database::open(empresas);
    {
        // The block ends this recordset's life before the same table is opened again for the
        // session.
        dao::Recordset rs = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
        rs.addNew();
        rs["EmpCod"] = QStringLiteral("0001");
        rs["EmpNom"] = QStringLiteral("EMPRESA DE PRUEBAS, S.L.");
        rs["EmpDom"] = QStringLiteral("C/ MAYOR 5");
        rs["EmpPos"] = QStringLiteral("28001");
        rs["EmpPro"] = QStringLiteral("MADRID");
        rs["EmpCIF"] = QStringLiteral("B12345678");
        rs["EmpAno"] = QStringLiteral("2026");
        rs.update();
    }
    // The session keeps this recordset, sought to the company "0001" that has just been added, so
    // the row must exist before the seek.
    s.rsEmpresas = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
    s.rsEmpresas.setIndex(QStringLiteral("EmpCodKey"));
    s.rsEmpresas.seek(QStringLiteral("="), QString(QStringLiteral("0001")));
    auto& db = engine::baseEmpresa();
    // A single transaction for the whole load: with the default sizes there are some 312,000
    // inserts, and committing them one by one would make the preparation far longer than the
    // measurements.
    dao::Transaction t(db);
    db.execute(QStringLiteral("INSERT INTO Series (SerCod, SerRF) VALUES ('A', 'N')"));
    // The last value is the creditor identifier: country, control digits worked out from the tax
    // number, "000" and the tax number. BM_RemesaVistaCrudo builds the same text for its file, so
    // both must change together.
    db.execute(QStringLiteral("INSERT INTO Bancos (BanCod, BanNom, BanIBAN, BanSWIFT, BanRef) VALUES "
                              "('B1', 'BANCO', 'ES7921000813610123456789', 'CAIXESBBXXX', ?)"),
               {QStringLiteral("ES") + shell::DigitosControlAcreedor(QStringLiteral("B12345678")) +
                QStringLiteral("000B12345678")});
    // Every customer starts with a risk of 100,000. A full remittance takes five collections of
    // 100 from each, leaving 99,500.
    for (int c = 1; c <= kClientes; ++c)
        db.execute(QStringLiteral("INSERT INTO Clientes (CliCod, CliPais, CliCriterio, CliNom, CliDni, CliDom, CliPos, "
                                  "CliPro, CliNPaisBan, CliIBAN, CliSWIFT, CliSEPA, CliRie3A) VALUES "
                                  "(?, 'E', 'N', ?, '12345678Z', 'CALLE MAYOR 1', '41001', 'SEVILLA', "
                                  "'ES ESPAÑA', 'ES9121000418450200051332', 'CAIXESBBXXX', 'CORE', "
                                  "100000)"),
                   {QStringLiteral("C%1").arg(c), QStringLiteral("CLIENTE %1").arg(c)});
    const QDate fecha(2026, 3, 10);
    for (int n = 1; n <= kCobros; ++n) {
        // Goes round the customers: collection 1 belongs to C2, 1999 to C2000, 2000 to C1 and 2001
        // to C2 again. Neighbouring collections therefore belong to different customers, and the
        // first 100 fall on 100 different ones.
        const QString cli = QStringLiteral("C%1").arg(1 + n % kClientes);
        db.execute(QStringLiteral("INSERT INTO Factu (FacTip, FacSer, FacCli, FacNum, FacFec, "
                                  "FacNet, FacPag, FacCob) VALUES ('C', 'A', ?, ?, ?, 100, 'GIRO', 'I')"),
                   {cli, numero(n), fecha});
        // Two settlements per invoice, told apart by agent. Closing or reopening an invoice
        // updates both with one statement, by series and number.
        for (const char* age : {"AG1", "AG2"})
            db.execute(QStringLiteral("INSERT INTO Liquida (LiqSer, LiqFac, LiqAge, LiqCob, LiqEst) "
                                      "VALUES ('A', ?, ?, 'I', 'P')"),
                       {numero(n), QString::fromLatin1(age)});
        // One collection for the whole amount of its invoice, so stamping it leaves nothing
        // pending on that invoice. State 'I', remittance '..' and a non-zero mark are the
        // conditions by which the raw query picks its rows; reinicia puts back these same values.
        db.execute(QStringLiteral("INSERT INTO Cobros (CobCli, CobSer, CobFac, CobFec, CobNet, "
                                  "CobRec, CobVto, CobImp, CobCom, CobEst, CobTip, CobRem, CobSEPA, "
                                  "CobMar) VALUES (?, 'A', ?, ?, 100, ?, ?, 100, 0, 'I', 'C', '..', "
                                  "'CORE', -1)"),
                   {cli, numero(n), fecha, numero(n), fecha.addDays(30)});
    }
    // The numbers repeat those of series A from 1 onwards, so only the series keeps these rows out
    // of the updates. They are already in state 'C' and have no collections.
    for (int n = 1; n <= kHistoricas; ++n) {
        db.execute(QStringLiteral("INSERT INTO Factu (FacTip, FacSer, FacCli, FacNum, FacFec, "
                                  "FacNet, FacPag, FacCob) VALUES ('C', 'B', ?, ?, ?, 100, 'GIRO', 'C')"),
                   {QStringLiteral("C%1").arg(1 + n % kClientes), numero(n), fecha.addYears(-1)});
        for (const char* age : {"AG1", "AG2"})
            db.execute(QStringLiteral("INSERT INTO Liquida (LiqSer, LiqFac, LiqAge, LiqCob, LiqEst) "
                                      "VALUES ('B', ?, ?, 'C', 'P')"),
                       {numero(n), QString::fromLatin1(age)});
    }
    t.commit();
}

// Back to pending collections of series A, the first `marcados` of them marked.
void reinicia(int marcados = kCobros) {
    // Called with the timing paused. It commits before returning, since a write transaction left
    // open on this connection would keep the raw connection from starting its own on the same
    // file.
    auto& db = engine::baseEmpresa();
    dao::Transaction t(db);
    // Needs no series filter: preparaEmpresa gives collections to series A alone.
    db.execute(QStringLiteral("UPDATE Cobros SET CobEst = 'I', CobRem = '..', CobMar = -1, CobBan = ''"));
    // Relies on IdCob running from 1 in the order of insertion: with 100 marked, collections 101
    // to 10,000 lose the mark.
    if (marcados < kCobros)
        db.execute(QStringLiteral("UPDATE Cobros SET CobMar = 0 WHERE IdCob > ?"), {marcados});
    // Sets the risk outright instead of adding back what was taken, so the result is the same
    // whether the previous round created a remittance, cancelled it or stopped halfway.
    db.execute(QStringLiteral("UPDATE Clientes SET CliRie3A = 100000"));
    // Limited to series A, which leaves the older invoices and their settlements as collected
    // ones.
    db.execute(QStringLiteral("UPDATE Factu SET FacCob = 'I' WHERE FacSer = 'A'"));
    db.execute(QStringLiteral("UPDATE Liquida SET LiqCob = 'I' WHERE LiqSer = 'A'"));
    t.commit();
}

void BM_RemesaVista(benchmark::State& state) {
    // Outside the loop, so that building the company never enters the timing.
    preparaEmpresa();
    int vuelta = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reinicia();
        receivables::PeticionRemesa p;
        p.serie = QStringLiteral("A");
        p.banco = QStringLiteral("B1");
        p.fechaCon = QDate(2026, 5, 7);
        p.fechaCar = QDate(2026, 5, 12);
        // Moves one second per round, from 09:00:01. The counter starts again with each
        // repetition, which is a new call of this function.
        p.hora = QTime(9, 0, 0).addSecs(++vuelta);
        p.fichero = g_datos->filePath(QStringLiteral("Correo/0001.XML"));
        state.ResumeTiming();
        const receivables::ResultadoRemesa r = receivables::CreaRemesa(p);
        // A run that takes fewer collections would look fast, so any count other than the 10,000
        // is reported as an error with the program's own message.
        if (r.efectos != kCobros) state.SkipWithError(qPrintable(QStringLiteral("efectos: %1 %2").arg(r.efectos).arg(r.error)));
        benchmark::DoNotOptimize(r.importe);
    }
}

void BM_RemesaVistaCrudo(benchmark::State& state) {
    preparaEmpresa();
    // A second connection to the company's file, opened outside the timing. Preparing the
    // statements does count, as it happens inside the timed part of each round.
    crudo::Crudo c;
    c.abre(g_empresa->ruta());
    for (auto _ : state) {
        state.PauseTiming();
        reinicia();
        state.ResumeTiming();
        // Takes the write lock at once instead of at the first update. From here to COMMIT
        // everything is one transaction, the XML file included.
        c.exec("BEGIN IMMEDIATE");
        // The columns are read below by position, so adding or moving one means renumbering the
        // reads: 18 is CliIBAN and 20 is CliSWIFT, with CliIBANEX between them. The left join
        // keeps a collection whose customer does not exist, with its customer columns null.
        sqlite3_stmt* q = c.prepara(
            "SELECT IdCob, CobCli, CobSer, CobFac, CobRec, CobSEPA, CobEst, CobFec, CobVto, CobImp, "
            "CobCom, CliCod, CliDni, CliNom, CliDom, CliPos, CliPro, CliNPaisBan, CliIBAN, CliIBANEX, "
            "CliSWIFT, CliSWIFTEX, CliMandato, CliFechaMandato FROM Cobros LEFT JOIN Clientes ON "
            "Cobros.CobCli = Clientes.CliCod WHERE CobSer = 'A' AND CobMar <> 0 AND CobEst = 'I' AND "
            "CobRem = '..' AND CobSEPA = 'CORE' ORDER BY CobSer, CobCli, CobFac, IdCob");
        sqlite3_stmt* cobro = c.prepara(
            "UPDATE Cobros SET CobEst = 'C', CobBan = 'B1', CobMar = 0, CobRem = ? WHERE IdCob = ?");
        sqlite3_stmt* cliente = c.prepara("UPDATE Clientes SET CliRie3A = CliRie3A - ? WHERE CliCod = ?");
        // Counts what is left pending on an invoice, so it gives the right answer only once the
        // collections of the remittance have been stamped.
        sqlite3_stmt* pendientes = c.prepara(
            "SELECT COUNT(*) FROM Cobros WHERE CobSer = ? AND CobCli = ? AND CobFac = ? AND CobEst = 'I'");
        sqlite3_stmt* facturaC = c.prepara(
            "UPDATE Factu SET FacCob = 'C' WHERE FacTip = 'C' AND FacSer = ? AND FacCli = ? AND FacNum = ?");
        sqlite3_stmt* liquida = c.prepara("UPDATE Liquida SET LiqCob = 'C' WHERE LiqSer = ? AND LiqFac = ?");
        // What the updates need after the query has been finalized. It owns its strings, because
        // the text SQLite hands out lasts only until the next step.
        struct Fila {
            sqlite3_int64 id;
            std::string cli, ser, fac;
            double imp;
        };
        std::vector<Fila> filas;
        QList<receivables::EfectoSepa> efectos;
        // Copies the column into a QString, and a null column gives a null QString. Usable only
        // while q is on a row.
        const auto txt = [q](int col) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, col)));
        };
        // Day zero of the stored dates, which are read as a count of days: 46091 gives 10 March
        // 2026. The conversion to qint64 drops any time of day.
        const QDate origen(1899, 12, 30);
        while (sqlite3_step(q) == SQLITE_ROW) {
            Fila f{sqlite3_column_int64(q, 0), reinterpret_cast<const char*>(sqlite3_column_text(q, 1)),
                   reinterpret_cast<const char*>(sqlite3_column_text(q, 2)),
                   reinterpret_cast<const char*>(sqlite3_column_text(q, 3)), sqlite3_column_double(q, 9)};
            receivables::EfectoSepa e;
            e.IdCob = f.id;
            e.CobCli = txt(1);
            e.CobSer = txt(2);
            e.CobFac = txt(3);
            e.CobRec = txt(4);
            e.CobSEPA = txt(5);
            e.CobEst = txt(6);
            e.CobFec = origen.addDays(qint64(sqlite3_column_double(q, 7)));
            e.CobVto = origen.addDays(qint64(sqlite3_column_double(q, 8)));
            e.CobImp = f.imp;
            e.CobCom = sqlite3_column_double(q, 10);
            e.CliCod = txt(11);
            e.CliDni = txt(12);
            e.CliNom = txt(13);
            e.CliDom = txt(14);
            e.CliPos = txt(15);
            e.CliPro = txt(16);
            e.CliNPaisBan = txt(17);
            e.CliIBAN = txt(18);
            e.CliSWIFT = txt(20);
            efectos.append(e);
            filas.push_back(std::move(f));
        }
        sqlite3_finalize(q);
        // The same file work as the program: built, checked against the schema, written.
        receivables::DatosRemesaSepa datos;
        // The same text that is stamped on the collections below as their remittance code, so file
        // and rows agree.
        datos.referencia = datos.mensaje = QStringLiteral("B12345678-2026-05-07-09:00:00");
        datos.fechaCon = QDate(2026, 5, 7);
        datos.fechaCar = QDate(2026, 5, 12);
        datos.hora = QTime(9, 0, 0);
        // Company and bank are given as literals equal to the rows inserted by preparaEmpresa; a
        // change there must be repeated here for both sides to write equivalent files.
        const QByteArray xml = receivables::EscribeSepa(
            {QStringLiteral("EMPRESA DE PRUEBAS, S.L."), QStringLiteral("C/ MAYOR 5"),
             QStringLiteral("28001"), QStringLiteral("MADRID"), QStringLiteral("B12345678")},
            {QStringLiteral("B1"), QStringLiteral("ES") + shell::DigitosControlAcreedor(QStringLiteral("B12345678")) +
                 QStringLiteral("000B12345678"), QStringLiteral("CAIXESBBXXX"),
             QStringLiteral("ES7921000813610123456789")},
            datos, efectos);
        // An empty answer means that the document fits the schema. The check is part of the timed
        // work.
        if (!receivables::ValidaEsquemaSepa(xml).isEmpty()) state.SkipWithError("schema");
        QFile fichero(g_datos->filePath(QStringLiteral("Correo/crudo.XML")));
        fichero.open(QIODevice::WriteOnly);
        fichero.write(xml);
        // The order matters: flush hands Qt's buffer to the system and fsync then forces it to
        // disk. The other way round, fsync would miss what was still in the buffer.
        fichero.flush();
        ::fsync(fichero.handle());
        fichero.close();
        // Gathers the amounts by customer while stamping, so that 10,000 collections end in 2,000
        // risk updates of 500 each.
        std::map<std::string, double> riesgos;
        for (const Fila& f : filas) {
            crudo::texto(cobro, 1, "B12345678-2026-05-07-09:00:00");
            sqlite3_bind_int64(cobro, 2, f.id);
            crudo::corre(cobro);
            riesgos[f.cli] += f.imp;
        }
        for (const auto& [cli, imp] : riesgos) {
            sqlite3_bind_double(cliente, 1, imp);
            crudo::texto(cliente, 2, cli);
            crudo::corre(cliente);
        }
        // A second pass, after every collection is stamped: an invoice with several collections in
        // the remittance would still show some pending if it were asked about during the first.
        for (const Fila& f : filas) {
            crudo::texto(pendientes, 1, f.ser);
            crudo::texto(pendientes, 2, f.cli);
            crudo::texto(pendientes, 3, f.fac);
            sqlite3_step(pendientes);
            const int n = sqlite3_column_int(pendientes, 0);
            // A statement that has returned a row must be reset before it can take new values, so
            // this comes ahead of the jump to the next collection.
            sqlite3_reset(pendientes);
            // An invoice with something still pending stays open, and so do its settlements. With
            // this data the count is 0 for each one.
            if (n > 0) continue;
            crudo::texto(facturaC, 1, f.ser);
            crudo::texto(facturaC, 2, f.cli);
            crudo::texto(facturaC, 3, f.fac);
            crudo::corre(facturaC);
            crudo::texto(liquida, 1, f.ser);
            crudo::texto(liquida, 2, f.fac);
            crudo::corre(liquida);
        }
        // SQLite refuses to close a connection that still has live statements, so all are
        // finalized in the round that prepared them.
        for (sqlite3_stmt* st : {cobro, cliente, pendientes, facturaC, liquida}) sqlite3_finalize(st);
        // Inside the timing, so the cost of making the changes durable is counted.
        c.exec("COMMIT");
    }
    sqlite3_close(c.db);
}

// A whole remittance taken back (AnulaRemesaCompleta), of 10,000 collections and of 100,
// next to the same updates done row by row with raw statements.
QString remesaHecha(int vuelta, int efectos) {
    // Both cancellation benchmarks get their remittance from here, made by the program itself, so
    // they undo the same rows. With `efectos` at 100 only the first 100 collections are marked and
    // go into it.
    reinicia(efectos);
    receivables::PeticionRemesa p;
    p.serie = QStringLiteral("A");
    p.banco = QStringLiteral("B1");
    p.fechaCon = QDate(2026, 5, 8);
    p.fechaCar = QDate(2026, 5, 12);
    // The program's benchmark counts from 1 (10:00:01) and the raw one from 1001 (10:16:41), so
    // the two never ask for the same hour.
    p.hora = QTime(10, 0, 0).addSecs(vuelta);
    p.fichero = g_datos->filePath(QStringLiteral("Correo/anular.XML"));
    return receivables::CreaRemesa(p).codigo;
}

void BM_AnulaRemesa(benchmark::State& state) {
    preparaEmpresa();
    int vuelta = 0;
    for (auto _ : state) {
        // Making the remittance and starting the trace stay out of the timing; only the
        // cancellation itself is measured.
        state.PauseTiming();
        const QString codigo = remesaHecha(++vuelta, int(state.range(0)));
        TrazaSql traza("ours", engine::baseEmpresa().impl()->db);
        state.ResumeTiming();
        const int n = receivables::AnulaRemesaCompleta(codigo);
        state.PauseTiming();
        traza.vuelca();
        state.ResumeTiming();
        // The remittance size comes from the benchmark's Arg, and the cancellation must report
        // exactly that many collections.
        if (n != state.range(0)) state.SkipWithError("anuladas");
    }
}

// The raw cancellation's timed part in a function of its own, so that a profiler can count it
// alone (`--toggle-collect='*anulacionCruda(*'`; ours: `receivables::AnulaRemesaCompleta(*)`).
volatile int vueltasAnulacion = 0;
[[gnu::noinline]] void anulacionCruda(const std::function<void()>& f) {
    f();
    // The volatile write after the call leaves this function something to do once f returns, so
    // the call cannot become a tail call that drops this frame from the profile.
    vueltasAnulacion = vueltasAnulacion + 1;
}

void BM_AnulaRemesaCrudo(benchmark::State& state) {
    preparaEmpresa();
    crudo::Crudo c;
    c.abre(g_empresa->ruta());
    int vuelta = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string codigo = remesaHecha(++vuelta, int(state.range(0))).toStdString();
        TrazaSql traza("raw", c.db);
        state.ResumeTiming();
        // Captures by reference, which holds because the function runs before anulacionCruda
        // returns, with `c` and `codigo` still alive.
        anulacionCruda([&] {
            c.exec("BEGIN IMMEDIATE");
            // The query is stepped while its own rows are updated; a collection already handled
            // carries '..' and no longer meets the condition.
            sqlite3_stmt* q = c.prepara("SELECT IdCob, CobCli, CobSer, CobFac, CobRec, CobVto, CobImp, "
                                        "CobCom FROM Cobros WHERE CobRem = ? ORDER BY IdCob");
            crudo::texto(q, 1, codigo);
            sqlite3_stmt* cobro = c.prepara("UPDATE Cobros SET CobEst = 'I', CobRem = '..', CobMar = 0 WHERE IdCob = ?");
            sqlite3_stmt* recibo = c.prepara(
                "UPDATE Recibos SET RecVto = ?, RecImp = ? WHERE RecSer = ? AND RecCli = ? AND RecRec = ?");
            // The customer's risk read and written back, as its posting does.
            sqlite3_stmt* leeCliente = c.prepara("SELECT rowid, CliRie3A FROM Clientes WHERE CliCod = ?");
            sqlite3_stmt* cliente = c.prepara("UPDATE Clientes SET CliRie3A = ? WHERE rowid = ?");
            // Whether the invoice is a fully collected cash-on-delivery one (its net goes back to
            // the carrier's pending block), asked before it leaves the collected state.
            sqlite3_stmt* contra = c.prepara(
                "SELECT IdFac FROM Factu WHERE FacTip = 'C' AND FacSer = ? AND FacCli = ? AND FacNum = ? AND "
                "FacCob = 'C' AND FacPag = 'CONTRA'");
            // No count of pending collections is needed here, unlike when closing: one collection
            // back to pending is enough for the invoice to stop being fully collected.
            sqlite3_stmt* factura = c.prepara(
                "UPDATE Factu SET FacCob = 'I' WHERE FacTip = 'C' AND FacSer = ? AND FacCli = ? AND FacNum = ?");
            sqlite3_stmt* liquida = c.prepara("UPDATE Liquida SET LiqCob = 'I' WHERE LiqSer = ? AND LiqFac = ?");
            std::map<std::string, double> riesgos;
            while (sqlite3_step(q) == SQLITE_ROW) {
                const auto t = [q](int col) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, col))); };
                sqlite3_bind_int64(cobro, 1, sqlite3_column_int64(q, 0));
                crudo::corre(cobro);
                sqlite3_bind_double(recibo, 1, sqlite3_column_double(q, 5));
                // The receipt gets back amount plus CobCom, whereas the risk below adds up the
                // amount alone. Here CobCom is 0, so both are 100.
                sqlite3_bind_double(recibo, 2, sqlite3_column_double(q, 6) + sqlite3_column_double(q, 7));
                crudo::texto(recibo, 3, t(2));
                crudo::texto(recibo, 4, t(1));
                crudo::texto(recibo, 5, t(4));
                crudo::corre(recibo);
                riesgos[t(1)] += sqlite3_column_double(q, 6);
                // The invoices loaded here are all paid by 'GIRO', so this finds none; it runs for
                // the cost of asking, and its result is not used.
                crudo::texto(contra, 1, t(2));
                crudo::texto(contra, 2, t(1));
                crudo::texto(contra, 3, t(3));
                crudo::corre(contra);
                crudo::texto(factura, 1, t(2));
                crudo::texto(factura, 2, t(1));
                crudo::texto(factura, 3, t(3));
                crudo::corre(factura);
                crudo::texto(liquida, 1, t(2));
                crudo::texto(liquida, 2, t(3));
                crudo::corre(liquida);
            }
            // One posting per customer: the large remittance gathers into 2,000 of 500 each, while
            // the small one still needs 100 of 100 each, as no customer repeats in it.
            for (const auto& [cli, imp] : riesgos) {
                crudo::texto(leeCliente, 1, cli);
                crudo::postea(leeCliente, cliente, {imp});
            }
            // Includes q, which stayed open through the whole loop.
            for (sqlite3_stmt* st : {q, cobro, recibo, leeCliente, cliente, contra, factura, liquida})
                sqlite3_finalize(st);
            c.exec("COMMIT");
        });
        state.PauseTiming();
        traza.vuelca();
        state.ResumeTiming();
    }
    sqlite3_close(c.db);
}

} // namespace

// The small remittance takes a few milliseconds: more repetitions, so that its median is not
// one moment's load.
BENCHMARK(BM_AnulaRemesa)->Arg(kCobros)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
// One iteration per repetition makes each cancellation a sample of its own for the median. Real
// time is used because waiting for the disk does not show in processor time.
BENCHMARK(BM_AnulaRemesa)->Arg(kRemesaPequena)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepeticionesPequena);
BENCHMARK(BM_AnulaRemesaCrudo)->Arg(kCobros)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
// The same number of repetitions as the program's side, so both medians rest on equally many
// samples.
BENCHMARK(BM_AnulaRemesaCrudo)->Arg(kRemesaPequena)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepeticionesPequena);
BENCHMARK(BM_RemesaVista)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RemesaVistaCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Each call pairs a benchmark of the program with its raw counterpart by name, so renaming a
    // function means changing its text here. The pairs are given before ejecuta runs.
    bench::razon("remesa a la vista de 10.000 efectos de 2.000 clientes", "BM_RemesaVista",
                 "BM_RemesaVistaCrudo");
    // All the settlement rows in the table, two per invoice: 180,000 older ones and 20,000 of
    // series A make 200,000 by default.
    const std::string historicas = std::to_string(2 * kHistoricas + 2 * kCobros);
    bench::razon("anular entera una remesa de 10.000 efectos (" + historicas + " liquidaciones)",
                 "BM_AnulaRemesa/10000", "BM_AnulaRemesaCrudo/10000");
    bench::razon("anular entera una remesa de 100 efectos (" + historicas + " liquidaciones)",
                 "BM_AnulaRemesa/100", "BM_AnulaRemesaCrudo/100");
    const int r = bench::ejecuta(argc, argv);
    // Releases the company while the application object still exists; left to static destruction,
    // it would go after `app`.
    g_empresa.reset();
    return r;
}
