/*
 * Builds the same database on each run, so tests can compare results over several hundred rows
 * without shipping a data file. Db owns the SQLite connection, q() quotes text for SQL, and
 * buildCompany creates the tables and fills them through Db::exec. Most values come from a
 * generator with a fixed seed whose state runs through the whole function, so adding, removing or
 * moving one draw changes the rows that follow. Company joins the pieces: a temporary folder, the
 * filled database and the report engine's reader on the same file.
 */
#pragma once
// A small company database for the report engine's tests, written with SQLite directly:
// customers, document headers and lines, print buffer, collections, invoices, stock, labels,
// agenda. Text columns compare without regard to case, as the program's databases do.

#include <QDate>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QtTest>

#include "platform/report/DataSource.h"

#include <sqlite3.h>

#include <memory>

#include <set>

namespace fixture {

// Errors in opening, executing or preparing end the process through qFatal, as a test on a
// half-built database would mean nothing.
class Db {
public:
    explicit Db(const QString& path) : m_path(path)
    {
        // A file left from before would already hold the tables, and CREATE TABLE would fail on
        // them.
        QFile::remove(path);
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            qFatal("cannot open fixture database");
    }
    ~Db() { sqlite3_close(m_db); }

    const QString& path() const { return m_path; }

    void exec(const QString& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite allocates the message, so it is copied before being freed, and freed before
            // qFatal ends the process.
            const QString msg = QString::fromUtf8(err);
            sqlite3_free(err);
            qFatal("fixture SQL failed: %s\n%s", qPrintable(msg), qPrintable(sql));
        }
    }

    // Runs a statement with bound values and returns the first column of every row as text.
    QStringList column(const QString& sql, const QVariantList& values = {})
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("fixture query failed: %s\n%s", sqlite3_errmsg(m_db), qPrintable(sql));
        // SQLite counts parameters from 1, hence i + 1. Types other than double and the two
        // integers are bound as text: a QDate becomes "2025-02-15", which matches the stored form,
        // and a null value becomes empty text, not NULL.
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            else {
                const QByteArray b = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy. The array b is gone at the end
                // of this block, before sqlite3_step reads the value.
                sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            }
        }
        QStringList out;
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // sqlite3_close refuses to close a connection that still has statements open, so the
        // statement is finalized here.
        sqlite3_finalize(st);
        return out;
    }

    // The connection still belongs to Db, so callers must not close it or use it after the Db has
    // gone.
    sqlite3* handle() { return m_db; }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
};

// SQL writes a quote inside text as two: O'BRIEN becomes 'O''BRIEN'. Without this the name would
// end the literal early and break the INSERT.
inline QString q(const QString& s)
{
    QString t = s;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

// Builds the company fixture. Dates are stored as "yyyy-MM-dd".
inline void buildCompany(Db& db)
{
    // The id columns are INTEGER PRIMARY KEY, so the NULL passed in each INSERT makes SQLite
    // number the rows itself. NOCASE folds just the 26 ASCII letters: "pepe" equals "PEPE", but
    // "ñ" and "Ñ" still differ. Columns declared without it, such as CliDni and HisDes, compare
    // byte by byte.
    db.exec(R"(
CREATE TABLE Clientes (IdCli INTEGER PRIMARY KEY, CliCod TEXT COLLATE NOCASE, CliNom TEXT COLLATE NOCASE,
  CliZon TEXT COLLATE NOCASE, CliAge TEXT COLLATE NOCASE, CliTar TEXT COLLATE NOCASE,
  CliCat TEXT COLLATE NOCASE, CliPag TEXT COLLATE NOCASE, CliDom TEXT, CliPob TEXT, CliPos TEXT,
  CliPro TEXT, CliDni TEXT);
CREATE TABLE Agentes (IdAge INTEGER PRIMARY KEY, AgeCod TEXT COLLATE NOCASE, AgeNom TEXT COLLATE NOCASE);
CREATE TABLE Cabece (IdCab INTEGER PRIMARY KEY, CabTip TEXT COLLATE NOCASE, CabEst TEXT COLLATE NOCASE,
  CabDef TEXT COLLATE NOCASE, CabPer TEXT COLLATE NOCASE, CabNum TEXT COLLATE NOCASE, CabFec DATE,
  CabSer TEXT COLLATE NOCASE, CabFac TEXT COLLATE NOCASE, CabPre DATE, CabTot DOUBLE, CabBlo BOOLEAN);
CREATE TABLE Histo (IdHis INTEGER PRIMARY KEY, HisTip TEXT COLLATE NOCASE, HisDef TEXT COLLATE NOCASE,
  HisEst TEXT COLLATE NOCASE, HisTLin TEXT COLLATE NOCASE, HisTMov TEXT COLLATE NOCASE,
  HisSer TEXT COLLATE NOCASE, HisPer TEXT COLLATE NOCASE, HisPer2 TEXT COLLATE NOCASE,
  HisDoc2 TEXT COLLATE NOCASE, HisFec DATE, HisZon TEXT COLLATE NOCASE, HisFam TEXT COLLATE NOCASE,
  HisApl TEXT COLLATE NOCASE, HisAlm TEXT COLLATE NOCASE, HisRef TEXT COLLATE NOCASE,
  HisDes TEXT, HisCan DOUBLE, HisPre DOUBLE, HisImp DOUBLE);
CREATE TABLE CabAux (IdAux INTEGER PRIMARY KEY, AuxUsu TEXT COLLATE NOCASE, AuxSer TEXT COLLATE NOCASE,
  AuxPer TEXT COLLATE NOCASE, AuxFac TEXT COLLATE NOCASE, AuxNum TEXT COLLATE NOCASE);
CREATE TABLE Cobros (IdCob INTEGER PRIMARY KEY, CobCli TEXT COLLATE NOCASE, CobSer TEXT COLLATE NOCASE,
  CobFac TEXT COLLATE NOCASE, CobBan TEXT COLLATE NOCASE, CobFec DATE, CobVto DATE,
  CobEst TEXT COLLATE NOCASE, CobRem TEXT COLLATE NOCASE, CobImp DOUBLE);
CREATE TABLE Factu (IdFac INTEGER PRIMARY KEY, FacTip TEXT COLLATE NOCASE, FacCli TEXT COLLATE NOCASE,
  FacSer TEXT COLLATE NOCASE, FacNum TEXT COLLATE NOCASE, FacFec DATE, FacEst TEXT COLLATE NOCASE);
CREATE TABLE Articulo (IdArt INTEGER PRIMARY KEY, ArtCod TEXT COLLATE NOCASE, ArtNom TEXT COLLATE NOCASE,
  ArtFam TEXT COLLATE NOCASE);
CREATE TABLE Almacen (IdAlm INTEGER PRIMARY KEY, AlmCod TEXT COLLATE NOCASE, AlmArt TEXT COLLATE NOCASE,
  AlmSer TEXT COLLATE NOCASE, AlmSAct DOUBLE, AlmSMin DOUBLE, AlmUbi TEXT COLLATE NOCASE);
CREATE TABLE EtiArt (IdEti INTEGER PRIMARY KEY, EtiUsu TEXT COLLATE NOCASE, EtiPro TEXT COLLATE NOCASE,
  EtiPun BOOLEAN, EtiRef TEXT COLLATE NOCASE);
CREATE TABLE Agenda (IdAgenda INTEGER PRIMARY KEY, AgendaCod TEXT COLLATE NOCASE, Tipo TEXT COLLATE NOCASE,
  UseCod TEXT COLLATE NOCASE, FecApunte DATE, Privado BOOLEAN, Estado TEXT COLLATE NOCASE);
CREATE TABLE Familias (IdFam INTEGER PRIMARY KEY, FamCod TEXT COLLATE NOCASE, FamNom TEXT, FamNiv INTEGER);
)");
    // The names carry characters that are awkward in SQL: a quote, the LIKE wildcards % and _, and
    // letters outside ASCII. There are nine, giving codes C001 to C009, the same range that rnd(9)
    // + 1 draws for the other tables.
    const QStringList names = {"FERRETERIA GARCIA S.L.", "O'BRIEN S.L.", "DESCUENTOS 50% S.A.",
                               "A_B COMERCIAL", "MARTINEZ E HIJOS", "LOPEZ Y CIA",
                               "SUMINISTROS NUÑEZ", "ZAPATA HNOS.", "ALMACENES ÁLVAREZ"};
    for (int i = 0; i < names.size(); ++i) {
        // Each arg() fills the lowest marker left, also inside text already inserted, so a name
        // must not contain % followed by a digit; "50% S.A." is fine. The first row gets C001, Z1,
        // A01, T1, K0 and P0.
        db.exec(QStringLiteral("INSERT INTO Clientes VALUES (NULL, 'C%1', %2, 'Z%3', 'A0%4', 'T%5', "
                               "'K%6', 'P%7', 'Calle Mayor %8', 'Madrid', '2800%9', 'Madrid', 'B1234567%9')")
                    .arg(i + 1, 3, 10, QChar(u'0'))
                    .arg(q(names[i]))
                    .arg(i % 3 + 1)
                    .arg(i % 4 + 1)
                    .arg(i % 2 + 1)
                    .arg(i % 3)
                    .arg(i % 2)
                    .arg(i + 1)
                    .arg(i));
    }
    // Names run against the codes, A01 being "AGENTE F" and A06 "AGENTE A", so sorting by name and
    // sorting by code give different orders. Customers use A01 to A04, which leaves three agents
    // without any.
    for (int i = 1; i <= 7; ++i)
        db.exec(QStringLiteral("INSERT INTO Agentes VALUES (NULL, 'A0%1', 'AGENTE %2')")
                    .arg(i)
                    .arg(QChar(u'G' - i)));
    // Headers: three sides, four kinds, two series, numbers right-aligned, dates through 2025.
    quint32 seed = 7;
    // Gives a number from 0 to n - 1; n must be above zero. The unsigned product wraps at 32 bits
    // by definition, so the sequence is the same on each platform. The first call turns seed 7
    // into 3429651764, whose upper half is 52332, and 52332 % 420 = 252. Results come from 16 bits
    // and so stay at or below 65535 even for a larger n.
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    // Repeated entries act as weights: "C" is drawn about three times in five.
    const QStringList tips = {"C", "C", "C", "P", "I"};
    const QStringList defs = {"A", "A", "P", "F", "N"};
    const QStringList ests = {"A", "F", "P", "Z", "C"};
    const QStringList movs = {"SD", "SV", "SF", "PC", "EP", "EV", "ED"};
    for (int i = 1; i <= 120; ++i) {
        // Days 0 to 419 reach from 2024-11-01 to 2025-12-25. The first draw, 252, gives
        // 2025-07-11.
        const QDate fec = QDate(2024, 11, 1).addDays(rnd(420));
        // Drawn one by one, last argument first: the order of a call's arguments is the
        // compiler's, and every compiler must build the same company.
        const QString def = defs[rnd(5)], est = ests[rnd(5)], tip = tips[rnd(5)];
        // Draws inside a chain of arg() calls are safe to order this way, since C++17 evaluates
        // the chain from left to right. The number is i padded to six places, "     1" to "
        // 120", so that text order equals numeric order. The invoice number is drawn from 60
        // values and therefore repeats.
        db.exec(QStringLiteral("INSERT INTO Cabece VALUES (NULL, '%1', '%2', '%3', 'C%4', '%5', '%6', "
                               "'%7', '%8', '%9', %10, %11)")
                    .arg(tip, est, def)
                    .arg(rnd(9) + 1, 3, 10, QChar(u'0'))
                    .arg(QString::number(i).rightJustified(6, u' '))
                    .arg(fec.toString(Qt::ISODate))
                    .arg(rnd(3) == 0 ? "B" : "A")
                    .arg(QString::number(rnd(60)).rightJustified(6, u' '))
                    .arg(fec.addDays(rnd(40)).toString(Qt::ISODate))
                    .arg(rnd(100000) / 100.0)
                    .arg(rnd(2)));
    }
    for (int i = 1; i <= 300; ++i) {
        const QDate fec = QDate(2024, 12, 1).addDays(rnd(400));
        // The initialisers of one declaration run from left to right, so the quantity, 1 to 20, is
        // drawn before the price, 0 to 49.99. Both are kept in variables because the amount below
        // is their product.
        const double can = rnd(20) + 1, pre = rnd(5000) / 100.0;
        const QString lado = rnd(3) == 0 ? "B" : "A", mov = movs[rnd(7)],
                      nivel = QString::number(rnd(3) + 1), est = ests[rnd(5)], def = defs[rnd(5)],
                      tip = tips[rnd(5)];
        // The six-value arg() fills markers 1 to 6 in a single pass. Marker 15 appears twice, so
        // the reference and the description carry the same article number. HisApl is empty text,
        // not NULL, in about a quarter of the rows, and those rows make one draw fewer.
        db.exec(QStringLiteral("INSERT INTO Histo VALUES (NULL, '%1', '%2', '%3', '%4', '%5', '%6', "
                               "'C%7', 'C%8', '%9', '%10', 'Z%11', 'F0%12', '%13', '0%14', 'ART0%15', "
                               "'Artículo %15', %16, %17, %18)")
                    .arg(tip, def, est, nivel, mov, lado)
                    .arg(rnd(9) + 1, 3, 10, QChar(u'0'))
                    .arg(rnd(9) + 1, 3, 10, QChar(u'0'))
                    .arg(QString::number(rnd(40) + 1).rightJustified(6, u' '))
                    .arg(fec.toString(Qt::ISODate))
                    .arg(rnd(3) + 1)
                    .arg(rnd(4) + 1)
                    .arg(rnd(4) == 0 ? QString() : QStringLiteral("R%1").arg(rnd(3)))
                    .arg(rnd(3) + 1)
                    .arg(rnd(9) + 1)
                    .arg(can)
                    .arg(pre)
                    .arg(can * pre));
    }
    for (int i = 1; i <= 40; ++i) {
        const QString serie = rnd(2) ? "A" : "B";
        // The same user appears in both upper and lower case, so a filter on AuxUsu finds all of
        // those rows just when it ignores case.
        const QString usuario = rnd(3) == 0 ? "ANA" : (rnd(2) ? "PEPE" : "pepe");
        db.exec(QStringLiteral("INSERT INTO CabAux VALUES (NULL, '%1', '%2', 'C%3', '%4', '%5')")
                    .arg(usuario, serie)
                    .arg(rnd(4) + 1, 3, 10, QChar(u'0'))
                    .arg(QString::number(rnd(10) + 1).rightJustified(6, u' '))
                    .arg(QString::number(i).rightJustified(6, u' ')));
    }
    for (int i = 1; i <= 80; ++i) {
        const QDate fec = QDate(2025, 1, 1).addDays(rnd(300));
        // Markers 7 to 9 stay open here and are filled in the last statement of the loop. The due
        // date is 0 to 89 days after the date, never before it.
        QString sql = QStringLiteral("INSERT INTO Cobros VALUES (NULL, 'C%1', '%2', '%3', 'B%4', '%5', "
                                     "'%6', '%7', '%8', %9)")
                          .arg(rnd(9) + 1, 3, 10, QChar(u'0'))
                          .arg(rnd(3) ? "A" : "B")
                          .arg(QString::number(rnd(60) + 1).rightJustified(6, u' '))
                          .arg(rnd(2) + 1)
                          .arg(fec.toString(Qt::ISODate), fec.addDays(rnd(90)).toString(Qt::ISODate));
        // Drawn ahead of estado although its column comes after it; swapping the two declarations
        // would change the data from here on.
        const QString remesa = rnd(2) ? "R1" : "R2";
        const QString estado = QStringList{"I", "C", "Z"}[rnd(3)];
        db.exec(sql.arg(estado, remesa).arg(rnd(90000) / 100.0));
    }
    for (int i = 1; i <= 70; ++i)
        db.exec(QStringLiteral("INSERT INTO Factu VALUES (NULL, '%1', 'C%2', '%3', '%4', '%5', '%6')")
                    .arg(QStringList{"C", "C", "A", "E"}[rnd(4)])
                    .arg(rnd(9) + 1, 3, 10, QChar(u'0'))
                    .arg(rnd(3) ? "A" : "B")
                    .arg(QString::number(i).rightJustified(6, u' '))
                    .arg(QDate(2024, 12, 15).addDays(rnd(380)).toString(Qt::ISODate))
                    .arg(QStringList{"Z", "C", "F"}[rnd(3)]));
    // Articles ART01 to ART09 match the references drawn for the lines and labels. The family is i
    // % 4 + 1, so ART01 is in F02 and ART04 in F01.
    for (int i = 1; i <= 9; ++i)
        db.exec(QStringLiteral("INSERT INTO Articulo VALUES (NULL, 'ART0%1', 'ARTICULO %1', 'F0%2')")
                    .arg(i)
                    .arg(i % 4 + 1));
    const QStringList alms = {"01", "02", "@CONJU", "@REGUL"};
    // Each of the four codes gets a row for each of the nine articles, 36 in all. Current and
    // minimum stock are drawn separately, so the current one may fall below the minimum.
    for (const QString& a : alms)
        for (int i = 1; i <= 9; ++i)
            db.exec(QStringLiteral("INSERT INTO Almacen VALUES (NULL, '%1', 'ART0%2', '%3', %4, %5, 'U%6')")
                        .arg(a)
                        .arg(i)
                        .arg(rnd(3) ? "N" : "S")
                        .arg(rnd(30))
                        .arg(rnd(20))
                        .arg(rnd(3)));
    for (int i = 1; i <= 30; ++i) {
        // Process and user are drawn in statements of their own, because both go into one arg()
        // call and the order of its arguments is not fixed.
        const QString proceso = QStringList{"EMIINT", "COMPAR", "LISDTO"}[rnd(3)];
        const QString usuario = rnd(2) ? "PEPE" : "ANA";
        db.exec(QStringLiteral("INSERT INTO EtiArt VALUES (NULL, '%1', '%2', %3, 'ART0%4')")
                    .arg(usuario, proceso)
                    .arg(rnd(2))
                    .arg(rnd(9) + 1));
    }
    for (int i = 1; i <= 40; ++i) {
        // Padded here with zeros to three digits, so the "C" in the SQL completes a customer code:
        // 3 becomes C003.
        const QString cliente = QString::number(rnd(9) + 1).rightJustified(3, u'0');
        const QString usuario = rnd(2) ? "PEPE" : "ANA";
        const QString tipo = rnd(2) ? "C" : "P";
        db.exec(QStringLiteral("INSERT INTO Agenda VALUES (NULL, 'C%1', '%2', '%3', '%4', %5, '%6')")
                    .arg(cliente)
                    .arg(tipo, usuario)
                    .arg(QDate(2024, 10, 1).addDays(rnd(500)).toString(Qt::ISODate))
                    .arg(rnd(2))
                    .arg(QStringList{"P", "E", "D", "R"}[rnd(4)]));
    }
    // Rows some cases rely on, whatever the generator gives.
    db.exec("INSERT INTO CabAux VALUES (NULL, 'PEPE', 'A', 'C001', '     7', '    99')");
    // Number 121 follows the 120 generated headers, so this row can be found by number alone. Its
    // invoice number is empty text. The values are written out and take no draw, so the generated
    // rows do not depend on them.
    db.exec("INSERT INTO Cabece VALUES (NULL, 'C', 'A', 'A', 'C002', '   121', '2025-02-15', 'A', '', "
            "'2025-02-20', 100, 0)");
    db.exec("INSERT INTO Agenda VALUES (NULL, 'C003', 'C', 'PEPE', '2025-05-05', 0, 'P')");
    // Codes F01 to F12 with levels going round 2, 3, 1. Articles and lines use F01 to F04, so the
    // other eight families have none.
    for (int i = 1; i <= 12; ++i)
        db.exec(QStringLiteral("INSERT INTO Familias VALUES (NULL, 'F%1', 'FAMILIA %1', %2)")
                    .arg(i, 2, 10, QChar(u'0'))
                    .arg(i % 3 + 1));
}

// The company database built in a temporary folder, with the engine's reader on it.
struct Company {
    // Members are destroyed in reverse order: the reader first, then the database connection, then
    // the folder with the file. Declared the other way round, the folder would be removed while
    // the file is still open.
    QTemporaryDir dir;
    std::unique_ptr<Db> db;
    std::unique_ptr<report::SqliteDataSource> src;

    Company()
    {
        // The file is an SQLite database whatever its extension says.
        db = std::make_unique<Db>(dir.filePath(QStringLiteral("gesvornw.mdb")));
        buildCompany(*db);
        // The reader is made once the tables are filled. Each statement ran outside an explicit
        // transaction and so was committed on its own, which lets a second connection see the
        // rows.
        src = std::make_unique<report::SqliteDataSource>(db->path());
    }
};

}  // namespace fixture
