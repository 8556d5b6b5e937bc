#pragma once
// The stock-movement codes as people read them: the text of each code, the highlight list of the
// article windows and who a movement names by its side.

#include <QString>
#include <QStringList>

namespace engine {

inline constexpr const char* kMsgMovSuprimido = "Movimiento suprimido por otro usuario";

// The text of a movement code ("SF" → "Salida por facturación"); empty for any other code (the
// year-close marker "CI" among them).
QString textoMovimiento(const QString& tmov);

// The items of "Buscar por Tipo de Movimiento": 20 for articles, 8 for services.
QStringList tiposMovimiento(bool servicio);

// Who a movement names, by its side ("C" customer, "P" supplier, "I" internal note) and, for
// internal notes, its movement code.
struct PartesMovimiento {
    QString cliente, proveedor, operador;
};
PartesMovimiento partesMovimiento(const QString& tip, const QString& tmov, const QString& per,
                                  const QString& per2);

}  // namespace engine
