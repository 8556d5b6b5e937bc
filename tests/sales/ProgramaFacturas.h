#pragma once
// What the tests of the invoicing windows register first: the windows' key behaviour, the
// process registry, the look-ups, the engine's messages and the report and sales windows.

#include "reports/CRXI.h"
#include "reports/VentanasDocumentos.h"
#include "sales/FAlba.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

namespace pruebafacturas {

inline void instalaPrograma() {
    shell::instalaComportamientoFormularios();
    shell::instalaRegistroProcesos();
    shell::registraVentanasConsulta();
    shell::instalaAvisosMotor();
    reports::registraFormularios();
    sales::registraFormularios();
}

} // namespace pruebafacturas
