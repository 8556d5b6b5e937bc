/*
 * Finds and deletes customers, warehouse articles and documents that a span of years or dates
 * shows as unused. The work is split between a search, which refills the user's rows in a work
 * table with their mark off, and a deletion, which reads back the rows whose mark is set.
 * Customers and articles share EtiArt and differ by EtiPro, while documents use CabAux. A deletion
 * first copies the marked keys into a list, then handles them singly, since the rows behind them
 * may have changed since the search. Customers and articles go by direct statements inside
 * enTransaccion; documents go through the engine, which needs the session's active program set for
 * the kind of document.
 */
#include "tools/Purgas.h"

#include <QRegularExpression>

#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Documento.h"
#include "engine/LineasDocumento.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recorrido.h"

namespace tools {

namespace {

db::Sesion& ses() {
    return db::sesion();
}
const dao::Database& base() {
    return db::sesion().dbEmpresa;
}

// A snapshot is a fixed copy of the rows, so a loop over it is not disturbed by the deletes and
// inserts made while it is open.
dao::Recordset consulta(const QString& sql, const QVariantList& v = {}) {
    return base().openRecordset(sql, v, dao::RecordsetType::Snapshot);
}
// Reads the first column of the first row, so the statement must put its count there; no row at
// all counts as 0.
qint64 cuenta(const QString& sql, const QVariantList& v) {
    dao::Recordset q = consulta(sql, v);
    return q.eof() ? 0 : q.value(0).toLongLong();
}

// "F1, F2 ..." for the twelve months of each block.
QString bloques(const QStringList& nombres) {
    QStringList c;
    for (const QString& b : nombres)
        for (int m = 1; m <= 12; ++m)
            c << b + QString::number(m);
    return c.join(QStringLiteral(", "));
}

// Whether every figure from column `desde` on is 0 (a Null figure is not 0).
bool todoCero(const dao::Recordset& q, int desde) {
    // `desde` is the position in the SELECT, counted from 0. Whatever follows it must be a figure,
    // as text that is not a number converts to 0 and would pass unnoticed.
    for (int i = desde; i < q.fieldCount(); ++i) {
        const QVariant v = q.value(i);
        // A Null counts as movement here, which errs towards keeping the row: an unknown figure
        // does not make a customer or article obsolete.
        if (v.isNull() || v.toDouble() != 0) return false;
    }
    return true;
}

// A `return` inside `f` leaves just `f`, so the commit still runs, with nothing changed if `f` had
// done nothing yet. An exception from `f` skips the commit.
void enTransaccion(const std::function<void()>& f) {
    dao::Transaction t(base());
    f();
    t.commit();
}

// Stems of the monthly columns, to which bloques adds 1 to 12: kCliente for SalAnu, kClienteMes
// for Clientes, kAlmacen for Almacen and kSaldoRef for SalAnuRef.
const QStringList kCliente{"SalVen", "SalCos"};
const QStringList kClienteMes{"CliVen", "CliCos"};
const QStringList kAlmacen{"AlmUE", "AlmPE", "AlmUS", "AlmPS"};
const QStringList kSaldoRef{"SalUE", "SalIE", "SalUS", "SalIS"};

} // namespace

// With both texts held to four digits, comparing them as text gives the same order as comparing
// the numbers: "1999" comes before "2003". Blanks around a year are accepted, so the functions
// that take the years trim them again before using them in a query.
bool AnosValidos(const QString& a1, const QString& a2) {
    static const QRegularExpression cuatro(QStringLiteral("^\\d{4}$"));
    return cuatro.match(a1.trimmed()).hasMatch() && cuatro.match(a2.trimmed()).hasMatch() &&
           a1.trimmed() <= a2.trimmed();
}

// =============================================================================================
// Customers

namespace {

// Whether the customer's balances in the years are all zero (false when it has none there).
bool saldosClienteCero(const QString& cod, const QString& a1, const QString& a2) {
    dao::Recordset q = consulta(QStringLiteral("SELECT SalCod, %1 FROM SalAnu WHERE SalPre = 'C' "
                                               "AND SalCod = ? AND SalAno >= ? AND SalAno <= ?")
                                    .arg(bloques(kCliente)),
                                {cod, a1, a2});
    // Without a balance row nothing shows that the customer was idle in those years, so
    // BorraClientesObsoletos keeps it. saldosAlmacenCero decides the opposite way for articles.
    if (q.eof()) return false;
    for (; !q.eof(); q.moveNext())
        if (!todoCero(q, 1)) return false;
    return true;
}

// Counts the customer's documents of whatever class, state and date: one outside the years
// searched is enough to keep the customer.
bool sinDocumentos(const QString& cod) {
    return cuenta(QStringLiteral("SELECT COUNT(*) FROM Cabece WHERE CabTip = 'C' AND CabPer = ?"),
                  {cod}) == 0;
}

// Invoices, collections, receipts and settlements keep their customer.
bool sinFacturacion(const QString& cod) {
    // Stops at the first table that names the customer, with no limit of years. The search does
    // not make this test, so a customer it listed can still come back among those kept.
    for (const char* sql : {"SELECT COUNT(*) FROM Factu WHERE FacCli = ?",
                            "SELECT COUNT(*) FROM Cobros WHERE CobCli = ?",
                            "SELECT COUNT(*) FROM Recibos WHERE RecCli = ?",
                            "SELECT COUNT(*) FROM Liquida WHERE LiqCli = ?"})
        if (cuenta(QString::fromLatin1(sql), {cod}) > 0) return false;
    return true;
}

} // namespace

// Gathers one flag per customer over the years, then tests those without movement against their
// documents and their own monthly figures. A true result means that balances were found in the
// years, even if no customer ended up in the list.
bool BuscaClientesObsoletos(const QString& a1, const QString& a2) {
    db::Sesion& s = ses();
    // Clears the user's rows whatever their EtiPro, so a list of articles still waiting to be
    // deleted goes too. It comes before the early return below, which therefore leaves the list
    // empty.
    base().execute(QStringLiteral("DELETE * FROM EtiArt WHERE EtiUsu = ?"), {s.UsuarioActual});
    QStringList codigos;
    // The key is the normalised code, so "c01 " and "C01" share one flag; `codigos` keeps the
    // first spelling met and the order of the query.
    QHash<QString, bool> conMovimiento;
    {
        dao::Recordset q = consulta(QStringLiteral("SELECT SalCod, %1 FROM SalAnu WHERE SalPre = 'C' "
                                                   "AND SalAno >= ? AND SalAno <= ? ORDER BY SalCod")
                                        .arg(bloques(kCliente)),
                                    {a1.trimmed(), a2.trimmed()});
        if (q.eof()) return false;
        for (; !q.eof(); q.moveNext()) {
            const QString cod = q.value(0).toString();
            const QString k = recorrido::normaliza(cod);
            if (!conMovimiento.contains(k)) {
                codigos << cod;
                conMovimiento.insert(k, false);
            }
            // The flag is set and not cleared again: a customer with zeros in 2001 and a sale in
            // 2002 counts as moved, whichever year is read first.
            if (!todoCero(q, 1)) conMovimiento[k] = true;
        }
    }
    // The recordset over SalAnu is closed by now, and the loop is free to delete from that table.
    for (const QString& cod : codigos) {
        if (conMovimiento.value(recorrido::normaliza(cod))) continue;
        // This test comes before the master is read, so balances of a missing customer stay while
        // documents still carry its code.
        if (!sinDocumentos(cod)) continue;
        dao::Recordset c = consulta(QStringLiteral("SELECT CliCod, CliNom, CliAge, CliZon, %1 FROM "
                                                   "Clientes WHERE CliCod = ?")
                                        .arg(bloques(kClienteMes)),
                                    {cod});
        if (c.eof()) {
            // The customer has gone: its balances are orphans, of every year.
            base().execute(QStringLiteral("DELETE * FROM SalAnu WHERE SalPre = 'C' AND SalCod = ?"),
                           {cod});
            continue;
        }
        // Columns 0 to 3 are code, name, agent and zone; the figures begin at 4.
        if (!todoCero(c, 4)) continue;
        // A Null or blank value becomes a single space, and other text passes as it is, without
        // trimming.
        const auto oBlanco = [](const QVariant& v) {
            const QString t = v.toString();
            return t.trimmed().isEmpty() ? QStringLiteral(" ") : t;
        };
        // The columns of EtiArt are reused: EtiRef holds the agent, EtiMat the zone and EtiMemo
        // the name. EtiCli is the key that BorraClientesObsoletos reads back, and EtiPun starts
        // off, so nothing is deleted until it is set.
        db::AnadeFila(base(), QStringLiteral("EtiArt"),
                      {{"EtiUsu", s.UsuarioActual}, {"EtiPro", QStringLiteral("OBSCLI")},
                       {"EtiAlm", QStringLiteral(" ")}, {"EtiRef", oBlanco(c.value(2))},
                       {"EtiPre", 0.0}, {"EtiCli", c.value(0).toString()},
                       {"EtiMat", oBlanco(c.value(3))}, {"EtiMemo", c.value(1).toString()},
                       {"EtiFec1", QDate::currentDate()}, {"EtiFec2", QDate::currentDate()},
                       {"EtiCanE", 0.0}, {"EtiCanS", 0.0}, {"EtiPun", false},
                       {"EtiProv", QString()}});
    }
    return true;
}

// The years must be those given to the search, as they are not stored with the list and the
// balances are tested again against them.
QStringList BorraClientesObsoletos(const QString& a1, const QString& a2) {
    db::Sesion& s = ses();
    QStringList marcados, guardados;
    {
        // The marked codes are read in full before the first deletion, so the work table is not
        // held open during the transactions.
        dao::Recordset q = consulta(QStringLiteral("SELECT EtiCli FROM EtiArt WHERE EtiUsu = ? AND "
                                                   "EtiPro = 'OBSCLI' AND EtiPun <> 0 ORDER BY IdEti"),
                                    {s.UsuarioActual});
        for (; !q.eof(); q.moveNext())
            marcados << q.value(0).toString();
    }
    for (const QString& cod : marcados) {
        enTransaccion([&] {
            dao::Recordset c = consulta(QStringLiteral("SELECT CliCod, %1 FROM Clientes WHERE CliCod = ?")
                                            .arg(bloques(kClienteMes)),
                                        {cod});
            if (c.eof()) return; // deleted by another user meanwhile
            // One failed test is enough to keep the customer, and the tests stop there. The
            // invoicing test is the stricter part added at deletion.
            if (!todoCero(c, 1) || !sinDocumentos(cod) || !sinFacturacion(cod) ||
                !saldosClienteCero(cod, a1.trimmed(), a2.trimmed())) {
                guardados << cod;
                return;
            }
            // The customer and the rows that hang from its code go in one transaction, so the
            // commit covers them together. SalAnu, Envios, Fiscal and TarifasE are filtered by
            // type 'C' as well, because the same code may stand there for something other than a
            // customer.
            const QVariantList v{cod};
            base().execute(QStringLiteral("DELETE * FROM Clientes WHERE CliCod = ?"), v);
            base().execute(QStringLiteral("DELETE * FROM SalAnu WHERE SalPre = 'C' AND SalCod = ?"), v);
            base().execute(QStringLiteral("DELETE * FROM Envios WHERE EnvTip = 'C' AND EnvCli = ?"), v);
            base().execute(QStringLiteral("DELETE * FROM Fiscal WHERE FisTip = 'C' AND FisCli = ?"), v);
            base().execute(QStringLiteral("DELETE * FROM TarifasE WHERE TarETip = 'C' AND TarECod = ?"), v);
            base().execute(QStringLiteral("DELETE * FROM DtoFam WHERE DtoCli = ?"), v);
            base().execute(QStringLiteral("DELETE * FROM PlanCab WHERE PCCli = ?"), v);
        });
    }
    return guardados;
}

// =============================================================================================
// Warehouse articles

void BorraAlmacenesDeTrabajo() {
    // They are the work rows of a stock count or a joint inventory another user may be running.
    if (base().othersPresent()) return;
    // These are warehouse codes, so the rows of every article under them go.
    for (const char* a : {"@CONJU", "@REGUL"})
        base().execute(QStringLiteral("DELETE * FROM Almacen WHERE AlmCod = ?"), {QString::fromLatin1(a)});
}

namespace {

// No balance in the years counts as zero here, so an article whose balances have gone since the
// search can still be deleted.
bool saldosAlmacenCero(const QString& alm, const QString& art, const QString& a1,
                       const QString& a2) {
    dao::Recordset q = consulta(QStringLiteral("SELECT SalRArt, %1 FROM SalAnuRef WHERE SalRPre = 'A' "
                                               "AND SalRAlm = ? AND SalRArt = ? AND SalRAno >= ? AND "
                                               "SalRAno <= ?")
                                    .arg(bloques(kSaldoRef)),
                                {alm, art, a1, a2});
    for (; !q.eof(); q.moveNext())
        if (!todoCero(q, 1)) return false;
    return true;
}

// There is no filter by year: the balances of the pair go in full, including years outside the
// range searched.
void borraSaldosRef(const QString& alm, const QString& art) {
    base().execute(QStringLiteral("DELETE * FROM SalAnuRef WHERE SalRPre = 'A' AND SalRAlm = ? AND SalRArt = ?"),
                   {alm, art});
}

} // namespace

// Works on pairs of warehouse and article: first the balances in the years, then the article's
// family, then the monthly figures of the stock row. Pairs whose article or stock row is missing
// lose their balances on the way and are not listed.
bool BuscaArticulosObsoletos(const QString& a1, const QString& a2, const QString& f1,
                             const QString& f2) {
    db::Sesion& s = ses();
    base().execute(QStringLiteral("DELETE * FROM EtiArt WHERE EtiUsu = ?"), {s.UsuarioActual});
    struct Grupo {
        QString alm, art;
        bool movimiento = false;
    };
    // One entry per pair, in the order of the query; `movimiento` turns true with the first year
    // that has a figure other than 0.
    QList<Grupo> grupos;
    {
        dao::Recordset q = consulta(QStringLiteral("SELECT SalRAlm, SalRArt, %1 FROM SalAnuRef WHERE "
                                                   "SalRPre = 'A' AND SalRAno >= ? AND SalRAno <= ? "
                                                   "ORDER BY SalRAlm, SalRArt")
                                        .arg(bloques(kSaldoRef)),
                                    {a1.trimmed(), a2.trimmed()});
        if (q.eof()) return false;
        QString ultima;
        for (; !q.eof(); q.moveNext()) {
            const QString alm = q.value(0).toString(), art = q.value(1).toString();
            // The separator keeps pairs apart that would join to the same text: warehouse "A" with
            // article "BC" and warehouse "AB" with article "C".
            const QString k = recorrido::normaliza(alm) + QChar(0x1f) + recorrido::normaliza(art);
            // Comparing with the previous key is enough because the query sorts by warehouse and
            // article. The key holds the separator and so is not empty, which makes the first row
            // open a group and keeps grupos.last() valid.
            if (k != ultima) {
                grupos.append({alm, art, false});
                ultima = k;
            }
            if (!todoCero(q, 2)) grupos.last().movimiento = true;
        }
    }
    for (const Grupo& g : grupos) {
        if (g.movimiento) continue;
        dao::Recordset a = consulta(QStringLiteral("SELECT ArtNom, ArtFam FROM Articulo WHERE ArtCod = ?"),
                                    {g.art});
        if (a.eof()) {
            borraSaldosRef(g.alm, g.art);
            continue;
        }
        const QVariant fam = a.value(1);
        // An article with a Null family passes whatever the range. For the others the database
        // makes the comparison, both ends included, so the order of codes is the database's and
        // not Qt's.
        if (!fam.isNull() &&
            cuenta(QStringLiteral("SELECT COUNT(*) FROM Articulo WHERE ArtCod = ? AND ArtFam >= ? "
                                  "AND ArtFam <= ?"),
                   {g.art, f1, f2}) == 0)
            continue;
        dao::Recordset al = consulta(QStringLiteral("SELECT AlmSIni, AlmSAct, %1 FROM Almacen WHERE "
                                                    "AlmCod = ? AND AlmArt = ?")
                                         .arg(bloques(kAlmacen)),
                                     {g.alm, g.art});
        if (al.eof()) {
            borraSaldosRef(g.alm, g.art);
            continue;
        }
        // Columns 0 and 1, AlmSIni and AlmSAct, are left out of the test: an article that still
        // has stock but no monthly figures is listed, with both amounts in EtiCanE and EtiCanS.
        if (!todoCero(al, 2)) continue;
        // EtiAlm and EtiRef together are the key that BorraArticulosObsoletos reads back.
        db::AnadeFila(base(), QStringLiteral("EtiArt"),
                      {{"EtiUsu", s.UsuarioActual}, {"EtiPro", QStringLiteral("OBSART")},
                       {"EtiAlm", g.alm}, {"EtiRef", g.art}, {"EtiPre", 0.0},
                       {"EtiCli", QStringLiteral("OBSART")}, {"EtiMat", fam.toString()},
                       {"EtiMemo", a.value(0).toString()}, {"EtiFec1", QDate::currentDate()},
                       {"EtiFec2", QDate::currentDate()}, {"EtiCanE", al.value(0).toDouble()},
                       {"EtiCanS", al.value(1).toDouble()}, {"EtiPun", false},
                       {"EtiProv", QString()}});
    }
    return true;
}

// Goes through the whole history of the pair even after finding another movement, so that the list
// of openings is complete. It adds to `aperturas` without emptying it, so callers pass a fresh
// list; with null only the answer counts.
bool ExamenMovimientos(const QString& alm, const QString& art, QList<qint64>* aperturas) {
    dao::Recordset q = consulta(QStringLiteral("SELECT IdHis, HisTMov FROM Histo WHERE HisAlm = ? "
                                               "AND HisRef = ? ORDER BY IdHis"),
                                {alm, art});
    bool otros = false;
    for (; !q.eof(); q.moveNext()) {
        // An opening may be stored as "A" with or without its padding. Other codes, "RA" among
        // them, count as movements.
        if (q.value(1).toString() == QLatin1String("A ") ||
            q.value(1).toString().trimmed() == QLatin1String("A")) {
            if (aperturas) *aperturas << q.value(0).toLongLong();
        } else {
            otros = true;
        }
    }
    return otros;
}

void BorraAlmacenSinMovimientos(const QString& alm, const QString& art,
                                const QList<qint64>& aperturas) {
    // Every opening of the warehouse article goes, not only the last one read.
    for (qint64 id : aperturas)
        base().execute(QStringLiteral("DELETE * FROM Histo WHERE IdHis = ?"), {id});
    // The caller must have learnt from ExamenMovimientos that there are no other movements, as
    // nothing is checked here. The balances go when a stock row was really deleted, which is what
    // the row count tells.
    if (base().execute(QStringLiteral("DELETE * FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"),
                       {alm, art}) > 0)
        borraSaldosRef(alm, art);
}

bool BorraArticuloAlmacenes(const QString& art) {
    // An article that is not there leaves nothing to do, and that is reported as success.
    if (cuenta(QStringLiteral("SELECT COUNT(*) FROM Articulo WHERE ArtCod = ?"), {art}) == 0)
        return true;
    bool sinMovimientos = true;
    // Every stock row of the article, whatever its warehouse (also one missing from NomAlm).
    QStringList almacenes;
    {
        dao::Recordset q = consulta(QStringLiteral("SELECT AlmCod FROM Almacen WHERE AlmArt = ? "
                                                   "ORDER BY AlmCod"),
                                    {art});
        for (; !q.eof(); q.moveNext())
            almacenes << q.value(0).toString();
    }
    for (const QString& alm : almacenes) {
        QList<qint64> aperturas;
        // A warehouse with movements keeps its own row and the article, but the loop goes on and
        // clears the other warehouses.
        if (ExamenMovimientos(alm, art, &aperturas)) {
            sinMovimientos = false;
            continue;
        }
        BorraAlmacenSinMovimientos(alm, art, aperturas);
    }
    // Also reached with no stock rows at all, in which case the article goes at once.
    if (sinMovimientos)
        base().execute(QStringLiteral("DELETE * FROM Articulo WHERE ArtCod = ?"), {art});
    return sinMovimientos;
}

QStringList BorraArticulosObsoletos(const QString& a1, const QString& a2, const QString& f1,
                                    const QString& f2, bool borraArticulos) {
    db::Sesion& s = ses();
    struct Marca {
        QString alm, art;
    };
    QList<Marca> marcados;
    {
        dao::Recordset q = consulta(QStringLiteral("SELECT EtiAlm, EtiRef FROM EtiArt WHERE EtiUsu = ? "
                                                   "AND EtiPro = 'OBSART' AND EtiPun <> 0 ORDER BY IdEti"),
                                    {s.UsuarioActual});
        for (; !q.eof(); q.moveNext())
            marcados.append({q.value(0).toString(), q.value(1).toString()});
    }
    QStringList guardados;
    for (const Marca& m : marcados) {
        enTransaccion([&] {
            dao::Recordset al = consulta(QStringLiteral("SELECT AlmCod, %1 FROM Almacen WHERE AlmCod = ? "
                                                        "AND AlmArt = ?")
                                             .arg(bloques(kAlmacen)),
                                         {m.alm, m.art});
            // The row may have gone in this same run. With 01/X1 and 02/X1 marked and
            // `borraArticulos` set, the first mark can remove both rows, and the second then finds
            // nothing to do.
            if (al.eof()) return;
            QList<qint64> aperturas;
            // ExamenMovimientos comes last, so `aperturas` is filled once the other tests have
            // passed, and it is complete when the deletion below uses it.
            if (!todoCero(al, 1) || !saldosAlmacenCero(m.alm, m.art, a1.trimmed(), a2.trimmed()) ||
                ExamenMovimientos(m.alm, m.art, &aperturas)) {
                guardados << m.alm.trimmed() + QLatin1Char(' ') + m.art.trimmed();
                return;
            }
            BorraAlmacenSinMovimientos(m.alm, m.art, aperturas);
            // Runs inside the same transaction as the stock row. The article may stay because of
            // another warehouse; that is not reported, as the marked row itself has gone.
            if (borraArticulos) BorraArticuloAlmacenes(m.art);
        });
    }
    Q_UNUSED(f1);
    Q_UNUSED(f2);
    return guardados;
}

// =============================================================================================
// Documents

const QList<PestanaDocumentos>& PestanasDocumentos() {
    // Side, class and state choose the documents in Cabece, and side and class together differ
    // from tab to tab. The list is static and its texts are literals, so references to an entry
    // stay valid while the program runs.
    static const QList<PestanaDocumentos> p = {
        {"Pedidos Pro&veedor", "TDBGrid1", "P", "P", "P", "PPEDPRO", "Proveedor"},
        {"Pedidos &Cliente", "TDBGrid2", "C", "P", "P", "PPEDCLI", "Cliente"},
        {"Pre&Supuestos", "TDBGrid3", "C", "N", "P", "PPRESU", "Cliente"},
        {"Pro&Formas", "TDBGrid4", "C", "E", "P", "PPROFOR", "Cliente"},
        {"&Albaranes", "TDBGrid5", "C", "A", "A", "PCABECE", "Cliente"},
    };
    return p;
}

void BuscaDocumentosObsoletos(const PestanaDocumentos& p, const QDate& desde, const QDate& hasta) {
    db::Sesion& s = ses();
    dao::Recordset q = consulta(
        QStringLiteral("SELECT CabTip, CabDef, CabEst, CabSer, CabPer, CabNum, CabFec, CabPre, "
                       "CabFac, CabDEsp, CabTot, CabEnt, CabCon, CabEnv, CabFis FROM Cabece WHERE "
                       "CabTip = ? AND CabDef = ? AND CabEst = ? AND CabFec >= ? AND CabFec <= ? "
                       "ORDER BY IdCab"),
        {QString::fromLatin1(p.tipo), QString::fromLatin1(p.clase), QString::fromLatin1(p.estado),
         desde, hasta});
    // Clears the user's rows of the other tabs too, so the list holds the result of the latest
    // search alone.
    base().execute(QStringLiteral("DELETE * FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    const bool cliente = QLatin1String(p.tipo) == QLatin1String("C");
    for (; !q.eof(); q.moveNext()) {
        // The side decides which master gives the name. When it is missing, the document is listed
        // with an empty name.
        dao::Recordset n = consulta(cliente ? QStringLiteral("SELECT CliNom FROM Clientes WHERE CliCod = ?")
                                            : QStringLiteral("SELECT ProNom FROM Prove WHERE ProCod = ?"),
                                    {q.value(4)});
        const QString nombre = n.eof() ? QString() : n.value(0).toString();
        // AuxMar, off at first, is the mark the deletion looks for; AuxTip, AuxDef, AuxEst,
        // AuxSer, AuxPer and AuxNum let it find the document again.
        db::AnadeFila(base(), QStringLiteral("CabAux"),
                      {{"AuxUsu", s.UsuarioActual}, {"AuxTip", q.value(0)}, {"AuxDef", q.value(1)},
                       {"AuxEst", q.value(2)}, {"AuxSer", q.value(3)}, {"AuxPer", q.value(4)},
                       {"AuxNum", q.value(5)}, {"AuxFec", q.value(6)}, {"AuxFecF", q.value(7)},
                       {"AuxFac", q.value(8)}, {"AuxSel", QStringLiteral("S")}, {"AuxMar", false},
                       {"AuxPEsp", q.value(9)}, {"AuxBru", q.value(10)}, {"AuxPor", 0.0},
                       {"AuxGas", 0.0}, {"AuxEnt", q.value(11)}, {"AuxPag", q.value(12)},
                       {"AuxEnv", q.value(13)}, {"AuxFis", q.value(14)}, {"AuxEmpNom", nombre},
                       {"AuxNPag", QString()}, {"AuxEmpDom", QString()}, {"AuxEmpPob", QString()},
                       {"AuxEmpPro", QString()}, {"AuxEmpPos", QString()}, {"AuxEmpCif", QString()}});
    }
}

QStringList BorraDocumentosObsoletos(const PestanaDocumentos& p, const QDate& desde,
                                     const QDate& hasta) {
    db::Sesion& s = ses();
    struct Marca {
        QString ser, per, num;
    };
    QList<Marca> marcados;
    {
        dao::Recordset q = consulta(QStringLiteral("SELECT AuxSer, AuxPer, AuxNum FROM CabAux WHERE "
                                                   "AuxUsu = ? AND AuxTip = ? AND AuxDef = ? AND "
                                                   "AuxEst = ? AND AuxMar <> 0 ORDER BY IdAux"),
                                    {s.UsuarioActual, QString::fromLatin1(p.tipo),
                                     QString::fromLatin1(p.clase), QString::fromLatin1(p.estado)});
        for (; !q.eof(); q.moveNext())
            marcados.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    QStringList guardados;
    // The active program is changed for each document below and put back afterwards, as it belongs
    // to the whole session.
    const QString programa = s.ProgramaActivo;
    // The engine's notices (an invoiced note refused) are gathered, not shown one by one.
    ProcesoLargo avisos;
    for (const Marca& m : marcados) {
        dao::Recordset& rs = s.rsCabece;
        // The seek moves the session's shared Cabece recordset; the key goes in the order side,
        // class, series, party, number.
        if (!recorrido::busca(rs, "CabCodNumKey",
                              {QString::fromLatin1(p.tipo), QString::fromLatin1(p.clase), m.ser,
                               m.per, m.num}))
            continue; // deleted or renumbered meanwhile
        const engine::CabeceraDocumento cab = engine::CabeceraDocumento::desdeCabece(rs);
        const QString nombre = m.ser.trimmed() + QLatin1Char(' ') + m.per.trimmed() +
                               QLatin1Char(' ') + m.num.trimmed();
        // Still what the search listed: its state and its date in the range.
        if (cab.CabEst != QLatin1String(p.estado) || !cab.CabFec.isValid() || cab.CabFec < desde ||
            cab.CabFec > hasta) {
            guardados << nombre;
            continue;
        }
        // Set before the context is taken, so that the session and the context name the same
        // editor. The context then takes side, class and series from the document itself and not
        // from whatever was being edited.
        s.ProgramaActivo = QString::fromLatin1(p.opcion);
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        ctx.programa = s.ProgramaActivo;
        ctx.tipo = cab.CabTip;
        ctx.clase = cab.CabDef;
        ctx.serie = cab.CabSer;
        const bool hecho = engine::SuprimeDocumentoCompleto(ctx, cab, true);
        s.ProgramaActivo = programa;
        if (!hecho) guardados << nombre;
    }
    s.ProgramaActivo = programa;
    // The tab's whole list goes, unmarked and kept documents included: a further deletion needs a
    // new search.
    base().execute(QStringLiteral("DELETE * FROM CabAux WHERE AuxUsu = ? AND AuxTip = ? AND "
                                  "AuxDef = ? AND AuxEst = ?"),
                   {s.UsuarioActual, QString::fromLatin1(p.tipo), QString::fromLatin1(p.clase),
                    QString::fromLatin1(p.estado)});
    return guardados;
}

} // namespace tools
