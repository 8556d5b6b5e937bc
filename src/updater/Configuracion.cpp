/*
 * Turns the lines of VornSoft.ini into a ConfiguracionActualizador by matching key prefixes, and
 * answers two questions about files on disk. The overload taking a path only reads the lines and
 * hands them to the other.
 */
#include "updater/Configuracion.h"

#include "platform/os/Ini.h"
#include "platform/os/Paths.h"

#include <QFileInfo>

namespace updater {

ConfiguracionActualizador LeeVornSoftIni(const QStringList& lineas) {
    ConfiguracionActualizador c;
    for (const QString& linea : lineas) {
        const qsizetype igual = linea.indexOf('=');
        // A line without "=" still counts for its key, with an empty value.
        const QString valor = igual < 0 ? QString() : linea.mid(igual + 1);
        for (const ClaveIni& k : kClavesIni) {
            const QLatin1String clave(k.clave);
            if (!linea.startsWith(clave, Qt::CaseSensitive)) continue;
            // Several keys share a slot, so a later line overwrites an earlier one: "DirGes=A"
            // followed by "DirFab=B" leaves B in TrabajoG, while dirGes still holds A.
            c.textos[k.hueco] = valor;
            c.carpetas[k.hueco] = os::aBarras(valor.trimmed());
            if (clave == QLatin1String("DirCon")) c.dirCon = valor;
            else if (clave == QLatin1String("DirGes")) c.dirGes = valor;
            else if (clave == QLatin1String("MATRIDirGes")) c.matriDirGes = valor;
            else if (clave == QLatin1String("DirFab")) c.dirFab = valor;
        }
        if (linea.startsWith(QString::fromUtf8(kClaveWebActualizaciones)))
            c.webActualizaciones = valor.trimmed();
    }
    return c;
}

ConfiguracionActualizador LeeVornSoftIni(const QString& ruta, bool* ok) {
    bool leido = false;
    const QStringList lineas = os::leeLineas(ruta, &leido);
    if (ok) *ok = leido;
    return LeeVornSoftIni(lineas);
}

bool FicheroConDatos(const QString& ruta) {
    const QFileInfo fi(ruta);
    return fi.isFile() && fi.size() > 0;
}

bool ExisteFichero(const QString& ruta) { return QFileInfo(ruta).isFile(); }

}  // namespace updater
