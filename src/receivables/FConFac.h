#pragma once
// The posting windows FConFac "Cierre y Contabilización de Facturas", FConEfe "... de Efectos"
// and FConReme "... de Remesas", and the undo windows FSupConFac, FSupConEfe and FSupConReme:
// one series, customer, number and date ranges (and a remittance), the posting parameters of
// the posting windows, and the progress frame of the document in hand. The runs are those of
// Contabilizacion.h.

#include "platform/forms/FormBase.h"
#include "receivables/Contabilizacion.h"

namespace receivables {

class VentanaContable : public forms::DialogBase {
    Q_OBJECT
public:
    enum class Tipo { ConFac, ConEfe, ConReme, SupConFac, SupConEfe, SupConReme };
    explicit VentanaContable(Tipo tipo);
    // What the last run did.
    const ResultadoContable& resultado() const { return m_resultado; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    bool esFacturas() const { return m_tipo == Tipo::ConFac || m_tipo == Tipo::SupConFac; }
    bool esRemesa() const { return m_tipo == Tipo::ConReme || m_tipo == Tipo::SupConReme; }
    bool esSupresion() const { return m_tipo >= Tipo::SupConFac; }
    void serieIntro();
    void clienteIntro(const char* caja, const char* nombre, int tecla);
    void pasaConta();
    void eligeRemesa();
    void rellenaRemesas();
    void ejecuta();
    void muestraProgreso(const ProgresoContable& p);
    RangoContable rango() const;

    Tipo m_tipo;
    ResultadoContable m_resultado;
};

class FConFac : public VentanaContable {
public:
    FConFac() : VentanaContable(Tipo::ConFac) {}
};
class FConEfe : public VentanaContable {
public:
    FConEfe() : VentanaContable(Tipo::ConEfe) {}
};
class FConReme : public VentanaContable {
public:
    FConReme() : VentanaContable(Tipo::ConReme) {}
};
class FSupConFac : public VentanaContable {
public:
    FSupConFac() : VentanaContable(Tipo::SupConFac) {}
};
class FSupConEfe : public VentanaContable {
public:
    FSupConEfe() : VentanaContable(Tipo::SupConEfe) {}
};
class FSupConReme : public VentanaContable {
public:
    FSupConReme() : VentanaContable(Tipo::SupConReme) {}
};

// Registers the six windows, FPlan2008 and the accounting link.
void registraContabilidad();

} // namespace receivables
