// The invoicing cycle of the demo company as an office worker goes through it, every window
// opened from its menu entry and driven by keyboard: a delivery note typed and invoiced from the
// note/invoice window and printed; a direct invoice posted with its bills passed to the
// accounting portfolio; delivery notes typed, invoiced by a run of grouped notes, printed and
// closed; those invoices updated, looked at and one cancelled; a template run into notes and
// one into invoices; and each invoicing listing printed. A picture of every window is left in
// test-output/sales/ciclo.

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "reports/VentanasDocumentos.h"
#include "sales/FAlba.h"
#include "sales/FPlanti.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "DatosFacturas.h"

using namespace shell;

namespace {

// The value ends in a slash because callers append the bare file name to it. initTestCase creates
// the folder before the first picture is taken.
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/sales/ciclo/";

QString valor(const QString& sql, const QVariantList& args = {}) {
    dao::Recordset q = engine::baseEmpresa().openRecordset(sql, args, dao::RecordsetType::Snapshot);
    return q.eof() ? QString() : q.value(0).toString();
}

// Turns each row into one string with its fields trimmed and joined by slashes, so a number stored
// as '     3' compares as "3/CLI002/Z". Rows keep the order of the query, so a query that can give
// several rows needs its own ORDER BY.
QStringList filas(const QString& sql) {
    QStringList r;
    dao::Recordset q = engine::baseEmpresa().openRecordset(sql, {}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        QStringList campos;
        for (int i = 0; i < q.fieldCount(); ++i) campos << q.value(i).toString().trimmed();
        r << campos.join('/');
    }
    return r;
}

// The text the viewer shows, the window pictured first.
QString visto(FormDriver& v, const QString& fichero) {
    // The cast is unchecked, so this may only be handed a driver whose form is the report viewer.
    // Callers use it inside the handlers of clicks that open that viewer.
    auto* visor = static_cast<reports::CRXI*>(v.form());
    v.captura(kSalida + fichero);
    // The text is taken out before the window closes, because the document belongs to the viewer.
    // Closing it also lets the click that opened the modal viewer return to the caller.
    const QString texto = visor->visor()->document().plainText();
    v.cierra();
    return texto;
}

// A whole document of the demo company's series and warehouse "01": header, lines, and out
// to the footer.
void documento(FormDriver& d, const QString& cliente,
               const QList<std::pair<QString, QString>>& lineas) {
    datosfacturas::documento(d, cliente, lineas, "01", "01");
}

// Whether a box shows its whole text.
bool cabeEntero(QLineEdit* caja) {
    // A box that was not found counts as a failure, so a renamed control is reported by its name
    // and not by a crash.
    if (!caja) return false;
    const int texto = caja->fontMetrics().horizontalAdvance(caja->text());
    // The text needs 8 pixels to spare: one that measures 40 pixels passes in a box 48 wide and
    // fails in one 47 wide.
    return texto + 8 <= caja->width();
}

// Refreshes the menu, runs the entry if it is enabled and looks up the window by name. Null has
// two meanings: the entry was disabled, or the window was modal and had already closed when the
// entry returned. Callers that expect a modal window therefore also check a flag set by their
// handler.
QPointer<forms::FormBase> abreDesdeMenu(fMenu* menu, const char* entrada, const char* ventana) {
    menu->refrescaDisponibles();
    if (!menu->accionMenu(entrada)->isEnabled()) return nullptr;
    menu->ejecutaEntrada(entrada);
    return forms::formularioAbierto(QLatin1String(ventana));
}

}  // namespace

// The cycle is a single slot because its stages build on one another. QtTest runs initTestCase
// once before it, so the window classes are registered by the time the menu looks for them.
class TestCicloFacturacion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        instalaAvisosMotor();
        reports::registraFormularios();
        sales::registraFormularios();
        QDir().mkpath(kSalida);
    }
    void ciclo();
};

// The blocks share one company database and must keep their order. Invoice 1 comes from the first
// block, 2 from the direct invoice, 3 and 4 from the grouped run, and 5 and 6 from the template,
// and later checks name these numbers outright.
void TestCicloFacturacion::ciclo() {
    ArranquePrueba a;
    // Set up before the program starts, so that message boxes raised during start-up already go to
    // the script and do not wait for a user.
    ScriptedMsgBox cajas;
    QPointer<fMenu> menu = a.arrancaComoSupervisor();
    QVERIFY2(menu, qPrintable(a.error()));
    // Customers 2 and 3 are invoiced with their notes grouped.
    engine::baseEmpresa().execute(
        "UPDATE Clientes SET CliFac = 'A' WHERE CliCod IN ('CLI002', 'CLI003')");

    // ---- a note invoiced from the note/invoice window and printed -------------------------
    {
        QPointer<forms::FormBase> w = abreDesdeMenu(menu, "FacAlbaFac", "FAlbaFac");
        QVERIFY(w);
        FormDriver d(w);
        documento(d, "CLI001", {{"ART001", "4"}, {"SERV01", "2"}});
        // 4 x 7.50 + 2 x 30.00
        QCOMPARE(d.texto("CabTot"), QString("90,00"));
        QVERIFY(d.captura(kSalida + "01_FAlbaFac_nota.png"));
        d.clic("ValidaAlbaran");
        // The transcript is the failure message, so a refused posting shows what the window told
        // the user.
        QVERIFY2(!cajas.contains("No se ha generado"), qPrintable(cajas.transcript()));
        QCOMPARE(d.texto("CabFac").trimmed(), QString("1"));
        QVERIFY(d.habilitado("FrameModelo"));
        QCOMPARE(d.foco(), QString("File1"));
        QVERIFY(d.captura(kSalida + "02_FAlbaFac_impresion.png"));
        QString factura;
        // The handler is set before the click, because the click opens a modal viewer and does not
        // return until that is closed. It writes to a local by reference, which is still alive as
        // it runs inside the click.
        FormDriver::cuandoAbraModal([&](FormDriver& v) { factura = visto(v, "03_FAlbaFac_visor.png"); });
        d.clic("Pantalla");
        QVERIFY2(factura.contains("COMERCIAL LOPEZ"), qPrintable(factura));
        QVERIFY2(factura.contains("108,90"), qPrintable(factura));  // 90 + 21 %
        d.clic("cmnSalir");
        QCOMPARE(d.foco(), QString("CabSer"));
        // Invoice numbers are stored right-aligned in six characters, so the literal needs its
        // five spaces to match. QCOMPARE compares doubles with a tolerance, so 108.9 need not
        // match to the last bit.
        QCOMPARE(valor("SELECT FacNetP FROM Factu WHERE FacTip = 'C' AND FacNum = '     1'").toDouble(),
                 108.9);
        d.cierra();
    }

    // ---- a direct invoice posted with its bills passed to the portfolio -------------------
    {
        QPointer<forms::FormBase> w = abreDesdeMenu(menu, "FacDir", "FFacDir");
        QVERIFY(w);
        FormDriver d(w);
        documento(d, "CLI001", {{"ART002", "10"}});
        QVERIFY(d.visible("Frame7"));
        // The footer's boxes show the amounts a user types whole (an advance is at most the
        // total).
        QCOMPARE(d.foco(), QString("CabPor"));
        // Each entry is a box and the widest amount expected in it. CabEnt gets only 40 because it
        // is the advance, which the invoice total limits.
        const struct {
            const char *caja, *valor;
        } pie[] = {{"CabPor", "1250"}, {"CabGas", "1250"}, {"CabEnt", "40"}, {"CabBul", "1250"},
                   {"CabKil", "1250"}, {"CabDEsp", "12,5"}, {"CabDto2", "12,5"}};
        for (const auto& [caja, cifra] : pie) {
            d.escribe(caja, cifra);
            d.pulsa(Qt::Key_Return);
            QVERIFY2(cabeEntero(d.control<QLineEdit>(caja)), caja);
            // The trial amount goes back to zero before the next box. Otherwise a discount of 12,5
            // or the 1250 of costs would stay in the invoice that is posted further down.
            d.escribe(caja, "0");
            d.pulsa(Qt::Key_Return);
        }
        QVERIFY(d.captura(kSalida + "04_FFacDir_pie.png"));
        d.enfoca("PasaConta");
        d.clic("PasaConta");
        QCOMPARE(d.foco(), QString("Cartera"));
        d.escribe("Cartera", "CAR1");
        d.escribe("Diario", "D1");
        d.escribe("FechaCon", QDate::currentDate().toString("dd/MM/yy"));
        QVERIFY(d.captura(kSalida + "04_FFacDir.png"));
        // Posting opens a modal window here too. It is pictured and closed without printing, which
        // lets the click on Correcto finish.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            m.captura(kSalida + "05_FFacDir_modelo.png");
            m.cierra();
        });
        d.clic("Correcto");
        QVERIFY2(!cajas.contains("No se ha generado"), qPrintable(cajas.transcript()));
        // The direct invoice stands at Z as soon as it is posted, the same state the invoices of
        // the grouped run show after their update.
        QCOMPARE(valor("SELECT FacEst FROM Factu WHERE FacTip = 'C' AND FacNum = '     2'"), QString("Z"));
        QCOMPARE(d.foco(), QString("CabSer"));
        d.cierra();
    }

    // ---- notes of two customers, invoiced by a run of grouped notes -----------------------
    {
        QPointer<forms::FormBase> w = abreDesdeMenu(menu, "FacAlb", "FAlba");
        QVERIFY(w);
        FormDriver d(w);
        // Customer 2 has two notes and customer 3 has one, so the run can show both that notes of
        // one customer are joined and that different customers are kept apart.
        const struct {
            const char *cliente, *articulo, *cantidad;
        } notas[] = {{"CLI002", "ART001", "10"}, {"CLI002", "ART003", "5"}, {"CLI003", "ART002", "3"}};
        for (const auto& n : notas) {
            documento(d, n.cliente, {{n.articulo, n.cantidad}});
            d.clic("ValidaAlbaran");
        }
        QVERIFY(d.captura(kSalida + "06_FAlba.png"));
        d.cierra();
        // Only the three new notes count. The note of the first block has been invoiced and no
        // longer meets this condition.
        QCOMPARE(valor("SELECT COUNT(*) FROM Cabece WHERE CabDef = 'A' AND CabEst = 'A'"), QString("3"));
    }

    // ---- the run: grouped notes of customers 2 and 3, printed and closed ------------------
    {
        // A failed check inside the handler returns from the handler only, not from the test. The
        // flag is set first and read after the menu call, which tells a window that opened from an
        // entry that did nothing.
        bool dentro = false;
        QString facturas;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            dentro = true;
            QCOMPARE(d.foco(), QString("Cliente1"));
            d.escribe("Cliente1", "CLI002");
            d.pulsa(Qt::Key_Return);
            d.escribe("Cliente2", "CLI003");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QString("SeriePan"));
            d.escribe("SeriePan", "01");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QString("Docum1"));
            // The window fills in the first document by itself once the series is entered. An
            // empty box would mean that it found no notes for these customers.
            QVERIFY(!d.texto("Docum1").trimmed().isEmpty());
            // Enter walks the boxes in their order, down to the invoicing type.
            QStringList orden;
            // Starting on Docum1, seven presses of Enter record seven stops. Comparing the whole
            // list shows a skipped or swapped box at once.
            for (int i = 0; i < 7; ++i) {
                d.pulsa(Qt::Key_Return);
                orden << d.foco();
            }
            QCOMPARE(orden, (QStringList{"Docum2", "Fecha1", "Fecha2", "CodImp1", "CodImp2",
                                         "FechaFactu", "Option1"}));
            QVERIFY(!d.texto("Docum2").trimmed().isEmpty());
            d.clic("Option2");
            QVERIFY(d.captura(kSalida + "07_FEmiFac.png"));
            // This second handler is set while the first is still running, because Imprimir opens
            // the viewer on top of this modal window. The text goes to a variable outside both
            // handlers, as it is checked after the window has closed.
            FormDriver::cuandoAbraModal([&](FormDriver& v) { facturas = visto(v, "08_FEmiFac_visor.png"); });
            d.clic("Imprimir");
            QVERIFY(d.captura(kSalida + "09_FEmiFac_cerrada.png"));
            // The window has to be closed here, or the menu entry that opened it would not return.
            d.pulsaBoton("Toolbar1", "Salir");
        });
        QVERIFY(abreDesdeMenu(menu, "FacFac", "FEmiFac").isNull());
        QVERIFY(dentro);
        QVERIFY2(facturas.contains("DISTRIBUCIONES GARCIA") && facturas.contains("MARIA PEREZ"),
                 qPrintable(facturas));
        // One invoice per customer, the two notes of customer 2 in one.
        QCOMPARE(filas("SELECT EmiCli, EmiFac, EmiEst FROM EmiFac ORDER BY EmiCli, EmiAlb"),
                 (QStringList{"CLI001/1/Z", "CLI002/3/F", "CLI002/3/F", "CLI003/4/F"}));
    }

    // ---- the update of the run's invoices ------------------------------------------------
    {
        bool dentro = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            dentro = true;
            QCOMPARE(d.foco(), QString("Todas"));
            d.escribe("Todas", "S");
            d.pulsa(Qt::Key_Return);
            d.escribe("SeriePan", "01");
            d.pulsa(Qt::Key_Return);
            // The proposed range starts at 3 because invoices 1 and 2 are already in state Z. It
            // ends at 4, the last one of the run.
            QCOMPARE(d.texto("Docum1").trimmed(), QString("3"));
            QCOMPARE(d.texto("Docum2").trimmed(), QString("4"));
            QVERIFY(d.captura(kSalida + "10_FActFac.png"));
            d.clic("Correcto");
            // The focus back on the first box shows that the update is over, and only then does
            // Escape leave the window.
            QCOMPARE(d.foco(), QString("Todas"));
            d.pulsa(Qt::Key_Escape);
        });
        QVERIFY(abreDesdeMenu(menu, "FacAct", "FActFac").isNull());
        QVERIFY(dentro);
        QCOMPARE(filas("SELECT FacNum, FacCli, FacEst FROM Factu WHERE FacTip = 'C' ORDER BY FacNum"),
                 (QStringList{"1/CLI001/Z", "2/CLI001/Z", "3/CLI002/Z", "4/CLI003/Z"}));
        // 10 x 7.50 + 5 x 2.00 = 85.00 + 21 %
        QCOMPARE(valor("SELECT FacNetP FROM Factu WHERE FacTip = 'C' AND FacNum = '     3'").toDouble(),
                 102.85);
    }

    // ---- the invoices of customer 3 looked at, and the last one cancelled -----------------
    {
        bool dentro = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            dentro = true;
            // Customer 2's invoice looked at again with its model.
            d.escribe("Cliente1", "CLI002");
            d.pulsa(Qt::Key_Return);
            d.escribe("SeriePan", "01");
            d.pulsa(Qt::Key_Return);
            // One row for customer 2 confirms that the two notes went into a single invoice.
            QCOMPARE(d.control<forms::Rejilla>("dbgFactu")->numeroFilas(), 1);
            d.clic("Consultar");
            QVERIFY(d.visible("Frame1"));
            QString copia;
            FormDriver::cuandoAbraModal([&](FormDriver& v) { copia = visto(v, "11_FSupFac_copia.png"); });
            d.clic("ConsultarOK");
            QVERIFY2(copia.contains("DISTRIBUCIONES GARCIA") && copia.contains("102,85"), qPrintable(copia));
            // The window returns to its first box after the copy, so the next customer can be
            // typed without opening it again.
            QCOMPARE(d.foco(), QString("Cliente1"));
            // Customer 3's invoice cancelled, its number kept for him.
            d.escribe("Cliente1", "CLI003");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QString("SeriePan"));
            d.escribe("SeriePan", "01");
            d.pulsa(Qt::Key_Return);
            auto* g = d.control<forms::Rejilla>("dbgFactu");
            QCOMPARE(g->numeroFilas(), 1);
            QCOMPARE(g->valor(0, "AuxFac").toString().trimmed(), QString("4"));
            QVERIFY(d.habilitado("Anular"));
            QVERIFY(d.captura(kSalida + "11_FSupFac.png"));
            d.clic("Anular");
            QCOMPARE(d.foco(), QString("Check1"));
            d.clic("Check2");
            QVERIFY(d.captura(kSalida + "12_FSupFac_anular.png"));
            // The answer is queued before the click, because the confirmation box appears while
            // the click is still being handled.
            cajas.answer(vb::vbYes);
            d.clic("AnularOK");
            QVERIFY(d.captura(kSalida + "13_FSupFac_anulada.png"));
            d.pulsaBoton("Toolbar1", "Salir");
        });
        QVERIFY(abreDesdeMenu(menu, "UtlVarSup", "FSupFac").isNull());
        QVERIFY(dentro);
        // The query does not filter by type, so it also shows that no row of type C is left with
        // number 4: the invoice now stands once, as type A and state R.
        QCOMPARE(filas("SELECT FacTip, FacNum, FacCli, FacEst FROM Factu WHERE FacNum = '     4'"),
                 QStringList{"A/4/CLI003/R"});
        // Cancelling returns the note to state A, as it was before the run. It can be invoiced
        // again, and the listing of notes to invoice at the end looks for this customer's name.
        QCOMPARE(valor("SELECT CabEst FROM Cabece WHERE CabPer = 'CLI003'"), QString("A"));
    }

    // ---- a template run into notes, and one into invoices --------------------------------
    {
        // Adds one row to a table. The given values are set after NuevoRegistroVacio, so they
        // stand over whatever it leaves in the new record.
        const auto alta = [](const QString& tabla, const QVariantMap& v) {
            dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
            rs.addNew();
            engine::NuevoRegistroVacio(rs);
            for (auto it = v.cbegin(); it != v.cend(); ++it) rs.setValue(it.key(), it.value());
            rs.update();
        };
        alta("NomPla", {{"NPlaCod", "MEN"}, {"NPlaNom", "CUOTA MENSUAL"}});
        for (const char* c : {"CLI001", "CLI002"})
            alta("PlanCab", {{"PCCod", "MEN"}, {"PCCli", c}, {"PCCon", ""}});
        // One line of 3 x 30.00 = 90.00 for two customers, so each run of the template should give
        // two documents of 90.
        alta("PlanLin", {{"PLCod", "MEN"}, {"PLTLin", "1"}, {"PLAlm", "01"}, {"PLRef", "SERV01"},
                         {"PLDes", "HORA DE MONTAJE"}, {"PLCan", 3.0}, {"PLPre", 30.0}, {"PLImp", 90.0}});
        QPointer<forms::FormBase> w = abreDesdeMenu(menu, "FacAuto", "FPlanti");
        QVERIFY(w);
        FormDriver d(w);
        auto* plantillas = static_cast<sales::FPlanti*>(w.data());
        for (const char* modo : {"Option1", "Option2"}) {
            // The tab is chosen anew on each pass, because accepting takes the window back to tab
            // 0, as the check at the end of the loop confirms.
            plantillas->muestraPestana(4);
            d.escribe("SeriePan", "01");
            d.pulsa(Qt::Key_Return);
            d.clic(modo);
            QVERIFY(d.captura(kSalida + QString("14_FPlanti_%1.png").arg(modo)));
            // The text of this viewer is not needed. It is pictured and closed so that the click
            // on cmnOK can return.
            FormDriver::cuandoAbraModal([&](FormDriver& v) {
                visto(v, QString("15_FPlanti_incidencias_%1.png").arg(modo));
            });
            d.clic("cmnOK");
            QCOMPARE(plantillas->pestana(), 0);
        }
        // The total of 90 tells the new notes from that of customer 3, which is back in the same
        // state. The note of the first block also came to 90, but being invoiced keeps it out.
        QCOMPARE(valor("SELECT COUNT(*) FROM Cabece WHERE CabDef = 'A' AND CabEst = 'A' AND CabTot = 90"), QString("2"));
        QCOMPARE(valor("SELECT COUNT(*) FROM Cabece WHERE CabDef = 'F' AND CabTot = 90"), QString("2"));
        // The freed number 4 is kept for customer 3: the template invoices take 5 and 6.
        QCOMPARE(filas("SELECT FacNum FROM Factu WHERE FacTip = 'C' AND FacPro = 'F' ORDER BY FacNum"),
                 (QStringList{"2", "5", "6"}));
        d.cierra();
    }

    // ---- each invoicing listing printed ---------------------------------------------------
    {
        // A null sample marks a listing for which the cycle leaves nothing to print. The others
        // name a customer who must appear in the text.
        const struct {
            const char *entrada, *ventana, *muestra;
        } listados[] = {
            {"LisFacAlb", "FPenFac", "MARIA PEREZ"},
            {"LisFacAct", "FPenAct", nullptr},
            {"LisFacDia", "FDiafac", "DISTRIBUCIONES GARCIA"},
            {"LisRepDiaFac", "FRepDFac", nullptr},
        };
        for (const auto& l : listados) {
            QPointer<forms::FormBase> w = abreDesdeMenu(menu, l.entrada, l.ventana);
            QVERIFY2(w, l.entrada);
            FormDriver d(w);
            // Two of the listings expect the same messages, so without clearing, the text left by
            // the first would satisfy the check of the second.
            cajas.clear();
            d.escribe("SeriePan", "01");
            d.pulsa(Qt::Key_Return);
            QVERIFY(d.captura(kSalida + QString("16_%1.png").arg(l.ventana)));
            if (!l.muestra) {
                // Nothing in that state: the range stays empty and printing is refused.
                QVERIFY2(cajas.contains("No existen Documentos en esta Serie."), qPrintable(cajas.transcript()));
                d.clic("Imprimir");
                QVERIFY2(cajas.contains("Introduzca los datos de pantalla."), qPrintable(cajas.transcript()));
                d.cierra();
                continue;
            }
            QString texto;
            bool delante = false;
            FormDriver::cuandoAbraModal([&](FormDriver& v) {
                // The listing is in front and this window waits for it.
                delante = QApplication::activeModalWidget() == v.form();
                texto = visto(v, QString("17_%1_visor.png").arg(l.ventana));
            });
            d.clic("Imprimir");
            // Nothing pending means the viewer did open and used its handler. A handler left over
            // would act on the next modal window, in the wrong listing.
            QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
            QVERIFY2(delante, l.ventana);
            QVERIFY2(texto.contains(l.muestra), qPrintable(texto));
            QCOMPARE(d.foco(), QString("SeriePan"));
            d.cierra();
        }
    }

    // Closing the main window asks for confirmation, so the answer has to be waiting before the
    // call.
    cajas.answer(vb::vbYes);
    menu->close();
}

// Supplies main with the application object the windows need. The moc file is included after it
// because the test class is declared in this source and not in a header.
QTEST_MAIN(TestCicloFacturacion)
#include "test_ciclo_facturacion.moc"
