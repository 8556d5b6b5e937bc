#pragma once
// Logging: one Qt logging category per library, all named "telvar.<library>", so that
//   QT_LOGGING_RULES="telvar.*.debug=true"
// turns on the debug output of every library. A library declares its category in a header
//   Q_DECLARE_LOGGING_CATEGORY(lcSales)
// and defines it once in a .cpp with
//   TELVAR_LOGGING_CATEGORY(lcSales, "sales")
// Debug messages are off by default; info, warnings and errors are on.

#include <QLoggingCategory>
#include <QString>

#define TELVAR_LOGGING_CATEGORY(name, library) \
    Q_LOGGING_CATEGORY(name, "telvar." library, QtInfoMsg)

Q_DECLARE_LOGGING_CATEGORY(lcOs)

namespace os {

// Sends every message, besides the usual output, to `path` (appended, one line per message
// with date, time, level and category). Empty path: back to the usual output only.
// Returns false when the file cannot be opened.
bool instalaRegistro(const QString& path);

}  // namespace os
