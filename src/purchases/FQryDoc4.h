#pragma once
// "Consulta de Documentos de Proveedores": the supplier orders and delivery notes of one
// supplier (or of every supplier), to print one with a model, show it, open an order in the
// supplier-order editor, or send it as a PDF by mail.

#include <QString>
#include <QVariantList>

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

namespace forms {
class Rejilla;
}

namespace purchases {

class FQryDoc4 : public forms::FormBase {
    Q_OBJECT

public:
    FQryDoc4();

    // The list condition of the hand-over globals (side, class, series, party; each one that is
    // not empty), with its values bound.
    static QString RellenaBusqueda(QVariantList& valores);
    // Makes the header `idCab` the chosen document; 0 when it has gone.
    void MovActual(qint64& idCab);
    // Writes the chosen document as a PDF with the chosen model. False (the user has been told)
    // when nothing was written.
    bool ExportToPDFQry4(const QString& ruta);
    QString modeloElegido() const { return m_modelo; }
    // The PDF of the chosen document in the company's documents folder.
    QString ficheroPDF() const;
    const reports::PeticionInforme& peticion() const { return m_rptLis1; }

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    forms::Rejilla* rejilla() const;  // of the current tab
    bool esPedidos() const;
    void cargaLista(bool pedidos, const QString& orden = QStringLiteral("IdCab"));
    void eligeActual();
    void cambiaPestana();
    void habilitaAcciones(bool si);
    void imprime(bool pantalla);
    void envia(bool programaCorreo);
    void ordena(bool ascendente);
    void gestionPedidos();

    reports::PeticionInforme m_rptLis1;
    QString m_modelo;
    QString m_programaAnterior;
    qint64 m_idCab = 0;
};

} // namespace purchases
