// Invoicing one customer: the run over the ticked candidate notes by the customer's own mode
// (one invoice per note, or one for all), unticked and blocked cases, the closing of the
// customer's invoices only, two workstations numbering in one series at once (this window
// beside the issue window: no number twice), and the window driven by keyboard from the
// customer handed over by the customer card to the closing, with its registry row, its hold
// on the customer's row, the grid's keys, colours and sorting.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QThread>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Impresion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "sales/EmisionFacturas.h"
#include "sales/FAlba.h"
#include "sales/FEmiFac3.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "test_fverfac_comun.h"

#include "test_emision_datos.h"

using namespace pruebaemision;

namespace {

// The candidate notes of `cliente` in series A (as the window lists them), `marcados` of them
// ticked (by note number; all when empty), and the customer run over them.
sales::Emision candidatos(const QString& cliente, const QList<int>& marcados = {}) {
    engine::ContextoDocumento ctx = contextoDocumento("PEMIFAC3", "A", "A");
    ctx.usuario = "PRUEBAS";
    ctx.fechaFactura = kFechaFactura;
    engine::PreparaEmision(ctx, cliente, cliente, num(1), num(999999), QDate(2024, 1, 1),
                           QDate(2024, 12, 31));
    dao::Database& base = db::sesion().dbEmpresa;
    if (marcados.isEmpty())
        base.execute("UPDATE CabAux SET AuxMar = -1 WHERE AuxUsu = 'PRUEBAS'");
    for (int n : marcados)
        base.execute("UPDATE CabAux SET AuxMar = -1 WHERE AuxUsu = 'PRUEBAS' AND AuxNum = ?", {num(n)});
    sales::Emision em = emision("F");
    em.programa = "PEMIFAC3";
    em.cliente1 = em.cliente2 = cliente;
    return em;
}

// "note:invoice:state" of the emission rows of a customer, in note order.
QStringList filas(EmpresaMotor& e, const QString& cliente) {
    QStringList l;
    for (const QVariantMap& m : e.consulta("SELECT EmiAlb, EmiFac, EmiEst FROM EmiFac WHERE "
                                           "EmiCli = ? ORDER BY EmiAlb",
                                           {cliente}))
        l << QString("%1:%2:%3")
                 .arg(m["EmiAlb"].toString().trimmed(), m["EmiFac"].toString().trimmed(),
                      m["EmiEst"].toString());
    return l;
}

QString contador(EmpresaMotor& e, const QString& serie = "A") {
    return e.consulta("SELECT SerFac FROM Series WHERE SerCod = ?", {serie})[0]["SerFac"]
        .toString()
        .trimmed();
}

// A child workstation: `cual` "cliente" invoices customer CF's notes with this window's run,
// "rango" runs the issue window's range run in mode F over customers CA to CB; both start at
// the same instant and answer every message.
int hijo(const QString& ruta, const QString& cual, qint64 salida) {
    EmpresaMotor e(ruta);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    sales::Emision em;
    if (cual == "cliente") {
        em = candidatos("CF");
    } else {
        em = emision("F");
        em.usuario = "PUESTO2";  // each workstation its own print rows
        em.cliente1 = "CA";
        em.cliente2 = "CB";
        // the range run's customers invoice by note here
        e.cambia("Clientes", "CliCodKey", {"CA"}, {{"CliFac", "F"}});
        e.cambia("Clientes", "CliCodKey", {"CB"}, {{"CliFac", "F"}});
    }
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
    const bool ok = cual == "cliente" ? sales::EmiteFacturasCliente(em) : sales::EmiteFacturasRango(em);
    return ok ? 0 : 3;
}

// ---- the window ----------------------------------------------------------------------------

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

// Customers W1 (one invoice for its notes) and W2 (blocked); series W (next invoice 7); notes
// 1, 2 and 3 of W1 (the third a credit) and 4 of W2.
struct Ventana : EmpresaPrueba {
    Ventana() {
        cliente("W1", "CLIENTE UNO", {{"CliIva", "G"}, {"CliFac", "A"}});
        cliente("W2", "CLIENTE DOS", {{"CliIva", "G"}, {"CliFac", "A"}, {"CliBlo", true},
                                      {"CliBloObs", "IMPAGADO"}});
        serie("W", "SERIE W", {{"SerIva", "1"}, {"SerFac", num(7)}});
        const QDate hoy = QDate::currentDate();
        for (const auto& [cli, n, importe] :
             {std::tuple{"W1", 1, 100.0}, {"W1", 2, 50.0}, {"W1", 3, -20.0}, {"W2", 4, 10.0}}) {
            fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "W"},
                            {"CabPer", cli}, {"CabNum", num(n)}, {"CabFec", hoy}, {"CabPre", hoy},
                            {"CabTot", importe}, {"CabFac", "      "}, {"CabPag", ""}});
            fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisSer", "W"},
                           {"HisPer", cli}, {"HisDoc2", num(n)}, {"HisFec", hoy}, {"HisTLin", "1"},
                           {"HisImp", importe}, {"HisIva", 21.0}, {"HisCan", 1.0},
                           {"HisPre", importe}});
        }
    }
    QString valor(const QString& sql, const QVariantList& p = {}) const {
        dao::Recordset rs = base().openRecordset(sql, p, dao::RecordsetType::Snapshot);
        return rs.eof() ? QString() : rs.value(0).toString().trimmed();
    }
};

void marca(FormDriver& d, forms::Rejilla* r, int fila) {
    r->setFilaActual(fila);
    r->setColumnaActual(r->indiceColumna("AuxMar"));
    d.pulsa(Qt::Key_Space);
}

} // namespace

class TestFEmiFac3 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pruebafacturas::instalaPrograma(); }

    void modoDelCliente_data();
    void modoDelCliente();
    void sinMarcasYBloqueado();
    void cierraSoloLoDelCliente();
    void juntoALaEmisionDeRango();
    void ventanaPorTeclado();
    void rejillaYCliente();
};

void TestFEmiFac3::modoDelCliente_data() {
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QList<int>>("marcados");
    QTest::addColumn<QStringList>("esperadas");
    QTest::addColumn<QString>("contador");
    QTest::newRow("F: una factura por albarán")
        << "CF" << QList<int>{} << QStringList{"1:1:E", "2:2:E", "3:3:E"} << "4";
    QTest::newRow("A: una factura para todos")
        << "CA" << QList<int>{} << QStringList{"1:1:E", "2:1:E", "3:1:E"} << "2";
    QTest::newRow("R: una factura para todos")
        << "CR" << QList<int>{} << QStringList{"1:1:E", "2:1:E", "3:1:E"} << "2";
    QTest::newRow("sin marcar, sin fila") << "CF" << QList<int>{1, 3} << QStringList{"1:1:E", "3:2:E"} << "3";
}

void TestFEmiFac3::modoDelCliente() {
    QFETCH(QString, cliente);
    QFETCH(QList<int>, marcados);
    QFETCH(QStringList, esperadas);
    QFETCH(QString, contador);
    EmpresaMotor e;
    empresa(e);
    for (int n : {1, 2, 3}) nota(e, cliente, n);
    nota(e, "CB", 9);  // another customer's note is never taken
    sales::Emision em = candidatos(cliente, marcados);
    QVERIFY(sales::EmiteFacturasCliente(em));
    QCOMPARE(filas(e, cliente), esperadas);
    QCOMPARE(::contador(e), contador);
    QVERIFY(filas(e, "CB").isEmpty());
    // The print rows: one per note emitted, the customer's only.
    QCOMPARE(e.consulta("SELECT IdAux FROM CabAux WHERE AuxUsu = 'PRUEBAS'").size(),
             esperadas.size());
    QCOMPARE(em.filasMostradas.size(), esperadas.size());
}

void TestFEmiFac3::sinMarcasYBloqueado() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CA", 1);
    nota(e, "CX", 2);
    // Nothing ticked: nothing written, nothing to print.
    sales::Emision em = candidatos("CA", {99});
    QVERIFY(!sales::EmiteFacturasCliente(em));
    QVERIFY(filas(e, "CA").isEmpty());
    QCOMPARE(contador(e), QString("1"));
    // A customer blocked after the list was built.
    em = candidatos("CA");
    e.cambia("Clientes", "CliCodKey", {"CA"}, {{"CliBlo", true}, {"CliBloObs", "SIN RIESGO"}});
    QVERIFY(!sales::EmiteFacturasCliente(em));
    QVERIFY(cajas.contains("ESTE CLIENTE ESTA BLOQUEADO SIN RIESGO NO SE PUEDE FACTURAR"));
    QVERIFY(filas(e, "CA").isEmpty());
    QCOMPARE(contador(e), QString("1"));
}

void TestFEmiFac3::cierraSoloLoDelCliente() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CA", 1);
    nota(e, "CA", 2);
    nota(e, "CB", 3);
    // Another run has CB's note in "E" (not yet shown and closed).
    sales::Emision otra = emision("A");
    otra.cliente1 = otra.cliente2 = "CB";
    QVERIFY(sales::EmiteFacturasRango(otra));
    QCOMPARE(filas(e, "CB"), QStringList({"3:1:E"}));
    sales::Emision em = candidatos("CA");
    QVERIFY(sales::EmiteFacturasCliente(em));
    sales::CierraEmisionFacturas(em, false, "Normal.Fac");
    QCOMPARE(filas(e, "CA"), QStringList({"1:2:F", "2:2:F"}));
    QCOMPARE(filas(e, "CB"), QStringList({"3:1:E"}));
    for (int n : {1, 2}) {
        const auto nota = e.fila("Cabece", "CabCodNumKey", {"C", "A", "A", "CA", num(n)});
        QCOMPARE(nota[2].toString(), QString("F"));  // CabEst
        QCOMPARE(nota[8].toString(), num(2));        // CabFac
    }
}

void TestFEmiFac3::juntoALaEmisionDeRango() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    constexpr int kNotas = 25;
    {
        EmpresaMotor e(ruta);
        empresa(e);
        for (int n = 1; n <= kNotas; ++n) {
            nota(e, "CF", n);
            nota(e, n % 2 ? "CA" : "CB", 100 + n);
        }
    }
    QList<QProcess*> hijos;
    const qint64 inicio = QDateTime::currentMSecsSinceEpoch() + 1500;
    for (const char* cual : {"cliente", "rango"}) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--hijo", ruta, cual, QString::number(inicio)});
        hijos << p;
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(300000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    EmpresaMotor e(ruta);
    QSet<int> numeros;
    int filasEmi = 0;
    for (const QVariantMap& m : e.consulta("SELECT EmiFac FROM EmiFac WHERE EmiSer = 'A'")) {
        numeros.insert(m["EmiFac"].toString().trimmed().toInt());
        ++filasEmi;
    }
    // Every note its own invoice, numbered 1 to 50 without a gap or a number twice.
    QCOMPARE(filasEmi, 2 * kNotas);
    QCOMPARE(numeros.size(), 2 * kNotas);
    for (int n = 1; n <= 2 * kNotas; ++n) QVERIFY2(numeros.contains(n), qPrintable(QString::number(n)));
    QCOMPARE(contador(e), QString::number(2 * kNotas + 1));
}

void TestFEmiFac3::ventanaPorTeclado() {
    Ventana v;
    ScriptedMsgBox cajas;
    db::Sesion& s = db::sesion();
    // As the customer card opens it.
    s.ClientePasado = "W1";
    s.ProgramaActivo = "PEMIFAC3";
    FormDriver d(new sales::FEmiFac3);
    QCOMPARE(d.texto("Cliente1"), QString("W1"));
    QVERIFY(s.ClientePasado.isEmpty());
    // Its process row, and the marker of an invoicing process.
    const QString registro =
        "SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = 'EMISION DE FACTURAS' AND LisNom ";
    QCOMPARE(v.valor(registro + "<> 'CONFLIFAC'", {s.UsuarioActual}), QString("1"));
    QCOMPARE(v.valor(registro + "= 'CONFLIFAC'", {s.UsuarioActual}), QString("1"));
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("NomCli1"), QString("CLIENTE UNO"));
    QCOMPARE(d.foco(), QString("SeriePan"));
    // The customer's row is held: another workstation cannot change it meanwhile.
    auto* f = static_cast<sales::FEmiFac3*>(d.form());
    QVERIFY(f->clienteBloqueado());
    {
        dao::Database otro = dao::Database::open(s.dbEmpresa.path(), {.connect = db::ConexionEmpresa()});
        dao::Recordset cli = otro.openTable("Clientes");
        cli.setIndex("CliCodKey");
        cli.seek(dao::SeekOp::Equal, {"W1"});
        cli.setLockEdits(true);
        bool bloqueada = false;
        try {
            cli.edit();
        } catch (const dao::DaoError& e) {
            bloqueada = e.number() == dao::err::RowLocked;
        }
        QVERIFY(bloqueada);
    }
    d.escribe("SeriePan", "w");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Docum1"), num(1));
    QCOMPARE(d.texto("Docum2"), num(3));
    d.enfoca("FechaFactu");
    d.pulsa(Qt::Key_Tab);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    QCOMPARE(r->numeroFilas(), 3);
    QVERIFY(!d.habilitado("Cliente1"));
    QVERIFY(!d.habilitado("SeriePan"));
    QCOMPARE(d.foco(), QString("TDBGrid1"));
    d.pulsa(Qt::Key_Down);  // the first key only gives the grid the focus
    marca(d, r, 0);
    marca(d, r, 2);
    QVERIFY(d.captura(salida("FEmiFac3.png")));
    // Printed, shown in the viewer and closed: notes 1 and 3 as invoice 7.
    QString formula;
    FormDriver::cuandoAbraModal([&](FormDriver& m) {
        formula = f->peticion().FormulaSeleccion;
        QVERIFY(m.form()->inherits("reports::CRXI"));
        m.cierra();
    });
    d.enfoca("Imprimir");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(formula, QString("{CabAux.AuxUsu} in 'VUDEDU' to 'VUDEDU' AND {CabAux.AuxSer} = 'W' "
                              "AND {CabAux.AuxPer} in 'W1' to 'W1'"));
    QCOMPARE(v.valor("SELECT COUNT(*) FROM EmiFac WHERE EmiFac = ? AND EmiEst = 'F'", {num(7)}),
             QString("2"));
    QCOMPARE(v.valor("SELECT CabEst FROM Cabece WHERE CabNum = ?", {num(1)}), QString("F"));
    QCOMPARE(v.valor("SELECT CabEst FROM Cabece WHERE CabNum = ?", {num(2)}), QString("A"));
    QCOMPARE(v.valor("SELECT SerFac FROM Series WHERE SerCod = 'W'"), QString("8"));
    // The customer's row is given back and the window is ready for the next customer.
    QVERIFY(!f->clienteBloqueado());
    QVERIFY(d.habilitado("Cliente1"));
    QCOMPARE(d.foco(), QString("Cliente1"));
    QCOMPARE(d.texto("Docum1"), QString());
    QCOMPARE(r->numeroFilas(), 0);
    d.pulsaBoton("Toolbar1", "Salir");
    QVERIFY(!d.abierto());
    QCOMPARE(v.valor("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = 'EMISION DE FACTURAS'",
                     {s.UsuarioActual}),
             QString("0"));
    QCOMPARE(s.ProgramaActivo, QString());
}

void TestFEmiFac3::rejillaYCliente() {
    Ventana v;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FEmiFac3);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    // A blocked customer is refused at his Enter.
    d.escribe("Cliente1", "W2");
    d.pulsa(Qt::Key_Return);
    QVERIFY(cajas.contains("ESTE CLIENTE ESTA BLOQUEADO IMPAGADO NO SE PUEDE FACTURAR"));
    QCOMPARE(d.foco(), QString("Cliente1"));
    // A customer not on file.
    d.escribe("Cliente1", "NADIE");
    d.pulsa(Qt::Key_Return);
    QVERIFY(cajas.contains("Cliente suprimido por otro usuario"));
    // Missing data when the invoice date is left.
    d.escribe("Cliente1", "W1");
    d.pulsa(Qt::Key_Return);
    d.escribe("SeriePan", "W");
    d.pulsa(Qt::Key_Return);
    d.escribe("Docum2", "");
    d.enfoca("FechaFactu");
    d.pulsa(Qt::Key_Tab);
    QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla y seleccione el modelo."));
    QCOMPARE(r->numeroFilas(), 0);
    d.escribe("Docum2", "3");
    d.pulsa(Qt::Key_Return);
    d.enfoca("FechaFactu");
    d.pulsa(Qt::Key_Tab);
    QCOMPARE(r->numeroFilas(), 3);
    // The credit in red; sorting by the amount; the tick column sorts too.
    const int credito = 2;
    QCOMPARE(r->model()->data(r->model()->index(credito, r->indiceColumna("AuxPer")), Qt::ForegroundRole)
                 .value<QColor>(),
             QColor(255, 0, 0));
    QCOMPARE(r->textoCelda(0, r->indiceColumna("AuxBru")), QString("100,00"));
    r->setColumnaActual(r->indiceColumna("AuxBru"));
    d.pulsaBoton("Toolbar1", "Orden1");
    QCOMPARE(r->valor(0, "AuxNum").toString(), num(3));
    d.pulsaBoton("Toolbar1", "Orden2");
    QCOMPARE(r->valor(0, "AuxNum").toString(), num(1));
    r->setColumnaActual(r->indiceColumna("IdAux"));
    d.pulsaBoton("Toolbar1", "Orden1");
    QCOMPARE(r->valor(0, "AuxNum").toString(), num(1));
    // The first key is spent; Esc then empties the list and goes back to the customer.
    r->setFocus();
    d.pulsa(Qt::Key_Escape);
    QVERIFY(!d.habilitado("Cliente1"));
    d.pulsa(Qt::Key_Escape);
    QCOMPARE(r->numeroFilas(), 0);
    QVERIFY(d.habilitado("Cliente1"));
    QVERIFY(d.habilitado("SeriePan"));
    QCOMPARE(d.foco(), QString("Cliente1"));
    QCOMPARE(v.valor("SELECT COUNT(*) FROM CabAux WHERE AuxUsu = ?", {db::sesion().UsuarioActual}),
             QString("0"));
    // Esc in a field closes the window.
    d.pulsa(Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

int main(int argc, char** argv) {
    if (argc >= 5 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]),
                    QByteArray(argv[4]).toLongLong());
    }
    QApplication app(argc, argv);
    TestFEmiFac3 t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_femifac3.moc"
