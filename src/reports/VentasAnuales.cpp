/*
 * Fills the yearly sales grids of a window, twelve months and a total row for each year. The year
 * shown on a tab's caption is also the first part of the key sought in the balances table, so
 * TitulaPestanasSaldos has to run before the Rellena procedures that read the table. Those share
 * one walk over tabs 1 to 5, which clears the grids, seeks each year's row and hands it to a
 * writer. They move the session's shared recordsets, changing their index and current row.
 */
#include "reports/VentasAnuales.h"

#include "db/Sesion.h"
#include "engine/Calcul.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"

#include <QTabWidget>

#include <functional>

namespace reports {

namespace {

const char* const kMeses[12] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

forms::RejillaFija* rejillaAno(forms::FormBase* ventana, int j) {
    // Grids are found by control name, "flAcum1" to "flAcum5"; callers test the result because a
    // window may lack some of them.
    return ventana->control<forms::RejillaFija>(QStringLiteral("flAcum%1").arg(j));
}

QString tituloPestana(forms::FormBase* ventana, int j) {
    auto* tab = ventana->control<QTabWidget>(QStringLiteral("Saldos"));
    return tab && j < tab->count() ? tab->tabText(j) : QString();
}

// The margin as the two-decimal figure it is (the float result read back exactly).
double margen(double ventas, double coste) {
    // A float 33.33 widens to about 33.3300018; times 100 and rounded it is 3333, and dividing by
    // 100 gives the double nearest 33.33.
    return double(qRound64(double(engine::PorcentajeMargen(ventas, coste)) * 100)) / 100;
}

QString importe(double v) { return vb::Format(v, db::sesion().FormatoImporte); }
QString cantidad(double v) { return vb::Format(v, db::sesion().FormatoCantidad); }

// What one column of a SalAnuRef grid shows for month m (1-based) of the current row.
struct ColumnaRef {
    std::function<double(const dao::Recordset&, int m)> valor;
    bool esCantidad = false;
};

double campo(const dao::Recordset& rs, const char* prefijo, int m) {
    // The month is appended without padding: prefix "SalVen" and month 3 read the field "SalVen3".
    return rs.field(QString::fromLatin1(prefijo) + QString::number(m)).toDouble();
}

// Steps shared by the four procedures: reset the five grids; for each tab whose caption is a
// year, seek the row and, when there is one, let `escribe` fill the grid.
void recorreAnos(forms::FormBase* ventana, dao::Recordset& rs, const QString& indice,
                 const std::function<QVariantList(const QString& ano)>& clave,
                 const std::function<void(forms::RejillaFija*, const dao::Recordset&)>& escribe) {
    // All grids are cleared before any seek, so a year without a row shows zeros instead of the
    // figures of the record shown before.
    for (int j = 1; j <= 5; ++j)
        if (auto* r = rejillaAno(ventana, j)) RejillaACeros(r);
    for (int j = 1; j <= 5; ++j) {
        const QString ano = tituloPestana(ventana, j);
        if (ano.isEmpty() || ano == QLatin1String("0")) continue;
        // A DAO Seek works on the current index, so it is set first; the key values that follow
        // must be in that index's field order.
        rs.setIndex(indice);
        rs.seek(dao::SeekOp::Equal, clave(ano));
        if (rs.noMatch()) continue;
        if (auto* r = rejillaAno(ventana, j)) escribe(r, rs);
    }
}

// Writes four columns from one year's row, each through its own value function. Grid column 0
// holds the month names, hence c + 1. The total in row 13 adds the unformatted values, so it can
// differ in the last digit from the sum of the cells as displayed.
void rellenaRef(const QString& tipo, const QString& almacen, const QString& articulo,
                forms::FormBase* ventana, const std::array<ColumnaRef, 4>& columnas) {
    recorreAnos(
        ventana, db::sesion().rsSalAnuRef, QStringLiteral("SalRCodKey"),
        [&](const QString& ano) { return QVariantList{ano, tipo, almacen, articulo}; },
        [&](forms::RejillaFija* r, const dao::Recordset& rs) {
            for (int c = 0; c < 4; ++c) {
                double total = 0;
                for (int m = 1; m <= 12; ++m) {
                    const double v = columnas[size_t(c)].valor(rs, m);
                    total += v;
                    r->setTexto(m, c + 1, columnas[size_t(c)].esCantidad ? cantidad(v) : importe(v));
                }
                r->setTexto(13, c + 1, columnas[size_t(c)].esCantidad ? cantidad(total) : importe(total));
            }
        });
}

ColumnaRef columna(const char* prefijo, bool esCantidad = false) {
    // The lambda keeps the pointer, not a copy of the text, so the prefix must outlive the column;
    // string literals do.
    return {[prefijo](const dao::Recordset& rs, int m) { return campo(rs, prefijo, m); }, esCantidad};
}

}  // namespace

// Clears months and totals but leaves row 0 and column 0, which hold the headings and month names.
void RejillaACeros(forms::RejillaFija* rejilla) {
    for (int f = 1; f <= 13; ++f)
        for (int c = 1; c <= 4; ++c) rejilla->setTexto(f, c, QStringLiteral("0"));
}

void SaldosACeros(forms::FormBase* ventana) {
    // The grid without a number is cleared here only; the yearly procedures leave it alone.
    if (auto* r = ventana->control<forms::RejillaFija>(QStringLiteral("flAcum"))) RejillaACeros(r);
    for (int j = 1; j <= 5; ++j)
        if (auto* r = rejillaAno(ventana, j)) RejillaACeros(r);
}

// Takes months from index 0 and writes them from row 1, so index 0 lands in the "Enero" row.
// Columns are sales, cost, their difference and the margin percentage.
void RellenaRejillaMargen(forms::RejillaFija* rejilla, const Meses& ventas, const Meses& costes) {
    const QString& porcentaje = db::sesion().FormatoPorcentaje;
    double tv = 0, tc = 0, tb = 0;
    for (int m = 0; m < 12; ++m) {
        const double v = ventas[size_t(m)], c = costes[size_t(m)];
        tv += v;
        tc += c;
        tb += v - c;
        rejilla->setTexto(m + 1, 1, importe(v));
        rejilla->setTexto(m + 1, 2, importe(c));
        rejilla->setTexto(m + 1, 3, importe(v - c));
        rejilla->setTexto(m + 1, 4, vb::Format(margen(v, c), porcentaje));
    }
    rejilla->setTexto(13, 1, importe(tv));
    rejilla->setTexto(13, 2, importe(tc));
    // The difference total is added up month by month; the margin below cannot be, as percentages
    // do not sum.
    rejilla->setTexto(13, 3, importe(tb));
    // The total margin comes from the totals, in the default number format.
    rejilla->setTexto(13, 4, vb::Format(margen(tv, tc)));
}

forms::RejillaFija* creaRejillaSaldos(const QString& nombre, const QStringList& cabeceras) {
    // Fourteen rows are the heading, twelve months and the totals; five columns are the names and
    // four figures. Captions beyond the fourth are ignored. The name given must follow the
    // "flAcum" pattern for the procedures here to find the grid.
    auto* r = new forms::RejillaFija(nombre, 14, 5);
    for (int c = 0; c < cabeceras.size() && c < 4; ++c) r->setTexto(0, c + 1, cabeceras[c]);
    for (int m = 0; m < 12; ++m) r->setTexto(m + 1, 0, QString::fromUtf8(kMeses[m]));
    r->setTexto(13, 0, QStringLiteral("Totales"));
    RejillaACeros(r);
    return r;
}

void TitulaPestanasSaldos(forms::FormBase* ventana) {
    auto* tab = ventana->control<QTabWidget>(QStringLiteral("Saldos"));
    if (!tab) return;
    const int ejercicio = db::sesion().EjercicioActual.trimmed().toInt();
    if (tab->count() > 0) tab->setTabText(0, QStringLiteral("Actual"));
    // For year 2024, tab 1 becomes "2023" and tab 5 "2019"; these texts are later used as search
    // keys, so changing their form would make the seeks fail.
    for (int j = 1; j <= 5 && j < tab->count(); ++j) tab->setTabText(j, QString::number(ejercicio - j));
}

void RellenaVentasAnuales(const QString& tipo, const QString& codigo, forms::FormBase* ventana) {
    recorreAnos(
        ventana, db::sesion().rsSalAnu, QStringLiteral("SalCodKey"),
        [&](const QString& ano) { return QVariantList{ano, tipo, codigo}; },
        [](forms::RejillaFija* r, const dao::Recordset& rs) {
            // Fields run from 1 to 12 and the arrays from 0 to 11, hence m - 1.
            Meses ventas{}, costes{};
            for (int m = 1; m <= 12; ++m) {
                ventas[size_t(m - 1)] = campo(rs, "SalVen", m);
                costes[size_t(m - 1)] = campo(rs, "SalCos", m);
            }
            RellenaRejillaMargen(r, ventas, costes);
        });
}

void RellenaVentasAnualesAlmacen(const QString& tipo, const QString& almacen,
                                 const QString& articulo, forms::FormBase* ventana) {
    // The order of this list is the order of the grid columns, so it must match the captions given
    // to creaRejillaSaldos. The flag true formats a column as a quantity instead of an amount.
    rellenaRef(tipo, almacen, articulo, ventana,
               {columna("SalUE", true), columna("SalIE"), columna("SalUS", true), columna("SalIS")});
}

void RellenaVentasAnualesServicio(const QString& tipo, const QString& almacen,
                                  const QString& articulo, forms::FormBase* ventana) {
    // The fourth column is not stored but worked out per month: SalIE 500 and SalIS 320 show 180.
    // Its total adds these differences.
    const ColumnaRef beneficio{[](const dao::Recordset& rs, int m) {
                                   return campo(rs, "SalIE", m) - campo(rs, "SalIS", m);
                               },
                               false};
    rellenaRef(tipo, almacen, articulo, ventana,
               {columna("SalUS", true), columna("SalIE"), columna("SalIS"), beneficio});
}

void RellenaVentasAnualesAgente(const QString& tipo, const QString& codigo,
                                const QString& codigo2, forms::FormBase* ventana) {
    // The two codes take the warehouse and article places of the key. All four columns are
    // formatted as amounts here, including SalUE and SalUS, which the warehouse grid shows as
    // quantities.
    rellenaRef(tipo, codigo, codigo2, ventana,
               {columna("SalUE"), columna("SalIE"), columna("SalUS"), columna("SalIS")});
}

}  // namespace reports
