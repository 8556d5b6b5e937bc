#pragma once
// Lengthening the accounting account codes the company's data holds to the digits of a new
// chart of accounts: zeros go in right after the ledger part of each code (its first m
// characters) until the code has n characters.

#include <QString>

#include <functional>

namespace receivables {

// `cuenta` lengthened to `n` characters by zeros after its first `m` ones. Empty codes, codes
// of n or more characters and codes shorter than m are returned as they are.
QString AlargaCuenta(const QString& cuenta, int m, int n);

struct ResultadoPlan2008 {
    bool bien = false;
    QString error;    // the refusal or the failure (everything was rolled back)
    int alargadas = 0; // codes lengthened
    int cortas = 0;    // codes shorter than m, left as they were
};

// Checks 1 <= m < n <= 12; the refusal message, or empty.
QString CompruebaDigitosPlan(int m, int n);

// The company's own accounts (its row in the companies database) and those of customers,
// suppliers, families, banks, the invoice register and the agent settlements, all or nothing:
// one transaction of set-based updates in each database, the company database committed first.
// The intra-community sales account and the withholding accounts are not touched.
ResultadoPlan2008 AdaptaPlanContable2008(int m, int n,
                                         const std::function<void(const QString&)>& progreso = {});

// The six tables of the company database (within the caller's transaction); returns the codes
// lengthened and adds the short ones to `cortas`.
int AdaptaCuentas2008(int m, int n, int& cortas,
                      const std::function<void(const QString&)>& progreso = {});

namespace prueba {
// Makes the adaptation fail at table `paso` (1: the company row, 2..7 the six tables).
void ponFalloPlan2008(int paso);
} // namespace prueba

} // namespace receivables
