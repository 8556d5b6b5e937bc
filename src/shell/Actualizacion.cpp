/*
 * Tells whether the published version text differs from the installed one or from the data
 * folder's, and handles the updater program around that check. inicia reads the two local version
 * files on the caller's thread, then a worker downloads the published text, compares first lines
 * and queues the result back to the object, which emits terminado. An atomic flag shared with the
 * worker carries cancellation. Separately, interrupted updates are recovered folder by folder, and
 * the updater is started from a copy of itself.
 */
#include "shell/Actualizacion.h"

#include "platform/os/Download.h"
#include "platform/os/Paths.h"
#include "platform/os/Reemplazo.h"
#include "shell/Configuracion.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>

namespace shell {

Descarga GetHTML(const QString& direccion, int limiteSegundos, const std::atomic<bool>* cancelar) {
    os::OpcionesDescarga op;
    op.limiteSegundos = limiteSegundos;
    op.tamanoMaximo = 1024 * 1024;
    op.sinCache = true;
    op.soloHttps = true;
    op.cancelar = cancelar;
    const os::ResultadoDescarga r = os::descargaDatos(direccion, op);
    Descarga d;
    d.ok = r.ok;
    d.datos = r.datos;
    d.error = r.error;
    // A failed download always carries some text, even when the transfer layer gave none.
    if (!d.ok && d.error.isEmpty()) d.error = QStringLiteral("No se pudo descargar ") + direccion;
    return d;
}

QString primeraLinea(const QByteArray& texto) {
    // Cuts at the newline, then drops a carriage return: "10.1\r\nx" becomes "10.1\r" and then
    // "10.1". Text without a newline is taken whole.
    qsizetype fin = texto.indexOf('\n');
    QByteArray linea = fin < 0 ? texto : texto.left(fin);
    if (linea.endsWith('\r')) linea.chop(1);
    // Version files are plain ASCII; anything else is read as Windows-1252's Latin subset.
    return QString::fromLatin1(linea);
}

QString primeraLineaFichero(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // Only the first 4096 bytes are read, so the version line has to end within them.
    return primeraLinea(f.read(4096));
}

// Versions are compared as text for equality, with no notion of older or newer. With "10.2"
// published, an installed "10.1" gives Programa whatever the server has; an installed "10.2" with
// "10.1" on the server gives Servidor.
AvisoVersion comparaVersiones(const QString& publicada, const QString& instalada,
                              const QString& servidor) {
    if (!instalada.isEmpty() && instalada != publicada) return AvisoVersion::Programa;
    if (!servidor.isEmpty() && servidor != publicada) return AvisoVersion::Servidor;
    return AvisoVersion::Ninguno;
}

ComprobadorActualizacion::ComprobadorActualizacion(QObject* parent)
    : QObject(parent), m_cancelar(std::make_shared<std::atomic<bool>>(false)) {}

// Destroying a std::thread that is still joinable ends the process, so the worker is joined here
// first.
ComprobadorActualizacion::~ComprobadorActualizacion() { cancela(); }

bool ComprobadorActualizacion::inicia(const QString& direccionBase,
                                      const QString& carpetaPrograma,
                                      const QString& carpetaDatos) {
    QString base = direccionBase.trimmed();
    // A call while a check is running is refused too, and leaves that check undisturbed.
    if (base.isEmpty() || m_enCurso) return false;
    while (base.endsWith('/')) base.chop(1);
    // The path constant begins with a slash, hence the trimming of the base's own trailing ones.
    const QString direccion = base + QLatin1String(kRutaVersionPublicada);
    const QString instalada =
        primeraLineaFichero(carpetaPrograma + '/' + QLatin1String(kFicheroVersion));
    const QString servidor =
        primeraLineaFichero(carpetaDatos + '/' + QLatin1String(kFicheroVersion));
    // A finished worker stays joinable until joined, and assigning a new thread over it would
    // terminate the program.
    if (m_hilo.joinable()) m_hilo.join();
    // cancela leaves the flag set; without this reset the new worker would give up without
    // reporting.
    m_cancelar->store(false);
    m_enCurso = true;
    QPointer<ComprobadorActualizacion> yo(this);
    auto cancelar = m_cancelar;
    m_hilo = std::thread([yo, cancelar, direccion, instalada, servidor] {
        const Descarga d = GetHTML(direccion, 20, cancelar.get());
        // A cancelled check posts nothing, so terminado is not emitted for it; cancela itself
        // clears m_enCurso.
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
                // Looked at again because cancela can run after this call was queued but before it
                // is delivered.
                if (!yo || cancelar->load()) return;
                // Cleared before the signal, so that a slot connected to terminado can call inicia
                // again.
                yo->m_enCurso = false;
                emit yo->terminado(ok, aviso);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ComprobadorActualizacion::cancela() {
    // The flag goes up before the join, otherwise the wait could last the whole download time
    // limit.
    m_cancelar->store(true);
    if (m_hilo.joinable()) m_hilo.join();
    m_enCurso = false;
}

bool RecuperaActualizacionInterrumpida(QString* mensaje) {
    const QStringList carpetas = {QCoreApplication::applicationDirPath(),
                                  leeValoresIni(os::rutaIniVorn()).dirGes};
    // Stops at the first folder that is busy or fails, leaving later ones untouched. `mensaje`
    // must not be null; it is written only when the result is false.
    for (const QString& carpeta : carpetas) {
        const os::ResultadoRecuperacion r = os::recuperaReemplazo(carpeta);
        if (r.estado == os::EstadoRecuperacion::EnCurso) {
            *mensaje = QStringLiteral("Se está actualizando el programa en %1. Espere a que "
                                      "termine la actualización y vuelva a entrar.")
                           .arg(carpeta);
            return false;
        }
        if (r.estado == os::EstadoRecuperacion::Fallo) {
            *mensaje = QStringLiteral("No se ha podido terminar una actualización interrumpida: %1")
                           .arg(r.error);
            return false;
        }
    }
    return true;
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
    // The copy lies beside the updater that was found, which may be the ActVS folder and not the
    // program's.
    const QString copia = QFileInfo(origen).absolutePath() + '/' + kCopiaActualizador;
    // QFile::copy refuses to overwrite, so an older copy that cannot be removed makes the launch
    // fail.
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
