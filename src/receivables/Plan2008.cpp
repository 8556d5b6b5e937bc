/*
 * Pads account codes with zeros in the middle, either one string in memory or whole columns
 * through SQL. The full adaptation checks the digits, opens its transactions, treats the current
 * company's row as step 1 and the tables of the company database as steps 2 to 7, then commits.
 * The counts of lengthened and short codes build up along the way and reach the result only after
 * the commits. A database error at a step ends the run and comes back as text in the result.
 */
#include "receivables/Plan2008.h"

#include <QVariantList>

#include <optional>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace receivables {

namespace {

// Shared by the whole process and kept until set again. Zero means no forced failure, because
// steps are numbered from 1.
int& falloEnPaso() {
    static int paso = 0;
    return paso;
}

// Throws the same exception type as a database error, so a forced failure takes the ordinary error
// path.
void fallaSiToca(int paso) {
    if (falloEnPaso() == paso)
        throw dao::DaoError(dao::err::SyntaxError, QStringLiteral("Fallo provocado en el paso ") +
                                                       QString::number(paso));
}

double escalar(const dao::Database& b, const QString& sql, const QVariantList& p) {
    dao::Recordset q = b.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return q.eof() ? 0 : q.value(0).toDouble();
}

// Lengthens `campo` of the rows of `tabla` selected by `donde` (with `p`), as AlargaCuenta does,
// in one statement. Returns the codes changed; adds the codes shorter than m to `cortas`.
int alarga(const dao::Database& b, const char* tabla, const char* campo, int m, int n,
           int& cortas, const QString& donde = {}, const QVariantList& p = {}) {
    const QString t = QString::fromLatin1(tabla), c = QString::fromLatin1(campo);
    const QString filtro = donde.isEmpty() ? QString() : QStringLiteral(" AND ") + donde;
    // The filter is appended last in both statements, so the values of `p` must follow the others.
    cortas += int(escalar(b,
                          QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 <> '' AND length(%2) < ?")
                                  .arg(t, c) + filtro,
                          QVariantList{m} + p));
    // With m = 4 and n = 8, "43005" becomes "4300" + "000" + "5" = "43000005". The upper length
    // limit leaves codes already at n alone, so a second run with the same digits changes nothing.
    return b.execute(QStringLiteral("UPDATE %1 SET %2 = substr(%2, 1, ?) || substr('000000000000', "
                                    "1, ? - length(%2)) || substr(%2, ? + 1) WHERE %2 <> '' AND "
                                    "length(%2) >= ? AND length(%2) < ?")
                             .arg(t, c) + filtro,
                     QVariantList{m, n, m, m, n} + p);
}

} // namespace

QString AlargaCuenta(const QString& cuenta, int m, int n) {
    // Past this guard the zero count is at least 1 and the ledger part is complete.
    if (cuenta.isEmpty() || cuenta.size() >= n || cuenta.size() < m || m < 1) return cuenta;
    return cuenta.left(m) + QString(n - cuenta.size(), QLatin1Char('0')) + cuenta.mid(m);
}

QString CompruebaDigitosPlan(int m, int n) {
    // The limit of 12 also matches the zero literal in `alarga`, which can supply no more than
    // twelve.
    if (m < 1 || m > 12 || n < 1 || n > 12 || m >= n)
        return QStringLiteral("Los dígitos deben cumplir: 1 <= dígitos de mayor < dígitos de las "
                              "cuentas auxiliares <= 12.");
    return {};
}

// Opens no transaction and catches nothing: an error midway leaves the undoing to the caller.
int AdaptaCuentas2008(int m, int n, int& cortas,
                      const std::function<void(const QString&)>& progreso) {
    const dao::Database& b = engine::baseEmpresa();
    struct Paso {
        const char* tabla;
        const char* campo;
        const char* texto;
    };
    static const Paso pasos[] = {
        {"Clientes", "CliCta", "Traspasando cuentas de clientes  "},
        {"Prove", "ProCta", "Traspasando cuentas de proveedores  "},
        {"Familias", "FamCta", "Traspasando cuentas de Familias  "},
        {"Bancos", "BanCta", "Traspasando cuentas de bancos "},
        {"Factu", "FacCta", "Traspasando cuentas de Histórico de Facturas "},
        {"Liquida", "LiqCue", "Traspasando cuentas de Histórico de Liquidaciones "}};
    int hechas = 0;
    // Step 1 belongs to the company row, so the order of `pasos` fixes which table each number
    // means.
    int paso = 2;
    for (const Paso& p : pasos) {
        if (progreso) progreso(QString::fromUtf8(p.texto));
        fallaSiToca(paso++);
        hechas += alarga(b, p.tabla, p.campo, m, n, cortas);
    }
    return hechas;
}

ResultadoPlan2008 AdaptaPlanContable2008(int m, int n,
                                         const std::function<void(const QString&)>& progreso) {
    ResultadoPlan2008 r;
    r.error = CompruebaDigitosPlan(m, n);
    if (!r.error.isEmpty()) return r;
    db::Sesion& s = db::sesion();
    const dao::Database& empresa = engine::baseEmpresa();
    dao::Database empresas = s.dbEmpresas;
    try {
        dao::Transaction te(empresa);
        // Optional because the companies database may not be open; its accounts are then skipped
        // and only the company database is adapted.
        std::optional<dao::Transaction> tc;
        if (empresas.isOpen()) tc.emplace(empresas);
        int cortas = 0, hechas = 0;
        if (empresas.isOpen()) {
            fallaSiToca(1);
            // Each field is a separate update, so one row can add several codes to the count. The
            // filter keeps other companies' rows out.
            for (const char* campo : {"EmpCtaV", "EmpCtaD1", "EmpCtaD2", "EmpCtaP", "EmpCtaG", "EmpCtaF"})
                hechas += alarga(empresas, "Empresas", campo, m, n, cortas,
                                 QStringLiteral("EmpCod = ?"), {s.EmpresaActual});
        }
        hechas += AdaptaCuentas2008(m, n, cortas, progreso);
        te.commit();
        if (tc) tc->commit();
        r.bien = true;
        r.alargadas = hechas;
        r.cortas = cortas;
    } catch (const dao::DaoError& e) {
        r.error = QStringLiteral("No se ha podido adaptar el plan contable; no se ha cambiado "
                                 "ninguna cuenta.\nNúmero de error: ") +
                  QString::number(e.number()) + QLatin1Char('\n') + e.description();
    }
    // Runs after the commits, so a failed reread is ignored and the result stays successful.
    if (r.bien && s.rsEmpresas.isOpen() && s.rsEmpresas.hasCurrent()) {
        // The session's company row shows the new accounts.
        try {
            s.rsEmpresas.setBookmark(s.rsEmpresas.bookmark());
        } catch (const dao::DaoError&) {
        }
    }
    return r;
}

namespace prueba {
void ponFalloPlan2008(int paso) {
    falloEnPaso() = paso;
}
} // namespace prueba

} // namespace receivables
