// A workstation killed (SIGKILL) in the middle of putting the four per-user work tables back
// empty at start-up, and at random points of start-up after start-up: afterwards the company
// opens with either all four tables as they were or all four empty, each with every index of
// the template.

#include <QtTest>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Apertura.h"
#include "db/Compartidas.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "support/EmpresaPrueba.h"

namespace {

const char* const kTablas[] = {"CabAux", "CabPan", "EtiArt", "HistoCon"};

void abre(const QString& carpeta, bool primeraDelArranque) {
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = carpeta;
    s.ClaveBaseEmpresa = EmpresaPrueba::kClaveBase;
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = "VUDEDU";
    s.EmpresaActual = "PRUEBA";
    s.ArranqueEnCurso = primeraDelArranque;
    db::AbreBasesCompartidas();
    QString codigo = "PRUEBA";
    db::CambiaDeEmpresa(codigo);
}

void cierraTodo() {
    db::BorraProcesosUsuario();
    db::CierraBasesCompartidas();
    db::reiniciaSesion();
}

// One row in each work table, in one transaction.
void siembra() {
    dao::Database& b = db::sesion().dbEmpresa;
    dao::Transaction t(b);
    db::AnadeFila(b, "CabAux", {{"AuxUsu", "OTRO"}});
    db::AnadeFila(b, "CabPan", {{"CabUsu", "OTRO"}, {"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"},
                                {"CabPer", "CLI001"}, {"CabNum", "     1"},
                                {"CabFec", QDate(2024, 1, 1)}});
    db::AnadeFila(b, "EtiArt", {{"EtiUsu", "OTRO"}, {"EtiPro", "ETIART"}, {"EtiAlm", "01"},
                                {"EtiRef", "ART001"}, {"EtiCli", "X"}});
    db::AnadeFila(b, "HistoCon", {{"HistoUsu", "OTRO"}});
    t.commit();
}

int filas(const QString& tabla) {
    dao::Recordset q = db::sesion().dbEmpresa.openRecordset("SELECT COUNT(*) FROM " + tabla, {},
                                                           dao::RecordsetType::Snapshot);
    return q.value(0).toInt();
}

QStringList indices(const dao::Database& d, const QString& tabla) {
    QStringList n;
    const dao::TableDef def = d.tableDef(tabla);
    for (const dao::IndexDef& ix : def.indexes()) n << ix.name;
    n.sort();
    return n;
}

// Start-up after start-up: the work tables put back empty, then filled again. With a table
// name the workstation stops for good once that table has been replaced.
int hijo(const QString& carpeta, const QString& paraEn) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    if (!paraEn.isEmpty())
        db::prueba::ponParadaDeCopia([paraEn](const QString& tabla) {
            if (tabla != paraEn) return;
            QTextStream(stdout) << "parado" << Qt::endl;
            for (;;) QThread::sleep(1);
        });
    for (int vuelta = 0;; ++vuelta) {
        abre(carpeta, true);
        siembra();
        cierraTodo();
        if (vuelta == 0 && paraEn.isEmpty()) QTextStream(stdout) << "listo" << Qt::endl;
    }
}

}  // namespace

class TestArranqueKill : public QObject {
    Q_OBJECT
private slots:
    void muerteEnCualquierPunto() {
        EmpresaPrueba e;
        siembra();
        const QString carpeta = e.carpetaDatos();
        QMap<QString, QStringList> esperados;
        {
            dao::Database base0 = dao::Database::open(carpeta + "/base0.mdb", false, true);
            for (const char* t : kTablas) esperados[t] = indices(base0, t);
        }
        e.cierra();
        db::reiniciaSesion();
        // The length of one turn, for the kills to fall anywhere in it.
        QElapsedTimer reloj;
        reloj.start();
        abre(carpeta, true);
        siembra();
        cierraTodo();
        const int vuelta = int(reloj.elapsed()) + 1;
        QRandomGenerator azar(QRandomGenerator::global()->generate());
        int vacias = 0, llenas = 0;
        // Killed after one, two and three of the four tables were replaced, then anywhere.
        const QStringList paradas{"CabAux", "CabPan", "EtiArt"};
        for (int i = 0; i < paradas.size() + 16; ++i) {
            const QString paraEn = i < paradas.size() ? paradas[i] : QString();
            {
                QProcess p;
                QStringList args{"--hijo", carpeta};
                if (!paraEn.isEmpty()) args << paraEn;
                p.start(QCoreApplication::applicationFilePath(), args);
                QVERIFY(p.waitForReadyRead(60000));
                if (paraEn.isEmpty()) QThread::msleep(azar.bounded(3 * vuelta));
                ::kill(pid_t(p.processId()), SIGKILL);
                p.waitForFinished(60000);
            }
            abre(carpeta, false);
            const int n = filas(kTablas[0]);
            QVERIFY2(n == 0 || n == 1, qPrintable(QString::number(n)));
            if (!paraEn.isEmpty()) QCOMPARE(n, 1);  // the cut copy left every table as it was
            for (const char* t : kTablas) {
                QCOMPARE(filas(t), n);
                QCOMPARE(indices(db::sesion().dbEmpresa, t), esperados[t]);
            }
            n == 0 ? ++vacias : ++llenas;
            if (n == 0) siembra();
            cierraTodo();
        }
        qInfo() << "empty" << vacias << "as they were" << llenas << "turn ms" << vuelta;
    }
};

int main(int argc, char** argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    QApplication app(argc, argv);
    TestArranqueKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_arranque_kill.moc"
