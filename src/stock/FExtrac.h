#pragma once
// FExtrac ("Extractos de Almacén"): every movement of one article in one warehouse up to a date;
// FDiario ("Diarios de Almacén"): the same without the article, every article of the warehouse.
// Read-only: the grid can be sorted by its columns and each row opened into the detail panel that
// names every code of the movement.

#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"

#include <QVariantList>

namespace forms {
class Rejilla;
}
class QTimer;

namespace stock {

class FExtrac : public forms::FormBase {
    Q_OBJECT

public:
    explicit FExtrac(bool diario);

    bool esDiario() const { return m_diario; }
    forms::Rejilla* rejilla() const;
    // MovHisActual: the movement `lRegHis` becomes the current one; false (after the message
    // "Movimiento suprimido por otro usuario") when it is gone.
    bool MovHisActual(qint64 lRegHis);
    bool detalleAbierto() const { return m_detalle; }
    // The field that column `columna` of the grid sorts by ("" none).
    QString campoOrden(int columna) const;
    // Orden1 / Orden2: the kept selection ordered by the current column.
    void ordena(bool ascendente);
    // The search over column picture `k` (0..10): shows or hides the search frame.
    void muestraBusqueda(int k);
    // Re-runs the selection with the search text of the mode as its column condition.
    void busca();
    // The calendar: a day chosen shows that day's rows; cancelled, every date.
    void calendario();

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void tomaEntrega();
    void almacenIntro(bool consulta);
    void articuloIntro(bool consulta);
    void fechaIntro();
    void seleccion(bool activa);
    void carga(const QString& orden);
    void abreDetalle();
    void cierraDetalle();
    void salida();
    QString proceso() const;

    void buscaFecha();
    void cargaCon(const QString& condicion, const QVariantList& valores, const QString& orden);

    bool m_diario;
    int m_modoBusqueda = -1;
    QTimer* m_pausa = nullptr;  // the search runs on a pause in typing
    bool m_detalle = false;
    QString m_almacen, m_articulo;
    QDate m_hasta;
    QString m_donde;         // the selection query's condition
    QVariantList m_params;   // and its values
    QString m_sql;           // the statement the grid reads
    dao::Bookmark m_marca;
};

void registraFormulariosExtractos();

}  // namespace stock
