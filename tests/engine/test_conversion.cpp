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

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Conversion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"
#include "support/FilasMotor.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

void datosDePrueba(EmpresaMotor& e, double stock = 100) {
    e.alta("Series", {{"SerCod", "A"}, {"SerAlb", "     1"}, {"SerPCli", "     1"},
                      {"SerAlbP", "     1"}, {"SerRF", "N"}});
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
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSAct", stock}, {"AlmCon", 1},
                           {"AlmPreM", 4.0}, {"AlmSer", QString(a) == "SERV" ? "S" : "N"}});
    }
}

// A source document: header and lines of `kind` ("N" quote, "P" order, "E" proforma) with
// `cantidades` units of ART1, ART2 ... at 10 each.
void documento(EmpresaMotor& e, const char* tip, const char* clase, const char* linea,
               const QString& numero, const QList<double>& cantidades,
               const QStringList& articulos = {}, const char* persona = "C1") {
    double total = 0;
    for (int i = 0; i < cantidades.size(); ++i) {
        const QString art = i < articulos.size() ? articulos[i] : QString("ART%1").arg(i + 1);
        e.alta("Histo", {{"HisTip", tip}, {"HisDef", clase}, {"HisEst", clase}, {"HisLin", linea},
                         {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "A"}, {"HisPer", persona},
                         {"HisDoc2", numero}, {"HisFec", QDate(2024, 2, 10)}, {"HisAlm", "A1"},
                         {"HisRef", art}, {"HisZon", "Z1"}, {"HisFam", "F1"},
                         {"HisCan", cantidades[i]}, {"HisPre", 10.0}, {"HisImp", 10 * cantidades[i]}});
        total += 10 * cantidades[i];
    }
    e.alta("Cabece", {{"CabTip", tip}, {"CabDef", clase}, {"CabEst", clase}, {"CabSer", "A"},
                      {"CabPer", persona}, {"CabNum", numero}, {"CabFec", QDate(2024, 2, 10)},
                      {"CabTot", total}, {"CabBul", 3.0}});
}

DatosConversion datos(const char* programa, const QString& numero, const char* persona = "C1") {
    DatosConversion d;
    d.programa = programa;
    d.CabTip = QString(programa) == "PACTPRO" ? "P" : "C";
    d.CabSer = "A";
    d.CabPer = persona;
    d.CabNum = numero;
    d.CabFec = QDate(2024, 2, 10);
    d.Albaran = "     1";
    d.fecha = QDate(2024, 3, 15);
    d.CabCon = "CON";
    d.CabPag = "3P";
    return d;
}

struct Linea {
    QString est, def, lin, mov, doc1, doc2, doc3;
    double can, imp, iva, rec, med;
};

QList<Linea> lineas() {
    QList<Linea> r;
    dao::Recordset h = baseEmpresa().openTable("Histo");
    if (h.recordCount() == 0) return r;
    for (h.moveFirst(); !h.eof(); h.moveNext())
        r << Linea{h["HisEst"].toString(), h["HisDef"].toString(), h["HisLin"].toString(),
                   h["HisTMov"].toString(), h["HisDoc1"].toString(), h["HisDoc2"].toString(),
                   h["HisDoc3"].toString(), h["HisCan"].toDouble(), h["HisImp"].toDouble(),
                   h["HisIva"].toDouble(), h["HisRec"].toDouble(), h["HisMed"].toDouble()};
    return r;
}

QVariantList cabecera(EmpresaMotor& e, const char* tip, const char* clase, const QString& num,
                      const char* per = "C1") {
    return e.fila("Cabece", "CabCodNumKey", {tip, clase, "A", per, num});
}

QString contador(EmpresaMotor& e, int ordinal) {
    return e.fila("Series", "SerCodKey", {"A"}).value(ordinal).toString();
}
constexpr int kSerPCli = 4, kSerAlb = 7, kSerAlbP = 10;
constexpr int kCabTot = 22, kCabBul = 18;

QByteArray huella(EmpresaMotor& e) {
    return huellaMotor(e, {"Cabece", "Histo", "Almacen", "Clientes", "Series", "Zonas", "Familias"});
}

int hijoMuerte(const QString& ruta, int retardoUs) {
    EmpresaMotor e(ruta);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbRetry; });
    DatosConversion d = datos("PACTCLI", "    40");
    QTextStream(stdout) << "listo" << Qt::endl;
    QThread::usleep(retardoUs);
    return ActualizaDocumentoCompleto(d) ? 0 : 3;
}

int hijoCarrera(const QString& ruta, int desde, int cuantos, qint64 salida) {
    EmpresaMotor e(ruta);
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    for (int i = 0; i < cuantos; ++i) {
        DatosConversion d = datos("PACTCLI", QString::number(desde + i).rightJustified(6, ' '));
        d.Albaran = "     1"; // both propose the same number: the taken one must be skipped
        if (!ActualizaDocumentoCompleto(d)) return 2;
    }
    return 0;
}

} // namespace

class TestConversion : public QObject {
    Q_OBJECT
private slots:
    void conversionCompleta_data();
    void conversionCompleta();
    void faltaDeStock_data();
    void faltaDeStock();
    void numeroDeOtroAlbaran();
    void lineaParcial_data();
    void lineaParcial();
    void ivaDeLaLineaDestino_data();
    void ivaDeLaLineaDestino();
    void matarAlConvertirDejaAntesODespues();
    void dosPuestosConviertenEnUnaSerie();
};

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
    const char* clase = programa == "PACTPRE" ? "N" : programa == "PACTFOR" ? "E" : "P";
    const char* lineaOrigen = programa == "PACTPRE" ? "PRE" : programa == "PACTFOR" ? "PRO"
                              : prov ? "PPR" : "PCL";
    documento(e, tip, clase, lineaOrigen, "     5", {1, 2, 3}, {}, prov ? "P1" : "C1");
    DatosConversion d = datos(programa.toLatin1(), "     5", prov ? "P1" : "C1");
    d.comoPedido = pedido;
    QVERIFY2(ActualizaDocumentoCompleto(d), qPrintable(e.avisos().textos().join('|')));
    QCOMPARE(d.Albaran, QString("     1"));
    const QString destino = pedido ? "P" : "A";
    for (const Linea& l : lineas()) {
        QCOMPARE(l.lin, lin);
        QCOMPARE(l.mov, mov);
        QCOMPARE(l.est, destino);
        QCOMPARE(l.def, destino);
        QCOMPARE(l.doc1, QString("     5"));
        QCOMPARE(l.doc2, QString("     1"));
        QCOMPARE(l.doc3, QString("      "));
    }
    QVERIFY(cabecera(e, tip, clase, "     5", prov ? "P1" : "C1").isEmpty());
    const QVariantList cab = cabecera(e, tip, destino.toLatin1(), "     1", prov ? "P1" : "C1");
    QVERIFY(!cab.isEmpty());
    QCOMPARE(cab[kCabTot].toDouble(), 60.0);
    // A supplier note counts its own lines' packages (1 + 2 + 3 of one package each); the
    // customer conversions carry the order's stored figure.
    QCOMPARE(cab[kCabBul].toDouble(), prov ? 6.0 : 3.0);
    QCOMPARE(contador(e, contadorSubido), QString("     2"));
    if (!pedido && !prov)
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART3"}, "AlmSAct"), 97.0);
}

void TestConversion::faltaDeStock_data() {
    QTest::addColumn<QList<double>>("cantidades");
    QTest::addColumn<QStringList>("articulos");
    QTest::addColumn<QString>("mensaje");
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
    QCOMPARE(avisos.size(), 2);
    QCOMPARE(avisos[0], mensaje);
    QVERIFY(avisos[1].startsWith("En alguna de las referencias no hay stock suficiente"));
    QCOMPARE(cajas.count(), 2);
    QCOMPARE(huella(e), antes);
    QCOMPARE(d.Albaran, QString("     1"));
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
    d.Albaran = "7";
    QCOMPARE(NumeroDocumentoDestino(d), QString("    13"));
    QVERIFY(ActualizaDocumentoCompleto(d));
    QCOMPARE(d.Albaran, QString("    13"));
    for (const Linea& l : lineas())
        QCOMPARE(l.doc2, QString("    13"));
    QCOMPARE(contador(e, kSerAlb), QString("    14"));
    // A note that continues this same source keeps its number.
    documento(e, "C", "P", "PCL", "     6", {1});
    DatosConversion d2 = datos("PACTCLI", "     5");
    d2.Albaran = "13";
    QCOMPARE(NumeroDocumentoDestino(d2), QString("    13"));
}

void TestConversion::lineaParcial_data() {
    QTest::addColumn<double>("cantidad");
    QTest::addColumn<double>("queda");      // source line after (-1: deleted)
    QTest::addColumn<double>("cabOrigen");  // source header total after
    QTest::addColumn<double>("stockDespues");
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
    d.CabTot = 100;
    d.CabBul = 10;
    d.HisAlm = "A1";
    d.HisRef = "ART1";
    d.HisTLin = "1";
    double c = cantidad, p = 12, ds = 0, com = 0, imp = 0;
    QVERIFY2(ActualizaLineaParcial(d, 1, c, p, ds, com, imp),
             qPrintable(e.avisos().textos().join('|')));
    QCOMPARE(imp, 12 * cantidad);
    QList<Linea> ls = lineas();
    if (queda < 0) {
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
    QCOMPARE(nueva.med, 4.0);
    QCOMPARE(d.CabTot, cabOrigen);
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
    documento(e, "C", "P", "PCL", "     5", {10}, {}, cliente.toLatin1());
    DatosConversion d = datos("PACTCLI", "     5", cliente.toLatin1());
    d.HisAlm = "A1";
    d.HisRef = "ART1";
    double c = 4, p = 10, ds = 0, com = 0, imp = 0;
    QVERIFY(ActualizaLineaParcial(d, 1, c, p, ds, com, imp));
    const Linea nueva = lineas().last();
    QCOMPARE(nueva.iva, iva);
    QCOMPARE(nueva.rec, rec);
}

void TestConversion::matarAlConvertirDejaAntesODespues() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    QList<double> trescientas;
    for (int i = 0; i < 300; ++i)
        trescientas << 1;
    QStringList articulos;
    for (int i = 0; i < 300; ++i)
        articulos << QString("ART%1").arg(1 + i % 3);
    {
        EmpresaMotor e(ruta);
        datosDePrueba(e, 1000);
        documento(e, "C", "P", "PCL", "    40", trescientas, articulos);
    }
    QByteArray antes, despues;
    qint64 duracionUs = 0;
    {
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
        QThread::usleep(20000 + QRandomGenerator::global()->bounded(int(duracionUs * 3) + 1));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(30000));
        EmpresaMotor e(rutaCopia);
        const QByteArray h = huella(e);
        if (h == antes)
            ++vistoAntes;
        else if (h == despues)
            ++vistoDespues;
        else
            QFAIL(qPrintable(QString("attempt %1: a state between before and after").arg(intento)));
    }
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
        for (int i = 0; i < 2 * kPorPuesto; ++i)
            documento(e, "C", "P", "PCL", QString::number(100 + i).rightJustified(6, ' '),
                      {1, 2, 3});
    }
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
    QCOMPARE(contador(e, kSerAlb).trimmed().toInt(), 2 * kPorPuesto + 1);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 4 && QByteArray(argv[1]) == "--muerte")
        return hijoMuerte(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc >= 6 && QByteArray(argv[1]) == "--carrera")
        return hijoCarrera(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                           QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toLongLong());
    TestConversion t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_conversion.moc"
