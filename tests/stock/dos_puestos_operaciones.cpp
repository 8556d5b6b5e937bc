// The mass stock operations with two workstations as real processes on one company: a price
// change over a warehouse while the other workstation posts sale lines on its rows (every price
// changed once, every posting kept); one count at a time; and runs killed at random points, then
// run again (nothing changed twice, nothing left half done, the database opens).

#include <QtTest>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/LineasDocumento.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "stock/InventarioConjunto.h"
#include "stock/OperacionesStock.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Each test fills a fresh company, starts copies of this program with --hijo, and afterwards
// checks stock rows, movements and prices in the database they worked on. In a child, main opens
// the company and hands over to ventas, precios or corre, which work through the shared
// db::sesion(); cuenta only needs the path for its hold. Children tell the parent how they did
// through exit codes, or through a first line on standard output that marks the moment from which
// they may be killed. The tests with kills then repeat the operation in the parent and expect the
// figures of a single run.
constexpr int kArticulos = 40;
// More notes than articles: the 60 notes go over the 40 articles in turn, so ART000 to ART019 sell
// two units and ART020 to ART039 one.
constexpr int kNotas = 60;
const QDate kFecha = QDate::currentDate();

// Three digits, since the kill tests create 400 articles; ART007 still sorts before ART010.
QString articulo(int i) { return QStringLiteral("ART%1").arg(i, 3, 10, QLatin1Char('0')); }

// The kill tests ask for 400 articles to give the operation more rows to be interrupted in; the
// count test needs just one.
void prepara(const QString& ruta, int articulos = kArticulos) {
    EmpresaMotor e(ruta);
    e.alta("Familias", {{"FamCod", "F1"}});
    e.alta("NomAlm", {{"NAlmCod", "A"}});
    e.alta("Clientes", {{"CliCod", "OPE1"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerInt", "     1"}});
    // Puts all the article inserts into one transaction, so nothing is committed row by row.
    dao::Transaction t(db::sesion().dbEmpresa);
    for (int i = 0; i < articulos; ++i) {
        e.alta("Articulo", {{"ArtCod", articulo(i)}, {"ArtFam", "F1"}, {"ArtBul", 1.0}, {"ArtNom", articulo(i)}});
        e.alta("Almacen", {{"AlmCod", "A"}, {"AlmArt", articulo(i)}, {"AlmSer", "N"}, {"AlmCon", 1},
                           {"AlmSAct", 1000.0}, {"AlmPreM", 1.25}, {"AlmPreV", 10.0}});
        // The opening movement of 1000 equals the stock of the row above, and each article ends up
        // with exactly one row in Articulo, Almacen and Histo. The checks after "borra" depend on
        // that.
        e.alta("Histo", {{"HisAlm", "A"}, {"HisRef", articulo(i)}, {"HisTMov", "A "}, {"HisFec", QDate(kFecha.year(), 1, 1)},
                         {"HisCan", 1000.0}});
    }
    t.commit();
}

// The ranges from "" to "zzzzzz" take in every article and family used here, and A to A limits the
// change to one warehouse. A price of 10 becomes 11.
stock::ParametrosPrecios diezPorCiento() {
    stock::ParametrosPrecios p;
    p.codigos = {"A", "A"};
    p.articulos = {"", "zzzzzz"};
    p.familias = {"", "zzzzzz"};
    p.porcentaje = 10.0f;
    return p;
}

// Child "ventas": `kNotas` internal notes, each with one sale line of 1 unit, over the articles.
int ventas(qint64 salida) {
    // The low three bits of the style say which buttons the box has. Retry/Cancel is answered with
    // Retry, so a sale that meets a held row tries again instead of giving up; any other box gets
    // OK.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    db::sesion().ProgramaActivo = "PINTERNO";
    ContextoDocumento ctx = contextoDocumento("PINTERNO", "A", "01");
    ctx.tipo = "I";
    ctx.tipoTercero = "O";
    ClaseEditor clase;
    clase.HisLin = "INT";
    clase.palabra = "INT";
    clase.movimientoPorLinea = true;
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
    for (int n = 0; n < kNotas; ++n) {
        CabeceraDocumento cab;
        cab.CabTip = "I";
        cab.CabDef = "A";
        cab.CabEst = "A";
        cab.CabSer = "01";
        cab.CabPer = "OPE1";
        // The note number is read from the series again on each pass, not counted in this loop.
        dao::Recordset q = baseEmpresa().openRecordset("SELECT SerInt FROM Series WHERE SerCod = '01'",
                                                       dao::RecordsetType::Snapshot);
        cab.CabNum = q["SerInt"].toString();
        cab.CabFec = kFecha;
        cab.CabPre = kFecha;
        LineaDocumento l;
        l.linea.HisTLin = "1";
        l.linea.HisTMov = "SV";
        l.linea.HisAlm = "A";
        // Wraps round after 40: notes 5 and 45 both sell ART005.
        l.linea.HisRef = articulo(n % kArticulos);
        l.linea.HisCan = 1;
        // Any other result stops the child with 2, so a line that was not posted fails the test at
        // once.
        if (GrabaLineaInterna(ctx, cab, l, {}, clase) != ResultadoLinea::Grabada) return 2;
    }
    return 0;
}

// Child "precios": the change of +10 % over warehouse A, tried again while a row is held.
int precios(qint64 salida) {
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
    // Sleeps 5 ms after each refusal and gives up with 4 after 2000 of them, at least 10 s of
    // waiting. Trying again is only right if a refused run left no price changed; otherwise some
    // rows would go from 11 to 12.1, which the parent's price check would catch.
    for (int intento = 0; intento < 2000; ++intento) {
        try {
            // A run that completes must report all 40 rows; any other number ends the child with
            // 2.
            return stock::ProcesoCboPrecios(db::sesion().dbEmpresa, stock::CambioPrecio::ModPre, diezPorCiento()).filas
                           == kArticulos
                       ? 0
                       : 2;
        } catch (const dao::DaoError&) {
            QThread::msleep(5);
        }
    }
    return 4;
}

// Child "cuenta": holds the count of the company until killed.
int cuenta(const QString& ruta) {
    stock::CerrojoConjunto c(ruta, stock::kCerrojoRegularizacion);
    if (!c.intenta()) return 2;
    // Written after the hold is taken and flushed at once, so the parent, which waits for output,
    // knows the hold is in place. If the hold was refused, the child has already ended without a
    // word.
    QTextStream(stdout) << "contando\n" << Qt::flush;
    for (;;) QThread::msleep(50);
}

// Child "corre": one run of an operation, to be killed at some point of it.
int corre(const QString& operacion) {
    // Tells the parent that start-up is over and the company is open, so the random delay before
    // the kill counts from the operation itself.
    QTextStream(stdout) << "empieza\n" << Qt::flush;
    const auto& db = db::sesion().dbEmpresa;
    if (operacion == "precios")
        stock::ProcesoCboPrecios(db, stock::CambioPrecio::ModPre, diezPorCiento());
    else if (operacion == "regulariza")
        stock::ActualizaRegularizacion(db, "A", kFecha, "OP1");
    else if (operacion == "recodifica")
        stock::RecodificaAlmacenes(db, {"A", "B", {"", "zzzzzz"}});
    else if (operacion == "minimo")
        stock::ProcesoCboStock(db, {"A", {"", "zzzzzz"}, {"", "zzzzzz"}, 1, 3, 50.0f});
    else if (operacion == "borra")
        stock::BorraArticulos(db, {{"", "zzzzzz"}, {"", "zzzzzz"}});
    else if (operacion == "copia") {
        stock::ParametrosCopiaAlmacen p;
        p.origen = "A";
        p.destino = "C";
        p.articulos = {"", "zzzzzz"};
        p.familias = {"", "zzzzzz"};
        p.datos.fill(true);
        p.fecha = kFecha;
        p.operador = "OP1";
        stock::ProcesoCopiaAlma(db, p);
    }
    return 0;
}

// The child's standard output stays on a pipe for the parent to wait on; only the error output is
// passed through.
QProcess* lanza(QObject* padre, const QStringList& args) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), QStringList{"--hijo"} + args);
    return p;
}

// Runs `operacion` in a child and kills it after a random time inside its run.
void mataDurante(QObject* padre, const QString& ruta, const QString& operacion) {
    QProcess* p = lanza(padre, {ruta, "corre", operacion});
    QVERIFY(p->waitForReadyRead(30000));
    // From 0 to 59 ms, so the kill may come before the first change, in the middle, or after the
    // end. The checks that follow must accept all three.
    QThread::msleep(QRandomGenerator::global()->bounded(60));
    // The id of an ended process is 0, and signalling 0 would hit the test's own process group.
    if (p->state() != QProcess::NotRunning) ::kill(p->processId(), SIGKILL);
    QVERIFY(p->waitForFinished(30000));
}

}  // namespace

class TestDosPuestosOperaciones : public QObject {
    Q_OBJECT
private slots:
    void preciosMientrasSeVende() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 800;
        QProcess* v = lanza(this, {ruta, "ventas", QString::number(salida)});
        // The price change starts 150 ms after the sales, so that it meets notes being posted.
        // Both children open the company before they wait, which keeps start-up time out of it.
        QProcess* p = lanza(this, {ruta, "precios", QString::number(salida + 150)});
        for (QProcess* h : {v, p}) {
            QVERIFY(h->waitForFinished(300000));
            QCOMPARE(h->exitStatus(), QProcess::NormalExit);
            QCOMPARE(h->exitCode(), 0);
        }
        EmpresaMotor e(ruta);
        for (const QVariantMap& f : e.consulta("SELECT AlmArt, AlmPreV, AlmSAct FROM Almacen WHERE AlmCod = 'A'")) {
            // Exactly one change: 10 would be a row passed over, 12.1 one raised twice.
            QCOMPARE(f.value("AlmPreV").toDouble(), 11.0);
            // Every article is sold at least once, so the sum always has rows. ART005 should stand
            // at 998 and ART025 at 999; a stock figure overwritten by the price change would
            // differ.
            const double vendido = e.consulta("SELECT SUM(HisCan) AS s FROM Histo WHERE HisTMov = 'SV' AND HisRef = ?",
                                              {f.value("AlmArt")})
                                       .first()
                                       .value("s")
                                       .toDouble();
            QCOMPARE(f.value("AlmSAct").toDouble(), 1000.0 - vendido);
        }
        // Catches a note lost whole, movement and stock together, which the comparison row by row
        // would not notice.
        QCOMPARE(e.consulta("SELECT SUM(HisCan) AS s FROM Histo WHERE HisTMov = 'SV'").first().value("s").toDouble(),
                 double(kNotas));
    }

    void unaCuentaALaVez() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta, 1);
        QProcess* c = lanza(this, {ruta, "cuenta"});
        // Fails if the child could not take the hold, because it then ends without writing
        // anything.
        QVERIFY(c->waitForReadyRead(30000));
        stock::CerrojoConjunto yo(ruta, stock::kCerrojoRegularizacion);
        // Refused while the child lives; the same object tries again after the kill.
        QVERIFY(!yo.intenta());
        ::kill(c->processId(), SIGKILL);
        QVERIFY(c->waitForFinished(30000));
        QVERIFY(yo.intenta());  // the dead workstation holds nothing
    }

    // Each run killed at a random point, then run again to its end: the figures are those of
    // exactly one whole run.
    void matadosYRepetidos() {
        for (const char* operacion : {"precios", "regulariza", "recodifica", "copia", "minimo", "borra"}) {
            for (int vuelta = 0; vuelta < 3; ++vuelta) {
                // A new folder for each round, so no round inherits what an earlier kill left
                // behind.
                QTemporaryDir dir;
                const QString ruta = dir.filePath("gesvornw.mdb");
                prepara(ruta, 400);
                // This operation works from rows prepared beforehand. The counted stock is set to
                // 7, far from the stored 1000, so a row of warehouse A showing 7 has been applied.
                // The block closes the company before the child opens it.
                if (QByteArray(operacion) == "regulariza") {
                    EmpresaMotor e(ruta);
                    QCOMPARE(stock::PreparaRegularizacion(db::sesion().dbEmpresa, "A"), 400);
                    db::sesion().dbEmpresa.execute("UPDATE Almacen SET AlmSAct = 7 WHERE AlmCod = '@REGUL'");
                }
                if (QByteArray(operacion) == "minimo") {
                    EmpresaMotor e(ruta);
                    // The mean of 10, 20 and 15 is 15, and 50 % more is 22.5; the checks below
                    // expect 22 in AlmSMin. Starting from 1 tells an untouched row from a finished
                    // one.
                    db::sesion().dbEmpresa.execute("UPDATE Almacen SET AlmUS1 = 10, AlmUS2 = 20, AlmUS3 = 15, AlmSMin = 1");
                }
                mataDurante(this, ruta, operacion);
                EmpresaMotor e(ruta);  // the database opens
                // Meant for queries with a single figure: it takes the only column of the only
                // row.
                const auto cuenta = [&](const char* sql) { return e.consulta(sql).first().first().toInt(); };
                const QString op = QString::fromLatin1(operacion);
                if (op == "precios") {
                    const int cambiadas = cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmPreV = 11");
                    // The price change must be all or nothing, so any number between 0 and 400 is
                    // a half-done run.
                    QVERIFY2(cambiadas == 0 || cambiadas == 400, qPrintable(QString::number(cambiadas)));
                    // Repeated only if nothing was changed, because a second run over finished
                    // rows would raise 11 to 12.1.
                    if (cambiadas == 0)
                        stock::ProcesoCboPrecios(db::sesion().dbEmpresa, stock::CambioPrecio::ModPre, diezPorCiento());
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmPreV = 11"), 400);
                } else if (op == "regulariza") {
                    // Every article applied has its movement and no work row; the others the
                    // opposite.
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = 'A' AND AlmSAct = 7"),
                             cuenta("SELECT COUNT(*) FROM Histo WHERE HisTMov = 'RA'"));
                    // Here a partial result is allowed, since each article is applied as a unit of
                    // its own: 150 movements must leave 250 work rows.
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisTMov = 'RA'")
                                 + cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@REGUL'"),
                             400);
                    // Run whatever the kill left, as it should take up only the work rows that
                    // remain. An article applied twice would push the movements above 400.
                    stock::ActualizaRegularizacion(db::sesion().dbEmpresa, "A", kFecha, "OP1");
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisTMov = 'RA'"), 400);
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = 'A' AND AlmSAct = 7"), 400);
                } else if (op == "recodifica") {
                    const int movidas = cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = 'B'");
                    QVERIFY(movidas == 0 || movidas == 400);
                    // Stock rows and their movements must change warehouse together; rows under B
                    // with history still under A would be a torn run.
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisAlm = 'B'"), movidas);
                    if (movidas == 0) stock::RecodificaAlmacenes(db::sesion().dbEmpresa, {"A", "B", {"", "zzzzzz"}});
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisAlm = 'B'"), 400);
                } else if (op == "minimo") {
                    const int hechas = cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmSMin = 22");
                    QVERIFY(hechas == 0 || hechas == 400);
                    // Repeated even after a complete run: the result comes from the AlmUS figures,
                    // so it must be 22 again and not grow.
                    stock::ProcesoCboStock(db::sesion().dbEmpresa, {"A", {"", "zzzzzz"}, {"", "zzzzzz"}, 1, 3, 50.0f});
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmSMin = 22"), 400);
                } else if (op == "borra") {
                    // An article goes whole: its stock row, its opening and itself, or none.
                    const int articulos = cuenta("SELECT COUNT(*) FROM Articulo");
                    // With one row per article in each table, equal counts mean that no article
                    // lost only part of its rows.
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen"), articulos);
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo"), articulos);
                    // Removes whatever the kill left over; after a complete first run there is
                    // nothing to delete and the counts are already 0.
                    stock::BorraArticulos(db::sesion().dbEmpresa, {{"", "zzzzzz"}, {"", "zzzzzz"}});
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo"), 0);
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo"), 0);
                } else {
                    // Every created row has exactly its opening movement.
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = 'C'"),
                             cuenta("SELECT COUNT(*) FROM Histo WHERE HisAlm = 'C'"));
                    // Unlike the copy in corre, this one leaves datos and operador as they are by
                    // default, which the checks can ignore because they count rows and do not look
                    // at their contents.
                    stock::ParametrosCopiaAlmacen p;
                    p.origen = "A";
                    p.destino = "C";
                    p.articulos = {"", "zzzzzz"};
                    p.familias = {"", "zzzzzz"};
                    p.fecha = kFecha;
                    stock::ProcesoCopiaAlma(db::sesion().dbEmpresa, p);
                    // Rows already copied before the kill must not be copied again, so the total
                    // is 400 wherever the first run stopped.
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = 'C'"), 400);
                    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisAlm = 'C'"), 400);
                }
            }
        }
    }
};

int main(int argc, char** argv) {
    // The path comes before the mode here, and the operation or start time follows as a fifth
    // argument where the mode needs one.
    if (argc >= 4 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        const QString ruta = QString::fromLocal8Bit(argv[2]);
        const QString modo = QString::fromLocal8Bit(argv[3]);
        // Handled before the company is opened, since this child only has to keep its hold.
        if (modo == "cuenta") return cuenta(ruta);
        // Stays open until the chosen mode returns; those functions reach the database through the
        // session and not through a parameter.
        EmpresaMotor e(ruta);
        if (modo == "ventas" && argc >= 5) return ventas(QByteArray(argv[4]).toLongLong());
        if (modo == "precios" && argc >= 5) return precios(QByteArray(argv[4]).toLongLong());
        if (modo == "corre" && argc >= 5) return corre(QString::fromLocal8Bit(argv[4]));
        return 3;
    }
    QCoreApplication app(argc, argv);
    TestDosPuestosOperaciones t;
    return QTest::qExec(&t, argc, argv);
}

#include "dos_puestos_operaciones.moc"
