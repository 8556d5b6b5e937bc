#pragma once
// A number format string read once, for writing many numbers with it (a listing formats the
// same column thousands of times). The text is always the one Format(double, fmt) gives; the
// usual shapes ("#,##0.00", "0000", "##0.00 \"€\"", with up to three sections) are written
// straight from the value's fixed-point digits, any other falls back to Format.

#include <QString>

#include <vector>

namespace vb {

class FormatoNumero {
public:
    FormatoNumero() = default;
    explicit FormatoNumero(const QString& fmt);

    QString operator()(double v) const;
    // Whether the format takes the direct path (for tests).
    bool directo() const { return m_directo; }

private:
    struct Seccion {
        QString prefijo, sufijo;  // literal text before the first and after the last digit
        bool agrupa = false;      // thousands point
        bool punto = false;       // decimal part present
        int minEnteros = 0;       // integer digits shown as zeros at least
        int maxDecimales = 0;
        int minDecimales = 0;
        bool vacia = false;       // an empty section: the first one's rule applies
        bool soloTexto = false;   // no digit placeholder at all
    };
    static bool lee(const QString& texto, Seccion& s);
    QString escribe(double absoluto, const Seccion& s) const;

    QString m_fmt;
    bool m_directo = false;
    std::vector<Seccion> m_secciones;
};

}  // namespace vb
