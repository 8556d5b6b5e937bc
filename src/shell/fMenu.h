#pragma once
// The principal window: the multiple-document frame that owns every other window from the
// sign-on to the end of the run. Its start-up (Arranca) runs the sign-on, the update check, the
// menu rights, the upgrade of the shared tables and the opening of the user's company; its menu
// is built from the menu data table (MenuPrincipal.h); its ways out are the confirmed exit and
// the update exit.
//
// Menu entries whose window no library has registered are shown disabled with a note in the
// status bar; they come alive when their window registers (checked each time a menu opens).

#include "platform/forms/FormularioMdi.h"
#include "shell/Actualizacion.h"
#include "shell/MenuPrincipal.h"

#include <QDate>
#include <QPointer>

#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;

namespace forms {
class BarraEstado;
class BarraHerramientas;
}  // namespace forms

namespace shell {

inline constexpr const char* kMsgSalir = "¿Desea salir de Ziruduv Erazedari?";
inline constexpr const char* kMsgSalirActualizar =
    "¿Desea salir del programa para realizar la actualización?";
inline constexpr const char* kMsgSinRutaPrograma = "Ruta de Acceso al programa no encontrada. ";
inline constexpr const char* kMsgSinGestionDocumental =
    " NO TIENE DEFINIDA GESTION DOCUMENTAL EN LA EMPRESA. ";
inline constexpr const char* kMsgEmpresaCerrada = "Empresa cerrada. No puede realizar cambios en ella";
inline constexpr const char* kNotaNoDisponible =
    "Opción no disponible en esta instalación: su ventana no está instalada.";

class fMenu : public forms::FormularioMdi {
    Q_OBJECT
public:
    fMenu();
    ~fMenu() override;

    static fMenu* instancia();

    // The whole start-up, from the program folder to the agenda reminders. False when the
    // program must end at once (sign-on left, no program folder). A fatal error of the
    // opening throws db::FinDelPrograma after its message.
    bool Arranca();
    // The program's exit status when Arranca returned false: 0 when the user left the
    // sign-on, 1 after a start-up error.
    int codigoSalida() const { return m_codigoSalida; }
    // Window size for the layout mode, the sign-on, showing the window, the update check and
    // the menu rights.
    bool Inicio();

    // The ways out. Each returns false when the user declines (nothing has changed).
    bool SalidaConfirmada();
    bool SalidaActualizacion();
    bool terminado() const { return m_terminado; }
    // Steps shared by the exits: the user row (UseEmp written, UseEst cleared), the shared
    // databases closed, the user's processes and the company closed.
    void liberaSesion();
    // Starts the updater's copy and ends the program (with the download hint when it fails).
    void LanzaActualizacionYTermina();

    // Runs a menu entry as a click does.
    void ejecutaEntrada(const QString& nombre);
    QAction* accionMenu(const QString& nombre) const { return entradaMenu(nombre); }
    // Re-checks which entries have their window registered.
    void refrescaDisponibles();

    // The status-bar panels.
    forms::BarraEstado* barraMensaje() const { return m_mensaje; }
    forms::BarraEstado* barraEstadoMenu() const { return m_estado; }
    QString textoMensaje() const;
    void setTextoMensaje(const QString& texto);

    // Answers instead of the real end of the program (tests): called once the exit is done.
    static void setAlTerminar(std::function<void(int codigo)> f);

    ComprobadorActualizacion* comprobador() const { return m_comprobador; }

protected:
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void construye();
    void construyeMenu();
    void construyeBarras();
    void instalaGanchos();
    void ejecuta(const EntradaMenu& e);
    bool registraYMuestra(const EntradaMenu& e, const std::function<void()>& antesDeMostrar = {});
    void pulsaBoton(const QString& clave);
    void limpiaMensaje();
    void resultadoActualizacion(bool conectado, AvisoVersion aviso);
    void CompruebaActualizacion();

    void abreBasesCompartidas();
    void aperturaEmpresa();
    void marcaSeriesConIva();
    void avisoIva2012();
    void avisosAgenda();
    void termina(int codigo);
    bool confirmaSalida(const char* pregunta);

    QMenu* menuDe(const QString& nombre) const;

    forms::BarraHerramientas* m_barra = nullptr;
    forms::BarraEstado* m_mensaje = nullptr;
    forms::BarraEstado* m_estado = nullptr;
    QPushButton* m_empresa = nullptr;
    QPushButton* m_web = nullptr;
    QLineEdit* m_escape = nullptr;
    ComprobadorActualizacion* m_comprobador = nullptr;
    bool m_saliendo = false;
    bool m_terminado = false;
    bool m_firmado = false;
    int m_codigoSalida = 1;
};

// Registers the shell's own windows (fAcerca) in the form registry.
void registraFormulariosShell();

}  // namespace shell
