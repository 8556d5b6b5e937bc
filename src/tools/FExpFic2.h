#pragma once
// FExpFic2 "Exportación de ": the stock rows, tariff prices or supplier references of a range of
// warehouses, tariffs or suppliers (Key1 to Key2) and a range of articles (Key3 to Key4).

#include "tools/VentanaExportacion.h"

namespace tools {

class FExpFic2 : public VentanaExportacion {
    Q_OBJECT
public:
    FExpFic2();

protected:
    void formLoad() override;
    QString baseFichero() const override;
    ResultadoExportacion recorre(const QString& ruta) override;

private:
    QString m_opcion;
};

} // namespace tools
