/*
 * Takes an issued invoice back out of the books inside one engine transaction and deletes its
 * filed PDF once that is stored. AnulaFactura leads: it reads the user's list row, checks the
 * collections, undoes what posting wrote, then treats the direct invoice or the delivery notes,
 * and ends with the freed number. A refusal is thrown as Rehusada from inside the transaction body
 * and becomes a message outside it. The helpers share the session's open recordsets, so a seek in
 * one can move a row another was standing on; rows are therefore sought again by key before they
 * are changed or removed.
 */
#include "sales/AnulaFacturas.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include "db/Codigos.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/FacturaPDF.h"
#include "engine/LineasDocumento.h"
#include "engine/Liquidaciones.h"
#include "engine/Recibos.h"
#include "engine/Totales.h"
#include "platform/db/Recordset.h"
#include "platform/os/Paths.h"
#include "sales/ActualizaFacturas.h"

namespace sales {

namespace {

// Program name passed to the engine when the lines of a deleted document are taken back; the
// series figures go under PCABECE instead.
constexpr const char* kPrograma = "PSUPRIME";
// Six blanks mean "no invoice number" in CabFac and HisDoc3; an empty string is not what gets
// written there.
const QString kSinNumero = QStringLiteral("      ");

// Accepts a column delivered as date-time or as plain date. A null gives an invalid QDate, whose
// month() is 0, so it must not be used to pick a monthly column.
QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

db::Sesion& ses() {
    return db::sesion();
}

QString texto(const dao::Recordset& rs, const char* campo) {
    return rs[campo].toString();
}

// The cancellation stops here: nothing of it is stored, and the user is told why.
struct Rehusada {
    // Also picks the style of the message in AnulaFactura: Rechazada shows the exclamation, the
    // other outcomes the plain accept style.
    ResultadoAnulacion resultado;
    QString motivo;
};

QString textoFecha(const QDate& f) {
    return f.isValid() ? f.toString(QStringLiteral("dd/MM/yy")) : QString();
}

// A collection remitted to the bank or posted to accounting cannot be taken back here: the
// bank file or the accounting program already hold it.
void compruebaCobros(const QString& serie, const QString& cliente, const QString& numero) {
    // Only reads, and runs before the first write. With several blocking collections the user is
    // told of the one with the lowest IdCob.
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT CobRec, CobVto, CobImp, CobEst, CobRem FROM Cobros WHERE CobSer = ? "
                       "AND CobCli = ? AND CobFac = ? ORDER BY IdCob"),
        {serie, cliente, numero}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        const QString remesa = texto(q, "CobRem").trimmed();
        // After trimming, both a blank CobRem and ".." count as not remitted; any other text, such
        // as "12", blocks the cancellation.
        const bool remesado = !remesa.isEmpty() && remesa != QLatin1String("..");
        const bool contabilizado = texto(q, "CobEst").trimmed() == QLatin1String("Z");
        if (!remesado && !contabilizado) continue;
        const QString recibo = texto(q, "CobRec").trimmed();
        QString cobro = QStringLiteral("El cobro");
        if (!recibo.isEmpty()) cobro += QStringLiteral(" del recibo ") + recibo;
        cobro += QStringLiteral(" con vencimiento ") + textoFecha(fechaDe(q["CobVto"].value()));
        // A collection that is both remitted and posted is reported as remitted, so the accounting
        // message appears only on a later try.
        const QString motivo =
            remesado ? cobro + QStringLiteral(" está en la remesa ") + remesa +
                           QStringLiteral(". Anule antes la remesa. No se ha anulado la factura.")
                     : cobro + QStringLiteral(" está pasado a contabilidad. Suprima antes su "
                                              "contabilización. No se ha anulado la factura.");
        throw Rehusada{ResultadoAnulacion::Rechazada, motivo};
    }
}

// The carrier's cash on delivery: the invoice posting added net less advance to the month's
// pending block (nothing when the bills went to the accounting portfolio, and the net for a
// direct invoice); a payment that completed the invoice moved its net to the collected block.
void devuelveTransportista(const dao::Recordset& factura, const QString& CliTra) {
    if (texto(factura, "FacPag") != QLatin1String(engine::kPagoContra)) return;
    if (CliTra.trimmed().isEmpty()) return;
    const QString cobro = texto(factura, "FacCob").trimmed();
    if (cobro == QLatin1String("Z")) return;
    const QDate fecha = fechaDe(factura["FacFec"].value());
    // The month chooses the column. Without a valid date m would be 0 and the amount would land
    // one column before January.
    if (!fecha.isValid()) return;
    const double neto = factura["FacNet"].toDouble();
    const bool directa = texto(factura, "FacPro").trimmed() == QLatin1String("F");
    // The amount posting put in the pending block. Net 100 with an advance of 30 gives 70; a
    // direct invoice gives the whole 100.
    const double anotado = directa ? neto : neto - factura["FacEnt"].toDouble();
    dao::Recordset& tra = engine::tabla(ses().rsTraspo, "Traspo");
    // A carrier whose row is not found is passed over, and the cancellation goes on without these
    // figures.
    if (!engine::buscaIgual(tra, "TrasCodKey", {CliTra})) {
        tra.setLockEdits(false);
        return;
    }
    const int m = fecha.month();
    engine::EdicionBloqueada ed(tra);
    // With net 100 and 70 noted, completing the payment moved 100 out of a pending block that had
    // received 70, leaving it at -30. So 100 leaves the collected block and 30 goes back to
    // pending, and both end at zero for this invoice.
    if (cobro == QLatin1String("C")) {
        // The collected months start right after ordinal 18: January is 19 and December 30.
        engine::sumaImporte(tra, 18 + m, -neto);
        engine::sumaImporte(tra, engine::kOrdinalTrasPen + m, neto - anotado);
    } else {
        // Not fully collected yet: only the pending block holds the invoice, so just the noted
        // amount comes off.
        engine::sumaImporte(tra, engine::kOrdinalTrasPen + m, -anotado);
    }
    ed.actualiza();
}

// Removes one collection per pass. The seek finds a row still left, its receipt goes first, then
// the customer's risk, and the row itself last; the loop ends when the seek finds none.
void borraCobros(const QString& serie, const QString& cliente, const QString& numero) {
    dao::Recordset& cob = engine::tabla(ses().rsCobros, "Cobros");
    dao::Recordset& rec = engine::tabla(ses().rsRecibos, "Recibos");
    for (;;) {
        if (!engine::buscaIgual(cob, "CobCodKey", {serie, cliente, numero})) break;
        const QString recibo = texto(cob, "CobRec");
        // Two collections may name the same receipt: the second pass no longer finds it and simply
        // goes on.
        if (!recibo.trimmed().isEmpty() && engine::buscaIgual(rec, "RecCodKey", {serie, cliente, recibo}))
            rec.remove();
        // Only a collection in state "I" is taken off the customer's collection risk; in other
        // states CliRie3A is left alone.
        if (texto(cob, "CobEst").trimmed() == QLatin1String("I")) {
            const double importe = cob["CobImp"].toDouble();
            dao::Recordset& cli = engine::tabla(ses().rsClientes, "Clientes");
            if (engine::buscaIgual(cli, "CliCodKey", {cliente})) {
                engine::EdicionBloqueada ed(cli);
                engine::sumaImporte(cli, "CliRie3A", -importe);
                ed.actualiza();
                // Read after the update, so it compares the lowered risk. With 500 granted and 700
                // still at risk the user is warned, and the collection is removed all the same. A
                // granted limit of 0 is not checked.
                const double concedido = cli["CliRie3C"].toDouble();
                if (concedido != 0 && cli["CliRie3A"].toDouble() > concedido)
                    engine::Contabilizacion::aviso(
                        QStringLiteral("Se ha superado el límite de riesgo concedido en cobros. "
                                       "Pulse una tecla. "),
                        engine::Estilo::Informacion);
            } else {
                cli.setLockEdits(false);
            }
            // The customer's row may have moved the collections recordset: seek it again.
            if (!engine::buscaIgual(cob, "CobCodKey", {serie, cliente, numero})) break;
        }
        cob.remove();
    }
}

// The agents' settlements of the invoice and their monthly figures, in the month of the
// delivery note each one names (once found, that month holds for the rows after it).
void borraLiquidaciones(const QString& serie, const QString& cliente, const QString& numero,
                        int mes) {
    // The ids are gathered first and the snapshot is closed with its block, because the loop below
    // deletes from the same table.
    QList<qint64> ids;
    {
        dao::Recordset q = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT IdLiq FROM Liquida WHERE LiqSer = ? AND LiqFac = ? AND LiqCli = ? "
                           "ORDER BY IdLiq"),
            {serie, numero, cliente}, dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            ids << q["IdLiq"].toLong();
    }
    dao::Recordset& liq = engine::tabla(ses().rsLiquida, "Liquida");
    dao::Recordset& age = engine::tabla(ses().rsAgentes, "Agentes");
    dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
    for (const qint64 id : ids) {
        if (!engine::buscaIgual(liq, "IdLiqKey", {id})) continue;
        const QString albaran = texto(liq, "LiqAlb");
        const QString agente = texto(liq, "LiqAge");
        // When the agent of the row is also the one in LiqASup, the amounts come off the VenI and
        // ComI blocks instead of Ven and Com.
        const bool superior = !texto(liq, "LiqASup").trimmed().isEmpty() &&
                              engine::mismoCodigo(texto(liq, "LiqASup"), agente);
        // Copied before the other tables are sought; the settlement is found again by its id just
        // before it is removed.
        const double neto = liq["LiqNet"].toDouble();
        const double total = liq["LiqTot"].toDouble();
        if (!albaran.trimmed().isEmpty() &&
            engine::buscaIgual(cab, "CabCodNumKey",
                               {QStringLiteral("C"), QStringLiteral("A"), serie, cliente, albaran})) {
            const QDate f = fechaDe(cab["CabFec"].value());
            // This overwrites the parameter. If the invoice month is 4 and the first row names a
            // March note, that row uses 3, and so does a following row without a note.
            if (f.isValid()) mes = f.month();
        }
        if (engine::buscaIgual(age, "AgeCodKey", {agente})) {
            engine::EdicionBloqueada ed(age);
            using namespace engine::OrdinalAgente;
            // Block start plus month gives the column, so March is three places past the start.
            // LiqNet leaves the sales block and LiqTot the commission block.
            engine::sumaImporte(age, (superior ? VenI : Ven) + mes, -neto);
            engine::sumaImporte(age, (superior ? ComI : Com) + mes, -total);
            ed.actualiza();
        } else {
            age.setLockEdits(false);
        }
        if (engine::buscaIgual(liq, "IdLiqKey", {id})) liq.remove();
    }
}

// The sales-account and withholding rows of the invoice.
void borraFilasRegistro(const QString& serie, const QString& cliente, const QString& numero) {
    // Each type may have several rows, so each is deleted until the seek fails. This moves the
    // shared rsFactu away from the invoice row, which AnulaFactura has to seek again afterwards.
    dao::Recordset& fac = engine::tabla(ses().rsFactu, "Factu");
    for (const char* tipo : {"F", "R"})
        while (engine::buscaIgual(fac, "FacFacKey", {QString::fromLatin1(tipo), serie, numero, cliente}))
            fac.remove();
}

// The freed-number row: updated when the number already has one for the customer.
void escribeNumeroLibre(const QString& serie, const QString& cliente, const QString& numero,
                        const QDate& fecha, bool reserva) {
    // Amounts go to zero and texts are cleared, so that a row being updated keeps nothing of its
    // earlier use. An invalid date is stored as null, and "R" in FacEst marks the number as
    // reserved for this customer.
    QVariantMap v{{QStringLiteral("FacTip"), QStringLiteral("A")},
                  {QStringLiteral("FacSer"), serie},
                  {QStringLiteral("FacNum"), numero},
                  {QStringLiteral("FacCli"), cliente},
                  {QStringLiteral("FacFec"), fecha.isValid() ? QVariant(fecha) : QVariant()},
                  {QStringLiteral("FacEst"), reserva ? QStringLiteral("R") : QStringLiteral(" ")},
                  {QStringLiteral("FacPro"), QStringLiteral(" ")},
                  {QStringLiteral("FacCob"), QStringLiteral(" ")},
                  {QStringLiteral("FacImp"), QString()},
                  {QStringLiteral("FacISP"), QString()},
                  {QStringLiteral("FacRet"), QString()}};
    for (const char* campo : {"FacBru", "FacDto1", "FacDto2", "FacDto3", "FacPor", "FacGas",
                              "FacNet", "FacEnt", "FacRetP", "FacRetI"})
        v.insert(QString::fromLatin1(campo), 0.0);
    // Builds 25 column names, from FacBas1 to FacCuoR5.
    for (int i = 1; i <= 5; ++i)
        for (const char* campo : {"FacBas", "FacIva", "FacCuoI", "FacRec", "FacCuoR"})
            v.insert(QString::fromLatin1(campo) + QString::number(i), 0.0);
    dao::Recordset& fac = engine::tabla(ses().rsFactu, "Factu");
    // The customer is part of the key: the same number freed for another customer keeps its own
    // row.
    if (!engine::buscaIgual(fac, "FacFacKey", {QStringLiteral("A"), serie, numero, cliente})) {
        db::AnadeFila(fac, v);
        return;
    }
    engine::EdicionBloqueada ed(fac);
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        fac.setValue(it.key(), it.value());
    ed.actualiza();
}

// Moves the customer's risk of pending delivery notes. A zero amount returns before the row is
// locked, and a missing customer is passed over.
void sumaRiesgoAlbaranes(const QString& cliente, double importe) {
    if (importe == 0) return;
    dao::Recordset& cli = engine::tabla(ses().rsClientes, "Clientes");
    if (!engine::buscaIgual(cli, "CliCodKey", {cliente})) {
        cli.setLockEdits(false);
        return;
    }
    engine::EdicionBloqueada ed(cli);
    engine::sumaImporte(cli, "CliRie2A", importe);
    ed.actualiza();
}

} // namespace

QString RutaDocumentoFactura(const QString& FacDocum) {
    const QString nombre = FacDocum.trimmed();
    // The result is handed to QFile::remove, so only a bare file name inside the documents folder
    // may pass: "F12.pdf" goes on, while "..\F12.pdf" gives an empty path and nothing is deleted.
    if (nombre.isEmpty() || !os::esNombreSimple(nombre) || nombre.contains(QLatin1Char('\\')))
        return {};
    const QString carpeta = engine::CarpetaDocumentos();
    if (carpeta.isEmpty()) return {};
    return os::buscaRuta(carpeta, nombre);
}

void ReabreLineasAlbaran(const QString& cliente, const QString& numero, const QString& serie) {
    engine::Contabilizacion::ejecuta([&] {
        // This header is only a search key: type, class, series, customer and number are filled in
        // and the date is left unset.
        engine::CabeceraDocumento cab;
        cab.CabTip = QStringLiteral("C");
        cab.CabDef = QStringLiteral("A");
        cab.CabSer = serie;
        cab.CabPer = cliente;
        cab.CabNum = numero;
        dao::Recordset& his = engine::tabla(ses().rsHisto, "Histo");
        // The list is obtained once, before the first edit, so changing the state and invoice
        // number of a line cannot alter the walk. A line no longer found by its id is skipped.
        for (const engine::LineaDocumento& l : engine::LineasDeDocumento(cab)) {
            if (!engine::buscaIgual(his, "IdHisKey", {l.linea.IdHis})) continue;
            his.edit();
            his.setValue(QStringLiteral("HisEst"), QStringLiteral("A"));
            his.setValue(QStringLiteral("HisDoc3"), kSinNumero);
            his.update();
        }
    });
}

void AnulaDocumentoFacturado(const QString& clase, const QString& serie, const QString& cliente,
                             const QString& numero, bool registrada, bool suprime) {
    engine::Contabilizacion::ejecuta([&] {
        dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
        if (!engine::buscaIgual(cab, "CabCodNumKey", {QStringLiteral("C"), clase, serie, cliente, numero}))
            return;
        // Header and lines are copied before anything is written. The steps below work from these
        // copies and find the rows again by IdCab and IdHis.
        const engine::CabeceraDocumento doc = engine::CabeceraDocumento::desdeCabece(cab);
        const QList<engine::LineaDocumento> lineas = engine::LineasDeDocumento(doc);
        // A delivery note of a registered invoice left the customer's risk of pending notes
        // by its gross when the invoice was posted (by the invoicing run's update or by the
        // delivery-note/invoice editors alike): that, and only that, comes back. A note of a
        // run never posted is still counted there.
        const bool deAlbaran = clase == QLatin1String("A");
        if (deAlbaran && registrada) {
            QList<engine::LineaHisto> l;
            for (const engine::LineaDocumento& d : lineas)
                l << d.linea;
            sumaRiesgoAlbaranes(cliente, BrutoAlbaran(l));
        }
        if (!suprime) {
            ReabreLineasAlbaran(cliente, numero, serie);
            // The lines are reopened before the header; if the header is not found now, the work
            // on this document ends here.
            if (!engine::buscaIgual(cab, "IdCabKey", {doc.IdCab})) return;
            cab.edit();
            cab.setValue(QStringLiteral("CabFac"), kSinNumero);
            cab.setValue(QStringLiteral("CabEst"), QStringLiteral("A"));
            cab.update();
            return;
        }
        // Deleted: each line takes back its postings in its own month, as it was posted.
        engine::ContextoContable ctx;
        ctx.programa = QString::fromLatin1(kPrograma);
        ctx.modoRiesgo = -1;
        dao::Recordset& his = engine::tabla(ses().rsHisto, "Histo");
        for (const engine::LineaDocumento& d : lineas) {
            // A line without a valid date falls back to the month of the document's header.
            const int mes = d.linea.HisFec.isValid() ? d.linea.HisFec.month() : engine::MesCabecera(doc.CabFec);
            // A delivery note's lines are counted in the risk of pending notes again (given
            // back above, or never taken): they leave it as the lines of a pending note.
            engine::LineaHisto linea = d.linea;
            if (deAlbaran) linea.HisEst = QStringLiteral("A");
            engine::ContabilizaLinea(linea, db::SignoRestar, mes, ctx);
            // The series' sales and costs went up when the line was written; a deleted note
            // takes them back like its stock and its customer's figures.
            engine::ContextoContable serie = ctx;
            // This local hides the parameter of the same name for the rest of the loop body, which
            // is why the series code is taken from the line. The call gets the line as stored, not
            // the copy whose state was changed to "A".
            serie.programa = QStringLiteral("PCABECE");
            engine::ActualizaSerie(d.linea, d.linea.HisSer, db::SignoRestar, mes, d.linea.HisImp,
                                   d.linea.coste(), serie);
            // The line goes only after its postings are taken back, and the header only after its
            // lines.
            if (engine::buscaIgual(his, "IdHisKey", {d.linea.IdHis})) his.remove();
        }
        if (engine::buscaIgual(cab, "IdCabKey", {doc.IdCab})) cab.remove();
    });
}

InformeAnulacion AnulaFactura(const PeticionAnulacion& p) {
    InformeAnulacion inf;
    QString documento; // the filed PDF, deleted once the cancellation is stored
    bool hecho = false;
    try {
        hecho = engine::ContabilizaConFicheros([&] {
            // Cleared at the start of the body so that, if the engine runs it again after an
            // error, a name read by the earlier attempt is not kept.
            documento.clear();
            dao::Recordset& aux = engine::tabla(ses().rsCabAux, "CabAux");
            // The row must still exist and belong to the current user; otherwise the list the user
            // sees is out of date.
            if (!engine::buscaIgual(aux, "IdCabKey", {p.IdAux}) ||
                !engine::mismoCodigo(texto(aux, "AuxUsu"), ses().UsuarioActual))
                throw Rehusada{ResultadoAnulacion::FilaNoExiste,
                               QStringLiteral("Movimiento suprimido por otro usuario")};
            const QString tipo = texto(aux, "AuxTip").trimmed().isEmpty() ? QStringLiteral("C")
                                                                          : texto(aux, "AuxTip");
            const QString serie = texto(aux, "AuxSer");
            const QString cliente = texto(aux, "AuxPer");
            const QString numero = texto(aux, "AuxFac");
            // Becomes the date of the freed number, and gives the settlements their month when the
            // register row has no valid date.
            const QDate fechaFila = fechaDe(aux["AuxFec"].value());
            if (numero.trimmed().isEmpty())
                throw Rehusada{ResultadoAnulacion::FilaNoExiste,
                               QStringLiteral("Movimiento suprimido por otro usuario")};

            dao::Recordset& cli = engine::tabla(ses().rsClientes, "Clientes");
            if (!engine::buscaIgual(cli, "CliCodKey", {cliente}))
                throw Rehusada{ResultadoAnulacion::ClienteNoExiste,
                               QStringLiteral("No existe el cliente. Salimos del proceso.")};
            const QString CliTra = texto(cli, "CliTra");

            dao::Recordset& fac = engine::tabla(ses().rsFactu, "Factu");
            // False for an invoice that was issued but never posted. Then the carrier, collections
            // and settlements are not touched, and directa is false too, so its notes are handled
            // through the run rows.
            const bool registrada = engine::buscaIgual(fac, "FacCodKey", {tipo, serie, cliente, numero});
            const bool directa = registrada && texto(fac, "FacPro").trimmed() == QLatin1String("F");
            // Stands before the first write and also runs for an invoice without a register row.
            compruebaCobros(serie, cliente, numero);
            if (registrada) {
                const QDate fechaFactura = fechaDe(fac["FacFec"].value());
                // Must come first: it reads the invoice from rsFactu, and borraFilasRegistro later
                // moves that recordset.
                devuelveTransportista(fac, CliTra);
                borraCobros(serie, cliente, numero);
                borraLiquidaciones(serie, cliente, numero,
                                   fechaFactura.isValid() ? fechaFactura.month() : fechaFila.month());
                borraFilasRegistro(serie, cliente, numero);
                // The row was there a moment ago; if it has gone, the exception abandons the whole
                // cancellation, including the steps already done.
                if (!engine::buscaIgual(fac, "FacCodKey", {tipo, serie, cliente, numero}))
                    throw Rehusada{ResultadoAnulacion::FilaNoExiste,
                                   QStringLiteral("Movimiento suprimido por otro usuario")};
                // Read before the row is removed, since the file is deleted only after the
                // transaction.
                documento = texto(fac, "FacDocum").trimmed();
                // A direct invoice has no delivery note to return to, so its document is deleted
                // whatever suprimeAlbaranes says.
                if (directa) AnulaDocumentoFacturado(QStringLiteral("F"), serie, cliente, numero, true, true);
                if (engine::buscaIgual(fac, "FacCodKey", {tipo, serie, cliente, numero})) fac.remove();
            }
            if (!directa) {
                // The run rows of the invoice for this customer (another customer's rows of the
                // same number are not this invoice).
                QList<QPair<qint64, QString>> filas;
                {
                    dao::Recordset q = engine::baseEmpresa().openRecordset(
                        QStringLiteral("SELECT IdEmi, EmiAlb, EmiCli FROM EmiFac WHERE EmiTip = ? AND "
                                       "EmiDef = 'A' AND EmiSer = ? AND EmiFac = ? ORDER BY EmiAlb, IdEmi"),
                        {tipo, serie, numero}, dao::RecordsetType::Snapshot);
                    // The rows are listed before any is deleted. The customer is compared with
                    // mismoCodigo, the same test used for the user of the list row.
                    for (; !q.eof(); q.moveNext())
                        if (engine::mismoCodigo(texto(q, "EmiCli"), cliente))
                            filas.append({q["IdEmi"].toLong(), texto(q, "EmiAlb")});
                }
                dao::Recordset& emi = engine::tabla(ses().rsEmiFac, "EmiFac");
                for (const auto& [id, albaran] : filas) {
                    AnulaDocumentoFacturado(QStringLiteral("A"), serie, cliente, albaran, registrada,
                                            p.suprimeAlbaranes);
                    if (engine::buscaIgual(emi, "IdEmiKey", {id})) emi.remove();
                }
            }
            // A provisional row of a filed PDF of an invoice never posted goes too.
            if (engine::buscaIgual(fac, "FacFacKey", {QStringLiteral("E"), serie, numero, cliente})) {
                // The PDF named in the invoice's own row wins; this one serves only when that is
                // blank or there was no such row.
                if (documento.isEmpty()) documento = texto(fac, "FacDocum").trimmed();
                fac.remove();
            }
            // Written for posted and unposted invoices alike, after their own register rows have
            // gone.
            escribeNumeroLibre(serie, cliente, numero, fechaFila, p.reservaNumero);
            // Removed inside the transaction, so after a failure the row is still in the list and
            // the user can try again.
            if (engine::buscaIgual(aux, "IdCabKey", {p.IdAux})) aux.remove();
        });
    } catch (const Rehusada& r) {
        inf.resultado = r.resultado;
        inf.motivo = r.motivo;
        engine::Pitido();
        engine::Mensaje(r.motivo, r.resultado == ResultadoAnulacion::Rechazada
                                      ? engine::Estilo::Exclamacion
                                      : engine::Estilo::Aceptar);
        return inf;
    } catch (const engine::Rechazo& r) {
        inf.resultado = ResultadoAnulacion::NoAnulada;
        inf.motivo = r.texto();
        engine::Mensaje(r.texto(), engine::Estilo::Exclamacion);
        return inf;
    }
    // The body raised no refusal but the engine did not store it, so the outcome is the same as
    // for an engine refusal.
    if (!hecho) {
        inf.resultado = ResultadoAnulacion::NoAnulada;
        inf.motivo = QStringLiteral("No se ha anulado la factura.");
        engine::Mensaje(inf.motivo, engine::Estilo::Exclamacion);
        return inf;
    }
    // The filed PDF goes once the cancellation is stored; a file already gone is no error.
    const QString ruta = RutaDocumentoFactura(documento);
    // Deleting a file cannot be rolled back, so it waits until here. The result is not looked at:
    // a PDF held open by another program may remain, and the invoice is still reported as
    // cancelled.
    if (!ruta.isEmpty()) QFile::remove(ruta);
    inf.resultado = ResultadoAnulacion::Anulada;
    return inf;
}

} // namespace sales
