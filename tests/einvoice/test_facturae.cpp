// The FacturaE 3.2 file from explicit records: the value formats and text treatments, the
// byte-exact layout against golden files (encoding, CR LF, blanks), the official schema, the
// totals' identities, and the invoices that are refused with no file.
#include "einvoice/FacturaE.h"
#include "platform/os/EsquemaXml.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>

using namespace einvoice;

namespace {

QString salida() {
    const QString d = QStringLiteral(APP_TEST_OUTPUT_DIR "/einvoice");
    QDir().mkpath(d);
    return d;
}

QVariantMap vendedorJuridico() {
    return {{"EmpCod", "PRUEBA"}, {"EmpTipo", "J"}, {"EmpRes", "R"}, {"EmpCIF", "B12345678"},
            {"EmpRaz", "  SUMINISTROS OFICINA, S.L.  "}, {"EmpNom", "SUMINISTROS OFICINA"},
            {"EmpLibro", "1"}, {"EmpRegistro", "MADRID"}, {"EmpHoja", "M-1234"}, {"EmpFolio", "12"},
            {"EmpSeccion", "8"}, {"EmpTomo", "100"}, {"EmpVar", ""}, {"EmpDom", "CALLE MAYOR, 1"},
            {"EmpPos", "28001"}, {"EmpPob", "MADRID"}, {"EmpPro", "MADRID"}, {"EmpTel", "910000000"},
            {"EmpFax", ""}, {"EmpWeb", "www.ejemplo.es"}, {"EmpMail", "info@ejemplo.es"},
            {"EmpPer", " ANA GARCÍA "}, {"EmpCNAE", "46660"}, {"EmpINE", "28079"}, {"EmpOtros", ""},
            {"EmpBan", "B1"}};
}

QVariantMap vendedorFisico() {
    QVariantMap v = vendedorJuridico();
    v["EmpTipo"] = "F";
    v["EmpCIF"] = "12345678Z";
    v["EmpNombre"] = " JOSÉ ";
    v["EmpApellido1"] = "PEÑA";
    v["EmpApellido2"] = "MUÑOZ";
    return v;
}

QVariantMap cliente(const QString& nombre) {
    return {{"CliCod", "B-12.345/6"}, {"CliNom", nombre}, {"CliRaz", ""}, {"CliDni", "Q2826000H"},
            {"CliPais", "N"}, {"CliUniTra", "L01280796"}, {"CliOrgGes", "L01280796"},
            {"CliOfiCon", "L01280796"}, {"CliDom", "PLAZA DE LA VILLA, 5"}, {"CliPos", "28005"},
            {"CliPob", "MADRID"}, {"CliPro", "MADRID"}, {"CliPagFacE", "04"},
            {"CliIBAN", "ES9121000418450200051332"}, {"CliDomBan", "GRAN VIA 1"},
            {"CliPosBan", "28013"}, {"CliPobBan", "MADRID"}, {"CliProBan", "MADRID"}};
}

QVariantMap banco() {
    return {{"BanCod", "B1"}, {"BanIBAN", "ES7620770024003102575766"}, {"BanDom", "ALCALA 20"},
            {"BanPos", "28014"}, {"BanPob", "MADRID"}, {"BanPro", "MADRID"}};
}

LineaFacturaE linea(const QString& des, const QString& ref, double can, double pre, double dto,
                    double iva) {
    LineaFacturaE l;
    l.HisDes = des;
    l.HisRef = ref;
    l.HisCan = can;
    l.HisPre = pre;
    l.HisDto = dto;
    l.HisImp = RedondeaPar(can * pre * (1 - dto / 100), 2);
    l.HisIva = iva;
    return l;
}

// A legal-entity seller, an invoice of three delivery notes paid by transfer ("04"), a customer
// whose name needs both treatments and whose code needs cleaning for the file name.
DatosFacturaE tresAlbaranes() {
    DatosFacturaE d;
    d.vendedor = vendedorJuridico();
    d.cliente = cliente(QString::fromUtf8("PEÑA & CÍA"));
    d.banco = banco();
    d.factura = {{"FacSer", "A"}, {"FacNum", "   123"}, {"FacFec", QDate(2024, 3, 15)},
                 {"FacCli", "B-12.345/6"}, {"FacBru", 99.50}, {"FacBas1", 99.50},
                 {"FacIva1", 21.0}, {"FacCuoI1", 20.90}, {"FacNet", 120.40}};
    d.CabTex = "EXPEDIENTE 2024/0001 DE SUMINISTROS";
    d.CabSPed = "PED-77";
    DocumentoFacturaE a1{"     1", QDate(2024, 3, 1), {linea("PAPEL A4", "P1", 10, 4.5, 0, 21)}};
    DocumentoFacturaE a2{"     2", QDate(2024, 3, 5),
                         {linea("TONER", "T1", 1, 50, 0, 21), linea("PORTES INCLUIDOS", "", 0, 0, 0, 0)}};
    DocumentoFacturaE a3{"     3", QDate(2024, 3, 9), {linea("GRAPAS", "", 3, 1.5, 0, 21)}};
    a3.lineas[0].HisImp = 4.5;
    d.documentos = {a1, a2, a3};
    d.pago = "30";
    d.vencimientos = {{QDate(2024, 4, 15), 60.20}, {QDate(2024, 5, 15), 60.20}};
    d.lote = IdentificadorLote(d.factura["FacCli"].toString(), "A", "   123");
    return d;
}

// A natural-person seller, a direct invoice paid by direct debit ("02"), VAT in slots 1 and 3,
// a customer name of 60 characters.
DatosFacturaE fisicaDirecta() {
    DatosFacturaE d;
    d.vendedor = vendedorFisico();
    d.cliente = cliente(QString("AYUNTAMIENTO DE VILLANUEVA DEL CAMINO REAL DE LA SIERRA NORTE").left(60));
    d.cliente["CliPagFacE"] = "02";
    d.cliente["CliRaz"] = "AYUNTAMIENTO DE VILLANUEVA";
    d.cliente["CliCod"] = "430";
    d.banco = banco();
    d.factura = {{"FacSer", "F"}, {"FacNum", "     7"}, {"FacFec", QDate(2024, 6, 30)},
                 {"FacCli", "430"}, {"FacBru", 110.0}, {"FacBas1", 100.0}, {"FacIva1", 21.0},
                 {"FacCuoI1", 21.0}, {"FacBas3", 10.0}, {"FacIva3", 4.0}, {"FacCuoI3", 0.40},
                 {"FacNet", 131.40}};
    // 3 x 1.5 less 10 % at 21 % with 4.05 stored, among others.
    LineaFacturaE l1 = linea("ASESORIA", "S1", 1, 95.95, 0, 21);
    LineaFacturaE l2 = linea("GRAPAS", "G1", 3, 1.5, 10, 21);
    l2.HisImp = 4.05;
    LineaFacturaE l3 = linea("LIBRO", "L1", 1, 10, 0, 4);
    d.documentos = {{"     7", QDate(2024, 6, 30), {l1, l2, l3}}};
    d.pago = "CO";
    d.vencimientos = {{QDate(2024, 6, 30), 131.40}};
    d.lote = IdentificadorLote("430", "F", "     7");
    return d;
}

// First base 0 (the first rate has nothing), a 15 % withholding and equivalence surcharge, the
// footer discounts and charges; no payment details (empty payment code).
DatosFacturaE retencionRecargo() {
    DatosFacturaE d = tresAlbaranes();
    d.cliente = cliente("COMERCIAL NORTE");
    d.cliente["CliPais"] = "I";
    d.cliente["CliDni"] = "x1234567l";
    d.factura = {{"FacSer", "B"}, {"FacNum", "    45"}, {"FacFec", QDate(2024, 9, 2)},
                 {"FacCli", "C7"}, {"FacBru", 200.0}, {"FacDto2", 10.0}, {"FacDto3", 5.0},
                 {"FacPor", 12.0}, {"FacGas", 3.0}, {"FacBas1", 0.0}, {"FacIva1", 21.0},
                 {"FacBas2", 200.0}, {"FacIva2", 10.0}, {"FacCuoI2", 20.0}, {"FacRec2", 1.4},
                 {"FacCuoR2", 2.80}, {"FacRetP", 15.0}, {"FacRetI", 30.0}, {"FacNet", 192.80}};
    d.CabTex = "";
    d.CabSPed = "";
    d.documentos = {{"    12", QDate(2024, 8, 30), {linea("SERVICIO MENSUAL", "", 1, 200, 0, 10)}}};
    d.pago = "";
    d.vencimientos = {};
    d.lote = IdentificadorLote("C7", "B", "    45");
    return d;
}

QString leeTexto(const QString& ruta) {
    QFile f(ruta);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(f.readAll());
}

double valor(const QString& xml, const QString& tag, int ocurrencia = 0) {
    const QRegularExpression re("<" + tag + ">([^<]*)</" + tag + ">");
    auto it = re.globalMatch(xml);
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (i == ocurrencia) return m.captured(1).toDouble();
    }
    return qQNaN();
}

// The totals' identity and the instalments, to the cent.
void compruebaIdentidades(const QString& xml) {
    const double antes = valor(xml, "TotalGrossAmountBeforeTaxes");
    const double imp = valor(xml, "TotalTaxOutputs");
    const double ret = valor(xml, "TotalTaxesWithheld");
    const double total = valor(xml, "InvoiceTotal");
    QCOMPARE(qRound64((antes + imp - ret) * 100), qRound64(total * 100));
    const QRegularExpression re("<InstallmentAmount>([^<]*)</InstallmentAmount>");
    double suma = 0;
    int n = 0;
    for (auto it = re.globalMatch(xml); it.hasNext(); ++n) suma += it.next().captured(1).toDouble();
    if (n) QCOMPARE(qRound64(suma * 100), qRound64(valor(xml, "TotalExecutableAmount") * 100));
}

}  // namespace

class TestFacturaE : public QObject {
    Q_OBJECT
private slots:
    void formatos_data() {
        QTest::addColumn<double>("valor");
        QTest::addColumn<int>("decimales");
        QTest::addColumn<QString>("texto");
        QTest::newRow("-0.5") << -0.5 << 2 << "-0.50";
        QTest::newRow("0.004") << 0.004 << 2 << "0.00";
        QTest::newRow("-0.004") << -0.004 << 2 << "0.00";
        QTest::newRow("21") << 21.0 << 2 << "21.00";
        QTest::newRow("1234.5") << 1234.5 << 2 << "1234.50";
        QTest::newRow("0.005 4") << 0.005 << 4 << "0.0050";
        QTest::newRow("1.9999999 6") << 1.9999999 << 6 << "2.000000";
        QTest::newRow("0") << 0.0 << 6 << "0.000000";
        QTest::newRow("half even down") << 0.125 << 2 << "0.12";
        QTest::newRow("half even up") << 0.135 << 2 << "0.14";
        QTest::newRow("2.675 noise") << 2.675 << 2 << "2.68";
        QTest::newRow("large") << 123456789.126 << 2 << "123456789.13";
    }
    void formatos() {
        QFETCH(double, valor);
        QFETCH(int, decimales);
        QFETCH(QString, texto);
        QCOMPARE(FormatoImporte(valor, decimales), texto);
    }

    void textos() {
        QCOMPARE(LimpiaTextoXml(QString::fromUtf8("PEÑA & CÍA")), QString("PENA   CIA"));
        QCOMPARE(TextoXmlPlano(QString::fromUtf8("PEÑA & CÍA")), QString::fromUtf8("PEÑA   CÍA"));
        QCOMPARE(LimpiaTextoXml(QString::fromUtf8("1ºª<a>'b\"ü")), QString::fromUtf8("1   a  b\"ü"));
        // control characters and characters ISO-8859-1 cannot hold, length kept
        QCOMPARE(TextoXmlPlano(QString::fromUtf8("A\tB\x01" "C€őŁ")), QString("A B C o "));
        QCOMPARE(CodigoParaFichero("B-12.345/6"), QString("B123456"));
        QCOMPARE(IdentificadorLote("B-12.345/6", "A", "   123"), QString("B123456-A   123"));
        QCOMPARE(CodigoParaFichero("a(b)c\\d:e*f?g<h>i|j"), QString("abcdefghij"));
        for (const char* f : {"12345678Z", "X1234567L", "y1234567l", "Z1234567R", "k1234567", "L123", "M123"})
            QCOMPARE(TipoPersona(f), QString("F"));
        for (const char* j : {"B12345678", "Q2826000H", "", "A1"}) QCOMPARE(TipoPersona(j), QString("J"));
    }

    void golden_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("fichero");
        QTest::newRow("tres albaranes") << 0 << "B123456-A   123.XML";
        QTest::newRow("fisica directa") << 1 << "430-F     7.XML";
        QTest::newRow("retencion recargo") << 2 << "C7-B    45.XML";
    }
    void golden() {
        QFETCH(int, caso);
        QFETCH(QString, fichero);
        const DatosFacturaE d = caso == 0 ? tresAlbaranes() : caso == 1 ? fisicaDirecta() : retencionRecargo();
        QCOMPARE(d.lote + ".XML", fichero);
        const QString ruta = salida() + "/" + fichero;
        QFile::remove(ruta);
        QString error;
        QVERIFY2(EscribeFacturaE(d, ruta, &error), qPrintable(error));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QString esperado = QStringLiteral(APP_SOURCE_DIR "/tests/einvoice/golden/") + fichero;
        if (qEnvironmentVariableIsSet("FACTURAE_REGENERA")) {
            QFile g(esperado);
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write(bytes);
        }
        QFile g(esperado);
        QVERIFY2(g.open(QIODevice::ReadOnly), qPrintable(esperado));
        QCOMPARE(bytes, g.readAll());
        // every line ends CR LF, the last one too, and nothing but ISO-8859-1 bytes
        QVERIFY(bytes.endsWith("</fe:Facturae>\r\n"));
        QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
        compruebaIdentidades(QString::fromLatin1(bytes));
        // the official tool agrees, with the shipped schema
        QProcess x;
        x.start("xmllint", {"--noout", "--nonet", "--schema",
                            QStringLiteral(APP_SOURCE_DIR "/data/xsd/Facturaev3_2.xsd"), ruta});
        QVERIFY(x.waitForFinished(30000));
        QVERIFY2(x.exitCode() == 0, x.readAllStandardError().constData());
    }

    // The parts of the layout that the golden files hold, checked by value.
    void contenido() {
        const QString a = QString::fromLatin1(ConstruyeFacturaE(tresAlbaranes(), nullptr));
        QVERIFY(a.contains(QString::fromUtf8("      <Name>PENA   CIA</Name>\r\n")));
        QVERIFY(a.contains(QString::fromUtf8("     <CorporateName>PEÑA   CÍA</CorporateName>\r\n")));
        QCOMPARE(a.count("<DeliveryNoteNumber>"), 4);
        QVERIFY(a.contains("<DeliveryNoteDate>2024-03-05</DeliveryNoteDate>"));
        QVERIFY(a.contains("<AccountToBeCredited>"));
        QCOMPARE(a.count("<Installment>"), 2);
        QVERIFY(a.contains("<ArticleCode>SIN REFERENCIA</ArticleCode>"));
        QVERIFY(a.contains("     <CorporateName>SUMINISTROS OFICINA, S.L.</CorporateName>"));

        const QString b = QString::fromLatin1(ConstruyeFacturaE(fisicaDirecta(), nullptr));
        QVERIFY(b.contains("<Individual>") && !b.contains("<RegistrationData>"));
        QVERIFY(b.contains("<Name>JOSE</Name>"));
        QCOMPARE(b.count("\n      <TaxRate>"), 2);  // slots 1 and 3 only, side by side
        QVERIFY(b.contains("<TradeName>AYUNTAMIENTO DE VILLANUEVA DEL CAMINO RE</TradeName>"));
        QVERIFY(b.contains("<AccountToBeDebited>"));
        for (const char* v : {"<Quantity>3.00</Quantity>", "<UnitPriceWithoutTax>1.500000</UnitPriceWithoutTax>",
                              "<TotalCost>4.500000</TotalCost>", "<DiscountRate>10.0000</DiscountRate>",
                              "<DiscountAmount>0.450000</DiscountAmount>", "<GrossAmount>4.050000</GrossAmount>",
                              "<TaxRate>21.00</TaxRate>", "<TotalAmount>4.05</TotalAmount>",
                              "<TotalAmount>0.85</TotalAmount>"})
            QVERIFY2(b.contains(v), v);

        const QString c = QString::fromLatin1(ConstruyeFacturaE(retencionRecargo(), nullptr));
        QVERIFY(c.contains("<ResidenceTypeCode>U</ResidenceTypeCode>"));
        QVERIFY(c.contains("<PersonTypeCode>F</PersonTypeCode>"));
        QCOMPARE(c.count("\n      <TaxTypeCode>01</TaxTypeCode>"), 1);  // the empty first slot is left out
        QVERIFY(c.contains("<EquivalenceSurcharge>1.40</EquivalenceSurcharge>"));
        QVERIFY(c.contains("<TotalTaxesWithheld>30.00</TotalTaxesWithheld>"));
        QVERIFY(!c.contains("<PaymentDetails>"));
    }

    // Invoices that cannot make a valid file: a message naming the field, no file.
    void rechazos_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("CliPais vacio") << "CliPais" << "" << "origen";
        QTest::newRow("CliPais otro") << "CliPais" << "X" << "origen";
        QTest::newRow("CliDni vacio") << "CliDni" << "" << "C.I.F./N.I.F.";
        QTest::newRow("CliPos 280") << "CliPos" << "280" << "Código Postal del cliente";
        QTest::newRow("EmpPos") << "EmpPos" << "2800A" << "Código Postal de la empresa";
        QTest::newRow("EmpCNAE letras") << "EmpCNAE" << "ABCDE" << "CNAE";
        QTest::newRow("FacNet") << "FacNet" << "100" << "no cuadran";
        QTest::newRow("vencimientos") << "AuxImp" << "" << "vencimientos";
        QTest::newRow("sin lineas") << "lineas" << "" << "líneas";
        QTest::newRow("medio de pago") << "CliPagFacE" << "" << "esquema";
        QTest::newRow("sin vendedor") << "vendedor" << "" << "";
    }
    void rechazos() {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(QString, mensaje);
        DatosFacturaE d = tresAlbaranes();
        if (campo.startsWith("Cli")) d.cliente[campo] = valor;
        else if (campo.startsWith("Emp")) d.vendedor[campo] = valor;
        else if (campo == "FacNet") d.factura[campo] = valor.toDouble();
        else if (campo == "AuxImp") d.vencimientos.removeLast();
        else if (campo == "lineas") for (auto& doc : d.documentos) doc.lineas.clear();
        else if (campo == "vendedor") d.vendedor.clear();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("F.XML");
        QString error;
        QVERIFY(!EscribeFacturaE(d, ruta, &error));
        QVERIFY2(error.contains(mensaje), qPrintable(error));
        QVERIFY(!QFile::exists(ruta));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A run killed at any point leaves every file whole and valid, or absent.
    void muerteEnCualquierPunto() {
        QTemporaryDir dir;
        std::srand(12345);
        for (int vuelta = 0; vuelta < 12; ++vuelta) {
            QProcess hijo;
            hijo.start(QCoreApplication::applicationFilePath(), {"--escribe", dir.path()});
            QVERIFY(hijo.waitForStarted());
            QTest::qWait(150 + std::rand() % 400);
            ::kill(pid_t(hijo.processId()), SIGKILL);
            QVERIFY(hijo.waitForFinished());
            for (const QString& f : QDir(dir.path()).entryList({"*.XML"}, QDir::Files)) {
                QFile x(dir.filePath(f));
                QVERIFY(x.open(QIODevice::ReadOnly));
                const QByteArray b = x.readAll();
                QVERIFY2(b.endsWith("</fe:Facturae>\r\n"), qPrintable(f));
                QCOMPARE(os::ValidaEsquemaXml(b, os::kEsquemaFacturaE), QString());
            }
        }
        QVERIFY(!QDir(dir.path()).entryList({"*.XML"}, QDir::Files).isEmpty());
    }

    // An earlier file of the same invoice is replaced only by a whole one.
    void reemplazo() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("F.XML");
        QString error;
        QVERIFY(EscribeFacturaE(tresAlbaranes(), ruta, &error));
        const QString antes = leeTexto(ruta);
        DatosFacturaE mala = tresAlbaranes();
        mala.cliente["CliDni"] = "";
        QVERIFY(!EscribeFacturaE(mala, ruta, &error));
        QCOMPARE(leeTexto(ruta), antes);
        QCOMPARE(os::ValidaEsquemaXml(antes.toLatin1(), os::kEsquemaFacturaE), QString());
    }
};

int main(int argc, char** argv) {
    // The child of the kill test: writes files one after another until it is killed.
    if (argc >= 3 && QByteArray(argv[1]) == "--escribe") {
        QCoreApplication app(argc, argv);
        const QString dir = QString::fromLocal8Bit(argv[2]);
        for (int i = 0;; ++i) {
            DatosFacturaE d = i % 2 ? fisicaDirecta() : tresAlbaranes();
            // Bigger files take longer to write: more chances to be killed inside one.
            for (int k = 0; k < 200; ++k) d.documentos[0].lineas.append(d.documentos[0].lineas[0]);
            QString error;
            EscribeFacturaE(d, QString("%1/F%2.XML").arg(dir).arg(i % 7), &error);
        }
    }
    QCoreApplication app(argc, argv);
    TestFacturaE t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_facturae.moc"
