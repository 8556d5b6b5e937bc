// A workstation killed (SIGKILL) at random points of the year-end close: afterwards the old
// company opens, unmarked and as it was, with no new company listed; or marked with the new
// company's folder waiting, and a second close finishes the job; or the new company is listed
// and opens complete. Never a listed company with a half-reset year.

#include <QtTest>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Apertura.h"
#include "db/Compartidas.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "support/EmpresaPrueba.h"
#include "tools/Cierre.h"
#include "tools/ProcesoLargo.h"

namespace {

db::Sesion& ses() { return db::sesion(); }

// Opens the installation at `carpeta` as EmpresaPrueba does.
void abre(const QString& carpeta, const QString& empresa = "PRUEBA") {
    // The shared bases and the company change take no folder or keys as arguments, so the session
    // has to hold them before either call.
    db::Sesion& s = ses();
    s.CarpetaDatos = carpeta;
    s.ClaveBaseEmpresa = EmpresaPrueba::kClaveBase;
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = "VUDEDU";
    s.EmpresaActual = empresa;
    s.RutaBaseEmpresa = carpeta + "/" + empresa + "/gesvornw.mdb";
    s.ArranqueEnCurso = true;
    db::AbreBasesCompartidas();
    // CambiaDeEmpresa gets a mutable copy, and what the copy holds afterwards becomes
    // EmpresaActual. That is why the test compares EmpresaActual with the code it asked for.
    QString codigo = empresa;
    db::CambiaDeEmpresa(codigo);
    s.EmpresaActual = codigo;
}

// The user's process rows go first, while the bases are still open, and the session is reset last.
// Needed between two calls of abre and before a child is started on the same folder.
void cierraTodo() {
    db::BorraProcesosUsuario();
    db::CierraBasesCompartidas();
    db::reiniciaSesion();
}

// Each child closes with these same values, so a second close names the same NUEVA that the killed
// one was creating.
tools::DatosCierre datos() {
    tools::DatosCierre d;
    d.fecha = "31/12/23";
    d.ano = "2023";
    d.destino = "NUEVA";
    d.operario = "OP1";
    return d;
}

// Body of the child process. It exits with 0 when the close ends well, 1 when EjecutaCierre fails
// (its error goes to stderr) and 2 when the exclusive hold is refused.
int hijo(const QString& carpeta) {
    // Nobody sits at the child, so each message box is answered with OK instead of waiting.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    abre(carpeta);
    tools::ProcesoLargo p;
    if (!p.tomaExclusiva()) return 2;
    // Written once the exclusive hold is won and before the close begins. The parent waits for
    // this output and counts its random delay from it.
    QTextStream(stdout) << "listo" << Qt::endl;
    QString error;
    const bool ok = tools::EjecutaCierre(datos(), p, {}, &error);
    if (!ok) QTextStream(stderr) << error << Qt::endl;
    return ok ? 0 : 1;
}

// Cutting the length of `de` from a found path leaves the relative part with its slash:
// "modelo/PRUEBA/x" copied to "k3" becomes "k3/PRUEBA/x".
void copiaCarpeta(const QString& de, const QString& a) {
    QDir().mkpath(a);
    QDirIterator it(de, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString destino = a + f.mid(de.size());
        if (it.fileInfo().isDir()) QDir().mkpath(destino);
        else QFile::copy(f, destino);
    }
}

// First column of the first row, or 0 without rows, read from whichever company abre opened last.
double num(const QString& sql) {
    dao::Recordset q = ses().dbEmpresa.openRecordset(sql, {}, dao::RecordsetType::Snapshot);
    return q.eof() ? 0 : q.value(0).toDouble();
}

int filasEmpresa(const QString& codigo) {
    dao::Recordset q = ses().dbEmpresas.openRecordset("SELECT COUNT(*) FROM Empresas WHERE EmpCod = ?", {codigo},
                                                      dao::RecordsetType::Snapshot);
    return q.value(0).toInt();
}

}  // namespace

class TestCierreKill : public QObject {
    Q_OBJECT
private slots:
    // A model installation is built once and copied for each run. One full close gives the time
    // span; then 40 copies are each cut at a random moment and sorted by two facts, whether the
    // old company is marked and whether NUEVA is listed.
    void muerteEnCualquierPunto() {
        QTemporaryDir dir;
        const QString modelo = dir.filePath("modelo");
        double histo = 0, articulos = 0;
        {
            EmpresaPrueba e;
            e.fila("Operario", {{"OpeCod", "OP1"}, {"OpeNom", "ANA"}});
            try {
                e.fila("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
            } catch (const dao::DaoError&) {
                db::sesion().rsSeries.cancelUpdate();  // the demo company has it
            }
            // CliVen3 runs from 1 to 300 and is never 0, so a client missed by the reset shows up
            // in the later count of non-zero rows.
            for (int c = 0; c < 300; ++c)
                e.cliente(QString("C%1").arg(c), "CLIENTE", {{"CliVen3", 1.0 + c}});
            for (int a = 0; a < 600; ++a) e.articulo(QString("A%1").arg(a), "ART", 1, {{"AlmSAct", 5.0}});
            dao::Transaction t(e.base());
            for (int d = 0; d < 200; ++d) {
                // Pads to six places with spaces, so document 1 is "     1". Inside this loop the
                // name hides the function num, which is reachable again after it.
                const QString num = QString::number(d + 1).rightJustified(6, ' ');
                e.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", d % 2 ? "A" : "F"},
                                  {"CabSer", "A"}, {"CabPer", "C1"}, {"CabNum", num},
                                  {"CabFec", QDate(2023, 5, 1)}});
                for (int l = 0; l < 3; ++l)
                    e.fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", d % 2 ? "A" : "F"},
                                     {"HisLin", "ALB"}, {"HisTLin", "1"}, {"HisTMov", "SF"}, {"HisSer", "A"},
                                     {"HisPer", "C1"}, {"HisDoc2", num}, {"HisFec", QDate(2023, 5, 1)},
                                     {"HisAlm", "01"}, {"HisRef", QString("A%1").arg(d + l)}, {"HisCan", 1.0}});
            }
            t.commit();
            histo = num("SELECT COUNT(*) FROM Histo");
            articulos = num("SELECT COUNT(*) FROM Almacen");
            // Closed before the copy, so that the model is taken from files this process no longer
            // has open.
            e.cierra();
            copiaCarpeta(e.carpetaDatos(), modelo);
        }
        // A run let finish, for its length.
        QElapsedTimer reloj;
        {
            const QString c = dir.filePath("completa");
            copiaCarpeta(modelo, c);
            QProcess p;
            reloj.start();
            p.start(QCoreApplication::applicationFilePath(), {"--hijo", c});
            QVERIFY(p.waitForFinished(300000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        }
        // Includes the start of the process, while the kill delay counts from "listo". The delays
        // therefore reach past the end of the close, and a late kill can find it finished.
        const qint64 duracion = reloj.elapsed();
        QRandomGenerator azar(QRandomGenerator::global()->generate());
        int sinCambio = 0, marcadas = 0, completas = 0;
        for (int i = 0; i < 40; ++i) {
            const QString c = dir.filePath(QString("k%1").arg(i));
            copiaCarpeta(modelo, c);
            {
                QProcess p;
                p.start(QCoreApplication::applicationFilePath(), {"--hijo", c});
                QVERIFY(p.waitForReadyRead(120000));
                QThread::msleep(azar.bounded(int(duracion) + 1));
                ::kill(pid_t(p.processId()), SIGKILL);
                // The child must be gone, and its file locks with it, before this process opens
                // the same folder.
                p.waitForFinished(60000);
            }
            abre(c);
            QCOMPARE(ses().EmpresaActual, QString("PRUEBA"));
            const bool marcada = db::EjercicioCerrado();
            const bool listada = filasEmpresa("NUEVA") == 1;
            // The closing mark is itself one row of Histo, so a marked company has exactly one
            // more than the model and an unmarked one the same number.
            QCOMPARE(num("SELECT COUNT(*) FROM Histo"), histo + (marcada ? 1 : 0));
            cierraTodo();
            if (listada) {
                // A listed company requires the mark: the old year must be marked before NUEVA
                // appears in the list.
                QVERIFY(marcada);
                abre(c, "NUEVA");
                QCOMPARE(ses().EmpresaActual, QString("NUEVA"));
                // Complete: every stock row with its opening, no monthly figure left.
                QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisTMov = 'A '"), articulos);
                QCOMPARE(num("SELECT COUNT(*) FROM Clientes WHERE CliVen3 <> 0"), 0.0);
                // One 2023 balance row of type C is expected for each client.
                QCOMPARE(num("SELECT COUNT(*) FROM SalAnu WHERE SalAno = '2023' AND SalPre = 'C'"),
                         num("SELECT COUNT(*) FROM Clientes"));
                cierraTodo();
                ++completas;
                continue;
            }
            // An unlisted NUEVA may have a database only if Cierre.origen lies beside it.
            QVERIFY(!QFile::exists(c + "/NUEVA/gesvornw.mdb") || QFile::exists(c + "/NUEVA/Cierre.origen"));
            marcada ? ++marcadas : ++sinCambio;
            // A second close, every few kills, takes over what the cut left.
            if (i % 4 == 0 || marcada) {
                // Runs for each marked company and, among the unchanged ones, when i is a multiple
                // of 4. It must end with 0 and leave NUEVA complete.
                QProcess p;
                p.start(QCoreApplication::applicationFilePath(), {"--hijo", c});
                QVERIFY(p.waitForFinished(300000));
                QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
                abre(c, "NUEVA");
                QCOMPARE(ses().EmpresaActual, QString("NUEVA"));
                QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisTMov = 'A '"), articulos);
                cierraTodo();
            }
        }
        qInfo() << "unchanged" << sinCambio << "marked" << marcadas << "complete" << completas
                << "run ms" << duracion;
    }
};

int main(int argc, char** argv) {
    // The test starts its own executable as the child, so this option is caught before QTest reads
    // the arguments.
    if (argc >= 3 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestCierreKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_cierre_kill.moc"
