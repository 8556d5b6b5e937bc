// The process registry on a real work database: rows written and removed, refusals, errors,
// and workstations (real processes) racing for the same company.

#include "BaseRegistro.h"
#include "platform/db/Dao.h"
#include "shell/RegistroProcesos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace shell;

namespace {

dao::Database creaBase(const QString& ruta) {
    return prueba::creaBase(ruta, db::BaseDatos::Empresa, {"LisErr"});
}

const DatosEmpresaRegistro kEmpresa{"EMP1", "EMPRESA DEMO, S.L.", "C/ Mayor 1", "Soria", "Soria",
                                    "42001", "B42000000", "975000000", "", ""};

void filaMenu(const dao::Database& db, const QString& usuario) {
    db.execute("INSERT INTO LisErr (LisUsu, LisEmp, LisNom, LisCif, LisTex, LisMar) "
               "VALUES (?, 'EMP1', 'EMPRESA DEMO, S.L.', 'B42000000', 'MENU', False)",
               {usuario});
}

// Rows as "user|name|code|title", in key order.
QStringList filas(const dao::Database& db) {
    QStringList r;
    dao::Recordset q = db.openRecordset(
        "SELECT LisUsu, LisNom, LisCif, LisTex FROM LisErr ORDER BY LisUsu, idLis", {},
        dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        r << QStringLiteral("%1|%2|%3|%4")
                 .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toString());
    return r;
}

// A workstation of the race: waits for the start signal, asks once, says what it got.
int hijo() {
    const QString ruta = qEnvironmentVariable("REGISTRO_BASE");
    const QString senal = qEnvironmentVariable("REGISTRO_SENAL");
    const PeticionRegistro p{qEnvironmentVariable("REGISTRO_PROCESO"),
                             qEnvironmentVariable("REGISTRO_PROGRAMA"), QString(),
                             qEnvironmentVariable("REGISTRO_USUARIO")};
    try {
        dao::Database db = dao::Database::open(ruta);
        std::puts("LISTO");
        std::fflush(stdout);
        while (!QFile::exists(senal)) QThread::usleep(200);
        const ResultadoRegistro r = controlaProceso(db, p, kEmpresa);
        if (!r.error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
            return 2;
        }
        return r.admitido ? 0 : 1;
    } catch (const dao::DaoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

}  // namespace

class TestRegistroRed : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;

    QString nuevaRuta() { return m_dir.filePath(QStringLiteral("gesvornw%1.mdb").arg(++m_n)); }

    // Starts one process per user, all asking for `programa` at the same signal; returns how
    // many were admitted.
    int carrera(const QString& ruta, const QStringList& usuarios, const QString& programa,
                const QString& proceso) {
        const QString senal = ruta + ".go";
        QList<QProcess*> hijos;
        for (const QString& u : usuarios) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("REGISTRO_HIJO", "1");
            env.insert("REGISTRO_BASE", ruta);
            env.insert("REGISTRO_SENAL", senal);
            env.insert("REGISTRO_USUARIO", u);
            env.insert("REGISTRO_PROGRAMA", programa);
            env.insert("REGISTRO_PROCESO", proceso);
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            hijos << p;
        }
        for (QProcess* p : hijos) {  // everybody has the database open before the signal
            if (!p->waitForReadyRead(20000)) qWarning() << "hijo sin arrancar" << p->readAllStandardError();
        }
        QFile(senal).open(QIODevice::WriteOnly);
        int admitidos = 0;
        for (QProcess* p : hijos) {
            if (!p->waitForFinished(30000)) qWarning() << "hijo colgado";
            if (p->exitCode() == 2) qWarning() << p->readAllStandardError();
            if (p->exitCode() == 0) ++admitidos;
            delete p;
        }
        QFile::remove(senal);
        return admitidos;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The windows that keep their selection in the invoices' shared marks (electronic invoices,
    // invoice mailing, document management): of two workstations opening one at once only one
    // gets in, and while it works the other two are refused to everybody else.
    void marcasDeFacturasDeUnPuesto() {
        const QString ruta = nuevaRuta();
        {
            dao::Database db = creaBase(ruta);
            filaMenu(db, "ANA");
            filaMenu(db, "LUIS");
        }
        QCOMPARE(carrera(ruta, {"ANA", "LUIS"}, "PFACTURAE", "FACTURACION ELECTRONICA"), 1);
        dao::Database db = dao::Database::open(ruta);
        for (const char* otro : {"PFACTURAE", "PEXPFAC2", "PGESDOCUM"})
            QVERIFY2(!controlaProceso(db, {"OTRO", otro, "", "PEPE"}, kEmpresa).admitido, otro);
        QVERIFY(controlaProceso(db, {"ALBARANES", "PCABECE", "", "PEPE"}, kEmpresa).admitido);
    }

    void cicloDeUnaVentana() {
        dao::Database db = creaBase(nuevaRuta());
        filaMenu(db, "ANA");
        filaMenu(db, "LUIS");

        ResultadoRegistro r = controlaProceso(db, {"ALBARANES", "PCABECE", "", "ANA"}, kEmpresa);
        QVERIFY(r.admitido);
        QCOMPARE(filas(db), QStringList({"ANA|EMPRESA DEMO, S.L.|PCABECE|ALBARANES",
                                         "LUIS|EMPRESA DEMO, S.L.|B42000000|MENU"}));
        // A second window adds a row with every company column.
        r = controlaProceso(db, {"CLIENTES", "", "", "ANA"}, kEmpresa);
        QVERIFY(r.admitido);
        dao::Recordset q = db.openRecordset("SELECT * FROM LisErr WHERE LisTex = 'CLIENTES'");
        QCOMPARE(q["LisCif"].toString(), QString("B42000000"));  // no option code: the tax code
        QCOMPARE(q["LisPos"].toString(), QString("42001"));
        QCOMPARE(q["LisTel1"].toString(), QString("975000000"));
        QCOMPARE(q["LisMar"].toBool(), false);
        q.close();

        controlaProceso(db, {"MENU", "PCABECE", "ALBARANES", "ANA"}, kEmpresa);
        controlaProceso(db, {"MENU", "", "CLIENTES", "ANA"}, kEmpresa);
        QCOMPARE(filas(db), QStringList({"LUIS|EMPRESA DEMO, S.L.|B42000000|MENU"}));

        // The close: exclusive, with the marker, and removed whole when its window closes.
        filaMenu(db, "ANA");
        r = controlaProceso(db, {"CIERRE DE GESTION", "PCIERRE", "", "ANA"}, kEmpresa);
        QVERIFY(r.admitido);
        QCOMPARE(filas(db).size(), 3);
        QVERIFY(filas(db).contains("ANA|CONFLICTO|PCIERRE|CIERRE DE GESTION"));
        r = controlaProceso(db, {"ALBARANES", "PCABECE", "", "LUIS"}, kEmpresa);
        QVERIFY(!r.admitido);
        QCOMPARE(r.conflicto->usu, QString("ANA"));
        QCOMPARE(r.conflicto->tex, QString("CIERRE DE GESTION"));
        QCOMPARE(filas(db).size(), 3);  // the refusal wrote nothing
        controlaProceso(db, {"MENU", "PCIERRE", "CIERRE DE GESTION", "ANA"}, kEmpresa);
        QCOMPARE(filas(db), QStringList({"LUIS|EMPRESA DEMO, S.L.|B42000000|MENU"}));

        controlaProceso(db, {"BORRAR", "", "", "LUIS"}, kEmpresa);
        QVERIFY(filas(db).isEmpty());
    }

    void errorDeLaBase() {
        dao::Database db = dao::Database::create(nuevaRuta());  // no LisErr table
        const ResultadoRegistro r =
            controlaProceso(db, {"ALBARANES", "PCABECE", "", "ANA"}, kEmpresa);
        QVERIFY(!r.admitido);
        QVERIFY2(r.error.startsWith("Número de error: "), qPrintable(r.error));
    }

    // Four workstations start the close at the same instant: one is admitted, the others see
    // its marker. The same for an invoicing update that excludes itself.
    void carreraDeEstaciones_data() {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("proceso");
        QTest::addColumn<QString>("marca");
        QTest::newRow("cierre") << "PCIERRE" << "CIERRE DE GESTION" << "CONFLICTO";
        QTest::newRow("actualizacion") << "PACTUALI" << "ACTUALIZACION DE FACTURAS"
                                       << "CONFLIFAC";
    }
    void carreraDeEstaciones() {
        QFETCH(QString, programa);
        QFETCH(QString, proceso);
        QFETCH(QString, marca);
        const QStringList usuarios = {"ANA", "BEA", "CARLOS", "DANI"};
        for (int ronda = 0; ronda < 3; ++ronda) {
            const QString ruta = nuevaRuta();
            {
                dao::Database db = creaBase(ruta);
                for (const QString& u : usuarios) filaMenu(db, u);
            }
            QCOMPARE(carrera(ruta, usuarios, programa, proceso), 1);
            dao::Database db = dao::Database::open(ruta);
            QCOMPARE(filas(db).filter("|" + marca + "|").size(), 1);
            QCOMPARE(filas(db).filter("|" + proceso).size(), 2);  // the row and its marker
        }
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("REGISTRO_HIJO")) {
        QCoreApplication app(argc, argv);
        return hijo();
    }
    QApplication app(argc, argv);
    TestRegistroRed t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_registro_red.moc"
