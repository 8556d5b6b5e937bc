#pragma once
// FBloque ("Actualización de  Pedidos de Clientes en Bloque"): converts the pending customer
// orders of a series within ranges of customers, numbers and dates into delivery notes. The
// series accepted is held under an edit lock while a run may use it, so that no other
// workstation raises its counters meanwhile.

#include "platform/db/Recordset.h"
#include "platform/forms/FormBase.h"
#include "sales/RangoFacturacion.h"

namespace sales {

class FBloque : public forms::FormBase {
    Q_OBJECT
public:
    explicit FBloque(QWidget* parent = nullptr);
    ~FBloque() override;

    // The series whose row this window holds now (empty when none).
    QString serieTomada() const { return m_serieTomada; }

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void aceptaSerie();
    bool tomaSerie(const QString& serie);
    void liberaSerie();
    void actualiza();

    FilaRetenida m_series;  // the accepted series row, held
    QString m_serieTomada;
    QString m_serieAceptada;
};

}  // namespace sales
