#pragma once
// FBancaXML: "Gestión de Cobros de Efectos (Consejo Superior Bancario Normativa SEPA)". The
// pending collections of a series and scheme due by a date, ticked (the tick is stored at
// once) and sent to the bank as a SEPA direct-debit remittance.

#include "receivables/VentanaRemesa.h"

namespace receivables {

class FBancaXML : public VentanaRemesa {
    Q_OBJECT
public:
    FBancaXML();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;
    PeticionRemesa peticion() const override;
    QString formulaListado() const override;
    void finRemesa() override;
    void alPulsarSalir() override;
    void trasWeb() override;

private:
    void serieIntro(int tecla);
    void fechaIntro();
    void lista(const QString& condicion = {}, const QVariantList& params = {});
    void pulsaBusqueda(int boton);
    void busca();
    void buscaCliente();
    void teclaRejilla(forms::Evento& e);
    int m_modoBusqueda = -1;
};

// Registers FBancaXML and FDevReme in the form registry.
void registraFormulariosRemesas();

} // namespace receivables
