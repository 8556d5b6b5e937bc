// The delivery-note runs: FEmiAlb and FRepAlb (through a model over the user's print buffer)
// and FRepLAlb (a listing over the headers). Opening state, the range defaults of a series,
// which notes a run takes, the numbers typed without Enter, a customer code holding a quote,
// and the registry row that outlives a run.

#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "VentanasAlbaranes.h"
#include "support/ScriptedMsgBox.h"

#include "platform/forms/Registro.h"
#include "platform/os/Clock.h"
#include "platform/report/Render.h"
#include "platform/vb/Format.h"
#include "reports/CRXI.h"
#include "reports/EmisionAlbaranes.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QApplication>
#include <QtTest>

using namespace reports;
using prueba::abreVentana;
using prueba::cierraVisores;
using prueba::procesos;
using prueba::visores;

namespace {

// Delivery notes of series A: three customers, states A (open), F (invoiced), Z (posted) and
// C (posted to accounting); one note of series B.
void albaranes(EmpresaPrueba& emp)
{
    emp.cliente("C001", "ALMACENES ARAGÓN, S.A.");
    emp.cliente("C002", "BRICOLAJE DEL EBRO, S.L.");
    emp.cliente("O'B", "O'BRIEN HERMANOS");
    emp.cliente("Z99", "ZAPATERÍA ZARAGOZA");
    struct Nota {
        const char* per;
        const char* num;
        const char* est;
        int dia;
        const char* serie = "A";
    };
    const Nota notas[] = {
        {"C001", "     5", "A", 3}, {"C001", "     7", "Z", 4}, {"C001", "    12", "F", 6},
        {"C002", "     8", "C", 5}, {"C002", "    40", "A", 9}, {"C002", "    41", "Z", 12},
        {"O'B", "     9", "Z", 7}, {"O'B", "    15", "A", 8}, {"C001", "    20", "A", 2, "B"},
    };
    for (const Nota& n : notas)
        emp.fila("Cabece", {{"CabTip", "C"}, {"CabEst", n.est}, {"CabDef", "A"}, {"CabPer", n.per},
                            {"CabNum", n.num}, {"CabFec", QDate(2025, 3, n.dia)}, {"CabSer", n.serie},
                            {"CabTot", 100.0 + QString(n.num).trimmed().toInt()}, {"CabFac", "      "}});
}

}  // namespace

class TestAlbaranes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        shell::instalaComportamientoFormularios();
        shell::instalaRegistroProcesos();
        registraFormularios();
    }
    void cleanup()
    {
        cierraVisores();
        os::fijaReloj(QDateTime());
    }

    void listingOpeningAndDefaults()
    {
        EmpresaPrueba emp;
        albaranes(emp);
        os::fijaReloj(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
        ScriptedMsgBox boxes;
        FormDriver d = abreVentana("FRepLAlb", "PREPLALB", "REPETICION DE DOCUMENTOS");
        QCOMPARE(d.form()->windowTitle(), QStringLiteral("Repetición de Listados de Albaranes"));
        QCOMPARE(d.texto("Cliente1"), QStringLiteral("C001"));
        QCOMPARE(d.texto("NomCli1"), QStringLiteral("ALMACENES ARAGÓN, S.A."));
        QCOMPARE(d.texto("Cliente2"), QStringLiteral("Z99"));
        QCOMPARE(d.texto("NomCli2"), QStringLiteral("ZAPATERÍA ZARAGOZA"));
        QCOMPARE(d.texto("Fecha1"), QStringLiteral("20/03/25"));
        QCOMPARE(d.texto("Fecha2"), QStringLiteral("20/03/25"));
        QCOMPARE(d.texto("SeriePan"), QString());
        QCOMPARE(d.texto("Docum1"), QString());
        QVERIFY(!d.control("File1"));
        QVERIFY(!d.control("Valorado"));
        QVERIFY(!d.control("Configurar"));
        // The range defaults look at the posted notes (Z and C) only.
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("SeriePan"), QStringLiteral("A"));
        QCOMPARE(d.texto("Docum1"), QStringLiteral("     7"));
        QCOMPARE(d.texto("Docum2"), QStringLiteral("    41"));
        QCOMPARE(d.texto("Fecha1"), QStringLiteral("04/03/25"));
        QCOMPARE(d.texto("Fecha2"), QStringLiteral("12/03/25"));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(d.captura(pdftools::outputDir("reports") + "/FRepLAlb.png"));
        d.cierra();
    }

    // The listing takes every state but "A"; numbers typed without Enter still compare as the
    // stored ones; a customer code holding a quote selects exactly that customer.
    void listingRun()
    {
        EmpresaPrueba emp;
        albaranes(emp);
        ScriptedMsgBox boxes;
        FormDriver d = abreVentana("FRepLAlb", "PREPLALB", "REPETICION DE DOCUMENTOS");
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("Docum1", "7");
        d.escribe("Docum2", "40");
        d.escribe("Fecha1", "01/03/25");
        d.escribe("Fecha2", "31/03/25");
        d.enfoca("Imprimir");
        d.clic("Imprimir");
        QCOMPARE(boxes.count(), 0);
        auto* w = static_cast<VentanaAlbaranes*>(d.form());
        QVERIFY(w->peticion().ArchivoInforme.endsWith("\\reports\\rlisalb.rpt"));
        QVERIFY(w->peticion().FormulaSeleccion.contains("{Cabece.CabNum} in '     7' to '    40'"));
        QCOMPARE(visores().size(), 1);
        const report::Document doc = visores().first()->visor()->document();
        const QString txt = doc.plainText();
        // 7 (Z), 12 (F), 8 (C), 9 (Z); not the open notes 15 and 40, not 41 (beyond 40), not series B.
        QCOMPARE(doc.recordCount, 4);
        for (const char* s : {"Contabilizado", "Facturado", "En contabilidad", "O'BRIEN HERMANOS"})
            QVERIFY2(txt.contains(QString::fromUtf8(s)), s);
        report::writePdf(doc, pdftools::outputDir("reports") + "/rlisalb.pdf");
        // The run puts the focus back on the series; the numbers went when the button was left.
        QCOMPARE(d.foco(), QStringLiteral("SeriePan"));
        QCOMPARE(d.texto("Docum1"), QString());
        QCOMPARE(d.texto("Docum2"), QString());
        for (CRXI* v : visores())
            v->descargar();

        d.form()->setTexto("Cliente1", "O'B");
        d.form()->setTexto("Cliente2", "O'B");
        d.form()->setTexto("Docum1", "1");
        d.form()->setTexto("Docum2", "99");
        d.clic("Imprimir");
        QCOMPARE(boxes.count(), 0);
        QVERIFY(w->peticion().FormulaSeleccion.startsWith("{Cabece.CabPer} in 'O''B' to 'O''B'"));
        QCOMPARE(visores().first()->visor()->document().recordCount, 1);
        // The registry row outlives the run.
        QCOMPARE(procesos("REPETICION DE DOCUMENTOS"), 1);
        d.cierra();
        QCOMPARE(procesos("REPETICION DE DOCUMENTOS"), 0);
    }

    void listingNeedsNumbers()
    {
        EmpresaPrueba emp;
        albaranes(emp);
        ScriptedMsgBox boxes;
        FormDriver d = abreVentana("FRepLAlb", "PREPLALB", "REPETICION DE DOCUMENTOS");
        d.escribe("Docum1", "7");
        d.clic("Imprimir");
        QCOMPARE(boxes.lastPrompt(), QStringLiteral("Introduzca los datos de pantalla."));
        QCOMPARE(boxes.beeps(), 1);
        QVERIFY(visores().isEmpty());
        // A number that is not a positive whole number.
        d.escribe("Docum2", "0");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(boxes.lastPrompt(), QStringLiteral("Número de documento erroneo. Introdúzcalo de nuevo."));
        QCOMPARE(d.foco(), QStringLiteral("Docum2"));
        // An unknown customer empties the box and keeps the focus.
        d.escribe("Cliente1", "NOEXISTE");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Cliente1"), QString());
        QCOMPARE(d.foco(), QStringLiteral("Cliente1"));
        d.pulsaEn("SeriePan", Qt::Key_Escape);
        QVERIFY(!d.abierto());
    }
};

QTEST_MAIN(TestAlbaranes)
#include "test_albaranes.moc"
