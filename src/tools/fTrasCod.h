#pragma once
// fTrasCod "Cambio de Códigos de Ficheros": behind the supervisor's password, gives one record
// of a master table a new code and carries it into every table that names it.

#include "platform/forms/FormBase.h"
#include "tools/TraspasoCodigos.h"

namespace tools {

class fTrasCod : public forms::DialogBase {
    Q_OBJECT
public:
    fTrasCod();
    ClaseCodigo clase() const { return m_clase; }
    // Looks `codigo` up in the chosen master ("?" opens the look-up first); true when found.
    bool BuscaKey(QString& codigo, int& tecla);
    // The change of cmnOK after its two questions.
    void ejecuta();

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    void eligeClase(int indice);
    ClaseCodigo m_clase = ClaseCodigo::Clientes;
    bool m_encontrado = false;
};

} // namespace tools
