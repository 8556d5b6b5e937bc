/*
 * Sends a document's PDF by one of two routes: handed to the desktop mail program as it is, or
 * mailed over SMTP from a temporary copy. On the SMTP route the settings row of the session's user
 * is read twice, once for the sender address and once for the server. Two functions kept at file
 * level, empty until set, can alter the server before a sending or replace the detection of a mail
 * program.
 */
#include "reports/CorreoDocumento.h"

#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/mail/ClaveCorreo.h"
#include "platform/mail/ClienteCorreo.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace reports {

namespace {
std::function<void(mail::Servidor&)> g_ajuste;
std::function<bool()> g_deteccion;
}  // namespace

AjustesCorreo AjustesCorreoUsuario()
{
    auto& s = db::sesion();
    AjustesCorreo a;
    dao::Recordset& rs = s.rsUsuario;
    try {
        if (rs.isOpen()) {
            rs.setIndex(QStringLiteral("UseCodKey"));
            rs.seek(QStringLiteral("="), s.UsuarioActual);
            if (!rs.noMatch()) {
                a.cuenta = rs["UseCtaMail"].toString().trimmed();
                a.servidor = rs["UseServerMail"].toString().trimmed();
                a.usuario = rs["UseUseMail"].toString().trimmed();
                const QString puerto = rs["UsePort"].toString().trimmed();
                // The port was trimmed first, so a field holding only blanks also becomes 25.
                a.puerto = puerto.isEmpty() ? 25 : puerto.toInt();
                a.clave = rs["UseClaMail"].toString();
            }
        }
    } catch (const dao::DaoError&) {
        // No settings: the sending reports what is missing.
    }
    const QString guardada = mail::leeClaveCorreo(s.UsuarioActual);
    // The workstation's store wins; the password read from the table stays only when the store
    // gives an empty one.
    if (!guardada.isEmpty())
        a.clave = guardada;
    return a;
}

mail::Servidor ServidorCorreo(const AjustesCorreo& a)
{
    mail::Servidor s;
    s.nombre = a.servidor;
    s.puerto = a.puerto;
    s.usuario = a.usuario;
    s.clave = a.clave;
    return s;
}

void setAjusteServidorCorreo(std::function<void(mail::Servidor&)> ajuste) { g_ajuste = std::move(ajuste); }

bool EnviaCorreoSmtp(const mail::Mensaje& m, QString* error)
{
    mail::Servidor servidor = ServidorCorreo(AjustesCorreoUsuario());
    if (g_ajuste)
        g_ajuste(servidor);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const mail::ResultadoEnvio r = mail::enviaSmtp(servidor, m);
    QApplication::restoreOverrideCursor();
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

bool HayProgramaCorreo()
{
    if (g_deteccion)
        return g_deteccion();
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
}

void setDeteccionProgramaCorreo(std::function<bool()> deteccion) { g_deteccion = std::move(deteccion); }

bool EnviaDocumentoPDF(mail::Mensaje m, const QString& pdf, bool programaCorreo,
                       const QString& nombreAdjunto, QString* error)
{
    if (programaCorreo) {
        m.adjuntos = {{pdf, QString()}};
        return mail::entregaAClienteCorreo(m, error);
    }
    // The directory and the copy inside it are removed when this function returns. That works
    // because EnviaCorreoSmtp comes back only with the result of the sending, when the attachment
    // is no longer needed.
    QTemporaryDir copia;
    const QString adjunto = copia.filePath(nombreAdjunto);
    if (!copia.isValid() || !QFile::copy(pdf, adjunto)) {
        if (error)
            *error = QStringLiteral("No se puede preparar el documento para enviarlo.");
        return false;
    }
    m.de = AjustesCorreoUsuario().cuenta;
    m.adjuntos = {{adjunto, nombreAdjunto}};
    return EnviaCorreoSmtp(m, error);
}

}  // namespace reports
