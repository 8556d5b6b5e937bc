#include "masters/Iban.h"

#include "platform/vb/Format.h"
#include "shell/Identificadores.h"

namespace masters {

namespace {

bool todoDigitos(const QString& s) {
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

// "0000": a number is left-padded with zeros to four digits; any other text stays as typed.
QString cuatroCifras(const QString& t) {
    const QString s = t.trimmed();
    if (s.isEmpty() || !todoDigitos(s)) return t;
    return s.rightJustified(4, u'0');
}

}  // namespace

EstadoIban CompletaIban(CajasIban& cajas, const QString& paisBanco) {
    bool vacias = true;
    for (const QString& c : cajas)
        if (!c.trimmed().isEmpty()) vacias = false;
    if (vacias) return EstadoIban::Vacio;

    for (int i = 1; i < 6; ++i) cajas[size_t(i)] = cuatroCifras(cajas[size_t(i)]);
    const QString pais = paisBanco.trimmed().left(2).toUpper();
    const bool espana = pais == QLatin1String("ES");
    QString cuenta;
    for (int i = 1; i < 6; ++i) cuenta += cajas[size_t(i)];
    if (espana && (cuenta.size() != 20 || !todoDigitos(cuenta))) return EstadoIban::NoSonDigitos;

    // Spanish check digits only for a Spanish account.
    if (espana && cuenta.size() == 20 && todoDigitos(cuenta)) {
        const QString dc = shell::DigitosControlCCC(cuenta.mid(0, 4).toInt(), cuenta.mid(4, 4).toInt(),
                                                    cuenta.mid(10, 10).toDouble());
        const QString tecleados = cuenta.mid(8, 2);
        // Typed check digits are a check on the typing: a mismatch is refused, never replaced
        // by the right ones (that would give a mistyped account a valid IBAN).
        if (!tecleados.trimmed().isEmpty() && tecleados != QLatin1String("00") && tecleados != dc)
            return EstadoIban::ControlErroneo;
        cajas[3] = dc + cajas[3].mid(2);
    }
    cajas[0] = paisBanco.trimmed().size() > 2 ? pais + QStringLiteral("00") : QStringLiteral("ES00");
    if (espana) {
        QString todo;
        for (const QString& c : cajas) todo += c;
        const QString iban = shell::DigitosControlIBAN(todo);
        if (!iban.isEmpty()) cajas[0] = iban;
    }
    return EstadoIban::Completo;
}

PartesCuenta PartesDeIban(const QString& iban) {
    return {iban.mid(4, 4), iban.mid(8, 4), iban.mid(12, 2), iban.mid(14, 10)};
}

CajasIban CajasDeIban(const QString& iban) {
    CajasIban c;
    for (int i = 0; i < 6; ++i) c[size_t(i)] = iban.mid(i * 4, 4);
    return c;
}

}  // namespace masters
