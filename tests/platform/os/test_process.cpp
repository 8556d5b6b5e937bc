/*
 * Checks running programs with ejecuta, opening files and addresses with abreConEscritorio,
 * independent starts with iniciaIndependiente, and the log file. The ejecuta tests run ordinary
 * Unix commands and look at the fields of the result. The desktop and independent starts go to
 * hooks that record what they are given, so a test can compare it. A hook is global state and
 * captures local variables, so its test removes it before returning.
 */
#include "platform/os/Log.h"
#include "platform/os/Process.h"

#include <QtTest>

using namespace os;

class TestProcess : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void runsAndCollectsOutput()
    {
        const auto r = ejecuta("sh", {"-c", "echo hola; echo error >&2; exit 3"});
        QVERIFY(r.iniciado);
        QVERIFY(r.normal);
        // The program ended by itself, so normal is true, yet ok() is false because the exit code
        // is 3: success needs more than a normal end.
        QVERIFY(!r.agotado);
        QCOMPARE(r.codigoSalida, 3);
        QCOMPARE(r.salida, QByteArray("hola\n"));
        QCOMPARE(r.errores, QByteArray("error\n"));
        QVERIFY(!r.ok());
        QVERIFY(ejecuta("true", {}).ok());
    }

    void argumentsAreNeverShellText()
    {
        // Blanks, quotes and shell characters arrive as they are, one argument each.
        const QString marker = m_dir.filePath("no-debe-existir");
        // printf repeats its format for each remaining argument, so the bars mark where one ends.
        // If a shell read this text, the touch would create the marker file, $(id) would run and
        // the star would expand to file names.
        const QStringList args = {"%s|", "a b", "'\"; touch " + marker + "; '", "$(id)", "*"};
        const auto r = ejecuta("printf", args, 10000, m_dir.path());
        QVERIFY(r.ok());
        QCOMPARE(QString::fromUtf8(r.salida),
                 QString("a b|'\"; touch %1; '|$(id)|*|").arg(marker));
        QVERIFY(!QFile::exists(marker));
    }

    void workingFolderAndInput()
    {
        const auto r = ejecuta("sh", {"-c", "pwd; cat"}, 10000, m_dir.path(), "entrada\n");
        QVERIFY(r.ok());
        // cat reads until its input ends, so the call can finish in time just because the input is
        // closed after the text. canonicalPath allows for a temporary folder reached through a
        // symbolic link.
        QCOMPARE(r.salida, (QDir(m_dir.path()).canonicalPath() + "\nentrada\n").toUtf8());
    }

    void timeLimitStopsTheProgram()
    {
        QElapsedTimer t;
        t.start();
        const auto r = ejecuta("sleep", {"30"}, 300);
        QVERIFY(r.iniciado);
        QVERIFY(r.agotado);
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
        // The bound lies well above the 300 ms limit, to leave time for stopping the program, and
        // well below the 30 s it would sleep.
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }

    void missingProgram()
    {
        const auto r = ejecuta(m_dir.filePath("no-existe"), {"x"});
        QVERIFY(!r.iniciado);
        QVERIFY(!r.ok());
        QVERIFY(r.error.startsWith("No se ha podido ejecutar"));
    }

    void desktopOpeningGoesThroughTheHook()
    {
        QList<QUrl> opened;
        setAbreUrlHook([&](const QUrl& u) {
            opened << u;
            return true;
        });
        QFile f(m_dir.filePath("Factura 1.pdf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(abreConEscritorio(m_dir.filePath("Factura 1.pdf")));
        QVERIFY(abreConEscritorio("https://example.invalid/Actualizaciones.html"));
        QVERIFY(abreConEscritorio("www.example.invalid"));
        QVERIFY(abreConEscritorio("mailto:a@example.invalid"));
        QVERIFY(!abreConEscritorio(m_dir.filePath("no-existe.pdf")));
        QVERIFY(!abreConEscritorio(""));
        // The hook holds a reference to opened, which dies with this function. Of the six calls
        // four reached it: the missing file and the empty text were refused before.
        setAbreUrlHook({});
        QCOMPARE(opened.size(), 4);
        QCOMPARE(opened[0], QUrl::fromLocalFile(m_dir.filePath("Factura 1.pdf")));
        QCOMPARE(opened[1].toString(), QString("https://example.invalid/Actualizaciones.html"));
        QCOMPARE(opened[2].toString(), QString("https://www.example.invalid"));
        QCOMPARE(opened[3].scheme(), QString("mailto"));
    }

    void detachedStartGoesThroughTheHook()
    {
        QStringList seen;
        setIniciaHook([&](const QString& p, const QStringList& a, const QString&) {
            seen << p << a;
            return true;
        });
        QVERIFY(iniciaIndependiente("ActVSOld", {"uno"}));
        setIniciaHook({});
        QCOMPARE(seen, QStringList({"ActVSOld", "uno"}));
    }

    void logFile()
    {
        const QString path = m_dir.filePath("log/telvar.log");
        QVERIFY(instalaRegistro(path));
        qCWarning(lcOs) << "aviso de prueba";
        qCDebug(lcOs) << "depuración apagada";
        // An empty path is accepted too. The file is read after this call, and must hold the
        // warning with its level and category but not the debug message.
        QVERIFY(instalaRegistro(QString()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains("WARN telvar.os: aviso de prueba"), qPrintable(text));
        QVERIFY(!text.contains("depuración"));
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
