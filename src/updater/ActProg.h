#pragma once
// The updater's window: the installed products, read from VornSoft.ini, each with the button
// that brings it up to date. A run downloads on a worker thread; the window shows its progress
// in `lblMensaje` and does one run at a time.

#include "updater/Actualizador.h"
#include "updater/Configuracion.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QPushButton;

namespace updater {

inline constexpr const char* kTituloActProg = "Actualizaciones de Programas Vorn Soft";
inline constexpr const char* kMsgEspere = "Espere mientras se descarga la actualización del programa.";
inline constexpr const char* kMsgUsuarioContabilidad =
    "No se puede actualizar el programa de contabilidad porque hay algún usuario activo.";
inline constexpr const char* kMsgUsuarioGestion =
    "No se puede actualizar el programa de Ziruduv Erazedari porque hay algún usuario activo.";
inline constexpr const char* kMsgErrorIni = "Error en BuscaVornSoftIni";

// The buttons' products: archive and the message shown while a user is active.
struct ProductoActualizable {
    const char* archivo;
    const char* mensajeUsuarioActivo;
};
// 0: ActCon; 1 to 3: ActGes(0) to ActGes(2).
inline constexpr ProductoActualizable kProductos[] = {
    {"ActCon.rar", kMsgUsuarioContabilidad},
    {"RazUreR10.rar", kMsgUsuarioGestion},
    {"RarEzoV10.rar", kMsgUsuarioGestion},
    {"RozIveZ10.rar", kMsgUsuarioGestion},
};

class ActProg : public QWidget {
    Q_OBJECT
public:
    explicit ActProg(QWidget* parent = nullptr);
    ~ActProg() override;

    // The folder that holds VornSoft.ini (the installation's "Vorn" folder: there is no
    // Windows folder to find it from on this system).
    void DirectorioWindows();
    // Finds and reads VornSoft.ini. False when the updater must end: a missing or empty file
    // is reported first.
    bool BuscaVornSoftIni();
    // Reads the keys into the labels and slots; disables the products the file does not name.
    void LeeVornSoftIni(const QString& ruta);

    // Click of ActCon (-1) or of ActGes(indice).
    void ActConClick();
    void ActGesClick(int indice);

    QString CarpetaWindows() const { return m_carpetaWindows; }
    const ConfiguracionActualizador& configuracion() const { return m_config; }
    bool enCurso() const { return m_enCurso; }
    QPushButton* actCon() const { return m_actCon; }
    QPushButton* actGes(int i) const { return (i >= 0 && i < 3) ? m_actGes[i] : nullptr; }
    QLabel* lblMensaje() const { return m_lblMensaje; }
    // Download options of every run (tests say whom to trust).
    os::OpcionesDescarga& opcionesDescarga() { return m_opciones; }

signals:
    // A run has ended (successfully or not); the label holds its outcome.
    void actualizacionTerminada(bool ok);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ejecuta(int producto);
    void fase(Fase f, const QString& texto);
    void termina(const ResultadoActualizacion& r, int producto);
    void habilitaBotones();
    void esperaHilo();

    QString m_carpetaWindows;
    ConfiguracionActualizador m_config;
    QLabel* m_etiquetas[4] = {};
    QPushButton* m_actCon = nullptr;
    QPushButton* m_actGes[3] = {};
    QPushButton* m_cmnSalir = nullptr;
    QLabel* m_lblMensaje = nullptr;
    os::OpcionesDescarga m_opciones;
    std::thread m_hilo;
    std::shared_ptr<std::atomic<bool>> m_cancelar;
    bool m_enCurso = false;
};

// Finishes or undoes what an interrupted run left in the folders the file names. False, with
// the text to show, when another updater is running or the journal cannot be applied.
bool RecuperaActualizaciones(const ConfiguracionActualizador& config, QString* mensaje);

}  // namespace updater
