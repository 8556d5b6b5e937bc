#pragma once
// Moving one open delivery note (or one pending customer order) to another customer and/or
// series, under the next number of the destination series and a new date. The document is
// written to its transfer file, deleted with every line's postings taken back, and created
// again from the file under the new keys, each line posted again, all in one transaction:
// a failure anywhere leaves the document where it was.
//
// The file keeps the comma record format, whose clean-up turns commas, quotes, accented
// capitals and line breaks into other characters; the move itself must change no text, so the
// texts and memos of the created rows are taken from the rows exported in the same move (the
// file still carries every number, date and flag that is read back).

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

#include "db/RegistroTexto.h"
#include "engine/Documento.h"
#include "platform/db/Recordset.h"

namespace sales {

// What differs between the delivery-note and the order window.
struct ClaseTraspaso {
    QString nombre;        // window: "FCboAlba" / "FCboPcl"
    QString caption;
    QString programa;      // "PCBOALBA" / "PCBOPCL"
    QString tituloProceso; // "TRASPASO DE ALBARANES" / "TRASPASO DE PEDIDOS"
    QString clase;         // CabDef and the state required: "A" / "P"
    QString palabra;       // counter word raised: "ALB" / "PCL"
    QString contador;      // counter proposed: "SerAlb" / "SerPCli"
    QString fichero;       // "CboAlba.@@@" / "CboPcl.@@@"
    QString origen, destino, etiquetaNumero; // frame captions and number label
    QString noExiste, estadoIncorrecto;      // messages
};
const ClaseTraspaso& TraspasoDeAlbaranes();
const ClaseTraspaso& TraspasoDePedidos();

struct PeticionTraspaso {
    QString clienteOrigen, serieOrigen, numeroOrigen;
    QString clienteDestino, serieDestino;
    QDate fecha; // date of the destination document and its lines
};

enum class ResultadoTraspaso { Traspasado, NoExiste, EstadoIncorrecto, MismoDestino, Fallido };

struct InformeTraspaso {
    ResultadoTraspaso resultado = ResultadoTraspaso::Fallido;
    QString numero;  // destination number given
    QString motivo;  // why it failed (file problem, database error)
    QString fichero; // the transfer file written
};

// The rows exported by a move, by field ordinal, to give the created rows their exact texts.
struct DocumentoExportado {
    QVariantList cabecera;
    QList<QVariantList> lineas;
};

// The user's work folder for transfer files (created when missing): under the installation's
// "Vorn" folder, one per signed-on user.
QString CarpetaTrabajo();
// The same folder's path, without making sure it exists.
QString RutaCarpetaTrabajo();

// A file name in the work folder that no other process of this user is using now: `nombre`
// itself while this process holds it, else one made unique by the process id.
class FicheroTrabajo {
public:
    explicit FicheroTrabajo(const QString& nombre);
    ~FicheroTrabajo();
    FicheroTrabajo(const FicheroTrabajo&) = delete;
    FicheroTrabajo& operator=(const FicheroTrabajo&) = delete;
    QString ruta() const { return m_ruta; }

private:
    QString m_ruta;
    struct Cerrojo;
    Cerrojo* m_cerrojo = nullptr;
};

// A record of a transfer file into the row being added to `rs`, its fields from the second on;
// throws engine::Rechazo naming line, field and value when one cannot be read. Texts pass
// through ConvierteTextoDOS; with `textos` (the exported row the record was written from) the
// texts and memos are that row's instead (as exported, without the file's clean-up). Fields
// marked in `soloComprobar` are checked but left as the row has them (the caller gives them).
void LeeRegistroFichero(dao::Recordset& rs, const db::RegistroFichero& r,
                        const QVariantList* textos = nullptr,
                        const std::vector<char>* soloComprobar = nullptr);

// Adds the header of an imported document: the file's record (with the exported texts put back
// when `textos` is given) as customer `cliente`'s document of the context's class and series,
// dated `fecha`, with `ajusta` setting what the caller's document needs besides. The number is
// the series' next one (the following ones when a workstation numbering without the series lock
// took it meanwhile), and the counter is raised to it. The header is left current; the number
// comes back. Throws engine::Rechazo when no number is free or the counter cannot be raised.
QString GrabaCabeceraTraspaso(const engine::ContextoDocumento& ctx, const QString& palabra,
                              const db::RegistroFichero& cabecera, const QVariantList* textos,
                              const QString& cliente, const QDateTime& fecha,
                              const std::function<void(dao::Recordset&)>& ajusta = {});

// Holds a series row for the life of a document write, so that no other workstation numbers a
// document of it meanwhile. A private view: the engine's own edit of the row goes through the
// shared recordset of the same connection. Throws engine::Rechazo when the series is missing.
class SerieTomada {
public:
    explicit SerieTomada(const QString& serie);
    ~SerieTomada();
    SerieTomada(const SerieTomada&) = delete;
    SerieTomada& operator=(const SerieTomada&) = delete;

private:
    dao::Recordset m_rs;
};

// The whole move. Checks again that the document exists and is open, and refuses the same
// customer and series as destination. Messages are left to the window.
InformeTraspaso TraspasaAlbaran(const ClaseTraspaso& clase, const PeticionTraspaso& p);

// The steps of the move, each to be run inside the caller's transaction.
// Writes the document's "C" line and "L" lines (every line of its key, whatever its date) to
// `ruta`; false when the header is missing. `exportado` gets the rows as they were.
bool ExportaDocumento(const ClaseTraspaso& clase, const QString& cliente, const QString& serie,
                      const QString& numero, const QString& ruta, DocumentoExportado* exportado);
// Takes every line of the document back with its postings (month of each line's date), deletes
// it, then deletes the header. Nothing when the header is missing.
void BorraDocumentoOriginal(const ClaseTraspaso& clase, const QString& cliente,
                            const QString& serie, const QString& numero);
// Creates the document of a transfer file under the destination of `p`, with the next number
// of the destination series taken under the series lock, and posts its lines. Throws
// engine::Rechazo with the reason when the file holds not exactly one readable document.
// Returns the number given. `exportado` (may be null) gives the exact texts.
QString ImportaDocumento(const ClaseTraspaso& clase, const QByteArray& fichero,
                         const PeticionTraspaso& p, const DocumentoExportado* exportado);

}  // namespace sales
