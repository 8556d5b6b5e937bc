/*
 * Moves the installation's settings between the INI file and the session. At sign-on
 * LocalizaCarpetaDatos fills the session's folders from the file or from the folder chooser, and
 * CompruebaCarpetaDatos then insists until the data folder holds the users database. Folder
 * settings are saved by appending a line, which works because the last one wins on reading; the
 * service password is saved by rewriting the whole file.
 */
#include "shell/Configuracion.h"

#include "db/Sesion.h"
#include "platform/os/CodePage.h"
#include "platform/os/Ini.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"
#include "shell/Actualizacion.h"
#include "shell/ClaveHash.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QFileInfo>

namespace shell {

namespace {

// An empty function here means that EligeCarpeta uses the toolkit's own folder dialog.
ElectorCarpeta& electorCarpeta() {
    static ElectorCarpeta e;
    return e;
}

}  // namespace

ValoresIni leeValoresIni(const QString& ruta) {
    ValoresIni v;
    bool ok = false;
    const QStringList lineas = os::leeLineas(ruta, &ok);
    if (!ok) return v;
    // A key is recognised by the first characters of its line; the last such line wins.
    for (const QString& linea : lineas) {
        // Without a "=" indexOf gives -1 and this takes the whole line; the next check discards it
        // before the value is used.
        const QString valor = linea.mid(linea.indexOf('=') + 1);
        if (!linea.contains('=')) continue;
        if (linea.startsWith(QLatin1String(kClaveDirGes)))
            v.dirGes = os::aBarras(valor.trimmed());
        else if (linea.startsWith(QLatin1String(kClaveDirCon)) ||
                 linea.startsWith(QLatin1String(kClaveDirDatAna)))
            v.dirContabilidad = os::aBarras(valor.trimmed());
        else if (linea.startsWith(QLatin1String(kClaveDirProgGes)))
            v.tieneDirProgGes = true;
        else if (linea.startsWith(QLatin1String(kClaveServicio)))
            v.claveServicio = valor.trimmed();
        else if (linea.startsWith(QLatin1String(kClaveWebActualizaciones)))
            v.webActualizaciones = valor.trimmed();
    }
    return v;
}

bool LeeVornSoftIni(const QString& ruta) {
    const ValoresIni v = leeValoresIni(ruta);
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = v.dirGes;
    s.CarpetaContabilidad = v.dirContabilidad;
    s.ClaveServicio = v.claveServicio;
    // A missing file is not created here: it counts as read, with all values empty.
    if (v.tieneDirProgGes || !QFileInfo::exists(ruta)) return true;
    return os::anadeLinea(ruta, QLatin1String(kClaveDirProgGes) + '=' + s.CarpetaPrograma);
}

bool GrabaCarpetaDatos() {
    return os::anadeLinea(os::rutaIniVorn(),
                          QLatin1String(kClaveDirGes) + '=' + db::sesion().CarpetaDatos);
}

bool FicheroConDatos(const QString& ruta) { return os::ficheroConDatos(ruta); }

void setElectorCarpeta(ElectorCarpeta elector) { electorCarpeta() = std::move(elector); }

QString EligeCarpeta(QWidget* propietario) {
    QString c = electorCarpeta()
                    ? electorCarpeta()(propietario)
                    : QFileDialog::getExistingDirectory(propietario, kTituloEligeCarpeta);
    // Cuts at the first null character, so that nothing after it ends up in the path.
    const qsizetype nul = c.indexOf(QChar(0));
    if (nul >= 0) c.truncate(nul);
    return c.trimmed();
}

bool LocalizaCarpetaDatos(QWidget* propietario) {
    db::Sesion& s = db::sesion();
    // Emptied first, because a missing or empty INI file is not read below and would leave the
    // folders of an earlier call.
    s.CarpetaContabilidad.clear();
    s.CarpetaDatos.clear();
    QDir().mkpath(os::carpetaVorn());
    const QString ruta = os::rutaIniVorn();
    if (FicheroConDatos(ruta) && !LeeVornSoftIni(ruta)) {
        vb::MsgBox(kMsgErrorIni, vb::vbCritical);
        return false;
    }
    if (s.CarpetaDatos.isEmpty()) {
        const QString elegida = EligeCarpeta(propietario);
        if (elegida.isEmpty()) return false;
        s.CarpetaDatos = QDir::cleanPath(elegida);
        // A folder chosen by mistake is not kept: CompruebaCarpetaDatos asks again.
        if (TieneBaseUsuarios(s.CarpetaDatos) && !GrabaCarpetaDatos()) {
            vb::MsgBox(kMsgErrorIni, vb::vbCritical);
            return false;
        }
    }
    return true;
}

bool TieneBaseUsuarios(const QString& carpeta) {
    return !carpeta.isEmpty() &&
           !os::buscaRutaExistente(carpeta, QStringLiteral("Acceso.mdb")).isEmpty();
}

QString SinEscrituraEnDatos(const QString& carpeta) {
    {
        // Creating a real file proves that the folder accepts writing. The block ends its life,
        // and so removes it, before the databases are looked at.
        QTemporaryFile prueba(carpeta + QStringLiteral("/telvar-XXXXXX.tmp"));
        if (!prueba.open()) return QDir::toNativeSeparators(carpeta);
    }
    for (const char* f : {"Acceso.mdb", "Empresas.mdb", "Postal.mdb"}) {
        const QString ruta = os::buscaRutaExistente(carpeta, QLatin1String(f));
        // A database that is not found is passed over, not reported as unwritable.
        if (!ruta.isEmpty() && !QFileInfo(ruta).isWritable())
            return QDir::toNativeSeparators(ruta);
    }
    return {};
}

bool CompruebaCarpetaDatos(QWidget* propietario) {
    db::Sesion& s = db::sesion();
    bool cambiada = false;
    while (!TieneBaseUsuarios(s.CarpetaDatos)) {
        const QString pregunta = QString::fromUtf8(kMsgCarpetaSinAcceso)
                                     .arg(QDir::toNativeSeparators(s.CarpetaDatos));
        if (vb::MsgBox(pregunta, vb::vbYesNo | vb::vbCritical) != vb::vbYes) return false;
        const QString elegida = EligeCarpeta(propietario);
        if (elegida.isEmpty()) return false;
        s.CarpetaDatos = QDir::cleanPath(elegida);
        cambiada = true;
    }
    // A folder that was already right on entry is not appended to the file a second time.
    if (cambiada && !GrabaCarpetaDatos()) {
        vb::MsgBox(kMsgErrorIni, vb::vbCritical);
        return false;
    }
    return true;
}

QString direccionWebActualizaciones() {
    // Read from the file at each call, since the session does not hold it.
    return leeValoresIni(os::rutaIniVorn()).webActualizaciones;
}

bool GrabaClaveServicio(const QString& clave) {
    const QString ruta = os::rutaIniVorn();
    // Every earlier line of the setting goes; the new hash (if any) is the only one left.
    bool ok = false;
    QStringList lineas = os::leeLineas(ruta, &ok);
    lineas.removeIf([](const QString& l) { return l.startsWith(QLatin1String(kClaveServicio)); });
    const QString hash = clave.isEmpty() ? QString() : hashClave(clave);
    if (!hash.isEmpty()) lineas << QLatin1String(kClaveServicio) + '=' + hash;
    QDir().mkpath(QFileInfo(ruta).path());
    // QSaveFile replaces the INI file at commit, so a failure before that leaves the old settings
    // whole.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (const QString& l : lineas) f.write(os::aWindows1252(l) + "\r\n");
    if (!f.commit()) return false;
    // Changed after the commit, so that a failed save leaves the session with the password that
    // the file still holds.
    db::sesion().ClaveServicio = hash;
    return true;
}

bool EsClaveServicio(const QString& texto) {
    const QString& guardada = db::sesion().ClaveServicio;
    // With no password set nothing matches, not even an empty text.
    return !guardada.isEmpty() && verificaClave(texto, guardada);
}

}  // namespace shell
