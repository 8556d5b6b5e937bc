#pragma once
// Sending mail through an SMTP server (libcurl): plain, STARTTLS or TLS from the first byte,
// authentication, a time limit, and a Spanish message that says why the server refused.
//
// The password travels only inside this process (to libcurl, which sends it to the server once
// the connection is encrypted); it is never put on a command line, into a log or into an error
// text.

#include "platform/mail/Mensaje.h"

#include <QString>

namespace mail {

enum class Seguridad {
    Automatica,  // port 465: TLS from the first byte; any other: STARTTLS (required to log in)
    StartTls,    // STARTTLS required
    Tls,         // TLS from the first byte ("smtps")
    Ninguna,     // no encryption: only for servers that need no login
};

struct Servidor {
    QString nombre;                // host name or address
    int puerto = 25;
    Seguridad seguridad = Seguridad::Automatica;
    QString usuario;               // empty: no login
    QString clave;
    int segundosLimite = 60;       // the whole sending; the connection gets at most 20 of them
    QString ficheroCA;             // extra certificate authority file (empty: the system's)
};

struct ResultadoEnvio {
    bool ok = false;
    QString error;                 // Spanish, ready for a message box; empty when ok
    int codigoCurl = 0;            // CURLcode
    long respuestaServidor = 0;    // last SMTP reply code (e.g. 535 login refused)
};

// Sends `m` (checked with compruebaMensaje first) to every recipient, blind copies included.
ResultadoEnvio enviaSmtp(const Servidor& servidor, const Mensaje& m);

}  // namespace mail
