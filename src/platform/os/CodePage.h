#pragma once
// Single-byte code pages of the data files the program reads and writes: Windows-1252 (the
// Spanish Windows "ANSI" page: INI files, comma files, exports), CP850 (texts of the older DOS
// program) and ISO-8859-1.

#include <QByteArray>
#include <QString>

namespace os {

enum class CodePage { Windows1252, Cp850, Latin1 };

// Every byte decodes to one character. The five Windows-1252 bytes without a glyph
// (0x81 0x8D 0x8F 0x90 0x9D) decode to the C1 control of the same value, as Windows does, so
// that every byte round-trips.
QString decodifica(const QByteArray& bytes, CodePage page);

// Characters the page cannot hold become `sustituto` (default '?') and *ok is set to false.
QByteArray codifica(const QString& text, CodePage page, bool* ok = nullptr,
                    char sustituto = '?');

// Shorthands.
inline QString desdeWindows1252(const QByteArray& b) { return decodifica(b, CodePage::Windows1252); }
inline QByteArray aWindows1252(const QString& s) { return codifica(s, CodePage::Windows1252); }
inline QString desdeCp850(const QByteArray& b) { return decodifica(b, CodePage::Cp850); }
inline QByteArray aCp850(const QString& s) { return codifica(s, CodePage::Cp850); }
inline QString desdeLatin1(const QByteArray& b) { return decodifica(b, CodePage::Latin1); }
inline QByteArray aLatin1(const QString& s) { return codifica(s, CodePage::Latin1); }

// The code (0..255) of one character in a page, or -1 when the page has no such character.
int codigoDe(QChar c, CodePage page);
// The character of a code (0..255) in a page.
QChar caracterDe(int code, CodePage page);

}  // namespace os
