/*
 * Draws one focus frame for the whole application and gives Alt letters to dialog buttons that
 * lack them. instalaEstiloAplicacion sets up two objects: a proxy style, which adds the frame to
 * what the desktop's style paints, and an event filter on the application. The filter repaints
 * framed controls when the focus comes or goes, since the style draws the frame only while
 * painting, and it hands out letters when a message box or button row is shown. tieneMarco decides
 * which kinds of control the filter and muestraMarcoFoco treat as framed.
 */
#include "platform/forms/Estilo.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyleOption>

namespace forms {

namespace {

constexpr int kGrosor = 2;

// A missing option, or a highlight colour that is invalid or transparent, falls back to a fixed
// blue; the frame would otherwise not show.
QColor colorFoco(const QStyleOption* opt) {
    const QColor c = opt ? opt->palette.color(QPalette::Active, QPalette::Highlight) : QColor();
    return c.isValid() && c != Qt::transparent ? c : QColor(0x30, 0x60, 0xC0);
}

void marco(QPainter* p, const QRect& r, const QColor& color) {
    if (!r.isValid()) return;
    p->save();
    QPen pen(color, kGrosor);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->setRenderHint(QPainter::Antialiasing, false);
    // A two-pixel pen is centred on its path, so the path goes one pixel inside. For a 100 by 20
    // rectangle at the origin the stroke covers 0 to 100 and 0 to 20, and nothing is cut by the
    // control's edge.
    p->drawRect(r.adjusted(1, 1, -1, -1));
    p->restore();
}

bool tieneMarco(const QWidget* w) {
    return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

class EstiloFoco : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w) const override {
        if (pe == PE_FrameFocusRect) {
            // The current cell of a grid or list and every other focus rectangle: plain.
            marco(p, opt->rect, colorFoco(opt));
            return;
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override {
        // The base style paints first; the frame would be covered if it were drawn before.
        QProxyStyle::drawControl(ce, opt, p, w);
        if ((ce == CE_CheckBox || ce == CE_RadioButton) && w && w->hasFocus())
            marco(p, opt->rect, colorFoco(opt));
        else if (ce == CE_ShapedFrame && w && w->hasFocus() &&
                 qobject_cast<const QAbstractItemView*>(w))
            marco(p, opt->rect, colorFoco(opt));
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        if (cc == CC_ComboBox && w && w->hasFocus()) marco(p, opt->rect, colorFoco(opt));
    }

    int styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w,
                  QStyleHintReturn* r) const override {
        // Focus rectangles are drawn from the first moment, not only after a key was pressed.
        if (sh == SH_UnderlineShortcut) return 1;
        return QProxyStyle::styleHint(sh, opt, w, r);
    }
};

// The first letter of a caption that no other button of the row uses, marked with "&".
QString conLetra(const QString& texto, QSet<QChar>& usadas) {
    // With 's' already used, "Sí" becomes "S&í". When no letter or digit is free the caption comes
    // back unchanged.
    for (int i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i].toLower();
        if (!c.isLetterOrNumber() || usadas.contains(c)) continue;
        usadas.insert(c);
        QString r = texto;
        r.insert(i, QLatin1Char('&'));
        return r;
    }
    return texto;
}

QChar letraDe(const QString& texto) {
    for (int i = 0; i + 1 < texto.size(); ++i) {
        if (texto[i] != QLatin1Char('&')) continue;
        if (texto[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return texto[i + 1].toLower();
    }
    return {};
}

void daLetras(QWidget* dialogo) {
    const QList<QAbstractButton*> botones = dialogo->findChildren<QAbstractButton*>();
    // The letters that captions already have are collected first, so a new letter cannot clash
    // with a button further down the list.
    QSet<QChar> usadas;
    for (QAbstractButton* b : botones)
        if (const QChar c = letraDe(b->text()); !c.isNull()) usadas.insert(c);
    for (QAbstractButton* b : botones)
        if (qobject_cast<QPushButton*>(b) && !b->text().isEmpty() && letraDe(b->text()).isNull())
            b->setText(conLetra(b->text(), usadas));
}

class FiltroDialogos : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (qobject_cast<QMessageBox*>(w)) daLetras(w);
            else if (auto* fila = qobject_cast<QDialogButtonBox*>(w)) daLetras(fila);
        } else if ((e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) &&
                   o->isWidgetType() && tieneMarco(static_cast<QWidget*>(o))) {
            // The frame comes and goes with the focus.
            static_cast<QWidget*>(o)->update();
            // The cells are painted on the viewport, a widget of its own that update() on the view
            // does not repaint.
            if (auto* v = qobject_cast<QAbstractItemView*>(o)) v->viewport()->update();
        }
        // The filter only watches: false lets the event go on to its receiver.
        return false;
    }
};

}  // namespace

void instalaEstiloAplicacion() {
    static QPointer<QObject> filtro;
    if (filtro) return;
    // Given a name, QProxyStyle creates its own base style, apart from the one being replaced.
    if (!dynamic_cast<EstiloFoco*>(QApplication::style()))
        QApplication::setStyle(new EstiloFoco(QApplication::style()->name()));
    filtro = new FiltroDialogos(qApp);
    qApp->installEventFilter(filtro);
}

bool muestraMarcoFoco(const QWidget* w) {
    return w && w->hasFocus() && tieneMarco(w) && dynamic_cast<EstiloFoco*>(QApplication::style());
}

}  // namespace forms
