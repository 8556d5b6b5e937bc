#pragma once
// fZipEmp: packs the work database of the company in use into "<company>.zip" in its folder,
// or restores it from an archive of that folder (two questions and the supervisor's password
// first). The mail frame frmMail sends the archive just packed.

#include "platform/forms/FormBase.h"

namespace tools {

class fZipEmp : public forms::DialogBase {
    Q_OBJECT
public:
    fZipEmp();

    // Click of cmnOk: packs or unpacks; true when it was done.
    bool Ejecuta();
    // Click of cmnSend; true when the message went out (or to the mail program).
    bool EnviaEmpaquetado();
    // The mail senders of Combo1.
    static constexpr int kCuentaUsuario = 0;
    static constexpr int kProgramaCorreo = 1;

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;

private:
    void eligePack();
    void eligeDes();
    void Libreta();

    bool m_desbloqueado = false;
    bool m_enCurso = false;
};

} // namespace tools
