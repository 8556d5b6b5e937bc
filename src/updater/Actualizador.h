#pragma once
// One update run, away from the window: download the product's archive from the update site,
// check it, unpack it beside each target folder and replace the files of the work and program
// folders as one journalled step (os::Reemplazo). Blocking: the window runs it on a worker.

#include "platform/os/Download.h"

#include <QString>
#include <functional>

namespace updater {

inline constexpr const char* kRutaDescargas = "Zedizididevidudav/";
inline constexpr const char* kFicheroVersion = "VerTlW10Pc.txt";
inline constexpr const char* kBaseEmpresas = "Empresas.mdb";

inline constexpr const char* kMsgErrorDescarga = "Error al descargar archivo: ";
inline constexpr const char* kMsgDescargando = "Descargando la actualización del programa en ";
inline constexpr const char* kMsgCarpetaActualizada = "Carpeta actualizada en: ";
inline constexpr const char* kMsgActualizando = "Actualizando ";
inline constexpr const char* kMsgActualizado = "Programa actualizado";
inline constexpr const char* kMsgNoActualizado =
    "No se ha podido actualizar el programa. Las carpetas quedan como estaban.";

struct PeticionActualizacion {
    QString archivo;          // "RazUreR10.rar"
    QString carpetaTrabajo;
    QString carpetaPrograma;
    QString direccionBase;    // WebActualizaciones
    os::OpcionesDescarga descarga;  // cancel, progress; tests add whom to trust
};

enum class Fase {
    Descargando,
    CarpetaActualizada,
    ActualizandoPrograma,
    Actualizado,
    UsuarioActivo,  // nothing done: somebody works with the product's data
    ErrorDescarga,  // the archive did not arrive whole, or is not one
    Rechazado,      // the archive arrived but may not be installed (version, members)
    Fallo,          // the replacement failed; everything is as before
};

struct ResultadoActualizacion {
    bool ok = false;
    Fase fase = Fase::Fallo;
    QString etiqueta;  // the label's text at the end
    QString mensaje;   // a message to show besides (the cause), empty when none
};

using AvisoFase = std::function<void(Fase fase, const QString& texto)>;

// Downloads `url` into `ruta` afresh (never a cached copy), over HTTPS only, redirections
// included, with the server's certificate and host name verified. The file is complete or absent.
bool DescargaFichero(const QString& url, const QString& ruta, const os::OpcionesDescarga& opciones,
                     QString* error = nullptr);

// The download address of an archive: the base address, the fixed path, the archive's name.
QString DireccionArchivo(const QString& direccionBase, const QString& archivo);

// Somebody works with the product's data: its companies database is open somewhere.
bool UsuarioActivo(const QString& carpetaTrabajo);

// Compares two version texts number by number ("10.2" < "10.10"); -1, 0 or 1.
int ComparaVersiones(const QString& a, const QString& b);

// True when `relativo`, written into `carpeta`, would replace a database or a file beside one.
bool ReemplazaBaseDeDatos(const QString& carpeta, const QString& relativo);

ResultadoActualizacion DescargaActualizacion(const PeticionActualizacion& peticion,
                                             const AvisoFase& aviso = {});

}  // namespace updater
