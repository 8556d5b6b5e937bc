#pragma once
// The zero-sales lists: the stock rows of one warehouse (FArtCero, work rows "CEROAR") or the
// customers (FCliCero, "CEROCL") without any movement in the year, listed with a tick per row,
// printed by their ranges, and deleted for good by the supervisor (the ticked rows only).

#include "analysis/ListadosMaestros.h"

#include <QStringList>

namespace forms {
class Rejilla;
}

namespace analysis {

class FListaCero : public ListadoMaestro {
    Q_OBJECT
public:
    explicit FListaCero(bool articulos);
    QString formula() const override;

    // Gathers the user's work rows of the window's kind for the ranges shown (the user's rows
    // of that kind only are replaced); the number of rows found.
    int GeneraArticulosCero();
    int GeneraClientesCero();
    // The list on the work row `idEti`; false (and the message) when it is gone.
    bool MovActual(qint64 idEti);
    // Inverts the tick of the row MovActual found.
    void CambiaPunteo();
    // Reloads the list ordered by its selected column, when that column sorts.
    void OrdenaRejilla(bool descendente);

    // Deletes the ticked rows, each in a transaction of its own with its test made again
    // inside it; returns the codes that were kept because they no longer pass the test.
    QStringList SuprimeMarcados();
    // The article and its stock rows without movement but opening ones, in every warehouse;
    // the article goes only when none of its stock rows and none of its movements is left.
    // True when the article row was deleted.
    bool SuprimeArticuloCero(const QString& articulo);

    forms::Rejilla* lista() const { return m_lista; }

protected:
    void cargaVentana() override;
    void imprime() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void reune();
    void cargaLista(const QString& orden);
    void cierraLista();
    void abreSupresion();
    void suprime();
    QString tipo() const;
    bool suprimeFilaAlmacen(const QString& almacen, const QString& articulo);

    bool m_articulos;
    forms::Rejilla* m_lista = nullptr;
    qint64 m_actual = 0;     // IdEti of the row MovActual found
    QString m_clave;         // supervisor's stored password, loaded when the deletion opens
    bool m_autorizado = false;
};

void registraListasCero();

}  // namespace analysis
