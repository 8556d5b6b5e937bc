#pragma once
// Update check and the start of the updater.
//
// The download site's address is an installation setting (key "WebActualizaciones" of
// VornSoft.ini); with none set there is no check and no message. The published version file is
// fetched over HTTPS on a worker thread with a time limit, so the principal window never waits
// for the network; the comparison runs back on the window's thread.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace shell {

inline constexpr const char* kClaveWebActualizaciones = "WebActualizaciones";
inline constexpr const char* kFicheroVersion = "VerTlW10Pc.txt";       // installed version
inline constexpr const char* kFicheroVersionPublicada = "VerTlW10IE.txt";
inline constexpr const char* kRutaVersionPublicada = "/Zedizididevidudav/VerTlW10IE.txt";
inline constexpr const char* kRutaPaginaDescargas = "/Actualizaciones.html";

inline constexpr const char* kMsgSinConexion =
    "Errores de conexión a Internet. Verifique que está conectado.";
inline constexpr const char* kMsgActualizacionPrograma =
    "¡¡¡ ATENCION !!! Existe una actualización del programa de Ziruduv Erazedari.";
inline constexpr const char* kMsgActualizacionServidor =
    "Existe una actualización del programa de Ziruduv Erazedari que no ha sido descargada en el "
    "Servidor.";

struct Descarga {
    bool ok = false;
    QByteArray datos;
    QString error;
};

// Reads the whole resource at `direccion` afresh (no cache), HTTPS only, following redirects
// to HTTPS only, at most 1 MB, giving up after `limiteSegundos`. `cancelar`, when given and set,
// stops the transfer at its next progress call. Blocking: call it off the window's thread.
Descarga GetHTML(const QString& direccion, int limiteSegundos = 20,
                 const std::atomic<bool>* cancelar = nullptr);

enum class AvisoVersion { Ninguno, Programa, Servidor };

// First line of a version text (without its line end); empty for an empty text.
QString primeraLinea(const QByteArray& texto);
// First line of a version file; a missing or unreadable file gives an empty line.
QString primeraLineaFichero(const QString& ruta);

// Installed version differing from the published one comes first; then the data folder's
// (server's) version; empty versions never announce anything.
AvisoVersion comparaVersiones(const QString& publicada, const QString& instalada,
                              const QString& servidor);

// Runs one check in the background and reports on the thread of this object.
class ComprobadorActualizacion : public QObject {
    Q_OBJECT
public:
    explicit ComprobadorActualizacion(QObject* parent = nullptr);
    ~ComprobadorActualizacion() override;

    // Starts the check; false (and no signal) when no download address is configured.
    bool inicia(const QString& direccionBase, const QString& carpetaPrograma,
                const QString& carpetaDatos);
    // Stops a running transfer and waits for the worker (used at exit).
    void cancela();
    bool enCurso() const { return m_enCurso; }

signals:
    // conectado false: the download failed. Otherwise `aviso` says what to announce.
    void terminado(bool conectado, shell::AvisoVersion aviso);

private:
    std::thread m_hilo;
    std::shared_ptr<std::atomic<bool>> m_cancelar;
    bool m_enCurso = false;
};

// The updater program's file names in the program folder (no extension on this platform).
inline constexpr const char* kActualizador = "ActVS";
inline constexpr const char* kCopiaActualizador = "ActVSOld";

// Copies the updater to its "Old" twin in the program folder (replacing an older copy) and
// starts the copy without arguments and without waiting. The updater may also stand in its own
// folder beside the program's (the build tree). False when the copy or the start fails.
bool LanzaActualizador(const QString& carpetaPrograma);

// Before the program opens anything: finishes or undoes an update that an updater left half
// done (its journal lies in the program folder or the data folder). False, with the text to
// show, while a live updater holds the journal or when the journal cannot be applied: the
// program must not start then.
bool RecuperaActualizacionInterrumpida(QString* mensaje);

// The text shown when the updater cannot be started, before the download page is opened.
QString mensajeFalloActualizador();

}  // namespace shell
