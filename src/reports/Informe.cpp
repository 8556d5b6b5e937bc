/*
 * Takes a report request to a finished document: it locates the definition file, chooses and opens
 * the database, and runs the engine over both. construyeInforme does these steps in order and
 * reports failure by exception; construyeInformeConAviso wraps it for callers that want a message
 * box and a bool. Folders, passwords and open database handles come from the session, which must
 * be filled first.
 */
#include "reports/Informe.h"

#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/os/Paths.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/vb/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

Q_LOGGING_CATEGORY(lcReports, "telvar.reports", QtInfoMsg)

namespace reports {

QString localizaInforme(const QString& archivoInforme)
{
    const QString ruta = os::aBarras(archivoInforme.trimmed());
    if (ruta.isEmpty())
        return QString();
    // Paths under the data folder are looked up from it; others from the root.
    const QString datos = os::aBarras(db::sesion().CarpetaDatos);
    QString found;
    // The prefix is compared with its slash, so a sibling folder that merely begins with the same
    // name does not match. With data folder "/d", "/D/Reports/x.rpt" matches and mid(3) leaves
    // "Reports/x.rpt" to be looked up inside it.
    if (!datos.isEmpty() && ruta.startsWith(datos + u'/', Qt::CaseInsensitive))
        found = os::buscaRutaExistente(datos, ruta.mid(datos.size() + 1));
    else if (QFileInfo(ruta).isAbsolute())
        found = os::buscaRutaExistente(QStringLiteral("/"), ruta.mid(1));
    else
        found = os::buscaRutaExistente(datos, ruta);
    // A folder bearing the report's name counts as not found, as does an empty result.
    return QFileInfo(found).isFile() ? found : QString();
}

std::unique_ptr<report::DataSource> abreBaseInforme(const QString& ruta, bool baseAcceso)
{
    const auto& s = db::sesion();
    // A database the session already has open is read through that handle.
    const QString canonica = QFileInfo(ruta).canonicalFilePath();
    for (const dao::Database* h : {&s.dbEmpresa, &s.dbAgenda, &s.dbEmpresas, &s.dbAcceso}) {
        // Canonical paths make links and different spellings of one file compare equal. The path
        // is empty for a file that does not exist, hence the test: two missing files would
        // otherwise look the same.
        if (h->isOpen() && !canonica.isEmpty()
            && QFileInfo(h->path()).canonicalFilePath() == canonica)
            return std::make_unique<report::DaoDataSource>(*h);
    }
    if (!QFileInfo::exists(ruta))
        throw report::ReportError(
            QStringLiteral("No se encuentra la base de datos %1.").arg(QDir::toNativeSeparators(ruta)));
    // `baseAcceso` only selects the password here; the path has already been decided by the
    // caller.
    return report::DaoDataSource::open(ruta, baseAcceso ? s.ClaveAcceso : s.ClaveBaseEmpresa);
}

std::unique_ptr<report::DataSource> origenEmpresa()
{
    return abreBaseInforme(os::aBarras(db::sesion().RutaBaseEmpresa), false);
}

report::Document construyeInforme(const PeticionInforme& p, bool porNombre)
{
    const QString archivo = localizaInforme(p.ArchivoInforme);
    if (archivo.isEmpty())
        throw report::ReportError(QString::fromUtf8(kInformeNoEncontrado));
    const report::Definition def = report::loadDefinition(archivo);
    // By name, the table supplies both the path and the password flag; otherwise the company
    // database goes with false, which makes abreBaseInforme use ClaveBaseEmpresa.
    const BaseInforme base = porNombre ? TablaBasesInforme(p.ArchivoInforme)
                                       : BaseInforme{os::aBarras(db::sesion().RutaBaseEmpresa), false};
    auto source = abreBaseInforme(base.ruta, base.baseAcceso);
    qCDebug(lcReports) << "informe" << archivo << "base" << base.ruta;
    return report::runReport(def, *source, peticionMotor(p));
}

bool construyeInformeConAviso(const PeticionInforme& p, bool porNombre, report::Document& out)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        // Assigned only once the whole build has succeeded, so a failure leaves `out` as the
        // caller passed it.
        out = construyeInforme(p, porNombre);
    } catch (const report::FormulaError& e) {
        error = e.message();
    } catch (const report::ReportError& e) {
        error = e.message();
    }
    QApplication::restoreOverrideCursor();
    if (error.isEmpty())
        return true;
    vb::MsgBox(error, vb::vbCritical);
    return false;
}

}  // namespace reports
