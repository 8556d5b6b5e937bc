// The printed extract and journal: the selection formula of both windows from their boxes and
// options, the movement list, the opening from the extract and journal windows, and both reports
// rendered to PDF and read back.

#include <QtTest>

#include <QComboBox>
#include <QPointer>

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "shell/AvisosMotor.h"
#include "shell/Utilidades.h"
#include "stock/FEntrada.h"
#include "stock/FLisExt.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

namespace {

// The stored rows, the expected formulas and tomorrow's movement all use this one value, taken
// once at start-up, so they agree with one another.
const QDate kHoy = QDate::currentDate();

// Five movements in warehouse A1, chosen so that each filter finds a different count: four are
// dated today, three of those have a family, two are SF and one is the opening. All carry OPE1,
// the mark counted in the PDF text.
void datos(EmpresaPrueba& e) {
    e.almacen("A1", "CENTRAL");
    e.almacen("B", "TIENDA");
    e.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "UNO"}});
    e.fila("Familias", {{"FamCod", "F2"}, {"FamNom", "DOS"}});
    e.articulo("ART1", "TORNILLO", 1.0, {{"ArtFam", "F1"}}, "A1");
    e.articulo("ART2", "ARANDELA", 1.0, {{"ArtFam", "F2"}}, "A1");
    struct M { const char* tmov; const char* ref; const char* fam; QDate fecha; };
    for (const M& m : QList<M>{{"A ", "ART1", "F1", kHoy}, {"SF", "ART1", "F1", kHoy}, {"EV", "ART2", "F2", kHoy},
                               {"SF", "ART2", "", kHoy}, {"SV", "ART1", "F1", kHoy.addDays(1)}})
        e.fila("Histo", {{"HisTip", "I"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisTLin", "1"}, {"HisTMov", m.tmov},
                         {"HisFec", m.fecha}, {"HisAlm", "A1"}, {"HisRef", m.ref}, {"HisFam", m.fam},
                         {"HisPer", "OPE1"}, {"HisCan", 1.0}, {"HisPre", 2.0}, {"HisImp", 2.0}});
}

// Both listing windows, FLisExt and FLisDia, are handled as this one class. The cast is unchecked,
// so the driver must be holding one of them.
stock::FLisExt* listado(FormDriver& d) { return static_cast<stock::FLisExt*>(d.form()); }

// The action for the modal window is queued before the click, because the click does not return
// until that window is gone. No action left pending proves that a window did open.
void imprime(FormDriver& d) {
    FormDriver::cuandoAbraModal([](FormDriver& v) { v.form()->descargar(); });
    d.clic("Imprimir");
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
}

// Goes through a real file, so the check covers what was rendered and not just the request. Each
// case needs its own name, or its PDF would overwrite another.
QString pdfDe(const reports::PeticionInforme& p, const QString& nombre) {
    const report::Document doc = reports::construyeInforme(p, true);
    const QString fichero = pdftools::outputDir("stock") + u'/' + nombre + ".pdf";
    report::writePdf(doc, fichero);
    return pdftools::text(fichero);
}

}  // namespace

class TestFLisExt : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::instalaAvisosMotor();
        stock::registraFormularios();
    }

    void listaDeMovimientos() {
        const QStringList l = stock::tiposListadoMovimientos();
        // formulas_data picks entries by position, 0 for the opening and 13 for SF, so a change in
        // the length or order of this list affects those cases too.
        QCOMPARE(l.size(), 21);
        QCOMPARE(l.first().left(2), QString("A "));
        // Entries hold a code followed by its text, so contains() would only catch a bare "RA";
        // the prefix test catches the code with any text.
        QVERIFY(!l.contains("RA", Qt::CaseSensitive) && std::none_of(l.begin(), l.end(), [](const QString& s) {
            return s.startsWith("RA");
        }));
        // Two entries share the code ST and differ only in their text, so a code alone does not
        // identify an entry.
        QCOMPARE(l.count("ST| Salida traspaso") + l.count("ST|Salida por Traspaso"), 2);
    }

    void formulas_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<int>("tipo");  // -2 all codes, -1 one code with no entry chosen, else the entry
        QTest::addColumn<QString>("seleccion");
        QTest::addColumn<int>("filas");
        const QString f = "cdate('" + kHoy.toString("dd/MM/yy") + "')";
        const QString fechas = " and {Histo.HisFec} in " + f + " to " + f;
        // datos() does not create '01', 'ART001', 'SERV01' or 'GEN'; these limits depend on the
        // codes EmpresaPrueba starts with, and adding a code there can change this text.
        const QString ext = "{Histo.HisAlm} in '01' to 'B' and {Histo.HisRef} in 'ART001' to 'SERV01' and "
                            "{Histo.HisFam} in 'F1' to 'GEN' and {Histo.HisMat} in '' to 'zzzzzzzzzzzzzzzzzzzz'" + fechas;
        const QString dia = "{Histo.HisAlm} in '01' to 'B'" + fechas;
        // Every range starts first to last code of the company (the families too), which leaves
        // out the row without a family; tomorrow's row is out.
        QTest::newRow("extracto, todos") << "FLisExt" << -2 << ext << 3;
        QTest::newRow("extracto, apertura") << "FLisExt" << 0 << ext + " and {Histo.HisTMov} = 'A '" << 1;
        // With the option on and no entry chosen, the filter compares with an empty code and finds
        // nothing; it does not fall back to all movements.
        QTest::newRow("extracto, sin entrada") << "FLisExt" << -1 << ext + " and {Histo.HisTMov} = ''" << 0;
        QTest::newRow("diario, todos") << "FLisDia" << -2 << dia << 4;
        // The journal has no family range, so the SF row without a family counts here: two rows,
        // where the extract would find one.
        QTest::newRow("diario, salidas por facturación") << "FLisDia" << 13 << dia + " and {Histo.HisTMov} = 'SF'" << 2;
    }

    void formulas() {
        QFETCH(QString, ventana);
        QFETCH(int, tipo);
        QFETCH(QString, seleccion);
        QFETCH(int, filas);
        EmpresaPrueba e;
        datos(e);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre(ventana);
        QVERIFY(!d.habilitado("cbTipMov"));
        if (tipo > -2) {
            d.clic("Option2");
            QVERIFY(d.habilitado("cbTipMov"));
            if (tipo >= 0) d.control<QComboBox>("cbTipMov")->setCurrentIndex(tipo);
        }
        imprime(d);
        const reports::PeticionInforme& p = listado(d)->peticion();
        QCOMPARE(p.FormulaSeleccion, seleccion);
        QCOMPARE(QFileInfo(p.ArchivoInforme).fileName(), ventana == "FLisExt" ? QString("LisExt.rpt") : QString("LisDia.rpt"));
        // Adding 2 keeps the suffix from being negative: -2 gives FLisExt0 and 13 gives FLisDia15.
        const QString texto = pdfDe(p, ventana + QString::number(tipo + 2));
        // Each printed movement shows its operator once, so the occurrences of OPE1 are the number
        // of rows.
        QVERIFY2(texto.count("OPE1") == filas, qPrintable(texto));
        d.cierra();
    }

    // "Listado" of the extract and journal windows opens its listing modally.
    void desdeLasVentanas() {
        EmpresaPrueba e;
        datos(e);
        ScriptedMsgBox cajas;
        for (const char* par : {"FExtrac:FLisExt", "FDiario:FLisDia"}) {
            const QStringList p = QString(par).split(':');
            FormDriver d = FormDriver::abre(p[0]);
            QString abierto;
            FormDriver::cuandoAbraModal([&](FormDriver& m) {
                // The name is copied out because the window is closed before the comparison below.
                // If nothing opens, it stays empty and the comparison fails.
                abierto = m.form()->objectName();
                QVERIFY(m.captura(pdftools::outputDir("stock") + "/" + abierto + ".png"));
                m.pulsa(Qt::Key_Escape);
            });
            d.pulsaBoton("Toolbar1", "Listado");
            QCOMPARE(abierto, p[1]);
            QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
            d.cierra();
        }
    }
};

QTEST_MAIN(TestFLisExt)
#include "test_flisext.moc"
