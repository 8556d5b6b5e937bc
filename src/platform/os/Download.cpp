/*
 * Fetches a URL with libcurl, either into memory or into a file. Both entry points fill a Transfer
 * with their sink and hand it to run(), which performs the request while the callbacks store data,
 * enforce the size limit, report progress and poll for cancellation through that same Transfer.
 * run() then turns the curl code and the Transfer's flags into one result, and the caller hands
 * over the data only when it is ok.
 */
#include "platform/os/Download.h"

#include "platform/os/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <curl/curl.h>

namespace os {

namespace {

// State shared by run() and both callbacks during one request. Either memoria or fichero is set;
// the options and the sink are borrowed and must outlive the transfer.
struct Transfer {
    const OpcionesDescarga* opciones = nullptr;
    QByteArray* memoria = nullptr;
    QSaveFile* fichero = nullptr;
    qint64 bytes = 0;
    bool demasiado = false;
    bool errorEscritura = false;
};

// Returning fewer bytes than offered makes curl stop with a write error, so the flags record which
// cause it was. With a limit of 100 and 90 bytes stored, a chunk of 20 is refused whole, as 110 >
// 100, and bytes stays at 90.
size_t writeCallback(char* p, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 len = qint64(size * n);
    if (t->bytes + len > t->opciones->tamanoMaximo) {
        t->demasiado = true;
        return 0;
    }
    if (t->memoria) {
        t->memoria->append(p, len);
    } else if (t->fichero && t->fichero->write(p, len) != len) {
        t->errorEscritura = true;
        return 0;
    }
    t->bytes += len;
    return size_t(len);
}

// A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which run() reports as a
// cancellation.
int progressCallback(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->opciones->cancelar && t->opciones->cancelar->load())
        return 1;
    if (t->opciones->progreso)
        t->opciones->progreso(qint64(now), qint64(total));
    return 0;
}

void initCurl()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    Q_UNUSED(done);
}

ResultadoDescarga run(const QString& url, const OpcionesDescarga& o, Transfer& t)
{
    ResultadoDescarga r;
    initCurl();
    CURL* c = curl_easy_init();
    if (!c) {
        r.error = QStringLiteral("No se ha podido iniciar la conexión.");
        return r;
    }
    const QByteArray u = url.toUtf8();
    curl_slist* headers = nullptr;
    if (o.sinCache) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
    }
    const char* protocols = o.soloHttps ? "https" : "https,http";
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    // Redirects obey the same protocol list, so an HTTPS-only download cannot be sent on to plain
    // HTTP.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A limit of 60 gives 15 s to connect, 5 gives 5, and 0 or less gives 1, because curl takes 0
    // as its own default rather than as no time.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(std::max(1, std::min(o.limiteSegundos, 15))));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(std::max(1, o.limiteSegundos)));
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // The peer's certificate and host name are always verified; a test may only say whom to
    // trust.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = QFile::encodeName(o.ficheroCA);
    if (!o.ficheroCA.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Curl calls the progress callback only when NOPROGRESS is off; without this, neither progress
    // nor cancellation would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.codigoHttp);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    r.bytes = t.bytes;
    // The flags are tested before the curl codes because both refusals in writeCallback surface as
    // the same write error.
    if (rc == CURLE_OK) {
        r.ok = true;
    } else if (t.demasiado) {
        r.error = QStringLiteral("El fichero descargado es demasiado grande.");
    } else if (t.errorEscritura) {
        r.error = QStringLiteral("No se ha podido escribir el fichero descargado.");
    } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
        r.error = QStringLiteral("Descarga cancelada.");
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        r.error = QStringLiteral("La descarga ha superado el tiempo máximo.");
    } else if (rc == CURLE_HTTP_RETURNED_ERROR) {
        r.error = QStringLiteral("El servidor ha respondido con el error %1.").arg(r.codigoHttp);
    } else {
        r.error = QStringLiteral("Error de conexión: %1").arg(QString::fromUtf8(curl_easy_strerror(rc)));
    }
    if (!r.ok)
        qCWarning(lcOs) << "descarga fallida" << url << r.error;
    return r;
}

}  // namespace

ResultadoDescarga descargaDatos(const QString& url, const OpcionesDescarga& opciones)
{
    QByteArray data;
    Transfer t;
    t.opciones = &opciones;
    t.memoria = &data;
    ResultadoDescarga r = run(url, opciones, t);
    if (r.ok)
        r.datos = std::move(data);
    return r;
}

ResultadoDescarga descargaFichero(const QString& url, const QString& destino,
                                  const OpcionesDescarga& opciones)
{
    ResultadoDescarga r;
    if (!QDir().mkpath(QFileInfo(destino).absolutePath())) {
        r.error = QStringLiteral("No se ha podido crear la carpeta de %1.").arg(destino);
        return r;
    }
    QSaveFile f(destino);
    if (!f.open(QIODevice::WriteOnly)) {
        r.error = QStringLiteral("No se ha podido crear %1: %2").arg(destino, f.errorString());
        return r;
    }
    Transfer t;
    t.opciones = &opciones;
    t.fichero = &f;
    r = run(url, opciones, t);
    if (!r.ok) {
        f.cancelWriting();
        return r;
    }
    // The commit writes what is still buffered and renames the file, so a disk failure can surface
    // after a successful transfer and must turn the result back to failed.
    if (!f.commit()) {
        r.ok = false;
        r.error = QStringLiteral("No se ha podido escribir %1: %2").arg(destino, f.errorString());
    }
    return r;
}

}  // namespace os
