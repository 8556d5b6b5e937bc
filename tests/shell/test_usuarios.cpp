// The users window, the supervisor check and the rights applied to the principal window, on an
// installed data folder with the demo company open (signed on as the supervisor).

#include "MenuDePrueba.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/mail/ClaveCorreo.h"
#include "shell/Permisos.h"
#include "shell/Supervisor.h"
#include "shell/fUserNew.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"
#include "support/SmtpSink.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace shell;

namespace {

// The tree node of a menu caption ("&Clientes"); the tree shows it without its "&".
QTreeWidgetItem* nodo(QTreeWidget* arbol, const QString& caption) {
    // The caption is given as the menu writes it, so "&Clientes" is looked for as "Clientes". The
    // walk goes from parent to children in tree order and stops at the first match; where two
    // items share a caption, the upper one is returned. The result is nullptr when nothing
    // matches.
    const QString mostrado = QString(caption).remove('&');
    for (QTreeWidgetItemIterator it(arbol); *it; ++it)
        if ((*it)->text(0) == mostrado) return *it;
    return nullptr;
}

// A missing row and a null field both come back as a null QVariant. Asking for "UseCod" therefore
// tells whether the user exists. A new snapshot is opened on every call, so the value is the one
// stored at that moment.
QVariant campoUsuario(const QString& codigo, const QString& campo) {
    dao::Recordset q = db::sesion().dbAcceso.openRecordset(
        "SELECT * FROM Usuario WHERE UseCod = ?", {codigo}, dao::RecordsetType::Snapshot);
    return q.eof() ? QVariant() : q[campo].value();
}

// Counts by walking the rows to the end; `p` fills the "?" marks of `sql` in order. No rows gives
// 0.
int filasDe(const QString& sql, const QVariantList& p) {
    dao::Recordset q = db::sesion().dbAcceso.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    int n = 0;
    for (; !q.eof(); q.moveNext()) ++n;
    return n;
}

}  // namespace

// init and cleanup give each test its own company and principal window, so users and denials left
// by one do not reach the next. Inside a test, m_emp->cierra() followed by abre() with another
// code changes who is signed on.
class TestUsuarios : public QObject {
    Q_OBJECT

    std::unique_ptr<EmpresaPrueba> m_emp;
    // Becomes null by itself if the window is destroyed earlier, and then the delete in cleanup
    // does nothing.
    QPointer<forms::FormularioMdi> m_principal;

    // Types a new password twice in NewPass, as the user confirms it.
    static void claveNueva(FormDriver& d, const QString& clave) {
        // The first Enter keeps the entry and asks for it again; the second compares. Nothing is
        // stored until "cmnOk" is clicked.
        d.escribe("NewPass", clave);
        d.pulsa(Qt::Key_Return);
        d.escribe("NewPass", clave);
        d.pulsa(Qt::Key_Return);
    }
    // Creates a user through the window, signed on as whoever is signed on now.
    void creaUsuario(const QString& codigo, const QString& clave) {
        // Made before the window because the first Enter on a new password raises a message; the
        // transcript also explains a failed creation.
        ScriptedMsgBox cajas;
        FormDriver d(new fUserNew);
        d.escribe("UseCod", codigo);
        d.pulsa(Qt::Key_Return);
        d.escribe("UseNom", "Usuario " + codigo);
        claveNueva(d, clave);
        d.clic("cmnOk");
        // On failure this leaves the helper but not the test that called it, which runs on already
        // marked as failed.
        QVERIFY2(!campoUsuario(codigo, "UseCod").isNull(), qPrintable(cajas.transcript()));
        d.cierra();
    }

private slots:
    void init() {
        // Failed passwords are counted outside any window or company, so wrong entries made by one
        // test would otherwise count towards the lock in the next.
        ReiniciaIntentosClave();
        m_emp = std::make_unique<EmpresaPrueba>();
        m_principal = new forms::FormularioMdi("fMenu");
        // AplicaPermisosMenu takes no window, yet its effect is read from this menu bar, so the
        // bar must be filled before a test applies rights.
        prueba::llenaMenu(m_principal->barraMenu());
        m_principal->show();
    }
    void cleanup() {
        // Windows a test left open are closed and gone before their frame.
        for (forms::FormBase* f : forms::formulariosAbiertos())
            if (f != m_principal) f->descargar();
        // A deletion put off with deleteLater waits for the event loop. Sending those events now
        // destroys the closed windows while the frame and the company still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_principal;
        m_emp.reset();
    }

    void supervisorDesbloquea() {
        // The stored hash comes back as text, and ClaveCorrecta takes it as its second argument.
        const QString h = CompruebaSupervisor();
        QVERIFY(!h.isEmpty());
        QVERIFY(!h.contains(EmpresaPrueba::kClaveSupervisor));  // only a hash is stored
        QVERIFY(ClaveCorrecta(EmpresaPrueba::kClaveSupervisor, h));
        QVERIFY(!ClaveCorrecta("SUPERVISOR", h));

        // A protected window: the box unlocks its part only with the right password.
        auto* f = new forms::FormBase("FBorSer");
        auto* caja = forms::passwordBox("SupPass");
        auto* campo = forms::textBox("SerCod");
        // Adding the boxes to a layout set on `f` makes them children of the window. This comes
        // before ProtegeConSupervisor, which is given the window and the action but not the box.
        auto* v = new QVBoxLayout(f);
        v->addWidget(caja);
        v->addWidget(campo);
        campo->setEnabled(false);
        ProtegeConSupervisor(f, [f] {
            // Enabled first, because a disabled box cannot take the focus.
            f->habilita("SerCod", true);
            f->foco("SerCod");
        });
        FormDriver d(f);
        d.escribe("SupPass", "otra");
        d.pulsa(Qt::Key_Tab);
        // Lets the event loop run, so that a focus change posted while leaving the box has taken
        // place before it is checked.
        QTest::qWait(20);
        QVERIFY(!campo->isEnabled());
        QCOMPARE(d.foco(), QString("SupPass"));
        // A refused entry is wiped and the focus returns, so the next try starts from an empty
        // box.
        QVERIFY(caja->text().isEmpty());
        d.escribe("SupPass", EmpresaPrueba::kClaveSupervisor);
        d.pulsa(Qt::Key_Tab);
        QTest::qWait(20);
        QVERIFY(campo->isEnabled());
        QCOMPARE(d.foco(), QString("SerCod"));
        QCOMPARE(caja->echoMode(), QLineEdit::Password);

        // Repeated failures lock the check, the right password included.
        ScriptedMsgBox cajas;
        // The failure that reaches kMaxIntentosClave is the last of this loop; the next call is
        // refused although its password is right.
        for (int i = 0; i < kMaxIntentosClave; ++i) QVERIFY(!ClaveCorrecta("mala", h));
        QVERIFY(!ClaveCorrecta(EmpresaPrueba::kClaveSupervisor, h));
        QVERIFY(cajas.contains("Demasiados intentos fallidos"));
        // The lock lies in the count and not in the hash: the same password and `h` fail before
        // this call and pass after it.
        ReiniciaIntentosClave();
        QVERIFY(ClaveCorrecta(EmpresaPrueba::kClaveSupervisor, h));
    }

    void usuarioNuevoYSusClaves() {
        ScriptedMsgBox cajas;
        FormDriver d(new fUserNew);
        // The window opens on the signed-on user. Writing another code and pressing Enter moves it
        // to that user, or to a blank record if there is none.
        QCOMPARE(d.texto("UseCod"), QString("VUDEDU"));
        d.escribe("UseCod", "ANA");
        d.pulsa(Qt::Key_Return);
        // ANA has no row yet, so there is no current password to ask for and nothing to delete.
        QVERIFY(!d.habilitado("UsePass"));
        QVERIFY(!d.habilitado("cmnBorrar"));
        QCOMPARE(d.texto("UsePort"), QString("25"));
        d.escribe("UseNom", "Ana Garcia");

        // Without a confirmed password nothing is saved.
        d.clic("cmnOk");
        QVERIFY(campoUsuario("ANA", "UseCod").isNull());
        d.escribe("NewPass", "uno(1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(cajas.contains("Teclee de nuevo la clave para confirmarla"));
        d.escribe("NewPass", "otra");
        d.pulsa(Qt::Key_Return);
        QVERIFY(d.texto("NewPass").isEmpty());  // a different entry: try again
        d.clic("cmnOk");
        QVERIFY(campoUsuario("ANA", "UseCod").isNull());
        // One entry is enough here because the first is still held. The sequence is "uno(1"
        // (kept), "otra" (differs, box emptied, nothing confirmed), "uno(1" (matches the kept
        // one), and now "cmnOk" saves.
        d.escribe("NewPass", "uno(1");
        d.pulsa(Qt::Key_Return);
        d.escribe("UseCtaMail", "ana@empresa.es");
        d.escribe("UseClaMail", "correo-secreto");
        d.clic("cmnOk");

        const QString guardada = campoUsuario("ANA", "UsePass").toString();
        QVERIFY(!guardada.isEmpty() && !guardada.contains("uno(1"));
        QVERIFY(ClaveCorrecta("uno(1", guardada));
        // toString() turns a null field into an empty text, so this accepts either form.
        QCOMPARE(campoUsuario("ANA", "UseEmp").toString(), QString());
        QCOMPARE(campoUsuario("ANA", "UseEst").toString(), QString());
        QCOMPARE(campoUsuario("ANA", "UseCtaMail").toString(), QString("ana@empresa.es"));
        // The mail password is kept off the users table.
        QCOMPARE(campoUsuario("ANA", "UseClaMail").toString(), QString());
        // The mail password is read back by user code through its own function.
        QCOMPARE(mail::leeClaveCorreo("ANA"), QString("correo-secreto"));
        QVERIFY(!d.habilitado("cmnOk"));
        d.captura(APP_TEST_OUTPUT_DIR "/shell/fUserNew.png");
        d.cierra();
    }

    void cambioDeClaveExigeLaActual() {
        creaUsuario("LUIS", "vieja");
        // LUIS is created while the supervisor is signed on. Reopening the same company under his
        // code then makes him the user that the new window starts with.
        m_emp->cierra();
        m_emp->abre("PRUEBA", "LUIS");  // LUIS signs on: no supervisor authority
        ScriptedMsgBox cajas;
        FormDriver d(new fUserNew);
        QCOMPARE(d.texto("UseCod"), QString("LUIS"));
        QVERIFY(d.habilitado("UsePass"));
        // The new password box sends him back to the current one first.
        d.enfoca("NewPass");
        QTest::qWait(20);
        QCOMPARE(d.foco(), QString("UsePass"));
        d.escribe("UsePass", "mala");
        d.pulsa(Qt::Key_Tab);
        QTest::qWait(20);
        // A wrong current password keeps the focus in UsePass, so the new one cannot be typed yet.
        QCOMPARE(d.foco(), QString("UsePass"));
        d.escribe("UsePass", "vieja");
        d.pulsa(Qt::Key_Tab);
        QTest::qWait(20);
        claveNueva(d, "nueva");
        d.clic("cmnOk");
        // The row is read again, so this proves that the new password was stored and not just
        // accepted by the window.
        QVERIFY(ClaveCorrecta("nueva", campoUsuario("LUIS", "UsePass").toString()));
        d.cierra();
    }

    // A user with denials sees those captions disabled; he cannot lift them himself.
    void denegacionesYSupervisor() {
        creaUsuario("ANA", "clave");
        {
            // The block ends the supervisor's window and message script before ANA signs on. The
            // later script starts empty, so the prompt found in it comes from her session.
            ScriptedMsgBox cajas;
            FormDriver d(new fUserNew);
            d.escribe("UseCod", "ANA");
            d.pulsa(Qt::Key_Return);
            QVERIFY(d.habilitado("frmPermisos"));  // the supervisor is signed on
            auto* arbol = d.control<QTreeWidget>("twPermisos");
            QTreeWidgetItem* clientes = nodo(arbol, "&Clientes");
            QVERIFY(clientes);
            // Image 1 is an allowed caption and 2 a denied one.
            QCOMPARE(fUserNew::ImagenNodo(clientes), 1);
            static_cast<fUserNew*>(d.form())->ClicNodo(clientes);
            QCOMPARE(fUserNew::ImagenNodo(clientes), 2);
            // "a&Gentes" names two items: one click denies the caption, a second allows it.
            QTreeWidgetItem* agentes = nodo(arbol, "a&Gentes");
            // Clicks are written to Autoriza at once, without "cmnOk". The row is keyed by
            // caption, so the two items share one: the count goes to 1 with this click and back to
            // 0 with the next.
            static_cast<fUserNew*>(d.form())->ClicNodo(agentes);
            QCOMPARE(filasDe("SELECT * FROM Autoriza WHERE Caption = ?", {"a&Gentes"}), 1);
            static_cast<fUserNew*>(d.form())->ClicNodo(agentes);
            QCOMPARE(filasDe("SELECT * FROM Autoriza WHERE Caption = ?", {"a&Gentes"}), 0);
            d.cierra();
        }

        m_emp->cierra();
        m_emp->abre("PRUEBA", "ANA");
        AplicaPermisosMenu();
        QStringList deshabilitados;
        // Entries without an action are passed over before their state is read.
        for (const ElementoMenu& e : RecorreMenu(m_principal->barraMenu()))
            if (e.accion && !e.accion->isEnabled()) deshabilitados << e.nombre;
        // The single denial left, "&Clientes", disables three items, since rights go by caption
        // and not by item name. The list follows the order in which RecorreMenu visits the bar.
        QCOMPARE(deshabilitados, QStringList({"ArcMaeCli", "LisEstCli", "LisOrdCli"}));
        QVERIFY(db::sesion().AccesoContable);

        // Signed on as ANA: the tree, ChkTotal and ChkConta need the supervisor's password.
        ScriptedMsgBox cajas;
        FormDriver d(new fUserNew);
        auto* f = static_cast<fUserNew*>(d.form());
        QVERIFY(!d.habilitado("frmPermisos"));
        auto* arbol = d.control<QTreeWidget>("twPermisos");
        f->ClicNodo(nodo(arbol, "&Clientes"));
        QVERIFY(cajas.contains("clave del supervisor"));
        // Still the one row made by the supervisor: the refused click neither removed it nor added
        // another.
        QCOMPARE(filasDe("SELECT * FROM Autoriza WHERE UseCod = ?", {"ANA"}), 1);
        d.control<QCheckBox>("ChkConta")->click();
        // The click is undone on screen and the stored right stays as it was.
        QVERIFY(!d.marcado("ChkConta"));
        QVERIFY(AccesoContableDe(db::sesion().dbAcceso, "ANA", "PRUEBA"));

        d.escribe("SupPass", EmpresaPrueba::kClaveSupervisor);
        d.pulsa(Qt::Key_Tab);
        QTest::qWait(20);
        // The password authorises this window; the signed-on user is still ANA.
        QVERIFY(f->Autorizado());
        QVERIFY(d.habilitado("frmPermisos"));
        // With authority the same click lifts the denial, taking her rows from 1 to 0.
        f->ClicNodo(nodo(arbol, "&Clientes"));
        QCOMPARE(filasDe("SELECT * FROM Autoriza WHERE UseCod = ?", {"ANA"}), 0);
        // A marked ChkConta means that accounting is withheld, so marking it makes
        // AccesoContableDe false.
        d.control<QCheckBox>("ChkConta")->click();
        QVERIFY(!AccesoContableDe(db::sesion().dbAcceso, "ANA", "PRUEBA"));
        d.cierra();
    }

    // The tree shows the captions as the menu does, without their accelerator marks.
    void arbolSinMarcasDeAcelerador() {
        FormDriver d(new fUserNew);
        auto* arbol = d.control<QTreeWidget>("twPermisos");
        // With an empty tree the loop below would pass without checking anything.
        QVERIFY(arbol->topLevelItemCount() > 0);
        for (QTreeWidgetItemIterator it(arbol); *it; ++it)
            QVERIFY2(!(*it)->text(0).contains('&'), qPrintable((*it)->text(0)));
        QVERIFY(nodo(arbol, "&Archivos"));
        d.cierra();
    }

    // A user created by someone other than the supervisor gets no more rights than his creator.
    void usuarioNuevoHeredaDenegacionesDelCreador() {
        creaUsuario("ANA", "clave");
        GrabaAutorizacion(db::sesion().dbAcceso, "ANA", "PRUEBA", "&Clientes", "ArcMaeCli", true);
        // A denial in a company that is not open, to show that the creator's denials are copied
        // for other companies too.
        GrabaAutorizacion(db::sesion().dbAcceso, "ANA", "OTRA", "&Listados", "Lis", true);
        // The final true sets the restriction, the opposite sense to AccesoContableDe, which then
        // answers false.
        RestriccionContable(db::sesion().dbAcceso, "ANA", "PRUEBA", true);
        m_emp->cierra();
        m_emp->abre("PRUEBA", "ANA");
        creaUsuario("BEA", "clave");
        QCOMPARE(filasDe("SELECT * FROM Autoriza WHERE UseCod = ? AND EmpCod = ? AND Caption = ?",
                         {"BEA", "PRUEBA", "&Clientes"}),
                 1);
        QCOMPARE(filasDe("SELECT * FROM Autoriza WHERE UseCod = ? AND EmpCod = ? AND Caption = ?",
                         {"BEA", "OTRA", "&Listados"}),
                 1);
        QVERIFY(!AccesoContableDe(db::sesion().dbAcceso, "BEA", "PRUEBA"));
        // The supervisor's new users start free.
        m_emp->cierra();
        m_emp->abre("PRUEBA", "VUDEDU");
        creaUsuario("CARLOS", "clave");
        QCOMPARE(filasDe("SELECT * FROM Autoriza WHERE UseCod = ?", {"CARLOS"}), 0);
        QVERIFY(AccesoContableDe(db::sesion().dbAcceso, "CARLOS", "PRUEBA"));
    }

    void restriccionTotalDeshabilitaTodo() {
        creaUsuario("PEPE", "clave");
        {
            FormDriver d(new fUserNew);
            d.escribe("UseCod", "PEPE");
            d.pulsa(Qt::Key_Return);
            d.control<QCheckBox>("ChkTotal")->click();
            // Marking ChkTotal is seen at once in the tree: the top node "&Archivos" turns to the
            // denied image.
            QVERIFY(fUserNew::ImagenNodo(
                        nodo(d.control<QTreeWidget>("twPermisos"), "&Archivos")) == 2);
            d.cierra();
        }
        m_emp->cierra();
        m_emp->abre("PRUEBA", "PEPE");
        AplicaPermisosMenu();
        // Menus count as well as their entries; separators are left out because they carry no
        // right.
        for (const ElementoMenu& e : RecorreMenu(m_principal->barraMenu()))
            if (e.tipo != ElementoMenu::Tipo::Separador) QVERIFY2(!e.accion->isEnabled(), qPrintable(e.nombre));
    }

    void borrarUsuarios() {
        creaUsuario("LUIS", "clave");
        ScriptedMsgBox cajas;
        FormDriver d(new fUserNew);
        auto* f = static_cast<fUserNew*>(d.form());
        // Written in small letters and without Enter: Borrar reads the box itself, and its message
        // shows the code in capitals.
        d.escribe("UseCod", "vudedu");
        f->Borrar();
        QCOMPARE(cajas.lastPrompt(), QString("El ususario VUDEDU no puede ser borrado"));
        m_emp->cierra();
        // The window stays open while the user changes, so Borrar has to look up who is signed on
        // each time it runs.
        m_emp->abre("PRUEBA", "LUIS");
        d.escribe("UseCod", "luis");
        f->Borrar();
        QCOMPARE(cajas.lastPrompt(), QString("El ususario activo no puede ser borrado"));
        m_emp->cierra();
        m_emp->abre("PRUEBA", "VUDEDU");

        AccesoContableDe(db::sesion().dbAcceso, "LUIS", "PRUEBA");
        GrabaAutorizacion(db::sesion().dbAcceso, "LUIS", "PRUEBA", "&Zonas", "ArcMaeZon", true);
        d.escribe("UseCod", "LUIS");
        d.pulsa(Qt::Key_Return);
        // The answer is set before Borrar because the question is asked inside that call. "No"
        // must leave the row in place.
        cajas.answer(vb::vbNo);
        f->Borrar();
        QVERIFY(!campoUsuario("LUIS", "UseCod").isNull());
        cajas.answer(vb::vbYes);
        f->Borrar();
        QVERIFY(campoUsuario("LUIS", "UseCod").isNull());
        // Deleting a user also takes his denials and company rights, so a later user with the same
        // code does not inherit them.
        QCOMPARE(filasDe("SELECT * FROM Autoriza WHERE UseCod = ?", {"LUIS"}), 0);
        QCOMPARE(filasDe("SELECT * FROM Permiso WHERE PerCod = ?", {"LUIS"}), 0);
        // After the deletion the window shows the default port of a new user again.
        QCOMPARE(d.texto("UsePort"), QString("25"));
        d.cierra();
    }

    void correoDePrueba() {
        SmtpSink::Opciones o;
        // No user or password is set on this server, so plain mail without a login is accepted.
        o.startTls = false;
        SmtpSink sink(o);
        ScriptedMsgBox cajas;
        FormDriver d(new fUserNew);
        d.escribe("UseCtaMail", "supervisor@empresa.es");
        d.escribe("UseServerMail", "127.0.0.1");
        // The port is known once the server is running, so it is read from there and typed in.
        d.escribe("UsePort", QString::number(sink.puerto()));
        // The test message uses what is in the boxes now; nothing has been saved with "cmnOk". The
        // account is both sender and recipient.
        static_cast<fUserNew*>(d.form())->EnviaCorreoPrueba();
        QVERIFY(sink.esperaMensajes(1));
        QCOMPARE(cajas.lastPrompt(),
                 QString("Compruebe en su programa de Correo que ha recibido un mensaje prueba."));
        const auto r = sink.recibidos()[0];
        QCOMPARE(r.de, QString("supervisor@empresa.es"));
        QCOMPARE(r.para, QStringList({"supervisor@empresa.es"}));
        // The raw message is parsed first, so the subject and text are compared as a mail reader
        // would show them.
        const auto leido = SmtpSink::leeMensaje(r.datos);
        QCOMPARE(leido.cabecera("subject"), QString("Prueba de Correo"));
        QCOMPARE(leido.texto, QString("Prueba de Correo. Enviado por supervisor@empresa.es Usando "
                                      "SMPT: 127.0.0.1 por el puerto: %1")
                                  .arg(sink.puerto()));

        // A server that wants a login but offers no encryption: the password is not sent and
        // the message says why.
        SmtpSink::Opciones o2;
        o2.usuario = "supervisor";
        o2.clave = "buena";
        o2.startTls = false;
        SmtpSink conLogin(o2);
        // The same window goes on: address and account stay from the first message, and the new
        // port leads to the second server.
        d.escribe("UsePort", QString::number(conLogin.puerto()));
        d.escribe("UseUseMail", "supervisor");
        d.escribe("UseClaMail", "buena");
        static_cast<fUserNew*>(d.form())->EnviaCorreoPrueba();
        QVERIFY(cajas.lastPrompt().contains("no admite conexión cifrada"));
        // Not even an attempt was made, so the password did not reach the server.
        QVERIFY(conLogin.intentosLogin().isEmpty());
        QCOMPARE(conLogin.recibidos().size(), 0);
        d.cierra();
    }
};

// Creates the QApplication that the widgets need and runs the private slots, with init and cleanup
// around each test. The moc file is included below because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_MAIN(TestUsuarios)
#include "test_usuarios.moc"
