// The stock listings and label windows opened the way a user opens them: the five listings from
// their menu entries (registered as "LISTADOS DE ALMACEN" while open, withdrawn on closing), the
// others from the buttons of the warehouse, service, tariff, special-price, article, customer,
// supplier and automatic-order windows (modal, registering and ending nothing).

#include "db/Sesion.h"
#include "masters/FClien.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "purchases/Compras2.h"
#include "reports/CRXI.h"
#include "shell/fMenu.h"
#include "stock/ListadosAlmacen.h"
#include "stock/VentanasOperacion.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include <QAction>
#include <QPointer>
#include <QtTest>

namespace {

// Counts the rows with this title whoever they belong to, so a window left open by an earlier step
// shows up in the figure. COUNT gives one row even with no match, which is why the value is read
// without checking for the end.
int registrados(const QString& titulo) {
    dao::Recordset q = db::sesion().dbEmpresa.openRecordset("SELECT COUNT(*) FROM LisErr WHERE LisTex = ?", {titulo},
                                                            dao::RecordsetType::Snapshot);
    return q.value(0).toInt();
}

// The toolbar position of the button that opens `ventana` (keyed by the window, or by its
// tooltip); 0 when there is none.
int boton(FormDriver& d, const QString& ventana, const QString& tooltip) {
    auto* b = d.control<forms::BarraHerramientas>("Toolbar1");
    if (!b) return 0;
    // Position 0 means not found, so the tooltip is tried only when the toolbar has no button
    // keyed by the window.
    if (const int p = b->posicion(ventana)) return p;
    return b->posicion(tooltip);
}

}  // namespace

class TestAperturasAlmacen : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the whole class, before any test: the menu entries and FormDriver::abre reach
    // the windows by name.
    void initTestCase() {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        masters::registraFormularios();
        purchases::registraFormulariosCompras2();
        stock::registraListados();
        stock::registraOperaciones();
    }

    void desdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // The entries are brought up to date before the loop reads whether each one is enabled.
        menu->refrescaDisponibles();
        const QString titulo = stock::kListadosAlmacen;
        const struct {
            // The last column is the field that must have the focus when the window opens.
            const char *entrada, *ventana, *caption, *primera;
        } casos[] = {
            {"LisAlmInv", "FInven", "Inventario Valorado de Almacén", "Almacen1"},
            {"LisAlmCon", "FInvCon", "Inventario Conjunto de Almacenes", "Articulo1"},
            {"LisAlmMin", "FBajomin", "Listado de Bajo Mínimos de Almacén", "Almacen1"},
            {"LisAlmPre", "FPrecios", "Listado de Precios de Almacén", "Almacen1"},
            {"LisAlmVen", "FAlmVen", "Listado de Ventas Detalladas de Artículos", "Almacen1"},
        };
        for (const auto& c : casos) {
            QVERIFY2(menu->accionMenu(c.entrada)->isEnabled(), c.entrada);
            menu->ejecutaEntrada(c.entrada);
            // These windows are not modal, so the entry returns with the window still open and it
            // can be looked up by name.
            QPointer<forms::FormBase> w = forms::formularioAbierto(c.ventana);
            QVERIFY2(w, c.ventana);
            QCOMPARE(w->windowTitle(), QString::fromUtf8(c.caption));
            QVERIFY(!w->esModal());
            // The five listings share one title. Exactly 1 therefore also shows that the window of
            // the previous case has withdrawn its row.
            QCOMPARE(registrados(titulo), 1);
            FormDriver d(w, false);
            QCOMPARE(d.foco(), QString(c.primera));
            d.captura(pdftools::outputDir("stock") + u'/' + c.ventana + QStringLiteral("-menu.png"));
            d.pulsa(Qt::Key_Escape);
            QCoreApplication::processEvents();
            // After Esc the window may be destroyed, which empties the pointer, or only hidden;
            // either counts as closed.
            QVERIFY(!w || !w->isVisible());
            QCOMPARE(registrados(titulo), 0);
        }
        // The answer is set first so that it is ready for a question asked inside close().
        cajas.answer(vb::vbYes);
        menu->close();
    }

    // The windows of the mass operations from their menu entries: each holds its process while
    // open (those of the supervisor's tools exclusively) and ends it when closed; the discount
    // deletions open from the discount windows' button 9 and register nothing.
    void operacionesDesdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        const struct {
            const char *entrada, *ventana, *titulo;
            // This decides both how the window is driven and how many rows are expected while it
            // is open: 2 for a modal one, 1 for the others.
            bool modal;
        } casos[] = {
            {"AlmModPre", "FModPre", "MODIFICACION DE PRECIOS", false},
            {"AlmModTar", "FModTar", "MODIFICACION DE TARIFAS", false},
            {"AlmModBen", "FModBen", "MODIFICACION DE BENEFICIOS", false},
            {"AlmTrasAlm", "FCopAlm", "TRASPASO ENTRE ALMACENES", false},
            {"AlmCopTar", "FCopArt", "COPIA DE ARTICULOS EN TARIFAS", false},
            {"AlmTrasTar", "FCopTar", "TRASPASO ENTRE TARIFAS", false},
            {"UltVarFam", "FBorFam", "BORRADO DE FAMILIAS", true},
            {"UltVarTrasAlm", "FTrasAlm", "TRASPASO DE CODIGOS", true},
            {"UltVarInv", "FInvReg", "INVENTARIO DE REGULARIZACION", true},
            {"UltVarSto", "FCboStock", "CALCULO DE STOCK MINIMO", true},
        };
        // Failures are gathered and checked after the loop, so one bad entry does not hide those
        // after it.
        QStringList fallos;
        for (const auto& c : casos) {
            if (!menu->accionMenu(c.entrada)->isEnabled()) {
                fallos << QString("%1 disabled").arg(c.entrada);
                continue;
            }
            // The -1 and the empty name are values an opened window cannot give, so a modal window
            // that never appears is reported as a failure below.
            int durante = -1;
            QString abierta;
            // The same look serves both kinds of window. The rows are counted before Esc, because
            // closing removes them.
            const auto mira = [&](FormDriver& d) {
                abierta = d.form()->nombre();
                durante = registrados(c.titulo);
                d.captura(pdftools::outputDir("stock") + u'/' + c.ventana + QStringLiteral("-menu.png"));
                d.pulsa(Qt::Key_Escape);
            };
            if (c.modal) {
                // A modal window keeps ejecutaEntrada from returning until it is closed, so what
                // to do inside it has to be arranged beforehand.
                FormDriver::cuandoAbraModal(mira);
                menu->ejecutaEntrada(c.entrada);
            } else {
                menu->ejecutaEntrada(c.entrada);
                QPointer<forms::FormBase> w = forms::formularioAbierto(c.ventana);
                if (!w) {
                    fallos << QString("%1 did not open").arg(c.ventana);
                    continue;
                }
                FormDriver d(w, false);
                mira(d);
            }
            QCoreApplication::processEvents();
            // The supervisor's tools are exclusive: their marker row carries the title too.
            if (abierta != QLatin1String(c.ventana) || durante != (c.modal ? 2 : 1))
                fallos << QString("%1: opened %2, registered %3").arg(c.ventana, abierta).arg(durante);
            // Process row and marker must both be gone: a single one left behind is a failure.
            if (registrados(c.titulo) != 0) fallos << QString("%1: registration left").arg(c.ventana);
        }
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(", ")));
        // A supervisor's tool ends its own process only: the user's open price window keeps its
        // registration.
        db::sesion().ProgramaActivo.clear();  // the entry sets no option of its own
        // This window stays open while both tools run over it, so its title must count 1 after
        // each of them and 0 only once it is closed itself.
        menu->ejecutaEntrada("AlmModPre");
        QPointer<forms::FormBase> modPre = forms::formularioAbierto("FModPre");
        QVERIFY(modPre);
        for (const char* entrada : {"UltVarInv", "UltVarTrasAlm"}) {
            FormDriver::cuandoAbraModal([](FormDriver& d) { d.pulsa(Qt::Key_Escape); });
            menu->ejecutaEntrada(entrada);
            QCoreApplication::processEvents();
            QCOMPARE(registrados("MODIFICACION DE PRECIOS"), 1);
        }
        modPre->descargar();
        QCoreApplication::processEvents();
        QCOMPARE(registrados("MODIFICACION DE PRECIOS"), 0);
        for (const auto& [opener, ventana] : {std::pair{"FDtoFam1", "FSupDto1"}, {"FDtoFam2", "FSupDto2"}}) {
            FormDriver m = FormDriver::abre(opener);
            // The button must be enabled before it is pressed, so a disabled one is told apart
            // from one that opens the wrong window.
            QVERIFY(m.form()->control<forms::BarraHerramientas>("Toolbar1")->habilitado(9));
            QString abierta;
            bool modal = false;
            // The name and the modal state are copied out while the window is open, as it has been
            // closed by the time pulsaBoton returns.
            FormDriver::cuandoAbraModal([&](FormDriver& d) {
                abierta = d.form()->nombre();
                modal = d.form()->esModal();
                d.pulsa(Qt::Key_Escape);
            });
            m.pulsaBoton("Toolbar1", 9);
            // If the button opened nothing the name is still empty and the comparison fails.
            QCOMPARE(abierta, QString(ventana));
            QVERIFY(modal);
            m.form()->descargar();
            QCoreApplication::processEvents();
        }
        cajas.answer(vb::vbYes);
        menu->close();
    }

    // Each opener's button opens its window modally; nothing is registered, and a listing the
    // user has open from the menu keeps its registration when the low-stock listing opened
    // from the automatic orders closes.
    void desdeOtrasVentanas() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        // FInven stays open through all the cases, so the expected count is 1 and not 0. A 2 would
        // mean that the window opened by the button registered itself, a 0 that its closing
        // withdrew the row of FInven.
        menu->ejecutaEntrada("LisAlmInv");
        QPointer<forms::FormBase> inven = forms::formularioAbierto("FInven");
        QVERIFY(inven);
        QCOMPARE(registrados(stock::kListadosAlmacen), 1);
        // FBajomin registers when it is opened from the menu but must not when opened from
        // FPedAuto, where it shares its title with the open FInven.
        const struct {
            const char *opener, *tooltip, *ventana;
        } casos[] = {
            {"FAlma", "Listados", "FLisAlm"},     {"FServi", "Listados", "FLisServ"},
            {"FTarifa", "Listados", "FLisTar"},   {"FTarifaE", "Listados", "FLisTarE"},
            {"FArti", "Etiquetas", "FEtiArt"},    {"FClien", "Etiquetas", "FEtiCli"},
            {"FProve", "Etiquetas", "FEtiPro"},   {"FPedAuto", "Listados", "FBajomin"},
        };
        QStringList fallos;
        for (const auto& c : casos) {
            FormDriver m = FormDriver::abre(c.opener);
            // The position is looked up on the toolbar instead of being fixed here, so the order
            // of the buttons can change without touching the table.
            const int pos = boton(m, c.ventana, c.tooltip);
            if (pos == 0) {
                fallos << QString("%1: no button %2").arg(c.opener, c.tooltip);
                // The opener is closed on this path too, so it does not stay open under the next
                // case.
                m.form()->descargar();
                continue;
            }
            QString abierto;
            bool modal = false;
            int durante = -1;
            FormDriver::cuandoAbraModal([&](FormDriver& l) {
                abierto = l.form()->nombre();
                modal = l.form()->esModal();
                durante = registrados(stock::kListadosAlmacen);
                // The picture is named after the window that really opened, which need not be the
                // expected one.
                l.captura(pdftools::outputDir("stock") + u'/' + abierto + QStringLiteral("-abierto.png"));
                l.pulsa(Qt::Key_Escape);
            });
            m.pulsaBoton("Toolbar1", pos);
            // An action still pending means no modal window appeared. It refers to variables of
            // this turn of the loop and would fire on a window of a later case, so the test stops
            // here instead of adding to the list.
            if (FormDriver::accionesModalesPendientes() > 0)
                QFAIL(qPrintable(QStringLiteral("%1: button %2 opened nothing").arg(c.opener).arg(pos)));
            // The single row counted while the window was open is the one of FInven.
            if (abierto != QLatin1String(c.ventana) || !modal || durante != 1)
                fallos << QStringLiteral("%1 -> %2 modal %3 registered %4").arg(c.opener, abierto).arg(modal).arg(durante);
            // The FInven registration is still there after it closed.
            if (registrados(stock::kListadosAlmacen) != 1) fallos << QStringLiteral("%1: registration lost").arg(c.ventana);
            m.form()->descargar();
            QCoreApplication::processEvents();
        }
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(", ")));
        // Only closing FInven itself brings the count down to 0.
        inven->descargar();
        QCoreApplication::processEvents();
        QCOMPARE(registrados(stock::kListadosAlmacen), 0);
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestAperturasAlmacen)
#include "aperturas.moc"
