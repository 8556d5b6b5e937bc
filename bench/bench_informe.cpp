// A 50,000-row listing with two group levels (warehouse, article) and totals, laid out and
// written to PDF, next to the bare SQL query that reads the same rows with raw SQLite.
// INFORME_BENCH_ROWS sets the number of movements (default 50000).

#include "support/ListadoMovimientos.h"

#include "db/Catalogo.h"
#include "platform/db/Dao.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"

#include "CrudoSqlite.h"
#include "Ratio.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

namespace {

int rowCount()
{
    const char* env = std::getenv("INFORME_BENCH_ROWS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 50000;
}

const char* kListado = kListadoMovimientos;

dao::TableDef histoDef()
{
    const db::DefTabla* t = db::tablaEmpresa(QStringLiteral("Histo"));
    dao::TableDef d(t->nombre);
    for (const auto& c : t->campos) {
        dao::FieldDef f;
        f.name = c.nombre;
        switch (c.tipo) {
        case db::TipoCampo::Texto: f.type = dao::FieldType::Text; f.size = c.tam; break;
        case db::TipoCampo::Contador: f.type = dao::FieldType::Long; f.autoIncrement = true; break;
        case db::TipoCampo::Fecha: f.type = dao::FieldType::Date; break;
        case db::TipoCampo::SiNo: f.type = dao::FieldType::Boolean; break;
        default: f.type = dao::FieldType::Double; break;
        }
        d.field(f);
    }
    for (const auto& i : t->indices)
        d.index(dao::IndexDef(i.nombre, i.campos, i.unico, i.primario));
    return d;
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    dao::Database db;
    report::Definition def;
    report::Query query;
    sqlite3* raw = nullptr;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("gesvornw.mdb"));
        db = dao::Database::create(path);
        db.createTable(histoDef());
        dao::Transaction t(db);
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                       "INSERT INTO Histo (HisTip, HisDef, HisAlm, HisRef, HisFec, HisDoc2, HisPer, "
                       "HisDes, HisCan, HisImp) SELECT 'C', 'A', printf('%02d', i % 5), "
                       "printf('ART%04d', (i / 5) % 200), 45658 + (i % 365), printf('%6d', i % 9000), "
                       "printf('C%04d', i % 700), 'Artículo de prueba número ' || (i % 200), "
                       "1 + i % 17, (1 + i % 17) * 3.25 FROM c"),
                   {rowCount() - 1});
        t.commit();
        def = report::parseDefinition(kListado, QStringLiteral("Movimientos.rpt"));
        report::DaoDataSource src(db);
        query = report::buildQuery(def, src, {});
        raw = crudo::abreConOrden(path, SQLITE_OPEN_READONLY);
    }
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Resident size figures of the process in kB: "VmHWM:" (peak) or "VmRSS:" (now).
qint64 residenteKb(const char* campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(campo))
            return line.mid(int(qstrlen(campo))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void BM_ConsultaSql(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray sql = f.query.sql.toUtf8();
    for (auto _ : state)
        state.counters["filas"] = crudo::leeFilas(f.raw, sql);
}

// The page model alone (query through the database layer, grouping, totals, layout).
void BM_InformePaginas(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        const report::Document doc = report::runReport(f.def, src, {});
        state.counters["paginas"] = double(doc.pages.size());
    }
}

// The whole listing to a PDF file.
void BM_InformePdf(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString pdf = f.dir.filePath(QStringLiteral("listado.pdf"));
    // The peak resident size counts from here: the fixture's own rows are not the listing's.
    const qint64 antes = residenteKb("VmRSS:");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        const report::Document doc = report::runReport(f.def, src, {});
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
    // How far the listing took the resident size above where it started.
    state.counters["crecidoMB"] = double(residenteKb("VmHWM:") - antes) / 1024;
}

// The same laid-out text, written with Qt's PDF writer alone: the rows read with raw SQLite,
// then every text at its place (positions worked out beforehand) and every rule, one
// drawText / drawLine each, on a 600 dpi QPdfWriter like ours.
struct TextoColocado {
    QPointF en;
    int fuente;
    QString texto;
};
struct Regla {
    QLineF linea;
    double grosor;
};
struct PaginaColocada {
    std::vector<TextoColocado> textos;
    std::vector<Regla> reglas;
};

struct Colocado {
    std::vector<QFont> fuentes;
    std::vector<PaginaColocada> paginas;
};

const Colocado& colocado()
{
    static const Colocado c = [] {
        Fixture& f = fixture();
        Colocado out;
        QTemporaryFile tmp;
        tmp.open();
        QPdfWriter medida(tmp.fileName());
        medida.setResolution(600);
        const double k = 600 / 25.4;
        report::DaoDataSource src(f.db);
        const report::Document doc = report::runReport(f.def, src, {});
        QHash<QString, int> indice;
        for (const report::Page& p : doc.pages) {
            PaginaColocada pc;
            for (const report::PageElement& e : p.elements) {
                const QRectF r(e.rect.x() * k, e.rect.y() * k, e.rect.width() * k, e.rect.height() * k);
                if (e.kind == report::PageElement::Kind::Line) {
                    pc.reglas.push_back({QLineF(r.topLeft(), r.bottomRight()), e.lineWidth * k});
                    continue;
                }
                if (e.kind != report::PageElement::Kind::Text)
                    continue;
                const QString clave = e.font.family + QString::number(e.font.size) + (e.font.bold ? u'b' : u'n');
                if (!indice.contains(clave)) {
                    QFont font(e.font.family);
                    font.setPointSizeF(e.font.size);
                    font.setBold(e.font.bold);
                    font.setItalic(e.font.italic);
                    indice.insert(clave, int(out.fuentes.size()));
                    out.fuentes.push_back(font);
                }
                const int fi = indice.value(clave);
                const QFontMetricsF fm(out.fuentes[size_t(fi)], &medida);
                const double w = fm.horizontalAdvance(e.text);
                double x = r.left();
                if (e.align & Qt::AlignRight)
                    x = r.right() - w;
                else if (e.align & Qt::AlignHCenter)
                    x = r.left() + (r.width() - w) / 2;
                const double y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
                pc.textos.push_back({QPointF(x, y), fi, e.text});
            }
            out.paginas.push_back(std::move(pc));
        }
        return out;
    }();
    return c;
}

void BM_QtPdfSolo(benchmark::State& state)
{
    Fixture& f = fixture();
    const Colocado& c = colocado();
    const QByteArray sql = f.query.sql.toUtf8();
    const QString pdf = f.dir.filePath(QStringLiteral("qt.pdf"));
    for (auto _ : state) {
        crudo::leeFilas(f.raw, sql);
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(f.def.pageSize, QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter p(&writer);
        for (size_t i = 0; i < c.paginas.size(); ++i) {
            if (i > 0)
                writer.newPage();
            int actual = -1;
            for (const Regla& r : c.paginas[i].reglas) {
                p.setPen(QPen(Qt::black, r.grosor));
                p.drawLine(r.linea);
            }
            p.setPen(Qt::black);
            for (const TextoColocado& t : c.paginas[i].textos) {
                if (t.fuente != actual) {
                    p.setFont(c.fuentes[size_t(t.fuente)]);
                    actual = t.fuente;
                }
                p.drawText(t.en, t.texto);
            }
        }
        p.end();
        state.counters["paginas"] = double(c.paginas.size());
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
}

BENCHMARK(BM_ConsultaSql)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_InformePaginas)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_InformePdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(rowCount() > 100000 ? 1 : 5);
BENCHMARK(BM_QtPdfSolo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(rowCount() > 100000 ? 1 : 5);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // fonts for the layout and the PDF
    bench::razon("listado de " + std::to_string(rowCount()) + " filas, dos grupos, a PDF",
                 "BM_InformePdf", "BM_QtPdfSolo");
    return bench::ejecuta(argc, argv);
}
