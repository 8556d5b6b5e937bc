// A workstation killed (SIGKILL) at random points of the series deletion, the VAT rewrite and
// the code change: the company opens afterwards with all of its data as before the run or all
// of it as the run leaves it, never a mixture.

#include <QtTest>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "support/EngineFixture.h"
#include "tools/BorradoSerie.h"
#include "tools/CambioIva.h"
#include "tools/ProcesoLargo.h"
#include "tools/TraspasoCodigos.h"

namespace {

// Runs each tool in a child process, kills it at a random moment and checks what is left in the
// database. The same executable plays both parts: started with a mode and a path it runs one tool
// on that database, otherwise it runs the test. The test photographs a model company as the before
// state, then lets one child finish on a copy to get the after state and the run time. Further
// children get fresh copies and are killed, and each copy must match one of the two states. Only
// the tables listed here are compared.
const QStringList kTablas{"Clientes", "Series", "Histo", "Cabece", "Iva", "Cobros", "Factu", "EmiFac",
                          "SalAnu"};

int hijo(const QString& modo, const QString& ruta) {
    EmpresaMotor e(ruta);
    // The parent waits for this word before its delay starts, so no kill falls while the company
    // is still being opened. Qt::endl flushes it through the pipe at once.
    QTextStream(stdout) << "listo" << Qt::endl;
    if (modo == "--serie") return tools::BorraSerie("A") ? 0 : 1;
    if (modo == "--codigo")
        return tools::RecodificaCodigos(tools::ClaseCodigo::Clientes, "C1", "C99") ==
                       tools::ResultadoRecodificacion::Hecho
                   ? 0
                   : 1;
    tools::ProcesoLargo p;
    // Both rewrites share one transaction, so a kill between the rates and the documents leaves
    // neither. The other two modes open none here and rely on the tool they call.
    dao::Transaction t(db::sesion().dbEmpresa);
    tools::CambiaTiposIva(tools::VarianteIva::Iva2012);
    tools::ActualizaIvaDocumentos(tools::VarianteIva::Iva2012, p);
    t.commit();
    return 0;
}

void datos(EmpresaMotor& e) {
    QRandomGenerator azar(11);
    // Codes run from C0 to C4; C1 is the one the code change mode renames to C99.
    for (int c = 0; c < 5; ++c)
        e.alta("Clientes", {{"CliCod", QString("C%1").arg(c)}, {"CliNom", "CLIENTE"}, {"CliPais", "N"},
                            {"CliCriterio", "N"}, {"CliIva", c == 2 ? "R" : "G"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    e.alta("Series", {{"SerCod", "B"}, {"SerRF", "N"}});
    e.alta("Iva", {{"IvaCod", "ORDINA"}, {"IvaPor", 18.0}, {"IvaRec", 4.0}});
    dao::Transaction t(db::sesion().dbEmpresa);
    for (int d = 0; d < 3000; ++d) {
        const QString per = QString("C%1").arg(azar.bounded(5));
        // Odd documents go to A, which the deletion removes, and even ones to B, whose 1500
        // documents have to survive it.
        const QString serie = d % 2 ? "A" : "B";
        const QString numero = QString("%1").arg(d + 1, 6, 10, QChar('0'));
        // Adding 0 to 19 days gives 20 August to 8 September 2012, on both sides of 1 September,
        // when the Spanish rates changed.
        const QDate fecha = QDate(2012, 8, 20).addDays(azar.bounded(20));
        for (int i = 0; i < 5; ++i)
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisLin", "FAC"}, {"HisTLin", "1"},
                             {"HisTMov", "SF"}, {"HisEst", "F"}, {"HisSer", serie}, {"HisPer", per},
                             {"HisDoc2", numero}, {"HisRef", QString("R%1").arg(i)}, {"HisFec", fecha},
                             {"HisIva", i % 2 ? 18.0 : 8.0}, {"HisRec", i % 2 ? 4.0 : 1.0}});
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "F"}, {"CabSer", serie},
                          {"CabPer", per}, {"CabNum", numero}, {"CabFec", fecha}, {"CabFac", numero}});
        e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", serie}, {"EmiCli", per},
                          {"EmiAlb", numero}, {"EmiFac", numero}});
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", serie}, {"FacNum", numero}, {"FacCli", per}});
        e.alta("Cobros", {{"CobSer", serie}, {"CobCli", per}, {"CobFac", numero}, {"CobTip", "R"},
                          {"CobSEPA", "CORE"}, {"CobRem", " "}});
    }
    t.commit();
}

}  // namespace

class TestHerramientasKill : public QObject {
    Q_OBJECT
private slots:
    void todoONada_data() {
        QTest::addColumn<QString>("modo");
        QTest::newRow("serie") << "--serie";
        QTest::newRow("iva") << "--iva";
        QTest::newRow("codigo") << "--codigo";
    }

    void todoONada() {
        QFETCH(QString, modo);
        QTemporaryDir dir;
        const QString modelo = dir.filePath("modelo.mdb");
        FotoTablas anterior, hecha;
        {
            // The inner block closes the company before its file is copied.
            EmpresaMotor e(modelo);
            datos(e);
            anterior = FotoTablas::de(e, kTablas);
        }
        QElapsedTimer reloj;
        {
            const QString ruta = dir.filePath("completa.mdb");
            dao::Workspace::copyDatabaseFile(modelo, ruta);
            QProcess p;
            reloj.start();
            p.start(QCoreApplication::applicationFilePath(), {modo, ruta});
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitCode(), 0);
            EmpresaMotor e(ruta);
            hecha = FotoTablas::de(e, kTablas);
        }
        // The time also covers the child's start and the reading back, while the kill delay counts
        // from the child's first output, so some kills can land after the work is done.
        const qint64 duracion = reloj.elapsed();
        // If the tool changed nothing, both states would be equal and the loop below would prove
        // nothing.
        QVERIFY(!anterior.compara(hecha).isEmpty());
        QRandomGenerator azar(QRandomGenerator::global()->generate());
        int viejas = 0, nuevas = 0;
        for (int i = 0; i < 12; ++i) {
            const QString ruta = dir.filePath(QString("k%1.mdb").arg(i));
            dao::Workspace::copyDatabaseFile(modelo, ruta);
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {modo, ruta});
            QVERIFY(p.waitForReadyRead(60000));
            QThread::msleep(azar.bounded(int(duracion) + 1));
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(60000);
            EmpresaMotor e(ruta);
            const FotoTablas f = FotoTablas::de(e, kTablas);
            if (anterior.compara(f).isEmpty())
                ++viejas;
            else if (hecha.compara(f).isEmpty())
                ++nuevas;
            else
                QFAIL(qPrintable(QString("kill %1: a mixture: %2").arg(i).arg(hecha.compara(f))));
        }
        qInfo() << modo << "before" << viejas << "after" << nuevas << "run ms" << duracion;
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // This has to come before qExec, which would take the mode for an option of its own.
    if (argc >= 3 && QByteArray(argv[1]).startsWith("--"))
        return hijo(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    TestHerramientasKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_herramientas_kill.moc"
