// The record half of the document editors: a line committed, committed again unchanged and
// deleted leaves every touched row as it was; a failure at any point of a commit or a deletion
// leaves no trace; a row deleted by another user is refused; VAT rules, packages and the
// header's stored total and packages.

#include <QtTest>

#include "db/Sesion.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Values.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// foto and compara look at these tables only. Articulo and Iva are seeded by datosBase but left
// out, so a change to either would not show in a comparison. Series is in the list so that a moved
// counter counts as a trace.
const QStringList kTablas = {"Almacen", "Clientes", "Zonas", "Familias", "Series", "Histo",
                             "Cabece"};

// Seeds the rows the expected figures are worked from: ART1 starts with a stock of 20 and 3
// packages per unit, at 21/5.2 VAT and surcharge; ART4 has no family or packages, at 4/0.5.
// Changing a number here changes the expectations in the tests below.
void datosBase(EmpresaMotor& e) {
    e.alta("Almacen", {{"AlmCod", "A1"},
                       {"AlmArt", "ART1"},
                       {"AlmSer", "N"},
                       {"AlmCon", 1},
                       {"AlmSAct", 20.0},
                       {"AlmPreM", 5.0},
                       {"AlmPreV", 9.0}});
    e.alta("Articulo", {{"ArtCod", "ART1"},
                        {"ArtNom", "TORNILLO"},
                        {"ArtFam", "F1"},
                        {"ArtIva", "NOR"},
                        {"ArtBul", 3.0}});
    e.alta("Articulo", {{"ArtCod", "ART4"}, {"ArtNom", "LIBRO"}, {"ArtIva", "SUP"}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART4"}, {"AlmSAct", 10.0}});
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Iva", {{"IvaCod", "SUP"}, {"IvaPor", 4.0}, {"IvaRec", 0.5}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "HIJA"}, {"FamSup", "F0"}, {"FamNiv", 2}});
    e.alta("Familias", {{"FamCod", "F0"}, {"FamNom", "MADRE"}, {"FamNiv", 1}});
    e.alta("Clientes", {{"CliCod", "C1"},
                        {"CliNom", "CLIENTE UNO"},
                        {"CliZon", "Z1"},
                        {"CliIva", "R"},
                        {"CliPais", "E"},
                        {"CliCriterio", "N"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerAlb", "     1"}, {"SerRF", "N"}});
}

// Leaves IdCab unset. The first commit made with this header stores it and writes the new id back
// into the same object, so later commits must be given that object and not a fresh one.
CabeceraDocumento cabeceraNueva() {
    CabeceraDocumento c;
    c.CabTip = "C";
    c.CabDef = "A";
    c.CabEst = "A";
    c.CabSer = "A";
    c.CabPer = "C1";
    c.CabNum = FormateaNumero(1);
    c.CabFec = QDate(2024, 3, 15);
    c.CabPre = c.CabFec;
    return c;
}

// HisImp is worked out here once, with no discount. A test that later changes the quantity or the
// discount has to set HisImp itself.
LineaDocumento linea(double cantidad, double precio, const QString& ref = "ART1") {
    LineaDocumento d;
    d.linea.HisTLin = "1";
    d.linea.HisAlm = "A1";
    d.linea.HisRef = ref;
    d.linea.HisCan = cantidad;
    d.linea.HisPre = precio;
    d.linea.HisImp = cantidad * precio;
    d.HisDes = "TORNILLO";
    return d;
}

using Foto = QMap<QString, QList<QVariantList>>;

// Copies the full contents of the listed tables, so two photos can be compared after the database
// has moved on.
Foto foto(EmpresaMotor& e) {
    Foto f;
    for (const QString& t : kTablas)
        f[t] = e.tabla(t);
    return f;
}

// Returns the first table that differs with its difference, or an empty string when both photos
// match. Tests compare the result with QString() so that a failure prints what changed.
QString compara(const Foto& a, const Foto& b) {
    for (const QString& t : kTablas) {
        const QString d = diferencia(a[t], b[t]);
        if (!d.isEmpty()) return t + ": " + d;
    }
    return {};
}

// Throws a database error at the named point.
struct Fallo {
    // The hook is kept after the constructor returns, so the step name is captured by copy. It
    // does not disarm itself: the error is thrown each time the named point is reached while this
    // object lives.
    explicit Fallo(const QString& paso) {
        setPuntoDeControl([paso](const char* p) {
            if (paso == QLatin1String(p)) throw dao::DaoError(3051, "fallo provocado");
        });
    }
    // Clears the hook at the end of the scope, also when a failed QCOMPARE returns early.
    // Otherwise the fault would still be armed for a retry or for the next test.
    ~Fallo() { setPuntoDeControl({}); }
};

} // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the test of the
// same name. Each test builds and seeds its own EmpresaMotor, so none depends on rows left by
// another.
class TestLineasDocumento : public QObject {
    Q_OBJECT

private slots:
    // Commit, unchanged re-commit, deletion: every row touched is as it was; the stored
    // header's total and packages follow each step.
    void diferenciaDeContabilizacion() {
        EmpresaMotor e;
        datosBase(e);
        const ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "A");
        CabeceraDocumento cab = cabeceraNueva();
        LineaDocumento primera = linea(2, 10);
        // An id of 0 means a new line. This one stores the header too, and takes the stock from 20
        // to 18.
        QCOMPARE(GrabaLineaDocumento(ctx, cab, primera, 0, {}), ResultadoLinea::Grabada);
        QVERIFY(cab.IdCab != 0);
        // Taken after the first line and not before it, so that deleting the second line must
        // bring back this state with the header still in place.
        const Foto antes = foto(e);

        LineaDocumento segunda = linea(7, 10);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, segunda, 0, {}), ResultadoLinea::Grabada);
        // 2 x 10 from the first line plus 7 x 10 from the second. The total is checked in the
        // header in memory and again in the stored row, because the commit has to keep both in
        // step.
        QCOMPARE(cab.CabTot, 90.0);
        QCOMPARE(cab.CabBul, 27.0); // (2 + 7) x 3 packages per unit
        QCOMPARE(e.campo("Cabece", "IdCabKey", {cab.IdCab}, "CabTot"), 90.0);
        QCOMPARE(e.campo("Cabece", "IdCabKey", {cab.IdCab}, "CabBul"), 27.0);
        // 20 in stock less 2 and 7 units.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 11.0);
        const Foto tras = foto(e);

        // The line is read back from Histo instead of reusing segunda, so what is committed again
        // is what was really stored. The lambda places the session's shared recordset on the row
        // and declares a reference as its return type; without that it would return a copy.
        LineaDocumento igual = LineaDocumento::desdeHisto(
            [&]() -> dao::Recordset& {
                dao::Recordset& rs = db::sesion().rsHisto;
                rs.setIndex("IdHisKey");
                rs.seek(dao::SeekOp::Equal, {segunda.linea.IdHis});
                return rs;
            }());
        // A non-zero id makes this an edit of that row. The old postings must be taken back before
        // the new ones go in: if they were only added, the stock would go from 11 to 4 and the
        // total from 90 to 160.
        QCOMPARE(GrabaLineaDocumento(ctx, cab, igual, segunda.linea.IdHis, {}),
                 ResultadoLinea::Grabada);
        QCOMPARE(compara(tras, foto(e)), QString());

        QCOMPARE(SuprimeLineaDocumento(ctx, cab, segunda.linea.IdHis),
                 ResultadoSupresion::Suprimida);
        QCOMPARE(compara(antes, foto(e)), QString());
        QCOMPARE(cab.CabTot, 20.0);

        // The last line takes its header with it.
        QCOMPARE(SuprimeLineaDocumento(ctx, cab, primera.linea.IdHis),
                 ResultadoSupresion::CabeceraSuprimida);
        QCOMPARE(e.filas("Cabece"), 0);
        QCOMPARE(e.filas("Histo"), 0);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 20.0);
    }

    // A failure at each point of the commit of a new line under a new header, and of an edited
    // line, rolls everything back: header, row, postings, totals, counter.
    void falloEnMitadNoDejaRastro_data() {
        QTest::addColumn<QString>("paso");
        QTest::addColumn<bool>("editada");
        // A new line under a new header passes through the point where the header is stored. An
        // edited line has its header already, and passes instead through the point where its old
        // postings are withdrawn.
        for (const char* p : {"cabecera", "fila", "postings", "totales"})
            QTest::newRow(qPrintable(QStringLiteral("nueva ") + p)) << QString(p) << false;
        for (const char* p : {"retirada", "fila", "postings", "totales"})
            QTest::newRow(qPrintable(QStringLiteral("editada ") + p)) << QString(p) << true;
    }
    void falloEnMitadNoDejaRastro() {
        QFETCH(QString, paso);
        QFETCH(bool, editada);
        EmpresaMotor e;
        datosBase(e);
        const ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "A");
        CabeceraDocumento cab = cabeceraNueva();
        LineaDocumento l = linea(3, 10);
        qint64 id = 0;
        // The edited case needs a line already stored: it is committed as 3 x 10 = 30 and then
        // changed in memory to 5 x 10 = 50. Only that second commit is made to fail.
        if (editada) {
            QCOMPARE(GrabaLineaDocumento(ctx, cab, l, 0, {}), ResultadoLinea::Grabada);
            id = l.linea.IdHis;
            l.linea.HisCan = 5;
            l.linea.HisImp = 50;
        }
        const Foto antes = foto(e);
        // The commit changes cab through its reference, so a rollback has to cover the object in
        // memory as well as the tables. An id left over from a rolled back header would point to a
        // row that does not exist.
        const CabeceraDocumento cabAntes = cab;
        e.avisos().limpia();
        {
            Fallo f(paso);
            // The answer has to be set before the call, because the question comes up inside it.
            e.avisos().responde(false); // Cancel
            QCOMPARE(GrabaLineaDocumento(ctx, cab, l, id, {}), ResultadoLinea::NoGrabada);
        }
        QCOMPARE(compara(antes, foto(e)), QString());
        QCOMPARE(cab.IdCab, cabAntes.IdCab);
        QCOMPARE(cab.CabTot, cabAntes.CabTot);
        QVERIFY(e.avisos().contiene("fallo provocado"));
        // Retry after the fault has gone stores it whole.
        QCOMPARE(GrabaLineaDocumento(ctx, cab, l, id, {}), ResultadoLinea::Grabada);
        // The edit replaces the old amount, so the total is 50 and not 30 + 50 = 80. A new line
        // gives 3 x 10 = 30.
        QCOMPARE(e.campo("Cabece", "IdCabKey", {cab.IdCab}, "CabTot"), editada ? 50.0 : 30.0);
    }

    // A failure while deleting a line or the whole note leaves it all in place.
    void falloAlSuprimir() {
        EmpresaMotor e;
        datosBase(e);
        const ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "A");
        CabeceraDocumento cab = cabeceraNueva();
        LineaDocumento a = linea(1, 10), b = linea(2, 10);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, a, 0, {}), ResultadoLinea::Grabada);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, b, 0, {}), ResultadoLinea::Grabada);
        const Foto antes = foto(e);
        // Both deletions pass through these two points. The same rows serve for every pass, since
        // each failed attempt must leave them whole for the next one.
        for (const char* p : {"retirada", "fila"}) {
            // Stays armed for both deletions of this pass and is cleared before the next pass sets
            // its own.
            Fallo f(p);
            e.avisos().responde(false);
            QCOMPARE(SuprimeLineaDocumento(ctx, cab, b.linea.IdHis),
                     ResultadoSupresion::NoSuprimida);
            QCOMPARE(compara(antes, foto(e)), QString());
            // The second deletion raises its own question and needs its own answer.
            e.avisos().responde(false);
            QVERIFY(!SuprimeDocumentoCompleto(ctx, cab));
            QCOMPARE(compara(antes, foto(e)), QString());
        }
    }

    // A row another user deleted after it was opened: reported, nothing posted.
    void filaSuprimidaPorOtro() {
        EmpresaMotor e;
        datosBase(e);
        const ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "A");
        CabeceraDocumento cab = cabeceraNueva();
        LineaDocumento a = linea(1, 10), b = linea(2, 10);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, a, 0, {}), ResultadoLinea::Grabada);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, b, 0, {}), ResultadoLinea::Grabada);
        // Plain SQL goes round SuprimeLineaDocumento, so the row disappears while its postings
        // stay: the stock remains at 20 - 1 - 2 = 17. The photo is taken after this, and the
        // refused calls must not touch even those leftovers.
        baseEmpresaDePrueba().execute("DELETE FROM Histo WHERE IdHis = ?", {b.linea.IdHis});
        const Foto antes = foto(e);
        e.avisos().limpia();
        // A changed quantity makes wrong postings visible: if the commit went ahead, the stock
        // would no longer match the photo.
        b.linea.HisCan = 4;
        QCOMPARE(GrabaLineaDocumento(ctx, cab, b, b.linea.IdHis, {}), ResultadoLinea::NoGrabada);
        QVERIFY(e.avisos().contiene(kMovimientoSuprimido));
        QCOMPARE(compara(antes, foto(e)), QString());
        QCOMPARE(SuprimeLineaDocumento(ctx, cab, b.linea.IdHis),
                 ResultadoSupresion::NoSuprimida);
        QCOMPARE(compara(antes, foto(e)), QString());
    }

    // VAT and surcharge: the previous rates of a credit (21/5.2 -> 18/4, 4 kept) and the
    // customer's regime.
    void ivaDeLaLinea_data() {
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<bool>("abono");
        QTest::addColumn<QString>("articulo");
        QTest::addColumn<double>("iva");
        QTest::addColumn<double>("recargo");
        QTest::newRow("R normal") << "R" << false << "ART1" << 21.0 << 5.2;
        QTest::newRow("R abono") << "R" << true << "ART1" << 18.0 << 4.0;
        // ART4 is at 4/0.5 in the Iva table and a credit leaves it so; only the 21/5.2 pair is
        // swapped for the earlier rates.
        QTest::newRow("R abono 4") << "R" << true << "ART4" << 4.0 << 0.5;
        // Same article as the first row: regime G keeps the 21 of VAT and drops the surcharge, and
        // E on the next row drops both.
        QTest::newRow("G") << "G" << false << "ART1" << 21.0 << 0.0;
        QTest::newRow("E") << "E" << false << "ART1" << 0.0 << 0.0;
    }
    void ivaDeLaLinea() {
        QFETCH(QString, regimen);
        QFETCH(bool, abono);
        QFETCH(QString, articulo);
        QFETCH(double, iva);
        QFETCH(double, recargo);
        EmpresaMotor e;
        datosBase(e);
        // The regime is changed in the customer's row before the commit, which must take it from
        // there: the header built by cabeceraNueva does not set CabIva.
        e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliIva", regimen}});
        ClaseEditor clase;
        clase.abonoIva = abono;
        CabeceraDocumento cab = cabeceraNueva();
        LineaDocumento l = linea(1, 10, articulo);
        QCOMPARE(GrabaLineaDocumento(contextoDocumento("PCABECE", "A", "A"), cab, l, 0, clase),
                 ResultadoLinea::Grabada);
        QCOMPARE(e.campo("Histo", "IdHisKey", {l.linea.IdHis}, "HisIva"), iva);
        QCOMPARE(e.campo("Histo", "IdHisKey", {l.linea.IdHis}, "HisRec"), recargo);
    }

    // Every field the commit writes lands in its own column of the header and of the line.
    void cadaCampoEnSuColumna() {
        EmpresaMotor e;
        datosBase(e);
        CabeceraDocumento cab = cabeceraNueva();
        // The codes given to the header differ from one another, so two columns written the wrong
        // way round show up as a mismatch. CabPre is likewise moved away from CabFec.
        cab.CabAge = "G1";
        cab.CabTar = "T1";
        cab.CabPag = "P1";
        cab.CabCon = "K1";
        cab.CabTex = "X1";
        cab.CabSPed = "S1";
        cab.CabEnv = "E1";
        cab.CabFis = "F1";
        cab.CabIva = "I";
        cab.CabRet = "R1";
        cab.CabISP = "N";
        cab.CabPre = QDate(2024, 3, 18);
        cab.CabKil = 7.5;
        cab.CabPor = 2.5;
        cab.CabGas = 1.25;
        cab.CabDEsp = 3;
        cab.CabDto2 = 4;
        cab.CabEnt = 6;
        cab.CabBlo = true;
        LineaDocumento l = linea(2, 10);
        // 2 x 10 = 20 less 5% is 19, set by hand in HisImp.
        l.linea.HisDto = 5;
        l.linea.HisImp = 19;
        // Lower case on purpose: the row is expected to hold M1.
        l.linea.HisMat = "m1";
        l.HisApl = "AP";
        l.HisCom = 3.5;
        l.HisFec2 = QDate(2024, 3, 20);
        ClaseEditor clase;
        clase.HisLin = "PLA";
        clase.HisTMov = "SF";
        clase.facturaEnLinea = true;
        QCOMPARE(GrabaLineaDocumento(contextoDocumento("PCABECE", "A", "A"), cab, l, 0, clase),
                 ResultadoLinea::Grabada);

        // Mismatches are gathered and checked together at the end, so one run names every wrong
        // column instead of stopping at the first.
        QStringList errores;
        const auto comprueba = [&](const char* tabla, const char* clave, qint64 id,
                                   const QList<std::pair<const char*, QVariant>>& esperados) {
            // Table and key names cannot be bound as parameters, so they are put into the text;
            // the id is bound.
            const QList<QVariantMap> filas = e.consulta(
                QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(tabla, clave), {id});
            // Guards the first() below against an empty result. A failure here returns from the
            // lambda only, and the test goes on to the next table.
            QCOMPARE(filas.size(), 1);
            for (const auto& [nombre, esperado] : esperados) {
                const QVariant v = filas.first().value(nombre);
                bool igual = false;
                // The type of the expected value decides how to compare, because the driver may
                // hand back the column in another type.
                switch (esperado.typeId()) {
                case QMetaType::QDate:
                    // A date may arrive as a date and time, as an OLE date number or as a plain
                    // date. All three are reduced to the day before comparing.
                    igual = (v.typeId() == QMetaType::QDateTime ? v.toDateTime().date()
                             : v.typeId() == QMetaType::Double  ? dao::fromOleDate(v.toDouble()).date()
                                                                : v.toDate()) == esperado.toDate();
                    break;
                case QMetaType::Double: igual = v.toDouble() == esperado.toDouble(); break;
                // Any non-zero number counts as true, so a flag stored as 1 or as -1 passes.
                case QMetaType::Bool: igual = (v.toDouble() != 0) == esperado.toBool(); break;
                // Compared as text. A null column reads as an empty string, so it matches an
                // expected "".
                default: igual = v.toString() == esperado.toString(); break;
                }
                if (!igual)
                    errores << QStringLiteral("%1.%2: %3, expected %4")
                                   .arg(tabla, nombre, v.toString(), esperado.toString());
            }
        };
        // Two values here are worked out by the commit: CabBul is 2 units x 3 packages = 6, and
        // CabTot is the line's 19. CabGas and CabDto2 are set but do not enter that total.
        comprueba("Cabece", "IdCab", cab.IdCab,
                  {{"CabTip", "C"},          {"CabEst", "A"},
                   {"CabDef", "A"},          {"CabPer", "C1"},
                   {"CabNum", FormateaNumero(1)}, {"CabFec", QDate(2024, 3, 15)},
                   {"CabSer", "A"},          {"CabFac", ""},
                   {"CabAge", "G1"},         {"CabTar", "T1"},
                   {"CabPag", "P1"},         {"CabCon", "K1"},
                   {"CabTex", "X1"},         {"CabSPed", "S1"},
                   {"CabPre", QDate(2024, 3, 18)}, {"CabEnv", "E1"},
                   {"CabFis", "F1"},         {"CabBul", 6.0},
                   {"CabKil", 7.5},          {"CabPor", 2.5},
                   {"CabGas", 1.25},         {"CabTot", 19.0},
                   {"CabDEsp", 3.0},         {"CabDto2", 4.0},
                   {"CabEnt", 6.0},          {"CabIva", "I"},
                   {"CabRet", "R1"},         {"CabISP", "N"},
                   {"CabBlo", true}});
        // Several values come from other rows: HisFam from the article, HisZon from the customer,
        // and HisMed matches the 5 in AlmPreM. HisTex holds the K1 given to CabCon, not the X1 of
        // CabTex. HisAct is the stock before this line, 20, not the 18 left after it.
        comprueba("Histo", "IdHis", l.linea.IdHis,
                  {{"HisTLin", "1"},         {"HisFam", "F1"},
                   {"HisTip", "C"},          {"HisEst", "A"},
                   {"HisDef", "A"},          {"HisLin", "PLA"},
                   {"HisFec", QDate(2024, 3, 15)}, {"HisFec2", QDate(2024, 3, 20)},
                   {"HisTMov", "SF"},        {"HisTex", "K1"},
                   {"HisPer", "C1"},         {"HisDoc2", FormateaNumero(1)},
                   {"HisDoc3", FormateaNumero(1)}, {"HisSer", "A"},
                   {"HisAge", "G1"},         {"HisZon", "Z1"},
                   {"HisAlm", "A1"},         {"HisRef", "ART1"},
                   {"HisDes", "TORNILLO"},   {"HisApl", "AP"},
                   {"HisMat", "M1"},         {"HisCan", 2.0},
                   {"HisPre", 10.0},         {"HisDto", 5.0},
                   {"HisCom", 3.5},          {"HisImp", 19.0},
                   {"HisPer2", ""},          {"HisMed", 5.0},
                   {"HisAct", 20.0},         {"HisIva", 21.0},
                   {"HisRec", 5.2}});
        QCOMPARE(errores.join(QLatin1Char('\n')), QString());
    }

    // The whole note goes with every line found by its key, whatever their dates; an invoiced
    // note keeps its last line; the counter is not given back.
    void supresionDelDocumento() {
        EmpresaMotor e;
        datosBase(e);
        const ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "A");
        CabeceraDocumento cab = cabeceraNueva();
        LineaDocumento a = linea(1, 10), b = linea(2, 10);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, a, 0, {}), ResultadoLinea::Grabada);
        QCOMPARE(GrabaLineaDocumento(ctx, cab, b, 0, {}), ResultadoLinea::Grabada);
        // A line dated before its header (added by a conversion).
        e.cambia("Histo", "IdHisKey", {a.linea.IdHis}, {{"HisFec", QDate(2024, 1, 2)}});
        // Only this copy in memory says F; the stored header still has A. The refusal therefore
        // follows the header passed in, and cab can still be used to delete the note afterwards.
        CabeceraDocumento facturada = cab;
        facturada.CabEst = "F";
        QVERIFY(!SuprimeDocumentoCompleto(ctx, facturada));
        QVERIFY(e.avisos().contiene("No pueden borrarse documentos facturados"));
        QVERIFY(SuprimeDocumentoCompleto(ctx, cab));
        QCOMPARE(e.filas("Histo"), 0);
        QCOMPARE(e.filas("Cabece"), 0);
        // Both lines give back their units, 1 + 2, including the one dated before the header.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 20.0);

        CabeceraDocumento otra = cabeceraNueva();
        // The first note used number 1 and its deletion does not return it, so this one takes the
        // next.
        otra.CabNum = FormateaNumero(2);
        LineaDocumento c = linea(1, 10), d = linea(1, 10);
        QCOMPARE(GrabaLineaDocumento(ctx, otra, c, 0, {}), ResultadoLinea::Grabada);
        QCOMPARE(GrabaLineaDocumento(ctx, otra, d, 0, {}), ResultadoLinea::Grabada);
        // Set after both commits, so the lines are stored under an open note and only the
        // deletions see it as invoiced.
        otra.CabEst = "F";
        // Goes through although the note is invoiced, because another line remains. The next call
        // would take the header with it and is refused.
        QCOMPARE(SuprimeLineaDocumento(ctx, otra, c.linea.IdHis),
                 ResultadoSupresion::Suprimida);
        QCOMPARE(SuprimeLineaDocumento(ctx, otra, d.linea.IdHis),
                 ResultadoSupresion::NoSuprimida);
        QVERIFY(e.avisos().contiene("El albarán ha sido facturado"));
        QCOMPARE(e.filas("Histo"), 1);
        // 20 less the two units sold, plus the one given back by the deleted line. The refused
        // deletion must not return the other.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 19.0);
    }

private:
    // Declared outside the slots, so Qt Test does not run it as a test. Its body comes after the
    // class, below the include that follows it.
    static dao::Database& baseEmpresaDePrueba();
};

#include "engine/Bloqueos.h"
dao::Database& TestLineasDocumento::baseEmpresaDePrueba() {
    return engine::baseEmpresa();
}

// Supplies main, which creates the application object and runs the slots. The .moc include after
// it is needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLineasDocumento)
#include "test_lineas_documento.moc"
