#include "engine/Totales.h"

#include <QDateTime>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

double redondea(double v) {
    return Redondea(v, RedondeoImporte);
}

QString formatoPorcentaje(double v) {
    return QString::number(v, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Whether the series charges VAT; `actual` when the series is not on file.
bool serieConIva(const QString& serie, bool actual) {
    dao::Recordset& rs = tabla(ses().rsSeries, "Series");
    if (!buscaIgual(rs, "SerCodKey", {serie})) return actual;
    return texto(rs, "SerIva").trimmed() == QLatin1String("1");
}

// The VAT rate of an article's own tax code, for the reverse-charge invoices; Rechazo when the
// article or its code has gone.
double ivaDelArticulo(const QString& articulo) {
    dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
    if (!buscaIgual(art, "ArtCodKey", {articulo}))
        throw Rechazo(QStringLiteral("Registro de Articulo ha sido suprimido por otro usuario"));
    dao::Recordset& iva = tabla(ses().rsIva, "Iva");
    if (!buscaIgual(iva, "IvaCodKey", {texto(art, "ArtIva")}))
        throw Rechazo(QStringLiteral("Registro de IVA ha sido suprimido por otro usuario"));
    return numero(iva, "IvaPor");
}

struct Linea {
    double bruto = 0; // sum of the line amounts before the footer discounts
};

// Walks the lines of one document in HisAlbKey order and adds each (net of included VAT,
// after the special and then the early-payment discount) to the breakdown.
double sumaLineas(const ContextoDocumento& ctx, const QString& serie, const QString& persona,
                  const QString& numeroDoc, const QDate& fecha, double pEsp, double pPie,
                  const QString& regimen, DesgloseIva& desglose) {
    dao::Recordset& his = tabla(ses().rsHisto, "Histo");
    his.setIndex(QStringLiteral("HisAlbKey"));
    his.seek(dao::SeekOp::GreaterEqual,
             {ctx.tipo, ctx.clase, serie, persona, numeroDoc, QVariant(fecha)});
    ContextoContable contable;
    contable.programa = ctx.programa;
    const bool inversion = ctx.programa == QLatin1String("PFACISP");
    double bruto = 0;
    for (; !his.noMatch() && !his.eof(); his.moveNext()) {
        if (!mismoCodigo(texto(his, "HisPer"), persona) ||
            !mismoCodigo(texto(his, "HisDoc2"), numeroDoc) ||
            !mismoCodigo(texto(his, "HisSer"), serie) ||
            !mismoCodigo(texto(his, "HisTip"), ctx.tipo) ||
            !mismoCodigo(texto(his, "HisDef"), ctx.clase))
            break;
        double importe = numero(his, "HisImp");
        const QString tipoLinea = texto(his, "HisTLin");
        if (tipoLinea == QLatin1String("1") && importe != 0) {
            if (inversion) contable.ivaInversion = ivaDelArticulo(texto(his, "HisRef"));
            DesglosaIvaIncluido(LineaHisto::desdeHisto(his), importe, contable);
        }
        bruto += importe;
        if (pEsp != 0) importe -= importe * pEsp / 100;
        if (pPie != 0) importe -= importe * pPie / 100;
        AcumulaIva(ctx, importe, ClaseImporte::Linea, regimen, desglose);
    }
    return bruto;
}

// The rounded slots into the row being written; returns S, the sum of the rounded values.
double escribeHuecos(dao::Recordset& aux, DesgloseIva& desglose) {
    double s = 0;
    for (int n = 0; n < 5; ++n) {
        HuecoIva& h = desglose.huecos[size_t(n)];
        h.base = redondea(h.base);
        h.cuota = redondea(h.cuota);
        h.cuotaRecargo = redondea(h.cuotaRecargo);
        const QString i = QString::number(n + 1);
        aux.setValue(QStringLiteral("AuxBas") + i, h.base);
        aux.setValue(QStringLiteral("AuxIva") + i, h.iva);
        aux.setValue(QStringLiteral("AuxCuo") + i, h.cuota);
        aux.setValue(QStringLiteral("AuxRec") + i, h.recargo);
        aux.setValue(QStringLiteral("AuxCuoR") + i, h.cuotaRecargo);
        s += h.base + h.cuota + h.cuotaRecargo;
    }
    return s;
}

// The advance that a payment term asks on the total S: 0 when the term is empty, missing or
// asks none.
double anticipoDelPago(const QString& pago, double s) {
    if (pago.trimmed().isEmpty()) return 0;
    dao::Recordset& rs = tabla(ses().rsPagos, "Pagos");
    if (!buscaIgual(rs, "PagCodKey", {pago})) return 0;
    const double por = numero(rs, "PagEnt");
    return por == 0 ? 0 : s * por / 100;
}

QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

} // namespace

DesgloseIva& desgloseIva() {
    static DesgloseIva d;
    return d;
}

void AcumulaIva(const ContextoDocumento& ctx, double importe, ClaseImporte clase,
                const QString& regimen, DesgloseIva& desglose) {
    HuecoIva par;
    if (!ctx.serieConIva) {
        HuecoIva& h = desglose.huecos[0];
        h.base += importe;
        h.iva = h.cuota = h.recargo = h.cuotaRecargo = 0;
        return;
    }
    bool aplicaRegimen = true;
    if (clase == ClaseImporte::Linea) {
        const dao::Recordset& his = tabla(ses().rsHisto, "Histo");
        if (texto(his, "HisTLin") == QLatin1String("3")) return;
        par.iva = numero(his, "HisIva");
        par.recargo = numero(his, "HisRec");
        aplicaRegimen = texto(his, "HisTip") != QLatin1String("I");
    } else {
        // A tax code that is not on file charges nothing on carriage or expenses.
        dao::Recordset& iva = tabla(ses().rsIva, "Iva");
        const QString& codigo =
            clase == ClaseImporte::Portes ? ctx.empresa.EmpIvaPor : ctx.empresa.EmpIvaGas;
        if (!codigo.trimmed().isEmpty() && buscaIgual(iva, "IvaCodKey", {codigo})) {
            par.iva = numero(iva, "IvaPor");
            par.recargo = numero(iva, "IvaRec");
        }
    }
    par.cuota = par.iva != 0 ? importe * par.iva / 100 : 0;
    par.cuotaRecargo = par.recargo != 0 ? importe * par.recargo / 100 : 0;
    if (aplicaRegimen && (ctx.tipoTercero == QLatin1String("C") ||
                          ctx.tipoTercero == QLatin1String("P"))) {
        const QString r = regimen.trimmed().toUpper();
        if (r == QLatin1String("E")) {
            par.iva = par.recargo = par.cuota = par.cuotaRecargo = 0;
        } else if (r == QLatin1String("G")) {
            par.recargo = par.cuotaRecargo = 0;
        }
    }
    for (HuecoIva& h : desglose.huecos) {
        if (!h.libre() && !(h.iva == par.iva && h.recargo == par.recargo)) continue;
        h.base += importe;
        h.cuota += par.cuota;
        h.cuotaRecargo += par.cuotaRecargo;
        h.iva = par.iva;
        h.recargo = par.recargo;
        return;
    }
    // Five rates already hold the five slots: leaving this amount out would print and post
    // a total without it.
    throw Rechazo(QStringLiteral("El documento tiene más de cinco tipos de IVA distintos: no hay "
                                 "sitio en el desglose para el IVA del %1 % con recargo del "
                                 "%2 %. Reparta las líneas en otro documento.")
                      .arg(formatoPorcentaje(par.iva), formatoPorcentaje(par.recargo)));
}

void PonEmpresa(dao::Recordset& aux, const DatosEmpresa& e) {
    aux.setValue(QStringLiteral("AuxEmpNom"), e.EmpNom);
    aux.setValue(QStringLiteral("AuxEmpDom"), e.EmpDom);
    aux.setValue(QStringLiteral("AuxEmpPob"), e.EmpPob);
    aux.setValue(QStringLiteral("AuxEmpPro"), e.EmpPro);
    aux.setValue(QStringLiteral("AuxEmpPos"), e.EmpPos);
    aux.setValue(QStringLiteral("AuxEmpCif"), e.EmpCIF);
}

void IniciaFilaImpresion(dao::Recordset& aux, const ContextoDocumento& ctx,
                         const CabeceraDocumento& cab) {
    aux.addNew();
    static const char* const kCeros[] = {
        "AuxBru",  "AuxPEsp", "AuxPPie", "AuxDEsp", "AuxDPie", "AuxPor",  "AuxGas",
        "AuxBas1", "AuxBas2", "AuxBas3", "AuxBas4", "AuxBas5", "AuxIva1", "AuxIva2",
        "AuxIva3", "AuxIva4", "AuxIva5", "AuxCuo1", "AuxCuo2", "AuxCuo3", "AuxCuo4",
        "AuxCuo5", "AuxRec1", "AuxRec2", "AuxRec3", "AuxRec4", "AuxRec5", "AuxCuoR1",
        "AuxCuoR2", "AuxCuoR3", "AuxCuoR4", "AuxCuoR5", "AuxNet", "AuxEnt", "AuxRetP",
        "AuxRetI", "AuxNetP"};
    for (const char* c : kCeros)
        aux.setValue(QString::fromLatin1(c), 0);
    const auto pon = [&](const char* campo, const QVariant& v) {
        aux.setValue(QString::fromLatin1(campo), v);
    };
    pon("AuxUsu", ctx.usuario);
    pon("AuxTip", cab.CabTip);
    pon("AuxEst", cab.CabEst);
    pon("AuxDef", cab.CabDef);
    pon("AuxPer", cab.CabPer);
    pon("AuxNum", cab.CabNum);
    pon("AuxSer", cab.CabSer);
    pon("AuxFac", cab.CabFac);
    pon("AuxFec", cab.CabFec);
    pon("AuxFecF", cab.CabFec);
    pon("AuxSel", QStringLiteral("S"));
    pon("AuxMar", false);
    pon("AuxPEsp", cab.CabDEsp);
    pon("AuxPor", cab.CabPor);
    pon("AuxGas", cab.CabGas);
    pon("AuxEnt", cab.CabEnt);
    pon("AuxEnv", cab.CabEnv);
    pon("AuxFis", cab.CabFis);
    PonEmpresa(aux, ctx.empresa);
}

QString NombrePago(const QString& pago) {
    if (pago.trimmed().isEmpty()) return {};
    dao::Recordset& rs = tabla(ses().rsPagos, "Pagos");
    return buscaIgual(rs, "PagCodKey", {pago}) ? texto(rs, "PagNom") : QString();
}

QVariant PorcentajeRetencion(const QString& retencion) {
    if (retencion.trimmed().isEmpty()) return {};
    dao::Recordset& rs = tabla(ses().rsRete, "Rete");
    return buscaIgual(rs, "ReteCodKey", {retencion}) ? numero(rs, "RetePor") : 0.0;
}

void CalculaTotalesDocumento(ContextoDocumento& ctx, const CabeceraDocumento& cab) {
    // 1. VAT switch: internal notes never carry VAT.
    ctx.serieConIva = serieConIva(cab.CabSer, ctx.serieConIva);
    if (esCodigo(ctx.programa, {"PINTERNO", "PEMIINTE"})) ctx.serieConIva = false;
    DesgloseIva& desglose = desgloseIva();
    desglose.limpia();

    // 5. The party whose discount and VAT regime apply.
    double pPie = 0;
    QString regimen;
    if (cab.CabTip == QLatin1String("C")) {
        dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
        if (!buscaIgual(cli, "CliCodKey", {cab.CabPer}))
            throw Rechazo(QStringLiteral("Registro de cliente ha sido suprimido por otro usuario"));
        pPie = ctx.programa == QLatin1String("PFACDIR") ? cab.CabDto2 : numero(cli, "CliDto3");
        if (ctx.tipoTercero == QLatin1String("C")) regimen = texto(cli, "CliIva");
    } else if (cab.CabTip == QLatin1String("P")) {
        dao::Recordset& pro = tabla(ses().rsProve, "Prove");
        if (!buscaIgual(pro, "ProCodKey", {cab.CabPer}))
            throw Rechazo(
                QStringLiteral("Registro de proveedor ha sido suprimido por otro usuario"));
        pPie = numero(pro, "ProDto3");
        if (ctx.tipoTercero == QLatin1String("P")) regimen = texto(pro, "ProIva");
    }
    const double pEsp = cab.CabDEsp;

    // 6, 7. Lines, then carriage and expenses without discounts.
    const double bruto = sumaLineas(ctx, cab.CabSer, cab.CabPer, cab.CabNum, cab.CabFec, pEsp,
                                    pPie, regimen, desglose);
    AcumulaIva(ctx, cab.CabPor, ClaseImporte::Portes, regimen, desglose);
    AcumulaIva(ctx, cab.CabGas, ClaseImporte::Gastos, regimen, desglose);

    // 3, 4: the row, written only now that nothing can stop the totalling.
    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    IniciaFilaImpresion(aux, ctx, cab);
    aux.setValue(QStringLiteral("AuxPag"), cab.CabPag);
    aux.setValue(QStringLiteral("AuxNPag"), NombrePago(cab.CabPag));
    aux.setValue(QStringLiteral("AuxPPie"), pPie);
    aux.setValue(QStringLiteral("AuxBru"), bruto);

    // 8. Footer discounts, in cascade and unrounded.
    double x = bruto;
    aux.setValue(QStringLiteral("AuxDEsp"), QVariant());
    aux.setValue(QStringLiteral("AuxDPie"), QVariant());
    if (pEsp != 0) {
        const double dEsp = x * pEsp / 100;
        aux.setValue(QStringLiteral("AuxDEsp"), dEsp);
        x -= dEsp;
    }
    if (pPie != 0) aux.setValue(QStringLiteral("AuxDPie"), x * pPie / 100);

    // 9 to 12.
    const double s = escribeHuecos(aux, desglose);
    const QVariant retP = PorcentajeRetencion(cab.CabRet);
    aux.setValue(QStringLiteral("AuxRetP"), retP);
    const double retI = retP.toDouble() != 0 ? redondea(retP.toDouble() * bruto / 100) : 0;
    aux.setValue(QStringLiteral("AuxRetI"), retI);
    aux.setValue(QStringLiteral("AuxNetP"), s);
    aux.setValue(QStringLiteral("AuxNet"), s - retI);
    const double anticipo = cab.CabEnt != 0 ? cab.CabEnt : anticipoDelPago(cab.CabPag, s);
    aux.setValue(QStringLiteral("AuxEnt"), anticipo);
    // 13. The due dates come with the receivables' instalment plans; none are written yet.
    // 14.
    aux.update();
    aux.setBookmark(aux.lastModified());
}

void CalculaTotalesFactura(ContextoDocumento& ctx, QString& numeroFactura) {
    ctx.tipoTercero = QStringLiteral("C");
    ctx.serieConIva = ctx.facturaISP ? false : serieConIva(ctx.serie, ctx.serieConIva);
    DesgloseIva& desglose = desgloseIva();
    desglose.limpia();

    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    if (aux.hasCurrent()) {
        if (!esCodigo(ctx.programa, {"PFACTU", "PEMIFAC3"}))
            ctx.clase = texto(aux, "AuxDef") == QLatin1String("A") ? QStringLiteral("A")
                                                                     : QStringLiteral("F");
        ctx.serie = texto(aux, "AuxSer");
    }

    aux.setIndex(QStringLiteral("CabFacKey"));
    aux.seek(dao::SeekOp::GreaterEqual, {ctx.tipo, ctx.clase, ctx.serie, numeroFactura,
                                         ctx.usuario});
    if (aux.noMatch() || aux.eof()) return;
    numeroFactura = texto(aux, "AuxFac");

    double bruto = 0, dEsp = 0, dPie = 0, portes = 0, gastos = 0, anticipos = 0, dto3 = 0;
    dao::Bookmark ultima;
    bool hayUltima = false;
    QVariant retP;
    QString pago;
    for (; !aux.eof(); aux.moveNext()) {
        // The stretch of this invoice: the same side, class and series too, so that an
        // invoice of the next series with the same number is never added in.
        if (texto(aux, "AuxFac") != numeroFactura || !mismoCodigo(texto(aux, "AuxTip"), ctx.tipo) ||
            !mismoCodigo(texto(aux, "AuxDef"), ctx.clase) ||
            !mismoCodigo(texto(aux, "AuxSer"), ctx.serie))
            break;
        if (texto(aux, "AuxUsu") != ctx.usuario) continue;
        const dao::Bookmark aqui = aux.bookmark();
        const QString persona = texto(aux, "AuxPer");
        QString regimen;
        dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
        if (buscaIgual(cli, "CliCodKey", {persona})) {
            dto3 = numero(cli, "CliDto3");
            regimen = texto(cli, "CliIva");
        } else {
            dto3 = 0;
        }
        const double pEsp = numero(aux, "AuxPEsp");
        const double porNota = numero(aux, "AuxPor"), gasNota = numero(aux, "AuxGas");
        const double bruNota = numero(aux, "AuxBru");
        anticipos += numero(aux, "AuxEnt");
        const QString numNota = texto(aux, "AuxNum");
        const QDate fecNota = fechaDe(aux["AuxFec"].value());
        bruto += sumaLineas(ctx, ctx.serie, persona, numNota, fecNota, pEsp, dto3, regimen,
                            desglose);
        portes += porNota;
        gastos += gasNota;
        AcumulaIva(ctx, porNota, ClaseImporte::Portes, regimen, desglose);
        AcumulaIva(ctx, gasNota, ClaseImporte::Gastos, regimen, desglose);
        const double esp = pEsp != 0 ? bruNota * pEsp / 100 : 0;
        dEsp += esp;
        if (dto3 != 0) dPie += (bruNota - esp) * dto3 / 100;
        ultima = aqui;
        hayUltima = true;
        aux.setBookmark(aqui);
    }
    if (!hayUltima) return;

    aux.setBookmark(ultima);
    aux.edit();
    const double brutoR = redondea(bruto);
    aux.setValue(QStringLiteral("AuxBru"), brutoR);
    aux.setValue(QStringLiteral("AuxDEsp"), redondea(dEsp));
    aux.setValue(QStringLiteral("AuxPPie"), dto3);
    aux.setValue(QStringLiteral("AuxDPie"), redondea(dPie));
    aux.setValue(QStringLiteral("AuxPor"), redondea(portes));
    aux.setValue(QStringLiteral("AuxGas"), redondea(gastos));
    const double s = escribeHuecos(aux, desglose);
    const double ret = numero(aux, "AuxRetP");
    const double retI = ret != 0 ? redondea(ret * brutoR / 100) : 0;
    aux.setValue(QStringLiteral("AuxRetI"), retI);
    aux.setValue(QStringLiteral("AuxNetP"), s);
    aux.setValue(QStringLiteral("AuxNet"), s - retI);
    aux.setValue(QStringLiteral("AuxEnt"),
                 anticipos != 0 ? anticipos : anticipoDelPago(texto(aux, "AuxPag"), s));
    // The due dates come with the receivables' instalment plans; none are written yet.
    aux.update();
    aux.setBookmark(ultima);
}

} // namespace engine
