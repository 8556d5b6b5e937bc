#pragma once
// FSupFac "Consulta / Supresión de Facturas": the invoices of one customer in one series
// (registered ones and those of invoicing runs not yet updated), the reprint of one with a
// document model, its cancellation, and the listing of freed invoice numbers.

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

namespace forms {
class Rejilla;
}

namespace sales {

class FSupFac : public forms::DialogBase {
    Q_OBJECT
public:
    explicit FSupFac(QWidget* parent = nullptr);

    // Makes the list row `idAux` the selected one and enables the reprint and the cancellation;
    // a row gone meanwhile sends the user back to the customer box.
    void MovFacActual(qint64 idAux);
    qint64 filaElegida() const { return m_idAux; }

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    forms::Rejilla* rejilla() const;
    void serieIntro();
    bool cargaLista();
    void vuelveAlCliente();
    void eligeFilaActual();
    void consultar();
    void consultarOK();
    void anular();
    void anularOK();
    void cierraMarco(const QString& marco);
    void documentos();
    void listaNumerosAnulados();

    qint64 m_idAux = 0;
    QString m_modelo;
    bool m_anulando = false;
    reports::PeticionInforme m_rptLis1;
};

// Registers FSupFac and FActFac with the form registry.
void registraActualizacionFacturas();

} // namespace sales
