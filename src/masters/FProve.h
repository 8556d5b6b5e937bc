#pragma once
// The supplier window "Gestión de Proveedores": the supplier record on its tabs (general data,
// orders, bank), the purchases of the current and five previous years, the search and
// movements tabs, the supplier's agenda, its accounting account and ledger extract, and the
// commands that open its orders, documents and chart.

#include "masters/Iban.h"
#include "masters/ListasTercero.h"
#include "masters/MaestroBase.h"

#include <memory>

class QTabWidget;

namespace masters {

inline constexpr const char* kMsgAcumuladosProveedor = " Este Proveedor tiene acumulados. No puede suprimirlo.";
inline constexpr const char* kMsgSinProveedor = "Introduzca los datos de proveedor para poder solicitar el listado.";
inline constexpr const char* kMsgPedidosAbierto = "Ya tiene abierto el proceso de Gestión de Pedidos";

class FProve : public MaestroBase {
    Q_OBJECT
public:
    FProve();
    ~FProve() override;
    static DefinicionMaestro definicion();

    // The five previous-year purchase grids from the SalAnu rows of kind `Prefix`.
    void EditarSaldosProve(const QString& Prefix, const QString& Codigo);
    void EditarExtracto() { m_listas->EditarExtracto(); }
    void MovHisActual(qint64 lRegHis) { m_listas->MovHisActual(lRegHis); }
    ListasTercero& listas() const { return *m_listas; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void alCambiarRegistro() override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void antesDelEnlace(dao::Recordset& rs) override;
    void despuesDelEnlace(dao::Recordset& rs) override;
    bool ventanaBarra(const QString& ventana) override;
    void ordena(bool ascendente) override;
    void formUnloadPropio() override;

private:
    QWidget* creaGenerales();
    QWidget* creaPedidos();
    QWidget* creaBanco();
    QWidget* creaAcumulados();
    QWidget* creaComentarios();
    void instalaReglas();
    void instalaEnter();
    void CargaPaises();
    void rellenaActual();
    void completaCuenta();
    void entraEntidad(bool consulta);
    void cuentaContable(bool siempre);
    CajasIban cajasIban() const;
    void ponCajasIban(const CajasIban& c);

    std::unique_ptr<ListasTercero> m_listas;
    QTabWidget* m_tabs = nullptr;
    QTabWidget* m_saldos = nullptr;
    bool m_paisesCargados = false;
};

}  // namespace masters
