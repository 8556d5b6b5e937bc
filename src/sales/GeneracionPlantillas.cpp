/*
 * Turns customer templates into delivery notes or invoices, and holds the tab from which the user
 * starts such a run. The two public run functions fix the kind of document and share one routine,
 * which reads the chosen headers and the template lines first and then builds one document per
 * header, each in a transaction of its own. Refused lines and documents become incident rows
 * marked with the run's identifier, which the tab can list and then deletes. The tab holds an edit
 * lock on the series row while the run works. The run also changes the session's active program
 * and puts it back on leaving.
 */
#include "sales/GeneracionPlantillas.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "engine/Calcul.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "engine/RegistroFacturas.h"
#include "engine/Totales.h"
#include "platform/db/Collation.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/DHasta.h"
#include "reports/Impresora.h"
#include "reports/ListadoRango.h"
#include "reports/Listados.h"
#include "reports/PeticionInforme.h"
#include "sales/FPlanti.h"
#include "sales/GeneraFactura.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace sales {

using engine::buscaIgual;
using engine::numero;
using engine::tabla;
using engine::texto;

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// One row of PlanLin. Codes are trimmed on reading, while the description keeps its blanks. Type
// "1" is the only one checked against articles and stock and priced from a tariff; type "3" gets
// no calculated discount.
struct LineaPlan {
    QString PLCod, PLTLin, PLAlm, PLRef, PLDes;
    double PLCan = 0, PLPre = 0, PLDto = 0, PLCom = 0;
};

// The two keys of a template header. The control code is not kept, because it only serves to
// choose the headers.
struct CabeceraPlan {
    QString PCCod, PCCli;
};

// The customer of a header: what his invoices post (code, accounts, VAT) and what his
// documents take.
struct Cliente : ClienteFactura {
    // Stays false when the code is not on file. The remaining fields are then empty or zero, and
    // GeneraLineaPlantilla refuses each line, so no document comes out.
    bool existe = false;
    bool bloqueado = false;
    QString CliBloObs, CliAge, CliTar, CliPag;
    double CliDto2 = 0, CliDto3 = 0;
};

// A document that must leave nothing behind: its transaction is rolled back.
struct SinDocumento {
    QString motivo; // incident text; empty when the lines' incidents say it all
};

// Seeks through the session's shared Clientes recordset and leaves it standing on the row found.
// generaDocumento counts on that position afterwards to hand the same row to the in-memory totals
// without a second seek.
Cliente leeCliente(const QString& codigo) {
    Cliente c;
    dao::Recordset& rs = tabla(ses().rsClientes, "Clientes");
    if (!buscaIgual(rs, "CliCodKey", {codigo})) return c;
    c.existe = true;
    c.bloqueado = engine::marca(rs, "CliBlo");
    // Assigns just the base part, so `existe` and `bloqueado`, set above, survive. The code passed
    // on is the one stored in the row, not the one the template carries.
    static_cast<ClienteFactura&>(c) = ClienteFactura::de(texto(rs, "CliCod"), rs);
    for (auto [campo, destino] : {std::pair{"CliBloObs", &c.CliBloObs}, std::pair{"CliAge", &c.CliAge},
                                  std::pair{"CliTar", &c.CliTar}, std::pair{"CliPag", &c.CliPag}})
        *destino = texto(rs, campo);
    c.CliDto2 = numero(rs, "CliDto2");
    c.CliDto3 = numero(rs, "CliDto3");
    return c;
}

// Both limits are included and the comparison is by text, not by number. A blank upper limit does
// not mean "no limit": it lets through only an empty code.
bool entre(const QString& valor, const QString& desde, const QString& hasta) {
    return dao::compareText(valor, desde) >= 0 && dao::compareText(valor, hasta) <= 0;
}

// The headers of the run, in template and customer order.
QList<CabeceraPlan> cabecerasDe(const OpcionesPlantilla& o) {
    QList<CabeceraPlan> lista;
    // The query reads all the headers and the limits are applied below in code, with the text
    // comparison of `entre`. IdPC settles the order when a template and customer pair is repeated;
    // each repeated row yields a document of its own.
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT PCCod, PCCli, PCCon FROM PlanCab ORDER BY PCCod, PCCli, IdPC"), {},
        dao::RecordsetType::Snapshot);
    const QString p1 = o.planti1.trimmed(), p2 = o.planti2.trimmed();
    const QString c1 = o.cliente1.trimmed(), c2 = o.cliente2.trimmed();
    for (; !q.eof(); q.moveNext()) {
        const QString cod = q["PCCod"].toString().trimmed();
        const QString cli = q["PCCli"].toString().trimmed();
        const QString con = q["PCCon"].toString().trimmed(); // a missing code counts as ""
        if (!entre(cod, p1, p2) || !entre(cli, c1, c2)) continue;
        // The control code must match exactly, letter case included, and has no range. Left blank
        // in the window, it selects only the headers that have no control code.
        if (con != o.control.trimmed()) continue;
        lista.append({cod, cli});
    }
    return lista;
}

// Every template's lines in line order, by upper-cased code.
QHash<QString, QList<LineaPlan>> lineasDePlantillas() {
    // Reads the lines of all templates in one query, whatever range was asked for, so a template
    // used by fifty customers is read once and not fifty times.
    QHash<QString, QList<LineaPlan>> mapa;
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT PLCod, PLTLin, PLAlm, PLRef, PLDes, PLCan, PLPre, PLDto, PLCom "
                       "FROM PlanLin ORDER BY IdPL"),
        {}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        LineaPlan l;
        l.PLCod = q["PLCod"].toString().trimmed();
        l.PLTLin = q["PLTLin"].toString().trimmed();
        l.PLAlm = q["PLAlm"].toString().trimmed();
        l.PLRef = q["PLRef"].toString().trimmed();
        l.PLDes = q["PLDes"].toString();
        l.PLCan = q["PLCan"].toDouble();
        l.PLPre = q["PLPre"].toDouble();
        l.PLDto = q["PLDto"].toDouble();
        l.PLCom = q["PLCom"].toDouble();
        // The key must be made just as generaPlantillas makes it for the lookup, trimmed and in
        // upper case. If only one side changed, a template would seem to have no lines and its
        // headers would yield neither document nor incident.
        mapa[l.PLCod.toUpper()].append(l);
    }
    return mapa;
}

// What one run shares between its documents.
struct Ejecucion {
    // Refers to the copy that generaPlantillas normalizes (series trimmed and in upper case), not
    // to the caller's options, so this structure must not outlive that function.
    const OpcionesPlantilla& o;
    engine::ContextoDocumento ctx;
    engine::ContextoContable contable;
    engine::ClaseEditor clase;
    // Identifier of the run, stored in LisDom of each incident row; listing and deleting find the
    // rows by it.
    QString ejecucion;
    EmpresaFactura empresa;
    // Only a starting value: generaPlantillas replaces it with what the series row says before the
    // first document.
    bool serieConIva = true;
    int incidencias = 0;
};

// Builds the Histo row of one template line for the customer of the header; false with the
// reason in `incidencia` when the line is refused.
bool GeneraLineaPlantilla(const Ejecucion& e, const CabeceraPlan& cab, const Cliente& c,
                          const QString& agente, const LineaPlan& pl,
                          engine::LineaDocumento& d, QString& incidencia,
                          std::optional<QString>& articuloIva) {
    // The checks run in a fixed order: article, warehouse row, stock, customer. They finish before
    // `d` is touched, so a refused line leaves nothing half filled. The first failure is the only
    // one reported: a line with an unknown article for an unknown customer is reported for the
    // article.
    const OpcionesPlantilla& o = e.o;
    // The incident texts are made only for a line refused.
    const auto inicio = [&] {
        return QStringLiteral("Plantilla: %1 Cliente: %2").arg(pl.PLCod, cab.PCCli);
    };
    const bool articulo = pl.PLTLin == QLatin1String("1");
    if (articulo) {
        dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
        if (!buscaIgual(art, "ArtCodKey", {pl.PLRef})) {
            incidencia = inicio() + QStringLiteral(" Articulo: ") + pl.PLRef +
                         QStringLiteral(" *** No existe el artículo ***");
            return false;
        }
        // The tax type the invoice's posting takes for the line (see LineaFactura::ArtIva).
        articuloIva = texto(art, "ArtIva");
        const auto almacen = [&] {
            return inicio() + QStringLiteral(" Almacen: ") + pl.PLAlm +
                   QStringLiteral(" Articulo: ") + pl.PLRef;
        };
        dao::Recordset& alm = tabla(ses().rsAlmacen, "Almacen");
        // Found among the rows the document holds in memory, or sought.
        engine::AcumuladosEnMemoria* m = engine::AcumuladosEnMemoria::activo();
        if (m ? !m->fila(alm, "AlmCodKey", pl.PLAlm, pl.PLRef)
              : !buscaIgual(alm, "AlmCodKey", {pl.PLAlm, pl.PLRef})) {
            incidencia = almacen() + QStringLiteral(" *** No existe el artículo ***");
            return false;
        }
        // Any result other than 0 refuses this line alone; the remaining lines of the template
        // still go into the document.
        if (engine::ControlStock(pl.PLTLin, pl.PLAlm, pl.PLRef, pl.PLCan, 0, {}, e.contable) != 0) {
            incidencia = almacen() + QStringLiteral(" *** No hay stock en almacen ***");
            return false;
        }
    }
    // Applies to every line type, and is repeated for each line: a template of four valid lines
    // for a customer who is not on file gives four incidents and no document.
    if (!c.existe) {
        incidencia = inicio() + QStringLiteral(" *** No existe el cliente ***");
        return false;
    }
    // `l` is the part of `d` that holds quantity, price and discount. The template's values go in
    // first and the steps below replace them in order: price, discount, commission, amount. Each
    // step takes the result of the ones before it, so they cannot be swapped.
    engine::LineaHisto& l = d.linea;
    l.HisTLin = pl.PLTLin;
    l.HisAlm = pl.PLAlm;
    l.HisRef = pl.PLRef;
    l.HisCan = pl.PLCan;
    l.HisPre = pl.PLPre;
    l.HisDto = pl.PLDto;
    l.HisMat.clear();
    d.HisDes = pl.PLDes;
    d.HisFec2 = o.fecha;
    d.HisApl.clear();
    if (articulo) {
        // With the customer's tariff chosen, only his own tariff counts: if he has none, the
        // template price stays and the run's tariff is not tried. The run's tariff is used when
        // the customer's is not chosen, a tariff was typed and price calculation is on. In the
        // remaining cases PLPre stands, so 12.50 in the template is 12.50 in the document.
        if (o.tarifaCliente && !c.CliTar.trimmed().isEmpty())
            l.HisPre = engine::PrecioLinea(l.HisTLin, c.CliTar, l.HisAlm, l.HisRef, c.CliCod,
                                           e.contable, pl.PLPre);
        else if (!o.tarifaCliente && !o.tarifa.trimmed().isEmpty() && o.calculaTarifa)
            l.HisPre = engine::PrecioLinea(l.HisTLin, o.tarifa, l.HisAlm, l.HisRef, c.CliCod,
                                           e.contable, pl.PLPre);
    }
    // Lines of type "3" keep the template's discount, and so does a line whose price and quantity
    // are both 0. Otherwise a calculated discount replaces PLDto, even when the result is 0.
    const bool textoLinea = l.HisTLin == QLatin1String("3");
    if (!textoLinea && (l.HisPre != 0 || l.HisCan != 0) && o.calculaDescuentos)
        l.HisDto = engine::DescuentoLinea(l.HisTLin, QStringLiteral("C"), c.CliCod, l.HisCan,
                                          l.HisPre, l.HisRef, e.contable);
    // Without an agent the commission is 0, even if the template line carries one. With an agent
    // it is calculated from the price and discount settled above, or copied from the template when
    // calculation is off.
    if (agente.isEmpty())
        d.HisCom = 0;
    else if (o.calculaComisiones)
        d.HisCom = engine::ComisionLinea(l.HisTLin, agente,
                                         o.tarifaCliente ? c.CliTar : o.tarifa, l.HisRef,
                                         l.HisCan, l.HisPre, l.HisDto);
    else
        d.HisCom = pl.PLCom;
    // Comes last because it needs the final price and discount; the template stores no amount of
    // its own.
    l.HisImp = engine::ImporteLinea(l.HisCan, l.HisPre, l.HisDto);
    return true;
}

// The agent of the documents of a customer: the customer's or the run's; with commissions
// proposed, one that does not exist leaves the lines without agent and commission.
QString agenteDe(const OpcionesPlantilla& o, const Cliente& c) {
    // The result goes to the header as well as to the lines. Take an agent "07" who is not on
    // file: with commission calculation on he is dropped and the commission is 0; with it off he
    // is not looked up, "07" is stored and the template's commission is kept.
    QString agente = (o.agenteCliente ? c.CliAge : o.agente).trimmed();
    if (!agente.isEmpty() && o.calculaComisiones &&
        !buscaIgual(tabla(ses().rsAgentes, "Agentes"), "AgeCodKey", {agente}))
        agente.clear();
    return agente;
}

// Builds the header from the customer and the choices of the run, but without a number.
// generaDocumento sets the number of a delivery note, and storing the first line draws that of an
// invoice.
engine::CabeceraDocumento cabeceraDe(const Ejecucion& e, const CabeceraPlan& p, const Cliente& c,
                                     const QString& agente) {
    const OpcionesPlantilla& o = e.o;
    engine::CabeceraDocumento cab;
    cab.CabTip = QStringLiteral("C");
    cab.CabDef = o.facturas ? QStringLiteral("F") : QStringLiteral("A");
    // An invoice is born in state "Z", the mark of a document already invoiced; a delivery note
    // starts in "A". facturaDe looks for that "Z" on the stored lines to know there is nothing
    // left to mark.
    cab.CabEst = o.facturas ? QStringLiteral("Z") : QStringLiteral("A");
    cab.CabPer = c.existe ? c.CliCod : p.PCCli;
    cab.CabSer = o.serie;
    cab.CabAge = agente;
    cab.CabTar = o.tarifaCliente ? c.CliTar : o.tarifa;
    cab.CabPag = o.pagoCliente ? c.CliPag : o.pago;
    // The names do not line up: CliDto2 feeds CabDEsp and CliDto3 feeds CabDto2. facturaDe passes
    // the two on under their header names, so exchanging them here would also change what the
    // invoice posts.
    cab.CabDEsp = c.CliDto2;
    cab.CabDto2 = c.CliDto3;
    cab.CabRet = o.retencion.trimmed();
    cab.CabFec = o.fecha;
    cab.CabPre = o.fecha;
    return cab;
}

// The invoice posting of a stored template invoice: a direct invoice, posted as not yet
// passed to accounting.
engine::FacturaAContabilizar facturaDe(const Ejecucion& e, const engine::CabeceraDocumento& cab,
                                       const Cliente& c,
                                       const QList<engine::LineaDocumento>& lineas,
                                       const QList<std::optional<QString>>& ivasArticulo) {
    // Must be called after the lines are stored: the number is drawn with the first of them, and
    // before that CabNum is still empty. The 0 is the portfolio flag for "not yet passed to
    // accounting".
    engine::FacturaAContabilizar f =
        FacturaDeCliente(QStringLiteral("PFACDIR"), cab.CabSer, cab.CabNum, cab.CabFec, c,
                         cab.CabPag, e.empresa, e.serieConIva, 0, {});
    f.cabecera.retencion = cab.CabRet;
    f.CabAge = cab.CabAge;
    f.CabDEsp = cab.CabDEsp;
    f.CabDto2 = cab.CabDto2;
    // `lineas` and `ivasArticulo` run in parallel: position i of one belongs to position i of the
    // other. generaDocumento keeps them level by adding to both only once a line is stored.
    for (qsizetype i = 0; i < lineas.size(); ++i) {
        f.lineas << LineaFacturaDe(lineas[i]);
        engine::LineaFactura& lf = f.lineas.last();
        if (lf.linea.esArticulo()) lf.ArtIva = ivasArticulo.value(i);
        // A line this document has just stored already carries the invoice's state and
        // number: the posting has nothing to mark on it (it would seek, lock and rewrite the
        // row with the very same values).
        if (lf.linea.HisEst == QLatin1String("Z") && lineas[i].HisDoc3 == cab.CabNum)
            lf.linea.IdHis = 0;
    }
    return f;
}

// Runs in a transaction of its own, after the document's has ended. Written inside the document's
// transaction, the incidents would be rolled back along with the refused document they explain.
void escribeIncidencias(Ejecucion& e, const QStringList& textos) {
    if (textos.isEmpty()) return;
    // The name is read from the company row only when the recordset is open and stands on a row;
    // otherwise the session's copy is used. It reaches the incident rows of delivery note runs,
    // while invoice runs leave LisNom empty.
    const QString empresa = ses().rsEmpresas.isOpen() && !ses().rsEmpresas.eof() &&
                                    !ses().rsEmpresas.bof()
                                ? texto(ses().rsEmpresas, "EmpNom")
                                : ses().NombreEmpresa;
    engine::Contabilizacion::ejecuta([&] {
        dao::Recordset& rs = tabla(ses().rsLisErr, "LisErr");
        // The three text columns hold 150 characters in all: an incident of 120 is split into 50,
        // 50 and 20. IncidenciasEjecucion joins the pieces again in the same order.
        for (const QString& t : textos)
            // LisTex holds 50 characters: the rest of a long incident goes on in LisPob and
            // LisPro, which the incident listing prints after it.
            db::AnadeFila(rs, {{QStringLiteral("LisUsu"), ses().UsuarioActual},
                               {QStringLiteral("LisEmp"), ses().EmpresaActual},
                               {QStringLiteral("LisNom"), e.o.facturas ? QString() : empresa},
                               {QStringLiteral("LisCif"), QString::fromLatin1(kMarcaIncidencia)},
                               {QStringLiteral("LisDom"), e.ejecucion},
                               {QStringLiteral("LisTex"), t.left(50)},
                               {QStringLiteral("LisPob"), t.mid(50, 50)},
                               {QStringLiteral("LisPro"), t.mid(100, 50)},
                               {QStringLiteral("LisMar"), false}});
    });
    // Counts incident texts, not documents: one template with three refused lines adds three.
    e.incidencias += textos.size();
}

// A blocked customer's document: its transaction leaves nothing.
struct ClienteBloqueado {};

// One header: the whole document in one transaction, or nothing.
void generaDocumento(Ejecucion& e, const CabeceraPlan& p, const QList<LineaPlan>& plantilla,
                     ResultadoPlantillas& r) {
    // These live outside the transaction because they are needed after it ends: the handlers read
    // the customer, and the incidents gathered before a refusal are still written.
    Cliente c;
    QString agente;
    QStringList incidencias;
    QString numeroHecho;
    QString motivo;
    try {
        // There are two ways of failing. A false result is taken as the user's cancel and stops
        // the whole run, while an exception drops this document only and the run goes on with the
        // next header.
        const bool hecho = engine::Contabilizacion::ejecuta([&] {
            // A run started again after a lock starts from the template as it stands.
            incidencias.clear();
            // The customer's discount bands and special prices are read once for the lines.
            engine::LecturasDescuento lecturasDescuento;
            // The customer is read in the document's transaction: the lines' postings take
            // that very read of its row (see below) instead of seeking it again.
            c = leeCliente(p.PCCli);
            // Thrown before a number is sought or a line is looked at. The handler still finds the
            // customer's code and blocking note in `c`, which was filled just above.
            if (c.existe && c.bloqueado) throw ClienteBloqueado{};
            agente = c.existe ? agenteDe(e.o, c) : QString();
            // Built inside the transaction body, so a new attempt starts from a clean header and
            // does not carry over a number given to the one before.
            engine::CabeceraDocumento cab = cabeceraDe(e, p, c, agente);
            if (!e.o.facturas) {
                // Under the series lock of this transaction: no other writer can take it.
                const QString n = SiguienteAlbaranPlantilla(e.o.serie);
                if (n.isEmpty()) throw SinDocumento{};
                // A series whose next number comes out below 1 starts at 1, so a result of 0
                // becomes a formatted 1; any other number is used just as it comes.
                cab.CabNum = engine::ValorNumero(n) < 1 ? engine::FormateaNumero(1) : n;
            }
            // The document's transaction holds what it writes until it ends: the rows its
            // lines post into (stock, customer, series, zone, families) and its header's
            // total are read once, take every line in memory and are written once, each
            // under its lock, before the invoice is posted.
            std::optional<engine::AcumuladosEnMemoria> enMemoria;
            // If rows are already being held in memory further out, that holder keeps them:
            // `enMemoria` stays empty, and the steps that depend on it, writing included, are
            // skipped here.
            if (!engine::AcumuladosEnMemoria::activo()) enMemoria.emplace();
            if (enMemoria && c.existe) {
                dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
                // Still on the row read above (nothing since has sought another customer).
                if (cli.hasCurrent() && dao::compareText(texto(cli, "CliCod"), c.CliCod) == 0)
                    enMemoria->actual(cli, "CliCodKey", {c.CliCod});
            }
            // The lines find their warehouse rows one by one: the row a line has posted is
            // written when the next line's row is sought, while the recordset still stands
            // on it (a row found again later is written again at the end).
            if (enMemoria) enMemoria->escribeAlDejar(tabla(ses().rsAlmacen, "Almacen"));
            QList<engine::LineaDocumento> guardadas;
            QList<std::optional<QString>> ivasArticulo; // of each line kept
            for (const LineaPlan& pl : plantilla) {
                engine::LineaDocumento d;
                QString incidencia;
                std::optional<QString> articuloIva;
                // A refused line does not stop the document: with one bad line out of five, the
                // other four are stored and the fifth is reported.
                if (!GeneraLineaPlantilla(e, p, c, agente, pl, d, incidencia, articuloIva)) {
                    incidencias << incidencia;
                    continue;
                }
                // The first line stores the header (and draws an invoice's number); each line
                // is posted and moves the header's total and packages.
                if (engine::GrabaLineaDocumento(e.ctx, cab, d, 0, e.clase) !=
                    engine::ResultadoLinea::Grabada)
                    throw SinDocumento{QStringLiteral("Plantilla: %1 Cliente: %2 *** Documento no "
                                                      "generado ***")
                                           .arg(p.PCCod, p.PCCli)};
                // Saved after GrabaLineaDocumento, so the copy holds whatever storing put into the
                // line; facturaDe checks its state and number. Refused lines are in neither list.
                guardadas << d;
                ivasArticulo << articuloIva;
            }
            // Nothing stored: the transaction gives back anything drawn for the document.
            if (guardadas.isEmpty()) throw SinDocumento{};
            if (e.o.facturas) {
                // The invoice's posting nets each line of included VAT from the warehouse
                // rows its lines already hold in memory, so they are written after it. It
                // writes none of the fields the lines posted (risk and counters it writes
                // itself), so each row still takes only the lines' changes.
                const engine::ResultadoFactura rf = engine::ContabilizaFactura(facturaDe(e, cab, c, guardadas, ivasArticulo));
                // A failed posting throws, which undoes the lines already stored and the number
                // drawn for them. The incidents of lines refused earlier are kept and reported
                // along with this reason.
                if (!rf.contabilizada)
                    throw SinDocumento{QStringLiteral("Plantilla: %1 Cliente: %2 *** %3")
                                           .arg(p.PCCod, p.PCCli, rf.error.trimmed())};
            }
            // The order matters here: the VAT question has to be asked while the rows are still in
            // memory, the rows written next, and the totals calculated after that, with this
            // holder gone.
            if (enMemoria) {
                // The invoice's totals below ask each article line's warehouse row whether it
                // keeps VAT-included prices: answered now from the rows in memory, kept for
                // this document's run, instead of each row being read whole once more.
                if (e.o.facturas) {
                    const dao::Recordset& alm = tabla(ses().rsAlmacen, "Almacen");
                    for (const engine::LineaDocumento& d : guardadas)
                        if (d.linea.esArticulo() &&
                            enMemoria->tenida(alm, "AlmCodKey", {d.linea.HisAlm, d.linea.HisRef}))
                            engine::AlmacenConIva(d.linea.HisAlm, d.linea.HisRef);
                }
                enMemoria->escribe();
                enMemoria.reset();
            }
            if (e.o.facturas) {
                // The totals get a copy of the context, so nothing they may leave in it reaches
                // the next document through `e.ctx`.
                engine::ContextoDocumento ctx = e.ctx;
                ctx.clase = QStringLiteral("F");
                engine::CalculaTotalesDocumento(ctx, cab, false);
            }
            // Set as the last step, so the number is listed in the result only when the whole body
            // has run and the transaction has gone through.
            numeroHecho = cab.CabNum;
        });
        if (!hecho) r.cancelada = true;
        if (hecho && !numeroHecho.isEmpty()) r.documentos << numeroHecho;
    } catch (const ClienteBloqueado&) {
        // The user is told on the spot and no incident row is written. There is none to lose,
        // since the customer is checked before the first line. The run goes on with the next
        // header.
        engine::avisos().mensaje(QStringLiteral("CLIENTE ") + c.CliCod + QStringLiteral(" BLOQUEADO ") +
                                     c.CliBloObs +
                                     (e.o.facturas ? QStringLiteral(" NO SE GENERARAN SUS FACTURAS")
                                                   : QStringLiteral(" NO SE GENERARAN SUS ALBARANES")),
                                 engine::Estilo::Critico);
        return;
    } catch (const SinDocumento& s) {
        if (!s.motivo.isEmpty()) motivo = s.motivo;
    } catch (const engine::Rechazo& x) {
        motivo = QStringLiteral("Plantilla: %1 Cliente: %2 *** %3").arg(p.PCCod, p.PCCli, x.texto());
    }
    // The reason for dropping the document goes after the incidents of its lines, so the listing
    // shows first which lines failed and then what became of the document.
    if (!motivo.isEmpty()) incidencias << motivo;
    escribeIncidencias(e, incidencias);
}

// The body shared by both kinds of run. It sets up the session and the contexts, reads headers and
// lines, and makes the documents one after another. Documents already finished stay stored if a
// later one is refused or the user cancels.
ResultadoPlantillas generaPlantillas(const OpcionesPlantilla& entrada,
                                     const std::function<void(int, int)>& progreso) {
    OpcionesPlantilla o = entrada;
    o.serie = o.serie.trimmed().toUpper();
    ResultadoPlantillas r;
    // A fresh identifier for each run keeps its incidents apart from those of other runs, even
    // when the same user starts them.
    r.ejecucion = QUuid::createUuid().toString(QUuid::WithoutBraces);
    db::Sesion& s = ses();
    const QString programaAntes = s.ProgramaActivo;
    s.ProgramaActivo = o.facturas ? QStringLiteral("PFACDIR") : QStringLiteral("PPLANTI");
    // Puts the session's active program back however the function ends, exceptions included. After
    // an invoice run it is left as "PPLANTI"; after a delivery note run it returns to the value
    // found on entry.
    struct Restaura {
        QString& destino;
        QString valor;
        ~Restaura() { destino = valor; }
    } restaura{s.ProgramaActivo, o.facturas ? QStringLiteral("PPLANTI") : programaAntes};

    // The values are given by position, so they must follow the order of the fields in Ejecucion.
    // The contexts are taken after the active program has been changed, and are adjusted below for
    // the kind of document.
    Ejecucion e{o, engine::ContextoDocumento::actual(), engine::ContextoContable::actual(), {},
                r.ejecucion, EmpresaFactura::actual(), true, 0};
    e.ctx.programa = s.ProgramaActivo;
    e.ctx.tipo = QStringLiteral("C");
    e.ctx.clase = o.facturas ? QStringLiteral("F") : QStringLiteral("A");
    e.ctx.serie = o.serie;
    e.ctx.tipoTercero = QStringLiteral("C");
    e.contable.programa = s.ProgramaActivo;
    e.contable.modoRiesgo = -1;
    // The line class has to agree with the document class set above: "FAC" goes with "F" and "ALB"
    // with "A".
    e.clase.HisLin = o.facturas ? QStringLiteral("FAC") : QStringLiteral("ALB");
    e.clase.HisTMov = QStringLiteral("SF");
    // An invoice's counter moves with its number; a delivery note's with its header.
    e.clase.palabra = o.facturas ? QStringLiteral("FAC") : QStringLiteral("ALB");
    e.clase.bultosAlPar = true;
    e.clase.numeroDeFactura = o.facturas;
    e.clase.facturaEnLinea = o.facturas;
    dao::Recordset& series = tabla(s.rsSeries, "Series");
    // A series that is not on file counts as one without VAT, as does any SerIva other than 1.
    e.serieConIva = buscaIgual(series, "SerCodKey", {o.serie}) && numero(series, "SerIva") == 1;

    // The user's print rows are cleared once for the run and not for each document, so that at the
    // end they cover all of its invoices and can be printed together.
    if (o.facturas)
        engine::baseEmpresa().execute(QStringLiteral("DELETE * FROM CabAux WHERE AuxUsu = ?"),
                                      {s.UsuarioActual});
    // Headers and lines are read in full before the first document, so templates edited while the
    // run is working do not alter it halfway.
    const QList<CabeceraPlan> cabeceras = cabecerasDe(o);
    const QHash<QString, QList<LineaPlan>> lineas = lineasDePlantillas();
    // The invoices' postings keep their views of the movements and the register from one
    // document to the next.
    const engine::VistasDelRegistro vistas;
    // An invoice's print totals read its lines by a statement kept prepared from one invoice to
    // the next (each invoice is a transaction of its own).
    std::optional<engine::ConsultasDeTotales> consultasTotales;
    if (o.facturas) consultasTotales.emplace();
    for (int i = 0; i < cabeceras.size(); ++i) {
        if (progreso) progreso(i, cabeceras.size());
        const CabeceraPlan& p = cabeceras[i];
        // A header whose template has no lines gets an empty list. The document is then dropped
        // without an incident and uses up no number.
        generaDocumento(e, p, lineas.value(p.PCCod.toUpper()), r);
        if (r.cancelada) break;
    }
    // Reports completion even after a cancel. With no headers selected the call is (0, 0), so the
    // receiver must cope with a total of zero.
    if (progreso) progreso(cabeceras.size(), cabeceras.size());
    r.incidencias = e.incidencias;
    return r;
}

} // namespace

// ------------------------------------------------------------------------- series lock

BloqueoSerie::BloqueoSerie() = default;

// An exception leaving a destructor would end the program, so a failure while releasing is
// swallowed here. Callers who want to see it call libera themselves.
BloqueoSerie::~BloqueoSerie() {
    try {
        libera();
    } catch (...) {
    }
}

// The lock is an edit left open on the series row: it lasts as long as `m_rs` lives and nothing is
// written. A series held from before is released first, so one object holds at most one, and after
// any failure it holds none.
BloqueoSerie::Resultado BloqueoSerie::toma(const QString& serie) {
    libera();
    const QString codigo = serie.trimmed().toUpper();
    for (;;) {
        try {
            // Opens a recordset of its own instead of using the session's, whose searches would
            // move off the locked row.
            auto rs = std::make_unique<dao::Recordset>(engine::baseEmpresa().openTable(QStringLiteral("Series")));
            if (!buscaIgual(*rs, "SerCodKey", {codigo})) {
                engine::avisos().mensaje(
                    QStringLiteral("Registro de series ha sido suprimido por otro usuario"),
                    engine::Estilo::Exclamacion);
                return Resultado::NoExiste;
            }
            // Must come before edit(): with this setting DAO locks the row as soon as editing
            // begins. Otherwise the lock would come only with the update, which is never made
            // here.
            rs->setLockEdits(true);
            rs->edit();
            // Handed to the member only once edit() has succeeded. If it throws, the local
            // recordset is destroyed and tomada() goes on answering false.
            m_rs = std::move(rs);
            m_serie = codigo;
            return Resultado::Tomada;
        } catch (const dao::DaoError& err) {
            // A row locked by someone else ends the attempt at once, and the user may try again
            // from the window. For other database errors the user chooses, and each retry goes
            // round the loop with a new recordset.
            if (err.number() == dao::err::RowLocked) {
                engine::avisos().mensaje(QString::fromUtf8(engine::kMensajeBloqueo),
                                         engine::Estilo::Exclamacion);
                return Resultado::Bloqueada;
            }
            QStringList lineas;
            for (const dao::ErrorItem& i : err.errors())
                lineas << QStringLiteral("Número de error: %1\r%2").arg(i.number).arg(i.description);
            if (!engine::avisos().reintentar(lineas.join(QStringLiteral("\r\r"))))
                return Resultado::Error;
        }
    }
}

// Drops the open edit unsaved, which gives up the lock, and then closes the table. With nothing
// held it merely clears the code, so it can be called twice in a row.
void BloqueoSerie::libera() {
    if (m_rs) {
        if (m_rs->editMode() != dao::EditMode::None) m_rs->cancelUpdate();
        m_rs->close();
        m_rs.reset();
    }
    m_serie.clear();
}

bool BloqueoSerie::tomada() const {
    return m_rs != nullptr;
}

// ------------------------------------------------------------------------- runs

ResultadoPlantillas GeneraAlbaranesPlantilla(const OpcionesPlantilla& o,
                                             const std::function<void(int, int)>& progreso) {
    // Works on a copy: the function called decides the kind of document, whatever `facturas` says
    // in the caller's options.
    OpcionesPlantilla a = o;
    a.facturas = false;
    return generaPlantillas(a, progreso);
}

ResultadoPlantillas GeneraFacturasPlantilla(const OpcionesPlantilla& o,
                                            const std::function<void(int, int)>& progreso) {
    OpcionesPlantilla f = o;
    f.facturas = true;
    return generaPlantillas(f, progreso);
}

// Fills in only the side, the class and the series of the context, which is what marks out the
// delivery notes of one series. generaDocumento treats an empty answer as "no document".
QString SiguienteAlbaranPlantilla(const QString& serie) {
    engine::ContextoDocumento ctx;
    ctx.tipo = QStringLiteral("C");
    ctx.clase = QStringLiteral("A");
    ctx.serie = serie.trimmed().toUpper();
    return engine::SiguienteNumero(ctx);
}

// The result of the search is not looked at separately: the number starts empty and is returned as
// the search leaves it.
QString FacturaLibrePlantilla(const QString& tipo, const QString& serie, const QString& cliente) {
    QString numero;
    engine::NumeroFacturaLibre(QStringLiteral("PFACDIR"), tipo, serie, cliente, numero);
    return numero;
}

// Reads only the current user's rows for that run and returns them in the order written. It has to
// be called before BorraIncidencias, which removes them.
QStringList IncidenciasEjecucion(const QString& ejecucion) {
    QStringList textos;
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT LisTex, LisPob, LisPro FROM LisErr WHERE LisUsu = ? AND LisCif = ? "
                       "AND LisDom = ? ORDER BY idLis"),
        {ses().UsuarioActual, QString::fromLatin1(kMarcaIncidencia), ejecucion},
        dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        textos << q["LisTex"].toString() + q["LisPob"].toString() + q["LisPro"].toString();
    return textos;
}

// Selects for the report the same rows that IncidenciasEjecucion reads. The three values are
// replaced in a single arg call, so a "%2" inside a user name is not mistaken for a placeholder.
QString FormulaIncidencias(const QString& usuario, const QString& ejecucion) {
    const QString u = report::formulaLiteral(usuario);
    return QStringLiteral("{LisErr.LisUsu} in %1 to %1 and {LisErr.LisCif} = %2 and "
                          "{LisErr.LisDom} = %3")
        .arg(u, report::formulaLiteral(QString::fromLatin1(kMarcaIncidencia)),
             report::formulaLiteral(ejecucion));
}

void BorraIncidencias(const QString& ejecucion) {
    // Without this test an empty identifier would delete the marked rows whose LisDom is empty,
    // which belong to no particular run.
    if (ejecucion.isEmpty()) return;
    engine::Contabilizacion::ejecuta([&] {
        engine::baseEmpresa().execute(
            QStringLiteral("DELETE * FROM LisErr WHERE LisCif = ? AND LisDom = ?"),
            {QString::fromLatin1(kMarcaIncidencia), ejecucion});
    });
}

} // namespace sales

// ------------------------------------------------------------------------- run tab

namespace sales {

namespace {

// The tab creates its controls but reads, fills and focuses them by name through the window, which
// also routes their key and click events. The names given in the constructor must therefore match
// those used in conecta and opciones.
class PestanaGeneracion : public QWidget {
public:
    explicit PestanaGeneracion(forms::FormBase* v);
    void libera() { m_serie.libera(); }

private:
    void conecta();
    void codigoNombre(const char* caja, reports::ValidadorCodigo valida, const char* nombre);
    void codigoRango(const char* caja, const char* etiqueta, const char* indice, const char* tabla);
    void serieIntro();
    void modo();
    void tablaRetenciones();
    void eligeRetencion(int fila);
    void ejecuta();
    void sal();
    void aPrimeraPestana();
    OpcionesPlantilla opciones() const;

    forms::FormBase* m_v;
    // Taken when Enter is pressed in the series field, or at the latest when the run starts. It is
    // released after the run, on leaving the tab, on closing the window or when the tab is
    // destroyed.
    BloqueoSerie m_serie;
    QTableWidget* m_rete = nullptr;
};

PestanaGeneracion::PestanaGeneracion(forms::FormBase* v) : m_v(v) {
    setObjectName(QStringLiteral("PestanaGeneracion"));
    auto* raiz = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    int fila = 0;
    const auto etiqueta = [](const char* t) { return forms::label(QString(), QString::fromUtf8(t)); };
    const auto caja = [](const char* n, int ancho) {
        QLineEdit* c = forms::textBox(QString::fromLatin1(n), ancho);
        // Eleven pixels per character with a minimum of 48: a field of 6 is 66 wide, while one of
        // 2 would be 22 and gets 48.
        c->setFixedWidth(std::max(48, ancho * 11));
        return c;
    };
    const auto busca = [](const char* n, const char* tip) {
        return forms::pictureButton(QString::fromLatin1(n), QString::fromUtf8(tip));
    };
    // `fila` is raised by the `fila++` in the last widget of each row. A widget added to a row has
    // to go before that one, or it lands a row lower.
    g->addWidget(etiqueta("Desde Plantilla"), fila, 0);
    g->addWidget(caja("Planti1", 6), fila, 1);
    g->addWidget(busca("BuscaPla2", "Acceso a Nombres de Plantilla"), fila, 2);
    g->addWidget(etiqueta("Hasta Plantilla"), fila, 4);
    g->addWidget(caja("Planti2", 6), fila++, 5);
    for (int i = 1; i <= 2; ++i) {
        g->addWidget(etiqueta(i == 1 ? "Desde Cliente" : "Hasta Cliente"), fila, 0);
        g->addWidget(caja(i == 1 ? "Cliente1" : "Cliente2", 10), fila, 1);
        g->addWidget(forms::label(QStringLiteral("NomCli%1").arg(i)), fila++, 2, 1, 5);
    }
    g->addWidget(etiqueta("Codigo de Control"), fila, 0);
    g->addWidget(caja("Control1", 2), fila, 1);
    g->addWidget(etiqueta("Serie "), fila, 4);
    auto* serieFila = new QHBoxLayout;
    serieFila->addWidget(caja("SeriePan", 2));
    serieFila->addWidget(busca("BuscaSer", "Acceso a Series"));
    serieFila->addStretch(1);
    g->addLayout(serieFila, fila++, 5);
    g->addWidget(etiqueta("Codigo de Tarífa"), fila, 0);
    g->addWidget(caja("Tarifa1", 6), fila, 1);
    g->addWidget(busca("BuscaTar", "Acceso a Tarifas"), fila, 2);
    g->addWidget(etiqueta("Fecha"), fila, 4);
    auto* fecha = forms::dateBox(QStringLiteral("Fecha"));
    fecha->setFixedWidth(90);
    g->addWidget(fecha, fila++, 5);
    g->addWidget(etiqueta("Código de Agente"), fila, 0);
    g->addWidget(caja("Agente1", 6), fila, 1);
    g->addWidget(busca("BuscaAge", "Acceso a Agentes"), fila, 2);
    g->addWidget(etiqueta("% RETENCION"), fila, 4);
    auto* reteFila = new QHBoxLayout;
    auto* retePor = caja("RetePor", 8);
    forms::setSoloMostrar(retePor);
    reteFila->addWidget(retePor);
    reteFila->addWidget(busca("TablaRet", "Tabla de Retenciones"));
    // Holds the code of the chosen withholding, while the visible RetePor shows only its
    // percentage. The user sees the rate, but the code is what goes to the document.
    auto* cabRet = forms::textBox(QStringLiteral("CabRet"), 6);
    cabRet->setVisible(false);
    reteFila->addWidget(cabRet);
    reteFila->addStretch(1);
    g->addLayout(reteFila, fila++, 5);
    g->addWidget(etiqueta("Forma de Pago"), fila, 0);
    g->addWidget(caja("Pago1", 6), fila, 1);
    g->addWidget(busca("BuscaPag", "Acceso a Formas de Pago"), fila++, 2);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(6, 1);
    raiz->addLayout(g);

    m_rete = new QTableWidget(0, 5);
    m_rete->setObjectName(QStringLiteral("dbgRete"));
    m_rete->setHorizontalHeaderLabels({QStringLiteral("Codigo"), QStringLiteral("% Retención"),
                                       QStringLiteral("Definición"), QStringLiteral("Cuenta Ingresos"),
                                       QStringLiteral("Cuenta Retención")});
    m_rete->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rete->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rete->setMaximumHeight(110);
    m_rete->setVisible(false);
    raiz->addWidget(m_rete);

    auto* medio = new QHBoxLayout;
    auto* checks = forms::frame(QStringLiteral("frmOpciones"), QStringLiteral("Opciones"));
    auto* cg = new QGridLayout(checks);
    const char* const textos[] = {"Calcular Tarífa de &Precios", "Calcular &Descuentos",
                                  "Calcular &Comisiones", "Asignar &Tarifa del Fichero de Clientes",
                                  "Asignar &Agente del Fichero de Clientes",
                                  "Asignar F.Pa&go del Fichero de Clientes"};
    // Fills the grid by columns, three to each: Check5 (i = 4) goes to row 1, column 1. The order
    // of the texts fixes which number each option gets, and opciones reads them by that number.
    for (int i = 0; i < 6; ++i)
        cg->addWidget(forms::checkBox(QStringLiteral("Check%1").arg(i + 1), QString::fromUtf8(textos[i])),
                      i % 3, i / 3);
    medio->addWidget(checks, 3);
    auto* tipo = forms::frameOpciones(QStringLiteral("frmTipo"), QStringLiteral("Documentos"),
                                      QList<forms::Opcion>{{QStringLiteral("Option1"), QStringLiteral("Generar &Albaranes")},
                                                           {QStringLiteral("Option2"), QStringLiteral("Generar &Facturas")}});
    medio->addWidget(tipo, 1);
    raiz->addLayout(medio);

    auto* bajo = new QHBoxLayout;
    auto* impresion = new QVBoxLayout;
    impresion->addWidget(forms::checkBox(QStringLiteral("Check7"), QStringLiteral("Imprimir &Listado de Incidencias ")));
    impresion->addWidget(forms::checkBox(QStringLiteral("Check8"), QStringLiteral("Imprimir documentos de &Facturas ")));
    auto* impresora = new QHBoxLayout;
    impresora->addWidget(forms::label(QStringLiteral("Impresora")), 1);
    impresora->addWidget(forms::label(QStringLiteral("Puerto")));
    impresora->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("Configurar")));
    impresion->addLayout(impresora);
    bajo->addLayout(impresion, 2);
    auto* modelo = forms::frame(QStringLiteral("frmModelo"), QStringLiteral("Modelo de Impresión"));
    auto* mv = new QVBoxLayout(modelo);
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(64);
    mv->addWidget(lista);
    bajo->addWidget(modelo, 1);
    auto* botones = new QVBoxLayout;
    auto* ok = forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("&Aceptar"));
    ok->setToolTip(QStringLiteral("Generar los Albaranes Automáticos"));
    auto* salir = forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir"));
    salir->setToolTip(QStringLiteral("Salir del Proceso"));
    botones->addWidget(ok);
    botones->addWidget(salir);
    bajo->addLayout(botones);
    raiz->addLayout(bajo);
    auto* progreso = forms::progressBar(QStringLiteral("Progreso"));
    progreso->setVisible(false);
    raiz->addWidget(progreso);
    raiz->addStretch(1);

    // The window fills the ranges, the date and the model list when it opens; the rest here.
    for (int i = 1; i <= 7; ++i)
        findChild<QCheckBox*>(QStringLiteral("Check%1").arg(i))->setChecked(true);
    // findChild works from here on because the layouts, and with them the controls, already hang
    // from this widget.
    findChild<QRadioButton*>(QStringLiteral("Option1"))->setChecked(true);
    auto* check8 = findChild<QCheckBox*>(QStringLiteral("Check8"));
    check8->setChecked(false);
    // The tab opens in delivery note mode, so printing invoices, the model list and the printer
    // button start disabled; modo and the click on Check8 enable them.
    check8->setEnabled(false);
    lista->setEnabled(false);
    findChild<QPushButton*>(QStringLiteral("Configurar"))->setEnabled(false);
    findChild<QLabel*>(QStringLiteral("Impresora"))->setText(reports::impresoraActual());
    findChild<QLabel*>(QStringLiteral("Puerto"))->setText(reports::puertoImpresora());
    // Comes last, once the starting values are set, so setting them does not set off the handlers;
    // modo, for one, would move the focus.
    conecta();
}

// For fields that accept only existing codes. Enter validates and moves on; "?" goes to the same
// validator with its own key code. An unknown code empties the field and keeps the focus there.
// `nombre` may be null when the window has no label for the name.
void PestanaGeneracion::codigoNombre(const char* caja, reports::ValidadorCodigo valida,
                                     const char* nombre) {
    const QString c = QString::fromLatin1(caja);
    m_v->onKeyPress(c, [this, c, valida, nombre](forms::Evento& e) {
        if (!e.esEnter() && e.caracter != QChar(u'?')) return;
        int tecla = e.esEnter() ? 13 : 63;
        e.descartar();
        e.detener();
        QString codigo = m_v->texto(c), nom;
        bool encontrado = false;
        valida(tecla, codigo, nom, encontrado);
        if (!encontrado) {
            m_v->setTexto(c, QString());
            m_v->foco(c);
            return;
        }
        m_v->setTexto(c, codigo);
        if (nombre) m_v->setTexto(QString::fromLatin1(nombre), nom);
        m_v->siguienteCampo();
    });
}

// More tolerant than codigoNombre: a code that is not found is left as typed and the focus still
// moves on, and an empty field is accepted. "?" opens the lookup and stays in the field, so the
// choice can be seen before pressing Enter.
void PestanaGeneracion::codigoRango(const char* caja, const char* etiqueta, const char* indice,
                                    const char* tabla) {
    const QString c = QString::fromLatin1(caja);
    m_v->onKeyPress(c, [this, c, etiqueta, indice, tabla](forms::Evento& e) {
        if (e.caracter == QChar(u'?')) {
            e.descartar();
            e.detener();
            // Emptied before the lookup, so that closing it without choosing does not bring in a
            // code picked earlier in another window.
            db::sesion().CodigoElegido.clear();
            shell::ConsultaCodigo(QString::fromLatin1(indice), m_v->texto(c).trimmed(), QString(),
                                  QString::fromLatin1(tabla), true);
            if (!db::sesion().CodigoElegido.isEmpty()) m_v->setTexto(c, db::sesion().CodigoElegido);
            m_v->foco(c);
            return;
        }
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        QString codigo = m_v->texto(c).trimmed(), nombre;
        if (!codigo.isEmpty()) {
            bool encontrado = false;
            reports::BuscaCodigoRango(codigo, nombre, encontrado, QString::fromLatin1(etiqueta));
            // The search receives the code by reference and may have changed it, so the text typed
            // is read again.
            if (!encontrado) codigo = m_v->texto(c).trimmed();
        }
        m_v->setTexto(c, codigo);
        m_v->siguienteCampo();
    });
}

void PestanaGeneracion::conecta() {
    for (const char* caja : {"Planti1", "Planti2"})
        m_v->onKeyPress(QString::fromLatin1(caja), [this, caja](forms::Evento& e) {
            teclaCodigoPlantilla(m_v, QString::fromLatin1(caja), QString(), e);
        });
    codigoRango("Pago1", "rsPag", "PagCodKey", "Pagos");
    codigoNombre("Cliente1", reports::ValidaCliente, "NomCli1");
    codigoNombre("Cliente2", reports::ValidaCliente, "NomCli2");
    codigoNombre("Agente1", reports::ValidaAgente, nullptr);
    codigoNombre("Tarifa1", reports::ValidaTarifa, nullptr);
    m_v->onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        // The event is stopped only when the date is not valid; with a valid one Enter follows its
        // usual course. The arrow keys are treated the same way in the next handler.
        if (!e.esEnter()) return;
        if (!shell::ValidaFecha(m_v->texto(QStringLiteral("Fecha"))).isValid()) {
            e.descartar();
            e.detener();
            m_v->foco(QStringLiteral("Fecha"));
        }
    });
    m_v->onKeyDown(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
        if (!shell::ValidaFecha(m_v->texto(QStringLiteral("Fecha"))).isValid()) {
            e.descartar();
            e.detener();
        }
    });
    m_v->onLostFocus(QStringLiteral("Fecha"), [this] {
        // The field also loses the focus when the tab is disabled for a run or hidden by another
        // one. Without the first two conditions it would try to take the focus back at those
        // moments.
        if (isEnabled() && isVisible() && !shell::LeeFecha(m_v->texto(QStringLiteral("Fecha"))).isValid())
            m_v->foco(QStringLiteral("Fecha"));
    });
    m_v->onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.caracter == QChar(u'?')) {
            e.descartar();
            e.detener();
            db::sesion().CodigoElegido.clear();
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"),
                                  m_v->texto(QStringLiteral("SeriePan")).trimmed().toUpper(), QString(),
                                  QStringLiteral("Series"), true);
            if (!db::sesion().CodigoElegido.isEmpty())
                m_v->setTexto(QStringLiteral("SeriePan"), db::sesion().CodigoElegido);
            m_v->foco(QStringLiteral("SeriePan"));
            return;
        }
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        serieIntro();
    });
    for (const char* o : {"Option1", "Option2"})
        m_v->onClick(QString::fromLatin1(o), [this] { modo(); });
    m_v->onClick(QStringLiteral("Check8"), [this] {
        const bool si = m_v->marcado(QStringLiteral("Check8"));
        m_v->habilita(QStringLiteral("File1"), si);
        m_v->habilita(QStringLiteral("Configurar"), si);
        if (si) {
            if (auto* l = findChild<forms::ListaFicheros*>(QStringLiteral("File1"))) l->refresca();
        } else {
            m_v->foco(QStringLiteral("cmnOK"));
        }
    });
    m_v->onClick(QStringLiteral("Configurar"), [this] {
        // The printer object lasts only for the dialog and just its name is kept; copies or page
        // ranges chosen there are lost. The labels are refreshed even after a cancel.
        QPrinter impresora;
        QPrintDialog dialogo(&impresora, this);
        if (dialogo.exec() == QDialog::Accepted) reports::setImpresoraActual(impresora.printerName());
        m_v->setTexto(QStringLiteral("Impresora"), reports::impresoraActual());
        m_v->setTexto(QStringLiteral("Puerto"), reports::puertoImpresora());
    });
    const auto abre = [this](const char* boton, const char* ventana, const char* caja) {
        m_v->onClick(QString::fromLatin1(boton), [this, ventana, caja] {
            if (forms::existeFormulario(QString::fromLatin1(ventana)))
                forms::abreFormulario(QString::fromLatin1(ventana), true);
            m_v->foco(QString::fromLatin1(caja));
        });
    };
    abre("BuscaPla2", "FichNom", "Planti1");
    abre("BuscaSer", "FSeries", "SeriePan");
    abre("BuscaTar", "FTarifa", "Tarifa1");
    abre("BuscaAge", "FAge", "Agente1");
    abre("BuscaPag", "FPagos", "Pago1");
    m_v->onClick(QStringLiteral("TablaRet"), [this] { tablaRetenciones(); });
    connect(m_rete, &QTableWidget::cellClicked, this, [this](int fila, int columna) {
        // The first three columns (code, percentage and definition) choose the withholding; a
        // click on either account column closes the table without changing anything.
        if (columna <= 2) {
            eligeRetencion(fila);
        } else {
            m_rete->setVisible(false);
            m_v->foco(QStringLiteral("Pago1"));
        }
    });
    // Any key in the grid closes it without a choice.
    m_v->onKeyDown(QStringLiteral("dbgRete"), [this](forms::Evento& e) {
        e.descartar();
        e.detener();
        m_rete->setVisible(false);
        m_v->foco(QStringLiteral("Pago1"));
    });
    m_v->onClick(QStringLiteral("cmnOK"), [this] { ejecuta(); });
    m_v->onKeyPress(QStringLiteral("cmnOK"), [this](forms::Evento& e) {
        if (e.caracter != QChar(27)) return;
        e.descartar();
        e.detener();
        sal();
    });
    m_v->onClick(QStringLiteral("cmnSalir"), [this] { sal(); });
}

// Takes the series as soon as it is entered, so a conflict shows up before the rest is filled in.
// The session's series and its VAT flag change only once the lock is held; if it is not, the focus
// stays in the field.
void PestanaGeneracion::serieIntro() {
    const QString serie = m_v->texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    m_v->setTexto(QStringLiteral("SeriePan"), serie);
    if (m_serie.toma(serie) != BloqueoSerie::Resultado::Tomada) {
        m_v->foco(QStringLiteral("SeriePan"));
        return;
    }
    db::Sesion& s = ses();
    s.SerieDocumento = serie;
    dao::Recordset& rs = tabla(s.rsSeries, "Series");
    s.SerieConIva = buscaIgual(rs, "SerCodKey", {serie}) && numero(rs, "SerIva") == 1;
    m_v->siguienteCampo();
}

// Switching to delivery notes also unticks the invoice printing, so it cannot stay on unseen.
// Switching to invoices enables only Check8; the model list and the printer button wait until it
// is ticked.
void PestanaGeneracion::modo() {
    const bool facturas = m_v->marcado(QStringLiteral("Option2"));
    m_v->habilita(QStringLiteral("Check8"), facturas);
    if (!facturas) {
        m_v->setMarcado(QStringLiteral("Check8"), false);
        m_v->habilita(QStringLiteral("File1"), false);
        m_v->habilita(QStringLiteral("Configurar"), false);
    }
    m_v->foco(QStringLiteral("Check7"));
}

// Works as a switch: a second click hides the table. The rows are read again at each opening, so
// changes made in the meantime show up.
void PestanaGeneracion::tablaRetenciones() {
    if (m_rete->isVisible()) {
        m_rete->setVisible(false);
        return;
    }
    m_rete->setRowCount(0);
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT ReteCod, RetePor, ReteNom, ReteCtaIng, ReteCtaRet FROM Rete WHERE "
                       "ReteCod <> '' ORDER BY ReteCod ASC"),
        {}, dao::RecordsetType::Snapshot);
    for (int f = 0; !q.eof(); q.moveNext(), ++f) {
        m_rete->insertRow(f);
        // The column number is also the position of the field in the SELECT. Column 1 is the
        // percentage and is formatted; column 0 has to remain the code, since eligeRetencion reads
        // it from there.
        for (int c = 0; c < 5; ++c)
            m_rete->setItem(f, c, new QTableWidgetItem(c == 1 ? vb::Format(q.value(c).toDouble(), QStringLiteral("#0.00"))
                                                              : q.value(c).toString()));
    }
    m_rete->clearSelection();
    m_rete->setVisible(true);
}

void PestanaGeneracion::eligeRetencion(int fila) {
    const QString codigo = m_rete->item(fila, 0) ? m_rete->item(fila, 0)->text() : QString();
    m_rete->setVisible(false);
    dao::Recordset& rs = tabla(ses().rsRete, "Rete");
    // The grid holds only a copy of the table, so the row is sought again by its code: it may have
    // been deleted since, and the percentage is taken from the row as it is now.
    if (codigo.isEmpty() || !buscaIgual(rs, "ReteCodKey", {codigo})) {
        vb::MsgBox(QStringLiteral("No existe esta linea. Probablemente ha sido suprimida por otro usuario"),
                   vb::vbExclamation);
    } else {
        m_v->setTexto(QStringLiteral("CabRet"), codigo);
        m_v->setTexto(QStringLiteral("RetePor"), vb::Format(numero(rs, "RetePor"), QStringLiteral("#0.00")));
    }
    m_v->foco(QStringLiteral("Pago1"));
}

OpcionesPlantilla PestanaGeneracion::opciones() const {
    OpcionesPlantilla o;
    o.planti1 = m_v->texto(QStringLiteral("Planti1"));
    o.planti2 = m_v->texto(QStringLiteral("Planti2"));
    o.cliente1 = m_v->texto(QStringLiteral("Cliente1"));
    o.cliente2 = m_v->texto(QStringLiteral("Cliente2"));
    o.control = m_v->texto(QStringLiteral("Control1"));
    o.tarifa = m_v->texto(QStringLiteral("Tarifa1")).trimmed();
    o.agente = m_v->texto(QStringLiteral("Agente1")).trimmed();
    o.pago = m_v->texto(QStringLiteral("Pago1")).trimmed();
    // The withholding applies only while a percentage is shown; with that field blank, the hidden
    // code is ignored.
    if (!m_v->texto(QStringLiteral("RetePor")).trimmed().isEmpty())
        o.retencion = m_v->texto(QStringLiteral("CabRet")).trimmed();
    // Normalized in the same way as in BloqueoSerie::toma. ejecuta compares the two codes, and a
    // difference in case or blanks would make it take a series it already holds.
    o.serie = m_v->texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    o.fecha = shell::LeeFecha(m_v->texto(QStringLiteral("Fecha")));
    o.facturas = m_v->marcado(QStringLiteral("Option2"));
    o.calculaTarifa = m_v->marcado(QStringLiteral("Check1"));
    o.calculaDescuentos = m_v->marcado(QStringLiteral("Check2"));
    o.calculaComisiones = m_v->marcado(QStringLiteral("Check3"));
    o.tarifaCliente = m_v->marcado(QStringLiteral("Check4"));
    o.agenteCliente = m_v->marcado(QStringLiteral("Check5"));
    o.pagoCliente = m_v->marcado(QStringLiteral("Check6"));
    return o;
}

// Runs the whole process in order: date, series lock, generation, release of the series, incident
// listing, deletion of the incidents, printing of the invoices and return to the first tab. A
// failure in either of the first two ends it before anything is generated.
void PestanaGeneracion::ejecuta() {
    for (const char* c : {"Cliente1", "Cliente2", "Planti1", "Planti2", "Control1"})
        m_v->setTexto(QString::fromLatin1(c), m_v->texto(QString::fromLatin1(c)).trimmed());
    const OpcionesPlantilla o = opciones();
    if (!o.fecha.isValid()) {
        shell::ValidaFecha(m_v->texto(QStringLiteral("Fecha")));
        m_v->foco(QStringLiteral("Fecha"));
        return;
    }
    // Keeps the lock if it is already on this series. If the series was changed without pressing
    // Enter, toma releases the old one and takes the one now in the field.
    if (!(m_serie.tomada() && m_serie.serie() == o.serie) &&
        m_serie.toma(o.serie) != BloqueoSerie::Resultado::Tomada) {
        m_v->foco(QStringLiteral("cmnOK"));
        return;
    }
    auto* barra = findChild<QProgressBar*>(QStringLiteral("Progreso"));
    barra->setValue(0);
    barra->setVisible(true);
    const auto progreso = [barra](int hecho, int total) {
        // At least 1, because a QProgressBar with both limits at 0 shows an endless busy bar,
        // which is what a run without headers would give.
        barra->setMaximum(std::max(1, total));
        barra->setValue(hecho);
        // Lets the bar repaint during the run, but leaves out the user's keys and clicks, which
        // could otherwise start something in the middle of a document.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    setEnabled(false);
    const ResultadoPlantillas r =
        o.facturas ? GeneraFacturasPlantilla(o, progreso) : GeneraAlbaranesPlantilla(o, progreso);
    setEnabled(true);
    barra->setVisible(false);
    // Released before the reports open, so the series does not stay locked while the user reads or
    // prints them.
    m_serie.libera();
    ses().SerieDocumento = o.serie;
    m_v->foco(QStringLiteral("cmnSalir"));
    db::Sesion& s = ses();
    if (m_v->marcado(QStringLiteral("Check7"))) {
        // The listing reads the rows while it opens; they stay until then.
        static reports::PeticionInforme incidencias;
        // The request is static because InformeActual keeps its address after this method returns.
        // Emptying it first prevents values from an earlier run being left in it.
        incidencias = {};
        incidencias.ArchivoInforme = s.CarpetaDatos + QStringLiteral("\\Reports\\LisErr.rpt");
        incidencias.ArchivoDatos = s.RutaBaseEmpresa;
        incidencias.TituloVentana = s.NombreEmpresa;
        incidencias.FormulaSeleccion = FormulaIncidencias(s.UsuarioActual, r.ejecucion);
        reports::InformeActual = &incidencias;
        m_v->setEnabled(false);
        reports::CRXI::muestra(true);
        m_v->setEnabled(true);
    }
    // Done whether or not the listing was asked for: the incident rows do not outlast the run, and
    // without the listing they are discarded unseen.
    BorraIncidencias(r.ejecucion);
    auto* lista = findChild<forms::ListaFicheros*>(QStringLiteral("File1"));
    // Needs an invoice run, the box ticked and a model chosen. The selection is by user alone,
    // which is enough because the run emptied that user's CabAux rows before its first invoice.
    if (o.facturas && m_v->marcado(QStringLiteral("Check8")) && lista && !lista->fichero().trimmed().isEmpty()) {
        static reports::PeticionInforme facturas;
        facturas = {};
        facturas.ArchivoInforme = s.CarpetaDatos + QStringLiteral("\\Modelos\\") + lista->fichero().trimmed();
        facturas.ArchivoDatos = s.RutaBaseEmpresa;
        facturas.TituloVentana = s.NombreEmpresa;
        facturas.FormulaSeleccion = QStringLiteral("{CabAux.AuxUsu} in %1 to %1")
                                        .arg(report::formulaLiteral(s.UsuarioActual));
        reports::InformeActual = &facturas;
        reports::CRXI::muestra(true);
    }
    aPrimeraPestana();
}

// Leaves the tab, not the window: it frees the series, so other users can work with it, and goes
// back to the first tab.
void PestanaGeneracion::sal() {
    m_serie.libera();
    m_rete->setVisible(false);
    aPrimeraPestana();
}

// Climbs to the nearest tab control above this widget, so it depends on no particular window.
// Where there is none, nothing happens.
void PestanaGeneracion::aPrimeraPestana() {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* t = qobject_cast<QTabWidget*>(p)) {
            t->setCurrentIndex(0);
            return;
        }
}

} // namespace

// Sets no closing action on the window: a series still held is released when the widget is
// destroyed, unless the caller does it sooner.
QWidget* construyePestanaGeneracion(forms::FormBase* ventana) {
    return new PestanaGeneracion(ventana);
}

// Unlike construyePestanaGeneracion, it ties the release to the closing of the window. The action
// keeps a bare pointer to the tab, so the tab must still exist when the window closes.
QWidget* creaPestanaGeneracion(FPlanti* ventana) {
    auto* p = new PestanaGeneracion(ventana);
    // Closing the window releases the series the tab holds.
    ventana->setAlCerrar([p] { p->libera(); });
    return p;
}

} // namespace sales
