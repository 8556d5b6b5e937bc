#pragma once
// fImpBarnol "Importación de datos MS-DOS": replaces the data of the company in use with the
// data the older DOS program exported for it (TMP/BARNOL/EXPTLDOS.VS under the installation's
// root). The company is replaced only once the whole file has been read; afterwards the user
// runs the data recovery, which rebuilds what the import does not derive.

#include "platform/forms/FormBase.h"
#include "tools/ImportacionDOS.h"

namespace tools {

class fImpBarnol : public forms::DialogBase {
    Q_OBJECT
public:
    fImpBarnol();
    // The run of cmnOk.
    void ejecuta();
    const ResultadoImportacionDOS& ultimo() const { return m_ultimo; }

protected:
    void formUnload(bool& cancelar) override;

private:
    bool m_enCurso = false;
    ResultadoImportacionDOS m_ultimo;
};

} // namespace tools
