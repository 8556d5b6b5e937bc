// The serial numbers of the history: the list judged serial by serial (settled, in stock, wrong),
// its document references, the search over the whole history and the marks on the list, the
// sort, the listing panel typed box to box and both reports read back; the ticking window
// behind the supervisor's password under its three processes, the confirmation and the
// operator, and the write-back into the history.

#include <QtTest>

#include <QPointer>

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Render.h"
#include "platform/vb/MsgBox.h"
#include "reports/Informe.h"
#include "shell/AvisosMotor.h"
#include "shell/Utilidades.h"
#include "stock/FEntrada.h"
#include "stock/Matriculas.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

namespace {

const QDate kHoy = QDate::currentDate();

struct Linea {
    const char* tip;
    const char* tmov;
    const char* lin;
    const char* alm;
    const char* ref;
    const char* mat;
    double can;
    const char* per;
    QVariant doc3 = {};
    bool pun = false;
    const char* tlin = "1";
};

// S1 bought once and sold once (settled); S2 bought twice, sold once (in stock) and ordered by a
// customer (an order line counts neither way); S3 bought once and sold twice (wrong); S1 again in
// warehouse B, entered by an internal note (in stock); S4 sold and credited (settled, as every
// posting judges it: the credit counts as an entry). A line without serial and a free line with
// one are not listed.
const QList<Linea> kLineas = {
    {"P", "EP", "APR", "A1", "ART1", "S1", 1, "P1"},
    {"C", "SF", "ALB", "A1", "ART1", "S1", 1, "C1", "    30"},
    {"P", "EP", "APR", "A1", "ART1", "S2", 1, "P1"},
    {"P", "EP", "APR", "A1", "ART1", "S2", 1, "P1"},
    {"C", "SF", "ALB", "A1", "ART1", "S2", 1, "C2"},
    {"P", "EP", "APR", "A1", "ART2", "S3", 1, "P1"},
    {"C", "SF", "ALB", "A1", "ART2", "S3", 1, "C1", {}, true},
    {"C", "SF", "FAC", "A1", "ART2", "S3", 1, "C2"},
    {"I", "EA", "INT", "B", "ART1", "S1", 1, "OPE1"},
    {"C", "SF", "ALB", "A1", "ART2", "S4", 1, "C1"},
    {"C", "SF", "ALB", "A1", "ART2", "S4", -1, "C1"},
    {"C", "SF", "ALB", "A1", "ART1", "", 5, "C1"},
    {"C", "SF", "ALB", "A1", "ART1", "S9", 1, "C1", {}, false, "2"},
    {"C", "PC", "PED", "A1", "ART1", "S2", 1, "C1"},
};

void datos(EmpresaPrueba& e) {
    e.almacen("A1", "CENTRAL");
    e.almacen("B", "TIENDA");
    e.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "UNO"}});
    e.fila("Familias", {{"FamCod", "F2"}, {"FamNom", "DOS"}});
    e.articulo("ART1", "TORNILLO", 1.0, {{"ArtFam", "F1"}}, "A1");
    e.articulo("ART2", "ARANDELA", 1.0, {{"ArtFam", "F2"}}, "A1");
    e.cliente("C1", "CLIENTE UNO");
    e.cliente("C2", "CLIENTE DOS");
    e.proveedor("P1", "PROVEEDOR UNO");
    e.fila("Operario", {{"OpeCod", "OPE1"}, {"OpeNom", "ANA"}});
    int n = 0;
    for (const Linea& l : kLineas) {
        ++n;
        e.fila("Histo", {{"HisTip", l.tip}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisTLin", l.tlin},
                         {"HisTMov", l.tmov}, {"HisLin", l.lin}, {"HisSer", "1"}, {"HisPer", l.per},
                         {"HisDoc1", "    11"}, {"HisDoc2", QString("%1").arg(n, 6)}, {"HisDoc3", l.doc3},
                         {"HisFec", kHoy.addDays(n - 20)}, {"HisFec2", kHoy.addYears(1)}, {"HisAlm", l.alm},
                         {"HisRef", l.ref}, {"HisMat", l.mat}, {"HisCan", l.can}, {"HisPre", 2.0},
                         {"HisPun", l.pun}});
    }
    // Another user's work rows of the same kinds stay as they are.
    for (const char* k : {"QRYMAT", "PUNMAT"})
        e.fila("EtiArt", {{"EtiUsu", "OTRO"}, {"EtiPro", k}, {"EtiAlm", "A1"}, {"EtiRef", "ART1"},
                          {"EtiMat", "S1"}, {"EtiCli", "X"}, {"EtiCanE", 0.0}, {"EtiCanS", 7.0}, {"EtiPun", false}});
}

QStringList consulta(const QString& sql, const QVariantList& v = {}) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, v, dao::RecordsetType::Snapshot);
    QStringList out;
    for (; !r.eof(); r.moveNext()) {
        QStringList fila;
        for (int i = 0; i < r.fieldCount(); ++i) fila << r.value(i).toString();
        out << fila.join('|');
    }
    return out;
}

// The list as "warehouse|article|serial|party|reference|in|out|ticked", in the grid's order.
QStringList filas(forms::Rejilla* g) {
    QStringList r;
    for (int i = 0; i < g->numeroFilas(); ++i) {
        QStringList f;
        for (int c : {3, 4, 5, 6, 7, 8, 9}) f << g->textoCelda(i, c).trimmed();
        f << (g->valor(i, "EtiPun").toInt() != 0 ? "X" : "");
        r << f.join('|');
    }
    return r;
}

QColor fondo(forms::Rejilla* g, int fila, int col = 4) {
    return g->model()->data(g->model()->index(fila, col), Qt::BackgroundRole).value<QColor>();
}

int registrados(const QString& titulo) {
    return consulta("SELECT COUNT(*) FROM LisErr WHERE LisTex = ?", {titulo}).value(0).toInt();
}

QString pdfDe(const reports::PeticionInforme& p, const QString& nombre) {
    const report::Document doc = reports::construyeInforme(p, true);
    const QString fichero = pdftools::outputDir("stock") + u'/' + nombre + ".pdf";
    report::writePdf(doc, fichero);
    return pdftools::text(fichero);
}

}  // namespace

class TestMatriculas : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::instalaAvisosMotor();
        stock::registraFormularios();
        // The operator window as a stand-in that reports the code it was given.
        if (!forms::existeFormulario("FOpe"))
            forms::registraFormulario("FOpe", [] { return new forms::FormBase("FOpe"); });
    }

    void init() {
        FormDriver::olvidaModales();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void historico() {
        EmpresaPrueba e;
        datos(e);
        ScriptedMsgBox cajas;
        db::sesion().ProgramaActivo = "PQRYMAT";
        FormDriver d = FormDriver::abre("FQryMat");
        auto* f = static_cast<stock::FQryMat*>(d.form());
        auto* g = f->lista();
        QVERIFY(g->isVisible());
        // In serial order; S1 of warehouse B is a group of its own; the credit cancels S4.
        const QStringList esperadas = {
            "A1|ART1|S1|P1|APR: 1/     1|1.00|0.00|X",
            "A1|ART1|S1|C1|ALB: 1/     2/    30|0.00|1.00|X",
            "B|ART1|S1|OPE1|INT: 1/     9|1.00|0.00|",
            "A1|ART1|S2|P1|APR: 1/     3|1.00|0.00|",
            "A1|ART1|S2|P1|APR: 1/     4|1.00|0.00|",
            "A1|ART1|S2|C2|ALB: 1/     5|0.00|1.00|",
            "A1|ART1|S2|C1|PED: 1/    14|0.00|0.00|",
            "A1|ART2|S3|ERRONEO|APR: 1/     6|1.00|0.00|",
            "A1|ART2|S3|ERRONEO|ALB: 1/     7|0.00|1.00|X",
            "A1|ART2|S3|ERRONEO|FAC: 1/     8|0.00|1.00|",
            "A1|ART2|S4|C1|ALB: 1/    10|0.00|1.00|X",
            "A1|ART2|S4|C1|ALB: 1/    11|0.00|-1.00|X",
        };
        QStringList vistas = filas(g);
        for (QString& v : vistas) v.replace(',', '.');
        QCOMPARE(vistas, esperadas);
        QCOMPARE(g->filaActual(), g->numeroFilas() - 1);
        // Colours: settled rows as the grid draws them, in stock green, wrong unticked red.
        QVERIFY(!fondo(g, 0).isValid());
        QCOMPARE(fondo(g, 3), QColor(0xC0, 0xFF, 0xC0));
        QCOMPARE(fondo(g, 7), QColor(0xFF, 0x00, 0x00));
        QVERIFY(!fondo(g, 8).isValid());
        // Nothing written to the history; the other user's rows untouched.
        QCOMPARE(consulta("SELECT COUNT(*) FROM Histo WHERE HisPun <> 0"), QStringList{"1"});
        QCOMPARE(consulta("SELECT EtiCli, EtiCanS FROM EtiArt WHERE EtiUsu = 'OTRO' ORDER BY EtiPro"),
                 (QStringList{"X|7", "X|7"}));
        QVERIFY(d.captura(pdftools::outputDir("stock") + "/FQryMat.png"));

        // Sorting by "Entrada" descending, then by the document reference (nothing happens).
        g->setColumnaActual(8);
        d.pulsaBoton("Toolbar1", "Orden2");
        QCOMPARE(g->valor(0, "EtiCanE").toDouble(), 1.0);
        QCOMPARE(g->valor(g->numeroFilas() - 1, "EtiCanE").toDouble(), 0.0);
        const QStringList ordenadas = filas(g);
        g->setColumnaActual(7);
        d.pulsaBoton("Toolbar1", "Orden1");
        QCOMPARE(filas(g), ordenadas);

        // The search over the whole history, typed box to box: serial S1, customer C1.
        d.enfoca("Matricula1");
        d.teclea("S1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Articulo1"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Cliente1"));
        d.teclea("c1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Cliente1"), QString("C1"));
        d.clic("Buscar2");
        QVERIFY(d.visible("VenGafas"));
        QVERIFY(!d.habilitado("Frame1"));
        // Judged over the serial's whole history: the sale of a settled serial is not wrong.
        QCOMPARE(filas(f->busqueda()).size(), 1);
        QVERIFY(filas(f->busqueda()).first().startsWith("A1|ART1|S1|C1|ALB: 1/     2/    30|"));
        QVERIFY(filas(f->busqueda()).first().endsWith("|X"));
        QCOMPARE(consulta("SELECT COUNT(*) FROM EtiArt WHERE EtiUsu = 'VUDEDU' AND EtiPro = 'QRYMA2'"), QStringList{"1"});
        // Printing while the search is shown prints the search.
        d.pulsaBoton("Toolbar1", "Imprimir");
        QVERIFY(d.visible("FrameLis"));
        FormDriver::cuandoAbraModal([](FormDriver& v) { v.form()->descargar(); });
        d.clic("Imprimir");
        QVERIFY(f->peticion().FormulaSeleccion.contains("{EtiArt.EtiPro} = 'QRYMA2'"));
        d.clic("SalirLis");
        f->busqueda()->setFocus();
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!d.visible("VenGafas"));
        QVERIFY(d.habilitado("Frame1"));
        QCOMPARE(d.foco(), QString("Articulo1"));
        QCOMPARE(consulta("SELECT COUNT(*) FROM EtiArt WHERE EtiUsu = 'VUDEDU' AND EtiPro = 'QRYMA2'"), QStringList{"0"});

        // A search with no line found shows nothing; with no box filled nothing happens.
        d.form()->setTexto("Matricula1", "NADA");
        d.form()->setTexto("Cliente1", "");
        d.clic("Buscar2");
        QVERIFY(!d.visible("VenGafas"));

        // "Localizar en esta Pantalla": the customer's cells marked in the list.
        d.form()->setTexto("Matricula1", "");
        d.form()->setTexto("Cliente1", "C2");
        d.clic("Buscar");
        int marcadas = 0;
        for (int i = 0; i < g->numeroFilas(); ++i) marcadas += f->celdaMarcada(i, 6) ? 1 : 0;
        QCOMPARE(marcadas, 1);  // S2's sale; S3's C2 row reads "ERRONEO"
        QVERIFY(!f->celdaMarcada(0, 4));

        // The listing panel typed box to box: warehouse A1 only, family F1 only, settled serials.
        d.pulsaBoton("Toolbar1", "Imprimir");
        QCOMPARE(d.foco(), QString("Almacen1"));
        QCOMPARE(d.texto("MatriculaLis2"), QString(20, 'z'));
        d.teclea("a1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomAlm1"), QString("CENTRAL"));
        d.teclea("A1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);  // Articulo11 as proposed
        d.pulsa(Qt::Key_Return);  // Articulo2
        d.teclea("F1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomFam1"), QString("UNO"));
        d.teclea("NOEXISTE");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Familia2"), QString());
        QCOMPARE(d.foco(), QString("Familia2"));
        d.teclea("F1");
        d.pulsa(Qt::Key_Return);
        d.form()->setMarcado("Option2", true);
        QVERIFY(d.captura(pdftools::outputDir("stock") + "/FQryMat-listado.png"));
        FormDriver::cuandoAbraModal([](FormDriver& v) { v.form()->descargar(); });
        d.clic("Imprimir");
        const QString formula = f->peticion().FormulaSeleccion;
        QVERIFY2(formula.contains("{EtiArt.EtiPro} = 'QRYMAT'") && formula.contains("{EtiArt.EtiAlm} in 'A1' to 'A1'") &&
                     formula.contains("{Articulo.ArtFam} in 'F1' to 'F1'") &&
                     formula.endsWith(" AND {EtiArt.EtiPun} = TRUE"),
                 qPrintable(formula));
        QVERIFY(f->peticion().ArchivoInforme.endsWith("/Reports/LisMat.rpt"));
        const QString texto = pdfDe(f->peticion(), "LisMat");
        QVERIFY2(texto.contains(QRegularExpression("ALB: 1/ +2/ +30")), qPrintable(texto));
        QVERIFY2(!texto.contains("S2") && !texto.contains("S3") && !texto.contains("TIENDA"), qPrintable(texto));
        // In short: one line per serial with its stock, the family range of ART2 only.
        d.form()->setTexto("Familia1", "F2");
        d.form()->setTexto("Familia2", "F2");
        d.form()->setMarcado("Option1", true);
        d.form()->setMarcado("Option5", true);
        FormDriver::cuandoAbraModal([](FormDriver& v) { v.form()->descargar(); });
        d.clic("Imprimir");
        QVERIFY(f->peticion().ArchivoInforme.endsWith("/Reports/LisMatR.rpt"));
        const QString resumen = pdfDe(f->peticion(), "LisMatR");
        QVERIFY2(resumen.contains("S3") && resumen.contains("S4") && !resumen.contains("S1"), qPrintable(resumen));
        QVERIFY2(resumen.contains("-1,00") || resumen.contains("-1.00"), qPrintable(resumen));  // S3: 1 in, 2 out

        // Esc in the panel's boxes hides it; Esc in the search boxes closes the window.
        d.enfoca("Familia1");
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!d.visible("FrameLis"));
        d.enfoca("Cliente1");
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!d.abierto());
    }

    // Opened from a document editor: only the lines of its series and party; no process of its own.
    void desdeUnDocumento() {
        EmpresaPrueba e;
        datos(e);
        db::Sesion& s = db::sesion();
        s.ProgramaActivo = "PCABECE";
        s.TipoDocumento = "C";
        s.PersonaDocumento = "C2";
        s.SerieDocumento = "1";
        FormDriver d = FormDriver::abre("FQryMat");
        auto* f = static_cast<stock::FQryMat*>(d.form());
        QVERIFY(f->desdeDocumento());
        QStringList l = filas(f->lista());
        QCOMPARE(l.size(), 2);
        // S2's sale keeps its customer (the serial still has stock); S3's reads wrong.
        QVERIFY2(l[0].startsWith("A1|ART1|S2|C2|") && l[1].startsWith("A1|ART2|S3|ERRONEO|"), qPrintable(l.join('\n')));
        QVERIFY(d.form()->tituloProceso().isEmpty());
        d.cierra();
        // No serial line for the party: the grid stays hidden, no message.
        ScriptedMsgBox cajas;
        s.PersonaDocumento = "NADIE";
        FormDriver d2 = FormDriver::abre("FQryMat");
        QVERIFY(!static_cast<stock::FQryMat*>(d2.form())->lista()->isVisible());
        QCOMPARE(cajas.lastPrompt(), QString());
        d2.cierra();
    }

    // The ticking window under its three processes, written back after the confirmation.
    void punteo() {
        EmpresaPrueba e;
        datos(e);
        ScriptedMsgBox cajas;
        db::sesion().ProgramaActivo = "PPUNMAT";
        FormDriver d = FormDriver::abre("FPunMat");
        auto* f = static_cast<stock::FPunMat*>(d.form());
        QCOMPARE(d.foco(), QString("SupPass"));
        QVERIFY(!d.habilitado("cmnOK"));
        d.teclea("otra");
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("SupPass"));
        QVERIFY(!d.habilitado("Almacen1"));
        d.teclea(EmpresaPrueba::kClaveSupervisor);
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("Almacen1"));
        QVERIFY(!d.habilitado("SupPass"));

        // Manual, on warehouse A1: ticks from the history, the rule applied, S3's ticked row kept.
        d.teclea("a1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Almacen1"), QString("A1"));
        d.clic("cmnOK");
        auto* g = f->lista();
        QVERIFY(g->isVisible());
        QStringList l = filas(g);
        QCOMPARE(l.size(), 11);
        QVERIFY2(l[0].startsWith("A1|ART1|S1|P1|1/    11|") && l[0].endsWith("|X"), qPrintable(l[0]));
        QVERIFY2(l[1].startsWith("A1|ART1|S1|C1|1/     2/    30|"), qPrintable(l[1]));
        QVERIFY2(l[7].startsWith("A1|ART2|S3|C1|") && l[7].endsWith("|X"), qPrintable(l.join('\n')));
        QVERIFY2(l[6].startsWith("A1|ART2|S3|ERRONEO|") && l[8].startsWith("A1|ART2|S3|ERRONEO|"), qPrintable(l.join('\n')));
        QVERIFY(!fondo(g, 7).isValid());
        QCOMPARE(fondo(g, 6), QColor(0xFF, 0x00, 0x00));
        QCOMPARE(g->model()->data(g->model()->index(6, 4), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        QVERIFY(d.captura(pdftools::outputDir("stock") + "/FPunMat.png"));
        // The first key in the grid is dropped; then a hand tick on S2's first row.
        QCOMPARE(d.foco(), QString("TDBGrid1"));
        d.pulsa(Qt::Key_Down);
        g->setFilaActual(2);
        g->setColumnaActual(13);
        d.pulsa(Qt::Key_Space);
        QVERIFY(g->valor(2, "EtiPun").toInt() != 0);
        // Esc: the confirmation; an answer other than S or N keeps the focus.
        d.pulsa(Qt::Key_Escape);
        QVERIFY(d.visible("Frame2"));
        QCOMPARE(d.foco(), QString("Puntea"));
        d.teclea("x");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Puntea"));
        d.form()->setTexto("Puntea", "");
        d.teclea("s");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Operador"));
        // An empty operator beeps; an unknown one opens the operator window with its code.
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Operador"));
        QString pasado;
        FormDriver::cuandoAbraModal([&pasado](FormDriver& v) {
            pasado = db::sesion().CodigoPasado;
            v.form()->descargar();
        });
        d.teclea("nuevo");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(pasado, QString("NUEVO"));
        QCOMPARE(consulta("SELECT COUNT(*) FROM Histo WHERE HisPun <> 0"), QStringList{"1"});
        d.form()->setTexto("Operador", "");
        d.teclea("ope1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.visible("Frame2"));
        QVERIFY(!g->isVisible());
        QCOMPARE(d.foco(), QString("Almacen1"));
        // Written: S1's and S4's lines of A1, the hand-ticked S2 line, S3's ticked line; B untouched.
        QCOMPARE(consulta("SELECT HisAlm || HisMat || '/' || HisDoc2 FROM Histo WHERE HisPun <> 0 ORDER BY IdHis"),
                 (QStringList{"A1S1/     1", "A1S1/     2", "A1S2/     3", "A1S3/     7", "A1S4/    10", "A1S4/    11"}));

        // Automatic, on article ART1: S2 (in stock) loses the hand tick, S1 stays settled.
        d.form()->setTexto("Almacen1", "");
        d.form()->setTexto("Articulo1", "ART1");
        d.form()->setMarcado("Option3", true);
        d.clic("cmnOK");
        QVERIFY(g->isVisible());
        QVERIFY(!(g->model()->flags(g->model()->index(0, 13)) & Qt::ItemIsUserCheckable));
        QCOMPARE(filas(g).size(), 7);
        d.pulsa(Qt::Key_Down);  // the grid's dropped first key
        d.pulsa(Qt::Key_Escape);
        d.teclea("S");
        d.pulsa(Qt::Key_Return);
        d.teclea("OPE1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(consulta("SELECT HisAlm || HisMat || '/' || HisDoc2 FROM Histo WHERE HisPun <> 0 ORDER BY IdHis"),
                 (QStringList{"A1S1/     1", "A1S1/     2", "A1S3/     7", "A1S4/    10", "A1S4/    11"}));

        // Clearing, on warehouse A1: every serial line of A1 unticked, no other.
        e.base().execute("UPDATE Histo SET HisPun = -1 WHERE HisAlm = 'B'");
        d.form()->setTexto("Articulo1", "");
        d.form()->setTexto("Almacen1", "A1");
        d.form()->setMarcado("Option2", true);
        d.clic("cmnOK");
        QVERIFY(filas(g).filter(QRegularExpression("\\|X$")).isEmpty());
        d.pulsa(Qt::Key_Escape);
        d.teclea("S");
        d.pulsa(Qt::Key_Return);
        d.teclea("OPE1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(consulta("SELECT HisAlm || HisMat FROM Histo WHERE HisPun <> 0 ORDER BY IdHis"), QStringList{"BS1"});

        // "N" closes the window without writing anything.
        d.form()->setMarcado("Option3", true);
        d.clic("cmnOK");
        d.pulsa(Qt::Key_Escape);
        d.teclea("N");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.abierto());
        QCOMPARE(consulta("SELECT HisAlm || HisMat FROM Histo WHERE HisPun <> 0 ORDER BY IdHis"), QStringList{"BS1"});
        QCOMPARE(consulta("SELECT EtiCli, EtiCanS FROM EtiArt WHERE EtiUsu = 'OTRO' ORDER BY EtiPro"),
                 (QStringList{"X|7", "X|7"}));
    }

    // A line deleted between listing and writing is skipped; the rest is written.
    void lineaBorradaAlGrabar() {
        EmpresaPrueba e;
        datos(e);
        db::Sesion& s = db::sesion();
        s.dbEmpresa.execute("DELETE FROM EtiArt WHERE EtiUsu = ?", {s.UsuarioActual});
        QCOMPARE(stock::CargaHistoricoMatriculas("HisMat = ?", {"S1"}, {"PUNMAT", false, false}), 3);
        stock::PunteaGruposMatriculas("PUNMAT", true);
        e.base().execute("DELETE FROM Histo WHERE HisAlm = 'A1' AND HisMat = 'S1' AND HisTip = 'C'");
        QCOMPARE(stock::GrabaPunteos(), 2);
        QCOMPARE(consulta("SELECT HisAlm || HisMat FROM Histo WHERE HisPun <> 0 AND HisMat = 'S1' ORDER BY IdHis"),
                 QStringList{"A1S1"});
    }
};

QTEST_MAIN(TestMatriculas)
#include "test_matriculas.moc"
