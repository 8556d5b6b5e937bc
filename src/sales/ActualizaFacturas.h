#pragma once
// The update of issued invoices: the invoices an invoicing run numbered and printed (emission
// rows in state "F") become registered invoices, one after another. Each invoice is posted by
// the engine's invoice posting in one transaction, together with its own changes here (its
// emission rows, delivery notes and provisional register row to "Z" or away, and the
// customer's delivery-note risk): a refused invoice, an error the user gives up on or a killed
// workstation leaves it "F" and untouched, and the run ends there; the invoices posted before
// stay posted.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "engine/FicheroContable.h"
#include "engine/LineaHisto.h"

namespace sales {

// What the update window hands the run.
struct PeticionActualizacion {
    QString serie;
    QString clienteDesde, clienteHasta;   // customer range (both ends included)
    QString facturaDesde, facturaHasta;   // invoice numbers, six characters right-aligned
    QDate fechaDesde, fechaHasta;         // invoice dates (EmiFec)
    // True ("S"): once the first invoice in the ranges is found, every emitted invoice of the
    // series up to facturaHasta follows; false ("N"): only those within every range.
    bool todas = false;
    // The unpaid bills go to the accounting portfolio, through the collections posting file
    // with these parameters.
    bool pasaConta = false;
    engine::ParametrosContables parametros;
};

struct InformeActualizacion {
    int actualizadas = 0;
    bool nada = false;      // nothing to update in the ranges (the user has been told)
    bool detenida = false;  // an invoice was left unposted and the run ended there
    QString pendiente;      // number of the invoice left unposted
};

// The invoice in progress, for the window's "Registro en curso " frame and progress bar.
struct ProgresoActualizacion {
    QString nombreCliente;
    QString numero;
    QDate fecha;
    int hechas = 0; // invoices handled before this one
    int total = 0;  // invoices chosen by the ranges
};

// Posting-file parameters that can go into the comma-separated accounting files: no comma,
// carriage return or line feed. False, with the reason, otherwise.
bool ParametrosContablesValidos(const engine::ParametrosContables& p, QString* motivo = nullptr);

// Posts the emitted invoices the request chooses. Messages go through the engine's Avisos.
InformeActualizacion ActualizaFacturas(
    const PeticionActualizacion& peticion,
    const std::function<void(const ProgresoActualizacion&)>& progreso = {});

// The gross of a delivery note as posting takes it off the customer's delivery-note risk: its
// line amounts, net of VAT where the warehouse keeps prices with VAT included.
double BrutoAlbaran(const QList<engine::LineaHisto>& lineas);

} // namespace sales
