#pragma once
// Status-bar notices and beeps raised by the engine. The principal window installs the
// handler that shows a notice code in its status bar (0 clears, 7 "STOCK BAJO MINIMO" ...);
// without one the engine only keeps the last code, which tests read.

#include <functional>

namespace engine {

using ManejadorEstado = std::function<void(int codigo)>;
void setManejadorEstado(ManejadorEstado manejador);

// Shows a notice by its code.
void NotificaEstado(int codigo);
// The last code notified (for tests and for windows that repaint their status).
int ultimoEstado();

// The workstation's beep.
void Pitido();

}  // namespace engine
