#pragma once
// What the invoice-mailing window and the document-management window share: the range boxes,
// "Generar Datos" (the register's e-mail and print codes brought up to date, the marks, the
// list), the 45-column grid with its e-mail and "OK" cells written back, the row's PDF shown
// from the grid, the nine search icons and their panel, the sorting, and the sending of one
// invoice's PDF by either route with the summary of a run. Each window adds its own panels and
// runs.

#include "einvoice/CorreoFacturas.h"
#include "einvoice/PdfFactura.h"
#include "einvoice/RejillaEnvio.h"
#include "platform/forms/FormBase.h"

#include <QStringList>

class QGridLayout;
class QTimer;
class QVBoxLayout;

namespace forms {
class Rejilla;
}

namespace einvoice {

inline constexpr const char* kMsgSinFacturas = "No existen Facturas en este rango.";

// What a sending or export run did, for the summary at its end.
struct ResumenEnvio {
    int hechas = 0;       // sent (or written, for a PDF-only or export run)
    QStringList noHechas; // one line per invoice not done, with the reason
    QString texto(const QString& que) const;
};

class VentanaFacturasCorreo : public forms::FormBase {
    Q_OBJECT
public:
    // Seeks the clicked invoice; false (with the message) when another user deleted it.
    bool MovActual(qint64 idFac);
    // Writes the row's e-mail cell and mark cell to the invoice found by MovActual, and shows
    // the customer's name.
    bool GrabaMarcaFactura(const QString& email, bool marca);
    void OrdenaRejilla(bool ascendente);
    void Which_Account_Number();
    bool ExportToPDF(const QString& destino, QString* error = nullptr);
    void GenerarDatos(); // "Generar Datos"
    // The document path a right click on row `fila` offers ("" when the row has no document).
    QString DocumentoDeFila(int fila) const;
    // Runs the search of icon `icono` (0 to 8) with the panel's input as it stands.
    void Busca(int icono);
    forms::Rejilla* rejilla() const { return m_rejilla; }
    const FiltroEnvio& filtro() const { return m_filtro; }
    QString modelo() const;

protected:
    VentanaFacturasCorreo(const QString& nombre, const QString& codigo, const QString& titulo,
                          bool gestion);
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

    // The layout pieces the windows place.
    QWidget* panelRangos(QGridLayout*& g);
    // The window's layout with its toolbar (sort keys, calculator, help, exit) already in it.
    QVBoxLayout* creaRaizConBarra();
    QWidget* panelRejilla();
    // What each window does.
    virtual void escEnRejilla() = 0;
    virtual void despuesDeCargar() {}
    // The marks "Generar Datos" sets on the invoices of `donde` (the range boxes' condition).
    virtual void marcaAlGenerar(const QString& donde, const QVariantList& valores) = 0;

    // The mail message of the window's boxes for one invoice.
    MensajeCorreo mensaje(const QString& destinatario, const QString& adjunto) const;
    // Sends one message by the client route or the server route. False with the reason.
    bool envia(const MensajeCorreo& m, bool cliente, const RutaServidor& ruta, QString* error);
    // The checks before a send run; false when the run must not start.
    bool puedeEnviar(bool cliente);
    // Notes an invoice not done: shown at once (with a beep) when `avisa`, listed at the end.
    void noHecha(ResumenEnvio& r, const QString& texto, bool avisa = true);
    void muestraResumen(const ResumenEnvio& r, const QString& que);
    // The invoices marked for a run, in `orden`, within the print-code boxes.
    QList<QVariantMap> marcadas(const QString& orden, bool conDocumento) const;
    void borraMarcas();
    void rellenaClientes();
    void montaRejilla();
    FiltroEnvio filtroVentana() const; // the range boxes as they stand
    static QString fechaEnvio();

    forms::Rejilla* m_rejilla = nullptr;
    FiltroEnvio m_filtro;
    QString m_codigo; // ProgramaActivo of the window
    bool m_gestion = false;
    qint64 m_idActual = 0;
    int m_columnaOrden = -1;
    int m_icono = -1; // the search icon whose panel is open
    QTimer* m_pausa = nullptr;

private:
    void serieIntro();
    void abrePanel(int icono);
    void clicEnRejilla(forms::Evento& e);
};

} // namespace einvoice
