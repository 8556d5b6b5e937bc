/*
 * Moves a company from one set of VAT rates to the next, for the 2010 or the 2012 change.
 * EjecutaCambioIva() packs the databases, repairs and compacts the work database, reopens it
 * exclusively and then changes the tax types and the documents in one transaction.
 * ActualizaIvaDocumentos() reads persons, invoicing links, lines and headers into memory, corrects
 * each header, asks AplicaReglasIva() for the rates of its lines and gathers the changed rows in
 * Lotes. The tax types take their rates from DatosIva() and the lines from Reglas(), so the two
 * tables must agree.
 */
#include "tools/CambioIva.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <QSet>

#include <vector>

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "tools/BorradoSerie.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recorrido.h"
#include "tools/Recuperacion.h"

namespace tools {

using recorrido::normaliza;

// The 2010 variant takes the general rate from 16 to 18 and the reduced one from 7 to 8; the 2012
// variant goes from 18 to 21 and from 8 to 10. The last field is `recargos`: when false,
// surcharges are left alone and the persons' regime is ignored.
const DatosVarianteIva& DatosIva(VarianteIva v) {
    static const DatosVarianteIva d2010{"PCBOIVA", "ADAPTACION IVA 2010",
                                        "ADAPTACION DE LOS NUEVOS PORCENTAJES DE IVA",
                                        QDate(2010, 7, 1), 16, 18, 7, 8, false};
    static const DatosVarianteIva d2012{"PCBOIVA2012", "ADAPTACION IVA 2012",
                                        "ADAPTACION DE LOS NUEVOS PORCENTAJES DE IVA 2012",
                                        QDate(2012, 9, 1), 18, 21, 8, 10, true};
    return v == VarianteIva::Iva2010 ? d2010 : d2012;
}

namespace {

// One rule: when the condition holds and the field holds `desde`, it becomes `hasta`.
enum class Campo { Iva, Rec };
// AbonoNueva needs `abonoAnterior`; the other conditions need it to be false. Nueva and Vieja
// split the lines by the start date, while Pedido and AlbaranAbierto go by the line's origin
// whatever its date.
enum class Cuando { AbonoNueva, Nueva, Vieja, RegimenRNueva, Pedido, AlbaranAbierto };
struct Regla {
    const char* nombre;
    Cuando cuando;
    Campo campo;
    double desde, hasta;
};

// The rules, tried in this order on every line; each sees what the rules before it left.
const std::vector<Regla>& Reglas(VarianteIva v) {
    // The order matters. An order line dated before the change and held at 21 goes to 18 by B5 and
    // back to 21 by B9; with B9 ahead of B5 it would end at 18. A line of an open delivery note
    // passes through B5 and B10 in the same way. B5 to B8 must therefore stay ahead of B9 and B10.
    static const std::vector<Regla> r2012 = {
        {"A1", Cuando::AbonoNueva, Campo::Iva, 21, 18},
        {"A2", Cuando::AbonoNueva, Campo::Iva, 10, 8},
        {"A3", Cuando::AbonoNueva, Campo::Rec, 5.2, 4},
        {"A4", Cuando::AbonoNueva, Campo::Rec, 1.4, 1},
        {"B1", Cuando::Nueva, Campo::Iva, 18, 21},
        {"B2", Cuando::Nueva, Campo::Iva, 8, 10},
        // B3 (exempt person) is applied apart: both rates to 0 whatever they are.
        {"B4", Cuando::RegimenRNueva, Campo::Rec, 4, 5.2},
        {"B4", Cuando::RegimenRNueva, Campo::Rec, 1, 1.4},
        {"B5", Cuando::Vieja, Campo::Iva, 21, 18},
        {"B6", Cuando::Vieja, Campo::Iva, 10, 8},
        {"B7", Cuando::Vieja, Campo::Rec, 5.2, 4},
        {"B8", Cuando::Vieja, Campo::Rec, 1.4, 1},
        {"B9", Cuando::Pedido, Campo::Iva, 18, 21},
        {"B9", Cuando::Pedido, Campo::Iva, 8, 10},
        {"B10", Cuando::AlbaranAbierto, Campo::Iva, 18, 21},
        {"B10", Cuando::AlbaranAbierto, Campo::Iva, 8, 10},
    };
    // Here 18 and 8 are the new rates, while in the 2012 list they are the old ones, so the two
    // lists cannot be merged.
    static const std::vector<Regla> r2010 = {
        {"A1", Cuando::AbonoNueva, Campo::Iva, 18, 16},
        {"A2", Cuando::AbonoNueva, Campo::Iva, 8, 7},
        {"B1", Cuando::Nueva, Campo::Iva, 16, 18},
        {"B2", Cuando::Nueva, Campo::Iva, 7, 8},
        {"B5", Cuando::Vieja, Campo::Iva, 18, 16},
        {"B6", Cuando::Vieja, Campo::Iva, 8, 7},
        {"B9", Cuando::Pedido, Campo::Iva, 16, 18},
        {"B9", Cuando::Pedido, Campo::Iva, 7, 8},
        {"B10", Cuando::AlbaranAbierto, Campo::Iva, 16, 18},
        {"B10", Cuando::AlbaranAbierto, Campo::Iva, 7, 8},
    };
    return v == VarianteIva::Iva2010 ? r2010 : r2012;
}

// Blanks around the code and its case do not count: " pcl " is an order too.
bool esPedido(const QString& origen) {
    const QString o = origen.trimmed().toUpper();
    return o == QLatin1String("PCL") || o == QLatin1String("PPR") || o == QLatin1String("PRE") ||
           o == QLatin1String("PRO");
}

// A code as the keys compare it (trailing blanks gone, capitals), appended to `k`; most codes
// are stored so already and are copied as they are.
void anadeNormal(QString& k, const QString& t) {
    // Only trailing blanks go: " A" and "A" remain different codes.
    qsizetype n = t.size();
    while (n > 0 && t.at(n - 1).isSpace())
        --n;
    const QChar* p = t.constData();
    bool minusculas = false;
    for (qsizetype i = 0; i < n && !minusculas; ++i)
        minusculas = p[i].isLower();
    if (minusculas) k += t.left(n).toUpper();
    else k.append(p, n);
}

// Joins five columns into one hash key. Each part is closed by a control character, so "A" with
// "BC" and "AB" with "C" give different keys. Headers, lines and invoicing links are matched
// through this key, so their columns must be passed in the same order.
QString clave(const QVariant& a, const QVariant& b, const QVariant& c, const QVariant& d,
              const QVariant& e) {
    QString k;
    k.reserve(40);
    for (const QVariant* v : {&a, &b, &c, &d, &e}) {
        anadeNormal(k, v->toString());
        k += QChar(0x1f);
    }
    return k;
}

// Rows to be given the same values, gathered and written by a statement per group of rows.
class Lotes {
public:
    // `sql` carries a %1 where the question marks of the IN list go. The database is held by
    // reference and must outlive this object.
    Lotes(const dao::Database& base, QString sql) : m_base(base), m_sql(std::move(sql)) {}
    void anota(const QVariantList& valores, qint64 id) {
        // Few distinct values: a look along the groups costs less than a key per row.
        auto it = std::find_if(m_lotes.begin(), m_lotes.end(),
                               [&](const Lote& l) { return l.valores == valores; });
        if (it == m_lotes.end()) it = m_lotes.insert(m_lotes.end(), Lote{valores, {}});
        it->ids.push_back(id);
        // A full group is written at once and stays in the list, empty, for further rows. With
        // 1200 rows of one value, 500 are written twice here and the last 200 wait for vacia().
        if (it->ids.size() >= kTamano) escribe(*it);
    }
    // Must be called once the last row has been noted: the destructor writes nothing, so groups of
    // fewer than 500 rows would be lost.
    void vacia() {
        for (Lote& l : m_lotes)
            escribe(l);
    }

private:
    static constexpr size_t kTamano = 500;
    struct Lote {
        QVariantList valores;
        std::vector<qint64> ids;
    };
    void escribe(Lote& l) {
        // An empty group has nothing to write, and the index of its last row (size 0 minus 1,
        // unsigned) would wrap round below.
        if (l.ids.empty()) return;
        if (m_sentencia.isEmpty()) {
            QStringList marcas;
            for (size_t i = 0; i < kTamano; ++i)
                marcas << QStringLiteral("?");
            m_sentencia = m_sql.arg(marcas.join(QLatin1Char(',')));
        }
        // One statement text for every group (a short group repeats its last row).
        QVariantList valores = l.valores;
        valores.reserve(l.valores.size() + qsizetype(kTamano));
        // With the ids 10, 11 and 12, the 12 also fills the remaining 497 marks; a repeated value
        // in an IN list changes nothing.
        for (size_t i = 0; i < kTamano; ++i)
            valores << l.ids[qMin(i, l.ids.size() - 1)];
        m_base.execute(m_sentencia, valores);
        l.ids.clear();
    }
    const dao::Database& m_base;
    QString m_sql, m_sentencia;
    std::vector<Lote> m_lotes;
};

struct LineaLeida {
    qint64 id;
    QDate fecha;
    QString origen;
    double iva, rec;
};

} // namespace

// Changes `iva` and `rec` in place and tells whether the line has to be written. In the 2012
// variant, a line dated after the change at 18 and 4 becomes 21 and 5.2 for a person of regime "R"
// (B1, B4), and 21 and 4 for regime "G".
bool AplicaReglasIva(VarianteIva v, const ContextoLineaIva& c, double& iva, double& rec) {
    const DatosVarianteIva& d = DatosIva(v);
    // The start day itself is already new. A line without a valid date counts as old and falls
    // under the Vieja rules.
    const bool nueva = c.fecha.isValid() && c.fecha >= d.fecha;
    const double iva0 = iva, rec0 = rec;
    // With an empty regime neither "R" nor "E" can match, which switches off both the surcharge
    // rule and the exemption.
    const QString regimen = d.recargos ? c.regimen.trimmed().toUpper() : QString();
    for (const Regla& r : Reglas(v)) {
        bool aplica = false;
        switch (r.cuando) {
        case Cuando::AbonoNueva: aplica = c.abonoAnterior && nueva; break;
        case Cuando::Nueva: aplica = !c.abonoAnterior && nueva; break;
        case Cuando::Vieja: aplica = !c.abonoAnterior && !nueva; break;
        case Cuando::RegimenRNueva:
            aplica = !c.abonoAnterior && nueva && regimen == QLatin1String("R");
            break;
        case Cuando::Pedido: aplica = !c.abonoAnterior && esPedido(c.origen); break;
        case Cuando::AlbaranAbierto:
            aplica = !c.abonoAnterior && c.origen.trimmed().toUpper() == QLatin1String("ALB") &&
                     c.albaranAbierto;
            break;
        }
        if (!aplica) continue;
        double& valor = r.campo == Campo::Iva ? iva : rec;
        // The match is exact: a rate that the rule does not name stays as it is, so lines with
        // other rates pass through untouched.
        if (valor == r.desde) valor = r.hasta;
    }
    // B3: an exempt person's line carries no VAT and no surcharge whatever its date (no later
    // rule moves a rate of 0).
    if (!c.abonoAnterior && regimen == QLatin1String("E")) {
        iva = 0;
        rec = 0;
    }
    // Compares with the rates at the start and does not ask whether a rule fired: a line that went
    // from 21 to 18 and back to 21 counts as unchanged and is not written.
    return iva != iva0 || rec != rec0;
}

// The old rate is part of each condition, so a second run finds nothing to change and a type
// already set to another rate is left alone.
void CambiaTiposIva(VarianteIva v) {
    const DatosVarianteIva& d = DatosIva(v);
    const dao::Database& base = db::sesion().dbEmpresa;
    if (d.recargos) {
        // Where the type still has its old rate, the surcharge is set along with it, whatever it
        // was before.
        base.execute(QStringLiteral("UPDATE Iva SET IvaPor = ?, IvaRec = ? WHERE IvaCod = ? AND IvaPor = ?"),
                     {d.generalNuevo, 5.2, QStringLiteral("ORDINA"), d.generalViejo});
        base.execute(QStringLiteral("UPDATE Iva SET IvaPor = ?, IvaRec = ? WHERE IvaCod = ? AND IvaPor = ?"),
                     {d.reducidoNuevo, 1.4, QStringLiteral("REDUCI"), d.reducidoViejo});
    } else {
        base.execute(QStringLiteral("UPDATE Iva SET IvaPor = ? WHERE IvaCod = ? AND IvaPor = ?"),
                     {d.generalNuevo, QStringLiteral("ORDINA"), d.generalViejo});
        base.execute(QStringLiteral("UPDATE Iva SET IvaPor = ? WHERE IvaCod = ? AND IvaPor = ?"),
                     {d.reducidoNuevo, QStringLiteral("REDUCI"), d.reducidoViejo});
    }
}

// Has to run inside the caller's transaction, because it writes as it goes: new persons, deleted
// headers and groups of rows. It also needs the session's recordsets open. The result counts the
// headers visited, not those changed.
qint64 ActualizaIvaDocumentos(VarianteIva v, ProcesoLargo& p) {
    db::Sesion& s = db::sesion();
    const dao::Database& base = s.dbEmpresa;
    const DatosVarianteIva& d = DatosIva(v);
    p.titulo(0, QStringLiteral("Fichero de Cabeceras de Documentos"));
    p.titulo(1, QStringLiteral(" Actualizando Cabecera "));
    p.titulo(2, QString());

    // The persons and the invoicing links, read once.
    QHash<QString, QString> clientes, proveedores;
    QSet<QString> operarios, emisiones;
    {
        dao::Recordset q = base.openRecordset(QStringLiteral("SELECT CliCod, CliIva FROM Clientes"),
                                              dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            clientes.insert(normaliza(q.value(0).toString()), q.value(1).toString());
        q = base.openRecordset(QStringLiteral("SELECT ProCod, ProIva FROM Prove"),
                               dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            proveedores.insert(normaliza(q.value(0).toString()), q.value(1).toString());
        q = base.openRecordset(QStringLiteral("SELECT OpeCod FROM Operario"),
                               dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            operarios.insert(normaliza(q.value(0).toString()));
        q = base.openRecordset(
            QStringLiteral("SELECT EmiTip, EmiDef, EmiSer, EmiCli, EmiAlb FROM EmiFac"),
            dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            emisiones.insert(clave(q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)));
    }
    // Every line of a customer or supplier document, by its document's key.
    QHash<QString, std::vector<LineaLeida>> lineas;
    {
        // Lines of other document types are not read, so a header that is not "C" or "P" finds
        // none in this map and its lines keep their rates.
        dao::Recordset q = base.openRecordset(
            QStringLiteral("SELECT HisTip, HisDef, HisSer, HisPer, HisDoc2, IdHis, HisFec, HisLin, "
                           "HisIva, HisRec FROM Histo WHERE HisTip IN ('C', 'P')"),
            dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext()) {
            lineas[clave(q.value(0), q.value(1), q.value(2), q.value(3), q.value(4))].push_back(
                {q.value(5).toLongLong(), q.value(6).toDate(), q.value(7).toString(),
                 q.value(8).toDouble(), q.value(9).toDouble()});
        }
    }
    // A header as read. The loop corrects `ser`, `est` and `fac` in place; `iva` is the header's
    // own CabIva, a code and not a rate.
    struct Cab {
        qint64 id;
        QString tip, def, ser, per, num, est, fac, iva;
    };
    std::vector<Cab> cabeceras;
    {
        dao::Recordset q = base.openRecordset(
            QStringLiteral("SELECT IdCab, CabTip, CabDef, CabSer, CabPer, CabNum, CabEst, CabFac, "
                           "CabIva FROM Cabece ORDER BY CabTip, CabDef, CabSer, CabNum"),
            dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            cabeceras.push_back({q.value(0).toLongLong(), q.value(1).toString(),
                                 q.value(2).toString(), q.value(3).toString(),
                                 q.value(4).toString(), q.value(5).toString(),
                                 q.value(6).toString(), q.value(7).toString(),
                                 q.value(8).toString()});
    }

    // The changed rows are written in groups of one new value each: a few statements of many
    // rows each, not one statement per row.
    Lotes lineasNuevas(base, QStringLiteral("UPDATE Histo SET HisIva = ?, HisRec = ? WHERE IdHis IN (%1)"));
    // The three fields are written together, so each distinct trio forms a group and a field that
    // did not change gets its own value again.
    Lotes cabecerasNuevas(
        base, QStringLiteral("UPDATE Cabece SET CabSer = ?, CabEst = ?, CabFac = ? WHERE IdCab IN (%1)"));
    qint64 hechas = 0;
    const qint64 total = qint64(cabeceras.size());
    for (Cab& c : cabeceras) {
        p.registro(QStringLiteral("Tipo:") + c.tip + QStringLiteral(" Serie ") + c.ser +
                   QStringLiteral(" Per.") + c.per);
        p.contador(++hechas, total);
        // The session's document type follows the header in hand and is left at that of the last
        // one.
        s.TipoDocumento = c.tip;
        const QString per = normaliza(c.per);
        QString regimen;
        // For type "I" the person is an operator. A missing one is added under a placeholder name
        // and reported, and its code joins the set so that the next document of the same operator
        // does not add it again. The rates and the header of these documents are not touched.
        if (c.tip == QLatin1String("I")) {
            if (!operarios.contains(per)) {
                dao::Recordset& rs = s.rsOperario;
                AgregaRegistroVacio(rs);
                rs.setValue("OpeCod", c.per);
                rs.setValue("OpeNom", QStringLiteral("GRABAR NOMBRE"));
                rs.update();
                operarios.insert(per);
                GrabaProblema(QStringLiteral("OPE"), c.per);
            }
            continue;
        }
        if (c.tip == QLatin1String("C")) {
            auto it = clientes.constFind(per);
            // A header whose customer is missing gets a provisional one. Regime "G" goes into the
            // map, so neither the surcharge rule nor the exemption applies to its lines, and later
            // headers of the same customer find it there.
            if (it == clientes.constEnd()) {
                ClienteProvisional(c.per);
                it = clientes.insert(per, QStringLiteral("G"));
                GrabaProblema(QStringLiteral("CLI"), c.per);
            }
            regimen = it.value();
        } else if (c.tip == QLatin1String("P")) {
            auto it = proveedores.constFind(per);
            // Same remedy for a supplier, whose regime is remembered as empty.
            if (it == proveedores.constEnd()) {
                dao::Recordset& rs = s.rsProve;
                AgregaRegistroVacio(rs);
                rs.setValue("ProCod", c.per);
                rs.setValue("ProNom", QStringLiteral("GRABAR NOMBRE"));
                rs.update();
                it = proveedores.insert(per, QString());
                GrabaProblema(QStringLiteral("PRO"), c.per);
            }
            regimen = it.value();
        }
        if (!d.recargos) regimen.clear();

        // Kept for the comparison at the end of the loop, so that only headers that really changed
        // are written.
        const QString serAntes = c.ser, estAntes = c.est, facAntes = c.fac;
        if (c.tip == QLatin1String("C")) {
            // A series of one or two blanks is stored as empty from now on.
            if (c.ser == QLatin1String(" ") || c.ser == QLatin1String("  ")) c.ser.clear();
            // An open customer document has no invoice, so its invoice field is blanked.
            if (c.est == QLatin1String("A")) c.fac = QStringLiteral("      ");
        }
        // Built after the series was corrected, yet it still matches lines stored with the old
        // one: clave() drops trailing blanks, so a blank series and an empty one give the same
        // key.
        const QString k = clave(c.tip, c.def, c.ser, c.per, c.num);
        // A delivery note marked invoiced without its invoicing link is open again, and its
        // lines take the rates of an open note now (a later run would move them otherwise).
        if (c.tip == QLatin1String("C") && c.def == QLatin1String("A") &&
            c.est != QLatin1String("A") && !emisiones.contains(k)) {
            // Has to happen before `albaranAbierto` is set below, which reads this state: in the
            // 2012 variant a line of origin "ALB" at 18 then goes to 21 by B10.
            c.est = QStringLiteral("A");
            c.fac.clear();
        }
        auto itl = lineas.find(k);
        if (itl == lineas.end() || itl->empty()) {
            // No line of its own: deleted when no line at all follows its key (as the walk of
            // the lines by their key finds it), kept otherwise.
            dao::Recordset& h = s.rsHisto;
            if (!recorrido::buscaDesde(h, "HisAlbKey",
                                       {c.tip, c.def, c.ser, c.per, c.num, QDate(1980, 1, 1), 0})) {
                GrabaProblema(QStringLiteral("CAB"), c.ser + QLatin1Char(' ') + c.per +
                                                         QLatin1Char(' ') + c.num);
                // The row goes at once, and skipping the rest of the loop keeps its id out of
                // cabecerasNuevas, which would otherwise update a header that no longer exists.
                base.execute(QStringLiteral("DELETE * FROM Cabece WHERE IdCab = ?"), {c.id});
                continue;
            }
        } else {
            ContextoLineaIva ctx;
            // "R" in the header's CabIva limits its lines to the A rules, which take a line dated
            // after the change back to the old rates: 21 to 18 in 2012, 18 to 16 in 2010.
            ctx.abonoAnterior = c.iva.trimmed().toUpper() == QLatin1String("R");
            ctx.regimen = regimen;
            ctx.albaranAbierto = c.est == QLatin1String("A");
            bool movidas = false;
            for (LineaLeida& l : *itl) {
                ctx.fecha = l.fecha;
                ctx.origen = l.origen;
                double iva = l.iva, rec = l.rec;
                if (AplicaReglasIva(v, ctx, iva, rec)) {
                    // Both rates are noted even if only one moved, since the statement sets the
                    // two columns together.
                    lineasNuevas.anota({iva, rec}, l.id);
                    movidas = true;
                }
            }
            // An invoiced or posted document keeps its old rates in the invoice register, the
            // VAT book and the printed invoice: the user must look at it.
            const bool pendiente = c.est == QLatin1String("A") || c.est == QLatin1String("P");
            // A document whose `def` is "F" gets the notice even in state "A" or "P". Other
            // documents get it in any other state, and none gets it unless a line really changed.
            if (movidas && (!pendiente || c.def == QLatin1String("F")))
                GrabaTextoProblema(QStringLiteral("Documento facturado: ") + c.tip + c.def +
                                   QLatin1Char(' ') + c.ser + QLatin1Char(' ') + c.per +
                                   QLatin1Char(' ') + c.num +
                                   QStringLiteral(" IVA de sus líneas cambiado. Revise la "
                                                  "factura y el libro de IVA."));
        }
        if (c.ser != serAntes || c.est != estAntes || c.fac != facAntes)
            cabecerasNuevas.anota({c.ser, c.est, c.fac}, c.id);
    }
    // The rows still waiting are written before returning, while the caller's transaction is open;
    // after its commit they would fall outside it.
    lineasNuevas.vacia();
    cabecerasNuevas.vacia();
    p.ocultaBarra();
    return hechas;
}

// True when the last step succeeds. Each earlier failure returns false before any percentage has
// been changed.
bool EjecutaCambioIva(VarianteIva v, ProcesoLargo& p) {
    db::Sesion& s = db::sesion();
    const DatosVarianteIva& d = DatosIva(v);
    // The position serves twice: as a check that the path holds the expected file name, in any
    // case, and to cut out the folder for the file removed below. Without the name the run ends
    // here with nothing touched.
    const int pos = s.RutaBaseEmpresa.indexOf(QStringLiteral("gesvornw.mdb"), 0, Qt::CaseInsensitive);
    if (pos < 0) return false;

    // 1. The packed copy; nothing is touched when it could not be made.
    p.titulo(0, QStringLiteral("Empaquetando Datos. Por favor espere."));
    QString error;
    if (!EmpaquetaBasesEmpresa(s.EmpresaActual + QStringLiteral(".zip"), &error)) {
        p.anotaFallo(QStringLiteral("Empaquetado de Datos"),
                     error + QStringLiteral(". No se ha cambiado nada."));
        return false;
    }
    p.titulo(0, QStringLiteral("Empaquetado de Datos realizado."));

    // 2. Repair and compaction with every handle on the file closed.
    ProcesoLargo::cierraEmpresa();
    // A failed repair is only remembered at this point: the database is closed and must be
    // reopened before the run can leave.
    bool reparada = true;
    try {
        p.titulo(0, QStringLiteral("Comienza la Reparación"));
        dao::Workspace::repairDatabase(s.RutaBaseEmpresa, db::ConexionEmpresa());
        p.titulo(0, QStringLiteral("Fin de la Reparación"));
        // A file of this name left in the folder is removed; if there is none, nothing happens.
        QFile::remove(s.RutaBaseEmpresa.left(pos) + QStringLiteral("Newdat.mdb"));
        p.titulo(0, QStringLiteral("Comienza la Compactación de datos"));
        dao::Workspace::compactInPlace(s.RutaBaseEmpresa, db::ConexionEmpresa());
        p.titulo(0, QStringLiteral("Fin de la Compactación de datos"));
    } catch (const dao::DaoError& e) {
        reparada = false;
        for (const auto& item : e.errors())
            vb::MsgBox(QStringLiteral("¡Falló la Reparación\rNúmero de error: %1\r%2")
                           .arg(item.number)
                           .arg(item.description));
        p.anotaFallo(QStringLiteral("Reparación y Compactación de Datos"),
                     QStringLiteral("Número de error: %1 %2. No se ha cambiado ningún porcentaje.")
                         .arg(e.number())
                         .arg(e.description()));
    }
    try {
        ProcesoLargo::reabreExclusiva();
    } catch (const dao::DaoError& e) {
        // Exclusive use was refused, so whatever was half opened is closed and the company is
        // opened again in the usual way before the run gives up.
        ProcesoLargo::cierraEmpresa();
        db::AbreFicheros();
        p.anotaFallo(QStringLiteral("Reapertura de la base"),
                     QStringLiteral("otro puesto ha abierto la empresa (%1).").arg(e.description()));
        return false;
    }
    // Only now, with the company open again, can a failed repair end the run.
    if (!reparada) return false;

    // 3. The work tables and this run's earlier problem rows emptied; the process rows of the
    // registry stay.
    const dao::Database& base = s.dbEmpresa;
    // These deletes run before the transaction of step 4 begins, so the tables stay empty even if
    // that step fails.
    for (const char* t : {"CabAux", "CabPan", "EtiArt"})
        base.execute(QStringLiteral("DELETE * FROM %1").arg(QLatin1String(t)));
    // The test for NULL is needed because in SQL a NULL compared with <> is not true, so rows
    // without a text would be left behind.
    base.execute(QStringLiteral("DELETE * FROM LisErr WHERE LisUsu = ? AND LisCif = ? AND "
                                "(LisTex <> ? OR LisTex IS NULL)"),
                 {s.UsuarioActual, QString::fromLatin1(d.opcion), QString::fromLatin1(d.titulo)});
    p.titulo(0, QStringLiteral("Realizada la reapertura de la nueva base"));

    // 4. Tax types and documents, all or nothing.
    return p.paso(QStringLiteral("Actualización de porcentajes de IVA"), [&] {
        // Types and lines share this transaction: an error thrown in either step leaves before the
        // commit, so the types cannot end at the new rates with the lines still at the old ones.
        dao::Transaction t(base);
        CambiaTiposIva(v);
        ActualizaIvaDocumentos(v, p);
        t.commit();
    });
}

} // namespace tools
