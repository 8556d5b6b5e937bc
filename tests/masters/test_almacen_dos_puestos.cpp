// Two workstations on one warehouse article. Another process posts 1,000 invoice exits of the
// row while the warehouse window saves it 100 times: the stock, the costs and the monthly
// blocks end as the postings left them. Two processes creating the same row at once, from the
// window and from the list's entry line: one row and one opening movement.
#include "MaestrosFixture.h"

#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "masters/FAlma.h"
#include "support/EngineFixture.h"

#include <QDateTime>
#include <QProcess>
#include <QTabWidget>
#include <QThread>

using namespace masters;

namespace {

// Runs this same executable as a second process on the test's company database, so that two
// processes write the same rows at once. The first argument picks the role: "--postea" and
// "--crea" run one worker and exit, anything else runs the Qt tests. A test prepares its window,
// starts the worker with a departure time slightly ahead, and both sides wait for that moment. The
// worker's exit code and the rows read back afterwards decide the result.
constexpr int kLineas = 1000;

// Builds by hand the session that a worker needs, because it shares only the database file with
// the test process: path and key arrive as arguments. The database is assigned before AbreTablas
// is called.
void abreEmpresa(const QString& ruta, const QString& clave) {
    db::reiniciaSesion();
    db::Sesion& s = db::sesion();
    s.RutaBaseEmpresa = ruta;
    s.dbEmpresa = dao::Database::open(ruta, {.connect = ";PWD=" + clave});
    s.DecimalesImporte = s.DecimalesPrecio = s.DecimalesCantidad = "2";
    s.EjercicioActual = "2024";
    s.UsuarioActual = "OTRO";
    db::AbreTablas();
    // Nobody can answer a dialog in the worker. The low three bits of the style hold the button
    // set: Retry/Cancel gets Retry, so the operation is tried again, and the others get OK.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
}

// Both processes read the same machine's clock, so they leave together without any other signal. A
// time already past returns at once.
void espera(qint64 salida) {
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
}

// The other workstation posts its exits of (A1, ART1).
int postea(const QString& ruta, const QString& clave, qint64 salida) {
    // The database is opened before the wait, so that its cost does not delay the first posting.
    abreEmpresa(ruta, clave);
    espera(salida);
    engine::LineaHisto l = lineaDeAlbaran();
    // One unit at 2.5 per posting: 1,000 of them add 1,000 units and an amount of 2,500 to the
    // month.
    l.HisCan = 1;
    l.HisPre = 2.5;
    l.HisImp = 2.5;
    l.HisMed = 1.25;
    engine::ContextoContable ctx;
    ctx.programa = "PCABECE";
    ctx.modoRiesgo = -1;
    // The first posting refused ends the worker with code 2, which the test sees as a failed exit
    // code.
    for (int i = 0; i < kLineas; ++i)
        if (!engine::ContabilizaLinea(l, 1, 6, ctx)) return 2;
    return 0;
}

// The other workstation creates (01, NUEVO) with its opening, as the list's entry line does.
int crea(const QString& ruta, const QString& clave, qint64 salida) {
    abreEmpresa(ruta, clave);
    espera(salida);
    // Opens with 7 units at 2 while the window enters 12 at 3, so the stored quantity tells which
    // process won.
    Apertura a{"01", "NUEVO", "OTRO", QDate(2024, 1, 1), 7, 2};
    FAlma::GrabaAperturaYFila(a, [] {
        dao::Recordset r = db::sesion().dbEmpresa.openTable("Almacen");
        r.addNew();
        r.setValue("AlmCod", "01");
        r.setValue("AlmArt", "NUEVO");
        r.setValue("AlmSer", "N");
        r.setValue("AlmSIni", 7.0);
        r.setValue("AlmSAct", 7.0);
        r.setValue("AlmPreM", 2.0);
        r.update();
        return true;
    });
    // The result is 0 whoever wins: losing the race is a valid outcome, and the test judges by the
    // rows stored.
    return 0;
}

}  // namespace

class TestAlmacenDosPuestos : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    QString ruta() const { return m_emp->carpetaEmpresa() + "/gesvornw.mdb"; }
    QVariant alm(const QString& a, const QString& art, const QString& campo) {
        dao::Recordset r = m_emp->base().openRecordset("SELECT " + campo + " FROM Almacen WHERE AlmCod = ? AND AlmArt = ?",
                                                      {a, art}, dao::RecordsetType::Snapshot);
        return r.hasCurrent() ? r.value(0) : QVariant();
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        for (const char* t : {"Clientes", "Almacen", "Articulo", "NomAlm", "Histo", "Operario"})
            m_emp->base().execute(QString("DELETE FROM ") + t);
        db::sesion().EjercicioActual = "2024";
        m_emp->cliente("C1", "CLIENTE", {{"CliPais", "N"}, {"CliCriterio", "N"}});
        m_emp->almacen("A1", "PRINCIPAL");
        m_emp->almacen("01", "CENTRAL");
        m_emp->fila("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "ARTICULO"}});
        m_emp->fila("Articulo", {{"ArtCod", "NUEVO"}, {"ArtNom", "ARTICULO NUEVO"}});
        m_emp->fila("Operario", {{"OpeCod", "OP1"}, {"OpeNom", "OPERARIO"}});
        // The starting stock of 5,000 exceeds the 1,000 exits, which should leave 4,000.
        db::AnadeFila(m_emp->base(), "Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmSer", "N"}, {"AlmSAct", 5000.0},
                                               {"AlmPreM", 1.25}, {"AlmPreU", 1.5}});
        db::AnadeFila(m_emp->base(), "Familias", {{"FamCod", "F1"}, {"FamSup", ""}});
        db::AnadeFila(m_emp->base(), "Zonas", {{"ZonCod", "Z1"}});
        db::AnadeFila(m_emp->base(), "Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    }
    // The windows are closed while their company still exists; only then is it released.
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void postingsMientrasSeGraba() {
        ScriptedMsgBox cajas;
        auto* f = new FAlma;
        FormDriver d(f);
        // The row is called up before the worker starts, so the window works from figures that the
        // postings then make stale.
        d.escribe("AlmCod", "A1");
        d.pulsa(Qt::Key_Return);
        d.escribe("AlmArt", "ART1");
        d.pulsa(Qt::Key_Return);
        QProcess otro;
        otro.setProcessChannelMode(QProcess::ForwardedChannels);
        // The 800 ms cover the worker's start-up and the opening of its database.
        const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 800;
        otro.start(QCoreApplication::applicationFilePath(),
                   {"--postea", ruta(), EmpresaPrueba::kClaveBase, QString::number(salida)});
        QVERIFY(otro.waitForStarted());
        espera(salida);
        for (int i = 0; i < 100; ++i) {
            // A different text each time gives every save a change to store; the last one, U99, is
            // checked below.
            f->setTexto("AlmUbi", QString("U%1").arg(i));
            d.pulsaBoton("Toolbar1", 6);
            // Spreads the saves over at least a second and lets the window process its events
            // between them.
            QTest::qWait(10);
        }
        // waitForFinished returns false for a process that has already ended, hence the look at
        // its state first.
        if (otro.state() != QProcess::NotRunning) QVERIFY(otro.waitForFinished(300000));
        QCOMPARE(otro.exitCode(), 0);
        QCOMPARE(alm("A1", "ART1", "AlmUbi").toString(), QString("U99"));
        // A save that wrote back the stock it had loaded would cancel exits, and the figure would
        // end above 4,000.
        QCOMPARE(alm("A1", "ART1", "AlmSAct").toDouble(), 5000.0 - kLineas);
        // Gathers the non-zero values of the 48 monthly columns, so an amount in a wrong month
        // fails too and the message names its column.
        QStringList meses;
        for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
            for (int m = 1; m <= 12; ++m) {
                const QString c = QString::fromLatin1(b) + QString::number(m);
                if (alm("A1", "ART1", c).toDouble() != 0) meses << c + "=" + alm("A1", "ART1", c).toString();
            }
        // Month 6 is the postings' month: every monthly value is theirs.
        QCOMPARE(meses, QStringList({"AlmUS6=1000", "AlmPS6=2500"}));
        QCOMPARE(alm("A1", "ART1", "AlmPreM").toDouble(), 1.25);
        QCOMPARE(alm("A1", "ART1", "AlmPreU").toDouble(), 1.5);
    }

    void mismaFilaAlaVez() {
        ScriptedMsgBox cajas;
        // Which process arrives first can change from one round to the next, so the race is run
        // three times, each from no row and no movements.
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            m_emp->base().execute("DELETE FROM Histo");
            m_emp->base().execute("DELETE FROM Almacen WHERE AlmArt = 'NUEVO'");
            auto* f = new FAlma;
            FormDriver d(f);
            d.escribe("AlmCod", "01");
            d.pulsa(Qt::Key_Return);
            d.escribe("AlmArt", "NUEVO");
            d.pulsa(Qt::Key_Return);
            d.pulsaEn("AlmSReg", Qt::Key_Return);
            d.pulsaEn("HisFec", Qt::Key_Return);
            d.escribe("Operario1", "OP1");
            d.pulsa(Qt::Key_Return);
            d.escribe("HisCan", "12");
            d.escribe("HisPre", "3");
            QProcess otro;
            otro.setProcessChannelMode(QProcess::ForwardedChannels);
            const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 600;
            otro.start(QCoreApplication::applicationFilePath(),
                       {"--crea", ruta(), EmpresaPrueba::kClaveBase, QString::number(salida)});
            QVERIFY(otro.waitForStarted());
            espera(salida);
            // Everything else was typed beforehand; this Return on the last field is the step that
            // races with the worker.
            d.pulsa(Qt::Key_Return);
            if (otro.state() != QProcess::NotRunning) QVERIFY(otro.waitForFinished(60000));
            QCOMPARE(otro.exitCode(), 0);
            dao::Recordset r = m_emp->base().openRecordset(
                "SELECT COUNT(*) FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'NUEVO'", {}, dao::RecordsetType::Snapshot);
            QCOMPARE(r.value(0).toInt(), 1);
            // With a single movement, MAX(HisCan) is its quantity. It must pair with the row's
            // opening stock, 12 with 12 or 7 with 7; 12 with 7 would join one process's movement
            // to the other's row.
            dao::Recordset h = m_emp->base().openRecordset(
                "SELECT COUNT(*), MAX(HisCan) FROM Histo WHERE HisAlm = '01' AND HisRef = 'NUEVO'", {},
                dao::RecordsetType::Snapshot);
            QCOMPARE(h.value(0).toInt(), 1);
            // The opening that stands is the one of the row that stands.
            QCOMPARE(h.value(1).toDouble(), alm("01", "NUEVO", "AlmSIni").toDouble());
            d.cierra();
        }
    }
};

int main(int argc, char** argv) {
    // The worker roles are settled before QTest can read the arguments. Five are needed: program,
    // role, path, key and departure time in milliseconds.
    if (argc >= 5 && QByteArray(argv[1]) == "--postea") {
        QCoreApplication app(argc, argv);
        return postea(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toLongLong());
    }
    if (argc >= 5 && QByteArray(argv[1]) == "--crea") {
        QCoreApplication app(argc, argv);
        return crea(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toLongLong());
    }
    // The tests open real windows and need QApplication; the workers manage with QCoreApplication.
    QApplication app(argc, argv);
    TestAlmacenDosPuestos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_almacen_dos_puestos.moc"
