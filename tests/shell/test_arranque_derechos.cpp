// The principal window started for real, with the registry and the rights hooked in: a user's
// denied captions are disabled after the sign-on, and a menu entry registers its process.

#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Registro.h"
#include "shell/Permisos.h"
#include "shell/RegistroProcesos.h"
#include "shell/fMenu.h"
#include "shell/fUserNew.h"
#include "support/ArranquePrueba.h"
#include "support/ScriptedMsgBox.h"

#include <QAction>
#include <QtTest>

using namespace shell;

// Checks on a real start that rights stored in the access database reach the menu, and that a
// process row in LisErr lasts as long as its window. The order is essential: the user and the
// denial are written first, then the session is reset and the register installed, and only then
// does the sign-on run.
class TestArranqueDerechos : public QObject {
    Q_OBJECT
private slots:
    void derechosTrasLaFirma() {
        ArranquePrueba a;
        QVERIFY2(a.instala(), qPrintable(a.error()));
        {
            // This block ends the life of d and rs before the program starts, so the test's own
            // connection to Acceso.mdb is gone by then.
            db::LeeClavesInstalacion();
            dao::Database d = dao::Database::open(a.carpetaDatos() + "/Acceso.mdb",
                                                  {.connect = db::ConexionAcceso()});
            dao::Recordset rs = d.openTable("Usuario");
            rs.addNew();
            rs["UseCod"] = "ANA";
            rs["UseNom"] = "Ana";
            // The table holds the password enciphered, while the sign-on below is given the plain
            // one.
            rs["UsePass"] = db::CifraClaveUsuario("ana1");
            rs["UseEmp"] = "PRUEBA";
            rs.update();
            rs.close();
            GrabaAutorizacion(d, "ANA", "PRUEBA", "&Clientes", "ArcMaeCli", true);
        }
        db::reiniciaSesion();
        instalaRegistroProcesos();
        registraGestionUsuarios();

        ScriptedMsgBox cajas;
        // The sign-on answer is prepared before arranca, which needs it while starting.
        ArranquePrueba::firmaCon("ANA", "ana1");
        fMenu* menu = a.arranca();
        QVERIFY(menu);
        QVERIFY(!menu->accionMenu("ArcMaeCli")->isEnabled());
        // The stored denial names only ArcMaeCli, yet LisOrdCli is disabled too, because denials
        // go by caption. AuxUsu shows that other entries stay available.
        QVERIFY(!menu->accionMenu("LisOrdCli")->isEnabled());
        QVERIFY(menu->accionMenu("AuxUsu")->isEnabled());

        // "&Usuarios" registers its process and opens the users window; closing it ends it.
        menu->ejecutaEntrada("AuxUsu");
        QCOMPARE(a.filasLisErr("ANA"), 1);
        dao::Recordset q = db::sesion().dbEmpresa.openRecordset(
            "SELECT LisTex FROM LisErr WHERE LisUsu = 'ANA'");
        QCOMPARE(q.value(0).toString(), QString("GESTION DE USUARIOS"));
        q.close();
        forms::FormBase* usuarios = forms::formularioAbierto("fUserNew");
        QVERIFY(usuarios);
        usuarios->descargar();
        // Lets the closing finish before the rows are counted again.
        QCoreApplication::processEvents();
        QCOMPARE(a.filasLisErr("ANA"), 0);
        delete menu;
    }
};

QTEST_MAIN(TestArranqueDerechos)
#include "test_arranque_derechos.moc"
