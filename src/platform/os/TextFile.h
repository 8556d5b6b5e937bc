#pragma once
// Whole text files in a single-byte code page: the export, transfer and posting files, the
// country list, version files. Windows-1252 with CR LF unless the file's format says otherwise.

#include "platform/os/CodePage.h"

#include <QString>

namespace os {

// The file's text; line ends are left as they are. *ok false (and "") when it cannot be read.
QString leeTexto(const QString& path, CodePage page = CodePage::Windows1252, bool* ok = nullptr);

// Writes the whole file at once, beside its final name first, so that a failure never leaves
// half a file. Characters the page cannot hold become '?' and *sinPerdida is set to false.
bool escribeTexto(const QString& path, const QString& text,
                  CodePage page = CodePage::Windows1252, bool* sinPerdida = nullptr);

// Appends text to the file (created with its folder when missing), as the record writers do
// for every record.
bool anadeTexto(const QString& path, const QString& text,
                CodePage page = CodePage::Windows1252, bool* sinPerdida = nullptr);

}  // namespace os
