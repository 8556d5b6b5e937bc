// The close window as a user works it: opened from its menu entry (exclusive process "CIERRE DE
// GESTION"), the January defaults, the empty-field and same-company refusals, an unknown
// operator opening the operators' window with its code, a closed company told with two beeps
// and the confirmation tick, and a whole close typed box to box, ending in the new company with
// the registration gone from both companies.

#include <QtTest>

#include <QPointer>

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "masters/FClien.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Geometria.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"
#include "tools/Cierre.h"
#include "tools/fCierre.h"
#include "tools/fRecup.h"

namespace {

// Folder for the window captures, created in initTestCase before the first one is saved.
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/tools/";

// NuevoRegistroVacio runs before the given values are set, so the values in the map win in the
// fields they name. The map is walked in key order, not in the order written at the call.
void alta(const QString& tabla, const QVariantMap& valores) {
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    rs.addNew();
    engine::NuevoRegistroVacio(rs);
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) rs.setValue(it.key(), it.value());
    rs.update();
}

// Reads the company open at that moment: the same call answers for the old company before a close
// and for NUEVA after it.
double num(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = engine::baseEmpresa().openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.eof() ? 0 : r.value(0).toDouble();
}

// Counts the rows that register the close process for a user. The base is a parameter because,
// after a close, the old company has to be asked as well as the one in the session.
int registros(const dao::Database& base, const QString& usuario) {
    dao::Recordset r = base.openRecordset("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisCif = 'PCIERRE'",
                                          {usuario}, dao::RecordsetType::Snapshot);
    return r.value(0).toInt();
}

// The close window opened from the principal window's menu.
forms::FormBase* abreCierre(shell::fMenu* menu) {
    // The entry's state is refreshed before it is read. A disabled entry or a window that did not
    // open both give null, which the callers check. The window is still open on return, so the
    // tests drive it directly and need no modal callback.
    menu->refrescaDisponibles();
    if (!menu->accionMenu("AuxCierre")->isEnabled()) return nullptr;
    menu->ejecutaEntrada("AuxCierre");
    return forms::formularioAbierto("fCierre");
}

}  // namespace

// Each test starts its own installation, except the one on window size, which builds the form
// alone. The message boxes are scripted, and their transcript serves as the failure text.
class TestFCierreMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        masters::registraFormularios();
        tools::registraFormularios();
        QDir().mkpath(kSalida);
        // The clock is replaced for the whole class, so the defaults do not depend on the day of
        // the run: 15 January 2024 proposes 31/12/23 and 2023.
        tools::fCierre::reloj() = [] { return QDate(2024, 1, 15); };
    }

    // One window goes through the whole sequence, so each step starts from the focus and the texts
    // the previous one left.
    void camposYRechazos() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        const QString empresa = db::sesion().EmpresaActual;
        auto* f = abreCierre(menu);
        QVERIFY(f);
        FormDriver d(f, false);
        QCOMPARE(f->windowTitle(), QString("Cierre de Ejercicio"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PCIERRE"));
        // Opening the window is enough to register the process in the company; the last check of
        // this test expects the row to be gone.
        QVERIFY(registros(db::sesion().dbEmpresa, db::sesion().UsuarioActual) > 0);
        // January: the previous year.
        QCOMPARE(d.texto("Fecha"), QString("31/12/23"));
        QCOMPARE(d.texto("AÑOCIERRE"), QString("2023"));
        QCOMPARE(d.foco(), QString("ChkPedPro"));
        QVERIFY(!d.visible("Frame1") && d.habilitado("cmnOk"));
        QVERIFY(d.marcado("ChkPedPro") && d.marcado("ChkPedCli") && d.marcado("ChkAlba"));
        QVERIFY(!d.marcado("ChkPresu") && !d.marcado("ChkProfor") && !d.marcado("ChkMatri"));
        QVERIFY(f->width() <= 1366 && f->height() <= 768);
        QVERIFY(d.captura(kSalida + "fCierre.png"));

        // Nothing typed: only the message.
        const double facAnu = num("SELECT COUNT(*) FROM FactuAnu");
        d.clic("cmnOk");
        QVERIFY2(cajas.contains("Introduzca valores en los campos de pantalla."), qPrintable(cajas.transcript()));
        // The refusal must come before anything is written: no new row in FactuAnu and no closing
        // mark.
        QCOMPARE(num("SELECT COUNT(*) FROM FactuAnu"), facAnu);
        QVERIFY(!db::EjercicioCerrado());

        // Enter walks the ticks to the date, the year and the code.
        for (int i = 0; i < 6; ++i) d.pulsa(Qt::Key_Return);
        // The focus began on ChkPedPro, the first of six ticks, so six Enters lead to the date.
        QCOMPARE(d.foco(), QString("Fecha"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("AÑOCIERRE"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("EmpCod2"));
        // Its own code: refused when the box is left.
        d.teclea(empresa.toLower());
        // The code was typed in lower case and must still be recognised as the open company.
        d.pulsa(Qt::Key_Return);
        QVERIFY2(cajas.contains("La empresa de destino no puede ser la misma que la de origen."),
                 qPrintable(cajas.transcript()));
        QCOMPARE(d.foco(), QString("EmpCod2"));
        d.escribe("EmpCod2", "");
        // The blank is dropped on leaving the box, so "N UEVA" becomes "NUEVA".
        d.teclea("N UEVA");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("EmpCod2"), QString("NUEVA"));
        QCOMPARE(d.foco(), QString("Operario"));
        // An unknown operator: its window opens with the code to create it.
        bool fope = false;
        // Set before the Enter that opens the window, because that window is modal and the key
        // press does not return until it closes.
        FormDriver::cuandoAbraModal([&](FormDriver& o) {
            fope = o.form()->objectName() == "FOpe";
            QCOMPARE(o.texto("OpeCod"), QString("NADIE"));
            o.cierra();
        });
        d.teclea("nadie");
        d.pulsa(Qt::Key_Return);
        // Without this flag the test would pass if the window never opened, since the checks
        // inside the callback would not run.
        QVERIFY(fope);
        // NADIE was not created, so the operator box keeps the focus.
        QCOMPARE(d.foco(), QString("Operario"));

        // Leaving by the exit button: the registration goes, the company stays.
        d.clic("cmnSalir");
        QVERIFY(!forms::formularioAbierto("fCierre"));
        QCOMPARE(db::sesion().EmpresaActual, empresa);
        QCOMPARE(db::sesion().ProgramaActivo, QString());
        QCOMPARE(registros(db::sesion().dbEmpresa, db::sesion().UsuarioActual), 0);
    }

    // Under telvarxl the window, with every control, fits a 1366 x 768 screen.
    void cabeEnModoGrande() {
        // The screen mode is shared by the windows of the process, so the earlier one is kept and
        // put back at the end.
        const int antes = forms::modoPantalla();
        forms::setModoPantalla(2);
        auto* w = new tools::fCierre;
        FormDriver d(w);
        QVERIFY(w->width() <= 1366 && w->height() <= 768);
        // The layout may ask for at most one pixel more than the window has; beyond that a control
        // would be squeezed or cut.
        QVERIFY(w->sizeHint().height() <= w->height() + 1);
        QVERIFY(d.captura(kSalida + "fCierre_xl.png"));
        d.cierra();
        forms::setModoPantalla(antes);
    }

    void empresaCerrada() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // The mark is written directly, without a close, and before the window opens, because the
        // warning is decided on opening.
        tools::GrabaMarcaCierre(QDate(2023, 12, 31), "OP1");
        QVERIFY(db::EjercicioCerrado());
        // Beeps are counted from here, so those of the start-up do not matter.
        const int antes = cajas.beeps();
        auto* f = abreCierre(menu);
        QVERIFY(f);
        FormDriver d(f, false);
        QCOMPARE(cajas.beeps() - antes, 2);
        QVERIFY(d.visible("Frame1"));
        QVERIFY(!d.habilitado("cmnOk"));
        QCOMPARE(d.foco(), QString("OK1"));
        QVERIFY(d.texto("Label8").contains("Esta empresa ya está cerrada"));
        QVERIFY(d.captura(kSalida + "fCierre-cerrada.png"));
        // Ticking OK1 hides the warning and enables cmnOk again: a closed company can be closed
        // once more, but only after this confirmation.
        d.clic("OK1");
        QVERIFY(!d.visible("Frame1"));
        QVERIFY(d.habilitado("cmnOk"));
        QCOMPARE(d.foco(), QString("ChkPedPro"));
        // Esc in a box closes the window, the registration with it.
        d.enfoca("Fecha");
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!forms::formularioAbierto("fCierre"));
        QCOMPARE(registros(db::sesion().dbEmpresa, db::sesion().UsuarioActual), 0);
    }

    // Date and year keep their January defaults; just the code and the operator are typed, both in
    // lower case.
    void cierreDesdeLaVentana() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // Kept now because the session points to NUEVA when the close ends, and the old company
        // and its user are still needed below.
        const QString origen = db::sesion().EmpresaActual;
        const QString usuario = db::sesion().UsuarioActual;
        alta("Operario", {{"OpeCod", "OP1"}, {"OpeNom", "ANA"}});
        alta("Articulo", {{"ArtCod", "T1"}, {"ArtNom", "TORNILLO"}});
        // A negative stock is carried over too: -5 here becomes an opening row of -5 in the new
        // company's Histo, while AlmSAct there starts at 0.
        alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "T1"}, {"AlmSAct", -5.0}, {"AlmPreM", 2.0}});
        auto* f = abreCierre(menu);
        QVERIFY(f);
        FormDriver d(f, false);
        d.enfoca("EmpCod2");
        d.teclea("nueva");
        d.pulsa(Qt::Key_Return);
        d.teclea("op1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Operario"), QString("OP1"));
        d.clic("cmnOk");
        // The close runs inside the click, so its final message can be checked straight away.
        QVERIFY2(cajas.contains("PROCESO DE CIERRE FINALIZADO."), qPrintable(cajas.transcript()));
        QVERIFY(!forms::formularioAbierto("fCierre"));
        // In the new company, registration gone there and in the old one.
        QCOMPARE(db::sesion().EmpresaActual, QString("NUEVA"));
        QCOMPARE(db::sesion().ProgramaActivo, QString());
        QCOMPARE(registros(db::sesion().dbEmpresa, usuario), 0);
        QCOMPARE(num("SELECT HisCan FROM Histo WHERE HisTMov = 'A ' AND HisRef = 'T1'"), -5.0);
        QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmArt = 'T1'"), 0.0);
        // Opened by its path, since the session's base is now the new company.
        dao::Database vieja = dao::Database::open(a.carpetaDatos() + "/" + origen + "/gesvornw.mdb", false,
                                                  false, db::ConexionEmpresa());
        // The mark of a closed company is a Histo row with CIERRE as its warehouse; one close
        // leaves one.
        dao::Recordset r = vieja.openRecordset("SELECT COUNT(*) FROM Histo WHERE HisAlm = 'CIERRE'", {},
                                               dao::RecordsetType::Snapshot);
        QCOMPARE(r.value(0).toInt(), 1);
        r.close();
        QCOMPARE(registros(vieja, usuario), 0);
    }
};

QTEST_MAIN(TestFCierreMenu)
#include "test_fcierre_menu.moc"
