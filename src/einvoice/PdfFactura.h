#pragma once
// The PDF of one registered invoice, for the invoice-mailing and document-management windows:
// the user's print rows are rebuilt from the register by the document engine, the invoice is
// refused when the rebuilt net amount does not match the registered one, and the chosen model
// is exported into the company's documents folder under a name made from the customer, the
// series and the number. The file is written under a temporary name and put in place only
// once complete, so a refused or failed invoice keeps its earlier PDF as it was.

#include <QString>

#include <memory>

namespace einvoice {

// How the customer part of the file name is made.
enum class NombrePdf {
    EnvioPorCodigo, // sending window, "Por Código de Cliente": the code without \ / : * ? < > |
    EnvioPorCif,    // sending window, "Por CIF de la Empresa": CliDni without - ( ) / \ .
    Gestion,        // document management: the code without - ( ) / \ . : * ? < > |
};

// The customer part of the name.
QString ParteClientePdf(NombrePdf regla, const QString& cliente, const QString& cliDni);
// "FAC-" + part + "-" + series + number as stored (its leading blanks kept) + ".PDF".
QString DocumentoPdf(const QString& parte, const QString& serie, const QString& numero);

inline constexpr const char* kMsgClienteSuprimidoPdf =
    "Cliente suprimido. Error en exportación. Factura: ";
inline constexpr const char* kMsgAlbaranSuprimidoPdf =
    "Cabecera de albaran suprimida. Error en exportación. Factura: ";
inline constexpr const char* kMsgSinEMail = "No existe e-mail del cliente ";
inline constexpr const char* kNoCoincideEnvio = " NO COINCIDE. No se enviará por E-Mail ";
inline constexpr const char* kNoCoincideGestion = " NO COINCIDE. No se grabará. ";

struct PdfPreparado {
    enum Estado {
        Hecho,     // the PDF is at `ruta`
        Rechazada, // refused with `mensaje` (shown to the user); nothing written
        Omitida,   // a direct invoice whose header is gone: passed over without a message
        Fallo,     // the model or the file failed: `mensaje` says why; nothing written
    };
    Estado estado = Fallo;
    QString mensaje;
    QString documento;    // the file's name, what FacDocum records
    QString nombre;       // EmpNomFile + "\" + documento
    QString ruta;         // full path
    QString destinatario; // FacEMail when a recipient was asked for
    qint64 nsPdf = 0;     // time spent rendering and writing the PDF
    qint64 nsCpuPdf = 0;  // the same, as this thread's CPU time
};

// What a run over many invoices keeps from one invoice to the next: its per-invoice statements
// prepared once, the totals' own statements, and the documents folder found once. Held around
// the loop of one window's run, on one company; each invoice is still its own transaction.
class SeriePdf {
public:
    SeriePdf();
    ~SeriePdf();
    SeriePdf(const SeriePdf&) = delete;
    SeriePdf& operator=(const SeriePdf&) = delete;
    struct Datos;
    Datos& datos() { return *m_d; }

private:
    std::unique_ptr<Datos> m_d;
};

// Prepares the PDF of the invoice `idFac` of the register with the naming rule and the model
// (a file name of the data folder's Modelos folder); `pideDestinatario` refuses an invoice
// without e-mail address. The user's print buffer is left holding this invoice's rows.
// `serie`, when given, is the run the invoice belongs to.
PdfPreparado PreparaPdfFactura(qint64 idFac, NombrePdf regla, const QString& modelo,
                               bool pideDestinatario, SeriePdf* serie = nullptr);

// Exports `modelo` for the user's print rows to `destino`; false with the reason.
bool ExportToPDF(const QString& modelo, const QString& destino, QString* error);

} // namespace einvoice
