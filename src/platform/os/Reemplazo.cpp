/*
 * Replaces files in one or more folders as a unit, so that an interrupted run can be undone or
 * finished later. inicia locks the first folder, settles a journal left there, writes its own and
 * makes a staging folder in each target. reemplaza then puts the old files aside, renames the
 * staged ones into place and confirms the journal. The journal's state decides recovery:
 * "preparando" only clears the staging, "reemplazando" goes back, "confirmado" goes forward.
 * Target files change only after the journal describing the change is written, and that order must
 * be kept.
 */
#include "platform/os/Reemplazo.h"

#include "platform/os/Log.h"
#include "platform/os/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

PasoReemplazoHook g_hook = nullptr;
int g_paso = 0;

// Counts a finished step and passes its number to the hook, so a caller can act at an exact point
// of a run. inicia and recuperaReemplazo set the count back to 0.
void paso()
{
    ++g_paso;
    if (g_hook)
        g_hook(g_paso);
}

// The staging folder lies inside the folder being updated because rename does not work across file
// systems.
const QString kPreparacion = QStringLiteral(".ActVS-preparacion");

QString rutaDiario(const QString& carpeta) { return carpeta + '/' + QLatin1String(kNombreDiario); }
QString rutaBloqueo(const QString& carpeta) { return rutaDiario(carpeta) + QStringLiteral(".lck"); }
QString rutaTemporal(const QString& carpeta) { return rutaDiario(carpeta) + QStringLiteral(".tmp"); }

QByteArray nativo(const QString& ruta) { return QFile::encodeName(ruta); }

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool existe(const QString& ruta)
{
    struct stat st;
    return ::lstat(nativo(ruta).constData(), &st) == 0;
}

QString textoErrno() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A rename or unlink is sure to survive a power cut only once the folder holding the name is
// flushed. A failure here is not reported.
void sincronizaCarpeta(const QString& carpeta)
{
    const int fd = ::open(nativo(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sincronizaFichero(const QString& ruta)
{
    const int fd = ::open(nativo(ruta).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Ocupado: another open of the lock file holds the lock. NoExiste: there was no file to open or,
// without crear, it was removed while being locked.
enum class Bloqueo { Tomado, Ocupado, NoExiste, Error };

// The lock file is removed by whoever finishes; a process that opened it just before that
// must not believe it holds the lock on the removed file, hence the check of the inode.
Bloqueo tomaBloqueo(const QString& carpeta, bool crear, int* fdSalida)
{
    const QByteArray ruta = nativo(rutaBloqueo(carpeta));
    // Each round opens the file afresh. A lock won on a file that has since been unlinked protects
    // nothing, so it is dropped and, with crear, the next round makes a new file. After 100 rounds
    // the answer is Error.
    for (int intento = 0; intento < 100; ++intento) {
        const int fd = ::open(ruta.constData(), O_RDWR | O_CLOEXEC | (crear ? O_CREAT : 0), 0644);
        if (fd < 0)
            return errno == ENOENT ? Bloqueo::NoExiste : Bloqueo::Error;
        // An open-file-description lock, as the databases' presence locks: it conflicts with
        // any other open of the file, in this process too, works on shares that pass byte-range
        // locks on, and dies with its process.
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            // Worked out before close, which may change errno.
            const bool ocupado = errno == EAGAIN || errno == EACCES;
            ::close(fd);
            return ocupado ? Bloqueo::Ocupado : Bloqueo::Error;
        }
        struct stat abierto, enDisco;
        if (::fstat(fd, &abierto) == 0 && ::stat(ruta.constData(), &enDisco) == 0 &&
            abierto.st_ino == enDisco.st_ino && abierto.st_dev == enDisco.st_dev) {
            *fdSalida = fd;
            return Bloqueo::Tomado;
        }
        ::close(fd);
        if (!crear)
            return Bloqueo::NoExiste;
    }
    return Bloqueo::Error;
}

// Unlinks while the lock is still held. In the other order a second process could lock the file
// between the two calls and lose its name to the unlink, and a third could then create and lock a
// new file beside it. Leaves fd at -1, so a repeated call does nothing.
void sueltaBloqueo(const QString& carpeta, int& fd, bool borra)
{
    if (fd < 0)
        return;
    if (borra)
        ::unlink(nativo(rutaBloqueo(carpeta)).constData());
    ::close(fd);
    fd = -1;
}

// ---- the journal ---------------------------------------------------------------------------

struct Fichero {
    int carpeta = 0;
    QString destino;  // relative to its folder, as spelt there
    QString nuevo;    // relative to the staging's "nuevo"
    // Decides the undo: true brings the old file back from "aparte", false removes the new one.
    bool existia = false;
};

// The plan as it is kept on disk. carpetas and preparaciones run in parallel, and the numbers in
// ficheros and carpetasCreadas index both. For folder /a and destino bin/x, aparte() gives
// /a/.ActVS-preparacion/aparte/bin/x and destino() gives /a/bin/x.
struct Diario {
    QString estado;  // "preparando", "reemplazando", "confirmado"
    QStringList carpetas;
    QStringList preparaciones;
    QList<Fichero> ficheros;
    QList<QPair<int, QString>> carpetasCreadas;  // shallow before deep

    QString nuevo(const Fichero& f) const { return preparaciones[f.carpeta] + "/nuevo/" + f.nuevo; }
    QString aparte(const Fichero& f) const
    {
        return preparaciones[f.carpeta] + "/aparte/" + f.destino;
    }
    QString destino(const Fichero& f) const { return carpetas[f.carpeta] + '/' + f.destino; }
};

// One record per line with its fields separated by tabs, and "fin" last so that a cut text can be
// told from a whole one. A fresh journal for /a has three lines: estado with preparando, carpeta
// with /a and its staging folder, and fin.
QByteArray textoDiario(const Diario& d)
{
    QByteArray t;
    auto linea = [&t](const QStringList& campos) { t += campos.join('\t').toUtf8() + '\n'; };
    linea({QStringLiteral("estado"), d.estado});
    for (int i = 0; i < d.carpetas.size(); ++i)
        linea({QStringLiteral("carpeta"), d.carpetas[i], d.preparaciones[i]});
    for (const auto& c : d.carpetasCreadas)
        linea({QStringLiteral("creada"), QString::number(c.first), c.second});
    for (const Fichero& f : d.ficheros)
        linea({QStringLiteral("fichero"), QString::number(f.carpeta), f.destino, f.nuevo,
               f.existia ? QStringLiteral("1") : QStringLiteral("0")});
    linea({QStringLiteral("fin")});
    return t;
}

// Refuses the whole journal for an unknown record, a wrong number of fields, a missing "fin" or no
// folder at all, since undoing from a plan half understood could touch the wrong files. After
// false, *d may be partly filled and must not be used.
bool leeDiario(const QString& carpeta, Diario* d)
{
    QFile f(rutaDiario(carpeta));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool completo = false;
    for (const QByteArray& bruta : f.readAll().split('\n')) {
        if (bruta.isEmpty())
            continue;
        const QStringList c = QString::fromUtf8(bruta).split('\t');
        if (c[0] == QLatin1String("estado") && c.size() == 2) {
            d->estado = c[1];
        } else if (c[0] == QLatin1String("carpeta") && c.size() == 3) {
            d->carpetas << c[1];
            d->preparaciones << c[2];
        } else if (c[0] == QLatin1String("creada") && c.size() == 3) {
            d->carpetasCreadas.append({c[1].toInt(), c[2]});
        } else if (c[0] == QLatin1String("fichero") && c.size() == 5) {
            d->ficheros.append({c[1].toInt(), c[2], c[3], c[4] == QLatin1String("1")});
        } else if (c[0] == QLatin1String("fin")) {
            completo = true;
        } else {
            return false;
        }
    }
    if (!completo || d->carpetas.isEmpty())
        return false;
    // These numbers later index the folder lists directly, so with 2 folders only 0 and 1 may
    // pass.
    for (const Fichero& x : d->ficheros)
        if (x.carpeta < 0 || x.carpeta >= d->carpetas.size())
            return false;
    for (const auto& x : d->carpetasCreadas)
        if (x.first < 0 || x.first >= d->carpetas.size())
            return false;
    return true;
}

// Written beside and renamed into place: the journal is always one whole version.
bool escribeDiario(const QString& carpeta, const Diario& d, QString* error)
{
    const QString tmp = rutaTemporal(carpeta);
    const int fd = ::open(nativo(tmp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("No se puede escribir en %1: %2").arg(carpeta, textoErrno());
        return false;
    }
    const QByteArray t = textoDiario(d);
    qint64 escrito = 0;
    // write may take only part of the bytes; the loop goes on from where it stopped.
    while (escrito < t.size()) {
        const ssize_t n = ::write(fd, t.constData() + escrito, size_t(t.size() - escrito));
        if (n <= 0) {
            *error = QStringLiteral("No se puede escribir en %1: %2").arg(carpeta, textoErrno());
            ::close(fd);
            ::unlink(nativo(tmp).constData());
            return false;
        }
        escrito += n;
    }
    // The contents must reach the disk before the rename, or a power cut could leave the journal's
    // name on an empty file. When this step fails, the previous journal is still in place.
    const bool sincronizado = ::fsync(fd) == 0;
    ::close(fd);
    if (!sincronizado ||
        ::rename(nativo(tmp).constData(), nativo(rutaDiario(carpeta)).constData()) != 0) {
        *error = QStringLiteral("No se puede escribir en %1: %2").arg(carpeta, textoErrno());
        ::unlink(nativo(tmp).constData());
        return false;
    }
    sincronizaCarpeta(carpeta);
    return true;
}

void quitaDiario(const QString& carpeta)
{
    ::unlink(nativo(rutaDiario(carpeta)).constData());
    sincronizaCarpeta(carpeta);
}

bool quitaPreparaciones(const Diario& d)
{
    bool ok = true;
    for (const QString& p : d.preparaciones) {
        // Only the staging folders this journal made; a path of any other shape is left alone.
        if (QFileInfo(p).fileName() != kPreparacion)
            continue;
        if (existe(p) && !QDir(p).removeRecursively())
            ok = false;
        paso();
    }
    return ok;
}

bool renombra(const QString& de, const QString& a, QString* error)
{
    if (::rename(nativo(de).constData(), nativo(a).constData()) == 0)
        return true;
    *error = QStringLiteral("No se puede reemplazar %1: %2").arg(a, textoErrno());
    return false;
}

// Puts every old file back and takes every new one away; safe to repeat.
bool deshace(const Diario& d, QString* error)
{
    bool ok = true;
    // Runs from the last file of the plan to the first. While the saved file is still a hard link
    // to the one in place, rename does nothing and reports success, which is right because nothing
    // was replaced yet.
    for (qsizetype i = d.ficheros.size() - 1; i >= 0; --i) {
        const Fichero& f = d.ficheros[i];
        const QString destino = d.destino(f);
        if (f.existia) {
            // Nothing in "aparte" means the old file was not saved yet, and so not replaced, or
            // has already been put back.
            const QString aparte = d.aparte(f);
            if (existe(aparte) && !renombra(aparte, destino, error))
                ok = false;
        } else if (!existe(d.nuevo(f)) && existe(destino)) {
            // The staged file is gone, so the one in place came from it and can go. Were it still
            // staged, whatever stands at the destination would not be part of this update.
            if (::unlink(nativo(destino).constData()) != 0) {
                *error = QStringLiteral("No se puede borrar %1: %2").arg(destino, textoErrno());
                ok = false;
            }
        }
        paso();
    }
    // Deep folders go before shallow ones, a/b before a, because rmdir only takes empty folders.
    // One that holds anything else stays, and that does not count as a failure.
    for (qsizetype i = d.carpetasCreadas.size() - 1; i >= 0; --i) {
        const auto& c = d.carpetasCreadas[i];
        ::rmdir(nativo(d.carpetas[c.first] + '/' + c.second).constData());
    }
    return ok;
}

// Finishes a confirmed replacement: every new file still staged goes into place.
bool termina(const Diario& d, QString* error)
{
    bool ok = true;
    for (const Fichero& f : d.ficheros) {
        const QString nuevo = d.nuevo(f);
        // No longer staged means already in place. reemplaza confirms only after its last rename,
        // so there is normally nothing left to move.
        if (!existe(nuevo))
            continue;
        const QString destino = d.destino(f);
        QDir().mkpath(QFileInfo(destino).absolutePath());
        if (!renombra(nuevo, destino, error))
            ok = false;
        paso();
    }
    return ok;
}

// Applies a journal left by a dead process; the lock is held by the caller.
bool aplicaDiario(const QString& carpeta, QString* error)
{
    ::unlink(nativo(rutaTemporal(carpeta)).constData());
    if (!existe(rutaDiario(carpeta)))
        return true;
    Diario d;
    if (!leeDiario(carpeta, &d)) {
        *error = QStringLiteral("El diario de la actualización de %1 no se puede leer.").arg(carpeta);
        return false;
    }
    // "preparando" takes neither branch: no target file had been touched, so clearing the staging
    // is enough.
    bool ok = true;
    if (d.estado == QLatin1String("reemplazando"))
        ok = deshace(d, error);
    else if (d.estado == QLatin1String("confirmado"))
        ok = termina(d, error);
    // Staging and journal stay after a failure, because an old file may exist only in "aparte".
    // The next attempt starts from them again.
    if (!ok)
        return false;
    // The journal goes last: as long as it exists, a later run can still find the staging folders
    // to remove.
    quitaPreparaciones(d);
    quitaDiario(carpeta);
    paso();
    qCInfo(lcOs) << "actualización interrumpida" << (d.estado == QLatin1String("confirmado")
                                                         ? "terminada en"
                                                         : "deshecha en")
                 << d.carpetas;
    return true;
}

// Only the first component counts, as staging and journal lie at the top of a folder:
// .ActVS-preparacion/x is refused, sub/.ActVS-preparacion is not. The prefix test also covers the
// journal's .lck and .tmp companions.
bool esNombreReservado(const QString& relativo)
{
    const QString primero = relativo.section('/', 0, 0);
    return primero.compare(kPreparacion, Qt::CaseInsensitive) == 0 ||
           primero.startsWith(QLatin1String(kNombreDiario), Qt::CaseInsensitive);
}

// Keeps the old file aside: a hard link costs nothing and leaves the file in place; where
// links are not possible, a copy.
bool guardaAparte(const QString& destino, const QString& aparte, QString* error)
{
    // destino may include folders, so aparte/bin has to exist before aparte/bin/x. A leftover is
    // then unlinked, because neither link nor QFile::copy overwrites an existing file.
    QDir().mkpath(QFileInfo(aparte).absolutePath());
    ::unlink(nativo(aparte).constData());
    if (::link(nativo(destino).constData(), nativo(aparte).constData()) == 0)
        return true;
    // A copy is new data and has to be on disk before the original may be replaced.
    if (QFile::copy(destino, aparte) && sincronizaFichero(aparte)) {
        QFile::setPermissions(aparte, QFile::permissions(destino));
        return true;
    }
    *error = QStringLiteral("No se puede guardar una copia de %1.").arg(destino);
    return false;
}

}  // namespace

void setPasoReemplazoHook(PasoReemplazoHook hook) { g_hook = hook; }

// Finds out by trying to take the lock, without creating its file. Only a lock held elsewhere
// gives true; a missing file or an error gives false. A lock won here is released at once and its
// file kept, since it may belong to an interrupted run that still needs recovery.
bool reemplazoEnCurso(const QString& carpeta)
{
    int fd = -1;
    if (tomaBloqueo(carpeta, false, &fd) == Bloqueo::Ocupado)
        return true;
    sueltaBloqueo(carpeta, fd, false);
    return false;
}

ResultadoRecuperacion recuperaReemplazo(const QString& carpetaDada)
{
    ResultadoRecuperacion r;
    if (carpetaDada.isEmpty())
        return r;
    const QString carpeta = QDir(carpetaDada).absolutePath();
    const bool hayAlgo = existe(rutaBloqueo(carpeta)) || existe(rutaDiario(carpeta)) ||
                         existe(rutaTemporal(carpeta));
    // Checked before locking, so that merely asking about a folder with nothing pending does not
    // create a lock file in it.
    if (!hayAlgo)
        return r;
    g_paso = 0;
    int fd = -1;
    switch (tomaBloqueo(carpeta, true, &fd)) {
    case Bloqueo::Tomado:
        break;
    case Bloqueo::Ocupado:
        r.estado = EstadoRecuperacion::EnCurso;
        return r;
    case Bloqueo::NoExiste:
        return r;
    case Bloqueo::Error:
        r.estado = EstadoRecuperacion::Fallo;
        r.error = QStringLiteral("No se puede comprobar la actualización de %1: %2")
                      .arg(carpeta, textoErrno());
        return r;
    }
    // Looked at again under the lock, because another process may have completed the recovery in
    // the meantime. With just a lock file left, the result is SinDiario.
    const bool habiaDiario = existe(rutaDiario(carpeta)) || existe(rutaTemporal(carpeta));
    if (!aplicaDiario(carpeta, &r.error)) {
        sueltaBloqueo(carpeta, fd, false);
        r.estado = EstadoRecuperacion::Fallo;
        return r;
    }
    sueltaBloqueo(carpeta, fd, true);
    r.estado = habiaDiario ? EstadoRecuperacion::Recuperado : EstadoRecuperacion::SinDiario;
    return r;
}

// ---- Reemplazo -----------------------------------------------------------------------------

struct Reemplazo::Datos {
    Diario diario;
    int fd = -1;
    bool terminado = false;
    QString carpetaDiario() const { return diario.carpetas.value(0); }
};

Reemplazo::Reemplazo() : d(std::make_unique<Datos>()) {}

// Destroying the object before reemplaza has succeeded takes the update back. After success the
// lock is already released and nothing happens.
Reemplazo::~Reemplazo() { abandona(); }

bool Reemplazo::inicia(const QStringList& carpetasDadas, QString* error)
{
    // Ends an earlier run of this object first; replacing its data would otherwise lose the
    // descriptor that holds the lock.
    abandona();
    d = std::make_unique<Datos>();
    g_paso = 0;
    QStringList carpetas;
    QSet<QString> vistas;
    for (const QString& c : carpetasDadas) {
        const QFileInfo fi(c);
        if (!fi.isDir()) {
            *error = QStringLiteral("La carpeta %1 no existe.").arg(c);
            return false;
        }
        // Canonical paths make a folder and a link to it count once. Given /a, a link to /a, and
        // /b, there are 2 folders, so the index taken by nuevos and trabajo refers to this list
        // and not to the one passed in.
        const QString canonica = fi.canonicalFilePath();
        if (vistas.contains(canonica))
            continue;
        vistas.insert(canonica);
        carpetas << canonica;
    }
    if (carpetas.isEmpty()) {
        *error = QStringLiteral("No hay carpeta que actualizar.");
        return false;
    }
    // The first folder carries the lock and the journal for all of them, so recovery has to be
    // asked of that folder.
    const QString primera = carpetas.first();
    switch (tomaBloqueo(primera, true, &d->fd)) {
    case Bloqueo::Tomado:
        break;
    case Bloqueo::Ocupado:
        *error = QStringLiteral("Ya se está actualizando %1 desde otro proceso.").arg(primera);
        return false;
    default:
        *error = QStringLiteral("No se puede escribir en %1: %2").arg(primera, textoErrno());
        return false;
    }
    // An interrupted run is settled before anything else, since the new journal would overwrite
    // the only record of how to undo it.
    if (!aplicaDiario(primera, error)) {
        sueltaBloqueo(primera, d->fd, false);
        return false;
    }
    Diario& diario = d->diario;
    diario.estado = QStringLiteral("preparando");
    diario.carpetas = carpetas;
    for (const QString& c : carpetas)
        diario.preparaciones << c + '/' + kPreparacion;
    // Written before the staging folders exist, so that a crash while making them leaves a record
    // of what to delete.
    if (!escribeDiario(primera, diario, error)) {
        sueltaBloqueo(primera, d->fd, true);
        d->diario = Diario();
        return false;
    }
    paso();
    for (const QString& p : diario.preparaciones) {
        // Old contents must go, because reemplaza takes every file it finds under "nuevo" as part
        // of the update.
        if ((existe(p) && !QDir(p).removeRecursively()) || !QDir().mkpath(p + "/nuevo") ||
            !QDir().mkpath(p + "/trabajo")) {
            *error = QStringLiteral("No se puede preparar la carpeta %1.").arg(p);
            abandona();
            return false;
        }
        paso();
    }
    return true;
}

int Reemplazo::numeroCarpetas() const { return int(d->diario.carpetas.size()); }

QString Reemplazo::nuevos(int i) const { return d->diario.preparaciones.value(i) + "/nuevo"; }

QString Reemplazo::trabajo(int i) const { return d->diario.preparaciones.value(i) + "/trabajo"; }

// Plans the whole replacement, records it, then saves the old files, creates folders, renames,
// confirms and cleans up, in that order. Needs a successful inicia before it; past the first
// check, each return has released the lock, so another attempt starts with inicia again. ultimos
// holds plain file names, compared without regard to case, that are to be replaced after the
// others.
bool Reemplazo::reemplaza(const QStringList& ultimos, QString* error)
{
    Diario& diario = d->diario;
    if (d->fd < 0 || diario.estado != QLatin1String("preparando")) {
        *error = QStringLiteral("No hay ninguna actualización preparada.");
        return false;
    }
    // The plan: every staged file, where it goes, whether it replaces one; folders to create.
    QList<Fichero> primeros, finales;
    QSet<QString> creadas;
    for (int i = 0; i < diario.carpetas.size(); ++i) {
        const QString carpeta = diario.carpetas[i];
        const QString base = nuevos(i);
        QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        QStringList relativos;
        while (it.hasNext())
            relativos << QDir(base).relativeFilePath(it.next());
        relativos.sort();
        for (const QString& rel : relativos) {
            // Takes the spelling found on disk: a staged lib/x.so replaces an existing Lib/X.so
            // under that name. The result is empty when a component is refused.
            const QString ruta = buscaRuta(carpeta, rel);
            if (ruta.isEmpty() || esNombreReservado(rel)) {
                *error = QStringLiteral("El fichero %1 de la actualización no es válido.").arg(rel);
                abandona();
                return false;
            }
            const QString destino = QDir(carpeta).relativeFilePath(ruta);
            const QFileInfo fi(ruta);
            // rename cannot put a file over a folder, and over a link it would replace the link
            // and not the file it points to.
            if (fi.isDir() || fi.isSymLink()) {
                *error = QStringLiteral("La actualización no puede reemplazar %1.").arg(ruta);
                abandona();
                return false;
            }
            // Folders of the path that do not exist yet, shallow first.
            QString parcial;
            const QStringList partes = destino.split('/');
            // Stops before the file name. For a/b/x with neither folder present it records a, then
            // a/b. The folder number in clave keeps equal paths of two targets apart, and creadas
            // stops a second file in a/b from recording them again.
            for (int p = 0; p + 1 < partes.size(); ++p) {
                parcial += (p ? "/" : "") + partes[p];
                const QString clave = QString::number(i) + '/' + parcial;
                if (!creadas.contains(clave) && !existe(carpeta + '/' + parcial)) {
                    creadas.insert(clave);
                    diario.carpetasCreadas.append({i, parcial});
                }
            }
            const Fichero f{i, destino, rel, fi.exists()};
            const bool ultimo = ultimos.contains(fi.fileName(), Qt::CaseInsensitive);
            (ultimo ? finales : primeros).append(f);
        }
    }
    // With the files of ultimos at the end, they are replaced last and, as deshace runs backwards,
    // restored first.
    diario.ficheros = primeros + finales;
    // From here on recovery means undoing, so the full plan has to be on disk before the first
    // target changes.
    diario.estado = QStringLiteral("reemplazando");
    if (!escribeDiario(d->carpetaDiario(), diario, error)) {
        // No target was touched, so the state goes back and abandona only clears the staging.
        diario.estado = QStringLiteral("preparando");
        diario.ficheros.clear();
        diario.carpetasCreadas.clear();
        abandona();
        return false;
    }
    paso();

    QString fallo;
    bool ok = true;
    // Every old file is saved before the first one is replaced, so a full disk or a missing
    // permission shows up while the targets are still whole.
    for (const Fichero& f : diario.ficheros) {
        if (!f.existia)
            continue;
        if (!guardaAparte(diario.destino(f), diario.aparte(f), &fallo)) {
            ok = false;
            break;
        }
        paso();
    }
    for (int c = 0; ok && c < diario.carpetasCreadas.size(); ++c) {
        const auto& cc = diario.carpetasCreadas[c];
        const QString ruta = diario.carpetas[cc.first] + '/' + cc.second;
        // A folder that has appeared since the plan was made is accepted.
        if (::mkdir(nativo(ruta).constData(), 0755) != 0 && errno != EEXIST) {
            fallo = QStringLiteral("No se puede crear la carpeta %1: %2").arg(ruta, textoErrno());
            ok = false;
        }
        paso();
    }
    for (int i = 0; ok && i < diario.ficheros.size(); ++i) {
        const Fichero& f = diario.ficheros[i];
        // A replaced file keeps its permissions (a program stays executable).
        struct stat viejo, nuevo;
        const QByteArray n = nativo(diario.nuevo(f));
        // Old mode plus the new file's execute bits: with a new file of 0755, an old 0644 gives
        // 0755 and an old 0600 gives 0711. Set before the rename, so the file appears with its
        // final mode.
        if (f.existia && ::stat(nativo(diario.destino(f)).constData(), &viejo) == 0 &&
            ::stat(n.constData(), &nuevo) == 0)
            ::chmod(n.constData(), (viejo.st_mode & 07777) | (nuevo.st_mode & 0111));
        if (!renombra(diario.nuevo(f), diario.destino(f), &fallo))
            ok = false;
        paso();
    }
    if (ok) {
        // Flushes the names at the top of each folder before the journal declares the replacement
        // done.
        for (const QString& c : diario.carpetas)
            sincronizaCarpeta(c);
        // The turning point: once this version is on disk, recovery keeps the new files. If it
        // cannot be written, everything is undone although each rename succeeded.
        diario.estado = QStringLiteral("confirmado");
        ok = escribeDiario(d->carpetaDiario(), diario, &fallo);
    }
    if (!ok) {
        QString otro;
        if (!deshace(diario, &otro)) {
            // The journal stays: the next start of either program finishes putting things back.
            *error = fallo + '\n' + otro;
            sueltaBloqueo(d->carpetaDiario(), d->fd, false);
            d->diario = Diario();
            return false;
        }
        *error = fallo;
        // While the state is still "reemplazando" this runs deshace a second time, which changes
        // nothing more, and then removes staging, journal and lock.
        abandona();
        return false;
    }
    paso();
    // Only tidying from here. If the process dies now, recovery finds the confirmed journal and
    // completes the cleanup.
    quitaPreparaciones(diario);
    quitaDiario(d->carpetaDiario());
    paso();
    sueltaBloqueo(d->carpetaDiario(), d->fd, true);
    d->diario = Diario();
    return true;
}

// Ends the current run and undoes what it changed. Without a lock there is no run, so repeated
// calls do nothing. If the undo fails, staging, journal and lock file stay for a later recovery,
// and the object itself is reset either way.
void Reemplazo::abandona()
{
    if (!d || d->fd < 0)
        return;
    const QString carpeta = d->carpetaDiario();
    QString error;
    bool ok = true;
    if (d->diario.estado == QLatin1String("reemplazando"))
        ok = deshace(d->diario, &error);
    if (ok) {
        quitaPreparaciones(d->diario);
        quitaDiario(carpeta);
    } else {
        qCWarning(lcOs) << "no se ha podido deshacer la actualización:" << error;
    }
    sueltaBloqueo(carpeta, d->fd, ok);
    d->diario = Diario();
}

}  // namespace os
