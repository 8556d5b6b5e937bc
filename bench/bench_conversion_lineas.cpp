// Converting 10,000 customer-order lines one by one into delivery notes (1,000 orders of 10
// lines of 2 units, one unit of each line converted, one transaction per line: the source line
// read again, its take-back of pending-to-serve and order risk, its rest rewritten, the order
// header's total from its stored lines, the target number checked, the note line written,
// the note header added or raised, the counter, the note line posted to stock, customer, zone
// and family), next to the same row work issued as raw SQLite statements.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "ConversionCruda.h"
#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Conversion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

// Read once during static initialization, before main runs. An unset, non-numeric, zero or
// negative variable yields n <= 0 and falls back to 1000, so both benchmarks have orders to work
// on.
const int kPedidos = [] {
    const int n = qEnvironmentVariableIntValue("CONVIERTE_LINEAS_PEDIDOS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 10;

// A line to convert, with the values read before the timed loop starts. The pedido field is
// zero-based: a HisDoc2 worth 7 is kept as 6, and numeroPedido turns the index back into a
// document number.
struct Linea {
    qint64 id;
    int pedido;
    engine::LineaHisto leida;
};

// The lines as the windows read them before each commit.
std::vector<Linea> leeLineas() {
    // Reads from the currently open company database, so an EmpresaMotor must be alive when this
    // is called. The IdHis order gives both benchmarks the same conversion sequence.
    std::vector<Linea> r;
    dao::Recordset h = engine::baseEmpresa().openRecordset(
        "SELECT * FROM Histo WHERE HisDef = 'P' ORDER BY IdHis", {}, dao::RecordsetType::Snapshot);
    for (; !h.eof(); h.moveNext())
        r.push_back({h["IdHis"].toLong(), int(engine::ValorNumero(h["HisDoc2"].toString())) - 1,
                     engine::LineaHisto::desdeHisto(h)});
    return r;
}

// Converting changes the stored lines, so each iteration builds a fresh company. Building it,
// reading the lines and destroying it happen with the clock paused, which leaves just the
// conversions in the measured time.
void BM_ConvierteLineas(benchmark::State& state) {
    // Message boxes are answered with OK by code, because a modal dialog would stop an unattended
    // run.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        conversion::preparaPedidos(*empresa, kPedidos, kLineas);
        const std::vector<Linea> lineas = leeLineas();
        state.ResumeTiming();
        for (const Linea& l : lineas) {
            engine::DatosConversion d;
            d.programa = "PACTCLI";
            d.CabTip = "C";
            d.CabSer = "A";
            d.CabPer = "C1";
            d.CabNum = conversion::numeroPedido(l.pedido);
            d.CabFec = QDate(2024, 2, 10);
            // The note takes the number of its source order, so the lines of one order gather in
            // one note: the first finds no header under that number and the following ones add to
            // it.
            d.Albaran = conversion::numeroPedido(l.pedido);
            d.fecha = QDate(2024, 3, 15);
            d.HisTLin = l.leida.HisTLin;
            d.HisAlm = l.leida.HisAlm;
            d.HisRef = l.leida.HisRef;
            d.lineaLeida = l.leida;
            // Declared inside the loop so that each call starts from the same values: 1 unit at
            // price 10 with no discount gives the amount 10. The raw inserts below carry these
            // figures as literals and must change with them.
            double c = 1, p = 10, ds = 0, com = 0, imp = 10;
            // A refused line marks the run as failed, so a time that covers less work is not
            // reported as a valid result.
            if (!engine::ActualizaLineaParcial(d, l.id, c, p, ds, com, imp))
                state.SkipWithError("refused");
        }
        state.PauseTiming();
        empresa.reset();
        state.ResumeTiming();
    }
    // With the defaults this is 1 x 1000 x 10 = 10000 items, which makes the reported rate lines
    // per second.
    state.SetItemsProcessed(state.iterations() * kPedidos * kLineas);
    vb::setMsgBoxHandler({});
}

// ---- the same row work as raw SQLite statements --------------------------------------------

class LineaCruda {
public:
    // Statements are prepared once here, so the timed calls just bind, step and reset them. The
    // connection must stay open for as long as this object lives.
    explicit LineaCruda(crudo::Crudo& c) {
        begin = c.prepara("BEGIN IMMEDIATE");
        commit = c.prepara("COMMIT");
        linea = c.prepara("SELECT HisTip, HisDef, HisSer, HisPer, HisDoc2, HisTLin, HisAlm, "
                          "HisRef, HisCan, HisPre, HisDto, HisImp, HisMat FROM Histo WHERE IdHis = ?1");
        articulo = c.prepara("SELECT ArtFam, ArtBul, ArtIva FROM Articulo WHERE ArtCod = ?1");
        // This and the later read/update pairs share one layout: the SELECT gives the rowid and
        // then the values, and the UPDATE takes the new values in that same order with the rowid
        // last. Changing the columns of one means changing the other and the list of increments
        // passed to postea.
        leePendiente =
            c.prepara("SELECT rowid, AlmSPenS FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        pendiente = c.prepara("UPDATE Almacen SET AlmSPenS = ?1 WHERE rowid = ?2");
        leeRiesgo = c.prepara("SELECT rowid, CliRie1A FROM Clientes WHERE CliCod = 'C1'");
        riesgo = c.prepara("UPDATE Clientes SET CliRie1A = ?1 WHERE rowid = ?2");
        resto = c.prepara("UPDATE Histo SET HisCan = ?1, HisImp = ?2 WHERE IdHis = ?3");
        origen = c.prepara("SELECT IdCab, CabBul FROM Cabece WHERE CabTip = 'C' AND CabDef = 'P' "
                           "AND CabSer = 'A' AND CabPer = 'C1' AND CabNum = ?1");
        // TOTAL gives 0.0 where SUM would give NULL, so an order without matching lines still
        // produces a number.
        sumaOrigen = c.prepara(
            "SELECT TOTAL(HisImp), COUNT(*) FROM Histo WHERE HisTip = 'C' AND HisDef = 'P' AND "
            "HisSer = 'A' AND HisPer = 'C1' AND HisDoc2 = ?1");
        cabOrigen = c.prepara("UPDATE Cabece SET CabTot = ?1, CabBul = ?2 WHERE IdCab = ?3");
        // The target number's note, if any, and the order its first line came from.
        numero = c.prepara(
            "SELECT h.HisDoc1 FROM Cabece c JOIN Histo h ON h.HisTip = c.CabTip AND h.HisDef = "
            "c.CabDef AND h.HisSer = c.CabSer AND h.HisPer = c.CabPer AND h.HisDoc2 = c.CabNum "
            "WHERE c.CabTip = 'C' AND c.CabDef = 'A' AND c.CabSer = 'A' AND c.CabNum = ?1 ORDER "
            "BY h.HisFec, h.IdHis LIMIT 1");
        almacen = c.prepara("SELECT AlmSAct, AlmPreM FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        cliente = c.prepara("SELECT CliZon, CliIva FROM Clientes WHERE CliCod = 'C1'");
        // ?3 fills both HisDoc1 and HisDoc2, since the source order and the note have the same
        // number in this benchmark. Quantity 1, price 10 and amount 10 are fixed in the text.
        alta = c.prepara(
            "INSERT INTO Histo (HisTLin, HisAlm, HisRef, HisDes, HisMat, HisFec2, HisTip, HisEst, "
            "HisDef, HisLin, HisFec, HisTMov, HisTex, HisPer, HisDoc1, HisDoc2, HisDoc3, HisSer, "
            "HisFam, HisMed, HisAct, HisAge, HisZon, HisCan, HisPre, HisDto, HisCom, HisImp, "
            "HisPer2, HisIva, HisRec, HisPun) VALUES ('1', ?1, ?2, '', '', NULL, 'C', 'A', 'A', "
            "'ALB', 45366, 'SF', '', 'C1', ?3, ?3, '      ', 'A', ?4, ?5, ?6, '', ?7, 1, 10, 0, "
            "0, 10, '', 0, 0, 0)");
        destino = c.prepara("SELECT IdCab FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND "
                            "CabSer = 'A' AND CabPer = 'C1' AND CabNum = ?1");
        // The new header starts with CabTot 10 and CabBul 1, so it already counts the line that
        // caused it and must not be raised again for that line.
        altaCab = c.prepara(
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabFac, CabPer, CabSer, CabNum, CabFec, "
            "CabPre, CabSPed, CabTex, CabCon, CabAge, CabTar, CabPag, CabDEsp, CabDto2, CabPor, "
            "CabGas, CabKil, CabEnt, CabEnv, CabFis, CabTot, CabBul, CabISP, CabBlo, CabIva, "
            "CabRet) VALUES ('C', 'A', 'A', '      ', 'C1', 'A', ?1, 45366, 45366, '', '', '', "
            "'', '', '', 0, 0, 0, 0, 0, 0, '', '', 10, 1, '', 0, '', '')");
        leeCab = c.prepara("SELECT rowid, CabTot, CabBul FROM Cabece WHERE IdCab = ?1");
        sumaCab = c.prepara("UPDATE Cabece SET CabTot = ?1, CabBul = ?2 WHERE rowid = ?3");
        leeContador = c.prepara("SELECT rowid, SerAlb FROM Series WHERE SerCod = 'A'");
        contador = c.prepara("UPDATE Series SET SerAlb = ?1 WHERE rowid = ?2");
        leeSalida = c.prepara(
            "SELECT rowid, AlmSAct, AlmUS3, AlmPS3 FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        salida = c.prepara("UPDATE Almacen SET AlmSAct = ?1, AlmUS3 = ?2, AlmPS3 = ?3 WHERE rowid = ?4");
        leeCliente = c.prepara(
            "SELECT rowid, CliRie2A, CliVen3, CliCos3 FROM Clientes WHERE CliCod = 'C1'");
        ventas = c.prepara(
            "UPDATE Clientes SET CliRie2A = ?1, CliVen3 = ?2, CliCos3 = ?3 WHERE rowid = ?4");
        leeZona = c.prepara("SELECT rowid, ZonVen3, ZonCos3 FROM Zonas WHERE ZonCod = 'Z1'");
        zona = c.prepara("UPDATE Zonas SET ZonVen3 = ?1, ZonCos3 = ?2 WHERE rowid = ?3");
        leeFamilia = c.prepara("SELECT rowid, FamVen3, FamCos3 FROM Familias WHERE FamCod = 'F1'");
        familia = c.prepara("UPDATE Familias SET FamVen3 = ?1, FamCos3 = ?2 WHERE rowid = ?3");
    }
    // Statements have to be finalized before the connection is closed; sqlite3_close returns
    // SQLITE_BUSY and leaves the connection open while any remain.
    ~LineaCruda() {
        for (sqlite3_stmt* st : todas()) sqlite3_finalize(st);
    }

    // One unit of line `id` of order `num` into note `num`; `siguiente` raises the counter.
    void convierte(qint64 id, const std::string& num, const std::string& siguiente) {
        using crudo::texto;
        // IMMEDIATE takes the write lock at the start, so the values read below cannot be changed
        // by another connection before they are written back.
        crudo::corre(begin);
        sqlite3_bind_int64(linea, 1, id);
        if (sqlite3_step(linea) != SQLITE_ROW) throw std::runtime_error("line not found");
        // Texts are copied into strings because the pointer from sqlite3_column_text stops being
        // valid once the statement is reset.
        const std::string alm = reinterpret_cast<const char*>(sqlite3_column_text(linea, 6));
        const std::string ref = reinterpret_cast<const char*>(sqlite3_column_text(linea, 7));
        const double can = sqlite3_column_double(linea, 8);
        const double pre = sqlite3_column_double(linea, 9);
        // A stepped statement must be reset before it is bound again; otherwise the bind for the
        // next line would fail with SQLITE_MISUSE.
        sqlite3_reset(linea);
        texto(articulo, 1, ref);
        sqlite3_step(articulo);
        const std::string fam = reinterpret_cast<const char*>(sqlite3_column_text(articulo, 0));
        sqlite3_reset(articulo);
        texto(leePendiente, 1, alm);
        texto(leePendiente, 2, ref);
        crudo::postea(leePendiente, pendiente, {-1});
        // One unit is taken off the order, so the risk drops by exactly one unit price.
        crudo::postea(leeRiesgo, riesgo, {-pre});
        // The rest keeps its price: a line of 2 units at 10 becomes 1 unit with amount 10. This
        // has to run before sumaOrigen, which adds up the stored amounts and would otherwise still
        // count the converted unit.
        sqlite3_bind_double(resto, 1, can - 1);
        sqlite3_bind_double(resto, 2, (can - 1) * pre);
        sqlite3_bind_int64(resto, 3, id);
        crudo::corre(resto);
        texto(origen, 1, num);
        sqlite3_step(origen);
        const qint64 idOrigen = sqlite3_column_int64(origen, 0);
        const double bultos = sqlite3_column_double(origen, 1);
        sqlite3_reset(origen);
        texto(sumaOrigen, 1, num);
        sqlite3_step(sumaOrigen);
        const double total = sqlite3_column_double(sumaOrigen, 0);
        sqlite3_reset(sumaOrigen);
        sqlite3_bind_double(cabOrigen, 1, total);
        sqlite3_bind_double(cabOrigen, 2, bultos - 1);
        sqlite3_bind_int64(cabOrigen, 3, idOrigen);
        crudo::corre(cabOrigen);
        // The result is not used; the query is run for its cost, as the counterpart of checking
        // the target number.
        texto(numero, 1, num);
        crudo::corre(numero);
        // Read before the stock is lowered, so the note line records in HisAct the stock as it was
        // before this issue. The value in medio is used again below as the cost for customer, zone
        // and family.
        texto(almacen, 1, alm);
        texto(almacen, 2, ref);
        sqlite3_step(almacen);
        const double act = sqlite3_column_double(almacen, 0);
        const double medio = sqlite3_column_double(almacen, 1);
        sqlite3_reset(almacen);
        sqlite3_step(cliente);
        const std::string zonaCliente = reinterpret_cast<const char*>(sqlite3_column_text(cliente, 0));
        sqlite3_reset(cliente);
        texto(alta, 1, alm);
        texto(alta, 2, ref);
        texto(alta, 3, num);
        texto(alta, 4, fam);
        sqlite3_bind_double(alta, 5, medio);
        sqlite3_bind_double(alta, 6, act);
        texto(alta, 7, zonaCliente);
        crudo::corre(alta);
        texto(destino, 1, num);
        // Zero means the note has no header yet. For an order of ten lines the first inserts the
        // header with 10 and the other nine add 10 each, ending at CabTot 100 and CabBul 10.
        if (const qint64 idCab = qint64(crudo::corre(destino))) {
            sqlite3_bind_int64(leeCab, 1, idCab);
            crudo::postea(leeCab, sumaCab, {10, 1});
        } else {
            texto(altaCab, 1, num);
            crudo::corre(altaCab);
            subeContador(siguiente);
        }
        texto(leeSalida, 1, alm);
        texto(leeSalida, 2, ref);
        // Increments follow the column order of the SELECT: AlmSAct down 1, AlmUS3 up 1, AlmPS3 up
        // 10.
        crudo::postea(leeSalida, salida, {-1, 1, 10});
        // CliRie2A goes up by 10 here after CliRie1A was lowered by the unit price above, so at
        // price 10 the sum of both stays the same.
        crudo::postea(leeCliente, ventas, {10, 10, medio});
        crudo::postea(leeZona, zona, {10, medio});
        crudo::postea(leeFamilia, familia, {10, medio});
        crudo::corre(commit);
    }

private:
    // The destructor finalizes what this list holds, so a new statement needs its member, its
    // prepare call and an entry here.
    std::vector<sqlite3_stmt*> todas() const {
        return {begin,   commit,  linea,     articulo, leePendiente, pendiente, leeRiesgo,
                riesgo,  resto,   origen,    sumaOrigen, cabOrigen,  numero,    almacen,
                cliente, alta,    destino,   altaCab,  leeCab,       sumaCab,   leeContador,
                contador, leeSalida, salida, leeCliente, ventas,     leeZona,   zona,
                leeFamilia, familia};
    }
    // Called just when a note header is inserted, so later lines of the same note leave the series
    // row alone.
    void subeContador(const std::string& siguiente) {
        if (sqlite3_step(leeContador) != SQLITE_ROW) throw std::runtime_error("series not found");
        const qint64 id = sqlite3_column_int64(leeContador, 0);
        const auto* t = sqlite3_column_text(leeContador, 1);
        // The comparison is by text, which matches numeric order just for numbers of equal width:
        // "9" sorts after "10". A NULL counter counts as lower. It must be evaluated before the
        // reset, which invalidates t.
        const bool sube = !t || reinterpret_cast<const char*>(t) < siguiente;
        sqlite3_reset(leeContador);
        if (!sube) return;
        crudo::texto(contador, 1, siguiente);
        sqlite3_bind_int64(contador, 2, id);
        crudo::corre(contador);
    }
    sqlite3_stmt *begin, *commit, *linea, *articulo, *leePendiente, *pendiente, *leeRiesgo,
        *riesgo, *resto, *origen, *sumaOrigen, *cabOrigen, *numero, *almacen, *cliente, *alta,
        *destino, *altaCab, *leeCab, *sumaCab, *leeContador, *contador, *leeSalida, *salida,
        *leeCliente, *ventas, *leeZona, *zona, *leeFamilia, *familia;
};

// The fixture creates the same data in a file, which is then reopened through plain SQLite.
// Opening the file and preparing the statements stay outside the measured time.
void BM_SqliteCrudoLineas(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        std::vector<Linea> lineas;
        {
            // The inner scope destroys the fixture before the raw connection opens the file;
            // lineas is declared outside it because the timed loop still needs the lines.
            EmpresaMotor e(ruta);
            conversion::preparaPedidos(e, kPedidos, kLineas);
            lineas = leeLineas();
        }
        crudo::Crudo c;
        c.abre(ruta);
        {
            // This scope ends before sqlite3_close, so the statements are finalized first, with
            // the clock already paused.
            LineaCruda lc(c);
            state.ResumeTiming();
            // The third argument is the number after the note's own: index 0 writes note
            // numeroPedido(0) and offers numeroPedido(1) as the counter.
            for (const Linea& l : lineas)
                lc.convierte(l.id, conversion::numeroPedido(l.pedido).toStdString(),
                             conversion::numeroPedido(l.pedido + 1).toStdString());
            state.PauseTiming();
        }
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPedidos * kLineas);
}

} // namespace

// One iteration converts the whole set, so the reported time is for the full batch rather than a
// line. Wall-clock time is used so that waits on the disk count as well as processor time.
BENCHMARK(BM_ConvierteLineas)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCrudoLineas)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, since that is when Qt loads its platform
    // plugin. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The strings repeat the names of the two benchmark functions, so renaming a function means
    // changing them here too.
    bench::razon("conversión de 10.000 líneas de pedido en albaranes", "BM_ConvierteLineas",
                 "BM_SqliteCrudoLineas");
    return bench::ejecuta(argc, argv);
}
