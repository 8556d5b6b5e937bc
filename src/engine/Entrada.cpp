/*
 * Posts one goods receipt as a chain of writes inside a single Contabilizacion::ejecuta call,
 * whose result is returned. It first reads the warehouse, article and VAT rows, then adds the
 * Histo line with the stock and average cost found before the receipt, and only then updates the
 * warehouse, the supplier and the supplier's reference. The recordsets belong to the session and
 * are shared, so their current rows move during the work; at the end Histo is put back on the
 * caller's line if one was given.
 */
#include "engine/Entrada.h"

#include "db/Codigos.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "platform/db/Recordset.h"

namespace engine {

bool GrabaEntrada(const DatosEntrada& d) {
    db::Sesion& s = db::sesion();
    // The date is read once, so the line's date and the month columns agree even if midnight
    // passes during the posting.
    const QDate hoy = QDate::currentDate();
    const int mes = hoy.month();
    const bool compra = d.tipo == QLatin1String(db::MovEntVarias);
    return Contabilizacion::ejecuta([&] {
        dao::Recordset& alm = tabla(s.rsAlmacen, "Almacen");
        dao::Recordset& art = tabla(s.rsArticulo, "Articulo");
        dao::Recordset& his = tabla(s.rsHisto, "Histo");
        // With no warehouse row, the stock and average cost recorded in the line are 0; with no
        // article row, so are the VAT rates, and family and description stay empty.
        const bool hayAlmacen = buscaIgual(alm, "AlmCodKey", {d.almacen, d.articulo});
        const double stockAntes = hayAlmacen ? numero(alm, "AlmSAct") : 0;
        const double medioAntes = hayAlmacen ? numero(alm, "AlmPreM") : 0;
        const bool hayArticulo = buscaIgual(art, "ArtCodKey", {d.articulo});
        double iva = 0, recargo = 0;
        if (hayArticulo) {
            dao::Recordset& tipos = tabla(s.rsIva, "Iva");
            if (buscaIgual(tipos, "IvaCodKey", {texto(art, "ArtIva")})) {
                iva = numero(tipos, "IvaPor");
                recargo = numero(tipos, "IvaRec");
            }
        }

        LineaHisto linea;
        linea.HisTip = QLatin1String(db::DocumentoTipo::Interno);
        linea.HisEst = QLatin1String(db::DocumentoEstado::Abierto);
        linea.HisDef = QLatin1String(db::DocumentoClase::Albaran);
        linea.HisLin = QLatin1String(db::LineaOrigen::Interno);
        linea.HisTLin = QLatin1String(db::LineaTipo::Articulo);
        linea.HisTMov = d.tipo;
        linea.HisPer = d.operario;
        linea.HisPer2 = d.proveedor;
        linea.HisFam = hayArticulo ? texto(art, "ArtFam") : QString();
        linea.HisAlm = d.almacen;
        linea.HisRef = d.articulo;
        linea.HisMat = d.matricula;
        linea.HisFec = hoy;
        linea.HisCan = d.cantidad;
        linea.HisPre = d.precio;
        linea.HisDto = d.descuento;
        linea.HisImp = d.importe;
        linea.HisIva = iva;
        linea.HisMed = medioAntes;

        NuevoRegistroVacio(his);
        linea.aHisto(his);
        his.setValue(QStringLiteral("HisFec2"),
                     d.garantia.isValid() ? QVariant(d.garantia) : QVariant());
        his.setValue(QStringLiteral("HisTex"), d.concepto);
        his.setValue(QStringLiteral("HisDes"), hayArticulo ? texto(art, "ArtNom") : QString());
        his.setValue(QStringLiteral("HisAct"), stockAntes);
        his.setValue(QStringLiteral("HisRec"), recargo);
        his.update();
        // After an add, a DAO recordset does not stand on the new row by itself; the bookmark
        // moves it there.
        his.setBookmark(his.lastModified());

        // Starts as the full amount and is handed over for the VAT breakdown; the average cost and
        // the supplier's purchases below use it.
        double neto = d.importe;
        DesglosaIvaIncluido(linea, neto);

        if (buscaIgual(alm, "AlmCodKey", {d.almacen, d.articulo})) {
            EdicionBloqueada edicion(alm);
            if (compra) {
                // Must come before the stock is raised: the average is worked out from the stock
                // and cost held before this receipt.
                alm.setValue(
                    QStringLiteral("AlmPreM"),
                    PrecioMedio(numero(alm, "AlmSAct"), numero(alm, "AlmPreM"), d.cantidad, neto));
                alm.setValue(QStringLiteral("AlmPreU"), d.precio);
                suma(alm, "AlmSAct", d.cantidad);
                // The month columns lie side by side and mes runs from 1 to 12, so the constant is
                // the position just before January's: March is AlmUE + 3. Reordering the table's
                // columns would break this.
                suma(alm, Ordinal::AlmUE + mes, d.cantidad);
                sumaImporte(alm, Ordinal::AlmPE + mes, d.importe);
            } else {
                // Any type other than a purchase lands here: 5 units raise AlmSAct by 5 and lower
                // AlmSReg by 5, while average cost and last price stay as they were.
                suma(alm, "AlmSAct", d.cantidad);
                suma(alm, "AlmSReg", -d.cantidad);
            }
            edicion.actualiza();
        } else {
            alm.setLockEdits(false);
            avisoSuprimido("almacen");
        }

        if (!d.proveedor.isEmpty()) {
            dao::Recordset& prove = tabla(s.rsProve, "Prove");
            if (buscaIgual(prove, "ProCodKey", {d.proveedor})) {
                EdicionBloqueada edicion(prove);
                sumaImporte(prove, Ordinal::ProVen + mes, neto);
                edicion.actualiza();
            }
            dao::Recordset& ref = tabla(s.rsRefPro, "RefPro");
            // Only an existing reference is updated; none is created when the supplier has no row
            // for the article.
            if (compra && buscaIgual(ref, "RefArtKey", {d.articulo, d.proveedor})) {
                EdicionBloqueada edicion(ref);
                ref.setValue(QStringLiteral("RefUni"), d.cantidad);
                ref.setValue(QStringLiteral("RefPreB"), d.precio);
                // Net unit price: 200 with a discount of 10 gives 200 - 10 * 200 / 100 = 180.
                ref.setValue(QStringLiteral("RefPre"), d.precio - d.descuento * d.precio / 100.0);
                ref.setValue(QStringLiteral("RefDto"), d.descuento);
                edicion.actualiza();
            }
        }

        // Adding the line moved the shared Histo recordset. With 0 it stays on the new line;
        // otherwise IdHisKey is left as its current index.
        if (d.idLineaEditor != 0) {
            his.setIndex(QStringLiteral("IdHisKey"));
            his.seek(dao::SeekOp::Equal, {d.idLineaEditor});
        }
    });
}

} // namespace engine
