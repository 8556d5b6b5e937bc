// Two workstations typing delivery notes in one series at once: two real processes each store
// 200 notes of 3 lines through the editors' commit (the header stored with the first line,
// numbered from the series counter). Header numbers stay unique, every line lies under its
// own header, the counter ends past the highest number, and every accumulator equals the sum
// of the stored lines. Then editors killed at random points while committing: the same holds
// and the database opens.

#include <QtTest>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Notes per process. With two processes the full run must leave 400 headers and, at 3 lines a
// note, 1200 lines.
constexpr int kNotas = 200;
constexpr int kLineasPorNota = 3;
constexpr double kPrecio = 2.5; // exact in binary: sums do not depend on the order
constexpr double kCoste = 1.25;
// The month matters: the checks read the accumulators at offset + 6, so moving this date out of
// June means changing those offsets too.
const QDate kFecha(2024, 6, 15);

QString contadorSerie() {
    dao::Recordset q = baseEmpresa().openRecordset(
        "SELECT SerAlb FROM Series WHERE SerCod = ?", {"01"}, dao::RecordsetType::Snapshot);
    return q.eof() ? QString() : q["SerAlb"].toString();
}

// The child: types `notas` notes the way the editor stores them and answers every message
// (lock waits: OK; other errors: Retry).
int hijo(const QString& ruta, int notas, qint64 salida, const QString& cliente) {
    EmpresaMotor empresa(ruta);
    // Both children wait for the same clock time, so a slower start of one process does not let
    // the other run alone. A time already past means no wait.
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    // Nobody sits at the child, so messages are answered here. The low three bits of the style
    // hold the button set; masking them drops the icon and default-button flags before comparing.
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    db::sesion().ProgramaActivo = "PCABECE";
    const ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "01");
    for (int n = 0; n < notas; ++n) {
        // One header serves the three lines of a note: the first call stores it and the next two
        // must find it as that call left it, so it is declared outside the line loop.
        CabeceraDocumento cab;
        cab.CabTip = "C";
        cab.CabDef = "A";
        cab.CabEst = "A";
        cab.CabSer = "01";
        cab.CabPer = cliente;
        // Read outside the commit, so both processes can propose the same number; the check for
        // repeated numbers shows whether the commit settles it.
        cab.CabNum = contadorSerie(); // the proposal the series box makes
        cab.CabFec = kFecha;
        cab.CabPre = kFecha;
        for (int i = 0; i < kLineasPorNota; ++i) {
            LineaDocumento l;
            l.linea.HisTLin = "1";
            l.linea.HisAlm = "A1";
            l.linea.HisRef = "ART1";
            l.linea.HisCan = 1;
            l.linea.HisPre = kPrecio;
            l.linea.HisImp = kPrecio;
            if (GrabaLineaDocumento(ctx, cab, l, 0, {}) != ResultadoLinea::Grabada) return 2;
        }
    }
    return 0;
}

// Runs this same executable again in its child role. The order of the arguments must match the one
// main reads; the child's error output is forwarded to the test's own.
QProcess* lanza(QObject* padre, const QString& ruta, int notas, qint64 salida,
                const QString& cliente) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
             {"--hijo", ruta, QString::number(notas), QString::number(salida), cliente});
    return p;
}

// Runs before any child is launched; its own EmpresaMotor is gone by the time it returns.
void prepara(const QString& ruta) {
    EmpresaMotor e(ruta);
    // The starting stock and average cost are the base of the later checks: 1200 units out leave
    // 98800, and their cost is 1200 x 1.25 = 1500.
    e.alta("Almacen", {{"AlmCod", "A1"},
                       {"AlmArt", "ART1"},
                       {"AlmSer", "N"},
                       {"AlmCon", 0},
                       {"AlmSAct", 100000.0},
                       {"AlmPreM", kCoste}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtFam", "F1"}, {"ArtBul", 2.0}});
    // F1 hangs from F0, so a sale of the article must also reach the parent family, where the cost
    // is checked.
    e.alta("Familias", {{"FamCod", "F1"}, {"FamSup", "F0"}});
    e.alta("Familias", {{"FamCod", "F0"}});
    for (const char* c : {"C1", "C2"})
        e.alta("Clientes",
               {{"CliCod", c}, {"CliZon", "Z1"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    // The counter holds the next number to give, right-aligned to six characters.
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerAlb", "     1"}});
}

#define EXACTO(real, esperado)                                                                     \
    QVERIFY2((real) == (esperado), qPrintable(QString("%1 = %2, expected %3")                      \
                                                  .arg(#real)                                      \
                                                  .arg(real, 0, 'f', 6)                            \
                                                  .arg(esperado, 0, 'f', 6)))

// Every stored line lies under a stored header of its own number and customer; headers carry
// the total and packages of their lines; the counter is past every number; each accumulator is
// the sum of the stored lines. Returns the number of headers.
int compruebaInvariantes(const QString& ruta, int& lineas) {
    EmpresaMotor e(ruta);
    // Looked for from the lines' side, because the header query below would never show a line that
    // has no header.
    const auto huerfanas = e.consulta(
        "SELECT COUNT(*) AS n FROM Histo h WHERE NOT EXISTS (SELECT 1 FROM Cabece c WHERE "
        "c.CabSer = h.HisSer AND c.CabPer = h.HisPer AND c.CabNum = h.HisDoc2)");
    if (huerfanas.first().value("n").toInt() != 0) {
        QTest::qFail("lines without their header", __FILE__, __LINE__);
        return -1;
    }
    const auto cabeceras = e.consulta(
        "SELECT c.CabNum AS num, c.CabTot AS tot, c.CabBul AS bul, (SELECT COUNT(*) FROM Histo h "
        "WHERE h.HisSer = c.CabSer AND h.HisPer = c.CabPer AND h.HisDoc2 = c.CabNum) AS n "
        "FROM Cabece c");
    qint64 mayor = 0;
    QSet<QString> numeros;
    for (const QVariantMap& c : cabeceras) {
        const int n = c.value("n").toInt();
        // One or two lines are accepted, not just three, because a child may be killed between the
        // lines of a note. Three lines give a total of 7.5 and 6 packages.
        if (n < 1 || n > kLineasPorNota || c.value("tot").toDouble() != n * kPrecio ||
            c.value("bul").toDouble() != 2.0 * n) {
            QTest::qFail(qPrintable(QString("header %1: %2 lines, total %3, packages %4")
                                        .arg(c.value("num").toString())
                                        .arg(n)
                                        .arg(c.value("tot").toDouble())
                                        .arg(c.value("bul").toDouble())),
                         __FILE__, __LINE__);
            return -1;
        }
        numeros.insert(c.value("num").toString());
        mayor = qMax(mayor, ValorNumero(c.value("num").toString()));
    }
    // The set merges equal numbers, so a smaller size means a repeat, even between different
    // customers.
    if (numeros.size() != cabeceras.size()) {
        QTest::qFail("a header number used twice", __FILE__, __LINE__);
        return -1;
    }
    lineas = e.filas("Histo");
    const double n = lineas;
    bool bien = true;
    // Notes each difference and goes on, so a single run reports all the accumulators that are
    // wrong. The comparison can be exact thanks to the chosen prices.
    const auto igual = [&](double real, double esperado, const char* que) {
        if (real != esperado) {
            qWarning() << que << real << "expected" << esperado;
            bien = false;
        }
    };
    // Each line is one unit, so the line count is also the units out. Fields are read by position:
    // the base of the twelve-month block plus 6 for June.
    const auto alm = e.fila("Almacen", "AlmCodKey", {"A1", "ART1"});
    igual(alm[9].toDouble(), 100000.0 - n, "stock");
    igual(alm[41 + 6].toDouble(), n, "units out");
    igual(alm[53 + 6].toDouble(), n * kPrecio, "amount out");
    // Each child sells to its own customer, so only the two together match the total; the zone,
    // family and series rows are shared by both.
    igual(e.campo("Clientes", "CliCodKey", {"C1"}, 46 + 6) +
              e.campo("Clientes", "CliCodKey", {"C2"}, 46 + 6),
          n * kPrecio, "customers");
    igual(e.campo("Zonas", "ZonCodKey", {"Z1"}, 1 + 6), n * kPrecio, "zone");
    igual(e.campo("Familias", "FamCodKey", {"F1"}, 4 + 6), n * kPrecio, "family");
    igual(e.campo("Familias", "FamCodKey", {"F0"}, 16 + 6), n * kCoste, "family cost");
    igual(e.campo("Series", "SerCodKey", {"01"}, 11 + 6), n * kPrecio, "series");
    const auto serie = e.consulta("SELECT SerAlb FROM Series WHERE SerCod = '01'");
    // With a highest number of 400 the counter must read 401. Gaps in the numbering are not
    // detected here.
    igual(ValorNumero(serie.first().value("SerAlb").toString()), mayor + 1, "counter");
    if (!bien) {
        QTest::qFail("accumulators differ from the stored lines", __FILE__, __LINE__);
        return -1;
    }
    return cabeceras.size();
}

} // namespace

class TestDosEditores : public QObject {
    Q_OBJECT
private slots:
    void dosPuestosTecleanAlbaranes() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        // The 1.5 seconds let both processes start and open the database before the common
        // starting time.
        const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
        QList<QProcess*> hijos{lanza(this, ruta, kNotas, salida, "C1"),
                               lanza(this, ruta, kNotas, salida, "C2")};
        for (QProcess* p : hijos) {
            QVERIFY(p->waitForFinished(600000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        int lineas = 0;
        QCOMPARE(compruebaInvariantes(ruta, lineas), 2 * kNotas);
        QCOMPARE(lineas, 2 * kNotas * kLineasPorNota);
    }

    // Editors killed at random moments of their commits: nothing half-stored.
    void editoresMatadosAlGrabar() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        // The database is prepared only once, so each round works on what the earlier kills left
        // and the sums cover all the rounds.
        for (int vuelta = 0; vuelta < 4; ++vuelta) {
            const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 300;
            QList<QProcess*> hijos{lanza(this, ruta, kNotas, salida, "C1"),
                                   lanza(this, ruta, kNotas, salida, "C2")};
            // Waits 300 to 999 ms from launch, so the kill falls from about the starting time to
            // some 700 ms into the typing.
            QThread::msleep(300 + QRandomGenerator::global()->bounded(700));
            for (QProcess* p : hijos) {
                // SIGKILL cannot be caught: no destructor or rollback runs in the child. Both must
                // have ended before the database is checked.
                if (p->state() == QProcess::Running) ::kill(p->processId(), SIGKILL);
                QVERIFY(p->waitForFinished(60000));
            }
            int lineas = 0;
            // More than zero is required because an empty database would satisfy every sum.
            QVERIFY(compruebaInvariantes(ruta, lineas) > 0);
        }
    }
};

int main(int argc, char** argv) {
    // The child role is picked out before QTest sees the arguments, as it would reject --hijo. Six
    // counts the program name, the flag and its four values.
    if (argc >= 6 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                    QByteArray(argv[4]).toLongLong(), QString::fromLocal8Bit(argv[5]));
    }
    // Must exist before the tests run: lanza asks it for the path of the executable.
    QCoreApplication app(argc, argv);
    TestDosEditores t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dos_editores.moc"
