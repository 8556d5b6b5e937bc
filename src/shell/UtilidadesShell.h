#pragma once
// Small shared procedures of the shell: releasing a recordset a window leaves, emptying every
// user's work tables, opening documents and addresses with the desktop's programs, and starting
// the outside programs of the principal window.

#include <QString>

class QWidget;

namespace dao {
class Recordset;
}

namespace shell {

inline constexpr const char* kMsgFicheroNoEncontrado =
    "Fichero que desea visualizar no encontrado.!!!";

// Cancels a pending edit or new row and sets optimistic locking. Nothing for a closed one.
void LiberaRecordset(dao::Recordset& rs);

// Empties the print buffers, browse lists and label lists of every user of the company in use
// (CabAux, CabPan, EtiArt), for tools that rewrite the company alone. The process registry is
// kept.
void BorraTemporales();

// Opens an existing file with the program the desktop associates with it; a missing file shows
// kMsgFicheroNoEncontrado. Nothing for an empty name.
void AbreDocumento(const QString& fichero, QWidget* ventana = nullptr);
// Opens a file or address with the desktop; every failure is ignored.
void AbreFichero(const QString& ficheroODireccion, QWidget* ventana = nullptr);
// Opens a file or address for the user (the download page); failures ignored.
void AbreEnlace(const QString& direccion, QWidget* ventana = nullptr);
// Word and Excel documents open with the desktop's word processor and spreadsheet.
void AbreWord(const QString& fichero);
void AbreExcel(const QString& fichero);

// An outside program by name inside a configured folder: the name as given, or without its
// ".exe", found without regard to case; only a regular executable file inside that folder
// counts. Empty when there is none.
QString ProgramaEnCarpeta(const QString& carpeta, const QString& nombre);

// Starts `nombre` from `carpeta` without arguments and without waiting (working folder: the
// program's). False when it is not there or cannot be started.
bool IniciaProgramaExterno(const QString& carpeta, const QString& nombre);

}  // namespace shell
