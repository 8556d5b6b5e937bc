// Table files read into a company table: any input is either read whole or refused with a
// sentence, and a refusal leaves the table exactly as it was (even in replace mode).

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "tools/Intercambio.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct Empresa {
    QTemporaryDir dir;
    Empresa() {
        const QString ruta = dir.filePath("gesvornw.mdb");
        db::CreaBaseDatos(ruta, db::BaseDatos::Empresa);
        db::sesion().dbEmpresa = dao::Database::open(ruta);
        db::sesion().EjercicioActual = "2024";
        db::sesion().dbEmpresa.execute("INSERT INTO Pagos (PagCod, PagNom) VALUES ('P1', 'UNO')");
    }
};

QByteArray huella(const QString& tabla) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    dao::Recordset q = db::sesion().dbEmpresa.openRecordset("SELECT * FROM " + tabla, {},
                                                            dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        for (int i = 0; i < q.fieldCount(); ++i)
            h.addData(q.value(i).toString().toUtf8() + '|');
    return h.result();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Empresa e;
    if (size == 0) return 0;
    // The first byte chooses the table and the mode.
    static const char* const tablas[] = {"Pagos", "Almacen", "Histo", "Cobros"};
    const QString tabla = QString::fromLatin1(tablas[data[0] % 4]);
    const bool reemplaza = data[0] & 4;
    const QString ruta = e.dir.filePath("entrada.vs");
    {
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly)) abort();
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const QByteArray antes = huella(tabla);
    const tools::ResultadoImportacion r = tabla == QLatin1String("Histo")
                                              ? tools::ImportaHistorico(tabla, ruta)
                                              : tools::ImportaTabla(tabla, ruta, reemplaza);
    if (!r.hecho) {
        if (r.error.isEmpty() || huella(tabla) != antes) abort();
    }
    return 0;
}
