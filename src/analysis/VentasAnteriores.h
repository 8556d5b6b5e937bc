#pragma once
// The sales of past years and of the other companies of the installation, gathered into the
// signed-on user's rows of HistoAnu in the company in use, where the annual invoice windows
// list them:
//   - RecogeVentasCliente: one customer's lines, from every company named in the customer's
//     rows of the annual invoice register (FactuAnu);
//   - BuscaTextoEmpresas: the lines of every company that contain a text in the description,
//     the serial number or the article reference.
//
// Other companies' databases are opened read-only: nothing is ever written there and no row
// lock of theirs is waited for. Each company's lines are appended in one transaction, so a
// company that fails half-way leaves none of its lines, and a retry never doubles them. Every
// value of the windows' boxes reaches the queries bound, LIKE texts with their wildcards taken
// literally.

#include <QDate>
#include <QString>
#include <QVariantList>

namespace analysis {

// What the calling window narrows the gathering by.
struct FiltroAnual {
    // The listing window's ranges (series, customers, dates); without them (the customer's
    // window) every line of the customer, or of every customer, is taken.
    bool conRangos = false;
    QString serieDesde, serieHasta, clienteDesde, clienteHasta;
    QDate fechaDesde, fechaHasta;
    // The customer's window: the customer it was opened for ("" every customer). The search
    // takes the lines naming it as first or second party.
    QString cliente;
};

// The fields a search looks in.
enum CampoBusqueda { BuscaDescripcion = 1, BuscaMatricula = 2, BuscaReferencia = 4 };

// A query on a company's Histo, with its values.
struct ConsultaLineas {
    QString sql;
    QVariantList valores;
};

// The line query of one customer's sales.
ConsultaLineas ConsultaVentasCliente(const QString& cliente, const FiltroAnual& filtro);
// The search query: the window's base filter and the text condition of the fields chosen
// (`campos`, CampoBusqueda flags). The reference is searched by the text's first 15 characters,
// trimmed (references are 15 wide); the description and serial number by the whole text.
ConsultaLineas ConsultaBusqueda(const QString& texto, int campos, const FiltroAnual& filtro);

// Deletes every HistoAnu row of the signed-on user (and no other user's).
void BorraHistoAnu();
// The list of the user's rows: by company descending, then series, invoice and line.
QString ConsultaListaHistoAnu(QVariantList& valores, const QString& orden = {});

// Appends to the user's HistoAnu rows every line the query returns from the company `empresa`
// (data folder + code + "gesvornw.mdb"). A company that cannot be read is reported once and
// left ("No existen los datos de la empresa: ..." for a missing folder or file); a row locked
// in the company in use is reported and the company tried again; any other failure offers
// Retry and Cancel, Cancel leaving the company. Returns the number of lines appended.
int RecogeVentasEmpresa(const QString& empresa, const ConsultaLineas& consulta);

// Gathers the customer's sales, each company of the customer's register rows once, in the
// order of the company codes. With ranges, a company other than the customer's first one is
// gathered only when it has an invoice of the customer within the series and date ranges.
void RecogeVentasCliente(const QString& cliente, const FiltroAnual& filtro);

// Searches every company of the companies table, in code order; the companies recordset is
// left on the company in use.
void BuscaTextoEmpresas(const QString& texto, int campos, const FiltroAnual& filtro);

} // namespace analysis
