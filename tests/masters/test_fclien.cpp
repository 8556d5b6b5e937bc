// The customer window driven by keyboard as a user would: code entry, moves, save, delete, the
// process registry, the customer rules (cash criterion, payment means, payment days), the bank
// account, the addresses, and pictures of every tab.
#include "MaestrosFixture.h"

#include "db/EnlaceContable.h"
#include "platform/forms/Rejilla.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace masters;
using prueba::campoCliente;
using prueba::cuenta;

// Tests for FClien. They type and click through FormDriver as a user would and compare the stored
// row with campoCliente or cuenta, so both the window and the table are checked. Much of the state
// is in the global db::sesion(), and tests that change its user, access or linked company put it
// back themselves.
class TestFClien : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    // Each call makes a new window on the heap. A test that doesn't close it leaves that to
    // prueba::cierraTodo in cleanup.
    FClien* abre() {
        auto* f = new FClien;
        return f;
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_emp->base().execute("DELETE FROM Clientes");  // the demo company's own customers
    }
    void cleanup() {
        // The windows go first, because they still use the company's database that the next line
        // releases.
        prueba::cierraTodo();
        m_emp.reset();
    }

    void codigoYMovimientos() {
        ScriptedMsgBox cajas;
        auto* f = abre();
        FormDriver d(f);
        // Save stays disabled until a code has been entered, so a freshly opened window can't
        // store a nameless customer by mistake.
        QVERIFY(!f->barra()->habilitado(6));
        // First, Last on an empty table: nothing changes.
        d.pulsaBoton("Toolbar1", 1);
        d.pulsaBoton("Toolbar1", 4);
        QCOMPARE(d.texto("CliCod"), QString());
        // Enter on an empty code seeks nothing and enables Save.
        d.pulsaEn("CliCod", Qt::Key_Return);
        QVERIFY(f->barra()->habilitado(6));
        // A code typed in lower case with blanks is sought and stored trimmed, in capitals.
        d.escribe("CliCod", " abc ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CliCod"), QString("ABC"));
        d.escribe("CliNom", "ALFA BETA");
        d.pulsaBoton("Toolbar1", 6);
        // The row is looked up under ABC, so the blanks and the lower case typed above did not
        // reach the table.
        QCOMPARE(campoCliente("ABC", "CliNom").toString(), QString("ALFA BETA"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes"), 1);

        // These two are added behind the window's back, so the moves that follow must read the
        // table as it is now and not a list kept from opening.
        m_emp->cliente("B1", "PRIMERO");
        m_emp->cliente("Z9", "ULTIMO");
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto("CliCod"), QString("ABC"));  // blank before digits before letters: "ABC" < "B1"
        d.pulsaBoton("Toolbar1", 2);                  // Previous on the first: unchanged
        QCOMPARE(d.texto("CliCod"), QString("ABC"));
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(d.texto("CliCod"), QString("B1"));
        QCOMPARE(d.texto("CliNom"), QString("PRIMERO"));
        d.pulsaBoton("Toolbar1", 4);
        QCOMPARE(d.texto("CliCod"), QString("Z9"));
        d.pulsaBoton("Toolbar1", 3);                  // Next on the last: unchanged
        QCOMPARE(d.texto("CliCod"), QString("Z9"));
        QCOMPARE(d.texto("CliNom"), QString("ULTIMO"));
        // Previous and Delete are enabled once a stored customer is on screen.
        QVERIFY(f->barra()->habilitado(2) && f->barra()->habilitado(7));
    }

    void codigoPasadoDesconocidoAbreEnBlanco() {
        ScriptedMsgBox cajas;
        m_emp->cliente("C1", "UNO");
        // Another window hands over a code through the session. It is unknown and in lower case,
        // so the window must open on a blank record with the code in capitals and Save already
        // enabled.
        db::sesion().CodigoPasado = "nuevo";
        bool visto = false;
        // Set before abreFormulario, since a modal opening returns only when the window has
        // closed. Button 23 at the end of the handler closes it.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            visto = true;
            QCOMPARE(m.texto("CliCod"), QString("NUEVO"));
            QCOMPARE(m.texto("CliNom"), QString());
            auto* f = qobject_cast<FClien*>(m.form());
            QVERIFY(f->barra()->habilitado(6));
            m.escribe("CliNom", "CREADO DESDE UN DOCUMENTO");
            m.pulsaBoton("Toolbar1", 6);
            m.pulsaBoton("Toolbar1", 23);
        });
        const int antes = prueba::filasRegistro();
        QVERIFY(forms::abreFormulario("FClien", true));
        QVERIFY(visto);
        // The code passed is used up by this opening; if it stayed, the next customer window would
        // start on it again.
        QVERIFY(db::sesion().CodigoPasado.isEmpty());
        QCOMPARE(campoCliente("NUEVO", "CliNom").toString(), QString("CREADO DESDE UN DOCUMENTO"));
        // A modal opening registers nothing and removes nothing.
        QCOMPARE(prueba::filasRegistro(), antes);
    }

    void borrado() {
        ScriptedMsgBox cajas;
        // A cost of 0.01 in a single month is enough to count as accumulated, so the deletion must
        // be refused even though there are no sales.
        m_emp->cliente("C1", "CON COSTE", {{"CliCos12", 0.01}});
        m_emp->cliente("C2", "SIN NADA");
        // Same code with another prefix, and same prefix with another code: two neighbours that a
        // deletion with too wide a condition would take along with C2's own row.
        for (const auto& [pre, cod] : {std::pair{"C", "C2"}, {"P", "C2"}, {"C", "C1"}}) {
            db::AnadeFila(db::sesion().dbEmpresa, "SalAnu", {{"SalAno", "2023"}, {"SalPre", pre}, {"SalCod", cod}});
        }
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        // The reply is queued before the click, as the box is answered while the click is still
        // running. Even with a yes, C1 must stay.
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(cajas.contains("Este Cliente tiene acumulados"));
        QVERIFY(!campoCliente("C1", "CliNom").isNull());

        d.escribe("CliCod", "C2");
        d.pulsa(Qt::Key_Return);
        // Answering no keeps the customer, and the same record can then be deleted with a yes
        // without loading it again.
        cajas.answer(vb::vbNo);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(!campoCliente("C2", "CliNom").isNull());
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(campoCliente("C2", "CliNom").isNull());
        // The yearly balance of customer C2 goes with it, while the row with prefix P under the
        // same code and the row of C1 remain.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'C2' AND SalPre = 'C'"), 0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'C2' AND SalPre = 'P'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'C1'"), 1);
        QCOMPARE(d.texto("CliCod"), QString());
        // After a deletion the window is blank as when opened, so Save and Previous are disabled
        // again.
        QVERIFY(!f->barra()->habilitado(6) && !f->barra()->habilitado(2));
    }

    void nuevoHeredaOpciones() {
        ScriptedMsgBox cajas;
        // None of the three options is the first of its group, so finding them on the new record
        // can't be mistaken for a reset to defaults.
        m_emp->cliente("C1", "RECARGO", {{"CliIva", "R"}, {"CliPais", "I"}, {"CliFac", "S"}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(forms::opcionElegida(f, "optIva"), 2);
        d.escribe("CliCod", "C5");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CliNom"), QString());
        QCOMPARE(forms::opcionElegida(f, "optIva"), 2);
        QCOMPARE(forms::opcionElegida(f, "optPais"), 1);
        QCOMPARE(forms::opcionElegida(f, "optFac"), 3);
        d.escribe("CliNom", "NUEVO");
        d.pulsaBoton("Toolbar1", 6);
        // The inherited choices are also stored, not merely shown.
        QCOMPARE(campoCliente("C5", "CliIva").toString(), QString("R"));
        QCOMPARE(campoCliente("C5", "CliPais").toString(), QString("I"));
        QCOMPARE(campoCliente("C5", "CliFac").toString(), QString("S"));
    }

    void registroDeProcesos() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        // Each way of closing a window opened from its menu entry removes its one row.
        for (int manera = 0; manera < 3; ++manera) {
            s.ProcesoActual = "GESTIONES DE FICHEROS";
            s.ProgramaActivo = "PCLIEN";
            // Stands in for the menu, which registers the process before the window opens; the row
            // it adds is the one that closing must remove.
            QVERIFY(shell::ControlProcesoRed());
            QCOMPARE(prueba::filasRegistro(), 1);
            auto* f = abre();
            FormDriver d(f);
            if (manera == 0) d.pulsaEn("CliCod", Qt::Key_Escape);
            else if (manera == 1) d.pulsaBoton("Toolbar1", 23);
            else f->close();
            // Lets any closing work still queued run before the window and the registry are
            // checked.
            QCoreApplication::processEvents();
            QVERIFY(!d.abierto());
            QCOMPARE(prueba::filasRegistro(), 0);
        }
        // Opened modally by another window while the same user runs it from the menu: the
        // menu's row stays.
        s.ProcesoActual = "GESTIONES DE FICHEROS";
        QVERIFY(shell::ControlProcesoRed());
        // The customer window is opened by code and left with Escape. It did not register the row,
        // so it must not remove it, although the row carries the same user and program.
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.pulsaEn("CliCod", Qt::Key_Escape); });
        QVERIFY(forms::abreFormulario("FClien", true));
        QCOMPARE(prueba::filasRegistro(), 1);
    }

    void criterioDeCaja_data() {
        QTest::addColumn<bool>("empresa");
        QTest::addColumn<int>("iva");
        QTest::addColumn<int>("pais");
        QTest::addColumn<QString>("esperado");
        const char* ivas = "GER";
        const char* paises = "NIO";
        // Builds all 18 combinations of company, VAT kind and country. Just one expects "S": a
        // company on the cash criterion with the first VAT kind and the first country, the row
        // "caja-G-N".
        for (bool e : {true, false})
            for (int i = 0; i < 3; ++i)
                for (int p = 0; p < 3; ++p)
                    QTest::addRow("%s-%c-%c", e ? "caja" : "normal", ivas[i], paises[p])
                        << e << i << p << (e && i == 0 && p == 0 ? "S" : "N");
    }
    void criterioDeCaja() {
        QFETCH(bool, empresa);
        QFETCH(int, iva);
        QFETCH(int, pais);
        QFETCH(QString, esperado);
        ScriptedMsgBox cajas;
        // The company's setting is written before the window is made, so it is in force whether
        // the window reads it on opening or on saving.
        db::sesion().dbEmpresas.execute("UPDATE Empresas SET EmpCriCaja = ? WHERE EmpCod = ?",
                                        {empresa, db::sesion().EmpresaActual});
        // The stored value is the opposite of the expected one, so a save that just kept the old
        // value would fail.
        m_emp->cliente("C1", "UNO", {{"CliCriterio", esperado == "S" ? "N" : "S"}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        forms::eligeOpcion(f, "optIva", iva);
        forms::eligeOpcion(f, "optPais", pais);
        // The box is also set to the wrong state. The result can then come only from the rule,
        // which overrides both the stored value and the user's mark.
        f->setMarcado("chkCriterio", esperado != "S");  // whatever the box showed
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campoCliente("C1", "CliCriterio").toString(), esperado);
        QCOMPARE(d.marcado("chkCriterio"), esperado == "S");
    }

    void medioDePagoYDias() {
        // One digit and two digits mean the same code: "7" is read as "07". An empty code and the
        // unlisted "20" give an empty text.
        QCOMPARE(medioDePago("7"), QString("07 Contrato Adjudicación"));
        QCOMPARE(medioDePago("07"), QString("07 Contrato Adjudicación"));
        QCOMPARE(medioDePago(""), QString());
        QCOMPARE(medioDePago("20"), QString());
        ScriptedMsgBox cajas;
        // The code is stored without its leading zero, and the list must still find its entry when
        // the customer is loaded.
        m_emp->cliente("C1", "UNO", {{"CliPagFacE", "7"}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("cboPagFacE"), QString("07 Contrato Adjudicación"));
        f->control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        // The day is rounded to a whole number with halves going to the even one: 2.5 gives 2 and
        // 3,5 gives 4. Dot and comma both work as decimal sign, and text that is no number becomes
        // 0.
        for (const auto& [tecleado, visto] : {std::pair{"5.6", "6"}, {"2.5", "2"}, {"3,5", "4"}, {"x", "0"}}) {
            f->setTexto("CliDia1", tecleado);
            d.pulsaEn("CliDia1", Qt::Key_Return);
            QCOMPARE(d.texto("CliDia1"), QString(visto));
        }
        // An empty "Medio de Pago" writes an empty code.
        f->setTexto("cboPagFacE", QString());
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campoCliente("C1", "CliPagFacE").toString(), QString());
        // The last text typed was "x", so the day saved is the 0 it was turned into.
        QCOMPARE(campoCliente("C1", "CliDia1").toDouble(), 0.0);
    }

    void cuentaBancaria() {
        ScriptedMsgBox cajas;
        // A SWIFT code is stored from the start so that emptying the account later has something
        // to clear.
        m_emp->cliente("C1", "UNO", {{"CliSWIFT", "CAIXESBBXXX"}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        f->control<QTabWidget>("SSTab1")->setCurrentIndex(2);
        // Fills the six boxes and then leaves the last one. The boxes are set without keys, so
        // nothing is completed until the focus moves away; the enfoca on the sixth box must
        // therefore come first.
        auto teclea = [&](const QStringList& cajasIban) {
            for (int i = 0; i < 6; ++i) f->setTexto("txtIBAN", cajasIban[i], i);
            d.enfoca("txtIBAN", 5);
            d.enfoca("CliClaBan");  // leaving the sixth box completes the account
        };
        // The fourth box holds two check digits and the first two digits of the account. Its "00"
        // is filled in: bank and office weigh 95, remainder 7 by 11, giving 4; the account weighs
        // 105, remainder 6, giving 5. So "0002" becomes "4502", and ES00 becomes ES91.
        teclea({"ES00", "2100", "0418", "0002", "0005", "1332"});
        QStringList vistas;
        for (int i = 0; i < 6; ++i) vistas << f->texto("txtIBAN", i);
        QCOMPARE(vistas.join('|'), QString("ES91|2100|0418|4502|0005|1332"));
        d.pulsaBoton("Toolbar1", 6);
        // The account is stored twice, whole and in parts. The ten digits of CliCue are the "02"
        // after the check digits followed by the last two boxes.
        QCOMPARE(campoCliente("C1", "CliIBAN").toString(), QString("ES9121000418450200051332"));
        QCOMPARE(campoCliente("C1", "CliEnt").toString(), QString("2100"));
        QCOMPARE(campoCliente("C1", "CliOfi").toString(), QString("0418"));
        QCOMPARE(campoCliente("C1", "CliDC").toString(), QString("45"));
        QCOMPARE(campoCliente("C1", "CliCue").toString(), QString("0200051332"));
        // Numbers are padded to four digits.
        teclea({"", "1", "21", "00", "0002", "0005"});
        QCOMPARE(f->texto("txtIBAN", 1), QString("0001"));
        QCOMPARE(f->texto("txtIBAN", 2), QString("0021"));
        // Typed check digits that do not match are refused, not replaced.
        cajas.clear();
        // The right digits are 45 and the user typed 11. Unlike "00", that counts as a typed
        // value, so the window warns and leaves the box as it was.
        teclea({"", "2100", "0418", "1102", "0005", "1332"});
        QVERIFY(cajas.contains("dígitos de control"));
        QCOMPARE(f->texto("txtIBAN", 3), QString("1102"));
        // A letter in a Spanish account.
        cajas.clear();
        teclea({"", "21A0", "0418", "4502", "0005", "1332"});
        QVERIFY(cajas.contains("No son digitos todos los caracteres."));
        // All empty empties the SWIFT code.
        teclea({"", "", "", "", "", ""});
        QCOMPARE(d.texto("CliSWIFT"), QString());

        // A foreign IBAN of the wrong length warns and can still be saved.
        cajas.clear();
        // Choosing a foreign country swaps the inputs: the Spanish boxes are disabled and the
        // single box for the foreign IBAN is enabled.
        f->setTexto("CliNPaisBan", "DE ALEMANIA");
        QVERIFY(!d.habilitado("txtIBAN", 1));
        QVERIFY(d.habilitado("CliIBANEX"));
        // The text has 21 characters and a German IBAN has 22, so leaving the box must give the
        // warning with the country's name and the right length.
        d.escribe("CliIBANEX", "DE8937040044053201300");
        d.enfoca("CliSWIFTEX");
        QVERIFY2(cajas.contains("El IBAN del pais ALEMANIA tiene que tener una longitud de 22 dígitos"),
                 qPrintable(cajas.transcript()));
    }

    void mandatoYFechaNula() {
        ScriptedMsgBox cajas;
        // C1 has a tax code but no mandate, so saving must generate one; C2 brings a reference
        // that doesn't have the generated form.
        m_emp->cliente("C1", "GENERADO", {{"CliDni", "12345678Z"}, {"CliMandato", ""}});
        m_emp->cliente("C2", "BANCO", {{"CliMandato", "REF-BANCO-77"}});
        dao::Database& base = m_emp->base();
        // Both dates are set to null here, whatever the fixture wrote, so the two customers differ
        // only in their mandate.
        base.execute("UPDATE Clientes SET CliFechaMandato = NULL");
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar1", 6);
        // The reference is the customer code, a slash and the tax code. With it the save fills the
        // null date with 31 October 2009 and marks the mandate CORE.
        QCOMPARE(campoCliente("C1", "CliMandato").toString(), QString("C1/12345678Z"));
        QCOMPARE(campoCliente("C1", "CliFechaMandato").toDate(), QDate(2009, 10, 31));
        QCOMPARE(campoCliente("C1", "CliSEPA").toString(), QString("CORE"));
        // A signature date typed by the user survives the next save.
        f->setTexto("CliFechaMandato", "15/03/21");
        // The tax code changes, so the generated reference has to follow it, while the date just
        // typed must not fall back to the default.
        f->setTexto("CliDni", "87654321X");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campoCliente("C1", "CliFechaMandato").toDate(), QDate(2021, 3, 15));
        QCOMPARE(campoCliente("C1", "CliMandato").toString(), QString("C1/87654321X"));
        // A bank's own reference is B2B; its null date stays null when shown and saved.
        d.escribe("CliCod", "C2");
        d.pulsa(Qt::Key_Return);
        // A null date has to show as an empty box; showing some default here would write it back
        // on the next save.
        QVERIFY(f->control<forms::DateBox>("CliFechaMandato")->vacia());
        // An unrelated field is edited so that the save has a real change and the date is the
        // thing to watch.
        f->setTexto("CliTel1", "900100200");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campoCliente("C2", "CliSEPA").toString(), QString("B2B"));
        QVERIFY(campoCliente("C2", "CliFechaMandato").isNull());
    }

    void riesgosNoSeEscriben() {
        ScriptedMsgBox cajas;
        m_emp->cliente("C1", "UNO", {{"CliRie2A", 10.0}, {"CliVen3", 5.0}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        // Another workstation posts while the window shows the customer.
        m_emp->base().execute("UPDATE Clientes SET CliRie2A = 99, CliVen3 = 7 WHERE CliCod = 'C1'");
        // Even a figure put into the box by hand must be ignored: the save leaves the risk and
        // sales columns out, or it would overwrite what others posted meanwhile.
        f->setTexto("CliRie2A", "12345");
        f->setTexto("CliTel1", "600");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campoCliente("C1", "CliRie2A").toDouble(), 99.0);
        QCOMPARE(campoCliente("C1", "CliVen3").toDouble(), 7.0);
        QCOMPARE(campoCliente("C1", "CliTel1").toString(), QString("600"));
    }

    void margenesDelAnoActual() {
        ScriptedMsgBox cajas;
        // The months are chosen for their edges: the first has sales without cost, the second cost
        // without sales, the third both and the fourth neither.
        m_emp->cliente("C1", "UNO", {{"CliVen1", 100.0}, {"CliCos2", 60.0}, {"CliVen3", 200.0}, {"CliCos3", 150.0}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        auto* r = f->control<forms::RejillaFija>("flAcum");
        // The margin is taken over sales. Month 1 gives (100-0)/100 = 100 %. Month 2 has no sales
        // to divide by and shows -100; month 4, with nothing at all, shows 0.
        QCOMPARE(r->texto(1, 4), QString("100,00"));
        QCOMPARE(r->texto(2, 4), QString("-100,00"));
        QCOMPARE(r->texto(4, 4), QString("0,00"));
        // (200-150)/200 = 25 %. Taken over the cost it would be 33,33.
        QCOMPARE(r->texto(3, 4), QString("25,00"));
        // Row 13 is the total of the year: 100 + 200 in sales.
        QCOMPARE(r->texto(13, 1), QString("300,00"));
        // A new customer shows zeros everywhere.
        d.escribe("CliCod", "C9");
        d.pulsa(Qt::Key_Return);
        // The blank record shows a plain "0", not the "0,00" of a calculated month, so the figures
        // of C1 were cleared and not just recalculated.
        QCOMPARE(r->texto(1, 4), QString("0"));
        QCOMPARE(r->texto(13, 1), QString("0"));
    }

    void direcciones() {
        ScriptedMsgBox cajas;
        m_emp->cliente("C1", "CLIENTE UNO");
        m_emp->cliente("C2", "CLIENTE DOS");
        // A supplier with the same code and an address of the next customer.
        db::AnadeFila(m_emp->base(), "Envios", {{"EnvTip", "P"}, {"EnvCli", "C1"}, {"EnvCod", "A1"}, {"EnvNom", "DEL PROVEEDOR"}});
        db::AnadeFila(m_emp->base(), "Envios", {{"EnvTip", "C"}, {"EnvCli", "C2"}, {"EnvCod", "B1"}, {"EnvNom", "DE C2"}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        // C1 has no address of its own, so both boxes are empty instead of showing the supplier's
        // address or that of C2.
        QCOMPARE(d.texto("EnvCod"), QString());
        QCOMPARE(d.texto("EnvNom"), QString());
        f->control<QTabWidget>("SSTab1")->setCurrentIndex(4);
        d.escribe("EnvCod", "x1");
        d.pulsa(Qt::Key_Return);
        // Only the street is typed. The name is not given, and the row stored must carry the
        // customer's own, CLIENTE UNO, under the code in capitals.
        d.escribe("EnvDom", "CALLE MAYOR 1");
        d.pulsaBoton("Toolbar1", 6);
        d.pulsaBoton("Toolbar1", 6);  // twice: the same row, none added
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Envios WHERE EnvTip = 'C' AND EnvCli = 'C1'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Envios WHERE EnvNom = 'CLIENTE UNO' AND EnvCod = 'X1'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Envios WHERE EnvTip = 'P' AND EnvNom = 'DEL PROVEEDOR'"), 1);
        // Moving to the next customer must also change the address shown, from the X1 just saved
        // to B1 of C2.
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(d.texto("CliCod"), QString("C2"));
        QCOMPARE(d.texto("EnvCod"), QString("B1"));
    }

    void comandosDevuelvenElPrograma() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        QString visto;
        // This maker runs at the moment the window is opened, so it records the customer and
        // program that the session holds just then. It must be registered before abre(), because
        // the customer window enables the button only for a known form.
        forms::registraFormulario("FEmiFac3", [&visto] {
            visto = db::sesion().ClientePasado + "/" + db::sesion().ProgramaActivo;
            auto* v = new prueba::VentanaVacia("FEmiFac3");
            QTimer::singleShot(0, v, [v] { v->descargar(); });
            return v;
        });
        m_emp->cliente("C1", "UNO");
        auto* f = abre();
        FormDriver d(f);
        QVERIFY(d.habilitado("cmdFacturar"));
        QVERIFY(!d.habilitado("cmdPedidos"));  // a window not built: its button is disabled
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        s.ProgramaActivo = "PCLIEN";
        d.clic("cmdFacturar");
        QCOMPARE(visto, QString("C1/PEMIFAC3"));
        // Whatever the command set for the other window has to be undone on return: the program is
        // PCLIEN again and the customer code passed is empty.
        QCOMPARE(s.ProgramaActivo, QString("PCLIEN"));
        QVERIFY(s.ClientePasado.isEmpty());
        // Already open elsewhere: the message, and the same restore.
        forms::registraFormulario("FEmiFac3", [] { return new prueba::VentanaVacia("FEmiFac3"); });
        forms::abreFormulario("FEmiFac3");
        d.clic("cmdFacturar");
        QVERIFY(cajas.contains("Ya tiene abierto el proceso de Facturar Clientes"));
        QCOMPARE(s.ProgramaActivo, QString("PCLIEN"));
        QVERIFY(s.ClientePasado.isEmpty());
        // The open window is unloaded and its registration dropped, so that later tests don't find
        // FEmiFac3 as a known form.
        forms::formularioAbierto("FEmiFac3")->descargar();
        forms::olvidaFormulario("FEmiFac3");
    }

    void paises() {
        ScriptedMsgBox cajas;
        QStringList lista;
        QString error;
        QVERIFY(LeePaises(m_emp->carpetaDatos(), lista, error));
        QCOMPARE(lista.size(), 249);  // every country, the last line included
        QVERIFY(lista.contains("ES ESPAÑA"));
        QTemporaryDir otra;
        QFile una(otra.filePath("PAISES.TXT"));
        QVERIFY(una.open(QIODevice::WriteOnly));
        // A last line without a line end is easily lost by a reading loop, so the whole file is
        // such a line.
        una.write("PT PORTUGAL");  // one line, without a line end
        una.close();
        QVERIFY(LeePaises(otra.path(), lista, error));
        // The list is filled afresh: the 249 entries of the first call are gone and not added to.
        QCOMPARE(lista, QStringList{"PT PORTUGAL"});

        // Without the file the window gives the message and does not open; the program goes on
        // and the process the menu registered for it is ended.
        QVERIFY(QFile::remove(m_emp->carpetaDatos() + "/PAISES.TXT"));
        db::sesion().ProcesoActual = "GESTIONES DE FICHEROS";
        QVERIFY(shell::ControlProcesoRed());
        auto* f = abre();
        // The window is shown explicitly, as the missing file must be dealt with without leaving
        // an open form behind. The events handled next let the closing finish.
        f->mostrar();
        QCoreApplication::processEvents();
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgFaltaPaises)));
        QVERIFY(!forms::formularioAbierto("FClien"));
        QCOMPARE(prueba::filasRegistro(), 0);
    }

    void agendaPorUsuario() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        m_emp->cliente("C1", "UNO");
        // One note for the supervisor and two for another user, all on C1, so the number of lines
        // tells whose notes are shown.
        for (const char* u : {"VUDEDU", "PEPE", "PEPE"})
            db::AnadeFila(s.dbAgenda, "Agenda", {{"EmpCod", "PRUEBA"}, {"UseCod", u}, {"Tipo", "C"}, {"AgendaCod", "C1"},
                                                  {"Descripcion", QString("NOTA DE ") + u}, {"FecApunte", QDate(2024, 5, 2)}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        d.clic("cmdAgenda");
        QCOMPARE(f->rejillaAgenda()->numeroFilas(), 3);  // the supervisor sees every user's
        // Index 2 is the last of the three lines: the agenda opens on its end.
        QCOMPARE(f->rejillaAgenda()->filaActual(), 2);
        QVERIFY(d.captura(prueba::salida("FClien-agenda.png")));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!f->rejillaAgenda()->isVisible());
        // The user is changed in the session while the window stays open, so the filter must be
        // read at each click and not once on opening.
        s.UsuarioActual = "PEPE";
        d.clic("cmdAgenda");
        QCOMPARE(f->rejillaAgenda()->numeroFilas(), 2);
        s.UsuarioActual = "OTRO";
        d.clic("cmdAgenda");
        // Clicked twice because the grid was still open for the user before; what counts is that
        // it is hidden at the end, as this user has no notes.
        d.clic("cmdAgenda");
        QVERIFY(!f->rejillaAgenda()->isVisible());  // nothing of his: hidden again
        // The user is put back, since the session is shared by everything that runs after this.
        s.UsuarioActual = "VUDEDU";
    }

    void rejillaDeBusquedaEditable() {
        ScriptedMsgBox cajas;
        m_emp->cliente("C1", "UNO");
        auto* f = abre();
        FormDriver d(f);
        // An empty filter lists all customers, so the grid has the single row the next lines edit.
        f->FiltraBusqueda("", 0);
        forms::Rejilla* r = f->rejillaBusqueda();
        QCOMPARE(r->numeroFilas(), 1);
        // An empty name is refused with the message and the cell reports false, whereas a good
        // name goes to the table straight away, without the Save button.
        QVERIFY(!r->escribeCelda(0, r->indiceColumna("CliNom"), QString()));
        QVERIFY(cajas.contains("El campo de Nombre de Cliente no puede estar vacio. Pulse una tecla. "));
        QVERIFY(r->escribeCelda(0, r->indiceColumna("CliNom"), QString("UNO CAMBIADO")));
        QCOMPARE(campoCliente("C1", "CliNom").toString(), QString("UNO CAMBIADO"));
    }

    void enterPasaDePestana() {
        ScriptedMsgBox cajas;
        m_emp->cliente("C1", "UNO");
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        auto* tabs = f->control<QTabWidget>("SSTab1");
        // The last box of each tab: the e-mail, web and the other boxes after the fax, and the
        // electronic-invoice boxes after the discounts, are walked too.
        const QList<std::tuple<QString, int, QString>> pasos = {
            {"CliZon", 1, "CliAge"},   {"cboPagFacE", 2, "CliNomBan"}, {"CliClaBan", 3, "CliCta"},
            {"CliBloObs", 4, "EnvCod"}, {"EnvFax", 4, "FisCod"},         {"FisFax", 5, "CliMemo"}};
        for (const auto& [campo, pestana, siguiente] : pasos) {
            d.pulsaEn(campo, Qt::Key_Return);
            QCOMPARE(tabs->currentIndex(), pestana);
            QCOMPARE(d.foco(), siguiente);
        }
        // Enter in the notes saves the customer and goes back to the code.
        f->control<QPlainTextEdit>("CliMemo")->setPlainText("NOTA");
        // Enter in a plain-text box would normally add a line. Here it must end the form: the note
        // is stored, the first tab returns and the code has the focus.
        d.pulsaEn("CliMemo", Qt::Key_Return);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(d.foco(), QString("CliCod"));
        QCOMPARE(campoCliente("C1", "CliMemo").toString(), QString("NOTA"));
    }

    void tecladoDeLaFicha() {
        ScriptedMsgBox cajas;
        m_emp->cliente("C1", "UNO");
        // C2 already owns the tax code that C1 is about to complete, which is what brings up the
        // duplicate warning.
        m_emp->cliente("C2", "DOS", {{"CliDni", "12345678Z"}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        // Down and Up in the country list move between the boxes; the country stays.
        d.enfoca("CliNPais");
        // A combo box would take these keys to change its own selection, so both the focus and the
        // unchanged country are checked.
        d.pulsa(Qt::Key_Down);
        QCOMPARE(d.foco(), QString("CliDni"));
        QCOMPARE(d.texto("CliNPais"), QString("ES ESPAÑA"));
        d.enfoca("CliNPais");
        d.pulsa(Qt::Key_Up);
        QCOMPARE(d.foco(), QString("CliPos"));
        QCOMPARE(d.texto("CliNPais"), QString("ES ESPAÑA"));
        // The letter button is reached by Tab and pressed by Enter; Enter in the tax code then
        // goes on to the contact, past the button, also after the duplicate warning.
        d.escribe("CliDni", "12345678");
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("cmdNIF"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CliDni"), QString("12345678Z"));
        QCOMPARE(d.foco(), QString("CliDni"));
        // The focus had returned to the tax code, so this Enter leaves the box: the warning is
        // given, and it informs without holding the user there.
        d.pulsa(Qt::Key_Return);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgCifRepetido)));
        QCOMPARE(d.foco(), QString("CliPer"));
        // With the extended foreign data shown, Enter walks them after the zone.
        d.clic("picExtendidos");
        d.pulsaEn("CliZon", Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CliDomExt"));
        d.pulsaEn("CliDniExt", Qt::Key_Return);
        QCOMPARE(f->control<QTabWidget>("SSTab1")->currentIndex(), 1);
        QCOMPARE(d.foco(), QString("CliAge"));
    }

    void cuentaContableSoloConAcceso() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        s.EmpresaEnlazada = "EMP1";
        int creadas = 0;
        // The real accounting link is replaced by two functions. The second counts how often an
        // account is created and accepts it only with the customer's account and with CliTel2 as
        // the mobile number.
        db::instalaEnlaceContable({[](const QString&) { return true; },
                                   [&creadas](const db::DatosCuentaContable& dc) {
                                       ++creadas;
                                       return dc.cuenta == "4300001" && dc.movil == "600";
                                   }});
        m_emp->cliente("C1", "UNO", {{"CliCta", "4300001"}, {"CliTel2", "600"}});
        // A new window is opened for each value. The count runs across both rounds: it is still 0
        // after the one without access and 1 after the one with it.
        for (bool acceso : {false, true}) {
            s.AccesoContable = acceso;
            auto* f = abre();
            FormDriver d(f);
            d.escribe("CliCod", "C1");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.habilitado("cmdCuenta"), acceso);
            d.pulsaEn("CliCta", Qt::Key_Return);
            QCOMPARE(creadas, acceso ? 1 : 0);
            // Closed inside the loop so that two customer windows are never open at once.
            d.cierra();
        }
        // The installed function holds a reference to the local counter, so it must be removed
        // before the test ends. The linked company and the access are cleared for the same reason:
        // others share them.
        db::instalaEnlaceContable({});
        s.EmpresaEnlazada.clear();
        s.AccesoContable = false;
    }

    void capturas() {
        ScriptedMsgBox cajas;
        // The data give the pictures something to show: a name with Ñ, sales and cost for the
        // first month, and a complete Spanish account.
        m_emp->cliente("C1", "FERRETERIA LA PEÑA, S.L.",
                       {{"CliRaz", "FERRETERIA LA PEÑA SOCIEDAD LIMITADA"}, {"CliDom", "CALLE MAYOR, 12"},
                        {"CliPob", "SORIA"}, {"CliPro", "SORIA"}, {"CliPos", "42001"}, {"CliDni", "B42000000"},
                        {"CliTel1", "975000000"}, {"CliVen1", 1200.0}, {"CliCos1", 800.0}, {"CliIBAN", "ES9121000418450200051332"}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(d.captura(prueba::salida("FClien.png")));
        auto* tabs = f->control<QTabWidget>("SSTab1");
        // Starts at 1 because the first tab was already captured as FClien.png. The rest become
        // FClien-1.png, FClien-2.png and so on, numbered by tab index.
        for (int i = 1; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Lets the tab just chosen be laid out and painted before its picture is taken.
            QCoreApplication::processEvents();
            QVERIFY(d.captura(prueba::salida(QString("FClien-%1.png").arg(i))));
        }
    }
};

QTEST_MAIN(TestFClien)
#include "test_fclien.moc"
