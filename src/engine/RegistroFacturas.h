#pragma once
// Posting of an invoice into the invoice register (Factu): one sales-account row ("F") per
// sales account of its article lines, the withholding row ("R") and the customer row ("C")
// with its totals and five VAT slots; the VAT book of the tax types (Iva); and, through
// Liquidaciones.h and Recibos.h, the agents' settlements, the advance, the receipts and
// collections and the carrier's cash on delivery.
//
// ContabilizaFactura does all of it for one invoice, in the fixed order, in one transaction:
// an error, Cancel in the error box or a killed process leaves nothing of it. The invoice
// generators hand it an explicit invoice record; nothing is read from a window.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "engine/LineaHisto.h"
#include "engine/Recibos.h"
#include "platform/db/Recordset.h"

namespace engine {

// One (VAT %, surcharge %) slot of an invoice.
struct TramoIva {
    double base = 0;
    double iva = 0;     // VAT %
    double cuotaIva = 0;
    double recargo = 0; // surcharge %
    double cuotaRecargo = 0;
    bool vacio() const { return base == 0 && cuotaIva == 0 && cuotaRecargo == 0 && iva == 0 && recargo == 0; }
};

// The five slots; a base goes to the first one that is empty or holds the same pair.
struct TramosIva {
    std::array<TramoIva, 5> tramos{};
    // False when the five slots hold other pairs (the base has no place).
    bool anade(double base, double cuotaIva, double cuotaRecargo, double iva, double recargo);
    void redondea();
    double total() const; // bases, VAT and surcharge amounts
};

// What the register rows take from the invoice, already resolved for the generator.
struct CabeceraRegistro {
    QString programa;  // option code of the generator ("PALBAFAC", "PFACISP", "PFACDIR", "PACTUALI")
    QString FacSer;
    QString FacNum;
    QDate FacFec;
    QString FacPro;    // "F" direct invoice, "A" otherwise
    QString FacISP;    // "ISP" for a reverse-charge invoice
    QString CliCod;
    QString CliCta;
    QString CliCodImp;
    QString retencion; // withholding type of the invoice (CabRet, or the emission row's EmiRet)
    QString EmpCtaV;   // company's default sales account
    int cartera = 0;   // portfolio flag
};

// Adds the amount of one article line with a family to the "F" row of its sales account
// (FamCta; else the withholding type's ReteCtaIng or the company's EmpCtaV; else the customer
// code), creating the row when missing.
void GrabaFacturaCuenta(const CabeceraRegistro& c, const QString& serie, const QString& familia,
                        double importe);

// Writes or adds to the "R" row of the withholding. The payment code "&RET2&" asks for the
// withholding type's own account (ReteCtaRet) and comes back empty; another code is stored in
// FacPag. Nothing when the amount is 0.
void GrabaFacturaRetencion(const CabeceraRegistro& c, const QString& serie, QString& pago,
                           const QDate& fecha, double importe);

// The VAT and surcharge of `base` on tax type `codigoIva` for a customer of regime `regimen`
// ("G", "E", "R"), added with the base to the VAT book of the type. Unrounded. A missing tax
// type adds nothing and gives zeros.
struct CuotasIva {
    double cuotaIva = 0;
    double cuotaRecargo = 0;
    double iva = 0;
    double recargo = 0;
};
CuotasIva CalculaIvas(const QString& codigoIva, double base, const QString& regimen,
                      bool serieConIva);

// The totals of the customer row as the generator worked them out.
struct TotalesFactura {
    double FacBru = 0, FacDto1 = 0, FacDto2 = 0, FacDto3 = 0, FacPor = 0, FacGas = 0;
    TramosIva tramos;
    double FacNet = 0, FacEnt = 0, FacRetP = 0, FacRetI = 0, FacNetP = 0;
    QString FacRet;
};

// Completes and stores the customer row ("C") and raises the customer's risk of unpaid
// invoices by net less advance unless the invoice went to the portfolio. Returns its IdFac.
qint64 GrabaFacturaCliente(const CabeceraRegistro& c, const TotalesFactura& t,
                           const QString& FacPag, const QString& FacDocum);

// One line of the invoice as it is posted.
struct LineaFactura {
    LineaHisto linea;  // IdHis: the Histo row marked posted (0: none stored)
    double HisRec = 0; // surcharge %
    double HisCom = 0; // commission %
    QString HisAge;    // agent of the line
    // Reverse-charge invoices: the VAT % of the article's own tax type, which nets a price
    // with VAT included (the line itself carries no VAT).
    std::optional<double> ivaInversion;
    // Article lines: the article's tax type (ArtIva) as the generator has just read it from
    // the article in the same transaction; none: the posting reads the article.
    std::optional<QString> ArtIva;
};

// One delivery note of an invoice that gathers several (the update of issued invoices): its
// lines, its footer discounts, carriage, expenses and advance, and its agent, who is settled
// note by note in the month of the note's date.
struct AlbaranFactura {
    QString albaran = QStringLiteral("      "); // note number (the settlements' LiqAlb)
    QDate CabFec;                               // note date: month of its settlements
    QString CabAge;
    double CabDEsp = 0, CabDto2 = 0, CabPor = 0, CabGas = 0, CabEnt = 0;
    QList<LineaFactura> lineas;
};

// The whole invoice for ContabilizaFactura.
struct FacturaAContabilizar {
    CabeceraRegistro cabecera;
    QString FacPag;
    QString FacDocum;     // stored PDF name carried into the customer row
    QString CliIva;       // customer's regime
    bool serieConIva = true;
    QString CabAge;       // agent of the document (settlements); empty: none
    QString albaran = QStringLiteral("      "); // delivery note number of the settlements
    double CabDEsp = 0, CabDto2 = 0, CabPor = 0, CabGas = 0, CabEnt = 0;
    QString EmpIvaLM, EmpIvaPor, EmpIvaGas; // company's tax types of free lines, freight, expenses
    bool borraAnterior = false; // an earlier customer row of the same key is replaced
    bool entregaCuenta = true;  // the advance gets its receipt and collection
    ExportacionEfectos exportacion;
    QList<LineaFactura> lineas;
    // Not empty: the invoice gathers these notes, and the one-document fields above (lineas,
    // CabAge, albaran, discounts, carriage, expenses, advance) are not read.
    QList<AlbaranFactura> albaranes;
    // The generator's own writes that stand or fall with the posting (the states of its
    // documents): run first, inside the posting's transaction; a Rechazo thrown there refuses
    // the invoice like any other.
    std::function<void()> previo;
    // Not empty: run inside the posting's transaction once the lines are posted, with the
    // invoice's gross as the lines were posted (VAT included netted, before discounts and
    // rounding); it answers what leaves the customer's risk of pending delivery notes
    // (CliRie2A), which the posting takes off in the same edit of the customer row that
    // raises the risk of unpaid invoices.
    std::function<double(double bruto)> riesgoAlbaranes;
};

struct ResultadoFactura {
    bool contabilizada = false;
    QString error; // why it was refused (nothing stored; the user has been told)
    qint64 IdFac = 0;
    TotalesFactura totales;
    ResultadoCobros cobros;
};

// Posts one invoice in the fixed order: per line the sales-account row, the agent's commission
// and the VAT book of its tax type; freight and expenses; the agents' settlements; the
// withholding row; the customer row; the advance; the receipts and collections; the carrier's
// cash on delivery; last, the stored lines marked posted with the invoice number (each under
// its row lock, as an edit of it would take it). An unknown line agent (status notice 5), a
// missing customer or a sixth VAT pair refuse the invoice: nothing is written. Notices go
// through the engine's Avisos once the posting is over.
ResultadoFactura ContabilizaFactura(const FacturaAContabilizar& factura);

// A run of many invoices (one posting each): while one lives, the postings write the
// sales-account rows through a view of the register of its own, opened at its first use and
// closed with it (an invoice posted alone uses the session's). The session's views are moved
// between indexes by everything else (each change of index prepares their statements again)
// and read every column anything has read through them; the run's stays on its one index and
// reads of each row what the postings read, the index's columns and those an update checks.
// Opening a view costs more than one invoice's seeks, so it is kept from one invoice to the
// next, and nothing keeps it (nor the company's file open) once the run is over. Inside
// another run the outer one's views serve. Rows written, row locks and transactions are as
// without it. The agents' settlements go through a view of the agents for each month: a
// month's postings read that month's columns of the row, and a view that has served every
// month would read the whole row on every seek.
class VistasDelRegistro {
public:
    VistasDelRegistro();
    ~VistasDelRegistro();
    VistasDelRegistro(const VistasDelRegistro&) = delete;
    VistasDelRegistro& operator=(const VistasDelRegistro&) = delete;
    // The active run's, or null.
    static VistasDelRegistro* activas();
    // The run's view of `tabla`, standing on `indice`: opened at its first use (again when
    // the company database has changed since).
    // Views of one table told apart by `variante` (the agents' month) are separate views.
    dao::Recordset& vista(const char* tabla, const char* indice, int variante = 0);

private:
    struct Vista {
        const char* tabla;
        int variante;
        dao::Recordset rs;
    };
    // A deque: a view handed out stays where it is while others are opened.
    std::deque<Vista> m_vistas;
};

} // namespace engine
