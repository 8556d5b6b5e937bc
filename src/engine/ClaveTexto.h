#pragma once
// Codes in the keys by which runs find rows in memory, as the database compares them: blanks
// and case aside.

#include <QString>

namespace engine {

// Appends `codigo` trimmed and in capitals. Most codes already are (plain ASCII capitals and
// digits, no outer blanks) and go in as they are, without a copy.
inline void AnadeCodigoClave(QString& clave, const QString& codigo) {
    bool tal = codigo.isEmpty() || (!codigo.front().isSpace() && !codigo.back().isSpace());
    for (qsizetype i = 0; tal && i < codigo.size(); ++i) {
        const char16_t c = codigo[i].unicode();
        if (c >= 0x80 || (c >= u'a' && c <= u'z')) tal = false;
    }
    if (tal)
        clave += codigo;
    else
        clave += codigo.trimmed().toUpper();
}

}  // namespace engine
