#pragma once
// Windows that print documents of one series for ranges of parties (customers or suppliers),
// document numbers and dates, on the listing-window skeleton:
//   - VentanaRangoDocumentos: the party range, the series, the number and date ranges; Enter in
//     the series proposes the numbers and dates of the pending documents of the window's kind;
//     numbers are digits right-aligned in six characters and emptied when the focus leaves the
//     print button, so that each print starts from a freshly confirmed range;
//   - ListadoPendientes: the listings of pending documents (orders of customers and suppliers,
//     quotes, proformas) and of those whose planned date has passed, each window a table of its
//     differences (DiferenciasPendientes): kind, extra ranges, orderings and report files.
// Every typed code, location, series and date enters the selection as a quoted literal.

#include "reports/ListadoRango.h"

#include <QStringList>

#include <functional>

namespace reports {

class VentanaRangoDocumentos : public ListadoRango {
    Q_OBJECT

public:
    struct Textos {
        const char* documento1;  // "Desde Pedido"
        const char* documento2;
        const char* clase;       // ClaseDocumento of the series confirmation
        // The option whose documents the series proposes, when the window may be confirmed
        // while another option is active (nullptr: the active one).
        const char* programa = nullptr;
        const char* tipo = "P";        // TipoDocumento: "C" customers, "P" suppliers
        const char* parte = "Prove";   // the party pair ("Cliente1"/"Cliente2" ...)
    };

protected:
    // `filas` adds rows of the window's own between the pairs and the series (the location
    // range of the order listing), so that the entry order follows the screen.
    VentanaRangoDocumentos(const QString& nombre, const QString& caption,
                           const forms::VentanaTwips& modo1, const forms::VentanaTwips& modo2,
                           const QString& proceso, const QList<ParRango>& pares,
                           const Textos& textos,
                           const std::function<void(QGridLayout*)>& filas = {});

    void cargaVentana() override;
    // The "Modelo de Impresión" frame with the model list File1, for the window to place.
    QWidget* marcoModelo();
    // Fills the model frame's list with the data folder's models of `patron` and returns the
    // first one, chosen ("" when there is none).
    QString listaModelos(const QString& patron);
    // The printer line added to the body: the printer's name and port and "Configurar", which
    // opens the printer dialog once `datosCompletos` agrees.
    void agregaImpresora(std::function<bool()> datosCompletos);
    // The current printer's name and port into their labels.
    void muestraImpresora();
    // After the series confirmation has proposed the ranges.
    virtual void serieConfirmada() {}
    static QString hoy();
    const Textos& textos() const { return m_textos; }

private:
    void serieIntro();

    Textos m_textos;
};

// One listing of pending documents, told by its differences.
struct DiferenciasPendientes {
    const char* nombre;            // window name
    const char* caption;
    forms::VentanaTwips modo1, modo2;
    VentanaRangoDocumentos::Textos textos;
    const char* proceso;           // process title, ended on closing
    bool caducados;                // only the documents whose planned date has passed
    // The ranges after the party's, in this order.
    bool articulo, zona, familia, ubicacion;
    // The captions of TipoOrd (empty: no ordering choice); ordering 0 is by party, the others
    // by line.
    QStringList ordenes;
    // Report files by TipoLis (0 itemised, 1 summarised) and TipoOrd.
    QStringList desglosados, resumidos;
    // Whether the line selection keeps to the series typed.
    bool serieEnLineas;
    // The ordering messages of an empty range, by TipoOrd (empty: no check).
    QStringList avisosOrden;
};

class ListadoPendientes : public VentanaRangoDocumentos {
    Q_OBJECT

public:
    explicit ListadoPendientes(const DiferenciasPendientes& d);

    const DiferenciasPendientes& diferencias() const { return m_d; }
    // The selection formula and report file of the current choices.
    QString formulaSeleccion() const;
    QString archivoInforme() const;

protected:
    void imprime() override;
    void cargaVentana() override;

private:
    int orden() const;

    const DiferenciasPendientes& m_d;
};

// The location range every location holds at opening.
inline constexpr const char* kUbicacionFinal = "zzzzzzzzzzzzzzz";

}  // namespace reports
