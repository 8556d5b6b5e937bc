#pragma once
// The printing and listing windows of supplier orders, on the listing-window skeleton: FEmiPro
// (pending orders through a "*.ppr" document model), FRepPPro (received orders again,
// "rlispro.rpt") and FPedCon (the pending lines of supplier and customer orders together,
// "PedCon.rpt").

#include <QDate>
#include <QString>

#include "reports/ListadosPendientes.h"
#include "reports/ListadoRango.h"

namespace purchases {

// Selection of FRepPPro: the delivery notes whose lines came from the orders of the range.
// Every typed text enters as a quoted literal.
QString FormulaRepeticionPedidos(const QString& prove1, const QString& prove2,
                                 const QString& serie, const QString& docum1,
                                 const QString& docum2, const QDate& fecha1, const QDate& fecha2);

// Selection of FPedCon: pending article lines of supplier orders of the supplier range and of
// customer orders of the customer range.
QString FormulaPedidosConjunto(const QString& almacen1, const QString& almacen2,
                               const QString& articulo1, const QString& articulo2,
                               const QDate& fecha1, const QDate& fecha2, const QString& cliente1,
                               const QString& cliente2, const QString& prove1,
                               const QString& prove2);

class FEmiPro : public reports::VentanaRangoDocumentos {
    Q_OBJECT
public:
    FEmiPro();
    // The supplier range printed with: set at load, taken again from both boxes at each series
    // confirmation and moved bound by bound by a confirmed supplier box.
    QString proveedorDesde() const { return m_desde; }
    QString proveedorHasta() const { return m_hasta; }

protected:
    void imprime() override;
    void cargaVentana() override;
    void serieConfirmada() override;
    void cajaConfirmada(const QString& caja) override;

private:
    bool datosCompletos();
    QString m_desde, m_hasta;
};

class FRepPPro : public reports::VentanaRangoDocumentos {
    Q_OBJECT
public:
    FRepPPro();

protected:
    void imprime() override;
};

class FPedCon : public reports::ListadoRango {
    Q_OBJECT
public:
    FPedCon();

protected:
    void imprime() override;
    void cargaVentana() override;
};

void registraListados();

} // namespace purchases
