// The warehouse-article windows driven by keyboard: the opening movement written with its row
// (and nothing when it fails or is given up), the code entry rules, moves across warehouses,
// delete, the service twin, the list's entry line, the movements tab and the printed extract.
#include "MaestrosFixture.h"

#include "masters/FAlma.h"
#include "masters/FLisSalAnu2.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "platform/report/Viewer.h"
#include "platform/vb/Format.h"
#include "support/PdfTools.h"

#include <QComboBox>
#include <QTabWidget>

using namespace masters;
using prueba::cuenta;

namespace {

// Reads the first column of the first row. With no row it returns an invalid QVariant, so isNull()
// on the result means either a missing row or a null field. The values in p fill the "?" marks in
// order.
QVariant valor(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.hasCurrent() ? r.value(0) : QVariant();
}

QVariant alm(const QString& a, const QString& art, const QString& campo) {
    return valor("SELECT " + campo + " FROM Almacen WHERE AlmCod = ? AND AlmArt = ?", {a, art});
}

// Types the pair as a user would. The Return after each code matters: it makes the window validate
// the code and, after the article, look for the stored row or prepare a new one.
void carga(FormDriver& d, const QString& a, const QString& art) {
    d.escribe("AlmCod", a);
    d.pulsa(Qt::Key_Return);
    d.escribe("AlmArt", art);
    d.pulsa(Qt::Key_Return);
}

}  // namespace

// Each test drives real windows against its own company database, then checks both the boxes and
// the stored rows. Toolbar1 buttons are pressed by number: 1 first, 2 previous, 3 next, 4 last, 6
// save, 7 delete, and 21 and 22 sort the movements.
class TestFAlma : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    // Adds one movement straight to the table, without going through any window or posting. The
    // map is taken by value, so the caller's is untouched. The four named arguments replace equal
    // keys in extra, while HisTip becomes "I" just when extra does not give it.
    void histo(const QString& a, const QString& art, const QString& tmov, const QDate& f, QVariantMap extra = {}) {
        extra.insert("HisAlm", a);
        extra.insert("HisRef", art);
        extra.insert("HisTMov", tmov);
        extra.insert("HisFec", f);
        if (!extra.contains("HisTip")) extra.insert("HisTip", "I");
        db::AnadeFila(m_emp->base(), "Histo", extra);
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    // Qt Test runs this before each test function, so no test sees rows left by another one.
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        // Many checks count whole tables with no filter, so these must start empty whatever the
        // fixture put in them.
        for (const char* t : {"Almacen", "Articulo", "NomAlm", "Histo", "SalAnuRef", "Operario", "RefAlt", "EtiArt"})
            m_emp->base().execute(QString("DELETE FROM ") + t);
        // Fixes the company year, so results do not follow today's date: openings are proposed for
        // 1 January 2024 and the balances list proposes 2019 to 2023.
        db::sesion().EjercicioActual = "2024";
        m_emp->almacen("01", "CENTRAL");
        m_emp->almacen("02", "NORTE");
        // A1 alone has a family and a second code. The family is expected later in HisFam of the
        // opening movement, and the second code is the EAN-13 typed in the article box.
        m_emp->fila("Articulo", {{"ArtCod", "A1"}, {"ArtNom", "TORNILLO"}, {"ArtFam", "F1"}, {"ArtCod2", "4006381333931"}});
        m_emp->fila("Articulo", {{"ArtCod", "A2"}, {"ArtNom", "TUERCA"}});
        m_emp->fila("Articulo", {{"ArtCod", "A3"}, {"ArtNom", "ARANDELA"}});
        // Nothing in the article row marks S1 as a service. That depends on AlmSer in its Almacen
        // row, which each test adds as it needs.
        m_emp->fila("Articulo", {{"ArtCod", "S1"}, {"ArtNom", "PORTES"}});
        m_emp->fila("Operario", {{"OpeCod", "OP1"}, {"OpeNom", "OPERARIO UNO"}});
    }
    // Runs after a failed test too. A failed QCOMPARE leaves the test function at once, so the
    // static hook is cleared here or it would break the openings of later tests. The windows are
    // closed before the company they read from is destroyed.
    void cleanup() {
        FAlma::falloTrasApertura = nullptr;
        prueba::cierraTodo();
        m_emp.reset();
    }

    // Follows a whole opening by keyboard: codes, date, operator, quantity and price. The last
    // Return stores the movement and the warehouse row together.
    void aperturaDesdeLaVentana() {
        ScriptedMsgBox cajas;
        auto* f = new FAlma;
        FormDriver d(f);
        // The article is typed in lower case on purpose; the window must turn it into the stored
        // code A1.
        carga(d, "01", "a1");
        QCOMPARE(d.texto("AlmArt"), QString("A1"));
        QCOMPARE(d.texto("Nombre2"), QString("TORNILLO"));
        QVERIFY(d.habilitado("chkCon"));
        // The pair 01/A1 has no row yet, so Return in this box opens the opening frame. The codes
        // are locked while it is shown, so the movement cannot end up under another pair.
        d.pulsaEn("AlmSReg", Qt::Key_Return);
        QVERIFY(d.visible("FrameApertura"));
        QVERIFY(!d.habilitado("AlmCod"));
        // 1 January of the company year, whatever today's date.
        QCOMPARE(d.texto("HisFec"), QString("01/01/24"));
        // Accepts the proposed date as it stands and moves on to the operator.
        d.pulsaEn("HisFec", Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Operario1"));
        d.escribe("Operario1", "op1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisCan", "12");
        // Typed with a decimal comma. Quantity 12 at 2.5 must give an amount of 30 in HisImp.
        d.escribe("HisPre", "2,5");
        d.pulsa(Qt::Key_Return);
        // Checked before the stored rows so that, if the window refused something, the failure
        // shows the text of its first message.
        QVERIFY2(cajas.calls().isEmpty(), qPrintable(cajas.calls().value(0).prompt));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo"), 1);
        // The fields are read below by position, so the order of this SELECT and the indexes 0 to
        // 11 must change together.
        dao::Recordset h = m_emp->base().openRecordset(
            "SELECT HisTMov, HisTip, HisLin, HisCan, HisPre, HisImp, HisAct, HisMed, HisPer, HisFec, HisDes, HisFam "
            "FROM Histo", {}, dao::RecordsetType::Snapshot);
        // Movement types take two characters, so the opening is "A" plus a blank. The queries that
        // look for it compare with the blank as well.
        QCOMPARE(h.value(0).toString(), QString("A "));
        QCOMPARE(h.value(1).toString(), QString("I"));
        QCOMPARE(h.value(2).toString(), QString("INI"));
        QCOMPARE(h.value(3).toDouble(), 12.0);
        QCOMPARE(h.value(4).toDouble(), 2.5);
        QCOMPARE(h.value(5).toDouble(), 30.0);
        QCOMPARE(h.value(6).toDouble(), 12.0);
        QCOMPARE(h.value(7).toDouble(), 2.5);
        QCOMPARE(h.value(8).toString(), QString("OP1"));
        QCOMPARE(h.value(9).toDate(), QDate(2024, 1, 1));
        QCOMPARE(h.value(10).toString(), QString("TORNILLO"));
        QCOMPARE(h.value(11).toString(), QString("F1"));
        // The opening is the first stock of the row, so initial and current stock both become 12,
        // and the two prices below both take 2.5.
        for (const char* c : {"AlmSIni", "AlmSAct"}) QCOMPARE(alm("01", "A1", c).toDouble(), 12.0);
        for (const char* c : {"AlmPreM", "AlmPreU"}) QCOMPARE(alm("01", "A1", c).toDouble(), 2.5);
        QCOMPARE(alm("01", "A1", "AlmSer").toString(), QString("N"));
        QCOMPARE(alm("01", "A1", "AlmCon").toInt(), 0);
        // Once stored, the frame is hidden, the codes are free again and chkCon is disabled, ready
        // for another pair.
        QVERIFY(!d.visible("FrameApertura"));
        QVERIFY(d.habilitado("AlmCod"));
        QVERIFY(!d.habilitado("chkCon"));
    }

    // Three ways an opening can stop short: an error while storing, Esc, and a date that does not
    // exist. The first two must leave both tables empty.
    void aperturaFallidaOAbandonada() {
        ScriptedMsgBox cajas;
        auto* f = new FAlma;
        FormDriver d(f);
        // A failure after the movement: neither the movement nor the row.
        FAlma::falloTrasApertura = [] { throw dao::DaoError(3022, "fallo provocado"); };
        carga(d, "01", "A1");
        d.pulsaEn("AlmSReg", Qt::Key_Return);
        d.pulsaEn("HisFec", Qt::Key_Return);
        d.escribe("Operario1", "OP1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisCan", "12");
        d.escribe("HisPre", "2");
        d.pulsa(Qt::Key_Return);
        // The hook's exception must not escape from the window; its text reaches the user in a
        // message box.
        QVERIFY(cajas.contains("fallo provocado"));
        // The hook throws once the movement has been written, so a count of 0 here shows that the
        // movement was undone and not just that the row was never added.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo"), 0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen"), 0);
        // Cleared now so that the rest of the test runs without the forced failure.
        FAlma::falloTrasApertura = nullptr;
        // Esc in the operator box: nothing stored, the codes stay.
        carga(d, "01", "A2");
        d.pulsaEn("AlmSReg", Qt::Key_Return);
        d.pulsaEn("HisFec", Qt::Key_Return);
        d.escribe("Operario1", "OP1");
        d.pulsa(Qt::Key_Escape);
        // Esc closes the frame and leaves the window itself open. The codes kept in the boxes let
        // the next step open the frame again without typing them.
        QVERIFY(d.abierto());
        QVERIFY(!d.visible("FrameApertura"));
        QCOMPARE(d.texto("AlmCod"), QString("01"));
        QCOMPARE(d.texto("AlmArt"), QString("A2"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo"), 0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen"), 0);
        // An invalid date keeps the focus in the date box.
        d.pulsaEn("AlmSReg", Qt::Key_Return);
        // February 2024 has 29 days, so this date is well formed but does not exist.
        d.escribe("HisFec", "31/02/24");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisFec"));
    }

    void aperturaEnEjercicioCerrado() {
        ScriptedMsgBox cajas;
        // This row, with its special warehouse and article codes and dated 31 December 2024, is
        // what makes the window treat 2024 as closed.
        histo("CIERRE", "ANUALGESTI.VORN", "  ", QDate(2024, 12, 31));
        auto* f = new FAlma;
        FormDriver d(f);
        carga(d, "01", "A1");
        d.pulsaEn("AlmSReg", Qt::Key_Return);
        // The proposed date, 1 January 2024, falls in the closed year, so accepting it brings the
        // message and the focus does not move on.
        d.pulsaEn("HisFec", Qt::Key_Return);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgEmpresaCerrada)));
        QCOMPARE(d.foco(), QString("HisFec"));
        // A date of the next year may open the row.
        d.escribe("HisFec", "01/01/25");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Operario1"));
    }

    // The three rows sort as 01/A2, 01/S1 and 02/A1. The service row sits between the two stock
    // rows, so Next and Previous have to pass over it.
    void codigosYSugerido() {
        ScriptedMsgBox cajas;
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A2"}, {"AlmSer", "N"}, {"AlmBen", 20.0}, {"AlmPreM", 10.0}});
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "S1"}, {"AlmSer", "S"}});
        m_emp->fila("Almacen", {{"AlmCod", "02"}, {"AlmArt", "A1"}, {"AlmSer", "N"}, {"AlmUbi", "P-1"}});
        auto* f = new FAlma;
        FormDriver d(f);
        // An EAN-13 in the article box becomes the article's code.
        carga(d, "02", "4006381333931");
        QCOMPARE(d.texto("AlmArt"), QString("A1"));
        QCOMPARE(d.texto("AlmUbi"), QString("P-1"));
        // A service row is refused here.
        carga(d, "01", "S1");
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgEsServicio)));
        // The refused article is emptied, so the service row is never left loaded in this window.
        QCOMPARE(d.texto("AlmArt"), QString());
        // Margin 20 on cost 10.
        carga(d, "01", "A2");
        QVERIFY(d.visible("PVB"));
        // Cost 10 plus 20 per cent is 12. The expected text is built with the session's price
        // format, so the check does not depend on the number of decimals.
        QCOMPARE(d.texto("PVB"), vb::Format(12.0, db::sesion().FormatoPrecio));
        // Next crosses warehouses over the service row; Previous comes back.
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(d.texto("AlmCod"), QString("02"));
        QCOMPARE(d.texto("AlmArt"), QString("A1"));
        // The row 02/A1 was added without margin or cost, so there is no suggested price to show.
        QVERIFY(!d.visible("PVB"));
        d.pulsaBoton("Toolbar1", 2);
        QCOMPARE(d.texto("AlmArt"), QString("A2"));
        // A save keeps what the postings keep, also when the boxes say otherwise.
        m_emp->base().execute("UPDATE Almacen SET AlmSAct = 77, AlmSRes = 3 WHERE AlmArt = 'A2'");
        // The stored stock became 77 behind the window's back and the box now says 1. The save
        // must write the new location and leave 77 and 3 as they are in the table.
        f->setTexto("AlmSAct", "1");
        d.escribe("AlmUbi", "B-2");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(alm("01", "A2", "AlmUbi").toString(), QString("B-2"));
        QCOMPARE(alm("01", "A2", "AlmSAct").toDouble(), 77.0);
        QCOMPARE(alm("01", "A2", "AlmSRes").toDouble(), 3.0);
        // Typed over, the reserved stock is written.
        d.escribe("AlmSRes", "4");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(alm("01", "A2", "AlmSRes").toDouble(), 4.0);
    }

    // First and Last with a warehouse typed stay inside it, passing over its service rows; a
    // warehouse without rows of this window leaves the window as it was; no code: whole table.
    void primeroYUltimoDelAlmacen() {
        // Warehouse 02 has service rows at both ends: A1 and S1 are services, A2 and A3 are not.
        // First must step forward from A1 to A2, and Last must step back from S1 to A3.
        ScriptedMsgBox cajas;
        m_emp->almacen("03", "SUR");
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        m_emp->fila("Almacen", {{"AlmCod", "02"}, {"AlmArt", "A1"}, {"AlmSer", "S"}});
        m_emp->fila("Almacen", {{"AlmCod", "02"}, {"AlmArt", "A2"}, {"AlmSer", "N"}});
        m_emp->fila("Almacen", {{"AlmCod", "02"}, {"AlmArt", "A3"}, {"AlmSer", "N"}});
        m_emp->fila("Almacen", {{"AlmCod", "02"}, {"AlmArt", "S1"}, {"AlmSer", "S"}});
        m_emp->fila("Almacen", {{"AlmCod", "03"}, {"AlmArt", "S1"}, {"AlmSer", "S"}});
        m_emp->fila("Almacen", {{"AlmCod", "04"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        FormDriver d(new FAlma);
        d.escribe("AlmCod", "02");
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto("AlmCod"), QString("02"));
        QCOMPARE(d.texto("AlmArt"), QString("A2"));
        d.pulsaBoton("Toolbar1", 4);
        QCOMPARE(d.texto("AlmCod"), QString("02"));
        QCOMPARE(d.texto("AlmArt"), QString("A3"));
        // Warehouse 03 holds only a service row: nothing moves, Next goes on from the row shown.
        d.escribe("AlmCod", "03");
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto("AlmArt"), QString("A3"));
        d.pulsaBoton("Toolbar1", 4);
        QCOMPARE(d.texto("AlmArt"), QString("A3"));
        // The window still stands on 02/A3. Next passes over 02/S1 and 03/S1, both services, and
        // stops at 04/A1.
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(d.texto("AlmCod"), QString("04"));
        QCOMPARE(d.texto("AlmArt"), QString("A1"));
        d.escribe("AlmCod", "");
        d.escribe("AlmArt", "");
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto("AlmCod"), QString("01"));
        // The article box still holds the code of the row just shown. An empty warehouse box is
        // enough for Last to search the whole table.
        d.escribe("AlmCod", "");
        d.pulsaBoton("Toolbar1", 4);
        QCOMPARE(d.texto("AlmCod"), QString("04"));
    }

    // Two deletes: one refused because the row has accumulated figures, and one accepted that also
    // removes the pair's opening movement and yearly balances, without touching warehouse 02.
    void borrado() {
        ScriptedMsgBox cajas;
        // A single accumulator other than zero is enough to refuse the delete.
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A2"}, {"AlmSer", "N"}, {"AlmUS7", 1.0}});
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        m_emp->fila("Almacen", {{"AlmCod", "02"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        // The same article gets a balance in both warehouses, so a delete that filtered by article
        // alone would be noticed.
        for (const char* a : {"01", "02"})
            db::AnadeFila(m_emp->base(), "SalAnuRef", {{"SalRAno", "2023"}, {"SalRPre", "A"}, {"SalRAlm", a}, {"SalRArt", "A1"}});
        histo("01", "A1", "A ", QDate(2024, 1, 1));
        histo("01", "A1", "SF", QDate(2024, 2, 1), {{"HisTip", "C"}});
        histo("02", "A1", "A ", QDate(2024, 1, 1));
        auto* f = new FAlma;
        FormDriver d(f);
        carga(d, "01", "A2");
        // The answer is queued before the button is pressed, because the question appears, and
        // must be answered, inside that call.
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgAcumAlmacen)));
        QVERIFY(!alm("01", "A2", "AlmSer").isNull());
        carga(d, "01", "A1");
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(alm("01", "A1", "AlmSer").isNull());
        // Of the two movements of 01/A1, the opening goes and the "SF" stays, which leaves one in
        // warehouse 01. Warehouse 02 keeps its opening and its balance.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnuRef WHERE SalRAlm = '01'"), 0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnuRef WHERE SalRAlm = '02'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisAlm = '01'"), 1);  // the sale stays
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisAlm = '02'"), 1);
        // After a delete the window is empty, with no trace of the removed pair.
        QCOMPARE(d.texto("AlmCod"), QString());
    }

    void servicios() {
        ScriptedMsgBox cajas;
        // Stock 7, maximum 9 and AlmCon 1 are planted in a service row so that the save can be
        // seen to set them to zero.
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "S1"}, {"AlmSer", "S"}, {"AlmPE5", 100.0}, {"AlmPS5", 60.0},
                                {"AlmUS5", 4.0}, {"AlmSAct", 7.0}, {"AlmSMax", 9.0}, {"AlmCon", 1}});
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        // The argument true turns the same class into the services window: it accepts rows with
        // AlmSer "S" and refuses the stock ones.
        auto* f = new FAlma(true);
        FormDriver d(f);
        QCOMPARE(f->windowTitle(), QString("Gestión de Almacenes de Servicios"));
        carga(d, "01", "A1");
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgEsAlmacen)));
        QCOMPARE(d.texto("AlmArt"), QString());
        carga(d, "01", "S1");
        auto* g = d.control<forms::RejillaFija>("flAcum");
        const db::Sesion& s = db::sesion();
        // The fields ending in 5 fill grid row 5: units 4, then 100, 60 and their difference, 40.
        // Row 13 holds the totals, and as no other period has figures its difference is 40 too.
        QCOMPARE(g->texto(5, 1), vb::Format(4.0, s.FormatoCantidad));
        QCOMPARE(g->texto(5, 2), vb::Format(100.0, s.FormatoImporte));
        QCOMPARE(g->texto(5, 3), vb::Format(60.0, s.FormatoImporte));
        QCOMPARE(g->texto(5, 4), vb::Format(40.0, s.FormatoImporte));
        QCOMPARE(g->texto(13, 4), vb::Format(40.0, s.FormatoImporte));
        // Enter in the margin saves: a service keeps no stock.
        d.escribe("AlmBen", "");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(alm("01", "S1", "AlmSAct").toDouble(), 0.0);
        QCOMPARE(alm("01", "S1", "AlmSMax").toDouble(), 0.0);
        QCOMPARE(alm("01", "S1", "AlmCon").toInt(), 0);
        QCOMPARE(alm("01", "S1", "AlmBen").toDouble(), 0.0);
        // Proves that the row is still there with its figures. Without it, the zeros above could
        // also come from a row that no longer exists.
        QCOMPARE(alm("01", "S1", "AlmPE5").toDouble(), 100.0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo"), 0);
        // Current-year sales keep it.
        carga(d, "01", "S1");
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgAcumServicio)));
        QVERIFY(!alm("01", "S1", "AlmSer").isNull());
    }

    // Covers the list tab: which cells can be edited, and the entry line that adds a warehouse row
    // together with its opening movement.
    void listaConLineaDeAlta() {
        ScriptedMsgBox cajas;
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSer", "N"}, {"AlmSIni", 2.0}});
        m_emp->fila("Almacen", {{"AlmCod", "@CONJU"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        auto* f = new FAlma;
        FormDriver d(f);
        // The list is tab 2 in this window and tab 1 in the services window, which has one tab
        // fewer before it.
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(2);
        forms::Rejilla* l = f->rejillaLista();
        QCOMPARE(l->numeroFilas(), 1);  // "@CONJU" is never listed
        // A stored row's codes, initial stock, cost and what the postings keep are locked.
        auto editable = [l](const QString& campo) {
            // Asks the model for its flags, as the view does before it lets the user edit a cell.
            // Row 0 is the stored 01/A1.
            return bool(l->model()->flags(l->model()->index(0, l->indiceColumna(campo))) & Qt::ItemIsEditable);
        };
        for (const char* c : {"AlmCod", "AlmArt", "AlmSIni", "AlmPreM", "AlmSAct", "AlmSPenR", "AlmPreU", "AlmUE1"})
            QVERIFY2(!editable(c), c);
        for (const char* c : {"AlmUbi", "AlmPreV", "AlmSMax"}) QVERIFY2(editable(c), c);
        // "01?" opens the warehouse look-up.
        bool consulta = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            consulta = true;
            m.pulsa(Qt::Key_Return);
        });
        // The handler for the look-up is set before this point because a modal window does not
        // return until it is closed. Typing the "?" opens nothing by itself; the Return does, and
        // the chosen code then replaces the text.
        d.escribe("lAlmCod", "01?");
        QCOMPARE(d.texto("lAlmCod"), QString("01?"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(consulta);
        QCOMPARE(d.texto("lAlmCod"), QString("01"));
        d.escribe("lAlmArt", "A3");
        d.escribe("lAlmSIni", "5");
        d.escribe("lAlmPreM", "3");
        d.escribe("lAlmPreV", "4");
        // Return in the last box of the entry line stores everything: a row with stock 5 and an
        // opening movement of 5 at 3.
        d.pulsa(Qt::Key_Return);
        QCOMPARE(alm("01", "A3", "AlmSAct").toDouble(), 5.0);
        QCOMPARE(alm("01", "A3", "AlmSer").toString(), QString("N"));
        // A row added from the entry line gets AlmCon 1, unlike the opening made in the window's
        // frame, where it stayed 0.
        QCOMPARE(alm("01", "A3", "AlmCon").toInt(), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisRef = 'A3' AND HisTMov = 'A ' AND HisCan = 5 AND HisPre = 3"), 1);
        // The entry line asks for no operator, so the movement carries the session's user.
        QCOMPARE(valor("SELECT HisPer FROM Histo WHERE HisRef = 'A3'").toString(), db::sesion().UsuarioActual);
        QCOMPARE(valor("SELECT HisFec FROM Histo WHERE HisRef = 'A3'").toDate(), QDate(2024, 1, 1));
        QCOMPARE(l->numeroFilas(), 2);
        // An existing pair is refused.
        d.escribe("lAlmCod", "01");
        d.escribe("lAlmArt", "A1");
        d.pulsaEn("lAlmPreV", Qt::Key_Return);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgRefExiste)));
        // The list shows 2 rows but the table has 3, because "@CONJU" is stored and not listed.
        // The refused pair added nothing.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen"), 3);
        // Without both codes.
        d.escribe("lAlmCod", "");
        d.pulsaEn("lAlmPreV", Qt::Key_Return);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgFaltanCodigos)));
    }

    // The same entry line in the services window: the row is marked "S" and, as a service has no
    // stock to open, no movement is written.
    void listaDeServicios() {
        ScriptedMsgBox cajas;
        auto* f = new FAlma(true);
        FormDriver d(f);
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        d.escribe("lAlmCod", "01");
        d.escribe("lAlmArt", "A3");
        d.escribe("lAlmPreM", "3");
        d.escribe("lAlmPreV", "4");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(alm("01", "A3", "AlmSer").toString(), QString("S"));
        QCOMPARE(alm("01", "A3", "AlmCon").toInt(), 0);
        QCOMPARE(alm("01", "A3", "AlmPreM").toDouble(), 3.0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo"), 0);
    }

    void movimientos() {
        ScriptedMsgBox cajas;
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        m_emp->proveedor("P1", "PROVEEDOR UNO");
        m_emp->cliente("C1", "CLIENTE UNO");
        // PR and FP share 1 March and are added around an earlier PC. The grid must sort by date
        // and show those two in the order they were added.
        histo("01", "A1", "PR", QDate(2024, 3, 1), {{"HisTip", "C"}, {"HisPer", "C1"}});
        histo("01", "A1", "PC", QDate(2024, 2, 1), {{"HisTip", "C"}, {"HisPer", "C1"}});
        histo("01", "A1", "FP", QDate(2024, 3, 1), {{"HisTip", "C"}, {"HisPer", "C1"}});
        histo("01", "A1", "SF", QDate(2024, 4, 1), {{"HisTip", "C"}, {"HisPer", "C1"}, {"HisDoc3", "    12"}});
        histo("01", "A1", "EV", QDate(2024, 5, 1), {{"HisPer", "OP1"}, {"HisPer2", "P1"}, {"HisAct", 9.0}});
        // Same article in another warehouse, with the earliest date of all. If the filter by
        // warehouse failed, it would be the first row of the grid.
        histo("02", "A1", "SF", QDate(2024, 1, 5), {{"HisTip", "C"}});
        auto* f = new FAlma;
        FormDriver d(f);
        carga(d, "01", "A1");
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(3);
        forms::Rejilla* g = f->movimientos().rejilla();
        QCOMPARE(g->numeroFilas(), 5);
        QStringList orden;
        for (int i = 0; i < 5; ++i) orden << g->valor(i, "HisTMov").toString();
        QCOMPARE(orden, QStringList({"PC", "PR", "FP", "SF", "EV"}));
        // The last row is current: an internal "EV" names its supplier.
        QCOMPARE(d.texto("Proveedor"), QString("P1"));
        QCOMPARE(d.texto("Nombre4"), QString("PROVEEDOR UNO"));
        // For this internal movement the boxes cross over: the supplier box takes HisPer2, and
        // vHisPer2 shows the operator stored in HisPer.
        QCOMPARE(d.texto("vHisPer2"), QString("OP1"));
        QCOMPARE(d.texto("vCliente"), QString());
        QCOMPARE(d.texto("vHisAct"), QString("9"));
        // "SF" chosen: the invoicing exit green, the others grey.
        d.control<QComboBox>("TipoM")->setCurrentIndex(15);
        d.clic("BuscaMovi");
        // Reads the colour from the model and not from the screen. Row 3 is the "SF" that matches
        // the chosen type, and row 0 is a "PC" that does not.
        auto fondo = [g](int fila) { return g->model()->data(g->model()->index(fila, 8), Qt::BackgroundRole).value<QColor>(); };
        QCOMPARE(fondo(3), QColor(192, 255, 192));
        QCOMPARE(fondo(0), QColor(224, 224, 224));
        // Sorting by a column that does not sort here ("Almacén") changes nothing; by "T.M." it does.
        g->setColumnaActual(5);
        d.pulsaBoton("Toolbar1", 21);
        QCOMPARE(g->valor(0, "HisTMov").toString(), QString("PC"));
        g->setColumnaActual(8);
        d.pulsaBoton("Toolbar1", 22);
        // Descending by type the order is SF, PR, PC, FP, EV, so the "SF" comes first.
        QCOMPARE(g->valor(0, "HisTMov").toString(), QString("SF"));
        // A movement deleted meanwhile.
        const qint64 id = g->valor(0, "IdHis").toLongLong();
        // Deletes the row in the table while the grid still shows it. Asking for its detail must
        // find it gone, say so and empty the detail boxes, not leave the data of the row shown
        // before.
        m_emp->base().execute("DELETE FROM Histo WHERE IdHis = ?", {id});
        g->setFilaActual(0);
        f->movimientos().detalleActual();
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgMovSuprimido)));
        QCOMPARE(d.texto("vCliente"), QString());
        QCOMPARE(d.texto("vHisDoc3"), QString());
        QVERIFY(d.captura(prueba::salida("FAlma-extractos.png")));
        // The printed extract: this warehouse and article only.
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* visor = qobject_cast<reports::CRXI*>(m.form());
            QVERIFY(visor);
            report::writePdf(visor->visor()->document(), prueba::salida("ExtAlm.pdf"));
            visto = true;
            m.cierra();
        });
        d.clic("Imprimir");
        // A failed QVERIFY inside the handler leaves just the handler. The flag, set once the PDF
        // is written, tells the test that the viewer really opened.
        QVERIFY(visto);
        const QString texto = pdftools::text(prueba::salida("ExtAlm.pdf"));
        QVERIFY2(texto.contains("TORNILLO") && texto.contains("EV") && texto.contains("PR"), qPrintable(texto));
        // The extract uses ranges, so a single pair is asked for with the same code at both ends.
        QCOMPARE(f->peticion().FormulaSeleccion,
                 QString("({Histo.HisAlm} in '01' to '01' and {Histo.HisRef} in 'A1' to 'A1')"));
        // A movement another workstation posts meanwhile is there on the next reading, and
        // another article's movements replace these.
        histo("01", "A1", "SV", QDate(2024, 12, 30), {{"HisTip", "C"}, {"HisPer", "C1"}});
        f->EditarExtracto();
        QCOMPARE(g->numeroFilas(), 5);  // one deleted above, one added
        // The new movement is dated 30 December, the latest of all, and after a reading the last
        // row becomes the current one.
        QCOMPARE(g->valor(g->filaActual(), "HisTMov").toString(), QString("SV"));
        QCOMPARE(d.texto("vCliente"), QString("C1"));
        QCOMPARE(d.texto("Nombre3"), QString("CLIENTE UNO"));
        // Article A1 stays in its box, so changing the warehouse alone leaves the one movement of
        // 02/A1.
        f->setTexto("AlmCod", "02");
        f->EditarExtracto();
        QCOMPARE(g->numeroFilas(), 1);
    }

    // The yearly balances of warehouse articles and of services: the ranges proposed from the
    // warehouse and article tables, a code not found emptied with the focus kept, and the print
    // listing only the rows of the window's kind, in the year range.
    void listadoDeSaldos() {
        ScriptedMsgBox cajas;
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        m_emp->fila("Almacen", {{"AlmCod", "02"}, {"AlmArt", "A2"}, {"AlmSer", "N"}});
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "S1"}, {"AlmSer", "S"}});
        auto saldo = [this](const char* ano, const char* a, const char* art, double ue1) {
            db::AnadeFila(m_emp->base(), "SalAnuRef",
                          {{"SalRAno", ano}, {"SalRPre", "A"}, {"SalRAlm", a}, {"SalRArt", art}, {"SalUE1", ue1}});
        };
        saldo("2020", "01", "A1", 11);
        saldo("2022", "02", "A2", 22);
        saldo("2021", "01", "S1", 33);
        saldo("2017", "01", "A1", 44);  // before the years proposed
        // A balance with another SalRPre, inside the year range. The selection asks for 'A', so it
        // does not belong in this list.
        db::AnadeFila(m_emp->base(), "SalAnuRef", {{"SalRAno", "2020"}, {"SalRPre", "G"}, {"SalRAlm", "01"}, {"SalRArt", "01"}});
        const db::Sesion& s = db::sesion();
        // Prints from the ranges window and returns the text of the PDF in texto. It is called
        // while that window is itself inside a modal handler, so it sets a second handler for the
        // viewer that opens on top.
        auto imprime = [](FormDriver& m, const QString& pdf, QString& texto) {
            bool visto = false;
            FormDriver::cuandoAbraModal([&](FormDriver& v) {
                auto* visor = qobject_cast<reports::CRXI*>(v.form());
                QVERIFY(visor);
                report::writePdf(visor->visor()->document(), prueba::salida(pdf));
                visto = true;
                v.cierra();
            });
            m.clic("cmnImp");
            QVERIFY(visto);
            // After the print the ranges are whole again, from the first warehouse box.
            QCOMPARE(m.foco(), QString("Almacen1"));
            QCOMPARE(m.texto("Almacen2"), QString("02"));
            texto = pdftools::text(prueba::salida(pdf));
        };

        bool abierta = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            abierta = true;
            auto* l = qobject_cast<FLisSalAnu2*>(m.form());
            QVERIFY(l);
            QCOMPARE(l->windowTitle(), QString("Listado de Saldos Anuales"));
            QCOMPARE(m.texto("Almacen1"), QString("01"));
            QCOMPARE(m.texto("Almacen2"), QString("02"));
            QCOMPARE(m.texto("Articulo1"), QString("A1"));
            // The range comes from the whole article table, so it includes S1. What keeps that
            // service out of the printed list is the condition on AlmSer, not the article range.
            QCOMPARE(m.texto("Articulo2"), QString("S1"));
            // The years proposed are the five before the company year: 2024 - 5 = 2019 to 2024 - 1
            // = 2023. The 2017 balance is therefore left out.
            QCOMPARE(m.texto("Ano1"), QString("2019"));
            QCOMPARE(m.texto("Ano2"), QString("2023"));
            QVERIFY(m.marcado("Option1"));
            QCOMPARE(m.foco(), QString("Almacen1"));
            // A warehouse that does not exist: emptied, the focus stays; one that does moves on.
            m.escribe("Almacen2", "99");
            m.pulsa(Qt::Key_Return);
            QCOMPARE(m.texto("Almacen2"), QString());
            QCOMPARE(m.foco(), QString("Almacen2"));
            m.escribe("Almacen2", "02");
            m.pulsa(Qt::Key_Return);
            QCOMPARE(m.texto("Almacen2"), QString("02"));
            QCOMPARE(m.foco(), QString("Articulo2"));
            m.escribe("Articulo1", "a1");
            m.pulsa(Qt::Key_Return);
            QCOMPARE(m.texto("Articulo1"), QString("A1"));
            // Switches the order from year, the default, to warehouse and then article, as the two
            // sort fields checked below show.
            m.clic("Option2");
            // Builds the request without printing, so the selection and the order can be checked
            // on their own.
            l->preparaPeticion();
            const reports::PeticionInforme& p = l->peticion();
            QCOMPARE(p.FormulaSeleccion,
                     QString("{SalAnuRef.SalRAlm} in '01' to '02' and {SalAnuRef.SalRArt} in 'A1' to 'S1' and "
                             "{SalAnuRef.SalRPre} = 'A' and {Almacen.AlmSer} = 'N' and {SalAnuRef.SalRAno} in "
                             "'2019' to '2023'"));
            QCOMPARE(p.CamposOrden[0], QString("+{SalAnuRef.SalRAlm}"));
            QCOMPARE(p.CamposOrden[1], QString("+{SalAnuRef.SalRArt}"));
            QVERIFY(p.ArchivoInforme.endsWith("\\Reports\\LisSalAnuAlm.rpt"));
            QVERIFY(m.captura(prueba::salida("FLisSalAnu2.png")));
            QString texto;
            imprime(m, "LisSalAnuAlm.pdf", texto);
            // Both stock articles appear with their years; the service and the 2017 balance do
            // not.
            QVERIFY2(texto.contains("TORNILLO") && texto.contains("TUERCA") && texto.contains("2020") &&
                         texto.contains("2022") && !texto.contains("PORTES") && !texto.contains("2017"),
                     qPrintable(texto));
            // Years in the wrong order: leaving the second year box brings the focus back.
            m.escribe("Ano2", "2018");
            // The first year is 2019, so 2018 ends the range before it starts. The check runs when
            // the box loses the focus, which is why the test moves to another box.
            m.enfoca("Articulo1");
            QCOMPARE(m.foco(), QString("Ano2"));
            m.clic("cmnSalir");
        });
        auto* f = new FAlma;
        FormDriver d(f);
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        // This call returns when the ranges window has been closed, so the checks on that window
        // have to be inside the handler above.
        d.clic("ListaSaldos");
        QVERIFY(abierta);
        QVERIFY(s.OpcionExportar.isEmpty());
        QCOMPARE(d.foco(), QString("AlmCod"));
        d.cierra();

        // The services window lists the services only; Esc in a code box leaves.
        abierta = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            abierta = true;
            auto* l = qobject_cast<FLisSalAnu2*>(m.form());
            QVERIFY(l);
            l->preparaPeticion();
            QVERIFY(l->peticion().FormulaSeleccion.contains("{Almacen.AlmSer} = 'S'"));
            // With the default option untouched the list is sorted by year alone, and the second
            // sort field stays empty.
            QCOMPARE(l->peticion().CamposOrden[0], QString("+{SalAnuRef.SalRAno}"));
            QVERIFY(l->peticion().CamposOrden[1].isEmpty());
            QString texto;
            imprime(m, "LisSalAnuSer.pdf", texto);
            QVERIFY2(texto.contains("PORTES") && texto.contains("2021") && !texto.contains("TORNILLO"),
                     qPrintable(texto));
            m.pulsaEn("Articulo2", Qt::Key_Escape);
            QVERIFY(!m.abierto());
        });
        auto* servi = new FAlma(true);
        FormDriver ds(servi);
        ds.control<QTabWidget>("SSTab1")->setCurrentIndex(0);
        // In the services window the button is on the first tab, while in the stock window it is
        // on the second.
        ds.clic("ListaSaldos");
        QVERIFY(abierta);
        QVERIFY(s.OpcionExportar.isEmpty());
    }

    // Saves pictures of both windows with figures in them. Nothing is compared with a stored
    // image; the test just requires that each capture succeeds.
    void capturas() {
        ScriptedMsgBox cajas;
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSer", "N"}, {"AlmBen", 25.0}, {"AlmPreM", 4.0},
                                {"AlmPreV", 5.5}, {"AlmSAct", 40.0}, {"AlmUE3", 50.0}, {"AlmPE3", 200.0}, {"AlmUS4", 10.0},
                                {"AlmPS4", 55.0}});
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "S1"}, {"AlmSer", "S"}, {"AlmPreM", 20.0}, {"AlmPreV", 30.0},
                                {"AlmPE2", 300.0}, {"AlmPS2", 200.0}, {"AlmUS2", 10.0}});
        {
            auto* f = new FAlma;
            FormDriver d(f);
            carga(d, "01", "A1");
            QVERIFY(d.captura(prueba::salida("FAlma.png")));
            d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
            QVERIFY(d.captura(prueba::salida("FAlma-acumulados.png")));
            d.control<QTabWidget>("SSTab1")->setCurrentIndex(2);
            QVERIFY(d.captura(prueba::salida("FAlma-registros.png")));
            // Back to the first tab, where the opening starts. The pair 02/A2 has no row, so
            // Return in AlmSReg shows the frame for the picture.
            d.control<QTabWidget>("SSTab1")->setCurrentIndex(0);
            carga(d, "02", "A2");
            d.pulsaEn("AlmSReg", Qt::Key_Return);
            QVERIFY(d.captura(prueba::salida("FAlma-apertura.png")));
            // Closes the stock window before the services one is opened, so the later captures are
            // made with a single window open.
            d.cierra();
        }
        auto* f = new FAlma(true);
        FormDriver d(f);
        carga(d, "01", "S1");
        QVERIFY(d.captura(prueba::salida("FServi.png")));
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        QVERIFY(d.captura(prueba::salida("FServi-registros.png")));
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(2);
        QVERIFY(d.captura(prueba::salida("FServi-extractos.png")));
    }
};

// Supplies main(), with the application object the windows need. The class is defined in this
// source file, so the moc output has to be included after it.
QTEST_MAIN(TestFAlma)
#include "test_falma.moc"
