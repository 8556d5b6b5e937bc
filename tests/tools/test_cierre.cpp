// The year-end close on a real company: the new company's row, balances, openings and carried
// documents; the old company marked and otherwise unchanged; the carry-over files; the checks
// that refuse before anything is written; a failure at each step leaving no trace, and a close
// stopped after the marker finished by a second one.

#include <QtTest>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/os/CodePage.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"
#include "tools/Cierre.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recuperacion.h"

using namespace tools;

namespace {

db::Sesion& ses() { return db::sesion(); }

QVariant valorEn(const dao::Database& base, const QString& sql, const QVariantList& p = {}) {
    dao::Recordset q = base.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return q.eof() ? QVariant() : q.value(0);
}
QVariant valor(const QString& sql, const QVariantList& p = {}) {
    return valorEn(ses().dbEmpresa, sql, p);
}
double num(const QString& sql, const QVariantList& p = {}) { return valor(sql, p).toDouble(); }

void asegura(const EmpresaPrueba& e, const QString& tabla, const QVariantMap& c) {
    try {
        e.fila(tabla, c);
    } catch (const dao::DaoError& err) {
        if (err.number() != dao::err::DuplicateKey) throw;
        if (dao::Recordset* rs = db::RecordsetDeTabla(tabla)) rs->cancelUpdate();
    }
}

// A digest of every row of every table of `base` but those named.
QByteArray huella(const dao::Database& base, const QStringList& fuera) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString& t : base.tableNames()) {
        if (fuera.contains(t, Qt::CaseInsensitive)) continue;
        dao::Recordset q = base.openRecordset("SELECT * FROM " + t, {}, dao::RecordsetType::Snapshot);
        h.addData(t.toUtf8());
        for (; !q.eof(); q.moveNext())
            for (int i = 0; i < q.fieldCount(); ++i) h.addData(q.value(i).toString().toUtf8() + '|');
    }
    return h.result();
}

// The old company's database file, opened beside the session.
dao::Database abreOtra(const EmpresaPrueba& e, const QString& codigo) {
    return dao::Database::open(e.carpetaDatos() + "/" + codigo + "/gesvornw.mdb", false, false,
                               db::ConexionEmpresa());
}

const QString kTexto = QString::fromUtf8("ÁLVAREZ, Nº 3 \"ª\"");
const QString kTextoLeido = QString::fromUtf8("ÁLVAREZ  Nº 3 \"ª\"");

// A company with a year of figures and documents: customer C1 with odd halves in its sales,
// article A1 with a stock of -5, article A2 (serial-numbered) with stock, an open delivery note
// 17 of series A (its line dated before the header) and an invoiced one, a customer order, two
// invoices (one of a deleted customer), a supplier invoice, a collection, a special warehouse.
void llena(const EmpresaPrueba& e) {
    asegura(e, "Operario", {{"OpeCod", "OP1"}, {"OpeNom", "ANA"}});
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    ses().dbEmpresa.execute("UPDATE Series SET SerAlb = '    17', SerPCli = '     5', "
                            "SerFac = '    44' WHERE SerCod = 'A'");
    e.cliente("C1", kTexto, {{"CliVen1", 0.125}, {"CliVen2", 0.375}, {"CliCos3", 7.0},
                             {"CliRie1A", 50.0}});
    e.proveedor("P1", "PROVEEDOR", {{"ProVen4", 12.345}});
    e.articulo("A1", "TORNILLO", 1.5, {}, "01");
    e.articulo("A2", "MOTOR", 100, {{"ArtMat", 1}}, "01");
    ses().dbEmpresa.execute("UPDATE Almacen SET AlmSAct = -5, AlmPreM = 2, AlmUE1 = 3, AlmPS2 = 0.125 "
                            "WHERE AlmCod = '01' AND AlmArt = 'A1'");
    ses().dbEmpresa.execute("UPDATE Almacen SET AlmSAct = 10, AlmPreM = 60, AlmPreU = -1, "
                            "AlmSPenS = 4 WHERE AlmCod = '01' AND AlmArt = 'A2'");
    e.fila("Almacen", {{"AlmCod", "@REGUL"}, {"AlmArt", "A1"}, {"AlmSAct", 3.0}});
    const QDate dia(2023, 6, 10);
    auto cab = [&](const char* def, const char* est, const char* num) {
        e.fila("Cabece", {{"CabTip", "C"}, {"CabDef", def}, {"CabEst", est}, {"CabSer", "A"},
                          {"CabPer", "C1"}, {"CabNum", num}, {"CabFec", dia}, {"CabTex", kTexto},
                          {"CabFac", "    44"}});
    };
    auto lin = [&](const char* def, const char* est, const char* num, const char* ref, double can,
                   QDate f, const char* mat = "") {
        e.fila("Histo", {{"HisTip", "C"}, {"HisDef", def}, {"HisEst", est}, {"HisLin", "ALB"},
                         {"HisTLin", "1"}, {"HisTMov", "SF"}, {"HisSer", "A"}, {"HisPer", "C1"},
                         {"HisDoc1", "X"}, {"HisDoc2", num}, {"HisDoc3", "Y"}, {"HisFec", f},
                         {"HisAlm", "01"}, {"HisRef", ref}, {"HisCan", can}, {"HisPre", 60.0},
                         {"HisImp", can * 60}, {"HisMed", 50.0}, {"HisMat", mat},
                         {"HisDes", kTexto}});
    };
    cab("A", "A", "    17");
    lin("A", "A", "    17", "A2", 2, dia.addDays(-3));  // dated before its header
    lin("A", "A", "    17", "A2", 1, dia, "M1");       // serial line travelling with its note
    cab("A", "F", "    16");                            // invoiced: stays behind
    lin("A", "F", "    16", "A2", 1, dia, "M2");        // its open serial line: CieMatri
    cab("P", "P", "     5");                            // customer order
    e.fila("Histo", {{"HisTip", "C"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PCL"},
                     {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "A"}, {"HisPer", "C1"},
                     {"HisDoc2", "     5"}, {"HisFec", dia}, {"HisAlm", "01"}, {"HisRef", "A2"},
                     {"HisCan", 3.0}, {"HisPre", 60.0}, {"HisImp", 180.0}});
    e.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "    44"}, {"FacCli", "C1"},
                     {"FacFec", dia}, {"FacNet", 100.0}});
    e.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "    45"}, {"FacCli", "CX"},
                     {"FacFec", dia}, {"FacNet", 5.0}});
    e.fila("Factu", {{"FacTip", "P"}, {"FacSer", "A"}, {"FacNum", "    46"}, {"FacCli", "P1"},
                     {"FacFec", dia}});
    e.fila("Cobros", {{"CobSer", "A"}, {"CobCli", "C1"}, {"CobFac", "    44"}});
}

DatosCierre datos(const QString& destino = "NUEVA") {
    DatosCierre d;
    d.fecha = "31/12/23";
    d.ano = "2023";
    d.destino = destino;
    d.operario = "op1";
    const bool c[6] = {true, true, false, false, true, true};
    std::copy(c, c + 6, d.casillas);
    return d;
}

bool cierra(const DatosCierre& d, QString* error) {
    ProcesoLargo p;
    if (!p.tomaExclusiva()) {
        *error = "exclusiva";
        return false;
    }
    const bool ok = EjecutaCierre(d, p, {}, error);
    if (!ok) p.liberaExclusiva();
    return ok;
}

struct Punto {
    explicit Punto(const char* donde) {
        PuntoDeCierre() = [donde = QByteArray(donde)](const char* n) {
            if (donde == n) throw dao::DaoError(3000, "corte en " + QString::fromLatin1(n));
        };
    }
    ~Punto() { PuntoDeCierre() = nullptr; }
};

}  // namespace

class TestCierre : public QObject {
    Q_OBJECT
private slots:
    void cierreCompleto();
    void rechazosAntesDeEscribir();
    void falloEnCadaPasoNoDejaRastro_data();
    void falloEnCadaPasoNoDejaRastro();
    void cierreCortadoTrasLaMarcaSeTermina();
    void saldosYAperturaSinDocumentos();
    void empresaExistenteSeReemplaza();
};

void TestCierre::cierreCompleto() {
    EmpresaPrueba e;
    ScriptedMsgBox cajas;
    llena(e);
    ses().dbEmpresas.execute("DELETE FROM FacturaE WHERE EmpCod = 'PRUEBA' OR EmpCod = 'NUEVA'");
    ses().dbEmpresas.execute("INSERT INTO FacturaE (EmpCod, EmpRaz, EmpCIF) VALUES ('PRUEBA', 'PRUEBA S.L.', 'B12345678')");
    const QByteArray antes = huella(ses().dbEmpresa, {"FactuAnu", "LisErr"});
    const double histoAntes = num("SELECT COUNT(*) FROM Histo");
    QString error;
    QVERIFY2(cierra(datos(), &error), qPrintable(error));

    // The new company in use, with its row copied a year on.
    QCOMPARE(ses().EmpresaActual, QString("NUEVA"));
    QVERIFY(ses().RutaBaseEmpresa.endsWith("/NUEVA/gesvornw.mdb"));
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT EmpAno FROM Empresas WHERE EmpCod = 'NUEVA'").toString(),
             QString("2024"));
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT EmpNomFile FROM Empresas WHERE EmpCod = 'NUEVA'").toString(),
             QString("NUEVA\\DOCUMENTOS"));
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT EmpNom FROM Empresas WHERE EmpCod = 'NUEVA'"),
             valorEn(ses().dbEmpresas, "SELECT EmpNom FROM Empresas WHERE EmpCod = 'PRUEBA'"));
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT EmpRaz || EmpCIF FROM FacturaE WHERE EmpCod = 'NUEVA'").toString(),
             QString("PRUEBA S.L.B12345678"));
    QVERIFY(QFileInfo(e.carpetaDatos() + "/NUEVA/DOCUMENTOS").isDir());
    QVERIFY(!QFile::exists(e.carpetaDatos() + "/NUEVA/Cierre.origen"));
    QVERIFY(QDir(e.carpetaDatos()).entryList({".cierre*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

    // Yearly balances rounded half to even; blocks zeroed.
    QCOMPARE(num("SELECT SalVen1 FROM SalAnu WHERE SalAno='2023' AND SalPre='C' AND SalCod='C1'"), 0.12);
    QCOMPARE(num("SELECT SalVen2 FROM SalAnu WHERE SalAno='2023' AND SalPre='C' AND SalCod='C1'"), 0.38);
    QCOMPARE(num("SELECT SalCos3 FROM SalAnu WHERE SalAno='2023' AND SalPre='C' AND SalCod='C1'"), 7.0);
    QCOMPARE(num("SELECT SalVen4 FROM SalAnu WHERE SalAno='2023' AND SalPre='P' AND SalCod='P1'"), 12.34);  // 12.345 is stored just below the half
    QCOMPARE(num("SELECT SalIS2 FROM SalAnuRef WHERE SalRAno='2023' AND SalRPre='A' AND SalRAlm='01' "
                 "AND SalRArt='A1'"), 0.125);  // stock figures not rounded
    QCOMPARE(num("SELECT COUNT(*) FROM SalAnuRef WHERE SalRAlm = '@REGUL'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@REGUL'"), 0.0);
    QCOMPARE(num("SELECT CliVen1 + CliVen2 + CliCos3 FROM Clientes WHERE CliCod='C1'"), 0.0);
    // The risk of pending orders holds only the carried order again.
    QCOMPARE(num("SELECT CliRie1A FROM Clientes WHERE CliCod='C1'"), 180.0);
    QCOMPARE(num("SELECT ProVen4 FROM Prove WHERE ProCod='P1'"), 0.0);

    // Stock: -5 carried as the initial stock, the year starting at 0.
    QCOMPARE(num("SELECT AlmSIni FROM Almacen WHERE AlmCod='01' AND AlmArt='A1'"), -5.0);
    QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmCod='01' AND AlmArt='A1'"), 0.0);
    QCOMPARE(num("SELECT AlmUE1 FROM Almacen WHERE AlmCod='01' AND AlmArt='A1'"), 0.0);
    dao::Recordset ap = ses().dbEmpresa.openRecordset(
        "SELECT * FROM Histo WHERE HisTMov = 'A ' AND HisRef = 'A1'", {}, dao::RecordsetType::Snapshot);
    QVERIFY(!ap.eof());
    QCOMPARE(ap.value("HisCan").toDouble(), -5.0);
    QCOMPARE(ap.value("HisImp").toDouble(), -10.0);
    QCOMPARE(ap.value("HisAct").toDouble(), 0.0);
    QCOMPARE(ap.value("HisFec").toDate(), QDate(2024, 1, 1));
    QCOMPARE(ap.value("HisPer").toString(), QString("OP1"));
    QCOMPARE(ap.value("HisDes").toString(), QString("TORNILLO"));

    // Carried documents: note 17 with both lines (the one dated before its header too) and the
    // order; the invoiced note left behind; the note's counter raised; its lines posted.
    QCOMPARE(num("SELECT COUNT(*) FROM Cabece"), 2.0);
    QCOMPARE(valor("SELECT CabTex FROM Cabece WHERE CabDef = 'A'").toString(), kTextoLeido);
    QCOMPARE(valor("SELECT CabFac FROM Cabece WHERE CabDef = 'A'").toString(), QString());
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisDoc2 = '    17'"), 2.0);
    QCOMPARE(valor("SELECT HisDes FROM Histo WHERE HisDoc2 = '    17' AND HisMat = 'M1'").toString(),
             kTextoLeido);
    QCOMPARE(valor("SELECT HisDoc1 || '|' || HisDoc3 FROM Histo WHERE HisDoc2 = '    17' AND HisMat = 'M1'")
                 .toString(), QString("|"));
    QCOMPARE(valor("SELECT SerAlb FROM Series WHERE SerCod = 'A'").toString(), QString("    18"));
    QCOMPARE(valor("SELECT SerPCli FROM Series WHERE SerCod = 'A'").toString(), QString("     6"));
    QCOMPARE(valor("SELECT SerFac FROM Series WHERE SerCod = 'A'").toString(), QString("     1"));
    // Stock of A2: 10 carried, the note's 3 units out in June, the order pending.
    QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmCod='01' AND AlmArt='A2'"), 7.0);
    QCOMPARE(num("SELECT AlmUS6 FROM Almacen WHERE AlmCod='01' AND AlmArt='A2'"), 3.0);
    QCOMPARE(num("SELECT AlmSPenS FROM Almacen WHERE AlmCod='01' AND AlmArt='A2'"), 3.0);
    QCOMPARE(num("SELECT AlmPreU FROM Almacen WHERE AlmCod='01' AND AlmArt='A2'"), 0.0);
    // The open serial line of the invoiced note, without its document.
    QCOMPARE(valor("SELECT HisTex FROM Histo WHERE HisMat = 'M2'").toString(), QString("CIERRE"));
    QCOMPARE(valor("SELECT HisDoc2 FROM Histo WHERE HisMat = 'M2'").toString(), QString());
    // Histo: openings and carried lines only.
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisTMov <> 'A '"), 4.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisAlm = 'CIERRE'"), 0.0);
    for (const char* t : {"Cobros", "Factu", "EmiFac", "Recibos", "Liquida"})
        QCOMPARE(num(QString("SELECT COUNT(*) FROM %1").arg(t)), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM FactuAnu WHERE FacAnuEmpre = 'PRUEBA'"), 2.0);

    // A recovery right after the close keeps the carried negative stock as the close left it.
    {
        ProcesoLargo p;
        QVERIFY(ReconstruyeFicheros(p));
    }
    QCOMPARE(num("SELECT AlmSIni FROM Almacen WHERE AlmCod='01' AND AlmArt='A1'"), -5.0);
    QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmCod='01' AND AlmArt='A1'"), 0.0);

    // The old company: its marker and its invoice index; everything else as it was.
    dao::Database vieja = abreOtra(e, "PRUEBA");
    QCOMPARE(valorEn(vieja, "SELECT COUNT(*) FROM Histo WHERE HisAlm = 'CIERRE' AND "
                            "HisRef = 'ANUALGESTI.VORN' AND HisTMov = 'CI'").toInt(), 1);
    QCOMPARE(valorEn(vieja, "SELECT COUNT(*) FROM Histo").toDouble(), histoAntes + 1);
    vieja.execute("DELETE FROM Histo WHERE HisAlm = 'CIERRE'");
    QCOMPARE(huella(vieja, {"FactuAnu", "LisErr"}), antes);
    QCOMPARE(valorEn(vieja, "SELECT FacAnuCliNom FROM FactuAnu WHERE FacAnuCli = 'CX'").toString(),
             QString("CLIENTE NO EXISTE"));
    QCOMPARE(valorEn(vieja, "SELECT COUNT(*) FROM FactuAnu WHERE FacAnuTip <> 'C'").toInt(), 0);
    vieja.close();

    // The carry-over files: Windows-1252, CR LF, "C," and "L," records, commas blanked.
    const QString salida = QString(APP_TEST_OUTPUT_DIR) + "/tools/";
    QDir().mkpath(salida);
    // Byte for byte as the golden files (Windows-1252, CR LF).
    for (const char* f : {"CieAlba.@@@", "CiePCli.@@@", "CieMatri.@@@"}) {
        QFile::remove(salida + f);
        QVERIFY(QFile::copy(e.carpetaDatos() + "/" + f, salida + f));
        QFile hecho(salida + f), oro(QString(APP_SOURCE_DIR) + "/tests/tools/golden/" + f);
        QVERIFY(hecho.open(QIODevice::ReadOnly) && oro.open(QIODevice::ReadOnly));
        QVERIFY2(hecho.readAll() == oro.readAll(), f);
    }
    QFile alba(e.carpetaDatos() + "/CieAlba.@@@");
    QVERIFY(alba.open(QIODevice::ReadOnly));
    const QByteArray bytes = alba.readAll();
    const QList<QByteArray> lineas = bytes.split('\n');
    QCOMPARE(lineas.size(), 4);  // header, two lines, the end after the last CR LF
    QVERIFY(lineas[0].startsWith("C,C,A,A,C1        ,") || lineas[0].startsWith("C,C,A,A,C1,"));
    QVERIFY(lineas[1].startsWith("L,") && lineas[2].startsWith("L,"));
    QVERIFY(lineas[0].endsWith(",\r") && lineas[2].endsWith(",\r"));
    QVERIFY(bytes.contains(os::aWindows1252(kTextoLeido)));
    QCOMPARE(lineas[0].count(','), 1 + 29);  // prefix and one per field after the first of 30
    {
        // The file read as Windows-1252 by another tool gives the texts back.
        QProcess iconv;
        iconv.start("iconv", {"-f", "WINDOWS-1252", "-t", "UTF-8", alba.fileName()});
        QVERIFY(iconv.waitForFinished(30000));
        QCOMPARE(iconv.exitCode(), 0);
        const QString texto = QString::fromUtf8(iconv.readAllStandardOutput());
        QVERIFY(texto.contains(kTextoLeido));
        QCOMPARE(texto.count("\r\n"), 3);
    }
    QVERIFY(!QFile::exists(e.carpetaDatos() + "/CiePPro.@@@"));  // nothing pending
    QFile matri(e.carpetaDatos() + "/CieMatri.@@@");
    QVERIFY(matri.open(QIODevice::ReadOnly));
    const QByteArray m = matri.readAll();
    QCOMPARE(m.count('\n'), 1);
    QVERIFY(m.contains(",M2"));
    QVERIFY(m.startsWith("L,C,A,F,ALB,1,SF,A,C1,,,,,"));
}

void TestCierre::rechazosAntesDeEscribir() {
    EmpresaPrueba e;
    ScriptedMsgBox cajas;
    llena(e);
    e.fila("SalAnu", {{"SalAno", "2022"}, {"SalPre", "C"}, {"SalCod", "C1"}});
    e.fila("SalAnuRef", {{"SalRAno", "2021"}, {"SalRPre", "A"}, {"SalRAlm", "01"}, {"SalRArt", "A1"}});
    QDir().mkpath(e.carpetaDatos() + "/OCUPADA");
    const QByteArray antes = huella(ses().dbEmpresa, {"LisErr"});
    struct Caso { const char* nombre; std::function<void(DatosCierre&)> cambia; const char* mensaje; };
    const QList<Caso> casos{
        {"año con saldos", [](DatosCierre& d) { d.ano = "2022"; }, "Ya existen saldos anuales del año 2022"},
        {"año de referencias", [](DatosCierre& d) { d.ano = "2021"; }, "Ya existen saldos anuales del año 2021"},
        {"fecha", [](DatosCierre& d) { d.fecha = "31/02/24"; }, "FECHA INCORRECTA"},
        {"año corto", [](DatosCierre& d) { d.ano = "23"; }, "cuatro cifras"},
        {"ruta", [](DatosCierre& d) { d.destino = "../X"; }, "sólo admite letras"},
        {"blancos", [](DatosCierre& d) { d.destino = "A B"; }, "sólo admite letras"},
        {"carpeta ajena", [](DatosCierre& d) { d.destino = "OCUPADA"; }, "sólo admite letras"},
        {"la misma", [](DatosCierre& d) { d.destino = "prueba"; }, "no puede ser la misma"},
        {"operario", [](DatosCierre& d) { d.operario = "NADIE"; }, "No existe el operario NADIE"},
    };
    for (const Caso& c : casos) {
        DatosCierre d = datos();
        c.cambia(d);
        QString error;
        QVERIFY2(!cierra(d, &error), c.nombre);
        QVERIFY2(error.contains(QString::fromUtf8(c.mensaje)), qPrintable(QString(c.nombre) + ": " + error));
    }
    // A user in another company of the installation.
    QVERIFY(QDir().mkpath(e.carpetaDatos() + "/OTRA"));
    QVERIFY(QFile::copy(ses().RutaBaseEmpresa, e.carpetaDatos() + "/OTRA/gesvornw.mdb"));
    {
        dao::Database emp = ses().dbEmpresas;
        emp.execute("INSERT INTO Empresas (EmpCod, EmpNom, EmpAno) VALUES ('OTRA', 'OTRA', '2023')");
    }
    dao::Database otro = abreOtra(e, "OTRA");
    QString error;
    QVERIFY(!cierra(datos(), &error));
    QVERIFY2(error.contains("Hay usuarios trabajando en la empresa OTRA"), qPrintable(error));
    otro.close();

    // Nothing written anywhere.
    QCOMPARE(ses().EmpresaActual, QString("PRUEBA"));
    QCOMPARE(huella(ses().dbEmpresa, {"LisErr"}), antes);
    QVERIFY(!QFile::exists(e.carpetaDatos() + "/CieAlba.@@@"));
    QVERIFY(!QFile::exists(e.carpetaDatos() + "/NUEVA"));
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT COUNT(*) FROM Empresas WHERE EmpCod = 'NUEVA'").toInt(), 0);
    QVERIFY(ses().rsClientes.isOpen());
}

void TestCierre::falloEnCadaPasoNoDejaRastro_data() {
    QTest::addColumn<QString>("punto");
    for (const char* p : {"inicio", "facturas", "ficheros", "copia", "tablas", "saldos", "apertura",
                          "recarga", "completa", "colocada"})
        QTest::newRow(p) << QString(p);
}

void TestCierre::falloEnCadaPasoNoDejaRastro() {
    QFETCH(QString, punto);
    EmpresaPrueba e;
    ScriptedMsgBox cajas;
    llena(e);
    const QByteArray antes = huella(ses().dbEmpresa, {"FactuAnu", "LisErr"});
    QString error;
    {
        Punto corte(punto.toLatin1().constData());
        QVERIFY(!cierra(datos(), &error));
    }
    QVERIFY2(error.contains("corte en " + punto), qPrintable(error));
    // The old company open and in use, unmarked, as it was; no new company anywhere.
    QCOMPARE(ses().EmpresaActual, QString("PRUEBA"));
    QVERIFY(ses().rsHisto.isOpen());
    QVERIFY(!db::EjercicioCerrado());
    QCOMPARE(huella(ses().dbEmpresa, {"FactuAnu", "LisErr"}), antes);
    QVERIFY(!dao::Workspace::isHeldExclusively(ses().RutaBaseEmpresa));
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT COUNT(*) FROM Empresas WHERE EmpCod = 'NUEVA'").toInt(), 0);
    QVERIFY(QDir(e.carpetaDatos()).entryList({".cierre*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    QVERIFY(!QFile::exists(e.carpetaDatos() + "/NUEVA"));
    // A close after it goes through (a folder left by the cut is taken over).
    QVERIFY2(cierra(datos(), &error), qPrintable(error));
    QCOMPARE(ses().EmpresaActual, QString("NUEVA"));
}

void TestCierre::cierreCortadoTrasLaMarcaSeTermina() {
    EmpresaPrueba e;
    ScriptedMsgBox cajas;
    llena(e);
    QString error;
    {
        Punto corte("marca");
        QVERIFY(!cierra(datos(), &error));
    }
    QVERIFY2(error.contains("Desea continuar con el cierre"), qPrintable(error));
    // Closed, not listed; the folder waiting.
    QCOMPARE(ses().EmpresaActual, QString("PRUEBA"));
    QVERIFY(db::EjercicioCerrado());
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT COUNT(*) FROM Empresas WHERE EmpCod = 'NUEVA'").toInt(), 0);
    QVERIFY(QFile::exists(e.carpetaDatos() + "/NUEVA/Cierre.origen"));
    // The second close finishes the job: a second marker, the invoice index replaced.
    QVERIFY2(cierra(datos(), &error), qPrintable(error));
    QCOMPARE(ses().EmpresaActual, QString("NUEVA"));
    QCOMPARE(num("SELECT COUNT(*) FROM FactuAnu WHERE FacAnuEmpre = 'PRUEBA'"), 2.0);
    dao::Database vieja = abreOtra(e, "PRUEBA");
    QCOMPARE(valorEn(vieja, "SELECT COUNT(*) FROM Histo WHERE HisAlm = 'CIERRE'").toInt(), 2);
    QCOMPARE(valorEn(vieja, "SELECT COUNT(*) FROM FactuAnu").toInt(), 2);
}

void TestCierre::saldosYAperturaSinDocumentos() {
    EmpresaPrueba e;
    ScriptedMsgBox cajas;
    llena(e);
    e.fila("Articulo", {{"ArtCod", "B1"}, {"ArtNom", "SIN ALMACEN"}});
    e.fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "BORRADO"}, {"AlmSAct", 4.0}});
    e.fila("Agentes", {{"AgeCod", "G1"}, {"AgeNom", "AGENTE"}, {"AgeVen1", 1.005}, {"AgeComI12", 2.5},
                       {"AgeObj1", 9.0}});
    DatosCierre d = datos("SIGUE");
    for (bool& c : d.casillas) c = false;
    QString error;
    QVERIFY2(cierra(d, &error), qPrintable(error));
    // No files, no documents: only openings, one per stock row whose article exists.
    QCOMPARE(num("SELECT COUNT(*) FROM Cabece"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisTMov <> 'A '"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisRef = 'BORRADO'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Histo"), num("SELECT COUNT(*) FROM Almacen WHERE AlmArt IN "
                                                    "(SELECT ArtCod FROM Articulo)"));
    QCOMPARE(num("SELECT SalUE1 FROM SalAnuRef WHERE SalRPre='G' AND SalRAlm='G1' AND SalRArt='G1'"), 1.0);
    QCOMPARE(num("SELECT SalIS12 FROM SalAnuRef WHERE SalRPre='G' AND SalRAlm='G1'"), 2.5);
    QCOMPARE(num("SELECT AgeVen1 + AgeComI12 FROM Agentes WHERE AgeCod='G1'"), 0.0);
    QCOMPARE(num("SELECT AgeObj1 FROM Agentes WHERE AgeCod='G1'"), 9.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Series WHERE SerAlb <> '     1' OR SerRec <> '     1'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Iva WHERE IvaBasI <> 0 OR IvaCuoR <> 0"), 0.0);
}

void TestCierre::empresaExistenteSeReemplaza() {
    EmpresaPrueba e;
    ScriptedMsgBox cajas;
    llena(e);
    // A company of the installation whose data the close writes over (its row stays).
    QVERIFY(QDir().mkpath(e.carpetaDatos() + "/OTRA"));
    QVERIFY(QFile::copy(ses().RutaBaseEmpresa, e.carpetaDatos() + "/OTRA/gesvornw.mdb"));
    ses().dbEmpresas.execute("INSERT INTO Empresas (EmpCod, EmpNom, EmpAno) VALUES ('OTRA', 'LA OTRA', '2030')");
    QString error;
    QVERIFY2(cierra(datos("OTRA"), &error), qPrintable(error));
    QCOMPARE(ses().EmpresaActual, QString("OTRA"));
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT EmpNom || EmpAno FROM Empresas WHERE EmpCod = 'OTRA'").toString(),
             QString("LA OTRA2030"));
    QCOMPARE(valorEn(ses().dbEmpresas, "SELECT COUNT(*) FROM Empresas WHERE EmpCod = 'OTRA'").toInt(), 1);
    QCOMPARE(num("SELECT COUNT(*) FROM SalAnu WHERE SalAno = '2023' AND SalCod = 'C1'"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Cabece"), 2.0);
    QVERIFY(QFileInfo(e.carpetaDatos() + "/OTRA/DOCUMENTOS").isDir());
    QVERIFY(!QFile::exists(e.carpetaDatos() + "/OTRA/Cierre.origen"));
}

QTEST_MAIN(TestCierre)
#include "test_cierre.moc"
