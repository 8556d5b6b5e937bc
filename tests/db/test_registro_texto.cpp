// The comma record line: values by field type, the two clean-up rules, the reader's table and
// its problems, a round trip of every field of Cabece and Histo, and the file's bytes as an
// outside program reads them.

#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "db/RegistroTexto.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace db;

namespace {

// This is the session's own recordset, not a copy, so moving or editing it here also moves it for
// the code under test. The tests that use it create an EmpresaMotor first.
dao::Recordset& histo() {
    return db::sesion().rsHisto;
}
dao::Recordset& cabece() {
    return db::sesion().rsCabece;
}

// A Histo row in edit with `valores` by field name.
void nuevaLinea(const QVariantMap& valores) {
    // The row is left unsaved. The caller finishes it with update() when it needs a stored row, or
    // with cancelUpdate() once the values have been looked at.
    dao::Recordset& h = histo();
    h.addNew();
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) h.setValue(it.key(), it.value());
}

// Works on the current row, including one still in edit, so a test can change a field and see its
// text without saving.
QString valor(const char* campo, ReglaTexto regla = ReglaTexto::Blanqueo) {
    return ValorRegistroTexto(histo(), histo().fieldIndex(campo), regla);
}

// Reads one value into one field of a new Histo row.
QVariant lee(const char* campo, const QString& texto, bool* bien = nullptr,
             ProblemaRegistro* problema = nullptr) {
    dao::Recordset& h = histo();
    h.addNew();
    const int i = h.fieldIndex(campo);
    // LeeRegistroTexto takes the rest of the line by non-const reference, so it is given a copy of
    // the constant text.
    QString resto = texto;
    // The range runs from i up to but not including i + 1: one field.
    const bool ok = LeeRegistroTexto(h, resto, i, i + 1, problema);
    if (bien) *bien = ok;
    // Taken before cancelUpdate(), which discards the new row and its values.
    const QVariant v = h.value(i);
    h.cancelUpdate();
    return v;
}

}  // namespace

class TestRegistroTexto : public QObject {
    Q_OBJECT
private slots:
    void lineasDeDocumento();
    void valoresPorTipo();
    void reglasDeLimpieza();
    void lecturaPorTipo_data();
    void lecturaPorTipo();
    void problemasDeLectura();
    void camposSoloComprobados();
    void idaYVueltaDeCabeceYHisto();
    void ficheroVistoDesdeFuera();
    void estructuraDelFichero_data();
    void estructuraDelFichero();
};

void TestRegistroTexto::lineasDeDocumento() {
    EmpresaMotor e;
    nuevaLinea({{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", "C1"},
                {"HisDoc2", "     7"}, {"HisFec", QDate(2024, 3, 5)}, {"HisCan", 2.0},
                {"HisDes", "UNO"}});
    histo().update();
    // In DAO a row just added doesn't become the current one after update(), so the test has to
    // move to it before writing it out.
    histo().setBookmark(histo().lastModified());
    const QString l = GrabaRegistroTexto(histo(), ReglaTexto::Blanqueo);
    // The letter L takes the place of the counter; the C and A after it are HisTip and HisDef.
    QVERIFY(l.startsWith("L,C,A,"));
    // One value per field but the counter, each followed by a comma.
    QCOMPARE(l.count(','), 1 + histo().fieldCount() - 1);
    QVERIFY(l.endsWith(",N,"));
    // With false as the last argument the line begins with the row's counter instead of the
    // letter.
    const QString t = GrabaRegistroTexto(histo(), ReglaTexto::Blanqueo, false);
    QVERIFY(t.startsWith(histo()["IdHis"].toString() + ",C,A,"));

    e.alta("Cabece", {{"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"}, {"CabPer", "C1"},
                      {"CabNum", "     7"}, {"CabFec", QDate(2024, 3, 5)}, {"CabSer", "A"},
                      {"CabTot", 12.5}, {"CabBlo", true}});
    // The search also makes the new row the current one, which is the row GrabaRegistroTexto
    // writes.
    QVERIFY(engine::buscaIgual(cabece(), "CabCodNumKey", {"C", "A", "A", "C1", "     7"}));
    const QString c = GrabaRegistroTexto(cabece(), ReglaTexto::Blanqueo);
    // The first C marks the header line and the second is CabTip. 5 March 2024 is written
    // 05/03/24, the date left unset 00/00/00, unset numbers 0 and unset texts as nothing between
    // two commas. The final S is CabBlo.
    QCOMPARE(c, QString("C,C,A,A,C1,     7,05/03/24,A,,,,,,,,00/00/00,,,0,0,0,0,12.5,0,0,0,,,,S,"));
}

void TestRegistroTexto::valoresPorTipo() {
    EmpresaMotor e;
    // Numbers are expected in their shortest form with a point: 1234.5 stays as it is, -2.0 loses
    // its decimals and gives "-2", and 0.1 shows no binary rounding tail.
    nuevaLinea({{"HisPun", true}, {"HisCan", 1234.5}, {"HisPre", 0.0}, {"HisDto", -2.0},
                {"HisFec", QDate(2024, 3, 5)}, {"HisImp", 12.5}, {"HisMed", 0.1}});
    QCOMPARE(valor("HisPun"), QString("S"));
    QCOMPARE(valor("HisCan"), QString("1234.5"));
    QCOMPARE(valor("HisPre"), QString("0"));
    QCOMPARE(valor("HisDto"), QString("-2"));
    QCOMPARE(valor("HisImp"), QString("12.5"));
    QCOMPARE(valor("HisMed"), QString("0.1"));
    QCOMPARE(valor("HisFec"), QString("05/03/24"));
    histo().setValue("HisPun", false);
    // A null has no mark of its own in the line: a number gives 0, a date 00/00/00 and a Boolean
    // N. A null number therefore can't be told from a zero once written.
    histo().setValue("HisCan", QVariant());
    histo().setValue("HisFec", QVariant());
    QCOMPARE(valor("HisPun"), QString("N"));
    QCOMPARE(valor("HisCan"), QString("0"));
    QCOMPARE(valor("HisFec"), QString("00/00/00"));
    histo().setValue("HisPun", QVariant());
    QCOMPARE(valor("HisPun"), QString("N"));
    histo().cancelUpdate();
}

void TestRegistroTexto::reglasDeLimpieza() {
    EmpresaMotor e;
    // One value has a comma, one a CR LF and one both. Under Blanqueo the comma and the CR LF pair
    // each turn into a single blank, so the pair doesn't leave two.
    nuevaLinea({{"HisRef", "CAJA 1,5 KG"}, {"HisDes", "A\r\nB"}, {"HisMat", "X\r\nY,Z"}});
    QCOMPARE(valor("HisRef"), QString("CAJA 1 5 KG"));
    QCOMPARE(valor("HisDes"), QString("A B"));
    QCOMPARE(valor("HisMat"), QString("X Y Z"));
    // Under Punto the comma becomes a point, while a CR LF disappears without leaving a blank:
    // "A\r\nB" gives "AB".
    QCOMPARE(valor("HisRef", ReglaTexto::Punto), QString("CAJA 1.5 KG"));
    QCOMPARE(valor("HisDes", ReglaTexto::Punto), QString("AB"));
    // A lone CR never reaches the file; under the point rule a text keeps its lone LF.
    histo().setValue("HisRef", "A\rB\nC");
    // Both fields get the same text because Punto treats them differently: HisRef keeps the lone
    // LF and HisDes loses it. Under Blanqueo the two come out alike.
    histo().setValue("HisDes", "A\rB\nC");
    QCOMPARE(valor("HisRef"), QString("A B C"));
    QCOMPARE(valor("HisDes"), QString("A B C"));
    QCOMPARE(valor("HisRef", ReglaTexto::Punto), QString("AB\nC"));
    QCOMPARE(valor("HisDes", ReglaTexto::Punto), QString("ABC"));
    histo().cancelUpdate();
}

void TestRegistroTexto::lecturaPorTipo_data() {
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QVariant>("esperado");
    // The text has 11 characters and the field holds 10, so the 3 is lost. The Ó loses its accent,
    // and neither the º nor a blank at the end is left.
    QTest::newRow("texto de 10") << "HisPer" << QString::fromUtf8("CAMIÓN Nº 3") << QVariant("CAMION N");
    QTest::newRow("s minúscula") << "HisPun" << "s" << QVariant(true);
    // A letter such as Y reads as false; it isn't reported as a problem.
    QTest::newRow("otra letra") << "HisPun" << "Y" << QVariant(false);
    QTest::newRow("doble") << "HisCan" << "12.50" << QVariant(12.5);
    QTest::newRow("negativo") << "HisCan" << "-2" << QVariant(-2.0);
    QTest::newRow("fecha vacía") << "HisFec" << "00/00/00" << QVariant();
    QTest::newRow("fecha") << "HisFec" << "05/03/24" << QVariant(QDate(2024, 3, 5));
    QTest::newRow("siglo pasado") << "HisFec" << "05/03/95" << QVariant(QDate(1995, 3, 5));
    // Two-digit years change century between 29 and 30: 29 gives 2029, and 30 in the next row
    // gives 1930.
    QTest::newRow("último año de este siglo") << "HisFec" << "31/12/29" << QVariant(QDate(2029, 12, 31));
    QTest::newRow("primero del pasado") << "HisFec" << "01/01/30" << QVariant(QDate(1930, 1, 1));
    // 2000 was a leap year, whatever century a two-digit year is first read in.
    QTest::newRow("29 de febrero de 2000") << "HisFec" << "29/02/00" << QVariant(QDate(2000, 2, 29));
    // A memo keeps its accent and the blank before the comma, unlike the text field in the first
    // row, which loses both.
    QTest::newRow("memo con blancos") << "HisDes" << QString::fromUtf8("Ó ,") << QVariant(QString::fromUtf8("Ó "));
    // The last value of a line may lack its comma; it then runs to the end of the text.
    QTest::newRow("sin coma final") << "HisRef" << "REF9" << QVariant("REF9");
}

void TestRegistroTexto::lecturaPorTipo() {
    QFETCH(QString, campo);
    QFETCH(QString, texto);
    QFETCH(QVariant, esperado);
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    bool bien = false;
    // The temporary made by toLatin1() lives until the end of this statement, so the pointer stays
    // valid for the whole call to lee().
    const QVariant v = lee(campo.toLatin1().constData(), texto, &bien);
    QVERIFY(bien);
    // Tested first, because a null expected value has no type by which to choose one of the
    // branches below.
    if (esperado.isNull()) {
        QVERIFY(v.isNull());
    } else if (esperado.typeId() == QMetaType::QDate) {
        // The field gives back a date with a time, so only the day is compared.
        QCOMPARE(v.toDateTime().date(), esperado.toDate());
    } else if (esperado.typeId() == QMetaType::Double) {
        QCOMPARE(v.toDouble(), esperado.toDouble());
    } else if (esperado.typeId() == QMetaType::Bool) {
        QCOMPARE(v.toBool(), esperado.toBool());
    } else {
        QCOMPARE(v.toString(), esperado.toString());
    }
    QCOMPARE(cajas.count(), 0); // the reader never shows a box
}

void TestRegistroTexto::problemasDeLectura() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    struct Caso {
        const char* campo;
        QString texto;
        const char* motivo;
    };
    // Some of these look right at first sight: "1e999" is written like a number but exceeds a
    // double, 31/02/24 has the right shape but is no day of the calendar, and 2001 had no 29
    // February. "5/3/24" fails because day and month need two digits.
    const QList<Caso> casos = {{"HisCan", "--2", "número incorrecto"},
                               {"HisCan", "1e999", "número incorrecto"},
                               {"HisCan", "", "número incorrecto"},
                               {"HisCan", "nan", "número incorrecto"},
                               {"HisFec", "31/02/24", "fecha incorrecta"},
                               {"HisFec", "5/3/24", "fecha incorrecta"},
                               {"HisFec", "29/02/01", "fecha incorrecta"},
                               {"HisFec", "01/13/24", "fecha incorrecta"},
                               {"HisFec", "00/01/24", "fecha incorrecta"},
                               {"HisFec", "0a/01/24", "fecha incorrecta"},
                               {"HisFec", "01-01-24", "fecha incorrecta"}};
    for (const Caso& c : casos) {
        ProblemaRegistro p;
        bool bien = true;
        // The added comma closes the value, so the empty case tests an empty number and not a
        // missing one.
        lee(c.campo, c.texto + ",", &bien, &p);
        QVERIFY2(!bien, qPrintable(c.texto));
        QCOMPARE(p.campo, QString(c.campo));
        // The problem must give back the text as it came in the line, so the user can find it
        // there.
        QCOMPARE(p.valor, c.texto);
        QVERIFY2(p.motivo.contains(QString::fromUtf8(c.motivo)), qPrintable(p.texto()));
    }
    // A cut line: fewer values than the fields read.
    dao::Recordset& h = histo();
    h.addNew();
    // Two values for a range that runs from field 1 to the last: the reader has to refuse the line
    // instead of leaving the other fields unread.
    QString resto = "C,A,";
    ProblemaRegistro p;
    QVERIFY(!LeeRegistroTexto(h, resto, 1, h.fieldCount(), &p));
    QVERIFY(p.motivo.contains("cortada"));
    // Table files read an empty number as 0 and may be short.
    resto = "C,A,";
    // The same short line is accepted with these options. It is assigned again above because the
    // earlier call received it by reference and may have used it up.
    OpcionesLectura op;
    op.exigeTodos = false;
    op.numeroVacioEsCero = true;
    QVERIFY(LeeRegistroTexto(h, resto, 1, h.fieldCount(), &p, op));
    QCOMPARE(h["HisCan"].toDouble(), 0.0);
    h.cancelUpdate();
    QCOMPARE(cajas.count(), 0);
}

// Fields the caller fills itself after reading: a bad value is still refused naming the
// field, a good one leaves the field as the new row has it.
void TestRegistroTexto::camposSoloComprobados() {
    EmpresaMotor e;
    dao::Recordset& h = histo();
    struct Caso {
        const char* campo;
        QString texto;
        const char* motivo; // null: accepted
    };
    const QList<Caso> casos = {{"HisCan", "1e999", "número incorrecto"},
                               {"HisCan", "--2", "número incorrecto"},
                               {"HisFec", "31/02/24", "fecha incorrecta"},
                               {"HisFec", "0a/01/24", "fecha incorrecta"},
                               {"HisCan", "12.5", nullptr},
                               {"HisFec", "05/03/24", nullptr},
                               {"HisFec", "00/00/00", nullptr},
                               {"HisRef", QString::fromUtf8("CAMIÓN"), nullptr},
                               {"HisDes", "A", nullptr},
                               {"HisPun", "S", nullptr}};
    for (const Caso& c : casos) {
        h.addNew();
        const int i = h.fieldIndex(c.campo);
        // Taken before reading, since an accepted value must leave the field exactly as addNew()
        // had it.
        const QVariant inicial = h.value(i);
        // One mark per field, at the field's own index; only the field under test is marked as
        // checked but not stored.
        std::vector<char> propios(size_t(h.fieldCount()), 0);
        propios[size_t(i)] = 1;
        OpcionesLectura op;
        // The option holds a pointer, so the vector must live until the reader returns.
        op.soloComprobar = &propios;
        // The field after it is read and stored as usual.
        const int siguiente = i + 1 < h.fieldCount() ? i + 1 : i;
        QString resto = c.texto + ",";
        // The second value is written from this same new row, so it has a form the reader accepts
        // and a refusal points to the field under test. When that field is the last one there is
        // no second value.
        if (siguiente != i) resto += ValorRegistroTexto(h, siguiente, ReglaTexto::Punto) + ",";
        ProblemaRegistro p;
        const bool bien = LeeRegistroTexto(h, resto, i, siguiente + 1, &p, op);
        if (c.motivo) {
            QVERIFY2(!bien, qPrintable(c.texto));
            QCOMPARE(p.campo, QString(c.campo));
            QVERIFY2(p.motivo.contains(QString::fromUtf8(c.motivo)), qPrintable(p.texto()));
        } else {
            QVERIFY2(bien, qPrintable(p.texto()));
            QCOMPARE(h.value(i), inicial);
        }
        h.cancelUpdate();
    }
    // Stored as usual without the option.
    QCOMPARE(lee("HisCan", "12.5,").toDouble(), 12.5);
}

void TestRegistroTexto::idaYVueltaDeCabeceYHisto() {
    EmpresaMotor e;
    // Every field of both tables with a value its line can carry unchanged.
    for (dao::Recordset* rs : {&cabece(), &histo()}) {
        rs->addNew();
        // Starts at 1 because field 0 is the counter, which the database fills in.
        for (int i = 1; i < rs->fieldCount(); ++i) {
            const dao::FieldDef& d = rs->fieldDef(i);
            switch (d.type) {
            case dao::FieldType::Boolean: rs->setValue(i, i % 2 == 0); break;
            // Field 6, for example, gets 102 days after 1 January 2024, that is 12 April. A value
            // per field shows up a line whose fields have shifted.
            case dao::FieldType::Date: rs->setValue(i, QDateTime(QDate(2024, 1, 1).addDays(i * 17), QTime())); break;
            case dao::FieldType::Text:
                // Cut to the size of the field, so that no difference comes from the reader
                // shortening it. The ñ has to survive, although other accented letters in a text
                // field lose their accent.
                rs->setValue(i, QString::fromUtf8("añ%1").arg(i).left(d.effectiveSize()));
                break;
            // The one type that doesn't come back equal under Punto: the comma returns as a point
            // and the CR LF is gone, while the accent and the final blanks stay.
            case dao::FieldType::Memo: rs->setValue(i, QString::fromUtf8("Línea, una\r\notra  ")); break;
            // The factor goes through 0, 1 and -1: field 3 gets about -3000.4583, field 4 gets 0
            // and field 5 about 5000.4583. The third makes an endless fraction, so the line must
            // carry enough digits to give back the same double.
            default: rs->setValue(i, (i % 3 - 1) * (i * 1000.125 + 1.0 / 3)); break;
            }
        }
        rs->update();
        rs->setBookmark(rs->lastModified());
        // Read from the stored row and not from the values set above, so any conversion made when
        // saving doesn't count as a difference of the line.
        const QVariantList antes = rs->values();
        const QString linea = GrabaRegistroTexto(*rs, ReglaTexto::Punto);
        QCOMPARE(linea.left(2), rs == &cabece() ? QString("C,") : QString("L,"));
        // Drops the letter and its comma, because the reader starts at field 1 and would take the
        // letter as that field's value.
        QString resto = linea.mid(2);
        rs->addNew();
        ProblemaRegistro p;
        QVERIFY2(LeeRegistroTexto(*rs, resto, 1, rs->fieldCount(), &p), qPrintable(p.texto()));
        for (int i = 1; i < rs->fieldCount(); ++i) {
            const dao::FieldDef& d = rs->fieldDef(i);
            const QVariant v = rs->value(i);
            if (d.type == dao::FieldType::Memo)
                QCOMPARE(v.toString(), QString::fromUtf8("Línea. unaotra  "));
            else if (d.type == dao::FieldType::Date)
                QCOMPARE(v.toDateTime(), antes[i].toDateTime());
            else if (d.type == dao::FieldType::Double || d.type == dao::FieldType::Single ||
                     d.type == dao::FieldType::Long || d.type == dao::FieldType::Integer)
                QVERIFY2(v.toDouble() == antes[i].toDouble(), qPrintable(d.name));
            else
                QCOMPARE(v.toString(), antes[i].toString());
        }
        rs->cancelUpdate();
    }
}

void TestRegistroTexto::ficheroVistoDesdeFuera() {
    if (QStandardPaths::findExecutable("iconv").isEmpty()) QSKIP("iconv is not installed");
    QTemporaryDir dir;
    const QString ruta = dir.filePath("CboAlba.@@@");
    const QStringList lineas = {QString::fromUtf8("C,ÑANDÚ S.A.,Camión º3,12.5,"),
                                QString::fromUtf8("L,árbol €,05/03/24,")};
    // The result is written as it is, in binary mode, so the CR LF and the character codes checked
    // below are the ones an outside program finds on disk.
    const QByteArray bytes = TextoFicheroTraspaso(lineas);
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing writes out what is still buffered; iconv opens the file by its name further down.
    f.close();
    // One byte per character, every line ended by CR LF.
    QCOMPARE(bytes.size(), lineas[0].size() + lineas[1].size() + 4);
    QCOMPARE(bytes.count("\r\n"), 2);
    QVERIFY(bytes.endsWith("\r\n"));
    QVERIFY(bytes.contains('\xD1')); // Ñ in Windows-1252
    // The euro sign is 0x80 in Windows-1252 and doesn't exist in Latin-1, so this tells the two
    // encodings apart, which the Ñ can't do.
    QVERIFY(bytes.contains('\x80')); // €
    QProcess iconv;
    // The arguments go to the program as a list, without a shell, so the path needs no quoting.
    iconv.start("iconv", {"-f", "WINDOWS-1252", "-t", "UTF-8", ruta});
    QVERIFY(iconv.waitForFinished(10000));
    QCOMPARE(iconv.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(iconv.readAllStandardOutput()),
             lineas[0] + "\r\n" + lineas[1] + "\r\n");
}

void TestRegistroTexto::estructuraDelFichero_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("documentos");  // -1: unreadable
    // Each C line opens a document and the L lines after it belong to it, so three lines make one
    // document here.
    QTest::newRow("uno") << QByteArray("C,a,\r\nL,b,\r\nL,c,\r\n") << 1;
    QTest::newRow("sin CR LF final") << QByteArray("C,a,\r\nL,b,") << 1;
    QTest::newRow("solo cabecera") << QByteArray("C,a,\r\n") << 1;
    QTest::newRow("dos") << QByteArray("C,a,\r\nL,b,\r\nC,c,\r\n") << 2;
    // An empty file is readable and holds no documents; it isn't a problem.
    QTest::newRow("vacío") << QByteArray() << 0;
    QTest::newRow("L antes de C") << QByteArray("L,b,\r\nC,a,\r\n") << -1;
    QTest::newRow("tipo desconocido") << QByteArray("C,a,\r\nX,b,\r\n") << -1;
    QTest::newRow("línea vacía") << QByteArray("C,a,\r\n\r\nL,b,\r\n") << -1;
    // A CR counts only as the first half of a CR LF. Anywhere else it makes the file unreadable,
    // also at the very end or before a proper CR LF, as in the next two rows.
    QTest::newRow("CR suelto") << QByteArray("C,a,\rL,b,\r\n") << -1;
    QTest::newRow("CR suelto al final") << QByteArray("C,a,\r\nL,b,\r") << -1;
    QTest::newRow("CR antes de CR LF") << QByteArray("C,a,\r\r\nL,b,\r\n") << -1;
    // A lone LF doesn't end a line: "C,a,\nL,b," is a single header line, and the L inside it
    // isn't taken as a line of its own.
    QTest::newRow("LF suelto dentro de la línea") << QByteArray("C,a,\nL,b,\r\nL,c,\r\n") << 1;
    QTest::newRow("sin prefijo") << QByteArray("Ca,\r\n") << -1;
    // A last line without CR LF is accepted in an earlier row, so it is the length, over
    // kLineaMaxima, that must cause the refusal.
    QTest::newRow("enorme") << (QByteArray("C,") + QByteArray(kLineaMaxima + 10, 'x')) << -1;
}

void TestRegistroTexto::estructuraDelFichero() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, documentos);
    QList<DocumentoFichero> docs;
    ProblemaRegistro p;
    const bool bien = LeeFicheroTraspaso(bytes, docs, &p);
    QCOMPARE(bien, documentos >= 0);
    // A refused file has to give a text and a line number, which counts from 1, so that 0 would
    // mean no line was named.
    if (bien) QCOMPARE(docs.size(), documentos);
    else QVERIFY(!p.texto().isEmpty() && p.linea > 0);
}

// The class with Q_OBJECT is declared in this same .cpp, so the code moc generates for it has to
// be included after it.
QTEST_MAIN(TestRegistroTexto)
#include "test_registro_texto.moc"
