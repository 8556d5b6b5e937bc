/*
 * Looks up an invoice's header, print rows and register rows, and carries a filed document name
 * from one register row to another. The three queries read snapshots and leave the session's
 * recordsets alone. MueveDocumentoFactura works on the session's rsFactu and moves its current
 * row, so callers cannot count on their position there afterwards.
 */
#include "engine/FacturasEditor.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace engine {

bool FacturaSinContabilizar(const CabeceraDocumento& cab) {
    // Zero is taken as a header that was never stored.
    if (cab.IdCab == 0) return false;
    dao::Database& base = baseEmpresa();
    if (!base.isOpen()) return false; // the company has closed: nothing can be posted
    // COUNT(*) gives one row even when nothing matches, so n is read without an eof() test.
    dao::Recordset hay = base.openRecordset(
        QStringLiteral("SELECT COUNT(*) AS n FROM Cabece WHERE IdCab = ?"), {cab.IdCab},
        dao::RecordsetType::Snapshot);
    if (hay["n"].toInt() == 0) return false; // taken away meanwhile: nothing is left behind
    dao::Recordset fac = base.openRecordset(
        QStringLiteral("SELECT COUNT(*) AS n FROM Factu WHERE FacTip = 'C' AND FacSer = ? AND "
                       "FacNum = ? AND FacCli = ?"),
        {cab.CabSer, cab.CabNum, cab.CabPer}, dao::RecordsetType::Snapshot);
    return fac["n"].toInt() == 0;
}

std::optional<double> NetoImpreso(const QString& usuario, const CabeceraDocumento& cab) {
    dao::Recordset aux = baseEmpresa().openRecordset(
        QStringLiteral("SELECT AuxNet FROM CabAux WHERE AuxUsu = ? AND AuxSer = ? AND AuxPer = ? "
                       "AND AuxNum = ? ORDER BY IdAux DESC"),
        {usuario, cab.CabSer, cab.CabPer, cab.CabNum}, dao::RecordsetType::Snapshot);
    // Keeps "no print row" apart from a printed net of zero.
    if (aux.eof()) return std::nullopt;
    return aux["AuxNet"].toDouble();
}

QString FacturaImpresa(const QString& usuario, const QString& serie, const QString& cliente) {
    dao::Recordset aux = baseEmpresa().openRecordset(
        QStringLiteral("SELECT AuxFac FROM CabAux WHERE AuxUsu = ? AND AuxSer = ? AND AuxPer = ? "
                       "ORDER BY IdAux"),
        {usuario, serie, cliente}, dao::RecordsetType::Snapshot);
    return aux.eof() ? QString() : aux["AuxFac"].toString();
}

void MueveDocumentoFactura(const QString& serie, const QString& numero, const QString& cliente) {
    Contabilizacion::ejecuta([&] {
        dao::Recordset& fac = tabla(db::sesion().rsFactu, "Factu");
        if (!buscaIgual(fac, "FacFacKey", {QStringLiteral("E"), serie, numero, cliente})) return;
        // Read before remove(), because the name goes with the row.
        const QString documento = texto(fac, "FacDocum");
        fac.remove();
        // This second seek places fac on the "C" row, the one that the edit below changes.
        if (!buscaIgual(fac, "FacFacKey", {QStringLiteral("C"), serie, numero, cliente})) return;
        EdicionBloqueada ed(fac);
        fac.setValue(QStringLiteral("FacDocum"), documento);
        ed.actualiza();
    });
}

} // namespace engine
