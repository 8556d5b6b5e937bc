// The look-up of a table by name, which the database layer keeps prepared for the life of a
// connection: it must see definitions changed by other handles and by rolled-back
// transactions, and be prepared again by a connection opened anew.
#include <QTemporaryDir>
#include <QtTest>

#include "platform/db/Dao.h"

using namespace dao;

class TestSentenciasFijas : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ruta;

    static TableDef tabla(const QString& nombre) {
        return TableDef(nombre)
            .counter("IdMov")
            .text("MovEst", 1)
            .field("MovNum", FieldType::Long)
            .index("IdMovKey", {"IdMov"}, Primary);
    }

private slots:
    void init() {
        m_ruta = m_dir.filePath("sentencias.mdb");
        QFile::remove(m_ruta);
        Database db = Database::create(m_ruta);
        db.createTable(tabla("Movs"));
        Transaction t(db);
        for (int i = 1; i <= 20; ++i)
            db.execute("INSERT INTO Movs (MovEst, MovNum) VALUES ('Z', ?)", {i});
        t.commit();
    }

    // Whether a table exists follows what other handles and rolled-back transactions did.
    void tablasVistasAlMomento() {
        Database a = Database::open(m_ruta);
        Database b = Database::open(m_ruta);
        QVERIFY(a.hasTable("Movs"));
        QVERIFY(!a.hasTable("Otra"));
        b.createTable(tabla("Otra"));
        QVERIFY(a.hasTable("otra"));
        b.deleteTable("Otra");
        QVERIFY(!a.hasTable("Otra"));
        a.beginTrans();
        a.createTable(tabla("Temporal"));
        QVERIFY(a.hasTable("Temporal"));
        a.rollback();
        QVERIFY(!a.hasTable("Temporal"));
        QVERIFY(!b.hasTable("Temporal"));
        // Closed and opened again, the connection prepares its statements anew.
        a.close();
        a = Database::open(m_ruta);
        QVERIFY(a.hasTable("Movs"));
        QCOMPARE(a.execute("UPDATE Movs SET MovEst = 'C' WHERE MovNum <= 5"), 5);
    }
};

QTEST_GUILESS_MAIN(TestSentenciasFijas)
#include "test_sentencias_fijas.moc"
