// A workstation killed (SIGKILL) at random points of the rebuild (history, headers and agents'
// commissions, invoicing links, collections, invoice register): the company opens afterwards
// with all the figures it had before the run or all the rebuilt ones, never a mixture, and its
// movement history whole.

#include <QtTest>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "support/EngineFixture.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recuperacion.h"

namespace {

// Every snapshot in the rebuild test is taken over this list, so the reference figures and each
// killed copy are compared on the same tables. A table left out here goes unchecked.
const QStringList kTablas{"Almacen", "Clientes", "Prove", "Series", "Zonas", "Familias", "Histo",
                          "Cabece", "Agentes", "Traspo", "Factu", "EmiFac", "Cobros"};

// The child: opens the company at `ruta`, says so, and runs the rebuild (or, with `empaqueta`,
// packs the company).
int hijo(const QString& ruta, bool empaqueta = false) {
    // Opening the company comes before the "listo" line, because the parent starts its kill delay
    // when that line arrives. Qt::endl also flushes; text left in the buffer would keep the parent
    // waiting until the child ended.
    EmpresaMotor e(ruta);
    if (empaqueta) {
        // The code matches the K.zip that the packing test reads back from the company folder.
        db::sesion().EmpresaActual = "K";
        QTextStream(stdout) << "listo" << Qt::endl;
        return tools::EmpaquetaEmpresa() ? 0 : 1;
    }
    tools::ProcesoLargo p;
    QTextStream(stdout) << "listo" << Qt::endl;
    return tools::ReconstruyeFicheros(p) ? 0 : 1;
}

// Fills a company with 1200 documents and 6000 history lines. The fixed seed gives the same
// parties, dates and quantities on every run, so only the kill points vary.
void datos(EmpresaMotor& e) {
    QRandomGenerator azar(7);
    for (int c = 0; c < 20; ++c)
        e.alta("Clientes", {{"CliCod", QString("C%1").arg(c)}, {"CliNom", "CLIENTE"}, {"CliPais", "N"},
                            {"CliCriterio", "N"}, {"CliTra", "T1"}, {"CliRie3A", 5.0}});
    e.alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNiv", 1}});
    e.alta("NomAlm", {{"NAlmCod", "01"}});
    for (int a = 0; a < 50; ++a) {
        e.alta("Articulo", {{"ArtCod", QString("A%1").arg(a)}, {"ArtNom", "ART"}});
        e.alta("Almacen", {{"AlmCod", "01"}, {"AlmArt", QString("A%1").arg(a)}, {"AlmSer", "N"}});
    }
    e.alta("Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE"}, {"AgeSup", "AS"}, {"AgeCSup", 2.0}});
    e.alta("Agentes", {{"AgeCod", "AS"}, {"AgeNom", "SUPERIOR"}});
    e.alta("Traspo", {{"TrasCod", "T1"}, {"TrasNom", "TRANSPORTES"}});
    dao::Recordset h = db::sesion().dbEmpresa.openTable("Histo");
    dao::Transaction t(db::sesion().dbEmpresa);
    // Documents of five lines each: supplier and customer delivery notes, every third customer
    // note invoiced with its link, invoice and collections.
    for (int d = 0; d < 1200; ++d) {
        const bool compra = azar.bounded(4) == 0;
        const QString per = compra ? "P1" : QString("C%1").arg(azar.bounded(20));
        // The delivery note number doubles as the invoice number when there is one: d = 0 gives
        // "000001" and d = 1199 gives "001200".
        const QString numero = QString("%1").arg(d + 1, 6, 10, QChar('0'));
        // 400 values of d are multiples of 3 and about a quarter of those fall on purchases, which
        // leaves roughly 300 invoiced notes.
        const bool facturado = !compra && d % 3 == 0;
        // Stopping at day 28 keeps the date valid in February. The lines run up to four days past
        // it, so a document of 28 December ends on 1 January 2025 while its header keeps the first
        // date.
        const QDate fecha(2024, 1 + azar.bounded(12), 1 + azar.bounded(28));
        for (int i = 0; i < 5; ++i) {
            h.addNew();
            // Text fields start as empty strings, not nulls. This has to come before the
            // assignments below, which it would otherwise wipe.
            for (int f = 0; f < h.fieldCount(); ++f)
                if (!h.fieldDef(f).autoIncrement && h.fieldDef(f).type == dao::FieldType::Text)
                    h.setValue(f, QString());
            h.setValue("HisTip", compra ? "P" : "C");
            h.setValue("HisDef", "A");
            h.setValue("HisLin", "ALB");
            h.setValue("HisTLin", "1");
            h.setValue("HisTMov", compra ? "EP" : "SF");
            h.setValue("HisEst", facturado ? "Z" : "A");
            h.setValue("HisSer", "A");
            h.setValue("HisZon", "Z1");
            h.setValue("HisFam", "F1");
            h.setValue("HisAlm", "01");
            h.setValue("HisRef", QString("A%1").arg(azar.bounded(50)));
            h.setValue("HisPer", per);
            h.setValue("HisDoc2", numero);
            h.setValue("HisFec", fecha.addDays(i));
            // Quantities run from 1 to 9 at a price of 2.5, so 4 units give 10.0. The amounts are
            // multiples of 0.5, which a double holds exactly.
            const double q = 1 + azar.bounded(9);
            h.setValue("HisCan", q);
            h.setValue("HisPre", 2.5);
            h.setValue("HisImp", q * 2.5);
            h.setValue("HisCom", 5.0);
            h.update();
        }
        e.alta("Cabece", {{"CabTip", compra ? "P" : "C"}, {"CabDef", "A"}, {"CabEst", facturado ? "Z" : "A"},
                          {"CabSer", "A"}, {"CabPer", per}, {"CabNum", numero}, {"CabFec", fecha},
                          {"CabFac", facturado ? numero : QString()}, {"CabAge", facturado ? "AG" : ""},
                          {"CabTot", 1.0}});
        // Purchases and uninvoiced notes end here, with only their lines and header.
        if (!facturado) continue;
        e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", per}, {"EmiAlb", numero},
                          {"EmiFac", numero}, {"EmiEst", "Z"}});
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", numero}, {"FacCli", per}, {"FacPro", "A"},
                         {"FacEst", "Z"}, {"FacPag", "CONTRA"}, {"FacCob", "C"}});
        // Two collections per invoice, in different states: 10.0 with "C" and 11.0 with "I".
        for (int k = 0; k < 2; ++k)
            e.alta("Cobros", {{"CobSer", "A"}, {"CobCli", per}, {"CobFac", numero}, {"CobImp", 10.0 + k},
                              {"CobEst", k ? "I" : "C"}, {"CobFec", fecha}, {"CobTip", "R"}, {"CobSEPA", "CORE"},
                              {"CobRem", " "}});
    }
    t.commit();
}

}  // namespace

class TestRecuperacionKill : public QObject {
    Q_OBJECT
private slots:
    // Takes two reference snapshots, before and after a complete rebuild, then kills 30 rebuilds,
    // each on a fresh copy of the model, and requires every result to equal one of the two.
    void muerteEnCualquierPunto() {
        QTemporaryDir dir;
        const QString modelo = dir.filePath("modelo.mdb");
        FotoTablas reconstruida, anterior;
        {
            // The inner scope closes the company before its file is copied below.
            EmpresaMotor e(modelo);
            datos(e);
            anterior = FotoTablas::de(e, kTablas);
        }
        // The rebuilt figures, from a run that was let finish.
        QElapsedTimer reloj;
        {
            const QString ruta = dir.filePath("completa.mdb");
            dao::Workspace::copyDatabaseFile(modelo, ruta);
            QProcess p;
            reloj.start();
            p.start(QCoreApplication::applicationFilePath(), {"--hijo", ruta});
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitCode(), 0);
            EmpresaMotor e(ruta);
            reconstruida = FotoTablas::de(e, kTablas);
        }
        // The time covers process start, opening, rebuild and the snapshot in the parent. The kill
        // delay starts later, at "listo", so some kills can land after the rebuild has ended.
        const qint64 duracion = reloj.elapsed();
        // If the rebuild changed none of these tables, both references would be equal and the test
        // could not tell an old result from a new one.
        QVERIFY(!anterior.compara(reconstruida).isEmpty());
        QRandomGenerator azar(QRandomGenerator::global()->generate());
        int viejas = 0, nuevas = 0;
        for (int i = 0; i < 30; ++i) {
            const QString ruta = dir.filePath(QString("k%1.mdb").arg(i));
            dao::Workspace::copyDatabaseFile(modelo, ruta);
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {"--hijo", ruta});
            // Without this wait the kill could hit a child that had not yet opened the company.
            QVERIFY(p.waitForReadyRead(60000));
            // The kill point: anywhere in the run (or just after it).
            QThread::msleep(azar.bounded(int(duracion) + 1));
            ::kill(pid_t(p.processId()), SIGKILL);
            // The child must be gone before the parent opens the same file.
            p.waitForFinished(60000);
            EmpresaMotor e(ruta);
            const FotoTablas f = FotoTablas::de(e, kTablas);
            // An empty comparison means no differences. All the tables are compared together, so
            // some old tables beside some rebuilt ones match neither reference and fail.
            if (anterior.compara(f).isEmpty())
                ++viejas;
            else if (reconstruida.compara(f).isEmpty())
                ++nuevas;
            else
                QFAIL(qPrintable(QString("kill %1: neither the old nor the rebuilt figures: %2")
                                     .arg(i)
                                     .arg(reconstruida.compara(f))));
        }
        // The split is only reported: a run where all 30 kills fall on one side still passes.
        qInfo() << "old figures" << viejas << "rebuilt" << nuevas << "run ms" << duracion;
    }

    // Killed while packing: the archive in the company folder is the old one or a complete new
    // one, never a broken file.
    void muerteEmpaquetando() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        { EmpresaMotor e(ruta); datos(e); }
        const QString zip = dir.filePath("K.zip");
        QFile viejo(zip);
        QVERIFY(viejo.open(QIODevice::WriteOnly));
        viejo.write(QByteArray("PK\x05\x06") + QByteArray(18, '\0'));  // an empty zip archive
        viejo.close();
        // These bytes serve twice: to put the old archive back before each round and to recognise
        // it afterwards.
        const QByteArray anterior = [&] { QFile f(zip); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QElapsedTimer reloj;
        reloj.start();
        {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {"--empaqueta", ruta});
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitCode(), 0);
        }
        // This uninterrupted packing sets the range for the random delays.
        const qint64 duracion = reloj.elapsed();
        QCOMPARE(os::contenidoArchivo(zip).ficheros, QStringList({"gesvornw.mdb"}));
        QRandomGenerator azar(QRandomGenerator::global()->generate());
        for (int i = 0; i < 10; ++i) {
            // Restoring the old archive each round keeps a complete one left by an earlier round
            // from hiding what this kill did.
            QFile::remove(zip);
            QFile f(zip);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(anterior);
            f.close();
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {"--empaqueta", ruta});
            QVERIFY(p.waitForReadyRead(60000));
            QThread::msleep(azar.bounded(int(duracion) + 1));
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(60000);
            QFile g(zip);
            QVERIFY(g.open(QIODevice::ReadOnly));
            const QByteArray ahora = g.readAll();
            // Identical bytes mean the old archive survived. Anything else must list exactly the
            // company database.
            if (ahora != anterior)
                QCOMPARE(os::contenidoArchivo(zip).ficheros, QStringList({"gesvornw.mdb"}));
        }
        // The next packing clears what the killed ones left.
        {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {"--empaqueta", ruta});
            QVERIFY(p.waitForFinished(120000));
        }
        // The names begin with a dot, so QDir leaves them out of the listing unless QDir::Hidden
        // is given.
        QCOMPARE(QDir(dir.path()).entryList({".empaquetado-*"}, QDir::Dirs | QDir::Hidden).size(), 0);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The test program is its own child process. These options must be caught before QTest::qExec,
    // which does not know them and would reject them.
    if (argc >= 3 && QByteArray(argv[1]) == "--hijo") return hijo(QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && QByteArray(argv[1]) == "--empaqueta")
        return hijo(QString::fromLocal8Bit(argv[2]), true);
    TestRecuperacionKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_recuperacion_kill.moc"
