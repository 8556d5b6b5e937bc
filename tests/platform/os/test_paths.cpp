/*
 * Checks how paths written in the Windows manner are resolved on disk: the root folder taken from
 * an environment variable, backslashes, look-up without regard to case, wildcards and the test for
 * simple names. The look-up tests build a small tree with touch() and compare the full path
 * returned, spelling included. They share one temporary folder, so each works in a subfolder of
 * its own.
 */
#include "platform/os/Paths.h"

#include <QtTest>

using namespace os;

namespace {

// Creates the parent folders as well, since QFile::open does not, and leaves an empty file.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

}  // namespace

class TestPaths : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void rootFromEnvironment()
    {
        const QByteArray saved = qgetenv(kVariableRaiz);
        qputenv(kVariableRaiz, m_dir.path().toUtf8());
        QCOMPARE(carpetaVorn(), m_dir.path() + "/Vorn");
        QCOMPARE(rutaIniVorn(), m_dir.path() + "/Vorn/VornSoft.ini");
        qunsetenv(kVariableRaiz);
        QCOMPARE(carpetaVorn(), QDir::homePath() + "/Vorn");
        // A variable that is set but empty counts as unset and falls back to the home folder.
        qputenv(kVariableRaiz, "");
        QCOMPARE(carpetaVorn(), QDir::homePath() + "/Vorn");
        // qgetenv returns a null array for an unset variable and an empty one for an empty
        // variable, so isNull restores the right state of the two.
        if (saved.isNull())
            qunsetenv(kVariableRaiz);
        else
            qputenv(kVariableRaiz, saved);
    }

    void backslashes()
    {
        QCOMPARE(aBarras("\\Reports\\LisCli.rpt"), QString("/Reports/LisCli.rpt"));
        // A double backslash gives one slash, and the one at the end is kept.
        QCOMPARE(aBarras("datos\\\\EMP1\\"), QString("datos/EMP1/"));
        QCOMPARE(aBarras("C:\\Vorn"), QString("C:/Vorn"));
        QCOMPARE(aBarras("/ya/bien"), QString("/ya/bien"));
    }

    void caseInsensitiveLookUp()
    {
        const QString base = m_dir.filePath("datos");
        touch(base + "/reports/FAC.RPT");
        touch(base + "/MODELOS/Normal.Fac");
        touch(base + "/Empresas.mdb");
        // The leading backslash does not make the name absolute: it is still looked up below base,
        // folder by folder, and comes back as spelled on disk.
        QCOMPARE(buscaRuta(base, "\\Reports\\Fac.rpt"), base + "/reports/FAC.RPT");
        QCOMPARE(buscaRuta(base, "modelos/normal.fac"), base + "/MODELOS/Normal.Fac");
        QCOMPARE(buscaRuta(base + "/", "empresas.mdb"), base + "/Empresas.mdb");
        QCOMPARE(buscaRutaExistente(base, "\\Reports\\"), base + "/reports");
        // What does not exist is kept as written, under the spelling that does exist.
        QCOMPARE(buscaRuta(base, "Reports\\Nuevo.rpt"), base + "/reports/Nuevo.rpt");
        QCOMPARE(buscaRuta(base, "EMP1\\gesvornw.mdb"), base + "/EMP1/gesvornw.mdb");
        QCOMPARE(buscaRutaExistente(base, "EMP1\\gesvornw.mdb"), QString());
        // A relative name never climbs out of its base.
        QCOMPARE(buscaRuta(base, "..\\secreto"), QString());
        QCOMPARE(buscaRuta(base, "reports/../../x"), QString());
        QCOMPARE(buscaRuta(base, ""), base);
    }

    void exactSpellingWins()
    {
        const QString base = m_dir.filePath("dos");
        // On a case-sensitive file system these are two folders with one file in each, so picking
        // the wrong one gives a different path.
        touch(base + "/Reports/a.rpt");
        touch(base + "/reports/b.rpt");
        QCOMPARE(buscaRuta(base, "reports/b.rpt"), base + "/reports/b.rpt");
        QCOMPARE(buscaRuta(base, "Reports/a.rpt"), base + "/Reports/a.rpt");
    }

    void wildcards()
    {
        const QString dir = m_dir.filePath("modelos");
        touch(dir + "/Normal.FAC");
        touch(dir + "/b.fac");
        touch(dir + "/c.fact");
        touch(dir + "/d.Alb");
        QDir().mkpath(dir + "/carpeta.fac");
        // The order ignores case; by character code "Normal.FAC" would come first. The pattern
        // must cover the whole name, which leaves out c.fact, and the folder carpeta.fac is not a
        // file.
        QCOMPARE(buscaArchivos(dir, "*.Fac"), QStringList({"b.fac", "Normal.FAC"}));
        QCOMPARE(buscaArchivos(dir, "?.ALB"), QStringList({"d.Alb"}));
        QCOMPARE(buscaArchivos(dir, "*.Pre"), QStringList());
        QCOMPARE(buscaArchivos(dir, "..\\*.fac"), QStringList());
        QCOMPARE(buscaArchivos(m_dir.filePath("no-existe"), "*"), QStringList());
    }

    void simpleNames()
    {
        QVERIFY(esNombreSimple("EMP1"));
        QVERIFY(!esNombreSimple(""));
        QVERIFY(!esNombreSimple("."));
        QVERIFY(!esNombreSimple(".."));
        QVERIFY(!esNombreSimple("a/b"));
        QVERIFY(!esNombreSimple("a\\b"));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "test_paths.moc"
