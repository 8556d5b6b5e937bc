/*
 * Backs up and deletes one document series of the company in use. CopiaSeguridadSerie() copies the
 * work database and then has EmpaquetaBasesEmpresa() pack the databases of the folder;
 * BorraSerie() walks TablasSerie() and deletes the rows of the series. Nothing here ties the two
 * steps together, so the caller must make the copy first and delete only if it returned true.
 * Database errors are caught and returned as false, with a text when the caller passed `error`.
 */
#include "tools/BorradoSerie.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"

namespace tools {

const char* const kSerieEliminada =
    " SERIE ELIMINADA. Pulse una tecla y recuerde que tiene que pasar una RECUPERACION DE "
    "DATOS al finalizar. ";

bool EmpaquetaBasesEmpresa(const QString& archivo, QString* error) {
    const QString carpeta = db::CarpetaEmpresa();
    QDir dir(carpeta);
    // A run cut short never reaches the destructor of its temporary folder, so leftovers are
    // removed here. Their names begin with a dot, hence the Hidden filter.
    for (const QString& resto :
         dir.entryList({QStringLiteral(".empaquetado-*")}, QDir::Dirs | QDir::Hidden))
        QDir(dir.filePath(resto)).removeRecursively();
    QTemporaryDir tmp(carpeta + QStringLiteral("/.empaquetado-XXXXXX"));
    if (!tmp.isValid()) {
        if (error) *error = QStringLiteral("No se puede crear la carpeta temporal de la copia.");
        return false;
    }
    QStringList bases;
    for (const QString& f : dir.entryList(QDir::Files)) {
        // Takes the databases directly in the folder, in either case of the extension. The copy
        // that CopiaSeguridadSerie() has just written is one of them and goes into the archive
        // too. One file that cannot be copied ends the run before the archive is written.
        if (!f.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive)) continue;
        try {
            // A snapshot of its last committed state, whoever has it open.
            dao::Workspace::copyDatabaseFile(dir.filePath(f), tmp.filePath(f));
        } catch (const dao::DaoError& e) {
            if (error) *error = f + QStringLiteral(": ") + e.description();
            return false;
        }
        bases << f;
    }
    const os::ResultadoArchivo r =
        os::empaquetaZip(carpeta + QLatin1Char('/') + archivo, tmp.path(), bases);
    if (!r.ok && error) *error = r.error;
    return r.ok;
}

// For company "ABC" and series "A " this gives "ABCOLDA.mdb"; a blank series gives "ABCOLD.mdb". A
// second copy of the same series has the same name as the first.
QString CopiaSerieMdb(const QString& serie) {
    return db::sesion().EmpresaActual + QStringLiteral("OLD") + serie.trimmed() +
           QStringLiteral(".mdb");
}
QString CopiaSerieZip(const QString& serie) {
    return db::sesion().EmpresaActual + QStringLiteral("OLD") + serie.trimmed() +
           QStringLiteral(".zip");
}

bool CopiaSeguridadSerie(const QString& serie, QString* error) {
    const QString carpeta = db::CarpetaEmpresa();
    try {
        dao::Workspace::copyDatabaseFile(db::sesion().RutaBaseEmpresa,
                                         carpeta + QLatin1Char('/') + CopiaSerieMdb(serie));
    } catch (const dao::DaoError& e) {
        if (error) *error = e.description();
        return false;
    }
    return EmpaquetaBasesEmpresa(CopiaSerieZip(serie), error);
}

const QList<TablaSerie>& TablasSerie() {
    // These names are put into the SQL text as they stand, since a table or column cannot be a
    // bound value; they must remain constants.
    static const QList<TablaSerie> t = {
        {"Cabece", "CabSer"},  {"CabAux", "AuxSer"},  {"Cobros", "CobSer"}, {"EmiFac", "EmiSer"},
        {"Factu", "FacSer"},   {"FactuAnu", "FacAnuSer"}, {"Histo", "HisSer"},
        {"Liquida", "LiqSer"}, {"Recibos", "RecSer"}, {"Series", "SerCod"},
    };
    return t;
}

bool BorraSerie(const QString& serieTecleada, QString* error) {
    const QString serie = serieTecleada.trimmed();
    db::Sesion& s = db::sesion();
    const dao::Database& base = s.dbEmpresa;
    try {
        // The commit comes after the last of the ten deletes, so an error in one of them leaves
        // the block before it.
        dao::Transaction t(base);
        for (const TablaSerie& ts : TablasSerie()) {
            QString sql = QStringLiteral("DELETE * FROM %1 WHERE %2 = ?")
                              .arg(QLatin1String(ts.tabla), QLatin1String(ts.campo));
            // The values follow the order of the question marks, so the company added for FactuAnu
            // comes second.
            QVariantList valores{serie};
            // The invoice index holds every company's invoices of every year.
            if (QLatin1String(ts.tabla) == QLatin1String("FactuAnu")) {
                sql += QStringLiteral(" AND FacAnuEmpre = ?");
                valores << s.EmpresaActual;
            }
            base.execute(sql, valores, dao::FailOnError);
        }
        t.commit();
    } catch (const dao::DaoError& e) {
        if (error) *error = QStringLiteral("Número de error: %1 %2").arg(e.number()).arg(e.description());
        return false;
    }
    return true;
}

} // namespace tools
