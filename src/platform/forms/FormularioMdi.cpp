#include "platform/forms/FormularioMdi.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace forms {

namespace {
QPointer<FormularioMdi> g_principal;

void recorre(const QList<QAction*>& acciones, QList<QAction*>& r) {
    for (QAction* a : acciones) {
        r.append(a);
        if (a->menu()) recorre(a->menu()->actions(), r);
    }
}
}  // namespace

FormularioMdi::FormularioMdi(const QString& nombre, QWidget* parent) : FormBase(nombre, parent) {
    g_principal = this;
    setTeclasComunes(false);  // the principal window moves no focus on Enter and arrows
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_menu = new QMenuBar(this);
    lay->setMenuBar(m_menu);
    m_superior = new QVBoxLayout;
    m_superior->setSpacing(0);
    lay->addLayout(m_superior);
    m_area = new QMdiArea(this);
    m_area->setObjectName("qt_areaHijas");
    m_area->setBackground(QColor(0x80, 0x80, 0x80));
    lay->addWidget(m_area, 1);
    m_inferior = new QVBoxLayout;
    m_inferior->setSpacing(0);
    lay->addLayout(m_inferior);
    connect(m_area, &QMdiArea::subWindowActivated, this, &FormularioMdi::hijaActivada);

    // The desktop's keys for a multiple-document window: Ctrl+F4 closes the active child (its
    // unload may refuse), F10 takes the keyboard to the menu bar.
    auto* cierra = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    cierra->setContext(Qt::WindowShortcut);
    // The child frames' own close entry may claim the same keys on some desktops: either way
    // the active child closes through its unload.
    const auto cierraActiva = [this] {
        if (FormBase* f = hijaActiva()) f->close();
    };
    connect(cierra, &QShortcut::activated, this, cierraActiva);
    connect(cierra, &QShortcut::activatedAmbiguously, this, cierraActiva);
    auto* menu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menu->setContext(Qt::WindowShortcut);
    connect(menu, &QShortcut::activated, this, [this] {
        for (QAction* a : m_menu->actions()) {
            if (!a->isVisible() || !a->isEnabled()) continue;
            m_menu->setFocus(Qt::ShortcutFocusReason);
            m_menu->setActiveAction(a);
            return;
        }
    });
}

FormularioMdi::~FormularioMdi() {
    // The children go while this window is whole. Left to the widget tree, they would go after
    // this class's part is destroyed, without their unload, and the child area's activation
    // signal would still reach hijaActivada on the remains (it released the child's guard a
    // second time: a heap corruption).
    cierraHijas();
    m_cerrandoHijas = true;
    const auto marcos = m_area->viewport()->findChildren<QMdiSubWindow*>(Qt::FindDirectChildrenOnly);
    for (QMdiSubWindow* s : marcos) {
        QPointer<QMdiSubWindow> marco(s);
        delete marco.data();  // also those closed earlier and still waiting for deletion
    }
    disconnect(m_area, nullptr, this, nullptr);
    if (g_principal == this) g_principal = nullptr;
}

void FormularioMdi::closeEvent(QCloseEvent* ev) {
    FormBase::closeEvent(ev);
    if (ev->isAccepted()) cierraHijas();
}

void FormularioMdi::cierraHijas() {
    if (m_cerrandoHijas) return;
    m_cerrandoHijas = true;
    // First every child unloads, while all of them are still there. An unload may open or
    // close other windows, so the list is read again until every child has unloaded.
    for (int vuelta = 0; vuelta < 100; ++vuelta) {
        QList<QPointer<FormBase>> pendientes;
        for (FormBase* f : hijas())
            if (!f->m_descargado) pendientes.append(f);
        if (pendientes.isEmpty()) break;
        for (const QPointer<FormBase>& f : pendientes)
            if (f) f->completaDescarga(false);
    }
    // Then the frames close, each with its window.
    const QList<QMdiSubWindow*> subs = m_area->subWindowList();
    for (QMdiSubWindow* s : subs) {
        QPointer<QMdiSubWindow> sub(s);
        if (sub && !sub->close() && sub) sub->deleteLater();
    }
    m_activa = nullptr;
    m_cerrandoHijas = false;
}

FormularioMdi* FormularioMdi::principal() { return g_principal.data(); }

void FormularioMdi::agregaBarraSuperior(QWidget* barra) { m_superior->addWidget(barra); }
void FormularioMdi::agregaBarraInferior(QWidget* barra) { m_inferior->addWidget(barra); }

QList<QAction*> FormularioMdi::entradasMenu() const {
    QList<QAction*> r;
    recorre(m_menu->actions(), r);
    return r;
}

QAction* FormularioMdi::entradaMenu(const QString& nombre) const {
    for (QAction* a : entradasMenu())
        if (a->objectName().compare(nombre, Qt::CaseInsensitive) == 0) return a;
    return nullptr;
}

void FormularioMdi::agregaHija(FormBase* hija) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(hija->parentWidget())) {
        sub->show();
        m_area->setActiveSubWindow(sub);
        return;
    }
    QMdiSubWindow* sub = m_area->addSubWindow(hija);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    hija->show();
    sub->show();
    m_area->setActiveSubWindow(sub);
}

QList<FormBase*> FormularioMdi::hijas() const {
    QList<FormBase*> r;
    for (QMdiSubWindow* s : m_area->subWindowList())
        if (auto* f = qobject_cast<FormBase*>(s->widget())) r.append(f);
    return r;
}

FormBase* FormularioMdi::hijaActiva() const {
    QMdiSubWindow* s = m_area->activeSubWindow();
    return s ? qobject_cast<FormBase*>(s->widget()) : nullptr;
}

QPoint FormularioMdi::origenAreaHijas() const {
    const QPoint areaGlobal = m_area->mapToGlobal(QPoint(0, 0));
    return areaGlobal - frameGeometry().topLeft();
}

void FormularioMdi::hijaActivada(QMdiSubWindow* sub) {
    FormBase* nueva = sub ? qobject_cast<FormBase*>(sub->widget()) : nullptr;
    if (m_cerrandoHijas) nueva = nullptr;  // no child becomes active while they all go
    if (nueva == m_activa) return;
    if (m_activa) m_activa->notificaActivacion(false);
    m_activa = nueva;
    if (nueva) nueva->notificaActivacion(true);
}

}  // namespace forms
