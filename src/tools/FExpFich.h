#pragma once
// FExpFich "Exportación de ": the rows of one master or auxiliary table whose code lies in the
// range of Key1 to Key2, written to a table file.

#include "tools/VentanaExportacion.h"

namespace tools {

class FExpFich : public VentanaExportacion {
    Q_OBJECT
public:
    FExpFich();

protected:
    void formLoad() override;
    QString baseFichero() const override;
    ResultadoExportacion recorre(const QString& ruta) override;

private:
    const ElementoExportacion* m_elemento = nullptr;
};

} // namespace tools
