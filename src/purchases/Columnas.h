#pragma once
// A grid column of the purchase windows in one call.

#include "platform/forms/Rejilla.h"
#include "reports/PaginaMovimientos.h"

namespace purchases {

inline forms::ColumnaRejilla columna(const QString& campo, const QString& titulo,
                                     const QString& formato, int ancho, bool oculta = false,
                                     bool bloqueada = false) {
    return reports::columnaRejilla(campo, titulo, formato, ancho, oculta, bloqueada);
}

} // namespace purchases
