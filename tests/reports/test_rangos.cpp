// Range defaults of listing and emission windows and the checks of their code boxes.

#include "ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"

#include <QApplication>
#include <QtTest>

using namespace reports;

namespace {

// Writes one document header. The number is right-aligned in six characters, as 7 becomes "
// 7", so that the text order of the column is also the numeric order.
void cabecera(fixture::DataFolder& f, const QString& tip, const QString& def, const QString& ser,
              const QString& per, int num, const QDate& fec, const QString& est, bool blo = false)
{
    fixture::addRow(f.empresa, "Cabece", {{"CabTip", tip}, {"CabDef", def}, {"CabSer", ser}, {"CabPer", per},
                                          {"CabNum", QString::number(num).rightJustified(6, u' ')},
                                          {"CabFec", fec}, {"CabEst", est}, {"CabBlo", blo}});
}

// Sets the part of the query that RangoDocumentos does not take as an argument. The program
// decides which table and states count; type, class and series narrow the rows. It has to be
// called before documentos, as the values stay in the session until changed.
void opcion(const QString& programa, const QString& tip, const QString& def, const QString& ser)
{
    auto& s = db::sesion();
    s.ProgramaActivo = programa;
    s.TipoDocumento = tip;
    s.ClaseDocumento = def;
    s.SerieDocumento = ser;
}

struct Rango {
    QString n1, n2;
    QDate f1, f2;
};

// Turns the four output arguments into one value, starting from empty ones at each call, so
// nothing of an earlier range is left in the result.
Rango documentos(const QString& p1, const QString& p2)
{
    Rango r;
    RangoDocumentos(p1, p2, r.n1, r.n2, r.f1, r.f2);
    return r;
}

}  // namespace

// Each test fills a fresh data folder, sets the session's option where documents are involved, and
// compares the ends of the range that comes back. ScriptedMsgBox takes the place of the user at
// the messages, so a test can also count those that must not appear.
class TestRangos : public QObject {
    Q_OBJECT

private slots:
    void wholeTableRange()
    {
        fixture::DataFolder f;
        // The outputs start with a value so that an empty table is seen to clear them and not
        // merely to leave them alone.
        QString a = "x", b = "x", na = "x", nb = "x";
        RangoDesdeHasta(a, b, na, nb, "rsNAlm");
        QCOMPARE((QStringList{a, b, na, nb}), (QStringList{"", "", "", ""}));
        // The highest code is written first, so the ends must come from the order of the codes and
        // not from that of the rows. Each name goes with its code.
        for (const auto& [c, n] : {std::pair{"10", "TIENDA"}, {"01", "CENTRAL"}, {"02", "NAVE SUR"}})
            fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
        RangoDesdeHasta(a, b, na, nb, "rsNAlm");
        QCOMPARE((QStringList{a, b, na, nb}), (QStringList{"01", "10", "CENTRAL", "TIENDA"}));
        // Codes order as the program's indexes order them: blank-padded numbers numerically,
        // lower case with upper case, Ñ after N.
        for (const auto& [c, n] : {std::pair{"NUÑEZ", "Ñ"}, {"nuno", "N"}, {"NUOZ", "O"}})
            fixture::addRow(f.empresa, "Clientes", {{"CliCod", c}, {"CliNom", n}, {"CliPais", "E"}, {"CliCriterio", "N"}});
        // The expected order is nuno, NUÑEZ, NUOZ. By character value, lower case would come after
        // upper case and Ñ after O, and the last code would be another one.
        RangoDesdeHasta(a, b, na, nb, "rsCli");
        QCOMPARE((QStringList{a, b}), (QStringList{"nuno", "NUOZ"}));
        // A tag it does not serve leaves the outputs alone.
        a = "keep";
        RangoDesdeHasta(a, b, na, nb, "rsXxx");
        QCOMPARE(a, QStringLiteral("keep"));
    }

    void codeCheck()
    {
        fixture::DataFolder f;
        fixture::addRow(f.empresa, "Clientes", {{"CliCod", "C001"}, {"CliNom", "FERRETERÍA GARCÍA"},
                                                {"CliPais", "E"}, {"CliCriterio", "N"}});
        // Typed in lower case and returned as stored, so the box ends up showing the real code.
        QString c = "c001", n;
        bool found = false;
        BuscaCodigoRango(c, n, found, "rsCli");
        QVERIFY(found);
        QCOMPARE(c, QStringLiteral("C001"));
        QCOMPARE(n, QStringLiteral("FERRETERÍA GARCÍA"));
        // `found` is still true from the search before, so the false below has to be set by this
        // call. Code and name are both emptied.
        c = "C999";
        BuscaCodigoRango(c, n, found, "rsCli");
        QVERIFY(!found);
        QVERIFY(c.isEmpty() && n.isEmpty());
        // Quotes and wildcards are only text.
        c = "C%";
        BuscaCodigoRango(c, n, found, "rsCli");
        QVERIFY(!found);
        // Put into the query as it stands, this text would make its condition true for any row and
        // C001 would be found.
        c = "' OR '1'='1";
        BuscaCodigoRango(c, n, found, "rsCli");
        QVERIFY(!found);
        // Series are not served by the check.
        c = "A";
        n = "keep";
        found = true;
        BuscaCodigoRango(c, n, found, "rsSer");
        QVERIFY(found && c == "A" && n == "keep");
    }

    void pendingOrdersOfASeries()
    {
        fixture::DataFolder f;
        // The lowest number has the latest date and the highest the earliest, so numbers and dates
        // must be looked for separately: taking the dates from the first and last document would
        // give them the wrong way round. The four rows that must not count lie outside both ranges
        // (numbers 99, 1, 2 and 3, dates before 2025), so letting in any of them changes the
        // result.
        cabecera(f, "C", "P", "A", "C002", 12, QDate(2025, 2, 10), "P");
        cabecera(f, "C", "P", "A", "C001", 40, QDate(2025, 1, 5), "P");
        cabecera(f, "C", "P", "A", "C003", 7, QDate(2025, 3, 20), "P");
        cabecera(f, "C", "P", "A", "C002", 99, QDate(2024, 12, 1), "A");  // not pending
        cabecera(f, "C", "P", "A", "C009", 1, QDate(2024, 1, 1), "P");    // after the last party
        cabecera(f, "C", "P", "B", "C002", 2, QDate(2024, 1, 1), "P");    // another series
        cabecera(f, "C", "A", "A", "C002", 3, QDate(2024, 1, 1), "P");    // another kind
        opcion("PLISPCLI", "C", "P", "A");
        ScriptedMsgBox boxes;
        const Rango r = documentos("C001", "C005");
        QCOMPARE(boxes.count(), 0);
        // The numbers come back padded as stored, ready for the boxes of the window.
        QCOMPARE(r.n1, QStringLiteral("     7"));
        QCOMPARE(r.n2, QStringLiteral("    40"));
        QCOMPARE(r.f1, QDate(2025, 1, 5));
        QCOMPARE(r.f2, QDate(2025, 3, 20));
    }

    void noDocumentsInTheSeries()
    {
        fixture::DataFolder f;
        cabecera(f, "C", "P", "A", "C002", 12, QDate(2025, 2, 10), "P");
        // The order is of series A, so nothing at all exists in series Z.
        opcion("PLISPCLI", "C", "P", "Z");
        ScriptedMsgBox boxes;
        Rango r = documentos("C001", "C005");
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.lastPrompt(), QStringLiteral("No existen Documentos en esta Serie."));
        QCOMPARE(boxes.beeps(), 1);
        QVERIFY(r.n1.isEmpty() && r.n2.isEmpty());
        QCOMPARE(r.f1, fechaCero());
        // Documents of the series but none that counts: the same message, once.
        opcion("PLISPCLI", "C", "P", "A");
        // The counter adds up over calls, so it is emptied before each one to show a single
        // message per call.
        boxes.clear();
        r = documentos("C003", "C009");
        QCOMPARE(boxes.count(), 1);
        // Now there is a document within the parties, but in state A, which this listing of
        // pending orders leaves out.
        cabecera(f, "C", "P", "A", "C004", 5, QDate(2025, 2, 10), "A");
        boxes.clear();
        r = documentos("C003", "C009");
        QCOMPARE(boxes.count(), 1);
        QVERIFY(r.n1.isEmpty());
    }

    void invoicingRunSkipsBlockedNotes()
    {
        fixture::DataFolder f;
        cabecera(f, "C", "A", "A", "C001", 3, QDate(2025, 1, 3), "A");
        cabecera(f, "C", "A", "A", "C001", 8, QDate(2025, 1, 8), "F");
        // It would be the highest number and the latest date, so the expected 8 and 8 January
        // prove that it was skipped. Note 8, in state F, still counts for this option.
        cabecera(f, "C", "A", "A", "C002", 20, QDate(2025, 1, 20), "A", true);  // blocked
        opcion("PFACTU", "C", "A", "A");
        ScriptedMsgBox boxes;
        Rango r = documentos("C001", "C009");
        QCOMPARE(r.n2, QStringLiteral("     8"));
        QCOMPARE(r.f2, QDate(2025, 1, 8));
        // The emission of delivery notes counts the blocked one.
        opcion("PEMIALB", "C", "A", "A");
        r = documentos("C001", "C009");
        QCOMPARE(r.n2, QStringLiteral("    20"));
        QCOMPARE(boxes.count(), 0);
    }

    void otherTables()
    {
        fixture::DataFolder f;
        // Number and date run in different orders again: the earliest date belongs to invoice 15.
        // Invoice 25, in state C, is there to separate the two options below.
        for (const auto& [cli, num, est, fec] : {std::tuple{"C001", 5, "Z", QDate(2025, 5, 1)},
                                                 {"C002", 15, "Z", QDate(2025, 4, 1)},
                                                 {"C002", 25, "C", QDate(2025, 6, 1)}})
            fixture::addRow(f.empresa, "Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacCli", cli},
                                                 {"FacNum", QString::number(num).rightJustified(6, u' ')},
                                                 {"FacFec", fec}, {"FacEst", est}});
        opcion("PDIAFAC", "C", "", "A");
        // From an empty code to one that sorts after the codes in use, which takes in all the
        // customers.
        Rango r = documentos("", "zzzzzz");
        QCOMPARE((QStringList{r.n1, r.n2}), (QStringList{"     5", "    15"}));
        QCOMPARE(r.f1, QDate(2025, 4, 1));
        opcion("PHISFAC", "C", "", "A");
        // The history also counts state C, so the upper end moves from 15 to 25.
        r = documentos("", "zzzzzz");
        QCOMPARE(r.n2, QStringLiteral("    25"));
        fixture::addRow(f.empresa, "Cobros", {{"CobSer", "A"}, {"CobCli", "C001"}, {"CobFac", "    33"},
                                              {"CobFec", QDate(2025, 7, 7)}, {"CobEst", "C"}, {"CobTip", "R"},
                                              {"CobSEPA", "CORE"}, {"CobRem", ""}});
        // Reads the receipts, where the number is that of the invoice in CobFac. Type and class
        // are left empty for it.
        opcion("PCONEFE", "", "", "A");
        r = documentos("", "zzzzzz");
        QCOMPARE(r.n1, QStringLiteral("    33"));
    }

    void optionWithoutDocuments()
    {
        fixture::DataFolder f;
        cabecera(f, "C", "P", "A", "C002", 12, QDate(2025, 2, 10), "P");
        // A program that has no range of documents: the result is empty without a message, unlike
        // an empty series, although an order exists that matches the rest of the session.
        opcion("PMENU", "C", "P", "A");
        ScriptedMsgBox boxes;
        const Rango r = documentos("", "zzzzzz");
        QCOMPARE(boxes.count(), 0);
        QVERIFY(r.n1.isEmpty() && r.n2.isEmpty());
        QCOMPARE(r.f1, fechaCero());
        QCOMPARE(r.f2, fechaCero());
    }

    void widening()
    {
        // Zero dates and empty numbers mean that there is no range yet, so the first document sets
        // both ends.
        QDate lo = fechaCero(), hi = fechaCero();
        QString n1, n2;
        AmpliaRangoDocumento(lo, hi, QDate(2025, 3, 1), n1, n2, "    12");
        AmpliaRangoDocumento(lo, hi, QDate(2025, 1, 1), n1, n2, "     7");
        AmpliaRangoDocumento(lo, hi, QDate(2025, 2, 1), n1, n2, "   100");
        // As 0 it goes below 7 and becomes the lower end, but the text itself is kept. Its date
        // falls inside the range and moves nothing.
        AmpliaRangoDocumento(lo, hi, QDate(2025, 2, 1), n1, n2, "ABC");  // counts as 0
        QCOMPARE(lo, QDate(2025, 1, 1));
        QCOMPARE(hi, QDate(2025, 3, 1));
        QCOMPARE(n1, QStringLiteral("ABC"));
        QCOMPARE(n2, QStringLiteral("   100"));
    }

    void codeBoxes()
    {
        fixture::DataFolder f;
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", "02"}, {"NAlmNom", "NAVE SUR"}});
        // The key is passed by reference and set to 0 once it has been dealt with, so it has to be
        // given again before each call.
        int key = kTeclaEnter;
        // The blanks around the code are removed before the search, and the box gets the trimmed
        // code back.
        QString code = "  01  ", name;
        bool found = false;
        ValidaAlmacen(key, code, name, found);
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QCOMPARE(key, 0);
        QCOMPARE(code, QStringLiteral("01"));
        QCOMPARE(name, QStringLiteral("CENTRAL"));
        QVERIFY(found);
        key = kTeclaEnter;
        code = "77";
        ValidaAlmacen(key, code, name, found);
        QVERIFY(code.isEmpty() && name.isEmpty() && !found);
        // An empty box clears the label and leaves the flag as it was.
        key = kTeclaEnter;
        code = "  ";
        name = "CENTRAL";
        found = true;
        ValidaAlmacen(key, code, name, found);
        QVERIFY(code.isEmpty() && name.isEmpty() && found);
        // Other keys change nothing.
        key = 'A';
        code = "0";
        ValidaAlmacen(key, code, name, found);
        QCOMPARE(key, int('A'));
        QCOMPARE(code, QStringLiteral("0"));
        // Every routine checks against its own table.
        fixture::addRow(f.empresa, "Bancos", {{"BanCod", "B1"}, {"BanNom", "CAJA RURAL"}});
        key = kTeclaEnter;
        code = "b1";
        ValidaBanco(key, code, name, found);
        QVERIFY(found && code == "B1" && name == "CAJA RURAL");
        key = kTeclaEnter;
        // 01 exists as a warehouse but not as a bank, so finding it would mean that the wrong
        // table was searched.
        code = "01";
        ValidaBanco(key, code, name, found);
        QVERIFY(!found);
    }

    void questionMarkOpensTheLookUp()
    {
        fixture::DataFolder f;
        // The look-up windows have to be registered before a question mark can open one.
        shell::registraVentanasConsulta();
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", "02"}, {"NAlmNom", "NAVE SUR"}});
        // Acts inside the look-up as soon as it waits for the user (no timer to race a loaded
        // machine). Its first key only gives its grid the focus; the second one acts.
        auto closeWith = [](int key) {
            // Must be armed before the call that opens the look-up, since that call does not
            // return until the window closes. The loop checks that the window is still open, in
            // case the first key has already closed it.
            FormDriver::cuandoAbraModal([key](FormDriver& d) {
                for (int i = 0; i < 2 && d.abierto(); ++i)
                    d.pulsa(key);
            });
        };
        int key = kTeclaInterrogacion;
        QString code = "0", name = "keep";
        bool found = false;
        // Leaving without choosing empties the box, question mark included, but keeps the name
        // that was shown.
        closeWith(Qt::Key_Escape);
        ValidaAlmacen(key, code, name, found);
        // Zero means that the prepared action was used up, that is, the look-up really opened;
        // without this check the test could pass with no window at all.
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QCOMPARE(key, 0);
        QVERIFY(code.isEmpty());
        QCOMPARE(name, QStringLiteral("keep"));

        // Choosing a row: the chosen code is checked and its name shown.
        key = kTeclaInterrogacion;
        code = "";
        // Return accepts the row the grid starts on, the first one, hence code 01.
        closeWith(Qt::Key_Return);
        ValidaAlmacen(key, code, name, found);
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QCOMPARE(code, QStringLiteral("01"));
        QCOMPARE(name, QStringLiteral("CENTRAL"));
        QVERIFY(found);
    }
};

QTEST_MAIN(TestRangos)
#include "test_rangos.moc"
