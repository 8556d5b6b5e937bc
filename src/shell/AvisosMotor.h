#pragma once
// What the document engine shows, shown by the program: messages and Retry/Cancel questions in
// the message boxes, beeps, and status notices in the principal window's status bar.

#include "engine/Avisos.h"

namespace shell {

class AvisosMotor : public engine::Avisos {
public:
    void mensaje(const QString& texto, int estilo) override;
    bool reintentar(const QString& texto) override;
    void pitido() override;
    void estado(int codigo, const QString& texto = {}) override;
};

// Installs the program's AvisosMotor in the engine (once, at start-up).
void instalaAvisosMotor();

} // namespace shell
