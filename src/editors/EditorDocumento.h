#pragma once
// EditorDocumento: the window every document editor is built on (delivery notes, invoices,
// orders, quotes, proformas, supplier documents, internal notes). It holds the header boxes
// with their look-ups and numbering, the line grid with the line strip, the commit of a line
// with the take-back of the stored one, the deletions, the footer and the toolbar. Each
// editor is a table of its differences (DiferenciasEditor) plus what is really its own. The
// records are stored by the engine (engine/LineasDocumento.h, engine/Numeracion.h); this
// window only fills them from its boxes and shows what came back.

#include "engine/Documento.h"
#include "engine/LineasDocumento.h"
#include "platform/db/Recordset.h"
#include "editors/VentanaDocumento.h"
#include "platform/forms/Rejilla.h"

#include <QMap>
#include <QRect>
#include <QStringList>

#include <functional>

#include <memory>

namespace forms {
class BarraHerramientas;
}

namespace editors {

struct DiferenciasEditor {
    QString nombre;            // window name: "FAlba"
    QString caption;           // "Gestión de Albaranes"
    QString tituloProceso;     // "ALBARANES"
    QString programa;          // option code while it runs: "PCABECE"
    QString lado = QStringLiteral("C");   // CabTip
    QString clase = QStringLiteral("A");  // CabDef
    QString contador = QStringLiteral("SerAlb"); // the series counter proposed
    QString etiquetaNumero = QStringLiteral("Albarán");
    QString etiquetaTotal = QStringLiteral("Total Albarán ");
    QString nombreDocumento = QStringLiteral("Albarán"); // "Este Albarán corresponde a otro cliente"
    QString sinLineas = QStringLiteral("No pueden grabarse albaranes sin lineas.");
    engine::ClaseEditor lineas;          // origin, movement, counter word
    bool completo = true;    // block box, previous-VAT box, withholding stored, hand-over read
    bool tiraFija = false;   // the line strip stays below the grid with captions
    bool validaCab = false;  // header validation button between the date and the agent
    bool escapeDejaPie = false; // Esc in the footer gives the line grid back
    forms::VentanaTwips modo1, modo2;
    // Menu entries disabled while another window is active (captions).
    QStringList entradasMenu;
    // Toolbar keys by position ("-" a separator); empty: the delivery-note toolbar.
    QStringList barra;
    // Supplier documents: the party is a supplier (Prove, FProve); the customer's boxes
    // (agent, tariff, payment, entry, withholding, block) and the label buttons are left out;
    // prices come from the supplier's references or the last purchase price, discounts from
    // the supplier, and the price history is the supplier's receipts.
    bool proveedor = false;
    QString estadoNuevo = QStringLiteral("A");  // CabEst of a new document
    QString consultaDocumentos = QStringLiteral("FQryAlb"); // "Docum" pick list
    QString ventanaListar = QStringLiteral("FEmiAlb");      // "Listar"
    QString programaListar = QStringLiteral("PEMIALB");
    QString procesoListar = QStringLiteral("EMISION DE ALBARANES"); // registered by "Listar"
    QString modelos = QStringLiteral("*.Alb");                // models of "Impresora"
    // Customer orders, quotes and proformas: pending ("P") until converted. The hand-over codes
    // are read and emptied as the full editor does them; their lines are neither checked
    // against the stock nor against the warehouse's opening date; "Listar" is enabled only
    // when its window is part of the program.
    bool pendiente = false;
    // The series box ignores the hand-over codes and "Eliminar" leaves them (proformas).
    bool sinTraspaso = false;
    // The withholding button with its rate box ("% RETENCION") in the footer; with
    // `guardaRetencion` the code is stored with the header and loaded with its rate (the
    // full editor always does both).
    bool retencion = true;
    bool guardaRetencion = false;
    // The stock frame shows the sale price, the last purchase price and the location.
    bool precioVenta = true;
    bool ultimaCompra = true;
    // The footer's validation button ("": "ValidaAlbaran", "ValidaDocumento" for suppliers).
    QString botonValida;
    // Where the serial list and the price history lie in layout modes 1 and 2 (left, top,
    // width, height in twips); an empty one: beside the line strip.
    QRect sitioMatriculas[2], sitioPrecios[2], sitioAlternas[2];
    // Captions of the stock frame's boxes that differ from the delivery note's, by box name.
    QMap<QString, QString> titulosStock;
    // Toolbar tooltips that differ from the delivery note's, by key.
    QMap<QString, QString> consejosBarra;
    // Internal notes: the party of the header is an operator (Operario, FOpe; labels Nombre,
    // Cate and Depar); the header holds the concept, the text and a second date (CabPre); the
    // footer packages and kilos only.
    bool operario = false;
    // Each line chooses its movement in the list TipoM before the warehouse (its code in the
    // hidden box HisTMov); the line is an article line. The commit is the engine's
    // GrabaLineaInterna.
    bool movimientoPorLinea = false;
    // A second warehouse (Destino, " Almacén Destino") after the warehouse, for transfers.
    bool segundoAlmacen = false;
    // The line's concept (HisTex with its name NomCon) and counterparty (HisPer2 with NomCli)
    // after the description.
    bool contrapartida = false;
};

class EditorDocumento : public VentanaDocumento {
    Q_OBJECT
public:
    explicit EditorDocumento(DiferenciasEditor d, QWidget* parent = nullptr);

    const DiferenciasEditor& diferencias() const { return m_d; }

    // The header on screen as a record; the stored header (IdCab) when it has been saved.
    virtual engine::CabeceraDocumento cabecera() const;
    bool cabeceraGrabada() const { return m_cabeceraGrabada; }
    bool editandoLinea() const { return m_editandoLinea; }

    // The window's operations, as the other editors name them.
    virtual void Editar();
    virtual void LimpiaCampos(bool todos);
    virtual bool GrabaDocumento();
    void PasaDatosHisto(bool existe);
    virtual void ActualizaLineaAlbaran();
    void RefrescaLineas();
    void SuprimeLinea();
    void SuprimeDocumento();

protected:
    void formLoad() override;
    void formActivate() override;
    void formDeactivate() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

    // What the editors built on this one change: the steps below, and every member.
    void construye();
    void enlaza();
    // Enter in a box runs `paso`; a box it gives the focus to keeps it.
    // "?" in a code box opens the code look-up; the chosen code replaces the text.
    void consultaCodigo(const char* caja, const char* indice, const char* tabla, bool direccion);
    // Header.
    // The series box gets the focus: a document or customer handed over is taken.
    void tomaTraspaso();
    virtual void serieIntro();
    virtual void clienteIntro();
    // The customer's name, tax code and remark, the remark in the status bar, and the memo
    // frame shown when he has a memo.
    void muestraCliente(const dao::Recordset& rs);
    void numeroIntro();
    // The header key `codigo` looked up in `rs`: one not on file opens the master window
    // `ventana` with it and sends the focus back to `caja`.
    bool claveEnFichero(dao::Recordset& rs, const char* indice, const QString& codigo,
                        const char* ventana, const char* caja);
    void codigoIntro(const char* caja, const char* tabla, const char* indice, const char* ventana,
                     const char* marca);
    void direccionIntro(const char* caja, const char* tabla, const char* indice,
                        const char* ventana);
    void textoIntro();
    virtual void pasaALineas();
    virtual void documentoNuevo();
    virtual void aplicaEstado();
    // An existing document the number box found (rsCabece on it) that this window does not
    // open: true after telling why; nothing of it is loaded.
    virtual bool rechazaDocumento(dao::Recordset& cab);
    // "Listar" may be enabled: its printing window is part of the program (or not asked).
    bool listarDisponible() const;
    // The box the entry goes back to when the amount received on delivery was refused.
    virtual QString entregaRechazada() const { return QStringLiteral("CabEnt"); }
    virtual void validaAlbaran();
    // The party's documents of the series in the pick list: the number chosen ("" none).
    QString documentoElegido();
    // The document pick button: the chosen number loaded, or a new document with it.
    virtual void buscaDocumento();
    // "?" typed in the number box: the chosen number, or the series counter again.
    virtual void consultaNumero();
    // Back to an empty header with the key frames open, ready for the next document.
    void cabeceraVacia();
    void grabar();
    // A header just stored for the first time: its number shown, the keys it was stored under
    // taken as the loaded ones, the date fixed and "Grabar" enabled.
    void tomaCabeceraNueva(const engine::CabeceraDocumento& c);
    // Lines.
    void cargaLineas();
    void abreFila(int fila);
    void tipoIntro();
    void almacenIntro();
    virtual void referenciaIntro();
    virtual void cantidadIntro();
    virtual void precioIntro();
    // Price and discount proposed for a supplier's article line.
    void propuestaProveedor(const QString& almacen, const QString& articulo);
    virtual void descuentoIntro();
    void calculaImporte();
    // Enter in the commercial reference: a code not in NomRef opens the name tables and keeps
    // the entry; otherwise the line is committed.
    void referenciaComercialIntro();
    // An article line's article and warehouse article exist and its movement may be made;
    // otherwise the master window to create them opens (or the check has said why), the
    // focus goes to the box to correct and false comes back.
    bool articuloDeLineaValido();
    void muestraArticulo();
    // Shows the long-description box under the line's description, with its text.
    void MuestraLibro();
    // The serial-number frame, offered once per visit of the quantity for an article that
    // carries serial numbers.
    void muestraMatricula();
    virtual engine::LineaDocumento lineaDeCajas() const;
    virtual void salirDeRejilla();
    // Activation.
    void guardaMarca(const char* tabla, dao::Recordset& rs);
    void restauraMarcas();
    void habilitaMenu(bool habilitado);
    // A toolbar key pressed, told apart by its key text; an editor may take some keys itself.
    virtual void botonBarra(const QString& clave);
    // "Borrar" on the open line: true when this editor refuses to delete it (it has said why).
    virtual bool rechazaSupresionLinea() { return false; }
    // The print buffer of the note on screen and the model chooser: the document ("Impresora"),
    // one label per package ("Etiquetas") or per article unit ("Etiquetas2").
    void imprime(const QString& clave);
    // The withholding types panel; a row taken fills CabRet and RetePor.
    void muestraRetenciones();
    void tomaRetencion(int fila, int columna);
    // The prices this customer was charged before for the article of the open line, built in
    // the user's "PRECIO" rows of EtiArt; a row taken fills the price and the discount.
    virtual void CargaHistoricoPrecios();
    virtual void tomaPrecio(int fila);
    // The article's alternative references with their stock per warehouse (the user's
    // "ALTERN" rows); a row taken fills the warehouse and the article of the open line.
    void CargaReferenciasAlternativas();
    void tomaAlternativa(int fila, int columna);
    // The serial-number movements of the line's article in its warehouse (the user's "MATRIC"
    // rows); a row taken fills the serial number and its guarantee date.
    void CargaMatriculas();
    void tomaMatricula(int fila, int columna);
    // The full editor's comment entries of the work agenda that the user wrote for the
    // customer on screen, shown unasked when the customer is accepted.
    void CargaAgenda();
    // Leaving the series or the customer box by any means runs their Enter handling again;
    // a code not on file turns its box light blue and takes the focus back.
    void dejaClave(bool desdeSerie);
    // A row clicked or chosen in a side panel, still stored in `tabla` (its key `campo`):
    // it becomes the panel's current row. A row gone meanwhile gives the message and hides
    // the panel; the new-row line is not taken.
    bool tomaFila(forms::Rejilla* panel, int fila, const char* tabla, const char* campo);
    // Lays a side panel over the window beside `ancla`, tall enough for `filas` rows.
    void colocaPanel(forms::Rejilla* panel, QWidget* ancla, int filas);
    // The same at the editor's own place for the layout mode, when it has one.
    void colocaPanel(forms::Rejilla* panel, const QRect (&sitios)[2], QWidget* ancla, int filas);
    // The same with the box's whole text selected.
    void selecciona(const QString& nombre);
    // A code box trimmed and in upper case, as codes are stored; returns the code.
    QString normaliza(const char* caja);

    DiferenciasEditor m_d;
    forms::Rejilla* m_rejilla = nullptr;
    forms::Rejilla* m_retenciones = nullptr;
    forms::Rejilla* m_precios = nullptr;
    forms::Rejilla* m_alternas = nullptr;
    forms::Rejilla* m_matriculas = nullptr;
    forms::Rejilla* m_agenda = nullptr; // full editor only
    bool m_dejandoClave = false;
    std::shared_ptr<forms::FuenteMemoria> m_fuente;
    forms::BarraHerramientas* m_barra = nullptr;
    QWidget* m_tira = nullptr;
    engine::CabeceraDocumento m_guardada; // the stored header (IdCab 0: none)
    QList<engine::LineaDocumento> m_lineas;
    bool m_cabeceraGrabada = false;
    bool m_editandoLinea = false;
    bool m_enRejilla = false;
    bool m_cerrando = false;
    bool m_pedirMatricula = false;
    qint64 m_idLineaActual = 0;
    double m_cantidadGuardada = 0;
    QString m_almacenGuardado, m_referenciaGuardada;
    QString m_serieCargada, m_clienteCargado, m_numeroCargado;
    QMap<QString, dao::Bookmark> m_marcas;
};

// The user's code begins with "CAJA": costs and last purchase prices are never shown.
bool UsuarioDeCaja();

} // namespace editors
