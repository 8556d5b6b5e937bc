#pragma once
// The conversion windows: a pending source document (supplier order, customer order, quote or
// proforma) is loaded by series, party and number; the header frame gives the target's number,
// date and header values; then the whole document is converted at once or line by line (the
// rest kept pending or deleted when the conversion is closed). What differs from one window to
// another (kinds, counters, captions, party, the header frame) is its TablaConversion and its
// header hooks; the conversions themselves are the engine's (engine/Conversion.h).

#include <QList>
#include <QStringList>

#include <memory>

#include "engine/Conversion.h"
#include "engine/Documento.h"
#include "engine/LineasDocumento.h"
#include "editors/VentanaDocumento.h"
#include "platform/forms/Rejilla.h"

class QGridLayout;
class QHBoxLayout;

namespace forms {
class BarraHerramientas;
}

namespace editors {

struct TablaConversion {
    QString nombre;          // form name ("FActPro")
    QString caption;         // window title
    QString tituloProceso;   // process title
    QString programa;        // "PACTPRO", "PACTCLI", "PACTPRE", "PACTFOR"
    QString tipo;            // side of the documents and party kind: "P" supplier, "C" customer
    QString clase;           // source class: "P" order, "N" quote, "E" proforma
    QString linea;           // source lines' origin: "PPR", "PCL", "PRE", "PRO"
    QString contador;        // target counter of the series: "SerAlbP", "SerAlb"
    QString contadorPedido;  // counter when the target is a customer order ("SerPCli"); empty:
                             // the window has no choice of target
    QString etiquetaPersona; // "Proveedor", "Cliente"
    QString etiquetaDocumento; // "Pedido", "Presupuesto", "Proforma"
    QString ventanaConsulta; // pick list of the toolbar's "Docum"
    QString ventanaListar, programaListar; // printing window of "Listar" and its option code
    QString programaEditor;  // option code of the source's editor (its postings are undone)
    QString etiquetaTotal;   // caption of the total frame
    QString cajaFecha;       // box of the target's date
    QString cajaConcepto;    // box of the target's stock concept
    QStringList entradasMenu; // main-menu entries held while the window is active
    bool conEntrada = false;  // the target's footer has the down payment ("Entrada")
};

// The stored document (side, class, series, party, number) by its key; IdCab 0 when it is not
// on file.
engine::CabeceraDocumento BuscaDocumento(const QString& tipo, const QString& clase,
                                         const QString& serie, const QString& persona,
                                         const QString& numero);

// The footer values typed for the target `nota` (side, class, series, party, number): stored
// with CabTot recomputed as the sum of its lines, in one transaction. False when the document
// is not on file (nothing stored).
bool CierraDocumentoDestino(engine::CabeceraDocumento& nota);

// The rest of the source is not kept: its lines lose their postings as the source's editor
// (`programaEditor`) made them and go, and so does the header, in one transaction. Refused
// with "No puede borrarse el documento." when the source is not pending. False when nothing
// was deleted.
bool BorraRestoDocumento(const engine::CabeceraDocumento& origen, const QString& programaEditor);

class VentanaConversion : public VentanaDocumento {
    Q_OBJECT
public:
    VentanaConversion(TablaConversion tabla, QWidget* parent = nullptr);

    void Editar();
    void LimpiaCampos(bool bTodos);
    void AgregarRegistro(bool graba);
    // Line conversion.
    bool MovHisActual(qint64 lRegHis);
    void PasaDatosHisto(bool bExisteHis);
    void InicializaLinea();
    void ActualizaLineaPedido(bool normal, bool primeraLin);
    void RefrescaLineas();

    bool documentoGrabado() const { return m_documentoGrabado; }
    const TablaConversion& tabla() const { return m_tabla; }

protected:
    void formLoad() override;
    void formActivate() override;
    void formDeactivate() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

    // The header frame "Frame3" of the window's target (its boxes added to `g`); the boxes
    // whose Esc closes the window are added to `escape`.
    virtual void construyeCabecera(QGridLayout* g, QStringList& escape) = 0;
    // The header boxes loaded from the source header, and emptied by LimpiaCampos.
    virtual void cargaCabecera(const engine::CabeceraDocumento& c);
    virtual void limpiaCabecera();
    // The target header values of the boxes handed to the engine.
    virtual void datosCabecera(engine::DatosConversion& d) const;
    // Whether the conversion goes into a customer order (quotes and proformas with OptPed).
    virtual bool comoPedido() const { return false; }
    // The target number proposed from the series (recordset on it) at this moment.
    void proponeNumero();
    // Called once the options frame is built: windows with a choice of target add it here.
    virtual void construyeOpciones(QHBoxLayout*) {}
    void abreMaestro(const char* ventana, const QString& codigo, const QString& codigo2 = {});
    // "?" in `caja` opens the look-up of `tabla` by `indice` and takes the code chosen.
    void consultaCodigo(const char* caja, const char* indice, const char* tabla);
    // Enter in a code box of the header: an empty code is accepted; one not in `tabla` opens
    // its master window `ventana` (on the code when `pasaCodigo`) and the box keeps the focus.
    void codigoMaestro(const char* caja, const char* tabla, const char* indice,
                       const char* ventana, bool pasaCodigo);
    // The same for an address of the document's party (`tabla` by `indice` = side, party,
    // code): "?" lists the party's own addresses; an unknown one opens `ventana` on the party
    // and the code.
    void consultaDireccion(const char* caja, const char* indice, const char* tabla);
    void direccionMaestro(const char* caja, const char* tabla, const char* indice,
                          const char* ventana);
    // The handlers of the header boxes the entry adds (called once the window is built).
    virtual void enlazaCabecera() {}
    // The customer's remarks memo in its frame (hidden when empty).
    void muestraComentarios(const QString& memo);
    // Builds the window: called by the entry's constructor (the header hooks are virtual).
    void inicia();

    TablaConversion m_tabla;

private:
    void construye();
    void enlaza();
    void serieIntro();
    void personaIntro();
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
    void cantidadIntro();
    void calculaImporte();
    void confirmaLinea();
    // A serial article of several units: one line of one unit per serial the user marked.
    void divideEnMatriculas(double cantidad);
    void unidadMeterMat();
    void unidadFechaMat();
    void muestraStock();
    // The party's earlier prices of the line's article; a row taken fills price and discount.
    void CargaHistoricoPrecios();
    void tomaPrecio(int fila);
    void tomaMatricula(int fila);
    void habilitaMenu(bool habilitado);
    engine::DatosConversion datos() const;
    void tomaDatos(const engine::DatosConversion& d);
    dao::Recordset& rsPersona() const;
    QString maestroPersona() const;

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
    QString m_serieCargada, m_personaCargada, m_numeroCargado;
    QStringList m_cajasEscape;
};

} // namespace editors
