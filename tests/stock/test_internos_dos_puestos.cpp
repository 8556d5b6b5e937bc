// Two workstations typing internal notes at once, as two real processes on one company: 200
// notes each in series "01" (unique numbers, the counter past the highest); both taking 6 of
// the last 10 units of one stock-controlled article, one by a sale and one by a transfer (one
// of them refused, the stock never below 0); and workstations killed at random points of their
// commits (no transfer left with one of its two rows). After each run every warehouse row holds
// its starting stock plus the stored entries less the stored exits.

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
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr int kNotas = 200;
// Quantities are whole numbers and the one amount, 2.5 * 2 = 5, is exact in binary, so the checks
// can compare doubles without a tolerance.
constexpr double kInicial = 100000.0;
const QDate kFecha = QDate::currentDate();

// Only reads the counter and reserves nothing, so both processes can be given the same number.
// Returns an empty string when series 01 has no row.
QString contadorSerie() {
    dao::Recordset q = baseEmpresa().openRecordset("SELECT SerInt FROM Series WHERE SerCod = ?",
                                                   {"01"}, dao::RecordsetType::Snapshot);
    return q.eof() ? QString() : q["SerInt"].toString();
}

CabeceraDocumento cabecera(const QString& operario) {
    CabeceraDocumento cab;
    cab.CabTip = "I";
    cab.CabDef = "A";
    cab.CabEst = "A";
    cab.CabSer = "01";
    cab.CabPer = operario;
    cab.CabNum = contadorSerie(); // the proposal the series box makes
    cab.CabFec = kFecha;
    cab.CabPre = kFecha;
    return cab;
}

// The line always leaves from or enters warehouse A. Only a line with a third party gets a price
// and an amount: 2 units from P1 give 2 * 2.5 = 5.
LineaDocumento linea(const QString& mov, const QString& articulo, double cantidad,
                     const QString& tercero = {}) {
    LineaDocumento l;
    l.linea.HisTLin = "1";
    l.linea.HisTMov = mov;
    l.linea.HisAlm = "A";
    l.linea.HisRef = articulo;
    l.linea.HisCan = cantidad;
    l.linea.HisPer2 = tercero;
    if (!tercero.isEmpty()) {
        l.linea.HisPre = 2.5;
        l.linea.HisImp = 2.5 * cantidad;
    }
    return l;
}

// compruebaInvariantes selects the stored lines by HisLin = 'INT', so this value must stay the
// same in both places.
ClaseEditor clase() {
    ClaseEditor c;
    c.HisLin = "INT";
    c.palabra = "INT";
    c.movimientoPorLinea = true;
    return c;
}

// The child: `modo` "notas" types `notas` notes of a transfer A -> B and a purchase into A;
// "ultimas" one note whose line takes 6 units of ULT by a sale ("SV") or a transfer ("IN").
// Messages are answered OK (Retry for database errors). Exit 0 stored, 3 refused.
int hijo(const QString& ruta, const QString& modo, int notas, qint64 salida,
         const QString& operario) {
    EmpresaMotor empresa(ruta);
    // Nobody can answer a message box in the child, so the handler is set before anything is
    // stored. The low three bits of the style hold the button set: a critical Retry/Cancel box is
    // 16 + 5 = 21, and 21 & 7 = 5, so it gets Retry.
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    db::sesion().ProgramaActivo = "PINTERNO";
    ContextoDocumento ctx = contextoDocumento("PINTERNO", "A", "01");
    ctx.tipo = "I";
    ctx.tipoTercero = "O";
    // Both children receive the same start time and wait for it with the company already open, so
    // differences in process start-up do not spoil the collision. A time already past means no
    // wait.
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    if (modo == "ultimas") {
        CabeceraDocumento cab = cabecera(operario);
        // The operator decides the movement: OPE1 sells and the other one transfers to B, so two
        // different kinds of exit compete for the same stock.
        LineaDocumento l = linea(operario == "OPE1" ? "SV" : "IN", "ULT", 6);
        return GrabaLineaInterna(ctx, cab, l, "B", clase()) == ResultadoLinea::Grabada ? 0 : 3;
    }
    for (int n = 0; n < notas; ++n) {
        // The header is built again for each note, so the proposed number is read afresh after the
        // other process has moved the counter. The transfer and the purchase share it: 200 notes
        // give 200 headers, not 400.
        CabeceraDocumento cab = cabecera(operario);
        LineaDocumento traspaso = linea("IN", "ART1", 1);
        if (GrabaLineaInterna(ctx, cab, traspaso, "B", clase()) != ResultadoLinea::Grabada)
            return 2;
        LineaDocumento compra = linea("EV", "ART1", 2, "P1");
        if (GrabaLineaInterna(ctx, cab, compra, {}, clase()) != ResultadoLinea::Grabada) return 2;
    }
    return 0;
}

// Starts this same executable as a child and returns without waiting, so that a second one can be
// launched beside it. The order of the arguments must match the positions main reads. The child's
// error output goes to that of the test, and `padre` owns the process.
QProcess* lanza(QObject* padre, const QString& ruta, const QString& modo, int notas,
                qint64 salida, const QString& operario) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
             {"--hijo", ruta, modo, QString::number(notas), QString::number(salida), operario});
    return p;
}

// The company is opened only within this function, so it is closed again before any child starts.
void prepara(const QString& ruta) {
    EmpresaMotor e(ruta);
    // B starts at zero for both articles, so whatever it holds later came from transfers. ULT has
    // 10 units, enough for one exit of 6 but not for two.
    for (auto [alm, art, stock] : {std::tuple{"A", "ART1", kInicial}, {"B", "ART1", 0.0},
                                   {"A", "ULT", 10.0}, {"B", "ULT", 0.0}})
        e.alta("Almacen", {{"AlmCod", alm}, {"AlmArt", art}, {"AlmSer", "N"}, {"AlmCon", 1},
                           {"AlmSAct", stock}, {"AlmPreM", 1.25}});
    for (const char* art : {"ART1", "ULT"})
        e.alta("Articulo", {{"ArtCod", art}, {"ArtFam", "F1"}, {"ArtBul", 1.0}});
    e.alta("Familias", {{"FamCod", "F1"}});
    e.alta("Prove", {{"ProCod", "P1"}, {"ProZon", "Z1"}});
    e.alta("Clientes", {{"CliCod", "OPE1"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    // The counter is text padded with spaces on the left, and the first note is proposed as number
    // 1.
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerInt", "     1"}});
}

// The stored rows against the accumulators and the headers. The number of headers, or -1.
int compruebaInvariantes(const QString& ruta, double stockUlt = 10.0) {
    EmpresaMotor e(ruta);
    // The two rows of a transfer must have consecutive ids, exit first: an ST with id 17 needs an
    // ET with id 18. AND binds tighter than OR, so each half of the condition looks for the
    // missing partner of its own kind.
    const auto solas = e.consulta(
        "SELECT COUNT(*) AS n FROM Histo s WHERE s.HisTMov = 'ST' AND NOT EXISTS (SELECT 1 FROM "
        "Histo t WHERE t.HisTMov = 'ET' AND t.IdHis = s.IdHis + 1) OR s.HisTMov = 'ET' AND NOT "
        "EXISTS (SELECT 1 FROM Histo t WHERE t.HisTMov = 'ST' AND t.IdHis = s.IdHis - 1)");
    if (solas.first().value("n").toInt() != 0) {
        // qFail is called directly because the QFAIL macro returns without a value and this
        // function returns an int. The -1 cannot pass for a count of headers, so the caller's
        // check fails too.
        QTest::qFail("a transfer with one of its rows", __FILE__, __LINE__);
        return -1;
    }
    const auto huerfanas = e.consulta(
        "SELECT COUNT(*) AS n FROM Histo h WHERE h.HisLin = 'INT' AND NOT EXISTS (SELECT 1 FROM "
        "Cabece c WHERE c.CabSer = h.HisSer AND c.CabPer = h.HisPer AND c.CabNum = h.HisDoc2)");
    if (huerfanas.first().value("n").toInt() != 0) {
        QTest::qFail("lines without their header", __FILE__, __LINE__);
        return -1;
    }
    // A header without lines has a null sum, which reads as 0, so it passes only if its total is 0
    // as well.
    const auto cabeceras = e.consulta("SELECT CabNum, CabTot, CabBul, (SELECT SUM(HisImp) FROM "
                                      "Histo h WHERE h.HisSer = c.CabSer AND h.HisPer = c.CabPer "
                                      "AND h.HisDoc2 = c.CabNum) AS suma FROM Cabece c");
    // The set drops repeats, so a number used twice leaves fewer numbers than headers. Both
    // operators write in the same series, so the number alone must be unique.
    QSet<QString> numeros;
    qint64 mayor = 0;
    for (const auto& c : cabeceras) {
        numeros.insert(c.value("CabNum").toString());
        mayor = qMax(mayor, ValorNumero(c.value("CabNum").toString()));
        if (c.value("CabTot").toDouble() != c.value("suma").toDouble()) {
            QTest::qFail("a header total differs from its lines", __FILE__, __LINE__);
            return -1;
        }
    }
    if (numeros.size() != cabeceras.size()) {
        QTest::qFail("a header number used twice", __FILE__, __LINE__);
        return -1;
    }
    // With no headers there is no highest number to compare with, and the counter is not checked.
    // Otherwise a highest number of 400 requires the counter to stand at 401.
    if (!cabeceras.isEmpty() &&
        ValorNumero(e.consulta("SELECT SerInt FROM Series")[0].value("SerInt").toString()) !=
            mayor + 1) {
        QTest::qFail("the counter is not past the highest number", __FILE__, __LINE__);
        return -1;
    }
    for (auto [alm, art, inicial] : {std::tuple{"A", "ART1", kInicial}, {"B", "ART1", 0.0},
                                     {"A", "ULT", stockUlt}, {"B", "ULT", 0.0}}) {
        double neto = 0;
        // Codes starting with E add and the others subtract. After 400 complete notes ART1 in A
        // has gained 400 * 2 and lost 400 * 1, giving 100400, and B holds 400.
        for (const auto& m : e.consulta("SELECT HisTMov, HisCan FROM Histo WHERE HisLin = 'INT' "
                                        "AND HisAlm = ? AND HisRef = ?",
                                        {alm, art}))
            neto += (m.value("HisTMov").toString().startsWith('E') ? 1 : -1) *
                    m.value("HisCan").toDouble();
        const double stock = e.campo("Almacen", "AlmCodKey", {alm, art}, "AlmSAct");
        if (stock < 0 || stock != inicial + neto) {
            QTest::qFail(qPrintable(QString("%1/%2: stock %3, moved %4")
                                        .arg(alm, art)
                                        .arg(stock)
                                        .arg(neto)),
                         __FILE__, __LINE__);
            return -1;
        }
    }
    return cabeceras.size();
}

} // namespace

class TestInternosDosPuestos : public QObject {
    Q_OBJECT
private slots:
    void dosPuestosTecleanNotas() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
        // Both children are launched before either is waited for; waiting in between would run
        // them one after the other and nothing would collide.
        QList<QProcess*> hijos{lanza(this, ruta, "notas", kNotas, salida, "OPE1"),
                               lanza(this, ruta, "notas", kNotas, salida, "OPE2")};
        for (QProcess* p : hijos) {
            QVERIFY(p->waitForFinished(600000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        // Two operators with 200 notes each must leave 400 headers, so a lost note fails here even
        // if the remaining rows agree.
        QCOMPARE(compruebaInvariantes(ruta), 2 * kNotas);
    }

    // Both take 6 of the last 10 units at the same moment: exactly one is stored.
    void ultimasUnidades() {
        // Each round starts from a new company with 10 units again, as one run may show only one
        // order of arrival.
        for (int vuelta = 0; vuelta < 5; ++vuelta) {
            QTemporaryDir dir;
            const QString ruta = dir.filePath("gesvornw.mdb");
            prepara(ruta);
            const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1200;
            QList<QProcess*> hijos{lanza(this, ruta, "ultimas", 1, salida, "OPE1"),
                                   lanza(this, ruta, "ultimas", 1, salida, "OPE2")};
            int grabadas = 0, rechazadas = 0;
            for (QProcess* p : hijos) {
                QVERIFY(p->waitForFinished(60000));
                // A crash must not be counted as a refusal, since any exit code other than 0 is
                // added to the refused ones below.
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                (p->exitCode() == 0 ? grabadas : rechazadas) += 1;
            }
            QCOMPARE(grabadas, 1);
            QCOMPARE(rechazadas, 1);
            // One header in all: the refused note must not leave its own behind.
            QVERIFY(compruebaInvariantes(ruta) == 1);
            EmpresaMotor e(ruta);
            // Sale or transfer, the winner takes 6 from A, so 10 - 6 = 4 remain.
            QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A", "ULT"}, "AlmSAct"), 4.0);
        }
    }

    // Workstations killed at random moments of their commits: nothing half-stored.
    void puestosMatadosAlGrabar() {
        // One company serves all four rounds, so each later round works on what the killed
        // processes left, and damage from an earlier round would still show.
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        for (int vuelta = 0; vuelta < 4; ++vuelta) {
            const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 300;
            QList<QProcess*> hijos{lanza(this, ruta, "notas", kNotas, salida, "OPE1"),
                                   lanza(this, ruta, "notas", kNotas, salida, "OPE2")};
            // The wait covers the 300 ms before the common start plus 0 to 699 ms more, so the
            // kill falls at a different point of the work each time.
            QThread::msleep(300 + QRandomGenerator::global()->bounded(700));
            for (QProcess* p : hijos) {
                // SIGKILL cannot be caught, so the child gets no chance to finish or undo a
                // commit. A child that has already ended is left alone.
                if (p->state() == QProcess::Running) ::kill(p->processId(), SIGKILL);
                QVERIFY(p->waitForFinished(60000));
            }
            // Checked only once both processes have gone. The number of notes stored depends on
            // the timing, so at least one header is required rather than an exact count.
            QVERIFY(compruebaInvariantes(ruta) > 0);
        }
    }
};

// Written by hand instead of using QTEST_MAIN because the executable has two roles: with --hijo
// and its five values it is a workstation and runs no tests, otherwise it runs the test class.
int main(int argc, char** argv) {
    if (argc >= 7 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toLongLong(),
                    QString::fromLocal8Bit(argv[6]));
    }
    QCoreApplication app(argc, argv);
    TestInternosDosPuestos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_internos_dos_puestos.moc"
