// Look-up pop-ups on a company with 10,000 customers and 20,000 articles: the time from asking
// for the pop-up to its first page on screen (the window built, the rows counted, the first
// page read and painted), against raw SQLite statements doing the same count and first page,
// shown in a plain Qt dialog with a search box and a table view (built, painted and closed).
// The target is a first page in under 200 ms.
#include <benchmark/benchmark.h>

#include "db/Sesion.h"
#include "platform/db/Collation.h"
#include "platform/db/Internal.h"
#include "platform/forms/Rejilla.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/VentanasConsulta.h"
#include "support/BaseConsultas.h"

#include "Ratio.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

BaseConsultas* g_base = nullptr;

// Opens the pop-up non-modally (a modal one would wait for the user), paints its first page and
// closes it.
template <class Ventana>
void abreYCierra(benchmark::State& state) {
    for (auto _ : state) {
        auto* v = new Ventana;
        v->mostrar();
        forms::Rejilla* r = v->template findChild<forms::Rejilla*>();
        v->grab();  // paints the visible rows
        benchmark::DoNotOptimize(r ? r->numeroFilas() : 0);
        state.counters["filas"] = r ? r->numeroFilas() : 0;
        v->descargar();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetLabel("ms per pop-up");
}

void prepara(const QString& tabla, const QString& codigo, const QString& nombre,
             const QString& texto, bool porCodigo) {
    shell::EstadoConsulta& st = shell::estadoConsulta();
    st.TablaConsulta = tabla;
    st.CampoCodigoConsulta = codigo;
    st.CampoNombreConsulta = nombre;
    st.TextoConsulta = texto;
    st.ConsultaPorCodigo = porCodigo;
}

void BM_F6_Clientes_GAR(benchmark::State& state) {
    prepara("Clientes", "CliCod", "CliNom", "GAR", false);
    abreYCierra<shell::FQueryF6>(state);
}

void BM_F6_Clientes_Todos(benchmark::State& state) {
    prepara("Clientes", "CliCod", "CliNom", "", false);
    abreYCierra<shell::FQueryF6>(state);
}

void BM_F11_Clientes_NEZ(benchmark::State& state) {
    prepara("Clientes", "CliCod", "CliNom", "NEZ", false);
    abreYCierra<shell::FQueryF11>(state);
}

void BM_F6_Articulos_Todos(benchmark::State& state) {
    prepara("Articulo", "ArtCod", "ArtNom", "", false);
    abreYCierra<shell::FQueryF6>(state);
}

void BM_F7_Articulos_Codigo(benchmark::State& state) {
    prepara("Articulo", "ArtCod", "ArtNom", "A01", true);
    abreYCierra<shell::FQueryF6>(state);
}

void BM_F11_Articulos_TORNI(benchmark::State& state) {
    prepara("Articulo", "ArtCod", "ArtNom", "TORNI", false);
    abreYCierra<shell::FQueryF11>(state);
}

void BM_F11Alm_Articulos_Almacen(benchmark::State& state) {
    shell::estadoConsulta().TextoConsulta = "01";
    shell::estadoConsulta().ArticuloConsulta = "";
    abreYCierra<shell::FQueryF11Alm>(state);
}

void BM_F12_Stock_Almacen(benchmark::State& state) {
    shell::estadoConsulta().TextoConsulta = "01";
    shell::estadoConsulta().ArticuloConsulta = "A0";
    abreYCierra<shell::FQueryF12>(state);
}

// The first page shown in Qt's own widgets: a dialog with a search box and a table view over
// the rows read, for the raw side (the pop-up's own window is the layers' side).
class PaginaCruda : public QAbstractTableModel {
public:
    std::vector<std::pair<QString, QString>> filas;
    int rowCount(const QModelIndex& = {}) const override { return int(filas.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& i, int rol) const override {
        if (rol != Qt::DisplayRole) return {};
        const auto& f = filas[size_t(i.row())];
        return i.column() == 0 ? f.first : f.second;
    }
    QVariant headerData(int s, Qt::Orientation o, int rol) const override {
        if (rol != Qt::DisplayRole || o != Qt::Horizontal) return {};
        return s == 0 ? QStringLiteral("Código") : QStringLiteral("Nombre");
    }
};

// The same count and first page by raw statements, with the layer's collation and its accent-
// and ñ-aware LIKE registered on the raw handle (SQLite's own LIKE would match differently and
// the ratio would not measure the layer), then shown in a plain Qt window: a dialog with a
// search box and a table view, built, painted and closed, as the pop-up is.
void crudo(benchmark::State& state, const char* cuenta, const char* pagina, const char* patron) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db::sesion().RutaBaseEmpresa.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    dao::detail::registerFunctions(h);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, cuenta, -1, &st, nullptr);
        sqlite3_bind_text(st, 1, patron, -1, SQLITE_STATIC);
        sqlite3_step(st);
        const int total = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        PaginaCruda modelo;
        sqlite3_prepare_v2(h, pagina, -1, &st, nullptr);
        sqlite3_bind_text(st, 1, patron, -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            modelo.filas.emplace_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0)),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1)));
        sqlite3_finalize(st);
        auto* v = new QDialog;
        auto* caja = new QVBoxLayout(v);
        caja->addWidget(new QLineEdit(QString::fromUtf8(patron), v));
        auto* tabla = new QTableView(v);
        tabla->setModel(&modelo);
        caja->addWidget(tabla);
        caja->addWidget(new QLabel(QString::number(total), v));
        v->resize(640, 480);
        v->show();
        v->grab();  // paints the visible rows
        state.counters["filas"] = double(modelo.filas.size());
        delete v;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    sqlite3_close(h);
}

void BM_Crudo_Clientes_GAR(benchmark::State& state) {
    crudo(state, "SELECT COUNT(*) FROM Clientes WHERE CliNom LIKE ?",
          "SELECT CliCod, CliNom FROM Clientes WHERE CliNom LIKE ? ORDER BY CliNom COLLATE GENERAL "
          "LIMIT 200",
          "GAR*");
}

void BM_Crudo_Articulos_TORNI(benchmark::State& state) {
    crudo(state, "SELECT COUNT(*) FROM Articulo WHERE ArtNom LIKE ?",
          "SELECT ArtCod, ArtNom FROM Articulo WHERE ArtNom LIKE ? ORDER BY ArtNom COLLATE GENERAL "
          "LIMIT 200",
          "*TORNI*");
}

}  // namespace

BENCHMARK(BM_F6_Clientes_GAR)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_F6_Clientes_Todos)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_F11_Clientes_NEZ)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_F6_Articulos_Todos)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_F7_Articulos_Codigo)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_F11_Articulos_TORNI)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_F11Alm_Articulos_Almacen)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_F12_Stock_Almacen)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Crudo_Clientes_GAR)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Crudo_Articulos_TORNI)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto base = std::make_unique<BaseConsultas>();
    base->clientes(10000);
    base->articulos(20000);
    g_base = base.get();
    shell::instalaComportamientoFormularios();
    bench::razon("ventana de consulta, primera página, F6 clientes (10.000)", "BM_F6_Clientes_GAR",
                 "BM_Crudo_Clientes_GAR");
    bench::razon("ventana de consulta, primera página, F11 artículos (20.000)",
                 "BM_F11_Articulos_TORNI", "BM_Crudo_Articulos_TORNI");
    return bench::ejecuta(argc, argv);
}
