#pragma once
// The customer invoices and sales of past years and of every company of the installation:
//   - FQryFacAnu2 "Listado de Facturas Anuales" (menu): for ranges of series, customers and
//     dates, the annual invoice register, the invoices of the company in use, one customer's
//     sales of every past year and the lines of every company holding a text;
//   - FQryFacAnu "Consulta de Facturas Anuales" (customer card): the same cut down to the
//     customer the card showed when it opened it (no ranges, no current year).
// From the invoice lists the user views an invoice's PDF or mails it; every list sorts by its
// columns and prints through the annual listings.

#include "analysis/VentasAnteriores.h"
#include "platform/forms/FormBase.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace forms {
class Rejilla;
}

namespace analysis {

class ConsultaFacturasAnuales : public forms::FormBase {
    Q_OBJECT
public:
    // What a tab lists.
    enum Lista { Registro, Actual, Ventas, Busqueda };

    // Makes the invoice `id` of the current tab's list the selected one and fills the mail
    // frame; 0 (and the message) when another user removed it.
    void MovActual(qint64& id);
    // Fills the line detail from the user's HistoAnu row `id`; 0 when it is gone.
    void MovHisActual(qint64& id);
    // The mail accounts: the desktop mail program sends from its own, so there are none.
    void Which_Account_Number();

    Lista listaActual() const;
    forms::Rejilla* rejilla(Lista l) const;
    qint64 facturaElegida() const { return m_id; }
    QString rutaPDF() const { return m_pdf; }
    bool pausaTeclas() const { return m_pausa; }
    // The customer the gatherings and searches are for ("" every customer).
    QString persona() const { return m_persona; }

protected:
    ConsultaFacturasAnuales(const QString& nombre, bool conRangos);
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    QWidget* montaRangos();
    void cargaRegistro(const QString& orden);
    void cargaActual(const QString& orden);
    void cargaHistoAnu(Lista l, const QString& orden = {});
    void colorea(forms::Rejilla* g, const QString& campoImporte);
    void cambiaPestana();
    void eligePestana(int indice);
    void generaDatos();
    void recogeVentas();
    void busca();
    void filtraLineas(bool todos);
    void trasLista(forms::Rejilla* g, bool conFiltro);
    void eligeFactura(int fila);
    void eligeLinea(Lista l);
    void menuPDF(Lista l, int fila);
    void envia(bool programaCorreo);
    void marcaEnviada();
    void ordena(bool ascendente);
    void lista();
    void limpiaEleccion();
    void validaCliente(const QString& caja, forms::Evento& e);
    void confirmaSerie(const QString& caja, forms::Evento& e);
    FiltroAnual filtro() const;
    bool unSoloCliente();
    int indiceDe(Lista l) const;

    bool m_rangos;
    QList<Lista> m_pestanas;
    QString m_filtroRegistro, m_filtroActual;
    QString m_ordenRegistro, m_ordenActual;
    QVariantList m_valoresRegistro, m_valoresActual;
    qint64 m_id = 0;
    QString m_pdf;
    bool m_pausa = true;
    QString m_persona;
    QString m_programaAnterior;
};

class FQryFacAnu2 : public ConsultaFacturasAnuales {
    Q_OBJECT
public:
    FQryFacAnu2();
};

class FQryFacAnu : public ConsultaFacturasAnuales {
    Q_OBJECT
public:
    FQryFacAnu();
};

void registraFacturasAnuales();

} // namespace analysis
