#pragma once
// The databases every company and workstation share: Acceso.mdb (users and rights),
// Empresas.mdb (companies and their e-invoice data), Postal.mdb (postal codes, bank entities,
// IBAN lengths) and the template FacturaE.mdb; the procedures that create their missing tables
// and upgrade older ones.

#include "platform/db/Database.h"

#include <QString>

namespace db {

// Opens the shared databases and their table recordsets into the session in the start-up order:
// Acceso.mdb (rsUsuario, upgraded; rsPermiso; rsAutoriza, created when missing), Empresas.mdb
// (rsEmpresas, upgraded; rsFacturaE, copied from the template when missing) and Postal.mdb
// (rsPostal, rsEntidades, rsIBANEX). Errors of opening reach the caller.
void AbreBasesCompartidas();
// Closes every shared recordset and database of the session.
void CierraBasesCompartidas();

// "dbAutoriza": creates Autoriza in Acceso.mdb (the database taken for this workstation alone).
void CreaTablasAcceso(const QString& clave);
// "dbUsuario": adds the mail columns to Usuario when missing; leaves rsUsuario open again.
void AmpliaTablaUsuario(const QString& clave);
// "dbEmp": brings Empresas up to date; leaves rsEmpresas open again.
void AmpliaTablaEmpresas(const QString& clave);
// Rebuilds the year column of Empresas after the columns of withholdings, document management
// and cash accounting, keeping every company's year.
void ReformaTablaEmpresas();
// Creates FacturaE in Empresas.mdb from the template FacturaE.mdb, with its rows. Ends the
// program after a message when the definition cannot be copied.
void CopiaTablaFacturaE();
// Copies the definition of table `tabla` of `fuente` (fields, properties, indexes) into
// `objetivo` as `nombre`. False when it could not be copied.
bool CopyTableDef(const dao::Database& fuente, const QString& tabla, const dao::Database& objetivo,
                  const QString& nombre);

}  // namespace db
