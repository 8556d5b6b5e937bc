#pragma once

#include <QString>

namespace dao {

// The text order of the database: case-insensitive, blank before punctuation before digits
// before letters, accented letters beside their base letter (after it), Ñ between N and O.
// Indexes, seek, ORDER BY, comparisons in SQL, LIKE and range deletes all use it.
int compareText(const QString &a, const QString &b);
int compareTextUtf8(const char *a, int aLen, const char *b, int bLen);

// Jet LIKE: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]", "[!abc]";
// case-insensitive (ñ matches Ñ, á matches Á).
bool likeMatch(const QString &text, const QString &pattern);
// The pattern that finds `text` anywhere, with Jet's wildcard characters in it taken
// literally: "*" + escaped + "*".
QString likeContains(const QString &text);
// `text` with * ? # [ taken literally.
QString likeEscape(const QString &text);

// The name under which the text order is registered on every connection.
inline constexpr const char *kCollationName = "GENERAL";

} // namespace dao
