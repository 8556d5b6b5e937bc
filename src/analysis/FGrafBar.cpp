/*
 * Draws twelve months of up to three series from one table row and prints that chart with its
 * yearly totals. LeeFichero takes the tag and codes from the session, finds the matching entry of
 * kLecturas, fills the title, labels and values, and ends by calling dibuja, which builds a new
 * chart for m_tipo. Choosing a kind goes through eligeTipo, which sets m_tipo and then loads the
 * row again. Printing does not query the row: documentoImpresion renders the view as it stands and
 * sums the values of the last load.
 */
#include "analysis/FGrafBar.h"

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/report/Render.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/Impresora.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace analysis {

namespace {

const char* const kMeses[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};

// The kinds of chart in list order and the chart type each sets. There is no 3D here: the 3D
// kinds draw as their 2D kind.
struct Tipo {
    const char* entrada;
    int tipo;
};
// The combo box is filled in this order and its position comes back as the index into this table,
// so the order matters: formLoad opens on position 1, the 2D bars. dibuja looks only at the
// number, not at the position.
const Tipo kTipos[] = {{"2D Area", 5},   {"2D Barra", 1}, {"2D Líneas", 3}, {"2D Circular", 14},
                       {"2D Paso", 7},   {"2D X Y Dispersión", 16}, {"3D Area", 4}, {"3D Barra", 0},
                       {"3D Líneas", 2}, {"3D Paso", 6}};

// What each tag reads: table, key field(s), name field, the 0-based position of month 0 of
// series 1 and 2 (month m at that + m), and series 3 as the position of its block or -1 for
// the difference of the first two, -2 for none.
struct Lectura {
    const char* tag;
    const char* tabla;
    const char* clave;
    const char* clave2;  // second key field of the stock rows
    const char* nombre;
    const char* etiquetas[3];
    int base1, base2, base3;
};
// The query is a SELECT *, so these numbers depend on the column order of each table. For rsCli
// the first series runs from 46 + 1 = 47 to 58 and the second from 59 to 70. rsAlm and rsAlm2 read
// the same two blocks of Almacen with sales and cost exchanged, which also turns the sign of the
// difference.
const Lectura kLecturas[] = {
    {"rsCli", "Clientes", "CliCod", nullptr, "CliNom", {"Ventas", "Coste", "Beneficio"}, 46, 58, -1},
    {"rsPro", "Prove", "ProCod", nullptr, "ProNom", {"Compras", "", ""}, 37, -2, -2},
    {"rsAge", "Agentes", "AgeCod", nullptr, "AgeNom", {"Ventas", "Comisión", "Objetivos"}, 7, 19, 55},
    {"rsZon", "Zonas", "ZonCod", nullptr, "ZonNom", {"Ventas", "Coste", "Beneficio"}, 1, 13, -1},
    {"rsFam", "Familias", "FamCod", nullptr, "FamNom", {"Ventas", "Coste", "Beneficio"}, 4, 16, -1},
    {"rsSer", "Series", "SerCod", nullptr, "SerNom", {"Ventas", "Coste", "Beneficio"}, 11, 23, -1},
    {"rsTras", "Traspo", "TrasCod", nullptr, "TrasNom", {"Pdte. Cobro", "Cobrado", ""}, 6, 18, -2},
    {"rsAlm", "Almacen", "AlmCod", "AlmArt", nullptr, {"Ventas", "Coste", "Beneficio"}, 53, 29, -1},
    {"rsAlm2", "Almacen", "AlmCod", "AlmArt", nullptr, {"Ventas", "Coste", "Beneficio"}, 29, 53, -1},
};

// The tag must match exactly, case included; null means an unknown tag, and LeeFichero then reads
// nothing.
const Lectura* lectura(const QString& tag)
{
    for (const Lectura& l : kLecturas)
        if (tag == QLatin1String(l.tag))
            return &l;
    return nullptr;
}

// A null month counts as zero, in the chart as in the differences and totals.
double numero(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

}  // namespace

FGrafBar::FGrafBar() : FormBase(QStringLiteral("FGrafBar"))
{
    setCaption(QStringLiteral("Gráficos de Barras"));
    setVentanaTwips({7290, 11265, 1500, 1200}, {7290, 11265, 2700, 2300});
    auto* v = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(forms::label(QStringLiteral("Label1"), QStringLiteral("Tipo de Gráfico")));
    m_combo = forms::comboBox(QStringLiteral("cbTipGraf"));
    for (const Tipo& t : kTipos)
        m_combo->addItem(QString::fromUtf8(t.entrada));
    fila->addWidget(m_combo);
    fila->addStretch(1);
    auto* imprimir = forms::commandButton(QStringLiteral("cmnImpGraf"), QStringLiteral("&Imprimir"));
    imprimir->setIcon(forms::iconoPara(QStringLiteral("Imprimir")));
    fila->addWidget(imprimir);
    fila->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addLayout(fila);
    m_vista = new QChartView(new QChart);
    m_vista->setObjectName(QStringLiteral("MSChart1"));
    m_vista->setRenderHint(QPainter::Antialiasing);
    m_vista->setFocusPolicy(Qt::NoFocus);
    v->addWidget(m_vista, 1);
    // activated fires when the user picks an entry, not when code sets the index, which is why
    // formLoad calls eligeTipo itself.
    connect(m_combo, &QComboBox::activated, this, [this](int i) { eligeTipo(i); });
    onClick(QStringLiteral("cmnImpGraf"), [this] { imprime(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
}

void FGrafBar::formLoad()
{
    m_combo->setCurrentText(QStringLiteral("2D Barra"));
    LeeFichero();
    m_combo->setCurrentIndex(1);
    eligeTipo(1);
}

// An index outside the table keeps the current kind, but the row is still read again and the chart
// redrawn.
void FGrafBar::eligeTipo(int entrada)
{
    if (entrada >= 0 && entrada < int(std::size(kTipos)))
        m_tipo = kTipos[entrada].tipo;
    LeeFichero();
}

void FGrafBar::LeeFichero()
{
    // Emptied before the lookup, so that an unknown tag, a code without a row or a failed query
    // does not leave the previous row's figures on the chart.
    m_etiquetas = {};
    m_valores.fill(0);
    m_titulo.clear();
    const db::Sesion& s = db::sesion();
    if (const Lectura* l = lectura(s.TipoDocumento)) {
        for (int i = 0; i < 3; ++i)
            m_etiquetas[size_t(i)] = QString::fromUtf8(l->etiquetas[i]);
        // Its own query: the window's recordsets stay where their windows left them.
        QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(QLatin1String(l->tabla), QLatin1String(l->clave));
        // The codes go in as bound values in the order of the question marks; only the table and
        // field names, which come from kLecturas, are put into the text of the query.
        QVariantList claves{s.CodigoPasado};
        if (l->clave2) {
            sql += QStringLiteral(" AND %1 = ?").arg(QLatin1String(l->clave2));
            claves << s.CodigoPasado2;
        }
        try {
            dao::Recordset rs = s.dbEmpresa.openRecordset(sql, claves, dao::RecordsetType::Snapshot);
            if (!rs.eof()) {
                m_titulo = l->nombre ? rs.value(QString::fromLatin1(l->nombre)).toString()
                                     : QStringLiteral("Almacén: ") + s.CodigoPasado + QStringLiteral("  Referencia: ")
                                           + s.CodigoPasado2;
                // The three series lie one after another in m_valores. For rsAge, March (m = 3)
                // comes from columns 10, 22 and 58 and goes to positions 2, 14 and 26.
                for (int m = 1; m <= 12; ++m) {
                    const double a = numero(rs.value(l->base1 + m));
                    const double b = l->base2 >= 0 ? numero(rs.value(l->base2 + m)) : 0.0;
                    m_valores[size_t(m - 1)] = a;
                    m_valores[size_t(12 + m - 1)] = b;
                    // The third series has its own columns, or is the first minus the second
                    // (sales 500 and cost 320 give 180), or stays at zero.
                    m_valores[size_t(24 + m - 1)] = l->base3 >= 0 ? numero(rs.value(l->base3 + m))
                                                    : l->base3 == -1 ? a - b
                                                                     : 0.0;
                }
            }
        } catch (const dao::DaoError&) {
            // A row that cannot be read leaves the chart with what it holds, without a message.
        }
    }
    // Reached in every case, so a row that was not found shows as an empty chart instead of the
    // old one.
    dibuja();
}

void FGrafBar::dibuja()
{
    auto* chart = new QChart;
    QFont fuente(QStringLiteral("Tahoma"));
    chart->legend()->setFont(fuente);
    chart->setTitleFont(fuente);
    chart->setTitle(m_titulo);
    chart->legend()->setAlignment(Qt::AlignRight);
    QStringList meses;
    for (const char* m : kMeses)
        meses << QString::fromLatin1(m);
    const int tipo = m_tipo;
    // Appends the twelve values of series i, with x counted from 0. A step puts two points per
    // month: values 10 and 20 give (0,10), (1,10), (1,20), (2,20), which a plain line series joins
    // into stairs.
    auto puntos = [this](QXYSeries* serie, int i, bool paso) {
        for (int m = 0; m < 12; ++m) {
            const double y = m_valores[size_t(i * 12 + m)];
            serie->append(m, y);
            if (paso)
                serie->append(m + 1, y);
        }
    };
    if (tipo == 14) {
        // A pie of the first series: one slice per month with something to show.
        auto* pie = new QPieSeries;
        // Months at zero or below are left out, since a slice cannot show a negative share.
        for (int m = 0; m < 12; ++m)
            if (m_valores[size_t(m)] > 0)
                pie->append(meses[m], m_valores[size_t(m)]);
        pie->setName(m_etiquetas[0]);
        chart->addSeries(pie);
    } else if (tipo == 0 || tipo == 1) {
        auto* barras = new QBarSeries;
        for (int i = 0; i < 3; ++i) {
            auto* set = new QBarSet(m_etiquetas[size_t(i)]);
            for (int m = 0; m < 12; ++m)
                *set << m_valores[size_t(i * 12 + m)];
            barras->append(set);
        }
        chart->addSeries(barras);
        auto* ejeX = new QBarCategoryAxis;
        ejeX->append(meses);
        chart->addAxis(ejeX, Qt::AlignBottom);
        barras->attachAxis(ejeX);
        auto* ejeY = new QValueAxis;
        chart->addAxis(ejeY, Qt::AlignLeft);
        barras->attachAxis(ejeY);
    } else {
        auto* ejeX = new QValueAxis;
        // Month m (from 0) spans m to m + 1 under its name: a step holds its value across it,
        // a point sits in its middle.
        const bool paso = tipo == 7 || tipo == 6;
        // Points lie at x = 0 to 11, so half a month of margin on each side gives each month the
        // same width; steps start at 0 and end at 12.
        ejeX->setRange(paso ? 0 : -0.5, paso ? 12 : 11.5);
        ejeX->setGridLineVisible(false);
        auto* ejeY = new QValueAxis;
        chart->addAxis(ejeX, Qt::AlignBottom);
        chart->addAxis(ejeY, Qt::AlignLeft);
        // Both limits start at zero, so the zero line stays in view even when the values are all
        // positive or all negative. With nothing but zeros the range becomes 0 to 1 instead of
        // having no height.
        double lo = 0, hi = 0;
        for (double v : m_valores) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        ejeY->setRange(lo, hi > lo ? hi : lo + 1);
        for (int i = 0; i < 3; ++i) {
            QAbstractSeries* serie = nullptr;
            if (tipo == 16) {
                auto* s = new QScatterSeries;
                s->setMarkerSize(8);
                puntos(s, i, false);
                serie = s;
            } else if (tipo == 5 || tipo == 4) {
                auto* arriba = new QLineSeries;
                puntos(arriba, i, false);
                // With no lower line given, the area is filled down to the x axis.
                serie = new QAreaSeries(arriba);
                static_cast<QAreaSeries*>(serie)->setOpacity(0.6);
            } else {
                auto* s = new QLineSeries;
                puntos(s, i, paso);
                serie = s;
            }
            serie->setName(m_etiquetas[size_t(i)]);
            // The series has to be in the chart, and the axes too, before attachAxis can join
            // them.
            chart->addSeries(serie);
            serie->attachAxis(ejeX);
            serie->attachAxis(ejeY);
        }
        // The months by name under their points.
        ejeX->setLabelsVisible(false);
        // This axis is attached to no series: it only writes the twelve names, while the hidden
        // value axis places the points.
        auto* nombres = new QBarCategoryAxis;
        nombres->append(meses);
        chart->addAxis(nombres, Qt::AlignBottom);
    }
    // setChart hands the old chart back to the caller, so it is deleted here, after the view has
    // let go of it; otherwise each redraw would leak one.
    QChart* anterior = m_vista->chart();
    m_vista->setChart(chart);
    delete anterior;
}

// Builds a single page measured in millimetres: title, picture, then totals. A view without size
// gives a document without pages, which imprime takes as nothing to print.
report::Document FGrafBar::documentoImpresion() const
{
    report::Document doc;
    doc.title = QStringLiteral("Gráficos de Barras");
    // The chart as a picture drawn here, at twice the screen's resolution; the clipboard is
    // not used.
    const QSize tam = m_vista->size();
    QImage imagen(tam * 2, QImage::Format_ARGB32);
    imagen.fill(Qt::white);
    {
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        m_vista->render(&p, QRectF(imagen.rect()), m_vista->viewport()->rect());
    }
    if (tam.isEmpty() || imagen.isNull())
        return doc;
    constexpr double mmPorTwip = 25.4 / 1440;
    report::Page page;
    // Adds one line of text and returns its lower edge, so the caller can place the next line
    // there. A point is 0.3528 mm and the box is 1.3 times the font size: 9 points take about 4.1
    // mm.
    auto texto = [&page](double y, const QString& t, const char* familia, double puntos, bool negrita) {
        report::PageElement e;
        e.kind = report::PageElement::Kind::Text;
        e.font.family = QString::fromLatin1(familia);
        e.font.size = puntos;
        e.font.bold = negrita;
        e.rect = QRectF(12, y, 186, puntos * 0.3528 * 1.3);
        e.text = t;
        page.elements.push_back(e);
        return e.rect.bottom();
    };
    // Verdana 14 bold: two empty lines, the title after five blanks, eight empty lines.
    const double linea14 = 14 * 0.3528 * 1.2;
    texto(2 * linea14 + 5, QStringLiteral("     ") + m_titulo, "DejaVu Sans", 14, true);
    // The chart at 500 twips from the left and 2000 from the top, at its size on screen
    // (15 twips a pixel).
    report::PageElement graf;
    graf.kind = report::PageElement::Kind::Image;
    graf.image = imagen;
    // A view 600 pixels wide becomes 9000 twips, about 159 mm; the doubled pixels of the image
    // only make it finer, not larger.
    graf.rect = QRectF(500 * mmPorTwip, 2000 * mmPorTwip, tam.width() * 15 * mmPorTwip, tam.height() * 15 * mmPorTwip);
    page.elements.push_back(graf);
    // The annual totals of the labelled series, in a fixed-pitch font.
    double y = std::max(graf.rect.bottom() + 6, (2 + 1 + 8 + 15) * linea14);
    const QString sangria(10, u' ');
    const double fin = texto(y, sangria + QStringLiteral("TOTALES ANUALES "), "DejaVu Sans Mono", 9, true);
    report::PageElement raya;
    raya.kind = report::PageElement::Kind::Line;
    // Underlines the heading alone: it starts after the 10 blanks and ends at character 26, as the
    // heading has 16 characters. Each character is taken as 0.6 of the 9 point size, about 1.9 mm.
    raya.rect = QRectF(QPointF(12 + 10 * 9 * 0.3528 * 0.6, fin - 0.4), QPointF(12 + 26 * 9 * 0.3528 * 0.6, fin - 0.4));
    page.elements.push_back(raya);
    y = fin + 8 * 0.3528 * 1.3;
    const QString formato = db::sesion().FormatoImporte;
    for (int i = 0; i < 3; ++i) {
        // A series without a label does not exist for this tag, so rsPro prints one total and
        // rsTras two.
        if (m_etiquetas[size_t(i)].isEmpty())
            continue;
        double total = 0;
        for (int m = 0; m < 12; ++m)
            total += m_valores[size_t(i * 12 + m)];
        // Padded on the left to 20 characters, after a label padded to 25, so that the amounts
        // line up at the right in the fixed-pitch font.
        const QString importe = vb::Format(total, formato).trimmed().rightJustified(20, u' ');
        y = texto(y, sangria + (QStringLiteral("Total ") + m_etiquetas[size_t(i)]).leftJustified(25, u' ') + importe,
                  "DejaVu Sans Mono", 8, true);
    }
    doc.pages.push_back(page);
    return doc;
}

// The page is built first, and an empty one ends the method without a message. A missing printer
// or a failure while printing is told to the user.
void FGrafBar::imprime()
{
    const report::Document doc = documentoImpresion();
    if (doc.pages.empty())
        return;
    if (reports::impresoraActual().isEmpty()) {
        vb::MsgBox(QStringLiteral("No hay ninguna impresora instalada."), vb::vbCritical);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(reports::impresoraActual());
    try {
        report::printDocument(doc, printer);
    } catch (const std::exception& e) {
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
    }
}

}  // namespace analysis
