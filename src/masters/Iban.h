#pragma once
// The bank account of the customer, supplier and bank windows typed in six boxes of four
// characters: country and IBAN check digits, entity, office, account check digits and the
// first two digits of the account number, then the rest of the account number.
//
// CompletaIban fills in the check digits as the windows do when the sixth box is left:
//   boxes {"", "1", "21", "00", "0002", "0005"} with bank country "ES ESPAÑA"
//   -> {"ES..", "0001", "0021", "dd00", "0002", "0005"}

#include <QString>

#include <array>

namespace masters {

using CajasIban = std::array<QString, 6>;

enum class EstadoIban {
    Vacio,            // every box empty: the SWIFT code is emptied
    Completo,         // boxes completed
    NoSonDigitos,     // a Spanish account with other characters than digits
    ControlErroneo,   // typed account check digits (not blank, not "00") that do not match
};

inline constexpr const char* kMsgNoDigitos = "No son digitos todos los caracteres.";
inline constexpr const char* kMsgControlErroneo =
    "Los dígitos de control de la cuenta no son correctos. Revise la cuenta.";

// `paisBanco` is the bank country entry ("ES ESPAÑA"); its first two letters are the country.
EstadoIban CompletaIban(CajasIban& cajas, const QString& paisBanco);

// The account parts of a stored IBAN: entity, office, check digits, account number.
struct PartesCuenta {
    QString entidad, oficina, control, cuenta;
};
PartesCuenta PartesDeIban(const QString& iban);
// The six boxes of a stored IBAN (slices of four characters).
CajasIban CajasDeIban(const QString& iban);

}  // namespace masters
