#pragma once
// The regularisation of a warehouse after a physical count: its goods rows are copied into the
// work warehouse "@REGUL", the counted stock, cost and location are typed in a grid, and, once
// confirmed and signed by an operator, every difference is written with one "RA" movement.
// Supervisor only, and one count at a time in the company (the work rows are shared).

#include "stock/VentanasOperacion.h"

#include <memory>

namespace forms {
class Rejilla;
}

namespace stock {

class CerrojoConjunto;

class FInvReg : public VentanaOperacion {
    Q_OBJECT
public:
    FInvReg();
    ~FInvReg() override;

    // Builds the work rows of the warehouse box and opens the grid on them; false (with the
    // message) when the warehouse has no row.
    bool PreparaRegularizacion();
    // Applies the work rows, signed by the operator box.
    ResultadoRegularizacion ActualizaRegularizacion();
    // Re-orders the grid by its current column (when it is one that sorts).
    void OrdenaRejilla(bool descendente);
    forms::Rejilla* rejilla() const { return m_rejilla; }
    // Whether this window holds the company's count (false: another workstation counts).
    bool autorizada() const;

protected:
    void cargaVentana() override;
    void formKeyDown(forms::Evento& e) override;
    void imprime() override;

private:
    void antesDeCelda(forms::Evento& e);
    void finConteo();
    void listo();

    forms::Rejilla* m_rejilla = nullptr;
    std::unique_ptr<CerrojoConjunto> m_cerrojo;
    bool m_contando = false;
    QString m_almacen;  // the warehouse being counted
};

}  // namespace stock
