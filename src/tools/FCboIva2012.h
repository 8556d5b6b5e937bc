#pragma once
// The VAT adaptation windows: FCboIva2012 (the rates of 1 September 2012) and fCboIva (those of
// 1 July 2010), one window in two variants.

#include <functional>

#include "platform/forms/FormBase.h"
#include "tools/CambioIva.h"

namespace tools {

class VentanaCambioIva : public forms::DialogBase {
    Q_OBJECT
public:
    // The run of cmnOk; returns the ending text shown in frLabel(0).
    QString ejecuta();
    // The problem list's print (tests replace the viewer).
    std::function<void()> imprime;

protected:
    explicit VentanaCambioIva(VarianteIva v);
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    VarianteIva m_variante;
    bool m_enCurso = false;
};

class FCboIva2012 : public VentanaCambioIva {
    Q_OBJECT
public:
    FCboIva2012() : VentanaCambioIva(VarianteIva::Iva2012) {}
};

class fCboIva : public VentanaCambioIva {
    Q_OBJECT
public:
    fCboIva() : VentanaCambioIva(VarianteIva::Iva2010) {}
};

// FAvisoIva "AVISO NUEVOS PORCENTAJES DE IVA": the fixed notice of the 2012 change.
class FAvisoIva : public forms::DialogBase {
    Q_OBJECT
public:
    FAvisoIva();

protected:
    void formUnload(bool& cancelar) override;
};

} // namespace tools
