/*
 * Turns an error number into the exception the database layer throws, with its Spanish wording.
 * The usual path starts at raise(), which has standardDescription() look the number up in a fixed
 * table and put the caller's names into the text, then throws a DaoError holding one item. Both
 * constructors end in the one that takes a list, which guarantees at least one item and composes
 * the what() text once. The table is the only state shared between calls, and nothing changes it
 * after it is built.
 */
#include "platform/db/DaoError.h"

#include <QHash>
#include <QStringList>

namespace dao {

namespace {
// The texts by error number, built on the first call and handed out by reference. Each "|" marks a
// place for a name from the caller; a text may have none, one or two (LockFileFailed takes the
// file and then the reason). A number without an entry still works: standardDescription() gives it
// a general sentence.
const QHash<int, QString> &descriptions()
{
    // A function's static is initialised once even when several threads arrive together, and being
    // const it can then be read from them without a lock.
    static const QHash<int, QString> texts = {
        {err::FileNotFound, QStringLiteral("No se ha encontrado el archivo")},
        {err::PermissionDenied, QStringLiteral("Permiso denegado")},
        {err::PathFileAccess, QStringLiteral("Error de acceso a la ruta o el archivo")},
        {err::PathNotFound, QStringLiteral("No se ha encontrado la ruta de acceso")},
        {err::ObjectNotSet, QStringLiteral("Variable de objeto o de bloque With no establecida")},
        {err::SyntaxError, QStringLiteral("Error de sintaxis en la instrucción SQL: '|'.")},
        {err::InvalidArgument, QStringLiteral("Argumento no válido.")},
        {err::TooManyTransactions, QStringLiteral("No se pudo iniciar la transacción; "
                                                  "hay demasiadas transacciones anidadas.")},
        {err::TableExists, QStringLiteral("La tabla '|' ya existe.")},
        {err::ObjectNotFound, QStringLiteral("El motor de base de datos no puede encontrar el "
                                             "objeto '|'. Asegúrese de que existe y de que "
                                             "escribe su nombre correctamente.")},
        {err::ObjectExists, QStringLiteral("El objeto '|' ya existe.")},
        {err::NoCurrentIndex, QStringLiteral("Operación no válida sin un índice activo.")},
        {err::UpdateWithoutEdit, QStringLiteral("Update o CancelUpdate sin AddNew o Edit.")},
        {err::NoCurrentRecord, QStringLiteral("No hay ningún registro activo.")},
        {err::DuplicateKey,
         QStringLiteral("Los cambios solicitados en la tabla no se realizaron correctamente "
                        "porque crearían valores duplicados en el índice, clave principal o "
                        "relación. Cambie los datos en el campo o los campos que contienen "
                        "datos duplicados, quite el índice o vuelva a definirlo para permitir "
                        "entradas duplicadas e inténtelo de nuevo.")},
        {err::FileNotFoundDb, QStringLiteral("No se encuentra el archivo '|'.")},
        {err::ReadOnlyDatabase, QStringLiteral("No se puede actualizar. La base de datos o el "
                                               "objeto es de sólo lectura.")},
        {err::WrongPassword, QStringLiteral("Contraseña no válida.")},
        {err::TransactionNotStarted, QStringLiteral("Ha intentado confirmar o deshacer una "
                                                    "transacción sin haberla iniciado.")},
        {err::PathNotFoundDb, QStringLiteral("'|' no es una ruta de acceso válida. Asegúrese "
                                             "de que la ruta de acceso se ha escrito "
                                             "correctamente y que está conectado al servidor "
                                             "donde reside el archivo.")},
        {err::FileInUse, QStringLiteral("No se puede usar '|'; el archivo ya está en uso.")},
        {err::InputTableNotFound, QStringLiteral("El motor de base de datos no puede encontrar "
                                                 "la tabla o consulta de entrada '|'.")},
        {err::FieldTooSmall, QStringLiteral("El campo '|' es demasiado pequeño para aceptar la "
                                            "cantidad de datos que intentó agregar. Intente "
                                            "insertar o pegar menos datos.")},
        {err::RecordDeleted, QStringLiteral("El registro se ha eliminado.")},
        {err::DuplicateFieldName, QStringLiteral("No se puede definir el campo '|' más de una "
                                                 "vez.")},
        {err::DatabaseExists, QStringLiteral("La base de datos '|' ya existe.")},
        {err::TableInUse, QStringLiteral("El motor de base de datos no pudo bloquear la tabla "
                                         "'|' porque otra persona u otro proceso la está "
                                         "utilizando.")},
        {err::OperationNotSupported, QStringLiteral("La operación no es válida para este tipo "
                                                    "de objeto.")},
        {err::LockFileFailed, QStringLiteral("No se pudo bloquear el archivo '|': |. Todos los "
                                             "usuarios necesitan permiso de escritura en los "
                                             "archivos de la carpeta de datos.")},
        {err::RowLocked, QStringLiteral("No se pudo actualizar; bloqueado actualmente por otro "
                                        "usuario.")},
        {err::TableLocked, QStringLiteral("No se pudo bloquear la tabla '|'; actualmente está "
                                          "en uso por otro usuario.")},
        {err::ItemNotFound, QStringLiteral("Elemento no encontrado en esta colección.")},
        {err::FieldInIndex, QStringLiteral("No se puede eliminar el campo '|'. Forma parte de "
                                           "uno o varios índices.")},
        {err::PrimaryKeyExists, QStringLiteral("La clave principal ya existe.")},
        {err::RequiredNull, QStringLiteral("El campo '|' no puede contener un valor Null "
                                           "porque su propiedad Requerido está establecida en "
                                           "True. Escriba un valor en este campo.")},
        {err::ZeroLengthNotAllowed, QStringLiteral("El campo '|' no puede ser una cadena de "
                                                   "longitud cero.")},
        {err::DatabaseDamaged, QStringLiteral("Formato de base de datos '|' no reconocido.")},
        {err::NumericOverflow, QStringLiteral("Desbordamiento del campo numérico '|'.")},
        {err::HeldExclusively, QStringLiteral("Ha intentado abrir una base de datos que ya está "
                                              "abierta en modo exclusivo por otro usuario, o "
                                              "que otro usuario tiene abierta mientras usted la "
                                              "pide en modo exclusivo: '|'.")},
        {err::ObjectInvalid, QStringLiteral("El objeto no es válido o ya no está definido.")},
        {err::TypeConversion, QStringLiteral("Error en la conversión de tipo de datos.")},
        {err::ActionCancelled, QStringLiteral("Un objeto asociado ha cancelado la acción.")},
        {err::PasswordChangeRefused, QStringLiteral("No se puede cambiar la contraseña de una "
                                                    "base de datos abierta en modo compartido.")},
    };
    return texts;
}

// Puts every error on one line for what(), as in "3020: Update o CancelUpdate sin AddNew o Edit.;
// 3021: No hay ningún registro activo." The result is UTF-8, so accented letters take more than
// one byte. The source of each item is left out.
std::string whatOf(const QList<ErrorItem> &errors)
{
    QStringList parts;
    // The number is filled in before the description, so a "%1" or "%2" inside a description, from
    // a file name for instance, is not taken for a marker.
    for (const ErrorItem &e : errors)
        parts << QStringLiteral("%1: %2").arg(e.number).arg(e.description);
    return parts.join(QLatin1String("; ")).toStdString();
}
} // namespace

DaoError::DaoError(int number, const QString &description)
    : DaoError(QList<ErrorItem>{ErrorItem{number, description}})
{
}

// Takes over the list in the order given: the first item is what number() and description()
// report, so the most specific error must come first.
DaoError::DaoError(QList<ErrorItem> errors) : m_errors(std::move(errors))
{
    // number() and description() read the first item without looking whether there is one, so an
    // empty list becomes a single 3001, "Argumento no válido."
    if (m_errors.isEmpty())
        m_errors << ErrorItem{err::InvalidArgument, standardDescription(err::InvalidArgument)};
    // Composed after the list is final, so that it includes the fallback item. It is kept as a
    // member because what() returns a pointer into it and cannot throw.
    m_what = whatOf(m_errors);
}

// With TableExists and {"Clientes"} the text becomes "La tabla 'Clientes' ya existe."; with no
// arguments it becomes "La tabla ya existe."
QString DaoError::standardDescription(int number, const QStringList &args)
{
    // A copy of the table's text, so the edits below leave the table as it was. An unknown number
    // gives an empty string here.
    QString text = descriptions().value(number);
    if (text.isEmpty())
        text = QStringLiteral("Error %1 del motor de base de datos.").arg(number);
    // Each argument takes the leftmost "|" still in the text; arguments beyond the last
    // placeholder are ignored.
    for (const QString &a : args) {
        const int at = text.indexOf(QLatin1Char('|'));
        if (at < 0)
            break;
        text.replace(at, 1, a);
    }
    // Placeholders nobody filled go together with their quotes and the blank before them. This
    // must come before the single bars are removed, or "La tabla '|' ya existe." would keep an
    // empty pair of quotes.
    text.remove(QLatin1String(" '|'"));
    text.replace(QLatin1Char('|'), QString());
    return text;
}

// Never returns, so callers may go on after it as if their check had passed, for example using a
// pointer they have just tested for null.
void DaoError::raise(int number, const QStringList &args)
{
    throw DaoError(number, standardDescription(number, args));
}

} // namespace dao
