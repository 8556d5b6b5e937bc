#pragma once
// The recovery's passes after the zeroing: the orphan annual balances, the optional
// verification of the code tables, and after the history the document headers (with the agents'
// commissions), the invoicing links, the collections (customers' risk, carriers' cash on
// delivery), the invoice register, the agents' settlements and the receipts. Each works on the
// company's table recordsets inside the caller's transaction, writes what it adds or removes to
// the problem list and lets a database error other than "no current row" or "row deleted" out
// to the caller, whose transaction then leaves the company as it was.

#include <QString>

namespace tools {

class ProcesoLargo;

// Annual balances (SalAnu, SalAnuRef) of customers, families, suppliers, zones, warehouse
// articles and agents that no longer exist: gone for every year, one problem row per code.
void DepuraSaldosAnuales(ProcesoLargo& p);
// The twelve dependent tables checked against their masters ("VERIFICA1".."VERIFICA24").
void VerificaArchivos(ProcesoLargo& p);
// Headers normalised, placeholders for their parties, customer invoices the register lacks and
// headers without lines removed, CabTot and CabBul from the lines, delivery notes no invoicing
// run holds reopened, agents' commission blocks up the chain of superiors.
void ReconstruyeCabeceras(ProcesoLargo& p);
// Posts a document's commission base and commission (less the agent's withholding) into the
// agent's own blocks (empty `superior`: the agent rsAgentes stands on) or into the superior
// blocks of agent `superior` (nothing when it is missing), in month `mes`.
void AcumulaAgente(const QString& superior, double comision, double base, int mes);
// The invoicing links (EmiFac).
void ReconstruyeEmisiones(ProcesoLargo& p);
// The collections, with CliRie3A and the carriers' cash-on-delivery blocks.
void ReconstruyeCobros(ProcesoLargo& p);
// The invoice register, both phases.
void ReconstruyeFacturas(ProcesoLargo& p);
// The agents' settlements and the receipts.
void ReconstruyeLiquidaciones(ProcesoLargo& p);
void ReconstruyeRecibos(ProcesoLargo& p);

} // namespace tools
