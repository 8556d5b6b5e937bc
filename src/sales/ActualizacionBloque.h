#pragma once
// The bulk conversion of pending customer orders into delivery notes: every order ("C", "P")
// of one series within a range of customers, numbers and dates becomes a delivery note of the
// same series dated on the run's date, one order after another through the engine's
// whole-document conversion (each one all or nothing). Orders of blocked customers stay, and
// each such customer is told once per run. The walk goes once through the range in the order
// of the orders' key: converted orders are not visited again.

#include <QDate>
#include <QSet>
#include <QString>

#include <functional>

#include "engine/Conversion.h"

namespace sales {

struct SeleccionBloque {
    QString cliente1, cliente2; // customer range (codes, both ends included)
    QString serie;
    QString docum1, docum2; // number range, right-aligned; an empty "to" converts nothing
    QDate fecha1, fecha2;   // order date range
    QDate fechaAct;         // date of the delivery notes and their lines
};

struct ResultadoBloque {
    int convertidos = 0;
    bool detenido = false;    // a conversion was refused: the run ended there
    bool sinPedidos = false;  // no order of the series at or after the range: told so
    QSet<QString> bloqueados; // customers whose orders were left, told once each
};

struct AvisosBloque {
    // A message for the user (text, vb icon style).
    std::function<void(const QString&, int)> mensaje;
    // Before each conversion: the request as it goes to the engine (progress frame).
    std::function<void(const engine::DatosConversion&)> progreso;
    std::function<void()> pitido;
};

ResultadoBloque ActualizaPedidosEnBloque(const SeleccionBloque& s, const AvisosBloque& avisos);

} // namespace sales
