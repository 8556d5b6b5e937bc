#pragma once
// FEntrada: the goods-receipt window that the delivery-note and invoice editors open when the
// warehouse cannot give a line, so that the missing goods are entered on the spot.

#include "engine/Entrada.h"
#include "platform/forms/FormBase.h"

namespace stock {

using engine::DatosEntrada;

class FEntrada : public forms::DialogBase {
    Q_OBJECT
public:
    // The warehouse article of the caller's line, the quantity typed in the caller and the
    // line selected in its grid (0: none). The running option code names the caller.
    FEntrada(const QString& almacen, const QString& articulo, double cantidadEditor,
             qint64 idLineaEditor = 0, QWidget* parent = nullptr);
    // Opened by name from an editor: the warehouse, article and quantity are those of the
    // editor's line boxes HisAlm, HisRef and HisCan, and the line the first column (IdHis) of
    // the row selected in its grid dbgHisto. The editor is the window that holds the focus.
    FEntrada();

    // What the boxes hold, as GrabaEntrada writes it.
    DatosEntrada datos() const;
    int entradasGrabadas() const { return m_grabadas; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void operarioIntro();
    void tipoIntro();
    void proveedorIntro();
    void conceptoIntro();
    void cantidadIntro();
    void recalculaImporte();
    void confirmacion();
    void filtraNumero(forms::Evento& e);
    void consulta(const char* caja, const char* indice, const char* tabla);
    double valor(const char* caja) const;

    QString m_almacen;
    QString m_articulo;
    double m_cantidadEditor = 0;
    qint64 m_idLinea = 0;
    bool m_conMatricula = false;
    int m_grabadas = 0;
};

// Registers the stock windows by name, so that the editors and the menu can open them.
void registraFormularios();

} // namespace stock
