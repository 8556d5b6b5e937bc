#include "db/RegistroTexto.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "db/ConvierteTexto.h"
#include "platform/db/Recordset.h"
#include "platform/os/CodePage.h"

namespace db {

namespace {

using dao::FieldType;

const QString kFechaVacia = QStringLiteral("00/00/00");

// Shortest plain decimal text that reads back as the same value: no exponent, a point as
// the decimal mark; added to `linea`.
template <class T> void anadeDecimal(QString& linea, T v) {
    if (v == 0 || !std::isfinite(v)) {
        linea += QLatin1Char('0');
        return;
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    linea += QLatin1StringView(buf, r.ptr - buf);
}

QString limpiaTexto(QString v, bool memo, ReglaTexto regla) {
    if (regla == ReglaTexto::Blanqueo) {
        v.replace(QLatin1Char(','), QLatin1Char(' '));
        v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        // A lone CR or LF would cut the line too (or be taken for damage): a blank.
        v.replace(QLatin1Char('\r'), QLatin1Char(' '));
        v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    } else {
        v.replace(QLatin1Char(','), QLatin1Char('.'));
        v.remove(QLatin1Char('\r'));
        if (memo) v.remove(QLatin1Char('\n'));
    }
    return v;
}

bool esNumero(FieldType t) {
    return t == FieldType::Integer || t == FieldType::Long || t == FieldType::Single ||
           t == FieldType::Double;
}

// Plain decimal text: an optional "-", digits, optionally a point and more digits.
bool textoNumerico(QStringView v) {
    int i = 0;
    const int n = int(v.size());
    if (i < n && v[i] == QLatin1Char('-')) ++i;
    int digitos = 0;
    while (i < n && v[i].isDigit() && v[i].unicode() < 128)
        ++i, ++digitos;
    if (i < n && v[i] == QLatin1Char('.')) {
        ++i;
        int decimales = 0;
        while (i < n && v[i].isDigit() && v[i].unicode() < 128)
            ++i, ++decimales;
        if (decimales == 0 && digitos == 0) return false;
    } else if (digitos == 0) {
        return false;
    }
    return i == n;
}

// The value of a text textoNumerico accepted: read directly when short (the common case),
// by QString otherwise.
double valorNumerico(QStringView v) {
    char buf[64];
    const qsizetype n = v.size();
    if (n < qsizetype(sizeof buf)) {
        const QChar* c = v.constData();
        for (qsizetype i = 0; i < n; ++i)
            buf[i] = char(c[i].unicode());
        double d = 0;
        const auto r = std::from_chars(buf, buf + n, d);
        if (r.ec == std::errc() && r.ptr == buf + n) return d;
    }
    return v.toDouble();
}

// Windows-1252 is Latin-1 but for 0x80-0x9F: text without those converts directly.
QString desde1252(QByteArrayView b) {
    for (const char c : b)
        if (uchar(c) >= 0x80 && uchar(c) < 0xA0) return os::desdeWindows1252(b.toByteArray());
    return QString::fromLatin1(b);
}

void anade1252(QByteArray& b, const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 0xFF || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
            b += os::aWindows1252(s);
            return;
        }
    // Latin-1 throughout: each character is its byte, written in place.
    const qsizetype desde = b.size();
    b.resize(desde + s.size());
    char* d = b.data() + desde;
    for (const QChar c : s)
        *d++ = char(c.unicode());
}

// "dd/MM/yy" of a date, added to `linea`.
void anadeFechaDosCifras(QString& linea, const QDate& d) {
    const int a = d.year();
    if (a < 1 || a > 9999) {
        linea += d.toString(QStringLiteral("dd/MM/yy"));
        return;
    }
    const auto dos = [](char* p, int x) {
        p[0] = char('0' + x / 10);
        p[1] = char('0' + x % 10);
    };
    char t[8];
    dos(t, d.day());
    t[2] = '/';
    dos(t + 3, d.month());
    t[5] = '/';
    dos(t + 6, a % 100);
    linea += QLatin1StringView(t, 8);
}

} // namespace

QString ProblemaRegistro::texto() const {
    QString t;
    if (linea > 0) t += QStringLiteral("Línea %1").arg(linea);
    if (!campo.isEmpty()) {
        if (!t.isEmpty()) t += QStringLiteral(", ");
        t += QStringLiteral("campo ") + campo;
    }
    if (!campo.isEmpty() || !valor.isEmpty()) {
        if (!t.isEmpty()) t += QStringLiteral(", ");
        t += QStringLiteral("valor «") + valor.left(40) + QStringLiteral("»");
    }
    if (!t.isEmpty()) t += QStringLiteral(": ");
    return t + motivo;
}

namespace {

// A text after the clean-up rule, added to `linea`: up to its first comma or line break as it
// is (most texts have none), the rest cleaned up.
void anadeTexto(QString& linea, const QVariant& v, bool memo, ReglaTexto regla) {
    const bool esTexto = v.typeId() == QMetaType::QString;
    const QString convertido = esTexto ? QString() : v.toString();
    const QString& s = esTexto ? *static_cast<const QString*>(v.constData()) : convertido;
    const QChar* c = s.constData();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && c[i] != QLatin1Char(',') && c[i] != QLatin1Char('\r') &&
           c[i] != QLatin1Char('\n'))
        ++i;
    linea.append(c, i);
    if (i < n) linea += limpiaTexto(s.sliced(i), memo, regla);
}

// The encoded text of a value, added to `linea` (written in place: a line has many values).
void anadeValor(QString& linea, const QVariant& v, FieldType tipo, ReglaTexto regla) {
    switch (tipo) {
    case FieldType::Boolean:
        linea += (!v.isNull() && v.toBool()) ? QLatin1Char('S') : QLatin1Char('N');
        return;
    case FieldType::Integer:
    case FieldType::Long: {
        if (v.isNull()) {
            linea += QLatin1Char('0');
            return;
        }
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toLongLong());
        linea += QLatin1StringView(buf, r.ptr - buf);
        return;
    }
    case FieldType::Single:
        if (v.isNull()) linea += QLatin1Char('0');
        else anadeDecimal(linea, float(v.toDouble()));
        return;
    case FieldType::Double:
        if (v.isNull()) linea += QLatin1Char('0');
        else anadeDecimal(linea, v.toDouble());
        return;
    case FieldType::Date: {
        if (v.isNull()) {
            linea += kFechaVacia;
            return;
        }
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        if (d.isValid()) anadeFechaDosCifras(linea, d);
        else linea += kFechaVacia;
        return;
    }
    case FieldType::Text:
        anadeTexto(linea, v, false, regla);
        return;
    case FieldType::Memo:
        anadeTexto(linea, v, true, regla);
        return;
    default:
        return;
    }
}

QString valorTexto(const QVariant& v, FieldType tipo, ReglaTexto regla) {
    QString t;
    anadeValor(t, v, tipo, regla);
    return t;
}

// The line of a row whose value of field i is valor(i).
template <class Valor>
QString lineaDe(const dao::Recordset& rs, ReglaTexto regla, bool documento, Valor&& valor) {
    QString linea;
    int primero = 0;
    if (documento) {
        linea = rs.tableName().compare(QLatin1String("Cabece"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral("C,")
                    : QStringLiteral("L,");
        primero = 1;
    }
    const int n = rs.fieldCount();
    linea.reserve(n * 16);
    for (int i = primero; i < n; ++i) {
        anadeValor(linea, valor(i), rs.fieldDef(i).type, regla);
        linea += QLatin1Char(',');
    }
    return linea;
}

} // namespace

QString ValorRegistroTexto(const dao::Recordset& rs, int ordinal, ReglaTexto regla) {
    return valorTexto(rs.value(ordinal), rs.fieldDef(ordinal).type, regla);
}

QString GrabaRegistroTexto(const dao::Recordset& rs, ReglaTexto regla, bool documento) {
    return lineaDe(rs, regla, documento, [&](int i) { return rs.value(i); });
}

QString GrabaRegistroTexto(const dao::Recordset& rs, const QList<QVariant>& valores,
                           ReglaTexto regla, bool documento) {
    static const QVariant nulo;
    return lineaDe(rs, regla, documento, [&](int i) -> const QVariant& {
        return i < valores.size() ? valores.at(i) : nulo;
    });
}

void SiguienteCampo(QString& lineaRestante, QString& campoActual) {
    const qsizetype p = lineaRestante.indexOf(QLatin1Char(','));
    if (p < 0) {
        campoActual = lineaRestante;
        return;
    }
    campoActual = lineaRestante.left(p);
    lineaRestante = lineaRestante.mid(p + 1);
}

namespace {

QDate fechaDosCifras(QStringView valor) {
    const auto cifra = [&](int i) {
        const char16_t c = valor[i].unicode();
        return c >= u'0' && c <= u'9' ? int(c - u'0') : -1;
    };
    // The common shape, read directly: parsing by pattern costs more than the row it fills.
    if (valor.size() == 8 && valor[2] == QLatin1Char('/') && valor[5] == QLatin1Char('/')) {
        const int c[6] = {cifra(0), cifra(1), cifra(3), cifra(4), cifra(6), cifra(7)};
        if (std::all_of(std::begin(c), std::end(c), [](int x) { return x >= 0; })) {
            const int a = c[4] * 10 + c[5];
            return QDate(a < 30 ? 2000 + a : 1900 + a, c[2] * 10 + c[3], c[0] * 10 + c[1]);
        }
    }
    const QDate d = QDate::fromString(valor.toString(), QStringLiteral("dd/MM/yy"));
    if (!d.isValid()) return {};
    const int a = d.year() % 100;
    return QDate(a < 30 ? 2000 + a : 1900 + a, d.month(), d.day());
}

} // namespace

QDate FechaDosCifras(const QString& valor) {
    return fechaDosCifras(valor);
}

QDateTime FechaCampo(const QDate& fecha) {
    return QDateTime(fecha, QTime(0, 0), Qt::UTC);
}

bool LeeRegistroTexto(dao::Recordset& rs, QString& lineaRestante, int primero, int cuenta,
                      ProblemaRegistro* problema, const OpcionesLectura& opciones) {
    // Values on the line: every value is followed by a comma, but the last may have lost it.
    qsizetype valores = lineaRestante.count(QLatin1Char(','));
    if (!lineaRestante.isEmpty() && !lineaRestante.endsWith(QLatin1Char(','))) ++valores;
    const auto falla = [&](const QString& campo, const QString& valor, const QString& motivo) {
        if (problema) *problema = ProblemaRegistro{opciones.linea, campo, valor, motivo};
        return false;
    };
    if (opciones.exigeTodos && valores < cuenta - primero)
        return falla({}, {},
                     QStringLiteral("la línea está cortada: tiene %1 valores y se esperan %2")
                         .arg(valores)
                         .arg(cuenta - primero));
    // SiguienteCampo's cuts, read by position: the line is shortened once, on the way out,
    // instead of copied again after every value.
    struct Cortes {
        QString& linea;
        qsizetype pos = 0;
        ~Cortes() {
            if (pos > 0) linea.remove(0, pos);
        }
        // The value as a view of the line (a copy only where a value is kept as text).
        void siguiente(QStringView& campo) {
            const qsizetype p = linea.indexOf(QLatin1Char(','), pos);
            if (p < 0) {
                campo = QStringView(linea).mid(pos);
                return;
            }
            campo = QStringView(linea).mid(pos, p - pos);
            pos = p + 1;
        }
    } cortes{lineaRestante};
    bool bien = true;
    QStringView v;
    for (int i = primero; i < cuenta; ++i) {
        cortes.siguiente(v);
        const dao::FieldDef& def = rs.fieldDef(i);
        const FieldType tipo = def.type;
        // A field the caller gives a value of its own is checked, not stored.
        const bool guarda = !opciones.soloComprobar ||
                            size_t(i) >= opciones.soloComprobar->size() ||
                            !(*opciones.soloComprobar)[size_t(i)];
        const auto pon = [&](const QVariant& valor) {
            if (guarda) rs.setValue(i, valor);
        };
        if (tipo == FieldType::Boolean) {
            // As the value in capitals is "S": one character, whose capital that is.
            pon(v.size() == 1 && QChar::toUpper(v[0].unicode()) == u'S');
        } else if (esNumero(tipo)) {
            if (v.isEmpty() && opciones.numeroVacioEsCero) {
                pon(0);
                continue;
            }
            if (!textoNumerico(v))
                return falla(def.name, v.toString(), QStringLiteral("número incorrecto"));
            const double d = valorNumerico(v);
            if (!std::isfinite(d))
                return falla(def.name, v.toString(), QStringLiteral("número incorrecto"));
            if (tipo == FieldType::Integer || tipo == FieldType::Long) {
                const double limite = tipo == FieldType::Integer ? 32767.0 : 2147483647.0;
                const double entero = std::nearbyint(d);
                if (entero > limite || entero < -limite - 1)
                    return falla(def.name, v.toString(), QStringLiteral("número fuera de rango"));
                pon(qint64(entero));
            } else if (tipo == FieldType::Single) {
                if (std::fabs(d) > double(std::numeric_limits<float>::max()))
                    return falla(def.name, v.toString(), QStringLiteral("número fuera de rango"));
                pon(double(float(d)));
            } else {
                pon(d);
            }
        } else if (tipo == FieldType::Date) {
            if (v == kFechaVacia) {
                pon(QVariant());
                continue;
            }
            // A value missing from a short line of a table file leaves the date unset.
            if (v.isEmpty() && !opciones.exigeTodos) continue;
            const QDate fecha = fechaDosCifras(v);
            if (!fecha.isValid())
                return falla(def.name, v.toString(), QStringLiteral("fecha incorrecta"));
            pon(FechaCampo(fecha));
        } else if ((tipo == FieldType::Text || tipo == FieldType::Memo) && !guarda) {
            // Nothing in a text can be refused.
        } else if ((tipo == FieldType::Text || tipo == FieldType::Memo) && opciones.textos &&
                   i < opciones.textos->size()) {
            rs.setValue(i, opciones.textos->at(i));
        } else if (tipo == FieldType::Text) {
            const int tam = def.effectiveSize();
            const QString valor = v.toString();
            QString t = opciones.quitaBlancosFinales
                            ? valor.leftJustified(tam, QLatin1Char(' '), true)
                            : valor.left(tam);
            if (opciones.convierteTexto) t = ConvierteTextoDOS(t);
            while (opciones.quitaBlancosFinales && !t.isEmpty() && t.back() == QLatin1Char(' '))
                t.chop(1);
            rs.setValue(i, t);
        } else if (tipo == FieldType::Memo) {
            rs.setValue(i, v.toString());
        } else {
            // The writer leaves these out; the field keeps the new row's value.
            if (!problema) continue;
            bien = falla(def.name, v.toString(),
                         QStringLiteral("Tipo de Campo x %1 %2").arg(def.name).arg(int(tipo)));
            if (!bien) return false;
        }
    }
    return bien;
}

bool LeeFicheroTraspaso(const QByteArray& bytes, QList<DocumentoFichero>& documentos,
                        ProblemaRegistro* problema) {
    documentos.clear();
    const auto falla = [&](int linea, const QString& valor, const QString& motivo) {
        if (problema) *problema = ProblemaRegistro{linea, {}, valor, motivo};
        documentos.clear();
        return false;
    };
    // The next CR LF from `desde` (-1 when none): each CR found by memchr, then its LF checked.
    const char* const datos = bytes.constData();
    const qsizetype total = bytes.size();
    const auto finDeLinea = [&](qsizetype desde) -> qsizetype {
        while (desde < total) {
            const void* cr = std::memchr(datos + desde, '\r', size_t(total - desde));
            if (!cr) return -1;
            const qsizetype p = static_cast<const char*>(cr) - datos;
            if (p + 1 < total && datos[p + 1] == '\n') return p;
            desde = p + 1;
        }
        return -1;
    };
    qsizetype inicio = 0;
    int numero = 0;
    while (inicio < bytes.size()) {
        ++numero;
        qsizetype fin = finDeLinea(inicio);
        const qsizetype finLinea = fin < 0 ? bytes.size() : fin;
        if (finLinea - inicio > kLineaMaxima)
            return falla(numero, {}, QStringLiteral("línea demasiado larga"));
        // The line read where it lies in the file, converted once (after its prefix).
        const QByteArrayView crudo = QByteArrayView(bytes).sliced(inicio, finLinea - inicio);
        inicio = fin < 0 ? bytes.size() : fin + 2;
        if (crudo.contains('\r'))
            return falla(numero, {}, QStringLiteral("retorno de carro suelto en la línea"));
        if (crudo.size() < 2 || crudo[1] != ',')
            return falla(numero, desde1252(crudo).left(20),
                         QStringLiteral("la línea no es un registro"));
        // The record type, one character (converted only when it is no ASCII one).
        const uchar byte = uchar(crudo[0]);
        const QChar tipo = byte < 0x80 ? QChar(byte) : desde1252(crudo.first(1)).at(0);
        RegistroFichero r{tipo, desde1252(crudo.sliced(2)), numero};
        if (r.tipo == QLatin1Char('C')) {
            documentos.append(DocumentoFichero{r, {}});
        } else if (r.tipo == QLatin1Char('L')) {
            if (documentos.isEmpty())
                return falla(numero, {}, QStringLiteral("línea de detalle antes de la cabecera"));
            documentos.last().lineas.append(r);
        } else {
            return falla(numero, QString(r.tipo), QStringLiteral("tipo de registro desconocido"));
        }
    }
    return true;
}

QByteArray TextoFicheroTraspaso(const QStringList& lineas) {
    QByteArray b;
    qsizetype tam = 0;
    for (const QString& l : lineas)
        tam += l.size() + 2;
    b.reserve(tam);
    for (const QString& l : lineas) {
        anade1252(b, l);
        b += "\r\n";
    }
    return b;
}

} // namespace db
