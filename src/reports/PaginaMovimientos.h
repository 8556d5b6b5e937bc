#pragma once
// The movements tab of the article windows (warehouse articles, services, articles): the
// movement-type list that paints one kind of movement, the read-only grid over Histo, the
// detail panel of the selected movement and the printed extract "ExtAlm.rpt".

#include "engine/MovimientosAlmacen.h"
#include "platform/db/Dao.h"
#include "platform/forms/Rejilla.h"
#include "reports/PeticionInforme.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QWidget;

namespace forms {
class FormBase;
}

namespace reports {

using engine::kMsgMovSuprimido;
using engine::PartesMovimiento;
using engine::partesMovimiento;
using engine::tiposMovimiento;

// Colours of a movement row: light green when it is the chosen kind, grey when it is any kind
// but "SF", the window's background for "SF"; navy text.
forms::EstiloCelda estiloMovimiento(const QString& tmov, const QString& elegido);

// The fields the grid reads and its columns (IdHis first: the detail finds the movement by it).
QString camposMovimientos();
QList<forms::ColumnaRejilla> columnasMovimientos();

class PaginaMovimientos {
public:
    // `ordenables`: the fields the sort buttons may order by.
    PaginaMovimientos(forms::FormBase* ventana, bool servicio, QStringList ordenables);

    QWidget* crea();
    // The page's events: Enter in the type list and its button reload (`recarga`), a click or
    // a moving key in the grid shows the detail, the print button prints, Esc leaves (`sale`).
    void instala(std::function<void()> recarga, std::function<void()> imprime, std::function<void()> sale);
    forms::Rejilla* rejilla() const { return m_rejilla; }

    // Re-reads the movements: `donde` with its parameters, ordered by `orden` (default by date
    // and number), goes to the last row and shows its detail.
    void carga(const QString& donde, const QVariantList& params, const QString& orden = {});
    // Sorts by the current column when it is one of the sortable ones.
    void ordena(bool ascendente);
    // MovHisActual: rsHisto on the movement; false (with the message) when it is gone.
    bool posiciona(qint64 idHis);
    // The detail of the grid's current row.
    void detalleActual();
    void limpiaDetalle();
    const dao::Bookmark& marca() const { return m_marca; }
    QString sql() const { return m_sql; }

private:
    void muestra(const dao::Recordset& h);
    // Writes one box or label of the detail panel (none in this window's variant: nothing).
    void pon(const QString& caja, const QString& texto);

    forms::FormBase* m_ventana;
    bool m_servicio;
    QStringList m_ordenables;
    forms::Rejilla* m_rejilla = nullptr;
    QComboBox* m_tipo = nullptr;
    QHash<QString, QWidget*> m_detalle;
    QString m_sql;  // the statement the grid reads
    QString m_donde;
    QVariantList m_params;
    dao::Bookmark m_marca;
};

// Reads the movements `sql` (with its parameters) into a read-only grid: the same statement is read
// afresh, another one gives the grid a new source (the columns set on the first). The grid goes to
// its last row. False (with the message shown) on a database error.
bool cargaRejillaMovimientos(forms::Rejilla* r, QString& sqlActual, const QString& sql,
                             const QVariantList& params, const QList<forms::ColumnaRejilla>& columnas);

// MovHisActual: rsHisto on the movement `idHis` and its bookmark in `marca`; false, with
// "Movimiento suprimido por otro usuario", when it is gone (the bookmark kept).
bool posicionaMovimiento(qint64 idHis, dao::Bookmark& marca);

// The detail of a movement as the extract and journal show it: box or name label → text, from the
// current row of `h` (`rsHisto`). Names are looked up by code; a code not found leaves its name
// empty; the four stock figures are those of article lines ("0" on the others).
QHash<QString, QString> detalleMovimiento(const dao::Recordset& h);

// A grid column from its field, caption, format, width and flags.
forms::ColumnaRejilla columnaRejilla(const QString& campo, const QString& titulo = {},
                                     const QString& formato = {}, int ancho = 0, bool oculta = false,
                                     bool bloqueada = false);

// A grid just given its rows goes to its last row, in view and highlighted (without reading the
// rows again as refrescaFinal does).
void vaAlFinal(forms::Rejilla* r);

// The request of the printed extract of an article (and one warehouse when not empty).
reports::PeticionInforme peticionExtracto(const QString& almacen, const QString& articulo,
                                          const QString& nombre);

}  // namespace reports
