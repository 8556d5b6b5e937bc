#pragma once
// The document queries of a customer or a supplier: tabs of documents (each a grid over its
// table, the pattern of its print models and, where it has one, the editor that opens the
// chosen document), a model list with print and screen, and the mail panel that sends the
// chosen document as a PDF. Each query is a table of its tabs plus what is really its own
// (how a record becomes the chosen document, the invoice marks, a due-date box).
//
// Every print, preview, mail and editor hand-over reads the chosen record again first: another
// workstation may have deleted it. A sending attaches a PDF exported for it alone, so two
// documents sharing a file name, or two workstations sending at once, never swap attachments.

#include <QList>
#include <QString>
#include <QVariantList>

#include "engine/FacturaPDF.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Geometria.h"
#include "platform/forms/Rejilla.h"
#include "reports/PeticionInforme.h"

class QVBoxLayout;

namespace reports {

struct PestanaConsulta {
    QString titulo;         // "&Albaranes"
    QString rejilla;        // "TDBGrid3"
    QString patron;         // models: "*.ALB"
    QList<forms::ColumnaRejilla> columnas;
    QString campoId = QStringLiteral("IdCab");
    QString campoImporte;   // a negative amount draws the row red, others navy ("" no colours)
    // The editor of the tab's documents: button, tool tip, window, option code and the process
    // named in "Ya tiene abierto el proceso de Gestión de ..." ("" when the tab has none).
    QString editor, ayudaEditor, ventanaEditor, programaEditor, procesoEditor;
    engine::FormulasModelo formulas;  // named formulas of its models ("AValorado" -> "'S'")
};

struct DefinicionConsulta {
    QString nombre;    // "FQryDoc3"
    QString titulo;
    forms::VentanaTwips modo1, modo2;
    QString programa;  // option code while open ("PCLIEN")
    QString ficha, campoCorreo;  // the card whose e-mail box proposes the destination
    QList<PestanaConsulta> pestanas;
    int pestanaInicial = 0;
    // Editor buttons disabled while their window is not available (else checked on click).
    bool editoresSegunRegistro = false;
};

class ConsultaDocumentos : public forms::FormBase {
    Q_OBJECT

public:
    explicit ConsultaDocumentos(DefinicionConsulta d);

    // Makes the record `id` of the current tab the chosen document; 0 when it has gone.
    virtual void MovActual(qint64& id) = 0;
    // Writes the chosen document as a PDF with the chosen model; false with the reason.
    bool exportaPDF(const QString& ruta, QString* error = nullptr);
    QString modeloElegido() const { return m_modelo; }
    const PeticionInforme& peticion() const { return m_rptLis1; }
    int pestana() const;
    forms::Rejilla* rejilla(int pestana) const;
    // The record selection of prints and PDFs: the user's print row.
    virtual QString seleccion() const;
    // The PDF name of the chosen document in the documents folder ("" when none).
    virtual QString nombrePDF() const;

protected:
    // The statement of a tab without ORDER BY, with its values.
    virtual QString sentencia(int pestana, QVariantList& valores) const = 0;
    // The field a grid column sorts by ("" when it does not sort).
    virtual QString campoOrden(int pestana, const QString& campo) const;
    // A key on a tab's grid before the shared handling; true when taken.
    virtual bool teclaRejilla(int pestana, forms::Evento& e);
    // After the server or the mail program took a sending.
    virtual void enviado() {}
    // Extra steps of the opening, before the lists are read.
    virtual void alCargar() {}
    virtual void alCambiarPestana() {}
    // The layout of a tab's page, for what a query adds under its grid.
    QVBoxLayout* pagina(int pestana) const;

    void formLoad() override;
    void formUnload(bool& cancelar) override;

    void cargaLista(int pestana, const QString& orden = {});
    void eligeActual();
    void listaModelos(const QString& patron);
    void habilitaAcciones(bool si);
    qint64 idElegido() const { return m_id; }
    void setIdElegido(qint64 id) { m_id = id; }
    const DefinicionConsulta& definicion() const { return m_d; }
    QString programaAnterior() const { return m_programaAnterior; }

private:
    void cambiaPestana();
    void imprime(bool pantalla);
    void envia(bool programaCorreo);
    void ordena(bool ascendente);
    void abreEditor(int pestana);

    DefinicionConsulta m_d;
    QList<QVBoxLayout*> m_paginas;
    PeticionInforme m_rptLis1;
    QString m_modelo;
    QString m_programaAnterior;
    qint64 m_id = 0;
};

}  // namespace reports
