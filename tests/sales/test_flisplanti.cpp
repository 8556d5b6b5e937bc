// The template listing: for each print and order option the report file, the sort field and
// the selection, compiled to SQL with every typed value bound (quotes and a text built to break
// out of them included); the rows listed equal a hand-written SQL count; the PDF read back.

#include <QtTest>

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "sales/FLisPlanti.h"
#include "sales/FPlanti.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

namespace {

// Both tests start from this data and their figures depend on it. Template P1 has two lines and P2
// and P3 one each; the customers sort as C10, O'BRIEN, Z90. A row added here changes the counts
// written in the cases.
void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = QStringLiteral(APP_SOURCE_DIR) + "/data";
    s.NombreEmpresa = "EMPRESA DE PRUEBAS";
    e.alta("NomPla", {{"NPlaCod", "P1"}, {"NPlaNom", "MENSUAL"}});
    e.alta("NomPla", {{"NPlaCod", "P2"}, {"NPlaNom", "ANUAL"}});
    e.alta("NomPla", {{"NPlaCod", "P3"}, {"NPlaNom", "SEMANAL"}});
    for (const char* c : {"C10", "O'BRIEN", "Z90"})
        e.alta("Clientes", {{"CliCod", c}, {"CliNom", QString("CLIENTE ") + c}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    const struct {
        // Template, customer and code of each assignment. Three rows have an empty code, so a code
        // range from empty to empty takes exactly those: P1/C10, P2/O'BRIEN and P3/C10.
        const char *cod, *cli, *con;
    } cab[] = {{"P1", "C10", ""}, {"P1", "O'BRIEN", "X1"}, {"P2", "O'BRIEN", ""}, {"P2", "Z90", "X2"},
               {"P3", "C10", ""}, {"P2", "C10", "X1"}};
    for (const auto& c : cab)
        e.alta("PlanCab", {{"PCCod", c.cod}, {"PCCli", c.cli}, {"PCCliNom", QString("CLIENTE ") + c.cli}, {"PCCon", c.con}});
    // P1 comes twice, so an assignment of P1 counts as two rows once joined with its lines.
    for (const char* cod : {"P1", "P1", "P2", "P3"})
        e.alta("PlanLin", {{"PLCod", cod}, {"PLTLin", "3"}, {"PLDes", QString("LINEA DE ") + cod}});
}

// The selection of a request as SQL over one table alias, with its bound values.
report::SqlCondition comoSql(const QString& formula) {
    report::SqlContext ctx;
    // Columns are written as table.field with the second argument ignored, which gives a fixed
    // text that can be compared whole.
    ctx.column = [](const report::FieldRef& r, int) { return QString("%1.%2").arg(r.table, r.field); };
    return report::compileToSql(report::Formula::parse(formula), ctx);
}

}  // namespace

class TestFLisPlanti : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests; the registrations have to be in place before a window is opened.
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::registraVentanasConsulta();
        reports::registraFormularios();
        sales::registraPlantillas();
    }

    void seleccionPorOpcion() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FLisPlanti);
        // The driver works the boxes by name; the typed pointer is kept to read the request that
        // "Imprimir" leaves in the window.
        auto* w = static_cast<sales::FLisPlanti*>(d.form());
        QCOMPARE(d.texto("Cliente1"), QString("C10"));
        QCOMPARE(d.texto("Cliente2"), QString("Z90"));
        QCOMPARE(d.texto("Planti2"), QString("P3"));
        QCOMPARE(d.texto("Control1"), QString());
        // Both are marked at once, so what to print and the order are separate groups and each
        // case has to click one of each.
        QVERIFY(d.marcado("Option4") && d.marcado("Option1"));

        // Compared as exact text, parentheses included. The terms go template, customer, code, the
        // same order as the box names below, so the values line up with the placeholders.
        const QString sqlEsperado = QStringLiteral(
            "(((PlanCab.PCCod >= ? AND PlanCab.PCCod <= ?) AND (PlanCab.PCCli >= ? AND PlanCab.PCCli <= ?)) AND "
            "(PlanCab.PCCon >= ? AND PlanCab.PCCon <= ?))");
        const QString sqlContar = QStringLiteral(
            "SELECT COUNT(*) AS n FROM PlanCab WHERE PCCod BETWEEN ? AND ? AND PCCli BETWEEN ? AND ? AND "
            "PCCon BETWEEN ? AND ?");
        // The join is by template alone, so each assignment in range counts once per line of its
        // template: P1/O'BRIEN gives 2 and P2/O'BRIEN gives 1, the 3 of the last case.
        const QString sqlContarLineas = QStringLiteral(
            "SELECT COUNT(*) AS n FROM PlanCab JOIN PlanLin ON PLCod = PCCod WHERE PCCod BETWEEN ? AND ? AND "
            "PCCli BETWEEN ? AND ? AND PCCon BETWEEN ? AND ?");
        // One run of the window. The `cajas` in here are the texts typed, not the message box
        // recorder of the same name outside.
        const struct Caso {
            const char* imprimir;
            const char* orden;
            QStringList cajas;  // Planti1, Planti2, Cliente1, Cliente2, Control1, Control2
            const char* informe;
            const char* campoOrden;
            int filas;
        } casos[] = {
            {"Option4", "Option1", {"P1", "P3", "C10", "Z90", "", ""}, "PlanCab.rpt", "+{PlanCab.PCCli}", 3},
            {"Option4", "Option2", {"P1", "P3", "C10", "Z90", "X1", "X2"}, "PlanCab.rpt", "+{PlanCab.PCCod}", 3},
            {"Option4", "Option3", {"P1", "P2", "O'BRIEN", "O'BRIEN", "", "X9"}, "PlanCab.rpt", "+{PlanCab.PCCon}", 2},
            {"Option4", "Option1", {"' or 1=1", "' or 1=1", "' or 'a'='a", "zz", "", "zz"}, "PlanCab.rpt",
             "+{PlanCab.PCCli}", 0},
            {"Option5", "Option3", {"P1", "P3", "C10", "Z90", "", ""}, "PlanLin3.rpt", "+{PlanLin.PLCod}", 4},
            {"Option5", "Option2", {"P1", "P2", "O'BRIEN", "O'BRIEN", "", "ZZ"}, "PlanLin3.rpt", "+{PlanLin.PLCod}", 3},
        };
        const QStringList nombres = {"Planti1", "Planti2", "Cliente1", "Cliente2", "Control1", "Control2"};
        int i = 0;
        for (const Caso& c : casos) {
            // All six boxes are set in every case, so nothing typed for the previous one remains.
            for (int k = 0; k < nombres.size(); ++k) d.form()->setTexto(nombres[k], c.cajas[k]);
            d.clic(c.imprimir);
            d.clic(c.orden);
            // Set before the click, because the click opens the viewer as a modal window and this
            // is what closes it.
            FormDriver::cuandoAbraModal([](FormDriver& visor) { visor.cierra(); });
            d.clic("Imprimir");
            const reports::PeticionInforme& p = w->peticion();
            QVERIFY2(p.ArchivoInforme.endsWith("/Reports/" + QString(c.informe)), qPrintable(p.ArchivoInforme));
            // The leading + asks for ascending order. Just one sort field is expected, so the next
            // place must be empty.
            QCOMPARE(p.CamposOrden[0], QString(c.campoOrden));
            QVERIFY(p.CamposOrden[1].isEmpty());
            const report::SqlCondition sql = comoSql(p.FormulaSeleccion);
            // An empty from box takes the rows without a code too: its term has no lower end.
            QString esperadoCaso = sqlEsperado;
            // The keys 0, 2 and 4 are the positions of the three "from" boxes. The text is read
            // from the window, not from the case, since a box may have cut it.
            for (const auto& [k, col] : {std::pair{0, "PlanCab.PCCod"}, {2, "PlanCab.PCCli"}, {4, "PlanCab.PCCon"}})
                if (d.texto(nombres[k]).isEmpty())
                    esperadoCaso.replace(QStringLiteral("(%1 >= ? AND %1 <= ?)").arg(col),
                                         QStringLiteral("(%1 IS NULL OR %1 <= ?)").arg(col));
            // A quote typed in a box must leave this text as it is and show up only among the
            // values checked below.
            QCOMPARE(sql.sql, esperadoCaso);
            // The boxes hold what their widths let the user type.
            QVariantList valores;
            for (int k = 0; k < nombres.size(); ++k) {
                QVERIFY(c.cajas[k].startsWith(d.texto(nombres[k])));
                valores << d.texto(nombres[k]);
            }
            QVariantList ligados;
            // Odd positions are the "to" boxes, bound even when empty; a "from" box is bound only
            // when filled. With P1, P3, C10, Z90 and two empty codes, five values remain for five
            // placeholders.
            for (int k = 0; k < valores.size(); ++k)
                if (k % 2 == 1 || !valores[k].toString().isEmpty()) ligados << valores[k];
            QCOMPARE(sql.values, ligados);
            const bool lineas = QByteArray(c.imprimir) == "Option5";
            // The hand-written count takes all six values: an empty lower end in BETWEEN still
            // admits the rows whose code is an empty text.
            const int esperado =
                e.consulta(lineas ? sqlContarLineas : sqlContar, valores).value(0).value("n").toInt();
            // The count is first held against the figure in the case, so a change in the data is
            // noticed before the report is blamed.
            QCOMPARE(esperado, c.filas);
            const report::Document doc = reports::construyeInforme(p, true);
            QCOMPARE(doc.recordCount, c.filas);
            const QString pdf = pdftools::outputDir("sales") + QString("/FLisPlanti-%1.pdf").arg(i++);
            report::writePdf(doc, pdf);
            const QString texto = pdftools::text(pdf);
            // A listing without rows is still built, written and read back; only the checks on its
            // contents are skipped.
            if (c.filas == 0) continue;
            QVERIFY(texto.contains(lineas ? "Listado de Líneas de Plantillas por Cliente"
                                          : "Listado de Plantillas de Facturación Automática"));
            if (QByteArray(c.cajas[2].toUtf8()) == "O'BRIEN") QVERIFY(texto.contains("CLIENTE O'BRIEN"));
            if (lineas) QVERIFY(texto.contains("LINEA DE P1"));
        }
        QCOMPARE(cajas.count(), 0);
    }

    // The listing of assignments in customer order reads back in that order.
    void ordenEnElPdf() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FLisPlanti);
        auto* w = static_cast<sales::FLisPlanti*>(d.form());
        for (const char* o : {"Option1", "Option2"}) {
            // Only the order is clicked; the listing of assignments is the one already marked when
            // the window opens.
            d.clic(o);
            FormDriver::cuandoAbraModal([](FormDriver& visor) { visor.cierra(); });
            d.clic("Imprimir");
            const QString pdf = pdftools::outputDir("sales") + QString("/FLisPlanti-%1.pdf").arg(o);
            report::writePdf(reports::construyeInforme(w->peticion(), true), pdf);
            const QString t = pdftools::text(pdf);
            const int c10 = t.indexOf("CLIENTE C10"), obrien = t.indexOf("CLIENTE O'BRIEN"),
                      semanal = t.indexOf("SEMANAL"), mensual = t.indexOf("MENSUAL");
            // A text not found gives -1, which would pass the "less than" checks below, so all
            // four must be present first.
            QVERIFY2(c10 >= 0 && obrien >= 0 && semanal >= 0 && mensual >= 0, qPrintable(t));
            // Each order is checked only on its own field. P1 and P3 both have C10, so sorting by
            // customer does not settle which template comes first, nor does sorting by template
            // settle the customers within P1.
            if (QByteArray(o) == "Option1") QVERIFY(c10 < obrien);
            else QVERIFY(mensual < semanal);
        }
    }
};

QTEST_MAIN(TestFLisPlanti)
#include "test_flisplanti.moc"
