#pragma once
// The SEPA direct-debit file (ISO 20022 pain.008.001.02) of a remittance, in its two layouts:
// a sight remittance (one payment block charged on the charge date) and a financed one (one
// payment block per collection, charged on its due date). The writer is fed explicit records
// (company, bank, the window's inputs, each collection with its customer) and builds the file
// in memory as the bytes to store: ISO-8859-1 as declared, CR LF after every line, two spaces
// per indentation step. It touches no table and shows nothing; the caller checks the result
// against the schema before anything is stamped.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace receivables {

// Address cleaning: accented letters of the Spanish set to their base letter, the ordinal
// signs and & < > ' to a space (one for one), then every character outside the SEPA set
// (letters without accent, digits, / - ? : ( ) . , ' + and the space) to its base letter when
// it is an accented letter, else to a space. The length never changes.
QString LimpiaTextoSepa(const QString& texto);
// Name cleaning: - ( ) / \ and . removed (the text closes up), then the address cleaning.
QString LimpiaNombreSepa(const QString& texto);
// Tax-code cleaning: - ( ) / \ and . removed, Ñ and ñ to N and n; blanks stay.
QString LimpiaCifSepa(const QString& texto);

struct EmpresaSepa {
    QString EmpNom, EmpDom, EmpPos, EmpPro, EmpCIF;
};

struct BancoSepa {
    QString BanCod, BanRef, BanSWIFT, BanIBAN;
};

// One collection to charge, with what the file needs of its customer.
struct EfectoSepa {
    qint64 IdCob = 0;
    QString CobCli, CobSer, CobFac, CobRec, CobSEPA, CobEst;
    QDate CobFec, CobVto;
    double CobImp = 0, CobCom = 0;
    QString CliCod, CliDni, CliNom, CliDom, CliPos, CliPro, CliNPaisBan;
    QString CliIBAN, CliIBANEX, CliSWIFT, CliSWIFTEX, CliMandato;
    QDate CliFechaMandato;

    // The customer's bank is Spanish when its country begins with "ES".
    bool bancoNacional() const { return CliNPaisBan.left(2) == QLatin1String("ES"); }
    QString iban() const { return bancoNacional() ? CliIBAN : CliIBANEX; }
    QString bic() const { return bancoNacional() ? CliSWIFT : CliSWIFTEX; }
    // The mandate reference: the stored one, or customer code "/" tax code, in the SEPA set
    // (LimpiaTextoSepa, without blanks at either end).
    QString mandato() const;
    // What the file charges: the instalment plus the bank's commission, in cents.
    qint64 centimos() const;
};

enum class EsquemaSepa {
    Core,
    B2B,
    DelCobro, // each collection's own CobSEPA (a remittance written again)
};

struct DatosRemesaSepa {
    QString mensaje;      // message identifier (RefIde)
    QString referencia;   // remittance reference without prefix
    QDate fechaCon;       // creation date
    QDate fechaCar;       // charge date (sight)
    QTime hora;           // time of writing
    bool financiada = false;
    EsquemaSepa esquema = EsquemaSepa::Core;
};

// The whole file. The number of transactions and the control sums are those of `efectos`,
// added in cents so that the header's total is exactly the sum of the amounts written.
QByteArray EscribeSepa(const EmpresaSepa& empresa, const BancoSepa& banco,
                       const DatosRemesaSepa& datos, const QList<EfectoSepa>& efectos);

// The amount as the file writes it: two decimals, "." as the mark, zero-padded to `ancho`.
QString ImporteSepa(qint64 centimos, int ancho);

// Whether a BIC has the form of the schema's BICIdentifier.
bool BicValido(const QString& bic);
// Whether an IBAN (blanks ignored) has the form of the schema and correct check digits.
bool IbanValido(const QString& iban);
// Whether a Spanish creditor identifier ("ES", check digits, business code, tax code) is
// well formed and its check digits are right.
bool AcreedorValido(const QString& identificador);

// Checks the bytes of a file against the pain.008.001.02 schema shipped with the program;
// "" when valid, else the first error the checker reported.
QString ValidaEsquemaSepa(const QByteArray& fichero);

} // namespace receivables
