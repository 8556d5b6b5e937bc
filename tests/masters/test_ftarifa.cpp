// The tariff window driven by keyboard: EAN articles, new pairs saved by Enter in the price,
// the toolbar save off at opening, moves across tariffs, refused saves, and the engine's price
// proposal reading what the window stored.
#include "MaestrosFixture.h"

#include "engine/CalLin.h"
#include "masters/FTarifa.h"
#include "platform/forms/Rejilla.h"

using namespace masters;
using prueba::cuenta;

// Drives the tariff window and checks the prices it stores per tariff and article in Tarifas.
// Return in TarCod and TarRef looks the code up and moves on, and Return in TarPre saves. The
// toolbar buttons used are 1 for first, 3 for next, 4 for last, 6 for save and 7 for delete. The
// last test opens no window: it puts rows in the tables and asks the engine which price it
// proposes. Each test has its own company, with three named tariffs, two articles and no prices.
class TestFTarifa : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    // Gives -1 when the pair has no row, which keeps a missing price apart from a stored 0. The
    // tests rely on it, since 0 is a valid price.
    double precio(const QString& tar, const QString& art) {
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
            "SELECT TarPre FROM Tarifas WHERE TarCod = ? AND TarRef = ?", {tar, art},
            dao::RecordsetType::Snapshot);
        return r.hasCurrent() ? r.value(0).toDouble() : -1;
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        auto& b = m_emp->base();
        b.execute("DELETE FROM Tarifas");
        b.execute("DELETE FROM NomTar");
        m_emp->fila("NomTar", {{"NTarCod", "T1"}, {"NTarNom", "TARIFA UNO"}});
        m_emp->fila("NomTar", {{"NTarCod", "T2"}, {"NTarNom", "TARIFA DOS"}});
        m_emp->fila("NomTar", {{"NTarCod", "T3"}, {"NTarNom", "TARIFA TRES"}});
        // The second code is the EAN that the keyboard test types in place of A1.
        m_emp->articulo("A1", "TORNILLO", 1.5, {{"ArtCod2", "8412345678905"}});
        m_emp->articulo("A2", "TUERCA", 0.5);
    }
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void nuevoParConEanYGuardarEnPrecio() {
        ScriptedMsgBox cajas;
        auto* f = new FTarifa;
        FormDriver d(f);
        QVERIFY(!f->barra()->habilitado(6));  // nothing shown or saved yet
        // Typed in lower case; the window must turn it into the stored code T1.
        d.escribe("TarCod", "t1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("TarCod"), QString("T1"));
        QCOMPARE(d.texto("Nombre1"), QString("TARIFA UNO"));
        QCOMPARE(d.foco(), QString("TarRef"));
        d.escribe("TarRef", "8412345678905");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("TarRef"), QString("A1"));  // the EAN becomes the article's code
        QCOMPARE(d.texto("Nombre2"), QString("TORNILLO"));
        // An empty price, not 0, marks a pair that has no row yet.
        QCOMPARE(d.texto("TarPre"), QString());
        QCOMPARE(d.foco(), QString("TarPre"));
        d.teclea("2,75");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(precio("T1", "A1"), 2.75);
        // After the save the focus goes back to the tariff, ready for the next pair, and the
        // toolbar save is now enabled.
        QCOMPARE(d.foco(), QString("TarCod"));
        QVERIFY(f->barra()->habilitado(6));
        // Saving the same pair again edits it: still one row.
        d.escribe("TarRef", "A1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("TarPre").isEmpty(), false);
        d.escribe("TarPre", "0");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(precio("T1", "A1"), 0.0);  // a typed 0 is stored
        // The second save found the row of T1 and A1 and changed its price; an insert would have
        // left two.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Tarifas"), 1);
        QVERIFY(d.captura(prueba::salida("FTarifa.png")));
        QCOMPARE(cajas.count(), 0);
    }

    void preciosRechazados() {
        // Empty or non-numeric price, unknown tariff or article typed without Enter: refused.
        struct Caso { const char* tar; const char* art; const char* pre; const char* msg; };
        // Each case spoils one box and leaves the others valid, so the message can only come from
        // that box. msg is a piece of the text expected.
        const Caso casos[] = {
            {"T1", "A1", "", "precio"},
            {"T1", "A1", "-", "precio"},
            {"TX", "A1", "1", "Tarífa no existe"},
            {"T1", "AX", "1", "Artículo no existe"},
        };
        for (const Caso& c : casos) {
            // New boxes and a new window for each case, so that a message from the case before
            // cannot satisfy the check.
            ScriptedMsgBox cajas;
            auto* f = new FTarifa;
            FormDriver d(f);
            // The boxes are filled without Return, so the lookups tied to that key have not run
            // and GrabarRegistro has to check the codes itself.
            f->setTexto("TarCod", c.tar);
            f->setTexto("TarRef", c.art);
            f->setTexto("TarPre", c.pre);
            f->GrabarRegistro();
            QVERIFY2(cajas.contains(QString::fromUtf8(c.msg)), qPrintable(cajas.transcript()));
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Tarifas"), 0);
            d.cierra();
        }
    }

    // The moves follow the order of tariff and then article: T1/A1, T1/A2, T3/A1. T2 exists but
    // has no prices, so it is only a starting point and never a stop.
    void movimientosEntreTarifas() {
        ScriptedMsgBox cajas;
        m_emp->fila("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A1"}, {"TarPre", 1.0}});
        m_emp->fila("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A2"}, {"TarPre", 2.0}});
        m_emp->fila("Tarifas", {{"TarCod", "T3"}, {"TarRef", "A1"}, {"TarPre", 3.0}});
        auto* f = new FTarifa;
        FormDriver d(f);
        // First on a tariff without prices: the next tariff's first price.
        f->setTexto("TarCod", "T2");
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto("TarCod"), QString("T3"));
        QCOMPARE(d.texto("TarRef"), QString("A1"));
        QCOMPARE(d.texto("Nombre1"), QString("TARIFA TRES"));
        // Last of T1, then Next crosses to T3.
        f->setTexto("TarCod", "T1");
        d.pulsaBoton("Toolbar1", 4);
        // Last stays inside the tariff shown: it stops at T1/A2 although T3/A1 comes later in the
        // table.
        QCOMPARE(d.texto("TarRef"), QString("A2"));
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(d.texto("TarCod"), QString("T3"));
        QCOMPARE(d.texto("TarRef"), QString("A1"));
        d.pulsaBoton("Toolbar1", 3);  // past the end: unchanged
        QCOMPARE(d.texto("TarCod"), QString("T3"));
        // First with an empty tariff: the table's first row.
        f->setTexto("TarCod", "");
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto("TarCod"), QString("T1"));
        QCOMPARE(d.texto("TarRef"), QString("A1"));
        // Delete leaves the tariff name and the article.
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        // Only the price of T1/A1, the pair on screen, is deleted: three rows become two.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Tarifas"), 2);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM NomTar WHERE NTarCod = 'T1'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'A1'"), 1);
    }

    void consultaListaLosArticulosDeLaTarifa() {
        ScriptedMsgBox cajas;
        m_emp->fila("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A2"}, {"TarPre", 2.0}});
        // A price of another tariff. If the list were not limited to T1, A1 would be seen in it as
        // well.
        m_emp->fila("Tarifas", {{"TarCod", "T3"}, {"TarRef", "A1"}, {"TarPre", 3.0}});
        auto* f = new FTarifa;
        FormDriver d(f);
        f->setTexto("TarCod", "T1");
        QStringList vistos;
        // Notes the first column of each row listed before choosing, because the list is gone once
        // Return closes it.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* r = m.form()->findChild<forms::Rejilla*>();
            if (r)
                for (int i = 0; i < r->numeroFilas(); ++i) vistos << r->valor(i, r->columnas()[0].campo).toString();
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        // The question mark opens the list of the box that has the focus, so the focus comes
        // first.
        d.enfoca("TarRef");
        d.teclea("?");
        QCOMPARE(vistos, QStringList{"A2"});
        QCOMPARE(d.texto("TarRef"), QString("A2"));
    }

    void propuestaDePrecio() {
        m_emp->fila("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A1"}, {"TarPre", 4.0}});
        m_emp->cliente("C1", "UNO");
        m_emp->cliente("C2", "DOS");
        // A special price for C2 alone. Both calls ask for the same tariff and article, so the
        // customer is the only difference.
        m_emp->fila("TarifasE", {{"TarETip", "C"}, {"TarECod", "C2"}, {"TarERef", "A1"}, {"TarEPre", 3.0}});
        engine::ContextoContable ctx;
        ctx.programa = "PALBAR";
        QCOMPARE(engine::PrecioLinea("1", "T1", "01", "A1", "C1", ctx), 4.0);
        // The 3.0 of the customer goes before the 4.0 of the tariff; C1, without a row of its own,
        // gets the 4.0.
        QCOMPARE(engine::PrecioLinea("1", "T1", "01", "A1", "C2", ctx), 3.0);
    }
};

QTEST_MAIN(TestFTarifa)
#include "test_ftarifa.moc"
