// The purge, series deletion, VAT adaptation, VAT notice and code change windows as a user
// runs them: opened from their menu entries, typed into box by box, pictured, and their
// process registration gone however they close.

#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"
#include "tools/FCboIva2012.h"
#include "tools/fRecup.h"

namespace {

// Works the tool windows through their menu entries in a started application, then checks the
// tables with SQL. Each test starts the application as supervisor, adds the rows it needs and
// registers a handler before opening an entry, because the window is modal and control comes back
// only when it closes. The handler types, clicks, takes a picture and closes the window. Around
// the menu entries, the number of process rows counted beforehand has to be the same again
// afterwards. The forms are registered once, in initTestCase, before any test opens one.
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/tools/";

void alta(const QString& tabla, const QVariantMap& valores) {
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    rs.addNew();
    // The blank record is prepared before the given values are set, so the values passed in have
    // the last word.
    engine::NuevoRegistroVacio(rs);
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) rs.setValue(it.key(), it.value());
    rs.update();
}
qint64 cuenta(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = engine::baseEmpresa().openRecordset(sql, p, dao::RecordsetType::Snapshot);
    // No row counts as 0, the same as a count of zero.
    return r.eof() ? 0 : r.value(0).toLongLong();
}
// The user's process rows in the registry (the principal menu's own left out).
qint64 procesos() {
    return cuenta("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex <> 'MENU'",
                  {db::sesion().UsuarioActual});
}
// Tab leaves the box, and that is when the password is judged. The tests read the result from the
// focus: it is back in SupPass after a refusal and on the next control after an acceptance.
void clave(FormDriver& d, const QString& texto) {
    d.enfoca("SupPass");
    d.teclea(texto);
    d.pulsa(Qt::Key_Tab);
}
void clicFila(forms::Rejilla* r, int fila, int columna = 1) {
    // The position is worked out in viewport coordinates from the cell's own rectangle, so the row
    // has to be in view for the click to reach it.
    QTest::mouseClick(r->viewport(), Qt::LeftButton, {},
                      r->visualRect(r->model()->index(fila, columna)).center());
}
// Fills SalVen1 to SalVen12 and SalCos1 to SalCos12 with zero, a year's row without any movement,
// so that the customer still turns up in the search for obsolete ones.
QVariantMap saldoCero(const QString& ano, const QString& cod) {
    QVariantMap m{{"SalAno", ano}, {"SalPre", "C"}, {"SalCod", cod}};
    for (int i = 1; i <= 12; ++i) {
        m.insert(QString("SalVen%1").arg(i), 0.0);
        m.insert(QString("SalCos%1").arg(i), 0.0);
    }
    return m;
}

}  // namespace

class TestHerramientasMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        tools::registraFormularios();
        QDir().mkpath(kSalida);
    }

    void clientesObsoletos() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        for (const char* c : {"K1", "K2"}) {
            alta("Clientes", {{"CliCod", c}, {"CliNom", QString("CLIENTE ") + c}, {"CliPais", "N"}, {"CliCriterio", "N"}});
            alta("SalAnu", saldoCero("2020", c));
        }
        // The rows were added after the menu had started, so its entries are worked out again
        // before one is asked for.
        menu->refrescaDisponibles();
        QVERIFY(menu->accionMenu("UltVarObsCli")->isEnabled());
        const qint64 antes = procesos();
        // Set inside the handler and checked after the entry returns. Without it a window that
        // never opened would pass, since none of the checks in the handler would run.
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.form()->windowTitle(), QString("Control de Clientes Obsoletos"));
            QCOMPARE(d.texto("Ano1"), QString("1990"));
            QCOMPARE(d.texto("Ano2"), QString::number(db::sesion().EjercicioActual.toInt()));
            QVERIFY(!d.visible("FrameEti") && !d.visible("Frame1"));
            // While the window is open the user has exactly one process row more; the check after
            // the entry returns wants it gone.
            QCOMPARE(procesos(), antes + 1);
            // A year that is not four digits is refused before searching.
            d.escribe("Ano1", "90");
            d.clic("cmnBusca");
            QVERIFY(cajas.contains("Los años deben tener cuatro cifras"));
            d.escribe("Ano1", "1990");
            d.pulsa(Qt::Key_Return);
            d.clic("cmnBusca");
            QVERIFY(d.visible("FrameEti"));
            QCOMPARE(d.foco(), QString("Puntear"));
            auto* r = d.control<forms::Rejilla>("dbgPrecios");
            QCOMPARE(r->numeroFilas(), 2);
            // The first key in the grid only gives it the focus; the next one ticks, once.
            r->setFocus();
            r->setFilaActual(0);
            QTest::keyClick(r, Qt::Key_Space);
            QCOMPARE(cuenta("SELECT COUNT(*) FROM EtiArt WHERE EtiPun <> 0"), 0);
            QTest::keyClick(r, Qt::Key_Space);
            QCOMPARE(cuenta("SELECT COUNT(*) FROM EtiArt WHERE EtiPun <> 0"), 1);
            // A click on the second row ticks it; on the first, unticks it.
            clicFila(r, 1);
            clicFila(r, 0);
            // Two counts are needed: the first shows that K2 is ticked, the second that nothing
            // else is. K1 had been ticked with the space bar, so the click on its row took the
            // tick away.
            QCOMPARE(cuenta("SELECT COUNT(*) FROM EtiArt WHERE EtiPun <> 0 AND EtiCli = 'K2'"), 1);
            QCOMPARE(cuenta("SELECT COUNT(*) FROM EtiArt WHERE EtiPun <> 0"), 1);
            // Sorting by the customer column, descending.
            r->setColumnaActual(r->indiceColumna("EtiCli"));
            d.clic("Ordena2");
            // With K1 and K2 in the list, K2 in the first row is what shows the descending order.
            QCOMPARE(r->valor(0, "EtiCli").toString(), QString("K2"));
            // The deletion: the password with another case is refused.
            d.clic("Anular");
            QVERIFY(d.visible("Frame1"));
            clave(d, a.claveSupervisor.toUpper());
            QCOMPARE(d.foco(), QString("SupPass"));
            // The button is pressed with the refused password still standing, and both customers
            // have to survive it.
            d.clic("Anular2");
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod IN ('K1','K2')"), 2);
            clave(d, a.claveSupervisor);
            QCOMPARE(d.foco(), QString("Anular2"));
            QVERIFY(d.captura(kSalida + "FObsCli.png"));
            d.clic("Anular2");
            // Only the ticked K2 goes. K1 was in the list but not ticked, so it stays on file and
            // is the one row left in the grid.
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod IN ('K1','K2')"), 1);
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod = 'K2'"), 0);
            QVERIFY(!d.visible("Frame1"));
            QCOMPARE(r->numeroFilas(), 1);
            // Esc in the grid: back to the first year, the list hidden.
            r->setFocus();
            QTest::keyClick(r, Qt::Key_Escape);
            QCOMPARE(d.foco(), QString("Ano1"));
            QVERIFY(!d.visible("FrameEti"));
            d.pulsaBoton("Toolbar1", 8);
        });
        menu->ejecutaEntrada("UltVarObsCli");
        QVERIFY(visto);
        QCOMPARE(procesos(), antes);
    }

    void articulosYDocumentos() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "CLIENTE UNO"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        // A pending customer order dated 4 May 2020, which lies between the default dates of the
        // documents window, so the search finds it without any typing.
        alta("Cabece", {{"CabTip", "C"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                        {"CabPer", "C1"}, {"CabNum", "000001"}, {"CabFec", QDate(2020, 5, 4)},
                        {"CabTot", 12.5}});
        menu->refrescaDisponibles();
        const qint64 antes = procesos();
        bool art = false, doc = false;
        // A handler serves one opening, so this test registers one for each of its two windows.
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            art = true;
            QCOMPARE(d.form()->windowTitle(), QString("Control de Articulos Obsoletos"));
            d.clic("cmnBusca");
            QVERIFY(d.visible("FrameEti"));
            d.clic("Anular");
            QVERIFY(d.visible("BorArt"));
            QVERIFY(d.captura(kSalida + "FObsArt.png"));
            // The window is closed with the deletion panel still open, and its process row has to
            // go in that case too.
            d.cierra();
        });
        menu->ejecutaEntrada("UltVarObsArt");
        QVERIFY(art);
        QCOMPARE(procesos(), antes);
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            doc = true;
            QCOMPARE(d.texto("Fecha1"), QString("01/01/90"));
            // The default end is the last day of the previous year with a two-digit year: in 2025
            // the box would read 31/12/24.
            QCOMPARE(d.texto("Fecha2"),
                     "31/12/" + QString::number(QDate::currentDate().year() - 1).right(2));
            // Customer orders: the second tab searches with the dates as typed.
            d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
            auto* r = d.control<forms::Rejilla>("TDBGrid2");
            QCOMPARE(r->numeroFilas(), 1);
            // The order carries only the code C1, so the name shown here has been looked up in
            // Clientes.
            QCOMPARE(r->valor(0, "AuxEmpNom").toString(), QString("CLIENTE UNO"));
            QVERIFY(d.captura(kSalida + "FObsDoc.png"));
            // A wrong date is refused.
            d.escribe("Fecha1", "31/02/20");
            d.clic("cmnBusca");
            QVERIFY(cajas.contains("¡¡¡ FECHA INCORRECTA !!!"));
            d.pulsaBoton("Toolbar1", 8);
        });
        menu->ejecutaEntrada("UltVarObsDoc");
        QVERIFY(doc);
        QCOMPARE(procesos(), antes);
    }

    void borradoDeSeries() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        alta("Series", {{"SerCod", "Q"}, {"SerNom", "SERIE Q"}, {"SerRF", "N"}});
        alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "Q"},
                        {"CabPer", "C1"}, {"CabNum", "000001"}, {"CabFec", QDate(2020, 5, 4)}});
        menu->refrescaDisponibles();
        const qint64 antes = procesos();
        // The archive is made beside the company's database, so the paths checked below start from
        // that folder.
        const QString carpeta = QFileInfo(db::sesion().RutaBaseEmpresa).path() + "/";
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.form()->windowTitle(), QString("BORRADO DE SERIES DE DOCUMENTOS"));
            // The series box stays closed until the password has been accepted.
            QVERIFY(!d.habilitado("SeriePan"));
            clave(d, a.claveSupervisor);
            QCOMPARE(d.foco(), QString("SeriePan"));
            // The series is typed in lower case and Return turns it into the stored code Q, with
            // its name beside it.
            d.teclea("q");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("SeriePan"), QString("Q"));
            QCOMPARE(d.texto("NomSerie"), QString("SERIE Q"));
            d.enfoca("Confirma");
            // The confirmation phrase in lower case is not accepted: the focus goes back to the
            // series and the document is still there.
            d.teclea("seblpn pkwju");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QString("SeriePan"));
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece WHERE CabSer = 'Q'"), 1);
            // A packing that fails (a folder where the archive goes): nothing is deleted.
            const QString obstaculo = carpeta + db::sesion().EmpresaActual + "OLDQ.zip";
            // The inner folder keeps the obstacle from being empty, so the name can't be freed by
            // deleting a file or removing an empty folder, and the packing has to fail.
            QDir().mkpath(obstaculo + "/x");
            d.escribe("Confirma", "SEBLPN PKWJU");
            d.pulsa(Qt::Key_Return);
            QVERIFY2(cajas.contains("No se ha podido obtener la copia de seguridad de la serie"),
                     qPrintable(cajas.transcript()));
            // Both the document and the series row must still exist, which shows that the copy is
            // made before anything is deleted.
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece WHERE CabSer = 'Q'"), 1);
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Series WHERE SerCod = 'Q'"), 1);
            // Once the obstacle is gone the second attempt can write its archive under the same
            // name.
            QVERIFY(QDir(obstaculo).removeRecursively());
            // The password again, then the series and the confirmation.
            QCOMPARE(d.foco(), QString("SupPass"));
            clave(d, a.claveSupervisor);
            // This is typed without choosing a box: accepting the password has already put the
            // focus in SeriePan.
            d.teclea("Q");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("NomSerie"), QString("SERIE Q"));
            d.escribe("Confirma", "SEBLPN PKWJU");
            QVERIFY(d.captura(kSalida + "FBorSer.png"));
            d.pulsa(Qt::Key_Return);
            QVERIFY2(cajas.contains("SERIE ELIMINADA"), qPrintable(cajas.transcript()));
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece WHERE CabSer = 'Q'"), 0);
            QCOMPARE(cuenta("SELECT COUNT(*) FROM Series WHERE SerCod = 'Q'"), 0);
            // After a deletion the window is ready for another series, but it asks for the
            // password again.
            QCOMPARE(d.foco(), QString("SupPass"));
            QVERIFY(d.texto("SeriePan").isEmpty());
            d.cierra();
        });
        menu->ejecutaEntrada("UtlVarSer");
        QVERIFY(visto);
        // The packed archive and the database it was made from both stay on disk after the window
        // closes.
        QVERIFY(QFile::exists(carpeta + db::sesion().EmpresaActual + "OLDQ.mdb"));
        QVERIFY(QFile::exists(carpeta + db::sesion().EmpresaActual + "OLDQ.zip"));
        QCOMPARE(procesos(), antes);
    }

    void adaptacionIva() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // The rate has to start at 18 with a surcharge of 4, otherwise the adaptation would have
        // nothing to raise to 21.
        engine::baseEmpresa().execute("UPDATE Iva SET IvaPor = 18, IvaRec = 4 WHERE IvaCod = 'ORDINA'");
        // The document and its line belong to NOHAY, a customer that is not on file, and are dated
        // after 1 September 2012. The run has to change the line's rate and also create the
        // missing customer.
        alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                        {"CabPer", "NOHAY"}, {"CabNum", "000001"}, {"CabFec", QDate(2012, 9, 4)}});
        alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", "NOHAY"},
                       {"HisDoc2", "000001"}, {"HisLin", "ALB"}, {"HisFec", QDate(2012, 9, 4)},
                       {"HisIva", 18.0}});
        menu->refrescaDisponibles();
        const qint64 antes = procesos();
        QString final, listado;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            QCOMPARE(d.form()->windowTitle(), QString("ADAPTACION DE LOS NUEVOS PORCENTAJES DE IVA 2012"));
            QCOMPARE(d.texto("Label1", 3), db::sesion().RutaBaseEmpresa);
            // The report opens while cmnOk is still being handled, so its handler is registered
            // before the click. Without it the report would stay open and the click would not
            // return.
            FormDriver::cuandoAbraModal([&](FormDriver& v) {
                listado = static_cast<reports::CRXI*>(v.form())->windowTitle();
                v.cierra();
            });
            d.clic("cmnOk");
            // The text is copied out of the window because it is compared after the window has
            // closed.
            final = d.texto("frLabel", 0);
            QVERIFY(d.captura(kSalida + "FCboIva2012.png"));
            d.clic("cmnSalir");
        });
        menu->ejecutaEntrada("UltVarIva2012");
        QCOMPARE(final, QString("Proceso realizado correctamente"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisIva = 21 AND HisDoc2 = '000001'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod = 'NOHAY'"), 1);
        QCOMPARE(procesos(), antes);
        // The session's shared customer recordset has to be open when the process ends, ready for
        // whatever uses it next.
        QVERIFY(db::sesion().rsClientes.isOpen());

        // This window is only opened, pictured and closed; its process is not run.
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            QCOMPARE(d.form()->windowTitle(), QString("ADAPTACION DE LOS NUEVOS PORCENTAJES DE IVA"));
            QVERIFY(d.captura(kSalida + "fCboIva.png"));
            d.cierra();
        });
        menu->ejecutaEntrada("UltVarIva");
        QCOMPARE(procesos(), antes);

        // The notice, as the principal window shows it in the second half of August 2012.
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            QCOMPARE(d.form()->windowTitle(), QString("AVISO NUEVOS PORCENTAJES DE IVA"));
            // Only the first 39 characters are compared, the exact length of the expected opening.
            QCOMPARE(d.texto("Label1", 7).left(39), QString("Antes de pasar el proceso de adaptación"));
            QVERIFY(d.captura(kSalida + "FAvisoIva.png"));
            d.clic("cmnSalir");
        });
        QVERIFY(forms::abreFormulario("FAvisoIva", true));
    }

    void cambioDeCodigos() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        alta("Clientes", {{"CliCod", "000123"}, {"CliNom", "CLIENTE VIEJO"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                        {"CabPer", "000123"}, {"CabNum", "000001"}, {"CabFec", QDate(2020, 5, 4)}});
        menu->refrescaDisponibles();
        const qint64 antes = procesos();
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.form()->windowTitle(), QString("Cambio de Códigos de Ficheros"));
            // Both frames are closed at first; a wrong password leaves Frame2 closed and the right
            // one opens it.
            QVERIFY(!d.habilitado("FrameMae") && !d.habilitado("Frame2"));
            clave(d, "mala");
            QCOMPARE(d.foco(), QString("SupPass"));
            QVERIFY(!d.habilitado("Frame2"));
            clave(d, a.claveSupervisor);
            QVERIFY(d.habilitado("Frame2"));
            QVERIFY(d.marcado("Option1", 0));
            d.enfoca("Codigo1");
            d.teclea("000123");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Nombre1"), QString("CLIENTE VIEJO"));
            d.escribe("Codigo2", "000999");
            // Answers are queued before the click, because the questions come up while cmnOK is
            // being handled.
            cajas.answer(vb::vbYes);
            cajas.answer(vb::vbYes);
            d.clic("cmnOK");
            QCOMPARE(d.texto("lblMsg"), QString("Proceso finalizado. Realize la Recuperación de datos."));
            QVERIFY(d.captura(kSalida + "fTrasCod.png"));
            // The same code again, now on file: refused.
            d.escribe("Codigo1", "000999");
            // The trailing blank matters here: 000999 with and without it counts as the same code,
            // so the change is refused.
            d.escribe("Codigo2", "000999 ");
            cajas.answer(vb::vbYes);
            cajas.answer(vb::vbYes);
            d.clic("cmnOK");
            QVERIFY(cajas.contains("Los Códigos Inicial y Final son iguales. No hay proceso a realizar"));
            d.cierra();
        });
        menu->ejecutaEntrada("UltVarTrasCod");
        QVERIFY(visto);
        // The document has followed its customer to the new code; renaming the customer alone
        // would have left it pointing at 000123.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece WHERE CabPer = '000999'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod = '000999'"), 1);
        QCOMPARE(procesos(), antes);
    }
};

QTEST_MAIN(TestHerramientasMenu)
#include "test_herramientas_menu.moc"
