// The company tool windows as a user works them, each opened from its menu entry: the
// consolidation with its pick list ticked in the grid, the table copy, the company copy, the
// table initialisation with its confirmation frame and its No by default, and the packing
// window (pack, mail through a local SMTP server, unpack behind the supervisor's password).
// Every window leaves no registration of its process behind, whichever way it is left.

#include <QtTest>

#include <QAction>
#include <QListWidget>
#include <QPointer>

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"
#include "support/SmtpSink.h"
#include "tools/HerramientasEmpresa.h"
#include "tools/fConso.h"
#include "tools/fRecup.h"

namespace {

// Folder for the window captures, under a directory given by the build; initTestCase creates it
// before any test saves there.
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/tools/";

db::Sesion& ses() { return db::sesion(); }

// Opens a company's base on a connection of its own, apart from ses().dbEmpresa, so a test can
// look into a company that is not in use. Callers close it when done.
dao::Database abreBase(const QString& codigo) {
    return dao::Database::open(tools::BaseDeEmpresa(codigo), false, false, db::ConexionEmpresa());
}

QVariant valor(const dao::Database& d, const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = d.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.eof() ? QVariant() : r.value(0);
}

// Rows of the user's process registry in the company in use, other than the principal menu's.
int registros() {
    // Looks in whichever company is in use at the time of the call, so after a window has changed
    // company this counts the new one's rows. LisErr also holds rows marked CONSOLIDACION, which
    // are left out here and checked separately in consolidacion.
    return valor(ses().dbEmpresa,
                 "SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisCif <> 'CONSOLIDACION' AND "
                 "LisTex <> 'MENU'",
                 {ses().UsuarioActual})
        .toInt();
}

// Makes a company whose stock is known exactly: a copy of the one in use, emptied of the tables
// that take part in consolidation, with a single Almacen row for article A1. It returns void
// because QVERIFY2 leaves by a bare return.
void nuevaEmpresa(const QString& codigo, double stock) {
    QString error;
    QVERIFY2(tools::CopiaEmpresa(ses().EmpresaActual, codigo, &error), qPrintable(error));
    dao::Database d = abreBase(codigo);
    for (const QString& t : tools::TablasConsolidacion()) d.execute("DELETE * FROM " + t);
    dao::Recordset rs = d.openTable("Almacen");
    rs.addNew();
    rs.setValue("AlmCod", "01");
    rs.setValue("AlmArt", "A1");
    rs.setValue("AlmSAct", stock);
    rs.update();
    d.close();
}

// Runs a menu entry only if the user could, after refreshing which entries are available; a
// missing or disabled one gives false. For a modal window the call comes back once the window has
// closed, so its steps must be set up with FormDriver::cuandoAbraModal beforehand.
bool entra(shell::fMenu* menu, const char* entrada) {
    menu->refrescaDisponibles();
    QAction* a = menu->accionMenu(QLatin1String(entrada));
    if (!a || !a->isEnabled()) return false;
    menu->ejecutaEntrada(QLatin1String(entrada));
    return true;
}

}  // namespace

// Each test starts its own installation with ArranquePrueba, enters as supervisor and works one
// window through FormDriver, while ScriptedMsgBox answers the message boxes and keeps their texts.
class TestHerramientasEmpresaMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The windows are registered before any menu entry is run; the tests then find the open
        // ones by name through forms::formularioAbierto.
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        tools::registraFormularios();
        QDir().mkpath(kSalida);
    }

    void consolidacion() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        const QString origen = ses().EmpresaActual;
        // The three stocks are chosen so that the result shows where it came from: A and B give 5
        // + 7 = 12, while D's own 100 would make 112 if it were added in.
        nuevaEmpresa("A", 5);
        nuevaEmpresa("B", 7);
        nuevaEmpresa("D", 100);

        QVERIFY(entra(menu, "AuxConso"));
        auto* f = static_cast<tools::fConso*>(forms::formularioAbierto("fConso"));
        QVERIFY(f);
        FormDriver d(f, false);
        QCOMPARE(ses().ProgramaActivo, QString("PCONSO"));
        QVERIFY(registros() > 0);
        // The company in use is refused as destination.
        d.escribe("EmpDes", origen.toLower());
        d.pulsa(Qt::Key_Return);
        QVERIFY2(cajas.contains("No se puede consolidar sobre la empresa actualemte activa"),
                 qPrintable(cajas.transcript()));
        QCOMPARE(d.foco(), QString("EmpDes"));
        // Typed in small letters: its name, then Enter on the button builds the list.
        d.escribe("EmpDes", "d");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.texto("EmpNom").isEmpty());
        QCOMPARE(d.foco(), QString("cmnOk"));
        d.pulsa(Qt::Key_Return);
        forms::Rejilla* g = f->rejilla();
        QVERIFY(g->isVisible());
        QStringList lista;
        for (int i = 0; i < g->numeroFilas(); ++i) lista << g->valor(i, "LisEmp").toString();
        // The destination D is absent from its own pick list, while the company that was in use is
        // offered. The order matters too, as rows 0 and 1 are ticked below as A and B.
        QCOMPARE(lista, (QStringList{"A", "B", origen}));
        // The column is found by field name, so the ticks do not depend on the order of the grid's
        // columns.
        const int marca = g->indiceColumna("LisMar");
        QVERIFY(g->escribeCelda(0, marca, true));
        QVERIFY(g->escribeCelda(1, marca, true));
        QVERIFY(d.captura(kSalida + "fConso.png"));
        d.clic("cmnSeguir");
        QVERIFY2(!cajas.contains("no se ha realizado"), qPrintable(cajas.transcript()));
        // The destination in use, consolidated; the window's registration gone.
        QCOMPARE(ses().EmpresaActual, QString("D"));
        // 12 is A's 5 plus B's 7: D's former 100 has been replaced, not added to, and the unticked
        // company contributes nothing.
        QCOMPARE(valor(ses().dbEmpresa, "SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A1'").toDouble(), 12.0);
        // D is now the company in use, so this counts the registrations there.
        QCOMPARE(registros(), 0);
        QCOMPARE(d.foco(), QString("cmnSalir"));
        QVERIFY(d.captura(kSalida + "fConso_final.png"));
        d.clic("cmnSalir");
        QVERIFY(!forms::formularioAbierto("fConso"));
        QCOMPARE(ses().ProgramaActivo, QString());
        // The pick list was built while this company was in use, so its base is opened apart to
        // check that no CONSOLIDACION rows stay behind in it.
        dao::Database o = abreBase(origen);
        QCOMPARE(valor(o, "SELECT COUNT(*) FROM LisErr WHERE LisCif = 'CONSOLIDACION'").toInt(), 0);
        o.close();

        // Nothing ticked: no company changed, the destination in use all the same.
        QVERIFY(entra(menu, "AuxConso"));
        f = static_cast<tools::fConso*>(forms::formularioAbierto("fConso"));
        FormDriver d2(f, false);
        d2.escribe("EmpDes", "B");
        // The first Enter accepts the code and moves to the button, the second presses the button
        // and builds the list.
        d2.pulsa(Qt::Key_Return);
        d2.pulsa(Qt::Key_Return);
        QVERIFY(f->rejilla()->isVisible());
        d2.clic("cmnSeguir");
        QCOMPARE(ses().EmpresaActual, QString("B"));
        // B keeps its own 7 although it was the destination, and D below keeps the 12 of the first
        // consolidation: with nothing ticked no stock is emptied or summed.
        QCOMPARE(valor(ses().dbEmpresa, "SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A1'").toDouble(), 7.0);
        dao::Database dd = abreBase("D");
        QCOMPARE(valor(dd, "SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A1'").toDouble(), 12.0);
        dd.close();
        // Esc in the box closes it; no registration left.
        d2.enfoca("EmpDes");
        d2.pulsa(Qt::Key_Escape);
        QVERIFY(!forms::formularioAbierto("fConso"));
        QCOMPARE(registros(), 0);
    }

    void copiaTablas() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        const QString origen = ses().EmpresaActual;
        // B is made before the three customers are added below, so it does not hold them and the
        // copy has something to bring.
        nuevaEmpresa("B", 1);
        ses().dbEmpresa.execute("DELETE * FROM Clientes");
        for (const char* c : {"C1", "C2", "C3"}) {
            dao::Recordset rs = ses().dbEmpresa.openTable("Clientes");
            rs.addNew();
            rs.setValue("CliCod", QLatin1String(c));
            rs.setValue("CliPais", "N");
            rs.setValue("CliCriterio", "N");
            rs.update();
        }
        // Starts at -1 so that it also fails the later check for more than 0 if the window's steps
        // stop before reading it.
        int registrosDentro = -1;
        bool visto = false;
        // Set up before the menu entry is run, because the window is modal and entra does not
        // return until it closes. A failed check inside leaves only this lambda, and `visto`
        // proves afterwards that it ran at all.
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.form()->windowTitle(), QString("Copiar datos entre empresas"));
            QCOMPARE(d.texto("EmpCod1"), origen);
            QVERIFY(d.marcado("optAnexa"));
            QVERIFY(d.texto("Label1", 3).contains("se anexarán"));
            auto* lista = d.control<forms::RejillaFija>("flxTablas");
            // Row 6 is the customers' table, with its number of rows in column 2; the three are
            // those added above.
            QCOMPARE(lista->texto(6, 1), QString("Fichero de Clientes"));
            QCOMPARE(lista->texto(6, 2), QString("3"));
            QCOMPARE(lista->texto(27, 1), QString("Historico Facturas Anuales"));
            // Read while the window is open, since the registration has to be gone by the time
            // entra returns.
            registrosDentro = registros();
            // Another origin becomes the company in use, the window registered there.
            d.escribe("EmpCod1", "b");
            d.pulsa(Qt::Key_Return);
            // Changing the origin changes the company in use, and the counts in the list follow: 0
            // customers in B, 3 again once the first company is back.
            QCOMPARE(ses().EmpresaActual, QString("B"));
            QVERIFY(registros() > 0);
            QCOMPARE(lista->texto(6, 2), QString("0"));
            QCOMPARE(d.foco(), QString("EmpCod2"));
            d.escribe("EmpCod1", origen);
            d.pulsa(Qt::Key_Return);
            QCOMPARE(ses().EmpresaActual, origen);
            QCOMPARE(lista->texto(6, 2), QString("3"));
            // Enter on the origin, the destination typed in small letters.
            d.pulsaEn("EmpCod1", Qt::Key_Return);
            QCOMPARE(d.foco(), QString("EmpCod2"));
            // The focus is already on the destination, so this types the origin's own code there
            // in small letters; OK must still see the two as the same company.
            d.teclea(origen.toLower());
            d.pulsa(Qt::Key_Return);
            d.clic("cmnOk");
            QVERIFY(cajas.contains("Las empresas de origen y destino deben tener distinto codigo"));
            d.escribe("EmpCod2", "b");
            d.pulsa(Qt::Key_Return);
            QVERIFY(!d.texto("EmpNom2").isEmpty());
            // Switches from adding rows to replacing them; the explanatory label has to change
            // with it, from "se anexarán" to "serán sustituidos".
            d.clic("optCop");
            QVERIFY(d.texto("Label1", 3).contains("serán sustituidos"));
            lista->setCurrentCell(6, 1);
            QVERIFY(d.captura(kSalida + "fCopTbl.png"));
            // The answers are queued before the click because the questions come up during it. A
            // question with no answer queued gets its default button.
            cajas.answer(vb::vbYes).answer(vb::vbYes);
            d.clic("cmnOk");
            // The number of rows copied, the three customers of the origin.
            QCOMPARE(d.texto("Label1", 9), QString("3"));
            QCOMPARE(d.foco(), QString("cmnSalir"));
            d.clic("cmnSalir");
        });
        QVERIFY(entra(menu, "UtlVarCop"));
        QVERIFY(visto);
        QVERIFY(registrosDentro > 0);
        QCOMPARE(registros(), 0);
        // The company in use is the origin again, so B is opened apart to count what arrived.
        // Exactly 3 is the result of a replacing copy.
        dao::Database b = abreBase("B");
        QCOMPARE(valor(b, "SELECT COUNT(*) FROM Clientes").toInt(), 3);
        b.close();
    }

    void copiaEmpresa() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        const QString origen = ses().EmpresaActual;
        const QString nombre = valor(ses().dbEmpresas, "SELECT EmpNom FROM Empresas WHERE EmpCod = ?",
                                     {origen}).toString();
        // This window is not modal: entra returns with it open, and the test drives it directly
        // instead of through cuandoAbraModal.
        QVERIFY(entra(menu, "AuxCopEmp"));
        forms::FormBase* f = forms::formularioAbierto("fCopEmp");
        QVERIFY(f);
        FormDriver d(f, false);
        QVERIFY(registros() > 0);
        d.pulsaEn("EmpCod1", Qt::Key_Return);
        QCOMPARE(d.foco(), QString("EmpCod2"));
        // Enter on the origin proposes a name for the copy, the origin's own name with "COPIA " in
        // front.
        QCOMPARE(d.texto("EmpNom2"), "COPIA " + nombre);
        // A code with path characters has to be refused, since the code also names the company's
        // folder under the data folder.
        d.teclea("../x");
        d.pulsa(Qt::Key_Return);
        // Both questions are answered Yes, so it is the check of the code and not a No that stops
        // the copy. These answers are used up here: the next attempt gets the default button.
        cajas.answer(vb::vbYes).answer(vb::vbYes);
        d.clic("cmnOk");
        QVERIFY2(cajas.lastPrompt().contains("El código de empresa sólo admite"), qPrintable(cajas.transcript()));
        QVERIFY(forms::formularioAbierto("fCopEmp"));
        QVERIFY(!QFileInfo::exists(a.carpetaDatos() + "/x"));
        // The first question answered by its default button (No): nothing.
        d.escribe("EmpCod2", "nueva");
        d.pulsa(Qt::Key_Return);
        d.clic("cmnOk");
        QVERIFY(cajas.calls().last().title == QString("¡¡¡ A T E N C I O N !!!"));
        // No folder means that a No stops the copy before anything is created on disk.
        QVERIFY(!QFileInfo::exists(a.carpetaDatos() + "/NUEVA"));
        QVERIFY(d.captura(kSalida + "fCopEmp.png"));
        cajas.answer(vb::vbYes).answer(vb::vbYes);
        d.clic("cmnOk");
        // A successful copy closes the window by itself and leaves the new company in use, unlike
        // the refused attempts above, after which it stayed open.
        QVERIFY(!forms::formularioAbierto("fCopEmp"));
        QCOMPARE(ses().EmpresaActual, QString("NUEVA"));
        // The name is cut to 50 characters, so a long origin name loses its end once "COPIA " is
        // put in front.
        QCOMPARE(ses().NombreEmpresa, ("COPIA " + nombre).left(50));
        QCOMPARE(registros(), 0);
        QCOMPARE(ses().ProgramaActivo, QString());
    }

    void inicializacion() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // Adds a customer so that the table is not already empty; otherwise the check that No
        // deletes nothing could not tell the two cases apart.
        dao::Recordset rs = ses().dbEmpresa.openTable("Clientes");
        rs.addNew();
        rs.setValue("CliCod", "C1");
        rs.setValue("CliPais", "N");
        rs.setValue("CliCriterio", "N");
        rs.update();
        // Counts taken before the window opens: customers must stay equal after the No, and
        // articles after the customers' table alone is emptied.
        const int articulos = valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Articulo").toInt();
        const int clientes = valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Clientes").toInt();
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.form()->windowTitle(), QString("Inicialización de Tablas"));
            auto* lista = d.control<forms::RejillaFija>("flxTablas");
            // Row 40 stands for the whole company and not for one table; it is picked further
            // down.
            QCOMPARE(lista->texto(40, 1), QString("* * *   T O D A S   * * *"));
            lista->setCurrentCell(6, 1);
            QCOMPARE(d.texto("Label1"), QString("Fichero de Clientes"));
            // This button only brings up the confirmation frame. Nothing is deleted until cmnOk2
            // is pressed and its question answered Yes.
            d.clic("cmnOk");
            QVERIFY(d.visible("Frame1"));
            QCOMPARE(d.texto("Label2", 0), QString("Ha seleccionado inicializar la siguiente tabla:"));
            QVERIFY(d.captura(kSalida + "fIniTbl.png"));
            // Enter on the question: its default button, No.
            d.clic("cmnOk2");
            QCOMPARE(cajas.calls().last().title, QString("Inicialización de Tablas"));
            // A No hides the frame as well, so the next attempt has to start again from cmnOk.
            QVERIFY(!d.visible("Frame1"));
            QCOMPARE(valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Clientes").toInt(), clientes);
            d.clic("cmnOk");
            cajas.answer(vb::vbYes);
            d.clic("cmnOk2");
            QCOMPARE(valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Clientes").toInt(), 0);
            // Only the chosen table is emptied: the articles keep the count taken at the start.
            QCOMPARE(valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Articulo").toInt(), articulos);
            // The list shows the new count without being reopened.
            QCOMPARE(lista->texto(6, 2), QString("0"));
            // The last row: every data of the company.
            lista->setCurrentCell(40, 1);
            d.clic("cmnOk");
            QCOMPARE(d.texto("Label2", 0),
                     QString("Ha seleccionado INICIALIZAR TODOS los datos de la empresa ACTUAL"));
            // One Yes is enough for the whole company too. The articles, untouched by the first
            // run, show that every-table mode went beyond the customers.
            cajas.answer(vb::vbYes);
            d.clic("cmnOk2");
            QVERIFY(cajas.contains("¿DESEA CONTINUAR CON LA INICIALIZACIÓN DE TODAS LAS TABLAS?"));
            QCOMPARE(valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Articulo").toInt(), 0);
            d.clic("cmnLock");
            d.clic("cmnSalir");
        });
        QVERIFY(entra(menu, "UtlVarBor"));
        QVERIFY(visto);
        QCOMPARE(registros(), 0);
        // The session's shared customers recordset must be open again and the base no longer held
        // exclusively; otherwise the program could not go on using Clientes and other stations
        // would stay shut out of the company.
        QVERIFY(ses().rsClientes.isOpen());
        QVERIFY(!dao::Workspace::isHeldExclusively(ses().RutaBaseEmpresa));
    }

    void empaquetado() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        const QString empresa = ses().EmpresaActual;
        // The mail account of the supervisor, pointing at this machine and with no user name or
        // password. The port stored here is replaced below by the one the test server really
        // listens on.
        ses().dbAcceso.execute("UPDATE Usuario SET UseCtaMail = 'yo@empresa.es', UseServerMail = "
                               "'127.0.0.1', UsePort = '25', UseUseMail = '', UseClaMail = '' "
                               "WHERE UseCod = ?",
                               {ses().UsuarioActual});
        SmtpSink::Opciones sinTls;
        // Both test servers work without STARTTLS, so the messages travel as plain SMTP; the
        // second one also refuses a given recipient.
        sinTls.startTls = false;
        SmtpSink sink(sinTls);
        SmtpSink::Opciones rechazo = sinTls;
        rechazo.rechazaDestinatarios = {"nadie@x.es"};
        SmtpSink rechaza(rechazo);
        quint16 puerto = sink.puerto();
        // `puerto` is captured by reference: assigning it later sends the next message to the
        // other server without setting the hook again. The limit of 10 seconds keeps a silent
        // server from holding up the test.
        reports::setAjusteServidorCorreo([&puerto](mail::Servidor& sv) {
            sv.puerto = puerto;
            sv.segundosLimite = 10;
        });
        // The same address goes on all the customers, and the address book below must list it
        // exactly once.
        ses().dbEmpresa.execute("UPDATE Clientes SET CliEMail = 'b@y.es'");
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.texto("EmpCod1"), empresa);
            QVERIFY(d.marcado("optPack"));
            QVERIFY(!d.visible("Peligro") && !d.visible("frmFilesZip"));
            // No sending before a packing.
            d.escribe("txtPara", "a@x.es");
            // With an address filled in, the only thing missing is the archive, so the refusal can
            // be pinned on that.
            d.clic("cmnSend");
            QVERIFY(cajas.lastPrompt().contains("Empaquete primero"));
            d.clic("cmnOk");
            QCOMPARE(d.texto("Mensaje"), QString("Proceso finalizado."));
            const QString zip = d.texto("lblAdjunto");
            QVERIFY(zip.endsWith("/" + empresa + ".zip"));
            QVERIFY(QFileInfo::exists(zip));
            // The address book: the installation's addresses, the chosen ones added.
            d.escribe("txtPara", "a@x.es");
            // The address book is a second modal window opened from the first, so its steps are
            // set up just before the click that opens it.
            FormDriver::cuandoAbraModal([&](FormDriver& l) {
                auto* lista = l.control<QListWidget>("lstDirecciones");
                QVERIFY(lista);
                const auto hallados = lista->findItems("b@y.es", Qt::MatchExactly);
                QCOMPARE(hallados.size(), 1);
                QCOMPARE(lista->findItems("yo@empresa.es", Qt::MatchExactly).size(), 1);
                hallados[0]->setSelected(true);
                QVERIFY(l.captura(kSalida + "fLibreta.png"));
                l.clic("cmnOk");
            });
            d.clic("Libreta");
            // The chosen address is added after the one typed, separated by "; ". The message
            // received below has to split this text back into two recipients.
            QCOMPARE(d.texto("txtPara"), QString("a@x.es; b@y.es"));
            QVERIFY(d.captura(kSalida + "fZipEmp.png"));
            d.clic("cmnSend");
            // Waits for the server to have the message before reading recibidos, whose first
            // element would otherwise not be there.
            QVERIFY2(sink.esperaMensajes(1), qPrintable(cajas.transcript()));
            const auto m = sink.recibidos()[0];
            QCOMPARE(m.para, (QStringList{"a@x.es", "b@y.es"}));
            const auto leido = SmtpSink::leeMensaje(m.datos);
            QCOMPARE(leido.cabecera("subject"), "Datos Ziruduv Erazedari: " + empresa);
            QVERIFY(leido.texto.contains("Fichero empaquetado de la empresa: "));
            QCOMPARE(leido.adjuntos.size(), 1);
            QCOMPARE(leido.adjuntos[0].nombre, empresa + ".zip");
            // A server that refuses: its reason shown.
            puerto = rechaza.puerto();
            d.escribe("txtPara", "nadie@x.es");
            d.clic("cmnSend");
            QVERIFY2(cajas.lastPrompt().startsWith("No se ha podido enviar el mensaje: "),
                     qPrintable(cajas.transcript()));
            // 550 is the SMTP reply for a refused mailbox; the server's own answer has to reach
            // the user inside the message box.
            QVERIFY2(cajas.lastPrompt().contains("550"), qPrintable(cajas.lastPrompt()));

            // Unpacking: two questions, then the supervisor's password.
            ses().dbEmpresa.execute("DELETE * FROM Articulo");
            cajas.answer(vb::vbYes).answer(vb::vbNo);
            d.clic("optDes");
            QVERIFY(d.marcado("optPack"));  // No to the second question: back to packing
            QVERIFY(!d.visible("Peligro"));
            cajas.answer(vb::vbYes).answer(vb::vbYes);
            d.clic("optDes");
            QVERIFY(d.visible("Peligro"));
            QCOMPARE(d.foco(), QString("SupPass"));
            d.teclea("mal");
            d.pulsa(Qt::Key_Return);
            // A wrong password leaves the list of archives hidden; only the supervisor's brings it
            // up.
            QVERIFY(!d.visible("frmFilesZip"));
            d.escribe("SupPass", a.claveSupervisor);
            d.pulsa(Qt::Key_Return);
            QVERIFY(d.visible("frmFilesZip"));
            // OK is pressed with no archive chosen, which must ask for one instead of unpacking.
            d.clic("cmnOk");
            QVERIFY2(cajas.lastPrompt().contains("Debe seleccionar un fichero a desempaquetar."), qPrintable(cajas.transcript() + " / " + d.texto("lblFich") + " / " + d.texto("Mensaje")));
            auto* lista = d.control<QListWidget>("FilesZip");
            // The one archive listed is the one packed earlier in this same window.
            QCOMPARE(lista->count(), 1);
            d.enfoca("FilesZip");
            lista->setCurrentRow(0);
            QCOMPARE(d.texto("lblFich"), empresa + ".zip");
            // Only the form of the date is checked, such as 05/03/2024 09:07, because the value
            // depends on when the test runs.
            QVERIFY(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$").match(d.texto("ModifDate")).hasMatch());
            QVERIFY(d.captura(kSalida + "fZipEmp_desempaquetar.png"));
            d.clic("cmnOk");
            QCOMPARE(d.texto("Mensaje"), QString("Proceso finalizado."));
            d.clic("cmnSalir");
        });
        QVERIFY(entra(menu, "UtlVarZip"));
        // The hook holds a reference to the local `puerto`, so it is taken out before the checks
        // below, any of which could return from the test.
        reports::setAjusteServidorCorreo({});
        QVERIFY(visto);
        QVERIFY(valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Articulo").toInt() > 0);
        QCOMPARE(registros(), 0);
        QCOMPARE(ses().ProgramaActivo, QString());
    }
};

QTEST_MAIN(TestHerramientasEmpresaMenu)
#include "test_herramientas_empresa_menu.moc"
