#pragma once
// The change of a master record's code, carried into every table that names it: one update per
// table and field, in one transaction, while the company is held exclusively. The accumulators
// are left as they are; the recovery rebuilds them afterwards.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace tools {

// The kinds of code, in the order of the window's option buttons.
enum class ClaseCodigo { Clientes, Agentes, Zonas, Pagos, Proveedores, Articulos, Almacenes,
                         Familias, Tarifas };

struct MaestroCodigo {
    const char* caption;  // option button
    const char* tabla;
    const char* campoCodigo;
    const char* campoNombre;
    const char* indice;
    int longitud;
};
const MaestroCodigo& MaestroDe(ClaseCodigo clase);

// One update of the change: `campo` of `tabla` from the old code to the new one in the rows
// where `condicion` holds (SQL over the table's own fields, its values in `valores`; empty: all).
struct ActualizacionCodigo {
    ClaseCodigo clase;
    QString caption;
    QString tabla;
    QString campo;
    QString condicion;
    QVariantList valores;
};
// Every update of a kind, in the order they run. `empresa` limits the multi-year invoice index.
QList<ActualizacionCodigo> ActualizacionesDe(ClaseCodigo clase, const QString& empresa);

enum class ResultadoRecodificacion { Hecho, SinInicial, SinFinal, Iguales, FinalExiste, Fallo };

// The change proper, on the open company (the caller holds it exclusively). The codes are
// compared without blanks at either end. `paso` is told each caption as its group starts.
// On a failure nothing is changed and `error` tells why.
ResultadoRecodificacion RecodificaCodigos(ClaseCodigo clase, const QString& viejo,
                                          const QString& nuevo,
                                          const std::function<void(const QString&)>& paso = {},
                                          QString* error = nullptr);
// The message of a refusal ("" for Hecho).
QString MensajeRecodificacion(ResultadoRecodificacion r);

} // namespace tools
