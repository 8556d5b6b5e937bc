#pragma once
// The raw side of a document to PDF: the same pages written with Qt's PDF writer alone, drawn
// the way our renderer draws them, with where each element goes worked out beforehand (outside
// the timing). Rules, boxes and images are drawn as they come; the texts of one printed line in
// one font and colour are shaped (each distinct text once per font) and sent as one glyph run;
// a wrapped text goes through QPainter::drawText with the same flags. 600 dpi, as ours.

#include "platform/report/PageModel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTemporaryFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

struct TextoColocado {
    QPointF en;  // the top-left corner of the text's layout
    QString texto;
};

// One thing to draw: a run of texts of one line (font and colour), a wrapped text, or another
// element of the page as it stands.
struct Trazo {
    enum class Tipo { Linea, Ajustado, Otro } tipo = Tipo::Otro;
    int fuente = -1;
    QColor color;
    std::vector<TextoColocado> textos;  // Linea
    QRectF caja;                        // Ajustado: where; Otro: the element's box in pixels
    int banderas = 0;
    report::PageElement elemento;       // Otro (and Ajustado's text)
};

struct PaginasColocadas {
    QSizeF tamano;  // mm
    std::vector<QFont> fuentes;
    std::vector<std::vector<Trazo>> paginas;
};

inline PaginasColocadas colocaPaginas(const report::Document& doc)
{
    PaginasColocadas out;
    out.tamano = doc.pageSize;
    QTemporaryFile tmp;
    tmp.open();
    QPdfWriter medida(tmp.fileName());
    medida.setResolution(600);
    const double k = 600 / 25.4;
    QHash<QString, int> indice;
    for (const report::Page& p : doc.pages) {
        std::vector<Trazo> trazos;
        for (const report::PageElement& e : p.elements) {
            const QRectF r(e.rect.x() * k, e.rect.y() * k, e.rect.width() * k, e.rect.height() * k);
            if (e.kind != report::PageElement::Kind::Text) {
                Trazo t;
                t.caja = r;
                t.elemento = e;
                trazos.push_back(std::move(t));
                continue;
            }
            const QString clave = e.font.family + u'|' + QString::number(e.font.size) + (e.font.bold ? u'b' : u'n')
                                  + (e.font.italic ? u'i' : u'n');
            if (!indice.contains(clave)) {
                QFont font(e.font.family);
                font.setPointSizeF(e.font.size);
                font.setBold(e.font.bold);
                font.setItalic(e.font.italic);
                font.setStyleStrategy(QFont::PreferAntialias);
                indice.insert(clave, int(out.fuentes.size()));
                out.fuentes.push_back(font);
            }
            const int fi = indice.value(clave);
            const QFontMetricsF fm(out.fuentes[size_t(fi)], &medida);
            if (e.wrap) {
                Trazo t;
                t.tipo = Trazo::Tipo::Ajustado;
                t.fuente = fi;
                t.color = e.color;
                const double desplaza = e.lineBox > 0 ? std::max(0.0, (e.lineBox * k - fm.height()) / 2) : 0;
                t.caja = r.adjusted(0, desplaza, 0, 0);
                t.banderas = int(e.align) | int(Qt::TextWordWrap) | Qt::AlignTop;
                t.elemento = e;
                trazos.push_back(std::move(t));
                continue;
            }
            QString texto = e.text;
            double w = fm.horizontalAdvance(texto);
            if (w > r.width() + 0.5) {
                texto = fm.elidedText(texto, Qt::ElideRight, r.width());
                w = fm.horizontalAdvance(texto);
            }
            double x = r.left();
            if (e.align & Qt::AlignRight)
                x = r.right() - w;
            else if (e.align & Qt::AlignHCenter)
                x = r.left() + (r.width() - w) / 2;
            const double y = r.top() + (r.height() - fm.height()) / 2;
            const bool sigue = !trazos.empty() && trazos.back().tipo == Trazo::Tipo::Linea
                               && trazos.back().fuente == fi && trazos.back().color == e.color
                               && std::abs(trazos.back().caja.top() - r.top()) < 0.01
                               && std::abs(trazos.back().caja.height() - r.height()) < 0.01;
            if (!sigue) {
                Trazo t;
                t.tipo = Trazo::Tipo::Linea;
                t.fuente = fi;
                t.color = e.color;
                t.caja = r;
                trazos.push_back(std::move(t));
            }
            trazos.back().textos.push_back({QPointF(x, y), texto});
        }
        out.paginas.push_back(std::move(trazos));
    }
    return out;
}

// Writes the placed pages to `pdf` with Qt's writer.
inline void escribePaginas(const PaginasColocadas& c, const QString& pdf)
{
    QPdfWriter writer(pdf);
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(c.tamano, QPageSize::Millimeter), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    QPainter p(&writer);
    const double k = 600 / 25.4;
    std::vector<QHash<QString, QList<QGlyphRun>>> formas(c.fuentes.size());
    const auto forma = [&](int fuente, const QString& texto) -> const QList<QGlyphRun>& {
        auto& cache = formas[size_t(fuente)];
        auto it = cache.find(texto);
        if (it != cache.end())
            return it.value();
        QTextLayout layout(texto, c.fuentes[size_t(fuente)], &writer);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        return cache.insert(texto, layout.glyphRuns()).value();
    };
    int fuenteActual = -1;
    for (size_t i = 0; i < c.paginas.size(); ++i) {
        if (i > 0)
            writer.newPage();
        for (const Trazo& t : c.paginas[i]) {
            switch (t.tipo) {
            case Trazo::Tipo::Linea: {
                p.setPen(t.color);
                // A text whose glyphs come from another face starts a new run.
                QList<quint32> glifos;
                QList<QPointF> posiciones;
                QRawFont cara;
                const auto dibuja = [&] {
                    if (glifos.isEmpty())
                        return;
                    QGlyphRun junta;
                    junta.setRawFont(cara);
                    junta.setGlyphIndexes(glifos);
                    junta.setPositions(posiciones);
                    p.drawGlyphRun(QPointF(0, 0), junta);
                    glifos.clear();
                    posiciones.clear();
                };
                for (const TextoColocado& tx : t.textos)
                    for (const QGlyphRun& run : forma(t.fuente, tx.texto)) {
                        if (!glifos.isEmpty() && run.rawFont() != cara)
                            dibuja();
                        cara = run.rawFont();
                        glifos += run.glyphIndexes();
                        for (const QPointF& pos : run.positions())
                            posiciones.push_back(pos + tx.en);
                    }
                dibuja();
                break;
            }
            case Trazo::Tipo::Ajustado:
                if (t.fuente != fuenteActual) {
                    p.setFont(c.fuentes[size_t(t.fuente)]);
                    fuenteActual = t.fuente;
                }
                p.setPen(t.color);
                p.drawText(t.caja, t.banderas, t.elemento.text);
                break;
            case Trazo::Tipo::Otro: {
                const report::PageElement& e = t.elemento;
                const QRectF& r = t.caja;
                switch (e.kind) {
                case report::PageElement::Kind::Line:
                    p.setPen(QPen(e.color, std::max(0.1, e.lineWidth) * k));
                    p.drawLine(r.topLeft(), r.bottomRight());
                    break;
                case report::PageElement::Kind::Box:
                    p.setPen(e.lineWidth > 0 ? QPen(e.color, e.lineWidth * k) : QPen(Qt::NoPen));
                    p.setBrush(e.fill.isValid() ? QBrush(e.fill) : QBrush(Qt::NoBrush));
                    p.drawRect(r);
                    p.setBrush(Qt::NoBrush);
                    break;
                case report::PageElement::Kind::Image:
                    p.drawImage(QRectF(r.topLeft(), QSizeF(e.image.size()).scaled(r.size(), Qt::KeepAspectRatio)),
                                e.image);
                    break;
                default:  // bar codes: none in the benchmarked models
                    break;
                }
                break;
            }
            }
        }
    }
    p.end();
}

}  // namespace bench
