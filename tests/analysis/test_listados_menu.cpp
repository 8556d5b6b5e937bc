// The listings opened the way a user opens them: the ordered and selective listings from their
// menu entries (registered while open, withdrawn on closing), the master listings from the
// toolbar button of their master window (modal, registering nothing).

#include "analysis/Analisis.h"
#include "analysis/ListadosMaestros.h"
#include "db/Sesion.h"
#include "masters/FClien.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include <QPointer>
#include <QTabWidget>
#include <QtTest>

namespace {

// Counts the LisErr rows carrying the title, whoever they belong to. COUNT(*) yields one row even
// when nothing matches, so the value can be read without testing for the end of the set.
int registrados(const QString& titulo)
{
    dao::Recordset q = db::sesion().dbEmpresa.openRecordset("SELECT COUNT(*) FROM LisErr WHERE LisTex = ?", {titulo},
                                                            dao::RecordsetType::Snapshot);
    return q.value(0).toInt();
}

}  // namespace

class TestListadosMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        masters::registraFormularios();
        analysis::registraListadosMaestros();
        analysis::registraFormularios();
    }

    // Takes one window at a time through opening, focus, picture and closing. Several entries
    // share a title, so a registration left behind by one window would make the next count 2
    // instead of 1.
    void fromTheMenu()
    {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        // QPointer turns null when its window is destroyed, so the check below and the later uses
        // never touch a dead object.
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        // In order: menu entry, window name, caption, title stored in LisErr, and the control that
        // has the focus on opening. The captions hold accents, hence the fromUtf8 in the
        // comparison.
        const struct {
            const char *entrada, *ventana, *caption, *titulo, *primera;
        } casos[] = {
            {"LisOrdCli", "FOrdCli", "Listado Ordenado de Clientes", "LISTADOS ORDENADOS", "Cliente1"},
            {"LisOrdPro", "FOrdPro", "Listado Ordenado de Proveedores", "LISTADOS ORDENADOS", "Prove1"},
            {"LisOrdArt", "FOrdArt", "Listado Ordenado de Artículos", "LISTADOS ORDENADOS", "Articulo1"},
            {"LisSelCli", "FSelCli", "Listado Selectivo de Clientes", "LISTADOS SELECTIVOS", "Cliente1"},
            {"LisSelRot", "FRota", "Listado de Rotación de Artículos", "LISTADOS SELECTIVOS", "Almacen1"},
            {"LisSelTOPVentas", "FTopVen", "Listado TOP VENTAS del Histórico de Movimientos", "LISTADOS SELECTIVOS",
             "Cliente1"},
            {"LisSelVen", "FCruzVen", "Listado Cruzado de Ventas del Histórico de Movimientos", "LISTADOS SELECTIVOS",
             "Cliente1"},
            {"LisSelCom", "FCruzCom", "Listado Cruzado de Compras del Histórico de Movimientos", "LISTADOS SELECTIVOS",
             "Prove1"},
            {"LisComVen", "FAplCruz", "Listado Cruzado de Ventas de Referencias Comerciales", "LISTADOS COMERCIALES",
             "RefCom1"},
            {"LisComEst", "FAplEst", "Listado de Estados de Ventas de Referencias Comerciales", "LISTADOS COMERCIALES",
             "RefCom1"},
        };
        for (const auto& c : casos) {
            QVERIFY2(menu->accionMenu(c.entrada)->isEnabled(), c.entrada);
            menu->ejecutaEntrada(c.entrada);
            QPointer<forms::FormBase> w = forms::formularioAbierto(c.ventana);
            QVERIFY2(w, c.ventana);
            QCOMPARE(w->windowTitle(), QString::fromUtf8(c.caption));
            QVERIFY(!w->esModal());
            // Opening adds exactly one row for the title; the matching check after Esc expects it
            // to be gone again.
            QCOMPARE(registrados(c.titulo), 1);
            FormDriver d(w, false);
            QCOMPARE(d.foco(), QString(c.primera));
            d.captura(pdftools::outputDir("analysis") + u'/' + c.ventana + QStringLiteral("-menu.png"));
            d.pulsa(Qt::Key_Escape);
            // Handles the events the closing has queued before the window is looked at.
            QCoreApplication::processEvents();
            // Either outcome counts as closed: the window destroyed, which empties the QPointer,
            // or merely hidden.
            QVERIFY(!w || !w->isVisible());
            QCOMPARE(registrados(c.titulo), 0);
        }
        // Scripted before the close, so that a question raised by it finds a Yes waiting.
        cajas.answer(vb::vbYes);
        menu->close();
    }

    // Each master window's listing button opens its listing modally.
    void fromTheMasterWindows()
    {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // FArti appears twice with the same button: tab 0 must lead to FLisArt and tab 2 to
        // FLisAlt, so the listing depends on the tab in front when the button is pressed.
        const struct {
            const char *maestro;
            int boton;
            int pestana;  // -1: none chosen
            const char* listado;
        } casos[] = {
            {"FAge", 11, -1, "FLisAge"},    {"FPagos", 10, -1, "FLisPag"}, {"FFami", 11, -1, "FLisFam"},
            {"FProve", 12, -1, "FLisPro"},  {"FZonas", 11, -1, "FLisZon"}, {"FClien", 12, -1, "FLisCli"},
            {"FArti", 10, 0, "FLisArt"},    {"FArti", 10, 2, "FLisAlt"},   {"FRefPro", 6, -1, "FLisRef"},
            {"FEnvio", 10, -1, "FLisEnv"},  {"FFiscal", 10, -1, "FLisFis"}, {"FDtoFam1", 3, -1, "FLisDto1"},
            {"FDtoFam2", 3, -1, "FLisDto2"},
        };
        // Mismatches are gathered here and reported together after the loop, so one wrong button
        // does not hide the results of the others.
        QStringList fallos;
        for (const auto& c : casos) {
            FormDriver m = FormDriver::abre(c.maestro);
            // The tab has to be chosen before the button is pressed.
            if (c.pestana >= 0)
                m.control<QTabWidget>("SSTab1")->setCurrentIndex(c.pestana);
            QString abierto;
            bool modal = false;
            // Set up before the press, because a modal window holds up the call that opens it. The
            // callback runs meanwhile, notes name and mode in the locals it captures by reference,
            // and sends Esc so that pulsaBoton can return.
            FormDriver::cuandoAbraModal([&](FormDriver& l) {
                abierto = l.form()->nombre();
                modal = l.form()->esModal();
                l.captura(pdftools::outputDir("analysis") + u'/' + abierto + QStringLiteral(".png"));
                l.pulsa(Qt::Key_Escape);
            });
            m.pulsaBoton("Toolbar1", c.boton);
            // An action still pending means no modal window came. The test stops here, since the
            // waiting callback would otherwise fire on the next master's listing and blame the
            // wrong button.
            if (FormDriver::accionesModalesPendientes() > 0)
                QFAIL(qPrintable(QStringLiteral("%1: button %2 opened nothing").arg(c.maestro).arg(c.boton)));
            if (abierto != QLatin1String(c.listado) || !modal)
                fallos << QStringLiteral("%1 %2 -> %3").arg(c.maestro).arg(c.boton).arg(abierto);
            // The master is unloaded and its events handled before the next one opens.
            m.form()->descargar();
            QCoreApplication::processEvents();
        }
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(", ")));
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestListadosMenu)
#include "test_listados_menu.moc"
