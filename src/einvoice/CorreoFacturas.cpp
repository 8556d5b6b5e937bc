/*
 * Turns the values of a window into a mail message and hands it to the desktop mail client or to
 * the user's SMTP server, returning that route's answer and passing `error` on to it. The user's
 * settings are read again on each call, so nothing is kept here between calls.
 */
#include "einvoice/CorreoFacturas.h"

#include "platform/forms/FormBase.h"
#include "platform/mail/ClienteCorreo.h"
#include "platform/mail/Mensaje.h"
#include "reports/CorreoDocumento.h"

#include <QComboBox>
#include <QFileInfo>

namespace einvoice {

QStringList CuentasCorreo() {
    const QString cuenta = reports::AjustesCorreoUsuario().cuenta;
    return cuenta.isEmpty() ? QStringList() : QStringList{cuenta};
}

void Which_Account_Number(forms::FormBase* ventana, const QString& combo, const QString& boton) {
    auto* lista = ventana->control<QComboBox>(combo);
    if (lista) {
        lista->clear();
        lista->addItems(CuentasCorreo());
        if (lista->count() > 0) lista->setCurrentIndex(0);
    }
    const bool cliente = reports::HayProgramaCorreo();
    ventana->habilita(boton, cliente);
    // The list needs an account as well as a mail client, while the button needs only the client:
    // a message can go by that route without a sender.
    if (lista) lista->setEnabled(cliente && lista->count() > 0);
}

bool AjustesCorreoCompletos() {
    const reports::AjustesCorreo a = reports::AjustesCorreoUsuario();
    return !a.cuenta.isEmpty() && !a.clave.isEmpty() && !a.servidor.isEmpty() &&
           !a.usuario.isEmpty();
}

QString CuentaElegida(const MensajeCorreo& m) {
    const QStringList cuentas = CuentasCorreo();
    if (cuentas.isEmpty()) return QString();
    // An index outside the list falls back to the first account: with one account, both -1 and 3
    // give index 0.
    return cuentas.value(m.cuenta >= 0 && m.cuenta < cuentas.size() ? m.cuenta : 0);
}

bool EnviaCorreoCliente(const MensajeCorreo& m, QString* error) {
    mail::Mensaje c;
    c.de = CuentaElegida(m);
    c.para = {m.destinatario.trimmed()};
    c.asunto = m.asunto;
    c.cuerpo = m.texto.isEmpty() ? m.textoPorDefecto : m.texto;
    if (!m.adjunto.isEmpty()) c.adjuntos = {{m.adjunto, QString()}};
    // Without a sender account the read receipt is not requested, even if the window asked for it.
    c.acuseLectura = m.acuseLectura && !c.de.isEmpty();
    return mail::entregaAClienteCorreo(c, error);
}

bool EnviaCorreoServidor(const MensajeCorreo& m, const RutaServidor& ruta, QString* error) {
    mail::Mensaje c;
    c.para = {m.destinatario.trimmed()};
    c.asunto = ruta.asunto ? QString::fromUtf8(ruta.asunto) : m.asunto;
    // With a fixed subject the text goes as typed, even empty; the default text is used only when
    // the route fixes no subject and the text is empty.
    c.cuerpo = ruta.asunto || !m.texto.isEmpty() ? m.texto : m.textoPorDefecto;
    c.acuseLectura = m.acuseLectura;
    // Only this branch sets the sender itself; with an attachment, c.de is handed to
    // EnviaDocumentoPDF empty.
    if (m.adjunto.isEmpty()) {
        c.de = reports::AjustesCorreoUsuario().cuenta;
        return reports::EnviaCorreoSmtp(c, error);
    }
    // Each message attaches a copy of its own: two users sending at once never swap files.
    const QString nombre = ruta.nombreAdjunto ? QString::fromUtf8(ruta.nombreAdjunto)
                                              : QFileInfo(m.adjunto).fileName();
    return reports::EnviaDocumentoPDF(c, m.adjunto, false, nombre, error);
}

} // namespace einvoice
