// The five previous-year grids of the master windows, filled from the year-balance tables.
#include "db/Filas.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Rejilla.h"
#include "reports/VentasAnuales.h"
#include "support/EmpresaPrueba.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace reports;

namespace {

// A window with the balances tab control and its six grids, as the master windows have it.
forms::FormBase* ventana() {
    auto* f = new forms::FormBase("FSaldos");
    auto* v = new QVBoxLayout(f);
    auto* tab = new QTabWidget;
    tab->setObjectName("Saldos");
    // Page 0 gets the plain name flAcum and pages 1 to 5 get flAcum1 to flAcum5, so the numbered
    // lookup in grid() works for j from 1 to 5 and not for the first page.
    for (int j = 0; j <= 5; ++j)
        tab->addTab(creaRejillaSaldos(j ? QString("flAcum%1").arg(j) : QString("flAcum"),
                                      {"Ventas", "Coste", "Beneficio", "% Beneficio"}),
                    QString());
    v->addWidget(tab);
    // The pages were added with empty texts, so they must exist before this call titles them. The
    // titles follow the session's EjercicioActual, which therefore has to be set before ventana()
    // runs.
    TitulaPestanasSaldos(f);
    return f;
}

forms::RejillaFija* grid(forms::FormBase* f, int j) {
    return f->control<forms::RejillaFija>(QString("flAcum%1").arg(j));
}

// Every value cell of the five grids is "0".
bool todoCeros(forms::FormBase* f) {
    // Rows 1 to 12 are the months and row 13 the total. The match is on the exact text: a computed
    // zero shown as "0,00" fails, so this tells a grid left without balances from one filled with
    // zeros.
    for (int j = 1; j <= 5; ++j)
        for (int r = 1; r <= 13; ++r)
            for (int c = 1; c <= 4; ++c)
                if (grid(f, j)->texto(r, c) != "0") return false;
    return true;
}

// The key columns go in after the copy, so they replace any of the same name in `meses`. Months
// not passed are simply not set in the row.
void saldo(const QString& ano, const QString& tipo, const QString& cod, const QVariantMap& meses) {
    QVariantMap m = meses;
    m.insert("SalAno", ano);
    m.insert("SalPre", tipo);
    m.insert("SalCod", cod);
    db::AnadeFila(db::sesion().dbEmpresa, "SalAnu", m);
}

void saldoRef(const QString& ano, const QString& tipo, const QString& alm, const QString& art,
              const QVariantMap& meses) {
    QVariantMap m = meses;
    m.insert("SalRAno", ano);
    m.insert("SalRPre", tipo);
    m.insert("SalRAlm", alm);
    m.insert("SalRArt", art);
    db::AnadeFila(db::sesion().dbEmpresa, "SalAnuRef", m);
}

}  // namespace

class TestVentasAnuales : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    // The session is global and outlives each test, so the year must be set again here:
    // ejercicioCero leaves it at "0". With "2024", grid j stands for the year 2024 - j.
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        db::sesion().EjercicioActual = "2024";
        db::sesion().FormatoImporte = "#,##0.00";
        db::sesion().FormatoCantidad = "#,##0.00";
        db::sesion().FormatoPorcentaje = "##0.00";
    }
    void cleanup() { m_emp.reset(); }

    void clientesYMargenes() {
        // January has sales only, February cost only, and March both (100 - 90 = 10), which gives
        // each margin case its own row.
        saldo("2023", "C", "C1", {{"SalVen1", 100.0}, {"SalCos2", 60.0}, {"SalVen3", 100.0}, {"SalCos3", 90.0}});
        saldo("2020", "C", "C1", {{"SalVen5", 200.0}, {"SalCos5", 150.0}});
        // Its year belongs to grid 2, which the loop below expects at "0", so a search that
        // ignored the type would show up there.
        saldo("2022", "P", "C1", {{"SalVen1", 7.0}});  // a supplier with the same code
        std::unique_ptr<forms::FormBase> f(ventana());
        auto* tab = f->control<QTabWidget>("Saldos");
        QCOMPARE(tab->tabText(0), QString("Actual"));
        QCOMPARE(tab->tabText(1), QString("2023"));
        QCOMPARE(tab->tabText(5), QString("2019"));

        RellenaVentasAnuales("C", "C1", f.get());
        auto* g = grid(f.get(), 1);
        QCOMPARE(g->texto(1, 1), QString("100,00"));
        QCOMPARE(g->texto(1, 4), QString("100,00"));   // sales without cost
        QCOMPARE(g->texto(2, 2), QString("60,00"));
        QCOMPARE(g->texto(2, 3), QString("-60,00"));
        QCOMPARE(g->texto(2, 4), QString("-100,00"));  // cost without sales
        QCOMPARE(g->texto(4, 4), QString("0,00"));     // neither
        // Sales are 100 + 100 = 200 and cost 60 + 90 = 150, so profit is 50 and the margin 50 /
        // 200 = 25 %. Averaging the monthly margins 100, -100 and 10 would give another figure.
        QCOMPARE(g->texto(13, 1), QString("200,00"));
        QCOMPARE(g->texto(13, 2), QString("150,00"));
        QCOMPARE(g->texto(13, 3), QString("50,00"));
        // The total margin from the totals (200 / 150 -> 25), not from the months, in the
        // default number format.
        QCOMPARE(g->texto(13, 4), QString("25"));
        // 2020 is 2024 - 4, hence grid 4.
        QCOMPARE(grid(f.get(), 4)->texto(5, 1), QString("200,00"));
        QCOMPARE(grid(f.get(), 4)->texto(13, 4), QString("25"));
        for (int j : {2, 3, 5})
            for (int r = 1; r <= 13; ++r) QCOMPARE(grid(f.get(), j)->texto(r, 1), QString("0"));

        // A record without balances after one with: every cell back at "0".
        RellenaVentasAnuales("C", "C2", f.get());
        QVERIFY(todoCeros(f.get()));
    }

    void agenteAlmacenYServicio() {
        saldoRef("2023", "G", "AG1", "AG1", {{"SalUE1", 10.0}, {"SalIE1", 1.0}, {"SalUS1", 4.0}, {"SalIS1", 0.5}});
        // It differs from the searched key in the article alone; matching on agent and warehouse
        // only would put 99 in grid 2.
        saldoRef("2022", "G", "AG1", "OTRO", {{"SalUE1", 99.0}});
        // Four different figures in one month, so a swapped column shows. The warehouse and
        // service fills below both read this row.
        saldoRef("2023", "A", "01", "ART", {{"SalUE2", 3.0}, {"SalIE2", 30.0}, {"SalUS2", 2.0}, {"SalIS2", 45.0}});
        std::unique_ptr<forms::FormBase> f(ventana());
        RellenaVentasAnualesAgente("G", "AG1", "AG1", f.get());
        QCOMPARE(grid(f.get(), 1)->texto(1, 1), QString("10,00"));
        QCOMPARE(grid(f.get(), 1)->texto(1, 4), QString("0,50"));
        QCOMPARE(grid(f.get(), 1)->texto(13, 3), QString("4,00"));
        QCOMPARE(grid(f.get(), 2)->texto(1, 1), QString("0"));  // found by the code twice only

        RellenaVentasAnualesAlmacen("A", "01", "ART", f.get());
        QCOMPARE(grid(f.get(), 1)->texto(2, 1), QString("3,00"));
        QCOMPARE(grid(f.get(), 1)->texto(2, 4), QString("45,00"));
        RellenaVentasAnualesServicio("A", "01", "ART", f.get());
        QCOMPARE(grid(f.get(), 1)->texto(2, 1), QString("2,00"));   // units sold
        QCOMPARE(grid(f.get(), 1)->texto(2, 2), QString("30,00"));  // sales
        QCOMPARE(grid(f.get(), 1)->texto(2, 3), QString("45,00"));  // cost
        // 30 - 45 = -15: a loss keeps its sign, and the total repeats it because February is the
        // only month with figures.
        QCOMPARE(grid(f.get(), 1)->texto(2, 4), QString("-15,00")); // profit
        QCOMPARE(grid(f.get(), 1)->texto(13, 4), QString("-15,00"));
    }

    void ejercicioCero() {
        db::sesion().EjercicioActual = "0";
        // The years sought are now -1 to -5, so this 2023 row must not reach any grid.
        saldo("2023", "C", "C1", {{"SalVen1", 5.0}});
        std::unique_ptr<forms::FormBase> f(ventana());
        auto* tab = f->control<QTabWidget>("Saldos");
        QCOMPARE(tab->tabText(1), QString("-1"));
        QCOMPARE(tab->tabText(5), QString("-5"));
        RellenaVentasAnuales("C", "C1", f.get());
        QVERIFY(todoCeros(f.get()));
    }
};

// The generated main creates the QApplication that the widgets of ventana() need.
QTEST_MAIN(TestVentasAnuales)
#include "test_ventas_anuales.moc"
