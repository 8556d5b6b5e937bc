/*
 * Hands the document engine's notices to the program's message boxes, beep and status bar, through
 * one object installed at start-up. Style numbers pass through unconverted, so the assertions
 * below stop the build if the two sets of constants ever differ.
 */
#include "shell/AvisosMotor.h"

#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"

namespace shell {

// The engine's style bits are the message boxes' own.
static_assert(engine::Estilo::ReintentarCancelar == vb::vbRetryCancel);
static_assert(engine::Estilo::Critico == vb::vbCritical);
static_assert(engine::Estilo::Pregunta == vb::vbQuestion);
static_assert(engine::Estilo::Exclamacion == vb::vbExclamation);
static_assert(engine::Estilo::Informacion == vb::vbInformation);

void AvisosMotor::mensaje(const QString& texto, int estilo) {
    vb::MsgBox(texto, estilo);
}

bool AvisosMotor::reintentar(const QString& texto) {
    return vb::MsgBox(texto, vb::vbRetryCancel) == vb::vbRetry;
}

void AvisosMotor::pitido() {
    vb::Beep();
}

void AvisosMotor::estado(int codigo, const QString& texto) {
    MensajeEstado(codigo, texto);
}

void instalaAvisosMotor() {
    // Static because the engine receives its address: the object has to outlive this call.
    static AvisosMotor avisos;
    engine::instalaAvisos(&avisos);
}

} // namespace shell
