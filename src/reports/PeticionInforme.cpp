/*
 * Turns a window's report request into what the report engine runs, and chooses the database that
 * a report reads. The two name tables drive the translation: a parameter's value is fetched by its
 * table index, while a formula's text is fetched by name. The company name and the database
 * folders come from the session, so they reflect the company open at the moment of the call.
 */
#include "reports/PeticionInforme.h"

#include "db/Sesion.h"
#include "platform/os/Paths.h"

namespace reports {

PeticionInforme* InformeActual = nullptr;

// Each index must stay within 0 to 20, because peticionMotor uses it unchecked as a position in
// Parametros.
const std::array<NombreIndice, 15> TablaParametrosInforme = {{
    {"Titulo1", 1}, {"Titulo2", 2}, {"Titulo3", 3}, {"Cliente1", 5}, {"Cliente2", 6},
    {"Prove1", 7}, {"Prove2", 8}, {"Valorado", 10}, {"Fecha1", 11}, {"Fecha2", 12},
    {"Imprime", 15}, {"Mes1", 16}, {"Mes2", 17}, {"Dias", 18}, {"Total1", 20},
}};

const std::array<NombreIndice, 18> TablaFormulasInforme = {{
    {"EmpCIF", 0}, {"EmpDomicilio", 1}, {"EmpNombre", 2}, {"EmpPoblacion", 3},
    {"EmpPostal", 4}, {"EmpProvincia", 5}, {"Importe1", 7}, {"Localidad", 11},
    {"Empresa", 13}, {"Nombre", 14},
    {"AValorado", 0}, {"Cotizacion", 1}, {"MiMes1", 3}, {"MiMes2", 4}, {"Selectivo1", 5},
    {"Selectivo2", 6}, {"ImprimeDes", 10}, {"FechaExp", 12},
}};

BaseInforme TablaBasesInforme(const QString& archivoInforme)
{
    const QString ruta = archivoInforme.trimmed().toUpper();
    const auto& s = db::sesion();
    const QString datos = os::aBarras(s.CarpetaDatos);
    // The name is searched for anywhere in the path, so "c:\x\LisEmp.rpt" matches once
    // upper-cased. The order of the tests matters only if a path holds several of these names; the
    // first match wins.
    if (ruta.contains(u"LISEMP.RPT") || ruta.contains(u"LISEMPFACE.RPT"))
        return {os::buscaRuta(datos, QStringLiteral("Empresas.mdb")), false};
    if (ruta.contains(u"LISUSERS.RPT"))
        return {os::buscaRuta(datos, QStringLiteral("Acceso.mdb")), true};
    if (ruta.contains(u"AGENDA.RPT") || ruta.contains(u"AGENDAC.RPT"))
        return {os::buscaRuta(datos, s.EmpresaActual + QStringLiteral("/Agenda.mdb")), false};
    return {os::aBarras(s.RutaBaseEmpresa), false};
}

report::RunRequest peticionMotor(const PeticionInforme& p)
{
    report::RunRequest r;
    r.selection = p.FormulaSeleccion;
    for (const QString& e : p.CamposOrden) {
        // With "+{Agentes.AgeNom}" at index 0 and nothing at index 1, one entry is passed on; a
        // value left at index 2 is ignored.
        if (e.trimmed().size() <= 1)
            break;
        r.sort << e;
    }
    // Every formula of the tables is handed over; one the requester did not set reaches the
    // report empty, as it always has.
    for (const auto& f : TablaFormulasInforme) {
        const QString name = QString::fromLatin1(f.nombre);
        const auto it = p.Formulas.find(name);
        r.formulas[name] = it != p.Formulas.end() ? it->second : QString();
    }
    // "Cliente1" takes Parametros[5]. Values at positions the table does not list, such as 4 or 9,
    // do not reach the report.
    for (const auto& prm : TablaParametrosInforme)
        r.parameters[QString::fromLatin1(prm.nombre)] = p.Parametros[size_t(prm.indice)];
    r.companyName = db::sesion().NombreEmpresa;
    return r;
}

}  // namespace reports
