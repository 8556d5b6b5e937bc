#include "engine/LineasDocumento.h"

#include <QList>

#include <array>
#include <cmath>
#include <memory>

#include "db/Codigos.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/PosicionesCampos.h"
#include "engine/Calcul.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

std::function<void(const char*)>& gancho() {
    static std::function<void(const char*)> g;
    return g;
}

void control(const char* paso) {
    if (gancho()) gancho()(paso);
}

db::Sesion& ses() {
    return db::sesion();
}

QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// Leaves the whole operation: nothing it did is stored. The text has been shown already when
// empty.
struct Abandono {
    QString texto;
};

// Moves the stored header's total and packages by a line's amount and packages.
void mueveTotales(CabeceraDocumento& cab, double importe, double bultos) {
    dao::Recordset& rs = tabla(ses().rsCabece, "Cabece");
    // A run that holds its posted rows in memory holds the header with them: it is written
    // once, with the rows, when the run's lines are done.
    if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
        FilaMemoria* f = m->fila(rs, "IdCabKey", {cab.IdCab});
        if (!f) throw Abandono{QStringLiteral("El documento ha sido suprimido por otro usuario.")};
        sumaImporte(*f, "CabTot", importe);
        suma(*f, "CabBul", bultos);
        cab.CabTot = Redondea(numero(*f, "CabTot"), RedondeoImporte);
        cab.CabBul = numero(*f, "CabBul");
        return;
    }
    if (!buscaIgual(rs, "IdCabKey", {cab.IdCab}))
        throw Abandono{QStringLiteral("El documento ha sido suprimido por otro usuario.")};
    EdicionBloqueada ed(rs);
    sumaImporte(rs, "CabTot", importe);
    suma(rs, "CabBul", bultos);
    ed.actualiza();
    cab.CabTot = Redondea(numero(rs, "CabTot"), RedondeoImporte);
    cab.CabBul = numero(rs, "CabBul");
}

// Takes back everything the stored row posted (in the header's month) and its share of the
// header's total and packages. The row stays current in rsHisto.
void retira(const ContextoContable& cc, CabeceraDocumento& cab, const LineaHisto& vieja, int mes,
            const ClaseEditor& clase) {
    ContabilizaLinea(vieja, db::SignoRestar, mes, cc);
    mueveTotales(cab, -vieja.HisImp, -BultosLinea(vieja, clase.bultosAlPar));
}

// The postings of the window's option code. A reverse-charge line carries no VAT of its own:
// a price with VAT included is netted with its article's own tax type, never with whatever
// tax row the shared table happens to stand on.
ContextoContable contable(const ContextoDocumento& ctx, const LineaHisto& linea) {
    ContextoContable cc = ContextoContable::actual();
    cc.programa = ctx.programa;
    if (cc.programa == QLatin1String("PFACISP")) {
        cc.ivaInversion.reset();
        if (linea.esArticulo()) {
            try {
                cc.ivaInversion = ivaDelArticulo(linea.HisRef);
            } catch (const Rechazo&) {
                // article or tax type gone: the amount is taken as it stands
            }
        }
    }
    return cc;
}

dao::Recordset& lineaGuardada(qint64 idHis) {
    dao::Recordset& rs = tabla(ses().rsHisto, "Histo");
    if (!buscaIgual(rs, "IdHisKey", {idHis})) throw Abandono{QString::fromUtf8(kMovimientoSuprimido)};
    return rs;
}

// The Histo fields a line writes, in the order escribeFila sets them.
namespace campo {
enum CampoHisto {
    HisTLin, HisFam, HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, HisTMov, HisTex, HisPer,
    HisDoc2, HisDoc3, HisSer, HisAge, HisZon, HisAlm, HisRef, HisDes, HisApl, HisMat, HisCan,
    HisPre, HisDto, HisCom, HisImp, HisPer2, HisMed, HisAct, HisIva, HisRec, CamposHisto
};
} // namespace campo
using campo::CampoHisto;
using campo::CamposHisto;

using PosicionesHisto = PosicionesCampos<CamposHisto>::Posiciones;

// Where each written field sits in a Histo recordset (-1: missing, which setValue refuses as
// the name would be). Found once per recordset and kept while it lives.
const PosicionesHisto& posicionesHisto(const dao::Recordset& rs) {
    static const char* const kNombres[CamposHisto] = {
        "HisTLin", "HisFam", "HisTip", "HisEst", "HisDef",  "HisLin", "HisFec", "HisFec2",
        "HisTMov", "HisTex", "HisPer", "HisDoc2", "HisDoc3", "HisSer", "HisAge", "HisZon",
        "HisAlm",  "HisRef", "HisDes", "HisApl", "HisMat",  "HisCan", "HisPre", "HisDto",
        "HisCom",  "HisImp", "HisPer2", "HisMed", "HisAct", "HisIva", "HisRec"};
    thread_local PosicionesCampos<CamposHisto> posiciones(kNombres);
    return posiciones.de(rs);
}

void escribeFila(dao::Recordset& rs, const LineaDocumento& d) {
    const LineaHisto& l = d.linea;
    const PosicionesHisto& ordinal = posicionesHisto(rs);
    // Texts and amounts by the recordset's own setters (each field keeps what setValue would
    // keep), the dates as variants.
    const auto pon = [&](CampoHisto c, const QVariant& v) {
        rs.setValue(ordinal[size_t(c)], v);
    };
    const auto texto = [&](CampoHisto c, const QString& v) {
        rs.setText(ordinal[size_t(c)], v);
    };
    const auto numero = [&](CampoHisto c, double v) {
        rs.setNumber(ordinal[size_t(c)], v);
    };
    texto(campo::HisTLin, l.HisTLin);
    texto(campo::HisFam, l.HisFam);
    texto(campo::HisTip, l.HisTip);
    texto(campo::HisEst, l.HisEst);
    texto(campo::HisDef, l.HisDef);
    texto(campo::HisLin, l.HisLin);
    pon(campo::HisFec, l.HisFec);
    pon(campo::HisFec2, d.HisFec2.isValid() ? d.HisFec2 : QDate::currentDate());
    texto(campo::HisTMov, l.HisTMov);
    texto(campo::HisTex, d.HisTex);
    texto(campo::HisPer, l.HisPer);
    texto(campo::HisDoc2, d.HisDoc2);
    if (!d.HisDoc3.isEmpty()) texto(campo::HisDoc3, d.HisDoc3);
    texto(campo::HisSer, l.HisSer);
    texto(campo::HisAge, d.HisAge);
    texto(campo::HisZon, l.HisZon);
    texto(campo::HisAlm, l.HisAlm);
    texto(campo::HisRef, l.HisRef);
    texto(campo::HisDes, d.HisDes);
    texto(campo::HisApl, d.HisApl);
    texto(campo::HisMat, l.HisMat);
    numero(campo::HisCan, l.HisCan);
    numero(campo::HisPre, l.HisPre);
    numero(campo::HisDto, l.HisDto);
    numero(campo::HisCom, d.HisCom);
    numero(campo::HisImp, l.HisImp);
    texto(campo::HisPer2, l.HisPer2);
    numero(campo::HisMed, l.HisMed);
    numero(campo::HisAct, d.HisAct);
    numero(campo::HisIva, l.HisIva);
    numero(campo::HisRec, d.HisRec);
}

// The counter (IdHis) of the row `rs` has just stored: the table's counter is its row id, which
// the update leaves as the last modified row, so the recordset is not moved onto the row (and
// the row not read again) only to read it.
qint64 contadorGrabado(const dao::Recordset& rs) {
    return rs.lastModified().id;
}

// Runs `cuerpo` as one posting; an Abandono rolls it back and its text is shown once the
// transaction has ended. False when nothing was stored.
bool enUnaTransaccion(const std::function<void()>& cuerpo) {
    QString motivo;
    bool abandonada = false;
    bool hecho = false;
    try {
        hecho = Contabilizacion::ejecuta(cuerpo);
    } catch (const Abandono& a) {
        abandonada = true;
        motivo = a.texto;
    } catch (const Rechazo& r) {
        abandonada = true;
        motivo = r.texto();
    }
    if (abandonada) {
        if (!motivo.isEmpty()) avisos().mensaje(motivo, Estilo::Exclamacion);
        return false;
    }
    return hecho;
}

// The lines of a document by its key (side, class, series, person, number), whatever their
// dates: the date column of the Histo index is left out on purpose.
dao::Recordset lineasPorClave(const char* campos, const CabeceraDocumento& cab) {
    return baseEmpresa().openRecordset(
        QStringLiteral("SELECT %1 FROM Histo WHERE HisTip = ? AND HisDef = ? AND HisSer = ? "
                       "AND HisPer = ? AND HisDoc2 = ? ORDER BY IdHis")
            .arg(QLatin1String(campos)),
        {cab.CabTip, cab.CabDef, cab.CabSer, cab.CabPer, cab.CabNum}, dao::RecordsetType::Snapshot);
}

QList<qint64> idsDeDocumento(const CabeceraDocumento& cab) {
    QList<qint64> ids;
    dao::Recordset q = lineasPorClave("IdHis", cab);
    for (; !q.eof(); q.moveNext())
        ids.append(q["IdHis"].toLong());
    return ids;
}

// Orders (of customers and suppliers), quotes and proformas stay pending ("P") while they can
// be changed; the other documents of the editors are open while they are delivery notes ("A").
bool pendienteDeConvertir(const CabeceraDocumento& cab) {
    if (cab.CabTip == QLatin1String("P")) return cab.CabDef == QLatin1String("P");
    return cab.CabTip == QLatin1String("C") &&
           (cab.CabDef == QLatin1String("P") || cab.CabDef == QLatin1String("N") ||
            cab.CabDef == QLatin1String("E"));
}

bool modificable(const CabeceraDocumento& cab) {
    return cab.CabEst == QLatin1String(pendienteDeConvertir(cab) ? "P" : "A");
}

// Open both as the window holds it and as stored: another workstation may have invoiced it
// since the window read it, and an invoiced document keeps its lines.
bool abiertoTambienGuardado(const CabeceraDocumento& cab) {
    if (!modificable(cab)) return false;
    try {
        dao::Recordset& rs = tabla(ses().rsCabece, "Cabece");
        if (cab.IdCab == 0 || !buscaIgual(rs, "IdCabKey", {cab.IdCab})) return true;
        CabeceraDocumento guardada = cab;
        guardada.CabEst = texto(rs, "CabEst");
        return modificable(guardada);
    } catch (const dao::DaoError&) {
        return true; // not readable now: the state the window holds decides
    }
}

} // namespace

LineaDocumento LineaDocumento::desdeHisto(const dao::Recordset& rs) {
    LineaDocumento d;
    d.linea = LineaHisto::desdeHisto(rs);
    d.HisDes = rs["HisDes"].toString();
    d.HisApl = rs["HisApl"].toString();
    d.HisAge = rs["HisAge"].toString();
    d.HisTex = rs["HisTex"].toString();
    d.HisDoc2 = rs["HisDoc2"].toString();
    d.HisFec2 = fechaDe(rs["HisFec2"].value());
    d.HisCom = rs["HisCom"].toDouble();
    d.HisRec = rs["HisRec"].toDouble();
    d.HisAct = rs["HisAct"].toDouble();
    return d;
}

int MesCabecera(const QDate& fecha) {
    return fecha.isValid() ? fecha.month() : QDate::currentDate().month();
}

double BultosLinea(const LineaHisto& linea, bool alPar) {
    if (!linea.esArticulo()) return 0;
    dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
    if (!buscaIgual(art, "ArtCodKey", {linea.HisRef})) return 0;
    return BultosLinea(linea, alPar, numero(art, "ArtBul"));
}

double BultosLinea(const LineaHisto& linea, bool alPar, double porUnidad) {
    if (!linea.esArticulo() || porUnidad == 0) return 0;
    // Invoices and supplier documents count whole packages with halves to the even neighbour.
    if (alPar || linea.HisTip == QLatin1String("P")) return std::nearbyint(linea.HisCan * porUnidad);
    return std::trunc(linea.HisCan * porUnidad);
}

namespace {

// RellenaLineaHisto; `bultosPorUnidad`, when given, takes the packages a unit of the line's
// article (0 for a line of no article found), as BultosLinea would seek them.
void rellena(LineaDocumento& d, const CabeceraDocumento& cab, const ClaseEditor& clase,
             double* bultosPorUnidad) {
    LineaHisto& l = d.linea;
    if (bultosPorUnidad) *bultosPorUnidad = 0;
    if (l.esArticulo() && (l.HisAlm.trimmed().isEmpty() || l.HisRef.trimmed().isEmpty()))
        l.HisTLin = QStringLiteral("2");
    QString codigoIva;
    l.HisMed = 0;
    d.HisAct = 0;
    if (l.esArticulo()) {
        dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
        if (buscaIgual(art, "ArtCodKey", {l.HisRef})) {
            l.HisFam = texto(art, "ArtFam");
            codigoIva = texto(art, "ArtIva");
            if (bultosPorUnidad) *bultosPorUnidad = numero(art, "ArtBul");
        } else {
            l.HisFam.clear();
        }
        dao::Recordset& alm = tabla(ses().rsAlmacen, "Almacen");
        // The stock row as the postings so far have left it (in memory while a run holds them).
        if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
            if (const FilaMemoria* f = m->fila(alm, "AlmCodKey", l.HisAlm, l.HisRef)) {
                l.HisMed = numero(*f, "AlmPreM");
                d.HisAct = numero(*f, "AlmSAct");
            }
        } else if (buscaIgual(alm, "AlmCodKey", {l.HisAlm, l.HisRef})) {
            l.HisMed = numero(alm, "AlmPreM");
            d.HisAct = numero(alm, "AlmSAct");
        }
    } else if (l.HisTLin == QLatin1String("2")) {
        dao::Recordset& emp = ses().rsEmpresas;
        if (emp.isOpen() && !emp.eof() && !emp.bof()) codigoIva = texto(emp, "EmpIvaLM");
    }
    QString regimen;
    if (clase.movimientoPorLinea) {
        // The counterparty of the line gives the zone; an internal movement has no regime.
        const QString& mov = l.HisTMov;
        const bool proveedor = esCodigo(mov, {"EV", "SA"});
        const bool cliente = esCodigo(mov, {"ED", "EA", "SD", "SC", "SV"});
        l.HisZon.clear();
        if (!l.HisPer2.trimmed().isEmpty() && (proveedor || cliente)) {
            dao::Recordset& rs = proveedor ? tabla(ses().rsProve, "Prove")
                                           : tabla(ses().rsClientes, "Clientes");
            if (buscaIgual(rs, proveedor ? "ProCodKey" : "CliCodKey", {l.HisPer2}))
                l.HisZon = texto(rs, proveedor ? "ProZon" : "CliZon");
        }
        if (!proveedor && !cliente) l.HisPer2.clear();
        regimen = QStringLiteral("R"); // the surcharge of the tax type stays
    } else if (cab.CabTip == QLatin1String("P")) {
        // A supplier document: zone and VAT regime are the supplier's.
        dao::Recordset& pro = tabla(ses().rsProve, "Prove");
        if (buscaIgual(pro, "ProCodKey", {cab.CabPer})) {
            l.HisZon = texto(pro, "ProZon");
            regimen = texto(pro, "ProIva");
        } else {
            l.HisZon.clear();
        }
    } else {
        dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
        if (buscaIgual(cli, "CliCodKey", {cab.CabPer})) {
            l.HisZon = texto(cli, "CliZon");
            regimen = texto(cli, "CliIva");
        } else {
            l.HisZon.clear();
        }
    }
    l.HisTip = cab.CabTip;
    l.HisEst = cab.CabEst;
    l.HisDef = cab.CabDef;
    l.HisLin = clase.HisLin;
    l.HisFec = cab.CabFec;
    l.HisPer = cab.CabPer;
    l.HisSer = cab.CabSer;
    if (!clase.movimientoPorLinea) {
        l.HisTMov = clase.HisTMov;
        l.HisPer2.clear();
        d.HisTex = cab.CabCon;
    }
    d.HisDoc2 = cab.CabNum;
    if (clase.facturaEnLinea) d.HisDoc3 = cab.CabNum;
    d.HisAge = cab.CabAge;
    if (!clase.matriculaTalCual) l.HisMat = l.HisMat.toUpper();

    double iva = 0, recargo = 0;
    if (!clase.sinIva && !codigoIva.isEmpty() && !l.esTexto()) {
        dao::Recordset& rsIva = tabla(ses().rsIva, "Iva");
        if (buscaIgual(rsIva, "IvaCodKey", {codigoIva})) {
            iva = numero(rsIva, "IvaPor");
            recargo = numero(rsIva, "IvaRec");
        }
    }
    if (clase.abonoIva) {
        if (iva == 21) iva = 18;
        else if (iva == 10) iva = 8;
        if (recargo == 5.2) recargo = 4;
        else if (recargo == 1.4) recargo = 1;
    }
    if (regimen == QLatin1String("E") || clase.sinIva) iva = recargo = 0;
    if (regimen != QLatin1String("R")) recargo = 0;
    l.HisIva = iva;
    d.HisRec = recargo;
    if (!l.esArticulo()) l.HisMat.clear();
}

} // namespace

void RellenaLineaHisto(LineaDocumento& d, const CabeceraDocumento& cab, const ClaseEditor& clase) {
    rellena(d, cab, clase, nullptr);
}

ResultadoLinea GrabaLineaDocumento(const ContextoDocumento& ctx, CabeceraDocumento& cab,
                                   LineaDocumento& l, qint64 idEditada, const ClaseEditor& clase) {
    const CabeceraDocumento cabOriginal = cab;
    const LineaDocumento lineaOriginal = l;
    const bool hecho = enUnaTransaccion([&] {
        // A run started again after a lock starts from the records as they were handed in.
        cab = cabOriginal;
        l = lineaOriginal;
        if (cab.IdCab == 0) {
            if (GrabaCabecera(ctx, cab, clase.palabra, false, clase.numeroDeFactura) ==
                ResultadoGrabacion::NoGrabada)
                throw Abandono{};
        }
        control("cabecera");
        const int mes = MesCabecera(cab.CabFec);
        if (idEditada != 0) {
            const LineaHisto vieja = LineaHisto::desdeHisto(lineaGuardada(idEditada));
            retira(contable(ctx, vieja), cab, vieja, mes, clase);
            control("retirada");
        }
        // The article's packages a unit, read with the rest of the article.
        double bultosPorUnidad = 0;
        rellena(l, cab, clase, &bultosPorUnidad);
        dao::Recordset& rs = idEditada != 0 ? lineaGuardada(idEditada)
                                            : tabla(ses().rsHisto, "Histo");
        if (idEditada != 0)
            rs.edit();
        else
            rs.addNew();
        escribeFila(rs, l);
        rs.update();
        l.linea.IdHis = contadorGrabado(rs);
        control("fila");
        ContabilizaLinea(l.linea, db::SignoSumar, mes, contable(ctx, l.linea));
        control("postings");
        mueveTotales(cab, l.linea.HisImp, BultosLinea(l.linea, clase.bultosAlPar, bultosPorUnidad));
        control("totales");
    });
    if (!hecho) {
        cab = cabOriginal;
        l = lineaOriginal;
        return ResultadoLinea::NoGrabada;
    }
    return ResultadoLinea::Grabada;
}

bool EsSalidaInterna(const QString& movimiento) {
    return esCodigo(movimiento.left(2), {"SV", "SR", "SA", "ST", "SC", "SD", "IN"});
}

namespace {

// An exit that would take a stock-controlled warehouse row (not a service row) below zero.
// Read inside the commit's transaction, which holds the database for writing: nobody else can
// move that stock until the commit ends.
bool sinStockParaSalida(const LineaHisto& l) {
    if (!l.esArticulo() || !EsSalidaInterna(l.HisTMov)) return false;
    dao::Recordset& alm = tabla(ses().rsAlmacen, "Almacen");
    if (!buscaIgual(alm, "AlmCodKey", {l.HisAlm, l.HisRef})) return false;
    const QString servicio = texto(alm, "AlmSer").trimmed();
    if (servicio.isEmpty() || servicio == QLatin1String("S") || !marca(alm, "AlmCon")) return false;
    return numero(alm, "AlmSAct") - std::abs(l.HisCan) < 0;
}

// The supplier's reference of the article takes the figures of a purchase ("EV").
void actualizaReferencia(const LineaHisto& l) {
    if (l.HisTMov != QLatin1String("EV") || l.HisPer2.trimmed().isEmpty() || !l.esArticulo())
        return;
    dao::Recordset& ref = tabla(ses().rsRefPro, "RefPro");
    if (!buscaIgual(ref, "RefArtKey", {l.HisRef, l.HisPer2})) return;
    EdicionBloqueada ed(ref);
    ref.setValue("RefUni", l.HisCan);
    ref.setValue("RefPreB", l.HisPre);
    ref.setValue("RefPre", l.HisPre - l.HisPre * l.HisDto / 100.0);
    ref.setValue("RefDto", l.HisDto);
    ed.actualiza();
}

} // namespace

ResultadoLinea GrabaLineaInterna(const ContextoDocumento& ctx, CabeceraDocumento& cab,
                                 LineaDocumento& l, const QString& destino,
                                 const ClaseEditor& clase) {
    const CabeceraDocumento cabOriginal = cab;
    const LineaDocumento lineaOriginal = l;
    const bool traspaso = l.linea.HisTMov == QLatin1String("IN");
    const bool hecho = enUnaTransaccion([&] {
        cab = cabOriginal;
        l = lineaOriginal;
        if (cab.IdCab == 0) {
            if (GrabaCabecera(ctx, cab, clase.palabra, false, false) == ResultadoGrabacion::NoGrabada)
                throw Abandono{};
        }
        control("cabecera");
        const int mes = MesCabecera(cab.CabFec);
        QList<LineaDocumento> filas;
        if (traspaso) {
            LineaDocumento salida = l, entrada = l;
            for (LineaDocumento* f : {&salida, &entrada}) {
                f->linea.HisPer2.clear();
                f->linea.HisPre = f->linea.HisDto = f->linea.HisImp = 0;
            }
            salida.linea.HisTMov = QStringLiteral("ST");
            entrada.linea.HisTMov = QStringLiteral("ET");
            entrada.linea.HisAlm = destino;
            filas = {salida, entrada};
        } else {
            filas = {l};
        }
        double importe = 0, bultos = 0;
        for (int i = 0; i < filas.size(); ++i) {
            LineaDocumento& f = filas[i];
            // The article's packages a unit, read with the rest of the article.
            double bultosPorUnidad = 0;
            rellena(f, cab, clase, &bultosPorUnidad);
            if (sinStockParaSalida(f.linea))
                throw Abandono{QString::fromUtf8(kStockBajoMinimo)};
            dao::Recordset& rs = tabla(ses().rsHisto, "Histo");
            rs.addNew();
            escribeFila(rs, f);
            rs.update();
            f.linea.IdHis = contadorGrabado(rs);
            control("fila");
            ContabilizaLinea(f.linea, db::SignoSumar, mes, contable(ctx, f.linea));
            actualizaReferencia(f.linea);
            control("postings");
            importe += f.linea.HisImp;
            // A transfer moves the same packages out and in: they are counted once.
            if (i == 0) bultos = BultosLinea(f.linea, clase.bultosAlPar, bultosPorUnidad);
        }
        mueveTotales(cab, importe, bultos);
        control("totales");
        l = filas.last();
    });
    if (!hecho) {
        cab = cabOriginal;
        l = lineaOriginal;
        return ResultadoLinea::NoGrabada;
    }
    return ResultadoLinea::Grabada;
}

ResultadoSupresion SuprimeLineaDocumento(const ContextoDocumento& ctx, CabeceraDocumento& cab,
                                         qint64 idHis, const ClaseEditor& clase) {
        const CabeceraDocumento cabOriginal = cab;
    bool cabeceraFuera = false;
    const bool hecho = enUnaTransaccion([&] {
        cab = cabOriginal;
        cabeceraFuera = false;
        const QList<qint64> ids = idsDeDocumento(cab);
        if (!abiertoTambienGuardado(cab) && ids.size() < 2)
            throw Abandono{QStringLiteral("El albarán ha sido facturado y no puede suprimir todas "
                                          "las lineas. Anule primero la factura correspondiente.")};
        const int mes = MesCabecera(cab.CabFec);
        const LineaHisto vieja = LineaHisto::desdeHisto(lineaGuardada(idHis));
        retira(contable(ctx, vieja), cab, vieja, mes, clase);
        control("retirada");
        lineaGuardada(idHis).remove();
        control("fila");
        if (ids.size() == 1 && ids.first() == idHis) {
            dao::Recordset& rs = tabla(ses().rsCabece, "Cabece");
            if (buscaIgual(rs, "IdCabKey", {cab.IdCab})) rs.remove();
            cabeceraFuera = true;
        }
    });
    if (!hecho) {
        cab = cabOriginal;
        return ResultadoSupresion::NoSuprimida;
    }
    return cabeceraFuera ? ResultadoSupresion::CabeceraSuprimida : ResultadoSupresion::Suprimida;
}

bool SuprimeDocumentoCompleto(const ContextoDocumento& ctx, const CabeceraDocumento& cabecera,
                              bool mesDeCadaLinea) {
        if (cabecera.IdCab == 0) {
        avisos().pitido();
        avisos().mensaje(QStringLiteral("No puede suprimir un documento que no está grabado"),
                         Estilo::Aceptar);
        return false;
    }
    if (!abiertoTambienGuardado(cabecera)) {
        avisos().pitido();
        avisos().mensaje(
            pendienteDeConvertir(cabecera)
                ? QStringLiteral("No puede borrarse el documento.")
                : QStringLiteral("No pueden borrarse documentos facturados. Anule primero la factura"),
            Estilo::Aceptar);
        return false;
    }
    CabeceraDocumento cab = cabecera;
    return enUnaTransaccion([&] {
        cab = cabecera;
        const int mes = MesCabecera(cab.CabFec);
        for (const qint64 id : idsDeDocumento(cab)) {
            const LineaHisto vieja = LineaHisto::desdeHisto(lineaGuardada(id));
            const int mesLinea =
                mesDeCadaLinea && vieja.HisFec.isValid() ? vieja.HisFec.month() : mes;
            ContabilizaLinea(vieja, db::SignoRestar, mesLinea, contable(ctx, vieja));
            control("retirada");
            lineaGuardada(id).remove();
        }
        dao::Recordset& rs = tabla(ses().rsCabece, "Cabece");
        if (buscaIgual(rs, "IdCabKey", {cab.IdCab})) rs.remove();
        control("fila");
    });
}

bool RecalculaCabecera(CabeceraDocumento& cab) {
    bool queda = false;
    double total = 0;
    const bool hecho = enUnaTransaccion([&] {
        dao::Recordset& rs = tabla(ses().rsCabece, "Cabece");
        if (!buscaIgual(rs, "IdCabKey", {cab.IdCab})) return;
        const QList<LineaDocumento> lineas = LineasDeDocumento(cab);
        queda = !lineas.isEmpty();
        if (!queda) {
            rs.remove();
            return;
        }
        total = 0;
        for (const LineaDocumento& l : lineas)
            total += l.linea.HisImp;
        total = Redondea(total, RedondeoImporte);
        EdicionBloqueada ed(rs);
        rs.setValue("CabTot", total);
        ed.actualiza();
    });
    if (hecho && queda) cab.CabTot = total;
    return hecho && queda;
}

int PreparaAlternativas(const QString& articulo, bool stockMinimo) {
    dao::Database& base = baseEmpresa();
    const QString usuario = ses().UsuarioActual;
    dao::Transaction t(base);
    if (stockMinimo)
        base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ?"), {usuario});
    else
        base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                     {usuario, QStringLiteral("ALTERN")});
    dao::Recordset ref = base.openRecordset(
        QStringLiteral("SELECT RefAlt, RefTex FROM RefAlt WHERE RefRef = ? ORDER BY RefAlt"),
        {articulo}, dao::RecordsetType::Snapshot);
    if (ref.eof()) {
        t.commit();
        return -1;
    }
    int filas = 0;
    dao::Recordset eti = base.openTable(QStringLiteral("EtiArt"));
    const QDate hoy = QDate::currentDate();
    for (; !ref.eof(); ref.moveNext()) {
        dao::Recordset alm = base.openRecordset(
            QStringLiteral("SELECT AlmCod, AlmPreM, AlmBen, AlmPreV, AlmSAct, AlmSMin FROM Almacen "
                           "WHERE AlmArt = ? AND AlmCod <> ? ORDER BY AlmCod"),
            {ref.value(0), QStringLiteral("@CONJU")}, dao::RecordsetType::Snapshot);
        for (; !alm.eof(); alm.moveNext()) {
            const double coste = alm.value(1).toDouble(), margen = alm.value(2).toDouble();
            eti.addNew();
            eti.setValue("EtiUsu", usuario);
            eti.setValue("EtiPro", QStringLiteral("ALTERN"));
            eti.setValue("EtiAlm", alm.value(0));
            eti.setValue("EtiRef", ref.value(0));
            eti.setValue("EtiPre",
                         margen != 0 ? coste + margen * coste / 100 : alm.value(3).toDouble());
            eti.setValue("EtiCli", QStringLiteral("ALTERN"));
            eti.setValue("EtiMat", QString());
            eti.setValue("EtiProv", QString());
            eti.setValue("EtiMemo", ref.value(1));
            eti.setValue("EtiFec1", hoy);
            eti.setValue("EtiFec2", hoy);
            eti.setValue("EtiCanE", stockMinimo ? alm.value(5).toDouble() : 0.0);
            eti.setValue("EtiCanS", alm.value(4).toDouble());
            eti.setValue("EtiPun", false);
            eti.update();
            ++filas;
        }
    }
    eti.close();
    t.commit();
    return filas;
}

QList<LineaDocumento> LineasDeDocumento(const CabeceraDocumento& cab, bool porFecha) {
    QList<LineaDocumento> lineas;
    if (porFecha) {
        dao::Recordset q = baseEmpresa().openRecordset(
            QStringLiteral("SELECT * FROM Histo WHERE HisTip = ? AND HisDef = ? AND HisSer = ? AND "
                           "HisPer = ? AND HisDoc2 = ? AND HisFec = ? ORDER BY IdHis"),
            {cab.CabTip, cab.CabDef, cab.CabSer, cab.CabPer, cab.CabNum, cab.CabFec},
            dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            lineas.append(LineaDocumento::desdeHisto(q));
        return lineas;
    }
    dao::Recordset q = lineasPorClave("*", cab);
    for (; !q.eof(); q.moveNext())
        lineas.append(LineaDocumento::desdeHisto(q));
    return lineas;
}

void setPuntoDeControl(std::function<void(const char*)> g) {
    gancho() = std::move(g);
}

} // namespace engine
