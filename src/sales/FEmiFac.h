#pragma once
// "Emisión de Facturas" (FEmiFac): the user picks a series, ranges of customers, notes, dates
// and print codes, the invoice date, optionally a payment form for every invoice, a model and
// the invoicing mode; "Imprimir" runs the invoicing run, shows the invoices in the viewer and
// closes the run. From the series' Enter until the run has printed, the window keeps the
// series row locked (a customer range) or the customer's row (one customer), so a second
// workstation preparing the same run waits with the lock message.
//
// "Selección de Albaranes para Facturar" (FEmiFac2): the candidate notes of a run by
// selection, in a grid where the user ticks the ones to invoice; each tick is stored at once.

#include "platform/db/Recordset.h"
#include "platform/forms/FormBase.h"
#include "sales/RangoFacturacion.h"
#include "reports/PeticionInforme.h"
#include "sales/EmisionFacturas.h"

#include <QDate>

namespace forms {
class Rejilla;
class FuenteDao;
}  // namespace forms

namespace sales {


class FEmiFac : public forms::FormBase {
    Q_OBJECT

public:
    FEmiFac();

    RangoFacturacion* rango() const { return m_rango; }
    bool bloqueoPorSerie() const { return m_bloqueoPorSerie; }
    // Whether the window holds its lock now.
    bool bloqueado() const;
    // The last run and its print request.
    const Emision& emision() const { return m_emision; }
    const reports::PeticionInforme& peticion() const { return m_rptLis1; }
    // The mode letter of the option buttons ("F", "A", "R", else "S").
    QString modo() const;

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void pasoSerie();
    void imprime();
    void pagoIntro(forms::Evento& e);
    void botonBarra(const QString& clave);
    void muestraSeleccion();

    RangoFacturacion* m_rango = nullptr;
    FilaRetenida m_bloqueo;  // the series or customer row held in edit
    bool m_bloqueoPorSerie = false;
    QDate m_fechaDesdeEmision, m_fechaHastaEmision;
    Emision m_emision;
    reports::PeticionInforme m_rptLis1;
};

class FEmiFac2 : public forms::FormBase {
    Q_OBJECT

public:
    explicit FEmiFac2(QWidget* dueno = nullptr);
    forms::Rejilla* rejilla() const { return m_rejilla; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    forms::Rejilla* m_rejilla = nullptr;
};

// Registers FEmiFac and FEmiFac2 in the form registry.
void registraEmision();

}  // namespace sales
