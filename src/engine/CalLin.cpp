/*
 * Works out the price, discount and commission proposed for a document line, decides whether a
 * stock movement may go ahead, writes a missing opening movement and fills the EtiArt work table
 * with price and serial-number lists. Most lookups go through the session's kept-open recordsets,
 * whose index and current row are shared, so a value is read straight after the seek that found
 * it. While a run holds rows in memory, warehouse and party figures come from there; while a
 * LecturasDescuento is active on the thread, discount bands already read are used again.
 * ValidaMovimiento calls GrabaApertura when the article has no opening, then searches again.
 */
#include "engine/CalLin.h"

#include <QHash>
#include <QList>

#include <functional>
#include <initializer_list>

#include "db/Codigos.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/db/Values.h"
#include "engine/Avisos.h"

namespace engine {

namespace {

// Walks `rs` from the first row at or after `claves` on `indice` while `sigue` holds.
void recorre(dao::Recordset& rs, const char* indice, const QVariantList& claves,
             const std::function<bool()>& sigue, const std::function<void()>& porFila) {
    // The index has to be chosen before the seek, and `claves` may hold fewer values than the
    // index has fields: the seek then lands on the first row of that group. Both callbacks read
    // the current row of `rs`, so neither may move it or change its index.
    rs.setIndex(indice);
    rs.seek(dao::SeekOp::GreaterEqual, claves);
    if (rs.noMatch()) return;
    // The end of the table is tested before `sigue`, because `sigue` reads fields of the current
    // row.
    while (!rs.eof() && sigue()) {
        porFila();
        rs.moveNext();
    }
}

// Brings a field to a plain day, whether it arrives as date and time, as an OLE day number or as
// something QVariant can convert itself. The time of day is dropped, so two movements of one day
// compare equal. A Null gives an invalid date, which sorts before every valid one.
QDate fechaDe(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::Double) return dao::fromOleDate(v.toDouble()).date();
    return v.toDate();
}

db::Sesion& ses() {
    return db::sesion();
}

} // namespace

// -----------------------------------------------------------------------------------------
// Proposals

namespace {
// The innermost LecturasDescuento alive on this thread, or null. It is not owned here: the
// constructor sets it and the destructor puts the previous one back.
thread_local LecturasDescuento* lecturasActivas = nullptr;
} // namespace

// Keeps the one active before, so that these objects can nest. The inner one starts with its own
// readings and does not look into the outer one.
LecturasDescuento::LecturasDescuento() : m_anterior(lecturasActivas) {
    lecturasActivas = this;
}

// Objects must go in the reverse order of their creation and on the thread that made them, as
// locals do; otherwise the pointer would be left on one already destroyed.
LecturasDescuento::~LecturasDescuento() {
    lecturasActivas = m_anterior;
}

LecturasDescuento* LecturasDescuento::activa() {
    return lecturasActivas;
}

// Tries the sources from the most particular to the most general: the customer's special price for
// the article, the tariff, the template line (PPLANTI) and last the warehouse row. The first
// source that has a row decides, even with a price of 0. Lines that are not of an article, or a
// context without a program, get 0.
double PrecioLinea(const QString& HisTLin, const QString& tarifa, const QString& almacen,
                   const QString& articulo, const QString& cliente, const ContextoContable& ctx,
                   std::optional<double> precioPlantilla) {
    if (HisTLin != QLatin1String(db::LineaTipo::Articulo) || ctx.programa.isEmpty()) return 0;
    dao::Recordset& especiales = tabla(ses().rsTarifasE, "TarifasE");
    if (buscaIgual(especiales, "TarECodKey", {QStringLiteral("C"), cliente, articulo}))
        return numero(especiales, "TarEPre");
    dao::Recordset& tarifas = tabla(ses().rsTarifas, "Tarifas");
    if (buscaIgual(tarifas, "TarCodKey", {tarifa, articulo})) return numero(tarifas, "TarPre");
    if (ctx.programa == QLatin1String("PPLANTI")) {
        // A price handed in by the caller spares the table. Without it the price comes from the
        // row PlanLin stands on, with no seek, so the caller must have placed that recordset on
        // the right line; with no current row the warehouse is asked.
        if (precioPlantilla) return *precioPlantilla;
        dao::Recordset& plan = tabla(ses().rsPlanLin, "PlanLin");
        if (plan.hasCurrent()) return numero(plan, "PLPre");
    }
    dao::Recordset& alm = tabla(ses().rsAlmacen, "Almacen");
    // Generic so that the same rule serves a recordset and a row held in memory. With a margin the
    // price is built on the average cost: a cost of 80 and a margin of 25 give 80 + 25 * 80 / 100
    // = 100. Without a margin the fixed price AlmPreV is taken.
    const auto precio = [](const auto& fila) {
        const double margen = numero(fila, "AlmBen");
        if (margen == 0) return numero(fila, "AlmPreV");
        const double medio = numero(fila, "AlmPreM");
        return medio + margen * medio / 100.0;
    };
    // The average cost as the run's earlier lines left it while it holds its rows in memory.
    if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
        const FilaMemoria* f = m->fila(alm, "AlmCodKey", almacen, articulo);
        // A row the run does not find gives 0 here; the table is not asked as a second chance.
        return f ? precio(*f) : 0;
    }
    if (!buscaIgual(alm, "AlmCodKey", {almacen, articulo})) return 0;
    return precio(alm);
}

namespace {

// The bands of (code, family) on `indice`, in the index's order.
QList<LecturasDescuento::Banda> leeBandas(const char* indice, const char* campoCodigo,
                                          const QString& codigo, const QString& familia) {
    dao::Recordset& rs = tabla(ses().rsDtoFam, "DtoFam");
    QList<LecturasDescuento::Banda> bandas;
    recorre(
        rs, indice, {codigo, familia},
        [&] {
            // Must compare as the index sorts: an exact comparison would end the walk early at a
            // row whose code differs in case or trailing blanks.
            return mismoCodigo(texto(rs, campoCodigo), codigo) &&
                   mismoCodigo(texto(rs, "DtoFam"), familia);
        },
        [&] {
            bandas.append({numero(rs, "DtoImp1"), numero(rs, "DtoImp2"), numero(rs, "DtoDes")});
        });
    return bandas;
}

// The discount of the last DtoFam band of (code, family) on `indice` that holds `bruto`.
double descuentoPorBandas(const char* indice, const char* campoCodigo, const QString& codigo,
                          const QString& familia, double bruto) {
    // Both limits belong to the band and the loop does not stop at the first match, so the last
    // band wins. With bands 0-100 at 5 and 100-500 at 10, a gross of 100 gives 10 and one of 50
    // gives 5. An amount outside all bands gives 0, which callers take as "no discount".
    const auto elige = [bruto](const QList<LecturasDescuento::Banda>& bandas) {
        double resultado = 0;
        for (const LecturasDescuento::Banda& b : bandas)
            if (b.desde <= bruto && bruto <= b.hasta) resultado = b.descuento;
        return resultado;
    };
    LecturasDescuento* lecturas = LecturasDescuento::activa();
    // Without an active LecturasDescuento nothing is kept and the bands are read from DtoFam at
    // each call.
    if (!lecturas) return elige(leeBandas(indice, campoCodigo, codigo, familia));
    // A document's lines mostly ask for the same code and family one after another.
    LecturasDescuento::Ultimas& u = lecturas->ultimas;
    // The index is null until something has been stored here. Codes are compared exactly: the same
    // code written in another case merely misses and is looked up again, with the same bands as
    // result.
    if (u.indice && qstrcmp(u.indice, indice) == 0 && u.codigo == codigo && u.familia == familia)
        return elige(u.bandas);
    // The separator keeps the parts apart: without it code "A1" with family "2" and code "A" with
    // family "12" would share one entry. The index name is included because the same text may be a
    // customer on one index and a discount table on the other.
    const QString clave = QLatin1String(indice) + QChar(0x1f) + codigo + QChar(0x1f) + familia;
    auto it = lecturas->bandas.find(clave);
    // An empty list is stored too, so a code without bands is read once. Bands changed in the
    // table afterwards are not seen while this object is active.
    if (it == lecturas->bandas.end())
        it = lecturas->bandas.insert(clave, leeBandas(indice, campoCodigo, codigo, familia));
    u = {indice, codigo, familia, *it};
    return elige(u.bandas);
}

// False only when no special price of the customer exists: no (C, customer) row of TarifasE,
// by the index's own order, so that an exact seek of any article of his would find nothing.
bool puedeTenerPrecioEspecial(const QString& cliente) {
    LecturasDescuento* lecturas = LecturasDescuento::activa();
    // With nowhere to keep the answer, this test would cost as much as the exact seek it is meant
    // to save, so it answers "perhaps" and the caller seeks.
    if (!lecturas) return true;
    auto it = lecturas->conPrecioEspecial.constFind(cliente);
    if (it != lecturas->conPrecioEspecial.constEnd()) return *it;
    dao::Recordset& rs = tabla(ses().rsTarifasE, "TarifasE");
    rs.setIndex(QStringLiteral("TarECodKey"));
    rs.seek(dao::SeekOp::GreaterEqual, {QStringLiteral("C"), cliente});
    // The seek stops at the first key at or after the customer's, which may belong to another
    // customer or another type; both fields must therefore be checked on the row found.
    const bool alguno = !rs.noMatch() && !rs.eof() &&
                        dao::compareText(texto(rs, "TarETip"), QStringLiteral("C")) == 0 &&
                        dao::compareText(texto(rs, "TarECod"), cliente) == 0;
    lecturas->conPrecioEspecial.insert(cliente, alguno);
    return alguno;
}

} // namespace

// Looks for the discount in this order: the customer's special price row, the family bands of the
// customer, those of his discount table, the article's own discount and the party's general one. A
// special price row settles it at once, even with 0; in the later steps 0 means "go on to the
// next". Supplier lines end with the supplier's general discount.
float DescuentoLinea(const QString& HisTLin, const QString& lado, const QString& persona,
                     double cantidad, double precio, const QString& articulo,
                     const ContextoContable& ctx) {
    const bool cliente = lado == QLatin1String("C");
    dao::Recordset& partes =
        cliente ? tabla(ses().rsClientes, "Clientes") : tabla(ses().rsProve, "Prove");
    const char* const indice = cliente ? "CliCodKey" : "ProCodKey";
    // The party's discounts (postings leave them alone): from its row in memory while a run
    // holds it there, else sought.
    AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo();
    const FilaMemoria* enMemoria = m ? m->filaPorCodigo(partes, indice, persona) : nullptr;
    // With a run in memory, a party missing there counts as not found and the table is not sought;
    // without one, the seek decides and also leaves `partes` on the row read below.
    if (m ? !enMemoria : !buscaIgual(partes, indice, {persona})) {
        Mensaje(cliente ? QStringLiteral("Error al leer el cliente introducido en pantalla. "
                                            "Revise los datos.")
                           : QStringLiteral("Error al leer el proveedor introducido en pantalla. "
                                            "Revise los datos."));
        return 0;
    }
    const char* const campoDto = cliente ? "CliDto1" : "ProDto1";
    const double dtoPersona = enMemoria ? numero(*enMemoria, campoDto) : numero(partes, campoDto);
    const QString tablaDescuentos =
        !cliente ? QString()
                 : (enMemoria ? texto(*enMemoria, "CliTab") : texto(partes, "CliTab")).trimmed();
    const bool articuloLinea = HisTLin == QLatin1String(db::LineaTipo::Articulo);

    double resultado = 0;
    double dtoArticulo = 0;
    if (articuloLinea && lado != QLatin1String("P")) {
        dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
        // A missing article is reported but does not end the proposal: `resultado` and
        // `dtoArticulo` stay at 0 and the party's general discount is returned.
        if (!buscaIgual(art, "ArtCodKey", {articulo})) {
            Mensaje(QStringLiteral(
                "Error al leer el articulo introducido en pantalla. Revise los datos."));
        } else {
            dtoArticulo = numero(art, "ArtDto");
            const QString familia = texto(art, "ArtFam").trimmed();
            dao::Recordset& especiales = tabla(ses().rsTarifasE, "TarifasE");
            // The quick test per customer comes first, so that a customer without special prices
            // does not cost a seek for each line.
            if (cliente && puedeTenerPrecioEspecial(persona) &&
                buscaIgual(especiales, "TarECodKey", {QStringLiteral("C"), persona, articulo}))
                return static_cast<float>(numero(especiales, "TarEDes"));
            // Here the party's discount goes before the family bands. If it is 0, a customer line
            // can still get the article's discount further down.
            if (ctx.programa == QLatin1String("PINTERNO")) {
                resultado = dtoPersona;
            } else if (!familia.isEmpty()) {
                // Bands are chosen by the amount before discount, hence the 0: the discount is
                // what is being looked for.
                const double bruto = ImporteLinea(cantidad, precio, 0);
                resultado = descuentoPorBandas("DtoCodKey", "DtoCli", persona, familia, bruto);
                // The discount table is asked when the customer's own bands gave 0, whether none
                // held the amount or the one that did carries a 0.
                if (resultado == 0 && !tablaDescuentos.isEmpty())
                    resultado =
                        descuentoPorBandas("DtoTabKey", "DtoTab", tablaDescuentos, familia, bruto);
            }
        }
    }
    if (resultado != 0) return static_cast<float>(resultado);
    if (!cliente) return static_cast<float>(dtoPersona);
    if (articuloLinea && dtoArticulo != 0) return static_cast<float>(dtoArticulo);
    return static_cast<float>(dtoPersona);
}

// Gives 0 for a blank or unknown agent and for one with AgeTVen "M". Otherwise it looks for a band
// of this agent, tariff and article, then for one of the agent's "TABLAS" rows, and falls back to
// the agent's own AgeCom.
float ComisionLinea(const QString& HisTLin, const QString& agente, const QString& tarifa,
                    const QString& articulo, double cantidad, double precio, double descuento) {
    if (agente.trimmed().isEmpty()) return 0;
    const double neto = ImporteLinea(cantidad, precio, descuento);
    dao::Recordset& agentes = tabla(ses().rsAgentes, "Agentes");
    if (!buscaIgual(agentes, "AgeCodKey", {agente})) return 0;
    if (texto(agentes, "AgeTVen") == QLatin1String("M")) return 0;
    const bool porImporte = texto(agentes, "AgeTCom") == QLatin1String("I");
    const double propia = numero(agentes, "AgeCom");

    dao::Recordset& rs = tabla(ses().rsComision, "Comision");
    double resultado = 0;
    // For agents with AgeTCom "I" the band is chosen by the line's net amount, for the rest by the
    // discount given. Limits are inclusive and the last matching band wins.
    const auto banda = [&] {
        if (porImporte) {
            if (numero(rs, "ComCan1") <= neto && neto <= numero(rs, "ComCan2"))
                resultado = numero(rs, "ComComI");
        } else if (numero(rs, "ComDes1") <= descuento && descuento <= numero(rs, "ComDes2")) {
            resultado = numero(rs, "ComComD");
        }
    };
    recorre(
        rs, "ComCodKey", {agente, tarifa, articulo},
        [&] {
            return mismoCodigo(texto(rs, "ComCod"), agente) &&
                   mismoCodigo(texto(rs, "ComTar"), tarifa) &&
                   mismoCodigo(texto(rs, "ComRef"), articulo);
        },
        banda);
    // The "TABLAS" rows hold for whatever article, so the key stops at the second field. With an
    // own rate of 3 and one such band for discounts 0 to 10 at 2, a discount of 5 gives 2 and one
    // of 15 gives 3.
    if (resultado == 0)
        recorre(
            rs, "ComCodKey", {agente, QStringLiteral("TABLAS")},
            [&] {
                return mismoCodigo(texto(rs, "ComCod"), agente) &&
                       mismoCodigo(texto(rs, "ComTar"), QStringLiteral("TABLAS"));
            },
            banda);
    return static_cast<float>(resultado != 0 ? resultado : propia);
}

// -----------------------------------------------------------------------------------------
// Movement checks

bool EmpresaCerrada() {
    // A closed company is recognised by a marker row in Histo, stored under a warehouse and
    // article code of its own; no other flag is read here.
    dao::Recordset& rs = tabla(ses().rsHisto, "Histo");
    rs.setIndex(QStringLiteral("HisAlmRefKey"));
    rs.seek(dao::SeekOp::GreaterEqual,
            {QStringLiteral("CIERRE"), QStringLiteral("ANUALGESTI.VORN")});
    // The row found must be the marker itself: a warehouse sorting after "CIERRE" is not.
    return !rs.noMatch() && !rs.eof() &&
           mismoCodigo(texto(rs, "HisAlm"), QStringLiteral("CIERRE")) &&
           mismoCodigo(texto(rs, "HisRef"), QStringLiteral("ANUALGESTI.VORN"));
}

namespace {

// `fecha` means something when `encontrada` is true; it may still be invalid if the row holds no
// date.
struct Apertura {
    bool encontrada = false;
    QDate fecha;
};

// Finds the first opening movement of the article in that warehouse, in index order. The walk has
// already moved one row past it when it ends, so the date is copied inside the callback and must
// not be read from the recordset afterwards.
Apertura buscaApertura(const QString& almacen, const QString& articulo) {
    dao::Recordset& rs = tabla(ses().rsHisto, "Histo");
    Apertura a;
    recorre(
        rs, "HisAlmRefKey", {almacen, articulo},
        [&] {
            return !a.encontrada && mismoCodigo(texto(rs, "HisAlm"), almacen) &&
                   mismoCodigo(texto(rs, "HisRef"), articulo);
        },
        [&] {
            if (rs["HisTMov"].toString() == QLatin1String(db::MovInicial)) {
                a.encontrada = true;
                a.fecha = fechaDe(rs["HisFec"].value());
            }
        });
    return a;
}

// The year of the company's exercise, or the current year when that text is empty, not a number or
// not above 0: " 2024 " gives 2024, "0" gives today's year.
int anoEmpresa() {
    bool ok = false;
    const int ano = ses().EjercicioActual.trimmed().toInt(&ok);
    return ok && ano > 0 ? ano : QDate::currentDate().year();
}

} // namespace

// Says whether the movement may be posted, telling the user why not in some cases. The warehouse
// row must exist and the company be open, for services as well; the opening and date checks that
// follow are for stocked articles. Lines not of an article pass untested. It can write to Histo,
// through GrabaApertura, before it answers.
bool ValidaMovimiento(const QString& HisTLin, const QString& HisAlm, const QString& HisRef,
                      const QString& fechaTexto, const ContextoContable& ctx) {
    if (HisTLin != QLatin1String(db::LineaTipo::Articulo) || ctx.programa.isEmpty()) return true;
    dao::Recordset& alm = tabla(ses().rsAlmacen, "Almacen");
    if (!buscaIgual(alm, "AlmCodKey", {HisAlm, HisRef})) return false;
    const bool servicio = texto(alm, "AlmSer") == QLatin1String("S");
    if (EmpresaCerrada()) {
        Pitido();
        Mensaje(QStringLiteral("Empresa cerrada. No puede realizar movimientos en ella"));
        return false;
    }
    if (servicio) return true;
    const QDate fecha = dao::parseDateValue(fechaTexto);
    if (!fecha.isValid()) return false;
    const bool almacenes = ctx.programa == QLatin1String("PALMA");

    // Writing the opening does not prove it is there, so the search is repeated after it. At the
    // third try the user is warned and the movement is let through, which also keeps the loop from
    // running for ever.
    for (int intento = 1;; ++intento) {
        const Apertura a = buscaApertura(HisAlm, HisRef);
        if (a.encontrada) {
            // An opening on the same day as the movement is accepted. PALMA gets the refusal
            // without a message.
            if (a.fecha > fecha) {
                if (!almacenes) {
                    Pitido();
                    Mensaje(QStringLiteral("La fecha de apertura es superior a la del "
                                              "movimiento. No puede realizarlo."));
                }
                return false;
            }
            break;
        }
        // PALMA goes on without an opening and none is written for it.
        if (almacenes) break;
        Pitido();
        Mensaje(QStringLiteral("No existe el movimiento de Apertura. Procedemos a grabarlo."));
        GrabaApertura(HisAlm, HisRef);
        if (intento == 3) {
            Mensaje(QStringLiteral("No existe el movimiento de Apertura y no hemos podido "
                                      "grabarlo. Pase una RECUPERACION DE DATOS."));
            return true;
        }
    }

    if (ctx.programa != QLatin1String("PINTERNO")) return true;
    // Internal notes may not go before the article's latest movement.
    dao::Recordset& rs = tabla(ses().rsHisto, "Histo");
    rs.setIndex(QStringLiteral("HisAlmRefKey"));
    // Seeking backwards from a date beyond any expected movement lands on the article's latest
    // row. If the article has none, the seek can stop on the previous article's row, hence the
    // check of both codes below.
    rs.seek(dao::SeekOp::LessEqual, {HisAlm, HisRef, QDate(2099, 12, 31)});
    if (rs.noMatch() || !mismoCodigo(texto(rs, "HisAlm"), HisAlm) ||
        !mismoCodigo(texto(rs, "HisRef"), HisRef))
        return false;
    // A movement on the same day is allowed: with the latest one on 10 March, a note of 10 March
    // passes and one of 9 March is refused.
    if (fechaDe(rs["HisFec"].value()) > fecha) {
        Pitido();
        Mensaje(QStringLiteral("Existen movimientos con fechas superiores a la introducida. "
                                  "No puede realizarlo."));
        return false;
    }
    return true;
}

// Same test for callers that want the answer in a variable; the program and the rest of the
// context are the current ones.
void ValidaMovimiento(const QString& HisTLin, const QString& HisAlm, const QString& HisRef,
                      const QString& fechaTexto, bool& permitido) {
    permitido = ValidaMovimiento(HisTLin, HisAlm, HisRef, fechaTexto, ContextoContable::actual());
}

// Writes the article's opening movement, dated 1 January of the company's year, unless the walk
// finds that one already serves. The early returns leave `escrita` false: opening present, no
// source for the figures, or article missing.
bool GrabaApertura(const QString& HisAlm, const QString& HisRef) {
    bool escrita = false;
    Contabilizacion::ejecuta([&] {
        // The body may run again after a lock or a retry, so what an undone attempt left here has
        // to be cleared.
        escrita = false;
        const QDate apertura(anoEmpresa(), 1, 1);
        dao::Recordset& alm = tabla(ses().rsAlmacen, "Almacen");
        const bool hayAlmacen = buscaIgual(alm, "AlmCodKey", {HisAlm, HisRef});
        const double stockActual = hayAlmacen ? numero(alm, "AlmSAct") : 0;
        const double medioActual = hayAlmacen ? numero(alm, "AlmPreM") : 0;

        // Where the opening figures come from: the article's first movement on or after the
        // opening date, or the row's current figures.
        dao::Recordset& his = tabla(ses().rsHisto, "Histo");
        bool hayMovimientos = false, hayPosterior = false, ultimoEsApertura = false;
        double stock = 0, medio = 0;
        bool posteriorEsApertura = false;
        // Rows before the opening date only update `ultimoEsApertura`, which ends up telling about
        // the last of them. The first row on or after that date gives the figures and stops the
        // walk.
        recorre(
            his, "HisAlmRefKey", {HisAlm, HisRef},
            [&] {
                return !hayPosterior && mismoCodigo(texto(his, "HisAlm"), HisAlm) &&
                       mismoCodigo(texto(his, "HisRef"), HisRef);
            },
            [&] {
                hayMovimientos = true;
                const bool esApertura = his["HisTMov"].toString() == QLatin1String(db::MovInicial);
                if (fechaDe(his["HisFec"].value()) >= apertura) {
                    hayPosterior = true;
                    posteriorEsApertura = esApertura;
                    stock = numero(his, "HisAct");
                    medio = numero(his, "HisMed");
                } else {
                    ultimoEsApertura = esApertura;
                }
            });
        if (hayPosterior) {
            // The first movement of the period is itself an opening, so nothing is to be written.
            // The test below does the same when the article's last, earlier movement was one.
            if (posteriorEsApertura) return;
        } else {
            if (hayMovimientos && ultimoEsApertura) return;
            if (!hayAlmacen) return; // no source for the opening figures
            stock = stockActual;
            medio = medioActual;
        }
        dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
        // Sought before the new Histo row is begun, so a missing article leaves no half-filled
        // row. The message goes through `aviso` because a transaction is open at this point.
        if (!buscaIgual(art, "ArtCodKey", {HisRef})) {
            Contabilizacion::aviso(QStringLiteral("No existe el artículo. No se puede grabar el "
                                                  "movimiento de apertura."),
                                   Estilo::Aceptar);
            return;
        }
        LineaHisto l;
        l.HisTip = QLatin1String(db::DocumentoTipo::Interno);
        l.HisEst = QLatin1String(db::DocumentoEstado::Abierto);
        l.HisDef = QLatin1String(db::DocumentoClase::Albaran);
        l.HisLin = QLatin1String(db::LineaOrigen::Inicial);
        l.HisTMov = QLatin1String(db::MovInicial);
        l.HisTLin = QLatin1String(db::LineaTipo::Articulo);
        l.HisFec = apertura;
        l.HisAlm = HisAlm;
        l.HisRef = HisRef;
        l.HisFam = texto(art, "ArtFam");
        l.HisPer = ses().UsuarioActual;
        l.HisCan = stock;
        l.HisPre = medio;
        l.HisMed = medio;
        // The opening is valued at the average cost: 10 units at 2.5 give 25.
        l.HisImp = medio * stock;
        NuevoRegistroVacio(his);
        l.aHisto(his);
        his.setValue("HisFec2", apertura);
        his.setValue("HisDes", texto(art, "ArtNom"));
        his.setValue("HisAct", stock);
        his.update();
        escrita = true;
    });
    return escrita;
}

namespace {

// The stock test on the warehouse row `alm` (the recordset's row, or the row a run holds in
// memory).
template <class Fila>
int controlaStock(const Fila& alm, const QString& p, double cantidad, double cantidadGuardada,
                  const QString& tipoMovimiento) {
    const QString servicio = texto(alm, "AlmSer").trimmed();
    // Stock is not controlled for services, for rows with AlmSer blank, or where AlmCon is not
    // set.
    if (servicio.isEmpty() || servicio == QLatin1String("S") || !marca(alm, "AlmCon")) return 0;
    const double stock = numero(alm, "AlmSAct");
    if (p == QLatin1String("PINTERNO")) {
        const QString mov = tipoMovimiento.left(2);
        // A transfer between warehouses ("IN") leaves its source warehouse like any exit.
        if (!esCodigo(mov, {"SD", "ST", "SR", "SF", "SB", "SA", "SV", "SC", "IN"})) return 0;
        // Internal notes are tested on the whole quantity, whatever its sign: with 5 in stock,
        // both 6 and -6 are refused. Movement types outside the list above have already returned
        // 0.
        if (stock - std::abs(cantidad) < 0) {
            Pitido();
            return -1;
        }
    }
    // The quantity already saved is given back before the new one is taken. With 10 in stock, a
    // saved 5 and a new 12, 10 - 12 + 5 = 3 remain and the line passes; without the 5 it would be
    // refused.
    const double queda = stock - cantidad + cantidadGuardada;
    // Falling below zero blocks these programs alone; others go on to the minimum test, which
    // warns but still returns 0.
    if (queda < 0 && esCodigo(p, {"PCABECE", "PFACDIR", "PALBAFAC", "PFACISP", "PPLANTI",
                                  "PINTERNO", "PACTCLI", "PACTPRE", "PACTFOR"})) {
        Pitido();
        return -1;
    }
    if (queda < numero(alm, "AlmSMin")) {
        MensajeEstado(7); // "STOCK BAJO MINIMO", with its beep
    }
    return 0;
}

} // namespace

// Returns -1 when the line must be refused for lack of stock and 0 otherwise, which includes every
// case where no test applies: other line types, supplier order programs and articles without a
// warehouse row.
int ControlStock(const QString& HisTLin, const QString& almacen, const QString& articulo,
                 double cantidad, double cantidadGuardada, const QString& tipoMovimiento,
                 const ContextoContable& ctx) {
    MensajeEstado(0);
    const QString& p = ctx.programa;
    if (HisTLin != QLatin1String(db::LineaTipo::Articulo) || p.isEmpty() ||
        esCodigo(p, {"PPEDPRO", "PACTPRO"}))
        return 0;
    dao::Recordset& alm = tabla(ses().rsAlmacen, "Almacen");
    // A run holding its posted rows in memory tests the stock as its earlier lines left it.
    if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
        const FilaMemoria* f = m->fila(alm, "AlmCodKey", almacen, articulo);
        return f ? controlaStock(*f, p, cantidad, cantidadGuardada, tipoMovimiento) : 0;
    }
    if (!buscaIgual(alm, "AlmCodKey", {almacen, articulo})) return 0;
    return controlaStock(alm, p, cantidad, cantidadGuardada, tipoMovimiento);
}

// -----------------------------------------------------------------------------------------
// Serial numbers

int PreparaPreciosProveedor(const QString& articulo, const QString& proveedor) {
    // The list belongs to the user and the mark "PRECIO", which the customer list uses too:
    // preparing one replaces the other.
    dao::Database& base = baseEmpresa();
    const QString usuario = ses().UsuarioActual;
    base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                 {usuario, QStringLiteral("PRECIO")});
    // The supplier stands in HisPer for "EP" movements and in HisPer2 for "EV", so the CASE takes
    // the name from the column the filter matched, and the supplier is bound twice. In these rows
    // EtiCanE carries the discount and EtiCanS the quantity, not entries and exits.
    return base.execute(
        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, "
                       "EtiMemo, EtiCanE, EtiCanS, EtiMat, EtiProv, EtiFec1, EtiFec2, EtiPun) "
                       "SELECT ?, ?, HisAlm, HisRef, HisPre, CASE WHEN HisTMov = 'EV' THEN "
                       "HisPer2 ELSE HisPer END, HisDes, HisDto, HisCan, '', '', HisFec, "
                       "HisFec2, 0 FROM Histo WHERE HisTip <> 'C' AND HisRef = ? AND "
                       "((HisTMov = 'EP' AND HisPer = ?) OR (HisTMov = 'EV' AND HisPer2 = ?)) "
                       "ORDER BY HisFec, IdHis"),
        {usuario, QStringLiteral("PRECIO"), articulo, proveedor, proveedor});
}

int PreparaPreciosCliente(const QString& tipo, const QString& cliente, const QString& articulo) {
    dao::Database& base = baseEmpresa();
    const QString usuario = ses().UsuarioActual;
    base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                 {usuario, QStringLiteral("PRECIO")});
    // Same column layout as the supplier's list, discount in EtiCanE and quantity in EtiCanS.
    // `tipo` is matched against HisTip, and the rows are limited to origins ALB and FAC.
    return base.execute(
        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, "
                       "EtiMemo, EtiCanE, EtiCanS, EtiMat, EtiProv, EtiFec1, EtiFec2, EtiPun) "
                       "SELECT ?, ?, HisAlm, HisRef, HisPre, HisPer, HisDes, HisDto, HisCan, '', "
                       "'', HisFec, HisFec2, 0 FROM Histo WHERE HisTip = ? AND HisLin IN ('ALB', "
                       "'FAC') AND HisPer = ? AND HisRef = ? ORDER BY HisFec, IdHis"),
        {usuario, QStringLiteral("PRECIO"), tipo, cliente, articulo});
}

int PreparaPreciosInternos(const QString& almacen, const QString& articulo) {
    dao::Database& base = baseEmpresa();
    const QString usuario = ses().UsuarioActual;
    // The deletion and the new rows go in one transaction, committed after the last row, so a
    // half-built list is not stored.
    dao::Transaction t(base);
    base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ?"), {usuario});
    dao::Recordset his = base.openRecordset(
        QStringLiteral("SELECT HisTip, HisLin, HisTMov, HisPer, HisPer2, HisPre, HisDes, HisCan, "
                       "HisFec, HisFec2 FROM Histo WHERE HisAlm = ? AND HisRef = ? "
                       "ORDER BY HisFec, IdHis"),
        {almacen, articulo}, dao::RecordsetType::Snapshot);
    dao::Recordset eti = base.openTable(QStringLiteral("EtiArt"));
    int filas = 0;
    for (; !his.eof(); his.moveNext()) {
        const QString tipo = his["HisTip"].toString();
        const QString mov = his["HisTMov"].toString();
        const double cantidad = his["HisCan"].toDouble();
        double entrada = 0, salida = 0;
        // The document type is tested before the movement code: a customer row is an exit even if
        // its code is among those skipped next.
        if (tipo == QLatin1String("C")) {
            salida = cantidad;
        } else if (esCodigo(mov, {"ED", "SD", "SC", "SV"})) {
            continue; // deposits and sales of internal notes are not price references
        } else if (tipo == QLatin1String("P")) {
            // Supplier delivery notes only, as entries: a receipt is never an exit as well.
            if (his["HisLin"].toString() != QLatin1String("ALB")) continue;
            entrada = cantidad;
        } else if (esCodigo(mov, {"EA", "EV"})) {
            entrada = cantidad;
        } else {
            // Whatever is not a known entry code counts as an exit, so a new entry code has to be
            // added to the list above.
            salida = cantidad;
        }
        const QString per2 = his["HisPer2"].toString().trimmed();
        eti.addNew();
        eti.setValue("EtiUsu", usuario);
        eti.setValue("EtiPro", QStringLiteral("PRECIO"));
        eti.setValue("EtiAlm", almacen);
        eti.setValue("EtiRef", articulo);
        eti.setValue("EtiPre", his["HisPre"].toDouble());
        // Internal notes show the second party when there is one; other documents, and notes
        // without it, show HisPer.
        QString quien = tipo == QLatin1String("I") && !per2.isEmpty() ? per2
                                                                       : his["HisPer"].toString();
        if (quien.trimmed().isEmpty()) quien = mov; // the column takes no empty text
        eti.setValue("EtiCli", quien);
        eti.setValue("EtiMat", QString());
        eti.setValue("EtiProv", QString());
        eti.setValue("EtiMemo", his["HisDes"].value());
        eti.setValue("EtiFec1", his["HisFec"].value());
        eti.setValue("EtiFec2", his["HisFec2"].value());
        eti.setValue("EtiCanE", entrada);
        eti.setValue("EtiCanS", salida);
        eti.setValue("EtiPun", false);
        eti.update();
        ++filas;
    }
    eti.close();
    t.commit();
    return filas;
}

// Lists the article's movements that carry a serial number. It takes two passes, because the state
// written on each row depends on the total entries and exits of its serial, known once all
// movements are read.
int PreparaMatriculas(const QString& almacen, const QString& articulo) {
    dao::Database& base = baseEmpresa();
    const QString usuario = ses().UsuarioActual;
    // Only this list of the user goes: the user's other work lists of EtiArt stay.
    base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                 {usuario, QStringLiteral("MATRIC")});

    dao::Recordset q = base.openRecordset(
        QStringLiteral("SELECT * FROM Histo WHERE HisAlm = ? AND HisRef = ? AND "
                       "HisLin IN ('ALB','FAC','INT','PCL','PRE','PRO','PPR') AND "
                       "HisMat <> '' AND HisTMov IN ('SF','EP','EV','ER','ED','ET','EA','SV',"
                       "'SR','SA','ST','SD','PC','PR','FP','PP') ORDER BY HisMat, HisFec, IdHis"),
        {almacen, articulo}, dao::RecordsetType::Snapshot);
    if (q.eof()) return 0;

    struct Fila {
        QString mat, mov;
        double can = 0;
        QDate fec1, fec2;
        bool pun = false;
        QString alm, ref;
    };
    QList<Fila> filas;
    QHash<QString, QPair<double, double>> saldos; // serial -> (entries, exits)
    for (; !q.eof(); q.moveNext()) {
        Fila f;
        f.alm = q["HisAlm"].toString();
        f.ref = q["HisRef"].toString();
        f.mat = q["HisMat"].toString();
        f.mov = q["HisTMov"].toString();
        f.can = q["HisCan"].toDouble();
        f.fec1 = fechaDe(q["HisFec"].value());
        f.fec2 = fechaDe(q["HisFec2"].value());
        f.pun = q["HisPun"].toBool();
        // Serials are grouped without outer blanks and in capitals, so "ab1 " and "AB1" share one
        // balance. The look-up in the second pass must build the key in the same way.
        auto& saldo = saldos[f.mat.trimmed().toUpper()];
        if (esCodigo(f.mov, {"PP", "EA", "ET", "ED", "ER", "EV", "EP"}))
            saldo.first += f.can;
        else
            saldo.second += f.can;
        filas.append(f);
    }

    dao::Recordset& eti = tabla(ses().rsEtiArt, "EtiArt");
    for (const Fila& f : filas) {
        // This list of entry codes must match the one used for the balances; otherwise a row would
        // be shown on one side and counted on the other.
        const bool entrada = esCodigo(f.mov, {"PP", "EA", "ET", "ED", "ER", "EV", "EP"});
        const auto saldo = saldos.value(f.mat.trimmed().toUpper());
        bool pun = f.pun;
        QString cli = QLatin1String(entrada ? "ENTRADA" : "SALIDA");
        // With 1 in and 1 out the serial is settled and all its rows are marked. With 1 in and 2
        // out all its rows say ERRONEO, the entry as well. With 2 in and 1 out the rows keep their
        // own mark and ENTRADA or SALIDA.
        if (saldo.first == saldo.second && saldo.first != 0)
            pun = true;
        else if (saldo.second > saldo.first)
            cli = QStringLiteral("ERRONEO"); // more units out than in
        NuevoRegistroVacio(eti);
        eti.setValue("EtiUsu", usuario);
        eti.setValue("EtiPro", QStringLiteral("MATRIC"));
        eti.setValue("EtiAlm", f.alm);
        eti.setValue("EtiRef", f.ref);
        eti.setValue("EtiPre", 0);
        eti.setValue("EtiCli", cli);
        eti.setValue("EtiCanE", entrada ? f.can : 0.0);
        eti.setValue("EtiCanS", entrada ? 0.0 : f.can);
        eti.setValue("EtiProv", QString());
        eti.setValue("EtiMat", f.mat);
        eti.setValue("EtiMemo", f.mat);
        // An invalid date is stored as Null.
        eti.setValue("EtiFec1", f.fec1.isValid() ? QVariant(f.fec1) : QVariant());
        eti.setValue("EtiFec2", f.fec2.isValid() ? QVariant(f.fec2) : QVariant());
        eti.setValue("EtiPun", pun);
        eti.update();
    }
    // Not a count: -1 says that rows were written and 0, returned above, that there were none.
    return -1;
}

} // namespace engine
