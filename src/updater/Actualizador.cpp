/*
 * Carries out one update as a staged transaction. DescargaActualizacion opens an os::Reemplazo
 * over the target folders, downloads and unpacks into its staging, runs its checks there, and only
 * then asks for the live files to be replaced. The helpers feed those checks: one reads a version
 * file, one orders two versions, one looks for members that would land on a database. The
 * Reemplazo is the state the steps share, so it has to be started before the download and
 * abandoned on an early exit. The phase in the returned result tells where the run ended.
 */
#include "updater/Actualizador.h"

#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "platform/os/Paths.h"
#include "platform/os/Reemplazo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUpdater, "telvar.updater")

namespace updater {

namespace {

QString primeraLinea(const QString& ruta) {
    QFile f(ruta);
    // An empty path, a file that cannot be opened and a blank first line all give an empty string,
    // so callers cannot tell them apart.
    if (ruta.isEmpty() || !f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(f.readLine()).trimmed();
}

// An empty result means no version could be read. DescargaActualizacion rejects a package in that
// state, but accepts it in an installed folder.
QString versionDe(const QString& carpeta) {
    return primeraLinea(os::buscaRutaExistente(carpeta, QString::fromUtf8(kFicheroVersion)));
}

ResultadoActualizacion resultado(Fase fase, const QString& etiqueta, const QString& mensaje = {}) {
    ResultadoActualizacion r;
    // ok is derived from the phase, so the two cannot disagree: Fase::Actualizado is the one phase
    // that reports success.
    r.ok = fase == Fase::Actualizado;
    r.fase = fase;
    r.etiqueta = etiqueta;
    r.mensaje = mensaje;
    return r;
}

// The members of the archive that it marks executable ('/' separated names).
QSet<QString> ejecutablesDelArchivo(const QString& ruta) {
    QSet<QString> r;
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    // An archive that cannot be opened leaves the set empty, and marcaEjecutables then changes no
    // permissions.
    if (archive_read_open_filename(a, QFile::encodeName(ruta).constData(), 65536) == ARCHIVE_OK) {
        archive_entry* e = nullptr;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            const char* nombre = archive_entry_pathname_utf8(e);
            if (!nombre) nombre = archive_entry_pathname(e);
            // Any one of the three execute bits is enough: 0755 & 0111 is not zero and the member
            // counts, 0640 & 0111 is zero and it does not. Folders also carry these bits, hence
            // the test for a regular file.
            if (nombre && archive_entry_filetype(e) == AE_IFREG && (archive_entry_perm(e) & 0111)) {
                // Brings the name to the form marcaEjecutables looks up: "./bin\x" becomes
                // "bin/x".
                QString n = QString::fromUtf8(nombre).replace('\\', '/');
                while (n.startsWith(QLatin1String("./"))) n.remove(0, 2);
                r.insert(n);
            }
            archive_read_data_skip(a);
        }
    }
    archive_read_free(a);
    return r;
}

// Unpacking gives plain files; the programs the archive carries must stay executable.
void marcaEjecutables(const QString& carpeta, const QStringList& ficheros,
                      const QSet<QString>& ejecutables) {
    for (const QString& rel : ficheros) {
        if (!ejecutables.contains(rel)) continue;
        const QString ruta = carpeta + '/' + rel;
        // The execute bits are added to the permissions the file already has, so its read and
        // write bits stay as unpacking left them.
        QFile::setPermissions(ruta, QFile::permissions(ruta) | QFileDevice::ExeOwner |
                                        QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                        QFileDevice::ExeOther);
    }
}

}  // namespace

bool DescargaFichero(const QString& url, const QString& ruta, const os::OpcionesDescarga& opciones,
                     QString* error) {
    // Works on a copy, so that the two settings below hold whatever the caller passed and the
    // caller's options are left unchanged.
    os::OpcionesDescarga o = opciones;
    o.soloHttps = true;  // redirections too
    o.sinCache = true;   // the newest copy, never a cached one
    const os::ResultadoDescarga r = os::descargaFichero(url, ruta, o);
    if (!r.ok && error) *error = r.error;
    return r.ok;
}

// Trailing slashes of the base are dropped so that exactly one joins it to the path: "web/act//"
// and "A.rar" give "web/act/", then kRutaDescargas, then "A.rar". A blank base would give an
// address with no host, which is why DescargaActualizacion tests for it first.
QString DireccionArchivo(const QString& direccionBase, const QString& archivo) {
    QString base = direccionBase.trimmed();
    while (base.endsWith('/')) base.chop(1);
    return base + '/' + QString::fromUtf8(kRutaDescargas) + archivo;
}

bool UsuarioActivo(const QString& carpetaTrabajo) {
    const QString ruta = os::buscaRuta(carpetaTrabajo, QString::fromUtf8(kBaseEmpresas));
    // With no companies database in the folder there is nothing to be in use, and the answer is
    // false.
    return !ruta.isEmpty() && dao::Workspace::isInUse(ruta);
}

// Everything that is not a digit only separates, so "10a" equals "10", and a text without digits
// equals "0". A missing number counts as 0: "10" equals "10.0".
int ComparaVersiones(const QString& a, const QString& b) {
    static const QRegularExpression separador(QStringLiteral("[^0-9]+"));
    const QStringList x = a.split(separador, Qt::SkipEmptyParts);
    const QStringList y = b.split(separador, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < qMax(x.size(), y.size()); ++i) {
        // Long runs of digits compare by length first, then as text: no overflow.
        QString p = i < x.size() ? x[i] : QStringLiteral("0");
        QString q = i < y.size() ? y[i] : QStringLiteral("0");
        while (p.size() > 1 && p.startsWith('0')) p.remove(0, 1);
        while (q.size() > 1 && q.startsWith('0')) q.remove(0, 1);
        // With the leading zeros gone, the longer run of digits is the larger number: "2" against
        // "10" gives -1 by length alone.
        if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

bool ReemplazaBaseDeDatos(const QString& carpeta, const QString& relativo) {
    // A database is "x.mdb"; beside it live "x.mdb-wal", "x.mdb-shm", "x.mdb-journal",
    // "x.mdb.lck" and the leftovers of a compaction or copy ("x.mdb.tmp", "x.mdb.copy").
    static const QRegularExpression patron(QStringLiteral("^(.*\\.mdb)([-.].*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The pattern is matched against the last part of the path only; the folder is put back below
    // to look for the database itself.
    const QString nombre = QFileInfo(relativo).fileName();
    const auto m = patron.match(nombre);
    if (!m.hasMatch()) return false;
    // QFileInfo gives "." for a name without a folder. So "x.mdb-wal" looks for "x.mdb", and
    // "datos/x.mdb-wal" looks for "datos/x.mdb".
    const QString carpetaRel = QFileInfo(relativo).path();
    const QString base = carpetaRel == QLatin1String(".") ? m.captured(1)
                                                          : carpetaRel + '/' + m.captured(1);
    // Either the member itself or the database it belongs to must already exist. A package may
    // therefore bring a database the folder does not have yet, but not a "-wal" file for one that
    // it has.
    return !os::buscaRutaExistente(carpeta, relativo).isEmpty() ||
           !os::buscaRutaExistente(carpeta, base).isEmpty();
}

// Once inicia has succeeded, each return ahead of the reemplaza call goes through abandona first,
// and a check added here must do the same. The checks need the unpacked files, so they come after
// the staging is filled and before anything live is touched.
ResultadoActualizacion DescargaActualizacion(const PeticionActualizacion& p,
                                             const AvisoFase& aviso) {
    auto avisa = [&](Fase f, const QString& t) {
        if (aviso) aviso(f, t);
    };
    const QString errorDescarga = QString::fromUtf8(kMsgErrorDescarga) + p.archivo;
    // The name is joined both to the download address and to the staging path, so it must be a
    // plain file name with no folders in it.
    if (!os::esNombreSimple(p.archivo))
        return resultado(Fase::Fallo, errorDescarga, QStringLiteral("Nombre de archivo no válido."));

    QStringList carpetas{p.carpetaTrabajo};
    // The position in this list is the index used later: 0 is the work folder, 1 the program
    // folder. An empty or identical program folder leaves a single entry.
    const bool dosCarpetas = p.carpetaPrograma != p.carpetaTrabajo && !p.carpetaPrograma.isEmpty();
    if (dosCarpetas) carpetas << p.carpetaPrograma;
    os::Reemplazo reemplazo;
    QString error;
    if (!reemplazo.inicia(carpetas, &error))
        return resultado(Fase::Fallo, QString::fromUtf8(kMsgNoActualizado), error);
    // Asked again now that the journal is held: a program started since then refuses to start.
    if (UsuarioActivo(p.carpetaTrabajo)) {
        reemplazo.abandona();
        return resultado(Fase::UsuarioActivo, QString());
    }

    // 1. The download, into the staging of the work folder.
    avisa(Fase::Descargando, QString::fromUtf8(kMsgDescargando) + p.carpetaTrabajo);
    if (p.direccionBase.trimmed().isEmpty()) {
        reemplazo.abandona();
        return resultado(Fase::ErrorDescarga, errorDescarga,
                         QStringLiteral("No está configurada la dirección de las actualizaciones "
                                        "(WebActualizaciones en VornSoft.ini)."));
    }
    const QString url = DireccionArchivo(p.direccionBase, p.archivo);
    const QString local = reemplazo.trabajo(0) + '/' + p.archivo;
    os::OpcionesDescarga opciones = p.descarga;
    // Raises a short limit and leaves a longer one alone: 30 becomes 600, 900 stays 900.
    if (opciones.limiteSegundos < 600) opciones.limiteSegundos = 600;
    if (!DescargaFichero(url, local, opciones, &error)) {
        qCWarning(lcUpdater) << "descarga fallida" << url << error;
        reemplazo.abandona();
        return resultado(Fase::ErrorDescarga, errorDescarga);
    }

    // 2. Unpacked whole into the staging (a damaged or hostile archive leaves nothing).
    os::ResultadoArchivo contenido = os::desempaqueta(local, reemplazo.nuevos(0));
    if (!contenido.ok) {
        qCWarning(lcUpdater) << "archivo no válido" << p.archivo << contenido.error;
        reemplazo.abandona();
        return resultado(Fase::ErrorDescarga, errorDescarga, contenido.error);
    }

    // Read once from the archive while it is still on disk; the same set serves both folders.
    const QSet<QString> ejecutables = ejecutablesDelArchivo(local);
    marcaEjecutables(reemplazo.nuevos(0), contenido.ficheros, ejecutables);

    // 3. Never an older version than the one installed.
    const QString nueva = versionDe(reemplazo.nuevos(0));
    QString instalada = versionDe(p.carpetaPrograma);
    // The program folder's version decides; the work folder is asked only when the first has none.
    if (instalada.isEmpty()) instalada = versionDe(p.carpetaTrabajo);
    if (nueva.isEmpty()) {
        reemplazo.abandona();
        return resultado(Fase::Rechazado, errorDescarga,
                         QStringLiteral("La actualización descargada no indica su versión (%1). "
                                        "No se ha instalado.")
                             .arg(QString::fromUtf8(kFicheroVersion)));
    }
    // Only a lower version is refused, so the same version can be installed again. With "10.10"
    // installed, "10.9" is rejected. With no installed version there is nothing to compare and the
    // package goes on.
    if (!instalada.isEmpty() && ComparaVersiones(nueva, instalada) < 0) {
        reemplazo.abandona();
        return resultado(Fase::Rechazado, errorDescarga,
                         QStringLiteral("La actualización descargada (versión %1) es anterior a "
                                        "la versión instalada (%2). No se ha instalado.")
                             .arg(nueva, instalada));
    }

    // 4. No database of the work folder is ever replaced by a package.
    for (const QString& rel : contenido.ficheros) {
        // The live work folder is asked, not the staging, where each of these members has just
        // been unpacked.
        if (ReemplazaBaseDeDatos(p.carpetaTrabajo, rel)) {
            reemplazo.abandona();
            return resultado(Fase::Rechazado, errorDescarga,
                             QStringLiteral("La actualización contiene %1, que reemplazaría una "
                                            "base de datos de %2. No se ha instalado.")
                                 .arg(rel, p.carpetaTrabajo));
        }
    }
    avisa(Fase::CarpetaActualizada, QString::fromUtf8(kMsgCarpetaActualizada) + p.carpetaTrabajo);

    // 5. Unpacked again beside the program folder, when that is another folder.
    if (reemplazo.numeroCarpetas() > 1) {
        avisa(Fase::ActualizandoPrograma, QString::fromUtf8(kMsgActualizando) + p.carpetaPrograma);
        // Each folder has its own staging, so the archive is unpacked a second time and contenido
        // now describes this copy.
        contenido = os::desempaqueta(local, reemplazo.nuevos(1));
        if (!contenido.ok) {
            reemplazo.abandona();
            return resultado(Fase::Fallo, QString::fromUtf8(kMsgNoActualizado), contenido.error);
        }
        marcaEjecutables(reemplazo.nuevos(1), contenido.ficheros, ejecutables);
    }
    // The archive can go only now, because the second unpacking still reads it.
    QFile::remove(local);

    // 6. Both folders in one journalled step, the version files last.
    if (!reemplazo.reemplaza({QString::fromUtf8(kFicheroVersion)}, &error))
        return resultado(Fase::Fallo, QString::fromUtf8(kMsgNoActualizado), error);
    qCInfo(lcUpdater) << "actualizado" << p.archivo << "versión" << nueva << carpetas;
    return resultado(Fase::Actualizado, QString::fromUtf8(kMsgActualizado));
}

}  // namespace updater
