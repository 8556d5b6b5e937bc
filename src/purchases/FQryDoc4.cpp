/*
 * Lists supplier orders and delivery notes on two tabs and turns the chosen row into the session's
 * current document. The constructor hands the tab definitions to the base; sentencia builds each
 * tab's query from the session fields, and MovActual writes the chosen header back to them and
 * prepares the document for output. Tab 0 means class P and tab 1 class A throughout, so the tab
 * order in the definition and both of those methods must change together.
 */
#include "purchases/FQryDoc4.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/FacturaPDF.h"
#include "engine/Impresion.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "purchases/Columnas.h"

namespace purchases {

namespace {

// The grid columns defined below name fields of this list, so a field added to the grid has to be
// selected here too.
constexpr const char* kCampos =
    "IdCab, CabSer, CabPer, CabNum, CabFec, CabPre, CabTot, CabFac, CabSPed, CabTex, CabCon, "
    "CabAge, CabTar, CabPag, CabDEsp, CabDto2, CabPor, CabGas, CabBul, CabKil";

reports::DefinicionConsulta definicionConsulta() {
    reports::DefinicionConsulta d;
    d.nombre = QStringLiteral("FQryDoc4");
    d.titulo = QStringLiteral("Consulta de Documentos de Proveedores");
    d.modo1 = {6840, 14310, 2700, 400};
    d.modo2 = {8313, 15510, 3600, 1000};
    d.programa = QStringLiteral("PPROVE");
    d.ficha = QStringLiteral("FProve");
    d.campoCorreo = QStringLiteral("ProEMail");
    for (int i = 0; i < 2; ++i) {
        reports::PestanaConsulta p;
        p.titulo = i == 0 ? QStringLiteral("&Pedidos") : QStringLiteral("&Albaranes");
        p.rejilla = i == 0 ? QStringLiteral("TDBGrid1") : QStringLiteral("TDBGrid2");
        p.patron = i == 0 ? QStringLiteral("*.PPR") : QStringLiteral("*.APR");
        p.columnas = {
            columna(QStringLiteral("IdCab"), QStringLiteral("IdCab"), {}, 0, true, true),
            columna(QStringLiteral("CabSer"), QStringLiteral("Serie"), {}, 40, false, true),
            columna(QStringLiteral("CabPer"), QStringLiteral("Proveedor"), {}, 80, false, true),
            columna(QStringLiteral("CabNum"), i == 0 ? QStringLiteral("Pedido") : QStringLiteral("Albarán"), {}, 60,
                    false, true),
            columna(QStringLiteral("CabFec"), QStringLiteral("Fecha"), QStringLiteral("dd/mm/yy"), 70, false, true),
            columna(QStringLiteral("CabPre"), QStringLiteral("Fecha Prevista"), QStringLiteral("dd/mm/yy"), 90, false,
                    true),
            columna(QStringLiteral("CabTot"), QStringLiteral("Importe"), QStringLiteral("#,##0.00"), 90, false, true)};
        // The orders tab alone names an editor window; the delivery-note tab leaves these fields
        // at their defaults.
        if (i == 0) {
            p.editor = QStringLiteral("Pedido");
            p.ayudaEditor = QStringLiteral("Gestión de Pedidos");
            p.ventanaEditor = QStringLiteral("FPedPro");
            p.programaEditor = QStringLiteral("PPEDPRO");
            p.procesoEditor = QStringLiteral("Pedidos");
        }
        d.pestanas << p;
    }
    return d;
}

} // namespace

FQryDoc4::FQryDoc4() : ConsultaDocumentos(definicionConsulta()) {}

// Field names are fixed text and values are bound, added in the same pass so that each placeholder
// meets its own value. With side P, class A, no series and supplier 0012 the result is "CabTip = ?
// AND CabDef = ? AND CabPer = ?" with P, A and 0012. If all four are empty, both the text and the
// list come back empty.
QString FQryDoc4::RellenaBusqueda(QVariantList& valores) {
    const db::Sesion& s = db::sesion();
    QStringList condiciones;
    valores.clear();
    const std::pair<const char*, QString> partes[] = {{"CabTip", s.TipoDocumento},
                                                      {"CabDef", s.ClaseDocumento},
                                                      {"CabSer", s.SerieDocumento},
                                                      {"CabPer", s.PersonaDocumento}};
    for (const auto& [campo, valor] : partes) {
        if (valor.isEmpty()) continue;
        condiciones << QString::fromLatin1(campo) + QStringLiteral(" = ?");
        valores << valor;
    }
    return condiciones.join(QStringLiteral(" AND "));
}

QString FQryDoc4::sentencia(int pestana, QVariantList& valores) const {
    db::Sesion& s = db::sesion();
    // Although the method is const, it changes the session: the class has to be stored before
    // RellenaBusqueda reads it, or the tab would list the class left by the previous call.
    s.ClaseDocumento = pestana == 0 ? QStringLiteral("P") : QStringLiteral("A");
    const QString donde = RellenaBusqueda(valores);
    return QStringLiteral("SELECT %1 FROM Cabece%2")
        .arg(QLatin1String(kCampos), donde.isEmpty() ? QString() : QStringLiteral(" WHERE ") + donde);
}

void FQryDoc4::MovActual(qint64& idCab) {
    db::Sesion& s = db::sesion();
    // Cleared before the lookup, so a header that has gone does not leave the previous document's
    // keys in the session.
    s.SeriePasada.clear();
    s.ProveedorPasado.clear();
    s.NumeroPasado.clear();
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT CabSer, CabPer, CabNum, CabFec FROM Cabece WHERE IdCab = ?"), {idCab},
        dao::RecordsetType::Snapshot);
    if (rs.eof()) {
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"));
        idCab = 0;
    } else {
        s.TipoDocumento = QStringLiteral("P");
        s.SerieDocumento = rs["CabSer"].toString();
        s.ClaseDocumento = pestana() == 0 ? QStringLiteral("P") : QStringLiteral("A");
        s.SeriePasada = rs["CabSer"].toString();
        s.ProveedorPasado = rs["CabPer"].toString();
        s.NumeroPasado = rs["CabNum"].toString();
        engine::ContextoDocumento ctx;
        ctx.programa = s.ProgramaActivo;
        ctx.usuario = s.UsuarioActual;
        ctx.tipo = s.TipoDocumento;
        ctx.clase = s.ClaseDocumento;
        ctx.serie = s.SerieDocumento;
        // The date column may arrive as a date-time or as a plain date; both are reduced to the
        // date that PreparaDocumento takes.
        const QVariant f = rs["CabFec"].value();
        if (!engine::PreparaDocumento(ctx, s.ProveedorPasado, s.NumeroPasado,
                                      f.typeId() == QMetaType::QDateTime ? f.toDateTime().date() : f.toDate()))
            idCab = 0;
    }
    // Reached on every path: a missing header or a failed preparation has set idCab to 0, which
    // clears the choice and disables the actions.
    setIdElegido(idCab);
    habilitaAcciones(idCab != 0);
}

QString FQryDoc4::ficheroPDF() const {
    const QString nombre = nombrePDF();
    // An empty name gives an empty path, not the bare folder, so callers can test the result for
    // emptiness.
    return nombre.isEmpty() ? QString() : engine::CarpetaDocumentos() + u'/' + nombre;
}

bool FQryDoc4::ExportToPDFQry4(const QString& ruta) {
    QString error;
    const bool ok = exportaPDF(ruta, &error);
    if (!ok) vb::MsgBox(error, vb::vbExclamation);
    return ok;
}

} // namespace purchases
