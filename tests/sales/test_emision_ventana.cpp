// The invoice issue window as a user drives it: opened from its menu entry, the series' Enter
// taking the series row (or one customer's row) and proposing the note range, the payment
// form box, a run printed through the viewer and closed with a PDF per invoice read back, a
// run by selection through the selection window, and the exit giving everything back.

#include <QtTest>

#include <QDir>
#include <QPointer>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/FacturaPDF.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "sales/FAlba.h"
#include "sales/FEmiFac.h"
#include "sales/RangoFacturacion.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/EmpresaPrueba.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "test_emision_datos.h"

using namespace sales;
using namespace pruebaemision;

namespace {

// Rows added to the open company (the shape the data builders expect); a code the demo
// company already has is kept as it is.
struct Altas {
    void alta(const QString& tabla, const QVariantMap& valores) {
        dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
        rs.addNew();
        for (auto it = valores.cbegin(); it != valores.cend(); ++it)
            rs.setValue(it.key(), it.value());
        try {
            rs.update();
        } catch (const dao::DaoError& e) {
            if (e.number() != dao::err::DuplicateKey) throw;
            rs.cancelUpdate();
        }
    }
};

// The ranges of a run of series A for customers CA to CB, invoiced on 31/03/24.
void rangos(FormDriver& d, const char* c1 = "CA", const char* c2 = "CB") {
    d.escribe("Cliente1", c1);
    d.pulsa(Qt::Key_Return);
    d.escribe("Cliente2", c2);
    d.pulsa(Qt::Key_Return);
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    d.escribe("Fecha1", "01/01/24");
    d.escribe("Fecha2", "31/12/24");
    d.escribe("FechaFactu", "31/03/24");
}

}  // namespace

class TestEmisionVentana : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        sales::registraFormularios();
    }
    void desdeElMenu();
    void serieBloqueaYPropone();
    void emisionImpresaYCerrada();
    void seleccionDeAlbaranes();
};

void TestEmisionVentana::desdeElMenu() {
    ArranquePrueba a;
    ScriptedMsgBox cajas;
    QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
    QVERIFY(menu);
    menu->refrescaDisponibles();
    QVERIFY(menu->accionMenu("FacFac")->isEnabled());
    bool visto = false;
    FormDriver::cuandoAbraModal([&](FormDriver& m) {
        visto = true;
        QCOMPARE(m.form()->objectName(), QString("FEmiFac"));
        QCOMPARE(m.form()->windowTitle(), QString::fromUtf8("Emisión de Facturas"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PFACTU"));
        QVERIFY(m.marcado("Option1"));
        QCOMPARE(m.texto("PagoNew"), QString());
        m.pulsa(Qt::Key_Escape);
    });
    menu->ejecutaEntrada("FacFac");
    QVERIFY(visto);
    QVERIFY(!forms::formularioAbierto("FEmiFac"));
    QCOMPARE(db::sesion().ProgramaActivo, QString());
}

void TestEmisionVentana::serieBloqueaYPropone() {
    EmpresaPrueba emp;
    Altas altas;
    empresa(altas);
    nota(altas, "CA", 4);
    nota(altas, "CB", 9);
    ScriptedMsgBox cajas;
    auto* w = new FEmiFac;
    FormDriver d(w);
    // A customer range: the series row is held and the range proposed.
    rangos(d);
    QVERIFY(w->bloqueoPorSerie());
    QVERIFY(w->bloqueado());
    QCOMPARE(d.texto("Docum1"), num(4));
    QCOMPARE(d.texto("Docum2"), num(9));
    // Another handle of the company meets the lock.
    QVERIFY(bloqueadaParaOtro(db::sesion().RutaBaseEmpresa, "Series", "SerCodKey", {"A"}));
    // Back to the customers: the lock is given up.
    d.enfoca("Cliente1");
    QVERIFY(!w->bloqueado());
    // One customer: his row is held, not the series.
    d.escribe("Cliente2", "CA");
    d.pulsa(Qt::Key_Return);
    d.escribe("SeriePan", "A");
    d.pulsa(Qt::Key_Return);
    QVERIFY(!w->bloqueoPorSerie());
    QVERIFY(w->bloqueado());
    QCOMPARE(d.texto("Docum2"), num(4));
    // A series that does not exist: the message, nothing held, the numbers kept.
    d.enfoca("Cliente1");
    d.escribe("Cliente2", "CB");
    d.pulsa(Qt::Key_Return);
    cajas.clear();
    d.escribe("SeriePan", "Q");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(cajas.lastPrompt(), QString("No Existe la SERIE"));
    QVERIFY(!w->bloqueado());
    QCOMPARE(d.texto("Docum1"), num(4));
    // The payment form: an unknown code is emptied and keeps the focus.
    d.escribe("PagoNew", "NADA");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("PagoNew"), QString());
    QCOMPARE(d.foco(), QString("PagoNew"));
    d.escribe("PagoNew", "30D");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("PagoNew"), QString("30D"));
    // Missing numbers at "Imprimir": the message and nothing written.
    d.escribe("Docum2", "");
    cajas.clear();
    d.clic("Imprimir");
    QCOMPARE(cajas.lastPrompt(), QString(RangoFacturacion::kFaltanDatos));
    QCOMPARE(filasEmision(), QStringList());
    d.cierra();
}

void TestEmisionVentana::emisionImpresaYCerrada() {
    EmpresaPrueba emp;
    Altas altas;
    empresa(altas);
    nota(altas, "CA", 1, kFechaNota, "A", 100);
    nota(altas, "CA", 2, kFechaNota, "A", 40);
    nota(altas, "CB", 3, kFechaNota, "A", 75.5);
    db::sesion().GestionDocumental = true;
    ScriptedMsgBox cajas;
    auto* w = new FEmiFac;
    FormDriver d(w);
    QVERIFY(d.marcado("ExportaPDF"));
    rangos(d);
    d.clic("Option2");  // grouped notes
    d.escribe("PagoNew", "30D");
    d.pulsa(Qt::Key_Return);
    QVERIFY(d.captura(QStringLiteral(APP_TEST_OUTPUT_DIR "/sales/FEmiFac.png")));
    int paginas = 0;
    FormDriver::cuandoAbraModal([&](FormDriver& v) {
        // The viewer shows the run's invoices; the series row is free meanwhile.
        auto* visor = static_cast<reports::CRXI*>(v.form());
        paginas = visor->visor()->pageCount();
        QVERIFY(!w->bloqueado());
        v.cierra();
    });
    d.clic("Imprimir");
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    QVERIFY(paginas >= 1);
    QCOMPARE(filasEmision(), (QStringList{"CA/1=     1F", "CA/2=     1F", "CB/3=     2F"}));
    QCOMPARE(w->peticion().FormulaSeleccion,
             QString("{CabAux.AuxUsu} in '%1' to '%1' AND {CabAux.AuxSer} = 'A' AND "
                     "{CabAux.AuxPer} in 'CA' to 'CB'")
                 .arg(db::sesion().UsuarioActual));
    QCOMPARE(d.texto("Espera").trimmed(), QString("PROCESO FINALIZADO"));
    QCOMPARE(d.texto("Docum1"), QString());
    // One PDF per invoice shown, each with its own customer and amounts.
    const QString carpeta = engine::CarpetaDocumentos();
    const QStringList pdfs = QDir(carpeta).entryList({"*.PDF"}, QDir::Files, QDir::Name);
    QCOMPARE(pdfs, (QStringList{"FAC-CA-A     1.PDF", "FAC-CB-A     2.PDF"}));
    const QString ca = pdftools::text(carpeta + "/" + pdfs[0]);
    const QString cb = pdftools::text(carpeta + "/" + pdfs[1]);
    QVERIFY2(ca.contains("CLIENTE CA") && !ca.contains("CLIENTE CB"), qPrintable(ca));
    QVERIFY2(cb.contains("CLIENTE CB") && cb.contains("75,50"), qPrintable(cb));
    QDir().mkpath(pdftools::outputDir("sales"));
    QFile::copy(carpeta + "/" + pdfs[0], pdftools::outputDir("sales") + "/emision-CA.pdf");
    d.cierra();
}

void TestEmisionVentana::seleccionDeAlbaranes() {
    EmpresaPrueba emp;
    Altas altas;
    empresa(altas);
    nota(altas, "CS", 1, kFechaNota, "A", 100);
    nota(altas, "CS", 2, kFechaNota, "A", -20);
    nota(altas, "CS", 3, kFechaNota, "A", 35);
    altas.alta("CabAux", {{"AuxUsu", "OTRO"}, {"AuxTip", "C"}, {"AuxDef", "A"},
                          {"AuxSer", "A"}, {"AuxPer", "CS"}, {"AuxNum", num(9)}});
    ScriptedMsgBox cajas;
    QPointer<FEmiFac> w = new FEmiFac;  // the window deletes itself when it closes
    FormDriver d(w);
    rangos(d, "CS", "CS");
    d.clic("Option4");
    bool vista = false;
    FormDriver::cuandoAbraModal([&](FormDriver& s) {
        vista = true;
        QCOMPARE(s.form()->windowTitle(), QString::fromUtf8("Selección de Albaranes para Facturar"));
        auto* rejilla = s.control<forms::Rejilla>("TDBGrid1");
        QVERIFY(rejilla);
        QVERIFY(rejilla->isEnabled());
        // Only this user's candidates: another user's print row is not listed.
        QCOMPARE(rejilla->numeroFilas(), 3);
        // Ticks go to the rows at once: the first and the credit note.
        const int ok = rejilla->indiceColumna("AuxMar");
        QVERIFY(rejilla->escribeCelda(0, ok, true));
        QVERIFY(rejilla->escribeCelda(1, ok, true));
        QVERIFY(s.captura(QStringLiteral(APP_TEST_OUTPUT_DIR "/sales/FEmiFac2.png")));
        s.clic("cmnSalir");
    });
    FormDriver::cuandoAbraModal([&](FormDriver& v) { v.cierra(); });  // the viewer
    d.clic("Imprimir");
    QVERIFY(vista);
    QCOMPARE(filasEmision(), (QStringList{"CS/1=     1F", "CS/2=     1F"}));
    d.cierra();
    QVERIFY(!w || !w->isVisible());
}

QTEST_MAIN(TestEmisionVentana)
#include "test_emision_ventana.moc"
