#pragma once
// FBorSer "BORRADO DE SERIES DE DOCUMENTOS": behind the supervisor's password and the typed
// confirmation, a copy of the work database and a packed archive, then the deletion of a
// series with all its documents, invoices, receipts, collections and settlements.

#include "platform/forms/FormBase.h"

namespace tools {

class FBorSer : public forms::DialogBase {
    Q_OBJECT
public:
    FBorSer();
    // The copy, the packing and the deletion of the series in SeriePan. False when nothing was
    // deleted.
    bool ejecuta();

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    void confirma();
    void buscaSerie(bool consulta);
    bool m_autorizado = false;
};

} // namespace tools
