// Posting invoices, collections and remittances to the accounting program and taking those
// postings back: the posting files byte for byte, the states each run changes, undo putting
// every touched row back exactly, workstations killed half-way and two workstations posting
// the same collections.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

#include "db/Esquema.h"
#include "db/FicherosPendientes.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/FicheroContable.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "receivables/Contabilizacion.h"
#include "receivables/ListaRemesas.h"
#include "support/EngineFixture.h"

using namespace receivables;

namespace {

// A missing golden file ends the whole test program through qFatal, so a wrong path can never be
// taken for an empty expected file.
QByteArray golden(const char* nombre) {
    QFile f(QStringLiteral(APP_SOURCE_DIR "/tests/receivables/datos/contable/") + nombre);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing golden file %s", nombre);
    return f.readAll();
}

// Returns empty bytes both for an empty file and for one that cannot be opened. Tests that care
// about the difference check QFile::exists or isEmpty themselves.
QByteArray leeFichero(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Leaves a file the tests produced for a person to look at.
void guarda(const QByteArray& datos, const char* nombre) {
    QDir().mkpath(QStringLiteral(APP_BINARY_DIR "/test-output/receivables"));
    QFile f(QStringLiteral(APP_BINARY_DIR "/test-output/receivables/") + nombre);
    // A failed open is ignored: the copy is only for looking at, and no check reads it.
    if (f.open(QIODevice::WriteOnly)) f.write(datos);
}

// Walks both texts while they agree, so i ends at the first differing byte, or at the shorter
// length when one is the start of the other. Up to 80 bytes of each are shown, starting 40 before
// that point: a difference at byte 100 shows bytes 60 to 139.
QString primeraDiferencia(const QByteArray& a, const QByteArray& b) {
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // The two excerpts go in through one arg call, so a percent sign followed by a digit inside
    // the first excerpt is not taken for a placeholder of the second.
    return QStringLiteral("first difference at byte %1:\n got: %2\nwant: %3")
        .arg(i)
        .arg(QString::fromLatin1(a.mid(std::max(0, i - 40), 80)),
             QString::fromLatin1(b.mid(std::max(0, i - 40), 80)));
}

// Expands to QVERIFY2, which returns from the calling function on failure, so it belongs directly
// in a test method. Its arguments can be evaluated more than once; give it expressions that may be
// repeated, such as reading a file.
#define COMPARA_BYTES(real, esperado)                                                              \
    QVERIFY2((real) == (esperado), qPrintable(primeraDiferencia((real), (esperado))))

// Tables a posting or its undo touches.
const QStringList kTablas{"Factu", "Cabece", "Histo", "EmiFac", "Cobros", "Recibos", "Liquida"};

// Company 0001 in a temporary data folder with its CONTA folder, the companies database with
// the company row, customers C1 and C2, bank B1, series A.
class Conta : public EmpresaConFicha {
public:
    explicit Conta(const QString& ruta = {}, const QString& datos = {})
        : EmpresaConFicha(ruta, datos,
                          {{"EmpCod", "0001"}, {"EmpNom", "VORN, S.A."}, {"EmpCIF", "B12345678"},
                           {"EmpImpD", "2"}, {"EmpCtaV", "70000000"}, {"EmpConta", "0007"},
                           {"EmpAno", "2024"}, {"EmpNomFile", "0001"}}) {
        // Set before the early return below, so that a company being reopened also runs with two
        // decimals. The session is shared by the whole process; a test wanting other decimals must
        // change this after building its Conta.
        db::sesion().DecimalesImporte = "2";
        // A given path that already holds customers is a second opening, by a child process or
        // after a kill. Adding the basic rows again would duplicate them, so only a fresh database
        // gets them.
        if (!ruta.isEmpty() && filas("Clientes") > 0) return;
        alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
        alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "PEÑA, S.L."}, {"CliDom", "C/ MAYOR, 1"},
                          {"CliPob", "MADRID"}, {"CliPro", "MADRID"}, {"CliPos", "28001"},
                          {"CliDni", "B87654321"}, {"CliCta", "43000001"}, {"CliPais", "N"},
                          {"CliCriterio", "N"}, {"CliSEPA", "CORE"}});
        alta("Clientes", {{"CliCod", "C2"}, {"CliNom", "SEGUNDO"}, {"CliCta", "43000002"},
                          {"CliPais", "N"}, {"CliCriterio", "N"}, {"CliSEPA", "CORE"}});
        alta("Bancos", {{"BanCod", "B1"}, {"BanNom", "BANCO"}, {"BanCta", "57200001"}});
    }
    QString ven() const { return carpeta() + "/CONTA/0001.VEN"; }

    // A customer invoice of `bruto` with its delivery note (two lines) linked in EmiFac; with
    // `directa`, a direct invoice whose own document is class "F".
    qint64 factura(const QString& num, const QString& cli, const QDate& fecha, double bruto,
                   const QString& pago = "30", bool directa = false, const QString& estado = "Z") {
        // The delivery note takes the invoice number plus 100, right-aligned to six characters:
        // invoice "     2" has delivery note "   102". A direct invoice uses its own number for
        // the document, with class "F" instead of "A".
        const QString clase = directa ? "F" : "A";
        const QString doc = directa ? num : QString("%1").arg(num.trimmed().toInt() + 100, 6);
        alta("Cabece", {{"CabTip", "C"}, {"CabDef", clase}, {"CabSer", "A"}, {"CabPer", cli},
                        {"CabNum", doc}, {"CabFec", fecha}, {"CabEst", "F"}, {"CabFac", num}});
        // Each document gets two lines, so checks on Histo expect twice as many rows as documents.
        for (int l = 1; l <= 2; ++l)
            alta("Histo", {{"HisTip", "C"}, {"HisDef", clase}, {"HisSer", "A"}, {"HisPer", cli},
                           {"HisDoc2", doc}, {"HisFec", fecha}, {"HisEst", "F"},
                           {"HisLin", QString::number(l)}, {"HisDoc3", num}});
        // Only an invoice made from a delivery note has a link row; for a direct invoice the
        // document must be found by its own number.
        if (!directa)
            alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", cli},
                            {"EmiAlb", doc}, {"EmiFac", num}, {"EmiFec", fecha}, {"EmiEst", "F"}});
        // State "Z" is an invoice waiting to be posted and "C" a posted one. The tax is a flat 21
        // %: a gross of 100 gives 21 of tax and a net of 121. The account stays 43000001 whichever
        // customer is passed.
        return alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num}, {"FacCli", cli},
                              {"FacFec", fecha}, {"FacCta", "43000001"}, {"FacPag", pago},
                              {"FacEst", estado}, {"FacPro", directa ? "F" : "A"}, {"FacCob", "I"},
                              {"FacBru", bruto}, {"FacBas1", bruto}, {"FacIva1", 21.0},
                              {"FacCuoI1", bruto * 0.21}, {"FacNet", bruto * 1.21},
                              {"FacNetP", bruto * 1.21}});
    }
    // Adds a further row to an invoice under the same series, number and customer, told apart by
    // its type: the tests use "R" for a withholding and "F" for a sales account. It creates no
    // documents or links, so factura must be called for the main row.
    qint64 filaFactura(const QString& tipo, const QString& num, const QString& cli,
                       const QDate& fecha, double bruto, const QString& cuenta,
                       const QString& estado = "Z") {
        return alta("Factu", {{"FacTip", tipo}, {"FacSer", "A"}, {"FacNum", num}, {"FacCli", cli},
                              {"FacFec", fecha}, {"FacCta", cuenta}, {"FacPag", "30"},
                              {"FacEst", estado}, {"FacPro", "A"}, {"FacBru", bruto}});
    }
    // Adds a collection and, when a receipt number is given, its pending receipt in state "Z". For
    // a collection the letters run the other way from an invoice: "C" is open and "Z" is posted.
    // The collection date is fixed at 15 March 2024, inside rangoTodo; tests that need another
    // date change the row afterwards. The default ".." stands for no remittance. The returned
    // value is the key used as IdCob.
    qint64 cobro(const QString& fac, const QString& cli, double importe, const QString& estado,
                 const QString& recibo, const QString& remesa = "..",
                 const QDate& vto = QDate(2024, 4, 30)) {
        if (!recibo.isEmpty())
            alta("Recibos", {{"RecSer", "A"}, {"RecCli", cli}, {"RecRec", recibo}, {"RecFac", fac},
                             {"RecImp", importe}, {"RecVto", vto}, {"RecEst", "Z"}});
        return alta("Cobros", {{"CobCli", cli}, {"CobSer", "A"}, {"CobFac", fac},
                               {"CobFec", QDate(2024, 3, 15)}, {"CobNet", importe},
                               {"CobRec", recibo}, {"CobVto", vto}, {"CobImp", importe},
                               {"CobEst", estado}, {"CobBan", "B1"}, {"CobTip", "C"},
                               {"CobRem", remesa}, {"CobSEPA", "CORE"}});
    }
    // Reads one value, so the query should select a single column: the row is a map ordered by
    // column name, not by position in the SELECT. No row and a Null both give an empty string,
    // which fails a comparison with any state letter.
    QString estado(const QString& sql, const QVariantList& p = {}) {
        const QList<QVariantMap> r = consulta(sql, p);
        return r.isEmpty() ? QString() : r.first().first().toString();
    }
    // Takes the full contents of the tables in the order of kTablas, so index i of two snapshots
    // is the same table and they can be compared pair by pair.
    QList<QList<QVariantList>> volcado() {
        QList<QList<QVariantList>> r;
        for (const QString& t : kTablas) r << tabla(t);
        return r;
    }
};

// Despite its name the range has limits that tests rely on: series A, customers C1 to C2 and the
// year 2024. An invoice of C3 or one dated 2025 falls outside. The first document number is padded
// to six characters like the stored ones, since they are compared as text.
RangoContable rangoTodo() {
    RangoContable r;
    r.serie = "A";
    r.cliente1 = "C1";
    r.cliente2 = "C2";
    r.docum1 = "     1";
    r.docum2 = "999999";
    r.fecha1 = QDate(2024, 1, 1);
    r.fecha2 = QDate(2024, 12, 31);
    return r;
}

// With pasa false the run changes the states but writes no file. With fechaDoc true each invoice
// line carries the date of its own invoice instead of the fixed 31/03/24.
OpcionesContables opciones(bool pasa = true, bool fechaDoc = false) {
    OpcionesContables o;
    o.pasaConta = pasa;
    o.parametros.Cartera = "431000";
    o.parametros.Diario = "DIA1";
    o.parametros.FechaCon = "31/03/24";
    o.parametros.FechaFactura = fechaDoc;
    return o;
}

// The invoices of the golden file: "@REPAR" first (no line; the company line waits for the
// next), one of a delivery note with a withholding row and two sales-account rows (one already
// posted), a direct invoice, one outside the date range and one of another customer outside
// the customer range.
void tresFacturas(Conta& c) {
    c.factura("     1", "C1", QDate(2024, 3, 1), 100, "@REPAR");
    c.filaFactura("F", "     1", "C1", QDate(2024, 3, 1), 100, "70000000");
    c.factura("     2", "C1", QDate(2024, 3, 2), 1000.5);
    c.filaFactura("R", "     2", "C1", QDate(2024, 3, 2), -150, "47510000");
    c.filaFactura("F", "     2", "C1", QDate(2024, 3, 2), 600.25, "70000001");
    // This row and the next add up to the invoice gross: 600.25 + 400.25 = 1000.5.
    c.filaFactura("F", "     2", "C1", QDate(2024, 3, 2), 400.25, "70000002");
    // Already in state "C" before the run, so it must not produce a line, and undoing the run must
    // leave it at "C".
    c.filaFactura("F", "     2", "C1", QDate(2024, 3, 2), 50, "70000003", "C");
    c.factura("     3", "C1", QDate(2024, 3, 3), 200, "30", true);
    c.factura("     4", "C1", QDate(2025, 1, 4), 300);
    c.factura("     5", "C3", QDate(2024, 3, 5), 300);
}

// A child workstation: opens the company and runs `que` ("facturas", "efectos", "remesa"),
// killing itself after `muerte` documents (0: never).
int hijo(const QStringList& a) {
    // The positions match the lists given to lanzaHijo: path, data folder, what to run, when to
    // die, start time, batch size and where to die. A missing one reads as empty or zero, which
    // means no kill, no wait and batches of 200.
    const QString ruta = a.value(0), datos = a.value(1), que = a.value(2);
    const int muerte = a.value(3).toInt();
    const qint64 salida = a.value(4).toLongLong();
    Conta c(ruta, datos);
    // The child never reaches the test class, so init() does not run here; without this handler a
    // message box would wait for someone to answer it.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    prueba::ponTamanoLote(a.value(5).toInt() > 0 ? a.value(5).toInt() : 200);
    if (a.value(6) == "escritura") {
        // Dies half-way through writing the lines of the `muerte`-th committed batch.
        db::prueba::ponPuntoDeParada([muerte, datos, que](const char* punto) {
            // Counts only the stops at "escritura", because the name is tested before the
            // increment. With muerte 4 the first three writes pass and the fourth one dies. The
            // counter lasts as long as the process, which makes a single run.
            static int vez = 0;
            if (qstrcmp(punto, "escritura") != 0 || ++vez < muerte) return;
            QFile f(datos + (que == "facturas" ? "/CONTA/0001.VEN" : "/CONTA/0001.EFE"));
            f.open(QIODevice::Append);
            // A line cut short, with no line ending, as a process dying in the middle of a write
            // would leave it. The recovery on the next opening has to cope with this tail.
            f.write("3,C,A,     1,01/03/24,C1,CORTADA");
            // Hands the bytes to the system before the kill; what is still in the QFile buffer
            // would vanish with the process.
            f.flush();
            ::raise(SIGKILL);
        });
    } else if (muerte > 0)
        prueba::ponAntesDeConfirmar([muerte](int hechos) {
            // The count can step over the limit when batches hold several documents: with batches
            // of 37 and a limit of 50 it may go from 37 to 74, hence >= and not ==. SIGKILL runs
            // no destructors, so nothing gets the chance to roll back or tidy up.
            if (hechos >= muerte) ::raise(SIGKILL);
        });
    // The company is already open at this point, so two children given the same time start posting
    // together however long each took to open it. A time of 0 passes at once.
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    ResultadoContable r;
    if (que == "facturas") r = ContabilizaFacturas(rangoTodo(), opciones());
    else if (que == "efectos") r = ContabilizaEfectos(rangoTodo(), opciones());
    else r = ContabilizaRemesa("R1", rangoTodo(), opciones());
    // Exit code 3 tells the parent that the run reported an error, as opposed to the crash exit of
    // a killed child.
    return r.bien ? 0 : 3;
}

// Starts this same program again with "--hijo", which main turns into a call to hijo. The process
// belongs to padre, its output appears in the test's own, and the call does not wait for it to
// finish.
QProcess* lanzaHijo(QObject* padre, const QStringList& argumentos) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QCoreApplication::applicationFilePath(), QStringList{"--hijo"} + argumentos);
    return p;
}

// Drops the empty piece after the final newline, so the size is the number of lines; an empty file
// gives an empty list. The carriage return stays at the end of each line, and an unfinished last
// line counts as a line.
QList<QByteArray> lineasDe(const QByteArray& texto) {
    QList<QByteArray> l = texto.split('\n');
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

} // namespace

// Each test builds its own company, but the session decimals, the batch size and the hooks are
// shared by the process, so a test that changes them has to put them back. Methods ending in _data
// supply the rows for the test of the same name. The last two tests start child processes on a
// database in a temporary folder and then reopen it to check the result.
class TestContabilizacion : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. Answering OK at once keeps a message box from
    // stopping the run.
    void init() { vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; }); }
    void facturasFicheroYEstados();
    void facturasSinPasarOConFechaPropia();
    void redondeo_data();
    void redondeo();
    void redondeoNoTocaLasTablas();
    void efectosYRemesa();
    void cobroCambiadoTrasReunir_data();
    void cobroCambiadoTrasReunir();
    void plazosLiquidacionEspera();
    void plazosLiquidacionMismoLote();
    void parametrosMalos();
    void carpetaAusenteNoCambiaNada();
    void deshacerRestauraExactamente();
    void lotesLlenosSeDeshacenExactamente();
    void muerteAMitad_data();
    void muerteAMitad();
    void dosPuestosMismosCobros();
};

void TestContabilizacion::facturasFicheroYEstados() {
    Conta c;
    tresFacturas(c);
    const ResultadoContable r = ContabilizaFacturas(rangoTodo(), opciones());
    QVERIFY2(r.bien, qPrintable(r.error));
    // Invoices 1, 2 and 3. The "@REPAR" one is counted although it writes no line.
    QCOMPARE(r.hechos, 3);
    guarda(leeFichero(c.ven()), "facturas.VEN");
    COMPARA_BYTES(leeFichero(c.ven()), golden("facturas.VEN"));
    // "@REPAR": only its own row.
    QCOMPARE(c.estado("SELECT FacEst FROM Factu WHERE FacTip='C' AND FacNum='     1'"), "C");
    QCOMPARE(c.estado("SELECT FacEst FROM Factu WHERE FacTip='F' AND FacNum='     1'"), "Z");
    QCOMPARE(c.estado("SELECT CabEst FROM Cabece WHERE CabNum='   101'"), "F");
    // Delivery note, its lines and link; the direct invoice's own document.
    QCOMPARE(c.estado("SELECT CabEst FROM Cabece WHERE CabNum='   102'"), "C");
    // The lines are not only marked as posted, they also carry the number of the invoice.
    QCOMPARE(c.consulta("SELECT IdHis FROM Histo WHERE HisDoc2='   102' AND HisEst='C' AND HisDoc3='     2'").size(), 2);
    QCOMPARE(c.estado("SELECT EmiEst FROM EmiFac WHERE EmiFac='     2'"), "C");
    QCOMPARE(c.estado("SELECT CabEst FROM Cabece WHERE CabDef='F' AND CabNum='     3'"), "C");
    QCOMPARE(c.consulta("SELECT IdHis FROM Histo WHERE HisDef='F' AND HisEst='C'").size(), 2);
    // The main row, the withholding, the two sales-account rows just posted and the one that was
    // already at "C".
    QCOMPARE(c.consulta("SELECT IdFac FROM Factu WHERE FacNum='     2' AND FacEst='C'").size(), 5);
    // Outside the date or customer range: left alone.
    QCOMPARE(c.estado("SELECT FacEst FROM Factu WHERE FacNum='     4'"), "Z");
    QCOMPARE(c.estado("SELECT FacEst FROM Factu WHERE FacNum='     5'"), "Z");
    // The stored gross is not the posted one.
    QCOMPARE(c.campo("Factu", "FacFacKey", {"C", "A", "     2", "C1"}, "FacBru"), 1000.5);
    // A second run finds nothing: no line, no company line.
    const QByteArray antes = leeFichero(c.ven());
    // Everything in range is now at "C", so the run reports that there was nothing to do; the file
    // must not gain even a new heading.
    QVERIFY(ContabilizaFacturas(rangoTodo(), opciones()).nada);
    QCOMPARE(leeFichero(c.ven()), antes);
}

void TestContabilizacion::facturasSinPasarOConFechaPropia() {
    {
        Conta c;
        tresFacturas(c);
        const ResultadoContable r = ContabilizaFacturas(rangoTodo(), opciones(false));
        QCOMPARE(r.hechos, 3);
        // No file at all, not an empty one, yet the invoices are still counted and marked as
        // posted.
        QVERIFY(!QFile::exists(c.ven()));
        QCOMPARE(c.estado("SELECT FacEst FROM Factu WHERE FacTip='C' AND FacNum='     2'"), "C");
    }
    {
        Conta c;
        tresFacturas(c);
        QVERIFY(ContabilizaFacturas(rangoTodo(), opciones(true, true)).bien);
        const QList<QByteArray> l = lineasDe(leeFichero(c.ven()));
        QCOMPARE(l.size(), 7); // marker, company, 2 with its R and two F rows, 3
        for (int i = 2; i < 6; ++i)
            QVERIFY2(l[i].contains(",DIA1,02/03/24,"), l[i].constData());
        QVERIFY2(l[6].contains(",DIA1,03/03/24,"), l[6].constData());
    }
}

// Halves go away from zero, on both sides: 2.5 gives 3 and -2.5 gives -3, where rounding to even
// would give 2 and -2. The case 1.005 is stored in binary slightly below its written value, and
// 1.005 * 100 comes out just under 100.5, so simply scaling and rounding would give 1.00 instead
// of 1.01.
void TestContabilizacion::redondeo_data() {
    QTest::addColumn<QString>("decimales");
    QTest::addColumn<double>("valor");
    QTest::addColumn<double>("esperado");
    QTest::newRow("2.5") << "0" << 2.5 << 3.0;
    QTest::newRow("-2.5") << "0" << -2.5 << -3.0;
    QTest::newRow("2.49") << "0" << 2.49 << 2.0;
    QTest::newRow("10.5") << "0" << 10.5 << 11.0;
    QTest::newRow("-0.4") << "0" << -0.4 << 0.0;
    QTest::newRow("2 decimals") << "2" << 1.005 << 1.01;
}

void TestContabilizacion::redondeo() {
    QFETCH(QString, decimales);
    QFETCH(double, valor);
    QFETCH(double, esperado);
    db::sesion().DecimalesImporte = decimales;
    QCOMPARE(RedondeaImporteConta(valor), esperado);
    // The decimals live in the shared session; back to two so that the setting of this row does
    // not reach other code.
    db::sesion().DecimalesImporte = "2";
}

void TestContabilizacion::redondeoNoTocaLasTablas() {
    Conta c;
    // Has to come after the Conta above, whose constructor sets two decimals.
    db::sesion().DecimalesImporte = "0";
    c.factura("     1", "C1", QDate(2024, 3, 1), 2.5);
    c.filaFactura("F", "     1", "C1", QDate(2024, 3, 1), -2.5, "70000000");
    const qint64 cob = c.cobro("     1", "C1", 10.5, "C", "");
    QVERIFY(ContabilizaFacturas(rangoTodo(), opciones()).bien);
    QVERIFY(ContabilizaEfectos(rangoTodo(), opciones()).bien);
    const QList<QByteArray> ven = lineasDe(leeFichero(c.ven()));
    // The two heading lines, the invoice and its sales-account row.
    QCOMPARE(ven.size(), 4);
    // Gross 2.5 less its sales-account row (-2.5) is 5, posted as 5; the row itself -3.
    QVERIFY2(ven[2].contains(",A,     1,01/03/24,C1,43000001,30,C,C,I,5,"), ven[2].constData());
    QVERIFY2(ven[3].contains(",70000000,30,C,F,,-3,"), ven[3].constData());
    const QByteArray efe = leeFichero(c.efe());
    // The amount 10.5 shows up as 11 in both places where the line carries it.
    QVERIFY2(efe.contains(",15/03/24,11,,30/04/24,11,Z,0,"), efe.constData());
    // Rounding applies to the posted lines only; the tables keep their decimals.
    QCOMPARE(c.campo("Factu", "FacFacKey", {"C", "A", "     1", "C1"}, "FacBru"), 2.5);
    QCOMPARE(c.campo("Cobros", "IdCobKey", {cob}, "CobImp"), 10.5);
}

void TestContabilizacion::efectosYRemesa() {
    Conta c;
    c.cobro("     7", "C1", 121.5, "C", "    41");
    c.cobro("     8", "C2", 50, "C", "", "..", QDate(2024, 5, 31));
    // Collections that are not open, one in each other state; the run must leave all three alone.
    for (const char* e : {"I", "Z", "D"}) c.cobro("     9", "C1", 10, e, "");
    c.cobro("    10", "C1", 70, "C", "    42", "R1");
    c.cobro("    11", "C2", 30, "C", "", "R1");
    // Each remittance with open collections is listed once, although both codes have two. The ".."
    // of collections without a remittance is listed too.
    QCOMPARE(RemesasDeCobros("C"), (QStringList{"..", "R1"}));

    // The remittance run first (its lines end with the code), then the collections run
    // (theirs end with ","): each collection once.
    ResultadoContable r = ContabilizaRemesa("R1", rangoTodo(), opciones(true, true));
    QVERIFY2(r.bien, qPrintable(r.error));
    QCOMPARE(r.hechos, 2);
    // With its two collections posted, R1 has nothing open and leaves the list.
    QCOMPARE(RemesasDeCobros("C"), QStringList{".."});
    r = ContabilizaEfectos(rangoTodo(), opciones());
    QCOMPARE(r.hechos, 2);
    guarda(leeFichero(c.efe()), "efectos.EFE");
    COMPARA_BYTES(leeFichero(c.efe()), golden("efectos.EFE"));
    QCOMPARE(c.estado("SELECT RecEst FROM Recibos WHERE RecRec='    41'"), "C");
    QCOMPARE(c.estado("SELECT RecEst FROM Recibos WHERE RecRec='    42'"), "C");
    // Still only the one that began at "Z": the "I" and "D" collections were not taken.
    QCOMPARE(c.consulta("SELECT IdCob FROM Cobros WHERE CobFac='     9' AND CobEst='Z'").size(), 1);
    QVERIFY(ContabilizaEfectos(rangoTodo(), opciones()).nada);
}

void TestContabilizacion::cobroCambiadoTrasReunir_data() {
    QTest::addColumn<QString>("cambio");
    QTest::addColumn<int>("hechos");
    QTest::newRow("taken meanwhile") << "CobEst = 'Z'" << 1;
    QTest::newRow("left the remittance") << "CobRem = 'R2'" << 1;
    QTest::newRow("other series") << "CobSer = 'B'" << 1;
    // The database compares codes without regard to case: still the same remittance.
    QTest::newRow("remittance in small letters") << "CobRem = 'r1'" << 2;
}

void TestContabilizacion::cobroCambiadoTrasReunir() {
    // Keys are gathered first; a collection changed before its batch is read again is left.
    QFETCH(QString, cambio);
    QFETCH(int, hechos);
    Conta c;
    c.cobro("    10", "C1", 70, "C", "", "R1");
    const qint64 segundo = c.cobro("    11", "C2", 30, "C", "", "R1");
    // One collection per batch, so that the second is still waiting to be read when the first is
    // about to be committed.
    prueba::ponTamanoLote(1);
    prueba::ponAntesDeConfirmar([&](int n) {
        // Changes the second collection just before the first batch is committed, after its key
        // was gathered and before its own batch reads it.
        if (n == 1)
            engine::baseEmpresa().execute("UPDATE Cobros SET " + cambio + " WHERE IdCob = ?", {segundo});
    });
    const ResultadoContable r = ContabilizaRemesa("R1", rangoTodo(), opciones());
    // The hook refers to local variables of this test and must not outlive it. Hook and batch size
    // are restored before the checks, because a failing check returns from the method straight
    // away.
    prueba::ponAntesDeConfirmar({});
    prueba::ponTamanoLote(200);
    QVERIFY2(r.bien, qPrintable(r.error));
    QCOMPARE(r.hechos, hechos);
    // A collection that was left out must not leave a line in the file either.
    QCOMPARE(lineasDe(leeFichero(c.efe())).size(), hechos);
    const QString estado = c.estado("SELECT CobEst FROM Cobros WHERE CobFac = '    11'");
    // "Z" is expected when the collection was posted, and also when the change itself set it to
    // "Z". After moving to R2 or to series B it was neither, so it stays open at "C".
    QCOMPARE(estado, QString(hechos == 2 || cambio.startsWith("CobEst") ? "Z" : "C"));
}

// An invoice with two collections has one settlement, which moves from "C" to "Z" only when the
// last open collection is posted, and goes back only when that same collection is taken back.
void TestContabilizacion::plazosLiquidacionEspera() {
    Conta c;
    c.cobro("    15", "C1", 100, "C", "", "..", QDate(2024, 4, 30));
    const qint64 segundo = c.cobro("    15", "C1", 100, "C", "", "..", QDate(2024, 5, 30));
    // The second collection moves to 2025, outside rangoTodo, so the first run posts only one of
    // the two.
    c.cambia("Cobros", "IdCobKey", {segundo}, {{"CobFec", QDate(2025, 1, 2)}});
    c.alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", "    15"}, {"LiqCli", "C1"}, {"LiqAge", "AG"},
                       {"LiqCob", "C"}});
    QCOMPARE(ContabilizaEfectos(rangoTodo(), opciones()).hechos, 1);
    QCOMPARE(c.estado("SELECT LiqCob FROM Liquida"), "C");
    // The wider range also covers the first collection, but that one is already posted, so the
    // next run counts just one.
    RangoContable todo = rangoTodo();
    todo.fecha2 = QDate(2025, 12, 31);
    QCOMPARE(ContabilizaEfectos(todo, opciones()).hechos, 1);
    QCOMPARE(c.estado("SELECT LiqCob FROM Liquida"), "Z");
    // Taking back the first one reopens nothing; the second then puts the settlement back.
    RangoContable primero = rangoTodo();
    QCOMPARE(SuprimeContaEfectos(primero).hechos, 1);
    QCOMPARE(c.estado("SELECT LiqCob FROM Liquida"), "Z");
    // Again one, since the first collection has already been taken back. The settlement was
    // changed along with the second, so it returns to "C" now.
    QCOMPARE(SuprimeContaEfectos(todo).hechos, 1);
    QCOMPARE(c.estado("SELECT LiqCob FROM Liquida"), "C");
}

// Both collections of the invoice in one batch: the settlement goes with them, noted under the
// one posted last; one still open outside the ranges keeps it waiting.
void TestContabilizacion::plazosLiquidacionMismoLote() {
    for (const bool tercero : {false, true}) {
        Conta c;
        c.cobro("    15", "C1", 100, "C", "", "..", QDate(2024, 4, 30));
        c.cobro("    15", "C1", 100, "C", "", "..", QDate(2024, 5, 30));
        if (tercero) {
            const qint64 fuera = c.cobro("    15", "C1", 100, "C", "", "..", QDate(2024, 6, 30));
            c.cambia("Cobros", "IdCobKey", {fuera}, {{"CobFec", QDate(2025, 1, 2)}});
        }
        // A collection of another invoice that has no settlement shares the batch, so the run
        // counts three with or without the extra open one.
        c.cobro("    16", "C1", 50, "C", "", "..", QDate(2024, 4, 30));
        c.alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", "    15"}, {"LiqCli", "C1"}, {"LiqAge", "AG"},
                           {"LiqCob", "C"}});
        QCOMPARE(ContabilizaEfectos(rangoTodo(), opciones()).hechos, 3);
        QCOMPARE(c.estado("SELECT LiqCob FROM Liquida"), QString(tercero ? "C" : "Z"));
        if (tercero) continue;
        // Two collections of the invoice were posted, but the change to its settlement is noted
        // once; a second note would record "Z" as the state to go back to.
        QCOMPARE(c.estado("SELECT COUNT(*) FROM NotConta WHERE NotTab = 'Liquida'"), "1");
        QCOMPARE(SuprimeContaEfectos(rangoTodo()).hechos, 3);
        QCOMPARE(c.estado("SELECT LiqCob FROM Liquida"), "C");
    }
}

void TestContabilizacion::parametrosMalos() {
    // One set of parameters and whether it has to be accepted. A comma would add a field to the
    // line, a line break or carriage return would split it, and 31 February is not a date. The
    // blank date passes only because each document then supplies its own.
    struct Caso {
        const char* cartera;
        const char* diario;
        const char* fecha;
        bool fechaDoc;
        bool bien;
    };
    const Caso casos[] = {{"431000", "DIA1", "31/03/24", false, true},
                          {"43,1", "DIA1", "31/03/24", false, false},
                          {"431000", "DI\nA", "31/03/24", false, false},
                          {"431000", "DIA\r", "31/03/24", false, false},
                          {"431000", "DIA1", "31/02/24", false, false},
                          {"431000", "DIA1", "  /  /  ", true, true}};
    for (const Caso& k : casos) {
        OpcionesContables o = opciones(true, k.fechaDoc);
        o.parametros.Cartera = k.cartera;
        o.parametros.Diario = k.diario;
        o.parametros.FechaCon = k.fecha;
        // The check returns the error text, so an empty result means the parameters are accepted.
        QCOMPARE(CompruebaParametrosContables(o, true).isEmpty(), k.bien);
    }
}

void TestContabilizacion::carpetaAusenteNoCambiaNada() {
    Conta c;
    tresFacturas(c);
    c.cobro("     7", "C1", 121.5, "C", "    41");
    // Removed once the rows are in place, so the runs find work to do and fail only when it comes
    // to the file.
    QDir(c.carpeta() + "/CONTA").removeRecursively();
    const auto antes = c.volcado();
    // A company that has never posted has no table of pending lines; a run that cannot write
    // its file must not make one either.
    QVERIFY(!db::sesion().dbEmpresa.hasTable("PenConta"));
    ResultadoContable r = ContabilizaFacturas(rangoTodo(), opciones());
    QVERIFY(!r.bien);
    // The message has to name the file that could not be written.
    QVERIFY2(r.error.contains("0001.VEN"), qPrintable(r.error));
    r = ContabilizaEfectos(rangoTodo(), opciones());
    QVERIFY(!r.bien);
    QVERIFY2(r.error.contains("0001.EFE"), qPrintable(r.error));
    const auto despues = c.volcado();
    for (int i = 0; i < kTablas.size(); ++i)
        QVERIFY2(diferencia(antes[i], despues[i]).isEmpty(), qPrintable(kTablas[i]));
    // The failed runs must not create the folder themselves.
    QVERIFY(!QDir(c.carpeta() + "/CONTA").exists());
    QVERIFY(!db::sesion().dbEmpresa.hasTable("PenConta"));
}

void TestContabilizacion::deshacerRestauraExactamente() {
    Conta c;
    tresFacturas(c);
    // A portfolio invoice: its collection was passed to the portfolio ("Z") when the invoice
    // was posted, and its receipt is still pending.
    c.factura("     6", "C2", QDate(2024, 3, 6), 80);
    c.cobro("     6", "C2", 96.8, "Z", "    50");
    c.cobro("     7", "C1", 121.5, "C", "    41");
    c.cobro("     8", "C1", 10, "C", "", "R1");
    c.cobro("     9", "C2", 20, "C", "    43", "R1");
    c.alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", "     7"}, {"LiqCli", "C1"}, {"LiqCob", "C"}});
    // A receipt already paid out of step ("I") must come back as it was, not as "Z".
    c.cambia("Recibos", "RecCodKey", {"A", "C2", "    43"}, {{"RecEst", "I"}});
    // States that are Null come back Null, not empty.
    c.cambia("Recibos", "RecCodKey", {"A", "C1", "    41"}, {{"RecEst", QVariant()}});
    c.alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", "     9"}, {"LiqCli", "C2"}, {"LiqCob", QVariant()}});
    // Taken after the odd states above have been set, so what the undo has to match includes the
    // "I", the Nulls and the row already at "C".
    const auto antes = c.volcado();
    QVERIFY(ContabilizaFacturas(rangoTodo(), opciones()).bien);
    QVERIFY(ContabilizaRemesa("R1", rangoTodo(), opciones()).bien);
    QVERIFY(ContabilizaEfectos(rangoTodo(), opciones()).bien);
    const QByteArray ven = leeFichero(c.ven()), efe = leeFichero(c.efe());
    QVERIFY(!ven.isEmpty() && !efe.isEmpty());

    // Invoices 1, 2, 3 and 6; the "@REPAR" one is taken back like the others.
    QCOMPARE(SuprimeContaFacturas(rangoTodo()).hechos, 4);
    QCOMPARE(SuprimeContaRemesa("R1", rangoTodo()).hechos, 2);
    const ResultadoContable r = SuprimeContaEfectos(rangoTodo());
    // Only the collection of invoice 7. That of invoice 6 was at "Z" before any of these runs, so
    // it is reported in enCartera instead of being reopened.
    QCOMPARE(r.hechos, 1);
    QCOMPARE(r.enCartera.size(), 1); // the portfolio collection stays "Z"
    QVERIFY2(r.enCartera.first().contains("C2"), qPrintable(r.enCartera.first()));
    const auto despues = c.volcado();
    for (int i = 0; i < kTablas.size(); ++i)
        QVERIFY2(diferencia(antes[i], despues[i]).isEmpty(),
                 qPrintable(kTablas[i] + ": " + diferencia(antes[i], despues[i])));
    // Taking postings back changes the tables only; lines already written stay in the files.
    QCOMPARE(leeFichero(c.ven()), ven);
    QCOMPARE(leeFichero(c.efe()), efe);
    // Each note is used up by the undo; one left behind could be applied again to a row that has
    // since changed.
    QCOMPARE(c.consulta("SELECT COUNT(*) AS n FROM NotConta").first().value("n").toInt(), 0);
}

// Full batches: hundreds of notes per batch, more than one statement of notes takes, and more
// rows of a table than a transaction locks one by one. Every line is written, every row
// changed, and taking the postings back leaves the tables exactly as they were.
void TestContabilizacion::lotesLlenosSeDeshacenExactamente() {
    Conta c;
    constexpr int kDocumentos = 230; // a full batch of 200 and one of 30
    {
        // The block loads everything in one transaction and closes it before the first run opens
        // its own.
        dao::Transaction t(engine::baseEmpresa());
        for (int i = 1; i <= kDocumentos; ++i) {
            const QString n = QString("%1").arg(i, 6), cli = i % 2 ? "C1" : "C2";
            c.factura(n, cli, QDate(2024, 3, 1), 100 + i, "30", false, "Z");
            c.filaFactura("F", n, cli, QDate(2024, 3, 1), 100 + i, "70000000");
            c.cobro(n, cli, 10 + i, "C", QString("%1").arg(i, 6));
            c.alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", n}, {"LiqCli", cli}, {"LiqCob", "C"}});
        }
        // The delivery notes and their lines do not carry their invoice's number yet: each
        // takes its own, hundreds of different values of one field in a batch.
        engine::baseEmpresa().execute("UPDATE Cabece SET CabFac = ''");
        engine::baseEmpresa().execute("UPDATE Histo SET HisDoc3 = ''");
        t.commit();
    }
    const auto antes = c.volcado();
    const ResultadoContable f = ContabilizaFacturas(rangoTodo(), opciones());
    QVERIFY2(f.bien, qPrintable(f.error));
    QCOMPARE(f.hechos, kDocumentos);
    // Delivery note numbers are unique here, so each join pairs a document with its own link, and
    // equality means it received the number of its own invoice and not that of another in the
    // batch. That makes 230 documents and 460 lines.
    const std::pair<const char*, int> numerados[] = {
        {"SELECT COUNT(*) AS n FROM Cabece INNER JOIN EmiFac ON EmiAlb = CabNum WHERE CabFac = EmiFac",
         kDocumentos},
        {"SELECT COUNT(*) AS n FROM Histo INNER JOIN EmiFac ON EmiAlb = HisDoc2 WHERE HisDoc3 = EmiFac",
         2 * kDocumentos}};
    for (const auto& [sql, n] : numerados) QVERIFY2(c.consulta(sql).first().value("n").toInt() == n, sql);
    const ResultadoContable e = ContabilizaEfectos(rangoTodo(), opciones());
    QVERIFY2(e.bien, qPrintable(e.error));
    QCOMPARE(e.hechos, kDocumentos);
    // The product and company lines, then the invoice row and its sales-account row.
    QCOMPARE(lineasDe(leeFichero(c.ven())).size(), 2 + 2 * kDocumentos);
    QCOMPARE(lineasDe(leeFichero(c.efe())).size(), kDocumentos);
    // Each query counts the rows the run failed to change, so all of them have to give zero.
    for (const char* sql : {"SELECT COUNT(*) AS n FROM Factu WHERE FacEst <> 'C'",
                            "SELECT COUNT(*) AS n FROM Histo WHERE HisEst <> 'C'",
                            "SELECT COUNT(*) AS n FROM EmiFac WHERE EmiEst <> 'C'",
                            "SELECT COUNT(*) AS n FROM Cobros WHERE CobEst <> 'Z'",
                            "SELECT COUNT(*) AS n FROM Recibos WHERE RecEst <> 'C'",
                            "SELECT COUNT(*) AS n FROM Liquida WHERE LiqCob <> 'Z'"})
        QVERIFY2(c.consulta(sql).first().value("n").toInt() == 0, sql);

    QCOMPARE(SuprimeContaFacturas(rangoTodo()).hechos, kDocumentos);
    QCOMPARE(SuprimeContaEfectos(rangoTodo()).hechos, kDocumentos);
    const auto despues = c.volcado();
    for (int i = 0; i < kTablas.size(); ++i)
        QVERIFY2(diferencia(antes[i], despues[i]).isEmpty(),
                 qPrintable(kTablas[i] + ": " + diferencia(antes[i], despues[i])));
    QCOMPARE(c.consulta("SELECT COUNT(*) AS n FROM NotConta").first().value("n").toInt(), 0);
}

// The moment of death differs on each run: after 50 to 449 documents, or while writing batch 2 to
// 9. Both stay below the 500 documents loaded, as 9 batches of 37 are 333, so the child dies with
// work still to do.
void TestContabilizacion::muerteAMitad_data() {
    QTest::addColumn<QString>("que");
    QTest::addColumn<int>("documentos");
    QTest::addColumn<QString>("donde");
    auto* g = QRandomGenerator::global();
    QTest::newRow("facturas") << "facturas" << 50 + int(g->bounded(400)) << "";
    QTest::newRow("efectos") << "efectos" << 50 + int(g->bounded(400)) << "";
    QTest::newRow("facturas, writing the file") << "facturas" << 2 + int(g->bounded(8)) << "escritura";
    QTest::newRow("efectos, writing the file") << "efectos" << 2 + int(g->bounded(8)) << "escritura";
}

void TestContabilizacion::muerteAMitad() {
    QFETCH(QString, que);
    QFETCH(int, documentos);
    QFETCH(QString, donde);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        // The block closes the company before the child opens the same database.
        Conta c(ruta, dir.path());
        dao::Transaction t(engine::baseEmpresa());
        for (int i = 1; i <= 500; ++i) {
            const QString num = QString("%1").arg(i, 6);
            if (que == "facturas") {
                c.factura(num, "C1", QDate(2024, 3, 1), 10 + i);
                c.filaFactura("F", num, "C1", QDate(2024, 3, 1), 10 + i, "70000000");
            } else {
                c.cobro(num, i % 2 ? "C1" : "C2", i, "C", "");
            }
        }
        t.commit();
    }
    QProcess* p = lanzaHijo(this, {ruta, dir.path(), que, QString::number(documentos), "0", "37", donde});
    QVERIFY(p->waitForFinished(120000));
    // Proves that the kill took place; a child that finished its work would exit normally and the
    // test would show nothing.
    QCOMPARE(p->exitStatus(), QProcess::CrashExit);

    // The next opening finishes the lines of what was committed.
    Conta c(ruta, dir.path());
    QVERIFY(engine::CompletaFicherosContables());
    const bool fac = que == "facturas";
    // The database says what was committed, and the file is then checked against it.
    const QList<QVariantMap> posteados =
        fac ? c.consulta("SELECT FacNum AS n FROM Factu WHERE FacTip='C' AND FacEst='C'")
            : c.consulta("SELECT CobFac AS n FROM Cobros WHERE CobEst='Z'");
    QVERIFY(posteados.size() > 0 && posteados.size() < 500);
    // The kill comes before the commit, so the batch that reached the limit is lost: with batches
    // of 37 and a limit of 50, only 37 would remain. In the writing case the batch is already
    // committed, so the count is exact: dying at batch 4 leaves 148.
    if (donde.isEmpty()) QVERIFY(posteados.size() <= documentos);
    else QCOMPARE(posteados.size(), 37 * documentos); // the batch being written was committed
    const QList<QByteArray> lineas = lineasDe(leeFichero(fac ? c.ven() : c.efe()));
    QMap<QString, int> veces;
    for (const QByteArray& l : lineas) {
        // The half line left by the child has no carriage return, so it would be caught here if
        // the recovery had kept it or written on after it.
        QVERIFY2(l.endsWith('\r'), l.constData());
        const QList<QByteArray> campos = l.split(',');
        if (fac) {
            // The heading lines belong to no document.
            if (l.startsWith("TELVAR") || l.startsWith("0001,")) continue;
            QVERIFY2(campos.size() > 5, l.constData());
            // The key joins document number and row type, because each invoice writes one "C" line
            // and one "F" line.
            veces[QString::fromLatin1(campos[3]) + campos[1]]++;
        } else {
            QVERIFY2(campos.size() == 20 && campos[0] == "TELVAR", l.constData());
            veces[QString::fromLatin1(campos[7])]++;
        }
    }
    for (const QVariantMap& m : posteados) {
        const QString n = m.value("n").toString();
        if (fac) {
            // take returns the count and removes the entry, or gives 0 if there is none, so this
            // fails both for a missing line and for a repeated one.
            QCOMPARE(veces.take(n + "C"), 1);
            QCOMPARE(veces.take(n + "F"), 1);
        } else {
            QCOMPARE(veces.take(n), 1);
        }
    }
    // Whatever is left was written for a document that the database does not hold as posted.
    QVERIFY2(veces.isEmpty(), qPrintable(QStringList(veces.keys()).join('|')));
}

void TestContabilizacion::dosPuestosMismosCobros() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    constexpr int kCobros = 300;
    {
        Conta c(ruta, dir.path());
        dao::Transaction t(engine::baseEmpresa());
        // Every third collection has no remittance, so R1 holds 200 of the 300.
        for (int i = 1; i <= kCobros; ++i)
            c.cobro(QString("%1").arg(i, 6), "C1", i, "C", "", i % 3 ? "R1" : "..");
        t.commit();
    }
    // A start time 1.5 seconds ahead, which both children wait for, so that their runs overlap.
    const QString salida = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
    // Batches of 5 make many short transactions, giving the two runs many chances to meet.
    QList<QProcess*> hijos{lanzaHijo(this, {ruta, dir.path(), "efectos", "0", salida, "5"}),
                           lanzaHijo(this, {ruta, dir.path(), "remesa", "0", salida, "5"})};
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(300000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        // Neither workstation may fail because the other one was posting at the same time.
        QCOMPARE(p->exitCode(), 0);
    }
    Conta c(ruta, dir.path());
    QCOMPARE(c.consulta("SELECT IdCob FROM Cobros WHERE CobEst='Z'").size(), kCobros);
    const QList<QByteArray> lineas = lineasDe(leeFichero(c.efe()));
    QCOMPARE(lineas.size(), kCobros);
    QSet<QByteArray> vistos;
    for (const QByteArray& l : lineas) {
        const QList<QByteArray> campos = l.split(',');
        QCOMPARE(campos.size(), 20);
        // The number of lines alone would not show one collection written twice and another one
        // missing.
        QVERIFY2(!vistos.contains(campos[3]), l.constData());
        vistos.insert(campos[3]);
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The child branch comes before QTest::qExec, which would not know "--hijo". Program name,
    // "--hijo" and the six arguments that are given in every call make 8; the seventh, where to
    // die, is optional.
    if (argc >= 8 && QByteArray(argv[1]) == "--hijo") {
        QStringList a;
        for (int i = 2; i < argc; ++i) a << QString::fromLocal8Bit(argv[i]);
        return hijo(a);
    }
    TestContabilizacion t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_contabilizacion.moc"
