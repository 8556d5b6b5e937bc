#pragma once
// The selection fields that the invoicing windows share (issue, customer invoicing, update,
// reprint and the invoicing listings): the series box, the customer pair (or one customer),
// the document-number pair, the date pair, the customer print-code pair, the invoice date and
// the print frame with the model list, the current printer and its set-up button. One
// component builds the boxes a window has, wires their keys and checks, fills their defaults
// and proposes the number and date range of a series; the window places the two frames in its
// layout and keeps what is its own (what the series' Enter does, the run, the print).
//
//     FEmiFac() : FormBase("FEmiFac") {
//         m_rango = new RangoFacturacion(this, kCamposFEmiFac);
//         m_rango->setAlConfirmarSerie([this] { pasoSerie(); });
//         layout->addWidget(m_rango->marcoRangos());
//         layout->addWidget(m_rango->marcoModelo());
//     }
//     void formLoad() override { m_rango->cargaDefectos(); }
//
// Control names are the same in every window (SeriePan, Cliente1, Cliente2, NomCli1, NomCli2,
// Docum1, Docum2, Fecha1, Fecha2, CodImp1, CodImp2, NomImp1, NomImp2, FechaFactu, File1,
// Impresora, Puerto, Configurar), so tests and the window's own code find them by name.

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

#include "platform/db/Recordset.h"
#include "reports/PeticionInforme.h"

class QGridLayout;
class QGroupBox;
class QWidget;

namespace forms {
class FormBase;
class ListaFicheros;
struct Evento;
}  // namespace forms

namespace sales {

struct Emision;

struct CamposRango {
    enum class Clientes {
        Par,      // Cliente1 and Cliente2, each checked on Enter or "?"
        Uno,      // Cliente1 alone (the window checks it itself)
        ParPropio,// the pair without checks: the window handles their keys
        Ninguno,
    };
    Clientes clientes = Clientes::Par;
    // Name labels of the customer pair ("NomCli" gives NomCli1 and NomCli2).
    const char* etiquetaClientes = "NomCli";
    // Captions of the number pair.
    const char* documentoDesde = "Desde Albarán";
    const char* documentoHasta = "Hasta Albarán";
    bool fechas = true;            // Fecha1 and Fecha2
    bool codigosImpresion = false; // CodImp1 and CodImp2 with NomImp1 and NomImp2
    bool fechaFactura = false;     // FechaFactu "Fecha Factura"
    bool modelos = false;          // File1, Impresora, Puerto, Configurar
    const char* patronModelos = "*.fac";
};

// The members of the family.
extern const CamposRango kCamposFEmiFac;   // issue of invoices
extern const CamposRango kCamposFEmiFac3;  // invoicing of one customer
extern const CamposRango kCamposFActFac;   // update of invoices
extern const CamposRango kCamposFRepFac;   // reprint of invoices
extern const CamposRango kCamposListadoAlbaranes;  // pending-notes listing
extern const CamposRango kCamposListadoFacturas;   // invoice listings and journals

class RangoFacturacion : public QObject {


public:
    inline static const char* const kFaltanDatos =
        "Introduzca los datos de pantalla y seleccione el modelo.";

    // Builds the boxes of `campos` as children of `ventana` (placed by the window through the
    // two frames) and registers their handlers on it. Call it from the window's constructor.
    RangoFacturacion(forms::FormBase* ventana, const CamposRango& campos);

    const CamposRango& campos() const { return m_campos; }
    // "Frame1": series, customers, numbers, dates, print codes and invoice date. Its grid
    // (four columns: caption, from box, caption, to box; names span the rows below the codes)
    // takes further rows of the window after filaLibre().
    QGroupBox* marcoRangos() const { return m_marco; }
    QGridLayout* rejilla() const { return m_rejilla; }
    int filaLibre() const { return m_fila; }
    // The model list with its caption, the printer labels and "Configurar" (null when the
    // window has no model list).
    QWidget* marcoModelo() const { return m_marcoModelo; }

    // "Frame6" of the invoicing runs: "ExportaPDF" (each invoice's PDF filed with the company's
    // documents), the wait label "Espera" and the progress bar "Progreso", both hidden until a
    // run shows them. Built on the first call.
    QWidget* marcoExportacion();
    // At opening: "ExportaPDF" ticked and enabled when the company files its documents, and
    // their folder made.
    void cargaExportacion();
    // Runs `emite` with the window disabled and the progress bar shown; `em`'s progress and
    // wait texts go to "Progreso" and "Espera". Returns what `emite` returns.
    bool ejecutaEmision(Emision& em, const std::function<bool()>& emite);
    // What the series' Enter does beyond trimming and upper-casing the box.
    void setAlConfirmarSerie(std::function<void()> f) { m_alConfirmarSerie = std::move(f); }

    // Defaults at opening: customers first and last with their names, the last print code
    // alone, every date box today, the first model chosen, the printer's name and port.
    void cargaDefectos();

    // The series box trimmed and upper-cased.
    QString serie() const;
    // The chosen model file ("" when none).
    QString modelo() const { return m_modelo; }
    // The request that shows on screen, with the chosen model, the invoices this user's run
    // left in the print buffer for the series and customers given.
    reports::PeticionInforme peticionFacturas(const QString& serie, const QString& cliente1,
                                              const QString& cliente2) const;

    // The lowest and highest document of the series that the running option would handle for
    // the customers given (RangoDocumentos): both numbers found fill the number and date
    // boxes and the dates come back; otherwise the four boxes keep what they held and false.
    bool proponeRango(const QString& cliente1, const QString& cliente2, QDate* desde = nullptr,
                      QDate* hasta = nullptr);

    // A number box as a range end: the typed digits right-aligned in six characters (Enter
    // or not); the text as it stands when it is not a number.
    QString numero(const QString& caja) const;
    // The date of a date box (invalid when the text is not a date); no message.
    QDate fecha(const QString& caja) const;

    // Docum1, Docum2 and (when the window has a model list) the model given; otherwise a
    // beep and kFaltanDatos, and false.
    bool compruebaDatos() const;

    // The 8-character text a date box takes ("05/03/24").
    static QString textoFecha(const QDate& fecha);

private:
    void construye();
    void conectaClientes();
    void conectaCodigosImpresion();
    void conectaNumeros();
    void conectaFechas();
    void conectaSerie();
    void conectaModelos();
    void configura();

    forms::FormBase* m_ventana;
    const CamposRango& m_campos;
    QGroupBox* m_marco = nullptr;
    QGridLayout* m_rejilla = nullptr;
    QWidget* m_marcoModelo = nullptr;
    QWidget* m_marcoExportacion = nullptr;
    forms::ListaFicheros* m_lista = nullptr;
    int m_fila = 0;
    QString m_modelo;
    std::function<void()> m_alConfirmarSerie;
};

// The row an invoicing window holds from its series' Enter until its run has moved on (the
// series row, or the customer row of a one-customer run): opened in edit under pessimistic
// locking so that other workstations reaching it wait with the lock message.
class FilaRetenida {
public:
    enum class Toma {
        Tomada,     // held
        NoExiste,   // no such row (the caller tells the user)
        Abandonada, // the user cancelled after a database error
    };

    // Lets go of the row held before and holds the row of `codigo` in `tabla` by its
    // one-field index `indice`. A row locked elsewhere shows the lock message and is tried
    // again after OK; any other error shows its number and text with Retry and Cancel.
    Toma toma(const QString& tabla, const QString& indice, const QString& codigo);
    // The row of `serie` in Series; one deleted meanwhile shows "Registro de series ha sido
    // suprimido por otro usuario". True when held.
    bool tomaSerie(const QString& serie);
    // Cancels the pending edit and goes back to optimistic locking; errors are ignored.
    void libera();
    // libera() and closes the table (when the window closes).
    void cierra();
    // True while a row is held.
    bool retenida() const;

private:
    dao::Recordset m_fila;
};

}  // namespace sales
