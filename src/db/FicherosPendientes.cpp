#include "db/FicherosPendientes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/os/CodePage.h"
#include "platform/os/Paths.h"

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace db {

namespace {

// Lines of postings on their way to a file: written with the posting, removed once they are
// in the file. PenPos is where the file ended when the append began (Null: not begun).
const char* const kTablaPendientes = "PenConta";

std::function<void(const char*)>& parada() {
    static std::function<void(const char*)> p;
    return p;
}
void punto(const char* nombre) {
    if (parada()) parada()(nombre);
}

void aseguraTabla(dao::Database& base) {
    if (base.hasTable(QString::fromLatin1(kTablaPendientes))) return;
    dao::TableDef def(QString::fromLatin1(kTablaPendientes));
    def.counter(QStringLiteral("IdPen"));
    def.text(QStringLiteral("PenFic"), 255);
    def.field(QStringLiteral("PenPos"), dao::FieldType::Double);
    def.memo(QStringLiteral("PenTex"));
    def.index(QStringLiteral("IdPenKey"), {QStringLiteral("IdPen")}, dao::Primary);
    try {
        base.createTable(def);
    } catch (const dao::DaoError& e) {
        // Another workstation created it in the meantime.
        if (e.number() != dao::err::TableExists) throw;
    }
}

QString rutaDe(const QString& relativo) {
    return os::buscaRuta(sesion().CarpetaDatos, relativo);
}

[[noreturn]] void errorFichero(int numero, const QString& ruta) {
    throw dao::DaoError(numero, QStringLiteral("No se puede escribir en el fichero contable ") +
                                    QDir::toNativeSeparators(ruta) +
                                    QStringLiteral(". No se ha grabado nada."));
}

// The file can be appended to: it is writable, or it is missing in a writable folder.
void compruebaEscribible(const QString& ruta) {
    if (ruta.isEmpty()) errorFichero(dao::err::PathNotFound, ruta);
    const QFileInfo fi(ruta);
    const QByteArray nativa = QFile::encodeName(ruta);
    if (fi.exists()) {
        if (!fi.isFile() || ::access(nativa.constData(), W_OK) != 0)
            errorFichero(dao::err::PathFileAccess, ruta);
        return;
    }
    const QFileInfo carpeta(fi.absolutePath());
    if (!carpeta.isDir()) errorFichero(dao::err::PathNotFound, ruta);
    if (::access(QFile::encodeName(carpeta.absoluteFilePath()).constData(), W_OK) != 0)
        errorFichero(dao::err::PathFileAccess, ruta);
}

// A file open under an exclusive lock; unlocked and closed when it goes.
class FicheroBloqueado {
public:
    explicit FicheroBloqueado(const QString& ruta) {
        m_fd = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FicheroBloqueado() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    FicheroBloqueado(const FicheroBloqueado&) = delete;
    FicheroBloqueado& operator=(const FicheroBloqueado&) = delete;
    bool abierto() const { return m_fd >= 0; }
    qint64 tamano() const {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : -1;
    }
    // Cuts the file at `posicion` (nothing to do when it is not longer).
    bool corta(qint64 posicion) {
        return tamano() <= posicion || ::ftruncate(m_fd, off_t(posicion)) == 0;
    }
    // Writes `datos` at `posicion`, dropping whatever stood after it, and flushes to disk.
    bool escribe(qint64 posicion, const QByteArray& datos) {
        if (tamano() > posicion && ::ftruncate(m_fd, off_t(posicion)) != 0) return false;
        punto("escritura");
        qint64 hecho = 0;
        while (hecho < datos.size()) {
            const ssize_t n = ::pwrite(m_fd, datos.constData() + hecho, size_t(datos.size() - hecho),
                                       off_t(posicion + hecho));
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            hecho += n;
        }
        return ::fdatasync(m_fd) == 0;
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

struct Pendiente {
    qint64 id = 0;
    QVariant posicion;
    QByteArray datos;
};

QList<Pendiente> pendientesDe(dao::Database& base, const QString& fichero) {
    QList<Pendiente> r;
    dao::Recordset rs = base.openRecordset(
        QStringLiteral("SELECT IdPen, PenPos, PenTex FROM PenConta WHERE PenFic = ? ORDER BY IdPen"),
        {fichero}, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext())
        r.append({rs.value(0).toLongLong(), rs.value(1), os::aWindows1252(rs.value(2).toString())});
    return r;
}

// Finishes the pending lines of one file, under its lock, in commit order.
bool completaFichero(dao::Database& base, const QString& fichero, QString* error) {
    const QString ruta = rutaDe(fichero);
    FicheroBloqueado f(ruta);
    if (!f.abierto()) {
        if (error) *error = QStringLiteral("No se puede abrir el fichero contable ") + ruta;
        return false;
    }
    // Read again under the lock: another workstation may have written some meanwhile.
    for (const Pendiente& p : pendientesDe(base, fichero)) {
        const qint64 tamano = f.tamano();
        qint64 posicion = tamano;
        if (!p.posicion.isNull()) {
            // Begun by a workstation that stopped half-way: what it wrote after the position
            // is dropped and the lines are written again. A file shorter than the position has
            // been replaced since (taken by the accounting program): append to it.
            posicion = std::min<qint64>(qint64(p.posicion.toDouble()), tamano);
        } else {
            base.execute(QStringLiteral("UPDATE PenConta SET PenPos = ? WHERE IdPen = ?"),
                         {double(posicion), p.id});
        }
        punto("posicion");
        if (!f.escribe(posicion, p.datos)) {
            if (error) *error = QStringLiteral("No se puede escribir en el fichero contable ") + ruta;
            return false;
        }
        punto("escrito");
        base.execute(QStringLiteral("DELETE FROM PenConta WHERE IdPen = ?"), {p.id});
    }
    return true;
}


dao::Database& base() {
    dao::Database& b = sesion().dbEmpresa;
    if (!b.isOpen()) throw std::logic_error("db: no company database is open");
    return b;
}

} // namespace

void AnotaFicheroPendiente(const QString& relativo, const QByteArray& lineas) {
    dao::Database& b = base();
    const QString ruta = relativo.isEmpty() ? QString() : rutaDe(relativo);
    compruebaEscribible(ruta);
    if (lineas.isEmpty()) return;
    const bool enTransaccion = b.transactionLevel() > 0;
    aseguraTabla(b);
    b.execute(QStringLiteral("INSERT INTO PenConta (PenFic, PenTex) VALUES (?, ?)"),
              {relativo, os::desdeWindows1252(lineas)});
    if (!enTransaccion) {
        QString error;
        if (!CompletaFicherosPendientes(&error)) qCWarning(lcDb) << error;
    }
}

bool CompletaFicherosPendientes(QString* error) {
    dao::Database& b = base();
    if (b.transactionLevel() > 0) return true;
    if (!b.hasTable(QString::fromLatin1(kTablaPendientes))) return true;
    punto("confirmado");
    QStringList ficheros;
    {
        dao::Recordset rs = b.openRecordset(QStringLiteral("SELECT DISTINCT PenFic FROM PenConta"),
                                            dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            ficheros << rs.value(0).toString();
    }
    bool bien = true;
    for (const QString& fichero : ficheros) {
        try {
            if (!completaFichero(b, fichero, error)) bien = false;
        } catch (const dao::DaoError& e) {
            // The database is busy with another workstation's posting: the lines stay
            // pending and are finished next time.
            if (error) *error = e.description();
            bien = false;
        }
    }
    return bien;
}

int LineasFicherosPendientes() {
    dao::Database& b = base();
    if (!b.hasTable(QString::fromLatin1(kTablaPendientes))) return 0;
    dao::Recordset rs = b.openRecordset(QStringLiteral("SELECT COUNT(*) FROM PenConta"),
                                        dao::RecordsetType::Snapshot);
    return rs.eof() ? 0 : rs.value(0).toInt();
}

namespace prueba {
void ponPuntoDeParada(std::function<void(const char*)> p) {
    parada() = std::move(p);
}
} // namespace prueba

qint64 UltimaLineaPendiente() {
    dao::Database& b = base();
    if (!b.hasTable(QString::fromLatin1(kTablaPendientes))) return 0;
    dao::Recordset rs = b.openRecordset(QStringLiteral("SELECT MAX(IdPen) FROM PenConta"),
                                        dao::RecordsetType::Snapshot);
    return rs.eof() ? 0 : rs.value(0).toLongLong();
}

bool RetiraLineaPendiente(qint64 id, const std::function<bool()>& deshaz) {
    dao::Database& b = base();
    if (id <= 0 || b.transactionLevel() > 0 || !b.hasTable(QString::fromLatin1(kTablaPendientes)))
        return false;
    const auto lee = [&](QString& fichero, QVariant& posicion) {
        dao::Recordset rs = b.openRecordset(
            QStringLiteral("SELECT PenFic, PenPos FROM PenConta WHERE IdPen = ?"), {id},
            dao::RecordsetType::Snapshot);
        if (rs.eof()) return false;
        fichero = rs.value(0).toString();
        posicion = rs.value(1);
        return true;
    };
    QString fichero;
    QVariant posicion;
    if (!lee(fichero, posicion)) return false;
    // A file that cannot even be opened cannot be written by anybody else either.
    FicheroBloqueado f(rutaDe(fichero));
    if (!lee(fichero, posicion)) return false;
    if (!posicion.isNull() && f.abierto() && !f.corta(qint64(posicion.toDouble()))) return false;
    return deshaz();
}

bool BorraLineaPendiente(qint64 id) {
    dao::Database& b = base();
    b.execute(QStringLiteral("DELETE FROM PenConta WHERE IdPen = ?"), {id});
    return b.recordsAffected() > 0;
}

} // namespace db
