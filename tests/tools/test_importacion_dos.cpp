// The import of the DOS program's export file: a CP850 file with CR LF line ends holding one line
// of every record type and sub-type replaces the company's data with exactly what the layouts
// say; a bad line changes nothing and is named; small files lose no line.

#include <QtTest>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "db/Filas.h"
#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "support/EmpresaPrueba.h"
#include "tools/ImportacionDOS.h"

using namespace tools;

namespace {

// Writes export files byte by byte, runs the import on them and reads the company's tables back
// with SQL. The sample lines come from lineasCompletas, and ficheroCompleto holds the values they
// must turn into, so a change in one needs a matching change in the other. The remaining tests use
// short agent files, or the same samples with a bad line put in. A test that imports creates its
// EmpresaPrueba first, because the helpers here read and write the company of the current session.
db::Sesion& ses() {
    return db::sesion();
}

QVariant valor(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset q = ses().dbEmpresa.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    // Without a row the result is a null variant, which reads as an empty text or as 0. A check
    // that expects either can't tell a missing row from an empty field, so it needs another check
    // nearby to show that the row exists.
    return q.eof() ? QVariant() : q.value(0);
}
QString texto(const QString& sql, const QVariantList& p = {}) {
    return valor(sql, p).toString();
}
double num(const QString& sql, const QVariantList& p = {}) {
    return valor(sql, p).toDouble();
}

// Hashes the text of every field of every table except LisErr, in the order the rows are read. Two
// equal results mean that the data is unchanged.
QByteArray huella() {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString& t : ses().dbEmpresa.tableNames()) {
        // LisErr holds process rows rather than company data, so it may change without the import
        // having touched anything.
        if (t == "LisErr") continue;
        dao::Recordset q =
            ses().dbEmpresa.openRecordset("SELECT * FROM " + t, {}, dao::RecordsetType::Snapshot);
        // The bar after each value keeps the fields apart: "ab" and "c" would otherwise hash the
        // same as "a" and "bc".
        for (; !q.eof(); q.moveNext())
            for (int i = 0; i < q.fieldCount(); ++i)
                h.addData(q.value(i).toString().toUtf8() + '|');
    }
    return h.result();
}

// A line of fields; positions from 1 (the record type).
QByteArray linea(const QList<QByteArray>& campos) {
    QByteArray b;
    // The comma goes before each field but the first, so an empty field at the end still leaves
    // its comma and the number of positions stays right.
    for (int i = 0; i < campos.size(); ++i)
        b += (i ? "," : "") + campos[i];
    return b;
}

// A line of `n` positions, `fijos` set by position, the rest empty.
QByteArray posiciones(int n, const QMap<int, QByteArray>& fijos) {
    QList<QByteArray> c;
    // A position that is not in the map gives an empty field: four positions with 1 set to "2" and
    // 3 set to "x" make "2,,x,". A position above n would be dropped without notice.
    for (int i = 1; i <= n; ++i)
        c << fijos.value(i);
    return linea(c);
}

QString escribeFichero(const EmpresaPrueba& e, const QList<QByteArray>& lineas,
                       const char* fin = "\r\n") {
    QDir().mkpath(e.raiz() + "/tmp/Barnol");
    const QString ruta = e.raiz() + "/tmp/Barnol/exptldos.vs";
    QFile f(ruta);
    // The file is opened without text mode, so the line ends reach the disk exactly as passed in.
    if (!f.open(QIODevice::WriteOnly)) return {};
    for (const QByteArray& l : lineas)
        f.write(l + fin);
    return ruta;
}

QList<QByteArray> lineasCompletas() {
    // The order matters to the tests: the bad-line test cuts this list after its sixth entry and
    // puts its own line in seventh place.
    QList<QByteArray> l;
    // 2 agent
    l << posiciones(25, {{1, "2"},
                         {2, "ag1"},
                         {3, "agente uno"},
                         {20, "ag0"},
                         {21, "1.5"},
                         {22, "S"},
                         {23, "N"},
                         {24, "10"},
                         {25, "15"}});
    // 5 stock: ordinary, service, "@CONJU" skipped, "@CONJU " kept, "CIERRE" skipped
    l << "5,01,A1,ESTANTE 3,10,5,100,1,4,0,0,0,0,2.5,3.75,2.6,s";
    // Expected as a service, 'S', although the line ends in N: the text in the fourth field
    // decides it.
    l << "5,01,S1,MANO DE OBRA SERVICIOS,0,9,9,9,9,9,9,9,9,1,2,3,N";
    l << "5,@CONJU,A1,,0,1,1,1,1,1,1,1,1,1,1,1,N";
    // The blank after @CONJU is what saves this line from being skipped, and the code is then
    // stored without it. Its fourth field is SERVICIOS alone, and the article is still expected as
    // no service, 'N'.
    l << "5,@CONJU ,A2,SERVICIOS ,0,1,1,1,1,1,1,1,1,1,1,1,";
    l << "5,CIERRE,A1,,0,1,1,1,1,1,1,1,1,1,1,1,N";
    // 12 article
    l << "12,a1,tornillo \x90xtra,F1,ORDINA";
    // 17 headers: supplier in state N, internal
    l << posiciones(26, {{1, "17"},
                         {2, "\x02"},
                         {3, "N"},
                         {4, "P"},
                         {5, "p1"},
                         {6, "     5"},
                         {7, "01/02/24"},
                         {8, "a"},
                         {10, "02/02/24"},
                         {26, "121.5"}});
    // An internal document, byte 5, whose two letters F must both arrive as A; together with the
    // type that reads IAA.
    l << posiciones(26, {{1, "17"},
                         {2, "\x05"},
                         {3, "F"},
                         {4, "F"},
                         {5, "X"},
                         {6, "     6"},
                         {7, "03/02/24"},
                         {8, "A"}});
    // 22 people: customer (account, IBAN), customer with the entity alone, supplier, operator,
    // operator with "u" (skipped), carrier, bank
    l << posiciones(43, {{1, "22"},
                         {2, "\x01"},
                         {3, "c1"},
                         {4, "jos\x82 p\x90rez"},
                         {5, "fran\x87"
                             "ois \x22S.L.\x22"},
                         {6, "c/ mayor"},
                         {9, "28013"},
                         {12, "transportes"},
                         {15, "banco del file"},
                         {20, "2100"},
                         {21, "0418"},
                         {22, "45"},
                         {23, "0200051332"},
                         {27, "12.50xx"},
                         {28, " -3.5"},
                         {29, "abc"},
                         {34, "P30"},
                         {40, "1000"},
                         {42, "500"}});
    // Only the entity is given, without branch, control digits or account number, so there is
    // nothing to build an IBAN from.
    l << posiciones(
        43,
        {{1, "22"}, {2, "\x01"}, {3, "C2"}, {4, "SEGUNDO"}, {15, "BANCO FICHERO"}, {20, "2100"}});
    // The three discounts are different numbers, so a swap between their columns would show.
    l << posiciones(
        37, {{1, "22"}, {2, "\x02"}, {3, "p1"}, {4, "proveedor"}, {27, "1"}, {28, "2"}, {29, "3"}});
    l << "22,U,op1,operario uno,cat,dep,sec,jefe";
    // The sub-type letter is case-sensitive: the same line with a capital U is stored, this one is
    // not.
    l << "22,u,op2,operario dos,cat,dep,sec,jefe";
    // The code has nine characters and is expected back as TR1234, cut to six and in capitals.
    l << "22,\x08,tr1234567,transportes";
    l << posiciones(27, {{1, "22"},
                         {2, "\x09"},
                         {3, "b1"},
                         {4, "banco"},
                         {20, "2100"},
                         {21, "0418"},
                         {22, "45"},
                         {23, "0200051332"},
                         {27, "001"}});
    // 25 collection, 29 commission
    l << "25,C1,B1,A,     7,01/02/24,100,     1,01/03/24,100,P";
    l << "29,AG1,T1,A1,0,10,2,0,100,3";
    // 31 series: "VEN" skipped, "VENTAS" stored as "VE"
    l << "31,VEN,1,,,2,,,3";
    // The last counters test the cutting: "    45XYZ" has to come back as "    45", its first six
    // characters.
    l << posiciones(21, {{1, "31"},
                         {2, "VENTAS"},
                         {3, "     1"},
                         {6, "     2"},
                         {18, "    17"},
                         {19, "    45XYZ"},
                         {21, "    44"}});
    // 33 addresses: fiscal and delivery with the same keys
    l << "33,F,x,C1,D1,fiscal,raz,dom,pob,pro,28001,B1";
    l << "33,E,x,C1,D1,envio,raz,dom,pob,pro,28002,B2";
    // 35 discounts: a table (byte 255) and a customer
    l << "35,TABLA01X\xff,F1,0,100,5";
    // With no byte 255 at the end the second field is a customer code, so it goes into DtoCli and
    // not into DtoTab.
    l << "35,c1,F1,0,100,3";
    // 37 link, 43 register with both sides
    l << "37,Z,C1,A,     7,     1,01/02/24,F,P30,1,1";
    l << posiciones(37, {{1, "43"},
                         {2, "\x01"},
                         {3, "C1"},
                         {4, "700000"},
                         {6, "A"},
                         {7, "     7"},
                         {8, "01/02/24"},
                         {35, "121"}});
    // In sub-type 2 the account comes third and the code fourth, the other way round from sub-type
    // 1. Both rows must still end with C1 as the code and the 70000x number as the account.
    l << posiciones(37,
                    {{1, "43"}, {2, "\x02"}, {3, "700001"}, {4, "C1"}, {6, "A"}, {7, "     8"}});
    // 48 lines: "ALP" of a supplier, "a" movement of an internal line, "sv", "PRO"
    l << posiciones(31, {{1, "48"},
                         {2, "\x02"},
                         {3, "P"},
                         {4, "ALP"},
                         {5, "01"},
                         {6, "A1"},
                         {7, "01/02/24"},
                         {8, "sv"},
                         {9, "\x01"},
                         {10, "tornillo"},
                         {11, "2"},
                         {19, "P1"},
                         {22, "     5"},
                         {24, "A"}});
    // The movement is a single letter here and is expected back as "A " with a blank filling its
    // second place; the line type, byte 1 with two blanks, becomes plain "1".
    l << posiciones(31, {{1, "48"},
                         {2, "I"},
                         {3, "A"},
                         {4, "INI"},
                         {5, "01"},
                         {6, "A1"},
                         {7, "01/01/24"},
                         {8, "a"},
                         {9, "\x01  "},
                         {11, "10"}});
    l << posiciones(31, {{1, "48"},
                         {2, "\x01"},
                         {3, "P"},
                         {4, "PRO"},
                         {5, "01"},
                         {6, "A1"},
                         {7, "01/02/24"},
                         {8, "SF"},
                         {9, "\x03"}});
    // 54 tax type twice: the last one wins
    l << "54,ORDINA,iva general,18,4,0,0,0,0";
    // The trailing blank does not make this a different code, so it meets the row just before it
    // and replaces it. Other tables keep the first row instead, as the agents in lineasYDuplicados
    // do.
    l << "54,ORDINA ,iva general,21,5.2,1,2,3,4";
    // 57, 60, 63, 65, 71
    l << "57,A,     7,     1,P,C1,AG1,AG0,01/02/24,700,100,3,P,0,3";
    l << "60,P30,a treinta,30,0,0,S,1";
    l << "63,P,C1,     1,A,     7,01/02/24,01/03/24,121";
    l << "65,P1,A1,REF-1";
    l << "71,T1,A1,1.25";
    // 73 name tables
    l << "73,\x05,co,concepto";
    l << "73,\x06,02,segundo";
    l << "73,\x07,t1,tarifa";
    l << "73,T,tb,tabla";
    l << "73,C,ca,categoria";
    l << "73,R,rc,referencia";
    // No name table belongs to this sub-type. The line is passed over quietly: the import succeeds
    // and nothing is added to the list of omitted lines.
    l << "73,\x09,zz,desconocido";
    // 76 zone and family
    l << "76,\x03,z1,zona";
    l << "76,\x01,f1,familia,700,,,2,F0";
    return l;
}

} // namespace

class TestImportacionDOS : public QObject {
    Q_OBJECT
private slots:
    void conversiones() {
        // Reading takes the longest number at the start of the field and ignores what follows, so
        // a damaged tail costs only the tail.
        QCOMPARE(NumeroDOS("12.50xx"), 12.5);
        QCOMPARE(NumeroDOS(" -3.5"), -3.5);
        QCOMPARE(NumeroDOS(""), 0.0);
        QCOMPARE(NumeroDOS("abc"), 0.0);
        QCOMPARE(NumeroDOS("017"), 17.0);
        // The sign, the point and where reading stops.
        const struct {
            const char* campo;
            double valor;
        } numeros[] = {{"+5", 5.0},    {"\t 5.", 5.0}, {".25", 0.25}, {"-", 0.0},     {"+", 0.0},
                       {".", 0.0},     {"-.", 0.0},     {"1.2.3", 1.2}, {"1e5", 1.0},   {"- 4", 0.0},
                       {"0.1", 0.1},   {"-0.5x", -0.5}, {"12,5", 12.0}};
        // The values are compared with == on purpose, as they must be exact. Reading stops at the
        // first character that does not fit: "1e5" gives 1, "12,5" gives 12, and "- 4" gives 0
        // because a blank follows the sign.
        for (const auto& n : numeros)
            QVERIFY2(NumeroDOS(n.campo) == n.valor, n.campo);
        // A double ends near 1.8e308, so 400 nines don't fit; the result has to be 0 and not
        // infinity.
        QCOMPARE(NumeroDOS(QByteArray(400, '9')), 0.0); // past a double: nothing read
        // Byte 0x90 is a capital E with an acute accent in CP850 and loses its accent, while the
        // cedilla in the next check is kept.
        QCOMPARE(TextoDOS("\x90"), QString("E"));
        QCOMPARE(TextoDOS("\x87"), QString::fromUtf8("ç"));
        // The literal is split because the b would otherwise be read as part of the hexadecimal
        // escape. The control byte, the quote and the comma each turn into one blank, so the
        // length stays at five.
        QCOMPARE(TextoDOS("a\x07"
                          "b\x22,"),
                 QString("a b  "));
        QCOMPARE(TextoDOS("\xa4\xa5\xa6"), QString::fromUtf8("ñÑ "));
        LineaDOS l("22,a,,b");
        QList<QByteArray> cortes;
        // Six reads on a line of four fields: the empty third field counts as a field, and past
        // the end the last one is given again and again.
        for (int i = 0; i < 6; ++i)
            cortes << l.SiguienteCampoDOS();
        QCOMPARE(cortes, QList<QByteArray>({"22", "a", "", "b", "b", "b"}));
    }

    // One line of every record type and sub-type into an emptied company.
    void ficheroCompleto() {
        EmpresaPrueba e;
        // The customer checks need this entity for the bank's name and SWIFT code. An error while
        // adding it is let pass, as when the row is already on file.
        try {
            db::AnadeFila(
                ses().rsEntidades.database(), "Entidades",
                {{"EntCod", "2100"}, {"EntNom", "CAIXABANK"}, {"EntSWIFT", "CAIXESBBXXX"}});
        } catch (const dao::DaoError&) {
        }
        const QString ruta = escribeFichero(e, lineasCompletas());
        QCOMPARE(FicheroExportacionDOS(), ruta);
        const ResultadoImportacionDOS r = ImportaFicheroDOS(FicheroExportacionDOS());
        QVERIFY2(r.hecho, qPrintable(r.error));
        // The company has to be open again after the import, since all the checks below read it.
        QVERIFY(ses().dbEmpresa.isOpen());
        // Lines that are skipped on purpose are counted too, so the total is that of the whole
        // file.
        QCOMPARE(r.lineas, qint64(lineasCompletas().size()));
        // The demo company's own rows are gone.
        QCOMPARE(num("SELECT COUNT(*) FROM Clientes WHERE CliCod = 'CLI001'"), 0.0);

        QCOMPARE(texto("SELECT AgeNom FROM Agentes WHERE AgeCod = 'AG1'"), QString("AGENTE UNO"));
        QCOMPARE(texto("SELECT AgeSup FROM Agentes WHERE AgeCod = 'AG1'"), QString("AG0"));
        QCOMPARE(num("SELECT AgeRet FROM Agentes WHERE AgeCod = 'AG1'"), 15.0);

        // Three of the five stock lines remain: A1, S1 and A2. Were "@CONJU" or "CIERRE" stored as
        // well, the queries on A1 below could meet the wrong row.
        QCOMPARE(num("SELECT COUNT(*) FROM Almacen"), 3.0);
        QCOMPARE(texto("SELECT AlmUbi FROM Almacen WHERE AlmArt = 'A1'"), QString("ESTANTE 3"));
        QCOMPARE(num("SELECT AlmIva FROM Almacen WHERE AlmArt = 'A1'"), 1.0);
        QCOMPARE(num("SELECT AlmPreM FROM Almacen WHERE AlmArt = 'A1'"), 2.5);
        QCOMPARE(texto("SELECT AlmSer FROM Almacen WHERE AlmArt = 'S1'"), QString("S"));
        QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmArt = 'S1'"), 0.0);
        QCOMPARE(num("SELECT AlmSRes FROM Almacen WHERE AlmArt = 'S1'"), 9.0);
        QCOMPARE(num("SELECT AlmCon FROM Almacen WHERE AlmArt = 'S1'"), 0.0);
        QCOMPARE(texto("SELECT AlmSer FROM Almacen WHERE AlmArt = 'A2'"), QString("N"));
        QCOMPARE(texto("SELECT AlmUbi FROM Almacen WHERE AlmArt = 'A2'"), QString("SERVICIOS"));
        QCOMPARE(texto("SELECT AlmCod FROM Almacen WHERE AlmArt = 'A2'"), QString("@CONJU"));

        QCOMPARE(texto("SELECT ArtNom FROM Articulo WHERE ArtCod = 'A1'"),
                 QString("TORNILLO EXTRA"));

        // The three columns are joined to check them in one go, as type, state and class. The
        // state N of the file arrives as P.
        QCOMPARE(texto("SELECT CabTip & CabEst & CabDef FROM Cabece WHERE CabNum = '     5'"),
                 QString("PPP"));
        QCOMPARE(texto("SELECT CabPer FROM Cabece WHERE CabNum = '     5'"), QString("P1"));
        QCOMPARE(valor("SELECT CabPre FROM Cabece WHERE CabNum = '     5'").toDate(),
                 QDate(2024, 2, 2));
        QCOMPARE(num("SELECT CabTot FROM Cabece WHERE CabNum = '     5'"), 121.5);
        QCOMPARE(texto("SELECT CabTip & CabEst & CabDef FROM Cabece WHERE CabNum = '     6'"),
                 QString("IAA"));

        // Customer: code as written, DOS letters, cut carrier, discounts 1, 3, 2, IBAN and bank.
        QCOMPARE(texto("SELECT CliCod FROM Clientes WHERE CliNom LIKE 'JOS*'"), QString("c1"));
        // The accented letters of the file, in small and capital form, both end as a plain capital
        // E.
        QCOMPARE(texto("SELECT CliNom FROM Clientes WHERE CliCod = 'c1'"),
                 QString("JOSe PEREZ").toUpper());
        // This column keeps its small letters and its cedilla, unlike the name. The opening quote
        // becomes a blank next to the one already there, hence the two blanks, and the one left by
        // the closing quote is gone.
        QCOMPARE(texto("SELECT CliRaz FROM Clientes WHERE CliCod = 'c1'"),
                 QString::fromUtf8("françois  S.L."));
        QCOMPARE(texto("SELECT CliTra FROM Clientes WHERE CliCod = 'c1'"), QString("TRANSP"));
        QCOMPARE(num("SELECT CliDto1 FROM Clientes WHERE CliCod = 'c1'"), 12.5);
        // For a customer the second discount in the file goes to CliDto3 and the third to CliDto2,
        // which is 0 here because "abc" holds no number.
        QCOMPARE(num("SELECT CliDto3 FROM Clientes WHERE CliCod = 'c1'"), -3.5);
        QCOMPARE(num("SELECT CliDto2 FROM Clientes WHERE CliCod = 'c1'"), 0.0);
        // The check digits 91 are not in the file: they are worked out from the entity, branch,
        // control digits and account number.
        QCOMPARE(texto("SELECT CliIBAN FROM Clientes WHERE CliCod = 'c1'"),
                 QString("ES9121000418450200051332"));
        // The name comes from the entity row added at the start and replaces the one in the file,
        // which stays only when no account can be built, as for C2.
        QCOMPARE(texto("SELECT CliNomBan FROM Clientes WHERE CliCod = 'c1'"), QString("CAIXABANK"));
        QCOMPARE(texto("SELECT CliSWIFT FROM Clientes WHERE CliCod = 'c1'"),
                 QString("CAIXESBBXXX"));
        QCOMPARE(texto("SELECT CliNPais FROM Clientes WHERE CliCod = 'c1'"),
                 QString::fromUtf8("ES ESPAÑA"));
        // Neither this date nor the country above is in the sample line; the import supplies them.
        QCOMPARE(valor("SELECT CliFechaMandato FROM Clientes WHERE CliCod = 'c1'").toDate(),
                 QDate(2009, 10, 31));
        QCOMPARE(num("SELECT CliRie1C FROM Clientes WHERE CliCod = 'c1'"), 500.0);
        // The entity alone makes no account and no IBAN; the bank's name stays.
        QCOMPARE(texto("SELECT CliIBAN FROM Clientes WHERE CliCod = 'C2'"), QString());
        QCOMPARE(texto("SELECT CliNomBan FROM Clientes WHERE CliCod = 'C2'"),
                 QString("BANCO FICHERO"));

        // A supplier's discounts keep the order of the file, so the third stays third, unlike a
        // customer's.
        QCOMPARE(num("SELECT ProDto3 FROM Prove WHERE ProCod = 'P1'"), 3.0);
        QCOMPARE(texto("SELECT OpeNom FROM Operario WHERE OpeCod = 'OP1'"),
                 QString("OPERARIO UNO"));
        QCOMPARE(num("SELECT COUNT(*) FROM Operario"), 1.0);
        QCOMPARE(texto("SELECT TrasCod FROM Traspo"), QString("TR1234"));
        QCOMPARE(texto("SELECT BanIBAN FROM Bancos WHERE BanCod = 'B1'"),
                 QString("ES9121000418450200051332"));
        // The suffix is text and must keep its leading zeros. It sits in position 27, where a
        // customer's line has the first discount.
        QCOMPARE(texto("SELECT BanSuf FROM Bancos WHERE BanCod = 'B1'"), QString("001"));

        QCOMPARE(valor("SELECT CobVto FROM Cobros WHERE CobCli = 'C1'").toDate(),
                 QDate(2024, 3, 1));
        QCOMPARE(num("SELECT ComComI FROM Comision WHERE ComCod = 'AG1'"), 3.0);

        QCOMPARE(num("SELECT COUNT(*) FROM Series"), 1.0);
        QCOMPARE(texto("SELECT SerNom FROM Series WHERE SerCod = 'VE'"),
                 QString("NOMBRE DE LA SERIE VE"));
        QCOMPARE(texto("SELECT SerAlb FROM Series WHERE SerCod = 'VE'"), QString("    17"));
        QCOMPARE(texto("SELECT SerInt FROM Series WHERE SerCod = 'VE'"), QString("    45"));

        // The fiscal and the delivery line carry the same codes, and each has to reach its own
        // table without overwriting the other.
        QCOMPARE(texto("SELECT FisNom FROM Fiscal WHERE FisCli = 'C1'"), QString("FISCAL"));
        QCOMPARE(texto("SELECT EnvNom FROM Envios WHERE EnvCli = 'C1'"), QString("ENVIO"));
        QCOMPARE(texto("SELECT EnvTip FROM Envios WHERE EnvCli = 'C1'"), QString("C"));

        QCOMPARE(texto("SELECT DtoTab FROM DtoFam WHERE DtoDes = 5"), QString("TABLA0"));
        QCOMPARE(texto("SELECT DtoCli FROM DtoFam WHERE DtoDes = 5"), QString());
        // The code arrives in capitals here, while the customer's own row keeps c1 as the file has
        // it.
        QCOMPARE(texto("SELECT DtoCli FROM DtoFam WHERE DtoDes = 3"), QString("C1"));

        QCOMPARE(texto("SELECT EmiTip & EmiDef FROM EmiFac"), QString("CA"));
        QCOMPARE(
            texto("SELECT FacTip & '|' & FacCli & '|' & FacCta FROM Factu WHERE FacNum = '     7'"),
            QString("C|C1|700000"));
        QCOMPARE(
            texto("SELECT FacTip & '|' & FacCli & '|' & FacCta FROM Factu WHERE FacNum = '     8'"),
            QString("F|C1|700001"));

        // Four values change on the way: byte 2 becomes P, ALP becomes ALB, the class P becomes A,
        // and the movement is put in capitals.
        QCOMPARE(texto("SELECT HisTip & HisLin & HisDef & HisTMov & HisTLin FROM Histo WHERE "
                       "HisLin = 'ALB'"),
                 QString("PALBASV1"));
        QCOMPARE(
            texto(
                "SELECT HisTip & HisDef & HisTMov & '|' & HisTLin FROM Histo WHERE HisLin = 'INI'"),
            QString("IAA |1"));
        // The line has one date, and an opening line has to carry it in HisFec2 too.
        QCOMPARE(valor("SELECT HisFec2 FROM Histo WHERE HisLin = 'INI'").toDate(),
                 QDate(2024, 1, 1));
        // The same class letter P that became A on the ALP line becomes E on a PRO line.
        QCOMPARE(texto("SELECT HisDef & HisTLin FROM Histo WHERE HisLin = 'PRO'"), QString("E3"));

        QCOMPARE(num("SELECT COUNT(*) FROM Iva"), 1.0);
        QCOMPARE(num("SELECT IvaPor FROM Iva WHERE IvaCod = 'ORDINA'"), 21.0);
        QCOMPARE(num("SELECT IvaCuoR FROM Iva WHERE IvaCod = 'ORDINA'"), 4.0);

        QCOMPARE(texto("SELECT LiqASup FROM Liquida"), QString("AG0"));
        QCOMPARE(texto("SELECT PagTip & PagMes FROM Pagos WHERE PagCod = 'P30'"), QString("1M"));
        QCOMPARE(texto("SELECT RecEst FROM Recibos"), QString("P"));
        QCOMPARE(texto("SELECT RefRef FROM RefPro"), QString("REF-1"));
        QCOMPARE(num("SELECT TarPre FROM Tarifas"), 1.25);
        for (const char* t : {"NomCon", "NomAlm", "NomTar", "NomTab", "NomCat", "NomRef"})
            QCOMPARE(num(QString("SELECT COUNT(*) FROM ") + t), 1.0);
        QCOMPARE(texto("SELECT NTabNom FROM NomTab"), QString("TABLA"));
        QCOMPARE(texto("SELECT ZonNom FROM Zonas"), QString("ZONA"));
        QCOMPARE(texto("SELECT FamSup FROM Familias WHERE FamCod = 'F1'"), QString("F0"));
        QVERIFY2(r.omitidos.isEmpty(), qPrintable(r.omitidos.join('\n')));
        // The import must not leave this file behind beside the company's database.
        QVERIFY(
            !QFile::exists(QFileInfo(ses().RutaBaseEmpresa).dir().filePath("gesvornw.dos.mdb")));
    }

    // A bad due date at line 7: the whole file is refused, the message names line 7 and CobVto,
    // and the company is as it was. An unknown record type the same.
    void lineaMalaNoCambiaNada() {
        EmpresaPrueba e;
        const QByteArray antes = huella();
        // The six good lines in front matter: they have been read by the time the bad one is met,
        // and none of them may remain in the company.
        QList<QByteArray> l = lineasCompletas().mid(0, 6);
        // 31 February passes as digits and slashes but is no date. The other fields are good, so
        // the message has to name CobVto and no other field.
        l << "25,C1,B1,A,     7,01/02/24,100,     1,31/02/24,100,P";
        escribeFichero(e, l + lineasCompletas().mid(6));
        ResultadoImportacionDOS r = ImportaFicheroDOS(FicheroExportacionDOS());
        QVERIFY(!r.hecho);
        QVERIFY2(r.error.contains("Línea 7, campo CobVto, valor «31/02/24»: fecha incorrecta"),
                 qPrintable(r.error));
        // Comparing all the tables, and not just Cobros, shows that the good lines before and
        // after were not kept either.
        QCOMPARE(huella(), antes);
        QVERIFY(ses().dbEmpresa.isOpen());

        // The unknown type stands between two good agents, so neither of them may be stored.
        escribeFichero(e, {"2,AG1,UNO", "99,X", "2,AG2,DOS"});
        r = ImportaFicheroDOS(FicheroExportacionDOS());
        QVERIFY(!r.hecho);
        QVERIFY2(r.error.contains("Línea 2") && r.error.contains("Tipo de Registro desconocido"),
                 qPrintable(r.error));
        QCOMPARE(huella(), antes);

        QFile::remove(FicheroExportacionDOS());
        r = ImportaFicheroDOS(FicheroExportacionDOS());
        // A missing file has its own flag, so a caller can tell it from a file that was refused.
        QVERIFY(!r.hecho && r.sinFichero);
        QCOMPARE(huella(), antes);
    }

    // Every line counts, with CR LF, a lone CR or no end at all on the last line; a duplicate
    // key keeps the first row and is listed; a text too long for its field leaves its row out.
    void lineasYDuplicados() {
        EmpresaPrueba e;
        auto agente = [](const char* cod, const char* nom) {
            return posiciones(25, {{1, "2"}, {2, cod}, {3, nom}});
        };
        // Both rounds import into the same company, and the counts stay the same because each
        // import replaces what the last one stored.
        for (const char* fin : {"\r\n", "\r"}) {
            escribeFichero(e,
                           {agente("AG1", "UNO"), agente("AG2", "DOS"), agente("AG1", "REPETIDO"),
                            "76,\x03,z1,zona"},
                           fin);
            const ResultadoImportacionDOS r = ImportaFicheroDOS(FicheroExportacionDOS());
            QVERIFY2(r.hecho, qPrintable(r.error));
            QCOMPARE(r.lineas, qint64(4));
            // Of four lines three become rows: AG1, AG2 and the zone. The second AG1 is left out,
            // and r.lineas still counts it.
            QVERIFY2(r.registros == 3,
                     qPrintable(fin + QString::number(r.registros) + r.omitidos.join('\n')));
            QCOMPARE(num("SELECT COUNT(*) FROM Agentes"), 2.0);
            QCOMPARE(texto("SELECT AgeNom FROM Agentes WHERE AgeCod = 'AG1'"), QString("UNO"));
            QCOMPARE(r.omitidos.size(), 1);
            QVERIFY2(r.omitidos.first().startsWith("Línea 3 (Agentes)"),
                     qPrintable(r.omitidos.first()));
        }
        {
            // Written by hand because escribeFichero ends every line, and here the last one must
            // stop at its final field.
            QFile f(FicheroExportacionDOS());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(agente("AG1", "UNO") + "\r\n" + agente("AG2", "DOS") + "\r\n" +
                    agente("AG3", "TRES"));
        }
        ResultadoImportacionDOS r = ImportaFicheroDOS(FicheroExportacionDOS());
        QVERIFY(r.hecho);
        QCOMPARE(num("SELECT COUNT(*) FROM Agentes"), 3.0);

        escribeFichero(e,
                       {agente("AG1", "UNO"), "22,\x01,C1,NOMBRE,,,,,,,,,,,,,,,,,,,,,,,,,,SS,1"});
        // A text that is too long loses only its own row and the import still succeeds, while a
        // wrong date, as tested above, refuses the whole file.
        r = ImportaFicheroDOS(FicheroExportacionDOS());
        QVERIFY2(r.hecho, qPrintable(r.error));
        QCOMPARE(num("SELECT COUNT(*) FROM Clientes"), 0.0);
        QCOMPARE(r.omitidos.size(), 1);
        QVERIFY2(r.omitidos.first().contains("campo CliFac"), qPrintable(r.omitidos.first()));
    }
};

QTEST_MAIN(TestImportacionDOS)
#include "test_importacion_dos.moc"
