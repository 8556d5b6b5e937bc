#pragma once
// fIniTbl "Inicialización de Tablas": re-creates one table of the company in use empty from the
// template, or the whole work database (last row of the list), after a confirmation frame and a
// question whose default answer is No.

#include "platform/forms/FormBase.h"

namespace tools {

class fIniTbl : public forms::DialogBase {
    Q_OBJECT
public:
    fIniTbl();

    void RellenaTablasInicializacion();
    // What the chosen row names; true when it was done.
    bool InicializaTabla();
    void eligeFila(int fila);
    int filaElegida() const { return m_fila; }

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    int m_fila = 0;
    QString m_textoAviso;
    bool m_enCurso = false;
};

} // namespace tools
