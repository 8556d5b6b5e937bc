// Document transfer files: split into documents and every record read into a new Cabece or
// Histo row. Any input is either read or refused with the line and the reason; nothing is
// stored (each row being added is dropped).

#include "db/Esquema.h"
#include "db/RegistroTexto.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct Tablas {
    QTemporaryDir dir;
    dao::Database base;
    dao::Recordset cabece, histo;
    Tablas() {
        const QString ruta = dir.filePath("gesvornw.mdb");
        db::CreaBaseDatos(ruta, db::BaseDatos::Empresa);
        base = dao::Database::open(ruta);
        cabece = base.openTable("Cabece");
        histo = base.openTable("Histo");
    }
};

void lee(dao::Recordset& rs, const db::RegistroFichero& r) {
    QString resto = r.resto;
    db::ProblemaRegistro p;
    db::OpcionesLectura op;
    op.linea = r.linea;
    rs.addNew();
    if (!db::LeeRegistroTexto(rs, resto, 1, rs.fieldCount(), &p, op) && p.texto().isEmpty())
        abort();
    rs.cancelUpdate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Tablas t;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<db::DocumentoFichero> documentos;
    db::ProblemaRegistro p;
    if (!db::LeeFicheroTraspaso(bytes, documentos, &p)) {
        if (p.texto().isEmpty() || p.linea <= 0 || !documentos.isEmpty())
            abort();
        return 0;
    }
    for (const db::DocumentoFichero& d : documentos) {
        if (d.cabecera.tipo != u'C')
            abort();
        lee(t.cabece, d.cabecera);
        for (const db::RegistroFichero& l : d.lineas) {
            if (l.tipo != u'L')
                abort();
            lee(t.histo, l);
        }
    }
    return 0;
}
