#pragma once
// The state of the running session: installation folders, the signed-on user, the company in
// use with its number formats, the layout mode, the running process and the codes that windows
// hand to each other. One instance for the whole program (`db::sesion()`); every window and
// shared procedure reads it by these names. Tests put it back to its starting values with
// `db::reiniciaSesion()`.
//
// The database handles and the program-wide table recordsets of the company live here too, so
// that closing the company or resetting a test releases them in one place.

#include <QDate>
#include <QString>

#include <memory>

namespace dao {
class Database;
class Recordset;
}  // namespace dao

namespace db {

using DatabasePtr = std::shared_ptr<dao::Database>;
using RecordsetPtr = std::shared_ptr<dao::Recordset>;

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
    DatabasePtr dbEmpresa;
    DatabasePtr dbAgenda;
    DatabasePtr dbAcceso;
    DatabasePtr dbAccesoPermiso;
    DatabasePtr dbAccesoAutoriza;
    DatabasePtr dbEmpresas;
    DatabasePtr dbEmpresasFacE;
    DatabasePtr dbPostal;
    DatabasePtr dbPostal2;
    DatabasePtr dbPostal3;
    DatabasePtr dbContaEmpresas;
    DatabasePtr dbContaDatos;

    // --- Shared-database recordsets (sign-on and start-up) ---
    RecordsetPtr rsUsuario;
    RecordsetPtr rsPermiso;
    RecordsetPtr rsAutoriza;
    RecordsetPtr rsEmpresas;
    RecordsetPtr rsFacturaE;
    RecordsetPtr rsPostal;
    RecordsetPtr rsEntidades;
    RecordsetPtr rsIBANEX;

    // --- The company's 49 table recordsets, in opening order, and the agenda ---
    RecordsetPtr rsNomAlm, rsNomCat, rsNomCon, rsNomRef, rsNomTab, rsNomTar, rsNomPla;
    RecordsetPtr rsClientes, rsZonas, rsFamilias, rsArticulo, rsAlmacen, rsSeries, rsAgentes;
    RecordsetPtr rsProve, rsCabece, rsCabAux, rsHisto, rsOperario, rsPagos, rsTarifas;
    RecordsetPtr rsTarifasE, rsTraspo, rsBancos, rsRefPro, rsEnvios, rsEtiArt, rsRefAlt;
    RecordsetPtr rsRete, rsSalAnu, rsSalAnuRef, rsNomImp, rsCabPan, rsHistoAnu, rsHistoCon;
    RecordsetPtr rsFactuAnu, rsFiscal, rsIva, rsEmiFac, rsFactu, rsCobros, rsLiquida;
    RecordsetPtr rsRecibos, rsComision, rsDtoFam, rsPedidos, rsPlanCab, rsPlanLin, rsLisErr;
    RecordsetPtr rsAgenda;
};

// The one session of the program.
Sesion& sesion();

// Back to the starting values (closes every handle it holds). For tests and for a new sign-on.
void reiniciaSesion();

}  // namespace db
