// The zero-sales lists: which rows the gathering lists (and the printout with it), what it
// leaves alone, the ticks of the list, and the supervisor's deletion of the ticked rows.

#include "../reports/ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "analysis/ListasCero.h"
#include "db/Claves.h"
#include "db/Codigos.h"
#include "db/Instalacion.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "shell/Supervisor.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

using namespace analysis;

namespace {

// Typed into the form as it stands, while the Usuario table receives what CifraClaveUsuario makes
// of it.
const char* const kClave = "Sup3rvisor";

// Turns each row into its fields joined by "|", so a result compares with a list of strings.
// Booleans appear as "true" or "false", and a NULL looks the same as an empty text.
QStringList columna(const QString& sql, const QVariantList& valores = {})
{
    QStringList out;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, valores, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList fila;
        for (int i = 0; i < rs.fieldCount(); ++i) fila << rs.value(i).toString();
        out << fila.join(u'|');
    }
    return out;
}

// Adds the supervisor's user row and makes the fixture's access database the session's. An empty
// password is stored as empty text and not enciphered, which stands for a supervisor without one.
// It inserts and never updates, so a second call needs the old row deleted first.
void supervisor(fixture::DataFolder& f, const QString& clave = QString::fromLatin1(kClave))
{
    fixture::addRow(f.acceso, "Usuario",
                    {{"UseCod", db::kUsuarioSupervisor}, {"UseNom", "SUPERVISOR"},
                     {"UsePass", clave.isEmpty() ? QString() : db::CifraClaveUsuario(clave)}});
    db::sesion().dbAcceso = f.acceso;
    // Keeps wrong passwords tried in one test from counting in the next.
    shell::ReiniciaIntentosClave();
}

// A stock row with all 48 monthly figures zero but `cambios`.
void almacen(fixture::DataFolder& f, const char* alm, const char* art, const QVariantMap& cambios = {})
{
    // Four prefixes by twelve months make the 48 figures. The changes go in after the zeros
    // because a later insert replaces the value under the same key; an empty QVariant there stores
    // a NULL.
    QVariantMap m{{"AlmCod", alm}, {"AlmArt", art}, {"AlmSer", "N"}, {"AlmSIni", 5.0}, {"AlmSAct", 5.0}};
    for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
        for (int mes = 1; mes <= 12; ++mes) m.insert(QStringLiteral("%1%2").arg(QLatin1String(b)).arg(mes), 0.0);
    for (auto it = cambios.begin(); it != cambios.end(); ++it) m.insert(it.key(), it.value());
    fixture::addRow(f.empresa, "Almacen", m);
}

// Builds a customer with 24 zero figures, twelve of sales and twelve of cost, which the changes
// may then override. By default it therefore qualifies for the list as long as no document carries
// its code.
void cliente(fixture::DataFolder& f, const char* cod, const char* zona, const QVariantMap& cambios = {})
{
    QVariantMap m{{"CliCod", cod}, {"CliNom", QString("CLIENTE ") + cod}, {"CliZon", zona}, {"CliAge", "A1"},
                  {"CliCat", "K1"}, {"CliPais", "E"}, {"CliCriterio", "N"}};
    for (const char* b : {"CliVen", "CliCos"})
        for (int mes = 1; mes <= 12; ++mes) m.insert(QStringLiteral("%1%2").arg(QLatin1String(b)).arg(mes), 0.0);
    for (auto it = cambios.begin(); it != cambios.end(); ++it) m.insert(it.key(), it.value());
    fixture::addRow(f.empresa, "Clientes", m);
}

// Writes the history row alone and leaves the monthly figures of Almacen as they are, so a sale
// added here does not keep the article off the list; it matters at deletion.
void movimiento(fixture::DataFolder& f, const char* alm, const char* art, const QString& tipo)
{
    fixture::addRow(f.empresa, "Histo", {{"HisAlm", alm}, {"HisRef", art}, {"HisTMov", tipo}, {"HisTip", "C"}});
}

// Seeds ten stock rows, seven of them in warehouse "1". Of those seven, A1, A6 and A7 qualify for
// the list and the others each miss it for a different reason.
void articulos(fixture::DataFolder& f)
{
    for (const auto& [c, n] : {std::pair{"1", "CENTRAL"}, {"2", "TIENDA"}})
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
    for (const auto& [c, n] : {std::pair{"F1", "TORNILLOS"}, {"F2", "TUERCAS"}})
        fixture::addRow(f.empresa, "Familias", {{"FamCod", c}, {"FamNom", n}});
    // A5 is left out here on purpose of the data below: its stock row has no article behind it.
    for (const char* a : {"A1", "A2", "A3", "A4", "A6", "A7"})
        fixture::addRow(f.empresa, "Articulo", {{"ArtCod", a}, {"ArtNom", QString("ARTICULO ") + a}, {"ArtFam", "F1"}});
    almacen(f, "1", "A1");                                  // initial stock only: listed
    almacen(f, "1", "A2", {{"AlmUE3", 1.0}});               // a unit in
    almacen(f, "1", "A3", {{"AlmPS12", 0.01}});             // an amount out
    almacen(f, "1", "A4", {{"AlmUS1", QVariant()}});        // a month never written: not zero
    almacen(f, "1", "A5");                                  // no article
    almacen(f, "1", "A6");
    almacen(f, "1", "A7");
    almacen(f, "2", "A1");
    // The two codes starting with @ are not in NomAlm, and their rows must outlive both gathering
    // and deletion.
    almacen(f, "@CONJU", "A1");
    almacen(f, "@REGUL", "A2");
}

void etiqueta(fixture::DataFolder& f, const char* usuario, const char* tipo)
{
    fixture::addRow(f.empresa, "EtiArt", {{"EtiUsu", usuario}, {"EtiPro", tipo}, {"EtiAlm", "9"}, {"EtiRef", "X"},
                                          {"EtiCli", "1"}, {"EtiProv", ""}});
}

// Prints with `boton` and reads the codes the printout lists (the word `palabra` of its lines
// among `candidatos`); the viewer is modal and closed here.
QStringList impresos(FormDriver& d, const QString& nombre, const QStringList& candidatos, int palabra = 0)
{
    // Returns the codes in print order. When no viewer came it returns a marker no expected list
    // contains, so the comparison fails visibly.
    QString pdf = pdftools::outputDir("analysis") + u'/' + nombre + QStringLiteral(".pdf");
    bool visto = false;
    // Has to be in place before the click, which does not return until the modal window closes.
    // The window is closed even if it is not a viewer; otherwise the test would hang.
    FormDriver::cuandoAbraModal([&](FormDriver& v) {
        if (auto* c = qobject_cast<reports::CRXI*>(v.form())) {
            report::writePdf(c->visor()->document(), pdf);
            visto = true;
        }
        v.cierra();
    });
    d.clic("Imprimir");
    if (!visto) return {QStringLiteral("<sin visor>")};
    QStringList out;
    for (const QString& l : pdftools::text(pdf).split(u'\n')) {
        // Runs of blanks are reduced to one first, so that the word index, counted from 0, does
        // not depend on the column spacing. A line with too few words gives an empty text and is
        // dropped.
        const QString p = l.simplified().section(u' ', palabra, palabra);
        if (candidatos.contains(p)) out << p;
    }
    return out;
}

// Types the supervisor's password as a user does and leaves the box.
void clave(FormDriver& d, const QString& texto)
{
    // Leaving the box with Tab is what gets the password judged: the callers find the focus on
    // "Anular2" after the right one and back on "SupPass" after a wrong one.
    d.enfoca("SupPass");
    d.teclea(texto);
    d.pulsa(Qt::Key_Tab);
}

// Shared by the parent, which creates this many stock rows, and the child, which checks that it
// lists as many.
constexpr int kFilasMatar = 3000;

// The child of the kill test: lists every stock row of warehouse "1", ticks them all, says
// when it starts and deletes them.
int hijoSupresion(const QString& ruta)
{
    // Runs in a separate process on the parent's database file. It works on the form object
    // directly, without menu, password box or clicks, so that almost nothing but the deletion lies
    // between the signal and the kill.
    dao::Database base = dao::Database::open(ruta, {.connect = QStringLiteral(";PWD=clave-empresa")});
    db::Sesion& s = db::sesion();
    s.dbEmpresa = base;
    s.UsuarioActual = QStringLiteral("PEPE");
    FListaCero w(true);
    w.setTexto("Almacen1", "1");
    // The two limits enclose the generated codes, A00000 to A02999, and "F9" takes in their family
    // F1.
    w.setTexto("Articulo1", "A00000");
    w.setTexto("Articulo2", "A99999");
    w.setTexto("Familia2", "F9");
    // Leaves before the signal is written, so a wrong list makes the parent's wait fail instead of
    // passing unnoticed.
    if (w.GeneraArticulosCero() != kFilasMatar)
        return 2;
    // Ticks the list in the table itself; no other rows of EtiArt exist in this database.
    base.execute("UPDATE EtiArt SET EtiPun = 1");
    // Flushed at once, because the parent starts its countdown on reading this word.
    QTextStream(stdout) << "empieza\n" << Qt::flush;
    w.SuprimeMarcados();
    return 0;
}

}  // namespace

class TestListasCero : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        reports::registraFormularios();
        registraListadosMaestros();
        registraListasCero();
    }

    // Follows one list through gathering, printing, ticking, sorting and return to the ranges. The
    // order matters: the sorting steps set up which row the later check of a deleted row refers
    // to.
    void stockGathering()
    {
        fixture::DataFolder f;
        articulos(f);
        etiqueta(f, "OTRO", "CEROAR");
        etiqueta(f, "PEPE", "LISDTO");
        etiqueta(f, "PEPE", "CEROAR");  // the user's previous list: replaced
        // Leaves out only the list being gathered, so comparing before and after shows that other
        // users' rows and this user's other lists stay.
        const QString resto = "SELECT EtiUsu, EtiPro FROM EtiArt WHERE NOT (EtiUsu = 'PEPE' AND EtiPro = 'CEROAR') "
                              "ORDER BY EtiUsu, EtiPro";
        const QStringList antes = columna(resto);
        ScriptedMsgBox boxes;
        QStringList fines;
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        {
            FormDriver d = FormDriver::abre("FArtCero");
            QCOMPARE(d.texto("Almacen1"), QStringLiteral("1"));
            QCOMPARE(d.texto("Familia1"), QString());
            // The frame with the list stays hidden until something has been gathered.
            QVERIFY(!d.visible("FrameEti"));
            d.clic("cmnOK");
            QVERIFY(d.visible("FrameEti"));
            // A2 falls out for one unit, A3 for an amount of 0.01, A4 for a NULL month and A5 for
            // having no article. The row of A1 in warehouse 2 is absent too, with "Almacen1" at
            // "1". New rows start unticked.
            QCOMPARE(columna("SELECT EtiAlm, EtiRef, EtiCli, EtiMat, EtiMemo, EtiCanE, EtiCanS, EtiPun FROM EtiArt "
                             "WHERE EtiUsu = 'PEPE' AND EtiPro = 'CEROAR' ORDER BY IdEti"),
                     (QStringList{"1|A1|CEROAR|F1|ARTICULO A1|5|5|false", "1|A6|CEROAR|F1|ARTICULO A6|5|5|false",
                                  "1|A7|CEROAR|F1|ARTICULO A7|5|5|false"}));
            QCOMPARE(columna(resto), antes);
            QCOMPARE(columna("SELECT COUNT(*) FROM Almacen WHERE AlmCod IN ('@CONJU', '@REGUL')"), QStringList{"2"});
            QCOMPARE(d.texto("Label2"), QStringLiteral("Actualizando 3 Registros"));
            auto* lista = static_cast<FListaCero*>(d.form())->lista();
            QCOMPARE(lista->numeroFilas(), 3);
            // The printout lists what the list holds.
            QCOMPARE(impresos(d, "ArtCERO", {"A1", "A2", "A3", "A4", "A5", "A6", "A7"}, 2), (QStringList{"A1", "A6", "A7"}));
            // A family range that leaves F1 out: nothing.
            d.escribe("Familia2", "F0");
            // Called directly instead of through the button; the grid must follow the new, empty
            // result by itself.
            static_cast<FListaCero*>(d.form())->GeneraArticulosCero();
            QCOMPARE(lista->numeroFilas(), 0);
            d.escribe("Familia2", "F2");
            d.clic("cmnOK");
            // Ticks: a click inverts, twice leaves it; Enter inverts; "Puntear Todos" all.
            auto tick = [&](int fila) { return lista->valor(fila, "EtiPun").toBool(); };
            // The first press after opening only gives the list the focus.
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(lista->model()->index(0, 2)).center());
            QVERIFY(!tick(0));
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(lista->model()->index(0, 2)).center());
            QVERIFY(tick(0));
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(lista->model()->index(0, 2)).center());
            QVERIFY(!tick(0));
            // Makes the second row current and gives the list the keyboard, so that Enter acts on
            // that row.
            lista->setFilaActual(1);
            lista->setFocus();
            d.pulsa(Qt::Key_Return);
            QVERIFY(tick(1));
            d.clic("Puntear");
            // Row 1 was already ticked and stays so: the button sets the ticks and does not invert
            // them.
            QVERIFY(tick(0) && tick(1) && tick(2));
            // Sorting by a sortable column ("Referencia"), not by "Descripción".
            lista->setColumnaActual(lista->indiceColumna("EtiRef"));
            d.clic("Ordena2");
            // "Ordena2" sorts downwards, so the last code, A7, comes first.
            QCOMPARE(lista->valor(0, "EtiRef").toString(), QStringLiteral("A7"));
            lista->setColumnaActual(lista->indiceColumna("EtiMemo"));
            d.clic("Ordena1");
            // The description column cannot be sorted: an ascending sort would have brought A1 to
            // the top, but A7 is still there.
            QCOMPARE(lista->valor(0, "EtiRef").toString(), QStringLiteral("A7"));
            lista->setColumnaActual(lista->indiceColumna("EtiRef"));
            d.clic("Ordena1");
            QCOMPARE(lista->valor(0, "EtiRef").toString(), QStringLiteral("A1"));
            // A row deleted meanwhile: the message, no tick changed.
            db::sesion().dbEmpresa.execute("DELETE FROM EtiArt WHERE EtiRef = 'A7' AND EtiUsu = 'PEPE'");
            // After the ascending sort row 2 is A7, the row just deleted from the table while the
            // grid still shows it. MovActual must notice this and return false.
            QVERIFY(!static_cast<FListaCero*>(d.form())->MovActual(lista->valor(2, "IdEti").toLongLong()));
            QVERIFY(boxes.contains("Movimiento suprimido por otro usuario"));
            d.captura(pdftools::outputDir("analysis") + "/FArtCero.png");
            // Esc in the list: back to the ranges.
            lista->setFocus();
            // The list needs the focus first, so that Esc is its key press and leads back to the
            // ranges.
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.visible("FrameEti"));
            QCOMPARE(d.foco(), QStringLiteral("Almacen1"));
            // An empty article box refuses the gathering.
            d.escribe("Articulo2", "");
            d.clic("cmnOK");
            QVERIFY(boxes.contains("Debe introducir valores en los rangos de Artículos."));
            d.pulsaBoton("Toolbar1", 8);
        }
        // The window reported the end of its process once, although it gathered several times and
        // printed in between.
        QCOMPARE(fines, QStringList{"LISTADOS SELECTIVOS"});
        forms::setFinDeProceso({});
    }

    // Six customers differ in one point each. Only documents of the customer side, type "C",
    // disqualify; a supplier document that happens to carry the same code does not.
    void customerGathering()
    {
        fixture::DataFolder f;
        for (const auto& [c, n] : {std::pair{"Z1", "NORTE"}, {"Z2", "SUR"}})
            fixture::addRow(f.empresa, "Zonas", {{"ZonCod", c}, {"ZonNom", n}});
        fixture::addRow(f.empresa, "Agentes", {{"AgeCod", "A1"}, {"AgeNom", "JUAN"}});
        fixture::addRow(f.empresa, "NomCat", {{"NCatCod", "K1"}, {"NCatNom", "MAYORISTA"}});
        cliente(f, "C1", "Z1");                            // listed
        cliente(f, "C2", "Z1");                            // a quote of the customer side
        cliente(f, "C3", "Z2", {{"CliCos5", 1.0}});        // a cost
        cliente(f, "C4", "Z2", {{"CliVen2", QVariant()}}); // a month never written
        cliente(f, "C5", "");                              // no zone
        cliente(f, "C6", "Z2");                            // a supplier's document with its code
        fixture::addRow(f.empresa, "Cabece", {{"CabTip", "C"}, {"CabDef", "N"}, {"CabPer", "C2"}, {"CabNum", "     1"},
                                              {"CabEst", "N"}, {"CabFec", QDate(2026, 1, 1)}});
        // Same code as customer C6 but document type "P", so C6 stays on the list.
        fixture::addRow(f.empresa, "Cabece", {{"CabTip", "P"}, {"CabDef", "A"}, {"CabPer", "C6"}, {"CabNum", "     2"},
                                              {"CabEst", "A"}, {"CabFec", QDate(2026, 1, 1)}});
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FCliCero");
        QCOMPARE(d.texto("Zona1"), QStringLiteral("Z1"));
        d.clic("cmnOK");
        const QString lista = "SELECT EtiCli, EtiRef, EtiMat, EtiAlm FROM EtiArt WHERE EtiUsu = 'PEPE' AND "
                              "EtiPro = 'CEROCL' ORDER BY EtiCli";
        // The shared work table holds other things here: EtiRef the agent, EtiMat the zone and
        // EtiAlm the category. C2 falls out for its quote, C3 for its cost, C4 for its NULL month,
        // and C5 because an empty zone sorts before Z1.
        QCOMPARE(columna(lista), (QStringList{"C1|A1|Z1|K1", "C6|A1|Z2|K1"}));
        // Emptying the from zone admits the customer without a zone.
        d.escribe("Zona1", "");
        d.pulsa(Qt::Key_Return);
        d.clic("cmnOK");
        // The missing zone of C5 is kept as a single blank, not as empty text, hence the space
        // between the bars.
        QCOMPARE(columna(lista), (QStringList{"C1|A1|Z1|K1", "C5|A1| |K1", "C6|A1|Z2|K1"}));
        // The code is the first word of the printed line here, so the default word index serves.
        QCOMPARE(impresos(d, "CliCERO", {"C1", "C2", "C3", "C4", "C5", "C6"}), (QStringList{"C1", "C5", "C6"}));
        d.captura(pdftools::outputDir("analysis") + "/FCliCero.png");
        QCOMPARE(boxes.count(), 0);
    }

    // Gathers A1, A6, A7 and A8, ticks them and deletes them with the articles included. Each
    // stands for one case: opening movements only, a sale in the same warehouse, a movement in
    // another warehouse, and nothing else at all.
    void stockDeletion()
    {
        fixture::DataFolder f;
        articulos(f);
        supervisor(f);
        // Added here and not in articulos(), because the other tests expect exactly three rows on
        // the list. It has no stock row outside warehouse "1".
        fixture::addRow(f.empresa, "Articulo", {{"ArtCod", "A8"}, {"ArtNom", "ARTICULO A8"}, {"ArtFam", "F1"}});
        almacen(f, "1", "A8");
        const QString mov = QString::fromLatin1(db::MovInicial);
        movimiento(f, "1", "A8", mov);
        movimiento(f, "1", "A1", mov);
        movimiento(f, "1", "A1", mov);  // two opening movements: both go
        movimiento(f, "1", "A6", mov);
        movimiento(f, "1", "A6", "SV");  // a sale: everything stays
        movimiento(f, "9", "A7", "SV");  // in a warehouse not in NomAlm
        // Yearly balances for one article that will be deleted and one that must stay.
        for (const char* art : {"A1", "A6"})
            fixture::addRow(f.empresa, "SalAnuRef", {{"SalRAno", "2025"}, {"SalRPre", "A"}, {"SalRAlm", "1"}, {"SalRArt", art}});
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FArtCero");
        d.clic("cmnOK");
        d.clic("Puntear");
        d.clic("Anular");
        QVERIFY(d.visible("Frame1"));
        QCOMPARE(d.foco(), QStringLiteral("SupPass"));
        // A wrong password: nothing is deleted.
        clave(d, "otra");
        QCOMPARE(d.foco(), QStringLiteral("SupPass"));
        d.clic("Anular2");
        // Eight is the seven rows of articulos() plus A8: the click on "Anular2" did nothing while
        // the password was wrong.
        QCOMPARE(columna("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '1'"), QStringList{"8"});
        d.captura(pdftools::outputDir("analysis") + "/FArtCero-Supresion.png");
        // The right one, with the articles too.
        d.form()->setMarcado("BorArt", true);
        clave(d, kClave);
        // The focus on the delete button is the sign that the password was accepted.
        QCOMPARE(d.foco(), QStringLiteral("Anular2"));
        d.clic("Anular2");
        // A1: its row here, both opening movements and its balances gone; its row in
        // warehouse 2 had no movement: gone too. The joint inventory's row stays, and keeps
        // the article.
        QCOMPARE(columna("SELECT AlmCod FROM Almacen WHERE AlmArt = 'A1' ORDER BY AlmCod"), QStringList{"@CONJU"});
        QCOMPARE(columna("SELECT COUNT(*) FROM Histo WHERE HisRef = 'A1'"), QStringList{"0"});
        // The balance of A1 went with its stock row, and that of A6 stayed with its own.
        QCOMPARE(columna("SELECT SalRArt FROM SalAnuRef ORDER BY SalRArt"), QStringList{"A6"});
        // A6 sold: row, movements, balances and article stay, and it is named.
        QCOMPARE(columna("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '1' AND AlmArt = 'A6'"), QStringList{"1"});
        // The opening movement stays along with the sale: a row is deleted with all that belongs
        // to it or not touched.
        QCOMPARE(columna("SELECT COUNT(*) FROM Histo WHERE HisRef = 'A6'"), QStringList{"2"});
        // Refused rows are named as warehouse/article. If the text is missing, the transcript of
        // the boxes is printed with the failure.
        QVERIFY2(boxes.contains("1/A6"), qPrintable(boxes.transcript()));
        // A7: its row here goes, but a movement elsewhere keeps the article.
        QCOMPARE(columna("SELECT COUNT(*) FROM Almacen WHERE AlmArt = 'A7'"), QStringList{"0"});
        // A8 had nothing but that row and its opening: row, movement and article gone.
        QCOMPARE(columna("SELECT ArtCod FROM Articulo ORDER BY ArtCod"), (QStringList{"A1", "A2", "A3", "A4", "A6", "A7"}));
        QCOMPARE(columna("SELECT COUNT(*) FROM Histo WHERE HisRef = 'A8'"), QStringList{"0"});
        // Gathered again: the list holds what is left; the frame closed.
        QVERIFY(!d.visible("Frame1"));
        // Only A6 is left in the range with zero figures, since its sale exists in Histo but not
        // in the monthly figures.
        QCOMPARE(columna("SELECT EtiRef FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPro = 'CEROAR'"), QStringList{"A6"});
        // The choice to delete articles does not carry over; it must be ticked anew for another
        // deletion.
        QVERIFY(!d.form()->marcado("BorArt"));
    }

    // A deletion killed half-way: every stock row is whole (row, opening movement and balance)
    // or gone with all three, and the database opens.
    void killedDeletion()
    {
        // Three rounds, each on a database of its own, because the moment of the kill is random
        // and one round may miss the critical stretch.
        for (int intento = 0; intento < 3; ++intento) {
            fixture::DataFolder f;
            fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", "1"}, {"NAlmNom", "CENTRAL"}});
            const QString mov = QString::fromLatin1(db::MovInicial);
            {
                // One transaction covers the mass inserts, and it is committed before the child
                // opens the file.
                dao::Transaction t(f.empresa);
                QStringList ceros;
                for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
                    for (int m = 1; m <= 12; ++m) ceros << QStringLiteral("%1%2").arg(QLatin1String(b)).arg(m);
                // Counts from 0 while i is below the parameter, so 2999 yields the 3000 values 0
                // to 2999.
                const QString cuenta = "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) ";
                f.empresa.execute(cuenta + "INSERT INTO Articulo (ArtCod, ArtNom, ArtFam) SELECT printf('A%05d', i), 'A', 'F1' FROM c",
                                  {kFilasMatar - 1});
                // The 48 month columns are matched by the text ", 0" repeated 48 times; both
                // numbers must change together.
                f.empresa.execute("INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmSIni, AlmSAct, " + ceros.join(u',')
                                  + ") SELECT '1', ArtCod, 'N', 1, 1" + QString(", 0").repeated(48) + " FROM Articulo");
                f.empresa.execute("INSERT INTO Histo (HisAlm, HisRef, HisTMov, HisTip) SELECT '1', ArtCod, ?, 'C' FROM Articulo",
                                  {mov});
                // With this insert each article has one stock row, one movement and one balance,
                // which is the total of 3 the check below relies on.
                f.empresa.execute("INSERT INTO SalAnuRef (SalRAno, SalRPre, SalRAlm, SalRArt) SELECT '2025', 'A', '1', ArtCod "
                                  "FROM Articulo");
                t.commit();
            }
            QProcess p;
            // Passes the child's error output through to the test log and leaves its standard
            // output for the start signal.
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Starts this same program again; main() recognises the switch and runs the deletion
            // instead of the tests.
            p.start(QCoreApplication::applicationFilePath(), {"--supresion", f.datos + "/01/gesvornw.mdb"});
            // Waits for the word the child writes just before deleting. A child that gave up
            // earlier ends without output, and the wait fails.
            QVERIFY(p.waitForReadyRead(60000));
            // Waits between 50 and 349 ms, so the kill falls at a different point of the work from
            // run to run.
            QThread::msleep(50 + QRandomGenerator::global()->bounded(300));
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(30000));
            // Opened anew to show that the file is still usable after the kill; the counts below
            // go through the session's own connection.
            dao::Database otra = dao::Database::open(f.datos + "/01/gesvornw.mdb", {.connect = ";PWD=clave-empresa"});
            QVERIFY(otra.isOpen());
            // A sum of 3 means a stock row intact with its movement and balance, and 0 means all
            // three are gone. A 1 or 2 betrays a deletion cut in the middle.
            const QStringList mezclas = columna(
                "SELECT a.ArtCod FROM Articulo AS a WHERE "
                "(SELECT COUNT(*) FROM Almacen WHERE AlmArt = a.ArtCod) + (SELECT COUNT(*) FROM Histo WHERE HisRef = a.ArtCod) "
                "+ (SELECT COUNT(*) FROM SalAnuRef WHERE SalRArt = a.ArtCod) NOT IN (0, 3)");
            QVERIFY2(mezclas.isEmpty(), qPrintable(mezclas.join(u' ')));
            // Tells where the kill landed: 3000 rows left means no deletion had taken hold, 0 that
            // it had finished.
            qInfo() << "killed with" << columna("SELECT COUNT(*) FROM Almacen").value(0) << "stock rows left";
        }
    }

    // Runs the deletion twice. First there is no supervisor's password, and nothing may go; then a
    // valid one is given, with the data changed between gathering and deleting.
    void customerDeletion()
    {
        fixture::DataFolder f;
        for (const auto& [c, n] : {std::pair{"Z1", "NORTE"}, {"Z2", "SUR"}})
            fixture::addRow(f.empresa, "Zonas", {{"ZonCod", c}, {"ZonNom", n}});
        fixture::addRow(f.empresa, "Agentes", {{"AgeCod", "A1"}, {"AgeNom", "JUAN"}});
        fixture::addRow(f.empresa, "NomCat", {{"NCatCod", "K1"}, {"NCatNom", "MAYORISTA"}});
        for (const char* c : {"C1", "C2", "C3"}) cliente(f, c, "Z1");
        for (const char* c : {"C1", "C2"})
            fixture::addRow(f.empresa, "SalAnu", {{"SalAno", "2025"}, {"SalPre", "C"}, {"SalCod", c}});
        ScriptedMsgBox boxes;
        {
            // No supervisor's password set: nothing unlocks.
            supervisor(f, QString());
            FormDriver d = FormDriver::abre("FCliCero");
            d.clic("cmnOK");
            d.clic("Puntear");
            d.clic("Anular");
            // The empty text equals the stored one, yet it must not count as the right password.
            clave(d, "");
            d.clic("Anular2");
            QCOMPARE(columna("SELECT COUNT(*) FROM Clientes"), QStringList{"3"});
            d.form()->descargar();
            // Deferred deletions are not carried out by ordinary event processing here, so they
            // are sent explicitly; the first window is then gone before FCliCero is opened again.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // supervisor() only inserts, so the row with the empty password has to go first.
        f.acceso.execute("DELETE FROM Usuario");
        supervisor(f);
        FormDriver d = FormDriver::abre("FCliCero");
        d.clic("cmnOK");
        d.clic("Puntear");
        // C2 gets a delivery note after the list was made; C3 is unticked.
        fixture::addRow(f.empresa, "Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabPer", "C2"}, {"CabNum", "     7"},
                                              {"CabEst", "A"}, {"CabFec", QDate(2026, 3, 1)}});
        // Changes the stored row and not the grid. That C3 survives shows the deletion goes by the
        // ticks in EtiArt.
        db::sesion().dbEmpresa.execute("UPDATE EtiArt SET EtiPun = 0 WHERE EtiCli = 'C3'");
        d.clic("Anular");
        clave(d, kClave);
        d.clic("Anular2");
        // C1 alone is deleted. C2 was ticked but had gained a document since, so documents must be
        // checked again at deletion time.
        QCOMPARE(columna("SELECT CliCod FROM Clientes ORDER BY CliCod"), (QStringList{"C2", "C3"}));
        QCOMPARE(columna("SELECT SalCod FROM SalAnu ORDER BY SalCod"), QStringList{"C2"});
        QVERIFY2(boxes.contains("C2"), qPrintable(boxes.transcript()));
        // The list is gathered afresh afterwards: C2 no longer qualifies because of its delivery
        // note, while C3 still does.
        QCOMPARE(columna("SELECT EtiCli FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPro = 'CEROCL'"), QStringList{"C3"});
    }
};

// Written out instead of using QTEST_MAIN because the program has two roles. The switch is
// examined before qExec, which would take it for a test option; argv[2] is read only once argc
// shows that it exists.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--supresion")
        return hijoSupresion(QString::fromLocal8Bit(argv[2]));
    TestListasCero t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_listas_cero.moc"
