#include "engine/Recibos.h"

#include <QHash>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/AltaPorOrdinal.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Documento.h"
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
    static AltaPorOrdinal alta({"RecEst", "RecCli", "RecSer", "RecFac", "RecFec", "RecVto",
                                "RecImp", "RecRec"});
    alta.empieza(tabla(db::sesion().rsRecibos, "Recibos"));
    alta.pon(0, estadoRecibo(cartera));
    alta.pon(1, f.FacCli);
    alta.pon(2, f.FacSer);
    alta.pon(3, f.FacNum);
    alta.pon(4, f.FacFec);
    alta.pon(5, vencimiento);
    alta.pon(6, importe);
    alta.pon(7, numero);
    alta.graba();
}

// One collection row in state `estado`; a collection passed to the portfolio ("Z") goes to the
// posting file as pending ("I"), the row keeping "Z".
qint64 escribeCobro(const FacturaCobros& f, const ClienteCobros& c, const QString& recibo,
                    const QDate& vencimiento, double importe, const QString& estado,
                    const ExportacionEfectos& exportacion) {
    static AltaPorOrdinal alta({"CobCli", "CobSer", "CobFac", "CobFec", "CobNet", "CobRec",
                                "CobVto", "CobImp", "CobBan", "CobCom", "CobTip", "CobRem",
                                "CobEst", "CobSEPA"});
    dao::Recordset& rs = tabla(db::sesion().rsCobros, "Cobros");
    alta.empieza(rs);
    alta.pon(0, f.FacCli);
    alta.pon(1, f.FacSer);
    alta.pon(2, f.FacNum);
    alta.pon(3, f.FacFec);
    alta.pon(4, f.FacNet);
    alta.pon(5, recibo);
    alta.pon(6, vencimiento);
    alta.pon(7, importe);
    alta.pon(8, QString());
    alta.pon(9, 0.0);
    alta.pon(10, QStringLiteral("C"));
    alta.pon(11, QStringLiteral(".."));
    alta.pon(12, estado);
    // A customer without a scheme of its own (a row the customer window never saved: it
    // always sets one) leaves the collections' starting one: the remittances pick collections
    // by scheme, and one with none would never be charged.
    alta.pon(13, c.CliSEPA.trimmed().isEmpty() ? QStringLiteral("CORE") : c.CliSEPA);
    // The counter is the row's own number: the bookmark gives it without reading the row.
    const dao::Bookmark nueva = alta.graba();
    const qint64 id = nueva.id;
    if (estado == QLatin1String("Z")) {
        // The posting-file line takes the row as stored.
        rs.setBookmark(nueva);
        FilaContable fila = FilaContable::desde(rs);
        fila.pon(QStringLiteral("CobEst"), QStringLiteral("I"));
        ExportaEfecto(fila, c.contable, exportacion);
    }
    return id;
}

// The next `cuantos` receipt numbers of the series, read and raised in one locked edit of its
// row (as many edits one after another would leave it); false, with nothing taken, when the
// series is not on file.
bool numerosRecibo(const QString& serie, int cuantos, QStringList& numeros) {
    dao::Recordset& rs = tabla(db::sesion().rsSeries, "Series");
    if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
        // A run holding its postings' rows in memory holds the series row there too (its
        // invoice counter): the receipt counter is raised on it and written once with the
        // rest, under the row's lock.
        FilaMemoria* f = m->fila(rs, "SerCodKey", {serie});
        if (!f) {
            rs.setLockEdits(false);
            return false;
        }
        for (int i = 0; i < cuantos; ++i) {
            const QString numero = texto(*f, "SerRec");
            numeros << numero;
            SubeContadorSerie(*f, QStringLiteral("SerRec"), numero);
        }
        return true;
    }
    if (!BuscaEnContabilizacion(rs, "SerCodKey", "SerCod", serie)) {
        rs.setLockEdits(false);
        return false;
    }
    EdicionBloqueada edicion(rs);
    // Each number the one after the last, as that many raises of the counter one after another
    // (SubeContadorSerie) would give them: past 999999 it stays. The counter is set once, with
    // the last.
    QString numero = rs["SerRec"].toString();
    bool sube = false;
    for (int i = 0; i < cuantos; ++i) {
        numeros << numero;
        const qint64 siguiente = ValorNumero(numero) + 1;
        if (siguiente > kNumeroMaximo) continue;
        numero = FormateaNumero(siguiente);
        sube = true;
    }
    if (sube) rs.setValue("SerRec", numero);
    edicion.actualiza();
    return true;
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
        // A receipt always advances the receipt counter, whichever window numbers it: read
        // and raised in one locked step on the row found (the run's own when it holds it).
        QStringList numeros;
        if (numerosRecibo(serie, 1, numeros))
            numero = numeros.first();
        else
            Mensaje(QStringLiteral("Fichero de Series corrupto. Grabe de nuevo esta serie"));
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
        GeneraRecibos(f, c, cartera, exportacion, FormaPago::lee(f.FacPag), &r);
    });
    if (hecho && resultado) {
        resultado->recibos += r.recibos;
        resultado->cobros += r.cobros;
    }
    return hecho;
}

bool GeneraRecibos(const FacturaCobros& f, const ClienteCobros& c, int cartera,
                   const ExportacionEfectos& exportacion, const std::optional<FormaPago>& forma,
                   ResultadoCobros* resultado) {
    if (f.FacPag == QLatin1String(kPagoSuprimido)) return true;
    ResultadoCobros r;
    const bool hecho = ContabilizaConFicheros([&] {
        r = {};
        // A missing payment form, or one that gives no plan, still leaves the invoice with
        // its receivable: one collection of all that is left to collect.
        PlanPagos plan;
        if (forma) plan = PlanVencimientos(*forma, f.FacNet - f.FacEnt, f.FacNet, f.FacFec, c.dias);
        if (!plan.elegible) {
            escribeCobro(f, c, QString(), f.FacFec, f.FacNet - f.FacEnt,
                         cartera == 1 ? QStringLiteral("Z") : QStringLiteral("I"), exportacion);
            ++r.cobros;
        } else {
            // The receipts' numbers together; a series gone leaves each receipt to ask for its
            // own (and tell the user each time).
            int cuantos = 0;
            for (const Plazo& p : plan.plazos)
                if (p.importe != 0) ++cuantos;
            QStringList numeros;
            const bool juntos = cuantos > 1 && numerosRecibo(f.FacSer, cuantos, numeros);
            qsizetype siguiente = 0;
            for (const Plazo& p : plan.plazos) {
                // An instalment of 0 is left out; the ones after it still follow.
                if (p.importe == 0) continue;
                const QString numero = juntos ? numeros[siguiente++]
                                              : NumeroRecibo(exportacion.programa, f.FacSer);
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
        sumaImporte(rs, kOrdinalTrasPen + fecha.month(), importe);
        edicion.actualiza();
        hecho = true;
    });
    return hecho;
}

} // namespace engine
