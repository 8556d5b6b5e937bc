// A workstation killed (SIGKILL) at random moments of each company tool that writes or
// replaces a database: consolidation, company copy, table copy, table initialisation, whole
// database initialisation and unpacking. Afterwards the company opens and holds either its old
// data or the whole new data, never a mixture.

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
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "platform/vb/MsgBox.h"
#include "support/EmpresaPrueba.h"
#include "tools/HerramientasEmpresa.h"
#include "tools/ProcesoLargo.h"

namespace {

db::Sesion& ses() { return db::sesion(); }

// Far above the ten customers given to D, so a plain row count tells A's data from D's.
constexpr int kClientes = 3000;

void abre(const QString& carpeta, const QString& empresa) {
    db::Sesion& s = ses();
    s.CarpetaDatos = carpeta;
    s.ClaveBaseEmpresa = EmpresaPrueba::kClaveBase;
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = "VUDEDU";
    s.EmpresaActual = empresa;
    s.RutaBaseEmpresa = carpeta + "/" + empresa + "/gesvornw.mdb";
    s.ArranqueEnCurso = true;
    db::AbreBasesCompartidas();
    // A copy goes into CambiaDeEmpresa and is read back afterwards, so EmpresaActual ends as
    // whatever code that call leaves; the test compares it with D after each kill.
    QString codigo = empresa;
    db::CambiaDeEmpresa(codigo);
    s.EmpresaActual = codigo;
}

// The process registrations are deleted while the databases are still open; only then are they
// closed and the session reset, which lets the next round call abre on another folder.
void cierraTodo() {
    db::BorraProcesosUsuario();
    db::CierraBasesCompartidas();
    db::reiniciaSesion();
}

void copiaCarpeta(const QString& de, const QString& a) {
    QDir().mkpath(a);
    QDirIterator it(de, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // The part of the path after `de` is hung under `a`: with de = /t/modelo,
        // /t/modelo/D/gesvornw.mdb gives /D/gesvornw.mdb. This needs `de` without a trailing
        // slash.
        const QString destino = a + f.mid(de.size());
        if (it.fileInfo().isDir()) QDir().mkpath(destino);
        else QFile::copy(f, destino);
    }
}

double num(const QString& sql) {
    dao::Recordset q = ses().dbEmpresa.openRecordset(sql, {}, dao::RecordsetType::Snapshot);
    return q.eof() ? 0 : q.value(0).toDouble();
}

// The operation of one child process on the installation at `carpeta`.
int hijo(const QString& operacion, const QString& carpeta) {
    // The child has nobody to press a button, so each message box is answered OK at once instead
    // of blocking it.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    // These three operations take no company code and work on the company in use, so D is opened.
    // The others name A and D themselves and run from PRUEBA, with D not in use.
    abre(carpeta, operacion == "desempaqueta" || operacion == "tabla" || operacion == "todas"
                      ? "D"
                      : "PRUEBA");
    tools::ProcesoLargo p;
    // Exclusive use is taken before "listo" is printed, so the wait for it is not part of the time
    // in which the kill falls. Exit code 2 marks this failure, 1 a failed operation.
    if ((operacion == "tabla" || operacion == "todas") && !p.tomaExclusiva()) return 2;
    // The parent waits for this output before it starts counting towards the kill; Qt::endl
    // flushes it through the pipe at once.
    QTextStream(stdout) << "listo" << Qt::endl;
    QString error;
    bool ok = false;
    if (operacion == "consolida") ok = tools::ConsolidaEmpresas("D", {"A"}, {}, &error);
    else if (operacion == "copiaemp") ok = tools::CopiaEmpresa("A", "D", &error);
    else if (operacion == "copiatabla") {
        const tools::ResultadoCopia r = tools::CopiaTablaEntreEmpresas("A", "D", 6, true);
        ok = r.ok;
        error = r.error;
    } else if (operacion == "tabla") ok = tools::InicializaTablas({"Clientes"}, &error);
    else if (operacion == "todas") ok = tools::InicializaEmpresa(&error);
    else if (operacion == "desempaqueta")
        ok = tools::DesempaquetaDatos(carpeta + "/D/D.zip", &error);
    if (!ok) QTextStream(stderr) << error << Qt::endl;
    return ok ? 0 : 1;
}

} // namespace

// Runs each operation in a child process made from this same executable, so that SIGKILL ends the
// tool and not the test.
class TestHerramientasEmpresaKill : public QObject {
    Q_OBJECT
private slots:
    void muerteEnCualquierPunto_data() {
        QTest::addColumn<QString>("operacion");
        // These names are also what hijo compares against; a name it does not know leaves ok false
        // and the child exits with 1.
        for (const char* o : {"consolida", "copiaemp", "copiatabla", "tabla", "todas", "desempaqueta"})
            QTest::newRow(o) << QString(o);
    }

    void muerteEnCualquierPunto() {
        QFETCH(QString, operacion);
        QTemporaryDir dir;
        const QString modelo = dir.filePath("modelo");
        {
            EmpresaPrueba e;
            QString error;
            QVERIFY2(tools::CopiaEmpresa("PRUEBA", "A", &error), qPrintable(error));
            QVERIFY2(tools::CopiaEmpresa("PRUEBA", "D", &error), qPrintable(error));
            // A gets N0 to N2999 and D gets V0 to V9, so the prefix shows whose rows survived and
            // the count shows whether they are complete.
            for (const char* cod : {"A", "D"}) {
                dao::Database d = dao::Database::open(tools::BaseDeEmpresa(cod), false, false,
                                                      db::ConexionEmpresa());
                dao::Transaction t(d);
                d.execute("DELETE * FROM Clientes");
                dao::Recordset rs = d.openTable("Clientes");
                const bool a = QLatin1String(cod) == QLatin1String("A");
                for (int c = 0; c < (a ? kClientes : 10); ++c) {
                    rs.addNew();
                    rs.setValue("CliCod", QString(a ? "N%1" : "V%1").arg(c));
                    rs.setValue("CliNom", "CLIENTE");
                    rs.setValue("CliPais", "N");
                    rs.setValue("CliCriterio", "N");
                    rs.update();
                }
                t.commit();
                d.close();
            }
            // The archive of D's data as it is now (old: V customers); then D changed to new
            // data (N customers) so that unpacking brings the old one back.
            e.cierra();
            // EmpaquetaDatos takes no company code, so D has to be the company in use. It is
            // closed again before the folder is copied as the model.
            e.abre("D");
            QString zip;
            QVERIFY2(tools::EmpaquetaDatos(&zip, &error), qPrintable(error));
            e.cierra();
            copiaCarpeta(e.carpetaDatos(), modelo);
        }
        if (operacion == "desempaqueta") {
            // In this model D holds A's customers; the archive holds the ten old ones.
            QFile::remove(modelo + "/D/gesvornw.mdb");
            QVERIFY(QFile::copy(modelo + "/A/gesvornw.mdb", modelo + "/D/gesvornw.mdb"));
        }

        // A run let finish, for its length.
        QElapsedTimer reloj;
        {
            const QString c = dir.filePath("completa");
            copiaCarpeta(modelo, c);
            QProcess p;
            reloj.start();
            p.start(QCoreApplication::applicationFilePath(), {"--hijo", operacion, c});
            QVERIFY(p.waitForFinished(300000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        }
        const qint64 duracion = reloj.elapsed();
        QRandomGenerator azar(QRandomGenerator::global()->generate());
        int viejo = 0, nuevo = 0;
        for (int i = 0; i < 6; ++i) {
            const QString c = dir.filePath(QString("k%1").arg(i));
            copiaCarpeta(modelo, c);
            {
                QProcess p;
                p.start(QCoreApplication::applicationFilePath(), {"--hijo", operacion, c});
                QVERIFY(p.waitForReadyRead(120000));
                // bounded excludes its upper limit, hence the +1: the wait runs from 0 to
                // duracion. As duracion also includes the child's start and opening, a late kill
                // can fall after the operation has ended, which counts as new.
                QThread::msleep(azar.bounded(int(duracion) + 1));
                ::kill(pid_t(p.processId()), SIGKILL);
                p.waitForFinished(60000);
            }
            abre(c, "D");
            QCOMPARE(ses().EmpresaActual, QString("D"));
            const double clientes = num("SELECT COUNT(*) FROM Clientes");
            const double antiguos = num("SELECT COUNT(*) FROM Clientes WHERE CliCod LIKE 'V*'");
            const double articulos = num("SELECT COUNT(*) FROM Articulo");
            // Closed before the verdict, because a failing QVERIFY2 returns from the function at
            // once.
            cierraTodo();
            // Old: the state of the model; new: the whole result of the operation.
            const bool esViejo = operacion == "desempaqueta" ? clientes == kClientes && antiguos == 0
                                                             : clientes == 10 && antiguos == 10;
            bool esNuevo = false;
            if (operacion == "consolida" || operacion == "copiaemp" || operacion == "copiatabla")
                esNuevo = clientes == kClientes && antiguos == 0;
            else if (operacion == "tabla") esNuevo = clientes == 0 && articulos > 0;
            else if (operacion == "todas") esNuevo = clientes == 0 && articulos == 0;
            else esNuevo = clientes == 10 && antiguos == 10;
            QVERIFY2(esViejo || esNuevo, qPrintable(QString("%1 clientes, %2 antiguos, %3 artículos")
                                                         .arg(clientes).arg(antiguos).arg(articulos)));
            esNuevo ? ++nuevo : ++viejo;
        }
        // The split is only reported, not checked, since six random kills may all land on the same
        // side.
        qInfo() << operacion << "old" << viejo << "new" << nuevo << "run ms" << duracion;
    }
};

int main(int argc, char** argv) {
    // The child branch comes before qExec, so the operation and folder are never read as test
    // arguments. Four arguments are needed: program, --hijo, operation and folder.
    if (argc >= 4 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestHerramientasEmpresaKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_herramientas_empresa_kill.moc"
