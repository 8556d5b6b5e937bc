/*
 * Builds the forty-column invoice grid, its query with the customer's name joined in, and the
 * object through which a ticked cell reaches the database. FiltroFacturas::donde supplies the
 * condition, SentenciaRejillaFacturas completes the statement, and FuenteFacturas::de turns it
 * into a row source. Edits return through FuenteFacturas::escribe, which hands them to a callback
 * given at construction and reloads the rows once the callback reports success. Other grids can
 * reuse that class with a callback that accepts more fields than the mark.
 */
#include "einvoice/RejillaFacturas.h"

#include "db/Sesion.h"

#include <algorithm>

namespace einvoice {

namespace {

// Column numbers are indexes into this table, so kOrdenables, kVisibles and the switch in
// ColumnasRejillaFacturas must follow any change of order. NomCli at 3 is not a field of Factu but
// the alias given to the joined name.
const char* const kCampos[40] = {
    "IdFac", "FacSer", "FacCli", "NomCli", "FacEst", "FacSer", "FacNum", "FacFec", "FacEst", "FacCob",
    "FacDto1", "FacDto2", "FacDto3", "FacPor", "FacGas", "FacBas1", "FacBas2", "FacBas3", "FacIva1", "FacIva2",
    "FacIva3", "FacCuoI1", "FacCuoI2", "FacCuoI3", "FacRec1", "FacRec2", "FacRec3", "FacCuoR1", "FacCuoR2",
    "FacCuoR3", "FacNet", "FacPag", "FacCob", "FacEnt", "FacRet", "FacRetP", "FacRetI", "FacNetP", "FacEMail",
    "FacMar"};

constexpr int kOrdenables[] = {1, 2, 3, 6, 7, 8, 9, 30, 39};
// The same columns as kOrdenables plus 38, the address, which is shown but cannot be sorted.
constexpr int kVisibles[] = {1, 2, 3, 6, 7, 8, 9, 30, 38, 39};

// Skips NomCli, which the join provides, and fields already listed, so that no name is selected
// twice. The LEFT JOIN keeps an invoice whose customer is gone; its name is then null, whereas an
// inner join would drop the row.
QString seleccion() {
    QStringList campos;
    for (const char* c : kCampos) {
        const QString n = QString::fromLatin1(c);
        if (n == QLatin1String("NomCli") || campos.contains("Factu." + n)) continue;
        campos << "Factu." + n;
    }
    return "SELECT " + campos.join(", ") +
           ", Clientes.CliNom AS NomCli FROM Factu LEFT JOIN Clientes ON Clientes.CliCod = Factu.FacCli";
}

}  // namespace

// Text and bound values are built in step, since the question marks are matched by position. The
// customer and date limits are optional, while series, print code and number limits always add a
// condition.
QString FiltroFacturas::donde(QVariantList& v) const {
    QStringList c{QStringLiteral("Factu.FacTip = 'C'")};
    if (vacio) return c.join(QString());
    // With no series nothing is shown or marked.
    c << QStringLiteral("Factu.FacSer = ?");
    v << serie;
    if (!cliente1.isEmpty()) {
        c << QStringLiteral("Factu.FacCli >= ?");
        v << cliente1;
    }
    if (!cliente2.isEmpty()) {
        c << QStringLiteral("Factu.FacCli <= ?");
        v << cliente2;
    }
    // Print code: exactly the code typed (also none), for the grid and the marks alike.
    if (codImp.isEmpty()) {
        c << QStringLiteral("(Factu.FacImp IS NULL OR Factu.FacImp = '')");
    } else {
        c << QStringLiteral("Factu.FacImp = ?");
        v << codImp;
    }
    if (fecha1.isValid()) {
        c << QStringLiteral("Factu.FacFec >= ?");
        v << fecha1;
    }
    if (fecha2.isValid()) {
        c << QStringLiteral("Factu.FacFec <= ?");
        v << fecha2;
    }
    // Both number limits are bound even when blank, so the caller has to fill them before asking
    // for a list.
    c << QStringLiteral("Factu.FacNum >= ?") << QStringLiteral("Factu.FacNum <= ?");
    v << docum1 << docum2;
    return c.join(QStringLiteral(" AND "));
}

QStringList CamposRejillaFacturas() {
    QStringList r;
    for (const char* c : kCampos) r << QString::fromLatin1(c);
    return r;
}

// Answers by position, not by field: FacSer can be sorted at column 1 but not at its hidden repeat
// in column 5.
bool ColumnaOrdenable(int columna) {
    return std::find(std::begin(kOrdenables), std::end(kOrdenables), columna) != std::end(kOrdenables);
}

QList<forms::ColumnaRejilla> ColumnasRejillaFacturas() {
    QList<forms::ColumnaRejilla> cols;
    for (int i = 0; i < 40; ++i) {
        forms::ColumnaRejilla c;
        c.campo = QString::fromLatin1(kCampos[i]);
        c.oculta = std::find(std::begin(kVisibles), std::end(kVisibles), i) == std::end(kVisibles);
        // Leaves the mark in column 39 as the one editable cell, in line with escribe, which
        // without a general writer refuses any field but FacMar.
        c.bloqueada = i != 39;
        switch (i) {
        case 1: c.titulo = QStringLiteral("Serie"); break;
        case 2: c.titulo = QStringLiteral("Cliente"); break;
        case 3: c.titulo = QStringLiteral("Nombre del Cliente"); c.ancho = 260; break;
        case 6: c.titulo = QStringLiteral("Factura"); break;
        case 7: c.titulo = QStringLiteral("Fecha"); c.formato = QStringLiteral("dd/mm/yy"); break;
        // FacEst sits in both positions, so they share caption and texts, though 4 stays hidden.
        case 4:
        case 8:
            c.titulo = QStringLiteral("Estado");
            c.valores = {{"Z", "ACTUALIZADA"}, {"C", "CONTABILIZADA"}};
            break;
        case 9: c.titulo = QStringLiteral("Cobrada"); c.valores = {{"C", "COBRADA"}, {"I", "IMPAGADA"}}; break;
        case 30: c.titulo = QStringLiteral("Importe"); c.formato = db::sesion().FormatoImporte; break;
        case 38: c.titulo = QStringLiteral("E-MAIL"); break;
        case 39: c.titulo = QStringLiteral("Marca"); c.marca = true; break;
        default: break;
        }
        cols << c;
    }
    return cols;
}

QString SentenciaRejillaFacturas(const FiltroFacturas& filtro, QVariantList& valores) {
    return seleccion() + " WHERE " + filtro.donde(valores);
}

// With vacia the query keeps its fields and matches nothing, so the grid has its layout before a
// search. The rows always come from the current company's database.
std::shared_ptr<FuenteFacturas> FuenteFacturas::de(const FiltroFacturas& filtro, Marca marca, bool vacia) {
    QVariantList valores;
    const QString sql = vacia ? seleccion() + " WHERE 0 = 1" : SentenciaRejillaFacturas(filtro, valores);
    return std::make_shared<FuenteFacturas>(forms::FuenteDao::consulta(db::sesion().dbEmpresa, sql, valores),
                                            std::move(marca));
}

// Stores one edited cell and reports whether it was stored. Which callback is present depends on
// the constructor used: a general writer takes any field, a mark writer only FacMar.
bool FuenteFacturas::escribe(int i, const QString& campo, const QVariant& valor) {
    const int col = m_filas->campos().indexOf(QStringLiteral("IdFac"));
    // The id is taken before anything is written, because the reload afterwards may put another
    // invoice at row i.
    const qint64 id = m_filas->fila(i).value(col).toLongLong();
    if (m_escribe) {
        // When the callback refuses, the rows are not reloaded and the caller learns it from the
        // false result.
        if (!m_escribe(id, campo, valor)) return false;
        m_filas->recarga();
        return true;
    }
    // Also catches a source built with an empty callback, which makes its rows read-only.
    if (campo != QLatin1String("FacMar") || !m_marca) return false;
    if (!m_marca(id, valor.toBool())) return false;
    m_filas->recarga();
    return true;
}

}  // namespace einvoice
