#pragma once
// Range defaults of listing and emission windows: the whole range of a master table, the check
// of one typed code, and the number and date range of the documents of a series that the
// running option would handle.
//
// The tables are read with queries (first and last code, lowest and highest document), so the
// shared table recordsets are left where their users put them.

#include <QDate>
#include <QString>

#include <array>

namespace reports {

struct RangoTabla {
    const char* etiqueta;  // "rsCli"
    const char* tabla;
    const char* indice;
    const char* campoCodigo;
    const char* campoNombre;
    bool desdeHasta;       // served by RangoDesdeHasta
    bool buscaCodigo;      // served by BuscaCodigoRango
};
extern const std::array<RangoTabla, 17> TablaRangos;

// The date that stands for "no date" in the range outputs (30/12/1899).
QDate fechaCero();

// First and last code of the table with their names; four empty texts for an empty table.
// A tag not in TablaRangos leaves the outputs as they were.
void RangoDesdeHasta(QString& primero, QString& ultimo, QString& nombre1, QString& nombre2,
                     const QString& etiqueta);

// Looks a code up exactly (without regard to case). Found: the code and name as stored, true.
// Not found: code and name empty, false. A tag not served leaves everything as passed in.
void BuscaCodigoRango(QString& codigo, QString& nombre, bool& encontrado, const QString& etiqueta);

// Lowest and highest document number and first and last date of the documents that the
// running option (ProgramaActivo, TipoDocumento, ClaseDocumento, SerieDocumento) would handle
// for the party range. Shows "No existen Documentos en esta Serie." when there are none.
void RangoDocumentos(const QString& primeraPersona, const QString& ultimaPersona,
                     QString& primerNumero, QString& ultimoNumero, QDate& primeraFecha,
                     QDate& ultimaFecha);

// Widens the running lowest/highest date and number with one document. Numbers compare by
// their numeric value (leading blanks ignored, no number counts as 0).
void AmpliaRangoDocumento(QDate& fechaMenor, QDate& fechaMayor, const QDate& fecha,
                          QString& numeroMenor, QString& numeroMayor, const QString& numero);

}  // namespace reports
