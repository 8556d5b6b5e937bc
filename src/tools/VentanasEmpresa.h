#pragma once
// What the company tool windows (consolidation, table and company copies, table initialisation,
// packing) share: the company code boxes with their look-up, and their registration.

#include <QString>

namespace forms {
class FormBase;
struct Evento;
}

namespace tools {

// The company's name when `codigo` (trimmed) is a company of Empresas; `encontrada` says whether
// it is.
QString NombreDeEmpresa(const QString& codigo, bool* encontrada);
// The look-up of Empresas by code from `texto`; the chosen code, or `texto` when none was chosen.
QString ConsultaEmpresa(const QString& texto);
// Registers the process `titulo` (`programa`) again in the company now in use, after a window
// switched companies. False when the registry refused it.
bool RegistraEnEmpresa(const QString& programa, const QString& titulo);

// Esc in either company code box (EmpCod1, EmpCod2) closes `f`, unless its run is going.
void CierraConEscEnCodigos(forms::FormBase& f, forms::Evento& e, bool enCurso);

// Registers fConso, fCopTbl, fCopEmp, fIniTbl and fZipEmp in the form registry.
void registraVentanasEmpresa();

} // namespace tools
