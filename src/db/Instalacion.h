#pragma once
// A ready installation: the data folder with VornSoft.ini, the shared databases, the templates
// base0.mdb, agenda.mdb and FacturaE.mdb, the folders Reports, Modelos, CONTA and Correo, and a
// demo company "PRUEBA" with a few customers, suppliers, articles, a warehouse and a series.

#include <QString>

namespace db {

struct OpcionesInstalacion {
    QString carpeta;            // the data folder to create (may exist, must hold no databases)
    QString claveSupervisor;    // password of the supervisor account; generated when empty
    QString claveBase;          // password of the company databases; generated when empty
    QString claveAcceso;        // password of the users database; generated when empty
    bool escribeIni = true;     // write DirGes and the passwords into VornSoft.ini
    QString carpetaPlantillas;  // where Reports/ and Modelos/ are copied from; found when empty
};

struct ResultadoInstalacion {
    bool ok = false;
    QString error;              // in Spanish, for the person installing
    QString claveSupervisor;    // the passwords used (to be shown once when generated)
    QString claveBase;
    QString claveAcceso;
    bool supervisorGenerada = false;
};

// Code of the supervisor account created by the installation.
inline constexpr const char* kUsuarioSupervisor = "VUDEDU";
// Name of that account.
inline constexpr const char* kNombreSupervisor = "Supervisor del Sistema";
// The most characters a user's password can have: what the sign-on's password box holds.
inline constexpr int kLongitudClaveUsuario = 10;
// Code of the demo company.
inline constexpr const char* kEmpresaPrueba = "PRUEBA";

// Checks the passwords given for an installation before anything is created: the supervisor's
// must fit the sign-on box; the two database passwords must be kept exactly by VornSoft.ini
// (Windows-1252, no blanks at either end). Empty when they are all right, else the message.
QString CompruebaClavesInstalacion(const OpcionesInstalacion& opciones);

// Where the files an installation ships (Reports/, Modelos/) are: TELVAR_DATOS_INSTALACION when
// set; else share/telvar beside the installed program; else the data/ folder of the source tree
// the program was built from. Empty when none of them holds both folders.
QString CarpetaDatosInstalacion();

ResultadoInstalacion InstalaCarpetaDatos(const OpcionesInstalacion& opciones);

// The command-line installation of "--install-only FOLDER": passwords from the environment
// (TELVAR_CLAVE_SUPERVISOR, TELVAR_CLAVE_BASE, TELVAR_CLAVE_ACCESO), else asked at a terminal,
// else generated and shown once on the standard output. Returns the process exit code.
int InstalacionDesdeLineaDeOrdenes(const QString& carpeta);

// Keeps the process from ever writing a core file: its memory holds the database passwords
// read from VornSoft.ini, and a core would land in the working folder for anyone to read. The
// first thing the programs do.
void SinVolcadosDeMemoria();

// The IBAN length of every country of the IBAN registry, as (country code, name, length).
struct PaisIban {
    const char* codigo;
    const char* nombre;
    int longitud;
};
const PaisIban* paisesIban(int* cuantos);

}  // namespace db
