/*
 * Forwards the accounting calls to the functions installed last; while one of them is empty, its
 * call shows the "not installed" message and answers false.
 */
#include "db/EnlaceContable.h"

#include "platform/vb/MsgBox.h"

namespace db {

namespace {

// Built on first use, so an installation made during static initialisation already finds it.
EnlaceContable& enlace() {
    static EnlaceContable e;
    return e;
}

bool noInstalado() {
    vb::MsgBox(QString::fromUtf8(kMsgContabilidadNoInstalada), vb::vbExclamation);
    return false;
}

}  // namespace

void instalaEnlaceContable(EnlaceContable e) { enlace() = std::move(e); }

bool CompruebaEnlaceContable(const QString& empresa) {
    return enlace().compruebaEnlace ? enlace().compruebaEnlace(empresa) : noInstalado();
}

bool CreaCuentaContable(const DatosCuentaContable& datos) {
    return enlace().creaCuenta ? enlace().creaCuenta(datos) : noInstalado();
}

}  // namespace db
