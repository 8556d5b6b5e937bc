// The invoicing run and its closing, without the window: which notes each mode takes, how the
// invoices are numbered (open invoice, freed numbers, counter), the print rows, what the
// closing closes and what it leaves for others, the selection run, and a run that cannot get
// a number.

#include <QtTest>

#include <sqlite3.h>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "sales/EmisionFacturas.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

#include "test_emision_datos.h"

using namespace sales;
using namespace pruebaemision;

namespace {

QString contador(EmpresaMotor& e, const QString& serie = "A") {
    return e.fila("Series", "SerCodKey", {serie})[8].toString();
}

QVariantMap cabecera(EmpresaMotor& e, const QString& cliente, int n, const QString& serie = "A") {
    const auto f = e.consulta("SELECT * FROM Cabece WHERE CabSer = ? AND CabPer = ? AND CabNum = ?",
                              {serie, cliente, num(n)});
    return f.isEmpty() ? QVariantMap() : f[0];
}

// A freed number of series A: reserved ("R") for `cliente`, or free for anyone.
void libre(EmpresaMotor& e, int n, const QString& cliente, const QString& estado,
           const QString& pro = " ") {
    e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "A"}, {"FacNum", num(n)}, {"FacCli", cliente},
                     {"FacEst", estado}, {"FacPro", pro}});
}

}  // namespace

class TestEmision : public QObject {
    Q_OBJECT
private slots:
    void modosYNumeracion_data();
    void modosYNumeracion();
    void numerosLiberados();
    void notasQueSeSaltan();
    void reemisionYFormaDePago();
    void impresionYCierre();
    void totalesComoFilaActual_data();
    void totalesComoFilaActual();
    void cierreSoloDeLoMostrado();
    void cierreDeFacturasLargas();
    void cabecerasDeLasFilas_data();
    void cabecerasDeLasFilas();
    void seleccion();
    void sinNumeroNoSeEmite();
    void errorDeBaseSinBucle();
};

void TestEmision::modosYNumeracion_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QStringList>("esperado");
    QTest::addColumn<QString>("contador");
    // Three notes of CA and one of CB (both group their notes): two invoices, counter +2.
    QTest::newRow("agrupados") << "A"
                               << QStringList{"CA/1=     1E", "CA/2=     1E", "CA/4=     1E",
                                              "CB/3=     2E"}
                               << num(3);
    // The same notes of CF: one invoice per note, consecutive numbers.
    QTest::newRow("factura por albarán") << "F"
                                          << QStringList{"CF/1=     1E", "CF/2=     2E",
                                                         "CF/3=     3E", "CF/4=     4E"}
                                          << num(5);
}

void TestEmision::modosYNumeracion() {
    QFETCH(QString, modo);
    QFETCH(QStringList, esperado);
    QFETCH(QString, contador);
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    const bool f = modo == "F";
    nota(e, f ? "CF" : "CA", 1);
    nota(e, f ? "CF" : "CA", 2);
    nota(e, f ? "CF" : "CB", 3);
    nota(e, f ? "CF" : "CA", 4);
    Emision em = emision(modo);
    QVERIFY(EmiteFacturasRango(em));
    QCOMPARE(filasEmision(), esperado);
    QCOMPARE(::contador(e), contador);
    // Every emitted row carries the note's side and kind, the invoice date and the customer's
    // mode and regime.
    for (const QVariantMap& r : e.consulta("SELECT * FROM EmiFac")) {
        QCOMPARE(r["EmiTip"].toString(), QString("C"));
        QCOMPARE(r["EmiDef"].toString(), QString("A"));
        QCOMPARE(r["EmiFec"].toDate(), kFechaFactura);
        QCOMPARE(r["EmiFor"].toString(), modo);
        QCOMPARE(r["EmiIva"].toString(), QString("G"));
        QCOMPARE(r["EmiPag"].toString(), QString("CONTA"));
    }
    // The print rows: one per note, with the invoice's totals on its last row.
    const auto aux = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS' ORDER BY IdAux");
    QCOMPARE(aux.size(), 4);
    QCOMPARE(em.filasMostradas.size(), 4);
    if (!f) {
        const QVariantMap ultimaCA = aux[2];
        QCOMPARE(ultimaCA["AuxFac"].toString(), num(1));
        QCOMPARE(ultimaCA["AuxBru"].toDouble(), 300.0);
    }
    QCOMPARE(cajas.count(), 0);
}

void TestEmision::numerosLiberados() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    e.cambia("Series", "SerCodKey", {"A"}, {{"SerFac", num(50)}});
    libre(e, 7, "CB", "R");        // kept for CB
    libre(e, 3, "CZ", " ");        // free for anyone
    libre(e, 2, "CA", " ", "X");   // already handed out again: never twice
    nota(e, "CA", 1);
    nota(e, "CB", 2);
    nota(e, "CF", 3);
    Emision em = emision("A");
    QVERIFY(EmiteFacturasRango(em));
    // CA takes the free one, CB his own reserved one; nothing left for the counter.
    QCOMPARE(filasEmision(), (QStringList{"CA/1=     3E", "CB/2=     7E"}));
    QCOMPARE(contador(e), num(50));
    em = emision("F");
    QVERIFY(EmiteFacturasRango(em));
    QCOMPARE(filasEmision().last(), QString("CF/3=    50E"));
    QCOMPARE(contador(e), num(51));
    // The closing removes the freed rows whose numbers are now on invoices; the "X" row stays.
    em = emision("A");
    QVERIFY(PreparaImpresionEmision(em));
    CierraEmisionFacturas(em, false, QString());
    const auto libres = e.consulta("SELECT FacNum FROM Factu WHERE FacTip = 'A'");
    QCOMPARE(libres.size(), 1);
    QCOMPARE(libres[0]["FacNum"].toString(), num(2));
}

void TestEmision::notasQueSeSaltan() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CA", 1, QDate(2024, 4, 2));  // after the invoice date: never taken
    nota(e, "CA", 2, QDate(2024, 3, 20)); // after Fecha2, not after the invoice date
    nota(e, "CA", 3);
    nota(e, "CR", 4);                     // summarised customer in a grouping run
    nota(e, "CX", 5);                     // blocked customer
    nota(e, "CY", 6);                     // blocked customer
    nota(e, "CB", 7, kFechaNota, "A", 100, "Z");  // posted
    // A note without lines, last in the line order: removed before anything else is asked of
    // it (its customer is blocked: no message).
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                      {"CabPer", "CY"}, {"CabNum", num(11)}, {"CabFec", kFechaNota}});
    Emision em = emision("A");
    em.fecha2 = QDate(2024, 3, 15);
    QVERIFY(EmiteFacturasRango(em));
    QCOMPARE(filasEmision(), (QStringList{"CA/2=     1E", "CA/3=     1E"}));
    QVERIFY(cabecera(e, "CY", 11).isEmpty());
    QVERIFY(!cabecera(e, "CY", 6).isEmpty());
    QCOMPARE(e.avisos().textos(),
             (QStringList{"ALBARAN      5 CLIENTE CX BLOQUEADO IMPAGADO NO SE FACTURARA",
                          "ALBARAN      6 CLIENTE CY BLOQUEADO IMPAGADO NO SE FACTURARA"}));

    // Mode R takes the summarised customer and passes the grouping ones over; in mode F the
    // upper note date is Fecha2.
    em = emision("R");
    QVERIFY(EmiteFacturasRango(em));
    QVERIFY(filasEmision().contains("CR/4=     2E"));
    nota(e, "CF", 8, QDate(2024, 3, 20));
    em = emision("F");
    em.fecha2 = QDate(2024, 3, 15);
    e.avisos().limpia();
    QVERIFY(EmiteFacturasRango(em));
    QVERIFY(!filasEmision().join(" ").contains("CF/8"));

    // Nothing in the series, nothing in the customer range.
    em = emision("A", "B");
    e.avisos().limpia();
    QVERIFY(EmiteFacturasRango(em));
    QCOMPARE(e.avisos().textos(), QStringList{"No existen Documentos en esta Serie."});
    // The first header after the series' place is of another class and has no series: the
    // series has nothing pending, but there are documents after it.
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "F"}, {"CabEst", "A"}, {"CabSer", QVariant()},
                      {"CabPer", "CZ"}, {"CabNum", num(12)}, {"CabFec", kFechaNota}});
    e.avisos().limpia();
    QVERIFY(EmiteFacturasRango(em));
    QCOMPARE(e.avisos().textos(), QStringList{"No Existen Documentos Pendientes."});
    em = emision("A");
    em.cliente2 = "C0";
    e.avisos().limpia();
    QVERIFY(EmiteFacturasRango(em));
    QCOMPARE(e.avisos().textos(), QStringList{"No Existen Documentos Pendientes."});
}

void TestEmision::reemisionYFormaDePago() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CA", 1);
    nota(e, "CA", 2);
    Emision em = emision("A");
    em.pagoNuevo = "30D";
    QVERIFY(EmiteFacturasRango(em));
    for (const QVariantMap& r : e.consulta("SELECT EmiPag FROM EmiFac"))
        QCOMPARE(r["EmiPag"].toString(), QString("30D"));
    CierraEmisionFacturas(em, false, QString());
    QCOMPARE(filasEmision(), (QStringList{"CA/1=     1F", "CA/2=     1F"}));
    QCOMPARE(cabecera(e, "CA", 1)["CabEst"].toString(), QString("F"));
    QCOMPARE(cabecera(e, "CA", 1)["CabFac"].toString(), num(1));
    QCOMPARE(cabecera(e, "CA", 1)["CabDto2"].toDouble(), 2.0);

    // A new note and a later run: the printed invoice is taken again under its number, every
    // note of it dated anew; the counter does not move.
    nota(e, "CA", 3);
    em = emision("A");
    em.fechaFactura = QDate(2024, 4, 30);
    em.fecha2 = QDate(2024, 4, 30);
    QVERIFY(EmiteFacturasRango(em));
    QCOMPARE(filasEmision(), (QStringList{"CA/1=     1E", "CA/2=     1E", "CA/3=     1E"}));
    for (const QVariantMap& r : e.consulta("SELECT EmiFec, EmiPag FROM EmiFac")) {
        QCOMPARE(r["EmiFec"].toDate(), QDate(2024, 4, 30));
    }
    QCOMPARE(contador(e), num(2));
}

void TestEmision::totalesComoFilaActual_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("caso");
    QTest::newRow("PFACTU") << "PFACTU" << "";
    QTest::newRow("PEMIFAC") << "PEMIFAC" << "";
    // Due dates of a three-term payment, a withholding and the equivalence surcharge.
    QTest::newRow("plazos, retención y recargo") << "PEMIFAC" << "plazos";
    // Another user's row of the first invoice's number where the totals' walk starts: it is
    // skipped by the walk, and the invoice is totalled from its stored rows.
    QTest::newRow("fila de otro usuario") << "PEMIFAC" << "otro";
    QTest::newRow("fila de otro usuario, PFACTU") << "PFACTU" << "otro";
}

// The print rows of a run are the rows each invoice gets when its notes are written one by
// one, the last left current, and totalled from it; the print row left current is the same.
void TestEmision::totalesComoFilaActual() {
    QFETCH(QString, programa);
    QFETCH(QString, caso);
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CA", 1, kFechaNota, "A", 100);
    nota(e, "CA", 2, kFechaNota, "A", -30);
    nota(e, "CB", 3, kFechaNota, "A", 50);
    nota(e, "CB", 4, kFechaNota, "A", 12.34);
    e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CA", num(1)},
             {{"CabPor", 7.5}, {"CabGas", 3.25}, {"CabDEsp", 5.0}, {"CabEnt", 10.0}});
    e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CB", num(4)}, {{"CabPor", 1.5}});
    if (caso == "plazos") {
        e.alta("Pagos", {{"PagCod", "3P"}, {"PagNom", "TRES PLAZOS"}, {"PagTip", "1"},
                         {"PagEmi", "S"}, {"PagMes", "M"}, {"PagVto", 3.0}, {"PagDes", 30.0}});
        e.alta("Rete", {{"ReteCod", "IRPF"}, {"RetePor", 15.0}});
        e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CB", num(3)},
                 {{"CabPag", "3P"}, {"CabRet", "IRPF"}});
        e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CB", num(4)},
                 {{"CabPag", "3P"}, {"CabRet", "IRPF"}});
        e.cambia("Clientes", "CliCodKey", {"CB"}, {{"CliIva", "R"}});
    }
    if (caso == "otro")
        e.alta("CabAux", {{"AuxUsu", "ZZ"}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxSer", "A"},
                          {"AuxFac", num(1)}, {"AuxPer", "CA"}, {"AuxNum", num(9)},
                          {"AuxBru", 1.0}});
    Emision em = emision("A");
    em.programa = programa;
    QVERIFY(EmiteFacturasRango(em));
    const auto actual = [] {
        const dao::Recordset& aux = db::sesion().rsCabAux;
        return aux.isOpen() && aux.hasCurrent()
                   ? QStringList{aux.index(), aux.value("AuxPer").toString(),
                                 aux.value("AuxNum").toString(), aux.value("AuxUsu").toString()}
                   : QStringList{};
    };
    const QStringList actualDelRecorrido = actual();
    QCOMPARE(actualDelRecorrido.size(), 4);
    const auto sinId = [&] {
        QList<QVariantList> filas = e.tabla("CabAux");
        for (QVariantList& f : filas) f.removeFirst();
        return filas;
    };
    const QList<QVariantList> delRecorrido = sinId();
    QCOMPARE(delRecorrido.size(), caso == "otro" ? 5 : 4);
    if (caso == "plazos") {
        // The case shows what it is for: three terms and the withholding on CB's invoice.
        const auto ultima = e.consulta("SELECT AuxImp3, AuxRetI, AuxCuoR1 FROM CabAux WHERE "
                                       "AuxUsu = 'PRUEBAS' AND AuxNum = ?", {num(4)});
        QCOMPARE(ultima.size(), 1);
        QVERIFY(ultima[0]["AuxImp3"].toDouble() != 0);
        QVERIFY(ultima[0]["AuxRetI"].toDouble() != 0);
    }

    engine::baseEmpresa().execute("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.programa = programa;
    ctx.usuario = em.usuario;
    ctx.tipo = ctx.tipoTercero = "C";
    ctx.clase = "A";
    ctx.serie = em.serie;
    ctx.codigoImpresionDesde = em.codigoImpresion1;
    ctx.codigoImpresionHasta = em.codigoImpresion2;
    ctx.fechaFactura = em.fechaFactura;
    dao::Recordset cab = engine::baseEmpresa().openTable("Cabece");
    cab.setIndex("CabCodNumKey");
    const std::pair<const char*, QList<int>> facturas[] = {{"CA", {1, 2}}, {"CB", {3, 4}}};
    int n = 0;
    for (const auto& [cliente, notas] : facturas) {
        const QString numero = num(++n);
        dao::Transaction t(engine::baseEmpresa());
        for (int i : notas) {
            cab.seek(dao::SeekOp::Equal, {"C", "A", "A", cliente, num(i)});
            QVERIFY(!cab.noMatch());
            const auto c = engine::CabeceraDocumento::desdeCabece(cab);
            engine::AgregaCabAuxFactura(ctx, c, numero, c.CabFec, em.fechaFactura, c.CabPag,
                                        i == notas.last());
        }
        QString totalizada = numero;
        engine::CalculaTotalesFactura(ctx, totalizada);
        t.commit();
    }
    QCOMPARE(sinId(), delRecorrido);
    QCOMPARE(actual(), actualDelRecorrido);
    QCOMPARE(cajas.count(), 0);
}

void TestEmision::impresionYCierre() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CA", 1, kFechaNota, "A", 100);
    nota(e, "CA", 2, kFechaNota, "A", -30);  // a credit note inside the invoice
    nota(e, "CB", 3, kFechaNota, "A", 50);
    Emision em = emision("A");
    QStringList espera;
    em.espera = [&](const QString& t) { espera << t; };
    QVERIFY(EmiteFacturasRango(em));
    const auto aux = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS' ORDER BY IdAux");
    QCOMPARE(aux.size(), 3);
    QCOMPARE(aux[1]["AuxFac"].toString(), num(1));
    QCOMPARE(aux[1]["AuxBru"].toDouble(), 70.0);
    QCOMPARE(aux[2]["AuxFac"].toString(), num(2));
    QCOMPARE(aux[2]["AuxBru"].toDouble(), 50.0);
    // Closing without printing anything closes what was shown.
    CierraEmisionFacturas(em, false, QString());
    QCOMPARE(filasEmision(), (QStringList{"CA/1=     1F", "CA/2=     1F", "CB/3=     2F"}));
    QCOMPARE(cabecera(e, "CB", 3)["CabFac"].toString(), num(2));
    QCOMPARE(espera, QStringList{"      PROCESO FINALIZADO "});
    // A closing with nothing shown only says it has finished.
    Emision vacia = emision("A");
    espera.clear();
    vacia.espera = em.espera;
    CierraEmisionFacturas(vacia, false, QString());
    QCOMPARE(espera, QStringList{"      PROCESO FINALIZADO "});
}

void TestEmision::cierreSoloDeLoMostrado() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CA", 1);
    nota(e, "CB", 2);
    nota(e, "CA", 5, kFechaNota, "B");
    // A run left unclosed (a workstation that stopped): its rows stay "E".
    Emision antigua = emision("A");
    antigua.cliente1 = antigua.cliente2 = "CA";
    QVERIFY(EmiteFacturasRango(antigua));
    nota(e, "CA", 3);
    // Another workstation's run of series B, not yet closed.
    Emision otra = emision("A", "B");
    QVERIFY(EmiteFacturasRango(otra));
    // This run prints customer CB only, then CA...CA: the leftover of CA is shown with it.
    Emision soloCB = emision("A");
    soloCB.cliente1 = soloCB.cliente2 = "CB";
    QVERIFY(EmiteFacturasRango(soloCB));
    CierraEmisionFacturas(soloCB, false, QString());
    QCOMPARE(filasEmision(), (QStringList{"CA/1=     1E", "CB/2=     2F"}));
    QCOMPARE(filasEmision("B"), QStringList{"CA/5=   100E"});
    Emision soloCA = emision("A");
    soloCA.cliente1 = soloCA.cliente2 = "CA";
    QVERIFY(EmiteFacturasRango(soloCA));
    QCOMPARE(filasEmision(), (QStringList{"CA/1=     1E", "CA/3=     1E", "CB/2=     2F"}));
    CierraEmisionFacturas(soloCA, false, QString());
    QCOMPARE(filasEmision(), (QStringList{"CA/1=     1F", "CA/3=     1F", "CB/2=     2F"}));
    // Series B's run is still its own.
    QCOMPARE(filasEmision("B"), QStringList{"CA/5=   100E"});
    CierraEmisionFacturas(otra, false, QString());
    QCOMPARE(filasEmision("B"), QStringList{"CA/5=   100F"});
}

void TestEmision::cierreDeFacturasLargas() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    // One invoice of more notes than the closing takes in one statement, and another one.
    for (int n = 1; n <= 70; ++n)
        nota(e, "CA", n);
    for (int n = 71; n <= 73; ++n)
        nota(e, "CB", n);
    Emision em = emision("A");
    QVERIFY(EmiteFacturasRango(em));
    QCOMPARE(em.filasMostradas.size(), 73);
    dao::Database& base = engine::baseEmpresa();
    // Meanwhile another run closed one of the rows, and CB left the file.
    base.execute("UPDATE EmiFac SET EmiEst = 'F' WHERE EmiCli = 'CA' AND EmiAlb = ?", {num(5)});
    base.execute("UPDATE Cabece SET CabDto2 = 7 WHERE CabPer = 'CB'");
    base.execute("DELETE FROM Clientes WHERE CliCod = 'CB'");
    CierraEmisionFacturas(em, false, QString());
    const auto abiertas = e.consulta("SELECT COUNT(*) AS n FROM EmiFac WHERE EmiEst <> 'F'");
    QCOMPARE(abiertas[0]["n"].toInt(), 0);
    for (int n = 1; n <= 70; ++n) {
        const QVariantMap c = cabecera(e, "CA", n);
        if (n == 5) {
            // Not this closing's to close: its note stays as it was.
            QCOMPARE(c["CabEst"].toString(), QString("A"));
            QCOMPARE(c["CabFac"].toString(), QString("      "));
            continue;
        }
        QCOMPARE(c["CabEst"].toString(), QString("F"));
        QCOMPARE(c["CabFac"].toString(), num(1));
        QCOMPARE(c["CabDto2"].toDouble(), 2.0);
    }
    for (int n = 71; n <= 73; ++n) {
        const QVariantMap c = cabecera(e, "CB", n);
        QCOMPARE(c["CabEst"].toString(), QString("F"));
        QCOMPARE(c["CabFac"].toString(), num(2));
        // A customer no longer on file leaves the discount as it was.
        QCOMPARE(c["CabDto2"].toDouble(), 7.0);
    }
}

void TestEmision::cabecerasDeLasFilas_data() {
    QTest::addColumn<int>("notas");
    QTest::addColumn<QString>("cambio");
    for (const int n : {1, 2, 16, 17, 40})
        QTest::addRow("%d notas", n) << n << QString();
    QTest::newRow("una nota sin cabecera") << 20 << "sinCabecera";
    QTest::newRow("cliente en otras letras") << 20 << "minusculas";
    QTest::newRow("fila sin numero de nota") << 20 << "sinNumero";
    QTest::newRow("dos filas de una nota") << 20 << "repetida";
}

// The print rows of an invoice take each note's header as a lookup of that note alone finds
// it (the one-at-a-time query below), however many notes the invoice has and whatever its
// emission rows say.
void TestEmision::cabecerasDeLasFilas() {
    QFETCH(int, notas);
    QFETCH(QString, cambio);
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    for (int n = 1; n <= notas; ++n)
        nota(e, "CA", n, kFechaNota, "A", 10 + n);
    nota(e, "CB", notas + 1, kFechaNota, "A", 5);
    Emision em = emision("A");
    QVERIFY(EmiteFacturasRango(em));
    dao::Database& base = engine::baseEmpresa();
    if (cambio == "sinCabecera")
        base.execute("DELETE FROM Cabece WHERE CabPer = 'CA' AND CabNum = ?", {num(7)});
    else if (cambio == "minusculas")
        base.execute("UPDATE EmiFac SET EmiCli = 'ca' WHERE EmiAlb IN (?, ?, ?)",
                     {num(3), num(4), num(11)});
    else if (cambio == "sinNumero")
        base.execute("UPDATE EmiFac SET EmiAlb = NULL WHERE EmiCli = 'CA' AND EmiAlb = ?",
                     {num(9)});
    else if (cambio == "repetida")
        base.execute("INSERT INTO EmiFac (EmiTip, EmiDef, EmiSer, EmiCli, EmiAlb, EmiFac, EmiFec, "
                     "EmiEst, EmiFor, EmiIva, EmiPag, EmiRet) SELECT EmiTip, EmiDef, EmiSer, "
                     "EmiCli, EmiAlb, EmiFac, EmiFec, EmiEst, EmiFor, EmiIva, EmiPag, EmiRet FROM "
                     "EmiFac WHERE EmiCli = 'CA' AND EmiAlb = ?",
                     {num(5)});
    Emision otra = emision("A");
    QVERIFY(PreparaImpresionEmision(otra));
    // What the rows should be: each open row in print order, its note's header by itself.
    QList<qint64> mostradas;
    QStringList esperadas;
    for (const QString& factura : {num(1), num(2)}) {
        QStringList deFactura;
        for (const QVariantMap& f :
             e.consulta("SELECT IdEmi, EmiCli, EmiAlb FROM EmiFac WHERE EmiSer = 'A' AND "
                        "EmiFac = ? AND EmiEst = 'E' ORDER BY EmiCli, EmiAlb IS NOT NULL, "
                        "EmiAlb, IdEmi",
                        {factura})) {
            mostradas << f["IdEmi"].toLongLong();
            const auto c = e.consulta("SELECT CabPer, CabNum, CabTot FROM Cabece WHERE CabTip = "
                                      "'C' AND CabDef = 'A' AND CabSer = 'A' AND CabPer = ? AND "
                                      "CabNum = ?",
                                      {f["EmiCli"], f["EmiAlb"]});
            if (!c.isEmpty())
                deFactura << c[0]["CabPer"].toString() + "/" + c[0]["CabNum"].toString() + "=" +
                                 QString::number(c[0]["CabTot"].toDouble());
        }
        // The invoice's last row carries its totals instead.
        if (!deFactura.isEmpty())
            deFactura.last() = deFactura.last().section('=', 0, 0);
        esperadas << deFactura;
    }
    QStringList filas;
    const auto aux = e.consulta("SELECT AuxPer, AuxNum, AuxBru, AuxFac FROM CabAux WHERE AuxUsu = "
                                "'PRUEBAS' ORDER BY IdAux");
    for (qsizetype i = 0; i < aux.size(); ++i) {
        const bool ultima = i + 1 == aux.size() || aux[i + 1]["AuxFac"] != aux[i]["AuxFac"];
        filas << aux[i]["AuxPer"].toString() + "/" + aux[i]["AuxNum"].toString() +
                     (ultima ? QString() : "=" + QString::number(aux[i]["AuxBru"].toDouble()));
    }
    QCOMPARE(filas, esperadas);
    QCOMPARE(otra.filasMostradas, mostradas);
    QCOMPARE(filas.size(), notas + 1 - (cambio == "sinCabecera" || cambio == "sinNumero") +
                               (cambio == "repetida"));
}

void TestEmision::seleccion() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CS", 1);
    nota(e, "CS", 2);
    nota(e, "CA", 3);  // not a selection customer: never offered
    const auto marca = [](QList<int> notas) {
        return [notas] {
            for (int n : notas)
                engine::baseEmpresa().execute(
                    "UPDATE CabAux SET AuxMar = 1 WHERE AuxUsu = 'PRUEBAS' AND AuxNum = ?",
                    {num(n)});
        };
    };
    // Both ticked: one invoice for the customer.
    Emision em = emision("S");
    int ofrecidas = 0;
    em.seleccion = [&] {
        ofrecidas = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'").size();
        marca({1, 2})();
    };
    QVERIFY(EmiteFacturasSeleccion(em));
    QCOMPARE(ofrecidas, 2);
    QCOMPARE(filasEmision(), (QStringList{"CS/1=     1E", "CS/2=     1E"}));
    CierraEmisionFacturas(em, false, QString());

    // One of the two notes of the printed invoice ticked: it moves to a new number and the
    // old invoice is printed again with the other note alone.
    em = emision("S");
    em.seleccion = [&] {
        ofrecidas = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'").size();
        marca({2})();
    };
    QVERIFY(EmiteFacturasSeleccion(em));
    QCOMPARE(ofrecidas, 2);  // invoiced notes are offered again
    QCOMPARE(filasEmision(), (QStringList{"CS/1=     1E", "CS/2=     2E"}));
    const auto aux = e.consulta("SELECT AuxNum, AuxFac FROM CabAux WHERE AuxUsu = 'PRUEBAS' "
                                "ORDER BY IdAux");
    QCOMPARE(aux.size(), 2);
    CierraEmisionFacturas(em, false, QString());
    QCOMPARE(cabecera(e, "CS", 2)["CabFac"].toString(), num(2));

    // Nothing ticked: the candidates go, nothing is written or printed.
    em = emision("S");
    em.seleccion = [] {};
    QVERIFY(!EmiteFacturasSeleccion(em));
    QCOMPARE(e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'").size(), 0);
    QCOMPARE(filasEmision(), (QStringList{"CS/1=     1F", "CS/2=     2F"}));
}

void TestEmision::sinNumeroNoSeEmite() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CF", 1);
    nota(e, "CF", 2);
    // The series row is gone while the run numbers: no row with six blanks, the run stops.
    engine::baseEmpresa().execute("DELETE FROM Series WHERE SerCod = 'A'");
    Emision em = emision("F");
    QVERIFY(!EmiteFacturasRango(em));
    QVERIFY(em.detenida);
    QCOMPARE(e.filas("EmiFac"), 0);
    QVERIFY(e.avisos().contiene("Fichero de Series corrupto"));
}

void TestEmision::errorDeBaseSinBucle() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CF", 1);
    nota(e, "CF", 2);
    nota(e, "CF", 3);
    {
        // The database refuses the second note's emission row whatever is tried.
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(e.ruta().toUtf8().constData(), &raw), SQLITE_OK);
        QCOMPARE(sqlite3_exec(raw,
                              "CREATE TRIGGER rehusa BEFORE INSERT ON EmiFac "
                              "WHEN trim(NEW.EmiAlb) = '2' BEGIN SELECT RAISE(ABORT, 'rehusada'); END",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(raw);
    }
    // Retry once, then Cancel: the invoice is rolled back and the run ends there.
    e.avisos().responde(true);
    e.avisos().responde(false);
    Emision em = emision("F");
    QVERIFY(!EmiteFacturasRango(em));
    QVERIFY(em.detenida);
    int preguntas = 0;
    for (const AvisoGrabado& a : e.avisos().lista())
        if (a.tipo == AvisoGrabado::Pregunta) ++preguntas;
    QCOMPARE(preguntas, 2);
    QCOMPARE(filasEmision(), QStringList{"CF/1=     1E"});
    QCOMPARE(contador(e), num(2));  // the refused invoice's number went back
    QCOMPARE(e.filas("CabAux"), 0);  // nothing to print
}

QTEST_MAIN(TestEmision)
#include "test_emision.moc"
