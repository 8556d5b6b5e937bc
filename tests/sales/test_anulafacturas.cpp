// Cancellation of invoices: the worked invoice posted and cancelled with and without deleting
// its notes and reserving its number (what posting made is taken back, the VAT book and the
// counter stay, stock and sales month by month, the freed number reused); an invoice of a run
// never posted; invoices refused because a collection is remitted or posted to accounting;
// the carrier's cash on delivery from the right block; the filed PDF deleted only inside the
// documents folder; a workstation killed while cancelling leaves the invoice whole.

#include <QtTest>

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "engine/ActFich.h"
#include "engine/Impresion.h"
#include "engine/Recibos.h"
#include "engine/RegistroFacturas.h"
#include "platform/vb/MsgBox.h"
#include "sales/ActualizaFacturas.h"
#include "sales/AnulaFacturas.h"
#include "sales/GeneraFactura.h"
#include "support/FilasMotor.h"

#include "test_actualizafacturas_datos.h"

using namespace sales;
using datosfac::Empresa;

namespace {

PeticionActualizacion actualizacion() {
    PeticionActualizacion p;
    p.serie = "A";
    p.clienteDesde = "C1";
    p.clienteHasta = "C2";
    p.facturaDesde = "     1";
    p.facturaHasta = "   999";
    p.fechaDesde = QDate(2024, 1, 1);
    p.fechaHasta = QDate(2024, 12, 31);
    return p;
}

// The user's list for the customer, as the window fills it; the row of `factura`.
qint64 filaDeLista(Empresa& e, const QString& cliente, const QString& factura) {
    db::sesion().TipoDocumento = "C";
    db::sesion().ClaseDocumento = "A";
    db::sesion().SerieDocumento = "A";
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    bool encontradas = false;
    if (!engine::PreparaFacturasRegistradas(ctx, cliente, encontradas) || !encontradas) return 0;
    const QList<QVariantMap> filas =
        e.consulta("SELECT IdAux FROM CabAux WHERE AuxUsu = ? AND AuxFac = ? ORDER BY IdAux",
                   {db::sesion().UsuarioActual, factura});
    return filas.isEmpty() ? 0 : filas.first().value("IdAux").toLongLong();
}

InformeAnulacion anula(Empresa& e, const QString& cliente, const QString& factura, bool check1,
                       bool check2) {
    const qint64 id = filaDeLista(e, cliente, factura);
    if (id == 0) return {ResultadoAnulacion::FilaNoExiste, "no list row"};
    return AnulaFactura({id, check1, check2});
}

// Snapshots of tables, compared as a whole.
QMap<QString, QList<QVariantList>> foto(Empresa& e, const QStringList& tablas) {
    QMap<QString, QList<QVariantList>> f;
    for (const QString& t : tablas)
        f[t] = e.tabla(t);
    return f;
}

QString compara(const QMap<QString, QList<QVariantList>>& a,
                const QMap<QString, QList<QVariantList>>& b) {
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QString d = diferencia(it.value(), b.value(it.key()));
        if (!d.isEmpty()) return it.key() + ": " + d;
    }
    return {};
}

// The series' figures without its counters (the counters stay where they went).
QList<QVariantList> seriesSinContadores(Empresa& e) {
    QList<QVariantList> r;
    for (const QVariantMap& f : e.consulta("SELECT * FROM Series ORDER BY SerCod")) {
        QVariantList v;
        for (auto it = f.cbegin(); it != f.cend(); ++it)
            if (!QStringList{"SerFac", "SerRec", "SerAlb"}.contains(it.key())) v << it.value();
        r << v;
    }
    return r;
}

int hijoMuerte(const QString& ruta, const QString& datos, int retardoUs) {
    Empresa e(ruta, datos);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbRetry; });
    const qint64 id = filaDeLista(e, "C1", "    10");
    QTextStream(stdout) << "listo" << Qt::endl;
    QThread::usleep(retardoUs);
    return AnulaFactura({id, true, true}).resultado == ResultadoAnulacion::Anulada ? 0 : 3;
}

} // namespace

class TestAnulaFacturas : public QObject {
    Q_OBJECT
private slots:
    void anulaSinSuprimirAlbaranes();
    void anulaSuprimiendoAlbaranesYReservando();
    void facturaNuncaActualizada();
    void riesgoDeAlbaranesPorCadaCamino_data();
    void riesgoDeAlbaranesPorCadaCamino();
    void facturaDirecta();
    void cobrosQueImpidenAnular_data();
    void cobrosQueImpidenAnular();
    void contraReembolsoCobrado();
    void documentoSoloDentroDeSuCarpeta_data();
    void documentoSoloDentroDeSuCarpeta();
    void matarAlAnularDejaLaFacturaEntera();
};

void TestAnulaFacturas::anulaSinSuprimirAlbaranes() {
    Empresa e;
    e.facturaEjemplo();
    const QStringList tablas{"Almacen", "Clientes", "Zonas", "Familias", "Agentes", "Traspo",
                             "Liquida", "Recibos", "Cobros"};
    const auto antes = foto(e, tablas);
    const auto seriesAntes = seriesSinContadores(e);
    QCOMPARE(ActualizaFacturas(actualizacion()).actualizadas, 1);
    const auto ivaActualizada = e.tabla("Iva");
    const QString contador = e.consulta("SELECT SerFac FROM Series").first().value("SerFac").toString();
    const QString pdf = e.documentos() + "/FAC-C1-A    10.PDF";
    QVERIFY(QFile::exists(pdf));

    const InformeAnulacion inf = anula(e, "C1", "    10", false, false);
    QCOMPARE(int(inf.resultado), int(ResultadoAnulacion::Anulada));
    // Collections, receipts, settlements, agents' and carrier's figures, both risks and every
    // stock, sales and accumulator figure are as before the update.
    QCOMPARE(compara(antes, foto(e, tablas)), QString());
    QCOMPARE(seriesSinContadores(e), seriesAntes);
    // The VAT book and the invoice counter stay.
    QCOMPARE(diferencia(ivaActualizada, e.tabla("Iva")), QString());
    QCOMPARE(e.consulta("SELECT SerFac FROM Series").first().value("SerFac").toString(), contador);
    // The notes and lines are pending again, the run rows gone, the PDF deleted.
    for (const QVariantMap& c : e.consulta("SELECT CabEst, CabFac FROM Cabece")) {
        QCOMPARE(c.value("CabEst").toString(), QString("A"));
        QCOMPARE(c.value("CabFac").toString(), QString("      "));
    }
    for (const QVariantMap& h : e.consulta("SELECT HisEst, HisDoc3 FROM Histo")) {
        QCOMPARE(h.value("HisEst").toString(), QString("A"));
        QCOMPARE(h.value("HisDoc3").toString(), QString("      "));
    }
    QCOMPARE(e.filas("EmiFac"), 0);
    QVERIFY(!QFile::exists(pdf));
    // Only the freed number is left in the register, free for any customer.
    const QList<FilaMotor> fac = filasMotor("Factu");
    QCOMPARE(fac.size(), 1);
    QCOMPARE(fac[0].s("FacTip"), QString("A"));
    QCOMPARE(fac[0].s("FacNum"), QString("    10"));
    QCOMPARE(fac[0].s("FacCli"), QString("C1"));
    QCOMPARE(fac[0].s("FacEst"), QString(" "));
    QCOMPARE(fac[0].s("FacPro"), QString(" "));
    QCOMPARE(fac[0].d("FacNet"), 0.0);
    QCOMPARE(e.filas("CabAux"), 0); // the list row went with it
    QCOMPARE(datosfac::siguienteNumero("C2"), QString("    10"));
}

void TestAnulaFacturas::anulaSuprimiendoAlbaranesYReservando() {
    Empresa e;
    const QStringList tablas{"Almacen", "Clientes", "Zonas", "Familias", "Agentes", "Traspo",
                             "Liquida", "Recibos", "Cobros", "Cabece", "Histo"};
    // Before the notes exist: their deletion takes every posting back, in March and April.
    const auto antes = foto(e, tablas);
    const auto seriesAntes = seriesSinContadores(e);
    e.facturaEjemplo();
    QVERIFY(e.campo("Almacen", "AlmCodKey", {"A1", "ART10"}, engine::Ordinal::AlmUS + 4) != 0);
    QCOMPARE(ActualizaFacturas(actualizacion()).actualizadas, 1);
    const auto ivaActualizada = e.tabla("Iva");

    QCOMPARE(int(anula(e, "C1", "    10", true, true).resultado), int(ResultadoAnulacion::Anulada));
    QCOMPARE(compara(antes, foto(e, tablas)), QString());
    QCOMPARE(seriesSinContadores(e), seriesAntes);
    QCOMPARE(diferencia(ivaActualizada, e.tabla("Iva")), QString());
    const QList<FilaMotor> fac = filasMotor("Factu");
    QCOMPARE(fac.size(), 1);
    QCOMPARE(fac[0].s("FacEst"), QString("R"));
    // Reserved: another customer's next invoice takes a new number, C1's takes it again.
    QCOMPARE(datosfac::siguienteNumero("C2"), QString("    20"));
    QCOMPARE(datosfac::siguienteNumero("C1"), QString("    10"));
    QCOMPARE(filasMotor("Factu").first().s("FacPro"), QString("X"));
}

void TestAnulaFacturas::facturaNuncaActualizada() {
    Empresa e;
    const auto n1 = e.albaran("C1", 1, QDate(2024, 4, 1), "", {{"ART21", 1, 100}});
    const auto n2 = e.albaran("C1", 2, QDate(2024, 4, 1), "", {{"ART10", 2, 30}});
    const auto otro = e.albaran("C2", 3, QDate(2024, 4, 1), "", {{"ART21", 1, 10}});
    e.emite(n1, 10, QDate(2024, 4, 2), "3P");
    e.emite(n2, 10, QDate(2024, 4, 2), "3P");
    // Another customer's run row under the same number is not this invoice.
    e.emite(otro, 10, QDate(2024, 4, 2), "3P");
    const double riesgo = e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A");
    QCOMPARE(int(anula(e, "C1", "    10", false, false).resultado), int(ResultadoAnulacion::Anulada));
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A"), riesgo);
    const QList<QVariantMap> emi = e.consulta("SELECT EmiCli, EmiEst FROM EmiFac");
    QCOMPARE(emi.size(), 1);
    QCOMPARE(emi[0].value("EmiCli").toString(), QString("C2"));
    QCOMPARE(e.consulta("SELECT CabEst FROM Cabece WHERE CabPer = 'C1' AND CabEst = 'A'").size(), 2);
    QCOMPARE(e.consulta("SELECT CabEst FROM Cabece WHERE CabPer = 'C2'").first().value("CabEst").toString(),
             QString("F"));
    QCOMPARE(filasMotor("Factu", "A").size(), 1);
}

// Every road by which a note becomes an invoice, cancelled keeping or deleting the note: the
// customer's risk of pending notes ends equal to what the notes still pending hold (the
// note/invoice editor's invoice used to come back with its gross given twice when kept, and
// with the deleted note still counted when deleted), and the risk of unpaid invoices as before.
void TestAnulaFacturas::riesgoDeAlbaranesPorCadaCamino_data() {
    QTest::addColumn<QString>("camino");
    QTest::addColumn<bool>("suprime");
    for (const char* camino : {"run posted by the update", "note/invoice editor",
                               "run never posted"}) {
        QTest::newRow(qPrintable(QString(camino) + ", notes kept")) << camino << false;
        QTest::newRow(qPrintable(QString(camino) + ", notes deleted")) << camino << true;
    }
}

void TestAnulaFacturas::riesgoDeAlbaranesPorCadaCamino() {
    QFETCH(QString, camino);
    QFETCH(bool, suprime);
    Empresa e;
    const auto riesgo = [&](const char* campo) {
        return e.campo("Clientes", "CliCodKey", {"C1"}, campo);
    };
    // What the customer's notes still pending hold.
    const auto pendiente = [&] {
        return e.consulta("SELECT TOTAL(h.HisImp) AS s FROM Histo h JOIN Cabece c ON c.CabTip = "
                          "h.HisTip AND c.CabDef = h.HisDef AND c.CabSer = h.HisSer AND c.CabPer = "
                          "h.HisPer AND c.CabNum = h.HisDoc2 WHERE c.CabPer = 'C1' AND c.CabDef = "
                          "'A' AND c.CabEst = 'A'")
            .first()
            .value("s")
            .toDouble();
    };
    const double riesgo2 = riesgo("CliRie2A"), riesgo3 = riesgo("CliRie3A");
    const auto nota = e.albaran("C1", 1, QDate(2024, 4, 1), "", {{"ART21", 4, 10}});
    QCOMPARE(riesgo("CliRie2A"), riesgo2 + 40);
    QString factura = "    10";
    if (camino == "note/invoice editor") {
        sales::DocumentoFactura d;
        d.programa = "PALBAFAC";
        d.usuario = db::sesion().UsuarioActual;
        d.serie = "A";
        d.cliente = "C1";
        d.numero = nota.CabNum;
        d.fecha = nota.CabFec;
        d.empresa = sales::EmpresaFactura::actual();
        const sales::FacturaGenerada r = sales::FacturaAlbaran(d);
        QVERIFY2(r.generada, qPrintable(r.error));
        factura = r.numero;
    } else {
        e.emite(nota, 10, QDate(2024, 4, 2), "3P");
        if (camino == "run posted by the update")
            QCOMPARE(ActualizaFacturas(actualizacion()).actualizadas, 1);
    }
    // An invoiced note is no longer a pending one, whichever road invoiced it.
    const bool registrada = camino != "run never posted";
    QCOMPARE(riesgo("CliRie2A"), riesgo2 + (registrada ? 0 : 40));
    if (registrada) QVERIFY(riesgo("CliRie3A") > riesgo3);

    QCOMPARE(int(anula(e, "C1", factura, suprime, false).resultado),
             int(ResultadoAnulacion::Anulada));
    QCOMPARE(pendiente(), suprime ? 0.0 : 40.0);
    QCOMPARE(riesgo("CliRie2A"), riesgo2 + pendiente());
    QCOMPARE(riesgo("CliRie3A"), riesgo3);
}

// A direct invoice: its document and lines go with every posting taken back, whatever the
// delete box says, and no run rows are looked at.
void TestAnulaFacturas::facturaDirecta() {
    Empresa e;
    const QStringList tablas{"Almacen", "Clientes", "Zonas", "Familias", "Agentes", "Traspo",
                             "Liquida", "Recibos", "Cobros", "Cabece", "Histo"};
    const auto antes = foto(e, tablas);
    const auto seriesAntes = seriesSinContadores(e);
    // Stored as its editor stores it, then posted.
    engine::ContextoDocumento ctx = contextoDocumento("PFACDIR", "F", "A");
    engine::ClaseEditor clase;
    clase.HisLin = "FAC";
    clase.palabra = "FAC";
    clase.numeroDeFactura = true;
    engine::CabeceraDocumento c;
    c.CabTip = "C";
    c.CabDef = "F";
    c.CabEst = "A";
    c.CabSer = "A";
    c.CabPer = "C1";
    c.CabNum = "    30"; // the store draws the invoice number itself
    c.CabFec = QDate(2024, 5, 3);
    c.CabPre = c.CabFec;
    c.CabAge = "AG";
    for (const auto& [art, can, pre] : {std::tuple{"ART21", 2.0, 40.0}, std::tuple{"ART10", 1.0, 25.0}}) {
        engine::LineaDocumento d;
        d.linea.HisTLin = "1";
        d.linea.HisAlm = "A1";
        d.linea.HisRef = art;
        d.linea.HisCan = can;
        d.linea.HisPre = pre;
        d.linea.HisImp = can * pre;
        d.HisCom = 10;
        QCOMPARE(engine::GrabaLineaDocumento(ctx, c, d, 0, clase), engine::ResultadoLinea::Grabada);
    }
    engine::FacturaAContabilizar f;
    f.cabecera.programa = "PFACDIR";
    f.cabecera.FacSer = "A";
    f.cabecera.FacNum = c.CabNum;
    f.cabecera.FacFec = c.CabFec;
    f.cabecera.FacPro = "F";
    f.cabecera.CliCod = "C1";
    f.cabecera.CliCta = "43000001";
    f.CliIva = "G";
    f.FacPag = "CONTRA";
    f.CabAge = "AG";
    f.EmpIvaLM = "21";
    for (const engine::LineaDocumento& l : engine::LineasDeDocumento(c))
        f.lineas << engine::LineaFactura{l.linea, l.HisRec, l.HisCom, l.HisAge};
    QVERIFY(engine::ContabilizaFactura(f).contabilizada);
    engine::baseEmpresa().execute("UPDATE Cabece SET CabEst = 'Z', CabFac = CabNum");
    QVERIFY(e.campo("Traspo", "TrasCodKey", {"T1"}, engine::kOrdinalTrasPen + 5) != 0);

    QCOMPARE(int(anula(e, "C1", c.CabNum, false, false).resultado), int(ResultadoAnulacion::Anulada));
    QCOMPARE(compara(antes, foto(e, tablas)), QString());
    QCOMPARE(seriesSinContadores(e), seriesAntes);
    const QList<FilaMotor> fac = filasMotor("Factu");
    QCOMPARE(fac.size(), 1);
    QCOMPARE(fac[0].s("FacTip"), QString("A"));
}

void TestAnulaFacturas::cobrosQueImpidenAnular_data() {
    QTest::addColumn<QString>("cambio");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("remitted") << "UPDATE Cobros SET CobEst = 'C', CobRem = 'B12345678-2024-05-01-10:00:00' "
                                 "WHERE IdCob = (SELECT MIN(IdCob) FROM Cobros)"
                              << "está en la remesa B12345678-2024-05-01-10:00:00";
    QTest::newRow("posted to accounting") << "UPDATE Cobros SET CobEst = 'Z'" << "está pasado a contabilidad";
    QTest::newRow("customer gone") << "DELETE FROM Clientes WHERE CliCod = 'C1'"
                                   << "No existe el cliente. Salimos del proceso.";
}

void TestAnulaFacturas::cobrosQueImpidenAnular() {
    QFETCH(QString, cambio);
    QFETCH(QString, mensaje);
    Empresa e;
    const auto n = e.albaran("C1", 1, QDate(2024, 4, 1), "", {{"ART21", 10, 100}});
    e.emite(n, 10, QDate(2024, 4, 2), "3P");
    QCOMPARE(ActualizaFacturas(actualizacion()).actualizadas, 1);
    QCOMPARE(e.filas("Cobros"), 3);
    const qint64 id = filaDeLista(e, "C1", "    10");
    QVERIFY(id != 0);
    engine::baseEmpresa().execute(cambio);
    const QByteArray antes = huellaMotor(e, QStringList(datosfac::kTablasFacturacion) << "CabAux");
    e.avisos().limpia();
    const InformeAnulacion inf = AnulaFactura({id, true, false});
    QVERIFY(inf.resultado != ResultadoAnulacion::Anulada);
    QVERIFY2(inf.motivo.contains(mensaje), qPrintable(inf.motivo));
    QVERIFY(e.avisos().contiene(mensaje));
    QCOMPARE(huellaMotor(e, QStringList(datosfac::kTablasFacturacion) << "CabAux"), antes);
}

// Cash on delivery paid in full: its net stands in the carrier's collected block, and the
// cancellation takes it from there.
void TestAnulaFacturas::contraReembolsoCobrado() {
    Empresa e;
    const auto n = e.albaran("C1", 1, QDate(2024, 4, 1), "", {{"ART21", 1, 100}});
    e.emite(n, 10, QDate(2024, 4, 2), "CONTRA");
    QCOMPARE(ActualizaFacturas(actualizacion()).actualizadas, 1);
    const int pendiente = engine::kOrdinalTrasPen + 4, cobrado = 18 + 4;
    QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, pendiente), 121.0);
    // The payment: the collection collected in cash, the invoice complete, the net moved.
    engine::baseEmpresa().execute("UPDATE Cobros SET CobEst = 'C'");
    engine::baseEmpresa().execute("UPDATE Factu SET FacCob = 'C' WHERE FacTip = 'C'");
    e.cambia("Traspo", "TrasCodKey", {"T1"}, {{"TrasPen4", 0.0}, {"TrasCob4", 121.0}});
    QCOMPARE(int(anula(e, "C1", "    10", false, false).resultado), int(ResultadoAnulacion::Anulada));
    QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, pendiente), 0.0);
    QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, cobrado), 0.0);
}

void TestAnulaFacturas::documentoSoloDentroDeSuCarpeta_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("dentro");
    QTest::newRow("plain name") << "FAC-C1-A    10.PDF" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent folder") << "../Empresas.mdb" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("sub folder") << "sub/x.pdf" << false;
    QTest::newRow("backslash") << "..\\Empresas.mdb" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
}

void TestAnulaFacturas::documentoSoloDentroDeSuCarpeta() {
    QFETCH(QString, nombre);
    QFETCH(bool, dentro);
    Empresa e;
    const QString ruta = RutaDocumentoFactura(nombre);
    QCOMPARE(!ruta.isEmpty(), dentro);
    if (dentro) QCOMPARE(QFileInfo(ruta).absolutePath(), QFileInfo(e.documentos()).absoluteFilePath());
    if (dentro) return;
    // A register row naming such a file cancels without touching it.
    const auto n = e.albaran("C1", 1, QDate(2024, 4, 1), "", {{"ART21", 1, 100}});
    e.emite(n, 10, QDate(2024, 4, 2), "3P");
    QCOMPARE(ActualizaFacturas(actualizacion()).actualizadas, 1);
    engine::baseEmpresa().execute("UPDATE Factu SET FacDocum = ? WHERE FacTip = 'C'", {nombre});
    const QString fuera = e.carpeta() + "/Empresas.mdb";
    const QByteArray contenido = [&] {
        QFile f(fuera);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QCOMPARE(int(anula(e, "C1", "    10", false, false).resultado), int(ResultadoAnulacion::Anulada));
    QVERIFY(QFile::exists(fuera));
    QFile f(fuera);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), contenido);
}

void TestAnulaFacturas::matarAlAnularDejaLaFacturaEntera() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    const QString datos = dir.filePath("datos");
    QDir().mkpath(datos);
    const QStringList tablas = datosfac::kTablasFacturacion;
    {
        Empresa e(ruta, datos);
        e.facturaEjemplo();
        QCOMPARE(ActualizaFacturas(actualizacion()).actualizadas, 1);
    }
    QByteArray antes, despues;
    qint64 duracionUs = 0;
    {
        QTemporaryDir otro;
        QVERIFY(datosfac::copiaEmpresa(ruta, datos, otro));
        Empresa e(otro.filePath("gesvornw.mdb"), otro.filePath("datos"));
        const qint64 id = filaDeLista(e, "C1", "    10");
        antes = huellaMotor(e, tablas);
        QElapsedTimer t;
        t.start();
        QCOMPARE(int(AnulaFactura({id, true, true}).resultado), int(ResultadoAnulacion::Anulada));
        duracionUs = qMax<qint64>(1000, t.nsecsElapsed() / 1000);
        despues = huellaMotor(e, tablas);
    }
    for (int intento = 0; intento < 12; ++intento) {
        QTemporaryDir copia;
        QVERIFY(datosfac::copiaEmpresa(ruta, datos, copia));
        QVERIFY(datosfac::mataHijo(copia, 20000,
                                   QRandomGenerator::global()->bounded(int(duracionUs * 3 / 2))));
        Empresa e(copia.filePath("gesvornw.mdb"), copia.filePath("datos"));
        const QByteArray h = huellaMotor(e, tablas);
        QVERIFY2(h == antes || h == despues,
                 qPrintable(QString("attempt %1: a half-cancelled invoice").arg(intento)));
    }
    qInfo() << "cancellation takes" << duracionUs << "us";
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 5 && QByteArray(argv[1]) == "--muerte")
        return hijoMuerte(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toInt());
    TestAnulaFacturas t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_anulafacturas.moc"
