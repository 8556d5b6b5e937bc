// The accounting posting files: the lines of company, register and collection rows checked
// byte for byte against golden files, the field encodings, and the appends that stand or fall
// with their posting: rolled back with it, finished after a workstation died half-way, never
// interleaved between two workstations.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/FicherosPendientes.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/FicheroContable.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/os/Paths.h"
#include "support/EmpresaPrueba.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

QByteArray golden(const char* nombre) {
    QFile f(QStringLiteral(APP_SOURCE_DIR "/tests/engine/datos/contable/") + nombre);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing golden file %s", nombre);
    return f.readAll();
}

// Shows where two byte strings first differ.
QString primeraDiferencia(const QByteArray& a, const QByteArray& b) {
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return QStringLiteral("first difference at byte %1:\n got: %2\nwant: %3")
        .arg(i)
        .arg(QString::fromLatin1(a.mid(std::max(0, i - 30), 60).toPercentEncoding(" ,./:-\\")),
             QString::fromLatin1(b.mid(std::max(0, i - 30), 60).toPercentEncoding(" ,./:-\\")));
}

#define COMPARA_BYTES(real, esperado)                                                              \
    QVERIFY2((real) == (esperado), qPrintable(primeraDiferencia((real), (esperado))))

FilaContable filaDe(const QString& tabla, qint64 id, const char* clave) {
    dao::Recordset rs = baseEmpresa().openTable(tabla);
    rs.setIndex(clave);
    rs.seek(dao::SeekOp::Equal, {id});
    return FilaContable::desde(rs);
}

ParametrosContables parametros() {
    ParametrosContables p;
    p.Cartera = "CART01";
    p.Diario = "DIA1";
    p.FechaCon = "31/03/24";
    return p;
}

QByteArray leeFichero(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A collection row and its line, appended within one posting.
void contabilizaUnCobro(int n, const QString& marca) {
    dao::Recordset& rs = tabla(db::sesion().rsCobros, "Cobros");
    rs.setBookmark(db::AnadeFila(rs, {{"CobCli", marca}, {"CobSer", "A"}, {"CobFac", QString::number(n)},
                                      {"CobImp", double(n)}, {"CobEst", "Z"}}));
    DatosLineaContable d;
    d.programa = "PFACDIR";
    d.parametros = parametros();
    AnotaFicheroContable(FicheroEfectos("0001"), ExportaRegistroContable(FilaContable::desde(rs), d));
}

void preparaCarpeta(const QString& datos) {
    QDir().mkpath(datos + "/CONTA");
    db::sesion().CarpetaDatos = datos;
    db::sesion().EmpresaActual = "0001";
}

// The child workstation: posts `n` collections, one transaction each, stopping itself dead
// at the point named (see db::prueba::ponPuntoDeParada), or before the commit ("antes").
int hijo(const QString& ruta, const QString& datos, const QString& parada, int n,
         const QString& marca, qint64 salida) {
    EmpresaMotor empresa(ruta);
    preparaCarpeta(datos);
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    if (parada == "escritura-mitad") {
        // Dies half-way through writing its lines (into the twin beside the posting file).
        db::prueba::ponPuntoDeParada([&](const char* punto) {
            if (qstrcmp(punto, "escritura") != 0) return;
            QFile f(datos + "/CONTA/.0001.EFE.gemelo");
            f.open(QIODevice::Append);
            f.write("TELVAR,,,99,HALF");
            f.flush();
            ::raise(SIGKILL);
        });
    } else if (!parada.isEmpty() && parada != "antes") {
        db::prueba::ponPuntoDeParada([parada](const char* punto) {
            if (parada == QLatin1String(punto)) ::raise(SIGKILL);
        });
    }
    for (int i = 1; i <= n; ++i) {
        const bool ok = ContabilizaConFicheros([&] {
            contabilizaUnCobro(i, marca);
            if (parada == "antes") ::raise(SIGKILL);
        });
        if (!ok) return 2;
    }
    return 0;
}

constexpr int kPorLote = 25;

// One posting of kPorLote collections whose lines carry the batch mark `lote`.
bool contabilizaLote(const QString& lote) {
    return ContabilizaConFicheros([&] {
        for (int i = 1; i <= kPorLote; ++i) contabilizaUnCobro(i, lote);
    });
}

// Why the text of a posting file is not made of whole batches of kPorLote whole lines ("" when
// it is).
QString loteCortado(const QByteArray& texto) {
    if (texto.isEmpty()) return {};
    if (!texto.endsWith("\r\n")) return "ends inside a line: " + QString::fromLatin1(texto.right(40));
    static const QRegularExpression forma("^TELVAR,,,\\d+,([A-Z0-9]+),,A,\\d+,.*,CART01,DIA1,31/03/24,\r$");
    QMap<QString, int> porLote;
    QList<QByteArray> lineas = texto.split('\n');
    lineas.removeLast();
    for (const QByteArray& l : lineas) {
        const auto m = forma.match(QString::fromLatin1(l));
        if (!m.hasMatch()) return "a line cut: " + QString::fromLatin1(l);
        ++porLote[m.captured(1)];
    }
    for (auto it = porLote.cbegin(); it != porLote.cend(); ++it)
        if (it.value() != kPorLote) return QString("batch %1 with %2 lines").arg(it.key()).arg(it.value());
    return {};
}

// A workstation posting batch after batch until it is killed; it also stops itself dead at a
// point of the append now and then.
int hijoLotes(const QString& ruta, const QString& datos, int semilla) {
    EmpresaMotor empresa(ruta);
    preparaCarpeta(datos);
    QRandomGenerator azar{quint32(semilla)};
    db::prueba::ponPuntoDeParada([&](const char* punto) {
        if (qstrcmp(punto, "confirmado") != 0 && azar.bounded(40) == 0) ::raise(SIGKILL);
    });
    for (int n = 1;; ++n)
        if (!contabilizaLote(QString("S%1L%2").arg(semilla).arg(n))) return 2;
}

// A workstation whose disk takes only a few more bytes: the file cannot grow by a batch.
int hijoLimite(const QString& ruta, const QString& datos) {
    EmpresaMotor empresa(ruta);
    preparaCarpeta(datos);
    ::signal(SIGXFSZ, SIG_IGN);
    const qint64 tamano = QFileInfo(datos + "/CONTA/0001.EFE").size();
    struct rlimit limite {rlim_t(tamano + 200), rlim_t(tamano + 200)};
    if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) return 3;
    return contabilizaLote("LLENO") ? 0 : 2;
}

QProcess* lanzaHijo(QObject* padre, const QStringList& argumentos) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QCoreApplication::applicationFilePath(), QStringList{"--hijo"} + argumentos);
    return p;
}

} // namespace

class TestFicheroContable : public QObject {
    Q_OBJECT
private slots:
    void numeros_data();
    void numeros();
    void numerosComoElTextoDeSusCifras();
    void valoresNulos();
    void lineaDeEmpresa();
    void lineasDeFactura();
    void lineasDeCobro();
    void colasSinComasNiSaltos_data();
    void colasSinComasNiSaltos();
    void nombresDeFichero();
    void anotacionSigueALaTransaccion();
    void lineasPendientesByteAByte();
    void ficheroNoEscribibleDeshaceLaContabilizacion();
    void trabajadorMuertoSeCompletaAlAbrir_data();
    void trabajadorMuertoSeCompletaAlAbrir();
    void dosPuestosNoMezclanLineas();
    void laAperturaCompletaLoPendiente();
    void discoLlenoNoCortaLineas();
    void cortesAlAzarDejanLotesEnteros();
    void lectorAbiertoLeeElFicheroEntero();
};

void TestFicheroContable::numeros_data() {
    QTest::addColumn<double>("valor");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("texto");
    const int d = int(dao::FieldType::Double), s = int(dao::FieldType::Single),
              l = int(dao::FieldType::Long);
    QTest::newRow("1234,5") << 1234.5 << d << "1234.5";
    QTest::newRow("minus twelve and a quarter") << -12.25 << d << "-12.25";
    QTest::newRow("zero") << 0.0 << d << "0";
    QTest::newRow("whole") << 100.0 << d << "100";
    QTest::newRow("no exponent for large") << 1e20 << d << "100000000000000000000";
    QTest::newRow("no exponent for small") << 0.000012 << d << "0.000012";
    QTest::newRow("15 digits of a double") << 1.0 / 3 << d << "0.333333333333333";
    QTest::newRow("binary residue dropped") << 0.1 + 0.2 << d << "0.3";
    QTest::newRow("7 digits of a single") << 1.0 / 3 << s << "0.3333333";
    QTest::newRow("single 15.1") << 15.1 << s << "15.1";
    QTest::newRow("long") << 42.0 << l << "42";
    QTest::newRow("negative long rounded half away") << -42.5 << l << "-43";
    QTest::newRow("long of a fraction") << 0.4 << l << "0";
    QTest::newRow("negative fraction") << -0.5 << d << "-0.5";
    QTest::newRow("negative small") << -0.000012 << d << "-0.000012";
    QTest::newRow("zeros inside the digits") << 1002.0005 << d << "1002.0005";
    QTest::newRow("single past its digits") << 123456789.0 << s << "123456800";
    QTest::newRow("smallest plain of the short form") << 0.0001 << d << "0.0001";
    QTest::newRow("below it") << 0.00001 << d << "0.00001";
    QTest::newRow("rounded up into the short form") << 0.000099999999999999999 << d << "0.0001";
    QTest::newRow("largest plain of the short form") << 999999999999999.0 << d << "999999999999999";
    QTest::newRow("rounded up past it") << 9999999999999999.0 << d << "10000000000000000";
    QTest::newRow("a tie at the 16th digit, to even") << 123456789012345.5 << d << "123456789012346";
    QTest::newRow("another tie, to even") << 123456789012344.5 << d << "123456789012344";
    QTest::newRow("single at its limit") << 1234567.0 << s << "1234567";
    QTest::newRow("single past it, rounded") << 12345678.0 << s << "12345680";
    QTest::newRow("single small") << 0.00012345678 << s << "0.0001234568";
}

namespace {
// The digits of "%.*e" moved around their point: how the numbers of the lines were written
// before they were taken from the shorter form where it has no exponent.
QString decimalDeSusCifras(double valor, int digitos) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digitos - 1, valor);
    const char* p = buf;
    QString r;
    if (*p == '-') {
        r += QLatin1Char('-');
        ++p;
    }
    QString cifras;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') cifras += QLatin1Char(*p);
    const int punto = 1 + std::atoi(p + 1);
    QString entera, fraccion;
    if (punto <= 0) {
        entera = QStringLiteral("0");
        fraccion = QString(-punto, QLatin1Char('0')) + cifras;
    } else {
        entera = cifras.left(punto).leftJustified(punto, QLatin1Char('0'));
        fraccion = cifras.mid(punto);
    }
    while (fraccion.endsWith(QLatin1Char('0'))) fraccion.chop(1);
    r += entera;
    if (!fraccion.isEmpty()) r += QLatin1Char('.') + fraccion;
    return r == QLatin1String("-0") ? QStringLiteral("0") : r;
}
} // namespace

void TestFicheroContable::numerosComoElTextoDeSusCifras() {
    // Amounts of every size and of many digits, doubles and singles, as the digits of their
    // exponent form would write them: random values from 1e-9 to 1e18, whole and cent amounts,
    // and halves that tie at the last digit kept.
    QRandomGenerator azar(20240331);
    QList<double> valores;
    for (int i = 0; i < 20000; ++i) {
        const double escala = std::pow(10.0, azar.bounded(-9, 19));
        const double x = azar.generateDouble() * escala;
        valores << x << -x << std::round(x) << std::round(x * 100) / 100 << std::floor(x) + 0.5;
    }
    for (const double x : std::as_const(valores)) {
        if (x == 0) continue;
        QCOMPARE(TextoNumeroContable(x, dao::FieldType::Double), decimalDeSusCifras(x, 15));
        QCOMPARE(TextoNumeroContable(x, dao::FieldType::Single), decimalDeSusCifras(double(float(x)), 7));
    }
}

void TestFicheroContable::numeros() {
    QFETCH(double, valor);
    QFETCH(int, tipo);
    QFETCH(QString, texto);
    QCOMPARE(TextoNumeroContable(valor, dao::FieldType(tipo)), texto);
}

void TestFicheroContable::valoresNulos() {
    // Null values never stop a line: numbers "0", dates "00/00/00", flags "N", texts empty.
    FilaContable f;
    f.tabla = "Cobros";
    f.nombres = {"IdCob", "CobCli", "CobFec", "CobMar", "CobImp", "CobTip", "CobSEPA", "CobRem"};
    f.tipos = {dao::FieldType::Long, dao::FieldType::Text,    dao::FieldType::Date,
               dao::FieldType::Boolean, dao::FieldType::Double, dao::FieldType::Text,
               dao::FieldType::Text, dao::FieldType::Text};
    for (int i = 0; i < f.nombres.size(); ++i)
        f.valores << QVariant();
    QCOMPARE(ExportaRegistroContable(f, {}), QByteArray("TELVAR,,,0,,00/00/00,N,0,\r\n"));
    f.pon("CobMar", false);
    f.pon("CobFec", QDate(2024, 12, 31));
    QCOMPARE(ExportaRegistroContable(f, {}), QByteArray("TELVAR,,,0,,31/12/24,N,0,\r\n"));
    // Commas and line breaks of a text field become blanks; days, months and years take two digits.
    f.pon("CobCli", "A,B\r\nC");
    f.pon("CobFec", QDate(2005, 1, 2));
    QCOMPARE(ExportaRegistroContable(f, {}), QByteArray("TELVAR,,,0,A B  C,02/01/05,N,0,\r\n"));
}

void TestFicheroContable::lineaDeEmpresa() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("Empresas.mdb");
    db::CreaBaseDatos(ruta, db::BaseDatos::Empresas);
    dao::Database base = dao::Database::open(ruta);
    dao::Recordset rs = base.openTable("Empresas");
    rs.setBookmark(db::AnadeFila(
        rs, {{"EmpCod", "0001"}, {"EmpNom", "VORN, S.A."}, {"EmpCIF", "B12345678"},
             {"EmpEmpC", "XX"}, {"EmpCanD", "2"}, {"EmpPreD", "3"}, {"EmpImpD", "2"},
             {"EmpEuro", 166.386}, {"EmpIvaPor", "21"}, {"EmpCtaV", "70000000"},
             {"EmpConta", "0007"}, {"EmpRete", true}, {"EmpAno", "2024"},
             {"EmpNomFile", "0001\\DOCUMENTOS"}}));
    COMPARA_BYTES(ExportaRegistroContable(FilaContable::desde(rs), {}), golden("empresa.txt"));
}

void TestFicheroContable::lineasDeFactura() {
    EmpresaMotor empresa;
    QVariantMap c{{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "    15"},
                  {"FacFec", QDate(2024, 3, 15)}, {"FacCli", "C1"}, {"FacCta", "43000001"},
                  {"FacPag", "30,60"}, {"FacEst", "Z"}, {"FacPro", "A"}, {"FacCob", "I"},
                  {"FacBru", 1234.5}, {"FacDto3", 12.345678901234567}, {"FacBas1", 1000.0},
                  {"FacBas2", 234.5}, {"FacIva1", 21.0}, {"FacIva2", 10.0}, {"FacCuoI1", 210.0},
                  {"FacCuoI2", 23.45}, {"FacNet", 1467.95}, {"FacRetP", 15.1},
                  {"FacRetI", -12.25}, {"FacNetP", 1455.7}, {"FacISP", ""},
                  {"FacDocum", "FAC-C1-A    15.PDF"}, {"FacBas4", 50.0}, {"FacIva4", 4.0},
                  {"FacCuoI4", 2.0}, {"FacRec4", 0.5}, {"FacCuoR4", 0.25}};
    const qint64 id = empresa.alta("Factu", c);
    const qint64 idR = empresa.alta(
        "Factu", {{"FacTip", "R"}, {"FacSer", "A"}, {"FacNum", "    15"}, {"FacFec", QDate(2024, 3, 15)},
                  {"FacCli", "C1"}, {"FacCta", "47510000"}, {"FacEst", "Z"}, {"FacPro", "A"},
                  {"FacCob", "I"}, {"FacBru", -12.25}});

    DatosLineaContable d;
    d.parametros = parametros();
    d.cliente.CliNom = "PEÑA, S.L.";
    d.cliente.CliDom = "C/ MAYOR, 1";
    d.cliente.CliPob = "MADRID";
    d.cliente.CliPro = "MADRID";
    d.cliente.CliPos = "28001";
    d.cliente.CliDni = "B87654321";
    d.cliente.CliPais = "N";
    d.cliente.CliCriterio = "N";
    d.CarpetaDatos = "/datos";
    d.EmpNomFile = "0001\\DOCUMENTOS";

    // The caller prepares the customer row as "C" and leaves FacDto2 Null.
    FilaContable fila = filaDe("Factu", id, "IdFacKey");
    fila.pon("FacPro", "C");
    fila.pon("FacDto2", QVariant());
    QByteArray lineas = ExportaRegistroContable(fila, d);
    fila.pon("FacDocum", "");
    lineas += ExportaRegistroContable(fila, d);
    COMPARA_BYTES(lineas, golden("factura_cliente.txt"));

    // Another row carries no customer part, with the posting date typed or the invoice date.
    fila = filaDe("Factu", idR, "IdFacKey");
    fila.pon("FacPro", "F");
    lineas = ExportaRegistroContable(fila, d);
    d.parametros.FechaFactura = true;
    lineas += ExportaRegistroContable(fila, d);
    COMPARA_BYTES(lineas, golden("factura_retencion.txt"));
}

void TestFicheroContable::lineasDeCobro() {
    EmpresaMotor empresa;
    const qint64 id = empresa.alta(
        "Cobros", {{"CobCli", "C1"}, {"CobSer", "A"}, {"CobFac", "     7"},
                   {"CobFec", QDate(2024, 3, 15)}, {"CobNet", 1234.5}, {"CobRec", "    12"},
                   {"CobVto", QDate(2024, 4, 15)}, {"CobImp", -12.25}, {"CobEst", "I"},
                   {"CobMar", true}, {"CobTip", "C"}, {"CobSEPA", "CORE"}, {"CobRem", "REM-1"}});
    const FilaContable fila = filaDe("Cobros", id, "IdCobKey");
    QByteArray lineas;
    for (const char* c : {"PFACDIR", "PACTUALI", "PCONEFE", "PCONEFE-vto", "PCONREME",
                          "PCONREME-vto", "PDEVEFE", "PCOBROS"}) {
        const QString caso = QString::fromLatin1(c);
        DatosLineaContable d;
        d.programa = caso.section('-', 0, 0);
        d.parametros = parametros();
        d.parametros.FechaFactura = caso.endsWith("-vto");
        d.cliente.CliCta = "43000001";
        d.BanCta = "5720001";
        lineas += ExportaRegistroContable(fila, d);
    }
    COMPARA_BYTES(lineas, golden("cobros.txt"));

    // A comma in a value written as it stands would shift the columns: it is dropped.
    DatosLineaContable d;
    d.programa = "PFACDIR";
    d.parametros = parametros();
    d.parametros.Diario = "D,1";
    d.cliente.CliCta = "430,1";
    const QByteArray l = ExportaRegistroContable(fila, d);
    QVERIFY2(l.startsWith("TELVAR,4301,,1,C1,"), l.constData());
    QVERIFY2(l.endsWith(",CART01,D1,31/03/24,\r\n"), l.constData());
}

void TestFicheroContable::colasSinComasNiSaltos_data() {
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("texto");    // in every text the line's tail takes
    QTest::addColumn<QByteArray>("linea");
    // Positional fields take their commas and line breaks as blanks; the tail drops commas.
    QTest::newRow("register row") << "Factu" << "" << "X,\r\nY"
        << QByteArray("C,X   Y,0,0,0,X  Y,X  Y,X  Y,X  Y,X  Y,X  Y,X  Y,X  Y,X  Y,0,0,0,X  Y,X  Y,"
                      ",,,,,,,,,,\r\n");
    QTest::newRow("register row, commas only") << "Factu" << "" << ",A,,B,"
        << QByteArray("C, A  B ,0,0,0,AB,AB,AB,AB,AB,AB,AB,AB,AB,0,0,0,AB,AB,,,,,,,,,,,\r\n");
    QTest::newRow("collection, collections run") << "Cobros" << "PCONEFE" << "\nZ,1\r"
        << QByteArray("TELVAR, Z1 , Z1 ,C,0, Z 1 , Z1 , Z1 , Z1 ,\r\n");
    QTest::newRow("collection, remittance run") << "Cobros" << "PCONREME" << "R,\n"
        << QByteArray("TELVAR,R ,R ,C,0,R  ,R ,R ,R ,R \r\n");
    QTest::newRow("collection, returned") << "Cobros" << "PDEVEFE" << "D\r\n"
        << QByteArray("TELVAR,D  ,D  ,C,0,D  ,D  ,D  ,D  ,D  \r\n");
    QTest::newRow("collection, no tail of its own") << "Cobros" << "PCOBROS" << "A,B"
        << QByteArray("TELVAR,AB,AB,C,0,A B,\r\n");
}

void TestFicheroContable::colasSinComasNiSaltos() {
    // The tail's texts (parameters, customer, bank account, the row's own texts written by
    // name) lose their commas and take their line breaks as blanks, like the row's fields.
    QFETCH(QString, tabla);
    QFETCH(QString, programa);
    QFETCH(QString, texto);
    QFETCH(QByteArray, linea);
    FilaContable f;
    f.tabla = tabla;
    DatosLineaContable d;
    d.programa = programa;
    d.parametros.Cartera = d.parametros.Diario = d.parametros.FechaCon = texto;
    d.BanCta = texto;
    for (QString* c : {&d.cliente.CliCta, &d.cliente.CliNom, &d.cliente.CliDom, &d.cliente.CliPob,
                       &d.cliente.CliPro, &d.cliente.CliPos, &d.cliente.CliDni, &d.cliente.CliPais,
                       &d.cliente.CliCriterio})
        *c = texto;
    if (tabla == "Factu") {
        // Only the origin among the positional fields; the tail's texts and numbers by name.
        f.nombres = {"FacPro", "FacISP", "FacRetP", "FacRetI", "FacNetP"};
        f.tipos = {dao::FieldType::Text, dao::FieldType::Text, dao::FieldType::Double,
                   dao::FieldType::Double, dao::FieldType::Double};
        f.valores = {"C", texto, QVariant(), QVariant(), QVariant()};
        QCOMPARE(ExportaRegistroContable(f, d), linea);
    } else {
        f.nombres = {"CobTip", "CobImp", "CobRem", "CobX", "CobY", "CobZ"};
        f.tipos = {dao::FieldType::Text, dao::FieldType::Double, dao::FieldType::Text,
                   dao::FieldType::Text, dao::FieldType::Text, dao::FieldType::Text};
        f.valores = {"C", QVariant(), texto, QVariant(), QVariant(), QVariant()};
        QCOMPARE(ExportaRegistroContable(f, d), linea);
    }
}

void TestFicheroContable::nombresDeFichero() {
    QCOMPARE(FicheroEfectos("0001"), QString("CONTA/0001.EFE"));
    QCOMPARE(FicheroVentas("0001 "), QString("CONTA/0001.VEN"));
    QVERIFY(FicheroEfectos("").isEmpty());
    QVERIFY(FicheroEfectos("../x").isEmpty());
    QVERIFY(FicheroEfectos("a/b").isEmpty());
}

void TestFicheroContable::anotacionSigueALaTransaccion() {
    QTemporaryDir dir;
    EmpresaMotor empresa;
    preparaCarpeta(dir.path());
    const QString efe = dir.filePath("CONTA/0001.EFE");
    dao::Database base = baseEmpresa();

    // Rolled back: neither the row nor its line.
    {
        dao::Transaction t(base);
        contabilizaUnCobro(1, "C1");
        QCOMPARE(LineasContablesPendientes(), 1);
        QVERIFY(!QFile::exists(efe)); // nothing reaches the file before the commit
    }
    QCOMPARE(empresa.filas("Cobros"), 0);
    QCOMPARE(LineasContablesPendientes(), 0);
    QVERIFY(CompletaFicherosContables());
    QVERIFY(!QFile::exists(efe));

    // Committed: the line follows once the posting is over.
    QVERIFY(ContabilizaConFicheros([&] { contabilizaUnCobro(1, "C1"); }));
    QCOMPARE(empresa.filas("Cobros"), 1);
    QCOMPARE(LineasContablesPendientes(), 0);
    QByteArray texto = leeFichero(efe);
    QCOMPARE(texto.count("\r\n"), 1);
    QVERIFY(texto.startsWith("TELVAR,,,1,C1,"));

    // Outside any transaction the line is written at once, after what was there.
    contabilizaUnCobro(2, "C2");
    texto = leeFichero(efe);
    QCOMPARE(texto.count("\r\n"), 2);
    QVERIFY(texto.contains("\r\nTELVAR,,,2,C2,"));
}

// Lines reach the file through the pending table byte for byte: plain ASCII, and the
// Windows-1252 characters beyond it ("\x80" the euro sign, "\x9F", "\xD1" "Ñ", "\xFF") alike,
// also when one posting's lines mix both.
void TestFicheroContable::lineasPendientesByteAByte() {
    QTemporaryDir dir;
    EmpresaMotor empresa;
    preparaCarpeta(dir.path());
    const QString efe = dir.filePath("CONTA/0001.EFE");
    // Each case's bytes, and the text the pending table keeps of them meanwhile.
    const std::pair<QByteArray, QString> casos[] = {
        {"TELVAR,43000001,,1,C1,\r\n", QStringLiteral("TELVAR,43000001,,1,C1,\r\n")},
        {"TELVAR,,,2,PE\xD1" "A \x80,\r\n", QString::fromUtf8("TELVAR,,,2,PEÑA €,\r\n")},
        {"TELVAR,3,\r\nTELVAR,4,\x9F\xFF,\r\n", QString::fromUtf8("TELVAR,3,\r\nTELVAR,4,Ÿÿ,\r\n")}};
    QByteArray esperado;
    for (const auto& [bytes, texto] : casos) {
        QVERIFY(ContabilizaConFicheros([&] {
            AnotaFicheroContable("CONTA/0001.EFE", bytes);
            dao::Recordset rs = baseEmpresa().openRecordset(
                "SELECT PenTex FROM PenConta ORDER BY IdPen DESC", dao::RecordsetType::Snapshot);
            QCOMPARE(rs.value(0).toString(), texto);
        }));
        esperado += bytes;
        QCOMPARE(leeFichero(efe), esperado);
    }
    QCOMPARE(LineasContablesPendientes(), 0);
}

void TestFicheroContable::ficheroNoEscribibleDeshaceLaContabilizacion() {
    QTemporaryDir dir;
    EmpresaMotor empresa;
    db::sesion().CarpetaDatos = dir.path(); // no CONTA folder
    ScriptedMsgBox cajas;
    cajas.answer(vb::vbCancel);
    QVERIFY(!ContabilizaConFicheros([&] { contabilizaUnCobro(1, "C1"); }));
    QCOMPARE(empresa.filas("Cobros"), 0);
    QCOMPARE(LineasContablesPendientes(), 0);
    QVERIFY2(cajas.contains("Número de error: 76") && cajas.contains("No se ha grabado nada"),
             qPrintable(cajas.transcript()));
    QVERIFY(!QFile::exists(dir.filePath("CONTA")));

    // A posting file that cannot be written to (a folder stands in its place).
    QDir().mkpath(dir.filePath("CONTA/0001.EFE"));
    cajas.answer(vb::vbCancel);
    QVERIFY(!ContabilizaConFicheros([&] { contabilizaUnCobro(1, "C1"); }));
    QCOMPARE(empresa.filas("Cobros"), 0);
    QVERIFY(cajas.contains("Número de error: 75"));
}

void TestFicheroContable::trabajadorMuertoSeCompletaAlAbrir_data() {
    QTest::addColumn<QString>("parada");
    QTest::addColumn<int>("cobros"); // rows that the child's last posting left committed
    QTest::newRow("inside the transaction") << "antes" << 0;
    QTest::newRow("committed, nothing written") << "confirmado" << 1;
    QTest::newRow("position noted") << "posicion" << 1;
    QTest::newRow("half of the lines written") << "escritura-mitad" << 1;
    QTest::newRow("written, not yet cleared") << "escrito" << 1;
}

void TestFicheroContable::trabajadorMuertoSeCompletaAlAbrir() {
    QFETCH(QString, parada);
    QFETCH(int, cobros);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    { EmpresaMotor crea(ruta); }
    // An earlier line already in the file must stay as it is.
    QDir().mkpath(dir.filePath("CONTA"));
    const QByteArray previa = "TELVAR,,,0,ANTERIOR\r\n";
    {
        QFile f(dir.filePath("CONTA/0001.EFE"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(previa);
    }
    QProcess* p = lanzaHijo(this, {ruta, dir.path(), parada, "1", "C1", "0"});
    QVERIFY(p->waitForFinished(60000));
    QCOMPARE(p->exitStatus(), QProcess::CrashExit);
    // Before anybody repairs it, the file holds what it held, or that and the whole line.
    const QByteArray dejado = leeFichero(dir.filePath("CONTA/0001.EFE"));
    QVERIFY2(dejado == previa || (dejado.startsWith(previa + "TELVAR,,,1,C1,") && dejado.endsWith("\r\n") &&
                                  dejado.count('\n') == 2),
             dejado.constData());

    // The next opening of the company finishes what the dead workstation left.
    EmpresaMotor empresa(ruta);
    preparaCarpeta(dir.path());
    QVERIFY(CompletaFicherosContables());
    QCOMPARE(empresa.filas("Cobros"), cobros);
    QCOMPARE(LineasContablesPendientes(), 0);
    const QByteArray texto = leeFichero(dir.filePath("CONTA/0001.EFE"));
    QVERIFY2(texto.startsWith(previa), texto.constData());
    const QList<QByteArray> lineas = texto.mid(previa.size()).split('\n');
    QCOMPARE(lineas.size() - 1, cobros); // the part after the last line end is empty
    QVERIFY(lineas.last().isEmpty());
    if (cobros) QVERIFY2(lineas[0].startsWith("TELVAR,,,1,C1,"), texto.constData());
}

void TestFicheroContable::dosPuestosNoMezclanLineas() {
    constexpr int kPorPuesto = 150;
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    { EmpresaMotor crea(ruta); }
    QDir().mkpath(dir.filePath("CONTA"));
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
    QList<QProcess*> hijos;
    for (const char* marca : {"P1", "P2"})
        hijos << lanzaHijo(this, {ruta, dir.path(), "", QString::number(kPorPuesto), marca,
                                  QString::number(salida)});
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(300000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    EmpresaMotor empresa(ruta);
    preparaCarpeta(dir.path());
    QCOMPARE(LineasContablesPendientes(), 0);
    QCOMPARE(empresa.filas("Cobros"), 2 * kPorPuesto);
    const QByteArray texto = leeFichero(dir.filePath("CONTA/0001.EFE"));
    QVERIFY(texto.endsWith("\r\n"));
    QList<QByteArray> lineas = texto.split('\n');
    lineas.removeLast();
    QCOMPARE(lineas.size(), 2 * kPorPuesto);
    // Every line whole, and each workstation's lines in the order it posted them, each once;
    // the file order is the order of the collections' counters (the commit order).
    const QRegularExpression forma("^TELVAR,,,(\\d+),(P[12]),,A,(\\d+),.*,CART01,DIA1,31/03/24,\r$");
    QMap<QString, int> ultimo;
    int idAnterior = 0;
    for (const QByteArray& l : lineas) {
        const auto m = forma.match(QString::fromLatin1(l));
        QVERIFY2(m.hasMatch(), l.constData());
        const int id = m.captured(1).toInt();
        QVERIFY(id > idAnterior);
        idAnterior = id;
        const int n = m.captured(3).toInt();
        QCOMPARE(n, ultimo.value(m.captured(2)) + 1);
        ultimo[m.captured(2)] = n;
    }
    QCOMPARE(ultimo.value("P1"), kPorPuesto);
    QCOMPARE(ultimo.value("P2"), kPorPuesto);
}

void TestFicheroContable::discoLlenoNoCortaLineas() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    { EmpresaMotor crea(ruta); }
    QDir().mkpath(dir.filePath("CONTA"));
    // A file larger than the database, so that the limit leaves the database room to grow.
    const QByteArray previa = QByteArray("TELVAR,,,0,ANTERIOR\r\n").repeated(400000);
    {
        QFile f(dir.filePath("CONTA/0001.EFE"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(previa);
    }
    auto* p = new QProcess(this);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QCoreApplication::applicationFilePath(), {"--limite", ruta, dir.path()});
    QVERIFY(p->waitForFinished(60000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);  // the posting stands; its lines wait for the file
    QVERIFY(leeFichero(dir.filePath("CONTA/0001.EFE")) == previa);
    EmpresaMotor empresa(ruta);
    preparaCarpeta(dir.path());
    QCOMPARE(LineasContablesPendientes(), kPorLote);
    QVERIFY(CompletaFicherosContables());
    const QByteArray texto = leeFichero(dir.filePath("CONTA/0001.EFE"));
    QVERIFY(texto.startsWith(previa));
    QCOMPARE(loteCortado(texto.mid(previa.size())), QString());
    QCOMPARE(texto.count('\n'), 400000 + kPorLote);
}

void TestFicheroContable::cortesAlAzarDejanLotesEnteros() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    { EmpresaMotor crea(ruta); }
    QDir().mkpath(dir.filePath("CONTA"));
    const QString efe = dir.filePath("CONTA/0001.EFE");
    QRandomGenerator azar(20261218);
    int lecturas = 0;
    const qint64 fin = QDateTime::currentMSecsSinceEpoch() + 4000;
    for (int semilla = 1; QDateTime::currentMSecsSinceEpoch() < fin; ++semilla) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), {"--lotes", ruta, dir.path(), QString::number(semilla)});
        QVERIFY(p->waitForStarted(10000));
        // The accounting program reads the file while it is written, and after the kill.
        const qint64 muerte = QDateTime::currentMSecsSinceEpoch() + 100 + azar.bounded(400);
        QString leido;
        while (leido.isEmpty() && QDateTime::currentMSecsSinceEpoch() < muerte &&
               p->state() == QProcess::Running) {
            leido = loteCortado(leeFichero(efe));
            ++lecturas;
        }
        if (p->state() == QProcess::Running) ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(60000));
        const bool muerto = p->exitStatus() == QProcess::CrashExit;
        delete p;
        QVERIFY2(leido.isEmpty(), qPrintable(leido));
        QVERIFY(muerto);
        const QString motivo = loteCortado(leeFichero(efe));
        QVERIFY2(motivo.isEmpty(), qPrintable(motivo));
    }
    // The next opening writes what was committed: every batch posted is in the file once.
    EmpresaMotor empresa(ruta);
    preparaCarpeta(dir.path());
    QVERIFY(CompletaFicherosContables());
    QCOMPARE(LineasContablesPendientes(), 0);
    const QByteArray texto = leeFichero(efe);
    QCOMPARE(loteCortado(texto), QString());
    QCOMPARE(texto.count('\n'), empresa.filas("Cobros"));
    const QStringList restos = QDir(dir.filePath("CONTA")).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(!restos.contains(".0001.EFE.nuevo"), qPrintable(restos.join(' ')));
    qInfo() << "batches:" << empresa.filas("Cobros") / kPorLote << "reads:" << lecturas;
}

// The file is made in its twin, which is the file's former body: a reader that opened the file
// before a batch and still reads it after the next one reads what it opened, whole. With
// nobody holding it, the former body takes the next batch.
void TestFicheroContable::lectorAbiertoLeeElFicheroEntero() {
    QTemporaryDir dir;
    EmpresaMotor empresa;
    preparaCarpeta(dir.path());
    const QString efe = dir.filePath("CONTA/0001.EFE");
    const QString gemelo = dir.filePath("CONTA/.0001.EFE.gemelo");
    const auto inodo = [](const QString& ruta) {
        struct stat st {};
        return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    };
    QVERIFY(contabilizaLote("L1"));
    QVERIFY(contabilizaLote("L2"));
    QFile lector(efe);
    QVERIFY(lector.open(QIODevice::ReadOnly));
    const QByteArray abierto = lector.readAll();
    const quint64 leido = inodo(efe);
    QVERIFY(contabilizaLote("L3"));
    QCOMPARE(inodo(gemelo), leido);  // the former body waits as the twin
    QVERIFY(contabilizaLote("L4"));
    QVERIFY(inodo(efe) != leido);    // held open: not written to
    QVERIFY(lector.seek(0));
    QCOMPARE(lector.readAll(), abierto);
    lector.close();
    const quint64 libre = inodo(gemelo);
    QVERIFY(contabilizaLote("L5"));
    QCOMPARE(inodo(efe), libre);     // nobody holds it: it takes the batch
    const QByteArray texto = leeFichero(efe);
    QCOMPARE(loteCortado(texto), QString());
    QCOMPARE(texto.count('\n'), 5 * kPorLote);
    QVERIFY(texto.startsWith(abierto));
    for (int l = 1; l <= 5; ++l) QCOMPARE(texto.count(QString(",L%1,").arg(l).toLatin1()), kPorLote);
}

void TestFicheroContable::laAperturaCompletaLoPendiente() {
    EmpresaPrueba emp;
    QDir().mkpath(emp.carpetaDatos() + "/CONTA");
    const QString efe = emp.carpetaDatos() + "/CONTA/PRUEBA.EFE";
    // A posting committed by a workstation that died before writing its line.
    {
        dao::Transaction t(emp.base());
        db::AnotaFicheroPendiente("CONTA/PRUEBA.EFE", "TELVAR,PENDIENTE\r\n");
        t.commit();
    }
    QVERIFY(!QFile::exists(efe));
    emp.cierra();
    emp.abre();
    QCOMPARE(leeFichero(efe), QByteArray("TELVAR,PENDIENTE\r\n"));
    QCOMPARE(db::LineasFicherosPendientes(), 0);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 5 && QByteArray(argv[1]) == "--lotes")
        return hijoLotes(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QByteArray(argv[4]).toInt());
    if (argc >= 4 && QByteArray(argv[1]) == "--limite")
        return hijoLimite(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc >= 8 && QByteArray(argv[1]) == "--hijo")
        return hijo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QString::fromLocal8Bit(argv[4]), QByteArray(argv[5]).toInt(),
                    QString::fromLocal8Bit(argv[6]), QByteArray(argv[7]).toLongLong());
    TestFicheroContable t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_fichero_contable.moc"
