// The SEPA direct-debit file: the cleanings, both layouts and schemes against golden files,
// and every file against the pain.008.001.02 schema (our checker and xmllint).

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "receivables/Sepa.h"
#include "shell/Identificadores.h"

using namespace receivables;

namespace {

// A well-formed IBAN with correct check digits: identificadores() expects it to pass, and efecto()
// puts it in each receipt, so a schema failure elsewhere is not caused by the account.
const QString kIban = "ES9121000418450200051332";
const QString kIbanBanco = "ES7921000813610123456789";

// Accents, hyphen, brackets, dots and ordinal signs are here on purpose: the files must show the
// cleaned forms, such as "PerezGarcia Hnos SL" and the tax code without its hyphen.
EmpresaSepa empresa() {
    return {QString::fromUtf8("Pérez-García (Hnos.) S.L."), QString::fromUtf8("C/ Mayor, Nº 5 - 1ª"),
            "28001", QString::fromUtf8("MADRID"), "B-12345678"};
}

// The creditor identifier is built as country, computed check digits, the suffix "000" and the tax
// code, which must be the one empresa() gives once cleaned. Pass an empty BIC for a bank known by
// its IBAN alone.
BancoSepa banco(const QString& bic = "CAIXESBBXXX") {
    return {"B1", "ES" + shell::DigitosControlAcreedor("B12345678") + "000B12345678", bic,
            kIbanBanco};
}

// A valid domestic CORE receipt that tests alter one field at a time. Invoice and receipt numbers
// are padded with blanks to six characters, and those blanks show up in the file. An empty recibo
// stands for a receipt without a number.
EfectoSepa efecto(const QString& cliente, double importe, const QString& recibo = "    11") {
    EfectoSepa e;
    e.CobCli = cliente;
    e.CobSer = "A";
    e.CobFac = "    15";
    e.CobRec = recibo;
    e.CobSEPA = "CORE";
    e.CobFec = QDate(2026, 3, 10);
    e.CobVto = QDate(2026, 4, 10);
    e.CobImp = importe;
    e.CliCod = cliente;
    e.CliDni = "12345678Z";
    e.CliNom = QString::fromUtf8("Cliente Uno, S.A.");
    e.CliDom = QString::fromUtf8("Avda. de la Constitución 1");
    e.CliPos = "41001";
    e.CliPro = "SEVILLA";
    e.CliNPaisBan = QString::fromUtf8("ES ESPAÑA");
    e.CliIBAN = kIban;
    e.CliSWIFT = "CAIXESBBXXX";
    e.CliMandato = "MANDATO-" + cliente;
    e.CliFechaMandato = QDate(2015, 6, 1);
    return e;
}

// Dates and time are fixed instead of read from the clock, because the output is compared byte for
// byte with stored files. The reference repeats fechaCon and hora, so change them together. Only a
// financed batch has "FSDD-" before the message reference.
DatosRemesaSepa datos(bool financiada, EsquemaSepa esquema = EsquemaSepa::Core) {
    DatosRemesaSepa d;
    d.referencia = "B12345678-2026-05-07-09:05:03";
    d.mensaje = financiada ? "FSDD-" + d.referencia : d.referencia;
    d.fechaCon = QDate(2026, 5, 7);
    d.fechaCar = QDate(2026, 5, 12);
    d.hora = QTime(9, 5, 3);
    d.financiada = financiada;
    d.esquema = esquema;
    return d;
}

QString golden(const QString& nombre) {
    return QString(APP_SOURCE_DIR) + "/tests/receivables/golden/" + nombre;
}

// The text of the first element `nombre` of the file, as an XML reader reads it.
QStringList valores(const QByteArray& xml, const QString& nombre) {
    QStringList r;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        // Gathers the text of each matching element in document order. readElementText() raises a
        // reader error if it meets a child element, so this suits only elements that hold plain
        // text. atEnd() is also true after an error, so malformed input ends the loop.
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == nombre)
            r << x.readElementText();
    }
    return r;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot once per row of the matching _data
// slot. The cleanings and amounts are checked alone first, then whole files from EscribeSepa, then
// input the schema must refuse, and last the identifier checks. The fixtures are built anew on
// each call, so no test depends on another having run.
class TestSepa : public QObject {
    Q_OBJECT
private slots:
    void limpiezas_data();
    void limpiezas();
    void importes();
    void ficheros_data();
    void ficheros();
    void esquemaRechazaLoQueNoCumple();
    void identificadores();
};

void TestSepa::limpiezas_data() {
    QTest::addColumn<QString>("clase");
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("salida");
    // Names lose hyphens, brackets and dots altogether, which makes them shorter.
    QTest::newRow("nombre") << "nombre" << QString::fromUtf8("Pérez-García (Hnos.) S.L.")
                            << "PerezGarcia Hnos SL";
    // Addresses keep the slash, comma and hyphen, and each character outside the set turns into
    // one blank: "Nº 5" gives "N", the blank for "º", the original blank and "5".
    QTest::newRow("calle") << "direccion" << QString::fromUtf8("C/ Mayor, Nº 5 - 1ª")
                           << "C/ Mayor, N  5 - 1 ";
    // Unlike the dot or hyphen, "&", "<" and ">" leave a blank in a name, so "B <Ö>" ends with two
    // blanks, "O" and one more blank.
    QTest::newRow("especiales") << "nombre" << QString::fromUtf8("A&B <Ö>") << "A B  O ";
    QTest::newRow("otros acentos") << "direccion" << QString::fromUtf8("Çà l'Île ß€\"")
                                   << "Ca l Ile s  ";
    // Letters Unicode gives no accent-stripped form still have a base letter; stacked accents go.
    QTest::newRow("sin descomposición") << "nombre" << QString::fromUtf8("Łódź Øre Æbø Đurić ǖ")
                                        << "Lodz Ore Abo Duric u";
    QTest::newRow("eñes") << "direccion" << QString::fromUtf8("Ñandú ñu") << "Nandu nu";
    // Separators and brackets go, but blanks and the case of letters stay.
    QTest::newRow("cif") << "cif" << QString::fromUtf8("B-12.345/678 Ñ(ñ)") << QString::fromUtf8("B12345678 Nn");
}

void TestSepa::limpiezas() {
    QFETCH(QString, clase);
    QFETCH(QString, entrada);
    QFETCH(QString, salida);
    // Any clase other than the first two falls through to LimpiaCifSepa, so a misspelt value in a
    // new row would test the wrong function.
    const QString r = clase == "nombre"      ? LimpiaNombreSepa(entrada)
                      : clase == "direccion" ? LimpiaTextoSepa(entrada)
                                             : LimpiaCifSepa(entrada);
    QCOMPARE(r, salida);
    // Address cleaning swaps one character for one, so the length must not change; this also
    // catches a row whose expected text was typed with the wrong number of blanks.
    if (clase == "direccion") QCOMPARE(r.size(), entrada.size());
}

void TestSepa::importes() {
    // The first argument is in cents and the second is the full width with the point and decimals:
    // 14 digits, the point and 2 decimals make 17.
    QCOMPARE(ImporteSepa(50, 17), QString("00000000000000.50"));
    QCOMPARE(ImporteSepa(123450, 18), QString("000000000001234.50"));
    EfectoSepa e;
    e.CobImp = 0.1 + 0.2;  // not exactly 0.3 in binary
    e.CobCom = 0.005;
    // Amount and commission both count: 0.30 plus 0.005 is 30.5 cents, which must come out as 31.
    // Truncating, or leaving out the commission, would give 30.
    QCOMPARE(e.centimos(), qint64(31));
}

void TestSepa::ficheros_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("financiada");
    // The scheme travels as an int and is cast back in ficheros(), so the enum needs no metatype
    // of its own.
    QTest::addColumn<int>("esquema");
    QTest::addColumn<QStringList>("contiene");
    QTest::addColumn<QStringList>("noContiene");
    // The expected texts come from the three receipts ficheros() builds for this case. The mandate
    // "C3/12345678Z" and the date 2009-10-31 are what the French receipt gets for having neither
    // mandate nor signing date.
    QTest::newRow("vista") << "vista-core.xml" << false << int(EsquemaSepa::Core)
                           << QStringList{"<Nm>PerezGarcia Hnos SL</Nm>",
                                          "<AdrLine>C/ Mayor, N  5 - 1 </AdrLine>",
                                          "<InstdAmt Ccy=\"EUR\">00000000000000.50</InstdAmt>",
                                          "<Ctry>FR</Ctry>", "<IBAN>FR7630006000011234567890189</IBAN>",
                                          "<BIC>AGRIFRPPXXX</BIC>",
                                          "<MndtId>C3/12345678Z</MndtId>",
                                          "<DtOfSgntr>2009-10-31</DtOfSgntr>",
                                          "<Ustrd>FACTURA A/    15 FECHA FACTURA 10/03/26</Ustrd>",
                                          "<MndtId>M 1</MndtId>", "<Nm>A B  O  Lodz</Nm>",
                                          "<EndToEndId>12345678Z C4</EndToEndId>",
                                          "<AdrLine>Gdansk ul Dluga</AdrLine>",
                                          "<NbOfTxs>00003</NbOfTxs>", "<Cd>CORE</Cd>"}
                           << QStringList{"RgltryRptg", "<Cd>B2B</Cd>"};
    // Each receipt has its own payment block, identified by the batch reference plus the receipt
    // number, or the reference alone when there is no number. Blocks add up to 100.50 (100 plus
    // 0.50 commission) in 17 characters, and the whole file to 301.50 in 18. The collection date
    // is the receipt's due date, not the batch's charge date.
    QTest::newRow("financiada") << "financiada-core.xml" << true << int(EsquemaSepa::Core)
                                << QStringList{"<PmtInfId>B12345678-2026-05-07-09:05:03    11</PmtInfId>",
                                               "<PmtInfId>B12345678-2026-05-07-09:05:03</PmtInfId>",
                                               "<CtrlSum>00000000000100.50</CtrlSum>",
                                               "<NbOfTxs>00001</NbOfTxs>",
                                               "<MsgId>FSDD-B12345678-2026-05-07-09:05:03</MsgId>",
                                               "<CtrlSum>000000000000301.50</CtrlSum>",
                                               "<ReqdColltnDt>2026-04-10</ReqdColltnDt>"}
                                << QStringList{"RgltryRptg"};
    QTest::newRow("vista b2b") << "vista-b2b.xml" << false << int(EsquemaSepa::B2B)
                               << QStringList{"<RgltryRptg>", "<Inf>B12345678</Inf>",
                                              "<Cd>B2B</Cd>", "<Cd>NIF</Cd>"}
                               << QStringList{};
    // With DelCobro the scheme comes from CobSEPA of each receipt, so one file must contain both
    // CORE and B2B.
    QTest::newRow("reescrita por cobro") << "financiada-delcobro.xml" << true << int(EsquemaSepa::DelCobro)
                                         << QStringList{"<Cd>B2B</Cd>", "<Cd>CORE</Cd>", "<RgltryRptg>"}
                                         << QStringList{};
}

void TestSepa::ficheros() {
    QFETCH(QString, nombre);
    QFETCH(bool, financiada);
    QFETCH(int, esquema);
    QFETCH(QStringList, contiene);
    QFETCH(QStringList, noContiene);
    QList<EfectoSepa> efectos;
    if (!financiada) {
        EfectoSepa medio = efecto("C1", 0.5, "");
        efectos << medio;
        // With the domestic IBAN and BIC empty, the file must take the account and BIC from the
        // foreign fields CliIBANEX and CliSWIFTEX.
        EfectoSepa francia = efecto("C3", 120);
        francia.CliNPaisBan = "FR FRANCIA";
        francia.CliIBAN.clear();
        francia.CliSWIFT.clear();
        francia.CliIBANEX = "FR7630006000011234567890189";
        francia.CliSWIFTEX = "AGRIFRPPXXX";
        francia.CliMandato.clear();
        francia.CliFechaMandato = QDate();
        efectos << francia;
        EfectoSepa raro = efecto("C4", 10, "    13");
        raro.CliNom = QString::fromUtf8("A&B <Ö> Łódź");
        raro.CliDom = QString::fromUtf8("Gdańsk ul Długa");
        raro.CliMandato = "M&1";
        efectos << raro;
        // The B2B case discards the three receipts above and uses a single one, so changes to
        // those do not affect its golden file.
        if (EsquemaSepa(esquema) == EsquemaSepa::B2B) efectos = {efecto("C1", 75.25)};
    } else {
        for (int i = 0; i < 3; ++i) {
            // Receipt numbers are "    11", "    12" and empty, which covers both forms of the
            // payment block identifier.
            EfectoSepa e = efecto("C" + QString::number(i + 1), 100, i == 2 ? "" : QString("    1%1").arg(i + 1));
            e.CobCom = 0.5;
            if (EsquemaSepa(esquema) == EsquemaSepa::DelCobro && i == 1) e.CobSEPA = "B2B";
            efectos << e;
        }
    }
    const QByteArray xml = EscribeSepa(empresa(), banco(), datos(financiada, EsquemaSepa(esquema)), efectos);
    const QString salida = QString(APP_TEST_OUTPUT_DIR) + "/receivables";
    QDir().mkpath(salida);
    // The copy is written before any check on the content, so it is there to inspect after a
    // failure. It must be closed before xmllint starts, or buffered bytes could be missing from
    // what it reads.
    QFile copia(salida + "/" + nombre);
    QVERIFY(copia.open(QIODevice::WriteOnly));
    copia.write(xml);
    copia.close();

    // An empty result means the file is valid; otherwise the text says what is wrong.
    QCOMPARE(ValidaEsquemaSepa(xml), QString());
    QProcess xmllint;
    xmllint.start("xmllint", {"--noout", "--schema", QString(APP_SOURCE_DIR) + "/data/xsd/pain.008.001.02.xsd",
                              copia.fileName()});
    // This also fails when xmllint is not installed, since a process that never started cannot
    // finish.
    QVERIFY(xmllint.waitForFinished(30000));
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());

    // Decoded as Latin-1 to match the encoding the XML declaration states.
    const QString texto = QString::fromLatin1(xml);
    for (const QString& c : contiene) QVERIFY2(texto.contains(c), qPrintable(c));
    for (const QString& c : noContiene) QVERIFY2(!texto.contains(c), qPrintable(c));
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\r\n"));
    QVERIFY(xml.endsWith("</Document>\r\n"));
    // Equal counts mean that each line feed has its carriage return.
    QVERIFY(!xml.contains("\n\n") && xml.count('\n') == xml.count("\r\n"));
    // Every value in the SEPA set: letters without accent, digits, / - ? : ( ) . , ' + blank.
    static const QRegularExpression juego("^[A-Za-z0-9/\\-?:().,'+ ]*$");
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        // The reader gives text with entities already decoded, so an escaped "&amp;" would arrive
        // as "&" and fail the character set.
        if (x.readNext() != QXmlStreamReader::Characters || x.isWhitespace()) continue;
        QVERIFY2(juego.match(x.text()).hasMatch(), qPrintable(x.text().toString()));
    }
    // The loop also stops at a parse error, so without this check the rest of a broken file would
    // go unexamined.
    QVERIFY(!x.hasError());
    // "&" in a stored mandate never reaches the file.
    if (nombre == "vista-core.xml") QVERIFY(valores(xml, "MndtId").contains("M 1"));

    QFile g(golden(nombre));
    // A golden file is created only when it is missing and SEPA_GOLDEN is set; an existing one is
    // never overwritten. To accept a changed layout, delete the old file and run once with the
    // variable. That run is reported as skipped because nothing was compared.
    if (!g.exists() && qEnvironmentVariableIsSet("SEPA_GOLDEN")) {
        QDir().mkpath(QFileInfo(g).absolutePath());
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(xml);
        QSKIP("golden file written");
    }
    QVERIFY2(g.open(QIODevice::ReadOnly), qPrintable(g.fileName()));
    QCOMPARE(xml, g.readAll());
}

void TestSepa::esquemaRechazaLoQueNoCumple() {
    // What the rulebook refuses never reaches a bank: each of these breaks the schema.
    QList<EfectoSepa> uno{efecto("C1", 10)};
    const QByteArray bueno = EscribeSepa(empresa(), banco(), datos(false), uno);
    // The unaltered receipt must pass first, so that each failure below is down to the one field
    // changed.
    QCOMPARE(ValidaEsquemaSepa(bueno), QString());
    EfectoSepa negativo = efecto("C1", -10);
    QVERIFY(!ValidaEsquemaSepa(EscribeSepa(empresa(), banco(), datos(false), {negativo})).isEmpty());
    EfectoSepa bic = efecto("C1", 10);
    bic.CliSWIFT = "caixesbb";
    QVERIFY(!ValidaEsquemaSepa(EscribeSepa(empresa(), banco(), datos(false), {bic})).isEmpty());
    // Mismatched tags must give an error message too, not only well-formed XML that breaks the
    // schema.
    QVERIFY(!ValidaEsquemaSepa("<Document><roto></Document>").isEmpty());
    // A bank known by its IBAN alone still gives a valid file.
    const QByteArray sinBic = EscribeSepa(empresa(), banco(""), datos(false), uno);
    QCOMPARE(ValidaEsquemaSepa(sinBic), QString());
    QVERIFY(!sinBic.contains("BICOrBEI"));
    QVERIFY(sinBic.contains("<Id>NOTPROVIDED</Id>"));
    // Long names are cut to what the banks take.
    EfectoSepa largo = efecto("C1", 10);
    largo.CliNom = QString(100, 'X');
    const QByteArray f = EscribeSepa(empresa(), banco(), datos(false), {largo});
    QVERIFY(f.contains("<Nm>" + QByteArray(70, 'X') + "</Nm>"));
    QCOMPARE(ValidaEsquemaSepa(f), QString());
}

void TestSepa::identificadores() {
    QVERIFY(IbanValido(kIban));
    QVERIFY(IbanValido("ES91 2100 0418 4502 0005 1332"));
    // The first IBAN with check digits 92 instead of 91. These end the rearranged number, so the
    // remainder modulo 97 becomes 2 instead of the required 1.
    QVERIFY(!IbanValido("ES9221000418450200051332"));
    QVERIFY(IbanValido("FR7630006000011234567890189"));
    // Both lengths, 11 and 8 characters, are accepted; 7 characters, lower case and empty are not.
    QVERIFY(BicValido("CAIXESBBXXX") && BicValido("CAIXESBB"));
    QVERIFY(!BicValido("CAIXESB") && !BicValido("caixesbbxxx") && !BicValido(""));
    QVERIFY(AcreedorValido(banco().BanRef));
    // The same identifier as in banco(), but with 00 in place of the computed check digits.
    QVERIFY(!AcreedorValido("ES00000B12345678"));
    QVERIFY(!AcreedorValido(""));
    // The tax code in identifiers: no country prefix, blanks or separators; capitals.
    QCOMPARE(shell::CodigoFiscalSepa("ES-B12345678"), QString("B12345678"));
    QCOMPARE(shell::CodigoFiscalSepa(" es b.1234-5678 "), QString("B12345678"));
    QCOMPARE(shell::CodigoFiscalSepa("12345678-z"), QString("12345678Z"));
    QCOMPARE(shell::MotivoCodigoFiscalSepa("ES-B12345678"), QString());
    QVERIFY(!shell::MotivoCodigoFiscalSepa("B1234567&").isEmpty());
    QVERIFY(!shell::MotivoCodigoFiscalSepa("").isEmpty());
    // A company stored with the country prefix must still give the bare tax code in the regulatory
    // block, which the B2B scheme makes appear.
    EmpresaSepa conPais = empresa();
    conPais.EmpCIF = "ES-B12345678";
    const QByteArray xml = EscribeSepa(conPais, banco(), datos(false, EsquemaSepa::B2B), {efecto("C1", 10)});
    QVERIFY(xml.contains("<Inf>B12345678</Inf>"));
    QCOMPARE(ValidaEsquemaSepa(xml), QString());
}

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TestSepa)
#include "test_sepa.moc"
