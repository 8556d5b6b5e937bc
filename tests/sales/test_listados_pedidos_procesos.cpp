// Order emissions of several workstations on one data folder, as real processes: two users
// printing overlapping ranges at once each see only their own print rows in the viewer, and
// keep their process registration; a workstation killed (SIGKILL) while it fills its buffer
// leaves that user's buffer as it was before the run or as the whole new one.

#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Apertura.h"
#include "db/Compartidas.h"
#include "db/Sesion.h"
#include "engine/Documento.h"
#include "engine/Impresion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/EmisionAlbaranes.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"

namespace {

constexpr int kPedidos = 300;  // orders 1..300 of series A, one line each
constexpr int kClientes = 6;

QString cliente(int n) { return QString("C%1").arg(n % kClientes); }
QString numero(int n) { return QString::number(n).rightJustified(6, u' '); }

// The orders, written once by the parent.
void pedidos(EmpresaPrueba& emp)
{
    emp.base().execute("DELETE FROM Clientes");
    emp.serie("A", "SERIE A");
    for (int c = 0; c < kClientes; ++c)
        emp.cliente(cliente(c), QString("CLIENTE %1").arg(c));
    dao::Transaction t(emp.base());
    for (int n = 1; n <= kPedidos; ++n) {
        emp.fila("Cabece", {{"CabTip", "C"}, {"CabEst", "P"}, {"CabDef", "P"}, {"CabPer", cliente(n)},
                            {"CabNum", numero(n)}, {"CabFec", QDate(2025, 3, 1)}, {"CabSer", "A"},
                            {"CabFac", "      "}, {"CabTot", 10.0}});
        emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisSer", "A"},
                           {"HisPer", cliente(n)}, {"HisDoc2", numero(n)}, {"HisFec", QDate(2025, 3, 1)},
                           {"HisTLin", "1"}, {"HisRef", "TOR-M8"}, {"HisDes", "Tornillo"}, {"HisCan", 1.0},
                           {"HisPre", 10.0}, {"HisImp", 10.0}, {"HisIva", 21.0}});
    }
    t.commit();
}

// Opens the parent's data folder as `usuario` (the child's own installation is not used).
void abreComo(EmpresaPrueba& propia, const QString& carpeta, const QString& usuario)
{
    Q_UNUSED(propia);
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = carpeta;
    s.ClaveBaseEmpresa = EmpresaPrueba::kClaveBase;
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = usuario;
    s.EmpresaActual = "PRUEBA";
    s.ArranqueEnCurso = true;
    db::AbreBasesCompartidas();
    QString codigo = "PRUEBA";
    db::CambiaDeEmpresa(codigo);
    s.EmpresaActual = codigo;
    s.ArranqueEnCurso = false;
}

int filasUsuario(const QString& usuario)
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset("SELECT COUNT(*) FROM CabAux WHERE AuxUsu = ?",
                                                             {usuario}, dao::RecordsetType::Snapshot);
    return rs.value(0).toInt();
}

int registros(const QString& usuario)
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ?",
                                                             {usuario}, dao::RecordsetType::Snapshot);
    return rs.value(0).toInt();
}

// ---- the workstations ----------------------------------------------------------------------

// FEmiCli opened as from the menu by `usuario`, printing orders desde..hasta `veces` times; each
// viewer's row count and the user's registrations are written out.
int imprime(const QString& carpeta, const QString& usuario, int desde, int hasta, int veces)
{
    EmpresaPrueba propia(EmpresaPrueba::SinAbrir);
    abreComo(propia, carpeta, usuario);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        QTextStream(stdout) << "mensaje " << c.prompt << Qt::endl;
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    shell::instalaComportamientoFormularios();
    shell::instalaRegistroProcesos();
    reports::registraFormularios();
    sales::registraFormularios();
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = "PEMICLI";
    s.ProcesoActual = "EMISION DE PEDIDOS DE CLIENTE";
    if (!shell::ControlProcesoRed()) return 3;
    FormDriver d(forms::creaFormulario("FEmiCli"));
    for (int i = 0; i < veces; ++i) {
        d.enfoca("SeriePan");
        d.form()->setTexto("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        d.form()->setTexto("Docum1", QString::number(desde));
        d.form()->setTexto("Docum2", QString::number(hasta));
        int filas = -1;
        QString ajenos;
        FormDriver::cuandoAbraModal([&](FormDriver& v) {
            const report::Document doc = static_cast<reports::CRXI*>(v.form())->visor()->document();
            filas = doc.recordCount;
            v.cierra();
        });
        d.enfoca("Imprimir");
        d.clic("Imprimir");
        QTextStream(stdout) << "visor " << filas << " registros " << registros(usuario) << Qt::endl;
    }
    d.cierra();
    QTextStream(stdout) << "fin " << registros(usuario) << Qt::endl;
    return 0;
}

// The engine's fill of `usuario`'s buffer, over and over until killed.
int llena(const QString& carpeta, const QString& usuario, int desde, int hasta)
{
    EmpresaPrueba propia(EmpresaPrueba::SinAbrir);
    abreComo(propia, carpeta, usuario);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = "PEMICLI";
    s.TipoDocumento = "C";
    s.ClaseDocumento = "P";
    s.SerieDocumento = "A";
    for (int i = 0;; ++i) {
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        engine::PreparaEmision(ctx, "", "zzzzzzzzzz", numero(desde), numero(hasta), QDate(2000, 1, 1),
                               QDate(2099, 1, 1));
        QTextStream(stdout) << "paso " << i << Qt::endl;
    }
    return 0;
}

QProcess* lanza(QObject* padre, const QStringList& argumentos)
{
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(), argumentos);
    p->waitForStarted(30000);
    return p;
}

bool esperaLinea(QProcess* p, const QByteArray& linea, QByteArray& visto, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        p->waitForReadyRead(20);
        visto += p->readAllStandardOutput();
        if (visto.contains(linea))
            return true;
        if (p->state() != QProcess::Running) {
            visto += p->readAllStandardOutput();
            return visto.contains(linea);
        }
    }
    return false;
}

}  // namespace

class TestListadosPedidosProcesos : public QObject {
    Q_OBJECT

private slots:
    // Overlapping ranges printed at once: each viewer lists its user's rows only, run after run,
    // and each user's registration is there throughout and gone after closing.
    void dosPuestosALaVez()
    {
        EmpresaPrueba emp;
        pedidos(emp);
        const QString carpeta = emp.carpetaDatos();
        emp.cierra();
        QObject padre;
        QProcess* a = lanza(&padre, {"--imprime", carpeta, "UNO", "1", "200", "4"});
        QProcess* b = lanza(&padre, {"--imprime", carpeta, "DOS", "101", "300", "4"});
        QByteArray va, vb;
        QVERIFY2(esperaLinea(a, "fin ", va), va.constData());
        QVERIFY2(esperaLinea(b, "fin ", vb), vb.constData());
        QVERIFY(a->waitForFinished(60000) && b->waitForFinished(60000));
        QCOMPARE(a->exitCode(), 0);
        QCOMPARE(b->exitCode(), 0);
        QCOMPARE(va.count("visor 200 registros 1"), 4);
        QCOMPARE(vb.count("visor 200 registros 1"), 4);
        QVERIFY2(va.contains("fin 0") && vb.contains("fin 0"), (va + vb).constData());
        QVERIFY(!va.contains("mensaje") && !vb.contains("mensaje"));
    }

    // Killed during a fill: the user's buffer is the previous run's (50 rows) or a whole new
    // one (300), never a part; another user's buffer is untouched.
    void muerteDuranteElRelleno()
    {
        EmpresaPrueba emp;
        pedidos(emp);
        const QString carpeta = emp.carpetaDatos();
        const auto rellena = [](const QString& usuario, int hasta) {
            db::Sesion& s = db::sesion();
            s.ProgramaActivo = "PEMICLI";
            s.TipoDocumento = "C";
            s.ClaseDocumento = "P";
            s.SerieDocumento = "A";
            s.UsuarioActual = usuario;
            engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
            QVERIFY(engine::PreparaEmision(ctx, "", "zzzzzzzzzz", numero(1), numero(hasta), QDate(2000, 1, 1),
                                           QDate(2099, 1, 1)));
        };
        rellena("OTRO", 10);
        for (int vuelta = 0; vuelta < 4; ++vuelta) {
            rellena("UNO", 50);
            QCOMPARE(filasUsuario("UNO"), 50);
            QObject padre;
            QProcess* p = lanza(&padre, {"--llena", carpeta, "UNO", "1", "300"});
            QByteArray visto;
            // Killed before its first run ends, or somewhere in a later one.
            if (vuelta > 0)
                QVERIFY2(esperaLinea(p, "paso 0", visto), visto.constData());
            QThread::msleep(QRandomGenerator::global()->bounded(5, 120));
            ::kill(pid_t(p->processId()), SIGKILL);
            QVERIFY(p->waitForFinished(30000));
            const int filas = filasUsuario("UNO");
            QVERIFY2(filas == 50 || filas == 300, qPrintable(QString::number(filas)));
            QCOMPARE(filasUsuario("OTRO"), 10);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc >= 7 && QByteArray(argv[1]) == "--imprime") {
        QApplication app(argc, argv);
        return imprime(argv[2], argv[3], QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt(),
                       QByteArray(argv[6]).toInt());
    }
    if (argc >= 6 && QByteArray(argv[1]) == "--llena") {
        QApplication app(argc, argv);
        return llena(argv[2], argv[3], QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt());
    }
    QApplication app(argc, argv);
    TestListadosPedidosProcesos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_listados_pedidos_procesos.moc"
