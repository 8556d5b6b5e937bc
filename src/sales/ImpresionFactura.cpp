/*
 * Prepares one validated invoice for printing and files its PDF. PreparaImpresionFactura rebuilds
 * the user's CabAux rows and totals in a single run and hands back the note number of the first
 * row; ArchivaFacturaPDF needs that number, so the preparation has to come first. Both set the
 * document type, class and series for the invoice: the first in a local context, the second in the
 * shared session.
 */
#include "sales/ImpresionFactura.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/FacturaPDF.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "sales/FFactura.h"

namespace sales {

// A rejection comes out as an exception and another failure as a false result with its text in
// error; both end in the clean-up and the message at the bottom.
bool PreparaImpresionFactura(const FacturaValidada& f, QString& albaran) {
    db::Sesion& s = db::sesion();
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.tipo = QStringLiteral("C");
    ctx.clase = QStringLiteral("A");
    ctx.serie = f.serie;
    albaran.clear();
    QString error;
    QString rechazo;
    bool hecho = false;
    try {
        hecho = engine::Contabilizacion::ejecutaUnaVez(
            [&] {
                // Inside this run the filler's failures come out as exceptions, so the rows
                // and the totals are stored together or not at all.
                engine::PreparaFacturaRegistrada(ctx, f.cliente, f.serie, f.numero);
                QString numero = f.numero;
                engine::CalculaTotalesFactura(ctx, numero);
                dao::Recordset filas = engine::baseEmpresa().openRecordset(
                    QStringLiteral("SELECT AuxNum FROM CabAux WHERE AuxUsu = ? AND AuxSer = ? AND "
                                   "AuxPer = ? AND AuxFac = ? ORDER BY IdAux"),
                    {ctx.usuario, f.serie, f.cliente, f.numero}, dao::RecordsetType::Snapshot);
                // Throwing here, inside the run, also drops the rows and totals just written, so
                // an absent invoice leaves nothing to print.
                if (filas.eof())
                    throw engine::Rechazo(QStringLiteral("No existe la factura %1/%2 del cliente %3.")
                                              .arg(f.serie, f.numero.trimmed(), f.cliente));
                albaran = filas["AuxNum"].toString();
            },
            &error);
    } catch (const engine::Rechazo& r) {
        rechazo = r.texto();
    }
    if (hecho) return true;
    albaran.clear();
    try {
        engine::baseEmpresa().execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"),
                                      {s.UsuarioActual});
    } catch (const dao::DaoError&) {
        // The rows of the failed run are gone with it; older ones go with the next print.
    }
    vb::MsgBox(!rechazo.isEmpty() ? rechazo
                                  : QStringLiteral("No se ha podido preparar la impresión: no se "
                                                   "imprime nada.\n") + error,
               vb::vbExclamation);
    return false;
}

void ArchivaFacturaPDF(const FacturaValidada& f, const QString& albaran, const QString& modelo) {
    db::Sesion& s = db::sesion();
    // The series is not among the arguments of GeneraFacturaPDF, so it is put in the session
    // before the call.
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = f.serie;
    QString error;
    if (engine::GeneraFacturaPDF(f.cliente, f.numero, albaran, modelo, &error) ==
        engine::ResultadoPDF::Fallo)
        vb::MsgBox(error, vb::vbExclamation);
}

} // namespace sales
