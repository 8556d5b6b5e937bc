#pragma once
// The instalment plan: an amount, a date and a payment form (Pagos) turned into instalment
// amounts and due dates, with the customer's payment days, month without payments and the
// February rule. Printing uses it for the due dates of invoices and delivery notes
// (CalculaVencimientos), posting for the receipts and collections of an invoice (Recibos.h).

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace dao {
class Recordset;
}

namespace engine {

// The "no date" of due-date fields: 30 December 1899.
QDate FechaNula();

// A payment form as the payment-form window stores it.
struct FormaPago {
    QString PagCod;
    QString PagTip; // "1" instalments, "2" fixed deferred amount, "3" percentages
    QString PagMes; // "M" whole months, "V" at the due date
    QString PagEmi; // "S" issues receipts
    double PagEnt = 0; // down-payment %
    double PagVto = 0; // number of instalments
    double PagInt = 0; // days between instalments
    double PagDes = 0; // shift of the first due date
    double PagImp = 0; // deferred amount (kind "2")
    std::array<double, 6> PagPor{}; // % of each instalment (kind "3")
    std::array<double, 6> PagDia{}; // days of each instalment after the one before

    static FormaPago desde(const dao::Recordset& rsPagos);
    // The payment form of that code, from the company's Pagos table; none when missing.
    static std::optional<FormaPago> lee(const QString& codigo);
};

// The customer's payment habits: first and second payment day of the month and the month
// without payments (0: none).
struct DiasPago {
    int dia1 = 0;
    int dia2 = 0;
    int mes = 0;
    static DiasPago desde(const dao::Recordset& rsClientes);
    // Those of the customer `codigo` (none when it is not on file).
    static DiasPago delCliente(const QString& codigo);
};

struct Plazo {
    double importe = 0;
    QDate vencimiento; // FechaNula() when none is computed
};

struct PlanPagos {
    bool elegible = false; // the payment form gives a plan for this invoice
    QList<Plazo> plazos;   // the instalments of the plan (at most 60)
};

// Whether the form has a plan for an invoice of net `neto`: receipts issued, a positive net
// and the figures its kind needs.
bool PlanElegible(const FormaPago& forma, double neto);

// The plan of `aRepartir` (net less advance) of an invoice of net `neto` dated `fecha`.
// Amounts are rounded to the company's amount decimals (kind "2" takes them as they are).
PlanPagos PlanVencimientos(const FormaPago& forma, double aRepartir, double neto,
                           const QDate& fecha, const DiasPago& dias);

// The date rules, public for the printing and the tests.
QDate ReglaFebrero(const QDate& d);
QDate ReglaDiasPago(const QDate& d, const DiasPago& dias);
QDate ReglaMesSinPagos(const QDate& d, const DiasPago& dias);

// Due dates and amounts of a printed document: the first six instalments of its payment form
// (unused ones with FechaNula() and 0). None when the form is empty or missing or gives no
// plan: the print row's fields are then left as they were.
std::optional<std::array<Plazo, 6>> CalculaVencimientos(const QString& AuxPag, double AuxNet,
                                                         double AuxEnt, const QDate& AuxFecF,
                                                         const DiasPago& dias);
// The same on a print row (CabAux) in edit: reads AuxPag, AuxNet, AuxEnt and AuxFecF and
// writes AuxFec1..6 and AuxImp1..6; the caller stores the row. Returns whether it wrote.
bool CalculaVencimientos(dao::Recordset& rsCabAux, const DiasPago& dias);

} // namespace engine
