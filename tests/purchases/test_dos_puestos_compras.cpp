// Two workstations on one data folder, as real processes: both type 100 supplier orders in one
// series (unique numbers, SerPPro past the highest), then both receive different orders into
// one series at once, whole or line by line (distinct note numbers, every order line received
// once, each article's pending receipt equal to its pending order lines and its stock the
// start plus what was received). Then the same with processes killed at random moments:
// nothing is left half-posted.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Conversion.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Orders per process. Two processes type them side by side, so a full run ends with 2 * kPedidos =
// 200 orders.
constexpr int kPedidos = 100;
constexpr double kStock = 1000;
// Prices, quantities and amounts are exact in binary (1 x 2.5 + 2 x 2.5 = 7.5 per order), so the
// checks can compare doubles with == and != without a tolerance.
constexpr double kPrecio = 2.5;
const QDate kFechaPedido(2024, 4, 10);
// The receipt falls in a later month than the order.
const QDate kRecepcion(2024, 5, 12);

// Reads one counter column of series 01, or an empty string when the series does not exist. The
// column name is pasted into the SQL because a name cannot be bound as a parameter, so pass
// literals only.
QString contador(const char* campo) {
    dao::Recordset q = baseEmpresa().openRecordset(
        QString("SELECT %1 FROM Series WHERE SerCod = ?").arg(campo), {"01"},
        dao::RecordsetType::Snapshot);
    return q.eof() ? QString() : q[0].toString();
}

// A child has nobody to press a button, so every message box is answered at once. The low three
// bits of the style hold the button set: Retry/Cancel gets Retry, which keeps the engine trying
// when it asks that way, and anything else gets OK.
void respondeSiempre() {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
}

// Types `n` orders of two lines (ART1 x 1, ART2 x 2) for `proveedor`, as the order editor
// stores them.
int tecleaPedidos(int n, const QString& proveedor) {
    db::sesion().ProgramaActivo = "PPEDPRO";
    ContextoDocumento ctx = contextoDocumento("PPEDPRO", "P", "01");
    ctx.tipo = "P";
    ctx.tipoTercero = "P";
    ClaseEditor clase;
    // Order lines are stored under HisLin 'PPR'. recibePedidos and invariantes select them by that
    // code, so change it in all three places.
    clase.HisLin = "PPR";
    clase.HisTMov = "PP";
    clase.palabra = "PPR";
    for (int i = 0; i < n; ++i) {
        CabeceraDocumento cab;
        cab.CabTip = "P";
        cab.CabDef = "P";
        cab.CabEst = "P";
        cab.CabSer = "01";
        cab.CabPer = proveedor;
        // A plain read that reserves nothing: both processes can see the same number here.
        // invariantes later checks that no two orders ended up sharing one.
        cab.CabNum = contador("SerPPro");
        cab.CabFec = kFechaPedido;
        cab.CabPre = kFechaPedido;
        // ART1 must go first: invariantes takes an order holding ART2 without ART1 as broken.
        for (auto [art, can] : {std::pair{"ART1", 1.0}, {"ART2", 2.0}}) {
            LineaDocumento l;
            l.linea.HisTLin = "1";
            l.linea.HisAlm = "A1";
            l.linea.HisRef = art;
            l.linea.HisCan = can;
            l.linea.HisPre = kPrecio;
            l.linea.HisImp = can * kPrecio;
            l.HisFec2 = kFechaPedido;
            // The return value becomes the child's exit code, and each kind of failure has its
            // own: 2 for a typed line, 3 for a whole receipt, 4 for a single line.
            if (GrabaLineaDocumento(ctx, cab, l, 0, clase) != ResultadoLinea::Grabada) return 2;
        }
    }
    return 0;
}

// Receives every pending order of `proveedor`: even numbers whole, odd ones line by line.
int recibePedidos(const QString& proveedor) {
    db::sesion().ProgramaActivo = "PACTPRO";
    // The list is copied out and the recordset closed before anything is received, because each
    // receipt changes the rows being listed. Orders typed by another process after this read are
    // not picked up in this run.
    QList<QVariantMap> pedidos;
    {
        dao::Recordset q = baseEmpresa().openRecordset(
            "SELECT CabNum, CabTot, CabBul FROM Cabece WHERE CabTip = 'P' AND CabDef = 'P' "
            "AND CabPer = ? ORDER BY CabNum",
            {proveedor}, dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            pedidos.append({{"num", q[0].value()}, {"tot", q[1].value()}, {"bul", q[2].value()}});
    }
    for (const QVariantMap& p : pedidos) {
        DatosConversion d;
        d.programa = "PACTPRO";
        d.CabTip = "P";
        d.CabSer = "01";
        d.CabPer = proveedor;
        d.CabNum = p.value("num").toString();
        d.CabFec = kFechaPedido;
        d.fecha = kRecepcion;
        d.CabTot = p.value("tot").toDouble();
        d.CabBul = p.value("bul").toDouble();
        // The counter is only a proposal, and the other workstation may read the same one.
        // NumeroDocumentoDestino takes it through d.Albaran and returns the number to receive
        // under.
        d.Albaran = contador("SerAlbP");
        d.Albaran = NumeroDocumentoDestino(d);
        // Parity picks the route: order 4 is received whole, order 5 line by line. With
        // consecutive numbers both routes run in about equal measure, and against each other in
        // the two processes.
        if (ValorNumero(d.CabNum) % 2 == 0) {
            if (!ActualizaDocumentoCompleto(d)) return 3;
            continue;
        }
        // Copied first for the same reason as the orders: receiving a line takes it out of the
        // 'PPR' rows this query selects.
        QList<QVariantMap> lineas;
        {
            dao::Recordset q = baseEmpresa().openRecordset(
                "SELECT IdHis, HisTLin, HisAlm, HisRef, HisDes, HisCan, HisPre FROM Histo WHERE "
                "HisLin = 'PPR' AND HisPer = ? AND HisDoc2 = ? ORDER BY IdHis",
                {proveedor, d.CabNum}, dao::RecordsetType::Snapshot);
            for (; !q.eof(); q.moveNext()) {
                QVariantMap l;
                for (const char* campo : {"IdHis", "HisTLin", "HisAlm", "HisRef", "HisDes",
                                          "HisCan", "HisPre"})
                    l[campo] = q[campo].value();
                lineas.append(l);
            }
        }
        for (const QVariantMap& l : lineas) {
            d.HisTLin = l.value("HisTLin").toString();
            d.HisAlm = l.value("HisAlm").toString();
            d.HisRef = l.value("HisRef").toString();
            d.HisDes = l.value("HisDes").toString();
            // Each line is received in full at the order's own price, without discount: ART2 gives
            // 2 x 2.5 = 5. This keeps the note's amounts as exact as the order's.
            double can = l.value("HisCan").toDouble(), pre = l.value("HisPre").toDouble(),
                   dto = 0, com = 0, imp = can * pre;
            if (!ActualizaLineaParcial(d, l.value("IdHis").toLongLong(), can, pre, dto, com, imp))
                return 4;
        }
    }
    return 0;
}

// Body of a child process; its result is the exit code that espera checks. The company is opened
// before the wait, so that the cost of opening does not spread out the moment at which the
// processes begin to compete.
int hijo(const QString& modo, const QString& ruta, qint64 salida, const QString& proveedor) {
    EmpresaMotor empresa(ruta);
    // `salida` is a wall-clock time in milliseconds shared by the children of one launch. A child
    // that gets here late starts straight away.
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    respondeSiempre();
    // Any mode other than "pedidos" receives.
    return modo == "pedidos" ? tecleaPedidos(kPedidos, proveedor) : recibePedidos(proveedor);
}

// Runs this same executable again as a workstation, without waiting for it to end. The argument
// order must match what main reads from argv[1] to argv[5]. `padre` owns the process object.
QProcess* lanza(QObject* padre, const QString& modo, const QString& ruta, qint64 salida,
                const QString& proveedor) {
    auto* p = new QProcess(padre);
    // What a child writes to its error channel appears in the test's own output.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
             {"--hijo", modo, ruta, QString::number(salida), proveedor});
    return p;
}

// Creates the company's data. `e` is closed on return, before any child opens the folder.
void prepara(const QString& ruta) {
    EmpresaMotor e(ruta);
    for (const char* art : {"ART1", "ART2"}) {
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", art}, {"AlmSer", "N"},
                           {"AlmSAct", kStock}, {"AlmPreM", kPrecio}});
        e.alta("Articulo", {{"ArtCod", art}, {"ArtBul", 1.0}});
        // An opening movement, so that the first order line finds one.
        e.alta("Histo", {{"HisTip", "I"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "INI"},
                         {"HisTMov", "A "}, {"HisAlm", "A1"}, {"HisRef", art},
                         {"HisCan", kStock}, {"HisFec", QDate(2024, 1, 1)}});
    }
    for (const char* p : {"P1", "P2"})
        e.alta("Prove", {{"ProCod", p}, {"ProIva", "G"}});
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerPPro", "     1"},
                      {"SerAlbP", "     1"}});
}

// What must hold whatever was interrupted. Returns false (after failing) when broken.
bool invariantes(const QString& ruta) {
    // Opened afresh on each call, so the checks read what is stored on disk and not the state of
    // an earlier connection.
    EmpresaMotor e(ruta);
    // Orders: unique numbers, counter past the highest, each header with its lines' total.
    const auto pedidos = e.consulta(
        "SELECT c.CabNum AS num, c.CabTot AS tot, (SELECT COUNT(*) FROM Histo h WHERE "
        "h.HisLin = 'PPR' AND h.HisPer = c.CabPer AND h.HisDoc2 = c.CabNum) AS n, (SELECT "
        "SUM(HisImp) FROM Histo h WHERE h.HisLin = 'PPR' AND h.HisPer = c.CabPer AND h.HisDoc2 "
        "= c.CabNum) AS suma FROM Cabece c WHERE c.CabDef = 'P'");
    // A repeated number enters the set once, so a set smaller than the list of headers means a
    // duplicate.
    QSet<QString> numeros;
    qint64 mayor = 0;
    for (const QVariantMap& p : pedidos) {
        numeros.insert(p.value("num").toString());
        mayor = qMax(mayor, ValorNumero(p.value("num").toString()));
        // The count is tested apart from the total because a header without lines has a null sum,
        // which reads as 0 and would match a total of 0.
        if (p.value("n").toInt() == 0 || p.value("tot").toDouble() != p.value("suma").toDouble()) {
            QTest::qFail(qPrintable("order " + p.value("num").toString() + " without its lines"),
                         __FILE__, __LINE__);
            return false;
        }
    }
    if (numeros.size() != pedidos.size()) {
        QTest::qFail("an order number used twice", __FILE__, __LINE__);
        return false;
    }
    // Matching on HisDef too makes a pending line need an order header and a received one a note
    // header; a header of the other kind does not count.
    const auto huerfanas = e.consulta(
        "SELECT COUNT(*) AS n FROM Histo h WHERE h.HisLin IN ('PPR', 'ALB') AND NOT EXISTS "
        "(SELECT 1 FROM Cabece c WHERE c.CabDef = h.HisDef AND c.CabSer = h.HisSer AND "
        "c.CabPer = h.HisPer AND c.CabNum = h.HisDoc2)");
    if (huerfanas.first().value("n").toInt() != 0) {
        QTest::qFail("lines without their header", __FILE__, __LINE__);
        return false;
    }
    // Notes: one order each (distinct numbers per order), totals of their lines.
    const auto notas = e.consulta(
        "SELECT c.CabNum AS num, c.CabTot AS tot, (SELECT COUNT(DISTINCT HisDoc1) FROM Histo h "
        "WHERE h.HisLin = 'ALB' AND h.HisDoc2 = c.CabNum) AS pedidos, (SELECT SUM(HisImp) FROM "
        "Histo h WHERE h.HisLin = 'ALB' AND h.HisDoc2 = c.CabNum) AS suma FROM Cabece c "
        "WHERE c.CabDef = 'A'");
    for (const QVariantMap& n : notas) {
        if (n.value("pedidos").toInt() != 1 || n.value("tot").toDouble() != n.value("suma").toDouble()) {
            QTest::qFail(qPrintable(QString("note %1: %2 orders, total %3 of %4")
                                        .arg(n.value("num").toString())
                                        .arg(n.value("pedidos").toInt())
                                        .arg(n.value("tot").toDouble())
                                        .arg(n.value("suma").toDouble())),
                         __FILE__, __LINE__);
            return false;
        }
    }
    // Every order line is either still pending or received once (never both, never twice). An
    // order's lines are committed one by one, ART1 first: a workstation killed between them
    // leaves an order of one line, never one with ART2 alone.
    const int pendientes = e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'PPR'").size();
    const int recibidas = e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'ALB'").size();
    // Identifies an order line by supplier, order number and article. The order number sits in
    // HisDoc2 while pending and in HisDoc1 once received, hence the CASE. DISTINCT merges copies:
    // a line both pending and received counts 1 here but 1 + 1 = 2 in the sum below, and so breaks
    // the equality.
    const QString lineasPedido =
        "SELECT DISTINCT HisPer AS per, CASE WHEN HisLin = 'PPR' THEN HisDoc2 ELSE HisDoc1 END AS num, "
        "HisRef AS ref FROM Histo WHERE HisLin IN ('PPR', 'ALB')";
    const int escritas = e.consulta(lineasPedido).size();
    // The comparison yields 0 or 1, so a sum of 0 means that no ART1 line exists for that order,
    // pending or received.
    const int sinPrimera = e.consulta("SELECT per, num FROM (" + lineasPedido + ") GROUP BY per, num "
                                      "HAVING SUM(ref = 'ART1') = 0").size();
    if (sinPrimera != 0) {
        QTest::qFail("an order that lost its first line", __FILE__, __LINE__);
        return false;
    }
    if (pendientes + recibidas != escritas) {
        QTest::qFail(qPrintable(QString("%1 pending + %2 received lines of %3 ordered")
                                    .arg(pendientes).arg(recibidas).arg(escritas)),
                     __FILE__, __LINE__);
        return false;
    }
    for (const char* art : {"ART1", "ART2"}) {
        // TOTAL gives 0 instead of null when no row matches, as happens once everything is
        // received.
        const double pend = e.consulta("SELECT TOTAL(HisCan) AS s FROM Histo WHERE HisLin = 'PPR' "
                                       "AND HisRef = ?", {art}).first().value("s").toDouble();
        const double rec = e.consulta("SELECT TOTAL(HisCan) AS s FROM Histo WHERE HisLin = 'ALB' "
                                      "AND HisRef = ?", {art}).first().value("s").toDouble();
        const double spenr = e.campo("Almacen", "AlmCodKey", {"A1", art}, "AlmSPenR");
        const double sact = e.campo("Almacen", "AlmCodKey", {"A1", art}, "AlmSAct");
        // The stored totals in Almacen must agree with the movements. After a full run ART2 has
        // nothing pending and a stock of 1000 + 200 x 2 = 1400.
        if (spenr != pend || sact != kStock + rec) {
            QTest::qFail(qPrintable(QString("%1: pending %2 of %3, stock %4 of %5")
                                        .arg(art).arg(spenr).arg(pend).arg(sact).arg(kStock + rec)),
                         __FILE__, __LINE__);
            return false;
        }
    }
    const auto serie = e.consulta("SELECT SerPPro FROM Series").first();
    // The counter holds the next number to give, so it must be strictly greater: 201 after order
    // 200. Only headers still pending are compared, and with none left there is nothing to
    // compare.
    if (!pedidos.isEmpty() && ValorNumero(serie.value("SerPPro").toString()) <= mayor) {
        QTest::qFail("the order counter is behind the numbers", __FILE__, __LINE__);
        return false;
    }
    return true;
}

// For children expected to end by themselves. The exit status is checked before the code because
// the code means nothing after a crash. A failed check returns from this function only; the caller
// carries on.
void espera(QList<QProcess*> hijos) {
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(600000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
}

} // namespace

// Each test builds its own temporary folder, runs children against it and then reads the result
// through a connection of its own. The parent itself never types or receives.
class TestDosPuestosCompras : public QObject {
    Q_OBJECT
private slots:
    void pedidosYRecepcionesAlMismoTiempo() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        // The margin lets both children start and open the company before the common starting
        // moment.
        qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
        espera({lanza(this, "pedidos", ruta, salida, "P1"), lanza(this, "pedidos", ruta, salida, "P2")});
        QVERIFY(invariantes(ruta));
        {
            // Scoped so that this connection is closed before the receiving processes start.
            EmpresaMotor e(ruta);
            QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'P'").size(), 2 * kPedidos);
            // Starting at 1, 200 orders leave the counter at exactly 201: no number may be skipped
            // either.
            QCOMPARE(e.consulta("SELECT SerPPro FROM Series").first().value("SerPPro").toString(),
                     FormateaNumero(2 * kPedidos + 1));
        }
        salida = QDateTime::currentMSecsSinceEpoch() + 1500;
        espera({lanza(this, "recibe", ruta, salida, "P1"), lanza(this, "recibe", ruta, salida, "P2")});
        QVERIFY(invariantes(ruta));
        EmpresaMotor e(ruta);
        // Receiving an order in full removes its header, and each order gives one note.
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'P'").size(), 0);
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'A'").size(), 2 * kPedidos);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART2"}, "AlmSAct"),
                 kStock + 2 * kPedidos * 2.0);
    }

    // Workstations killed while they commit order lines or receive: every invariant holds.
    void puestosMatados() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        // The same folder serves every round, so later rounds start from whatever the killed
        // processes left behind.
        for (int vuelta = 0; vuelta < 4; ++vuelta) {
            const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 300;
            // Typing and receiving run at once for both suppliers, so orders may be received while
            // others are being stored.
            QList<QProcess*> hijos{lanza(this, "pedidos", ruta, salida, "P1"),
                                   lanza(this, "recibe", ruta, salida, "P2"),
                                   lanza(this, "pedidos", ruta, salida, "P2"),
                                   lanza(this, "recibe", ruta, salida, "P1")};
            // Between 400 and 1299 ms after the launch, so roughly 100 to 999 ms into the work,
            // given the 300 ms start margin.
            QThread::msleep(400 + QRandomGenerator::global()->bounded(900));
            for (QProcess* p : hijos) {
                // SIGKILL cannot be caught: the child gets no chance to undo or finish anything.
                // Exit codes are not checked here, unlike in espera.
                if (p->state() == QProcess::Running) ::kill(p->processId(), SIGKILL);
                QVERIFY(p->waitForFinished(60000));
            }
            // Checked only once all four have ended, so no write is still under way.
            QVERIFY(invariantes(ruta));
        }
    }
};

int main(int argc, char** argv) {
    // The executable plays both parts. This branch must come before QTest::qExec, which would
    // otherwise try to interpret the child's arguments itself.
    if (argc >= 6 && QByteArray(argv[1]) == "--hijo") {
        // The engine's status notices beep: the child runs a (windowless) application.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QByteArray(argv[4]).toLongLong(), QString::fromLocal8Bit(argv[5]));
    }
    // The parent shows no windows, so the core application is enough to run processes and find its
    // own path.
    QCoreApplication app(argc, argv);
    TestDosPuestosCompras t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dos_puestos_compras.moc"
