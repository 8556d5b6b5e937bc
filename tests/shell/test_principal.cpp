// The principal window on a fresh installation: start-up through the real sign-on, its menu
// and toolbar, every way out, the layout modes and a screenshot for a person to look at.

#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Ganchos.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/os/Clock.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/MenuPrincipal.h"
#include "shell/Permisos.h"
#include "shell/fAcerca.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

using namespace shell;

namespace {

// A window standing in for one of a later library, to see an entry come alive.
class VentanaPrueba : public forms::FormBase {
public:
    explicit VentanaPrueba(const QString& nombre) : forms::FormBase(nombre) {}
};

// A company database of the installation, opened as the program opens it.
dao::Database abreBaseEmpresa(const ArranquePrueba& a, const QString& fichero) {
    db::LeeClavesInstalacion();
    return dao::Database::open(a.carpetaDatos() + "/PRUEBA/" + fichero,
                               {.connect = db::ConexionEmpresa()});
}

// Starts the program signed on as the supervisor with `ventana` replaced by a stand-in that
// closes at once; returns how many times the start-up opened it.
int abiertasAlArrancar(ArranquePrueba& a, const QString& ventana, fMenu*& menu) {
    int abiertas = 0;
    forms::registraFormulario(ventana, [&abiertas, ventana] {
        ++abiertas;
        auto* v = new VentanaPrueba(ventana);
        QTimer::singleShot(0, v, [v] { v->descargar(); });
        return v;
    });
    ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
    menu = a.arranca();
    forms::olvidaFormulario(ventana);
    return abiertas;
}

}  // namespace

class TestPrincipal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registraFormulariosShell(); }
    void init() { forms::setModoPantalla(1); }

    void arranqueYMenu() {
        ArranquePrueba a;
        QVERIFY2(a.instala(), qPrintable(a.error()));
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        QElapsedTimer t;
        t.start();
        fMenu* menu = a.arranca();
        QVERIFY2(menu, qPrintable(cajas.transcript()));
        QVERIFY(menu->isVisible());
        qInfo() << "start-up to the principal window:" << t.elapsed() << "ms";

        const db::Sesion& s = db::sesion();
        QCOMPARE(s.UsuarioActual, QString("VUDEDU"));
        QCOMPARE(s.EmpresaActual, QString("PRUEBA"));
        QCOMPARE(s.ModoPantalla, 1);
        QVERIFY(s.dbEmpresa.isOpen());
        QVERIFY(menu->windowTitle().startsWith("Ziruduv Erazedari Vorn Soft S.L.  WINDOWS 10  Versión "));
        QCOMPARE(a.campoUsuario("VUDEDU", "UseEst"), QString("A"));
        QCOMPARE(a.filasLisErr("VUDEDU"), 1);  // the user's "MENU" row

        // The menu bar: 8 menus and every entry of the table, by name.
        QCOMPARE(menu->barraMenu()->actions().size(), 8);
        for (const EntradaMenu& e : entradasMenu()) QVERIFY2(menu->accionMenu(e.nombre), e.nombre);
        // The company button and the status bars show the company and the user.
        QVERIFY(menu->findChild<QPushButton*>("Empresa")->text().contains("PRUEBA"));
        QVERIFY(menu->barraEstadoMenu()->textoPanel(2).startsWith("PRUEBA  "));
        QCOMPARE(menu->barraEstadoMenu()->textoPanel(6), QString("VUDEDU"));
        // Without a download address configured there is no check and no message.
        QVERIFY(!menu->findChild<QPushButton*>("WEB")->isEnabled());
        QVERIFY(!menu->comprobador()->enCurso());

        const QString captura = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/shell/fMenu_principal.png";
        QDir().mkpath(QFileInfo(captura).path());
        QVERIFY(menu->grab().save(captura));
        QCOMPARE(cajas.count(), 0);
    }

    void entradasSinVentana() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        fMenu* menu = a.arranca();
        QVERIFY(menu);
        forms::olvidaFormulario("FZonas");
        menu->refrescaDisponibles();
        QAction* zonas = menu->accionMenu("ArcMaeZon");
        QVERIFY(!zonas->isEnabled());
        QVERIFY(!zonas->statusTip().isEmpty());
        // Built-in entries without a window stay usable; the about box is the shell's own.
        QVERIFY(menu->accionMenu("ArcSal")->isEnabled());
        QVERIFY(menu->accionMenu("AyuAce")->isEnabled());

        // The window registers: the entry comes alive and opens it, with its option code.
        forms::registraFormulario("FZonas", [] { return new VentanaPrueba("FZonas"); });
        menu->refrescaDisponibles();
        QVERIFY(zonas->isEnabled());
        db::sesion().ProgramaActivo = "PANTERIOR";
        zonas->trigger();
        QVERIFY(forms::formularioAbierto("FZonas"));
        QCOMPARE(db::sesion().ProcesoActual, QString("GESTIONES DE FICHEROS"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PANTERIOR"));  // entry without a code
        forms::formularioAbierto("FZonas")->descargar();

        forms::registraFormulario("FClien", [] { return new VentanaPrueba("FClien"); });
        menu->refrescaDisponibles();
        menu->ejecutaEntrada("ArcMaeCli");
        QCOMPARE(db::sesion().ProgramaActivo, QString("PCLIEN"));
        forms::olvidaFormulario("FZonas");
        forms::olvidaFormulario("FClien");

        // Document management in a company that has none: the message only.
        db::sesion().GestionDocumental = false;
        menu->ejecutaEntrada("FacDocum");
        QCOMPARE(cajas.lastPrompt(), QString(kMsgSinGestionDocumental));

        // The about box opens as a child window.
        menu->ejecutaEntrada("AyuAce");
        forms::FormBase* acerca = forms::formularioAbierto("fAcerca");
        QVERIFY(acerca);
        QCOMPARE(acerca->texto("sWork"), a.carpetaDatos());
        QVERIFY(!acerca->control<QWidget>("CmnListUsers")->isVisible());
        acerca->descargar();
    }

    void avisosDeActualizacionYAcercaDe() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        fMenu* menu = a.arranca();
        QVERIFY(menu);
        auto* web = menu->findChild<QPushButton*>("WEB");
        emit menu->comprobador()->terminado(false, AvisoVersion::Ninguno);
        QCOMPARE(cajas.lastPrompt(), QString(kMsgSinConexion));
        QVERIFY(!web->isEnabled());
        emit menu->comprobador()->terminado(true, AvisoVersion::Servidor);
        QCOMPARE(cajas.lastPrompt(), QString(kMsgActualizacionServidor));
        QVERIFY(web->isEnabled());
        emit menu->comprobador()->terminado(true, AvisoVersion::Ninguno);
        QVERIFY(!web->isEnabled());
        emit menu->comprobador()->terminado(true, AvisoVersion::Programa);
        QCOMPARE(cajas.lastPrompt(), QString(kMsgActualizacionPrograma));
        QVERIFY(web->isEnabled());

        // The about box refuses the update while another user is marked active.
        db::sesion().dbAcceso.execute(
            "INSERT INTO Usuario (UseCod, UseNom, UseEmp, UseEst) VALUES (?, ?, ?, ?)",
            {"EVA", "Eva Gil", "PRUEBA", "A"});
        cajas.clear();
        menu->ejecutaEntrada("AyuAce");
        forms::FormBase* acerca = forms::formularioAbierto("fAcerca");
        QVERIFY(acerca);
        FormDriver d(acerca, false);
        d.clic("cmnActTelvar");
        QCOMPARE(cajas.count(), 2);
        QCOMPARE(cajas.calls().at(0).prompt, QString("Eva Gil está trabajando en empresa: PRUEBA"));
        QVERIFY(cajas.calls().at(1).prompt.contains("Existen otros usuarios con el programa abierto"));
        QVERIFY(!a.terminado());
        // Declining the download leaves everything as it was.
        db::sesion().dbAcceso.execute("UPDATE Usuario SET UseEst = ' ' WHERE UseCod = 'EVA'");
        cajas.clear();
        cajas.answer(vb::vbNo);
        d.clic("cmnActTelvar");
        QCOMPARE(cajas.lastPrompt(), QString(kMsgDescargarActualizacion));
        QVERIFY(!a.terminado());
        QVERIFY(forms::formularioAbierto("fAcerca"));
        d.clic("cmnOK");
    }

    // "Desbloquear Procesos" enables the document entries again, but a denied one stays off.
    void desbloquearProcesos() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        fMenu* menu = a.arranca();
        QVERIFY(menu);
        for (const char* n : {"FAlba", "FAlbExp", "FFacDir"})
            forms::registraFormulario(n, [n] { return new VentanaPrueba(n); });
        menu->refrescaDisponibles();
        GrabaAutorizacion(db::sesion().dbAcceso, "VUDEDU", "PRUEBA", "facturación &Directa",
                          "FacDir", true);
        for (const char* n : {"FAC", "FacAlb", "FacAlbExp", "FacDir"})
            menu->accionMenu(n)->setEnabled(false);
        menu->ejecutaEntrada("AyuPro");
        QVERIFY(menu->accionMenu("FAC")->isEnabled());
        QVERIFY(menu->accionMenu("FacAlb")->isEnabled());
        QVERIFY(menu->accionMenu("FacAlbExp")->isEnabled());
        QVERIFY(!menu->accionMenu("FacDir")->isEnabled());
        for (const char* n : {"FAlba", "FAlbExp", "FFacDir"}) forms::olvidaFormulario(n);
    }

    // Every way out leaves the user row written, the active mark cleared and no registry row.
    // The shared tables a start-up holds: a users database of an older installation (no mail
    // columns, no port) is brought up to date on the sign-on's handle while the rights' and
    // denials' tables stay open on it, and every users' and postal table is seen in use by
    // another workstation, which can neither drop nor change it.
    void tablasCompartidasAlArrancar() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        db::LeeClavesInstalacion();
        const QString acceso = a.carpetaDatos() + "/Acceso.mdb";
        {
            dao::Database d = dao::Database::open(acceso, {.exclusive = true, .connect = db::ConexionAcceso()});
            for (const char* c : {"UseCtaMail", "UseClaMail", "UseServerMail", "UseUseMail", "UsePort"})
                d.deleteField("Usuario", c);
        }
        db::reiniciaSesion();
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        fMenu* menu = a.arranca();
        QVERIFY2(menu, qPrintable(cajas.transcript()));
        QCOMPARE(a.campoUsuario("VUDEDU", "UseEst"), QString("A"));

        dao::Database otroAcceso = dao::Database::open(acceso, {.connect = db::ConexionAcceso()});
        dao::Recordset u = otroAcceso.openRecordset("SELECT UsePort, UseCtaMail FROM Usuario WHERE UseCod = 'VUDEDU'");
        QCOMPARE(u["UsePort"].toString(), QString("25"));
        QCOMPARE(u["UseCtaMail"].toString(), QString(""));
        u.close();
        dao::Database otroPostal = dao::Database::open(a.carpetaDatos() + "/Postal.mdb");
        const db::Sesion& s = db::sesion();
        const struct {
            const dao::Recordset* rs;
            dao::Database* otro;
            const char* tabla;
        } tablas[] = {
            {&s.rsUsuario, &otroAcceso, "Usuario"},   {&s.rsPermiso, &otroAcceso, "Permiso"},
            {&s.rsAutoriza, &otroAcceso, "Autoriza"}, {&s.rsPostal, &otroPostal, "Postal"},
            {&s.rsEntidades, &otroPostal, "Entidades"}, {&s.rsIBANEX, &otroPostal, "IBANEX"},
        };
        for (const auto& t : tablas) {
            QVERIFY2(t.rs->isOpen(), t.tabla);
            int error = 0;
            try {
                t.otro->deleteTable(t.tabla);
            } catch (const dao::DaoError& e) {
                error = e.number();
            }
            QVERIFY2(error == dao::err::TableInUse, t.tabla);
            QVERIFY2(t.otro->hasTable(t.tabla), t.tabla);
        }
    }

    void salidas_data() {
        QTest::addColumn<QString>("via");
        QTest::newRow("menu Salir") << "ArcSal";
        QTest::newRow("Esc en Escape") << "Escape";
        QTest::newRow("boton Salir") << "Toolbar";
        QTest::newRow("cierre de ventana") << "close";
        QTest::newRow("actualizacion") << "WEB";
    }
    void salidas() {
        QFETCH(QString, via);
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        fMenu* menu = a.arranca();
        QVERIFY(menu);
        FormDriver d(menu, false);
        auto sal = [&] {
            if (via == "ArcSal") menu->accionMenu("ArcSal")->trigger();
            else if (via == "Escape") d.pulsaEn("Escape", Qt::Key_Escape);
            else if (via == "Toolbar") d.pulsaBoton("Toolbar1", "Salir");
            else if (via == "close") menu->close();
            else menu->SalidaActualizacion();
        };
        // Declined: nothing changes, the focus is parked in Escape.
        cajas.answer(vb::vbNo);
        sal();
        QVERIFY(!a.terminado());
        QVERIFY(menu->isVisible());
        QCOMPARE(a.campoUsuario("VUDEDU", "UseEst"), QString("A"));
        if (via != "close") QCOMPARE(d.foco(), QString("Escape"));

        cajas.answer(vb::vbYes);
        sal();
        QVERIFY2(a.terminado(), qPrintable(cajas.transcript()));
        QCOMPARE(a.campoUsuario("VUDEDU", "UseEmp"), QString("PRUEBA"));
        QCOMPARE(a.campoUsuario("VUDEDU", "UseEst").trimmed(), QString());
        QCOMPARE(a.filasLisErr("VUDEDU"), 0);
        QVERIFY(!db::sesion().dbEmpresa.isOpen());
        if (via == "WEB") {
            // No updater beside the test program: the hint about the download page.
            QVERIFY(cajas.contains("RazUreR10.exe"));
            QVERIFY(cajas.calls().first().prompt == QString(kMsgSalirActualizar));
        } else {
            QCOMPARE(cajas.calls().first().prompt, QString(kMsgSalir));
            QCOMPARE(cajas.calls().first().title, QString("Atención"));
            QCOMPARE(vb::defaultAnswer(cajas.calls().first().style), int(vb::vbNo));
        }
    }

    // The 2012 VAT notice shows between 15 and 31 August 2012 only; every series ends marked as
    // carrying VAT, at every start-up.
    void avisoIvaYSeries_data() {
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<bool>("aviso");
        QTest::newRow("14/08/12") << QDate(2012, 8, 14) << false;
        QTest::newRow("15/08/12") << QDate(2012, 8, 15) << true;
        QTest::newRow("31/08/12") << QDate(2012, 8, 31) << true;
        QTest::newRow("01/09/12") << QDate(2012, 9, 1) << false;
    }
    void avisoIvaYSeries() {
        QFETCH(QDate, hoy);
        QFETCH(bool, aviso);
        ArranquePrueba a;
        QVERIFY(a.instala());
        abreBaseEmpresa(a, "gesvornw.mdb").execute("UPDATE Series SET SerIva = '0'");
        db::reiniciaSesion();
        os::RelojFijo reloj(hoy);
        ScriptedMsgBox cajas;
        fMenu* menu = nullptr;
        const int avisos = abiertasAlArrancar(a, "FAvisoIva", menu);
        QVERIFY2(menu, qPrintable(cajas.transcript()));
        QCOMPARE(avisos, aviso ? 1 : 0);
        dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
            "SELECT SerIva FROM Series WHERE SerIva <> '1'");
        QVERIFY(rs.eof());
    }

    // The agenda opens at start-up only for the user's pending entries with today's reminder.
    void recordatoriosDeAgenda_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<int>("dias");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("abre");
        QTest::newRow("sin filas") << "" << 0 << "P" << false;
        QTest::newRow("hoy, pendiente") << "VUDEDU" << 0 << "P" << true;
        QTest::newRow("hoy, hecha") << "VUDEDU" << 0 << "R" << false;
        QTest::newRow("manana") << "VUDEDU" << 1 << "P" << false;
        QTest::newRow("otro usuario") << "ANA" << 0 << "P" << false;
    }
    void recordatoriosDeAgenda() {
        QFETCH(QString, usuario);
        QFETCH(int, dias);
        QFETCH(QString, estado);
        QFETCH(bool, abre);
        ArranquePrueba a;
        QVERIFY(a.instala());
        if (!usuario.isEmpty()) {
            abreBaseEmpresa(a, "Agenda.mdb").execute("INSERT INTO Agenda (EmpCod, UseCod, Privado, Tipo, FecApunte, FecAviso, "
                      "Estado) VALUES (?, ?, ?, ?, ?, ?, ?)",
                      {"PRUEBA", usuario, false, "C", QDate::currentDate(),
                       QDate::currentDate().addDays(dias), estado});
        }
        db::reiniciaSesion();
        ScriptedMsgBox cajas;
        fMenu* menu = nullptr;
        const int abiertas = abiertasAlArrancar(a, "fAgenda", menu);
        QVERIFY2(menu, qPrintable(cajas.transcript()));
        QCOMPARE(abiertas, abre ? 1 : 0);
    }

    // With no company to open the start-up ends with its message, like other opening errors.
    void sinEmpresas() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        {
            dao::Database e = dao::Database::open(a.carpetaDatos() + "/Empresas.mdb");
            e.execute("DELETE FROM Empresas");
        }
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        QVERIFY_THROWS_EXCEPTION(db::FinDelPrograma, a.arranca());
        QVERIFY2(cajas.contains("No hay ninguna empresa"), qPrintable(cajas.transcript()));
    }

    // Leaving the sign-on ends the program with status 0; a start-up error with a non-zero one.
    void codigoDeSalida() {
        {
            ArranquePrueba a;
            QVERIFY(a.instala());
            ScriptedMsgBox cajas;
            FormDriver::cuandoAbraModal([](FormDriver& d) { d.pulsaEn("dbgUse", Qt::Key_Escape); });
            QVERIFY(!a.arranca());
            QCOMPARE(a.codigoSalidaArranque(), 0);
        }
        {
            ArranquePrueba a;
            QVERIFY(a.instala());
            QVERIFY(QFile::remove(a.carpetaDatos() + "/Acceso.mdb"));
            ScriptedMsgBox cajas;
            cajas.answer(vb::vbNo);
            QVERIFY(!a.arranca());
            QCOMPARE(a.codigoSalidaArranque(), 1);
            QVERIFY(cajas.contains("Acceso.mdb"));
        }
    }

    void modoPantalla_data() {
        QTest::addColumn<int>("modo");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::newRow("telvar") << 1 << 15450 << 10920;
        QTest::newRow("telvarxl") << 2 << 20490 << 10920;
    }
    void modoPantalla() {
        QFETCH(int, modo);
        QFETCH(int, ancho);
        QFETCH(int, alto);
        forms::setModoPantalla(modo);
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        fMenu* menu = a.arranca();
        QVERIFY(menu);
        QCOMPARE(db::sesion().ModoPantalla, modo);
        // The twips sizes are outer sizes; the frame takes a few pixels.
        QVERIFY2(qAbs(menu->frameGeometry().width() - ancho / 15) <= 10,
                 qPrintable(QString::number(menu->frameGeometry().width())));
        QVERIFY2(qAbs(menu->frameGeometry().height() - alto / 15) <= 40,
                 qPrintable(QString::number(menu->frameGeometry().height())));
        // Both fit a 1366 x 768 screen less a 40-pixel task bar.
        QVERIFY(menu->frameGeometry().width() <= 1366);
        QVERIFY(menu->frameGeometry().height() <= 728);
        if (modo == 2) {
            const QString captura =
                QStringLiteral(APP_TEST_OUTPUT_DIR) + "/shell/fMenu_principal_xl.png";
            QVERIFY(menu->grab().save(captura));
        }
        forms::setModoPantalla(1);
    }
};

QTEST_MAIN(TestPrincipal)
#include "test_principal.moc"
