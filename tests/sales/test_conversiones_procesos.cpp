// Customer orders of series "01" converted into delivery notes by real processes on one data
// folder: two workstations converting line by line, each its own orders and both the same
// ones; and a workstation killed at random moments while it converts lines and whole orders.
// Whatever the interleaving, the books hold: per article the quantity pending to serve is what
// the order lines still hold and the stock is the start less what the notes delivered, the
// order risk is the amount the order lines still hold, every unit of an order line is either
// still on it or on exactly one note line, every note comes from one order and totals its
// lines, and no header is left without lines nor lines without their header.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Conversion.h"
#include "engine/Numeracion.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr int kPedidos = 16;
constexpr double kStock = 10000, kUnidades = 4, kPrecio = 10;
const QStringList kArticulos = {"ART1", "ART2", "ART3"};

QString numeroPedido(int i) {
    return FormateaNumero(i + 1);
}

// Orders 1..16 of C1, three lines of 4 units at 10, and what their editor posted: pending to
// serve and the order risk.
void empresa(EmpresaMotor& e) {
    dao::Transaction t(baseEmpresa());
    e.alta("Series", {{"SerCod", "01"}, {"SerAlb", "     1"}, {"SerPCli", "    17"}, {"SerRF", "N"}});
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliZon", "Z1"}, {"CliIva", "G"}, {"CliPais", "N"},
                        {"CliCriterio", "N"}, {"CliRie1A", kPedidos * 3 * kUnidades * kPrecio}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("Familias", {{"FamCod", "F1"}});
    for (const QString& a : kArticulos) {
        e.alta("Articulo", {{"ArtCod", a}, {"ArtFam", "F1"}, {"ArtBul", 1.0}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSAct", kStock}, {"AlmCon", 1},
                           {"AlmSer", "N"}, {"AlmPreM", 4.0}, {"AlmSPenS", kPedidos * kUnidades}});
    }
    for (int p = 0; p < kPedidos; ++p) {
        for (const QString& a : kArticulos)
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PCL"},
                             {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "01"},
                             {"HisPer", "C1"}, {"HisDoc2", numeroPedido(p)},
                             {"HisFec", QDate(2024, 2, 10)}, {"HisAlm", "A1"}, {"HisRef", a},
                             {"HisZon", "Z1"}, {"HisFam", "F1"}, {"HisCan", kUnidades},
                             {"HisPre", kPrecio}, {"HisImp", kUnidades * kPrecio}});
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "01"},
                          {"CabPer", "C1"}, {"CabNum", numeroPedido(p)},
                          {"CabFec", QDate(2024, 2, 10)}, {"CabTot", 3 * kUnidades * kPrecio},
                          {"CabBul", 3 * kUnidades}});
    }
    t.commit();
}

DatosConversion datos(int pedido) {
    DatosConversion d;
    d.programa = "PACTCLI";
    d.CabTip = "C";
    d.CabSer = "01";
    d.CabPer = "C1";
    d.CabNum = numeroPedido(pedido);
    d.CabFec = QDate(2024, 2, 10);
    d.fecha = QDate(2024, 3, 15);
    d.Albaran = "     1";
    d.Albaran = NumeroDocumentoDestino(d);
    return d;
}

QList<qint64> lineasPedido(int pedido) {
    QList<qint64> ids;
    dao::Recordset q = baseEmpresa().openRecordset(
        "SELECT IdHis FROM Histo WHERE HisDef = 'P' AND HisSer = '01' AND HisDoc2 = ? "
        "ORDER BY IdHis",
        {numeroPedido(pedido)}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) ids << q["IdHis"].toLong();
    return ids;
}

bool leeLinea(qint64 id, LineaHisto& l) {
    dao::Recordset h = baseEmpresa().openTable("Histo");
    h.setIndex("IdHisKey");
    h.seek(dao::SeekOp::Equal, {id});
    if (h.noMatch()) return false;
    l = LineaHisto::desdeHisto(h);
    return true;
}

// Converts what is left of the order's lines, a random 1..3 units at a time, as a window
// does: each commit with the line as it read it; a line another workstation changed meanwhile
// is read again, one it used up is passed over.
void convierteLineas(int pedido, QRandomGenerator& rnd) {
    DatosConversion d = datos(pedido);
    for (qint64 id : lineasPedido(pedido)) {
        LineaHisto l;
        for (int vuelta = 0; vuelta < 50 && leeLinea(id, l); ++vuelta) {
            d.HisTLin = l.HisTLin;
            d.HisAlm = l.HisAlm;
            d.HisRef = l.HisRef;
            d.lineaLeida = l;
            double c = qMin(l.HisCan, double(1 + rnd.bounded(3))), p = l.HisPre, ds = 0, com = 0,
                   imp = c * p;
            ActualizaLineaParcial(d, id, c, p, ds, com, imp);
        }
    }
}

void respondeReintentar() {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
}

// Two workstations: each its own orders, then both the last four.
int hijoLineas(const QString& ruta, int desde, int hasta, quint32 semilla, qint64 salida) {
    EmpresaMotor e(ruta);
    respondeReintentar();
    QRandomGenerator rnd(semilla);
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
    for (int p = desde; p < hasta; ++p) convierteLineas(p, rnd);
    for (int p = kPedidos - 4; p < kPedidos; ++p) convierteLineas(p, rnd);
    return 0;
}

// Killed at some moment: orders converted whole and line by line, one after the other.
int hijoMuerte(const QString& ruta) {
    EmpresaMotor e(ruta);
    respondeReintentar();
    QRandomGenerator rnd(7);
    QTextStream(stdout) << "empieza" << Qt::endl;
    for (int p = 0; p < kPedidos; ++p) {
        if (p % 2) {
            DatosConversion d = datos(p);
            ActualizaDocumentoCompleto(d);
        } else {
            convierteLineas(p, rnd);
        }
    }
    return 0;
}

// The books as described above; an empty text when they hold.
QString cuadre(EmpresaMotor& e) {
    QStringList fallos;
    const auto suma = [&](const QString& sql, const QVariantList& p) {
        return e.consulta(sql, p).value(0).value("s").toDouble();
    };
    for (const QString& a : kArticulos) {
        const double pendiente =
            suma("SELECT TOTAL(HisCan) AS s FROM Histo WHERE HisDef = 'P' AND HisRef = ?", {a});
        const double entregado =
            suma("SELECT TOTAL(HisCan) AS s FROM Histo WHERE HisDef = 'A' AND HisRef = ?", {a});
        if (e.campo("Almacen", "AlmCodKey", {"A1", a}, "AlmSPenS") != pendiente)
            fallos << a + ": pending to serve differs from the order lines";
        if (e.campo("Almacen", "AlmCodKey", {"A1", a}, "AlmSAct") != kStock - entregado)
            fallos << a + ": stock differs from the delivered lines";
    }
    const double riesgo =
        suma("SELECT TOTAL(HisImp) AS s FROM Histo WHERE HisDef = 'P'", {});
    if (qAbs(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie1A") - riesgo) > 1e-6)
        fallos << "the order risk differs from the order lines";
    // Every unit once: left on its order line or on one note line of that order.
    for (const QVariantMap& m : e.consulta(
             "SELECT CASE WHEN HisDef = 'P' THEN HisDoc2 ELSE HisDoc1 END AS ped, HisRef, "
             "TOTAL(HisCan) AS c FROM Histo GROUP BY ped, HisRef"))
        if (m.value("c").toDouble() != kUnidades)
            fallos << QString("order %1 %2: %3 units").arg(m.value("ped").toString(),
                                                           m.value("HisRef").toString(),
                                                           m.value("c").toString());
    if (e.consulta("SELECT DISTINCT CASE WHEN HisDef = 'P' THEN HisDoc2 ELSE HisDoc1 END AS ped "
                   "FROM Histo").size() != kPedidos)
        fallos << "an order lost its units";
    for (const QVariantMap& m : e.consulta(
             "SELECT HisDoc2, COUNT(DISTINCT HisDoc1) AS n FROM Histo WHERE HisDef = 'A' GROUP BY "
             "HisDoc2"))
        if (m.value("n").toInt() != 1) fallos << "note " + m.value("HisDoc2").toString() + " mixes orders";
    for (const QVariantMap& m : e.consulta(
             "SELECT c.CabDef AS def, c.CabNum AS num, c.CabTot AS tot, (SELECT TOTAL(HisImp) "
             "FROM Histo h WHERE h.HisDef = c.CabDef AND h.HisSer = c.CabSer AND h.HisPer = "
             "c.CabPer AND h.HisDoc2 = c.CabNum) AS suma, (SELECT COUNT(*) FROM Histo h WHERE "
             "h.HisDef = c.CabDef AND h.HisSer = c.CabSer AND h.HisPer = c.CabPer AND h.HisDoc2 = "
             "c.CabNum) AS n FROM Cabece c")) {
        if (m.value("n").toInt() == 0) fallos << "header without lines " + m.value("num").toString();
        if (qAbs(m.value("tot").toDouble() - m.value("suma").toDouble()) > 1e-6)
            fallos << "header " + m.value("def").toString() + m.value("num").toString() +
                          " does not total its lines";
    }
    if (!e.consulta("SELECT IdHis FROM Histo h WHERE NOT EXISTS (SELECT 1 FROM Cabece c WHERE "
                    "c.CabDef = h.HisDef AND c.CabSer = h.HisSer AND c.CabPer = h.HisPer AND "
                    "c.CabNum = h.HisDoc2)")
             .isEmpty())
        fallos << "lines without their header";
    return fallos.join('\n');
}

} // namespace

class TestConversionesProcesos : public QObject {
    Q_OBJECT
private slots:
    void dosPuestosPorLineas();
    void puestoMatadoConvirtiendo();
};

void TestConversionesProcesos::dosPuestosPorLineas() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        empresa(e);
        QCOMPARE(cuadre(e), QString());
    }
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
    QList<QProcess*> hijos;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        const int mitad = (kPedidos - 4) / 2;
        p->start(QCoreApplication::applicationFilePath(),
                 {"--lineas", ruta, QString::number(i * mitad), QString::number((i + 1) * mitad),
                  QString::number(11 + i), QString::number(salida)});
        hijos << p;
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(300000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    EmpresaMotor e(ruta);
    QCOMPARE(cuadre(e), QString());
    // Everything was converted: no order is left.
    QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisDef = 'P'").size(), 0);
    QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'P'").size(), 0);
}

void TestConversionesProcesos::puestoMatadoConvirtiendo() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        empresa(e);
    }
    // How long the whole run takes, to kill somewhere inside it.
    qint64 duracionUs = 0;
    {
        QTemporaryDir otro;
        const QString copia = otro.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, copia));
        QProcess p;
        QElapsedTimer t;
        p.start(QCoreApplication::applicationFilePath(), {"--muerte", copia});
        QVERIFY(p.waitForReadyRead(30000));
        t.start();
        QVERIFY(p.waitForFinished(120000));
        duracionUs = t.nsecsElapsed() / 1000;
        EmpresaMotor e(copia);
        QCOMPARE(cuadre(e), QString());
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisDef = 'P'").size(), 0);
    }
    for (int intento = 0; intento < 8; ++intento) {
        QTemporaryDir copia;
        const QString rutaCopia = copia.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, rutaCopia));
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {"--muerte", rutaCopia});
        QVERIFY(p.waitForReadyRead(30000));
        QThread::usleep(QRandomGenerator::global()->bounded(int(duracionUs) + 1));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(30000));
        EmpresaMotor e(rutaCopia);
        const QString fallos = cuadre(e);
        QVERIFY2(fallos.isEmpty(), qPrintable(QString("attempt %1:\n%2").arg(intento).arg(fallos)));
    }
    qInfo() << "run takes" << duracionUs << "us";
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 7 && QByteArray(argv[1]) == "--lineas")
        return hijoLineas(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                          QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toUInt(),
                          QByteArray(argv[6]).toLongLong());
    if (argc >= 3 && QByteArray(argv[1]) == "--muerte")
        return hijoMuerte(QString::fromLocal8Bit(argv[2]));
    TestConversionesProcesos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_conversiones_procesos.moc"
