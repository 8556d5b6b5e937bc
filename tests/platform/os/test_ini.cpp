/*
 * Checks the two ways of handling ini files: the Ini class, which reads sections and keys and
 * writes them back, and the line functions leeLineas, valorPorPrefijo and anadeLinea, which treat
 * the file as plain lines. Tests write exact bytes with writeAll, act through the API and compare
 * what readAll finds on disk, so line ends and the one-byte encoding of accented letters are
 * checked as well. The two ways differ in their rules: Ini ignores case and takes the first
 * duplicate, while the prefix search respects case and takes the last match.
 */
#include "platform/os/Ini.h"

#include <QtTest>

using namespace os;

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so comparisons against
// empty data need a separate check that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: on failure the test is marked as failed, but its calling
// function carries on. The data is flushed when f goes out of scope, so it can be read on return.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace

class TestIni : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void readsWindowsFile()
    {
        const QString path = m_dir.filePath("a.ini");
        // The byte F1 is "ñ" in the Windows Latin encoding; as UTF-8 it would be invalid. The
        // blank after Datos is there to be trimmed, while those inside the quotes must survive.
        writeAll(path, "; comentario\r\n[General]\r\nDirGes = C:\\Vorn\\Datos \r\nA\xF1o=2024\r\n"
                       "Nombre=\"  con blancos  \"\r\n\r\n[Otra]\r\nclave=1\r\nClave=2\r\n");
        Ini ini(path);
        QCOMPARE(ini.value("general", "DIRGES"), QString("C:\\Vorn\\Datos"));
        QCOMPARE(ini.value("General", "año"), QString("2024"));
        QCOMPARE(ini.value("General", "Nombre"), QString("  con blancos  "));
        QCOMPARE(ini.value("Otra", "CLAVE"), QString("1"));  // the first of two wins
        QCOMPARE(ini.value("Otra", "falta", "def"), QString("def"));
        QCOMPARE(ini.value("Falta", "clave", "def"), QString("def"));
        QCOMPARE(ini.sections(), QStringList({"General", "Otra"}));
        QCOMPARE(ini.keys("GENERAL"), QStringList({"DirGes", "Año", "Nombre"}));
        QVERIFY(ini.contains("otra", "clave"));
        QVERIFY(!ini.contains("otra", "; comentario"));
    }

    void untouchedFileIsWrittenBackAsItWas()
    {
        const QString path = m_dir.filePath("b.ini");
        // This gathers what a rewrite could easily lose: a key before the first section, an
        // indented comment, unsorted keys, a blank line and a byte above 127.
        const QByteArray original = "; cabecera\r\nsuelta=1\r\n[S1]\r\nz=9\r\n  ; nota\r\nA=\xE9\r\n"
                                    "\r\n[S2]\r\nB=2\r\n";
        writeAll(path, original);
        Ini ini(path);
        QVERIFY(ini.save());
        QCOMPARE(readAll(path), original);
    }

    void editsKeepOrderSpellingAndUnknownKeys()
    {
        const QString path = m_dir.filePath("c.ini");
        writeAll(path, "[S1]\r\nZeta=1\r\nAlfa=2\r\n\r\n[S2]\r\nX=1\r\n");
        Ini ini(path);
        ini.setValue("s1", "ALFA", "nuevo valor");  // in place, spelling of the file kept
        ini.setValue("S1", "Nueva", "ñ");           // appended before the blank line
        ini.setValue("S3", "K", "v");               // new section at the end
        ini.remove("S2", "x");
        QVERIFY(ini.save());
        // The blank line still separates S1 from S2, and S2 keeps its header although its one key
        // has gone.
        QCOMPARE(readAll(path), QByteArray("[S1]\r\nZeta=1\r\nAlfa=nuevo valor\r\nNueva=\xF1\r\n"
                                           "\r\n[S2]\r\n[S3]\r\nK=v\r\n"));
        Ini again(path);
        QCOMPARE(again.value("S1", "nueva"), QString("ñ"));
        again.removeSection("s1");
        QCOMPARE(again.sections(), QStringList({"S2", "S3"}));
    }

    void valueWithLineBreakStaysOneLine()
    {
        Ini ini;
        ini.setValue("S", "k", "a\r\nb=c");
        ini.setValue("S", "j", "1");
        // CR and LF each become a blank, hence two of them between "a" and "b". Written as they
        // came, they would have added a key named b.
        QCOMPARE(ini.value("S", "k"), QString("a  b=c"));
        QCOMPARE(ini.keys("S"), QStringList({"k", "j"}));
    }

    // Names that would add keys or sections of their own are refused and change nothing.
    void namesThatWouldChangeTheFileAreRefused()
    {
        Ini ini;
        QVERIFY(ini.setValue("Datos", "Ruta", "C:\\Datos"));
        const QString before = ini.toText();
        const QList<QPair<QString, QString>> bad = {
            {"Datos", "k\nClaveAcceso=x"}, {"Datos", "k\r[Otra]"}, {"Datos", "a=b"},
            {"Datos", "[Otra]"}, {"Datos", " ;comentario"}, {"Datos", ""}, {"Datos", "  "},
            {"Datos]\nClave=1\n[X", "k"}, {"Otra\n", "k"}, {"[Otra", "k"}, {"Otra]", "k"},
            {"Datos", QString("a") + QChar(0) + "b"}};
        for (const auto& [section, key] : bad) {
            // setValue and validName must agree on each pair, so that a caller can check names
            // beforehand and get the same answer.
            QVERIFY2(!ini.setValue(section, key, "1"), qPrintable(section + "/" + key));
            QVERIFY2(!Ini::validName(section, key), qPrintable(section + "/" + key));
        }
        QCOMPARE(ini.toText(), before);
        QCOMPARE(ini.sections(), QStringList{"Datos"});
        // Ordinary names are fine, blanks around them too.
        QVERIFY(ini.setValue(" Datos ", " Clave Acceso ", "x"));
        QCOMPARE(ini.value("Datos", "Clave Acceso"), QString("x"));
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ini");
        QVERIFY(!Ini::escribe(path, "S", "k=v", "1"));
        QVERIFY(!QFile::exists(path));
    }

    void missingAndUnwritableFiles()
    {
        Ini ini;
        // The load fails, but the path is remembered: the save() below has no other source for it.
        QVERIFY(!ini.load(m_dir.filePath("no/existe.ini")));
        QVERIFY(ini.sections().isEmpty());
        // Saving creates the folder.
        ini.setValue("S", "k", "v");
        QVERIFY(ini.save());
        QCOMPARE(Ini::lee(m_dir.filePath("no/existe.ini"), "s", "K"), QString("v"));
        QVERIFY(Ini::escribe(m_dir.filePath("no/existe.ini"), "S", "k", "w"));
        QCOMPARE(Ini::lee(m_dir.filePath("no/existe.ini"), "S", "k"), QString("w"));
        // A path whose folder is a file cannot be written.
        writeAll(m_dir.filePath("fichero"), "x");
        Ini bad;
        bad.setValue("S", "k", "v");
        QVERIFY(!bad.saveAs(m_dir.filePath("fichero/dentro.ini")));
    }

    void filesWithoutSections()
    {
        const QString path = m_dir.filePath("VornSoft.ini");
        writeAll(path, "DirGes=/datos/gestion\r\nDirProgGes=/opt/telvar\r\n");
        Ini ini(path);
        // The empty section name stands for the keys before any header. A key added there goes to
        // the end of this file without a header being written.
        QCOMPARE(ini.value("", "dirges"), QString("/datos/gestion"));
        QCOMPARE(ini.keys(""), QStringList({"DirGes", "DirProgGes"}));
        ini.setValue("", "DirCon", "/conta");
        QVERIFY(ini.save());
        QCOMPARE(readAll(path),
                 QByteArray("DirGes=/datos/gestion\r\nDirProgGes=/opt/telvar\r\nDirCon=/conta\r\n"));
    }

    void lineReading()
    {
        const QString path = m_dir.filePath("lineas.ini");
        // The lines end in CRLF, LF, CR, CRLF and nothing at all, and must still count as five.
        writeAll(path, "DirGes=/a\r\ndirges=/minusculas\nDirGesOtro=/b=c\rDirCon=/x\r\nDirDatAna=/y");
        QVERIFY(ficheroConDatos(path));
        bool ok = false;
        const QStringList lines = leeLineas(path, &ok);
        QVERIFY(ok);
        QCOMPARE(lines.size(), 5);
        bool found = false;
        // Prefix match, case as written, the last matching line wins, value after the first '='.
        QCOMPARE(valorPorPrefijo(lines, "DirGes", &found), QString("/b=c"));
        QVERIFY(found);
        QCOMPARE(valorPorPrefijo(lines, "DirDatAna"), QString("/y"));
        valorPorPrefijo(lines, "DirProgGes", &found);
        QVERIFY(!found);

        // Appending starts a new line when the file does not end with one, and adds one line.
        QVERIFY(anadeLinea(path, "DirProgGes=/opt/telvar"));
        QVERIFY(readAll(path).endsWith("DirDatAna=/y\r\nDirProgGes=/opt/telvar\r\n"));
        QVERIFY(anadeLinea(path, "DirGes=/año\r\nX=1"));
        // Here the line break is dropped, not turned into blanks as in Ini::setValue, so "/año"
        // and "X=1" run together. Two additions to the five lines make seven.
        QVERIFY(readAll(path).endsWith("\r\nDirGes=/a\xF1oX=1\r\n"));
        QCOMPARE(leeLineas(path).size(), 7);
    }

    void emptyAndMissingLineFiles()
    {
        const QString empty = m_dir.filePath("vacio.ini");
        writeAll(empty, "");
        QVERIFY(!ficheroConDatos(empty));
        QVERIFY(!ficheroConDatos(m_dir.filePath("falta.ini")));
        QVERIFY(!ficheroConDatos(m_dir.path()));
        bool ok = true;
        // ok starts as true, so the check below shows that a failed read sets it to false.
        QVERIFY(leeLineas(m_dir.filePath("falta.ini"), &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(anadeLinea(m_dir.filePath("nueva/VornSoft.ini"), "DirGes=/d"));
        QCOMPARE(readAll(m_dir.filePath("nueva/VornSoft.ini")), QByteArray("DirGes=/d\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestIni)
#include "test_ini.moc"
