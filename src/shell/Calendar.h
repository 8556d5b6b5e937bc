#pragma once
// The date picker: fvGetDate opens the month calendar fCalen on a date and returns the date
// the user chose.

#include <QDate>
#include <QVariant>

namespace shell {

// Shared by fvGetDate and fCalen.
struct FechaCalendario {
    QDate FechaElegida;
    bool Cancelado = true;
};
FechaCalendario& fechaCalendario();

// Opens the picker on `inicio` when it is a date (a QDate, or a text such as "31/12/24"),
// otherwise on today. Returns the chosen date, or an invalid QDate when the user cancelled.
QDate fvGetDate(const QVariant& inicio);

// Days of a month; any other month shows "Mes no válido: " + month and gives 28.
int fiNumDiasMes(int mes, int anio);

}  // namespace shell
