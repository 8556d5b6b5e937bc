#include "engine/RegistroFacturas.h"

#include <QHash>
#include <QVarLengthArray>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/AltaPorOrdinal.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Liquidaciones.h"
#include "engine/Totales.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

const char* const kPagoRetencion = "&RET2&";

VistasDelRegistro*& vistasActivas() {
    static VistasDelRegistro* activas = nullptr;
    return activas;
}

// The view a posting seeks `tabla` through: the run's own when one is active, else the
// session's.
dao::Recordset& vistaDe(dao::Recordset& deSesion, const char* tabla, const char* indice) {
    if (VistasDelRegistro* v = vistasActivas()) return v->vista(tabla, indice);
    return engine::tabla(deSesion, tabla);
}

double importe(double v) {
    return Redondea(v, RedondeoImporte);
}

// Whether a code is empty or only spaces (what trimmed().isEmpty() tells, without the copy).
bool enBlanco(const QString& codigo) {
    for (const QChar ch : codigo)
        if (!ch.isSpace()) return false;
    return true;
}

QString textoRete(const QString& codigo, const char* campo) {
    if (codigo.trimmed().isEmpty()) return {};
    dao::Recordset& rs = tabla(db::sesion().rsRete, "Rete");
    if (!buscaIgual(rs, "ReteCodKey", {codigo})) return {};
    return rs[campo].toString();
}

// A figure after `sumandos` are added to it one after another, each sum cleaned of its binary
// noise: what as many sumaSinRuido calls on the field leave, worked out before the field is
// set once.
template <typename Lista, typename Valor>
double sumadoSinRuido(double inicial, const Lista& sumandos, Valor valor) {
    double v = inicial;
    for (const auto& s : sumandos)
        v = SinRuido(v + valor(s));
    return v;
}

double sumadoSinRuido(double inicial, const QList<double>& sumandos) {
    return sumadoSinRuido(inicial, sumandos, [](double b) { return b; });
}

// Writes or adds to the "F" or "R" row of `cuenta` the amounts `brutos`, one after another.
void filaDeCuenta(const CabeceraRegistro& c, const QString& tipo, const QString& serie,
                  const QString& cuenta, const QString& pago, const QList<double>& brutos) {
    dao::Recordset& rs = vistaDe(db::sesion().rsFactu, "Factu", "FacCtaKey");
    if (buscaIgual(rs, "FacCtaKey", {tipo, serie, cuenta, c.FacNum})) {
        EdicionBloqueada edicion(rs);
        rs.setValue(QStringLiteral("FacBru"), sumadoSinRuido(rs["FacBru"].toDouble(), brutos));
        rs.setValue(QStringLiteral("FacPag"), pago);
        rs.setValue(QStringLiteral("FacCob"), c.cartera == 1 ? QStringLiteral("Z") : QStringLiteral("I"));
        edicion.actualiza();
        return;
    }
    static AltaPorOrdinal alta({"FacTip", "FacEst", "FacCta", "FacCli", "FacPag", "FacSer",
                                "FacNum", "FacFec", "FacPro", "FacCob", "FacBru", "FacImp",
                                "FacISP", "FacDocum", "FacMar", "FacEnv"});
    alta.empieza(rs);
    alta.pon(0, tipo);
    alta.pon(1, QStringLiteral("Z"));
    alta.pon(2, cuenta);
    alta.pon(3, c.CliCod);
    alta.pon(4, pago);
    alta.pon(5, serie);
    alta.pon(6, c.FacNum);
    alta.pon(7, c.FacFec);
    alta.pon(8, c.FacPro);
    alta.pon(9, c.cartera == 1 ? QStringLiteral("Z") : QStringLiteral("I"));
    // The first amount as a new row takes it, the further ones as the row's own edits would
    // add them.
    alta.pon(10, sumadoSinRuido(SinRuido(brutos.value(0)), brutos.mid(1)));
    alta.pon(11, c.CliCodImp);
    alta.pon(12, tipo == QLatin1String("R") ? c.FacISP : QString());
    alta.pon(13, QString());
    alta.pon(14, false);
    alta.pon(15, false);
    alta.graba();
}

void filaDeCuenta(const CabeceraRegistro& c, const QString& tipo, const QString& serie,
                  const QString& cuenta, const QString& pago, double bruto) {
    filaDeCuenta(c, tipo, serie, cuenta, pago, QList<double>{bruto});
}

void sumaIva(dao::Recordset& rs, double base, double cuota, double recargo, const QString& regimen) {
    sumaSinRuido(rs, "IvaBasI", base);
    if (regimen != QLatin1String("E")) sumaSinRuido(rs, "IvaCuoI", cuota);
    if (regimen == QLatin1String("R")) {
        sumaSinRuido(rs, "IvaBasR", base);
        sumaSinRuido(rs, "IvaCuoR", recargo);
    }
}

QString articuloIva(const QString& articulo) {
    dao::Recordset& rs = tabla(db::sesion().rsArticulo, "Articulo");
    if (!buscaIgual(rs, "ArtCodKey", {articulo})) return {};
    return rs["ArtIva"].toString();
}

// The sales account of a family's lines (FamCta; else the withholding type's ReteCtaIng or the
// company's EmpCtaV); empty when the family is not on file or names no account anywhere.
QString cuentaDeFamilia(const CabeceraRegistro& c, const QString& familia) {
    QString cuenta;
    dao::Recordset& fam = tabla(db::sesion().rsFamilias, "Familias");
    if (buscaIgual(fam, "FamCodKey", {familia})) {
        cuenta = fam["FamCta"].toString();
        if (cuenta.trimmed().isEmpty()) {
            cuenta = c.EmpCtaV;
            const QString ingresos = textoRete(c.retencion, "ReteCtaIng");
            if (!ingresos.trimmed().isEmpty()) cuenta = ingresos;
        }
    }
    return cuenta;
}

// The account of a family's lines, the customer's code standing in for a missing family or no
// account anywhere.
QString cuentaDeLineas(const CabeceraRegistro& c, const QString& familia) {
    QString cuenta = cuentaDeFamilia(c, familia);
    if (cuenta.trimmed().isEmpty()) cuenta = c.CliCod;
    return cuenta;
}

// What one invoice posting reads once and what it adds up before writing. Master values cannot
// change inside its transaction, and an invoice's lines share few articles and families. The
// lines' additions to one sales-account row or one VAT row are kept, in the lines' order, and
// written in one edit of that row: the row ends as each line's own edit would have left it
// (the same additions in the same order), and it is held from that edit to the end of the
// transaction like any row written in it.
struct LecturasFactura {
    // What was read for each code, keyed by the code exactly as given: the few codes of an
    // invoice looked up in a short list, a hash taking over once there are many.
    class PorCodigo {
    public:
        template <typename Lee>
        const QString& valor(const QString& codigo, Lee lee) {
            if (m_hash.isEmpty()) {
                for (const auto& [k, v] : m_pocos)
                    if (k == codigo) return v;
                if (m_pocos.size() < kPocos) {
                    m_pocos.append({codigo, lee()});
                    return m_pocos.back().second;
                }
                for (const auto& [k, v] : m_pocos)
                    m_hash.insert(k, v);
            }
            auto it = m_hash.constFind(codigo);
            if (it == m_hash.constEnd()) it = m_hash.insert(codigo, lee());
            return *it;
        }

    private:
        static constexpr qsizetype kPocos = 8;
        QVarLengthArray<std::pair<QString, QString>, kPocos> m_pocos;
        QHash<QString, QString> m_hash;
    };
    PorCodigo ivaDeArticulo;
    PorCodigo cuentaDeFamilias;

    // One "F" row of the register: its key as the first line gave it, the additions of the
    // lines and the family of the last one (which the row keeps as its payment code).
    struct FilaCuenta {
        QString serie, cuenta, pago;
        QList<double> brutos;
    };
    QList<FilaCuenta> filasCuenta;

    // One VAT code's additions: base, VAT and surcharge of each line.
    struct CuotaLinea {
        double base, cuota, recargo;
    };
    struct SumaIva {
        QString codigo;
        QList<CuotaLinea> cuotas;
    };
    QList<SumaIva> sumasIva;

    QString articuloIva(const QString& articulo) {
        return ivaDeArticulo.valor(articulo, [&] { return engine::articuloIva(articulo); });
    }

    QString cuentaLineas(const CabeceraRegistro& c, const QString& familia) {
        return cuentaDeFamilias.valor(familia, [&] { return cuentaDeLineas(c, familia); });
    }

    // Codes compared as the indexes compare them: two spellings of one key are one row.
    void anadeCuenta(const QString& serie, const QString& cuenta, const QString& pago, double bruto) {
        for (FilaCuenta& f : filasCuenta)
            if (dao::compareText(f.serie, serie) == 0 && dao::compareText(f.cuenta, cuenta) == 0) {
                f.pago = pago;
                f.brutos << bruto;
                return;
            }
        filasCuenta.append({serie, cuenta, pago, {bruto}});
    }

    void anadeIva(const QString& codigo, double base, double cuota, double recargo) {
        const CuotaLinea q{base, cuota, recargo};
        for (SumaIva& s : sumasIva)
            if (dao::compareText(s.codigo, codigo) == 0) {
                s.cuotas << q;
                return;
            }
        sumasIva.append({codigo, {q}});
    }

    void grabaCuentas(const CabeceraRegistro& c);
    void grabaIvas(const QString& regimen);
};

// The sales-account rows of the lines kept so far.
void LecturasFactura::grabaCuentas(const CabeceraRegistro& c) {
    for (const FilaCuenta& f : std::exchange(filasCuenta, {}))
        filaDeCuenta(c, QStringLiteral("F"), f.serie, f.cuenta, f.pago, f.brutos);
}

// The VAT rows of the lines kept so far; a code not on file takes nothing.
void LecturasFactura::grabaIvas(const QString& regimen) {
    dao::Recordset& iva = tabla(db::sesion().rsIva, "Iva");
    for (const SumaIva& s : std::exchange(sumasIva, {})) {
        if (!buscaIgual(iva, "IvaCodKey", {s.codigo})) {
            iva.setLockEdits(false);
            continue;
        }
        EdicionBloqueada edicion(iva);
        // Each field summed in the lines' order, as one sumaIva per line would, and set once.
        const auto suma = [&](const char* campo, auto valor) {
            iva.setValue(campo, sumadoSinRuido(iva[campo].toDouble(), s.cuotas, valor));
        };
        suma("IvaBasI", [](const CuotaLinea& q) { return q.base; });
        if (regimen != QLatin1String("E")) suma("IvaCuoI", [](const CuotaLinea& q) { return q.cuota; });
        if (regimen == QLatin1String("R")) {
            suma("IvaBasR", [](const CuotaLinea& q) { return q.base; });
            suma("IvaCuoR", [](const CuotaLinea& q) { return q.recargo; });
        }
        edicion.actualiza();
    }
}

bool buscaCliente(dao::Recordset& cli, const QString& codigo) {
    return BuscaEnContabilizacion(cli, "CliCodKey", "CliCod", codigo);
}

// Whether the customer's row is held in memory by the document's run (sought on its first use
// there, inside the document's transaction: it is on file) and the recordset stands on it and
// is not editing. Its payment, carrier and account fields then read as a seek would read them
// again: the postings held in memory change none of them.
bool clienteEnMemoria(const dao::Recordset& cli, const QString& codigo) {
    const AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo();
    return m && cli.hasCurrent() && cli.editMode() == dao::EditMode::None &&
           dao::compareText(cli["CliCod"].toString(), codigo) == 0 &&
           m->tenida(cli, "CliCodKey", {codigo});
}

// Marks the lines `ids` invoiced under `numero`, a few dozen to a statement; a line not on file
// is left out. Each line the statement changes is locked as its own locked edit would lock it,
// against every other workstation (3260 when another holds it: the posting starts again), and
// held to the end of the transaction.
void marcaLineas(const QList<qint64>& ids, const QString& numero) {
    constexpr qsizetype kPorSentencia = 64;
    // The statement for each number of lines, made once.
    static std::array<QString, kPorSentencia + 1> textos;
    for (qsizetype i = 0; i < ids.size(); i += kPorSentencia) {
        const qsizetype n = std::min(kPorSentencia, ids.size() - i);
        QString& sql = textos[size_t(n)];
        if (sql.isEmpty()) {
            sql = QStringLiteral("UPDATE Histo SET HisEst = 'Z', HisDoc3 = ? WHERE IdHis IN (?");
            for (qsizetype k = 1; k < n; ++k)
                sql += QStringLiteral(", ?");
            sql += QLatin1Char(')');
        }
        QVariantList parametros;
        parametros.reserve(n + 1);
        parametros << numero;
        for (qsizetype k = 0; k < n; ++k)
            parametros << ids[i + k];
        baseEmpresa().execute(sql, parametros, dao::FailOnError);
    }
}

// Whether agent `codigo` is on file, sought where the settlements of month `mes` seek it.
bool existeAgente(const QString& codigo, int mes) {
    return buscaIgual(AgentesDelMes(mes), "AgeCodKey", {codigo});
}

} // namespace

// ------------------------------------------------------------------------- a run's views

VistasDelRegistro::VistasDelRegistro() {
    // Inside another run the outer one's views serve.
    if (vistasActivas()) return;
    vistasActivas() = this;
}

VistasDelRegistro::~VistasDelRegistro() {
    if (vistasActivas() == this) vistasActivas() = nullptr;
}

VistasDelRegistro* VistasDelRegistro::activas() {
    return vistasActivas();
}

dao::Recordset& VistasDelRegistro::vista(const char* tabla, const char* indice, int variante) {
    const dao::Database& base = baseEmpresa();
    Vista* v = nullptr;
    for (Vista& x : m_vistas)
        if (x.variante == variante && qstrcmp(x.tabla, tabla) == 0) v = &x;
    if (!v) v = &m_vistas.emplace_back(Vista{tabla, variante, {}});
    if (!v->rs.isOpen() || v->rs.database().impl() != base.impl())
        v->rs = base.openTable(QString::fromLatin1(tabla));
    v->rs.setIndex(indice);
    return v->rs;
}

// ------------------------------------------------------------------------- VAT slots

bool TramosIva::anade(double base, double cuotaIva, double cuotaRecargo, double iva,
                      double recargo) {
    for (TramoIva& t : tramos) {
        if (t.base == 0 || (t.iva == iva && t.recargo == recargo)) {
            if (t.base == 0 && !(t.iva == iva && t.recargo == recargo)) {
                t.iva = iva;
                t.recargo = recargo;
            }
            t.base += base;
            t.cuotaIva += cuotaIva;
            t.cuotaRecargo += cuotaRecargo;
            return true;
        }
    }
    return false;
}

void TramosIva::redondea() {
    for (TramoIva& t : tramos) {
        t.base = importe(t.base);
        t.cuotaIva = importe(t.cuotaIva);
        t.cuotaRecargo = importe(t.cuotaRecargo);
    }
}

double TramosIva::total() const {
    double s = 0;
    for (const TramoIva& t : tramos)
        s += t.base + t.cuotaIva + t.cuotaRecargo;
    return s;
}

// ------------------------------------------------------------------------- register rows

void GrabaFacturaCuenta(const CabeceraRegistro& c, const QString& serie, const QString& familia,
                        double bruto) {
    ContabilizaConFicheros(
        [&] { filaDeCuenta(c, QStringLiteral("F"), serie, cuentaDeLineas(c, familia), familia, bruto); });
}

void GrabaFacturaRetencion(const CabeceraRegistro& c, const QString& serie, QString& pago,
                           const QDate& fecha, double retenido) {
    if (retenido == 0) return;
    QString cuenta;
    if (pago == QLatin1String(kPagoRetencion)) {
        cuenta = textoRete(c.retencion, "ReteCtaRet");
        pago.clear();
    }
    if (cuenta.trimmed().isEmpty()) cuenta = c.CliCta;
    CabeceraRegistro r = c;
    r.FacFec = fecha;
    ContabilizaConFicheros([&] { filaDeCuenta(r, QStringLiteral("R"), serie, cuenta, pago, retenido); });
}

CuotasIva CalculaIvas(const QString& codigoIva, double base, const QString& regimen,
                      bool serieConIva) {
    CuotasIva r;
    ContabilizaConFicheros([&] {
        r = {};
        dao::Recordset& rs = tabla(db::sesion().rsIva, "Iva");
        if (!buscaIgual(rs, "IvaCodKey", {codigoIva})) {
            rs.setLockEdits(false);
            return;
        }
        EdicionBloqueada edicion(rs);
        if (serieConIva) {
            const double por = numero(rs, "IvaPor"), rec = numero(rs, "IvaRec");
            if (regimen != QLatin1String("E")) {
                if (por != 0) r.cuotaIva = por * base / 100;
                r.iva = por;
            }
            if (regimen == QLatin1String("R")) {
                if (rec != 0) r.cuotaRecargo = rec * base / 100;
                r.recargo = rec;
            }
            sumaIva(rs, base, r.cuotaIva, r.cuotaRecargo, regimen);
        } else {
            sumaSinRuido(rs, "IvaBasI", base);
        }
        edicion.actualiza();
    });
    return r;
}

namespace {

// The customer row of GrabaFacturaCliente; `albaranes` also leaves the customer's risk of
// pending delivery notes, in the same edit of the customer row.
qint64 grabaFacturaCliente(const CabeceraRegistro& c, const TotalesFactura& t,
                           const QString& FacPag, const QString& FacDocum, double albaranes) {
    qint64 id = 0;
    ContabilizaConFicheros([&] {
        // The register's columns in a fixed order, the five VAT slots last.
        static AltaPorOrdinal alta({"FacTip", "FacEst", "FacSer", "FacNum", "FacFec", "FacCli",
                                    "FacCta", "FacPag", "FacPro", "FacCob", "FacDocum", "FacImp",
                                    "FacISP", "FacBru", "FacDto1", "FacDto2", "FacDto3", "FacPor",
                                    "FacGas", "FacNet", "FacEnt", "FacRet", "FacRetP", "FacRetI",
                                    "FacNetP", "FacMar", "FacEnv",
                                    "FacBas1", "FacIva1", "FacCuoI1", "FacRec1", "FacCuoR1",
                                    "FacBas2", "FacIva2", "FacCuoI2", "FacRec2", "FacCuoR2",
                                    "FacBas3", "FacIva3", "FacCuoI3", "FacRec3", "FacCuoR3",
                                    "FacBas4", "FacIva4", "FacCuoI4", "FacRec4", "FacCuoR4",
                                    "FacBas5", "FacIva5", "FacCuoI5", "FacRec5", "FacCuoR5"});
        constexpr int kPrimerTramo = 27;
        static const QString kTipoCliente = QStringLiteral("C");
        static const QString kEstadoContabilizada = QStringLiteral("Z");
        static const QString kEstadoPendiente = QStringLiteral("I");
        dao::Recordset& rs = tabla(db::sesion().rsFactu, "Factu");
        alta.empieza(rs);
        int i = 0;
        for (const QString* v : {&kTipoCliente, &kEstadoContabilizada, &c.FacSer, &c.FacNum})
            alta.pon(i++, *v);
        alta.pon(i++, c.FacFec);
        for (const QString* v : {&c.CliCod, &c.CliCta, &FacPag, &c.FacPro,
                                 c.cartera == 1 ? &kEstadoContabilizada : &kEstadoPendiente,
                                 &FacDocum, &c.CliCodImp, &c.FacISP})
            alta.pon(i++, *v);
        for (const double v : {t.FacBru, t.FacDto1, t.FacDto2, t.FacDto3, t.FacPor, t.FacGas,
                               t.FacNet, t.FacEnt})
            alta.pon(i++, v);
        alta.pon(i++, t.FacRet);
        for (const double v : {t.FacRetP, t.FacRetI, t.FacNetP})
            alta.pon(i++, v);
        alta.pon(i++, false);
        alta.pon(i++, false);
        for (int k = 0; k < 5; ++k) {
            const TramoIva& s = t.tramos.tramos[k];
            const int primero = kPrimerTramo + 5 * k;
            alta.pon(primero, s.base);
            alta.pon(primero + 1, s.iva);
            alta.pon(primero + 2, s.cuotaIva);
            alta.pon(primero + 3, s.recargo);
            alta.pon(primero + 4, s.cuotaRecargo);
        }
        // The counter is the row's own number: the bookmark gives it without reading the row.
        id = alta.graba().id;
        const bool pendientes = c.cartera != 1;
        if (albaranes == 0 && !pendientes) return;
        dao::Recordset& cli = tabla(db::sesion().rsClientes, "Clientes");
        // A run that holds the customer's row in memory (its lines posted into it) takes the
        // risk there: the row is written once, under its lock, with the lines' postings.
        if (const AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo())
            if (FilaMemoria* f = m->tenida(cli, "CliCodKey", {c.CliCod})) {
                if (albaranes != 0) sumaImporte(*f, "CliRie2A", -albaranes);
                if (pendientes) sumaImporte(*f, "CliRie3A", t.FacNet - t.FacEnt);
                return;
            }
        if (!buscaCliente(cli, c.CliCod)) {
            cli.setLockEdits(false);
            return;
        }
        EdicionBloqueada edicion(cli);
        if (albaranes != 0) sumaImporte(cli, "CliRie2A", -albaranes);
        if (pendientes) sumaImporte(cli, "CliRie3A", t.FacNet - t.FacEnt);
        edicion.actualiza();
    });
    return id;
}

} // namespace

qint64 GrabaFacturaCliente(const CabeceraRegistro& c, const TotalesFactura& t,
                           const QString& FacPag, const QString& FacDocum) {
    return grabaFacturaCliente(c, t, FacPag, FacDocum, 0);
}

// ------------------------------------------------------------------------- whole invoice

ResultadoFactura ContabilizaFactura(const FacturaAContabilizar& f) {
    ResultadoFactura r;
    const CabeceraRegistro& c = f.cabecera;
    if (!c.FacFec.isValid()) {
        r.error = QStringLiteral("La factura no tiene fecha.");
        return r;
    }
    const int mes = c.FacFec.month();
    const QString regimen = f.CliIva.trimmed().isEmpty() ? QStringLiteral("G") : f.CliIva.trimmed();
    ContextoContable ctx;
    ctx.programa = c.programa;
    ctx.modoRiesgo = -1;

    ExportacionEfectos exportacion = f.exportacion;
    // The receipts are numbered under the generator's option code.
    if (exportacion.programa.isEmpty()) exportacion.programa = c.programa;
    QList<AlbaranFactura> albaranes = f.albaranes;
    if (albaranes.isEmpty()) {
        AlbaranFactura unico;
        unico.albaran = f.albaran;
        unico.CabFec = c.FacFec;
        unico.CabAge = f.CabAge;
        unico.CabDEsp = f.CabDEsp;
        unico.CabDto2 = f.CabDto2;
        unico.CabPor = f.CabPor;
        unico.CabGas = f.CabGas;
        unico.CabEnt = f.CabEnt;
        unico.lineas = f.lineas;
        albaranes << unico;
    }
    bool agenteFalta = false;
    try {
        r.contabilizada = ContabilizaConFicheros([&] {
            agenteFalta = false;
            TotalesFactura t;
            // Everything that can refuse the invoice is checked before the first change.
            // The lines' agents, each code once (an invoice's lines name one or a few).
            QVarLengthArray<QString, 4> agentes;
            for (const AlbaranFactura& doc : albaranes)
                for (const LineaFactura& l : doc.lineas) {
                    if (l.HisAge.isEmpty()) continue;
                    QString a = l.HisAge.trimmed();
                    if (!a.isEmpty() && !agentes.contains(a)) agentes.append(std::move(a));
                }
            // Sought where the first note's settlements seek its agent, which usually is
            // one of them.
            const AlbaranFactura& primera = albaranes.front();
            const int mesPrimera = primera.CabFec.isValid() ? primera.CabFec.month() : mes;
            for (const QString& a : agentes)
                if (!existeAgente(a, mesPrimera)) {
                    agenteFalta = true;
                    throw Rechazo(QStringLiteral(
                        "¡¡¡ Atencion el Agente con el que se grabó esta factura no existe.!!! "));
                }
            dao::Recordset& cli = tabla(db::sesion().rsClientes, "Clientes");
            if (!clienteEnMemoria(cli, c.CliCod) && !buscaCliente(cli, c.CliCod))
                throw Rechazo(QStringLiteral(
                    "Error al leer el Fichero de Clientes. La Base de Datos puede estar dañada. "
                    "Pase una recuperación completa. Pulse una tecla. "));
            ClienteCobros cliente = ClienteCobros::desde(cli);
            LecturasFactura lecturas;
            // The invoice's stored lines, marked posted as its last write: a statement leaves
            // the rows read before it to be read again by their edits, and the rows this
            // posting edits are all read before.
            QList<qint64> marcadas;

            if (f.previo) f.previo();

            // 1. Note by note (a one-document invoice is one note): the lines, carriage and
            // expenses, the agents' settlements and the footer discounts.
            // The customer's regime, the same for every line.
            const bool conIva = f.serieConIva && regimen != QLatin1String("E");
            const bool conRecargo = f.serieConIva && regimen == QLatin1String("R");
            for (const AlbaranFactura& doc : albaranes) {
                double comision = 0;
                double neto = 0;
                double bruto = 0;
                marcadas.reserve(marcadas.size() + doc.lineas.size());
                for (const LineaFactura& lf : doc.lineas) {
                    const LineaHisto& l = lf.linea;
                    const bool articulo = l.esArticulo();
                    const bool texto = l.esTexto();
                    double monto = l.HisImp;
                    if (lf.ivaInversion) {
                        ContextoContable lineaCtx = ctx;
                        lineaCtx.ivaInversion = lf.ivaInversion;
                        DesglosaIvaIncluido(l, monto, lineaCtx);
                    } else {
                        DesglosaIvaIncluido(l, monto, ctx);
                    }
                    bruto += monto;
                    if (l.HisDto != 0) {
                        const double precio = l.HisImp != 0 ? l.HisPre * monto / l.HisImp : l.HisPre;
                        t.FacDto1 += precio * l.HisCan - monto;
                    }
                    double base = monto;
                    if (doc.CabDEsp != 0) base -= base * doc.CabDEsp / 100;
                    if (doc.CabDto2 != 0) base -= base * doc.CabDto2 / 100;
                    if (!texto) neto += base;
                    if (l.IdHis != 0) marcadas << l.IdHis;
                    if (articulo && !enBlanco(l.HisFam))
                        lecturas.anadeCuenta(l.HisSer, lecturas.cuentaLineas(c, l.HisFam),
                                             l.HisFam, monto);
                    if (lf.HisCom != 0 && !enBlanco(lf.HisAge))
                        comision += base * lf.HisCom / 100;
                    if (texto) continue;
                    const double cuota = conIva ? base * l.HisIva / 100 : 0;
                    const double recargo = conRecargo ? base * lf.HisRec / 100 : 0;
                    const QString tipo =
                        !articulo ? f.EmpIvaLM
                                  : lf.ArtIva ? *lf.ArtIva : lecturas.articuloIva(l.HisRef);
                    if (!tipo.isEmpty()) lecturas.anadeIva(tipo, base, cuota, recargo);
                    if (!t.tramos.anade(base, cuota, recargo, conIva ? l.HisIva : 0,
                                        conRecargo ? lf.HisRec : 0))
                        throw Rechazo(QStringLiteral("La factura tiene más de cinco tipos de IVA "
                                                     "distintos. No se ha actualizado."));
                }
                // The note's VAT rows before its carriage and expenses add to them.
                lecturas.grabaIvas(regimen);
                // Carriage and expenses.
                for (const auto& [monto, tipo] : {std::pair{doc.CabPor, f.EmpIvaPor}, std::pair{doc.CabGas, f.EmpIvaGas}}) {
                    if (monto == 0) continue;
                    const CuotasIva q = CalculaIvas(tipo, monto, regimen, f.serieConIva);
                    if (!t.tramos.anade(monto, q.cuotaIva, q.cuotaRecargo, q.iva, q.recargo))
                        throw Rechazo(QStringLiteral("La factura tiene más de cinco tipos de IVA "
                                                     "distintos. No se ha actualizado."));
                }
                t.tramos.redondea();
                // Settlements, in the month of the note.
                if (!doc.CabAge.trimmed().isEmpty())
                    LiquidaAgentes(doc.CabAge, comision, neto, doc.CabFec.isValid() ? doc.CabFec.month() : mes,
                                   c.cartera, {c.CliCod, c.FacSer, c.FacNum, doc.albaran, c.FacFec});
                const double especial = bruto * doc.CabDEsp / 100;
                t.FacBru += bruto;
                t.FacDto2 += especial;
                t.FacDto3 += (bruto - especial) * doc.CabDto2 / 100;
                t.FacPor += doc.CabPor;
                t.FacGas += doc.CabGas;
                t.FacEnt += doc.CabEnt;
            }
            lecturas.grabaCuentas(c);
            const double albaranes = f.riesgoAlbaranes ? f.riesgoAlbaranes(t.FacBru) : 0;
            // 2. Totals and the withholding row.
            t.FacBru = importe(t.FacBru);
            t.FacDto1 = importe(t.FacDto1);
            t.FacDto2 = importe(t.FacDto2);
            t.FacDto3 = importe(t.FacDto3);
            t.FacRet = c.retencion;
            if (!c.retencion.trimmed().isEmpty()) {
                dao::Recordset& rete = tabla(db::sesion().rsRete, "Rete");
                if (buscaIgual(rete, "ReteCodKey", {c.retencion})) t.FacRetP = numero(rete, "RetePor");
            }
            t.FacRetI = importe(t.FacBru * t.FacRetP / 100);
            t.FacNetP = importe(t.tramos.total());
            t.FacNet = importe(t.FacNetP - t.FacRetI);
            // The payment form, read once for the advance and the instalments.
            std::optional<FormaPago> forma;
            if (t.FacEnt == 0 || f.FacPag != QLatin1String(kPagoSuprimido))
                forma = FormaPago::lee(f.FacPag);
            if (t.FacEnt == 0 && forma && forma->PagEnt != 0)
                t.FacEnt = importe(t.FacNetP * forma->PagEnt / 100);
            if (t.FacRetI != 0) {
                QString pago = QString::fromLatin1(kPagoRetencion);
                GrabaFacturaRetencion(c, c.FacSer, pago, c.FacFec, t.FacRetI);
            }
            // 3. The customer row, replacing an earlier one of the same invoice.
            dao::Recordset& factu = tabla(db::sesion().rsFactu, "Factu");
            if (f.borraAnterior &&
                buscaIgual(factu, "FacFacKey", {QStringLiteral("C"), c.FacSer, c.FacNum, c.CliCod}))
                factu.remove();
            r.IdFac = grabaFacturaCliente(c, t, f.FacPag, f.FacDocum, albaranes);
            // 4. Advance, receipts and collections, cash on delivery.
            FacturaCobros cobros{c.CliCod, c.FacSer, c.FacNum, c.FacFec, f.FacPag, t.FacNet, t.FacEnt};
            r.cobros = {};
            if (t.FacEnt != 0 && f.entregaCuenta)
                GrabaEntregaCuenta(cobros, cliente, c.cartera, exportacion, &r.cobros);
            GeneraRecibos(cobros, cliente, c.cartera, exportacion, forma, &r.cobros);
            const bool emitidas = c.programa == QLatin1String("PACTUALI");
            if (c.cartera != 1 || !esCodigo(c.programa, {"PFACDIR", "PACTUALI"}))
                ContraReembolso(cliente.CliTra, f.FacPag,
                                emitidas ? t.FacNet - t.FacEnt : t.FacNet, c.FacFec);
            marcaLineas(marcadas, c.FacNum);
            r.totales = t;
        });
    } catch (const Rechazo& e) {
        // Nothing of the invoice is stored; the user is told why.
        r.contabilizada = false;
        r.error = e.texto();
        if (agenteFalta) {
            Pitido();
            MensajeEstado(5);
        } else {
            Pitido();
            Mensaje(r.error, Estilo::Critico);
        }
        return r;
    }
    if (!r.contabilizada && r.error.isEmpty())
        r.error = QStringLiteral("La factura no se ha actualizado.");
    return r;
}

} // namespace engine
