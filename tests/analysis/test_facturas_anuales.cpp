// The sales of past years and of every company: the gatherings into the user's work rows, the
// listing window from the menu, the customer's window from the card, and their listings.

#include "../reports/ReportsFixture.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/SmtpSink.h"

#include "analysis/Analisis.h"
#include "analysis/FQryFacAnu.h"
#include "analysis/ListadosAnuales.h"
#include "analysis/VentasAnteriores.h"
#include "engine/FacturaPDF.h"
#include "platform/db/Collation.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Clock.h"
#include "platform/report/Render.h"
#include "platform/vb/Format.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "reports/Informe.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

#include <QCryptographicHash>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace analysis;
using namespace Qt::StringLiterals;

namespace {

// Builds one Histo row from the fields the tests vary and fixes the rest: quantity 1, price equal
// to the amount, state "F". Document numbers are text right-aligned in six places, such as "
// 7", and have to keep that padding to compare equal.
QVariantMap linea(const char* tip, const char* lin, const char* ser, const char* per,
                  const char* doc3, QDate fecha, const char* ref, const char* des,
                  const char* mat = "", double imp = 10.0, const char* tmov = "SF",
                  const char* per2 = "") {
    return {{"HisTip", tip},   {"HisLin", lin},   {"HisTMov", tmov},     {"HisSer", ser},
            {"HisPer", per},   {"HisPer2", per2}, {"HisDoc2", "     1"}, {"HisDoc3", doc3},
            {"HisFec", fecha}, {"HisRef", ref},   {"HisDes", des},       {"HisMat", mat},
            {"HisImp", imp},   {"HisCan", 1.0},   {"HisPre", imp},       {"HisEst", "F"},
            {"HisAlm", "01"},  {"HisTLin", "1"}};
}

// A company of the installation: its folder, its work database with `lineas`, its companies row.
void empresa(EmpresaPrueba& emp, const QString& codigo, const QList<QVariantMap>& lineas,
             bool conFila = true) {
    // The folder has to exist before the database file can be created inside it.
    QDir().mkpath(emp.carpetaDatos() + u'/' + codigo);
    {
        // The inner block ends the database handle as soon as the lines are in, so the file is no
        // longer held here when a test hashes it, overwrites it or removes its folder.
        dao::Database d =
            fixture::createDatabase(emp.carpetaDatos() + u'/' + codigo + "/gesvornw.mdb",
                                    db::BaseDatos::Empresa, EmpresaPrueba::kClaveBase);
        for (const QVariantMap& l : lineas)
            fixture::addRow(d, "Histo", l);
    }
    // Without this row the company exists on disk but not in the Empresas table, which is how E04
    // is set up.
    if (conFila)
        fixture::addRow(db::sesion().dbEmpresas, "Empresas",
                        {{"EmpCod", codigo}, {"EmpNom", "EMPRESA " + codigo}, {"EmpAno", "2023"}});
}

// Adds one invoice of another company to the register, FactuAnu, of the company in use.
// FacAnuEntorno is the folder relative to the data folder, so company E03 with a document name
// leads to "E03/DOCUMENTOS/<name>". An empty docum stands for an invoice that has no PDF.
void registro(const QString& cli, const QString& empresa, const char* ser, const char* num,
              QDate fecha, double net = 100, const QString& docum = {},
              const QString& correo = {}) {
    fixture::addRow(db::sesion().dbEmpresa, "FactuAnu",
                    {{"FacAnuTip", "C"},
                     {"FacAnuCli", cli},
                     {"FacAnuCliNom", "CLIENTE " + cli},
                     {"FacAnuEst", "Z"},
                     {"FacAnuSer", ser},
                     {"FacAnuNum", num},
                     {"FacAnuFec", fecha},
                     {"FacAnuNet", net},
                     {"FacAnuEMail", correo},
                     {"FacAnuDocum", docum},
                     {"FacAnuEnv", false},
                     {"FacAnuEmpre", empresa},
                     {"FacAnuEntorno", empresa + "/DOCUMENTOS"}});
}

// Brings a value to the text the expected lists use. Dates lose their time part and an invalid
// date becomes an empty text; the rest takes QVariant's own form, so a boolean reads "true" or
// "false" and -5.0 reads "-5".
QString comoTexto(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date().toString("dd/MM/yyyy")
           : v.typeId() == QMetaType::QDate   ? v.toDate().toString("dd/MM/yyyy")
                                              : v.toString();
}

// Runs a query on the company in use and returns one text per row with its fields joined by "|",
// for example "E02|REF-A". No rows give an empty list, and value(0) on that is an empty text,
// which lets callers read a single result without a check.
QStringList filas(const QString& sql, const QVariantList& v = {}) {
    QStringList out;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, v, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList f;
        for (int i = 0; i < rs.fieldCount(); ++i)
            f << comoTexto(rs.value(i));
        out << f.join(u'|');
    }
    return out;
}

// The work rows of the current user, by company and then by IdHis, so the order within a company
// is the order of the IdHis values the gathering gave them. Rows of other users stay out and have
// to be asked for on their own.
QStringList mias() {
    return filas("SELECT HisEmpre, HisRef FROM HistoAnu WHERE HisUsu = ? ORDER BY HisEmpre, IdHis",
                 {db::sesion().UsuarioActual});
}

// SHA-256 of a whole file, taken before and after a gathering to show that not one byte changed. A
// file that can't be opened gives an empty array.
QByteArray huella(const QString& fichero) {
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// d22 and d23 fall on either side of the 2023 ranges used below, while d24 belongs to the one line
// of the company in use.
const QDate d22(2022, 5, 10), d23(2023, 3, 15), d24(2024, 2, 1);

// Three companies: "E02" and "E03" with lines of C1 and C2, "E04" named in the register but
// without a folder. The company in use has its own lines too.
void instalacion(EmpresaPrueba& emp) {
    // The expected lists and row counts of the tests that call this function are worked out from
    // these rows by hand, so a line added or changed here moves them.
    emp.cliente("C1", "PRIMERO");
    emp.cliente("C2", "SEGUNDO");
    // Each line of E02 is there to be told apart: REF-OLD by its year, REF-B by its series and its
    // quote, REF-INT by its type "I", REF-C2 by its customer. "50% ACERO" and "500 ACERO" differ
    // so that a percent sign taken as a wildcard would find both.
    empresa(
        emp, "E02",
        {linea("C", "FAC", "A", "C1", "     7", d23, "REF-A", "TORNILLO DE 50% ACERO", "MAT-1"),
         linea("C", "ALB", "B", "C1", "     8", d23, "REF-B", "TUERCA O'NEIL"),
         linea("C", "FAC", "A", "C1", "     9", d22, "REF-OLD", "ARANDELA"),
         linea("I", "INT", "A", "C1", "      ", d23, "REF-INT", "INTERNO TORNILLO", "", 3.0, "SV"),
         linea("C", "FAC", "A", "C2", "     1", d23, "REF-C2", "TORNILLO DE 500 ACERO")});
    // The reference of the first line is exactly 15 characters long, the full width of the field.
    // Its invoice is of 2022 and series A, whereas the second line is of 2023 and series B; the
    // range tests rely on that difference.
    empresa(emp, "E03",
            {linea("C", "FAC", "A", "C1", "     3", d22, "ABCDEFGHIJKLMNO", "PERNO LARGO",
                   "MAT-XYZ", -5.0),
             linea("C", "FAC", "B", "C1", "     4", d23, "REF-E03", "PERNO", "", 7.0)});
    // The helper creates the folder and its database even for E04, so the next statement has to
    // take them away again to leave a company that the register names and the disk lacks.
    empresa(emp, "E04", {}, false);
    QDir(emp.carpetaDatos() + "/E04").removeRecursively();
    // This line goes straight into the open database of the company in use. The register has no
    // row for that company, so a gathering by register passes it by while the search through the
    // companies finds it as "PRUEBA|REF-PRU".
    fixture::addRow(db::sesion().dbEmpresa, "Histo",
                    linea("C", "FAC", "A", "C1", "     2", d24, "REF-PRU", "TORNILLO ACTUAL"));
    // C1 has three register rows and C2 one. E02 is entered for C1 with its series B invoice
    // alone, though it holds series A lines too; that is what lets the range test see the first
    // company gathered in spite of its invoice.
    registro("C1", "E02", "B", "     8", d23);
    registro("C1", "E03", "A", "     3", d22, -5);
    registro("C1", "E04", "A", "     1", d23);
    registro("C2", "E02", "A", "     1", d23);
}

} // namespace

class TestFacturasAnuales : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. The registrations let FormDriver open windows
    // by name, and the detection hook answers that no mail program is present for the whole run,
    // so the sending tests can look for their message at the SMTP sink.
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::registraVentanasConsulta();
        reports::registraFormularios();
        analysis::registraFormularios();
        reports::setDeteccionProgramaCorreo([] { return false; });
    }

    // One customer's sales from the companies of the register: each once, a missing company
    // reported once, nothing written anywhere but the user's own rows.
    void ventasDeUnCliente() {
        EmpresaPrueba emp;
        instalacion(emp);
        db::Sesion& s = db::sesion();
        // Two rows from before the gathering: the one of "OTRO" has to outlive each clearing
        // below, and the user's own "VIEJA" has to be gone from the first result.
        fixture::addRow(s.dbEmpresa, "HistoAnu",
                        {{"IdHis", 1}, {"HisUsu", "OTRO"}, {"HisRef", "AJENA"}});
        fixture::addRow(s.dbEmpresa, "HistoAnu",
                        {{"IdHis", 2}, {"HisUsu", s.UsuarioActual}, {"HisRef", "VIEJA"}});
        // The fingerprints are taken once the fixture has finished writing and before the
        // gathering opens the files; any later and a change would go unnoticed.
        const QByteArray h2 = huella(emp.carpetaDatos() + "/E02/gesvornw.mdb");
        const QByteArray h3 = huella(emp.carpetaDatos() + "/E03/gesvornw.mdb");
        // The file list is kept as well as the hashes because a lock or side file left in the
        // folder would not alter the database itself.
        const QStringList ficheros2 = QDir(emp.carpetaDatos() + "/E02").entryList(QDir::Files);

        // The scripted box has to be in place before the gathering, since the missing folder of
        // E04 raises a message that would otherwise wait for a user.
        ScriptedMsgBox cajas;
        BorraHistoAnu();
        // The default filter sets no ranges, so 2022 and 2023 both come in. REF-INT stays out
        // although it names C1, because its type is "I", and REF-PRU stays out because no register
        // row leads to the company in use.
        RecogeVentasCliente("C1", {});
        QCOMPARE(mias(), (QStringList{"E02|REF-A", "E02|REF-B", "E02|REF-OLD",
                                      "E03|ABCDEFGHIJKLMNO", "E03|REF-E03"}));
        // One message for E04, and its text ends with "Salimos del proceso" although the rows of
        // E02 and E03 above are kept.
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(cajas.lastPrompt(),
                 QStringLiteral("No existen los datos de la empresa: E04 Salimos del proceso."));
        // Every copied field, and the company it came from.
        QCOMPARE(filas("SELECT HisEst, HisPer, HisSer, HisDoc3, HisFec, HisMat, HisImp, HisEmpre "
                       "FROM HistoAnu "
                       "WHERE HisUsu = ? AND HisRef = 'ABCDEFGHIJKLMNO'",
                       {s.UsuarioActual}),
                 QStringList{"F|C1|A|     3|10/05/2022|MAT-XYZ|-5|E03"});
        QCOMPARE(filas("SELECT HisRef FROM HistoAnu WHERE HisUsu = 'OTRO'"), QStringList{"AJENA"});
        // The other companies' files as they were.
        QCOMPARE(huella(emp.carpetaDatos() + "/E02/gesvornw.mdb"), h2);
        QCOMPARE(huella(emp.carpetaDatos() + "/E03/gesvornw.mdb"), h3);
        QCOMPARE(QDir(emp.carpetaDatos() + "/E02").entryList(QDir::Files), ficheros2);

        // A second gathering leaves only its own rows; a customer without register rows none.
        BorraHistoAnu();
        // The register names just E02 for C2, so E03 and E04 are not visited and REF-C2 is the
        // sole row.
        RecogeVentasCliente("C2", {});
        QCOMPARE(mias(), QStringList{"E02|REF-C2"});
        BorraHistoAnu();
        RecogeVentasCliente("C9", {});
        QVERIFY(mias().isEmpty());
        // Three clearings have run by now, and the row of the other user is still there.
        QCOMPARE(filas("SELECT HisRef FROM HistoAnu WHERE HisUsu = 'OTRO'"), QStringList{"AJENA"});
    }

    // A company that cannot be read: Retry tries it again, Cancel leaves it and the gathering
    // goes on; nothing of it is kept.
    void empresaIlegible() {
        EmpresaPrueba emp;
        instalacion(emp);
        QFile basura(emp.carpetaDatos() + "/E02/gesvornw.mdb");
        // The file keeps its name but holds 4096 bytes of "x", so the company is present and its
        // database can't be opened. That is a different case from E04, where the folder itself is
        // missing.
        QVERIFY(basura.open(QIODevice::WriteOnly | QIODevice::Truncate));
        basura.write(QByteArray(4096, 'x'));
        basura.close();
        ScriptedMsgBox cajas;
        // The answers are given out in the order they are queued: the first failure of E02 gets
        // Retry, the second gets Cancel. The later message about E04 comes up with no answer left
        // in the queue.
        cajas.answer(vb::vbRetry).answer(vb::vbCancel);
        BorraHistoAnu();
        RecogeVentasCliente("C1", {});
        // E02 comes first, so finding both lines of E03 shows that Cancel gives up one company and
        // not the whole gathering.
        QCOMPARE(mias(), (QStringList{"E03|ABCDEFGHIJKLMNO", "E03|REF-E03"}));
        QCOMPARE(cajas.count(), 3); // E02 twice, E04 once
        QVERIFY(cajas.calls()[0].prompt.startsWith("Número de error: "));
        // The low four bits of the style hold the button set; the mask drops the icon and
        // default-button bits, so the check is on Retry and Cancel alone.
        QCOMPARE(cajas.calls()[0].style & 0xF, int(vb::vbRetryCancel));
        // Nothing left in the queue proves that both answers were really asked for.
        QCOMPARE(cajas.pending(), 0);
    }

    // The listing window's variant: the first company always, the others only with an invoice
    // in the ranges; the lines still pass the ranges.
    void ventasConRangos_data() {
        // The column names and types have to match the QFETCH calls of the test, because Qt Test
        // looks them up by name while running.
        QTest::addColumn<QString>("serie1");
        QTest::addColumn<QString>("serie2");
        QTest::addColumn<QDate>("fecha1");
        QTest::addColumn<QDate>("fecha2");
        QTest::addColumn<QStringList>("esperado");
        // Counts the message boxes. The one that can come up is for E04, whose invoice is series A
        // of 15/03/2023, so it is expected whenever the ranges take that invoice in.
        QTest::addColumn<int>("mensajes");
        // E02 is first: gathered though its invoice (series B) is outside A..A; E03's invoice
        // (A, 2022) is inside, E04's too (the message).
        QTest::newRow("serie A, todo")
            << "A"
            << "A" << QDate(2020, 1, 1) << QDate(2025, 1, 1)
            << QStringList{"E02|REF-A", "E02|REF-OLD", "E03|ABCDEFGHIJKLMNO"} << 1;
        // Only 2023: E03's invoice is outside, E04's inside.
        QTest::newRow("2023") << "A"
                              << "B" << QDate(2023, 1, 1) << QDate(2023, 12, 31)
                              << QStringList{"E02|REF-A", "E02|REF-B"} << 1;
        // No invoice in range but the first company's: E02 alone, its lines filtered away.
        QTest::newRow("2021") << "A"
                              << "B" << QDate(2021, 1, 1) << QDate(2021, 12, 31) << QStringList{}
                              << 0;
    }
    // Two filters act one after the other: the register decides which companies are opened, then
    // the ranges decide which lines are kept. In the "2023" case REF-E03 would pass as a line,
    // being series B of 2023, yet it is missing because the only C1 invoice of E03 is of 2022 and
    // the company is never opened.
    void ventasConRangos() {
        QFETCH(QString, serie1);
        QFETCH(QString, serie2);
        QFETCH(QDate, fecha1);
        QFETCH(QDate, fecha2);
        QFETCH(QStringList, esperado);
        QFETCH(int, mensajes);
        EmpresaPrueba emp;
        instalacion(emp);
        ScriptedMsgBox cajas;
        FiltroAnual f;
        // This flag is what separates the listing window's gathering from the plain one. The
        // customer goes in as an argument, so the customer range of the filter is left unset.
        f.conRangos = true;
        f.serieDesde = serie1;
        f.serieHasta = serie2;
        f.fechaDesde = fecha1;
        f.fechaHasta = fecha2;
        BorraHistoAnu();
        RecogeVentasCliente("C1", f);
        // In the series A case REF-B and REF-E03 drop out as series B, while REF-OLD stays because
        // 2022 lies between 2020 and 2025.
        QCOMPARE(mias(), esperado);
        QCOMPARE(cajas.count(), mensajes);
    }

    // The search through every company, as a table of fields and texts.
    void busqueda_data() {
        QTest::addColumn<int>("campos");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QStringList>("esperado");
        // The fields to search are bit flags, so they can be joined with "|" into a single number
        // for the campos column.
        const int D = BuscaDescripcion, M = BuscaMatricula, R = BuscaReferencia;
        // Lowercase text has to find uppercase descriptions. Unlike the gathering by register, the
        // search takes in the company in use and the internal notes, hence REF-PRU and REF-INT.
        QTest::newRow("descripción")
            << D << "tornillo"
            << "" << QStringList{"E02|REF-A", "E02|REF-INT", "E02|REF-C2", "PRUEBA|REF-PRU"};
        QTest::newRow("matrícula") << M << "MAT-"
                                   << "" << QStringList{"E02|REF-A", "E03|ABCDEFGHIJKLMNO"};
        QTest::newRow("referencia") << R << "REF-E"
                                    << "" << QStringList{"E03|REF-E03"};
        // References are 15 wide: a longer text is cut for them, whole for the others.
        QTest::newRow("referencia larga") << R << "ABCDEFGHIJKLMNOPQ"
                                          << "" << QStringList{"E03|ABCDEFGHIJKLMNO"};
        // The same 17-letter text that finds a reference once cut to 15 has to find nothing here,
        // since descriptions are searched with the text whole.
        QTest::newRow("larga en descripción") << D << "ABCDEFGHIJKLMNOPQ"
                                              << "" << QStringList{};
        // With two fields a match in either is enough: "XYZ" appears in the HisMat value "MAT-XYZ"
        // and in no description.
        QTest::newRow("descripción y matrícula") << (D | M) << "XYZ"
                                                 << "" << QStringList{"E03|ABCDEFGHIJKLMNO"};
        // "E03" is found through the reference "REF-E03" and not through the company code,
        // otherwise the other line of company E03 would be listed too.
        QTest::newRow("las tres") << (D | M | R) << "E03"
                                  << "" << QStringList{"E03|REF-E03"};
        // Wildcards and quotes are text.
        QTest::newRow("50%") << D << "50%"
                             << "" << QStringList{"E02|REF-A"};
        // Taken as a wildcard the asterisk would match "TORNILLO DE 50% ACERO"; as plain text it
        // matches nothing.
        QTest::newRow("asterisco") << D << "DE*ACERO"
                                   << "" << QStringList{};
        // A quote pasted into the SQL text would end the literal early, so this row shows that the
        // searched text reaches the query intact.
        QTest::newRow("comilla") << D << "O'NEIL"
                                 << "" << QStringList{"E02|REF-B"};
        // Against the first row of the table, REF-C2 is what the customer takes away; the internal
        // note stays because it names C1.
        QTest::newRow("un cliente")
            << D << "tornillo"
            << "C1" << QStringList{"E02|REF-A", "E02|REF-INT", "PRUEBA|REF-PRU"};
    }
    void busqueda() {
        QFETCH(int, campos);
        QFETCH(QString, texto);
        QFETCH(QString, cliente);
        QFETCH(QStringList, esperado);
        EmpresaPrueba emp;
        instalacion(emp);
        db::Sesion& s = db::sesion();
        // The companies recordset is shared by the whole session. It is placed on the company in
        // use here so that the check after the search can tell whether it was left standing
        // somewhere else.
        s.rsEmpresas.setIndex("EmpCodKey");
        s.rsEmpresas.seek("=", s.EmpresaActual);
        ScriptedMsgBox cajas;
        // The customer's window: lines of customers and internal notes naming the customer.
        FiltroAnual f;
        // An empty customer means no limit by customer, as the rows with C2 lines in their
        // expected lists show.
        f.cliente = cliente;
        BorraHistoAnu();
        BuscaTextoEmpresas(texto, campos, f);
        QStringList l = mias();
        // Both lists are sorted because this test is about which lines are found, not about the
        // order in which the companies are visited.
        l.sort();
        esperado.sort();
        QCOMPARE(l, esperado);
        // E04 has no row in Empresas, so a search that goes by that table raises no message about
        // its folder.
        QCOMPARE(cajas.count(), 0);
        QCOMPARE(s.rsEmpresas["EmpCod"].toString(), s.EmpresaActual);
        // The listing window's base: series A to B, every customer, dates of 2023.
        FiltroAnual r;
        // With conRangos set, the filter works by series, customer and date ranges in place of the
        // single customer above, which gives a different query for the same text.
        r.conRangos = true;
        r.serieDesde = "A";
        r.serieHasta = "B";
        r.clienteDesde = "C1";
        r.clienteHasta = "C2";
        r.fechaDesde = QDate(2023, 1, 1);
        r.fechaHasta = QDate(2023, 12, 31);
        // The quote is tried against the ranged query too, because that query carries more values
        // besides the text. REF-B is series B, C1 and 2023, so it lies inside all three ranges.
        if (texto == "O'NEIL") {
            BorraHistoAnu();
            BuscaTextoEmpresas(texto, campos, r);
            QCOMPARE(mias(), QStringList{"E02|REF-B"});
        }
    }

    // Whatever the text, the search finds the lines the layer's case-blind LIKE "*text*" finds:
    // cases of ASCII and beyond it, the Kelvin sign (LIKE takes it for a "k"), the dotted and
    // dotless i, the ñ, and LIKE's wildcards and brackets as plain characters.
    void busquedaComoLike() {
        EmpresaPrueba emp;
        dao::Database& d = db::sesion().dbEmpresa;
        // Many of the texts come in pairs where the second would match only if a character worked
        // as a wildcard: "50% DTO" and "50 DTO", "a_b" and "axb", "[x]" and "x", "#1" and "12",
        // "DE*ACERO" and "DEXACERO", "A?B" and "AXB".
        const QStringList descripciones = {
            "TORNILLO", "tornillo de acero", "ToRnIlLo", "TORNI LLO", u"\u212Aelvin 5\u212A"_s,
            "kelvin", "KELVIN", u"\u0130stanbul"_s, u"\u0131iI"_s, "50% DTO", "50 DTO", "a_b", "axb",
            "[x]", "x", "#1", "12", "", u"PE\u00d1A"_s, u"pe\u00f1a"_s, "O'NEIL", "DE*ACERO",
            "DEXACERO", "A?B", "AXB", u"caf\u00e9"_s, u"CAF\u00c9"_s};
        for (const QString& des : descripciones) {
            // The description is left empty here and set on the next line as a QString, since the
            // helper takes plain char pointers and these texts go beyond ASCII.
            QVariantMap l = linea("C", "FAC", "A", "C1", "     1", d23, "REF", "");
            l["HisDes"] = des;
            fixture::addRow(d, "Histo", l);
        }
        // Reads one column of a query by its position, so the same reader serves the one-column
        // LIKE query and the wider query of the search.
        const auto lee = [&](const QString& sql, const QVariantList& valores, int columna) {
            QStringList l;
            dao::Recordset rs = d.openRecordset(sql, valores, dao::RecordsetType::Snapshot);
            for (; !rs.eof(); rs.moveNext()) l << rs.value(columna).toString();
            return l;
        };
        for (const QString& texto :
             {u"tornillo"_s, u"TORNILLO"_s, u"k"_s, u"Kelvin"_s, u"5\u212A"_s, u"i"_s, u"I"_s,
              u"50%"_s, u"_"_s, u"[x]"_s, u"#1"_s, u"*"_s, u"?"_s, u"'"_s, u"\u00f1"_s, u"PE\u00d1A"_s,
              u"\u00e9"_s, u"\u0130"_s, u"ZZZ"_s}) {
            // The expected result is not written by hand: the database layer's own LIKE gives it.
            // The order is part of the comparison, so the search has to return its lines by HisPer
            // and IdHis as well.
            const QStringList esperado =
                lee("SELECT HisDes FROM Histo WHERE HisDes LIKE ? ORDER BY HisPer, IdHis",
                    {dao::likeContains(texto)}, 0);
            const ConsultaLineas q = ConsultaBusqueda(texto, BuscaDescripcion, {});
            // Column 10 of the search query has to be HisDes. Adding or moving a column before it
            // makes this compare some other field.
            QCOMPARE(lee(q.sql, q.valores, 10), esperado);
            // Guards the reference itself: if LIKE stopped matching the Kelvin sign with "k", both
            // lists could still agree and the case would no longer be tested.
            if (texto == u"k") QVERIFY(esperado.contains(u"\u212Aelvin 5\u212A"_s));
        }
    }

    // The listing window: ranges, the current-year list, tab 2 with one or two customers,
    // sorting, the right button, sending and closing.
    void ventanaListado() {
        EmpresaPrueba emp;
        instalacion(emp);
        db::Sesion& s = db::sesion();
        emp.serie("A", "SERIE A");
        emp.serie("B", "SERIE B");
        // The one register row with a document and an address. With the four rows of the fixture
        // it makes the five that the window lists on opening.
        registro("C2", "E03", "A", "     5", d22, 50, "FAC-C2-A     5.PDF", "c2@cliente.es");
        // An invoice of the company in use dated today, so it stays out of the 2023 ranges and
        // comes in once the range reaches today.
        fixture::addRow(s.dbEmpresa, "Factu",
                        {{"FacTip", "C"},
                         {"FacSer", "A"},
                         {"FacNum", "     2"},
                         {"FacCli", "C1"},
                         {"FacFec", os::hoy()},
                         {"FacNet", 20.0},
                         {"FacNetP", 20.0},
                         {"FacEst", "Z"}});
        ScriptedMsgBox cajas;
        QStringList fines;
        // The hook keeps a reference to the local list fines, which is why it has to be taken out
        // again before the test returns.
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        {
            FormDriver d = FormDriver::abre("FQryFacAnu2");
            auto* w = static_cast<ConsultaFacturasAnuales*>(d.form());
            // The opening ranges are compared with the lowest and highest codes in the tables
            // rather than with fixed texts, so customers or series brought by the fixture don't
            // upset the check.
            QCOMPARE(d.texto("Cliente1"), filas("SELECT MIN(CliCod) FROM Clientes").value(0));
            QCOMPARE(d.texto("Cliente2"), filas("SELECT MAX(CliCod) FROM Clientes").value(0));
            QCOMPARE(d.texto("SeriePan"), filas("SELECT MIN(SerCod) FROM Series").value(0));
            QCOMPARE(d.texto("SeriePan2"), filas("SELECT MAX(SerCod) FROM Series").value(0));
            // Return is what completes a field: the lowercase "a" becomes "A" and the focus goes
            // on to the next box. Writing the text alone does neither.
            d.escribe("SeriePan", "a");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("SeriePan"), QStringLiteral("A"));
            QCOMPARE(d.foco(), QStringLiteral("SeriePan2"));
            d.escribe("SeriePan2", "B");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Fecha1"), vb::fechaCorta(os::hoy()));
            // With no invoice chosen yet there is nothing to send; the button comes alive further
            // down, after a row has been selected.
            QVERIFY(!d.habilitado("Combo1"));
            QVERIFY(!d.habilitado("cmnSend2"));
            // The five rows are of 2022 and 2023 and are shown while Fecha1 reads today, so the
            // opening list is not yet cut by the dates in the boxes.
            QCOMPARE(w->rejilla(ConsultaFacturasAnuales::Registro)->numeroFilas(), 5);
            QVERIFY(w->pausaTeclas());
            d.captura(pdftools::outputDir("analysis") + "/FQryFacAnu2.png");
            // In this window tab 0 is the register, 1 the current year, 2 the sales and 3 the
            // search. The customer's window has no current-year tab, so its numbers differ.
            auto* tabs = d.control<QTabWidget>("SSTab1");

            // Two customers in the range: the sales tab refuses and goes back.
            tabs->setCurrentIndex(2);
            QVERIFY(cajas.contains(
                "Debe seleccionar un solo cliente para ver las ventas de años anteriores"));
            // A refused change has to put the tab back too, or the user would be left looking at a
            // sales tab that was never filled.
            QCOMPARE(tabs->currentIndex(), 0);

            // Ranges typed as a user does: customer C1 to C1, dates of 2023.
            d.escribe("Cliente1", "c1");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QStringLiteral("Cliente2"));
            QCOMPARE(d.texto("NomCli1"), QStringLiteral("PRIMERO"));
            // C7 does not exist, so the box is emptied and keeps the focus; the range can't be
            // left with an unknown customer in it.
            d.escribe("Cliente2", "C7");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Cliente2"), QString());
            QCOMPARE(d.foco(), QStringLiteral("Cliente2"));
            d.escribe("Cliente2", "C1");
            d.pulsa(Qt::Key_Return);
            // Dates are typed as six digits without slashes, so "010123" is 01/01/2023.
            d.escribe("Fecha1", "010123");
            d.escribe("Fecha2", "311223");
            d.clic("cmnOK");
            auto* g1 = w->rejilla(ConsultaFacturasAnuales::Registro);
            const QStringList esperado =
                filas("SELECT IdFacAnu FROM FactuAnu WHERE FacAnuTip = 'C' AND FacAnuSer >= ? AND "
                      "FacAnuSer <= ? AND "
                      "FacAnuCli >= ? AND FacAnuCli <= ? AND FacAnuFec >= ? AND FacAnuFec <= ? "
                      "ORDER BY IdFacAnu",
                      {"A", "B", "C1", "C1", QDate(2023, 1, 1), QDate(2023, 12, 31)});
            QStringList vistas;
            for (int i = 0; i < g1->numeroFilas(); ++i)
                vistas << g1->valor(i, "IdFacAnu").toString();
            QCOMPARE(vistas, esperado);
            // A fixed count beside the comparison keeps it from passing on two empty lists. The
            // two are the 2023 invoices of E02 and E04; that of E03 is of 2022.
            QCOMPARE(vistas.size(), 2);
            QCOMPARE(w->rejilla(ConsultaFacturasAnuales::Actual)->numeroFilas(), 0);

            // Each sortable column of the register, both ways.
            for (const char* campo : {"FacAnuCli", "FacAnuCliNom", "FacAnuEst", "FacAnuSer",
                                      "FacAnuNum", "FacAnuFec", "FacAnuNet", "FacAnuEMail",
                                      "FacAnuDocum", "FacAnuEnv", "FacAnuEnvFec", "FacAnuEmpre"}) {
                // The sort buttons act on the current column of the grid, so it has to be set
                // before the button is pressed. Button 2 sorts descending and button 1 ascending.
                g1->setColumnaActual(g1->indiceColumna(campo));
                d.pulsaBoton("Toolbar1", 2);
                // Finds the row that should come first, using the same ranges as the window;
                // IdFacAnu settles ties. The field name is put into the text with arg because a
                // column name can't be a bound value.
                const QString primero =
                    filas(QString("SELECT IdFacAnu FROM FactuAnu WHERE FacAnuTip = 'C' AND "
                                  "FacAnuSer >= ? AND "
                                  "FacAnuSer <= ? AND FacAnuCli >= ? AND FacAnuCli <= ? AND "
                                  "FacAnuFec >= ? AND "
                                  "FacAnuFec <= ? ORDER BY %1 DESC, IdFacAnu")
                              .arg(campo),
                          {"A", "B", "C1", "C1", QDate(2023, 1, 1), QDate(2023, 12, 31)})
                        .value(0);
                // The shown value is compared and not the row id, so rows with equal values may
                // come in either order. Both sides go through comoTexto to give dates and booleans
                // the same form.
                QCOMPARE(comoTexto(g1->valor(0, campo)),
                         filas(QString("SELECT %1 FROM FactuAnu WHERE IdFacAnu = ?").arg(campo),
                               {primero})
                             .value(0));
                d.pulsaBoton("Toolbar1", 1);
                QCOMPARE(g1->numeroFilas(), 2);
            }

            // One customer: the sales tab gathers, companies in descending order.
            tabs->setCurrentIndex(2);
            // Changing the tab has already run the gathering for C1 with the typed ranges. REF-OLD
            // is missing as 2022, and E03 contributes nothing because its C1 invoice lies outside
            // 2023.
            auto* g2 = w->rejilla(ConsultaFacturasAnuales::Ventas);
            QStringList empresas;
            for (int i = 0; i < g2->numeroFilas(); ++i)
                empresas << g2->valor(i, "HisEmpre").toString() + ":" +
                                g2->valor(i, "HisRef").toString();
            QCOMPARE(empresas, (QStringList{"E02:REF-A", "E02:REF-B"}));
            QCOMPARE(s.PersonaDocumento, QStringLiteral("C1"));
            QVERIFY(d.visible("FrameHis"));
            QCOMPARE(d.texto("vHisPer"), QStringLiteral("C1"));
            QCOMPARE(d.texto("Nombre1"), QStringLiteral("PRIMERO"));
            // The stored number is six characters wide; the detail box shows the same 7
            // right-aligned in a wider field.
            QCOMPARE(d.texto("vHisDoc3"), QStringLiteral("           7"));
            d.captura(pdftools::outputDir("analysis") + "/FQryFacAnu2-ventas.png");
            // Sorting the gathered lines by a column, and a column that does not sort.
            g2->setColumnaActual(g2->indiceColumna("HisRef"));
            d.pulsaBoton("Toolbar1", 2);
            QCOMPARE(g2->valor(0, "HisRef").toString(), QStringLiteral("REF-B"));
            // The descriptions start with "TORNILLO" for REF-A and "TUERCA" for REF-B, so an
            // ascending sort would bring REF-A to the top. REF-B staying first shows that the
            // press changed nothing.
            g2->setColumnaActual(g2->indiceColumna("HisDes"));
            d.pulsaBoton("Toolbar1", 1);
            QCOMPARE(g2->valor(0, "HisRef").toString(), QStringLiteral("REF-B"));
            // The line filter: an empty text does nothing, a text narrows, "Todos" all again.
            d.clic("Buscar");
            QCOMPARE(g2->numeroFilas(), 2);
            // The filter is blind to case: "tuerca" keeps REF-B, whose description is "TUERCA
            // O'NEIL".
            d.escribe("Text1", "tuerca");
            d.clic("Buscar");
            QCOMPARE(g2->numeroFilas(), 1);
            d.clic("Todos");
            QCOMPARE(g2->numeroFilas(), 2);

            // The search tab: refusals, a table of all companies.
            tabs->setCurrentIndex(3);
            // Earlier messages are dropped so the next ones are surely from the search. The
            // missing text is reported before the missing field, so the two refusals have to be
            // provoked in this order.
            cajas.clear();
            d.clic("Buscar2");
            QCOMPARE(cajas.lastPrompt(), QStringLiteral("Tiene que poner el texto a buscar."));
            d.escribe("Text2", "TORNILLO");
            d.clic("Buscar2");
            QCOMPARE(cajas.lastPrompt(),
                     QStringLiteral("Tiene que seleccionar en qué campo buscar el Texto."));
            d.clic("Check1");
            d.clic("Buscar2");
            // The one line is REF-A. REF-C2 belongs to another customer, REF-PRU is of 2024, and
            // REF-INT is absent here even though the customer's window does list internal notes.
            QCOMPARE(w->rejilla(ConsultaFacturasAnuales::Busqueda)->numeroFilas(),
                     1); // C1, 2023, series A/B
            d.captura(pdftools::outputDir("analysis") + "/FQryFacAnu2-buscar.png");
            d.escribe("Text2", "NADA");
            d.clic("Buscar2");
            QCOMPARE(cajas.lastPrompt(),
                     QStringLiteral("No se han encontrado datos coincidentes."));

            // The current year's invoices.
            d.escribe("Cliente1", "C1");
            d.pulsa(Qt::Key_Return);
            d.escribe("Fecha1", "010120");
            // The short date loses its slashes because the box is filled as a user types it, with
            // digits alone.
            d.escribe("Fecha2", vb::fechaCorta(os::hoy()).remove('/'));
            tabs->setCurrentIndex(1);
            d.clic("cmnOK");
            QCOMPARE(w->rejilla(ConsultaFacturasAnuales::Actual)->numeroFilas(), 1);
            d.captura(pdftools::outputDir("analysis") + "/FQryFacAnu2-actual.png");

            // The right button on an invoice without a document selects it and shows no menu;
            // on one with a document the menu.
            tabs->setCurrentIndex(0);
            // Widening the range to C2 brings back the invoice with a document, which the range C1
            // to C1 had left out; the date range already starts in 2020.
            d.escribe("Cliente2", "C2");
            d.pulsa(Qt::Key_Return);
            d.clic("cmnOK");
            int menus = 0;
            // Looks for a visible menu named "VerDoc", counts it and closes it. A closed menu is
            // no longer visible, so the second look does not count it again.
            auto vigila = [&menus] {
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (auto* m = qobject_cast<QMenu*>(t);
                        m && m->isVisible() && m->objectName() == "VerDoc") {
                        ++menus;
                        m->close();
                    }
            };
            auto derecho = [&](int fila) {
                // Both looks are scheduled before the click, because a menu shown modally would
                // hold the click until somebody closes it. The second one is for a menu that opens
                // late.
                QTimer::singleShot(50, vigila);
                QTimer::singleShot(300, vigila);
                const QRect r =
                    g1->visualRect(g1->model()->index(fila, g1->indiceColumna("FacAnuCli")));
                QTest::mouseClick(g1->viewport(), Qt::RightButton, {}, r.center());
                // The wait is longer than the later timer, so both looks have run before the
                // caller reads the count.
                QTest::qWait(400);
            };
            int sinDoc = -1, conDoc = -1;
            // Keeps the last row of each kind. Neither index may stay at -1, which the check below
            // makes sure of before they are used.
            for (int i = 0; i < g1->numeroFilas(); ++i)
                (g1->valor(i, "FacAnuDocum").toString().isEmpty() ? sinDoc : conDoc) = i;
            QVERIFY(sinDoc >= 0 && conDoc >= 0);
            derecho(sinDoc);
            QCOMPARE(menus, 0);
            // The right button selects the invoice even when there is no menu to show, so the send
            // button is enabled as well.
            QCOMPARE(w->facturaElegida(), g1->valor(sinDoc, "IdFacAnu").toLongLong());
            QVERIFY(d.habilitado("cmnSend2"));
            derecho(conDoc);
            QCOMPARE(menus, 1);
            // The path is put together from the data folder, the FacAnuEntorno of the row and its
            // document name. No such file exists in this test; the menu depends on the name in the
            // register.
            QCOMPARE(w->rutaPDF(), s.CarpetaDatos + "/E03/DOCUMENTOS/FAC-C2-A     5.PDF");
            QCOMPARE(d.texto("Correo"), QStringLiteral("c2@cliente.es"));

            // Sending without a PDF: refused, nothing marked.
            cajas.clear();
            g1->setFilaActual(sinDoc);
            qint64 id = g1->valor(sinDoc, "IdFacAnu").toLongLong();
            // Loads this invoice into the window by its id, without a mouse click.
            w->MovActual(id);
            // An address is written in because the row has none; that way the missing document is
            // what stops the sending, not a missing address.
            d.form()->setTexto("Correo", "a@b.es");
            d.clic("cmnSend2");
            QVERIFY(cajas.contains("No existe documento de Gestión Documental. "));
            QCOMPARE(filas("SELECT COUNT(*) FROM FactuAnu WHERE FacAnuEnv <> 0"), QStringList{"0"});
            // Toolbar button 6 closes the window, which is what fires the end-of-process hook
            // checked after the block.
            d.pulsaBoton("Toolbar1", 6);
        }
        // Exactly one entry: closing reports the end once, with the window's title.
        QCOMPARE(fines, QStringList{"LISTADO DE FACTURAS ANUALES"});
        // Takes the hook out while fines is still alive, since windows of later tests would
        // otherwise call it with a dead reference.
        forms::setFinDeProceso({});
    }

    // A sending through the SMTP server marks the register row; a refused one marks nothing.
    void envio() {
        EmpresaPrueba emp;
        instalacion(emp);
        db::Sesion& s = db::sesion();
        registro("C2", "E03", "A", "     5", d22, 50, "FAC-C2-A     5.PDF", "c2@cliente.es");
        QDir().mkpath(emp.carpetaDatos() + "/E03/DOCUMENTOS");
        {
            // The block destroys the file object, and so flushes and closes the PDF, before the
            // window tries to attach it.
            QFile pdf(emp.carpetaDatos() + "/E03/DOCUMENTOS/FAC-C2-A     5.PDF");
            QVERIFY(pdf.open(QIODevice::WriteOnly));
            pdf.write("%PDF-1.4\n%%EOF\n");
        }
        // The sending reads its account from the user's row. Port 25 is just the stored value; the
        // hook set below replaces it.
        s.dbAcceso.execute("UPDATE Usuario SET UseCtaMail = 'ventas@empresa.es', UseServerMail = "
                           "'127.0.0.1', UsePort = '25', "
                           "UseUseMail = '', UseClaMail = '' WHERE UseCod = ?",
                           {s.UsuarioActual});
        // The sink speaks plain SMTP and turns down one recipient, which gives a server refusal
        // and an acceptance within the same session.
        SmtpSink::Opciones o;
        o.startTls = false;
        o.rechazaDestinatarios = {"malo@cliente.es"};
        SmtpSink sink(o);
        const quint16 puerto = sink.puerto();
        // The sink listens on a port known only at run time, so the hook swaps it in just before
        // use and shortens the time limit to ten seconds, keeping a failure from stalling the run.
        reports::setAjusteServidorCorreo([puerto](mail::Servidor& sv) {
            sv.puerto = puerto;
            sv.segundosLimite = 10;
        });
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FQryFacAnu2");
        auto* w = static_cast<ConsultaFacturasAnuales*>(d.form());
        auto* g1 = w->rejilla(ConsultaFacturasAnuales::Registro);
        int fila = -1;
        for (int i = 0; i < g1->numeroFilas(); ++i)
            if (!g1->valor(i, "FacAnuDocum").toString().isEmpty()) fila = i;
        QVERIFY2(fila >= 0, qPrintable(cajas.transcript() + QString::number(g1->numeroFilas())));
        const qint64 idFac = g1->valor(fila, "IdFacAnu").toLongLong();
        // Chooses the invoice with a real left click on its cell and confirms that the window took
        // it. It is called before each sending so that the window's boxes are filled again from
        // the row.
        auto elige = [&] {
            const QRect r =
                g1->visualRect(g1->model()->index(fila, g1->indiceColumna("FacAnuCli")));
            QTest::mouseClick(g1->viewport(), Qt::LeftButton, {}, r.center());
            QCOMPARE(w->facturaElegida(), idFac);
        };
        // Refused by the server: a message, nothing marked.
        elige();
        d.form()->setTexto("Correo", "malo@cliente.es");
        d.clic("cmnSend2");
        QVERIFY(!cajas.transcript().isEmpty());
        // The flag stays false and the sent field empty, so the row is not marked ahead of the
        // server's answer.
        QCOMPARE(filas("SELECT FacAnuEnv, FacAnuEnvFec FROM FactuAnu WHERE IdFacAnu = ?", {idFac}),
                 QStringList{"false|"});
        // Taken: the row shows it sent, with the date and the user.
        elige();
        // Choosing the row again brings back the address of the register: the refused one typed
        // over it was never stored.
        QCOMPARE(d.texto("Correo"), QStringLiteral("c2@cliente.es"));
        d.clic("cmnSend2");
        // The hook goes as soon as the sending is done and before the checks, because a failing
        // check leaves the function at once and would keep it for the next test.
        reports::setAjusteServidorCorreo({});
        QVERIFY2(sink.esperaMensajes(1), qPrintable(cajas.transcript()));
        const auto m = SmtpSink::leeMensaje(sink.recibidos().last().datos);
        QCOMPARE(m.adjuntos.size(), 1);
        // The attachment travels under a fixed name, not under the name of the file on disk.
        QCOMPARE(m.adjuntos[0].nombre, QStringLiteral("DOCUMEN.PDF"));
        // The sent field holds the date, a space and the user's code as one text.
        QCOMPARE(filas("SELECT FacAnuEnv, FacAnuEnvFec FROM FactuAnu WHERE IdFacAnu = ?", {idFac}),
                 QStringList{"true|" + vb::fechaCorta(os::hoy()) + " " + s.UsuarioActual});
        // The open grid has to show the new state without the window being opened again.
        QCOMPARE(g1->valor(fila, "FacAnuEnv").toBool(), true);
        d.cierra();
    }

    // An invoice of the company in use sent from its tab: the register marks that very invoice.
    void envioAnoActual() {
        EmpresaPrueba emp;
        instalacion(emp);
        db::Sesion& s = db::sesion();
        const QString docs = engine::CarpetaDocumentos();
        // An empty folder name would turn the paths below into "/F2.PDF" at the root of the disk,
        // so the test stops here first.
        QVERIFY(!docs.isEmpty());
        QDir().mkpath(docs);
        // Two invoices that differ only in number and document. Marking by customer, series or
        // date would hit both, so only a mark by the exact invoice passes.
        for (const char* num : {"     2", "     3"}) {
            fixture::addRow(s.dbEmpresa, "Factu",
                            {{"FacTip", "C"},
                             {"FacSer", "A"},
                             {"FacNum", num},
                             {"FacCli", "C1"},
                             {"FacFec", os::hoy()},
                             {"FacNet", 20.0},
                             {"FacNetP", 20.0},
                             {"FacEst", "Z"},
                             {"FacEMail", "c1@cliente.es"},
                             {"FacDocum", QString("F%1.PDF").arg(QString(num).trimmed())}});
            QFile pdf(docs + QString("/F%1.PDF").arg(QString(num).trimmed()));
            QVERIFY(pdf.open(QIODevice::WriteOnly));
            pdf.write("%PDF-1.4\n%%EOF\n");
        }
        s.dbAcceso.execute("UPDATE Usuario SET UseCtaMail = 'ventas@empresa.es', UseServerMail = "
                           "'127.0.0.1', UsePort = '25', "
                           "UseUseMail = '', UseClaMail = '' WHERE UseCod = ?",
                           {s.UsuarioActual});
        SmtpSink::Opciones o;
        o.startTls = false;
        SmtpSink sink(o);
        const quint16 puerto = sink.puerto();
        reports::setAjusteServidorCorreo([puerto](mail::Servidor& sv) {
            sv.puerto = puerto;
            sv.segundosLimite = 10;
        });
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FQryFacAnu2");
        auto* w = static_cast<ConsultaFacturasAnuales*>(d.form());
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        auto* g = w->rejilla(ConsultaFacturasAnuales::Actual);
        int fila = -1;
        // Finds number 3 by its padded text; the number 2 invoice remains as the one that must not
        // be touched.
        for (int i = 0; i < g->numeroFilas(); ++i)
            if (g->valor(i, "FacNum").toString() == "     3") fila = i;
        QVERIFY(fila >= 0);
        // Keys wait until the tab strip has had the focus; the mouse never waits.
        g->setFocus();
        g->setFilaActual(fila);
        // Return on the grid is ignored at this point because the window still holds keys back
        // after opening, so no invoice is chosen and the id stays 0.
        d.pulsa(Qt::Key_Return);
        QCOMPARE(w->facturaElegida(), 0);
        // Giving the tab strip the focus is what ends the pause; the same row and key then do
        // select the invoice.
        d.control<QTabWidget>("SSTab1")->tabBar()->setFocus();
        QVERIFY(!w->pausaTeclas());
        g->setFocus();
        g->setFilaActual(fila);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(w->facturaElegida(), g->valor(fila, "IdFac").toLongLong());
        QCOMPARE(d.texto("Correo"), QStringLiteral("c1@cliente.es"));
        d.clic("cmnSend2");
        reports::setAjusteServidorCorreo({});
        QVERIFY2(sink.esperaMensajes(1), qPrintable(cajas.transcript()));
        // Sending also renames the document: "F3.PDF" becomes "FAC-C1-A     3.PDF", made of
        // customer, series and padded number. Invoice 2 keeps its flag, its empty sent field and
        // "F2.PDF".
        QCOMPARE(
            filas("SELECT FacNum, FacEnv, FacEnvFec, FacDocum FROM Factu WHERE FacCli = 'C1' ORDER "
                  "BY FacNum"),
            (QStringList{"     2|false||F2.PDF", "     3|true|" + vb::fechaCorta(os::hoy()) + " " +
                                                     s.UsuarioActual + "|FAC-C1-A     3.PDF"}));
        d.cierra();
    }

    // The customer's window: its own customer whatever the globals say later, the card's
    // address, the option code given back.
    void ventanaCliente() {
        EmpresaPrueba emp;
        instalacion(emp);
        db::Sesion& s = db::sesion();
        ScriptedMsgBox cajas;
        // The window puts its own code in this global while it is open, so a recognisable value is
        // left here to check that closing gives it back.
        s.ProgramaActivo = "PCLIEN-ANTES";
        // Has to be set before the window opens, since that is when it takes its customer.
        s.PersonaDocumento = "C1";
        FormDriver d = FormDriver::abre("FQryFacAnu");
        auto* w = static_cast<ConsultaFacturasAnuales*>(d.form());
        QCOMPARE(s.ProgramaActivo, QStringLiteral("PCLIEN"));
        QCOMPARE(w->rejilla(ConsultaFacturasAnuales::Registro)->numeroFilas(), 3);
        d.captura(pdftools::outputDir("analysis") + "/FQryFacAnu.png");
        // A pick list meanwhile hands another party over.
        s.PersonaDocumento = "C2";
        // The sales are tab 1 and the search tab 2 in this window, one less than in the listing
        // window.
        auto* tabs = d.control<QTabWidget>("SSTab1");
        tabs->setCurrentIndex(1);
        // These are still the lines of C1 although the global now says C2, and REF-OLD is among
        // them because this window gathers without date ranges.
        QCOMPARE(mias(), (QStringList{"E02|REF-A", "E02|REF-B", "E02|REF-OLD",
                                      "E03|ABCDEFGHIJKLMNO", "E03|REF-E03"}));
        QCOMPARE(cajas.count(), 1); // E04
        d.captura(pdftools::outputDir("analysis") + "/FQryFacAnu-ventas.png");
        // Sorting the invoices keeps the customer.
        tabs->setCurrentIndex(0);
        auto* g1 = w->rejilla(ConsultaFacturasAnuales::Registro);
        g1->setColumnaActual(g1->indiceColumna("FacAnuNet"));
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(g1->numeroFilas(), 3);
        // The amount of the E03 invoice is -5 and the other two are 100, so an ascending sort by
        // number has to put the negative one first.
        QCOMPARE(g1->valor(0, "FacAnuNet").toDouble(), -5.0);
        // The search: the customer's lines, internal notes too.
        tabs->setCurrentIndex(2);
        d.escribe("Text2", "tornillo");
        d.clic("Check1");
        d.clic("Buscar2");
        // Listed here, unlike in the listing window, are the internal note REF-INT and the line of
        // the company in use.
        QStringList l = mias();
        l.sort();
        QCOMPARE(l, (QStringList{"E02|REF-A", "E02|REF-INT", "PRUEBA|REF-PRU"}));
        d.captura(pdftools::outputDir("analysis") + "/FQryFacAnu-buscar.png");
        // Leaving the search and coming back empties the text box and clears the user's work rows,
        // so an old result can't be taken for that of a new search.
        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(2);
        QCOMPARE(d.texto("Text2"), QString());
        QVERIFY(mias().isEmpty());
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(s.ProgramaActivo, QStringLiteral("PCLIEN-ANTES"));

        // Opened without a customer: every customer's invoices, the sales tab refused.
        s.PersonaDocumento.clear();
        FormDriver e = FormDriver::abre("FQryFacAnu");
        auto* w2 = static_cast<ConsultaFacturasAnuales*>(e.form());
        // With no customer to limit it the list shows the four register rows of the fixture, that
        // of C2 included.
        QCOMPARE(w2->rejilla(ConsultaFacturasAnuales::Registro)->numeroFilas(), 4);
        e.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        QVERIFY(
            cajas.contains("Debe seleccionar un cliente para ver las ventas de años anteriores"));
        QCOMPARE(e.control<QTabWidget>("SSTab1")->currentIndex(), 0);
        e.cierra();
    }

    // Each listing prints the rows SQL selects; another user's rows never.
    void listados() {
        EmpresaPrueba emp;
        instalacion(emp);
        db::Sesion& s = db::sesion();
        ScriptedMsgBox cajas;
        BorraHistoAnu();
        // The sales listings print whatever HistoAnu holds for the user, so the gathering has to
        // come before any of those windows is opened.
        RecogeVentasCliente("C1", {});
        // The date of this row lies inside the printed range on purpose: only the limit by user
        // can keep it off the paper.
        fixture::addRow(s.dbEmpresa, "HistoAnu",
                        {{"IdHis", 900}, {"HisUsu", "OTRO"}, {"HisRef", "AJENA"}, {"HisFec", d23}});
        // One listing to print: the window, the option to choose in it, the report that option
        // must lead to, and the query whose texts have to appear in the PDF.
        struct Caso {
            const char* ventana;
            int opcion;
            QString informe;
            QString sql;
            QVariantList valores;
        };
        const QList<Caso> casos{
            {"FLisFacAnu",
             0,
             "HisFacAnu1.rpt",
             "SELECT FacAnuCliNom FROM FactuAnu WHERE FacAnuTip = 'C' AND FacAnuFec >= ? AND "
             "FacAnuFec <= ?",
             {QDate(2020, 1, 1), QDate(2023, 12, 31)}},
            {"FLisFacAnu",
             2,
             "HisFacAnu3.rpt",
             "SELECT FacAnuCliNom FROM FactuAnu WHERE FacAnuTip = 'C' AND FacAnuFec >= ? AND "
             "FacAnuFec <= ?",
             {QDate(2020, 1, 1), QDate(2023, 12, 31)}},
            {"FLisVenAnu",
             1,
             "HisVenAnu2.rpt",
             "SELECT HisRef FROM HistoAnu WHERE HisUsu = ? AND HisFec >= ? AND HisFec <= ?",
             {s.UsuarioActual, QDate(2020, 1, 1), QDate(2023, 12, 31)}},
            {"FLisVenAnu2",
             0,
             "HisVenAnu3.rpt",
             "SELECT HisRef FROM HistoAnu WHERE HisUsu = ? AND HisFec >= ? AND HisFec <= ?",
             {s.UsuarioActual, QDate(2020, 1, 1), QDate(2023, 12, 31)}},
        };
        for (const Caso& c : casos) {
            FormDriver d = FormDriver::abre(c.ventana);
            auto* w = static_cast<ListadoAnual*>(d.form());
            // Each listing opens with today's date; both dates are then replaced by 2020 to 2023,
            // the same range the queries use.
            QCOMPARE(d.texto("Fecha1"), vb::fechaCorta(os::hoy()));
            d.escribe("Fecha1", "010120");
            d.escribe("Fecha2", "311223");
            d.clic("TipoTot", c.opcion);
            QCOMPARE(w->informe(), c.informe);
            const QString pdf = pdftools::outputDir("analysis") + u'/' + c.ventana +
                                QString::number(c.opcion) + ".pdf";
            bool visto = false;
            // Has to be set up before "Imprimir" is pressed, because the preview is modal and the
            // click does not return until it closes. Whatever form opens is closed, so an
            // unexpected one can't hang the test, and visto tells afterwards whether it was the
            // preview.
            FormDriver::cuandoAbraModal([&](FormDriver& v) {
                if (auto* x = qobject_cast<reports::CRXI*>(v.form())) {
                    // The PDF is written from the document of the viewer while the preview is
                    // still open, so its text is what the user would see.
                    report::writePdf(x->visor()->document(), pdf);
                    visto = true;
                }
                v.cierra();
            });
            d.clic("Imprimir");
            QVERIFY(visto);
            d.captura(pdftools::outputDir("analysis") + u'/' + c.ventana + ".png");
            const QString texto = pdftools::text(pdf);
            const QStringList esperadas = filas(c.sql, c.valores);
            // An empty list would let the loop below pass without checking anything.
            QVERIFY(!esperadas.isEmpty());
            for (const QString& e : esperadas)
                QVERIFY2(texto.contains(e), qPrintable(c.ventana + (": " + e)));
            QVERIFY(!texto.contains("AJENA"));
            // REF-PRU was never gathered from the company in use, and its date of 2024 is outside
            // the printed range as well.
            QVERIFY(!texto.contains("REF-PRU"));
            d.cierra();
        }
    }
};

// Supplies main with a QApplication, which the windows need, and runs the private slots in the
// order they are declared. The moc file is included after it because a class with Q_OBJECT defined
// in a .cpp needs its generated code in the same unit.
QTEST_MAIN(TestFacturasAnuales)
#include "test_facturas_anuales.moc"
