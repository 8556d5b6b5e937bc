#include "sales/GeneraFactura.h"

#include <functional>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/FicheroContable.h"
#include "engine/Impresion.h"
#include "engine/Numeracion.h"
#include "engine/Recibos.h"
#include "engine/Totales.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace sales {

namespace {

using engine::buscaIgual;
using engine::marca;
using engine::mismoCodigo;
using engine::numero;
using engine::Rechazo;
using engine::tabla;
using engine::texto;

db::Sesion& ses() {
    return db::sesion();
}

const QString kSeisBlancos(6, QLatin1Char(' '));

QString suprimido(const char* palabra) {
    return QStringLiteral("Registro de %1 ha sido suprimido por otro usuario")
        .arg(QLatin1String(palabra));
}


bool existeIva(const QString& codigo) {
    return !codigo.trimmed().isEmpty() &&
           buscaIgual(tabla(ses().rsIva, "Iva"), "IvaCodKey", {codigo});
}

// The header of the document, current in rsCabece; false when it is not on file.
bool buscaCabecera(const DocumentoFactura& d) {
    return buscaIgual(tabla(ses().rsCabece, "Cabece"), "CabCodNumKey",
                      {QStringLiteral("C"), d.clase(), d.serie, d.cliente, d.numero});
}

// The stored lines of the document in key order (side, class, series, customer, number, and
// then date and row): every line of it, whatever its date.
QList<engine::LineaHisto> lineasDe(const DocumentoFactura& d, QList<QVariantMap>* extra) {
    QList<engine::LineaHisto> lineas;
    dao::Recordset& his = tabla(ses().rsHisto, "Histo");
    his.setIndex(QStringLiteral("HisAlbKey"));
    his.seek(dao::SeekOp::GreaterEqual, {QStringLiteral("C"), d.clase(), d.serie, d.cliente, d.numero});
    if (his.noMatch()) return lineas;
    const QString palabra = d.directa() ? QStringLiteral("FAC") : QStringLiteral("ALB");
    for (; !his.eof(); his.moveNext()) {
        if (!mismoCodigo(texto(his, "HisTip"), QStringLiteral("C")) ||
            !mismoCodigo(texto(his, "HisDef"), d.clase()) ||
            !mismoCodigo(texto(his, "HisSer"), d.serie) ||
            !mismoCodigo(texto(his, "HisPer"), d.cliente) || texto(his, "HisDoc2") != d.numero)
            break;
        if (texto(his, "HisLin") != palabra) continue;
        lineas << engine::LineaHisto::desdeHisto(his);
        if (extra)
            *extra << QVariantMap{{QStringLiteral("HisRec"), numero(his, "HisRec")},
                                  {QStringLiteral("HisCom"), numero(his, "HisCom")},
                                  {QStringLiteral("HisAge"), texto(his, "HisAge")}};
    }
    return lineas;
}

// The tax code of a line's VAT book row: the article's own, or the company's for free lines.
// Refuses the invoice when the article or the tax row is not on file.
QString codigoIvaLinea(const engine::LineaHisto& l, const QString& EmpIvaLM) {
    QString codigo = EmpIvaLM;
    if (l.esArticulo()) {
        dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
        if (!buscaIgual(art, "ArtCodKey", {l.HisRef})) throw Rechazo(suprimido("Articulo"));
        codigo = texto(art, "ArtIva");
    }
    if (!existeIva(codigo)) throw Rechazo(suprimido("Iva"));
    return codigo;
}

// GeneraFactura inside the caller's transaction; throws Rechazo when the invoice is refused.
// False (header deleted) when the document has no lines.
bool genera(const DocumentoFactura& d, const QString& numeroFactura, FacturaGenerada& r) {
    db::Sesion& s = ses();
    const bool inversion = d.inversion();

    // Series and whether it charges VAT; a reverse-charge invoice never does.
    bool serieConIva = false;
    if (!inversion) {
        dao::Recordset& ser = tabla(s.rsSeries, "Series");
        if (!buscaIgual(ser, "SerCodKey", {d.serie}))
            throw Rechazo(QStringLiteral("Fichero de Series corrupto. Grabe de nuevo esta serie"));
        serieConIva = numero(ser, "SerIva") == 1;
    }

    // Header.
    if (!buscaCabecera(d)) throw Rechazo(QStringLiteral("No existe el documento %1 de la serie %2.")
                                             .arg(d.numero.trimmed(), d.serie.trimmed()));
    dao::Recordset& cab = tabla(s.rsCabece, "Cabece");
    const engine::CabeceraDocumento c = engine::CabeceraDocumento::desdeCabece(cab);
    if (d.directa() && (c.CabEst == QLatin1String("Z") || c.CabEst == QLatin1String("C")))
        throw Rechazo(QStringLiteral("Esta factura ya está actualizada."));

    // Withholding code: one no longer on file is dropped from the header.
    QString retencion = c.CabRet;
    if (!retencion.trimmed().isEmpty() &&
        !buscaIgual(tabla(s.rsRete, "Rete"), "ReteCodKey", {retencion}))
        retencion.clear();

    // Customer.
    dao::Recordset& cli = tabla(s.rsClientes, "Clientes");
    if (!buscaIgual(cli, "CliCodKey", {c.CabPer}))
        throw Rechazo(
            QStringLiteral("No existe el cliente de la cabecera de Factura. Salimos del proceso."));
    const QString CliTra = texto(cli, "CliTra");

    // Lines; none: the header goes and there is no invoice.
    QList<QVariantMap> extra;
    const QList<engine::LineaHisto> lineas = lineasDe(d, &extra);
    if (lineas.isEmpty()) {
        if (buscaCabecera(d)) cab.remove();
        return false;
    }

    // No other invoice of the series holds this number in the register.
    dao::Recordset& fac = tabla(s.rsFactu, "Factu");
    fac.setIndex(QStringLiteral("FacFacKey"));
    fac.seek(dao::SeekOp::GreaterEqual, {QStringLiteral("C"), d.serie, numeroFactura});
    if (!fac.noMatch() && !fac.eof() && texto(fac, "FacTip") == QLatin1String("C") &&
        mismoCodigo(texto(fac, "FacSer"), d.serie) && texto(fac, "FacNum") == numeroFactura)
        throw Rechazo(QStringLiteral("La factura %1 de la serie %2 ya está en el registro de "
                                     "facturas.")
                          .arg(numeroFactura.trimmed(), d.serie.trimmed()));

    // Everything the postings read must be on file before the first change: each line's
    // article and tax row, the tax codes of freight and expenses, the carrier of a cash on
    // delivery invoice.
    const QString& EmpIvaLM = d.empresa.EmpIvaLM;
    const QString& EmpIvaPor = d.empresa.EmpIvaPor;
    const QString& EmpIvaGas = d.empresa.EmpIvaGas;
    engine::FacturaAContabilizar f =
        FacturaDeCliente(d.programa, d.serie, numeroFactura, c.CabFec,
                         ClienteFactura::de(c.CabPer, cli), c.CabPag, d.empresa, serieConIva,
                         d.cartera, d.parametros);
    for (int i = 0; i < lineas.size(); ++i) {
        engine::LineaFactura lf;
        lf.linea = lineas[i];
        lf.HisRec = extra[i].value(QStringLiteral("HisRec")).toDouble();
        lf.HisCom = extra[i].value(QStringLiteral("HisCom")).toDouble();
        lf.HisAge = extra[i].value(QStringLiteral("HisAge")).toString();
        if (!lf.linea.esTexto()) {
            // Leaves Iva on the line's tax row; an article's code is the posting's too.
            const QString codigo = codigoIvaLinea(lf.linea, EmpIvaLM);
            if (lf.linea.esArticulo()) lf.ArtIva = codigo;
            // A reverse-charge price with VAT included is netted with the article's own rate.
            if (inversion && lf.linea.esArticulo())
                lf.ivaInversion = numero(tabla(s.rsIva, "Iva"), "IvaPor");
        }
        f.lineas << lf;
    }
    if (c.CabPor != 0 && !existeIva(EmpIvaPor)) throw Rechazo(suprimido("Iva"));
    if (c.CabGas != 0 && !existeIva(EmpIvaGas)) throw Rechazo(suprimido("Iva"));
    const bool contra = !CliTra.trimmed().isEmpty() &&
                        c.CabPag == QLatin1String(engine::kPagoContra) &&
                        !(d.directa() && d.cartera == 1);
    if (contra && !buscaIgual(tabla(s.rsTraspo, "Traspo"), "TrasCodKey", {CliTra}))
        throw Rechazo(suprimido("transportista"));

    // The header: invoiced, with its withholding checked and its reverse-charge mark.
    buscaCabecera(d);
    cab.edit();
    cab.setValue(QStringLiteral("CabEst"), QStringLiteral("Z"));
    cab.setValue(QStringLiteral("CabISP"), inversion ? QStringLiteral("ISP") : QString());
    cab.setValue(QStringLiteral("CabRet"), retencion);
    cab.setValue(QStringLiteral("CabFac"), numeroFactura);
    cab.update();

    // The register, the VAT book, settlements, receipts, collections, cash on delivery.
    f.cabecera.FacISP = inversion ? QStringLiteral("ISP") : QString();
    f.cabecera.retencion = retencion;
    f.CabAge = c.CabAge;
    f.albaran = d.directa() ? kSeisBlancos : d.numero;
    f.CabDEsp = c.CabDEsp;
    f.CabDto2 = c.CabDto2;
    f.CabPor = c.CabPor;
    f.CabGas = c.CabGas;
    f.CabEnt = c.CabEnt;
    f.borraAnterior = false; // no register row of this number exists (checked above)
    // An invoiced note is no longer a pending one: its gross leaves the customer's risk of
    // pending notes as the invoicing run's update takes it, so that the cancellation, which
    // gives that gross back, finds the same on every road (the note's lines put it there
    // when they were typed; left there, every invoice of these editors would stay counted
    // both as a pending note and as an unpaid invoice). A direct invoice's lines never
    // entered that risk.
    if (!d.directa()) f.riesgoAlbaranes = [](double bruto) { return bruto; };
    const engine::ResultadoFactura rf = engine::ContabilizaFactura(f);
    if (!rf.contabilizada) {
        if (rf.error.startsWith(QStringLiteral("¡¡¡ Atencion el Agente")))
            throw RechazoMostrado(rf.error);
        throw Rechazo(rf.error);
    }
    r.IdFac = rf.IdFac;
    r.totales = rf.totales;
    return true;
}

// Runs `cuerpo` as one posting of its own and tells the user why when it is refused.
// Returns false when refused or abandoned (nothing of it stored).
bool ejecutaFactura(const std::function<void()>& cuerpo, FacturaGenerada& r) {
    QString rechazo;
    bool mostrado = false;
    bool hecho = false;
    try {
        hecho = engine::ContabilizaConFicheros(cuerpo);
    } catch (const RechazoMostrado& e) {
        rechazo = e.texto();
        mostrado = true;
    } catch (const Rechazo& e) {
        rechazo = e.texto();
    }
    if (!rechazo.isEmpty()) {
        r.error = rechazo;
        if (!mostrado) {
            engine::Pitido();
            engine::Mensaje(rechazo, engine::Estilo::Exclamacion);
        }
        return false;
    }
    if (!hecho && r.error.isEmpty()) r.error = QStringLiteral("La factura no se ha generado.");
    return hecho;
}

} // namespace

EmpresaFactura EmpresaFactura::actual() {
    EmpresaFactura e;
    const dao::Recordset& emp = ses().rsEmpresas;
    if (!emp.isOpen() || !emp.hasCurrent()) return e;
    const auto campo = [&](const char* nombre) {
        const QString n = QString::fromLatin1(nombre);
        return emp.fieldIndex(n) < 0 ? QString() : emp[n].toString();
    };
    e.EmpIvaLM = campo("EmpIvaLM");
    e.EmpIvaPor = campo("EmpIvaPor");
    e.EmpIvaGas = campo("EmpIvaGas");
    e.EmpCtaV = campo("EmpCtaV");
    return e;
}

ClienteFactura ClienteFactura::de(const QString& codigo, const dao::Recordset& cliente) {
    ClienteFactura c;
    c.CliCod = codigo;
    c.CliCta = cliente[QStringLiteral("CliCta")].toString();
    c.CliCodImp = cliente[QStringLiteral("CliCodImp")].toString();
    c.CliIva = cliente[QStringLiteral("CliIva")].toString();
    return c;
}

engine::FacturaAContabilizar FacturaDeCliente(const QString& programa, const QString& serie,
                                              const QString& numero, const QDate& fecha,
                                              const ClienteFactura& cliente, const QString& pago,
                                              const EmpresaFactura& empresa, bool serieConIva,
                                              int cartera,
                                              const engine::ParametrosContables& parametros) {
    engine::FacturaAContabilizar f;
    engine::CabeceraRegistro& c = f.cabecera;
    c.programa = programa;
    c.FacSer = serie;
    c.FacNum = numero;
    c.FacFec = fecha;
    c.FacPro = programa == QLatin1String("PFACDIR") ? QStringLiteral("F") : QStringLiteral("A");
    c.CliCod = cliente.CliCod;
    c.CliCta = cliente.CliCta;
    c.CliCodImp = cliente.CliCodImp;
    c.EmpCtaV = empresa.EmpCtaV;
    c.cartera = cartera;
    f.CliIva = cliente.CliIva;
    f.FacPag = pago;
    f.serieConIva = serieConIva;
    f.EmpIvaLM = empresa.EmpIvaLM;
    f.EmpIvaPor = empresa.EmpIvaPor;
    f.EmpIvaGas = empresa.EmpIvaGas;
    f.exportacion.programa = programa;
    f.exportacion.parametros = parametros;
    return f;
}

engine::LineaFactura LineaFacturaDe(const engine::LineaDocumento& linea) {
    engine::LineaFactura lf;
    lf.linea = linea.linea;
    lf.HisRec = linea.HisRec;
    lf.HisCom = linea.HisCom;
    lf.HisAge = linea.HisAge;
    return lf;
}

QString NumeroFactura(const QString& serie, const QString& cliente) {
    // No running code marks anything: the number is only proposed.
    QString n = kSeisBlancos;
    engine::NumeroFacturaLibre(QString(), QStringLiteral("A"), serie, cliente, n);
    if (n.trimmed().isEmpty()) {
        n = kSeisBlancos;
        engine::NumeroFacturaSerie(serie, n);
    }
    return n;
}

QString NumeroFacturaEmision(const engine::CabeceraDocumento& cabecera) {
    return NumeroFactura(cabecera.CabSer, cabecera.CabPer);
}

FacturaGenerada GeneraFactura(const DocumentoFactura& d, const QString& numeroFactura) {
    FacturaGenerada r;
    r.serie = d.serie;
    r.cliente = d.cliente;
    r.numero = numeroFactura;
    if (engine::Contabilizacion::enCurso()) {
        r.generada = genera(d, numeroFactura, r);
    } else {
        bool conLineas = false;
        if (ejecutaFactura([&] { conLineas = genera(d, numeroFactura, r); }, r))
            r.generada = conLineas;
    }
    return r;
}

FacturaGenerada FacturaDirecta(const DocumentoFactura& d) {
    FacturaGenerada r = GeneraFactura(d, d.numero);
    r.fecha = d.fecha;
    if (!r.generada && r.error.isEmpty())
        r.error = QStringLiteral("No pueden grabarse facturas sin lineas.");
    return r;
}

FacturaGenerada FacturaAlbaran(const DocumentoFactura& d) {
    FacturaGenerada r;
    r.serie = d.serie;
    r.cliente = d.cliente;
    r.fecha = d.fecha;
    bool sinLineas = false;
    const bool hecho = ejecutaFactura(
        [&] {
            db::Sesion& s = ses();
            sinLineas = false;
            r.numero.clear();
            // The user's print rows go first.
            engine::baseEmpresa().execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"),
                                          {d.usuario});
            // The note, its customer and its lines.
            if (!buscaCabecera(d)) {
                engine::Pitido();
                throw Rechazo(QStringLiteral("No existen el Albaran."));
            }
            dao::Recordset& cab = tabla(s.rsCabece, "Cabece");
            const engine::CabeceraDocumento c = engine::CabeceraDocumento::desdeCabece(cab);
            if (c.CabEst != QLatin1String("A"))
                throw Rechazo(QStringLiteral("Este Albarán ya está facturado. No puede facturarse "
                                             "de nuevo."));
            dao::Recordset& cli = tabla(s.rsClientes, "Clientes");
            if (!buscaIgual(cli, "CliCodKey", {c.CabPer}))
                throw Rechazo(QStringLiteral("No existe el cliente de la cabecera de Albaran. "
                                             "Salimos del proceso."));
            const QString CliIva = texto(cli, "CliIva");
            const QString CliFac = texto(cli, "CliFac");
            const double CliDto3 = numero(cli, "CliDto3");
            const bool bloqueado = marca(cli, "CliBlo");
            if (lineasDe(d, nullptr).isEmpty()) {
                // A header without lines is of no use: it goes, and nothing is invoiced.
                buscaCabecera(d);
                cab.remove();
                sinLineas = true;
                return;
            }
            if (bloqueado) throw Rechazo(QStringLiteral("Cliente Bloqueado. Salimos del proceso."));

            // The emission row: one left by an invoicing run keeps its number; a new one takes
            // a number drawn now (a freed one, or the counter raised under the series lock).
            dao::Recordset& emi = tabla(s.rsEmiFac, "EmiFac");
            const QVariantList claveEmision{QStringLiteral("C"), QStringLiteral("A"), d.serie,
                                            c.CabPer, c.CabNum};
            if (buscaIgual(emi, "EmiCodKey", claveEmision)) {
                r.numero = texto(emi, "EmiFac");
                emi.edit();
            } else {
                r.numero = engine::ConsumeNumeroFactura(d.serie, c.CabPer);
                emi.addNew();
                emi.setValue(QStringLiteral("EmiTip"), QStringLiteral("C"));
                emi.setValue(QStringLiteral("EmiDef"), QStringLiteral("A"));
                emi.setValue(QStringLiteral("EmiIva"), CliIva);
                emi.setValue(QStringLiteral("EmiFor"), CliFac);
                emi.setValue(QStringLiteral("EmiCli"), c.CabPer);
                emi.setValue(QStringLiteral("EmiSer"), c.CabSer);
                emi.setValue(QStringLiteral("EmiFac"), r.numero);
                emi.setValue(QStringLiteral("EmiAlb"), c.CabNum);
            }
            emi.setValue(QStringLiteral("EmiEst"), QStringLiteral("Z"));
            emi.setValue(QStringLiteral("EmiFec"), d.fecha.isValid() ? d.fecha : c.CabFec);
            emi.setValue(QStringLiteral("EmiPag"), c.CabPag);
            emi.update();
            if (r.numero.trimmed().isEmpty())
                throw Rechazo(QStringLiteral("El albarán no tiene número de factura."));
            // A series gone meanwhile is told (once the invoice is stored) and the note goes on.
            engine::ActualizaContadorSerie(d.programa, d.serie, QStringLiteral("FAC"), r.numero);

            // The note invoiced: its number, its state and the customer's early-payment
            // discount.
            buscaCabecera(d);
            cab.edit();
            cab.setValue(QStringLiteral("CabFac"), r.numero);
            cab.setValue(QStringLiteral("CabEst"), QStringLiteral("Z"));
            cab.setValue(QStringLiteral("CabDto2"), CliDto3);
            cab.update();
            // A freed number now used is offered to nobody any more; other kinds of register
            // row with the same number are not touched.
            engine::baseEmpresa().execute(
                QStringLiteral("DELETE FROM Factu WHERE FacTip = 'A' AND FacSer = ? AND FacNum = ?"),
                {d.serie, r.numero});

            // The posting.
            if (!genera(d, r.numero, r))
                throw Rechazo(QStringLiteral("Cabecera sin lineas. Salimos del proceso."));
            // The invoice print row with its totals (once the postings have been accepted).
            engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
            ctx.programa = d.programa;
            ctx.usuario = d.usuario;
            ctx.tipo = QStringLiteral("C");
            ctx.clase = QStringLiteral("A");
            ctx.serie = d.serie;
            ctx.tipoTercero = QStringLiteral("C");
            ctx.facturaISP = d.inversion();
            buscaCabecera(d);
            const engine::CabeceraDocumento marcada = engine::CabeceraDocumento::desdeCabece(cab);
            engine::AgregaCabAuxFactura(ctx, marcada, r.numero, marcada.CabFec,
                                        d.fecha.isValid() ? d.fecha : marcada.CabFec,
                                        marcada.CabPag);
            QString totalizada = r.numero;
            engine::CalculaTotalesFactura(ctx, totalizada);

        },
        r);
    if (sinLineas) {
        r.numero.clear();
        r.error = QStringLiteral("Cabecera sin lineas. Salimos del proceso.");
        engine::Mensaje(r.error);
        return r;
    }
    r.generada = hecho;
    if (!hecho) r.numero.clear();
    return r;
}

} // namespace sales
