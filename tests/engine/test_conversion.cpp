// Conversions of quotes, orders and supplier orders: the whole document in one transaction
// under one target number, the stock check per warehouse article, and line commits that
// never take back more than the source line held; a killed conversion leaves the state before
// or after it; two workstations converting into one series never share a target number.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <utility>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Conversion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"
#include "support/FilasMotor.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

// Exercises the engine's conversion calls against company databases built for each test, comparing
// tables before and after, and also serves as the other workstations those tests need. A test
// fills a database with datosDePrueba and documento, describes the conversion with datos, runs
// ActualizaDocumentoCompleto or ActualizaLineaParcial, then reads the result back through lineas,
// cabecera, contador and huella. Where a real second process is needed, the test starts this same
// executable with a mode argument, and main sends it to one of the hijo functions in place of the
// tests. Parent and child share a database file, and they line up through a "listo" line on
// standard output, a start time in milliseconds, or both.
void datosDePrueba(EmpresaMotor& e, double stock = 100) {
    e.alta("Series", {{"SerCod", "A"}, {"SerAlb", "     1"}, {"SerPCli", "     1"},
                      {"SerAlbP", "     1"}, {"SerRF", "N"}});
    // The three customers differ in CliIva, which is what ivaDeLaLineaDestino turns on: with
    // article rate 21 and surcharge 5.2, C1 must give 21 and 0, CE 0 and 0, CR 21 and 5.2.
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliZon", "Z1"}, {"CliIva", "G"}, {"CliPais", "N"},
                        {"CliCriterio", "N"}});
    e.alta("Clientes", {{"CliCod", "CE"}, {"CliIva", "E"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
    e.alta("Clientes", {{"CliCod", "CR"}, {"CliIva", "R"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
    e.alta("Prove", {{"ProCod", "P1"}, {"ProIva", "G"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("Familias", {{"FamCod", "F1"}});
    e.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    for (const char* a : {"ART1", "ART2", "ART3", "SERV"}) {
        e.alta("Articulo", {{"ArtCod", a}, {"ArtFam", "F1"}, {"ArtIva", "21"}, {"ArtBul", 1.0}});
        // Every article starts with the same stock and an average cost of 4.0, so a test can work
        // out the expected figures from its quantities alone. Only SERV carries AlmSer "S".
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSAct", stock}, {"AlmCon", 1},
                           {"AlmPreM", 4.0}, {"AlmSer", QString(a) == "SERV" ? "S" : "N"}});
    }
}

// A source document: header and lines of `kind` ("N" quote, "P" order, "E" proforma) with
// `cantidades` units of ART1, ART2 ... at 10 each.
void documento(EmpresaMotor& e, const char* tip, const char* clase, const char* linea,
               const QString& numero, const QList<double>& cantidades,
               const QStringList& articulos = {}, const char* persona = "C1") {
    // Adds up the line amounts for the header, so header and lines agree from the start:
    // quantities 1, 2 and 3 at 10 give 60. A test that needs them to disagree changes CabTot
    // afterwards.
    double total = 0;
    for (int i = 0; i < cantidades.size(); ++i) {
        // Without a list of articles the lines take ART1, ART2 and so on by position.
        // datosDePrueba creates only ART1 to ART3 of that pattern, so more than three lines call
        // for an explicit list.
        const QString art = i < articulos.size() ? articulos[i] : QString("ART%1").arg(i + 1);
        e.alta("Histo", {{"HisTip", tip}, {"HisDef", clase}, {"HisEst", clase}, {"HisLin", linea},
                         {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "A"}, {"HisPer", persona},
                         {"HisDoc2", numero}, {"HisFec", QDate(2024, 2, 10)}, {"HisAlm", "A1"},
                         {"HisRef", art}, {"HisZon", "Z1"}, {"HisFam", "F1"},
                         {"HisCan", cantidades[i]}, {"HisPre", 10.0}, {"HisImp", 10 * cantidades[i]}});
        total += 10 * cantidades[i];
    }
    // CabBul is a fixed 3 whatever the quantities, which lets conversionCompleta tell a value
    // carried over from the source from one counted out of the lines.
    e.alta("Cabece", {{"CabTip", tip}, {"CabDef", clase}, {"CabEst", clase}, {"CabSer", "A"},
                      {"CabPer", persona}, {"CabNum", numero}, {"CabFec", QDate(2024, 2, 10)},
                      {"CabTot", total}, {"CabBul", 3.0}});
}

// Fills in what a conversion window would know about the source document. The number must come
// padded to six characters, as documento stored it, because it is part of the header's key.
DatosConversion datos(const char* programa, const QString& numero, const char* persona = "C1") {
    DatosConversion d;
    d.programa = programa;
    // Only PACTPRO works on supplier documents; the other programs used here convert customer
    // ones. The value has to match the `tip` given to documento or the source is not found.
    d.CabTip = QString(programa) == "PACTPRO" ? "P" : "C";
    d.CabSer = "A";
    d.CabPer = persona;
    d.CabNum = numero;
    d.CabFec = QDate(2024, 2, 10);
    // Proposes the number the fresh series counter also holds, so a first conversion keeps it.
    // Tests about taken numbers overwrite it.
    d.Albaran = "     1";
    // Differs from the source's 10 February, so a rewritten line date shows that the conversion
    // put it there. The month also decides which monthly figure importesSinRuido reads.
    d.fecha = QDate(2024, 3, 15);
    d.CabCon = "CON";
    d.CabPag = "3P";
    return d;
}

// The Histo columns the tests check, copied out so that no recordset stays open. lineas fills it
// by position, so the fields must keep the order of that initialiser: two fields of one type
// swapped here would still compile and quietly exchange their values.
struct Linea {
    QString est, def, lin, mov, doc1, doc2, doc3;
    double can, imp, iva, rec, med;
};

// Reads the whole table with no index set. lineaParcial takes the first element as the source line
// and the last as the new one, so they depend on rows coming back in the order they were added.
QList<Linea> lineas() {
    QList<Linea> r;
    dao::Recordset h = baseEmpresa().openTable("Histo");
    // With no rows the empty list is returned before the cursor is moved.
    if (h.recordCount() == 0) return r;
    for (h.moveFirst(); !h.eof(); h.moveNext())
        r << Linea{h["HisEst"].toString(), h["HisDef"].toString(), h["HisLin"].toString(),
                   h["HisTMov"].toString(), h["HisDoc1"].toString(), h["HisDoc2"].toString(),
                   h["HisDoc3"].toString(), h["HisCan"].toDouble(), h["HisImp"].toDouble(),
                   h["HisIva"].toDouble(), h["HisRec"].toDouble(), h["HisMed"].toDouble()};
    return r;
}

// Finds one header by its full key: type, class, series A, person and number. The class is part of
// the key, so a converted header is no longer found under its old class and number; the tests read
// an empty list as "that header is gone". Check for it before indexing the result.
QVariantList cabecera(EmpresaMotor& e, const char* tip, const char* clase, const QString& num,
                      const char* per = "C1") {
    return e.fila("Cabece", "CabCodNumKey", {tip, clase, "A", per, num});
}

QString contador(EmpresaMotor& e, int ordinal) {
    // value() gives an invalid variant for a missing row or column, which becomes an empty string,
    // so a wrong key shows up as a failed comparison and not as an access out of range.
    return e.fila("Series", "SerCodKey", {"A"}).value(ordinal).toString();
}
// Positions of the counters within a Series row as fila returns it. They follow the table's column
// order, so a column added ahead of them means changing these numbers.
constexpr int kSerPCli = 4, kSerAlb = 7, kSerAlbP = 10;
// Positions within a Cabece row, for indexing what cabecera returns; they depend on the column
// order in the same way.
constexpr int kCabTot = 22, kCabBul = 18;

// The last status-bar notice the engine gave (-2: none).
int ultimoEstado(EmpresaMotor& e) {
    int codigo = -2;
    // Runs through the whole list so that the last status notice wins. Tests expecting 0 therefore
    // fail if a progress notice is the final one left standing.
    for (const AvisoGrabado& a : e.avisos().lista())
        if (a.tipo == AvisoGrabado::Estado) codigo = a.codigo;
    return codigo;
}

// The source line as a conversion window loads it.
LineaHisto lineaGuardada(qint64 id) {
    dao::Recordset h = baseEmpresa().openTable("Histo");
    h.setIndex("IdHisKey");
    h.seek(dao::SeekOp::Equal, {id});
    // An id with no row gives a default LineaHisto, so a caller that needs the line should check a
    // field, as lineaDeUnaVentanaAntigua does with HisCan.
    return h.noMatch() ? LineaHisto{} : LineaHisto::desdeHisto(h);
}

// One value standing for the contents of these tables; equal values before and after a call are
// how the tests show that a refused conversion wrote nothing to them. Prove is not in the list, so
// the tests that need the supplier's figures call huellaMotor with tables of their own.
QByteArray huella(EmpresaMotor& e) {
    return huellaMotor(e, {"Cabece", "Histo", "Almacen", "Clientes", "Series", "Zonas", "Familias"});
}

// Child process that matarAlConvertirDejaAntesODespues kills. It opens the database and prepares
// the conversion before announcing itself, so the time the parent measures from "listo" covers
// only the pause and the conversion.
int hijoMuerte(const QString& ruta, int retardoUs) {
    EmpresaMotor e(ruta);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbRetry; });
    DatosConversion d = datos("PACTCLI", "    40");
    // Qt::endl flushes as well as ending the line. Without the flush the parent would go on
    // waiting for output while the conversion ran.
    QTextStream(stdout) << "listo" << Qt::endl;
    QThread::usleep(retardoUs);
    return ActualizaDocumentoCompleto(d) ? 0 : 3;
}

// Child process of dosPuestosConviertenEnUnaSerie: converts `cuantos` consecutive orders starting
// at number `desde`. It returns 2 at the first conversion that fails, and the parent accepts only
// 0.
int hijoCarrera(const QString& ruta, int desde, int cuantos, qint64 salida) {
    EmpresaMotor e(ruta);
    // Both children wait for the same clock time, so the cost of starting a process does not give
    // one of them a head start and their conversions really overlap.
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        // The low three bits of a message box style hold its button set. Boxes with Retry and
        // Cancel get Retry, so meeting the other workstation means trying again; any other box is
        // acknowledged with OK.
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    for (int i = 0; i < cuantos; ++i) {
        DatosConversion d = datos("PACTCLI", QString::number(desde + i).rightJustified(6, ' '));
        d.Albaran = "     1"; // both propose the same number: the taken one must be skipped
        if (!ActualizaDocumentoCompleto(d)) return 2;
    }
    return 0;
}

// Two workstations on one order book: `kOrdenes` orders of three lines.
constexpr int kOrdenes = 12;

// Order numbers 200 to 211, padded on the left to the six characters documents are stored with: i
// = 0 gives three spaces and 200.
QString numeroOrden(int i) {
    return QString::number(200 + i).rightJustified(6, ' ');
}

// Builds the order book for the shared database and again for the reference one. Both must start
// identical, because the test ends by comparing their accumulated figures.
void preparaOrdenes(EmpresaMotor& e, const QString& programa) {
    const bool prov = programa == "PACTPRO";
    // Stock is far above what the orders take (12 orders of 3 units is 36 of ART3), so the stock
    // check cannot be what stops a conversion.
    datosDePrueba(e, 10000);
    for (int i = 0; i < kOrdenes; ++i)
        documento(e, prov ? "P" : "C", "P", prov ? "PPR" : "PCL", numeroOrden(i), {1, 2, 3}, {},
                  prov ? "P1" : "C1");
}

// Gives a child process an answer for every message box, since nobody is there to press a button.
// A box offering Retry and Cancel gets Retry, the rest OK.
void respondeReintentar() {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
}

// The live workstation converts every order whole. An order whose lines the other one took
// first has nothing left to convert: that is no failure here.
int hijoVivo(const QString& ruta, const QString& programa, qint64 salida) {
    EmpresaMotor e(ruta);
    respondeReintentar();
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    const bool prov = programa == "PACTPRO";
    // From the last order back, so that the two meet somewhere in the book.
    for (int i = kOrdenes - 1; i >= 0; --i) {
        DatosConversion d = datos(programa.toLatin1(), numeroOrden(i), prov ? "P1" : "C1");
        // The number is asked for again before each order, because the stale window may have
        // created notes since the last one.
        d.Albaran = NumeroDocumentoDestino(d);
        ActualizaDocumentoCompleto(d);
        // A person's pace between orders: whichever workstation holds the database first
        // would otherwise run through before the other gets a turn.
        QThread::msleep(40);
    }
    // The exit code says only that the loop ran to its end. What was converted is judged by the
    // parent from the database.
    return 0;
}

// The stale window: it reads every order's lines, says so, reads the moment to go on and
// then commits each line whole from what it read. The exit code is the number of commits
// accepted.
int hijoViejo(const QString& ruta, const QString& programa) {
    EmpresaMotor e(ruta);
    respondeReintentar();
    const bool prov = programa == "PACTPRO";
    // Each entry pairs the conversion data with the line as read. The quantities and prices
    // committed later come from here and not from the database, which is what makes the window
    // stale.
    QList<QPair<DatosConversion, LineaHisto>> leidas;
    {
        // Going up by IdHis means starting from the first order, while hijoVivo starts from the
        // last, so when both run at once they work towards each other.
        dao::Recordset h = baseEmpresa().openRecordset(
            "SELECT IdHis, HisDoc2 FROM Histo WHERE HisDef = 'P' ORDER BY IdHis", {},
            dao::RecordsetType::Snapshot);
        for (; !h.eof(); h.moveNext()) {
            const LineaHisto l = lineaGuardada(h["IdHis"].toLong());
            DatosConversion d =
                datos(programa.toLatin1(), h["HisDoc2"].toString(), prov ? "P1" : "C1");
            // Every line proposes a number of its own from 900 up: the 36 lines of the book give
            // 900 to 935, well away from the low numbers the live workstation is given.
            d.Albaran = QString::number(900 + leidas.size()).rightJustified(6, ' ');
            d.HisTLin = l.HisTLin;
            d.HisAlm = l.HisAlm;
            d.HisRef = l.HisRef;
            // This copy is what the commit has to find still stored; if the live workstation has
            // converted the line meanwhile, the commit is refused.
            d.lineaLeida = l;
            leidas.append({d, l});
        }
    }
    // Printed only once every line is in memory and the snapshot is closed. The parent starts the
    // live workstation after this, so everything held here was read before any conversion.
    QTextStream(stdout) << "listo" << Qt::endl;
    QTextStream entrada(stdin);
    // Blocks until the parent sends the start time. A 0 is already past, so the wait below ends at
    // once; the parent sends it when the live workstation has finished.
    const qint64 salida = entrada.readLine().toLongLong();
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    int aceptadas = 0;
    for (auto& [d, l] : leidas) {
        // Fresh variables for each commit, because ActualizaLineaParcial may write to them; `imp`,
        // for one, comes back with the line's amount.
        double c = l.HisCan, p = l.HisPre, ds = 0, com = 0, imp = 0;
        if (ActualizaLineaParcial(d, l.IdHis, c, p, ds, com, imp)) ++aceptadas;
    }
    // At most 36, one per line, so the count fits in a process exit code.
    return aceptadas;
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls the slot named with _data
// first to get the rows for its namesake. A new test must be declared among these slots to be run.
// As the Q_OBJECT class sits in a source file, the generated code has to be included at the end.
class TestConversion : public QObject {
    Q_OBJECT
private slots:
    void recepcionConArticuloRepetido();
    void costeYStockDeCadaLinea_data();
    void costeYStockDeCadaLinea();
    void articuloDeLaLineaEnFichero_data();
    void articuloDeLaLineaEnFichero();
    void filaRetenidaPorOtroPuesto_data();
    void filaRetenidaPorOtroPuesto();
    void conversionCompleta_data();
    void conversionCompleta();
    void faltaDeStock_data();
    void faltaDeStock();
    void numeroDeOtroAlbaran();
    void lineaParcial_data();
    void lineaParcial();
    void ivaDeLaLineaDestino_data();
    void ivaDeLaLineaDestino();
    void importesSinRuido();
    void lineaDeUnaVentanaAntigua_data();
    void lineaDeUnaVentanaAntigua();
    void lineaQueYaNoEsta_data();
    void lineaQueYaNoEsta();
    void restoDevueltoEsElGuardado_data();
    void restoDevueltoEsElGuardado();
    void matarAlConvertirDejaAntesODespues();
    void dosPuestosConviertenEnUnaSerie();
    void ventanaAntiguaYVivaEnDosProcesos_data();
    void ventanaAntiguaYVivaEnDosProcesos();
};

void TestConversion::articuloDeLaLineaEnFichero_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("codigo");
    // Ten rows: five spellings for each of the two programs. They vary case and blanks around an
    // existing code, and ARTX is on file under no spelling. The quotes in the row name keep
    // leading and trailing blanks visible.
    for (const char* programa : {"PACTPRO", "PACTCLI"})
        for (const char* codigo : {"ART2", "art2", "ART2 ", " ART2", "ARTX"})
            QTest::newRow(qPrintable(QString("%1 '%2'").arg(programa, codigo)))
                << QString(programa) << QString(codigo);
}

// The article of every line must be on file under the line's code, spelt as the line spells
// it: whatever the spelling, the conversion goes on exactly when a look-up of ArtCod by that
// code finds the article; otherwise it says so and changes nothing.
void TestConversion::articuloDeLaLineaEnFichero() {
    QFETCH(QString, programa);
    QFETCH(QString, codigo);
    EmpresaMotor e;
    datosDePrueba(e);
    const bool prov = programa == "PACTPRO";
    const char* per = prov ? "P1" : "C1";
    // A warehouse row for the spelling when the key finds none, so that only the article can
    // be missing.
    if (e.fila("Almacen", "AlmCodKey", {"A1", codigo}).isEmpty())
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", codigo}, {"AlmSAct", 100.0},
                           {"AlmCon", 1}, {"AlmPreM", 4.0}, {"AlmSer", "N"}});
    documento(e, prov ? "P" : "C", "P", prov ? "PPR" : "PCL", "     5", {1, 2},
              {"ART1", codigo}, per);
    // The expected outcome is asked of the database and not written into the rows, so the test
    // follows whatever rule its key comparison has for case and blanks and checks that the engine
    // uses the same one.
    const bool enFichero =
        !e.consulta("SELECT ArtCod FROM Articulo WHERE ArtCod = ?", {codigo}).isEmpty();
    // Taken after the extra warehouse row and the document exist, so any difference later comes
    // from the conversion.
    const QByteArray antes = huella(e);
    DatosConversion d = datos(programa.toLatin1(), "     5", per);
    const bool convertido = ActualizaDocumentoCompleto(d);
    const bool avisado = e.avisos().textos().join('|').contains(
        "No existe alguna referencia de este documento.");
    QCOMPARE(convertido, enFichero);
    QCOMPARE(avisado, !enFichero);
    if (!enFichero) QCOMPARE(huella(e), antes);
}

// A supplier order whose lines come back to an article after another: each warehouse row
// takes every line of its article, whichever order they come in.
void TestConversion::recepcionConArticuloRepetido() {
    EmpresaMotor e;
    datosDePrueba(e, 100);
    for (const char* a : {"ART1", "ART2"})
        e.cambia("Almacen", "AlmCodKey", {"A1", a}, {{"AlmSPenR", 10.0}});
    // The articles alternate, so a conversion that only grouped neighbouring lines would miss
    // some. ART1 receives 1 + 3 = 4 and ART2 receives 2 + 4 = 6: stock goes from 100 to 104 and
    // 106, and the pending 10 falls to 6 and 4.
    documento(e, "P", "P", "PPR", "     5", {1, 2, 3, 4}, {"ART1", "ART2", "ART1", "ART2"}, "P1");
    DatosConversion d = datos("PACTPRO", "     5", "P1");
    QVERIFY2(ActualizaDocumentoCompleto(d), qPrintable(e.avisos().textos().join('|')));
    const auto alm = [&](const char* a, const char* campo) {
        return e.campo("Almacen", "AlmCodKey", {"A1", a}, campo);
    };
    QCOMPARE(alm("ART1", "AlmSAct"), 104.0);
    QCOMPARE(alm("ART2", "AlmSAct"), 106.0);
    QCOMPARE(alm("ART1", "AlmSPenR"), 6.0);
    QCOMPARE(alm("ART2", "AlmSPenR"), 4.0);
    // A whole conversion rewrites the source lines in place, so four lines stay four.
    QCOMPARE(lineas().size(), 4);
}

// A long document whose articles come back line after line: every rewritten line keeps the
// average cost and the stock its warehouse row held when that line was posted (after the
// lines before it), the date and, but for a block conversion, the header's text.
void TestConversion::costeYStockDeCadaLinea_data() {
    QTest::addColumn<QString>("programa");
    for (const char* p : {"PACTPRO", "PACTCLI", "PBLOQUE"})
        QTest::newRow(p) << p;
}

void TestConversion::costeYStockDeCadaLinea() {
    QFETCH(QString, programa);
    EmpresaMotor e;
    datosDePrueba(e, 1000);
    const bool prov = programa == "PACTPRO";
    const char* per = prov ? "P1" : "C1";
    constexpr int kLineas = 70;
    QList<double> cantidades;
    QStringList articulos;
    // Quantities repeat every five lines and articles every three, so the same pairing comes back
    // only after fifteen. That way a cost or stock taken from the wrong line gives a different
    // figure. ART1 gets 1 unit on its first line and 4 on its second.
    for (int i = 0; i < kLineas; ++i) {
        cantidades << double(i % 5 + 1);
        articulos << QString("ART%1").arg(i % 3 + 1);
    }
    documento(e, prov ? "P" : "C", "P", prov ? "PPR" : "PCL", "     5", cantidades, articulos, per);
    const auto leeLineas = [] {
        return baseEmpresa().openRecordset(
            "SELECT IdHis, HisTex, HisFec, HisMed, HisAct FROM Histo ORDER BY IdHis", {},
            dao::RecordsetType::Snapshot);
    };
    // Texts are read in IdHis order before converting and compared by position afterwards, which
    // works because the conversion keeps each line's id.
    QStringList textosAntes;
    for (dao::Recordset h = leeLineas(); !h.eof(); h.moveNext())
        textosAntes << h["HisTex"].toString();
    DatosConversion d = datos(programa.toLatin1(), "     5", per);
    QVERIFY2(ActualizaDocumentoCompleto(d), qPrintable(e.avisos().textos().join('|')));
    // Each article's row as the lines before have left it.
    QHash<QString, QPair<double, double>> filas; // stock, average cost
    // Replays the warehouse in memory, beginning with the stock and cost datosDePrueba gave each
    // article. The loop compares a line with this state first and updates it afterwards, so each
    // line is held to what stood before its own movement.
    for (const QString& a : {"ART1", "ART2", "ART3"})
        filas[a] = {1000.0, 4.0};
    int i = 0;
    for (dao::Recordset h = leeLineas(); !h.eof(); h.moveNext(), ++i) {
        QVERIFY(i < kLineas);
        auto& [stock, medio] = filas[articulos[i]];
        const double q = cantidades[i];
        // For ART1 the first line must hold 1000. It moves 1 unit, so the second ART1 line must
        // hold 1001 in a supplier reception and 999 in a customer conversion.
        QCOMPARE(h["HisAct"].toDouble(), stock);
        QCOMPARE(h["HisMed"].toDouble(), medio);
        QCOMPARE(h["HisFec"].value().toDate(), QDate(2024, 3, 15));
        QCOMPARE(h["HisTex"].toString(), programa == "PBLOQUE" ? textosAntes[i] : QString("CON"));
        // Only a reception changes the average cost. It is worked out from the stock before the
        // units come in, so medio must be updated ahead of stock.
        if (prov) {
            medio = PrecioMedio(stock, medio, q, 10 * q);
            stock += q;
        } else {
            stock -= q;
        }
    }
    // The check inside the loop catches extra lines; this one catches missing ones.
    QCOMPARE(i, kLineas);
    for (const QString& a : {"ART1", "ART2", "ART3"}) {
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", a}, "AlmSAct"), filas[a].first);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", a}, "AlmPreM"), filas[a].second);
    }
}

// A row the conversion writes is held in edit by another workstation: the conversion stops
// with the lock message and nothing of it written, and goes through once the other
// workstation lets go.
void TestConversion::filaRetenidaPorOtroPuesto_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("sql");
    // Each query picks one row from a different table the conversion writes: a line, a warehouse
    // row and the header. The lock is thus met at different points, with different amounts of work
    // to undo.
    const char* const casos[][2] = {
        {"the second order line", "SELECT * FROM Histo WHERE HisRef = 'ART2'"},
        {"a warehouse row", "SELECT * FROM Almacen WHERE AlmArt = 'ART3'"},
        {"the order header", "SELECT * FROM Cabece WHERE CabNum = '     5'"},
    };
    for (const char* programa : {"PACTPRO", "PACTCLI"})
        for (const auto& c : casos)
            QTest::newRow(qPrintable(QString("%1, %2").arg(programa, c[0]))) << programa << c[1];
}

namespace {
// Hands each message to `alMensaje`.
struct Escucha : Avisos {
    // Must be set before the listener is installed: calling an empty std::function throws.
    std::function<void(const QString&)> alMensaje;
    void mensaje(const QString& texto, int) override { alMensaje(texto); }
    // Says no to any retry question. The test frees the row from inside mensaje, so it relies on
    // the conversion going on after the lock message itself.
    bool reintentar(const QString&) override { return false; }
    void pitido() override {}
    void estado(int, const QString&) override {}
};
} // namespace

void TestConversion::filaRetenidaPorOtroPuesto() {
    QFETCH(QString, programa);
    QFETCH(QString, sql);
    EmpresaMotor e;
    datosDePrueba(e, 100);
    const bool prov = programa == "PACTPRO";
    const char* per = prov ? "P1" : "C1";
    documento(e, prov ? "P" : "C", "P", prov ? "PPR" : "PCL", "     5", {1, 2, 3}, {}, per);
    const QStringList tablas = {"Cabece", "Histo", "Almacen", "Clientes", "Prove", "Series"};
    const QByteArray antes = huellaMotor(e, tablas);
    // A second connection to the same file plays the other workstation without needing another
    // process.
    dao::Database otro = dao::Database::open(baseEmpresa().path());
    dao::Recordset fila = otro.openRecordset(sql);
    QVERIFY(!fila.eof());
    // Starting the edit is what holds the row. It stays held until cancelUpdate runs in the
    // callback below.
    fila.edit();
    // At the lock message the work so far is rolled back; then the other workstation ends
    // its edit.
    int bloqueos = 0;
    bool intacta = false;
    Escucha escucha;
    escucha.alMensaje = [&](const QString& texto) {
        if (texto != QString::fromUtf8(kMensajeBloqueo)) return;
        // Compared while the engine is still inside its message, and only the first time. This
        // shows that the work was undone before the message appeared, so other workstations are
        // not held up while somebody reads it.
        if (++bloqueos == 1) intacta = huellaMotor(e, tablas) == antes;
        fila.cancelUpdate();
    };
    Avisos* previo = instalaAvisos(&escucha);
    DatosConversion d = datos(programa.toLatin1(), "     5", per);
    const bool hecho = ActualizaDocumentoCompleto(d);
    // The previous listener goes back before any check, because a failed QVERIFY leaves the
    // function at once and would leave the engine pointing at a local object that no longer
    // exists.
    instalaAvisos(previo);
    QVERIFY(hecho);
    // Exactly one message: zero would mean the held row was never met, more than one that the
    // retry failed although the row had been let go.
    QCOMPARE(bloqueos, 1);
    QVERIFY(intacta);
    QCOMPARE(lineas().size(), 3);
    for (const Linea& l : lineas())
        QCOMPARE(l.def, QString("A"));
    // ART3 is the 3-unit line: 100 becomes 103 on reception and 97 on delivery. A first try that
    // had not been undone would count those units twice.
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART3"}, "AlmSAct"), prov ? 103.0 : 97.0);
    QVERIFY(cabecera(e, prov ? "P" : "C", "P", "     5", per).isEmpty());
}

// Each row gives the program, whether the target is an order, the HisLin and HisTMov expected on
// the lines, and the one Series counter that must move on.
void TestConversion::conversionCompleta_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<bool>("pedido");
    QTest::addColumn<QString>("lin");
    QTest::addColumn<QString>("mov");
    QTest::addColumn<int>("contadorSubido");
    QTest::newRow("quote as delivery note") << "PACTPRE" << false << "ALB" << "SF" << kSerAlb;
    QTest::newRow("quote as order") << "PACTPRE" << true << "PCL" << "PC" << kSerPCli;
    QTest::newRow("proforma as order") << "PACTFOR" << true << "PCL" << "PC" << kSerPCli;
    QTest::newRow("customer order") << "PACTCLI" << false << "ALB" << "SF" << kSerAlb;
    QTest::newRow("supplier order") << "PACTPRO" << false << "ALB" << "EP" << kSerAlbP;
}

void TestConversion::conversionCompleta() {
    QFETCH(QString, programa);
    QFETCH(bool, pedido);
    QFETCH(QString, lin);
    QFETCH(QString, mov);
    QFETCH(int, contadorSubido);
    EmpresaMotor e;
    datosDePrueba(e, pedido ? 0 : 100); // an order takes no stock: no check
    const bool prov = programa == "PACTPRO";
    const char* tip = prov ? "P" : "C";
    // Class and line kind follow the program: N and PRE for PACTPRE, E and PRO for PACTFOR,
    // otherwise class P with PPR or PCL. They must agree with what the conversion looks for, or
    // there is no source to convert.
    const char* clase = programa == "PACTPRE" ? "N" : programa == "PACTFOR" ? "E" : "P";
    const char* lineaOrigen = programa == "PACTPRE" ? "PRE" : programa == "PACTFOR" ? "PRO"
                              : prov ? "PPR" : "PCL";
    documento(e, tip, clase, lineaOrigen, "     5", {1, 2, 3}, {}, prov ? "P1" : "C1");
    e.cambia("Cabece", "CabCodNumKey", {tip, clase, "A", prov ? "P1" : "C1", "     5"},
             {{"CabTot", 61.5}});
    DatosConversion d = datos(programa.toLatin1(), "     5", prov ? "P1" : "C1");
    d.comoPedido = pedido;
    QVERIFY2(ActualizaDocumentoCompleto(d), qPrintable(e.avisos().textos().join('|')));
    // No other note exists, so the proposed number is free and comes back unchanged.
    QCOMPARE(d.Albaran, QString("     1"));
    const QString destino = pedido ? "P" : "A";
    for (const Linea& l : lineas()) {
        QCOMPARE(l.lin, lin);
        QCOMPARE(l.mov, mov);
        QCOMPARE(l.est, destino);
        QCOMPARE(l.def, destino);
        // The source number moves to HisDoc1 and the new one takes its place in HisDoc2, so a line
        // can be traced back to its origin. HisDoc3 holds six blanks, not an empty string.
        QCOMPARE(l.doc1, QString("     5"));
        QCOMPARE(l.doc2, QString("     1"));
        QCOMPARE(l.doc3, QString("      "));
    }
    QVERIFY(cabecera(e, tip, clase, "     5", prov ? "P1" : "C1").isEmpty());
    const QVariantList cab = cabecera(e, tip, destino.toLatin1(), "     1", prov ? "P1" : "C1");
    QVERIFY(!cab.isEmpty());
    // The note's total is that of the lines it holds (the order's stored 61.5 is behind
    // them); its packages are the order's (typed there, not counted from the lines).
    QCOMPARE(cab[kCabTot].toDouble(), 60.0);
    QCOMPARE(cab[kCabBul].toDouble(), 3.0);
    // "Actualizando lineas de documento" does not stay once the conversion is over.
    QCOMPARE(ultimoEstado(e), 0);
    // The counter ends one past the number used: 1 was given out, so 2 is next.
    QCOMPARE(contador(e, contadorSubido), QString("     2"));
    // ART3 is the third line with 3 units, so 100 falls to 97. Conversions into an order start
    // from zero stock and are left out, as are receptions, which add units.
    if (!pedido && !prov)
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART3"}, "AlmSAct"), 97.0);
}

void TestConversion::faltaDeStock_data() {
    QTest::addColumn<QList<double>>("cantidades");
    QTest::addColumn<QStringList>("articulos");
    QTest::addColumn<QString>("mensaje");
    // With 5 in stock the first row has one line that is too large by itself: 5 - 6 leaves -1. In
    // the second row each 3 would fit, but together they need 6, so the check has to add up the
    // lines of an article before judging.
    QTest::newRow("second line leaves -1") << QList<double>{1, 6, 1} << QStringList{"ART1", "ART2", "ART3"}
                                           << "No hay stock suficiente de Almacén: A1 Referencia: ART2";
    QTest::newRow("two lines of 3 with stock 5") << QList<double>{3, 3} << QStringList{"ART1", "ART1"}
                                                 << "No hay stock suficiente de Almacén: A1 Referencia: ART1";
}

void TestConversion::faltaDeStock() {
    QFETCH(QList<double>, cantidades);
    QFETCH(QStringList, articulos);
    QFETCH(QString, mensaje);
    EmpresaMotor e;
    datosDePrueba(e, 5);
    documento(e, "C", "P", "PCL", "     5", cantidades, articulos);
    const QByteArray antes = huella(e);
    DatosConversion d = datos("PACTCLI", "     5");
    ScriptedMsgBox cajas;
    QVERIFY(!ActualizaDocumentoCompleto(d));
    const QStringList avisos = e.avisos().textos();
    // One message for the article that falls short and one closing message. The articles with
    // enough stock are not mentioned.
    QCOMPARE(avisos.size(), 2);
    QCOMPARE(avisos[0], mensaje);
    QVERIFY(avisos[1].startsWith("En alguna de las referencias no hay stock suficiente"));
    QCOMPARE(cajas.count(), 2);
    QCOMPARE(huella(e), antes);
    // A refused conversion also leaves the caller's own data and the status bar as they were, so
    // the window can be used again.
    QCOMPARE(d.Albaran, QString("     1"));
    QCOMPARE(ultimoEstado(e), 0);
}

void TestConversion::numeroDeOtroAlbaran() {
    EmpresaMotor e;
    datosDePrueba(e);
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                      {"CabPer", "C9"}, {"CabNum", "     7"}, {"CabFec", QDate(2024, 1, 1)}});
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                      {"CabPer", "C9"}, {"CabNum", "    12"}, {"CabFec", QDate(2024, 1, 1)}});
    documento(e, "C", "P", "PCL", "     5", {1, 1});
    DatosConversion d = datos("PACTCLI", "     5");
    // Given without padding on purpose, to show that a typed 7 is recognised as the stored number
    // 7.
    d.Albaran = "7";
    // Number 7 belongs to a note of C9. The answer is not the free 8 but 13, one past the 12 that
    // is also on file.
    QCOMPARE(NumeroDocumentoDestino(d), QString("    13"));
    QVERIFY(ActualizaDocumentoCompleto(d));
    QCOMPARE(d.Albaran, QString("    13"));
    for (const Linea& l : lineas())
        QCOMPARE(l.doc2, QString("    13"));
    // The counter was still at 1. It jumps past the number really used, so the next proposal does
    // not land on notes that exist.
    QCOMPARE(contador(e, kSerAlb), QString("    14"));
    // A note that continues this same source keeps its number.
    documento(e, "C", "P", "PCL", "     6", {1});
    DatosConversion d2 = datos("PACTCLI", "     5");
    d2.Albaran = "13";
    // 13 is on file by now, but its lines come from order 5, the same source as d2, so the number
    // is kept instead of moving on to 14.
    QCOMPARE(NumeroDocumentoDestino(d2), QString("    13"));
}

void TestConversion::lineaParcial_data() {
    QTest::addColumn<double>("cantidad");
    QTest::addColumn<double>("queda");      // source line after (-1: deleted)
    QTest::addColumn<double>("cabOrigen");  // source header total after
    QTest::addColumn<double>("stockDespues");
    // At a stored price of 10, taking 4 of 10 leaves 6 units worth 60, and stock falls from 100 to
    // 96. In the last row stock drops by the full 12 delivered, to 88, while the order gives back
    // only the 10 it held.
    QTest::newRow("4 of 10") << 4.0 << 6.0 << 60.0 << 96.0;
    QTest::newRow("all 10") << 10.0 << -1.0 << 0.0 << 90.0;
    QTest::newRow("12 of 10: only 10 taken back") << 12.0 << -1.0 << 0.0 << 88.0;
}

void TestConversion::lineaParcial() {
    QFETCH(double, cantidad);
    QFETCH(double, queda);
    QFETCH(double, cabOrigen);
    QFETCH(double, stockDespues);
    EmpresaMotor e;
    datosDePrueba(e);
    documento(e, "C", "P", "PCL", "     5", {10});
    // The order line reserved its 10 units as pending to serve.
    {
        dao::Recordset a = baseEmpresa().openTable("Almacen");
        a.setIndex("AlmCodKey");
        a.seek(dao::SeekOp::Equal, {"A1", "ART1"});
        a.edit();
        a.setValue("AlmSPenS", 10.0);
        a.update();
    }
    DatosConversion d = datos("PACTCLI", "     5");
    // These are the source header's figures as the window shows them. The commit brings d.CabTot
    // up to date, which is checked further down.
    d.CabTot = 100;
    d.CabBul = 10;
    d.HisAlm = "A1";
    d.HisRef = "ART1";
    d.HisTLin = "1";
    // The price of 12 differs from the stored 10 so that the two sides can be told apart: for 4
    // units the note must come to 48, while the order goes down by 40, to 60.
    double c = cantidad, p = 12, ds = 0, com = 0, imp = 0;
    // The 1 is the IdHis of the first line added to a new database.
    QVERIFY2(ActualizaLineaParcial(d, 1, c, p, ds, com, imp),
             qPrintable(e.avisos().textos().join('|')));
    QCOMPARE(imp, 12 * cantidad);
    QList<Linea> ls = lineas();
    if (queda < 0) {
        // When nothing is left the source line is deleted and only the new one remains, so
        // ls.last() below is the converted line in either case.
        QCOMPARE(ls.size(), 1);
    } else {
        QCOMPARE(ls.size(), 2);
        QCOMPARE(ls[0].can, queda);
        QCOMPARE(ls[0].imp, queda * 10);
        QCOMPARE(ls[0].lin, QString("PCL"));
    }
    const Linea& nueva = ls.last();
    QCOMPARE(nueva.lin, QString("ALB"));
    QCOMPARE(nueva.mov, QString("SF"));
    QCOMPARE(nueva.can, cantidad);
    QCOMPARE(nueva.imp, 12 * cantidad);
    QCOMPARE(nueva.doc1, QString("     5"));
    // The new line takes the average cost from the warehouse row, 4.0 in the test data, and not
    // its own selling price.
    QCOMPARE(nueva.med, 4.0);
    QCOMPARE(d.CabTot, cabOrigen);
    // A source whose last line is converted goes with it.
    if (queda < 0)
        QVERIFY(cabecera(e, "C", "P", "     5").isEmpty());
    else
        QCOMPARE(cabecera(e, "C", "P", "     5")[kCabTot].toDouble(), cabOrigen);
    const QVariantList albaran = cabecera(e, "C", "A", "     1");
    QCOMPARE(albaran[kCabTot].toDouble(), 12 * cantidad);
    QCOMPARE(albaran[kCabBul].toDouble(), cantidad);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), stockDespues);
    // Pending to serve never falls below what the line held.
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSPenS"), 10 - std::min(cantidad, 10.0));
    QCOMPARE(contador(e, kSerAlb), QString("     2"));

    // A second commit into the same note only adds to it.
    if (queda > 0) {
        double c2 = 1, p2 = 10, d2 = 0, com2 = 0, imp2 = 0;
        QVERIFY(ActualizaLineaParcial(d, 1, c2, p2, d2, com2, imp2));
        // The second commit adds 1 unit at 10, so the note goes from 48 to 58. The counter stays
        // at 2 because no new number was used.
        QCOMPARE(cabecera(e, "C", "A", "     1")[kCabTot].toDouble(), 12 * cantidad + 10);
        QCOMPARE(contador(e, kSerAlb), QString("     2"));
    }
    // The line is gone: nothing is converted.
    if (queda < 0) {
        double c3 = 1, p3 = 10, d3 = 0, com3 = 0, imp3 = 0;
        QVERIFY(!ActualizaLineaParcial(d, 1, c3, p3, d3, com3, imp3));
    }
}

void TestConversion::ivaDeLaLineaDestino_data() {
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<double>("iva");
    QTest::addColumn<double>("rec");
    QTest::newRow("general") << "C1" << 21.0 << 0.0;
    QTest::newRow("exempt") << "CE" << 0.0 << 0.0;
    QTest::newRow("surcharge") << "CR" << 21.0 << 5.2;
}

void TestConversion::ivaDeLaLineaDestino() {
    QFETCH(QString, cliente);
    QFETCH(double, iva);
    QFETCH(double, rec);
    EmpresaMotor e;
    datosDePrueba(e);
    // documento writes no tax on the order line, so the rates checked below must come from the
    // conversion.
    documento(e, "C", "P", "PCL", "     5", {10}, {}, cliente.toLatin1());
    DatosConversion d = datos("PACTCLI", "     5", cliente.toLatin1());
    d.HisAlm = "A1";
    d.HisRef = "ART1";
    // Converting 4 of the 10 units leaves the source line in place, and the converted line is the
    // last in the table.
    double c = 4, p = 10, ds = 0, com = 0, imp = 0;
    QVERIFY(ActualizaLineaParcial(d, 1, c, p, ds, com, imp));
    const Linea nueva = lineas().last();
    QCOMPARE(nueva.iva, iva);
    QCOMPARE(nueva.rec, rec);
}

// Amounts that do not add up exactly in binary (49.95 + 49.95 + 48.95 is 148.85000000000002):
// every stored total and accumulator holds the amount itself.
void TestConversion::importesSinRuido() {
    EmpresaMotor e;
    datosDePrueba(e);
    const QList<double> importes{49.95, 49.95, 48.95, 10.1};
    // Lines are written here and not through documento, which prices everything at 10. The fourth
    // line comes back to ART1, so one warehouse row takes two of these amounts.
    for (int i = 0; i < importes.size(); ++i)
        e.alta("Histo", {{"HisTip", "P"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PPR"},
                         {"HisTLin", "1"}, {"HisTMov", "PP"}, {"HisSer", "A"}, {"HisPer", "P1"},
                         {"HisDoc2", "     5"}, {"HisFec", QDate(2024, 2, 10)}, {"HisAlm", "A1"},
                         {"HisRef", QString("ART%1").arg(1 + i % 3)}, {"HisCan", 1.0},
                         {"HisPre", importes[i]}, {"HisImp", importes[i]}});
    e.alta("Cabece", {{"CabTip", "P"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                      {"CabPer", "P1"}, {"CabNum", "     5"}, {"CabFec", QDate(2024, 2, 10)},
                      {"CabTot", 158.95}});
    DatosConversion d = datos("PACTPRO", "     5", "P1");
    d.CabTot = 158.95;
    for (int i = 0; i < importes.size(); ++i) {
        d.HisTLin = "1";
        d.HisAlm = "A1";
        d.HisRef = QString("ART%1").arg(1 + i % 3);
        double c = 1, p = importes[i], ds = 0, com = 0, imp = 0;
        QVERIFY(ActualizaLineaParcial(d, 1 + i, c, p, ds, com, imp));
        // Compared with ==, because QCOMPARE allows doubles a small difference and would let
        // through the very noise this test looks for. After the first line the order must hold
        // 158.95 - 49.95 = 109 exactly.
        if (i == 0) QVERIFY(cabecera(e, "P", "P", "     5", "P1")[kCabTot].toDouble() == 109.0);
    }
    // All four commits use the same data and so go into note 1, whose total has been built up by
    // four separate additions.
    const double nota = cabecera(e, "P", "A", "     1", "P1")[kCabTot].toDouble();
    QVERIFY2(nota == 158.95, qPrintable(QString::number(nota, 'g', 17)));
    // The supplier's purchases of March.
    const double compras = e.campo("Prove", "ProCodKey", {"P1"}, Ordinal::ProVen + 3);
    QVERIFY2(compras == 158.95, qPrintable(QString::number(compras, 'g', 17)));
}

// A window loaded the order; another workstation then converted it whole, or took part of a
// line. The stale window's commit is refused with nothing changed, and the headers keep the
// totals of their lines.
void TestConversion::lineaDeUnaVentanaAntigua_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<bool>("completo"); // the other workstation converted the whole order
    QTest::newRow("customer order converted whole") << "PACTCLI" << true;
    QTest::newRow("customer order line taken in part") << "PACTCLI" << false;
    QTest::newRow("supplier order received whole") << "PACTPRO" << true;
    QTest::newRow("supplier order line received in part") << "PACTPRO" << false;
}

void TestConversion::lineaDeUnaVentanaAntigua() {
    QFETCH(QString, programa);
    QFETCH(bool, completo);
    const bool prov = programa == "PACTPRO";
    const char* tip = prov ? "P" : "C";
    const char* per = prov ? "P1" : "C1";
    EmpresaMotor e;
    datosDePrueba(e);
    documento(e, tip, "P", prov ? "PPR" : "PCL", "     5", {10, 10}, {}, per);
    // The window reads the order: header figures and its first line.
    DatosConversion vieja = datos(programa.toLatin1(), "     5", per);
    vieja.CabTot = 200;
    vieja.CabBul = 3;
    vieja.HisTLin = "1";
    vieja.HisAlm = "A1";
    vieja.HisRef = "ART1";
    // The line as the window saw it. The commit compares this copy with the stored line to find
    // out whether somebody else has changed it.
    vieja.lineaLeida = lineaGuardada(1);
    QCOMPARE(vieja.lineaLeida.HisCan, 10.0);

    // Meanwhile at the other workstation.
    DatosConversion otra = vieja;
    if (completo) {
        QVERIFY(ActualizaDocumentoCompleto(otra));
    } else {
        double c = 4, p = 10, ds = 0, com = 0, imp = 0;
        QVERIFY(ActualizaLineaParcial(otra, 1, c, p, ds, com, imp));
    }
    // Taken after the other workstation's work, so the comparison concerns only what the stale
    // commit does. The messages are cleared for the same reason, as the list is then compared
    // whole.
    const QByteArray antes = huella(e);
    e.avisos().limpia();

    double c = 3, p = 10, ds = 0, com = 0, imp = 0;
    QVERIFY(!ActualizaLineaParcial(vieja, 1, c, p, ds, com, imp));
    // Besides the false result, this flag tells the window why it was refused: the line has to be
    // read again.
    QVERIFY(vieja.lineaCambiada);
    QCOMPARE(e.avisos().textos(),
             QStringList{"Este movimiento ha sido modificado por otro usuario"});
    QCOMPARE(huella(e), antes);
    QCOMPARE(vieja.CabTot, 200.0); // the window keeps what it showed

    // Read again, the window commits from what is stored, and every header keeps the total
    // of its lines.
    if (!completo) {
        vieja.lineaLeida = lineaGuardada(1);
        QVERIFY(ActualizaLineaParcial(vieja, 1, c, p, ds, com, imp));
        QVERIFY(!vieja.lineaCambiada);
        QCOMPARE(vieja.lineaLeida.HisCan, 3.0);
        // Of the first line's 10 units, 4 and then 3 are gone: 3 x 10 plus the untouched second
        // line's 100 makes 130, the same as 200 - 40 - 30.
        QCOMPARE(vieja.CabTot, 130.0);
        QCOMPARE(cabecera(e, tip, "P", "     5", per)[kCabTot].toDouble(), 130.0);
        QCOMPARE(cabecera(e, tip, "P", "     5", per)[kCabBul].toDouble(), 3.0 - 4 - 3);
    }
    // Adds up the lines under every header in the database, old and new. TOTAL gives 0.0 and not
    // null when no line matches, so a header without lines would have to show a total of 0.
    const auto sumas = e.consulta(
        "SELECT c.CabDef AS def, c.CabTot AS tot, (SELECT TOTAL(HisImp) FROM Histo h WHERE "
        "h.HisDef = c.CabDef AND h.HisPer = c.CabPer AND h.HisDoc2 = c.CabNum) AS suma FROM "
        "Cabece c");
    QVERIFY(!sumas.isEmpty());
    for (const QVariantMap& m : sumas)
        QCOMPARE(m.value("tot").toDouble(), m.value("suma").toDouble());
    // Stock moved once for what was converted.
    const double convertido = completo ? 10 : 7;
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"),
             prov ? 100 + convertido : 100 - convertido);
}

void TestConversion::lineaQueYaNoEsta_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<qint64>("id");
    // The order's first line taken whole at another workstation (the line goes), and an id
    // no line ever had.
    QTest::newRow("customer line gone") << "PACTCLI" << qint64(1);
    QTest::newRow("supplier line gone") << "PACTPRO" << qint64(1);
    QTest::newRow("customer, no such line") << "PACTCLI" << qint64(999);
    QTest::newRow("supplier, no such line") << "PACTPRO" << qint64(999);
}

void TestConversion::lineaQueYaNoEsta() {
    QFETCH(QString, programa);
    QFETCH(qint64, id);
    const bool prov = programa == "PACTPRO";
    const char* tip = prov ? "P" : "C";
    const char* per = prov ? "P1" : "C1";
    EmpresaMotor e;
    datosDePrueba(e);
    documento(e, tip, "P", prov ? "PPR" : "PCL", "     5", {10, 10}, {}, per);
    DatosConversion d = datos(programa.toLatin1(), "     5", per);
    d.HisTLin = "1";
    d.HisAlm = "A1";
    d.HisRef = "ART1";
    d.lineaLeida = lineaGuardada(1);
    if (id == 1) {
        // Another workstation takes all 10 units, which deletes the line. Its copy is made first,
        // so `d` goes on holding the old reading.
        DatosConversion otra = d;
        double c = 10, p = 10, ds = 0, com = 0, imp = 0;
        QVERIFY(ActualizaLineaParcial(otra, 1, c, p, ds, com, imp));
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE IdHis = 1").size(), 0);
    }
    const QByteArray antes = huella(e);
    double c = 3, p = 10, ds = 0, com = 0, imp = 0;
    // Both a deleted line and an unknown id must end in a refusal that leaves the tables alone.
    // Nothing is asserted about lineaCambiada here.
    QVERIFY(!ActualizaLineaParcial(d, id, c, p, ds, com, imp));
    QCOMPARE(huella(e), antes);
}

void TestConversion::restoDevueltoEsElGuardado_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<double>("precio");
    QTest::addColumn<double>("descuento");
    QTest::addColumn<double>("cantidad");
    QTest::newRow("customer order, whole units") << "PACTCLI" << 10.0 << 0.0 << 4.0;
    // Leaves 7.5 units at 3.33 less 7.5 per cent, which is 23.101875 before rounding. Working the
    // rest out and storing it must therefore round in the same way, or the two copies would
    // differ.
    QTest::newRow("customer order, discount and a rounded rest") << "PACTCLI" << 3.33 << 7.5 << 2.5;
    QTest::newRow("supplier order, whole units") << "PACTPRO" << 10.0 << 0.0 << 4.0;
    QTest::newRow("supplier order, discount and a rounded rest") << "PACTPRO" << 3.33 << 7.5 << 0.7;
}

// The line a partial conversion hands back to the window is the stored rest, field by field,
// and the window's next commit from it goes through.
void TestConversion::restoDevueltoEsElGuardado() {
    QFETCH(QString, programa);
    QFETCH(double, precio);
    QFETCH(double, descuento);
    QFETCH(double, cantidad);
    const bool prov = programa == "PACTPRO";
    const char* tip = prov ? "P" : "C";
    const char* per = prov ? "P1" : "C1";
    EmpresaMotor e;
    datosDePrueba(e);
    documento(e, tip, "P", prov ? "PPR" : "PCL", "     5", {10, 10}, {}, per);
    // Changes the stored line before lineaGuardada reads it. The other way round, the window's
    // copy would not match and the first commit would be refused.
    baseEmpresa().execute("UPDATE Histo SET HisPre = ?, HisDto = ? WHERE IdHis = 1",
                          {precio, descuento});
    DatosConversion d = datos(programa.toLatin1(), "     5", per);
    d.HisTLin = "1";
    d.HisAlm = "A1";
    d.HisRef = "ART1";
    d.lineaLeida = lineaGuardada(1);
    // The second turn uses the lineaLeida handed back by the first, without reading the line
    // again. If that copy differed from the stored rest, the second commit would be refused as
    // stale.
    for (int vez = 0; vez < 2; ++vez) {
        double c = cantidad, p = precio, ds = descuento, com = 0, imp = 0;
        QVERIFY(ActualizaLineaParcial(d, 1, c, p, ds, com, imp));
        QVERIFY(!d.lineaCambiada);
        const LineaHisto& a = d.lineaLeida;
        const LineaHisto b = lineaGuardada(1);
        QCOMPARE(a.IdHis, b.IdHis);
        // Only the first element names std::pair; the others take their type from it. A field
        // added to the comparison therefore needs the same type as the rest of its list.
        for (const auto& [x, y] :
             {std::pair{a.HisTip, b.HisTip}, {a.HisDef, b.HisDef}, {a.HisEst, b.HisEst},
              {a.HisLin, b.HisLin}, {a.HisTLin, b.HisTLin}, {a.HisTMov, b.HisTMov},
              {a.HisSer, b.HisSer}, {a.HisPer, b.HisPer}, {a.HisPer2, b.HisPer2},
              {a.HisZon, b.HisZon}, {a.HisFam, b.HisFam}, {a.HisAlm, b.HisAlm},
              {a.HisRef, b.HisRef}, {a.HisMat, b.HisMat}})
            QCOMPARE(x, y);
        QCOMPARE(a.HisFec, b.HisFec);
        for (const auto& [x, y] :
             {std::pair{a.HisCan, b.HisCan}, {a.HisPre, b.HisPre}, {a.HisDto, b.HisDto},
              {a.HisImp, b.HisImp}, {a.HisIva, b.HisIva}, {a.HisMed, b.HisMed}})
            QVERIFY2(x == y, qPrintable(QString("%1 != %2").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17)));
        // Taking 4 twice leaves 6 and then 2; taking 0.7 twice leaves 9.3 and then 8.6.
        QCOMPARE(b.HisCan, 10 - (vez + 1) * cantidad);
        QCOMPARE(b.HisImp, ImporteLinea(b.HisCan, precio, descuento));
    }
}

void TestConversion::matarAlConvertirDejaAntesODespues() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    QList<double> trescientas;
    // Three hundred lines make the conversion long enough for a kill to fall in the middle of it.
    // At 1 unit each, every article loses 100 of its 1000.
    for (int i = 0; i < 300; ++i)
        trescientas << 1;
    QStringList articulos;
    for (int i = 0; i < 300; ++i)
        articulos << QString("ART%1").arg(1 + i % 3);
    {
        // The engine is closed at the end of this block, before the file is copied, so each copy
        // starts from a finished database.
        EmpresaMotor e(ruta);
        datosDePrueba(e, 1000);
        documento(e, "C", "P", "PCL", "    40", trescientas, articulos);
    }
    QByteArray antes, despues;
    qint64 duracionUs = 0;
    {
        // A trial run on a copy, undisturbed, gives the only two states allowed later and the time
        // a conversion takes. The original file stays unconverted for the attempts.
        QTemporaryDir otro;
        const QString copia = otro.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, copia));
        EmpresaMotor e(copia);
        antes = huella(e);
        DatosConversion d = datos("PACTCLI", "    40");
        QElapsedTimer t;
        t.start();
        QVERIFY(ActualizaDocumentoCompleto(d));
        duracionUs = t.nsecsElapsed() / 1000;
        despues = huella(e);
    }
    int vistoAntes = 0, vistoDespues = 0;
    for (int intento = 0; intento < 10; ++intento) {
        QTemporaryDir copia;
        const QString rutaCopia = copia.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, rutaCopia));
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {"--muerte", rutaCopia, "20000"});
        QVERIFY(p.waitForReadyRead(30000));
        // The first 20000 microseconds match the child's own pause. The random part reaches up to
        // three times the measured duration, so kills fall before, during and after the
        // conversion. The + 1 keeps the bound above zero.
        QThread::usleep(20000 + QRandomGenerator::global()->bounded(int(duracionUs * 3) + 1));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(30000));
        // Opens the database the killed child left behind. Whatever recovery it needs takes place
        // here, before the state is compared.
        EmpresaMotor e(rutaCopia);
        const QByteArray h = huella(e);
        if (h == antes)
            ++vistoAntes;
        else if (h == despues)
            ++vistoDespues;
        else
            QFAIL(qPrintable(QString("attempt %1: a state between before and after").arg(intento)));
    }
    // The split is reported and not checked, since it depends on chance and on the machine's
    // speed. Ten kills that all fall on one side still pass.
    qInfo() << "conversion takes" << duracionUs << "us; killed before:" << vistoAntes
            << "after:" << vistoDespues;
}

void TestConversion::dosPuestosConviertenEnUnaSerie() {
    constexpr int kPorPuesto = 30;
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        datosDePrueba(e, 100000);
        // Sixty orders numbered 100 to 159. The first child converts 100 to 129 and the second 130
        // to 159, so they compete for target numbers and stock but not for the same order.
        for (int i = 0; i < 2 * kPorPuesto; ++i)
            documento(e, "C", "P", "PCL", QString::number(100 + i).rightJustified(6, ' '),
                      {1, 2, 3});
    }
    // A start time far enough ahead for both children to have opened the database when it arrives.
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
    QList<QProcess*> hijos;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--carrera", ruta, QString::number(100 + i * kPorPuesto),
                  QString::number(kPorPuesto), QString::number(salida)});
        hijos << p;
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(300000));
        QCOMPARE(p->exitCode(), 0);
    }
    EmpresaMotor e(ruta);
    // Each delivery note holds exactly the three lines of one order.
    QMap<QString, QSet<QString>> origenes;
    QMap<QString, int> lineasPorNota;
    for (const Linea& l : lineas()) {
        QCOMPARE(l.lin, QString("ALB"));
        origenes[l.doc2].insert(l.doc1);
        ++lineasPorNota[l.doc2];
    }
    QCOMPARE(origenes.size(), 2 * kPorPuesto);
    for (auto it = origenes.cbegin(); it != origenes.cend(); ++it) {
        QCOMPARE(it.value().size(), 1);
        QCOMPARE(lineasPorNota.value(it.key()), 3);
        const QVariantList cab = cabecera(e, "C", "A", it.key());
        QVERIFY(!cab.isEmpty());
        QCOMPARE(cab[kCabTot].toDouble(), 60.0);
    }
    // Sixty numbers given out from 1 leave the counter at 61, so none was skipped or used twice in
    // spite of both children proposing 1 each time.
    QCOMPARE(contador(e, kSerAlb).trimmed().toInt(), 2 * kPorPuesto + 1);
}

// A conversion window that loaded the orders earlier and a live workstation converting them
// whole, as two processes: after the live one (every stale commit refused) or at the same time
// (each line converted by one of them). Whatever the interleaving, every line is converted
// exactly once, every header holds the total of its lines, and stock, the customer's or
// supplier's figures and the monthly units are those of converting each line once.
void TestConversion::ventanaAntiguaYVivaEnDosProcesos_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<bool>("despues"); // the stale window goes on once the live one is done
    QTest::newRow("customer orders, stale after live") << "PACTCLI" << true;
    QTest::newRow("customer orders, at the same time") << "PACTCLI" << false;
    QTest::newRow("supplier orders, stale after live") << "PACTPRO" << true;
    QTest::newRow("supplier orders, at the same time") << "PACTPRO" << false;
}

void TestConversion::ventanaAntiguaYVivaEnDosProcesos() {
    QFETCH(QString, programa);
    QFETCH(bool, despues);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        preparaOrdenes(e, programa);
    }
    // The stale window starts first and must report "listo" before the live one is launched. If
    // they started together it could read lines already converted and would not be stale.
    QProcess viejo;
    viejo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viejo.start(QCoreApplication::applicationFilePath(), {"--viejo", ruta, programa});
    // Waits for a complete line, as output may arrive in pieces.
    while (!viejo.canReadLine())
        QVERIFY(viejo.waitForReadyRead(60000));
    QCOMPARE(viejo.readLine().trimmed(), QByteArray("listo"));
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 700;
    QProcess vivo;
    vivo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    vivo.start(QCoreApplication::applicationFilePath(),
               {"--vivo", ruta, programa, QString::number(salida)});
    if (despues) QVERIFY(vivo.waitForFinished(300000));
    // Releases the stale window. With `despues` the live one has already finished and 0 means go
    // at once; otherwise both get the same start time, 700 ms after "listo" was read.
    viejo.write(QByteArray::number(despues ? 0 : salida) + "\n");
    QVERIFY(viejo.waitForBytesWritten(60000));
    viejo.closeWriteChannel();
    if (!despues) QVERIFY(vivo.waitForFinished(300000));
    QVERIFY(viejo.waitForFinished(300000));
    // An exit code means something only after a normal exit, so this is checked before the codes
    // are used.
    QCOMPARE(vivo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viejo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vivo.exitCode(), 0);
    // After the live workstation has finished, every line the window holds is out of date, so none
    // of its commits may be accepted. When both run at once the split is a matter of timing and is
    // only reported.
    if (despues) QCOMPARE(viejo.exitCode(), 0);
    qInfo() << "stale commits accepted:" << viejo.exitCode();

    // The same orders, each line converted once by one workstation alone.
    QTemporaryDir dirReferencia;
    QByteArray referencia;
    // Only tables with accumulated figures are compared. Headers, lines and counters depend on who
    // converted what, since the stale window puts its lines in notes numbered from 900.
    const QStringList acumulados{"Almacen", "Clientes", "Prove", "Zonas", "Familias"};
    {
        EmpresaMotor r(dirReferencia.filePath("gesvornw.mdb"));
        preparaOrdenes(r, programa);
        const bool prov = programa == "PACTPRO";
        for (int i = 0; i < kOrdenes; ++i) {
            DatosConversion d = datos(programa.toLatin1(), numeroOrden(i), prov ? "P1" : "C1");
            d.Albaran = NumeroDocumentoDestino(d);
            QVERIFY(ActualizaDocumentoCompleto(d));
        }
        referencia = huellaMotor(r, acumulados);
    }

    EmpresaMotor e(ruta);
    QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisDef = 'P'").size(), 0);
    // Lines are converted whole on both sides, so none is split and the 12 orders still have 36
    // lines.
    QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisDef = 'A'").size(), 3 * kOrdenes);
    // Checks units per article as well, since the right number of lines could hide wrong
    // quantities: 12 of ART1, 24 of ART2 and 36 of ART3.
    for (const QVariantMap& m :
         e.consulta("SELECT HisRef, TOTAL(HisCan) AS c FROM Histo GROUP BY HisRef"))
        QCOMPARE(m.value("c").toDouble(),
                 kOrdenes * (m.value("HisRef").toString() == "ART1"   ? 1.0
                             : m.value("HisRef").toString() == "ART2" ? 2.0
                                                                      : 3.0));
    const auto sumas = e.consulta(
        "SELECT c.CabDef AS def, c.CabNum AS num, c.CabTot AS tot, (SELECT TOTAL(HisImp) FROM "
        "Histo h WHERE h.HisDef = c.CabDef AND h.HisPer = c.CabPer AND h.HisDoc2 = c.CabNum) "
        "AS suma, (SELECT COUNT(*) FROM Histo h WHERE h.HisDef = c.CabDef AND h.HisPer = "
        "c.CabPer AND h.HisDoc2 = c.CabNum) AS n FROM Cabece c");
    for (const QVariantMap& m : sumas) {
        QVERIFY2(m.value("def").toString() == "A",
                 qPrintable("an order header left: " + m.value("num").toString()));
        // A header with no lines would agree with its total if both were 0, so the number of lines
        // is checked separately.
        QVERIFY(m.value("n").toInt() > 0);
        QCOMPARE(m.value("tot").toDouble(), m.value("suma").toDouble());
    }
    QCOMPARE(huellaMotor(e, acumulados), referencia);
}

int main(int argc, char** argv) {
    // Created before the mode is looked at, so the child processes run under a QApplication too.
    QApplication app(argc, argv);
    // Each mode is taken only with all its arguments present; with fewer, the program goes on to
    // run the tests. The order of arguments must match the start calls in the tests.
    if (argc >= 4 && QByteArray(argv[1]) == "--muerte")
        return hijoMuerte(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc >= 5 && QByteArray(argv[1]) == "--vivo")
        return hijoVivo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QByteArray(argv[4]).toLongLong());
    if (argc >= 4 && QByteArray(argv[1]) == "--viejo")
        return hijoViejo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc >= 6 && QByteArray(argv[1]) == "--carrera")
        return hijoCarrera(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                           QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toLongLong());
    TestConversion t;
    // Passes the command line on, so the usual Qt Test options and the names of single tests still
    // work.
    return QTest::qExec(&t, argc, argv);
}

#include "test_conversion.moc"
