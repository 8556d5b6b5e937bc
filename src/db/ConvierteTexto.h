#pragma once
// Plain letters from text read out of the older DOS program's files and from imported table
// files: the accented capitals, the ordinal signs and the characters that would break a comma
// record (double quote, comma) are replaced one by one; the length never changes.

#include <QString>

namespace db {

// Converts `texto` (a null text counts as empty), leaves the result in the session's
// TextoConvertido and returns it.
QString ConvierteTextoDOS(const QString& texto);

}  // namespace db
