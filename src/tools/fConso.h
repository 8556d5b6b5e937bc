#pragma once
// fConso "Consolidación de Empresas": builds the destination company from the template and the
// customers, suppliers, articles, stock rows, agents, zones, families and series of the
// companies ticked in the pick list, figures added up where a row is shared. The destination
// becomes the company in use when the run ends (also when nothing was ticked).

#include "platform/forms/FormBase.h"

namespace forms {
class Rejilla;
}

namespace tools {

class fConso : public forms::FormBase {
    Q_OBJECT
public:
    fConso();

    // Click of cmnOk: the pick list of the user; false when the destination is no company.
    bool ListaEmpresas();
    // Click of cmnSeguir: the run; true when the destination is the company in use afterwards.
    bool Consolida();
    forms::Rejilla* rejilla() const { return m_rejilla; }

protected:
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;

private:
    void destinoIntro(bool consulta);
    void ocultaLista();

    forms::Rejilla* m_rejilla = nullptr;
    QString m_destino;  // as it stood when the pick list was built
    bool m_enCurso = false;
    bool m_consultando = false;
};

} // namespace tools
