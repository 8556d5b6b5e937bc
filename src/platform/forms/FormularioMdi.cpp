#include "platform/forms/FormularioMdi.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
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
}

FormularioMdi::~FormularioMdi() {
    if (g_principal == this) g_principal = nullptr;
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
    if (nueva == m_activa) return;
    if (m_activa) m_activa->notificaActivacion(false);
    m_activa = nueva;
    if (nueva) nueva->notificaActivacion(true);
}

}  // namespace forms
