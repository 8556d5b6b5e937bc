#pragma once

#include <QString>
#include <QVariantList>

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
// For a text of plain ASCII characters (no NUL): the condition that `field` contains it as
// `field LIKE likeContains(text)` finds it, by SQLite's own byte search in the field's capitals
// with no call out of the engine per row, its values appended to `params`. Empty for any other
// text (left to LIKE).
QString asciiContainsCondition(const QString &field, const QString &text, QVariantList &params);

// The name under which the text order is registered on every connection.
inline constexpr const char *kCollationName = "GENERAL";

} // namespace dao
