// The menu entries of the supplier, withholding, company and address windows open them, with
// the process registry as the menu leaves it.
#include "MaestrosFixture.h"
#include "MenuPrueba.h"

#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"

class TestMenuMaestros : public QObject {
    Q_OBJECT

private slots:
    void entradas() {
        prueba::MenuArrancado m;
        shell::fMenu* menu = m.arranca();
        QVERIFY2(menu, qPrintable(m.arranque.error()));
        const std::pair<const char*, const char*> ventanas[] = {
            {"ArcMaePro", "FProve"}, {"ArcAuxRet", "FReten"}, {"ArcAuxEnv", "FEnvio"}, {"ArcAuxFis", "FFiscal"}};
        for (const auto& [entrada, ventana] : ventanas) {
            QVERIFY2(menu->accionMenu(entrada)->isEnabled(), entrada);
            menu->ejecutaEntrada(entrada);
            forms::FormBase* f = forms::formularioAbierto(ventana);
            QVERIFY2(f, ventana);
            QCOMPARE(prueba::filasRegistro(), 1);
            if (QString(ventana) == "FProve") QCOMPARE(db::sesion().ProgramaActivo, QString("PPROVE"));
            f->descargar();
            QCoreApplication::processEvents();
            QCOMPARE(prueba::filasRegistro(), 0);
        }
        // The company file: modal, and the user is left in the principal menu of the company.
        QVERIFY(menu->accionMenu("ArcEmp")->isEnabled());
        bool vista = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            vista = m.form()->nombre() == "FEmpre";
            m.pulsaBoton("Toolbar1", 16);
        });
        menu->ejecutaEntrada("ArcEmp");
        QVERIFY(vista);
        QCOMPARE(prueba::cuenta("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = 'MENU'",
                                {db::sesion().UsuarioActual}),
                 1);
        menu->descargar();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestMenuMaestros)
#include "test_menu_maestros.moc"
