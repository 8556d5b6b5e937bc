/*
 * Rebuilds the user's label rows in one Contabilizacion::ejecuta call. The body clears the old
 * rows, looks for a first note to choose between the two notices, then walks the note headers, the
 * Histo lines of each and the units of each line, inserting one EtiArt row per label. The count
 * and the notice are kept outside the body, and Mensaje is called only after ejecuta has returned,
 * so no message waits on the user while the body runs.
 */
#include "engine/EtiquetasEntrada.h"

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

constexpr const char* kTipoEtiqueta = "EMIINT";

// Reduces a value to its calendar day, so that a note stamped 18:30 on the last day of the range
// still compares equal to that day.
QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

} // namespace

int PreparaEtiquetasEntrada(const RangoEtiquetas& r) {
    dao::Database& base = baseEmpresa();
    const QString usuario = db::sesion().UsuarioActual;
    // A tipo other than "I" takes the supplier rules below, while the queries go on using r.tipo
    // as given.
    const bool interno = r.tipo == QLatin1String("I");
    int etiquetas = 0;
    QString aviso;
    const bool hecho = Contabilizacion::ejecuta([&] {
        // Reset inside the body, so that a second run of it would not add to an earlier count.
        etiquetas = 0;
        aviso.clear();
        base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ?"), {usuario});
        // The first note at or after (series, first party, first number), in key order.
        dao::Recordset primera = base.openRecordset(
            QStringLiteral("SELECT CabSer, CabPer FROM Cabece WHERE CabTip = ? AND CabDef = ? "
                           "AND (CabSer > ? OR (CabSer = ? AND (CabPer > ? OR (CabPer = ? AND "
                           "CabNum >= ?)))) ORDER BY CabSer, CabPer, CabNum LIMIT 1"),
            {r.tipo, r.clase, r.serie, r.serie, r.persona1, r.persona1, r.docum1});
        if (primera.eof()) {
            aviso = QStringLiteral("No existen Documentos en esta Serie.");
            return;
        }
        // The search above has no upper limit, so it can land past the range: with persona2
        // "000020", a first note of party "000030" ends here. Passing this test does not promise
        // labels, since the number and date limits come later; when they drop every note the
        // result is 0 with no notice.
        if (!mismoCodigo(primera["CabSer"].toString(), r.serie) ||
            dao::compareText(primera["CabPer"].toString(), r.persona2) > 0) {
            aviso = QStringLiteral("No Existen Documentos Pendientes.");
            return;
        }
        dao::Recordset notas = base.openRecordset(
            QStringLiteral("SELECT CabPer, CabNum, CabFec FROM Cabece WHERE CabTip = ? AND "
                           "CabDef = ? AND CabSer = ? AND CabPer >= ? AND CabPer <= ? AND "
                           "CabNum >= ? AND CabNum <= ? ORDER BY CabPer, CabNum"),
            {r.tipo, r.clase, r.serie, r.persona1, r.persona2, r.docum1, r.docum2});
        for (; !notas.eof(); notas.moveNext()) {
            // Dates compared as dates, not as the boxes' texts.
            const QDate fecha = fechaDe(notas["CabFec"].value());
            // Both ends of the range are included.
            if (fecha < r.fecha1 || fecha > r.fecha2) continue;
            dao::Recordset lineas = base.openRecordset(
                QStringLiteral("SELECT h.HisAlm, h.HisRef, h.HisCan, h.HisPre, h.HisTMov, "
                               "h.HisFec, a.AlmPreV, a.AlmArt FROM Histo h LEFT JOIN Almacen a "
                               "ON a.AlmCod = h.HisAlm AND a.AlmArt = h.HisRef WHERE h.HisTip = ? "
                               "AND h.HisDef = ? AND h.HisSer = ? AND h.HisPer = ? AND "
                               "h.HisDoc2 = ? ORDER BY h.IdHis"),
                {r.tipo, r.clase, r.serie, notas["CabPer"].value(), notas["CabNum"].value()});
            // A note without lines gives no labels; the walk goes on with the next one.
            for (; !lineas.eof(); lineas.moveNext()) {
                const QString mov = lineas["HisTMov"].toString();
                if (interno ? !mov.startsWith(u'E') : mov != QLatin1String("EP")) continue;
                // The copies are multiplied in before rounding: 2.5 units with 3 copies make 7.5
                // and so 8 labels, where rounding first would give 2 x 3 = 6.
                const int unidades = int(
                    RedondeoBancario(lineas["HisCan"].toDouble() * r.copias, 0));
                // AlmArt is a join key, so it is null only when no Almacen row matched. Testing it
                // rather than AlmPreV keeps a sale price of zero as it is.
                const double precio = lineas["AlmArt"].isNull() ? lineas["HisPre"].toDouble()
                                                                : lineas["AlmPreV"].toDouble();
                const QString cli =
                    interno ? fechaDe(lineas["HisFec"].value()).toString(QStringLiteral("dd/MM/yy"))
                            : QString::fromLatin1(kTipoEtiqueta);
                for (int i = 0; i < unidades; ++i) {
                    base.execute(
                        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiCli, "
                                       "EtiProv, EtiMat, EtiPre) VALUES (?, ?, ?, ?, ?, '', '', ?)"),
                        {usuario, QString::fromLatin1(kTipoEtiqueta), lineas["HisAlm"].value(),
                         lineas["HisRef"].value(), cli, precio});
                    ++etiquetas;
                }
            }
        }
    });
    // Tested before the count is used, because a body that failed midway can leave a partial
    // number in etiquetas.
    if (!hecho) return -1;
    if (!aviso.isEmpty()) {
        Pitido();
        Mensaje(aviso);
    }
    return etiquetas;
}

} // namespace engine
