#pragma once
// Remittances of collections to the bank: creating one (the marked collections of a series, or
// what is left of a remittance whose collections were partly taken out) and cancelling one
// whole or in part.
//
// A remittance is one piece of work. The marked collections are gathered and validated inside
// one transaction of the company database (so two workstations never send one collection
// twice), the file is built in memory and checked against the schema, written beside its
// target under its locked pending name, the collections, customers, invoices, settlements and
// carriers are stamped, the transaction commits, and only then the file takes its name. A file
// refused or a stamping that fails leaves the target and the database as they were. After a
// crash, either nothing was stamped (the pending file is removed) or everything was (the
// file is put in place) the next time a remittance window opens (CompletaRemesasPendientes).

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

#include "receivables/Sepa.h"

namespace receivables {

inline constexpr const char* kSinEfectos = " No hay efectos para enviar.";
inline constexpr const char* kSinIBAN =
    " No tiene definido el IBAN. Este recibo no se grabará en banca electrónica.";
inline constexpr const char* kSinSWIFT =
    " No tiene definido el SWIFT del banco. Este recibo no se grabará en banca electrónica.";
inline constexpr const char* kSinPais =
    " No tiene definido el PAIS. Este recibo no se grabará en banca electrónica.";
inline constexpr const char* kIBANIncorrecto =
    " Tiene un IBAN incorrecto. Este recibo no se grabará en banca electrónica.";
inline constexpr const char* kSWIFTIncorrecto =
    " Tiene un SWIFT del banco incorrecto. Este recibo no se grabará en banca electrónica.";
inline constexpr const char* kImporteNoPositivo =
    " El importe del recibo no es mayor que cero. Este recibo no se grabará en banca "
    "electrónica.";
inline constexpr const char* kMandatoLargo =
    " La referencia del mandato pasa de 35 caracteres. Este recibo no se grabará en banca "
    "electrónica.";
inline constexpr const char* kSinVencimiento =
    " El recibo no tiene fecha de vencimiento. Este recibo no se grabará en banca electrónica.";
inline constexpr const char* kClienteInexistente =
    " No existe en el fichero de clientes. Este recibo no se grabará en banca electrónica.";
inline constexpr const char* kVencidoAntes =
    " El recibo vence antes de la Fecha de Confección (cambie su vencimiento). Este recibo no se "
    "grabará en banca electrónica.";
inline constexpr const char* kRemesaSinDatos = "No existen datos para esta remesa";
inline constexpr const char* kCargoAnterior =
    "La Fecha de Cargo no puede ser anterior a la Fecha de Confección. Cámbiela.";
inline constexpr const char* kProcesoFinalizado = "Proceso finalizado";

// The remittance reference: the company's tax code in its SEPA form (shell::CodigoFiscalSepa:
// no country prefix, blanks or hyphens), "-", the creation date as yyyy-mm-dd, "-", the time
// as hh:mm:ss.
QString GeneraReferenciaRemesa(const QString& cif, const QDate& fechaCon, const QTime& hora);
// The message identifier of a reference: itself for a sight remittance, "FSDD-" + it else.
QString IdentificadorMensaje(const QString& referencia, bool financiada);
// The file name the windows propose for the remittance whose reference has this date and time:
// `carpeta`/<company>-<yyyyMMdd>-<HHmmss>.XML, one of its own for every remittance.
QString NombreFicheroRemesa(const QString& carpeta, const QString& empresa, const QDate& fechaCon,
                            const QTime& hora);

// The company of the session (current row of the companies table) for the file.
EmpresaSepa EmpresaDeRemesa();

struct PeticionRemesa {
    QString serie;            // remittance window: the series whose marked collections go
    QString remesa;           // cancellation window: the remittance written again
    EsquemaSepa esquema = EsquemaSepa::Core;
    bool financiada = false;
    QString banco;
    QDate fechaCon, fechaCar;
    QTime hora;               // time of the reference (now when not valid)
    QString fichero;
    // `fichero` is the window's proposal (NombreFicheroRemesa): when the code has to take a
    // later second, the file takes the name of that second too.
    bool nombrePropuesto = false;
    // The user said yes to replacing a file that holds another remittance still in force.
    bool reemplazaRemesaViva = false;
};

struct ResultadoRemesa {
    bool enviada = false;     // file in place and collections stamped
    int efectos = 0;
    double importe = 0;
    QString codigo;           // the remittance code stamped
    QString mensaje;          // the file's message identifier
    QString fichero;          // the file written (or that would be replaced)
    // The file holds remittance `remesaEnFichero`, still in force, and the request did not say
    // it may be replaced: nothing was done (ask the user, then ask again with
    // reemplazaRemesaViva).
    QString remesaEnFichero;
    QStringList descartes;    // " El cliente: " ... for each collection left out and unmarked
    QString error;            // why the whole remittance was refused ("" when it was not)
};

// Validates, writes and stamps a remittance (see above). The collections dropped by the
// validation are unmarked even when nothing is left to send. The code is a fresh one: when a
// collection already carries the reference built from `hora`, the next free second is taken.
// A sight remittance charged before its creation date is refused (kCargoAnterior); a financed
// one leaves out the collections due before it (kVencidoAntes).
ResultadoRemesa CreaRemesa(const PeticionRemesa& p);

// Finishes the files of remittances interrupted between the commit and the renaming, and
// removes those whose stamping never committed (also a file left half-written by a workstation
// stopped while writing it) in `carpeta`. Files another workstation is still writing are left
// alone. Returns how many were put in place.
int CompletaRemesasPendientes(const QString& carpeta);

namespace prueba {
// Called at the named points of a remittance's file ("fichero": created and locked, nothing
// written; "escrito": written, not yet on disk nor committed), so that tests can stop a
// workstation there.
void ponPuntoDeParada(std::function<void(const char* punto)> parada);
} // namespace prueba

// The remittance codes in CobRemKey order, each once (".." included).
QStringList CodigosRemesa();

// Cancels every collection of the remittance in one transaction. -1 when it has none left
// (kRemesaSinDatos), else how many were cancelled.
int AnulaRemesaCompleta(const QString& codigo);

// Cancels the ticked collections of the remittance and ticks every one left, in one
// transaction. -1 when the remittance had no collection; else how many are left in it (0: it
// is empty now).
int AnulaRegistrosMarcados(const QString& codigo);

// The receipt of the collection gets its due date and the amount CobImp + CobCom.
void ActualizaReciboEfecto(qint64 idCob);

} // namespace receivables
