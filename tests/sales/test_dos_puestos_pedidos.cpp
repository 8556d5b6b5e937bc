// Two workstations on one data folder, as real processes, committing customer orders and
// quotes of three lines each in series "01" as the editors commit them, line by line: numbers
// unique per kind, each counter past the highest, the pending quantity to serve equal to the
// order lines, the reserved quantity the quote lines with the sign of an exit, the order risk
// the order lines' amounts. Then the same with line and whole deletions, and with the
// processes killed at random moments: nothing is left half-posted.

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
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr int kDocumentos = 100; // per kind and process
const QDate kFecha(2024, 4, 10);
const char* const kArticulos[] = {"ART1", "ART2", "ART3"};

// What sets one kind of document apart: the active program, the CabDef of its headers, the HisLin
// and HisTMov of its lines, and the field of Series that holds its counter.
struct Clase {
    const char *programa, *def, *lin, *mov, *contador;
};
const Clase kPedido{"PPEDCLI", "P", "PCL", "PC", "SerPCli"};
const Clase kPresupuesto{"PPRESU", "N", "PRE", "PR", "SerPres"};

// Reads the counter of series 01 anew on each call, since the other process may have moved it. The
// field name is put into the text because a column cannot be a query parameter; it comes only from
// the constants above. Without the series the result is an empty string.
QString contador(const char* campo) {
    dao::Recordset q = baseEmpresa().openRecordset(
        QString("SELECT %1 FROM Series WHERE SerCod = ?").arg(campo), {"01"},
        dao::RecordsetType::Snapshot);
    return q.eof() ? QString() : q[0].toString();
}

// Stands in for the user of a child process: Retry, Yes or OK according to the buttons of the box,
// so no question stops the run and none is answered with a refusal.
void respondeSiempre() {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        switch (c.style & 7) {
        case vb::vbRetryCancel: return vb::vbRetry;
        case vb::vbYesNo: return vb::vbYes;
        default: return vb::vbOK;
        }
    });
}

// One document of three lines (1, 2 and 3 units at 2.5) for `cliente`; with `borra`, its
// second line deleted afterwards (1 of 10 documents) or the whole document (1 of 10).
bool tecleaDocumento(const Clase& k, const QString& cliente, int i, bool borra) {
    db::sesion().ProgramaActivo = k.programa;
    const ContextoDocumento ctx = contextoDocumento(k.programa, k.def, "01");
    ClaseEditor clase;
    clase.HisLin = k.lin;
    clase.HisTMov = k.mov;
    clase.palabra = k.lin;
    clase.bultosAlPar = true;
    CabeceraDocumento cab;
    cab.CabTip = "C";
    cab.CabDef = k.def;
    cab.CabEst = "P";
    cab.CabSer = "01";
    cab.CabPer = cliente;
    // Only a proposal, as in an editor just opened: both processes can read the same number before
    // either has posted. That the documents still end up with distinct numbers is what invariantes
    // checks.
    cab.CabNum = contador(k.contador);
    cab.CabFec = kFecha;
    cab.CabPre = kFecha;
    QList<qint64> ids;
    double can = 1;
    for (const char* art : kArticulos) {
        LineaDocumento l;
        l.linea.HisTLin = "1";
        l.linea.HisAlm = "A1";
        l.linea.HisRef = art;
        l.linea.HisCan = can;
        l.linea.HisPre = 2.5;
        // Amounts of 2.5, 5 and 7.5, 15 per document. Multiples of a half are exact in a double,
        // which is why invariantes can compare totals without a tolerance.
        l.linea.HisImp = can * 2.5;
        l.HisFec2 = kFecha;
        if (GrabaLineaDocumento(ctx, cab, l, 0, clase) != ResultadoLinea::Grabada) return false;
        ids.append(l.linea.IdHis);
        ++can;
    }
    if (!borra) return true;
    // Of documents 0 to 99, those ending in 3 lose their second line, the one of 2 units, and keep
    // 4 units and 10.0. Those ending in 7 are deleted whole. That makes ten of each per kind and
    // process.
    if (i % 10 == 3)
        return SuprimeLineaDocumento(ctx, cab, ids[1], clase) == ResultadoSupresion::Suprimida;
    if (i % 10 == 7) return SuprimeDocumentoCompleto(ctx, cab);
    return true;
}

// Child process: waits for the common start, then alternates orders and quotes so that both kinds
// compete at once. Exit code 2 means an order failed and 3 a quote.
int hijo(const QString& ruta, qint64 salida, const QString& cliente, bool borra) {
    EmpresaMotor empresa(ruta);
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    respondeSiempre();
    for (int i = 0; i < kDocumentos; ++i) {
        if (!tecleaDocumento(kPedido, cliente, i, borra)) return 2;
        if (!tecleaDocumento(kPresupuesto, cliente, i, borra)) return 3;
    }
    return 0;
}

// The order of the arguments must match what main reads from argv[2] to argv[5].
QProcess* lanza(QObject* padre, const QString& ruta, qint64 salida, const QString& cliente,
                bool borra) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
             {"--hijo", ruta, QString::number(salida), cliente, borra ? "1" : "0"});
    return p;
}

// Creates the data both processes work on and closes the company on return, before any child opens
// it. The units per package are 1, so a document's CabBul must equal the sum of its quantities.
// Both counters start at 1.
void prepara(const QString& ruta) {
    EmpresaMotor e(ruta);
    for (const char* art : kArticulos) {
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", art}, {"AlmSer", "N"},
                           {"AlmSAct", 1000.0}, {"AlmPreM", 2.0}});
        e.alta("Articulo", {{"ArtCod", art}, {"ArtBul", 1.0}});
    }
    for (const char* c : {"C1", "C2"})
        e.alta("Clientes", {{"CliCod", c}, {"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerPCli", "     1"},
                      {"SerPres", "     1"}});
}

// QFAIL returns without a value and cannot be used in a function that returns bool, so the failure
// is recorded directly and false goes back to the caller.
bool falla(const QString& texto) {
    QTest::qFail(qPrintable(texto), __FILE__, __LINE__);
    return false;
}

// What must hold whatever was interrupted; `terminado`: the counters are exactly past the
// highest numbers.
bool invariantes(const QString& ruta, bool terminado) {
    EmpresaMotor e(ruta);
    for (const Clase* k : {&kPedido, &kPresupuesto}) {
        // Sets each header beside the count, amount and quantity of its own lines. The lines are
        // found by customer and number without the series, which is enough because there is only
        // series 01. TOTAL gives 0.0 and not null when there are no lines.
        const auto docs = e.consulta(
            QString("SELECT c.CabNum AS num, c.CabTot AS tot, c.CabBul AS bul, (SELECT COUNT(*) "
                    "FROM Histo h WHERE h.HisLin = '%1' AND h.HisPer = c.CabPer AND h.HisDoc2 = "
                    "c.CabNum) AS n, (SELECT TOTAL(HisImp) FROM Histo h WHERE h.HisLin = '%1' AND "
                    "h.HisPer = c.CabPer AND h.HisDoc2 = c.CabNum) AS suma, (SELECT TOTAL(HisCan) "
                    "FROM Histo h WHERE h.HisLin = '%1' AND h.HisPer = c.CabPer AND h.HisDoc2 = "
                    "c.CabNum) AS bultos FROM Cabece c WHERE c.CabDef = '%2'")
                .arg(k->lin, k->def));
        QSet<QString> numeros;
        qint64 mayor = 0;
        for (const QVariantMap& d : docs) {
            numeros.insert(d.value("num").toString());
            mayor = qMax(mayor, ValorNumero(d.value("num").toString()));
            if (d.value("n").toInt() == 0 || d.value("tot").toDouble() != d.value("suma").toDouble() ||
                d.value("bul").toDouble() != d.value("bultos").toDouble())
                return falla(QString("%1 %2: %3 lines, total %4 of %5")
                                 .arg(k->lin, d.value("num").toString())
                                 .arg(d.value("n").toInt())
                                 .arg(d.value("tot").toDouble())
                                 .arg(d.value("suma").toDouble()));
        }
        // The set drops repeats, so a smaller set means that two headers of the kind share a
        // number, even if they belong to different customers.
        if (numeros.size() != docs.size()) return falla(QString("a %1 number used twice").arg(k->lin));
        const qint64 siguiente = ValorNumero(contador(k->contador));
        // After a full run without deletions, 200 documents must leave the counter at exactly 201.
        // After deletions or kills the highest number may be gone, so the counter only has to be
        // beyond those that remain.
        if (terminado ? siguiente != mayor + 1 : siguiente <= mayor)
            return falla(QString("%1 at %2, the highest number %3").arg(k->contador).arg(siguiente).arg(mayor));
    }
    // The other direction of the first check: that one finds headers without lines, this one lines
    // whose header is missing, as a half-done deletion would leave them.
    const auto huerfanas = e.consulta(
        "SELECT COUNT(*) AS n FROM Histo h WHERE h.HisLin IN ('PCL', 'PRE') AND NOT EXISTS "
        "(SELECT 1 FROM Cabece c WHERE c.CabDef = h.HisDef AND c.CabSer = h.HisSer AND "
        "c.CabPer = h.HisPer AND c.CabNum = h.HisDoc2)");
    if (huerfanas.first().value("n").toInt() != 0) return falla("lines without their header");
    for (const char* art : kArticulos) {
        const auto suma = [&](const char* lin) {
            return e.consulta("SELECT TOTAL(HisCan) AS s FROM Histo WHERE HisLin = ? AND HisRef = ?",
                              {lin, art}).first().value("s").toDouble();
        };
        const double pens = e.campo("Almacen", "AlmCodKey", {"A1", art}, "AlmSPenS");
        const double res = e.campo("Almacen", "AlmCodKey", {"A1", art}, "AlmSRes");
        const double sact = e.campo("Almacen", "AlmCodKey", {"A1", art}, "AlmSAct");
        // Orders add to the pending quantity, quotes lower the reserve below zero, and neither
        // touches the 1000 units in stock.
        if (pens != suma("PCL") || res != -suma("PRE") || sact != 1000)
            return falla(QString("%1: pending %2 of %3, reserved %4 of -%5, stock %6")
                             .arg(art).arg(pens).arg(suma("PCL")).arg(res).arg(suma("PRE")).arg(sact));
    }
    for (const char* c : {"C1", "C2"}) {
        const double riesgo = e.campo("Clientes", "CliCodKey", {c}, "CliRie1A");
        const double pedidos = e.consulta("SELECT TOTAL(HisImp) AS s FROM Histo WHERE HisLin = "
                                          "'PCL' AND HisPer = ?", {c}).first().value("s").toDouble();
        if (std::abs(riesgo - pedidos) > 1e-6)
            return falla(QString("%1: order risk %2 of %3").arg(c).arg(riesgo).arg(pedidos));
    }
    return true;
}

// The exit status is checked before the code because the code means nothing for a process that
// crashed. The limit is ten minutes per child.
void espera(QList<QProcess*> hijos) {
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(600000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
}

} // namespace

// Both tests run the same work in two child processes on one file and judge it with invariantes;
// one lets them finish, the other kills them.
class TestDosPuestosPedidos : public QObject {
    Q_OBJECT
private slots:
    void pedidosYPresupuestosAlMismoTiempo_data() {
        QTest::addColumn<bool>("borra");
        QTest::newRow("tecleados") << false;
        QTest::newRow("con supresiones") << true;
    }
    void pedidosYPresupuestosAlMismoTiempo() {
        QFETCH(bool, borra);
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
        // Each workstation has its own customer, so the two meet in the series counters and the
        // stock rows but not in a customer's risk.
        espera({lanza(this, ruta, salida, "C1", borra), lanza(this, ruta, salida, "C2", borra)});
        QVERIFY(invariantes(ruta, !borra));
        EmpresaMotor e(ruta);
        // Whole deletions leave gaps only among the numbers; the counters go on past them.
        const int quedan = borra ? 2 * (kDocumentos - kDocumentos / 10) : 2 * kDocumentos;
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'P'").size(), quedan);
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'N'").size(), quedan);
        if (!borra) {
            QCOMPARE(e.consulta("SELECT SerPCli FROM Series").first().value("SerPCli").toString(),
                     FormateaNumero(2 * kDocumentos + 1));
            QCOMPARE(e.consulta("SELECT SerPres FROM Series").first().value("SerPres").toString(),
                     FormateaNumero(2 * kDocumentos + 1));
        }
    }

    // Workstations killed while they commit and delete: every invariant holds.
    void puestosMatados() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        // The four rounds go on with the same file, so each one starts from what the previous
        // kills left and damage would add up.
        for (int vuelta = 0; vuelta < 4; ++vuelta) {
            const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 300;
            QList<QProcess*> hijos{lanza(this, ruta, salida, "C1", true),
                                   lanza(this, ruta, salida, "C2", true)};
            // The children start work 300 ms after launch and are killed between 400 and 1299 ms,
            // so the kill falls while they are posting or deleting. Their exit codes are not
            // looked at, as a killed process has none of use.
            QThread::msleep(400 + QRandomGenerator::global()->bounded(900));
            for (QProcess* p : hijos) {
                if (p->state() == QProcess::Running) ::kill(p->processId(), SIGKILL);
                QVERIFY(p->waitForFinished(60000));
            }
            QVERIFY(invariantes(ruta, false));
        }
    }
};

int main(int argc, char** argv) {
    if (argc >= 6 && QByteArray(argv[1]) == "--hijo") {
        // Must be set before QApplication is built, which reads it to choose the platform; the
        // child then needs no display. The parent draws nothing and makes do with
        // QCoreApplication.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong(),
                    QString::fromLocal8Bit(argv[4]), QByteArray(argv[5]) == "1");
    }
    QCoreApplication app(argc, argv);
    TestDosPuestosPedidos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dos_puestos_pedidos.moc"
