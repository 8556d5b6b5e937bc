#pragma once
// The company of the invoicing-run tests: customers by invoicing mode (CA and CB group their
// notes, CF one invoice per note, CR summarised, CS by selection, CX and CY blocked), series A
// (next invoice 1) and B (next invoice 100), tax code ORDINA at 21 %, payment form "30D", and
// delivery notes with one line each.

#include <QDate>
#include <QString>

#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Recordset.h"
#include "sales/EmisionFacturas.h"
#include "support/EngineFixture.h"

namespace pruebaemision {

inline const QDate kFechaNota(2024, 3, 10);
inline const QDate kFechaFactura(2024, 3, 31);

inline QString num(int n) { return engine::FormateaNumero(n); }

// "CA/1=     1E" per emission row of `serie`, in customer and note order.
inline QStringList filasEmision(const QString& serie = "A") {
    QStringList r;
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        "SELECT * FROM EmiFac WHERE EmiSer = ? ORDER BY EmiCli, EmiAlb", {serie});
    for (; !rs.eof(); rs.moveNext())
        r << rs["EmiCli"].toString() + "/" + rs["EmiAlb"].toString().trimmed() + "=" +
                 rs["EmiFac"].toString() + rs["EmiEst"].toString();
    return r;
}

template <class Empresa> void empresa(Empresa& e) {
    const struct {
        const char *cod, *fac;
        bool bloqueado;
    } clientes[] = {{"CA", "A", false}, {"CB", "A", false}, {"CF", "F", false},
                    {"CR", "R", false}, {"CS", "S", false}, {"CX", "A", true},
                    {"CY", "A", true}};
    for (const auto& c : clientes)
        e.alta("Clientes", {{"CliCod", c.cod}, {"CliNom", QString("CLIENTE ") + c.cod},
                            {"CliIva", "G"}, {"CliFac", c.fac}, {"CliPais", "E"},
                            {"CliCriterio", "N"}, {"CliBlo", c.bloqueado},
                            {"CliBloObs", c.bloqueado ? "IMPAGADO" : ""}, {"CliDto3", 2.0}});
    e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerFac", num(1)}, {"SerRF", "N"}});
    e.alta("Series", {{"SerCod", "B"}, {"SerIva", "1"}, {"SerFac", num(100)}, {"SerRF", "N"}});
    e.alta("Iva", {{"IvaCod", "ORDINA"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Pagos", {{"PagCod", "30D"}, {"PagNom", "A 30 DIAS"}});
    e.alta("Pagos", {{"PagCod", "CONTA"}, {"PagNom", "CONTADO"}});
}

// A pending delivery note with one line of `importe` at 21 %.
template <class Empresa>
void nota(Empresa& e, const QString& cliente, int n, const QDate& fecha = kFechaNota,
          const QString& serie = "A", double importe = 100, const QString& estado = "A") {
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", estado}, {"CabSer", serie},
                      {"CabPer", cliente}, {"CabNum", num(n)}, {"CabFec", fecha},
                      {"CabPag", "CONTA"}, {"CabTot", importe}, {"CabFac", "      "}});
    e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", estado}, {"HisSer", serie},
                     {"HisPer", cliente}, {"HisDoc2", num(n)}, {"HisFec", fecha},
                     {"HisTLin", "1"}, {"HisAlm", "A1"}, {"HisRef", "ART1"}, {"HisImp", importe},
                     {"HisIva", 21.0}, {"HisCan", 1.0}, {"HisPre", importe}});
}

// A run over every customer, note and date of the series.
inline sales::Emision emision(const QString& modo, const QString& serie = "A") {
    sales::Emision em;
    em.usuario = "PRUEBAS";
    em.serie = serie;
    em.cliente1 = "";
    em.cliente2 = "zzzzzzzzzz";
    em.numero1 = num(1);
    em.numero2 = num(999999);
    em.fecha1 = QDate(2024, 1, 1);
    em.fecha2 = QDate(2024, 12, 31);
    em.codigoImpresion1 = "";
    em.codigoImpresion2 = "zzzzzz";
    em.fechaFactura = kFechaFactura;
    em.modo = modo;
    return em;
}

}  // namespace pruebaemision
