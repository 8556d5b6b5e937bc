// The supplier-reference window: the supplier box loads exactly its references, the article
// check with EAN codes, the net price worked out unrounded, four price decimals, the duplicate
// message, and the process registry after closing.
#include "MaestrosFixture.h"

#include "db/Apertura.h"
#include "masters/FRefPro.h"
#include "platform/forms/Rejilla.h"

using namespace masters;
using prueba::cuenta;

// Drives the grid of supplier references and compares it with the RefPro table. Each grid test
// loads a supplier through abre and then mostly writes cells with escribeCelda, whose false result
// means that the edit was refused. neto reads the stored net price, so rounding on screen cannot
// be mistaken for rounding in the table. The company is made anew for each test, and the windows
// are closed before it is destroyed.
class TestFRefPro : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    // Loads the supplier as a user would, by typing the code and pressing Return. The driver goes
    // to the caller through d and must be kept while keys are sent; the window is closed by
    // cleanup.
    FRefPro* abre(const QString& prov, std::unique_ptr<FormDriver>& d) {
        auto* f = new FRefPro;
        d = std::make_unique<FormDriver>(f);
        d->escribe("Prove1", prov);
        d->pulsa(Qt::Key_Return);
        return f;
    }
    // Gives -1 when there is no such row, a value no net price here can have. A stored NULL would
    // read as 0.
    double neto(const QString& art, const QString& prov) {
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
            "SELECT RefPre FROM RefPro WHERE RefArt = ? AND RefPro = ?", {art, prov}, dao::RecordsetType::Snapshot);
        return r.hasCurrent() ? r.value(0).toDouble() : -1;
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_emp->base().execute("DELETE FROM RefPro");
        m_emp->proveedor("P1", "SUMINISTROS");
        // The apostrophe in the code would break a query that joined it into its text unquoted.
        m_emp->proveedor("P'2", "COMILLA");
        // ArtCod2 holds the EAN that the tests type in place of the code A1.
        m_emp->articulo("A1", "TORNILLO", 1.5, {{"ArtCod2", "8412345678905"}});
        m_emp->articulo("A2", "TUERCA", 0.5);
    }
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void netoYDuplicados() {
        ScriptedMsgBox cajas;
        std::unique_ptr<FormDriver> d;
        // Typed in lower case; the name shown and the rows stored below belong to P1.
        auto* f = abre("p1", d);
        QCOMPARE(d->texto("NomPro1"), QString("SUMINISTROS"));
        auto* g = f->rejilla();
        const int art = g->indiceColumna("RefArt"), bru = g->indiceColumna("RefPreB"),
                  dto = g->indiceColumna("RefDto"), uni = g->indiceColumna("RefUni");
        // A new line begun by a price: the article comes first.
        QVERIFY(!g->escribeCelda(g->numeroFilas(), bru, "10"));
        QVERIFY(cajas.contains(QString::fromUtf8("El campo de Referencia no puede estar vacío. Pulse una tecla. ")));
        QVERIFY(!g->escribeCelda(g->numeroFilas(), art, "NOEXISTE"));
        QVERIFY(cajas.contains(QString::fromUtf8("Este Artículo no existe. Pulse una tecla. ")));
        // An EAN becomes the article's code; the row carries the supplier.
        QVERIFY(g->escribeCelda(g->numeroFilas(), art, "8412345678905"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefPro WHERE RefArt = 'A1' AND RefPro = 'P1'"), 1);
        QVERIFY(g->escribeCelda(0, bru, "10"));
        QVERIFY(g->escribeCelda(0, dto, "15"));
        // 10 - 10 * 15 / 100 = 8.5. The net price is never typed: it follows from the gross price
        // and the discount.
        QCOMPARE(neto("A1", "P1"), 8.5);
        QVERIFY(g->escribeCelda(0, dto, "0"));
        // Changing the discount alone works the net price out again from the gross one, so 0
        // brings back 10.
        QCOMPARE(neto("A1", "P1"), 10.0);
        QVERIFY(g->escribeCelda(0, uni, "3"));
        // A second row for the same article and supplier.
        QVERIFY(!g->escribeCelda(g->numeroFilas(), art, "A1"));
        QVERIFY(cajas.contains("Esta Referencia ya existe. No pueden duplicarse. Pulse una tecla. "));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefPro"), 1);
        QVERIFY(g->escribeCelda(g->numeroFilas(), art, "A2"));
        d->pulsaBoton("Toolbar1", 2);
        QCOMPARE(g->numeroFilas(), 2);
        QCOMPARE(g->valor(0, "RefArt").toString(), QString("A1"));
        QVERIFY(d->captura(prueba::salida("FRefPro.png")));
    }

    void cuatroDecimalesYComilla() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        // The session formats are set before the window is created, so that it opens with them.
        s.DecimalesPrecio = "4";
        s.FormatoPrecio = db::FormatoDecimales("4");
        m_emp->fila("RefPro", {{"RefArt", "A2"}, {"RefPro", "P1"}});
        std::unique_ptr<FormDriver> d;
        auto* f = abre("P'2", d);
        auto* g = f->rejilla();
        QCOMPARE(g->numeroFilas(), 0);  // only the supplier's own references
        QVERIFY(g->escribeCelda(g->numeroFilas(), g->indiceColumna("RefArt"), "A1"));
        QVERIFY(g->escribeCelda(0, g->indiceColumna("RefPreB"), "1,2345"));
        QVERIFY(g->escribeCelda(0, g->indiceColumna("RefDto"), "3"));
        QCOMPARE(g->textoCelda(0, g->indiceColumna("RefPreB")), QString("1,2345"));
        // 1.2345 * 3 / 100 = 0.037035, which leaves 1.197465. Rounded to the four decimals of the
        // session it would be 1.1975 and this comparison would fail.
        QCOMPARE(neto("A1", "P'2"), 1.2345 - 1.2345 * 3 / 100.0);  // not rounded
    }

    void consultaDeArticulosEnLaRejilla() {
        ScriptedMsgBox cajas;
        std::unique_ptr<FormDriver> d;
        auto* f = abre("P1", d);
        auto* g = f->rejilla();
        g->setFocus();
        // The index after the last row selects the blank line, so the article chosen becomes a new
        // reference.
        g->setFilaActual(g->numeroFilas());
        g->setColumnaActual(g->indiceColumna("RefArt"));
        d->pulsa(Qt::Key_Right);  // the first key after loading only reaches the grid
        // Set again because the key just sent may have moved the cursor off the article column.
        g->setColumnaActual(g->indiceColumna("RefArt"));
        // Queued before F11, since the modal list blocks until it is closed. Down and Return pick
        // a row in it.
        FormDriver::cuandoAbraModal([](FormDriver& m) {
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        d->pulsa(Qt::Key_F11);
        // Nothing pending proves that the list did open; the row count then shows that the choice
        // was stored under P1.
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefPro WHERE RefPro = 'P1'"), 1);
    }

    void suprimeConLaTeclaSinPregunta() {
        ScriptedMsgBox cajas;
        m_emp->fila("RefPro", {{"RefArt", "A1"}, {"RefPro", "P1"}, {"RefPreB", 1.0}});
        std::unique_ptr<FormDriver> d;
        auto* f = abre("P1", d);
        auto* g = f->rejilla();
        QCOMPARE(g->numeroFilas(), 1);
        d->pulsa(Qt::Key_Right);  // the first key after loading only reaches the grid
        g->setFilaActual(0);
        d->pulsa(Qt::Key_Delete);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefPro WHERE RefPro = 'P1'"), 0);
        QCOMPARE(g->numeroFilas(), 0);
        QCOMPARE(cajas.count(), 0);  // no question asked
    }

    // Registers a process, opens the window by name and closes it with Escape; the registry row
    // must be gone afterwards.
    void cerrarNoDejaRegistro() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        s.ProcesoActual = "GESTIONES DE FICHEROS";
        QVERIFY(shell::ControlProcesoRed());
        QCOMPARE(prueba::filasRegistro(), 1);
        QVERIFY(forms::abreFormulario("FRefPro", false));
        // value(0) gives a null pointer on an empty list, so the check below fails cleanly instead
        // of reading past the end.
        auto* f = forms::formulariosAbiertos().value(0);
        QVERIFY(f);
        FormDriver d(f);
        d.pulsaEn("Prove1", Qt::Key_Escape);
        // Lets work queued by the closing run before the registry is counted.
        QCoreApplication::processEvents();
        QCOMPARE(prueba::filasRegistro(), 0);
    }
};

QTEST_MAIN(TestFRefPro)
#include "test_frefpro.moc"
