#pragma once
// FActFac "Actualización de Facturas": the question whether to update every issued invoice of
// the series or only those in the ranges, the ranges, the accounting portfolio options, the
// series held from its Enter until the update starts, and the update run with the invoice in
// progress and a progress bar.

#include "platform/db/Recordset.h"
#include "platform/forms/FormBase.h"
#include "sales/RangoFacturacion.h"

namespace sales {


class FActFac : public forms::DialogBase {
    Q_OBJECT
public:
    explicit FActFac(QWidget* parent = nullptr);
    // Whether the series row is held by this window now.
    bool serieRetenida() const;

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void respuestaTodas();
    void preguntaPrimero(const QString& caja);
    void clienteIntro(const QString& caja, const QString& etiqueta, bool consulta);
    void pasoSerie();
    void pasaConta();
    void actualizar();

    RangoFacturacion* m_rango = nullptr;
    bool m_todasContestada = false;
    FilaRetenida m_serie; // the series row held in edit
};

} // namespace sales
