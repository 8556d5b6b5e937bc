// Automatic supplier orders: the proposal of a warehouse from its minimum stock and the
// generation of one order per supplier group, also by two workstations at once and killed
// halfway.

#include <QtTest>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "purchases/PedidosAutomaticos.h"
#include "support/EngineFixture.h"

using namespace purchases;

namespace {

const QDate kFecha(2024, 5, 20);

// Warehouse "A" with articles, suppliers P01 ("G" regime), P02 ("R"), P03 ("E"), tax "ORD"
// 21 % with 5,2 % surcharge, series "A" whose order counter is 7.
class Compras : public EmpresaMotor {
public:
    explicit Compras(const QString& ruta = {}) : EmpresaMotor(ruta) {
        alta("Series", {{"SerCod", "A"}, {"SerPPro", "     7"}, {"SerRF", "N"}});
        alta("Iva", {{"IvaCod", "ORD"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
        alta("Prove", {{"ProCod", "P01"}, {"ProIva", "G"}, {"ProZon", "Z1"}, {"ProDto2", 2.0},
                       {"ProDto3", 1.0}});
        alta("Prove", {{"ProCod", "P02"}, {"ProIva", "R"}});
        alta("Prove", {{"ProCod", "P03"}, {"ProIva", "E"}});
    }
    void articulo(const QString& cod, double act, double pen, double min, const QString& fam = "F1",
                  double preU = 0, double bul = 0, const QString& almacen = "A",
                  const QString& servicio = "N") {
        if (filas("Articulo") == 0 ||
            consulta("SELECT ArtCod FROM Articulo WHERE ArtCod = ?", {cod}).isEmpty())
            alta("Articulo", {{"ArtCod", cod}, {"ArtNom", "ART " + cod}, {"ArtFam", fam},
                              {"ArtIva", "ORD"}, {"ArtBul", bul}});
        alta("Almacen", {{"AlmCod", almacen}, {"AlmArt", cod}, {"AlmSer", servicio},
                         {"AlmSAct", act}, {"AlmSPenR", pen}, {"AlmSMin", min},
                         {"AlmPreU", preU}, {"AlmPreM", 4.0}});
    }
    void referencia(const QString& art, const QString& pro, double pre, double preB,
                    double dto = 0) {
        alta("RefPro", {{"RefArt", art}, {"RefPro", pro}, {"RefPre", pre}, {"RefPreB", preB},
                        {"RefDto", dto}});
    }
    QVariantMap pedido(const QString& alm, const QString& art) {
        const auto r = consulta("SELECT * FROM Pedidos WHERE PedAlm = ? AND PedArt = ?", {alm, art});
        return r.isEmpty() ? QVariantMap{} : r.first();
    }
    double pendiente(const QString& alm, const QString& art) {
        return campo("Almacen", "AlmCodKey", {alm, art}, "AlmSPenR");
    }
};

GeneracionPedidos parametros(const QString& defecto = {}) {
    return {"A", defecto, kFecha, kFecha.addDays(10)};
}

} // namespace

class TestPedidosAutomaticos : public QObject {
    Q_OBJECT

private slots:
    void propuesta();
    void propuestaFamiliasYSinFilas();
    void propuestaReferenciasDeCadaArticulo();
    void generacion_data();
    void generacion();
    void generacionLineasYCabecera();
    void contadorAtrasado();
    void filaSinArticuloNoDaLinea();
    void articuloDeCadaFila();
    void dosPuestosALaVez();
    void muertoAMitad();
};

// Deficit, cheapest supplier with ties to the lower code, the price fallback and the net.
void TestPedidosAutomaticos::propuesta() {
    Compras c;
    c.articulo("A1", 2, 3, 10, "F1", 9);           // deficit 5
    c.articulo("A2", 4, 6, 10, "F1", 9);           // exactly at minimum: nothing
    c.articulo("A3", 0, 0, 4, "F1", 7.5);          // no reference: empty supplier, AlmPreU
    c.articulo("A4", 1, 0, 3, "F1", 6);            // gross price 0: AlmPreU
    c.referencia("A1", "p02", 8, 10, 10);
    c.referencia("A1", "P01", 8, 12, 0);           // same net, lower code wins
    c.referencia("A1", "P03", 9, 5, 0);
    c.referencia("A4", "P02", 3, 0, 0);
    c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", "VIEJO"}, {"PedDef", 1.0}});
    c.alta("Pedidos", {{"PedAlm", "B"}, {"PedArt", "OTRO"}, {"PedDef", 1.0}});

    QCOMPARE(CalculaPedidosAutomaticos("A", "", "F9"), 3);
    QVERIFY(c.pedido("A", "VIEJO").isEmpty());
    QVERIFY(!c.pedido("B", "OTRO").isEmpty());
    QVERIFY(c.pedido("A", "A2").isEmpty());

    const QVariantMap a1 = c.pedido("A", "A1");
    QCOMPARE(a1["PedDef"].toDouble(), 5.0);
    QCOMPARE(a1["PedSAct"].toDouble(), 2.0);
    QCOMPARE(a1["PedSPen"].toDouble(), 3.0);
    QCOMPARE(a1["PedSMin"].toDouble(), 10.0);
    QCOMPARE(a1["PedPro"].toString(), QString("P01"));
    QCOMPARE(a1["PedPre"].toDouble(), 12.0);
    QCOMPARE(a1["PedNet"].toDouble(), 60.0);
    const QVariantMap a3 = c.pedido("A", "A3");
    QCOMPARE(a3["PedPro"].toString(), QString());
    QCOMPARE(a3["PedPre"].toDouble(), 7.5);
    QCOMPARE(a3["PedNet"].toDouble(), 30.0);
    const QVariantMap a4 = c.pedido("A", "A4");
    QCOMPARE(a4["PedPro"].toString(), QString("P02"));
    QCOMPARE(a4["PedPre"].toDouble(), 6.0);
    QCOMPARE(ProveedorMasBarato("A1").proveedor, QString("P01"));
    QCOMPARE(ProveedorMasBarato("A3").proveedor, QString());
}

void TestPedidosAutomaticos::propuestaFamiliasYSinFilas() {
    Compras c;
    c.articulo("A1", 0, 0, 5, "");      // no family: inside a range starting empty
    c.articulo("A2", 0, 0, 5, "F2");
    c.articulo("A3", 0, 0, 5, "F5");
    c.alta("Almacen", {{"AlmCod", "A"}, {"AlmArt", "SINART"}, {"AlmSMin", 5.0}});
    QCOMPARE(CalculaPedidosAutomaticos("A", "", "F2"), 2);
    QVERIFY(!c.pedido("A", "A1").isEmpty());
    QVERIFY(c.pedido("A", "A3").isEmpty());
    QCOMPARE(CalculaPedidosAutomaticos("A", "F3", "F9"), 1);
    QVERIFY(!c.pedido("A", "A3").isEmpty());
    QVERIFY(c.pedido("A", "A1").isEmpty());

    c.avisos().limpia();
    QCOMPARE(CalculaPedidosAutomaticos("Z", "", "F9"), -1);
    QVERIFY(c.avisos().contiene("No existen datos en este almacén."));
    QCOMPARE(c.avisos().pitidos(), 1);
}

// Each proposed row takes the references of its own article only, whatever the articles around
// it (over minimum, missing, without references) have: the supplier, price and discount are
// those the lookup of the article's cheapest reference gives.
void TestPedidosAutomaticos::propuestaReferenciasDeCadaArticulo() {
    Compras c;
    c.articulo("B1", 0, 0, 5, "F1", 2);              // tie on net price: lower code
    c.referencia("B1", "P02", 5, 11, 1);
    c.referencia("B1", "P01", 5, 12, 2);
    c.articulo("B2", 9, 0, 5);                       // over minimum, with references
    c.referencia("B2", "P01", 1, 1);
    c.alta("Almacen", {{"AlmCod", "A"}, {"AlmArt", "B3"}, {"AlmSMin", 5.0}});
    c.referencia("B3", "P01", 1, 1);                 // its article is missing
    c.articulo("B4", 0, 0, 5, "F1", 3);
    c.referencia("b4", "p03", 4, 6, 3);              // typed in lower case
    c.articulo("B5", 1, 1, 5, "F1", 4);              // the last reference is the cheapest
    c.referencia("B5", "P01", 9, 10);
    c.referencia("B5", "P02", 8, 9, 5);
    c.referencia("B5", "P03", 7, 0, 4);              // gross 0: the warehouse's price
    c.articulo("B6", 0, 0, 5, "F1", 6);              // no reference
    c.articulo("B7", 0, 0, 5, "F9");                 // outside the families, with references
    c.referencia("B7", "P01", 1, 1);
    c.articulo("B8", 0, 0, 5, "F1", 8);
    c.referencia("B8", "P02", 2, 3, 0);
    c.articulo("B9", 0, 0, 5, "F1", 0, 0, "Z");      // another warehouse
    c.referencia("B9", "P01", 1, 1);

    QCOMPARE(CalculaPedidosAutomaticos("A", "F1", "F2"), 5);
    const auto filas = c.consulta("SELECT * FROM Pedidos ORDER BY PedArt");
    QStringList articulos;
    for (const QVariantMap& f : filas) articulos << f["PedArt"].toString();
    QCOMPARE(articulos, (QStringList{"B1", "B4", "B5", "B6", "B8"}));
    const QHash<QString, double> precioAlmacen{{"B1", 2}, {"B4", 3}, {"B5", 4}, {"B6", 6}, {"B8", 8}};
    for (const QVariantMap& f : filas) {
        const QString art = f["PedArt"].toString();
        const ReferenciaProveedor r = ProveedorMasBarato(art);
        const double precio = r.precioBruto != 0 ? r.precioBruto : precioAlmacen[art];
        QCOMPARE(f["PedPro"].toString(), r.proveedor);
        QCOMPARE(f["PedDto"].toDouble(), r.descuento);
        QCOMPARE(f["PedPre"].toDouble(), precio);
        QCOMPARE(f["PedNet"].toDouble(),
                 NetoPedido(f["PedDef"].toDouble(), precio, r.descuento));
    }
    const QVariantMap b1 = c.pedido("A", "B1"), b4 = c.pedido("A", "B4"), b5 = c.pedido("A", "B5");
    QCOMPARE(b1["PedPro"].toString(), QString("P01"));
    QCOMPARE(b1["PedPre"].toDouble(), 12.0);
    QCOMPARE(b4["PedPro"].toString(), QString("P03"));
    QCOMPARE(b4["PedDto"].toDouble(), 3.0);
    QCOMPARE(b5["PedPro"].toString(), QString("P03"));
    QCOMPARE(b5["PedPre"].toDouble(), 4.0);
    QCOMPARE(b5["PedDef"].toDouble(), 3.0);
    QCOMPARE(c.pedido("A", "B6")["PedPro"].toString(), QString());
}

// Which orders come out of the rows: suppliers, the default supplier and leftovers of another
// warehouse.
void TestPedidosAutomaticos::generacion_data() {
    QTest::addColumn<QString>("defecto");
    QTest::addColumn<QStringList>("pedidos");
    QTest::addColumn<int>("lineas");
    // Rows: A/A1 P01, A/A2 empty, B/A3 P01 (a leftover of warehouse B), A/A4 P02.
    QTest::newRow("sin defecto: la fila sin proveedor se retira")
        << QString() << QStringList{"P01/7", "P02/8"} << 3;
    QTest::newRow("defecto P01: dos pedidos de P01")
        << QString("p01") << QStringList{"P01/7", "P01/8", "P02/9"} << 4;
}

void TestPedidosAutomaticos::generacion() {
    QFETCH(QString, defecto);
    QFETCH(QStringList, pedidos);
    QFETCH(int, lineas);
    Compras c;
    c.articulo("A1", 0, 1, 5);
    c.articulo("A2", 0, 0, 5);
    c.articulo("A3", 0, 0, 5, "F1", 0, 0, "B");
    c.articulo("A4", 0, 0, 5, "F1", 0, 0, "A", "S");   // a service: no stock posting
    for (auto [alm, art, pro] : {std::tuple{"A", "A1", "P01"}, {"A", "A2", ""},
                                 {"B", "A3", "P01"}, {"A", "A4", "P02"}})
        c.alta("Pedidos", {{"PedAlm", alm}, {"PedArt", art}, {"PedPro", pro}, {"PedDef", 2.0},
                           {"PedPre", 10.0}, {"PedNet", 20.0}});

    const ResultadoGeneracion r = GeneraPedidosAutomaticos(parametros(defecto));
    QVERIFY(r.completa);
    QCOMPARE(r.pedidos, pedidos);
    QCOMPARE(c.filas("Pedidos"), 0);
    QCOMPARE(c.filas("Histo"), lineas);
    QCOMPARE(c.filas("Cabece"), pedidos.size());
    QCOMPARE(c.consulta("SELECT SerPPro FROM Series").first()["SerPPro"].toString(),
             engine::FormateaNumero(7 + pedidos.size()));
    // Pending receipt raised once per line, the service not at all, warehouse B's row too.
    QCOMPARE(c.pendiente("A", "A1"), 3.0);
    QCOMPARE(c.pendiente("B", "A3"), 2.0);
    QCOMPARE(c.pendiente("A", "A4"), 0.0);
    QCOMPARE(c.pendiente("A", "A2"), defecto.isEmpty() ? 0.0 : 2.0);
    const auto b = c.consulta("SELECT HisAlm, HisPer FROM Histo WHERE HisRef = 'A3'");
    QCOMPARE(b.size(), 1);
    QCOMPARE(b.first()["HisAlm"].toString(), QString("B"));
    // No line without its header.
    QCOMPARE(c.consulta("SELECT IdHis FROM Histo h WHERE NOT EXISTS (SELECT 1 FROM Cabece c "
                        "WHERE c.CabSer = h.HisSer AND c.CabPer = h.HisPer AND c.CabNum = "
                        "h.HisDoc2 AND c.CabTip = 'P' AND c.CabDef = 'P')")
                 .size(),
             0);
}

// The fields of lines and header: VAT by the supplier's regime, total and packages.
void TestPedidosAutomaticos::generacionLineasYCabecera() {
    Compras c;
    c.articulo("A1", 0, 0, 5, "F1", 0, 2.5);
    c.articulo("A2", 0, 0, 5, "F7", 0, 0);
    c.articulo("A3", 0, 0, 5);
    c.articulo("A4", 0, 0, 5);
    c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", "A1"}, {"PedPro", "P01"}, {"PedDef", 3.0},
                       {"PedPre", 10.0}, {"PedDto", 10.0}, {"PedNet", 27.0}});
    c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", "A2"}, {"PedPro", "P01"}, {"PedDef", 1.0},
                       {"PedPre", 5.5}, {"PedNet", 5.5}});
    c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", "A3"}, {"PedPro", "P02"}, {"PedDef", 1.0},
                       {"PedPre", 1.0}, {"PedNet", 1.0}});
    c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", "A4"}, {"PedPro", "P03"}, {"PedDef", 1.0},
                       {"PedPre", 1.0}, {"PedNet", 1.0}});
    QVERIFY(GeneraPedidosAutomaticos(parametros()).completa);

    const auto cab = c.consulta("SELECT * FROM Cabece WHERE CabPer = 'P01'");
    QCOMPARE(cab.size(), 1);
    const QVariantMap h = cab.first();
    QCOMPARE(h["CabTot"].toDouble(), 32.5);
    QCOMPARE(h["CabBul"].toDouble(), 8.0);  // 3 x 2,5 = 7,5: halves to the even number
    QCOMPARE(h["CabNum"].toString(), QString("     7"));
    QCOMPARE(h["CabEst"].toString(), QString("P"));
    QCOMPARE(h["CabDEsp"].toDouble(), 2.0);
    QCOMPARE(h["CabDto2"].toDouble(), 1.0);
    QCOMPARE(h["CabFec"].toDate(), kFecha);
    QCOMPARE(h["CabPre"].toDate(), kFecha.addDays(10));

    const auto l = c.consulta("SELECT * FROM Histo WHERE HisRef = 'A1'").first();
    QCOMPARE(l["HisLin"].toString(), QString("PPR"));
    QCOMPARE(l["HisTMov"].toString(), QString("PP"));
    QCOMPARE(l["HisDoc2"].toString(), QString("     7"));
    QCOMPARE(l["HisSer"].toString(), QString("A"));
    QCOMPARE(l["HisZon"].toString(), QString("Z1"));
    QCOMPARE(l["HisFam"].toString(), QString("F1"));
    QCOMPARE(l["HisDes"].toString(), QString("ART A1"));
    QCOMPARE(l["HisCan"].toDouble(), 3.0);
    QCOMPARE(l["HisDto"].toDouble(), 10.0);
    QCOMPARE(l["HisImp"].toDouble(), 27.0);
    QCOMPARE(l["HisMed"].toDouble(), 4.0);
    QCOMPARE(l["HisFec2"].toDate(), kFecha);
    struct Caso { const char* art; double iva, rec; };
    for (const Caso& k : {Caso{"A1", 21, 0}, Caso{"A3", 21, 5.2}, Caso{"A4", 0, 0}}) {
        const auto f = c.consulta("SELECT HisIva, HisRec FROM Histo WHERE HisRef = ?", {k.art});
        QCOMPARE(f.first()["HisIva"].toDouble(), k.iva);
        QCOMPARE(f.first()["HisRec"].toDouble(), k.rec);
    }
}

// A counter behind the stored orders: the next free number, and nothing lost.
void TestPedidosAutomaticos::contadorAtrasado() {
    Compras c;
    c.alta("Cabece", {{"CabTip", "P"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                      {"CabPer", "P02"}, {"CabNum", "     7"}, {"CabFec", kFecha}});
    c.alta("Cabece", {{"CabTip", "P"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                      {"CabPer", "P02"}, {"CabNum", "     9"}, {"CabFec", kFecha}});
    c.articulo("A1", 0, 0, 5);
    c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", "A1"}, {"PedPro", "P01"}, {"PedDef", 2.0},
                       {"PedPre", 1.0}, {"PedNet", 2.0}});
    const ResultadoGeneracion r = GeneraPedidosAutomaticos(parametros());
    QVERIFY(r.completa);
    QCOMPARE(r.pedidos, QStringList{"P01/10"});
    QCOMPARE(c.consulta("SELECT HisDoc2 FROM Histo").first()["HisDoc2"].toString(),
             QString("    10"));
    QCOMPARE(c.pendiente("A", "A1"), 2.0);
    QCOMPARE(c.consulta("SELECT SerPPro FROM Series").first()["SerPPro"].toString(),
             QString("    11"));
}

// Rows whose article, warehouse row or supplier has gone give nothing, and go; a series that
// has gone writes nothing and keeps every row.
void TestPedidosAutomaticos::filaSinArticuloNoDaLinea() {
    Compras c;
    c.articulo("A1", 0, 0, 5);
    c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", "NOEXISTE"}, {"PedPro", "P01"}, {"PedDef", 2.0}});
    c.alta("Pedidos", {{"PedAlm", "C"}, {"PedArt", "A1"}, {"PedPro", "P01"}, {"PedDef", 2.0}});
    c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", "A1"}, {"PedPro", "PXX"}, {"PedDef", 2.0}});
    {
        GeneracionPedidos g = parametros();
        g.serie = "Z";
        const ResultadoGeneracion r = GeneraPedidosAutomaticos(g);
        QVERIFY(!r.completa);
        QCOMPARE(c.filas("Pedidos"), 3);
        QVERIFY(c.avisos().contiene("Registro de series ha sido suprimido por otro usuario"));
    }
    const ResultadoGeneracion r = GeneraPedidosAutomaticos(parametros());
    QVERIFY(r.completa);
    QVERIFY(r.pedidos.isEmpty());
    QCOMPARE(c.filas("Pedidos"), 0);
    QCOMPARE(c.filas("Histo"), 0);
    QCOMPARE(c.filas("Cabece"), 0);
    QCOMPARE(c.pendiente("A", "A1"), 0.0);
}

// Each row's line takes its article and warehouse row as found by the row's own codes, however
// they are typed; a row whose article or warehouse row is missing gives no line and goes.
void TestPedidosAutomaticos::articuloDeCadaFila() {
    Compras c;
    c.articulo("A1", 6, 0, 5, "F1");
    c.articulo("A2", 1, 0, 5, "F2", 0, 0, "A", "S");
    c.articulo("A3", 2, 0, 5, "F3");
    c.articulo("A4", 3, 0, 5, "F4");
    c.articulo("A4", 7, 0, 5, "F4", 0, 0, "B");
    c.articulo("A5", 0, 0, 5, "F5");
    db::sesion().dbEmpresa.execute("UPDATE Almacen SET AlmPreM = 2.5 WHERE AlmCod = 'B'");
    db::sesion().dbEmpresa.execute("DELETE FROM Articulo WHERE ArtCod = 'A5'");  // its warehouse row stays
    struct Caso {
        const char* alm;
        const char* art;
        bool linea;
        const char* des;
        const char* fam;
        double med, act;
    };
    const Caso casos[] = {
        {"A", "A1", true, "ART A1", "F1", 4.0, 6.0},
        {"A", "A2", true, "ART A2", "F2", 4.0, 1.0},   // a service: a line, no pending receipt
        {"a", "a3", true, "ART A3", "F3", 4.0, 2.0},   // codes typed in lower case
        {"A", "A4", true, "ART A4", "F4", 4.0, 3.0},
        {"B", "A4", true, "ART A4", "F4", 2.5, 7.0},   // the same article in another warehouse
        {"A", "A5", false, "", "", 0, 0},              // the article has gone
        {"A", "A6", false, "", "", 0, 0},              // neither exists
        {"C", "A1", false, "", "", 0, 0},              // no warehouse row
    };
    for (const Caso& k : casos)
        c.alta("Pedidos", {{"PedAlm", k.alm}, {"PedArt", k.art}, {"PedPro", "P01"},
                           {"PedDef", 2.0}, {"PedPre", 1.5}, {"PedNet", 3.0}});

    const ResultadoGeneracion r = GeneraPedidosAutomaticos(parametros());
    QVERIFY(r.completa);
    QCOMPARE(r.pedidos, QStringList{"P01/7"});
    QCOMPARE(c.filas("Pedidos"), 0);
    int lineas = 0;
    for (const Caso& k : casos) {
        const auto h = c.consulta("SELECT HisDes, HisFam, HisMed, HisAct, HisCan, HisImp FROM "
                                  "Histo WHERE HisAlm = ? AND HisRef = ?",
                                  {QString(k.alm), QString(k.art)});
        QCOMPARE(h.size(), k.linea ? 1 : 0);
        if (!k.linea) continue;
        ++lineas;
        const QVariantMap& l = h.first();
        QCOMPARE(l["HisDes"].toString(), QString(k.des));
        QCOMPARE(l["HisFam"].toString(), QString(k.fam));
        QCOMPARE(l["HisMed"].toDouble(), k.med);
        QCOMPARE(l["HisAct"].toDouble(), k.act);
        QCOMPARE(l["HisCan"].toDouble(), 2.0);
        QCOMPARE(l["HisImp"].toDouble(), 3.0);
    }
    QCOMPARE(c.filas("Histo"), lineas);
    QCOMPARE(c.consulta("SELECT CabTot, CabBul FROM Cabece").first()["CabTot"].toDouble(),
             3.0 * lineas);
    QCOMPARE(c.pendiente("A", "A1"), 2.0);
    QCOMPARE(c.pendiente("A", "A2"), 0.0);
    QCOMPARE(c.pendiente("A", "A3"), 2.0);
    QCOMPARE(c.pendiente("B", "A4"), 2.0);
    QCOMPARE(c.pendiente("A", "A5"), 0.0);
}

namespace {

// The child process: opens the company at the path given and generates every row.
int generaEnHijo(const QString& ruta) {
    EmpresaMotor e(ruta);
    db::sesion().ProgramaActivo = kProgramaPedAuto;
    const auto r = GeneraPedidosAutomaticos(parametros("P01"));
    return r.completa ? 0 : 1;
}

QProcess* lanza(const QString& ruta, const QString& modo) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PEDAUTO_HIJO", ruta);
    env.insert("PEDAUTO_MODO", modo);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QCoreApplication::applicationFilePath(), {});
    return p;
}

void llenaPedidos(Compras& c, int n) {
    dao::Transaction t(engine::baseEmpresa());
    for (int i = 0; i < n; ++i) {
        const QString art = QStringLiteral("X%1").arg(i, 4, 10, QLatin1Char('0'));
        c.articulo(art, 0, 0, 5);
        c.alta("Pedidos", {{"PedAlm", "A"}, {"PedArt", art},
                           {"PedPro", i % 3 == 0 ? "P01" : (i % 3 == 1 ? "P02" : "")},
                           {"PedDef", 1.0}, {"PedPre", 1.0}, {"PedNet", 1.0}});
    }
    t.commit();
}

} // namespace

// Two workstations over the same proposal: each row in one order, posted once, numbers
// distinct.
void TestPedidosAutomaticos::dosPuestosALaVez() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    constexpr int kFilas = 300;
    {
        Compras c(ruta);
        llenaPedidos(c, kFilas);
    }
    std::unique_ptr<QProcess> a(lanza(ruta, "normal")), b(lanza(ruta, "normal"));
    QVERIFY(a->waitForFinished(120000));
    QVERIFY(b->waitForFinished(120000));
    QCOMPARE(a->exitCode(), 0);
    QCOMPARE(b->exitCode(), 0);
    EmpresaMotor c(ruta);
    QCOMPARE(c.filas("Pedidos"), 0);
    QCOMPARE(c.filas("Histo"), kFilas);
    QCOMPARE(c.consulta("SELECT HisRef FROM Histo GROUP BY HisRef HAVING COUNT(*) > 1").size(), 0);
    QCOMPARE(c.consulta("SELECT AlmArt FROM Almacen WHERE AlmSPenR <> 1").size(), 0);
    QCOMPARE(c.consulta("SELECT CabNum FROM Cabece GROUP BY CabNum HAVING COUNT(*) > 1").size(), 0);
    // Every line belongs to a header of its number.
    QCOMPARE(c.consulta("SELECT IdHis FROM Histo h WHERE NOT EXISTS (SELECT 1 FROM Cabece c "
                        "WHERE c.CabSer = h.HisSer AND c.CabPer = h.HisPer AND c.CabNum = "
                        "h.HisDoc2)")
                 .size(),
             0);
}

// Killed in the middle: each order whole or absent, the rows of the orders not written still
// in Pedidos.
void TestPedidosAutomaticos::muertoAMitad() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    constexpr int kFilas = 3000;
    {
        Compras c(ruta);
        llenaPedidos(c, kFilas);
    }
    std::unique_ptr<QProcess> a(lanza(ruta, "normal"));
    // Killed once its first order is stored, while it writes the next ones.
    {
        dao::Database mira = dao::Database::open(ruta);
        for (int i = 0; i < 5000 && a->state() == QProcess::Running; ++i) {
            dao::Recordset rs = mira.openRecordset("SELECT COUNT(*) AS n FROM Cabece");
            if (rs["n"].toInt() >= 1) break;
            QThread::msleep(2);
        }
    }
    ::kill(pid_t(a->processId()), SIGKILL);
    a->waitForFinished(10000);
    EmpresaMotor c(ruta);
    QVERIFY2(c.filas("Pedidos") > 0, "the generation ended before it was killed");
    const auto cabs = c.consulta("SELECT CabPer, CabNum FROM Cabece");
    for (const auto& cab : cabs) {
        const QString per = cab["CabPer"].toString();
        const auto n = c.consulta("SELECT COUNT(*) AS n FROM Histo WHERE HisPer = ? AND HisDoc2 = ?",
                                  {per, cab["CabNum"]});
        QVERIFY(n.first()["n"].toInt() > 0);
    }
    // Rows written as lines are gone from Pedidos; the others are still there; stock posted
    // exactly for the written lines.
    QCOMPARE(c.filas("Histo") + c.filas("Pedidos"), kFilas);
    QCOMPARE(c.consulta("SELECT AlmArt FROM Almacen a WHERE AlmSPenR <> (SELECT COUNT(*) FROM "
                        "Histo h WHERE h.HisRef = a.AlmArt)")
                 .size(),
             0);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString hijo = qEnvironmentVariable("PEDAUTO_HIJO");
    if (!hijo.isEmpty()) return generaEnHijo(hijo);
    TestPedidosAutomaticos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_pedidos_automaticos.moc"
