// Several workstations numbering and printing at once on one data folder: real processes save
// delivery notes in one series, take invoice numbers (freed ones and the counter) and fill
// their print buffers at the same time, and once more with one workstation killed (SIGKILL)
// in the middle of its work. No number may be used twice or skipped, a counter must end right
// past the last number used, a freed number is taken once, and every print buffer holds
// exactly its user's rows.

#include <QtTest>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Impresion.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr int kPuestos = 4;
constexpr int kAlbaranes = 250;
constexpr int kFacturas = 100;
constexpr int kContadorAlb = 100;
constexpr int kContadorFac = 1000;
constexpr int kNotasBuffer = 100;

void esperaSalida(qint64 salida) {
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
}

// Lock waits are answered OK, other database errors Retry: a workstation keeps going.
void respondeSiempre() {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
}

// --- The workstations -------------------------------------------------------------------------

// Saves `n` new delivery notes in series A, each proposed with the series' counter as the
// editor shows it, and saved with the header-save protocol. `lento`: each save waits a little
// inside its transaction, so that a kill lands in the middle of one.
int albaranes(const QString& ruta, int n, qint64 salida, bool lento) {
    EmpresaMotor empresa(ruta);
    respondeSiempre();
    ContextoDocumento ctx;
    ctx.programa = "PCABECE";
    ctx.usuario = "PRUEBAS";
    esperaSalida(salida);
    int hechas = 0;
    for (int i = 0; i < n; ++i) {
        dao::Recordset& ser = tabla(db::sesion().rsSeries, "Series");
        if (!buscaIgual(ser, "SerCodKey", {"A"})) return 3;
        CabeceraDocumento cab;
        cab.CabTip = "C";
        cab.CabEst = "A";
        cab.CabDef = "A";
        cab.CabPer = "C1";
        cab.CabSer = "A";
        cab.CabFec = QDate(2024, 6, 1);
        cab.CabNum = texto(ser, "SerAlb");
        ResultadoGrabacion r = ResultadoGrabacion::NoGrabada;
        const bool hecho = Contabilizacion::ejecuta([&] {
            CabeceraDocumento c = cab;
            r = GrabaCabecera(ctx, c, "ALB");
            if (lento) QThread::msleep(15);
        });
        if (!hecho || r == ResultadoGrabacion::NoGrabada) {
            QTextStream(stderr) << "albaran no grabado " << hecho << " " << int(r) << " "
                                << empresa.avisos().textos().join(" | ") << Qt::endl;
            return 2;
        }
        ++hechas;
        QTextStream(stdout) << "hecha " << hechas << Qt::endl;
    }
    return 0;
}

// Takes `n` invoice numbers under "PFACTU", for customers C1 and C2 in turn, each written to
// a register row in the same transaction.
int facturas(const QString& ruta, int n, qint64 salida, bool lento) {
    EmpresaMotor empresa(ruta);
    respondeSiempre();
    esperaSalida(salida);
    for (int i = 0; i < n; ++i) {
        const QString cliente = i % 2 ? "C2" : "C1";
        const bool hecho = Contabilizacion::ejecuta([&] {
            const QString numero = TomaNumeroFactura("F", cliente);
            if (lento) QThread::msleep(15);
            dao::Recordset& fac = tabla(db::sesion().rsFactu, "Factu");
            fac.addNew();
            fac.setValue("FacTip", "C");
            fac.setValue("FacSer", "F");
            fac.setValue("FacNum", numero);
            fac.setValue("FacCli", cliente);
            fac.update();
        });
        if (!hecho) return 2;
    }
    return 0;
}

// Fills the user's print buffer `veces` times with the issue of every note of series A.
int buffer(const QString& ruta, const QString& usuario, int veces, qint64 salida) {
    EmpresaMotor empresa(ruta);
    respondeSiempre();
    db::sesion().UsuarioActual = usuario;
    esperaSalida(salida);
    for (int i = 0; i < veces; ++i) {
        ContextoDocumento ctx = contextoDocumento("PEMIALB");
        ctx.usuario = usuario;
        if (!PreparaEmision(ctx, "", "zzzzzzzzzz", FormateaNumero(1), FormateaNumero(999999),
                            QDate(2000, 1, 1), QDate(2099, 12, 31)))
            return 2;
    }
    return 0;
}

// --- The parent ---------------------------------------------------------------------------------

QProcess* lanza(QObject* padre, const QStringList& argumentos) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), argumentos);
    p->waitForStarted(30000);
    return p;
}

QString salidaDentroDe(int ms) {
    return QString::number(QDateTime::currentMSecsSinceEpoch() + ms);
}

// Kills the first workstation once it has saved a few documents (it then is in the middle of
// its work), and waits for the others.
void esperaTodos(QList<QProcess*> puestos, bool matarUno) {
    if (matarUno) {
        QProcess* victima = puestos.first();
        QByteArray visto;
        for (int i = 0; i < 3000 && victima->state() == QProcess::Running; ++i) {
            victima->waitForReadyRead(10);
            visto += victima->readAllStandardOutput();
            if (visto.count('\n') >= 20) break;
        }
        QVERIFY2(victima->state() == QProcess::Running, "the workstation ended before its kill");
        QThread::msleep(7);
        ::kill(pid_t(victima->processId()), SIGKILL);
        QVERIFY(victima->waitForFinished(60000));
        QCOMPARE(victima->exitStatus(), QProcess::CrashExit);
        puestos.removeFirst();
    }
    for (QProcess* p : puestos) {
        QVERIFY(p->waitForFinished(600000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
}

QList<qint64> numeros(EmpresaMotor& e, const QString& sql) {
    QList<qint64> r;
    for (const QVariantMap& f : e.consulta(sql))
        r << ValorNumero(f.first().toString());
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace

class TestCarreras : public QObject {
    Q_OBJECT
private slots:
    void albaranesEnUnaSerie_data();
    void albaranesEnUnaSerie();
    void numerosDeFactura_data();
    void numerosDeFactura();
    void dosUsuariosLlenanSusBuffers();

private:
    void serie(EmpresaMotor& e);
};

void TestCarreras::serie(EmpresaMotor& e) {
    QVariantMap v{{"SerCod", "A"}, {"SerIva", "1"}, {"SerRF", "N"}};
    v.insert("SerAlb", FormateaNumero(kContadorAlb));
    e.alta("Series", v);
    e.alta("Series", {{"SerCod", "F"}, {"SerIva", "1"}, {"SerRF", "N"},
                      {"SerFac", FormateaNumero(kContadorFac)}});
}

void TestCarreras::albaranesEnUnaSerie_data() {
    QTest::addColumn<bool>("matarUno");
    QTest::newRow("todos terminan") << false;
    QTest::newRow("uno muere a medias") << true;
}

void TestCarreras::albaranesEnUnaSerie() {
    QFETCH(bool, matarUno);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        serie(e);
    }
    QList<QProcess*> puestos;
    const QString salida = salidaDentroDe(1500);
    for (int i = 0; i < kPuestos; ++i)
        puestos << lanza(this, {"--albaranes", ruta, QString::number(kAlbaranes), salida,
                                matarUno && i == 0 ? "lento" : "normal"});
    esperaTodos(puestos, matarUno);

    EmpresaMotor e(ruta);
    const QList<qint64> usados = numeros(e, "SELECT CabNum FROM Cabece");
    const int n = int(usados.size());
    if (matarUno)
        QVERIFY2(n >= (kPuestos - 1) * kAlbaranes && n < kPuestos * kAlbaranes,
                 qPrintable(QString::number(n)));
    else
        QCOMPARE(n, kPuestos * kAlbaranes);
    // exactly c ... c + n - 1, each once, and the counter right past them
    for (int i = 0; i < n; ++i)
        QCOMPARE(usados[i], qint64(kContadorAlb + i));
    QCOMPARE(e.consulta("SELECT SerAlb FROM Series WHERE SerCod = 'A'")[0]["SerAlb"].toString(),
             FormateaNumero(kContadorAlb + n));
}

void TestCarreras::numerosDeFactura_data() {
    QTest::addColumn<bool>("matarUno");
    QTest::newRow("todos terminan") << false;
    QTest::newRow("uno muere a medias") << true;
}

void TestCarreras::numerosDeFactura() {
    QFETCH(bool, matarUno);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        serie(e);
        // freed numbers: 1..10 free for anybody, 11..15 reserved for C1, 16..17 for C3
        for (int n = 1; n <= 17; ++n)
            e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "F"}, {"FacNum", FormateaNumero(n)},
                             {"FacCli", n <= 15 ? (n <= 10 ? "CX" : "C1") : "C3"},
                             {"FacEst", n <= 10 ? " " : "R"}, {"FacPro", " "}});
    }
    QList<QProcess*> puestos;
    const QString salida = salidaDentroDe(1500);
    for (int i = 0; i < kPuestos; ++i)
        puestos << lanza(this, {"--facturas", ruta, QString::number(kFacturas), salida,
                                matarUno && i == 0 ? "lento" : "normal"});
    // the invoice workstations print nothing: the kill comes after a short while
    if (matarUno) {
        QThread::msleep(1500 + 150);
        ::kill(pid_t(puestos.first()->processId()), SIGKILL);
        QVERIFY(puestos.first()->waitForFinished(60000));
        puestos.removeFirst();
    }
    esperaTodos(puestos, false);

    EmpresaMotor e(ruta);
    const auto emitidas = e.consulta("SELECT FacNum, FacCli FROM Factu WHERE FacTip = 'C'");
    const int n = int(emitidas.size());
    if (!matarUno) QCOMPARE(n, kPuestos * kFacturas);
    QVERIFY(n >= (kPuestos - 1) * kFacturas);
    QSet<qint64> vistos;
    QList<qint64> delContador;
    for (const QVariantMap& f : emitidas) {
        const qint64 v = ValorNumero(f["FacNum"].toString());
        QVERIFY2(!vistos.contains(v), qPrintable(QString("number %1 twice").arg(v)));
        vistos.insert(v);
        if (v >= kContadorFac)
            delContador << v;
        else if (v >= 11)
            QVERIFY2(v <= 15 && f["FacCli"].toString() == "C1",
                     qPrintable(QString("reserved %1 given to %2").arg(v).arg(f["FacCli"].toString())));
    }
    // every freed number marked reused is on exactly one invoice, and the others on none
    for (const QVariantMap& f :
         e.consulta("SELECT FacNum, FacPro FROM Factu WHERE FacTip = 'A'")) {
        const qint64 v = ValorNumero(f["FacNum"].toString());
        QCOMPARE(f["FacPro"].toString() == "X", vistos.contains(v));
        if (v >= 16) QVERIFY(!vistos.contains(v));
    }
    QCOMPARE(int(vistos.size()), n);
    // the freed numbers go first: all 15 were taken
    for (int v = 1; v <= 15; ++v)
        QVERIFY2(vistos.contains(v), qPrintable(QString::number(v)));
    // counter numbers without a gap, the counter right past them
    std::sort(delContador.begin(), delContador.end());
    for (int i = 0; i < delContador.size(); ++i)
        QCOMPARE(delContador[i], qint64(kContadorFac + i));
    QCOMPARE(e.consulta("SELECT SerFac FROM Series WHERE SerCod = 'F'")[0]["SerFac"].toString(),
             FormateaNumero(kContadorFac + delContador.size()));
}

void TestCarreras::dosUsuariosLlenanSusBuffers() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        serie(e);
        e.alta("Clientes", {{"CliCod", "C1"}, {"CliIva", "G"}, {"CliPais", "E"},
                            {"CliCriterio", "N"}});
        for (int n = 1; n <= kNotasBuffer; ++n) {
            e.alta("Cabece", {{"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"}, {"CabPer", "C1"},
                              {"CabNum", FormateaNumero(n)}, {"CabFec", QDate(2024, 6, 1)},
                              {"CabSer", "A"}});
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", "C1"},
                             {"HisDoc2", FormateaNumero(n)}, {"HisFec", QDate(2024, 6, 1)},
                             {"HisTLin", "2"}, {"HisImp", 10.0 * n}, {"HisIva", 21.0}});
        }
    }
    const QString salida = salidaDentroDe(1500);
    QList<QProcess*> puestos;
    for (const char* usuario : {"ANA", "BEA"})
        puestos << lanza(this, {"--buffer", ruta, usuario, "8", salida});
    esperaTodos(puestos, false);
    EmpresaMotor e(ruta);
    for (const char* usuario : {"ANA", "BEA"}) {
        const auto filas =
            e.consulta("SELECT AuxNum, AuxNetP FROM CabAux WHERE AuxUsu = ?", {usuario});
        QCOMPARE(filas.size(), kNotasBuffer);
        QSet<QString> notas;
        double total = 0;
        for (const QVariantMap& f : filas) {
            notas.insert(f["AuxNum"].toString());
            total += f["AuxNetP"].toDouble();
        }
        QCOMPARE(int(notas.size()), kNotasBuffer);
        QCOMPARE(total, 1.21 * 10 * kNotasBuffer * (kNotasBuffer + 1) / 2);
    }
    QCOMPARE(e.filas("CabAux"), 2 * kNotasBuffer);
}

int main(int argc, char** argv) {
    if (argc >= 6 && QByteArray(argv[1]) == "--albaranes") {
        QCoreApplication app(argc, argv);
        return albaranes(argv[2], QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toLongLong(),
                         QByteArray(argv[5]) == "lento");
    }
    if (argc >= 6 && QByteArray(argv[1]) == "--facturas") {
        QCoreApplication app(argc, argv);
        return facturas(argv[2], QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toLongLong(),
                        QByteArray(argv[5]) == "lento");
    }
    if (argc >= 6 && QByteArray(argv[1]) == "--buffer") {
        QCoreApplication app(argc, argv);
        return buffer(argv[2], argv[3], QByteArray(argv[4]).toInt(),
                      QByteArray(argv[5]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    TestCarreras t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_carreras.moc"
