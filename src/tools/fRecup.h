#pragma once
// fRecup "Recuperación de Datos": packs a copy of the company, repairs and compacts its work
// database, zeroes the accumulators, purges orphan annual balances, optionally verifies the code
// tables, posts the movement history again and rebuilds the document headers, invoicing links,
// collections, invoice register, settlements and receipts, lists the problems found and opens
// the company again. The run keeps every other workstation out of the company
// from its start to the final reopening.

#include <QDateTime>

#include <functional>

#include "platform/forms/FormBase.h"

namespace tools {

class ProcesoLargo;

class fRecup : public forms::DialogBase {
    Q_OBJECT
public:
    fRecup();
    ~fRecup() override;

    // The run of cmnOk. Returns the ending text shown in frLabel(0) (empty when nothing ran).
    QString ejecuta();
    // The clock of the dated copy's name (tests set a fixed moment).
    std::function<QDateTime()> reloj = [] { return QDateTime::currentDateTime(); };
    // The problem list's print (tests replace the viewer).
    std::function<void()> imprime;

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    void marcaEnCurso(const char* opcion, bool enCurso);
    ProcesoLargo* m_proceso = nullptr;
};

void registraFormularios();

} // namespace tools
