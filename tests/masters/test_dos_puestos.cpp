// Two workstations on one customer: another process posts 1,000 delivery-note lines to C1
// while the customer window saves C1's telephone 100 times. The window never writes what the
// postings keep, so every accumulator ends equal to the sum of the lines; a row held by the
// other workstation makes the save wait (with its message) until it is released.
#include "MaestrosFixture.h"

#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "support/EngineFixture.h"

#include <QDateTime>
#include <QProcess>
#include <QThread>

using namespace masters;

namespace {

constexpr int kLineas = 1000;
constexpr double kImporte = 2.5;  // exact in binary: the sums do not depend on the order
constexpr double kCoste = 1.25;

void abreEmpresa(const QString& ruta, const QString& clave) {
    db::reiniciaSesion();
    db::Sesion& s = db::sesion();
    s.RutaBaseEmpresa = ruta;
    s.dbEmpresa = dao::Database::open(ruta, {.connect = ";PWD=" + clave});
    s.DecimalesImporte = s.DecimalesPrecio = s.DecimalesCantidad = "2";
    s.EjercicioActual = "2024";
    s.UsuarioActual = "OTRO";
    db::AbreTablas();
}

// The other workstation: posts its lines, starting at `salida`.
int postea(const QString& ruta, const QString& clave, qint64 salida) {
    abreEmpresa(ruta, clave);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
    engine::LineaHisto l = lineaDeAlbaran();
    l.HisCan = 1;
    l.HisPre = kImporte;
    l.HisImp = kImporte;
    l.HisMed = kCoste;
    engine::ContextoContable ctx;
    ctx.programa = "PCABECE";
    ctx.modoRiesgo = -1;
    for (int i = 0; i < kLineas; ++i)
        if (!engine::ContabilizaLinea(l, 1, 6, ctx)) return 2;
    return 0;
}

// The other workstation holds C1 in edit for `ms` milliseconds.
int retiene(const QString& ruta, const QString& clave, int ms) {
    abreEmpresa(ruta, clave);
    dao::Recordset r = db::sesion().dbEmpresa.openTable("Clientes");
    r.setIndex("CliCodKey");
    r.seek("=", "C1");
    r.setLockEdits(true);
    r.edit();
    QTextStream(stdout) << "retenido" << Qt::endl;
    QThread::msleep(ms);
    r.cancelUpdate();
    return 0;
}

}  // namespace

class TestDosPuestos : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    QString ruta() const { return m_emp->carpetaEmpresa() + "/gesvornw.mdb"; }
    static void cargaC1(FormDriver& d) {
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_emp->base().execute("DELETE FROM Clientes");
        m_emp->cliente("C1", "CLIENTE COMPARTIDO", {{"CliPais", "N"}, {"CliCriterio", "N"}});
        db::AnadeFila(m_emp->base(), "Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmSer", "N"}, {"AlmSAct", 5000.0}});
        db::AnadeFila(m_emp->base(), "Familias", {{"FamCod", "F1"}, {"FamSup", ""}});
        db::AnadeFila(m_emp->base(), "Zonas", {{"ZonCod", "Z1"}});
        db::AnadeFila(m_emp->base(), "Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    }
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void postingsMientrasSeGraba() {
        ScriptedMsgBox cajas;
        auto* f = new FClien;
        FormDriver d(f);
        cargaC1(d);
        QProcess otro;
        otro.setProcessChannelMode(QProcess::ForwardedChannels);
        const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 800;
        otro.start(QCoreApplication::applicationFilePath(),
                   {"--postea", ruta(), EmpresaPrueba::kClaveBase, QString::number(salida)});
        QVERIFY(otro.waitForStarted());
        while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
        for (int i = 0; i < 100; ++i) {
            f->setTexto("CliTel1", QString("9%1").arg(i, 8, 10, QChar('0')));
            d.pulsaBoton("Toolbar1", 6);
            QTest::qWait(10);
        }
        if (otro.state() != QProcess::NotRunning) QVERIFY(otro.waitForFinished(300000));
        QCOMPARE(otro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(otro.exitCode(), 0);
        QCOMPARE(prueba::campoCliente("C1", "CliTel1").toString(), QString("900000099"));
        QCOMPARE(prueba::campoCliente("C1", "CliVen6").toDouble(), kLineas * kImporte);
        QCOMPARE(prueba::campoCliente("C1", "CliCos6").toDouble(), kLineas * kCoste);
        QCOMPARE(prueba::campoCliente("C1", "CliRie2A").toDouble(), kLineas * kImporte);
    }

    void filaRetenidaPorOtroPuesto() {
        ScriptedMsgBox cajas;
        auto* f = new FClien;
        FormDriver d(f);
        cargaC1(d);
        QProcess otro;
        otro.start(QCoreApplication::applicationFilePath(), {"--retiene", ruta(), EmpresaPrueba::kClaveBase, "1500"});
        QVERIFY(otro.waitForReadyRead(30000));
        QCOMPARE(otro.readLine().trimmed(), QByteArray("retenido"));
        QElapsedTimer t;
        t.start();
        f->setTexto("CliTel1", "611222333");
        d.pulsaBoton("Toolbar1", 6);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgBloqueado)));
        QVERIFY(t.elapsed() >= 500);
        QCOMPARE(prueba::campoCliente("C1", "CliTel1").toString(), QString("611222333"));
        if (otro.state() != QProcess::NotRunning) QVERIFY(otro.waitForFinished(30000));
    }
};

int main(int argc, char** argv) {
    if (argc >= 5 && QByteArray(argv[1]) == "--postea") {
        QCoreApplication app(argc, argv);
        return postea(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toLongLong());
    }
    if (argc >= 5 && QByteArray(argv[1]) == "--retiene") {
        QCoreApplication app(argc, argv);
        return retiene(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
    }
    QApplication app(argc, argv);
    TestDosPuestos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dos_puestos.moc"
