// The invoice query window driven by keyboard: the list of every customer's invoices (one row
// per invoice and series, direct invoices from the register), the quick searches with their
// values bound (amounts with a decimal comma, quotes in names, text that would change a
// statement), the customer box, ticks and the print of the ticked invoices (one set of totals
// per invoice, a reverse-charge one without VAT), colours, sorting, and the window from its
// menu entry.

#include <QtTest>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>

#include "db/Sesion.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "sales/ConsultaFacturas.h"
#include "sales/FAlba.h"
#include "sales/FVerFac.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "test_fverfac_comun.h"

namespace {

QString num(int n) {
    return engine::FormateaNumero(n);
}

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

const QDate kFecha(2024, 3, 15);

// Customers C1 PEREZ, C2 O'BRIEN, C3 GOMEZ and C4 (no invoices); series A and B with VAT.
// Invoices from runs: A/100 of C1 (notes 1, 2, 3: 10, 20 and 30 at 21 %, printed, not
// registered), B/100 of C2 (reverse-charge note 7 of 100, registered for 112,50), A/102 of C1
// (note 4, registered for 12,50), A/103 of C3 (note 5, registered for 125). Direct invoice
// A/101 of C3, a credit of -30.
struct Consulta : EmpresaPrueba {
    Consulta() {
        for (const auto& [cod, nom] : {std::pair{"C1", "PEREZ"}, std::pair{"C2", "O'BRIEN"},
                                       std::pair{"C3", "GOMEZ"}, std::pair{"C4", "SIN FACTURAS"}})
            cliente(cod, nom, {{"CliIva", "G"}, {"CliFac", "A"}});
        serie("A", "SERIE A", {{"SerIva", "1"}});
        serie("B", "SERIE B", {{"SerIva", "1"}});
        nota("A", "C1", 1, 10);
        nota("A", "C1", 2, 20);
        nota("A", "C1", 3, 30);
        for (int n : {1, 2, 3}) emision("A", "C1", n, 100, "F");
        nota("B", "C2", 7, 100, "ISP");
        emision("B", "C2", 7, 100, "Z");
        registro("B", "C2", 100, "A", 112.5, "ISP");
        nota("A", "C1", 4, 10);
        emision("A", "C1", 4, 102, "Z");
        registro("A", "C1", 102, "A", 12.5);
        nota("A", "C3", 5, 100);
        emision("A", "C3", 5, 103, "C");
        registro("A", "C3", 103, "A", 125);
        // The direct invoice: its document and its register row.
        fila("Cabece", {{"CabTip", "C"}, {"CabDef", "F"}, {"CabEst", "Z"}, {"CabSer", "A"},
                        {"CabPer", "C3"}, {"CabNum", num(101)}, {"CabFac", num(101)},
                        {"CabFec", kFecha}, {"CabPre", kFecha}, {"CabTot", -30.0}});
        linea("A", "C3", 101, -30, "F");
        registro("A", "C3", 101, "F", -36.3);
    }

    void nota(const QString& serie, const QString& cli, int n, double importe,
              const QString& isp = {}) {
        fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "F"}, {"CabSer", serie},
                        {"CabPer", cli}, {"CabNum", num(n)}, {"CabFec", kFecha},
                        {"CabPre", kFecha}, {"CabTot", importe}, {"CabISP", isp}});
        linea(serie, cli, n, importe, "A");
    }
    void linea(const QString& serie, const QString& cli, int n, double importe,
               const QString& clase) {
        fila("Histo", {{"HisTip", "C"}, {"HisDef", clase}, {"HisEst", "F"}, {"HisTLin", "1"},
                       {"HisSer", serie}, {"HisPer", cli}, {"HisDoc2", num(n)}, {"HisFec", kFecha},
                       {"HisCan", 1.0}, {"HisPre", importe}, {"HisImp", importe},
                       {"HisIva", 21.0}, {"HisDes", "LINEA"}});
    }
    void emision(const QString& serie, const QString& cli, int alb, int fac, const QString& est) {
        fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", serie}, {"EmiCli", cli},
                        {"EmiAlb", num(alb)}, {"EmiFac", num(fac)}, {"EmiFec", kFecha.addDays(1)},
                        {"EmiEst", est}, {"EmiPag", ""}});
    }
    void registro(const QString& serie, const QString& cli, int fac, const QString& pro,
                  double neto, const QString& isp = {}) {
        fila("Factu", {{"FacTip", "C"}, {"FacSer", serie}, {"FacNum", num(fac)}, {"FacCli", cli},
                       {"FacPro", pro}, {"FacEst", "Z"}, {"FacNet", neto}, {"FacISP", isp},
                       {"FacFec", kFecha.addDays(1)}});
    }

    // The user's list rows as "serie/factura" in list order.
    QStringList lista() const {
        QStringList l;
        dao::Recordset rs = base().openRecordset(
            "SELECT CabSer, CabFac FROM CabPan WHERE CabUsu = ? ORDER BY CabSer, CabFac",
            {db::sesion().UsuarioActual}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            l << rs["CabSer"].toString() + '/' + rs["CabFac"].toString().trimmed();
        return l;
    }
    QList<QVariantMap> impresion() const {
        QList<QVariantMap> filas;
        dao::Recordset rs = base().openRecordset(
            "SELECT * FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux", {db::sesion().UsuarioActual},
            dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            QVariantMap m;
            for (int i = 0; i < rs.fieldCount(); ++i) m.insert(rs.fieldDef(i).name, rs.value(i));
            filas << m;
        }
        return filas;
    }
};

// The grid's rows as "serie/factura", in the order shown.
QStringList filas(forms::Rejilla* r) {
    QStringList l;
    for (int i = 0; i < r->numeroFilas(); ++i)
        l << r->valor(i, "CabSer").toString() + '/' + r->valor(i, "CabFac").toString().trimmed();
    return l;
}

int fila(forms::Rejilla* r, const QString& clave) {
    return filas(r).indexOf(clave);
}

// Into the grid: the first key after the window opened is spent there.
void entra(FormDriver& d, forms::Rejilla* r) {
    r->setEnabled(true);
    r->setFocus();
    d.pulsa(Qt::Key_Down);
}

void marca(FormDriver& d, forms::Rejilla* r, const QString& clave) {
    r->setEnabled(true);
    r->setFocus();
    r->setFilaActual(fila(r, clave));
    r->setColumnaActual(r->indiceColumna("CabMar"));
    d.pulsa(Qt::Key_Space);
}

QList<reports::CRXI*> visores() {
    QList<reports::CRXI*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) v << c;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible() && !v.contains(c)) v << c;
    return v;
}

void cierraVisores() {
    for (reports::CRXI* v : visores()) v->descargar();
    QCoreApplication::processEvents();
}

} // namespace

class TestFVerFac : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pruebafacturas::instalaPrograma(); }

    void listaDeFacturas();
    void busquedas_data();
    void busquedas();
    void marcoDeBusqueda();
    void clienteYSinFacturas();
    void marcasEImpresion();
    void filaSuprimida();
    void coloresYOrden();
    void desdeElMenu();
    void vistaPreviaDelante();
};

void TestFVerFac::listaDeFacturas() {
    Consulta c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FVerFac);
    // Every customer's invoices at once: number 100 of series A and of series B are two
    // invoices; the three notes of A/100 give one row.
    QCOMPARE(c.lista(), QStringList({"A/100", "A/101", "A/102", "A/103", "B/100"}));
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    QCOMPARE(filas(r), c.lista());
    const auto valor = [&](const QString& clave, const char* campo) {
        return r->valor(fila(r, clave), campo);
    };
    // A run invoice: its first note, the run state, no amount until it is registered.
    QCOMPARE(valor("A/100", "CabNum").toString(), num(1));
    QCOMPARE(valor("A/100", "CabDef").toString(), QString("A"));
    QCOMPARE(valor("A/100", "CabEst").toString(), QString("F"));
    QCOMPARE(valor("A/100", "CabTot").toDouble(), 0.0);
    QCOMPARE(valor("A/100", "CabNom").toString(), QString("PEREZ"));
    QCOMPARE(valor("B/100", "CabISP").toString(), QString("ISP"));
    QCOMPARE(valor("B/100", "CabTot").toDouble(), 112.5);
    QCOMPARE(r->textoCelda(fila(r, "A/103"), r->indiceColumna("CabEst")), QString("CONTABILIZADO"));
    // The direct invoice from the register.
    QCOMPARE(valor("A/101", "CabDef").toString(), QString("F"));
    QCOMPARE(valor("A/101", "CabNum").toString(), num(101));
    QCOMPARE(valor("A/101", "CabTot").toDouble(), -36.3);

    // Another user's list is not touched by a rebuild.
    c.fila("CabPan", {{"CabUsu", "OTRO"}, {"CabTip", "C"}, {"CabEst", "F"}, {"CabDef", "A"},
                      {"CabPer", "C1"}, {"CabNum", num(1)}, {"CabFec", kFecha}});
    d.escribe("Cliente1", "c3");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente1"), QString("C3"));
    QCOMPARE(d.texto("NomCli1"), QString("GOMEZ"));
    QCOMPARE(c.lista(), QStringList({"A/101", "A/103"}));
    QCOMPARE(c.base().openRecordset("SELECT COUNT(*) AS n FROM CabPan WHERE CabUsu = 'OTRO'")["n"]
                 .toInt(),
             1);
    // The grid has the focus on its last row.
    QVERIFY(r->isEnabled());
    QCOMPARE(r->filaActual(), 1);
    d.cierra();
}

void TestFVerFac::busquedas_data() {
    QTest::addColumn<int>("busqueda");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QStringList>("esperadas");
    const QStringList todas{"A/100", "A/101", "A/102", "A/103", "B/100"};
    QTest::newRow("importe con punto") << 6 << "12.5" << QStringList{"A/102", "B/100"};
    QTest::newRow("importe con coma") << 6 << "12,5" << QStringList{"A/102", "B/100"};
    QTest::newRow("importe negativo") << 6 << "-36" << QStringList{"A/101"};
    QTest::newRow("importe con letras: sin cambios") << 6 << "abc" << todas;
    QTest::newRow("letras tras cifras: lo hallado con las cifras")
        << 6 << "12a" << QStringList{"A/102", "A/103", "B/100"};
    QTest::newRow("nombre con comilla") << 2 << "O'B" << QStringList{"B/100"};
    // Typed key by key: the quote alone finds O'BRIEN, the rest finds nothing and leaves it.
    QTest::newRow("texto que cambiaría la consulta")
        << 2 << "' or 1=1 or ''='" << QStringList{"B/100"};
    QTest::newRow("comodín tomado tal cual") << 2 << "*" << todas;
    QTest::newRow("cliente") << 1 << "3" << QStringList{"A/101", "A/103"};
    QTest::newRow("factura en dos series") << 5 << "100" << QStringList{"A/100", "B/100"};
    QTest::newRow("documento") << 3 << "7" << QStringList{"B/100"};
}

void TestFVerFac::busquedas() {
    QFETCH(int, busqueda);
    QFETCH(QString, texto);
    QFETCH(QStringList, esperadas);
    Consulta c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FVerFac);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    d.clic("picBuscaExt", busqueda);
    QVERIFY(d.visible("frmBuscaExt"));
    QCOMPARE(d.foco(), QString("txtBusca"));
    d.teclea(texto);
    QCOMPARE(filas(r), esperadas);
    // The list itself is never changed by a search.
    QCOMPARE(c.lista().size(), 5);
    QCOMPARE(cajas.count(), 0);
    d.cierra();
}

void TestFVerFac::marcoDeBusqueda() {
    Consulta c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FVerFac);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    auto* txt = d.control<QLineEdit>("txtBusca");
    auto* marco = d.control<QGroupBox>("frmBuscaExt");
    // The series list shows its second code until a search opens.
    auto* serie = d.control<QComboBox>("BuscaSerie");
    QCOMPARE(serie->currentText(), serie->itemText(1));
    // "Docum" holds 6 characters; the same button again hides the frame; "Nombre" then takes
    // a long name.
    d.clic("picBuscaExt", 3);
    QCOMPARE(marco->title(), QString("Docum"));
    QCOMPARE(txt->maxLength(), 6);
    d.clic("picBuscaExt", 3);
    QVERIFY(!d.visible("frmBuscaExt"));
    d.clic("picBuscaExt", 2);
    QCOMPARE(marco->title(), QString("Nombre"));
    d.teclea("SIN FACTURAS NI NADA");
    QCOMPARE(txt->text(), QString("SIN FACTURAS NI NADA"));
    QCOMPARE(filas(r).size(), 5);  // nothing found: the list stays as it was
    d.clic("picBuscaExt", 2);

    // The series chosen in its list.
    d.clic("picBuscaExt", 0);
    QCOMPARE(d.foco(), QString("BuscaSerie"));
    QCOMPARE(serie->currentText(), QString());
    d.teclea("b");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(filas(r), QStringList({"B/100"}));
    QVERIFY(!d.visible("frmBuscaExt"));

    // A date: an impossible one is refused with the date message, a good one filters.
    d.clic("picBuscaExt", 4);
    QCOMPARE(d.foco(), QString("BuscaFec"));
    QCOMPARE(d.texto("BuscaFec"), QDate::currentDate().toString("dd/MM/yy"));
    d.escribe("BuscaFec", "310224");
    d.pulsa(Qt::Key_Return);
    QVERIFY(cajas.contains(QString::fromUtf8("FECHA INCORRECTA")));
    QCOMPARE(filas(r), QStringList({"B/100"}));
    d.escribe("BuscaFec", kFecha.addDays(1).toString("ddMMyy"));
    d.pulsa(Qt::Key_Return);
    QCOMPARE(filas(r).size(), 5);
    QVERIFY(!d.visible("frmBuscaExt"));
    d.cierra();
}

void TestFVerFac::clienteYSinFacturas() {
    Consulta c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FVerFac);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    // A code not on file: the box is emptied and the list stays.
    d.escribe("Cliente1", "NOEXISTE");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente1"), QString());
    QCOMPARE(d.foco(), QString("Cliente1"));
    QCOMPARE(c.lista().size(), 5);
    // A customer without invoices.
    d.escribe("Cliente1", "C4");
    d.pulsa(Qt::Key_Return);
    QVERIFY(cajas.contains("Este Cliente no tiene facturas."));
    QVERIFY(cajas.beeps() > 0);
    QVERIFY(!r->isEnabled());
    QCOMPARE(d.foco(), QString("Cliente1"));
    // Empty again: every customer.
    d.escribe("Cliente1", "");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(filas(r).size(), 5);
    QVERIFY(r->isEnabled());
    QCOMPARE(d.foco(), QString("TDBGrid1"));
    d.pulsa(Qt::Key_Up);  // the first key in the grid only gives it the focus
    // Esc in the grid goes back to the customer with the grid disabled.
    d.pulsa(Qt::Key_Escape);
    QVERIFY(!r->isEnabled());
    QCOMPARE(d.foco(), QString("Cliente1"));
    // Esc in the customer closes the window.
    d.pulsa(Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

void TestFVerFac::marcasEImpresion() {
    Consulta c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FVerFac);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    auto* f = static_cast<sales::FVerFac*>(d.form());
    QCOMPARE(f->modeloFactura().toUpper(), QString("NORMAL.FAC"));
    // Nothing ticked.
    d.clic("ConsultarOK");
    QVERIFY(cajas.contains(QString::fromUtf8("No ha seleccionado ningún documento")));
    QVERIFY(visores().isEmpty());
    QVERIFY(!r->isEnabled());
    QCOMPARE(d.foco(), QString("Cliente1"));

    entra(d, r);
    marca(d, r, "A/100");
    marca(d, r, "B/100");
    marca(d, r, "A/101");
    const auto marcadas = c.base().openRecordset(
        "SELECT COUNT(*) AS n FROM CabPan WHERE CabUsu = ? AND CabMar <> 0", {db::sesion().UsuarioActual});
    QCOMPARE(marcadas["n"].toInt(), 3);
    d.clic("ConsultarOK");
    const QList<QVariantMap> p = c.impresion();
    QStringList claves;
    for (const QVariantMap& m : p)
        claves << m["AuxSer"].toString() + '/' + m["AuxFac"].toString().trimmed() + '/' +
                      m["AuxNum"].toString().trimmed();
    // One row per note of A/100 and one set of totals, on its last row.
    QCOMPARE(claves, QStringList({"A/100/1", "A/100/2", "A/100/3", "B/100/7", "A/101/101"}));
    QCOMPARE(p[2]["AuxBru"].toDouble(), 60.0);
    QCOMPARE(p[2]["AuxCuo1"].toDouble(), 12.6);
    QCOMPARE(p[2]["AuxNet"].toDouble(), 72.6);
    QCOMPARE(p[2]["AuxFecF"].toDate(), kFecha.addDays(1));
    // The reverse-charge invoice without VAT; the direct one after it with VAT again.
    QCOMPARE(p[3]["AuxBru"].toDouble(), 100.0);
    QCOMPARE(p[3]["AuxCuo1"].toDouble(), 0.0);
    QCOMPARE(p[3]["AuxNet"].toDouble(), 100.0);
    QCOMPARE(p[4]["AuxDef"].toString(), QString("F"));
    QCOMPARE(p[4]["AuxNet"].toDouble(), -36.3);
    // The model shown for the user's rows only.
    QCOMPARE(f->peticion().FormulaSeleccion, QString("{CabAux.AuxUsu}='VUDEDU'"));
    QVERIFY(f->peticion().ArchivoInforme.endsWith("/Modelos/Normal.Fac", Qt::CaseInsensitive));
    QCOMPARE(visores().size(), 1);
    QVERIFY(!r->isEnabled());
    cierraVisores();
    QVERIFY2(visores().isEmpty(), "viewer still open");

    // Without a model nothing is printed and the model list gets the focus.
    auto* modelos = d.control<forms::ListaFicheros>("File1");
    modelos->setPatron("*.nada");
    d.clic("ConsultarOK");
    QVERIFY(visores().isEmpty());
    QCOMPARE(d.foco(), QString("File1"));
    d.cierra();
}

void TestFVerFac::filaSuprimida() {
    Consulta c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FVerFac);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    const qint64 id = r->valor(fila(r, "A/102"), "IdCab").toLongLong();
    c.base().execute("DELETE FROM CabPan WHERE IdCab = ?", {id});
    entra(d, r);
    cajas.clear();
    marca(d, r, "A/102");  // still shown, gone from the table
    QVERIFY(cajas.contains("Movimiento suprimido por otro usuario"));
    marca(d, r, "A/100");
    const auto marcadas = [&] {
        return c.base().openRecordset("SELECT CabFac FROM CabPan WHERE CabMar <> 0")["CabFac"].toString();
    };
    QCOMPARE(marcadas(), num(100));
    d.cierra();
}

void TestFVerFac::coloresYOrden() {
    Consulta c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FVerFac);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    const auto color = [&](const QString& clave) {
        return r->model()
            ->data(r->model()->index(fila(r, clave), r->indiceColumna("CabNom")), Qt::ForegroundRole)
            .value<QColor>();
    };
    QCOMPARE(color("A/101"), QColor(255, 0, 0));  // the credit
    QCOMPARE(color("A/102"), QColor(0, 0, 128));
    QCOMPARE(r->textoCelda(fila(r, "B/100"), r->indiceColumna("CabTot")), QString("112,50"));
    QVERIFY(d.captura(salida("FVerFac.png")));
    d.clic("picBuscaExt", 2);
    d.teclea("PE");
    QVERIFY(d.captura(salida("FVerFac-Busqueda.png")));
    d.clic("picBuscaExt", 2);

    // Sorting lists every row of the user again, even after a search narrowed them.
    d.clic("picBuscaExt", 1);
    d.teclea("C1");
    QCOMPARE(filas(r), QStringList({"A/100", "A/102"}));
    r->setColumnaActual(r->indiceColumna("CabTot"));
    d.pulsaBoton("Toolbar1", "Orden2");
    QCOMPARE(filas(r), QStringList({"A/103", "B/100", "A/102", "A/100", "A/101"}));
    r->setColumnaActual(r->indiceColumna("CabPer"));
    d.pulsaBoton("Toolbar1", "Orden1");
    QCOMPARE(r->valor(0, "CabPer").toString(), QString("C1"));
    QCOMPARE(r->valor(4, "CabPer").toString(), QString("C3"));
    // The tick column is not one to sort by.
    const QStringList antes = filas(r);
    r->setColumnaActual(r->indiceColumna("CabMar"));
    d.pulsaBoton("Toolbar1", "Orden2");
    QCOMPARE(filas(r), antes);
    d.pulsaBoton("Toolbar1", "Salir");
    QVERIFY(!d.abierto());
    QCOMPARE(db::sesion().ProgramaActivo, QString());
}

void TestFVerFac::desdeElMenu() {
    pruebafacturas::desdeElMenu("FacAnu", "FVerFac", "Consulta de Facturas", "PVERFAC", "");
}

// Inside the principal window, "Consultar" puts the preview in front of the query window.
void TestFVerFac::vistaPreviaDelante() {
    Consulta c;
    ScriptedMsgBox cajas;
    forms::FormularioMdi principal("fMenu");
    principal.resize(1366, 728);
    principal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&principal));
    FormDriver d(new sales::FVerFac);
    auto* r = d.control<forms::Rejilla>("TDBGrid1");
    entra(d, r);
    marca(d, r, "A/100");
    d.clic("ConsultarOK");
    QCOMPARE(visores().size(), 1);
    QCoreApplication::processEvents();
    QMdiSubWindow* activa = principal.areaHijas()->activeSubWindow();
    QVERIFY(activa);
    QVERIFY2(qobject_cast<reports::CRXI*>(activa->widget()),
             qPrintable(activa->widget() ? activa->widget()->objectName() : QString("ninguna")));
    QDir().mkpath(QString(APP_TEST_OUTPUT_DIR) + "/sales");
    QVERIFY(principal.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/sales/FVerFac_vista_previa.png"));
    cierraVisores();
    d.cierra();
}

QTEST_MAIN(TestFVerFac)
#include "test_fverfac.moc"
