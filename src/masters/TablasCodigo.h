#pragma once
// The code-table windows: operators, zones, company banks, agents, payment terms, numbering
// series and carriers (full master windows), and tax types, agent commissions and the name
// tables (windows that share only the exit, the keys and some toolbar buttons).
//
// A full member is a `TablaCodigos`: a MaestroBase declaration plus what the code tables add to
// it — the toolbar of its group, the chart of the record shown and the listing (a report shown
// by the viewer, or a listing window) — and the rows of boxes that each window lays out.

#include "masters/Iban.h"
#include "masters/MaestroBase.h"
#include "reports/PeticionInforme.h"
#include "reports/VentasAnuales.h"

#include <QPointer>

class QGridLayout;
class QTabWidget;
class QVBoxLayout;

namespace forms {
class Rejilla;
class RejillaFija;
class FuenteDao;
}  // namespace forms

namespace masters {

// ---- messages ---------------------------------------------------------------------------------
inline constexpr const char* kMsgAcumZona = " Esta Zona tiene acumulados. No puede suprimirla.";
inline constexpr const char* kMsgAcumSerie = " Esta Serie tiene acumulados. No puede suprimirla.";
inline constexpr const char* kMsgAcumTraspo = " Este Trasportista tiene acumulados. No puede suprimirlo.";
inline constexpr const char* kMsgAcumAgente = " Este Agente tiene acumulados. No puede suprimirlo.";
inline constexpr const char* kMsgPorcentajes =
    " La suma de los porcentajes es distinta de 100%. Introduzca los valores correctamente para grabarlo. ";
inline constexpr const char* kMsgCodigoNoBorrable = "Este código no se puede borrar";
inline constexpr const char* kMsgZonaVacia = "El campo de Zona no puede estar vacio. Pulse una tecla. ";
inline constexpr const char* kMsgZonaExiste = "Esta Zona ya existe. Pulse una tecla. ";
inline constexpr const char* kMsgNombreVacio = "El campo de Nombre no puede estar vacio. Pulse una tecla. ";
inline constexpr const char* kMsgReferenciaVacia = "El campo de Referencia no puede estar vacío. Pulse una tecla. ";
inline constexpr const char* kMsgArticuloNoExiste = "Este Artículo no existe. Pulse una tecla. ";
inline constexpr const char* kMsgRegistroExiste = "Este registro ya existe. No pueden duplicarse. Pulse una tecla. ";
inline constexpr const char* kMsgSupervisorCiclo =
    "Este agente no puede ser el superior: es el propio agente o uno de sus subordinados.";

// The toolbar groups of the code tables: operators, banks and payment terms (no chart);
// zones, agents and carriers (chart); series (chart, no name search).
enum class GrupoBarra { SinGrafico, ConGrafico, Series };
// `listado`: the listing window's name, or "" when the listing is the window's report.
QList<BotonBarra> barraCodigos(GrupoBarra grupo, const QString& listado);

// The SEPA creditor identifier built from the presenter's tax code and suffix:
// "ES" + check digits + suffix + tax code without "-", "(", ")", "/", "\" and ".", in capitals
// and without blanks.
QString ReferenciaAcreedor(const QString& dni, const QString& sufijo);

// The company bank's account typed in six boxes, completed when the last one is left: boxes
// that hold a number padded to four digits; for a Spanish account (country "ES", or no country)
// the account check digits; then the country and the IBAN check digits. A foreign account gets
// no Spanish check digits.
EstadoIban CompletaIbanBanco(CajasIban& cajas, const QString& pais);

// Whether `supervisor` above `agente` would close a loop in the chain of supervisors.
bool SupervisorEnCiclo(const QString& agente, const QString& supervisor);

// The request of a code table's listing: the report `informe` of the data folder
// ("\\Reports\\LisOpe.rpt") over the company database, to the screen, no selection.
reports::PeticionInforme PeticionListado(const QString& informe);

// A counter as the series keep it: right-aligned in 6 characters ("" -> six blanks).
QString ContadorSerie(const QString& texto);

class TablaCodigos : public MaestroBase {
    Q_OBJECT
public:
    // `grafico`: the chart tag ("rsZon"), "" for none; `informe`: the listing report under the
    // data folder ("\\Reports\\LisOpe.rpt"), "" when the listing is a window.
    TablaCodigos(DefinicionMaestro d, QString grafico, QString informe, bool sinEsperar = false);

    const reports::PeticionInforme& peticion() const { return m_peticion; }
    void Listado();

protected:
    // The toolbar and the code and name boxes; returns the window's layout for the rest.
    QVBoxLayout* montaCabecera(int largoCodigo, const QString& nombreEtiqueta = QStringLiteral("Nombre"));
    // The tab control `Saldos` with `flAcum` (tab "Actual") and, when `anos`, `flAcum1`..5.
    QTabWidget* montaSaldos(const QStringList& cabeceras, int columnas, bool anos, int ancho = 115);
    // Column c (1-based) of `flAcum` from the 12 fields beginning at ordinal primeros[c-1];
    // row 13 the sums (in FormatoImporte when `totalImporte`, else the default format).
    void rellenaMeses(const QList<int>& primeros, bool totalImporte);

    // `campo` getting the focus sends it back to the code box while that is empty, else to the
    // name box while that is empty: a record gets code and name before its other data.
    void exigeCodigoYNombre(const QString& campo);

    void botonPropio(int posicion) override;
    bool ventanaBarra(const QString& ventana) override;

private:
    QString m_grafico, m_informe;
    bool m_sinEsperar = false;
    reports::PeticionInforme m_peticion;
};

// ---- the full members ------------------------------------------------------------------------

class FOpe : public TablaCodigos {
    Q_OBJECT
public:
    FOpe();
    static DefinicionMaestro definicion();
};

class FZonas : public TablaCodigos {
    Q_OBJECT
public:
    FZonas();
    static DefinicionMaestro definicion();
    forms::Rejilla* rejilla() const { return m_dbg; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void grabaAsociados() override;
    void ordena(bool ascendente) override;

private:
    void refrescaRejilla();
    QTabWidget* m_tabs = nullptr;
    forms::Rejilla* m_dbg = nullptr;
    std::shared_ptr<forms::FuenteDao> m_fuente;
};

class FBancos : public TablaCodigos {
    Q_OBJECT
public:
    FBancos();
    static DefinicionMaestro definicion();
    bool cargado() const { return m_paises; }

protected:
    void formLoad() override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void despuesDelEnlace(dao::Recordset& rs) override;

private:
    void saleIban6();
    void entraEntidad(int caja, bool consulta);
    CajasIban cajas() const;
    void ponCajas(const CajasIban& c);
    bool m_paises = false;
    QString m_pais;  // the country shown: blanking the window keeps it
};

class FSeries : public TablaCodigos {
    Q_OBJECT
public:
    FSeries();
    static DefinicionMaestro definicion();
    void Disponible(bool aceso);

protected:
    void formKeyDown(forms::Evento& e) override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void cargaAsociados() override;
    void limpiaAsociados() override;
    void despuesDelEnlace(dao::Recordset& rs) override;
};

class FPagos : public TablaCodigos {
    Q_OBJECT
public:
    FPagos();
    static DefinicionMaestro definicion();

protected:
    void formLoad() override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void cargaAsociados() override;
    void limpiaAsociados() override;
    bool antesDeGrabar() override;
    void despuesDelEnlace(dao::Recordset& rs) override;
    void grabaAsociados() override;

private:
    void eligeTipo(int tipo);
    void grabaYVuelve();
    QTabWidget* m_tabs = nullptr;
    bool m_opcionPendiente = false;  // left one calculation option for the other
};

class FAge : public TablaCodigos {
    Q_OBJECT
public:
    FAge();
    static DefinicionMaestro definicion();

protected:
    void formLoad() override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    bool antesDeGrabar() override;
    void despuesDelEnlace(dao::Recordset& rs) override;
    void grabaAsociados() override;

private:
    void entraSupervisor(bool consulta);
    QString m_tCom;  // AgeTCom as stored: kept unless an option is chosen
};

class FTraspo : public TablaCodigos {
    Q_OBJECT
public:
    FTraspo();
    static DefinicionMaestro definicion();

protected:
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;

private:
    bool m_grabandoFax = false;
};

// ---- the partial members ----------------------------------------------------------------------

// Tax types: a combo of codes, name, rates; Enter in the surcharge rate saves.
class FTipIva : public forms::FormBase {
    Q_OBJECT
public:
    FTipIva();
    void PreparaTiposIva();
    bool AgregarRegistro(bool graba);

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    void muestraCodigo();
};

// The eight name tables in one grid.
class FichNom : public forms::FormBase {
    Q_OBJECT
public:
    FichNom();
    void eligeTabla(int i);
    int tabla() const { return m_tabla; }
    forms::Rejilla* rejilla() const { return m_dbg; }
    const reports::PeticionInforme& peticion() const { return m_peticion; }
    void Imprimir();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    int m_tabla = 0;
    forms::Rejilla* m_dbg = nullptr;
    std::shared_ptr<forms::FuenteDao> m_fuente;
    reports::PeticionInforme m_peticion;
};

// The agents' commission bands: by agent, tariff and article (lineal) or the agent's general
// bands under the tariff "TABLAS" (mensual).
class FComAge : public forms::FormBase {
    Q_OBJECT
public:
    explicit FComAge(bool lineal);
    forms::Rejilla* rejilla() const { return m_dbg; }
    void GrabarRegistro();
    void BorrarRegistro();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void entraAgente(forms::Evento& e);
    void entraTarifa(forms::Evento& e);
    void abreRejilla();
    void cierraRejilla();
    void antesDeCelda(forms::Evento& e);
    void clicBarra(int posicion);
    QString tarifa() const;
    bool m_lineal;
    forms::Rejilla* m_dbg = nullptr;
    std::shared_ptr<forms::FuenteDao> m_fuente;
    int m_filaTocada = -1;
};

}  // namespace masters
