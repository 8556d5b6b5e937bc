// The export menu and the import window as a user runs them from the principal menu: the
// export menu's items open their windows over it, the code range typed with Enter, the file
// chosen, the file written; the import window's groups and tables, the replacement confirmed,
// the history confirmation required, the result told; each window leaves the registry as it
// found it.

#include <QtTest>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "shell/RegistroProcesos.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"
#include "tools/VentanaExportacion.h"
#include "tools/fExpMenu.h"
#include "tools/fImpor.h"
#include "tools/fRecup.h"

namespace {

// The path ends in a slash because captures are named by appending a bare file name to it.
// initTestCase makes the folder. Exported and imported data go to temporary folders instead.
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/tools/";

// Gives the first column of the first row, or 0 when the query finds no row, so a missing row and
// a stored zero look alike. The callers here ask for COUNT(*), which yields a row even over an
// empty table.
double num(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = engine::baseEmpresa().openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.eof() ? 0 : r.value(0).toDouble();
}

// Adds one row with just the fields given; the rest keep what the new record starts with. The map
// hands its fields over in key order, not in the order the caller wrote them.
void alta(const QString& tabla, const QVariantMap& valores) {
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    rs.addNew();
    for (auto it = valores.cbegin(); it != valores.cend(); ++it)
        rs.setValue(it.key(), it.value());
    rs.update();
}

// Registry rows of the user other than the principal menu.
double procesos() {
    // Counting by the session's user keeps other users' rows out. The tests expect more than 0
    // while the export menu is open and exactly 0 once a window run from the menu has closed.
    return num("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex <> 'MENU'",
               {db::sesion().UsuarioActual});
}

// A file that cannot be opened reads as an empty array, so a missing export fails the comparison
// that follows. The file is opened without the Text flag, which keeps each CR LF as written for
// the checks that count or compare them.
QByteArray lee(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A modal window holds up the call that opens it. A test therefore hands its script to
// cuandoAbraModal first, then calls the menu entry, and reads the final state once that call has
// returned.
class TestIntercambioMenu : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once before the other slots. The registrations have to come first because
    // the tests open their windows by name or through menu entries.
    void initTestCase() {
        ArranquePrueba::registraShell();
        tools::registraFormularios();
        QDir().mkpath(kSalida);
    }

    // Export menu -> "Proveedores": the range typed (an unknown code refused back to the box
    // before it), the file chosen, only the range written; the menu stays open; Esc closes it
    // and unregisters the process.
    void exportaDesdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // Three suppliers make the range tell: ZP1 to ZP2 must leave ZP3 out. ZP3 is also the code
        // the window is expected to propose as the end of the range, while the start depends on
        // what the company already holds.
        for (const char* c : {"ZP1", "ZP2", "ZP3"})
            alta("Prove", {{"ProCod", c}, {"ProNom", QString("PROVEEDOR ") + c}});
        QTemporaryDir dir;
        const QString ruta = dir.filePath("Prove.vs");
        // These flags prove that the scripts ran. If a window did not open, the checks inside its
        // script would be skipped without a failure.
        bool visto = false, ventana = false;
        QString titulo;
        // The script is set before ejecutaEntrada opens the menu, and the scripts nested in it
        // follow the same rule for each window. QCOMPARE returns from the function it stands in,
        // so a failure here ends this lambda and not the test function.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            visto = true;
            QCOMPARE(m.form()->windowTitle(), QString("Exportación de Datos Ziruduv Erazedari"));
            QCOMPARE(db::sesion().ProgramaActivo, QString("PEXPMENU"));
            QVERIFY(procesos() > 0);
            auto* barra = static_cast<tools::fExpMenu*>(m.form())->barraMenu();
            QStringList menus;
            for (QAction* a : barra->actions())
                menus << a->text();
            QCOMPARE(menus, QStringList({"&Maestros", "&Auxiliares", "&Documentos", "&Históricos",
                                         "&Salir"}));
            QVERIFY(m.captura(kSalida + "fExpMenu.png"));
            FormDriver::cuandoAbraModal([&](FormDriver& d) {
                ventana = true;
                titulo = d.form()->windowTitle();
                QCOMPARE(d.texto("Label1", 0), QString("Desde Proveedor"));
                QVERIFY(!d.texto("Key1").isEmpty());
                QCOMPARE(d.texto("Key2"), QString("ZP3"));
                QCOMPARE(d.texto("Nombre2"), QString("PROVEEDOR ZP3"));
                auto* v = static_cast<tools::VentanaExportacion*>(d.form());
                QString propuesto;
                // This hook stands in for the file dialog: it notes the title and proposed name
                // for the check after cmnOk, and returns the temporary path so that the export is
                // written there.
                v->eligeFichero = [&](const QString& t, const QString& p) {
                    propuesto = t + "|" + p;
                    return ruta;
                };
                d.enfoca("Key2");
                // The test relies on X9 not being a supplier. Enter empties Key2 and takes the
                // focus back to Key1, so the next code is typed there without another enfoca.
                d.teclea("X9");
                d.pulsa(Qt::Key_Return);
                QCOMPARE(d.texto("Key2"), QString());
                QCOMPARE(d.foco(), QString("Key1"));
                // Typed in lower case, the code reads back as ZP1. An accepted code moves the
                // focus on to Key2, where the next one is typed.
                d.teclea("zp1");
                d.pulsa(Qt::Key_Return);
                QCOMPARE(d.texto("Key1"), QString("ZP1"));
                QCOMPARE(d.foco(), QString("Key2"));
                d.teclea("zp2");
                d.pulsa(Qt::Key_Return);
                QCOMPARE(d.texto("Key2"), QString("ZP2"));
                QCOMPARE(d.texto("Nombre2"), QString("PROVEEDOR ZP2"));
                QVERIFY(d.captura(kSalida + "FExpFich.png"));
                d.clic("cmnOk");
                QCOMPARE(propuesto, QString("Exportación Prove.vs|Prove.vs"));
                d.clic("cmnSalir");
            });
            // eligeItem returns when the export window has closed, so the check on the next line
            // shows that the menu outlived it.
            static_cast<tools::fExpMenu*>(m.form())->eligeItem("MaePro");
            QVERIFY(m.abierto());
            // The history window: its caption and notice.
            FormDriver::cuandoAbraModal([&](FormDriver& d) {
                QCOMPARE(d.form()->windowTitle(), QString("Exportación del Histórico de Cobros"));
                QVERIFY(d.captura(kSalida + "FExpHis.png"));
                d.cierra();
            });
            static_cast<tools::fExpMenu*>(m.form())->eligeItem("HisCob");
            FormDriver::cuandoAbraModal([&](FormDriver& d) {
                QCOMPARE(d.texto("Label1", 0), QString("Desde Almacén"));
                // Label1 is indexed: 0 heads the first range and 2 the second, so this window
                // filters by warehouse and by article reference.
                QCOMPARE(d.texto("Label1", 2), QString("Desde Referencia"));
                QVERIFY(d.captura(kSalida + "FExpFic2.png"));
                d.cierra();
            });
            static_cast<tools::fExpMenu*>(m.form())->eligeItem("MaeAlm");
            FormDriver::cuandoAbraModal([&](FormDriver& d) {
                QCOMPARE(d.form()->windowTitle(), QString("Exportación de Albaranes de Cliente"));
                QCOMPARE(d.texto("Label1", 0), QString("Desde Cliente"));
                QVERIFY(d.captura(kSalida + "FExpDoc.png"));
                d.cierra();
            });
            static_cast<tools::fExpMenu*>(m.form())->eligeItem("DocAlb");
            m.pulsa(Qt::Key_Escape);
        });
        menu->ejecutaEntrada("UtlExp");
        QVERIFY(visto && ventana);
        QCOMPARE(titulo, QString("Exportación de Proveedor"));
        const QByteArray escrito = lee(ruta);
        // Each row ends in CR LF, so two of them mean two rows, ZP1 and ZP2. A range that let ZP3
        // through would give three.
        QCOMPARE(escrito.count("\r\n"), 2);
        QVERIFY(escrito.startsWith("ZP1,") && escrito.contains("\r\nZP2,"));
        QCOMPARE(procesos(), 0.0);
        QCOMPARE(db::sesion().ProgramaActivo, QString());
    }

    // Supplier references: boxes 1 and 2 range the supplier, boxes 3 and 4 the article.
    void referenciasPorProveedor() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        for (const char* p : {"ZP1", "ZP2"})
            alta("Prove", {{"ProCod", p}, {"ProNom", p}});
        for (const char* r : {"ZA1", "ZA2"})
            alta("Articulo", {{"ArtCod", r}, {"ArtNom", r}});
        // Two suppliers by two articles make four rows. Filtering by supplier alone or by article
        // alone would leave two, so the single row expected at the end proves that both ranges
        // apply.
        for (const char* p : {"ZP1", "ZP2"})
            for (const char* r : {"ZA1", "ZA2"})
                alta("RefPro", {{"RefPro", p}, {"RefArt", r}, {"RefRef", QString(p) + r}});
        QTemporaryDir dir;
        const QString ruta = dir.filePath("RefPro.vs");
        // The option is set before the window opens because it decides what FExpFic2 exports: here
        // the first label reads "Desde Proveedor", where the menu's MaeAlm item gave "Desde
        // Almacén".
        db::sesion().OpcionExportar = "Referencia";
        FormDriver d = FormDriver::abre("FExpFic2");
        QCOMPARE(d.texto("Label1", 0), QString("Desde Proveedor"));
        static_cast<tools::VentanaExportacion*>(d.form())->eligeFichero =
            [&](const QString&, const QString& p) { return p == "RefPro.vs" ? ruta : QString(); };
        d.enfoca("Key1");
        d.teclea("zp2");
        d.pulsa(Qt::Key_Return);
        d.teclea("zp2");
        d.pulsa(Qt::Key_Return);
        d.teclea("za2");
        d.pulsa(Qt::Key_Return);
        d.teclea("za2");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Key3"), QString("ZA2"));
        QCOMPARE(d.texto("Nombre4"), QString("ZA2"));
        d.clic("cmnOk");
        // The row comes out as article, supplier, reference, not in the order of the boxes. The
        // zeros are fields that alta left unset, and a comma follows the last field too.
        QCOMPARE(lee(ruta), QByteArray("ZA2,ZP2,ZP2ZA2,0,0,0,0,\r\n"));
        d.cierra();
    }

    // Import window: masters shown at opening; "Clientes" replaced once the deletion is
    // confirmed; the history group refuses until its box is ticked; a bad file changes nothing
    // and is explained; closing unregisters.
    void importaDesdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        const double clientes = num("SELECT COUNT(*) FROM Clientes");
        QTemporaryDir dir;
        const QString ruta = dir.filePath("Clientes.vs");
        // Two customers of the company, written out under new codes.
        {
            QVERIFY(clientes >= 2);
            // The two codes are neighbours in CliCodKey order, so a range from the first to the
            // second exports exactly two customers.
            dao::Recordset c = engine::baseEmpresa().openTable("Clientes");
            c.setIndex("CliCodKey");
            c.moveFirst();
            const QString primero = c["CliCod"].toString();
            c.moveNext();
            const QString segundo = c["CliCod"].toString();
            QVERIFY(
                tools::ExportaTabla("Clientes", "CliCodKey", {{"CliCod", primero, segundo}}, ruta)
                    .creado);
            QByteArray b = lee(ruta);
            // New codes let the later messages name rows the company did not hold before. Matching
            // the comma as well keeps a short code from hitting the start of a longer one: "C1,"
            // is not found in "C10,".
            b.replace(primero.toLatin1() + ",", "N1,").replace(segundo.toLatin1() + ",", "N2,");
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(b);
        }
        const QString malo = dir.filePath("Cobros.vs");
        {
            QFile f(malo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Day 32 and month 13 make the date impossible; the import must name that line, field
            // and value.
            f.write("1,C1,B1,A,     7,32/13/24,\r\n");
        }
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            auto* w = static_cast<tools::fImpor*>(d.form());
            QCOMPARE(w->windowTitle(), QString("Importación de Datos"));
            QVERIFY(d.visible("FrameMae") && !d.visible("FrameAux") && !d.visible("FrameDocOK"));
            QVERIFY(d.visible("Frame1") && !d.visible("Frame2"));
            QVERIFY(d.captura(kSalida + "fImpor.png"));
            QString propuesto;
            // The title decides which file is returned, and propuesto keeps the last title seen.
            // That later shows whether a click on cmnOk got as far as asking for a file.
            w->eligeFichero = [&](const QString& t, const QString&) {
                propuesto = t;
                return t.endsWith("Cobros.vs") ? malo : ruta;
            };
            d.clic("Option1", 0);
            QCOMPARE(d.texto("lblGen"), QString("Importación Fichero de Clientes"));
            d.clic("optBor2");
            QVERIFY(d.visible("Frame2") && !d.marcado("chkSup"));
            d.clic("chkSup");
            QVERIFY(d.captura(kSalida + "fImpor_borrado.png"));
            // The answer is queued before the click because the message box comes up while the
            // click is still being handled.
            cajas.answer(vb::vbOK);
            d.clic("cmnOk");
            QCOMPARE(propuesto, QString("Importación Clientes.vs"));
            QVERIFY2(cajas.contains("Registros importados: 2"), qPrintable(cajas.transcript()));
            QCOMPARE(num("SELECT COUNT(*) FROM Clientes"), 2.0);
            // Back in add mode: the same file again skips both rows and says so.
            QVERIFY(d.marcado("optBor1") && !d.visible("Frame2"));
            cajas.clear();
            cajas.answer(vb::vbOK);
            d.clic("cmnOk");
            QVERIFY2(cajas.contains("Registros no importados: 2"), qPrintable(cajas.transcript()));
            QVERIFY2(cajas.contains("ya existe el registro N1"), qPrintable(cajas.transcript()));

            d.clic("optHis");
            QVERIFY(d.visible("FrameHis") && d.visible("FrameHisOK") && !d.visible("Frame1"));
            d.clic("Option4", 3);
            cajas.clear();
            cajas.answer(vb::vbOK);
            d.clic("cmnOk");
            QVERIFY(cajas.contains("SI Deseo realizar la importación"));
            // The title is still the one from the customers' import, so the refusal came before
            // any file was asked for.
            QVERIFY(propuesto.endsWith("Clientes.vs"));
            d.clic("Check2");
            QVERIFY(d.captura(kSalida + "fImpor_historicos.png"));
            cajas.clear();
            cajas.answer(vb::vbOK);
            d.clic("cmnOk");
            QVERIFY2(cajas.contains("Errores en la importación de datos"),
                     qPrintable(cajas.transcript()));
            QVERIFY2(cajas.contains("Línea 1, campo CobFec, valor «32/13/24»: fecha incorrecta"),
                     qPrintable(cajas.transcript()));

            d.clic("optDoc");
            QVERIFY(d.visible("FrameDoc") && d.visible("FrameDocOK"));
            d.clic("Option3", 4);
            // Picking the document type is enough to change the active program; nothing has been
            // imported yet.
            QCOMPARE(db::sesion().ProgramaActivo, QString("PCABECE"));
            QVERIFY(d.captura(kSalida + "fImpor_documentos.png"));
            d.clic("cmnSalir");
        });
        // Counted before the window opens, as the script above runs inside the call below.
        const double cobros = num("SELECT COUNT(*) FROM Cobros");
        menu->ejecutaEntrada("UtlImpWIN");
        QVERIFY(visto);
        // Had the company started with two customers, the count of 2 after the replacement would
        // prove nothing.
        QVERIFY(clientes != 2.0);
        QCOMPARE(num("SELECT COUNT(*) FROM Cobros"), cobros);
        QCOMPARE(procesos(), 0.0);
        QCOMPARE(db::sesion().ProgramaActivo, QString());
    }

    // The DOS import from its menu entry (an exclusive process): No changes nothing; Yes with
    // the file in place replaces the company and asks for the recovery; closing unregisters.
    void importacionDOSDesdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        QVERIFY(shell::esProcesoExclusivo("PIMPDOS"));
        QDir().mkpath(a.raiz() + "/TMP/BARNOL");
        {
            QFile f(a.raiz() + "/TMP/BARNOL/EXPTLDOS.VS");
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Three lines, matching the "3 de 3" of the final caption. Two end up in Articulo and
            // none in Clientes, which must finish empty. The comma ends the \x03 escape, which
            // would otherwise take in any hex digits after it.
            f.write("12,A1,TORNILLO,F1,ORDINA\r\n12,A2,TUERCA,F1,ORDINA\r\n76,\x03,Z1,ZONA\r\n");
        }
        const double clientes = num("SELECT COUNT(*) FROM Clientes");
        QVERIFY(clientes > 0);
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.form()->windowTitle(), QString("Importación de datos MS-DOS"));
            QCOMPARE(db::sesion().ProgramaActivo, QString("PIMPDOS"));
            // Label3 stays hidden until an import has finished, so its appearance further down is
            // the sign of success.
            QVERIFY(!d.visible("Label3"));
            QVERIFY(d.captura(kSalida + "fImpBarnol.png"));
            cajas.answer(vb::vbNo);
            d.clic("cmnOk");
            // Answering No moves the focus to the exit button and leaves the window open, so the
            // same button can be tried again with Yes.
            QCOMPARE(d.foco(), QString("cmnSalir"));
            QCOMPARE(num("SELECT COUNT(*) FROM Clientes"), clientes);
            cajas.answer(vb::vbYes);
            d.clic("cmnOk");
            QVERIFY2(d.visible("Label3"), qPrintable(cajas.transcript()));
            QCOMPARE(d.texto("Label2", 1), QString("Registros importados: 3 de 3 líneas"));
            QVERIFY(d.captura(kSalida + "fImpBarnol_final.png"));
            d.clic("cmnSalir");
        });
        menu->ejecutaEntrada("UtlImpDOS");
        QVERIFY(visto);
        QVERIFY2(
            cajas.contains("¿Desea continuar con la importación de los datos del programa MS-DOS?"),
            qPrintable(cajas.transcript()));
        QCOMPARE(num("SELECT COUNT(*) FROM Clientes"), 0.0);
        QCOMPARE(num("SELECT COUNT(*) FROM Articulo"), 2.0);
        QCOMPARE(procesos(), 0.0);
        QCOMPARE(db::sesion().ProgramaActivo, QString());
    }
};

QTEST_MAIN(TestIntercambioMenu)
#include "test_intercambio_menu.moc"
