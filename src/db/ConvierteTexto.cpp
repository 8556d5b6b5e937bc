#include "db/ConvierteTexto.h"

#include "db/Sesion.h"

namespace db {

namespace {

// Replacement for one character code, or 0 when the character stays. The codes are those of
// the text as read: the DOS code page for the older program's files (130 é, 144 É, 160-165
// á í ó ú ñ Ñ, 181 Á, 214 Í) and the Windows one for imported tables (193 Á, 201 É, 205 Í,
// 211 Ó, 218 Ú, 192 À).
char16_t sustituto(char16_t c) {
    switch (c) {
    case 34: case 44: case 166: case 167: case 170: case 186:
        return u' ';
    case 130:
        return u'e';
    case 144: case 201:
        return u'E';
    case 160:
        return u'a';
    case 161:
        return u'i';
    case 162:
        return u'o';
    case 163:
        return u'u';
    case 164:
        return u'ñ';
    case 165:
        return u'Ñ';
    // 192 is "À" (and a box-drawing piece in the DOS page): it becomes "A", not "O".
    case 181: case 192: case 193:
        return u'A';
    case 211:
        return u'O';
    case 205: case 214:
        return u'I';
    case 218:
        return u'U';
    default:
        return 0;
    }
}

}  // namespace

QString ConvierteTextoDOS(const QString& texto) {
    QString r = texto;  // a null text gives the empty text
    for (QChar& ch : r) {
        if (char16_t s = sustituto(ch.unicode())) ch = QChar(s);
    }
    db::sesion().TextoConvertido = r;
    return r;
}

}  // namespace db
