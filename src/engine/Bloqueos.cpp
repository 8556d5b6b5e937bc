/*
 * Runs postings as transactions on the company database and gives them row locking, field and
 * lookup helpers. The outermost ejecuta() or ejecutaUnaVez() opens the transaction, and calls made
 * inside it run their body in that same one. Notices and clean-ups raised meanwhile queue up in
 * one shared state: clean-ups run once the transaction has ended either way, notices are shown
 * only after a commit.
 */
#include "engine/Bloqueos.h"

#include <QList>
#include <QLoggingCategory>
#include <QPair>

#include <optional>
#include <stdexcept>

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "engine/Avisos.h"
#include "engine/Calcul.h"

Q_LOGGING_CATEGORY(lcEngine, "telvar.engine")

namespace engine {

namespace {

struct Estado {
    // Above 0 while a posting runs. Nested calls do not raise it, since they run their body
    // directly.
    int profundidad = 0;
    // Moves on when an outermost run starts and again when it commits: from 4 it is 5 during the
    // run, then 6 after a commit or still 5 after a rollback.
    quint64 numero = 0;
    QList<QPair<QString, int>> avisos;
    QList<std::function<void()>> limpiezas;
};

Estado& estado() {
    static Estado e;
    return e;
}

void muestraAvisos(const QList<QPair<QString, int>>& pendientes) {
    for (const auto& a : pendientes)
        avisos().mensaje(a.first, a.second);
}

// The answer to a database error other than a lock: each error of the failure is shown with
// Retry and Cancel; the last answer decides.
bool reintentarTrasError(const dao::DaoError& e) {
    // An error that carries no items asks nothing and counts as Cancel.
    bool reintenta = false;
    for (const dao::ErrorItem& item : e.errors())
        reintenta = avisos().reintentar(QStringLiteral("Número de error: ") +
                                        QString::number(item.number) + QLatin1Char('\n') +
                                        item.description);
    return reintenta;
}

} // namespace

bool Contabilizacion::enCurso() {
    return estado().profundidad > 0;
}

quint64 Contabilizacion::numero() {
    return estado().numero;
}

// The clean-up runs after a commit and after a rollback alike, in the order added; with no posting
// running it is called on the spot.
void Contabilizacion::alTerminar(std::function<void()> limpieza) {
    if (enCurso())
        estado().limpiezas.append(std::move(limpieza));
    else
        limpieza();
}

void Contabilizacion::aviso(const QString& texto, int estilo) {
    if (enCurso())
        estado().avisos.append({texto, estilo});
    else
        avisos().mensaje(texto, estilo);
}

namespace {

// One outermost run of `cuerpo` in one transaction. The notices it raised are shown once it
// has committed; on a database error everything is rolled back, its notices dropped, and the
// error comes back (nothing is held while the caller tells the user).
void limpia(Estado& e) {
    // The list is emptied before the first call, so a clean-up that starts a posting of its own
    // does not run these again.
    for (const auto& l : std::exchange(e.limpiezas, {}))
        l();
}

std::optional<dao::DaoError> unaVuelta(const std::function<void()>& cuerpo) {
    Estado& e = estado();
    e.avisos.clear();
    ++e.numero;
    ++e.profundidad;
    try {
        // Declared inside the try so that it is destroyed, and the work rolled back, before a
        // handler starts its clean-ups.
        dao::Transaction t(baseEmpresa());
        cuerpo();
        t.commit();
        // The depth drops before clean-ups and notices, so that code they call can open a posting
        // of its own. The notices are taken out of the shared list before being shown because such
        // a posting clears it.
        --e.profundidad;
        ++e.numero;
        limpia(e);
        muestraAvisos(std::exchange(e.avisos, {}));
        return std::nullopt;
    } catch (const dao::DaoError& error) {
        --e.profundidad;
        e.avisos.clear();
        limpia(e);
        return error;
    } catch (...) {
        --e.profundidad;
        e.avisos.clear();
        limpia(e);
        // Anything that is not a database error, such as the logic_error of baseEmpresa(), goes on
        // to the caller without a Retry question.
        throw;
    }
}

} // namespace

bool Contabilizacion::ejecuta(const std::function<void()>& cuerpo) {
    // A database error in a nested body is not caught here: it passes up to the outermost run,
    // which rolls back the whole posting and not just the inner part.
    if (enCurso()) {
        cuerpo();
        return true;
    }
    for (;;) {
        // The body may run several times, so it must read its rows afresh and not build on values
        // left outside it by a failed round.
        const std::optional<dao::DaoError> error = unaVuelta(cuerpo);
        if (!error) return true;
        // A locked row is tried again for as long as it stays locked; the user only gets an OK
        // button, so this case does not end in false.
        if (error->number() == dao::err::RowLocked) {
            qCDebug(lcEngine) << "row locked elsewhere, posting started again";
            avisos().mensaje(QString::fromUtf8(kMensajeBloqueo), Estilo::Aceptar);
            continue;
        }
        qCWarning(lcEngine) << "posting failed:" << error->number() << error->description();
        if (!reintentarTrasError(*error)) return false;
    }
}

// Makes a single attempt and asks the user nothing; the failure is logged and described in `error`
// when one is given. Inside a running posting `error` stays untouched and the failure passes up as
// an exception.
bool Contabilizacion::ejecutaUnaVez(const std::function<void()>& cuerpo, QString* error) {
    if (enCurso()) {
        cuerpo();
        return true;
    }
    const std::optional<dao::DaoError> fallo = unaVuelta(cuerpo);
    if (!fallo) return true;
    qCWarning(lcEngine) << "run rolled back:" << fallo->number() << fallo->description();
    if (error)
        *error = QStringLiteral("Número de error: ") + QString::number(fallo->number()) +
                 QLatin1Char('\n') + fallo->description();
    return false;
}

EdicionBloqueada::EdicionBloqueada(dao::Recordset& rs) : m_rs(rs) {
    m_rs.setLockEdits(true);
    try {
        m_rs.edit();
    } catch (...) {
        // Reset by hand because the destructor does not run for an object whose constructor
        // throws.
        m_rs.setLockEdits(false);
        throw;
    }
}

EdicionBloqueada::EdicionBloqueada(dao::Recordset& rs, const dao::RowStamp& sello) : m_rs(rs) {
    m_rs.setLockEdits(true);
    try {
        m_rs.editRow(sello);
    } catch (...) {
        m_rs.setLockEdits(false);
        throw;
    }
}

EdicionBloqueada::~EdicionBloqueada() {
    try {
        // An edit not stored by actualiza() is dropped here, so leaving the scope early discards
        // its changes. Errors are only logged, since one escaping a destructor would end the
        // program.
        if (m_rs.editMode() != dao::EditMode::None) m_rs.cancelUpdate();
        m_rs.setLockEdits(false);
    } catch (const dao::DaoError& e) {
        qCWarning(lcEngine) << "releasing a row:" << e.number() << e.description();
    }
}

void EdicionBloqueada::actualiza() {
    m_rs.update();
}

dao::Recordset& tabla(dao::Recordset& rs, const char* nombre) {
    if (!rs.isOpen())
        throw std::logic_error(std::string("engine: the table recordset of ") + nombre +
                               " is not open");
    return rs;
}

namespace {
// The session keeps its handles either as objects or as shared pointers.
[[maybe_unused]] dao::Database* puntero(dao::Database& d) {
    return &d;
}
[[maybe_unused]] dao::Database* puntero(const std::shared_ptr<dao::Database>& d) {
    return d.get();
}
} // namespace

dao::Database& baseEmpresa() {
    dao::Database* base = puntero(db::sesion().dbEmpresa);
    if (!base || !base->isOpen()) throw std::logic_error("engine: no company database is open");
    return *base;
}

double numero(const dao::Recordset& rs, int ordinal) {
    return rs.field(ordinal).toDouble();
}

double numero(const dao::Recordset& rs, const char* campo) {
    return rs[campo].toDouble();
}

QString texto(const dao::Recordset& rs, const char* campo) {
    return rs[campo].toString();
}

bool marca(const dao::Recordset& rs, const char* campo) {
    return marca(rs[campo].value());
}

bool marca(const QVariant& v) {
    if (v.isNull()) return false;
    // A text counts as set only when it is "1" once trimmed: " 1 " is true, while "0", "2" and
    // "true" are false. Other types are true when their number is not 0.
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed() == QLatin1String("1");
    return v.toDouble() != 0;
}

void suma(dao::Recordset& rs, int ordinal, double delta) {
    rs.setValue(ordinal, rs.field(ordinal).toDouble() + delta);
}

void suma(dao::Recordset& rs, const char* campo, double delta) {
    rs.setValue(QString::fromLatin1(campo), rs[campo].toDouble() + delta);
}

void sumaImporte(dao::Recordset& rs, int ordinal, double delta) {
    // The total is rounded, not the delta, so the field is left holding a rounded amount whatever
    // it held before.
    rs.setValue(ordinal, Redondea(rs.field(ordinal).toDouble() + delta, RedondeoImporte));
}

double SinRuido(double valor) {
    return RedondeaDecimales(valor, QStringLiteral("9"), RedondeoPrecio);
}

void sumaSinRuido(dao::Recordset& rs, const char* campo, double delta) {
    rs.setValue(QString::fromLatin1(campo), SinRuido(rs[campo].toDouble() + delta));
}

void sumaImporte(dao::Recordset& rs, const char* campo, double delta) {
    rs.setValue(QString::fromLatin1(campo),
                Redondea(rs[campo].toDouble() + delta, RedondeoImporte));
}

// The match is exact, unlike mismoCodigo(): case and surrounding blanks count, so "p" or "P " is
// not found in a list holding "P".
bool esCodigo(const QString& valor, std::initializer_list<const char*> lista) {
    for (const char* c : lista)
        if (valor == QLatin1String(c)) return true;
    return false;
}

bool esCodigo(const QString& valor, std::initializer_list<QStringView> lista) {
    for (const QStringView c : lista)
        if (QStringView(valor) == c) return true;
    return false;
}

bool mismoCodigo(const QString& a, const QString& b) {
    // Codes spelt exactly alike (the usual case: a document's lines carry its key as the
    // header does) need no trimming nor case folding.
    if (a == b) return true;
    // Here "ab1 " and "AB1" are the same code.
    return QStringView(a).trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

// Changes the recordset's current index and moves it; only after true does it stand on a row that
// may be read or edited.
bool buscaIgual(dao::Recordset& rs, const char* indice, const QVariantList& claves) {
    rs.setIndex(indice);
    rs.seek(dao::SeekOp::Equal, claves);
    return !rs.noMatch();
}

void avisoSuprimido(const char* palabra) {
    // Raised inside a posting, this notice appears only if the posting commits.
    Contabilizacion::aviso(QStringLiteral("Registro de %1 ha sido suprimido por otro usuario")
                               .arg(QLatin1String(palabra)),
                           Estilo::Exclamacion);
}

} // namespace engine
