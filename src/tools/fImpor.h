#pragma once
// fImpor "Importación de Datos": reads a table file into the company in use. Master and
// auxiliary tables are added to (or, confirmed, replace) the table; history tables replace it;
// documents are added as new documents under the next numbers of their series.

#include <QString>

#include <functional>

#include "platform/forms/FormBase.h"
#include "tools/Intercambio.h"

namespace tools {

class fImpor : public forms::DialogBase {
    Q_OBJECT
public:
    fImpor();

    // The file dialog: the chosen path, empty when cancelled (tests replace it).
    std::function<QString(const QString& titulo, const QString& propuesto)> eligeFichero;
    // The import of cmnOk; the result of the last run.
    void importa();
    const ResultadoImportacion& ultimo() const { return m_ultimo; }

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    void eligeGrupo(int grupo);
    void eligeTabla(int grupo, int indice);
    void muestraResultado(const ResultadoImportacion& r, const QStringList& avisos);
    int m_grupo = 0;      // 0 masters, 1 auxiliaries, 2 histories, 3 documents
    QString m_tabla;      // table chosen (masters, auxiliaries, histories)
    int m_documento = -1; // document kind chosen
    QString m_propuesto;  // file name proposed
    ResultadoImportacion m_ultimo;
};

} // namespace tools
