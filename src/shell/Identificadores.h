#pragma once
// Spanish tax codes and bank identifiers: the control letter of a NIF, the verdict on a CIF,
// the check digits of a bank account (CCC), of an IBAN and of a SEPA creditor identifier.
//
// The computing functions are pure: they read no table and show nothing, and bad input
// (empty, too short, letters among the digits, blanks, out-of-range numbers) gives an empty
// result or an "incorrect" verdict, never an exception. `LetraNIF` and `ValidaCIF` are the
// routines the "NIF" buttons of the forms call: they also show the verdict in a message box.

#include <QString>

namespace shell {

// Messages shown by `ValidaCIF` and `LetraNIF`.
inline constexpr const char* kCIFCorrecto = "El CIF es correcto";
inline constexpr const char* kCIFIncorrecto = "El CIF no es correcto";
inline constexpr const char* kNIFIncorrecto = "El NIF no es correcto";

// Control letters of the DNI/NIE, indexed by the number modulo 23.
inline constexpr const char* kLetrasNIF = "TRWAGMYFPDXBNJZSQVHLCKE";

// ---- Tax codes -----------------------------------------------------------------------------

enum class VeredictoCIF {
    Corto,      // 8 characters or fewer once the separators are removed: no verdict is given
    Correcto,
    Incorrecto,
};

// Checks a whole tax code after removing "-", "(", ")", "/", "\", "." and blanks; letters
// count in capitals. Accepts the four Spanish forms, nine characters each:
//   DNI   8 digits + the letter of the number modulo 23;
//   NIE   X, Y or Z + 7 digits + the letter of (0, 1 or 2 followed by the digits) modulo 23;
//   K, L, M + 7 digits + the letter of the 7 digits modulo 23 (personal codes without DNI);
//   CIF   entity letter (ABCDEFGHJNPQRSUVW) + 7 digits + control character. Entities N, P, Q,
//         R, S and W carry a control letter, A, B, E and H a control digit, the others
//         either of the two.
VeredictoCIF CompruebaCIF(const QString& codigo);

// Shows the verdict of `CompruebaCIF`: "El CIF es correcto", or a beep and "El CIF no es
// correcto". A code too short for a verdict shows nothing.
void ValidaCIF(const QString& codigo);

struct ResultadoNIF {
    enum class Estado {
        Vacio,      // nothing to complete
        Completo,   // `nif` holds the code with its control letter
        EsCIF,      // begins with a letter and is no NIE: the CIF check gives the verdict
        Incorrecto, // begins with a digit (or is a NIE) but is not a well-formed number
    };
    Estado estado = Estado::Vacio;
    QString nif;
};

// Completes a personal tax number with its control letter, without showing anything.
// Separators are removed first. A DNI is 1 to 8 digits (padded with zeros on the left to 8)
// optionally followed by a letter, which is replaced by the right one; a NIE is X, Y or Z,
// 7 digits and an optional letter.
ResultadoNIF CompletaNIF(const QString& valor);

// What the "NIF" buttons call: the completed NIF or NIE, or "" when there is nothing to put
// into the field. A code that begins with any other letter gets the verdict of `ValidaCIF`;
// a malformed number gets a beep and "El NIF no es correcto".
QString LetraNIF(const QString& valor);

// ---- Bank identifiers ----------------------------------------------------------------------

// The two check digits of a Spanish bank account (CCC): the first from entity and office,
// the second from the 10-digit account number. "" when a part is negative, not whole or has
// more digits than its place (4, 4 and 10).
QString DigitosControlCCC(int entidad, int oficina, double cuenta);

// Country code and IBAN check digits (ISO 13616, mod 97-10), e.g. "ES91", for either a bare
// 20-digit Spanish account or a whole IBAN (country, any two digits, account; blanks allowed).
// Letters inside a foreign account count as in ISO 13616 (A = 10 ... Z = 35). "" when the text
// is not an account: country not two capital letters, a Spanish account that is not 20 digits,
// an empty or over-long account, or characters other than digits and capital letters.
QString DigitosControlIBAN(const QString& cuenta);

// The two check digits of a Spanish SEPA creditor identifier ("ES" + digits + business code +
// tax code), computed over the tax code followed by "ES00". Lower-case letters count as
// capitals (the identifier should be stored in capitals); other characters are skipped.
// "" when the tax code holds no letter or digit.
QString DigitosControlAcreedor(const QString& codigoFiscal);

// The tax code as SEPA identifiers carry it (creditor identifier, remittance code): capitals,
// without blanks, "-", "(", ")", "/", "\", "." and ",", "Ñ" as "N", and without the two-letter
// country prefix of a VAT number ("ES-B12345678" gives "B12345678").
QString CodigoFiscalSepa(const QString& codigoFiscal);
// The longest code `CodigoFiscalSepa` may give: a remittance code (code, "-", date and time)
// holds 30 characters.
inline constexpr int kLargoCodigoFiscalSepa = 10;
// Why the tax code cannot make a SEPA creditor identifier ("" when it can): its SEPA form must
// have 1 to kLargoCodigoFiscalSepa letters (without accent) or digits.
QString MotivoCodigoFiscalSepa(const QString& codigoFiscal);

}  // namespace shell
