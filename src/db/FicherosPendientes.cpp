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
#include <csignal>
#include <cstdio>
#include <optional>
#include <type_traits>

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

// The lock of a posting file: a hidden file beside it ("." + name + ".bloqueo"), held under an
// exclusive lock while lines are written. The posting file itself is replaced by a renaming,
// so it cannot carry the lock: a workstation waiting on the old file would write to a file
// that no longer has a name. The lock file also keeps the note of the file's twin (see
// reemplazaFichero); a workstation that may only read it goes without the twin.
class CerrojoFichero {
public:
    explicit CerrojoFichero(const QString& ruta) {
        const QFileInfo fi(ruta);
        const QString cerrojo =
            fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".bloqueo");
        const QByteArray nativa = QFile::encodeName(cerrojo);
        m_fd = ::open(nativa.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        m_escribible = m_fd >= 0;
        if (m_fd < 0) m_fd = ::open(nativa.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~CerrojoFichero() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    CerrojoFichero(const CerrojoFichero&) = delete;
    CerrojoFichero& operator=(const CerrojoFichero&) = delete;
    bool abierto() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool escribible() const { return m_escribible; }

private:
    int m_fd = -1;
    bool m_escribible = false;
};

// The size of the file now (0 when it is missing); -1 when it cannot be looked at.
qint64 tamanoFichero(const QString& ruta) {
    struct stat st {};
    if (::stat(QFile::encodeName(ruta).constData(), &st) == 0) return qint64(st.st_size);
    return errno == ENOENT ? 0 : -1;
}

void sincronizaCarpeta(const QString& ruta) {
    const int fd = ::open(QFile::encodeName(QFileInfo(ruta).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool escribeTodo(int fd, const char* datos, qint64 cuantos) {
    while (cuantos > 0) {
        const ssize_t n = ::write(fd, datos, size_t(cuantos));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        datos += n;
        cuantos -= n;
    }
    return true;
}

// Copies the bytes [desde, hasta) of `origen` to the same place of `destino` (the kernel
// copies, or shares the blocks, where the file system can).
bool copiaTramo(int origen, int destino, qint64 desde, qint64 hasta) {
    loff_t de = desde, a = desde;
    while (de < hasta) {
        const ssize_t n = ::copy_file_range(origen, &de, destino, &a, size_t(hasta - de), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return false; // the file became shorter meanwhile
        // No copy inside the kernel here: by hand.
        QByteArray trozo(1 << 16, Qt::Uninitialized);
        while (de < hasta) {
            const ssize_t l =
                ::pread(origen, trozo.data(), size_t(std::min<qint64>(trozo.size(), hasta - de)),
                        off_t(de));
            if (l < 0 && errno == EINTR) continue;
            if (l <= 0 || ::lseek(destino, off_t(de), SEEK_SET) != off_t(de) ||
                !escribeTodo(destino, trozo.constData(), l))
                return false;
            de += l;
        }
    }
    return true;
}

// The twin of a posting file: a hidden file beside it ("." + name + ".gemelo") holding the
// first bytes of the file, so that a replacement writes only what the twin lacks instead of
// copying the whole file again. Its note, in the lock file, says which file and twin it was
// made for; a file changed by anybody else since (the accounting program taking it, say) or a
// note that cannot be read makes the twin start again from the file, and a twin longer than
// noted (a writer stopped while adding to it) is cut back to it.
struct NotaGemelo {
    quint64 dispositivo = 0, fichero = 0, gemelo = 0;
    qint64 tamano = 0, segundos = 0, nanos = 0; // the file's size and time of change
    qint64 tamanoGemelo = 0;
};

std::optional<NotaGemelo> leeNota(int fd) {
    char texto[256];
    const ssize_t n = ::pread(fd, texto, sizeof texto - 1, 0);
    if (n <= 0) return std::nullopt;
    texto[n] = 0;
    NotaGemelo g;
    unsigned long long d, f, ge;
    long long t, s, ns, tg;
    if (std::sscanf(texto, "gemelo %llu %llu %lld %lld %lld %llu %lld", &d, &f, &t, &s, &ns, &ge,
                    &tg) != 7)
        return std::nullopt;
    g.dispositivo = d;
    g.fichero = f;
    g.tamano = t;
    g.segundos = s;
    g.nanos = ns;
    g.gemelo = ge;
    g.tamanoGemelo = tg;
    return g;
}

void escribeNota(int fd, const struct stat& principal, const struct stat& gemelo) {
    char texto[256];
    const int n = std::snprintf(
        texto, sizeof texto, "gemelo %llu %llu %lld %lld %lld %llu %lld\n",
        static_cast<unsigned long long>(principal.st_dev),
        static_cast<unsigned long long>(principal.st_ino),
        static_cast<long long>(principal.st_size), static_cast<long long>(principal.st_mtim.tv_sec),
        static_cast<long long>(principal.st_mtim.tv_nsec),
        static_cast<unsigned long long>(gemelo.st_ino), static_cast<long long>(gemelo.st_size));
    // What follows the line of a longer earlier note is not read.
    if (::pwrite(fd, texto, size_t(n), 0) != n) {
        // Without its note the twin simply starts again next time.
    }
}

// Whether nobody but `fd` has its file open: the twin is the file's former body, which a reader
// that opened the file before it was replaced may still be reading; it is written to only once
// nobody has it open (a write lease taken and given back at once). Where that cannot be known
// (a file of another user, a file system without leases) the twin starts again from the file.
bool nadieLoTieneAbierto(int fd) {
    // A lease broken in the moment it is held would raise SIGIO, whose default ends the
    // process: the break is told with a signal that is ignored by default instead.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return false;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return true;
}

// Puts in place of the file its first `conserva` bytes followed by `nuevos`, in one step: the
// whole new content is made in the twin beside it (what it lacks of the file's first bytes,
// then the new ones), flushed to disk, then renamed over the file, and the file's former body
// becomes the next twin (it holds the first bytes of the new file). The accounting program
// reading the file sees it as it was or as it is now, never a line cut, whenever the writer
// stops. A twin made anew keeps the mode and group of the file it follows. Under the file's
// lock.
bool reemplazaFichero(const CerrojoFichero& cerrojo, const QString& ruta, qint64 conserva,
                      const QByteArray& nuevos) {
    const QFileInfo fi(ruta);
    const QByteArray nombre = QFile::encodeName(ruta);
    const QString base = fi.absolutePath() + QStringLiteral("/.") + fi.fileName();
    const QByteArray gemelo = QFile::encodeName(base + QStringLiteral(".gemelo"));
    const QByteArray previo = QFile::encodeName(base + QStringLiteral(".previo"));
    const int viejo = ::open(nombre.constData(), O_RDONLY | O_CLOEXEC);
    if (viejo < 0 && (errno != ENOENT || conserva > 0)) return false;
    struct stat st {};
    const bool hayViejo = viejo >= 0 && ::fstat(viejo, &st) == 0;
    if (viejo >= 0 && !hayViejo) {
        ::close(viejo);
        return false;
    }
    // The twin as noted, when it still holds the first bytes of the file as it is now.
    qint64 tiene = -1;
    int fd = -1;
    if (cerrojo.escribible() && hayViejo) {
        const std::optional<NotaGemelo> nota = leeNota(cerrojo.fd());
        struct stat sg {};
        if (nota && nota->dispositivo == quint64(st.st_dev) &&
            nota->fichero == quint64(st.st_ino) && nota->tamano == qint64(st.st_size) &&
            nota->segundos == qint64(st.st_mtim.tv_sec) &&
            nota->nanos == qint64(st.st_mtim.tv_nsec) && nota->tamanoGemelo <= conserva &&
            ::stat(gemelo.constData(), &sg) == 0 && sg.st_dev == st.st_dev &&
            quint64(sg.st_ino) == nota->gemelo && qint64(sg.st_size) >= nota->tamanoGemelo) {
            fd = ::open(gemelo.constData(), O_WRONLY | O_CLOEXEC);
            // Longer: a writer stopped while adding to it.
            if (fd >= 0 && nadieLoTieneAbierto(fd) &&
                (qint64(sg.st_size) == nota->tamanoGemelo ||
                 ::ftruncate(fd, off_t(nota->tamanoGemelo)) == 0)) {
                tiene = nota->tamanoGemelo;
            } else if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    if (fd < 0) {
        // A twin made anew (whatever another workstation or a stopped writer left is dropped).
        ::unlink(gemelo.constData());
        fd = ::open(gemelo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (viejo >= 0) ::close(viejo);
            return false;
        }
        if (hayViejo) {
            ::fchmod(fd, st.st_mode & 07777);
            if (::fchown(fd, uid_t(-1), st.st_gid) != 0) {
                // Not a member of the file's group: the folder's group stays.
            }
        }
        tiene = 0;
    }
    punto("escritura");
    bool bien = tiene >= conserva || copiaTramo(viejo, fd, tiene, conserva);
    if (viejo >= 0) ::close(viejo);
    // The kernel's copy leaves the file offset where it was.
    bien = bien && ::lseek(fd, off_t(conserva), SEEK_SET) == off_t(conserva);
    bien = bien && escribeTodo(fd, nuevos.constData(), nuevos.size());
    bien = bien && ::fsync(fd) == 0;
    bien = ::close(fd) == 0 && bien;
    if (!bien) return false;
    // The file's body stays, under another name, as the next twin.
    ::unlink(previo.constData());
    const bool guardado = hayViejo && ::link(nombre.constData(), previo.constData()) == 0;
    if (::rename(gemelo.constData(), nombre.constData()) != 0) {
        if (guardado) ::unlink(previo.constData());
        return false;
    }
    if (guardado && ::rename(previo.constData(), gemelo.constData()) != 0)
        ::unlink(previo.constData());
    if (!guardado) {
        // No former body to keep (a new file, or no hard links here): an empty twin, the first
        // bytes of any file.
        const int vacio =
            ::open(gemelo.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (vacio >= 0) ::close(vacio);
    }
    sincronizaCarpeta(ruta);
    struct stat nuevo {};
    struct stat sg {};
    if (cerrojo.escribible() && ::stat(nombre.constData(), &nuevo) == 0 &&
        ::stat(gemelo.constData(), &sg) == 0 && sg.st_dev == nuevo.st_dev &&
        sg.st_size <= nuevo.st_size)
        escribeNota(cerrojo.fd(), nuevo, sg);
    return true;
}

// Whether every character is ASCII: one pass without a branch per character, which the
// compiler widens to many characters a step.
template <class Caracter>
bool soloAscii(const Caracter* p, qsizetype n) {
    std::make_unsigned_t<Caracter> o = 0;
    for (qsizetype i = 0; i < n; ++i) o |= static_cast<std::make_unsigned_t<Caracter>>(p[i]);
    return o < 0x80;
}

// The lines' bytes as the pending table keeps them (Windows-1252 text) and back. Posting lines
// are almost always plain ASCII, which both ways is the same character: such lines are taken
// whole as Latin-1 (the same as Windows-1252 below 0x80), the others character by character,
// the page's table asked only for the characters beyond ASCII.
QString textoDeLineas(const QByteArray& bytes) {
    if (soloAscii(bytes.constData(), bytes.size())) return QString::fromLatin1(bytes);
    QString r(bytes.size(), Qt::Uninitialized);
    QChar* c = r.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *c++ = u < 0x80 ? QChar(u) : os::caracterDe(u, os::CodePage::Windows1252);
    }
    return r;
}

QByteArray lineasDeTexto(const QString& texto) {
    if (soloAscii(reinterpret_cast<const char16_t*>(texto.constData()), texto.size()))
        return texto.toLatin1();
    return os::aWindows1252(texto);
}

struct Pendiente {
    qint64 id = 0;
    QVariant posicion;
    QByteArray datos;
};

QList<Pendiente> pendientesDe(dao::Database& base, const QString& fichero) {
    QList<Pendiente> r;
    dao::Recordset rs = base.openRecordset(
        QStringLiteral(
            "SELECT IdPen, PenPos, PenTex FROM PenConta WHERE PenFic = ? ORDER BY IdPen"),
        {fichero}, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext())
        r.append({rs.value(0).toLongLong(), rs.value(1), lineasDeTexto(rs.value(2).toString())});
    return r;
}

// Finishes the pending lines of one file, under its lock, in commit order, all in one
// replacement of the file: what it held stays, the lines of every pending posting follow.
bool completaFichero(dao::Database& base, const QString& fichero, QString* error) {
    const QString ruta = rutaDe(fichero);
    CerrojoFichero cerrojo(ruta);
    if (!cerrojo.abierto()) {
        if (error) *error = QStringLiteral("No se puede abrir el fichero contable ") + ruta;
        return false;
    }
    // Read again under the lock: another workstation may have written some meanwhile.
    const QList<Pendiente> pendientes = pendientesDe(base, fichero);
    if (pendientes.isEmpty()) return true;
    const qint64 tamano = tamanoFichero(ruta);
    if (tamano < 0) {
        if (error) *error = QStringLiteral("No se puede leer el fichero contable ") + ruta;
        return false;
    }
    // Begun by a workstation that stopped after its file took the lines but before it cleared
    // them: the file is cut where they began and they are written again. A file shorter than
    // that position has been replaced since (taken by the accounting program): they follow it.
    qint64 posicion = tamano;
    const QVariant primera = pendientes.first().posicion;
    if (!primera.isNull()) posicion = std::min<qint64>(qint64(primera.toDouble()), tamano);
    QByteArray nuevos;
    for (const Pendiente& p : pendientes) {
        const qint64 aqui = posicion + nuevos.size();
        if (p.posicion.isNull() || qint64(p.posicion.toDouble()) != aqui)
            base.execute(QStringLiteral("UPDATE PenConta SET PenPos = ? WHERE IdPen = ?"),
                         {double(aqui), p.id});
        nuevos += p.datos;
    }
    punto("posicion");
    if (!reemplazaFichero(cerrojo, ruta, posicion, nuevos)) {
        if (error) *error = QStringLiteral("No se puede escribir en el fichero contable ") + ruta;
        return false;
    }
    punto("escrito");
    for (const Pendiente& p : pendientes)
        base.execute(QStringLiteral("DELETE FROM PenConta WHERE IdPen = ?"), {p.id});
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
              {relativo, textoDeLineas(lineas)});
    if (!enTransaccion) {
        QString error;
        if (!CompletaFicherosPendientes(&error)) qCWarning(lcDb) << error;
    }
}

void AseguraFicherosPendientes() {
    aseguraTabla(base());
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
    // A lock that cannot even be taken cannot be taken by anybody else either.
    const QString ruta = rutaDe(fichero);
    CerrojoFichero cerrojo(ruta);
    if (!lee(fichero, posicion)) return false;
    if (!posicion.isNull() && cerrojo.abierto()) {
        // The file took the lines but the line was not cleared: they go from it again.
        const qint64 tamano = tamanoFichero(ruta);
        const qint64 corte = qint64(posicion.toDouble());
        if (tamano < 0 || (tamano > corte && !reemplazaFichero(cerrojo, ruta, corte, {})))
            return false;
    }
    return deshaz();
}

bool BorraLineaPendiente(qint64 id) {
    dao::Database& b = base();
    b.execute(QStringLiteral("DELETE FROM PenConta WHERE IdPen = ?"), {id});
    return b.recordsAffected() > 0;
}

} // namespace db
