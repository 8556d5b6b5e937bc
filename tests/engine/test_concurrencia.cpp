// Two workstations posting at once: two real processes post 1,000 lines each to the same
// warehouse article, customer, zone, family chain and series. Every accumulator must equal
// the sum of the lines exactly: no update may be lost to the other workstation.

#include <QtTest>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QThread>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr int kLineas = 1000;
constexpr double kImporte = 2.5; // exact in binary: sums do not depend on the order
constexpr double kCoste = 1.25;

LineaHisto linea()
{
    LineaHisto l = lineaDeAlbaran();
    l.HisCan = 1;
    l.HisPre = kImporte;
    l.HisImp = kImporte;
    l.HisMed = kCoste;
    return l;
}

// The child: posts its lines and answers every message (lock waits: OK; other errors: Retry).
int hijo(const QString& ruta, int lineas, qint64 salida) {
    EmpresaMotor empresa(ruta);
    // Both children start posting at the same instant.
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    int avisos = 0;
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        ++avisos;
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    ContextoContable ctx;
    ctx.programa = "PCABECE";
    ctx.modoRiesgo = -1;
    const LineaHisto l = linea();
    for (int i = 0; i < lineas; ++i)
        if (!ContabilizaLinea(l, 1, 6, ctx)) return 2;
    QTextStream(stdout) << "avisos " << avisos << "\n";
    return 0;
}

} // namespace

class TestConcurrencia : public QObject {
    Q_OBJECT
private slots:
    void dosPuestosNoPierdenActualizaciones();
};

void TestConcurrencia::dosPuestosNoPierdenActualizaciones() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        e.alta("Almacen",
               {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmSer", "N"}, {"AlmSAct", 5000.0}});
        e.alta("Familias", {{"FamCod", "F1"}, {"FamSup", "F0"}});
        e.alta("Familias", {{"FamCod", "F0"}});
        e.alta("Clientes", {{"CliCod", "C1"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
        e.alta("Zonas", {{"ZonCod", "Z1"}});
        e.alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    }
    QList<QProcess*> hijos;
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--hijo", ruta, QString::number(kLineas), QString::number(salida)});
        hijos << p;
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(600000));
        const QByteArray salida = p->readAllStandardOutput();
        qInfo().noquote() << "child:" << salida.trimmed();
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }

    // Exact comparisons: every figure is a sum of values exact in binary.
#define EXACTO(real, esperado)                                                                     \
    QVERIFY2((real) == (esperado), qPrintable(QString("%1 = %2, expected %3")                      \
                                                  .arg(#real)                                      \
                                                  .arg(real, 0, 'f', 6)                            \
                                                  .arg(esperado, 0, 'f', 6)))
    EmpresaMotor e(ruta);
    const double n = 2 * kLineas;
    const auto alm = e.fila("Almacen", "AlmCodKey", {"A1", "ART1"});
    EXACTO(alm[9].toDouble(), 5000.0 - n);
    EXACTO(alm[41 + 6].toDouble(), n);
    EXACTO(alm[53 + 6].toDouble(), n * kImporte);
    EXACTO(e.campo("Clientes", "CliCodKey", {"C1"}, 46 + 6), n * kImporte);
    EXACTO(e.campo("Clientes", "CliCodKey", {"C1"}, 58 + 6), n * kCoste);
    EXACTO(e.campo("Zonas", "ZonCodKey", {"Z1"}, 1 + 6), n * kImporte);
    EXACTO(e.campo("Familias", "FamCodKey", {"F1"}, 4 + 6), n * kImporte);
    EXACTO(e.campo("Familias", "FamCodKey", {"F0"}, 16 + 6), n * kCoste);
    EXACTO(e.campo("Series", "SerCodKey", {"A"}, 11 + 6), n * kImporte);
    EXACTO(e.campo("Series", "SerCodKey", {"A"}, 23 + 6), n * kCoste);
}

int main(int argc, char** argv) {
    if (argc >= 5 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                    QByteArray(argv[4]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    TestConcurrencia t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_concurrencia.moc"
