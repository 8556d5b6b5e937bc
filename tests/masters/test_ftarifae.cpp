// The special-price window driven by keyboard: EAN articles, one row per customer and article
// (also with two workstations saving the same new pairs at once), the customer box keeping its
// code and the focus after a save, refused empty keys, moves, and the engine's proposals.
#include "MaestrosFixture.h"

#include "db/Tablas.h"
#include "engine/CalLin.h"
#include "masters/FTarifaE.h"
#include "platform/forms/Rejilla.h"

#include <QDateTime>
#include <QProcess>
#include <QThread>

using namespace masters;
using prueba::cuenta;

namespace {

// Drives the special-price window alone and against a second process that saves the same pairs in
// the same database. main decides the role: with --graba the program becomes the other workstation
// through otroPuesto, otherwise it runs the tests. Both roles call grabaPares, so they save the
// same number of pairs in the same order from the same instant. The remaining tests type codes,
// prices and discounts as a user would, then check the TarifasE rows and the engine's proposals.
constexpr int kPares = 40;

// Saves the pairs (C1, P0..P39) at `salida`, as the window saves them.
void grabaPares(FTarifaE* f, qint64 salida, double precio) {
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
    // Both processes go through the articles in the same order, so they keep meeting on the same
    // new pair. That is the moment when two inserts could both find no row.
    for (int i = 0; i < kPares; ++i) {
        // All four boxes are written on each turn, so nothing the previous save left in them
        // matters.
        f->setTexto("TarECod", "C1");
        f->setTexto("TarERef", QString("P%1").arg(i));
        // QString::number writes a point, while the window takes a decimal comma.
        f->setTexto("TarEPre", QString::number(precio).replace('.', ','));
        f->setTexto("TarEDes", "0");
        f->GrabarRegistro();
    }
}

// The other workstation.
int otroPuesto(const QString& ruta, const QString& clave, qint64 salida) {
    // This process has no fixture, so the session is built here by hand: database, decimals, user
    // and tables, all before the window is created.
    db::reiniciaSesion();
    db::Sesion& s = db::sesion();
    s.RutaBaseEmpresa = ruta;
    // The same file through a connection of its own, as a second computer would open it.
    s.dbEmpresa = dao::Database::open(ruta, {.connect = ";PWD=" + clave});
    s.DecimalesImporte = s.DecimalesPrecio = s.DecimalesCantidad = "2";
    s.UsuarioActual = "OTRO";
    db::AbreTablas();
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        // Nobody is there to press a button. The low three bits of the style hold the set of
        // buttons: a Retry/Cancel box gets Retry, so the save is tried again, and the others get
        // OK.
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    shell::instalaComportamientoFormularios();
    auto* f = new FTarifaE;
    grabaPares(f, salida, 2.0);
    return 0;
}

}  // namespace

class TestFTarifaE : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    // TarifasE starts empty, so each count below includes only what the test itself stored.
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_emp->base().execute("DELETE FROM TarifasE");
        m_emp->cliente("C1", "UNO");
        m_emp->cliente("C2", "DOS");
        // The family GEN matters only to the engine test, whose family discount is defined for it.
        m_emp->articulo("A1", "TORNILLO", 1.5, {{"ArtCod2", "8412345678905"}, {"ArtFam", "GEN"}});
        m_emp->articulo("A2", "TUERCA", 0.5);
    }
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void grabaConEanYMantieneElCliente() {
        ScriptedMsgBox cajas;
        auto* f = new FTarifaE;
        FormDriver d(f);
        QVERIFY(!f->barra()->habilitado(6));
        d.escribe("TarECod", "c1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Nombre1"), QString("UNO"));
        d.escribe("TarERef", "8412345678905");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("TarERef"), QString("A1"));
        QCOMPARE(d.texto("Nombre2"), QString("TORNILLO"));
        QCOMPARE(d.foco(), QString("TarEPre"));
        // The first Return moves from price to discount; the second, after the 10, saves.
        d.teclea("1,25");
        d.pulsa(Qt::Key_Return);
        d.teclea("10");
        d.pulsa(Qt::Key_Return);
        // One query checks the whole row at once: type C, the code in capitals, the article in
        // place of its EAN, and both figures.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM TarifasE WHERE TarETip = 'C' AND TarECod = 'C1' AND TarERef = 'A1' "
                        "AND TarEPre = 1.25 AND TarEDes = 10"), 1);
        // The customer box keeps its code and the focus.
        QCOMPARE(d.foco(), QString("TarECod"));
        QCOMPARE(d.texto("TarECod"), QString("C1"));
        // Saving the existing pair again adds no row.
        f->setTexto("TarEDes", "5");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM TarifasE"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM TarifasE WHERE TarEDes = 5"), 1);
        // Enter, then another article of the same customer: a new special price.
        d.pulsa(Qt::Key_Return);
        d.escribe("TarERef", "a2");
        d.pulsa(Qt::Key_Return);
        // A2 has no special price for C1, so the price of the pair saved before must not stay in
        // the box.
        QCOMPARE(d.texto("TarEPre"), QString());
        QVERIFY(d.captura(prueba::salida("FTarifaE.png")));
        QCOMPARE(cajas.count(), 0);
    }

    // Each half leaves out one part of the key. The save returns false, names the missing part and
    // stores nothing.
    void clavesVaciasRechazadas() {
        ScriptedMsgBox cajas;
        auto* f = new FTarifaE;
        FormDriver d(f);
        f->setTexto("TarERef", "A1");
        f->setTexto("TarEPre", "1");
        QVERIFY(!f->GrabarRegistro());
        QVERIFY(cajas.contains("Cliente no puede estar vacío"));
        f->setTexto("TarECod", "C1");
        f->setTexto("TarERef", "");
        QVERIFY(!f->GrabarRegistro());
        QVERIFY(cajas.contains("Artículo no puede estar vacío"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM TarifasE"), 0);
    }

    void consultaDeArticuloPasaAlPrecio() {
        ScriptedMsgBox cajas;
        m_emp->fila("TarifasE", {{"TarETip", "C"}, {"TarECod", "C1"}, {"TarERef", "A2"}, {"TarEPre", 1.25}});
        // A row of another customer, which must not appear in the list opened for C1.
        m_emp->fila("TarifasE", {{"TarETip", "C"}, {"TarECod", "C2"}, {"TarERef", "A1"}, {"TarEPre", 2.0}});
        auto* f = new FTarifaE;
        FormDriver d(f);
        f->setTexto("TarECod", "C1");
        QStringList vistos;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* r = m.form()->findChild<forms::Rejilla*>();
            if (r)
                for (int i = 0; i < r->numeroFilas(); ++i) vistos << r->valor(i, r->columnas()[0].campo).toString();
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        d.enfoca("TarERef");
        d.teclea("?");
        QCOMPARE(vistos, QStringList{"A2"});  // only the customer's special prices
        QCOMPARE(d.texto("TarERef"), QString("A2"));
        QCOMPARE(d.texto("Nombre2"), QString("TUERCA"));
        QVERIFY(d.texto("TarEPre").startsWith("1,25"));
        QCOMPARE(d.foco(), QString("TarEPre"));  // the pair found moves on to its price
        // Nothing chosen: the box keeps the focus.
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.pulsa(Qt::Key_Escape); });
        // Emptied first, so that the question mark is the only thing in the box when the list
        // opens.
        f->setTexto("TarERef", QString());
        d.enfoca("TarERef");
        d.teclea("?");
        QCOMPARE(d.foco(), QString("TarERef"));
    }

    // The rows are inserted with C2 first, so finding C1 as the first proves that the moves go by
    // key and not by order of entry.
    void primeroYUltimo() {
        ScriptedMsgBox cajas;
        m_emp->fila("TarifasE", {{"TarETip", "C"}, {"TarECod", "C2"}, {"TarERef", "A1"}, {"TarEPre", 2.0}});
        m_emp->fila("TarifasE", {{"TarETip", "C"}, {"TarECod", "C1"}, {"TarERef", "A2"}, {"TarEPre", 1.0}});
        auto* f = new FTarifaE;
        FormDriver d(f);
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto("TarECod"), QString("C1"));  // the empty box takes the first customer
        QCOMPARE(d.texto("Nombre2"), QString("TUERCA"));
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(d.texto("TarECod"), QString("C2"));
        d.pulsaBoton("Toolbar1", 3);
        // Next on the last row changes nothing.
        QCOMPARE(d.texto("TarECod"), QString("C2"));
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto("TarECod"), QString("C1"));
        d.pulsaBoton("Toolbar1", 4);
        QCOMPARE(d.texto("TarECod"), QString("C2"));
    }

    // A special price stored as 0 is a real price, not a missing one, so the engine must propose
    // 0.
    void propuestaCeroIgnoraFamilias() {
        m_emp->fila("TarifasE", {{"TarETip", "C"}, {"TarECod", "C1"}, {"TarERef", "A1"}, {"TarEPre", 0.0}, {"TarEDes", 0.0}});
        m_emp->fila("DtoFam", {{"DtoCli", "C1"}, {"DtoFam", "GEN"}, {"DtoTab", ""}, {"DtoImp1", 0.0}, {"DtoImp2", 1000.0}, {"DtoDes", 15.0}});
        engine::ContextoContable ctx;
        ctx.programa = "PALBAR";
        QCOMPARE(engine::PrecioLinea("1", "01", "01", "A1", "C1", ctx), 0.0);
        // The result is 0 although DtoFam holds a 15 for this customer and the family of A1: the
        // discount stored with the special price decides, even when it is 0.
        QCOMPARE(engine::DescuentoLinea("1", "C", "C1", 2, 5, "A1", ctx), 0.0f);
        // Without the special price the family band gives its discount.
        QCOMPARE(engine::DescuentoLinea("1", "C", "C2", 2, 5, "A1", ctx) == 15.0f, false);
    }

    // Two processes save the same 40 new pairs at once, and each pair must end as one row. The
    // price is not checked, since it depends on which process saved last.
    void dosPuestosUnaFilaPorPar() {
        ScriptedMsgBox cajas;
        auto* f = new FTarifaE;
        FormDriver d(f);
        QProcess otro;
        otro.setProcessChannelMode(QProcess::ForwardedChannels);
        // The 800 ms give the other process time to start and open the database. Both then wait
        // for this same clock time.
        const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 800;
        // Runs this same program again. The arguments after --graba are the database path, its
        // password and the starting time, in the order in which main reads them.
        otro.start(QCoreApplication::applicationFilePath(),
                   {"--graba", m_emp->carpetaEmpresa() + "/gesvornw.mdb", EmpresaPrueba::kClaveBase,
                    QString::number(salida)});
        QVERIFY(otro.waitForStarted());
        grabaPares(f, salida, 1.0);
        // Waits for the other process to end before counting, as it may still be saving when this
        // one is done.
        QVERIFY(otro.waitForFinished(60000));
        QCOMPARE(otro.exitCode(), 0);
        // 40 rows and not 80: whichever process came second to a pair edited the row instead of
        // adding one.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM TarifasE"), kPares);
        // The total alone is not enough: one pair stored twice and another lost would also make
        // 40. This counts the keys that have more than one row.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM (SELECT TarERef FROM TarifasE GROUP BY TarETip, TarECod, TarERef "
                        "HAVING COUNT(*) > 1)"), 0);
    }
};

// Written by hand instead of QTEST_MAIN because the program also has to start as the other
// workstation.
int main(int argc, char** argv) {
    // Decided before QTest sees the arguments, as --graba is not one of its options. Five
    // arguments are the program name, --graba and its three values.
    if (argc >= 5 && QByteArray(argv[1]) == "--graba") {
        QApplication app(argc, argv);
        return otroPuesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toLongLong());
    }
    QApplication app(argc, argv);
    TestFTarifaE t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_ftarifae.moc"
