/*
 * Works out EAN check digits from text alone and answers two questions about an article from the
 * company database. Each query opens its own snapshot, so the tables the session holds open keep
 * their position.
 */
#include "masters/Articulos.h"

#include "db/Sesion.h"
#include "platform/db/Dao.h"

namespace masters {

QString CompletaDigitoEAN(const QString& texto) {
    const int fin = qMin(13, int(texto.size()));
    for (int p = 0; p < fin; ++p) {
        const QChar c = texto[p];
        if (c == u'.') {
            int suma = 0, peso = 3;
            // Weights run 3, 1, 3 from the digit next to the point, which suits both lengths.
            // 400638133393 sums to 89, giving 1; the outer modulo turns 10 into 0.
            for (int i = p - 1; i >= 0; --i) {
                suma += texto[i].digitValue() * peso;
                peso = peso == 3 ? 1 : 3;
            }
            return texto.left(p) + QString::number((10 - suma % 10) % 10);
        }
        if (!c.isDigit() || c.digitValue() < 0 || c.unicode() > '9') return texto;
    }
    return texto;
}

MejorProveedorArticulo MejorProveedor(const QString& articulo) {
    MejorProveedorArticulo m;
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
        "SELECT RefPro, RefPre FROM RefPro WHERE RefArt = ? ORDER BY RefArt, RefPro", {articulo.trimmed()},
        dao::RecordsetType::Snapshot);
    bool primero = true;
    for (; !r.eof(); r.moveNext()) {
        const double p = r.value(1).toDouble();
        // The flag lets the first price replace the initial 0.
        if (primero || p < m.precio) {
            m.proveedor = r.value(0).toString();
            m.precio = p;
            primero = false;
        }
    }
    return m;
}

bool CompruebaAlmacenesArticulo(const QString& articulo) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT COUNT(*) FROM Almacen WHERE AlmArt = ?", {articulo},
                                                           dao::RecordsetType::Snapshot);
    return r.value(0).toInt() > 0;
}

}  // namespace masters
