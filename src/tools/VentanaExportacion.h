#pragma once
// What the export windows share: the progress bar and the two buttons, the file dialog that
// proposes the file name, the code boxes validated with Enter or looked up with "?", and the
// message after a run (rows written, or why nothing was written).

#include <QString>

#include <functional>

#include "platform/forms/FormBase.h"
#include "tools/Intercambio.h"

namespace dao {
class Recordset;
}

namespace tools {

// An item of the export menu: its control, caption, the word it puts in OpcionExportar, the
// window it opens, and the table and index that window walks.
struct ElementoExportacion {
    const char* item;
    const char* caption;
    const char* opcion;
    const char* ventana;
    const char* tabla;
    const char* indice;
};
const QList<ElementoExportacion>& ElementosExportacion();
// The item of an OpcionExportar word; nullptr when none.
const ElementoExportacion* ElementoDeOpcion(const QString& opcion);

// The field that holds a table's code in its index (the index's first field): the range and
// the code boxes work on it.
int ordinalCodigo(const dao::Recordset& rs);

class VentanaExportacion : public forms::DialogBase {
    Q_OBJECT
public:
    explicit VentanaExportacion(const QString& nombre);

    // The file dialog: the chosen path, empty when cancelled (tests replace it).
    std::function<QString(const QString& titulo, const QString& propuesto)> eligeFichero;

    // The last code look-up: found flag and the code as stored.
    bool encontrado() const { return m_encontrado; }
    QString codigoEncontrado() const { return m_codigo; }

    // Looks `codigo` up on `indice` of `tabla`: the found flag and code; `nombre` the row's
    // second field.
    bool BuscaKey(const QString& tabla, const QString& indice, const QString& codigo,
                  QString* nombre = nullptr);
    // The export of cmnOk: the file dialog, then `recorrido` with the chosen path.
    void exporta();

protected:
    // The table of a code box (for validation and look-up): table, index.
    struct CajaCodigo {
        QString caja, nombre; // Key1 .. Key4, Nombre1 .. Nombre4
        QString tabla, indice;
        QString anterior; // box that takes the focus when the code is not found
    };
    void agregaCaja(const CajaCodigo& c) { m_cajas << c; }
    void conectaCajas();
    // The file base proposed ("Clientes" -> "Clientes.vs").
    virtual QString baseFichero() const = 0;
    virtual ResultadoExportacion recorre(const QString& ruta) = 0;
    // The progress callback that moves PrgBar.
    Progreso progreso();
    // Fills the code boxes with the first and last codes of their tables; false when the table
    // of the first box is empty.
    bool CargaRangoInicial();

    // Standard widgets, built by the subclasses in their layouts.
    QWidget* barraBotones();

private:
    void validaCaja(const CajaCodigo& c, forms::Evento& e);
    QList<CajaCodigo> m_cajas;
    bool m_encontrado = false;
    QString m_codigo;
};

} // namespace tools
