#pragma once
// Agents' settlements of a posted invoice: for the document's agent and then each superior up
// the chain, one Liquida row (pending, settled later by the settlements window) and the sale
// and the commission in the agent's monthly figures of Agentes.
//
// Both routines work inside the posting of the invoice (Bloqueos.h); called on their own they
// post in a transaction of their own.

#include <QDate>
#include <QString>

#include "engine/Recibos.h"

namespace dao {
class Recordset;
}

namespace engine {

// Field positions (zero-based) of the agents' monthly blocks, month m = 1..12.
namespace OrdinalAgente {
inline constexpr int Ven = 7;   // net sales of the agent
inline constexpr int Com = 19;  // commissions of the agent, less withholding
inline constexpr int VenI = 31; // net sales of the agents under him
inline constexpr int ComI = 43; // commissions earned as superior, less withholding
} // namespace OrdinalAgente

// What a settlement row takes from the document: customer, series, invoice number, delivery
// note number (six blanks for a direct invoice) and date.
struct DocumentoLiquidacion {
    QString LiqCli;
    QString LiqSer;
    QString LiqFac;
    QString LiqAlb;
    QDate LiqFec;
};

// The agent a call has treated, for the next step up the chain.
struct AgenteLiquidado {
    bool encontrado = false;
    QString AgeCod;
    QString AgeSup;
    double AgeCSup = 0;
};

// The agents as the settlements of month `mes` (1..12) seek them: the month's view of a run of
// invoices while one is active (see VistasDelRegistro), else the session's recordset. The
// invoice's check that its agents are on file seeks them there too: the view reads only the
// columns its month's settlements read, and the first settlement finds its row current.
dao::Recordset& AgentesDelMes(int mes);

// One agent's settlement. A call for the document's own agent passes `agente` and an empty
// `superior`; a call for a superior passes its code as `superior`. `comision` comes back as
// the monthly scale may have recomputed it. A superior that does not exist gets nothing; a
// zero commission writes no row but the sales are still accumulated.
AgenteLiquidado GrabaLiquidacion(const QString& agente, const QString& superior, double& comision,
                                 double neto, int mes, int cartera,
                                 const DocumentoLiquidacion& documento);

// The settlements of one document: its agent with `comision` on `neto`, then each superior
// with its subordinate's AgeCSup % of the net. A chain of superiors that comes back to an agent
// already settled for the document stops there, with a warning. Nothing without an agent.
bool LiquidaAgentes(const QString& agente, double comision, double neto, int mes, int cartera,
                    const DocumentoLiquidacion& documento);

} // namespace engine
