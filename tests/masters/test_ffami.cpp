// The family window driven by keyboard: the tree kept free of loops on the card and in the
// grid, the level rules, parent and level locked by the year's totals, deleting with the
// accumulator check and the yearly balances, and the grid's checks.
#include "MaestrosFixture.h"

#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/LineaHisto.h"
#include "masters/FFami.h"
#include "platform/forms/Rejilla.h"

#include <QTabWidget>

using namespace masters;
using prueba::cuenta;

namespace {

// Stands in for the engine's message receiver and keeps the texts in a list, so a test can post to
// the accumulators and then check that no warning was given.
struct AvisosAnotados : engine::Avisos {
    QStringList textos;
    void mensaje(const QString& t, int) override { textos << t; }
    // Answering false declines the retry, so a posting that fails cannot keep asking. The question
    // is noted as well and would fail the test.
    bool reintentar(const QString& t) override {
        textos << t;
        return false;
    }
    void pitido() override {}
    void estado(int, const QString&) override {}
};

QString superior(const QString& fam) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT FamSup FROM Familias WHERE FamCod = ?", {fam},
                                                            dao::RecordsetType::Snapshot);
    return r.hasCurrent() ? r.value(0).toString() : QStringLiteral("<none>");
}

}  // namespace

// Each test plants families directly in the table, then drives the card or the grid and reads the
// table back, so it checks what was stored as well as what the boxes show.
class TestFFami : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    // The code, name, parent and level are inserted last and replace any such keys in extra, which
    // is meant for other columns such as the accumulators.
    void familia(const QString& cod, const QString& sup = {}, QVariantMap extra = {}) {
        extra.insert("FamCod", cod);
        extra.insert("FamNom", "FAMILIA " + cod);
        extra.insert("FamSup", sup);
        // The level only tells top families from the rest: a grandchild gets 2 as well, not 3.
        extra.insert("FamNiv", sup.isEmpty() ? 1 : 2);
        m_emp->fila("Familias", extra);
    }
    // Types a family's parent on the card and presses Enter in it.
    void ponSuperior(FormDriver& d, const QString& fam, const QString& sup) {
        // The first Enter loads the family, the second runs the check of its parent. Without the
        // first, the parent would be typed onto whichever family was showing.
        d.escribe("FamCod", fam);
        d.pulsa(Qt::Key_Return);
        d.escribe("FamSup", sup);
        d.pulsa(Qt::Key_Return);
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_emp->base().execute("DELETE FROM Familias");
    }
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void lazosRechazadosEnLaFichaYEnLaRejilla() {
        ScriptedMsgBox cajas;
        // A is the top of the chain A, B, C, and D stands apart. Putting A under any of the three
        // closes a loop.
        familia("A");
        familia("B", "A");
        familia("C", "B");
        familia("D");
        auto* f = new FFami;
        FormDriver d(f);
        // Card: itself, a child, a grandchild.
        for (const auto& [fam, sup] : {std::pair{"A", "A"}, std::pair{"A", "B"}, std::pair{"A", "C"}}) {
            ponSuperior(d, fam, sup);
            QVERIFY(cajas.contains(QString::fromUtf8(kMsgFamiliaLazo)));
            QCOMPARE(d.texto("FamSup"), QString());
            QCOMPARE(d.foco(), QString("FamSup"));
            // Saving with the loop typed without Enter is refused too.
            f->setTexto("FamSup", sup);
            // Calls the save directly, so the refusal must come from the save's own check and not
            // from Enter in the box.
            QVERIFY(!f->GrabarRegistro());
            QCOMPARE(superior(fam), QString());
        }
        // A parent that does not exist is erased without a message.
        const int antes = cajas.count();
        // The number of messages is compared because cajas already holds the loop messages of the
        // cases above.
        ponSuperior(d, "D", "NOEX");
        QCOMPARE(d.texto("FamSup"), QString());
        QCOMPARE(cajas.count(), antes);

        // Grid: the same loops and a parent that does not exist.
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        auto* g = d.control<forms::Rejilla>("dbgFami");
        QCOMPARE(g->numeroFilas(), 4);
        const int colSup = g->indiceColumna("FamSup");
        // Rows are found by code at each use, so the test does not depend on the order in which
        // the grid shows them.
        auto filaDe = [g](const QString& c) {
            for (int i = 0; i < g->numeroFilas(); ++i)
                if (g->valor(i, "FamCod").toString() == c) return i;
            return -1;
        };
        for (const char* sup : {"A", "B", "C", "NOEX"}) {
            // A refused edit must return false and also leave the stored parent empty.
            QVERIFY(!g->escribeCelda(filaDe("A"), colSup, QString::fromLatin1(sup)));
            QCOMPARE(superior("A"), QString());
        }
        // Unlike the card, which erases an unknown parent silently, the grid gives a message.
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgFamiliaSuperiorNoExiste)));
        // A sound change is stored: D under C.
        QVERIFY(g->escribeCelda(filaDe("D"), colSup, "c"));
        QCOMPARE(superior("D"), QString("C"));

        // Walking up from every family ends, and posting to each warns of no loop.
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT FamCod FROM Familias", {},
                                                                dao::RecordsetType::Snapshot);
        QStringList todas;
        for (; !r.eof(); r.moveNext()) todas << r.value(0).toString();
        AvisosAnotados avisos;
        // The previous receiver is returned and kept, because avisos is a local and must not stay
        // installed after this test.
        engine::Avisos* previo = engine::instalaAvisos(&avisos);
        engine::ContextoContable ctx;
        ctx.programa = "PALBAR";
        engine::LineaHisto linea;
        linea.HisTLin = "1";
        for (const QString& fam : todas) {
            QString s = fam;
            int pasos = 0;
            while (!s.isEmpty() && pasos++ < 10) s = superior(s);
            QVERIFY2(s.isEmpty(), qPrintable(fam));
            // Posts one line to each family, so the engine's own climb through the parents is
            // tried on the tree that the grid has just changed.
            engine::ActualizaZonaFamilia("3", linea, fam, 1, 1, 10, 5, ctx);
        }
        engine::instalaAvisos(previo);
        QVERIFY2(avisos.textos.isEmpty(), qPrintable(avisos.textos.join('\n')));
        QVERIFY(d.captura(prueba::salida("FFami.png")));
    }

    void nivelesYFamiliaNueva() {
        ScriptedMsgBox cajas;
        familia("P");
        auto* f = new FFami;
        FormDriver d(f);
        // A new family typed through the empty parent box: level 1, accumulators 0.
        d.escribe("FamCod", "n1");
        d.pulsa(Qt::Key_Return);
        d.escribe("FamNom", "NUEVA");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("FamSup"));
        // Enter in the empty parent box is what sets level 1; the test never types it.
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("FamNiv"), QString("1"));
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Familias WHERE FamCod = 'N1' AND FamNiv = 1"), 1);
        double suma = 0;
        dao::Recordset r = db::sesion().dbEmpresa.openTable("Familias");
        // The index has to be chosen before seek, which looks the code up in it.
        r.setIndex("FamCodKey");
        r.seek(dao::SeekOp::Equal, {"N1"});
        // The accumulators are read by position, fields 5 to 28, so this depends on the column
        // order of Familias. Null is checked apart because it would read as 0, and absolute values
        // keep opposite signs from cancelling out.
        for (int i = 5; i <= 28; ++i) {
            QVERIFY(!r.field(i).isNull());
            suma += std::abs(r.field(i).toDouble());
        }
        QCOMPARE(suma, 0.0);
        // Level 1 with a parent empties the parent; level 0 passes; 3 without parent warns.
        f->setTexto("FamSup", "P");
        // Level 1 belongs to families without parent. The window resolves the clash by keeping the
        // level, emptying the parent and moving the cursor there.
        d.escribe("FamNiv", "1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(cajas.contains("nivel uno a una subfamilia"));
        QCOMPARE(d.texto("FamSup"), QString());
        QCOMPARE(d.foco(), QString("FamSup"));
        const int n = cajas.count();
        d.escribe("FamNiv", "0");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.count(), n);
        QCOMPARE(d.foco(), QString("FamCta"));
        d.enfoca("FamCod");  // leaving the account box goes back to the code
        d.escribe("FamNiv", "3");
        d.pulsa(Qt::Key_Return);
        QVERIFY(cajas.contains("Para poner un nivel"));
        // Here the window only warns: the level typed stays in the box.
        QCOMPARE(d.texto("FamNiv"), QString("3"));
        // Account typed, company not linked: saved without a message.
        f->setTexto("FamNiv", "1");
        const int m = cajas.count();
        d.escribe("FamCta", "70000001");
        // Enter in the account box saves the card by itself, as the row is read back without
        // pressing button 6.
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.count(), m);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Familias WHERE FamCod = 'N1' AND FamCta = '70000001'"), 1);
    }

    void superiorYNivelSegunTotales() {
        ScriptedMsgBox cajas;
        familia("V", {}, {{"FamVen3", 10.0}});
        // Each pair cancels out: 10 - 10 for sales and 2.5 - 2.5 for costs. Parent and level are
        // locked by the year's totals and not by single months, so X stays open while V, with a
        // total of 10, is locked.
        familia("X", {}, {{"FamVen3", 10.0}, {"FamVen4", -10.0}, {"FamCos1", 2.5}, {"FamCos2", -2.5}});
        auto* f = new FFami;
        FormDriver d(f);
        d.escribe("FamCod", "V");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.habilitado("FamSup") && !d.habilitado("FamNiv"));
        d.escribe("FamCod", "X");
        d.pulsa(Qt::Key_Return);
        QVERIFY(d.habilitado("FamSup") && d.habilitado("FamNiv"));
    }

    void borrado() {
        ScriptedMsgBox cajas;
        // Only the twelfth cost has an amount, so a check that stopped short of the last month
        // would let the family go.
        familia("DIC", {}, {{"FamCos12", 1.0}});
        // The apostrophe would end a text literal in SQL put together by hand. OK is the same code
        // without it and must keep its rows.
        familia("O'K");
        familia("OK");
        for (const char* c : {"O'K", "OK"}) {
            m_emp->fila("SalAnu", {{"SalAno", "2020"}, {"SalPre", "F"}, {"SalCod", c}});
            m_emp->fila("SalAnu", {{"SalAno", "2021"}, {"SalPre", "F"}, {"SalCod", c}});
        }
        // Same code under another SalPre, to show that deleting a family removes only its "F"
        // balances.
        m_emp->fila("SalAnu", {{"SalAno", "2020"}, {"SalPre", "C"}, {"SalCod", "O'K"}});
        auto* f = new FFami;
        FormDriver d(f);
        d.escribe("FamCod", "DIC");
        d.pulsa(Qt::Key_Return);
        // The question is answered Yes, so it is the accumulators that keep the family.
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(cajas.contains(" Esta Familia tiene acumulados. No puede suprimirla."));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Familias WHERE FamCod = 'DIC'"), 1);
        d.escribe("FamCod", "O'K");
        d.pulsa(Qt::Key_Return);
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Familias WHERE FamCod = ?", {"O'K"}), 0);
        // O'K had three rows, two "F" and one "C", and only the last remains.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = ?", {"O'K"}), 1);  // its "C" row stays
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'OK'"), 2);
    }

    void rejillaCodigos() {
        ScriptedMsgBox cajas;
        familia("E1");
        auto* f = new FFami;
        FormDriver d(f);
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        auto* g = d.control<forms::Rejilla>("dbgFami");
        // The row count doubles as the index of the blank line for a new family: with one family
        // stored, that is row 1.
        const int nueva = g->numeroFilas();
        // The code is compared in upper case, so "e1" is the existing E1. Blanks alone count as an
        // empty code.
        QVERIFY(!g->escribeCelda(nueva, 0, "e1"));
        QVERIFY(cajas.contains("Esta Familia ya existe. Pulse una tecla. "));
        QVERIFY(!g->escribeCelda(nueva, 0, "   "));
        QVERIFY(cajas.contains("El campo de Familia no puede estar vacio. Pulse una tecla. "));
        // A new line started by another cell is not stored.
        QVERIFY(!g->escribeCelda(nueva, 1, "SIN CODIGO"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Familias"), 1);
        // The code of a stored family cannot be typed; the accumulators are locked.
        QVERIFY(!(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable));
        // The flags are read from the model, since a cell that is not editable gives no box to
        // type into.
        QVERIFY(!(g->model()->flags(g->model()->index(0, g->indiceColumna("FamVen1"))) & Qt::ItemIsEditable));
        // A valid code is enough to store the new line, even with no name typed. The earlier
        // refusals on this line do not block it.
        QVERIFY(g->escribeCelda(nueva, 0, "e2"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Familias WHERE FamCod = 'E2'"), 1);
        // Emptying the name of a stored family is refused.
        QVERIFY(!g->escribeCelda(0, 1, ""));
        QVERIFY(cajas.contains("El campo de Nombre de Familia no puede estar vacio. Pulse una tecla. "));
    }

    void rejillaNoSuprime() {
        ScriptedMsgBox cajas;
        familia("E1");
        auto* f = new FFami;
        FormDriver d(f);
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        auto* g = d.control<forms::Rejilla>("dbgFami");
        // The key must reach the grid for the test to mean anything, so it gets the focus and a
        // current row first.
        g->setFocus();
        d.pulsa(Qt::Key_Right);  // the first key after opening only reaches the grid
        g->setFilaActual(0);
        d.pulsa(Qt::Key_Delete);
        // Lets any work the key left pending run before counting, so a late deletion would be
        // noticed.
        QCoreApplication::processEvents();
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Familias WHERE FamCod = 'E1'"), 1);
        QCOMPARE(g->numeroFilas(), 1);
    }
};

QTEST_MAIN(TestFFami)
#include "test_ffami.moc"
