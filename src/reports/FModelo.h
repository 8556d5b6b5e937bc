#pragma once
// FModelo "Impresión de Documentos": the document-model chooser a document editor opens after
// preparing the document in the user's print buffer (CabAux). It lists the models of the
// document's kind (FiltroModelos) from the Modelos folder and shows the chosen one on screen,
// prints it, changes the printer, keeps the invoice as a PDF in the company's documents
// folder, or mails the document as a PDF, through the user's SMTP server (cmnSend2) or the
// desktop mail program (cmnSend). Every output reads the user's print-buffer rows again.
//
// The caller registers "EMISION DE DOCUMENTOS" before opening it; closing the window ends that
// process once.

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

#include <QString>

namespace reports {

class FModelo : public forms::DialogBase {
    Q_OBJECT

public:
    FModelo();

    // The ten patterns of the document kinds; any other becomes "*.Alb".
    static const QStringList& patrones();

    // Fills the sending-account list: the desktop mail program chooses its own account, so the
    // list stays empty and disabled; cmnSend is enabled only when a mail program is found.
    void Which_Account_Number();
    // Exports the chosen model for the user's print-buffer rows to `ruta` (the earlier file is
    // replaced only by a complete one). False with the reason shown.
    bool ExportToPDFModelo(const QString& ruta);

    QString modeloElegido() const { return m_modelo; }
    QString codigoPersona() const { return m_codigoPersona; }
    // The request of the last screen or printer output.
    const PeticionInforme& peticion() const { return m_rptLis1; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void carga();
    void muestraOImprime(bool pantalla);
    void configura();
    void envia(bool programaCorreo);
    bool esFactura() const;
    bool esValorado() const;
    QString seleccionUsuario() const;

    QString m_modelo;         // ModeloElegido
    QString m_codigoPersona;  // CodigoPersona
    PeticionInforme m_rptLis1;
};

}  // namespace reports
