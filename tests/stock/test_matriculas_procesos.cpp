// The serial ticking against the posting's own rule and against other workstations: the bulk
// ticks equal what every posting writes (so no posting undoes them), the automatic ticking
// written while another workstation posts serial lines leaves every serial as the rule says, and
// a workstation killed while writing leaves the old ticks or the new ones, never a mixture.

#include <QtTest>

#include <QProcess>
#include <QRandomGenerator>

#include <csignal>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "stock/Matriculas.h"
#include "support/EngineFixture.h"

namespace {

const QStringList kCodigos{"EP", "SF", "EA", "SV", "PC", "PR", "A ", "ET", "ST", "EB", "SB", "FP"};

// `grupos` serials of ART1 in warehouse A, `lineas` lines each with random codes and quantities
// (credits included); every tick cleared.
void prepara(EmpresaMotor& e, int grupos, int lineas, quint32 semilla) {
    QRandomGenerator r(semilla);
    dao::Database& base = db::sesion().dbEmpresa;
    base.beginTrans();
    for (int g = 0; g < grupos; ++g)
        for (int l = 0; l < lineas; ++l)
            base.execute("INSERT INTO Histo (HisTip, HisTLin, HisTMov, HisAlm, HisRef, HisMat, HisCan, HisPun, HisSer, "
                         "HisDoc2, HisLin) VALUES ('C', '1', ?, 'A', 'ART1', ?, ?, 0, '01', '     1', 'ALB')",
                         {kCodigos[int(r.bounded(kCodigos.size()))], QString("M%1").arg(g, 6, 10, QChar('0')),
                          double(int(r.bounded(6)) - 2)});
    base.commitTrans();
    Q_UNUSED(e);
}

// Every serial's HisPun, as "serial:ticked lines/lines".
QStringList punteos(EmpresaMotor& e) {
    QStringList r;
    for (const QVariantMap& m : e.consulta("SELECT HisMat, SUM(CASE WHEN HisPun <> 0 THEN 1 ELSE 0 END) AS p, "
                                           "COUNT(*) AS n FROM Histo GROUP BY HisMat ORDER BY HisMat"))
        r << QString("%1:%2/%3").arg(m["HisMat"].toString(), m["p"].toString(), m["n"].toString());
    return r;
}

// Runs the posting's own rule on every serial; the ticks must not change.
void compruebaRegla(EmpresaMotor& e) {
    const QStringList antes = punteos(e);
    for (const QVariantMap& m : e.consulta("SELECT DISTINCT HisMat FROM Histo"))
        QVERIFY(engine::PunteaMatricula("A", "ART1", m["HisMat"].toString(), 1, 0));
    QCOMPARE(punteos(e), antes);
}

// The automatic ticking of every serial line.
int punteoAutomatico() {
    db::Sesion& s = db::sesion();
    s.dbEmpresa.execute("DELETE FROM EtiArt WHERE EtiUsu = ?", {s.UsuarioActual});
    stock::CargaHistoricoMatriculas({}, {}, {"PUNMAT", false, false});
    stock::PunteaGruposMatriculas("PUNMAT", true);
    return stock::GrabaPunteos(true);
}

// The other workstation: posts `n` serial lines (row and serial judgement in one transaction).
int hijoPosta(const QString& ruta, int n) {
    EmpresaMotor e(ruta);
    db::sesion().UsuarioActual = "OTRO";
    QRandomGenerator r(7);
    for (int i = 0; i < n; ++i) {
        const QString mat = QString("M%1").arg(int(r.bounded(40)), 6, 10, QChar('0'));
        const bool ok = engine::Contabilizacion::ejecuta([&] {
            dao::Database& base = db::sesion().dbEmpresa;
            base.execute("INSERT INTO Histo (HisTip, HisTLin, HisTMov, HisAlm, HisRef, HisMat, HisCan, HisPun) "
                         "VALUES ('C', '1', ?, 'A', 'ART1', ?, 1, 0)",
                         {i % 2 ? "SF" : "EP", mat});
            dao::Recordset q = base.openRecordset("SELECT MAX(IdHis) FROM Histo", {}, dao::RecordsetType::Snapshot);
            engine::PunteaMatricula("A", "ART1", mat, 1, q.value(0).toLongLong());
        });
        if (!ok) return 2;
    }
    return 0;
}

// The workstation killed while writing the automatic ticks.
int hijoGraba(const QString& ruta) {
    EmpresaMotor e(ruta);
    db::sesion().UsuarioActual = "PEPE";
    db::Sesion& s = db::sesion();
    s.dbEmpresa.execute("DELETE FROM EtiArt WHERE EtiUsu = ?", {s.UsuarioActual});
    stock::CargaHistoricoMatriculas({}, {}, {"PUNMAT", false, false});
    QTextStream(stdout) << "empieza\n" << Qt::flush;
    stock::GrabaPunteos(true);
    return 0;
}

}  // namespace

class TestMatriculasProcesos : public QObject {
    Q_OBJECT

private slots:
    // Random serials with every kind of code: the automatic ticking writes what the posting would.
    void mismaReglaQueLaContabilizacion() {
        for (quint32 semilla : {1u, 2u, 3u}) {
            EmpresaMotor e;
            prepara(e, 60, 5, semilla);
            QVERIFY(punteoAutomatico() > 0);
            compruebaRegla(e);
            // Wrong serials (more out than in, as the posting counts) read "ERRONEO" in the list.
            const auto erroneas = e.consulta(
                "SELECT COUNT(DISTINCT EtiMat) AS n FROM EtiArt WHERE EtiPro = 'PUNMAT' AND EtiCli = 'ERRONEO'");
            QVERIFY(erroneas.first()["n"].toInt() > 0);
        }
    }

    // The automatic ticking written again and again while another workstation posts serial lines:
    // afterwards every serial's ticks are the rule's.
    void mientrasOtroPuestoPosta() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        {
            EmpresaMotor e(ruta);
            prepara(e, 40, 3, 11);
        }
        EmpresaMotor e(ruta);
        db::sesion().UsuarioActual = "PEPE";
        QProcess hijo;
        hijo.setProcessChannelMode(QProcess::ForwardedChannels);
        hijo.start(QCoreApplication::applicationFilePath(), {"--posta", ruta, "300"});
        QVERIFY(hijo.waitForStarted());
        int vueltas = 0;
        while (hijo.state() != QProcess::NotRunning && vueltas < 200) {
            punteoAutomatico();
            ++vueltas;
            hijo.waitForFinished(20);
        }
        if (hijo.state() != QProcess::NotRunning) QVERIFY(hijo.waitForFinished(120000));
        QCOMPARE(hijo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(hijo.exitCode(), 0);
        QVERIFY(vueltas > 1);
        QCOMPARE(e.consulta("SELECT COUNT(*) AS n FROM Histo").first()["n"].toInt(), 40 * 3 + 300);
        compruebaRegla(e);
    }

    // Killed at random moments of the write-back: all the old ticks or all the new ones.
    void matadoAlGrabar() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        QStringList viejos, nuevos;
        {
            EmpresaMotor e(ruta);
            prepara(e, 4000, 5, 5);
            viejos = punteos(e);
            // What a finished run leaves; then every tick cleared again, as prepared.
            db::sesion().UsuarioActual = "PEPE";
            punteoAutomatico();
            nuevos = punteos(e);
            db::sesion().dbEmpresa.execute("UPDATE Histo SET HisPun = 0");
            QCOMPARE(punteos(e), viejos);
        }
        QVERIFY(viejos != nuevos);
        for (int vuelta = 0; vuelta < 4; ++vuelta) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(), {"--graba", ruta});
            QVERIFY(p.waitForReadyRead(60000));
            QThread::msleep(QRandomGenerator::global()->bounded(400));
            if (p.state() == QProcess::Running) ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(30000));
            EmpresaMotor e(ruta);
            const QStringList ahora = punteos(e);
            QVERIFY2(ahora == viejos || ahora == nuevos, qPrintable(QString("vuelta %1").arg(vuelta)));
            // Written whole: start again from the old ticks.
            if (ahora == nuevos) db::sesion().dbEmpresa.execute("UPDATE Histo SET HisPun = 0");
        }
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 4 && QByteArray(argv[1]) == "--posta")
        return hijoPosta(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc >= 3 && QByteArray(argv[1]) == "--graba") return hijoGraba(QString::fromLocal8Bit(argv[2]));
    TestMatriculasProcesos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_matriculas_procesos.moc"
