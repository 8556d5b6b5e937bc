#pragma once
// "Fichero de Retenciones": the withholding rates of the company (Rete) in one editable list,
// and "Información de los % de Retenciones", the reference sheet of the usual percentages.

#include "platform/forms/FormBase.h"

namespace forms {
class Rejilla;
}

namespace masters {

inline constexpr const char* kMsgCodigoReteVacio = "El campo de Codigo no puede estar vacio. Pulse una tecla. ";
inline constexpr const char* kMsgCodigoReteRepetido = "Ya existe una retención con este código. Pulse una tecla. ";
inline constexpr const char* kMsgPorcentajeVacio = "El campo de % Retención no puede estar vacio. Pulse una tecla. ";

class FReten : public forms::FormBase {
    Q_OBJECT
public:
    FReten();
    forms::Rejilla* rejilla() const { return m_lista; }
    // Re-reads the rows (every code but the empty one, by code) and stands on the last one.
    void leeRetenciones();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void antesDeCelda(forms::Evento& e);
    forms::Rejilla* m_lista = nullptr;
};

class FInfRete : public forms::FormBase {
    Q_OBJECT
public:
    FInfRete();
};

}  // namespace masters
