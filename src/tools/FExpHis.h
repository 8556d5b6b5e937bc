#pragma once
// FExpHis: every row of one history table (movements, issued invoices, invoice register,
// collections, settlements, receipts), in identifier order, written to a table file.

#include "tools/VentanaExportacion.h"

namespace tools {

class FExpHis : public VentanaExportacion {
    Q_OBJECT
public:
    FExpHis();

protected:
    void formLoad() override;
    QString baseFichero() const override;
    ResultadoExportacion recorre(const QString& ruta) override;

private:
    const ElementoExportacion* m_elemento = nullptr;
};

} // namespace tools
