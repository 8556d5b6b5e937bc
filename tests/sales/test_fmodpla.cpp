// Template price changes: which lines a pass takes (article lines of the ranges whose article
// and warehouse row exist), the three kinds of change with their rounding and amounts, the
// start conditions, and a pass that meets a line held by another workstation changing nothing.

#include <QtTest>

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Registro.h"
#include "sales/FModPla.h"
#include "sales/FPlanti.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

struct Lineas {
    qint64 articulo, libre, otraFamilia, sinAlmacen, cantidadCero, otraPlantilla, otroAlmacen;
};

Lineas datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = QStringLiteral(APP_SOURCE_DIR) + "/data";
    e.alta("NomPla", {{"NPlaCod", "P1"}, {"NPlaNom", "MENSUAL"}});
    e.alta("NomPla", {{"NPlaCod", "P2"}, {"NPlaNom", "ANUAL"}});
    e.alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "CENTRAL"}});
    e.alta("NomAlm", {{"NAlmCod", "A2"}, {"NAlmNom", "TIENDA"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLERIA"}});
    e.alta("Familias", {{"FamCod", "F2"}, {"FamNom", "PINTURA"}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "TORNILLO"}, {"ArtFam", "F1"}});
    e.alta("Articulo", {{"ArtCod", "ART2"}, {"ArtNom", "ESMALTE"}, {"ArtFam", "F2"}});
    e.alta("Articulo", {{"ArtCod", "ART3"}, {"ArtNom", "ARANDELA"}, {"ArtFam", "F1"}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmPreV", 8.0}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART2"}, {"AlmPreV", 5.0}});
    e.alta("Almacen", {{"AlmCod", "A2"}, {"AlmArt", "ART1"}, {"AlmPreV", 9.0}});
    auto linea = [&e](const char* cod, const char* tipo, const char* alm, const char* ref, double can) {
        return e.alta("PlanLin", {{"PLCod", cod}, {"PLTLin", tipo}, {"PLAlm", alm}, {"PLRef", ref}, {"PLCan", can},
                                  {"PLPre", 100.0}, {"PLDto", 0.0}, {"PLImp", can * 100}});
    };
    Lineas l;
    l.articulo = linea("P1", "1", "A1", "ART1", 2);
    l.libre = linea("P1", "2", "", "", 1);
    l.otraFamilia = linea("P1", "1", "A1", "ART2", 1);
    l.sinAlmacen = linea("P1", "1", "A1", "ART3", 1);
    l.cantidadCero = linea("P1", "1", "A1", "ART1", 0);
    l.otroAlmacen = linea("P1", "1", "A2", "ART1", 1);
    l.otraPlantilla = linea("P2", "1", "A1", "ART1", 1);
    return l;
}

QPair<double, double> precioImporte(EmpresaMotor& e, qint64 id) {
    const QList<QVariantMap> f = e.consulta("SELECT PLPre, PLImp FROM PlanLin WHERE IdPL = ?", {id});
    return {f.value(0).value("PLPre").toDouble(), f.value(0).value("PLImp").toDouble()};
}

// The window with the ranges narrowed to template P1, warehouse A1 and family F1.
void rangos(FormDriver& d) {
    d.form()->setTexto("Planti1", "P1");
    d.form()->setTexto("Planti2", "P1");
    d.form()->setTexto("Almacen1", "A1");
    d.form()->setTexto("Almacen2", "A1");
    d.form()->setTexto("Familia1", "F1");
    d.form()->setTexto("Familia2", "F1");
}

}  // namespace

class TestFModPla : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::registraVentanasConsulta();
        sales::registraPlantillas();
    }

    // The window opens with the whole ranges, a percentage of 0 and the percentage chosen;
    // the kinds of change enable their own box.
    void apertura() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FModPla);
        QCOMPARE(d.texto("Planti1"), QString("P1"));
        QCOMPARE(d.texto("Planti2"), QString("P2"));
        QCOMPARE(d.texto("NomPla2"), QString("ANUAL"));
        QCOMPARE(d.texto("Familia2"), QString("F2"));
        QVERIFY(d.marcado("Option1"));
        QCOMPARE(d.texto("Porce"), QString("0"));
        QVERIFY(d.habilitado("Porce") && !d.habilitado("Importe"));
        d.clic("Option2");
        QVERIFY(!d.habilitado("Porce") && d.habilitado("Importe"));
        QCOMPARE(d.texto("Porce"), QString());
        // A template code that is not there stays as typed; a known one brings its name.
        d.escribe("Planti1", " px ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Planti1"), QString("px"));
        d.escribe("Planti1", "p1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Planti1"), QString("P1"));
        QCOMPARE(d.texto("NomPla1"), QString("MENSUAL"));
    }

    // Only the article lines inside every range change; a percentage compounds, rounding at
    // each pass; a quantity of 0 gets the price and an amount of 0.
    void porcentaje() {
        EmpresaMotor e;
        const Lineas l = datos(e);
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FModPla);
        rangos(d);
        const FotoTablas intactas = FotoTablas::de(e, {"Almacen", "Articulo", "PlanCab"});
        d.escribe("Porce", "10");
        d.clic("cmnOK");
        QCOMPARE(precioImporte(e, l.articulo), qMakePair(110.0, 220.0));
        d.clic("cmnOK");
        QCOMPARE(precioImporte(e, l.articulo), qMakePair(121.0, 242.0));
        QCOMPARE(precioImporte(e, l.cantidadCero), qMakePair(121.0, 0.0));
        for (qint64 id : {l.libre, l.otraFamilia, l.sinAlmacen, l.otroAlmacen, l.otraPlantilla})
            QCOMPARE(precioImporte(e, id).first, 100.0);
        QCOMPARE(d.texto("lblArticulo"), QString("ART1"));
        QCOMPARE(d.texto("lblNomAlm"), QString("CENTRAL"));
        QCOMPARE(d.foco(), QString("Planti1"));
        QCOMPARE(cajas.count(), 0);
        QCOMPARE(intactas.compara(FotoTablas::de(e, {"Almacen", "Articulo", "PlanCab"})), QString());

        // Decimals of the company: a fraction of a percent rounds the price to 2 decimals.
        d.escribe("Porce", "-33,3");
        d.clic("cmnOK");
        QCOMPARE(precioImporte(e, l.articulo), qMakePair(80.71, 161.42));
    }

    // Amounts and the warehouse price; start conditions.
    void importeYAlmacen() {
        EmpresaMotor e;
        const Lineas l = datos(e);
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FModPla);
        rangos(d);
        // A percentage of 0 starts nothing.
        d.clic("cmnOK");
        QCOMPARE(precioImporte(e, l.articulo).first, 100.0);
        d.clic("Option2");
        d.escribe("Importe", "-2,5");
        d.clic("cmnOK");
        QCOMPARE(precioImporte(e, l.articulo), qMakePair(97.5, 195.0));
        // The warehouse price is copied with both boxes at 0 or empty.
        d.form()->setTexto("Importe", "0");
        d.clic("Option3");
        d.clic("cmnOK");
        QCOMPARE(precioImporte(e, l.articulo), qMakePair(8.0, 16.0));
        QCOMPARE(precioImporte(e, l.cantidadCero), qMakePair(8.0, 0.0));
        QCOMPARE(precioImporte(e, l.otroAlmacen).first, 100.0);
        QCOMPARE(cajas.count(), 0);

        // No line at or after the first template: the message, a beep, nothing changed.
        d.form()->setTexto("Planti1", "ZZ");
        d.form()->setTexto("Planti2", "ZZ");
        d.clic("cmnOK");
        QCOMPARE(cajas.lastPrompt(), QString("No existen datos en Plantillas"));
        QCOMPARE(cajas.beeps(), 1);
    }

    // A line held by another workstation: the pass changes no line at all and says so.
    void lineaBloqueada() {
        EmpresaMotor e;
        const Lineas l = datos(e);
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FModPla);
        rangos(d);
        const FotoTablas antes = FotoTablas::de(e, {"PlanLin"});
        dao::Database otro = dao::Database::open(db::sesion().RutaBaseEmpresa);
        {
            dao::Recordset t = otro.openTable("PlanLin");
            t.setIndex("IdPLKey");
            t.seek(dao::SeekOp::Equal, {l.cantidadCero});
            t.edit();
            d.escribe("Porce", "10");
            d.clic("cmnOK");
            QVERIFY2(cajas.contains("No se ha cambiado ningún precio"), qPrintable(cajas.transcript()));
            QCOMPARE(antes.compara(FotoTablas::de(e, {"PlanLin"})), QString());
            QCOMPARE(d.texto("lblArticulo"), QString());
            t.cancelUpdate();
        }
        d.clic("cmnOK");
        QCOMPARE(precioImporte(e, l.articulo).first, 110.0);
        QCOMPARE(precioImporte(e, l.cantidadCero).first, 110.0);
    }
};

QTEST_MAIN(TestFModPla)
#include "test_fmodpla.moc"
