// The invoice editors' validate and post commands driven by keyboard and mouse: a note typed in
// FAlbaFac and validated (number, states, the window waiting in its print frame), a blocked
// customer refused with nothing written, a reverse-charge note validated without VAT, and a
// direct invoice posted with "&Actualizar" and the window cleared for the next one, or left as
// it was when the invoice is refused.

#include <QtTest>

#include <QDir>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "sales/FAlba.h"
#include "sales/FFactura.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "DatosFacturas.h"

namespace {

using datosfacturas::documento;
using datosfacturas::salida;
using datosfacturas::Ventana;

void datos(EmpresaMotor& e) {
    datosfacturas::sesionPruebas();
    for (const char* a : {"ART1", "ART2"}) {
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSer", "N"}, {"AlmCon", 1},
                           {"AlmSAct", 100.0}, {"AlmPreM", 8.0}, {"AlmPreV", 10.0}});
        e.alta("Articulo", {{"ArtCod", a}, {"ArtNom", QString("ARTICULO ") + a},
                            {"ArtIva", QString(a) == "ART1" ? "NOR" : "RED"}});
    }
    e.alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "ALMACEN A1"}});
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Iva", {{"IvaCod", "RED"}, {"IvaPor", 10.0}, {"IvaRec", 1.4}});
    e.alta("Clientes", {{"CliCod", "CG"}, {"CliNom", "CLIENTE G"}, {"CliDni", "B12345678"},
                        {"CliIva", "G"}, {"CliFac", "F"}, {"CliPais", "N"}, {"CliCriterio", "N"},
                        {"CliSEPA", "CORE"}, {"CliCta", "43000001"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerIva", "1"},
                      {"SerAlb", "    12"}, {"SerFac", "    20"}, {"SerRec", "     1"},
                      {"SerRF", "N"}});
}

// A note with two lines (3 x 10 at 21 %, 2 x 10 at 10 %), left in its footer.
void notaTecleada(FormDriver& d) {
    documento(d, "CG", {{"ART1", "3"}, {"ART2", "2"}});
}

// A direct invoice of one line (3 x 10 at 21 %), left in its footer with the posting frame.
void facturaDirectaTecleada(FormDriver& d) {
    documento(d, "CG", {{"ART1", "3"}});
}

QString unValor(EmpresaMotor& e, const QString& sql) {
    const auto filas = e.consulta(sql);
    return filas.isEmpty() ? QString() : filas[0].first().toString();
}

} // namespace

class TestGeneraFacturaVentanas : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        datosfacturas::registraEditores();
    }

    void cleanup() {
        datosfacturas::cierraVentanas();
    }

    // The note validated: its invoice number shown, the note and its emission row "Z", the
    // register row written, the lines and footer closed and the print frame waiting.
    void notaValidada() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbaFac");
        notaTecleada(d);
        d.clic("ValidaAlbaran");
        QVERIFY2(!msg.contains("No se ha generado"), qPrintable(msg.transcript()));
        QCOMPARE(d.texto("CabFac"), QString("    20"));
        QCOMPARE(unValor(e, "SELECT CabEst FROM Cabece"), QString("Z"));
        QCOMPARE(unValor(e, "SELECT CabFac FROM Cabece"), QString("    20"));
        QCOMPARE(unValor(e, "SELECT EmiEst FROM EmiFac"), QString("Z"));
        QCOMPARE(unValor(e, "SELECT FacNet FROM Factu WHERE FacTip = 'C'").toDouble(), 58.3);
        QCOMPARE(unValor(e, "SELECT SerFac FROM Series"), QString("    21"));
        QCOMPARE(unValor(e, "SELECT AuxFac FROM CabAux"), QString("    20"));
        QVERIFY(!d.habilitado("Frame5"));
        QVERIFY(!d.habilitado("dbgHisto"));
        QVERIFY(d.habilitado("FrameModelo"));
        QCOMPARE(d.foco(), QString("File1"));
        const auto* f = static_cast<sales::FFactura*>(d.form());
        QCOMPARE(f->facturaValidada().numero, QString("    20"));
        QCOMPARE(f->facturaValidada().cliente, QString("CG"));
        QVERIFY(d.captura(salida("FAlbaFac_Validada.png")));
        // Saving from the toolbar cannot reopen the invoiced note.
        d.pulsaBoton("Toolbar1", "Grabar");
        QCOMPARE(unValor(e, "SELECT CabEst FROM Cabece"), QString("Z"));
        d.clic("cmnSalir");
        d.cierra();
    }

    // A customer blocked before the validation: both messages, no emission row, the counter
    // unmoved, the number proposed kept in the box and the note still open.
    void clienteBloqueado() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbaFac");
        notaTecleada(d);
        e.cambia("Clientes", "CliCodKey", {"CG"}, {{"CliBlo", true}});
        msg.clear();
        d.clic("ValidaAlbaran");
        QVERIFY(msg.contains("Cliente Bloqueado. Salimos del proceso."));
        QVERIFY(msg.contains("No se ha generado la factura de este albarán."));
        QCOMPARE(e.filas("EmiFac"), 0);
        QCOMPARE(e.filas("Factu"), 0);
        QCOMPARE(unValor(e, "SELECT SerFac FROM Series"), QString("    20"));
        QCOMPARE(unValor(e, "SELECT CabEst FROM Cabece"), QString("A"));
        QCOMPARE(d.texto("CabFac"), QString("    20"));
        QVERIFY(!d.habilitado("FrameModelo"));
        QVERIFY(d.habilitado("Frame5"));
        d.cierra();
    }

    // A reverse-charge note: the number drawn at validation, no VAT in its print row or in
    // its register row.
    void notaDeInversion() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FFacISP");
        notaTecleada(d);
        QCOMPARE(d.texto("CabFac").trimmed(), QString());
        d.clic("ValidaAlbaran");
        QVERIFY2(!msg.contains("No se ha generado"), qPrintable(msg.transcript()));
        QCOMPARE(d.texto("CabFac"), QString("    20"));
        QCOMPARE(unValor(e, "SELECT EmiFac FROM EmiFac"), QString("    20"));
        const auto aux = e.consulta("SELECT AuxCuo1, AuxCuo2, AuxNet FROM CabAux");
        QCOMPARE(aux.size(), 1);
        QCOMPARE(aux[0].value("AuxCuo1").toDouble(), 0.0);
        QCOMPARE(aux[0].value("AuxCuo2").toDouble(), 0.0);
        QCOMPARE(aux[0].value("AuxNet").toDouble(), 50.0);
        QCOMPARE(unValor(e, "SELECT FacISP FROM Factu WHERE FacTip = 'C'"), QString("ISP"));
        QCOMPARE(unValor(e, "SELECT FacNet FROM Factu WHERE FacTip = 'C'").toDouble(), 50.0);
        QVERIFY(d.habilitado("FrameModelo"));
        d.clic("cmnSalir");
        d.cierra();
    }

    // "&Actualizar": the direct invoice posted under its own number, then the window empty
    // with the focus in the series and "Salir" enabled.
    void facturaDirectaActualizada() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FFacDir");
        facturaDirectaTecleada(d);
        QVERIFY(d.visible("Frame7"));
        d.clic("Correcto");
        QVERIFY2(!msg.contains("No se ha generado"), qPrintable(msg.transcript()));
        QCOMPARE(unValor(e, "SELECT CabEst FROM Cabece"), QString("Z"));
        QCOMPARE(unValor(e, "SELECT FacNum FROM Factu WHERE FacTip = 'C'"), QString("    20"));
        QCOMPARE(unValor(e, "SELECT FacNet FROM Factu WHERE FacTip = 'C'").toDouble(), 36.3);
        QCOMPARE(unValor(e, "SELECT HisEst FROM Histo WHERE HisLin = 'FAC'"), QString("Z"));
        QCOMPARE(d.texto("CabSer"), QString());
        QCOMPARE(d.texto("CabPer"), QString());
        QVERIFY(!d.visible("Frame7"));
        QVERIFY(d.habilitado("CabSer"));
        QCOMPARE(d.foco(), QString("CabSer"));
        QVERIFY(d.control<forms::BarraHerramientas>("Toolbar1")->habilitado(12)); // "Salir"
        const auto* f = static_cast<sales::FFactura*>(d.form());
        QCOMPARE(f->facturaValidada().numero, QString("    20"));
        d.cierra();
        QVERIFY(!d.abierto());
    }

    // A direct invoice that cannot be posted (its cash on delivery names a carrier no longer
    // on file): both messages, nothing posted, the window as it was with the command enabled
    // again.
    void facturaDirectaRechazada() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Clientes", "CliCodKey", {"CG"}, {{"CliTra", "T9"}, {"CliPag", "CONTRA"}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FFacDir");
        facturaDirectaTecleada(d);
        msg.clear();
        d.clic("Correcto");
        QVERIFY(msg.contains("Registro de transportista ha sido suprimido por otro usuario"));
        QVERIFY(msg.contains("No se ha generado esta factura."));
        QCOMPARE(e.filas("Factu"), 0);
        QCOMPARE(unValor(e, "SELECT CabEst FROM Cabece"), QString("F"));
        QCOMPARE(unValor(e, "SELECT HisEst FROM Histo WHERE HisLin = 'FAC'"), QString("F"));
        QCOMPARE(d.texto("CabPer"), QString("CG"));
        QVERIFY(d.visible("Frame7"));
        QVERIFY(d.habilitado("Correcto"));
        engine::baseEmpresa().execute("DELETE FROM Cabece WHERE CabDef = 'F'");
        d.cierra();
    }
};

QTEST_MAIN(TestGeneraFacturaVentanas)
#include "test_generafactura_ventanas.moc"
