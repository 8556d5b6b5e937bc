#pragma once
// FBloqAlb ("Bloqueo de Albaranes"): every open delivery note of the company in a grid with a
// "Bloquear" tick; the ticks live in the user's CabPan rows and, when the user confirms, the
// ticks the user changed here are copied to the headers of the notes still open and as listed.

#include <QHash>

#include "platform/db/Recordset.h"
#include "platform/forms/FormBase.h"

namespace forms {
class Rejilla;
class FuenteDao;
}  // namespace forms

namespace sales {

class FBloqAlb : public forms::DialogBase {
    Q_OBJECT
public:
    explicit FBloqAlb(QWidget* parent = nullptr);

    // Puts rsCabPan on the user's CabPan row `lRegAux`; false after "Movimiento suprimido por
    // otro usuario" when it has gone.
    bool MovFacActual(qint64 lRegAux);

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    bool CargaAlbaranesBloqueo();
    void AnadeFilaBloqueo(dao::Recordset& cab, dao::Recordset& pan, dao::Recordset& cli);
    void GrabaMarcaBloqueo(int fila);
    void OrdenaRejilla(bool ascendente);
    void refrescaLista();
    void aplica();

    forms::Rejilla* m_rejilla = nullptr;
    std::shared_ptr<forms::FuenteDao> m_fuente;
    // The tick each listed note had when the list was built, by IdCab of CabPan.
    QHash<qint64, bool> m_marcaInicial;
    qint64 m_IdCabActual = 0;
};

}  // namespace sales
