#pragma once
// "Consulta de Documentos de Proveedores": the supplier orders and delivery notes of one
// supplier (or of every supplier), to print one with a model, show it, open an order in the
// supplier-order editor, or send it as a PDF by mail.

#include <QString>
#include <QVariantList>

#include "reports/ConsultaDocumentos.h"

namespace purchases {

class FQryDoc4 : public reports::ConsultaDocumentos {
    Q_OBJECT

public:
    FQryDoc4();

    // The list condition of the hand-over globals (side, class, series, party; each one that is
    // not empty), with its values bound.
    static QString RellenaBusqueda(QVariantList& valores);
    // Makes the header `idCab` the chosen document; 0 when it has gone.
    void MovActual(qint64& idCab) override;
    // Writes the chosen document as a PDF with the chosen model. False (the user has been told)
    // when nothing was written.
    bool ExportToPDFQry4(const QString& ruta);
    // The PDF of the chosen document in the company's documents folder.
    QString ficheroPDF() const;

protected:
    QString sentencia(int pestana, QVariantList& valores) const override;
};

} // namespace purchases
