#pragma once
// "Fichero de Empresas Facturación Electrónica": the seller data of each company that the
// FacturaE file carries (FacturaE of Empresas.mdb), opened and waited for from the company
// window. A new code is prefilled from the company's own row.

#include "masters/MaestroBase.h"
#include "reports/PeticionInforme.h"

namespace masters {

inline constexpr const char* kMsgBorrarFacE = "Este proceso suprimirá los datos adiccionales de FACE. ¿Desea continuar?";
inline constexpr const char* kMsgEmpresaNoExiste = "Esta Empresa no existe.";

// The checks of a save, in order: the first message that applies, or "" when the row may be
// saved. `fisica` is "Persona Física" chosen. `campos` holds the boxes by field name.
QString CompruebaEmpresaFacE(const QVariantMap& campos, bool fisica);

class FEmpreFacE : public MaestroBase {
    Q_OBJECT
public:
    FEmpreFacE();
    static DefinicionMaestro definicion();

    bool GrabarRegistro() override;
    void BorrarRegistro() override;
    void ListaEmpresasFacE();
    const reports::PeticionInforme& peticion() const { return m_peticion; }

protected:
    void formLoad() override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void despuesDelEnlace(dao::Recordset& rs) override;
    bool antesDeGrabar() override;
    bool antesDeBuscar() override;
    void botonPropio(int posicion) override;

private:
    void entraBanco(bool consulta);
    QTabWidget* m_tabs = nullptr;
    reports::PeticionInforme m_peticion;
};

}  // namespace masters
