#pragma once
// What the receivables windows do to the collections: paying one, a payment on account (a
// split of the opened collection or a payment running over the invoice's next pending ones)
// and a returned bill. Each operation is one transaction of the company database: every row it
// changes is edited under its row lock (a row locked by another workstation rolls it back,
// tells the user and starts it again), so two workstations paying and returning collections of
// one customer never lose a change of the customer's risk, the receipt counter or the invoice.
// Messages raised while it runs are shown once it has ended.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

#include "engine/FicheroContable.h"

namespace receivables {

inline constexpr const char* kMensajeRiesgo =
    "Se ha superado el límite de riesgo concedido en cobros. Pulse una tecla. ";
inline constexpr const char* kCobroSuprimido = "Movimiento suprimido por otro usuario";
inline constexpr const char* kEntregaNegativa =
    "No pueden hacerse Entregas a Cuenta por importes negativos. Pulse una tecla. ";
inline constexpr const char* kEntregaSuperiorNeto =
    "No pueden hacerse Entregas a Cuenta por importes superiores al Neto de Factura. Pulse una "
    "tecla. ";
inline constexpr const char* kEntregaCero =
    "No pueden hacerse Entregas a Cuenta por valor cero. Pulse una tecla. ";
inline constexpr const char* kEntregaTotal =
    "No pueden hacerse Entregas a Cuenta por importes totales de recibo. Pulse una tecla. ";
inline constexpr const char* kEntregaSuperiorPendiente =
    "No pueden hacerse Entregas a Cuenta por importes superiores a lo pendiente de la factura. "
    "Pulse una tecla. ";

// One collection row as the windows show it.
struct Cobro {
    qint64 IdCob = 0;
    QString CobCli, CobSer, CobFac, CobRec, CobBan, CobEst, CobRem;
    QDate CobFec, CobVto;
    double CobNet = 0, CobImp = 0, CobCom = 0;
};

// The collection with this IdCob, none when another user deleted it.
std::optional<Cobro> LeeCobro(qint64 idCob);

// Pays the collection: state "C" with the bank and due date confirmed, its receipt's due date,
// the customer's risk lowered, the invoice and its settlement rows "C" once none of its
// collections is pending, and the net of a completed cash-on-delivery invoice moved to the
// carrier's collected block. False when the collection is gone or the user gave up.
bool PagaCobro(qint64 idCob, const QDate& vencimiento, const QString& banco);

// Whether the invoice of the collection has no pending collection left; when so its Factu row
// and settlement rows are marked "C". Runs inside the caller's transaction.
bool CompruebaFacturaCobrada(const QString& serie, const QString& cliente, const QString& factura);

// A payment on account of `importe` against the pending collection `idCob`. Below the
// collection's amount it splits it (a new collected row with the next receipt number of the
// series, due today, and its receipt "Z"); above, it pays the collection and the invoice's next
// pending ones in IdCob order until the rest fits one of them (paid whole when equal, split
// when smaller). An amount of 0, equal to the collection, negative, or above what the invoice
// still has pending from this collection on is refused with `mensaje` and nothing is written.
struct ResultadoEntrega {
    bool hecho = false;
    QString mensaje;       // the refusal
    QString reciboNuevo;   // receipt number of the split's new collection, "" when none
    QString serieRecibo;
};
ResultadoEntrega EntregaACuenta(qint64 idCob, double importe, const QDate& vencimiento2,
                                const QString& banco2);

// A returned bill: the collection back to pending with the bank's charge, its receipt "C" when
// passed to the accounting portfolio ("Z" otherwise), the customer's risk raised, the invoice
// and its settlement rows pending again, the net of a cash-on-delivery invoice that was fully
// collected moved back to the carrier's pending block, and, when `pasaConta`, one line "D" in
// the collections posting file with the window's parameters. An unwritable posting file rolls
// everything back. False (with `error`) when refused or given up.
bool DevuelveCobro(qint64 idCob, double comision, bool pasaConta,
                   const engine::ParametrosContables& parametros, QString* error = nullptr);

// The check of the posting parameters of a return: "" when they may be used.
QString CompruebaParametrosDevolucion(bool pasaConta, const engine::ParametrosContables& p);

} // namespace receivables

namespace receivables {

// The check of invoices against their receipts before receipts are printed: the customer
// invoices of series `serie`, numbers `desde` to `hasta` and dates `fecha1` to `fecha2`, each
// with the sum of its receipts (any state, any customer). An invoice whose net and receipts,
// both rounded to whole units (halves to the even unit), differ gives one text
// "Serie: A Fac:     15 Importe= 100  Importe recibos= 99"; invoices without receipts are not
// checked. One grouped query with bound values.
struct ComparacionRecibos {
    bool hayFacturas = false;
    QStringList discrepancias;
};
ComparacionRecibos ComparaFacturasRecibos(const QString& serie, const QString& desde,
                                          const QString& hasta, const QDate& fecha1,
                                          const QDate& fecha2);

} // namespace receivables

namespace receivables {

// For the remittances, inside the caller's transaction:
// the customer's collection risk moved by `delta` (with the warning when it passes a limit);
void CambiaRiesgoCobros(const QString& cliente, double delta);
// the net of a cash-on-delivery invoice that has just become fully collected moved to the
// carrier's collected block of the month of `fecha`;
void MueveContraReembolsoCobrado(const QString& serie, const QString& cliente,
                                 const QString& factura, const QDate& fecha);
// the invoice and its settlement rows back to pending; when the invoice was fully collected
// and is paid cash on delivery, its net goes back to the carrier's pending block.
void DesmarcaFacturaCobrada(const QString& serie, const QString& cliente, const QString& factura,
                            const QDate& fecha);

} // namespace receivables
