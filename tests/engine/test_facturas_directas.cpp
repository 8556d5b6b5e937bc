// The invoice editors' records: a direct invoice draws its number when its header is first
// stored (a freed number first, the customer's reserved one before any other, else the
// counter), in the same transaction as its first line, so two workstations never give one
// number to two invoices and a failed commit gives its number back; two real processes storing
// 200 direct invoices each in one series get unique, consecutive numbers. The line rules of
// the three windows: packages rounded with halves to even, no VAT on reverse charge (and a
// VAT-included price netted with the article's own rate), serial numbers as typed.

#include <QtTest>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QThread>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr int kFacturas = 200;
const QDate kFecha(2024, 6, 15);

ClaseEditor claseDirecta() {
    ClaseEditor c;
    c.HisLin = "FAC";
    c.palabra = "FAC";
    c.matriculaTalCual = true;
    c.bultosAlPar = true;
    c.numeroDeFactura = true;
    return c;
}

CabeceraDocumento facturaDirecta(const QString& cliente, const QString& propuesta) {
    CabeceraDocumento c;
    c.CabTip = "C";
    c.CabDef = "F";
    c.CabEst = "F";
    c.CabSer = "01";
    c.CabPer = cliente;
    c.CabNum = propuesta;
    c.CabFac = propuesta;
    c.CabFec = kFecha;
    c.CabPre = kFecha;
    return c;
}

LineaDocumento lineaArticulo(double cantidad, double precio) {
    LineaDocumento l;
    l.linea.HisTLin = "1";
    l.linea.HisAlm = "A1";
    l.linea.HisRef = "ART1";
    l.linea.HisCan = cantidad;
    l.linea.HisPre = precio;
    l.linea.HisImp = cantidad * precio;
    return l;
}

void prepara(EmpresaMotor& e) {
    e.alta("Almacen", {{"AlmCod", "A1"},
                       {"AlmArt", "ART1"},
                       {"AlmSer", "N"},
                       {"AlmSAct", 100000.0},
                       {"AlmPreM", 1.0}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtIva", "NOR"}, {"ArtBul", 0.5}});
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Iva", {{"IvaCod", "RED"}, {"IvaPor", 10.0}, {"IvaRec", 1.4}});
    for (const char* c : {"C1", "C2"})
        e.alta("Clientes", {{"CliCod", c}, {"CliIva", "R"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerFac", "     1"}, {"SerAlb", "     1"}});
}

QString contador(const char* campo = "SerFac") {
    dao::Recordset q = baseEmpresa().openRecordset(
        QString("SELECT %1 FROM Series WHERE SerCod = ?").arg(campo), {"01"},
        dao::RecordsetType::Snapshot);
    return q.eof() ? QString() : q[0].toString();
}

// The child: stores `n` direct invoices of one line for `cliente`, each proposed with the
// counter as the window shows it, answering every message (lock waits: OK; errors: Retry).
int hijo(const QString& ruta, int n, qint64 salida, const QString& cliente) {
    EmpresaMotor empresa(ruta);
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    db::sesion().ProgramaActivo = "PFACDIR";
    const ContextoDocumento ctx = contextoDocumento("PFACDIR", "F", "01");
    for (int i = 0; i < n; ++i) {
        CabeceraDocumento cab = facturaDirecta(cliente, contador());
        LineaDocumento l = lineaArticulo(1, 2.5);
        if (GrabaLineaDocumento(ctx, cab, l, 0, claseDirecta()) != ResultadoLinea::Grabada)
            return 2;
        if (cab.CabNum != cab.CabFac) return 3;
    }
    return 0;
}

} // namespace

class TestFacturasDirectas : public QObject {
    Q_OBJECT
private slots:
    // Freed numbers: the customer's reserved one goes to him, once; an unreserved one to the
    // first who asks; then the counter. A number taken is deleted from the freed rows, the
    // counter moves only for counter numbers, and a commit that fails gives the number back.
    void numerosLibres() {
        EmpresaMotor e;
        prepara(e);
        e.cambia("Series", "SerCodKey", {"01"}, {{"SerFac", "    10"}});
        e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "01"}, {"FacNum", "     5"},
                         {"FacCli", "C2"}, {"FacEst", "R"}});
        e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "01"}, {"FacNum", "     3"},
                         {"FacCli", "C9"}});
        db::sesion().ProgramaActivo = "PFACDIR";
        const ContextoDocumento ctx = contextoDocumento("PFACDIR", "F", "01");
        const auto guarda = [&](const QString& cliente) {
            CabeceraDocumento cab = facturaDirecta(cliente, "    10");
            LineaDocumento l = lineaArticulo(1, 10);
            const ResultadoLinea r = GrabaLineaDocumento(ctx, cab, l, 0, claseDirecta());
            return r == ResultadoLinea::Grabada ? cab.CabNum : QString();
        };
        // A failure after the header: neither the freed row nor the counter moved.
        setPuntoDeControl([](const char* p) {
            if (QByteArray(p) == "fila") throw dao::DaoError(3051, "fallo provocado");
        });
        e.avisos().responde(false);
        QCOMPARE(guarda("C1"), QString());
        setPuntoDeControl({});
        QCOMPARE(e.filas("Factu"), 2);
        QCOMPARE(e.filas("Cabece"), 0);
        QCOMPARE(contador(), QString("    10"));

        QCOMPARE(guarda("C1"), QString("     3"));
        QCOMPARE(guarda("C1"), QString("    10"));
        QCOMPARE(contador(), QString("    11"));
        QCOMPARE(guarda("C2"), QString("     5"));
        QCOMPARE(contador(), QString("    11"));
        QCOMPARE(e.filas("Factu"), 0);
        QCOMPARE(guarda("C2"), QString("    11"));
        QCOMPARE(contador(), QString("    12"));
        const auto cab = e.consulta("SELECT CabNum, CabFac, CabDef, CabEst FROM Cabece");
        QCOMPARE(cab.size(), 4);
        for (const QVariantMap& c : cab) {
            QCOMPARE(c.value("CabFac").toString(), c.value("CabNum").toString());
            QCOMPARE(c.value("CabDef").toString(), QString("F"));
        }
        // The lines are the invoice's ("FAC", state "F").
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'FAC' AND HisEst = 'F' "
                            "AND HisDef = 'F'")
                     .size(),
                 4);
    }

    // A number the counter gives that a header of the same customer already holds (a counter
    // set back by hand): the next number is drawn the same way and the header stored under it.
    void numeroYaUsado() {
        EmpresaMotor e;
        prepara(e);
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "F"}, {"CabEst", "F"}, {"CabSer", "01"},
                          {"CabPer", "C1"}, {"CabNum", "     1"}, {"CabFac", "     1"},
                          {"CabFec", kFecha}});
        db::sesion().ProgramaActivo = "PFACDIR";
        const ContextoDocumento ctx = contextoDocumento("PFACDIR", "F", "01");
        CabeceraDocumento cab = facturaDirecta("C1", "     1");
        LineaDocumento l = lineaArticulo(1, 10);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, l, 0, claseDirecta()), ResultadoLinea::Grabada);
        QCOMPARE(cab.CabNum, QString("     2"));
        QCOMPARE(cab.CabFac, QString("     2"));
        QCOMPARE(contador(), QString("     3"));
        QCOMPARE(e.consulta("SELECT HisDoc2 FROM Histo")[0].value("HisDoc2").toString(),
                 QString("     2"));
    }

    // Packages of a line rounded with halves to the even number (2.5 -> 2, 3.5 -> 4); the
    // serial number kept as typed; a credit at the previous rates.
    void reglasDeLinea() {
        EmpresaMotor e;
        prepara(e);
        db::sesion().ProgramaActivo = "PFACDIR";
        const ContextoDocumento ctx = contextoDocumento("PFACDIR", "F", "01");
        CabeceraDocumento cab = facturaDirecta("C1", "     1");
        ClaseEditor clase = claseDirecta();
        clase.abonoIva = true;
        LineaDocumento a = lineaArticulo(5, 1); // 5 x 0.5 = 2.5
        a.linea.HisMat = "sn-a1";
        QCOMPARE(GrabaLineaDocumento(ctx, cab, a, 0, clase), ResultadoLinea::Grabada);
        QCOMPARE(cab.CabBul, 2.0);
        LineaDocumento b = lineaArticulo(7, 1); // 7 x 0.5 = 3.5
        QCOMPARE(GrabaLineaDocumento(ctx, cab, b, 0, clase), ResultadoLinea::Grabada);
        QCOMPARE(cab.CabBul, 6.0);
        QCOMPARE(e.campo("Cabece", "IdCabKey", {cab.IdCab}, "CabBul"), 6.0);
        const auto his = e.consulta("SELECT HisMat, HisIva, HisRec FROM Histo ORDER BY IdHis");
        QCOMPARE(his[0].value("HisMat").toString(), QString("sn-a1"));
        QCOMPARE(his[0].value("HisIva").toDouble(), 18.0);
        QCOMPARE(his[0].value("HisRec").toDouble(), 4.0);
        // Taking the 3.5 line away takes its 4 packages.
        QCOMPARE(SuprimeLineaDocumento(ctx, cab, b.linea.IdHis, clase),
                 ResultadoSupresion::Suprimida);
        QCOMPARE(e.campo("Cabece", "IdCabKey", {cab.IdCab}, "CabBul"), 2.0);
    }

    // Reverse charge: no VAT on the line whatever the regime; a price with VAT included is
    // netted with the article's own rate (21 %), not with the tax row the table stands on.
    void inversionDelSujetoPasivo() {
        EmpresaMotor e;
        prepara(e);
        e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmIva", true}});
        db::Sesion& s = db::sesion();
        s.ProgramaActivo = "PFACISP";
        s.rsIva.setIndex("IvaCodKey");
        s.rsIva.seek(dao::SeekOp::Equal, {"RED"}); // another window left it on 10 %
        const ContextoDocumento ctx = contextoDocumento("PFACISP", "A", "01");
        CabeceraDocumento cab = facturaDirecta("C1", "     1");
        cab.CabDef = "A";
        cab.CabEst = "A";
        cab.CabISP = "ISP";
        ClaseEditor clase;
        clase.sinIva = true;
        LineaDocumento l = lineaArticulo(1, 121);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, l, 0, clase), ResultadoLinea::Grabada);
        const auto his = e.consulta("SELECT HisIva, HisRec FROM Histo");
        QCOMPARE(his[0].value("HisIva").toDouble(), 0.0);
        QCOMPARE(his[0].value("HisRec").toDouble(), 0.0);
        // The series' sales of June hold the net: 121 / 1.21.
        QCOMPARE(e.campo("Series", "SerCodKey", {"01"}, 11 + 6), 100.0);
        QCOMPARE(contador("SerAlb"), QString("     2"));
        QCOMPARE(contador("SerFac"), QString("     1"));
    }

    // Two workstations storing 200 direct invoices each in one series at once, one customer
    // each: every number used once whatever the customer, consecutive from 1, CabFac = CabNum,
    // the counter past the highest.
    void dosPuestosFacturan() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        {
            EmpresaMotor e(ruta);
            prepara(e);
        }
        const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
        QList<QProcess*> hijos;
        for (const char* cliente : {"C1", "C2"}) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--hijo", ruta, QString::number(kFacturas), QString::number(salida), cliente});
            hijos << p;
        }
        for (QProcess* p : hijos) {
            QVERIFY(p->waitForFinished(600000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        EmpresaMotor e(ruta);
        const auto cab = e.consulta("SELECT CabNum, CabFac, CabPer FROM Cabece ORDER BY CabNum");
        QCOMPARE(cab.size(), 2 * kFacturas);
        for (int i = 0; i < cab.size(); ++i) {
            QCOMPARE(cab[i].value("CabNum").toString(), FormateaNumero(i + 1));
            QCOMPARE(cab[i].value("CabFac").toString(), cab[i].value("CabNum").toString());
        }
        QCOMPARE(e.consulta("SELECT SerFac FROM Series").first().value("SerFac").toString(),
                 FormateaNumero(2 * kFacturas + 1));
        QCOMPARE(e.filas("Histo"), 2 * kFacturas);
    }
};

int main(int argc, char** argv) {
    if (argc >= 6 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                    QByteArray(argv[4]).toLongLong(), QString::fromLocal8Bit(argv[5]));
    }
    QCoreApplication app(argc, argv);
    TestFacturasDirectas t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_facturas_directas.moc"
