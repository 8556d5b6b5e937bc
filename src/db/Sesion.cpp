#include "db/Sesion.h"

namespace db {

Sesion& sesion() {
    static Sesion s;
    return s;
}

void reiniciaSesion() {
    // Recordsets first, then the databases they were opened on.
    Sesion& s = sesion();
    s.rsAgenda.close();
    s = Sesion();
}

}  // namespace db
