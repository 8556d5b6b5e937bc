/*
 * Batch maintenance of the stock tables: regularising counts, copying or renaming a warehouse,
 * purging articles, computing minimum stock, deleting discounts and changing prices. The jobs
 * share the helpers of the unnamed namespace, which read rows into memory, load the article file
 * and write movements to Histo. Regularisation takes two calls in order: PreparaRegularizacion
 * fills work rows in Almacen under a reserved code, and ActualizaRegularizacion applies and
 * removes them. Some jobs commit article by article and others as one unit, which decides what
 * remains after a failure. Finding nothing to work on is told apart from changing nothing.
 */
#include "stock/OperacionesStock.h"

#include "db/Codigos.h"
#include "engine/Calcul.h"
#include "platform/db/Collation.h"
#include "platform/db/Recordset.h"
#include "stock/InventarioConjunto.h"

#include <QHash>
#include <QList>
#include <QVariantList>

#include <cfenv>
#include <cmath>
#include <unordered_map>

namespace stock {

namespace {

// These codes are AlmCod values, so the rows filed under them sit in Almacen beside those of the
// real warehouses and can be cleared by code alone, as BorraArticulos does on request.
const QString kRegul = QString::fromLatin1(kAlmacenRegularizacion);
const QString kConju = QString::fromLatin1(kAlmacenConjunto);
// The old and new values of a price change, for the length of its transaction.
const QString kTablaVariacion = QStringLiteral("StockVariacionPrecios");

// The first eighteen fields of a stock row, then its four monthly blocks.
const QString kFijas = QStringLiteral(
    "AlmCod, AlmArt, AlmSer, AlmUbi, AlmCon, AlmBen, AlmSIni, AlmSMax, AlmSMin, AlmSAct, "
    "AlmSPenR, AlmSPenS, AlmSRes, AlmSReg, AlmPreM, AlmPreV, AlmPreU, AlmIva");

// Builds 4 x 12 = 48 column names, block by block: AlmUE1 to AlmUE12, then AlmPE1 and so on. The
// INSERT statements pair this list with cerosMensuales, so both must have the same length.
QString camposMensuales() {
    QStringList c;
    for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
        for (int m = 1; m <= 12; ++m) c << QStringLiteral("%1%2").arg(QLatin1String(b)).arg(m);
    return c.join(QStringLiteral(", "));
}

// One zero for each name given by camposMensuales. If a block were added there, the 48 here would
// have to grow by 12, or the INSERTs would have more columns than values.
QString cerosMensuales() {
    QStringList c;
    for (int i = 0; i < 48; ++i) c << QStringLiteral("0");
    return c.join(QStringLiteral(", "));
}

// NULL and zero are the same to the callers, so a row with no stock and a row with stock 0 compare
// as equal.
double num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }
QString txt(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Reads the whole result before returning, so callers can update or delete in the same table while
// they loop over the copy. Values stay in SELECT order and callers pick them by position: a change
// to a column list means changing the indexes used with it.
QList<QVariantList> filas(const dao::Database& db, const QString& sql, const QVariantList& params) {
    QList<QVariantList> r;
    dao::Recordset rs = db.openRecordset(sql, params, dao::RecordsetType::Snapshot);
    const int n = rs.fieldCount();
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList f;
        f.reserve(n);
        for (int i = 0; i < n; ++i) f << rs.value(i);
        r << f;
    }
    return r;
}

// Only looks whether a first row exists, so the column named in the query does not matter.
bool hay(const dao::Database& db, const QString& sql, const QVariantList& params) {
    dao::Recordset rs = db.openRecordset(sql, params, dao::RecordsetType::Snapshot);
    return !rs.eof();
}

// The article file's family and name, read once per run.
struct DatosArticulo {
    QString familia, nombre;
};

// Keys are upper-cased here and again in busca, so an article is found even when Almacen or
// Tarifas spells its code in another case. Only articles inside the range are loaded; a code
// outside it looks the same as one missing from the article file.
QHash<QString, DatosArticulo> articulos(const dao::Database& db, const RangoCodigos& r) {
    QHash<QString, DatosArticulo> a;
    dao::Recordset rs = db.openRecordset(
        QStringLiteral("SELECT ArtCod, ArtFam, ArtNom FROM Articulo WHERE ArtCod >= ? AND ArtCod <= ?"),
        {r.desde, r.hasta}, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext())
        a.insert(rs.value(0).toString().toUpper(), {txt(rs.value(1)), txt(rs.value(2))});
    return a;
}

// The pointer leads into the hash itself and is good only while that hash lives unchanged, which
// is why callers keep it in a const local for the whole loop. A null result means the article is
// unknown.
const DatosArticulo* busca(const QHash<QString, DatosArticulo>& a, const QString& codigo) {
    auto it = a.constFind(codigo.toUpper());
    return it == a.constEnd() ? nullptr : &it.value();
}

// The rounding of the minimum stock: halves to the even neighbour whatever the mode in force.
double redondeoPar(double v) {
    // The rounding mode belongs to the thread, not to this function, so it is saved and put back;
    // otherwise later arithmetic would run under a mode it did not choose. Under FE_TONEAREST 2.5
    // gives 2 and 3.5 gives 4.
    const int modo = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(modo);
    return r;
}

// Writes one Histo line with the article's family and name copied into it. The amount is precio *
// cantidad, while actual and medio are stored just as given. The meaning of the four figures is up
// to the caller: a regularisation passes new and old values, a warehouse copy passes the same
// stock and cost twice. It opens no transaction, so it must be called inside that of the stock
// change it records.
void insertaMovimiento(const dao::Database& db, const QString& tipoMov, const QDate& fecha,
                       const QString& operador, const DatosArticulo& art, const QString& almacen,
                       const QString& articulo, double cantidad, double actual, double precio,
                       double medio) {
    db.execute(QStringLiteral(
                   "INSERT INTO Histo (HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, HisTMov, "
                   "HisTex, HisMat, HisDoc2, HisSer, HisAge, HisZon, HisApl, HisPer2, HisPer, HisFam, "
                   "HisTLin, HisDes, HisAlm, HisRef, HisCan, HisAct, HisPre, HisMed, HisImp, HisDto, "
                   "HisCom, HisIva, HisRec) VALUES ('I', 'A', 'A', 'INI', ?, ?, ?, '', '', '', '', "
                   "'', '', '', '', ?, ?, '1', ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0)"),
               {fecha, fecha, tipoMov, operador, art.familia, art.nombre, almacen, articulo,
                cantidad, actual, precio, medio, precio * cantidad},
               dao::FailOnError);
}

// Runs trabajo and commits only once it has returned, so an exception leaves before the commit.
// The work must return a value, since it is held in r across the commit. An early return inside
// the lambda still commits whatever was done up to there.
template <class F>
auto enTransaccion(const dao::Database& db, F&& trabajo) {
    dao::Transaction t(db);
    auto r = trabajo();
    t.commit();
    return r;
}

}  // namespace

// Both ends belong to the range. When desde sorts after hasta no code can satisfy both tests, so
// an inverted range selects nothing.
bool RangoCodigos::contiene(const QString& codigo) const {
    return dao::compareText(codigo, desde) >= 0 && dao::compareText(codigo, hasta) <= 0;
}

bool RangoCodigos::invertido() const { return dao::compareText(desde, hasta) > 0; }

// ---- regularisation -------------------------------------------------------------------------

int PreparaRegularizacion(const dao::Database& db, const QString& almacen) {
    return enTransaccion(db, [&] {
        // The source is checked before the old work rows are deleted, so a warehouse code with no
        // rows gives -1 and leaves a pending regularisation untouched. Otherwise the work rows are
        // replaced as a whole, and the result is that of the INSERT.
        if (!hay(db, QStringLiteral("SELECT AlmArt FROM Almacen WHERE AlmCod = ?"), {almacen})) return -1;
        db.execute(QStringLiteral("DELETE FROM Almacen WHERE AlmCod = ?"), {kRegul});
        QString fijas = kFijas;
        // Turns the first selected column into a bound value, so each copied row is filed under
        // the work code instead of its own warehouse. The comma in the pattern keeps the match to
        // that one list entry.
        fijas.replace(QStringLiteral("AlmCod,"), QStringLiteral("?,"));
        // The other seventeen fixed fields are copied as they stand, so a row that nobody edits
        // later compares equal to its source. Monthly blocks start at zero, and rows with AlmSer
        // 'S' are left out while those with NULL are kept.
        return db.execute(QStringLiteral("INSERT INTO Almacen (%1, %2) SELECT %3, %4 FROM Almacen "
                                         "WHERE AlmCod = ? AND (AlmSer IS NULL OR AlmSer <> 'S')")
                              .arg(kFijas, camposMensuales(), fijas, cerosMensuales()),
                          {kRegul, almacen}, dao::FailOnError);
    });
}

// Opens no transaction of its own, so ActualizaRegularizacion can call it within the one it holds
// for the article.
void GuardaUbicacion(const dao::Database& db, const QString& almacen, const QString& articulo,
                     const QString& ubicacion) {
    db.execute(QStringLiteral("UPDATE Almacen SET AlmUbi = ? WHERE AlmCod = ? AND AlmArt = ?"),
               {ubicacion, almacen, articulo}, dao::FailOnError);
}

// Applies the work rows to the given warehouse, which must be the one they were prepared from: the
// rows themselves do not record it. The list is read up front and each article is then handled in
// its own transaction. If a run stops halfway, the finished articles are committed and a second
// call goes on with the rest. An empty list sets sinDatos.
ResultadoRegularizacion ActualizaRegularizacion(const dao::Database& db, const QString& almacen,
                                                const QDate& fecha, const QString& operador,
                                                const Progreso& progreso) {
    ResultadoRegularizacion r;
    const QList<QVariantList> trabajo =
        filas(db, QStringLiteral("SELECT AlmArt, AlmSAct, AlmPreM, AlmUbi FROM Almacen WHERE AlmCod = ? "
                                 "ORDER BY AlmArt"),
              {kRegul});
    if (trabajo.isEmpty()) {
        r.sinDatos = true;
        return r;
    }
    for (const QVariantList& w : trabajo) {
        const QString art = w[0].toString();
        const double stock = num(w[1]), coste = num(w[2]);
        const QString ubi = txt(w[3]);
        const bool movimiento = enTransaccion(db, [&] {
            bool escrito = false;
            const QList<QVariantList> actual = filas(
                db, QStringLiteral("SELECT AlmSAct, AlmPreM, AlmUbi FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"),
                {almacen, art});
            // If the article no longer has a row in the warehouse, nothing is created for it. Its
            // work row is still deleted and it still counts in articulos.
            if (!actual.isEmpty()) {
                const double stockAnt = num(actual[0][0]), costeAnt = num(actual[0][1]);
                // An exact comparison is enough because the work row began as a copy of these same
                // fields. A change in stock or in cost alone is sufficient to update both and to
                // write a movement.
                if (stockAnt != stock || costeAnt != coste) {
                    db.execute(QStringLiteral("UPDATE Almacen SET AlmSAct = ?, AlmPreM = ? WHERE AlmCod = ? AND AlmArt = ?"),
                               {stock, coste, almacen, art}, dao::FailOnError);
                    const QList<QVariantList> a =
                        filas(db, QStringLiteral("SELECT ArtFam, ArtNom FROM Articulo WHERE ArtCod = ?"), {art});
                    // Without an article record there is no family or name for the movement. The
                    // stock has been corrected by then, but no movement is written or counted and
                    // no progress is reported.
                    if (!a.isEmpty()) {
                        const DatosArticulo d{txt(a[0][0]), txt(a[0][1])};
                        if (progreso) progreso(almacen, art, d.nombre);
                        // The new values go in as quantity and price, the old ones as current
                        // stock and average. Going from 10 units at 2.00 to 12 at 2.50 writes
                        // HisCan 12, HisAct 10, HisPre 2.50, HisMed 2.00 and HisImp 30.00.
                        insertaMovimiento(db, QString::fromLatin1(db::MovRegularizacion), fecha, operador, d, almacen,
                                          art, stock, stockAnt, coste, costeAnt);
                        escrito = true;
                    }
                }
                // Tested apart from stock and cost, so a new location alone is saved without
                // leaving a movement.
                if (txt(actual[0][2]) != ubi) GuardaUbicacion(db, almacen, art, ubi);
            }
            // The work row goes with its article: what is left is what was not applied yet.
            db.execute(QStringLiteral("DELETE FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"), {kRegul, art});
            return escrito;
        });
        ++r.articulos;
        if (movimiento) ++r.movimientos;
    }
    db.execute(QStringLiteral("DELETE FROM Almacen WHERE AlmCod = ?"), {kRegul});
    return r;
}

// ---- copy between warehouses ----------------------------------------------------------------------

int ProcesoCopiaAlma(const dao::Database& db, const ParametrosCopiaAlmacen& p, const Progreso& progreso) {
    // The test has no upper bound: -1 means the origin has no article from desde onwards. If there
    // are some but all lie beyond hasta, the loop below is empty and the result is 0.
    if (!hay(db, QStringLiteral("SELECT AlmArt FROM Almacen WHERE AlmCod = ? AND AlmArt >= ?"),
             {p.origen, p.articulos.desde}))
        return -1;
    if (dao::compareText(p.origen, p.destino) == 0) return 0;
    const auto arts = articulos(db, p.articulos);
    const QList<QVariantList> fuente = filas(
        db,
        QStringLiteral("SELECT AlmArt, AlmSer, AlmCon, AlmPreU, AlmUbi, AlmBen, AlmIva, AlmSAct, AlmSMin, "
                       "AlmSMax, AlmPreM, AlmPreV FROM Almacen WHERE AlmCod = ? AND AlmArt >= ? AND AlmArt <= ? "
                       "ORDER BY AlmArt"),
        {p.origen, p.articulos.desde, p.articulos.hasta});
    const auto& d = p.datos;
    int creadas = 0;
    for (const QVariantList& f : fuente) {
        const QString art = f[0].toString();
        const DatosArticulo* a = busca(arts, art);
        if (!a || !p.familias.contiene(a->familia)) continue;
        // An option that is off copies zero rather than skipping the row. Both figures are
        // computed once here because the stock row and its opening movement must carry the same
        // ones.
        const double stock = d[CopiaStock] ? num(f[7]) : 0.0;
        const double medio = d[CopiaPrecioMedio] ? num(f[10]) : 0.0;
        const bool creada = enTransaccion(db, [&] {
            // An article already in the destination is left as it is. The check shares the
            // transaction of the INSERT, and it makes the copy repeatable: a second run only adds
            // what is still missing.
            if (hay(db, QStringLiteral("SELECT AlmArt FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"), {p.destino, art}))
                return false;
            // The values follow the order of kFijas. The ten leading markers run from AlmCod to
            // AlmSAct, with stock used for both AlmSIni and AlmSAct; the four zeros are AlmSPenR,
            // AlmSPenS, AlmSRes and AlmSReg; the last four markers are AlmPreM to AlmIva. AlmSer,
            // AlmCon and AlmPreU are copied whatever the options say.
            db.execute(QStringLiteral("INSERT INTO Almacen (%1, %2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, "
                                      "?, ?, ?, ?, %3)")
                           .arg(kFijas, camposMensuales(), cerosMensuales()),
                       {p.destino, art, f[1], d[CopiaUbicacion] ? txt(f[4]) : QString(), f[2],
                        d[CopiaBeneficio] ? num(f[5]) : 0.0, stock, d[CopiaMaximo] ? num(f[9]) : 0.0,
                        d[CopiaMinimo] ? num(f[8]) : 0.0, stock, medio, d[CopiaPrecioVenta] ? num(f[11]) : 0.0,
                        num(f[3]), d[CopiaIva] ? f[6].toInt() : 0},
                       dao::FailOnError);
            insertaMovimiento(db, QString::fromLatin1(db::MovInicial), p.fecha, p.operador, *a, p.destino, art,
                              stock, stock, medio, medio);
            return true;
        });
        // Progress is reported after the commit, so the caller hears only of rows that are really
        // in place.
        if (creada) {
            ++creadas;
            if (progreso) progreso(p.destino, art, a->nombre);
        }
    }
    return creadas;
}

// ---- purge by families ----------------------------------------------------------------------------

ResultadoBorrado BorraArticulos(const dao::Database& db, const ParametrosBorrado& p, const Progreso& progreso) {
    ResultadoBorrado r;
    // Both clean-ups run before the search for warehouses and outside the per-article
    // transactions, so they take effect even when the purge itself finds nothing to do.
    if (p.limpiaConjunto) db.execute(QStringLiteral("DELETE FROM Almacen WHERE AlmCod = ?"), {kConju});
    if (p.limpiaRegularizacion) db.execute(QStringLiteral("DELETE FROM Almacen WHERE AlmCod = ?"), {kRegul});
    QStringList almacenes;
    for (const QVariantList& f : filas(db, QStringLiteral("SELECT NAlmCod FROM NomAlm ORDER BY NAlmCod"), {}))
        almacenes << f[0].toString();
    if (almacenes.isEmpty()) {
        r.sinAlmacenes = true;
        return r;
    }
    const QList<QVariantList> lista =
        filas(db, QStringLiteral("SELECT ArtCod, ArtFam FROM Articulo WHERE ArtCod >= ? AND ArtCod <= ? ORDER BY ArtCod"),
              {p.articulos.desde, p.articulos.hasta});
    const QString apertura = QString::fromLatin1(db::MovInicial);
    for (const QVariantList& a : lista) {
        const QString art = a[0].toString();
        if (!p.familias.contiene(txt(a[1]))) continue;
        // One transaction per article. Rows are judged warehouse by warehouse, and the article
        // itself goes only if none had to stay. With rows in three warehouses and a sale in the
        // second, two rows are deleted, filas grows by 2, and the article remains.
        const auto [filasArt, borrado] = enTransaccion(db, [&] {
            int borradas = 0;
            bool borrable = true;
            for (const QString& alm : almacenes) {
                if (!hay(db, QStringLiteral("SELECT AlmArt FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"), {alm, art}))
                    continue;
                // Any movement other than an opening one protects the row. NULL needs its own test
                // because NULL <> 'x' is not true in SQL, and such a movement would otherwise be
                // overlooked.
                if (hay(db, QStringLiteral("SELECT IdHis FROM Histo WHERE HisAlm = ? AND HisRef = ? AND "
                                           "(HisTMov IS NULL OR HisTMov <> ?)"),
                        {alm, art, apertura})) {
                    borrable = false;
                    continue;
                }
                if (progreso) progreso(alm, art, QString());
                // Every opening movement of the row goes with it, and only those of this row.
                db.execute(QStringLiteral("DELETE FROM Histo WHERE HisAlm = ? AND HisRef = ? AND HisTMov = ?"),
                           {alm, art, apertura});
                db.execute(QStringLiteral("DELETE FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"), {alm, art});
                db.execute(QStringLiteral("DELETE FROM SalAnuRef WHERE SalRPre = 'A' AND SalRAlm = ? AND SalRArt = ?"),
                           {alm, art});
                ++borradas;
            }
            // Also reached by an article with no row in any listed warehouse: nothing set borrable
            // to false, so it is deleted with borradas at 0.
            if (borrable) {
                if (progreso) progreso(QString(), art, QString());
                db.execute(QStringLiteral("DELETE FROM Articulo WHERE ArtCod = ?"), {art});
            }
            return std::pair{borradas, borrable};
        });
        r.filas += filasArt;
        if (borrado) ++r.articulos;
    }
    return r;
}

// ---- minimum stock ------------------------------------------------------------------------------------

double CambiaStock(const std::array<double, 12>& salidas, int mes1, int mes2, float porcentaje) {
    // Months count from 1 and both ends are included; limits outside 1 to 12 are clamped so the
    // array is never read out of bounds, and an empty span gives 0. With 10, 20 and 15 in months 1
    // to 3 and 50 per cent, the sum 45 gives 22.5, which rounds to 22.
    double suma = 0;
    for (int m = std::max(mes1, 1); m <= std::min(mes2, 12); ++m) suma += salidas[m - 1];
    return redondeoPar(suma * double(porcentaje) / 100);
}

int ProcesoCboStock(const dao::Database& db, const ParametrosStockMinimo& p, const Progreso& progreso) {
    if (!hay(db, QStringLiteral("SELECT AlmArt FROM Almacen WHERE AlmCod = ? AND AlmArt >= ?"),
             {p.almacen, p.articulos.desde}))
        return -1;
    // Checked after the search for rows, so a warehouse without data gives -1 even when the months
    // are wrong too. An impossible span returns 0 and leaves the minimums alone, where CambiaStock
    // would have yielded zeros.
    if (p.mes1 < 1 || p.mes2 > 12 || p.mes1 > p.mes2) return 0;
    QStringList meses;
    for (int m = 1; m <= 12; ++m) meses << QStringLiteral("AlmUS%1").arg(m);
    const auto arts = articulos(db, p.articulos);
    // Unlike the warehouse copy, the whole run is one transaction: either every selected row gets
    // its new minimum or none does. Progress is therefore reported before the commit.
    return enTransaccion(db, [&] {
        const QList<QVariantList> fuente = filas(
            db,
            QStringLiteral("SELECT AlmArt, %1 FROM Almacen WHERE AlmCod = ? AND AlmArt >= ? AND AlmArt <= ? "
                           "AND (AlmSer IS NULL OR AlmSer <> 'S') ORDER BY AlmArt")
                .arg(meses.join(QStringLiteral(", "))),
            {p.almacen, p.articulos.desde, p.articulos.hasta});
        int cambiadas = 0;
        for (const QVariantList& f : fuente) {
            const QString art = f[0].toString();
            const DatosArticulo* a = busca(arts, art);
            if (!a || !p.familias.contiene(a->familia)) continue;
            std::array<double, 12> salidas{};
            // Column 0 is the article, so month 1, at index 0 of the array, comes from column 1.
            // All twelve are loaded and CambiaStock picks the span.
            for (int m = 0; m < 12; ++m) salidas[m] = num(f[m + 1]);
            db.execute(QStringLiteral("UPDATE Almacen SET AlmSMin = ? WHERE AlmCod = ? AND AlmArt = ?"),
                       {CambiaStock(salidas, p.mes1, p.mes2, p.porcentaje), p.almacen, art}, dao::FailOnError);
            ++cambiadas;
            if (progreso) progreso(p.almacen, art, a->nombre);
        }
        return cambiadas;
    });
}

// ---- warehouse code change ------------------------------------------------------------------------

QString CompruebaRecodificacion(const ParametrosRecodificacion& p) {
    // Returns the message for the first problem found, or an empty string when the process may go
    // ahead. Blanks alone count as missing, and the codes are compared trimmed because
    // RecodificaAlmacenes trims them as well.
    if (p.origen.trimmed().isEmpty()) return QStringLiteral("No hay Código Inicial. No se realizará ningún proceso.");
    if (p.destino.trimmed().isEmpty()) return QStringLiteral("No hay Código Final. No se realizará ningún proceso.");
    if (p.articulos.desde.trimmed().isEmpty())
        return QStringLiteral("No hay Artículo Inicial. No se realizará ningún proceso.");
    if (p.articulos.hasta.trimmed().isEmpty())
        return QStringLiteral("No hay Artículo Final. No se realizará ningún proceso.");
    if (p.origen.trimmed() == p.destino.trimmed())
        return QStringLiteral("Los Códigos Inicial y Final son iguales. No hay proceso a realizar");
    return {};
}

// Finds the first article of the range present in both warehouses; renaming would leave it with
// two rows under the same warehouse and article. An empty result means there is no clash.
// RecodificaAlmacenes does not make this check itself, so it belongs before that call.
QString ArticuloDuplicadoRecodificacion(const dao::Database& db, const ParametrosRecodificacion& p) {
    const QList<QVariantList> f = filas(
        db,
        QStringLiteral("SELECT o.AlmArt FROM Almacen AS o INNER JOIN Almacen AS d ON d.AlmArt = o.AlmArt "
                       "WHERE o.AlmCod = ? AND d.AlmCod = ? AND o.AlmArt >= ? AND o.AlmArt <= ? ORDER BY o.AlmArt"),
        {p.origen.trimmed(), p.destino.trimmed(), p.articulos.desde.trimmed(), p.articulos.hasta.trimmed()});
    return f.isEmpty() ? QString() : f[0][0].toString();
}

// Moves the article range from one warehouse code to another in every table listed, all in one
// transaction, so that stock, movements and balances cannot end up under different codes.
void RecodificaAlmacenes(const dao::Database& db, const ParametrosRecodificacion& p, const Progreso& progreso) {
    // Names of a table and its warehouse and article columns, an optional extra condition, and the
    // progress text. The first four are pasted into the SQL as they are, so they must stay
    // literals; a new table that stores warehouse codes is added as one more entry.
    struct Tabla {
        const char *tabla, *almacen, *articulo, *extra, *texto;
    };
    static const Tabla kTablas[] = {
        {"Almacen", "AlmCod", "AlmArt", "", "Recodificando Almacenes en Fichero de Almacenes"},
        {"Histo", "HisAlm", "HisRef", "", "Recodificando Almacenes en Fichero Histórico de Movimientos"},
        {"Pedidos", "PedAlm", "PedArt", "", "Recodificando Almacenes en Fichero de Pedidos Automáticos"},
        {"PlanLin", "PLAlm", "PLRef", "", "Recodificando Almacenes en Fichero de Plantillas"},
        {"SalAnuRef", "SalRAlm", "SalRArt", " AND SalRPre = 'A'",
         "Recodificando Almacenes en Fichero de Saldos Anuales"},
    };
    // The order matches the markers of the UPDATE: new code, old code, first article, last
    // article. The same list serves all the tables because extra brings no markers of its own.
    const QVariantList valores{p.destino.trimmed(), p.origen.trimmed(), p.articulos.desde.trimmed(),
                               p.articulos.hasta.trimmed()};
    dao::Transaction t(db);
    for (const Tabla& tb : kTablas) {
        if (progreso) progreso(QString::fromUtf8(tb.texto), QString(), QString());
        db.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ? AND %3 >= ? AND %3 <= ?%4")
                       .arg(QLatin1String(tb.tabla), QLatin1String(tb.almacen), QLatin1String(tb.articulo),
                            QLatin1String(tb.extra)),
                   valores, dao::FailOnError);
    }
    t.commit();
}

// ---- family discounts ---------------------------------------------------------------------------

int SuprimeDescuentos(const dao::Database& db, bool tablas, const RangoCodigos& partes, const RangoCodigos& familias) {
    // A blank bound or an inverted range refuses the whole request with -1, so an unfilled limit
    // cannot widen the deletion. A result of 0 means the ranges were valid but held no discounts.
    for (const QString* c : {&partes.desde, &partes.hasta, &familias.desde, &familias.hasta})
        if (c->trimmed().isEmpty()) return -1;
    if (partes.invertido() || familias.invertido()) return -1;
    // The same partes range is matched against one of two columns, by table or by customer code.
    // DtoFam in the statement is both the table and its family column.
    const QString campo = tablas ? QStringLiteral("DtoTab") : QStringLiteral("DtoCli");
    return db.execute(QStringLiteral("DELETE FROM DtoFam WHERE %1 >= ? AND %1 <= ? AND DtoFam >= ? AND DtoFam <= ?")
                          .arg(campo),
                      {partes.desde, partes.hasta, familias.desde, familias.hasta}, dao::FailOnError);
}

// ---- prices ------------------------------------------------------------------------------------

double AplicaVariacion(double precio, const ParametrosPrecios& p) {
    // The percentage is signed: 10 turns 20.00 into 22.00, and -25 turns 8.00 into 6.00. Otherwise
    // importe is added as it is. The result may be negative; ProcesoCboPrecios is the one that
    // rejects it.
    const double v = p.enPorcentaje ? precio + precio * double(p.porcentaje) / 100 : precio + p.importe;
    return engine::Redondea(v, engine::RedondeoPrecio);
}

// Reads the number at the start of a text and ignores the rest. A comma or a point works as the
// decimal mark, and a second one ends the number: "12,5 kg" gives 12.5 and "1.2.3" gives 1.2.
double NumeroInicial(const QString& texto) {
    QString t = texto.trimmed();
    QString n;
    int i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) n += t[i++];
    bool punto = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit()) {
            n += c;
        } else if ((c == u'.' || c == u',') && !punto) {
            punto = true;
            n += u'.';
        } else {
            break;
        }
    }
    // With no digits, as in an empty text or a lone sign, the conversion fails and the result is
    // 0.
    bool ok = false;
    const double v = n.toDouble(&ok);
    return ok ? v : 0.0;
}

// Changes prices or margins in place, or fills a price list from another list or from the
// articles. The in-place kinds finish inside their own case with a single UPDATE; the two copies
// only collect entries in cambios and share the checks and writes after the switch. Early returns
// leave without a commit, at points where no price has been written.
ResultadoPrecios ProcesoCboPrecios(const dao::Database& db, CambioPrecio tipo, const ParametrosPrecios& p,
                                   const Progreso& progreso) {
    ResultadoPrecios r;
    // Every change is computed first and written only when none would leave a negative price.
    struct Cambio {
        QString grupo, articulo, nombre;
        double valor;
        // Decides between INSERT and UPDATE in the last loop.
        bool nuevo;
    };
    QList<Cambio> cambios;
    dao::Transaction t(db);
    switch (tipo) {
    case CambioPrecio::ModPre:
    case CambioPrecio::ModBen:
    case CambioPrecio::ModTar: {
        const bool tar = tipo == CambioPrecio::ModTar;
        const bool ben = tipo == CambioPrecio::ModBen;
        const QString tabla = tar ? QStringLiteral("Tarifas") : QStringLiteral("Almacen");
        const QString grupo = tar ? QStringLiteral("TarCod") : QStringLiteral("AlmCod");
        const QString ref = tar ? QStringLiteral("TarRef") : QStringLiteral("AlmArt");
        const QString campo = tar ? QStringLiteral("TarPre") : ben ? QStringLiteral("AlmBen") : QStringLiteral("AlmPreV");
        // Asks for any row at or after the starting point in group and article order: a later
        // group, or the same group from the first article on. It ignores the upper limits and the
        // families, so sinDatos is narrower than having no rows to change.
        if (!hay(db, QStringLiteral("SELECT %2 FROM %1 WHERE %3 > ? OR (%3 = ? AND %2 >= ?)").arg(tabla, ref, grupo),
                 {p.codigos.desde, p.codigos.desde, p.articulos.desde})) {
            r.sinDatos = true;
            return r;
        }
        // The rows of the walk: in the ranges, their article in the article file (one row per
        // code: ArtCodKey is unique) with its family in range. The rows read are joined to
        // their article, the rows written ask for it: the same rows.
        const QString rango = QStringLiteral("%1 >= ? AND %1 <= ? AND %2 >= ? AND %2 <= ?").arg(grupo, ref);
        // ArtFam NULL matches no comparison, so it has its own branch. The flag bound to it is 1
        // when the range accepts an empty family, which is how the copies, reading NULL as empty
        // text, treat it.
        const QString familia = QStringLiteral("((ArtFam >= ? AND ArtFam <= ?) OR (ArtFam IS NULL AND ? = 1))");
        // Four values for rango and three for familia, in that order. Both the SELECT and the
        // UPDATE place rango first and have no other markers, so they can share the list.
        const QVariantList valores{p.codigos.desde,  p.codigos.hasta,  p.articulos.desde,
                                   p.articulos.hasta, p.familias.desde, p.familias.hasta,
                                   p.familias.contiene(QString()) ? 1 : 0};
        // Each new value depends on the old one only: it is computed here once per distinct
        // old value, and a negative price stops the walk before anything is written.
        std::unordered_map<double, double> variacion;
        {
            dao::Recordset rs = db.openRecordset(
                QStringLiteral("SELECT %1, %2, %3, ArtNom FROM %4 INNER JOIN Articulo ON ArtCod = %2 WHERE %5 AND %6 "
                               "ORDER BY %1, %2")
                    .arg(grupo, ref, campo, tabla, rango, familia),
                valores, dao::RecordsetType::Snapshot);
            for (; !rs.eof(); rs.moveNext()) {
                // A missing price counts as 0 (as in the statement below); -0 and 0 are one key.
                double v = num(rs.value(2));
                if (v == 0) v = 0.0;
                auto it = variacion.find(v);
                if (it == variacion.end())
                    it = variacion.emplace(v, ben ? v + v * double(p.porcentaje) / 100 : AplicaVariacion(v, p)).first;
                // Margins may go below zero, and they are always changed by percentage without
                // price rounding. For prices, the first negative result in group and article order
                // names the article to report.
                if (!ben && it->second < 0) {
                    r.articuloNegativo = rs.value(1).toString();
                    r.filas = 0;
                    return r;
                }
                if (progreso) progreso(rs.value(0).toString(), rs.value(1).toString(), txt(rs.value(3)));
            }
        }
        // There was data from the starting point on, but none of it passed the limits and
        // families. The result has no rows and sinDatos stays unset.
        if (variacion.empty()) {
            t.commit();
            return r;
        }
        // The old and new values go into a table of this connection's own, then one statement
        // writes every row of the walk (it respects the rows other workstations hold: nothing
        // is changed while one is held).
        db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(kTablaVariacion), {}, dao::FailOnError);
        db.execute(QStringLiteral("CREATE TEMP TABLE %1 (Antes REAL PRIMARY KEY, Despues REAL)").arg(kTablaVariacion),
                   {}, dao::FailOnError);
        // Two bound values per pair, so a full statement carries 500. With 600 distinct old values
        // the inserts hold 250, 250 and 100 pairs; the last group goes out with the call after the
        // loop.
        constexpr int kPorSentencia = 250;
        QVariantList pares;
        pares.reserve(2 * kPorSentencia);
        const auto vuelca = [&] {
            if (pares.isEmpty()) return;
            QString sql = QStringLiteral("INSERT INTO temp.%1 (Antes, Despues) VALUES ").arg(kTablaVariacion);
            for (int i = 0; i < pares.size(); i += 2) sql += i ? QStringLiteral(", (?, ?)") : QStringLiteral("(?, ?)");
            db.execute(sql, pares, dao::FailOnError);
            pares.clear();
        };
        for (const auto& [antes, despues] : variacion) {
            pares << antes << despues;
            if (pares.size() == 2 * kPorSentencia) vuelca();
        }
        vuelca();
        // Old values that are not numbers are looked up as 0, as num did for NULL in the walk.
        // Each row's old value must be among the pairs, or the inner SELECT would give NULL as the
        // new price; that is why both statements use the same conditions within one transaction.
        r.filas = db.execute(QStringLiteral("UPDATE %1 SET %2 = (SELECT Despues FROM temp.%3 WHERE Antes = "
                                            "CASE WHEN typeof(%1.%2) IN ('integer', 'real') THEN %1.%2 ELSE 0 END) "
                                            "WHERE %4 AND EXISTS (SELECT ArtCod FROM Articulo WHERE ArtCod = %1.%5 "
                                            "AND %6)")
                                 .arg(tabla, campo, kTablaVariacion, rango, ref, familia),
                             valores, dao::FailOnError);
        db.execute(QStringLiteral("DROP TABLE temp.%1").arg(kTablaVariacion), {}, dao::FailOnError);
        t.commit();
        return r;
    }
    // Here codigos is not a range: desde is the list copied from and hasta the list copied to. The
    // variation is applied on the way, so 10.00 with 5 per cent arrives as 10.50.
    case CambioPrecio::CopTar: {
        if (!hay(db, QStringLiteral("SELECT TarRef FROM Tarifas WHERE TarCod = ? AND TarRef >= ?"),
                 {p.codigos.desde, p.articulos.desde})) {
            r.sinDatos = true;
            return r;
        }
        // The LEFT JOIN brings the matching row of the target list, so a NULL third column means
        // the article is not there yet. The target code is bound first because its marker stands
        // in the join, ahead of the WHERE.
        const QList<QVariantList> f = filas(
            db,
            QStringLiteral("SELECT o.TarRef, o.TarPre, d.TarRef FROM Tarifas AS o LEFT JOIN Tarifas AS d ON "
                           "(d.TarRef = o.TarRef AND d.TarCod = ?) WHERE o.TarCod = ? AND o.TarRef >= ? AND "
                           "o.TarRef <= ? ORDER BY o.TarRef"),
            {p.codigos.hasta, p.codigos.desde, p.articulos.desde, p.articulos.hasta});
        const auto arts = articulos(db, p.articulos);
        for (const QVariantList& x : f) {
            const DatosArticulo* a = busca(arts, x[0].toString());
            if (!a || !p.familias.contiene(a->familia)) continue;
            const bool existe = !x[2].isNull();
            if (existe && !p.sobreescribe) continue;
            cambios << Cambio{p.codigos.hasta, x[0].toString(), a->nombre, AplicaVariacion(num(x[1]), p), !existe};
        }
        break;
    }
    // Fills the list codigos.desde from the article file, taking AlmPreV from p.almacen without
    // any variation. Articles with no row in that warehouse are still added, at price 0.
    case CambioPrecio::CopArt: {
        if (!hay(db, QStringLiteral("SELECT ArtCod FROM Articulo WHERE ArtCod >= ?"), {p.articulos.desde})) {
            r.sinDatos = true;
            return r;
        }
        const QList<QVariantList> f = filas(
            db,
            QStringLiteral("SELECT a.ArtCod, a.ArtFam, a.ArtNom, l.AlmPreV, t.TarRef FROM (Articulo AS a LEFT JOIN "
                           "Almacen AS l ON (l.AlmArt = a.ArtCod AND l.AlmCod = ?)) LEFT JOIN Tarifas AS t ON "
                           "(t.TarRef = a.ArtCod AND t.TarCod = ?) WHERE a.ArtCod >= ? AND a.ArtCod <= ? "
                           "ORDER BY a.ArtCod"),
            {p.almacen, p.codigos.desde, p.articulos.desde, p.articulos.hasta});
        for (const QVariantList& x : f) {
            if (!p.familias.contiene(txt(x[1]))) continue;
            const bool existe = !x[4].isNull();
            if (existe && !p.sobreescribe) continue;
            // With no warehouse given, every selected article enters the list at 0, and with
            // sobreescribe on the existing prices become 0 too.
            const double precio = p.almacen.isEmpty() ? 0.0 : num(x[3]);
            cambios << Cambio{p.codigos.desde, x[0].toString(), txt(x[2]), precio, !existe};
        }
        break;
    }
    }
    // A full pass before the first write: one negative price stops the copy with nothing changed,
    // and the caller gets the article that caused it.
    for (const Cambio& c : cambios)
        if (c.valor < 0) {
            r.articuloNegativo = c.articulo;
            return r;
        }
    // Progress is reported as each row is written, before the commit, so a failure further on can
    // undo rows already announced.
    for (const Cambio& c : cambios) {
        if (c.nuevo)
            db.execute(QStringLiteral("INSERT INTO Tarifas (TarCod, TarRef, TarPre) VALUES (?, ?, ?)"),
                       {c.grupo, c.articulo, c.valor}, dao::FailOnError);
        else
            db.execute(QStringLiteral("UPDATE Tarifas SET TarPre = ? WHERE TarCod = ? AND TarRef = ?"),
                       {c.valor, c.grupo, c.articulo}, dao::FailOnError);
        ++r.filas;
        if (progreso) progreso(c.grupo, c.articulo, c.nombre);
    }
    t.commit();
    return r;
}

}  // namespace stock
