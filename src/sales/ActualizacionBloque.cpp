/*
 * Converts a customer range's pending orders of one series into delivery notes, one after another.
 * It first scans the order headers in key order and copies those inside the number and date ranges
 * into conversion requests. It then walks that list: a blocked customer's orders are passed over,
 * while a missing series row or a failed conversion ends the run. Messages, beeps and progress go
 * out through optional callbacks, and the result tells how far the run got.
 */
#include "sales/ActualizacionBloque.h"

#include <QList>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Collation.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"

namespace sales {

namespace {

using engine::numero;
using engine::texto;

// The order's values the conversion request carries.
engine::DatosConversion peticion(const dao::Recordset& cab, const SeleccionBloque& s) {
    // Copies the header values out of the current row, so the request no longer depends on the
    // recordset. Albaran is not filled here: the caller sets it just before converting.
    engine::DatosConversion d;
    d.programa = QStringLiteral("PBLOQUE");
    d.CabTip = QStringLiteral("C");
    d.CabSer = s.serie;
    d.CabPer = texto(cab, "CabPer");
    d.CabNum = texto(cab, "CabNum");
    d.CabFec = cab["CabFec"].value().toDate();
    // The run's own date, the same for every order; CabFec above keeps the order's.
    d.fecha = s.fechaAct;
    d.CabSPed = texto(cab, "CabSPed");
    d.CabTex = texto(cab, "CabTex");
    d.CabCon = texto(cab, "CabCon");
    d.CabAge = texto(cab, "CabAge");
    d.CabTar = texto(cab, "CabTar");
    d.CabPag = texto(cab, "CabPag");
    d.CabEnv = texto(cab, "CabEnv");
    d.CabFis = texto(cab, "CabFis");
    d.CabDEsp = numero(cab, "CabDEsp");
    d.CabDto2 = numero(cab, "CabDto2");
    d.CabPor = numero(cab, "CabPor");
    d.CabGas = numero(cab, "CabGas");
    d.CabKil = numero(cab, "CabKil");
    d.CabEnt = numero(cab, "CabEnt");
    d.CabBul = numero(cab, "CabBul");
    return d;
}

// Padding makes text order agree with numeric order: "   999" sorts before "  1000", whereas
// unpadded "999" would sort after "1000". Longer numbers are not cut.
QString seis(const QString& n) {
    return n.trimmed().rightJustified(6, QLatin1Char(' '));
}

} // namespace

ResultadoBloque ActualizaPedidosEnBloque(const SeleccionBloque& s, const AvisosBloque& avisos) {
    ResultadoBloque r;
    const auto mensaje = [&](const QString& t, int estilo) {
        if (avisos.mensaje) avisos.mensaje(t, estilo);
    };
    const auto pitido = [&] {
        if (avisos.pitido) avisos.pitido();
    };
    db::Sesion& ses = db::sesion();
    ses.TipoDocumento = QStringLiteral("C");
    ses.ClaseDocumento = QStringLiteral("P");
    ses.SerieDocumento = s.serie;

    // The orders to convert, read once in key order before anything changes.
    QList<engine::DatosConversion> pedidos;
    {
        dao::Recordset cab = engine::baseEmpresa().openTable(QStringLiteral("Cabece"));
        cab.setIndex(QStringLiteral("CabCodNumKey"));
        // The key's last part, the number, is left out, so the search lands on the first order at
        // or after cliente1.
        cab.seek(dao::SeekOp::GreaterEqual,
                 {QStringLiteral("C"), QStringLiteral("P"), s.serie, s.cliente1});
        if (cab.noMatch() || cab.eof()) {
            pitido();
            mensaje(QStringLiteral("No existen Documentos en esta Serie."), vb::vbOKOnly);
            r.sinPedidos = true;
            return r;
        }
        // Rows come in key order, so the first one outside these bounds ends the scan. Numbers and
        // dates can only skip a row, because numbers start over with each customer.
        const auto enRango = [&] {
            return texto(cab, "CabTip") == QLatin1String("C") &&
                   texto(cab, "CabDef") == QLatin1String("P") &&
                   engine::mismoCodigo(texto(cab, "CabSer"), s.serie) &&
                   dao::compareText(texto(cab, "CabPer"), s.cliente1) >= 0 &&
                   dao::compareText(texto(cab, "CabPer"), s.cliente2) <= 0;
        };
        // The search may have landed beyond the request, on another series or past cliente2.
        if (!engine::mismoCodigo(texto(cab, "CabSer"), s.serie) ||
            dao::compareText(texto(cab, "CabPer"), s.cliente2) > 0) {
            pitido();
            mensaje(QStringLiteral("No Existen Documentos Pendientes."), vb::vbOKOnly);
            r.sinPedidos = true;
            return r;
        }
        // A blank start stays an empty string, which no number sorts below, so there is no lower
        // limit.
        const QString desde = s.docum1.trimmed().isEmpty() ? QString() : seis(s.docum1);
        const bool sinHasta = s.docum2.trimmed().isEmpty();
        const QString hasta = seis(s.docum2);
        for (; !cab.eof() && enRango(); cab.moveNext()) {
            const QString num = seis(texto(cab, "CabNum"));
            const QDate fecha = cab["CabFec"].value().toDate();
            if (sinHasta || num < desde || num > hasta) continue;
            if (!fecha.isValid() || fecha < s.fecha1 || fecha > s.fecha2) continue;
            pedidos << peticion(cab, s);
        }
    }

    dao::Recordset cli = engine::baseEmpresa().openTable(QStringLiteral("Clientes"));
    dao::Recordset& series = engine::tabla(ses.rsSeries, "Series");
    for (engine::DatosConversion& d : pedidos) {
        // The flag is read from the row just found; a customer who is not found does not count as
        // blocked.
        if (engine::buscaIgual(cli, "CliCodKey", {d.CabPer}) && engine::marca(cli, "CliBlo")) {
            // One message per customer however many orders are skipped; upper case makes "ab1" and
            // "AB1" one entry.
            if (!r.bloqueados.contains(d.CabPer.toUpper())) {
                r.bloqueados.insert(d.CabPer.toUpper());
                mensaje(QStringLiteral("CLIENTE ") + texto(cli, "CliCod") +
                            QStringLiteral(" BLOQUEADO ") + texto(cli, "CliBloObs") +
                            QStringLiteral(" NO SE ACTUALIZARAN SUS PEDIDOS"),
                        vb::vbCritical);
            }
            continue;
        }
        // Every remaining order needs this same series row, so its absence stops the run instead
        // of skipping one order.
        if (!engine::buscaIgual(series, "SerCodKey", {s.serie})) {
            mensaje(QStringLiteral("Registro de series ha sido suprimido por otro usuario"),
                    vb::vbExclamation);
            r.detenido = true;
            break;
        }
        // The counter as proposed; the conversion passes it through NumeroDocumentoDestino
        // inside its transaction and writes back the number it used.
        d.Albaran = texto(series, "SerAlb");
        if (avisos.progreso) avisos.progreso(d);
        // Later orders are not tried after a failure; convertidos keeps the count of those done
        // before it.
        if (!engine::ActualizaDocumentoCompleto(d)) {
            r.detenido = true;
            break;
        }
        ++r.convertidos;
        if (avisos.progreso) avisos.progreso(d); // with the number the note was given
    }
    return r;
}

} // namespace sales
