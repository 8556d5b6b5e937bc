// The parts of the line arithmetic that read and write the document header.

#include <QDate>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "platform/db/Recordset.h"
#include "engine/Avisos.h"

namespace engine {

void AcumulaLineaCabecera(double& total, double& bultos, double importe, double bultosLinea,
                          int signo, const std::function<void(double, double)>& muestra) {
    AcumulaLinea(total, bultos, importe, bultosLinea, signo);
    // The window gets the unrounded running figures, before the header is written.
    const QString& p = db::sesion().ProgramaActivo;
    if (muestra && (p == QLatin1String("PACTPRO") || p == QLatin1String("PACTCLI") ||
                    p == QLatin1String("PACTPRE") || p == QLatin1String("PACTFOR")))
        muestra(total, bultos);
    // Only the stored total is rounded; `total` keeps its full value, so rounding does not build
    // up from line to line. Both figures are fixed before the lambda, which adds nothing itself.
    const double nuevoTotal = Redondea(total, RedondeoImporte);
    const double nuevosBultos = bultos;
    Contabilizacion::ejecuta([&] {
        dao::Recordset& cab = tabla(db::sesion().rsCabece, "Cabece");
        cab.edit();
        cab.setValue(QStringLiteral("CabTot"), nuevoTotal);
        cab.setValue(QStringLiteral("CabBul"), nuevosBultos);
        cab.update();
    });
}

// Works on the row where the shared Cabece recordset stands, so the caller must position it first.
// The shared Histo recordset is moved by the scan.
bool RecalculaDocumento() {
    bool queda = false;
    const bool hecho = Contabilizacion::ejecuta([&] {
        dao::Recordset& cab = tabla(db::sesion().rsCabece, "Cabece");
        dao::Recordset& his = tabla(db::sesion().rsHisto, "Histo");
        const QString tip = texto(cab, "CabTip"), def = texto(cab, "CabDef"),
                      ser = texto(cab, "CabSer"), per = texto(cab, "CabPer"),
                      num = texto(cab, "CabNum");
        const QVariant fec = cab["CabFec"].value();
        // The edit is open during the whole scan, so each way out has to close it: update with the
        // new total, or cancelUpdate before removing the row.
        cab.edit();
        his.setIndex(QStringLiteral("HisAlbKey"));
        // Starts at the document's first line dated on or after the header's date.
        his.seek(dao::SeekOp::GreaterEqual, {tip, def, ser, per, num, fec});
        double suma = 0;
        bool hayLineas = false;
        for (; !his.noMatch() && !his.eof(); his.moveNext()) {
            // The index keeps a document's lines together, so the first row with another key ends
            // the sum.
            if (!mismoCodigo(texto(his, "HisTip"), tip) ||
                !mismoCodigo(texto(his, "HisDef"), def) ||
                !mismoCodigo(texto(his, "HisSer"), ser) ||
                !mismoCodigo(texto(his, "HisPer"), per) || !mismoCodigo(texto(his, "HisDoc2"), num))
                break;
            hayLineas = true;
            const QString tipoLinea = texto(his, "HisTLin");
            if (tipoLinea != QLatin1String("1") && tipoLinea != QLatin1String("2") &&
                tipoLinea != QLatin1String("3")) {
                // The notice does not stop the sum: a line of another type still counts as a line
                // and its amount is added below.
                Contabilizacion::aviso(
                    QStringLiteral("Existe una linea en este documento con el tipo "
                                   "erróneo. Por favor, verifique el documento y "
                                   "corrígalo. "),
                    Estilo::Aceptar);
            }
            suma += numero(his, "HisImp");
        }
        if (!hayLineas) {
            cab.cancelUpdate();
            cab.remove();
            queda = false;
            // Leaves only the lambda; `queda` carries the deletion out to the caller.
            return;
        }
        // Rounding the finished sum also drops binary residue: 0.1 + 0.2 adds up to
        // 0.30000000000000004 and is stored as 0.3 with two decimals.
        cab.setValue(QStringLiteral("CabTot"), Redondea(suma, RedondeoImporte));
        cab.update();
        queda = true;
    });
    return hecho && queda;
}

} // namespace engine
