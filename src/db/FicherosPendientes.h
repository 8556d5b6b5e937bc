#pragma once
// Lines of text files that must stand or fall with a database posting: the accounting posting
// files of the company ("CONTA/<company>.EFE", ".VEN"), which the accounting program reads.
//
// Inside a transaction of the company database the lines are kept in the database (table
// PenConta) with the posting and reach the file once it has committed; a rollback drops them
// with it. Appends are serialised between workstations by a lock beside the file and written in
// commit order, so lines of two workstations never interleave. Each append replaces the file in
// one step (a whole new file renamed over it, keeping what it held: made in a twin beside it
// that already holds its first bytes, so that an append writes about what it adds), so a
// reader never finds a line cut, whenever a writer stops. A workstation that dies half-way
// through an append leaves its lines pending: the next one to write, or the next opening of the
// company, writes them from where the file stood.

#include <QByteArray>
#include <QString>

#include <functional>

namespace db {

// Appends `lineas` (bytes as they go to the file) to the file `relativo` of the data folder.
// The file must be writable now, else a DaoError is thrown (76 folder missing, 75 not
// writable), so that the posting around it rolls back. Inside a transaction of the company
// database the lines wait for its commit; outside one they are written at once.
void AnotaFicheroPendiente(const QString& relativo, const QByteArray& lineas);

// Makes the table of pending lines when the company has none yet. A run about to note lines
// calls it before its postings: made by the first of them, it would throw away every statement
// that posting had prepared, for the next one to prepare again.
void AseguraFicherosPendientes();

// Writes the lines of committed postings that have not reached their file yet. Does nothing
// inside a transaction. False when some could not be written (they stay for the next time),
// with the reason in `error`.
bool CompletaFicherosPendientes(QString* error = nullptr);

// Lines waiting for their file (committed, or in the open transaction).
int LineasFicherosPendientes();

// The last line noted so far (inside a posting: the one it has just noted); 0 when none.
qint64 UltimaLineaPendiente();

// Takes back a committed line that could not reach its file, for a posting that must not stand
// without its line. Under the file's lock (no workstation writes it meanwhile): when the line is
// still pending, whatever a failed write left of it is cut off the file and `deshaz` runs; it
// undoes the posting in one transaction that also calls BorraLineaPendiente. False, with
// nothing run, when the line has been written meanwhile or the file cannot be put back.
bool RetiraLineaPendiente(qint64 id, const std::function<bool()>& deshaz);
// Drops a pending line inside the caller's transaction; false when it is no longer pending.
bool BorraLineaPendiente(qint64 id);

namespace prueba {
// Called at the named points of an append ("confirmado"; "posicion": positions noted;
// "escritura": the twin beside the file about to take the lines; "escrito": in place, lines
// not yet cleared), so that tests can stop a workstation there.
void ponPuntoDeParada(std::function<void(const char* punto)> parada);
} // namespace prueba

} // namespace db
