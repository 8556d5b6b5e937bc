#pragma once
// Invoice PDFs kept in the company's documents folder, and the marks that record them in the
// invoice registers. A document model is exported from the user's print buffer (CabAux) to a
// PDF through the report engine; the file is written under a temporary name beside its place
// and put there only once complete, so a failed export leaves the earlier PDF as it was and
// marks nothing. Nothing here shows a message: failures come back as a Spanish text for the
// caller to show.

#include <QString>

#include <map>

namespace engine {

// A party code as it goes into a file name: without - ( ) / \ . : * ? < > |.
QString CodigoParaFichero(const QString& codigo);

// "FAC-" + code (cleaned) + "-" + series + invoice number as stored (leading blanks kept) +
// ".PDF".
QString NombreFacturaPDF(const QString& persona, const QString& serie, const QString& factura);

// The company's documents folder: the data folder and the company's EmpNomFile (a path
// relative to the data folder, found without regard to case). Empty when no company is in use
// or the stored path would leave the data folder.
QString CarpetaDocumentos();

// Named formulas handed to a model ("AValorado" -> "'S'"), names without regard to case.
struct MenorSinMayusculas {
    bool operator()(const QString& a, const QString& b) const {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};
using FormulasModelo = std::map<QString, QString, MenorSinMayusculas>;

// Exports the model `modelo` (a file name of the data folder's Modelos folder) for the record
// selection `seleccion` to `ruta`, sorted by the first field of the model's first table. The
// company work database is read. False, with the reason in *error, when the model cannot be
// read, selects nothing or the file cannot be written; `ruta` is then untouched.
bool ExportaModeloPDF(const QString& modelo, const QString& seleccion, const FormulasModelo& formulas,
                      const QString& ruta, QString* error = nullptr);

enum class ResultadoPDF {
    Hecho,         // the PDF is written and the register records it
    SinDocumento,  // the user has no print row of that document: nothing done
    Fallo,         // see the error text; the earlier PDF and the register are as they were
};

// Writes the PDF of the invoice held in the user's print buffer: the print row is sought by
// CabAuxKey with TipoDocumento, ClaseDocumento, SerieDocumento, `persona`, `documento` and the
// user; the model is exported for that party, that invoice number and the user into the
// documents folder as NombreFacturaPDF(persona, SerieDocumento, factura), then the register
// records it (MarcaFacturaEnviada). Sets NombreFichero (EmpNomFile + "\" + name) and
// RutaFichero (the full path) as soon as the name is known.
ResultadoPDF GeneraFacturaPDF(const QString& persona, const QString& factura, const QString& documento,
                              const QString& modelo, QString* error = nullptr);

// Records the invoice PDF of the current print row (CabAux) in the invoice register: on the
// customer's row ("C") FacDocum, and FacEnv/FacEnvFec (sent, date and user) while EnviandoCorreo
// is set, cleared otherwise. Without that row, except under the invoice editors' options
// ("PFACDIR", "PALBAFAC", "PFACISP"), the name goes to the emitted-invoice placeholder row
// ("E"), created when missing. Nothing when the row has no party or invoice number. False with
// the reason when the register could not be written (nothing is then changed).
bool MarcaFacturaEnviada(QString* error = nullptr);

// Records the PDF and the sending of the current row of the all-years invoice table
// (FactuAnu). Nothing when the row has no customer or number.
bool MarcaFacAnuEnviada(QString* error = nullptr);

}  // namespace engine
