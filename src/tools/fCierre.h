#pragma once
// fCierre "Cierre de Ejercicio": closes the year of the company in use and makes the next
// year's company from it (Cierre.h). The closing date, the year of the yearly balances, the
// new company's code and the operator are asked for; the ticks choose which pending documents
// go over. A company already closed is told with two beeps and needs "Desea continuar con el
// cierre" ticked before the run may start.

#include <QDate>

#include <functional>

#include "platform/forms/FormBase.h"

namespace tools {

class fCierre : public forms::DialogBase {
    Q_OBJECT
public:
    fCierre();

    // The run of cmnOk; true when the close was completed.
    bool ejecuta();
    // Whether the code of EmpCod2 was found in Empresas by its last Enter or "?".
    bool empresaDestinoExiste() const { return m_destinoExiste; }
    // The workstation's date for the defaults (tests set a fixed day).
    static std::function<QDate()>& reloj();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;

private:
    void compruebaCerrada();
    void empresaIntro(bool consulta);
    void operarioIntro(bool consulta);
    void estado(const QString& texto);

    bool m_destinoExiste = false;
    bool m_completado = false;
    bool m_enCurso = false;
    qint64 m_ultimoEstado = 0;
};

} // namespace tools
