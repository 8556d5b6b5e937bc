// Template runs of 1,000 assignments of 5 article lines each, into delivery notes and into
// posted direct invoices (one transaction per document), next to the same row work issued as
// raw SQLite statements on the company database: per document the number, per line the
// article, warehouse and tax rows read, the stock check and the customer's discount (customer,
// article, special price, family bands), the line stored and posted to stock, customer, series
// and family, the header stored; for an invoice also the sales-account rows, the VAT book, the
// register's customer row, the customer's risk, the invoice counter, one receipt and its
// collection and the print row. PLANTILLAS_CABECERAS sets the number of assignments.

#include "CrudoSqlite.h"
#include "Ratio.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "sales/GeneracionPlantillas.h"
#include "support/EngineFixture.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

const int kCabeceras = [] {
    const int n = qEnvironmentVariableIntValue("PLANTILLAS_CABECERAS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 5;

void prepara(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerAlb", "     1"}, {"SerFac", "     1"},
                      {"SerRec", "     1"}, {"SerIva", "1"}, {"SerRF", "N"}});
    e.alta("Pagos", {{"PagCod", "30"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 1.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    e.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamCta", "70000001"}});
    for (int a = 0; a < kLineas; ++a) {
        const QString art = QStringLiteral("ART%1").arg(a);
        e.alta("Articulo", {{"ArtCod", art}, {"ArtIva", "21"}, {"ArtFam", "F1"}, {"ArtBul", 1.0}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", art}, {"AlmSAct", 1e9}, {"AlmSer", "N"},
                           {"AlmCon", 1}, {"AlmPreM", 2.0}});
    }
    for (int c = 0; c < 100; ++c)
        e.alta("Clientes", {{"CliCriterio", "N"}, {"CliCod", QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0'))},
                            {"CliIva", "G"}, {"CliPag", "30"}, {"CliCta", "43000000"},
                            {"CliSEPA", "CORE"}, {"CliPais", "N"}});
    for (int i = 0; i < kCabeceras; ++i)
        e.alta("PlanCab", {{"PCCod", QStringLiteral("P%1").arg(i / 100, 3, 10, QLatin1Char('0'))},
                           {"PCCli", QStringLiteral("C%1").arg(i % 100, 3, 10, QLatin1Char('0'))}});
    for (int p = 0; p < (kCabeceras + 99) / 100; ++p)
        for (int a = 0; a < kLineas; ++a)
            e.alta("PlanLin", {{"PLCod", QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0'))},
                               {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", QStringLiteral("ART%1").arg(a)},
                               {"PLDes", "LINEA"}, {"PLCan", 1.0 + a}, {"PLPre", 10.0}});
    t.commit();
}

sales::OpcionesPlantilla opciones() {
    sales::OpcionesPlantilla o;
    o.planti1 = "P000";
    o.planti2 = "P999";
    o.cliente1 = "C000";
    o.cliente2 = "C999";
    o.serie = "A";
    o.fecha = QDate(2024, 5, 10);
    return o;
}

void corre(benchmark::State& state, bool facturas) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<EmpresaMotor>();
        prepara(*e);
        state.ResumeTiming();
        const sales::ResultadoPlantillas r = facturas ? sales::GeneraFacturasPlantilla(opciones())
                                                      : sales::GeneraAlbaranesPlantilla(opciones());
        state.PauseTiming();
        if (r.documentos.size() != kCabeceras) state.SkipWithError("documents missing");
        e.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras);
    vb::setMsgBoxHandler({});
}

void BM_PlantillasAlbaranes(benchmark::State& state) { corre(state, false); }
void BM_PlantillasFacturas(benchmark::State& state) { corre(state, true); }

// ---- the same row work as raw SQLite statements --------------------------------------------

using crudo::texto;

struct Sentencias {
    crudo::Crudo c;
    std::vector<sqlite3_stmt*> todas;
    sqlite3_stmt* p(const std::string& sql) {
        todas.push_back(c.prepara(sql));
        return todas.back();
    }
    ~Sentencias() {
        for (sqlite3_stmt* s : todas) sqlite3_finalize(s);
        sqlite3_close(c.db);
    }
};

void trabajoCrudo(benchmark::State& state, bool facturas) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        {
            EmpresaMotor e(ruta);
            prepara(e);
        }
        auto s = std::make_unique<Sentencias>();
        s->c.abre(ruta);
        sqlite3_stmt* begin = s->p("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = s->p("COMMIT");
        sqlite3_stmt* cabeceras = s->p("SELECT PCCod, PCCli, PCCon FROM PlanCab ORDER BY PCCod, PCCli, IdPC");
        sqlite3_stmt* lineas = s->p("SELECT PLRef, PLCan, PLPre FROM PlanLin WHERE PLCod = ?1 ORDER BY IdPL");
        sqlite3_stmt* cliente = s->p("SELECT CliZon, CliIva, CliAge, CliTar, CliPag FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* ultimo = s->p(
            "SELECT CabNum FROM Cabece WHERE CabTip = 'C' AND CabDef = ?1 AND CabSer = 'A' ORDER BY "
            "CabNum DESC LIMIT 1");
        sqlite3_stmt* contador = s->p("SELECT SerFac FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* articulo = s->p("SELECT ArtFam, ArtIva, ArtBul FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* almacen = s->p("SELECT AlmSAct, AlmPreM FROM Almacen WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* iva = s->p("SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = '21'");
        // The rules each line goes through: the stock check and the customer's discount
        // (customer, article, special price, family bands).
        sqlite3_stmt* control = s->p(
            "SELECT AlmSer, AlmCon, AlmSAct, AlmSMin FROM Almacen WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* dtoCliente = s->p("SELECT CliDto1, CliTab FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* dtoArticulo = s->p("SELECT ArtDto, ArtFam FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* especial = s->p(
            "SELECT TarEDes FROM TarifasE WHERE TarETip = 'C' AND TarECod = ?1 AND TarERef = ?2");
        sqlite3_stmt* bandas = s->p(
            "SELECT DtoDes, DtoImp1, DtoImp2 FROM DtoFam WHERE DtoCli = ?1 AND DtoFam = 'F1'");
        sqlite3_stmt* histo = s->p(
            "INSERT INTO Histo (HisTLin, HisFam, HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, "
            "HisTMov, HisPer, HisDoc2, HisDoc3, HisSer, HisAlm, HisRef, HisDes, HisCan, HisPre, "
            "HisDto, HisImp, HisMed, HisIva) VALUES ('1', 'F1', 'C', ?1, ?2, ?3, 45422, 45422, 'SF', "
            "?4, ?5, ?6, 'A', 'A1', ?7, 'LINEA', ?8, 10, 0, ?9, 2, 21)");
        sqlite3_stmt* stock = s->p(
            "UPDATE Almacen SET AlmSAct = AlmSAct - ?1, AlmUS5 = AlmUS5 + ?1, AlmPS5 = AlmPS5 + ?2 "
            "WHERE AlmCod = 'A1' AND AlmArt = ?3");
        sqlite3_stmt* cli = s->p("UPDATE Clientes SET CliVen5 = CliVen5 + ?1, CliCos5 = CliCos5 + ?2 WHERE CliCod = ?3");
        sqlite3_stmt* ser = s->p("UPDATE Series SET SerVen5 = SerVen5 + ?1, SerCos5 = SerCos5 + ?2 WHERE SerCod = 'A'");
        sqlite3_stmt* fam = s->p("UPDATE Familias SET FamVen5 = FamVen5 + ?1, FamCos5 = FamCos5 + ?2 WHERE FamCod = 'F1'");
        sqlite3_stmt* cab = s->p(
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, "
            "CabPag, CabPre, CabBul, CabTot) VALUES ('C', ?1, ?2, ?3, ?4, 45422, 'A', ?5, '30', 45422, ?6, ?7)");
        sqlite3_stmt* serAlb = s->p("UPDATE Series SET SerAlb = ?1 WHERE SerCod = 'A'");
        sqlite3_stmt* serFac = s->p("UPDATE Series SET SerFac = ?1 WHERE SerCod = 'A'");
        sqlite3_stmt* buscaF = s->p(
            "SELECT IdFac FROM Factu WHERE FacTip = 'F' AND FacSer = 'A' AND FacCta = '70000001' AND FacNum = ?1");
        sqlite3_stmt* sumaF = s->p("UPDATE Factu SET FacBru = FacBru + ?1 WHERE IdFac = ?2");
        sqlite3_stmt* altaF = s->p(
            "INSERT INTO Factu (FacTip, FacEst, FacCta, FacCli, FacPag, FacSer, FacNum, FacFec, "
            "FacPro, FacCob, FacBru) VALUES ('F', 'Z', '70000001', ?1, 'F1', 'A', ?2, 45422, 'F', 'I', ?3)");
        sqlite3_stmt* libroIva = s->p("UPDATE Iva SET IvaBasI = IvaBasI + ?1, IvaCuoI = IvaCuoI + ?2 WHERE IvaCod = '21'");
        sqlite3_stmt* altaC = s->p(
            "INSERT INTO Factu (FacTip, FacEst, FacSer, FacNum, FacFec, FacCli, FacCta, FacPag, "
            "FacPro, FacCob, FacBru, FacBas1, FacIva1, FacCuoI1, FacNet, FacNetP) VALUES ('C', 'Z', "
            "'A', ?1, 45422, ?2, '43000000', '30', 'F', 'I', ?3, ?3, 21, ?4, ?5, ?5)");
        sqlite3_stmt* riesgo = s->p("UPDATE Clientes SET CliRie3A = CliRie3A + ?1 WHERE CliCod = ?2");
        sqlite3_stmt* serRec = s->p("SELECT SerRec FROM Series WHERE SerCod = 'A'");
        sqlite3_stmt* avanzaRec = s->p("UPDATE Series SET SerRec = ?1 WHERE SerCod = 'A'");
        sqlite3_stmt* recibo = s->p(
            "INSERT INTO Recibos (RecEst, RecCli, RecSer, RecFac, RecFec, RecVto, RecImp, RecRec) "
            "VALUES ('Z', ?1, 'A', ?2, 45422, 45452, ?3, ?4)");
        sqlite3_stmt* cobro = s->p(
            "INSERT INTO Cobros (CobCli, CobSer, CobFac, CobFec, CobNet, CobRec, CobVto, CobImp, "
            "CobBan, CobCom, CobTip, CobRem, CobEst, CobSEPA, CobMar) VALUES (?1, 'A', ?2, 45422, "
            "?3, ?4, 45452, ?3, '', 0, 'C', '..', 'I', 'CORE', 0)");
        sqlite3_stmt* aux = s->p(
            "INSERT INTO CabAux (AuxUsu, AuxTip, AuxDef, AuxSer, AuxPer, AuxNum, AuxFac, AuxFec, "
            "AuxBru, AuxBas1, AuxIva1, AuxCuo1, AuxNet) VALUES ('PRUEBAS', 'C', 'F', 'A', ?1, ?2, ?2, "
            "45422, ?3, ?3, 21, ?4, ?5)");
        if (facturas) s->c.exec("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
        state.ResumeTiming();
        std::vector<std::pair<std::string, std::string>> lista;
        while (sqlite3_step(cabeceras) == SQLITE_ROW)
            lista.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(cabeceras, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(cabeceras, 1)));
        sqlite3_reset(cabeceras);
        for (const auto& [plan, cl] : lista) {
            crudo::corre(begin);
            texto(cliente, 1, cl);
            crudo::corre(cliente);
            std::string numero;
            if (facturas) {
                const int n = int(crudo::corre(contador));
                numero = QString::number(n).rightJustified(6, ' ').toStdString();
                texto(serFac, 1, QString::number(n + 1).rightJustified(6, ' ').toStdString());
                crudo::corre(serFac);
            } else {
                texto(ultimo, 1, "A");
                const int n = int(crudo::corre(ultimo)) + 1;
                numero = QString::number(n).rightJustified(6, ' ').toStdString();
            }
            double total = 0, bultos = 0;
            texto(lineas, 1, plan);
            std::vector<std::pair<std::string, double>> ls;
            while (sqlite3_step(lineas) == SQLITE_ROW)
                ls.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(lineas, 0)),
                                sqlite3_column_double(lineas, 1));
            sqlite3_reset(lineas);
            for (const auto& [ref, can] : ls) {
                texto(articulo, 1, ref);
                crudo::corre(articulo);
                texto(almacen, 1, ref);
                crudo::corre(almacen);
                texto(control, 1, ref);
                crudo::corre(control);
                texto(dtoCliente, 1, cl);
                crudo::corre(dtoCliente);
                texto(dtoArticulo, 1, ref);
                crudo::corre(dtoArticulo);
                texto(especial, 1, cl);
                texto(especial, 2, ref);
                crudo::corre(especial);
                texto(bandas, 1, cl);
                crudo::corre(bandas);
                crudo::corre(iva);
                const double imp = can * 10;
                texto(histo, 1, facturas ? "Z" : "A");
                texto(histo, 2, facturas ? "F" : "A");
                texto(histo, 3, facturas ? "FAC" : "ALB");
                texto(histo, 4, cl);
                texto(histo, 5, numero);
                texto(histo, 6, facturas ? numero : "");
                texto(histo, 7, ref);
                sqlite3_bind_double(histo, 8, can);
                sqlite3_bind_double(histo, 9, imp);
                crudo::corre(histo);
                sqlite3_bind_double(stock, 1, can);
                sqlite3_bind_double(stock, 2, imp);
                texto(stock, 3, ref);
                crudo::corre(stock);
                for (sqlite3_stmt* acu : {cli, ser, fam}) {
                    sqlite3_bind_double(acu, 1, imp);
                    sqlite3_bind_double(acu, 2, can * 2);
                    if (acu == cli) texto(cli, 3, cl);
                    crudo::corre(acu);
                }
                total += imp;
                bultos += can;
                if (facturas) {
                    texto(buscaF, 1, numero);
                    if (const qint64 id = qint64(crudo::corre(buscaF))) {
                        sqlite3_bind_double(sumaF, 1, imp);
                        sqlite3_bind_int64(sumaF, 2, id);
                        crudo::corre(sumaF);
                    } else {
                        texto(altaF, 1, cl);
                        texto(altaF, 2, numero);
                        sqlite3_bind_double(altaF, 3, imp);
                        crudo::corre(altaF);
                    }
                    sqlite3_bind_double(libroIva, 1, imp);
                    sqlite3_bind_double(libroIva, 2, imp * 0.21);
                    crudo::corre(libroIva);
                }
            }
            texto(cab, 1, facturas ? "Z" : "A");
            texto(cab, 2, facturas ? "F" : "A");
            texto(cab, 3, cl);
            texto(cab, 4, numero);
            texto(cab, 5, facturas ? numero : "");
            sqlite3_bind_double(cab, 6, bultos);
            sqlite3_bind_double(cab, 7, total);
            crudo::corre(cab);
            if (facturas) {
                const double neto = total * 1.21;
                texto(altaC, 1, numero);
                texto(altaC, 2, cl);
                sqlite3_bind_double(altaC, 3, total);
                sqlite3_bind_double(altaC, 4, total * 0.21);
                sqlite3_bind_double(altaC, 5, neto);
                crudo::corre(altaC);
                sqlite3_bind_double(riesgo, 1, neto);
                texto(riesgo, 2, cl);
                crudo::corre(riesgo);
                const int rec = int(crudo::corre(serRec));
                texto(avanzaRec, 1, QString::number(rec + 1).rightJustified(6, ' ').toStdString());
                crudo::corre(avanzaRec);
                const std::string r = std::to_string(rec);
                texto(recibo, 1, cl);
                texto(recibo, 2, numero);
                sqlite3_bind_double(recibo, 3, neto);
                texto(recibo, 4, r);
                crudo::corre(recibo);
                texto(cobro, 1, cl);
                texto(cobro, 2, numero);
                sqlite3_bind_double(cobro, 3, neto);
                texto(cobro, 4, r);
                crudo::corre(cobro);
                texto(aux, 1, cl);
                texto(aux, 2, numero);
                sqlite3_bind_double(aux, 3, total);
                sqlite3_bind_double(aux, 4, total * 0.21);
                sqlite3_bind_double(aux, 5, neto);
                crudo::corre(aux);
            } else {
                texto(serAlb, 1, QString::fromStdString(numero).trimmed().toStdString());
                crudo::corre(serAlb);
            }
            crudo::corre(commit);
        }
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCabeceras);
}

void BM_CrudoAlbaranes(benchmark::State& state) { trabajoCrudo(state, false); }
void BM_CrudoFacturas(benchmark::State& state) { trabajoCrudo(state, true); }

} // namespace

BENCHMARK(BM_PlantillasAlbaranes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CrudoAlbaranes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlantillasFacturas)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CrudoFacturas)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("plantillas: 1.000 albaranes de 5 líneas", "BM_PlantillasAlbaranes", "BM_CrudoAlbaranes");
    bench::razon("plantillas: 1.000 facturas de 5 líneas", "BM_PlantillasFacturas", "BM_CrudoFacturas");
    return bench::ejecuta(argc, argv);
}
