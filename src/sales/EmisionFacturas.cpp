#include "sales/EmisionFacturas.h"

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/ConsultaPreparada.h"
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
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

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

// A narrow query of a run, opened once and run again with each call's values: the rows of
// the table recordsets would be read whole for the two or three fields wanted.
using Consulta = engine::ConsultaPreparada;

// The first emission row at or after a customer's key in the EmiAlbKey order (state, side,
// class, series, customer, then note, invoice and row), as a seek on that index finds it.
Consulta consultaFacturaDelCliente()
{
    return Consulta(QStringLiteral(
        "SELECT EmiEst, EmiTip, EmiDef, EmiSer, EmiCli, EmiFac FROM EmiFac WHERE "
        "(EmiEst, EmiTip, EmiDef, EmiSer, EmiCli) >= (?, ?, ?, ?, ?) ORDER BY EmiEst, EmiTip, "
        "EmiDef, EmiSer, EmiCli, EmiAlb, EmiFac, IdEmi LIMIT 1"));
}

// The first emission row of `estado` of the customer in the series (the EmiAlbKey order):
// its invoice number. `consulta` (from consultaFacturaDelCliente) is the run's own, when it
// keeps one.
bool facturaDelCliente(const QString& estado, const QString& serie, const QString& cliente,
                       QString& numero, Consulta* consulta = nullptr)
{
    std::optional<Consulta> propia;
    if (!consulta)
        consulta = &propia.emplace(consultaFacturaDelCliente());
    const dao::Recordset& rs = consulta->corre({estado, kC, kA, serie, cliente});
    if (rs.eof())
        return false;
    enum { cEst, cTip, cDef, cSer, cCli, cFac };
    if (rs.value(cEst).toString() != estado || !mismoCodigo(rs.value(cTip).toString(), kC)
        || !mismoCodigo(rs.value(cDef).toString(), kA)
        || !mismoCodigo(rs.value(cSer).toString(), serie)
        || !mismoCodigo(rs.value(cCli).toString(), cliente))
        return false;
    numero = rs.value(cFac).toString();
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
// The open invoice a customer's note was found to go to, inside its invoice's transaction.
struct FacturaHallada {
    QString serie, cliente, numero;
};
QString asignaNumero(Emision& em, const CabeceraDocumento& nota, const QString& modo,
                     Consulta* facturaAbierta, std::optional<FacturaHallada>* hallada = nullptr);

// The queries a run makes for every note and invoice.
struct ConsultasEmision {
    // Whether any line lies at or after a note's key in the HisAlbKey order (side, class,
    // series, customer, number, date), as a seek on that index finds one.
    Consulta lineaSiguiente{QStringLiteral(
        "SELECT IdHis FROM Histo WHERE (HisTip, HisDef, HisSer, HisPer, HisDoc2, HisFec) >= "
        "(?, ?, ?, ?, ?, ?) ORDER BY HisTip, HisDef, HisSer, HisPer, HisDoc2, HisFec, IdHis "
        "LIMIT 1")};
    // A note's emission row, the first of its EmiCodKey, as buscaFilaNota finds it.
    Consulta filaNota{QStringLiteral(
        "SELECT IdEmi, EmiFac, EmiEst FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND "
        "EmiSer = ? AND EmiCli = ? AND EmiAlb = ? ORDER BY EmiTip, EmiDef, EmiSer, EmiCli, "
        "EmiAlb, IdEmi LIMIT 1")};
    Consulta facturaAbierta = consultaFacturaDelCliente();
    // The open invoice last found for a customer inside the invoice's transaction. While the
    // transaction only adds rows of that number for him, the first of his open rows keeps
    // carrying it, so it is not asked again; anything else the transaction does to the
    // emission rows, or another customer, forgets it (see emiteNota).
    std::optional<FacturaHallada> abierta;
    // An invoice's emission rows, found by the invoice number's own index: a statement with
    // the state, the customer range or the order in it was answered by walking every open
    // row of the series.
    Consulta filasFactura{QStringLiteral(
        "SELECT IdEmi, EmiCli, EmiAlb, EmiFec, EmiPag, EmiEst FROM EmiFac WHERE EmiTip = 'C' "
        "AND EmiDef = 'A' AND EmiSer = ? AND EmiFac = ?")};
    // A note's header as its print row takes it (one row at most: CabCodNumKey is unique),
    // with the columns the row and the totals read.
    Consulta cabecera{QStringLiteral(
        "SELECT IdCab, CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabPag, "
        "CabRet, CabEnv, CabFis, CabPor, CabGas, CabTot, CabDEsp, CabDto2, CabEnt, CabBlo FROM "
        "Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = ? AND CabPer = ? AND "
        "CabNum = ?")};
    // The first print row at or after an invoice's key in the CabFacKey order (side, class,
    // series, number, user), where the totals' walk over the stored rows starts.
    Consulta filaImpresionDesde{QStringLiteral(
        "SELECT AuxTip, AuxDef, AuxSer, AuxFac FROM CabAux WHERE (AuxTip, AuxDef, AuxSer, "
        "AuxFac, AuxUsu) >= (?, ?, ?, ?, ?) ORDER BY AuxTip, AuxDef, AuxSer, AuxFac, AuxUsu, "
        "IdAux LIMIT 1")};
};

QList<qint64> imprimeFactura(const Emision& em, engine::ContextoDocumento& ctx,
                             const QString& numero, ConsultasEmision& consultas);
QStringList facturasAbiertas(const Emision& em);

// One note of a range run, inside its invoice's transaction; `iva` and `fac` are its
// customer's VAT regime and invoicing mode. The invoice number it went to (none for a note
// whose row is already posted).
QString emiteNota(Emision& em, const CabeceraDocumento& nota, const QString& iva,
                  const QString& fac, ConsultasEmision& consultas)
{
    const dao::Recordset& fila
        = consultas.filaNota.corre({nota.CabSer, nota.CabPer, nota.CabNum});
    if (!fila.eof()) {
        // Emitted before and not posted: it keeps its number; in the grouping modes its whole
        // invoice is dated again and printed with it.
        enum { cId, cFac, cEst };
        const qint64 id = fila.value(cId).toLongLong();
        const QString numero = fila.value(cFac).toString();
        if (!esCodigoEmitible(fila.value(cEst).toString()))
            return {};
        consultas.abierta.reset();
        ActualizaFechaFactura(em, em.modo, numero);
        if (!buscaIgual(emiFac(), "IdEmiKey", {id}))
            return {};
        reabreFilaActual(em, nota);
        em.numeroFacturaEnCurso = numero;
        return numero;
    }
    auto& abierta = consultas.abierta;
    if (abierta && (abierta->serie != nota.CabSer || abierta->cliente != nota.CabPer))
        abierta.reset();
    if (abierta && em.modo != QLatin1String(kModoFacturaAlbaran)) {
        em.fechaFacturaEnCurso = em.fechaFactura;
        em.numeroFacturaEnCurso = abierta->numero;
    } else {
        asignaNumero(em, nota, em.modo, &consultas.facturaAbierta, &abierta);
    }
    agregaFila(em, nota, iva, fac);
    return em.numeroFacturaEnCurso;
}

}  // namespace

// ---- numbering and writing steps ---------------------------------------------------------

namespace {

QString asignaNumero(Emision& em, const CabeceraDocumento& nota, const QString& modo,
                     Consulta* facturaAbierta, std::optional<FacturaHallada>* hallada)
{
    em.fechaFacturaEnCurso = em.fechaFactura;
    QString numero;
    if (modo != QLatin1String(kModoFacturaAlbaran)
        && facturaDelCliente(kE, nota.CabSer, nota.CabPer, numero, facturaAbierta)
        && !blanco(numero)) {
        em.numeroFacturaEnCurso = numero;
        if (hallada)
            hallada->emplace(FacturaHallada{nota.CabSer, nota.CabPer, numero});
        return numero;
    }
    numero = numeroNuevo(nota.CabSer, nota.CabPer);
    em.numeroFacturaEnCurso = numero;
    return numero;
}

}  // namespace

QString AsignaNumeroFactura(Emision& em, const CabeceraDocumento& nota, const QString& modo)
{
    return asignaNumero(em, nota, modo, nullptr);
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

// The same customer fields for a range run, by a narrow statement kept for the run (the table
// recordset's seek would read the whole row).
class ClientesDelRecorrido {
public:
    DatosCliente lee(const QString& codigo)
    {
        DatosCliente d;
        const dao::Recordset& rs = m_consulta.corre({codigo});
        if (rs.eof())
            return d;
        enum { cBlo, cFac, cIva, cCodImp, cBloObs };
        d.existe = true;
        d.bloqueado = engine::marca(rs.value(cBlo));
        d.facGuardado = rs.value(cFac).toString();
        d.fac = d.facGuardado.trimmed();
        d.iva = rs.value(cIva).toString();
        d.codImp = rs.value(cCodImp).toString();
        d.bloObs = rs.value(cBloObs).toString();
        return d;
    }

private:
    // CliCodKey is unique: one row at most.
    Consulta m_consulta{QStringLiteral(
        "SELECT CliBlo, CliFac, CliIva, CliCodImp, CliBloObs FROM Clientes WHERE CliCod = ?")};
};

// The notes a range run walks, one customer at a time in the order of CabCodNumKey: each
// customer's headers (the nine fields the run takes from them: its choice, the emission row
// and the number's drawing; the print rows read their notes again) by one statement that
// finds the next customer and reads his notes. A customer is the run of index entries whose
// side, class, series and customer compare equal, as the index orders them, so the notes
// come in the index's own order; what the run holds is one customer's notes, as its
// invoices do.
class NotasPorCliente {
public:
    // The first customer at or after `desde` (side, class, series, customer); false when the
    // index holds nothing from there on.
    bool primero(const QVariantList& desde) { return lee(m_primero, m_clavePrimera, desde); }
    // The customer after the one read last; false at the end of the index.
    bool siguiente() { return lee(m_siguiente, m_claveSiguiente, m_clave); }
    const QList<CabeceraDocumento>& notas() const { return m_notas; }

private:
    static constexpr const char* kCampos
        = "IdCab, CabTip, CabDef, CabSer, CabPer, CabNum, CabEst, CabFec, CabPag";
    static constexpr const char* kOrden = "CabTip, CabDef, CabSer, CabPer, CabNum, IdCab";
    static QString clave(const char* op)
    {
        return QStringLiteral("SELECT CabTip, CabDef, CabSer, CabPer FROM Cabece WHERE "
                              "(CabTip, CabDef, CabSer, CabPer) %1 (?, ?, ?, ?) ORDER BY CabTip, "
                              "CabDef, CabSer, CabPer LIMIT 1")
            .arg(QLatin1String(op));
    }
    static QString notasTras(const char* op)
    {
        return QStringLiteral("SELECT %1 FROM Cabece WHERE (CabTip, CabDef, CabSer, CabPer) = "
                              "(%2) ORDER BY %3")
            .arg(QLatin1String(kCampos), clave(op), QLatin1String(kOrden));
    }

    bool lee(Consulta& notas, Consulta& claveSola, const QVariantList& desde)
    {
        m_notas.clear();
        if (anota(notas.corre(desde)))
            return true;
        // Nothing: the end of the index, or a key with an empty part, which "=" does not
        // take; that one's notes are read by "IS".
        dao::Recordset& k = claveSola.corre(desde);
        if (k.eof())
            return false;
        return anota(m_porClaveConNulos.corre({k.value(0), k.value(1), k.value(2), k.value(3)}));
    }

    bool anota(dao::Recordset& rs)
    {
        enum { cId, cTip, cDef, cSer, cPer, cNum, cEst, cFec, cPag };
        if (rs.eof())
            return false;
        m_clave = {rs.value(cTip), rs.value(cDef), rs.value(cSer), rs.value(cPer)};
        for (; !rs.eof(); rs.moveNext()) {
            CabeceraDocumento c;
            c.IdCab = rs.value(cId).toLongLong();
            c.CabTip = rs.value(cTip).toString();
            c.CabDef = rs.value(cDef).toString();
            c.CabSer = rs.value(cSer).toString();
            c.CabPer = rs.value(cPer).toString();
            c.CabNum = rs.value(cNum).toString();
            c.CabEst = rs.value(cEst).toString();
            const QVariant fecha = rs.value(cFec);
            c.CabFec = fecha.typeId() == QMetaType::QDateTime ? fecha.toDateTime().date()
                                                              : fecha.toDate();
            c.CabPag = rs.value(cPag).toString();
            m_notas.append(std::move(c));
        }
        return true;
    }

    Consulta m_primero{notasTras(">=")}, m_siguiente{notasTras(">")};
    Consulta m_clavePrimera{clave(">=")}, m_claveSiguiente{clave(">")};
    Consulta m_porClaveConNulos{QStringLiteral("SELECT %1 FROM Cabece WHERE CabTip IS ? AND "
                                               "CabDef IS ? AND CabSer IS ? AND CabPer IS ? "
                                               "ORDER BY %2")
                                    .arg(QLatin1String(kCampos), QLatin1String(kOrden))};
    QVariantList m_clave;
    QList<CabeceraDocumento> m_notas;
};

// Whether some line lies at or after the note's key in the HisAlbKey order. Every part of
// the key is given (a note whose key lacks one asks the index for itself).
bool claveCompleta(const CabeceraDocumento& n)
{
    return !n.CabTip.isEmpty() && !n.CabDef.isEmpty() && !n.CabSer.isEmpty()
        && !n.CabPer.isEmpty() && !n.CabNum.isEmpty() && n.CabFec.isValid();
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
    NotasPorCliente recorrido;
    if (!recorrido.primero({kC, kA, em.serie, em.cliente1})) {
        engine::Pitido();
        avisa(QStringLiteral("No existen Documentos en esta Serie."));
        return true;
    }
    if (!mismoCodigo(recorrido.notas().first().CabSer, em.serie)
        || dao::compareText(recorrido.notas().first().CabPer, em.cliente2) > 0) {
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
    ConsultasEmision consultas;
    ClientesDelRecorrido clientes;
    // A note removed for having no lines goes through the table recordset, with its row lock.
    std::optional<dao::Recordset> cab;
    // The headers come in customer order: the customer read last is the one a note asks for
    // again, and nothing of the run grows with the number of customers.
    QString claveCliente;
    DatosCliente cliente;
    const bool porAlbaran = em.modo == QLatin1String(kModoFacturaAlbaran);
    const bool hastaFecha2 = porAlbaran;

    // Each invoice is numbered, written and given its print rows in one transaction.
    engine::ContextoDocumento ctx = contexto(em);
    QHash<QString, QList<qint64>> impresas;  // invoice -> rows shown
    QStringList orden;
    QList<std::pair<CabeceraDocumento, DatosCliente>> grupo;  // a note and its customer
    const auto vuelca = [&] {
        if (grupo.isEmpty())
            return true;
        QList<QPair<QString, QList<qint64>>> hechas;
        const bool ok = enUnaTransaccion(em, [&] {
            hechas.clear();
            consultas.abierta.reset();
            QStringList tocadas;
            for (const auto& [nota, c] : std::as_const(grupo)) {
                const QString numero = emiteNota(em, nota, c.iva, c.facGuardado, consultas);
                if (!numero.isEmpty() && !tocadas.contains(numero))
                    tocadas << numero;
            }
            for (const QString& numero : std::as_const(tocadas))
                hechas.append({numero, imprimeFactura(em, ctx, numero, consultas)});
        });
        grupo.clear();
        if (ok)
            for (auto& [numero, filas] : hechas) {
                if (!impresas.contains(numero))
                    orden << numero;
                impresas.insert(numero, std::move(filas));
            }
        return ok;
    };
    // What the run shows: its invoices, then the open ones of the range it did not touch.
    const auto muestra = [&] {
        for (const QString& numero : facturasAbiertas(em)) {
            if (impresas.contains(numero))
                continue;
            QList<qint64> filas;
            if (!enUnaTransaccion(em,
                                  [&] { filas = imprimeFactura(em, ctx, numero, consultas); }))
                return false;
            orden << numero;
            impresas.insert(numero, std::move(filas));
        }
        em.filasMostradas.clear();
        for (const QString& numero : std::as_const(orden))
            em.filasMostradas.append(impresas.take(numero));
        preparaSesion(em);
        return true;
    };

    int hecho = 0;
    // Whether a line lies at or after a note's key: lines at or after a key lie at or after
    // every smaller key too, so when the customer's last note (its key whole) has one, so
    // have all his notes of whole keys; asked once per customer, when a note first needs it.
    int lineasHastaElUltimo = -1;  // -1: not asked yet for this customer
    const auto hayLineaDesde = [&](const CabeceraDocumento& n) {
        return !consultas.lineaSiguiente
                    .corre({n.CabTip, n.CabDef, n.CabSer, n.CabPer, n.CabNum, n.CabFec})
                    .eof();
    };
    const auto tieneLineas = [&](const CabeceraDocumento& nota) {
        if (!claveCompleta(nota))
            return hayLineaDesde(nota);
        if (lineasHastaElUltimo < 0) {
            const CabeceraDocumento& ultima = recorrido.notas().last();
            lineasHastaElUltimo = claveCompleta(ultima) && hayLineaDesde(ultima) ? 1 : 0;
        }
        return lineasHastaElUltimo == 1 || hayLineaDesde(nota);
    };
    bool sigue = true;  // false: a note outside the ranges ends the walk
    for (bool hay = true; hay && sigue; hay = sigue && recorrido.siguiente()) {
        lineasHastaElUltimo = -1;
        // A copy: the next customer's read reuses the list.
        const QList<CabeceraDocumento> notas = recorrido.notas();
        for (const CabeceraDocumento& nota : notas) {
            if (++hecho % 50 == 0)
                progreso(em, hecho, total);
            if (!mismoCodigo(nota.CabTip, kC) || !mismoCodigo(nota.CabDef, kA)
                || !mismoCodigo(nota.CabSer, em.serie)
                || dao::compareText(nota.CabPer, em.cliente1) < 0
                || dao::compareText(nota.CabPer, em.cliente2) > 0) {
                sigue = false;
                break;
            }
            if (const QString clave = nota.CabPer.toUpper(); clave != claveCliente) {
                cliente = clientes.lee(nota.CabPer);
                claveCliente = clave;
            }
            if (!cliente.existe) {
                if (!vuelca())
                    return false;
                avisa(QStringLiteral("No existe el cliente de la cabecera de Albaran. Salimos "
                                     "del proceso."));
                // What was written stays in "E" for a later run; nothing is shown now.
                borraBuffer(em.usuario);
                return true;
            }
            if (!tieneLineas(nota)) {
                // A note without lines (at the end of the line order) is removed.
                const qint64 id = nota.IdCab;
                if (!enUnaTransaccion(em, [&] {
                        if (!cab)
                            cab = base.openTable(QStringLiteral("Cabece"));
                        if (buscaIgual(*cab, "IdCabKey", {id}))
                            cab->remove();
                    }))
                    return false;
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
            if (!grupo.isEmpty() && !mismoCodigo(grupo.last().first.CabPer, nota.CabPer)
                && !vuelca())
                return false;
            grupo.append({nota, cliente});
            if (porAlbaran && !vuelca())
                return false;
        }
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
                             const QString& numero, ConsultasEmision& consultas)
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
        // Put in order here (see ConsultasEmision::filasFactura).
        dao::Recordset& rs = consultas.filasFactura.corre({em.serie, numero});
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
    // The notes' headers first (the print rows read nothing of them), then their rows.
    QList<std::pair<CabeceraDocumento, const Fila*>> notas;
    for (const Fila& f : std::as_const(filas)) {
        mostradas.append(f.id);
        const dao::Recordset& cabece = consultas.cabecera.corre({em.serie, f.cliente, f.albaran});
        if (!cabece.eof())
            notas.append({CabeceraDocumento::desdeCabece(cabece), &f});
    }
    if (notas.isEmpty())
        return {};
    // The lines of its notes (in order of customer and number) are read by one query.
    struct Olvida {
        ~Olvida() { engine::OlvidaLineasDeTramo(); }
    } olvida;
    const Fila* primera = notas.first().second;
    const Fila* ultima = notas.last().second;
    if (dao::compareText(primera->cliente, ultima->cliente) < 0 ||
        (dao::compareText(primera->cliente, ultima->cliente) == 0 &&
         dao::compareText(primera->albaran, ultima->albaran) <= 0))
        engine::LeeLineasDeTramo(ctx, em.serie, primera->cliente, primera->albaran,
                                 ultima->cliente, ultima->albaran);

    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    // The totals are gathered while the rows are built, and go on the last one before it is
    // written, when the rows are exactly those CalculaTotalesFactura's walk would take, in
    // the order written: every row held as stored with the key texts that walk starts from
    // (its class and series those of the last row, as it takes them from the row left
    // current), and no stored row where it would start or that it would take with them.
    // Otherwise the last row is left current and the invoice is totalled from its stored rows.
    std::optional<engine::ContextoDocumento> ctxTotales;
    std::optional<engine::TotalesDeFacturaEnMemoria> totales;
    QString claveTip, claveDef, claveSer, claveFac, claveUsu;
    const auto clave = [&](const engine::FilaImpresion& fila, const char* campo) {
        return fila.valorEn(engine::ColumnaImpresion(aux, campo)).toString();
    };
    const auto mismaClave = [&](const engine::FilaImpresion& fila) {
        return fila.directa() && clave(fila, "AuxTip") == claveTip
            && clave(fila, "AuxDef") == claveDef && clave(fila, "AuxSer") == claveSer
            && clave(fila, "AuxFac") == claveFac && clave(fila, "AuxUsu") == claveUsu;
    };
    bool totalizada = false;
    // The rows before the last are written several to an INSERT; the last one, written
    // through the recordset, writes them first.
    std::optional<engine::LoteFilasImpresion> lote(std::in_place);
    for (qsizetype i = 0; i < notas.size(); ++i) {
        const auto& [cab, f] = notas[i];
        const bool esUltima = i == notas.size() - 1;
        engine::FilaImpresion fila(aux);
        engine::LlenaCabAuxFactura(fila, aux, ctx, cab, numero, cab.CabFec, f->fecha, f->pago);
        if (i == 0 && fila.directa()) {
            ctxTotales.emplace(ctx);
            claveTip = ctx.tipo;
            claveDef = ctx.clase;
            claveSer = ctx.serie;
            // As CalculaTotalesFactura: the VAT of the series before its class and series
            // are taken from the row.
            totales.emplace(*ctxTotales);
            if (!engine::esCodigo(ctx.programa, {"PFACTU", "PEMIFAC3"})) {
                claveDef = clave(fila, "AuxDef") == QLatin1String("A") ? QStringLiteral("A")
                                                                       : QStringLiteral("F");
                claveSer = clave(fila, "AuxSer");
            }
            claveFac = numero;
            claveUsu = ctx.usuario;
            ctxTotales->clase = claveDef;
            ctxTotales->serie = claveSer;
            const dao::Recordset& desde = consultas.filaImpresionDesde.corre(
                {claveTip, claveDef, claveSer, claveFac, claveUsu});
            const bool tomaria = !desde.eof()
                && (desde.value(3).toString() == claveFac
                    || dao::compareText(desde.value(3).toString(), claveFac) == 0);
            if (tomaria || !mismaClave(fila))
                totales.reset();
        } else if (totales && !mismaClave(fila)) {
            totales.reset();
        }
        if (totales) {
            totales->anade(fila);
            if (esUltima) {
                totales->escribeEn(fila);
                totalizada = true;
            }
        }
        if (esUltima && totalizada) {
            // Where the walk leaves the recordset: on the invoice's last row, by CabFacKey.
            aux.setIndex(QStringLiteral("CabFacKey"));
            fila.escribe(true);
        } else {
            fila.escribe(esUltima);
        }
    }
    lote.reset();
    if (totalizada) {
        // What CalculaTotalesFactura leaves in the run's context.
        ctx.tipoTercero = ctxTotales->tipoTercero;
        ctx.serieConIva = ctxTotales->serieConIva;
        ctx.clase = ctxTotales->clase;
        ctx.serie = ctxTotales->serie;
        return mostradas;
    }
    QString totalizadaNumero = numero;
    engine::CalculaTotalesFactura(ctx, totalizadaNumero);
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
    ConsultasEmision consultas;
    int hecho = 0;
    for (const QString& numero : numeros) {
        QList<qint64> mostradas;
        if (!enUnaTransaccion(em,
                              [&] { mostradas = imprimeFactura(em, ctx, numero, consultas); }))
            return false;
        em.filasMostradas.append(mostradas);
        progreso(em, ++hecho, int(numeros.size()));
    }
    preparaSesion(em);
    return true;
}

namespace {

// The closing's statements take the rows of an invoice kTrozo at a time, the last value
// repeated to fill a chunk, so that one statement text serves every chunk. Their state is
// written +EmiEst: left to itself SQLite would answer them through EmiAlbKey, walking every
// open row, rather than find the rows by their ids.
constexpr qsizetype kTrozo = 64;

QString textoPorTrozos(const char* sql)
{
    static const QString marcas = [] {
        QString m = QStringLiteral("?");
        for (qsizetype i = 1; i < kTrozo; ++i)
            m += QStringLiteral(", ?");
        return m;
    }();
    return QString::fromLatin1(sql).arg(marcas);
}

// Runs `haz` with `fijos` followed by a chunk of `valores`, chunk after chunk: one list of
// values, the chunk's part written over from one chunk to the next.
void porTrozos(const QVariantList& fijos, const QVariantList& valores,
               const std::function<void(const QVariantList&)>& haz)
{
    QVariantList lista = fijos;
    lista.resize(fijos.size() + kTrozo);
    for (qsizetype i = 0; i < valores.size(); i += kTrozo) {
        for (qsizetype k = 0; k < kTrozo; ++k)
            lista[fijos.size() + k] = valores[std::min(i + k, valores.size() - 1)];
        haz(lista);
    }
}

// A shown emission row for the closing.
struct FilaCierre {
    qint64 id;
    QString serie, factura, cliente, albaran;
};

// The rows of `ids` still in "E", in the order of `ids`, read by their ids a batch at a time.
class FilasAbiertas {
public:
    explicit FilasAbiertas(const QList<qint64>& ids) : m_ids(ids) {}

    std::optional<FilaCierre> siguiente()
    {
        while (m_pos < m_ids.size()) {
            if (m_pos >= m_finLote)
                leeLote();
            const auto it = m_lote.constFind(m_ids[m_pos++]);
            if (it != m_lote.constEnd())
                return *it;
        }
        return std::nullopt;
    }

private:
    static constexpr qsizetype kLote = 256;

    void leeLote()
    {
        m_lote.clear();
        m_finLote = std::min(m_ids.size(), m_pos + kLote);
        // Always kLote ids, the last one repeated, so that one statement serves every batch.
        QVariantList ids;
        ids.reserve(kLote);
        for (qsizetype i = m_pos; i < m_pos + kLote; ++i)
            ids << m_ids[std::min(i, m_finLote - 1)];
        dao::Recordset& rs = m_consulta.corre(ids);
        enum { cId, cSer, cFac, cCli, cAlb };
        for (; !rs.eof(); rs.moveNext()) {
            const qint64 id = rs.value(cId).toLongLong();
            m_lote.insert(id, FilaCierre{id, rs.value(cSer).toString(), rs.value(cFac).toString(),
                                         rs.value(cCli).toString(), rs.value(cAlb).toString()});
        }
    }

    static QString texto()
    {
        QString marcas = QStringLiteral("?");
        for (qsizetype i = 1; i < kLote; ++i)
            marcas += QStringLiteral(", ?");
        return QStringLiteral("SELECT IdEmi, EmiSer, EmiFac, EmiCli, EmiAlb FROM EmiFac WHERE "
                              "+EmiEst = 'E' AND IdEmi IN (%1)")
            .arg(marcas);
    }

    const QList<qint64>& m_ids;
    qsizetype m_pos = 0, m_finLote = 0;
    QHash<qint64, FilaCierre> m_lote;
    Consulta m_consulta{texto()};
};

}  // namespace

void CierraEmisionFacturas(Emision& em, bool exportaPDF, const QString& modelo)
{
    preparaSesion(em);
    const auto espera = [&](const QString& t) {
        if (em.espera)
            em.espera(t);
    };
    dao::Database& base = engine::baseEmpresa();
    // The shown rows still open, in print order, an invoice at a time: what the closing holds
    // is one invoice and one batch of rows, whatever the number of notes.
    using Fila = FilaCierre;
    FilasAbiertas abiertas(em.filasMostradas);
    std::optional<Fila> siguiente = abiertas.siguiente();
    QList<Fila> factura;
    QStringList fallos;
    // The discount of the customer met last (invalid: not on file): the rows come invoice
    // after invoice, and an invoice's notes are one customer's.
    QString claveDescuento;
    QVariant descuento;
    // CliCodKey is unique: one row at most.
    Consulta descuentoCliente(QStringLiteral("SELECT CliDto3 FROM Clientes WHERE CliCod = ?"));
    Consulta siguenAbiertas(textoPorTrozos(
        "SELECT IdEmi FROM EmiFac WHERE +EmiEst = 'E' AND EmiFac = ? AND IdEmi IN (%1)"));
    const QString cierraFilas = textoPorTrozos(
        "UPDATE EmiFac SET EmiEst = 'F' WHERE +EmiEst = 'E' AND EmiFac = ? AND IdEmi IN (%1)");
    const QString cierraNotas = textoPorTrozos(
        "UPDATE Cabece SET CabFac = ?, CabEst = 'F', CabDto2 = ? WHERE CabTip = 'C' AND "
        "CabDef = 'A' AND CabSer = ? AND CabPer = ? AND CabNum IN (%1)");
    const QString cierraNotasSinDescuento = textoPorTrozos(
        "UPDATE Cabece SET CabFac = ?, CabEst = 'F' WHERE CabTip = 'C' AND CabDef = 'A' AND "
        "CabSer = ? AND CabPer = ? AND CabNum IN (%1)");
    while (siguiente) {
        factura.clear();
        factura.append(*siguiente);
        while ((siguiente = abiertas.siguiente()) && siguiente->factura == factura.first().factura
               && mismoCodigo(siguiente->serie, factura.first().serie))
            factura.append(*siguiente);
        QString cliente, albaran;
        const bool ok = enUnaTransaccion(em, [&] {
            cliente.clear();
            albaran.clear();
            // Only what is still as the run left it: another run may have closed some rows.
            const QString& numero = factura.first().factura;
            QVariantList ids;
            for (const Fila& f : std::as_const(factura))
                ids << f.id;
            QSet<qint64> sigue;
            porTrozos({numero}, ids, [&](const QVariantList& lista) {
                dao::Recordset& rs = siguenAbiertas.corre(lista);
                for (; !rs.eof(); rs.moveNext())
                    sigue.insert(rs.value(0).toLongLong());
            });
            QList<const Fila*> cerradas;
            QVariantList idsCerrados;
            for (const Fila& f : std::as_const(factura))
                if (sigue.remove(f.id)) {
                    cerradas << &f;
                    idsCerrados << f.id;
                }
            if (cerradas.isEmpty())
                return;
            porTrozos({numero}, idsCerrados, [&](const QVariantList& lista) {
                base.execute(cierraFilas, lista, dao::FailOnError);
            });
            cliente = cerradas.first()->cliente;
            albaran = cerradas.first()->albaran;
            // Their notes, a customer at a time.
            for (qsizetype i = 0; i < cerradas.size();) {
                const Fila& f = *cerradas[i];
                qsizetype fin = i + 1;
                QVariantList notas{f.albaran};
                for (; fin < cerradas.size() && cerradas[fin]->cliente == f.cliente
                       && cerradas[fin]->serie == f.serie;
                     ++fin)
                    notas << cerradas[fin]->albaran;
                i = fin;
                if (const QString clave = f.cliente.toUpper(); clave != claveDescuento) {
                    const dao::Recordset& cli = descuentoCliente.corre({f.cliente});
                    descuento = cli.eof() ? QVariant() : QVariant(cli.value(0).toDouble());
                    claveDescuento = clave;
                }
                // A customer no longer on file leaves the notes' discount as it was.
                const QString& sql = descuento.isValid() ? cierraNotas : cierraNotasSinDescuento;
                const QVariantList fijos = descuento.isValid()
                    ? QVariantList{numero, descuento, f.serie, f.cliente}
                    : QVariantList{numero, f.serie, f.cliente};
                porTrozos(fijos, notas, [&](const QVariantList& lista) {
                    base.execute(sql, lista, dao::FailOnError);
                });
            }
            if (cliente.isEmpty())
                return;
            // The freed number is now printed on an invoice: its row goes.
            base.execute(QStringLiteral("DELETE FROM Factu WHERE FacTip = 'A' AND FacSer = ? "
                                        "AND FacNum = ?"),
                         {factura.first().serie, factura.first().factura}, dao::FailOnError);
        });
        if (!ok)
            break;
        if (exportaPDF && !cliente.isEmpty()) {
            const QString numero = factura.first().factura;
            espera(QStringLiteral(" Exportando Factura ") + numero + QStringLiteral(" del Cliente ")
                   + cliente);
            ses().SerieDocumento = factura.first().serie;
            QString error;
            if (engine::GeneraFacturaPDF(cliente, numero, albaran, modelo, &error)
                == engine::ResultadoPDF::Fallo) {
                qCWarning(lcEmision) << "invoice PDF" << numero << error;
                fallos << QStringLiteral("Factura %1: %2").arg(numero.trimmed(), error);
            }
            QCoreApplication::processEvents();
        }
    }
    preparaSesion(em);
    if (!fallos.isEmpty())
        avisa(QStringLiteral("No se han podido grabar los PDF de estas facturas:\n")
                  + fallos.join(QLatin1Char('\n')),
              engine::Estilo::Exclamacion);
    espera(QStringLiteral("      PROCESO FINALIZADO "));
}

}  // namespace sales
