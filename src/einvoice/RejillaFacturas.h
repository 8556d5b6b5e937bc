#pragma once
// The invoice-register grid of the electronic-invoice and invoice-mailing windows: forty columns
// over the register (Factu) with the customer's name joined from the customer file (the
// invoice's own mail address is never used for it), the selection of a search kept as values,
// the sortable columns, and a tick column whose changes go straight to the invoice's row.

#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

namespace einvoice {

// The selection of a search: only values, never statement text.
struct FiltroFacturas {
    QString serie, cliente1, cliente2, codImp;
    QDate fecha1, fecha2;
    QString docum1, docum2;
    bool vacio = true;  // no search yet: the whole register
    // The condition over Factu and its values; the grid and the marking use the same one.
    QString donde(QVariantList& valores) const;
};

// The grid's fields by column (0 IdFac ... 3 the customer's name "NomCli" ... 39 FacMar).
QStringList CamposRejillaFacturas();
// The columns with their captions, formats and value texts; only the mark can be changed.
QList<forms::ColumnaRejilla> ColumnasRejillaFacturas();
// Whether the sort buttons act on column `columna`.
bool ColumnaOrdenable(int columna);
// The statement of the grid's rows for `filtro` (values in `valores`).
QString SentenciaRejillaFacturas(const FiltroFacturas& filtro, QVariantList& valores);

// The rows of a search with the mark writable: a tick calls `marca` (invoice id, new mark),
// which stores it and says whether it could.
class FuenteFacturas : public forms::FuenteFilas {
public:
    using Marca = std::function<bool(qint64 idFac, bool marca)>;
    // A writer of any cell the grid lets the user change (invoice id, field, new value).
    using Escribe = std::function<bool(qint64 idFac, const QString& campo, const QVariant& valor)>;
    FuenteFacturas(std::shared_ptr<forms::FuenteDao> filas, Marca marca)
        : m_filas(std::move(filas)), m_marca(std::move(marca)) {}
    FuenteFacturas(std::shared_ptr<forms::FuenteDao> filas, Escribe escribe)
        : m_filas(std::move(filas)), m_escribe(std::move(escribe)) {}
    // The rows of `filtro` (an empty grid when `vacia`).
    static std::shared_ptr<FuenteFacturas> de(const FiltroFacturas& filtro, Marca marca, bool vacia = false);

    QStringList campos() const override { return m_filas->campos(); }
    int numeroFilas() override { return m_filas->numeroFilas(); }
    QVariantList fila(int i) override { return m_filas->fila(i); }
    void recarga() override { m_filas->recarga(); }
    bool ordena(const QString& campo, bool ascendente) override { return m_filas->ordena(campo, ascendente); }
    bool escribe(int i, const QString& campo, const QVariant& valor) override;
    int inserta(const QVariantMap&) override { return -1; }
    bool borra(int) override { return false; }
    bool editable() const override { return true; }

private:
    std::shared_ptr<forms::FuenteDao> m_filas;
    Marca m_marca;
    Escribe m_escribe;
};

}  // namespace einvoice
