// The menu entries of tariffs, families, special prices, discounts by family and supplier
// references open their windows from the principal window, and closing them leaves no process
// of the user registered.
#include "MaestrosFixture.h"

#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"

class TestMenuPrecios : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prueba::instalaVentanas(); }

    void entradasAbrenSusVentanas() {
        ArranquePrueba a;
        QVERIFY2(a.instala(), qPrintable(a.error()));
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        shell::fMenu* menu = a.arranca();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        const std::pair<const char*, const char*> entradas[] = {
            {"ArcMaeTar", "FTarifa"},   {"ArcMaeFam", "FFami"},     {"ArcMaeTarE", "FTarifaE"},
            {"ArcAuxDes1", "FDtoFam1"}, {"ArcAuxDes2", "FDtoFam2"}, {"ArcMaeRef", "FRefPro"},
        };
        for (const auto& [entrada, ventana] : entradas) {
            QVERIFY2(menu->accionMenu(entrada)->isEnabled(), entrada);
            menu->ejecutaEntrada(entrada);
            forms::FormBase* f = forms::formularioAbierto(ventana);
            QVERIFY2(f, ventana);
            QCOMPARE(prueba::filasRegistro(), 1);
            f->descargar();
            QCoreApplication::processEvents();
            QCOMPARE(prueba::filasRegistro(), 0);
        }
    }
};

QTEST_MAIN(TestMenuPrecios)
#include "test_menu_precios.moc"
