#include "engine/ActFich.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>

#include "db/Codigos.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "platform/db/Recordset.h"
#include "engine/Avisos.h"

namespace engine {

namespace {

// Contabilizacion::ejecuta for a body given by value: inside a running posting the body runs
// where it stands, without being wrapped in a std::function first (a line's postings run
// several such bodies inside the document's posting).
template <class F>
bool contabiliza(F&& cuerpo) {
    if (Contabilizacion::enCurso()) {
        cuerpo();
        return true;
    }
    return Contabilizacion::ejecuta(std::function<void()>(std::forward<F>(cuerpo)));
}

void compruebaMes(int mes) {
    // A month outside 1..12 would write into a neighbouring column of the row.
    if (mes < 1 || mes > 12) throw std::out_of_range("engine: posting month must be 1..12");
}

// Exits of delivery notes and invoices: what every customer sale does to stock.
bool esGrupoVenta(const QString& p) {
    return esCodigo(
        p, {u"PCABECE", u"PALBAFAC", u"PFACISP", u"PPLANTI", u"PFACDIR", u"PSUPRIME", u"PCBOALBA"});
}

// The sign an internal-note movement gives to the customer, zone and family postings (times
// the posting's own sign, so that taking the line back undoes it); 0 when the movement posts
// nothing there.
int signoInterno(const QString& mov) {
    if (esCodigo(mov, {u"SV", u"SD", u"SA", u"SC"})) return 1;
    if (esCodigo(mov, {u"EA", u"ED"})) return -1;
    return 0;
}

// The average cost before an entry, for taking that entry back. The stored average at the
// movement (HisMed) is taken when posting the entry on it gives the current average (the
// entry is the last thing that moved it); otherwise the entry is removed from the weighted
// average.
double medioSinEntrada(double stockActual, double medioActual, double cantidad, double importe,
                       double medioAnterior) {
    if (cantidad == 0) return medioActual;
    const double stockAnterior = stockActual - cantidad;
    if (PrecioMedio(stockAnterior, medioAnterior, cantidad, importe) == medioActual)
        return medioAnterior;
    if (RedondeoBancario(stockAnterior, 2) == 0) return medioActual;
    return Redondea((stockActual * medioActual - importe) / stockAnterior, RedondeoPrecio);
}

} // namespace

ContextoContable ContextoContable::actual() {
    ContextoContable c;
    db::Sesion& s = db::sesion();
    c.programa = s.ProgramaActivo;
    if (c.programa == QLatin1String("PFACISP")) {
        try {
            const dao::Recordset& iva = tabla(s.rsIva, "Iva");
            if (iva.hasCurrent()) c.ivaInversion = iva.field(QStringLiteral("IvaPor")).toDouble();
        } catch (const std::logic_error&) {
            // no company open: no rate
        }
    }
    return c;
}

LineaHisto LineaHisto::desdeHisto(const dao::Recordset& rs) {
    // The fields by name, in the order read below. Walks read row after row of the same
    // recordset: the positions found for the last one are taken again while every name there
    // still matches.
    static const char* const campos[] = {
        "IdHis",  "HisTip", "HisDef", "HisEst", "HisLin", "HisTLin", "HisTMov", "HisSer",
        "HisPer", "HisPer2", "HisZon", "HisFam", "HisAlm", "HisRef", "HisMat", "HisFec",
        "HisCan", "HisPre", "HisDto", "HisImp", "HisIva", "HisMed"};
    constexpr int n = int(sizeof(campos) / sizeof(campos[0]));
    thread_local int posiciones[n] = {};
    thread_local int columnas = -1;
    // The recordset the positions were last found or checked on: while it lives its fields stay.
    thread_local std::weak_ptr<void> comprobado;
    bool valen = columnas == rs.fieldCount();
    if (valen && comprobado.lock() != rs.implPtr())
        for (int i = 0; valen && i < n; ++i)
            valen = rs.fieldDef(posiciones[i]).name == QLatin1String(campos[i]);
    if (!valen) {
        columnas = -1;
        for (int i = 0; i < n; ++i)
            posiciones[i] = rs[campos[i]].ordinalPosition(); // 3265 when a field is missing
        columnas = rs.fieldCount();
    }
    comprobado = rs.implPtr();
    const auto f = [&](int i) { return rs.field(posiciones[i]); };
    LineaHisto l;
    l.IdHis = f(0).toLong();
    l.HisTip = f(1).toString();
    l.HisDef = f(2).toString();
    l.HisEst = f(3).toString();
    l.HisLin = f(4).toString();
    l.HisTLin = f(5).toString();
    l.HisTMov = f(6).toString();
    l.HisSer = f(7).toString();
    l.HisPer = f(8).toString();
    l.HisPer2 = f(9).toString();
    l.HisZon = f(10).toString();
    l.HisFam = f(11).toString();
    l.HisAlm = f(12).toString();
    l.HisRef = f(13).toString();
    l.HisMat = f(14).toString();
    l.HisFec = fechaDe(f(15).value());
    l.HisCan = f(16).toDouble();
    l.HisPre = f(17).toDouble();
    l.HisDto = f(18).toDouble();
    l.HisImp = f(19).toDouble();
    l.HisIva = f(20).toDouble();
    l.HisMed = f(21).toDouble();
    return l;
}

namespace {

// The net amount worked out from the line's warehouse row, which is current in `alm`.
template <class Fila>
double netoDeFila(const LineaHisto& linea, double importe, const ContextoContable& ctx,
                  const Fila& alm) {
    if (!marca(alm, "AlmIva")) return importe;
    return NetoIvaIncluido(linea, importe, ctx);
}

} // namespace

double NetoIvaIncluido(const LineaHisto& linea, double importe, const ContextoContable& ctx) {
    double tipo = linea.HisIva;
    if (ctx.programa == QLatin1String("PFACISP"))
        tipo = ctx.ivaInversion.value_or(0.0);
    else if (tipo == 0)
        return importe;
    double neto = 100.0 * linea.HisPre / (100.0 + tipo) * linea.HisCan;
    neto = neto - linea.HisDto * neto / 100.0;
    return Redondea(neto, RedondeoImporte);
}

namespace {

// Every routine of one line's posting nets the same amount on the same row: the first one
// works it out and the others take it while the posting runs.
struct NetoGuardado {
    quint64 posting = 0;
    QString almacen, articulo, programa;
    double importe = 0, precio = 0, cantidad = 0, descuento = 0, iva = 0, neto = 0;
    bool vale(const LineaHisto& l, double imp, const ContextoContable& ctx) const {
        return posting != 0 && posting == Contabilizacion::numero() && almacen == l.HisAlm &&
               articulo == l.HisRef && programa == ctx.programa && importe == imp &&
               precio == l.HisPre && cantidad == l.HisCan && descuento == l.HisDto &&
               iva == l.HisIva && !ctx.ivaInversion;
    }
    void guarda(const LineaHisto& l, double imp, const ContextoContable& ctx, double n) {
        if (!Contabilizacion::enCurso()) return;
        *this = {Contabilizacion::numero(),
                 l.HisAlm,
                 l.HisRef,
                 ctx.programa,
                 imp,
                 l.HisPre,
                 l.HisCan,
                 l.HisDto,
                 l.HisIva,
                 n};
    }
};

NetoGuardado& netoGuardado() {
    static NetoGuardado n;
    return n;
}

// Whether the prices of a warehouse row include VAT, for each row found in the running posting:
// an invoice's lines share few rows, and no posting writes the flag. Keyed by the codes exactly
// as given; a row not found is sought again (a posting may add it).
struct IvaIncluidoLeido {
    struct Fila {
        QString almacen, articulo;
        bool incluido;
    };
    quint64 posting = 0;
    QList<Fila> filas;

    std::optional<bool> busca(const LineaHisto& l) {
        if (posting != Contabilizacion::numero()) return std::nullopt;
        for (const Fila& f : std::as_const(filas))
            if (f.almacen == l.HisAlm && f.articulo == l.HisRef) return f.incluido;
        return std::nullopt;
    }
    void guarda(const LineaHisto& l, bool incluido) {
        if (!Contabilizacion::enCurso()) return;
        if (posting != Contabilizacion::numero()) {
            posting = Contabilizacion::numero();
            filas.clear();
        }
        filas.append({l.HisAlm, l.HisRef, incluido});
    }
};

IvaIncluidoLeido& ivaIncluidoLeido() {
    static IvaIncluidoLeido l;
    return l;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Rows held in memory for a run

namespace {

AcumuladosEnMemoria*& enMemoria() {
    static AcumuladosEnMemoria* activo = nullptr;
    return activo;
}

} // namespace

namespace {
// The columns asked of the rows held in memory, per table, for as long as the program runs:
// a posting run asks the same few columns of every row it holds (a warehouse row has 66), so
// a row's seek and its copy here take those alone.
std::shared_ptr<std::vector<char>> columnasUsadas(const dao::Recordset& rs, int columnas) {
    static QHash<QString, std::shared_ptr<std::vector<char>>> porTabla;
    std::shared_ptr<std::vector<char>>& u = porTabla[rs.tableName()];
    if (!u || u->size() != size_t(columnas))
        u = std::make_shared<std::vector<char>>(size_t(columnas), 0);
    return u;
}
} // namespace

FilaMemoria::FilaMemoria(const dao::Recordset& rs, bool marca) : m_rs(&rs), m_conMarca(marca) {
    const int n = rs.fieldCount();
    m_id = rs.bookmark().id; // 3021 without a current row
    m_usadas = columnasUsadas(rs, n);
    m_lugar.assign(size_t(n), -1);
    const std::vector<char>& usadas = *m_usadas;
    m_valores.reserve(size_t(std::count(usadas.begin(), usadas.end(), char(1))) + 2);
    for (int i = 0; i < n; ++i)
        if (usadas[size_t(i)]) {
            m_lugar[size_t(i)] = qint16(m_valores.size());
            m_valores.push_back(rs.value(i));
        }
    m_cambiado.assign(m_valores.size(), 0);
    if (m_conMarca) m_marca = rs.rowStamp(); // after the reads: the stamp covers the row as read
}

QVariant FilaMemoria::leeColumna(int ordinal) const {
    if (ordinal < 0 || size_t(ordinal) >= m_lugar.size())
        return m_rs->field(ordinal).value(); // raises the recordset's 3265
    (*m_usadas)[size_t(ordinal)] = 1;
    // The run's transaction holds the row as it was read, but for the columns changed here
    // (held here already): the file gives the column as it was. Read where the recordset
    // still stands on the row, else through a cursor of its own (the recordset keeps its
    // place).
    const dao::Recordset& rs = *m_rs;
    QVariant v;
    if (rs.hasCurrent() && rs.editMode() == dao::EditMode::None && rs.bookmark().id == m_id) {
        v = rs.value(ordinal);
    } else {
        dao::Recordset otro = rs.clone();
        otro.setBookmark(dao::Bookmark::of(m_id));
        v = otro.value(ordinal);
    }
    m_lugar[size_t(ordinal)] = qint16(m_valores.size());
    m_valores.push_back(v);
    m_cambiado.push_back(0);
    return v;
}

int FilaMemoria::ordinal(const char* campo) const {
    // The postings ask every held row for the same few fields, named by literals: the
    // position found for a name is kept by the name's address and taken again while the
    // field at that position still bears that very name (any other table, or another text
    // at the same address, is looked up again).
    // The recordset the name was last found or checked on is kept with it, and the name
    // itself: while that very recordset lives its fields stay, and the name is compared as
    // the bytes given (a name passed from a passing buffer may come again at its address
    // spelling another field).
    struct Visto {
        const char* campo = nullptr;
        int ordinal = -1;
        int columnas = -1;
        char nombre[32] = {};
        std::weak_ptr<void> de;
    };
    thread_local Visto vistos[64];
    Visto& v = vistos[(quintptr(campo) >> 3) & 63];
    const std::shared_ptr<dao::detail::RecordsetImpl>& rs = m_rs->implPtr();
    const auto recuerda = [&](int ordinal) {
        v.campo = campo;
        v.ordinal = ordinal;
        v.columnas = m_rs->fieldCount();
        v.de = rs;
        const size_t n = qstrlen(campo);
        if (n < sizeof v.nombre)
            std::memcpy(v.nombre, campo, n + 1);
        else
            v.nombre[0] = '\0', v.campo = nullptr; // too long to keep: looked up each time
        return ordinal;
    };
    if (v.campo == campo) {
        if (v.columnas == m_rs->fieldCount() && !v.de.owner_before(rs) && !rs.owner_before(v.de) &&
            qstrcmp(v.nombre, campo) == 0)
            return v.ordinal;
        if (v.ordinal < m_rs->fieldCount() && m_rs->fieldDef(v.ordinal).name == QLatin1String(campo))
            return recuerda(v.ordinal);
    }
    const int i = m_rs->fieldIndex(campo);
    if (i < 0) return m_rs->field(campo).ordinalPosition(); // raises the recordset's 3265
    return recuerda(i);
}

void FilaMemoria::setValue(int ordinal, const QVariant& v) {
    if (ordinal < 0 || size_t(ordinal) >= m_lugar.size()) {
        m_rs->field(ordinal); // raises the recordset's 3265
        return;
    }
    qint16& lugar = m_lugar[size_t(ordinal)];
    if (lugar < 0) {
        lugar = qint16(m_valores.size());
        m_valores.push_back(v);
        m_cambiado.push_back(1);
    } else {
        m_valores[size_t(lugar)] = v;
        m_cambiado[size_t(lugar)] = 1;
    }
    m_cambios = true;
}

void FilaMemoria::setValue(const QString& campo, const QVariant& v) {
    setValue(ordinal(campo.toLatin1().constData()), v);
}

AcumuladosEnMemoria::AcumuladosEnMemoria() {
    if (enMemoria()) throw std::logic_error("engine: one set of rows in memory at a time");
    enMemoria() = this;
}

AcumuladosEnMemoria::~AcumuladosEnMemoria() {
    enMemoria() = nullptr;
}

AcumuladosEnMemoria* AcumuladosEnMemoria::activo() {
    return enMemoria();
}

namespace {
// The key of a row held in memory, as asked: its values joined by a unit separator.
QString claveDe(const QVariantList& claves) {
    if (claves.size() == 1) return claves.at(0).toString();
    QString clave;
    clave.reserve(32);
    for (int i = 0; i < claves.size(); ++i) {
        if (i > 0) clave += QChar(0x1f);
        const QVariant& v = claves.at(i);
        if (v.typeId() == QMetaType::QString)
            clave += *static_cast<const QString*>(v.constData());
        else
            clave += v.toString();
    }
    return clave;
}
} // namespace

FilaMemoria* AcumuladosEnMemoria::fila(dao::Recordset& rs, const char* indice,
                                       const QVariantList& claves) {
    return retiene(rs, indice, claves, true);
}

FilaMemoria* AcumuladosEnMemoria::fila(dao::Recordset& rs, const char* indice,
                                       const QString& primera, const QString& segunda) {
    // retiene()'s first test, on the two texts as given.
    for (const Tabla& t : m_tablas) {
        if (t.rs != &rs) continue;
        if (t.ultima && qstrcmp(t.ultimoIndice, indice) == 0 && t.ultimasClaves.size() == 2) {
            const QVariant& x = t.ultimasClaves.at(0);
            const QVariant& y = t.ultimasClaves.at(1);
            if (x.typeId() == QMetaType::QString && y.typeId() == QMetaType::QString &&
                *static_cast<const QString*>(x.constData()) == primera &&
                *static_cast<const QString*>(y.constData()) == segunda)
                return t.ultima;
        }
        break;
    }
    return retiene(rs, indice, {primera, segunda}, true);
}

FilaMemoria* AcumuladosEnMemoria::filaPorCodigo(dao::Recordset& rs, const char* indice,
                                                const QString& codigo) {
    // retiene()'s first test, on the text as given.
    for (const Tabla& t : m_tablas) {
        if (t.rs != &rs) continue;
        if (t.ultima && qstrcmp(t.ultimoIndice, indice) == 0 && t.ultimasClaves.size() == 1) {
            const QVariant& x = t.ultimasClaves.at(0);
            if (x.typeId() == QMetaType::QString &&
                *static_cast<const QString*>(x.constData()) == codigo)
                return t.ultima;
        }
        break;
    }
    return retiene(rs, indice, {codigo}, true);
}

FilaMemoria* AcumuladosEnMemoria::actual(dao::Recordset& rs, const char* indice,
                                         const QVariantList& claves) {
    if (!rs.hasCurrent() || rs.editMode() != dao::EditMode::None) return nullptr;
    return retiene(rs, indice, claves, false);
}

namespace {
// The same key, every part a text spelt alike (as claveDe would join them).
bool mismasClaves(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QVariant& x = a.at(i);
        const QVariant& y = b.at(i);
        if (x.typeId() != QMetaType::QString || y.typeId() != QMetaType::QString ||
            *static_cast<const QString*>(x.constData()) != *static_cast<const QString*>(y.constData()))
            return false;
    }
    return true;
}
} // namespace

FilaMemoria* AcumuladosEnMemoria::retiene(dao::Recordset& rs, const char* indice,
                                          const QVariantList& claves, bool buscar) {
    Tabla* t = tablaDe(rs);
    // A key once found always gives the same row (rows are never let go during a run).
    if (t->ultima && qstrcmp(t->ultimoIndice, indice) == 0 && mismasClaves(t->ultimasClaves, claves))
        return t->ultima;
    const auto recuerda = [&](FilaMemoria* f) {
        t->ultimoIndice = indice;
        t->ultimasClaves = claves;
        t->ultima = f;
        return f;
    };
    QHash<QString, qint64>* porClave = nullptr;
    for (auto& [nombre, hash] : t->porIndice)
        if (qstrcmp(nombre, indice) == 0) porClave = &hash;
    if (!porClave) {
        t->porIndice.emplace_back(indice, QHash<QString, qint64>{});
        porClave = &t->porIndice.back().second;
    }
    const QString clave = claveDe(claves);
    if (auto it = porClave->constFind(clave); it != porClave->constEnd())
        return recuerda(t->filas.value(*it).get());
    if (buscar) {
        // Not yet asked for in this spelling: the index decides which row it is.
        if (t->alDejar && rs.hasCurrent() && rs.editMode() == dao::EditMode::None)
            if (const auto dejada = t->filas.value(rs.bookmark().id)) escribeFila(rs, *dejada);
        if (!buscaIgual(rs, indice, claves)) return nullptr;
    }
    const qint64 id = rs.bookmark().id;
    std::shared_ptr<FilaMemoria>& f = t->filas[id];
    if (!f) {
        // A row of a table written as it is left is written where it stands: no stamp
        // holds its read (the recordset's next seek reads into the same room).
        f = std::make_shared<FilaMemoria>(rs, !t->alDejar);
        t->orden.push_back(id);
    }
    porClave->insert(clave, id);
    return recuerda(f.get());
}

FilaMemoria* AcumuladosEnMemoria::tenida(const dao::Recordset& rs, const char* indice,
                                         const QVariantList& claves) const {
    for (const Tabla& t : m_tablas) {
        if (t.rs != &rs) continue;
        for (const auto& [nombre, hash] : t.porIndice) {
            if (qstrcmp(nombre, indice) != 0) continue;
            const QString clave = claveDe(claves);
            const auto it = hash.constFind(clave);
            return it == hash.constEnd() ? nullptr : t.filas.value(*it).get();
        }
        return nullptr;
    }
    return nullptr;
}

AcumuladosEnMemoria::Tabla* AcumuladosEnMemoria::tablaDe(dao::Recordset& rs) {
    for (Tabla& x : m_tablas)
        if (x.rs == &rs) return &x;
    m_tablas.push_back(Tabla{&rs, false, {}, {}, {}});
    return &m_tablas.back();
}

void AcumuladosEnMemoria::escribeAlDejar(dao::Recordset& rs) {
    tablaDe(rs)->alDejar = true;
}

void AcumuladosEnMemoria::escribeFila(dao::Recordset& rs, FilaMemoria& f,
                                      const dao::RowStamp* sello) {
    if (!f.m_cambios) return;
    EdicionBloqueada edicion = sello ? EdicionBloqueada(rs, *sello) : EdicionBloqueada(rs);
    // In the fields' order, as they stand in the row.
    for (size_t i = 0; i < f.m_lugar.size(); ++i) {
        const qint16 lugar = f.m_lugar[i];
        if (lugar >= 0 && f.m_cambiado[size_t(lugar)]) rs.setValue(int(i), f.m_valores[size_t(lugar)]);
    }
    edicion.actualiza();
    f.m_cambiado.assign(f.m_cambiado.size(), 0);
    f.m_cambios = false;
}

void AcumuladosEnMemoria::escribe() {
    for (Tabla& t : m_tablas) {
        dao::Recordset& rs = *t.rs;
        // The row the recordset still stands on is written first, where it is: positioning
        // on it again would read it once more. Its edit reads it again only when the table
        // has been written since.
        if (rs.hasCurrent() && rs.editMode() == dao::EditMode::None)
            if (const auto actual = t.filas.value(rs.bookmark().id)) escribeFila(rs, *actual);
        // The others in the file's order: each page of the table is visited once.
        std::sort(t.orden.begin(), t.orden.end());
        for (const qint64 id : t.orden) {
            FilaMemoria& f = *t.filas.value(id);
            if (!f.m_cambios) continue;
            if (f.m_conMarca) {
                escribeFila(rs, f, &f.m_marca);
            } else {
                // Stood on again by its id, as an edit from a stamp of a row changed since.
                rs.setBookmark(dao::Bookmark::of(f.m_id));
                escribeFila(rs, f);
            }
        }
    }
}

double numero(const FilaMemoria& f, int ordinal) {
    return f.value(ordinal).toDouble();
}

double numero(const FilaMemoria& f, const char* campo) {
    return f.value(campo).toDouble();
}

QString texto(const FilaMemoria& f, const char* campo) {
    return f.value(campo).toString();
}

bool marca(const FilaMemoria& f, const char* campo) {
    return marca(f.value(campo));
}

void suma(FilaMemoria& f, int ordinal, double delta) {
    f.setValue(ordinal, f.value(ordinal).toDouble() + delta);
}

void suma(FilaMemoria& f, const char* campo, double delta) {
    f.setValue(campo, f.value(campo).toDouble() + delta);
}

void sumaImporte(FilaMemoria& f, int ordinal, double delta) {
    f.setValue(ordinal, Redondea(f.value(ordinal).toDouble() + delta, RedondeoImporte));
}

void sumaImporte(FilaMemoria& f, const char* campo, double delta) {
    f.setValue(campo, Redondea(f.value(campo).toDouble() + delta, RedondeoImporte));
}

namespace {

// Runs `cuerpo` on a row held in memory; false when there is none.
template <class F>
bool enFilaMemoria(FilaMemoria* f, F&& cuerpo) {
    if (!f) return false;
    cuerpo(*f);
    return true;
}

// The row of a posting: in memory while a run holds its rows there, else the recordset's own
// row, locked for one update. Runs `cuerpo` on it; false when the table has no such row.
template <class F>
bool enFila(dao::Recordset& rs, const char* indice, const QVariantList& claves, F&& cuerpo) {
    if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo())
        return enFilaMemoria(m->fila(rs, indice, claves), cuerpo);
    if (!buscaIgual(rs, indice, claves)) return false;
    EdicionBloqueada edicion(rs);
    cuerpo(rs);
    edicion.actualiza();
    return true;
}

// enFila for a key of one text (a party's code): a row held in memory is found by the code
// as given, without the key's list being built.
template <class F>
bool enFilaDeCodigo(dao::Recordset& rs, const char* indice, const QString& codigo, F&& cuerpo) {
    if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo())
        return enFilaMemoria(m->filaPorCodigo(rs, indice, codigo), cuerpo);
    return enFila(rs, indice, {codigo}, cuerpo);
}

} // namespace

void LineaHisto::aHisto(dao::Recordset& rs) const {
    const auto pon = [&](const char* campo, const QVariant& v) {
        rs.setValue(QString::fromLatin1(campo), v);
    };
    pon("HisTip", HisTip);
    pon("HisDef", HisDef);
    pon("HisEst", HisEst);
    pon("HisLin", HisLin);
    pon("HisTLin", HisTLin);
    pon("HisTMov", HisTMov);
    pon("HisSer", HisSer);
    pon("HisPer", HisPer);
    pon("HisPer2", HisPer2);
    pon("HisZon", HisZon);
    pon("HisFam", HisFam);
    pon("HisAlm", HisAlm);
    pon("HisRef", HisRef);
    pon("HisMat", HisMat);
    pon("HisFec", HisFec.isValid() ? QVariant(HisFec) : QVariant());
    pon("HisCan", HisCan);
    pon("HisPre", HisPre);
    pon("HisDto", HisDto);
    pon("HisImp", HisImp);
    pon("HisIva", HisIva);
    pon("HisMed", HisMed);
}

void DesglosaIvaIncluido(const LineaHisto& linea, double& importe, const ContextoContable& ctx) {
    if (importe == 0 || !linea.esArticulo()) return;
    NetoGuardado& guardado = netoGuardado();
    if (guardado.vale(linea, importe, ctx)) {
        importe = guardado.neto;
        return;
    }
    dao::Recordset& rs = tabla(db::sesion().rsAlmacen, "Almacen");
    double neto = importe;
    if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
        const FilaMemoria* f = m->fila(rs, "AlmCodKey", linea.HisAlm, linea.HisRef);
        if (!f) return;
        neto = netoDeFila(linea, importe, ctx, *f);
    } else {
        IvaIncluidoLeido& leidos = ivaIncluidoLeido();
        std::optional<bool> incluido = leidos.busca(linea);
        if (!incluido) {
            if (!buscaIgual(rs, "AlmCodKey", {linea.HisAlm, linea.HisRef})) return;
            incluido = marca(rs, "AlmIva");
            leidos.guarda(linea, *incluido);
        }
        if (*incluido) neto = NetoIvaIncluido(linea, importe, ctx);
    }
    guardado.guarda(linea, importe, ctx, neto);
    importe = neto;
}

// ---------------------------------------------------------------------------------------
// Stock

namespace {

// What a posting window does to stock, by its option code.
enum class Existencias {
    Venta,          // exits of delivery notes and invoices
    PedidoCliente,  // customer orders: pending to serve
    PedidoProveedor, // supplier orders: pending to receive
    ConversionCliente, // customer orders converted (and the block update)
    Recepcion,      // supplier orders received
    Reserva,        // quotes and proformas typed
    Presupuesto,    // quotes converted
    Proforma,       // proformas converted
    Interno,        // internal notes
    Nada
};

Existencias clasificaExistencias(const QString& p) {
    if (esGrupoVenta(p)) return Existencias::Venta;
    if (esCodigo(p, {u"PPEDCLI", u"PCBOPCL"})) return Existencias::PedidoCliente;
    if (esCodigo(p, {u"PPEDPRO", u"PPEDAUTO"})) return Existencias::PedidoProveedor;
    if (esCodigo(p, {u"PACTCLI", u"PBLOQUE"})) return Existencias::ConversionCliente;
    if (p == QLatin1String("PACTPRO")) return Existencias::Recepcion;
    if (esCodigo(p, {u"PPRESU", u"PPROFOR"})) return Existencias::Reserva;
    if (p == QLatin1String("PACTPRE")) return Existencias::Presupuesto;
    if (p == QLatin1String("PACTFOR")) return Existencias::Proforma;
    if (p == QLatin1String("PINTERNO")) return Existencias::Interno;
    return Existencias::Nada;
}

// The same, for the code the last posting gave (a document's lines all post under one).
Existencias existenciasDe(const QString& p) {
    static QString vista;
    static Existencias clase = Existencias::Nada;
    static bool hay = false;
    if (hay && p == vista) return clase;
    clase = clasificaExistencias(p);
    vista = p;
    hay = true;
    return clase;
}

template <class Fila>
void acumulaAlmacen(Fila& rs, const LineaHisto& linea, int s, int so, int m, double q,
                    double precio, double a, const ContextoContable& ctx) {
    compruebaMes(m);
    const Existencias clase = existenciasDe(ctx.programa);
    const bool abierta = linea.HisEst == QLatin1String("A");

    if (texto(rs, "AlmSer") == QLatin1String("S")) {
        // Services keep no stock: units sold, the sale and its cost at the average.
        if (clase == Existencias::Venta ||
            ((clase == Existencias::ConversionCliente || clase == Existencias::Presupuesto ||
              clase == Existencias::Proforma) &&
             abierta)) {
            suma(rs, Ordinal::AlmUS + m, s * q);
            sumaImporte(rs, Ordinal::AlmPE + m, s * a);
            sumaImporte(rs, Ordinal::AlmPS + m, s * q * numero(rs, "AlmPreM"));
        }
        return;
    }

    // Additions take the first sign, subtractions the second.
    const auto salida = [&] {
        suma(rs, "AlmSAct", so * q);
        suma(rs, Ordinal::AlmUS + m, s * q);
        sumaImporte(rs, Ordinal::AlmPS + m, s * a);
    };
    const auto entrada = [&] {
        suma(rs, "AlmSAct", s * q);
        suma(rs, Ordinal::AlmUE + m, s * q);
        sumaImporte(rs, Ordinal::AlmPE + m, s * a);
    };
    // The average cost of a purchase, worked out from the stock before the entry.
    const auto medio = [&] {
        const double stock = numero(rs, "AlmSAct");
        const double actual = numero(rs, "AlmPreM");
        const double nuevo = s > 0 ? PrecioMedio(stock, actual, q, a)
                                   : medioSinEntrada(stock, actual, q, a, linea.HisMed);
        rs.setValue("AlmPreM", nuevo);
    };
    const auto pendienteServir = [&] { suma(rs, "AlmSPenS", s * q); };
    const auto pendienteRecibir = [&] { suma(rs, "AlmSPenR", s * q); };
    const auto reservado = [&] { suma(rs, "AlmSRes", so * q); };

    if (clase == Existencias::Venta) {
        salida();
    } else if (clase == Existencias::PedidoCliente) {
        pendienteServir();
    } else if (clase == Existencias::PedidoProveedor) {
        pendienteRecibir();
    } else if (clase == Existencias::ConversionCliente) {
        abierta ? salida() : pendienteServir();
    } else if (clase == Existencias::Recepcion) {
        if (abierta) {
            medio();
            entrada();
            rs.setValue("AlmPreU", precio);
        } else {
            pendienteRecibir();
        }
    } else if (clase == Existencias::Reserva) {
        reservado();
    } else if (clase == Existencias::Presupuesto) {
        if (linea.HisLin == QLatin1String("PRE"))
            reservado();
        else if (linea.HisLin == QLatin1String("PCL"))
            pendienteServir();
        else if (linea.HisLin == QLatin1String("ALB"))
            salida();
    } else if (clase == Existencias::Proforma) {
        if (abierta)
            salida();
        else if (linea.HisLin == QLatin1String("PCL"))
            pendienteServir();
        else
            reservado();
    } else if (clase == Existencias::Interno) {
        const QString& mov = linea.HisTMov;
        if (esCodigo(mov, {u"SV", u"SD", u"SA", u"SC"})) {
            salida();
        } else if (mov == QLatin1String("EV")) {
            medio();
            rs.setValue("AlmPreU", precio);
            entrada();
        } else if (esCodigo(mov, {u"ED", u"EA"})) {
            entrada();
        } else if (mov == QLatin1String("SR")) {
            suma(rs, "AlmSAct", so * q);
            suma(rs, "AlmSReg", s * q);
        } else if (mov == QLatin1String("ER")) {
            suma(rs, "AlmSAct", s * q);
            suma(rs, "AlmSReg", so * q);
        } else if (mov == QLatin1String("ET")) {
            suma(rs, "AlmSAct", s * q);
            suma(rs, Ordinal::AlmUE + m, s * q);
        } else if (mov == QLatin1String("ST")) {
            suma(rs, "AlmSAct", so * q);
            suma(rs, Ordinal::AlmUS + m, s * q);
        }
    }
}

} // namespace

void AcumulaAlmacen(dao::Recordset& rs, const LineaHisto& linea, int s, int so, int m, double q,
                    double precio, double a, const ContextoContable& ctx) {
    acumulaAlmacen(rs, linea, s, so, m, q, precio, a, ctx);
}

bool ActualizaAlmacen(const LineaHisto& linea, int signo, int signoOpuesto, int mes,
                      double cantidad, double precio, double importe, const ContextoContable& ctx) {
    if (!linea.esArticulo() || ctx.programa.isEmpty()) return true;
    compruebaMes(mes);
    return contabiliza([&] {
        dao::Recordset& rs = tabla(db::sesion().rsAlmacen, "Almacen");
        const auto cuerpo = [&](auto& fila) {
            const double neto = importe == 0 ? 0.0 : netoDeFila(linea, importe, ctx, fila);
            if (importe != 0) netoGuardado().guarda(linea, importe, ctx, neto);
            acumulaAlmacen(fila, linea, signo, signoOpuesto, mes, cantidad, precio, neto, ctx);
        };
        bool hay = false;
        if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
            // As enFila, with the row found by its two codes as given.
            if (FilaMemoria* f = m->fila(rs, "AlmCodKey", linea.HisAlm, linea.HisRef)) {
                cuerpo(*f);
                hay = true;
            }
        } else {
            hay = enFila(rs, "AlmCodKey", {linea.HisAlm, linea.HisRef}, cuerpo);
        }
        if (!hay) {
            rs.setLockEdits(false);
            // An internal note goes on without its stock and says nothing.
            if (ctx.programa != QLatin1String("PINTERNO")) avisoSuprimido("almacen");
        }
    });
}

// ---------------------------------------------------------------------------------------
// Customers and suppliers

namespace {

template <class Fila>
void acumulaPersona(Fila& rs, const QString& tipo, const LineaHisto& linea, int s, int m, double a,
                    double c, int modoRiesgo, const ContextoContable& ctx) {
    compruebaMes(m);
    const QString& p = ctx.programa;
    if (tipo == QLatin1String(db::AcuProveedor)) {
        // Suppliers have no cost block. A received order adds its purchases; taking a
        // received line back is the order side of a conversion and leaves them.
        if ((p == QLatin1String("PACTPRO") && s > 0) || p == QLatin1String("PINTERNO"))
            sumaImporte(rs, Ordinal::ProVen + m, s * a);
        return;
    }
    const auto ventas = [&] {
        sumaImporte(rs, Ordinal::CliVen + m, s * a);
        sumaImporte(rs, Ordinal::CliCos + m, s * c);
    };
    const auto riesgoAlbaranes = [&] {
        sumaImporte(rs, "CliRie2A", s * a);
        if (modoRiesgo != 0) return;
        // Shown once the posting has ended, never while the row is held.
        const double concedido = numero(rs, "CliRie2C");
        if (concedido != 0 && numero(rs, "CliRie2A") > concedido)
            Contabilizacion::aviso(QStringLiteral("Se ha superado el límite de riesgo concedido "
                                                  "en ventas. Pulse una tecla. "),
                                   Estilo::Informacion);
        const double cobros = numero(rs, "CliRie3C");
        if (cobros != 0 && numero(rs, "CliRie3A") > cobros)
            Contabilizacion::aviso(QStringLiteral("Se ha superado el límite de riesgo concedido "
                                                  "en cobros. Pulse una tecla. "),
                                   Estilo::Informacion);
    };
    const bool abierta = linea.HisEst == QLatin1String("A");

    if (esCodigo(p,
                 {u"PCABECE", u"PALBAFAC", u"PFACISP", u"PPLANTI", u"PCBOALBA", u"PACTPRE", u"PACTFOR"})) {
        // A quote or proforma converted into an order: the new line is an order line and
        // posts the order risk as a typed one does, and no sales.
        if (ctx.conversionAPedido) {
            if (modoRiesgo == 0 || (modoRiesgo == -1 && linea.HisEst == QLatin1String("P")))
                sumaImporte(rs, "CliRie1A", s * a);
            return;
        }
        if (modoRiesgo == 0 || (modoRiesgo == -1 && abierta)) riesgoAlbaranes();
        ventas();
    } else if (esCodigo(p, {u"PPEDCLI", u"PCBOPCL"})) {
        if (modoRiesgo == 0 || (modoRiesgo == -1 && linea.HisEst == QLatin1String("P")))
            sumaImporte(rs, "CliRie1A", s * a);
    } else if (esCodigo(p, {u"PACTCLI", u"PBLOQUE"})) {
        // The order line leaves (its risk goes down); the delivery-note line comes in.
        if (s < 0) {
            sumaImporte(rs, "CliRie1A", s * a);
        } else {
            riesgoAlbaranes();
            ventas();
        }
    } else if (p == QLatin1String("PFACDIR") || p == QLatin1String("PINTERNO")) {
        ventas();
    } else if (p == QLatin1String("PSUPRIME")) {
        if (abierta) riesgoAlbaranes();
        ventas();
    }
}

} // namespace

void AcumulaPersona(dao::Recordset& rs, const QString& tipo, const LineaHisto& linea, int s, int m,
                    double a, double c, int modoRiesgo, const ContextoContable& ctx) {
    acumulaPersona(rs, tipo, linea, s, m, a, c, modoRiesgo, ctx);
}

bool ActualizaPersona(const QString& tipo, const LineaHisto& linea, int signo, int mes,
                      double importe, double coste, int modoRiesgo, const ContextoContable& ctx) {
    const QString& p = ctx.programa;
    if (linea.esTexto() || p.isEmpty() || esCodigo(p, {u"PPRESU", u"PPROFOR"})) return true;
    compruebaMes(mes);
    QString clase = tipo;
    QString persona = linea.HisPer;
    int s = signo;
    if (p == QLatin1String("PINTERNO")) {
        const QString& mov = linea.HisTMov;
        if (mov == QLatin1String("EV") || mov == QLatin1String("SA")) {
            clase = QLatin1String(db::AcuProveedor);
            s = signo * (mov == QLatin1String("EV") ? 1 : -1);
        } else if (esCodigo(mov, {u"SV", u"SC", u"SD", u"EA", u"ED"})) {
            clase = QLatin1String(db::AcuCliente);
            s = signo * signoInterno(mov);
        } else {
            return true;
        }
        persona = linea.HisPer2;
        // An internal movement without a counterpart has nobody to post to.
        if (persona.trimmed().isEmpty()) return true;
    }
    const bool proveedor = clase == QLatin1String(db::AcuProveedor);
    return contabiliza([&] {
        double neto = importe;
        DesglosaIvaIncluido(linea, neto, ctx);
        dao::Recordset& rs = proveedor ? tabla(db::sesion().rsProve, "Prove")
                                       : tabla(db::sesion().rsClientes, "Clientes");
        const char* const indice = proveedor ? "ProCodKey" : "CliCodKey";
        const auto cuerpo = [&](auto& fila) {
            acumulaPersona(fila, clase, linea, s, mes, neto, coste, modoRiesgo, ctx);
        };
        if (!enFilaDeCodigo(rs, indice, persona, cuerpo)) {
            rs.setLockEdits(false);
            avisoSuprimido(proveedor ? "proveedor" : "cliente");
        }
    });
}

// ---------------------------------------------------------------------------------------
// Zones and families

namespace {

template <class Fila>
void acumulaZonaFamilia(Fila& rs, const QString& tipo, int s, int m, double a, double c,
                        const ContextoContable& ctx) {
    compruebaMes(m);
    if (ctx.conversionAPedido) return;
    const bool zona = tipo == QLatin1String(db::AcuZona);
    sumaImporte(rs, (zona ? Ordinal::ZonVen : Ordinal::FamVen) + m, s * a);
    sumaImporte(rs, (zona ? Ordinal::ZonCos : Ordinal::FamCos) + m, s * c);
}

} // namespace

void AcumulaZonaFamilia(dao::Recordset& rs, const QString& tipo, int s, int m, double a, double c,
                        const ContextoContable& ctx) {
    acumulaZonaFamilia(rs, tipo, s, m, a, c, ctx);
}

namespace {

void creaFamiliaSuperior(dao::Recordset& rs, const QString& codigo) {
    NuevoRegistroVacio(rs);
    rs.setValue(QStringLiteral("FamCod"), codigo);
    rs.setValue(QStringLiteral("FamNom"), QStringLiteral("GRABAR NOMBRE"));
    rs.setValue(QStringLiteral("FamNiv"), 1);
    rs.update();
}

} // namespace

bool ActualizaZonaFamilia(const QString& tipo, const LineaHisto& linea, const QString& codigo,
                          int signo, int mes, double importe, double coste,
                          const ContextoContable& ctx) {
    const QString& p = ctx.programa;
    const bool zona = tipo == QLatin1String(db::AcuZona);
    if (linea.esTexto() || codigo.isEmpty() || (!zona && !linea.esArticulo()) || p.isEmpty() ||
        esCodigo(p, {u"PPEDCLI", u"PPEDPRO", u"PPRESU", u"PPROFOR", u"PACTPRO"}))
        return true;
    compruebaMes(mes);
    int s = signo;
    if (p == QLatin1String("PINTERNO")) {
        // A return to a supplier is no sale: zones and families keep their figures.
        if (linea.HisTMov == QLatin1String("SA")) return true;
        const int propio = signoInterno(linea.HisTMov);
        if (propio == 0) return true;
        s = signo * propio;
    }
    return contabiliza([&] {
        double neto = importe;
        DesglosaIvaIncluido(linea, neto, ctx);
        // Each row posted, and the superior family it names.
        QString superior;
        const auto acumula = [&](auto& fila) {
            acumulaZonaFamilia(fila, tipo, s, mes, neto, coste, ctx);
            if (!zona) superior = texto(fila, "FamSup").trimmed();
        };
        if (zona) {
            dao::Recordset& rs = tabla(db::sesion().rsZonas, "Zonas");
            if (!enFila(rs, "ZonCodKey", {codigo}, acumula)) {
                rs.setLockEdits(false);
                avisoSuprimido("zonas");
            }
            return;
        }
        dao::Recordset& rs = tabla(db::sesion().rsFamilias, "Familias");
        if (!enFila(rs, "FamCodKey", {codigo}, acumula)) {
            rs.setLockEdits(false);
            avisoSuprimido("familias");
            return;
        }
        // Up the tree, one ancestor at a time. A chain that comes back to a family already
        // posted is a loop in the data: the walk stops there so that nothing is posted twice.
        // A chain is a few levels deep: a list is cheaper than a hash set here.
        QStringList vistas{codigo.trimmed().toUpper()};
        while (!superior.isEmpty()) {
            if (vistas.contains(superior.toUpper())) {
                Contabilizacion::aviso(
                    QStringLiteral("La familia %1 aparece dos veces en la cadena de familias "
                                   "superiores de %2. Revise el campo de familia superior.")
                        .arg(superior, codigo),
                    Estilo::Exclamacion);
                break;
            }
            vistas.append(superior.toUpper());
            const QString esta = superior;
            if (!enFila(rs, "FamCodKey", {esta}, acumula)) {
                creaFamiliaSuperior(rs, esta);
                break;
            }
        }
        // The recordset is left on the last family posted: the line's own row is held by this
        // posting until it ends (nobody can remove it), and every reader seeks before reading.
    });
}

// ---------------------------------------------------------------------------------------
// Series

namespace {

template <class Fila>
void acumulaSerie(Fila& rs, int s, int m, double a, double c, const ContextoContable& ctx) {
    compruebaMes(m);
    if (ctx.conversionAPedido) return;
    sumaImporte(rs, Ordinal::SerVen + m, s * a);
    sumaImporte(rs, Ordinal::SerCos + m, s * c);
}

} // namespace

void AcumulaSerie(dao::Recordset& rs, int s, int m, double a, double c,
                  const ContextoContable& ctx) {
    acumulaSerie(rs, s, m, a, c, ctx);
}

bool ActualizaSerie(const LineaHisto& linea, const QString& serie, int signo, int mes,
                    double importe, double coste, const ContextoContable& ctx) {
    if (linea.esTexto() || !esCodigo(ctx.programa, {u"PCABECE", u"PALBAFAC", u"PFACDIR", u"PPLANTI",
                                                    u"PCBOALBA", u"PCBOPCL", u"PFACISP"}))
        return true;
    compruebaMes(mes);
    return contabiliza([&] {
        double neto = importe;
        DesglosaIvaIncluido(linea, neto, ctx);
        dao::Recordset& rs = tabla(db::sesion().rsSeries, "Series");
        if (!enFila(rs, "SerCodKey", {serie},
                    [&](auto& fila) { acumulaSerie(fila, signo, mes, neto, coste, ctx); })) {
            rs.setLockEdits(false);
            avisoSuprimido("series");
        }
    });
}

void NuevoRegistroVacio(dao::Recordset& rs) {
    rs.addNew();
    const int n = rs.fieldCount();
    // Today's date is asked once per row: asking the clock reads the time zone each time.
    QDate hoy;
    for (int i = 0; i < n; ++i) {
        const dao::FieldDef& def = rs.fieldDef(i);
        if (def.autoIncrement) continue;
        switch (def.type) {
        case dao::FieldType::Boolean:
        case dao::FieldType::Byte:
        case dao::FieldType::Integer:
        case dao::FieldType::Long:
        case dao::FieldType::Single:
        case dao::FieldType::Double:
            rs.setValue(i, 0);
            break;
        case dao::FieldType::Date:
            if (!hoy.isValid()) hoy = QDate::currentDate();
            rs.setValue(i, hoy);
            break;
        case dao::FieldType::Text:
        case dao::FieldType::Memo:
            rs.setValue(i, QString());
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Serial numbers

namespace {

bool esEntradaMatricula(const QString& mov) { return codigosEntradaMatricula().contains(mov); }

bool esSalidaMatricula(const QString& mov) { return codigosSalidaMatricula().contains(mov); }

} // namespace

const QStringList& codigosEntradaMatricula() {
    static const QStringList c{"ED", "EV", "ER", "EP", "ET", "EA", "EB"};
    return c;
}

const QStringList& codigosSalidaMatricula() {
    static const QStringList c{"SD", "SC", "SV", "SA", "SR", "ST", "SB", "SF"};
    return c;
}

bool PunteaMatricula(const QString& almacen, const QString& articulo, const QString& matricula,
                     int signo, qint64 idHis) {
    return Contabilizacion::ejecuta([&] {
        dao::Recordset& rs = tabla(db::sesion().rsHisto, "Histo");
        rs.setIndex(QStringLiteral("HisMatKey"));
        const auto recorre = [&](const std::function<void()>& porFila) {
            rs.seek(dao::SeekOp::GreaterEqual, {almacen, articulo, matricula});
            if (rs.noMatch()) return;
            while (!rs.eof()) {
                if (!mismoCodigo(rs["HisAlm"].toString(), almacen) ||
                    !mismoCodigo(rs["HisRef"].toString(), articulo) ||
                    !mismoCodigo(rs["HisMat"].toString(), matricula))
                    break;
                porFila();
                rs.moveNext();
            }
        };
        double entradas = 0, salidas = 0;
        recorre([&] {
            const QString mov = rs["HisTMov"].toString();
            const double q = rs["HisCan"].toDouble();
            const bool entrada = esEntradaMatricula(mov);
            const bool salida = esSalidaMatricula(mov);
            if (!entrada && !salida) return;
            if (rs["IdHis"].toLong() == idHis) {
                (entrada ? entradas : salidas) += signo * q;
            } else if (q >= 0) {
                (entrada ? entradas : salidas) += q;
            } else {
                (entrada ? salidas : entradas) += -q;
            }
        });
        // Balanced: ticked. Unbalanced with units on the larger side: open. Anything else
        // (both zero, or only a taken-back movement left) changes nothing.
        bool punteada;
        if (salidas == entradas && salidas != 0)
            punteada = true;
        else if ((salidas < entradas && entradas != 0) || (salidas > entradas && salidas != 0))
            punteada = false;
        else
            return;
        recorre([&] {
            if (rs["HisPun"].toBool() == punteada && !rs["HisPun"].isNull()) return;
            EdicionBloqueada edicion(rs);
            rs.setValue(QStringLiteral("HisPun"), punteada);
            rs.update();
        });
    });
}

// ---------------------------------------------------------------------------------------
// A whole line

bool ContabilizaLinea(const LineaHisto& linea, int signo, int mes, const ContextoContable& ctx) {
    compruebaMes(mes);
    const QString tipoPersona =
        QLatin1String(linea.HisTip == QLatin1String("P") ? db::AcuProveedor : db::AcuCliente);
    return Contabilizacion::ejecuta([&] {
        const double coste = linea.coste();
        ActualizaAlmacen(linea, signo, -signo, mes, linea.HisCan, linea.HisPre, linea.HisImp, ctx);
        ActualizaPersona(tipoPersona, linea, signo, mes, linea.HisImp, coste, ctx.modoRiesgo, ctx);
        ActualizaSerie(linea, linea.HisSer, signo, mes, linea.HisImp, coste, ctx);
        if (!linea.HisZon.isEmpty())
            ActualizaZonaFamilia(QLatin1String(db::AcuZona), linea, linea.HisZon, signo, mes,
                                 linea.HisImp, coste, ctx);
        if (!linea.HisFam.isEmpty())
            ActualizaZonaFamilia(QLatin1String(db::AcuFamilia), linea, linea.HisFam, signo, mes,
                                 linea.HisImp, coste, ctx);
        if (linea.esArticulo() && !linea.HisMat.isEmpty())
            PunteaMatricula(linea.HisAlm, linea.HisRef, linea.HisMat, signo, linea.IdHis);
    });
}

bool ActualizaBultos(int mes, const ContextoContable& ctx) {
    compruebaMes(mes);
    dao::Recordset& rsHisto = tabla(db::sesion().rsHisto, "Histo");
    const LineaHisto linea = LineaHisto::desdeHisto(rsHisto);
    return Contabilizacion::ejecuta([&] {
        const double coste = linea.coste();
        ActualizaAlmacen(linea, db::SignoRestar, db::SignoSumar, mes, linea.HisCan, linea.HisPre,
                         linea.HisImp, ctx);
        ActualizaPersona(QLatin1String(db::AcuCliente), linea, db::SignoRestar, mes, linea.HisImp,
                         coste, 0, ctx);
        ActualizaSerie(linea, linea.HisSer, db::SignoRestar, mes, linea.HisImp, coste, ctx);
        if (!linea.HisZon.isEmpty())
            ActualizaZonaFamilia(QLatin1String(db::AcuZona), linea, linea.HisZon, db::SignoRestar,
                                 mes, linea.HisImp, coste, ctx);
        if (!linea.HisFam.isEmpty())
            ActualizaZonaFamilia(QLatin1String(db::AcuFamilia), linea, linea.HisFam,
                                 db::SignoRestar, mes, linea.HisImp, coste, ctx);
        if (linea.esArticulo() && !linea.HisMat.isEmpty())
            PunteaMatricula(linea.HisAlm, linea.HisRef, linea.HisMat, db::SignoRestar, linea.IdHis);
        rsHisto.setIndex(QStringLiteral("IdHisKey"));
        rsHisto.seek(dao::SeekOp::Equal, {linea.IdHis});
        if (!rsHisto.noMatch()) rsHisto.remove();
    });
}

} // namespace engine
