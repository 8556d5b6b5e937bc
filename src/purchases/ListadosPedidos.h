#pragma once
// The printing and listing windows of supplier orders: FEmiPro (pending orders through a
// "*.ppr" document model), FRepPPro (received orders again, "rlispro.rpt") and FPedCon (the
// pending lines of supplier and customer orders together, "PedCon.rpt"). They share one small
// range-window shape: "from"/"to" code pairs checked against their tables, defaults of the whole
// table, date pairs, toolbar 2 "Calcula", 4 "Help", 6 "Buscar", 8 "Salir", Esc closes.

#include <QDate>
#include <QString>

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

class QGridLayout;
class QVBoxLayout;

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

class VentanaRango : public forms::FormBase {
    Q_OBJECT
public:
    VentanaRango(const QString& nombre, const QString& finProceso, QWidget* parent = nullptr);
    reports::PeticionInforme& peticion() { return m_peticion; }

protected:
    void formKeyDown(forms::Evento& e) override;
    // A code box of a pair has been confirmed (Enter or "?") with the code it now holds.
    virtual void codigoConfirmado(const QString& caja) {}
    // A "from"/"to" pair of code boxes with their name labels, checked by `valida` (tag of
    // RangoDesdeHasta for the defaults).
    void parCodigos(QGridLayout* g, int fila, const char* titulo1, const char* caja1,
                    const char* nombre1, const char* titulo2, const char* caja2,
                    const char* nombre2, const char* etiqueta,
                    void (*valida)(int&, QString&, QString&, bool&), const char* icono = nullptr,
                    const char* ventanaIcono = nullptr);
    void parFechas(QGridLayout* g, int fila);
    // The frame of the order printing windows: series, supplier pair, order numbers and dates;
    // Enter in the series proposes the numbers and dates (confirmaSerie). Returns its grid.
    QGridLayout* marcoPedidos(QVBoxLayout* raiz);
    // The series confirmed: the number and date ranges of the documents of class `clase` that
    // option `programa` handles for the supplier range.
    void confirmaSerie(const QString& clase, const QString& programa, const QString& desde,
                       const QString& hasta);
    void defectos();
    QDate fecha(const char* caja) const;
    // Shows the report of the request in the viewer, the window disabled meanwhile.
    void muestraInforme(bool modal);

    reports::PeticionInforme m_peticion;

private:
    struct Par {
        QString etiqueta, caja1, nombre1, caja2, nombre2;
    };
    QList<Par> m_pares;
};

class FEmiPro : public VentanaRango {
    Q_OBJECT
public:
    explicit FEmiPro(QWidget* parent = nullptr);
    // The supplier range printed with (set at load, at each series confirmation and bound by
    // bound by a confirmed supplier box).
    QString proveedorDesde() const { return m_desde; }
    QString proveedorHasta() const { return m_hasta; }

protected:
    void formLoad() override;
    void codigoConfirmado(const QString& caja) override;

private:
    void imprime();
    QString m_desde, m_hasta;
};

class FRepPPro : public VentanaRango {
    Q_OBJECT
public:
    explicit FRepPPro(QWidget* parent = nullptr);

protected:
    void formLoad() override;

private:
    void imprime();
};

class FPedCon : public VentanaRango {
    Q_OBJECT
public:
    explicit FPedCon(QWidget* parent = nullptr);

protected:
    void formLoad() override;

private:
    void imprime();
};

void registraListados();

} // namespace purchases
