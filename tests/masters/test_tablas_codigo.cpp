// The code-table windows driven by keyboard: what every full member shares (code entry, moves,
// save, delete, hand-over of a code, closing and the process registry), deletion guarded by the
// accumulators, and the rules of series, payment terms, tax types, banks, agents and carriers.
#include "MaestrosFixture.h"

#include "masters/TablasCodigo.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Render.h"
#include "platform/vb/Format.h"
#include "shell/Identificadores.h"
#include "support/PdfTools.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

using namespace masters;
using prueba::cuenta;

namespace {

// Reads one field of the row whose key column equals `cod`, with a new query each time, so a test
// sees what is stored and not what a window shows. Table and column names are joined into the SQL,
// so they must be literals of the tests; the code alone is bound as a parameter. With no such row
// the result is an invalid QVariant, which later reads as an empty text or 0.0, the same as an
// empty field.
QVariant campo(const QString& tabla, const QString& clave, const QString& cod, const QString& f) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT " + f + " FROM " + tabla + " WHERE " + clave + " = ?",
                                                             {cod}, dao::RecordsetType::Snapshot);
    return r.hasCurrent() ? r.value(0) : QVariant();
}

// What `comunes` needs to drive one code-table window without knowing it: the name to open it by,
// its table, and the code and name fields, which serve both as column names in SQL and as box
// names in the window.
struct Miembro {
    const char* ventana;
    const char* tabla;
    const char* codigo;
    const char* nombre;
    const char* nuevo;  // a code of the box's length, typed in lower case
    const char* otro;   // a second code, sorting after it
};

// In capitals `nuevo` must sort before `otro`, as CONTAD before GIRO or A1 before ZZ: the First,
// Previous and Next checks of `comunes` rest on that order. `init` also empties the tables named
// here, so a member added to the list starts without rows too.
const Miembro kMiembros[] = {
    {"FOpe", "Operario", "OpeCod", "OpeNom", "operario01", "ZOPE"},
    {"FZonas", "Zonas", "ZonCod", "ZonNom", "norte", "SUR"},
    {"FBancos", "Bancos", "BanCod", "BanNom", "ban1", "BAN2"},
    {"FAge", "Agentes", "AgeCod", "AgeNom", "age1", "AGE2"},
    {"FPagos", "Pagos", "PagCod", "PagNom", "contad", "GIRO"},
    {"FSeries", "Series", "SerCod", "SerNom", "a1", "ZZ"},
    {"FTraspo", "Traspo", "TrasCod", "TrasNom", "seur", "TNT"},
};

}  // namespace

// The tests open a window through FormDriver, type and press as a user does, then compare boxes,
// toolbar and focus with the row read back by `campo`. Each test function, and each data row of
// one, gets its own company from `init`. Message boxes are answered and counted by a
// ScriptedMsgBox that must exist before the first action that may show one. `comunes` holds the
// behaviour shared by the windows of kMiembros; the other tests take one window or one rule.
class TestTablasCodigo : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    FormDriver abre(const QString& ventana) { return FormDriver::abre(ventana); }

    // The viewer that the next action opens modally: its report goes to a PDF, read back.
    static void alPdf(const QString& nombre, QString& texto) {
        // Must be called before the action that opens the viewer, since that action does not
        // return until the viewer is closed, which the callback does at its end. The name is
        // captured by value, but `texto` by reference: the caller's string has to live until the
        // action returns, and is filled by then.
        FormDriver::cuandoAbraModal([nombre, &texto](FormDriver& m) {
            auto* visor = qobject_cast<reports::CRXI*>(m.form());
            QVERIFY(visor);
            const QString fichero = prueba::salida(nombre + ".pdf");
            report::writePdf(visor->visor()->document(), fichero);
            texto = pdftools::text(fichero);
            pdftools::png(fichero, 1, prueba::salida(nombre));
            m.cierra();
        });
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    // Runs before every test function and every data row. The member tables are emptied after the
    // company is created, so the row counts in the tests start from zero whatever rows a new
    // company brings.
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        for (const Miembro& m : kMiembros) m_emp->base().execute(QString("DELETE FROM ") + m.tabla);
    }
    // Runs after a failed check as well, when the test has returned early with windows still open.
    // The windows are closed first, while the company they were opened on still exists.
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    // ---- what every full member shares ----------------------------------------------------

    void comunes_data() {
        // The row carries an index into kMiembros, as an int needs no metatype registration, and
        // takes the window's name so that a failure tells which member broke.
        QTest::addColumn<int>("i");
        for (int i = 0; i < int(std::size(kMiembros)); ++i) QTest::newRow(kMiembros[i].ventana) << i;
    }
    void comunes() {
        QFETCH(int, i);
        const Miembro& m = kMiembros[i];
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        const QString tabla = m.tabla, cod = m.codigo, nom = m.nombre;
        // The code is typed as it stands in the list, in lower case, and compared with this text
        // in capitals; `otro` is written in capitals already.
        const QString nuevo = QString(m.nuevo).toUpper();
        // Opened from the menu: the menu's registry row, removed once when it closes.
        s.ProcesoActual = "GESTIONES DE FICHEROS";
        // The registration takes the process named in ProcesoActual, so that is set before the
        // call.
        QVERIFY(shell::ControlProcesoRed());
        QCOMPARE(prueba::filasRegistro(), 1);
        FormDriver d = abre(m.ventana);
        auto* f = qobject_cast<MaestroBase*>(d.form());
        QVERIFY(f);
        // `f` and `barra` point into the open window and are not used after the Esc further down,
        // which closes it.
        auto* barra = f->barra();
        // Toolbar positions used throughout: 1 first, 2 previous, 3 next, 6 save, 7 delete. With
        // no record shown, the moves, save and delete start disabled.
        QVERIFY(!barra->habilitado(6) && !barra->habilitado(7) && !barra->habilitado(2) && !barra->habilitado(3));

        // First on an empty table blanks the window.
        d.escribe(nom, "RESTO");
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto(nom), QString());

        // An unknown code: kept, in capitals; the boxes blank; moves off, save on (a series
        // leaves the save as it was: its first one is saved by Enter in the last counter).
        const bool series = QString(m.ventana) == QLatin1String("FSeries");
        d.escribe(cod, m.nuevo);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto(cod), nuevo);
        QVERIFY(!barra->habilitado(2) && !barra->habilitado(3));
        QCOMPARE(barra->habilitado(6), !series);
        d.escribe(nom, "PRIMERO");
        if (series) {
            // For a series, Enter in SerRec does the saving, so its first record takes this path
            // and the other members take the toolbar button.
            d.escribe("SerRec", "1");
            d.pulsa(Qt::Key_Return);
        } else {
            d.pulsaBoton("Toolbar1", 6);
        }
        QCOMPARE(cuenta("SELECT COUNT(*) FROM " + tabla), 1);
        QCOMPARE(campo(tabla, cod, nuevo, nom).toString(), QString("PRIMERO"));
        // One stored row is enough to enable both moves and the delete; the moves then stay on the
        // same record at either end.
        QVERIFY(barra->habilitado(2) && barra->habilitado(3) && barra->habilitado(7));

        d.escribe(cod, m.otro);
        d.pulsa(Qt::Key_Return);
        d.escribe(nom, "SEGUNDO");
        // From the second record on, the toolbar save serves the series too, so this step needs no
        // special case.
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM " + tabla), 2);

        // Next on the last and Previous on the first stay.
        d.pulsaBoton("Toolbar1", 3);
        // The record just saved is the last in code order, so Next has nowhere to go and the code
        // stays.
        QCOMPARE(d.texto(cod), QString(m.otro));
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(d.texto(cod), nuevo);
        d.pulsaBoton("Toolbar1", 2);
        QCOMPARE(d.texto(cod), nuevo);
        QCOMPARE(d.texto(nom), QString("PRIMERO"));
        // From the first record Next reaches the second, and the name is checked with the code to
        // show that the whole record was loaded and not just its key.
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(d.texto(cod), QString(m.otro));
        QCOMPARE(d.texto(nom), QString("SEGUNDO"));

        // Delete answered No, or on an unknown code: nothing changes, no message.
        cajas.answer(vb::vbNo);
        // The answer is queued before the press, because the question is asked and answered inside
        // it.
        d.pulsaBoton("Toolbar1", 7);
        d.escribe(cod, "QQ");
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        // Two presses, two questions: the question is asked even for a code that is not stored. A
        // further message about the unknown code would make the count three.
        QCOMPARE(cajas.count(), 2);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM " + tabla), 2);
        // Yes on a stored code deletes it.
        d.escribe(cod, m.otro);
        d.pulsa(Qt::Key_Return);
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM " + tabla), 1);
        // After a deletion the window goes back to its starting state: no code, and neither save
        // nor delete enabled until another code is entered.
        QCOMPARE(d.texto(cod), QString());
        QVERIFY(!barra->habilitado(6) && !barra->habilitado(7));

        // Esc in the code box closes, whatever is typed; the registry row goes.
        d.escribe(cod, "X");
        d.escribe(nom, "SIN GRABAR");
        d.pulsaEn(cod, Qt::Key_Escape);
        // Pending events are run before looking at the window and at the registry, so that the
        // closing is complete by then.
        QCoreApplication::processEvents();
        QVERIFY(!d.abierto());
        QCOMPARE(prueba::filasRegistro(), 0);

        // A handed code opens upper-cased, blank and ready to save; a modal opening registers
        // nothing and removes nothing.
        s.ProcesoActual = "GESTIONES DE FICHEROS";
        QVERIFY(shell::ControlProcesoRed());
        // Handed over in lower case to show that the window turns it into capitals. The code was
        // deleted above, so it is unknown again and the name box has to come up blank.
        s.CodigoPasado = QString(m.otro).toLower();
        bool visto = false;
        // Set before the modal opening, which returns once the callback has closed the window with
        // Esc. A failed check in the callback leaves just the callback, so `visto` is tested
        // afterwards to show that it ran at all.
        FormDriver::cuandoAbraModal([&](FormDriver& md) {
            visto = true;
            QCOMPARE(md.texto(cod), QString(m.otro));
            QCOMPARE(md.texto(nom), QString());
            QVERIFY(qobject_cast<MaestroBase*>(md.form())->barra()->habilitado(6));
            md.pulsaEn(cod, Qt::Key_Escape);
        });
        QVERIFY(forms::abreFormulario(m.ventana, true));
        QVERIFY(visto);
        // The window consumes the handed code; left in the session, it would be offered to the
        // next window opened.
        QVERIFY(s.CodigoPasado.isEmpty());
        QCOMPARE(prueba::filasRegistro(), 1);
        // Three boxes in the whole test, the three delete questions: closing with unsaved text
        // asked nothing, and neither did the moves or the modal opening.
        QCOMPARE(cajas.count(), 3);
    }

    // ---- deletion guarded by the accumulators ------------------------------------------------

    void borradoConAcumulados() {
        ScriptedMsgBox cajas;
        dao::Database& b = m_emp->base();
        // Tries to delete one code in a window of its own. Enter loads the record first, and the
        // Yes goes to the confirmation; a refusal, if there is one, comes after it as a second
        // box. The arguments are window, code and box, in that order.
        auto intenta = [&](const QString& ventana, const QString& cod, const QString& caja) {
            FormDriver d = abre(ventana);
            d.escribe(caja, cod);
            d.pulsa(Qt::Key_Return);
            cajas.answer(vb::vbYes);
            d.pulsaBoton("Toolbar1", 7);
            d.cierra();
        };
        // A pair of rows for each window: `lleno` has a figure in one accumulator and must
        // survive, `vacio` has none and must go. `mensaje` is the refusal expected for the first.
        struct Caso {
            const char* ventana;
            const char* tabla;
            const char* caja;
            QVariantMap lleno, vacio;
            const char* mensaje;
        };
        // Each `lleno` row fills a single accumulator, in a different month and of a different
        // kind (sales of July, cost or collection of December, an objective of March), so one
        // figure other than zero in any of these is enough to refuse. A check that skipped the
        // last month or the objectives would fail here.
        const QList<Caso> casos = {
            {"FZonas", "Zonas", "ZonCod", {{"ZonCod", "Z1"}, {"ZonNom", "UNO"}, {"ZonVen7", 1.0}},
             {{"ZonCod", "Z2"}, {"ZonNom", "DOS"}}, kMsgAcumZona},
            {"FSeries", "Series", "SerCod", {{"SerCod", "S1"}, {"SerNom", "UNO"}, {"SerCos12", 50.0}, {"SerRF", "0"}},
             {{"SerCod", "S2"}, {"SerNom", "DOS"}, {"SerRF", "0"}}, kMsgAcumSerie},
            {"FTraspo", "Traspo", "TrasCod", {{"TrasCod", "T1"}, {"TrasNom", "UNO"}, {"TrasCob12", 3.0}},
             {{"TrasCod", "T2"}, {"TrasNom", "DOS"}}, kMsgAcumTraspo},
            {"FAge", "Agentes", "AgeCod", {{"AgeCod", "A1"}, {"AgeNom", "UNO"}, {"AgeObj3", 1000.0}},
             {{"AgeCod", "A2"}, {"AgeNom", "DOS"}}, kMsgAcumAgente},
        };
        // The carrier's position 30 is the collected amount of December.
        QCOMPARE(db::sesion().rsTraspo.fieldDef(30).name, QString("TrasCob12"));
        // Both rows of a pair are stored before the window opens, so the table goes from 2 rows to
        // 2 after the refusal and to 1 after the deletion.
        for (const Caso& c : casos) {
            db::AnadeFila(b, c.tabla, c.lleno);
            db::AnadeFila(b, c.tabla, c.vacio);
        }
        // Z/Z2 is the history of the zone to be deleted. C/Z2 has the same code under another
        // prefix, and Z/Z1 belongs to the zone whose deletion is refused: those two must remain,
        // which leaves one row for each code.
        for (const auto& [pre, cod] : {std::pair{"Z", "Z2"}, {"C", "Z2"}, {"Z", "Z1"}})
            db::AnadeFila(b, "SalAnu", {{"SalAno", "2023"}, {"SalPre", pre}, {"SalCod", cod}});
        // The same for the agent, in the other history table: G/A2 goes with agent A2, while A/A2
        // shares the code but not the prefix and stays.
        for (const auto& [pre, cod] : {std::pair{"G", "A2"}, {"A", "A2"}})
            db::AnadeFila(b, "SalAnuRef", {{"SalRAno", "2023"}, {"SalRPre", pre}, {"SalRAlm", cod}, {"SalRArt", cod}});
        for (const Caso& c : casos) {
            // Cleared for each window, so the count that follows covers one refused deletion and
            // not those of the earlier windows.
            cajas.clear();
            intenta(c.ventana, c.lleno.value(c.caja).toString(), c.caja);
            QCOMPARE(cajas.count(), 2);  // the question and the refusal, once
            QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(c.mensaje));
            QCOMPARE(cuenta(QString("SELECT COUNT(*) FROM ") + c.tabla), 2);
            intenta(c.ventana, c.vacio.value(c.caja).toString(), c.caja);
            QCOMPARE(cuenta(QString("SELECT COUNT(*) FROM ") + c.tabla), 1);
        }
        // Only the zone's "Z" history and the agent's "G" history went with them.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'Z2'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'Z1'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnuRef WHERE SalRAlm = 'A2'"), 1);
    }

    // ---- series -----------------------------------------------------------------------------------

    void series() {
        ScriptedMsgBox cajas;
        FormDriver d = abre("FSeries");
        auto* barra = qobject_cast<MaestroBase*>(d.form())->barra();
        // Enter on an empty code seeks it too (none is stored): the boxes blank; the save stays
        // off, and a typed code alone does not turn it on either.
        d.escribe("SerNom", "RESTO");
        d.escribe("SerCod", "");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("SerNom"), QString());
        QVERIFY(!barra->habilitado(6));
        d.escribe("SerCod", "s1");
        d.pulsa(Qt::Key_Return);
        // The counters can be typed while the series is new; once it is stored they are locked, as
        // checked further down.
        QVERIFY(d.habilitado("SerAlb"));
        QVERIFY(!barra->habilitado(6));
        d.escribe("SerNom", "SERIE UNO");
        d.escribe("SerInt", "105");
        d.pulsa(Qt::Key_Return);
        // Leaving a counter right-aligns it in six characters, so "105" gains three blanks in
        // front. The stored text has the same width.
        QCOMPARE(d.texto("SerInt"), QString("   105"));
        d.escribe("SerPPro", "0");
        d.pulsa(Qt::Key_Return);
        // Zero is refused as a document number, with a message, and the focus stays in the box; an
        // empty counter is accepted in this one, as the save below shows.
        QCOMPARE(cajas.lastPrompt(), QString("Número de documento erroneo. Introdúzcalo de nuevo."));
        QCOMPARE(d.foco(), QString("SerPPro"));
        // The count is taken beforehand because an empty SerRec answers with a beep and no
        // message: the only other signs are that the focus stays and nothing is stored.
        const int pitidos = cajas.beeps();
        d.escribe("SerRec", "");
        d.pulsa(Qt::Key_Return);
        QVERIFY(cajas.beeps() > pitidos);
        QCOMPARE(d.foco(), QString("SerRec"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Series"), 0);
        d.escribe("SerPPro", "");
        d.escribe("SerRec", "7");
        d.pulsa(Qt::Key_Return);  // the last counter saves
        QCOMPARE(d.foco(), QString("SerCod"));
        QCOMPARE(campo("Series", "SerCod", "S1", "SerInt").toString(), QString("   105"));
        // An empty counter is stored as six blanks, not as an empty text, so the field keeps its
        // width.
        QCOMPARE(campo("Series", "SerCod", "S1", "SerPPro").toString(), QString("      "));
        QCOMPARE(campo("Series", "SerCod", "S1", "SerRec").toString(), QString("     7"));
        // SerIva and SerRF were not touched in the window; these are the values a new series gets.
        QCOMPARE(campo("Series", "SerCod", "S1", "SerIva").toString(), QString("1"));
        QCOMPARE(campo("Series", "SerCod", "S1", "SerRF").toString(), QString("0"));

        // Shown again: counters locked; another workstation raises SerAlb meanwhile; a save of
        // the name keeps the raised counter.
        d.escribe("SerCod", "S1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.habilitado("SerAlb"));
        // Written straight to the table while the window still shows the older values. SerAlb is a
        // counter, so the save must leave it at 200; SerIva belongs to what the window does save,
        // so its "1" replaces the N.
        m_emp->base().execute("UPDATE Series SET SerAlb = '   200', SerIva = 'N' WHERE SerCod = 'S1'");
        d.escribe("SerNom", "SERIE UNO BIS");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campo("Series", "SerCod", "S1", "SerAlb").toString(), QString("   200"));
        QCOMPARE(campo("Series", "SerCod", "S1", "SerNom").toString(), QString("SERIE UNO BIS"));
        QCOMPARE(campo("Series", "SerCod", "S1", "SerIva").toString(), QString("1"));
        // A series shown, then Enter on an empty code: blanked, nothing else changes.
        d.escribe("SerCod", "");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("SerNom"), QString());
        QCOMPARE(d.texto("SerAlb"), QString());
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Series"), 1);

        // The figures: sales 0 and cost 50 give -50 and -100 %.
        m_emp->base().execute("UPDATE Series SET SerCos3 = 50, SerVen4 = 200, SerCos4 = 150 WHERE SerCod = 'S1'");
        d.escribe("SerCod", "S1");
        d.pulsa(Qt::Key_Return);
        // Rows are months; column 3 holds the margin and column 4 its percentage.
        auto* r = d.control<forms::RejillaFija>("flAcum");
        QCOMPARE(vb::numeroDesdeTexto(r->texto(3, 3)), -50.0);
        QCOMPARE(vb::numeroDesdeTexto(r->texto(3, 4)), -100.0);
        QCOMPARE(vb::numeroDesdeTexto(r->texto(4, 4)), 25.0);
    }

    // ---- payment terms ------------------------------------------------------------------------

    void pagosPorcentajes_data() {
        QTest::addColumn<QStringList>("porcentajes");
        QTest::addColumn<bool>("graba");
        QTest::newRow("50/50") << QStringList{"50", "50"} << true;
        QTest::newRow("50/40") << QStringList{"50", "40"} << false;
        // These add up to 100 exactly in decimals (67,89 + 28,35 = 96,24, and 3,76 more), but none
        // of them has an exact binary form. A sum in floating point compared strictly with 100
        // could refuse a correct term.
        QTest::newRow("67,89/28,35/3,76") << QStringList{"67,89", "28,35", "3,76"} << true;
        // 33,33 three times makes 99,99: one hundredth short is still refused, so a tolerance for
        // rounding has to be smaller than that.
        QTest::newRow("33,33 x3") << QStringList{"33,33", "33,33", "33,33"} << false;
    }
    void pagosPorcentajes() {
        QFETCH(QStringList, porcentajes);
        QFETCH(bool, graba);
        ScriptedMsgBox cajas;
        FormDriver d = abre("FPagos");
        d.escribe("PagCod", "p3");
        d.pulsa(Qt::Key_Return);
        // A new payment term starts with one option marked in each of three groups; Option3,
        // clicked next, replaces Option1 and gives type 3.
        QVERIFY(d.marcado("Option1") && d.marcado("Option4") && d.marcado("Option6"));
        d.escribe("PagNom", "PORCENTUAL");
        d.clic("Option3");
        // The number of instalments comes from the size of the list, and the days are 30, 60 and
        // 90, which is why PagDia2 is expected to be 60.
        d.escribe("PagVto2", QString::number(porcentajes.size()));
        for (int i = 0; i < porcentajes.size(); ++i) {
            d.escribe("PagPor" + QString::number(i + 1), porcentajes[i]);
            d.escribe("PagDia" + QString::number(i + 1), QString::number(30 * (i + 1)));
        }
        if (porcentajes.size() == 3 && graba) QVERIFY(d.captura(prueba::salida("FPagos-porcentajes.png")));
        d.pulsaBoton("Toolbar1", 6);
        // The save is refused as a whole: with a wrong sum no row appears, not even one without
        // percentages.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Pagos"), graba ? 1 : 0);
        if (graba) {
            QCOMPARE(campo("Pagos", "PagCod", "P3", "PagTip").toString(), QString("3"));
            QCOMPARE(campo("Pagos", "PagCod", "P3", "PagInt").toDouble(), 0.0);
            QCOMPARE(campo("Pagos", "PagCod", "P3", "PagDia2").toDouble(), 60.0);
            QCOMPARE(d.foco(), QString("PagCod"));
        } else {
            QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgPorcentajes));
            // A refusal puts the focus on the first percentage, where the correction starts, while
            // a successful save returns it to the code.
            QCOMPARE(d.foco(), QString("PagPor1"));
        }
    }

    void pagosTipoYOpciones() {
        ScriptedMsgBox cajas;
        // A type 2 term that also carries figures of other types (PagInt, PagVto), to see what a
        // save does with them.
        m_emp->fila("Pagos", {{"PagCod", "FIJO"}, {"PagNom", "IMPORTE FIJO"}, {"PagTip", "2"}, {"PagMes", "M"},
                              {"PagEmi", "S"}, {"PagEnt", 10.0}, {"PagImp", 500.0}, {"PagInt", 30.0}, {"PagVto", 4.0}});
        FormDriver d = abre("FPagos");
        d.escribe("PagCod", "FIJO");
        d.pulsa(Qt::Key_Return);
        auto* tabs = d.control<QTabWidget>("SSTab1");
        // Type 2 selects the second tab, counted from 0. The other tabs and the type options are
        // disabled, so the type of a stored term cannot be changed here.
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(!tabs->isTabEnabled(0) && !tabs->isTabEnabled(2));
        QVERIFY(!d.habilitado("Option1"));
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campo("Pagos", "PagCod", "FIJO", "PagEnt").toDouble(), 10.0);
        // Saving clears PagVto, which type 2 does not use, from 4 to 0, and keeps the deposit and
        // the fixed amount.
        QCOMPARE(campo("Pagos", "PagCod", "FIJO", "PagVto").toDouble(), 0.0);
        QCOMPARE(campo("Pagos", "PagCod", "FIJO", "PagImp").toDouble(), 500.0);
        // From one calculation option to the other: the option clicked is saved.
        d.enfoca("Option4");
        d.enfoca("Option5");  // the mouse gives the focus, then clicks
        d.clic("Option5");
        // Read without pressing the save button: the change of option stores itself, and Option5
        // replaces the stored M by V.
        QCOMPARE(campo("Pagos", "PagCod", "FIJO", "PagMes").toString(), QString("V"));
        // A figure that is not a number: one message, nothing written.
        d.escribe("PagImp", "1-2-");
        cajas.clear();
        // The check comes before the write, so the row keeps its 500 and the bad figure is
        // reported once.
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(campo("Pagos", "PagCod", "FIJO", "PagImp").toDouble(), 500.0);
    }

    // ---- tax types -------------------------------------------------------------------------------

    void tiposIva() {
        ScriptedMsgBox cajas;
        dao::Database& b = m_emp->base();
        // Iva is not one of the tables that `init` empties, so this test clears it to know exactly
        // which types exist.
        b.execute("DELETE FROM Iva");
        m_emp->fila("Iva", {{"IvaCod", "ORDINA"}, {"IvaNom", "ORDINARIO"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
        m_emp->fila("Iva", {{"IvaCod", "INCREM"}, {"IvaNom", "OBSOLETO"}, {"IvaBasI", 7.0}});
        // Opening the window tidies the table: it adds REDUC5 and removes INCREM, even though that
        // row has a figure in IvaBasI. The second round shows that opening again adds no second
        // REDUC5 and still starts on ORDINA.
        for (int vez = 0; vez < 2; ++vez) {
            FormDriver d = abre("FTipIva");
            QCOMPARE(d.texto("IvaCod"), QString("ORDINA"));
            QCOMPARE(d.texto("IvaNom"), QString("ORDINARIO"));
            d.cierra();
        }
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Iva WHERE IvaCod = 'REDUC5'"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Iva WHERE IvaCod = 'INCREM'"), 0);
        QCOMPARE(campo("Iva", "IvaCod", "REDUC5", "IvaPor").toDouble(), 5.0);

        FormDriver d = abre("FTipIva");
        // Posting on another workstation adds to the VAT book while the code is shown.
        b.execute("UPDATE Iva SET IvaBasI = IvaBasI + 100 WHERE IvaCod = 'ORDINA'");
        d.escribe("IvaNom", "GENERAL");
        d.escribe("IvaRec", "5,2");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(campo("Iva", "IvaCod", "ORDINA", "IvaNom").toString(), QString("GENERAL"));
        QCOMPARE(campo("Iva", "IvaCod", "ORDINA", "IvaBasI").toDouble(), 100.0);
        QCOMPARE(d.foco(), QString("IvaCod"));
        // A new code typed: zeros, then Enter in the surcharge adds it.
        d.escribe("IvaCod", "NUEVO");
        // Typing the code is enough here, without Enter: the boxes change to a blank type as soon
        // as the code is not a stored one.
        QCOMPARE(d.texto("IvaNom"), QString());
        QCOMPARE(d.texto("IvaBasI"), QString("0"));
        d.escribe("IvaNom", "NUEVO TIPO");
        d.escribe("IvaPor", "abc");
        d.escribe("IvaRec", "1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.count(), 1);  // the rate is not a number
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Iva WHERE IvaCod = 'NUEVO'"), 0);
        d.escribe("IvaPor", "10");
        // Written again so that the Enter lands in the surcharge, the box whose Enter saves.
        d.escribe("IvaRec", "1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(campo("Iva", "IvaCod", "NUEVO", "IvaPor").toDouble(), 10.0);
    }

    // ---- banks --------------------------------------------------------------------------------------

    void bancos() {
        ScriptedMsgBox cajas;
        FormDriver d = abre("FBancos");
        auto* pais = d.control<QComboBox>("BanNPais");
        QVERIFY(pais->count() > 100);
        // Selects the country whose entry begins with the given text; the blank after the two
        // letters keeps the match to the code itself. With no match the selection stays as it was.
        auto elige = [&](const QString& inicio) {
            for (int i = 0; i < pais->count(); ++i)
                if (pais->itemText(i).startsWith(inicio)) pais->setCurrentIndex(i);
        };
        d.escribe("BanCod", "b1");
        d.pulsa(Qt::Key_Return);
        d.escribe("BanNom", "BANCO UNO");
        d.escribe("BanDni", "B-12345678");
        d.escribe("BanSuf", "000");
        // Leaving the suffix box is what builds the identifier.
        d.enfoca("IBAN1");
        // The creditor identifier, checked against an independent MOD 97-10 over "B12345678ES00".
        QString digitos;
        // Letters become two digits, A = 10 onwards, so B is 11, E is 14 and S is 28, and the text
        // reads 1112345678142800. The hyphen of the tax code does not take part, nor does the
        // suffix.
        for (QChar c : QString("B12345678ES00")) digitos += c.isLetter() ? QString::number(c.unicode() - 'A' + 10) : QString(c);
        int resto = 0;
        // Reduced digit by digit, so the value never passes 969 and the length of the number does
        // not matter. Here the remainder is 1, the check digits are 98 - 1 = 97, and the box must
        // show ES97000B12345678.
        for (QChar c : digitos) resto = (resto * 10 + c.digitValue()) % 97;
        QCOMPARE(d.texto("BanRef"), "ES" + QString("%1").arg(98 - resto, 2, 10, QChar('0')) + "000B12345678");
        // A tax code stored with its country prefix gives the same identifier.
        d.escribe("BanDni", "ES-B12345678");
        // The suffix is written and left again so that the identifier is worked out anew from the
        // prefixed tax code.
        d.escribe("BanSuf", "000");
        d.enfoca("IBAN1");
        QCOMPARE(d.texto("BanRef"), "ES" + QString("%1").arg(98 - resto, 2, 10, QChar('0')) + "000B12345678");

        elige("ES ");
        // This list hides the `cuenta` function for the rest of the test, hence the qualified
        // `prueba::cuenta` at its end.
        const QStringList cuenta = {"2100", "418", "0002", "0005", "1332"};
        for (int i = 0; i < 5; ++i) d.escribe("IBAN" + QString::number(i + 2), cuenta[i]);
        d.enfoca("BanSWIFT");  // leaving the last box completes and saves
        QCOMPARE(d.texto("IBAN3"), QString("0418"));
        // The first two digits of this group are the check digits of a Spanish account, typed as
        // 00. For bank and branch the weighted sum is 95, 95 mod 11 = 7 and 11 - 7 = 4; for the
        // account number it is 105, 105 mod 11 = 6 and 11 - 6 = 5. So "0002" becomes "4502".
        QCOMPARE(d.texto("IBAN4"), QString("4502"));
        QCOMPARE(campo("Bancos", "BanCod", "B1", "BanIBAN").toString(), QString("ES9121000418450200051332"));
        QCOMPARE(d.foco(), QString("BanCod"));

        // A foreign account: no Spanish check digits, the IBAN's own.
        d.escribe("BanCod", "B2");
        d.pulsa(Qt::Key_Return);
        QVERIFY(pais->currentText().startsWith("ES "));  // blanking keeps the country
        d.escribe("BanNom", "BANQUE");
        elige("FR ");
        const QStringList ajena = {"3000", "6000", "0112", "3456", "7890"};
        for (int i = 0; i < 5; ++i) d.escribe("IBAN" + QString::number(i + 2), ajena[i]);
        d.enfoca("BanSWIFT");
        const QString iban = campo("Bancos", "BanCod", "B2", "BanIBAN").toString();
        // The twenty digits are stored as typed: "0112" keeps its first two digits, which would
        // have been recalculated for a Spanish account.
        QCOMPARE(iban.mid(4), QString("30006000011234567890"));
        QVERIFY(iban.startsWith("FR"));
        // The function gives the country letters with the two check digits, so its result is
        // compared with the first four characters.
        QCOMPARE(shell::DigitosControlIBAN(iban), iban.left(4));

        // Every box empty: the message, nothing saved.
        d.escribe("BanCod", "B3");
        d.pulsa(Qt::Key_Return);
        d.escribe("BanNom", "SIN CUENTA");
        cajas.clear();
        // The focus has to enter the last account box and leave it, since leaving it starts the
        // check and the save.
        d.enfoca("IBAN6");
        d.enfoca("BanSWIFT");
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgNoDigitos));
        QCOMPARE(prueba::cuenta("SELECT COUNT(*) FROM Bancos WHERE BanCod = 'B3'"), 0);
    }

    void bancosSinPaises() {
        ScriptedMsgBox cajas;
        const QString fichero = db::sesion().CarpetaDatos + "/PAISES.TXT";
        QVERIFY(QFile::rename(fichero, fichero + ".bak"));
        // Two outcomes are accepted: the opening reports failure, or it reports success but leaves
        // no window open. The message is required in both.
        QVERIFY(!forms::abreFormulario("FBancos", true) || !forms::formularioAbierto("FBancos"));
        QCOMPARE(cajas.lastPrompt(), QString("Falta fichero Paises.txt"));
        QVERIFY(QFile::rename(fichero + ".bak", fichero));
    }

    // ---- agents ---------------------------------------------------------------------------------------

    void agentes() {
        ScriptedMsgBox cajas;
        // Set before the window opens, because the tabs take their captions from it: the current
        // year and the five before it, 2011 down to 2007.
        db::sesion().EjercicioActual = "2012";
        m_emp->fila("Agentes", {{"AgeCod", "M1"}, {"AgeNom", "MENSUAL"}, {"AgeTVen", "L"}, {"AgeTCom", "M"}});
        FormDriver d = abre("FAge");
        auto* saldos = d.control<QTabWidget>("Saldos");
        QStringList pestanas;
        for (int i = 0; i < saldos->count(); ++i) pestanas << saldos->tabText(i);
        QCOMPARE(pestanas, (QStringList{"Actual", "2011", "2010", "2009", "2008", "2007"}));

        // A stored "M" shows neither option and is kept.
        d.escribe("AgeCod", "M1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.marcado("Option3") && !d.marcado("Option4"));
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campo("Agentes", "AgeCod", "M1", "AgeTCom").toString(), QString("M"));

        // An empty supervisor stores no supervisor commission.
        d.escribe("AgeCod", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("AgeNom", "AGENTE A");
        // A commission typed with no supervisor beside it: the save stores 0 instead of 7.
        d.escribe("AgeCSup", "7");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campo("Agentes", "AgeCod", "A", "AgeCSup").toDouble(), 0.0);
        QCOMPARE(campo("Agentes", "AgeCod", "A", "AgeTCom").toString(), QString("I"));
        // A under B, then B under A: refused.
        d.escribe("AgeCod", "B");
        d.pulsa(Qt::Key_Return);
        d.escribe("AgeNom", "AGENTE B");
        d.pulsaBoton("Toolbar1", 6);
        d.escribe("AgeCod", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("AgeSup", "b");
        d.pulsa(Qt::Key_Return);
        // Enter turns the supervisor's code into capitals and accepts it because agent B is
        // stored; that is why B is saved before A is given a supervisor.
        QCOMPARE(d.texto("AgeSup"), QString("B"));
        d.escribe("AgeCSup", "2");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campo("Agentes", "AgeCod", "A", "AgeSup").toString(), QString("B"));
        QCOMPARE(campo("Agentes", "AgeCod", "A", "AgeCSup").toDouble(), 2.0);
        d.escribe("AgeCod", "B");
        d.pulsa(Qt::Key_Return);
        // A is already under B, so this would close the circle B, A, B. No Enter is pressed, which
        // leaves the detection to the save itself.
        d.escribe("AgeSup", "A");
        cajas.clear();
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgSupervisorCiclo));
        QCOMPARE(campo("Agentes", "AgeCod", "B", "AgeSup").toString(), QString());
        d.escribe("AgeSup", "B");  // himself
        // The shortest circle, an agent who supervises himself, must not be stored either.
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campo("Agentes", "AgeCod", "B", "AgeSup").toString(), QString());
        // A supervisor that does not exist is emptied and keeps the focus.
        d.escribe("AgeSup", "NADIE");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("AgeSup"), QString());
        QCOMPARE(d.foco(), QString("AgeSup"));
        // An emptied objective keeps the agent from being saved, with one message.
        d.escribe("AgeObj5", "");
        cajas.clear();
        d.escribe("AgeNom", "CAMBIADO");
        d.pulsaBoton("Toolbar1", 6);
        // The empty objective is reported once, and the new name typed with it is not written: the
        // save takes the whole record or nothing.
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(campo("Agentes", "AgeCod", "B", "AgeNom").toString(), QString("AGENTE B"));
    }

    // ---- carriers -------------------------------------------------------------------------------------

    void transportistas() {
        ScriptedMsgBox cajas;
        m_emp->fila("Traspo", {{"TrasCod", "T1"}, {"TrasNom", "UNO"}, {"TrasPen2", 10.0}, {"TrasCob2", 5.5}});
        FormDriver d = abre("FTraspo");
        d.escribe("TrasCod", "T1");
        d.pulsa(Qt::Key_Return);
        auto* r = d.control<forms::RejillaFija>("flAcum");
        QCOMPARE(vb::numeroDesdeTexto(r->texto(2, 1)), 10.0);
        // Row 13 is the total under the twelve months. February is the one month with a collected
        // amount, so the total equals its 5.5. Column 1 is the pending amount and column 2 the
        // collected one.
        QCOMPARE(vb::numeroDesdeTexto(r->texto(13, 2)), 5.5);
        // Raised behind the open window, which still shows 10: the save by Enter in the fax box
        // must leave the accumulators alone, so 99 is expected afterwards.
        m_emp->base().execute("UPDATE Traspo SET TrasPen2 = 99 WHERE TrasCod = 'T1'");
        d.escribe("TrasPer", "PEPE");
        d.escribe("TrasFax", "912345678");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(campo("Traspo", "TrasCod", "T1", "TrasFax").toString(), QString("912345678"));
        QCOMPARE(campo("Traspo", "TrasCod", "T1", "TrasPen2").toDouble(), 99.0);
        QCOMPARE(d.foco(), QString("TrasCod"));
        // Leaving the fax otherwise goes to the code box.
        d.enfoca("TrasFax");
        // The driver asks for the e-mail box, but leaving the fax sends the focus to the code
        // instead.
        d.enfoca("TrasEMail");
        QCOMPARE(d.foco(), QString("TrasCod"));
        // An empty code sends the contact person's box back to the code.
        d.escribe("TrasCod", "");
        d.enfoca("TrasPer");
        QCOMPARE(d.foco(), QString("TrasCod"));
    }

    // ---- operators ----------------------------------------------------------------------------------

    void operadores() {
        ScriptedMsgBox cajas;
        FormDriver d = abre("FOpe");
        d.escribe("OpeCod", "abcdefghijk");
        // The box holds ten characters and drops the eleventh as it is typed; the capitals come
        // later, with Enter, as the stored code shows.
        QCOMPARE(d.texto("OpeCod"), QString("abcdefghij"));
        d.pulsa(Qt::Key_Return);
        d.escribe("OpeNom", "DIEZ LETRAS");
        d.escribe("OpeJef", "JEFE");
        d.pulsa(Qt::Key_Return);  // Enter in the last box saves
        QCOMPARE(campo("Operario", "OpeCod", "ABCDEFGHIJ", "OpeJef").toString(), QString("JEFE"));
        d.escribe("OpeJef", "OTRO JEFE");
        d.pulsa(Qt::Key_Return);
        // The code stays in the window after the save, so a second Enter in the last box updates
        // the same row instead of adding another.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Operario"), 1);
        QCOMPARE(campo("Operario", "OpeCod", "ABCDEFGHIJ", "OpeJef").toString(), QString("OTRO JEFE"));
        d.escribe("OpeCod", "");
        d.enfoca("OpeCat");
        QCOMPARE(d.foco(), QString("OpeCod"));
        // The "?" look-up gives back the whole ten-character code, also beside a shorter one
        // with the same beginning.
        m_emp->fila("Operario", {{"OpeCod", "ABCDEF"}, {"OpeNom", "EL CORTO"}});
        bool visto = false;
        // Set before the "?" is typed, because that character alone opens the look-up, with no
        // Enter, and typing it does not return until a row has been chosen.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            visto = true;
            m.pulsa(Qt::Key_Down);  // only focuses the list
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);  // the second row, by code: "ABCDEFGHIJ", shown cut
        });
        d.escribe("OpeCod", "?");
        QVERIFY(visto);
        QCOMPARE(db::sesion().NombreElegido, QString("DIEZ LETRAS"));
        QCOMPARE(d.texto("OpeCod"), QString("ABCDEFGHIJ"));
        QCOMPARE(d.texto("OpeNom"), QString("DIEZ LETRAS"));
        // Back from the look-up the focus goes on to the box after the one that opened it.
        QCOMPARE(d.foco(), QString("OpeNom"));
        // From the name box the list is in name order: DIEZ LETRAS, then EL CORTO. The same keys
        // therefore pick the other operator, since by code ABCDEF comes first and ABCDEFGHIJ
        // second.
        FormDriver::cuandoAbraModal([](FormDriver& m) {
            m.pulsa(Qt::Key_Down);  // only focuses the list
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);  // by name, the second: "EL CORTO"
        });
        d.escribe("OpeNom", "?");
        QCOMPARE(d.texto("OpeCod"), QString("ABCDEF"));
        QCOMPARE(d.texto("OpeNom"), QString("EL CORTO"));
        QCOMPARE(d.foco(), QString("OpeCat"));
    }

    // ---- listings ----------------------------------------------------------------------------------------

    void listados() {
        ScriptedMsgBox cajas;
        m_emp->fila("Operario", {{"OpeCod", "OPE1"}, {"OpeNom", "OPERARIO UNO"}});
        m_emp->fila("Bancos", {{"BanCod", "BAN1"}, {"BanNom", "BANCO DEL NORTE"}, {"BanIBAN", "ES9121000418450200051332"}});
        m_emp->fila("Traspo", {{"TrasCod", "TRA1"}, {"TrasNom", "PORTES RAPIDOS"}});
        m_emp->serie("S9", "SERIE NUEVE", {{"SerAlb", "    42"}});
        // The listing button is not at the same place in every window (10 or 11), so each case
        // names its own, with the PDF to write and a text that must appear in it.
        struct Caso {
            const char* ventana;
            int boton;
            const char* fichero;
            const char* esperado;
        };
        for (const Caso& c : {Caso{"FBancos", 10, "LisBan", "BANCO DEL NORTE"}, Caso{"FTraspo", 11, "LisTras", "PORTES RAPIDOS"},
                              Caso{"FSeries", 11, "Series", "SERIE NUEVE"}}) {
            FormDriver d = abre(c.ventana);
            QString texto;
            // Armed before the press: the listing blocks until the viewer closes, and `texto` is
            // filled when the press returns.
            alPdf(c.fichero, texto);
            d.pulsaBoton("Toolbar1", c.boton);
            QVERIFY2(texto.contains(c.esperado), qPrintable(texto));
            d.cierra();
        }
        // Operators: the viewer is shown without waiting.
        FormDriver d = abre("FOpe");
        // Counted beforehand because this viewer is not modal: the press returns at once with one
        // more window open, so the callback used above would not serve and the viewer is looked
        // for among the open windows.
        const auto antes = forms::formulariosAbiertos().size();
        d.pulsaBoton("Toolbar1", 10);
        QCOMPARE(forms::formulariosAbiertos().size(), antes + 1);
        reports::CRXI* visor = nullptr;
        for (forms::FormBase* f : forms::formulariosAbiertos())
            if (auto* v = qobject_cast<reports::CRXI*>(f)) visor = v;
        QVERIFY(visor);
        const QString pdf = prueba::salida("LisOpe.pdf");
        report::writePdf(visor->visor()->document(), pdf);
        QVERIFY(pdftools::text(pdf).contains("OPERARIO UNO"));
        // The operators window can still be used while its report is on show, which a modal viewer
        // would prevent.
        QVERIFY(d.form()->isEnabled());
        visor->descargar();
    }
};

// Supplies a main() with the QApplication that widgets need. The include after it brings in the
// meta-object code of a Q_OBJECT class declared in a .cpp file, without which the test would not
// link.
QTEST_MAIN(TestTablasCodigo)
#include "test_tablas_codigo.moc"
