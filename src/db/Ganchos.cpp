/*
 * Holds the program's single set of window hooks, made on first use.
 */
#include "db/Ganchos.h"

namespace db {

GanchosApertura& ganchos() {
    static GanchosApertura g;
    return g;
}

void TerminaPrograma(const QString& motivo, int codigo) { throw FinDelPrograma(motivo, codigo); }

}  // namespace db
