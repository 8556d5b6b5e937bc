// Invoicing runs of several workstations on one data folder, as real processes: a second
// workstation confirming a series whose row another holds waits with the lock message and
// goes on when it is free; runs of two series at once each close only their own rows; and a
// workstation killed (SIGKILL) anywhere in its run or its closing leaves whole invoices, a
// series' numbers without gap or duplicate, and a database that opens and that the next run
// finishes.

#include <QtTest>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "sales/EmisionFacturas.h"
#include "sales/FEmiFac.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"

#include "test_emision_datos.h"

using namespace sales;
using namespace pruebaemision;

namespace {

constexpr int kClientesMuerte = 40;  // customers of the kill runs, three notes each

void respondeSiempre() {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
}

// ---- the workstations ----------------------------------------------------------------------

// Holds the series row `serie` in edit until a line comes in (or the other end of the pipe goes).
int retiene(const QString& ruta, const QString& serie) {
    EmpresaMotor e(ruta);
    dao::Recordset rs = engine::baseEmpresa().openTable("Series");
    rs.setIndex("SerCodKey");
    rs.seek(dao::SeekOp::Equal, {serie});
    if (rs.noMatch()) return 2;
    rs.setLockEdits(true);
    rs.edit();
    QTextStream(stdout) << "tomada" << Qt::endl;
    QFile entrada;
    if (entrada.open(stdin, QIODevice::ReadOnly)) entrada.readLine();
    rs.cancelUpdate();
    return 0;
}

// A run of `modo` over series `serie` for user `usuario`; "cierra" closes it afterwards.
int emite(const QString& ruta, const QString& serie, const QString& modo, const QString& usuario,
          bool cierra) {
    EmpresaMotor e(ruta);
    respondeSiempre();
    db::sesion().UsuarioActual = usuario;
    Emision em = emision(modo, serie);
    em.usuario = usuario;
    em.progreso = [](int hecho, int) { QTextStream(stdout) << "paso " << hecho << Qt::endl; };
    if (!EmiteFacturasRango(em)) return 2;
    QTextStream(stdout) << "emitida" << Qt::endl;
    if (cierra) CierraEmisionFacturas(em, false, QString());
    QTextStream(stdout) << "fin" << Qt::endl;
    return 0;
}

QProcess* lanza(QObject* padre, const QStringList& argumentos) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), argumentos);
    p->waitForStarted(30000);
    return p;
}

bool esperaLinea(QProcess* p, const QByteArray& linea, int ms = 60000) {
    QByteArray visto;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        p->waitForReadyRead(20);
        visto += p->readAllStandardOutput();
        if (visto.contains(linea)) return true;
        if (p->state() != QProcess::Running) return false;
    }
    return false;
}

// The kill runs' company: customers K00..K39 grouping their notes, three notes each.
void empresaMuerte(const QString& ruta) {
    EmpresaMotor e(ruta);
    dao::Transaction t(engine::baseEmpresa());
    empresa(e);
    int n = 0;
    for (int c = 0; c < kClientesMuerte; ++c) {
        const QString cli = QString("K%1").arg(c, 2, 10, QChar('0'));
        e.alta("Clientes", {{"CliCod", cli}, {"CliNom", "KILL"}, {"CliIva", "G"},
                            {"CliFac", "A"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
        for (int k = 0; k < 3; ++k) nota(e, cli, ++n);
    }
    t.commit();
}

// What must hold whatever moment the workstation died at. Returns the first fault.
QString compruebaEntero(EmpresaMotor& e) {
    QMap<QString, QSet<QString>> numerosPorCliente;
    QMap<QString, QStringList> estadosPorFactura;
    QMap<QString, int> filasPorFactura;
    QSet<QString> notas;
    for (const QVariantMap& f : e.consulta("SELECT * FROM EmiFac WHERE EmiSer = 'A'")) {
        const QString numero = f["EmiFac"].toString();
        if (numero.trimmed().isEmpty()) return "emission row without a number";
        const QString nota = f["EmiCli"].toString() + "/" + f["EmiAlb"].toString();
        if (notas.contains(nota)) return "two emission rows for " + nota;
        notas.insert(nota);
        numerosPorCliente[f["EmiCli"].toString()].insert(numero);
        estadosPorFactura[numero] << f["EmiEst"].toString();
        ++filasPorFactura[numero];
        const auto cab = e.consulta("SELECT CabEst, CabFac FROM Cabece WHERE CabSer = 'A' AND "
                                    "CabPer = ? AND CabNum = ?",
                                    {f["EmiCli"], f["EmiAlb"]});
        if (cab.isEmpty()) return "note gone: " + nota;
        const bool cerrada = f["EmiEst"].toString() == "F";
        if (cerrada != (cab[0]["CabEst"].toString() == "F"))
            return "row and note disagree: " + nota;
        if (cerrada && cab[0]["CabFac"].toString() != numero) return "wrong CabFac: " + nota;
    }
    // Whole invoices: each customer's three notes on one number, closed all together.
    for (auto it = filasPorFactura.cbegin(); it != filasPorFactura.cend(); ++it) {
        if (it.value() != 3) return QString("invoice %1 with %2 notes").arg(it.key()).arg(it.value());
        if (QSet<QString>(estadosPorFactura[it.key()].cbegin(), estadosPorFactura[it.key()].cend()).size() != 1)
            return "invoice half closed: " + it.key();
    }
    for (auto it = numerosPorCliente.cbegin(); it != numerosPorCliente.cend(); ++it)
        if (it.value().size() != 1) return "customer with two numbers: " + it.key();
    // Numbers 1 .. counter - 1, each once.
    const qint64 contador =
        engine::ValorNumero(e.consulta("SELECT SerFac FROM Series WHERE SerCod = 'A'")[0]["SerFac"].toString());
    QSet<qint64> usados;
    for (const QString& n : filasPorFactura.keys()) usados.insert(engine::ValorNumero(n));
    if (usados.size() != contador - 1) return QString("counter %1 for %2 numbers").arg(contador).arg(usados.size());
    for (qint64 v = 1; v < contador; ++v)
        if (!usados.contains(v)) return QString("number %1 skipped").arg(v);
    return {};
}

}  // namespace

class TestEmisionProcesos : public QObject {
    Q_OBJECT
private slots:
    void segundoPuestoEsperaLaSerie();
    void dosSeriesCadaCierreLoSuyo();
    void muerteEnCualquierPunto();
};

void TestEmisionProcesos::segundoPuestoEsperaLaSerie() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        empresa(e);
        nota(e, "CA", 1);
        nota(e, "CB", 2);
    }
    QProcess* otro = lanza(this, {"--retiene", ruta, "A"});
    QVERIFY(esperaLinea(otro, "tomada"));
    EmpresaMotor e(ruta);
    QStringList mensajes;
    // The user answers each lock message after a moment; the other workstation lets the
    // series go once the first message is up.
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        mensajes << c.prompt;
        if (mensajes.size() == 1) {
            otro->write("suelta\n");
            otro->waitForBytesWritten(30000);
        }
        QThread::msleep(100);
        return vb::vbOK;
    });
    auto* w = new FEmiFac;
    FormDriver d(w);
    d.escribe("Cliente1", "CA");
    d.escribe("Cliente2", "CB");
    d.escribe("SeriePan", "A");
    d.pulsa(Qt::Key_Return);
    QVERIFY(w->bloqueado());
    QVERIFY(!mensajes.isEmpty());
    for (const QString& m : mensajes) QCOMPARE(m, QString::fromUtf8(engine::kMensajeBloqueo));
    QCOMPARE(d.texto("Docum2"), num(2));
    QVERIFY(otro->state() == QProcess::NotRunning || otro->waitForFinished(30000));
    QCOMPARE(otro->exitCode(), 0);
    d.cierra();
    vb::setMsgBoxHandler({});
}

void TestEmisionProcesos::dosSeriesCadaCierreLoSuyo() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        dao::Transaction t(engine::baseEmpresa());
        empresa(e);
        for (int n = 1; n <= 60; ++n) {
            nota(e, n % 2 ? "CA" : "CF", n, kFechaNota, "A");
            nota(e, n % 2 ? "CF" : "CA", n, kFechaNota, "B");
        }
        t.commit();
    }
    // Series A is emitted and left open while series B is emitted and closed at once.
    QProcess* a = lanza(this, {"--emite", ruta, "A", "F", "UNO", "abierta"});
    QProcess* b = lanza(this, {"--emite", ruta, "B", "F", "DOS", "cierra"});
    for (QProcess* p : {a, b}) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
    }
    EmpresaMotor e(ruta);
    QCOMPARE(e.consulta("SELECT * FROM EmiFac WHERE EmiSer = 'A' AND EmiEst = 'E'").size(), 30);
    QCOMPARE(e.consulta("SELECT * FROM EmiFac WHERE EmiSer = 'A' AND EmiEst <> 'E'").size(), 0);
    QCOMPARE(e.consulta("SELECT * FROM EmiFac WHERE EmiSer = 'B' AND EmiEst = 'F'").size(), 30);
    QCOMPARE(e.consulta("SELECT * FROM Cabece WHERE CabSer = 'A' AND CabEst = 'F'").size(), 0);
    // Each user's print rows are his own.
    QCOMPARE(e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'UNO' AND AuxSer <> 'A'").size(), 0);
    QCOMPARE(e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'DOS' AND AuxSer <> 'B'").size(), 0);
}

void TestEmisionProcesos::muerteEnCualquierPunto() {
    QTemporaryDir dir;
    const QString plantilla = dir.filePath("plantilla.mdb");
    empresaMuerte(plantilla);
    // How long an undisturbed run and closing take here.
    qint64 duracion = 0;
    {
        const QString ruta = dir.filePath("medida.mdb");
        QVERIFY(QFile::copy(plantilla, ruta));
        QElapsedTimer t;
        t.start();
        QProcess* p = lanza(this, {"--emite", ruta, "A", "A", "PRUEBAS", "cierra"});
        QVERIFY(esperaLinea(p, "fin", 120000));
        duracion = t.elapsed();
        QVERIFY(p->waitForFinished(60000));
        EmpresaMotor e(ruta);
        QCOMPARE(compruebaEntero(e), QString());
        QCOMPARE(e.consulta("SELECT * FROM EmiFac WHERE EmiEst = 'F'").size(), 3 * kClientesMuerte);
    }
    const int puntos = qEnvironmentVariableIntValue("EMISION_MUERTES") > 0
        ? qEnvironmentVariableIntValue("EMISION_MUERTES") : 100;
    int antesDeAcabar = 0;
    for (int i = 0; i < puntos; ++i) {
        const QString ruta = dir.filePath(QString("muerte%1.mdb").arg(i));
        QVERIFY(QFile::copy(plantilla, ruta));
        QProcess* p = lanza(this, {"--emite", ruta, "A", "A", "PRUEBAS", "cierra"});
        const int espera = int(QRandomGenerator::global()->bounded(qMax<qint64>(duracion, 50)));
        QThread::msleep(espera);
        if (p->state() == QProcess::Running) ++antesDeAcabar;
        ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(60000));
        {
            EmpresaMotor e(ruta);
            const QString fallo = compruebaEntero(e);
            QVERIFY2(fallo.isEmpty(), qPrintable(QString("killed after %1 ms: %2").arg(espera).arg(fallo)));
            // The next run takes over what was left and finishes it.
            respondeSiempre();
            Emision em = emision("A");
            QVERIFY(EmiteFacturasRango(em));
            CierraEmisionFacturas(em, false, QString());
            QCOMPARE(compruebaEntero(e), QString());
            QCOMPARE(e.consulta("SELECT * FROM EmiFac WHERE EmiEst = 'F'").size(), 3 * kClientesMuerte);
            QCOMPARE(e.consulta("SELECT SerFac FROM Series WHERE SerCod = 'A'")[0]["SerFac"].toString(),
                     num(kClientesMuerte + 1));
            vb::setMsgBoxHandler({});
        }
        delete p;
    }
    QVERIFY2(antesDeAcabar >= puntos / 2, qPrintable(QString::number(antesDeAcabar)));
}

int main(int argc, char** argv) {
    if (argc >= 4 && QByteArray(argv[1]) == "--retiene") {
        QCoreApplication app(argc, argv);
        return retiene(argv[2], argv[3]);
    }
    if (argc >= 7 && QByteArray(argv[1]) == "--emite") {
        QApplication app(argc, argv);
        return emite(argv[2], argv[3], argv[4], argv[5], QByteArray(argv[6]) == "cierra");
    }
    QApplication app(argc, argv);
    TestEmisionProcesos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_emision_procesos.moc"
