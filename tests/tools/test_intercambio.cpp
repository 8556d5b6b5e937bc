// Table files on a real company: every table written and read back into an emptied table gives
// the same rows; the written bytes of a small table against a golden file; ranges; a file that
// cannot be read changes nothing; add and replace modes; opening stock movements; documents
// added under the next numbers of their series with their lines posted.

#include <QtTest>

#include <QDir>
#include <QFile>

#include "db/RegistroTexto.h"
#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/os/CodePage.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"
#include "tools/Intercambio.h"

using namespace tools;

namespace {

// The helpers below query the company held by the global session, so a test builds its
// `EmpresaPrueba` before it calls them.
db::Sesion& ses() {
    return db::sesion();
}

// Gives the first column of the first row. A query without rows gives an invalid QVariant, which
// later conversions turn into "", 0 or false.
QVariant valor(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset q = ses().dbEmpresa.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return q.eof() ? QVariant() : q.value(0);
}
// No row and a null both come out as 0.0, so a comparison with 0 proves something only for a
// COUNT, which returns a row even for an empty table.
double num(const QString& sql, const QVariantList& p = {}) {
    return valor(sql, p).toDouble();
}

// Every row of a table as text, in key order; a leading counter left out when asked.
QStringList filas(const QString& tabla, bool sinContador = false) {
    dao::Recordset q =
        ses().dbEmpresa.openRecordset("SELECT * FROM " + tabla, {}, dao::RecordsetType::Snapshot);
    QStringList r;
    for (; !q.eof(); q.moveNext()) {
        QStringList v;
        // Starting at 1 drops the counter only because it is the first column of the tables for
        // which this is asked.
        for (int i = sinContador ? 1 : 0; i < q.fieldCount(); ++i) {
            const QVariant x = q.value(i);
            // Nulls get a mark of their own, so a null that came back as an empty text would show
            // as a difference.
            v << (x.isNull() ? QStringLiteral("<nulo>") : x.toString());
        }
        r << v.join('|');
    }
    // The query has no ORDER BY; sorting the joined texts makes two readings comparable whatever
    // order the engine returns the rows in.
    r.sort();
    return r;
}

// A file that cannot be opened reads as empty, the same as a file of no bytes, so the tests also
// check `creado` or the content.
QByteArray lee(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file, and closes it on return so that the import that follows reads all the
// bytes. A failed QVERIFY leaves only this function, not the test that called it.
void escribe(const QString& ruta, const QByteArray& b) {
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// Has a comma as well as accents and ordinal signs. The comma comes back from a table file as a
// blank, so "MUÑOZ, Nº" turns into "MUÑOZ  Nº" with two blanks.
const QString kAcentos = QString::fromUtf8("ÁNGELA MUÑOZ, Nº 1ª «Í»");

// A company with a row or more in every table the windows move.
void llena(EmpresaPrueba& e) {
    e.fila("NomAlm", {{"NAlmCod", "02"}, {"NAlmNom", "SEGUNDO"}});
    e.fila("NomTar", {{"NTarCod", "T1"}, {"NTarNom", "TARIFA UNO"}});
    e.fila("NomCon", {{"NConCod", "CO"}, {"NConNom", "CONCEPTO"}});
    e.fila("NomCat", {{"NCatCod", "CA"}, {"NCatNom", "CATEGORIA"}});
    e.fila("NomRef", {{"NRefCod", "RC"}, {"NRefNom", "REF COM"}});
    e.fila("NomPla", {{"NPlaCod", "PL"}, {"NPlaNom", "PLANTILLA"}});
    // The memo holds both things a table file cannot keep: "una\r\nlinea, dos" is expected back as
    // "una linea  dos".
    e.cliente("C1", kAcentos,
              {{"CliMemo", "una\r\nlinea, dos"},
               {"CliDto1", 2.5},
               {"CliFechaMandato", QDateTime(QDate(2009, 10, 31), QTime())}});
    e.cliente("c2", "SEGUNDO", {{"CliBlo", true}});
    e.proveedor("P1", "PROVEEDOR UNO");
    e.proveedor("P2", "PROVEEDOR DOS");
    e.fila("Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE"}, {"AgeCom", 3.25}});
    e.fila("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "ZONA"}});
    e.fila("Pagos", {{"PagCod", "P30"}, {"PagNom", "30 DIAS"}, {"PagVto", 30.0}});
    e.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "FAMILIA"}});
    // The initial stock and average cost return in `anadirYReemplazarAlmacen`, where the opening
    // movement must be 10 at 0.75, that is 7.5. Changing them here breaks that test.
    e.articulo("A1", "TORNILLO", 1.5, {{"AlmSIni", 10.0}, {"AlmPreM", 0.75}});
    e.articulo("A2", "TUERCA", 0.3);
    e.fila("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A1"}, {"TarPre", 1.4}});
    // The two references differ in article and in supplier, so in `rangos` a supplier range of P2
    // alone must leave just the A2 row.
    e.fila("RefPro", {{"RefArt", "A1"}, {"RefPro", "P1"}, {"RefRef", "X-1"}});
    e.fila("RefPro", {{"RefArt", "A2"}, {"RefPro", "P2"}, {"RefRef", "X-2"}});
    e.fila("Comision", {{"ComCod", "AG"}, {"ComTar", "T1"}, {"ComRef", "A1"}, {"ComComI", 4.0}});
    e.fila("DtoFam", {{"DtoCli", "C1"}, {"DtoFam", "F1"}, {"DtoDes", 5.0}});
    e.fila("Operario", {{"OpeCod", "OP"}, {"OpeNom", "OPERARIO"}});
    e.fila("Traspo", {{"TrasCod", "TR"}, {"TrasNom", "TRANSPORTES"}});
    e.fila("Bancos",
           {{"BanCod", "B1"}, {"BanNom", "BANCO"}, {"BanIBAN", "ES9121000418450200051332"}});
    e.serie("A", "SERIE A");
    // This is the only document line with HisTip C that `llena` adds; `anadirYReemplazarAlmacen`
    // counts it to see that replacing the stock leaves it alone.
    e.fila("Histo", {{"HisTip", "C"},
                     {"HisDef", "A"},
                     {"HisSer", "A"},
                     {"HisPer", "C1"},
                     {"HisDoc2", "     1"},
                     {"HisRef", "A1"},
                     {"HisAlm", "01"},
                     {"HisDes", "linea\r\ncon salto"},
                     {"HisCan", -2.0},
                     {"HisPre", 1.5},
                     {"HisFec", QDateTime(QDate(2024, 3, 1), QTime())}});
    e.fila("EmiFac", {{"EmiTip", "C"},
                      {"EmiDef", "A"},
                      {"EmiSer", "A"},
                      {"EmiCli", "C1"},
                      {"EmiAlb", "     1"},
                      {"EmiFac", "     7"}});
    e.fila("Factu", {{"FacTip", "C"},
                     {"FacSer", "A"},
                     {"FacNum", "     7"},
                     {"FacCli", "C1"},
                     {"FacNet", 121.0},
                     {"FacFec", QDateTime(QDate(2024, 3, 2), QTime())}});
    e.fila("Cobros", {{"CobCli", "C1"},
                      {"CobSer", "A"},
                      {"CobFac", "     7"},
                      {"CobImp", 121.0},
                      {"CobTip", "C"},
                      {"CobSEPA", "CORE"},
                      {"CobRem", "R"}});
    e.fila("Liquida", {{"LiqSer", "A"}, {"LiqFac", "     7"}, {"LiqAge", "AG"}, {"LiqCom", 3.0}});
    e.fila("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecRec", "     1"}, {"RecImp", 121.0}});
}

// A table, the index its export walks, and `historico`, which chooses the pair of functions:
// `ExportaHistorico` and `ImportaHistorico`, or `ExportaTabla` and `ImportaTabla`.
struct CasoTabla {
    const char* tabla;
    const char* indice;
    bool historico;
};
// The round trip fails on an empty table, so a table added here also needs at least one row from
// `llena` or from the fixture.
const CasoTabla kTablas[] = {
    {"Clientes", "CliCodKey", false}, {"Agentes", "AgeCodKey", false},
    {"Zonas", "ZonCodKey", false},    {"Pagos", "PagCodKey", false},
    {"Prove", "ProCodKey", false},    {"Articulo", "ArtCodKey", false},
    {"Almacen", "AlmCodKey", false},  {"Familias", "FamCodKey", false},
    {"Tarifas", "TarCodKey", false},  {"RefPro", "RefArtKey", false},
    {"Comision", "ComCodKey", false}, {"DtoFam", "DtoCodKey", false},
    {"Iva", "IvaCodKey", false},      {"Series", "SerCodKey", false},
    {"Operario", "OpeCodKey", false}, {"Traspo", "TrasCodKey", false},
    {"Bancos", "BanCodKey", false},   {"NomAlm", "NAlmCodKey", false},
    {"NomCon", "NConCodKey", false},  {"NomTar", "NTarCodKey", false},
    {"NomCat", "NCatCodKey", false},  {"NomRef", "NRefCodKey", false},
    {"NomPla", "NPlaCodKey", false},  {"Histo", "IdHisKey", true},
    {"EmiFac", "IdEmiKey", true},     {"Factu", "IdFacKey", true},
    {"Cobros", "IdCobKey", true},     {"Liquida", "IdLiqKey", true},
    {"Recibos", "IdRecKey", true},
};

} // namespace

// Each slot builds its own `EmpresaPrueba` and temporary directory, so the slots share no rows or
// files and can run alone or in another order.
class TestIntercambio : public QObject {
    Q_OBJECT
private slots:
    // Every table written, emptied and read back: the same rows, texts with accents and
    // ordinal signs included; commas and line breaks of texts and memos come back as blanks.
    void idaYVueltaDeCadaTabla() {
        EmpresaPrueba e;
        llena(e);
        QTemporaryDir dir;
        for (const CasoTabla& c : kTablas) {
            const QString tabla = QString::fromLatin1(c.tabla);
            // Counters are numbered anew (in file order).
            const bool contador = c.historico || tabla == "Comision" || tabla == "DtoFam";
            // Taken before the export and kept as the expected result; further down its texts are
            // changed in the way the file changes them.
            QStringList antes = filas(tabla, contador);
            QVERIFY2(!antes.isEmpty(), c.tabla);
            const QString ruta = dir.filePath(tabla + ".vs");
            const ResultadoExportacion x =
                c.historico ? ExportaHistorico(tabla, QString::fromLatin1(c.indice), ruta)
                            : ExportaTabla(tabla, QString::fromLatin1(c.indice), {}, ruta);
            QVERIFY2(x.creado && x.error.isEmpty(), c.tabla);
            QCOMPARE(x.filas, qint64(antes.size()));
            if (tabla == "Almacen")
                // Its opening movements come with the rows read back.
                ses().dbEmpresa.execute("DELETE FROM Histo WHERE HisLin = 'INI'");
            // The table is emptied here because `ImportaTabla` is then called in add mode, where
            // rows still present would be skipped as existing and not written.
            ses().dbEmpresa.execute("DELETE FROM " + tabla);
            const ResultadoImportacion r =
                c.historico ? ImportaHistorico(tabla, ruta) : ImportaTabla(tabla, ruta, false);
            QVERIFY2(r.hecho, qPrintable(tabla + ": " + r.error));
            QCOMPARE(r.grabados, qint64(antes.size()));
            QVERIFY2(r.omitidos.isEmpty(), qPrintable(r.omitidos.join('\n')));
            // Texts and memos: CR LF and commas become blanks (numbers show no comma).
            for (QString& f : antes)
                f.replace("\r\n", " ").replace(',', ' ').replace('\n', ' ');
            // CR LF is replaced before the lone line feed, so the pair gives one blank; in the
            // other order a carriage return would be left behind.
            QCOMPARE(filas(tabla, contador), antes);
        }
        QCOMPARE(valor("SELECT CliNom FROM Clientes WHERE CliCod = 'C1'").toString(),
                 QString(kAcentos).replace(',', ' '));
        QVERIFY(valor("SELECT CliBlo FROM Clientes WHERE CliCod = 'c2'").toBool());
    }

    // The bytes of a small table as written, against the golden file.
    void ficheroDeReferencia() {
        EmpresaPrueba e;
        // Any agents the fixture brings would end up in the golden file, so the table starts with
        // none and the file has just the two rows below.
        ses().dbEmpresa.execute("DELETE FROM Agentes");
        // Covers an empty text, a negative decimal, a whole number held as a double and fields
        // left unset, each of which has its written form fixed by the golden file.
        e.fila("Agentes", {{"AgeCod", "AG1"},
                           {"AgeNom", kAcentos},
                           {"AgeSup", ""},
                           {"AgeCSup", -1.25},
                           {"AgeCom", 10.0},
                           {"AgeTVen", "S"}});
        // 0.1 has no exact binary form, so this row fixes how such a number is rounded when
        // written.
        e.fila("Agentes", {{"AgeCod", "AG2"}, {"AgeNom", "OTRO"}, {"AgeRet", 0.1}});
        QTemporaryDir dir;
        const QString ruta = dir.filePath("Agentes.vs");
        QVERIFY(ExportaTabla("Agentes", "AgeCodKey", {}, ruta).creado);
        const QByteArray escrito = lee(ruta);
        const QString golden = QString(APP_SOURCE_DIR) + "/tests/tools/golden/Agentes.vs";
        // With the variable set, the golden file in the source tree is overwritten with the
        // present output and the comparison passes by itself. The new file has to be read through
        // before it is kept.
        if (qEnvironmentVariableIsSet("REGENERA_GOLDEN")) escribe(golden, escrito);
        QCOMPARE(escrito, lee(golden));
        // These two checks do not depend on the golden file, so they still hold a regenerated one
        // to the line ending and to the Windows-1252 bytes.
        QVERIFY(escrito.endsWith(",\r\n"));
        QVERIFY(escrito.contains(os::aWindows1252(QString::fromUtf8("ÁNGELA MUÑOZ  Nº 1ª"))));
    }

    // The code range stops the walk; From after To creates no file and keeps an old one; the
    // supplier range of the references applies to the supplier, the article range to the
    // article; a file that cannot be written is reported and replaces nothing.
    void rangos() {
        EmpresaPrueba e;
        llena(e);
        QTemporaryDir dir;
        const QString ruta = dir.filePath("Prove.vs");
        // P1 lies before the range and P2 is its lower end, so one line proves that the limit
        // itself is included and the row before it is not.
        ExportaTabla("Prove", "ProCodKey", {{"ProCod", "P2", "P9"}}, ruta);
        QCOMPARE(lee(ruta).count("\r\n"), 1);
        QVERIFY(lee(ruta).startsWith("P2,"));

        const QByteArray viejo = lee(ruta);
        ResultadoExportacion r = ExportaTabla("Prove", "ProCodKey", {{"ProCod", "P9", "P1"}}, ruta);
        QVERIFY(!r.creado);
        QCOMPARE(lee(ruta), viejo);
        // This range is in the right order but no supplier falls in it; the result is the same as
        // for a reversed one, and the earlier file keeps its bytes.
        r = ExportaTabla("Prove", "ProCodKey", {{"ProCod", "Q", "Z"}}, ruta);
        QVERIFY(!r.creado);
        QCOMPARE(lee(ruta), viejo);

        const QString refs = dir.filePath("RefPro.vs");
        // The first range lets every article through, from the empty text up to a run of z, so the
        // single row left is the work of the second one.
        r = ExportaTabla("RefPro", "RefArtKey",
                         {{"RefArt", "", "zzzzzzzzzzzzzzz"}, {"RefPro", "P2", "P2"}}, refs);
        QCOMPARE(r.filas, qint64(1));
        QVERIFY(lee(refs).startsWith("A2,P2,X-2,"));
        // Both ranges have equal ends, which picks out one stock row: store 01, article A2.
        r = ExportaTabla("Almacen", "AlmCodKey", {{"AlmCod", "01", "01"}, {"AlmArt", "A2", "A2"}},
                         dir.filePath("Almacen.vs"));
        QCOMPARE(r.filas, qint64(1));

        // The folder does not exist. The message must give the bare file name, without the path.
        r = ExportaTabla("Prove", "ProCodKey", {}, dir.filePath("no/existe/Prove.vs"));
        QVERIFY(!r.creado);
        QVERIFY(r.error.startsWith("No se ha podido escribir el fichero Prove.vs"));
    }

    // A file with a bad value, a cut-off line or a stray line break changes nothing (not even
    // the deletions of a replacement) and names line, field and value; a missing file too.
    void ficheroMaloNoCambiaNada() {
        EmpresaPrueba e;
        llena(e);
        QTemporaryDir dir;
        const QString ruta = dir.filePath("Pagos.vs");
        QVERIFY(ExportaTabla("Pagos", "PagCodKey", {}, ruta).creado);
        const QByteArray bueno = lee(ruta);
        const QStringList antes = filas("Pagos");
        struct Caso {
            QByteArray bytes;
            QString mensaje;
        };
        // The good lines are counted from the file itself, so the expected number follows the rows
        // present: with 3 good lines, the line added after them is number 4.
        const int n = int(bueno.count("\r\n"));
        const QString siguiente = QString::number(n + 1);
        // In the first three cases the fault comes after good lines, so an import that wrote rows
        // while still reading would already have changed the table when it met the fault.
        const QList<Caso> casos = {
            {bueno + "ZZ9,NOMBRE,1,M,0,3x0,",
             "Línea " + siguiente + ", campo PagEnt, valor «3x0»: número incorrecto"},
            {bueno + "P40,X\rY,\r\n", "Línea " + siguiente + ": salto de línea suelto en la línea"},
            {bueno + "\r\n" + bueno, "Línea " + siguiente + ": línea vacía"},
            {QByteArray(db::kLineaMaxima + 10, 'A'), "Línea 1: línea demasiado larga"},
        };
        for (const Caso& c : casos) {
            escribe(ruta, c.bytes);
            // Replace mode is the harder case: the old rows must still be there after the refusal,
            // so they cannot be deleted before the whole file has been read.
            const ResultadoImportacion r = ImportaTabla("Pagos", ruta, true);
            QVERIFY(!r.hecho);
            QCOMPARE(r.error, c.mensaje);
            QCOMPARE(filas("Pagos"), antes);
        }
        // The empty array is written as a file of no bytes; the "x" is never written and only
        // chooses the case where the file is absent. Both must give the same answer.
        for (const QByteArray& vacio : {QByteArray(), QByteArray("x")}) {
            const QString otra = dir.filePath(vacio.isEmpty() ? "vacio.vs" : "no-esta.vs");
            if (!vacio.isEmpty())
                QFile::remove(otra);
            else
                escribe(otra, vacio);
            for (const ResultadoImportacion& r :
                 {ImportaTabla("Pagos", otra, true), ImportaHistorico("Factu", otra)}) {
                QVERIFY(!r.hecho && r.sinFichero);
                QCOMPARE(r.error, QString(kNoSeEncuentra));
            }
        }
        QCOMPARE(filas("Pagos"), antes);
        // `ImportaHistorico` takes no add or replace flag and was called on Factu above, so its
        // rows are checked too.
        QVERIFY(!filas("Factu").isEmpty());
    }

    // Add mode keeps existing rows and lists the ones skipped; replace mode empties the table.
    // Stock rows bring their opening movement at the average cost on 1 January of the
    // company's year; replacing the stock rows takes only those movements, never document
    // lines; a stock row of an unknown article brings none.
    void anadirYReemplazarAlmacen() {
        EmpresaPrueba e;
        llena(e);
        // The year fixes the date of the opening movements, checked below as 1 January 2025.
        ses().EjercicioActual = "2025";
        QTemporaryDir dir;
        const QString ruta = dir.filePath("Almacen.vs");
        QVERIFY(ExportaTabla("Almacen", "AlmCodKey", {}, ruta).creado);
        const int existentes = int(num("SELECT COUNT(*) FROM Almacen"));
        // Counted before the import, this is the number of opening movements expected: one for
        // each stock row whose article exists.
        const int conArticulo = int(num("SELECT COUNT(*) FROM Almacen INNER JOIN Articulo ON "
                                        "Almacen.AlmArt = Articulo.ArtCod"));
        // The added row names an article that does not exist and has no CR LF at its end; it must
        // be imported all the same.
        escribe(ruta, lee(ruta) + "02,NOEXISTE,N,,1,0,3,0,0,0,0,0,0,0,2,5,0,0,");
        // 99 differs from the 1.5 in the file, so the price tells later whether the row was kept,
        // as add mode must, or read back, as replace mode must.
        ses().dbEmpresa.execute("UPDATE Almacen SET AlmPreV = 99 WHERE AlmArt = 'A1'");

        ResultadoImportacion r = ImportaTabla("Almacen", ruta, false);
        QVERIFY2(r.hecho, qPrintable(r.error));
        // Only the appended row is new; the others are in the table already and go to the skipped
        // list, one entry each.
        QCOMPARE(r.grabados, qint64(1));
        QCOMPARE(r.omitidos.size(), existentes);
        QVERIFY2(r.omitidos.join('\n').contains(
                     QRegularExpression("Línea \\d+: ya existe el registro 01/A1")),
                 qPrintable(r.omitidos.join('\n')));
        QCOMPARE(num("SELECT AlmPreV FROM Almacen WHERE AlmArt = 'A1'"), 99.0);
        // The single row written has an unknown article, so this import brings no opening movement
        // at all.
        QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisLin = 'INI'"), 0.0);

        r = ImportaTabla("Almacen", ruta, true);
        QVERIFY2(r.hecho, qPrintable(r.error));
        // One more than before: the row of the unknown article is written as stock, though it adds
        // nothing to the movements counted next.
        QCOMPARE(r.grabados, qint64(existentes + 1));
        QCOMPARE(num("SELECT AlmPreV FROM Almacen WHERE AlmArt = 'A1'"), 1.5);
        QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisLin = 'INI'"), double(conArticulo));
        dao::Recordset m = ses().dbEmpresa.openRecordset(
            "SELECT HisTip, HisTMov, HisCan, HisPre, HisImp, HisFec, HisDes FROM Histo "
            "WHERE HisLin = 'INI' AND HisRef = 'A1'",
            {}, dao::RecordsetType::Snapshot);
        QVERIFY(!m.eof());
        QCOMPARE(m.value(0).toString(), QString("I"));
        QCOMPARE(m.value(1).toString(), QString("A "));
        QCOMPARE(m.value(2).toDouble(), 10.0);
        QCOMPARE(m.value(3).toDouble(), 0.75);
        // The amount is quantity by cost: 10 × 0.75 = 7.5.
        QCOMPARE(m.value(4).toDouble(), 7.5);
        QCOMPARE(m.value(5).toDate(), QDate(2025, 1, 1));
        QCOMPARE(m.value(6).toString(), QString("TORNILLO"));

        // Once more: the earlier opening movements go, the document line stays.
        r = ImportaTabla("Almacen", ruta, true);
        QVERIFY(r.hecho);
        // If the movements of the previous import were not taken away first, this count would be
        // double.
        QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisLin = 'INI'"), double(conArticulo));
        QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisTip = 'C'"), 1.0);
    }

    // Documents 1 to 3 of series A written and read back into the same series, whose highest
    // delivery note is 120: 121, 122, 123 with their lines, posted; again: 124 to 126. With a
    // date, every header and line takes it and its month is posted. A header last in the file
    // without lines is added. A series missing from the company refuses the whole file.
    void documentos() {
        EmpresaPrueba e;
        e.serie("A", "SERIE A");
        e.cliente("C1", "CLIENTE UNO");
        // The stock is set well above what the imports take out, 6 units each time.
        e.articulo("A1", "TORNILLO", 1.5, {{"AlmSAct", 100.0}});
        const QDateTime marzo(QDate(2024, 3, 5), QTime());
        // Writes a header and its lines straight into the tables. Numbers are padded with blanks
        // to six characters, so that comparing them as text, as the queries below do, gives their
        // numeric order.
        auto documento = [&](const QString& numero, const QString& estado, int lineas) {
            e.fila("Cabece", {{"CabTip", "C"},
                              {"CabDef", "A"},
                              {"CabEst", estado},
                              {"CabSer", "A"},
                              {"CabPer", "C1"},
                              {"CabNum", numero},
                              {"CabFec", marzo},
                              {"CabTex", "texto, con coma"}});
            for (int i = 0; i < lineas; ++i)
                e.fila("Histo", {{"HisTip", "C"},
                                 {"HisDef", "A"},
                                 {"HisEst", estado},
                                 {"HisSer", "A"},
                                 {"HisPer", "C1"},
                                 {"HisDoc2", numero},
                                 {"HisLin", "ALB"},
                                 {"HisTLin", "1"},
                                 {"HisTMov", "SF"},
                                 {"HisAlm", "01"},
                                 {"HisRef", "A1"},
                                 {"HisCan", 2.0},
                                 {"HisPre", 1.5},
                                 {"HisImp", 3.0},
                                 {"HisFec", marzo},
                                 {"HisFec2", marzo},
                                 {"HisDes", "TORNILLO"}});
        };
        documento("     1", "A", 1);
        documento("     2", "A", 2);
        documento("     3", "F", 1); // invoiced: not exported
        documento("     4", "A", 0); // no lines: its header alone
        // Sets the highest number of the series, from which the imported documents go on; the
        // exported range ends at 4, so this one stays out of the file.
        documento("   120", "A", 0);
        QTemporaryDir dir;
        const QString ruta = dir.filePath("Albaran.vs");
        // The values go by position. Numbers 1 to 4 are asked for, and 3 drops out by its state,
        // which leaves 1, 2 and 4 with 1, 2 and 0 lines.
        PeticionExportacionDocumentos p{"C",      "A", "A",      "A", "     1",
                                        "     4", "",  "zzzzzz", {},  {}};
        const ResultadoExportacionDocumentos x = ExportaDocumentos(p, ruta);
        QVERIFY2(x.creado, qPrintable(x.error + x.aviso));
        const QByteArray fichero = lee(ruta);
        // The search for a line break followed by "C," misses a header on the first line, which
        // the second term adds: 2 + 1 = 3.
        QCOMPARE(fichero.count("\r\nC,") + int(fichero.startsWith("C,")), 3);
        QCOMPARE(fichero.count("\r\nL,"), 3);
        // In document files a comma inside a text becomes a full stop, not the blank used in table
        // files.
        QVERIFY(fichero.contains("texto. con coma"));
        // Splitting at the line feeds leaves an empty piece after the last one, so the last line
        // is at count - 1: with 6 lines there are 7 pieces and index 5 is taken. It is the header
        // of document 4.
        QVERIFY(fichero.endsWith("\r\n") &&
                fichero.split('\n').at(fichero.count('\n') - 1).startsWith("C,"));

        // Read after the documents were set up and before the import, so the difference checked
        // later is due to the import alone.
        const double stock = num("SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A1'");
        const ClaseDocumentoImportado albaranes{"C", "A", "PCABECE", "ALB"};
        ScriptedMsgBox cajas;
        ResultadoImportacion r = ImportaDocumentos(albaranes, ruta, std::nullopt);
        QVERIFY2(r.hecho, qPrintable(r.error));
        // Documents 1, 2 and 4 take 121, 122 and 123 in file order, so 122 must have two lines and
        // 123 none.
        QCOMPARE(r.numeros, QStringList({"   121", "   122", "   123"}));
        QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisDoc2 = '   122' AND HisSer = 'A'"), 2.0);
        QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisDoc2 = '   123'"), 0.0);
        QCOMPARE(valor("SELECT CabTex FROM Cabece WHERE CabNum = '   121'").toString(),
                 QString("texto. con coma"));
        QCOMPARE(valor("SELECT CabFec FROM Cabece WHERE CabNum = '   121'").toDate(), marzo.date());
        // Three lines of 2 units each were posted: 3 × 2 = 6.
        QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A1'"), stock - 6.0);
        // The series holds the next number to give, one past the last used.
        QCOMPARE(valor("SELECT SerAlb FROM Series WHERE SerCod = 'A'").toString().trimmed(),
                 QString("124"));
        // Both months are read after the first import, whose documents kept their March date, so
        // the checks below see only what the second import posts.
        const double marzoAntes = num("SELECT CliVen3 FROM Clientes WHERE CliCod = 'C1'");
        const double junioAntes = num("SELECT CliVen6 FROM Clientes WHERE CliCod = 'C1'");

        r = ImportaDocumentos(albaranes, ruta, QDate(2024, 6, 30));
        QVERIFY2(r.hecho, qPrintable(r.error));
        QCOMPARE(r.numeros, QStringList({"   124", "   125", "   126"}));
        // The text comparison takes in 124 to 126 only, the highest numbers so far, and the count
        // of 3 means that every one has both dates changed.
        QCOMPARE(num("SELECT COUNT(*) FROM Cabece WHERE CabNum >= '   124' AND CabFec = ? AND "
                     "CabPre = ?",
                     {QDate(2024, 6, 30), QDate(2024, 6, 30)}),
                 3.0);
        QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisDoc2 >= '   124' AND HisFec = ? AND "
                     "HisFec2 = ?",
                     {QDate(2024, 6, 30), QDate(2024, 6, 30)}),
                 3.0);
        // March must stay as it was: the sales go to the month of the given date, not to that of
        // the date in the file.
        QCOMPARE(num("SELECT CliVen3 FROM Clientes WHERE CliCod = 'C1'"), marzoAntes);
        QVERIFY(num("SELECT CliVen6 FROM Clientes WHERE CliCod = 'C1'") > junioAntes);

        // A header of a series the company does not have: nothing is added.
        const double cabeceras = num("SELECT COUNT(*) FROM Cabece");
        // Copies the first header of the file and changes only its field at index 7, the series,
        // so nothing else can cause the refusal.
        QList<QByteArray> v = fichero.left(fichero.indexOf("\r\n")).split(',');
        v[7] = "Z";
        // The bad header comes after three good documents, so the unchanged header count shows
        // that those were not added either.
        escribe(ruta, fichero + v.join(',') + "\r\n");
        r = ImportaDocumentos(albaranes, ruta, std::nullopt);
        QVERIFY(!r.hecho);
        QVERIFY2(r.error.contains("la serie «Z» no existe"), qPrintable(r.error));
        QCOMPARE(num("SELECT COUNT(*) FROM Cabece"), cabeceras);
        // Still 127, the number after 126: a refused file uses up no numbers of the series.
        QCOMPARE(valor("SELECT SerAlb FROM Series WHERE SerCod = 'A'").toString().trimmed(),
                 QString("127"));

        // A line before any header refuses the file too.
        escribe(ruta, "L,C,A,A,\r\n" + fichero);
        r = ImportaDocumentos(albaranes, ruta, std::nullopt);
        QVERIFY(!r.hecho);
        QCOMPARE(num("SELECT COUNT(*) FROM Cabece"), cabeceras);
    }
};

// The macro supplies `main` and creates the application object before the slots run. The .moc is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestIntercambio)
#include "test_intercambio.moc"
