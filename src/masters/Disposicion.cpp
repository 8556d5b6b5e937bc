/*
 * Small builders over the forms helpers that keep captions, field rows and text boxes alike across
 * the master windows.
 */
#include "masters/Disposicion.h"

#include "platform/forms/Controles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace masters {

QLabel* etiquetaDe(const QString& texto) { return forms::label(QString(), texto); }

void fila(QGridLayout* g, int r, const QString& caption, std::initializer_list<QWidget*> ws, int span) {
    g->addWidget(etiquetaDe(caption), r, 0);
    auto* h = new QHBoxLayout;
    h->setSpacing(2);
    for (QWidget* w : ws) h->addWidget(w);
    // Takes up the spare width, so the widgets stay packed to the left.
    h->addStretch();
    g->addLayout(h, r, 1, 1, span);
}

QLineEdit* caja(const QString& nombre, int limite, int ancho, const QString& tag) {
    QLineEdit* e = forms::textBox(nombre, limite, tag);
    const int n = ancho > 0 ? ancho : qMin(limite, 40);
    // Three quarters of a "W" per character plus 12 pixels: a 12-pixel "W" and 30 characters give
    // 282. At least two characters are counted.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('W')) * qMax(n, 2) * 3 / 4 + 12);
    if (ancho > 0) e->setMaximumWidth(e->minimumWidth());
    return e;
}

QToolButton* lupa(const QString& nombre, const QString& tooltip) {
    return forms::pictureButton(nombre, tooltip, forms::iconoPara(QStringLiteral("Buscar"), tooltip));
}

}  // namespace masters
