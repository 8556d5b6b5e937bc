#pragma once

#include "platform/db/Database.h"

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <utility>
#include <vector>

namespace dao {

namespace detail {
struct RecordsetImpl;
struct Window;
struct NewRowStart;
}

// Identifies one row of a recordset (table recordsets: the row id, stable for the life of the
// row; query recordsets: the row of the result). A default-constructed bookmark is null
// ("none"). Bookmarks of a recordset and of its clones are interchangeable; those of a dynaset
// on one table are that table's row ids, valid in any recordset of the table (collect them in
// key order, then visit the rows: a walk unaffected by the changes it makes to the keys).
struct Bookmark {
    qint64 id = 0;
    bool valid = false;
    bool isNull() const { return !valid; }
    static Bookmark of(qint64 id) { return Bookmark{id, true}; }
    bool operator==(const Bookmark &o) const = default;
};
inline size_t qHash(const Bookmark &b, size_t seed = 0) { return ::qHash(b.id, seed); }

enum class EditMode { None = 0, InProgress = 1, Add = 2 };

// The current row of a table recordset as it was read (Recordset::rowStamp), to be edited
// later without standing on it first (Recordset::editRow). It keeps what was read alive.
class RowStamp {
public:
    RowStamp() = default;
    RowStamp(const RowStamp &o);
    RowStamp(RowStamp &&o) noexcept;
    RowStamp &operator=(const RowStamp &o);
    RowStamp &operator=(RowStamp &&o) noexcept;
    ~RowStamp();

private:
    friend class Recordset;
    void hold(std::shared_ptr<detail::Window> w); // counted in the window's `stamps`
    void copyRowOf(const RowStamp &o) noexcept; // all but the window
    std::shared_ptr<detail::Window> m_win;
    qint64 m_pos = 0;
    qint64 m_id = 0;
    // Known to be as the file held it when taken: the write transaction, and this connection's
    // writes then (all, the table's, the table's edits of one row each).
    quint64 m_tx = 0;
    int m_gen = -1;
    quint64 m_local = 0;
    quint64 m_table = 0;
    quint64 m_edits = 0;
    const void *m_of = nullptr; // the table's write count, as this connection keeps it
};

// Seek operators.
enum class SeekOp { Equal, GreaterEqual, Greater, LessEqual, Less };
SeekOp seekOpFromString(const QString &op); // "=", ">=", ">", "<=", "<" (3001 otherwise)

class Recordset;

// The values new rows of a table start with in place of its defaults, for a writer that adds
// many rows with the same ones (a posting's register, receipt and collection rows): each value
// converted once, as setValue would convert it, and written by the text of the rows' statement
// where it can be, as the defaults are, rather than bound row after row.
class NewRowValues {
public:
    NewRowValues() = default;
    // For the table recordsets of the table of `rs` under its present definitions: each field
    // given (by ordinal) as setValue(ordinal, value) would leave it, with setValue's refusals
    // (3265 out of range, 3164 the counter, a value the field cannot hold).
    NewRowValues(const Recordset &rs, const std::vector<std::pair<int, QVariant>> &values);
    // Whether new rows of `rs` can start from them (a table recordset of the same table and
    // definitions).
    bool fits(const Recordset &rs) const;

private:
    friend class Recordset;
    std::shared_ptr<const detail::NewRowStart> m_d;
};

// One field of the current row (or of the pending edit buffer) of a recordset. It refers to
// the recordset's cursor (not to the Recordset variable), so it stays valid on its own.
class Field {
public:
    Field(const Recordset *rs, int ordinal);

    QString name() const;
    FieldType type() const;
    int size() const;
    int attributes() const;
    bool required() const;
    bool allowZeroLength() const;
    QVariant defaultValue() const;
    int ordinalPosition() const { return m_ordinal; }
    const FieldDef &def() const;

    QVariant value() const; // Null is a null QVariant
    bool isNull() const;
    void setValue(const QVariant &v) const;
    Field &operator=(const QVariant &v)
    {
        setValue(v);
        return *this;
    }
    // rs["A"] = other["B"] copies the value, as a field assignment does (a Field is a proxy:
    // it cannot be re-seated by assignment).
    Field(const Field &) = default;
    Field &operator=(const Field &other)
    {
        setValue(other.value());
        return *this;
    }
    // Reads with Null as "", 0 or false: the way most screens show a row. toString() writes
    // numbers as the old runtime did for this locale (decimal comma: "12,5") and dates as
    // "dd/MM/yyyy"; toLong() gives -1 for a True Yes/No field.
    QString toString() const;
    // toString() into `s`: a text equal to the one `s` already holds leaves `s` as it is (its
    // text still shared with whoever else holds it, nothing new made); any other replaces it.
    void readText(QString &s) const;
    double toDouble() const;
    qint64 toLong() const;
    int toInt() const { return int(toLong()); }
    bool toBool() const;

private:
    Recordset rs() const;
    std::shared_ptr<detail::RecordsetImpl> m_d;
    int m_ordinal;
};

// A table recordset (from a table: index + seek) or a query recordset (from SQL). Copies share
// the same cursor, like object references; clone() gives an independent cursor. A database
// handle and its recordsets are used from one thread at a time.
//
// Positioning follows the old engine: after a failed seek noMatch() is true and there is no
// current row; moving past the last row sets eof(), before the first bof(). Field reads go
// through the pending edit buffer while an edit or an addition is in progress.
class Recordset {
public:
    Recordset() = default;

    bool isOpen() const;
    void close(); // drops a pending edit (and its row lock)
    RecordsetType type() const;
    QString name() const;      // the table (table recordsets) or the SQL text
    QString tableName() const; // the base table, empty when the query has none
    Database database() const;

    // --- Index and seek (table recordsets) --------------------------------------------------
    void setIndex(const QString &indexName); // case-insensitive; 3265 when missing
    void setIndex(const char *indexName);    // the same for a name in UTF-8 (a literal)
    QString index() const;                   // as the definition spells it; empty: none
    const IndexDef *indexDef() const;
    // Seek on the current index (3019 when none) with full or leading key values.
    void seek(SeekOp op, const QVariantList &keys);
    void seek(const QString &op, const QVariantList &keys);
    template <typename... Keys> void seek(const QString &op, const Keys &...keys)
    {
        seek(op, QVariantList{QVariant(keys)...});
    }
    bool noMatch() const;

    // --- Navigation -----------------------------------------------------------------------
    void moveFirst();
    void moveLast();
    void moveNext();     // at eof: 3021
    void movePrevious(); // at bof: 3021
    void move(int rows);
    bool eof() const;
    bool bof() const;
    bool hasCurrent() const; // a current row exists (not eof/bof/noMatch)
    // Number of rows: a table's row count; for query recordsets the rows of the result.
    qint64 recordCount() const;
    // Re-reads the query and goes to the first row (query recordsets); table recordsets
    // re-read the current row.
    void requery(const QVariantList &params = {});
    double percentPosition() const;
    qint64 absolutePosition() const; // 0-based, -1 when no current row (query recordsets)

    Bookmark bookmark() const;            // 3021 without a current row
    void setBookmark(const Bookmark &bm); // 3167 when the row is gone
    Bookmark lastModified() const;        // the row last added or changed through this cursor
    bool bookmarkable() const { return true; }
    Recordset clone() const;

    // --- Fields ---------------------------------------------------------------------------
    int fieldCount() const;
    Field field(int ordinal) const;          // 3265 out of range
    Field field(const QString &name) const;  // case-insensitive; 3265 when missing
    Field field(const char *name) const;     // the same for a name in UTF-8 (a literal)
    Field operator[](int ordinal) const { return field(ordinal); }
    Field operator[](const QString &name) const { return field(name); }
    Field operator[](const char *name) const { return field(name); }
    int fieldIndex(const QString &name) const; // -1 when missing
    int fieldIndex(const char *name) const;
    const FieldDef &fieldDef(int ordinal) const;
    QVariant value(int ordinal) const;         // 3021 without a current row
    QVariant value(const QString &name) const;
    QVariant value(const char *name) const;
    void setValue(int ordinal, const QVariant &v); // 3020 outside an edit
    void setValue(const QString &name, const QVariant &v);
    void setValue(const char *name, const QVariant &v);
    // setValue(ordinal, QVariant(v)) for the usual values of the postings' rows, without
    // making the variant: the field keeps exactly what that call keeps (the same errors too).
    void setNumber(int ordinal, double v);
    void setText(int ordinal, const QString &v);
    void setFlag(int ordinal, bool v);
    QVariantList values() const; // the whole current row (or edit buffer)

    // --- Editing --------------------------------------------------------------------------
    void addNew();       // a fresh buffer with the defaults; a pending edit is dropped
    // The same with the fields `start` gives reading, and stored, as if set to its values
    // (3001 when it does not fit this recordset).
    void addNew(const NewRowValues &start);
    void edit();         // 3021 without a current row; 3260 when locked elsewhere
    void update();       // 3020 without edit/addNew; 3022, 3163, 3314, 3315, 3421 on bad values
    void cancelUpdate(); // drops the buffer and the row lock
    // The current row, to be edited later by editRow (3021 without a current row).
    RowStamp rowStamp() const;
    // edit() of the row a stamp was taken of, standing on it. The row lock is taken as edit()
    // takes it (3260 when held elsewhere); the row is read again only when something may have
    // changed it since the stamp: when it was read outside a write transaction that is still
    // open, or this connection has since run a statement, written it, or written its table
    // other than by update() of single rows (3167 when it is gone).
    void editRow(const RowStamp &stamp);
    void remove();       // deletes the current row (it stays "current" but deleted: 3167)
    EditMode editMode() const;
    bool updatable() const;

    // Pessimistic (true, the default of table recordsets): edit() locks the row until
    // update()/cancelUpdate(). Optimistic (false): the row is locked only inside update(); the
    // last save wins.
    bool lockEdits() const;
    void setLockEdits(bool pessimistic);

    // Internal.
    explicit Recordset(std::shared_ptr<detail::RecordsetImpl> d) : m_d(std::move(d)) {}
    detail::RecordsetImpl &d() const;
    const std::shared_ptr<detail::RecordsetImpl> &implPtr() const { return m_d; }

private:
    std::shared_ptr<detail::RecordsetImpl> m_d;
};

} // namespace dao

Q_DECLARE_METATYPE(dao::Bookmark)
