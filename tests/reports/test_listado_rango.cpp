// The listing-window skeleton: range defaults, the code checks of its boxes, the formula it
// builds from them and the request it hands to the viewer.

#include "ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "platform/forms/Controles.h"
#include "platform/forms/FormularioMdi.h"
#include "reports/CRXI.h"
#include "reports/ListadoRango.h"
#include "reports/Listados.h"

#include <QApplication>
#include <QtTest>

using namespace reports;

namespace {

// A listing of banks by customers, families and one warehouse, as a window of the shape
// declares one.
class FPrueba : public ListadoRango {
public:
    FPrueba()
        : ListadoRango("FPrueba", "Listado de Prueba", {4000, 9000, 1000, 1000}, {4000, 9000, 1000, 1000},
                       "LISTADO DE PRUEBA")
    {
        ParRango almacen{"Almacen", "NomAlm", "Código Almacén", 6, "rsNAlm", ValidaAlmacen};
        almacen.unico = true;
        ParRango cliente{"Cliente", "NomCli", "Cliente", 10, "rsCli", ValidaCliente};
        ParRango familia{"Familia", "NomFam", "Familia", 6, "rsFam", ValidaFamilia,
                         ParRango::Defecto::SoloHasta, ParRango::Ausente::VaciaAmbosYSigue};
        agregaRangos({almacen, cliente, familia});
        agregaImprimir();
    }

    bool modal = true;

protected:
    void imprime() override
    {
        auto& p = nuevaPeticion("LisBan.rpt");
        p.FormulaSeleccion = formulaRango("{Bancos.BanCod}", "Cliente") + " and "
                             + formulaRango("{Bancos.BanNom}", "Familia") + " and "
                             + formulaRango("{Bancos.BanPob}", "Almacen");
        lanzaInforme(modal);
    }
};

void datos(fixture::DataFolder& f)
{
    for (const auto& [c, n] : {std::pair{"C001", "GARCÍA"}, {"C009", "O'BRIEN"}, {"C005", "PÉREZ"}})
        fixture::addRow(f.empresa, "Clientes", {{"CliCod", c}, {"CliNom", n}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    for (const auto& [c, n] : {std::pair{"F1", "TORNILLOS"}, {"F2", "TUERCAS"}})
        fixture::addRow(f.empresa, "Familias", {{"FamCod", c}, {"FamNom", n}});
    for (const auto& [c, n] : {std::pair{"01", "CENTRAL"}, {"02", "SUR"}})
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
    for (const auto& [c, n] : {std::pair{"C001", "BANCO UNO"}, {"C005", "BANCO CINCO"}, {"C009", "BANCO NUEVE"}})
        fixture::addRow(f.empresa, "Bancos", {{"BanCod", c}, {"BanNom", n}, {"BanPob", "01"}});
}

// A bank without a name, inside the code range.
void bancoSinNombre(fixture::DataFolder& f)
{
    fixture::addRow(f.empresa, "Bancos", {{"BanCod", "C007"}, {"BanPob", "01"}});
}

}  // namespace

class TestListadoRango : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registraFormularios(); }

    void defaultsAndCodeChecks()
    {
        fixture::DataFolder f;
        datos(f);
        ScriptedMsgBox boxes;
        FormDriver d(new FPrueba);
        // Whole table for customers, the last family only, the first warehouse in the single box.
        QCOMPARE(d.texto("Almacen1"), QStringLiteral("01"));
        QCOMPARE(d.texto("NomAlm1"), QStringLiteral("CENTRAL"));
        QVERIFY(!d.control("Almacen2"));
        QCOMPARE(d.texto("Cliente1"), QStringLiteral("C001"));
        QCOMPARE(d.texto("Cliente2"), QStringLiteral("C009"));
        QCOMPARE(d.texto("NomCli2"), QStringLiteral("O'BRIEN"));
        QCOMPARE(d.texto("Familia1"), QString());
        QCOMPARE(d.texto("NomFam1"), QString());
        QCOMPARE(d.texto("Familia2"), QStringLiteral("F2"));
        QCOMPARE(d.foco(), QStringLiteral("Almacen1"));

        // A code found shows the code as stored and its name; Enter moves on.
        d.escribe("Cliente1", "c005");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Cliente1"), QStringLiteral("C005"));
        QCOMPARE(d.texto("NomCli1"), QStringLiteral("PÉREZ"));
        QCOMPARE(d.foco(), QStringLiteral("Cliente2"));
        // A customer not found: the box is emptied and keeps the focus, the label stays.
        d.escribe("Cliente1", "X99");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Cliente1"), QString());
        QCOMPARE(d.texto("NomCli1"), QStringLiteral("PÉREZ"));
        QCOMPARE(d.foco(), QStringLiteral("Cliente1"));
        // A family not found: box and label emptied, the focus moves on.
        d.escribe("Familia2", "ZZ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Familia2"), QString());
        QCOMPARE(d.texto("NomFam2"), QString());
        QVERIFY(d.foco() != QStringLiteral("Familia2"));
        QCOMPARE(boxes.count(), 0);
    }

    void printBuildsTheRequestWithQuotedCodes()
    {
        fixture::DataFolder f;
        datos(f);
        bancoSinNombre(f);
        ScriptedMsgBox boxes;
        FormDriver d(new FPrueba);
        // Text typed without Enter goes unchanged into the formula; a quote is a character.
        d.escribe("Cliente1", "C005");
        d.escribe("Cliente2", "C009'");
        d.escribe("Familia1", "");
        d.escribe("Familia2", "ZZZZZZ");
        report::Document visto;
        FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
            visto = static_cast<CRXI*>(m.form())->visor()->document();
            m.cierra();
        });
        d.clic("Imprimir");
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        const auto& p = static_cast<FPrueba*>(d.form())->peticion();
        QCOMPARE(p.FormulaSeleccion,
                 QStringLiteral("{Bancos.BanCod} in 'C005' to 'C009''' and {Bancos.BanNom} in '' to "
                                "'ZZZZZZ' and {Bancos.BanPob} in '01' to '01'"));
        QCOMPARE(p.TituloVentana, QStringLiteral("DISTRIBUCIONES NORTE, S.L."));
        QCOMPARE(p.ArchivoDatos, db::sesion().RutaBaseEmpresa);
        QVERIFY(p.ArchivoInforme.endsWith("/Reports/LisBan.rpt"));
        QCOMPARE(p.Destino, 0);
        // The quote went in as a value: C005 and C009 lie between 'C005' and "C009'"; the bank
        // without a name is taken by the empty from name.
        QCOMPARE(visto.recordCount, 3);
        QVERIFY(visto.plainText().contains("BANCO NUEVE"));
        QVERIFY(!visto.plainText().contains("BANCO UNO"));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(d.foco(), QStringLiteral("Almacen1"));
    }

    void modelessViewerStaysInFront()
    {
        fixture::DataFolder f;
        datos(f);
        ScriptedMsgBox boxes;
        // As in the program: the listing and the viewer are children of the principal window.
        forms::FormularioMdi principal(QStringLiteral("fMenu"));
        principal.resize(1000, 700);
        principal.show();
        auto* w = new FPrueba;
        w->modal = false;
        w->mostrar();
        FormDriver d(w);
        d.clic("Imprimir");
        auto* activa = principal.hijaActiva();
        QVERIFY(activa);
        QVERIFY(qobject_cast<CRXI*>(activa));
        // The listing is usable again behind it, its first box ready for the next print.
        QVERIFY(d.form()->isEnabled());
        principal.cierraHijas();
    }

    // Enter in an empty box: no look-up, the label cleared, the focus moves on, in every manner.
    void enterInAnEmptyBox()
    {
        fixture::DataFolder f;
        datos(f);
        ScriptedMsgBox boxes;
        FormDriver d(new FPrueba);
        for (const char* caja : {"Cliente1", "Familia2", "Almacen1"}) {
            d.escribe(caja, "  ");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto(caja), QString());
            QVERIFY2(d.foco() != QString(caja), caja);
        }
        QCOMPARE(d.texto("NomCli1"), QString());
        QCOMPARE(d.texto("NomFam2"), QString());
        QCOMPARE(d.texto("NomAlm1"), QString());
        QCOMPARE(boxes.count(), 0);
    }

    // A payment-term pair: no validator, a code not found stays; "?" brings the look-up's choice.
    void paymentTermBoxes()
    {
        fixture::DataFolder f;
        for (const auto& [c, n] : {std::pair{"P1", "CONTADO"}, {"P2", "30 DIAS"}})
            fixture::addRow(f.empresa, "Pagos", {{"PagCod", c}, {"PagNom", n}});
        ScriptedMsgBox boxes;
        class FPagos2 : public ListadoRango {
        public:
            FPagos2() : ListadoRango("FPagos2", "Pagos", {4000, 9000, 1000, 1000}, {4000, 9000, 1000, 1000})
            {
                agregaRangos({ParRango{"Pago", "NomPag", "F.Pago", 6, "rsPag", nullptr, ParRango::Defecto::Completo,
                                       ParRango::Ausente::Conserva}});
                agregaImprimir();
            }
            void imprime() override {}
        };
        FormDriver d(new FPagos2);
        QCOMPARE(d.texto("Pago1"), QStringLiteral("P1"));
        QCOMPARE(d.texto("NomPag2"), QStringLiteral("30 DIAS"));
        d.escribe("Pago1", "x'1 ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Pago1"), QStringLiteral("x'1"));
        QCOMPARE(d.texto("NomPag1"), QStringLiteral("CONTADO"));
        QCOMPARE(d.foco(), QStringLiteral("Pago2"));
        d.escribe("Pago2", "p1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Pago2"), QStringLiteral("P1"));
        QCOMPARE(d.texto("NomPag2"), QStringLiteral("CONTADO"));
        QCOMPARE(boxes.count(), 0);
    }

    // The window hidden behind its viewer shows itself when the print button loses the focus.
    void printButtonShowsTheWindow()
    {
        fixture::DataFolder f;
        datos(f);
        ScriptedMsgBox boxes;
        FormDriver d(new FPrueba);
        d.form()->foco("Imprimir");
        d.form()->hide();
        d.form()->foco("Cliente1");
        QFocusEvent salida(QEvent::FocusOut);
        QApplication::sendEvent(d.control("Imprimir"), &salida);
        QTRY_VERIFY(d.form()->isVisible());
    }

    void toolbarAndEscClose()
    {
        fixture::DataFolder f;
        datos(f);
        {
            FormDriver d(new FPrueba);
            auto* b = d.control<forms::BarraHerramientas>("Toolbar1");
            // "Calcula", "Help", "Buscar", "Salir" at 2, 4, 6 and 8.
            QCOMPARE((QStringList{b->clave(2), b->clave(4), b->clave(6), b->clave(8)}),
                     (QStringList{"Calcula", "Help", "Buscar", "Salir"}));
            d.pulsaBoton("Toolbar1", 4);
            QVERIFY(d.abierto());
            d.pulsaBoton("Toolbar1", 8);
            QVERIFY(!d.abierto());
        }
        FormDriver d(new FPrueba);
        d.escribe("Cliente2", "C0");
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!d.abierto());
    }
};

QTEST_MAIN(TestListadoRango)
#include "test_listado_rango.moc"
