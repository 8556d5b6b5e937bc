// The order printing and listing windows: the reprint selects the received notes by the order
// their lines came from and the joint listing only pending article lines, with typed codes
// (quotes included) compared as bound values; the series proposes the number and date ranges
// (pending orders for the emission, HisDoc1 of the received lines for the reprint); a second
// print without numbers asks for them; the default dates and the boxes of the joint listing.

#include <QtTest>

#include <QDir>

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "purchases/FPedPro.h"
#include "purchases/ListadosPedidos.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

const QDate kDia(2024, 5, 20);

void linea(EmpresaMotor& e, const QString& tip, const QString& def, const QString& est,
           const QString& lin, const QString& per, const QString& doc2, const QString& doc1,
           const QString& tlin = "1", const QString& art = "ART1") {
    e.alta("Histo", {{"HisTip", tip}, {"HisDef", def}, {"HisEst", est}, {"HisLin", lin},
                     {"HisSer", "A"}, {"HisPer", per}, {"HisDoc2", doc2}, {"HisDoc1", doc1},
                     {"HisTLin", tlin}, {"HisAlm", "A1"}, {"HisRef", art}, {"HisCan", 1.0},
                     {"HisDes", "LINEA " + per + doc2}, {"HisFec", kDia}});
}

void cabecera(EmpresaMotor& e, const QString& def, const QString& est, const QString& per,
              const QString& num) {
    e.alta("Cabece", {{"CabTip", "P"}, {"CabDef", def}, {"CabEst", est}, {"CabSer", "A"},
                      {"CabPer", per}, {"CabNum", num}, {"CabFec", kDia}});
}

void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = QStringLiteral(APP_SOURCE_DIR) + "/data";
    s.UsuarioActual = "ADMIN";
    for (const char* p : {"O'BRIEN", "P2"})
        e.alta("Prove", {{"ProCod", p}, {"ProNom", QString("PROVEEDOR ") + p}});
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "CLIENTE C1"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "CENTRAL"}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "TORNILLO"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerRF", "N"}});
    // Received: note 5 of O'BRIEN from orders 3 and 4, note 6 of P2 from order 9.
    cabecera(e, "A", "A", "O'BRIEN", "     5");
    linea(e, "P", "A", "A", "ALB", "O'BRIEN", "     5", "     3");
    linea(e, "P", "A", "A", "ALB", "O'BRIEN", "     5", "     4");
    cabecera(e, "A", "A", "P2", "     6");
    linea(e, "P", "A", "A", "ALB", "P2", "     6", "     9");
    // Pending: order 7 of O'BRIEN with lines of the three kinds; a customer order line.
    cabecera(e, "P", "P", "O'BRIEN", "     7");
    cabecera(e, "P", "P", "P2", "     8");
    linea(e, "P", "P", "P", "PPR", "O'BRIEN", "     7", "");
    linea(e, "P", "P", "P", "PPR", "O'BRIEN", "     7", "", "2");
    linea(e, "P", "P", "P", "PPR", "O'BRIEN", "     7", "", "3");
    linea(e, "P", "P", "P", "PPR", "P2", "     8", "");
    linea(e, "C", "P", "P", "PCL", "C1", "     2", "");
}

int registros(const reports::PeticionInforme& p) {
    return reports::construyeInforme(p, true).recordCount;
}

} // namespace

class TestListadosPedidos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        purchases::registraFormularios();
    }

    // The formulas quote every typed text and select as the listings mean.
    void formulas() {
        EmpresaMotor e;
        datos(e);
        const QString f = purchases::FormulaRepeticionPedidos("O'BRIEN", "O'BRIEN", "A", "     3",
                                                              "     4", kDia, kDia);
        QVERIFY(f.contains("{Cabece.CabPer} in 'O''BRIEN' to 'O''BRIEN'"));
        reports::PeticionInforme p;
        p.ArchivoInforme = db::sesion().CarpetaDatos + "/reports/rlispro.rpt";
        p.ArchivoDatos = db::sesion().RutaBaseEmpresa;
        p.FormulaSeleccion = f;
        QCOMPARE(registros(p), 2);
        p.FormulaSeleccion = purchases::FormulaRepeticionPedidos("O'BRIEN", "P2", "A", "     4",
                                                                 "     9", kDia, kDia);
        QCOMPARE(registros(p), 2); // order 4 of O'BRIEN and order 9 of P2; never pending ones

        p.ArchivoInforme = db::sesion().CarpetaDatos + "/Reports/PedCon.rpt";
        p.FormulaSeleccion = purchases::FormulaPedidosConjunto("A1", "A1", "ART1", "ART1", kDia,
                                                               kDia, "C1", "C1", "O'BRIEN", "P2");
        QCOMPARE(registros(p), 3); // kinds "2" and "3" never appear
        p.FormulaSeleccion = purchases::FormulaPedidosConjunto("A1", "A1", "ART1", "ART1", kDia,
                                                               kDia, "C1", "C1", "O'BRIEN",
                                                               "O'BRIEN");
        QCOMPARE(registros(p), 2);
        // A code built to break out of its quotes stays a value.
        p.FormulaSeleccion = purchases::FormulaPedidosConjunto(
            "A1", "A1", "ART1", "ART1", kDia, kDia, "C1", "C1", "' or 'a'='a", "' or 'a'='a");
        QCOMPARE(registros(p), 1);
    }

    // The reprint proposes the orders the received lines came from; a second print without
    // the numbers asks for them.
    void repeticion() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        // Another window's option left active does not change what the series proposes.
        db::sesion().ProgramaActivo = "PEMIPRO";
        FormDriver d = FormDriver::abre("FRepPPro");
        QCOMPARE(d.texto("Prove1"), QString("O'BRIEN"));
        QCOMPARE(d.texto("Prove2"), QString("P2"));
        // A supplier not found empties its box, which keeps the focus.
        d.escribe("Prove1", "NADIE");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Prove1"), QString());
        QCOMPARE(d.foco(), QString("Prove1"));
        d.escribe("Prove1", "O'BRIEN");
        d.pulsa(Qt::Key_Return);
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Docum1"), QString("     3"));
        QCOMPARE(d.texto("Docum2"), QString("     9"));
        QCOMPARE(d.texto("Fecha1"), QString("20/05/24"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PEMIPRO"));
        auto* w = static_cast<purchases::FRepPPro*>(d.form());
        d.enfoca("Imprimir");
        d.clic("Imprimir");
        QCOMPARE(registros(w->peticion()), 3);
        for (QWidget* v : QApplication::topLevelWidgets())
            if (v->objectName() == "CRXI") v->close();
        d.enfoca("SeriePan");
        QCOMPARE(d.texto("Docum1"), QString());
        d.clic("Imprimir");
        QVERIFY(msg.contains("Introduzca los datos de pantalla."));
        d.cierra();
    }

    // The emission proposes the pending orders of the series; a supplier confirmed afterwards
    // narrows the range printed.
    void emision() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        db::sesion().ProgramaActivo = "PEMIPRO";
        FormDriver d = FormDriver::abre("FEmiPro");
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Docum1"), QString("     7"));
        QCOMPARE(d.texto("Docum2"), QString("     8"));
        auto* w = static_cast<purchases::FEmiPro*>(d.form());
        QCOMPARE(w->proveedorHasta(), QString("P2"));
        // Only a confirmed box moves the range printed.
        d.escribe("Prove2", "O'BRIEN");
        QCOMPARE(w->proveedorHasta(), QString("P2"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(w->proveedorHasta(), QString("O'BRIEN"));
        QCOMPARE(w->proveedorDesde(), QString("O'BRIEN"));
        d.cierra();
    }

    void fechasDelListadoConjunto() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedCon");
        QCOMPARE(d.texto("Fecha1"), "01/01/" + QDate::currentDate().toString("yy"));
        QCOMPARE(d.texto("Fecha2"), QDate::currentDate().toString("dd/MM/yy"));
        QCOMPARE(d.texto("Cliente1"), QString("C1"));
        // The dates are reached between the articles and the customers.
        d.enfoca("Articulo2");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Fecha1"));
        // A code not found empties its box and name; the focus stays.
        d.escribe("Almacen2", "ZZ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Almacen2"), QString());
        QCOMPARE(d.texto("NomAlm2"), QString());
        QCOMPARE(d.foco(), QString("Almacen2"));
        d.escribe("Cliente1", "");
        d.clic("Imprimir");
        QVERIFY(msg.contains("Debe introducir todos los valores en los rangos de pantalla."));
        d.cierra();
    }
};

QTEST_MAIN(TestListadosPedidos)
#include "test_listados_pedidos.moc"
