// The delivery and fiscal address windows (one class, two tables): the hand-over from a
// document editor, the party check, moves over the three-part key, deletion, the tax-code
// button, and pictures of both.
#include "MaestrosFixture.h"

#include "masters/FEnvio.h"

using namespace masters;
using prueba::cuenta;

// The tests run once per window. x is both the suffix that tells the two variants apart and the
// prefix of their box and column names, so one body serves the two tables. Each run gets a new
// company from init, so rows left by one run never reach the next.
class TestFEnvio : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    // Shared by the three _data slots. Joining x to a suffix names a box and its column alike:
    // "Env" + "Tip" is EnvTip, "Fis" + "Tip" is FisTip.
    static void variantes() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("x");
        QTest::newRow("FEnvio") << "FEnvio" << "Env";
        QTest::newRow("FFiscal") << "FFiscal" << "Fis";
    }
    static QString tabla(const QString& x) { return x == "Env" ? "Envios" : "Fiscal"; }
    // Writes the row straight into the table, without the window's checks. Kind, party and code
    // together form the key.
    void direccion(const QString& x, const QString& tip, const QString& cli, const QString& cod, const QString& nom) {
        m_emp->fila(tabla(x), {{x + "Tip", tip}, {x + "Cli", cli}, {x + "Cod", cod}, {x + "Nom", nom}});
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        // The moves and row counts below hold only if these tables contain nothing but the rows
        // each test adds.
        for (const char* t : {"Envios", "Fiscal", "Clientes", "Prove"}) m_emp->base().execute(QString("DELETE FROM ") + t);
        // C1 has a tax code so that its copy into the address can be seen.
        m_emp->cliente("C1", "CLIENTE UNO", {{"CliDni", "B11111111"}});
        m_emp->cliente("C2", "CLIENTE DOS");
        m_emp->proveedor("P1", "PROVEEDOR UNO", {{"ProDni", "A22222222"}});
    }
    void cleanup() {
        // Windows are closed while the company still exists, and only then is it released.
        prueba::cierraTodo();
        m_emp.reset();
    }

    void desdeUnEditor_data() { variantes(); }
    void desdeUnEditor() {
        QFETCH(QString, ventana);
        QFETCH(QString, x);
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        // The hand-over travels in the session: party, address code and kind. Lower case is
        // deliberate, since the window must show C1 and D1.
        s.CodigoPasado = "c1";
        s.CodigoPasado2 = "d1";
        s.TipoTercero = "C";
        const int registro = prueba::filasRegistro();
        bool visto = false;
        // Registered before the window opens, because the modal call returns only once the window
        // has closed. visto shows that the checks inside really ran.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            visto = true;
            auto* f = qobject_cast<FEnvio*>(m.form());
            QCOMPARE(m.foco(), x + "Tip");
            QVERIFY(!f->barra()->habilitado(6));
            // A single Enter in the kind box takes in the whole hand-over. D1 is not stored yet,
            // so name and tax code come from the customer's row, and button 6 becomes available.
            m.pulsa(Qt::Key_Return);
            QCOMPARE(m.foco(), x + "Cli");
            QCOMPARE(m.texto(x + "Tip"), QString("C"));
            QCOMPARE(m.texto(x + "Cli"), QString("C1"));
            QCOMPARE(m.texto(x + "Cod"), QString("D1"));
            QCOMPARE(m.texto("NomCli1"), QString("CLIENTE UNO"));
            QCOMPARE(m.texto(x + "Nom"), QString("CLIENTE UNO"));
            QCOMPARE(m.texto(x + "Dni"), QString("B11111111"));
            QVERIFY(f->barra()->habilitado(6));
            m.escribe(x + "Dom", "CALLE NUEVA, 1");
            m.escribe(x + "Fax", "900000000");
            // Button 6 is never pressed in this test, yet the row is found in the table after the
            // window closes.
            m.pulsa(Qt::Key_Return);
            QCOMPARE(m.foco(), x + "Cli");
            m.pulsaBoton("Toolbar1", 16);
        });
        QVERIFY(forms::abreFormulario(ventana, true));
        QVERIFY(visto);
        // arg puts the prefix in every %1 and the table in %2, so "Fis" reads FisNom, FisDni,
        // FisDom and FisFax from Fiscal.
        dao::Recordset r = s.dbEmpresa.openRecordset(
            QString("SELECT %1Nom, %1Dni, %1Dom, %1Fax FROM %2 WHERE %1Tip = 'C' AND %1Cli = 'C1' AND %1Cod = 'D1'").arg(x, tabla(x)),
            {}, dao::RecordsetType::Snapshot);
        QVERIFY(r.hasCurrent());
        QCOMPARE(r.value(0).toString(), QString("CLIENTE UNO"));
        QCOMPARE(r.value(1).toString(), QString("B11111111"));
        QCOMPARE(r.value(2).toString(), QString("CALLE NUEVA, 1"));
        QCOMPARE(r.value(3).toString(), QString("900000000"));
        // The window must use up the hand-over, or the codes would still be there for the next
        // window that reads them.
        QVERIFY(s.CodigoPasado.isEmpty() && s.CodigoPasado2.isEmpty());
        // Opened by an editor, the window registered nothing and removed nothing.
        QCOMPARE(prueba::filasRegistro(), registro);
    }

    void movimientosYBorrado_data() { variantes(); }
    void movimientosYBorrado() {
        QFETCH(QString, ventana);
        QFETCH(QString, x);
        ScriptedMsgBox cajas;
        // In key order the rows are C/C2/A1, C/C2/B1 and P/P1/X1. Customer C1 is left without
        // addresses on purpose.
        direccion(x, "C", "C2", "A1", "DOS-A1");
        direccion(x, "C", "C2", "B1", "DOS-B1");
        direccion(x, "P", "P1", "X1", "PROV-X1");
        auto* f = qobject_cast<FEnvio*>(forms::creaFormulario(ventana));
        FormDriver d(f);
        // A kind other than "C" or "P" sends the cursor back to the kind.
        d.escribe(x + "Tip", "x");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), x + "Tip");
        QCOMPARE(d.texto(x + "Tip"), QString("X"));
        // First with an empty party: the first row of the table.
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto(x + "Cod"), QString("A1"));
        // C1 has no address: the next party's first.
        f->setTexto(x + "Tip", "C");
        f->setTexto(x + "Cli", "C1");
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto(x + "Cli"), QString("C2"));
        QCOMPARE(d.texto(x + "Cod"), QString("A1"));
        // Last of C2, then Next across parties, then back past the end.
        d.pulsaBoton("Toolbar1", 4);
        QCOMPARE(d.texto(x + "Cod"), QString("B1"));
        d.pulsaBoton("Toolbar1", 3);
        // Next from C/C2/B1 changes kind and party as well as code: "P" + "P1" + "X1" gives PP1X1.
        QCOMPARE(d.texto(x + "Tip") + d.texto(x + "Cli") + d.texto(x + "Cod"), QString("PP1X1"));
        d.pulsaBoton("Toolbar1", 3);
        // With no row after the last, the window stays on X1 instead of going blank.
        QCOMPARE(d.texto(x + "Cod"), QString("X1"));
        // A code of another party only: a new address of this one, name kept.
        f->setTexto(x + "Tip", "C");
        f->setTexto(x + "Cli", "C2");
        d.escribe(x + "Cod", "x1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto(x + "Cod"), QString("X1"));
        // X1 exists only under P/P1, so C/C2/X1 is new. The name is what the previous address left
        // in the box, and the count of 3 shows that typing the code stores nothing.
        QCOMPARE(d.texto(x + "Nom"), QString("PROV-X1"));
        QCOMPARE(cuenta(QString("SELECT COUNT(*) FROM %1").arg(tabla(x))), 3);
        // Deleting an address that exists.
        d.escribe(x + "Cod", "A1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto(x + "Nom"), QString("DOS-A1"));
        // The answer is set before the button is pressed, because the question comes up during the
        // press.
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QCOMPARE(cuenta(QString("SELECT COUNT(*) FROM %1 WHERE %2Cod = 'A1'").arg(tabla(x), x)), 0);
        QCOMPARE(d.texto(x + "Cod"), QString());
        QCOMPARE(d.texto(x + "Nom"), QString("DOS-A1"));  // kept until another party or address
        // Once the address is gone, there is nothing left for button 7 to delete.
        QVERIFY(!f->barra()->habilitado(7));
    }

    void nifYCapturas_data() { variantes(); }
    void nifYCapturas() {
        QFETCH(QString, ventana);
        QFETCH(QString, x);
        ScriptedMsgBox cajas;
        auto* f = forms::creaFormulario(ventana);
        FormDriver d(f);
        d.escribe(x + "Tip", "P");
        d.pulsa(Qt::Key_Return);
        d.escribe(x + "Cli", "p1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomCli1"), QString("PROVEEDOR UNO"));
        // With kind "P" the tax code comes from the supplier's ProDni.
        QCOMPARE(d.texto(x + "Dni"), QString("A22222222"));
        // An unknown party empties the box and keeps the cursor.
        d.escribe(x + "Cli", "ZZ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto(x + "Cli"), QString());
        QCOMPARE(d.foco(), x + "Cli");
        f->setTexto(x + "Dni", "123");
        d.clic("NIF");
        // The number is padded to eight digits and gets the NIF control letter: 123 mod 23 is 8,
        // and position 8, counting from 0, in TRWAGMYFPDXBNJZSQVHLCKE is P.
        QCOMPARE(d.texto(x + "Dni"), QString("00000123P"));
        // The unknown party emptied this box, so it is filled again for the picture.
        f->setTexto(x + "Cli", "P1");
        f->setTexto(x + "Cod", "ALM");
        f->setTexto(x + "Dom", "POLIGONO INDUSTRIAL, NAVE 4");
        f->setTexto(x + "Pob", "BURGOS");
        f->setTexto(x + "Pro", "BURGOS");
        f->setTexto(x + "Pos", "09001");
        // The window's name goes into the file name, so the second run does not overwrite the
        // first picture.
        QVERIFY(d.captura(prueba::salida(ventana + ".png")));
    }
};

QTEST_MAIN(TestFEnvio)
#include "test_fenvio.moc"
