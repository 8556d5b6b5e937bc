// The program at the keyboard alone: the sign-on (password, Enter, Enter), the agenda and the
// users window reached from the menu with F10 and the arrows, entries made with Enter
// and Tab, windows closed with Ctrl+F4 and Esc; the toolkit's own dialogs in Spanish, the
// program's icon, and the pictures of the sign-on and of the principal window in both layouts.

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/Aplicacion.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"
#include "shell/fUserNew.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyleHints>
#include <QtTest>

using namespace shell;

namespace {

QString salida(const QString& fichero) {
    const QString ruta = QStringLiteral(APP_TEST_OUTPUT_DIR "/shell/") + fichero;
    QDir().mkpath(QFileInfo(ruta).path());
    return ruta;
}

// Tab until `nombre` has the focus (at most `maximo` presses); false when it never gets it.
bool tabulaHasta(FormDriver& d, const QString& nombre, int maximo = 40) {
    for (int i = 0; i < maximo && d.foco() != nombre; ++i) d.pulsa(Qt::Key_Tab);
    return d.foco() == nombre;
}

// The sign-on by keys: the user's row is current in the grid, Enter goes to the password,
// Enter after it to "Aceptar", Enter there signs on.
void firmaPorTeclas(const QString& clave, const QString& captura = {}) {
    FormDriver::cuandoAbraModal([clave, captura](FormDriver& d) {
        QCOMPARE(d.foco(), QString("dbgUse"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("txtPas"));
        d.teclea(clave);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("cmdOk"));
        if (!captura.isEmpty()) QVERIFY(d.captura(salida(captura)));
        d.pulsa(Qt::Key_Return);
    });
}

// F10 opens the first menu; Right moves along the menu bar to the menu `titulo`; Down walks
// the open menu to the entry with caption `entrada`, and Enter runs it.
void entradaPorTeclas(FormDriver& principal, const QString& titulo, const QString& entrada) {
    principal.pulsa(Qt::Key_F10);
    QTRY_VERIFY(QApplication::activePopupWidget());
    auto abierto = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    for (int i = 0; i < 10 && abierto() && abierto()->title() != titulo; ++i)
        principal.pulsa(Qt::Key_Right);
    QMenu* menu = abierto();
    QVERIFY(menu);
    QCOMPARE(menu->title(), titulo);
    for (int i = 0; i < 30; ++i) {
        if (menu->activeAction() && menu->activeAction()->text() == entrada) break;
        principal.pulsa(Qt::Key_Down);
    }
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), entrada);
    principal.pulsa(Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

// Whether every pixel of a picture has one colour (nothing drawn on it).
bool unSoloColor(const QImage& imagen) {
    const QRgb primero = imagen.pixel(0, 0);
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x)
            if (imagen.pixel(x, y) != primero) return false;
    return true;
}

}  // namespace

class TestTeclado : public QObject {
    Q_OBJECT

    // Signs on by keys, opens the agenda from the menu and adds an entry by keys. Returns the
    // principal window (nullptr after a failed check).
    fMenu* arrancaConAgenda(ArranquePrueba& a, const QString& capturaFirma = {}) {
        auto falla = [](const char* paso) -> fMenu* {
            qWarning() << "arrancaConAgenda:" << paso;
            return nullptr;
        };
        if (!a.instala()) return falla("instalación");
        firmaPorTeclas(a.claveSupervisor, capturaFirma);
        fMenu* menu = a.arranca();
        if (!menu || FormDriver::accionesModalesPendientes() != 0) return falla("firma");
        FormDriver principal(menu, false);
        entradaPorTeclas(principal, "&Archivos", "&aGenda");
        forms::FormBase* agenda = forms::formularioAbierto("fAgenda");
        if (!agenda) return falla("la agenda no se abre");
        FormDriver d(agenda, false);
        // The empty agenda's new-entry line: Enter opens the entry, the code, Enter fills its
        // name, Tab to the description and to "Aceptar", Enter saves.
        if (d.foco() != "dbgAge") return falla("la agenda no empieza en su lista");
        d.pulsa(Qt::Key_Return);
        if (d.foco() != "AgendaCod") return falla("Enter no abre la anotación nueva");
        d.teclea("CLI001");
        d.pulsa(Qt::Key_Return);
        if (d.texto("AgendaNom") != "COMERCIAL LOPEZ, S.L.") return falla("código sin nombre");
        if (!tabulaHasta(d, "Descripcion")) return falla("sin descripción");
        d.teclea("Llamar para confirmar el pedido");
        if (!tabulaHasta(d, "cmnOK")) return falla("sin Aceptar");
        d.pulsa(Qt::Key_Return);
        return menu;
    }

private slots:
    void initTestCase() {
        forms::setModoPantalla(1);
        preparaAplicacion();
        instalaComportamientoFormularios();
        instalaRegistroProcesos();
        registraGestionUsuarios();
        registraFormulariosShell();
    }
    void cleanup() { forms::setModoPantalla(1); }

    void firmaAgendaYUsuariosSinRaton() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        fMenu* menu = arrancaConAgenda(a, "firma.png");
        QVERIFY2(menu, qPrintable(cajas.transcript()));
        dao::Recordset rs = db::sesion().dbAgenda.openRecordset(
            "SELECT AgendaCod, Descripcion, UseCod FROM Agenda");
        QVERIFY(!rs.eof());
        QCOMPARE(rs.value(0).toString(), QString("CLI001"));
        QCOMPARE(rs.value(1).toString(), QString("Llamar para confirmar el pedido"));
        QCOMPARE(rs.value(2).toString(), QString("VUDEDU"));
        rs.close();
        // The window fits a 1366 x 768 screen less its task bar.
        QVERIFY(menu->frameGeometry().width() <= 1366 && menu->frameGeometry().height() <= 728);
        QVERIFY(menu->grab().save(salida("principal_agenda_telvar.png")));

        // Every window carries the program's icon, not the toolkit's.
        const qint64 icono = QApplication::windowIcon().cacheKey();
        QCOMPARE(menu->windowIcon().cacheKey(), icono);
        auto* marco =
            qobject_cast<QMdiSubWindow*>(forms::formularioAbierto("fAgenda")->parentWidget());
        QVERIFY(marco);
        QCOMPARE(marco->windowIcon().cacheKey(), icono);

        // Ctrl+F4 closes the agenda.
        FormDriver principal(menu, false);
        FormDriver agenda(forms::formularioAbierto("fAgenda"), false);
        agenda.pulsa(Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!forms::formularioAbierto("fAgenda"));

        // auXiliares > Usuarios: a new user by keys.
        entradaPorTeclas(principal, "au&Xiliares", "&Usuarios");
        forms::FormBase* usuarios = forms::formularioAbierto("fUserNew");
        QVERIFY(usuarios);
        FormDriver u(usuarios, false);
        QCOMPARE(u.foco(), QString("UseCod"));
        u.pulsa(Qt::Key_A, Qt::ControlModifier);
        u.teclea("BEA");
        u.pulsa(Qt::Key_Return);
        QCOMPARE(u.foco(), QString("UseNom"));
        u.teclea("Beatriz Sanz");
        u.pulsa(Qt::Key_Return);
        QCOMPARE(u.foco(), QString("NewPass"));  // no current password for a new user
        u.teclea("bea1");
        u.pulsa(Qt::Key_Return);
        QVERIFY(cajas.contains("Teclee de nuevo la clave"));
        u.teclea("bea1");
        u.pulsa(Qt::Key_Return);
        QVERIFY(tabulaHasta(u, "cmnOk"));
        u.pulsa(Qt::Key_Return);
        dao::Recordset usu = db::sesion().dbAcceso.openRecordset(
            "SELECT UseNom FROM Usuario WHERE UseCod = ?", {"BEA"});
        QVERIFY2(!usu.eof(), qPrintable(cajas.transcript()));
        QCOMPARE(usu.value(0).toString(), QString("Beatriz Sanz"));
        usu.close();
        QVERIFY(menu->grab().save(salida("principal_usuarios_telvar.png")));
        u.pulsa(Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!forms::formularioAbierto("fUserNew"));

        // The network-control window closes with Esc.
        FormDriver::cuandoAbraModal([](FormDriver& d) {
            QVERIFY(d.captura(salida("FConRed_teclado.png")));
            d.pulsa(Qt::Key_Escape);
        });
        forms::abreFormulario("FConRed", true);
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QVERIFY(!forms::formularioAbierto("FConRed"));

        // The Escape box of the toolbar: focused, it draws nothing (no caret) and takes no
        // text; Esc in it asks to leave (declined here).
        auto* escape = menu->findChild<QLineEdit*>("Escape");
        QVERIFY(escape);
        principal.enfoca("Escape");
        QTRY_VERIFY(escape->hasFocus());
        principal.teclea("x");
        QCOMPARE(escape->text(), QString());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(unSoloColor(escape->grab().toImage()));
            QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime() / 2 + 10);
        }
        cajas.answer(vb::vbNo);
        principal.pulsa(Qt::Key_Escape);
        QVERIFY(cajas.contains(kMsgSalir));
        QVERIFY(menu->isVisible());
    }

    // An unattended installation generates the supervisor's password and prints it once; that
    // password is typed whole into the sign-on box and signs on.
    void claveGeneradaFirma() {
        const QString programa = APP_BINARY_DIR "/app/telvar/telvar";
        if (!QFile::exists(programa)) QSKIP("telvar no está compilado");
        ArranquePrueba a;  // its own VornSoft root, replaced below by the installed one
        QTemporaryDir raiz;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v :
             {"TELVAR_CLAVE_SUPERVISOR", "TELVAR_CLAVE_BASE", "TELVAR_CLAVE_ACCESO"})
            env.remove(v);
        env.insert("VORNSOFT_ROOT", raiz.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(programa, {"--install-only", raiz.path() + "/datos"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QRegularExpressionMatch m =
            QRegularExpression("Contraseña del supervisor: (\\S+)")
                .match(QString::fromUtf8(p.readAllStandardOutput()));
        QVERIFY(m.hasMatch());
        const QString clave = m.captured(1);

        qputenv("VORNSOFT_ROOT", raiz.path().toUtf8());
        db::reiniciaSesion();
        ScriptedMsgBox cajas;
        firmaPorTeclas(clave);
        fMenu* menu = a.arranca();
        QVERIFY2(menu, qPrintable(cajas.transcript()));
        QCOMPARE(db::sesion().UsuarioActual, QString("VUDEDU"));
        delete menu;
    }

    void principalGrande() {
        forms::setModoPantalla(2);
        const double letraNormal = QApplication::font().pointSizeF();
        preparaAplicacion();
        QVERIFY(QApplication::font().pointSizeF() > letraNormal);
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        fMenu* menu = arrancaConAgenda(a);
        QVERIFY2(menu, qPrintable(cajas.transcript()));
        QVERIFY(menu->frameGeometry().width() <= 1366 && menu->frameGeometry().height() <= 728);
        QVERIFY(menu->grab().save(salida("principal_agenda_telvarxl.png")));
        delete menu;
        forms::setModoPantalla(1);
        preparaAplicacion();
        QCOMPARE(QApplication::font().pointSizeF(), letraNormal);
    }

    void dialogosDelToolkitEnEspanolEIcono() {
        QVERIFY(textosToolkitEnEspanol());
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!iconoPrograma().pixmap(32, 32).isNull());
        QVERIFY(iconoPrograma().pixmap(128, 128).save(salida("icono.png")));
        QPrinter impresora;
        QPrintDialog dialogo(&impresora);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogo));
        QCOMPARE(dialogo.windowTitle(), QString("Imprimir"));
        QCOMPARE(dialogo.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        QVERIFY(dialogo.grab().save(salida("dialogo_imprimir.png")));
        dialogo.reject();
        // The text boxes' context menu.
        QLineEdit caja;
        QScopedPointer<QMenu> menu(caja.createStandardContextMenu());
        QStringList textos;
        for (QAction* a : menu->actions()) textos << a->text();
        QVERIFY2(textos.join('|').contains("Copiar"), qPrintable(textos.join('|')));
    }
};

QTEST_MAIN(TestTeclado)
#include "test_teclado.moc"
