#pragma once
// The report request: what a listing or printing window hands to the report viewer (CRXI) or
// to direct printing (ImprimeInforme). Each window owns one request for as long as it is open;
// it fills it, makes it the current one (InformeActual) and shows the viewer or prints.
//
//     reports::PeticionInforme& r = m_rptLis1;
//     r.ArchivoInforme = sesion().CarpetaDatos + "\\Reports\\LisAge.rpt";
//     r.FormulaSeleccion = "{Agentes.AgeCod} in " + report::formulaLiteral(desde) + " to "
//                          + report::formulaLiteral(hasta);
//     r.CamposOrden[0] = "+{Agentes.AgeNom}";
//     r.Formulas["Empresa"] = report::formulaLiteral(sesion().NombreEmpresa);
//     r.Parametros[1] = "LISTADO DE AGENTES";
//     reports::InformeActual = &r;
//     reports::CRXI::muestra(true);
//
// Formulas are given by name: two report formulas share each low index ("EmpCIF" and
// "AValorado" are both 0), so a name says which one is meant. The database password is not
// part of the request: the report layer opens each database with the password the database
// layer holds for it.

#include "platform/report/Engine.h"

#include <QString>

#include <array>
#include <map>

namespace reports {

struct PeticionInforme {
    QString ArchivoInforme;    // full path; found without regard to case, "\" or "/"
    QString ArchivoDatos;      // the company work database (RutaBaseEmpresa)
    QString FormulaSeleccion;  // record selection formula
    QString FormulaGrupos;     // group selection formula; nobody sets it
    // Sort entries from index 0: "+{T.F}" ascending, "-{T.F}" descending; the first entry of
    // one character or less ends the list.
    std::array<QString, 10> CamposOrden;
    // Formula texts by report formula name ("'S'", "'" + name + "'").
    std::map<QString, QString, report::CaseLess> Formulas;
    // Parameter values by index 1 to 20 (TablaParametrosInforme), plain text.
    std::array<QString, 21> Parametros;
    int Destino = 0;           // 0 screen, 1 printer: recorded, read by nobody
    QString TituloVentana;     // recorded, read by nobody: the viewer's caption is "Listados"

    void limpiaOrden() { CamposOrden.fill(QString()); }
};

// The request being handed over; set by the requester just before it shows the viewer or
// calls ImprimeInforme. The viewer reads it only while it loads.
extern PeticionInforme* InformeActual;

struct NombreIndice {
    const char* nombre;
    int indice;
};

// Report parameter names and the request index each takes its value from.
extern const std::array<NombreIndice, 15> TablaParametrosInforme;
// Report formula names and their request index (two groups share the low indexes).
extern const std::array<NombreIndice, 18> TablaFormulasInforme;

// Which database a report reads, chosen by its file name.
struct BaseInforme {
    QString ruta;
    bool baseAcceso = false;  // the users database (its own password) rather than a company one
};
// TablaBasesInforme: the report path, trimmed and upper-cased, is searched for each name.
BaseInforme TablaBasesInforme(const QString& archivoInforme);

// The request as the report engine takes it: sort entries, formulas and parameters by name.
report::RunRequest peticionMotor(const PeticionInforme& p);

}  // namespace reports
