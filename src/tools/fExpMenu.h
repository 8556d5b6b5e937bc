#pragma once
// fExpMenu "Exportación de Datos Ziruduv Erazedari": a menu of the tables that can be written to
// a table file; each item opens its export window over the menu, which stays open for the next.

#include "platform/forms/FormBase.h"

class QMenuBar;

namespace tools {

class fExpMenu : public forms::DialogBase {
    Q_OBJECT
public:
    fExpMenu();
    QMenuBar* barraMenu() const { return m_barra; }
    // An item by its control name ("MaeCli" ...), as a click would choose it.
    void eligeItem(const QString& item);

protected:
    void formUnload(bool& cancelar) override;

private:
    QMenuBar* m_barra = nullptr;
};

} // namespace tools
