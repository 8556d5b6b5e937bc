#pragma once
// The principal window's base: a FormBase with a menu bar, toolbars above, the area that holds
// the child windows, and status bars below. Non-modal windows opened while it exists live in
// its child area; modal ones are placed relative to it.
//
// When it closes (once its own unload has accepted) or is deleted, every child still open runs
// its unload moment and ends its process first, while this window is still whole: a child's
// unload may use the principal window, its status bar and the registry.

#include "platform/forms/FormBase.h"

class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QStatusBar;
class QVBoxLayout;

namespace forms {

class FormularioMdi : public FormBase {
    Q_OBJECT
public:
    explicit FormularioMdi(const QString& nombre, QWidget* parent = nullptr);
    ~FormularioMdi() override;

    // The principal window of the program (nullptr before it exists).
    static FormularioMdi* principal();

    QMenuBar* barraMenu() const { return m_menu; }
    QMdiArea* areaHijas() const { return m_area; }
    // Bars above the child area (toolbars, in order) and below it (status bars, in order).
    void agregaBarraSuperior(QWidget* barra);
    void agregaBarraInferior(QWidget* barra);

    // A menu entry by its name (the QAction's objectName), searched through every level.
    QAction* entradaMenu(const QString& nombre) const;
    // Every menu entry, depth first, in menu order.
    QList<QAction*> entradasMenu() const;

    void agregaHija(FormBase* hija);
    QList<FormBase*> hijas() const;
    FormBase* hijaActiva() const;
    // Unloads every child window (its formUnload, the end of its process, `cerrado`) and
    // closes it with its frame, deleted once control is back in the event loop (so a child's
    // own handler may be the one that asked) or with this window. The principal window is
    // going: a child's refusal is not honoured. The exits call it before they let go of the
    // data the children use; a subclass whose own teardown the children may reach calls it
    // first thing in its destructor.
    void cierraHijas();
    // Position of the child area's corner from the window's outer corner, in pixels.
    QPoint origenAreaHijas() const;

protected:
    void closeEvent(QCloseEvent* ev) override;

private:
    void hijaActivada(QMdiSubWindow* sub);

    QMenuBar* m_menu = nullptr;
    QMdiArea* m_area = nullptr;
    QVBoxLayout* m_superior = nullptr;
    QVBoxLayout* m_inferior = nullptr;
    QPointer<FormBase> m_activa;
    bool m_cerrandoHijas = false;
};

}  // namespace forms
