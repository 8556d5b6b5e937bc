#pragma once
// FCboAlba and FCboPcl: one window in two variants that moves an open delivery note ("Traspaso
// de Albaranes") or a pending customer order ("Traspaso de Pedidos de Cliente") to another
// customer and/or series, under the next number of the destination series.

#include "platform/forms/FormBase.h"
#include "sales/TraspasoAlbaranes.h"

namespace sales {

class FCboAlba : public forms::DialogBase {
    Q_OBJECT
public:
    explicit FCboAlba(const ClaseTraspaso& clase, QWidget* parent = nullptr);

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void serieIntro(const QString& caja);
    void numeroIntro();
    void confirmacion();
    void traspasa();
    void documentos();
    bool existeOrigen(bool* abierto);

    const ClaseTraspaso& m_clase;
};

// Registers FCboAlba, FCboPcl, FBloqAlb and FBloque.
void registraTraspasos();

} // namespace sales
