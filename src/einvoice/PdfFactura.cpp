#include "einvoice/PdfFactura.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/ConsultaPreparada.h"
#include "engine/Documento.h"
#include "engine/FacturaPDF.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "platform/os/Clock.h"

#include <QDir>
#include <QElapsedTimer>

#include <cmath>
#include <ctime>
#include <optional>

namespace einvoice {

namespace {

QString quita(QString texto, const char* caracteres) {
    for (const QChar c : QString::fromLatin1(caracteres))
        texto.remove(c);
    return texto;
}

// The first row of a statement, its columns in order; empty when there is none.
QVariantList fila(engine::ConsultaPreparada& consulta, const QVariantList& valores) {
    dao::Recordset& r = consulta.corre(db::sesion().dbEmpresa, valores);
    if (r.eof()) return {};
    QVariantList v;
    for (int i = 0; i < r.fieldCount(); ++i)
        v << r.value(i);
    return v;
}


double dosDecimales(double v) {
    return engine::RedondeaDecimales(v, QStringLiteral("2"), engine::RedondeoImporte);
}

} // namespace

struct SeriePdf::Datos {
    engine::ConsultaPreparada factura{QStringLiteral(
        "SELECT FacSer, FacNum, FacCli, FacPro, FacNet, FacEMail, FacFec FROM Factu WHERE IdFac = ?")};
    engine::ConsultaPreparada dni{QStringLiteral("SELECT CliDni FROM Clientes WHERE CliCod = ?")};
    engine::ConsultaPreparada enlace{QStringLiteral(
        "SELECT IdEmi FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ? AND EmiFac = ? AND EmiCli = ?")};
    engine::ConsultaPreparada directa{QStringLiteral(
        "SELECT IdCab FROM Cabece WHERE CabTip = 'C' AND CabDef = 'F' AND CabSer = ? AND CabPer = ? AND CabNum = ?")};
    engine::ConsultaPreparada notas{QStringLiteral(
        "SELECT EmiCli, EmiAlb, EmiFec, EmiPag FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ? AND "
        "EmiFac = ? ORDER BY EmiAlb")};
    // A note's or a direct invoice's header: the fields its print row takes.
    engine::ConsultaPreparada cabecera{QStringLiteral(
        "SELECT CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabPag, CabRet, CabEnv, CabFis, "
        "CabPor, CabGas, CabTot, CabDEsp, CabDto2, CabEnt, CabBlo FROM Cabece WHERE CabTip = 'C' AND CabDef = ? AND "
        "CabSer = ? AND CabPer = ? AND CabNum = ?")};
    engine::ConsultaPreparada neto{QStringLiteral(
        "SELECT AuxNet FROM CabAux WHERE AuxUsu = ? AND AuxFac = ? ORDER BY AuxDef DESC, IdAux DESC")};
    // The documents folder and the name it is recorded under, found once for the run.
    bool carpetaLeida = false;
    bool carpetaHecha = false;  // made (or found) by an earlier invoice of the run
    QString carpeta, relativa;
    std::optional<engine::ConsultasDeTotales> totales;
    // The check of other users' rows made before an invoice is totalled as its rows are built.
    engine::ConsultasReimpresion reimpresion;
};

SeriePdf::SeriePdf() : m_d(std::make_unique<Datos>()) {
    m_d->totales.emplace();
}

SeriePdf::~SeriePdf() = default;

QString ParteClientePdf(NombrePdf regla, const QString& cliente, const QString& cliDni) {
    switch (regla) {
    case NombrePdf::EnvioPorCodigo:
        return quita(cliente, "\\/:*?<>|");
    case NombrePdf::EnvioPorCif:
        return quita(cliDni, "-()/\\.");
    case NombrePdf::Gestion:
        return quita(cliente, "-()/\\.:*?<>|");
    }
    return cliente;
}

QString DocumentoPdf(const QString& parte, const QString& serie, const QString& numero) {
    return QStringLiteral("FAC-") + parte + u'-' + serie + numero + QStringLiteral(".PDF");
}

bool ExportToPDF(const QString& modelo, const QString& destino, QString* error) {
    const QString u = report::formulaLiteral(db::sesion().UsuarioActual);
    return engine::ExportaModeloPDF(modelo, QStringLiteral("{CabAux.AuxUsu} in %1 to %1").arg(u),
                                    {}, destino, error);
}

PdfPreparado PreparaPdfFactura(qint64 idFac, NombrePdf regla, const QString& modelo,
                               bool pideDestinatario, SeriePdf* enSerie) {
    PdfPreparado r;
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    // Without a run, the statements live for this invoice only.
    std::optional<SeriePdf::Datos> propios;
    SeriePdf::Datos& run = enSerie ? enSerie->datos() : propios.emplace();
    const QVariantList f = fila(run.factura, {idFac});
    if (f.isEmpty()) {
        r.mensaje = QStringLiteral("Movimiento suprimido por otro usuario");
        return r;
    }
    const QString serie = f[0].toString(), numero = f[1].toString(), cliente = f[2].toString();
    const QString ref = serie + u'/' + numero + QStringLiteral("/Cliente: ") + cliente;
    // 1: the user's print buffer emptied. An invoice that gets its rows has them emptied and
    // written in the one transaction that fills them; any other leaves the buffer empty.
    const QString vaciado = QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?");
    const auto vacia = [&] { base.execute(vaciado, {s.UsuarioActual}); };
    const auto rechaza = [&](const QString& texto) {
        r.estado = PdfPreparado::Rechazada;
        r.mensaje = texto;
        return r;
    };
    const auto rechazaVacia = [&](const QString& texto) {
        vacia();
        return rechaza(texto);
    };
    // After a failed fill the transaction took its rows back with the old ones; those that
    // cannot be emptied now are emptied by the next invoice.
    const auto falla = [&](const QString& texto) {
        try {
            vacia();
        } catch (const dao::DaoError&) {
        }
        r.mensaje = texto;
        return r;
    };

    // 2: the names.
    QString dni;
    if (regla == NombrePdf::EnvioPorCif) {
        const QVariantList c = fila(run.dni, {cliente});
        if (c.isEmpty()) return rechazaVacia(QString::fromUtf8(kMsgClienteSuprimidoPdf) + ref);
        dni = c[0].toString();
    }
    r.documento = DocumentoPdf(ParteClientePdf(regla, cliente, dni), serie, numero);
    if (!run.carpetaLeida) {
        run.carpeta = engine::CarpetaDocumentos();
        run.relativa =
            QDir(QDir::fromNativeSeparators(s.CarpetaDatos)).relativeFilePath(run.carpeta).replace(u'/', u'\\');
        run.carpetaLeida = true;
    }
    const QString& carpeta = run.carpeta;
    r.ruta = carpeta.isEmpty() ? QString() : carpeta + u'/' + r.documento;
    r.nombre = run.relativa + u'\\' + r.documento;
    s.RutaFichero = r.ruta;
    s.NombreFichero = r.nombre;

    // 3: the recipient.
    if (pideDestinatario) {
        r.destinatario = f[5].toString().trimmed();
        if (r.destinatario.isEmpty()) return rechazaVacia(QString::fromUtf8(kMsgSinEMail) + cliente);
    }

    // 4 to 6: the print rows of the invoice, from its delivery notes or its own header.
    s.TipoDocumento = QStringLiteral("C");
    s.SerieDocumento = serie;
    const bool deAlbaranes = f[3].toString() == QLatin1String("A");
    s.ClaseDocumento = deAlbaranes ? QStringLiteral("A") : QStringLiteral("F");
    if (deAlbaranes) {
        if (fila(run.enlace, {serie, numero, cliente}).isEmpty())
            return rechazaVacia(QString::fromUtf8(kMsgAlbaranSuprimidoPdf) + ref);
    } else if (fila(run.directa, {serie, cliente, numero}).isEmpty()) {
        vacia();
        r.estado = PdfPreparado::Omitida;
        r.mensaje = QStringLiteral("Cabecera de factura suprimida. Factura: ") + ref;
        return r;
    }
    // The print rows: one per delivery note whose header is still there (a gone one adds
    // nothing), or the direct invoice's own; then the invoice's totals on the last of them.
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.tipo = QStringLiteral("C");
    ctx.clase = s.ClaseDocumento;
    ctx.serie = serie;
    bool listo = false;
    const auto fecha = [](const QVariant& v) { return v.toDate(); };
    try {
        listo = engine::Contabilizacion::ejecuta([&] {
            vacia();
            // The documents first, then their rows, totalled as they are built where they can be.
            QList<engine::DocumentoDeFactura> documentos;
            if (deAlbaranes) {
                dao::Recordset& emi = run.notas.corre(base, {serie, numero});
                for (; !emi.eof(); emi.moveNext()) {
                    dao::Recordset& cab =
                        run.cabecera.corre(base, {QStringLiteral("A"), serie, emi.value(0), emi.value(1)});
                    if (cab.eof()) continue;
                    documentos.append({engine::CabeceraDocumento::desdeCabece(cab), fecha(cab.value(5)),
                                       fecha(emi.value(2)), emi.value(3).toString()});
                }
            } else {
                dao::Recordset& cab = run.cabecera.corre(base, {QStringLiteral("F"), serie, cliente, numero});
                if (!cab.eof())
                    documentos.append({engine::CabeceraDocumento::desdeCabece(cab), fecha(cab.value(5)), fecha(f[6]),
                                       cab.value(8).toString()});
            }
            engine::AgregaCabAuxFacturaTotalizada(ctx, documentos, numero, run.reimpresion);
        });
    } catch (const engine::Rechazo& e) {
        return falla(e.texto() + QStringLiteral(" Factura: ") + ref);
    } catch (const dao::DaoError& e) {
        return falla(e.description());
    }
    if (!listo) return falla(QStringLiteral("No se ha podido preparar la factura ") + ref);

    // 7: the number in the name and the net amount must match the register.
    const QVariantList aux = fila(run.neto, {s.UsuarioActual, numero});
    const QString delNombre = r.documento.mid(r.documento.size() - 10, 6);
    const bool cuadra = !aux.isEmpty() && std::fabs(dosDecimales(f[4].toDouble()) -
                                                    dosDecimales(aux[0].toDouble())) < 0.0001;
    if (delNombre != numero || !cuadra)
        return rechaza(
            QStringLiteral("Cliente: ") + cliente + QStringLiteral(" Factura: ") + delNombre +
            u'/' + numero +
            QString::fromUtf8(regla == NombrePdf::Gestion ? kNoCoincideGestion : kNoCoincideEnvio));

    // 8: the file, written whole or not at all.
    if (!run.carpetaHecha) run.carpetaHecha = !carpeta.isEmpty() && QDir().mkpath(carpeta);
    if (!run.carpetaHecha) {
        r.mensaje = QStringLiteral("No se puede crear la carpeta de documentos %1.")
                        .arg(QDir::toNativeSeparators(carpeta));
        return r;
    }
    QString error;
    QElapsedTimer reloj;
    reloj.start();
    const qint64 cpu = os::cpuDelHilo();
    const bool escrito = ExportToPDF(modelo, r.ruta, &error);
    r.nsCpuPdf = os::cpuDelHilo() - cpu;
    r.nsPdf = reloj.nsecsElapsed();
    if (!escrito) {
        r.mensaje = error + QStringLiteral(" Factura: ") + ref;
        return r;
    }
    r.estado = PdfPreparado::Hecho;
    return r;
}

} // namespace einvoice
