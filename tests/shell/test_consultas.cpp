// Look-ups by F6, F11, F7, F11/F12 by warehouse, "?" and the pick lists, on a generated
// company; typed text is searched literally.
#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Rejilla.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/VentanasConsulta.h"
#include "support/BaseConsultas.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QTest>

using namespace forms;

namespace {

// Drives the look-ups through a bare form whose box names tell them which table to search. A test
// fills a box, queues with cuandoAbraModal what to do inside the pop-up, and only then presses the
// key, because the key press does not return until the modal window has closed. The choice comes
// back in the box and in the session's CodigoElegido and NombreElegido, and is often compared with
// a direct query on the same database. The company is built once for the whole run, so rows added
// by one test are still there for the later ones.
class FPedido : public FormBase {
public:
    FPedido() : FormBase("FPedido") {
        auto* lay = new QFormLayout(this);
        for (const char* n : {"CliCod", "Cliente1", "SerCod", "CabPer", "HisAlm", "HisRef", "ZonCod", "Operario1"})
            lay->addRow(n, textBox(n));
        // The grid is here so that porNombreDesdeUnaCeldaDeRejilla can search while no text box
        // has the focus.
        lay->addRow("dbgLineas", new Rejilla("dbgLineas"));
        onKeyPress("CliCod", [this](Evento& e) {
            if (e.esCaracter('?')) {
                // The "?" is only a command and must not stay in the box: typing "C0001?" searches
                // for "C0001".
                e.descartar();
                shell::ConsultaCodigo("CliCodKey", "", "", "Clientes", true);
                // When the window is left without a choice CodigoElegido is empty, and the box
                // then keeps its own text.
                if (!db::sesion().CodigoElegido.isEmpty())
                    setTexto("CliCod", db::sesion().CodigoElegido);
                e.detener();
            }
        });
    }

protected:
    // Acts only while HisRef has the focus; in the other boxes F11 and F12 are left to the shared
    // keys. The warehouse is whatever HisAlm holds at that moment.
    void formKeyDown(Evento& e) override {
        // The line's warehouse look-ups come before the shared keys.
        if ((e.tecla == Qt::Key_F11 || e.tecla == Qt::Key_F12) && e.nombre == "HisRef") {
            if (e.tecla == Qt::Key_F11) shell::ConsultaF11Almacen(e.control, texto("HisAlm"));
            else shell::ConsultaF12Almacen(e.control, texto("HisAlm"));
            // Uses the key up, so that the shared F11 look-up does not open after the one by
            // warehouse.
            e.descartar();
        }
    }
};

// Returns the first column of at most n rows, in the order the SQL gives. With no rows the list is
// empty, and callers that take value(0) then get an empty string.
QStringList primeros(dao::Database& db, const QString& sql, const QVariantList& p, int n) {
    QStringList r;
    dao::Recordset rs = db.openRecordset(sql, p);
    for (; !rs.eof() && r.size() < n; rs.moveNext()) r << rs.value(0).toString();
    return r;
}

// Inside a grid pop-up: the first key only focuses; then `bajadas` rows down and Enter.
std::function<void(FormDriver&)> eligeFila(int bajadas, int* filas = nullptr, QString* caption = nullptr) {
    // Captures by copy because the action runs long after eligeFila has returned. The pointers are
    // copied too, so the variables behind them must live until the pop-up has closed.
    return [=](FormDriver& m) {
        Rejilla* g = m.form()->findChild<Rejilla*>();
        // -1 means that the pop-up has no grid, which keeps that case apart from a grid without
        // rows.
        if (filas) *filas = g ? g->numeroFilas() : -1;
        if (caption) *caption = m.form()->windowTitle();
        m.pulsa(Qt::Key_Down);  // only focuses
        // Counting starts after the focusing key: 0 takes the first row, 1 the second, 2 the
        // third.
        for (int i = 0; i < bajadas; ++i) m.pulsa(Qt::Key_Down);
        m.pulsa(Qt::Key_Return);
    };
}

}  // namespace

class TestConsultas : public QObject {
    Q_OBJECT
    std::unique_ptr<BaseConsultas> m_base;

    void preparaBaseCompleta() {
        m_base = std::make_unique<BaseConsultas>();
        m_base->clientes(10000);
        m_base->articulos(20000);
        EmpresaPrueba& p = m_base->prueba();
        // The quote, "%" and "*" in these two customers are what textoConComillasYComodinesLiteral
        // searches for.
        p.cliente("C0'BRIEN", "O'BRIEN ASOCIADOS");
        p.cliente("CPORCIEN", "100% GA*NANCIAS");
        // Both names start with XSERIE, so that text finds exactly these two series and a test can
        // choose between them.
        p.serie("XA", "XSERIE A");
        p.serie("XB", "XSERIE B");
        p.proveedor("P001", "GARRIDO SUMINISTROS");
        shell::registraVentanasConsulta();
        shell::instalaComportamientoFormularios();
    }

private slots:
    void initTestCase() {
        try {
            // The exception is turned into a test failure carrying its message. A failed
            // initTestCase makes QtTest skip the test functions, which could not run without the
            // company.
            preparaBaseCompleta();
        } catch (const dao::DaoError& e) {
            QFAIL(e.what());
        }
    }
    void cleanupTestCase() { m_base.reset(); }
    void cleanup() {
        for (FormBase* f : formulariosAbiertos()) f->descargar();
        QCoreApplication::processEvents();
        // A look-up that should have opened a window but did not leaves its action in the queue.
        // This check turns that into a failure, and keeps the action from firing in the next
        // test's window.
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    }

    void f6PorNombreEligeYCortaElCodigo() {
        auto* f = new FPedido;
        FormDriver d(f);
        // Three names in name order; the test moves one row down from the first and so expects the
        // second, esperados[1].
        const QStringList esperados =
            primeros(m_base->empresa(), "SELECT CliNom FROM Clientes WHERE CliNom LIKE 'GAR*' ORDER BY CliNom", {}, 3);
        int filas = 0;
        QString caption;
        d.escribe("CliCod", "GAR");
        FormDriver::cuandoAbraModal(eligeFila(1, &filas, &caption));
        d.pulsa(Qt::Key_F6);
        dao::Recordset cuenta = m_base->empresa().openRecordset(
            "SELECT COUNT(*) FROM Clientes WHERE CliNom LIKE 'GAR*'");
        // The grid has to hold every matching row, not just a first page of them.
        QCOMPARE(filas, cuenta.value(0).toInt());
        QVERIFY(filas > 10);
        QCOMPARE(caption, QString("Búsqueda por nombre"));
        QCOMPARE(db::sesion().NombreElegido, esperados[1]);
        QCOMPARE(d.texto("CliCod"), db::sesion().CodigoElegido);
        // Looks the name up again from the code in the box, so a code cut too short or taken from
        // another row fails here.
        QCOMPARE(primeros(m_base->empresa(), "SELECT CliNom FROM Clientes WHERE CliCod = ?",
                          {d.texto("CliCod")}, 1),
                 QStringList{esperados[1]});
        // Once the pop-up has closed, the focus must be back in the box that asked.
        QCOMPARE(d.foco(), QString("CliCod"));
    }

    void f11PorParteDelNombre() {
        auto* f = new FPedido;
        FormDriver d(f);
        int filas = 0;
        d.escribe("Cliente1", "GAR");
        FormDriver::cuandoAbraModal(eligeFila(0, &filas));
        // F6 matches the start of the name, F11 any part of it, hence the leading "*" in the query
        // that counts the expected rows.
        d.pulsa(Qt::Key_F11);
        // GARCIA anywhere in the name (first or second surname), and not O'BRIEN.
        dao::Recordset rs = m_base->empresa().openRecordset(
            "SELECT COUNT(*) FROM Clientes WHERE CliNom LIKE '*GAR*'");
        QCOMPARE(filas, rs.value(0).toInt());
        QVERIFY(filas > 20);
        // The typed text was "GAR", so a first letter "C" shows that a code has replaced it.
        QVERIFY(d.texto("Cliente1").startsWith("C"));  // the code chosen goes into the box
    }

    void anchoDeClavePorColumna() {
        // Each code as wide as its column: customers and operators ten, series two, zones six;
        // articles whole; a column no table declares keeps six.
        const struct {
            // A name column is cut to the width of its table's code: CliNom gives ten letters,
            // just as CliCod does. The f6 flag is tried both ways for OpeCod and EmpCod, and the
            // width does not change.
            const char* columna;
            bool f6;
            const char* esperado;
        } casos[] = {
            {"CliCod", true, "ABCDEFGHIJ"},    {"CliNom", false, "ABCDEFGHIJ"}, {"OpeCod", true, "ABCDEFGHIJ"},
            {"OpeCod", false, "ABCDEFGHIJ"},   {"SerCod", true, "AB"},          {"ZonCod", false, "ABCDEF"},
            {"EmpCod", true, "ABCDEFGHIJ"},    {"EmpCod", false, "ABCDEFGHIJ"}, {"EmpNom", true, "ABCDEFGHIJ"},
            {"ArtCod", false, "ABCDEFGHIJKLMNO"}, {"NoExiste", true, "ABCDEF"},
        };
        // The column name is passed as the failure message, since the loop would not otherwise
        // show which case broke.
        for (const auto& c : casos)
            QVERIFY2(shell::CortaAlAnchoDeClave("ABCDEFGHIJKLMNO", c.columna, c.f6) == QString(c.esperado), c.columna);
    }

    void codigosLargosEnteros() {
        // An operator's ten-character code comes back whole from its box's look-up.
        m_base->prueba().fila("Operario", {{"OpeCod", "OPERARIO10"}, {"OpeNom", "OPERADOR LARGO"}});
        auto* f = new FPedido;
        FormDriver d(f);
        f->setTexto("Operario1", "OPERARIO");
        // ConsultaCodigo is called below with an empty text, so it works from the focused box;
        // without this line it would not search for "OPERARIO".
        d.enfoca("Operario1");
        FormDriver::cuandoAbraModal(eligeFila(0));
        shell::ConsultaCodigo("OpeCodKey", "", "", "Operario", true);
        QCOMPARE(db::sesion().CodigoElegido, QString("OPERARIO10"));
        // The list look-up (the code boxes of the balance listings) keeps a customer's ten.
        FormDriver::cuandoAbraModal([](FormDriver& m) {
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        // The list look-up receives its text as an argument instead. C0'BRIEN has eight
        // characters, so a cut at six would return "C0'BRI" and fail.
        shell::ConsultaLista("CliCodKey", "C0'B", "", "Clientes", true);
        QCOMPARE(db::sesion().CodigoElegido, QString("C0'BRIEN"));
    }

    void porNombreDesdeUnaCeldaDeRejilla() {
        // With a grid cell focused no box names the table: the name index does.
        auto* f = new FPedido;
        FormDriver d(f);
        d.enfoca("dbgLineas");
        // Searching for the first word of a real article's name guarantees at least one row,
        // whatever names the generator produced.
        const QString nombre =
            primeros(m_base->empresa(), "SELECT ArtNom FROM Articulo WHERE ArtCod = 'A000001'", {}, 1).value(0);
        const QString palabra = nombre.section(' ', 0, 0);
        QVERIFY(!palabra.isEmpty());
        // Several articles may share the word, so the check is that the chosen article's name
        // starts with it, not that one given code comes back.
        auto comprueba = [&](const QString& codigo) {
            const QString elegido =
                primeros(m_base->empresa(), "SELECT ArtNom FROM Articulo WHERE ArtCod = ?", {codigo}, 1).value(0);
            QVERIFY2(elegido.startsWith(palabra), qPrintable(codigo));
        };
        int filas = 0;
        QString caption;
        FormDriver::cuandoAbraModal(eligeFila(0, &filas, &caption));
        // BuscaPorNombre takes the search text in this variable and leaves the chosen code in the
        // same place.
        QString t = palabra;
        shell::BuscaPorNombre(t, "ArtNomKey");
        QCOMPARE(caption, QString("Búsqueda por nombre"));
        QVERIFY(filas > 0);
        QCOMPARE(t, db::sesion().CodigoElegido);
        comprueba(t);
        // Cleared so that the second look-up cannot pass on the count left by the first.
        filas = 0;
        FormDriver::cuandoAbraModal(eligeFila(1, &filas, &caption));
        shell::ConsultaCodigo("ArtNomKey", palabra, "", "Articulo", false);
        QVERIFY(filas > 1);
        QCOMPARE(caption, QString("Búsqueda por nombre"));
        comprueba(db::sesion().CodigoElegido);
    }

    // A look-up that finds nothing says so in its foot.
    void sinFilasLoDice() {
        auto* f = new FPedido;
        FormDriver d(f);
        // Starts at -1 because 0 is the expected result; a pop-up that never opened would
        // otherwise look like an empty one.
        int filas = -1;
        QString pie;
        d.escribe("CliCod", "QQQZZZ");
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            filas = m.form()->findChild<forms::Rejilla*>()->numeroFilas();
            for (QLabel* l : m.form()->findChildren<QLabel*>())
                if (l->objectName() == "qt_pie") pie = l->text();
            m.pulsa(Qt::Key_Escape);
        });
        d.pulsa(Qt::Key_F6);
        QCOMPARE(filas, 0);
        QCOMPARE(pie, QString::fromUtf8(shell::kConsultaSinFilas));
    }

    void escSinEleccionDejaElTextoLimpio() {
        auto* f = new FPedido;
        FormDriver d(f);
        // The surrounding blanks and the "?" are stripped before searching, and the box keeps the
        // cleaned "GAR" even though Esc chooses nothing.
        f->setTexto("Cliente1", "  GAR? ");
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.pulsa(Qt::Key_Escape); });
        d.pulsaEn("Cliente1", Qt::Key_F6);
        QCOMPARE(d.texto("Cliente1"), QString("GAR"));
        QCOMPARE(db::sesion().CodigoElegido, QString());
        // In this code box the hyphen goes as well: "AB-12" is searched and left as "AB12".
        f->setTexto("ZonCod", "AB-12");
        FormDriver::cuandoAbraModal([](FormDriver& m) {
            // Read while the window is open, to see the text it is really searching for. A failed
            // QCOMPARE in here leaves only the lambda, so the Esc below would not be sent.
            QCOMPARE(shell::estadoConsulta().TextoConsulta, QString("AB12"));
            m.pulsa(Qt::Key_Escape);
        });
        d.pulsaEn("ZonCod", Qt::Key_F11);
        QCOMPARE(d.texto("ZonCod"), QString("AB12"));
    }

    void textoConComillasYComodinesLiteral() {
        auto* f = new FPedido;
        FormDriver d(f);
        int filas = -1;
        // The quote must reach the query as data; it would end the string early if it were pasted
        // into the SQL.
        f->setTexto("Cliente1", "O'BRIEN");
        FormDriver::cuandoAbraModal(eligeFila(0, &filas));
        d.pulsaEn("Cliente1", Qt::Key_F6);
        QCOMPARE(filas, 1);
        QCOMPARE(d.texto("Cliente1"), QString("C0'BRIEN"));
        // "%" and "_" are ordinary text, "*" too.
        f->setTexto("Cliente1", "100% GA*");
        FormDriver::cuandoAbraModal(eligeFila(0, &filas));
        d.pulsaEn("Cliente1", Qt::Key_F6);
        QCOMPARE(filas, 1);
        QCOMPARE(d.texto("Cliente1"), QString("CPORCIEN"));
        // As a pattern "G*A" would match names starting with GARCIA; taken literally no name
        // contains it, so the grid must be empty.
        f->setTexto("Cliente1", "G*A");
        FormDriver::cuandoAbraModal([&filas](FormDriver& m) {
            filas = m.form()->findChild<Rejilla*>()->numeroFilas();
            m.pulsa(Qt::Key_Escape);
        });
        d.pulsaEn("Cliente1", Qt::Key_F6);
        QCOMPARE(filas, 0);
    }

    void serieCortaASeisYTerceroSegunTipo() {
        auto* f = new FPedido;
        FormDriver d(f);
        // "XSERIE" finds both series in name order, XSERIE A and XSERIE B, and one row down gives
        // XB.
        f->setTexto("SerCod", "XSERIE");
        FormDriver::cuandoAbraModal(eligeFila(1));
        d.pulsaEn("SerCod", Qt::Key_F6);
        QCOMPARE(d.texto("SerCod"), QString("XB"));
        // The counterpart box follows TipoTercero: "P" suppliers, "I" nothing.
        db::sesion().TipoTercero = "P";
        f->setTexto("CabPer", "GARR");
        FormDriver::cuandoAbraModal(eligeFila(0));
        d.pulsaEn("CabPer", Qt::Key_F6);
        QCOMPARE(d.texto("CabPer"), QString("P001"));
        // With "I" no look-up runs, yet the text is still trimmed from "GARR " to "GARR". No
        // action is queued, as no window should use it.
        db::sesion().TipoTercero = "I";
        f->setTexto("CabPer", "GARR ");
        d.pulsaEn("CabPer", Qt::Key_F6);  // no window opens
        QCOMPARE(d.texto("CabPer"), QString("GARR"));
    }

    void f7ArticulosPorCodigoYInterrogacion() {
        auto* f = new FPedido;
        FormDriver d(f);
        int filas = 0;
        // The lower-case "a" must still find the upper-case codes. Two rows down from A000120 is
        // A000122.
        f->setTexto("HisRef", "a00012");
        FormDriver::cuandoAbraModal(eligeFila(2, &filas));
        d.pulsaEn("HisRef", Qt::Key_F7);
        QCOMPARE(filas, 10);  // A000120 .. A000129
        QCOMPARE(d.texto("HisRef"), QString("A000122"));
        // "?" at the end of the customer code opens its look-up by code.
        FormDriver::cuandoAbraModal(eligeFila(0, &filas));
        // The "?" triggers the handler in FPedido. Five typed characters leave one digit open,
        // C00010 to C00019, which makes ten rows.
        d.escribe("CliCod", "C0001?");
        QCOMPARE(filas, 10);
        QCOMPARE(d.texto("CliCod"), QString("C00010"));
    }

    void busquedasPorAlmacen() {
        auto* f = new FPedido;
        FormDriver d(f);
        // A row of the current user under another program, and below it one of another user. The
        // look-up has to clear the first and leave the second, hence the count of 1 further down.
        m_base->prueba().fila("EtiArt", {{"EtiUsu", db::sesion().UsuarioActual}, {"EtiPro", "OTRO"},
                                         {"EtiAlm", "01"}, {"EtiRef", "X"}, {"EtiCli", "X"}});
        m_base->prueba().fila("EtiArt", {{"EtiUsu", "OTRO"}, {"EtiPro", "OTRO"}, {"EtiAlm", "01"},
                                         {"EtiRef", "X"}, {"EtiCli", "X"}});
        f->setTexto("HisAlm", "01");
        f->setTexto("HisRef", "TORNI");
        int filas = 0;
        FormDriver::cuandoAbraModal(eligeFila(0, &filas));
        d.pulsaEn("HisRef", Qt::Key_F11);
        // Articles named TORNILLO (one in 15) that have a row in warehouse 01 (the even ones).
        dao::Recordset rs = m_base->empresa().openRecordset(
            "SELECT COUNT(*) FROM Articulo, Almacen WHERE Almacen.AlmArt = Articulo.ArtCod AND "
            "Almacen.AlmCod = '01' AND ArtNom LIKE '*TORNI*'");
        QCOMPARE(filas, rs.value(0).toInt());
        QVERIFY(filas > 0);
        QVERIFY(d.texto("HisRef").startsWith("A"));
        // Only the user's own earlier rows went.
        dao::Recordset otros = m_base->empresa().openRecordset(
            "SELECT COUNT(*) FROM EtiArt WHERE EtiPro = 'OTRO'");
        QCOMPARE(otros.value(0).toInt(), 1);
        f->setTexto("HisRef", "A00010");
        FormDriver::cuandoAbraModal(eligeFila(0, &filas));
        // F12 searches by code: "A00010" covers A000100 to A000109, and only the even five have a
        // row in warehouse 01.
        d.pulsaEn("HisRef", Qt::Key_F12);
        QCOMPARE(filas, 5);  // A000100, 102, 104, 106, 108
        QCOMPARE(d.texto("HisRef"), QString("A000100"));
    }

    void codigoEan() {
        // The variable is both input and output: the barcode goes in and the article code comes
        // out.
        QString c = BaseConsultas::ean(37);
        shell::BuscaCodigoEAN(c);
        QCOMPARE(c, QString("A000037"));
        // Besides the code, the session's recordset is left on the article found.
        QCOMPARE(db::sesion().rsArticulo.value("ArtCod").toString(), QString("A000037"));
        // Text that is already an article code comes back as it was, and so does the unknown
        // barcode below.
        c = "A000040";
        shell::BuscaCodigoEAN(c);
        QCOMPARE(c, QString("A000040"));
        c = "8400000999999";
        shell::BuscaCodigoEAN(c);
        QCOMPARE(c, QString("8400000999999"));
    }

    void listaPostalPorPoblacion() {
        db::sesion().dbPostal.execute("INSERT INTO Postal (PosCod, PosNom) VALUES ('28001', 'XQMADRID')");
        db::sesion().dbPostal.execute("INSERT INTO Postal (PosCod, PosNom) VALUES ('29001', 'XQMALAGA')");
        db::sesion().dbPostal.execute("INSERT INTO Postal (PosCod, PosNom) VALUES ('08001', 'XRBARCELONA')");
        QStringList lineas;
        FormDriver::cuandoAbraModal([&lineas](FormDriver& m) {
            auto* l = m.control<QListWidget>("LisQry");
            for (int i = 0; i < l->count(); ++i) lineas << l->item(i)->text();
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        // Typed in lower case to show that case does not matter. "xq" leaves out XRBARCELONA, so
        // two rows remain.
        shell::ConsultaLista("PosNomKey", "xq", "", "Postal", false);
        QCOMPARE(lineas.size(), 2);
        QCOMPARE(lineas[0].size(), 70);
        // The code is padded to 15 characters and the name follows: "28001" and ten blanks, then
        // the first five letters of XQMADRID.
        QCOMPARE(lineas[0].left(20), QString("28001          XQMAD"));
        // In a look-up by name the two fields change places: CodigoElegido holds the name and
        // NombreElegido the postal code.
        QCOMPARE(db::sesion().CodigoElegido, QString("XQMALAGA"));
        QCOMPARE(db::sesion().NombreElegido, QString("29001"));
        // Nothing matches: no window and no choice.
        shell::ConsultaLista("PosNomKey", "XZ", "", "Postal", false);
        // A search without matches also wipes the previous choice, so XQMALAGA must not linger.
        QCOMPARE(db::sesion().CodigoElegido, QString());
    }

    void documentosDelCliente() {
        ScriptedMsgBox cajas;
        // This customer has no documents yet, so a message takes the place of the window and the
        // choice stays empty.
        shell::ConsultaDocumentos("CabCodNumKey", "C", "A", "A", "C00001", "Cabece");
        QCOMPARE(cajas.lastPrompt(), QString("No existen documentos a consultar"));
        QCOMPARE(db::sesion().CodigoElegido, QString());
        // Numbers are stored right-aligned in six characters. That way 7 comes before 12 even when
        // compared as text, because a blank sorts before "1".
        for (const char* num : {"     7", "    12"})
            m_base->prueba().fila("Cabece", {{"CabTip", "C"}, {"CabEst", "F"}, {"CabDef", "A"},
                                             {"CabPer", "C00001"}, {"CabNum", num},
                                             {"CabFec", QDate(2024, 3, 9)}, {"CabSer", "A"},
                                             {"CabFac", "    33"}, {"CabTot", 1234.5}});
        QStringList lineas;
        FormDriver::cuandoAbraModal([&lineas](FormDriver& m) {
            auto* l = m.control<QListWidget>("LisQryDoc");
            for (int i = 0; i < l->count(); ++i) lineas << l->item(i)->text();
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        shell::ConsultaDocumentos("CabCodNumKey", "C", "A", "A", "C00001", "Cabece");
        QCOMPARE(lineas.size(), 2);
        // The date shows as day, month and two-digit year, and 1234.5 as "1.234,50"; the whole
        // line is padded to 70 characters.
        QCOMPARE(lineas[0], QString("     7 | 09/03/24 | F |     33 |           1.234,50").leftJustified(70));
        // The chosen number keeps its leading blanks, exactly as stored, so it can be used as a
        // key.
        QCOMPARE(db::sesion().CodigoElegido, QString("    12"));
    }

    void capturaDeLaConsulta() {
        auto* f = new FPedido;
        FormDriver d(f);
        f->setTexto("Cliente1", "M");
        FormDriver::cuandoAbraModal([](FormDriver& m) {
            // The first key only moves the focus to the grid; the second goes down a row, so the
            // picture shows a selection beyond the first line.
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Down);
            QVERIFY(m.captura(QStringLiteral(APP_TEST_OUTPUT_DIR "/shell/FQueryF6.png")));
            m.pulsa(Qt::Key_Escape);
        });
        d.pulsaEn("Cliente1", Qt::Key_F6);
    }
};

QTEST_MAIN(TestConsultas)
#include "test_consultas.moc"
