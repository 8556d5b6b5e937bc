#pragma once
// The three windows that print customer delivery notes of one series in bulk, for ranges of
// numbers, dates and customers:
//   FEmiAlb  "Emisión de Albaranes"  open and invoiced-not-posted notes, through a model;
//   FRepAlb  "Repetición de Albaranes"  posted notes again, through a model;
//   FRepLAlb "Repetición de Listados de Albaranes"  a listing (rlisalb.rpt) of every note but
//            the open ones.
// One window, described by a table of its differences. The model windows fill the user's print
// buffer (CabAux) through the engine and hand the model the user's rows; the listing selects
// on the headers directly. None changes a document, a state or a counter.
//
// Typed numbers go right-aligned in six characters into every range, confirmed with Enter or
// not, so that "7" to "40" takes the notes 7 to 40. The company tables stay open around a run:
// the report reads the committed buffer, and the user's registered processes survive it.

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

#include <QDate>
#include <QString>

namespace reports {

struct DiferenciasAlbaranes {
    const char* nombre;        // window name
    const char* caption;
    const char* opcion;        // option code (ProgramaActivo)
    const char* proceso;       // process title, ended on closing
    forms::VentanaTwips modo1, modo2;
    bool conModelo;            // model list, printer labels and "Configurar"
    bool conValorado;          // the "Valorado" box (else a model gets 'S')
    bool confirmaCajas;        // confirming the series takes the customer boxes as they stand
};

class VentanaAlbaranes : public forms::FormBase {
    Q_OBJECT

public:
    explicit VentanaAlbaranes(const DiferenciasAlbaranes& d);

    const DiferenciasAlbaranes& diferencias() const { return m_d; }
    QString modeloElegido() const { return m_modelo; }
    QString clienteConfirmado(int i) const { return i == 1 ? m_cliente1 : m_cliente2; }
    // The request of the last run.
    const PeticionInforme& peticion() const { return m_rptLis1; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void confirmaSerie();
    void confirmaCliente(int i, int tecla, forms::Evento& e);
    bool compruebaDatos();
    void configura();
    void imprime();
    bool preparaBuffer(const QString& numero1, const QString& numero2, const QDate& fecha1,
                       const QDate& fecha2);
    QString formulaListado(const QString& numero1, const QString& numero2) const;

    const DiferenciasAlbaranes& m_d;
    QString m_modelo;
    QString m_cliente1, m_cliente2;  // the confirmed customer codes
    PeticionInforme m_rptLis1;
};

extern const DiferenciasAlbaranes kFEmiAlb;
extern const DiferenciasAlbaranes kFRepAlb;
extern const DiferenciasAlbaranes kFRepLAlb;

// Registers the windows in the form registry.
void registraVentanasAlbaranes();

}  // namespace reports
