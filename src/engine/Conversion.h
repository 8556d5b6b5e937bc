#pragma once
// Conversion of quotes, proformas and customer orders into customer orders or delivery notes,
// and of supplier orders into supplier delivery notes: a whole document at once, or one line
// (or part of one) at a time. The lines are taken back from the accumulators, rewritten (or
// split) as lines of the target and posted again; the target header is created or grows.
//
// The conversion windows hand over their values in one DatosConversion record and get the
// results back in it (target number, running figures): the engine writes no window, and its
// messages go through the engine's Avisos once the work is over.
// A whole conversion, and each line commit, run in one transaction: an error, Cancel in the
// error box or a killed process leaves nothing of it.

#include <QDate>
#include <QString>

#include "engine/LineaHisto.h"

namespace engine {

struct DatosConversion {
    QString programa; // "PACTCLI", "PBLOQUE", "PACTPRE", "PACTFOR", "PACTPRO"
    bool comoPedido = false; // quotes and proformas: target a customer order ("OptPed")

    // The source document.
    QString CabTip, CabSer, CabPer, CabNum;
    QDate CabFec; // source date (month of the take-back of a line commit)

    // The target: number proposed by the window and written back with the one used, the
    // conversion date, the header values.
    QString Albaran;
    QDate fecha;
    QString CabSPed, CabTex, CabCon, CabAge, CabTar, CabPag, CabEnv, CabFis;
    double CabDEsp = 0, CabDto2 = 0, CabPor = 0, CabGas = 0, CabKil = 0, CabEnt = 0;

    // Line commits: the window's running source total and packages (written back), its line
    // boxes, and the company's tax type of amount lines.
    double CabTot = 0, CabBul = 0;
    QString HisTLin, HisAlm, HisRef, HisDes, HisMat;
    QDate HisFec2;
    QString EmpIvaLM;

    // Line commits: the source line as the window loaded it. The commit reads the line again
    // inside its transaction and refuses it ("Este movimiento ha sido modificado por otro
    // usuario", `lineaCambiada` set) when it is no longer that line of the source: converted,
    // received or changed by another workstation since the window read it. With an IdHis
    // other than the one committed only the line's place in the source is checked. After a
    // commit that leaves a rest it holds the line as stored now.
    LineaHisto lineaLeida;
    bool lineaCambiada = false;

    bool proveedor() const { return programa == QLatin1String("PACTPRO"); }
    bool aPedido() const;             // the target is a customer order
    QString claseOrigen() const;      // "P" order, "N" quote, "E" proforma
    QString lineaOrigen() const;      // "PCL", "PRE", "PRO", "PPR"
    QString claseDestino() const;     // "P" order, "A" delivery note
};

// The target number: the typed one, unless it belongs to another document of the target
// kind that does not continue this source; then the highest number of that kind + 1.
QString NumeroDocumentoDestino(const DatosConversion& datos);

// Whether the article lines of the source would take any stock-controlled warehouse article
// below zero, the lines of one article added up. Shortages and missing warehouse rows are
// told to the user.
bool CompruebaStockConversion(DatosConversion& datos);

// Converts the whole source document under one target number. True when converted (the
// source header is gone); false when refused or given up, with nothing changed.
bool ActualizaDocumentoCompleto(DatosConversion& datos);

// Creates the target header (raising the series counter of the target kind) or adds `bultos`
// to it; its total is the sum of the target's stored lines. Runs inside the caller's
// conversion, once the target lines are written.
void GrabaCabeceraDestino(DatosConversion& datos, double bultos);

// Converts `cantidad` of the source line `idHis` at the typed price, discount and commission
// (a text line converts with zeros): the source line keeps the rest (or goes when nothing is
// left), the source header's total becomes that of its stored lines and its packages fall by
// the part (both written back into `datos`), a target line is written and posted and the
// target header grows. Never takes back more than the source line held. False when the line
// or its article is gone, the line is no longer the one the window read (see lineaLeida), or
// the user gave up (nothing changed).
bool ActualizaLineaParcial(DatosConversion& datos, qint64 idHis, double& cantidad, double& precio,
                           double& descuento, double& comision, double& importe);

// Writes the target line of a commit (the Histo recordset is left on it). Runs inside the
// caller's conversion; returns the new line's IdHis.
qint64 GrabaLineaDestino(DatosConversion& datos, double cantidad, double precio, double descuento,
                         double comision, double importe);

} // namespace engine
