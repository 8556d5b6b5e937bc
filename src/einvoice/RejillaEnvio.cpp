/*
 * Turns a selection of customer invoices into a query over Factu and describes how its rows appear
 * in a grid. Everything hangs on the column position: kCampos gives the field at each position,
 * and the visible, sortable and captioned columns refer to it by number. FiltroEnvio::donde writes
 * the condition and appends its bound values, SentenciaRejillaEnvio wraps it into a full
 * statement, and FuenteEnvio runs that on the company database and attaches the cell writer.
 * ActualizaRegistroCorreo stands apart: it refreshes the mail data in the register and has to run
 * before the rows are read if they are to show it.
 */
#include "einvoice/RejillaEnvio.h"

#include "db/Sesion.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"

#include <algorithm>

namespace einvoice {

namespace {

// The index in this table is the grid's column number, so inserting or moving a name shifts
// kVisibles, kOrden and the switch in ColumnasRejillaEnvio. Some fields appear twice, such as
// FacSer at 1 and 5 or FacEst at 4 and 8; the repeats hold their positions and must stay.
const char* const kCampos[45] = {
    "IdFac",   "FacSer",    "FacCli",  "FacCta",   "FacEst",   "FacSer",   "FacNum",   "FacFec",
    "FacEst",  "FacCob",    "FacDto1", "FacDto2",  "FacDto3",  "FacPor",   "FacGas",   "FacBas1",
    "FacBas2", "FacBas3",   "FacIva1", "FacIva2",  "FacIva3",  "FacCuoI1", "FacCuoI2", "FacCuoI3",
    "FacRec1", "FacRec2",   "FacRec3", "FacCuoR1", "FacCuoR2", "FacCuoR3", "FacNet",   "FacPag",
    "FacCob",  "FacEnt",    "FacRet",  "FacRetP",  "FacRetI",  "FacNetP",  "FacEMail", "FacDocum",
    "FacEnv",  "FacEnvFec", "FacMar",  "FacISP",   "FacEnvFec"};

// Positions in kCampos that the user sees; ColumnasRejillaEnvio hides the others, yet their values
// are still read, as the window needs IdFac at position 0.
constexpr int kVisibles[] = {1, 2, 6, 7, 8, 9, 37, 38, 39, 40, 41, 42, 43};

// Pairs a grid column with the field it sorts by, which need not be the field it shows.
struct Orden {
    int columna;
    const char* campo;
};
// "Importe" shows FacNetP but sorts by FacNet, as the users are used to.
constexpr Orden kOrden[] = {{1, "FacSer"},    {2, "FacCli"},  {6, "FacNum"},     {7, "FacFec"},
                            {8, "FacEst"},    {9, "FacCob"},  {37, "FacNet"},    {38, "FacEMail"},
                            {39, "FacDocum"}, {40, "FacEnv"}, {41, "FacEnvFec"}, {42, "FacMar"},
                            {43, "FacISP"}};

// Each field is selected once even when kCampos repeats it: 45 names with four repeats give 41
// selected fields. Columns find their value by field name, so two columns can share one selected
// field.
QString seleccion() {
    QStringList campos;
    for (const char* c : kCampos) {
        const QString n = QStringLiteral("Factu.") + QString::fromLatin1(c);
        if (!campos.contains(n)) campos << n;
    }
    return QStringLiteral("SELECT ") + campos.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM Factu");
}

} // namespace

// Conditions and values grow side by side: each question mark added to the text needs its value
// appended to v at the same moment, because they are matched by position. Values are appended to
// whatever v already holds, so callers pass an empty list.
QString FiltroEnvio::donde(QVariantList& v) const {
    QStringList c{QStringLiteral("Factu.FacTip = 'C'")};
    // Until a list is built the other members are ignored, and no value is bound.
    if (vacio) return c.first();
    // Both ends are inclusive and independent: an empty end adds no condition, so the range stays
    // open on that side. The comparison is between texts, which is why invoice numbers must arrive
    // padded like the stored ones.
    const auto rango = [&](const char* campo, const QString& desde, const QString& hasta) {
        if (!desde.isEmpty()) {
            c << QStringLiteral("Factu.%1 >= ?").arg(QLatin1String(campo));
            v << desde;
        }
        if (!hasta.isEmpty()) {
            c << QStringLiteral("Factu.%1 <= ?").arg(QLatin1String(campo));
            v << hasta;
        }
    };
    const auto contiene = [&](const QString& expresion, const QString& texto) {
        if (texto.isEmpty()) return;
        c << expresion + QStringLiteral(" LIKE ?");
        v << dao::likeContains(texto);
    };
    // The series is bound even when blank, so a blank one does not mean every series.
    c << QStringLiteral("Factu.FacSer = ?");
    v << serie;
    // An exact customer from the search panel replaces the range boxes instead of being combined
    // with them.
    if (!clienteIgual.isEmpty()) {
        c << QStringLiteral("Factu.FacCli = ?");
        v << clienteIgual;
    } else {
        rango("FacCli", cliente1, cliente2);
    }
    rango("FacNum", docum1, docum2);
    rango("FacImp", codImp1, codImp2);
    // A half-open day: for 5 March the condition is from 5 March up to but excluding 6 March, so a
    // value that carries a time of day still belongs to its date.
    if (fechaIgual.isValid()) {
        c << QStringLiteral("Factu.FacFec >= ? AND Factu.FacFec < ?");
        v << fechaIgual << fechaIgual.addDays(1);
    } else {
        if (fecha1.isValid()) {
            c << QStringLiteral("Factu.FacFec >= ?");
            v << fecha1;
        }
        // The last day is included by comparing with the day after: an end date of 31 January
        // becomes earlier than 1 February.
        if (fecha2.isValid()) {
            c << QStringLiteral("Factu.FacFec < ?");
            v << fecha2.addDays(1);
        }
    }
    // COALESCE turns a missing address into an empty text of length 0. After trimming, five
    // characters fail and six pass.
    if (soloEMail) c << QStringLiteral("LENGTH(TRIM(COALESCE(Factu.FacEMail, ''))) > 5");
    // The search texts narrow the ranges above, since everything is joined with AND; an empty text
    // adds nothing.
    contiene(QStringLiteral("Factu.FacCli"), clienteContiene);
    contiene(QStringLiteral("Factu.FacNum"), numeroContiene);
    // The amount as text with the decimal comma, as the user sees it.
    contiene(QStringLiteral("REPLACE(CAST(Factu.FacNetP AS TEXT), '.', ',')"), importeContiene);
    contiene(QStringLiteral("Factu.FacEMail"), emailContiene);
    contiene(QStringLiteral("Factu.FacDocum"), documContiene);
    contiene(QStringLiteral("Factu.FacEnvFec"), enviadaContiene);
    return c.join(QStringLiteral(" AND "));
}

QStringList CamposRejillaEnvio() {
    QStringList r;
    for (const char* c : kCampos)
        r << QString::fromLatin1(c);
    return r;
}

// A column missing from kOrden, such as 3, gives an empty name, which the caller takes as not
// sortable.
QString CampoOrdenEnvio(int columna) {
    for (const Orden& o : kOrden)
        if (o.columna == columna) return QString::fromLatin1(o.campo);
    return QString();
}

QList<forms::ColumnaRejilla> ColumnasRejillaEnvio() {
    QList<forms::ColumnaRejilla> cols;
    // The flag may arrive as 1, -1 or true depending on how it was stored, and each of these reads
    // SI; 0 and false show as an empty cell.
    const QHash<QString, QString> siNo{
        {"1", "SI"}, {"-1", "SI"}, {"true", "SI"}, {"0", ""}, {"false", ""}};
    for (int i = 0; i < 45; ++i) {
        forms::ColumnaRejilla c;
        c.campo = QString::fromLatin1(kCampos[i]);
        c.oculta = std::find(std::begin(kVisibles), std::end(kVisibles), i) == std::end(kVisibles);
        // Leaves 38 (FacEMail) and 42 (FacMar) open for editing. The writer that
        // VentanaFacturasCorreo attaches accepts the same two fields, so opening another column
        // needs a change there too.
        c.bloqueada = i != 38 && i != 42;
        switch (i) {
        case 1:
            c.titulo = QStringLiteral("SE");
            break;
        case 2:
            c.titulo = QStringLiteral("Cliente");
            break;
        case 6:
            c.titulo = QStringLiteral("Factura");
            break;
        case 7:
            c.titulo = QStringLiteral("Fecha");
            c.formato = QStringLiteral("dd/mm/yy");
            break;
        case 8:
            c.titulo = QStringLiteral("Estado");
            // Stored state codes on the left, the text shown on the right.
            c.valores = {{"C", "CONTABILIZADA"}, {"Z", "ACTUALIZADA"}};
            break;
        case 9:
            c.titulo = QStringLiteral("Cobrada");
            c.valores = {{"I", "IMPAGADA"}, {"C", "COBRADA"}, {"Z", "CONTABILIZADA"}};
            break;
        case 37:
            c.titulo = QStringLiteral("Importe");
            c.formato = db::sesion().FormatoImporte;
            break;
        case 38:
            c.titulo = QStringLiteral("E-MAIL");
            c.ancho = 200;
            break;
        case 39:
            c.titulo = QString::fromUtf8("Gestión Documental");
            c.ancho = 200;
            break;
        case 40:
            c.titulo = QStringLiteral("Enviada");
            c.valores = siNo;
            break;
        case 41:
            c.titulo = QStringLiteral("Enviada");
            break;
        case 42:
            c.titulo = QStringLiteral("OK");
            c.marca = true;
            break;
        case 43:
            c.titulo = QStringLiteral("ISP");
            break;
        default:
            break;
        }
        cols << c;
    }
    return cols;
}

// The statement and valores belong together: donde fills the list in the order of the question
// marks in the returned text.
QString SentenciaRejillaEnvio(const FiltroEnvio& filtro, QVariantList& valores) {
    return seleccion() + QStringLiteral(" WHERE ") + filtro.donde(valores) +
           QStringLiteral(" ORDER BY Factu.FacSer, Factu.FacNum, Factu.FacFec");
}

// The three updates stand or fall together: an exception leaves before the commit, so the register
// is not left with its marks cleared and its addresses old.
void ActualizaRegistroCorreo(dao::Database& base) {
    dao::Transaction t(base);
    base.execute(QStringLiteral("UPDATE Factu SET FacMar = 0 WHERE FacMar <> 0"));
    // COALESCE on both sides makes a null address equal to an empty one; a plain comparison with
    // null would be neither true nor false and the row would be skipped. A customer that no longer
    // exists yields a null subquery, so the invoice's address becomes empty.
    base.execute(QStringLiteral("UPDATE Factu SET FacEMail = COALESCE((SELECT Clientes.CliEMail "
                                "FROM Clientes WHERE Clientes.CliCod = "
                                "Factu.FacCli), '') WHERE FacTip = 'C' AND COALESCE(FacEMail, '') "
                                "<> COALESCE((SELECT Clientes.CliEMail "
                                "FROM Clientes WHERE Clientes.CliCod = Factu.FacCli), '')"));
    // The EXISTS test demands a customer with a print code that differs from the invoice's. With
    // 03 on the customer and null on the invoice the row is updated; with an empty code on the
    // customer the invoice keeps its own.
    base.execute(QStringLiteral("UPDATE Factu SET FacImp = (SELECT Clientes.CliCodImp FROM "
                                "Clientes WHERE Clientes.CliCod = Factu.FacCli) "
                                "WHERE FacTip = 'C' AND EXISTS (SELECT 1 FROM Clientes WHERE "
                                "Clientes.CliCod = Factu.FacCli AND "
                                "COALESCE(Clientes.CliCodImp, '') <> '' AND COALESCE(Factu.FacImp, "
                                "'') <> Clientes.CliCodImp)"));
    t.commit();
}

// With vacia the same fields are selected under a condition that is never true, so the grid gets
// its columns but no rows, and the filter is not looked at. An empty escribe gives rows whose
// edits are refused.
std::shared_ptr<FuenteFacturas> FuenteEnvio(const FiltroEnvio& filtro,
                                            FuenteFacturas::Escribe escribe, bool vacia) {
    QVariantList valores;
    const QString sql = vacia ? seleccion() + QStringLiteral(" WHERE 0 = 1")
                              : SentenciaRejillaEnvio(filtro, valores);
    return std::make_shared<FuenteFacturas>(
        forms::FuenteDao::consulta(db::sesion().dbEmpresa, sql, valores), std::move(escribe));
}

} // namespace einvoice
