#pragma once
// The mass operations on stock and prices, without windows: the regularisation of a counted
// warehouse, the copy of a warehouse's rows into another, the purge of unused articles, the
// minimum-stock calculation, the change of a warehouse code, the deletion of family discounts
// and the bulk changes of prices, margins and tariffs.
//
// None of them leaves a run half done: each works in transactions sized so that a run stopped
// at any point (a workstation switched off) leaves whole units behind, and running it again
// finishes the work without changing anything twice:
//   - a regularisation: one transaction per article (its stock row, its "RA" movement and its
//     work row); the work rows still there are the articles not yet applied;
//   - a warehouse copy: one per created row with its opening movement (an existing row is
//     never touched, so a second run creates only what is missing);
//   - the purge by families: one per article;
//   - the minimum stock, a warehouse code change and every price change: one for the whole run.
//
// Codes are compared in the database's text order (dao::compareText); every code goes into
// the statements as a bound value.

#include "platform/db/Database.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace stock {

// A from/to range of codes, both ends included.
struct RangoCodigos {
    QString desde, hasta;
    bool contiene(const QString& codigo) const;
    bool invertido() const;  // desde after hasta
};

// What a long run shows as it goes: the warehouse or tariff of the row just written (or a
// progress text), and its article's code and name.
using Progreso =
    std::function<void(const QString& grupo, const QString& articulo, const QString& nombre)>;

// ---- regularisation after a count ----------------------------------------------------------

inline constexpr const char* kMsgSinDatosAlmacen = "No existen datos en el almacén.";
inline constexpr const char* kMsgSinDatosRegularizacion =
    "No existen datos en el almacén de regularización.";
inline constexpr const char* kMsgImportesNegativos = "No puede introducir importes negativos";

// Replaces the work rows "@REGUL" with a copy of every goods row of `almacen` (service-store
// rows left out): its first eighteen fields, the warehouse code "@REGUL", the monthly blocks
// at 0. One transaction. -1 when the warehouse has no row at all (nothing changed), else the
// rows written.
int PreparaRegularizacion(const dao::Database& db, const QString& almacen);

// Saves a location typed into a work row into the counted warehouse's row at once.
void GuardaUbicacion(const dao::Database& db, const QString& almacen, const QString& articulo,
                     const QString& ubicacion);

struct ResultadoRegularizacion {
    bool sinDatos = false;  // no work row
    int articulos = 0;      // work rows applied
    int movimientos = 0;    // "RA" movements written
};

// Applies the work rows to `almacen`, article by article, each in a transaction of its own:
// a changed stock or average cost is stored (the last purchase price is left as it was: a count
// is no purchase) with one "RA" movement dated `fecha` and signed by `operador` (HisCan the
// counted stock, HisAct the stock before, HisPre/HisMed the new and old cost); a changed
// location is stored; the work row goes in the same transaction. At the end the work rows
// left (articles without a row in the warehouse) are deleted. Throws dao::DaoError: the
// articles applied stay applied and the rest keep their work rows for the next run.
ResultadoRegularizacion ActualizaRegularizacion(const dao::Database& db, const QString& almacen,
                                                const QDate& fecha, const QString& operador,
                                                const Progreso& progreso = {});

// ---- copy between warehouses -----------------------------------------------------------------

// What travels with each created row (the window's eight check boxes, in order).
enum DatoCopia {
    CopiaUbicacion, CopiaBeneficio, CopiaIva, CopiaStock, CopiaMinimo, CopiaMaximo,
    CopiaPrecioMedio, CopiaPrecioVenta, kDatosCopia
};

struct ParametrosCopiaAlmacen {
    QString origen, destino;
    RangoCodigos articulos, familias;
    std::array<bool, kDatosCopia> datos{};
    QDate fecha;       // of the opening movements
    QString operador;  // who signs them
};

// Creates in `destino` the rows of `origen` (articles and families in range, the article in
// the article file) that the destination lacks, each with its opening movement "A ", each in a
// transaction of its own. A new row carries no pending, reserved or regularised quantity:
// no document stands behind it in the new warehouse. -1 when the source has nothing at or
// after its first article; else the rows created.
int ProcesoCopiaAlma(const dao::Database& db, const ParametrosCopiaAlmacen& p,
                     const Progreso& progreso = {});

// ---- purge of articles by families -------------------------------------------------------------

struct ParametrosBorrado {
    RangoCodigos articulos, familias;
    // Whether the work rows of the joint inventory and of the regularisation are cleared (only
    // while nobody is printing the one or counting the other).
    bool limpiaConjunto = true;
    bool limpiaRegularizacion = true;
};

struct ResultadoBorrado {
    bool sinAlmacenes = false;  // NomAlm is empty: nothing was deleted
    int filas = 0;              // stock rows deleted
    int articulos = 0;          // articles deleted
    bool algo() const { return filas > 0 || articulos > 0; }
};

// For each article in range (by code and family), in every warehouse of NomAlm: a stock row
// whose movements are all opening movements goes with all of them and its annual balances of
// kind "A"; the article goes when none of its rows had another movement. One transaction per
// article. `progreso` receives (warehouse, article) as it deletes.
ResultadoBorrado BorraArticulos(const dao::Database& db, const ParametrosBorrado& p,
                                const Progreso& progreso = {});

// ---- minimum stock -----------------------------------------------------------------------------

inline constexpr const char* kMsgMesesInvertidos =
    "El mes inicial no puede ser posterior al mes final.";

// The minimum stock of a row whose quantities out are `salidas` (month 1 to 12): the sum of
// months `mes1` to `mes2` times the percentage (single precision, as it is typed) / 100,
// rounded to a whole number with halves to the even neighbour.
double CambiaStock(const std::array<double, 12>& salidas, int mes1, int mes2, float porcentaje);

struct ParametrosStockMinimo {
    QString almacen;
    RangoCodigos articulos, familias;
    int mes1 = 1, mes2 = 1;
    float porcentaje = 0;
};

// Sets AlmSMin of every goods row of the warehouse in range, in one transaction. -1 when the
// warehouse has nothing at or after the first article; else the rows changed. Months outside
// 1..12 or mes1 after mes2 change nothing (the caller refuses them first).
int ProcesoCboStock(const dao::Database& db, const ParametrosStockMinimo& p,
                    const Progreso& progreso = {});

// ---- warehouse code change ---------------------------------------------------------------------

inline constexpr const char* kMsgOtrosUsuarios =
    "No debe haber ningún usuario utilizando esta empresa.";
inline constexpr const char* kMsgRecodificacionFin =
    "Proceso finalizado. Realize la Recuperación de datos.";

struct ParametrosRecodificacion {
    QString origen, destino;
    RangoCodigos articulos;
};

// The first of the five checks of the boxes that fails, as its message; empty when all pass.
QString CompruebaRecodificacion(const ParametrosRecodificacion& p);

// An article of the range that the new warehouse already holds (its stock row could not take
// the new code); empty when none.
QString ArticuloDuplicadoRecodificacion(const dao::Database& db,
                                        const ParametrosRecodificacion& p);

// Rewrites the warehouse code of the range's articles in Almacen, Histo, Pedidos, PlanLin and
// SalAnuRef (kind "A"), in one transaction: all five tables or none. `progreso` receives each
// table's progress text (as the code, with an empty name). Throws dao::DaoError (nothing
// changed); the caller has checked the boxes, the clash and the other workstations first.
void RecodificaAlmacenes(const dao::Database& db, const ParametrosRecodificacion& p,
                         const Progreso& progreso = {});

// ---- deletion of family discounts ------------------------------------------------------------

inline constexpr const char* kMsgDatosErroneos = "Los datos introducidos son erroneos";

// Deletes the DtoFam rows whose customer (`tablas` false) or discount table (`tablas` true)
// lies in `partes` and whose family lies in `familias`, with one statement. -1 when a box is
// empty or a range inverted (nothing deleted); else the rows deleted.
int SuprimeDescuentos(const dao::Database& db, bool tablas, const RangoCodigos& partes,
                      const RangoCodigos& familias);

// ---- mass price and margin changes -----------------------------------------------------------

enum class CambioPrecio { ModPre, ModBen, ModTar, CopTar, CopArt };

inline constexpr const char* kMsgSinDatosOrigen = "No existen datos en el almacén origen.";
inline constexpr const char* kMsgSinDatosTarifa = "No existen datos en la Tarifa origen.";
inline constexpr const char* kMsgSinDatosArticulos = "No existen datos en el fichero de Artículos.";

struct ParametrosPrecios {
    RangoCodigos codigos;  // warehouses (ModPre, ModBen), tariffs (ModTar); origin/destination
                           // tariff in desde/hasta (CopTar); the tariff in desde (CopArt)
    RangoCodigos articulos, familias;
    QString almacen;       // CopArt: the warehouse whose sale prices are copied
    bool enPorcentaje = true;
    float porcentaje = 0;  // single precision, as typed
    double importe = 0;
    bool sobreescribe = true;  // CopTar, CopArt: existing tariff rows take the new price
};

struct ResultadoPrecios {
    bool sinDatos = false;     // nothing at or after the start: the window's message
    int filas = 0;             // rows changed, added or overwritten
    QString articuloNegativo;  // the article whose price would become negative: nothing changed
};

// The variation applied to one price: by the percentage or by the amount, rounded to the
// company's price decimals.
double AplicaVariacion(double precio, const ParametrosPrecios& p);

// Reads a number as FCopTar's boxes do: the leading number of the text, with "." or ","
// as decimal mark; no number (or an empty box) is 0.
double NumeroInicial(const QString& texto);

// The range walk of one of the five windows, in one transaction: all of it or nothing. A
// change that would leave a price below 0 changes nothing and names the article. Throws
// dao::DaoError (nothing changed).
ResultadoPrecios ProcesoCboPrecios(const dao::Database& db, CambioPrecio tipo,
                                   const ParametrosPrecios& p, const Progreso& progreso = {});

}  // namespace stock
