/*
 * Sets up a company with identical open orders and then replays their conversion with hand-written
 * SQL on a raw connection. preparaPedidos must have committed its rows before any conversion runs.
 * A ConversionCruda prepares its statements once, and each convierte call reuses them inside one
 * write transaction of its own, going from the order's header through its lines and postings to
 * the new header. The keys A, C1, Z1 and F1 are written as literals in the SQL, so they must
 * change together with the rows preparaPedidos creates.
 */
#pragma once
// Customer orders of customer C1 in series A (one line per article ART0, ART1 ... of warehouse
// A1, 2 units at 10 each, dated 10/02/2024) and their conversion into delivery notes dated
// 15/03/2024 done as raw SQLite statements: the row work of the engine's whole-document
// conversion, for the benchmarks that compare it (single conversions and bulk runs). Each
// posting reads the row it moves (the posted columns) and writes it back by its row id, as the
// engine's postings do.

#include <cmath>
#include <QDate>
#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

#include "CrudoSqlite.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "support/EngineFixture.h"

namespace conversion {

// Turns a zero-based index into a number padded with blanks to six places: 0 gives "     1" and 11
// gives "    12". The equal width makes text order agree with numeric order, which subeContador
// relies on.
inline QString numeroPedido(int i) {
    return QString::number(i + 1).rightJustified(6, QLatin1Char(' '));
}
inline QString articuloPedido(int i) {
    return QStringLiteral("ART%1").arg(i);
}

inline void preparaPedidos(EmpresaMotor& e, int pedidos, int lineasPorPedido) {
    // One transaction holds the whole set, so the rows are not committed one by one.
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerAlb", "     1"}, {"SerRF", "N"}});
    e.alta("Clientes", {{"CliCod", "C1"},
                        {"CliZon", "Z1"},
                        {"CliIva", "G"},
                        {"CliPais", "N"},
                        {"CliCriterio", "N"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("Familias", {{"FamCod", "F1"}});
    // Every order uses the same articles, one per line position, so orders converted later post to
    // stock rows that earlier ones have already changed. Each line takes 2 units from the 1e7 in
    // stock, and the mean price of 4 gives it a cost of 8.
    for (int a = 0; a < lineasPorPedido; ++a) {
        e.alta("Articulo", {{"ArtCod", articuloPedido(a)}, {"ArtFam", "F1"}, {"ArtBul", 1.0}});
        e.alta("Almacen", {{"AlmCod", "A1"},
                           {"AlmArt", articuloPedido(a)},
                           {"AlmSAct", 1e7},
                           {"AlmCon", 1},
                           {"AlmSer", "N"},
                           {"AlmPreM", 4.0}});
    }
    for (int p = 0; p < pedidos; ++p) {
        for (int l = 0; l < lineasPorPedido; ++l)
            e.alta("Histo", {{"HisTip", "C"},
                             {"HisDef", "P"},
                             {"HisEst", "P"},
                             {"HisLin", "PCL"},
                             {"HisTLin", "1"},
                             {"HisTMov", "PC"},
                             {"HisSer", "A"},
                             {"HisPer", "C1"},
                             {"HisDoc2", numeroPedido(p)},
                             {"HisFec", QDate(2024, 2, 10)},
                             {"HisAlm", "A1"},
                             {"HisRef", articuloPedido(l)},
                             {"HisZon", "Z1"},
                             {"HisFam", "F1"},
                             {"HisCan", 2.0},
                             {"HisPre", 10.0},
                             {"HisImp", 20.0}});
        // The fixed header figures are those of ten lines: 10 x 20 = 200 in amount and 10 x 2 = 20
        // in CabBul. convierte carries CabBul over to the note but works out the total from the
        // lines.
        e.alta("Cabece", {{"CabTip", "C"},
                          {"CabDef", "P"},
                          {"CabEst", "P"},
                          {"CabSer", "A"},
                          {"CabPer", "C1"},
                          {"CabNum", numeroPedido(p)},
                          {"CabFec", QDate(2024, 2, 10)},
                          {"CabTot", 200.0},
                          {"CabBul", 20.0}});
    }
    // Another connection sees these rows only after this commit.
    t.commit();
}

// The statements of one conversion, prepared once on a raw connection.
class ConversionCruda {
public:
    // Needs a database whose tables already exist, since prepara throws when a statement names a
    // missing one. The connection is neither kept nor closed here; it has to stay open for as long
    // as this object lives.
    explicit ConversionCruda(crudo::Crudo& c) {
        // IMMEDIATE takes the write lock at the start, so no other connection can change a row
        // between a posting's read and its write-back.
        begin = c.prepara("BEGIN IMMEDIATE");
        commit = c.prepara("COMMIT");
        cabecera = c.prepara(
            "SELECT IdCab, CabTot, CabBul FROM Cabece WHERE CabTip = 'C' AND CabDef = 'P' AND "
            "CabSer = 'A' AND CabPer = 'C1' AND CabNum = ?1");
        // The lines of one order share a date, so IdHis decides their order.
        lineas = c.prepara(
            "SELECT IdHis, HisAlm, HisRef, HisCan, HisImp FROM Histo WHERE HisTip = 'C' AND "
            "HisDef = 'P' AND HisSer = 'A' AND HisPer = 'C1' AND HisDoc2 = ?1 ORDER BY HisFec, "
            "IdHis");
        stock = c.prepara("SELECT AlmSAct, AlmSer, AlmCon, AlmPreM FROM Almacen WHERE AlmCod = ?1 "
                          "AND AlmArt = ?2");
        articuloSt = c.prepara("SELECT ArtFam FROM Articulo WHERE ArtCod = ?1");
        // Every posting reads its row (the posted columns) and writes it back by its row id.
        leePendiente = c.prepara("SELECT rowid, AlmSPenS FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        // Each pair of statements follows the layout postea expects: the read gives the row id and
        // then the posted columns, and the update takes the new values in that same order with the
        // row id last. A column added to one must be added to the other, and to the amounts passed
        // in convierte.
        pendiente = c.prepara("UPDATE Almacen SET AlmSPenS = ?1 WHERE rowid = ?2");
        leeRiesgo = c.prepara("SELECT rowid, CliRie1A FROM Clientes WHERE CliCod = 'C1'");
        riesgo = c.prepara("UPDATE Clientes SET CliRie1A = ?1 WHERE rowid = ?2");
        // The order line becomes the note line in place, keeping its IdHis. 45366 is 15/03/2024
        // counted in days from 30/12/1899. ?1 fills both HisDoc1 and HisDoc2. Once HisDef is 'A',
        // the line no longer matches `lineas` and starts to match `sumaDestino`.
        reescribe = c.prepara("UPDATE Histo SET HisFec = 45366, HisTMov = 'SF', HisDoc1 = ?1, "
                              "HisTex = '', HisEst = 'A', "
                              "HisDef = 'A', HisLin = 'ALB', HisDoc3 = '      ', HisMed = ?2, "
                              "HisAct = ?3, HisDoc2 = ?1 "
                              "WHERE IdHis = ?4");
        // The counter read, raised only when below.
        leeContador = c.prepara("SELECT rowid, SerAlb FROM Series WHERE SerCod = 'A'");
        contador = c.prepara("UPDATE Series SET SerAlb = ?1 WHERE rowid = ?2");
        leeSalida = c.prepara(
            "SELECT rowid, AlmSAct, AlmUS3, AlmPS3 FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        salida = c.prepara("UPDATE Almacen SET AlmSAct = ?1, AlmUS3 = ?2, AlmPS3 = ?3 WHERE rowid = ?4");
        leeCliente = c.prepara("SELECT rowid, CliRie2A, CliVen3, CliCos3 FROM Clientes WHERE CliCod = 'C1'");
        cliente = c.prepara("UPDATE Clientes SET CliRie2A = ?1, CliVen3 = ?2, CliCos3 = ?3 WHERE rowid = ?4");
        leeSerie = c.prepara("SELECT rowid, SerVen3, SerCos3 FROM Series WHERE SerCod = 'A'");
        serie = c.prepara("UPDATE Series SET SerVen3 = ?1, SerCos3 = ?2 WHERE rowid = ?3");
        leeZona = c.prepara("SELECT rowid, ZonVen3, ZonCos3 FROM Zonas WHERE ZonCod = 'Z1'");
        zona = c.prepara("UPDATE Zonas SET ZonVen3 = ?1, ZonCos3 = ?2 WHERE rowid = ?3");
        // The family can be a literal because preparaPedidos gives every article the family F1.
        leeFamilia = c.prepara("SELECT rowid, FamVen3, FamCos3 FROM Familias WHERE FamCod = 'F1'");
        familia = c.prepara("UPDATE Familias SET FamVen3 = ?1, FamCos3 = ?2 WHERE rowid = ?3");
        destino = c.prepara(
            "SELECT IdCab FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = 'A' AND "
            "CabPer = 'C1' AND CabNum = ?1");
        // The values match the column list by position; only the number, total and CabBul vary
        // between notes.
        altaCab = c.prepara(
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabFac, CabPer, CabSer, CabNum, CabFec, "
            "CabPre, CabSPed, CabTex, CabCon, CabAge, CabTar, CabPag, CabDEsp, CabDto2, CabPor, "
            "CabGas, CabKil, CabEnt, CabEnv, CabFis, CabTot, CabBul, CabISP, CabBlo, CabIva, "
            "CabRet) "
            "VALUES ('C', 'A', 'A', '      ', 'C1', 'A', ?1, 45366, 45366, '', '', '', '', '', '', "
            "0, 0, 0, 0, 0, 0, '', '', ?2, ?3, '', 0, '', '')");
        // The target header's total from its stored lines, as ours takes it (a target that
        // another workstation has added lines to meanwhile is totalled right).
        sumaDestino = c.prepara(
            "SELECT HisImp FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' AND HisSer = 'A' AND "
            "HisPer = 'C1' AND HisDoc2 = ?1");
        borraCab = c.prepara("DELETE FROM Cabece WHERE IdCab = ?1");
    }
    // Must run before the connection is closed, because sqlite3_close refuses while statements are
    // still open. A new statement has to be added to this list as well as to the members.
    ~ConversionCruda() {
        for (sqlite3_stmt* st :
             {begin, commit, cabecera, lineas, stock, articuloSt, leePendiente, pendiente, leeRiesgo,
              riesgo, reescribe, leeContador, contador, leeSalida, salida, leeCliente, cliente,
              leeSerie, serie, leeZona, zona, leeFamilia, familia, destino, altaCab, sumaDestino,
              borraCab})
            sqlite3_finalize(st);
    }
    // A copy would finalize the same statements a second time.
    ConversionCruda(const ConversionCruda&) = delete;
    ConversionCruda& operator=(const ConversionCruda&) = delete;

    // Order `num` into delivery note `num`; `siguiente` raises the counter.
    void convierte(const std::string& num, const std::string& siguiente) {
        using crudo::texto;
        // The order must exist and still be unconverted. Everything up to the commit forms one
        // transaction.
        hecho(begin);
        texto(cabecera, 1, num);
        sqlite3_step(cabecera);
        const qint64 idCab = sqlite3_column_int64(cabecera, 0);
        const double bultos = sqlite3_column_double(cabecera, 2);
        sqlite3_reset(cabecera);
        // Holds copies of the texts, since the pointers SQLite returns are valid only until the
        // next step or reset.
        struct L {
            qint64 id;
            std::string alm, ref;
            double can, imp;
        };
        // The lines are gathered before any is changed, because rewriting a line alters the very
        // column the query filters on.
        std::vector<L> ls;
        texto(lineas, 1, num);
        while (sqlite3_step(lineas) == SQLITE_ROW)
            ls.push_back({sqlite3_column_int64(lineas, 0),
                          reinterpret_cast<const char*>(sqlite3_column_text(lineas, 1)),
                          reinterpret_cast<const char*>(sqlite3_column_text(lineas, 2)),
                          sqlite3_column_double(lineas, 3), sqlite3_column_double(lineas, 4)});
        sqlite3_reset(lineas);
        // This pass over all the lines comes before the first write; the posting loop reads each
        // stock row again for its values.
        for (const L& l : ls) { // stock check
            texto(stock, 1, l.alm);
            texto(stock, 2, l.ref);
            hecho(stock);
        }
        for (const L& l : ls) {
            texto(articuloSt, 1, l.ref);
            hecho(articuloSt);
            texto(leePendiente, 1, l.alm);
            texto(leePendiente, 2, l.ref);
            crudo::postea(leePendiente, pendiente, {-l.can});
            // The amount leaves CliRie1A here and enters CliRie2A in the customer posting below,
            // so a line of 20 moves 20 from one to the other.
            crudo::postea(leeRiesgo, riesgo, {-l.imp});
            texto(stock, 1, l.alm);
            texto(stock, 2, l.ref);
            // Read before the stock posting below, so HisAct keeps the stock as it was before this
            // line left: 10,000,000 for the first order, 9,999,998 for the second.
            sqlite3_step(stock);
            const double act = sqlite3_column_double(stock, 0);
            const double medio = sqlite3_column_double(stock, 3);
            sqlite3_reset(stock);
            texto(reescribe, 1, num);
            sqlite3_bind_double(reescribe, 2, medio);
            sqlite3_bind_double(reescribe, 3, act);
            sqlite3_bind_int64(reescribe, 4, l.id);
            hecho(reescribe);
            subeContador(siguiente);
            texto(leeSalida, 1, l.alm);
            texto(leeSalida, 2, l.ref);
            // For a line of 2 units at 10, AlmSAct falls by 2, AlmUS3 rises by 2 and AlmPS3 by 20.
            crudo::postea(leeSalida, salida, {-l.can, l.can, l.imp});
            // The third amount is the cost, 4 x 2 = 8. The series, zone and family receive the
            // same sale and cost.
            crudo::postea(leeCliente, cliente, {l.imp, l.imp, medio * l.can});
            crudo::postea(leeSerie, serie, {l.imp, medio * l.can});
            crudo::postea(leeZona, zona, {l.imp, medio * l.can});
            crudo::postea(leeFamilia, familia, {l.imp, medio * l.can});
        }
        texto(destino, 1, num);
        hecho(destino);
        // This has to follow the loop, as the query finds only lines already rewritten as note
        // lines.
        texto(sumaDestino, 1, num);
        double total = 0;
        while (sqlite3_step(sumaDestino) == SQLITE_ROW) total += sqlite3_column_double(sumaDestino, 0);
        sqlite3_reset(sumaDestino);
        // Rounds to cents, clearing the binary residue that adding doubles can leave.
        total = std::round(total * 100) / 100;
        texto(altaCab, 1, num);
        sqlite3_bind_double(altaCab, 2, total);
        sqlite3_bind_double(altaCab, 3, bultos);
        hecho(altaCab);
        // The counter is checked once per line and again after the header, but after the first
        // raise these calls only read it.
        subeContador(siguiente);
        // The id was read at the start and belongs to the order's header, so the note's new header
        // with the same number stays.
        sqlite3_bind_int64(borraCab, 1, idCab);
        hecho(borraCab);
        hecho(commit);
    }

private:
    static void hecho(sqlite3_stmt* st) { crudo::corre(st); }
    // The series' counter read, and raised to `siguiente` when below it.
    void subeContador(const std::string& siguiente) {
        if (sqlite3_step(leeContador) != SQLITE_ROW)
            throw std::runtime_error("series not found");
        const qint64 id = sqlite3_column_int64(leeContador, 0);
        const auto* t = sqlite3_column_text(leeContador, 1);
        // Compares the texts byte by byte, and a NULL counter counts as below. With "     1"
        // stored and "     2" wanted it is raised; at "     2" it is left alone. The comparison
        // must come before the reset, which invalidates `t`.
        const bool sube = !t || reinterpret_cast<const char*>(t) < siguiente;
        sqlite3_reset(leeContador);
        if (!sube)
            return;
        crudo::texto(contador, 1, siguiente);
        sqlite3_bind_int64(contador, 2, id);
        hecho(contador);
    }
    sqlite3_stmt *begin, *commit, *cabecera, *lineas, *stock, *articuloSt, *leePendiente, *pendiente,
        *leeRiesgo, *riesgo, *reescribe, *leeContador, *contador, *leeSalida, *salida, *leeCliente,
        *cliente, *leeSerie, *serie, *leeZona, *zona, *leeFamilia, *familia, *destino, *altaCab,
        *sumaDestino, *borraCab;
};

} // namespace conversion
