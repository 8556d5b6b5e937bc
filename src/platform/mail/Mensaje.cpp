#include "platform/mail/Mensaje.h"

#include "platform/os/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>

TELVAR_LOGGING_CATEGORY(lcMail, "mail")

namespace mail {

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

bool esAsciiImprimible(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

// Line breaks and other controls never reach a header: they would start a new header line.
QString sinControles(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (QChar c : s) r += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(' ') : c;
    return r.simplified();
}

// RFC 2047 encoded words of at most 75 characters, never splitting a character's UTF-8 bytes,
// joined by folding white space.
// `kMaxBytes` 45 gives 60 base64 characters, 72 with the frame.
QByteArray palabrasCodificadas(const QString& texto, int kMaxBytes = 45) {
    const QByteArray inicio = "=?UTF-8?B?", fin = "?=";
    QList<QByteArray> palabras;
    QByteArray trozo;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        QString car(texto[i]);
        if (texto[i].isHighSurrogate() && i + 1 < texto.size()) car += texto[++i];
        const QByteArray bytes = car.toUtf8();
        if (trozo.size() + bytes.size() > kMaxBytes) {
            palabras << inicio + trozo.toBase64() + fin;
            trozo.clear();
        }
        trozo += bytes;
    }
    if (!trozo.isEmpty() || palabras.isEmpty()) palabras << inicio + trozo.toBase64() + fin;
    return palabras.join("\r\n ");
}

// An unstructured header (the subject) as the user wrote it: only each run of controls (a
// line break) becomes one blank; blanks are kept as they are, those at the ends too, which a
// plain header line would lose, so such a text goes as encoded words.
QByteArray textoCabecera(const QString& texto) {
    QString t;
    t.reserve(texto.size());
    bool enControl = false;
    for (QChar c : texto) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        if (!control)
            t += c;
        else if (!enControl)
            t += QChar(' ');
        enControl = control;
    }
    if (esAsciiImprimible(t) && t.size() <= 900 && !t.contains(QLatin1String("=?")) && t == t.trimmed())
        return t.toLatin1();
    return palabrasCodificadas(t);
}

QByteArray buzon(const QString& direccion, const QString& nombre = QString()) {
    const QString n = sinControles(nombre);
    if (n.isEmpty()) return direccion.toLatin1();
    QByteArray visible;
    if (esAsciiImprimible(n)) {
        QString q = n;
        q.replace('\\', QLatin1String("\\\\")).replace('"', QLatin1String("\\\""));
        visible = '"' + q.toLatin1() + '"';
    } else {
        visible = palabrasCodificadas(n);
    }
    return visible + " <" + direccion.toLatin1() + '>';
}

QByteArray listaDirecciones(const QStringList& l) {
    QList<QByteArray> partes;
    for (const QString& d : l) partes << d.trimmed().toLatin1();
    return partes.join(",\r\n ");
}

QByteArray base64EnLineas(const QByteArray& datos) {
    const QByteArray b = datos.toBase64();
    QByteArray r;
    r.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) r += b.mid(i, 76) + kCrLf;
    return r;
}

QByteArray fechaRfc(const QDateTime& fecha) {
    const QDateTime f = fecha.isValid() ? fecha : QDateTime::currentDateTime();
    const int seg = f.offsetFromUtc();
    const int min = std::abs(seg) / 60;
    const QString zona = QStringLiteral("%1%2%3")
                             .arg(seg < 0 ? '-' : '+')
                             .arg(min / 60, 2, 10, QChar('0'))
                             .arg(min % 60, 2, 10, QChar('0'));
    return (QLocale::c().toString(f, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zona)
        .toLatin1();
}

QByteArray aleatorioHex(int bytes) {
    QByteArray b(bytes, '\0');
    for (char& c : b) c = char(QRandomGenerator::global()->bounded(256));
    return b.toHex();
}

QString dominioMensaje(const QString& dominio) {
    static const QRegularExpression valido(QStringLiteral("^[A-Za-z0-9.-]+$"));
    for (const QString& d : {dominio, QSysInfo::machineHostName()})
        if (!d.isEmpty() && valido.match(d).hasMatch()) return d;
    return QStringLiteral("localhost");
}

// The attachment's name exactly as given (blanks, controls and all: the parameter encoding
// below carries any character), except path separators, which become '_' so that the name can
// never point outside the folder the recipient saves it in.
QString nombreAdjunto(const Adjunto& a) {
    QString n = a.nombre.isEmpty() ? QFileInfo(a.ruta).fileName() : a.nombre;
    n.replace('/', '_').replace('\\', '_');
    return n.isEmpty() ? QStringLiteral("adjunto") : n;
}

// Content-Type `name` and Content-Disposition `filename` of an attachment, each on a line of its
// own within 78 characters. A name of printable ASCII that fits goes as a quoted string
// (quotes and backslashes escaped); any other (other characters, controls, a long name, text
// that a client would take for an encoded word) in the RFC 2231 form, UTF-8 percent-encoded,
// in numbered pieces when long, never cutting a character in two. The `name` of such a name
// also carries encoded words, which older clients read.
QByteArray parametrosNombre(const QString& nombre, const char* parametro) {
    constexpr int kAncho = 78;
    const QByteArray inicio = QByteArray(";\r\n ") + parametro;
    if (esAsciiImprimible(nombre) && !nombre.contains(QLatin1String("=?"))) {
        QByteArray q = nombre.toLatin1();
        q.replace('\\', "\\\\").replace('"', "\\\"");
        if (1 + qstrlen(parametro) + 3 + q.size() <= kAncho) return inicio + "=\"" + q + '"';
    }
    if (QByteArray(parametro) == "name") {
        // Encoded words split the name at characters; decoders join adjacent words again.
        return inicio + "=\"" + palabrasCodificadas(nombre, 39) + '"';  // 52 + 12 a word
    }
    // Percent-encoded pieces, one character (surrogate pairs whole) at a time.
    QList<QByteArray> piezas;
    QByteArray pieza = "UTF-8''";
    const int cabe = kAncho - (1 + qstrlen(parametro) + 6 + 1);  // " filename*99*=...;"
    for (qsizetype i = 0; i < nombre.size(); ++i) {
        QString car(nombre[i]);
        if (nombre[i].isHighSurrogate() && i + 1 < nombre.size() && nombre[i + 1].isLowSurrogate())
            car += nombre[++i];
        const QByteArray cod = car.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
        if (pieza.size() + cod.size() > cabe) {
            piezas << pieza;
            pieza.clear();
        }
        pieza += cod;
    }
    piezas << pieza;
    if (piezas.size() == 1) return inicio + "*=" + piezas[0];
    QByteArray r;
    for (qsizetype i = 0; i < piezas.size(); ++i)
        r += inicio + '*' + QByteArray::number(i) + "*=" + piezas[i];
    return r;
}

}  // namespace

bool direccionValida(const QString& direccion) {
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    const QString d = direccion.trimmed();
    return d.size() <= 254 && !d.startsWith('-') && re.match(d).hasMatch();
}

QString compruebaMensaje(const Mensaje& m, bool exigeRemitente) {
    if (m.de.trimmed().isEmpty()) {
        if (exigeRemitente) return QStringLiteral("Falta la cuenta de correo del remitente.");
    } else if (!direccionValida(m.de)) {
        return QStringLiteral("La cuenta de correo del remitente \"%1\" no es válida.")
            .arg(sinControles(m.de));
    }
    if (m.para.isEmpty() && m.copia.isEmpty() && m.copiaOculta.isEmpty())
        return QStringLiteral("El mensaje no tiene destinatario.");
    for (const QStringList* l : {&m.para, &m.copia, &m.copiaOculta})
        for (const QString& d : *l)
            if (!direccionValida(d))
                return QStringLiteral("La dirección de correo \"%1\" no es válida.")
                    .arg(sinControles(d));
    for (const Adjunto& a : m.adjuntos) {
        QFileInfo fi(a.ruta);
        if (!fi.isFile() || !fi.isReadable())
            return QStringLiteral("No se puede leer el fichero adjunto \"%1\".").arg(a.ruta);
    }
    return QString();
}

QByteArray componeMensaje(const Mensaje& m, const QDateTime& fecha, const QString& dominio) {
    QByteArray cab;
    cab += "Date: " + fechaRfc(fecha) + kCrLf;
    cab += "From: " + buzon(m.de.trimmed(), m.nombreDe) + kCrLf;
    if (!m.para.isEmpty()) cab += "To: " + listaDirecciones(m.para) + kCrLf;
    if (!m.copia.isEmpty()) cab += "Cc: " + listaDirecciones(m.copia) + kCrLf;
    cab += "Subject: " + textoCabecera(m.asunto) + kCrLf;
    cab += "Message-ID: <" + aleatorioHex(12) + '@' + dominioMensaje(dominio).toLatin1() + '>' +
           kCrLf;
    if (m.acuseLectura) cab += "Disposition-Notification-To: " + m.de.trimmed().toLatin1() + kCrLf;
    cab += "MIME-Version: 1.0" + kCrLf;

    QString texto = m.cuerpo;
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    texto.replace('\n', QLatin1String("\r\n"));
    const QByteArray parteTexto = "Content-Type: text/plain; charset=UTF-8" + kCrLf +
                                  "Content-Transfer-Encoding: base64" + kCrLf + kCrLf +
                                  base64EnLineas(texto.toUtf8());

    QList<QByteArray> partesAdjuntas;
    QMimeDatabase tipos;
    for (const Adjunto& a : m.adjuntos) {
        QFile f(a.ruta);
        if (!f.open(QIODevice::ReadOnly)) {
            qCWarning(lcMail) << "adjunto ilegible omitido:" << a.ruta;
            continue;
        }
        const QString nombre = nombreAdjunto(a);
        const QByteArray tipo = tipos.mimeTypeForFile(a.ruta).name().toLatin1();
        partesAdjuntas << "Content-Type: " + (tipo.isEmpty() ? "application/octet-stream" : tipo) +
                              parametrosNombre(nombre, "name") + kCrLf +
                              "Content-Transfer-Encoding: base64" + kCrLf +
                              "Content-Disposition: attachment" +
                              parametrosNombre(nombre, "filename") + kCrLf + kCrLf +
                              base64EnLineas(f.readAll());
    }

    if (partesAdjuntas.isEmpty()) return cab + parteTexto;

    const QByteArray limite = "=_telvar_" + aleatorioHex(12);
    QByteArray r = cab + "Content-Type: multipart/mixed; boundary=\"" + limite + '"' + kCrLf +
                   kCrLf + "This is a multi-part message in MIME format." + kCrLf;
    r += "--" + limite + kCrLf + parteTexto;
    for (const QByteArray& p : partesAdjuntas) r += "--" + limite + kCrLf + p;
    r += "--" + limite + "--" + kCrLf;
    return r;
}

}  // namespace mail
