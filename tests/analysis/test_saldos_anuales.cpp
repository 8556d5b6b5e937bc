// The yearly balances: their comparison between two periods (work rows checked against sums
// made here from the fixture's figures), their deletion by years, and the windows of this
// family opened from the menu and from the customer card.

#include "support/ArranquePrueba.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "analysis/Analisis.h"
#include "analysis/FQryFacAnu.h"
#include "analysis/SaldosAnuales.h"
#include "db/Sesion.h"
#include "masters/FClien.h"
#include "platform/db/Dao.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QtTest>

using namespace analysis;

namespace {

// Each record becomes one string, its fields joined with "|", so that a whole result can be
// compared with a QStringList in one QCOMPARE: ZK1 with 15, 7 and 8 reads "COMPAR|ZK1|15|7|8". A
// query that finds nothing gives an empty list, and value(0) on that gives an empty string.
QStringList filas(const QString& sql, const QVariantList& v = {}) {
    QStringList out;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, v, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList f;
        for (int i = 0; i < rs.fieldCount(); ++i)
            f << rs.value(i).toString();
        out << f.join(u'|');
    }
    return out;
}

// Adds one row, setting just the columns named in the map; the others are left as addNew leaves
// them. The row is stored by update(), so that call has to come after the last setValue.
void fila(const QString& tabla, const QVariantMap& m) {
    dao::Recordset rs = db::sesion().dbEmpresa.openTable(tabla);
    rs.addNew();
    for (auto it = m.begin(); it != m.end(); ++it)
        rs.setValue(it.key(), it.value());
    rs.update();
}

// Fills the twelve monthly columns of a block, named by the block plus 1 to 12, and puts 0 where
// the list is shorter. The map comes in and goes out by value, so calls can be nested to build a
// row with several blocks: {10, 5, 0, 7} on "CliVen" gives CliVen1 = 10, CliVen4 = 7 and CliVen5
// to CliVen12 = 0.
QVariantMap meses(const QString& bloque, const QList<double>& valores, QVariantMap m = {}) {
    for (int i = 0; i < 12; ++i)
        m.insert(bloque + QString::number(i + 1), valores.value(i, 0.0));
    return m;
}

// The figures: customers ZK1 (sales in both quarters), ZK2 (none), ZK3 (May only), ZK4 (second
// quarter only, no 2023 row); 2023 rows for ZK1 and ZK2; an agent with 2022 commissions; stock
// and service rows.
void figuras(EmpresaPrueba& emp) {
    // The years offered by the comparison window follow from this one, so it is set before the
    // window opens: index 1 is then 2023 and index 5 is 2019.
    db::sesion().EjercicioActual = "2024";
    // Months 1 to 3 give sales of 10 + 5 + 0 = 15 and costs of 1 + 1 + 1 = 3; month 4 alone gives
    // 7 and 2. Sales and costs differ on purpose in the totals, so reading the wrong block shows
    // up.
    emp.cliente("ZK1", "UNO", meses("CliCos", {1, 1, 1, 2}, meses("CliVen", {10, 5, 0, 7})));
    emp.cliente("ZK2", "DOS");
    emp.cliente("ZK3", "TRES", meses("CliVen", {0, 0, 0, 0, 9}));
    emp.cliente("ZK4", "CUATRO", meses("CliVen", {0, 0, 0, 0, 3, 4}));
    // The 2023 sales of ZK1 come to 100 + 20 + 3 = 123, far from the 15 of the current year, so a
    // mix-up of years can't pass.
    fila("SalAnu",
         meses("SalVen", {100, 20, 3}, {{"SalAno", "2023"}, {"SalPre", "C"}, {"SalCod", "ZK1"}}));
    fila("SalAnu", meses("SalVen", {1}, {{"SalAno", "2023"}, {"SalPre", "C"}, {"SalCod", "ZK2"}}));
    // Current commissions of 1 a month: the second period of the agents' case, months 1 to 3, adds
    // up to 3.
    fila("Agentes", meses("AgeCom", {1, 1, 1}, {{"AgeCod", "ZAG"}, {"AgeNom", "AGENTE Z"}}));
    // The inner block, SalUE, holds 50s as a decoy. The agents' case expects 4 + 6 = 10 from
    // SalIE, so a total read from the wrong block would give 100.
    fila("SalAnuRef",
         meses(
             "SalIE", {4, 6},
             meses(
                 "SalUE", {50, 50},
                 {{"SalRAno", "2022"}, {"SalRPre", "G"}, {"SalRAlm", "ZAG"}, {"SalRArt", "ZAG"}})));
    fila("NomAlm", {{"NAlmCod", "Z1"}, {"NAlmNom", "ALMACEN Z"}});
    fila("Articulo", {{"ArtCod", "SRV1"}, {"ArtNom", "SERVICIO"}});
    fila("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "ARTICULO"}});
    // The service row: months 1 to 3 add up to 6 and month 4 is 5, which gives the 6|5|1 of the
    // services case.
    fila("Almacen",
         meses("AlmPE", {2, 2, 2, 5}, {{"AlmCod", "Z1"}, {"AlmArt", "SRV1"}, {"AlmSer", "S"}}));
    // Same warehouse and same block as the row above, with AlmSer "N" instead of "S". That mark is
    // what must separate the two rows in the services and purchases cases.
    fila("Almacen", meses("AlmPE", {8}, {{"AlmCod", "Z1"}, {"AlmArt", "ART1"}, {"AlmSer", "N"}}));
    // Rows of other kinds and users: never touched.
    fila("EtiArt", {{"EtiUsu", db::sesion().UsuarioActual},
                    {"EtiPro", "CEROCL"},
                    {"EtiAlm", "X"},
                    {"EtiRef", "X"},
                    {"EtiCli", "X"}});
    fila("EtiArt", {{"EtiUsu", "OTRO"},
                    {"EtiPro", "COMPAR"},
                    {"EtiAlm", "X"},
                    {"EtiRef", "X"},
                    {"EtiCli", "X"}});
}

// Reads back the comparison rows of the current user: group, code, first total, second total and
// difference. The list of codes keeps out anything else the company may hold, and the ORDER BY
// fixes the order that the expected lists rely on. A code added to the fixture must be added here
// too, or its rows go unseen.
QStringList compar() {
    return filas(
        "SELECT EtiAlm, EtiRef, EtiCanE, EtiCanS, EtiPre FROM EtiArt WHERE EtiUsu = ? AND EtiPro = "
        "'COMPAR' "
        "AND EtiRef IN ('ZK1', 'ZK2', 'ZK3', 'ZK4', 'ZAG', 'SRV1', 'ART1') ORDER BY EtiAlm, EtiRef",
        {db::sesion().UsuarioActual});
}

} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared, calling comparativo
// once for each row of comparativo_data. Each test makes its own company or its own start-up as a
// local object, so the figures of one don't reach the next.
class TestSaldosAnuales : public QObject {
    Q_OBJECT

private slots:
    // The windows are opened further down by name, through FormDriver, the menu or the customer
    // card, so the modules register their forms once before the first test.
    void initTestCase() {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        masters::registraFormularios();
        analysis::registraFormularios();
    }

    // One row is one run of the comparison. The tab number also serves as index into the option
    // names in comparativo, and the four months are the start and end of the first period followed
    // by those of the second.
    void comparativo_data() {
        QTest::addColumn<int>("pestana");
        QTest::addColumn<bool>("segunda");   // the tab's second option
        QTest::addColumn<int>("ejercicio1"); // index in cbEje1: 0 Actual, 1 = 2023 ...
        QTest::addColumn<QString>("meses");  // "1,3,4,6"
        QTest::addColumn<bool>("cero");
        QTest::addColumn<QStringList>("esperado");
        // Figures summed by hand from the fixture: first total | second total | difference.
        QTest::newRow("defecto") << 0 << false << 0 << "1,3,4,6" << false
                                 << QStringList{"COMPAR|ZK1|15|7|8", "COMPAR|ZK3|0|9|-9",
                                                "COMPAR|ZK4|0|7|-7"};
        // With the second option the totals come from CliCos: 3 against 2. ZK3 and ZK4 have sales
        // but no costs, so both their totals are 0 and they drop out.
        QTest::newRow("coste") << 0 << true << 0 << "1,3,4,6" << false
                               << QStringList{"COMPAR|ZK1|3|2|1"};
        // With the box ticked, customers with 0 in both periods are listed as well, so ZK2 appears
        // as 0|0|0.
        QTest::newRow("acumcero") << 0 << false << 0 << "1,3,4,6" << true
                                  << QStringList{"COMPAR|ZK1|15|7|8", "COMPAR|ZK2|0|0|0",
                                                 "COMPAR|ZK3|0|9|-9", "COMPAR|ZK4|0|7|-7"};
        // 2023: ZK1's row, ZK2's row, ZK4 without one (0).
        QTest::newRow("año pasado") << 0 << false << 1 << "1,3,4,6" << false
                                    << QStringList{"COMPAR|ZK1|123|7|116", "COMPAR|ZK2|1|0|1",
                                                   "COMPAR|ZK3|0|9|-9", "COMPAR|ZK4|0|7|-7"};
        // Start and end in the same month make a period of one month: May against June gives 9|0
        // for ZK3 and 3|4 for ZK4. ZK1 has nothing in either month and is left out.
        QTest::newRow("un mes") << 0 << false << 0 << "5,5,6,6" << false
                                << QStringList{"COMPAR|ZK3|9|0|9", "COMPAR|ZK4|3|4|-1"};
        // Agents' commissions of 2022 (index 2): SalIE of the agent's row.
        QTest::newRow("agentes") << 6 << true << 2 << "1,2,1,3" << false
                                 << QStringList{"ZAG|ZAG|10|3|7"};
        // Services: the "S" stock rows only.
        QTest::newRow("servicios")
            << 3 << false << 0 << "1,3,4,4" << false << QStringList{"Z1|SRV1|6|5|1"};
        // January against February. SRV1 has 2 in both months and would give 2|2|0, so its absence
        // shows that service rows stay out of this tab.
        QTest::newRow("almacén compras")
            << 2 << true << 0 << "1,1,2,2" << false << QStringList{"Z1|ART1|8|0|8"};
    }
    // Drives the window as a user would: tab, option, year, months, title and print. It then
    // checks the work rows in EtiArt and the report request built from them, not the printed
    // pages.
    void comparativo() {
        QFETCH(int, pestana);
        QFETCH(bool, segunda);
        QFETCH(int, ejercicio1);
        QFETCH(QString, meses);
        QFETCH(bool, cero);
        QFETCH(QStringList, esperado);
        // The company and its figures have to exist before fCompar opens, because the list of
        // years is checked as soon as the window is there.
        EmpresaPrueba emp;
        figuras(emp);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("fCompar");
        auto* w = static_cast<fCompar*>(d.form());
        QCOMPARE(d.texto("Mes1"), QStringLiteral("1"));
        QCOMPARE(d.texto("Mes4"), QStringLiteral("6"));
        auto* eje = d.control<QComboBox>("cbEje1");
        // Six entries: the current year and the five before it. From index 1 on, the entry is 2024
        // minus the index.
        QCOMPARE(eje->count(), 6);
        QCOMPARE(eje->itemText(0), QStringLiteral("Actual"));
        QCOMPARE(eje->itemText(1), QStringLiteral("2023"));
        QCOMPARE(eje->itemText(5), QStringLiteral("2019"));
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(pestana);
        // The second option of each tab, by tab number. Tabs 1 and 3 have no name here, so a data
        // row for them must leave "segunda" false.
        static const char* const opciones[] = {"optCliC", "",        "optAlmC", "",
                                               "optZonC", "optFamC", "optAgeC"};
        if (segunda) d.clic(opciones[pestana]);
        eje->setCurrentIndex(ejercicio1);
        // The loop below reads four parts without checking how many there are, so each data row
        // has to give exactly four months.
        const QStringList m = meses.split(',');
        for (int i = 0; i < 4; ++i)
            d.escribe(QString("Mes%1").arg(i + 1), m[i]);
        if (cero) d.clic("AcumCero");
        d.escribe("Titulo3", "COMPARATIVO");
        d.clic("cmnImp");
        QCOMPARE(cajas.count(), 0);
        QCOMPARE(compar(), esperado);
        // The window must accept input after the run, since the test goes on to change its tab.
        QVERIFY(d.form()->isEnabled());
        // Tabs 2 and 3 print with LisCompar2.rpt and the rest of the tabs tested with
        // LisCompar.rpt.
        QCOMPARE(w->peticion().ArchivoInforme.endsWith(
                     pestana == 2 || pestana == 3 ? "LisCompar2.rpt" : "LisCompar.rpt"),
                 true);
        // The title typed into Titulo3 has to arrive as the second report parameter.
        QCOMPARE(w->peticion().Parametros[1], QStringLiteral("COMPARATIVO"));
        // Other kinds and users kept.
        QCOMPARE(filas("SELECT COUNT(*) FROM EtiArt WHERE EtiPro = 'CEROCL' OR EtiUsu = 'OTRO'"),
                 QStringList{"2"});
        // The picture is taken for one data row only; otherwise each row would write over the same
        // file.
        if (QTest::currentDataTag() == QLatin1String("defecto"))
            d.captura(pdftools::outputDir("analysis") + "/fCompar.png");
        // Changing the tab drops the list.
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(pestana == 0 ? 1 : 0);
        // QTabWidget reports a change only when the index really differs, so the line above goes
        // to tab 1 from tab 0 and to tab 0 from any other.
        QVERIFY(compar().isEmpty());
        // Printing can leave report viewers open as top-level windows; they are closed here so
        // that none is carried into the next data row.
        for (QWidget* v : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<reports::CRXI*>(v)) c->close();
        d.cierra();
        QCoreApplication::processEvents();
        QVERIFY(!forms::formularioAbierto("fCompar"));
    }

    // Wrong months: the message, nothing written; the month boxes refuse a month out of order.
    void mesesErroneos() {
        EmpresaPrueba emp;
        figuras(emp);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("fCompar");
        d.escribe("Mes1", "5");
        d.pulsa(Qt::Key_Return);
        d.escribe("Mes2", "3");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Mes2"), QString());
        QCOMPARE(d.foco(), QStringLiteral("Mes2"));
        // Setting the text through the form goes round the check made on Enter, so 5 to 3 reaches
        // the print button and the button's own check is put to the test.
        d.form()->setTexto("Mes2", "3");
        d.clic("cmnImp");
        QCOMPARE(cajas.lastPrompt(),
                 QStringLiteral("Los valores introducidos en los meses son erróneos."));
        QCOMPARE(cajas.beeps(), 1);
        QVERIFY(compar().isEmpty());
        d.cierra();
    }

    // The deletion by years: asked twice (No by default), both tables in one go, the rest kept.
    void borrado() {
        EmpresaPrueba emp;
        db::Sesion& s = db::sesion();
        s.EjercicioActual = "2024";
        // Seven years with two rows in SalAnu and one in SalAnuRef make 14 + 7 = 21 rows. The
        // years 2018 and 2024 lie just outside the default range and must survive.
        for (int ano = 2018; ano <= 2024; ++ano) {
            fila("SalAnu", {{"SalAno", QString::number(ano)}, {"SalPre", "C"}, {"SalCod", "K"}});
            fila("SalAnu", {{"SalAno", QString::number(ano)}, {"SalPre", "Z"}, {"SalCod", "K"}});
            fila("SalAnuRef", {{"SalRAno", QString::number(ano)},
                               {"SalRPre", "A"},
                               {"SalRAlm", "1"},
                               {"SalRArt", "K"}});
        }
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("fBorAnu");
        QCOMPARE(d.texto("Ano1"), QStringLiteral("2019"));
        QCOMPARE(d.texto("Ano2"), QStringLiteral("2023"));
        d.captura(pdftools::outputDir("analysis") + "/fBorAnu.png");
        // Adds up both tables, so a deletion that touched just one of them would still change the
        // figure.
        const auto todos = [] {
            return filas("SELECT COUNT(*) FROM SalAnu").value(0).toInt() +
                   filas("SELECT COUNT(*) FROM SalAnuRef").value(0).toInt();
        };
        // No at either question: nothing goes. The default answer is No.
        for (const QList<int>& respuestas :
             {QList<int>{vb::vbNo}, QList<int>{vb::vbYes, vb::vbNo}, QList<int>{}}) {
            // Answers and recorded calls are emptied on each round. The rounds are No to the first
            // question, Yes and then No, and no answer given, which leaves the box to its default.
            cajas.clear();
            for (int r : respuestas)
                cajas.answer(r);
            d.clic("cmnBorrar");
            QCOMPARE(todos(), 21);
        }
        QVERIFY(cajas.calls().last().prompt.contains("2019 a 2023"));
        // An empty or short year is refused.
        cajas.clear();
        d.escribe("Ano1", "");
        d.clic("cmnBorrar");
        QCOMPARE(cajas.lastPrompt(), QStringLiteral("Los años deben tener cuatro cifras."));
        QCOMPARE(todos(), 21);
        // The valid year goes back in before the real deletion, because the check just tested
        // would refuse the empty box.
        d.escribe("Ano1", "2019");
        // Two Yes: 2019 to 2023 gone in both tables.
        cajas.clear();
        cajas.answer(vb::vbYes).answer(vb::vbYes);
        d.clic("cmnBorrar");
        // Five years, 2019 to 2023: 5 x 2 = 10 rows in the first table and 5 x 1 = 5 in the
        // second.
        QCOMPARE(cajas.lastPrompt(), QStringLiteral("Se han borrado 10 registros de Saldos Anuales "
                                                    "y 5 de Saldos Anuales por Referencia."));
        // Two rows are left for each remaining year, hence the GROUP BY; the second table has one
        // row a year and needs none.
        QCOMPARE(filas("SELECT SalAno FROM SalAnu GROUP BY SalAno ORDER BY SalAno"),
                 (QStringList{"2018", "2024"}));
        QCOMPARE(filas("SELECT SalRAno FROM SalAnuRef ORDER BY SalRAno"),
                 (QStringList{"2018", "2024"}));
        QCOMPARE(d.foco(), QStringLiteral("cmnSalir"));
        d.cierra();
    }

    // The yearly-balance listing of agents: its code boxes as wide as the agent code.
    void listadoSaldosAgentes() {
        EmpresaPrueba emp;
        ScriptedMsgBox cajas;
        // The window takes its kind of listing from this session value while it opens. The value
        // is cleared straight afterwards, because the session is shared and a later window could
        // pick it up.
        db::sesion().OpcionExportar = "Agente";
        FormDriver d = FormDriver::abre("FLisSalAnu");
        db::sesion().OpcionExportar.clear();
        QCOMPARE(d.control<QLineEdit>("Key1")->maxLength(), 6);
        QCOMPARE(d.control<QLineEdit>("Key2")->maxLength(), 6);
        d.cierra();
    }

    // From the menu: the listing window and the comparison hold their process while open;
    // the deletion (modal) ends only its own; the customer card opens the customer's window.
    void desdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        // Counts the rows that the process with this title has in LisErr: one while its window is
        // open and none after it closes.
        const auto registrados = [](const char* titulo) {
            return filas("SELECT COUNT(*) FROM LisErr WHERE LisTex = ?", {QString(titulo)})
                .value(0)
                .toInt();
        };
        for (const char* e : {"LisFacAnu", "LisSelSalAnu", "UtlVarBorSal"})
            QVERIFY2(menu->accionMenu(e)->isEnabled(), e);
        menu->ejecutaEntrada("LisFacAnu");
        QPointer<forms::FormBase> listado = forms::formularioAbierto("FQryFacAnu2");
        QVERIFY(listado);
        QCOMPARE(registrados("LISTADO DE FACTURAS ANUALES"), 1);
        menu->ejecutaEntrada("LisSelSalAnu");
        QPointer<forms::FormBase> comp = forms::formularioAbierto("fCompar");
        QVERIFY(comp);
        QCOMPARE(registrados("LISTADOS SELECTIVOS"), 1);
        {
            // The driver is attached to a window that is already open, and its block ends before
            // the events are processed and the row is counted again.
            FormDriver c(comp, false);
            c.pulsa(Qt::Key_Escape);
        }
        QCoreApplication::processEvents();
        QCOMPARE(registrados("LISTADOS SELECTIVOS"), 0);

        bool abierto = false;
        int durante = 0;
        // The callback has to be in place before the menu entry runs: the window is modal, so
        // ejecutaEntrada doesn't return until the callback has closed it with cmnSalir. The two
        // variables carry out what was seen meanwhile.
        FormDriver::cuandoAbraModal([&](FormDriver& b) {
            abierto = b.form()->nombre() == "fBorAnu";
            durante = registrados("BORRADO DE SALDOS ANUALES");
            QCOMPARE(db::sesion().ProgramaActivo, QStringLiteral("PBORANU"));
            b.clic("cmnSalir");
        });
        menu->ejecutaEntrada("UtlVarBorSal");
        QVERIFY(abierto);
        QVERIFY(durante >= 1); // its row (and the exclusive marker)
        QCOMPARE(registrados("BORRADO DE SALDOS ANUALES"), 0);
        QCOMPARE(registrados("LISTADO DE FACTURAS ANUALES"), 1);
        QVERIFY(db::sesion().ProgramaActivo.isEmpty());
        {
            FormDriver l(listado, false);
            l.pulsaBoton("Toolbar1", 6);
        }
        QCoreApplication::processEvents();
        QCOMPARE(registrados("LISTADO DE FACTURAS ANUALES"), 0);

        // The customer card's button.
        FormDriver f = FormDriver::abre("FClien");
        // The lowest customer code is used, so the test doesn't depend on a fixed code in the
        // company's data.
        f.escribe("CliCod", filas("SELECT MIN(CliCod) FROM Clientes").value(0));
        f.pulsa(Qt::Key_Return);
        // The address is put straight into the card's box, so finding it in Correo shows that the
        // new window received it from the card.
        f.form()->setTexto("CliEMail", "cliente@correo.es");
        f.clic("FacturasAnuales");
        QPointer<forms::FormBase> cli = forms::formularioAbierto("FQryFacAnu");
        QVERIFY(cli);
        QCOMPARE(static_cast<ConsultaFacturasAnuales*>(cli.data())->persona(),
                 filas("SELECT MIN(CliCod) FROM Clientes").value(0));
        QCOMPARE(cli->texto("Correo"), QStringLiteral("cliente@correo.es"));
        // The customer's window was opened from the card, and the active program is still the
        // card's.
        QCOMPARE(db::sesion().ProgramaActivo, QStringLiteral("PCLIEN"));
        cli->descargar();
        f.cierra();
        // The answer is queued before the menu is closed, so a question asked on closing finds its
        // Yes ready.
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestSaldosAnuales)
#include "test_saldos_anuales.moc"
