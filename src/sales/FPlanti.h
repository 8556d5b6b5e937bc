#pragma once
// The automatic invoicing templates ("Gestión de Facturación Automática"): a template is a
// named set of lines (articles, free amounts, texts) assigned to any number of customers, each
// assignment with a two-character control code. Five tabs:
//   0 "&Clientes"                 every assignment (TDBGCab), search by customer code or name;
//   1 "&Plantillas"               the assignments of one template (TDBGCab2);
//   2 "&Definición por Plantilla" the lines of one template (TDBGLin);
//   3 "&Todas las Plantillas"     the lines of every template (TDBGLin2);
//   4 "&Generar Albaranes"        the run, whose page creaPestanaGeneracion() of GeneracionPlantillas.h builds.
// The grids write each typed cell to its table at once; the line grids check a cell before it
// is stored and recompute the line (price proposal, amount, number formats) after.
//
// The run page holds the controls the run reads, named Planti1, Planti2, Cliente1, Cliente2
// (with the labels NomCli1, NomCli2), Control1, Fecha, SeriePan and File1; the window fills
// their defaults when it opens (first and last template and customer, today's date, the
// invoice models of the data folder). Esc in a box closes the window, except in a control that
// has a KeyDown handler of its own.

#include "editors/VentanaDocumento.h"

#include <QString>

#include <functional>

class QTabWidget;

namespace forms {
class Rejilla;
struct Evento;
}  // namespace forms

namespace sales {

class FPlanti;

// Enter and "?" in a template-code box (`caja`, with the name label `etiqueta`, "" for none):
// Enter trims the code and, when it is a template, shows it as stored with its name (a code
// that is not there stays as typed); "?" opens the template-name look-up and keeps the focus.
// True when the key was one of the two (the key is then spent).
bool teclaCodigoPlantilla(forms::FormBase* ventana, const QString& caja, const QString& etiqueta,
                          forms::Evento& e);

class FPlanti : public editors::VentanaDocumento {
    Q_OBJECT
public:
    FPlanti();

    forms::Rejilla* rejilla(const QString& nombre) const;
    int pestana() const;
    // Shows a tab as a click on it would (the tab's loading runs).
    void muestraPestana(int indice);

    // What the run page needs done when the window is activated again or closes (the series
    // row it holds is released on closing).
    void setAlActivar(std::function<void()> f) { m_alActivar = std::move(f); }
    void setAlCerrar(std::function<void()> f) { m_alCerrar = std::move(f); }

    // Loads the lines of a template into TDBGLin as Enter in PLCod does.
    void ProcesaPlantilla();

protected:
    void formLoad() override;
    void formActivate() override;
    void formDeactivate() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void cambiaPestana(int indice);
    void barraPrincipal(int posicion);
    void barraOrden(int posicion);
    void Grabar();
    void Borrar();
    void Listado();
    void Ordena(bool ascendente);
    void Localiza();
    void cargaCabeceras();
    void cargaCabecerasPlantilla();
    void cargaTodasLineas(forms::Rejilla* r);
    void activaRejilla(forms::Rejilla* r);

    void teclaMiCliente(forms::Evento& e);
    void teclaMiPlantilla(forms::Evento& e);
    void teclaPLCod(forms::Evento& e);
    void abreNombres();

    void antesCabecera(forms::Rejilla* r, forms::Evento& e);
    void insertaCabecera(forms::Rejilla* r, forms::Evento& e);
    void despuesCabecera(forms::Rejilla* r, forms::Evento& e);
    void dobleClicCabecera(forms::Rejilla* r, int fila);

    void antesLinea(forms::Rejilla* r, forms::Evento& e);
    void insertaLinea(forms::Rejilla* r, forms::Evento& e);
    void despuesLinea(forms::Rejilla* r, forms::Evento& e);
    void teclaRejilla(forms::Rejilla* r, forms::Evento& e);

    QTabWidget* m_tabs = nullptr;
    forms::Rejilla* m_cab = nullptr;
    forms::Rejilla* m_cab2 = nullptr;
    forms::Rejilla* m_lin = nullptr;
    forms::Rejilla* m_lin2 = nullptr;
    bool m_cargando = true;
    bool m_cerrando = false;
    // Fields that a cell check fills besides the cell itself (the description of an article,
    // the template of the line), written with the cell.
    QVariantMap m_pendientes;
    // Row and column last touched in each pair of grids.
    int m_filaCab = -1, m_columnaCab = -1, m_filaLin = -1, m_columnaLin = -1;
    std::function<void()> m_alActivar, m_alCerrar;
};

// Registers FPlanti, FModPla and FLisPlanti.
void registraPlantillas();

}  // namespace sales
