/*
 * Validates XML against the shipped schemas with libxml2. ValidaEsquemaXml() takes the global
 * mutex, gets the parsed schema from a cache that esquemaDe() fills on first use from files
 * unpacked into a temporary folder, then parses the document and checks it. libxml2 reports
 * problems through recogeError(), which writes into a QString whose address is passed along; that
 * string becomes the answer.
 */
#include "platform/os/EsquemaXml.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <memory>

namespace os {

namespace {

// A cached outcome: a parsed schema, or a null pointer with the reason it could not be loaded.
struct Esquema {
    xmlSchemaPtr esquema = nullptr;
    QString error;
};

QMutex& cerrojo() {
    static QMutex m;
    return m;
}

// The shipped schemas as files: copied once from the program's resources into a folder of
// this process, removed when the program ends.
QString carpetaEsquemas() {
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid()) return {};
        QDirIterator it(QStringLiteral(":/telvar/xsd"), QDir::Files);
        while (it.hasNext()) {
            it.next();
            const QString destino = dir->filePath(it.fileName());
            QFile::copy(it.filePath(), destino);
            QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    return dir->path();
}

// Imports and DTDs are read from disk only.
xmlParserInputPtr sinRed(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

// Keeps the first report and ignores the rest: once the text is non-empty, later calls return at
// once.
void recogeError(void* destino, xmlErrorPtr error) {
    auto* texto = static_cast<QString*>(destino);
    if (!texto->isEmpty() || !error) return;
    *texto = QStringLiteral("Línea %1: %2")
                 .arg(error->line)
                 .arg(QString::fromUtf8(error->message ? error->message : "").trimmed());
}

Esquema& esquemaDe(const QString& nombre) {
    static QHash<QString, Esquema> cache;
    auto it = cache.find(nombre);
    if (it != cache.end()) return *it;
    // The entry is created before loading, so a failure is remembered as well and the next request
    // for that name returns the same error without trying again.
    Esquema& e = cache[nombre];
    const QString ruta = RutaEsquema(nombre);
    if (ruta.isEmpty()) {
        e.error = QStringLiteral("No se encuentra el esquema %1.").arg(nombre);
        return e;
    }
    const xmlExternalEntityLoader anterior = xmlGetExternalEntityLoader();
    // The entity loader is global to the process, so it is swapped only while the schema and its
    // imports are parsed, then put back.
    xmlSetExternalEntityLoader(sinRed);
    QString error;
    xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(QFile::encodeName(ruta).constData());
    if (ctx) {
        xmlSchemaSetParserStructuredErrors(ctx, recogeError, &error);
        e.esquema = xmlSchemaParse(ctx);
        xmlSchemaFreeParserCtxt(ctx);
    }
    xmlSetExternalEntityLoader(anterior);
    if (!e.esquema)
        e.error = QStringLiteral("El esquema %1 no se puede leer. %2").arg(nombre, error).trimmed();
    return e;
}

}  // namespace

QString RutaEsquema(const QString& esquema) {
    // A name with a separator is refused, so a lookup cannot leave the schema folder.
    if (esquema.contains(u'/') || esquema.contains(u'\\')) return {};
    const QString carpeta = carpetaEsquemas();
    if (carpeta.isEmpty()) return {};
    const QString ruta = carpeta + u'/' + esquema;
    return QFile::exists(ruta) ? ruta : QString();
}

QString ValidaEsquemaXml(const QByteArray& xml, const QString& esquema) {
    QMutexLocker bloqueo(&cerrojo());
    Esquema& e = esquemaDe(esquema);
    if (!e.esquema) return e.error;
    QString error;
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) return QStringLiteral("Sin memoria para comprobar el fichero.");
    // Parser errors go to the local string, so the handler must be cleared before returning;
    // otherwise it would keep a pointer to a dead variable.
    xmlSetStructuredErrorFunc(&error, recogeError);
    xmlDocPtr doc = xmlCtxtReadMemory(parser, xml.constData(), int(xml.size()), "fichero.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        if (error.isEmpty()) error = QStringLiteral("El fichero no es un XML correcto.");
    } else {
        xmlSchemaValidCtxtPtr valida = xmlSchemaNewValidCtxt(e.esquema);
        xmlSchemaSetValidStructuredErrors(valida, recogeError, &error);
        const int r = xmlSchemaValidateDoc(valida, doc);
        // A nonzero result without a recorded message, such as an internal failure, still has to
        // give some text, because an empty answer means valid.
        if (r != 0 && error.isEmpty()) error = QStringLiteral("El fichero no cumple el esquema.");
        xmlSchemaFreeValidCtxt(valida);
        xmlFreeDoc(doc);
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(parser);
    return error;
}

}  // namespace os
