#pragma once
// FActPro: the receipt of supplier orders ("Actualización de Pedidos a Proveedores"). An order
// is loaded by series, supplier and number; the receipt frame gives the delivery-note number,
// the reception date and concept; then the whole order is received at once or line by line
// (the rest kept pending or deleted when the receipt is closed). The conversions themselves
// are the engine's (engine/Conversion.h), fed from this window's boxes.

#include <QList>

#include <memory>

#include "engine/Conversion.h"
#include "engine/Documento.h"
#include "engine/LineasDocumento.h"
#include "editors/VentanaDocumento.h"
#include "platform/forms/Rejilla.h"

namespace forms {
class BarraHerramientas;
}

namespace purchases {

class FActPro : public editors::VentanaDocumento {
    Q_OBJECT
public:
    explicit FActPro(QWidget* parent = nullptr);

    void Editar();
    void LimpiaCampos(bool bTodos);
    void AgregarRegistro(bool graba);
    // Line receipt.
    bool MovHisActual(qint64 lRegHis);
    void PasaDatosHisto(bool bExisteHis);
    void InicializaLinea();
    void ActualizaLineaPedido(bool normal, bool primeraLin);
    void RefrescaLineas();

    bool documentoGrabado() const { return m_documentoGrabado; }

protected:
    void formLoad() override;
    void formActivate() override;
    void formDeactivate() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void construye();
    void enlaza();
    void serieIntro();
    void proveedorIntro();
    void numeroIntro();
    void albaranIntro();
    void conceptoIntro();
    void textoIntro();
    void continuar();
    void salirOpciones();
    void estadoCabecera();
    void piePorte();
    void validaDatos();
    void botonBarra(const QString& clave);
    void cargaLineas();
    void abreFila(int fila);
    void libroIntro();
    void cantidadFoco();
    void calculaImporte();
    void confirmaLinea();
    void unidadMeterMat();
    void unidadFechaMat();
    void muestraStock();
    // The supplier's earlier prices of the line's article; a row taken fills price and discount.
    void CargaHistoricoPrecios();
    void tomaPrecio(int fila);
    void tomaMatricula(int fila);
    void habilitaMenu(bool habilitado);
    engine::DatosConversion datos() const;
    void tomaDatos(const engine::DatosConversion& d);

    forms::Rejilla* m_rejilla = nullptr;
    forms::Rejilla* m_precios = nullptr;
    forms::Rejilla* m_matriculas = nullptr;
    std::shared_ptr<forms::FuenteMemoria> m_fuente;
    forms::BarraHerramientas* m_barra = nullptr;
    QList<engine::LineaDocumento> m_lineas;
    bool m_documentoGrabado = false;
    bool m_enRejilla = false;
    bool m_ofrecerMatricula = false;
    bool m_lineaAgotada = false;
    bool m_cerrando = false;
    qint64 m_idLineaActual = 0;
    int m_filaActual = 0;
    int m_unidadesPorMatricular = 0;
    int m_unidadActual = 0;
    int m_unidadesTotales = 0;
    qint64 m_idCabPedido = 0;
    QString m_serieCargada, m_proveedorCargado, m_numeroCargado;
};

} // namespace purchases
