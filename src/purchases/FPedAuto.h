#pragma once
// "Gestión de Pedidos a Proveedor Automáticos": the proposal of one warehouse from its minimum
// stock, corrected in a grid, then written as one supplier order per supplier.

#include "platform/forms/FormBase.h"

namespace forms {
class Rejilla;
}

namespace purchases {

class FPedAuto : public forms::FormBase {
    Q_OBJECT

public:
    FPedAuto();

    // Stores the grid's current row: as existing (`graba`) or as a new proposal row.
    void AgregarRegistro(bool graba);

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    void almacenIntro(forms::Evento& e);
    void familiaIntro(forms::Evento& e, int indice);
    void CalculaPedidosAutomaticos();
    void antesDeCelda(forms::Evento& e);
    void despuesDeCelda(forms::Evento& e);
    void GrabarRegistro();
    void BorrarRegistro();
    void saleDeRejilla();
    void proveIntro(forms::Evento& e);
    void serieIntro(forms::Evento& e);
    void salirDelMarco();
    void GeneraPedidosAutomaticos();
    void habilitaRangos(bool si);
    void barra(int posicion);

    forms::Rejilla* m_rejilla = nullptr;
    QString m_articulo;  // article of the current grid row
};

} // namespace purchases
