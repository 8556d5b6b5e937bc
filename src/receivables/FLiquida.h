#pragma once
// FLiquida: "Gestión de Liquidaciones de Agentes". An agent's settlement rows up to a date,
// the tick "Liquidar" stored in the row at once, the settlement printed on a "*.liq" model, and
// the settling of the rows that print selected when the print frame is left.

#include <QList>

#include "platform/forms/FormBase.h"

namespace forms {
class Rejilla;
}

namespace receivables {

// The agent's ticked settlement rows (the ones a print of the agent selects), by IdLiq.
QList<qint64> LiquidacionesMarcadas(const QString& agente);

// Settles the rows `ids` still ticked: the tick cleared and a pending row "L"; rows of other
// agents, and rows ticked after the print, are left alone. One transaction. Returns the rows
// settled or un-ticked.
int LiquidaSeleccionados(const QList<qint64>& ids);

class FLiquida : public forms::DialogBase {
    Q_OBJECT
public:
    FLiquida();
    forms::Rejilla* rejilla() const { return m_rejilla; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void agenteIntro(int tecla);
    void lista();
    void muestraCliente();
    void imprime();
    void liquida();
    void saleRejilla();

    forms::Rejilla* m_rejilla = nullptr;
    QList<qint64> m_impresas;  // the rows the last print selected
    bool m_impreso = false;
};

} // namespace receivables
