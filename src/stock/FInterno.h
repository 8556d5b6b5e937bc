#pragma once
// FInterno: the internal stock-note editor ("Gestión de Albaranes Internos") on the document
// editor base. An operator signs the note; each line chooses its movement (entries, exits,
// transfers between warehouses, regularisations, sales and returns with a customer or a
// supplier as counterparty) and is stored and posted the moment it is confirmed. Lines are
// only added: nothing here changes or deletes a stored line.

#include "editors/EditorDocumento.h"

namespace stock {

// The differences of an internal note from the other documents of the editors.
editors::DiferenciasEditor albaranesInternos();

// The movement list of the lines: "EV | Entradas Varias de Almacén" … each padded to 34
// characters (the first two are the code), and the caption each one shows.
QStringList MovimientosInternos();
QString CaptionMovimiento(const QString& codigo);

class FInterno : public editors::EditorDocumento {
    Q_OBJECT
public:
    explicit FInterno(QWidget* parent = nullptr);

    // The kind of counterparty of a movement: "P" supplier (EV, SA), "C" customer (ED, EA, SD,
    // SC, SV), "" none.
    static QString TerceroDe(const QString& movimiento);

protected:
    void formLoad() override;
    void formActivate() override;
    void clienteIntro() override;
    void buscaDocumento() override;
    void referenciaIntro() override;
    void cantidadIntro() override;
    void precioIntro() override;
    void descuentoIntro() override;
    void CargaHistoricoPrecios() override;
    void tomaPrecio(int fila) override;
    void salirDeRejilla() override;
    void ActualizaLineaAlbaran() override;

private:
    QString movimiento() const;
    void movimientoIntro();
    void destinoIntro();
    void conceptoIntro();
    void contrapartidaIntro();
    // The warehouse row of (almacen, articulo) for a line: it must exist (else its card opens),
    // be no service row and allow the movement on the note's date; otherwise the article is
    // emptied and the focus goes to `caja`. True when the line may go on.
    bool filaValida(const QString& almacen, const QString& articulo, const char* caja);
    // The serial split: one row per unit, each with its own serial number.
    void abreReparto();
    void metermatIntro();
    void unidadReparto();
    QString m_tecleado; // the movement code typed so far in the list
    int m_porMatricular = 0, m_unidadActual = 0, m_unidadesTotales = 0;
};

} // namespace stock
