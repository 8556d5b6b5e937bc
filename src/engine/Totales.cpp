#include "engine/Totales.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/ClaveTexto.h"
#include "engine/ConsultaPreparada.h"
#include "engine/Vencimientos.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/db/Values.h"

namespace engine {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// Appends a key value as the comparisons of the keys take it: trimmed, in capitals.
void anadeClave(QString& clave, const QVariant& v) {
    if (v.typeId() != QMetaType::QString) {
        clave += v.toString().trimmed().toUpper();
        return;
    }
    engine::AnadeCodigoClave(clave, *static_cast<const QString*>(v.constData()));
}

// The key of a master row in the memory of a run: the index and the key values.
QString claveDeFila(const char* indice, const QVariantList& claves) {
    QString clave;
    clave.reserve(64);
    clave += QLatin1String(indice);
    for (const QVariant& v : claves) {
        clave += QChar(0x1f);
        anadeClave(clave, v);
    }
    return clave;
}

// The fields of one master row (series, payment terms, withholdings, tax codes, customers,
// warehouse rows), read once per run: a run holds the company database for writing against
// the other workstations, and the fields read here (VAT switch, names, rates, discounts,
// regimes, the VAT-included flag) are never written by a run of the engine, so a row read
// once in a run stays as read. Outside a run every call reads the row.
std::optional<QVariantList> fila(dao::Recordset& rs, const char* indice, const QVariantList& claves,
                                 std::initializer_list<const char*> campos) {
    // The last row asked through each index, by the very key values given: a run walks its
    // documents in customer order, so the same customer, series and terms come again and again.
    struct Ultima {
        const char* indice = nullptr;
        QVariantList claves;
        std::optional<QVariantList> fila;
    };
    struct Memoria {
        quint64 ejecucion = 0;
        QHash<QString, std::optional<QVariantList>> filas;
        std::array<Ultima, 8> ultimas;
        void limpia() {
            filas.clear();
            ultimas = {};
        }
    };
    static Memoria memoria;
    const bool enEjecucion = Contabilizacion::enCurso();
    QString clave;
    Ultima* ultima = nullptr;
    if (enEjecucion) {
        if (memoria.ejecucion != Contabilizacion::numero()) {
            memoria.limpia();
            memoria.ejecucion = Contabilizacion::numero();
            Contabilizacion::alTerminar([] { memoria.limpia(); });
        }
        for (Ultima& u : memoria.ultimas) {
            if (u.indice == indice) {
                if (u.claves == claves) return u.fila;
                ultima = &u;
                break;
            }
            if (!u.indice) {
                ultima = &u;
                break;
            }
        }
        clave = claveDeFila(indice, claves);
        const auto it = memoria.filas.constFind(clave);
        if (it != memoria.filas.constEnd()) {
            if (ultima) *ultima = {indice, claves, *it};
            return *it;
        }
    }
    std::optional<QVariantList> r;
    if (buscaIgual(rs, indice, claves)) {
        QVariantList v;
        for (const char* c : campos)
            v << rs[c].value();
        r = v;
    }
    if (enEjecucion) {
        memoria.filas.insert(clave, r);
        if (ultima) *ultima = {indice, claves, r};
    }
    return r;
}

dao::Recordset& tablaDeSeries() { return tabla(ses().rsSeries, "Series"); }
dao::Recordset& tablaDeClientes() { return tabla(ses().rsClientes, "Clientes"); }
dao::Recordset& tablaDePagos() { return tabla(ses().rsPagos, "Pagos"); }
dao::Recordset& tablaDeIva() { return tabla(ses().rsIva, "Iva"); }
dao::Recordset& tablaDeRete() { return tabla(ses().rsRete, "Rete"); }

// fila() for a master row of one key column, in front of it: inside a run the last row asked
// through each index is answered again by the very same code (the usual case: a run walks its
// documents in customer order) without the key list being built or the recordset touched.
// `rs` gives the recordset, asked only when the row is read.
template <typename Rs>
std::optional<QVariantList> filaPorCodigo(Rs rs, const char* indice, const QString& codigo,
                                          std::initializer_list<const char*> campos) {
    struct Ultima {
        const char* indice = nullptr;
        quint64 ejecucion = 0;
        QString codigo;
        std::optional<QVariantList> fila;
    };
    static std::array<Ultima, 8> ultimas;
    if (Contabilizacion::enCurso()) {
        const quint64 ejecucion = Contabilizacion::numero();
        for (Ultima& u : ultimas) {
            if (u.indice && u.indice != indice) continue;
            if (u.indice && u.ejecucion == ejecucion && u.codigo == codigo) return u.fila;
            u.fila = fila(rs(), indice, {codigo}, campos);
            u.indice = indice;
            u.ejecucion = ejecucion;
            u.codigo = codigo;
            return u.fila;
        }
    }
    return fila(rs(), indice, {codigo}, campos);
}

// Column positions of CabAux, the same in every company database: the rows of a print run
// are written by position rather than by name.
int columnaAux(dao::Recordset& aux, const QString& nombre) {
    static QHash<QString, int> columnas;
    auto it = columnas.constFind(nombre);
    if (it == columnas.constEnd()) it = columnas.insert(nombre, aux.fieldIndex(nombre));
    return *it;
}

bool esMarca(const QVariant& v) {
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed() == QLatin1String("1");
    return v.toDouble() != 0;
}

double redondea(double v) {
    return Redondea(v, RedondeoImporte);
}

QString formatoPorcentaje(double v) {
    return QString::number(v, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Whether the series charges VAT; `actual` when the series is not on file.
bool serieConIva(const QString& serie, bool actual) {
    const auto f = filaPorCodigo(tablaDeSeries, "SerCodKey", serie, {"SerIva"});
    if (!f) return actual;
    return f->at(0).toString().trimmed() == QLatin1String("1");
}

} // namespace

int ColumnaImpresion(dao::Recordset& aux, const char* campo) {
    static QHash<const char*, int> columnas;
    auto it = columnas.constFind(campo);
    if (it == columnas.constEnd())
        it = columnas.insert(campo, columnaAux(aux, QString::fromLatin1(campo)));
    return *it;
}

std::optional<ClienteTotales> LeeClienteTotales(const QString& cliente) {
    const auto f = filaPorCodigo(tablaDeClientes, "CliCodKey", cliente,
                                 {"CliDto3", "CliIva", "CliDia1", "CliDia2", "CliMes"});
    if (!f) return std::nullopt;
    ClienteTotales c;
    c.CliDto3 = f->at(0).toDouble();
    c.CliIva = f->at(1).toString();
    c.dias.dia1 = int(f->at(2).toDouble());
    c.dias.dia2 = int(f->at(3).toDouble());
    c.dias.mes = int(f->at(4).toDouble());
    return c;
}

namespace {

// The customer's payment days, as DiasPago::delCliente reads them.
DiasPago diasDelCliente(const QString& cliente) {
    if (cliente.trimmed().isEmpty()) return {};
    const auto c = LeeClienteTotales(cliente);
    return c ? c->dias : DiasPago{};
}

} // namespace

double ivaDelArticulo(const QString& articulo) {
    dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
    if (!buscaIgual(art, "ArtCodKey", {articulo}))
        throw Rechazo(QStringLiteral("Registro de Articulo ha sido suprimido por otro usuario"));
    dao::Recordset& iva = tabla(ses().rsIva, "Iva");
    if (!buscaIgual(iva, "IvaCodKey", {texto(art, "ArtIva")}))
        throw Rechazo(QStringLiteral("Registro de IVA ha sido suprimido por otro usuario"));
    return numero(iva, "IvaPor");
}

namespace {

// The lines of one document, found by its key whatever their own dates: one query per run
// (or, while a ConsultasDeTotales is alive, per series of runs), run again for each document.
struct ConsultaLineas {
    quint64 ejecucion = 0;
    const void* base = nullptr; // the connection it was opened on
    dao::Recordset rs;
};
ConsultaLineas& consultaLineas() {
    static ConsultaLineas c;
    return c;
}
int& retenciones() {
    static int n = 0;
    return n;
}

dao::Recordset lineasDe(const ContextoDocumento& ctx, const QString& serie,
                        const QString& persona, const QString& numeroDoc) {
    ConsultaLineas& c = consultaLineas();
    const QVariantList parametros{ctx.tipo, ctx.clase, serie, persona, numeroDoc};
    const bool enEjecucion = Contabilizacion::enCurso();
    const bool retenida = retenciones() > 0;
    dao::Database& base = baseEmpresa();
    if (c.rs.isOpen() && c.base == base.impl().get() &&
        (retenida || (enEjecucion && c.ejecucion == Contabilizacion::numero()))) {
        c.rs.requery(parametros);
        return c.rs;
    }
    // Side and kind compared as the totals compare them (the exact text) by the query, as the
    // stretch's query does: a number read instead of two texts per line.
    dao::Recordset rs = base.openRecordset(
        QStringLiteral("SELECT coalesce(HisTip = 'I' COLLATE BINARY, 0), CASE WHEN HisTLin = "
                       "'1' COLLATE BINARY THEN 1 WHEN HisTLin = '3' COLLATE BINARY THEN 3 ELSE 0 "
                       "END, HisAlm, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva, HisRec FROM "
                       "Histo WHERE HisTip = ? AND HisDef = ? AND HisSer = ? AND HisPer = ? AND "
                       "HisDoc2 = ? ORDER BY HisFec, IdHis"),
        parametros, dao::RecordsetType::Snapshot);
    if (retenida) {
        // Kept for the documents of the next runs, and closed with the last holder.
        c = {0, base.impl().get(), rs};
    } else if (enEjecucion) {
        // Kept for the other documents of the run, and closed with it.
        c = {Contabilizacion::numero(), base.impl().get(), rs};
        Contabilizacion::alTerminar([] {
            if (retenciones() == 0) consultaLineas() = {};
        });
    }
    return rs;
}

// The columns of a line the totals take; of its side and kind only what they ask: an
// internal line ("I"), an article line ("1") or a line that adds nothing to the VAT ("3").
struct LineaLeida {
    enum Clase : char { Otra = 0, Articulo = 1, SinIva = 3 };
    bool interna = false;
    Clase clase = Otra;
    QString HisAlm, HisRef;
    double HisCan = 0, HisPre = 0, HisDto = 0, HisImp = 0, HisIva = 0, HisRec = 0;
};

// The columns of the line queries, by position (the document's key columns follow in the
// stretch's query).
enum { cTip, cTLin, cAlm, cRef, cCan, cPre, cDto, cImp, cIva, cRec, cPer, cDoc };

// The fields of the line queries' columns, taken once for a walk: a field reads the current
// row of its recordset, whichever it is, so every line of the walk is read through the same
// ones (not a field made afresh for each column of each line).
struct CamposLinea {
    explicit CamposLinea(const dao::Recordset& his)
        : tip(his.field(cTip)), tLin(his.field(cTLin)), alm(his.field(cAlm)),
          ref(his.field(cRef)), can(his.field(cCan)), pre(his.field(cPre)),
          dto(his.field(cDto)), imp(his.field(cImp)), iva(his.field(cIva)),
          rec(his.field(cRec)) {}
    dao::Field tip, tLin, alm, ref, can, pre, dto, imp, iva, rec;
};

// The rest of a line, once its side and kind are known: texts and amounts by the fields' own
// readers (the same values for these Text and Double columns as value() gives), without a
// variant where the layer can give them straight. A warehouse or article the line before
// (`antes`, when there is one) already holds is taken from it.
void completaLinea(LineaLeida& l, const CamposLinea& his, const LineaLeida* antes) {
    l.HisImp = his.imp.toDouble();
    l.HisIva = his.iva.toDouble();
    l.HisRec = his.rec.toDouble();
    // Warehouse, article, quantity, price and discount count only for an article line with
    // an amount (its VAT-included net); the others leave them unread.
    if (l.clase == LineaLeida::Articulo && l.HisImp != 0) {
        if (antes) {
            l.HisAlm = antes->HisAlm;
            l.HisRef = antes->HisRef;
        }
        his.alm.readText(l.HisAlm);
        his.ref.readText(l.HisRef);
        l.HisCan = his.can.toDouble();
        l.HisPre = his.pre.toDouble();
        l.HisDto = his.dto.toDouble();
    }
}

// The current line of a line query, which gives side and kind already compared (see there).
LineaLeida lineaLeida(const CamposLinea& his, const LineaLeida* antes = nullptr) {
    LineaLeida l;
    l.interna = his.tip.toLong() != 0;
    const qint64 clase = his.tLin.toLong();
    l.clase = clase == 1   ? LineaLeida::Articulo
              : clase == 3 ? LineaLeida::SinIva
                           : LineaLeida::Otra;
    completaLinea(l, his, antes);
    return l;
}

// The lines of the documents of one stretch of a run (side, class and series, from one
// party and number to another, both included), read by one query in the order of the
// documents and, within each, as the totals walk them. A run that totals the documents of
// the stretch in that order (PreparaEmision) reads them here instead of once per document;
// the run's transaction holds what was read as a query per document would read it.
struct LineasDeTramo {
    bool activo = false;
    quint64 ejecucion = 0;
    QString tipo, clase, serie, personaDesde, numeroDesde, personaHasta, numeroHasta;
    struct Documento {
        QString persona, numero;
        qsizetype desde = 0, hasta = 0;
    };
    std::vector<LineaLeida> lineas;
    std::vector<Documento> documentos;
    size_t siguiente = 0; // where the next document is looked for first
    ConsultaPreparada consulta{
        // Side and kind compared as the totals compare them (the exact text), by the query:
        // a number read instead of two texts per line.
        QStringLiteral("SELECT coalesce(HisTip = 'I' COLLATE BINARY, 0), CASE WHEN HisTLin = "
                       "'1' COLLATE BINARY THEN 1 WHEN HisTLin = '3' COLLATE BINARY THEN 3 ELSE 0 "
                       "END, HisAlm, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva, HisRec, "
                       "HisPer, HisDoc2 FROM Histo WHERE HisTip = ? AND HisDef = ? AND HisSer = ? "
                       "AND (HisPer, HisDoc2) >= (?, ?) AND (HisPer, HisDoc2) <= (?, ?) ORDER BY "
                       "HisPer, HisDoc2, HisFec, IdHis")};

    static int compara(const QString& p1, const QString& n1, const QString& p2, const QString& n2) {
        if (const int c = dao::compareText(p1, p2)) return c;
        return dao::compareText(n1, n2);
    }
    // Whether the stretch is this run's, of these documents' kind and series.
    bool delTramo(const ContextoDocumento& ctx, const QString& serie_) const {
        return activo && Contabilizacion::enCurso() && ejecucion == Contabilizacion::numero() &&
               ctx.tipo == tipo && ctx.clase == clase && serie_ == serie;
    }
    // Whether the stretch holds the lines of this document, and which.
    bool cubre(const ContextoDocumento& ctx, const QString& serie_, const QString& persona,
               const QString& numero) const {
        return delTramo(ctx, serie_) && compara(persona, numero, personaDesde, numeroDesde) >= 0 &&
               compara(persona, numero, personaHasta, numeroHasta) <= 0;
    }
    // The document the walk expects next, when it is this very one (its key spelt as the
    // stretch's lines spell it): a document of the stretch's own, found without the collation.
    // Any other is left to cubre() and de().
    const Documento* siguienteIgual(const ContextoDocumento& ctx, const QString& serie_,
                                    const QString& persona, const QString& numero) {
        if (siguiente >= documentos.size()) return nullptr;
        const Documento& d = documentos[siguiente];
        if (d.persona != persona || d.numero != numero || !delTramo(ctx, serie_)) return nullptr;
        ++siguiente;
        return &d;
    }
    std::pair<qsizetype, qsizetype> de(const QString& persona, const QString& numero) {
        const auto antes = [&](const Documento& d) {
            return compara(d.persona, d.numero, persona, numero) < 0;
        };
        size_t i = siguiente;
        if (i > 0 && i <= documentos.size() && !antes(documentos[i - 1]))
            i = size_t(std::partition_point(documentos.begin(), documentos.end(), antes) -
                       documentos.begin());
        while (i < documentos.size() && antes(documentos[i]))
            ++i;
        siguiente = i;
        if (i < documentos.size() &&
            compara(documentos[i].persona, documentos[i].numero, persona, numero) == 0) {
            siguiente = i + 1;
            return {documentos[i].desde, documentos[i].hasta};
        }
        return {0, 0};
    }
};
LineasDeTramo& lineasDeTramo() {
    static LineasDeTramo t;
    return t;
}

// Walks the lines of one document and adds each (net of included VAT, after the special and
// then the early-payment discount) to the breakdown; returns the gross.
// Whether the warehouse row of a line keeps its prices with VAT. A run asks it for every line
// of its documents: the answer is kept by the pair as typed, besides the master-row memory.
// The row a run already holds in memory under the very same key answers without a seek (the
// flag is never posted, so it stands as read).
std::optional<bool> almacenDeTotalesConIva(const QString& almacen, const QString& articulo);

bool almacenConIva(const QString& almacen, const QString& articulo) {
    const auto lee = [&] {
        dao::Recordset& rs = tabla(ses().rsAlmacen, "Almacen");
        if (const AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo())
            if (const FilaMemoria* f = m->tenida(rs, "AlmCodKey", {almacen, articulo}))
                return marca(*f, "AlmIva");
        if (std::optional<bool> conIva = almacenDeTotalesConIva(almacen, articulo))
            return *conIva;
        const auto alm = fila(rs, "AlmCodKey", {almacen, articulo}, {"AlmIva"});
        return alm && esMarca(alm->at(0));
    };
    if (!Contabilizacion::enCurso()) return lee();
    struct Memoria {
        quint64 ejecucion = 0;
        QHash<std::pair<QString, QString>, bool> marcas;
        // The last pair asked: a document's lines mostly repeat their warehouse and article.
        std::optional<std::pair<QString, QString>> ultimo;
        bool ultimaMarca = false;
        void limpia() {
            marcas.clear();
            ultimo.reset();
        }
    };
    static Memoria memoria;
    if (memoria.ejecucion != Contabilizacion::numero()) {
        memoria.limpia();
        memoria.ejecucion = Contabilizacion::numero();
        Contabilizacion::alTerminar([] { memoria.limpia(); });
    }
    if (memoria.ultimo && memoria.ultimo->first == almacen && memoria.ultimo->second == articulo)
        return memoria.ultimaMarca;
    std::pair<QString, QString> clave{almacen, articulo};
    const auto it = memoria.marcas.constFind(clave);
    bool marca;
    if (it != memoria.marcas.constEnd()) {
        marca = *it;
    } else {
        marca = lee();
        memoria.marcas.insert(clave, marca);
    }
    memoria.ultimo = std::move(clave);
    memoria.ultimaMarca = marca;
    return marca;
}

char efectoRegimen(const ContextoDocumento& ctx, const QString& regimen);
void acumulaPar(const ContextoDocumento& ctx, double importe, double iva, double recargo,
                bool aplicaRegimen, char efecto, DesgloseIva& desglose);

double sumaLineasLeidas(const ContextoDocumento& ctx, const LineaLeida* l, const LineaLeida* fin,
                        double pEsp, double pPie, const QString& regimen, DesgloseIva& desglose) {
    // The party's regime, the same for every line (internal lines leave it out).
    const char efecto = ctx.serieConIva ? efectoRegimen(ctx, regimen) : 0;
    ContextoContable contable;
    contable.programa = ctx.programa;
    const bool inversion = ctx.programa == QLatin1String("PFACISP");
    double bruto = 0;
    for (; l != fin; ++l) {
        double importe = l->HisImp;
        if (l->clase == LineaLeida::Articulo && importe != 0) {
            if (inversion) contable.ivaInversion = ivaDelArticulo(l->HisRef);
            // Only a warehouse that keeps its prices with VAT changes the amount; its flag is
            // read once per run, so the row is not sought again for the net amount.
            if (almacenConIva(l->HisAlm, l->HisRef)) {
                LineaHisto h;
                h.HisTLin = QStringLiteral("1");
                h.HisAlm = l->HisAlm;
                h.HisRef = l->HisRef;
                h.HisCan = l->HisCan;
                h.HisPre = l->HisPre;
                h.HisDto = l->HisDto;
                h.HisIva = l->HisIva;
                importe = NetoIvaIncluido(h, importe, contable);
            }
        }
        bruto += importe;
        if (pEsp != 0) importe -= importe * pEsp / 100;
        if (pPie != 0) importe -= importe * pPie / 100;
        if (l->clase == LineaLeida::SinIva) continue;
        acumulaPar(ctx, importe, l->HisIva, l->HisRec, !l->interna, efecto, desglose);
    }
    return bruto;
}

double sumaLineas(const ContextoDocumento& ctx, const QString& serie, const QString& persona,
                  const QString& numeroDoc, double pEsp, double pPie,
                  const QString& regimen, DesgloseIva& desglose) {
    LineasDeTramo& tramo = lineasDeTramo();
    if (const LineasDeTramo::Documento* d = tramo.siguienteIgual(ctx, serie, persona, numeroDoc)) {
        const LineaLeida* base = tramo.lineas.data();
        return sumaLineasLeidas(ctx, base + d->desde, base + d->hasta, pEsp, pPie, regimen,
                                desglose);
    }
    if (tramo.cubre(ctx, serie, persona, numeroDoc)) {
        const auto [desde, hasta] = tramo.de(persona, numeroDoc);
        const LineaLeida* base = tramo.lineas.data();
        return sumaLineasLeidas(ctx, base + desde, base + hasta, pEsp, pPie, regimen, desglose);
    }
    dao::Recordset his = lineasDe(ctx, serie, persona, numeroDoc);
    static std::vector<LineaLeida> lineas;
    lineas.clear();
    const CamposLinea campos(his);
    for (; !his.eof(); his.moveNext())
        lineas.push_back(lineaLeida(campos, lineas.empty() ? nullptr : &lineas.back()));
    return sumaLineasLeidas(ctx, lineas.data(), lineas.data() + lineas.size(), pEsp, pPie,
                            regimen, desglose);
}

// The rounded slots handed to `pon` (column, value); returns S, the sum of the rounded values.
template <typename Pon>
double huecosRedondeados(dao::Recordset& aux, DesgloseIva& desglose, Pon&& pon) {
    // The slots' columns by position, looked up once.
    static const std::array<std::array<int, 5>, 5> columnas = [&] {
        static const char* const nombres[5][5] = {
            {"AuxBas1", "AuxIva1", "AuxCuo1", "AuxRec1", "AuxCuoR1"},
            {"AuxBas2", "AuxIva2", "AuxCuo2", "AuxRec2", "AuxCuoR2"},
            {"AuxBas3", "AuxIva3", "AuxCuo3", "AuxRec3", "AuxCuoR3"},
            {"AuxBas4", "AuxIva4", "AuxCuo4", "AuxRec4", "AuxCuoR4"},
            {"AuxBas5", "AuxIva5", "AuxCuo5", "AuxRec5", "AuxCuoR5"}};
        std::array<std::array<int, 5>, 5> r{};
        for (size_t i = 0; i < 5; ++i)
            for (size_t k = 0; k < 5; ++k)
                r[i][k] = columnaAux(aux, QString::fromLatin1(nombres[i][k]));
        return r;
    }();
    // Zero rounds to zero (a negative zero too): the empty slots ask nothing.
    const auto redondeaHueco = [](double v) { return v == 0 ? 0.0 : redondea(v); };
    double s = 0;
    for (int n = 0; n < 5; ++n) {
        HuecoIva& h = desglose.huecos[size_t(n)];
        h.base = redondeaHueco(h.base);
        h.cuota = redondeaHueco(h.cuota);
        h.cuotaRecargo = redondeaHueco(h.cuotaRecargo);
        const std::array<int, 5>& c = columnas[size_t(n)];
        pon(c[0], QVariant(h.base));
        pon(c[1], QVariant(h.iva));
        pon(c[2], QVariant(h.cuota));
        pon(c[3], QVariant(h.recargo));
        pon(c[4], QVariant(h.cuotaRecargo));
        s += h.base + h.cuota + h.cuotaRecargo;
    }
    return s;
}

// The advance that a payment term asks on the total S: 0 when the term is empty, missing or
// asks none.
double anticipoDelPago(const QString& pago, double s) {
    if (pago.trimmed().isEmpty()) return 0;
    const auto f = filaPorCodigo(tablaDePagos, "PagCodKey", pago, {"PagNom", "PagEnt"});
    if (!f) return 0;
    const double por = f->at(1).toDouble();
    return por == 0 ? 0 : s * por / 100;
}

} // namespace

DesgloseIva& desgloseIva() {
    static DesgloseIva d;
    return d;
}

namespace {

// While a ConsultasDeTotales is alive, the invoice totals read the series' VAT switch and the
// customer's fields by statements of their own, kept from one invoice to the next, instead of
// seeking the whole rows through the session's table recordsets. The customer's fields are
// read once per run, as the master-row memory of fila() reads them.
struct LecturasDeFactura {
    ConsultaPreparada serie{QStringLiteral("SELECT SerIva FROM Series WHERE SerCod = ?")};
    ConsultaPreparada cliente{QStringLiteral(
        "SELECT CliDto3, CliIva, CliDia1, CliDia2, CliMes FROM Clientes WHERE CliCod = ?")};
    ConsultaPreparada almacen{
        QStringLiteral("SELECT AlmIva FROM Almacen WHERE AlmCod = ? AND AlmArt = ?")};
    quint64 ejecucion = 0;
    QString codigo;
    std::optional<ClienteTotales> leido;
};
std::optional<LecturasDeFactura>& lecturasDeFactura() {
    static std::optional<LecturasDeFactura> l;
    return l;
}

bool serieDeFacturaConIva(const QString& serie, bool actual) {
    std::optional<LecturasDeFactura>& l = lecturasDeFactura();
    if (!l) return serieConIva(serie, actual);
    dao::Recordset& rs = l->serie.corre({serie});
    if (rs.eof()) return actual;
    return rs.value(0).toString().trimmed() == QLatin1String("1");
}

} // namespace

std::optional<ClienteTotales> clienteDeFactura(const QString& cliente) {
    std::optional<LecturasDeFactura>& l = lecturasDeFactura();
    if (!l) return LeeClienteTotales(cliente);
    const bool enEjecucion = Contabilizacion::enCurso();
    if (enEjecucion && l->ejecucion == Contabilizacion::numero() && l->codigo == cliente)
        return l->leido;
    dao::Recordset& rs = l->cliente.corre({cliente});
    std::optional<ClienteTotales> c;
    if (!rs.eof()) {
        c.emplace();
        c->CliDto3 = rs.field(0).toDouble();
        c->CliIva = rs.field(1).toString();
        c->dias.dia1 = int(rs.field(2).toDouble());
        c->dias.dia2 = int(rs.field(3).toDouble());
        c->dias.mes = int(rs.field(4).toDouble());
    }
    if (enEjecucion) {
        l->ejecucion = Contabilizacion::numero();
        l->codigo = cliente;
        l->leido = c;
    } else {
        l->ejecucion = 0;
    }
    return c;
}

namespace {

// The warehouse row's VAT-included flag by the kept statement while a ConsultasDeTotales is
// alive (nothing otherwise): read afresh on every call, as a seek would read it.
std::optional<bool> almacenDeTotalesConIva(const QString& almacen, const QString& articulo) {
    std::optional<LecturasDeFactura>& l = lecturasDeFactura();
    if (!l) return std::nullopt;
    dao::Recordset& rs = l->almacen.corre({almacen, articulo});
    return !rs.eof() && esMarca(rs.value(0));
}

} // namespace

ConsultasDeTotales::ConsultasDeTotales() {
    if (retenciones()++ == 0) lecturasDeFactura().emplace();
}

ConsultasDeTotales::~ConsultasDeTotales() {
    if (--retenciones() == 0) {
        consultaLineas() = {};
        lecturasDeFactura().reset();
    }
}

void LeeLineasDeTramo(const ContextoDocumento& ctx, const QString& serie,
                      const QString& personaDesde, const QString& numeroDesde,
                      const QString& personaHasta, const QString& numeroHasta) {
    OlvidaLineasDeTramo();
    LineasDeTramo& t = lineasDeTramo();
    if (!Contabilizacion::enCurso()) return;
    const QVariantList parametros{ctx.tipo,     ctx.clase,    serie,       personaDesde,
                                  numeroDesde, personaHasta, numeroHasta};
    if (t.ejecucion != Contabilizacion::numero()) {
        // Opened once per run and dropped with it.
        t = {};
        t.ejecucion = Contabilizacion::numero();
        Contabilizacion::alTerminar([] { lineasDeTramo() = {}; });
    }
    dao::Recordset& rs = t.consulta.corre(parametros);
    const CamposLinea campos(rs);
    const dao::Field campoPersona = rs.field(cPer), campoNumero = rs.field(cDoc);
    // The key of the line before: the texts its next lines repeat are not made again.
    QString persona, numero;
    for (; !rs.eof(); rs.moveNext()) {
        campoPersona.readText(persona);
        campoNumero.readText(numero);
        // The lines of one document come together, their key spelt alike: the same texts are
        // the same document without asking the collation.
        const bool mismo =
            !t.documentos.empty() &&
            ((t.documentos.back().persona == persona && t.documentos.back().numero == numero) ||
             LineasDeTramo::compara(t.documentos.back().persona, t.documentos.back().numero,
                                    persona, numero) == 0);
        if (!mismo) t.documentos.push_back({persona, numero, qsizetype(t.lineas.size()), 0});
        t.lineas.push_back(lineaLeida(campos, t.lineas.empty() ? nullptr : &t.lineas.back()));
        t.documentos.back().hasta = qsizetype(t.lineas.size());
    }
    t.tipo = ctx.tipo;
    t.clase = ctx.clase;
    t.serie = serie;
    t.personaDesde = personaDesde;
    t.numeroDesde = numeroDesde;
    t.personaHasta = personaHasta;
    t.numeroHasta = numeroHasta;
    t.activo = true;
}

void OlvidaLineasDeTramo() {
    LineasDeTramo& t = lineasDeTramo();
    t.activo = false;
    t.lineas.clear();
    t.documentos.clear();
    t.siguiente = 0;
}

void AcumulaIva(const ContextoDocumento& ctx, double importe, ClaseImporte clase,
                const QString& regimen, DesgloseIva& desglose) {
    double iva = 0, recargo = 0;
    bool aplicaRegimen = true;
    if (clase == ClaseImporte::Linea) {
        const dao::Recordset& his = tabla(ses().rsHisto, "Histo");
        if (texto(his, "HisTLin") == QLatin1String("3")) return;
        iva = numero(his, "HisIva");
        recargo = numero(his, "HisRec");
        aplicaRegimen = texto(his, "HisTip") != QLatin1String("I");
    } else {
        // A tax code that is not on file charges nothing on carriage or expenses.
        const QString& codigo =
            clase == ClaseImporte::Portes ? ctx.empresa.EmpIvaPor : ctx.empresa.EmpIvaGas;
        if (!codigo.trimmed().isEmpty()) {
            if (const auto f = filaPorCodigo(tablaDeIva, "IvaCodKey", codigo, {"IvaPor", "IvaRec"})) {
                iva = f->at(0).toDouble();
                recargo = f->at(1).toDouble();
            }
        }
    }
    AcumulaPar(ctx, importe, iva, recargo, aplicaRegimen, regimen, desglose);
}

namespace {

// What the VAT regime of the party does to a pair: 'E' exempt (no VAT, no surcharge), 'G'
// general (no surcharge), 0 nothing; only for a customer or a supplier.
char efectoRegimen(const ContextoDocumento& ctx, const QString& regimen) {
    if (ctx.tipoTercero != QLatin1String("C") && ctx.tipoTercero != QLatin1String("P")) return 0;
    const QString r = regimen.trimmed().toUpper();
    if (r == QLatin1String("E")) return 'E';
    if (r == QLatin1String("G")) return 'G';
    return 0;
}

// AcumulaPar with the regime's effect already known (a document's lines share it).
void acumulaPar(const ContextoDocumento& ctx, double importe, double iva, double recargo,
                bool aplicaRegimen, char efecto, DesgloseIva& desglose) {
    if (!ctx.serieConIva) {
        HuecoIva& h = desglose.huecos[0];
        h.base += importe;
        h.iva = h.cuota = h.recargo = h.cuotaRecargo = 0;
        return;
    }
    HuecoIva par;
    par.iva = iva;
    par.recargo = recargo;
    par.cuota = par.iva != 0 ? importe * par.iva / 100 : 0;
    par.cuotaRecargo = par.recargo != 0 ? importe * par.recargo / 100 : 0;
    if (aplicaRegimen) {
        if (efecto == 'E') {
            par.iva = par.recargo = par.cuota = par.cuotaRecargo = 0;
        } else if (efecto == 'G') {
            par.recargo = par.cuotaRecargo = 0;
        }
    }
    for (HuecoIva& h : desglose.huecos) {
        if (!h.libre() && !(h.iva == par.iva && h.recargo == par.recargo)) continue;
        h.base += importe;
        h.cuota += par.cuota;
        h.cuotaRecargo += par.cuotaRecargo;
        h.iva = par.iva;
        h.recargo = par.recargo;
        return;
    }
    // Five rates already hold the five slots: leaving this amount out would print and post
    // a total without it.
    throw Rechazo(QStringLiteral("El documento tiene más de cinco tipos de IVA distintos: no hay "
                                 "sitio en el desglose para el IVA del %1 % con recargo del "
                                 "%2 %. Reparta las líneas en otro documento.")
                      .arg(formatoPorcentaje(par.iva), formatoPorcentaje(par.recargo)));
}

} // namespace

void AcumulaPar(const ContextoDocumento& ctx, double importe, double iva, double recargo,
                bool aplicaRegimen, const QString& regimen, DesgloseIva& desglose) {
    acumulaPar(ctx, importe, iva, recargo, aplicaRegimen,
               ctx.serieConIva && aplicaRegimen ? efectoRegimen(ctx, regimen) : 0, desglose);
}

namespace {

// The positions of `nombres` in CabAux (the same in every company database, as above).
std::vector<int> columnasAux(dao::Recordset& aux, std::initializer_list<const char*> nombres) {
    std::vector<int> r;
    r.reserve(nombres.size());
    for (const char* n : nombres)
        r.push_back(columnaAux(aux, QString::fromLatin1(n)));
    return r;
}

} // namespace

namespace {

// The company block, handed to `pon` (column, value) by whichever writer builds the row.
template <typename Pon>
void camposEmpresa(dao::Recordset& aux, const DatosEmpresa& e, Pon&& pon) {
    static const std::vector<int> columnas = columnasAux(
        aux, {"AuxEmpNom", "AuxEmpDom", "AuxEmpPob", "AuxEmpPro", "AuxEmpPos", "AuxEmpCif"});
    const QString* valores[] = {&e.EmpNom, &e.EmpDom, &e.EmpPob, &e.EmpPro, &e.EmpPos, &e.EmpCIF};
    for (size_t i = 0; i < columnas.size(); ++i)
        pon(columnas[i], QVariant(*valores[i]));
}

// What IniciaFilaImpresion writes on a new row, handed to `pon` in the same way.
template <typename Pon, typename PonCero>
void camposIniciales(dao::Recordset& aux, const ContextoDocumento& ctx,
                     const CabeceraDocumento& cab, bool ceros, Pon&& pon, PonCero&& ponCero) {
    static const std::vector<int> columnasCero = columnasAux(
        aux, {"AuxBru",   "AuxPEsp",  "AuxPPie",  "AuxDEsp",  "AuxDPie", "AuxPor",  "AuxGas",
              "AuxBas1",  "AuxBas2",  "AuxBas3",  "AuxBas4",  "AuxBas5", "AuxIva1", "AuxIva2",
              "AuxIva3",  "AuxIva4",  "AuxIva5",  "AuxCuo1",  "AuxCuo2", "AuxCuo3", "AuxCuo4",
              "AuxCuo5",  "AuxRec1",  "AuxRec2",  "AuxRec3",  "AuxRec4", "AuxRec5", "AuxCuoR1",
              "AuxCuoR2", "AuxCuoR3", "AuxCuoR4", "AuxCuoR5", "AuxNet",  "AuxEnt",  "AuxRetP",
              "AuxRetI",  "AuxNetP"});
    if (ceros)
        for (int c : columnasCero)
            ponCero(c);
    static const std::vector<int> columnas = columnasAux(
        aux, {"AuxUsu", "AuxTip", "AuxEst", "AuxDef", "AuxPer", "AuxNum", "AuxSer", "AuxFac",
              "AuxFec", "AuxFecF", "AuxSel", "AuxMar", "AuxPEsp", "AuxPor", "AuxGas", "AuxEnt",
              "AuxEnv", "AuxFis"});
    QVariant valores[] = {ctx.usuario, cab.CabTip, cab.CabEst, cab.CabDef, cab.CabPer,
                          cab.CabNum,  cab.CabSer, cab.CabFac, cab.CabFec, cab.CabFec,
                          QStringLiteral("S"), false, cab.CabDEsp, cab.CabPor, cab.CabGas,
                          cab.CabEnt, cab.CabEnv, cab.CabFis};
    for (size_t i = 0; i < columnas.size(); ++i)
        pon(columnas[i], std::move(valores[i]));
    camposEmpresa(aux, ctx.empresa, pon);
}

// A value as the table stores it in a column of field `f`, as the recordset would store it;
// false for a value only the recordset knows how to take (or refuses with its own error).
bool comoSeGuarda(const dao::FieldDef& f, const QVariant& v, QVariant& guardado) {
    if (!v.isValid() || v.isNull()) {
        guardado = QVariant();
        return true;
    }
    const int tipo = v.typeId();
    // The usual cases first: an amount into a Double column, a text that fits.
    if (tipo == QMetaType::Double && f.type == dao::FieldType::Double) {
        guardado = v;
        return true;
    }
    if (tipo == QMetaType::QString &&
        (f.type == dao::FieldType::Memo ||
         (f.type == dao::FieldType::Text &&
          static_cast<const QString*>(v.constData())->size() <= f.effectiveSize()))) {
        guardado = v;
        return true;
    }
    const bool numerico = tipo == QMetaType::Double || tipo == QMetaType::Int ||
                          tipo == QMetaType::LongLong || tipo == QMetaType::Float;
    switch (f.type) {
    case dao::FieldType::Text:
    case dao::FieldType::Memo:
        if (tipo != QMetaType::QString) return false;
        if (f.type == dao::FieldType::Text &&
            static_cast<const QString*>(v.constData())->size() > f.effectiveSize())
            return false;
        guardado = v;
        return true;
    case dao::FieldType::Boolean:
        if (tipo == QMetaType::Bool)
            guardado = QVariant(qlonglong(v.toBool() ? dao::kTrue : 0));
        else if (numerico)
            guardado = QVariant(qlonglong(v.toDouble() != 0 ? dao::kTrue : 0));
        else
            return false;
        return true;
    case dao::FieldType::Double:
        if (!numerico) return false;
        guardado = QVariant(v.toDouble());
        return true;
    case dao::FieldType::Single: {
        if (!numerico) return false;
        const double d = v.toDouble();
        if (std::isfinite(d) && std::fabs(d) > 3.402823466e38) return false;
        guardado = QVariant(double(float(d)));
        return true;
    }
    case dao::FieldType::Date:
        if (tipo == QMetaType::QDate)
            guardado = QVariant(dao::toOleDate(v.toDate()));
        else if (tipo == QMetaType::QDateTime)
            guardado = QVariant(dao::toOleDate(v.toDateTime()));
        else if (numerico)
            guardado = QVariant(v.toDouble());
        else
            return false;
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {

// A stored value as an SQL literal that stores the very same value: NULL, an integer, or a
// double in as many digits as give it back exactly (always with its point or exponent, so
// that it is read as a double). Empty for anything else (texts are bound).
QString literalDe(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = *static_cast<const double*>(v.constData());
        if (!std::isfinite(d)) return {};
        QString t = QString::number(d, 'g', 17);
        if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
        return t;
    }
    default:
        return {};
    }
}

// "INSERT INTO CabAux (...) VALUES " and n rows of `insercion`'s columns, each written as
// `marcas` says, one byte per column: 'L' the literal of its default, '0' the literal 0.0, '1'
// a parameter bound once for all rows (the first row's, by its number), '?' bound row by row.
QString textoInsercion(const QString& insercion, const QStringList& literales, int n,
                       const QByteArray& marcas) {
    const qsizetype valores = insercion.indexOf(QLatin1String(") VALUES (")) + 9;
    QString t = insercion.left(valores);
    const qsizetype columnas = marcas.size();
    std::vector<int> primero(size_t(columnas), 0);
    int numero = 0;
    for (int f = 0; f < n; ++f) {
        t += f > 0 ? QStringLiteral(",(") : QStringLiteral("(");
        for (qsizetype i = 0; i < columnas; ++i) {
            if (i > 0) t += QLatin1Char(',');
            if (marcas[i] == 'L') {
                t += literales[i];
                continue;
            }
            if (marcas[i] == '0') {
                t += QLatin1String("0.0");
                continue;
            }
            t += QLatin1Char('?');
            if (marcas[i] == '1' && f > 0) {
                t += QString::number(primero[size_t(i)]);
            } else {
                // A bare mark takes the number after the highest one so far: the next.
                primero[size_t(i)] = ++numero;
            }
        }
        t += QLatin1Char(')');
    }
    return t;
}

} // namespace

// The columns of CabAux a print row writes (all but the counter) and their defaults, looked up
// again for each recordset opened on the table: a work table copied from another file may
// carry other defaults.
struct FilaImpresion::Esquema {
    std::vector<dao::FieldDef> campos; // the columns written, in table order
    std::vector<int> ordinal;          // each one's position in the recordset
    std::vector<int> posicion;         // a recordset position's place among them, or -1
    QVariantList defectos;
    // The default of each column as an SQL literal (NULL or a number), or empty for a text
    // (always bound): a column no row of a batch sets is written so, not bound once per row.
    QStringList literales;
    QString insercion;
    bool directa = true; // every default could be stored as it is
    // The one-row INSERT by how it writes each column, one byte per column: 'L' the literal of
    // its default (left unset), '0' the literal 0.0 (the starting zero), '?' bound. A writer
    // builds its rows the same way each time: a few texts, each kept prepared.
    mutable QHash<QByteArray, QString> textosUnaFila;
    mutable QByteArray ultimaUnaFila;
    mutable const QString* ultimoUnaFila = nullptr;

    const QString& textoUnaFila(const QByteArray& marcas) const {
        if (ultimoUnaFila && marcas == ultimaUnaFila) return *ultimoUnaFila;
        auto it = textosUnaFila.constFind(marcas);
        if (it == textosUnaFila.constEnd())
            it = textosUnaFila.insert(marcas, textoInsercion(insercion, literales, 1, marcas));
        ultimaUnaFila = marcas;
        ultimoUnaFila = &*it;
        return *it;
    }
    quint64 generacion = 0; // raised each time the columns are looked up again

    static const Esquema& de(dao::Recordset& aux) {
        static Esquema e;
        static std::weak_ptr<void> recordset;
        const std::shared_ptr<void> visto = recordset.lock();
        if (visto && visto.get() == aux.implPtr().get() &&
            int(e.posicion.size()) == aux.fieldCount())
            return e;
        e = [&] {
            Esquema r;
            QStringList nombres, marcas;
            const int n = aux.fieldCount();
            // The defaults as addNew gives them (a Yes/No column without one starts false),
            // taken on a recordset of its own: asked for all its values, a recordset reads
            // every column of each row it seeks from then on, and the caller's goes on seeking.
            const QString tabla = aux.tableName();
            dao::Recordset prueba = tabla.isEmpty() ? aux : aux.database().openTable(tabla);
            prueba.addNew();
            const QVariantList defectos = prueba.values();
            prueba.cancelUpdate();
            r.posicion.assign(size_t(n), -1);
            for (int c = 0; c < n; ++c) {
                const dao::FieldDef& f = aux.fieldDef(c);
                if (f.autoIncrement) continue;
                r.posicion[size_t(c)] = int(r.campos.size());
                r.campos.push_back(f);
                r.ordinal.push_back(c);
                QVariant d;
                if (!comoSeGuarda(f, defectos.value(c), d)) r.directa = false;
                r.defectos.append(d);
                r.literales.append(literalDe(d));
                nombres << f.name;
                marcas << QStringLiteral("?");
            }
            r.insercion = QStringLiteral("INSERT INTO CabAux (") + nombres.join(QLatin1Char(',')) +
                          QStringLiteral(") VALUES (") + marcas.join(QLatin1Char(',')) +
                          QLatin1Char(')');
            return r;
        }();
        static quint64 generaciones = 0;
        e.generacion = ++generaciones;
        recordset = aux.implPtr();
        return e;
    }
};

namespace {

// Whether two values are bound alike: the same kind and the same value (a double to the bit,
// so that 0 and -0 stay apart); only empty values, numbers and texts are compared, any other
// kind counts as different.
bool mismoValor(const QVariant& a, const QVariant& b) {
    const int tipo = a.typeId();
    if (tipo != b.typeId()) return false;
    switch (tipo) {
    case QMetaType::UnknownType: // both empty (null)
        return true;
    case QMetaType::QString:
        return *static_cast<const QString*>(a.constData()) ==
               *static_cast<const QString*>(b.constData());
    case QMetaType::Double:
        return std::memcmp(a.constData(), b.constData(), sizeof(double)) == 0;
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(a.constData()) ==
               *static_cast<const qlonglong*>(b.constData());
    case QMetaType::Int:
        return *static_cast<const int*>(a.constData()) == *static_cast<const int*>(b.constData());
    default:
        return false;
    }
}

// The rows gathered by the live LoteFilasImpresion (see Totales.h): the values of `filas`
// finished rows, then those of the row being built in place (`abierta`), if any.
struct LoteActivo {
    bool activo = false;
    int vivos = 0;
    dao::Database base;
    QString insercion;      // the one-row INSERT of the rows gathered
    QStringList literales;  // of the columns' defaults (see FilaImpresion::Esquema)
    quint64 generacion = 0; // of the columns they were built on
    qsizetype columnas = 0; // values per row
    QVariantList valores;
    int filas = 0;
    std::vector<char> puestos; // the columns some finished row has set
    // The columns seen to differ from one row to another of a batch since the batch's rows
    // began to be gathered: the others, the same in every row of a batch, are bound once for
    // all its rows. Once seen to differ a column is bound row by row, so that the batches of
    // a run share few texts.
    std::vector<char> varian;
    FilaImpresion* abierta = nullptr;
    // The INSERT of n rows, by n and by how it writes each column, for the columns of
    // generation `generacionTextos`; the last one asked is kept at hand.
    QHash<QByteArray, QString> textos;
    quint64 generacionTextos = 0;
    QByteArray ultimaClave;
    const QString* ultimo = nullptr;

    static constexpr int kFilas = 32; // rows per INSERT (32 x 74 values stay well in bounds)

    // Starts a batch on the columns of `e`.
    void empieza(const dao::Database& b, const QString& ins, const QStringList& lit,
                 quint64 gen, qsizetype n) {
        base = b;
        insercion = ins;
        literales = lit;
        if (generacion != gen || columnas != n) varian.assign(size_t(n), 0);
        generacion = gen;
        columnas = n;
        if (generacionTextos != gen) {
            textos.clear();
            ultimaClave.clear();
            ultimo = nullptr;
            generacionTextos = gen;
        }
        puestos.assign(size_t(n), 0);
        valores.reserve(columnas * kFilas);
    }
    // How the n rows gathered from row `desde` on write each column, one byte per column:
    // 'L' as the literal of its default (no row has set it), '1' bound once for all of them
    // (the same in every row), '?' bound row by row.
    QByteArray marcas(int desde, int n) {
        QByteArray m(columnas, '?');
        const QVariant* v = valores.constData() + desde * columnas;
        for (qsizetype i = 0; i < columnas; ++i) {
            if (!puestos[size_t(i)] && !literales[i].isEmpty()) {
                m[i] = 'L';
                continue;
            }
            if (varian[size_t(i)] || n < 2) continue;
            bool igual = true;
            for (int f = 1; igual && f < n; ++f)
                igual = mismoValor(v[i], v[f * columnas + i]);
            if (igual)
                m[i] = '1';
            else
                varian[size_t(i)] = 1;
        }
        return m;
    }
    const QString& texto(int n, const QByteArray& marcas) {
        QByteArray clave = marcas;
        clave.append(char(n));
        if (ultimo && clave == ultimaClave) return *ultimo;
        auto it = textos.constFind(clave);
        if (it == textos.constEnd())
            it = textos.insert(clave, textoInsercion(insercion, literales, n, marcas));
        ultimaClave = clave;
        ultimo = &*it;
        return *it;
    }
    // The values rows [desde, desde + n) bind under `marcas`, in the order of their numbers,
    // gathered at the front of `todos` (what is left behind is dropped).
    static qsizetype junta(QVariantList& todos, qsizetype columnas, int desde, int n,
                           const QByteArray& marcas) {
        qsizetype w = 0;
        QVariant* v = todos.data();
        for (int f = desde; f < desde + n; ++f)
            for (qsizetype i = 0; i < columnas; ++i)
                if (marcas[i] == '?' || (marcas[i] == '1' && f == desde)) {
                    const qsizetype r = f * columnas + i;
                    if (w != r) v[w] = std::move(v[r]);
                    ++w;
                }
        return w;
    }
    void vacia() {
        valores.resize(0); // keeps its room for the next rows
        filas = 0;
        std::fill(puestos.begin(), puestos.end(), 0);
    }
    // Writes a full batch.
    void escribeLleno() {
        const QByteArray m = marcas(0, kFilas);
        valores.resize(junta(valores, columnas, 0, kFilas, m));
        base.execute(texto(kFilas, m), valores, dao::FailOnError);
        vacia();
    }
    // Writes the finished rows, fewer than kFilas once a run is under way, by halves (few
    // texts).
    void escribe() {
        if (abierta) abierta->saleDelLote();
        if (filas == 0) return;
        if (filas == kFilas) {
            escribeLleno();
            return;
        }
        QVariantList todos = std::move(valores);
        const int total = filas;
        // The columns no row has set are the same for every part.
        const std::vector<char> puestosTodos = puestos;
        valores = {};
        int hecho = 0;
        for (int n = kFilas; n >= 1; n /= 2) {
            while (total - hecho >= n) {
                puestos = puestosTodos;
                valores = todos.mid(hecho * columnas, n * columnas);
                const QByteArray m = marcas(0, n);
                valores.resize(junta(valores, columnas, 0, n, m));
                base.execute(texto(n, m), valores, dao::FailOnError);
                hecho += n;
            }
        }
        vacia();
    }
    void olvida() {
        if (abierta) abierta->saleDelLote();
        valores = {};
        vacia();
    }
};

// Asked for every value of every row: a plain object, no guard to pass on each call.
LoteActivo elLote;
LoteActivo& loteActivo() {
    return elLote;
}

} // namespace

LoteFilasImpresion::LoteFilasImpresion() {
    LoteActivo& l = loteActivo();
    // Rows of an enclosing one are written before this one's.
    l.escribe();
    ++l.vivos;
    l.activo = true;
}

LoteFilasImpresion::~LoteFilasImpresion() {
    LoteActivo& l = loteActivo();
    l.olvida();
    if (--l.vivos == 0) {
        l.activo = false;
        l.base = {};
    }
}

void LoteFilasImpresion::escribe() {
    loteActivo().escribe();
}

FilaImpresion::FilaImpresion(dao::Recordset& aux) : m_aux(aux), m_e(Esquema::de(aux)) {
    m_puestos.assign(m_e.campos.size(), 0);
    LoteActivo& lote = loteActivo();
    if (!lote.activo || !m_e.directa) {
        m_valores = m_e.defectos;
        return;
    }
    // Built in place after the finished rows, from the defaults on.
    if (lote.abierta) lote.abierta->saleDelLote();
    const dao::Database base = aux.database();
    if (lote.filas > 0 && (lote.generacion != m_e.generacion || lote.base.impl() != base.impl()))
        lote.escribe();
    if (lote.filas == 0)
        lote.empieza(base, m_e.insercion, m_e.literales, m_e.generacion, m_e.defectos.size());
    m_enLote = lote.valores.size();
    lote.valores.append(m_e.defectos);
    lote.abierta = this;
}

FilaImpresion::~FilaImpresion() {
    // A row left unwritten (its document failed) leaves nothing among the gathered ones.
    LoteActivo& lote = loteActivo();
    if (m_enLote >= 0 && lote.abierta == this) {
        lote.valores.resize(m_enLote);
        lote.abierta = nullptr;
    }
}

void FilaImpresion::saleDelLote() {
    LoteActivo& lote = loteActivo();
    if (m_enLote < 0 || lote.abierta != this) return;
    m_valores = lote.valores.mid(m_enLote);
    lote.valores.resize(m_enLote);
    lote.abierta = nullptr;
    m_enLote = -1;
}

inline QVariant& FilaImpresion::sitio(int i) {
    return m_enLote >= 0 ? loteActivo().valores[m_enLote + i] : m_valores[i];
}

inline const QVariant& FilaImpresion::sitio(int i) const {
    return m_enLote >= 0 ? std::as_const(loteActivo().valores)[m_enLote + i] : m_valores[i];
}

void FilaImpresion::pon(int columna, const QVariant& v) {
    const int i =
        columna >= 0 && columna < int(m_e.posicion.size()) ? m_e.posicion[size_t(columna)] : -1;
    if (i < 0) {
        // Not a column the INSERT writes (the counter): the recordset says what it says.
        m_directa = false;
        m_sueltos.append({columna, v});
        return;
    }
    QVariant& sitio = this->sitio(i);
    if (!comoSeGuarda(m_e.campos[size_t(i)], v, sitio)) {
        sitio = v;
        m_directa = false;
    }
    m_puestos[size_t(i)] = 1;
}

void FilaImpresion::pon(int columna, QVariant&& v) {
    const int i =
        columna >= 0 && columna < int(m_e.posicion.size()) ? m_e.posicion[size_t(columna)] : -1;
    if (i < 0) {
        pon(columna, static_cast<const QVariant&>(v));
        return;
    }
    // The usual cases (an amount into a Double column, a text that fits) move the value in.
    const dao::FieldDef& f = m_e.campos[size_t(i)];
    const int tipo = v.typeId();
    if ((tipo == QMetaType::Double && f.type == dao::FieldType::Double) ||
        (tipo == QMetaType::QString &&
         (f.type == dao::FieldType::Memo ||
          (f.type == dao::FieldType::Text &&
           static_cast<const QString*>(v.constData())->size() <= f.effectiveSize())))) {
        sitio(i) = std::move(v);
        m_puestos[size_t(i)] = 1;
        return;
    }
    pon(columna, static_cast<const QVariant&>(v));
}

void FilaImpresion::pon(const QString& columna, const QVariant& v) {
    pon(columnaAux(m_aux, columna), v);
}

QVariant FilaImpresion::valor(const QString& columna) const {
    const int c = columnaAux(m_aux, columna);
    const int i = c >= 0 && c < int(m_e.posicion.size()) ? m_e.posicion[size_t(c)] : -1;
    return i < 0 ? QVariant() : sitio(i);
}

const QVariant& FilaImpresion::valorEn(int columna) const {
    static const QVariant nulo;
    const int i =
        columna >= 0 && columna < int(m_e.posicion.size()) ? m_e.posicion[size_t(columna)] : -1;
    return i < 0 ? nulo : sitio(i);
}

bool FilaImpresion::directa() const {
    return m_directa && m_e.directa;
}

void FilaImpresion::ponCero(int columna) {
    const int i =
        columna >= 0 && columna < int(m_e.posicion.size()) ? m_e.posicion[size_t(columna)] : -1;
    const dao::FieldType tipo = i >= 0 ? m_e.campos[size_t(i)].type : dao::FieldType::Text;
    if (tipo != dao::FieldType::Double && tipo != dao::FieldType::Single) {
        static const QVariant cero(0.0);
        pon(columna, cero);
        return;
    }
    // A Double or Single column stores the double +0 (as pon would), and so does the literal
    // 0.0; a slot already holding it (the column's default) is left as it is.
    QVariant& v = sitio(i);
    const bool yaCero = v.typeId() == QMetaType::Double &&
                        *static_cast<const double*>(v.constData()) == 0 &&
                        !std::signbit(*static_cast<const double*>(v.constData()));
    if (!yaCero) v = QVariant(0.0);
    m_puestos[size_t(i)] = kCero;
}

// One INSERT of this row alone: the columns left at their default, and the starting zeros
// nothing has replaced, written as literals of the very values they store; the rest bound.
void FilaImpresion::escribeSola() {
    static QByteArray marcas;
    static QVariantList ligados;
    const qsizetype n = m_valores.size();
    marcas.fill('?', n);
    ligados.clear();
    ligados.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char puesto = m_puestos[size_t(i)];
        if (puesto == kCero)
            marcas[i] = '0';
        else if (!puesto && !m_e.literales[i].isEmpty())
            marcas[i] = 'L';
        else
            ligados.append(m_valores[i]);
    }
    const QString& texto = m_e.textoUnaFila(marcas);
    try {
        m_aux.database().execute(texto, ligados, dao::FailOnError);
    } catch (...) {
        ligados.clear();
        throw;
    }
    ligados.clear(); // holds no text of the row beyond it
}

void FilaImpresion::escribe(bool dejaActual) {
    LoteActivo& lote = loteActivo();
    if (m_directa && m_e.directa && !dejaActual) {
        if (m_enLote >= 0 && lote.abierta == this) {
            // Finished where it stands.
            lote.abierta = nullptr;
            m_enLote = -1;
            for (size_t i = 0; i < m_puestos.size(); ++i)
                lote.puestos[i] |= m_puestos[i];
            if (++lote.filas == LoteActivo::kFilas) lote.escribeLleno();
            return;
        }
        if (lote.activo) lote.escribe();
        escribeSola();
        return;
    }
    saleDelLote();
    // The rows gathered before this one keep their place.
    if (lote.activo) lote.escribe();
    m_aux.addNew();
    for (size_t i = 0; i < m_puestos.size(); ++i)
        if (m_puestos[i]) m_aux.setValue(m_e.ordinal[i], m_valores[int(i)]);
    for (const auto& [columna, v] : std::as_const(m_sueltos))
        m_aux.setValue(columna, v);
    m_aux.update();
    if (dejaActual) m_aux.setBookmark(m_aux.lastModified());
}

void IniciaFilaImpresion(dao::Recordset& aux, const ContextoDocumento& ctx,
                         const CabeceraDocumento& cab, bool ceros) {
    aux.addNew();
    camposIniciales(aux, ctx, cab, ceros, [&](int c, const auto& v) { aux.setValue(c, v); },
                    [&](int c) { aux.setValue(c, 0.0); });
}

void IniciaFilaImpresion(FilaImpresion& fila, dao::Recordset& aux, const ContextoDocumento& ctx,
                         const CabeceraDocumento& cab, bool ceros) {
    camposIniciales(aux, ctx, cab, ceros,
                    [&](int c, auto&& v) { fila.pon(c, std::forward<decltype(v)>(v)); },
                    [&](int c) { fila.ponCero(c); });
}

bool InicioFilaImpresion::vale(const FilaImpresion& fila, const ContextoDocumento& ctx) const {
    const DatosEmpresa& e = ctx.empresa;
    return m_generacion != 0 && m_generacion == fila.m_e.generacion && m_usuario == ctx.usuario &&
           m_empresa.EmpNom == e.EmpNom && m_empresa.EmpDom == e.EmpDom &&
           m_empresa.EmpPob == e.EmpPob && m_empresa.EmpPro == e.EmpPro &&
           m_empresa.EmpPos == e.EmpPos && m_empresa.EmpCIF == e.EmpCIF;
}

void InicioFilaImpresion::inicia(FilaImpresion& fila, dao::Recordset& aux,
                                 const ContextoDocumento& ctx) {
    // A row built in place among a batch's is started the usual way.
    if (fila.m_enLote >= 0) {
        IniciaFilaImpresion(fila, aux, ctx, CabeceraDocumento());
        return;
    }
    if (vale(fila, ctx)) {
        fila.m_valores = m_valores;
        fila.m_puestos = m_puestos;
        fila.m_sueltos = m_sueltos;
        fila.m_directa = m_directa;
        return;
    }
    IniciaFilaImpresion(fila, aux, ctx, CabeceraDocumento());
    m_generacion = fila.m_e.generacion;
    m_usuario = ctx.usuario;
    m_empresa = ctx.empresa;
    m_valores = fila.m_valores;
    m_puestos = fila.m_puestos;
    m_sueltos = fila.m_sueltos;
    m_directa = fila.m_directa;
}

QString NombrePago(const QString& pago) {
    if (pago.trimmed().isEmpty()) return {};
    const auto f = filaPorCodigo(tablaDePagos, "PagCodKey", pago, {"PagNom", "PagEnt"});
    return f ? f->at(0).toString() : QString();
}

QVariant PorcentajeRetencion(const QString& retencion) {
    if (retencion.trimmed().isEmpty()) return {};
    const auto f = filaPorCodigo(tablaDeRete, "ReteCodKey", retencion, {"RetePor"});
    return f ? f->at(0).toDouble() : 0.0;
}

bool AlmacenConIva(const QString& almacen, const QString& articulo) {
    return almacenConIva(almacen, articulo);
}

void CalculaTotalesDocumento(ContextoDocumento& ctx, const CabeceraDocumento& cab,
                             bool dejaActual) {
    // 1. VAT switch: internal notes never carry VAT.
    ctx.serieConIva = serieConIva(cab.CabSer, ctx.serieConIva);
    if (esCodigo(ctx.programa, {"PINTERNO", "PEMIINTE"})) ctx.serieConIva = false;
    DesgloseIva& desglose = desgloseIva();
    desglose.limpia();

    // 5. The party whose discount and VAT regime apply.
    double pPie = 0;
    QString regimen;
    // A customer's payment days, read here with the rest of his row for the due dates below.
    std::optional<DiasPago> diasCliente;
    if (cab.CabTip == QLatin1String("C")) {
        const auto cli = LeeClienteTotales(cab.CabPer);
        if (!cli)
            throw Rechazo(QStringLiteral("Registro de cliente ha sido suprimido por otro usuario"));
        pPie = ctx.programa == QLatin1String("PFACDIR") ? cab.CabDto2 : cli->CliDto3;
        if (ctx.tipoTercero == QLatin1String("C")) regimen = cli->CliIva;
        diasCliente = cli->dias;
    } else if (cab.CabTip == QLatin1String("P")) {
        dao::Recordset& pro = tabla(ses().rsProve, "Prove");
        if (!buscaIgual(pro, "ProCodKey", {cab.CabPer}))
            throw Rechazo(
                QStringLiteral("Registro de proveedor ha sido suprimido por otro usuario"));
        pPie = numero(pro, "ProDto3");
        if (ctx.tipoTercero == QLatin1String("P")) regimen = texto(pro, "ProIva");
    }
    const double pEsp = cab.CabDEsp;

    // 6, 7. Lines, then carriage and expenses without discounts.
    const double bruto = sumaLineas(ctx, cab.CabSer, cab.CabPer, cab.CabNum, pEsp,
                                    pPie, regimen, desglose);
    AcumulaIva(ctx, cab.CabPor, ClaseImporte::Portes, regimen, desglose);
    AcumulaIva(ctx, cab.CabGas, ClaseImporte::Gastos, regimen, desglose);

    // 3, 4: the row, written only now that nothing can stop the totalling.
    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    FilaImpresion fila(aux);
    // The row's columns by position, looked up once (see columnaAux).
    static const struct {
        int AuxPag, AuxNPag, AuxPPie, AuxBru, AuxDEsp, AuxDPie, AuxRetP, AuxRetI, AuxNetP, AuxNet,
            AuxEnt, AuxFecF;
    } columna = [&] {
        const auto c = [&](const char* n) { return ColumnaImpresion(aux, n); };
        return decltype(columna){c("AuxPag"),  c("AuxNPag"), c("AuxPPie"), c("AuxBru"),
                                 c("AuxDEsp"), c("AuxDPie"), c("AuxRetP"), c("AuxRetI"),
                                 c("AuxNetP"), c("AuxNet"),  c("AuxEnt"),  c("AuxFecF")};
    }();
    const auto pon = [&](int c, auto&& v) { fila.pon(c, std::forward<decltype(v)>(v)); };
    // Every amount of the row is written below.
    IniciaFilaImpresion(fila, aux, ctx, cab, false);
    fila.pon(columna.AuxPag, cab.CabPag);
    fila.pon(columna.AuxNPag, NombrePago(cab.CabPag));
    fila.pon(columna.AuxPPie, pPie);
    fila.pon(columna.AuxBru, bruto);

    // 8. Footer discounts, in cascade and unrounded; empty when there is none.
    double x = bruto;
    QVariant dEsp, dPie;
    if (pEsp != 0) {
        dEsp = x * pEsp / 100;
        x -= dEsp.toDouble();
    }
    if (pPie != 0) dPie = x * pPie / 100;
    fila.pon(columna.AuxDEsp, dEsp);
    fila.pon(columna.AuxDPie, dPie);

    // 9 to 12.
    const double s = huecosRedondeados(aux, desglose, pon);
    const QVariant retP = PorcentajeRetencion(cab.CabRet);
    fila.pon(columna.AuxRetP, retP);
    const double retI = retP.toDouble() != 0 ? redondea(retP.toDouble() * bruto / 100) : 0;
    fila.pon(columna.AuxRetI, retI);
    fila.pon(columna.AuxNetP, s);
    fila.pon(columna.AuxNet, s - retI);
    const double anticipo = cab.CabEnt != 0 ? cab.CabEnt : anticipoDelPago(cab.CabPag, s);
    fila.pon(columna.AuxEnt, anticipo);
    // 13. Due dates of the documents that print them, from the row's payment term, net,
    // advance and invoice date as stored.
    if (esCodigo(ctx.programa, {"PFACDIR", "PEMIALB", "PCABECE", "PALBAFAC", "PFACISP", "PREPALB"})) {
        const QVariant fecha = fila.valorEn(columna.AuxFecF);
        // A customer's row was read above; a blank party has no payment days.
        const DiasPago dias = cab.CabPer.trimmed().isEmpty() ? DiasPago{}
                              : diasCliente                  ? *diasCliente
                                                             : diasDelCliente(cab.CabPer);
        const auto seis = CalculaVencimientos(
            fila.valorEn(columna.AuxPag).toString(), fila.valorEn(columna.AuxNet).toDouble(),
            fila.valorEn(columna.AuxEnt).toDouble(),
            fecha.isNull() ? FechaNula() : dao::fromOleDate(fecha.toDouble()).date(), dias);
        if (seis) {
            static const QString fechas[6] = {QStringLiteral("AuxFec1"), QStringLiteral("AuxFec2"),
                                              QStringLiteral("AuxFec3"), QStringLiteral("AuxFec4"),
                                              QStringLiteral("AuxFec5"), QStringLiteral("AuxFec6")};
            static const QString importes[6] = {
                QStringLiteral("AuxImp1"), QStringLiteral("AuxImp2"), QStringLiteral("AuxImp3"),
                QStringLiteral("AuxImp4"), QStringLiteral("AuxImp5"), QStringLiteral("AuxImp6")};
            for (int i = 0; i < 6; ++i) {
                fila.pon(fechas[i], (*seis)[size_t(i)].vencimiento);
                fila.pon(importes[i], (*seis)[size_t(i)].importe);
            }
        }
    }
    // 14.
    fila.escribe(dejaActual);
}

namespace {

// The columns of CabAux the invoice totals read and write, by position (looked up once: the
// column order is the same in every company database).
struct ColumnasFactura {
    int AuxFac, AuxTip, AuxDef, AuxSer, AuxUsu, AuxPer, AuxPEsp, AuxPor, AuxGas, AuxBru, AuxEnt,
        AuxNum, AuxRetP, AuxPag, AuxDEsp, AuxPPie, AuxDPie, AuxRetI, AuxNetP, AuxNet;
    static const ColumnasFactura& de(dao::Recordset& aux) {
        static const ColumnasFactura c = [&] {
            const auto n = [&](const char* campo) { return ColumnaImpresion(aux, campo); };
            return ColumnasFactura{n("AuxFac"),  n("AuxTip"),  n("AuxDef"), n("AuxSer"), n("AuxUsu"),
                                   n("AuxPer"),  n("AuxPEsp"), n("AuxPor"), n("AuxGas"), n("AuxBru"),
                                   n("AuxEnt"),  n("AuxNum"),  n("AuxRetP"), n("AuxPag"), n("AuxDEsp"),
                                   n("AuxPPie"), n("AuxDPie"), n("AuxRetI"), n("AuxNetP"), n("AuxNet")};
        }();
        return c;
    }
};

QString textoEn(const dao::Recordset& rs, int columna) {
    return rs.field(columna).toString();
}

// One row of the invoice added to its sums: its lines, carriage and expenses. `texto(c)` and
// `numero(c)` read the row's column c as stored; the walk over the stored rows and the rows
// built in memory both add through here, so the two give the same figures.
template <class Texto, class Numero>
void anadeFilaFactura(SumasFactura& t, ContextoDocumento& ctx, const ColumnasFactura& k,
                      DesgloseIva& desglose, Texto&& texto, Numero&& numero) {
    const QString persona = texto(k.AuxPer);
    QString regimen;
    if (const auto cli = clienteDeFactura(persona)) {
        t.dto3 = cli->CliDto3;
        regimen = cli->CliIva;
    } else {
        t.dto3 = 0;
    }
    const double pEsp = numero(k.AuxPEsp);
    const double porNota = numero(k.AuxPor), gasNota = numero(k.AuxGas);
    const double bruNota = numero(k.AuxBru);
    t.anticipos += numero(k.AuxEnt);
    const QString numNota = texto(k.AuxNum);
    t.bruto += sumaLineas(ctx, ctx.serie, persona, numNota, pEsp, t.dto3, regimen, desglose);
    t.portes += porNota;
    t.gastos += gasNota;
    AcumulaIva(ctx, porNota, ClaseImporte::Portes, regimen, desglose);
    AcumulaIva(ctx, gasNota, ClaseImporte::Gastos, regimen, desglose);
    const double esp = pEsp != 0 ? bruNota * pEsp / 100 : 0;
    t.dEsp += esp;
    if (t.dto3 != 0) t.dPie += (bruNota - esp) * t.dto3 / 100;
}

// The sums written on the invoice's last row, up to its advance (the due dates follow):
// `pon(c, v)` writes column c, `texto(c)` and `numero(c)` read the row as it stands then.
template <class Pon, class Texto, class Numero>
void escribeSumasFactura(const SumasFactura& t, dao::Recordset& aux, const ColumnasFactura& k,
                         DesgloseIva& desglose, Pon&& pon, Texto&& texto, Numero&& numero) {
    const double brutoR = redondea(t.bruto);
    pon(k.AuxBru, brutoR);
    pon(k.AuxDEsp, redondea(t.dEsp));
    pon(k.AuxPPie, t.dto3);
    pon(k.AuxDPie, redondea(t.dPie));
    pon(k.AuxPor, redondea(t.portes));
    pon(k.AuxGas, redondea(t.gastos));
    const double s = huecosRedondeados(aux, desglose, pon);
    const double ret = numero(k.AuxRetP);
    const double retI = ret != 0 ? redondea(ret * brutoR / 100) : 0;
    pon(k.AuxRetI, retI);
    pon(k.AuxNetP, s);
    pon(k.AuxNet, s - retI);
    pon(k.AuxEnt, t.anticipos != 0 ? t.anticipos : anticipoDelPago(texto(k.AuxPag), s));
}

} // namespace

void CalculaTotalesFactura(ContextoDocumento& ctx, QString& numeroFactura, dao::Recordset* propio) {
    ctx.tipoTercero = QStringLiteral("C");
    ctx.serieConIva = ctx.facturaISP ? false : serieDeFacturaConIva(ctx.serie, ctx.serieConIva);
    DesgloseIva& desglose = desgloseIva();
    desglose.limpia();

    dao::Recordset& aux = propio ? *propio : tabla(ses().rsCabAux, "CabAux");
    const ColumnasFactura& k = ColumnasFactura::de(aux);
    if (!propio && aux.hasCurrent()) {
        if (!esCodigo(ctx.programa, {"PFACTU", "PEMIFAC3"}))
            ctx.clase = textoEn(aux, k.AuxDef) == QLatin1String("A") ? QStringLiteral("A")
                                                                       : QStringLiteral("F");
        ctx.serie = textoEn(aux, k.AuxSer);
    }

    aux.setIndex(QStringLiteral("CabFacKey"));
    aux.seek(dao::SeekOp::GreaterEqual, {ctx.tipo, ctx.clase, ctx.serie, numeroFactura,
                                         ctx.usuario});
    if (aux.noMatch() || aux.eof()) return;
    numeroFactura = textoEn(aux, k.AuxFac);

    SumasFactura sumas;
    const auto texto = [&](int c) { return textoEn(aux, c); };
    const auto num = [&](int c) { return numero(aux, c); };
    // The last row of the invoice as the walk read it: edited without being read again.
    dao::RowStamp ultima;
    bool hayUltima = false;
    for (; !aux.eof(); aux.moveNext()) {
        // The stretch of this invoice: the same side, class and series too, so that an
        // invoice of the next series with the same number is never added in.
        if (textoEn(aux, k.AuxFac) != numeroFactura || !mismoCodigo(textoEn(aux, k.AuxTip), ctx.tipo) ||
            !mismoCodigo(textoEn(aux, k.AuxDef), ctx.clase) ||
            !mismoCodigo(textoEn(aux, k.AuxSer), ctx.serie))
            break;
        if (textoEn(aux, k.AuxUsu) != ctx.usuario) continue;
        anadeFilaFactura(sumas, ctx, k, desglose, texto, num);
        ultima = aux.rowStamp();
        hayUltima = true;
    }
    if (!hayUltima) return;

    aux.editRow(ultima);
    escribeSumasFactura(sumas, aux, k, desglose,
                        [&](int c, const QVariant& v) { aux.setValue(c, v); }, texto, num);
    const QString cliente = textoEn(aux, k.AuxPer);
    DiasPago dias;
    if (!cliente.trimmed().isEmpty())
        if (const auto c = clienteDeFactura(cliente)) dias = c->dias;
    CalculaVencimientos(aux, dias);
    // The recordset stays on the row it has just written.
    aux.update();
}

TotalesDeFacturaEnMemoria::TotalesDeFacturaEnMemoria(ContextoDocumento& ctx) : m_ctx(ctx) {
    ctx.tipoTercero = QStringLiteral("C");
    ctx.serieConIva = ctx.facturaISP ? false : serieDeFacturaConIva(ctx.serie, ctx.serieConIva);
    desgloseIva().limpia();
}

// What the walk of CalculaTotalesFactura does with each row, on the row's values as stored.
void TotalesDeFacturaEnMemoria::anade(const FilaImpresion& fila) {
    const ColumnasFactura& k = ColumnasFactura::de(tabla(ses().rsCabAux, "CabAux"));
    anadeFilaFactura(
        m_sumas, m_ctx, k, desgloseIva(), [&](int c) { return fila.valorEn(c).toString(); },
        [&](int c) { return fila.valorEn(c).toDouble(); });
}

// What CalculaTotalesFactura writes on the last row, in the same order, each figure read back
// as stored where the walk reads it back from the row in edit.
void TotalesDeFacturaEnMemoria::escribeEn(FilaImpresion& fila) {
    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    const ColumnasFactura& k = ColumnasFactura::de(aux);
    const auto pon = [&](int c, const QVariant& v) { fila.pon(c, v); };
    escribeSumasFactura(
        m_sumas, aux, k, desgloseIva(), pon, [&](int c) { return fila.valorEn(c).toString(); },
        [&](int c) { return fila.valorEn(c).toDouble(); });
    const QString pago = fila.valorEn(k.AuxPag).toString();
    const QString cliente = fila.valorEn(k.AuxPer).toString();
    DiasPago dias;
    if (!cliente.trimmed().isEmpty())
        if (const auto c = clienteDeFactura(cliente)) dias = c->dias;
    // CalculaVencimientos on the row in edit: the term, net, advance and invoice date as the
    // row holds them.
    const QVariant& fecha = fila.valorEn(ColumnaImpresion(aux, "AuxFecF"));
    const auto seis = CalculaVencimientos(
        pago, fila.valorEn(k.AuxNet).toDouble(), fila.valorEn(k.AuxEnt).toDouble(),
        fecha.isNull() ? FechaNula() : dao::fromOleDate(fecha.toDouble()).date(), dias);
    if (!seis) return;
    static const char* const fechas[6] = {"AuxFec1", "AuxFec2", "AuxFec3",
                                          "AuxFec4", "AuxFec5", "AuxFec6"};
    static const char* const importes[6] = {"AuxImp1", "AuxImp2", "AuxImp3",
                                            "AuxImp4", "AuxImp5", "AuxImp6"};
    for (size_t i = 0; i < 6; ++i) {
        fila.pon(ColumnaImpresion(aux, fechas[i]), (*seis)[i].vencimiento);
        fila.pon(ColumnaImpresion(aux, importes[i]), (*seis)[i].importe);
    }
}

} // namespace engine
