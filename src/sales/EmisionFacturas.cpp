#include "sales/EmisionFacturas.h"

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/FacturaPDF.h"
#include "engine/Impresion.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPair>

#include <algorithm>

namespace sales {

using engine::CabeceraDocumento;
using engine::Contabilizacion;
using engine::Rechazo;
using engine::buscaIgual;
using engine::mismoCodigo;
using engine::tabla;
using engine::texto;

namespace {

Q_LOGGING_CATEGORY(lcEmision, "telvar.sales.emision")

const QString kC = QStringLiteral("C");
const QString kA = QStringLiteral("A");
const QString kE = QStringLiteral("E");
const QString kF = QStringLiteral("F");

db::Sesion& ses() { return db::sesion(); }

dao::Recordset& emiFac() { return tabla(ses().rsEmiFac, "EmiFac"); }

bool blanco(const QString& numero) { return numero.trimmed().isEmpty(); }

// The shared values the engine reads while a run works.
void preparaSesion(const Emision& em)
{
    db::Sesion& s = ses();
    s.TipoDocumento = kC;
    s.ClaseDocumento = kA;
    s.SerieDocumento = em.serie;
    s.TipoTercero = kC;
}

engine::ContextoDocumento contexto(const Emision& em)
{
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.programa = em.programa;
    ctx.usuario = em.usuario;
    ctx.tipo = kC;
    ctx.clase = kA;
    ctx.serie = em.serie;
    ctx.tipoTercero = kC;
    ctx.codigoImpresionDesde = em.codigoImpresion1;
    ctx.codigoImpresionHasta = em.codigoImpresion2;
    ctx.fechaFactura = em.fechaFactura;
    return ctx;
}

bool entre(const QString& valor, const QString& desde, const QString& hasta)
{
    return dao::compareText(valor, desde) >= 0 && dao::compareText(valor, hasta) <= 0;
}

void avisa(const QString& texto, int estilo = engine::Estilo::Aceptar)
{
    engine::Mensaje(texto, estilo);
}

// Runs one invoice's writes in one transaction. False when the user gave up after a database
// error or the invoice was refused (the refusal is shown): the run then stops.
bool enUnaTransaccion(Emision& em, const std::function<void()>& cuerpo)
{
    try {
        if (Contabilizacion::ejecuta(cuerpo))
            return true;
    } catch (const Rechazo& r) {
        avisa(r.texto(), engine::Estilo::Exclamacion);
    }
    em.detenida = true;
    return false;
}

void borraBuffer(const QString& usuario)
{
    Contabilizacion::ejecuta([&] {
        engine::baseEmpresa().execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"),
                                      {usuario});
    });
}

// The first emission row of `estado` of the customer in the series (the EmiAlbKey order):
// its invoice number.
bool facturaDelCliente(const QString& estado, const QString& serie, const QString& cliente,
                       QString& numero)
{
    dao::Recordset& rs = emiFac();
    rs.setIndex(QStringLiteral("EmiAlbKey"));
    rs.seek(dao::SeekOp::GreaterEqual, {estado, kC, kA, serie, cliente});
    if (rs.noMatch() || rs.eof())
        return false;
    if (texto(rs, "EmiEst") != estado || !mismoCodigo(texto(rs, "EmiTip"), kC)
        || !mismoCodigo(texto(rs, "EmiDef"), kA) || !mismoCodigo(texto(rs, "EmiSer"), serie)
        || !mismoCodigo(texto(rs, "EmiCli"), cliente))
        return false;
    numero = texto(rs, "EmiFac");
    return true;
}

// A number for a new invoice: freed or the counter, drawn under the series lock.
QString numeroNuevo(const QString& serie, const QString& cliente)
{
    const QString numero = engine::TomaNumeroFactura(serie, cliente);
    if (blanco(numero))
        throw Rechazo(QStringLiteral("No se ha podido obtener número de factura en la serie %1.")
                          .arg(serie));
    return numero;
}

// The emission row of a note (EmiCodKey); the recordset stays on it when found.
bool buscaFilaNota(const QString& serie, const QString& cliente, const QString& albaran)
{
    return buscaIgual(emiFac(), "EmiCodKey", {kC, kA, serie, cliente, albaran});
}

// A note's emission row back to "E" for this run's date and payment form.
void reabreFilaActual(const Emision& em, const CabeceraDocumento& nota)
{
    dao::Recordset& rs = emiFac();
    rs.edit();
    rs.setValue(QStringLiteral("EmiEst"), kE);
    rs.setValue(QStringLiteral("EmiFec"), em.fechaFactura);
    rs.setValue(QStringLiteral("EmiPag"), em.pagoNuevo.isEmpty() ? nota.CabPag : em.pagoNuevo);
    rs.update();
}

// A row that a run may take again: not yet posted.
bool esCodigoEmitible(const QString& estado)
{
    return estado == kE || estado == kF;
}

void agregaFila(Emision& em, const CabeceraDocumento& nota, const QString& iva,
                const QString& fac);
QList<qint64> imprimeFactura(const Emision& em, engine::ContextoDocumento& ctx,
                             const QString& numero);
QStringList facturasAbiertas(const Emision& em);

// One note of a range run, inside its invoice's transaction; `iva` and `fac` are its
// customer's VAT regime and invoicing mode. The invoice number it went to (none for a note
// whose row is already posted).
QString emiteNota(Emision& em, const CabeceraDocumento& nota, const QString& iva,
                  const QString& fac)
{
    if (buscaFilaNota(nota.CabSer, nota.CabPer, nota.CabNum)) {
        // Emitted before and not posted: it keeps its number; in the grouping modes its whole
        // invoice is dated again and printed with it.
        dao::Recordset& rs = emiFac();
        const qint64 id = rs[QStringLiteral("IdEmi")].value().toLongLong();
        const QString numero = texto(rs, "EmiFac");
        if (!esCodigoEmitible(texto(rs, "EmiEst")))
            return {};
        ActualizaFechaFactura(em, em.modo, numero);
        if (!buscaIgual(rs, "IdEmiKey", {id}))
            return {};
        reabreFilaActual(em, nota);
        em.numeroFacturaEnCurso = numero;
        return numero;
    }
    AsignaNumeroFactura(em, nota, em.modo);
    agregaFila(em, nota, iva, fac);
    return em.numeroFacturaEnCurso;
}

}  // namespace

// ---- numbering and writing steps ---------------------------------------------------------

QString AsignaNumeroFactura(Emision& em, const CabeceraDocumento& nota, const QString& modo)
{
    em.fechaFacturaEnCurso = em.fechaFactura;
    QString numero;
    if (modo != QLatin1String(kModoFacturaAlbaran)
        && facturaDelCliente(kE, nota.CabSer, nota.CabPer, numero) && !blanco(numero)) {
        em.numeroFacturaEnCurso = numero;
        return numero;
    }
    numero = numeroNuevo(nota.CabSer, nota.CabPer);
    em.numeroFacturaEnCurso = numero;
    return numero;
}

QString LeeContadorFacturas(const Emision& em)
{
    QString numero;
    Contabilizacion::ejecuta([&] {
        dao::Recordset& rs = tabla(ses().rsSeries, "Series");
        if (!buscaIgual(rs, "SerCodKey", {em.serie}))
            throw Rechazo(QStringLiteral("Registro de series ha sido suprimido por otro usuario"));
        engine::EdicionBloqueada edicion(rs);
        numero = texto(rs, "SerFac");
    });
    return numero;
}

namespace {

// The new emission row of a note, with the customer's VAT regime and invoicing mode.
void agregaFila(Emision& em, const CabeceraDocumento& nota, const QString& iva,
                const QString& fac)
{
    if (blanco(em.numeroFacturaEnCurso))
        throw Rechazo(QStringLiteral("El albarán %1 no tiene número de factura: no se emite.")
                          .arg(nota.CabNum.trimmed()));
    em.fechaFacturaEnCurso = em.fechaFactura;
    engine::baseEmpresa().execute(
        QStringLiteral("INSERT INTO EmiFac (EmiTip, EmiDef, EmiSer, EmiCli, EmiAlb, EmiFac, "
                       "EmiFec, EmiEst, EmiFor, EmiIva, EmiPag, EmiRet) "
                       "VALUES ('C', 'A', ?, ?, ?, ?, ?, 'E', ?, ?, ?, '')"),
        {nota.CabSer, nota.CabPer, nota.CabNum, em.numeroFacturaEnCurso, em.fechaFacturaEnCurso,
         fac, iva, em.pagoNuevo.isEmpty() ? nota.CabPag : em.pagoNuevo},
        dao::FailOnError);
    // The series counter was raised past this number when the number was drawn, in the same
    // locked step (a number taken again from an open invoice is already below it).
}

}  // namespace

bool AgregaEmiFac(Emision& em, const CabeceraDocumento& nota)
{
    dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
    const bool hayCliente = buscaIgual(cli, "CliCodKey", {nota.CabPer});
    agregaFila(em, nota, hayCliente ? texto(cli, "CliIva") : QString(),
               hayCliente ? texto(cli, "CliFac") : QString());
    return true;
}

void ActualizaFechaFactura(Emision& em, const QString& modo, const QString& numero)
{
    em.fechaFacturaEnCurso = em.fechaFactura;
    if (modo == QLatin1String(kModoFacturaAlbaran) || blanco(numero))
        return;
    // Posted rows of a number are never taken back into a run.
    engine::baseEmpresa().execute(
        QStringLiteral("UPDATE EmiFac SET EmiEst = 'E', EmiFec = ? WHERE EmiTip = 'C' AND "
                       "EmiDef = 'A' AND EmiSer = ? AND EmiFac = ? AND EmiEst IN ('E', 'F')"),
        {em.fechaFactura, em.serie, numero});
    em.numeroFacturaEnCurso = numero;
}

bool FacturaSeleccionCompleta(const Emision& em, const QString& numero)
{
    dao::Database& base = engine::baseEmpresa();
    dao::Recordset filas = base.openRecordset(
        QStringLiteral("SELECT EmiCli, EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' "
                       "AND EmiSer = ? AND EmiFac = ?"),
        {em.serie, numero}, dao::RecordsetType::Snapshot);
    for (; !filas.eof(); filas.moveNext()) {
        dao::Recordset marca = base.openRecordset(
            QStringLiteral("SELECT AuxMar FROM CabAux WHERE AuxTip = 'C' AND AuxDef = 'A' AND "
                           "AuxSer = ? AND AuxPer = ? AND AuxNum = ? AND AuxUsu = ?"),
            {em.serie, filas[QStringLiteral("EmiCli")].value(), filas[QStringLiteral("EmiAlb")].value(),
             em.usuario},
            dao::RecordsetType::Snapshot);
        if (marca.eof() || !engine::marca(marca, "AuxMar"))
            return false;
    }
    return true;
}

QString AsignaNumeroFacturaSeleccion(Emision& em, bool moviendo, const QString& cliente)
{
    em.fechaFacturaEnCurso = em.fechaFactura;
    QString numero;
    if (!facturaDelCliente(kE, em.serie, cliente, numero) || blanco(numero)) {
        // The customer's printed invoice is taken again only when all of its own notes are
        // ticked (the notes of his later invoices have no say in it).
        if (moviendo || !facturaDelCliente(kF, em.serie, cliente, numero) || blanco(numero)
            || !FacturaSeleccionCompleta(em, numero))
            numero = numeroNuevo(em.serie, cliente);
    }
    em.numeroFacturaEnCurso = numero;
    return numero;
}

// ---- the runs ----------------------------------------------------------------------------

namespace {

struct DatosCliente {
    bool existe = false;
    bool bloqueado = false;
    QString fac, codImp, bloObs, iva, facGuardado;
};

DatosCliente leeCliente(const QString& codigo)
{
    DatosCliente d;
    dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
    if (!buscaIgual(cli, "CliCodKey", {codigo}))
        return d;
    d.existe = true;
    d.bloqueado = engine::marca(cli, "CliBlo");
    d.facGuardado = texto(cli, "CliFac");
    d.fac = d.facGuardado.trimmed();
    d.iva = texto(cli, "CliIva");
    d.codImp = texto(cli, "CliCodImp");
    d.bloObs = texto(cli, "CliBloObs");
    return d;
}

void progreso(const Emision& em, int hecho, int total)
{
    if (em.progreso)
        em.progreso(hecho, total);
}

}  // namespace

namespace {

bool emiteRango(Emision& em)
{
    preparaSesion(em);
    em.filasMostradas.clear();
    em.detenida = false;
    borraBuffer(em.usuario);
    QCoreApplication::processEvents();

    dao::Database& base = engine::baseEmpresa();
    dao::Recordset cab = base.openTable(QStringLiteral("Cabece"));
    cab.setIndex(QStringLiteral("CabCodNumKey"));
    cab.seek(dao::SeekOp::GreaterEqual, {kC, kA, em.serie, em.cliente1});
    if (cab.noMatch() || cab.eof()) {
        engine::Pitido();
        avisa(QStringLiteral("No existen Documentos en esta Serie."));
        return true;
    }
    if (!mismoCodigo(texto(cab, "CabSer"), em.serie)
        || dao::compareText(texto(cab, "CabPer"), em.cliente2) > 0) {
        engine::Pitido();
        avisa(QStringLiteral("No Existen Documentos Pendientes."));
        return true;
    }
    int total = 0;
    {
        dao::Recordset n = base.openRecordset(
            QStringLiteral("SELECT COUNT(*) AS n FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' "
                           "AND CabSer = ? AND CabPer >= ? AND CabPer <= ?"),
            {em.serie, em.cliente1, em.cliente2}, dao::RecordsetType::Snapshot);
        total = n[QStringLiteral("n")].toInt();
    }
    dao::Recordset his = base.openTable(QStringLiteral("Histo"));
    his.setIndex(QStringLiteral("HisAlbKey"));
    QHash<QString, DatosCliente> clientes;
    const bool porAlbaran = em.modo == QLatin1String(kModoFacturaAlbaran);
    const bool hastaFecha2 = porAlbaran;

    // Each invoice is numbered, written and given its print rows in one transaction.
    engine::ContextoDocumento ctx = contexto(em);
    QHash<QString, QList<qint64>> impresas;  // invoice -> rows shown
    QStringList orden;
    QList<CabeceraDocumento> grupo;
    const auto vuelca = [&] {
        if (grupo.isEmpty())
            return true;
        QList<QPair<QString, QList<qint64>>> hechas;
        const bool ok = enUnaTransaccion(em, [&] {
            hechas.clear();
            QStringList tocadas;
            for (const CabeceraDocumento& nota : grupo) {
                const DatosCliente& c = clientes[nota.CabPer.toUpper()];
                const QString numero = emiteNota(em, nota, c.iva, c.facGuardado);
                if (!numero.isEmpty() && !tocadas.contains(numero))
                    tocadas << numero;
            }
            for (const QString& numero : std::as_const(tocadas))
                hechas.append({numero, imprimeFactura(em, ctx, numero)});
        });
        grupo.clear();
        if (ok)
            for (const auto& [numero, filas] : std::as_const(hechas)) {
                if (!impresas.contains(numero))
                    orden << numero;
                impresas.insert(numero, filas);
            }
        return ok;
    };
    // What the run shows: its invoices, then the open ones of the range it did not touch.
    const auto muestra = [&] {
        for (const QString& numero : facturasAbiertas(em)) {
            if (impresas.contains(numero))
                continue;
            QList<qint64> filas;
            if (!enUnaTransaccion(em, [&] { filas = imprimeFactura(em, ctx, numero); }))
                return false;
            orden << numero;
            impresas.insert(numero, filas);
        }
        em.filasMostradas.clear();
        for (const QString& numero : std::as_const(orden))
            em.filasMostradas.append(impresas.value(numero));
        preparaSesion(em);
        return true;
    };

    int hecho = 0;
    bool avanza = false;  // false: the recordset already stands on the next header
    for (;;) {
        if (avanza)
            cab.moveNext();
        avanza = true;
        if (cab.eof())
            break;
        if (++hecho % 50 == 0)
            progreso(em, hecho, total);
        const CabeceraDocumento nota = CabeceraDocumento::desdeCabece(cab);
        if (!mismoCodigo(nota.CabTip, kC) || !mismoCodigo(nota.CabDef, kA)
            || !mismoCodigo(nota.CabSer, em.serie)
            || dao::compareText(nota.CabPer, em.cliente1) < 0
            || dao::compareText(nota.CabPer, em.cliente2) > 0)
            break;
        auto it = clientes.find(nota.CabPer.toUpper());
        if (it == clientes.end())
            it = clientes.insert(nota.CabPer.toUpper(), leeCliente(nota.CabPer));
        const DatosCliente& cliente = *it;
        if (!cliente.existe) {
            if (!vuelca())
                return false;
            avisa(QStringLiteral("No existe el cliente de la cabecera de Albaran. Salimos del "
                                 "proceso."));
            // What was written stays in "E" for a later run; nothing is shown now.
            borraBuffer(em.usuario);
            return true;
        }
        his.seek(dao::SeekOp::GreaterEqual,
                 {nota.CabTip, nota.CabDef, nota.CabSer, nota.CabPer, nota.CabNum, nota.CabFec});
        if (his.noMatch() || his.eof()) {
            // A note without lines (at the end of the line order) is removed.
            const qint64 id = nota.IdCab;
            if (!enUnaTransaccion(em, [&] {
                    if (buscaIgual(cab, "IdCabKey", {id}))
                        cab.remove();
                }))
                return false;
            cab.setIndex(QStringLiteral("CabCodNumKey"));
            cab.seek(dao::SeekOp::GreaterEqual, {kC, kA, em.serie, nota.CabPer, nota.CabNum});
            if (cab.noMatch() || cab.eof())
                break;
            avanza = false;
            continue;
        }
        const bool fuera = cliente.fac != em.modo
            || !entre(nota.CabNum, em.numero1, em.numero2)
            || nota.CabEst == QLatin1String("Z") || nota.CabEst == QLatin1String("C")
            || nota.CabFec > em.fechaFactura || nota.CabFec < em.fecha1
            || !entre(cliente.codImp, em.codigoImpresion1, em.codigoImpresion2)
            || (hastaFecha2 && nota.CabFec > em.fecha2);
        if (fuera)
            continue;
        if (cliente.bloqueado) {
            avisa(QStringLiteral("ALBARAN ") + nota.CabNum + QStringLiteral(" CLIENTE ")
                      + nota.CabPer + QStringLiteral(" BLOQUEADO ") + cliente.bloObs
                      + QStringLiteral(" NO SE FACTURARA"),
                  engine::Estilo::Critico);
            continue;
        }
        if (!grupo.isEmpty() && !mismoCodigo(grupo.last().CabPer, nota.CabPer) && !vuelca())
            return false;
        grupo.append(nota);
        if (porAlbaran && !vuelca())
            return false;
    }
    if (!vuelca())
        return false;
    progreso(em, total, total);
    return muestra();
}

}  // namespace

bool EmiteFacturasRango(Emision& em)
{
    const bool seguir = emiteRango(em);
    // A run that stopped prints nothing: the print rows of its finished invoices go too (their
    // rows stay "E" and the next run shows them).
    if (!seguir)
        borraBuffer(em.usuario);
    return seguir;
}

bool EmiteFacturasSeleccion(Emision& em)
{
    preparaSesion(em);
    em.filasMostradas.clear();
    em.detenida = false;
    engine::ContextoDocumento ctx = contexto(em);
    // Candidates: notes of customers invoiced by selection, as the window's ranges say.
    if (!engine::PreparaEmision(ctx, em.cliente1, em.cliente2, em.numero1, em.numero2, em.fecha1,
                                em.fecha2))
        return false;
    preparaSesion(em);
    if (em.seleccion)
        em.seleccion();

    dao::Database& base = engine::baseEmpresa();
    QList<QVariantList> candidatos;
    {
        dao::Recordset aux = base.openRecordset(
            QStringLiteral("SELECT IdAux, AuxPer, AuxNum, AuxMar FROM CabAux WHERE AuxUsu = ? "
                           "AND AuxTip = 'C' AND AuxDef = 'A' AND AuxSer = ? "
                           "ORDER BY AuxPer, AuxNum"),
            {em.usuario, em.serie}, dao::RecordsetType::Snapshot);
        for (; !aux.eof(); aux.moveNext())
            candidatos.append(QVariantList{aux[QStringLiteral("IdAux")].value(),
                                            aux[QStringLiteral("AuxPer")].value(),
                                            aux[QStringLiteral("AuxNum")].value(),
                                            engine::marca(aux, "AuxMar")});
    }
    if (candidatos.isEmpty())
        return false;
    // Unticked candidates go first, so that a tick check never sees a row it would drop.
    if (!enUnaTransaccion(em, [&] {
            for (const QVariantList& c : candidatos)
                if (!c[3].toBool())
                    base.execute(QStringLiteral("DELETE FROM CabAux WHERE IdAux = ?"), {c[0]});
        }))
        return false;
    int hecho = 0;
    for (const QVariantList& c : candidatos) {
        progreso(em, ++hecho, int(candidatos.size()));
        if (!c[3].toBool())
            continue;
        const QString cliente = c[1].toString();
        const QString albaran = c[2].toString();
        dao::Recordset& cabece = tabla(ses().rsCabece, "Cabece");
        if (!buscaIgual(cabece, "CabCodNumKey", {kC, kA, em.serie, cliente, albaran})
            || !leeCliente(cliente).existe)
            return false;
        const CabeceraDocumento nota = CabeceraDocumento::desdeCabece(cabece);
        const bool ok = enUnaTransaccion(em, [&] {
            if (!buscaFilaNota(em.serie, cliente, albaran)) {
                AsignaNumeroFacturaSeleccion(em, false, cliente);
                AgregaEmiFac(em, nota);
                return;
            }
            dao::Recordset& rs = emiFac();
            const qint64 id = rs[QStringLiteral("IdEmi")].value().toLongLong();
            const QString viejo = texto(rs, "EmiFac");
            if (!esCodigoEmitible(texto(rs, "EmiEst")))
                return;
            if (FacturaSeleccionCompleta(em, viejo)) {
                // The whole invoice is ticked: it is printed again as it was.
                rs.edit();
                rs.setValue(QStringLiteral("EmiEst"), kE);
                rs.update();
                em.numeroFacturaEnCurso = viejo;
                return;
            }
            // The note leaves its invoice: the others stay under the old number.
            const QString nuevo = AsignaNumeroFacturaSeleccion(em, true, cliente);
            base.execute(QStringLiteral("UPDATE EmiFac SET EmiEst = 'E' WHERE EmiTip = 'C' AND "
                                        "EmiDef = 'A' AND EmiSer = ? AND EmiFac = ? AND "
                                        "EmiEst IN ('E', 'F') AND IdEmi <> ?"),
                         {em.serie, viejo, id});
            if (!buscaIgual(rs, "IdEmiKey", {id}))
                return;
            rs.edit();
            rs.setValue(QStringLiteral("EmiFac"), nuevo);
            rs.update();
            reabreFilaActual(em, nota);
        });
        if (!ok)
            return false;
    }
    borraBuffer(em.usuario);
    if (!PreparaImpresionEmision(em))
        return false;
    return !em.filasMostradas.isEmpty();
}

namespace {

// The print rows of one invoice, inside the caller's transaction: the user's rows of that
// number go, then one row per note of the invoice still in "E" within the customer range, and
// the invoice's totals on the last. The rows shown (IdEmi); none when no note was printed.
QList<qint64> imprimeFactura(const Emision& em, engine::ContextoDocumento& ctx,
                             const QString& numero)
{
    dao::Database& base = engine::baseEmpresa();
    base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ? AND AuxTip = 'C' AND "
                                "AuxDef = 'A' AND AuxSer = ? AND AuxFac = ?"),
                 {em.usuario, em.serie, numero});
    struct Fila {
        qint64 id;
        QString cliente, albaran, pago;
        QDate fecha;
    };
    QList<Fila> filas;
    {
        // Found by the invoice number's own index and put in order here: a statement with
        // the state, the customer range or the order in it was answered by walking every
        // open row of the series.
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT IdEmi, EmiCli, EmiAlb, EmiFec, EmiPag, EmiEst FROM EmiFac "
                           "WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ? AND EmiFac = ?"),
            {em.serie, numero}, dao::RecordsetType::Snapshot);
        enum { cId, cCli, cAlb, cFec, cPag, cEst };
        QList<QPair<bool, Fila>> leidas; // (note number missing, row)
        for (; !rs.eof(); rs.moveNext()) {
            const QVariant estado = rs.value(cEst), cli = rs.value(cCli);
            const QString cliente = cli.toString();
            if (estado.isNull() || cli.isNull() || dao::compareText(estado.toString(), kE) != 0
                || !entre(cliente, em.cliente1, em.cliente2))
                continue;
            const QVariant albaran = rs.value(cAlb);
            leidas.append({albaran.isNull(),
                           Fila{rs.value(cId).toLongLong(), cliente, albaran.toString(),
                                rs.value(cPag).toString(), rs.value(cFec).toDate()}});
        }
        // By customer, note and row, as the database orders texts (a missing note first).
        std::sort(leidas.begin(), leidas.end(), [](const auto& a, const auto& b) {
            if (const int c = dao::compareText(a.second.cliente, b.second.cliente))
                return c < 0;
            if (a.first != b.first)
                return a.first;
            if (const int c = dao::compareText(a.second.albaran, b.second.albaran))
                return c < 0;
            return a.second.id < b.second.id;
        });
        for (const auto& l : std::as_const(leidas))
            filas.append(l.second);
    }
    QList<qint64> mostradas;
    bool alguna = false;
    dao::Recordset& cabece = tabla(ses().rsCabece, "Cabece");
    for (const Fila& f : std::as_const(filas)) {
        mostradas.append(f.id);
        if (!buscaIgual(cabece, "CabCodNumKey", {kC, kA, em.serie, f.cliente, f.albaran}))
            continue;
        const CabeceraDocumento nota = CabeceraDocumento::desdeCabece(cabece);
        engine::AgregaCabAuxFactura(ctx, nota, numero, nota.CabFec, f.fecha, f.pago);
        alguna = true;
    }
    if (!alguna)
        return {};
    QString totalizada = numero;
    engine::CalculaTotalesFactura(ctx, totalizada);
    return mostradas;
}

// The invoices of the series in "E" within the customer range, by their first note.
QStringList facturasAbiertas(const Emision& em)
{
    QStringList numeros;
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT EmiFac FROM EmiFac WHERE EmiEst = 'E' AND EmiTip = 'C' AND "
                       "EmiDef = 'A' AND EmiSer = ? AND EmiCli >= ? AND EmiCli <= ? "
                       "ORDER BY EmiCli, EmiAlb, EmiFac, IdEmi"),
        {em.serie, em.cliente1, em.cliente2}, dao::RecordsetType::Snapshot);
    QSet<QString> vistas;
    for (; !rs.eof(); rs.moveNext()) {
        const QString n = texto(rs, "EmiFac");
        if (!vistas.contains(n)) {
            vistas.insert(n);
            numeros.append(n);
        }
    }
    return numeros;
}

}  // namespace

bool PreparaImpresionEmision(Emision& em)
{
    preparaSesion(em);
    em.filasMostradas.clear();
    engine::ContextoDocumento ctx = contexto(em);
    borraBuffer(em.usuario);
    const QStringList numeros = facturasAbiertas(em);
    int hecho = 0;
    for (const QString& numero : numeros) {
        QList<qint64> mostradas;
        if (!enUnaTransaccion(em, [&] { mostradas = imprimeFactura(em, ctx, numero); }))
            return false;
        em.filasMostradas.append(mostradas);
        progreso(em, ++hecho, int(numeros.size()));
    }
    preparaSesion(em);
    return true;
}

void CierraEmisionFacturas(Emision& em, bool exportaPDF, const QString& modelo)
{
    preparaSesion(em);
    const auto espera = [&](const QString& t) {
        if (em.espera)
            em.espera(t);
    };
    dao::Database& base = engine::baseEmpresa();
    // The shown rows still open, in print order, grouped by invoice.
    struct Fila {
        qint64 id;
        QString serie, factura, cliente, albaran;
    };
    QList<Fila> filas;
    {
        QHash<qint64, Fila> abiertas;
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT IdEmi, EmiSer, EmiFac, EmiCli, EmiAlb FROM EmiFac "
                           "WHERE EmiEst = 'E'"),
            {}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            const qint64 id = rs[QStringLiteral("IdEmi")].value().toLongLong();
            abiertas.insert(id, Fila{id, texto(rs, "EmiSer"), texto(rs, "EmiFac"),
                                     texto(rs, "EmiCli"), texto(rs, "EmiAlb")});
        }
        for (qint64 id : std::as_const(em.filasMostradas))
            if (abiertas.contains(id))
                filas.append(abiertas.value(id));
    }
    QStringList fallos;
    QHash<QString, QVariant> descuentos;  // customer -> CliDto3 (invalid: not on file)
    for (int i = 0; i < filas.size();) {
        int fin = i + 1;
        while (fin < filas.size() && filas[fin].factura == filas[i].factura
               && mismoCodigo(filas[fin].serie, filas[i].serie))
            ++fin;
        QString cliente, albaran;
        const bool ok = enUnaTransaccion(em, [&] {
            cliente.clear();
            albaran.clear();
            for (int k = i; k < fin; ++k) {
                const Fila& f = filas[k];
                // Only what is still as the run left it: another run may have closed it.
                if (base.execute(QStringLiteral("UPDATE EmiFac SET EmiEst = 'F' WHERE IdEmi = ? "
                                                "AND EmiEst = 'E' AND EmiFac = ?"),
                                 {f.id, f.factura}, dao::FailOnError)
                    != 1)
                    continue;
                if (cliente.isEmpty()) {
                    cliente = f.cliente;
                    albaran = f.albaran;
                }
                const QString clave = f.cliente.toUpper();
                if (!descuentos.contains(clave)) {
                    dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
                    descuentos.insert(clave, buscaIgual(cli, "CliCodKey", {f.cliente})
                                                 ? QVariant(engine::numero(cli, "CliDto3"))
                                                 : QVariant());
                }
                const QVariant dto3 = descuentos.value(clave);
                // A customer no longer on file leaves the note's discount as it was.
                base.execute(dto3.isValid()
                                 ? QStringLiteral("UPDATE Cabece SET CabFac = ?, CabEst = 'F', "
                                                  "CabDto2 = ? WHERE CabTip = 'C' AND CabDef = 'A' "
                                                  "AND CabSer = ? AND CabPer = ? AND CabNum = ?")
                                 : QStringLiteral("UPDATE Cabece SET CabFac = ?, CabEst = 'F' "
                                                  "WHERE CabTip = 'C' AND CabDef = 'A' AND "
                                                  "CabSer = ? AND CabPer = ? AND CabNum = ?"),
                             dto3.isValid() ? QVariantList{f.factura, dto3, f.serie, f.cliente,
                                                           f.albaran}
                                            : QVariantList{f.factura, f.serie, f.cliente,
                                                           f.albaran},
                             dao::FailOnError);
            }
            if (cliente.isEmpty())
                return;
            // The freed number is now printed on an invoice: its row goes.
            base.execute(QStringLiteral("DELETE FROM Factu WHERE FacTip = 'A' AND FacSer = ? "
                                        "AND FacNum = ?"),
                         {filas[i].serie, filas[i].factura}, dao::FailOnError);
        });
        if (!ok)
            break;
        if (exportaPDF && !cliente.isEmpty()) {
            const QString numero = filas[i].factura;
            espera(QStringLiteral(" Exportando Factura ") + numero + QStringLiteral(" del Cliente ")
                   + cliente);
            ses().SerieDocumento = filas[i].serie;
            QString error;
            if (engine::GeneraFacturaPDF(cliente, numero, albaran, modelo, &error)
                == engine::ResultadoPDF::Fallo) {
                qCWarning(lcEmision) << "invoice PDF" << numero << error;
                fallos << QStringLiteral("Factura %1: %2").arg(numero.trimmed(), error);
            }
            QCoreApplication::processEvents();
        }
        i = fin;
    }
    preparaSesion(em);
    if (!fallos.isEmpty())
        avisa(QStringLiteral("No se han podido grabar los PDF de estas facturas:\n")
                  + fallos.join(QLatin1Char('\n')),
              engine::Estilo::Exclamacion);
    espera(QStringLiteral("      PROCESO FINALIZADO "));
}

}  // namespace sales
