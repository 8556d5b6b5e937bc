#pragma once
// The delivery addresses ("Gestión de Códigos de Direcciones de Envio", table Envios) and the
// fiscal addresses ("Gestión de Códigos de Direcciones Fiscales", table Fiscal) of customers
// and suppliers: one window in two variants, keyed by kind, party and address code. A document
// editor opens it modally with the party in CodigoPasado, the new address code in
// CodigoPasado2 and the kind in TipoTercero, so that the address can be created at once.

#include "masters/MaestroBase.h"

namespace masters {

class FEnvio : public MaestroBase {
    Q_OBJECT
public:
    enum class Variante { Envio, Fiscal };
    explicit FEnvio(Variante v = Variante::Envio);

    static DefinicionMaestro definicion(Variante v);
    Variante variante() const { return m_variante; }

    void PrimerRegistro() override;
    void UltimoRegistro() override;

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void editarPropio() override;

private:
    QString c(const char* sufijo) const { return m_pre + QLatin1String(sufijo); }
    void entraParte();
    // Checks the party typed (Enter) or chosen ("?"); false when there is none.
    bool validaTercero(bool consulta);
    void consultaDireccion();
    void botonNif();
    void buscaTercero();
    void primeroUltimo(bool primero);

    Variante m_variante;
    QString m_pre;  // "Env" or "Fis"
    bool m_grabarAntes = false;
    bool m_encontrado = false;
};

}  // namespace masters
