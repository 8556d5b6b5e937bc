// Whole rows added by db::AnadeFila: the values given (names in any case), the tables' fixed
// starting values unless given, every other field at its empty value, and names the table does
// not have refused.
#include <QTemporaryDir>
#include <QtTest>

#include "db/Filas.h"
#include "platform/db/Dao.h"

// Adds customer rows through db::AnadeFila to a small database made afresh for each test, then
// finds them again by code and checks field by field. The Clientes table built in init holds the
// fields that have starting values as well as plain ones of several types, so both kinds of
// filling can be seen. The helper fila opens its own recordset for every lookup.
class TestFilas : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    dao::Database m_base;

    dao::Recordset fila(const QString& cod) {
        dao::Recordset rs = m_base.openTable("Clientes");
        rs.setIndex("CliCodKey");
        // The recordset is returned placed on the row found; callers check noMatch when the row
        // may be absent.
        rs.seek("=", cod);
        return rs;
    }

private slots:
    void init() {
        // QTest calls init before each test, and the file left by the previous one must go before
        // the new database is created under the same name.
        QFile::remove(m_dir.filePath("gesvornw.mdb"));
        m_base = dao::Database::create(m_dir.filePath("gesvornw.mdb"));
        m_base.createTable(dao::TableDef("Clientes")
                               .counter("IdCli")
                               .text("CliCod", 6)
                               .text("CliNom", 40)
                               .text("CliDni", 15)
                               .text("CliPais", 1)
                               .text("CliNPais", 30)
                               .text("CliNPaisBan", 30)
                               .text("CliCriterio", 1)
                               .text("CliSEPA", 4)
                               .text("CliFac", 1)
                               .text("CliIva", 1)
                               .field("CliFechaMandato", dao::FieldType::Date)
                               .text("CliMandato", 35)
                               .field("CliRie", dao::FieldType::Double)
                               .field("CliBaja", dao::FieldType::Boolean)
                               .field("CliFecAlt", dao::FieldType::Date)
                               .index("CliCodKey", {"CliCod"}, dao::Primary));
    }

    void valoresDadosYDeInicio() {
        // Names as the table spells them, and in other cases: all of them set.
        const struct {
            const char* cod;
            QVariantMap campos;
        } casos[] = {
            {"C1", {{"CliCod", "C1"}, {"CliNom", "UNO"}, {"CliDni", "111"}}},
            {"C2", {{"clicod", "C2"}, {"CLINOM", "UNO"}, {"cliDni", "111"}}},
        };
        // The two cases differ just in the spelling of the field names and must give the same row.
        // The mandate is built from code and identity number: C1 with 111 gives C1/111.
        for (const auto& c : casos) {
            db::AnadeFila(m_base, "Clientes", c.campos);
            dao::Recordset rs = fila(c.cod);
            QVERIFY2(!rs.noMatch(), c.cod);
            QCOMPARE(rs["CliNom"].toString(), QStringLiteral("UNO"));
            QCOMPARE(rs["CliDni"].toString(), QStringLiteral("111"));
            QCOMPARE(rs["CliPais"].toString(), QStringLiteral("N"));
            QCOMPARE(rs["CliNPais"].toString(), QStringLiteral("ES ESPAÑA"));
            QCOMPARE(rs["CliMandato"].toString(), QString(c.cod) + "/111");
            QCOMPARE(rs["CliFechaMandato"].value().toDate(), QDate(2009, 10, 31));
            // Not given: empty text, zero, false, no date.
            QVERIFY(!rs["CliIva"].isNull());
            // The null check comes first because a null would also convert to 0.0 and hide a field
            // left unset.
            QVERIFY(!rs["CliRie"].isNull());
            QCOMPARE(rs["CliRie"].toDouble(), 0.0);
            QCOMPARE(rs["CliBaja"].value(), QVariant(false));
            QVERIFY(rs["CliFecAlt"].isNull());
        }
        // A fixed starting value given by the caller, in any case, is the caller's.
        db::AnadeFila(m_base, "Clientes",
                      {{"CliCod", "C3"}, {"clipais", "S"}, {"CLIMANDATO", "M3"}, {"CliFac", ""}});
        dao::Recordset rs = fila("C3");
        QCOMPARE(rs["CliPais"].toString(), QStringLiteral("S"));
        QCOMPARE(rs["CliMandato"].toString(), QStringLiteral("M3"));
        // An empty text given by the caller counts as given and stays empty, while CliIva, not
        // mentioned in the call, gets its starting G.
        QCOMPARE(rs["CliFac"].toString(), QString());
        QCOMPARE(rs["CliIva"].toString(), QStringLiteral("G"));
    }

    void nombreQueLaTablaNoTiene() {
        // Starting from zero makes the test fail also when nothing is thrown.
        int error = 0;
        try {
            db::AnadeFila(m_base, "Clientes", {{"CliCod", "C9"}, {"CliNoExiste", 1}});
        } catch (const dao::DaoError& e) {
            error = e.number();
        }
        QCOMPARE(error, int(dao::err::ItemNotFound));
        // The valid CliCod must not leave a half-filled row behind: the refusal applies to the
        // whole row.
        QVERIFY(fila("C9").noMatch());
    }
};

QTEST_GUILESS_MAIN(TestFilas)
#include "test_filas.moc"
