#pragma once
// The article window "Gestión de Artículos": the article record, its supplier references with
// the recommended supplier, its alternative references, a search grid in which articles are also
// added and edited, and its stock rows and movements.

#include "masters/MaestroBase.h"
#include "masters/Movimientos.h"
#include "reports/PeticionInforme.h"

#include <QTabWidget>
#include <QTimer>

#include <memory>

class QTabWidget;

namespace forms {
class Rejilla;
}

namespace masters {

inline constexpr const char* kMsgArtEnAlmacenes =
    " Este Artículo existe en el fichero de almacenes. Suprimalo primero de almacenes. ";
inline constexpr const char* kMsgArtVacio = "El campo de Artículo no puede estar vacio. Pulse una tecla. ";
inline constexpr const char* kMsgNomVacio = "El campo de Nombre de Artículo no puede estar vacio. Pulse una tecla. ";
inline constexpr const char* kMsgArtExiste = "Este Artículo ya existe. Pulse una tecla. ";
inline constexpr const char* kMsgDtoMal = "El descuento no es un número. Pulse una tecla. ";

// The VAT kinds of the option buttons Option1 .. Option6.
extern const char* const kCodigosIva[6];

class FArti : public MaestroBase {
    Q_OBJECT
public:
    FArti();
    ~FArti() override;
    static DefinicionMaestro definicion();

    void EditarAlmacen();
    void EditarExtracto();
    void MovHisActual(qint64 lRegHis);
    void FiltraBusqueda(const QString& texto, int opcion);
    PaginaMovimientos& movimientos() { return *m_mov; }
    forms::Rejilla* rejillaBusqueda() const { return m_busca; }
    forms::Rejilla* rejillaAlmacenes() const { return m_alma; }
    forms::Rejilla* rejillaAlternativas() const { return m_alt; }
    const reports::PeticionInforme& peticion() const { return m_peticion; }

protected:
    void formLoad() override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void antesDelEnlace(dao::Recordset& rs) override;
    void despuesDelEnlace(dao::Recordset& rs) override;
    bool antesDeBuscar() override;
    bool puedeGrabar() override;
    bool puedeBorrar() override;
    bool borradoPropio() override;
    void ordena(bool ascendente) override;
    // "Listados" lists the alternative references while their tab is shown.
    bool ventanaBarra(const QString& ventana) override {
        return ventana == QLatin1String("FLisArt") && m_tabs && m_tabs->currentIndex() == 2 &&
               (abreVentana(QStringLiteral("FLisAlt"), true), true);
    }

private:
    QWidget* creaGenerales();
    QWidget* creaProveedores();
    QWidget* creaAlternativas();
    QWidget* creaBusquedas();
    QWidget* creaAlmacenes();
    void instalaReglas();
    void consultaReferencias();
    void editaCeldaBusqueda(forms::Evento& e);
    void editaCeldaAlternativa(forms::Evento& e);
    void imprime();
    void BorraReferenciaAlternativa();

    QTabWidget* m_tabs = nullptr;
    forms::Rejilla* m_prov = nullptr;
    forms::Rejilla* m_alt = nullptr;
    forms::Rejilla* m_busca = nullptr;
    forms::Rejilla* m_alma = nullptr;
    std::unique_ptr<PaginaMovimientos> m_mov;
    QTimer m_pausa;
    QString m_altNombrePendiente;  // name of the alternative typed on the new line
    reports::PeticionInforme m_peticion;
};

}  // namespace masters
