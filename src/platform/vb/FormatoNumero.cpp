#include "platform/vb/FormatoNumero.h"

#include "platform/vb/Format.h"

#include <charconv>
#include <cmath>

namespace vb {

namespace {

// Powers of ten exactly representable as doubles.
double potencia10(int e)
{
    static const double p[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return e >= 0 ? p[e] : 1.0 / p[-e];
}

// The digits of |v| rounded to 15 significant digits (as Format does), then half away from
// zero to `decimales` places, as integer digits (no leading zeros) and exactly `decimales`
// decimal digits. False where the value is out of the direct path's range.
bool cifras(double a, int decimales, QString& enteros, QString& fraccion)
{
    if (!(a < 1e15) || decimales > 15)
        return false;
    char buf[64];
    const char* fin = buf;
    if (a == 0) {
        buf[0] = '0';
        fin = buf + 1;
    } else {
        // Exponent of the leading digit, checked against exact powers of ten.
        if (a < 1e-15)
            return false;
        int e = int(std::floor(std::log10(a)));
        if (e > -16 && e < 16) {
            if (a >= potencia10(e + 1))
                ++e;
            else if (a < potencia10(e))
                --e;
        }
        // Fixed notation with 15 significant digits: the same rounding as the scientific text
        // with 14 decimals.
        const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 14 - e);
        if (r.ec != std::errc())
            return false;
        fin = r.ptr;
    }
    QString ent, fr;
    const char* p = buf;
    for (; p < fin && *p != '.'; ++p)
        ent += QLatin1Char(*p);
    if (p < fin)
        for (++p; p < fin; ++p)
            fr += QLatin1Char(*p);
    // Half away from zero on the decimal digits.
    if (fr.size() > decimales) {
        const bool arriba = fr.at(decimales) >= QLatin1Char('5');
        QString todas = ent + fr.left(decimales);
        if (arriba) {
            int i = int(todas.size()) - 1;
            for (; i >= 0; --i) {
                if (todas.at(i) == QLatin1Char('9')) {
                    todas[i] = QLatin1Char('0');
                } else {
                    todas[i] = QChar(todas.at(i).unicode() + 1);
                    break;
                }
            }
            if (i < 0)
                todas.prepend(QLatin1Char('1'));
        }
        ent = todas.left(todas.size() - decimales);
        fr = todas.right(decimales);
    } else {
        fr += QString(decimales - fr.size(), QLatin1Char('0'));
    }
    int ceros = 0;
    while (ceros < ent.size() && ent.at(ceros) == QLatin1Char('0'))
        ++ceros;
    enteros = ent.mid(ceros);
    fraccion = fr;
    return true;
}

bool nombrado(const QString& fmt)
{
    const QString f = fmt.trimmed().toLower();
    for (const char* n : {"general number", "fixed", "standard", "percent", "currency", "scientific",
                          "yes/no", "true/false", "on/off"})
        if (f == QLatin1String(n))
            return true;
    return false;
}

}  // namespace

// A section of the direct path: literals, then digit placeholders (with grouping commas and
// one point), then literals. Anything else (percent, exponent, text among the digits) is not.
bool FormatoNumero::lee(const QString& t, Seccion& s)
{
    enum { Antes, Digitos, Despues } estado = Antes;
    bool enDecimales = false;
    int primero = -1, primerCero = -1;
    int digitosEnteros = 0;
    std::vector<int> comas;    // integer digits seen before each comma
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        QString literal;
        if (c == QLatin1Char('"')) {
            const int fin = t.indexOf(QLatin1Char('"'), i + 1);
            literal = fin < 0 ? t.mid(i + 1) : t.mid(i + 1, fin - i - 1);
            i = fin < 0 ? int(t.size()) : fin;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < t.size())
                literal = t.at(++i);
            else
                continue;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (estado == Despues)
                return false;
            estado = Digitos;
            if (enDecimales) {
                ++s.maxDecimales;
                if (c == QLatin1Char('0'))
                    s.minDecimales = s.maxDecimales;
            } else {
                if (primero < 0)
                    primero = i;
                if (c == QLatin1Char('0') && primerCero < 0)
                    primerCero = digitosEnteros;
                ++digitosEnteros;
            }
            continue;
        } else if (c == QLatin1Char('.')) {
            if (enDecimales || estado == Despues)
                return false;
            enDecimales = true;
            s.punto = true;
            estado = Digitos;
            continue;
        } else if (c == QLatin1Char(',')) {
            if (estado == Despues)
                return false;
            if (!enDecimales)
                comas.push_back(digitosEnteros);
            continue;
        } else if (c == QLatin1Char('%') || c == QLatin1Char('E') || c == QLatin1Char('e')) {
            return false;
        } else {
            literal = c;
        }
        if (estado == Antes)
            s.prefijo += literal;
        else {
            estado = Despues;
            s.sufijo += literal;
        }
    }
    s.soloTexto = primero < 0 && s.maxDecimales == 0;
    // Grouping: a comma with integer placeholders on both sides.
    for (int n : comas)
        if (n > 0 && n < digitosEnteros)
            s.agrupa = true;
    s.minEnteros = primerCero < 0 ? 0 : digitosEnteros - primerCero;
    return true;
}

FormatoNumero::FormatoNumero(const QString& fmt) : m_fmt(fmt)
{
    if (fmt.isEmpty() || nombrado(fmt))
        return;
    // Sections split on ';' outside quotes and escapes.
    QStringList partes;
    QString actual;
    bool entreComillas = false;
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (c == QLatin1Char('"'))
            entreComillas = !entreComillas;
        if (!entreComillas && c == QLatin1Char('\\') && i + 1 < fmt.size()) {
            actual += c;
            actual += fmt.at(++i);
            continue;
        }
        if (!entreComillas && c == QLatin1Char(';')) {
            partes << actual;
            actual.clear();
            continue;
        }
        actual += c;
    }
    partes << actual;
    if (partes.size() > 3)
        return;
    for (int i = 0; i < partes.size(); ++i) {
        Seccion s;
        if (partes[i].isEmpty() && i > 0) {
            s.vacia = true;
            m_secciones.push_back(s);
            continue;
        }
        // Text alone is written as it stands only for zero; elsewhere Format puts the digits
        // somewhere among it.
        if (!lee(partes[i], s) || (s.soloTexto && i != 2))
            return;
        m_secciones.push_back(s);
    }
    m_directo = true;
}

QString FormatoNumero::escribe(double a, const Seccion& s) const
{
    QString ent, fr;
    if (!cifras(a, s.maxDecimales, ent, fr))
        return QString();
    if (ent.size() < s.minEnteros)
        ent.prepend(QString(s.minEnteros - ent.size(), QLatin1Char('0')));
    if (s.agrupa && ent.size() > 3) {
        QString g;
        const int n = int(ent.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                g += QLatin1Char('.');
            g += ent.at(i);
        }
        ent = g;
    }
    while (fr.size() > s.minDecimales && fr.endsWith(QLatin1Char('0')))
        fr.chop(1);
    QString out = s.prefijo + ent;
    if (!fr.isEmpty())
        out += QLatin1Char(',') + fr;
    return out + s.sufijo;
}

QString FormatoNumero::operator()(double v) const
{
    if (!m_directo || !std::isfinite(v) || !(std::fabs(v) < 1e15))
        return Format(v, m_fmt);
    const Seccion& positiva = m_secciones[0];
    // A value that rounds to zero under the positive section is zero (no "-0,00").
    QString ent, fr;
    if (!cifras(std::fabs(v), positiva.maxDecimales, ent, fr))
        return Format(v, m_fmt);
    bool cero = true;
    for (QChar c : ent + fr)
        if (c != QLatin1Char('0'))
            cero = false;
    auto conSeccion = [&](size_t i) -> const Seccion* {
        return i < m_secciones.size() && !m_secciones[i].vacia ? &m_secciones[i] : nullptr;
    };
    QString out;
    if (cero) {
        const Seccion* s = conSeccion(2);
        out = escribe(0.0, s ? *s : positiva);
    } else if (v < 0) {
        const Seccion* s = conSeccion(1);
        out = s ? escribe(-v, *s) : escribe(-v, positiva);
        if (!s && !out.isNull())
            out.prepend(QLatin1Char('-'));
    } else {
        out = escribe(v, positiva);
    }
    return out.isNull() ? Format(v, m_fmt) : out;
}

}  // namespace vb
