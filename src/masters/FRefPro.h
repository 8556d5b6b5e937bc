#pragma once
// Supplier references: for one supplier, each article's reference and the purchase conditions
// last agreed (gross price, discount, net price, units), in a grid over RefPro. The net price
// is worked out by the window and stored unrounded.

#include "masters/MaestroBase.h"

namespace forms {
class Rejilla;
}

namespace masters {

// Gross less its discount; the gross itself with no discount. Not rounded.
double PrecioNeto(double bruto, double descuento);

class FRefPro : public MaestroBase {
    Q_OBJECT
public:
    FRefPro();
    static DefinicionMaestro definicion();
    forms::Rejilla* rejilla() const { return m_rejilla; }

protected:
    void botonPropio(int posicion) override;

private:
    void entraProveedor(forms::Evento& e);
    void cargaFilas(const QString& codigo);
    void antesDeCelda(forms::Evento& e);
    void despuesDeCelda(forms::Evento& e);
    bool existePar(const QString& articulo) const;
    void saleDeRejilla();

    QString m_codigo;
    forms::Rejilla* m_rejilla = nullptr;
};

}  // namespace masters
