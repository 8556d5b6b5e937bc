#pragma once
// The updater's reading of VornSoft.ini: which products are installed and in which folders.
//
// A line counts for every key of the table it begins with (letters compared exactly, case
// included), in the table's order; its value is the text after the first "=". The three
// commercial editions share one pair of folder slots, so the line read last fills them. This is
// the installation's old line-prefix reading, not os::Ini (which ignores case and reads sections).

#include <QString>
#include <QStringList>

namespace updater {

enum Hueco { TrabajoC = 0, ProgramaC = 1, TrabajoG = 2, ProgramaG = 3 };

struct ClaveIni {
    const char* clave;
    const char* etiqueta;  // the window's label that shows the value
    Hueco hueco;
};

// The table of keys, in the order every line is held against them.
inline constexpr ClaveIni kClavesIni[] = {
    {"DirCon", "WorkC", TrabajoC},       {"DirProgCon", "PathC", ProgramaC},
    {"DirGes", "WorkG", TrabajoG},       {"DirProgGes", "PathG", ProgramaG},
    {"DirFab", "WorkG", TrabajoG},       {"DirProgFab", "PathG", ProgramaG},
    {"MATRIDirGes", "WorkG", TrabajoG},  {"DirProgMat", "PathG", ProgramaG},
};

inline constexpr const char* kNoInstalado = "NO INSTALADO";
inline constexpr const char* kClaveWebActualizaciones = "WebActualizaciones";
inline constexpr const char* kNombreIni = "VornSoft.ini";

struct ConfiguracionActualizador {
    QString textos[4];    // the values as written, for the labels (empty: "NO INSTALADO")
    QString carpetas[4];  // the same as folders ('/' separators, blanks at the ends removed)
    // The values kept apart to know which products the file names.
    QString dirCon, dirGes, matriDirGes, dirFab;
    // Base address of the update site (the same setting the principal program's check reads).
    QString webActualizaciones;
};

ConfiguracionActualizador LeeVornSoftIni(const QStringList& lineas);
// Reads the file (Windows-1252); *ok false when it cannot be read.
ConfiguracionActualizador LeeVornSoftIni(const QString& ruta, bool* ok = nullptr);

// True when the file exists and is longer than 0 bytes; any error gives false.
bool FicheroConDatos(const QString& ruta);
// True when the file exists; any error gives false.
bool ExisteFichero(const QString& ruta);

}  // namespace updater
