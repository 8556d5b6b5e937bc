#pragma once
// What the updater's tests share: an installation of two folders with files a user has, update
// packages (good and hostile ones) and a fingerprint of every file of a tree.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <clocale>

namespace prueba {

inline void escribe(const QString& ruta, const QByteArray& datos) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(datos);
}

// Every file under `carpeta` (hidden ones too) with the hash of its bytes; symbolic links as
// their target.
inline QMap<QString, QByteArray> huellas(const QString& carpeta) {
    QMap<QString, QByteArray> r;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QFileInfo fi(ruta);
        const QString rel = QDir(carpeta).relativeFilePath(ruta);
        if (fi.isSymLink()) {
            r[rel] = "->" + fi.symLinkTarget().toUtf8();
            continue;
        }
        QFile f(ruta);
        f.open(QIODevice::ReadOnly);
        r[rel] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return r;
}

inline QString describe(const QMap<QString, QByteArray>& a, const QMap<QString, QByteArray>& b) {
    QStringList d;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (b.value(it.key()) != it.value()) d << "~" + it.key();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key())) d << "+" + it.key();
    return d.join(' ');
}

struct Miembro {
    QByteArray nombre;
    QByteArray datos;
    QByteArray enlace;  // not empty: a symbolic link to this
    int modo = 0644;
};

// A zip archive (the site's ".rar" names are only names) written member by member, so that
// hostile names can be made.
inline void creaPaquete(const QString& ruta, const QList<Miembro>& miembros) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t antes = uselocale(c);
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, QFile::encodeName(ruta).constData());
    for (const Miembro& m : miembros) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.nombre.constData());
        archive_entry_set_filetype(e, m.enlace.isEmpty() ? AE_IFREG : AE_IFLNK);
        archive_entry_set_perm(e, m.modo);
        if (!m.enlace.isEmpty()) archive_entry_set_symlink(e, m.enlace.constData());
        archive_entry_set_size(e, m.enlace.isEmpty() ? m.datos.size() : 0);
        archive_write_header(a, e);
        if (m.enlace.isEmpty() && !m.datos.isEmpty())
            archive_write_data(a, m.datos.constData(), size_t(m.datos.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    uselocale(antes);
    freelocale(c);
}

inline QByteArray leeFichero(const QString& ruta) {
    QFile f(ruta);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The two folders of an installed product as a user has them.
inline void creaInstalacion(const QString& trabajo, const QString& programa) {
    escribe(trabajo + "/Empresas.mdb", "base de empresas");
    escribe(trabajo + "/PRUEBA/gesvornw.mdb", "datos de la empresa PRUEBA");
    escribe(trabajo + "/PRUEBA/Agenda.mdb", "agenda");
    escribe(trabajo + "/Modelos/Normal.Fac", "modelo normal, versión 10.0");
    escribe(trabajo + "/Modelos/Mio.Fac", "el modelo propio del usuario");
    escribe(trabajo + "/Reports/LisCli.rpt", "listado 10.0");
    escribe(trabajo + "/VerTlW10Pc.txt", "10.0.0\r\n");
    escribe(programa + "/telvar", "programa 10.0");
    QFile::setPermissions(programa + "/telvar", QFile::permissions(programa + "/telvar") |
                                                    QFileDevice::ExeOwner | QFileDevice::ExeUser);
    escribe(programa + "/ActVS", "actualizador 10.0");
    escribe(programa + "/VerTlW10Pc.txt", "10.0.0\r\n");
}

// A package of version `version` (empty: without its version file).
inline QList<Miembro> paqueteBueno(const QByteArray& version = "10.1.0") {
    QList<Miembro> m = {
        {"Modelos/Normal.Fac", "modelo normal, versión " + version, {}},
        {"Reports/LisCli.rpt", "listado " + version, {}},
        {"Reports/Nuevo.rpt", "listado nuevo " + version, {}},
        {"telvar", "programa " + version, {}},
        {"ActVS", "actualizador " + version, {}, 0755},
    };
    if (!version.isEmpty()) m.append({"VerTlW10Pc.txt", version + "\r\n", {}});
    return m;
}

// `antes` with the package's files in.
inline QMap<QString, QByteArray> conPaquete(QMap<QString, QByteArray> antes,
                                            const QList<Miembro>& paquete) {
    for (const Miembro& m : paquete)
        antes[QString::fromUtf8(m.nombre)] =
            QCryptographicHash::hash(m.datos, QCryptographicHash::Sha256).toHex();
    return antes;
}

}  // namespace prueba
