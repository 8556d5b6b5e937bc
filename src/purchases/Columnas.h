#pragma once
// A grid column of the purchase windows in one call.

#include "platform/forms/Rejilla.h"

namespace purchases {

inline forms::ColumnaRejilla columna(const QString& campo, const QString& titulo,
                                     const QString& formato, int ancho, bool oculta = false,
                                     bool bloqueada = false) {
    forms::ColumnaRejilla c;
    c.campo = campo;
    c.titulo = titulo;
    c.formato = formato;
    c.ancho = ancho;
    c.oculta = oculta;
    c.bloqueada = bloqueada;
    return c;
}

} // namespace purchases
