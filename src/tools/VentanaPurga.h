#pragma once
// The frame the three purge windows share: the selection boxes and the search button, the list
// of candidates in a grid with a tick per row (a click or a key on a row ticks or unticks it,
// "&Puntear Todos" all of them), sorting by the selected column, and the deletion behind the
// supervisor's password. Each window gives its search, its deletion and its list.

#include <QHash>
#include <QString>

#include "platform/forms/FormBase.h"

namespace forms {
class Rejilla;
}
class QVBoxLayout;

namespace tools {

class VentanaPurga : public forms::DialogBase {
    Q_OBJECT
public:
    // Positions on the list row `id`; false (with the message) when it has gone.
    bool MovActual(qint64 id);
    // Toggles the tick of the row MovActual stood on.
    void CambiaMarca();
    void OrdenaLista(bool ascendente);
    // The search button's work and the deletion of the ticked rows (after the password).
    void busca();
    void suprime();
    bool autorizado() const { return m_autorizado; }

protected:
    VentanaPurga(const QString& nombre, const QString& caption, const QString& titulo,
                 const QString& textoBusca, const QStringList& explicacion,
                 const QStringList& avisos);
    // Builds the window; the constructor of each window calls it last.
    void construye();
    // The window's own parts.
    virtual void seleccion(QVBoxLayout* v) = 0;   // selection boxes
    virtual void lista(QVBoxLayout* v) = 0;       // the grid(s)
    virtual void extrasBorrado(QVBoxLayout* v) {} // boxes of the deletion frame
    virtual bool ejecutaBusqueda() = 0;           // false: nothing to show
    virtual QStringList ejecutaBorrado() = 0;     // rows kept
    virtual forms::Rejilla* rejilla() const = 0;
    virtual QString tablaLista() const = 0;       // "EtiArt" / "CabAux"
    virtual QString campoId() const = 0;          // "IdEti" / "IdAux"
    virtual QString campoMarca() const = 0;       // "EtiPun" / "AuxMar"
    virtual QString condicionLista() const = 0;   // the user's rows of the list (SQL)
    virtual QVariantList valoresLista() const = 0;
    virtual QString columnasLista() const = 0;
    virtual QString ordenLista() const = 0;
    virtual QHash<QString, QString> ordenables() const = 0; // grid field -> ORDER BY field
    virtual QString primerCampo() const = 0;       // where Esc in the grid goes
    virtual bool ocultaListaConEsc() const { return true; }

    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    // The grid's source: the user's rows in `orden`.
    void cargaLista(const QString& orden = {});
    void preparaRejilla(forms::Rejilla* r);
    QString m_titulo, m_textoBusca;
    QStringList m_explicacion, m_avisos;

private:
    void teclaRejilla(forms::Evento& e);
    void marcaFila(int fila);
    qint64 m_actual = 0;
    bool m_autorizado = false;
};

} // namespace tools
