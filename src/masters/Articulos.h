#pragma once
// Rules of the article record that need no window.

#include <QString>

namespace masters {

// "400638133393." -> "4006381333931": the digits before a "." followed by their GS1 check digit
// (EAN-13 from twelve digits, EAN-8 from seven). A text with a non-digit before the ".", or
// without a "." in its first 13 characters, comes back unchanged.
QString CompletaDigitoEAN(const QString& texto);

// The recommended supplier of an article: the lowest net price of its supplier references, the
// first in key order on equal prices. Empty supplier and 0 when it has none.
struct MejorProveedorArticulo {
    QString proveedor;
    double precio = 0;
};
MejorProveedorArticulo MejorProveedor(const QString& articulo);

// Whether the article has a stock row in any warehouse (whatever its code).
bool CompruebaAlmacenesArticulo(const QString& articulo);

}  // namespace masters
