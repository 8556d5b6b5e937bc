// The copy of customer documents: a new document of the source's kind under the next number of
// the target series, its lines posted as the editor of the kind posts them; texts unchanged;
// zone, VAT and cost from the new customer and today, serials re-balanced; a short-stock line
// of a delivery note left out; the whole copy one transaction (a damaged work file, a failure
// or a killed process leave nothing), and two workstations copying into one series at once.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "sales/CopiaDocumentos.h"
#include "support/EngineFixture.h"
#include "support/FilasMotor.h"
#include "support/ScriptedMsgBox.h"

#include "DatosTraspaso.h"

using namespace sales;
using namespace engine;

namespace {

// The tables huella reads to prove that a refused or killed copy left no trace. A change in a
// table outside this list is invisible to those tests, so a table that a copy starts to write must
// be added here too.
const QStringList kTablas = {"Cabece", "Histo", "Almacen", "Clientes", "Series", "Zonas",
                             "Familias"};
// Arguments for ClaseDeCopia. In the tables the three kinds are told apart by CabDef and HisDef:
// "A" for the note, "N" for the quote and "P" for the order.
constexpr int kNota = 2, kPresupuesto = 0, kPedido = 1;

// Builds the request the tests share. The date is fixed at 10 April 2024, so the tests look for
// the copies' sales in month 4. The number goes through FormateaNumero because numbers are stored
// as right-aligned text, 40 as four blanks and "40".
PeticionCopia peticion(const QString& origen, int numero, const QString& destino,
                       const QString& serie, const QString& serieOrigen = "A") {
    PeticionCopia p;
    p.clienteOrigen = origen;
    p.serieOrigen = serieOrigen;
    p.numeroOrigen = FormateaNumero(numero);
    p.clienteDestino = destino;
    p.serieDestino = serie;
    p.fecha = QDate(2024, 4, 10);
    return p;
}

// Filters the whole of Histo by customer and kind only, whatever the series or number. A test that
// copies a document to its own customer therefore gets source and copied lines together and has to
// separate them by HisSer.
QList<FilaMotor> lineasDe(const QString& cliente, const QString& clase = "A") {
    QList<FilaMotor> r;
    for (const FilaMotor& f : filasMotor("Histo"))
        if (f.s("HisPer") == cliente && f.s("HisDef") == clase) r << f;
    return r;
}

// Finds one header by its full key and returns its fields by name. A missing header gives an empty
// map, so isEmpty() on the result is the test of existence. The number must be passed in its
// padded form, or the key does not match.
QVariantMap cabecera(const QString& clase, const QString& serie, const QString& cliente,
                     const QString& numero) {
    dao::Recordset& rs = tabla(db::sesion().rsCabece, "Cabece");
    QVariantMap m;
    if (!buscaIgual(rs, "CabCodNumKey", {"C", clase, serie, cliente, numero})) return m;
    for (int i = 0; i < rs.fieldCount(); ++i) m[rs.fieldDef(i).name] = rs.value(i);
    return m;
}

// A pending quote or order of CA in series A, dated 10/02/2024, with `cantidades` article
// lines of ART1 at 10, posted as its editor posts them.
CabeceraDocumento documento(const QString& clase, int numero, QList<double> cantidades) {
    const QString programa = clase == "N" ? "PPRESU" : "PPEDCLI";
    const ContextoDocumento ctx = contextoDocumento(programa, clase, "A");
    db::sesion().ProgramaActivo = programa;
    CabeceraDocumento cab;
    cab.CabTip = "C";
    cab.CabDef = clase;
    cab.CabEst = "P";
    cab.CabSer = "A";
    cab.CabPer = "CA";
    cab.CabNum = FormateaNumero(numero);
    cab.CabFec = QDate(2024, 2, 10);
    cab.CabPre = QDate(2024, 2, 20);
    cab.CabTex = kObservacion;
    // The same header goes into each call, so all the lines join one document. Quantities {10, 3}
    // give amounts of 100 and 30, the 130 that presupuestoYPedido expects as the copy's total. If
    // a line is not posted, an empty header is returned, which the callers catch by checking
    // IdCab.
    for (double c : cantidades) {
        LineaDocumento l;
        l.linea.HisTLin = "1";
        l.linea.HisAlm = "A1";
        l.linea.HisRef = "ART1";
        l.linea.HisCan = c;
        l.linea.HisPre = 10;
        l.linea.HisImp = 10 * c;
        l.HisDes = kDescripcion;
        ClaseEditor ce;
        // A line carries its editor's own marks, PRE with PR for a quote and PCL with PC for an
        // order, and the posting depends on getting the pair for the right kind.
        ce.HisLin = clase == "N" ? "PRE" : "PCL";
        ce.HisTMov = clase == "N" ? "PR" : "PC";
        if (GrabaLineaDocumento(ctx, cab, l, 0, ce) != ResultadoLinea::Grabada) return {};
    }
    return cab;
}

// Reads one field of the stock row of ART1 in warehouse A1, the only article these tests follow.
double almacen(EmpresaMotor& e, const char* campo) {
    return e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, campo);
}
double cliente(EmpresaMotor& e, const QString& cod, const char* campo) {
    return e.campo("Clientes", "CliCodKey", {cod}, campo);
}
// Sales of the customer in a month (CliVen1..12).
double ventas(EmpresaMotor& e, const QString& cod, int mes) {
    // Field by position: the twelve months follow ordinal 46, so April is 46 + 4 = 50. A field
    // inserted before them in Clientes would shift every month read here.
    return e.campo("Clientes", "CliCodKey", {cod}, 46 + mes);
}

QByteArray huella(EmpresaMotor& e) {
    return huellaMotor(e, kTablas);
}

} // namespace

// Each slot builds its own company database, so the tests share no data and can run alone. The
// last two also start this same executable again as child processes, which main sends to hijoCopia
// or hijoCarrera instead of the test run.
class TestCopiaDocumentos : public QObject {
    Q_OBJECT
private slots:
    void copiaUnaNota();
    void numeroDeLaSerieDestino();
    void lineaSinStockSeQueda();
    void notaFacturadaSeCopiaAbierta();
    void presupuestoYPedido();
    void clienteNuevoDaZonaIvaYCoste();
    void matriculaCopiadaSeReajusta();
    void origenSinLineasNoSeToca();
    void destinoIncorrectoNoEscribeNada();
    void ficheroIlegibleNoEscribeNada();
    void procesoMatadoDejaLaCopiaEntera();
    void dosPuestosCopianEnUnaSerie();
};

// Follows one note of three lines, 2 units and 20.0 each, from customer CA in series A to CB in
// series B. It checks in turn the report, the untouched source, the new header and lines, the
// running totals, and the work file.
void TestCopiaDocumentos::copiaUnaNota() {
    EmpresaMotor e;
    datosBase(e);
    const CabeceraDocumento cab = nota("CA", 7, 3);
    QVERIFY(cab.IdCab != 0);
    // A fixed guarantee date, so that the work file is the same every day.
    for (const FilaMotor& l : lineasDe("CA"))
        e.cambia("Histo", "IdHisKey", {l.v.value("IdHis")}, {{"HisFec2", QDate(2024, 3, 20)}});
    QList<QVariantMap> origen;
    for (const FilaMotor& l : lineasDe("CA")) origen << l.v;
    // Taken after the source note is posted, so the difference seen later is the copy's alone:
    // three lines of 2 units, 6 less.
    const double stock = almacen(e, "AlmSAct");

    const InformeCopia inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoCopia::Copiada));
    QCOMPARE(inf.numero, QString("    40"));
    QCOMPARE(inf.lineasCopiadas, 3);
    QVERIFY(inf.rechazos.isEmpty());

    // The source is as it was.
    QList<QVariantMap> origenDespues;
    for (const FilaMotor& l : lineasDe("CA")) origenDespues << l.v;
    QCOMPARE(origenDespues, origen);
    QVERIFY(!cabecera("A", "A", "CA", "     7").isEmpty());

    const QVariantMap nueva = cabecera("A", "B", "CB", "    40");
    QVERIFY(!nueva.isEmpty());
    QCOMPARE(nueva["CabTex"].toString(), kObservacion);
    QCOMPARE(nueva["CabEst"].toString(), QString("A"));
    QCOMPARE(nueva["CabFac"].toString(), QString());
    QCOMPARE(nueva["CabFec"].toDate(), QDate(2024, 4, 10));
    // Both header dates take the date of the request, not only CabFec; the lines do the same with
    // HisFec and HisFec2 below.
    QCOMPARE(nueva["CabPre"].toDate(), QDate(2024, 4, 10));
    QCOMPARE(nueva["CabTot"].toDouble(), 60.0);
    for (const FilaMotor& l : lineasDe("CB")) {
        QCOMPARE(l.s("HisDes"), kDescripcion);
        QCOMPARE(l.s("HisDoc2"), QString("    40"));
        QCOMPARE(l.s("HisDoc1"), QString());
        QCOMPARE(l.s("HisSer"), QString("B"));
        QCOMPARE(l.v.value("HisFec").toDate(), QDate(2024, 4, 10));
        QCOMPARE(l.v.value("HisFec2").toDate(), QDate(2024, 4, 10));
        QCOMPARE(l.s("HisZon"), QString("Z2"));
        QCOMPARE(l.d("HisImp"), 20.0);
    }
    // The loop above would also pass on an empty list; this count is what proves that three lines
    // were really checked.
    QCOMPARE(lineasDe("CB").size(), 3);
    // Posted as new delivery-note lines of April.
    QCOMPARE(almacen(e, "AlmSAct"), stock - 6);
    // The copy's 60 goes to CB in April, while CA's 60 of March stays as it was. A copy posted
    // under the source's date or customer would fail one of the two.
    QCOMPARE(ventas(e, "CB", 4), 60.0);
    QCOMPARE(ventas(e, "CA", 3), 60.0);
    QCOMPARE(e.campo("Zonas", "ZonCodKey", {"Z2"}, 1 + 4), 60.0);
    // The lines' family takes April's sales beside the source's of March.
    QCOMPARE(e.campo("Familias", "FamCodKey", {"F1"}, 4 + 3), 60.0);
    QCOMPARE(e.campo("Familias", "FamCodKey", {"F1"}, 4 + 4), 60.0);
    // The counter and the lines' sales meet in the one series row: both are kept.
    QCOMPARE(e.fila("Series", "SerCodKey", {"B"})[7].toString(), QString("    41"));
    // The copy writes this row twice, once for the counter and once for the sales. If one write
    // started from a row read before the other, either the 41 or the 60 would be lost.
    QCOMPARE(e.campo("Series", "SerCodKey", {"B"}, engine::Ordinal::SerVen + 4), 60.0);

    // The work file lies in the user's work folder and holds the source as written.
    QVERIFY(inf.fichero.startsWith(CarpetaTrabajo()));
    QVERIFY(inf.fichero.endsWith(kFicheroCopia));
    QFile f(inf.fichero);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray escrito = f.readAll();
    QFile golden(QStringLiteral(APP_SOURCE_DIR) + "/tests/sales/golden/CboDoc.@@@");
    // With GRABA_GOLDEN set, the expected file is rewritten from this run and nothing is compared.
    // Use it only after a wanted change of format, and look at the difference before keeping it.
    if (qEnvironmentVariableIsSet("GRABA_GOLDEN")) {
        QVERIFY(golden.open(QIODevice::WriteOnly));
        golden.write(escrito);
    } else {
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
        QCOMPARE(escrito, golden.readAll());
    }

    // The next copy's file holds that copy alone, also over a longer file left before it.
    f.close();
    // Makes the old work file far longer than the next one. If the second copy wrote over it
    // without cutting it first, the tail of x would remain and the comparison below would fail.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(QByteArray(70000, 'x') + "\r\n");
    f.close();
    const InformeCopia otra = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B"));
    QCOMPARE(int(otra.resultado), int(ResultadoCopia::Copiada));
    QCOMPARE(otra.fichero, inf.fichero);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The second copy gets another number, yet its file is the same byte for byte, because the
    // file describes the source and not the target.
    QCOMPARE(f.readAll(), escrito);
}

void TestCopiaDocumentos::numeroDeLaSerieDestino() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 1);
    // Series A holds note 7 and a counter of 50: the number is the highest + 1, and the
    // counter is not lowered.
    e.cambia("Series", "SerCodKey", {"A"}, {{"SerAlb", "    50"}});
    // Source and target are the same customer and series here, so the copy lies beside its
    // original and must take a new number: note 7 is the highest, which gives 8 although the
    // counter says 50.
    InformeCopia inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CA", "A"));
    QCOMPARE(inf.numero, QString("     8"));
    QCOMPARE(e.fila("Series", "SerCodKey", {"A"})[7].toString(), QString("    50"));
    // Copied again into the same series: the next one.
    inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "A"));
    // The first copy, number 8, belongs to CA and this one to CB, yet it gets 9: the numbers run
    // through the series and do not start again for each customer.
    QCOMPARE(inf.numero, QString("     9"));
    // A series without notes: its counter.
    inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B"));
    // With no note in series B there is no highest number to add one to, so the counter's 40 is
    // used and then moves on to 41.
    QCOMPARE(inf.numero, QString("    40"));
    QCOMPARE(e.fila("Series", "SerCodKey", {"B"})[7].toString(), QString("    41"));
}

void TestCopiaDocumentos::lineaSinStockSeQueda() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 3);
    // Stock is set after the source note is posted, so the copy starts from exactly 5 whatever the
    // note took.
    e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmSer", "N"}, {"AlmSAct", 5.0}});
    // 2 + 2 fit in 5, the third 2 does not: checked with the lines copied before it.
    InformeCopia inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoCopia::Copiada));
    // Leaving out a line does not make the copy fail: the result is still Copiada, and the line
    // left out shows only in the count and in rechazos. The message is compared whole, so any
    // change to its wording has to be made here too.
    QCOMPARE(inf.lineasCopiadas, 2);
    QCOMPARE(inf.rechazos,
             QStringList{QString::fromUtf8("No hay suficiente stock del producto: Almacén A1 "
                                           "Referencia ART1 . No se duplicará el docuemnto "
                                           "completo.")});
    const QList<FilaMotor> copiadas = lineasDe("CB");
    QCOMPARE(copiadas.size(), 2);
    // Each line keeps the stock before it, as the lines copied before it left it.
    QCOMPARE(copiadas[0].d("HisAct"), 5.0);
    QCOMPARE(copiadas[1].d("HisAct"), 3.0);
    // The header total covers only the lines that went in, 2 x 20 = 40, not the source's 60. Stock
    // ends at 5 - 2 - 2 = 1.
    QCOMPARE(cabecera("A", "B", "CB", "    40")["CabTot"].toDouble(), 40.0);
    QCOMPARE(almacen(e, "AlmSAct"), 1.0);

    // No stock at all: nothing stands, nothing posted.
    e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmSAct", 0.0}});
    // CB already has the sales of the first copy, so the second attempt is measured against this
    // value and not against zero.
    const double ventasAntes = ventas(e, "CB", 4);
    inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoCopia::SinCopiar));
    QCOMPARE(inf.rechazos.size(), 3);
    // 41 is the number this copy would have taken. With all three lines refused there must be no
    // header either, since a header without lines would be an empty note.
    QVERIFY(cabecera("A", "B", "CB", "    41").isEmpty());
    QCOMPARE(ventas(e, "CB", 4), ventasAntes);
    QCOMPARE(almacen(e, "AlmSAct"), 0.0);
}

void TestCopiaDocumentos::notaFacturadaSeCopiaAbierta() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 2, "F");
    // Gives the source the marks of invoice 12 on header and lines, so that a copy which simply
    // carried the fields over would show them.
    e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CA", "     7"}, {{"CabFac", "    12"}});
    for (const FilaMotor& l : lineasDe("CA"))
        e.cambia("Histo", "IdHisKey", {l.v.value("IdHis")}, {{"HisEst", "F"}, {"HisDoc3", "    12"}});
    const InformeCopia inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CA", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoCopia::Copiada));
    const QVariantMap nueva = cabecera("A", "B", "CA", "    40");
    QCOMPARE(nueva["CabEst"].toString(), QString("A"));
    QCOMPARE(nueva["CabFac"].toString(), QString());
    int vistas = 0;
    for (const FilaMotor& l : lineasDe("CA")) {
        // The copy goes to the same customer, so the list holds two lines of series A, still
        // invoiced, and two of series B. Only the latter are the copy, and the count of them below
        // makes sure the loop did not skip everything.
        if (l.s("HisSer") != "B") continue;
        ++vistas;
        // An open note with open lines: it can be invoiced again.
        QCOMPARE(l.s("HisEst"), QString("A"));
        QCOMPARE(l.s("HisDoc3"), QString());
    }
    QCOMPARE(vistas, 2);
}

void TestCopiaDocumentos::presupuestoYPedido() {
    EmpresaMotor e;
    datosBase(e);
    // The counters differ by kind, 70 for quotes and 80 for orders, so a copy that used the wrong
    // one would be seen by its number.
    e.cambia("Series", "SerCodKey", {"B"}, {{"SerPres", "    70"}, {"SerPCli", "    80"}});
    // Only 4 in stock against a quote line of 10 units: a delivery note would leave that line out,
    // the quote must keep it.
    e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmSer", "N"}, {"AlmSAct", 4.0}});
    struct Antes {
        double act, res, pen, riesgo, ventas;
    };
    // Photographs the five figures a copy may move. Risk and sales are those of CB, the customer
    // who receives the copies, so posting the sources for CA does not disturb them.
    const auto foto = [&] {
        return Antes{almacen(e, "AlmSAct"), almacen(e, "AlmSRes"), almacen(e, "AlmSPenS"),
                     cliente(e, "CB", "CliRie1A"), ventas(e, "CB", 4)};
    };
    // What the editors post for the sources is what the copies must post again.
    const Antes inicio = foto();
    QVERIFY(documento("N", 5, {10, 3}).IdCab != 0);
    // The effect on the reserve is learnt from the editor's own posting and not written as a
    // number, so the test asks only that the copy does the same as the editor. The check below
    // that it is not zero keeps the later comparison from passing when neither posts anything.
    const double reservaPresupuesto = foto().res - inicio.res;
    QVERIFY(reservaPresupuesto != 0);
    const Antes trasPresupuesto = foto();
    QVERIFY(documento("P", 6, {2}).IdCab != 0);
    const double pendientePedido = foto().pen - trasPresupuesto.pen;
    QVERIFY(pendientePedido != 0);

    // A quote is never short of stock; it reserves and posts nothing to the customer.
    Antes a = foto();
    InformeCopia inf =
        CopiaDocumento(ClaseDeCopia(kPresupuesto), peticion("CA", 5, "CB", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoCopia::Copiada));
    QCOMPARE(inf.numero, QString("    70"));
    QCOMPARE(inf.lineasCopiadas, 2);
    QVariantMap nueva = cabecera("N", "B", "CB", "    70");
    QCOMPARE(nueva["CabEst"].toString(), QString("P"));
    QCOMPARE(nueva["CabTot"].toDouble(), 130.0);
    Antes d = foto();
    QCOMPARE(d.res, a.res + reservaPresupuesto);
    QCOMPARE(d.act, a.act);
    QCOMPARE(d.pen, a.pen);
    QCOMPARE(d.riesgo, a.riesgo);
    QCOMPARE(d.ventas, a.ventas);

    // An order: pending to serve and the order risk.
    a = foto();
    inf = CopiaDocumento(ClaseDeCopia(kPedido), peticion("CA", 6, "CB", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoCopia::Copiada));
    QCOMPARE(inf.numero, QString("    80"));
    d = foto();
    QCOMPARE(d.pen, a.pen + pendientePedido);
    // The order has one line of 2 units at 10, so the new customer's order risk rises by 20, while
    // actual stock and reserve stay put.
    QCOMPARE(d.riesgo, a.riesgo + 20);
    QCOMPARE(d.act, a.act);
    QCOMPARE(d.res, a.res);
    for (const FilaMotor& l : lineasDe("CB", "P")) QCOMPARE(l.s("HisEst"), QString("P"));
}

void TestCopiaDocumentos::clienteNuevoDaZonaIvaYCoste() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 1);
    // One customer for each VAT case, compared with CB. The source line was written for CA, so any
    // VAT, surcharge or zone carried over from it would show up in at least one case.
    e.alta("Clientes", {{"CliCod", "CE"}, {"CliNom", "EXENTO"}, {"CliZon", "Z2"},
                        {"CliIva", "E"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Clientes", {{"CliCod", "CR"}, {"CliNom", "RECARGO"}, {"CliZon", "Z1"},
                        {"CliIva", "R"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    // The average cost has moved since the source was written.
    e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmPreM", 6.5}});
    struct Caso {
        const char* cliente;
        const char* zona;
        double iva, recargo;
    };
    // Expected per customer: CE with CliIva E has no VAT and no surcharge, CR with R has 21 and
    // 5.2, CB has 21 alone. Each case has its own customer, so lineasDe finds a single line even
    // though all three copies go into series B.
    for (const Caso& c : {Caso{"CE", "Z2", 0, 0}, Caso{"CR", "Z1", 21, 5.2},
                          Caso{"CB", "Z2", 21, 0}}) {
        const InformeCopia inf =
            CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, c.cliente, "B"));
        QCOMPARE(int(inf.resultado), int(ResultadoCopia::Copiada));
        const QList<FilaMotor> l = lineasDe(c.cliente);
        QCOMPARE(l.size(), 1);
        QCOMPARE(l[0].s("HisZon"), QString(c.zona));
        QCOMPARE(l[0].d("HisIva"), c.iva);
        QCOMPARE(l[0].d("HisRec"), c.recargo);
        QCOMPARE(l[0].d("HisMed"), 6.5);
    }
}

// A serial bought once and sold on the note is settled; the copy sells it again, so none of
// its rows is settled any more, the copied line included.
void TestCopiaDocumentos::matriculaCopiadaSeReajusta() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 1);
    // The purchase brings in 2 units of serial S1 and the note sells 2, a balance of zero, so both
    // rows are marked settled by hand. The copy sells 2 more, the balance is no longer zero, and
    // HisPun has to be cleared on all three rows.
    e.alta("Histo", {{"HisTip", "P"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                     {"HisTLin", "1"}, {"HisTMov", "EP"}, {"HisSer", "A"}, {"HisPer", "PR"},
                     {"HisDoc2", "     1"}, {"HisFec", QDate(2024, 1, 5)}, {"HisAlm", "A1"},
                     {"HisRef", "ART1"}, {"HisMat", "S1"}, {"HisCan", 2.0}, {"HisPun", true}});
    for (const FilaMotor& l : lineasDe("CA"))
        e.cambia("Histo", "IdHisKey", {l.v.value("IdHis")}, {{"HisMat", "S1"}, {"HisPun", true}});
    QCOMPARE(int(CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B")).resultado),
             int(ResultadoCopia::Copiada));
    const QList<QVariantMap> filas =
        e.consulta("SELECT HisPer, HisPun FROM Histo WHERE HisMat = 'S1'");
    QCOMPARE(filas.size(), 3);
    for (const QVariantMap& f : filas)
        QVERIFY2(!f.value("HisPun").toBool(), qPrintable(f.value("HisPer").toString()));
}

void TestCopiaDocumentos::origenSinLineasNoSeToca() {
    EmpresaMotor e;
    datosBase(e);
    // The header must really exist without lines; otherwise the first call below would give
    // NoExiste and SinLineas would never be tested.
    QVERIFY(nota("CA", 7, 0).IdCab != 0);
    const QByteArray antes = huella(e);
    QCOMPARE(int(CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B")).resultado),
             int(ResultadoCopia::SinLineas));
    QCOMPARE(int(CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 8, "CB", "B")).resultado),
             int(ResultadoCopia::NoExiste));
    // A note is not a quote of the same number.
    QCOMPARE(int(CopiaDocumento(ClaseDeCopia(kPresupuesto), peticion("CA", 7, "CB", "B")).resultado),
             int(ResultadoCopia::NoExiste));
    QCOMPARE(huella(e), antes);
}

void TestCopiaDocumentos::destinoIncorrectoNoEscribeNada() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 3);
    const QByteArray antes = huella(e);
    // Three requests with a single fault each: a series, a customer and a date that do not exist.
    // Each must end as Fallida with a reason and no number, and with the tables as they were, so
    // no number is used up either.
    PeticionCopia sinSerie = peticion("CA", 7, "CB", "Z");
    PeticionCopia sinCliente = peticion("CA", 7, "ZZ", "B");
    PeticionCopia sinFecha = peticion("CA", 7, "CB", "B");
    sinFecha.fecha = QDate();
    for (const PeticionCopia& p : {sinSerie, sinCliente, sinFecha}) {
        const InformeCopia inf = CopiaDocumento(ClaseDeCopia(kNota), p);
        QCOMPARE(int(inf.resultado), int(ResultadoCopia::Fallida));
        QVERIFY(!inf.motivo.isEmpty());
        QVERIFY(inf.numero.isEmpty());
        QCOMPARE(huella(e), antes);
    }
}

void TestCopiaDocumentos::ficheroIlegibleNoEscribeNada() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 2);
    QTemporaryDir dir;
    const QString ruta = dir.filePath(kFicheroCopia);
    // Export and import are called separately here, so the bytes can be altered between them.
    // CopiaDocumento gives no such opening.
    QVERIFY(ExportaCopia(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B"), ruta, nullptr));
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bueno = f.readAll();
    const QList<QByteArray> lineas = bueno.split('\n');
    // One header line, two document lines and the empty piece after the last line end make four.
    // The cases below pick their lines by position and rely on this layout.
    QCOMPARE(lineas.size(), 4);
    // The second line's quantity and date; the header's date; a line cut short.
    const QByteArray linea2 = lineas[1];
    struct Caso {
        QByteArray fichero;
        QString parte;
    };
    // A line's own date, which the copy replaces by the new one, is still read and checked.
    QString fechaMala = QString::fromLatin1(linea2);
    const QRegularExpressionMatch fecha =
        QRegularExpression(QStringLiteral(",\\d\\d/\\d\\d/\\d\\d,")).match(fechaMala);
    QVERIFY(fecha.hasMatch());
    fechaMala.replace(fecha.capturedStart(), fecha.capturedLength(), QStringLiteral(",31/02/24,"));
    // Each case pairs a damaged file with the word its reason must contain. 1e999 is beyond the
    // range of a double, 31/02 is not a day of any year, and the half line lacks fields; it also
    // lost its line end in the cut, so that is put back to keep it a line of its own.
    const QList<Caso> casos = {
        {QByteArray(bueno).replace(",2,10,", ",1e999,10,"), "HisCan"},
        {lineas[0] + "\n" + fechaMala.toLatin1() + "\n" + lineas[2] + "\n", "HisFec"},
        {QByteArray(bueno).replace("15/03/24", "31/02/24"), "CabFec"},
        {lineas[0] + "\n" + linea2.left(linea2.size() / 2) + "\r\n" + lineas[2] + "\n",
         QString::fromUtf8("Línea 2")},
    };
    const QByteArray antes = huella(e);
    for (const Caso& c : casos) {
        // A replacement whose pattern is not found changes nothing and gives the good file back,
        // so a change in the export format shows up here and not as a puzzling successful import.
        QVERIFY(c.fichero != bueno);
        const InformeCopia inf =
            ImportaCopia(ClaseDeCopia(kNota), c.fichero, peticion("CA", 7, "CB", "B"), nullptr);
        QCOMPARE(int(inf.resultado), int(ResultadoCopia::Fallida));
        QVERIFY2(inf.motivo.contains(c.parte), qPrintable(inf.motivo));
        QCOMPARE(huella(e), antes);
    }
    // The good file itself imports.
    QCOMPARE(int(ImportaCopia(ClaseDeCopia(kNota), bueno, peticion("CA", 7, "CB", "B"), nullptr)
                     .resultado),
             int(ResultadoCopia::Copiada));
}

namespace {

// Child of procesoMatadoDejaLaCopiaEntera. The company is opened before "empieza" is printed, so
// the parent's delay counts from the copy and not from the start of the process. Without the flush
// the word would stay in the buffer and the parent would wait in vain.
int hijoCopia(const QString& ruta) {
    EmpresaMotor e(ruta);
    QTextStream(stdout) << "empieza\n" << Qt::flush;
    const InformeCopia inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B"));
    return inf.resultado == ResultadoCopia::Copiada ? 0 : 1;
}

int hijoCarrera(const QString& ruta, qint64 salida) {
    EmpresaMotor e(ruta);
    // Nobody sits at a child process, so a question about retrying is answered with Retry and the
    // rest with OK. The low three bits of the style tell which buttons the box has.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
    QStringList numeros;
    for (int i = 0; i < 5; ++i) {
        const InformeCopia inf = CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B"));
        if (inf.resultado != ResultadoCopia::Copiada) {
            QTextStream(stdout) << "fallo " << inf.motivo << "\n";
            return 1;
        }
        numeros << inf.numero.trimmed();
    }
    // The numbers on one line, separated by blanks, are all the parent reads from standard output;
    // anything else printed there would be counted as a number.
    QTextStream(stdout) << numeros.join(' ') << "\n";
    return 0;
}

} // namespace

void TestCopiaDocumentos::procesoMatadoDejaLaCopiaEntera() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        // The inner block closes the company before its file is copied below; the copies must come
        // from a finished database.
        EmpresaMotor e(ruta);
        datosBase(e);
        nota("CA", 7, 20);
    }
    QByteArray antes, despues;
    qint64 duracionUs = 0;
    {
        QTemporaryDir otro;
        const QString copia = otro.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, copia));
        EmpresaMotor e(copia);
        // Reference run on a copy of its own: the state before, the state after a complete copy,
        // and the time it takes. Each killed run must match one of the two states exactly.
        antes = huella(e);
        QElapsedTimer t;
        t.start();
        QCOMPARE(int(CopiaDocumento(ClaseDeCopia(kNota), peticion("CA", 7, "CB", "B")).resultado),
                 int(ResultadoCopia::Copiada));
        duracionUs = t.nsecsElapsed() / 1000;
        despues = huella(e);
    }
    int vistoAntes = 0, vistoDespues = 0;
    for (int intento = 0; intento < 10; ++intento) {
        QTemporaryDir copia;
        const QString rutaCopia = copia.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, rutaCopia));
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {"--copia", rutaCopia});
        QVERIFY(p.waitForReadyRead(30000));
        // The delay runs from zero to twice the measured time, so for a copy of 40 ms it lies
        // between 0 and 80 ms. The kills fall before, during and after the work. The + 1 includes
        // the upper end and keeps the bound above zero.
        QThread::usleep(QRandomGenerator::global()->bounded(int(duracionUs * 2) + 1));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(30000));
        // Opening the file again is part of the test: whatever the killed process left unfinished
        // has to be undone by now, as it would be at the next start of the program.
        EmpresaMotor e(rutaCopia);
        const QByteArray h = huella(e);
        if (h == antes)
            ++vistoAntes;
        else if (h == despues)
            ++vistoDespues;
        else
            QFAIL(qPrintable(QString("attempt %1: the copy is half written").arg(intento)));
    }
    // The two counts are only reported. Where the kills fall depends on the machine, so no share
    // of them is required.
    qInfo() << "copy takes" << duracionUs << "us; killed before:" << vistoAntes
            << "after:" << vistoDespues;
}

void TestCopiaDocumentos::dosPuestosCopianEnUnaSerie() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    double stock = 0;
    {
        EmpresaMotor e(ruta);
        datosBase(e);
        nota("CA", 7, 3);
        stock = almacen(e, "AlmSAct");
    }
    // A start 1.5 seconds ahead gives both processes time to open the database before the race
    // begins.
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
    QList<QProcess*> hijos;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess(this);
        // The children's errors go straight to the test's own output, which leaves their standard
        // output for the numbers alone.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--carrera", ruta, QString::number(salida)});
        hijos << p;
    }
    QStringList numeros;
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(120000));
        const QString salidaHijo = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
        qInfo().noquote() << "child:" << salidaHijo;
        QCOMPARE(p->exitCode(), 0);
        numeros << salidaHijo.split(' ');
    }
    // Ten copies, ten distinct numbers 40..49, each with its three lines.
    numeros.sort();
    // A number given to both workstations would collapse into one here and leave fewer than ten.
    numeros.removeDuplicates();
    QCOMPARE(numeros.size(), 10);
    EmpresaMotor e(ruta);
    for (int n = 40; n < 50; ++n)
        QVERIFY(!cabecera("A", "B", "CB", FormateaNumero(n)).isEmpty());
    QCOMPARE(lineasDe("CB").size(), 30);
    // 10 copies x 3 lines x 2 units = 60 units, and 10 x 60.0 = 600 in April's sales. An update
    // lost between the two processes would show as a smaller difference, even with all the
    // documents in place.
    QCOMPARE(almacen(e, "AlmSAct"), stock - 60);
    QCOMPARE(ventas(e, "CB", 4), 600.0);
    QCOMPARE(e.fila("Series", "SerCodKey", {"B"})[7].toString(), QString("    50"));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The child modes are taken before QTest sees the arguments, as it would not know these
    // options. The exit code of the child function becomes that of the process.
    if (argc >= 3 && QByteArray(argv[1]) == "--copia")
        return hijoCopia(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && QByteArray(argv[1]) == "--carrera")
        return hijoCarrera(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    TestCopiaDocumentos t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_copia_documentos.moc"
