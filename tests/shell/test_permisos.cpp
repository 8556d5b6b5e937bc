/*
 * Checks how denied menu captions are stored, applied to a menu bar and removed, along with the
 * accounting access flags and the deletion of a user. Each test that needs data creates its own
 * database, writes denials through the shell functions and then reads the result from the rows
 * left in the tables, the captions reported as denied or the items left disabled in a bar. The
 * walk over the menu has its own test, because the helper that lists disabled items depends on it.
 */
#include "BaseRegistro.h"
#include "MenuDePrueba.h"
#include "platform/db/Dao.h"
#include "shell/Permisos.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace shell;

class TestPermisos : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the first database is Acceso1.mdb and the next Acceso2.mdb. The number
    // keeps the rows of one test apart from those of another in the shared folder.
    int m_n = 0;

    dao::Database nuevaAcceso() {
        return prueba::creaBase(m_dir.filePath(QStringLiteral("Acceso%1.mdb").arg(++m_n)),
                                db::BaseDatos::Acceso, {"Usuario", "Permiso", "Autoriza"});
    }
    // Counts by stepping to the end, so an empty table gives 0. The table name is joined into the
    // SQL text as it stands, so pass a plain table name.
    static int filas(const dao::Database& d, const QString& tabla) {
        dao::Recordset q = d.openRecordset("SELECT * FROM " + tabla, {},
                                           dao::RecordsetType::Snapshot);
        int n = 0;
        for (; !q.eof(); q.moveNext()) ++n;
        return n;
    }
    // Names come back in the order of the walk, so a test can compare them with a fixed list.
    // Submenus are reported as well as commands.
    static QStringList deshabilitados(QMenuBar& barra) {
        QStringList r;
        for (const ElementoMenu& e : RecorreMenu(&barra))
            if (e.tipo != ElementoMenu::Tipo::Separador && !e.accion->isEnabled()) r << e.nombre;
        return r;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("VORNSOFT_ROOT", m_dir.path().toUtf8());
    }

    void recorridoDelMenu() {
        QMenuBar barra;
        prueba::llenaMenu(&barra);
        const QList<ElementoMenu> l = RecorreMenu(&barra);
        QCOMPARE(l.first().texto, QString("&Archivos"));
        QCOMPARE(l.first().tipo, ElementoMenu::Tipo::Submenu);
        // Depth starts at 1 for the menus on the bar, and a submenu is listed just before its own
        // items: &Archivos at 1, &Maestros at 2, &Clientes at 3.
        QCOMPARE(l.first().profundidad, 1);
        QCOMPARE(l[1].texto, QString("&Maestros"));
        QCOMPARE(l[1].profundidad, 2);
        QCOMPARE(l[1].nombre, QString("ArcMae"));
        QCOMPARE(l[2].texto, QString("&Clientes"));
        QCOMPARE(l[2].nombre, QString("ArcMaeCli"));
        QCOMPARE(l[2].profundidad, 3);
        QCOMPARE(l[2].posicion, 0);
        QVERIFY(std::any_of(l.begin(), l.end(), [](const ElementoMenu& e) {
            return e.tipo == ElementoMenu::Tipo::Separador && e.texto == "---------------";
        }));
        int menus = 0, ordenes = 0;
        for (const ElementoMenu& e : l) {
            if (e.profundidad == 1) ++menus;
            if (e.tipo == ElementoMenu::Tipo::Orden) ++ordenes;
        }
        QCOMPARE(menus, 8);
        QCOMPARE(ordenes, int(entradasMenu().size()));
    }

    // Rights bind captions: every item showing a denied caption is disabled, in that company
    // only; the procedure never enables anything.
    void denegarUnCaption() {
        dao::Database acceso = nuevaAcceso();
        GrabaAutorizacion(acceso, "ana", "EMP1", "&Clientes", "ArcMaeCli", true);
        QMenuBar barra;
        prueba::llenaMenu(&barra);
        QVERIFY(AplicaPermisos(&barra, acceso, "ANA", "EMP1"));
        // Only ArcMaeCli was named when the denial was saved; the two list entries are disabled
        // because they show the same caption.
        QCOMPARE(deshabilitados(barra), QStringList({"ArcMaeCli", "LisEstCli", "LisOrdCli"}));

        // A second bar is needed: the items disabled in the first would stay so, whatever the
        // company.
        QMenuBar otra;
        prueba::llenaMenu(&otra);
        AplicaPermisos(&otra, acceso, "ANA", "EMP2");
        QVERIFY(deshabilitados(otra).isEmpty());

        // The row is stored with the code in upper case and the item's name.
        dao::Recordset q = acceso.openRecordset("SELECT * FROM Autoriza");
        QCOMPARE(q["UseCod"].toString(), QString("ANA"));
        QCOMPARE(q["Formulario"].toString(), QString("ArcMaeCli"));
        QVERIFY(q["Permiso"].toBool());
    }

    void captionCompartidoIdaYVuelta() {
        dao::Database acceso = nuevaAcceso();
        GrabaAutorizacion(acceso, "ANA", "EMP1", "a&Gentes", "AcrMaeAge", true);
        // Saving the same denial again must leave one row, not two.
        GrabaAutorizacion(acceso, "ANA", "EMP1", "a&Gentes", "AcrMaeAge", true);
        QCOMPARE(filas(acceso, "Autoriza"), 1);
        QCOMPARE(CaptionsDenegados(acceso, "ANA", "EMP1"), QStringList({"a&Gentes"}));
        // Lifting a denial deletes its row instead of keeping it with a false flag, so the count
        // drops from 1 to 0.
        GrabaAutorizacion(acceso, "ANA", "EMP1", "a&Gentes", "AcrMaeAge", false);
        QCOMPARE(filas(acceso, "Autoriza"), 0);
        // A separator's text is no caption.
        GrabaAutorizacion(acceso, "ANA", "EMP1", kTextoSeparador, "", true);
        QCOMPARE(filas(acceso, "Autoriza"), 0);
    }

    void restriccionTotal() {
        dao::Database acceso = nuevaAcceso();
        QMenuBar barra;
        prueba::llenaMenu(&barra);
        // One denial exists beforehand, so the total restriction has to cope with a caption that
        // already has its row.
        GrabaAutorizacion(acceso, "ANA", "EMP1", "&Zonas", "ArcMaeZon", true);
        RestriccionTotal(acceso, "ana", "EMP1", &barra, true);
        QSet<QString> captions;
        int elementos = 0;
        for (const ElementoMenu& e : RecorreMenu(&barra))
            if (e.tipo != ElementoMenu::Tipo::Separador) {
                // Rows go by caption without regard to case, items one by one: the three entries
                // under &Clientes add 3 to elementos but 1 to this set.
                captions << e.texto.toLower();
                ++elementos;
            }
        QCOMPARE(filas(acceso, "Autoriza"), int(captions.size()));

        AplicaPermisos(&barra, acceso, "ANA", "EMP1");
        QCOMPARE(deshabilitados(barra).size(), elementos);  // "&Archivos", "&Salir" included

        // Lifting the total restriction also removes the &Zonas denial that was saved by itself.
        RestriccionTotal(acceso, "ANA", "EMP1", &barra, false);
        QCOMPARE(filas(acceso, "Autoriza"), 0);
    }

    void accesoContable() {
        dao::Database acceso = nuevaAcceso();
        QVERIFY(AccesoContableDe(acceso, "ANA", "EMP1"));  // missing: added, every flag true
        dao::Recordset q = acceso.openRecordset("SELECT * FROM Permiso");
        for (const char* f : {"PerCli", "PerTab", "PerOtr"}) QVERIFY(q[f].toBool());
        q.close();

        // A menu denial is stored first to show that the accounting restriction, set and lifted,
        // leaves it alone.
        GrabaAutorizacion(acceso, "ANA", "EMP1", "&Clientes", "ArcMaeCli", true);
        RestriccionContable(acceso, "ANA", "EMP1", true);
        QVERIFY(!AccesoContableDe(acceso, "ANA", "EMP1"));
        QVERIFY(AccesoContableDe(acceso, "LUIS", "EMP1"));  // another user untouched
        QCOMPARE(CaptionsDenegados(acceso, "ANA", "EMP1"), QStringList({"&Clientes"}));
        RestriccionContable(acceso, "ANA", "EMP1", false);
        QVERIFY(AccesoContableDe(acceso, "ANA", "EMP1"));
    }

    void borrarUsuarioBorraSusDerechos() {
        dao::Database acceso = nuevaAcceso();
        acceso.execute("INSERT INTO Usuario (UseCod, UseNom) VALUES ('ANA', 'Ana')");
        acceso.execute("INSERT INTO Usuario (UseCod, UseNom) VALUES ('LUIS', 'Luis')");
        GrabaAutorizacion(acceso, "ANA", "EMP1", "&Clientes", "ArcMaeCli", true);
        GrabaAutorizacion(acceso, "LUIS", "EMP1", "&Clientes", "ArcMaeCli", true);
        // Called for its side effect: it adds ANA's Permiso row, so the count of 0 below shows a
        // deletion and not a table that was empty all along.
        AccesoContableDe(acceso, "ANA", "EMP1");
        BorraUsuario(acceso, "ANA");
        QCOMPARE(filas(acceso, "Usuario"), 1);
        QCOMPARE(filas(acceso, "Permiso"), 0);
        QCOMPARE(CaptionsDenegados(acceso, "LUIS", "EMP1").size(), 1);
        QVERIFY(CaptionsDenegados(acceso, "ANA", "EMP1").isEmpty());
    }
};

QTEST_MAIN(TestPermisos)
#include "test_permisos.moc"
