/*
 * Posts what an invoice earns its agent and carries the sale up the chain of superiors.
 * LiquidaAgentes drives the chain: each GrabaLiquidacion call adds to one agent's month, appends
 * the Liquida row when there is commission, and returns the superior's code and percentage that
 * the next call needs. The agents, the scale and the settlements are read and written through
 * shared recordsets, so a call moves their current row. Within one call the sale must be added
 * before the scale is read, and the agent's row is stored before the settlement row is begun.
 */
#include "engine/Liquidaciones.h"

#include <QVarLengthArray>

#include <optional>

#include <stdexcept>

#include "db/Sesion.h"
#include "engine/AltaPorOrdinal.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/RegistroFacturas.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

// The commission % of the agent's monthly scale for the month's accumulated sales: the last
// band of the agent's rows under the tariff "MESES " that holds them. None: no scale applies.
std::optional<double> tasaMensual(const QString& agente, double ventasMes) {
    // The seek lands on the agent's first row at or after "MESES ", and the scan ends at another
    // agent's code. Both limits of a band are inclusive and a later match replaces an earlier one:
    // with bands 0-1000 and 1000-2000, sales of 1000 take the second rate.
    dao::Recordset& rs = tabla(db::sesion().rsComision, "Comision");
    rs.setIndex(QStringLiteral("ComCodKey"));
    rs.seek(dao::SeekOp::GreaterEqual, {agente, QStringLiteral("MESES ")});
    std::optional<double> tasa;
    for (; !rs.noMatch() && !rs.eof(); rs.moveNext()) {
        if (!mismoCodigo(rs["ComCod"].toString(), agente)) break;
        if (ventasMes >= rs["ComCan1"].toDouble() && ventasMes <= rs["ComCan2"].toDouble())
            tasa = rs["ComComI"].toDouble();
    }
    return tasa;
}

} // namespace

dao::Recordset& AgentesDelMes(int mes) {
    if (VistasDelRegistro* v = VistasDelRegistro::activas())
        return v->vista("Agentes", "AgeCodKey", mes);
    return tabla(db::sesion().rsAgentes, "Agentes");
}

AgenteLiquidado GrabaLiquidacion(const QString& agente, const QString& superior, double& comision,
                                 double neto, int mes, int cartera,
                                 const DocumentoLiquidacion& doc) {
    // The month is added to a field position, so a wrong one would hit another block: 7 + 13 = 20
    // is the January commission (19 + 1), not a sale.
    if (mes < 1 || mes > 12) throw std::out_of_range("engine: settlement month must be 1..12");
    const bool esSuperior = !superior.isEmpty();
    const QString codigo = esSuperior ? superior : agente;
    AgenteLiquidado tratado;
    // Each run of the body starts from the commission as given and an empty result, so a repeated
    // run would not build on figures an earlier one left.
    const double comisionDada = comision;
    ContabilizaConFicheros([&] {
        tratado = {};
        double com = comisionDada;
        double retencion = 0;
        double porcentajeRetencion = 0;
        dao::Recordset& rs = AgentesDelMes(mes);
        const bool encontrado = buscaIgual(rs, "AgeCodKey", {codigo});
        // A missing superior ends the call with `encontrado` false, which also ends the chain. A
        // missing document agent goes on: the given commission still gets its Liquida row, without
        // withholding and with no monthly figures moved.
        if (!encontrado) {
            rs.setLockEdits(false);
            if (esSuperior) return;
        } else {
            EdicionBloqueada edicion(rs);
            tratado = {true, rs["AgeCod"].toString(), rs["AgeSup"].toString().trimmed(),
                       rs["AgeCSup"].toDouble()};
            porcentajeRetencion = rs["AgeRet"].toDouble();
            const QString tipoVenta = rs["AgeTVen"].toString().trimmed();
            if (tipoVenta == QLatin1String("L") && porcentajeRetencion != 0)
                retencion = porcentajeRetencion * com / 100;
            // For March the agent's own sale goes to field 10 (7 + 3) and a superior's to field 34
            // (31 + 3).
            const int ventas = (esSuperior ? OrdinalAgente::VenI : OrdinalAgente::Ven) + mes;
            sumaImporte(rs, ventas, Redondea(neto, RedondeoImporte));
            const bool escala = esSuperior ? tipoVenta == QLatin1String("M")
                                           : rs["AgeTCom"].toString().trimmed() == QLatin1String("M");
            if (escala) {
                // Read after the sum, so this document counts towards its own band: 900 already
                // sold plus a net of 200 looks up 1100.
                const double acumulado = numero(rs, ventas);
                const QString agenteEscala = rs["AgeCod"].toString();
                // The scale is read through another recordset: the agent's row stays in edit.
                if (const auto tasa = tasaMensual(agenteEscala, acumulado)) {
                    // The rate replaces the given commission and applies to this document's net
                    // alone; earlier documents of the month keep theirs. A net of 200 at 5 % gives
                    // 10, and 15 % withholding leaves 8.5 for the month.
                    com = neto * *tasa / 100;
                    retencion = porcentajeRetencion != 0 ? porcentajeRetencion * com / 100 : 0;
                }
            }
            // The settlement row below holds the same rounded figures: a cancellation takes
            // them back exactly.
            sumaImporte(rs, (esSuperior ? OrdinalAgente::ComI : OrdinalAgente::Com) + mes,
                        Redondea(com - retencion, RedondeoImporte));
            edicion.actualiza();
        }
        if (com == 0) {
            comision = com;
            return;
        }
        // The numbers passed to `pon` are positions in this list, so a name inserted or moved here
        // means renumbering the calls below.
        static AltaPorOrdinal alta({"LiqEst", "LiqSel", "LiqCli", "LiqSer", "LiqFac", "LiqAlb",
                                    "LiqFec", "LiqAge", "LiqASup", "LiqCom", "LiqRet", "LiqTot",
                                    "LiqNet", "LiqCob"});
        alta.empieza(tabla(db::sesion().rsLiquida, "Liquida"));
        alta.pon(0, QStringLiteral("P"));
        alta.pon(1, false);
        alta.pon(2, doc.LiqCli);
        alta.pon(3, doc.LiqSer);
        alta.pon(4, doc.LiqFac);
        alta.pon(5, doc.LiqAlb);
        alta.pon(6, doc.LiqFec);
        alta.pon(7, codigo);
        alta.pon(8, esSuperior ? codigo : QString());
        alta.pon(9, Redondea(com, RedondeoImporte));
        // LiqRet holds the percentage, not the amount; the amount withheld is the difference
        // between LiqCom and LiqTot, as in 10 and 8.5.
        alta.pon(10, porcentajeRetencion);
        alta.pon(11, Redondea(com - retencion, RedondeoImporte));
        alta.pon(12, Redondea(neto, RedondeoImporte));
        alta.pon(13, cartera == 1 ? QStringLiteral("Z") : QStringLiteral("I"));
        alta.graba();
        comision = com;
    });
    return tratado;
}

bool LiquidaAgentes(const QString& agente, double comision, double neto, int mes, int cartera,
                    const DocumentoLiquidacion& doc) {
    if (agente.trimmed().isEmpty()) return true;
    QString bucle;
    const bool bien = ContabilizaConFicheros([&] {
        bucle.clear();
        double com = comision;
        AgenteLiquidado actual = GrabaLiquidacion(agente, QString(), com, neto, mes, cartera, doc);
        // The chain of superiors is short: the codes settled so far, in capitals.
        QVarLengthArray<QString, 4> liquidados{agente.trimmed().toUpper()};
        // The percentage is the one on the row just settled and the base stays the net: on 1000,
        // an agent with AgeCSup 2 gives his superior 20, and that superior with AgeCSup 1 gives
        // the next one 10. A percentage of 0 does not stop the climb, as the sales still
        // accumulate.
        while (actual.encontrado && !actual.AgeSup.isEmpty()) {
            const QString superior = actual.AgeSup;
            // With A under B and B under A, each is settled once and the climb stops on meeting A
            // again; without this test it would not end.
            if (liquidados.contains(superior.toUpper())) {
                bucle = superior;
                break;
            }
            liquidados.append(superior.toUpper());
            double comSuperior = actual.AgeCSup != 0 ? actual.AgeCSup * neto / 100 : 0;
            actual = GrabaLiquidacion(QString(), superior, comSuperior, neto, mes, cartera, doc);
        }
    });
    // The warning waits until the posting has succeeded, and a loop does not undo the settlements
    // made before it was found.
    if (bien && !bucle.isEmpty())
        Mensaje(QStringLiteral("La cadena de agentes superiores de %1 vuelve al agente %2, que ya "
                             "se ha liquidado en este documento. No se liquida de nuevo.")
                    .arg(agente.trimmed(), bucle),
                Estilo::Exclamacion);
    return bien;
}

} // namespace engine
