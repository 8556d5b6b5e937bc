/*
 * Adds rows to a table by field position. empieza() has prepara() find where each named field sits
 * and which starting values the other fields take, then opens a new row with them; pon() fills
 * that row by place in the constructor's list, and graba() stores it. Positions and starting
 * values are kept from row to row and worked out again only when they no longer fit the recordset.
 * empieza() has to come first, because it sets the recordset that pon() and graba() write through.
 */
#include "engine/AltaPorOrdinal.h"

#include "db/Filas.h"
#include "platform/db/Definitions.h"

namespace engine {

namespace {

// The fixed starting values of the tables the postings add rows to (as db::AnadeFila sets
// them): the collections' kind, scheme and remittance.
QVariant valorFijo(const QString& tabla, const QString& campo) {
    // An invalid result means the field has no fixed value, and prepara() then asks
    // db::ValorInicial.
    if (tabla.compare(QLatin1String("Cobros"), Qt::CaseInsensitive) != 0) return {};
    if (campo.compare(QLatin1String("CobTip"), Qt::CaseInsensitive) == 0) return QStringLiteral("C");
    if (campo.compare(QLatin1String("CobSEPA"), Qt::CaseInsensitive) == 0) return QStringLiteral("CORE");
    if (campo.compare(QLatin1String("CobRem"), Qt::CaseInsensitive) == 0) return QStringLiteral("..");
    return {};
}

} // namespace

AltaPorOrdinal::AltaPorOrdinal(std::initializer_list<const char*> campos) {
    m_nombres.reserve(campos.size());
    for (const char* c : campos)
        m_nombres.push_back(QString::fromLatin1(c));
}

AltaPorOrdinal::AltaPorOrdinal(const QStringList& campos)
    : m_nombres(campos.cbegin(), campos.cend()) {}

void AltaPorOrdinal::prepara(dao::Recordset& rs) {
    // The positions hold for every recordset the starting values fit: one table, one layout.
    if (m_iniciales.fits(rs)) return;
    const int n = rs.fieldCount();
    m_ordinales.clear();
    std::vector<bool> dados(size_t(n), false);
    for (const QString& nombre : m_nombres) {
        const int i = rs.fieldIndex(nombre);
        // A missing name is kept as -1 instead of being skipped, so that later places still match
        // the constructor's list: with A, B, C and no B in the table, C stays at place 2.
        m_ordinales.push_back(i);
        if (i >= 0) dados[size_t(i)] = true;
    }
    std::vector<std::pair<int, QVariant>> iniciales;
    const QString tabla = rs.tableName();
    for (int i = 0; i < n; ++i) {
        const dao::FieldDef& f = rs.fieldDef(i);
        // A listed field gets no starting value here, so the writer should call pon() for it on
        // every row.
        if (f.autoIncrement || dados[size_t(i)]) continue;
        if (const QVariant fijo = valorFijo(tabla, f.name); fijo.isValid()) {
            iniciales.emplace_back(i, fijo);
            continue;
        }
        if (QVariant inicial = db::ValorInicial(f); inicial.isValid())
            iniciales.emplace_back(i, std::move(inicial));
    }
    m_iniciales = dao::NewRowValues(rs, iniciales);
}

void AltaPorOrdinal::empieza(dao::Recordset& rs) {
    prepara(rs);
    m_rs = &rs;
    rs.addNew(m_iniciales);
}

template <typename T>
void AltaPorOrdinal::ponCon(int i, T valor, void (dao::Recordset::*pone)(int, T)) {
    const int ordinal = m_ordinales[size_t(i)];
    // A name the table does not have is the caller's mistake: the recordset says so.
    if (ordinal < 0)
        m_rs->setValue(m_nombres[size_t(i)], QVariant(valor));
    else
        (m_rs->*pone)(ordinal, valor);
}

void AltaPorOrdinal::pon(int i, const QVariant& valor) {
    ponCon<const QVariant&>(i, valor, &dao::Recordset::setValue);
}

void AltaPorOrdinal::pon(int i, double valor) { ponCon(i, valor, &dao::Recordset::setNumber); }

void AltaPorOrdinal::pon(int i, const QString& valor) {
    ponCon<const QString&>(i, valor, &dao::Recordset::setText);
}

void AltaPorOrdinal::pon(int i, bool valor) { ponCon(i, valor, &dao::Recordset::setFlag); }

dao::Bookmark AltaPorOrdinal::graba() {
    m_rs->update();
    return m_rs->lastModified();
}

} // namespace engine
