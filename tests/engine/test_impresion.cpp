// The per-user print buffers: which documents a print or invoicing window gets, the pick
// lists, the rows of registered invoices and the label rows; each user's rows only, and a run
// that fails leaves nothing behind.

#include <QtTest>

#include <functional>
#include <optional>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/db/Recordset.h"
#include "platform/db/Values.h"

#include <sqlite3.h>

using namespace engine;

namespace {

QString num(int n) {
    return FormateaNumero(n);
}

void datos(EmpresaMotor& e) {
    for (const char* c : {"C001", "C002", "C003", "C004"})
        e.alta("Clientes", {{"CliCod", c}, {"CliNom", QString("CLIENTE ") + c}, {"CliIva", "G"},
                            {"CliFac", "S"}, {"CliCodImp", "B"}, {"CliPais", "E"},
                            {"CliCriterio", "N"}});
    for (const char* s : {"A", "B", "C"})
        e.alta("Series", {{"SerCod", s}, {"SerIva", "1"}, {"SerRF", "N"}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtBul", 2.0}});
    e.alta("Articulo", {{"ArtCod", "ART2"}, {"ArtBul", 1.0}});
    e.alta("Articulo", {{"ArtCod", "ART0"}, {"ArtBul", 0.0}});
}

void nota(EmpresaMotor& e, const QString& cliente, int n, const QVariantMap& extra = {},
          const QString& clase = "A") {
    QVariantMap v{{"CabTip", "C"},     {"CabEst", "A"},    {"CabDef", clase},
                  {"CabPer", cliente}, {"CabNum", num(n)}, {"CabFec", QDate(2024, 3, 10)},
                  {"CabSer", "A"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        v.insert(it.key(), it.value());
    e.alta("Cabece", v);
}

ContextoDocumento contexto(const QString& programa, const QString& clase = "A",
                           const QString& serie = "A") {
    ContextoDocumento c = contextoDocumento(programa, clase, serie);
    c.tipoTercero.clear();
    return c;
}

// "cliente/número" of the user's rows, in the order written.
QStringList filas(EmpresaMotor& e, const char* tabla = "CabAux") {
    const bool aux = QByteArray(tabla) == "CabAux";
    QStringList r;
    for (const QVariantMap& f :
         e.consulta(QString("SELECT * FROM %1 WHERE %2 = 'PRUEBAS' ORDER BY %3")
                        .arg(tabla, aux ? "AuxUsu" : "CabUsu", aux ? "IdAux" : "IdCab")))
        r << (aux ? f["AuxPer"] : f["CabPer"]).toString() + "/" +
                 (aux ? f["AuxNum"] : f["CabNum"]).toString().trimmed();
    return r;
}

const QDate kDesde(2024, 1, 1), kHasta(2024, 12, 31);

} // namespace

class TestImpresion : public QObject {
    Q_OBJECT
private slots:
    void documentoUnoSolo();
    void emisionPorEstado_data();
    void emisionPorEstado();
    void rangosDeClienteYNumero();
    void emisionDeMuchosDocumentos();
    void filaDeLaEmisionComoLaDelDocumento();
    void vencimientosConLosDiasDeCadaCliente();
    void facturacionPorSeleccion();
    void facturacionDeUnCliente();
    void listaDeDocumentos();
    void unFalloNoDejaNada();
    void facturasRegistradas();
    void reimpresionCompletaCadaFila();
    void etiquetas();
    void lineasDeCualquierFecha();
    void filaEnMemoriaComoPorLaTabla();
    void filaSinCabeceraDesdeSuInicio();
};

void TestImpresion::documentoUnoSolo() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    nota(e, "C001", 5);
    // another user's rows stay; the user's older rows go
    e.alta("CabAux", {{"AuxUsu", "OTRO"}, {"AuxPer", "C009"}});
    ContextoDocumento ctx = contexto("PCABECE");
    QVERIFY(PreparaDocumento(ctx, "C001", num(5), QDate(2024, 3, 10)));
    QVERIFY(PreparaDocumento(ctx, "C001", num(5), QDate(2024, 3, 10)));
    QCOMPARE(filas(e), QStringList{"C001/5"});
    QCOMPARE(ctx.tipoTercero, QString("C"));
    // a date other than the header's: no such document and an empty buffer
    QVERIFY(PreparaDocumento(ctx, "C001", num(5), QDate(2024, 3, 11)));
    QCOMPARE(filas(e), QStringList());
    QCOMPARE(cajas.lastPrompt(), QString("No Existe el Documento."));
    QVERIFY(PreparaDocumento(ctx, "C999", num(5), QDate(2024, 3, 10)));
    QCOMPARE(cajas.lastPrompt(), QString("No existen el Documento."));
    QCOMPARE(e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'OTRO'").size(), 1);
    QCOMPARE(e.avisos().pitidos(), 2);
}

void TestImpresion::emisionPorEstado_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("clase");
    QTest::addColumn<QStringList>("esperadas");
    // documents numbered by state: 1 "A", 2 "F", 3 "Z", 4 "C", 5 "P"
    QTest::newRow("emisión de albaranes") << "PEMIALB" << "A" << QStringList{"C001/1", "C001/2"};
    QTest::newRow("repetición de albaranes")
        << "PREPALB" << "A" << QStringList{"C001/3", "C001/4"};
    QTest::newRow("emisión de pedidos") << "PEMICLI" << "P" << QStringList{"C001/5"};
    QTest::newRow("editor de albaranes")
        << "PCABECE" << "A" << QStringList{"C001/1", "C001/2", "C001/3", "C001/4", "C001/5"};
    QTest::newRow("factura directa") << "PFACDIR" << "A" << QStringList{"C001/1"};
    QTest::newRow("ventana sin emisión") << "PCLIENX" << "A" << QStringList{};
}

void TestImpresion::emisionPorEstado() {
    QFETCH(QString, programa);
    QFETCH(QString, clase);
    QFETCH(QStringList, esperadas);
    EmpresaMotor e;
    datos(e);
    int n = 0;
    for (const char* estado : {"A", "F", "Z", "C", "P"})
        nota(e, "C001", ++n, {{"CabEst", estado}}, clase);
    ContextoDocumento ctx = contexto(programa, clase);
    QVERIFY(PreparaEmision(ctx, "C001", "C001", num(1), num(999999), kDesde, kHasta));
    QCOMPARE(filas(e), esperadas);
}

void TestImpresion::rangosDeClienteYNumero() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    // numbers are unique in a series: each customer has his own
    for (const auto& [c, n] : {std::pair{"C001", 4}, {"C001", 5}, {"C001", 10}, {"C002", 7},
                               {"C002", 11}, {"C003", 6}, {"C003", 9}, {"C003", 12},
                               {"C004", 8}})
        nota(e, c, n);
    nota(e, "C002", 3, {{"CabFec", QDate(2025, 1, 2)}}); // outside the dates
    ContextoDocumento ctx = contexto("PEMIALB");
    QVERIFY(PreparaEmision(ctx, "C001", "C003", num(5), num(9), kDesde, kHasta));
    QCOMPARE(filas(e), (QStringList{"C001/5", "C002/7", "C003/6", "C003/9"}));
    // nothing from the series' key on, and a first document past the range
    ctx.serie = "C";
    QVERIFY(PreparaEmision(ctx, "C001", "C003", num(1), num(9), kDesde, kHasta));
    QCOMPARE(cajas.lastPrompt(), QString("No existen Documentos en esta Serie."));
    ctx.serie = "A";
    QVERIFY(PreparaEmision(ctx, "C0035", "C0039", num(1), num(9), kDesde, kHasta));
    QCOMPARE(cajas.lastPrompt(), QString("No Existen Documentos Pendientes."));
    QCOMPARE(filas(e), QStringList());
}

// A range of more headers than one read brings: every document in key order, once, the
// documents out of the range or in a state the run leaves out skipped wherever they fall.
void TestImpresion::emisionDeMuchosDocumentos() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    QStringList esperadas;
    dao::Transaction t(baseEmpresa());
    for (const char* c : {"C001", "C002", "C003"})
        for (int n = 1; n <= 300; ++n) {
            const QString cliente = QString::fromLatin1(c);
            const bool fuera = n % 97 == 0 || (cliente == "C002" && n >= 255 && n <= 258);
            nota(e, cliente, n + (cliente == "C002" ? 1000 : cliente == "C003" ? 2000 : 0),
                 fuera ? QVariantMap{{"CabEst", "Z"}} : QVariantMap{});
            if (!fuera && cliente != "C003")
                esperadas << cliente + "/" + QString::number(n + (cliente == "C002" ? 1000 : 0));
        }
    t.commit();
    ContextoDocumento ctx = contexto("PEMIALB");
    QVERIFY(PreparaEmision(ctx, "C001", "C002", num(1), num(999999), kDesde, kHasta));
    QCOMPARE(filas(e), esperadas);
    // from a number within the first customer's documents on
    QVERIFY(PreparaEmision(ctx, "C001", "C002", num(290), num(999999), kDesde, kHasta));
    QCOMPARE(filas(e).first(), QString("C001/290"));
    QCOMPARE(filas(e).size(), esperadas.size() - esperadas.indexOf("C001/290"));
}

void TestImpresion::filaDeLaEmisionComoLaDelDocumento() {
    // A run over many documents writes each row by its own statement, a single document through
    // the table: every column of the row comes out the same either way.
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    e.alta("Iva", {{"IvaCod", "ORDINA"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}});
    e.alta("Pagos", {{"PagCod", "P30"}, {"PagNom", "A 30 DIAS"}, {"PagTip", "1"}, {"PagEmi", "S"},
                     {"PagVto", 2.0}, {"PagInt", 30.0}, {"PagEnt", 10.0}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmIva", -1}});
    baseEmpresa().execute("UPDATE Clientes SET CliDto3 = 2.5, CliIva = 'R' WHERE CliCod = 'C002'");
    for (int n = 1; n <= 4; ++n) {
        const QString cliente = n % 2 ? "C001" : "C002";
        nota(e, cliente, n,
             {{"CabPag", n < 3 ? "P30" : ""}, {"CabRet", n == 2 ? "R15" : ""},
              {"CabDEsp", n == 3 ? 7.5 : 0.0}, {"CabPor", 4.0 * n}, {"CabEnv", "ENV1"},
              {"CabEnt", n == 4 ? 12.0 : 0.0}, {"CabFac", "      "}});
        for (int l = 0; l < 3; ++l)
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", cliente},
                             {"HisDoc2", num(n)}, {"HisFec", QDate(2024, 3, 10)},
                             {"HisTLin", l == 2 ? "2" : "1"}, {"HisAlm", "A1"},
                             {"HisRef", l == 0 ? "ART1" : "ART2"}, {"HisCan", 3.0},
                             {"HisPre", 10.0 + n}, {"HisImp", 3.0 * (10.0 + n) + l / 3.0},
                             {"HisIva", l == 1 ? 10.0 : 21.0}, {"HisRec", l == 1 ? 1.4 : 5.2}});
    }
    const auto filasDe = [&] {
        QList<QVariantMap> l = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS' ORDER BY IdAux");
        for (QVariantMap& m : l)
            m.remove("IdAux");
        return l;
    };
    // The document of a run's row, prepared on its own, gives that row alone, column for column.
    const auto comoSuDocumento = [&](ContextoDocumento& ctx, const QVariantMap& emitida) {
        QVERIFY(PreparaDocumento(ctx, emitida["AuxPer"].toString(), emitida["AuxNum"].toString(),
                                 QDate(2024, 3, 10)));
        const QList<QVariantMap> una = filasDe();
        QCOMPARE(una.size(), 1);
        QCOMPARE(una[0], emitida);
    };
    for (const char* programa : {"PEMIALB", "PEMICLI"}) {
        const QString clase = QByteArray(programa) == "PEMICLI" ? "P" : "A";
        if (clase == "P") {
            baseEmpresa().execute("UPDATE Cabece SET CabDef = 'P', CabEst = 'P'");
            baseEmpresa().execute("UPDATE Histo SET HisDef = 'P'");
        }
        ContextoDocumento ctx = contexto(programa, clase);
        QVERIFY(PreparaEmision(ctx, "C001", "C002", num(1), num(9), kDesde, kHasta));
        const QList<QVariantMap> emitidas = filasDe();
        QCOMPARE(emitidas.size(), 4);
        if (clase == "A") QVERIFY(!emitidas[0]["AuxFec1"].isNull()); // due dates were written
        for (const QVariantMap& emitida : emitidas) {
            comoSuDocumento(ctx, emitida);
            if (QTest::currentTestFailed()) return;
        }
    }
    // Over several batches of documents (their lines read a batch at a time): documents
    // without lines, documents left out by their state, lines under a code written in other
    // capitals, lines of every kind (an article's, one outside the VAT, others), and due dates
    // in some of the later documents only (batches of rows with and without them); each row
    // as its document's own.
    baseEmpresa().execute("DELETE FROM Cabece");
    baseEmpresa().execute("DELETE FROM Histo");
    {
        dao::Transaction t(baseEmpresa());
        for (int n = 1; n <= 300; ++n) {
            const QString cliente = n <= 150 ? "C001" : "C002";
            nota(e, cliente, n, {{"CabEst", n % 11 == 0 ? "Z" : "A"}, {"CabPor", 1.0 * (n % 3)},
                                 {"CabPag", n > 200 && n % 7 == 0 ? QVariant("P30") : QVariant()}});
            for (int l = 0; l < n % 4; ++l)
                e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"},
                                 {"HisPer", n % 5 == 0 ? cliente.toLower() : cliente},
                                 {"HisDoc2", num(n)}, {"HisFec", QDate(2024, 3, 10)},
                                 {"HisTLin", l == 0 ? "1" : QStringList{"3", "2", "4", "1"}[(n / 4 + l) % 4]},
                                 {"HisAlm", "A1"}, {"HisRef", l ? "ART2" : "ART1"},
                                 {"HisCan", 1.0 + l}, {"HisPre", 2.0 + n % 7},
                                 {"HisImp", (1.0 + l) * (2.0 + n % 7)}, {"HisIva", l ? 10.0 : 21.0},
                                 {"HisRec", 0.0}});
        }
        t.commit();
    }
    {
        ContextoDocumento ctx = contexto("PEMIALB");
        QVERIFY(PreparaEmision(ctx, "C001", "C002", num(1), num(999), kDesde, kHasta));
        const QList<QVariantMap> emitidas = filasDe();
        QCOMPARE(emitidas.size(), 300 - 300 / 11);
        int conLineas = 0, conVencimientos = 0;
        for (const QVariantMap& emitida : emitidas) {
            comoSuDocumento(ctx, emitida);
            if (QTest::currentTestFailed()) return;
            if (emitida["AuxBru"].toDouble() != 0) ++conLineas;
            if (!emitida["AuxFec1"].isNull()) ++conVencimientos;
        }
        QVERIFY(conLineas > 150);
        QVERIFY(conVencimientos > 5);
    }
    // A text the column cannot hold stops the run as the table refuses it, on either path.
    ContextoDocumento ctx = contexto("PEMIALB");
    ctx.empresa.EmpNom = QString(60, QChar('N'));
    QVERIFY(!PreparaEmision(ctx, "C001", "C002", num(1), num(9), kDesde, kHasta));
    QCOMPARE(filas(e), QStringList());
    QVERIFY(cajas.contains("No se ha podido preparar la impresión"));
}

void TestImpresion::vencimientosConLosDiasDeCadaCliente() {
    // The due dates of each note of a run fall on its own customer's payment days (one day, two
    // days and a month without payments, or none), not on those of the note before, whichever
    // customer comes first: each row's dates are those the term gives for its own figures.
    EmpresaMotor e;
    datos(e);
    e.alta("Pagos", {{"PagCod", "P30"}, {"PagNom", "A 30 DIAS"}, {"PagTip", "1"}, {"PagEmi", "S"},
                     {"PagVto", 3.0}, {"PagDes", 15.0}, {"PagInt", 30.0}});
    const struct {
        const char* cliente;
        double dia1, dia2, mes;
    } casos[] = {{"C001", 20, 0, 8}, {"C002", 0, 0, 0}, {"C003", 5, 25, 0}, {"C004", 12, 0, 0}};
    for (const auto& c : casos)
        e.cambia("Clientes", "CliCodKey", {c.cliente},
                 {{"CliDia1", c.dia1}, {"CliDia2", c.dia2}, {"CliMes", c.mes}});
    int n = 0;
    for (const auto& c : casos)
        for (int k = 0; k < 2; ++k) {
            ++n;
            nota(e, c.cliente, n, {{"CabPag", "P30"}, {"CabFec", QDate(2024, 1 + 5 * k, 28)}});
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", c.cliente},
                             {"HisDoc2", num(n)}, {"HisFec", QDate(2024, 3, 10)}, {"HisTLin", "2"},
                             {"HisImp", 100.0 * n}, {"HisIva", 21.0}, {"HisRec", 0.0}});
        }
    ContextoDocumento ctx = contexto("PEMIALB");
    QVERIFY(PreparaEmision(ctx, "C001", "C004", num(1), num(99), kDesde, kHasta));
    const QList<QVariantMap> emitidas =
        e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS' ORDER BY IdAux");
    QCOMPARE(emitidas.size(), n);
    const auto fechaDe = [](const QVariant& v) {
        if (v.typeId() == QMetaType::QDate) return v.toDate();
        if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
        return dao::fromOleDate(v.toDouble()).date();
    };
    int movidas = 0;
    for (const QVariantMap& f : emitidas) {
        const QString cliente = f["AuxPer"].toString();
        const QDate fecha = fechaDe(f["AuxFecF"]);
        const auto plazos = CalculaVencimientos("P30", f["AuxNet"].toDouble(), f["AuxEnt"].toDouble(),
                                                fecha, DiasPago::delCliente(cliente));
        const auto sinDias = CalculaVencimientos("P30", f["AuxNet"].toDouble(),
                                                 f["AuxEnt"].toDouble(), fecha, DiasPago{});
        QVERIFY(plazos && sinDias);
        for (int i = 0; i < 3; ++i) {
            const QString fec = QString("AuxFec%1").arg(i + 1), imp = QString("AuxImp%1").arg(i + 1);
            QCOMPARE(fechaDe(f[fec]), (*plazos)[size_t(i)].vencimiento);
            QCOMPARE(f[imp].toDouble(), (*plazos)[size_t(i)].importe);
            if ((*plazos)[size_t(i)].vencimiento != (*sinDias)[size_t(i)].vencimiento) ++movidas;
        }
    }
    QVERIFY(movidas >= 4); // the customers' days do move some of the dates
}

void TestImpresion::facturacionPorSeleccion() {
    EmpresaMotor e;
    datos(e);
    e.alta("Clientes", {{"CliCod", "C005"}, {"CliBlo", true}, {"CliFac", "S"}, {"CliCodImp", "B"},
                        {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Clientes", {{"CliCod", "C006"}, {"CliFac", "N"}, {"CliCodImp", "B"}, {"CliPais", "E"},
                        {"CliCriterio", "N"}});
    e.alta("Clientes", {{"CliCod", "C007"}, {"CliFac", "S"}, {"CliCodImp", "Z"}, {"CliPais", "E"},
                        {"CliCriterio", "N"}});
    e.alta("Pagos", {{"PagCod", "CONTA"}, {"PagNom", "CONTADO"}});
    nota(e, "C001", 1, {{"CabPag", "CONTA"}, {"CabTot", 123.0}, {"CabFac", "      "}});
    nota(e, "C001", 2, {{"CabBlo", true}});  // blocked note
    nota(e, "C001", 3, {{"CabEst", "F"}});   // invoiced, not posted: may be ticked again
    nota(e, "C001", 8, {{"CabEst", "Z"}});   // posted
    nota(e, "C005", 4);                      // blocked customer
    nota(e, "C006", 5);                      // does not invoice by selection
    nota(e, "C007", 6);                      // print code outside the range
    nota(e, "C009", 7);                      // customer not on file
    ContextoDocumento ctx = contexto("PFACTU");
    ctx.codigoImpresionDesde = "A";
    ctx.codigoImpresionHasta = "C";
    QVERIFY(PreparaEmision(ctx, "", "zzzzzzzzzz", num(1), num(999999), kDesde, kHasta));
    QCOMPARE(filas(e), (QStringList{"C001/1", "C001/3"}));
    const QVariantMap f = e.consulta("SELECT * FROM CabAux ORDER BY AuxNum")[0];
    QCOMPARE(f["AuxNPag"].toString(), QString("CONTADO"));
    QCOMPARE(f["AuxBru"].toDouble(), 123.0);
    QCOMPARE(f["AuxFecF"].toDate(), QDate(2024, 3, 10));
    QCOMPARE(f["AuxNetP"].toDouble(), 0.0);
}

void TestImpresion::facturacionDeUnCliente() {
    EmpresaMotor e;
    datos(e);
    nota(e, "C001", 1, {{"CabFec", QDate(2024, 3, 15)}});
    nota(e, "C001", 2, {{"CabFec", QDate(2024, 3, 16)}});
    ContextoDocumento ctx = contexto("PEMIFAC3");
    ctx.fechaFactura = QDate(2024, 3, 15);
    QVERIFY(PreparaEmision(ctx, "C001", "C001", num(1), num(999999), kDesde, kHasta));
    QCOMPARE(filas(e), QStringList{"C001/1"});
}

void TestImpresion::listaDeDocumentos() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    int k = 0;
    for (const char* s : {"A", "B", "C"})
        for (const char* c : {"C001", "C002", "C003"})
            nota(e, c, ++k, {{"CabSer", s}});
    nota(e, "C002", 20, {{"CabSer", "B"}, {"CabISP", "ISP"}});
    const auto lista = [&](const QString& programa, const QString& cliente) {
        ContextoDocumento ctx = contexto(programa, "A", "B");
        CargaCabPan(ctx, cliente);
        QStringList r;
        for (const QVariantMap& f : e.consulta("SELECT * FROM CabPan WHERE CabUsu = 'PRUEBAS' "
                                               "ORDER BY IdCab"))
            r << f["CabSer"].toString() + ":" + f["CabPer"].toString();
        return r;
    };
    // the editor with a customer: his notes of series B and of every later series
    QCOMPARE(lista("PCABECE", "C002"), (QStringList{"B:C002", "C:C002"}));
    // without a customer: every note of B and of the later series
    QCOMPARE(lista("PCABECE", "").size(), 6);
    // the reverse-charge editor lists only its own notes
    QCOMPARE(lista("PFACISP", ""), QStringList{"B:C002"});
    const auto fila = e.consulta("SELECT * FROM CabPan WHERE CabUsu = 'PRUEBAS'")[0];
    QCOMPARE(fila["CabNom"].toString(), QString("CLIENTE C002"));
    // the invoice windows: every series, from the customer on
    QCOMPARE(lista("PFACTU", "C002").size(), 6);
    QCOMPARE(cajas.count(), 0);
    // a customer below every party of the series: the first document found is another's
    QCOMPARE(lista("PCABECE", "C0001"), QStringList());
    QCOMPARE(cajas.lastPrompt(), QString("No Existen Documentos en esta Serie."));
}

void TestImpresion::unFalloNoDejaNada() {
    // A document that cannot be totalled stops the run: no partial buffer is printed as whole.
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    for (int n = 1; n <= 3; ++n)
        nota(e, "C001", n);
    for (double iva : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", "C001"},
                         {"HisDoc2", num(3)}, {"HisFec", QDate(2024, 3, 10)}, {"HisTLin", "2"},
                         {"HisImp", 10.0}, {"HisIva", iva}});
    ContextoDocumento ctx = contexto("PEMIALB");
    QVERIFY(!PreparaEmision(ctx, "C001", "C001", num(1), num(9), kDesde, kHasta));
    QCOMPARE(filas(e), QStringList());
    QVERIFY(cajas.contains("más de cinco tipos de IVA"));
    // a customer that has gone: the same, and the user is told which
    baseEmpresa().execute("DELETE FROM Histo");
    baseEmpresa().execute("DELETE FROM Clientes WHERE CliCod = 'C001'");
    QVERIFY(!PreparaEmision(ctx, "C001", "C001", num(1), num(9), kDesde, kHasta));
    QCOMPARE(filas(e), QStringList());
    QVERIFY(cajas.contains("Registro de cliente ha sido suprimido"));
    // Failing after more rows than one statement writes (some written, some still gathered):
    // none stays, and none turns up in the next run.
    baseEmpresa().execute("DELETE FROM Cabece");
    e.alta("Clientes", {{"CliCod", "C001"}, {"CliIva", "G"}, {"CliPais", "E"},
                        {"CliCriterio", "N"}});
    for (int n = 1; n <= 45; ++n)
        nota(e, "C001", n);
    for (double iva : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", "C001"},
                         {"HisDoc2", num(40)}, {"HisFec", QDate(2024, 3, 10)}, {"HisTLin", "2"},
                         {"HisImp", 10.0}, {"HisIva", iva}});
    QVERIFY(!PreparaEmision(ctx, "C001", "C001", num(1), num(99), kDesde, kHasta));
    QCOMPARE(filas(e), QStringList());
    QVERIFY(PreparaEmision(ctx, "C001", "C001", num(41), num(99), kDesde, kHasta));
    QCOMPARE(filas(e), (QStringList{"C001/41", "C001/42", "C001/43", "C001/44", "C001/45"}));
}

void TestImpresion::facturasRegistradas() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    e.alta("Pagos", {{"PagCod", "CONTA"}, {"PagNom", "CONTADO"}});
    // a direct invoice 10 and an invoice 11 of notes 3 and 4 in the register, notes 5 and 6 in
    // a run as invoice 12
    e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(10)}, {"FacCli", "C001"},
                     {"FacPro", "F"}, {"FacBru", 100.0}, {"FacNet", 121.0},
                     {"FacFec", QDate(2024, 2, 1)}, {"FacPag", "CONTA"}});
    e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(11)}, {"FacCli", "C001"},
                     {"FacPro", "A"}, {"FacBru", 300.0}, {"FacFec", QDate(2024, 2, 2)}});
    nota(e, "C001", 10, {{"CabDef", "F"}, {"CabDto2", 3.0}, {"CabTot", 100.0}});
    for (int n : {3, 4, 5, 6})
        nota(e, "C001", n, {{"CabTot", 10.0 * n}, {"CabPor", 1.0 * n}});
    for (const auto& [alb, fac] : {std::pair{3, 11}, {4, 11}, {5, 12}, {6, 12}})
        e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C001"},
                          {"EmiAlb", num(alb)}, {"EmiFac", num(fac)},
                          {"EmiFec", QDate(2024, 3, 1)}});
    ContextoDocumento ctx = contexto("PVERFAC");
    bool encontradas = false;
    QVERIFY(PreparaFacturasRegistradas(ctx, "C001", encontradas));
    QVERIFY(encontradas);
    const auto f = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS' ORDER BY IdAux");
    QCOMPARE(f.size(), 3);
    QCOMPARE(f[0]["AuxDef"].toString(), QString("F"));
    QCOMPARE(f[0]["AuxNum"].toString(), num(10));
    QCOMPARE(f[0]["AuxNPag"].toString(), QString("CONTADO"));
    QCOMPARE(f[1]["AuxDef"].toString(), QString("A"));
    QCOMPARE(f[1]["AuxNum"].toString(), num(4)); // the last note of invoice 11
    QCOMPARE(f[1]["AuxPor"].toDouble(), 4.0);     // completed from that note's header
    QCOMPARE(f[2]["AuxFac"].toString(), num(12));
    QCOMPARE(f[2]["AuxNum"].toString(), num(6));
    // every row keeps its invoice's date (the register's, or the run's), not its note's
    QCOMPARE(f[0]["AuxFec"].toDate(), QDate(2024, 2, 1));
    QCOMPARE(f[1]["AuxFec"].toDate(), QDate(2024, 2, 2));
    QCOMPARE(f[2]["AuxFec"].toDate(), QDate(2024, 3, 1));

    // nothing in another series
    ctx.serie = "B";
    QVERIFY(PreparaFacturasRegistradas(ctx, "C001", encontradas));
    QVERIFY(!encontradas);
    QCOMPARE(cajas.lastPrompt(), QString("No existen Documentos en esta Serie."));
    // a caller with its own notice gets none from here
    cajas.clear();
    QVERIFY(PreparaFacturasRegistradas(ctx, "C001", encontradas, false));
    QVERIFY(!encontradas);
    QCOMPARE(cajas.count(), 0);

    // reprint of the direct invoice: one row with the header's early-payment %
    ctx.serie = "A";
    QVERIFY(PreparaFacturaRegistrada(ctx, "C001", "A", num(10)));
    const auto g = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    QCOMPARE(g.size(), 1);
    QCOMPARE(g[0]["AuxPPie"].toDouble(), 3.0);
    QCOMPARE(g[0]["AuxDef"].toString(), QString("F"));
    // reprint of an invoice of notes: one row per note, the first current; a note of another
    // class with the same series, number and customer (next in the emission index after the
    // invoice's own, the last of its class) is not the invoice's
    nota(e, "C001", 8, {{"CabTot", 80.0}});
    e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "Z"}, {"EmiSer", "A"}, {"EmiCli", "C001"},
                      {"EmiAlb", num(8)}, {"EmiFac", num(12)}, {"EmiFec", QDate(2024, 3, 1)}});
    QVERIFY(PreparaFacturaRegistrada(ctx, "C001", "A", num(12)));
    QCOMPARE(filas(e), (QStringList{"C001/5", "C001/6"}));
    QCOMPARE(texto(tabla(db::sesion().rsCabAux, "CabAux"), "AuxNum"), num(5));
    QCOMPARE(e.consulta("SELECT AuxBru FROM CabAux WHERE AuxNum = ?", {num(6)})[0]["AuxBru"]
                 .toDouble(),
             60.0);
}

// A reprint's rows carry what their headers hold: a direct invoice's date, gross, discounts,
// carriage and addresses from its header rather than the register's, a note's gross and
// withholding from its own header.
void TestImpresion::reimpresionCompletaCadaFila() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    e.alta("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}});
    e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(10)}, {"FacCli", "C001"},
                     {"FacPro", "F"}, {"FacBru", 99.0}, {"FacFec", QDate(2024, 2, 1)}});
    nota(e, "C001", 10,
         {{"CabDef", "F"}, {"CabTot", 100.0}, {"CabDEsp", 2.0}, {"CabDto2", 3.0}, {"CabPor", 4.0},
          {"CabGas", 5.0}, {"CabEnt", 6.0}, {"CabEnv", "ENV1"}, {"CabFis", "FIS1"}});
    nota(e, "C001", 7, {{"CabTot", 70.0}, {"CabRet", "R15"}, {"CabGas", 1.5}, {"CabEnt", 2.5},
                        {"CabFec", QDate(2024, 3, 5)}});
    e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C001"},
                      {"EmiAlb", num(7)}, {"EmiFac", num(12)}, {"EmiFec", QDate(2024, 3, 9)}});
    ContextoDocumento ctx = contexto("PVERFAC");
    QVERIFY(PreparaFacturaRegistrada(ctx, "C001", "A", num(10)));
    auto f = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    QCOMPARE(f.size(), 1);
    QCOMPARE(f[0]["AuxFec"].toDate(), QDate(2024, 3, 10));
    QCOMPARE(f[0]["AuxBru"].toDouble(), 100.0);
    QCOMPARE(f[0]["AuxPEsp"].toDouble(), 2.0);
    QCOMPARE(f[0]["AuxPPie"].toDouble(), 3.0);
    QCOMPARE(f[0]["AuxPor"].toDouble(), 4.0);
    QCOMPARE(f[0]["AuxGas"].toDouble(), 5.0);
    QCOMPARE(f[0]["AuxEnt"].toDouble(), 6.0);
    QCOMPARE(f[0]["AuxEnv"].toString(), QString("ENV1"));
    QCOMPARE(f[0]["AuxFis"].toString(), QString("FIS1"));
    QVERIFY(PreparaFacturaRegistrada(ctx, "C001", "A", num(12)));
    f = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    QCOMPARE(f.size(), 1);
    QCOMPARE(f[0]["AuxNum"].toString(), num(7));
    QCOMPARE(f[0]["AuxFac"].toString(), num(12));
    QCOMPARE(f[0]["AuxFec"].toDate(), QDate(2024, 3, 5));
    QCOMPARE(f[0]["AuxFecF"].toDate(), QDate(2024, 3, 9));
    QCOMPARE(f[0]["AuxBru"].toDouble(), 70.0);
    QCOMPARE(f[0]["AuxRetP"].toDouble(), 15.0);
    QCOMPARE(f[0]["AuxGas"].toDouble(), 1.5);
    QCOMPARE(f[0]["AuxEnt"].toDouble(), 2.5);
}

void TestImpresion::etiquetas() {
    EmpresaMotor e;
    datos(e);
    nota(e, "C001", 1, {{"CabBul", 3.0}, {"CabEnv", "E1"}});
    ContextoDocumento ctx = contexto("PCABECE");
    QVERIFY(PreparaEtiquetasBultos(ctx, "C001", num(1)));
    auto f = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS' ORDER BY IdAux");
    QCOMPARE(f.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f[i]["AuxFac"].toString(), QString("     %1").arg(i + 1));
        QCOMPARE(f[i]["AuxPag"].toString(), QString("     3"));
        QCOMPARE(f[i]["AuxEnv"].toString(), QString("E1"));
        QCOMPARE(f[i]["AuxNet"].toDouble(), 0.0);
    }
    // no packages, or no document: a beep and an empty buffer
    nota(e, "C001", 2);
    QVERIFY(PreparaEtiquetasBultos(ctx, "C001", num(2)));
    QCOMPARE(filas(e), QStringList());
    QVERIFY(PreparaEtiquetasBultos(ctx, "C001", num(99)));
    QCOMPARE(e.avisos().pitidos(), 2);

    // unit labels: 5 x 2 packages, 2.9 x 1, -4 (a return), packages 0, a free line of 3, text
    struct L {
        const char* tipo;
        const char* art;
        double can;
    };
    int orden = 0;
    for (const L& l : {L{"1", "ART1", 5}, L{"1", "ART2", 2.9}, L{"1", "ART1", -4},
                       L{"1", "ART0", 7}, L{"2", "", 3}, L{"3", "", 0}})
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", "C001"},
                         {"HisDoc2", num(1)}, {"HisFec", QDate(2024, 3, 10)}, {"HisTLin", l.tipo},
                         {"HisRef", l.art}, {"HisCan", l.can}, {"HisMat", QString("M%1").arg(++orden)},
                         {"HisDes", QString("LINEA %1").arg(orden)}});
    QVERIFY(PreparaEtiquetasUnidades(ctx, "C001", num(1)));
    f = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS' ORDER BY IdAux");
    QCOMPARE(f.size(), 10 + 2 + 3);
    QCOMPARE(f[0]["AuxFac"].toString(), QString("1"));
    QCOMPARE(f[9]["AuxFac"].toString(), QString("10"));
    QCOMPARE(f[9]["AuxPag"].toString(), QString("10"));
    QCOMPARE(f[9]["AuxNPag"].toString(), QString("M1"));
    QCOMPARE(f[9]["AuxRef1"].toString(), QString("ART1"));
    QCOMPARE(f[9]["AuxDes"].toString(), QString("LINEA 1"));
    QCOMPARE(f[11]["AuxPag"].toString(), QString("2"));
    QCOMPARE(f[14]["AuxNPag"].toString(), QString("M5"));
    QCOMPARE(f[14]["AuxPag"].toString(), QString("3"));
}

// A note's lines belong to it by its key, whatever their own dates: a line dated before the
// header still gets its labels and counts in the printed totals.
void TestImpresion::lineasDeCualquierFecha() {
    EmpresaMotor e;
    datos(e);
    e.alta("Articulo", {{"ArtCod", "ART3"}, {"ArtBul", 3.0}});
    nota(e, "C001", 7);
    struct L {
        const char* tipo;
        const char* art;
        double can, importe;
        QDate fecha;
    };
    // 2.7 units of articles with 1, 3 and 0 packages each: 2, 6 and no labels
    for (const L& l : {L{"1", "ART2", 2.7, 0, QDate(2024, 3, 1)}, L{"1", "ART3", 2.7, 0, QDate(2024, 3, 10)},
                       L{"1", "ART0", 2.7, 0, QDate(2024, 3, 12)}, L{"2", "", 0, 100, QDate(2024, 2, 28)},
                       L{"2", "", 0, 50, QDate(2024, 3, 10)}})
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisLin", "ALB"}, {"HisSer", "A"},
                         {"HisPer", "C001"}, {"HisDoc2", num(7)}, {"HisFec", l.fecha},
                         {"HisTLin", l.tipo}, {"HisRef", l.art}, {"HisCan", l.can},
                         {"HisImp", l.importe}, {"HisIva", 21.0}});
    ContextoDocumento ctx = contexto("PCABECE");
    QVERIFY(PreparaEtiquetasUnidades(ctx, "C001", num(7)));
    QStringList cuentas;
    for (const QVariantMap& f :
         e.consulta("SELECT AuxRef1, AuxPag FROM CabAux WHERE AuxUsu = 'PRUEBAS' AND AuxFac = '1' "
                    "ORDER BY IdAux"))
        cuentas << f["AuxRef1"].toString() + ":" + f["AuxPag"].toString();
    QCOMPARE(cuentas, (QStringList{"ART2:2", "ART3:6"}));
    QCOMPARE(e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'").size(), 8);

    ScriptedMsgBox cajas;
    QVERIFY(PreparaDocumento(ctx, "C001", num(7), QDate(2024, 3, 10)));
    const auto g = e.consulta("SELECT AuxBru FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    QCOMPARE(g.size(), 1);
    QCOMPARE(g[0]["AuxBru"].toDouble(), 150.0);
}

namespace {

// Each stored row of CabAux as SQLite holds it: the kind and the literal of every column but
// the counter, in the order written.
QList<QStringList> filasGuardadas() {
    sqlite3* h = baseEmpresa().impl()->db;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT * FROM CabAux ORDER BY IdAux", -1, &st, nullptr) != SQLITE_OK) return {};
    QList<QStringList> guardadas;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList f;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const QString n = QString::fromUtf8(sqlite3_column_name(st, c));
            if (n == "IdAux") continue;
            const int tipo = sqlite3_column_type(st, c);
            const QString valor = tipo == SQLITE_NULL    ? QString("NULL")
                                  : tipo == SQLITE_FLOAT ? QString::number(sqlite3_column_double(st, c), 'g', 17)
                                                         : QString::fromUtf8(reinterpret_cast<const char*>(
                                                               sqlite3_column_text(st, c)));
            f << n + "=" + QString::number(tipo) + ":" + valor;
        }
        guardadas << f;
    }
    sqlite3_finalize(st);
    return guardadas;
}

} // namespace

void TestImpresion::filaEnMemoriaComoPorLaTabla() {
    // A print row started with its zeros and then given some values is stored the same, kind
    // and value of every column, through the table, by its own INSERT (zeros and defaults left
    // in the text) and among a batch of rows. Rows built alike one after another share their
    // INSERT's text: the values of one never leak into the next.
    EmpresaMotor e;
    datos(e);
    ContextoDocumento ctx = contexto("PEMIALB");
    ctx.usuario = "PRUEBAS";
    CabeceraDocumento cab;
    cab.CabTip = "C";
    cab.CabDef = "A";
    cab.CabSer = "A";
    cab.CabPer = "C001";
    cab.CabFec = QDate(2024, 3, 10);
    cab.CabPor = 4.5;
    using Valores = QList<std::pair<const char*, QVariant>>;
    const QList<std::pair<const char*, Valores>> casos = {
        {"sólo los ceros", {}},
        {"los mismos, otra vez", {}},
        {"importes sobre los ceros",
         {{"AuxBru", 12.5}, {"AuxIva1", 21.0}, {"AuxCuo1", 3}, {"AuxRetP", 15.0}, {"AuxNet", -0.0}}},
        {"los mismos sitios, otros valores",
         {{"AuxBru", 7.25}, {"AuxIva1", 10.0}, {"AuxCuo1", 0}, {"AuxRetP", 0.0}, {"AuxNet", 0.0}}},
        {"ceros vaciados", {{"AuxBas1", QVariant()}, {"AuxRetI", QVariant()}, {"AuxPEsp", QVariant()}}},
        {"vencimientos",
         {{"AuxFec1", QDate(2024, 4, 10)}, {"AuxImp1", 50.0}, {"AuxNPag", "A 30 DIAS"},
          {"AuxIva4", 1.5}}},
    };
    dao::Recordset aux = baseEmpresa().openTable("CabAux");
    for (qsizetype i = 0; i < casos.size(); ++i) {
        const Valores& valores = casos[i].second;
        cab.CabNum = num(int(i) + 1);
        // through the table
        IniciaFilaImpresion(aux, ctx, cab);
        for (const auto& [c, v] : valores)
            aux.setValue(QString::fromLatin1(c), v);
        aux.update();
        // by its own INSERT
        {
            FilaImpresion fila(aux);
            IniciaFilaImpresion(fila, aux, ctx, cab);
            for (const auto& [c, v] : valores)
                fila.pon(QString::fromLatin1(c), v);
            fila.escribe(false);
        }
        // among a batch
        {
            LoteFilasImpresion lote;
            FilaImpresion fila(aux);
            IniciaFilaImpresion(fila, aux, ctx, cab);
            for (const auto& [c, v] : valores)
                fila.pon(QString::fromLatin1(c), v);
            fila.escribe(false);
            lote.escribe();
        }
    }
    const QList<QStringList> guardadas = filasGuardadas();
    QCOMPARE(guardadas.size(), 3 * casos.size());
    for (qsizetype i = 0; i < casos.size(); ++i) {
        const QStringList& porTabla = guardadas[3 * i];
        QVERIFY2(porTabla.contains("AuxNum=" + QString::number(SQLITE_TEXT) + ":" + num(int(i) + 1)),
                 casos[i].first);
        QCOMPARE(guardadas[3 * i + 1], porTabla);
        QCOMPARE(guardadas[3 * i + 2], porTabla);
    }
    // The starting zeros are doubles in a Double column.
    QVERIFY(guardadas[0].contains("AuxBas1=" + QString::number(SQLITE_FLOAT) + ":0"));
}


void TestImpresion::filaSinCabeceraDesdeSuInicio() {
    // A row with no header started from a kept start is stored as one started by
    // IniciaFilaImpresion, whatever came before it: the same user and company again, another
    // user, another company block, the table opened again, a batch open; and what one row
    // was given never reaches the next.
    EmpresaMotor e;
    datos(e);
    ContextoDocumento base = contexto("PFACTURAE");
    base.usuario = "PRUEBAS";
    base.empresa.EmpNom = "EMPRESA";
    base.empresa.EmpCIF = "B12345678";
    struct Caso {
        const char* nombre;
        std::function<void(ContextoDocumento&)> cambia;
        bool reabre = false, enLote = false;
    };
    const QList<Caso> casos{
        {"la primera", {}},
        {"la misma otra vez", {}},
        {"otro usuario", [](ContextoDocumento& c) { c.usuario = "OTRO"; }},
        {"el primero otra vez", {}},
        {"otro nombre de empresa", [](ContextoDocumento& c) { c.empresa.EmpNom = "OTRA"; }},
        {"otra población", [](ContextoDocumento& c) { c.empresa.EmpPob = "MADRID"; }},
        {"otro CIF", [](ContextoDocumento& c) { c.empresa.EmpCIF = "A00000000"; }},
        {"la tabla abierta otra vez", {}, true},
        {"en un lote", {}, false, true},
        {"después del lote", {}},
    };
    dao::Recordset aux = baseEmpresa().openTable("CabAux");
    InicioFilaImpresion inicio;
    int n = 0;
    for (const Caso& c : casos) {
        ContextoDocumento ctx = base;
        if (c.cambia) c.cambia(ctx);
        if (c.reabre) aux = baseEmpresa().openTable("CabAux");
        const auto rellena = [&](FilaImpresion& fila) {
            // Values on some of the started columns, others on their zeros.
            fila.pon(ColumnaImpresion(aux, "AuxNum"), num(++n));
            fila.pon(ColumnaImpresion(aux, "AuxPer"), QString("C001"));
            fila.pon(ColumnaImpresion(aux, "AuxFec"), QDate(2024, 3, n));
            fila.pon(ColumnaImpresion(aux, "AuxBru"), 10.0 * n);
            if (n % 2) fila.pon(ColumnaImpresion(aux, "AuxEmpNom"), QString("PUESTO"));
            if (n % 3 == 0) fila.pon(ColumnaImpresion(aux, "AuxNet"), QVariant());
        };
        std::optional<LoteFilasImpresion> lote;
        if (c.enLote) lote.emplace();
        {
            FilaImpresion fila(aux);
            IniciaFilaImpresion(fila, aux, ctx, CabeceraDocumento());
            rellena(fila);
            --n;
            fila.escribe(false);
        }
        {
            FilaImpresion fila(aux);
            inicio.inicia(fila, aux, ctx);
            rellena(fila);
            QVERIFY2(fila.directa(), c.nombre);
            fila.escribe(false);
        }
        if (lote) lote->escribe();
    }
    const QList<QStringList> guardadas = filasGuardadas();
    QCOMPARE(guardadas.size(), 2 * casos.size());
    for (qsizetype i = 0; i < casos.size(); ++i)
        QVERIFY2(guardadas[2 * i + 1] == guardadas[2 * i],
                 qPrintable(QString("%1:\n%2\n%3")
                                .arg(casos[i].nombre, guardadas[2 * i].join(' '), guardadas[2 * i + 1].join(' '))));
    // The user and the company block are each case's own.
    QVERIFY(guardadas[2 * 2].contains("AuxUsu=" + QString::number(SQLITE_TEXT) + ":OTRO"));
    QVERIFY(guardadas[2 * 3].contains("AuxUsu=" + QString::number(SQLITE_TEXT) + ":PRUEBAS"));
    QVERIFY(guardadas[2 * 6].contains("AuxEmpCif=" + QString::number(SQLITE_TEXT) + ":A00000000"));
}

QTEST_MAIN(TestImpresion)
#include "test_impresion.moc"
