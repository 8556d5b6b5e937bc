#pragma once
// Discounts by family and amount band, in a grid over DtoFam: FDtoFam1 keeps the rows of one
// customer, FDtoFam2 those of one discount table. A row belongs to one of them, never both.

#include "masters/MaestroBase.h"

namespace forms {
class Rejilla;
}

namespace masters {

class FDtoFam : public MaestroBase {
    Q_OBJECT
public:
    // `tablas` false: FDtoFam1 (customers); true: FDtoFam2 (discount tables).
    explicit FDtoFam(bool tablas);
    static DefinicionMaestro definicion(bool tablas);

    // Shows the family of the DtoFam row with this identifier ("Movimiento suprimido por otro
    // usuario" when it is gone).
    void MovActual(qint64 id);
    forms::Rejilla* rejilla() const { return m_rejilla; }

private:
    void entraSeleccion(forms::Evento& e);
    void cargaFilas(const QString& codigo);
    void antesDeCelda(forms::Evento& e);
    void saleDeRejilla();

    bool m_tablas;
    QString m_caja, m_nombre, m_boton, m_etiquetaFamilia;
    QString m_codigo;  // the customer (table) whose rows are shown
    forms::Rejilla* m_rejilla = nullptr;
};

}  // namespace masters
