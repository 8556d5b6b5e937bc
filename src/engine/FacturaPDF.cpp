/*
 * Renders an invoice from the print buffer to a PDF and records its name in the registers.
 * GeneraFacturaPDF places the session's rsCabAux on the print row, works out name and folder,
 * calls ExportaModeloPDF and then MarcaFacturaEnviada, which reads the party and invoice number
 * back from that same recordset. The current row of rsCabAux must therefore stay put between the
 * seek and the marking. MarcaFacAnuEnviada stands apart and works on whatever row is current in
 * rsFactuAnu.
 */
#include "engine/FacturaPDF.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/os/Clock.h"
#include "platform/os/Paths.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Formula.h"
#include "platform/report/Render.h"
#include "platform/vb/Format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace engine {

namespace {

// The same words the report viewer uses for a model that is not there.
constexpr const char* kModeloNoEncontrado =
    "El archivo Report no se encuentra. Consulte con su distribuidor. ";

void ponError(QString* error, const QString& texto)
{
    // Callers may pass no error pointer, and the text is then dropped; the return value alone
    // tells of the failure.
    if (error)
        *error = texto;
}

// EmpNomFile of the company in use as stored (backslashes), its default when empty.
QString nombreCarpetaDocumentos()
{
    auto& s = db::sesion();
    QString nombre;
    try {
        if (s.rsEmpresas.isOpen() && s.rsEmpresas.hasCurrent())
            nombre = s.rsEmpresas["EmpNomFile"].toString().trimmed();
    } catch (const dao::DaoError&) {
        // A failed read counts as an empty name, so the default below applies instead of the error
        // reaching the caller.
        nombre.clear();
    }
    // For company "001" the default is "001\DOCUMENTOS". With no company in use the name stays
    // empty, which CarpetaDocumentos turns into an empty path.
    if (nombre.isEmpty() && !s.EmpresaActual.isEmpty())
        nombre = s.EmpresaActual + QStringLiteral("\\DOCUMENTOS");
    return nombre;
}

// A file name beside `ruta` that no other export (of this process or another) is using.
QString temporalJunto(const QString& ruta)
{
    static std::atomic<int> contador{0};
    const QFileInfo fi(ruta);
    // The process id separates processes and the atomic counter separates exports within one: the
    // first export of FAC-1.PDF by process 4242 writes ".FAC-1.PDF.4242-1.tmp". Staying in the
    // target's folder lets the final rename work within one file system.
    return fi.absolutePath() + QStringLiteral("/.%1.%2-%3.tmp")
                                   .arg(fi.fileName())
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(++contador);
}

}  // namespace

QString CodigoParaFichero(const QString& codigo)
{
    QString c = codigo;
    // Characters are dropped, not replaced: "43.0/12-A" becomes "43012A". Blanks are kept.
    for (const QChar ch : QStringLiteral("-()/\\.:*?<>|"))
        c.remove(ch);
    return c;
}

// Only the party code is cleaned, and series and number are joined with nothing between them:
// "00.012", "A" and "    15" give "FAC-00012-A    15.PDF". FacDocum stores this same text, so a
// change of format here would part the registers from the files already written.
QString NombreFacturaPDF(const QString& persona, const QString& serie, const QString& factura)
{
    return QStringLiteral("FAC-") + CodigoParaFichero(persona) + u'-' + serie + factura
        + QStringLiteral(".PDF");
}

QString CarpetaDocumentos()
{
    const auto& s = db::sesion();
    const QString nombre = nombreCarpetaDocumentos();
    // An empty result means "no folder", and GeneraFacturaPDF tests for it before building on the
    // path.
    if (s.CarpetaDatos.isEmpty() || nombre.isEmpty())
        return QString();
    return os::buscaRuta(os::aBarras(s.CarpetaDatos), nombre);
}

bool ExportaModeloPDF(const QString& modelo, const QString& seleccion, const FormulasModelo& formulas,
                      const QString& ruta, QString* error)
{
    auto& s = db::sesion();
    const QString nombre = modelo.trimmed();
    // A name that os::esNombreSimple refuses is never looked up; archivo stays empty and leaves by
    // the same exit as a model that is not there.
    const QString archivo = os::esNombreSimple(nombre)
        ? os::buscaRutaExistente(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos/") + nombre)
        : QString();
    if (archivo.isEmpty() || !QFileInfo(archivo).isFile()) {
        ponError(error, QString::fromUtf8(kModeloNoEncontrado));
        return false;
    }
    if (!s.dbEmpresa.isOpen()) {
        ponError(error, QStringLiteral("No hay ninguna empresa abierta."));
        return false;
    }
    const QString temporal = temporalJunto(ruta);
    try {
        const report::Definition def = report::loadDefinition(archivo);
        report::DaoDataSource origen(s.dbEmpresa);
        report::RunRequest req;
        req.selection = seleccion;
        req.companyName = s.NombreEmpresa;
        // The sort key has the form "+{table.field}": a first table CabAux whose first column is
        // IdAux gives "+{CabAux.IdAux}". A model without tables, or a table without columns, runs
        // with no sort set here.
        if (!def.tables.empty()) {
            QString tabla;
            const auto columnas = origen.columns(def.tables.front().name, &tabla);
            if (!columnas.empty())
                req.sort << QStringLiteral("+{%1.%2}").arg(def.tables.front().name, columnas.front().name);
        }
        for (const auto& [nombreFormula, valor] : formulas)
            req.formulas[nombreFormula] = valor;
        const report::Document doc = report::runReport(def, origen, req);
        // Checked before writePdf, so this exit has no temporary file to remove.
        if (doc.recordCount == 0) {
            ponError(error, QStringLiteral("El documento no tiene datos que exportar."));
            return false;
        }
        report::writePdf(doc, temporal);
    } catch (const report::FormulaError& e) {
        // The error may have come from writePdf with the file partly written. When it came earlier
        // there is no file, and QFile::remove just returns false.
        QFile::remove(temporal);
        ponError(error, e.message());
        return false;
    } catch (const report::ReportError& e) {
        QFile::remove(temporal);
        ponError(error, e.message());
        return false;
    } catch (const dao::DaoError& e) {
        QFile::remove(temporal);
        ponError(error, e.description());
        return false;
    }
    // rename() puts the complete file in place in one step: a reader sees the old PDF or the
    // new one, never a half-written one.
    if (std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(ruta).constData()) != 0) {
        QFile::remove(temporal);
        ponError(error, QStringLiteral("No se puede grabar el archivo %1.").arg(QDir::toNativeSeparators(ruta)));
        return false;
    }
    qCDebug(lcEngine) << "documento exportado" << ruta;
    return true;
}

ResultadoPDF GeneraFacturaPDF(const QString& persona, const QString& factura, const QString& documento,
                              const QString& modelo, QString* error)
{
    auto& s = db::sesion();
    dao::Recordset& aux = s.rsCabAux;
    if (!aux.isOpen()) {
        ponError(error, QStringLiteral("No hay ninguna empresa abierta."));
        return ResultadoPDF::Fallo;
    }
    try {
        aux.setIndex(QStringLiteral("CabAuxKey"));
        // The seek uses the document number, while the file name and the selection below use the
        // invoice number. The user closes the key, so another user's print row of the same
        // document does not match.
        aux.seek(QStringLiteral("="), s.TipoDocumento, s.ClaseDocumento, s.SerieDocumento, persona, documento,
                 s.UsuarioActual);
        if (aux.noMatch())
            return ResultadoPDF::SinDocumento;
    } catch (const dao::DaoError& e) {
        ponError(error, e.description());
        return ResultadoPDF::Fallo;
    }
    const QString nombre = NombreFacturaPDF(persona, s.SerieDocumento, factura);
    const QString carpeta = CarpetaDocumentos();
    // NombreFichero keeps the stored path form with a backslash, and RutaFichero is the path the
    // file is written to, empty when no folder was resolved. Both stay set even if a later step
    // returns Fallo.
    s.NombreFichero = nombreCarpetaDocumentos() + u'\\' + nombre;
    s.RutaFichero = carpeta.isEmpty() ? QString() : carpeta + u'/' + nombre;
    // The folder is not created here; it has to exist already.
    if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) {
        ponError(error, QStringLiteral("No existe la carpeta de documentos %1.")
                            .arg(QDir::toNativeSeparators(carpeta.isEmpty() ? nombreCarpetaDocumentos() : carpeta)));
        return ResultadoPDF::Fallo;
    }
    const QString usuario = report::formulaLiteral(s.UsuarioActual);
    // The range from the user to the same user limits the rows to that one user. Passing the three
    // values in a single arg() call keeps a "%1" inside one of them from being taken for a
    // placeholder, and fills both places of %3.
    const QString seleccion = QStringLiteral("{CabAux.AuxPer} = %1 AND {CabAux.AuxFac} = %2 AND "
                                             "{CabAux.AuxUsu} in %3 to %3")
                                  .arg(report::formulaLiteral(persona), report::formulaLiteral(factura), usuario);
    if (!ExportaModeloPDF(modelo, seleccion, {}, s.RutaFichero, error))
        return ResultadoPDF::Fallo;
    return MarcaFacturaEnviada(error) ? ResultadoPDF::Hecho : ResultadoPDF::Fallo;
}

bool MarcaFacturaEnviada(QString* error)
{
    auto& s = db::sesion();
    dao::Recordset& aux = s.rsCabAux;
    // No current print row counts as success with nothing to record, not as an error.
    if (!aux.isOpen() || !aux.hasCurrent())
        return true;
    const QString persona = aux["AuxPer"].toString();
    const QString serie = aux["AuxSer"].toString();
    const QString factura = aux["AuxFac"].toString();
    const QString pago = aux["AuxPag"].toString();
    const QVariant fecha = aux["AuxFec"].value();
    // Six blanks stand for "no invoice number".
    if (persona.trimmed().isEmpty() || factura.trimmed().isEmpty())
        return true;
    // Uses the session's series as GeneraFacturaPDF does, so that FacDocum matches the file
    // written; the register seeks below use the row's own AuxSer.
    const QString nombre = NombreFacturaPDF(persona, s.SerieDocumento, factura);
    dao::Recordset& fac = s.rsFactu;
    try {
        // A DaoError leaves the block before commit(), and t is already destroyed when the catch
        // body runs.
        dao::Transaction t(tabla(fac, "Factu").database());
        fac.setIndex(QStringLiteral("FacFacKey"));
        fac.seek(QStringLiteral("="), QStringLiteral("C"), serie, factura, persona);
        if (!fac.noMatch()) {
            fac.edit();
            fac["FacDocum"] = nombre;
            // Written on every export: one made without mailing also clears the mark of an earlier
            // sending.
            fac["FacEnv"] = s.EnviandoCorreo;
            fac["FacEnvFec"] = s.EnviandoCorreo ? vb::fechaCorta(os::hoy()) + u' ' + s.UsuarioActual : QString();
            // Under these three options a missing "C" row leaves the register as it is, and the
            // result is still true.
            fac.update();
        } else if (!esCodigo(s.ProgramaActivo, {"PFACDIR", "PALBAFAC", "PFACISP"})) {
            // Not posted yet: the placeholder carries the name until the posting takes it.
            fac.seek(QStringLiteral("="), QStringLiteral("E"), serie, factura, persona);
            // An existing placeholder is edited, so exporting again does not add a second one.
            if (fac.noMatch())
                fac.addNew();
            else
                fac.edit();
            // A new row needs its key fields, and an existing one gets the same values again.
            // MueveDocumentoFactura later finds the row by this type, series, number and party.
            // FacEnv and FacEnvFec are not set here, so the placeholder records the name but not
            // the sending.
            fac["FacTip"] = QStringLiteral("E");
            fac["FacEst"] = QStringLiteral("F");
            fac["FacCli"] = persona;
            fac["FacCta"] = QString();
            fac["FacPro"] = QStringLiteral("A");
            fac["FacSer"] = serie;
            fac["FacNum"] = factura;
            fac["FacFec"] = fecha;
            fac["FacPag"] = pago;
            fac["FacCob"] = QStringLiteral("I");
            fac["FacDocum"] = nombre;
            fac.update();
        }
        t.commit();
    } catch (const dao::DaoError& e) {
        // rsFactu belongs to the session, so an edit left open would still be pending for the next
        // code that uses it.
        if (fac.isOpen() && fac.editMode() != dao::EditMode::None)
            fac.cancelUpdate();
        ponError(error, e.number() == dao::err::RowLocked ? QString::fromUtf8(kMensajeBloqueo) : e.description());
        return false;
    }
    return true;
}

// Unlike MarcaFacturaEnviada, it marks the row as sent whatever EnviandoCorreo says, so it is to
// be called only for an invoice that has been sent. The series of the name comes from the row
// itself, not from the session.
bool MarcaFacAnuEnviada(QString* error)
{
    auto& s = db::sesion();
    dao::Recordset& rs = s.rsFactuAnu;
    if (!rs.isOpen() || !rs.hasCurrent())
        return true;
    const QString cliente = rs["FacAnuCli"].toString();
    const QString numero = rs["FacAnuNum"].toString();
    if (cliente.trimmed().isEmpty() || numero.trimmed().isEmpty())
        return true;
    try {
        rs.edit();
        rs["FacAnuDocum"] = NombreFacturaPDF(cliente, rs["FacAnuSer"].toString(), numero);
        rs["FacAnuEnv"] = true;
        rs["FacAnuEnvFec"] = vb::fechaCorta(os::hoy()) + u' ' + s.UsuarioActual;
        rs.update();
    } catch (const dao::DaoError& e) {
        // Also reached when edit() itself failed, for instance on a locked row; then there may be
        // no edit to cancel.
        if (rs.editMode() != dao::EditMode::None)
            rs.cancelUpdate();
        ponError(error, e.number() == dao::err::RowLocked ? QString::fromUtf8(kMensajeBloqueo) : e.description());
        return false;
    }
    return true;
}

}  // namespace engine
