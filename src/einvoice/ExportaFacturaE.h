#pragma once
// The electronic-invoice run over the marked invoices of the register: per invoice the user's
// print rows are filled by the document engine, the records of the file are read (register
// row, seller row, customer, print rows, headers, lines, bank) and the file is written. Every
// invoice that gets no file gets a message naming it and why; the run ends with a summary.

#include "einvoice/FacturaE.h"

#include <QString>
#include <QStringList>

namespace einvoice {

inline constexpr const char* kMsgSinVendedor =
    "NO TIENE DEFINIDOS LOS CAMPOS DE LA EMPRESA PARA FACTURACION ELECTRONICA.";
inline constexpr const char* kMsgClienteSuprimido = "Cliente suprimido. Error en exportación. Factura: ";
inline constexpr const char* kMsgAlbaranSuprimido = "Cabecera de albaran suprimida. Error en exportación. Factura: ";
inline constexpr const char* kMsgFacturaSuprimida = "Cabecera de factura suprimida. Error en exportación. Factura: ";
inline constexpr const char* kMsgSinCabAux =
    "No ha podido leer Cabeceras Auxiliares. Error en exportación. Factura: ";
inline constexpr const char* kMsgSinCabeceras = "No ha podido leer Cabeceras. Error en exportación. Factura: ";
inline constexpr const char* kErrorExportacion = " Error en exportación. Factura: ";

// The company's FACTURAE folder in the data folder (created when missing).
QString CarpetaFacturaE();

// The records of the invoice `idFac` read from the tables after its print rows were filled;
// false with the message (already naming the invoice) when they cannot be read. `vendedor`,
// when given, is the company's seller row already read.
bool LeeDatosFacturaE(qint64 idFac, DatosFacturaE& datos, QString& mensaje,
                      const QVariantMap* vendedor = nullptr);

struct ResumenFacturaE {
    bool sinVendedor = false;  // the company has no seller row: nothing was done
    int escritas = 0;
    QStringList ficheros;      // paths written
    QStringList errores;       // one message per invoice without file
    qint64 nsFicheros = 0;     // time spent building, checking and writing the files
    qint64 nsCpuFicheros = 0;  // the same, as this thread's CPU time
};

// Writes one file per marked invoice (FacMar), in IdFac order, named by customer code or, with
// `porCif`, by the customer's tax identifier. Each message is shown as it happens (with a beep);
// the marks are not touched.
ResumenFacturaE ExportaFacturasMarcadas(bool porCif);

// The summary shown at the end of a run.
QString TextoResumen(const ResumenFacturaE& r);

}  // namespace einvoice
