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

class QGridLayout;
class QGroupBox;

namespace forms {
class FormBase;
}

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

// The six boxes of a window: box i (0-5) is control `nombre(i)` with index `indice(i)` (-1: a
// control of its own).
struct CajasVentana {
    QString nombre;       // "txtIBAN" (one array) or "IBAN" (IBAN1 .. IBAN6)
    bool enArray = true;
};
// The frame " Datos IBAN de la cuenta " with the six boxes.
QGroupBox* marcoIban(const CajasVentana& cajas);
// Rows 0 to 5 of a bank tab: bank name, street, town and province, postal code (with their
// look-up pictures) and the bank country list, for the fields of `prefijo` ("Cli": CliNomBan...).
void filasBanco(QGridLayout* g, const QString& prefijo, const QString& lupaPob, const QString& lupaPos);
CajasIban LeeCajasIban(const forms::FormBase* v, const CajasVentana& cajas);
void PonCajasIban(forms::FormBase* v, const CajasVentana& cajas, const CajasIban& c);
// What leaving the sixth box does: the boxes completed, the SWIFT box emptied with the
// boxes, and the messages of a Spanish account that is not all digits or whose check digits
// are wrong (the cursor then goes to the box to correct).
// The bank entity typed in the second box: Enter seeks it in Entidades (the bank's name and
// SWIFT code filled in; not found: CodigoElegido is left empty and the code kept as typed),
// "?" opens the look-up of entities and takes the code and name chosen.
// The bank entity typed in one box (`indice` -1 for a plain box): "?" or `consulta` opens the
// look-up; a known entity fills the name and, when given, the SWIFT box.
void EntraEntidadCaja(forms::FormBase* v, const QString& caja, int indice, const QString& campoNombre,
                      const QString& campoSwift, bool consulta);
void EntraEntidadVentana(forms::FormBase* v, const CajasVentana& cajas, const QString& campoNombre,
                         const QString& campoSwift, bool consulta);
void CompletaCajasVentana(forms::FormBase* v, const CajasVentana& cajas, const QString& campoPais,
                          const QString& campoSwift);

}  // namespace masters
