// Update check: version comparison, the HTTPS-only fetch and the background check.

#include "shell/Actualizacion.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace shell;

// Calls the version comparison, the first-line reader, the fetch and the updater launcher
// directly, and follows the background checker through its terminado signal. Comparison cases come
// from a data table; the file and launcher tests build their own temporary directory, so they
// share no leftovers. The fetch and checker tests also bound the elapsed time, because answering
// promptly is part of what they prove.
class TestActualizacion : public QObject {
    Q_OBJECT
private slots:
    void comparacion_data() {
        QTest::addColumn<QString>("publicada");
        QTest::addColumn<QString>("instalada");
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<int>("aviso");
        QTest::newRow("iguales, sin servidor") << "10.0.7" << "10.0.7" << "" << int(AvisoVersion::Ninguno);
        QTest::newRow("servidor atrasado") << "10.0.7" << "10.0.7" << "10.0.6" << int(AvisoVersion::Servidor);
        // An empty installed version does not count as outdated, so the result falls through to
        // the server comparison.
        QTest::newRow("sin instalada, servidor distinto") << "10.0.7" << "" << "10.0.6" << int(AvisoVersion::Servidor);
        QTest::newRow("sin ficheros") << "10.0.7" << "" << "" << int(AvisoVersion::Ninguno);
        // An outdated program outranks an outdated server: both are at 10.0.6 against 10.0.7 and
        // only Programa is reported.
        QTest::newRow("programa atrasado") << "10.0.7" << "10.0.6" << "10.0.6" << int(AvisoVersion::Programa);
        QTest::newRow("programa atrasado, servidor al dia") << "10.0.7" << "10.0.6" << "10.0.7" << int(AvisoVersion::Programa);
    }
    void comparacion() {
        QFETCH(QString, publicada);
        QFETCH(QString, instalada);
        QFETCH(QString, servidor);
        QTEST(int(comparaVersiones(publicada, instalada, servidor)), "aviso");
    }

    void primeraLineaDeFicheros() {
        QCOMPARE(primeraLinea("10.0.7\r\nnotas\r\n"), QString("10.0.7"));
        QCOMPARE(primeraLinea("10.0.7"), QString("10.0.7"));
        QCOMPARE(primeraLinea(""), QString());
        QTemporaryDir dir;
        // A missing file reads as empty text, just like an empty one, and the comparison takes
        // that as "not known".
        QCOMPARE(primeraLineaFichero(dir.filePath("no-existe.txt")), QString());
        QFile f(dir.filePath(kFicheroVersion));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("10.1.0\r\n");
        f.close();
        QCOMPARE(primeraLineaFichero(f.fileName()), QString("10.1.0"));
    }

    // Only HTTPS is fetched; other schemes fail at once instead of reaching out.
    void soloHttps() {
        QElapsedTimer t;
        t.start();
        for (const char* url : {"http://127.0.0.1:9/x.txt", "file:///etc/hostname", "ftp://x/y"}) {
            const Descarga d = GetHTML(url, 5);
            QVERIFY2(!d.ok, url);
            QVERIFY(!d.error.isEmpty());
        }
        // The limit covers the three refusals together, so a scheme that waited for its timeout
        // would fail here.
        QVERIFY(t.elapsed() < 3000);
    }

    void sinDireccionNoHayComprobacion() {
        ComprobadorActualizacion c;
        QSignalSpy spy(&c, &ComprobadorActualizacion::terminado);
        // An address of blanks alone counts as none. The wait below runs the event loop, so a
        // signal queued by mistake would still be counted.
        QVERIFY(!c.inicia("  ", "/tmp", "/tmp"));
        QVERIFY(!c.enCurso());
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
    }

    // A site that cannot be reached reports "not connected" through the signal, without
    // holding up the caller's thread.
    void sinConexionAvisaEnSegundoPlano() {
        ComprobadorActualizacion c;
        QSignalSpy spy(&c, &ComprobadorActualizacion::terminado);
        QElapsedTimer t;
        t.start();
        QVERIFY(c.inicia("https://127.0.0.1:9", "/tmp", "/tmp"));
        // Starting must return within 200 ms; the outcome arrives later, through the event loop
        // that spy.wait runs.
        QVERIFY(t.elapsed() < 200);
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.at(0).at(0).toBool(), false);
    }

    void cancelarAlSalir() {
        auto* c = new ComprobadorActualizacion;
        QSignalSpy spy(c, &ComprobadorActualizacion::terminado);
        // A non-routable address keeps the connection pending until cancelled.
        QVERIFY(c->inicia("https://10.255.255.1", "/tmp", "/tmp"));
        QElapsedTimer t;
        t.start();
        // Deleting the checker is the cancellation: the destructor has to return soon and must not
        // emit terminado for the abandoned check.
        delete c;
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(spy.count(), 0);
    }

    void lanzaActualizadorSinPrograma() {
        QTemporaryDir dir;
        QVERIFY(!LanzaActualizador(dir.path()));
        QVERIFY(mensajeFalloActualizador().contains("RazUreR10.exe"));
    }

    // The copy "ActVSOld" is made beside the updater and started.
    void lanzaActualizadorCopiaYArranca() {
        QTemporaryDir dir;
        const QString marca = dir.filePath("arrancado");
        QFile f(dir.filePath(kActualizador));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The updater here is a shell script that creates marca, so the appearance of that file
        // proves something was really started.
        f.write(QString("#!/bin/sh\ntouch '%1'\n").arg(marca).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A copy from an earlier run is already in place, so launching has to replace it; if "old"
        // survived, the last check would fail.
        QFile viejo(dir.filePath(kCopiaActualizador));
        QVERIFY(viejo.open(QIODevice::WriteOnly));
        viejo.write("old");
        viejo.close();
        QVERIFY(LanzaActualizador(dir.path()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marca), 5000);
        QFile copia(dir.filePath(kCopiaActualizador));
        QVERIFY(copia.open(QIODevice::ReadOnly));
        QVERIFY(copia.readAll().startsWith("#!/bin/sh"));
    }
};

QTEST_MAIN(TestActualizacion)
#include "test_actualizacion.moc"
