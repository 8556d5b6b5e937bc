#pragma once
// The installation's configuration file VornSoft.ini, as the sign-on reads it: the data folder
// ("DirGes"), the accounting program's data folder ("DirCon"/"DirDatAna", the last line wins),
// the program folder ("DirProgGes", added when missing), the service password (stored only as
// a salted hash) and the download site of the update check. Lines are "key=value"; a key is
// recognised by the first characters of its line, case as written, and the last line wins.

#include <QString>

#include <functional>

class QWidget;

namespace shell {

inline constexpr const char* kClaveDirGes = "DirGes";
inline constexpr const char* kClaveDirCon = "DirCon";
inline constexpr const char* kClaveDirDatAna = "DirDatAna";
inline constexpr const char* kClaveDirProgGes = "DirProgGes";
inline constexpr const char* kClaveServicio = "ClaveServicio";

inline constexpr const char* kMsgErrorIni = "Error en grabación archivo .INI";
inline constexpr const char* kTituloEligeCarpeta = "Seleccione Carpeta de Datos Gestión";

struct ValoresIni {
    QString dirGes;
    QString dirContabilidad;
    QString claveServicio;     // salted hash as stored; empty = no service sign-on
    QString webActualizaciones;
    bool tieneDirProgGes = false;
};

// Reads the values of an INI file (a missing file gives empty values).
ValoresIni leeValoresIni(const QString& ruta);

// LeeVornSoftIni: sets CarpetaDatos, CarpetaContabilidad and ClaveServicio of the session and
// appends "DirProgGes=" + the program folder when the file has no such line. False when that
// append fails (the caller shows kMsgErrorIni and ends).
bool LeeVornSoftIni(const QString& ruta);

// Appends "DirGes=" + CarpetaDatos to VornSoft.ini. False on failure.
bool GrabaCarpetaDatos();

// True when the file exists and is not empty.
bool FicheroConDatos(const QString& ruta);

// The folder browser over `propietario`; returns the chosen folder or an empty text. Tests
// replace it with setElectorCarpeta.
QString EligeCarpeta(QWidget* propietario);
using ElectorCarpeta = std::function<QString(QWidget*)>;
void setElectorCarpeta(ElectorCarpeta elector);

// LocalizaCarpetaDatos: finds VornSoft.ini (creating the Vorn folder), reads it, and when no
// data folder is configured asks for one and saves it when it holds Acceso.mdb. False when the
// program must end (no folder chosen, or the INI file could not be written; the message has
// been shown).
bool LocalizaCarpetaDatos(QWidget* propietario);

// Whether a folder holds the users database Acceso.mdb (its name compared without case).
bool TieneBaseUsuarios(const QString& carpeta);

inline constexpr const char* kMsgCarpetaSinAcceso =
    "La carpeta de datos %1 no contiene la base de datos de usuarios (Acceso.mdb).\r"
    "¿Desea elegir otra carpeta de datos?";

// After LocalizaCarpetaDatos: while the data folder holds no Acceso.mdb, says so and offers to
// choose another one; the folder is saved in VornSoft.ini once it holds one. False when the
// program must end (declined, or the file could not be written; the message has been shown).
bool CompruebaCarpetaDatos(QWidget* propietario);

inline constexpr const char* kMsgSinEscritura =
    "No se puede escribir en %1. Compruebe que la carpeta de datos no es de solo lectura y que "
    "tiene permiso de escritura en ella.";

// The first of the data folder and its shared databases that cannot be written (every
// workstation writes its locks and its sessions there), or an empty text when all can.
QString SinEscrituraEnDatos(const QString& carpeta);

// The download site configured for the update check (empty: none).
QString direccionWebActualizaciones();

// Service password: stores `clave` hashed (an empty text removes the setting).
bool GrabaClaveServicio(const QString& clave);
// True when a service password is set and `texto` is it.
bool EsClaveServicio(const QString& texto);

}  // namespace shell
