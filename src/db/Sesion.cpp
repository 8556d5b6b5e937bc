#include "db/Sesion.h"

namespace db {

Sesion& sesion() {
    static Sesion s;
    return s;
}

void reiniciaSesion() {
    // Recordsets go before their databases.
    Sesion fresh;
    Sesion& s = sesion();
    s.rsAgenda.reset();
    s = std::move(fresh);
}

}  // namespace db
