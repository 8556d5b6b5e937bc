#include "engine/Recibos.h"

#include <QHash>
#include <QVariantMap>

#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Numeracion.h"
#include "platform/db/Collation.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

QDate fechaDe(const QVariant& v) {
    if (v.isNull()) return {};
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QString estadoRecibo(int cartera) {
    return cartera == 1 ? QStringLiteral("C") : QStringLiteral("Z");
}

void anadeRecibo(const FacturaCobros& f, const QString& numero, const QDate& vencimiento,
                 double importe, int cartera) {
    dao::Recordset& rs = tabla(db::sesion().rsRecibos, "Recibos");
    db::AnadeFila(rs, {{QStringLiteral("RecEst"), estadoRecibo(cartera)},
                       {QStringLiteral("RecCli"), f.FacCli},
                       {QStringLiteral("RecSer"), f.FacSer},
                       {QStringLiteral("RecFac"), f.FacNum},
                       {QStringLiteral("RecFec"), f.FacFec},
                       {QStringLiteral("RecVto"), vencimiento},
                       {QStringLiteral("RecImp"), importe},
                       {QStringLiteral("RecRec"), numero}});
}

// One collection row in state `estado`; a collection passed to the portfolio ("Z") goes to the
// posting file as pending ("I"), the row keeping "Z".
qint64 escribeCobro(const FacturaCobros& f, const ClienteCobros& c, const QString& recibo,
                    const QDate& vencimiento, double importe, const QString& estado,
                    const ExportacionEfectos& exportacion) {
    dao::Recordset& rs = tabla(db::sesion().rsCobros, "Cobros");
    QVariantMap v{{QStringLiteral("CobCli"), f.FacCli},
                  {QStringLiteral("CobSer"), f.FacSer},
                  {QStringLiteral("CobFac"), f.FacNum},
                  {QStringLiteral("CobFec"), f.FacFec},
                  {QStringLiteral("CobNet"), f.FacNet},
                  {QStringLiteral("CobRec"), recibo},
                  {QStringLiteral("CobVto"), vencimiento},
                  {QStringLiteral("CobImp"), importe},
                  {QStringLiteral("CobBan"), QString()},
                  {QStringLiteral("CobCom"), 0.0},
                  {QStringLiteral("CobTip"), QStringLiteral("C")},
                  {QStringLiteral("CobRem"), QStringLiteral("..")},
                  {QStringLiteral("CobEst"), estado}};
    if (!c.CliSEPA.trimmed().isEmpty()) v.insert(QStringLiteral("CobSEPA"), c.CliSEPA);
    rs.setBookmark(db::AnadeFila(rs, v));
    const qint64 id = rs["IdCob"].toLong();
    if (estado == QLatin1String("Z")) {
        FilaContable fila = FilaContable::desde(rs);
        fila.pon(QStringLiteral("CobEst"), QStringLiteral("I"));
        ExportaEfecto(fila, c.contable, exportacion);
    }
    return id;
}

} // namespace

FacturaCobros FacturaCobros::desde(const dao::Recordset& rs) {
    FacturaCobros f;
    f.FacCli = rs["FacCli"].toString();
    f.FacSer = rs["FacSer"].toString();
    f.FacNum = rs["FacNum"].toString();
    f.FacFec = fechaDe(rs["FacFec"].value());
    f.FacPag = rs["FacPag"].toString();
    f.FacNet = rs["FacNet"].toDouble();
    f.FacEnt = rs["FacEnt"].toDouble();
    return f;
}

ClienteCobros ClienteCobros::desde(const dao::Recordset& rs) {
    ClienteCobros c;
    if (!rs.isOpen() || !rs.hasCurrent()) return c;
    c.CliCod = rs["CliCod"].toString();
    c.CliSEPA = rs["CliSEPA"].toString();
    c.CliTra = rs["CliTra"].toString();
    c.dias = DiasPago::desde(rs);
    c.contable = ClienteContable::desde(rs);
    return c;
}

bool BuscaEnContabilizacion(dao::Recordset& rs, const char* indice, const char* campo,
                            const QString& codigo) {
    // The posting in which each recordset last found a row here.
    static QHash<const void*, quint64> buscadas;
    const void* clave = rs.implPtr().get();
    if (Contabilizacion::enCurso() && buscadas.value(clave) == Contabilizacion::numero() &&
        rs.hasCurrent() && rs.editMode() == dao::EditMode::None &&
        dao::compareText(rs[campo].toString(), codigo) == 0)
        return true;
    const bool hay = buscaIgual(rs, indice, {codigo});
    if (hay && Contabilizacion::enCurso()) buscadas.insert(clave, Contabilizacion::numero());
    return hay;
}

QString NumeroRecibo([[maybe_unused]] const QString& programa, const QString& serie) {
    QString numero;
    ContabilizaConFicheros([&] {
        numero.clear();
        dao::Recordset& rs = tabla(db::sesion().rsSeries, "Series");
        if (!BuscaEnContabilizacion(rs, "SerCodKey", "SerCod", serie)) {
            rs.setLockEdits(false);
            Mensaje(QStringLiteral("Fichero de Series corrupto. Grabe de nuevo esta serie"));
            return;
        }
        // A receipt always advances the receipt counter, whichever window numbers it: read
        // and raised in one locked step on the row found.
        EdicionBloqueada edicion(rs);
        numero = rs["SerRec"].toString();
        SubeContadorSerie(rs, QStringLiteral("SerRec"), numero);
        edicion.actualiza();
    });
    return numero;
}

qint64 GrabaCobro(const FacturaCobros& f, const ClienteCobros& c, const QString& recibo,
                  const QDate& vencimiento, double importe, int cartera,
                  const ExportacionEfectos& exportacion) {
    if (f.FacPag == QLatin1String(kPagoSuprimido)) return 0;
    qint64 id = 0;
    ContabilizaConFicheros([&] {
        id = escribeCobro(f, c, recibo, vencimiento, importe,
                          cartera == 1 ? QStringLiteral("Z") : QStringLiteral("I"), exportacion);
    });
    return id;
}

bool GrabaEntregaCuenta(const FacturaCobros& f, const ClienteCobros& c, int cartera,
                        const ExportacionEfectos& exportacion, ResultadoCobros* resultado) {
    if (!ContabilizaConFicheros([&] {
            const QString numero = NumeroRecibo(exportacion.programa, f.FacSer);
            anadeRecibo(f, numero, f.FacFec, f.FacEnt, cartera);
            escribeCobro(f, c, numero, f.FacFec, f.FacEnt,
                         cartera == 1 ? QStringLiteral("Z") : QStringLiteral("C"), exportacion);
        }))
        return false;
    if (resultado) {
        ++resultado->recibos;
        ++resultado->cobros;
    }
    return true;
}

bool GeneraRecibos(const FacturaCobros& f, const ClienteCobros& c, int cartera,
                   const ExportacionEfectos& exportacion, ResultadoCobros* resultado) {
    if (f.FacPag == QLatin1String(kPagoSuprimido)) return true;
    ResultadoCobros r;
    const bool hecho = ContabilizaConFicheros([&] {
        r = {};
        // A missing payment form, or one that gives no plan, still leaves the invoice with
        // its receivable: one collection of all that is left to collect.
        PlanPagos plan;
        if (const auto forma = FormaPago::lee(f.FacPag))
            plan = PlanVencimientos(*forma, f.FacNet - f.FacEnt, f.FacNet, f.FacFec, c.dias);
        if (!plan.elegible) {
            escribeCobro(f, c, QString(), f.FacFec, f.FacNet - f.FacEnt,
                         cartera == 1 ? QStringLiteral("Z") : QStringLiteral("I"), exportacion);
            ++r.cobros;
        } else {
            for (const Plazo& p : plan.plazos) {
                // An instalment of 0 is left out; the ones after it still follow.
                if (p.importe == 0) continue;
                const QString numero = NumeroRecibo(exportacion.programa, f.FacSer);
                anadeRecibo(f, numero, p.vencimiento, p.importe, cartera);
                escribeCobro(f, c, numero, p.vencimiento, p.importe,
                             cartera == 1 ? QStringLiteral("Z") : QStringLiteral("I"),
                             exportacion);
                ++r.recibos;
                ++r.cobros;
            }
        }
    });
    if (hecho && resultado) {
        resultado->recibos += r.recibos;
        resultado->cobros += r.cobros;
    }
    return hecho;
}

void ExportaEfecto(const FilaContable& cobro, const ClienteContable& cliente,
                   const ExportacionEfectos& e) {
    const db::Sesion& s = db::sesion();
    DatosLineaContable d;
    d.programa = e.programa;
    d.parametros = e.parametros;
    d.cliente = cliente;
    d.BanCta = e.BanCta;
    d.CarpetaDatos = s.CarpetaDatos;
    AnotaFicheroContable(FicheroEfectos(e.empresa.isEmpty() ? s.EmpresaActual : e.empresa),
                         ExportaRegistroContable(cobro, d));
}

bool ContraReembolso(const QString& CliTra, const QString& pago, double importe,
                     const QDate& fecha) {
    if (CliTra.trimmed().isEmpty() || pago != QLatin1String(kPagoContra) || !fecha.isValid())
        return false;
    bool hecho = false;
    ContabilizaConFicheros([&] {
        dao::Recordset& rs = tabla(db::sesion().rsTraspo, "Traspo");
        if (!buscaIgual(rs, "TrasCodKey", {CliTra})) {
            rs.setLockEdits(false);
            avisoSuprimido("transportista");
            return;
        }
        EdicionBloqueada edicion(rs);
        suma(rs, kOrdinalTrasPen + fecha.month(), importe);
        edicion.actualiza();
        hecho = true;
    });
    return hecho;
}

} // namespace engine
