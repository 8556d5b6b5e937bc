#pragma once
// "Mailing a Clientes por OUTLOOK" and "Mailing a Proveedores por OUTLOOK": one message to each
// ticked party of a list built from code, zone, category (and, for customers, print-code)
// ranges, with an optional attached file (required for suppliers). The list is kept as the
// user's own work rows of kind "OUTLOK" (EtiArt); only those rows are built and deleted. The
// sending needs the supervisor's password and goes through the user's SMTP server when his
// settings are complete, else to the desktop mail client. The run ends with a summary of the
// messages taken and not taken.

#include "einvoice/CorreoFacturas.h"
#include "einvoice/VentanaFacturasCorreo.h"
#include "platform/forms/FormBase.h"

namespace forms {
class Rejilla;
}

namespace einvoice {

class FOutLook : public forms::FormBase {
    Q_OBJECT
public:
    FOutLook() : FOutLook(false) {}

    // How a party row stands against the ranges: 0 taken, 1 skipped, 2 past the last code.
    int ControlTopesOutLook(const QString& codigo, const QString& zona, const QString& categoria,
                            const QString& email) const;
    bool GeneraListaMailing();
    void EligeAdjunto(const QString& ruta);
    void OrdenaRejilla(bool ascendente);
    void Which_Account_Number();
    ResumenEnvio Envia();
    forms::Rejilla* rejilla() const { return m_rejilla; }
    bool proveedores() const { return m_pro; }

protected:
    explicit FOutLook(bool proveedores);
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    QString caja(int n) const; // the code box 1 or 2
    void rellenaCodigos();
    void montaRejilla();
    bool rutaServidor() const;
    void habilitaEnvio();

    bool m_pro = false;
    forms::Rejilla* m_rejilla = nullptr;
    QString m_desde, m_hasta; // the codes of the last list built
    bool m_construida = false;
    bool m_claveBien = false;
    int m_columnaOrden = -1;
};

class FOutLookPro : public FOutLook {
    Q_OBJECT
public:
    FOutLookPro() : FOutLook(true) {}
};

} // namespace einvoice
