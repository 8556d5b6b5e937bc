#pragma once
// FCobros: "Gestión de Cobros de Efectos". A customer's pending collections due up to a date,
// the eight searches over them, and the payment frame: tab 0 pays the opened collection, tab 1
// takes a payment on account and prints its receipt on a "*.rec" model.
// FDevEfe: "Devolución de  Efectos", the same list of collected bills and their return.

#include <QDate>
#include <QVariantList>

#include "platform/forms/FormBase.h"
#include "receivables/OperacionesCobro.h"

namespace forms {
class Rejilla;
}

namespace receivables {

// The condition a search button adds to the list (bound values in `params`); "" when the
// entry gives no search (a text that is not a number for the amount searches, a bad date).
QString CondicionBusqueda(int boton, const QString& texto, QVariantList& params);

// The collection list shared by both windows: customer, date and grid, the searches, the
// opened collection.
class VentanaCobros : public forms::DialogBase {
    Q_OBJECT
public:
    // Seeks the collection; "Movimiento suprimido por otro usuario" when it has gone.
    bool MovCobActual(qint64 idCob);
    forms::Rejilla* rejilla() const { return m_rejilla; }

protected:
    VentanaCobros(const QString& nombre, bool pendientes);
    void construye(QWidget* marcoPago);
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    virtual void muestraCobro() = 0;
    void cierraMarco();
    void lista(const QString& condicion = {}, const QVariantList& params = {});
    void clienteIntro(int tecla);
    void pulsaBusqueda(int boton);
    void busca();
    void teclaRejilla(forms::Evento& e);

    bool m_pendientes;       // FCobros lists state "I", FDevEfe the others
    forms::Rejilla* m_rejilla = nullptr;
    int m_modoBusqueda = -1;
    std::optional<Cobro> m_cobro;
    QWidget* m_seleccion = nullptr;
};

class FCobros : public VentanaCobros {
    Q_OBJECT
public:
    FCobros();

protected:
    void formLoad() override;
    void muestraCobro() override;

private:
    void paga();
    void aCuentaIntro();
    void entrega();
    void imprimeRecibo(const QString& serie, const QString& recibo);
    void bancoIntro(const char* caja);
};

class FDevEfe : public VentanaCobros {
    Q_OBJECT
public:
    FDevEfe();

protected:
    void formLoad() override;
    void muestraCobro() override;

private:
    void devuelve();
    void pasaContaCambia();
};

void registraFormularios();

} // namespace receivables
