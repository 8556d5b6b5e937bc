// The company tools on a data folder with several companies: consolidation (figures added,
// other values the last company's, the file against its golden copy, a second run from the
// template, a destination in use refused), table copy (replace and add modes, counters
// renumbered, both yearly balance tables, refusals), company copy (existing and new
// destination, unsafe codes, destination in use), table and database initialisation, packing
// and unpacking (hostile archives refused, company intact) and the packed file's message.

#include <QtTest>

#include <archive.h>
#include <archive_entry.h>
#include <clocale>

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "platform/os/Archive.h"
#include "support/EmpresaPrueba.h"
#include "tools/HerramientasEmpresa.h"
#include "tools/ProcesoLargo.h"

namespace {

db::Sesion& ses() { return db::sesion(); }

// Opens a company's database by its code on a connection of its own, neither exclusive nor
// read-only. While the returned object stays open the tools see the company as in use, so the
// tests close it before they run a tool, or keep it open on purpose to provoke the refusal.
dao::Database abreBase(const QString& codigo) {
    return dao::Database::open(tools::BaseDeEmpresa(codigo), false, false, db::ConexionEmpresa());
}

// Adds one row through a recordset. Fields missing from the map are not touched, so the table
// itself decides what they hold. The map is walked in key order, not in the order written at the
// call.
void fila(const dao::Database& d, const QString& tabla, const QVariantMap& v) {
    dao::Recordset rs = d.openTable(tabla);
    rs.addNew();
    for (auto it = v.cbegin(); it != v.cend(); ++it) rs.setValue(it.key(), it.value());
    rs.update();
}

// Returns the first column of the first row. Without a row it gives a null QVariant, which reads
// as 0 or as an empty text once converted, so a missing row and a zero look alike to a caller that
// converts at once.
QVariant valor(const dao::Database& d, const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = d.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.eof() ? QVariant() : r.value(0);
}

// The table name is pasted into the SQL, so it must be a plain table name; a value belongs in the
// parameters of valor.
qint64 cuenta(const dao::Database& d, const QString& tabla) {
    return valor(d, "SELECT COUNT(*) FROM " + tabla).toLongLong();
}

// A company `codigo` of the installation, a copy of PRUEBA with the consolidated tables empty.
void nuevaEmpresa(const QString& codigo) {
    QString error;
    QVERIFY2(tools::CopiaEmpresa("PRUEBA", codigo, &error), qPrintable(error));
    dao::Database d = abreBase(codigo);
    // Whatever PRUEBA holds in these tables would otherwise come along with the copy and upset the
    // exact row and line counts of the tests.
    for (const QString& t : tools::TablasConsolidacion()) d.execute("DELETE * FROM " + t);
    d.close();
}

// One entry of a test zip. A non-empty enlace makes it a symbolic link to that target, and datos
// is then ignored.
struct Miembro {
    QByteArray nombre;
    QByteArray datos;
    QByteArray enlace;
};

// Writes the zip with libarchive directly, so a member name such as "../x" goes in exactly as
// given. The order matters: format, open, then for each member its header followed by its data,
// and the close at the end.
void creaZip(const QString& ruta, const QList<Miembro>& miembros) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, QFile::encodeName(ruta).constData());
    for (const Miembro& m : miembros) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.nombre.constData());
        archive_entry_set_filetype(e, m.enlace.isEmpty() ? AE_IFREG : AE_IFLNK);
        archive_entry_set_perm(e, 0644);
        if (!m.enlace.isEmpty()) archive_entry_set_symlink(e, m.enlace.constData());
        // A link carries its target in the header and has no data, so its size is 0. For a regular
        // file the size declared here has to match the bytes written after the header.
        archive_entry_set_size(e, m.enlace.isEmpty() ? m.datos.size() : 0);
        archive_write_header(a, e);
        if (m.enlace.isEmpty() && !m.datos.isEmpty())
            archive_write_data(a, m.datos.constData(), size_t(m.datos.size()));
        archive_entry_free(e);
    }
    // Closing writes the zip's central directory, the list of members found at the end of the
    // file; freeing then releases the writer.
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace

// Each slot that works on the data folder makes its own EmpresaPrueba first and then the companies
// it needs, so no slot counts on rows left by another. The usual path is to fill companies through
// abreBase, close them, run the tool and open them again to read the result.
class TestHerramientasEmpresa : public QObject {
    Q_OBJECT
private slots:
    // A and B share the keys 01/A1, C1 and AG with different values, so the result tells an added
    // field from one where the last company wins. C has no rows, which makes B the last company
    // with data, and D starts with rows that must disappear.
    void consolidacion() {
        EmpresaPrueba emp;
        for (const char* c : {"A", "B", "C", "D"}) nuevaEmpresa(QLatin1String(c));
        {
            dao::Database a = abreBase("A");
            fila(a, "Articulo", {{"ArtCod", "A1"}, {"ArtNom", "TORNILLO"}, {"ArtBul", 6.0}});
            fila(a, "Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSAct", 5.0},
                                {"AlmPreV", 10.0}, {"AlmUS3", 2.0}, {"AlmSMin", 1.0}});
            // The comma in the name is deliberate: it is also the separator of the consolidation
            // file, and the second run below shows what becomes of it.
            fila(a, "Clientes", {{"CliCod", "C1"}, {"CliNom", "UNO, S.L."}, {"CliPais", "N"},
                                 {"CliCriterio", "N"}, {"CliVen1", 100.0}, {"CliRie2A", 50.0},
                                 {"CliRie2C", 1000.0}, {"CliDto1", 5.0},
                                 {"CliFechaMandato", QDateTime(QDate(2024, 3, 15), QTime())}});
            fila(a, "Clientes", {{"CliCod", "C2"}, {"CliNom", "ÁLAMO"}, {"CliPais", "N"},
                                 {"CliCriterio", "N"}, {"CliMemo", "a\r\nb"}});
            fila(a, "Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE"}, {"AgeCom", 3.0},
                                {"AgeCom2", 10.0}});
            a.close();
            dao::Database b = abreBase("B");
            fila(b, "Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSAct", 7.0},
                                {"AlmPreV", 12.0}, {"AlmUS3", 3.0}, {"AlmSMin", 4.0}});
            // A key that A does not have: it must arrive as a new row and not be merged into A1.
            fila(b, "Almacen", {{"AlmCod", "01"}, {"AlmArt", "A2"}, {"AlmSAct", 1.0}});
            fila(b, "Clientes", {{"CliCod", "C1"}, {"CliNom", "DOS"}, {"CliPais", "N"},
                                 {"CliCriterio", "N"}, {"CliVen1", 50.0}, {"CliRie2C", 2000.0},
                                 {"CliDto1", 7.0}});
            fila(b, "Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE B"}, {"AgeCom", 4.0},
                                {"AgeCom2", 5.0}});
            b.close();
            dao::Database d = abreBase("D");
            fila(d, "Clientes", {{"CliCod", "VIEJO"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
            // A row in a table that the consolidation does not fill. It shows whether the
            // destination is rebuilt from the template or merely has its consolidated tables
            // emptied.
            fila(d, "Cabece", {{"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"}, {"CabPer", "VIEJO"},
                               {"CabNum", "     1"}, {"CabFec", QDateTime(QDate(2024, 1, 1), QTime())}});
            d.close();
        }

        QString error;
        qint64 cargadas = 0;
        tools::ProgresoConsolidacion p;
        // The first argument is the running number of lines loaded, so after the last call
        // cargadas holds the total.
        p.carga = [&](qint64 n, qint64) { cargadas = n; };
        // The destination typed in small letters; C ticked too but empty.
        QVERIFY2(tools::ConsolidaEmpresas("d", {"A", "B", "C"}, p, &error), qPrintable(error));
        // One line per source row: A gives 5 (one article, one stock row, two customers, one
        // agent), B gives 4 (two stock rows, one customer, one agent) and C none.
        QCOMPARE(cargadas, qint64(9));
        dao::Database d = abreBase("D");
        // Captures d by reference, so when d is assigned again after the second run the same
        // lambda reads the new database. The field name goes in as text because SQL takes no
        // parameter for a column; the key goes in as a parameter.
        const auto alm = [&](const char* art, const char* campo) {
            return valor(d, QString("SELECT %1 FROM Almacen WHERE AlmCod = '01' AND AlmArt = ?")
                                .arg(QLatin1String(campo)),
                         {QLatin1String(art)});
        };
        // Figures add up; a price, a limit, a rate or a minimum is the last company's.
        QCOMPARE(alm("A1", "AlmSAct").toDouble(), 12.0);
        // Added: 2.0 from A and 3.0 from B.
        QCOMPARE(alm("A1", "AlmUS3").toDouble(), 5.0);
        // Not added: 10.0 from A gives way to 12.0 from B, where a sum would show 22.0.
        QCOMPARE(alm("A1", "AlmPreV").toDouble(), 12.0);
        QCOMPARE(alm("A1", "AlmSMin").toDouble(), 4.0);
        QCOMPARE(alm("A2", "AlmSAct").toDouble(), 1.0);
        // Three source rows become two, because both 01/A1 rows fall on the same warehouse and
        // article.
        QCOMPARE(cuenta(d, "Almacen"), qint64(2));
        const auto cli = [&](const char* cod, const char* campo) {
            return valor(d, QString("SELECT %1 FROM Clientes WHERE CliCod = ?").arg(QLatin1String(campo)),
                         {QLatin1String(cod)});
        };
        // Added: 100.0 + 50.0.
        QCOMPARE(cli("C1", "CliVen1").toDouble(), 150.0);
        // B sets no CliRie2A, so A's 50.0 has to survive B's line for the same customer.
        QCOMPARE(cli("C1", "CliRie2A").toDouble(), 50.0);
        // The limit is not added although its name is so close to CliRie2A: 1000.0 and then 2000.0
        // leave 2000.0, not 3000.0.
        QCOMPARE(cli("C1", "CliRie2C").toDouble(), 2000.0);
        QCOMPARE(cli("C1", "CliDto1").toDouble(), 7.0);
        QCOMPARE(cli("C1", "CliNom").toString(), QString("DOS"));
        // An empty date of the later company leaves the earlier one's.
        QCOMPARE(cli("C1", "CliFechaMandato").toDate(), QDate(2024, 3, 15));
        // Memos cleaned of line breaks; texts back as written (accents kept).
        QCOMPARE(cli("C2", "CliMemo").toString(), QString("a b"));
        QCOMPARE(cli("C2", "CliNom").toString(), QString("ÁLAMO"));
        QCOMPARE(valor(d, "SELECT AgeCom FROM Agentes").toDouble(), 4.0);
        // The two agent fields follow different rules: AgeCom goes from 3.0 to B's 4.0, while
        // AgeCom2 adds 10.0 + 5.0.
        QCOMPARE(valor(d, "SELECT AgeCom2 FROM Agentes").toDouble(), 15.0);
        QCOMPARE(valor(d, "SELECT ArtBul FROM Articulo").toDouble(), 6.0);
        // The destination's own data is gone; the other tables are the template's.
        QVERIFY(valor(d, "SELECT COUNT(*) FROM Clientes WHERE CliCod = 'VIEJO'").toInt() == 0);
        QCOMPARE(cuenta(d, "Cabece"), qint64(0));
        d.close();
        // The hidden working file beside D's database must not stay behind after a good run.
        QVERIFY(!QFileInfo::exists(emp.carpetaDatos() + "/D/.consolidacion-gesvornw.mdb"));

        // A second run starts again from the template.
        QVERIFY2(tools::ConsolidaEmpresas("D", {"A"}, {}, &error), qPrintable(error));
        d = abreBase("D");
        // A's stock alone. Adding to the first run's result would give 12.0 + 5.0 = 17.0.
        QCOMPARE(alm("A1", "AlmSAct").toDouble(), 5.0);
        // The comma becomes a space, since it would otherwise split the value in the file. With
        // the space already there, "UNO, S.L." comes back with two spaces.
        QCOMPARE(cli("C1", "CliNom").toString(), QString("UNO  S.L."));
        d.close();

        // Refusals, nothing changed: the destination open on another workstation, among its
        // own sources, unknown, more than twenty companies.
        dao::Database otro = abreBase("D");
        QVERIFY(!tools::ConsolidaEmpresas("D", {"B"}, {}, &error));
        QVERIFY2(error.contains("abierta en otro puesto"), qPrintable(error));
        // Read through the connection that caused the refusal: still the 5.0 of the second run and
        // not B's 7.0.
        QCOMPARE(valor(otro, "SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A1'").toDouble(), 5.0);
        otro.close();
        // The small "d" is the destination itself, so codes are compared without regard to case.
        QVERIFY(!tools::ConsolidaEmpresas("D", {"A", "d"}, {}, &error));
        QVERIFY(!tools::ConsolidaEmpresas("NOHAY", {"A"}, {}, &error));
        QCOMPARE(error, QString("No existe empresa de destino"));
        // A code is also a folder name, so one holding a path is refused even though it would lead
        // to a folder that exists.
        QVERIFY(!tools::ConsolidaEmpresas("../D", {"A"}, {}, &error));
        QStringList muchas;
        // 21 is the first number over the limit. The same code repeated still counts each time.
        for (int i = 0; i < 21; ++i) muchas << "A";
        QVERIFY(!tools::ConsolidaEmpresas("D", muchas, {}, &error));
        QVERIFY(error.contains("más de 20"));
    }

    // The rows are chosen for how values are written: a comma in a text, a decimal, a true flag, a
    // blank line inside a memo, a date and a negative figure. The comparison is byte by byte, so
    // separators, line ends and encoding count as well.
    void ficheroConsolidacion() {
        // The file of one small company against its golden copy.
        EmpresaPrueba emp;
        nuevaEmpresa("A");
        nuevaEmpresa("D");
        {
            dao::Database a = abreBase("A");
            fila(a, "Clientes", {{"CliCod", "C1"}, {"CliNom", "PEREZ, JUAN"}, {"CliPais", "N"},
                                 {"CliCriterio", "N"}, {"CliVen1", 12.5}, {"CliBlo", true},
                                 {"CliMemo", "a\r\n\r\nb"},
                                 {"CliFechaMandato", QDateTime(QDate(2009, 10, 31), QTime())}});
            fila(a, "Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSAct", -2.25}});
            fila(a, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerRF", "N"}});
            a.close();
        }
        QString error;
        QVERIFY2(tools::ConsolidaEmpresas("D", {"A"}, {}, &error), qPrintable(error));
        const QString fichero = tools::FicheroConsolidacion();
        QCOMPARE(QFileInfo(fichero).fileName(), QString("VUDEDU.con"));
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray hecho = f.readAll();
        const QString golden = QString(APP_SOURCE_DIR) + "/tests/tools/golden/consolidacion.con";
        // With REGENERA_GOLDEN set, the fresh output overwrites the golden copy in the source tree
        // and the comparison below then passes by construction, so the new file has to be read by
        // eye. The inner g closes at the end of this block, which puts the bytes on disk before
        // they are read back.
        if (qEnvironmentVariableIsSet("REGENERA_GOLDEN")) {
            QFile g(golden);
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write(hecho);
        }
        QFile g(golden);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(hecho, g.readAll());
        // One line each for the customer, the stock row and the series. It also shows that the
        // memo's line breaks did not split the customer's line.
        QCOMPARE(tools::CuentaLineasConsolidacion(fichero), qint64(3));
        // A line of another table is skipped; a line of fewer values leaves the rest alone.
        QFile extra(emp.carpetaDatos() + "/extra.con");
        QVERIFY(extra.open(QIODevice::WriteOnly));
        // A line is the table name followed by the values in field order, each ended by a comma.
        // The seventh value, 3, lands in AlmSIni; the line stops before AlmSAct, which therefore
        // keeps -2.25.
        extra.write("Otra,X,1,\r\nAlmacen,01,A1,N,,0,0,3,\r\n");
        extra.close();
        // The loader works on the database it is handed, so D may be open here, unlike with
        // ConsolidaEmpresas.
        dao::Database d = abreBase("D");
        QVERIFY2(tools::CargaFicheroConsolidacion(d, extra.fileName(), {}, &error), qPrintable(error));
        QCOMPARE(valor(d, "SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A1'").toDouble(), -2.25);
        QCOMPARE(valor(d, "SELECT AlmSIni FROM Almacen WHERE AlmArt = 'A1'").toDouble(), 3.0);
        // A damaged number loads nothing at all.
        QVERIFY(extra.open(QIODevice::WriteOnly));
        // The first line is good and has a new key, 02/A9; the second has a letter where a number
        // is due. The count of 1 below proves that the good line was not kept either.
        extra.write("Almacen,02,A9,N,,0,0,1,\r\nAlmacen,01,A1,N,,0,0,x,\r\n");
        extra.close();
        QVERIFY(!tools::CargaFicheroConsolidacion(d, extra.fileName(), {}, &error));
        QVERIFY(error.startsWith("Errores en la importación de datos. "));
        QCOMPARE(cuenta(d, "Almacen"), qint64(1));
        d.close();
    }

    // fila is the number of the entry in the list of tables that can be copied, so reordering that
    // list means changing these numbers. Entry 26 stands for two tables, SalAnu and SalAnuRef.
    void copiaTablas_data() {
        QTest::addColumn<int>("fila");
        QTest::addColumn<bool>("reemplaza");
        QTest::newRow("clientes reemplazando") << 6 << true;
        QTest::newRow("clientes añadiendo") << 6 << false;
        QTest::newRow("comisiones reemplazando") << 18 << true;
        QTest::newRow("saldos anuales") << 26 << true;
    }
    void copiaTablas() {
        // This local variable hides the helper of the same name, which is why the rows below are
        // added with ::fila.
        QFETCH(int, fila);
        QFETCH(bool, reemplaza);
        EmpresaPrueba emp;
        nuevaEmpresa("A");
        nuevaEmpresa("B");
        dao::Database a = abreBase("A");
        dao::Database b = abreBase("B");
        // Emptied in both companies because the checks at the end expect exactly one row in each
        // of these tables.
        for (const char* t : {"Comision", "SalAnu", "SalAnuRef"}) {
            a.execute(QString("DELETE * FROM ") + t);
            b.execute(QString("DELETE * FROM ") + t);
        }
        ::fila(a, "Clientes", {{"CliCod", "C1"}, {"CliNom", "NUEVO"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        ::fila(a, "Clientes", {{"CliCod", "C2"}, {"CliNom", "OTRO"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        ::fila(b, "Clientes", {{"CliCod", "C1"}, {"CliNom", "VIEJO"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        ::fila(b, "Clientes", {{"CliCod", "C9"}, {"CliNom", "SOLO"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        // Three rows move B's IdCom counter on by three, so that a number given by B can be told
        // from one brought over from A.
        for (int i = 0; i < 3; ++i) ::fila(b, "Comision", {{"ComCod", "X"}, {"ComRef", QString::number(i)}});
        ::fila(a, "Comision", {{"ComCod", "AG"}, {"ComRef", "R1"}, {"ComComI", 3.0}});
        ::fila(a, "SalAnu", {{"SalAno", "2024"}, {"SalPre", "C"}, {"SalCod", "C1"}, {"SalVen1", 9.0}});
        ::fila(a, "SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "A"}, {"SalRAlm", "01"}, {"SalRArt", "A1"}});
        // Both are closed before the copy, which refuses a destination that is open elsewhere.
        a.close();
        b.close();

        // The origin is typed in small letters on purpose; the code has to be found all the same.
        const tools::ResultadoCopia r = tools::CopiaTablaEntreEmpresas("a", "B", fila, reemplaza);
        QVERIFY2(r.ok, qPrintable(r.error));
        b = abreBase("B");
        const auto nombre = [&](const char* c) {
            return valor(b, "SELECT CliNom FROM Clientes WHERE CliCod = ?", {QLatin1String(c)}).toString();
        };
        if (fila == 6 && reemplaza) {
            // Replacing leaves A's C1 and C2. B's own C9 is gone, so its name reads as an empty
            // text.
            QCOMPARE(cuenta(b, "Clientes"), qint64(2));
            QCOMPARE(nombre("C1"), QString("NUEVO"));
            QCOMPARE(nombre("C9"), QString());
        } else if (fila == 6) {
            // Adding keeps B's C1 and C9 and brings in C2, three in all. A's C1 clashes with an
            // existing key: it is skipped and counted in omitidos, and the copy still succeeds.
            QCOMPARE(cuenta(b, "Clientes"), qint64(3));
            QCOMPARE(nombre("C1"), QString("VIEJO"));
            QCOMPARE(nombre("C2"), QString("OTRO"));
            QCOMPARE(r.omitidos, qint64(1));
        } else if (fila == 18) {
            // The counter numbered by the destination; the other fields as in the origin.
            QCOMPARE(cuenta(b, "Comision"), qint64(1));
            // Deleting the replaced rows does not restart the counter, so the copied row is
            // numbered after the three that B had.
            QVERIFY(valor(b, "SELECT IdCom FROM Comision").toInt() > 3);
            QCOMPARE(valor(b, "SELECT ComComI FROM Comision").toDouble(), 3.0);
        } else {
            QCOMPARE(cuenta(b, "SalAnu"), qint64(1));
            QCOMPARE(cuenta(b, "SalAnuRef"), qint64(1));
        }
        b.close();
    }

    // Each refusal is checked by its message as well as by its result, so that one cause cannot
    // pass for another, and the customers of B are counted again after the attempts on them.
    void copiaTablasRechazada() {
        EmpresaPrueba emp;
        nuevaEmpresa("A");
        nuevaEmpresa("B");
        dao::Database b = abreBase("B");
        const qint64 antes = cuenta(b, "Clientes");
        // "A" and "a" are the same company, since case does not count.
        tools::ResultadoCopia r = tools::CopiaTablaEntreEmpresas("A", "a", 6, true);
        QCOMPARE(r.error, QString("Las empresas de origen y destino deben tener distinto codigo"));
        // Open on another workstation: refused before anything.
        r = tools::CopiaTablaEntreEmpresas("A", "B", 6, true);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("abierta en otro puesto"), qPrintable(r.error));
        QCOMPARE(cuenta(b, "Clientes"), antes);
        // Different field lists: a positional copy would mix the fields up.
        b.appendField("Clientes", dao::FieldDef("CliExtra", dao::FieldType::Text, 10));
        // Closed before the call; otherwise the refusal would be for the company in use and the
        // field lists would not be what is tested.
        b.close();
        r = tools::CopiaTablaEntreEmpresas("A", "B", 6, true);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("no tiene los mismos campos"), qPrintable(r.error));
        b = abreBase("B");
        QCOMPARE(cuenta(b, "Clientes"), antes);
        b.close();
        QVERIFY(!tools::CopiaTablaEntreEmpresas("A", "NOHAY", 6, true).ok);
        QCOMPARE(tools::TablasCopia().size(), 27);
    }

    // The three outcomes of a company copy: an existing destination gets the data but keeps its
    // row in Empresas, a new code gets a row, a folder and a database, and a refused one changes
    // nothing.
    void copiaEmpresa() {
        EmpresaPrueba emp;
        nuevaEmpresa("B");
        // A name of its own, so that a row rewritten by the copy would show.
        ses().dbEmpresas.execute("UPDATE Empresas SET EmpNom = 'MIA' WHERE EmpCod = 'B'");
        emp.cliente("ORIG", "DEL ORIGEN");
        QString error;
        // Starts as true so that the false expected below can only come from the call.
        bool creada = true;
        // Onto an existing company: its row kept, its database replaced.
        QVERIFY2(tools::CopiaEmpresa("PRUEBA", "B", &error, &creada), qPrintable(error));
        QVERIFY(!creada);
        dao::Database b = abreBase("B");
        QCOMPARE(valor(b, "SELECT CliNom FROM Clientes WHERE CliCod = 'ORIG'").toString(),
                 QString("DEL ORIGEN"));
        b.close();
        QCOMPARE(valor(ses().dbEmpresas, "SELECT EmpNom FROM Empresas WHERE EmpCod = 'B'").toString(),
                 QString("MIA"));

        // Onto a new code: "COPIA " + name cut to 50, its folder and database.
        const QString largo = QString(60, QLatin1Char('N'));
        // Fills the name to 50 characters, so the prefix must push something out: "COPIA " takes 6
        // and 44 of the 50 letters remain.
        ses().dbEmpresas.execute("UPDATE Empresas SET EmpNom = ? WHERE EmpCod = 'PRUEBA'", {largo.left(50)});
        // The code typed as "nueva" is stored, and its folder made, in capitals.
        QVERIFY2(tools::CopiaEmpresa("PRUEBA", "nueva", &error, &creada), qPrintable(error));
        QVERIFY(creada);
        QCOMPARE(valor(ses().dbEmpresas, "SELECT EmpNom FROM Empresas WHERE EmpCod = 'NUEVA'").toString(),
                 ("COPIA " + largo).left(50));
        // The documents path is stored with a backslash and relative to the data folder, whatever
        // separator the system running the test uses.
        QCOMPARE(valor(ses().dbEmpresas, "SELECT EmpNomFile FROM Empresas WHERE EmpCod = 'NUEVA'").toString(),
                 QString("NUEVA\\DOCUMENTOS"));
        QVERIFY(QFileInfo::exists(emp.carpetaDatos() + "/NUEVA/gesvornw.mdb"));
        QVERIFY(!QFileInfo::exists(emp.carpetaDatos() + "/NUEVA/Agenda.mdb"));

        // Unsafe codes refused, nothing made.
        for (const char* c : {"../X", "a/b", "..", "X\\Y"}) {
            QVERIFY(!tools::CopiaEmpresa("PRUEBA", QLatin1String(c), &error));
            // Where "../X" would have ended up: one level above the data folder.
            QVERIFY(!QFileInfo::exists(emp.carpetaDatos() + "/../X"));
        }
        // PRUEBA, B and NUEVA; the refused codes left no row behind.
        QCOMPARE(valor(ses().dbEmpresas, "SELECT COUNT(*) FROM Empresas").toInt(), 3);
        // A destination open elsewhere is refused and keeps its data.
        dao::Database otro = abreBase("B");
        // PRUEBA still has ORIG, so taking it out of B makes the two differ. If the refused copy
        // had gone through, ORIG would be back.
        otro.execute("DELETE * FROM Clientes WHERE CliCod = 'ORIG'");
        QVERIFY(!tools::CopiaEmpresa("PRUEBA", "B", &error));
        QVERIFY2(error.contains("abierta en otro puesto"), qPrintable(error));
        QCOMPARE(cuenta(otro, "Clientes") , valor(otro, "SELECT COUNT(*) FROM Clientes").toLongLong());
        QVERIFY(valor(otro, "SELECT COUNT(*) FROM Clientes WHERE CliCod = 'ORIG'").toInt() == 0);
        otro.close();
        // A company cannot be copied onto itself, and writing its code in small letters does not
        // get round that.
        QVERIFY(!tools::CopiaEmpresa("PRUEBA", "prueba", &error));
    }

    // First one table and then the whole database are put back as in the template, with exclusive
    // use taken before both and given back after them. The session's recordsets must be open again
    // at the end.
    void inicializacion() {
        EmpresaPrueba emp;
        emp.cliente("C1", "UNO");
        emp.articulo("A1", "TORNILLO", 1.5);
        QCOMPARE(tools::TablasInicializacion().size(), 39);
        // Taken beforehand to show that initialising Clientes leaves a table that was not asked
        // for as it was.
        const qint64 articulos = cuenta(ses().dbEmpresa, "Articulo");
        tools::ProcesoLargo p;
        QVERIFY(p.tomaExclusiva());
        QString error;
        QVERIFY2(tools::InicializaTablas({"Clientes"}, &error), qPrintable(error));
        QCOMPARE(cuenta(ses().dbEmpresa, "Clientes"), qint64(0));
        QCOMPARE(cuenta(ses().dbEmpresa, "Articulo"), articulos);
        // The template from the data folder, opened read-only because it is just compared against.
        dao::Database base0 = dao::Database::open(db::RutaEnDatos("base0.mdb"), false, true);
        const dao::TableDef plantilla = base0.tableDef("Clientes");
        const dao::TableDef hecha = ses().dbEmpresa.tableDef("Clientes");
        // The sizes are compared first because the loop uses one index for both lists; a failed
        // QCOMPARE leaves the test before an index can run past the shorter one. Comparing
        // position by position also checks the field order, on which positional copies depend.
        QCOMPARE(hecha.fields().size(), plantilla.fields().size());
        for (int i = 0; i < hecha.fields().size(); ++i)
            QCOMPARE(hecha.fields()[i].name, plantilla.fields()[i].name);
        QCOMPARE(hecha.indexes().size(), plantilla.indexes().size());
        base0.close();
        // The session's customer recordset has to be usable again after its table was made anew.
        QVERIFY(ses().rsClientes.isOpen());

        // The whole database: every table as the template has it, still with its password.
        QVERIFY2(tools::InicializaEmpresa(&error), qPrintable(error));
        QCOMPARE(cuenta(ses().dbEmpresa, "Articulo"), qint64(0));
        QCOMPARE(cuenta(ses().dbEmpresa, "Almacen"), qint64(0));
        p.liberaExclusiva();
        // Still protected by the installation's password.
        const QString ruta = ses().RutaBaseEmpresa;
        // The company is closed so that the next two openings depend on the password alone. The
        // wrong one must throw; the right one then opens the same path, which shows that the path
        // was not the cause.
        emp.cierra();
        QVERIFY_THROWS_EXCEPTION(dao::DaoError, dao::Database::open(ruta, false, true, ";PWD=otra"));
        dao::Database::open(ruta, false, true, db::ConexionEmpresa()).close();
        emp.abre();
        QVERIFY(ses().rsArticulo.isOpen());
    }

    // Packs twice, restores from the second archive, and then tries archives that must be refused.
    // After each refusal the company is queried through the session, which shows that it is open
    // and still has its data.
    void empaquetado() {
        EmpresaPrueba emp;
        emp.cliente("C1", "ANTES");
        QString archivo, error;
        QVERIFY2(tools::EmpaquetaDatos(&archivo, &error), qPrintable(error));
        // Added between the two packings, so finding C2 after unpacking proves that the second one
        // replaced the first archive.
        emp.cliente("C2", "DESPUES");
        QVERIFY2(tools::EmpaquetaDatos(&archivo, &error), qPrintable(error));
        QCOMPARE(archivo, emp.carpetaEmpresa() + "/PRUEBA.zip");
        QCOMPARE(QDir(emp.carpetaEmpresa()).entryList({"*.zip"}).size(), 1);
        // The database is the whole content: neither the earlier zip in the same folder nor any
        // other file goes in.
        QCOMPARE(os::contenidoArchivo(archivo).ficheros, QStringList{"gesvornw.mdb"});

        // Packed, changed, unpacked: the packed data back.
        emp.base().execute("DELETE * FROM Clientes WHERE CliCod IN ('C1', 'C2')");
        QVERIFY2(tools::DesempaquetaDatos(archivo, &error), qPrintable(error));
        QCOMPARE(valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Clientes WHERE CliCod IN ('C1', 'C2')").toInt(), 2);
        QVERIFY(ses().rsClientes.isOpen());

        // Hostile or foreign archives: refused, nothing written, the company intact.
        const QString c = emp.carpetaEmpresa();
        // The bad path comes together with a member of the right name, so having a database inside
        // does not excuse the rest of the archive.
        creaZip(c + "/sube.zip", {{"../x", "x", {}}, {"gesvornw.mdb", "y", {}}});
        creaZip(c + "/absoluto.zip", {{"/tmp/x-herramientas", "x", {}}});
        // The right name, but as a link to a file outside the company's folder. The capital
        // extension checks that the case of ".ZIP" does not change the outcome.
        creaZip(c + "/enlace.ZIP", {{"gesvornw.mdb", {}, "/etc/passwd"}});
        creaZip(c + "/otra.ZIP", {{"leeme.txt", "hola", {}}});
        // The right name again, but the content is no database, so the name alone must not be
        // enough.
        creaZip(c + "/falsa.zip", {{"gesvornw.mdb", "no es una base", {}}});
        for (const char* f : {"sube.zip", "absoluto.zip", "enlace.ZIP", "otra.ZIP", "falsa.zip"}) {
            QVERIFY2(!tools::DesempaquetaDatos(c + "/" + f, &error), f);
            QVERIFY(!QFileInfo::exists(emp.carpetaDatos() + "/x"));
            QVERIFY(!QFileInfo::exists("/tmp/x-herramientas"));
            QCOMPARE(valor(ses().dbEmpresa, "SELECT COUNT(*) FROM Clientes WHERE CliCod = 'C2'").toInt(), 1);
        }
        // The error kept is that of the last archive tried, falsa.zip, so this check depends on
        // the order of the list above.
        QVERIFY(error.contains("no contiene una base de datos de empresa"));
        // Another workstation in the company: refused.
        dao::Database otro = dao::Database::open(ses().RutaBaseEmpresa, false, false, db::ConexionEmpresa());
        QVERIFY(!tools::DesempaquetaDatos(archivo, &error));
        QVERIFY2(error.contains("abierta en otro puesto"), qPrintable(error));
        otro.close();
        // A refusal must leave the session working, with its recordsets open.
        QVERIFY(ses().rsClientes.isOpen());
    }

    void mensaje() {
        // The text is cut at the semicolons, each part is trimmed and empty parts are dropped:
        // four parts here, two addresses. The brackets round the QStringList are needed because
        // the macro would take the comma inside the braces as the start of another argument.
        QCOMPARE(tools::DestinatariosTexto("a@x.es; b@y.es;;  "), (QStringList{"a@x.es", "b@y.es"}));
        // The subject carries the company's code and the body its name, so the two differ here to
        // show a swap.
        const mail::Mensaje m = tools::MensajeEmpaquetado("E1", "EMPRESA", {"a@x.es"}, "/t/E1.zip");
        QCOMPARE(m.asunto, QString("Datos Ziruduv Erazedari: E1"));
        QCOMPARE(m.cuerpo, QString("Fichero empaquetado de la empresa: EMPRESA"));
        QCOMPARE(m.adjuntos.size(), 1);
        QCOMPARE(m.adjuntos[0].ruta, QString("/t/E1.zip"));
    }
};

// Supplies main and runs the slots. The moc include after it is needed because the class with
// Q_OBJECT is declared in a .cpp and not in a header.
QTEST_MAIN(TestHerramientasEmpresa)
#include "test_herramientas_empresa.moc"
