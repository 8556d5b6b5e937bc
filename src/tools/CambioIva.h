#pragma once
// The adaptation of a company to a change of the Spanish VAT rates (1 July 2010: 16 -> 18 %,
// 7 -> 8 %; 1 September 2012: 18 -> 21 %, 8 -> 10 %, surcharges 4 -> 5.2 % and 1 -> 1.4 %): a
// packed copy, the repair and compaction of the work database, the two tax types, and the VAT
// and surcharge rates of every document line by its date, origin and state, its header's credit
// mark and the VAT regime of its customer or supplier. The rates are changed in one transaction.

#include <QDate>
#include <QString>

namespace tools {

class ProcesoLargo;

enum class VarianteIva { Iva2010, Iva2012 };

struct DatosVarianteIva {
    const char* opcion;       // ProgramaActivo
    const char* titulo;       // process title
    const char* caption;      // window caption
    QDate fecha;              // the day the new rates apply from
    double generalViejo, generalNuevo, reducidoViejo, reducidoNuevo;
    bool recargos;            // surcharges and regimes take part (2012)
};
const DatosVarianteIva& DatosIva(VarianteIva v);

// What the line rules look at besides the rates.
struct ContextoLineaIva {
    bool abonoAnterior = false;   // CabIva "R": credit note at the previous rates
    QString regimen;              // "G", "E", "R" or "" (2012 only)
    QDate fecha;                  // HisFec
    QString origen;               // HisLin
    bool albaranAbierto = false;  // CabEst "A"
};
// Applies the rules in order to one line; true when a rate changed.
bool AplicaReglasIva(VarianteIva v, const ContextoLineaIva& c, double& iva, double& rec);

// The two tax types "ORDINA" and "REDUCI", changed only while they hold the old rates.
void CambiaTiposIva(VarianteIva v);

// The rewrite of every document of the open company (placeholder masters and problem rows
// on the way). Runs inside the caller's transaction. Returns the headers done.
qint64 ActualizaIvaDocumentos(VarianteIva v, ProcesoLargo& p);

// The whole run on the company held exclusively by `p`: packing, repair and compaction (the
// company closed meanwhile), work tables emptied, tax types and documents in one transaction.
// A failure stops it with nothing of the later steps done; p.fallo() then tells why.
bool EjecutaCambioIva(VarianteIva v, ProcesoLargo& p);

} // namespace tools
