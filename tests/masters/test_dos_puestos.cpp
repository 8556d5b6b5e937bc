// Two workstations on one customer: another process posts 1,000 delivery-note lines to C1
// while the customer window saves C1's telephone 100 times. The window never writes what the
// postings keep, so every accumulator ends equal to the sum of the lines; a row held by the
// other workstation makes the save wait (with its message) until it is released. A delete
// never removes a customer that the other workstation posted to after the window's first
// look at its accumulators.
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

// The other workstation: posts `lineas` lines, starting at `salida`.
int postea(const QString& ruta, const QString& clave, qint64 salida, int lineas = kLineas) {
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
    for (int i = 0; i < lineas; ++i)
        if (!engine::ContabilizaLinea(l, 1, 6, ctx)) return 2;
    return 0;
}

// The other workstation holds C1 in edit for `ms` milliseconds; with `importe` it then writes
// that sale into June, as a posting does, else it lets the row go unchanged.
int retiene(const QString& ruta, const QString& clave, int ms, double importe = 0) {
    abreEmpresa(ruta, clave);
    dao::Recordset r = db::sesion().dbEmpresa.openTable("Clientes");
    r.setIndex("CliCodKey");
    r.seek("=", "C1");
    r.setLockEdits(true);
    r.edit();
    QTextStream(stdout) << "retenido" << Qt::endl;
    QThread::msleep(ms);
    if (importe == 0) {
        r.cancelUpdate();
        return 0;
    }
    r.setValue("CliVen6", r.value("CliVen6").toDouble() + importe);
    r.update();
    return 0;
}

// The customer window of a workstation whose colleague posts to the customer just after the
// window has looked at its accumulators and before it deletes it.
class FClienConPosteo : public FClien {
public:
    std::function<void()> alComprobar;

protected:
    bool puedeBorrar() override {
        if (alComprobar) alComprobar();
        return FClien::puedeBorrar();
    }
};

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

    void borradoTrasPosteoDeOtroPuesto() {
        ScriptedMsgBox cajas;
        auto* f = new FClienConPosteo;
        FormDriver d(f);
        cargaC1(d);
        QProcess otro;
        otro.setProcessChannelMode(QProcess::ForwardedChannels);
        f->alComprobar = [&] {
            // One delivery-note line posted and committed by the other process.
            otro.start(QCoreApplication::applicationFilePath(),
                       {"--postea", ruta(), EmpresaPrueba::kClaveBase, "0", "1"});
            QVERIFY(otro.waitForStarted());
            QVERIFY(otro.waitForFinished(60000));
            QCOMPARE(otro.exitCode(), 0);
        };
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY2(cajas.contains(QString::fromUtf8(kMsgAcumuladosCliente)), qPrintable(cajas.transcript()));
        QCOMPARE(prueba::campoCliente("C1", "CliVen6").toDouble(), kImporte);
        QCOMPARE(d.texto("CliCod"), QString("C1"));
    }

    void borradoEsperaAlPuestoQueRetieneLaFila() {
        ScriptedMsgBox cajas;
        auto* f = new FClien;
        FormDriver d(f);
        cargaC1(d);
        // The other workstation holds C1 while it posts to it: the delete waits for the row
        // and then finds the sale.
        QProcess otro;
        otro.start(QCoreApplication::applicationFilePath(),
                   {"--retiene", ruta(), EmpresaPrueba::kClaveBase, "1000", QString::number(kImporte)});
        QVERIFY(otro.waitForReadyRead(30000));
        QCOMPARE(otro.readLine().trimmed(), QByteArray("retenido"));
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgBloqueado)));
        QVERIFY2(cajas.contains(QString::fromUtf8(kMsgAcumuladosCliente)), qPrintable(cajas.transcript()));
        QCOMPARE(prueba::campoCliente("C1", "CliVen6").toDouble(), kImporte);
        if (otro.state() != QProcess::NotRunning) QVERIFY(otro.waitForFinished(30000));
        QCOMPARE(otro.exitCode(), 0);
    }
};

int main(int argc, char** argv) {
    if (argc >= 5 && QByteArray(argv[1]) == "--postea") {
        QCoreApplication app(argc, argv);
        return postea(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toLongLong(),
                      argc >= 6 ? QByteArray(argv[5]).toInt() : kLineas);
    }
    if (argc >= 5 && QByteArray(argv[1]) == "--retiene") {
        QCoreApplication app(argc, argv);
        return retiene(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt(),
                       argc >= 6 ? QByteArray(argv[5]).toDouble() : 0.0);
    }
    QApplication app(argc, argv);
    TestDosPuestos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dos_puestos.moc"
