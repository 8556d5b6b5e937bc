#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <string>

namespace dao {

// The engine's error numbers. Callers branch on these numbers exactly as the old engine
// reported them, so they never change.
namespace err {
// Runtime (file system and object) errors.
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int ObjectNotSet = 91;
// Database engine errors.
constexpr int InvalidArgument = 3001;
constexpr int TableExists = 3010;
constexpr int ObjectNotFound = 3011;
constexpr int ObjectExists = 3012;
constexpr int NoCurrentIndex = 3019;
constexpr int UpdateWithoutEdit = 3020;
constexpr int NoCurrentRecord = 3021;
constexpr int DuplicateKey = 3022;
constexpr int FileNotFoundDb = 3024;
constexpr int ReadOnlyDatabase = 3027;
constexpr int WrongPassword = 3031;
constexpr int TransactionNotStarted = 3034;
constexpr int PathNotFoundDb = 3044;
constexpr int FileInUse = 3045;
constexpr int LockFileFailed = 3050; // the lock file could not be opened or locked
constexpr int InputTableNotFound = 3078;
constexpr int FieldTooSmall = 3163;
constexpr int RecordDeleted = 3167;
constexpr int DuplicateFieldName = 3191;
constexpr int DatabaseExists = 3204;
constexpr int TableInUse = 3211;
constexpr int OperationNotSupported = 3251;
constexpr int RowLocked = 3260;
constexpr int TableLocked = 3262;
constexpr int ItemNotFound = 3265;
constexpr int FieldInIndex = 3280;
constexpr int PrimaryKeyExists = 3283;
constexpr int RequiredNull = 3314;
constexpr int ZeroLengthNotAllowed = 3315;
constexpr int NumericOverflow = 3349;
constexpr int TooManyTransactions = 3003;
constexpr int DatabaseDamaged = 3343;
constexpr int HeldExclusively = 3356;
constexpr int ObjectInvalid = 3420;
constexpr int TypeConversion = 3421;
constexpr int ActionCancelled = 3426;
constexpr int PasswordChangeRefused = 3621;
// SQL text the engine could not understand.
constexpr int SyntaxError = 3000;
} // namespace err

// One error of a failure: the engine may report several for one operation.
struct ErrorItem {
    int number = 0;
    QString description;
    QString source = QStringLiteral("DAO.Database");
};

// The single exception type of the database layer. number() and description() are those of
// the first (most specific) error; errors() lists every error of the failure, the way the old
// engine's error collection did ("Número de error: " + number + description for each).
class DaoError : public std::exception {
public:
    DaoError(int number, const QString &description);
    DaoError(QList<ErrorItem> errors);

    int number() const { return m_errors.first().number; }
    QString description() const { return m_errors.first().description; }
    const QList<ErrorItem> &errors() const { return m_errors; }
    const char *what() const noexcept override { return m_what.c_str(); }

    // The standard Spanish description of an error number, with "|" placeholders filled in
    // order from args.
    static QString standardDescription(int number, const QStringList &args = {});
    // Throws DaoError(number, standardDescription(number, args)).
    [[noreturn]] static void raise(int number, const QStringList &args = {});

private:
    QList<ErrorItem> m_errors;
    std::string m_what;
};

} // namespace dao
