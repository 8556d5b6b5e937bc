/*
 * Opens files, addresses and outside programs through the desktop and the operating system.
 * AbreFichero is the common path for links, Word and Excel documents, while AbreDocumento first
 * checks that the file exists. IniciaProgramaExterno starts just what ProgramaEnCarpeta has
 * accepted.
 */
#include "shell/UtilidadesShell.h"

#include "platform/os/Paths.h"
#include "platform/os/Process.h"
#include "platform/vb/MsgBox.h"

#include <QFileInfo>
#include <QUrl>

namespace shell {

void AbreDocumento(const QString& fichero, QWidget*) {
    if (fichero.isEmpty()) return;
    const QString ruta = os::aBarras(fichero);
    if (!QFileInfo(ruta).isFile()) {
        vb::MsgBox(kMsgFicheroNoEncontrado, vb::vbCritical);
        return;
    }
    os::abreConEscritorio(ruta);
}

void AbreFichero(const QString& ficheroODireccion, QWidget*) {
    if (ficheroODireccion.isEmpty()) return;
    const QUrl url(ficheroODireccion);
    if (url.isValid() && url.scheme().size() > 1)
        os::abreUrl(url);
    else
        os::abreConEscritorio(os::aBarras(ficheroODireccion));
}

void AbreEnlace(const QString& direccion, QWidget* ventana) { AbreFichero(direccion, ventana); }

void AbreWord(const QString& fichero) { AbreFichero(fichero); }
void AbreExcel(const QString& fichero) { AbreFichero(fichero); }

QString ProgramaEnCarpeta(const QString& carpeta, const QString& nombre) {
    // The name has to be a simple one before it is joined to the folder, so that the search stays
    // inside it.
    if (carpeta.trimmed().isEmpty() || !os::esNombreSimple(nombre)) return {};
    QStringList nombres = {nombre};
    // "abc.exe" is looked for first and then "abc"; chopped(4) takes off the ".exe".
    if (nombre.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) nombres << nombre.chopped(4);
    for (const QString& n : nombres) {
        const QString ruta = os::buscaRutaExistente(os::aBarras(carpeta), n);
        const QFileInfo fi(ruta);
        // A file found without execute permission does not end the search, so the name without
        // ".exe" still gets its turn.
        if (!ruta.isEmpty() && fi.isFile() && fi.isExecutable()) return fi.absoluteFilePath();
    }
    return {};
}

bool IniciaProgramaExterno(const QString& carpeta, const QString& nombre) {
    const QString programa = ProgramaEnCarpeta(carpeta, nombre);
    if (programa.isEmpty()) return false;
    return os::iniciaIndependiente(programa, {}, QFileInfo(programa).absolutePath());
}

}  // namespace shell
