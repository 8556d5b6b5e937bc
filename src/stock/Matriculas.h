#pragma once
// Serial numbers of the movement history.
//   FQryMat ("Histórico de Matrículas"): every article line carrying a serial, grouped by
//   warehouse, article and serial, with what entered and what left; settled serials ticked,
//   wrong ones (more out than in) marked "ERRONEO". Read-only on the history.
//   FPunMat ("Punteo de Matrículas del Histórico de Movimientos"): the supervisor sets, reviews
//   and clears the settled flag HisPun of the history's serial lines in bulk.
// Both work on the user's own work rows of EtiArt ("QRYMAT", "QRYMA2", "PUNMAT").

#include "platform/forms/FormBase.h"
#include "reports/ListadoRango.h"
#include "reports/PeticionInforme.h"

#include <QHash>
#include <functional>

#include <QString>
#include <QVariantList>

namespace forms {
class Rejilla;
}

namespace stock {

// How the work rows are filled from the history.
struct CargaMatriculas {
    QString tipo;              // EtiPro of the rows
    bool punteoDelHistorico = true;  // EtiPun from HisPun (false: every row unticked)
    bool conClaseLinea = true;       // document reference "ALB: 1/    22" (false: " 1/    22")
};

// Appends one work row of the user per article line with a serial that passes `condicion`
// (a condition on Histo with its bound values; empty: every such line), in ascending serial
// order. Returns the rows added.
int CargaHistoricoMatriculas(const QString& condicion, const QVariantList& valores,
                             const CargaMatriculas& carga);

// Judges every serial group (warehouse, article, serial) of the user's rows of `tipo` over all the
// history lines of that serial, by the rule every posting applies (engine::PunteaMatricula):
// entries equal to exits and not zero ticks the group's rows; more exits than entries writes
// "ERRONEO" as their party (on the unticked rows only with `soloSinPuntear`).
void PunteaGruposMatriculas(const QString& tipo, bool soloSinPuntear = false);

// Writes the tick of each of the user's "PUNMAT" rows back into its history line (lines gone
// meanwhile are skipped), all in one transaction; `progreso` sees each line's article and serial.
// With `reaplicaRegla` (the automatic ticking) the ticks written are the rule's over the history
// as it stands inside that transaction. Returns the lines written.
int GrabaPunteos(bool reaplicaRegla = false,
                 const std::function<void(const QString& articulo, const QString& matricula)>& progreso = {});

// The window part both share: the two grids' columns, their row colours, sorting and the listing
// panel with its ranges and options.
class VentanaMatriculas : public forms::FormBase {
    Q_OBJECT

public:
    forms::Rejilla* lista() const { return m_lista; }
    // Re-reads the grid shown ordered by its current column (nothing for columns that do not sort).
    void OrdenaRejilla(bool ascendente);
    // Shows the listing panel with its defaults.
    void MuestraPanelListado();
    // The request of the last print.
    const reports::PeticionInforme& peticion() const { return m_rptLis1; }

protected:
    VentanaMatriculas(const QString& nombre, bool punteo);

    // The grid's columns (the 14 of the list, with the captions of the window).
    void preparaRejilla(forms::Rejilla* r, bool conMarca);
    // The grid shown now and the kind of its rows.
    virtual forms::Rejilla* rejillaVisible() const { return m_lista; }
    virtual QString tipoVisible() const = 0;
    void cargaRejilla(forms::Rejilla* r, const QString& tipo, const QString& orden = QStringLiteral("IdEti"));
    // The listing panel FrameLis (hidden): the history's has warehouse and serial pairs too.
    QWidget* creaPanelListado();
    void imprimeListado();
    // Enter or "?" on one of the panel's code boxes.
    void confirmaCajaPanel(const QString& caja, int tecla);
    // Enter or "?" in a code box without a name label: the code checked by `valida`; one not
    // found empties the box, which keeps the focus unless `sigueSiFalta`.
    void conectaCodigo(const QString& caja, reports::ValidadorCodigo valida, bool sigueSiFalta);

    bool m_punteo;
    forms::Rejilla* m_lista = nullptr;
    reports::PeticionInforme m_rptLis1;
};

class FQryMat : public VentanaMatriculas {
    Q_OBJECT

public:
    FQryMat();
    forms::Rejilla* busqueda() const { return m_busqueda; }
    bool desdeDocumento() const { return m_desdeDocumento; }
    // "Localizar datos especificados": the search over the whole history.
    void BuscaDatos();
    // "Localizar en esta Pantalla": marks the cells of the list matching the boxes.
    void MarcaEnPantalla();
    // Whether the list's cell (row, column) is marked by the last MarcaEnPantalla.
    bool celdaMarcada(int fila, int columna) const;

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;
    forms::Rejilla* rejillaVisible() const override;
    QString tipoVisible() const override;

private:
    void cierraBusqueda();
    void validaFechaCaja(forms::Evento* e);

    forms::Rejilla* m_busqueda = nullptr;
    bool m_desdeDocumento = false;
    // The texts each marked column matches ("" none), by column index.
    QHash<int, QString> m_marcas;
};

class FPunMat : public VentanaMatriculas {
    Q_OBJECT

public:
    FPunMat();
    // cmnOK: the list of the filter under the chosen process.
    void GeneraLista();
    // The process chosen: 0 manual, 1 automatic, 2 clearing.
    int proceso() const;

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;
    QString tipoVisible() const override { return QStringLiteral("PUNMAT"); }

private:
    void abreConfirmacion();
    void confirmaPuntea();
    void confirmaOperador(bool consulta);

    QString m_clave;
};

void registraFormulariosMatriculas();

}  // namespace stock
