#pragma once
// The stock and price listings: valued inventory (FInven), joint inventory of all warehouses
// (FInvCon), low stock (FBajomin), prices (FPrecios), detailed sales (FAlmVen), warehouse and
// service-store lists (FLisAlm, FLisServ) and tariffs (FLisTar, FLisTarE).
//
// Each window is one row of a table (its ranges, options, selection, formulas, sort and report)
// on the listing-window skeleton. Windows opened from the menu hold "LISTADOS DE ALMACEN" and
// show their report beside them; opened modally from another window (the warehouse, service,
// tariff and automatic-order windows) they register nothing and wait for their viewer.

#include "reports/ListadoRango.h"

#include <array>
#include <map>
#include <memory>

namespace stock {

class CerrojoConjunto;

inline constexpr const char* kListadosAlmacen = "LISTADOS DE ALMACEN";
inline constexpr const char* kMensajeOrdenFamilias =
    "Para ordenar el listado por Familias debe introducir valores en los rangos de pantalla.";

enum class TipoListadoAlmacen { Inven, InvCon, Bajomin, Precios, AlmVen, LisAlm, LisServ, LisTar, LisTarE };

class ListadoAlmacen : public reports::ListadoRango {
    Q_OBJECT
public:
    explicit ListadoAlmacen(TipoListadoAlmacen tipo);
    ~ListadoAlmacen() override;

    TipoListadoAlmacen tipo() const { return m_tipo; }

    // What a print of the current boxes and options hands to the viewer.
    QString formulaSeleccion() const;
    QString archivoInforme() const;
    // Sort fields 0 and 1 ("" when not set).
    std::array<QString, 2> camposOrden() const;
    // Formulas by the name the viewer gives their index.
    std::map<QString, QString> formulas() const;
    // The viewer is modal (windows opened from another window, and the low-stock listing).
    bool visorModal() const;

protected:
    void cargaVentana() override;
    void imprime() override;
    void formUnload(bool& cancelar) override;

private:
    bool porFamilias() const;
    bool alfabetico() const;

    TipoListadoAlmacen m_tipo;
    // The joint inventory's hold on its work rows between rebuild and the viewer's reading.
    std::unique_ptr<CerrojoConjunto> m_cerrojo;
};

// Registers the listings and the label windows by name, for the menu and the windows that
// open them.
void registraListados();

}  // namespace stock
