#pragma once
// The listing-window skeleton: a small window in which the user narrows a report by from/to
// ranges of codes and a few options, then sends it to the report viewer. Every listing window
// (stock, purchases, receivables history ...) is this skeleton plus its options and the
// formula it builds:
//   - a toolbar with "Calcula" (2), "Help" (4), "Buscar" (6) and "Salir" (8);
//   - range pairs `<Nombre>1`/`<Nombre>2` with the name labels `<Etiqueta>1`/`<Etiqueta>2`,
//     filled at opening with the first and last code of their table; Enter or "?" in a box
//     checks the code through the pair's validator; Esc closes the window; Enter in an empty
//     box makes no look-up: the box stays empty, its label is cleared and the focus moves on,
//     whatever the pair does with a code not found (an empty from box is a valid range end:
//     it takes the rows without a code too);
//   - the print button `Imprimir`, which runs the window's imprime();
//   - the report request `rptLis1`, filled by the window through nuevaPeticion(),
//     formulaRango() and lanzaInforme().
// Windows opened from the menu hold their process title, ended when they close; windows opened
// modally from another window register nothing.
//
//     class FLisTar : public reports::ListadoRango {
//         FLisTar() : ListadoRango("FLisTar", "Listado de Tarífas", {...}, {...}) {
//             agregaRangos({parTarifa, parArticulo, parFamilia});
//             cuerpo()->addWidget(...options...);
//             agregaImprimir();
//         }
//         void imprime() override {
//             auto& p = nuevaPeticion("LisTar.rpt");
//             p.FormulaSeleccion = formulaRango("{Tarifas.TarCod}", "Tarifa") + " and " + ...;
//             lanzaInforme(esModal());
//         }
//     };

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

#include <QList>
#include <QString>

#include <functional>

#include <utility>

class QGridLayout;
class QVBoxLayout;

namespace forms {
class BarraHerramientas;
}

namespace reports {

// The check of one typed code (ValidaCliente, ValidaAgente ...: see Listados.h).
using ValidadorCodigo = void (*)(int& tecla, QString& codigo, QString& nombre, bool& encontrado);

struct ParRango {
    // What the boxes take at opening.
    enum class Defecto {
        Completo,   // first code to last code with their names
        SoloHasta,  // the from box and its label empty, the to box the last code
        Ninguno,    // both empty
    };
    // What a code not found does.
    enum class Ausente {
        VaciaCaja,         // the box is emptied and keeps the focus; the label stays
        VaciaAmbos,        // box and label emptied; the focus stays
        VaciaAmbosYSigue,  // box and label emptied; the focus moves on
        // No validator (payment terms): Enter seeks the code in the pair's table; a code not
        // found stays in the box with the label as it was, and the focus moves on. "?" opens
        // the table's look-up and puts the choice (empty when nothing was chosen) into the box,
        // keeping the focus there; the label waits for the next Enter.
        Conserva,
    };

    ParRango(QString nombre_, QString etiqueta_, QString titulo_, int ancho_, QString tabla_,
             ValidadorCodigo valida_, Defecto defecto_ = Defecto::Completo,
             Ausente ausente_ = Ausente::VaciaCaja)
        : nombre(std::move(nombre_)), etiqueta(std::move(etiqueta_)), titulo(std::move(titulo_)),
          ancho(ancho_), tabla(std::move(tabla_)), valida(valida_), defecto(defecto_),
          ausente(ausente_) {}

    QString nombre;          // "Cliente": boxes Cliente1 and Cliente2
    QString etiqueta;        // "NomCli": labels NomCli1 and NomCli2
    QString titulo;          // "Cliente": captions "Desde Cliente" and "Hasta Cliente"
    int ancho = 10;          // code width in characters
    QString tabla;           // table tag of RangoDesdeHasta ("rsCli")
    ValidadorCodigo valida = nullptr;
    Defecto defecto = Defecto::Completo;
    Ausente ausente = Ausente::VaciaCaja;
    bool unico = false;      // a single box (`<Nombre>1` only), its range that code from and to
    bool codigoEAN = false;  // article codes: a second (EAN-13) code is resolved first
    // Optional look-up icon beside the from box: the master window it opens modally.
    QString icono, iconoTooltip, iconoVentana;
};

class ListadoRango : public forms::FormBase {
    Q_OBJECT

public:
    ListadoRango(const QString& nombre, const QString& caption, const forms::VentanaTwips& modo1,
                 const forms::VentanaTwips& modo2, const QString& tituloProceso = {});

    // The request of the last print.
    const PeticionInforme& peticion() const { return m_rptLis1; }
    const QList<ParRango>& pares() const { return m_pares; }

    // A range of a formula: "{T.F} in 'from' to 'to'", each code a quoted formula literal.
    static QString formulaRango(const QString& campo, const QString& desde, const QString& hasta);
    // The same from the boxes of a pair (a single box gives its code from and to).
    QString formulaRango(const QString& campo, const QString& par) const;
    // "cdate('dd/mm/yy')" of a date box's text.
    QString formulaFecha(const QString& caja) const;

protected:
    // ---- building (constructor of the window) ----------------------------------------------
    QVBoxLayout* cuerpo() const { return m_cuerpo; }
    forms::BarraHerramientas* barra() const { return m_barra; }
    // Adds the pairs in a frame and wires their keys; returns the frame's grid so that the
    // window can add rows of its own below them. A pair takes one row: caption, from box,
    // look-up icon and name in columns 0 to 3, caption, to box and name in columns 4 to 6.
    QGridLayout* agregaRangos(const QList<ParRango>& pares);
    // The print button, bottom right.
    void agregaImprimir();
    // The box that gets the focus at opening and after a print (default: the first pair's).
    void setPrimerCampo(const QString& nombre) { m_primerCampo = nombre; }
    // The party kind ("C", "P") the look-up by name of "Buscar" lists (empty: the session's).
    void setTipoTercero(const QString& tipo) { m_tipoTercero = tipo; }
    QString primerCampo() const { return m_primerCampo; }

    // ---- series, document numbers and dates ---------------------------------------------------
    // For windows with the boxes SeriePan, Docum1/Docum2 and Fecha1/Fecha2.
    // Adds them to `g` from row `fila` ("Serie", the number pair captioned `desde`/`hasta`,
    // "Desde Fecha"/"Hasta Fecha"); Enter in the series runs `alConfirmar`, "?" opens the
    // series look-up. Returns the next free row.
    int agregaSerieDocumentos(QGridLayout* g, int fila, const char* desde, const char* hasta,
                              std::function<void()> alConfirmar);
    // The series confirmed: trimmed and upper-cased into the session's SerieDocumento (with
    // `tipo` and `clase` as TipoDocumento and ClaseDocumento when given), the number and date
    // ranges of its documents proposed for the party pair `parte` (RangoDocumentos).
    void confirmaSerieDocumentos(const char* tipo, const char* clase, const QString& parte);
    // Enter in a number box: right-aligned in six characters (the focus stays when refused).
    void confirmaNumeroDocumento(const QString& caja);
    // A number box as a range end: a number typed without Enter counts as confirmed, so that
    // "7" to "40" takes the documents 7 to 40.
    QString numeroDocumento(const QString& caja) const;
    // Digits only and Enter in both number boxes; both emptied when the focus leaves the print
    // button (the next print needs the numbers again).
    void conectaNumerosDocumento();
    // The date boxes Fecha1 and Fecha2: an invalid date keeps the focus when leaving the box
    // and on Up or Down.
    void conectaFechas();

    // ---- printing ----------------------------------------------------------------------------
    virtual void imprime() = 0;
    // Empties the request and fills its fixed part: the screen, the company name as window
    // title, the company database, the report `Reports/<archivo>` of the data folder.
    PeticionInforme& nuevaPeticion(const QString& archivo);
    // Hands the request to the viewer: modal, or modeless with the window disabled while the
    // viewer prepares the report; then the focus goes back to the first box.
    void lanzaInforme(bool modal);
    // The same, modal for a window opened modally by a master window, modeless for a window
    // opened from the menu (so a second print opens a second viewer).
    void lanzaInforme() { lanzaInforme(esModal()); }

    // ---- hooks -------------------------------------------------------------------------------
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;
    // After the range defaults, before the focus goes to the first box.
    virtual void cargaVentana() {}
    // A range box ("Prove2") has been confirmed with Enter or "?", found or not; its text is
    // the validator's answer.
    virtual void cajaConfirmada(const QString& caja) { Q_UNUSED(caja); }
    // Runs the pair's validator on a box ("Cliente1") for the key (13 Enter, 63 "?").
    // True when the code was found.
    bool validaCaja(const ParRango& par, int indice, int tecla);

    PeticionInforme m_rptLis1;

private:
    void rellenaDefectos();
    void confirmaSinValidador(const ParRango& par, int indice, int tecla);
    void conectaPar(const ParRango& par, int indice);

    QVBoxLayout* m_cuerpo = nullptr;
    forms::BarraHerramientas* m_barra = nullptr;
    QList<ParRango> m_pares;
    QString m_primerCampo;
    QString m_tituloProceso;
    QString m_tipoTercero;
    bool m_descargando = false;
};

}  // namespace reports
