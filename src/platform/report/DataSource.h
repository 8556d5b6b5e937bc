#pragma once
// Where a report reads its rows: one database, asked with SQL and bound values. The engine
// only needs to know a table's columns (to check the fields a report or a selection names)
// and to run one SELECT; `DaoDataSource` serves it from the database layer.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace dao {
class Database;
}
#include <stdexcept>
#include <vector>

namespace report {

// Any failure of the engine that the user must see; the text is the message to show.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct ColumnInfo {
    enum class Type { Text, Number, Boolean, Date, Other };
    QString name;
    Type type = Type::Text;
};

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual bool next() = 0;
    // Column value in the order of the SELECT list; dates come back as QDate/QDateTime,
    // yes/no columns as bool.
    virtual QVariant value(int column) const = 0;
};

class DataSource {
public:
    virtual ~DataSource() = default;
    // The columns of a table, names spelled as stored; empty when the table does not exist.
    // `table` is compared without regard to case; `actualName` receives the stored spelling.
    virtual std::vector<ColumnInfo> columns(const QString& table, QString* actualName) = 0;
    // Runs a SELECT with bound values; throws ReportError with the database's message.
    virtual std::unique_ptr<Cursor> query(const QString& sql, const QVariantList& values,
                                          const std::vector<ColumnInfo::Type>& types) = 0;
    // How a date is given as a bound value in comparisons with stored dates.
    virtual QVariant dateValue(const QDate& d) const { return d.toString(Qt::ISODate); }
};

// Reads through an open handle of the database layer (passwords, collation and dates as the
// rest of the program sees them).
class DaoDataSource : public DataSource {
public:
    explicit DaoDataSource(dao::Database db);
    // Opens a file read-only; `password` may be empty. Throws ReportError with the reason.
    static std::unique_ptr<DaoDataSource> open(const QString& path, const QString& password);
    std::vector<ColumnInfo> columns(const QString& table, QString* actualName) override;
    std::unique_ptr<Cursor> query(const QString& sql, const QVariantList& values,
                                  const std::vector<ColumnInfo::Type>& types) override;
    QVariant dateValue(const QDate& d) const override { return d; }

private:
    std::shared_ptr<dao::Database> m_db;
};

// Reads a database file with SQLite directly. Used where no database layer handle is at hand
// (tests and the benchmark build their fixtures this way).
class SqliteDataSource : public DataSource {
public:
    // Opens read-only; throws ReportError when the file cannot be opened.
    explicit SqliteDataSource(const QString& path);
    ~SqliteDataSource() override;
    std::vector<ColumnInfo> columns(const QString& table, QString* actualName) override;
    std::unique_ptr<Cursor> query(const QString& sql, const QVariantList& values,
                                  const std::vector<ColumnInfo::Type>& types) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Text of a stored value turned into the value the report formats: ISO date text into QDate.
QVariant convertStored(const QVariant& raw, ColumnInfo::Type type);
ColumnInfo::Type typeFromDeclared(const QString& declared);

}  // namespace report
