/*
 * Passes the engine's messages, questions, beeps and status notices to the installed Avisos, or to
 * a silent one that logs the texts and answers Cancel. Mensaje() goes through
 * Contabilizacion::aviso() and so may wait for a running posting to end, while Pitido() and
 * MensajeEstado() go out at once.
 */
#include "engine/Avisos.h"

#include <QLoggingCategory>

#include "engine/Bloqueos.h"

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace engine {

namespace {

class AvisosMudos : public Avisos {
public:
    void mensaje(const QString& texto, int) override {
        qCWarning(lcEngine).noquote() << "message with nobody to show it:" << texto;
    }
    bool reintentar(const QString& texto) override {
        qCWarning(lcEngine).noquote() << "question with nobody to answer it (Cancel):" << texto;
        return false;
    }
    void pitido() override {}
    void estado(int, const QString&) override {}
};

Avisos* g_avisos = nullptr;

} // namespace

Avisos* instalaAvisos(Avisos* a) {
    Avisos* anterior = g_avisos;
    g_avisos = a;
    return anterior;
}

Avisos& avisos() {
    static AvisosMudos mudos;
    // Looked up on every call, so a newly installed object takes effect immediately.
    return g_avisos ? *g_avisos : mudos;
}

void Mensaje(const QString& texto, int estilo) {
    Contabilizacion::aviso(texto, estilo);
}

void Pitido() {
    avisos().pitido();
}

void MensajeEstado(int codigo, const QString& texto) {
    avisos().estado(codigo, texto);
}

} // namespace engine
