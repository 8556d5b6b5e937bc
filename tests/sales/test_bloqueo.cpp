// Blocking delivery notes: the list of open notes, ticks typed in the grid, and the headers
// changed on confirmation: only the ticks the user changed, only on notes still open and as
// listed; row colours and sorting.

#include <QtTest>

#include <QApplication>

#include "db/Sesion.h"
#include "platform/forms/Rejilla.h"
#include "sales/FBloqAlb.h"
#include "support/FilasMotor.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "DatosTraspaso.h"

namespace {

bool bloqueado(EmpresaMotor& e, const QString& serie, const QString& cliente, int numero) {
    return e.campo("Cabece", "CabCodNumKey",
                   {"C", "A", serie, cliente, engine::FormateaNumero(numero)}, "CabBlo") != 0;
}

// Notes: A/CA/7, A/CA/8, A/CB/2 (total -5), B... and the invoiced A/CA/9; CB's note 2 blocked.
void notas(EmpresaMotor& e) {
    datosBase(e);
    e.alta("Clientes", {{"CliCod", "CC"}, {"CliNom", "ZAPATERIA"}, {"CliIva", "G"},
                        {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.cambia("Clientes", "CliCodKey", {"CA"}, {{"CliNom", "ALMACENES"}});
    e.cambia("Clientes", "CliCodKey", {"CB"}, {{"CliNom", "MERCERIA"}});
    nota("CA", 7, 1);
    nota("CA", 8, 1);
    nota("CB", 2, 1);
    nota("CC", 3, 1);
    nota("CA", 9, 1, "F");
    e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CB", "     2"},
             {{"CabBlo", true}, {"CabTot", -5.0}});
}

void marca(FormDriver& d, forms::Rejilla* r, int fila) {
    r->setFilaActual(fila);
    r->setColumnaActual(r->indiceColumna("CabMar"));
    d.pulsa(Qt::Key_Space);
}

}  // namespace

class TestBloqueo : public QObject {
    Q_OBJECT
private slots:
    void listaYMarcas();
    void coloresYOrden();
    void sinCambiosNoEscribe();
};

void TestBloqueo::listaYMarcas() {
    EmpresaMotor e;
    notas(e);
    db::sesion().FormatoImporte = "#,##0.00";
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FBloqAlb);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    // Open notes only, in series, customer and number order; the blocked one ticked.
    QCOMPARE(r->numeroFilas(), 4);
    QStringList claves;
    for (int i = 0; i < r->numeroFilas(); ++i)
        claves << r->valor(i, "CabPer").toString() + r->valor(i, "CabNum").toString().trimmed();
    QCOMPARE(claves, QStringList({"CA7", "CA8", "CB2", "CC3"}));
    QVERIFY(r->valor(2, "CabMar").toBool());
    QVERIFY(!r->valor(0, "CabMar").toBool());

    r->setFocus();
    d.pulsa(Qt::Key_Down); // the first key only gives the grid the focus
    marca(d, r, 0); // block CA 7
    marca(d, r, 1); // block CA 8
    marca(d, r, 2); // free CB 2
    QVERIFY(r->valor(0, "CabMar").toBool());
    QVERIFY(!r->valor(2, "CabMar").toBool());
    // Headers are not touched while ticking.
    QVERIFY(!bloqueado(e, "A", "CA", 7));
    // CA 8 is invoiced meanwhile: it keeps its flag and is reported.
    e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CA", "     8"}, {{"CabEst", "F"}});
    const QList<FilaMotor> antes = filasMotor("Cabece");
    d.pulsa(Qt::Key_Escape);
    QVERIFY(!r->isEnabled());
    d.clic("cmnOK");
    QVERIFY(cajas.contains("CA 8"));
    QVERIFY(d.visible("Label1"));
    QVERIFY(!d.visible("cmnOK"));
    QVERIFY(bloqueado(e, "A", "CA", 7));
    QVERIFY(!bloqueado(e, "A", "CA", 8));
    QVERIFY(!bloqueado(e, "A", "CB", 2));
    // Nothing else changed.
    const QList<FilaMotor> despues = filasMotor("Cabece");
    QCOMPARE(despues.size(), antes.size());
    int cambiadas = 0;
    for (int i = 0; i < antes.size(); ++i) {
        QVariantMap a = antes[i].v, b = despues[i].v;
        if (a.value("CabBlo") != b.value("CabBlo")) ++cambiadas;
        a.remove("CabBlo");
        b.remove("CabBlo");
        QCOMPARE(a, b);
    }
    QCOMPARE(cambiadas, 2);
    d.clic("cmnSalir");
}

void TestBloqueo::coloresYOrden() {
    EmpresaMotor e;
    notas(e);
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FBloqAlb);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    const auto color = [&](int fila) {
        return r->model()->data(r->model()->index(fila, r->indiceColumna("CabNom")), Qt::ForegroundRole)
            .value<QColor>();
    };
    QCOMPARE(color(2), QColor(255, 0, 0));  // CB 2, total -5
    QCOMPARE(color(0), QColor(0, 0, 128));
    d.form()->grab(); // paint the row colours
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/sales/FBloqAlb-Colores.png");
    r->setColumnaActual(r->indiceColumna("CabNom"));
    d.pulsaBoton("Toolbar1", "Orden2");
    QStringList nombres;
    for (int i = 0; i < r->numeroFilas(); ++i) nombres << r->valor(i, "CabNom").toString();
    QCOMPARE(nombres, QStringList({"ZAPATERIA", "MERCERIA", "ALMACENES", "ALMACENES"}));
    r->setColumnaActual(r->indiceColumna("CabPer"));
    d.pulsaBoton("Toolbar1", "Orden1");
    QCOMPARE(r->valor(0, "CabPer").toString(), QString("CA"));
    QCOMPARE(r->valor(3, "CabPer").toString(), QString("CC"));
    // A column that is not sortable leaves the order as it is.
    r->setColumnaActual(r->indiceColumna("CabISP") - 1);
    d.pulsaBoton("Toolbar1", "Orden2");
    QCOMPARE(r->valor(0, "CabPer").toString(), QString("CA"));
    d.clic("cmnSalir");
}

void TestBloqueo::sinCambiosNoEscribe() {
    EmpresaMotor e;
    notas(e);
    ScriptedMsgBox cajas;
    const QByteArray antes = huellaMotor(e, {"Cabece"});
    FormDriver d(new sales::FBloqAlb);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    r->setFocus();
    d.pulsa(Qt::Key_Down);
    marca(d, r, 0);
    marca(d, r, 0); // ticked and cleared again: no change
    d.clic("cmnOK");
    QCOMPARE(huellaMotor(e, {"Cabece"}), antes);
    QVERIFY(d.visible("Label1"));
    QCOMPARE(cajas.count(), 0);
    d.clic("cmnSalir");
}

QTEST_MAIN(TestBloqueo)
#include "test_bloqueo.moc"
