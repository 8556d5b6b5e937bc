#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

namespace dao {

// Field types, numbered as the old engine numbered them ("Tipo de Campo x" shows the number).
enum class FieldType : int {
    Boolean = 1,
    Byte = 2,
    Integer = 3,  // 16 bits
    Long = 4,     // 32 bits
    Currency = 5, // fixed point, 4 decimals
    Single = 6,
    Double = 7,
    Date = 8,
    Binary = 9,
    Text = 10,
    LongBinary = 11,
    Memo = 12,
};

// Field attribute bits, as the old engine reported them (a counter shows 49 =
// Fixed + AutoIncrement + Updatable).
namespace attr {
constexpr int FixedField = 1;
constexpr int VariableField = 2;
constexpr int AutoIncrement = 16;
constexpr int UpdatableField = 32;
constexpr int SystemField = 8192;
} // namespace attr

// One column of a table. Column order inside a TableDef is a contract: callers and files
// address fields by ordinal.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0; // Text/Binary: maximum length; 0 takes the type's own size (Text: 255)
    bool required = false;
    // Unlike the old engine's own default (false), an empty text is allowed unless a field
    // says otherwise: declare false where an empty text must be refused (3315).
    bool allowZeroLength = true;
    QVariant defaultValue; // invalid/null: no default
    bool autoIncrement = false;
    int ordinalPosition = -1; // filled when read back from a database

    FieldDef() = default;
    FieldDef(QString n, FieldType t, int sz = 0) : name(std::move(n)), type(t), size(sz) {}

    static FieldDef counter(const QString &name); // Long, auto-increment
    int attributes() const;                      // attr:: bits
    int effectiveSize() const;                   // Size as reported: bytes, or text length
    bool operator==(const FieldDef &o) const = default;
};

// One part of an index key; a name written "-Field" in the builders means descending.
struct IndexField {
    QString name;
    bool descending = false;
    bool operator==(const IndexField &o) const = default;
};

struct IndexDef {
    QString name;
    QList<IndexField> fields;
    bool unique = false;
    bool primary = false; // implies unique
    bool ignoreNulls = false;

    IndexDef() = default;
    // fieldNames: "CliCod", or "-CabFec" for a descending part.
    IndexDef(QString n, const QStringList &fieldNames, bool isUnique = false,
             bool isPrimary = false);
    QStringList fieldNames() const;
    bool operator==(const IndexDef &o) const = default;
};

// Flags for TableDef::index().
enum IndexFlag : int { NonUnique = 0, Unique = 1, Primary = 3 /* primary is unique */ };

// A table's definition. Declaring a table is meant to read like its description:
//
//   TableDef("Clientes")
//       .counter("IdCli")
//       .text("CliCod", 10).required()
//       .text("CliNom", 40)
//       .field("CliRie", FieldType::Double).defaultValue(0)
//       .index("CliCodKey", {"CliCod"}, dao::Primary)
//       .index("CliNomKey", {"CliNom"});
//
// Modifiers (required, allowZeroLength, defaultValue) apply to the field added last.
class TableDef {
public:
    TableDef() = default;
    explicit TableDef(QString name) : m_name(std::move(name)) {}
    TableDef(QString name, QList<FieldDef> fields, QList<IndexDef> indexes = {})
        : m_name(std::move(name)), m_fields(std::move(fields)), m_indexes(std::move(indexes))
    {
    }

    TableDef &field(const FieldDef &f);
    TableDef &field(const QString &name, FieldType type, int size = 0);
    TableDef &text(const QString &name, int size);
    TableDef &memo(const QString &name);
    TableDef &counter(const QString &name);
    TableDef &required(bool on = true);
    TableDef &allowZeroLength(bool on);
    TableDef &defaultValue(const QVariant &value);
    TableDef &index(const QString &name, const QStringList &fieldNames, int flags = NonUnique);
    TableDef &index(const IndexDef &def);

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QList<FieldDef> &fields() const { return m_fields; }
    QList<FieldDef> &fields() { return m_fields; }
    const QList<IndexDef> &indexes() const { return m_indexes; }
    QList<IndexDef> &indexes() { return m_indexes; }

    // Look-ups compare names without regard to case; -1 / nullptr when absent.
    int fieldIndex(const QString &name) const;
    const FieldDef *findField(const QString &name) const;
    const IndexDef *findIndex(const QString &name) const;

    bool operator==(const TableDef &o) const = default;

private:
    QString m_name;
    QList<FieldDef> m_fields;
    QList<IndexDef> m_indexes;
};

} // namespace dao
