#pragma once
// "Consulta de Documentos de Clientes": the quotes, orders, delivery notes, invoices and
// collections of one customer (or of every customer), to print or show one with a model, mail
// it as a PDF, view an invoice's stored PDF, move the due date of a pending collection, or
// open the quote, order or delivery-note editor on it. Opened modally by the customer card.

#include <QString>
#include <QVariantList>

#include "reports/ConsultaDocumentos.h"

namespace analysis {

class FQryDoc3 : public reports::ConsultaDocumentos {
    Q_OBJECT

public:
    enum Pestana { Presupuestos = 0, Pedidos = 1, Albaranes = 2, Facturas = 3, Cobros = 4 };

    FQryDoc3();

    // The header condition of the hand-over globals, with its values bound; reverse-charge
    // documents are never listed (a header without the mark is listed).
    static QString RellenaBusqueda(QVariantList& valores);
    void MovActual(qint64& id) override;
    bool ExportToPDFQry3(const QString& ruta, QString* error = nullptr) { return exportaPDF(ruta, error); }
    QString seleccion() const override;
    QString nombrePDF() const override;

protected:
    QString sentencia(int pestana, QVariantList& valores) const override;
    QString campoOrden(int pestana, const QString& campo) const override;
    bool teclaRejilla(int pestana, forms::Evento& e) override;
    void enviado() override;
    void alCargar() override;
    void alCambiarPestana() override;

private:
    void abreVencimiento(bool desdeRejilla);
    void cierraVencimiento();
    void grabaVencimiento();
    void menuFactura(int fila);

    QString m_cliente;  // the customer handed in at opening
    QString m_cobRec, m_cobSer;
    QString m_pdfVer;
};

}  // namespace analysis
