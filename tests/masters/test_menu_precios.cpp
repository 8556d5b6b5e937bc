// The menu entries of tariffs, families, special prices, discounts by family and supplier
// references open their windows from the principal window, and closing them leaves no process
// of the user registered.
#include "MaestrosFixture.h"
#include "MenuPrueba.h"

#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"

class TestMenuPrecios : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prueba::instalaVentanas(); }

    void entradasAbrenSusVentanas() {
        prueba::MenuArrancado m;
        shell::fMenu* menu = m.arranca(false);
        QVERIFY2(menu, qPrintable(m.arranque.error()));
        prueba::abreYCierra(menu, {
            {"ArcMaeTar", "FTarifa"},   {"ArcMaeFam", "FFami"},     {"ArcMaeTarE", "FTarifaE"},
            {"ArcAuxDes1", "FDtoFam1"}, {"ArcAuxDes2", "FDtoFam2"}, {"ArcMaeRef", "FRefPro"},
        });
    }
};

QTEST_MAIN(TestMenuPrecios)
#include "test_menu_precios.moc"
