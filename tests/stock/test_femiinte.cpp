// The print of internal notes and of their entry labels: one label per unit of every entry
// line times the copies (halves to the even number), transfers labelled at their destination,
// notes without lines passed over, dates compared as dates; the window by keyboard, its models
// and formulas, and both models rendered to PDF and read back.

#include <QtTest>

#include <QListWidget>

#include "db/Sesion.h"
#include "engine/EtiquetasEntrada.h"
#include "platform/forms/Registro.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "shell/AvisosMotor.h"
#include "shell/Utilidades.h"
#include "stock/FEmiInte.h"
#include "stock/FEntrada.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

namespace {

QString num(int n) {
    return QString::number(n).rightJustified(6, u' ');
}

const QDate kHoy = QDate::currentDate();

// Four notes of operator OPE1 in series 01: 1 with a purchase of 2.5 units, 2 without lines,
// 3 with a transfer A -> B of 4 units and a negative entry, 4 dated years before.
void notas(EmpresaPrueba& e) {
    e.serie("I9", "SERIE 01", {{"SerInt", num(5)}, {"SerRF", "N"}});
    e.fila("Operario", {{"OpeCod", "OPE1"}, {"OpeNom", "ANA"}});
    e.fila("Operario", {{"OpeCod", "OPE2"}, {"OpeNom", "LUIS"}});
    e.fila("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "TORNILLO"}});
    e.fila("Almacen", {{"AlmCod", "A"}, {"AlmArt", "ART1"}, {"AlmSer", "N"}, {"AlmPreV", 12.0}});
    e.fila("Almacen", {{"AlmCod", "B"}, {"AlmArt", "ART1"}, {"AlmSer", "N"}, {"AlmPreV", 33.0}});
    struct L { const char* mov; const char* alm; double can; };
    struct N { int n; QDate fecha; QList<L> lineas; };
    const QList<N> lista{{1, kHoy, {{"EV", "A", 2.5}}},
                         {2, kHoy, {}},
                         {3, kHoy, {{"ST", "A", 4}, {"ET", "B", 4}, {"EV", "A", -2}}},
                         {4, QDate(2020, 5, 1), {{"EV", "A", 5}}}};
    for (const N& n : lista) {
        e.fila("Cabece", {{"CabTip", "I"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "I9"},
                          {"CabPer", "OPE1"}, {"CabNum", num(n.n)}, {"CabFec", n.fecha}});
        for (const L& l : n.lineas)
            e.fila("Histo", {{"HisTip", "I"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "INT"},
                             {"HisTLin", "1"}, {"HisTMov", l.mov}, {"HisSer", "I9"},
                             {"HisPer", "OPE1"}, {"HisDoc2", num(n.n)}, {"HisFec", n.fecha},
                             {"HisAlm", l.alm}, {"HisRef", "ART1"}, {"HisCan", l.can},
                             {"HisPre", 7.0}});
    }
}

// Registered processes of the user with this title.
int procesos(const QString& titulo) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
        "SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = ?",
        {db::sesion().UsuarioActual, titulo}, dao::RecordsetType::Snapshot);
    return r.value(0).toInt();
}

QStringList etiquetas(EmpresaPrueba& e) {
    QStringList r;
    dao::Recordset rs = e.base().openRecordset(
        "SELECT EtiAlm, EtiPre, EtiCli FROM EtiArt WHERE EtiPro = 'EMIINT' ORDER BY IdEti");
    for (; !rs.eof(); rs.moveNext())
        r << rs["EtiAlm"].toString() + "=" + QString::number(rs["EtiPre"].toDouble()) + "/" +
                 rs["EtiCli"].toString();
    return r;
}

} // namespace

class TestFEmiInte : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::instalaAvisosMotor();
        stock::registraFormularios();
    }

    void etiquetasDeEntrada() {
        EmpresaPrueba e;
        notas(e);
        ScriptedMsgBox cajas;
        engine::RangoEtiquetas r;
        r.tipo = "I";
        r.serie = "I9";
        r.persona1 = "OPE1";
        r.persona2 = "OPE2";
        r.docum1 = num(1);
        r.docum2 = num(4);
        r.fecha1 = kHoy.addDays(-1);
        r.fecha2 = kHoy;
        // 2.5 units: 2 labels at A's price; the transfer: 4 at B's; the negative entry and the
        // note outside the dates none; the note without lines does not end the walk.
        QCOMPARE(engine::PreparaEtiquetasEntrada(r), 6);
        const QString fecha = kHoy.toString("dd/MM/yy");
        const QString a = "A=12/" + fecha, b = "B=33/" + fecha;
        QCOMPARE(etiquetas(e), (QStringList{a, a, b, b, b, b}));
        // Three copies: 7.5 gives 8, 12 gives 12.
        r.copias = 3;
        QCOMPARE(engine::PreparaEtiquetasEntrada(r), 20);
        QCOMPARE(etiquetas(e).count(a), 8);
        QCOMPARE(cajas.count(), 0);
        // The first note outside the operator range.
        r.persona1 = "A";
        r.persona2 = "B";
        QCOMPARE(engine::PreparaEtiquetasEntrada(r), 0);
        QCOMPARE(cajas.lastPrompt(), QString("No Existen Documentos Pendientes."));
        r.serie = "ZZ";
        QCOMPARE(engine::PreparaEtiquetasEntrada(r), 0);
        QCOMPARE(cajas.lastPrompt(), QString("No existen Documentos en esta Serie."));
    }

    // The window: the series proposes the numbers; the labels need whole copies; both models
    // go to the viewer over the user's rows and render to PDF.
    void ventana() {
        EmpresaPrueba e;
        notas(e);
        ScriptedMsgBox cajas;
        db::sesion().ProgramaActivo = "PEMIINTE";
        FormDriver d = FormDriver::abre("FEmiInte");
        auto* f = static_cast<stock::FEmiInte*>(d.form());
        QCOMPARE(d.foco(), QString("SeriePan"));
        QCOMPARE(d.texto("Operario1"), QString("01"));
        QCOMPARE(d.texto("Operario2"), QString("OPE2"));
        QCOMPARE(d.texto("NumCopias"), QString("1"));
        QCOMPARE(f->modeloElegido(), QString("Normal.Int"));
        d.clic("Imprimir");
        QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla y seleccione el modelo."));
        d.escribe("SeriePan", "I9");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Docum1"), num(1));
        QCOMPARE(d.texto("Docum2"), num(4));
        QCOMPARE(d.texto("Fecha1"), QString("01/05/20"));
        d.escribe("Fecha1", kHoy.toString("dd/MM/yy"));
        QString texto;
        const auto visor = [&texto](FormDriver& m) {
            texto = static_cast<reports::CRXI*>(m.form())->visor()->document().plainText();
            m.cierra();
        };
        FormDriver::cuandoAbraModal(visor);
        d.clic("Imprimir");
        QCOMPARE(f->peticion().FormulaSeleccion, QString("{CabAux.AuxUsu} in 'VUDEDU' to 'VUDEDU'"));
        QVERIFY2(texto.contains(QString::fromUtf8("ALBARÁN INTERNO")), qPrintable(texto));
        QString ruta = pdftools::outputDir("stock") + "/Normal.Int.pdf";
        report::writePdf(reports::construyeInforme(f->peticion(), true), ruta);
        QString pdf = pdftools::text(ruta);
        QVERIFY2(pdf.contains(QString::fromUtf8("ALBARÁN INTERNO")) && pdf.contains("ART1") && pdf.contains("2,50"),
                 qPrintable(pdf));

        d.clic("Option2");
        // The entry-label models ("*.Ear"; the article labels' "*.ear" show too, the folder
        // ignoring case): "Normal.Ear" picked in the list.
        auto* lista = d.control<QListWidget>("File1");
        const auto elegido = lista->findItems("Normal.Ear", Qt::MatchExactly);
        QCOMPARE(elegido.size(), 1);
        // Chosen by the arrow keys, as a user does.
        d.enfoca("File1");
        d.pulsa(Qt::Key_Home);
        for (int i = 0; i < lista->row(elegido.first()); ++i) d.pulsa(Qt::Key_Down);
        QCOMPARE(f->modeloElegido(), QString("Normal.Ear"));
        d.escribe("SeriePan", "I9");
        d.pulsa(Qt::Key_Return);
        d.escribe("Fecha1", kHoy.toString("dd/MM/yy"));
        d.escribe("NumCopias", "");
        d.clic("Imprimir");
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8("Introduzca un número de copias entero."));
        d.escribe("NumCopias", "3");
        FormDriver::cuandoAbraModal(visor);
        d.clic("Imprimir");
        QCOMPARE(f->peticion().FormulaSeleccion,
                 QString("{EtiArt.EtiUsu} in 'VUDEDU' to 'VUDEDU' and {EtiArt.EtiPro} = 'EMIINT'"));
        QCOMPARE(texto.count("TORNILLO"), 20);
        ruta = pdftools::outputDir("stock") + "/Normal.Ear.pdf";
        report::writePdf(reports::construyeInforme(f->peticion(), true), ruta);
        pdf = pdftools::text(ruta);
        QCOMPARE(pdf.count("TORNILLO"), 20);
        QVERIFY(pdf.contains("33,00"));
        QVERIFY(d.captura(pdftools::outputDir("stock") + "/FEmiInte.png"));
        d.cierra();
    }

    // Both windows from their menu entries, each holding its process while open; the print
    // opened by the editor's "Listar" holds its own and leaves the editor's option code after.
    void desdeElMenu() {
        ArranquePrueba a;
        ArranquePrueba::registraShell();
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        QVERIFY(menu->accionMenu("AlmInt")->isEnabled());
        menu->ejecutaEntrada("AlmInt");
        QPointer<forms::FormBase> f = forms::formularioAbierto("FInterno");
        QVERIFY(f);
        QCOMPARE(procesos("ALBARANES INTERNOS"), 1);
        QCOMPARE(db::sesion().ProgramaActivo, QString("PINTERNO"));
        {
            FormDriver d(f, false);
            d.escribe("CabSer", "01");
            d.pulsa(Qt::Key_Return);
            d.teclea("01");
            d.pulsa(Qt::Key_Return);
            d.pulsa(Qt::Key_Return);
            int durante = -1;
            QString programa;
            FormDriver::cuandoAbraModal([&](FormDriver& m) {
                QCOMPARE(m.form()->objectName(), QString("FEmiInte"));
                durante = procesos("EMISION DE ALBARANES INTERNOS");
                programa = db::sesion().ProgramaActivo;
                m.pulsa(Qt::Key_Escape);
            });
            d.pulsaBoton("Toolbar1", "Listar");
            if (durante < 0) qWarning() << "nothing opened:" << cajas.lastPrompt() << d.foco() << d.texto("CabNum");
            QCOMPARE(durante, 1);
            QCOMPARE(programa, QString("PEMIINTE"));
            QCOMPARE(procesos("EMISION DE ALBARANES INTERNOS"), 0);
            QCOMPARE(db::sesion().ProgramaActivo, QString("PINTERNO"));
        }
        f->descargar();
        QTRY_VERIFY(!f || !f->isVisible());
        QCOMPARE(procesos("ALBARANES INTERNOS"), 0);

        menu->ejecutaEntrada("AlmEmiInt");
        QPointer<forms::FormBase> g = forms::formularioAbierto("FEmiInte");
        QVERIFY(g);
        QCOMPARE(procesos("EMISION DE ALBARANES INTERNOS"), 1);
        g->descargar();
        QTRY_VERIFY(!g || !g->isVisible());
        QCOMPARE(procesos("EMISION DE ALBARANES INTERNOS"), 0);
    }
};

QTEST_MAIN(TestFEmiInte)
#include "test_femiinte.moc"
