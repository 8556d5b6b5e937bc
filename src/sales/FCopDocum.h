#pragma once
// FCopDocum ("Copia de Documentos de Clientes"): the user picks a quote, customer order or
// delivery note in the list of its tab, gives the customer, series and date of the new
// document and presses the copy button; the new document has the source's kind and the next
// number of the target series. The same window prints, or shows on screen, the picked
// document with a document model.

#include <memory>

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"
#include "sales/CopiaDocumentos.h"

class QTabWidget;

namespace forms {
class FuenteDao;
class Rejilla;
} // namespace forms

namespace sales {

class FCopDocum : public forms::DialogBase {
    Q_OBJECT
public:
    explicit FCopDocum(QWidget* parent = nullptr);

    // The picked row's document made current and prepared for printing.
    void MovActual(qint64 idCab);

    int pestana() const;
    QString numeroElegido() const { return m_numeroElegido; }
    qint64 idElegido() const { return m_idElegido; }

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void cargaLista(int tab, bool alFinal);
    void cambiaPestana(int tab);
    void OrdenaRejilla(bool ascendente);
    void eligeFila(int tab, int fila);
    bool compruebaCliente();
    bool compruebaSerie();
    void copia();
    void imprime(bool pantalla);
    forms::Rejilla* rejilla(int tab) const { return m_rejillas[tab]; }

    QTabWidget* m_tabs = nullptr;
    forms::Rejilla* m_rejillas[3] = {};
    std::shared_ptr<forms::FuenteDao> m_fuentes[3];
    QString m_opcionGuardada;
    QString m_numeroElegido;
    qint64 m_idElegido = 0;
    QString m_modeloElegido;
    reports::PeticionInforme m_rptLis1;
    bool m_comprobando = false;
    int m_pestana = 0;
};

void registraCopiaDocumentos();

} // namespace sales
