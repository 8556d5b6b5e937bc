/*
 * Settles, splits and returns customer collections, and keeps the rows that depend on them in
 * step: the receipt, the customer's risk, the invoice's FacCob, its settlement rows and the
 * carrier's monthly totals. PagaCobro, EntregaACuenta and DevuelveCobro hand a body to a posting
 * runner; the helpers they call there work on the session's shared recordsets, where finding a row
 * moves the position for whoever uses that recordset next. For this reason a collection is copied
 * into a Cobro before its row changes. An invoice counts as collected when none of its collections
 * is left in state "I", so that test has to follow the state change. A return also remembers the
 * former values, because it may have to be taken back after it has committed.
 */
#include "receivables/OperacionesCobro.h"

#include <QVariantMap>

#include "db/FicherosPendientes.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Recibos.h"
#include "platform/db/Recordset.h"

#include <cmath>

namespace receivables {

using namespace engine;

namespace {

// A null gives an invalid QDate, which mueveContraReembolso later tests for; a date with a time
// loses the time.
QDate fechaDe(const QVariant& v) {
    if (v.isNull()) return {};
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// Copies the row by value, so the result keeps the old state, amount and keys after the shared
// recordset is edited or moved.
Cobro cobroDe(const dao::Recordset& rs) {
    Cobro c;
    c.IdCob = rs["IdCob"].toLong();
    c.CobCli = rs["CobCli"].toString();
    c.CobSer = rs["CobSer"].toString();
    c.CobFac = rs["CobFac"].toString();
    c.CobRec = rs["CobRec"].toString();
    c.CobBan = rs["CobBan"].toString();
    c.CobEst = rs["CobEst"].toString();
    c.CobRem = rs["CobRem"].toString();
    c.CobFec = fechaDe(rs["CobFec"].value());
    c.CobVto = fechaDe(rs["CobVto"].value());
    c.CobNet = rs["CobNet"].toDouble();
    c.CobImp = rs["CobImp"].toDouble();
    c.CobCom = rs["CobCom"].toDouble();
    return c;
}

dao::Recordset& cobros() {
    return tabla(db::sesion().rsCobros, "Cobros");
}

// The shared Cobros recordset on the collection `id`; false when it is gone.
bool situaCobro(qint64 id) {
    return buscaIgual(cobros(), "IdCobKey", {id});
}

// The customer's collection risk moved by `delta`, with the warning when it passes a limit.
void cambiaRiesgo(const QString& cliente, double delta) {
    // A customer that is not found is skipped without an error, so the rest of the operation goes
    // on.
    dao::Recordset& rs = tabla(db::sesion().rsClientes, "Clientes");
    if (!buscaIgual(rs, "CliCodKey", {cliente})) return;
    EdicionBloqueada edicion(rs);
    suma(rs, "CliRie3A", delta);
    // Read after the sum, so it already includes delta. With 900 stored, a delta of 200 and a
    // limit of 1000, the comparison below is 1100 > 1000 and the warning comes out.
    const double riesgo = numero(rs, "CliRie3A");
    const double limite = numero(rs, "CliRie3C");
    edicion.actualiza();
    // A limit of 0 means no limit. The warning refuses nothing, as the new risk has been written
    // by then; it can also come with a negative delta if the risk stays above the limit.
    if (limite != 0 && riesgo > limite)
        Contabilizacion::aviso(QString::fromUtf8(kMensajeRiesgo), Estilo::Informacion);
}

// The receipt (series, customer, number), positioned; false when there is none.
bool situaRecibo(const Cobro& c) {
    // A collection without a receipt number has no receipt, so no search is made.
    if (c.CobRec.trimmed().isEmpty()) return false;
    return buscaIgual(tabla(db::sesion().rsRecibos, "Recibos"), "RecCodKey",
                      {c.CobSer, c.CobCli, c.CobRec});
}

// Writes the given field and value pairs to the collection's receipt. Without a receipt nothing
// happens, so callers need not test for one first.
void cambiaRecibo(const Cobro& c, const QVariantMap& valores) {
    if (!situaRecibo(c)) return;
    dao::Recordset& rs = tabla(db::sesion().rsRecibos, "Recibos");
    EdicionBloqueada edicion(rs);
    for (auto it = valores.begin(); it != valores.end(); ++it) rs.setValue(it.key(), it.value());
    edicion.actualiza();
}

// The invoice's settlement rows get LiqCob = `estado`.
void marcaLiquidaciones(const QString& serie, const QString& factura, const QString& estado) {
    // Rows are matched on series and invoice number only; the customer takes no part. The seek
    // lands on the first row at or after that key and the loop stops at the first one of another
    // invoice, so the index must be set before the seek.
    dao::Recordset& rs = tabla(db::sesion().rsLiquida, "Liquida");
    rs.setIndex(QStringLiteral("LiqFacKey"));
    rs.seek(QStringLiteral(">="), {serie, factura});
    while (!rs.noMatch() && rs.hasCurrent() && mismoCodigo(rs["LiqSer"].toString(), serie) &&
           mismoCodigo(rs["LiqFac"].toString(), factura)) {
        {
            // The inner block ends the edit before moveNext leaves the row.
            EdicionBloqueada edicion(rs);
            rs.setValue(QStringLiteral("LiqCob"), estado);
            edicion.actualiza();
        }
        rs.moveNext();
    }
}

// What was read from an invoice row. When existe is false the other fields stay empty, so a later
// test for FacCob "C" fails and no carrier total moves.
struct Factura {
    bool existe = false;
    QString FacCob, FacPag;
    double FacNet = 0;
};

// The invoice's customer row gets FacCob = `estado`; what it held before comes back.
Factura marcaFactura(const QString& serie, const QString& cliente, const QString& factura,
                     const QString& estado) {
    Factura f;
    dao::Recordset& rs = tabla(db::sesion().rsFactu, "Factu");
    if (!buscaIgual(rs, "FacCodKey", {QStringLiteral("C"), serie, cliente, factura})) return f;
    f.existe = true;
    // Read before the edit overwrites FacCob: callers decide from the former state whether the
    // carrier's totals have to move back.
    f.FacCob = rs["FacCob"].toString();
    f.FacPag = rs["FacPag"].toString();
    f.FacNet = rs["FacNet"].toDouble();
    EdicionBloqueada edicion(rs);
    rs.setValue(QStringLiteral("FacCob"), estado);
    edicion.actualiza();
    return f;
}

// Cash on delivery: the invoice's net moved between the carrier's pending block (6 + month)
// and its collected block (18 + month); `cobrado` true moves it to the collected one.
void mueveContraReembolso(const QString& cliente, const Factura& f, const QDate& fecha,
                          bool cobrado) {
    // Applies only to an invoice that was found, has the cash-on-delivery payment code and comes
    // with a valid date. A missing customer, a blank carrier or an unknown carrier also leaves the
    // totals alone.
    if (!f.existe || f.FacPag != QLatin1String(kPagoContra) || !fecha.isValid()) return;
    dao::Recordset& cli = tabla(db::sesion().rsClientes, "Clientes");
    if (!buscaIgual(cli, "CliCodKey", {cliente})) return;
    const QString transportista = cli["CliTra"].toString();
    if (transportista.trimmed().isEmpty()) return;
    dao::Recordset& rs = tabla(db::sesion().rsTraspo, "Traspo");
    if (!buscaIgual(rs, "TrasCodKey", {transportista})) return;
    const int m = fecha.month();
    const double signo = cobrado ? 1.0 : -1.0;
    EdicionBloqueada edicion(rs);
    // The months are addressed by column position. For a net of 100 in March, with cobrado true,
    // column 9 loses 100 and column 21 gains 100; with cobrado false the signs are swapped, which
    // exactly reverses the move.
    suma(rs, 6 + m, -signo * f.FacNet);
    suma(rs, 18 + m, signo * f.FacNet);
    edicion.actualiza();
}

// Steps of a payment of the collection current in the shared recordset (tab 0's steps).
void pagaActual(const QDate& vencimiento, const QString& banco) {
    dao::Recordset& rs = cobros();
    // The copy supplies the keys and the amount for the steps after the edit.
    const Cobro antes = cobroDe(rs);
    {
        EdicionBloqueada edicion(rs);
        rs.setValue(QStringLiteral("CobEst"), QStringLiteral("C"));
        rs.setValue(QStringLiteral("CobBan"), banco);
        rs.setValue(QStringLiteral("CobVto"), vencimiento);
        edicion.actualiza();
    }
    cambiaRecibo(antes, {{QStringLiteral("RecVto"), vencimiento}});
    // The whole amount of the collection leaves the risk, since it is no longer pending.
    cambiaRiesgo(antes.CobCli, -antes.CobImp);
    // This must come after CobEst has become "C", or the collection itself would still count as
    // pending. The call also marks the invoice and its settlements; only the payment of the last
    // pending collection gets inside and moves the carrier's totals.
    if (CompruebaFacturaCobrada(antes.CobSer, antes.CobCli, antes.CobFac)) {
        Factura f;
        dao::Recordset& fac = tabla(db::sesion().rsFactu, "Factu");
        if (buscaIgual(fac, "FacCodKey", {QStringLiteral("C"), antes.CobSer, antes.CobCli,
                                          antes.CobFac})) {
            f.existe = true;
            f.FacPag = fac["FacPag"].toString();
            f.FacNet = fac["FacNet"].toDouble();
        }
        // The month is that of the collection's CobFec, not of the due date or of today; a return
        // uses the same date, so both touch the same columns.
        mueveContraReembolso(antes.CobCli, f, antes.CobFec, true);
    }
    // Leaves the shared recordset on the paid collection, whatever the steps above did with it.
    situaCobro(antes.IdCob);
}

// The pending collections of the invoice from `desde` on (IdCob order), as (IdCob, amount).
QList<QPair<qint64, double>> pendientesDesde(const Cobro& c) {
    // The list is complete before the caller starts to change rows, so paying one collection
    // cannot disturb the walk. Collections of the invoice with a lower IdCob are left out even if
    // they are pending.
    QList<QPair<qint64, double>> lista;
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT IdCob, CobImp FROM Cobros WHERE CobSer = ? AND CobCli = ? AND "
                       "CobFac = ? AND CobEst = 'I' AND IdCob >= ? ORDER BY IdCob"),
        {c.CobSer, c.CobCli, c.CobFac, c.IdCob});
    for (; !q.eof(); q.moveNext()) lista.append({q["IdCob"].toLong(), q["CobImp"].toDouble()});
    return lista;
}

// Splits the collection current in the shared recordset: it keeps the rest, a new collected
// row of `importe` with a new receipt takes the payment. Returns the new receipt number.
QString divideActual(double importe, const QString& banco2) {
    dao::Recordset& rs = cobros();
    const Cobro c = cobroDe(rs);
    // With a collection of 50 and a payment of 30, this row stays pending with 20 and the new row
    // below carries 30. The caller passes an amount below the collection's, so something remains
    // and the invoice cannot become fully collected here.
    const double resto = Redondea(c.CobImp - importe, RedondeoImporte);
    {
        EdicionBloqueada edicion(rs);
        rs.setValue(QStringLiteral("CobImp"), resto);
        edicion.actualiza();
    }
    cambiaRecibo(c, {{QStringLiteral("RecImp"), resto}});
    // Only the paid part leaves the risk; the rest is still owed.
    cambiaRiesgo(c.CobCli, -importe);
    const QString numero = NumeroRecibo(QStringLiteral("PCOBROS"), c.CobSer);
    QString sepa;
    dao::Recordset& cli = tabla(db::sesion().rsClientes, "Clientes");
    if (buscaIgual(cli, "CliCodKey", {c.CobCli})) sepa = cli["CliSEPA"].toString();
    const QDate hoy = QDate::currentDate();
    // The new row repeats the invoice's identity, date and net, but takes today as its due date,
    // the bank of the second tab and state "C". Remittance ".." places it in no remittance, even
    // if the original belongs to one.
    QVariantMap v{{QStringLiteral("CobCli"), c.CobCli},
                  {QStringLiteral("CobBan"), banco2},
                  {QStringLiteral("CobSer"), c.CobSer},
                  {QStringLiteral("CobFac"), c.CobFac},
                  {QStringLiteral("CobFec"), c.CobFec},
                  {QStringLiteral("CobNet"), c.CobNet},
                  {QStringLiteral("CobRec"), numero},
                  {QStringLiteral("CobVto"), hoy},
                  {QStringLiteral("CobImp"), importe},
                  {QStringLiteral("CobEst"), QStringLiteral("C")},
                  {QStringLiteral("CobCom"), 0.0},
                  {QStringLiteral("CobTip"), QStringLiteral("C")},
                  {QStringLiteral("CobRem"), QStringLiteral("..")}};
    // CobSEPA is set only when the customer has a value for it; otherwise the field is left out of
    // the new row.
    if (!sepa.trimmed().isEmpty()) v.insert(QStringLiteral("CobSEPA"), sepa);
    db::AnadeFila(rs, v);
    // The receipt is created with the same number, amount and due date as the new collection.
    // Series, customer and number are the key by which situaRecibo will find it later.
    db::AnadeFila(tabla(db::sesion().rsRecibos, "Recibos"),
                  {{QStringLiteral("RecEst"), QStringLiteral("Z")},
                   {QStringLiteral("RecCli"), c.CobCli},
                   {QStringLiteral("RecRec"), numero},
                   {QStringLiteral("RecSer"), c.CobSer},
                   {QStringLiteral("RecFac"), c.CobFac},
                   {QStringLiteral("RecFec"), c.CobFec},
                   {QStringLiteral("RecVto"), hoy},
                   {QStringLiteral("RecImp"), importe}});
    return numero;
}

} // namespace

// Returns a copy, or nullopt when the collection no longer exists; it leaves the shared recordset
// moved.
std::optional<Cobro> LeeCobro(qint64 idCob) {
    if (!situaCobro(idCob)) return std::nullopt;
    return cobroDe(cobros());
}

// More than a test: when nothing is pending it also writes "C" to the invoice and its settlements.
// An invoice with no collections at all counts zero pending and is marked too.
bool CompruebaFacturaCobrada(const QString& serie, const QString& cliente,
                             const QString& factura) {
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT COUNT(*) AS N FROM Cobros WHERE CobSer = ? AND CobCli = ? AND "
                       "CobFac = ? AND CobEst = 'I'"),
        {serie, cliente, factura});
    if (q["N"].toLong() > 0) return false;
    marcaFactura(serie, cliente, factura, QStringLiteral("C"));
    marcaLiquidaciones(serie, factura, QStringLiteral("C"));
    return true;
}

// True only when the collection was paid and the posting completed. A collection that is gone or
// no longer pending changes nothing and gives a message.
bool PagaCobro(qint64 idCob, const QDate& vencimiento, const QString& banco) {
    bool pagado = false;
    const bool hecho = ContabilizaConFicheros([&] {
        // Reset at the start because the body may run again after a lock; a result from an
        // abandoned attempt must not survive.
        pagado = false;
        // The state is checked inside the posting, since another workstation may have collected or
        // deleted the row after the window showed it.
        if (!situaCobro(idCob) || cobros()["CobEst"].toString() != QLatin1String("I")) return;
        pagaActual(vencimiento, banco);
        pagado = true;
    });
    if (hecho && !pagado) Mensaje(QString::fromUtf8(kCobroSuprimido));
    return hecho && pagado;
}

// Spreads a payment on account over the invoice's pending collections, starting at the opened one,
// and splits the one it cannot cover. With 100, 100 and 50 pending, a net of 250 and a payment of
// 230, the first two are paid in full and the third is split into 30 collected and 20 pending.
ResultadoEntrega EntregaACuenta(qint64 idCob, double importe, const QDate& vencimiento2,
                                const QString& banco2) {
    ResultadoEntrega r;
    const double a = Redondea(importe, RedondeoImporte);
    const auto rechazo = [&r](const char* texto) {
        r.mensaje = QString::fromUtf8(texto);
        return r;
    };
    if (a == 0) return rechazo(kEntregaCero);
    if (a < 0) return rechazo(kEntregaNegativa);
    const bool hecho = ContabilizaConFicheros([&] {
        // Clears the message and receipt number of an earlier attempt.
        r = {};
        if (!situaCobro(idCob) || cobros()["CobEst"].toString() != QLatin1String("I")) {
            r.mensaje = QString::fromUtf8(kCobroSuprimido);
            return;
        }
        const Cobro c = cobroDe(cobros());
        // An amount equal to the opened collection is an ordinary payment, so it is refused here
        // rather than treated as a part payment.
        if (a == Redondea(c.CobImp, RedondeoImporte)) {
            r.mensaje = QString::fromUtf8(kEntregaTotal);
            return;
        }
        if (a > Redondea(c.CobNet, RedondeoImporte)) {
            r.mensaje = QString::fromUtf8(kEntregaSuperiorNeto);
            return;
        }
        const auto pendientes = pendientesDesde(c);
        double pendiente = 0;
        for (const auto& p : pendientes) pendiente += p.second;
        // The ceiling is the sum from the opened collection on, not the invoice's whole debt. The
        // small margin absorbs the floating-point error of adding the amounts.
        if (a > Redondea(pendiente, RedondeoImporte) + 1e-9) {
            r.mensaje = QString::fromUtf8(kEntregaSuperiorPendiente);
            return;
        }
        double resto = a;
        for (const auto& [id, imp] : pendientes) {
            if (!situaCobro(id)) continue;
            const double cobro = Redondea(imp, RedondeoImporte);
            // The margin keeps a payment equal to the collection from being taken for a smaller
            // one, which would split it and leave a rest of practically zero.
            if (resto < cobro - 1e-9) {
                r.reciboNuevo = divideActual(resto, banco2);
                r.serieRecibo = c.CobSer;
                break;
            }
            // The opened collection keeps its bank and date; the following ones take those of
            // the second tab.
            if (id == c.IdCob)
                pagaActual(c.CobVto, c.CobBan);
            else
                pagaActual(vencimiento2, banco2);
            // Rounded at each step so that binary residue does not carry over to the next
            // collection. A payment of 200 against 100 and 100 ends at exactly 0 and creates no
            // new receipt.
            resto = Redondea(resto - cobro, RedondeoImporte);
            if (resto <= 0) break;
        }
        r.hecho = true;
    });
    // When the posting did not complete, the number taken in the body belongs to no stored
    // receipt, so it must not reach the caller.
    if (!hecho) {
        r.hecho = false;
        r.reciboNuevo.clear();
    }
    return r;
}

// Returns the reason for refusing, or an empty text when the parameters are acceptable. Without
// transfer to accounting they are not used and so not examined.
QString CompruebaParametrosDevolucion(bool pasaConta, const ParametrosContables& p) {
    if (!pasaConta) return {};
    const auto malo = [](const QString& s) {
        return s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('\r')) ||
               s.contains(QLatin1Char('\n'));
    };
    if (malo(p.Cartera))
        return QStringLiteral("El código de cartera no puede llevar comas ni saltos de línea.");
    if (malo(p.Diario))
        return QStringLiteral("El código de diario no puede llevar comas ni saltos de línea.");
    // The date must exist in the calendar as well as fit the pattern: 31/02/24 is refused.
    const QDate f = QDate::fromString(p.FechaCon.trimmed(), QStringLiteral("dd/MM/yy"));
    if (!f.isValid()) return QStringLiteral("La fecha de contabilización no es correcta.");
    return {};
}

namespace {

// What a return changed, to take it back when its posting-file line cannot be written.
struct Devolucion {
    Cobro antes;
    bool conRecibo = false;
    QString RecEst;
    Factura factura;
    QList<QPair<qint64, QString>> liquidaciones;  // IdLiq, LiqCob before
    qint64 linea = 0;                             // its pending posting-file line
};

// Takes each settlement's own LiqCob, as the rows of one invoice may differ; it has to run before
// marcaLiquidaciones gives them all the same value.
QList<QPair<qint64, QString>> estadosLiquidaciones(const QString& serie, const QString& factura) {
    QList<QPair<qint64, QString>> r;
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT IdLiq, LiqCob FROM Liquida WHERE LiqSer = ? AND LiqFac = ?"),
        {serie, factura});
    for (; !q.eof(); q.moveNext()) r.append({qint64(q["IdLiq"].toLong()), q["LiqCob"].toString()});
    return r;
}

// Puts back what the return `d` changed, in the caller's transaction.
void deshazDevolucion(const Devolucion& d) {
    const Cobro& c = d.antes;
    // The collection is restored only while it is still "I"; if it was paid again or deleted
    // meanwhile, its row is left as it is.
    if (situaCobro(c.IdCob) && cobros()["CobEst"].toString() == QLatin1String("I")) {
        dao::Recordset& rs = cobros();
        EdicionBloqueada edicion(rs);
        rs.setValue(QStringLiteral("CobEst"), c.CobEst);
        rs.setValue(QStringLiteral("CobCom"), c.CobCom);
        edicion.actualiza();
    }
    if (d.conRecibo) cambiaRecibo(c, {{QStringLiteral("RecEst"), d.RecEst}});
    // Mirrors the increase the return made, so the two cancel out.
    cambiaRiesgo(c.CobCli, -c.CobImp);
    if (d.factura.existe) marcaFactura(c.CobSer, c.CobCli, c.CobFac, d.factura.FacCob);
    dao::Recordset& liq = tabla(db::sesion().rsLiquida, "Liquida");
    for (const auto& [id, estado] : d.liquidaciones) {
        if (!buscaIgual(liq, "IdLiqKey", {id})) continue;
        EdicionBloqueada edicion(liq);
        liq.setValue(QStringLiteral("LiqCob"), estado);
        edicion.actualiza();
    }
    // The return moved the carrier's totals only if the invoice had been "C", so only then are
    // they moved forward again.
    if (d.factura.FacCob == QLatin1String("C"))
        mueveContraReembolso(c.CobCli, d.factura, c.CobFec, true);
}

} // namespace

// Puts a collected or posted collection back to pending with its return commission, optionally
// passing it to accounting. A true result with error filled means that the return stands but the
// posting file could not be completed; callers should look at both.
bool DevuelveCobro(qint64 idCob, double comision, bool pasaConta,
                   const ParametrosContables& parametros, QString* error) {
    const QString refuso = CompruebaParametrosDevolucion(pasaConta, parametros);
    if (!refuso.isEmpty()) {
        if (error) *error = refuso;
        return false;
    }
    bool devuelto = false;
    Devolucion d;
    QString fallo;
    const auto cuerpo = [&] {
        devuelto = false;
        d = Devolucion{};
        // Any state other than "I" can be returned, posted collections included. Leaving here
        // keeps devuelto false, which is reported after the loop.
        if (!situaCobro(idCob) || cobros()["CobEst"].toString() == QLatin1String("I"))
            return;
        dao::Recordset& rs = cobros();
        const Cobro c = cobroDe(rs);
        d.antes = c;
        {
            EdicionBloqueada edicion(rs);
            rs.setValue(QStringLiteral("CobEst"), QStringLiteral("I"));
            rs.setValue(QStringLiteral("CobCom"), Redondea(comision, RedondeoImporte));
            edicion.actualiza();
        }
        if (pasaConta) {
            // Built after the edit, so it carries the new commission. The state "D" goes into the
            // exported row only; the stored collection remains "I".
            FilaContable fila = FilaContable::desde(rs);
            fila.pon(QStringLiteral("CobEst"), QStringLiteral("D"));
            ExportacionEfectos e;
            e.programa = QStringLiteral("PDEVEFE");
            e.parametros = parametros;
            dao::Recordset& ban = tabla(db::sesion().rsBancos, "Bancos");
            if (!c.CobBan.trimmed().isEmpty() && buscaIgual(ban, "BanCodKey", {c.CobBan}))
                e.BanCta = ban["BanCta"].toString();
            dao::Recordset& cli = tabla(db::sesion().rsClientes, "Clientes");
            ClienteContable contable;
            if (buscaIgual(cli, "CliCodKey", {c.CobCli}))
                contable = ClienteContable::desde(cli);
            ExportaEfecto(fila, contable, e);
            // Must directly follow the export, as it takes the latest pending line to be this one.
            // It stays 0 when nothing is exported, which later rules out taking the return back.
            d.linea = db::UltimaLineaPendiente();
        }
        // The receipt's state is saved before cambiaRecibo replaces it.
        if (situaRecibo(c)) {
            d.conRecibo = true;
            d.RecEst = tabla(db::sesion().rsRecibos, "Recibos")["RecEst"].toString();
        }
        cambiaRecibo(c, {{QStringLiteral("RecEst"),
                          pasaConta ? QStringLiteral("C") : QStringLiteral("Z")}});
        cambiaRiesgo(c.CobCli, c.CobImp);
        d.liquidaciones = estadosLiquidaciones(c.CobSer, c.CobFac);
        d.factura = marcaFactura(c.CobSer, c.CobCli, c.CobFac, QStringLiteral("I"));
        marcaLiquidaciones(c.CobSer, c.CobFac, QStringLiteral("I"));
        // marcaFactura returned the state from before this return. If the invoice was already "I"
        // through another pending collection, its net is not in the collected block and must not
        // be moved out a second time.
        if (d.factura.FacCob == QLatin1String("C"))
            mueveContraReembolso(c.CobCli, d.factura, c.CobFec, false);
        devuelto = true;
    };
    // A row another workstation holds for a moment (the customer's risk, the invoice) gives
    // the lock message and the whole return again, as every other posting does; any other
    // error ends it with nothing stored.
    bool hecho = false;
    for (;;) {
        bool bloqueada = false;
        hecho = Contabilizacion::ejecutaUnaVez(
            [&] {
                // The exception is only inspected here to learn whether a lock caused it, then
                // thrown on so that the attempt still fails.
                try {
                    cuerpo();
                } catch (const dao::DaoError& e) {
                    bloqueada = e.number() == dao::err::RowLocked;
                    throw;
                }
            },
            &fallo);
        // Ends on success or on an error other than a lock; a locked row shows the message and
        // runs everything again from fresh reads.
        if (hecho || !bloqueada) break;
        Mensaje(QString::fromUtf8(kMensajeBloqueo));
    }
    if (!hecho) {
        if (error) *error = fallo;
        return false;
    }
    if (!devuelto) {
        if (error) *error = QString::fromUtf8(kCobroSuprimido);
        return false;
    }
    // The line of the return reaches the file once it has committed. A return passed to the
    // accounting program does not stand without its line: when the file cannot take it, the
    // return is taken back (unless another workstation wrote the line meanwhile).
    QString pendiente;
    if (CompletaFicherosContables(&pendiente)) return true;
    bool retirada = false;
    if (d.linea > 0)
        retirada = db::RetiraLineaPendiente(d.linea, [&] {
            bool deshecha = false;
            Contabilizacion::ejecutaUnaVez([&] {
                deshecha = false;
                // Deleting the pending line comes first: if it is no longer there, the return must
                // stand and nothing is undone. Deletion and undoing share one run, so they hold or
                // fail together.
                if (!db::BorraLineaPendiente(d.linea)) return;
                deshazDevolucion(d);
                deshecha = true;
            });
            return deshecha;
        });
    if (error)
        *error = retirada ? pendiente + QStringLiteral(". La devolución no se ha guardado.") : pendiente;
    return !retirada;
}

} // namespace receivables

namespace receivables {

// Lists the invoices whose net differs from the sum of their receipts. hayFacturas tells an empty
// range apart from a range without differences. Invoices with no receipts drop out of the inner
// join and are not listed.
ComparacionRecibos ComparaFacturasRecibos(const QString& serie, const QString& desde,
                                          const QString& hasta, const QDate& fecha1,
                                          const QDate& fecha2) {
    ComparacionRecibos c;
    const QVariantList params{serie, desde, hasta, fecha1, fecha2};
    const QString donde = QStringLiteral(
        "FacTip = 'C' AND FacSer = ? AND FacNum >= ? AND FacNum <= ? AND FacFec >= ? AND "
        "FacFec <= ?");
    dao::Recordset hay = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT COUNT(*) AS N FROM Factu WHERE ") + donde, params);
    c.hayFacturas = hay["N"].toLong() > 0;
    if (!c.hayFacturas) return c;
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT FacSer, FacNum, FacNet, Suma FROM Factu INNER JOIN (SELECT RecSer, "
                       "RecFac, SUM(RecImp) AS Suma FROM Recibos WHERE RecSer = ? GROUP BY RecSer, "
                       "RecFac) AS R ON R.RecSer = FacSer AND R.RecFac = FacNum WHERE ") +
            donde + QStringLiteral(" ORDER BY FacSer, FacNum, FacFec"),
        QVariantList{serie} + params);
    for (; !q.eof(); q.moveNext()) {
        // Both amounts are compared in whole units: 100.4 against 99.8 gives 100 and 100 and
        // passes, while 100.6 against 100.4 gives 101 and 100 and is listed. The listed net is the
        // rounded one, the receipts' sum is not.
        const double neto = engine::RedondeoBancario(q["FacNet"].toDouble(), 0);
        const double suma = q["Suma"].toDouble();
        if (neto == engine::RedondeoBancario(suma, 0)) continue;
        c.discrepancias << QStringLiteral("Serie: ") + q["FacSer"].toString() +
                               QStringLiteral(" Fac: ") + q["FacNum"].toString() +
                               QStringLiteral(" Importe= ") + QString::number(neto, 'g', 15) +
                               QStringLiteral("  Importe recibos= ") +
                               QString::number(suma, 'g', 15);
    }
    return c;
}

} // namespace receivables

namespace receivables {

// Gives other modules the same risk change, warning included, that the operations here use.
void CambiaRiesgoCobros(const QString& cliente, double delta) {
    cambiaRiesgo(cliente, delta);
}

// Does not look at FacCob, so each call moves the net again; call it once, when the invoice
// becomes collected.
void MueveContraReembolsoCobrado(const QString& serie, const QString& cliente,
                                 const QString& factura, const QDate& fecha) {
    Factura f;
    dao::Recordset& fac = tabla(db::sesion().rsFactu, "Factu");
    if (buscaIgual(fac, "FacCodKey", {QStringLiteral("C"), serie, cliente, factura})) {
        f.existe = true;
        f.FacPag = fac["FacPag"].toString();
        f.FacNet = fac["FacNet"].toDouble();
    }
    mueveContraReembolso(cliente, f, fecha, true);
}

// Reopens an invoice and its settlements. The net goes back to the carrier's pending block only if
// the invoice was "C" until now, so a second call moves nothing.
void DesmarcaFacturaCobrada(const QString& serie, const QString& cliente, const QString& factura,
                            const QDate& fecha) {
    const Factura f = marcaFactura(serie, cliente, factura, QStringLiteral("I"));
    marcaLiquidaciones(serie, factura, QStringLiteral("I"));
    if (f.FacCob == QLatin1String("C")) mueveContraReembolso(cliente, f, fecha, false);
}

} // namespace receivables
