/*
 * Fills two per-user buffer tables: CabPan with the invoices a user can tick, and CabAux with the
 * rows those invoices are printed from. The three builders hand their work to rellenaTabla as a
 * lambda, so clearing, transaction and failure message are shared. A query print depends on the
 * list being loaded first, because it reads the ticked CabPan rows, while a reprint walks the
 * register table Factu. Both print paths meet in imprimeFacturaDeAlbaranes and
 * imprimeFacturaDirecta, which describe the current document to the engine through the caller's
 * ContextoDocumento. The filter functions only assemble condition text with its bound values and
 * run no query.
 */
#include "sales/ConsultaFacturas.h"

#include <QRegularExpression>

#include <functional>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "platform/db/Collation.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace sales {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// Drops the time from a date-time value. A value that toDate cannot convert gives an invalid
// QDate, so callers must not count on a valid result.
QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QString campo(const dao::Recordset& rs, const char* nombre) {
    return engine::texto(rs, nombre);
}

// Runs a builder in one transaction after deleting the user's rows of its table. When it
// cannot finish nothing of it stays, the user's rows are left empty and the user is told why.
bool rellenaTabla(const char* tabla, const char* campoUsuario, const QString& usuario,
                  const std::function<void()>& cuerpo) {
    // Table and column names cannot be bound, so they are put into the text; the callers pass
    // literals. The user is bound.
    const QString borrado = QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                .arg(QLatin1String(tabla), QLatin1String(campoUsuario));
    QString error, rechazo;
    try {
        // The delete and the builder's inserts share one transaction. The body must not run a
        // second time: PreparaImpresionConsulta's lambda advances a recordset opened outside it,
        // and a repeat would find it already at its end.
        if (engine::Contabilizacion::ejecutaUnaVez(
                [&] {
                    engine::baseEmpresa().execute(borrado, {usuario});
                    cuerpo();
                },
                &error))
            return true;
    } catch (const engine::Rechazo& r) {
        rechazo = r.texto();
    }
    try {
        // Undoing the transaction also undoes its delete, which brings back the user's earlier
        // rows. They are deleted again here so that an old list or print is not taken for the new
        // one.
        engine::baseEmpresa().execute(borrado, {usuario});
    } catch (const dao::DaoError&) {
        // The next list or print deletes them.
    }
    // Shown after the cleanup. The text of a Rechazo is shown alone; otherwise the general
    // sentence is followed by what ejecutaUnaVez left in error.
    engine::Mensaje(rechazo.isEmpty() ? QStringLiteral("No se ha podido preparar la lista de "
                                                       "facturas.\n") +
                                            error
                                      : rechazo,
                    engine::Estilo::Exclamacion);
    return false;
}

// The delivery note or direct-invoice document of an invoice, when it still exists.
bool documento(const QString& tipo, const QString& clase, const QString& serie,
               const QString& cliente, const QString& numero, engine::CabeceraDocumento& cab) {
    dao::Recordset& rs = engine::tabla(ses().rsCabece, "Cabece");
    // The search moves the session's shared rsCabece, and desdeCabece then reads the row it stands
    // on, so the search has to come first. When nothing matches, cab is left as it was.
    if (!engine::buscaIgual(rs, "CabCodNumKey", {tipo, clase, serie, cliente, numero}))
        return false;
    cab = engine::CabeceraDocumento::desdeCabece(rs);
    return true;
}

// The emission rows of one invoice, in delivery-note order.
dao::Recordset filasDeEmision(const QString& tipo, const QString& serie, const QString& numero) {
    // The customer is not part of the condition: type, series and number identify the invoice, in
    // line with the grouping by EmiSer and EmiFac in CargaConsultaFacturas.
    return engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT EmiCli, EmiAlb, EmiFec, EmiPag FROM EmiFac WHERE EmiTip = ? AND "
                       "EmiDef = 'A' AND EmiSer = ? AND EmiFac = ? ORDER BY EmiAlb"),
        {tipo, serie, numero}, dao::RecordsetType::Snapshot);
}

// The print rows of an invoice made from delivery notes: one per note still on file, then the
// invoice's totals. False when none of its emission rows is left.
bool imprimeFacturaDeAlbaranes(engine::ContextoDocumento& ctx, const QString& serie,
                               QString numero) {
    dao::Recordset emi = filasDeEmision(ctx.tipo, serie, numero);
    if (emi.eof()) return false;
    ctx.clase = QStringLiteral("A");
    ctx.serie = serie;
    bool alguna = false;
    for (; !emi.eof(); emi.moveNext()) {
        engine::CabeceraDocumento cab;
        if (!documento(ctx.tipo, ctx.clase, serie, campo(emi, "EmiCli"), campo(emi, "EmiAlb"),
                       cab))
            continue;
        // The note keeps its own date, CabFec, while the invoice date and payment form come from
        // the emission row.
        engine::AgregaCabAuxFactura(ctx, cab, numero, cab.CabFec, fechaDe(emi["EmiFec"].value()),
                                    campo(emi, "EmiPag"));
        alguna = true;
    }
    // Totals are made once, after the last note, and only if some note gave rows. The result is
    // true even when no note was found, because it reports on the emission rows and not on what
    // was printed.
    if (alguna) engine::CalculaTotalesFactura(ctx, numero);
    return true;
}

// The print rows of a direct invoice from its own document, with the invoice date given.
void imprimeFacturaDirecta(engine::ContextoDocumento& ctx, const QString& serie,
                           const QString& cliente, QString numero, const QDate* fechaFactura) {
    ctx.clase = QStringLiteral("F");
    ctx.serie = serie;
    engine::CabeceraDocumento cab;
    // A missing document adds no rows and shows no message; the caller's walk goes on with the
    // next invoice.
    if (!documento(ctx.tipo, ctx.clase, serie, cliente, numero, cab)) return;
    // Without a given date the document's own CabFec serves as the invoice date too. The query
    // print passes null, the reprint passes the register's date.
    engine::AgregaCabAuxFactura(ctx, cab, numero, cab.CabFec,
                                fechaFactura ? *fechaFactura : cab.CabFec, cab.CabPag);
    engine::CalculaTotalesFactura(ctx, numero);
}

// Accepts one optional sign and at most one separator: "12", "12,", "-3.5" and ",5" pass, while
// "1.234,50" and an empty text do not.
bool esNumero(const QString& texto) {
    static const QRegularExpression re(
        QStringLiteral("^[-+]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    return re.match(texto.trimmed()).hasMatch();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Query window

bool CargaConsultaFacturas(const engine::ContextoDocumento& ctx, const QString& cliente) {
    return rellenaTabla("CabPan", "CabUsu", ctx.usuario, [&] {
        dao::Database& base = engine::baseEmpresa();
        const bool uno = !cliente.isEmpty();
        // Both inserts below bind this same list, so their placeholders must keep one order: user,
        // type and then, if given, customer.
        QVariantList valores{ctx.usuario, ctx.tipo};
        if (uno) valores << cliente;
        // The customer's name, as its code finds it.
        const auto nombre = [](const char* codigo) {
            // Being a subquery and not a join, it keeps an invoice in the list when its customer
            // is missing; the name is then null.
            return QStringLiteral("(SELECT CliNom FROM Clientes WHERE CliCod = %1 LIMIT 1)")
                .arg(QLatin1String(codigo));
        };

        // Invoices of the runs: one row per series and number, from its first emission row in
        // delivery-note order, with the registered net of the invoice and the reverse-charge
        // mark of that first note (nothing when either is missing).
        base.execute(
            QStringLiteral(
                "INSERT INTO CabPan (CabUsu, CabTip, CabEst, CabDef, CabPer, CabNom, CabNum, "
                "CabFac, CabFec, CabSer, CabTot, CabISP, CabAge, CabTar, CabPag, CabMar) "
                "SELECT ?, E.EmiTip, E.EmiEst, 'A', E.EmiCli, %1, E.EmiAlb, E.EmiFac, E.EmiFec, "
                "E.EmiSer, coalesce((SELECT FacNet FROM Factu WHERE FacTip = E.EmiTip AND "
                "FacSer = E.EmiSer AND FacCli = E.EmiCli AND FacNum = E.EmiFac ORDER BY IdFac "
                "LIMIT 1), 0), (SELECT CabISP FROM Cabece WHERE CabTip = E.EmiTip AND CabDef = "
                "'A' AND CabSer = E.EmiSer AND CabPer = E.EmiCli AND CabNum = E.EmiAlb LIMIT 1)"
                ", '', '', '', 0 FROM (SELECT EmiTip, EmiEst, EmiSer, EmiCli, "
                "min(EmiAlb) AS EmiAlb, EmiFac, EmiFec FROM EmiFac WHERE EmiTip = ?%2 GROUP BY "
                "EmiSer, EmiFac) AS E ORDER BY E.EmiSer, E.EmiFac")
                .arg(nombre("E.EmiCli"), uno ? QStringLiteral(" AND EmiCli = ?") : QString()),
            valores);

        // Direct invoices, from the register.
        base.execute(
            QStringLiteral(
                "INSERT INTO CabPan (CabUsu, CabTip, CabEst, CabDef, CabPer, CabNom, CabNum, "
                "CabFac, CabFec, CabSer, CabTot, CabISP, CabAge, CabTar, CabPag, CabMar) "
                "SELECT ?, FacTip, FacEst, 'F', FacCli, %1, FacNum, FacNum, FacFec, FacSer, "
                "coalesce(FacNet, 0), NULL, '', '', '', 0 FROM Factu WHERE FacTip = ? AND "
                "FacPro = 'F'%2 ORDER BY FacSer, FacNum")
                .arg(nombre("Factu.FacCli"), uno ? QStringLiteral(" AND FacCli = ?") : QString()),
            valores);
    });
}

ImpresionConsulta PreparaImpresionConsulta(engine::ContextoDocumento& ctx) {
    dao::Database& base = engine::baseEmpresa();
    dao::Recordset marcadas = base.openRecordset(
        QStringLiteral("SELECT CabTip, CabDef, CabSer, CabPer, CabNum, CabFac, CabISP FROM CabPan "
                       "WHERE CabUsu = ? AND CabTip = ? AND CabMar <> 0 ORDER BY IdCab"),
        {ctx.usuario, ctx.tipo}, dao::RecordsetType::Snapshot);
    if (marcadas.eof()) {
        // The print buffer is emptied here as well, so the rows of an earlier print do not remain
        // when nothing is ticked.
        base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {ctx.usuario});
        engine::Mensaje(QStringLiteral("No ha seleccionado ningún documento"));
        return ImpresionConsulta::NadaMarcado;
    }
    // The loop overwrites this flag for each invoice, so the caller's value is saved and put back
    // after the build.
    const bool ispAntes = ctx.facturaISP;
    const bool hecho = rellenaTabla("CabAux", "AuxUsu", ctx.usuario, [&] {
        for (; !marcadas.eof(); marcadas.moveNext()) {
            const QString serie = campo(marcadas, "CabSer");
            // A reverse-charge invoice is totalled without VAT, only that one.
            ctx.facturaISP = campo(marcadas, "CabISP").trimmed() == QLatin1String("ISP");
            // The order of the two conditions matters: the second one does the printing, and must
            // run only for invoices made from notes. Its true result skips the direct path.
            if (campo(marcadas, "CabDef") == QLatin1String("A") &&
                imprimeFacturaDeAlbaranes(ctx, serie, campo(marcadas, "CabFac")))
                continue;
            // A direct invoice, or one whose run rows are gone: its own document.
            imprimeFacturaDirecta(ctx, serie, campo(marcadas, "CabPer"), campo(marcadas, "CabNum"),
                                  nullptr);
        }
    });
    ctx.facturaISP = ispAntes;
    // Preparada means that the build went through, not that it wrote rows: ticked invoices whose
    // documents are all gone also end here.
    return hecho ? ImpresionConsulta::Preparada : ImpresionConsulta::Fallida;
}

FiltroLista FiltroUsuario(const QString& usuario, const QString& cliente) {
    // Condition and values must grow together, since the nth placeholder takes the nth value. With
    // a customer the result is "CabUsu = ? AND CabPer = ?" and two values, user first.
    FiltroLista f{QStringLiteral("CabUsu = ?"), {usuario}};
    if (!cliente.isEmpty()) {
        f.donde += QStringLiteral(" AND CabPer = ?");
        f.valores << cliente;
    }
    return f;
}

bool AnadeBusquedaTexto(FiltroLista& f, Busqueda busqueda, const QString& texto) {
    QString expresion;
    QString valor = texto;
    switch (busqueda) {
    case Busqueda::Serie: expresion = QStringLiteral("CabSer"); break;
    case Busqueda::Cliente: expresion = QStringLiteral("CabPer"); break;
    case Busqueda::Nombre: expresion = QStringLiteral("CabNom"); break;
    case Busqueda::Docum: expresion = QStringLiteral("CabNum"); break;
    case Busqueda::Factura: expresion = QStringLiteral("CabFac"); break;
    case Busqueda::Importe: {
        // Leaves before f is touched, which keeps the filter usable after a refused text.
        if (!esNumero(valor)) return false;
        // esNumero trims only for its own check, so the outer spaces have to be removed here or
        // they would become part of the search.
        valor = valor.trimmed();
        // Typed "2.5" becomes "2,5" and finds an amount of 12.5, which the expression below writes
        // as "12,5".
        qsizetype i = valor.indexOf(QLatin1Char('.'));
        if (i < 0) i = valor.indexOf(QLatin1Char(','));
        if (i >= 0) valor[i] = QLatin1Char(',');
        // The amount as it is written, with a decimal comma.
        expresion = QStringLiteral("REPLACE(CAST(CabTot AS TEXT), '.', ',')");
        break;
    }
    // Dates are not searched as text; AnadeBusquedaFecha compares the whole date.
    case Busqueda::Fecha: return false;
    }
    f.donde += QStringLiteral(" AND ") + expresion + QStringLiteral(" LIKE ?");
    f.valores << dao::likeContains(valor);
    return true;
}

// Matches the whole series, unlike Busqueda::Serie: "A" here does not find "BA".
void AnadeBusquedaSerie(FiltroLista& f, const QString& serie) {
    f.donde += QStringLiteral(" AND CabSer = ?");
    f.valores << serie;
}

void AnadeBusquedaFecha(FiltroLista& f, const QDate& fecha) {
    f.donde += QStringLiteral(" AND CabFec = ?");
    f.valores << fecha;
}

// ---------------------------------------------------------------------------------------------
// Reprint window

bool PreparaRepeticionFacturas(engine::ContextoDocumento& ctx, const RangoRepeticion& r) {
    // A copy, not a reference, because the print functions assign ctx.serie during the walk.
    const QString serie = ctx.serie;
    const bool ispAntes = ctx.facturaISP;
    const bool hecho = rellenaTabla("CabAux", "AuxUsu", ctx.usuario, [&] {
        // The number range is compared as text, which follows numeric order only with
        // right-aligned values: "    12" comes before "   100", but an unpadded "12" would come
        // after "100".
        dao::Recordset fac = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT FacCli, FacNum, FacFec, FacPro, FacISP FROM Factu WHERE "
                           "FacTip = ? AND FacSer = ? AND FacNum >= ? AND FacNum <= ? ORDER BY "
                           "FacNum, FacCli"),
            {ctx.tipo, serie, r.numeroDesde, r.numeroHasta}, dao::RecordsetType::Snapshot);
        dao::Recordset& cli = engine::tabla(ses().rsClientes, "Clientes");
        // Both ends are included. The comparison is the database layer's compareText, not
        // QString's own operators.
        const auto entre = [](const QString& v, const QString& desde, const QString& hasta) {
            return dao::compareText(v, desde) >= 0 && dao::compareText(v, hasta) <= 0;
        };
        for (; !fac.eof(); fac.moveNext()) {
            const QString cliente = campo(fac, "FacCli");
            const QDate fecha = fechaDe(fac["FacFec"].value());
            // Tested before the customer is looked up, so a missing customer stops the walk only
            // for an invoice inside the customer and date ranges.
            if (!entre(cliente, r.clienteDesde, r.clienteHasta) || fecha < r.fechaDesde ||
                fecha > r.fechaHasta)
                continue;
            if (!engine::buscaIgual(cli, "CliCodKey", {cliente})) {
                engine::Mensaje(QStringLiteral("No existe el cliente del Histórico de Facturas. "
                                               "Realice una Recuperación de Datos."));
                // Leaving the lambda normally lets the transaction complete, which keeps the rows
                // made so far and gives a true result. Throwing a Rechazo here would discard them.
                return;
            }
            // Reads the customer row that the search above has just placed cli on, so it cannot
            // move ahead of that search.
            if (!entre(campo(cli, "CliCodImp"), r.codigoImpresionDesde, r.codigoImpresionHasta))
                continue;
            // Set for each invoice, since the flag would otherwise carry over from the one before.
            ctx.facturaISP = campo(fac, "FacISP").trimmed() == QLatin1String("ISP");
            const QString numero = campo(fac, "FacNum");
            if (campo(fac, "FacPro") == QLatin1String("A"))
                imprimeFacturaDeAlbaranes(ctx, serie, numero);
            else
                imprimeFacturaDirecta(ctx, serie, cliente, numero, &fecha);
        }
    });
    ctx.facturaISP = ispAntes;
    // Gives the caller back its own series, whatever the walk left in the context.
    ctx.serie = serie;
    return hecho;
}

} // namespace sales
