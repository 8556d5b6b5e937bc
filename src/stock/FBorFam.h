#pragma once
// The purge of the articles no longer worked with, by ranges of articles and families: stock
// rows with nothing but opening movements go with them, and the article goes when none of its
// rows had anything else. Supervisor only; the words "BORRAR ARTICULOS" start it; the company
// database is compacted as the window closes when anything went.

#include "stock/VentanasOperacion.h"

namespace stock {

class FBorFam : public VentanaOperacion {
    Q_OBJECT
public:
    FBorFam();
    ResultadoBorrado BorraArticulos();
    bool borrado() const { return m_borrado; }

    // Clears the user's work rows and, when nobody else is in the company, compacts and
    // repairs its database and opens it again. False when it was not compacted.
    static bool CompactaBase();

protected:
    void cargaVentana() override;
    void formUnload(bool& cancelar) override;

private:
    void confirma();
    void bloquea(bool bloqueada);

    bool m_borrado = false;
};

}  // namespace stock
