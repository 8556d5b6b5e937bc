#pragma once
// The lists that the customer and supplier windows share, each declared by table, prefix and
// texts: the search tab (rows of the master table whose chosen column contains a text, edited
// in place), the movements tab with its row colours, detail and printed extract, the agenda
// entries of the party, and the ledger extract of its accounting account.

#include "masters/MaestroBase.h"
#include "reports/PeticionInforme.h"

#include <QStringList>
#include <QTimer>

class QTabWidget;

namespace forms {
class Rejilla;
}

namespace masters {

struct DefinicionTercero {
    QString tabla;            // "Clientes"
    QString prefijo;          // "Cli": fields CliCod, CliNom...
    QString tipo;             // HisTip and agenda Tipo of the party ("C")
    QString internos;         // internal movement types listed: "'ED', 'EA', ..."
    QStringList normales;     // movement types shown without the grey background
    QStringList tiposMovimiento;  // the highlight list
    QString informe;          // "ExtCli.rpt"
    QString palabra;          // "Cliente" (messages of the search grid)
    bool extractoPideCodigo = false;  // the printed extract needs a code
    QString mensajeSinCodigo;
    int pestanaBusquedas = 0, pestanaExtractos = 0;
    // Agenda list: height, left, top, width in twips for modes 1 and 2.
    std::array<int, 4> agenda1{}, agenda2{};
    QString botonExtracto;    // focused after the ledger extract
    QString ventanaDocumentos;  // the document query of the party ("FQryDoc3")
    QString tipoGrafico;        // TipoDocumento of the bar chart ("rsCli")
    bool graficoSinCodigo = false;  // the chart opens also without a code
};

class ListasTercero {
public:
    ListasTercero(MaestroBase* ventana, DefinicionTercero d);

    QWidget* creaBusquedas();
    QWidget* creaExtractos();
    // The agenda and ledger lists, laid where the window wants them.
    forms::Rejilla* creaAgenda(QWidget* padre);
    forms::Rejilla* creaContable();
    // Handlers of the lists; `tabs` is the window's tab strip.
    void instala(QTabWidget* tabs);

    void FiltraBusqueda(const QString& texto, int opcion);
    void OrdenaBusqueda(bool ascendente);
    void EditarExtracto();
    void OrdenaMovimientos(bool ascendente);
    void MovHisActual(qint64 lRegHis);
    void MuestraDetalleMovimiento();
    void imprimeExtracto();
    void muestraAgenda();
    // The toolbar's document query and chart with their hand-over; false for other windows.
    bool ventanaBarra(const QString& ventana);
    // The window's key preview: keys of the lists are theirs, Esc hides the agenda. True when
    // the key was taken here.
    bool teclaVentana(forms::Evento& e);
    // The user's ledger-extract rows deleted and the list re-read.
    void borraExtracto();
    void extractoContable(const QString& cuenta);
    // Creates or updates the party's account in the linked accounting company from the boxes
    // of the window; `sinEnlace`: also without a linked company (its check says what is missing).
    void cuentaContable(const QString& iban, bool sinEnlace);
    bool ExtraeHistoricoContable(const QString& empresa, const QString& cuenta);
    void detenBusqueda() { m_pausa.stop(); }

    forms::Rejilla* busqueda() const { return m_busqueda; }
    forms::Rejilla* movimientos() const { return m_mov; }
    forms::Rejilla* contable() const { return m_conta; }
    forms::Rejilla* agenda() const { return m_agenda; }
    int busquedasEjecutadas() const { return m_busquedas; }
    const reports::PeticionInforme& peticion() const { return m_peticion; }
    reports::PeticionInforme& peticion() { return m_peticion; }

private:
    QString f(const char* sufijo) const { return m_d.prefijo + QLatin1String(sufijo); }
    QString condicionBusqueda(int opcion, QVariantList& params, const QString& texto) const;
    void editaCelda(forms::Evento& e);
    void detalleFilaActual();
    void leeExtracto();
    void vuelveAGenerales();

    MaestroBase* m_v;
    DefinicionTercero m_d;
    QTabWidget* m_tabs = nullptr;
    forms::Rejilla* m_busqueda = nullptr;
    forms::Rejilla* m_mov = nullptr;
    forms::Rejilla* m_conta = nullptr;
    forms::Rejilla* m_agenda = nullptr;
    QTimer m_pausa;
    int m_busquedas = 0;
    dao::Bookmark m_marcaMov;
    reports::PeticionInforme m_peticion;
};

}  // namespace masters
