#pragma once
// FVerFac ("Consulta de Facturas"): the invoices of every customer, or of one, whatever their
// state, in a list the user narrows with quick searches over its columns, sorts, ticks and
// prints with a chosen document model. The list is the user's CabPan rows (a tick is stored
// the moment it is typed); printing fills the user's CabAux rows.

#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

class QGroupBox;

namespace dao {
class Recordset;
}
class QToolButton;

namespace forms {
class BarraHerramientas;
class Rejilla;
class FuenteDao;
} // namespace forms

namespace sales {

struct FiltroLista;

class FVerFac : public forms::FormBase {
    Q_OBJECT
public:
    explicit FVerFac(QWidget* parent = nullptr);

    // Makes the user's list row `id` the current row of the shared CabPan recordset; false
    // after "Movimiento suprimido por otro usuario" when it has gone.
    bool MovFacActual(qint64 id);
    // The list rebuilt for the customer in Cliente1 (all customers when empty).
    void CargaConsultaFacturas();
    const reports::PeticionInforme& peticion() const { return m_rptLis1; }
    QString modeloFactura() const { return m_modelo; }
    int busquedaActual() const { return m_busqueda; }

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void resizeEvent(QResizeEvent* ev) override;

private:
    void construye();
    void enlaza();
    void clienteIntro(int tecla);
    // The grid over the user's rows that `f` selects, in `orden`.
    void muestraLista(const FiltroLista& f, const QString& orden);
    void filaElegida(int fila);
    void salirDeRejilla();
    void abreBusqueda(int i);
    void buscaTexto();
    void buscaSerie();
    void buscaFecha();
    // The quick search: true when the list found rows (the grid then shows them).
    bool aplicaBusqueda(const FiltroLista& f, bool siempre);
    void imprime();
    void ordena(bool ascendente);
    void colocaBotonesBusqueda();
    QString clienteActual() const;

    forms::Rejilla* m_rejilla = nullptr;
    std::shared_ptr<forms::FuenteDao> m_fuente;
    QWidget* m_tiraBusqueda = nullptr;
    QGroupBox* m_marcoBusqueda = nullptr;
    reports::PeticionInforme m_rptLis1;
    QString m_modelo;
    int m_busqueda = -1;
    bool m_preparandoBusqueda = false;
};

// One column of the list grids of the invoice windows: a field, its caption (none: hidden)
// and its width in pixels.
struct ColumnaLista {
    const char* campo;
    const char* titulo;
    int ancho;
};
// A list grid of these columns: whole rows highlighted, the first key after opening only
// focusing it, every column read-only but the last, the tick, written at once; a row whose
// amount (the source's field number `campoImporte`) is negative drawn in red, the others in
// navy.
forms::Rejilla* RejillaLista(const QString& nombre, std::initializer_list<ColumnaLista> columnas,
                             int campoImporte);

// The toolbar of an invoice window from its keys by position: "-" a separator, "" an empty
// place. The keys: "Docum", "Orden1", "Orden2", "Calcula", "Buscar", "Salir".
forms::BarraHerramientas* BarraFacturas(std::initializer_list<const char*> claves);

// The toolbar keys the invoice windows share: "Calcula" the calculator, "Buscar" the look-up
// by name of the active box (Cliente1 when none), "Salir" closes the window, and "Orden1" or
// "Orden2" `ordena` ascending or descending when the window sorts. False for any other key.
bool BotonBarraComun(forms::FormBase* ventana, const QString& clave,
                     const std::function<void(bool ascendente)>& ordena = {});

// Puts the shared recordset `rs` on the signed-on user's row `id` of a per-user list (by its
// counter index `indice`, the user in `campoUsuario`); false after "Movimiento suprimido por
// otro usuario" when the row has gone.
bool FilaDelUsuario(dao::Recordset& rs, const char* indice, const char* campoUsuario, qint64 id);

// Registers the invoice query and reprint windows and the customer invoicing window.
void registraConsultaFacturas();

} // namespace sales
