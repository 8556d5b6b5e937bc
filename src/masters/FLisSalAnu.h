#pragma once
// "Listado de Saldos Anuales": the yearly balances of customers, suppliers, agents, families or
// zones for a range of codes and years. The opener puts the kind word ("Cliente",
// "Proveedor", "Agente", "Familia", "Zona") into OpcionExportar before showing it.

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

namespace masters {

class FLisSalAnu : public forms::FormBase {
    Q_OBJECT
public:
    // A kind of master record: its word, table, code field and index, balance kind, report.
    struct Clase {
        const char* palabra;
        const char* tabla;
        const char* campo;
        const char* indice;
        const char* tipo;
        const char* informe;
    };

    FLisSalAnu();
    // Looks a code up in the master table (Enter: exact; "?": the look-up first).
    void BuscaKey(QString& sCodKey, int& iTecla);
    const reports::PeticionInforme& peticion() const { return m_peticion; }
    // Fills the request as the print button does (without showing the viewer).
    void preparaPeticion();

protected:
    void formLoad() override;

private:
    void rangoCompleto();
    void imprime();
    const Clase* m_clase = nullptr;
    bool m_encontrado = false;
    reports::PeticionInforme m_peticion;
};

}  // namespace masters
