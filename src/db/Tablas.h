#pragma once
// The company's table recordsets kept open while it is in use: one on each of the 49 tables of
// the work database and one on the agenda, opened, closed, reopened and released together.

#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>

namespace db {

// Opens the 49 recordsets again on dbEmpresa in the opening order, then rsAgenda on dbAgenda.
// A recordset that cannot be opened stays unset; no error is reported.
void AbreTablas();
// LiberaTablas; deletes every LisErr row of UsuarioActual; closes every recordset; waits half a
// second. Every failure is ignored; the databases stay open.
void CierraTablas();
// Cancels pending edits and sets optimistic locking on the 41 recordsets that windows edit.
void LiberaTablas();
// LiberaTablas, then closes `rs`. The table name is not used.
void CierraRecordset(dao::Recordset& rs, const QString& tabla);
// LiberaTablas, then opens table `tabla` of dbEmpresa into `rs`; errors ignored.
void AbreRecordset(dao::Recordset& rs, const QString& tabla);
// Deletes the user's LisErr rows, CierraTablas, closes dbEmpresa and dbAgenda.
void BorraProcesosUsuario();
// On a row being edited or added: fills every empty field (Yes/No false, numbers 0, dates
// 01/01/1990, text "" or one blank where the empty text is refused), saves the row and edits
// it again. Does nothing outside an edit.
void RellenaNulos(dao::Recordset& rs);

// The session recordset kept open on a work-database table (or "Agenda"); nullptr when the
// name is not one of them.
dao::Recordset* RecordsetDeTabla(const QString& tabla);
// Closes our own kept-open recordset on `tabla`, if any.
void CierraRecordsetDeTabla(const QString& tabla);
// Deletes every LisErr row of UsuarioActual; errors ignored.
void BorraLisErrUsuario();
// Milliseconds CierraTablas waits after closing (500; tests may shorten it).
int& EsperaCierreTablasMs();

}  // namespace db
