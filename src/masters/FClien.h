#pragma once
// The customer window "Gestión de Clientes": the customer record on its tabs (general data,
// invoicing, bank and mandate, accounting, delivery and fiscal addresses, notes), the search
// and movements tabs, the balances of the current and five previous years, and the commands
// that start work on the customer shown (invoicing, documents, listings).

#include "masters/Iban.h"
#include "masters/ListasTercero.h"
#include "masters/MaestroBase.h"
#include "reports/PeticionInforme.h"

#include <QTimer>

#include <memory>

class QComboBox;
class QGroupBox;
class QTabWidget;

namespace forms {
class FuenteDao;
class Rejilla;
class RejillaFija;
}  // namespace forms

namespace masters {

inline constexpr const char* kMsgFaltaPaises = "Falta fichero Paises.txt";
inline constexpr const char* kMsgCifRepetido = "Existen otros Clientes con este mismo Cif";
inline constexpr const char* kMsgAcumuladosCliente = " Este Cliente tiene acumulados. No puede suprimirlo.";
inline constexpr const char* kMsgMovimientoSuprimido = "Movimiento suprimido por otro usuario";

// The "Medio de Pago" entries (FacturaE payment means).
extern const char* const kMediosPago[19];
// The movement-type highlight list.
extern const char* const kTiposMovimiento[10];

// The search fields by option number (0 "Código" ... 9 "Razón Social").
QString campoBusqueda(int opcion);
// The condition of a search list: the rows whose `campo` contains `texto` (matched literally);
// an empty text lists every row whose field is not null (all rows for the code).
QString condicionContiene(const QString& campo, bool esCodigo, QVariantList& parametros, const QString& texto);
// The statement of the search tab: the ten columns of every customer whose field contains
// `texto` (matched literally: quotes and wildcards are plain characters), ordered by the
// field; an empty text lists every customer whose field is not null.
QString sentenciaBusqueda(int opcion, const QString& orden, QVariantList& parametros,
                          const QString& texto);
// CliCriterio as the save computes it.
QString criterioCaja(bool empresaCriterioCaja, const QString& iva, const QString& pais);
// The "Medio de Pago" entry for a stored CliPagFacE ("7", "07" -> "07 Contrato Adjudicación").
QString medioDePago(const QString& codigo);
// A payment-day text as Enter leaves it: the nearest whole number, ties to even.
QString diaDePago(const QString& texto);
// Reads PAISES.TXT (Windows-1252): every line, cut to 60 characters. False when missing.
bool LeePaises(const QString& carpetaDatos, QStringList& paises, QString& error);
// Fills the country lists `combos` of a window from PAISES.TXT; false (message shown) when the
// file is missing.
bool CargaPaises(forms::FormBase* ventana, const QStringList& combos);

// The "&Acumulados" tab of the windows that keep monthly sales and costs (customers, families):
// the inner tab control `Saldos`, returned in `saldos`, with the current year's grid `flAcum`
// and the five previous years' `flAcum1` to `flAcum5`, and the button `ListaSaldos`. Without
// `cabeceras`, the sales columns of customers and families.
QWidget* creaPestanaAcumulados(QTabWidget*& saldos, const QStringList& cabeceras = {},
                               int anchoColumna = 120);

class FClien : public MaestroBase {
    Q_OBJECT
public:
    FClien();
    ~FClien() override;

    static DefinicionMaestro definicion();

    // Addresses (delivery "Env", fiscal "Fis").
    void EditarEnvios();
    void EditarFiscal();
    void LimpiaEnvios(bool bTodos);
    void LimpiaFiscal(bool bTodos);
    void LimpiaEnvFis();
    void AgregarRegistroEnv(bool graba);
    void AgregarRegistroFis(bool graba);
    // Movements tab.
    void EditarExtracto() { m_listas->EditarExtracto(); }
    void MovHisActual(qint64 lRegHis) { m_listas->MovHisActual(lRegHis); }

    // For tests and the benchmark: searches run and the search grid.
    int busquedasEjecutadas() const { return m_listas->busquedasEjecutadas(); }
    forms::Rejilla* rejillaBusqueda() const { return m_listas->busqueda(); }
    forms::Rejilla* rejillaMovimientos() const { return m_listas->movimientos(); }
    forms::Rejilla* rejillaContable() const { return m_listas->contable(); }
    forms::Rejilla* rejillaAgenda() const { return m_listas->agenda(); }
    void FiltraBusqueda(const QString& texto, int opcion) { m_listas->FiltraBusqueda(texto, opcion); }
    bool cargado() const { return m_paisesCargados; }
    // The last report request handed to the viewer (mandates, extract).
    const reports::PeticionInforme& peticion() const { return m_listas->peticion(); }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void alCambiarRegistro() override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void antesDelEnlace(dao::Recordset& rs) override;
    void despuesDelEnlace(dao::Recordset& rs) override;
    void cargaAsociados() override;
    void limpiaAsociados() override;
    void grabaAsociados() override;
    bool ventanaBarra(const QString& ventana) override;
    void ordena(bool ascendente) override;
    void formUnloadPropio() override;

private:
    // Building the tabs.
    QWidget* creaGenerales();
    QWidget* creaFacturacion();
    QWidget* creaBanco();
    QWidget* creaContabilidad();
    QWidget* creaDirecciones();
    QWidget* creaComentarios();
    QWidget* creaAcumulados();
    QWidget* creaComandos();
    void instalaReglas();
    void instalaBanco();
    void instalaBusquedas();

    // Rules.
    void CargaPaises();
    void CompruebaCifRepetido();
    void aplicaMarcosBanco();
    void reglaMandato(bool alGrabar);
    void completaCuenta();
    void entraEntidad(bool consulta);
    void entraIbanExtranjero();
    void saleIbanExtranjero();
    void imprimeMandato(bool core);
    void rellenaActual();
    void comandoDocumento(const QString& ventana, const QString& opcion, const QString& yaAbierta);
    void cuentaContable();
    void cargaDireccion(bool envio);
    void entraDireccion(bool envio, bool consulta);
    void agregaDireccion(bool envio, bool graba);
    void MuestraListaClientes(const QString& campo, const QString& texto);
    void eligeDeLista();
    CajasIban cajasIban() const;
    void ponCajasIban(const CajasIban& c);
    bool pestanaActual(const QString& nombre) const;

    QTabWidget* m_tabs = nullptr;
    QTabWidget* m_tabDir = nullptr;
    QTabWidget* m_saldos = nullptr;
    QGroupBox* m_marcoExt = nullptr;
    std::unique_ptr<ListasTercero> m_listas;
    forms::Rejilla* m_lstClientes = nullptr;
    forms::Rejilla* m_lstCif = nullptr;
    bool m_paisesCargados = false;
    bool m_primeraTecla = true;
    QString m_paisIban;   // country name of the foreign IBAN ("" when none)
    int m_longitudIban = 34;
    dao::Bookmark m_marcaEnv, m_marcaFis;
};

// Registers the windows of this library ("FClien", "FLisSalAnu").
void registraFormularios();

}  // namespace masters
