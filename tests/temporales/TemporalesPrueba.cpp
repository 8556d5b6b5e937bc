// Linked into every test program. The first test process of a run makes one temporary folder of
// its own and points TMPDIR at it, so that whatever it, its threads and the workstations it starts
// (child processes, forks) put in temporary folders lands there; the first process removes it all
// when it ends. A child killed on purpose by a kill test never runs its destructors: without
// this, every such kill left its temporary folders behind.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kMarca = "VORN_PRUEBA_TMP";

struct TemporalesPrueba {
    std::string raiz;
    pid_t dueno = 0;

    TemporalesPrueba() {
        if (std::getenv(kMarca)) return;  // a child of a test: its TMPDIR is already the parent's
        const char* base = std::getenv("TMPDIR");
        std::string plantilla = std::string(base && *base ? base : "/tmp") + "/vornprueba-XXXXXX";
        if (!::mkdtemp(plantilla.data())) return;  // leave TMPDIR as it was
        // Open to every user as /tmp is (sticky): some tests start workstations as other users.
        ::chmod(plantilla.c_str(), 01777);
        raiz = plantilla;
        dueno = ::getpid();
        ::setenv("TMPDIR", raiz.c_str(), 1);
        ::setenv(kMarca, raiz.c_str(), 1);
    }

    ~TemporalesPrueba() {
        // A fork of the test process runs this too on a normal exit: only the maker removes.
        if (raiz.empty() || ::getpid() != dueno) return;
        std::error_code e;
        std::filesystem::remove_all(raiz, e);
    }
};

// Built before main, so before any temporary folder of the program; destroyed after main and
// after the function-level statics built later (their folders are inside anyway).
TemporalesPrueba temporales;

}  // namespace
