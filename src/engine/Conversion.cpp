#include "engine/Conversion.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QVariantMap>

#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "db/Codigos.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/AltaPorOrdinal.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/ConsultaPreparada.h"
#include "engine/FicheroContable.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

const QString kSinFactura = QStringLiteral("      ");

// Stops a conversion: the transaction rolls back, the caller is told why.
struct Parada : std::runtime_error {
    Parada() : std::runtime_error("conversion stopped") {}
};

// Messages of a conversion, shown once it is over (a refusal rolls the work back first).
using Mensajes = QList<QPair<QString, int>>;

void muestra(const Mensajes& mensajes) {
    for (const auto& m : mensajes)
        Mensaje(m.first, m.second);
}

// A number typed in the window, as documents keep it.
QString numeroDocumento(const QString& n) {
    const QString t = n.trimmed();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? FormateaNumero(v) : n;
}

ContextoContable contexto(const DatosConversion& d) {
    ContextoContable c;
    c.programa = d.programa;
    c.conversionAPedido = d.aPedido();
    c.modoRiesgo = -1;
    return c;
}

bool esLineaDe(const dao::Recordset& h, const DatosConversion& d, const QString& clase) {
    return mismoCodigo(texto(h, "HisTip"), d.CabTip) && mismoCodigo(texto(h, "HisSer"), d.CabSer) &&
           mismoCodigo(texto(h, "HisDef"), clase) && mismoCodigo(texto(h, "HisDoc2"), d.CabNum) &&
           mismoCodigo(texto(h, "HisPer"), d.CabPer) && texto(h, "HisLin") == d.lineaOrigen();
}

// The same test on a line already read (`documento` its HisDoc2).
bool esLineaDe(const LineaHisto& l, const QString& documento, const DatosConversion& d,
               const QString& clase, const QString& linea) {
    return mismoCodigo(l.HisTip, d.CabTip) && mismoCodigo(l.HisSer, d.CabSer) &&
           mismoCodigo(l.HisDef, clase) && mismoCodigo(documento, d.CabNum) &&
           mismoCodigo(l.HisPer, d.CabPer) && l.HisLin == linea;
}

struct LineaOrigen {
    qint64 id = 0;
    bool articulo = false;
    bool enFichero = false; // an article on file under the line's code (HisRef)
    QString almacen, referencia;
    double cantidad = 0;
    LineaHisto linea; // the line's fields the postings read, as the query gave them
};

// A query of the company database kept open and run again with new parameters: its statement
// is prepared once while the company database stays the same, and only the columns it names
// are read. The rows are those of the last run; no caller keeps one run while starting another
// of the same text (a map: a statement added later leaves the others where they are).
// Every caller names its query by a literal (QStringLiteral): a literal's text lives as long
// as the program, so its address finds the query again without comparing the texts.
dao::Recordset& consulta(const QString& sql, const QVariantList& parametros) {
    static std::map<QString, ConsultaPreparada> abiertas;
    static QHash<QPair<const QChar*, qsizetype>, ConsultaPreparada*> porLiteral;
    const bool literal = !sql.isEmpty() && !sql.data_ptr().isMutable();
    const QPair<const QChar*, qsizetype> direccion{sql.constData(), sql.size()};
    ConsultaPreparada* c = literal ? porLiteral.value(direccion) : nullptr;
    if (!c) {
        auto it = abiertas.find(sql);
        if (it == abiertas.end()) it = abiertas.emplace(sql, ConsultaPreparada(sql)).first;
        c = &it->second;
        if (literal) porLiteral.insert(direccion, c);
    }
    return c->corre(parametros);
}

// The lines of the source document, in key order (by the document's key, then date and
// line), up to the first row that is not a line of the source kind. Only the columns the
// conversion and the postings need are read: a whole conversion takes each line from here,
// inside its transaction, and does not read it again before rewriting it. With each line
// comes whether an article is on file under its code (as a seek of ArtCod by that code would
// find it), so that the conversion asks no statement per line for it.
QList<LineaOrigen> lineasOrigen(const DatosConversion& d) {
    QList<LineaOrigen> ids;
    ids.reserve(16);
    // The document's key (side, class, series, party, number) is the one asked for: the lines
    // found hold it as the key's order compares it, and it is not read back. The other fields
    // come by their places in the statement's list.
    dao::Recordset& q = consulta(
        QStringLiteral("SELECT IdHis, HisEst, HisLin, HisTLin, HisTMov, HisPer2, HisZon, HisFam, "
                       "HisAlm, HisRef, HisMat, HisFec, HisCan, HisPre, HisDto, HisImp, HisIva, "
                       "HisMed, "
                       "EXISTS (SELECT 1 FROM Articulo a WHERE a.ArtCod = Histo.HisRef) AS EnFichero "
                       "FROM Histo WHERE "
                       "HisTip = ? AND HisDef = ? AND HisSer = ? AND HisPer = ? AND HisDoc2 = ? "
                       "ORDER BY HisFec, IdHis"),
        {d.CabTip, d.claseOrigen(), d.CabSer, d.CabPer, d.CabNum});
    const QString clase = d.claseOrigen();
    const QString linea = d.lineaOrigen();
    // The fields read each row's cells as the recordset moves: taken once for every line.
    std::vector<dao::Field> campos;
    campos.reserve(19);
    for (int i = 0; i < 19; ++i)
        campos.push_back(q.field(i));
    for (; !q.eof(); q.moveNext()) {
        const auto f = [&](int i) -> const dao::Field& { return campos[size_t(i)]; };
        LineaHisto l;
        l.IdHis = f(0).toLong();
        l.HisTip = d.CabTip;
        l.HisDef = clase;
        l.HisEst = f(1).toString();
        l.HisLin = f(2).toString();
        l.HisTLin = f(3).toString();
        l.HisTMov = f(4).toString();
        l.HisSer = d.CabSer;
        l.HisPer = d.CabPer;
        l.HisPer2 = f(5).toString();
        l.HisZon = f(6).toString();
        l.HisFam = f(7).toString();
        l.HisAlm = f(8).toString();
        l.HisRef = f(9).toString();
        l.HisMat = f(10).toString();
        l.HisFec = LineaHisto::fechaDe(f(11).value());
        l.HisCan = f(12).toDouble();
        l.HisPre = f(13).toDouble();
        l.HisDto = f(14).toDouble();
        l.HisImp = f(15).toDouble();
        l.HisIva = f(16).toDouble();
        l.HisMed = f(17).toDouble();
        // Lines of another origin kind under the same key end the document's lines.
        if (l.HisLin != linea) break;
        const bool enFichero = f(18).toLong() != 0;
        ids << LineaOrigen{l.IdHis, l.esArticulo(), enFichero, l.HisAlm, l.HisRef, l.HisCan, l};
    }
    return ids;
}

// Whether the source document still has a line: its first line in key order, if any.
bool quedanLineasOrigen(dao::Recordset& h, const DatosConversion& d) {
    h.setIndex(QStringLiteral("HisAlbKey"));
    h.seek(dao::SeekOp::GreaterEqual, {d.CabTip, d.claseOrigen(), d.CabSer, d.CabPer, d.CabNum});
    return !h.noMatch() && !h.eof() && esLineaDe(h, d, d.claseOrigen());
}

// A new row of `rs` (left on it) from its fields' values, as db::AnadeFila adds one, through
// the call's own `alta`: each call names the same fields in the same order, found by position
// once instead of through a map built per row.
// With `linea`, a Histo row: the line as it is written, read from the new row's buffer (its
// values as the table takes them) and given the new IdHis, so that it is not read back.
dao::Bookmark anadeFila(std::unique_ptr<AltaPorOrdinal>& alta, dao::Recordset& rs,
                        std::initializer_list<std::pair<const char*, QVariant>> campos,
                        LineaHisto* linea = nullptr) {
    if (!alta) {
        QStringList nombres;
        for (const auto& c : campos)
            nombres << QString::fromLatin1(c.first);
        alta = std::make_unique<AltaPorOrdinal>(nombres);
    }
    alta->empieza(rs);
    int i = 0;
    for (const auto& c : campos)
        alta->pon(i++, c.second);
    if (linea) *linea = LineaHisto::desdeHisto(rs);
    const dao::Bookmark nueva = alta->graba();
    if (linea) linea->IdHis = nueva.id;
    return nueva;
}

// Private views of tables of the company database, so that the shared recordsets keep their
// positions; opened on first use and kept, like the shared ones, while the company database
// stays the same (opening a table view costs more than a line's seek). Every use positions the
// view first, and no edit outlives the routine that made it.
QHash<QString, dao::Recordset>& vistas() {
    static QHash<QString, dao::Recordset> v;
    return v;
}

struct UsoVistas {
    UsoVistas() { ++profundidad(); }
    ~UsoVistas() {
        if (--profundidad() != 0) return;
        // An edit left by a routine that stopped goes with it (and its row lock).
        for (dao::Recordset& v : vistas()) {
            try {
                if (v.isOpen() && v.editMode() != dao::EditMode::None) v.cancelUpdate();
            } catch (...) {
            }
        }
    }
    static int& profundidad() {
        static int p = 0;
        return p;
    }
};

// `nombre` names the view; `tabla` (the name when empty) the table it shows, so that one table
// can have two views that do not move each other.
dao::Recordset& vistaPrivada(const QString& nombre, const QString& tabla = {}) {
    dao::Recordset& v = vistas()[nombre];
    const dao::Database& base = baseEmpresa();
    if (!v.isOpen() || v.database().impl() != base.impl())
        v = base.openTable(tabla.isEmpty() ? nombre : tabla);
    return v;
}

// A document's total as its stored lines give it: the sum of their amounts, rounded. Headers
// written by a conversion take it from here, never from a figure a window (or an earlier
// read) carried, so that two workstations converting one document cannot overwrite each
// other's total.
double totalDeLineas(const QString& tip, const QString& clase, const QString& serie,
                     const QString& persona, const QString& num) {
    // Only the amounts are read, by the document's key whatever the lines' dates.
    dao::Recordset& q = consulta(
        QStringLiteral("SELECT HisImp FROM Histo WHERE HisTip = ? AND HisDef = ? AND HisSer = ? "
                       "AND HisPer = ? AND HisDoc2 = ?"),
        {tip, clase, serie, persona, num});
    double total = 0;
    for (; !q.eof(); q.moveNext())
        total += numero(q, 0);
    return Redondea(total, RedondeoImporte);
}

// Whether the stored source line is still the one the window read: a line of the source
// document (not rewritten as a target line by a whole conversion elsewhere) with the
// quantity, price, discount and amount the window showed.
// `l` is the stored line as read from `h` inside the transaction, `documento` its HisDoc2.
bool sigueSiendoLaLeida(const LineaHisto& l, const QString& documento, const DatosConversion& d) {
    if (!esLineaDe(l, documento, d, d.claseOrigen(), d.lineaOrigen())) return false;
    const LineaHisto& leida = d.lineaLeida;
    if (leida.IdHis == 0 || leida.IdHis != l.IdHis) return true;
    return l.HisTLin == leida.HisTLin && mismoCodigo(l.HisAlm, leida.HisAlm) &&
           mismoCodigo(l.HisRef, leida.HisRef) && l.HisCan == leida.HisCan &&
           l.HisPre == leida.HisPre && l.HisDto == leida.HisDto && l.HisImp == leida.HisImp;
}

// The line the window read has been converted or changed by another workstation.
struct LineaCambiada {};

// Stands the Histo view on the line `id`, false when the line is gone. A line's IdHis is its
// counter, which the table keeps as the row id: the row is read by that id (the columns read
// from the view before) without a seek on the IdHisKey index.
bool buscaLinea(dao::Recordset& h, qint64 id) {
    if (id <= 0) return false;
    try {
        h.setBookmark(dao::Bookmark::of(id));
    } catch (const dao::DaoError& e) {
        if (e.number() == dao::err::RecordDeleted) return false;
        throw;
    }
    return true;
}

// The accumulator kinds as texts, made once (each line's postings name them).
const QString& tipoAcumulado(const char* tipo) {
    static const QString proveedor = QLatin1String(db::AcuProveedor),
                         cliente = QLatin1String(db::AcuCliente),
                         zona = QLatin1String(db::AcuZona),
                         familia = QLatin1String(db::AcuFamilia);
    if (tipo == db::AcuProveedor) return proveedor;
    if (tipo == db::AcuCliente) return cliente;
    if (tipo == db::AcuZona) return zona;
    return familia;
}

const QString& tipoPersona(const DatosConversion& d) {
    return tipoAcumulado(d.proveedor() ? db::AcuProveedor : db::AcuCliente);
}

QString movimientoDestino(const DatosConversion& d) {
    if (d.proveedor()) return QStringLiteral("EP");
    return d.aPedido() ? QStringLiteral("PC") : QStringLiteral("SF");
}

// Posts a line of the target (the line as it is stored now) in month `mes`.
void contabilizaDestino(const LineaHisto& l, int mes, const ContextoContable& ctx,
                        const DatosConversion& d) {
    const double coste = l.HisMed * l.HisCan;
    ActualizaAlmacen(l, 1, -1, mes, l.HisCan, l.HisPre, l.HisImp, ctx);
    ActualizaPersona(tipoPersona(d), l, 1, mes, l.HisImp, coste, 0, ctx);
    ActualizaSerie(l, l.HisSer, 1, mes, l.HisImp, coste, ctx);
    if (!l.HisZon.isEmpty())
        ActualizaZonaFamilia(tipoAcumulado(db::AcuZona), l, l.HisZon, 1, mes, l.HisImp, coste, ctx);
    if (!l.HisFam.isEmpty())
        ActualizaZonaFamilia(tipoAcumulado(db::AcuFamilia), l, l.HisFam, 1, mes, l.HisImp, coste,
                             ctx);
    if (l.esArticulo() && !l.HisMat.isEmpty())
        PunteaMatricula(l.HisAlm, l.HisRef, l.HisMat, 1, l.IdHis);
}

// The supplier's reference of the article keeps the last receipt: units, gross price,
// discount and the net price.
void ActualizaReferenciaProveedor(const LineaHisto& l) {
    dao::Recordset& ref = vistaPrivada(QStringLiteral("RefPro"));
    if (!buscaIgual(ref, "RefArtKey", {l.HisRef, l.HisPer})) return;
    EdicionBloqueada edicion(ref);
    ref.setValue("RefUni", l.HisCan);
    ref.setValue("RefPreB", l.HisPre);
    ref.setValue("RefPre", l.HisPre - l.HisDto * l.HisPre / 100);
    ref.setValue("RefDto", l.HisDto);
    edicion.actualiza();
}

} // namespace

bool DatosConversion::aPedido() const {
    return comoPedido && esCodigo(programa, {"PACTPRE", "PACTFOR"});
}

QString DatosConversion::claseOrigen() const {
    if (programa == QLatin1String("PACTPRE")) return QStringLiteral("N");
    if (programa == QLatin1String("PACTFOR")) return QStringLiteral("E");
    return QStringLiteral("P");
}

QString DatosConversion::lineaOrigen() const {
    if (programa == QLatin1String("PACTPRO")) return QStringLiteral("PPR");
    if (programa == QLatin1String("PACTPRE")) return QStringLiteral("PRE");
    if (programa == QLatin1String("PACTFOR")) return QStringLiteral("PRO");
    return QStringLiteral("PCL");
}

QString DatosConversion::claseDestino() const {
    return aPedido() ? QStringLiteral("P") : QStringLiteral("A");
}

// ------------------------------------------------------------------------- target number

namespace {

// NumeroDocumentoDestino; `libre` tells whether no header of the target kind holds the number
// returned (the typed one, found nowhere), so that the target header is added without looking
// for it again in the same transaction.
QString numeroDestino(const DatosConversion& d, bool& libre) {
    libre = false;
    const UsoVistas uso;
    const QString tecleado = numeroDocumento(d.Albaran);
    const QString clase = d.claseDestino();
    // The header holding the number, by the CabNumKey key (unique), and the source its first
    // line in key order came from (null without lines), in one query: a taken number is ours
    // when that document continues this same source. Only the column asked is read.
    const dao::Recordset& tomado = consulta(
        QStringLiteral("SELECT (SELECT h.HisDoc1 FROM Histo h WHERE h.HisTip = c.CabTip AND "
                       "h.HisDef = ? AND h.HisSer = c.CabSer AND h.HisPer = c.CabPer AND "
                       "h.HisDoc2 = ? ORDER BY h.HisFec, h.IdHis LIMIT 1) AS Origen "
                       "FROM Cabece c WHERE c.CabTip = ? AND c.CabDef = ? AND c.CabSer = ? AND "
                       "c.CabNum = ?"),
        {clase, tecleado, d.CabTip, clase, d.CabSer, tecleado});
    if (tomado.eof()) {
        libre = true;
        return tecleado;
    }
    const QVariant origen = tomado.value(0);
    if (!origen.isNull() && mismoCodigo(origen.toString(), d.CabNum)) return tecleado;
    dao::Recordset& cab = vistaPrivada(QStringLiteral("Cabece"));
    cab.setIndex(QStringLiteral("CabNumKey"));
    cab.seek(dao::SeekOp::LessEqual, {d.CabTip, clase, d.CabSer, QStringLiteral("zzzzzz")});
    return FormateaNumero(ValorNumero(texto(cab, "CabNum")) + 1);
}

} // namespace

QString NumeroDocumentoDestino(const DatosConversion& d) {
    bool libre = false;
    return numeroDestino(d, libre);
}

// ------------------------------------------------------------------------- stock check

namespace {
bool faltaStock(DatosConversion& d, const QList<LineaOrigen>& lineas, Mensajes& mensajes,
                bool* completo = nullptr);
}

bool CompruebaStockConversion(DatosConversion& d) {
    const UsoVistas uso;
    Mensajes mensajes;
    const bool falta = faltaStock(d, lineasOrigen(d), mensajes);
    muestra(mensajes);
    return falta;
}

namespace {
// `completo` tells whether every warehouse row of the lines was found.
bool faltaStock(DatosConversion& d, const QList<LineaOrigen>& lineas, Mensajes& mensajes,
                bool* completo) {
    if (completo) *completo = false;
    if (d.aPedido()) return false;
    // The lines of one warehouse article are added up: each line alone may fit while all
    // of them together do not.
    QList<QPair<QString, QString>> orden;
    QHash<QPair<QString, QString>, double> cantidades;
    for (const LineaOrigen& l : lineas) {
        if (!l.articulo) continue;
        const QPair<QString, QString> clave{l.almacen.trimmed().toUpper(),
                                            l.referencia.trimmed().toUpper()};
        if (!cantidades.contains(clave)) orden << clave;
        cantidades[clave] += l.cantidad;
    }
    dao::Recordset& alm = tabla(db::sesion().rsAlmacen, "Almacen");
    // A conversion holding its posted rows in memory reads them there (the postings then find
    // them without a seek).
    AcumuladosEnMemoria* filas = AcumuladosEnMemoria::activo();
    const auto corta = [&](const auto& fila, const QPair<QString, QString>& clave) {
        if (texto(fila, "AlmSer") == QLatin1String("S") || !marca(fila, "AlmCon")) return false;
        if (!(numero(fila, "AlmSAct") - cantidades.value(clave) < 0)) return false;
        mensajes.append({QStringLiteral("No hay stock suficiente de Almacén: ") +
                             texto(fila, "AlmCod") + QStringLiteral(" Referencia: ") +
                             texto(fila, "AlmArt"),
                         Estilo::Informacion});
        return true;
    };
    for (const auto& clave : orden) {
        const FilaMemoria* f = filas ? filas->fila(alm, "AlmCodKey", {clave.first, clave.second})
                                     : nullptr;
        if (filas ? !f : !buscaIgual(alm, "AlmCodKey", {clave.first, clave.second})) {
            mensajes.append({QStringLiteral("No existe la referencia en el almacén. Pase una "
                                            "Recuperación de Datos. Pulse una tecla. "),
                             Estilo::Critico});
            return false;
        }
        if (f ? corta(*f, clave) : corta(alm, clave)) return true;
    }
    if (completo) *completo = true;
    return false;
}
} // namespace

// ------------------------------------------------------------------------- target header

namespace {

// GrabaCabeceraDestino. With `nueva` the caller has found, in this same transaction, that no
// header of the target kind holds the number: the header is added without a seek, and the
// recordset is not positioned on it (the caller's work is over once it is written).
void grabaCabeceraDestino(DatosConversion& d, double bultos, bool nueva) {
    const QString clase = d.claseDestino();
    const QString numero = numeroDocumento(d.Albaran);
    const UsoVistas uso;
    const double total = totalDeLineas(d.CabTip, clase, d.CabSer, d.CabPer, numero);
    dao::Recordset& cab = tabla(db::sesion().rsCabece, "Cabece");
    if (!nueva && buscaIgual(cab, "CabCodNumKey", {d.CabTip, clase, d.CabSer, d.CabPer, numero})) {
        EdicionBloqueada edicion(cab);
        cab.setValue("CabTot", total);
        suma(cab, "CabBul", bultos);
        cab.setValue("CabISP", QString());
        edicion.actualiza();
        return;
    }
    const bool prov = d.proveedor();
    static std::unique_ptr<AltaPorOrdinal> alta;
    const dao::Bookmark nuevaFila = anadeFila(
        alta, cab, {{"CabTip", d.CabTip},
              {"CabEst", clase},
              {"CabDef", clase},
              {"CabFac", kSinFactura},
              {"CabPer", d.CabPer},
              {"CabSer", d.CabSer},
              {"CabNum", numero},
              {"CabFec", d.fecha},
              {"CabPre", d.fecha},
              {"CabSPed", d.CabSPed},
              {"CabTex", d.CabTex},
              {"CabCon", d.CabCon},
              {"CabAge", prov ? QString() : d.CabAge},
              {"CabTar", prov ? QString() : d.CabTar},
              {"CabPag", prov ? QString() : d.CabPag},
              {"CabDEsp", d.CabDEsp},
              {"CabDto2", d.CabDto2},
              {"CabPor", Redondea(d.CabPor, RedondeoImporte)},
              {"CabGas", Redondea(d.CabGas, RedondeoImporte)},
              {"CabKil", d.CabKil},
              {"CabEnt", prov ? 0.0 : Redondea(d.CabEnt, RedondeoImporte)},
              {"CabEnv", d.CabEnv},
              {"CabFis", d.CabFis},
              {"CabTot", total},
              {"CabBul", bultos},
              {"CabISP", QString()},
              {"CabBlo", false}});
    if (!nueva) cab.setBookmark(nuevaFila);
    ActualizaContadorSerie(d.programa, d.CabSer, QString(), numero, d.aPedido());
}

} // namespace

void GrabaCabeceraDestino(DatosConversion& d, double bultos) {
    grabaCabeceraDestino(d, bultos, false);
}

// ------------------------------------------------------------------------- whole document

bool ActualizaDocumentoCompleto(DatosConversion& d) {
    if (!esCodigo(d.programa, {"PACTCLI", "PBLOQUE", "PACTPRE", "PACTFOR", "PACTPRO"}) ||
        !d.fecha.isValid())
        return false;
    const ContextoContable ctx = contexto(d);
    const UsoVistas uso;
    const QString albaranPrevio = d.Albaran;
    bool convertido = false;
    bool estadoMostrado = false;
    Mensajes mensajes;
    // The status notices of the stock check and of the line work go once the conversion is
    // over, whichever way it ends.
    struct LimpiaEstado {
        bool& mostrado;
        ~LimpiaEstado() {
            if (mostrado) MensajeEstado(0);
        }
    } limpiaEstado{estadoMostrado};
    try {
        const bool hecho = ContabilizaConFicheros([&] {
            mensajes.clear();
            d.Albaran = albaranPrevio;
            convertido = false;
            dao::Recordset& cabecera = tabla(db::sesion().rsCabece, "Cabece");
            if (!buscaIgual(cabecera, "CabCodNumKey",
                            {d.CabTip, d.claseOrigen(), d.CabSer, d.CabPer, d.CabNum}))
                throw Parada();
            const qint64 idOrigen = cabecera["IdCab"].toLong();
            const QVariant fechaOrigen = cabecera["CabFec"].value();
            const int mesOrigen = fechaOrigen.toDate().isValid() ? fechaOrigen.toDate().month()
                                                                  : d.fecha.month();
            const double bultosOrigen = numero(cabecera, "CabBul");

            dao::Recordset& h = vistaPrivada(QStringLiteral("Histo"));
            QList<LineaOrigen> lineas = lineasOrigen(d);
            // A source without lines (they may have gone line by line from another
            // workstation): no empty target is made.
            if (lineas.isEmpty()) {
                cabecera.remove();
                return; // nothing to convert: false, the empty source header gone
            }
            // The document's transaction holds what it writes until it ends (no other
            // workstation writes meanwhile): the rows the lines post into are read once, take
            // every line's take-back and posting in memory and are written once, below, still
            // inside the transaction. A row another workstation holds stops the writing as it
            // would stop a posting, and the conversion starts again.
            std::optional<AcumuladosEnMemoria> enMemoria;
            if (!AcumuladosEnMemoria::activo()) enMemoria.emplace();
            AcumuladosEnMemoria* filas = AcumuladosEnMemoria::activo();
            // A supplier's lines find their warehouse rows one by one, in the lines' order: the
            // row a line has posted is written when the next line's row is sought, while the
            // recordset still stands on it (a row found again later is written again at the
            // end).
            if (d.proveedor() && enMemoria)
                filas->escribeAlDejar(tabla(db::sesion().rsAlmacen, "Almacen"));
            bool almacenesVistos = false;
            if (!d.proveedor() && !d.aPedido()) {
                MensajeEstado(8);
                estadoMostrado = true;
                if (faltaStock(d, lineas, mensajes, &almacenesVistos)) {
                    mensajes.append({QStringLiteral(
                                         "En alguna de las referencias no hay stock suficiente "
                                         "para actualizar el documento. Actualize manualmente. "
                                         "Pulse una tecla. "),
                                     Estilo::Critico});
                    throw Parada();
                }
            }
            // One target number for the whole document (and whether its header is still to
            // be made).
            bool destinoLibre = false;
            d.Albaran = numeroDestino(d, destinoLibre);
            if (ValorNumero(d.Albaran) > kNumeroMaximo) {
                mensajes.append({QStringLiteral("No quedan números de documento en la serie ") +
                                     d.CabSer + QStringLiteral(". No se ha actualizado nada."),
                                 Estilo::Critico});
                throw Parada();
            }
            MensajeEstado(9);
            estadoMostrado = true;
            Pitido();
            const int mesDestino = d.fecha.month();
            h.setIndex(QStringLiteral("IdHisKey"));
            // The fields each rewrite writes (and reads back), by position, and the values
            // every line of the document takes alike.
            const auto columna = [&](const char* nombre) {
                const int i = h.fieldIndex(nombre);
                return i < 0 ? h.field(nombre).ordinalPosition() : i; // 3265 when missing
            };
            const int cFec = columna("HisFec"), cTMov = columna("HisTMov"),
                      cDoc1 = columna("HisDoc1"), cTex = columna("HisTex"),
                      cEst = columna("HisEst"), cDef = columna("HisDef"),
                      cLin = columna("HisLin"), cDoc3 = columna("HisDoc3"),
                      cMed = columna("HisMed"), cAct = columna("HisAct"),
                      cDoc2 = columna("HisDoc2");
            const QString claseDestino = d.claseDestino();
            const QString textoLinea =
                claseDestino == QLatin1String("P") ? QStringLiteral("PCL") : QStringLiteral("ALB");
            const QString codigoMovimiento = movimientoDestino(d);
            const QVariant vFecha(d.fecha), vMovimiento(codigoMovimiento), vOrigen(d.CabNum),
                vTexto(d.CabCon), vClase(claseDestino), vLinea(textoLinea),
                vSinFactura(kSinFactura), vDestino(d.Albaran);
            int aPreM = -1, aSAct = -1; // the warehouse row's average cost and stock
            // Whether the take-back posts the customer (see below).
            const bool riesgoCliente = esCodigo(d.programa, {"PACTCLI", "PBLOQUE"});
            for (LineaOrigen& lo : lineas) {
                const qint64 id = lo.id;
                // The view stands on the line for its rewrite; its fields are those the
                // query read (in this same transaction).
                if (!buscaLinea(h, id)) continue;
                const LineaHisto& antes = lo.linea;
                if (antes.esArticulo()) {
                    // Only whether the article is still on file, read with the line.
                    if (!lo.enFichero) {
                        mensajes.append({QStringLiteral(
                                             "No existe alguna referencia de este documento. Pase "
                                             "una Recuperación de Datos. Pulse una tecla. "),
                                         Estilo::Critico});
                        throw Parada();
                    }
                    // The stock check has found every warehouse row already.
                    if (!almacenesVistos &&
                        !filas->fila(tabla(db::sesion().rsAlmacen, "Almacen"), "AlmCodKey",
                                     antes.HisAlm, antes.HisRef)) {
                        mensajes.append({QStringLiteral(
                                             "No existe alguna referencia en el almacén de este "
                                             "documento. Pase una Recuperación de Datos. Pulse "
                                             "una tecla. "),
                                         Estilo::Critico});
                        throw Parada();
                    }
                }
                // Taken back as a line of the source kind.
                ActualizaAlmacen(antes, -1, 1, mesOrigen, antes.HisCan, antes.HisPre, 0, ctx);
                // Only a customer order posted the customer (its risk): a supplier holds no
                // purchases for an order, and a quote or proforma posted nothing there.
                if (riesgoCliente)
                    ActualizaPersona(tipoPersona(d), antes, -1, mesOrigen, antes.HisImp, 0, 0, ctx);
                if (antes.esArticulo() && !antes.HisMat.isEmpty())
                    PunteaMatricula(antes.HisAlm, antes.HisRef, antes.HisMat, -1, id);
                // Rewritten as a line of the target.
                double medio = 0, stock = 0;
                if (antes.esArticulo()) {
                    // The warehouse row as the take-back has left it.
                    dao::Recordset& alm = tabla(db::sesion().rsAlmacen, "Almacen");
                    const FilaMemoria* f =
                        filas->fila(alm, "AlmCodKey", antes.HisAlm, antes.HisRef);
                    if (!f) throw Parada();
                    if (aPreM < 0) {
                        aPreM = alm.fieldIndex("AlmPreM");
                        aSAct = alm.fieldIndex("AlmSAct");
                    }
                    medio = numero(*f, aPreM);
                    stock = numero(*f, aSAct);
                }
                // The view still stands on the line unless the serial marks rewrote it.
                if (!antes.HisMat.isEmpty() && !buscaLinea(h, id)) throw Parada();
                {
                    EdicionBloqueada edicion(h);
                    h.setValue(cFec, vFecha);
                    h.setValue(cTMov, vMovimiento);
                    h.setValue(cDoc1, vOrigen);
                    if (d.programa != QLatin1String("PBLOQUE")) h.setValue(cTex, vTexto);
                    h.setValue(cEst, vClase);
                    h.setValue(cDef, vClase);
                    h.setValue(cLin, vLinea);
                    h.setValue(cDoc3, vSinFactura);
                    h.setValue(cMed, medio);
                    h.setValue(cAct, stock);
                    h.setValue(cDoc2, vDestino);
                    edicion.actualiza();
                }
                // The line as stored now: the texts and the date the rewrite changed take the
                // values it wrote (the update stores them as given or fails), the cost is read
                // back, the others are those read before it. The view's seeks read only the
                // columns read from it: the cost alone, not the whole line.
                // (The line read is done with: it becomes the line as stored.)
                LineaHisto& recibida = lo.linea;
                recibida.HisDef = claseDestino;
                recibida.HisEst = claseDestino;
                recibida.HisLin = textoLinea;
                recibida.HisTMov = codigoMovimiento;
                recibida.HisFec = d.fecha;
                recibida.HisMed = numero(h, cMed);
                contabilizaDestino(recibida, mesDestino, ctx, d);
            }
            if (enMemoria) {
                enMemoria->escribe();
                enMemoria.reset();
            }
            // The source header goes, first, while the header recordset still stands on it
            // (the lines' postings leave it there: it is not sought again); then the target
            // header with the source's packages and the total of the lines it now holds (the
            // source's total whenever that total matches its lines).
            dao::Recordset& origen = tabla(db::sesion().rsCabece, "Cabece");
            if (origen.hasCurrent() && origen.editMode() == dao::EditMode::None &&
                origen.bookmark().id == idOrigen)
                origen.remove();
            else if (buscaIgual(origen, "IdCabKey", {idOrigen}))
                origen.remove();
            grabaCabeceraDestino(d, bultosOrigen, destinoLibre);
            convertido = true;
        });
        if (hecho && convertido) {
            muestra(mensajes);
            return true;
        }
    } catch (const Parada&) {
    }
    muestra(mensajes);
    // Nothing was converted: the window keeps the number it proposed.
    d.Albaran = albaranPrevio;
    return false;
}

// ------------------------------------------------------------------------- line commits

namespace {

// What a target line takes from its article, when the caller has read it already.
struct ArticuloDestino {
    QString familia, tipoIva;
};

// With `escrita`, the new line is handed back there and the Histo recordset is not moved to
// it; else the recordset is left on it.
qint64 grabaLineaDestino(DatosConversion& d, double cantidad, double precio, double descuento,
                         double comision, double importe, const ArticuloDestino* leido,
                         LineaHisto* escrita = nullptr);

} // namespace

qint64 GrabaLineaDestino(DatosConversion& d, double cantidad, double precio, double descuento,
                         double comision, double importe) {
    return grabaLineaDestino(d, cantidad, precio, descuento, comision, importe, nullptr);
}

namespace {

qint64 grabaLineaDestino(DatosConversion& d, double cantidad, double precio, double descuento,
                         double comision, double importe, const ArticuloDestino* leido,
                         LineaHisto* escrita) {
    d.Albaran = NumeroDocumentoDestino(d);
    if (ValorNumero(d.Albaran) > kNumeroMaximo)
        throw Rechazo(QStringLiteral("No quedan números de documento en la serie ") + d.CabSer +
                      QStringLiteral(". No se ha actualizado nada."));
    const QString clase = d.claseDestino();
    const bool articulo = d.HisTLin == QLatin1String("1");
    QString familia, regimen, zona;
    double medio = 0, stock = 0, iva = 0, recargo = 0;
    QString tipoIva = d.HisTLin == QLatin1String("2") ? d.EmpIvaLM : QString();
    AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo();
    if (articulo) {
        if (leido) {
            familia = leido->familia;
            tipoIva = leido->tipoIva;
        } else {
            dao::Recordset& art = tabla(db::sesion().rsArticulo, "Articulo");
            if (buscaIgual(art, "ArtCodKey", {d.HisRef})) {
                familia = texto(art, "ArtFam");
                tipoIva = texto(art, "ArtIva");
            }
        }
        dao::Recordset& alm = tabla(db::sesion().rsAlmacen, "Almacen");
        // The stock row as the postings so far have left it (in memory while they are held).
        if (m) {
            if (const FilaMemoria* f = m->fila(alm, "AlmCodKey", {d.HisAlm, d.HisRef})) {
                medio = numero(*f, "AlmPreM");
                stock = numero(*f, "AlmSAct");
            }
        } else if (buscaIgual(alm, "AlmCodKey", {d.HisAlm, d.HisRef})) {
            medio = numero(alm, "AlmPreM");
            stock = numero(alm, "AlmSAct");
        }
    }
    // The party's regime and zone (postings leave both alone): from its row in memory when
    // the commit holds it there, else sought.
    const bool prov = d.proveedor();
    dao::Recordset& persona =
        prov ? tabla(db::sesion().rsProve, "Prove") : tabla(db::sesion().rsClientes, "Clientes");
    const char* const indice = prov ? "ProCodKey" : "CliCodKey";
    const char* const campoIva = prov ? "ProIva" : "CliIva";
    const char* const campoZona = prov ? "ProZon" : "CliZon";
    if (m) {
        if (const FilaMemoria* f = m->fila(persona, indice, {d.CabPer})) {
            regimen = texto(*f, campoIva);
            zona = texto(*f, campoZona);
        }
    } else if (buscaIgual(persona, indice, {d.CabPer})) {
        regimen = texto(persona, campoIva);
        zona = texto(persona, campoZona);
    }
    if (!tipoIva.isEmpty() && regimen != QLatin1String("E")) {
        dao::Recordset& tipos = tabla(db::sesion().rsIva, "Iva");
        if (buscaIgual(tipos, "IvaCodKey", {tipoIva})) {
            iva = numero(tipos, "IvaPor");
            if (regimen == QLatin1String("R")) recargo = numero(tipos, "IvaRec");
        }
    }
    dao::Recordset& h = tabla(db::sesion().rsHisto, "Histo");
    static std::unique_ptr<AltaPorOrdinal> alta;
    const dao::Bookmark nueva = anadeFila(
        alta, h, {{"HisTLin", d.HisTLin},
            {"HisAlm", d.HisAlm},
            {"HisRef", d.HisRef},
            {"HisDes", d.HisDes},
            {"HisMat", d.HisMat},
            {"HisFec2", d.HisFec2.isValid() ? QVariant(d.HisFec2) : QVariant()},
            {"HisTip", d.CabTip},
            {"HisEst", clase},
            {"HisDef", clase},
            {"HisLin",
             clase == QLatin1String("P") ? QStringLiteral("PCL") : QStringLiteral("ALB")},
            {"HisFec", d.fecha},
            {"HisTMov", movimientoDestino(d)},
            {"HisTex", d.CabCon},
            {"HisPer", d.CabPer},
            {"HisDoc1", d.CabNum},
            {"HisDoc2", d.Albaran},
            {"HisDoc3", kSinFactura},
            {"HisSer", d.CabSer},
            {"HisFam", familia},
            {"HisMed", medio},
            {"HisAct", stock},
            {"HisAge", d.proveedor() ? QString() : d.CabAge},
            {"HisZon", zona},
            {"HisCan", cantidad},
            {"HisPre", precio},
            {"HisDto", descuento},
            {"HisCom", d.proveedor() ? 0.0 : comision},
            {"HisImp", Redondea(importe, RedondeoImporte)},
            {"HisPer2", QString()},
            {"HisIva", iva},
            {"HisRec", recargo},
            {"HisPun", false}},
        escrita);
    if (escrita) return nueva.id;
    h.setBookmark(nueva);
    return h["IdHis"].toLong();
}

} // namespace

bool ActualizaLineaParcial(DatosConversion& d, qint64 idHis, double& cantidad, double& precio,
                           double& descuento, double& comision, double& importe) {
    if (!esCodigo(d.programa, {"PACTCLI", "PACTPRE", "PACTFOR", "PACTPRO"}) || !d.fecha.isValid())
        return false;
    const ContextoContable ctx = contexto(d);
    const UsoVistas uso;
    d.lineaCambiada = false;
    const DatosConversion previos = d;
    double c = cantidad, p = precio, ds = descuento, im = importe;
    bool convertido = false;
    try {
        const bool hecho = ContabilizaConFicheros([&] {
            d = previos;
            c = cantidad;
            p = precio;
            ds = descuento;
            im = importe;
            convertido = false;
            dao::Recordset& h = vistaPrivada(QStringLiteral("Histo"));
            if (!buscaLinea(h, idHis)) throw Parada();
            // Read again inside the transaction: the window's copy may be stale. The line is
            // read once; the check and the postings below take its fields from here.
            const LineaHisto origen = LineaHisto::desdeHisto(h);
            if (!sigueSiendoLaLeida(origen, texto(h, "HisDoc2"), d)) throw LineaCambiada{};
            // The line's take-back and posting meet on the same stock and party rows: as for
            // a whole document, they are held in memory and written once before the end.
            std::optional<AcumuladosEnMemoria> enMemoria;
            if (!AcumuladosEnMemoria::activo()) enMemoria.emplace();
            const int mesOrigen = d.CabFec.isValid() ? d.CabFec.month() : d.fecha.month();
            const int mesDestino = d.fecha.month();
            d.HisTLin = origen.HisTLin;
            double resto = 0, tomado = 0, importeParte = 0, importeDestino = 0;
            if (origen.esTexto()) {
                c = p = ds = im = 0;
            } else {
                // Never more than the line held is taken back from the source.
                tomado = std::min(c, origen.HisCan);
                resto = origen.HisCan - c;
                importeParte = ImporteLinea(tomado, origen.HisPre, origen.HisDto);
                importeDestino = ImporteLinea(c, p, ds);
            }
            // Packages per unit of the line's article (which must still exist).
            double porBulto = 0;
            ArticuloDestino articulo;
            if (origen.esArticulo()) {
                dao::Recordset& art = tabla(db::sesion().rsArticulo, "Articulo");
                if (!buscaIgual(art, "ArtCodKey", {origen.HisRef})) throw Parada();
                porBulto = numero(art, "ArtBul");
                articulo = {texto(art, "ArtFam"), texto(art, "ArtIva")};
            }
            ActualizaAlmacen(origen, -1, 1, mesOrigen, tomado, origen.HisPre, importeParte, ctx);
            if (esCodigo(d.programa, {"PACTPRO", "PACTCLI"}))
                ActualizaPersona(tipoPersona(d), origen, -1, mesOrigen, importeParte, 0, 0, ctx);
            if (origen.esArticulo() && !origen.HisMat.isEmpty())
                PunteaMatricula(origen.HisAlm, origen.HisRef, origen.HisMat, -1, idHis);
            const double bultosParte = std::nearbyint(c * porBulto);
            const double bultosTomados = std::nearbyint(tomado * porBulto);
            // The view still stands on the line unless the serial marks rewrote it.
            if (!origen.HisMat.isEmpty() && !buscaLinea(h, idHis)) throw Parada();
            LineaHisto queda;
            if (resto <= 0) {
                h.remove();
            } else {
                EdicionBloqueada edicion(h);
                h.setValue("HisCan", resto);
                h.setValue("HisImp", ImporteLinea(resto, origen.HisPre, origen.HisDto));
                edicion.actualiza();
                // The update leaves the view on the line. Its other fields are those read
                // above (in this transaction), unless the serial marks rewrote the line: then
                // it is read again whole.
                if (origen.HisMat.isEmpty()) {
                    queda = origen;
                    queda.HisCan = numero(h, "HisCan");
                    queda.HisImp = numero(h, "HisImp");
                } else {
                    queda = LineaHisto::desdeHisto(h);
                }
            }
            // The source header: the total of the lines it still holds, its packages less the
            // part's (both as stored, whatever the window showed); the window shows them. A
            // source whose last line has been converted goes with it.
            dao::Recordset& cab = tabla(db::sesion().rsCabece, "Cabece");
            if (buscaIgual(cab, "CabCodNumKey",
                           {d.CabTip, d.claseOrigen(), d.CabSer, d.CabPer, d.CabNum})) {
                // A line keeping a rest is itself a line the source still holds.
                if (resto <= 0 && !quedanLineasOrigen(h, d)) {
                    cab.remove();
                    d.CabTot = d.CabBul = 0;
                } else {
                    d.CabTot = totalDeLineas(d.CabTip, d.claseOrigen(), d.CabSer, d.CabPer,
                                             numeroDocumento(d.CabNum));
                    d.CabBul = numero(cab, "CabBul") - bultosTomados;
                    EdicionBloqueada edicion(cab);
                    cab.setValue("CabTot", d.CabTot);
                    cab.setValue("CabBul", d.CabBul);
                    edicion.actualiza();
                }
            }
            d.lineaLeida = queda;
            // The target line takes the article row read above when it names the same one.
            LineaHisto destino;
            grabaLineaDestino(d, c, p, ds, comision, origen.esTexto() ? 0 : importeDestino,
                              origen.esArticulo() && d.HisRef == origen.HisRef
                                  ? &articulo
                                  : nullptr,
                              &destino);
            GrabaCabeceraDestino(d, bultosParte);
            contabilizaDestino(destino, mesDestino, ctx, d);
            if (d.proveedor() && destino.esArticulo()) ActualizaReferenciaProveedor(destino);
            if (enMemoria) {
                enMemoria->escribe();
                enMemoria.reset();
            }
            im = origen.esTexto() ? 0 : importeDestino;
            convertido = true;
        });
        if (hecho && convertido) {
            cantidad = c;
            precio = p;
            descuento = ds;
            importe = im;
            return true;
        }
    } catch (const Parada&) {
    } catch (const LineaCambiada&) {
        d = previos;
        d.lineaCambiada = true;
        Mensaje(QStringLiteral("Este movimiento ha sido modificado por otro usuario"),
                Estilo::Exclamacion);
        return false;
    } catch (const Rechazo& e) {
        Mensaje(e.texto(), Estilo::Critico);
    }
    d = previos;
    return false;
}

} // namespace engine
