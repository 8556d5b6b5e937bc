#pragma once
// FExpDoc: the pending documents of one kind (supplier or customer orders, quotes, proformas,
// delivery notes) of one series, in a range of numbers, parties and dates, each with all its
// lines, written to a document file.

#include "tools/VentanaExportacion.h"

namespace tools {

class FExpDoc : public VentanaExportacion {
    Q_OBJECT
public:
    FExpDoc();

protected:
    void formLoad() override;
    QString baseFichero() const override;
    ResultadoExportacion recorre(const QString& ruta) override;

private:
    void confirmaSerie();
    void numeroDocumento(const QString& caja, forms::Evento& e);
    void fecha(const QString& caja, forms::Evento& e);
    QString m_opcion;
};

} // namespace tools
