#pragma once
// The FacturaE 3.2 file of one issued customer invoice (individual modality, issued by the
// seller). The file is built in memory from explicit records, checked against the official
// schema and only then written, under a temporary name that is renamed at the end: a file in
// the FACTURAE folder is always whole and valid. Text is ISO-8859-1, one element per line,
// lines ended by CR LF, each indented by the fixed number of blanks the layout gives.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace einvoice {

// ---- value formats ---------------------------------------------------------------------------

// An amount with 2, 4 or 6 decimals: point as decimal mark, no thousands separator, a half
// rounded to the even digit ("-0.50", "0.0050", "2.000000"); zero is "0.00" and so on.
QString FormatoImporte(double valor, int decimales);
QString FormatoImporte2(double valor);
QString FormatoImporte4(double valor);
QString FormatoImporte6(double valor);
// A value rounded to `decimales` with a half going to the even digit.
double RedondeaPar(double valor, int decimales);

// The "clean" treatment: Ñ ñ á é í ó ú Á É Í Ó Ú ç Ç become their plain letters, º ª & < > and
// the apostrophe a blank; the length never changes. Control characters become blanks and a
// character that ISO-8859-1 cannot hold its plain letter, or a blank.
QString LimpiaTextoXml(const QString& texto);
// The "plain" treatment: only & < > and the apostrophe become blanks (control characters and
// characters outside ISO-8859-1 as above).
QString TextoXmlPlano(const QString& texto);

// The party code of a file name: `codigo` without - ( ) / \ . : * ? < > |.
QString CodigoParaFichero(const QString& codigo);
// "<party>-<series><six-character number>": the batch identifier and the file's name without
// ".XML".
QString IdentificadorLote(const QString& codigoParte, const QString& serie, const QString& numero);

// PersonTypeCode of a buyer: "F" for a natural person's identifier (a digit, or X Y Z K L M in
// either case first), "J" otherwise.
QString TipoPersona(const QString& dni);

// ---- records ---------------------------------------------------------------------------------

struct LineaFacturaE {
    QString HisDes, HisRef;
    double HisCan = 0, HisPre = 0, HisDto = 0, HisImp = 0, HisIva = 0;
};

// One document the invoice covers (a delivery note, or the direct invoice's own header).
struct DocumentoFacturaE {
    QString numero;  // AuxNum
    QDate fecha;     // the document's own date
    QList<LineaFacturaE> lineas;
};

struct VencimientoFacturaE {
    QDate fecha;
    double importe = 0;
};

struct DatosFacturaE {
    QVariantMap factura;   // the Factu row
    QVariantMap vendedor;  // the FacturaE row of the company
    QVariantMap cliente;   // the Clientes row
    QString CabTex, CabSPed;                 // of the first document's header
    QList<DocumentoFacturaE> documentos;
    // Payment: written when `pago` (AuxPag), the seller's bank and `banco` are all there.
    QString pago;
    QList<VencimientoFacturaE> vencimientos;
    QVariantMap banco;     // the Bancos row of the seller's EmpBan (empty: not found)
    QString lote;          // batch identifier
};

// Builds the file. On a value the schema cannot take (no origin or tax identifier of the
// customer, a postcode or CNAE that is not five digits, no lines, totals or instalments that do
// not add up) `error` names the field and nothing is returned.
QByteArray ConstruyeFacturaE(const DatosFacturaE& datos, QString* error);

// Builds, checks against the shipped FacturaE 3.2 schema and writes `ruta` (temporary name,
// then renamed). False with `error` when nothing was written.
bool EscribeFacturaE(const DatosFacturaE& datos, const QString& ruta, QString* error);

// The invoice's own part of every message: "<series>/<number>/Cliente: <code>".
QString ReferenciaFactura(const QVariantMap& factura);

}  // namespace einvoice
