#pragma once
// The warehouse-article windows: "Gestión de Almacenes" (FAlma) keeps the stock row of one
// article in one warehouse (AlmSer "N"), "Gestión de Almacenes de Servicios" (FServi) the row of
// a service (AlmSer "S"); one class with the service variant. Each refuses the other's rows.
// A new stocked row asks for its opening movement, which is written together with the row.

#include "masters/MaestroBase.h"
#include "masters/Movimientos.h"
#include "reports/PeticionInforme.h"

#include <QDate>

#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;
class QTabWidget;

namespace forms {
class Rejilla;
}

namespace masters {

inline constexpr const char* kMsgEsServicio =
    "Este Artículo es un Servicio. No puede modificarlo en Almacenes. Pulse una tecla. ";
inline constexpr const char* kMsgEsAlmacen =
    "Este Artículo existe en Almacenes. No puede modificarlo en Servicios. Pulse una tecla. ";
inline constexpr const char* kMsgAcumAlmacen = " Este Artículo tiene acumulados en almacén. No puede suprimirlo.";
inline constexpr const char* kMsgAcumServicio = " Este Articulo tiene acumulados. No puede suprimirlo.";
inline constexpr const char* kMsgEmpresaCerrada = "Empresa cerrada. No puede realizar movimientos en ella";
inline constexpr const char* kMsgRefExiste = "Esta Referencia ya existe en el almacén. Pulse una tecla. ";
inline constexpr const char* kMsgFaltanCodigos = "Introduzca los datos de Almacén y Referencia. Pulse una tecla. ";
inline constexpr const char* kMsgFaltaAlmacen = "Debe de introducir Almacen. Pulse una tecla. ";
inline constexpr const char* kMsgFaltaArticulo = "Debe de introducir Artículo. Pulse una tecla. ";

// The suggested sale price: cost plus the margin percent of it (double precision, never stored).
double precioConBeneficio(double coste, double beneficio);
// A number as typed on this workstation ("1.234,5", "2.5", "2,5"); 0 when it is not one.
double numeroTecleado(const QString& texto, bool* ok = nullptr);
// The opening date proposed for a new row: 1 January of the company year.
QString fechaAperturaPropuesta();

// What an opening movement carries.
struct Apertura {
    QString almacen, articulo, operador;
    QDate fecha;
    double cantidad = 0, precio = 0;
};

class FAlma : public MaestroBase {
    Q_OBJECT
public:
    explicit FAlma(bool servicio = false);
    ~FAlma() override;

    static DefinicionMaestro definicion(bool servicio);
    bool servicio() const { return m_servicio; }

    void EditarExtracto();
    void MovHisActual(qint64 lRegHis);
    PaginaMovimientos& movimientos() { return *m_mov; }
    forms::Rejilla* rejillaLista() const { return m_lista; }
    const reports::PeticionInforme& peticion() const { return m_peticion; }
    // The list tab ("&Registros") read again.
    void ConsultaLista(const QString& orden = {});
    // The entry line under the list: adds the typed row (and its opening in FAlma).
    bool AltaEnLista();

    // Writes the opening movement and, in the same transaction, the row through `fila` (which
    // answers false when it did not write). Nothing is written when the row exists already.
    // Tests set `falloTrasApertura` to make the step after the movement fail.
    static bool GrabaAperturaYFila(const Apertura& a, const std::function<bool()>& fila);
    static inline std::function<void()> falloTrasApertura;

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void antesDelEnlace(dao::Recordset& rs) override;
    void despuesDelEnlace(dao::Recordset& rs) override;
    void limpiaAsociados() override;
    bool antesDeBuscar() override;
    bool consultaPropia(bool porNombre) override;
    bool ventanaBarra(const QString& ventana) override;
    void botonPropio(int posicion) override;
    void borraAsociados(dao::Database& base, const QVariantList& clave) override;
    void ordena(bool ascendente) override;
    void PrimerRegistro() override;
    void UltimoRegistro() override;

private:
    void extremoAlmacen(bool primero);
    QWidget* creaGenerales();
    QWidget* creaAcumulados();
    QWidget* creaLista();
    void instalaReglas();
    void muestraPVB(double coste, double beneficio);
    void rellenaActual();
    bool buscaAlmacen();
    void consultaArticulo();
    void abreApertura();
    void cierraApertura();
    void grabaDesdeVentana();
    void entraOperario(bool consulta);
    void imprime();
    void alternativas();
    void eligeAlternativa();
    void bloqueaParaApertura(bool bloquea);
    int pestanaLista() const { return m_servicio ? 1 : 2; }
    int pestanaExtracto() const { return m_servicio ? 2 : 3; }

    bool m_servicio;
    bool m_existe = false;
    QTabWidget* m_tabs = nullptr;
    QGroupBox* m_marcoApertura = nullptr;
    forms::Rejilla* m_lista = nullptr;
    forms::Rejilla* m_alternas = nullptr;
    std::unique_ptr<PaginaMovimientos> m_mov;
    QLineEdit* m_cajaArticulo = nullptr;
    QString m_sresLeido, m_sregLeido;  // the reserved and regularisation stock as shown
    reports::PeticionInforme m_peticion;
};

}  // namespace masters
