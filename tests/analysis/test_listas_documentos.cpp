// The document pick lists: what each calling window's option code lets through, the choice
// handed back (number as stored, series and party), Esc and "Salir", the searches of the
// search pictures (texts taken literally, amounts with point or comma, dates), "Localizar
// Datos" with texts that are no valid pattern, and the browse list of the user's own rows.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "../reports/ReportsFixture.h"
#include "analysis/Analisis.h"
#include "analysis/ListaDocumentos.h"
#include "platform/forms/Controles.h"
#include "sales/FAlba.h"
#include "support/EmpresaPrueba.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

QString num(int n) { return QString::number(n).rightJustified(6, u' '); }
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/analysis/";

// Customer documents of C1, C2 and "50%DTO" in series A and B, a supplier order, and browse
// rows of two users.
struct Documentos : fixture::DataFolder {
    Documentos() {
        const auto fila = [this](const char* t, const QVariantMap& v) { fixture::addRow(empresa, t, v); };
        for (const char* s : {"A", "B"}) fila("Series", {{"SerCod", s}, {"SerNom", QString("SERIE ") + s}});
        for (const char* c : {"C1", "C2", "50%DTO", "500", "PEÑA"})
            fila("Clientes", {{"CliCod", QString::fromUtf8(c)}, {"CliNom", QString("CLIENTE ") + QString::fromUtf8(c)}});
        struct D { const char* tip; const char* def; const char* est; const char* ser; const char* per; int n;
                   double tot; QDate fec; const char* fac; };
        const QDate f(2025, 3, 10);
        for (const D& d : {D{"C", "N", "N", "A", "C1", 1, 100, f, ""},
                           D{"C", "P", "P", "A", "C1", 2, 200, f, ""},
                           D{"C", "P", "A", "A", "C1", 3, 50, f, ""},  // order already served
                           D{"C", "A", "A", "A", "C1", 7, 12.5, f, ""},
                           D{"C", "A", "F", "A", "C1", 8, 80, f, "    20"},
                           D{"C", "A", "Z", "B", "C2", 9, -30, f.addDays(1), "    21"},
                           D{"C", "A", "C", "A", "C2", 10, 40, f, "    22"},
                           D{"C", "A", "A", "B", "C2", 11, 500, f.addDays(2), ""},
                           D{"C", "A", "A", "A", "50%DTO", 12, 60, f, ""},
                           D{"C", "A", "A", "A", "500", 13, 70, f, ""},
                           D{"C", "N", "F", "A", "C2", 14, 90, f, "    23"},
                           D{"C", "A", "A", "B", "PEÑA", 16, 15, f.addDays(3), ""},
                           D{"P", "P", "P", "A", "P1", 15, 300, f, ""}})
            fila("Cabece", {{"CabTip", d.tip}, {"CabDef", d.def}, {"CabEst", d.est}, {"CabSer", d.ser},
                            {"CabPer", QString::fromUtf8(d.per)}, {"CabNum", num(d.n)}, {"CabFec", d.fec}, {"CabTot", d.tot},
                            {"CabFac", d.fac}});
        struct P { const char* usu; const char* per; int n; double tot; };
        for (const P& p : {P{"PEPE", "C1", 7, 12.5}, P{"PEPE", "C2", 9, -30}, P{"PEPE", "C2", 11, 500},
                           P{"OTRO", "C1", 8, 80}})
            fila("CabPan", {{"CabUsu", p.usu}, {"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"},
                            {"CabPer", p.per}, {"CabNum", num(p.n)}, {"CabFec", f}, {"CabSer", "A"},
                            {"CabNom", QString("CLIENTE ") + p.per}, {"CabTot", p.tot}});
        db::AbreTablas();
    }
};

QStringList numeros(forms::Rejilla* g) {
    QStringList r;
    for (int i = 0; i < g->numeroFilas(); ++i) r << g->valor(i, "CabNum").toString().trimmed();
    return r;
}

void entrada(const QString& programa, const QString& tipo, const QString& clase, const QString& serie = {},
             const QString& persona = {}) {
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = programa;
    s.TipoDocumento = tipo;
    s.ClaseDocumento = clase;
    s.SerieDocumento = serie;
    s.PersonaDocumento = persona;
    s.CodigoElegido = "sin tocar";
}

}  // namespace

class TestListasDocumentos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::registraVentanasConsulta();
        shell::instalaAvisosMotor();
        analysis::registraFormularios();
        analysis::ListaDocumentos::setPausaBusqueda(30);
        QDir().mkpath(kSalida);
    }
    void reglasPorPrograma_data();
    void reglasPorPrograma();
    void eleccionYSalida();
    void busquedas();
    void localizarDatos();
    void listaDelUsuario();
    void desdeLaConsultaDeFacturas();
    void desdeElEditorDeAlbaranes();
};

// The delivery-note editor fills the user's browse rows of its series and customer first.
void TestListasDocumentos::desdeElEditorDeAlbaranes() {
    EmpresaPrueba emp;
    ScriptedMsgBox cajas;
    sales::registraFormularios();
    emp.cliente("C1", "CLIENTE UNO");
    emp.cliente("C2", "CLIENTE DOS");
    emp.serie("A", "SERIE A");
    for (const auto& [n, cli] : {std::pair{7, "C1"}, std::pair{9, "C1"}, std::pair{8, "C2"}})
        emp.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"}, {"CabPer", cli},
                            {"CabNum", num(n)}, {"CabFec", QDate(2025, 3, 10)}, {"CabTot", 10.0 * n}});
    FormDriver d = FormDriver::abre("FAlba");
    d.escribe("CabSer", "A");
    d.pulsa(Qt::Key_Return);
    d.escribe("CabPer", "C1");
    d.pulsa(Qt::Key_Return);
    QStringList visto;
    FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
        visto = numeros(m.control<forms::Rejilla>("TDBGrid1"));
        QVERIFY(m.captura(kSalida + "FQryAlb_FAlba.png"));
        m.pulsaBoton("Toolbar1", "Salir");
    });
    d.pulsaBoton("Toolbar1", "Docum");
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    QCOMPARE(visto, (QStringList{"7", "9"}));
    d.cierra();
}

// The invoice query hands in its customer and series; the choice comes back into its boxes.
void TestListasDocumentos::desdeLaConsultaDeFacturas() {
    EmpresaPrueba emp;
    ScriptedMsgBox cajas;
    sales::registraFormularios();
    emp.cliente("C1", "CLIENTE UNO");
    emp.serie("A", "SERIE A");
    for (int n : {30, 31})
        emp.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", n == 30 ? "Z" : "A"}, {"CabSer", "A"},
                            {"CabPer", "C1"}, {"CabNum", num(n)}, {"CabFec", QDate(2025, 3, 10)}, {"CabFac", "    40"}});
    db::sesion().ProgramaActivo = "PSUPRIME";
    FormDriver d = FormDriver::abre("FSupFac");
    auto* barra = d.control<forms::BarraHerramientas>("Toolbar1");
    QVERIFY(barra->habilitado(barra->posicion("Docum")));
    QStringList visto;
    FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
        visto = numeros(m.control<forms::Rejilla>("TDBGrid1"));
        m.pulsa(Qt::Key_Return);  // the first key only focuses the grid
        m.pulsa(Qt::Key_Return);
    });
    d.pulsaBoton("Toolbar1", "Docum");
    QCOMPARE(visto, QStringList{"30"});
    QCOMPARE(d.texto("Cliente1"), QString("C1"));
    QCOMPARE(d.texto("SeriePan"), QString("A"));
    d.cierra();
}

void TestListasDocumentos::reglasPorPrograma_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("clase");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("persona");
    QTest::addColumn<QStringList>("lista");
    // Delivery notes to combine: never one already invoiced.
    QTest::newRow("PCBOALBA") << "PCBOALBA" << "A" << "" << "" << QStringList{"7", "11", "12", "13", "16"};
    // Orders to combine: only pending ones.
    QTest::newRow("PCBOPCL") << "PCBOPCL" << "P" << "" << "" << QStringList{"2"};
    // Invoice query: invoiced documents of every kind, of the customer handed in.
    QTest::newRow("PSUPRIME") << "PSUPRIME" << "" << "" << "C2" << QStringList{"9", "10", "14"};
    // An editor's list: its side, kind and series, any state.
    QTest::newRow("PINTERNO") << "PINTERNO" << "A" << "A" << "" << QStringList{"7", "8", "10", "12", "13"};
}

void TestListasDocumentos::reglasPorPrograma() {
    QFETCH(QString, programa);
    QFETCH(QString, clase);
    QFETCH(QString, serie);
    QFETCH(QString, persona);
    QFETCH(QStringList, lista);
    Documentos docs;
    ScriptedMsgBox cajas;
    entrada(programa, "C", clase, serie, persona);
    FormDriver d = FormDriver::abre("FQryDoc2");
    QCOMPARE(db::sesion().CodigoElegido, QString());
    QCOMPARE(numeros(d.control<forms::Rejilla>("TDBGrid1")), lista);
    // The internal notes have no name search.
    QCOMPARE(d.control("picBuscaExt", 2)->isVisibleTo(d.form()), programa != "PINTERNO");
    QCOMPARE(d.control("picBuscaExt", 1)->isVisibleTo(d.form()), true);
    d.cierra();
}

void TestListasDocumentos::eleccionYSalida() {
    Documentos docs;
    ScriptedMsgBox cajas;
    db::Sesion& s = db::sesion();
    {
        // "Salir": nothing chosen, the caller's series and party as they were.
        entrada("PCBOALBA", "C", "A", "A", "C1");
        FormDriver d = FormDriver::abre("FQryDoc2");
        QCOMPARE(numeros(d.control<forms::Rejilla>("TDBGrid1")), QStringList{"7"});
        d.pulsaBoton("Toolbar1", "Salir");
        QVERIFY(!d.abierto());
        QCOMPARE(s.CodigoElegido, QString());
        QCOMPARE(s.SerieDocumento, QString("A"));
        QCOMPARE(s.PersonaDocumento, QString("C1"));
    }
    entrada("PCBOALBA", "C", "A");
    FormDriver d = FormDriver::abre("FQryDoc2");
    auto* g = d.control<forms::Rejilla>("TDBGrid1");
    // Sorting by amount, descending.
    g->setColumnaActual(g->indiceColumna("CabTot"));
    d.pulsaBoton("Toolbar1", "Orden2");
    QCOMPARE(numeros(g), (QStringList{"11", "13", "12", "16", "7"}));
    // Esc on the grid forgets a choice and keeps the list open.
    g->setFocus();
    g->setFilaActual(4);
    s.CodigoElegido = "  algo";
    d.pulsa(Qt::Key_Escape);
    QVERIFY(d.abierto());
    QCOMPARE(s.CodigoElegido, QString());
    QVERIFY(d.captura(kSalida + "FQryDoc2.png"));
    // Enter chooses: the number as stored, with its series and party.
    d.pulsa(Qt::Key_Return);
    QVERIFY(!d.abierto());
    QCOMPARE(s.CodigoElegido, QString("     7"));
    QCOMPARE(s.SerieDocumento, QString("A"));
    QCOMPARE(s.PersonaDocumento, QString("C1"));
}

void TestListasDocumentos::busquedas() {
    Documentos docs;
    ScriptedMsgBox cajas;
    // Opened on series A of C1: the searches widen to every open note of every customer.
    entrada("PCBOALBA", "C", "A", "A", "C1");
    FormDriver d = FormDriver::abre("FQryDoc2");
    auto* g = d.control<forms::Rejilla>("TDBGrid1");
    QCOMPARE(numeros(g), QStringList{"7"});

    struct Caso { int dibujo; QString texto; QStringList lista; };
    const Caso casos[] = {
        // "%" is no wildcard here: only the code that holds it.
        {1, "50%", {"12"}},
        {1, "C2", {"11"}},
        // Letters beyond plain ASCII match without regard to case too.
        {1, "eña", {"16"}},
        // An amount with a decimal point finds the one stored with a comma, and a comma too.
        {6, "12.5", {"7"}},
        {6, "12,5", {"7"}},
        // Not a number: the grid stays as the last search left it.
        {6, "abc", {"7"}},
        // Nothing found: the grid stays as it was.
        {3, "99", {"7"}},
        {3, "1", {"11", "12", "13", "16"}},
    };
    for (const Caso& c : casos) {
        d.clic("picBuscaExt", c.dibujo);
        QVERIFY(d.visible("frmBuscaExt"));
        QVERIFY(d.visible("txtBusca"));
        if (c.texto == QString::fromUtf8("eña"))
            d.form()->setTexto("txtBusca", c.texto);  // a key the test keyboard does not have
        else
            d.escribe("txtBusca", c.texto);
        // The search runs once typing pauses.
        QTRY_COMPARE_WITH_TIMEOUT(numeros(g), c.lista, 3000);
        d.clic("picBuscaExt", c.dibujo);  // closes the frame
        QVERIFY(!d.visible("frmBuscaExt"));
    }
    // The series search.
    d.clic("picBuscaExt", 0);
    QVERIFY(d.visible("BuscaSerie"));
    auto* series = d.control<QComboBox>("BuscaSerie");
    QCOMPARE(series->count(), 2);
    series->setCurrentIndex(1);
    d.pulsaEn("BuscaSerie", Qt::Key_Return);
    QCOMPARE(numeros(g), (QStringList{"11", "16"}));
    QVERIFY(!d.visible("frmBuscaExt"));
    // The date search: a wrong date is refused with the message, a right one searches.
    d.clic("picBuscaExt", 4);
    d.escribe("BuscaFec", "310225");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(cajas.lastPrompt(), QString("¡¡¡ FECHA INCORRECTA !!!"));
    QCOMPARE(numeros(g), (QStringList{"11", "16"}));
    d.escribe("BuscaFec", "120325");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(numeros(g), QStringList{"11"});
    d.clic("picBuscaExt", 4);
    d.escribe("BuscaFec", "100325");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(numeros(g), (QStringList{"7", "12", "13"}));
    // The customer box of the name picture: Enter looks the text up among the customers, and
    // the customer chosen there is searched.
    d.clic("picBuscaExt", 2);
    QVERIFY(d.visible("BuscaClien"));
    d.escribe("BuscaClien", "C2");
    FormDriver::cuandoAbraModal([](FormDriver& m) {
        m.pulsa(Qt::Key_Down);  // the first key only focuses the grid
        m.pulsa(Qt::Key_Return);
    });
    d.pulsa(Qt::Key_Return);
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    QCOMPARE(numeros(g), QStringList{"11"});
    // A sort goes back to the opening filter.
    g->setColumnaActual(g->indiceColumna("CabNum"));
    d.pulsaBoton("Toolbar1", "Orden1");
    QCOMPARE(numeros(g), QStringList{"7"});
    d.cierra();
}

void TestListasDocumentos::localizarDatos() {
    Documentos docs;
    ScriptedMsgBox cajas;
    entrada("PACTPRO", "C", "A");
    FormDriver d = FormDriver::abre("FQryDoc2");
    auto* g = d.control<forms::Rejilla>("TDBGrid1");
    const int cPer = g->indiceColumna("CabPer");
    const int cNum = g->indiceColumna("CabNum");
    const auto marcadas = [&](int columna) {
        QStringList r;
        for (int i = 0; i < g->numeroFilas(); ++i) {
            const QVariant f = g->model()->index(i, columna).data(Qt::FontRole);
            if (f.isValid() && f.value<QFont>().bold()) r << g->valor(i, "CabNum").toString().trimmed();
        }
        return r;
    };
    // A customer not on file empties the box and keeps the focus.
    d.escribe("Cliente1", "NADIE");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente1"), QString());
    QCOMPARE(d.foco(), QString("Cliente1"));
    d.escribe("Cliente1", "c2");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente1"), QString("C2"));
    d.clic("Buscar");
    QCOMPARE(marcadas(cPer), (QStringList{"9", "10", "11"}));
    // A text that is no valid pattern is looked for as it stands: nothing, and no crash.
    d.form()->setTexto("Cliente1", "([");
    d.form()->setTexto("Docum1", "");
    d.clic("Buscar");
    QCOMPARE(marcadas(cPer), QStringList{});
    // A pattern in the number box; the earlier marks go.
    d.form()->setTexto("Cliente1", "");
    d.escribe("Docum1", "1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Docum1"), QString("     1"));
    d.form()->setTexto("Docum1", "1[0-1]");
    d.clic("Buscar");
    QCOMPARE(marcadas(cNum), (QStringList{"10", "11"}));
    QCOMPARE(marcadas(cPer), QStringList{});
    // Esc in a box of the frame closes the list without a choice.
    d.pulsaEn("Docum2", Qt::Key_Escape);
    QVERIFY(!d.abierto());
    QCOMPARE(db::sesion().CodigoElegido, QString());
}

void TestListasDocumentos::listaDelUsuario() {
    Documentos docs;
    ScriptedMsgBox cajas;
    entrada("PALBARAN", "C", "A");
    FormDriver d = FormDriver::abre("FQryAlb");
    auto* g = d.control<forms::Rejilla>("TDBGrid1");
    // Only this user's rows.
    QCOMPARE(numeros(g), (QStringList{"7", "9", "11"}));
    // A negative total in red, the others navy.
    const auto color = [&](int fila) {
        return g->model()->index(fila, g->indiceColumna("CabNum")).data(Qt::ForegroundRole).value<QColor>();
    };
    QCOMPARE(color(1), QColor(255, 0, 0));
    QCOMPARE(color(0), QColor(0, 0, 128));
    // The name search stays inside the user's rows.
    d.clic("picBuscaExt", 2);
    QVERIFY(d.visible("txtBusca"));
    d.escribe("txtBusca", "CLIENTE C1");
    QTRY_COMPARE_WITH_TIMEOUT(numeros(g), QStringList{"7"}, 3000);
    QVERIFY(d.captura(kSalida + "FQryAlb.png"));
    g->setFocus();
    g->setFilaActual(0);
    d.pulsa(Qt::Key_Return);
    QCOMPARE(db::sesion().CodigoElegido, QString("     7"));
    QCOMPARE(db::sesion().PersonaDocumento, QString("C1"));
}

QTEST_MAIN(TestListasDocumentos)
#include "test_listas_documentos.moc"
