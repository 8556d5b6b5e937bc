/*
 * Checks descargaDatos and descargaFichero over real HTTP exchanges with a server running in a
 * thread of the test process. A test builds a LoopbackServer, asks it for the address of one of
 * its paths and passes that on, mostly with the options from loopback(), which permit plain HTTP.
 * The path decides the reply: a short text, a 2 MiB body, a redirect, a late answer or a 404. The
 * two threads share the stop flag, which is atomic, and the text of the last request, which a
 * mutex guards.
 */
#include "platform/os/Download.h"

#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace os;

namespace {

// A small HTTP server on the loopback address, answering a few fixed paths, one connection at
// a time, for the length of one test object. It stops by itself when the object goes.
class LoopbackServer {
public:
    // Port 0 lets the kernel pick a free port, so test runs side by side do not collide, and
    // getsockname reads back which one it gave. The socket is listening before the thread starts,
    // so a client may connect as soon as the constructor returns and wait in the backlog.
    LoopbackServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { loop(); });
    }
    ~LoopbackServer()
    {
        // The flag must be up before the join, or the loop would have no reason to end. The socket
        // is closed last because the thread polls it until it finishes.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QByteArray lastRequest() const
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    void loop()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 50 ms limit brings the loop back to m_stop while no client comes; a bare accept
            // would block and hold up the destructor.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            QByteArray req;
            char buf[4096];
            // TCP may deliver the headers in pieces, so reading goes on until the blank line that
            // ends them, or until 2 s of silence or a closed connection.
            while (!req.contains("\r\n\r\n")) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0)
                    break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                req.append(buf, n);
            }
            {
                std::lock_guard lock(m_mutex);
                m_last = req;
            }
            answer(c, req);
            ::close(c);
        }
    }

    void answer(int c, const QByteArray& req)
    {
        // "GET /ok HTTP/1.1" gives "/ok". Text without a blank gives an empty path, which falls
        // through to the 404.
        const QByteArray path = req.split(' ').value(1);
        QByteArray head, body;
        if (path == "/ok") {
            body = "VerTlW10 10.0.1\r\n";
            head = "HTTP/1.1 200 OK\r\n";
        } else if (path == "/grande") {
            body = QByteArray(2 * 1024 * 1024, 'z');
            head = "HTTP/1.1 200 OK\r\n";
        } else if (path == "/redir") {
            head = "HTTP/1.1 302 Found\r\nLocation: " + url("/ok").toUtf8() + "\r\n";
        } else if (path == "/lento") {
            // Answers late (at most 4 s), long after the client's limit; gives up as soon as
            // the client has gone.
            for (int i = 0; i < 80 && !m_stop; ++i) {
                pollfd q{c, POLLIN, 0};
                char probe;
                // A readable socket whose peek returns 0 is one the client has closed. MSG_PEEK
                // leaves any real data in place.
                if (::poll(&q, 1, 50) > 0 && ::recv(c, &probe, 1, MSG_PEEK) <= 0)
                    return;
            }
            body = "tarde";
            head = "HTTP/1.1 200 OK\r\n";
        } else {
            head = "HTTP/1.1 404 Not Found\r\n";
        }
        const QByteArray out = head + "Content-Length: " + QByteArray::number(body.size())
                               + "\r\nConnection: close\r\n\r\n" + body;
        qsizetype sent = 0;
        while (sent < out.size()) {
            // send may take just part of a large body, hence the loop from the last byte sent.
            // MSG_NOSIGNAL turns a client that has left into an error return; the default SIGPIPE
            // would end the whole test process.
            const ssize_t n = ::send(c, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QByteArray m_last;
};

OpcionesDescarga loopback()
{
    OpcionesDescarga o;
    o.soloHttps = false;
    o.limiteSegundos = 10;
    return o;
}

}  // namespace

class TestDownload : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void fetchesIntoMemoryWithoutCache()
    {
        LoopbackServer server;
        const auto r = descargaDatos(server.url("/ok"), loopback());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.datos, QByteArray("VerTlW10 10.0.1\r\n"));
        QCOMPARE(r.codigoHttp, 200L);
        QVERIFY(server.lastRequest().contains("Cache-Control: no-cache"));
        const auto redirected = descargaDatos(server.url("/redir"), loopback());
        QVERIFY(redirected.ok);
        QCOMPARE(redirected.datos, QByteArray("VerTlW10 10.0.1\r\n"));
    }

    void plainHttpRefusedByDefault()
    {
        LoopbackServer server;
        const auto r = descargaDatos(server.url("/ok"));
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
    }

    void failuresLeaveNoFile()
    {
        LoopbackServer server;
        const QString dest = m_dir.filePath("sub/VerTlW10IE.txt");
        auto r = descargaFichero(server.url("/no-existe"), dest, loopback());
        QVERIFY(!r.ok);
        QCOMPARE(r.codigoHttp, 404L);
        QVERIFY(r.error.contains("404"));
        QVERIFY(!QFile::exists(dest));

        OpcionesDescarga small = loopback();
        small.tamanoMaximo = 1024 * 1024;
        r = descargaFichero(server.url("/grande"), dest, small);
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains("demasiado grande"));
        QVERIFY(!QFile::exists(dest));
        // Hidden files are listed too, so a partial download left under a temporary name would
        // also fail the test.
        QCOMPARE(QDir(m_dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void fileReplacedOnlyWhenComplete()
    {
        LoopbackServer server;
        const QString dest = m_dir.filePath("version.txt");
        QFile old(dest);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("antigua");
        old.close();
        OpcionesDescarga quick = loopback();
        quick.limiteSegundos = 1;
        QElapsedTimer t;
        t.start();
        auto r = descargaFichero(server.url("/lento"), dest, quick);
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains("tiempo"));
        // The client's limit is 1 s and the server holds the answer for about 4 s, so ending
        // before 3.5 s shows that the limit stopped the transfer.
        QVERIFY(t.elapsed() < 3500);
        QFile check(dest);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("antigua"));
        check.close();

        qint64 lastSeen = 0;
        OpcionesDescarga withProgress = loopback();
        withProgress.progreso = [&](qint64 now, qint64) { lastSeen = now; };
        r = descargaFichero(server.url("/grande"), dest, withProgress);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.bytes, qint64(2 * 1024 * 1024));
        QCOMPARE(QFileInfo(dest).size(), qint64(2 * 1024 * 1024));
        QCOMPARE(lastSeen, qint64(2 * 1024 * 1024));
    }

    void cancelled()
    {
        LoopbackServer server;
        // The flag is already set when the download begins. The options keep its address, so it
        // has to outlive the call.
        std::atomic<bool> stop{true};
        OpcionesDescarga o = loopback();
        o.cancelar = &stop;
        const auto r = descargaDatos(server.url("/lento"), o);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Descarga cancelada."));
    }
};

QTEST_GUILESS_MAIN(TestDownload)
#include "test_download.moc"
