#pragma once
// The import of the data that the older DOS program exported for one company: the file
// TMP/BARNOL/EXPTLDOS.VS (CP850 text, one record a line, comma-separated fields, the record type
// first) replaces every table of the company.
//
// The file is read whole into a new database made from the template base0.mdb, in one
// transaction; only when every line has been read (record types, sub-types, numbers, dates,
// field lengths) is the new database put in the place of the company's work database, in one
// step. A bad line leaves the company as it was and is named (line, field, value). Rows whose key
// is already in the new database (the first one wins) and rows the database refuses are listed.
//
// Nothing that other data determines is derived (totals, accumulators, stock, links): the user
// runs the data recovery afterwards.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tools {

// The file's place: under the root that holds "Vorn" (VORNSOFT_ROOT or the home folder), the
// folders and the name found without regard to case. Empty when it is not there.
QString FicheroExportacionDOS();

// One field of a DOS line, cut as the DOS program's reader cuts it: the text up to the next
// comma; past the last comma every further cut gives the same rest again.
class LineaDOS {
public:
    explicit LineaDOS(const QByteArray& linea) : m_resto(linea) {}
    QByteArray SiguienteCampoDOS();

private:
    QByteArray m_resto;
};

// Field conversions of the DOS file.
// Text of DOS names and addresses: the DOS program's own letter table first (34, 44, 166, 167,
// 170, 186 blank; 130 "e"; 144, 201 "E"; 160 "a"; 161 "i"; 162 "o"; 163 "u"; 164 "ñ"; 165 "Ñ";
// 181, 193 "A"; 192, 211 "O"; 205, 214 "I"; 218 "U"), any other byte above 127 as its CP850
// letter, control characters as blanks.
QString TextoDOS(const QByteArray& campo);
// Numbers: blanks skipped, optional sign, digits and "."; reading stops at the first other
// character; 0 when nothing is read.
double NumeroDOS(const QByteArray& campo);

struct ResultadoImportacionDOS {
    bool hecho = false;      // the company now holds the file's data
    bool sinFichero = false; // the file is not there (nothing changed)
    qint64 lineas = 0;       // lines of the file
    qint64 registros = 0;    // rows stored
    QStringList omitidos;    // rows left out, with their line and why
    QString error;           // why nothing changed
};

// Reads `ruta` into a new database `destino` (a copy of `plantilla`, made here; `destino` must
// not exist). False with `r.error` when the file cannot be read whole; `destino` is then removed.
bool CargaFicheroDOS(const QString& ruta, const QString& plantilla, const QString& destino,
                     ResultadoImportacionDOS& r,
                     const std::function<void(qint64, qint64)>& progreso = {});

// The whole run on the open company: the file read into a new database beside the work
// database, then, with the company to itself, the work database replaced by it and the company
// opened again.
ResultadoImportacionDOS ImportaFicheroDOS(const QString& ruta,
                                          const std::function<void(qint64, qint64)>& progreso = {});

} // namespace tools
