/*
 * Turns stock-movement codes into the words and names the windows show. The three functions are
 * independent lookups over fixed tables and touch no database: one gives the text of a code, one
 * the list to pick from, and one sorts a movement's two person codes into customer, supplier and
 * operator. The list and the text lookup keep separate tables, so a new code has to be added to
 * each one that should know it.
 */
#include "engine/MovimientosAlmacen.h"

#include <QHash>

namespace engine {

namespace {

// Position matters, because the services' list picks entries by index: 15 is "SF" and 19 is "SV".
// A row inserted in the middle would shift those picks.
const char* const kTipos[20] = {
    "     TODOS LOS MOVIMIENTOS            ", "A  | Inicialización de Stock          ",
    "PC | Linea de Pedido de Cliente       ", "PP | Linea de Pedido a Proveedor      ",
    "PR | Linea de Presupuesto de Cliente  ", "FP | Linea de Factura Proforma        ",
    "RA | Regularización de Almacén        ", "ED | Entrada devolución de deposito   ",
    "ET | Entrada traspaso entre almacenes ", "EP | Entrada por Pedido a Proveedor   ",
    "EA | Entrada Devolución de mercancía  ", "ER | Entrada Regularización de Stock  ",
    "EV | Entradas varias de almacén       ", "SD | Salida por deposito a cliente    ",
    "ST | Salida traspaso entre almacenes  ", "SF | Salida por facturación           ",
    "SA | Salida devolución a Proveedor    ", "SR | Salida Regularización de Stock   ",
    "SC | Salidas a precio de coste        ", "SV | Salidas varias de almacén        "};
// The services' list: these entries of the articles' one.
const int kTiposServicio[8] = {0, 1, 2, 4, 5, 7, 15, 19};

}  // namespace

QString textoMovimiento(const QString& tmov) {
    // Built once, on the first call. Keys match exactly, so the one-letter code needs its trailing
    // blank: "A " is found and "A" gives an empty text. "EB" and "SB" have a text here but no
    // entry in the list above.
    static const QHash<QString, QString> textos = [] {
        const char* const t[][2] = {
            {"A ", "Inicialización de Stock en almacén"},  {"RA", "Linea de Regularización de Almacén"},
            {"PC", "Linea de Pedido de Cliente"},          {"PP", "Linea de Pedido a Proveedor"},
            {"PR", "Linea de Presupuesto de Cliente"},     {"FP", "Linea de Factura Proforma"},
            {"ED", "Entrada por devolución de deposito"},  {"ET", "Entrada por traspaso entre almacenes"},
            {"EP", "Entrada por Pedido a Proveedor"},      {"EB", "Entrada por Fabricación"},
            {"EA", "Entrada por devolución de mercancía"}, {"ER", "Entrada por Regularización de Stock"},
            {"EV", "Entradas varias de almacén"},          {"SD", "Salida por deposito a cliente"},
            {"ST", "Salida por traspaso entre almacenes"}, {"SF", "Salida por facturación"},
            {"SB", "Salida por fabricación"},              {"SA", "Salida por devolución a Proveedor"},
            {"SR", "Salida por Regularización de Stock"},  {"SC", "Salidas a precio de coste"},
            {"SV", "Salidas varias de almacén"}};
        QHash<QString, QString> h;
        for (const auto& p : t) h.insert(QString::fromLatin1(p[0]), QString::fromUtf8(p[1]));
        return h;
    }();
    return textos.value(tmov);
}

QStringList tiposMovimiento(bool servicio) {
    QStringList l;
    if (servicio)
        for (int i : kTiposServicio) l << QString::fromUtf8(kTipos[i]);
    else
        for (const char* t : kTipos) l << QString::fromUtf8(t);
    return l;
}

PartesMovimiento partesMovimiento(const QString& tip, const QString& tmov, const QString& per,
                                  const QString& per2) {
    // These lists are consulted only for the internal side, to tell whose code `per2` is.
    static const QStringList aCliente = {"PC", "PR", "FP", "ED", "EA", "SD", "SF", "SC", "SV"};
    static const QStringList aProveedor = {"PP", "EP", "EV", "SA"};
    PartesMovimiento p;
    if (tip == QLatin1String("C")) {
        p.cliente = per;
        p.operador = per2;
    } else if (tip == QLatin1String("P")) {
        p.proveedor = per;
        p.operador = per2;
    } else {
        // On an internal note `per` is the operator: "SA" with `per2` "123" gives supplier "123",
        // and "SF" would give customer "123". For a code in neither list, such as the transfers
        // "ST" and "ET", `per2` is dropped and both names stay empty.
        p.operador = per;
        if (aCliente.contains(tmov)) p.cliente = per2;
        else if (aProveedor.contains(tmov)) p.proveedor = per2;
    }
    return p;
}

}  // namespace engine
