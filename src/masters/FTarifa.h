#pragma once
// Tariff prices: one price per tariff and article, kept one row at a time. The tariff must be
// in the tariff names (NomTar) and the article in Articulo; unknown codes open the window where
// they are created.

#include "masters/MaestroBase.h"

namespace masters {

// What the tariff and special-price windows share: a two-part key of a code and an article,
// a toolbar whose First and Last begin from a key, and the article look-up button.
class MaestroPrecios : public MaestroBase {
    Q_OBJECT
public:
    using MaestroBase::MaestroBase;
    // The toolbar of both windows, with the listing window `listado`.
    static QList<BotonBarra> barraPrecios(const QString& listado);

protected:
    void botonPropio(int posicion) override;
    // The key First (Last) seeks at or after (before); empty: the table's first (last) row,
    // whose code then goes into the code box.
    virtual QVariantList claveExtremo(bool primero) = 0;
    // The article typed in `campo`: trimmed, upper case, an EAN made the article's code, and
    // the article window opened with it when it does not exist. True when it exists.
    bool resuelveArticulo(const QString& campo, const QString& nombre);
    // Whether a price box holds a number (0 included); otherwise `mensaje` and the focus there.
    bool numeroValido(const QString& campo);
    static bool existe(const QString& tabla, const QString& indice, const QString& cod);
    // Lays out the toolbar, the code box (`rotulo`, `ancho` characters, picture button `boton`
    // opening `ventanaBoton`), the article box and the row of number boxes `cifras`; a number
    // box sends the focus back to an empty key box.
    void montaCajas(const QString& rotulo, int ancho, const QString& boton, const QString& tooltip,
                    const QString& ventanaBoton, const QList<QWidget*>& cifras);
    // "?" in the code box opens the look-up on `indice` of `tabla` and keeps the focus; Enter
    // on an empty code keeps the focus; a code found shows its `campoNombre` in Nombre1, one
    // not found opens `ventana` (where it is created) and the focus comes back.
    void entraCodigoClave(forms::Evento& e, const QString& indice, const QString& tabla,
                          const QString& campoNombre, const QString& ventana);
    static QString nombreDe(const QString& tabla, const QString& indice, const QString& campo, const QString& cod);

private:
    void extremo(bool primero);
};

class FTarifa : public MaestroPrecios {
    Q_OBJECT
public:
    FTarifa();
    static DefinicionMaestro definicion();

protected:
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    bool puedeGrabar() override;
    QVariantList claveExtremo(bool primero) override;

private:
    void entraTarifa(forms::Evento& e);
    void entraArticulo(forms::Evento& e);
    void consultaArticulo();
    void muestraNombres();
    void buscaPar();
};

}  // namespace masters
