// Line proposals (price, discount, commission), the movement checks, the stock control, the
// serial-number list and the recomputed document total.

#include <QtTest>

#include <algorithm>
#include <iterator>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "engine/Calcul.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

// Checks the engine's line functions one by one against a company database that each test fills
// for itself. The helpers below insert article, customer, warehouse and movement rows with
// workable defaults, and a test overrides just the columns its case depends on. It then calls the
// function with a context whose program name selects the behaviour, and compares the return value,
// the captured message boxes and the rows left behind. EmpresaMotor has to be built first in every
// test, because the session recordsets and baseEmpresa() used afterwards read the data it sets up.
ContextoContable ctxDe(const QString& programa) {
    ContextoContable c;
    c.programa = programa;
    return c;
}

// The default family F1 is the one most discount bands are entered for, and a discount of 0 lets
// the lookup fall through to the customer's.
void articulo(EmpresaMotor& e, const char* cod, const char* fam = "F1", double dto = 0) {
    e.alta("Articulo", {{"ArtCod", cod},
                        {"ArtNom", QString("ARTICULO %1").arg(cod)},
                        {"ArtFam", fam},
                        {"ArtDto", dto}});
}

// tabla names a discount table shared through DtoTab; left empty, the customer has nothing but his
// own bands and his general discount.
void cliente(EmpresaMotor& e, const char* cod, double dto1 = 0, const char* tabla = "") {
    e.alta("Clientes", {{"CliCod", cod},
                        {"CliDto1", dto1},
                        {"CliTab", tabla},
                        {"CliPais", "E"},
                        {"CliCriterio", "N"}});
}

// By default the row is stock-controlled (AlmCon 1) and not a service (AlmSer "N"). Tests turn
// either off through mas.
void almacen(EmpresaMotor& e, const char* art, double stock, double medio,
             const QVariantMap& mas = {}) {
    QVariantMap v = {{"AlmCod", "A1"}, {"AlmArt", art},    {"AlmSer", "N"},
                     {"AlmCon", 1},    {"AlmSAct", stock}, {"AlmPreM", medio}};
    // Runs after the defaults are set, so a key present in both takes the caller's value:
    // {"AlmSer", "S"} replaces "N".
    for (auto it = mas.cbegin(); it != mas.cend(); ++it)
        v[it.key()] = it.value();
    e.alta("Almacen", v);
}

// mov is the two-character movement code, so an opening has to be passed as "A " with its trailing
// blank; the queries and comparisons below use the same form.
qint64 movimiento(EmpresaMotor& e, const char* art, const char* mov, const QDate& fecha,
                  const QVariantMap& mas = {}) {
    QVariantMap v = {{"HisAlm", "A1"}, {"HisRef", art}, {"HisTMov", mov}, {"HisFec", fecha},
                     {"HisTLin", "1"}, {"HisTip", "I"}, {"HisDef", "A"},  {"HisEst", "A"}};
    for (auto it = mas.cbegin(); it != mas.cend(); ++it)
        v[it.key()] = it.value();
    return e.alta("Histo", v);
}

} // namespace

// Qt Test runs the private slots in declaration order, and controlStock once per row of
// controlStock_data. No slot relies on rows left by another, since each builds its own
// EmpresaMotor.
class TestCalLin : public QObject {
    Q_OBJECT
private slots:
    void precioLinea();
    void descuentoLinea();
    void descuentoLineaConLecturas();
    void comisionLinea();
    void validaMovimientoCierre();
    void validaMovimientoApertura();
    void validaMovimientoInternos();
    void grabaAperturaOrigen();
    void controlStock_data();
    void controlStock();
    void preparaMatriculas();
    void recalculaDocumento();
    void acumulaLineaCabecera();
};

// ART1 has a price in all three places, each with a different value, so the figure returned tells
// which source was used: 0 from C1's special price, 7 from tariff T1, 12.5 from the warehouse.
void TestCalLin::precioLinea() {
    EmpresaMotor e;
    // With a margin, the price comes from the average cost: 10 plus 25% is 12.5, and the sale
    // price of 30 is passed over. ART2 has no margin and so gives its 30.
    almacen(e, "ART1", 10, 10, {{"AlmBen", 25.0}, {"AlmPreV", 30.0}});
    almacen(e, "ART2", 10, 10, {{"AlmPreV", 30.0}});
    e.alta("TarifasE",
           {{"TarETip", "C"}, {"TarECod", "C1"}, {"TarERef", "ART1"}, {"TarEPre", 0.0}});
    e.alta("Tarifas", {{"TarCod", "T1"}, {"TarRef", "ART1"}, {"TarPre", 7.0}});
    e.alta("Tarifas", {{"TarCod", "T1"}, {"TarRef", "ART2"}, {"TarPre", 8.0}});
    const auto ctx = ctxDe("PCABECE");
    // a special price wins even at 0, before the tariff
    QCOMPARE(PrecioLinea("1", "T1", "A1", "ART1", "C1", ctx), 0.0);
    // C2 has no special price row, so the same article drops to the tariff.
    QCOMPARE(PrecioLinea("1", "T1", "A1", "ART1", "C2", ctx), 7.0);
    QCOMPARE(PrecioLinea("1", "T1", "A1", "ART2", "C2", ctx), 8.0);
    // warehouse: cost plus margin, or the sale price without margin
    QCOMPARE(PrecioLinea("1", "", "A1", "ART1", "C2", ctx), 12.5);
    QCOMPARE(PrecioLinea("1", "", "A1", "ART2", "C2", ctx), 30.0);
    // No tariff is asked for and there is no warehouse row, so nothing is left to try and the
    // proposal is 0.
    QCOMPARE(PrecioLinea("1", "", "A1", "NOHAY", "C2", ctx), 0.0);
    // templates: the template line's price before the warehouse
    QCOMPARE(PrecioLinea("1", "", "A1", "ART2", "C2", ctxDe("PPLANTI"), 4.5), 4.5);
    // other lines, or no option
    QCOMPARE(PrecioLinea("2", "T1", "A1", "ART2", "C2", ctx), 0.0);
    // T1 does hold 8 for ART2; the empty program name alone turns the proposal off.
    QCOMPARE(PrecioLinea("1", "T1", "A1", "ART2", "C2", ctxDe("")), 0.0);
}

namespace {

// The customers, suppliers, articles, special prices and discount bands the discount cases
// read.
void datosDescuento(EmpresaMotor& e) {
    // ART1 is the one article with a discount of its own. The others carry 0, which counts as none
    // and passes on to the customer's.
    articulo(e, "ART1", "F1", 4);
    articulo(e, "ART2", "F1", 0);
    articulo(e, "ART3", "F2", 0);
    articulo(e, "ART4", "F2", 0);
    // The general discounts 3, 2 and 1 all differ, so a result also shows whose row was read.
    cliente(e, "C1", 3);
    cliente(e, "C2", 2, "TAB");
    cliente(e, "C3", 1);
    e.alta("Prove", {{"ProCod", "P1"}, {"ProDto1", 6.0}});
    // A discount of 0 in an existing row must still win. ART3 is in F2, where C1 has a 6% band, so
    // a lookup that took 0 for "not found" would return 6.
    e.alta("TarifasE",
           {{"TarETip", "C"}, {"TarECod", "C1"}, {"TarERef", "ART3"}, {"TarEDes", 0.0}});
    // Codes next to C2's and C3's in the index: neither has a special price of his own.
    e.alta("TarifasE",
           {{"TarETip", "C"}, {"TarECod", "C20"}, {"TarERef", "ART2"}, {"TarEDes", 9.0}});
    // Same code and article as a customer case below but on the supplier side: C3 buying ART1 must
    // get the article's 4, not this 7.
    e.alta("TarifasE",
           {{"TarETip", "P"}, {"TarECod", "C3"}, {"TarERef", "ART1"}, {"TarEDes", 7.0}});
    // This band and the next overlap between 50 and 100. At price 10, a quantity of 8 makes 80,
    // which is in both, and the later one gives 8; 4 makes 40, in the first alone, and gives 5;
    // 100 makes 1000, in neither, and falls to the article's 4.
    e.alta("DtoFam", {{"DtoCli", "C1"},
                      {"DtoFam", "F1"},
                      {"DtoImp1", 0.0},
                      {"DtoImp2", 100.0},
                      {"DtoDes", 5.0}});
    e.alta("DtoFam", {{"DtoCli", "C1"},
                      {"DtoFam", "F1"},
                      {"DtoImp1", 50.0},
                      {"DtoImp2", 500.0},
                      {"DtoDes", 8.0}});
    e.alta("DtoFam", {{"DtoCli", "C1"},
                      {"DtoFam", "F2"},
                      {"DtoImp1", 0.0},
                      {"DtoImp2", 1e9},
                      {"DtoDes", 6.0}});
    // Keyed by DtoTab instead of DtoCli, so it is reached through the customer's CliTab. C2 has no
    // bands of its own and gets 11 here before his general 2 is considered.
    e.alta("DtoFam", {{"DtoTab", "TAB"},
                      {"DtoFam", "F1"},
                      {"DtoImp1", 0.0},
                      {"DtoImp2", 1e9},
                      {"DtoDes", 11.0}});
}

// One call to DescuentoLinea and its expected result. Both discount tests run the same table, so a
// case added to it is checked with and without kept readings.
struct CasoDescuento {
    const char* tipoLinea;
    const char* lado;
    // A customer or a supplier code, depending on lado.
    const char* persona;
    // Multiplied by the fixed price of 10, this gives the gross amount that selects the band.
    double cantidad;
    const char* articulo;
    const char* programa;
    float esperado;
};

// Price 10 throughout.
const CasoDescuento kCasosDescuento[] = {
    // the later band in index order that holds the gross amount wins
    {"1", "C", "C1", 8, "ART1", "PCABECE", 8.0f},
    // the same customer's bands of another family, asked in between (either order)
    {"1", "C", "C1", 8, "ART4", "PCABECE", 6.0f},
    {"1", "C", "C1", 4, "ART1", "PCABECE", 5.0f},
    // no band: the article's discount, else the customer's
    {"1", "C", "C1", 100, "ART1", "PCABECE", 4.0f},
    {"1", "C", "C1", 100, "ART2", "PCABECE", 3.0f},
    // a special discount wins whatever its value, however the code is spelt
    {"1", "C", "C1", 1, "ART3", "PCABECE", 0.0f},
    {"1", "C", "c1", 1, "ART3", "PCABECE", 0.0f},
    // the customer's discount table when its own bands give nothing
    {"1", "C", "C2", 1, "ART2", "PCABECE", 11.0f},
    // a special price of another customer or of the supplier side is not his
    {"1", "C", "C3", 1, "ART1", "PCABECE", 4.0f},
    {"1", "C", "C3", 1, "ART3", "PCABECE", 1.0f},
    // internal notes: the party's discount comes right after a special discount
    {"1", "C", "C1", 8, "ART1", "PINTERNO", 3.0f},
    // supplier documents and other lines
    {"1", "P", "P1", 8, "ART1", "PCABECE", 6.0f},
    {"2", "C", "C1", 8, "ART1", "PCABECE", 3.0f},
};

} // namespace

// Each case here is asked with no LecturasDescuento alive, which makes these results the reference
// for the next test.
void TestCalLin::descuentoLinea() {
    EmpresaMotor e;
    datosDescuento(e);
    ScriptedMsgBox cajas;
    const auto ctx = ctxDe("PCABECE");
    for (const CasoDescuento& c : kCasosDescuento)
        QCOMPARE(DescuentoLinea(c.tipoLinea, c.lado, c.persona, c.cantidad, 10, c.articulo,
                                ctxDe(c.programa)),
                 c.esperado);
    // Checked before the missing-row calls, since those are expected to prompt.
    QCOMPARE(cajas.count(), 0);
    // missing rows
    QCOMPARE(DescuentoLinea("1", "C", "NOHAY", 8, 10, "ART1", ctx), 0.0f);
    // A customer that does not exist produces a message and a discount of 0, not a failure the
    // caller has to handle.
    QCOMPARE(cajas.lastPrompt(),
             QString("Error al leer el cliente introducido en pantalla. Revise los datos."));
    QCOMPARE(DescuentoLinea("1", "P", "NOHAY", 8, 10, "ART1", ctx), 0.0f);
    QVERIFY(cajas.lastPrompt().contains("proveedor"));
    // A missing article is reported as well, but the lookup goes on: without a family there is no
    // band to apply, and C1's general 3 is returned.
    QCOMPARE(DescuentoLinea("1", "C", "C1", 8, 10, "NOHAY", ctx), 3.0f);
    QCOMPARE(cajas.lastPrompt(),
             QString("Error al leer el articulo introducido en pantalla. Revise los datos."));
}

// The bands and special prices kept for a document give every case what a fresh read gives,
// on their first reading and when asked again in another order.
void TestCalLin::descuentoLineaConLecturas() {
    EmpresaMotor e;
    datosDescuento(e);
    ScriptedMsgBox cajas;
    // The object is not passed to any call. Being alive makes it the one activa() returns, so it
    // has to be declared before the lookups, and after the data is in place so that it cannot keep
    // readings of an unfilled table.
    LecturasDescuento lecturas;
    QCOMPARE(LecturasDescuento::activa(), &lecturas);
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        // A copy, because the shared table is const and the second round reverses the order.
        QList<CasoDescuento> casos(std::begin(kCasosDescuento), std::end(kCasosDescuento));
        // The first round meets the cases unread and the second finds them read already. In both
        // orders the F2 case falls between C1's two F1 cases, so bands kept for one family must
        // not answer for the other.
        if (vuelta == 1) std::reverse(casos.begin(), casos.end());
        for (const CasoDescuento& c : casos) {
            QCOMPARE(DescuentoLinea(c.tipoLinea, c.lado, c.persona, c.cantidad, 10, c.articulo,
                                    ctxDe(c.programa)),
                     c.esperado);
        }
    }
    QCOMPARE(cajas.count(), 0);
    {
        // Instances nest: the inner one takes over while it lives, and its end must bring back the
        // outer one rather than leave none active.
        LecturasDescuento dentro;
        QCOMPARE(LecturasDescuento::activa(), &dentro);
    }
    QCOMPARE(LecturasDescuento::activa(), &lecturas);
}

void TestCalLin::comisionLinea() {
    EmpresaMotor e;
    // AG1 is paid by line amount (type I) and AG2 by line discount (type D). Their own
    // percentages, 2 and 1, differ from every scale rate, so falling back to them is visible.
    e.alta("Agentes", {{"AgeCod", "AG1"}, {"AgeTCom", "I"}, {"AgeCom", 2.0}});
    e.alta("Agentes", {{"AgeCod", "AG2"}, {"AgeTCom", "D"}, {"AgeCom", 1.0}});
    // The 9% is there to be ignored: AgeTVen "M" makes the commission 0.
    e.alta("Agentes", {{"AgeCod", "AGM"}, {"AgeTVen", "M"}, {"AgeCom", 9.0}});
    // The band is compared with quantity times price: 10 x 50 is 500, inside, and gives 3; 12 x
    // 100 is 1200, outside.
    e.alta("Comision", {{"ComCod", "AG1"},
                        {"ComTar", "T1"},
                        {"ComRef", "ART1"},
                        {"ComCan1", 0.0},
                        {"ComCan2", 1000.0},
                        {"ComComI", 3.0}});
    // "TABLAS" in ComTar marks the general scale. Its ComRef values are not article codes, which
    // is why ART9 below matches. The two bands overlap from 5 to 10: a discount of 3 is in the
    // first alone and gives 4, while 7 is in both and gives the later 6.
    e.alta("Comision", {{"ComCod", "AG2"},
                        {"ComTar", "TABLAS"},
                        {"ComRef", "R1"},
                        {"ComDes1", 0.0},
                        {"ComDes2", 10.0},
                        {"ComComD", 4.0}});
    e.alta("Comision", {{"ComCod", "AG2"},
                        {"ComTar", "TABLAS"},
                        {"ComRef", "R2"},
                        {"ComDes1", 5.0},
                        {"ComDes2", 20.0},
                        {"ComComD", 6.0}});
    QCOMPARE(ComisionLinea("1", "", "T1", "ART1", 1, 10, 0), 0.0f);
    QCOMPARE(ComisionLinea("1", "AGM", "T1", "ART1", 1, 10, 0), 0.0f);
    QCOMPARE(ComisionLinea("1", "AG1", "T1", "ART1", 10, 50, 0), 3.0f);
    // 1200 is outside the article band; no general scale: the agent's own %
    QCOMPARE(ComisionLinea("1", "AG1", "T1", "ART1", 12, 100, 0), 2.0f);
    // by discount on the general scale, whatever the article; the last match wins
    QCOMPARE(ComisionLinea("1", "AG2", "T1", "ART9", 1, 10, 3), 4.0f);
    QCOMPARE(ComisionLinea("1", "AG2", "T1", "ART9", 1, 10, 7), 6.0f);
    // A line that is not an article line still earns commission, unlike the price proposal. A
    // discount of 30 lies beyond both bands, so the agent's own 1 applies.
    QCOMPARE(ComisionLinea("2", "AG2", "T1", "", 1, 10, 30), 1.0f);
}

// The same call is made before and after the closing row is inserted, so that row alone accounts
// for the change from accepted to refused.
void TestCalLin::validaMovimientoCierre() {
    EmpresaMotor e;
    almacen(e, "ART1", 5, 1);
    almacen(e, "SERV", 0, 0, {{"AlmSer", "S"}});
    articulo(e, "ART1");
    // An opening already on file keeps the check from trying to write one, which would show a
    // message and break the count of 0 below.
    movimiento(e, "ART1", "A ", QDate(2024, 1, 1));
    // A warehouse whose code sorts after the marker's does not close the year.
    e.alta("Almacen", {{"AlmCod", "DEP01"}, {"AlmArt", "ART1"}});
    e.alta("Histo", {{"HisAlm", "DEP01"},
                     {"HisRef", "ART1"},
                     {"HisTMov", "A "},
                     {"HisFec", QDate(2024, 1, 1)}});
    ScriptedMsgBox cajas;
    const auto ctx = ctxDe("PCABECE");
    QVERIFY(ValidaMovimiento("1", "A1", "ART1", "10/02/24", ctx));
    // Line type 3 is not checked against the warehouse, so an unknown article passes; the same
    // article on a type 1 line is refused, without a message.
    QVERIFY(ValidaMovimiento("3", "A1", "NOHAY", "10/02/24", ctx));
    QVERIFY(!ValidaMovimiento("1", "A1", "NOHAY", "10/02/24", ctx));
    QCOMPARE(cajas.count(), 0);

    // The closing marker is an ordinary Histo row recognised by its warehouse, reference and
    // movement codes.
    e.alta("Histo", {{"HisAlm", "CIERRE"},
                     {"HisRef", "ANUALGESTI.VORN"},
                     {"HisTMov", "CI"},
                     {"HisDef", "I"},
                     {"HisEst", "I"},
                     {"HisFec", QDate(2024, 12, 31)}});
    QVERIFY(!ValidaMovimiento("1", "A1", "ART1", "10/02/24", ctx));
    // Being a service gives no exemption once the year is closed.
    QVERIFY(!ValidaMovimiento("1", "A1", "SERV", "10/02/24", ctx));
    QCOMPARE(cajas.count(), 2);
    QCOMPARE(cajas.lastPrompt(), QString("Empresa cerrada. No puede realizar movimientos en ella"));
    // Lines of type 2 are still accepted in a closed company.
    QVERIFY(ValidaMovimiento("2", "A1", "ART1", "10/02/24", ctx));
}

// Follows one article from having no movements, through the writing of its opening, to the date
// check against that opening. The order matters: the refusals for 31/12/23 depend on the row
// written by the first call.
void TestCalLin::validaMovimientoApertura() {
    EmpresaMotor e;
    almacen(e, "ART1", 7, 3.5);
    // F9 differs from the helper's default family, so finding it in the opening row proves it was
    // taken from the article.
    articulo(e, "ART1", "F9");
    almacen(e, "HUERF", 1, 1); // no article row: its opening cannot be written
    ScriptedMsgBox cajas;
    const auto ctx = ctxDe("PCABECE");
    // the first sale of an article without movements writes its opening
    QVERIFY(ValidaMovimiento("1", "A1", "ART1", "10/02/24", ctx));
    QCOMPARE(cajas.transcript(),
             QString("No existe el movimiento de Apertura. Procedemos a grabarlo."));
    dao::Recordset h = engine::baseEmpresa().openRecordset("SELECT * FROM Histo WHERE HisRef = ?",
                                                           {QString("ART1")});
    QVERIFY(!h.eof());
    QCOMPARE(h["HisTMov"].toString(), QString("A "));
    // Dated the first day of the year, not the day of the sale, so later entries for any day of
    // that year still pass the date check.
    QCOMPARE(h["HisFec"].value().toDate(), QDate(2024, 1, 1));
    QCOMPARE(h["HisCan"].toDouble(), 7.0);
    QCOMPARE(h["HisMed"].toDouble(), 3.5);
    // Stock times average cost: 7 x 3.5 = 24.5.
    QCOMPARE(h["HisImp"].toDouble(), 24.5);
    QCOMPARE(h["HisLin"].toString(), QString("INI"));
    QCOMPARE(h["HisFam"].toString(), QString("F9"));
    QCOMPARE(h["HisPer"].toString(), QString("PRUEBAS"));

    // a movement dated before the opening is refused (silently from the warehouse form)
    cajas.clear();
    QVERIFY(!ValidaMovimiento("1", "A1", "ART1", "31/12/23", ctx));
    QCOMPARE(cajas.lastPrompt(), QString("La fecha de apertura es superior a la del movimiento. "
                                         "No puede realizarlo."));
    cajas.clear();
    // Same refusal, but PALMA gets the result without the message.
    QVERIFY(!ValidaMovimiento("1", "A1", "ART1", "31/12/23", ctxDe("PALMA")));
    QCOMPARE(cajas.count(), 0);
    // Text that cannot be read as a date is refused too.
    QVERIFY(!ValidaMovimiento("1", "A1", "ART1", "no es fecha", ctx));

    // three tries, then the movement goes on with the last message
    cajas.clear();
    QVERIFY(ValidaMovimiento("1", "A1", "HUERF", "10/02/24", ctx));
    // Three tries with two boxes each, the announcement and the missing article, plus the closing
    // message: 3 x 2 + 1 = 7.
    QCOMPARE(cajas.count(), 7);
    QCOMPARE(cajas.lastPrompt(), QString("No existe el movimiento de Apertura y no hemos podido "
                                         "grabarlo. Pase una RECUPERACION DE DATOS."));
    QVERIFY(cajas.contains("No existe el artículo. No se puede grabar el movimiento de apertura."));
    // the warehouse form goes on silently
    cajas.clear();
    QVERIFY(ValidaMovimiento("1", "A1", "HUERF", "10/02/24", ctxDe("PALMA")));
    QCOMPARE(cajas.count(), 0);
}

// The check for later movements belongs to internal notes: the same date refused under PINTERNO is
// accepted under PCABECE.
void TestCalLin::validaMovimientoInternos() {
    EmpresaMotor e;
    almacen(e, "ART1", 5, 1);
    articulo(e, "ART1");
    movimiento(e, "ART1", "A ", QDate(2024, 1, 1));
    movimiento(e, "ART1", "SF", QDate(2024, 3, 10));
    ScriptedMsgBox cajas;
    QVERIFY(!ValidaMovimiento("1", "A1", "ART1", "01/03/24", ctxDe("PINTERNO")));
    QCOMPARE(cajas.lastPrompt(), QString("Existen movimientos con fechas superiores a la "
                                         "introducida. No puede realizarlo."));
    // The limit is strict: a movement on the same day as the latest one is allowed.
    QVERIFY(ValidaMovimiento("1", "A1", "ART1", "10/03/24", ctxDe("PINTERNO")));
    QVERIFY(ValidaMovimiento("1", "A1", "ART1", "01/03/24", ctxDe("PCABECE")));
}

void TestCalLin::grabaAperturaOrigen() {
    EmpresaMotor e;
    articulo(e, "ART1");
    articulo(e, "ART2");
    // The warehouse figures 50 and 9 are decoys: the opening of ART1 must carry the 12 and 4
    // recorded on its first movement.
    almacen(e, "ART1", 50, 9);
    almacen(e, "ART2", 50, 9);
    // The first movement of the year gives the opening figures recorded on it.
    movimiento(e, "ART1", "SF", QDate(2024, 2, 1), {{"HisAct", 12.0}, {"HisMed", 4.0}});
    QVERIFY(GrabaApertura("A1", "ART1"));
    dao::Recordset h = engine::baseEmpresa().openRecordset(
        "SELECT * FROM Histo WHERE HisRef = ? AND HisTMov = ?", {QString("ART1"), QString("A ")});
    QVERIFY(!h.eof());
    // The quantity comes from the movement's HisAct; 50 here would mean the warehouse row had been
    // used.
    QCOMPARE(h["HisCan"].toDouble(), 12.0);
    QCOMPARE(h["HisMed"].toDouble(), 4.0);
    // now the first movement of the year is an opening: nothing more is written
    QVERIFY(!GrabaApertura("A1", "ART1"));
    // movements only before the year whose latest is an opening: nothing is written
    movimiento(e, "ART2", "SF", QDate(2023, 3, 1));
    // Added after the March exit and dated later, so the opening is the latest movement of the
    // earlier year.
    movimiento(e, "ART2", "A ", QDate(2023, 6, 1));
    QVERIFY(!GrabaApertura("A1", "ART2"));
}

// clang-format off
void TestCalLin::controlStock_data()
{
    QTest::addColumn<QString>("programa");
    QTest::addColumn<double>("cantidad");
    // Quantity the line already had when last saved. It is given back to the stock before the new
    // quantity is compared.
    QTest::addColumn<double>("guardada");
    QTest::addColumn<QString>("movimiento");
    QTest::addColumn<QString>("articulo");
    // 0 lets the line go on and -1 refuses it.
    QTest::addColumn<int>("resultado");
    // Number of the status message expected afterwards; 7 goes with stock that ends under the
    // minimum, 0 with nothing to report.
    QTest::addColumn<int>("estado");
    // stock 5, minimum 3
    QTest::newRow("under the minimum") << "PCABECE" << 4.0 << 0.0 << "" << "ART1" << 0 << 7;
    // 6 is more than the 5 in stock, so the line is refused.
    QTest::newRow("short") << "PCABECE" << 6.0 << 0.0 << "" << "ART1" << -1 << 0;
    // 5 - 1 leaves 4, still above the minimum of 3.
    QTest::newRow("enough") << "PFACDIR" << 1.0 << 0.0 << "" << "ART1" << 0 << 0;
    // 5 + 4 - 9 leaves 0: enough to serve the line, but under the minimum, hence the warning.
    QTest::newRow("same line") << "PCABECE" << 9.0 << 4.0 << "" << "ART1" << 0 << 7;
    // Short by 3, yet a customer order is accepted and only warned about.
    QTest::newRow("order goes on") << "PPEDCLI" << 8.0 << 0.0 << "" << "ART1" << 0 << 7;
    QTest::newRow("supplier order") << "PPEDPRO" << 80.0 << 0.0 << "" << "ART1" << 0 << 0;
    QTest::newRow("service") << "PCABECE" << 80.0 << 0.0 << "" << "SERV" << 0 << 0;
    QTest::newRow("not controlled") << "PCABECE" << 80.0 << 0.0 << "" << "LIBRE" << 0 << 0;
    QTest::newRow("internal entry") << "PINTERNO" << 80.0 << 0.0 << "ER" << "ART1" << 0 << 0;
    // The movement can arrive with its description after the code and must still be taken as an
    // exit.
    QTest::newRow("internal exit") << "PINTERNO" << 6.0 << 0.0 << "SV Salida" << "ART1" << -1 << 0;
    // A negative quantity on this movement takes stock out, so -6 is refused just as an exit of 6
    // is.
    QTest::newRow("internal negative") << "PINTERNO" << -6.0 << 0.0 << "SR" << "ART1" << -1 << 0;
    QTest::newRow("no option") << "" << 80.0 << 0.0 << "" << "ART1" << 0 << 0;
}
// clang-format on

void TestCalLin::controlStock() {
    QFETCH(QString, programa);
    QFETCH(double, cantidad);
    QFETCH(double, guardada);
    // This variable and articulo below hide the helper functions of the same names, so neither
    // helper can be called in this method; almacen still can.
    QFETCH(QString, movimiento);
    QFETCH(QString, articulo);
    QFETCH(int, resultado);
    QFETCH(int, estado);
    EmpresaMotor e;
    almacen(e, "ART1", 5, 1, {{"AlmSMin", 3.0}});
    // SERV and LIBRE have no stock at all, so any quantity would be refused if the service mark or
    // AlmCon 0 were not honoured.
    almacen(e, "SERV", 0, 1, {{"AlmSer", "S"}});
    almacen(e, "LIBRE", 0, 1, {{"AlmCon", 0}});
    ScriptedMsgBox cajas;
    // Leaves a known text in the status bar, so the comparison below fails if ControlStock does
    // not set the message itself, even when it has nothing to report.
    shell::MensajeEstado(-1, "antes");
    QCOMPARE(ControlStock("1", "A1", articulo, cantidad, guardada, movimiento, ctxDe(programa)),
             resultado);
    QCOMPARE(shell::MensajeEstadoActual(), shell::TextoMensajeEstado(estado));
    QCOMPARE(cajas.count(), 0); // a refusal shows no message box
    // Lines of another type are not checked: a million units pass whatever the article and
    // program.
    QCOMPARE(ControlStock("2", "A1", articulo, 1e6, 0, movimiento, ctxDe(programa)), 0);
}

void TestCalLin::preparaMatriculas() {
    EmpresaMotor e;
    // With no movements to list the result is 0; once there are rows it is -1.
    QCOMPARE(PreparaMatriculas("A1", "ART1"), 0);
    const auto linea = [&](const char* mov, const char* mat, double q, const char* lin = "ALB") {
        movimiento(e, "ART1", mov, QDate(2024, 2, 1),
                   {{"HisMat", mat}, {"HisCan", q}, {"HisLin", lin}});
    };
    // M1 has one entry and one exit, so it balances and both rows come out marked.
    linea("EV", "M1", 1, "INT");
    linea("SF", "M1", 1);
    // M2 has one entry but two exits. All three of its rows are listed as ERRONEO, the entry
    // included, and none is marked.
    linea("EV", "M2", 1, "INT");
    linea("SF", "M2", 1);
    linea("SF", "M2", 1);
    // M3 came in and has not gone out: a correct entry, left unmarked.
    linea("EV", "M3", 1, "INT");
    linea("SF", "", 1);          // no serial
    linea("A ", "M4", 1, "INI"); // opening movements are not listed
    // This row and the next each differ from the list being built in one key, the user or the
    // process, and so must survive its refilling.
    e.alta("EtiArt", {{"EtiUsu", "OTRO"},
                      {"EtiPro", "MATRIC"},
                      {"EtiAlm", "A1"},
                      {"EtiRef", "ART1"},
                      {"EtiCli", "X"}});
    e.alta("EtiArt", {{"EtiUsu", "PRUEBAS"},
                      {"EtiPro", "ETIQ"},
                      {"EtiAlm", "A1"},
                      {"EtiRef", "ART1"},
                      {"EtiCli", "X"}});
    QCOMPARE(PreparaMatriculas("A1", "ART1"), -1);
    // Reading by IdEti gives the rows in the order they were written, which the expected list
    // relies on to check the grouping by serial number.
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        "SELECT * FROM EtiArt WHERE EtiUsu = ? AND EtiPro = 'MATRIC' ORDER BY IdEti",
        {QString("PRUEBAS")});
    QStringList filas;
    for (; !rs.eof(); rs.moveNext())
        filas << QString("%1 %2 %3 %4 %5")
                     .arg(rs["EtiMat"].toString(), rs["EtiCli"].toString())
                     .arg(rs["EtiCanE"].toDouble())
                     .arg(rs["EtiCanS"].toDouble())
                     .arg(rs["EtiPun"].toBool() ? "X" : "-");
    QCOMPARE(filas, (QStringList{"M1 ENTRADA 1 0 X", "M1 SALIDA 0 1 X", "M2 ERRONEO 1 0 -",
                                 "M2 ERRONEO 0 1 -", "M2 ERRONEO 0 1 -", "M3 ENTRADA 1 0 -"}));
    // The six rows listed above plus the two entered beforehand.
    QCOMPARE(e.filas("EtiArt"), 8); // the other user's row and the user's other list stay
}

void TestCalLin::recalculaDocumento() {
    EmpresaMotor e;
    const QDate fecha(2024, 5, 6);
    // The stored total of 999 is wrong on purpose, so a header that was not recomputed is noticed.
    const qint64 id = e.alta("Cabece", {{"CabTip", "C"},
                                        {"CabEst", "A"},
                                        {"CabDef", "A"},
                                        {"CabPer", "C1"},
                                        {"CabNum", "    12"},
                                        {"CabFec", fecha},
                                        {"CabSer", "A"},
                                        {"CabTot", 999.0}});
    // num has to equal the header's CabNum character for character, leading blanks included, for
    // the line to belong to the document.
    const auto linea = [&](const char* tipo, double imp, const char* num = "    12") {
        e.alta("Histo", {{"HisTip", "C"},
                         {"HisDef", "A"},
                         {"HisSer", "A"},
                         {"HisPer", "C1"},
                         {"HisDoc2", num},
                         {"HisFec", fecha},
                         {"HisTLin", tipo},
                         {"HisImp", imp}});
    };
    linea("1", 10.5);
    // Type 4 is the one reported as wrong. Its amount counts all the same: 10.5 + 2 + 3 + 1 =
    // 16.5, with the 100 of the other document left out.
    linea("4", 2);
    linea("2", 3);
    linea("4", 1);
    linea("1", 100, "    13"); // another document
    // RecalculaDocumento takes no arguments and works on the record where the session's header
    // recordset stands, so that shared recordset must be placed on the header first.
    dao::Recordset& cab = engine::tabla(db::sesion().rsCabece, "Cabece");
    cab.setIndex("IdCabKey");
    cab.seek("=", id);
    ScriptedMsgBox cajas;
    QVERIFY(RecalculaDocumento());
    QCOMPARE(e.campo("Cabece", "IdCabKey", {id}, "CabTot"), 16.5);
    // One message for each of the two type 4 lines.
    QCOMPARE(cajas.count(), 2);
    QVERIFY(cajas.lastPrompt().startsWith("Existe una linea en este documento con el tipo "
                                          "erróneo."));

    // A header without lines: there is nothing to add up, so the call returns false and the header
    // itself is deleted.
    const qint64 vacio = e.alta("Cabece", {{"CabTip", "C"},
                                           {"CabEst", "A"},
                                           {"CabDef", "A"},
                                           {"CabPer", "C1"},
                                           {"CabNum", "    20"},
                                           {"CabFec", fecha},
                                           {"CabSer", "A"}});
    cab.seek("=", vacio);
    QVERIFY(!RecalculaDocumento());
    QVERIFY(e.fila("Cabece", "IdCabKey", {vacio}).isEmpty());
}

// total and bultos are passed by reference and carry over from call to call, so the second call
// starts from what the first one left.
void TestCalLin::acumulaLineaCabecera() {
    EmpresaMotor e;
    const qint64 id = e.alta("Cabece", {{"CabTip", "P"},
                                        {"CabEst", "P"},
                                        {"CabDef", "P"},
                                        {"CabPer", "P1"},
                                        {"CabNum", "     1"},
                                        {"CabFec", QDate(2024, 5, 6)}});
    dao::Recordset& cab = engine::tabla(db::sesion().rsCabece, "Cabece");
    cab.setIndex("IdCabKey");
    cab.seek("=", id);
    double total = 100, bultos = 4;
    QList<double> mostrado;
    const auto muestra = [&](double t, double b) { mostrado << t << b; };
    db::sesion().ProgramaActivo = "PCABECE";
    // The sign -1 takes the line off: 100 - 20 = 80 and 4 - 1 = 3. The figures change here
    // although nothing is shown; the next call brings them to 60 and 2.
    AcumulaLineaCabecera(total, bultos, 20, 1, -1, muestra);
    QVERIFY(mostrado.isEmpty()); // only the conversion windows show the running figures
    // The program is read from the session, not from a context argument, so it has to be set
    // before the call.
    db::sesion().ProgramaActivo = "PACTPRO";
    AcumulaLineaCabecera(total, bultos, 20, 1, -1, muestra);
    QCOMPARE(mostrado, (QList<double>{60.0, 2.0}));
    // The new figures are also stored in the header the recordset stands on, not just handed to
    // the callback.
    QCOMPARE(e.campo("Cabece", "IdCabKey", {id}, "CabTot"), 60.0);
    QCOMPARE(e.campo("Cabece", "IdCabKey", {id}, "CabBul"), 2.0);
    QCOMPARE(cab["IdCab"].toLong(), id); // the recordset stays on the header
}

QTEST_MAIN(TestCalLin)
#include "test_callin.moc"
