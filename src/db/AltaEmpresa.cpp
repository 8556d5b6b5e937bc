#include "db/AltaEmpresa.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace db {

QString ValidaCodigoEmpresa(const QString& codigo, const QString& carpetaDatos, bool existente) {
    static const QRegularExpression kValido(QStringLiteral("^[A-Za-z0-9_-]{1,10}$"));
    const QString error = QString::fromUtf8(kMsgCodigoEmpresa);
    if (!kValido.match(codigo).hasMatch()) return error;
    // The code names a folder of the data folder: it may be no other entry of it (the shared
    // databases, Reports, Modelos, the accounting and mail folders...), in any case.
    const QDir d(carpetaDatos);
    for (const QFileInfo& e :
         d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (e.fileName().compare(codigo, Qt::CaseInsensitive) != 0) continue;
        if (!existente || !e.isDir() || e.isSymLink()) return error;
    }
    return {};
}

bool CreaCarpetaEmpresa(const QString& carpeta, const QString& plantilla, const QString& nombre,
                        QString* creada, QString* error) {
    if (creada) creada->clear();
    if (!QDir().mkpath(carpeta)) {
        if (error) *error = QStringLiteral("No se puede crear la carpeta ") + carpeta;
        return false;
    }
    if (plantilla.isEmpty()) return true;
    const QString destino = carpeta + QLatin1Char('/') + nombre;
    const QString temporal =
        destino + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile::remove(temporal);
    const bool copiada = QFile::copy(plantilla, temporal);
    // A hard link is made only when the name is free, atomically.
    const bool enSuSitio = copiada && ::link(QFile::encodeName(temporal).constData(),
                                             QFile::encodeName(destino).constData()) == 0;
    if (copiada) QFile::remove(temporal);
    if (!enSuSitio) {
        if (error)
            *error = QStringLiteral("No se puede crear la base de datos de la empresa ") +
                     QFileInfo(carpeta).fileName();
        return false;
    }
    if (creada) *creada = destino;
    return true;
}

}  // namespace db
