#pragma once
// Document totals: the print row of a document in the user's print buffer CabAux, with the
// gross, the two cascaded footer discounts (special, then early payment), the VAT breakdown
// in five (VAT %, surcharge %) slots rounded once per slot, the withholding on the gross, the
// total and the advance; and the totals of an invoice made of several delivery notes, written
// on the last of its rows.

#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>
#include <vector>
#include <stdexcept>

#include "engine/Documento.h"
#include "engine/Vencimientos.h"

namespace engine {

// Something the user must put right before the totals can be made (a sixth VAT rate, an
// article or tax code that has gone, a party that does not exist, a number past 999999). The
// run that meets it writes nothing and the text is shown to the user.
class Rechazo : public std::runtime_error {
public:
    explicit Rechazo(const QString& texto)
        : std::runtime_error(texto.toStdString()), m_texto(texto) {}
    const QString& texto() const { return m_texto; }

private:
    QString m_texto;
};

struct HuecoIva {
    double base = 0;
    double iva = 0;     // VAT %
    double cuota = 0;   // VAT quota, unrounded until the totals round it
    double recargo = 0; // surcharge %
    double cuotaRecargo = 0;
    bool libre() const { return base == 0; }
};

// The VAT breakdown shared by the totals: five slots, cleared at the start of each totalling.
struct DesgloseIva {
    std::array<HuecoIva, 5> huecos{};
    void limpia() { huecos = {}; }
};
DesgloseIva& desgloseIva();

// What AcumulaIva adds.
enum class ClaseImporte { Linea, Portes, Gastos };

// Adds `importe` to the breakdown. For a line, the line is the current Histo row; for
// carriage and expenses the company's tax codes of `ctx.empresa` apply. `regimen` is the VAT
// regime of the party ("E" exempt, "G" general, "R" surcharge; empty: none). A pair that finds
// no slot (a sixth distinct pair) throws Rechazo naming the rate.
void AcumulaIva(const ContextoDocumento& ctx, double importe, ClaseImporte clase,
                const QString& regimen, DesgloseIva& desglose = desgloseIva());
// The same for a (VAT %, surcharge %) pair given: the regime applies unless `aplicaRegimen`
// is false (lines of internal notes).
void AcumulaPar(const ContextoDocumento& ctx, double importe, double iva, double recargo,
                bool aplicaRegimen, const QString& regimen, DesgloseIva& desglose = desgloseIva());

// Adds the print row of the document `cab` for `ctx.usuario` and leaves it the current row of
// the CabAux recordset. ctx.tipo and ctx.clase name the side and class of the lines to walk
// (the header's CabTip and CabDef); ctx.serieConIva is set from the series. Throws Rechazo
// (nothing written) when the row cannot be made; database errors go to the caller.
// Due dates are not written here yet.
// `dejaActual` false spares the run that writes many rows the re-reading of each one.
void CalculaTotalesDocumento(ContextoDocumento& ctx, const CabeceraDocumento& cab,
                             bool dejaActual = true);

// Totals one invoice over the user's CabAux rows that carry `numero` (one per delivery note,
// added by AgregaCabAuxFactura, the current CabAux row being one of them) and writes them on
// the last of those rows. `numero` comes back as the invoice number actually totalled; nothing
// is written when no row is found. Sets ctx.tipoTercero, ctx.serieConIva, ctx.serie and,
// except under "PFACTU" and "PEMIFAC3", ctx.clase. Throws Rechazo as above. The class and
// series come from the current row of the session's CabAux recordset, which is left on the
// row written. A run that wrote the rows and knows the first one passes `propio`, a table
// recordset of CabAux of its own kept from one invoice to the next: the rows are walked and
// written through it (it reads only the columns the totals ask), the class and series are
// ctx's as the caller set them from that first row, and the session's recordset is left alone.
void CalculaTotalesFactura(ContextoDocumento& ctx, QString& numero, dao::Recordset* propio = nullptr);

// Whether the warehouse row (`almacen`, `articulo`) keeps its prices with VAT, as the totals
// ask it of an article line. Inside a run the answer is kept for the rest of the run, so a
// run that holds its lines' warehouse rows in memory (AcumuladosEnMemoria) may ask it for
// them before writing them: the totals then take it without seeking the row again.
bool AlmacenConIva(const QString& almacen, const QString& articulo);

// For a run that totals the documents of one side (ctx.tipo), class (ctx.clase) and series
// from one party and number to another (both included) in the order of CabCodNumKey: their
// lines are read by one query here, and CalculaTotalesDocumento takes them from it, until
// OlvidaLineasDeTramo, the next stretch or the end of the run. Only inside a run.
void LeeLineasDeTramo(const ContextoDocumento& ctx, const QString& serie,
                      const QString& personaDesde, const QString& numeroDesde,
                      const QString& personaHasta, const QString& numeroHasta);
void OlvidaLineasDeTramo();

// Held by a run over many documents (one transaction each): while one is alive, the statements
// the totals run for every document stay prepared from one document to the next instead of
// being opened again in each transaction. Open only around such a loop, on one company.
class ConsultasDeTotales {
public:
    ConsultasDeTotales();
    ~ConsultasDeTotales();
    ConsultasDeTotales(const ConsultasDeTotales&) = delete;
    ConsultasDeTotales& operator=(const ConsultasDeTotales&) = delete;
};

} // namespace engine

namespace dao {
class Recordset;
}

namespace engine {

// --- Shared by the print-buffer fillers -----------------------------------------------------

// Starts a new CabAux row (addNew) for ctx.usuario: the header fields of `cab` (side, state,
// class, party, number, series, invoice number, both dates, delivery and fiscal addresses,
// special discount, carriage, expenses, advance), "S", not ticked, the company block of
// ctx.empresa and every amount and slot 0.
// `ceros` false leaves the amounts to a caller that writes every one of them.
void IniciaFilaImpresion(dao::Recordset& aux, const ContextoDocumento& ctx,
                         const CabeceraDocumento& cab, bool ceros = true);

// A print row built in memory: the columns of CabAux as they will be stored, from the
// columns' defaults on, as addNew starts them. escribe(false) writes it with one prepared
// INSERT and leaves the CabAux recordset where it was (a run over many documents); with
// `dejaActual`, or when a value needs the recordset's own conversion (or its refusal), it goes
// through the recordset, which with `dejaActual` then stands on it. The rows are the same.
class FilaImpresion {
public:
    explicit FilaImpresion(dao::Recordset& aux);
    ~FilaImpresion();
    FilaImpresion(const FilaImpresion&) = delete;
    FilaImpresion& operator=(const FilaImpresion&) = delete;
    void pon(int columna, const QVariant& v); // columna: the recordset's position
    void pon(int columna, QVariant&& v);
    void pon(const QString& columna, const QVariant& v);
    // The zero (a double) a row starts with in an amount column: left so, the one-row INSERT
    // writes it in its text instead of binding it.
    void ponCero(int columna);
    QVariant valor(const QString& columna) const; // as it will be stored
    // The same by the recordset's position (null for a column the INSERT does not write).
    const QVariant& valorEn(int columna) const;
    // Whether every value is held as the table stores it and the row goes by the one-row
    // INSERT: only then does valor() give what a read of the written row gives.
    bool directa() const;
    void escribe(bool dejaActual);
    // Under a LoteFilasImpresion the row is built in place among the gathered ones; this
    // takes it out to its own values (another row starts, or the batch is written).
    void saleDelLote();

    struct Esquema;

private:
    friend class InicioFilaImpresion;
    QVariant& sitio(int i);
    const QVariant& sitio(int i) const;
    void escribeSola();

    dao::Recordset& m_aux;
    const Esquema& m_e;
    QVariantList m_valores;
    qsizetype m_enLote = -1; // where its values start among the batch's, or -1
    std::vector<char> m_puestos; // 0 left at its default, 1 put, kCero the starting zero
    static constexpr char kCero = 2;
    QList<std::pair<int, QVariant>> m_sueltos;
    bool m_directa = true;
};

// The start of the rows a run writes with no header of their own (a reprint's rows take
// every document field from elsewhere): what IniciaFilaImpresion puts on such a row depends
// only on the user, the company block and the table's columns, so the first row is started as
// it starts any row and kept, and the next ones of the same user, company and columns start
// as copies of it. The rows are the same.
class InicioFilaImpresion {
public:
    // IniciaFilaImpresion(fila, aux, ctx, CabeceraDocumento()) on a row just made.
    void inicia(FilaImpresion& fila, dao::Recordset& aux, const ContextoDocumento& ctx);

private:
    bool vale(const FilaImpresion& fila, const ContextoDocumento& ctx) const;
    quint64 m_generacion = 0; // of the columns it was built on; 0: none kept
    QString m_usuario;
    DatosEmpresa m_empresa;
    QVariantList m_valores;
    std::vector<char> m_puestos;
    QList<std::pair<int, QVariant>> m_sueltos;
    bool m_directa = true;
};

// While one is alive, the rows FilaImpresion::escribe(false) would write one INSERT each are
// gathered and written several at a time by one INSERT of many rows, in the order they came:
// for a run that writes nothing but print rows until it ends (PreparaEmision). A row written
// any other way writes the gathered ones first. escribe() writes what is gathered; the run
// calls it before it ends. Rows still gathered when it dies (a run left by an exception,
// whose transaction is rolled back) are dropped.
class LoteFilasImpresion {
public:
    LoteFilasImpresion();
    ~LoteFilasImpresion();
    LoteFilasImpresion(const LoteFilasImpresion&) = delete;
    LoteFilasImpresion& operator=(const LoteFilasImpresion&) = delete;
    void escribe();
};
// CalculaTotalesFactura's work for a run that builds an invoice's rows in memory and knows
// they are the ones its walk would take (the user's only rows of the invoice's side, class,
// series and number, every one written with the same key texts, no other user's row among
// them): each row is added, as it will be stored, before it is written, in the order written
// (the walk's IdAux order), and the totals the walk would write on the last row go on that row
// before it is written; the rows are then neither read again nor edited. The values are those
// CalculaTotalesFactura gives; it stays the way for every other case.
// What an invoice's totals gather from its rows (one a delivery note, or the direct invoice's
// row) until they are written on the last one.
struct SumasFactura {
    double bruto = 0, dEsp = 0, dPie = 0, portes = 0, gastos = 0, anticipos = 0, dto3 = 0;
};

class TotalesDeFacturaEnMemoria {
public:
    // `ctx` as CalculaTotalesFactura takes it (side, class and series of the first row, the
    // user); like it this sets ctx.tipoTercero and ctx.serieConIva and clears the breakdown.
    // `ctx` must outlive this.
    explicit TotalesDeFacturaEnMemoria(ContextoDocumento& ctx);
    // A row of the invoice, complete, not yet written: its lines, carriage and expenses are
    // added as the walk adds them. Throws Rechazo as the totals do.
    void anade(const FilaImpresion& fila);
    // The invoice's totals and due dates on its last row (already added), before it is written.
    void escribeEn(FilaImpresion& fila);

private:
    ContextoDocumento& m_ctx;
    SumasFactura m_sumas;
};

// The column of a print row (CabAux) named by a literal, looked up once per literal: the
// columns stand in the same places in every company database.
int ColumnaImpresion(dao::Recordset& aux, const char* campo);
// What IniciaFilaImpresion writes, on a row built in memory.
void IniciaFilaImpresion(FilaImpresion& fila, dao::Recordset& aux, const ContextoDocumento& ctx,
                         const CabeceraDocumento& cab, bool ceros = true);
// The name of a payment term; empty when the code is empty or not on file.
QString NombrePago(const QString& pago);
// The withholding % of a code: null when the code is empty, 0 when it is not on file.
QVariant PorcentajeRetencion(const QString& retencion);
// The VAT rate of an article's own tax code, for the reverse-charge invoices; Rechazo when the
// article or its code has gone.
double ivaDelArticulo(const QString& articulo);
// What the totals take from a customer (early-payment discount, VAT regime, payment days),
// read once per run like the other master rows; none when the customer is not on file.
struct ClienteTotales {
    double CliDto3 = 0;
    QString CliIva;
    DiasPago dias;
};
std::optional<ClienteTotales> LeeClienteTotales(const QString& cliente);
// The same, by the statement kept while a ConsultasDeTotales is alive (read once per posting
// for one customer); LeeClienteTotales otherwise.
std::optional<ClienteTotales> clienteDeFactura(const QString& cliente);

} // namespace engine
