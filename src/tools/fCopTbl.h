#pragma once
// fCopTbl "Copiar datos entre empresas": copies one table (two for the yearly balances) of the
// origin company into the destination company, adding to or replacing the rows there. The
// list shows each table with its row count in the origin, which is the company in use.

#include "platform/forms/FormBase.h"

namespace tools {

class fCopTbl : public forms::DialogBase {
    Q_OBJECT
public:
    fCopTbl();

    // Writes captions and counts into flxTablas.
    void RellenaTablasCopia();
    // Click of cmnOk; true when the copy ran.
    bool Copia();
    int filaElegida() const { return m_fila; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;

private:
    void origenIntro(bool consulta);
    void destinoIntro(bool consulta);
    void modo();

    int m_fila = 0;
    bool m_origenHallado = true;
    bool m_destinoHallado = false;
    bool m_enCurso = false;
    bool m_consultando = false;
};

} // namespace tools
