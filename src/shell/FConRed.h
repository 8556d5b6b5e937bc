#pragma once
// "Control de Procesos de Red": the registered processes of every user of the company, so
// that the rows a workstation left behind when it ended without closing its windows can be
// ticked and deleted.

#include "platform/forms/FormBase.h"

#include <memory>

namespace forms {
class FuenteMemoria;
}

namespace shell {

class FConRed : public forms::DialogBase {
    Q_OBJECT
public:
    FConRed();

    // Re-reads the registry (every row but those of this window's own title).
    void Refresca();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void borraMarcados();

    std::shared_ptr<forms::FuenteMemoria> m_filas;
};

}  // namespace shell
