/*
 * Builds and queries the in-memory description of tables, fields and indexes; nothing here touches
 * a database. The chained builder calls each append to a list and return the same object, and the
 * modifiers then change the last field in that list, so call order matters. Look-ups scan those
 * lists linearly.
 */
#include "platform/db/Definitions.h"

namespace dao {

FieldDef FieldDef::counter(const QString &name)
{
    FieldDef f(name, FieldType::Long);
    f.autoIncrement = true;
    return f;
}

int FieldDef::attributes() const
{
    // The bits add up: a Text field gives 32 + 2 = 34.
    int a = attr::UpdatableField;
    const bool variable = type == FieldType::Text || type == FieldType::Memo ||
                          type == FieldType::Binary || type == FieldType::LongBinary;
    a |= variable ? attr::VariableField : attr::FixedField;
    if (autoIncrement)
        a |= attr::AutoIncrement;
    return a;
}

int FieldDef::effectiveSize() const
{
    switch (type) {
    case FieldType::Boolean:
    case FieldType::Byte:
        return 1;
    case FieldType::Integer:
        return 2;
    case FieldType::Long:
    case FieldType::Single:
        return 4;
    case FieldType::Currency:
    case FieldType::Double:
    case FieldType::Date:
        return 8;
    case FieldType::Text:
    case FieldType::Binary:
        // Zero or a negative size counts as unset.
        return size > 0 ? size : 255;
    case FieldType::Memo:
    case FieldType::LongBinary:
        return 0;
    }
    // Reached only when type holds a number outside the enumerators, as a cast can produce.
    return size;
}

IndexDef::IndexDef(QString n, const QStringList &fieldNames, bool isUnique, bool isPrimary)
    : name(std::move(n)), unique(isUnique || isPrimary), primary(isPrimary)
{
    // Only one leading sign is taken off: "-CabFec" becomes CabFec descending, while "+-X" gives
    // an ascending field named "-X".
    for (const QString &f : fieldNames) {
        if (f.startsWith(QLatin1Char('-')))
            fields.append({f.mid(1), true});
        else if (f.startsWith(QLatin1Char('+')))
            fields.append({f.mid(1), false});
        else
            fields.append({f, false});
    }
}

// Directions are dropped, so an index rebuilt from these names would be ascending throughout.
QStringList IndexDef::fieldNames() const
{
    QStringList names;
    for (const IndexField &f : fields)
        names << f.name;
    return names;
}

TableDef &TableDef::field(const FieldDef &f)
{
    m_fields.append(f);
    return *this;
}

TableDef &TableDef::field(const QString &name, FieldType type, int size)
{
    return field(FieldDef(name, type, size));
}

TableDef &TableDef::text(const QString &name, int size)
{
    return field(FieldDef(name, FieldType::Text, size));
}

TableDef &TableDef::memo(const QString &name) { return field(FieldDef(name, FieldType::Memo)); }

TableDef &TableDef::counter(const QString &name) { return field(FieldDef::counter(name)); }

TableDef &TableDef::required(bool on)
{
    // With no field added yet, the modifier does nothing.
    if (!m_fields.isEmpty())
        m_fields.last().required = on;
    return *this;
}

TableDef &TableDef::allowZeroLength(bool on)
{
    if (!m_fields.isEmpty())
        m_fields.last().allowZeroLength = on;
    return *this;
}

TableDef &TableDef::defaultValue(const QVariant &value)
{
    if (!m_fields.isEmpty())
        m_fields.last().defaultValue = value;
    return *this;
}

TableDef &TableDef::index(const QString &name, const QStringList &fieldNames, int flags)
{
    // Primary (3) contains the Unique bit, so it is compared whole: a bit test would make Unique
    // (1) primary too.
    return index(IndexDef(name, fieldNames, (flags & Unique) != 0, flags == Primary));
}

TableDef &TableDef::index(const IndexDef &def)
{
    m_indexes.append(def);
    return *this;
}

int TableDef::fieldIndex(const QString &name) const
{
    // With duplicate names, the first one wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const FieldDef *TableDef::findField(const QString &name) const
{
    const int i = fieldIndex(name);
    // Points into m_fields: adding or removing fields may leave it dangling.
    return i < 0 ? nullptr : &m_fields[i];
}

const IndexDef *TableDef::findIndex(const QString &name) const
{
    // Iterating by reference matters, since the element's address is returned.
    for (const IndexDef &i : m_indexes)
        if (i.name.compare(name, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

} // namespace dao
