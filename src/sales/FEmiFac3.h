#pragma once
// FEmiFac3 ("Facturación de Clientes"): the pending delivery notes of one customer, opened
// from the customer card. The user confirms the customer (whose row the window then holds
// against other workstations) and a series; leaving the invoice date lists the candidate
// notes, the user ticks those to invoice, and "Imprimir" numbers them by the customer's own
// invoicing mode, shows the invoices in the viewer and closes the run.

#include <memory>

#include "platform/db/Recordset.h"
#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"
#include "sales/EmisionFacturas.h"

namespace engine {
class EdicionBloqueada;
}

namespace forms {
class Rejilla;
class FuenteDao;
} // namespace forms

namespace sales {

class RangoFacturacion;

// The customer run: the user's ticked candidate rows of em.cliente1 (unticked ones are
// deleted) become emission rows of invoices numbered by the customer's mode (CliFac): each
// note its own invoice in mode F, else one invoice for the customer's notes. Every invoice is
// written in one transaction with its number drawn under the series lock. Then the user's
// print rows of the customer's invoices in "E" are built (em.filasMostradas). True when there
// is something to print and close; a blocked customer is refused with its message.
bool EmiteFacturasCliente(Emision& em);

class FEmiFac3 : public forms::FormBase {
    Q_OBJECT
public:
    explicit FEmiFac3(QWidget* parent = nullptr);
    ~FEmiFac3() override;

    RangoFacturacion* rango() const { return m_rango; }
    // Whether the window holds the customer's row now.
    bool clienteBloqueado() const;
    const Emision& emision() const { return m_emision; }
    const reports::PeticionInforme& peticion() const { return m_rptLis1; }

    // Makes the user's print-buffer row `id` the current one of the shared CabAux recordset;
    // false after "Movimiento suprimido por otro usuario".
    bool MovAuxActual(qint64 id);
    // The candidate notes of the customer between the two numbers and dates.
    bool PreparaListaAlbaranes();
    // Shows the run's invoices, closes the run and gives the customer's row back.
    void ImprimeFacturasCliente();

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void construye();
    void enlaza();
    void clienteEntra();
    void clienteIntro();
    void serieIntro();
    void listaCandidatos();
    void vaciaLista();
    // The grid over the user's candidate rows in `orden`.
    void muestraCandidatos(const QString& orden);
    void salirDeRejilla();
    void ordena(bool ascendente);
    void imprime();
    void documentos();
    // The customer's row held under a pessimistic edit (the lock retried while another
    // workstation holds it). False when the customer is missing or the user gave up.
    bool bloqueaCliente(const QString& codigo, bool& existe);
    void liberaCliente();
    // The customer of Cliente1 checked, his name shown and his row held (`siempre`: taken
    // again even when held); false, with the focus in Cliente1, when he cannot be invoiced.
    bool confirmaCliente(bool siempre);
    // The customer on file and not blocked (the message shown otherwise).
    bool clienteUtilizable(const QString& codigo, QString* nombre);

    RangoFacturacion* m_rango = nullptr;
    forms::Rejilla* m_rejilla = nullptr;
    dao::Recordset m_cliente;
    std::unique_ptr<engine::EdicionBloqueada> m_bloqueo;
    Emision m_emision;
    reports::PeticionInforme m_rptLis1;
    bool m_registrada = false;
    bool m_listando = false;
};

// Registers FEmiFac3 in the form registry.
void registraFacturacionCliente();

} // namespace sales
