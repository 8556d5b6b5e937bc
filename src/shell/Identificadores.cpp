#include "shell/Identificadores.h"

#include "platform/vb/MsgBox.h"

#include <QApplication>

#include <cmath>

namespace shell {

namespace {

// Only the letters a to z are taken as capitals: other lower-case letters (ñ, ß ...) have no
// place in these codes and must not turn into one that has.
QChar mayusculaAscii(QChar c)
{
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 'a' + 'A') : c;
}

// Tax codes are typed with all kinds of separators ("B-12.345.678", "12 345 678-Z"); the
// checks see the bare code in capitals.
QString codigoLimpio(const QString& codigo)
{
    QString limpio;
    limpio.reserve(codigo.size());
    for (const QChar c : codigo) {
        switch (c.unicode()) {
        case '-': case '(': case ')': case '/': case '\\': case '.': case ' ':
            break;
        default:
            limpio.append(mayusculaAscii(c));
        }
    }
    return limpio;
}

bool esDigito(QChar c) { return c >= u'0' && c <= u'9'; }
bool esMayuscula(QChar c) { return c >= u'A' && c <= u'Z'; }

bool sonDigitos(QStringView texto)
{
    for (const QChar c : texto)
        if (!esDigito(c))
            return false;
    return !texto.isEmpty();
}

// Letter of a DNI or NIE number (at most 9 digits, so it fits an int).
QChar letraDe(QStringView digitos)
{
    return QLatin1Char(kLetrasNIF[digitos.toInt() % 23]);
}

// Remainder modulo 97 of a long run of digits, taken digit by digit so that no number
// ever grows beyond two digits times ten.
int modulo97(const QString& digitos)
{
    int resto = 0;
    for (const QChar c : digitos)
        resto = (resto * 10 + (c.unicode() - '0')) % 97;
    return resto;
}

// Digits and capital letters as ISO 13616 reads them: a digit stands for itself, a letter
// for its number A = 10 ... Z = 35.
void anadeComoDigitos(QString& destino, QStringView texto)
{
    for (const QChar c : texto) {
        if (esDigito(c))
            destino.append(c);
        else if (esMayuscula(c))
            destino.append(QString::number(c.unicode() - 'A' + 10));
    }
}

QString dosDigitos(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Letter of a NIE: its X, Y or Z stands for 0, 1 or 2 in front of the seven digits.
QChar letraNIE(QStringView prefijoYSiete)
{
    const QString numero = QString::number(QStringLiteral("XYZ").indexOf(prefijoYSiete[0]))
                           + prefijoYSiete.mid(1, 7).toString();
    return letraDe(numero);
}

bool veredictoCIFEntidad(const QString& c)
{
    // The control of a CIF: the seven digits, those in even places added as they are and those
    // in odd places doubled with the two figures of the product added together.
    int suma = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = c[1 + i].unicode() - '0';
        if (i % 2 == 1) {
            suma += d;
        } else {
            const int doble = 2 * d;
            suma += doble / 10 + doble % 10;
        }
    }
    const int control = (10 - suma % 10) % 10;
    const QChar digito = QLatin1Char(char('0' + control));
    const QChar letra = QLatin1Char("JABCDEFGHI"[control]);

    const QChar entidad = c[0];
    const QChar escrito = c[8];
    // Foreign entities, local corporations, public bodies, religious bodies, state bodies
    // and establishments of non-residents (N P Q R S W) carry a letter; public and private
    // limited companies, joint ownerships and estates, and communities of owners (A B E H) a
    // digit; the other entities either of the two.
    if (QStringLiteral("NPQRSW").contains(entidad))
        return escrito == letra;
    if (QStringLiteral("ABEH").contains(entidad))
        return escrito == digito;
    return escrito == letra || escrito == digito;
}

void avisa(const char* mensaje, int estilo, bool pitido)
{
    if (pitido && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
    vb::MsgBox(QString::fromUtf8(mensaje), estilo);
}

}  // namespace

VeredictoCIF CompruebaCIF(const QString& codigo)
{
    const QString c = codigoLimpio(codigo);
    if (c.size() <= 8)
        return VeredictoCIF::Corto;
    // A tenth character is no part of any Spanish tax code.
    if (c.size() != 9 || !sonDigitos(QStringView(c).mid(1, 7)))
        return VeredictoCIF::Incorrecto;

    const QChar primero = c[0];
    bool correcto = false;
    if (esDigito(primero))
        correcto = sonDigitos(QStringView(c).left(8)) && c[8] == letraDe(QStringView(c).left(8));
    else if (QStringLiteral("XYZ").contains(primero))
        correcto = c[8] == letraNIE(c);
    else if (QStringLiteral("KLM").contains(primero))
        correcto = c[8] == letraDe(QStringView(c).mid(1, 7));
    else if (QStringLiteral("ABCDEFGHJNPQRSUVW").contains(primero))
        correcto = veredictoCIFEntidad(c);
    return correcto ? VeredictoCIF::Correcto : VeredictoCIF::Incorrecto;
}

void ValidaCIF(const QString& codigo)
{
    switch (CompruebaCIF(codigo)) {
    case VeredictoCIF::Corto:
        break;
    case VeredictoCIF::Correcto:
        avisa(kCIFCorrecto, vb::vbInformation, false);
        break;
    case VeredictoCIF::Incorrecto:
        avisa(kCIFIncorrecto, vb::vbExclamation, true);
        break;
    }
}

ResultadoNIF CompletaNIF(const QString& valor)
{
    using Estado = ResultadoNIF::Estado;
    const QString c = codigoLimpio(valor);
    if (c.isEmpty())
        return {Estado::Vacio, {}};

    // Digits, then at most one letter (the old control letter, replaced by the right one).
    const bool conLetra = c.size() > 1 && esMayuscula(c.back());
    const qsizetype finNumero = conLetra ? c.size() - 1 : c.size();

    if (esDigito(c[0])) {
        const QStringView numero = QStringView(c).left(finNumero);
        if (numero.size() > 8 || !sonDigitos(numero))
            return {Estado::Incorrecto, {}};
        const QString ocho = numero.toString().rightJustified(8, QLatin1Char('0'));
        return {Estado::Completo, ocho + letraDe(ocho)};
    }

    if (QStringLiteral("XYZ").contains(c[0])) {
        const QStringView numero = QStringView(c).mid(1, finNumero - 1);
        if (numero.size() == 7 && sonDigitos(numero)) {
            return {Estado::Completo, c.left(8) + letraNIE(c)};
        }
    }
    return {Estado::EsCIF, {}};
}

QString LetraNIF(const QString& valor)
{
    const ResultadoNIF r = CompletaNIF(valor);
    switch (r.estado) {
    case ResultadoNIF::Estado::Vacio:
        return {};
    case ResultadoNIF::Estado::Completo:
        return r.nif;
    case ResultadoNIF::Estado::EsCIF:
        ValidaCIF(valor);
        return {};
    case ResultadoNIF::Estado::Incorrecto:
        avisa(kNIFIncorrecto, vb::vbExclamation, true);
        return {};
    }
    return {};
}

QString DigitosControlCCC(int entidad, int oficina, double cuenta)
{
    if (entidad < 0 || entidad > 9999 || oficina < 0 || oficina > 9999)
        return {};
    const bool cuentaEntera = std::isfinite(cuenta) && cuenta == std::floor(cuenta);
    if (!cuentaEntera || cuenta < 0 || cuenta > 9999999999.0)
        return {};

    static constexpr int pesos[10] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    // Each of the two digits covers ten figures; the first its entity and office behind two
    // zeros, the second the account number.
    const auto digito = [](const QString& diez) {
        int suma = 0;
        for (int i = 0; i < 10; ++i)
            suma += pesos[i] * (diez[i].unicode() - '0');
        const int d = 11 - suma % 11;
        return QLatin1Char(char('0' + (d == 11 ? 0 : d == 10 ? 1 : d)));
    };
    const auto cifras = [](qint64 n, int ancho) {
        return QString::number(n).rightJustified(ancho, QLatin1Char('0'));
    };
    const QString primero = QStringLiteral("00") + cifras(entidad, 4) + cifras(oficina, 4);
    const QString segundo = cifras(qint64(cuenta), 10);
    return QString(digito(primero)) + digito(segundo);
}

QString DigitosControlIBAN(const QString& cuenta)
{
    QString t = cuenta;
    t.remove(QLatin1Char(' '));
    if (t.size() < 2)
        return {};

    QString pais;
    QString numero;
    if (esDigito(t[0]) && esDigito(t[1])) {
        pais = QStringLiteral("ES");
        numero = t;
    } else if (esMayuscula(t[0]) && esMayuscula(t[1])) {
        pais = t.left(2);
        numero = t.mid(4);
    } else {
        return {};
    }

    // A national account is at most 30 characters long; the Spanish one is the 20-digit CCC.
    if (numero.isEmpty() || numero.size() > 30)
        return {};
    for (const QChar c : numero)
        if (!esDigito(c) && !esMayuscula(c))
            return {};
    if (pais == QLatin1String("ES") && (numero.size() != 20 || !sonDigitos(numero)))
        return {};

    QString digitos;
    anadeComoDigitos(digitos, numero);
    anadeComoDigitos(digitos, pais);
    digitos += QStringLiteral("00");
    return pais + dosDigitos(98 - modulo97(digitos));
}

QString DigitosControlAcreedor(const QString& codigoFiscal)
{
    QString mayusculas;
    for (const QChar c : codigoFiscal)
        mayusculas.append(mayusculaAscii(c));
    QString digitos;
    anadeComoDigitos(digitos, mayusculas);
    if (digitos.isEmpty())
        return {};
    anadeComoDigitos(digitos, u"ES00");
    return dosDigitos(98 - modulo97(digitos));
}

QString CodigoFiscalSepa(const QString& codigoFiscal)
{
    QString r;
    for (QChar c : codigoFiscal) {
        if (QStringView(u" -()/\\.,\t").contains(c))
            continue;
        if (c == u'Ñ' || c == u'ñ')
            c = QLatin1Char('N');
        r.append(c.toUpper());
    }
    // A VAT number: the country before a nine-character Spanish code.
    if (r.size() > 9 && esMayuscula(r.at(0)) && esMayuscula(r.at(1)))
        r.remove(0, 2);
    return r;
}

QString MotivoCodigoFiscalSepa(const QString& codigoFiscal)
{
    const QString c = CodigoFiscalSepa(codigoFiscal);
    bool valido = !c.isEmpty() && c.size() <= kLargoCodigoFiscalSepa;
    for (const QChar x : c)
        valido = valido && (esDigito(x) || esMayuscula(x));
    if (valido)
        return {};
    return QStringLiteral("El C.I.F. ") + codigoFiscal.trimmed() +
           QStringLiteral(" no sirve para el identificador de acreedor de las remesas SEPA: sin "
                          "prefijo de país, blancos ni guiones ha de tener de 1 a %1 letras sin "
                          "acento o cifras.")
               .arg(kLargoCodigoFiscalSepa);
}

}  // namespace shell
