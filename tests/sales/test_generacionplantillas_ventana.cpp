// The run tab of the template window used from the keyboard: the series held from its Enter
// (another workstation meets the lock) until the run ends, the run with its incident listing,
// the invoice options enabled only for invoices, the withholding picked from its grid, and
// the window back on its first tab.

#include <QtTest>

#include <QApplication>
#include <QTabWidget>
#include <QTableWidget>

#include "../reports/ReportsFixture.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "reports/VentanasDocumentos.h"
#include "sales/FAlba.h"
#include "sales/FPlanti.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "ProgramaFacturas.h"

namespace {

QString num(int n) { return QString::number(n).rightJustified(6, u' '); }

// Series A (note counter 7); customers 10 and 20; template T1 for both: 2 units of ART1 (stock
// 100) and 5 of ART2 (stock 1, controlled); withholding R15.
struct Plantillas : fixture::DataFolder {
    Plantillas() {
        const auto fila = [this](const char* t, const QVariantMap& v) { fixture::addRow(empresa, t, v); };
        fila("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerAlb", num(7)}, {"SerFac", num(1)},
                        {"SerRec", num(1)}, {"SerIva", "1"}, {"SerRF", "N"}});
        for (const char* c : {"10", "20"})
            fila("Clientes", {{"CliCod", c}, {"CliNom", QString("CLIENTE ") + c}, {"CliIva", "G"},
                              {"CliPais", "N"}, {"CliCriterio", "N"}});
        fila("NomPla", {{"NPlaCod", "T1"}, {"NPlaNom", "MENSUAL"}});
        fila("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
        fila("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}, {"ReteNom", "PROFESIONALES"}});
        for (const auto& [a, stock] : {std::pair{"ART1", 100.0}, std::pair{"ART2", 1.0}}) {
            fila("Articulo", {{"ArtCod", a}, {"ArtNom", a}, {"ArtIva", "21"}});
            fila("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSAct", stock}, {"AlmSer", "N"},
                             {"AlmCon", 1}});
        }
        for (const char* c : {"10", "20"})
            fila("PlanCab", {{"PCCod", "T1"}, {"PCCli", c}, {"PCCon", ""}});
        fila("PlanLin", {{"PLCod", "T1"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "ART1"},
                         {"PLDes", "CUOTA"}, {"PLCan", 2.0}, {"PLPre", 10.0}});
        fila("PlanLin", {{"PLCod", "T1"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "ART2"},
                         {"PLDes", "EXTRA"}, {"PLCan", 5.0}, {"PLPre", 3.0}});
        db::AbreTablas();
    }

    // Whether another workstation could take the series row now.
    bool serieLibre() {
        dao::Database otra = dao::Database::open(QString(db::sesion().RutaBaseEmpresa).replace(u'\\', u'/'), false, false, ";PWD=" + db::sesion().ClaveBaseEmpresa);
        dao::Recordset rs = otra.openTable("Series");
        rs.setIndex("SerCodKey");
        rs.seek(dao::SeekOp::Equal, {"A"});
        try {
            rs.setLockEdits(true);
            rs.edit();
            rs.cancelUpdate();
            return true;
        } catch (const dao::DaoError& e) {
            return e.number() != dao::err::RowLocked;
        }
    }
};

} // namespace

class TestGeneracionVentana : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pruebafacturas::instalaPrograma(); }

    void ejecucionDesdeLaPestana() {
        Plantillas f;
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FPlanti");
        auto* v = static_cast<sales::FPlanti*>(d.form());
        v->muestraPestana(4);
        QCOMPARE(d.texto("Planti1"), QString("T1"));
        QVERIFY(d.form()->marcado("Check7"));
        QVERIFY(!d.control("Check8")->isEnabled());
        d.captura(QString(APP_TEST_OUTPUT_DIR) + "/sales/FPlanti_Generar.png");

        // The series is held from its Enter.
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("SeriePan"), QString("A"));
        QVERIFY(!f.serieLibre());

        // Invoices enable their print option; the model list follows it.
        d.clic("Option2");
        QVERIFY(d.control("Check8")->isEnabled());
        d.clic("Check8");
        QVERIFY(d.control("File1")->isEnabled());
        d.clic("Option1");
        QVERIFY(!d.control("Check8")->isEnabled());
        QVERIFY(!d.form()->marcado("Check8"));

        // A key in the withholdings grid closes it; a click on a row picks the withholding.
        d.clic("TablaRet");
        QVERIFY(d.control("dbgRete")->isVisible());
        d.pulsaEn("dbgRete", Qt::Key_Down);
        QVERIFY(!d.control("dbgRete")->isVisible());
        QVERIFY(d.texto("CabRet").isEmpty());
        d.clic("TablaRet");
        auto* rete = d.control<QTableWidget>("dbgRete");
        QVERIFY(rete && rete->isVisible());
        QCOMPARE(rete->rowCount(), 1);
        emit rete->cellClicked(0, 0);
        QVERIFY(!rete->isVisible());
        QCOMPARE(d.texto("CabRet"), QString("R15"));
        QCOMPARE(d.texto("RetePor"), QString("15,00"));

        // The run, its incident listing, the series released and the first tab again.
        QString listado;
        FormDriver::cuandoAbraModal([&listado](FormDriver& m) {
            listado = static_cast<reports::CRXI*>(m.form())->visor()->document().plainText();
            m.cierra();
        });
        d.clic("cmnOK");
        QVERIFY2(listado.contains("Plantilla: T1 Cliente: 10 Almacen: A1 Articulo: ART2 *** No hay stock en almacen ***"),
                 qPrintable(listado));
        QCOMPARE(listado.count("No hay stock"), 2);
        dao::Recordset q = f.empresa.openRecordset(
            "SELECT CabPer, CabNum, CabTot, CabRet FROM Cabece WHERE CabDef = 'A' ORDER BY CabNum");
        QStringList hechas;
        for (; !q.eof(); q.moveNext()) {
            hechas << q["CabPer"].toString() + "/" + q["CabNum"].toString().trimmed();
            QCOMPARE(q["CabTot"].toDouble(), 20.0);
            QCOMPARE(q["CabRet"].toString(), QString("R15"));
        }
        QCOMPARE(hechas, (QStringList{"10/7", "20/8"}));
        QVERIFY(f.serieLibre());
        QCOMPARE(v->pestana(), 0);
        // The printed incidents are gone from the table.
        dao::Recordset l = f.empresa.openRecordset("SELECT COUNT(*) FROM LisErr WHERE LisCif = 'INCIDENCIA'");
        QCOMPARE(l.value(0).toInt(), 0);
        d.cierra();
    }

    void facturasImpresasAlFinal() {
        Plantillas f;
        ScriptedMsgBox cajas;
        fixture::copyTree(QStringLiteral(APP_SOURCE_DIR "/data/Modelos"), f.datos + "/Modelos");
        FormDriver d = FormDriver::abre("FPlanti");
        static_cast<sales::FPlanti*>(d.form())->muestraPestana(4);
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        d.clic("Option2");
        d.form()->setMarcado("Check7", false);
        d.clic("Check8");
        auto* modelos = d.control<forms::ListaFicheros>("File1");
        QVERIFY(modelos && modelos->count() > 0);
        modelos->setCurrentRow(0);
        QString facturas;
        FormDriver::cuandoAbraModal([&facturas](FormDriver& m) {
            facturas = static_cast<reports::CRXI*>(m.form())->visor()->document().plainText();
            m.cierra();
        });
        d.clic("cmnOK");
        // Both invoices of the run, from the print rows of this user.
        dao::Recordset q = f.empresa.openRecordset("SELECT COUNT(*) FROM CabAux WHERE AuxDef = 'F'");
        QCOMPARE(q.value(0).toInt(), 2);
        QVERIFY2(facturas.contains("CLIENTE 10") && facturas.contains("CLIENTE 20"), qPrintable(facturas));
        d.cierra();
    }

    void salirSueltaLaSerie() {
        Plantillas f;
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FPlanti");
        static_cast<sales::FPlanti*>(d.form())->muestraPestana(4);
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!f.serieLibre());
        d.clic("cmnSalir");
        QVERIFY(f.serieLibre());
        // Closing the window releases it as well.
        static_cast<sales::FPlanti*>(d.form())->muestraPestana(4);
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!f.serieLibre());
        d.cierra();
        QVERIFY(f.serieLibre());
        // A series that does not exist.
        FormDriver e = FormDriver::abre("FPlanti");
        static_cast<sales::FPlanti*>(e.form())->muestraPestana(4);
        e.escribe("SeriePan", "ZZ");
        e.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(), QString("Registro de series ha sido suprimido por otro usuario"));
        e.cierra();
    }
};

QTEST_MAIN(TestGeneracionVentana)
#include "test_generacionplantillas_ventana.moc"
