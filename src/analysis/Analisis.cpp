/*
 * Fills the form registry with the windows of this module, four directly and the rest through one
 * registration function per family of listings. Each factory here creates its window only when
 * called, so registering builds none.
 */
#include "analysis/Analisis.h"

#include "analysis/Cruzados.h"
#include "analysis/Estadisticas.h"
#include "analysis/FGrafBar.h"
#include "analysis/FQryFacAnu.h"
#include "analysis/FQryDoc3.h"
#include "analysis/Historico.h"
#include "analysis/ListaDocumentos.h"
#include "analysis/ListadosAnuales.h"
#include "analysis/ListasCero.h"
#include "analysis/SaldosAnuales.h"
#include "platform/forms/Registro.h"

namespace analysis {

// Has to run before a window is opened by its registered name.
void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FQryDoc2"), [] { return new FQryDoc2; });
    forms::registraFormulario(QStringLiteral("FQryAlb"), [] { return new FQryAlb; });
    forms::registraFormulario(QStringLiteral("FQryDoc3"), [] { return new FQryDoc3; });
    forms::registraFormulario(QStringLiteral("FGrafBar"), [] { return new FGrafBar; });
    registraEstadisticas();
    registraListasCero();
    registraHistorico();
    registraCruzados();
    registraFacturasAnuales();
    registraListadosAnuales();
    registraSaldosAnuales();
}

}  // namespace analysis
