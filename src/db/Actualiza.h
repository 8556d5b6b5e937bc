#pragma once
// Brings a work database of an older layout up to the current one: fields appended at the end
// of their tables in a fixed order, filled in the existing rows (some derived from other data:
// IBAN codes, bank names, mandate references, SEPA schemes), a few indexes rebuilt and the
// e-mail fields widened. A database counts as current exactly when Series has SerRF.

#include <QString>

namespace db {

// "dbSer": sets EstructuraAlDia to whether Series has SerRF. Any other word does nothing.
void CompruebaEstructura(const QString& clave);
// Upgrades the table group of a key word ("dbSer", "dbFactu", "dbCli", "dbPro", "dbBan",
// "dbAux", "dbCab", "dbEmiFac", "dbEnv", "dbFis", "dbEti", "dbHis", "dbCob").
void AmpliaTablasEmpresa(const QString& clave);
// "dbEnv", "dbFis", "dbFactuAnu": rebuilds the key indexes of Envios, Fiscal or FactuAnu.
void RehaceClaves(const QString& clave);
// Widens the e-mail field of the key word's table ("dbCli", "dbPro", "dbFactu") to `tam`
// when it is 50 characters wide.
void CambiaEMail(const QString& clave, const QString& campo, int tam);
// The whole pass in its order, as the company opening runs it on an older database.
void ActualizaEstructura();

}  // namespace db
