#pragma once
// Tariff prices: one price per tariff and article, kept one row at a time. The tariff must be
// in the tariff names (NomTar) and the article in Articulo; unknown codes open the window where
// they are created.

#include "masters/MaestroBase.h"

namespace masters {

class FTarifa : public MaestroBase {
    Q_OBJECT
public:
    FTarifa();
    static DefinicionMaestro definicion();

protected:
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    bool puedeGrabar() override;
    void botonPropio(int posicion) override;

private:
    void entraTarifa(forms::Evento& e);
    void entraArticulo(forms::Evento& e);
    void consultaArticulo();
    void muestraNombres();
    void buscaPar();
    // First/last row of the tariff typed (of the table when none).
    void extremo(bool primero);
};

}  // namespace masters
