// The column order of the catalogue is a contract: monthly blocks and posting files read
// fields by position. These cases pin every position that other code reads.
#include <QtTest>

#include "db/Catalogo.h"
#include "platform/db/Internal.h"

using namespace db;

// Compares the table definitions of the catalogue with fixed positions, counts, names and index
// fields, so that a field inserted or moved fails here before a reader by position takes the wrong
// one. The cases work on the definitions in memory and open no database. The position and count
// cases are fed from _data tables; the rest loop over the catalogue, several of them through the
// five databases. The last case leaves the fields aside and checks where the row locks of each
// table fall.
class TestCatalogo : public QObject {
    Q_OBJECT
private slots:
    void ordinales_data();
    void ordinales();
    void recuentos_data();
    void recuentos();
    void bloquesMensuales();
    void indicesNombrados();
    void ordenDeApertura();
    void sinCamposRepetidos();
    void filasDeCadaTablaApartEnLosBloqueos();
};

// Positions count from 0, as IdCab shows. For a monthly block the first month is pinned and often
// the twelfth too, eleven places on: AlmUE1 at 18 puts AlmUE12 at 29, and the next block starts at
// 30.
void TestCatalogo::ordinales_data() {
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<int>("ordinal");
    const struct { const char* t; const char* c; int o; } casos[] = {
        {"Almacen", "AlmSAct", 9}, {"Almacen", "AlmPreM", 14}, {"Almacen", "AlmPreV", 15},
        {"Almacen", "AlmIva", 17}, {"Almacen", "AlmUE1", 18}, {"Almacen", "AlmUE12", 29},
        {"Almacen", "AlmPE1", 30}, {"Almacen", "AlmUS1", 42}, {"Almacen", "AlmPS1", 54},
        {"Almacen", "AlmPS12", 65},
        {"Clientes", "CliVen1", 47}, {"Clientes", "CliVen12", 58}, {"Clientes", "CliCos1", 59},
        {"Clientes", "CliCos12", 70}, {"Clientes", "OldEMail", 12}, {"Clientes", "CliMemo", 71},
        {"Clientes", "CliWeb", 72}, {"Clientes", "CliBlo", 73},
        {"Prove", "ProVen1", 38}, {"Prove", "ProVen12", 49}, {"Prove", "ProMemo", 50},
        {"Familias", "FamVen1", 5}, {"Familias", "FamCos1", 17}, {"Familias", "FamCos12", 28},
        {"Agentes", "AgeVen1", 8}, {"Agentes", "AgeCom1", 20}, {"Agentes", "AgeVenI1", 32},
        {"Agentes", "AgeComI1", 44}, {"Agentes", "AgeObj1", 56}, {"Agentes", "AgeObj12", 67},
        {"Series", "SerVen1", 12}, {"Series", "SerCos1", 24}, {"Series", "SerCos12", 35},
        {"Series", "SerRF", 36},
        {"Traspo", "TrasPen1", 7}, {"Traspo", "TrasCob1", 19}, {"Traspo", "TrasCob12", 30},
        {"Zonas", "ZonVen1", 2}, {"Zonas", "ZonCos1", 14}, {"Zonas", "ZonCos12", 25},
        {"SalAnu", "SalVen1", 3}, {"SalAnu", "SalCos1", 15},
        {"SalAnuRef", "SalUE1", 4}, {"SalAnuRef", "SalIE1", 16}, {"SalAnuRef", "SalUS1", 28},
        {"SalAnuRef", "SalIS1", 40}, {"SalAnuRef", "SalIS12", 51},
        {"Cabece", "IdCab", 0}, {"Cabece", "CabTip", 1}, {"Cabece", "CabEst", 2},
        {"Cabece", "CabDef", 3}, {"Cabece", "CabPer", 4}, {"Cabece", "CabNum", 5},
        {"Cabece", "CabFec", 6}, {"Cabece", "CabSer", 7}, {"Cabece", "CabFac", 8},
        {"Cabece", "CabTot", 22}, {"Cabece", "CabIva", 26}, {"Cabece", "CabBlo", 29},
        {"Factu", "FacRet", 34}, {"Factu", "FacRetP", 35}, {"Factu", "FacRetI", 36},
        {"Factu", "FacNetP", 37}, {"Factu", "FacMar", 38}, {"Factu", "FacEMail", 39},
        {"Factu", "FacBas4", 45}, {"Factu", "FacIva4", 47}, {"Factu", "FacCuoR5", 54},
        {"Cobros", "IdCob", 0}, {"Cobros", "CobEst", 10}, {"Cobros", "CobCom", 11},
        {"Cobros", "CobMar", 12}, {"Cobros", "CobRem", 15},
    };
    // Names each row table.field, so a failure says at once which field moved.
    for (const auto& c : casos)
        QTest::addRow("%s.%s", c.t, c.c) << QString(c.t) << QString(c.c) << c.o;
}

void TestCatalogo::ordinales() {
    QFETCH(QString, tabla);
    QFETCH(QString, campo);
    QFETCH(int, ordinal);
    const DefTabla* t = tablaEmpresa(tabla);
    // The lookup gives a pointer, tested before use so that an unknown table name fails the case
    // instead of crashing the program.
    QVERIFY(t);
    QCOMPARE(t->ordinal(campo), ordinal);
}

// The count guards the end of a table, where an added field would shift no pinned position. It is
// the last position plus one: AlmPS12 at 65 makes 66 fields in Almacen, and FacCuoR5 at 54 makes
// 55 in Factu.
void TestCatalogo::recuentos_data() {
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<int>("campos");
    QTest::newRow("Almacen") << "Almacen" << 66;
    QTest::newRow("Factu") << "Factu" << 55;
    QTest::newRow("Cobros") << "Cobros" << 16;
    QTest::newRow("SalAnu") << "SalAnu" << 27;
    QTest::newRow("SalAnuRef") << "SalAnuRef" << 52;
    QTest::newRow("Cabece") << "Cabece" << 30;
    QTest::newRow("Series") << "Series" << 37;
    QTest::newRow("Agentes") << "Agentes" << 68;
    QTest::newRow("CabPan") << "CabPan" << 18;
    QTest::newRow("LisErr") << "LisErr" << 14;
}

void TestCatalogo::recuentos() {
    QFETCH(QString, tabla);
    QFETCH(int, campos);
    QCOMPARE(tablaEmpresa(tabla)->campos.size(), campos);
}

void TestCatalogo::bloquesMensuales() {
    // Every block reader addresses base + m for m = 1..12; the names must follow suit.
    const struct { const char* t; const char* prefijo; int base; } bloques[] = {
        {"Almacen", "AlmUE", 17}, {"Almacen", "AlmPE", 29}, {"Almacen", "AlmUS", 41},
        {"Almacen", "AlmPS", 53}, {"Clientes", "CliVen", 46}, {"Clientes", "CliCos", 58},
        {"Prove", "ProVen", 37}, {"Zonas", "ZonVen", 1}, {"Zonas", "ZonCos", 13},
        {"Familias", "FamVen", 4}, {"Familias", "FamCos", 16}, {"Series", "SerVen", 11},
        {"Series", "SerCos", 23}, {"Traspo", "TrasPen", 6}, {"Traspo", "TrasCob", 18},
        {"Agentes", "AgeVen", 7}, {"Agentes", "AgeCom", 19}, {"Agentes", "AgeVenI", 31},
        {"Agentes", "AgeComI", 43}, {"Agentes", "AgeObj", 55}, {"SalAnu", "SalVen", 2},
        {"SalAnu", "SalCos", 14}, {"SalAnuRef", "SalUE", 3}, {"SalAnuRef", "SalIE", 15},
        {"SalAnuRef", "SalUS", 27}, {"SalAnuRef", "SalIS", 39},
    };
    for (const auto& b : bloques) {
        const DefTabla* t = tablaEmpresa(b.t);
        for (int m = 1; m <= 12; ++m) {
            // at() checks the range in debug builds, so a table too short for its block stops
            // there. The name and the type are both compared: a field of another type in the right
            // place would still break the monthly sums.
            const DefCampo& c = t->campos.at(b.base + m);
            QCOMPARE(c.nombre, QString(b.prefijo) + QString::number(m));
            QCOMPARE(c.tipo, TipoCampo::Doble);
        }
    }
}

void TestCatalogo::indicesNombrados() {
    // Every index name the program seeks on exists, on the fields it names.
    const struct { const char* t; const char* ix; const char* campos; } casos[] = {
        {"Histo", "HisAlmRefKey", "HisAlm,HisRef,HisFec,IdHis"},
        {"Histo", "HisAlbKey", "HisTip,HisDef,HisSer,HisPer,HisDoc2,HisFec,IdHis"},
        {"Cabece", "CabCodNumKey", "CabTip,CabDef,CabSer,CabPer,CabNum"},
        {"Cabece", "CabNumKey", "CabTip,CabDef,CabSer,CabNum"},
        {"CabAux", "CabFacKey", "AuxTip,AuxDef,AuxSer,AuxFac,AuxUsu,IdAux"},
        {"FactuAnu", "IDFACANU", "IdFacAnu"},
        {"LisErr", "EmpNom", "LisNom"},
        {"Envios", "EnvCodKey", "EnvTip,EnvCli,EnvCod"},
        {"EtiArt", "EtiMatKey", "EtiUsu,EtiAlm,EtiRef,EtiMat,IdEti"},
    };
    for (const auto& c : casos) {
        const DefIndice* ix = tablaEmpresa(c.t)->indice(c.ix);
        // Passes the index name as the message, so a missing index is named in the failure.
        QVERIFY2(ix, c.ix);
        QCOMPARE(ix->campos.join(','), QString(c.campos));
    }
    // Every index field exists in its table.
    for (auto base : {BaseDatos::Empresa, BaseDatos::Agenda, BaseDatos::Acceso,
                      BaseDatos::Empresas, BaseDatos::Postal})
        for (const auto& t : tablasDe(base))
            for (const auto& ix : t.indices)
                for (QString f : ix.campos) {
                    // A leading minus belongs to the index definition and not to the field name,
                    // so it is taken off before the lookup. The loop works on a copy of the name,
                    // which leaves the catalogue untouched. A field that is not in the table gives
                    // a negative position.
                    if (f.startsWith('-')) f.remove(0, 1);
                    QVERIFY2(t.ordinal(f) >= 0, qPrintable(t.nombre + "." + ix.nombre + ":" + f));
                }
}

void TestCatalogo::ordenDeApertura() {
    // Size and three fixed places are checked first because they give a short, readable failure;
    // the comparison with the declared tables below then covers the whole list. A new work table
    // has to change the 49 here and in the opening tests.
    QCOMPARE(ordenApertura().size(), 49);
    QCOMPARE(ordenApertura().first(), QString("NomAlm"));
    QCOMPARE(ordenApertura().at(15), QString("Cabece"));
    QCOMPARE(ordenApertura().last(), QString("LisErr"));
    // The work database's tables as declared, one for one.
    QStringList declaradas;
    for (const auto& t : tablasDe(BaseDatos::Empresa)) declaradas << t.nombre;
    // Compares order as well as content, so moving a table in the declaration without moving it in
    // the opening order also fails.
    QCOMPARE(ordenApertura(), declaradas);
}

void TestCatalogo::sinCamposRepetidos() {
    for (auto base : {BaseDatos::Empresa, BaseDatos::Agenda, BaseDatos::Acceso,
                      BaseDatos::Empresas, BaseDatos::Postal})
        for (const auto& t : tablasDe(base)) {
            // A new set for each table: the same field name may appear in two tables, but not
            // twice in one.
            QSet<QString> vistos;
            for (const auto& c : t.campos) {
                // Names are compared in lower case, so two fields that differ only in case count
                // as repeated.
                QVERIFY2(!vistos.contains(c.nombre.toLower()), qPrintable(t.nombre + "." + c.nombre));
                vistos.insert(c.nombre.toLower());
            }
        }
}

// Each table's rows are locked in a run of bytes of its own, placed by its name: two tables of
// one file in the same run would refuse each other's rows of the same number.
void TestCatalogo::filasDeCadaTablaApartEnLosBloqueos() {
    for (auto base : {BaseDatos::Empresa, BaseDatos::Agenda, BaseDatos::Acceso,
                      BaseDatos::Empresas, BaseDatos::Postal}) {
        // Starts empty for each database, because tables in different files cannot block each
        // other and may share a run.
        QHash<quint64, QString> tramos;
        for (const auto& t : tablasDe(base)) {
            for (const QString& nombre : {t.nombre, t.nombre.toUpper()}) {
                // Row 0 has the highest offset of its run, and row n lies n bytes below it.
                const quint64 primera = dao::detail::rowLockOffset(nombre, 0);
                // The table's rows are neighbours, whatever the case of its name (from the
                // run's end down).
                QCOMPARE(dao::detail::rowLockOffset(nombre, 1), primera - 1);
                // A row number beyond 32-bit signed range must still be a plain subtraction. A run
                // spans 4,294,967,296 bytes, so 4,000,000,000 rows fit in one.
                QCOMPARE(dao::detail::rowLockOffset(nombre, 4000000000LL), primera - 4000000000ULL);
                QCOMPARE(primera, dao::detail::rowLockOffset(t.nombre, 0));
            }
            // Dropping the low 32 bits leaves the number of the run, the same for offsets that
            // differ only within it. Two tables of a file with equal numbers would collide, and
            // the message names both.
            const quint64 tramo = dao::detail::rowLockOffset(t.nombre, 0) >> 32;
            QVERIFY2(!tramos.contains(tramo),
                     qPrintable(t.nombre + " comparte tramo con " + tramos.value(tramo)));
            tramos.insert(tramo, t.nombre);
        }
    }
}

// Generates a main with no graphical application, enough here because the cases need neither
// windows nor a display.
QTEST_GUILESS_MAIN(TestCatalogo)
#include "test_catalogo.moc"
