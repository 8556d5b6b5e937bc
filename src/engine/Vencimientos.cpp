/*
 * Turns a payment form, an amount and a date into dated instalments. CalculaVencimientos gets the
 * form from FormaPago::lee and hands it to PlanVencimientos, which asks PlanElegible first, then
 * splits the amount and works out the dates according to PagTip. Kind "1" dates pass through the
 * February, payment-day and closed-month rules, kind "2" dates through the February rule alone,
 * kind "3" dates through none. The form and customer lookups use recordsets held by the session,
 * and lee keeps its answers in a static memory while a run is in progress.
 */
#include "engine/Vencimientos.h"

#include <QHash>

#include <algorithm>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

constexpr int kMaximoPlazos = 60;

// Day `dia` of a month; a day the month does not have becomes the first of the next month
// (so a February 29 to 31 is 1 March, like the February rule), and a February 29 too.
QDate diaDelMes(int anio, int mes, int dia) {
    const QDate primero(anio, mes, 1);
    if ((mes == 2 && dia >= 29) || dia > primero.daysInMonth()) return primero.addMonths(1);
    return QDate(anio, mes, dia);
}

// The order matters: the payment-day rule can push a date into the month without payments, so that
// month is tested last. With dia1 15 and mes 8, 20 July becomes 15 August and then 15 September;
// tested first, July would pass and the date would stay in August.
QDate reglasPlazos(const QDate& d, const DiasPago& dias) {
    return ReglaMesSinPagos(ReglaDiasPago(ReglaFebrero(d), dias), dias);
}

// Kinds "1" and "3": the rounding remainder goes to the last instalment when the sum is too
// high, to the first when it is too low, so that the plan adds up to the amount.
void ajustaSuma(QList<Plazo>& plazos, double aRepartir) {
    if (plazos.isEmpty()) return;
    double suma = 0;
    for (const Plazo& p : plazos)
        suma += p.importe;
    // Rounded before comparing, so that binary noise in the sum does not count as a difference.
    // With two decimals, 100 in three gives 99.99 and the first instalment becomes 33.34; 200 in
    // three gives 200.01 and the last becomes 66.66.
    suma = Redondea(suma, RedondeoImporte);
    const double objetivo = Redondea(aRepartir, RedondeoImporte);
    if (suma > objetivo)
        plazos.last().importe = Redondea(plazos.last().importe - (suma - objetivo), RedondeoImporte);
    else if (suma < objetivo)
        plazos.first().importe = Redondea(plazos.first().importe + (objetivo - suma), RedondeoImporte);
}

int numeroPlazos(double pagVto) {
    return std::clamp(int(pagVto), 0, kMaximoPlazos);
}

} // namespace

QDate FechaNula() {
    return QDate(1899, 12, 30);
}

FormaPago FormaPago::desde(const dao::Recordset& rs) {
    FormaPago f;
    f.PagCod = rs["PagCod"].toString();
    // Trimmed because the kind, month and receipt codes are compared with exact one-letter or
    // one-digit texts further on.
    f.PagTip = rs["PagTip"].toString().trimmed();
    f.PagMes = rs["PagMes"].toString().trimmed();
    f.PagEmi = rs["PagEmi"].toString().trimmed();
    f.PagEnt = rs["PagEnt"].toDouble();
    f.PagVto = rs["PagVto"].toDouble();
    f.PagInt = rs["PagInt"].toDouble();
    f.PagDes = rs["PagDes"].toDouble();
    f.PagImp = rs["PagImp"].toDouble();
    static const QString porcentajes[6] = {
        QStringLiteral("PagPor1"), QStringLiteral("PagPor2"), QStringLiteral("PagPor3"),
        QStringLiteral("PagPor4"), QStringLiteral("PagPor5"), QStringLiteral("PagPor6")};
    static const QString dias[6] = {
        QStringLiteral("PagDia1"), QStringLiteral("PagDia2"), QStringLiteral("PagDia3"),
        QStringLiteral("PagDia4"), QStringLiteral("PagDia5"), QStringLiteral("PagDia6")};
    for (int i = 0; i < 6; ++i) {
        f.PagPor[i] = rs[porcentajes[i]].toDouble();
        f.PagDia[i] = rs[dias[i]].toDouble();
    }
    return f;
}

std::optional<FormaPago> FormaPago::lee(const QString& codigo) {
    if (codigo.trimmed().isEmpty()) return std::nullopt;
    // Read once per run, like the other master rows of the totals: a run holds the company
    // database for writing against the other workstations, and no run of the engine writes a
    // payment term, so a term read once in a run stays as read. Outside a run every call
    // reads the row.
    struct Memoria {
        quint64 ejecucion = 0;
        // Holds an empty optional for a code that was not found, so a missing form is not sought
        // again in the same run either.
        QHash<QString, std::optional<FormaPago>> formas;
    };
    static Memoria memoria;
    const bool enEjecucion = Contabilizacion::enCurso();
    QString clave;
    if (enEjecucion) {
        // The first lookup of a run drops what an earlier run left, notes the new run number and
        // registers the clean-up; later lookups of that run skip this block, so the clean-up is
        // registered once.
        if (memoria.ejecucion != Contabilizacion::numero()) {
            memoria.formas.clear();
            memoria.ejecucion = Contabilizacion::numero();
            Contabilizacion::alTerminar([] { memoria.formas.clear(); });
        }
        clave = codigo.trimmed().toUpper();
        const auto it = memoria.formas.constFind(clave);
        if (it != memoria.formas.constEnd()) return *it;
    }
    std::optional<FormaPago> forma;
    dao::Recordset& rs = tabla(db::sesion().rsPagos, "Pagos");
    if (buscaIgual(rs, "PagCodKey", {codigo})) forma = desde(rs);
    if (enEjecucion) memoria.formas.insert(clave, forma);
    return forma;
}

DiasPago DiasPago::desde(const dao::Recordset& rs) {
    DiasPago d;
    if (!rs.isOpen() || !rs.hasCurrent()) return d;
    d.dia1 = int(rs["CliDia1"].toDouble());
    d.dia2 = int(rs["CliDia2"].toDouble());
    d.mes = int(rs["CliMes"].toDouble());
    return d;
}

DiasPago DiasPago::delCliente(const QString& codigo) {
    dao::Recordset& rs = tabla(db::sesion().rsClientes, "Clientes");
    if (codigo.trimmed().isEmpty() || !buscaIgual(rs, "CliCodKey", {codigo})) return {};
    return desde(rs);
}

QDate ReglaFebrero(const QDate& d) {
    if (d.isValid() && d.month() == 2 && d.day() >= 29) return QDate(d.year(), 3, 1);
    return d;
}

// Moves a date forward to the next payment day, taking dia1 as the earlier one. With days 10 and
// 25, the 7th goes to the 10th, the 12th to the 25th, and the 28th to the 10th of the next month.
// When dia1 is 0, a date past dia2 stays as it is.
QDate ReglaDiasPago(const QDate& d, const DiasPago& dias) {
    if (!d.isValid()) return d;
    const int n = d.day();
    if (n == dias.dia1 || n == dias.dia2) return d;
    if (dias.dia1 != 0 && n < dias.dia1) return diaDelMes(d.year(), d.month(), dias.dia1);
    if (dias.dia2 != 0 && n < dias.dia2) return diaDelMes(d.year(), d.month(), dias.dia2);
    if (dias.dia1 != 0)
        return ReglaFebrero(QDate(d.year(), d.month(), dias.dia1).addMonths(1));
    return d;
}

QDate ReglaMesSinPagos(const QDate& d, const DiasPago& dias) {
    if (!d.isValid() || dias.mes == 0 || d.month() != dias.mes) return d;
    // Moves one month on without applying the payment days again; addMonths shortens the day where
    // needed, so 31 August becomes 30 September.
    return ReglaFebrero(d.addMonths(1));
}

bool PlanElegible(const FormaPago& f, double neto) {
    if (!(neto > 0) || f.PagEmi != QLatin1String("S")) return false;
    if (f.PagTip == QLatin1String("1")) return f.PagVto != 0;
    if (f.PagTip == QLatin1String("2")) return f.PagImp != 0 && f.PagInt != 0;
    // The first percentage is required because later instalments without one copy their
    // predecessor, and the first has none to copy.
    if (f.PagTip == QLatin1String("3")) return f.PagVto != 0 && f.PagPor[0] != 0;
    return false;
}

PlanPagos PlanVencimientos(const FormaPago& f, double aRepartir, double neto, const QDate& fecha,
                           const DiasPago& dias) {
    PlanPagos plan;
    plan.elegible = PlanElegible(f, neto);
    if (!plan.elegible) return plan;
    QList<Plazo>& p = plan.plazos;

    // Kind "2" always gives two instalments, the deferred amount being the second: 1000 with
    // PagImp 300 gives 700 and 300. When PagImp exceeds the amount, the first takes it whole and
    // the second is 0.
    if (f.PagTip == QLatin1String("2")) {
        Plazo primero, segundo;
        if (f.PagImp > aRepartir) {
            primero.importe = aRepartir;
            segundo.importe = 0;
        } else {
            primero.importe = aRepartir - f.PagImp;
            segundo.importe = f.PagImp;
        }
        primero.vencimiento =
            ReglaFebrero(f.PagDes != 0 ? fecha.addDays(qint64(f.PagDes)) : fecha);
        segundo.vencimiento = ReglaFebrero(f.PagMes == QLatin1String("M")
                                               ? primero.vencimiento.addMonths(1)
                                               : primero.vencimiento.addDays(qint64(f.PagInt)));
        p << primero << segundo;
        return plan;
    }

    const int n = numeroPlazos(f.PagVto);
    p.resize(n);
    for (Plazo& x : p)
        x.vencimiento = FechaNula();

    if (f.PagTip == QLatin1String("1")) {
        for (Plazo& x : p)
            x.importe = Redondea(aRepartir / f.PagVto, RedondeoImporte);
        ajustaSuma(p, aRepartir);
        // PagVto only has to be non-zero to be eligible, so 0.5 gets here with no instalments and
        // p[0] must not be touched.
        if (n == 0) return plan;
        // A shift of exactly 30 means one calendar month: 15 March gives 15 April, not 14 April.
        // Other values count as days.
        p[0].vencimiento = reglasPlazos(
            f.PagDes == 30 ? fecha.addMonths(1) : fecha.addDays(qint64(f.PagDes)), dias);
        for (int i = 1; i < n; ++i) {
            // Each date starts from the previous one after its rules were applied, so a shift
            // carries over to the instalments that follow.
            const QDate anterior = p[i - 1].vencimiento;
            QDate siguiente;
            if (f.PagMes == QLatin1String("M"))
                siguiente = anterior.addMonths(f.PagInt == 0 ? 1 : int(f.PagInt / 30));
            else if (f.PagMes == QLatin1String("V") && f.PagInt != 0)
                siguiente = anterior.addDays(qint64(f.PagInt));
            // With another PagMes, or "V" and no interval, siguiente stays invalid and the
            // instalments after the first keep FechaNula.
            if (siguiente.isValid()) p[i].vencimiento = reglasPlazos(siguiente, dias);
        }
        return plan;
    }

    // Kind "3": an instalment without a percentage of its own repeats the one before.
    for (int i = 0; i < n; ++i) {
        if (i < 6 && f.PagPor[i] != 0)
            p[i].importe = Redondea(f.PagPor[i] * aRepartir / 100, RedondeoImporte);
        else if (i > 0)
            p[i].importe = p[i - 1].importe;
    }
    // Also absorbs percentages that do not add up to 100: 40 repeated over three instalments of
    // 1000 gives 1200, and the last drops from 400 to 200.
    ajustaSuma(p, aRepartir);
    if (n > 0) p[0].vencimiento = f.PagDia[0] != 0 ? fecha.addDays(qint64(f.PagDia[0])) : fecha;
    // PagDia has six entries, so instalments from the seventh on keep FechaNula although they have
    // an amount.
    for (int i = 1; i < n && i < 6; ++i)
        if (f.PagDia[i] != 0) p[i].vencimiento = p[i - 1].vencimiento.addDays(qint64(f.PagDia[i]));
    return plan;
}

std::optional<std::array<Plazo, 6>> CalculaVencimientos(const QString& AuxPag, double AuxNet,
                                                         double AuxEnt, const QDate& AuxFecF,
                                                         const DiasPago& dias) {
    const std::optional<FormaPago> forma = FormaPago::lee(AuxPag);
    if (!forma) return std::nullopt;
    const PlanPagos plan = PlanVencimientos(*forma, AuxNet - AuxEnt, AuxNet, AuxFecF, dias);
    if (!plan.elegible) return std::nullopt;
    std::array<Plazo, 6> seis;
    // Instalments beyond the sixth are left out, so the six amounts can add up to less than the
    // amount shared out.
    for (int i = 0; i < 6; ++i)
        seis[i] = i < plan.plazos.size() ? plan.plazos[i] : Plazo{0, FechaNula()};
    return seis;
}

bool CalculaVencimientos(dao::Recordset& rs, const DiasPago& dias) {
    const QVariant fecha = rs["AuxFecF"].value();
    const auto seis = CalculaVencimientos(rs["AuxPag"].toString(), rs["AuxNet"].toDouble(),
                                          rs["AuxEnt"].toDouble(),
                                          fecha.isNull() ? FechaNula() : fecha.toDate(), dias);
    if (!seis) return false;
    static const QString fechas[6] = {QStringLiteral("AuxFec1"), QStringLiteral("AuxFec2"),
                                      QStringLiteral("AuxFec3"), QStringLiteral("AuxFec4"),
                                      QStringLiteral("AuxFec5"), QStringLiteral("AuxFec6")};
    static const QString importes[6] = {QStringLiteral("AuxImp1"), QStringLiteral("AuxImp2"),
                                        QStringLiteral("AuxImp3"), QStringLiteral("AuxImp4"),
                                        QStringLiteral("AuxImp5"), QStringLiteral("AuxImp6")};
    for (int i = 0; i < 6; ++i) {
        rs.setValue(fechas[i], (*seis)[i].vencimiento);
        rs.setValue(importes[i], (*seis)[i].importe);
    }
    return true;
}

} // namespace engine
