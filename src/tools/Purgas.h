#pragma once
// The purges of obsolete customers, warehouse articles and pending documents: each search
// fills the signed-on user's selection list; each deletion takes the ticked rows one by one,
// each in a transaction of its own, tests again what the search tested (other users may have
// worked meanwhile) and leaves a row that no longer qualifies in place, naming it.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tools {

// Years typed as four digits, the first not after the second.
bool AnosValidos(const QString& ano1, const QString& ano2);

// --- Customers (EtiArt rows "OBSCLI") ---------------------------------------------------------
// False when no annual balance of a customer lies in the years (the list stays empty).
// Balances of customers that no longer exist go, of every year.
bool BuscaClientesObsoletos(const QString& ano1, const QString& ano2);
// Deletes the ticked customers that still qualify, with their balances, addresses, special
// prices, discounts and templates. Returns the codes kept.
QStringList BorraClientesObsoletos(const QString& ano1, const QString& ano2);

// --- Warehouse articles (EtiArt rows "OBSART") ------------------------------------------------
// The work rows "@CONJU" and "@REGUL" of Almacen, only while nobody else is in the company.
void BorraAlmacenesDeTrabajo();
bool BuscaArticulosObsoletos(const QString& ano1, const QString& ano2, const QString& familia1,
                             const QString& familia2);
// Whether the warehouse article has a movement other than an opening; `aperturas` receives
// the IdHis of its openings.
bool ExamenMovimientos(const QString& almacen, const QString& articulo,
                       QList<qint64>* aperturas = nullptr);
// Deletes the openings, the stock row and the annual balances of one warehouse article.
void BorraAlmacenSinMovimientos(const QString& almacen, const QString& articulo,
                                const QList<qint64>& aperturas);
// Every stock row of the article without movements goes; the article itself when none is
// left. False when a stock row with movements kept it.
bool BorraArticuloAlmacenes(const QString& articulo);
QStringList BorraArticulosObsoletos(const QString& ano1, const QString& ano2,
                                    const QString& familia1, const QString& familia2,
                                    bool borraArticulos);

// --- Documents (CabAux rows) -------------------------------------------------------------------
struct PestanaDocumentos {
    const char* caption;
    const char* rejilla;
    const char* tipo;    // side
    const char* clase;
    const char* estado;
    const char* opcion;  // option code of the editor of that kind
    const char* persona; // caption of the party column
};
const QList<PestanaDocumentos>& PestanasDocumentos();
void BuscaDocumentosObsoletos(const PestanaDocumentos& p, const QDate& desde, const QDate& hasta);
// Deletes the ticked documents of the tab that are still in its state and dates, each line
// taken back from the month of its own date. Returns the documents kept.
QStringList BorraDocumentosObsoletos(const PestanaDocumentos& p, const QDate& desde,
                                     const QDate& hasta);

} // namespace tools
