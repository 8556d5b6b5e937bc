#pragma once
// The conversion of customer documents into delivery notes: FActCli ("Actualización de
// Pedidos de Clientes") converts a pending customer order; FActPre and FActFor convert a quote
// or a proforma, into a delivery note ("OptAlb") or a customer order ("OptPed"). Each is the
// shared conversion window with the customer's header frame.

#include "editors/VentanaConversion.h"

namespace sales {

class ConversionCliente : public editors::VentanaConversion {
    Q_OBJECT
public:
    using VentanaConversion::VentanaConversion;

protected:
    void construyeCabecera(QGridLayout* g, QStringList& escape) override;
    void enlazaCabecera() override;
    void cargaCabecera(const engine::CabeceraDocumento& c) override;
    void limpiaCabecera() override;
    void datosCabecera(engine::DatosConversion& d) const override;
};

class FActCli : public ConversionCliente {
    Q_OBJECT
public:
    explicit FActCli(QWidget* parent = nullptr);
};

// Quotes and proformas: the target is chosen in the options frame and kept between documents.
class ConversionPresupuesto : public ConversionCliente {
    Q_OBJECT
public:
    using ConversionCliente::ConversionCliente;

protected:
    void construyeOpciones(QHBoxLayout* opciones) override;
    bool comoPedido() const override;
    void enlazaOpciones();
};

class FActPre : public ConversionPresupuesto {
    Q_OBJECT
public:
    explicit FActPre(QWidget* parent = nullptr);
};

class FActFor : public ConversionPresupuesto {
    Q_OBJECT
public:
    explicit FActFor(QWidget* parent = nullptr);
};

void registraConversiones();

} // namespace sales
