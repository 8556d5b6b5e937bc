// Invoice PDFs in the company's documents folder and their marks in the invoice registers:
// the file name, the PDF of this user's print row only, the posted invoice's row or the
// placeholder of an invoice not posted yet, the sent mark, and a failed export that keeps the
// earlier PDF and marks nothing.

#include <QtTest>

#include "engine/FacturaPDF.h"
#include "platform/os/Clock.h"
#include "support/EmpresaPrueba.h"
#include "support/PdfTools.h"

using namespace engine;

namespace {

const QDate kFecha(2025, 3, 4);

// An invoice of customer `cliente`, series A, number 12, made from delivery note 27, in the
// print buffer of the signed-on user (and, with other figures, of another user).
void facturaEnBuffer(EmpresaPrueba& emp, const QString& cliente)
{
    emp.cliente(cliente, "FERRETERÍA GARCÍA, S.L.", {{"CliDni", "B50123456"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    emp.fila("Cabece", {{"CabTip", "C"}, {"CabEst", "F"}, {"CabDef", "A"}, {"CabPer", cliente},
                        {"CabNum", "    27"}, {"CabFec", kFecha}, {"CabSer", "A"}, {"CabFac", "    12"}});
    emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "F"}, {"HisSer", "A"}, {"HisPer", cliente},
                       {"HisDoc2", "    27"}, {"HisFec", kFecha}, {"HisTLin", "1"}, {"HisRef", "TOR-M8"},
                       {"HisDes", "Tornillo hexagonal M8"}, {"HisCan", 12.0}, {"HisPre", 8.45}, {"HisImp", 101.40}});
    QVariantMap aux = {{"AuxUsu", db::sesion().UsuarioActual}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxEst", "F"},
                       {"AuxSer", "A"}, {"AuxPer", cliente}, {"AuxNum", "    27"}, {"AuxFac", "    12"},
                       {"AuxFec", kFecha}, {"AuxFecF", kFecha}, {"AuxPag", "R3060"}, {"AuxBru", 101.40},
                       {"AuxBas1", 101.40}, {"AuxIva1", 21.0}, {"AuxCuo1", 21.29}, {"AuxNet", 122.69},
                       {"AuxEmpNom", "EMPRESA DE PRUEBAS"}};
    emp.fila("CabAux", aux);
    aux["AuxUsu"] = "OTRO";
    aux["AuxNet"] = 999.99;
    emp.fila("CabAux", aux);
}

void documento(const QString& programa)
{
    auto& s = db::sesion();
    s.TipoDocumento = "C";
    s.ClaseDocumento = "A";
    s.SerieDocumento = "A";
    s.ProgramaActivo = programa;
}

QVariantMap registro(EmpresaPrueba& emp, const QString& tipo, const QString& cliente)
{
    dao::Recordset rs = emp.base().openRecordset(
        "SELECT FacDocum, FacEnv, FacEnvFec, FacEst, FacPro, FacCob, FacFec, FacPag, FacCta FROM Factu "
        "WHERE FacTip = ? AND FacSer = 'A' AND FacNum = '    12' AND FacCli = ?",
        {tipo, cliente});
    QVariantMap m;
    if (rs.eof())
        return m;
    for (const char* c : {"FacDocum", "FacEnv", "FacEnvFec", "FacEst", "FacPro", "FacCob", "FacFec", "FacPag", "FacCta"})
        m[c] = rs[c].value();
    rs.moveNext();
    m["duplicada"] = !rs.eof();
    return m;
}

QString contenido(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

}  // namespace

class TestFacturaPDF : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { os::fijaReloj(QDateTime()); }

    void fileNames()
    {
        QCOMPARE(CodigoParaFichero("C-1/2.A(3)\\4:5*6?7<8>9|"), QStringLiteral("C12A3456789"));
        QCOMPARE(NombreFacturaPDF("F-01/B", "A", "    12"), QStringLiteral("FAC-F01B-A    12.PDF"));
    }

    // A posted invoice: the PDF holds this user's invoice only, the register row records it and
    // a print (not a sending) clears an earlier sent mark; while sending it sets it.
    void postedInvoice()
    {
        EmpresaPrueba emp;
        facturaEnBuffer(emp, "C-001/B");
        emp.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "    12"}, {"FacCli", "C-001/B"},
                           {"FacEst", "Z"}, {"FacEnv", true}, {"FacEnvFec", "01/03/25 ANA"}});
        documento("PFACTU");
        os::fijaReloj(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        QString error;
        QCOMPARE(GeneraFacturaPDF("C-001/B", "    12", "    27", "normal.fac", &error), ResultadoPDF::Hecho);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString ruta = emp.carpetaEmpresa() + "/DOCUMENTOS/FAC-C001B-A    12.PDF";
        QCOMPARE(db::sesion().RutaFichero, ruta);
        QCOMPARE(db::sesion().NombreFichero, QStringLiteral("PRUEBA\\DOCUMENTOS\\FAC-C001B-A    12.PDF"));
        const QString txt = pdftools::text(ruta);
        QVERIFY2(txt.contains("122,69"), qPrintable(txt));
        QVERIFY(txt.contains("Tornillo hexagonal M8"));
        QVERIFY(!txt.contains("999,99"));
        QVariantMap r = registro(emp, "C", "C-001/B");
        QCOMPARE(r["FacDocum"].toString(), QStringLiteral("FAC-C001B-A    12.PDF"));
        QCOMPARE(r["FacEnv"].toBool(), false);
        QCOMPARE(r["FacEnvFec"].toString(), QString());
        QVERIFY(registro(emp, "E", "C-001/B").isEmpty());

        db::sesion().EnviandoCorreo = true;
        QVERIFY(MarcaFacturaEnviada(&error));
        db::sesion().EnviandoCorreo = false;
        r = registro(emp, "C", "C-001/B");
        QCOMPARE(r["FacEnv"].toBool(), true);
        QCOMPARE(r["FacEnvFec"].toString(), QStringLiteral("10/03/25 VUDEDU"));
        // Nothing is left behind in the folder but the PDF.
        QCOMPARE(QDir(emp.carpetaEmpresa() + "/DOCUMENTOS").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"FAC-C001B-A    12.PDF"});
    }

    // An invoice not posted yet: the run's options record the name on the placeholder row,
    // created once and then edited; the invoice editors' options write nothing.
    void notPostedYet_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<bool>("marca");
        QTest::newRow("invoicing run") << "PFACTU" << true;
        QTest::newRow("reprint") << "PREPFAC" << true;
        QTest::newRow("note with invoice") << "PALBAFAC" << false;
        QTest::newRow("direct invoice") << "PFACDIR" << false;
        QTest::newRow("reverse charge") << "PFACISP" << false;
    }
    void notPostedYet()
    {
        QFETCH(QString, programa);
        QFETCH(bool, marca);
        EmpresaPrueba emp;
        facturaEnBuffer(emp, "C001");
        documento(programa);
        QString error;
        for (int vez = 0; vez < 2; ++vez)
            QCOMPARE(GeneraFacturaPDF("C001", "    12", "    27", "Normal.Fac", &error), ResultadoPDF::Hecho);
        QVERIFY(QFile::exists(emp.carpetaEmpresa() + "/DOCUMENTOS/FAC-C001-A    12.PDF"));
        const QVariantMap e = registro(emp, "E", "C001");
        QVERIFY(registro(emp, "C", "C001").isEmpty());
        if (!marca) {
            QVERIFY(e.isEmpty());
            return;
        }
        QCOMPARE(e["FacDocum"].toString(), QStringLiteral("FAC-C001-A    12.PDF"));
        QCOMPARE(e["FacEst"].toString(), QStringLiteral("F"));
        QCOMPARE(e["FacPro"].toString(), QStringLiteral("A"));
        QCOMPARE(e["FacCob"].toString(), QStringLiteral("I"));
        QCOMPARE(e["FacPag"].toString(), QStringLiteral("R3060"));
        QCOMPARE(e["FacFec"].toDate(), kFecha);
        QCOMPARE(e["FacCta"].toString(), QString());
        QCOMPARE(e["duplicada"].toBool(), false);
    }

    // No print row of that document for this user (another user's only): no file, no mark.
    void withoutPrintRow()
    {
        EmpresaPrueba emp;
        facturaEnBuffer(emp, "C001");
        documento("PFACTU");
        db::sesion().SerieDocumento = "B";
        QString error;
        QCOMPARE(GeneraFacturaPDF("C001", "    12", "    27", "Normal.Fac", &error), ResultadoPDF::SinDocumento);
        db::sesion().SerieDocumento = "A";
        db::sesion().UsuarioActual = "NADIE";
        QCOMPARE(GeneraFacturaPDF("C001", "    12", "    27", "Normal.Fac", &error), ResultadoPDF::SinDocumento);
        QVERIFY(QDir(emp.carpetaEmpresa() + "/DOCUMENTOS").entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(registro(emp, "E", "C001").isEmpty());
    }

    // A failed export keeps the earlier PDF whole and leaves the register as it was.
    void failedExportKeepsTheOldFile()
    {
        EmpresaPrueba emp;
        facturaEnBuffer(emp, "C001");
        emp.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "    12"}, {"FacCli", "C001"},
                           {"FacEst", "Z"}, {"FacDocum", "FAC-C001-A    12.PDF"}, {"FacEnv", true},
                           {"FacEnvFec", "01/03/25 ANA"}});
        documento("PFACTU");
        const QString ruta = emp.carpetaEmpresa() + "/DOCUMENTOS/FAC-C001-A    12.PDF";
        {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 la factura enviada el 1 de marzo");
        }
        QString error;
        QCOMPARE(GeneraFacturaPDF("C001", "    12", "    27", "NoHay.Fac", &error), ResultadoPDF::Fallo);
        QVERIFY(error.contains("no se encuentra"));
        // A model that reads a table the database does not have.
        QFile roto(emp.carpetaDatos() + "/Modelos/Roto.Fac");
        QVERIFY(roto.open(QIODevice::WriteOnly));
        roto.write("<report><table name=\"CabAux\"/><table name=\"NoExiste\" join=\"left\" "
                   "on=\"{CabAux.AuxPer} = {NoExiste.Cod}\"/></report>");
        roto.close();
        QCOMPARE(GeneraFacturaPDF("C001", "    12", "    27", "Roto.Fac", &error), ResultadoPDF::Fallo);
        QVERIFY2(error.contains("NoExiste"), qPrintable(error));
        QCOMPARE(contenido(ruta), QStringLiteral("%PDF-1.4 la factura enviada el 1 de marzo"));
        QCOMPARE(QDir(emp.carpetaEmpresa() + "/DOCUMENTOS").entryList(QDir::Files | QDir::Hidden).size(), 1);
        const QVariantMap r = registro(emp, "C", "C001");
        QCOMPARE(r["FacEnv"].toBool(), true);
        QCOMPARE(r["FacEnvFec"].toString(), QStringLiteral("01/03/25 ANA"));

        // Without the documents folder: the reason, nothing written.
        QVERIFY(QDir(emp.carpetaEmpresa() + "/DOCUMENTOS").removeRecursively());
        QCOMPARE(GeneraFacturaPDF("C001", "    12", "    27", "Normal.Fac", &error), ResultadoPDF::Fallo);
        QVERIFY2(error.contains("carpeta de documentos"), qPrintable(error));
        QCOMPARE(registro(emp, "C", "C001")["FacEnv"].toBool(), true);
    }

    void pastYearInvoiceSent()
    {
        EmpresaPrueba emp;
        emp.fila("FactuAnu", {{"FacAnuTip", "C"}, {"FacAnuCli", "C.01"}, {"FacAnuSer", "A"},
                              {"FacAnuNum", "     5"}, {"FacAnuEmpre", "PRU23"}});
        emp.fila("FactuAnu", {{"FacAnuTip", "C"}, {"FacAnuCli", "C02"}, {"FacAnuSer", "A"}, {"FacAnuNum", ""}});
        os::fijaReloj(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        dao::Recordset& rs = db::sesion().rsFactuAnu;
        rs.moveFirst();
        QVERIFY(MarcaFacAnuEnviada());
        QCOMPARE(rs["FacAnuDocum"].toString(), QStringLiteral("FAC-C01-A     5.PDF"));
        QCOMPARE(rs["FacAnuEnv"].toBool(), true);
        QCOMPARE(rs["FacAnuEnvFec"].toString(), QStringLiteral("10/03/25 VUDEDU"));
        rs.moveNext();
        QVERIFY(MarcaFacAnuEnviada());
        QCOMPARE(rs["FacAnuEnv"].toBool(), false);
        QCOMPARE(rs["FacAnuDocum"].toString(), QString());
    }
};

QTEST_MAIN(TestFacturaPDF)
#include "test_facturapdf.moc"
