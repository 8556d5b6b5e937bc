#pragma once
// The comma record line: one table row as one line of Windows-1252 text, every value followed
// by a comma, no quoting; and the document transfer file, a "C" line with a Cabece row followed
// by one "L" line per Histo row. The moves, copies, year-end carry-over and table export and
// import all write and read rows through here.
//
// Values by field type: Yes/No "S"/"N"; numbers in plain decimal text with a point ("12.5",
// "-2", "0"); dates "dd/MM/yy" ("00/00/00" when empty); texts and memos after the clean-up
// rule of the role (no comma and no CR can be left in a value); any other type nothing.
//
// The reader does not show messages: it reports the first value it cannot read (line, field,
// value) to its caller, which decides what to do with the whole file.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace dao {
class Recordset;
}

namespace db {

enum class ReglaTexto {
    Blanqueo, // "," and line breaks become blanks (moves, year-end, table files)
    Punto,    // "," becomes "."; CR removed (memos: LF too) (copies, document export)
};

// The encoded text of one value of the current row (or edit buffer) of `rs`.
QString ValorRegistroTexto(const dao::Recordset& rs, int ordinal, ReglaTexto regla);

// The current row as one line, without its CR LF. Document records (`documento`) start with
// "C," for a Cabece row and "L," for any other, and leave the first field (the row counter)
// out; table records hold every field and no prefix.
QString GrabaRegistroTexto(const dao::Recordset& rs, ReglaTexto regla, bool documento = true);
// The same from `valores`, the current row's values as read (rs.values()).
QString GrabaRegistroTexto(const dao::Recordset& rs, const QList<QVariant>& valores,
                           ReglaTexto regla, bool documento = true);

// Cuts the next value off `lineaRestante` into `campoActual`: the text before the first comma,
// the rest after it; with no comma left the whole rest is the value and the rest stays.
void SiguienteCampo(QString& lineaRestante, QString& campoActual);

// The date of a "dd/MM/yy" value, two-digit years 00-29 in this century and 30-99 in the last
// one; an invalid date when the value is no such date. Dates are read this way, whether from
// the files of this program or of the older ones.
QDate FechaDosCifras(const QString& valor);

// The same date as the database layer keeps it (midnight, no time zone to shift it).
QDateTime FechaCampo(const QDate& fecha);

// A value the reader could not take, or a line it could not read.
struct ProblemaRegistro {
    int linea = 0;  // 1-based line of the file; 0 when unknown
    QString campo;  // field name, empty for a fault of the line itself
    QString valor;
    QString motivo;
    // "Línea 3, campo HisCan, valor «--2»: número incorrecto"
    QString texto() const;
};

struct OpcionesLectura {
    // Table files read an empty number as 0; document files take it as a fault.
    bool numeroVacioEsCero = false;
    // A line with fewer values than the fields read is a fault (cut line); otherwise the
    // missing values read as empty.
    bool exigeTodos = true;
    int linea = 0;  // line number for the problem reported
    // Texts pass through ConvierteTextoDOS (files of the older programs); files this program
    // wrote itself come back as written (accents, ordinal signs, quotes).
    bool convierteTexto = true;
    // Texts lose their trailing blanks; off, a text comes back exactly as written (cut to the
    // field's size), so codes such as the opening-stock movement "A " keep their blank.
    bool quitaBlancosFinales = true;
    // The row the line was written from (by field ordinal): its texts and memos are taken as
    // they are instead of the line's cleaned-up ones (the line must still hold every value).
    const QList<QVariant>* textos = nullptr;
    // Fields (by ordinal, non-zero) the caller gives values of its own right after reading:
    // their values are still checked, as every other, but not stored.
    const std::vector<char>* soloComprobar = nullptr;
};

// Reads fields `primero` .. `cuenta` - 1 of the row being added in `rs` from `lineaRestante`.
// "00/00/00" leaves a date empty. Texts are padded and cut to the field's size, converted with
// ConvierteTextoDOS (unless the options say not) and stored without trailing blanks; memos are stored as they come. False
// with `problema` filled at the first value that is no number or no date, a cut line, or a
// field of a type the line cannot carry (its value is then left alone and reading goes on
// only when `problema` is null).
bool LeeRegistroTexto(dao::Recordset& rs, QString& lineaRestante, int primero, int cuenta,
                      ProblemaRegistro* problema = nullptr, const OpcionesLectura& opciones = {});

// ---- document transfer file --------------------------------------------------------------

// One record of a transfer file: its type ("C" header, "L" line), the text after the prefix,
// and its line number.
struct RegistroFichero {
    QChar tipo;
    QString resto;
    int linea = 0;
};
// One document: the header record and its line records.
struct DocumentoFichero {
    RegistroFichero cabecera;
    QList<RegistroFichero> lineas;
};

// Longest line accepted on reading (a memo may be long; a damaged file must not be read whole
// into one value).
inline constexpr int kLineaMaxima = 1 << 20;

// The documents of a transfer file (Windows-1252, lines ended by CR LF; the last line may lack
// it). Every document starts with its "C" line; a "L" line before any "C", a record type other
// than "C" and "L", a line without its prefix, a CR inside a line or a line longer than
// kLineaMaxima make the whole file unreadable: false with the problem.
bool LeeFicheroTraspaso(const QByteArray& bytes, QList<DocumentoFichero>& documentos,
                        ProblemaRegistro* problema);

// Text of a transfer file from its lines: each ended by CR LF, in Windows-1252 bytes.
QByteArray TextoFicheroTraspaso(const QStringList& lineas);

}  // namespace db
