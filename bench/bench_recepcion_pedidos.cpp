// Receiving 1,000 supplier orders of 10 lines whole into supplier delivery notes, one
// transaction per order (each line's pending receipt taken back at the order's month, the line
// rewritten as a note line and posted to stock, average cost, monthly entries, last purchase
// price and the supplier's purchases at the reception month; the note header with its own
// lines' total, the note counter, the order header removed), next to the same row work issued
// as raw SQLite statements on the company database, the posted rows read once per order and
// written once. Both sides are first run on a few orders and must leave the same rows.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "TrazaSql.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Conversion.h"
#include "platform/db/Database.h"
#include "platform/db/Internal.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

const int kPedidos = [] {
    const int n = qEnvironmentVariableIntValue("RECIBE_PEDIDOS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 10;

QString numero(int i) {
    return QString::number(i + 1).rightJustified(6, QLatin1Char(' '));
}
QString articulo(int i) {
    return QStringLiteral("ART%1").arg(i);
}

void preparaEmpresa(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerAlbP", "     1"}, {"SerRF", "N"}});
    e.alta("Prove", {{"ProCod", "P1"}, {"ProZon", "Z1"}, {"ProIva", "G"}});
    for (int a = 0; a < kLineas; ++a) {
        e.alta("Articulo", {{"ArtCod", articulo(a)}, {"ArtFam", "F1"}, {"ArtBul", 1.0}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", articulo(a)}, {"AlmSAct", 100.0},
                           {"AlmSPenR", 2.0 * kPedidos}, {"AlmSer", "N"}, {"AlmPreM", 4.0}});
    }
    for (int p = 0; p < kPedidos; ++p) {
        for (int l = 0; l < kLineas; ++l)
            e.alta("Histo", {{"HisTip", "P"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PPR"},
                             {"HisTLin", "1"}, {"HisTMov", "PP"}, {"HisSer", "A"},
                             {"HisPer", "P1"}, {"HisDoc2", numero(p)},
                             {"HisFec", QDate(2024, 2, 10)}, {"HisAlm", "A1"},
                             {"HisRef", articulo(l)}, {"HisZon", "Z1"}, {"HisFam", "F1"},
                             {"HisCan", 2.0}, {"HisPre", 5.0}, {"HisImp", 10.0}});
        e.alta("Cabece", {{"CabTip", "P"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                          {"CabPer", "P1"}, {"CabNum", numero(p)}, {"CabFec", QDate(2024, 2, 10)},
                          {"CabTot", 100.0}, {"CabBul", 20.0}});
    }
    t.commit();
}

// The company closed as the application closes it: its database first, so that the
// statements and views the engine keeps open on it (dropped at its next use on another
// company) leave nothing of its closing to the next run's measured orders.
void cierraEmpresa(std::unique_ptr<EmpresaMotor>& empresa) {
    db::sesion().dbEmpresa.close();
    empresa.reset();
}

// Order `p` received whole into the supplier note of the same number.
bool recibe(int p) {
    engine::DatosConversion d;
    d.programa = "PACTPRO";
    d.CabTip = "P";
    d.CabSer = "A";
    d.CabPer = "P1";
    d.CabNum = numero(p);
    d.CabFec = QDate(2024, 2, 10);
    d.Albaran = numero(p);
    d.fecha = QDate(2024, 3, 15);
    return engine::ActualizaDocumentoCompleto(d);
}

void BM_RecibePedido(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        preparaEmpresa(*empresa);
        // Done with before its database is closed.
        auto traza = std::make_unique<TrazaSql>("ours", db::sesion().dbEmpresa.impl()->db);
        state.ResumeTiming();
        for (int p = 0; p < kPedidos; ++p)
            if (!recibe(p)) state.SkipWithError("refused");
        state.PauseTiming();
        traza->vuelca();
        traza.reset();
        cierraEmpresa(empresa);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPedidos);
    vb::setMsgBoxHandler({});
}

// ---- the same row work as raw SQLite statements --------------------------------------------

using crudo::texto;

void hecho(sqlite3_stmt* st) {
    crudo::corre(st);
}

// The raw run of `pedidos` orders on the company at `ruta`; with `state`, the statements'
// preparation and closing are left out of its timing.
void recepcionCruda(const QString& ruta, int pedidos, benchmark::State* state) {
    {
        crudo::Crudo c;
        c.abre(ruta);
        TrazaSql traza("raw", c.db);
        sqlite3_stmt* begin = c.prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = c.prepara("COMMIT");
        // The order header: its id and its packages, which the note takes.
        sqlite3_stmt* cabecera = c.prepara(
            "SELECT IdCab, CabBul FROM Cabece WHERE CabTip = 'P' AND CabDef = 'P' AND CabSer = 'A' AND "
            "CabPer = 'P1' AND CabNum = ?1");
        // Whether a note holds the number: when none does, the note header is added without
        // looking for it again.
        sqlite3_stmt* numeroTomado = c.prepara(
            "SELECT IdCab FROM Cabece WHERE CabTip = 'P' AND CabDef = 'A' AND CabSer = 'A' AND "
            "CabNum = ?1");
        // The lines with the columns the postings' rules read (kind, warehouse, article,
        // serial number, zone, family, quantity, price, discount, amount, VAT, cost).
        sqlite3_stmt* lineas = c.prepara(
            "SELECT IdHis, HisAlm, HisRef, HisCan, HisPre, HisImp, HisTLin, HisMat, HisZon, HisFam, "
            "HisDto, HisIva, HisMed FROM Histo WHERE HisTip = 'P' AND HisDef = 'P' AND HisSer = 'A' "
            "AND HisPer = 'P1' AND HisDoc2 = ?1 ORDER BY HisFec, IdHis");
        sqlite3_stmt* articuloSt = c.prepara("SELECT ArtFam FROM Articulo WHERE ArtCod = ?1");
        // The rows the lines post into, each read once per order (the posted columns) and
        // written back once by its row id when the order's lines are in.
        sqlite3_stmt* stock = c.prepara(
            "SELECT rowid, AlmSPenR, AlmSAct, AlmPreM, AlmUE3, AlmPE3, AlmSer, AlmIva FROM Almacen "
            "WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* reescribe = c.prepara(
            "UPDATE Histo SET HisFec = 45366, HisTMov = 'EP', HisDoc1 = ?1, HisTex = '', HisEst = 'A', "
            "HisDef = 'A', HisLin = 'ALB', HisDoc3 = '      ', HisMed = ?2, HisAct = ?3, HisDoc2 = ?1 "
            "WHERE IdHis = ?4");
        sqlite3_stmt* entrada = c.prepara(
            "UPDATE Almacen SET AlmSPenR = ?1, AlmSAct = ?2, AlmPreM = ?3, AlmUE3 = ?4, AlmPE3 = ?5, "
            "AlmPreU = ?6 WHERE rowid = ?7");
        sqlite3_stmt* leeProveedor = c.prepara("SELECT rowid, ProVen3 FROM Prove WHERE ProCod = 'P1'");
        sqlite3_stmt* proveedor = c.prepara("UPDATE Prove SET ProVen3 = ?1 WHERE rowid = ?2");
        sqlite3_stmt* altaCab = c.prepara(
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabFac, CabPer, CabSer, CabNum, CabFec, "
            "CabPre, CabSPed, CabTex, CabCon, CabAge, CabTar, CabPag, CabDEsp, CabDto2, CabPor, "
            "CabGas, CabKil, CabEnt, CabEnv, CabFis, CabTot, CabBul, CabISP, CabBlo, CabIva, CabRet) "
            "VALUES ('P', 'A', 'A', '      ', 'P1', 'A', ?1, 45366, 45366, '', '', '', '', '', '', "
            "0, 0, 0, 0, 0, 0, '', '', ?2, ?3, '', 0, '', '')");
        // The counter raised only when below.
        sqlite3_stmt* contador = c.prepara(
            "UPDATE Series SET SerAlbP = ?1 WHERE SerCod = 'A' AND SerAlbP < ?1");
        sqlite3_stmt* borraCab = c.prepara("DELETE FROM Cabece WHERE IdCab = ?1");
        // The note header's total from its stored lines, as ours takes it.
        sqlite3_stmt* sumaDestino = c.prepara(
            "SELECT HisImp FROM Histo WHERE HisTip = 'P' AND HisDef = 'A' AND HisSer = 'A' AND "
            "HisPer = 'P1' AND HisDoc2 = ?1");
        if (state) state->ResumeTiming();
        for (int p = 0; p < pedidos; ++p) {
            const std::string num = numero(p).toStdString();
            const std::string siguiente = numero(p + 1).toStdString();
            hecho(begin);
            texto(cabecera, 1, num);
            sqlite3_step(cabecera);
            const qint64 idCab = sqlite3_column_int64(cabecera, 0);
            const double bultos = sqlite3_column_double(cabecera, 1);
            sqlite3_reset(cabecera);
            texto(numeroTomado, 1, num);
            if (sqlite3_step(numeroTomado) != SQLITE_DONE) throw std::runtime_error("number taken");
            sqlite3_reset(numeroTomado);
            struct L {
                qint64 id;
                std::string alm, ref;
                double can, pre, imp;
                std::string tipo, matricula, zona, familia;
                double dto, iva, medio;
            };
            const auto col = [&](int i) {
                const unsigned char* t = sqlite3_column_text(lineas, i);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            std::vector<L> ls;
            texto(lineas, 1, num);
            while (sqlite3_step(lineas) == SQLITE_ROW)
                ls.push_back({sqlite3_column_int64(lineas, 0), col(1), col(2),
                              sqlite3_column_double(lineas, 3), sqlite3_column_double(lineas, 4),
                              sqlite3_column_double(lineas, 5), col(6), col(7), col(8), col(9),
                              sqlite3_column_double(lineas, 10), sqlite3_column_double(lineas, 11),
                              sqlite3_column_double(lineas, 12)});
            sqlite3_reset(lineas);
            double total = 0;
            struct Stock {
                qint64 id;
                double pendiente, act, medio, unidades, importe, ultimo;
            };
            std::map<std::pair<std::string, std::string>, Stock> almacenes;
            std::vector<const Stock*> orden;
            sqlite3_step(leeProveedor);
            const qint64 idProveedor = sqlite3_column_int64(leeProveedor, 0);
            double compras = sqlite3_column_double(leeProveedor, 1);
            sqlite3_reset(leeProveedor);
            for (const L& l : ls) {
                // Serial numbers would be ticked; this company's lines carry none.
                if (l.tipo != "1" || !l.matricula.empty()) throw std::runtime_error("not an article line");
                texto(articuloSt, 1, l.ref);
                hecho(articuloSt);
                auto a = almacenes.find({l.alm, l.ref});
                if (a == almacenes.end()) {
                    texto(stock, 1, l.alm);
                    texto(stock, 2, l.ref);
                    if (sqlite3_step(stock) != SQLITE_ROW) throw std::runtime_error("no stock row");
                    a = almacenes
                            .emplace(std::pair{l.alm, l.ref},
                                     Stock{sqlite3_column_int64(stock, 0), sqlite3_column_double(stock, 1),
                                           sqlite3_column_double(stock, 2), sqlite3_column_double(stock, 3),
                                           sqlite3_column_double(stock, 4), sqlite3_column_double(stock, 5), 0})
                            .first;
                    sqlite3_reset(stock);
                    orden.push_back(&a->second);
                }
                Stock& st = a->second;
                st.pendiente -= l.can; // the pending receipt taken back
                texto(reescribe, 1, num);
                sqlite3_bind_double(reescribe, 2, st.medio);
                sqlite3_bind_double(reescribe, 3, st.act);
                sqlite3_bind_int64(reescribe, 4, l.id);
                hecho(reescribe);
                // The entry: the average cost (to the price's decimals) from the stock before it.
                st.medio = std::round((st.act * st.medio + l.imp) / (st.act + l.can) * 100) / 100;
                st.act += l.can;
                st.unidades += l.can;
                st.importe += l.imp;
                st.ultimo = l.pre;
                compras += l.imp;
            }
            for (const Stock* st : orden) {
                sqlite3_bind_double(entrada, 1, st->pendiente);
                sqlite3_bind_double(entrada, 2, st->act);
                sqlite3_bind_double(entrada, 3, st->medio);
                sqlite3_bind_double(entrada, 4, st->unidades);
                sqlite3_bind_double(entrada, 5, st->importe);
                sqlite3_bind_double(entrada, 6, st->ultimo);
                sqlite3_bind_int64(entrada, 7, st->id);
                hecho(entrada);
            }
            sqlite3_bind_double(proveedor, 1, compras);
            sqlite3_bind_int64(proveedor, 2, idProveedor);
            hecho(proveedor);
            texto(sumaDestino, 1, num);
            total = 0;
            while (sqlite3_step(sumaDestino) == SQLITE_ROW)
                total += sqlite3_column_double(sumaDestino, 0);
            sqlite3_reset(sumaDestino);
            total = std::round(total * 100) / 100;
            texto(altaCab, 1, num);
            sqlite3_bind_double(altaCab, 2, total);
            sqlite3_bind_double(altaCab, 3, bultos);
            hecho(altaCab);
            texto(contador, 1, siguiente);
            hecho(contador);
            sqlite3_bind_int64(borraCab, 1, idCab);
            hecho(borraCab);
            hecho(commit);
        }
        if (state) state->PauseTiming();
        if (state) traza.vuelca();
        for (sqlite3_stmt* st : {begin, commit, cabecera, numeroTomado, lineas, articuloSt, stock,
                                 reescribe, entrada, leeProveedor, proveedor, altaCab,
                                 contador, borraCab, sumaDestino})
            sqlite3_finalize(st);
        sqlite3_close(c.db);
    }
}

void BM_SqliteCrudoRecepcion(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        {
            EmpresaMotor e(ruta);
            preparaEmpresa(e);
        }
        recepcionCruda(ruta, kPedidos, &state);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPedidos);
}

// Both sides first on a few orders: they must leave the same rows in every table.
bool mismasFilas() {
    constexpr int n = 3;
    QTemporaryDir dir;
    const QString ruta = dir.filePath("crudo.db");
    {
        EmpresaMotor e(ruta);
        preparaEmpresa(e);
    }
    recepcionCruda(ruta, n, nullptr);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    auto empresa = std::make_unique<EmpresaMotor>();
    preparaEmpresa(*empresa);
    for (int p = 0; p < n; ++p) recibe(p);
    vb::setMsgBoxHandler({});
    db::sesion().dbEmpresa.close(); // as cierraEmpresa, its folder kept for the comparison
    const std::string d = crudo::tablasDistintas(empresa->ruta(), ruta);
    if (!d.empty()) std::fprintf(stderr, "the raw side leaves other rows than ours:\n%s", d.c_str());
    return d.empty();
}

} // namespace

BENCHMARK(BM_RecibePedido)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCrudoRecepcion)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The engine's status notices beep through the widgets' application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!mismasFilas()) return 1;
    bench::razon("receiving 1,000 supplier orders of 10 lines whole", "BM_RecibePedido",
                 "BM_SqliteCrudoRecepcion");
    return bench::ejecuta(argc, argv);
}
