#include "shell/Actualizacion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>

#include <curl/curl.h>

namespace shell {

namespace {

constexpr qsizetype kTamanoMaximo = 1024 * 1024;

struct Transferencia {
    QByteArray datos;
    bool demasiado = false;
    const std::atomic<bool>* cancelar = nullptr;
};

size_t escribe(char* p, size_t tam, size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    const size_t bytes = tam * n;
    if (t->datos.size() + qsizetype(bytes) > kTamanoMaximo) {
        t->demasiado = true;
        return 0;  // aborts the transfer
    }
    t->datos.append(p, qsizetype(bytes));
    return bytes;
}

int progreso(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transferencia*>(usuario);
    return (t->cancelar && t->cancelar->load()) ? 1 : 0;
}

void iniciaCurl() {
    static const bool hecho = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)hecho;
}

}  // namespace

Descarga GetHTML(const QString& direccion, int limiteSegundos, const std::atomic<bool>* cancelar) {
    Descarga r;
    iniciaCurl();
    CURL* c = curl_easy_init();
    if (!c) {
        r.error = QStringLiteral("No se pudo iniciar la conexión.");
        return r;
    }
    Transferencia t;
    t.cancelar = cancelar;
    const QByteArray url = direccion.toUtf8();
    curl_slist* cabeceras = nullptr;
    cabeceras = curl_slist_append(cabeceras, "Cache-Control: no-cache");
    cabeceras = curl_slist_append(cabeceras, "Pragma: no-cache");
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(qMin(limiteSegundos, 10)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(limiteSegundos));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, escribe);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progreso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(cabeceras);
    curl_easy_cleanup(c);
    if (rc == CURLE_OK) {
        r.ok = true;
        r.datos = std::move(t.datos);
    } else if (t.demasiado) {
        r.error = QStringLiteral("El fichero descargado es demasiado grande.");
    } else {
        r.error = QString::fromUtf8(curl_easy_strerror(rc));
    }
    return r;
}

QString primeraLinea(const QByteArray& texto) {
    qsizetype fin = texto.indexOf('\n');
    QByteArray linea = fin < 0 ? texto : texto.left(fin);
    if (linea.endsWith('\r')) linea.chop(1);
    // Version files are plain ASCII; anything else is read as Windows-1252's Latin subset.
    return QString::fromLatin1(linea);
}

QString primeraLineaFichero(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return primeraLinea(f.read(4096));
}

AvisoVersion comparaVersiones(const QString& publicada, const QString& instalada,
                              const QString& servidor) {
    if (!instalada.isEmpty() && instalada != publicada) return AvisoVersion::Programa;
    if (!servidor.isEmpty() && servidor != publicada) return AvisoVersion::Servidor;
    return AvisoVersion::Ninguno;
}

ComprobadorActualizacion::ComprobadorActualizacion(QObject* parent)
    : QObject(parent), m_cancelar(std::make_shared<std::atomic<bool>>(false)) {}

ComprobadorActualizacion::~ComprobadorActualizacion() { cancela(); }

bool ComprobadorActualizacion::inicia(const QString& direccionBase,
                                      const QString& carpetaPrograma,
                                      const QString& carpetaDatos) {
    QString base = direccionBase.trimmed();
    if (base.isEmpty() || m_enCurso) return false;
    while (base.endsWith('/')) base.chop(1);
    const QString direccion = base + QLatin1String(kRutaVersionPublicada);
    const QString instalada =
        primeraLineaFichero(carpetaPrograma + '/' + QLatin1String(kFicheroVersion));
    const QString servidor =
        primeraLineaFichero(carpetaDatos + '/' + QLatin1String(kFicheroVersion));
    if (m_hilo.joinable()) m_hilo.join();
    m_cancelar->store(false);
    m_enCurso = true;
    QPointer<ComprobadorActualizacion> yo(this);
    auto cancelar = m_cancelar;
    m_hilo = std::thread([yo, cancelar, direccion, instalada, servidor] {
        const Descarga d = GetHTML(direccion, 20, cancelar.get());
        if (cancelar->load()) return;
        const AvisoVersion aviso =
            d.ok ? comparaVersiones(primeraLinea(d.datos), instalada, servidor)
                 : AvisoVersion::Ninguno;
        const bool ok = d.ok;
        // `yo` is only dereferenced on the object's own thread, where it cannot be deleted
        // concurrently; the destructor joins this thread after setting `cancelar`.
        QMetaObject::invokeMethod(
            yo.data(),
            [yo, ok, aviso, cancelar] {
                if (!yo || cancelar->load()) return;
                yo->m_enCurso = false;
                emit yo->terminado(ok, aviso);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ComprobadorActualizacion::cancela() {
    m_cancelar->store(true);
    if (m_hilo.joinable()) m_hilo.join();
    m_enCurso = false;
}

bool LanzaActualizador(const QString& carpetaPrograma) {
    const QDir programa(carpetaPrograma);
    QStringList candidatos = {programa.filePath(kActualizador),
                              programa.filePath(QStringLiteral("../ActVS/") + kActualizador)};
    QString origen;
    for (const QString& c : candidatos) {
        QFileInfo fi(c);
        if (fi.isFile() && fi.isExecutable()) {
            origen = fi.absoluteFilePath();
            break;
        }
    }
    if (origen.isEmpty()) return false;
    const QString copia = QFileInfo(origen).absolutePath() + '/' + kCopiaActualizador;
    if (QFile::exists(copia) && !QFile::remove(copia)) return false;
    if (!QFile::copy(origen, copia)) return false;
    QFile::setPermissions(copia, QFile::permissions(origen));
    return QProcess::startDetached(copia, {}, QFileInfo(copia).absolutePath());
}

QString mensajeFalloActualizador() {
    return QStringLiteral("No se ha podido leer el fichero ActVs.exe") + '\r' +
           QStringLiteral("Accedemos directamente a la Web de descargas.") + '\r' +
           QStringLiteral("Descargue la Ziruduv Erazedari y a continuación ejecute el programa "
                          "descargado: RazUreR10.exe");
}

}  // namespace shell
