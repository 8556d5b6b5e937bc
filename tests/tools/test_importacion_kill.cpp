// A workstation killed (SIGKILL) at random points of an import: the movement history replaced
// from a table file, and the DOS file read into a new database and swapped in. Afterwards the
// company opens with all its old rows or all the new ones, never a mixture.

#include <QtTest>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "support/EngineFixture.h"
#include "tools/ImportacionDOS.h"
#include "tools/Intercambio.h"

namespace {

// The child: opens the company at `ruta`, says so, and imports.
int hijo(const QString& modo, const QString& ruta, const QString& fichero) {
    if (modo == "--dos") {
        // The DOS run's two steps on a closed company: the new database, then the swap.
        QTextStream(stdout) << "listo" << Qt::endl;
        const QString nueva = ruta + ".dos";
        // The parent restores only `ruta` between runs, so a killed run can leave a half-built
        // file here; it goes before the next load begins.
        QFile::remove(nueva);
        const QString plantilla = QFileInfo(ruta).dir().filePath("plantilla.mdb");
        tools::ResultadoImportacionDOS r;
        // A failed load returns before the copy, the one step of this mode that is given `ruta` as
        // its target.
        if (!tools::CargaFicheroDOS(fichero, plantilla, nueva, r)) return 1;
        dao::Workspace::copyDatabaseFile(nueva, ruta);
        return 0;
    }
    // The company is opened before "listo" goes out, so in this mode the parent's random delay
    // starts after the opening, not during it.
    EmpresaMotor e(ruta);
    QTextStream(stdout) << "listo" << Qt::endl;
    return tools::ImportaHistorico("Histo", fichero).hecho ? 0 : 1;
}

// Opens the file anew at each call, so the count comes from what the child left on disk.
int filas(const QString& ruta, const QString& tabla) {
    dao::Database d = dao::Database::open(ruta, false, true, db::ConexionEmpresa());
    dao::Recordset q =
        d.openRecordset("SELECT COUNT(*) FROM " + tabla, {}, dao::RecordsetType::Snapshot);
    return q.value(0).toInt();
}

// Kills `n` runs at random moments; each time the check says which state was found.
void mata(const QStringList& argumentos, const QString& ruta, const QString& modelo, int n,
          const std::function<int()>& estado) {
    // One uncut run first: it shows that the import does reach state 1, and its length sets the
    // span for the kills.
    QElapsedTimer reloj;
    reloj.start();
    {
        QProcess p;
        dao::Workspace::copyDatabaseFile(modelo, ruta);
        p.start(QCoreApplication::applicationFilePath(), argumentos);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(estado(), 1);
    }
    // The time also takes in the copy, the process start and the count, so a long delay can
    // outlast the child; that run ends by itself and counts as new.
    const qint64 duracion = reloj.elapsed();
    QRandomGenerator azar(QRandomGenerator::global()->generate());
    int cuenta[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        dao::Workspace::copyDatabaseFile(modelo, ruta);
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), argumentos);
        QVERIFY(p.waitForReadyRead(60000));
        // `bounded` leaves out its upper limit, hence the + 1: with a duration of 900 the delay is
        // 0 to 900 ms.
        QThread::msleep(azar.bounded(int(duracion) + 1));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(60000);
        // A mixture comes back as -1 and must stop at the check below, before the value serves as
        // an index of `cuenta`.
        const int e = estado();
        QVERIFY2(e == 0 || e == 1, qPrintable(QString("kill %1: neither old nor new rows").arg(i)));
        ++cuenta[e];
    }
    qInfo() << "old" << cuenta[0] << "new" << cuenta[1] << "run ms" << duracion;
}

} // namespace

class TestImportacionKill : public QObject {
    Q_OBJECT
private slots:
    void historico() {
        QTemporaryDir dir;
        const QString modelo = dir.filePath("modelo.mdb");
        const QString fichero = dir.filePath("Histo.vs");
        {
            // The block closes the company and the table file, so both are complete on disk before
            // `mata` copies the one and the child reads the other.
            EmpresaMotor e(modelo);
            for (int i = 0; i < 300; ++i)
                e.alta("Histo", {{"HisTip", "C"}, {"HisRef", "VIEJA"}});
            QFile f(fichero);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 40000; ++i)
                f.write(QByteArray::number(i + 1) +
                        ",C,A,A,ALB,1,SF,A,C1,,,     1,,01/02/24,01/02/24,,,"
                        ",,,01,NUEVA,linea,,2,1.5,0,0,3,21,0,0,0,N,\r\n");
        }
        const QString ruta = dir.filePath("gesvornw.mdb");
        mata({"--hijo", ruta, fichero}, ruta, modelo, 8, [&] {
            // The sizes differ, so one count tells the states apart: 300 is old, 40000 is new, and
            // 0, 12000 or 40300 give -1.
            const int n = filas(ruta, "Histo");
            return n == 300 ? 0 : n == 40000 ? 1 : -1;
        });
    }

    void dos() {
        QTemporaryDir dir;
        const QString modelo = dir.filePath("modelo.mdb");
        // `hijo` looks for this name in the folder of `ruta`, so the template has to be made in
        // the same directory.
        db::CreaBaseDatos(dir.filePath("plantilla.mdb"), db::BaseDatos::Empresa,
                          db::ConexionEmpresa());
        {
            EmpresaMotor e(modelo);
            for (int i = 0; i < 50; ++i)
                e.alta("Agentes", {{"AgeCod", QString("V%1").arg(i)}});
        }
        const QString fichero = dir.filePath("EXPTLDOS.VS");
        {
            QFile f(fichero);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 30000; ++i)
                f.write("12,A" + QByteArray::number(i) + ",ARTICULO,F1,ORDINA\r\n");
        }
        const QString ruta = dir.filePath("gesvornw.mdb");
        mata({"--dos", ruta, fichero}, ruta, modelo, 8, [&] {
            // The old state has only agents and the new one only articles, so 50 with 30000, or 0
            // with 0, is a mixture.
            const int agentes = filas(ruta, "Agentes"), articulos = filas(ruta, "Articulo");
            if (agentes == 50 && articulos == 0) return 0;
            if (agentes == 0 && articulos == 30000) return 1;
            return -1;
        });
    }
};

// The program starts itself as the child: three arguments with the first beginning with "--" lead
// to `hijo`, anything else runs the tests.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 4 && QByteArray(argv[1]).startsWith("--"))
        return hijo(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                    QString::fromLocal8Bit(argv[3]));
    TestImportacionKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_importacion_kill.moc"
