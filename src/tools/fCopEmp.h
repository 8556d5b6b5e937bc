#pragma once
// fCopEmp "Copia de Empresas": the origin company's work database replaces the destination's;
// a destination that is no company yet is made as a copy of the origin's company row. After a
// copy the destination is the company in use.

#include "platform/forms/FormBase.h"

namespace tools {

class fCopEmp : public forms::FormBase {
    Q_OBJECT
public:
    fCopEmp();

    // Click of cmnOk; true when the copy was made (the window has closed).
    bool Copia();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;

private:
    void origenIntro(bool consulta);
    void destinoIntro(bool consulta);

    bool m_origenHallado = true;
    bool m_enCurso = false;
    bool m_consultando = false;
};

} // namespace tools
