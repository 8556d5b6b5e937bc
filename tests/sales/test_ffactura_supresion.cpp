// Deleting in the invoice editors, driven by keyboard: a line of a two-line document takes
// back every posting it made (stock, customer, zone and family months, header total and
// packages); the only line of a note takes the header with it, while a direct invoice keeps
// its only line; "Eliminar" takes a five-line note back whole and leaves the customer's other
// note alone, and does nothing when answered No or on a note not saved. A note invoiced by
// another workstation meanwhile keeps its last line and is not deleted.

#include <QtTest>

#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "sales/FAlba.h"
#include "shell/Utilidades.h"
#include "support/ScriptedMsgBox.h"

#include "DatosFacturas.h"

using namespace datosfacturas;

namespace {

// Every table a line posts to, but the series (their counters move with new documents) and
// the stock history (an article's first movement leaves its opening row there for good).
const QStringList kPosteadas = {"Almacen", "Clientes", "Zonas", "Familias", "Cabece"};

FotoTablas foto(EmpresaMotor& e) {
    return FotoTablas::de(e, kPosteadas);
}

// The document lines stored: article and quantity, in order.
QStringList lineas(EmpresaMotor& e) {
    QStringList l;
    for (const QVariantMap& r : e.consulta("SELECT HisDoc2, HisRef, HisCan FROM Histo WHERE "
                                           "HisTip = 'C' ORDER BY IdHis"))
        l << r.value("HisDoc2").toString().trimmed() + ":" + r.value("HisRef").toString() + "x" +
                 QString::number(r.value("HisCan").toDouble());
    return l;
}

// Opens the stored line at `fila` of the grid in the entry strip.
void abreLinea(FormDriver& d, int fila) {
    if (d.foco() != QLatin1String("dbgHisto")) d.pulsa(Qt::Key_Escape);
    d.control<forms::Rejilla>("dbgHisto")->setFilaActual(fila);
    d.pulsa(Qt::Key_Return);
}

} // namespace

class TestFFacturaSupresion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        datosfacturas::registraEditores();
    }

    void init() { db::sesion().ProgramaActivo.clear(); }

    void cleanup() {
        datosfacturas::cierraVentanas();
    }

    void borrarLinea_data() {
        QTest::addColumn<QString>("ventana");
        QTest::newRow("nota") << "FAlbaFac";
        QTest::newRow("inversion") << "FFacISP";
        QTest::newRow("directa") << "FFacDir";
    }
    // "Borrar" on the second line puts every table back as the first line left it; on the only
    // line a note goes whole (header too) and the window is empty, a direct invoice refuses.
    void borrarLinea() {
        QFETCH(QString, ventana);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        auto* rejilla = d.control<forms::Rejilla>("dbgHisto");
        const FotoTablas vacio = foto(e);
        clave(d, "CG");
        aLineas(d);
        linea(d, "ART1", "3");
        const FotoTablas unaLinea = foto(e);
        const QStringList primera = lineas(e);
        const QString total = d.texto("CabTot"), bultos = d.texto("CabBul");
        linea(d, "ART2", "5");
        QVERIFY(d.texto("CabTot") != total);

        abreLinea(d, 1);
        QCOMPARE(d.texto("HisRef"), QString("ART2"));
        d.pulsaBoton("Toolbar1", "Borrar");
        QCOMPARE(unaLinea.compara(foto(e)), QString());
        QCOMPARE(lineas(e), primera);
        QCOMPARE(d.texto("CabTot"), total);
        QCOMPARE(d.texto("CabBul"), bultos);
        QCOMPARE(rejilla->numeroFilas(), 1);
        QCOMPARE(d.foco(), QString("dbgHisto"));
        QVERIFY(!d.habilitado("Frame1"));

        abreLinea(d, 0);
        QCOMPARE(d.texto("HisRef"), QString("ART1"));
        const int pitidos = msg.beeps();
        d.pulsaBoton("Toolbar1", "Borrar");
        if (ventana == "FFacDir") {
            QVERIFY(msg.contains("No puede suprimir la única linea de la factura. Para eliminar "
                                 "la factura completamente, debe hacerlo por el proceso de "
                                 "Supresión de Facturas."));
            QCOMPARE(msg.beeps(), pitidos + 1);
            QCOMPARE(unaLinea.compara(foto(e)), QString());
            QCOMPARE(lineas(e), primera);
            QCOMPARE(d.texto("HisRef"), QString("ART1")); // still open in the strip
        } else {
            QCOMPARE(vacio.compara(foto(e)), QString());
            QCOMPARE(lineas(e), QStringList());
            QCOMPARE(d.texto("CabSer"), QString());
            QCOMPARE(d.texto("CabNum"), QString());
            QVERIFY(d.habilitado("Frame1"));
            QVERIFY(!d.habilitado("Frame5"));
            QVERIFY(!rejilla->isEnabled());
            QCOMPARE(d.foco(), QString("CabSer"));
        }
        cierra(d);
    }

    void eliminarDocumento_data() {
        QTest::addColumn<QString>("ventana");
        QTest::newRow("nota") << "FAlbaFac";
        QTest::newRow("inversion") << "FFacISP";
    }
    // A note of five lines taken away whole by "Eliminar": every table is as the customer's
    // other note of the series left it. Before that, a note not saved and the answer No
    // change nothing.
    void eliminarDocumento() {
        QFETCH(QString, ventana);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver otra = FormDriver::abre(ventana);
        clave(otra, "CG");
        aLineas(otra);
        linea(otra, "ART3", "2");
        otra.cierra();
        const FotoTablas otraNota = foto(e);
        const QStringList lineaOtra = lineas(e);
        QCOMPARE(lineaOtra, QStringList{"12:ART3x2"});

        FormDriver nueva = FormDriver::abre(ventana);
        clave(nueva, "CG");
        nueva.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(msg.contains("No puede suprimir un documento que no está grabado"));
        aLineas(nueva);
        const char* articulos[] = {"ART1", "ART2", "ART3", "ART1", "ART2"};
        for (int i = 0; i < 5; ++i)
            linea(nueva, articulos[i], QString::number(i + 1));
        const QString numero = nueva.texto("CabNum");
        nueva.cierra();
        QCOMPARE(lineas(e).size(), 6);
        const FotoTablas cincoLineas = foto(e);

        // The note opened again by its number: its keys are still open to "Eliminar".
        FormDriver d = FormDriver::abre(ventana);
        clave(d, "CG", numero.trimmed());
        QCOMPARE(d.texto("CabNum"), numero);
        QVERIFY(d.habilitado("Frame1"));
        msg.answer(vb::vbNo);
        d.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(msg.contains("¿Desea suprimir todo el documento?"));
        QCOMPARE(cincoLineas.compara(foto(e)), QString());
        QCOMPARE(lineas(e).size(), 6);
        msg.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", "Eliminar");
        QCOMPARE(otraNota.compara(foto(e)), QString());
        QCOMPARE(lineas(e), lineaOtra);
        QCOMPARE(d.texto("CabNum"), QString());
        QVERIFY(d.habilitado("Frame1"));
        QVERIFY(!d.habilitado("Frame5"));
        QCOMPARE(d.foco(), QString("CabSer"));
        cierra(d);
    }

    // A note invoiced by another workstation while it is open here keeps its only line and
    // cannot be deleted: the state stored decides, not the one the window read.
    void facturadaEntretanto() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbaFac");
        clave(d, "CG");
        aLineas(d);
        linea(d, "ART1", "3");
        const QString numero = d.texto("CabNum");
        const FotoTablas antes = foto(e);
        const QStringList lineasAntes = lineas(e);
        abreLinea(d, 0);
        e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CG", numero}, {{"CabEst", "F"}});
        d.pulsaBoton("Toolbar1", "Borrar");
        QVERIFY(e.avisos().contiene("El albarán ha sido facturado y no puede suprimir todas las "
                                    "lineas. Anule primero la factura correspondiente."));
        QCOMPARE(lineas(e), lineasAntes);
        d.cierra();

        e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CG", numero}, {{"CabEst", "A"}});
        FormDriver otra = FormDriver::abre("FAlbaFac");
        clave(otra, "CG", numero.trimmed());
        e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CG", numero}, {{"CabEst", "F"}});
        msg.answer(vb::vbYes);
        otra.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(e.avisos().contiene("No pueden borrarse documentos facturados. Anule primero la "
                                    "factura"));
        QCOMPARE(lineas(e), lineasAntes);
        e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CG", numero}, {{"CabEst", "A"}});
        QCOMPARE(antes.compara(foto(e)), QString());
        otra.cierra();
    }
};

QTEST_MAIN(TestFFacturaSupresion)
#include "test_ffactura_supresion.moc"
