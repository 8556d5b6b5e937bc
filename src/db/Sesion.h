#pragma once
// The state of the running session: installation folders, the signed-on user, the company in
// use with its number formats, the layout mode, the running process and the codes that windows
// hand to each other. One instance for the whole program (`db::sesion()`); every window and
// shared procedure reads it by these names. Tests put it back to its starting values with
// `db::reiniciaSesion()`.
//
// The database handles and the program-wide table recordsets of the company live here too, so
// that closing the company or resetting a test releases them in one place.

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QDate>
#include <QString>

namespace db {

// Database and recordset handles are shared references, like the object variables they stand
// for: a default-constructed one is "Nothing" (isOpen() false).

struct Sesion {
    // --- Installation and workstation (set once per run) ---
    QString CarpetaDatos;          // data folder ("DirGes" of VornSoft.ini)
    QString CarpetaPrograma;       // folder of the running program
    QString CarpetaContabilidad;   // accounting program's data folder; empty = none
    QString CarpetaWindows;
    QString CarpetaWindowsUsuario;
    QString UnidadSistema;
    int ModoPantalla = 0;          // 1 telvar, 2 telvarxl
    bool SeleccionPorTeclas = false;
    QString FormatoFechaOriginal;
    QString ClaveServicio;         // service password setting; empty = no service sign-on
    // Installation settings chosen when the data folder was installed (never constants in
    // the code): the password shared by the company databases and the users database's own.
    QString ClaveBaseEmpresa;
    QString ClaveAcceso;

    // --- Signed-on user ---
    QString UsuarioActual;
    bool AccesoServicio = false;
    bool AccesoContable = false;

    // --- Company in use ---
    QString EmpresaActual;
    QString NombreEmpresa;
    QString EjercicioActual;
    QString EmpresaEnlazada;
    QString RutaBaseEmpresa;
    QString RutaAgenda;
    QString DecimalesCantidad;
    QString DecimalesPrecio;
    QString DecimalesImporte;
    QString FormatoCantidad;
    QString FormatoPrecio;
    QString FormatoImporte;
    QString FormatoSeisDecimales;
    QString FormatoPorcentaje;
    QString SeparadorDecimal;
    QString SeparadorMiles;
    bool GestionDocumental = false;
    double CambioEuro = 0;        // pesetas per euro factor, set at each company opening
    bool ArranqueEnCurso = false;
    bool EstructuraAlDia = false;  // the work database already has the current layout

    // --- Process now running ---
    QString ProgramaActivo;
    QString ProcesoActual;
    QString ProcesoFin;
    int Respuesta = 0;

    // --- Codes handed between windows ---
    QString CodigoPasado;
    QString CodigoPasado2;
    QString ClientePasado;
    QString ProveedorPasado;
    QString SeriePasada;
    QString NumeroPasado;
    QString PersonaDocumento;
    QString TipoDocumento;
    QString ClaseDocumento;
    QString SerieDocumento;
    QString TipoTercero;
    QString CodigoElegido;
    QString NombreElegido;

    // --- Other shared state (document engine, form behaviour, files) ---
    QDate FechaIva2012;            // set by InicializaConstantes
    bool SerieConIva = false;
    bool FacturaISP = false;
    QString TipoLineaActual;
    bool EnviandoCorreo = false;
    bool FechaValidada = false;
    bool FormDesactivado = false;
    bool EnRejilla = false;
    QString FiltroModelos;
    QString NombreFichero;
    int NumeroFichero = 0;
    QString RutaFichero;
    QString TextoLimpio;
    QString OpcionExportar;
    QString TextoConvertido;

    // --- Database handles kept for the session ---
    // The company databases are opened as the "admin" user with the database password; the
    // workspace itself needs no object here.
    dao::Database dbEmpresa;
    dao::Database dbAgenda;
    dao::Database dbAcceso;
    dao::Database dbAccesoPermiso;
    dao::Database dbAccesoAutoriza;
    dao::Database dbEmpresas;
    dao::Database dbEmpresasFacE;
    dao::Database dbPostal;
    dao::Database dbPostal2;
    dao::Database dbPostal3;
    dao::Database dbContaEmpresas;
    dao::Database dbContaDatos;

    // --- Shared-database recordsets (sign-on and start-up) ---
    dao::Recordset rsUsuario;
    dao::Recordset rsPermiso;
    dao::Recordset rsAutoriza;
    dao::Recordset rsEmpresas;
    dao::Recordset rsFacturaE;
    dao::Recordset rsPostal;
    dao::Recordset rsEntidades;
    dao::Recordset rsIBANEX;

    // --- The company's 49 table recordsets, in opening order, and the agenda ---
    dao::Recordset rsNomAlm, rsNomCat, rsNomCon, rsNomRef, rsNomTab, rsNomTar, rsNomPla;
    dao::Recordset rsClientes, rsZonas, rsFamilias, rsArticulo, rsAlmacen, rsSeries, rsAgentes;
    dao::Recordset rsProve, rsCabece, rsCabAux, rsHisto, rsOperario, rsPagos, rsTarifas;
    dao::Recordset rsTarifasE, rsTraspo, rsBancos, rsRefPro, rsEnvios, rsEtiArt, rsRefAlt;
    dao::Recordset rsRete, rsSalAnu, rsSalAnuRef, rsNomImp, rsCabPan, rsHistoAnu, rsHistoCon;
    dao::Recordset rsFactuAnu, rsFiscal, rsIva, rsEmiFac, rsFactu, rsCobros, rsLiquida;
    dao::Recordset rsRecibos, rsComision, rsDtoFam, rsPedidos, rsPlanCab, rsPlanLin, rsLisErr;
    dao::Recordset rsAgenda;
};

// The one session of the program.
Sesion& sesion();

// Back to the starting values (closes every handle it holds). For tests and for a new sign-on.
void reiniciaSesion();

}  // namespace db
