#pragma once
// The printing and listing windows of customer orders, quotes and proformas, declared on the
// selection windows of the reports library:
//   FEmiCli, FEmiPre, FEmiFor  pending documents of a range printed on a model ("*.pcl",
//                              "*.pre", "*.pro"); "lomido.pcl" adds the manufacturing sheets;
//   FRepPCli                   the delivery-note lines made from a range of orders (rliscli);
//   FLisPCli, FLisPPre, FLisPFor  pending documents, itemised or summarised, in several orders;
//   FPclCad, FPreCad, FForCad  pending documents whose planned date has passed.
// The editors' and conversion windows' "Listar" opens the emission windows by name, modally,
// under the emission's option code.

#include "reports/EmisionAlbaranes.h"
#include "reports/ListadosPendientes.h"

namespace sales {

extern const reports::DiferenciasAlbaranes kFEmiCli;
extern const reports::DiferenciasAlbaranes kFEmiPre;
extern const reports::DiferenciasAlbaranes kFEmiFor;
extern const reports::DiferenciasAlbaranes kFRepPCli;

extern const reports::DiferenciasPendientes kFLisPCli;
extern const reports::DiferenciasPendientes kFLisPPre;
extern const reports::DiferenciasPendientes kFLisPFor;
extern const reports::DiferenciasPendientes kFPclCad;
extern const reports::DiferenciasPendientes kFPreCad;
extern const reports::DiferenciasPendientes kFForCad;

void registraListadosPedidos();

}  // namespace sales
