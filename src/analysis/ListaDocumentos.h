#pragma once
// The document pick lists ("Consulta de Documentos"): a document window hands in side, kind,
// series and party through the session, the list shows the matching headers, and a choice
// comes back as the number exactly as stored in CodigoElegido, with SerieDocumento and
// PersonaDocumento overwritten by the chosen document's. The two lists (FQryDoc2 over the
// headers, FQryAlb over the user's browse rows) differ only in what `Variante` says.
//
// Every typed or handed-in value reaches the database as a bound value; the LIKE wildcards of
// a typed text are taken literally. Text searches wait for a pause in typing and read the
// grid page by page.

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QVariantList>

#include <memory>

#include "platform/forms/FormBase.h"

class QTimer;

namespace forms {
class Rejilla;
class FuenteFilas;
}

namespace analysis {

class ListaDocumentos : public forms::FormBase {
    Q_OBJECT

public:
    struct Variante {
        QString nombre;           // "FQryDoc2", "FQryAlb"
        QString tabla;            // "Cabece", "CabPan"
        bool filasUsuario = false;   // CabPan: only the user's rows
        bool colores = false;        // negative totals red, others navy
        bool nombreEnTexto = false;  // picture 2 searches CabNom in the text box (else a
                                     // customer code box with its look-up)
    };

    explicit ListaDocumentos(const Variante& v);

    // The opening condition with its values (also used by the sorts).
    QString filtro() const { return m_filtro; }
    // Milliseconds a text search waits after the last key (tests shorten it).
    static void setPausaBusqueda(int ms);
    // The condition of the caller's option code on top of side and kind ("" when none).
    static QString condicionPrograma(const QString& programa);

protected:
    void formLoad() override;
    forms::Rejilla* rejilla() const;

private:
    // Shows the rows of a condition (or those of `fuente`, already read for that condition).
    void carga(const QString& donde, const QVariantList& valores, const QString& orden,
               std::shared_ptr<forms::FuenteFilas> fuente = {});
    void elige();
    void ordena(bool ascendente);
    void pulsaDibujo(int indice);
    void ocultaEntradas();
    // Search by a condition on the base of searches; `texto`: a text search (keeps the grid
    // when nothing matches, highlights the current row).
    void busca(const QString& condicion, const QVariantList& valores, bool texto);
    void buscaTexto();
    void localiza();
    void claveCliente1(forms::Evento& e);

    Variante m_v;
    QString m_filtro;
    QVariantList m_valores;
    QString m_base;  // base condition of the searches
    QVariantList m_valoresBase;
    int m_dibujo = -1;  // search picture whose frame is open
    QTimer* m_pausa = nullptr;
    QHash<int, QRegularExpression> m_marcas;  // grid column -> pattern of "Localizar Datos"
};

// The two lists, registered by name.
class FQryDoc2 : public ListaDocumentos {
    Q_OBJECT
public:
    FQryDoc2();
};

class FQryAlb : public ListaDocumentos {
    Q_OBJECT
public:
    FQryAlb();
};

}  // namespace analysis
