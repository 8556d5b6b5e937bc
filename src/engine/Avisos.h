#pragma once
// How the engine speaks to the user. The engine holds no widgets: every message, Retry/Cancel
// question, beep and status-bar notice goes through the Avisos installed by the program (the
// principal window's message boxes and status bar) or by a test (a recorder). Without one
// installed the engine stays silent and takes the safe answer (Cancel), so that a tool or a
// test that forgot to install one never blocks on a dialog.

#include <QString>

namespace engine {

// Button and icon bits of a message, the same values as the program's message-box styles.
namespace Estilo {
inline constexpr int Aceptar = 0;
inline constexpr int ReintentarCancelar = 5;
inline constexpr int Critico = 16;
inline constexpr int Pregunta = 32;
inline constexpr int Exclamacion = 48;
inline constexpr int Informacion = 64;
} // namespace Estilo

class Avisos {
public:
    virtual ~Avisos() = default;
    // A message with an OK button; `estilo` carries the icon bits of Estilo.
    virtual void mensaje(const QString& texto, int estilo) = 0;
    // A question with Retry and Cancel buttons: true for Retry.
    virtual bool reintentar(const QString& texto) = 0;
    virtual void pitido() = 0;
    // A status-bar notice by code (0 clears, 4 to 9 fixed texts, -1 the free text `texto`).
    virtual void estado(int codigo, const QString& texto = {}) = 0;
};

// Installs the program's Avisos (not owned; nullptr: none). Returns the one it replaces.
Avisos* instalaAvisos(Avisos* avisos);
// The installed Avisos, or a silent one.
Avisos& avisos();

// Shortcuts for the engine's own code. A message raised while a posting runs waits until the
// posting has ended (see Contabilizacion::aviso), so that nothing is shown while rows are held.
void Mensaje(const QString& texto, int estilo = Estilo::Aceptar);
void Pitido();
void MensajeEstado(int codigo, const QString& texto = {});

} // namespace engine
