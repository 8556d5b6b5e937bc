#pragma once
// Grids. `Rejilla` shows rows of a source (a table or a query of the database, or rows in
// memory) through columns that name the source's fields, reading the rows page by page as they
// come into view, so a grid over a large table opens and scrolls without reading it whole.
// It offers what the windows ask of their grids: formats and value texts per column, hidden
// and locked columns, a tick column written at once, an empty new-row line, row and cell
// colours from a callback, sorting by the selected column, the row under the pointer, the
// first key after opening only focusing the grid, and the events BeforeColUpdate (which can
// refuse a value), AfterColUpdate, BeforeInsert, RowColChange, Click, DblClick and MouseDown,
// dispatched to the window by the grid's name like any other control's.
//
// `RejillaFija` is the fixed figure grid: rows and columns of text with a fixed header row and
// a fixed header column.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace forms {

class FormBase;

// Where the rows of a grid come from.
class FuenteFilas {
public:
    virtual ~FuenteFilas() = default;
    // Field names, in the order of the values of fila().
    virtual QStringList campos() const = 0;
    // Where the field of that name (case aside) is among campos(), the last of equal names;
    // -1 when none is.
    virtual int indiceCampo(const QString& nombre) const;
    virtual int numeroFilas() = 0;
    // The values of row `i` (0-based), in the order of campos().
    virtual QVariantList fila(int i) = 0;
    // Value `c` of row `i` (what fila(i).value(c) gives); a grid reads its cells one by one.
    virtual QVariant valor(int i, int c) { return fila(i).value(c); }
    // The same value lent where the source keeps it, valid until the source is next asked for
    // anything; nullptr when it keeps none to lend (then valor gives it).
    virtual const QVariant* valorPrestado(int, int) { return nullptr; }
    // The text of value `c` of row `i` where the source keeps that value as a text (a text
    // field's value; what valor(i, c).toString() gives), lent as valorPrestado lends; `nulo`
    // is set when the value is Null (its text empty). nullptr when the source keeps the value
    // otherwise or not at all.
    virtual const QString* textoPrestado(int, int, bool& /*nulo*/) { return nullptr; }
    // Re-reads the rows (after other code changed them).
    virtual void recarga() = 0;
    // Orders the rows by a field; false when the source cannot.
    virtual bool ordena(const QString& campo, bool ascendente) = 0;
    // Writes one value of row `i`; may throw the database layer's errors.
    virtual bool escribe(int i, const QString& campo, const QVariant& valor) = 0;
    // Adds a row with these values; returns its index after re-reading (-1: not added).
    virtual int inserta(const QVariantMap& valores) = 0;
    virtual bool borra(int i) = 0;
    virtual bool editable() const { return false; }
    // The fields a grid shows or reads; a source may read only these (and still give any
    // other value when asked). Called before the grid reads any row.
    virtual void usaCampos(const QStringList&) {}
    // Rows read from the database so far (for checks that a grid reads by pages).
    virtual qint64 filasLeidas() const { return -1; }
};

// Rows kept in memory (lists built by code, tests).
class FuenteMemoria : public FuenteFilas {
public:
    explicit FuenteMemoria(QStringList campos, QList<QVariantList> filas = {});
    QStringList campos() const override { return m_campos; }
    int numeroFilas() override { return int(m_filas.size()); }
    QVariantList fila(int i) override { return m_filas.value(i); }
    void recarga() override {}
    bool ordena(const QString& campo, bool ascendente) override;
    bool escribe(int i, const QString& campo, const QVariant& valor) override;
    int inserta(const QVariantMap& valores) override;
    bool borra(int i) override;
    bool editable() const override { return true; }
    void setFilas(QList<QVariantList> filas) { m_filas = std::move(filas); }
    const QList<QVariantList>& filas() const { return m_filas; }

private:
    QStringList m_campos;
    QList<QVariantList> m_filas;
};

struct ColumnaRejilla {
    QString campo;                  // field of the source
    QString titulo;                 // caption ("" = the field's name)
    QString formato;                // VB format for numbers and dates ("" = as stored)
    int ancho = 0;                  // pixels; 0 = fit the caption and the first rows
    bool oculta = false;
    bool bloqueada = false;         // read-only column
    bool marca = false;             // tick column: a click toggles it and writes it at once
    QHash<QString, QString> valores;  // stored code -> text shown ("C" -> "COBRADA")
    Qt::Alignment alineacion = {};  // 0: numbers right, texts left
};

// The caption a column shows: its own, or, when it has none or only the field's name, a
// readable Spanish one made from the field's name ("HisIva" -> "IVA", "CobMar" -> "Marca",
// "LisNom" -> "Nombre", "IdCob" -> "Nº").
QString tituloColumna(const ColumnaRejilla& c);
QString tituloLegible(const QString& campo);

struct EstiloCelda {
    QColor fondo;   // invalid: the grid's own
    QColor texto;
    bool negrita = false;
};

class ModeloRejilla;

class Rejilla : public QTableView {
    Q_OBJECT
public:
    explicit Rejilla(const QString& nombre, QWidget* parent = nullptr);
    ~Rejilla() override;

    void setColumnas(const QList<ColumnaRejilla>& columnas);
    const QList<ColumnaRejilla>& columnas() const;
    ColumnaRejilla* columna(const QString& campo);
    int indiceColumna(const QString& campo) const;  // -1 when none
    // Replaces the rows' source (the grid re-reads and goes to its first row).
    void setFuente(std::shared_ptr<FuenteFilas> fuente);
    FuenteFilas* fuente() const;

    void setSoloLectura(bool soloLectura);
    // An empty line after the last row where a new row is typed.
    void setFilaNueva(bool filaNueva);
    bool filaNueva() const;
    // The first key or mouse press after the window opens only gives the grid the focus.
    void setDescartarPrimeraTecla(bool descartar);
    bool consumePrimeraTecla();  // the toolkit asks on each key; true: drop this one

    // Cells locked by row: the callback says whether a cell may not be typed into (the code
    // cell of a row already stored, say). The new-row line asks it with fila = -1.
    void setCeldaBloqueada(std::function<bool(int fila, int columna)> f);
    // Lays an entry strip (a widget sharing the grid's parent) over a row, as wide as the grid.
    void colocaSobreFila(QWidget* tira, int fila) const;

    // Colours: a whole-row callback and a per-cell one (the cell's wins where it sets a value).
    void setEstiloFila(std::function<EstiloCelda(int fila, const QVariantList& valores)> f);
    void setEstiloCelda(std::function<EstiloCelda(int fila, int columna, const QVariant& valor)> f);

    int numeroFilas() const;          // rows of the source (the new-row line not counted)
    bool esFilaNueva(int fila) const; // the new-row line
    int filaActual() const;           // -1 when none
    void setFilaActual(int fila);
    int columnaActual() const;
    void setColumnaActual(int columna);
    QVariantList valoresFila(int fila) const;
    QVariant valor(int fila, const QString& campo) const;
    QVariant valorActual(const QString& campo) const;
    // Text of a cell as shown (format and value texts applied).
    QString textoCelda(int fila, int columna) const;

    // The row and column at a point of the grid (viewport coordinates): -1 outside the rows;
    // numeroFilas() for the new-row line.
    int filaEnPunto(const QPoint& p) const;
    int columnaEnPunto(const QPoint& p) const;
    int filaBajoPuntero() const { return m_filaPuntero; }
    int columnaBajoPuntero() const { return m_columnaPuntero; }
    // Rectangle of a row in the grid's parent coordinates (to lay an entry strip over it).
    QRect rectanguloFila(int fila) const;
    int filasVisibles() const;
    int primeraFilaVisible() const;

    // Sorts by a column (-1: the current column) when the source can.
    bool ordenaPorColumna(int columna, bool ascendente);
    // Re-reads the rows keeping the current row where possible.
    void refresca();
    // Re-reads and goes to the last row, in view and highlighted / to the first row.
    void refrescaFinal();
    void refrescaInicio();

    // Writes a value through the same path as typing it (BeforeColUpdate, write,
    // AfterColUpdate). False when refused or when writing failed.
    bool escribeCelda(int fila, int columna, const QVariant& valor);
    // Deletes a row of the source.
    bool borraFila(int fila);
    // The Delete key deletes the current row, without a question (off by default).
    void setBorraConTecla(bool borra) { m_borraConTecla = borra; }

    FormBase* formulario() const;
    // Fires an event of this grid to its window.
    void dispara(struct Evento& e);

protected:
    void mousePressEvent(QMouseEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mouseDoubleClickEvent(QMouseEvent* ev) override;
    void currentChanged(const QModelIndex& actual, const QModelIndex& anterior) override;
    void showEvent(QShowEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;

private:
    friend class ModeloRejilla;
    void ajustaColumnas();
    // The width of a cell's text in the grid's font, kept while the font stays (the next
    // filter of a list mostly shows texts already measured).
    int anchoTexto(const QString& texto);
    QHash<QString, int> m_anchosTexto;
    QFont m_fuenteAnchos;
    ModeloRejilla* m_modelo = nullptr;
    bool m_descartarPrimera = false;
    bool m_primeraHecha = false;
    bool m_borraConTecla = false;
    int m_filaPuntero = -1;
    int m_columnaPuntero = -1;
};

// The fixed figure grid: row 0 and column 0 are fixed headers.
class RejillaFija : public QTableWidget {
    Q_OBJECT
public:
    RejillaFija(const QString& nombre, int filas, int columnas, QWidget* parent = nullptr);
    void setDimensiones(int filas, int columnas);
    void setTexto(int fila, int columna, const QString& texto);
    QString texto(int fila, int columna) const;
    void setAnchoColumna(int columna, int pixeles);
    // Aligns the figure cells (not the headers) to the right.
    void setCifrasDerecha(bool derecha);

private:
    bool m_derecha = true;
};

}  // namespace forms
