// The chart window opened by the chart button of a code-table window, on the row it shows:
// the tag and code handed over, and both emptied when the chart closes.

#include "../masters/MaestrosFixture.h"

#include "analysis/Analisis.h"
#include "analysis/FGrafBar.h"
#include "support/PdfTools.h"

// Each test gets a fresh company from init, so the rows it deletes or adds do not reach another
// test.
class TestGrafBarMaestros : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void initTestCase()
    {
        prueba::instalaVentanas();
        analysis::registraFormularios();
    }
    void init() { m_emp = std::make_unique<EmpresaPrueba>(); }
    void cleanup()
    {
        // Windows are closed before the company is released, since they work on its data.
        prueba::cierraTodo();
        m_emp.reset();
    }

    void zoneChartButton()
    {
        m_emp->base().execute("DELETE FROM Zonas");
        // Sales of 100 and a cost of 40 in month 3 are what the chart must show, with 60 as their
        // difference.
        m_emp->base().execute("INSERT INTO Zonas (ZonCod, ZonNom, ZonVen3, ZonCos3) VALUES ('Z1', 'NORTE', 100, 40)");
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FZonas");
        // Typed in lower case on purpose: the row stored as "Z1" must still be found.
        d.escribe("ZonCod", "z1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("ZonNom"), QStringLiteral("NORTE"));
        auto* barra = d.control<forms::BarraHerramientas>("Toolbar1");
        QVERIFY(barra);
        // Buttons are numbered from 1, which leaves 0 free to mean that no tooltip matched.
        const int pos = [&] {
            for (int i = 1; i <= barra->numeroBotones(); ++i)
                if (barra->boton(i) && barra->boton(i)->toolTip().startsWith(QStringLiteral("Gráficos"))) return i;
            return 0;
        }();
        QVERIFY(pos > 0);
        QVERIFY(barra->habilitado(pos));
        bool visto = false;
        // Set up before the button is pressed, because the chart is modal and its checks have to
        // run while it is open.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* g = qobject_cast<analysis::FGrafBar*>(m.form());
            QVERIFY(g);
            visto = true;
            QCOMPARE(db::sesion().TipoDocumento, QStringLiteral("rsZon"));
            QCOMPARE(g->titulo(), QStringLiteral("NORTE"));
            QCOMPARE(g->valor(0, 3), 100.0);
            QCOMPARE(g->valor(1, 3), 40.0);
            QCOMPARE(g->valor(2, 3), 60.0);
            m.captura(pdftools::outputDir("analysis") + "/FGrafBar-FZonas.png");
            m.clic("cmnSalir");
        });
        d.pulsaBoton("Toolbar1", pos);
        // Without this flag the test would pass even if the chart had never opened.
        QVERIFY(visto);
        QCOMPARE(db::sesion().TipoDocumento, QString());
        QCOMPARE(db::sesion().CodigoPasado, QString());
    }
};

QTEST_MAIN(TestGrafBarMaestros)
#include "grafbar_maestros.moc"
