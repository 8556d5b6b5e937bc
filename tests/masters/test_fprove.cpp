// The supplier window driven by keyboard: records with null fields, saving empty boxes, the
// option groups, the bank account, deletion and its balances, the purchase grids, the order
// command, the printed extract, and pictures of every tab.
#include "MaestrosFixture.h"

#include "masters/FProve.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "support/PdfTools.h"

#include <QComboBox>
#include <QTabWidget>

using namespace masters;
using prueba::cuenta;

namespace {
// Drives the supplier window with simulated keys and clicks on a company database made anew for
// each test, and compares what the boxes show with what the tables hold. A test usually fills its
// rows first, creates the window, types a code in ProCod and presses Return to load it; toolbar
// button 6 then saves and 7 deletes. Stored values are read back by a query of their own, apart
// from the window, so a box that looks right cannot hide a wrong row. ScriptedMsgBox gathers the
// messages and gives the answers queued before the click that asks.
QVariant campoProveedor(const QString& cod, const QString& campo) {
    // A column name cannot be a bound parameter, so campo is joined into the text and only the
    // code is bound. Pass column names written in the test, not data.
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT " + campo + " FROM Prove WHERE ProCod = ?",
                                                            {cod}, dao::RecordsetType::Snapshot);
    // A missing row and a stored NULL both give a null QVariant. isNull() therefore proves a
    // deletion only on a column known to be filled, as ProNom is in borrado.
    return r.hasCurrent() ? r.value(0) : QVariant();
}
}  // namespace

class TestFProve : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    // QtTest runs this before each test and cleanup after it, so no test sees another's rows. Both
    // tables start empty because the tests count rows from zero.
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_emp->base().execute("DELETE FROM Prove");
        m_emp->base().execute("DELETE FROM SalAnu");
    }
    // The tests create their windows with new and do not delete them, so they are closed here,
    // before the company they work on is destroyed.
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    // Loads a full supplier and then one with almost nothing stored, so that anything left over
    // from the first would show in the second.
    void nulosYVacios() {
        ScriptedMsgBox cajas;
        m_emp->proveedor("P1", "LLENO", {{"ProRaz", "RAZON LLENA"}, {"ProDia1", 15.0}, {"ProIBAN", "ES9121000418450200051332"},
                                         {"ProIva", "R"}, {"ProFac", "S"}, {"ProDto1", 5.0}});
        // Names only the code and the name, so the test gives the other columns no value.
        m_emp->base().execute("INSERT INTO Prove (ProCod, ProNom) VALUES ('P2', 'NULOS')");
        auto* f = new FProve;
        FormDriver d(f);
        d.escribe("ProCod", "P1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("ProRaz"), QString("RAZON LLENA"));
        // The second group of four of the stored IBAN: ES91 2100 0418 4502 0005 1332.
        QCOMPARE(d.texto("IBAN2"), QString("2100"));
        // ProIva "R" marks Option3 and ProFac "S" marks Option7.
        QVERIFY(d.marcado("Option3") && d.marcado("Option7"));
        d.escribe("ProCod", "P2");
        d.pulsa(Qt::Key_Return);
        // Nothing of the supplier shown before stays.
        QCOMPARE(d.texto("ProRaz"), QString());
        QCOMPARE(d.texto("ProDia1"), QString("0"));
        QCOMPARE(d.texto("IBAN2"), QString());
        // Options of another value (none stored) stay as they were.
        QVERIFY(d.marcado("Option3"));
        // Empty boxes store 0 and show "0".
        f->setTexto("ProDia2", "");
        f->setTexto("ProDto2", "");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campoProveedor("P2", "ProDia2").toDouble(), 0.0);
        QCOMPARE(campoProveedor("P2", "ProDto2").toDouble(), 0.0);
        QVERIFY(!campoProveedor("P2", "ProDto2").isNull());
        QCOMPARE(d.texto("ProDia2"), QString("0"));
        // The test stored no ProIva for P2. The save writes "R" because Option3 was still marked
        // from P1.
        QCOMPARE(campoProveedor("P2", "ProIva").toString(), QString("R"));
    }

    // A save without name or without code stores nothing and puts the focus on the box that is
    // missing.
    void grabarSinCodigoONombre() {
        ScriptedMsgBox cajas;
        auto* f = new FProve;
        FormDriver d(f);
        d.escribe("ProCod", "P9");
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(d.foco(), QString("ProNom"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Prove"), 0);
        f->setTexto("ProCod", "");
        f->setTexto("ProNom", "SIN CODIGO");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(d.foco(), QString("ProCod"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Prove"), 0);
        // The guard of the general tab.
        d.enfoca("ProRaz");
        QCOMPARE(d.foco(), QString("ProCod"));
    }

    // Moves the focus through the last box and out to ProClaBan, then checks how the account was
    // completed, first for a Spanish bank and then for a French one.
    void cuentaBancaria() {
        ScriptedMsgBox cajas;
        auto* f = new FProve;
        FormDriver d(f);
        d.escribe("ProCod", "P1");
        d.pulsa(Qt::Key_Return);
        d.escribe("ProNom", "BANCO");
        // Box 1 is left for the window to work out, "418" lacks its leading zero, and the two
        // blanks before "02" are the place of the domestic check digits. For 00 2100 0418 the
        // weighted sum is 95, 95 mod 11 is 7 and 11 - 7 = 4; for 0200051332 it is 105, 105 mod 11
        // is 6 and 11 - 6 = 5. Hence "45" and a fourth box of "4502".
        const QStringList cajasEs = {"", "2100", "418", "  02", "0005", "1332"};
        for (int i = 0; i < 6; ++i) f->setTexto(QString("IBAN%1").arg(i + 1), cajasEs[i]);
        d.enfoca("IBAN6");
        d.enfoca("ProClaBan");
        QCOMPARE(d.texto("IBAN1"), QString("ES91"));
        QCOMPARE(d.texto("IBAN3"), QString("0418"));
        QCOMPARE(d.texto("IBAN4"), QString("4502"));
        d.pulsaBoton("Toolbar1", 6);
        // One save stores the account twice: whole in ProIBAN, and cut into bank, office, check
        // digits and number in four columns. The number 0200051332 joins the end of box 4 with
        // boxes 5 and 6.
        QCOMPARE(campoProveedor("P1", "ProIBAN").toString(), QString("ES9121000418450200051332"));
        QCOMPARE(campoProveedor("P1", "ProEnt").toString(), QString("2100"));
        QCOMPARE(campoProveedor("P1", "ProOfi").toString(), QString("0418"));
        QCOMPARE(campoProveedor("P1", "ProDC").toString(), QString("45"));
        QCOMPARE(campoProveedor("P1", "ProCue").toString(), QString("0200051332"));
        // A bank abroad: no Spanish check digits.
        f->control<QComboBox>("ProNPaisBan")->setCurrentText("FR FRANCIA");
        f->setTexto("ProNPaisBan", "FR FRANCIA");
        // The first box is emptied again, so the FR00 found later comes from the window, and the
        // fourth box must keep the 9905 typed.
        const QStringList cajasFr = {"", "2004", "1010", "9905", "0001", "3000"};
        for (int i = 0; i < 6; ++i) f->setTexto(QString("IBAN%1").arg(i + 1), cajasFr[i]);
        d.enfoca("IBAN6");
        d.enfoca("ProClaBan");
        QCOMPARE(d.texto("IBAN1"), QString("FR00"));
        QCOMPARE(d.texto("IBAN4"), QString("9905"));
        // Spanish letters are refused.
        f->setTexto("ProNPaisBan", "ES ESPAÑA");
        // With the country back to ES, the letter in the third box must bring the message about
        // digits.
        f->setTexto("IBAN3", "04A8");
        d.enfoca("IBAN6");
        d.enfoca("ProClaBan");
        QVERIFY(cajas.contains("No son digitos todos los caracteres."));
    }

    // Answers Yes to both deletions. P1 is refused because it has a purchase amount in ProVen7; P2
    // has none and goes, together with its yearly balances.
    void borrado() {
        ScriptedMsgBox cajas;
        m_emp->proveedor("P1", "CON COMPRAS", {{"ProVen7", 10.0}});
        m_emp->proveedor("P2", "SIN NADA");
        // P2 has a row under each prefix, so the counts below can show that only the "P" one is
        // deleted with the supplier. The first pair fixes the element type for the bare braces
        // after it.
        for (const auto& [pre, cod] : {std::pair{"P", "P2"}, {"C", "P2"}, {"P", "P1"}})
            db::AnadeFila(db::sesion().dbEmpresa, "SalAnu", {{"SalAno", "2023"}, {"SalPre", pre}, {"SalCod", cod}});
        auto* f = new FProve;
        FormDriver d(f);
        d.escribe("ProCod", "P1");
        d.pulsa(Qt::Key_Return);
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(cajas.contains("Este Proveedor tiene acumulados. No puede suprimirlo."));
        QVERIFY(!campoProveedor("P1", "ProNom").isNull());
        d.escribe("ProCod", "P2");
        d.pulsa(Qt::Key_Return);
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(campoProveedor("P2", "ProNom").isNull());
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'P2' AND SalPre = 'P'"), 0);
        // The row with prefix "C" shares the code but does not belong to the supplier, so it must
        // survive.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'P2' AND SalPre = 'C'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'P1'"), 1);
    }

    // Runs compras twice. The year 0 shows that the tab captions are plain subtraction: 0 - 1
    // gives "-1" and 0 - 5 gives "-5".
    void compras_data() {
        QTest::addColumn<QString>("ejercicio");
        QTest::newRow("2024") << "2024";
        QTest::newRow("cero") << "0";
    }
    void compras() {
        QFETCH(QString, ejercicio);
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        // Set before the window is created, because the captions are already checked before any
        // supplier is loaded.
        s.EjercicioActual = ejercicio;
        s.FormatoImporte = "#,##0.00";
        m_emp->proveedor("P1", "COMPRAS", {{"ProVen1", 0.105}, {"ProVen2", 0.105}, {"ProVen3", 0.105}});
        m_emp->proveedor("P2", "NADA");
        // 100 + 0.005 = 100.005, so the total of the 2023 grid must show 100,01.
        db::AnadeFila(s.dbEmpresa, "SalAnu", {{"SalAno", "2023"}, {"SalPre", "P"}, {"SalCod", "P1"}, {"SalVen1", 100.0}, {"SalVen12", 0.005}});
        // 2020 is 2024 - 4, so this amount belongs in grid 4, in row 6 for SalVen6.
        db::AnadeFila(s.dbEmpresa, "SalAnu", {{"SalAno", "2020"}, {"SalPre", "P"}, {"SalCod", "P1"}, {"SalVen6", 50.0}});
        // Same code under the prefix "C". If the prefix were ignored, its 70 would appear in grid
        // 2, which must stay at "0".
        db::AnadeFila(s.dbEmpresa, "SalAnu", {{"SalAno", "2022"}, {"SalPre", "C"}, {"SalCod", "P1"}, {"SalVen6", 70.0}});
        auto* f = new FProve;
        FormDriver d(f);
        auto* tabs = f->control<QTabWidget>("Saldos");
        if (ejercicio == "0") {
            QCOMPARE(tabs->tabText(1), QString("-1"));
            QCOMPARE(tabs->tabText(5), QString("-5"));
        } else {
            QCOMPARE(tabs->tabText(1), QString("2023"));
        }
        d.escribe("ProCod", "P1");
        d.pulsa(Qt::Key_Return);
        // k = 0 is the grid of the supplier's own ProVen amounts, and k = 1 to 5 are the years
        // before the current one. Rows 1 to 12 are the months and row 13 the total; the amounts
        // are in column 1.
        auto celda = [&](int k, int fila) {
            return f->control<forms::RejillaFija>(k ? QString("flAcum%1").arg(k) : QString("flAcum"))->texto(fila, 1);
        };
        // The total is the sum of the unrounded months: 0.315 shows 0.32, not 0.33.
        QCOMPARE(celda(0, 13), QString("0,32"));
        if (ejercicio == "2024") {
            QCOMPARE(celda(1, 1), QString("100,00"));
            QCOMPARE(celda(1, 13), QString("100,01"));
            QCOMPARE(celda(4, 6), QString("50,00"));
            for (int k : {2, 3, 5}) QCOMPARE(celda(k, 13), QString("0"));
        } else {
            // The years looked for are now -1 to -5, and no SalAnu row has them.
            for (int k = 1; k <= 5; ++k) QCOMPARE(celda(k, 13), QString("0"));
        }
        d.escribe("ProCod", "P2");
        d.pulsa(Qt::Key_Return);
        // P2 has no balances, so the amounts of P1 must have been cleared from the grids.
        for (int k = 1; k <= 5; ++k) QCOMPARE(celda(k, 1), QString("0"));
        QCOMPARE(celda(0, 13), QString("0,00"));
    }

    void pedidosYExtracto() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        s.ProgramaActivo = "PPROVE";
        // Static, so that the factory below can write to it without a capture.
        static QString visto;
        // The factory runs when the order window is opened, so it records the session values at
        // that very moment. They are changed back afterwards and could not be read later.
        forms::registraFormulario("FPedPro", [] {
            visto = db::sesion().ProveedorPasado + "/" + db::sesion().ProgramaActivo;
            return new prueba::VentanaVacia("FPedPro");
        });
        // The apostrophe tests the quoting: it must be doubled in the report formula and single in
        // the printed text.
        m_emp->proveedor("P1", "O'BRIEN");
        auto* f = new FProve;
        FormDriver d(f);
        // The printed extract asks for a supplier first.
        d.clic("cmdExtPro");
        QVERIFY(cajas.contains("Introduzca los datos de proveedor para poder solicitar el listado."));
        d.escribe("ProCod", "P1");
        d.pulsa(Qt::Key_Return);
        // Queued before the click, since the click does not return until the modal window is
        // closed.
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        d.clic("Pedido");
        QCOMPARE(visto, QString("P1/PPEDPRO"));
        // The command sets both session values only for the order window: afterwards the program
        // name is restored and the supplier passed is empty.
        QCOMPARE(s.ProgramaActivo, QString("PPROVE"));
        QVERIFY(s.ProveedorPasado.isEmpty());
        // The extract: the supplier's rows selected, its name in the formula.
        m_emp->fila("Histo", {{"HisTip", "P"}, {"HisPer", "P1"}, {"HisTMov", "EP"}, {"HisDes", "ENTRADA DE PRUEBA"},
                              {"HisFec", QDate(2024, 3, 1)}, {"HisImp", 12.5}});
        const QString pdf = prueba::salida("ExtPro.pdf");
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* visor = qobject_cast<reports::CRXI*>(m.form());
            QVERIFY(visor);
            // The PDF is written while the viewer is open, because the document is taken from it.
            report::writePdf(visor->visor()->document(), pdf);
            m.cierra();
        });
        d.clic("cmdExtPro");
        const auto& p = f->listas().peticion();
        QVERIFY(p.ArchivoInforme.endsWith("ExtPro.rpt"));
        QCOMPARE(p.FormulaSeleccion.count("'P1'"), 4);
        QCOMPARE(p.Formulas.at("Nombre"), QString("'O''BRIEN'"));
        const QString t = pdftools::text(pdf);
        QVERIFY2(t.contains("ENTRADA DE PRUEBA") && t.contains("O'BRIEN"), qPrintable(t));
    }

    // All four rows carry P1, in HisPer or HisPer2, but only two may be listed: the code alone
    // does not make a movement the supplier's.
    void movimientos() {
        ScriptedMsgBox cajas;
        m_emp->proveedor("P1", "UNO");
        m_emp->fila("Histo", {{"HisTip", "P"}, {"HisPer", "P1"}, {"HisTMov", "EP"}, {"HisFec", QDate(2024, 1, 2)}});
        m_emp->fila("Histo", {{"HisTip", "I"}, {"HisPer2", "P1"}, {"HisTMov", "EV"}, {"HisFec", QDate(2024, 1, 3)}});
        m_emp->fila("Histo", {{"HisTip", "I"}, {"HisPer2", "P1"}, {"HisTMov", "EA"}, {"HisFec", QDate(2024, 1, 4)}});
        m_emp->fila("Histo", {{"HisTip", "C"}, {"HisPer", "P1"}, {"HisTMov", "SF"}, {"HisFec", QDate(2024, 1, 5)}});
        auto* f = new FProve;
        FormDriver d(f);
        d.escribe("ProCod", "P1");
        d.pulsa(Qt::Key_Return);
        f->control<QTabWidget>("SSTab1")->setCurrentIndex(6);
        QCOMPARE(f->listas().movimientos()->numeroFilas(), 2);
        QVERIFY(d.captura(prueba::salida("FProve-movimientos.png")));
    }

    void capturas() {
        ScriptedMsgBox cajas;
        m_emp->proveedor("P1", "SUMINISTROS DEL NORTE, S.A.",
                         {{"ProRaz", "SUMINISTROS DEL NORTE SOCIEDAD ANONIMA"}, {"ProDom", "POLIGONO INDUSTRIAL, 4"},
                          {"ProPob", "BURGOS"}, {"ProPro", "BURGOS"}, {"ProPos", "09001"}, {"ProDni", "A09000000"},
                          {"ProTel1", "947000000"}, {"ProVen1", 1500.0}, {"ProIBAN", "ES9121000418450200051332"},
                          {"ProIva", "G"}, {"ProFac", "F"}});
        auto* f = new FProve;
        FormDriver d(f);
        d.escribe("ProCod", "P1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(d.captura(prueba::salida("FProve.png")));
        auto* tabs = f->control<QTabWidget>("SSTab1");
        // Tab 0 is already pictured above. The count is read from the window, so a tab added later
        // gets its picture too.
        for (int i = 1; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Lets the pending events of the tab change run before the picture is taken.
            QCoreApplication::processEvents();
            QVERIFY(d.captura(prueba::salida(QString("FProve-%1.png").arg(i))));
        }
    }
};

QTEST_MAIN(TestFProve)
#include "test_fprove.moc"
