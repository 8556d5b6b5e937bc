/*
 * Tests the mail module from composing a message to sending it, handing it to a desktop mail
 * client and storing a password. The sending tests start an SmtpSink, point a Servidor at its
 * port, call enviaSmtp and then look at both ends: the ResultadoEnvio that comes back and the
 * messages the sink recorded. Composed messages are checked by parsing the raw bytes again with
 * SmtpSink::leeMensaje. The tests share a temporary folder and one attachment file, which
 * initTestCase has to create before a message that carries it can be sent.
 */
#include "platform/mail/ClaveCorreo.h"
#include "platform/mail/ClienteCorreo.h"
#include "platform/mail/Mensaje.h"
#include "platform/mail/Smtp.h"
#include "platform/os/Process.h"
#include "support/SmtpSink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace mail;

// Qt Test runs the private slots in the order they are declared, initTestCase first. A slot whose
// name ends in _data fills the table for the slot of the same name without that ending, which then
// runs once per row.
class TestSmtp : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the shared attachment. It is empty until initTestCase sets it, and mensaje() reads
    // it at the moment of the call.
    QString m_pdf;

    // Builds a message that is good in all its fields, so a test can spoil or replace one of them
    // and know that the outcome comes from that change. The accents in the sender's name and the
    // subject force the headers to be encoded.
    Mensaje mensaje() const {
        Mensaje m;
        m.de = "ana@empresa.es";
        m.nombreDe = "Ana Núñez";
        m.para = {"cliente@ejemplo.com"};
        m.asunto = "Factura A-000123 de ñandú, S.L.";
        // A line with a lone dot ends the DATA phase in SMTP, so this text arrives whole only when
        // the dot is doubled on sending and undone on receipt. The bare line feeds are expected
        // back as CR LF.
        m.cuerpo = "Adjuntamos la factura.\n.\nUn saludo.";
        m.adjuntos = {{m_pdf, "FAC-000123-A-000123.PDF"}};
        return m;
    }
    // Settings for the sink's side of the conversation. The tests that send without a login pass
    // both strings empty and startTls as false.
    static SmtpSink::Opciones opciones(const QString& usuario, const QString& clave,
                                       bool startTls = true) {
        SmtpSink::Opciones o;
        o.usuario = usuario;
        o.clave = clave;
        o.startTls = startTls;
        return o;
    }
    // Describes the sink as a server for the client side. The sink must already exist, since its
    // port and CA file are read here. The field seguridad keeps its default, which the STARTTLS
    // test relies on to get an encrypted session; tests of other modes set it after this call.
    Servidor servidor(const SmtpSink& sink) const {
        Servidor s;
        s.nombre = "127.0.0.1";
        s.puerto = sink.puerto();
        s.ficheroCA = sink.ficheroCA();
        s.segundosLimite = 10;
        return s;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Has to be set before a password is stored: claveFueraDeLaTabla looks for its file under
        // Vorn/Correo in this same folder, so the run stays out of the user's own data.
        qputenv("VORNSOFT_ROOT", m_dir.path().toUtf8());
        m_pdf = m_dir.filePath("factura.pdf");
        QFile f(m_pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray datos("%PDF-1.4\n");
        // Goes through the 256 byte values eleven times and 184 values more (11 * 256 + 184 =
        // 3000). The file therefore holds NULs, lone CRs and LFs and bytes above 127, and comes
        // back equal only if the attachment encoding keeps binary data intact.
        for (int i = 0; i < 3000; ++i) datos += char(i % 256);
        f.write(datos);
    }

    // Blanks around an address are accepted, but a comma, a line break, angle brackets or a
    // leading dash are not. A line break would let the value start a header of its own, and a
    // leading dash would let it pass for an option when the address becomes a program argument, as
    // in argumentosXdgEmail.
    void direcciones_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("valida");
        QTest::newRow("normal") << "ana.garcia+fact@empresa.es" << true;
        QTest::newRow("blancos alrededor") << "  ana@empresa.es " << true;
        QTest::newRow("sin arroba") << "ana.empresa.es" << false;
        QTest::newRow("dos direcciones") << "a@b.es,c@d.es" << false;
        QTest::newRow("salto de linea") << "a@b.es\r\nBcc: x@y.es" << false;
        QTest::newRow("parece una opcion") << "--attach=/etc/passwd@x.es" << false;
        QTest::newRow("angulos") << "<a@b.es>" << false;
        QTest::newRow("vacia") << "" << false;
    }
    void direcciones() {
        QFETCH(QString, direccion);
        QFETCH(bool, valida);
        QCOMPARE(direccionValida(direccion), valida);
    }

    // Composes a message with all the optional headers and compares what the parser reads with the
    // fields that went in. No server takes part, so a failure here lies in componeMensaje or in
    // the parser.
    void composicionSeLeeIgual() {
        Mensaje m = mensaje();
        m.copia = {"copia@ejemplo.com"};
        m.copiaOculta = {"oculta@ejemplo.com"};
        m.acuseLectura = true;
        // The CR LF in the middle would start a real Bcc header if it were written as it stands.
        // Composition has to turn the pair into one blank, which leaves the rest as harmless
        // subject text.
        m.asunto = "Línea\r\nBcc: intruso@malo.es";
        const QByteArray raw = componeMensaje(m);
        // Takes the part before the first empty line, that is, the headers. Splitting at the line
        // feed leaves the CR on each piece, so 999 is the 998 characters a mail line may have plus
        // that CR.
        for (const QByteArray& linea : raw.left(raw.indexOf("\r\n\r\n")).split('\n'))
            QVERIFY2(linea.size() <= 999, "header line too long");
        // Hidden recipients belong in the SMTP envelope and not in the message, which all
        // recipients can read. enviaSinCifrarNiLogin checks the envelope side of this rule.
        QVERIFY(!raw.contains("oculta@ejemplo.com"));
        QVERIFY(!raw.contains("\r\nBcc:"));

        const auto l = SmtpSink::leeMensaje(raw);
        QCOMPARE(l.cabecera("subject"), QString("Línea Bcc: intruso@malo.es"));
        QCOMPARE(l.cabecera("from"), QString("Ana Núñez <ana@empresa.es>"));
        QCOMPARE(l.cabecera("cc"), QString("copia@ejemplo.com"));
        // With acuseLectura set, the read receipt is asked for at the sender's own address,
        // without the display name.
        QCOMPARE(l.cabecera("disposition-notification-to"), QString("ana@empresa.es"));
        // The pattern wants a day of two digits, so the fifth of a month has to be written as 05.
        QVERIFY(l.cabecera("date").contains(QRegularExpression("^\\w{3}, \\d\\d \\w{3} \\d{4} ")));
        QCOMPARE(l.texto, QString("Adjuntamos la factura.\r\n.\r\nUn saludo."));
        QCOMPARE(l.adjuntos.size(), 1);
        QCOMPARE(l.adjuntos[0].nombre, QString("FAC-000123-A-000123.PDF"));
        QCOMPARE(l.adjuntos[0].tipo, QString("application/pdf"));
        QFile f(m_pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(l.adjuntos[0].datos, f.readAll());

        // A long non-ASCII subject (its blank at the end included) and an attachment name with
        // accents survive the encoding; so do runs of blanks and blanks at the ends of an
        // ASCII subject.
        m.asunto = QString("Envío de facturas pendientes de cobro ").repeated(4);
        m.adjuntos = {{m_pdf, "Factura año 2026 ñ.pdf"}};
        const auto l2 = SmtpSink::leeMensaje(componeMensaje(m));
        QCOMPARE(l2.cabecera("subject"), m.asunto);
        for (const char* asunto : {"Factura  A   12", " Factura A-12 ", "Factura\tA"}) {
            m.asunto = QString::fromLatin1(asunto);
            QCOMPARE(SmtpSink::leeMensaje(componeMensaje(m)).cabecera("subject"),
                     m.asunto.replace('\t', ' '));
        }
        QCOMPARE(l2.adjuntos.value(0).nombre, QString("Factura año 2026 ñ.pdf"));
    }

    // An attachment's name reaches the recipient exactly as given: runs of blanks, blanks at
    // the ends, quotes and backslashes, tspecials, controls, accents, characters beyond the
    // basic plane and long names. Plain short ASCII names travel as a quoted string, the rest
    // in the RFC 2231 form (in numbered pieces when long), with every header line within 78
    // characters. Path separators alone become '_', so no name can point outside the folder
    // the recipient saves it in.
    void nombresDeAdjuntoExactos_data() {
        QTest::addColumn<QString>("nombre");
        // An empty value means that the name arrives unchanged; the test then puts nombre in its
        // place. Rows with a path separator give the altered name.
        QTest::addColumn<QString>("llega");
        QTest::addColumn<QByteArray>("forma");  // how the filename parameter must be written
        // 46 characters repeated four times, 188 with the extension. They are plain ASCII that
        // could be quoted, so it is the length alone that forces the numbered RFC 2231 pieces.
        const QString largo = QString("Factura  2026 de la serie A, cliente C-00017  ").repeated(4);
        QTest::newRow("blancos seguidos") << "Factura  2026   A.pdf" << "" << QByteArray("filename=\"Factura  2026   A.pdf\"");
        QTest::newRow("blancos en los extremos") << "  hueco .pdf " << "" << QByteArray("filename=\"  hueco .pdf \"");
        // The backslash counts as a path separator and becomes '_', while the quotes stay in the
        // name and are escaped with a backslash inside the quoted string.
        QTest::newRow("comillas y barra inversa") << "di \"hola\" a\\b.pdf" << "di \"hola\" a_b.pdf"
                                                   << QByteArray("filename=\"di \\\"hola\\\" a_b.pdf\"");
        QTest::newRow("signos especiales") << "a;b=c (1) <2> [3] @,:?.pdf" << "" << QByteArray("filename=\"a;b=c");
        QTest::newRow("tabulador") << "uno\tdos.pdf" << "" << QByteArray("filename*=UTF-8''uno%09dos.pdf");
        QTest::newRow("salto de linea") << "uno\r\nBcc: x@y.es.pdf" << "" << QByteArray("filename*=UTF-8''uno%0D%0ABcc");
        QTest::newRow("acentos y blancos") << "Factura año 2026  ñ.pdf" << "" << QByteArray("filename*=UTF-8''Factura%20a%C3%B1o");
        // The first symbol is U+1F600, held in a QString as two UTF-16 units. They must be joined
        // before encoding to give the four bytes F0 9F 98 80; neither half has a valid UTF-8 form
        // by itself.
        QTest::newRow("fuera del plano basico") << "Pedido 😀  𝄞.pdf" << "" << QByteArray("filename*=UTF-8''Pedido%20%F0%9F%98%80");
        // This name is short plain ASCII, yet it may not go as a quoted string: a mail reader that
        // decodes encoded words inside parameters would show the decoded text instead of the name.
        QTest::newRow("parece una palabra codificada") << "=?UTF-8?B?SG9sYQ==?=.pdf" << ""
                                                        << QByteArray("filename*=UTF-8''%3D%3FUTF-8");
        QTest::newRow("largo") << largo + ".pdf" << "" << QByteArray("filename*0*=UTF-8''Factura%20%20");
        // Each ñ is two UTF-8 bytes and takes six characters once written as %C3%B1, so the 70 of
        // them need 420 and have to be spread over several lines.
        QTest::newRow("largo con acentos") << QString("ñ").repeated(70) + " 😀.pdf" << ""
                                            << QByteArray("filename*0*=UTF-8''%C3%B1");
        QTest::newRow("rutas") << "../../etc/passwd" << ".._.._etc_passwd" << QByteArray("filename=\".._.._etc_passwd\"");
    }
    // Sends the attachment through a whole SMTP session and checks its name twice: as the parser
    // understands it and as it is written in the raw bytes. The second check matters because a
    // tolerant parser could read the right name from a wrongly written parameter.
    void nombresDeAdjuntoExactos() {
        QFETCH(QString, nombre);
        QFETCH(QString, llega);
        QFETCH(QByteArray, forma);
        if (llega.isEmpty()) llega = nombre;
        SmtpSink sink(opciones({}, {}, false));
        Servidor s = servidor(sink);
        s.seguridad = Seguridad::Ninguna;
        Mensaje m = mensaje();
        m.adjuntos = {{m_pdf, nombre}};
        const ResultadoEnvio r = enviaSmtp(s, m);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(sink.esperaMensajes(1));
        const QByteArray raw = sink.recibidos()[0].datos;
        const auto leido = SmtpSink::leeMensaje(raw);
        QCOMPARE(leido.adjuntos.size(), 1);
        QCOMPARE(leido.adjuntos[0].nombre, llega);
        QFile f(m_pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(leido.adjuntos[0].datos, f.readAll());
        QVERIFY2(raw.contains(forma), raw.mid(raw.indexOf("Content-Disposition"), 300).constData());
        // Only the attachment's own headers: the text part and the message headers are
        // written elsewhere.
        const qsizetype desde = raw.indexOf("Content-Type: application/pdf");
        const QByteArray cabeceras = raw.mid(desde, raw.indexOf("\r\n\r\n", desde) - desde);
        for (const QByteArray& linea : cabeceras.split('\n'))
            QVERIFY2(linea.size() <= 79, linea.constData());  // 78 and the CR
        QVERIFY(!raw.contains("\r\nBcc:"));
        // A file attached under its own name keeps it as well.
        if (nombre == u"Factura  2026   A.pdf") {
            // One row is enough here: its name has no separators, so it can also be the name of a
            // file on disk. The attachment is given with an empty name, which makes the sender
            // take the one from the path. The same sink is still listening, hence the wait for two
            // messages and the index 1.
            const QString propio = m_dir.filePath(nombre);
            QVERIFY(QFile::copy(m_pdf, propio));
            m.adjuntos = {{propio, QString()}};
            QVERIFY(enviaSmtp(s, m).ok);
            QVERIFY(sink.esperaMensajes(2));
            QCOMPARE(SmtpSink::leeMensaje(sink.recibidos()[1].datos).adjuntos.value(0).nombre, nombre);
        }
    }

    // The column campo says which field of the good message is replaced by valor. For "para", a
    // dash stands for an empty list, because an empty string would give a list with one empty
    // address, which is another case. The column error holds a fragment of the expected text.
    void mensajesNoValidos_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("error");
        QTest::newRow("sin remitente") << "de" << "" << "Falta la cuenta de correo del remitente.";
        QTest::newRow("remitente malo") << "de" << "ana" << "no es válida";
        QTest::newRow("destinatario malo") << "para" << "x y@z.es" << "no es válida";
        QTest::newRow("sin destinatario") << "para" << "-" << "no tiene destinatario";
        QTest::newRow("adjunto ausente") << "adjunto" << "/no/existe.pdf" << "No se puede leer";
    }
    // The sink asks for no login and no encryption and would take a good message, so the refusal
    // has to come from the message itself. The empty list at the end shows that nothing was
    // delivered.
    void mensajesNoValidos() {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(QString, error);
        Mensaje m = mensaje();
        if (campo == "de") m.de = valor;
        if (campo == "para") m.para = valor == "-" ? QStringList() : QStringList{valor};
        if (campo == "adjunto") m.adjuntos = {{valor, {}}};
        SmtpSink sink(opciones({}, {}, false));
        Servidor s = servidor(sink);
        s.seguridad = Seguridad::Ninguna;
        const ResultadoEnvio r = enviaSmtp(s, m);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QCOMPARE(sink.recibidos().size(), 0);
    }

    // Compares the envelope with the content: the hidden copy must be among the recipients given
    // to the server and absent from the data.
    void enviaSinCifrarNiLogin() {
        SmtpSink sink(opciones({}, {}, false));
        Mensaje m = mensaje();
        m.copiaOculta = {"archivo@empresa.es"};
        Servidor s = servidor(sink);
        s.seguridad = Seguridad::Ninguna;
        const ResultadoEnvio r = enviaSmtp(s, m);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(sink.esperaMensajes(1));
        const auto rec = sink.recibidos()[0];
        QCOMPARE(rec.de, QString("ana@empresa.es"));
        // The order counts in this comparison: the recipients in para come first and the hidden
        // copy after them.
        QCOMPARE(rec.para, QStringList({"cliente@ejemplo.com", "archivo@empresa.es"}));
        QVERIFY(!rec.datos.contains("archivo@empresa.es"));
        // The lone "." line of the text came through dot-stuffed and back.
        QCOMPARE(SmtpSink::leeMensaje(rec.datos).texto,
                 QString("Adjuntamos la factura.\r\n.\r\nUn saludo."));
    }

    // The password has blanks, double quotes and a piece that looks like an option, so the login
    // works only if it reaches the server as one unaltered string. The last check makes sure that
    // no login was tried before the session was encrypted.
    void loginTrasStartTls() {
        if (!SmtpSink::tlsDisponible()) QSKIP("no openssl to make the sink's certificate");
        SmtpSink sink(opciones("ana", "c0n \"clave\" -pw x"));
        Servidor s = servidor(sink);
        s.usuario = "ana";
        s.clave = "c0n \"clave\" -pw x";
        const ResultadoEnvio r = enviaSmtp(s, mensaje());
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(sink.esperaMensajes(1));
        QCOMPARE(sink.recibidos()[0].usuario, QString("ana"));
        QVERIFY(sink.recibidos()[0].cifrado);
        QVERIFY(!sink.loginSinCifrar());
    }

    // Here encryption starts with the connection instead of after a STARTTLS command. Both sides
    // have to agree: tlsDirecto in the sink and Seguridad::Tls in the Servidor, or the handshake
    // does not take place.
    void tlsDirecto() {
        if (!SmtpSink::tlsDisponible()) QSKIP("no openssl to make the sink's certificate");
        SmtpSink::Opciones o = opciones("ana", "x");
        o.tlsDirecto = true;
        SmtpSink sink(o);
        Servidor s = servidor(sink);
        s.seguridad = Seguridad::Tls;
        s.usuario = "ana";
        s.clave = "x";
        const ResultadoEnvio r = enviaSmtp(s, mensaje());
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(sink.esperaMensajes(1));
        QVERIFY(sink.recibidos()[0].cifrado);
    }

    // Each refusal ends with a message that says what went wrong, and nothing is delivered.
    void errores_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("error");
        QTest::newRow("clave rechazada")
            << "clave" << "El servidor de correo 127.0.0.1 ha rechazado el usuario o la clave";
        QTest::newRow("servidor sin STARTTLS") << "sinTls" << "no admite conexión cifrada";
        QTest::newRow("destinatario rechazado")
            << "rcpt" << "ha rechazado un destinatario (respuesta 550)";
        QTest::newRow("certificado desconocido") << "certificado" << "certificado";
        QTest::newRow("login sin cifrar") << "ninguna" << "sin cifrar";
        QTest::newRow("nadie escucha") << "cerrado" << "No se puede conectar";
        QTest::newRow("servidor raro") << "nombre" << "no es válido";
    }
    // Starts from a sink and a Servidor that fit together and lets caso spoil one thing: the
    // password, the offer of STARTTLS, the recipient, the CA file, the security mode, the port or
    // the server's name.
    void errores() {
        QFETCH(QString, caso);
        QFETCH(QString, error);
        // The four cases named in this and the next condition fail without a TLS handshake, so
        // they can run on a machine where the sink cannot make a certificate. The others are
        // skipped there.
        const bool conTls = caso != "sinTls";
        if (conTls && caso != "ninguna" && caso != "cerrado" && caso != "nombre" &&
            !SmtpSink::tlsDisponible())
            QSKIP("no openssl to make the sink's certificate");
        SmtpSink::Opciones o = opciones("ana", "buena", conTls);
        if (caso == "rcpt") o.rechazaDestinatarios = {"cliente@ejemplo.com"};
        SmtpSink sink(o);
        Servidor s = servidor(sink);
        s.usuario = "ana";
        s.clave = caso == "clave" ? "mala" : "buena";
        // Without the sink's CA file the client has no reason to accept its certificate, and the
        // send must stop there.
        if (caso == "certificado") s.ficheroCA.clear();
        if (caso == "ninguna") s.seguridad = Seguridad::Ninguna;
        // The slash and the '@' would change the meaning of a URL built with this name, so it must
        // be refused as a server name.
        if (caso == "nombre") s.nombre = "smtp.ejemplo.com/../x@y";
        if (caso == "cerrado") {
            SmtpSink otro;
            s.puerto = otro.puerto();
        }  // that sink is gone: its port has nobody listening
        const ResultadoEnvio r = enviaSmtp(s, mensaje());
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        // The text of an error can end up on screen or in a log, so neither of the two passwords
        // used here may appear in it.
        QVERIFY(!r.error.contains("buena") && !r.error.contains("mala"));
        QCOMPARE(sink.recibidos().size(), 0);
        // Credentials are set in both cases and the session would be in the clear, so the client
        // has to give up before it tries to log in.
        if (caso == "sinTls" || caso == "ninguna") QVERIFY(sink.intentosLogin().isEmpty());
        // 535 is the SMTP reply for failed authentication. The literal is a long because QCOMPARE
        // wants both sides to have the same type.
        if (caso == "clave") QCOMPARE(r.respuestaServidor, 535L);
    }

    // With mudo set the sink gives no answer, so the one-second limit has to end the send. The
    // five seconds allowed leave room for a slow machine and still catch a limit that is ignored,
    // and the message must quote the limit that was set.
    void limiteDeTiempo() {
        SmtpSink::Opciones o;
        o.mudo = true;
        SmtpSink sink(o);
        Servidor s = servidor(sink);
        s.segundosLimite = 1;
        QElapsedTimer t;
        t.start();
        const ResultadoEnvio r = enviaSmtp(s, mensaje());
        QVERIFY(!r.ok);
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(r.error, QString("El servidor de correo 127.0.0.1 no ha respondido en 1 "
                                  "segundos."));
    }

    // Covers the two forms in which a message is handed over, the arguments for xdg-email and a
    // mailto URL, and then the delivery function itself with a hook in place of the real client.
    void clienteDeEscritorio() {
        Mensaje m = mensaje();
        m.de.clear();  // the desktop client puts its own account
        m.copia = {"jefe@empresa.es"};
        const QStringList a = argumentosXdgEmail(m);
        QCOMPARE(a.last(), QString("cliente@ejemplo.com"));
        QVERIFY(a.contains("--attach"));
        // Options and values are separate items of the list, so a value is found one place after
        // its option. The path must be absolute, since the other program may not run in the same
        // folder.
        QCOMPARE(a[a.indexOf("--attach") + 1], QFileInfo(m_pdf).absoluteFilePath());
        QCOMPARE(a[a.indexOf("--subject") + 1], m.asunto);
        QCOMPARE(a[a.indexOf("--cc") + 1], QString("jefe@empresa.es"));

        const QUrl url = urlMailto(m);
        QCOMPARE(url.scheme(), QString("mailto"));
        QCOMPARE(url.path(), QString("cliente@ejemplo.com"));
        // The subject has blanks, a comma and an ñ, which travel percent-encoded in the URL; full
        // decoding is needed before it can be compared.
        QCOMPARE(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded), m.asunto);

        // The hook receives the whole message; a bad address is refused before it.
        Mensaje recibido;
        setClienteCorreoHook([&](const Mensaje& x, QString*) {
            recibido = x;
            return true;
        });
        QString error;
        QVERIFY(entregaAClienteCorreo(m, &error));
        QCOMPARE(recibido.adjuntos.size(), 1);
        QCOMPARE(recibido.asunto, m.asunto);
        // Emptied so that a subject still empty after the next call proves that the hook was not
        // reached.
        recibido = Mensaje{};
        m.para = {"-x@y.es"};
        QVERIFY(!entregaAClienteCorreo(m, &error));
        QVERIFY(error.contains("no es válida"));
        QVERIFY(recibido.asunto.isEmpty());
        // The hook holds references to local variables of this test, so it must be removed before
        // they go out of scope.
        setClienteCorreoHook({});
    }

    // Follows a password through storing, reading and deleting. The user code is matched without
    // regard to case, so what is stored for "ana" is found as "ANA", and an unknown user gives an
    // empty string instead of an error.
    void claveFueraDeLaTabla() {
        QVERIFY(leeClaveCorreo("ana").isEmpty());
        QVERIFY(guardaClaveCorreo("ana", "s3creta ñ"));
        QCOMPARE(leeClaveCorreo("ANA"), QString("s3creta ñ"));
        QCOMPARE(leeClaveCorreo("luis"), QString());
        const QDir dir(m_dir.filePath("Vorn/Correo"));
        const QStringList ficheros = dir.entryList(QDir::Files);
        QCOMPARE(ficheros.size(), 1);
        const auto permisos = QFile::permissions(dir.filePath(ficheros[0]));
        // Keeps the group and other bits alone and wants none of them set: a file with mode 0600
        // passes, while 0640 would leave ReadGroup.
        QCOMPARE(permisos & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                             QFile::WriteOther),
                 QFile::Permissions());
        // Storing an empty password removes the entry.
        QVERIFY(guardaClaveCorreo("ana", ""));
        QVERIFY(leeClaveCorreo("ana").isEmpty());
        // A code with path characters still gives a plain file inside the folder.
        QVERIFY(guardaClaveCorreo("../x", "k"));
        QCOMPARE(leeClaveCorreo("../X"), QString("k"));
        // One file proves two things: the one for "ana" was deleted when its password was emptied,
        // and the one for "../x" was created in this folder and not in the one above.
        QCOMPARE(QDir(m_dir.filePath("Vorn/Correo")).entryList(QDir::Files).size(), 1);
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display. The moc file is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSmtp)
#include "test_smtp.moc"
