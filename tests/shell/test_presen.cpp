// The sign-on window: the password rule, unknown and active users, the limit on tries, a
// missing data folder, and leaving without signing on.

#include "db/Claves.h"
#include "db/Compartidas.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"
#include "shell/Configuracion.h"
#include "shell/fPresen.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace shell;

namespace {

// Adds a user straight into Acceso.mdb.
void agregaUsuario(const QString& carpeta, const QString& codigo, const QString& clave,
                   const QString& estado = {}, const QString& empresa = {}) {
    // Loads the installation's passwords into the session, so it comes before the connection
    // string is built.
    db::LeeClavesInstalacion();
    dao::Database d =
        dao::Database::open(carpeta + "/Acceso.mdb", {.connect = db::ConexionAcceso()});
    dao::Recordset rs = d.openTable("Usuario");
    rs.addNew();
    rs["UseCod"] = codigo;
    rs["UseNom"] = "Usuario " + codigo;
    // A user without a password keeps an empty field; the empty text is not enciphered.
    rs["UsePass"] = clave.isEmpty() ? QString() : db::CifraClaveUsuario(clave);
    rs["UseEst"] = estado;
    rs["UseEmp"] = empresa;
    rs.update();
}

}  // namespace

class TestPresen : public QObject {
    Q_OBJECT

    std::unique_ptr<ArranquePrueba> m_a;
    // Set to null by a test once the window has closed itself, because cleanup() deletes whatever
    // is still here and would otherwise delete it twice.
    fPresen* m_p = nullptr;

    void abre() {
        m_p = new fPresen;
        QVERIFY(m_p->Carga());
        m_p->mostrar();
    }

private slots:
    // Runs before every test and every data row, so each starts from a new installation. The users
    // cover three cases: ANA with a password and a company, LUIS without a password, EVA already
    // marked active.
    void init() {
        m_a = std::make_unique<ArranquePrueba>();
        QVERIFY(m_a->instala());
        agregaUsuario(m_a->carpetaDatos(), "ANA", "ana123", "", "PRUEBA");
        agregaUsuario(m_a->carpetaDatos(), "LUIS", "");
        agregaUsuario(m_a->carpetaDatos(), "EVA", "eva", "A", "");
        // Comes last because adding the users loads passwords into the session, and the window
        // should start from a fresh one.
        db::reiniciaSesion();
    }
    // The window goes first, while the installation it was loaded from still exists.
    void cleanup() {
        if (m_p) delete m_p;
        m_p = nullptr;
        m_a.reset();
    }

    void reglaDeClave_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("servicio");  // a service password is configured
        QTest::addColumn<bool>("aceptada");
        QTest::newRow("propia") << "ANA" << "ana123" << false << true;
        QTest::newRow("mayusculas distintas") << "ANA" << "ANA123" << false << false;
        QTest::newRow("vacia") << "ANA" << "" << false << false;
        QTest::newRow("sin clave, vacia") << "LUIS" << "" << false << true;
        QTest::newRow("sin clave, texto") << "LUIS" << "x" << false << false;
        // With no service password configured, an empty entry must not pass as equal to the
        // missing one.
        QTest::newRow("sin servicio, vacia al supervisor") << "VUDEDU" << "" << false << false;
        QTest::newRow("servicio, supervisor") << "VUDEDU" << "servicio" << true << true;
        QTest::newRow("servicio, otro usuario") << "ANA" << "servicio" << true << false;
    }
    // Tries each password in three ways: by asking the rule directly, with Enter in the box, and
    // with the button.
    void reglaDeClave() {
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(bool, servicio);
        QFETCH(bool, aceptada);
        ScriptedMsgBox cajas;
        if (servicio) QVERIFY(GrabaClaveServicio("servicio"));
        abre();
        QVERIFY(m_p->SeleccionaUsuario(usuario));
        QCOMPARE(m_p->ClaveAceptada(clave), aceptada);

        // Enter in the password box and "Aceptar" follow the same rule.
        FormDriver d(m_p, false);
        QVERIFY(ArranquePrueba::eligeUsuario(m_p, usuario));
        d.escribe("txtPas", clave);
        d.pulsa(Qt::Key_Return);
        if (aceptada) {
            // Enter does not sign on by itself: a good password moves the focus to the button, a
            // wrong one empties the box and keeps the focus there.
            QCOMPARE(d.foco(), QString("cmdOk"));
        } else {
            QCOMPARE(d.foco(), QString("txtPas"));
            QCOMPARE(d.texto("txtPas"), QString());
        }
        // Turns null by itself if the window is deleted during the click, so the checks below can
        // ask whether it is still there.
        QPointer<fPresen> p(m_p);
        // Typed again because a refusal has just emptied the box.
        d.escribe("txtPas", clave);
        d.clic("cmdOk");
        if (aceptada) {
            QVERIFY(p.isNull() || p->OK == -1);
            m_p = nullptr;
            QCOMPARE(db::sesion().UsuarioActual, usuario);
            QCOMPARE(db::sesion().AccesoServicio, servicio);
            QCOMPARE(db::sesion().EmpresaActual, QString("PRUEBA"));  // none stored: "PRUEBA"
            QCOMPARE(m_a->campoUsuario(usuario, "UseEst"), QString("A"));
        } else {
            QVERIFY(!p.isNull());
            QCOMPARE(p->OK, 0);
            QCOMPARE(db::sesion().UsuarioActual, QString());
        }
        // Refused rows try twice, by Enter and by button, and must stay below kMaximoIntentos,
        // whose message would be counted here.
        QCOMPARE(cajas.count(), 0);  // a wrong password gives no message
    }

    void limiteDeIntentos() {
        ScriptedMsgBox cajas;
        abre();
        QPointer<fPresen> p(m_p);
        FormDriver d(m_p, false);
        QVERIFY(ArranquePrueba::eligeUsuario(m_p, "ANA"));
        for (int i = 0; i < kMaximoIntentos; ++i) {
            // Checked before every try, the last included, so a window deleted before the limit is
            // reached fails the test.
            QVERIFY(p);
            d.escribe("txtPas", "mal");
            d.pulsa(Qt::Key_Return);
        }
        QVERIFY(cajas.contains(kMsgDemasiadosIntentos));
        // Keeps processing events while it waits, since the window may close only after the key
        // press has returned.
        QTRY_VERIFY(p.isNull() || !p->isVisible());
        m_p = nullptr;
        QVERIFY(!db::sesion().dbAcceso.isOpen());
    }

    void usuarioSuprimido() {
        ScriptedMsgBox cajas;
        abre();
        const QString captura = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/shell/fPresen.png";
        // Saving a picture does not create its folder, so the folder is made first.
        QDir().mkpath(QFileInfo(captura).path());
        QVERIFY(m_p->grab().save(captura));
        // Another workstation deletes the user after the grid was filled.
        {
            dao::Database d = dao::Database::open(m_a->carpetaDatos() + "/Acceso.mdb",
                                                  {.connect = db::ConexionAcceso()});
            d.execute("DELETE * FROM Usuario WHERE UseCod = ?", {"ANA"});
        }
        // The grid still lists ANA, so the choice has to be checked against the table and not
        // against the grid.
        QVERIFY(!m_p->SeleccionaUsuario("ANA"));
        QCOMPARE(cajas.lastPrompt(), QString(kMsgUsuarioSuprimido));
        // Even her right password is refused once the choice has failed.
        QVERIFY(!m_p->ClaveAceptada("ana123"));
    }

    void usuarioActivo() {
        ScriptedMsgBox cajas;
        abre();
        // Answers are queued before the call that shows the box. With No the mark stays "A"; with
        // Yes it is cleared to a single space, not to an empty text, and the sign-on can go on.
        cajas.answer(vb::vbNo);
        QVERIFY(!m_p->SeleccionaUsuario("EVA"));
        QCOMPARE(cajas.lastPrompt(), QString(kMsgUsuarioActivo));
        QCOMPARE(m_a->campoUsuario("EVA", "UseEst"), QString("A"));
        cajas.answer(vb::vbYes);
        QVERIFY(m_p->SeleccionaUsuario("EVA"));
        QCOMPARE(m_a->campoUsuario("EVA", "UseEst"), QString(" "));
        QVERIFY(m_p->ClaveAceptada("eva"));
    }

    // The users database still under the company databases' password is given the access
    // password when the sign-on loads; one under the access password is opened as it is. Either
    // way the users table is open afterwards, and the file then takes only the access password.
    void claveDeAcceso_data() {
        QTest::addColumn<bool>("antigua");
        QTest::newRow("ya la de acceso") << false;
        QTest::newRow("aún la de las empresas") << true;
    }
    void claveDeAcceso() {
        QFETCH(bool, antigua);
        ScriptedMsgBox cajas;
        const QString acceso = m_a->carpetaDatos() + "/Acceso.mdb";
        db::LeeClavesInstalacion();
        const QString claveAcceso = db::sesion().ClaveAcceso;
        const QString claveEmpresa = db::sesion().ClaveBaseEmpresa;
        // The two passwords must differ, or the last check could not tell which of them the file
        // takes.
        QVERIFY(!claveAcceso.isEmpty() && claveAcceso != claveEmpresa);
        if (antigua) {
            // Changing a database password needs the file opened exclusively, and it is closed
            // again before the window opens it.
            dao::Database d = dao::Database::open(acceso, {.exclusive = true, .connect = db::ConexionAcceso()});
            d.newPassword(claveAcceso, claveEmpresa);
            d.close();
        }
        abre();
        QVERIFY(db::sesion().rsUsuario.isOpen());
        QVERIFY(m_p->SeleccionaUsuario("ANA"));
        QVERIFY(m_p->ClaveAceptada("ana123"));
        delete m_p;
        m_p = nullptr;
        // Closes the session's shared databases so that the opens below test the file afresh with
        // each password.
        db::CierraBasesCompartidas();
        QVERIFY(dao::Database::open(acceso, {.connect = ";pwd=" + claveAcceso}).isOpen());
        try {
            dao::Database::open(acceso, {.connect = ";pwd=" + claveEmpresa});
            QFAIL("the company databases' password still opens the users database");
        } catch (const dao::DaoError& e) {
            // The error number matters: a failure for some other reason, such as a missing file,
            // must not pass as a refused password.
            QCOMPARE(e.number(), int(dao::err::WrongPassword));
        }
        QCOMPARE(cajas.count(), 0);
    }

    // A configured folder without Acceso.mdb (chosen by mistake): said so, another one offered;
    // the right one is saved and the sign-on goes on.
    void carpetaSinBaseDeUsuarios() {
        ScriptedMsgBox cajas;
        const QString buena = m_a->carpetaDatos();
        QTemporaryDir equivocada;
        QVERIFY(db::EscribeClaveIni(os::rutaIniVorn(), kClaveDirGes, equivocada.path()));
        QStringList elegidas = {equivocada.path(), buena};
        int preguntas = 0;
        // The chooser holds references to elegidas and preguntas, so it is reset below before they
        // go out of scope. Past the end of the list, value() gives an empty text instead of
        // failing.
        setElectorCarpeta([&](QWidget*) { return elegidas.value(preguntas++); });
        cajas.answer(vb::vbYes).answer(vb::vbYes);
        auto* p = new fPresen;
        QVERIFY2(p->Carga(), qPrintable(cajas.transcript()));
        delete p;
        setElectorCarpeta({});
        // The configured folder is refused and Yes asks for another; the same wrong one is refused
        // and Yes asks again; the second choice is the good one. That makes two boxes and two
        // choices.
        QCOMPARE(preguntas, 2);  // the wrong folder chosen again is refused again
        QCOMPARE(cajas.count(), 2);
        QVERIFY(cajas.calls().first().prompt.contains(QDir::toNativeSeparators(equivocada.path())));
        QVERIFY(cajas.calls().first().prompt.contains("Acceso.mdb"));
        QCOMPARE(db::LeeClaveIni(os::rutaIniVorn(), kClaveDirGes), buena);
        QCOMPARE(db::sesion().CarpetaDatos, buena);
    }

    void salirSinFirmar() {
        ScriptedMsgBox cajas;
        abre();
        QPointer<fPresen> p(m_p);
        FormDriver d(m_p, false);
        d.clic("cmdCancel");
        QTRY_VERIFY(p.isNull() || !p->isVisible());
        m_p = nullptr;
        // Loading the window opened the users database, so leaving has to close it again.
        QVERIFY(!db::sesion().dbAcceso.isOpen());
        QVERIFY(!db::sesion().dbPostal.isOpen());
    }

    // A data folder that is configured but gone: its message, and the program ends.
    void carpetaDatosAusente() {
        ScriptedMsgBox cajas;
        cajas.answer(vb::vbNo);  // no other folder
        // The folder is removed after init() has set it up, so the configuration still points to
        // it.
        QDir(m_a->carpetaDatos()).removeRecursively();
        auto* p = new fPresen;
        QVERIFY(!p->Carga());
        delete p;
        QCOMPARE(cajas.count(), 1);
        QVERIFY2(!cajas.lastPrompt().isEmpty(), qPrintable(cajas.transcript()));
        // The mask keeps the icon bits of the style and drops the buttons: critical with Yes and
        // No is 16 + 4 = 20, and 20 & 0x70 is 16, vbCritical.
        QCOMPARE(cajas.calls().first().style & 0x70, int(vb::vbCritical));
    }

    // The whole start-up with a sign-on left by "Salir": nothing is opened.
    void arranqueSinFirma() {
        ScriptedMsgBox cajas;
        // Registered before the start-up, because the modal sign-on holds up arranca() until
        // something closes it.
        FormDriver::cuandoAbraModal([](FormDriver& d) { d.clic("cmdCancel"); });
        QVERIFY(!m_a->arranca());
        QVERIFY(!db::sesion().dbEmpresa.isOpen());
        QCOMPARE(db::sesion().UsuarioActual, QString());
    }
};

QTEST_MAIN(TestPresen)
#include "test_presen.moc"
