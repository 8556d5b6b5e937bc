#include "shell/Configuracion.h"

#include "db/Sesion.h"
#include "platform/os/Ini.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"
#include "shell/Actualizacion.h"
#include "shell/ClaveHash.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace shell {

namespace {

ElectorCarpeta& electorCarpeta() {
    static ElectorCarpeta e;
    return e;
}

bool esClave(const QString& clave, const char* nombre) {
    return clave.compare(QLatin1String(nombre), Qt::CaseInsensitive) == 0;
}

}  // namespace

ValoresIni leeValoresIni(const QString& ruta) {
    ValoresIni v;
    os::Ini ini;
    if (!ini.load(ruta)) return v;
    // Every "key=value" line counts, whatever section it stands in; the last one wins.
    const QStringList lineas = ini.toText().split('\n');
    for (const QString& linea : lineas) {
        const qsizetype igual = linea.indexOf('=');
        if (igual <= 0) continue;
        const QString clave = linea.left(igual).trimmed();
        const QString valor = os::aBarras(linea.mid(igual + 1).trimmed());
        if (esClave(clave, kClaveDirGes))
            v.dirGes = valor;
        else if (esClave(clave, kClaveDirCon) || esClave(clave, kClaveDirDatAna))
            v.dirContabilidad = valor;
        else if (esClave(clave, kClaveDirProgGes))
            v.tieneDirProgGes = true;
        else if (esClave(clave, kClaveServicio))
            v.claveServicio = linea.mid(igual + 1).trimmed();
        else if (esClave(clave, kClaveWebActualizaciones))
            v.webActualizaciones = linea.mid(igual + 1).trimmed();
    }
    return v;
}

bool LeeVornSoftIni(const QString& ruta) {
    const ValoresIni v = leeValoresIni(ruta);
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = v.dirGes;
    s.CarpetaContabilidad = v.dirContabilidad;
    s.ClaveServicio = v.claveServicio;
    if (v.tieneDirProgGes || !QFileInfo::exists(ruta)) return true;
    os::Ini ini(ruta);
    ini.setValue(QString(), kClaveDirProgGes, s.CarpetaPrograma);
    return ini.save();
}

bool GrabaCarpetaDatos() {
    const QString ruta = os::rutaIniVorn();
    os::Ini ini(ruta);
    ini.setValue(QString(), kClaveDirGes, db::sesion().CarpetaDatos);
    return ini.save();
}

bool FicheroConDatos(const QString& ruta) {
    const QFileInfo fi(ruta);
    return fi.isFile() && fi.size() > 0;
}

void setElectorCarpeta(ElectorCarpeta elector) { electorCarpeta() = std::move(elector); }

QString EligeCarpeta(QWidget* propietario) {
    QString c = electorCarpeta()
                    ? electorCarpeta()(propietario)
                    : QFileDialog::getExistingDirectory(propietario, kTituloEligeCarpeta);
    const qsizetype nul = c.indexOf(QChar(0));
    if (nul >= 0) c.truncate(nul);
    return c.trimmed();
}

bool LocalizaCarpetaDatos(QWidget* propietario) {
    db::Sesion& s = db::sesion();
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
        if (!GrabaCarpetaDatos()) {
            vb::MsgBox(kMsgErrorIni, vb::vbCritical);
            return false;
        }
    }
    return true;
}

QString direccionWebActualizaciones() {
    return leeValoresIni(os::rutaIniVorn()).webActualizaciones;
}

bool GrabaClaveServicio(const QString& clave) {
    os::Ini ini(os::rutaIniVorn());
    if (clave.isEmpty())
        ini.remove(QString(), kClaveServicio);
    else
        ini.setValue(QString(), kClaveServicio, hashClave(clave));
    if (!ini.save()) return false;
    db::sesion().ClaveServicio = clave.isEmpty() ? QString() : ini.value(QString(), kClaveServicio);
    return true;
}

bool EsClaveServicio(const QString& texto) {
    const QString& guardada = db::sesion().ClaveServicio;
    return !guardada.isEmpty() && verificaClave(texto, guardada);
}

}  // namespace shell
