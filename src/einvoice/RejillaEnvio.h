#pragma once
// The invoice-register grid of the invoice-mailing and document-management windows: 45
// columns over Factu, the e-mail and "OK" cells written back to the invoice, the sortable
// columns, and the selection of the range boxes and of the search panel kept as values (a
// typed text enters the statement only as a bound value, its wildcards taken literally).

#include "einvoice/RejillaFacturas.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

namespace dao {
class Database;
}

namespace einvoice {

struct FiltroEnvio {
    bool vacio = true; // no list built yet: the whole register of customer invoices
    QString serie;
    QString cliente1, cliente2, docum1, docum2, codImp1, codImp2;
    QDate fecha1, fecha2;
    bool soloEMail = false; // an address of more than 5 characters
    // The search panel's narrowing (empty: none).
    QString clienteIgual, clienteContiene, numeroContiene, importeContiene, emailContiene,
        documContiene, enviadaContiene;
    QDate fechaIgual;
    // The condition over Factu and its values. With `conMarcas` only the range boxes count
    // (what the marking options of the windows use).
    QString donde(QVariantList& valores) const;
};

QStringList CamposRejillaEnvio();
// The 45 columns; the e-mail and "OK" cells can be changed. `gestion` gives the document
// management window's captions.
QList<forms::ColumnaRejilla> ColumnasRejillaEnvio();
// The field the sort buttons order by for a column; empty when the column does not sort.
QString CampoOrdenEnvio(int columna);
// The statement of the grid's rows, ordered by series, number and date.
QString SentenciaRejillaEnvio(const FiltroEnvio& filtro, QVariantList& valores);
// The rows of `filtro` with the e-mail and the mark writable through `escribe` (invoice id,
// field, value).
// "Generar Datos" on the register: every mark cleared, and each customer invoice's e-mail
// address and print code brought to the customer's (an invoice of a customer gone gets no
// address; an empty print code changes nothing), writing only the rows that change, in one
// transaction. Throws the database layer's errors (nothing is then changed).
void ActualizaRegistroCorreo(dao::Database& base);

std::shared_ptr<FuenteFacturas> FuenteEnvio(const FiltroEnvio& filtro,
                                            FuenteFacturas::Escribe escribe, bool vacia = false);

} // namespace einvoice
