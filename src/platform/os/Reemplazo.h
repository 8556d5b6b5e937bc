#pragma once
// Replacement of a set of files in one or more folders as one step that a crash cannot leave
// half done: the updater's installation of a new version.
//
// Everything happens under a journal ("ActVS.diario") kept in the first folder, guarded by a
// lock file beside it that the operating system releases when its process dies:
//   1. inicia(): the journal names the folders and their staging folders (created beside the
//      files, inside each folder, so that every move is a rename on one file system);
//   2. the caller fills each staging folder's `nuevos()` with the new files (download, unpack);
//   3. reemplaza(): every file that will be replaced is kept aside (a hard link in the staging
//      folder), the list is journalled, the new files are renamed over the old ones (the files
//      named last go last), and only then the journal says "confirmado" and the staging is removed.
// Until the journal says "confirmado" a recovery puts every old file back and removes the new
// ones (both folders together); from then on it finishes the new set. Nothing outside the
// journal's knowledge is ever written into the folders.

#include <QString>
#include <QStringList>

#include <memory>

namespace os {

inline constexpr const char* kNombreDiario = "ActVS.diario";

// Test hook: called at every step of a replacement and of its recovery, with a number that
// grows from 1; a test may end the process there to show that no step loses the installation.
using PasoReemplazoHook = void (*)(int paso);
void setPasoReemplazoHook(PasoReemplazoHook hook);

enum class EstadoRecuperacion {
    SinDiario,    // nothing was pending
    Recuperado,   // an interrupted replacement was undone or finished
    EnCurso,      // a live process holds the journal: leave the folders alone
    Fallo,        // the journal could not be applied (it is kept for the next try)
};

struct ResultadoRecuperacion {
    EstadoRecuperacion estado = EstadoRecuperacion::SinDiario;
    QString error;  // in Spanish
};

// Looks for a journal in `carpeta` and, when one is left by a dead process, restores the old
// set or finishes the new one, in every folder the journal names.
ResultadoRecuperacion recuperaReemplazo(const QString& carpeta);

// True when a live process holds the journal lock of `carpeta`.
bool reemplazoEnCurso(const QString& carpeta);

class Reemplazo {
public:
    Reemplazo();
    ~Reemplazo();  // an unfinished replacement is undone
    Reemplazo(const Reemplazo&) = delete;
    Reemplazo& operator=(const Reemplazo&) = delete;

    // Takes the journal of the first folder (recovering what a dead process left) and creates
    // an empty staging folder in each. False with `error` when another live process holds the
    // journal or a folder cannot be written.
    bool inicia(const QStringList& carpetas, QString* error);

    // The folders taken (the same folder given twice counts once).
    int numeroCarpetas() const;
    // Where the new files of folder `i` are put, with their paths relative to the folder.
    QString nuevos(int i) const;
    // A scratch folder beside the staging of folder `i` (the downloaded archive); never copied.
    QString trabajo(int i) const;

    // Replaces, in every folder, the files present under nuevos(i) (paths looked up without
    // regard to case, so that a file keeps its existing spelling). Files whose name is in
    // `ultimos` (compared without regard to case) are moved last. On failure everything is as
    // before and `error` says why.
    bool reemplaza(const QStringList& ultimos, QString* error);

    // Gives up: staging removed, folders as they were, journal gone.
    void abandona();

private:
    struct Datos;
    std::unique_ptr<Datos> d;
};

}  // namespace os
