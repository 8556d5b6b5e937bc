// The principal menu's data table: its shape and the rows the registry and rights depend on.

#include "shell/MenuPrincipal.h"

#include <QSet>
#include <QtTest>

using namespace shell;

// Holds the menu table to its agreed shape and to a choice of rows written out in full. The first
// test walks all entries once, counting them per menu and checking the rules between their fields,
// and then uses the collected names to verify the lists that refer to them. The second looks up
// one entry by name for each row and compares every field, so a change to the table has to be made
// here as well.
class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void tablaCompleta() {
        QCOMPARE(int(menusPrincipales().size()), 8);
        // The total equals the sum of the eight counts per menu further down; a new entry changes
        // both.
        QCOMPARE(int(entradasMenu().size()), 172);  // with the DOS data import, reached from Utilidades
        QStringList orden;
        for (const MenuBarra& m : menusPrincipales()) orden << m.nombre;
        // The order is that of the bar, and the names are compared with their capitals: FAC is not
        // Fac.
        QCOMPARE(orden, QStringList({"Arc", "Alm", "Ped", "FAC", "Lis", "Aux", "Utl", "Ayu"}));

        QHash<QString, int> porMenu;
        QSet<QString> nombres;
        for (const EntradaMenu& e : entradasMenu()) {
            porMenu[e.menu]++;
            // The search by name needs each one to be unique, so a repeated name is reported by
            // itself.
            QVERIFY2(!nombres.contains(e.nombre), e.nombre);
            nombres.insert(e.nombre);
            // Every option code is an upper-case word beginning with "P", but one.
            const QString op = e.opcion;
            if (!op.isEmpty() && op != "QRYFACANU2") {
                QVERIFY2(op.startsWith('P') && op == op.toUpper(), e.nombre);
            }
            // An entry that is registered must name the process to register; one that is not may
            // leave it empty.
            QVERIFY2(!e.registra || !QString(e.proceso).isEmpty(), e.nombre);
            // Asking for the right after registering makes sense only with an option code to ask
            // for.
            QVERIFY2(!e.opcionTrasRegistro || !op.isEmpty(), e.nombre);
        }
        // An entry with a misspelt menu is counted under another key and leaves one of these
        // figures short.
        QCOMPARE(porMenu["Arc"], 28);
        QCOMPARE(porMenu["Alm"], 12);
        QCOMPARE(porMenu["Ped"], 15);
        QCOMPARE(porMenu["FAC"], 22);
        QCOMPARE(porMenu["Lis"], 56);
        QCOMPARE(porMenu["Aux"], 4);
        QCOMPARE(porMenu["Utl"], 32);
        QCOMPARE(porMenu["Ayu"], 3);

        // Separators follow names that exist in the table (items or submenus).
        for (const Submenu& s : submenusPrincipales()) nombres.insert(s.nombre);
        for (const char* s : separadoresMenu()) QVERIFY2(nombres.contains(s), s);
        for (const char* s : entradasDesbloqueoProcesos()) QVERIFY2(nombres.contains(s), s);
    }

    // The rows pick out different combinations of right, registration, group, window and action,
    // so each rule of the table has an example with known values.
    void filasConReglas_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("opcion");
        QTest::addColumn<bool>("despues");
        QTest::addColumn<QString>("proceso");
        QTest::addColumn<bool>("registra");
        QTest::addColumn<int>("grupo");
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<int>("accion");
        // Builds a row from plain literals, with the entry's name also serving as the row's label.
        // The path is read as UTF-8 because of its accents, and the enums are stored as int so
        // that they need no metatype declaration.
        auto fila = [](const char* n, const char* ruta, const char* op, bool despues,
                       const char* proc, bool reg, Grupo g, const char* ven, bool modal,
                       AccionMenu a) {
            QTest::newRow(n) << QString(n) << QString::fromUtf8(ruta) << QString(op) << despues
                             << QString(proc) << reg << int(g) << QString(ven) << modal
                             << int(a);
        };
        // With true after the option, the right is asked for once the process has been registered;
        // the rows with false and a code ask before.
        fila("ArcMaeCli", "&Archivos>&Maestros>&Clientes", "PCLIEN", true,
             "GESTIONES DE FICHEROS", true, Grupo::Ninguno, "FClien", false, AccionMenu::Ventana);
        // An entry can be registered without an option code, so no right is attached to it.
        fila("AcrMaeAge", "&Archivos>&Maestros>a&Gentes", "", false, "GESTIONES DE FICHEROS",
             true, Grupo::Ninguno, "FAge", false, AccionMenu::Ventana);
        fila("ArcEmp", "&Archivos>&Empresas", "", false, "BORRAR", true, Grupo::Ninguno,
             "FEmpre", true, AccionMenu::Empresas);
        // The opposite case: an option code, but no process and no registration.
        fila("ArcAgenda", "&Archivos>&aGenda", "PAGENDA", false, "", false, Grupo::Ninguno,
             "fAgenda", false, AccionMenu::Agenda);
        // The two blanks before the last word belong to the text; the comparison is exact.
        fila("PedBloque", "&Pedidos>Actualización de Pedidos en  &Bloque", "PBLOQUE", false,
             "ACTUALIZACION DE PEDIDOS DE CLIENTE", true, Grupo::Exclusivo, "FBloque", false,
             AccionMenu::Ventana);
        fila("FacAlbExp", "&Facturación>Albaranes e&Xpres", "PCABECE", false, "ALBARANES EXPRES",
             true, Grupo::Ninguno, "FAlbExp", false, AccionMenu::Ventana);
        fila("FacFac", "&Facturación>emisión de &Facturas", "PFACTU", false,
             "EMISION DE FACTURAS", true, Grupo::Facturacion, "FEmiFac", true,
             AccionMenu::Ventana);
        fila("FacDocum", "&Facturación>Gestión &Documental", "PGESDOCUM", true,
             "GESTION DOCUMENTAL", true, Grupo::Ninguno, "FGesDocum", false,
             AccionMenu::GestionDocumental);
        fila("FacDevRemesa",
             "&Facturación>Gestión de &Cobros de Facturas>&Anulación / Modificación de Remesas "
             "Bancarias",
             "PDEVREME", false, "ANULACION/MODIFICACION DE REMESAS", true, Grupo::Ninguno,
             "FDevReme", true, AccionMenu::Ventana);
        // This is the one code exempt from the rule that options begin with P.
        fila("LisFacAnu", "&Listados>&Facturación>Listado de Facturas A&Nuales", "QRYFACANU2",
             false, "LISTADO DE FACTURAS ANUALES", true, Grupo::Ninguno, "FQryFacAnu2", false,
             AccionMenu::Ventana);
        // Four levels, with the same caption at the first and the third, so the path has to be
        // built from the whole chain and not from captions met before.
        fila("LisRepPedPro",
             "&Listados>&Repetición de documentos>&Listados>&Pedidos a Proveedor", "PREPPPRO",
             false, "REPETICION DE DOCUMENTOS", true, Grupo::Ninguno, "FRepPPro", false,
             AccionMenu::Ventana);
        // Shares its group with the invoicing row above although it hangs from another menu: the
        // group does not follow from the position.
        fila("UtlVarCbo", "&Utilidades>&Varios>&Documentos>&Traspaso de Albaranes", "PCBOALBA",
             false, "TRASPASO DE ALBARANES", true, Grupo::Facturacion, "FCboAlba", true,
             AccionMenu::Ventana);
        fila("UltVarIva2012", "&Utilidades>&Varios>A&Daptaciones>Adaptación &Iva 2012",
             "PCBOIVA2012", false, "ADAPTACION IVA 2012", true, Grupo::Exclusivo, "FCboIva2012",
             true, AccionMenu::AdaptacionIva);
        fila("UltVarRed", "&Utilidades>&Varios>Control de &Red", "PCONRED", false,
             "CONTROL DE RED", true, Grupo::Ninguno, "FConRed", true, AccionMenu::Ventana);
        // No option, process or window: the action alone says what the entry does.
        fila("UltShow", "&Utilidades>Conexión &Remota VORN SOFT", "", false, "", false,
             Grupo::Ninguno, "", false, AccionMenu::ControlRemoto);
        fila("AyuAce", "a&Yuda>&Acerca de", "", false, "", false, Grupo::Ninguno, "fAcerca",
             false, AccionMenu::Acerca);
        fila("ArcSal", "&Archivos>&Salir", "", false, "", false, Grupo::Ninguno, "", false,
             AccionMenu::Salir);
    }
    // Reads the name and lets QTEST fetch the expected value of each field from the column given
    // as its second argument, which must match a column name exactly.
    void filasConReglas() {
        QFETCH(QString, nombre);
        const EntradaMenu* e = buscaEntradaMenu(nombre);
        // A name that is not in the table gives a null pointer; stopping here keeps the lines
        // below from using it.
        QVERIFY(e);
        // The path is compared with the & marks of the captions, so a changed Alt letter fails the
        // test too.
        QTEST(e->rutaCompleta().join('>'), "ruta");
        QTEST(QString(e->opcion), "opcion");
        QTEST(e->opcionTrasRegistro, "despues");
        QTEST(QString(e->proceso), "proceso");
        QTEST(e->registra, "registra");
        QTEST(int(e->grupo), "grupo");
        QTEST(QString(e->ventana), "ventana");
        QTEST(e->modal, "modal");
        // Enums are converted to int, as they were stored in the row.
        QTEST(int(e->accion), "accion");
    }
};

// The slots are found through the moc output included after this line, since the class is defined
// in this .cpp.
QTEST_MAIN(TestMenu)
#include "test_menu.moc"
