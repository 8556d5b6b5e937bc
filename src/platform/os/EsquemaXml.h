#pragma once
// Checking a file the program writes against one of the XML schemas it ships (data/xsd). The
// schemas travel inside the program; the first check of a schema puts the shipped files in a
// private folder and parses the schema from there, so that the imports a schema names beside
// itself (xmldsig-core-schema.xsd) resolve. Nothing is ever fetched from the network.

#include <QByteArray>
#include <QString>

namespace os {

// The schemas shipped with the program.
inline constexpr const char* kEsquemaSepa = "pain.008.001.02.xsd";
inline constexpr const char* kEsquemaFacturaE = "Facturaev3_2.xsd";

// "" when `xml` is well formed and valid against the shipped schema `esquema` (a file name of
// data/xsd); otherwise the first error the checker reported ("Línea N: ..."), or why the schema
// could not be read.
QString ValidaEsquemaXml(const QByteArray& xml, const QString& esquema);

// The path of the shipped schema file (for tools such as xmllint); empty when it is not shipped.
QString RutaEsquema(const QString& esquema);

}  // namespace os
