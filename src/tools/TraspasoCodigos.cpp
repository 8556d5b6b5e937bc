/*
 * Changes the code of one master record and carries the new code into the tables that hold it. A
 * fixed table describes the nine kinds of master, and a second list, built on each call, holds one
 * row per table and field to update. RecodificaCodigos trims and checks the two codes, looks for
 * the new one in the master, then turns the rows of its kind into UPDATE statements inside one
 * transaction. Refusals come back as enum values, which MensajeRecodificacion turns into text,
 * while an error during the updates comes back as Fallo with the engine's own message.
 */
#include "tools/TraspasoCodigos.h"

#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace tools {

namespace {

// The rows stand in the order of ClaseCodigo, since MaestroDe uses the enum value as the index.
// ClaseCodigo::Pagos is 3, for example, and so picks the fourth row, with table Pagos and code
// field PagCod. A new kind must go in at the same position in both places, or each later kind
// would read its neighbour's table.
const MaestroCodigo kMaestros[] = {
    {"&Clientes", "Clientes", "CliCod", "CliNom", "CliCodKey", 10},
    {"A&Gentes", "Agentes", "AgeCod", "AgeNom", "AgeCodKey", 6},
    {"&Zonas", "Zonas", "ZonCod", "ZonNom", "ZonCodKey", 6},
    {"Formas de Pa&Go", "Pagos", "PagCod", "PagNom", "PagCodKey", 6},
    {"&Proveedores", "Prove", "ProCod", "ProNom", "ProCodKey", 10},
    {"&Artículos", "Articulo", "ArtCod", "ArtNom", "ArtCodKey", 15},
    {"A&Lmacenes", "NomAlm", "NAlmCod", "NAlmNom", "NAlmCodKey", 6},
    {"&Familias", "Familias", "FamCod", "FamNom", "FamCodKey", 6},
    {"&Tarífas", "NomTar", "NTarCod", "NTarNom", "NTarCodKey", 6},
};

// The literal form of ActualizacionCodigo: plain character pointers keep the big list short to
// write, and only the rows of the requested kind are turned into QStrings.
struct Fila {
    ClaseCodigo clase;
    const char* caption;
    const char* tabla;
    const char* campo;
    // Empty means no filter beyond the old code itself, except for HisPer2, whose condition is
    // filled in while the result is built.
    const char* condicion;
    // One value for each question mark in `condicion`, in the same order; only the FactuAnu row
    // has one.
    QVariantList valores;
};

// Blanks inside a code are kept: " A 1 " becomes "A 1".
QString sin(const QString& t) {
    return t.trimmed();
}

} // namespace

// The cast has no range check, so `clase` must be one of the enumerators. The reference points to
// static data and stays valid for the whole run.
const MaestroCodigo& MaestroDe(ClaseCodigo clase) {
    return kMaestros[int(clase)];
}

// The list is built again on every call because one row carries `empresa` as a value; the other
// rows do not depend on it. The rows keep their written order in the result.
QList<ActualizacionCodigo> ActualizacionesDe(ClaseCodigo clase, const QString& empresa) {
    using C = ClaseCodigo;
    // The internal notes name a customer in their exits "SV", "SC", "SD" and in the entries
    // "ED", "EA" (returns and deliveries of a customer), a supplier in "EV", "SA", "ER", "ET",
    // as the posting engine reads them.
    const QString notasCliente = QStringLiteral("HisTip = 'I' AND HisTMov IN ('SV','SC','SD','ED','EA')");
    // The two sets of note types have no type in common. If a customer and a supplier both have
    // the code 100, recoding the customer leaves HisPer2 alone in an EV note, and recoding the
    // supplier leaves it alone in an SV note.
    const QString notasProveedor = QStringLiteral("HisTip = 'I' AND HisTMov IN ('EV','SA','ER','ET')");
    // Several tables hold codes of more than one kind in the same field, and the condition tells
    // them apart: SalAnu.SalCod is a customer under SalPre 'C', a zone under 'Z', a supplier under
    // 'P' and a family under 'F'. Without it, recoding zone 01 would also change the balances of a
    // supplier 01. A table comes twice within a kind when two of its fields hold such a code, as
    // Agentes does with AgeCod and AgeSup. Rows with the same caption must stay next to each
    // other, because the progress report compares a caption only with the one before it.
    const QList<Fila> filas = {
        {C::Clientes, "Recodificando Fichero de Clientes", "Clientes", "CliCod", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Descuentos por Familias", "DtoFam", "DtoCli", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Códigos Envios", "Envios", "EnvCli", "EnvTip = 'C'", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Códigos Fiscales", "Fiscal", "FisCli", "FisTip = 'C'", {}},
        {C::Clientes, "Recodificando Clientes en Fichero Histórico de Movimientos", "Histo", "HisPer", "HisTip = 'C'", {}},
        {C::Clientes, "Recodificando Clientes en Fichero Histórico de Movimientos", "Histo", "HisPer2", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Cabeceras", "Cabece", "CabPer", "CabTip = 'C'", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Plantillas", "PlanCab", "PCCli", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Cobros", "Cobros", "CobCli", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Recibos", "Recibos", "RecCli", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Facturas Emitidas", "EmiFac", "EmiCli", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero Histórico de Facturas", "Factu", "FacCli", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero Histórico de Facturas", "FactuAnu", "FacAnuCli", "FacAnuEmpre = ?", {empresa}},
        {C::Clientes, "Recodificando Clientes en Fichero Histórico de Liquidaciones", "Liquida", "LiqCli", "", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Tarifas Especiales", "TarifasE", "TarECod", "TarETip = 'C'", {}},
        {C::Clientes, "Recodificando Clientes en Fichero de Saldos Anuales", "SalAnu", "SalCod", "SalPre = 'C'", {}},

        {C::Agentes, "Recodificando Fichero de Agentes", "Agentes", "AgeCod", "", {}},
        {C::Agentes, "Recodificando Fichero de Agentes", "Agentes", "AgeSup", "", {}},
        {C::Agentes, "Recodificando Agentes en Fichero de Clientes", "Clientes", "CliAge", "", {}},
        {C::Agentes, "Recodificando Agentes en Fichero de Comisiones", "Comision", "ComCod", "", {}},
        {C::Agentes, "Recodificando Agentes en Fichero de Cabeceras", "Cabece", "CabAge", "", {}},
        {C::Agentes, "Recodificando Agentes en Fichero Histórico de Movimientos", "Histo", "HisAge", "", {}},
        {C::Agentes, "Recodificando Agentes en Fichero Histórico de Liquidaciones", "Liquida", "LiqAge", "", {}},
        {C::Agentes, "Recodificando Agentes en Fichero Histórico de Liquidaciones", "Liquida", "LiqASup", "", {}},
        {C::Agentes, "Recodificando Agentes en Fichero de Saldos Anuales", "SalAnuRef", "SalRAlm", "SalRPre = 'G'", {}},
        {C::Agentes, "Recodificando Agentes en Fichero de Saldos Anuales", "SalAnuRef", "SalRArt", "SalRPre = 'G'", {}},

        {C::Zonas, "Recodificando Fichero de Zonas", "Zonas", "ZonCod", "", {}},
        {C::Zonas, "Recodificando Zonas en Fichero de Clientes", "Clientes", "CliZon", "", {}},
        {C::Zonas, "Recodificando Zonas en Fichero de Proveedores", "Prove", "ProZon", "", {}},
        {C::Zonas, "Recodificando Zonas en Fichero Histórico de Movimientos", "Histo", "HisZon", "", {}},
        {C::Zonas, "Recodificando Zonas en Fichero de Saldos Anuales", "SalAnu", "SalCod", "SalPre = 'Z'", {}},

        {C::Pagos, "Recodificando Fichero de Formas de Pago", "Pagos", "PagCod", "", {}},
        {C::Pagos, "Recodificando Pagos en Fichero de Clientes", "Clientes", "CliPag", "", {}},
        {C::Pagos, "Recodificando Pagos en Fichero de Cabeceras", "Cabece", "CabPag", "", {}},
        {C::Pagos, "Recodificando Pagos en Fichero de Facturas Emitidas", "EmiFac", "EmiPag", "", {}},
        {C::Pagos, "Recodificando Pagos en Fichero Histórico de Facturas", "Factu", "FacPag", "FacTip = 'C'", {}},
        {C::Pagos, "Recodificando Pagos en Fichero de Proveedores", "Prove", "ProPag", "", {}},

        {C::Proveedores, "Recodificando Fichero de Proveedores", "Prove", "ProCod", "", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero de Códigos Envios", "Envios", "EnvCli", "EnvTip = 'P'", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero de Códigos Fiscales", "Fiscal", "FisCli", "FisTip = 'P'", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero de Cabeceras", "Cabece", "CabPer", "CabTip = 'P'", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero Histórico de Movimientos", "Histo", "HisPer", "HisTip = 'P'", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero Histórico de Movimientos", "Histo", "HisPer2", "", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero de Pedidos Automáticos", "Pedidos", "PedPro", "", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero de Referencias de Proveedor", "RefPro", "RefPro", "", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero de Tarifas Especiales", "TarifasE", "TarECod", "TarETip = 'P'", {}},
        {C::Proveedores, "Recodificando Proveedores en Fichero de Saldos Anuales", "SalAnu", "SalCod", "SalPre = 'P'", {}},

        {C::Articulos, "Recodificando Fichero de Articulos", "Articulo", "ArtCod", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Almacenes", "Almacen", "AlmArt", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Comisiones", "Comision", "ComRef", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero Histórico de Movimientos", "Histo", "HisRef", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Pedidos Automáticos", "Pedidos", "PedArt", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Plantillas", "PlanLin", "PLRef", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Referencias de Proveedor", "RefPro", "RefArt", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Referencias Alternativas", "RefAlt", "RefRef", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Referencias Alternativas", "RefAlt", "RefAlt", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Tarifas", "Tarifas", "TarRef", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Tarifas Especiales", "TarifasE", "TarERef", "", {}},
        {C::Articulos, "Recodificando Articulos en Fichero de Saldos Anuales", "SalAnuRef", "SalRArt", "SalRPre = 'A'", {}},

        {C::Almacenes, "Recodificando Fichero de Nombres de Almacen", "NomAlm", "NAlmCod", "", {}},
        {C::Almacenes, "Recodificando Almacenes en Fichero de Almacenes", "Almacen", "AlmCod", "", {}},
        {C::Almacenes, "Recodificando Almacenes en Fichero Histórico de Movimientos", "Histo", "HisAlm", "", {}},
        {C::Almacenes, "Recodificando Almacenes en Fichero de Pedidos Automáticos", "Pedidos", "PedAlm", "", {}},
        {C::Almacenes, "Recodificando Almacenes en Fichero de Plantillas", "PlanLin", "PLAlm", "", {}},
        {C::Almacenes, "Recodificando Almacenes en Fichero de Saldos Anuales", "SalAnuRef", "SalRAlm", "SalRPre = 'A'", {}},

        {C::Familias, "Recodificando Fichero de Familias", "Familias", "FamCod", "", {}},
        {C::Familias, "Recodificando Fichero de Familias", "Familias", "FamSup", "", {}},
        {C::Familias, "Recodificando Familias en Fichero de Articulos", "Articulo", "ArtFam", "", {}},
        {C::Familias, "Recodificando Familias en Fichero de Descuentos por Familias", "DtoFam", "DtoFam", "", {}},
        {C::Familias, "Recodificando Familias en Fichero Histórico de Movimientos", "Histo", "HisFam", "", {}},
        {C::Familias, "Recodificando Familias en Fichero Histórico de Facturas", "Factu", "FacPag", "FacTip = 'F'", {}},
        {C::Familias, "Recodificando Familias en Fichero de Saldos Anuales", "SalAnu", "SalCod", "SalPre = 'F'", {}},

        {C::Tarifas, "Recodificando Fichero de Tarifas", "NomTar", "NTarCod", "", {}},
        {C::Tarifas, "Recodificando Tarifas en Fichero de Cabeceras", "Cabece", "CabTar", "", {}},
        {C::Tarifas, "Recodificando Tarifas en Fichero de Clientes", "Clientes", "CliTar", "", {}},
        {C::Tarifas, "Recodificando Tarifas en Fichero de Tarifas", "Tarifas", "TarCod", "", {}},
        {C::Tarifas, "Recodificando Tarifas en Fichero de Comisiones", "Comision", "ComTar", "", {}},
    };
    QList<ActualizacionCodigo> r;
    for (const Fila& f : filas) {
        if (f.clase != clase) continue;
        QString cond = QString::fromUtf8(f.condicion);
        // The test goes by field name and compares the text, not the pointers. HisPer2 is listed
        // under customers and suppliers only, so whatever is not Clientes takes the supplier
        // notes; a third kind using this field would need its own branch.
        if (QLatin1String(f.campo) == QLatin1String("HisPer2"))
            cond = clase == C::Clientes ? notasCliente : notasProveedor;
        // Captions hold accented letters and are read as UTF-8; table and field names are plain
        // ASCII, so Latin-1 is enough for them.
        r.append({f.clase, QString::fromUtf8(f.caption), QString::fromLatin1(f.tabla),
                  QString::fromLatin1(f.campo), cond, f.valores});
    }
    return r;
}

// Gives text only for the four refusals made before any update runs.
QString MensajeRecodificacion(ResultadoRecodificacion r) {
    switch (r) {
    case ResultadoRecodificacion::SinInicial:
        return QStringLiteral("No hay Código Inicial. No se realizará ningún proceso.");
    case ResultadoRecodificacion::SinFinal:
        return QStringLiteral("No hay Código Final. No se realizará ningún proceso.");
    case ResultadoRecodificacion::Iguales:
        return QStringLiteral("Los Códigos Inicial y Final son iguales. No hay proceso a realizar");
    case ResultadoRecodificacion::FinalExiste:
        return QStringLiteral("El Código Final ya existe en el fichero. No se realizará ningún "
                              "proceso.");
    // Hecho and Fallo both end here, so an empty text does not mean success. For Fallo the text is
    // in the `error` argument of RecodificaCodigos.
    default:
        return {};
    }
}

// The checks run from the cheapest to the one that reads the database, and the first that fails
// decides the answer: with both codes empty the result is SinInicial. `error` is written only for
// Fallo and may be null.
ResultadoRecodificacion RecodificaCodigos(ClaseCodigo clase, const QString& viejoTecleado,
                                          const QString& nuevoTecleado,
                                          const std::function<void(const QString&)>& paso,
                                          QString* error) {
    const QString viejo = sin(viejoTecleado);
    const QString nuevo = sin(nuevoTecleado);
    if (viejo.isEmpty()) return ResultadoRecodificacion::SinInicial;
    if (nuevo.isEmpty()) return ResultadoRecodificacion::SinFinal;
    // This comparison does regard case. A change from ab1 to AB1 passes here, and the query below,
    // which ignores case, then finds the existing record and gives FinalExiste.
    if (viejo == nuevo) return ResultadoRecodificacion::Iguales;
    db::Sesion& s = db::sesion();
    const dao::Database& base = s.dbEmpresa;
    const MaestroCodigo& m = MaestroDe(clase);
    // Two records are never merged: a new code already on file is refused. The comparison is
    // the database's own (without regard to case), as the master's unique index sees it.
    {
        // Table and field names cannot be bound as parameters, so they are put into the text from
        // the fixed table; the code typed by the user is always bound. The inner block ends the
        // recordset's life before the transaction starts.
        dao::Recordset q = base.openRecordset(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                .arg(QLatin1String(m.tabla), QLatin1String(m.campoCodigo)),
            {nuevo}, dao::RecordsetType::Snapshot);
        if (!q.eof() && q.value(0).toLongLong() > 0) return ResultadoRecodificacion::FinalExiste;
    }
    try {
        // The commit is reached only after every update has run. An exception from any of them
        // leaves the block before it, so the masters and the tables that name them never end up
        // with different codes.
        dao::Transaction t(base);
        QString anterior;
        for (const ActualizacionCodigo& a : ActualizacionesDe(clase, s.EmpresaActual)) {
            // Some captions cover two updates, such as the customers' HisPer and HisPer2 in Histo,
            // and are reported once. `anterior` starts empty, so the first caption is always told.
            // An empty `paso` is skipped.
            if (paso && a.caption != anterior) paso(a.caption);
            anterior = a.caption;
            // The field name goes in twice through %2. For an agent's code in the customers this
            // gives "UPDATE Clientes SET CliAge = ? WHERE CliAge = ?".
            QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(a.tabla, a.campo);
            // The order follows the question marks: the new code for SET, then the old one for
            // WHERE. Values of the condition must come after both.
            QVariantList valores{nuevo, viejo};
            if (!a.condicion.isEmpty()) {
                // The parentheses keep the condition whole, so that an OR written in the list
                // could not escape the test on the old code. For FactuAnu the text ends in "WHERE
                // FacAnuCli = ? AND (FacAnuEmpre = ?)" and the values are new code, old code,
                // company.
                sql += QStringLiteral(" AND (") + a.condicion + QLatin1Char(')');
                valores += a.valores;
            }
            base.execute(sql, valores);
        }
        t.commit();
    } catch (const dao::DaoError& e) {
        // Only database errors become Fallo; any other exception, such as one thrown by `paso`,
        // goes on to the caller, also without a commit.
        if (error) *error = QStringLiteral("Número de error: %1 %2").arg(e.number()).arg(e.description());
        return ResultadoRecodificacion::Fallo;
    }
    return ResultadoRecodificacion::Hecho;
}

} // namespace tools
