#pragma once
// Families: a tree of article families with their sales account and the monthly sales and
// cost of their whole subtree (kept by the postings). The card keeps one family; the
// "&Registros" tab edits every family in a grid. The tree stays free of loops: a parent must
// exist and may be neither the family itself nor one of its descendants.

#include "masters/MaestroBase.h"

namespace forms {
class Rejilla;
}

namespace masters {

inline constexpr const char* kMsgFamiliaLazo =
    "Una familia no puede depender de sí misma ni de una de sus subfamilias. Pulse una tecla. ";
inline constexpr const char* kMsgFamiliaSuperiorNoExiste = "La Familia Superior no existe. Pulse una tecla. ";

// True when `superior` may be the parent of `familia`: empty, or an existing family whose
// chain of parents does not pass through `familia`.
bool SuperiorValido(const QString& familia, const QString& superior, QString* mensaje = nullptr);

class FFami : public MaestroBase {
    Q_OBJECT
public:
    FFami();
    static DefinicionMaestro definicion();

protected:
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    bool puedeGrabar() override;
    bool ventanaBarra(const QString& ventana) override;
    void formLoad() override;

private:
    QWidget* creaAcumulados();
    QWidget* creaRegistros();
    void instalaTarjeta();
    void instalaRejilla();
    void entraSuperior(forms::Evento& e, bool consulta);
    void entraNivel(forms::Evento& e);
    void entraCuenta(forms::Evento& e);
    void creaCuenta(const QString& cuenta, const QString& nombre);
    void antesDeCelda(forms::Evento& e);
    void muestraRegistros();

    QTabWidget* m_tabs = nullptr;
    QTabWidget* m_saldos = nullptr;
    forms::Rejilla* m_rejilla = nullptr;
};

}  // namespace masters
