#pragma once
// Table files (".vs"): one company table, or the pending documents of one kind, written as comma
// record lines so that another company or installation can read them back.
//
// Writing: the file is written beside its final name and put in its place only once complete,
// so an earlier file of that name stays whole when nothing is written or a write fails.
//
// Reading: the whole file is read and checked before anything is stored; then every row goes
// in within one transaction of the company database (the deletions of a replacement included),
// so that a bad line, a database error or a crash leaves the company as it was. Rows whose key
// exists are skipped and listed.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dao {
class Recordset;
}

namespace tools {

// Progress of a long walk: rows done, rows in all.
using Progreso = std::function<void(qint64 hechos, qint64 total)>;

// ---- writing --------------------------------------------------------------------------------

// A text range on one field of the table ("" to "zzz..." for no bound).
struct RangoCampo {
    QString campo;
    QString desde, hasta;
};

struct ResultadoExportacion {
    qint64 filas = 0;    // rows written
    bool creado = false; // the file was written (false: no row matched, nothing touched)
    QString error;       // why the file could not be written (empty: no fault)
};

// The rows of `tabla` in the order of `indice`, from the first at or after `rangos[0].desde` on
// that index's first field. Rows outside any of the ranges are not written; the walk stops at the
// first row whose first index field passes the first range's To value when that range is on the
// index's first field. An empty `rangos` writes every row.
ResultadoExportacion ExportaTabla(const QString& tabla, const QString& indice,
                                  const QList<RangoCampo>& rangos, const QString& ruta,
                                  const Progreso& progreso = {});
// Every row of a history table in identifier order.
ResultadoExportacion ExportaHistorico(const QString& tabla, const QString& indice,
                                      const QString& ruta, const Progreso& progreso = {});

// One kind of pending document as the document export writes it.
struct PeticionExportacionDocumentos {
    QString tipo, clase, serie;       // CabTip, CabDef, CabSer
    QString estado;                   // CabEst exported
    QString numeroDesde, numeroHasta; // six-character numbers
    QString personaDesde, personaHasta;
    QDate fechaDesde, fechaHasta; // header dates (invalid: no bound)
};
// As ResultadoExportacion; `aviso` holds the message for no document at all.
struct ResultadoExportacionDocumentos : ResultadoExportacion {
    QString aviso;
};
// The headers of the side, kind and series from `numeroDesde` to `numeroHasta` whose party, state
// and date are in range, each followed by every line of its key (whatever the line's date).
ResultadoExportacionDocumentos ExportaDocumentos(const PeticionExportacionDocumentos& p,
                                                 const QString& ruta,
                                                 const Progreso& progreso = {});

// ---- reading --------------------------------------------------------------------------------

inline constexpr const char* kNoSeEncuentra = " No se encuentra el fichero ";

struct ResultadoImportacion {
    bool hecho = false;      // stored (false: nothing changed)
    bool sinFichero = false; // missing or empty file
    qint64 lineas = 0;       // records read
    qint64 grabados = 0;     // rows (or documents) added
    QStringList omitidos;    // rows skipped, one sentence each ("Línea 4: ya existe ...")
    QStringList avisos;      // the engine's notices while posting
    QString error;           // why nothing was stored
    QStringList numeros;     // documents: the numbers given, in file order
};

// Adds the rows of the file to `tabla`; with `reemplaza` the table is emptied first (the
// warehouse table then loses the opening movements written by earlier imports, not the
// document lines). An added warehouse row gets its opening movement.
ResultadoImportacion ImportaTabla(const QString& tabla, const QString& ruta, bool reemplaza,
                                  const Progreso& progreso = {});
// Replaces the rows of a history table by those of the file.
ResultadoImportacion ImportaHistorico(const QString& tabla, const QString& ruta,
                                      const Progreso& progreso = {});

// The document kinds of the import.
struct ClaseDocumentoImportado {
    QString tipo, clase; // TipoDocumento, ClaseDocumento
    QString programa;    // option code of the kind's editor
    QString palabra;     // counter word
};
// Adds every document of the file as a new document of its series under the next number, its
// lines posted under the kind's option code. `fecha`: the date every header and line takes.
ResultadoImportacion ImportaDocumentos(const ClaseDocumentoImportado& clase, const QString& ruta,
                                       const std::optional<QDate>& fecha,
                                       const Progreso& progreso = {});

// The opening movement of the warehouse row on which `almacen` stands (a Histo row at the
// average cost, dated 1 January of the company's year); nothing when its article is not on file.
void CreaMovimientoInicial(const dao::Recordset& almacen);

} // namespace tools
