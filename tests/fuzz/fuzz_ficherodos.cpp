// The DOS program's export file read into a new database: any input is either read whole or
// refused with a sentence naming its line, and a refused file leaves no database behind.

#include "db/Esquema.h"
#include "tools/ImportacionDOS.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString plantilla = [] {
        const QString p = dir.filePath("base0.mdb");
        db::CreaBaseDatos(p, db::BaseDatos::Empresa, db::ConexionEmpresa());
        return p;
    }();
    const QString ruta = dir.filePath("EXPTLDOS.VS");
    const QString destino = dir.filePath("nueva.mdb");
    {
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly)) abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QFile::remove(destino);
    tools::ResultadoImportacionDOS r;
    const bool bien = tools::CargaFicheroDOS(ruta, plantilla, destino, r);
    if (!bien && (r.error.isEmpty() || QFile::exists(destino) || r.registros != 0)) abort();
    if (bien && !QFile::exists(destino)) abort();
    return 0;
}
