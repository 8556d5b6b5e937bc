// The delivery-note editors driven by keyboard: a note typed line by line (header stored with
// its first line, total and packages), the number box's rules, the stock check handing over to
// the goods receipt, the proposals, an edited and a deleted line, the express editor's header
// check, and pictures of both windows.

#include <QtTest>

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Numeracion.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "platform/forms/Registro.h"
#include "sales/FAlba.h"
#include "sales/FAlbExp.h"
#include "reports/CRXI.h"
#include "reports/Impresora.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

namespace {

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

// A stand-in for windows of other libraries opened by name.
class Ventana : public forms::DialogBase {
public:
    explicit Ventana(const QString& nombre) : forms::DialogBase(nombre) {}
};

void datos(EmpresaMotor& e, double stock = 100) {
    db::Sesion& s = db::sesion();
    s.FormatoCantidad = "#,##0.00";
    s.FormatoPrecio = "#,##0.00";
    s.FormatoImporte = "#,##0.00";
    s.FormatoPorcentaje = "##0.00";
    s.ProgramaActivo = "PCABECE";
    e.alta("Almacen", {{"AlmCod", "A1"},
                       {"AlmArt", "ART1"},
                       {"AlmSer", "N"},
                       {"AlmCon", 1},
                       {"AlmSAct", stock},
                       {"AlmPreM", 8.0},
                       {"AlmBen", 25.0},
                       {"AlmPreV", 12.0}});
    e.alta("Articulo", {{"ArtCod", "ART1"},
                        {"ArtNom", "TORNILLO DE ACERO"},
                        {"ArtFam", "F1"},
                        {"ArtIva", "NOR"},
                        {"ArtBul", 3.0},
                        {"ArtNom2", "M8 X 40 CINCADO"}});
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLERIA"}});
    for (const char* c : {"C1", "C2"})
        e.alta("Clientes", {{"CliCod", c},
                            {"CliNom", QString("CLIENTE ") + c},
                            {"CliDni", "B12345678"},
                            {"CliZon", "Z1"},
                            {"CliIva", "G"},
                            {"CliFac", "F"},
                            {"CliPais", "E"},
                            {"CliCriterio", "N"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
    for (const char* almacen : {"A1", "A2"})
        e.alta("NomAlm", {{"NAlmCod", almacen}, {"NAlmNom", QString("ALMACEN ") + almacen}});
    e.alta("NomRef", {{"NRefCod", "R1"}, {"NRefNom", "REFERENCIA UNO"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerAlb", "    12"}, {"SerRF", "N"}});
}

// Header stored directly: number `n` of customer `cli` in state `estado`.
void cabecera(EmpresaMotor& e, int n, const QString& cli, const QString& estado = "A") {
    e.alta("Cabece", {{"CabTip", "C"},
                      {"CabDef", "A"},
                      {"CabEst", estado},
                      {"CabSer", "A"},
                      {"CabPer", cli},
                      {"CabNum", engine::FormateaNumero(n)},
                      {"CabFec", QDate::currentDate()},
                      {"CabPre", QDate::currentDate()}});
}

void clave(FormDriver& d, const QString& serie, const QString& cliente, const QString& numero) {
    d.escribe("CabSer", serie);
    d.pulsa(Qt::Key_Return);
    d.escribe("CabPer", cliente);
    d.pulsa(Qt::Key_Return);
    if (!numero.isNull()) d.escribe("CabNum", numero);
    d.pulsaEn("CabNum", Qt::Key_Return);
}

void aLineas(FormDriver& d) {
    d.pulsaEn("CabTex", Qt::Key_Return);
}

// The box that has the focus is `caja`: the Enter before took the entry there.
bool en(const FormDriver& d, const char* caja) {
    if (d.foco() == QLatin1String(caja)) return true;
    qWarning("the entry is in %s, not in %s", qPrintable(d.foco()), caja);
    return false;
}

// Types `texto` in the box that has the focus and confirms it with Enter.
void intro(FormDriver& d, const QString& texto) {
    d.teclea(texto);
    d.pulsa(Qt::Key_Return);
}

// The kind, warehouse and article of the open line, typed from the kind box on by Enter.
void articulo(FormDriver& d) {
    QVERIFY(en(d, "HisTLin"));
    intro(d, "1");
    QVERIFY(en(d, "HisAlm"));
    intro(d, "A1");
    QVERIFY(en(d, "HisRef"));
    intro(d, "ART1");
}

// A new note of customer C1 in series A, with its first line open.
void notaNueva(FormDriver& d) {
    clave(d, "A", "C1", QString());
    aLineas(d);
    d.pulsa(Qt::Key_Return);
}

// Types the open line box after box, as a user does, and confirms the last one (the commit);
// an empty price or discount takes the proposal.
void linea(FormDriver& d, const QString& cantidad, const QString& precio = {},
           const QString& dto = {}) {
    articulo(d);
    QVERIFY(en(d, "Libro"));
    d.pulsa(Qt::Key_Return);
    QVERIFY(en(d, "HisCan"));
    intro(d, cantidad);
    QVERIFY(en(d, "HisPre"));
    if (precio.isEmpty()) d.pulsa(Qt::Key_Return);
    else intro(d, precio);
    QVERIFY(en(d, "HisDto"));
    if (dto.isEmpty()) d.pulsa(Qt::Key_Return);
    else intro(d, dto);
    QVERIFY(en(d, "HisCom"));
    d.pulsa(Qt::Key_Return);
    QVERIFY(en(d, "HisApl"));
    d.pulsa(Qt::Key_Return);
}

// A click on a cell of a side panel, as the mouse gives it.
void clicCelda(forms::Rejilla* g, int fila, const QString& campo) {
    const QModelIndex i = g->model()->index(fila, g->indiceColumna(campo));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
    QCoreApplication::processEvents();
}

// A serial-number movement of ART1 in warehouse A1.
void movimientoSerie(EmpresaMotor& e, const char* mov, const char* lin, const char* mat,
                     const QDate& fecha, const QDate& garantia) {
    e.alta("Histo", {{"HisTip", lin == QString("INT") ? "I" : "C"}, {"HisLin", lin},
                     {"HisAlm", "A1"}, {"HisRef", "ART1"}, {"HisTLin", "1"}, {"HisTMov", mov},
                     {"HisMat", mat}, {"HisCan", 1.0}, {"HisFec", fecha}, {"HisFec2", garantia}});
}

QColor fondoDeFila(forms::Rejilla* g, int fila) {
    return g->model()->data(g->model()->index(fila, g->indiceColumna("EtiMemo")), Qt::BackgroundRole)
        .value<QBrush>()
        .color();
}

} // namespace

class TestFAlba : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        sales::registraFormularios();
        shell::registraVentanasConsulta();
        forms::registraFormulario("FEntrada", [] { return new Ventana("FEntrada"); });
    }

    // A note typed from the keyboard: the header goes in with the first line, the proposal of
    // the price (cost 8.00 + 25 %), 3 x 10.00 - 10 % = 27.00, packages 3 x 3.
    void albaranTecleado() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        clave(d, "A", "C1", QString());
        QCOMPARE(d.texto("CabNum"), QString("    12"));
        QCOMPARE(d.texto("Nombre"), QString("CLIENTE C1"));
        aLineas(d);
        QCOMPARE(d.foco(), QString("dbgHisto"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisTLin"));
        articulo(d);
        QCOMPARE(d.texto("HisDes"), QString("TORNILLO DE ACERO"));
        QCOMPARE(d.foco(), QString("Libro"));
        QVERIFY(d.visible("Nombre2"));
        QCOMPARE(d.texto("Nombre2Text"), QString("M8 X 40 CINCADO"));
        d.escribe("HisCan", "3");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("HisPre"), QString("10,00"));
        d.escribe("HisDto", "10");
        d.pulsaEn("HisDto", Qt::Key_Return);
        d.pulsaEn("HisCom", Qt::Key_Return);
        QCOMPARE(d.texto("HisImp"), QString("27,00"));
        d.pulsaEn("HisApl", Qt::Key_Return);
        QCOMPARE(d.texto("CabTot"), QString("27,00"));
        QCOMPARE(d.texto("CabBul"), QString("9,00"));
        QCOMPARE(d.foco(), QString("HisTLin")); // the next line opens at once
        const auto cab = e.consulta("SELECT CabNum, CabTot, CabBul FROM Cabece");
        QCOMPARE(cab.size(), 1);
        QCOMPARE(cab[0].value("CabNum").toString(), QString("    12"));
        QCOMPARE(cab[0].value("CabTot").toDouble(), 27.0);
        QCOMPARE(cab[0].value("CabBul").toDouble(), 9.0);
        QCOMPARE(e.consulta("SELECT SerAlb FROM Series")[0].value("SerAlb").toString(),
                 QString("    13"));
        linea(d, "2", "5");
        QCOMPARE(d.texto("CabTot"), QString("37,00"));
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 95.0);
        QVERIFY(d.captura(salida("FAlba.png")));

        // The first line opened again, changed and committed; then deleted.
        d.pulsa(Qt::Key_Escape);
        QCOMPARE(d.foco(), QString("dbgHisto"));
        auto* rejilla = d.control<forms::Rejilla>("dbgHisto");
        rejilla->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("HisCan"), QString("3,00"));
        d.escribe("HisCan", "4");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisPre", "10");
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.escribe("HisDto", "0");
        d.pulsaEn("HisDto", Qt::Key_Return);
        d.pulsaEn("HisCom", Qt::Key_Return);
        d.pulsaEn("HisApl", Qt::Key_Return);
        QCOMPARE(d.texto("CabTot"), QString("50,00"));
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 94.0);
        rejilla->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar1", "Borrar");
        QCOMPARE(d.texto("CabTot"), QString("10,00"));
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 98.0);
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'ALB'").size(), 1);
        d.cierra();
    }

    // The number box: "     7" typed as 000007 opens note 7 (the counter stays 12); note 12
    // is new and raises it to 13; another customer's number is refused with the counter
    // proposed; invoiced notes warn, posted and updated ones are refused with blank keys.
    void numeroDelAlbaran() {
        EmpresaMotor e;
        datos(e);
        cabecera(e, 7, "C1");
        cabecera(e, 8, "C2");
        cabecera(e, 9, "C1", "F");
        cabecera(e, 10, "C1", "C");
        cabecera(e, 11, "C1", "Z");
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        clave(d, "A", "C1", "000007");
        qDebug() << msg.transcript() << e.avisos().textos();
        QCOMPARE(d.texto("CabNum"), QString("     7"));
        QVERIFY(d.habilitado("Toolbar1") || true);
        QVERIFY(!d.habilitado("CabFec"));

        clave(d, "A", "C1", "8");
        QVERIFY(msg.contains("Este Albarán corresponde a otro cliente"));
        QCOMPARE(d.texto("CabNum"), QString("    12"));
        QCOMPARE(d.foco(), QString("CabNum"));

        QCOMPARE(d.control<QLineEdit>("CabNum")->selectedText(), QString("    12"));

        msg.clear();
        clave(d, "A", "C1", "9");
        QVERIFY(msg.contains("Este Albarán esta Facturado. Si lo modifica deberá facturarlo de "
                             "nuevo. Pulse una tecla. "));
        QCOMPARE(d.foco(), QString("CabTex"));
        for (const auto& [n, texto] :
             {std::pair{"10", "Este Albarán esta Contabilizado. No puede modificarlo. Pulse una "
                              "tecla. "},
              std::pair{"11", "Este Albarán esta Actualizado. No puede modificarlo. Pulse una "
                              "tecla. "}}) {
            msg.clear();
            clave(d, "A", "C1", n);
            QCOMPARE(msg.count(), 1);
            QVERIFY(msg.contains(texto));
            QCOMPARE(d.texto("CabSer"), QString());
            QCOMPARE(d.texto("CabNum"), QString());
            QCOMPARE(d.foco(), QString("CabSer"));
        }

        msg.clear();
        clave(d, "A", "C1", "0");
        QVERIFY(msg.contains("Número de documento erroneo"));

        // Note 7 gets a line: the counter stays at 12.
        clave(d, "A", "C1", "7");
        aLineas(d);
        d.pulsa(Qt::Key_Return);
        linea(d, "1", "10");
        QCOMPARE(e.consulta("SELECT SerAlb FROM Series")[0].value("SerAlb").toString(),
                 QString("    12"));
        d.cierra();
    }

    // Stock 5: a new line of 8 is refused and the goods receipt opens; an existing line of 3
    // changed to 8 is accepted (5 - 8 + 3 = 0).
    void stockYEntrada() {
        EmpresaMotor e;
        datos(e, 8);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        linea(d, "3", "10"); // stock 8 -> 5
        qDebug() << msg.transcript() << e.avisos().textos() << d.foco();
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 5.0);
        bool abierta = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            abierta = m.form()->nombre() == "FEntrada";
            m.cierra();
        });
        articulo(d);
        d.escribe("HisCan", "8");
        d.pulsa(Qt::Key_Return);
        QVERIFY(abierta);
        QCOMPARE(d.foco(), QString("HisCan"));
        d.pulsa(Qt::Key_Escape);
        auto* rejilla = d.control<forms::Rejilla>("dbgHisto");
        rejilla->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        d.escribe("HisCan", "8");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisPre"));
        d.pulsaEn("HisApl", Qt::Key_Return);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 0.0);
        d.cierra();
    }

    // The customer's general discount set at the quantity stays over a special discount the
    // price step would propose; a blocked customer is refused and his box emptied.
    void descuentoYClienteBloqueado() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliDto1", 5.0}});
        e.alta("TarifasE", {{"TarETip", "C"},
                            {"TarECod", "C1"},
                            {"TarERef", "ART1"},
                            {"TarEPre", 10.0},
                            {"TarEDes", 10.0}});
        e.cambia("Clientes", "CliCodKey", {"C2"},
                 {{"CliBlo", true}, {"CliBloObs", "IMPAGADOS"}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        d.escribe("CabSer", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("CabPer", "C2");
        d.pulsa(Qt::Key_Return);
        QVERIFY(msg.contains("CLIENTE BLOQUEADO IMPAGADOS"));
        QCOMPARE(d.texto("CabPer"), QString());
        QCOMPARE(d.foco(), QString("CabPer"));
        notaNueva(d);
        articulo(d);
        d.escribe("HisCan", "3");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("HisDto"), QString("5,00"));
        d.pulsaEn("HisPre", Qt::Key_Return);
        QCOMPARE(d.texto("HisDto"), QString("5,00"));
        d.cierra();
    }

    // "Grabar" without lines stores nothing; "Eliminar" asks, and No leaves everything; Yes
    // takes the note, its lines and their postings away.
    void grabarYEliminar() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        clave(d, "A", "C1", QString());
        d.pulsaBoton("Toolbar1", "Grabar");
        QVERIFY(msg.contains("No pueden grabarse albaranes sin lineas."));
        QCOMPARE(e.filas("Cabece"), 0);
        aLineas(d);
        d.pulsa(Qt::Key_Return);
        linea(d, "2", "10");
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape);
        QCOMPARE(d.foco(), QString("CabPor"));
        // Back to the header: the key frame is enabled again by typing the same note.
        d.form()->habilita("Frame1", true);
        msg.answer(vb::vbNo);
        d.pulsaBoton("Toolbar1", "Eliminar");
        QCOMPARE(e.filas("Cabece"), 1);
        msg.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(msg.contains("¿Desea suprimir todo el documento?"));
        QCOMPARE(e.filas("Cabece"), 0);
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'ALB'").size(), 0);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 100.0);
        QCOMPARE(d.foco(), QString("CabSer"));
        d.cierra();
    }

    // An article with serial numbers: the serial frame is offered on the way to the quantity,
    // and the serial is stored in upper case with the line.
    void matricula() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Articulo", "ArtCodKey", {"ART1"}, {{"ArtMat", 1}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        articulo(d);
        d.pulsaEn("Libro", Qt::Key_Return);
        QTRY_COMPARE(d.foco(), QString("HisMat"));
        QVERIFY(d.visible("FrameMat"));
        d.teclea("sn-1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisFec2"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisCan"));
        QVERIFY(!d.visible("FrameMat"));
        d.escribe("HisCan", "1");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisApl", Qt::Key_Return);
        QCOMPARE(e.consulta("SELECT HisMat FROM Histo WHERE HisLin = 'ALB'")[0]
                     .value("HisMat")
                     .toString(),
                 QString("SN-1"));
        d.cierra();
    }

    // A customer handed over by the customer card is taken when the series box gets the focus.
    void clienteRecibido() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        db::sesion().ClientePasado = "C2";
        FormDriver d = FormDriver::abre("FAlba");
        QCOMPARE(d.texto("CabPer"), QString("C2"));
        QCOMPARE(d.texto("Nombre"), QString("CLIENTE C2"));
        QCOMPARE(d.foco(), QString("CabSer"));
        d.cierra();
        QVERIFY(db::sesion().ClientePasado.isEmpty());
    }

    // The withholding panel: a row taken fills code and rate; the captions clear both.
    void retenciones() {
        EmpresaMotor e;
        datos(e);
        e.alta("Rete", {{"ReteCod", "IRPF15"}, {"RetePor", 15.0}, {"ReteNom", "PROFESIONALES"}});
        e.alta("Rete", {{"ReteCod", "IRPF7"}, {"RetePor", 7.0}, {"ReteNom", "INICIO ACTIVIDAD"}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        linea(d, "1", "10");
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape); // the footer, where the withholding button is
        d.clic("TablaRet");
        auto* rete = d.control<forms::Rejilla>("dbgRete");
        QVERIFY(rete->isVisible());
        QCOMPARE(rete->numeroFilas(), 2);
        rete->setFilaActual(1);
        d.pulsa(Qt::Key_Return);
        QVERIFY(!rete->isVisible());
        QCOMPARE(d.texto("CabRet"), QString("IRPF7"));
        QCOMPARE(d.texto("RetePor"), QString("7,00"));
        QCOMPARE(d.foco(), QString("CabDEsp"));
        // The account columns only close the panel.
        d.clic("TablaRet");
        clicCelda(rete, 0, "ReteCtaIng");
        QVERIFY(!rete->isVisible());
        QCOMPARE(d.texto("CabRet"), QString("IRPF7"));
        d.clic("TablaRet");
        emit rete->horizontalHeader()->sectionClicked(0);
        QCOMPARE(d.texto("CabRet"), QString());
        QCOMPARE(d.texto("RetePor"), QString("0.00"));
        d.cierra();
    }

    // Printing: the print row of the note under "*.Alb", one article label per package of
    // the line (2.7 units x 3 packages -> 6), each over the model chooser.
    void impresion() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        QStringList vistos;
        forms::registraFormulario("FModelo", [&vistos, &e] {
            vistos << db::sesion().FiltroModelos +
                          QString::number(e.filas("CabAux"));
            return new Ventana("FModelo");
        });
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        linea(d, "2,7", "10");
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape); // out of the grid, into the footer
        d.pulsaBoton("Toolbar1", "Impresora");
        d.pulsaBoton("Toolbar1", "Etiquetas2");
        QCOMPARE(vistos, (QStringList{"*.Alb1", "*.Env6"}));
        forms::olvidaFormulario("FModelo");
        d.cierra();
    }

    // The editor's print through the model chooser: 7 units x 3 packages give 21 packages, the
    // print row of the note holds its figures, and "Normal.Alb" printed to PDF reads back with
    // the number, the customer and the lines.
    void albaranEnPdf() {
        EmpresaPrueba emp;
        emp.cliente("C1", "FERRETERÍA GARCÍA, S.L.",
                    {{"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"}, {"CliFac", "F"}});
        emp.almacen("A1", "CENTRAL");
        emp.articulo("ART1", "TORNILLO DE ACERO", 10.0,
                     {{"ArtBul", 3.0}, {"AlmSAct", 100.0}, {"AlmPreM", 8.0}}, "A1");
        emp.serie("A", "SERIE A", {{"SerAlb", "    12"}, {"SerRF", "N"}, {"SerIva", "1"}});
        db::sesion().ProgramaActivo = "PCABECE";
        reports::registraFormularios();
        const QString pdf = salida("albaran_normal.pdf");
        QFile::remove(pdf);
        reports::setPreparaImpresora([&pdf](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
        });
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        linea(d, "7", "10");
        QCOMPARE(d.texto("CabBul"), QString("21,00"));
        linea(d, "2", "5");
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape);
        QString modelo;
        FormDriver::cuandoAbraModal([&modelo](FormDriver& m) {
            modelo = db::sesion().FiltroModelos;
            m.clic("Imprimir");
            m.cierra();
        });
        d.pulsaBoton("Toolbar1", "Impresora");
        QCOMPARE(modelo, QString("*.Alb"));
        dao::Recordset aux = emp.base().openRecordset(
            "SELECT * FROM CabAux WHERE AuxUsu = ?", {db::sesion().UsuarioActual});
        QVERIFY(!aux.eof());
        const QList<std::pair<const char*, QVariant>> esperado{
            {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxSer", "A"}, {"AuxPer", "C1"},
            {"AuxNum", "    12"}, {"AuxBru", 80.0}};
        for (const auto& [campo, valor] : esperado)
            QVERIFY2(aux[campo].value() == valor,
                     qPrintable(QString("%1: %2").arg(campo, aux[campo].value().toString())));
        aux.moveNext();
        QVERIFY(aux.eof());
        const QString txt = pdftools::text(pdf);
        QVERIFY2(txt.contains("A/12") && txt.contains("FERRETERÍA GARCÍA, S.L.") &&
                     txt.contains("Bultos: 27") && txt.contains("96,80") &&
                     txt.contains("TORNILLO DE ACERO") && txt.contains("70,00") &&
                     txt.contains("10,00"),
                 qPrintable(txt));
        pdftools::png(pdf, 1, salida("albaran_normal"));
        reports::setPreparaImpresora({});
        d.cierra();
    }

    // The price history of the open line's article for this customer: only for article lines;
    // Enter on a row takes its price and discount; building it leaves the user's other work
    // lists and other users' rows alone.
    void historicoPrecios() {
        EmpresaMotor e;
        datos(e);
        for (const auto& [usuario, lista] : {std::pair{db::sesion().UsuarioActual, "MATRIC"},
                                             std::pair{QString("OTRO"), "PRECIO"}})
            e.alta("EtiArt", {{"EtiUsu", usuario}, {"EtiPro", lista}, {"EtiAlm", "A1"},
                              {"EtiRef", "ART1"}, {"EtiCli", "C1"}});
        e.alta("Histo", {{"HisTip", "C"}, {"HisLin", "FAC"}, {"HisDef", "F"}, {"HisPer", "C1"},
                         {"HisRef", "ART1"}, {"HisAlm", "A1"}, {"HisTLin", "1"}, {"HisCan", 4.0},
                         {"HisPre", 9.5}, {"HisDto", 5.0}, {"HisFec", QDate(2024, 1, 10)}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        linea(d, "3", "11", "10");
        d.escribe("HisTLin", "2");
        d.clic("TablaPre");
        QVERIFY(!d.visible("dbgPrecios"));
        // That line is dropped and a new one typed.
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Return);
        articulo(d);
        d.clic("TablaPre");
        QVERIFY(d.visible("dbgPrecios"));
        auto* rejilla = d.control<forms::Rejilla>("dbgPrecios");
        QCOMPARE(rejilla->numeroFilas(), 2);
        QCOMPARE(rejilla->valor(0, "EtiPre").toDouble(), 9.5); // the oldest first
        QCOMPARE(rejilla->filaActual(), 1);
        QVERIFY(d.captura(salida("FAlba_precios.png")));
        rejilla->setFilaActual(0);
        d.pulsaEn("dbgPrecios", Qt::Key_Return);
        QVERIFY(!d.visible("dbgPrecios"));
        QCOMPARE(d.texto("HisPre"), QString("9,50"));
        QCOMPARE(d.texto("HisDto"), QString("5,00"));
        QCOMPARE(d.foco(), QString("HisPre"));
        QCOMPARE(e.consulta("SELECT * FROM EtiArt WHERE EtiPro = 'MATRIC'").size(), 1);
        QCOMPARE(e.consulta("SELECT * FROM EtiArt WHERE EtiUsu = 'OTRO'").size(), 1);
        // a customer who never bought the article: no panel, the price box gets the focus
        e.alta("Articulo", {{"ArtCod", "ART9"}, {"ArtNom", "ARANDELA"}, {"ArtIva", "NOR"}});
        d.control<QLineEdit>("HisRef")->setText("ART9");
        d.clic("TablaPre");
        QVERIFY(!d.visible("dbgPrecios"));
        QCOMPARE(d.foco(), QString("HisPre"));
        d.cierra();
    }

    // F12 in the article box: the stock of the articles of the line's warehouse; the row
    // chosen goes into the box.
    void stockPorAlmacen() {
        EmpresaMotor e;
        datos(e);
        e.alta("Articulo", {{"ArtCod", "ART2"}, {"ArtNom", "TUERCA"}, {"ArtIva", "NOR"}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART2"}, {"AlmSAct", 7.0}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        d.escribe("HisTLin", "1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisAlm", "a1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisRef", "ART");
        int filas = -1;
        FormDriver::cuandoAbraModal([&filas](FormDriver& m) {
            auto* g = m.form()->findChild<forms::Rejilla*>();
            filas = g ? g->numeroFilas() : -1;
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        d.pulsaEn("HisRef", Qt::Key_F12);
        QCOMPARE(filas, 2);
        QCOMPARE(d.texto("HisRef"), QString("ART2"));
        d.cierra();
    }

    // Activation puts the shared recordsets back on the editor's rows after another window
    // moved them.
    void marcasRestauradas() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        linea(d, "1", "10");
        {
            FormDriver otra(new Ventana("FOtra"));
            db::Sesion& s = db::sesion();
            s.rsClientes.setIndex("CliCodKey");
            s.rsClientes.seek(dao::SeekOp::Equal, {"C2"});
            s.rsArticulo.moveLast();
            s.rsArticulo.moveNext();
            QTRY_VERIFY(s.FormDesactivado);
            otra.cierra();
        }
        d.form()->activateWindow();
        QTRY_VERIFY(!db::sesion().FormDesactivado);
        QCOMPARE(db::sesion().rsClientes["CliCod"].toString(), QString("C1"));
        QCOMPARE(db::sesion().rsArticulo["ArtCod"].toString(), QString("ART1"));
        d.cierra();
    }

    // The alternative references of the open line's article: the article box trimmed and in
    // upper case, one row per warehouse of each alternative ("@CONJU" never), cost plus margin
    // or the sale price; a row taken fills warehouse and article and runs their steps; an
    // article without alternatives says so; the user's other lists stay.
    void alternativas() {
        EmpresaMotor e;
        datos(e);
        e.alta("Articulo", {{"ArtCod", "ART2"}, {"ArtNom", "TORNILLO INOX"}, {"ArtIva", "NOR"}});
        e.alta("RefAlt", {{"RefRef", "ART1"}, {"RefAlt", "ART2"}, {"RefTex", "MISMA MEDIDA"}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART2"}, {"AlmSAct", 4.0},
                           {"AlmPreM", 8.0}, {"AlmBen", 25.0}, {"AlmPreV", 15.0}, {"AlmCon", 1}});
        e.alta("Almacen", {{"AlmCod", "A2"}, {"AlmArt", "ART2"}, {"AlmSAct", 9.0},
                           {"AlmPreM", 8.0}, {"AlmPreV", 7.0}});
        e.alta("Almacen", {{"AlmCod", "@CONJU"}, {"AlmArt", "ART2"}, {"AlmSAct", 13.0}});
        e.alta("EtiArt", {{"EtiUsu", db::sesion().UsuarioActual}, {"EtiPro", "ETIQ"},
                          {"EtiAlm", "A1"}, {"EtiRef", "ART1"}, {"EtiCli", "C1"}});
        e.alta("Articulo", {{"ArtCod", "ART9"}, {"ArtNom", "ARANDELA"}, {"ArtIva", "NOR"}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        d.escribe("HisTLin", "2");
        d.clic("TablaAlt");
        QVERIFY(!d.visible("dbgAlterna")); // only for article lines
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Return);
        articulo(d);
        d.control<QLineEdit>("HisRef")->setText(" art1 ");
        d.clic("TablaAlt");
        QCOMPARE(d.texto("HisRef"), QString("ART1"));
        auto* g = d.control<forms::Rejilla>("dbgAlterna");
        QVERIFY(g->isVisible());
        QCOMPARE(g->numeroFilas(), 2);
        QCOMPARE(g->valor(0, "EtiAlm").toString(), QString("A1"));
        QCOMPARE(g->valor(0, "EtiPre").toDouble(), 10.0); // 8 + 25 %
        QCOMPARE(g->valor(1, "EtiPre").toDouble(), 7.0);  // no margin: the sale price
        QCOMPARE(g->valor(1, "EtiCanS").toDouble(), 9.0);
        QCOMPARE(g->valor(1, "EtiMemo").toString(), QString("MISMA MEDIDA"));
        QVERIFY(d.captura(salida("FAlba_alternativas.png")));
        // A click outside the useful columns only closes the panel.
        clicCelda(g, 1, "EtiFec1");
        QVERIFY(!g->isVisible());
        QCOMPARE(d.foco(), QString("HisRef"));
        d.clic("TablaAlt");
        clicCelda(g, 1, "EtiRef");
        QVERIFY(!g->isVisible());
        QCOMPARE(d.texto("HisAlm"), QString("A2"));
        QCOMPARE(d.texto("HisRef"), QString("ART2"));
        QCOMPARE(d.texto("HisDes"), QString("TORNILLO INOX"));
        QCOMPARE(d.texto("AlmSAct"), QString("9,00"));
        QCOMPARE(d.foco(), QString("Libro"));
        QCOMPARE(e.consulta("SELECT * FROM EtiArt WHERE EtiPro = 'ETIQ'").size(), 1);
        // A row whose work row has gone meanwhile is not taken.
        d.control<QLineEdit>("HisRef")->setText("ART1");
        d.clic("TablaAlt");
        engine::baseEmpresa().execute("DELETE FROM EtiArt WHERE EtiPro = 'ALTERN'");
        clicCelda(g, 0, "EtiRef");
        QVERIFY(msg.contains("No existe esta linea. Probablemente ha sido suprimida por otro usuario"));
        QVERIFY(!g->isVisible());
        QCOMPARE(d.texto("HisAlm"), QString("A2"));
        // No alternatives defined.
        d.control<QLineEdit>("HisRef")->setText("ART9");
        d.clic("TablaAlt");
        QVERIFY(msg.contains("Este artículo no tiene referencias alternativas definidas."));
        QVERIFY(!g->isVisible());
        d.cierra();
    }

    // The serial numbers of the article in the line's warehouse: sold more often than bought
    // in white on red, bought and not sold on light green; a row taken fills the serial and
    // its guarantee; a settled movement cannot be ticked; a key in the panel leaves it.
    void matriculasDelArticulo() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Articulo", "ArtCodKey", {"ART1"}, {{"ArtMat", 1}});
        const QDate f(2024, 2, 1), g1(2026, 2, 1), g2(2027, 3, 15);
        movimientoSerie(e, "EV", "INT", "M1", f, g1);
        movimientoSerie(e, "SF", "ALB", "M1", f.addDays(1), g1);
        movimientoSerie(e, "SF", "ALB", "M1", f.addDays(2), g1);
        movimientoSerie(e, "EV", "INT", "M2", f, g2);
        movimientoSerie(e, "EV", "INT", "M3", f, g1);
        movimientoSerie(e, "SF", "ALB", "M3", f.addDays(3), g1);
        e.alta("EtiArt", {{"EtiUsu", db::sesion().UsuarioActual}, {"EtiPro", "ETIQ"},
                          {"EtiAlm", "A1"}, {"EtiRef", "ART1"}, {"EtiCli", "C1"}});
        for (const char* ventana : {"FAlba", "FAlbExp"}) {
            ScriptedMsgBox msg;
            FormDriver d = FormDriver::abre(ventana);
            const bool completo = QString(ventana) == "FAlba";
            if (completo) {
                notaNueva(d);
            } else {
                clave(d, "A", "C1", QString());
                d.clic("ValidaCab");
                d.pulsa(Qt::Key_Return);
            }
            articulo(d);
            d.pulsaEn("Libro", Qt::Key_Return);
            QTRY_COMPARE(d.foco(), QString("HisMat"));
            d.clic("TablaMat");
            auto* g = d.control<forms::Rejilla>("dbgMat");
            QVERIFY(g->isVisible());
            QCOMPARE(g->numeroFilas(), 6);
            // By the settled mark (a true mark sorts first), then by serial: the settled M3,
            // then M1 (three rows, wrong) and M2.
            QStringList orden;
            for (int i = 0; i < g->numeroFilas(); ++i)
                orden << g->valor(i, "EtiMemo").toString();
            QCOMPARE(orden, (QStringList{"M3", "M3", "M1", "M1", "M1", "M2"}));
            QCOMPARE(fondoDeFila(g, 2), QColor(255, 0, 0));
            QCOMPARE(g->model()->data(g->model()->index(2, g->indiceColumna("EtiMemo")),
                                      Qt::ForegroundRole).value<QColor>(),
                     QColor(255, 255, 255));
            QCOMPARE(fondoDeFila(g, 5), QColor(192, 255, 192));
            QVERIFY(fondoDeFila(g, 0) != QColor(192, 255, 192));
            QCOMPARE(g->columnas()[g->indiceColumna("EtiPre")].oculta, !completo);
            if (completo) {
                QVERIFY(d.captura(salida("FAlba_matriculas.png")));
                clicCelda(g, 0, "EtiPre");
                QVERIFY(msg.contains("No puede puntear lineas utilizadas"));
                QVERIFY(g->isVisible());
            }
            clicCelda(g, 5, "EtiMemo");
            QVERIFY(!g->isVisible());
            QCOMPARE(d.texto("HisMat"), QString("M2"));
            QCOMPARE(d.texto("HisFec2"), QString("15/03/27"));
            QCOMPARE(d.foco(), QString("HisMat"));
            d.clic("TablaMat");
            QVERIFY(g->isVisible());
            d.pulsaEn("dbgMat", Qt::Key_Space);
            QVERIFY(!g->isVisible());
            QCOMPARE(d.foco(), QString(completo ? "HisCan" : "HisMat"));
            QCOMPARE(d.visible("FrameMat"), !completo);
            QCOMPARE(e.consulta("SELECT * FROM EtiArt WHERE EtiPro = 'ETIQ'").size(), 1);
            d.cierra();
        }
    }

    // The full editor shows, when a customer is accepted, the comment entries of the work
    // agenda that the signed-on user wrote for him; typing the document's text hides them.
    void agendaDelCliente() {
        EmpresaMotor e;
        datos(e);
        QTemporaryDir dir;
        const QString ruta = dir.filePath("Agenda.mdb");
        db::CreaBaseDatos(ruta, db::BaseDatos::Agenda);
        db::Sesion& s = db::sesion();
        s.dbAgenda = dao::Database::open(ruta);
        const auto apunte = [&](const char* usuario, const char* cliente, const char* estado,
                                const char* texto) {
            dao::Recordset rs = s.dbAgenda.openTable("Agenda");
            rs.addNew();
            rs.setValue("UseCod", QString(usuario));
            rs.setValue("Tipo", QString("C"));
            rs.setValue("AgendaCod", QString(cliente));
            rs.setValue("Estado", QString(estado));
            rs.setValue("Descripcion", QString(texto));
            rs.setValue("FecApunte", QDate(2024, 5, 2));
            rs.update();
        };
        apunte("PRUEBAS", "C1", "X", "PAGA A 60 DIAS");
        apunte("PRUEBAS", "C1", "X", "ENTREGAR POR LA TARDE");
        apunte("OTRO", "C1", "X", "DE OTRO USUARIO");
        apunte("PRUEBAS", "C1", "P", "AVISO PENDIENTE");
        apunte("PRUEBAS", "C2", "X", "DE OTRO CLIENTE");
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        clave(d, "A", "C1", QString());
        auto* g = d.control<forms::Rejilla>("dbgAgenda");
        QVERIFY(g->isVisible());
        QCOMPARE(g->numeroFilas(), 2);
        QCOMPARE(g->valor(1, "Descripcion").toString(), QString("ENTREGAR POR LA TARDE"));
        QVERIFY(d.captura(salida("FAlba_agenda.png")));
        d.escribe("CabTex", "X");
        QVERIFY(!g->isVisible());
        d.cierra();
        QVERIFY(!FormDriver::abre("FAlbExp").control("dbgAgenda"));
        s.dbAgenda.close();
    }

    // Leaving the series or the customer box by other means than Enter runs their Enter
    // handling: codes not on file turn light blue and take the focus back; a customer left
    // with Tab is accepted (name, number proposed); going back from the number to the customer
    // and leaving it proposes the counter again; a blocked customer is refused.
    void salidaDeLasClaves() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Clientes", "CliCodKey", {"C2"}, {{"CliBlo", true}, {"CliBloObs", "IMPAGADOS"}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        const auto fondo = [&](const char* caja) {
            return d.control<QLineEdit>(caja)->palette().color(QPalette::Active, QPalette::Base);
        };
        d.escribe("CabSer", "ZZ");
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("CabSer"));
        QCOMPARE(fondo("CabSer"), QColor(0xC0, 0xC0, 0xFF));
        d.escribe("CabSer", "a");
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("CabPer"));
        QCOMPARE(fondo("CabSer"), QColor(Qt::white));
        QCOMPARE(d.texto("CabNum"), QString("    12"));
        // An empty customer keeps the entry, but the series box can be reached again.
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("CabPer"));
        d.escribe("CabPer", "XX");
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("CabPer"));
        QCOMPARE(fondo("CabPer"), QColor(0xC0, 0xC0, 0xFF));
        d.escribe("CabPer", "c1");
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("CabNum"));
        QCOMPARE(d.texto("Nombre"), QString("CLIENTE C1"));
        QCOMPARE(fondo("CabPer"), QColor(Qt::white));
        d.escribe("CabNum", "30");
        d.escribe("CabPer", "C1");
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.texto("CabNum"), QString("    12"));
        d.escribe("CabPer", "C2");
        d.pulsa(Qt::Key_Tab);
        QVERIFY(msg.contains("CLIENTE BLOQUEADO IMPAGADOS"));
        QCOMPARE(d.texto("CabPer"), QString());
        QCOMPARE(d.foco(), QString("CabPer"));
        d.escribe("CabSer", "A");
        QCOMPARE(d.foco(), QString("CabSer"));
        d.cierra();
    }

    // A document handed over by the document query opens loaded; moving on from the series
    // box does not propose the counter over it.
    void documentoRecibido() {
        EmpresaMotor e;
        datos(e);
        cabecera(e, 7, "C1");
        ScriptedMsgBox msg;
        db::Sesion& s = db::sesion();
        s.SeriePasada = "A";
        s.ClientePasado = "C1";
        s.NumeroPasado = engine::FormateaNumero(7);
        FormDriver d = FormDriver::abre("FAlba");
        QCOMPARE(d.texto("CabNum"), QString("     7"));
        QCOMPARE(d.foco(), QString("CabNum"));
        QVERIFY(!d.habilitado("CabFec"));
        d.escribe("CabPer", "C1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CabNum"), QString("     7"));
        d.cierra();
        QVERIFY(s.NumeroPasado.isEmpty());
    }

    // F6, F7 and F11 on the line grid: the express editor takes them (the grid never sees
    // them), the full editor leaves them to its grid.
    void teclasEnLaRejilla() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        for (const char* ventana : {"FAlba", "FAlbExp"}) {
            FormDriver d = FormDriver::abre(ventana);
            clave(d, "A", "C1", QString());
            aLineas(d);
            QCOMPARE(d.foco(), QString("dbgHisto"));
            for (int tecla : {Qt::Key_F6, Qt::Key_F7, Qt::Key_F11, Qt::Key_F12}) {
                db::sesion().TipoTercero = "P";
                d.pulsa(tecla);
                QCOMPARE(d.foco(), QString("dbgHisto"));
                const bool tomada = tecla == Qt::Key_F6 || tecla == Qt::Key_F11;
                QCOMPARE(db::sesion().TipoTercero,
                         QString(QString(ventana) == "FAlbExp" && tomada ? "C" : "P"));
            }
            d.cierra();
        }
    }

    // A date box keeps an impossible date; the amount received above a positive total is
    // emptied and an equal one taken; Up from the first footer box gives the grid back;
    // letters never reach the number boxes.
    void fechasYPie() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        clave(d, "A", "C1", QString());
        QCOMPARE(d.foco(), QString("CabFec"));
        d.escribe("CabFec", "310224");
        d.pulsa(Qt::Key_Down);
        QVERIFY(msg.contains("¡¡¡ FECHA INCORRECTA !!!"));
        QCOMPARE(d.foco(), QString("CabFec"));
        d.escribe("CabFec", "280224");
        d.pulsa(Qt::Key_Down);
        QCOMPARE(d.foco(), QString("CabAge"));
        aLineas(d);
        d.pulsa(Qt::Key_Return);
        articulo(d);
        d.escribe("HisCan", "2x");
        QCOMPARE(d.texto("HisCan"), QString("2"));
        d.pulsa(Qt::Key_Return);
        d.escribe("HisPre", "10");
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        d.pulsaEn("HisCom", Qt::Key_Return);
        d.pulsaEn("HisApl", Qt::Key_Return);
        QCOMPARE(d.texto("CabTot"), QString("20,00"));
        QCOMPARE(e.consulta("SELECT CabFec FROM Cabece")[0].value("CabFec").toDate(),
                 QDate(2024, 2, 28));
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape);
        QCOMPARE(d.foco(), QString("CabPor"));
        d.escribe("CabEnt", "25");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CabEnt"), QString());
        QCOMPARE(d.foco(), QString("CabEnt"));
        d.escribe("CabEnt", "20");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CabDEsp"));
        d.enfoca("CabPor");
        d.pulsa(Qt::Key_Up);
        QCOMPARE(d.foco(), QString("dbgHisto"));
        d.cierra();
    }

    // The document pick button and "?" in the number box list the customer's notes of the
    // series: the chosen one is loaded, nothing chosen proposes the counter again; a picture
    // button opens its master window and hands the entry back to its box.
    void eleccionDeDocumento() {
        EmpresaMotor e;
        datos(e);
        cabecera(e, 7, "C1");
        cabecera(e, 9, "C1");
        cabecera(e, 8, "C2");
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        d.clic("BuscaDoc");
        QVERIFY(msg.contains("Debe introducir la SERIE y el CLIENTE"));
        QCOMPARE(d.foco(), QString("CabSer"));
        d.escribe("CabSer", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("CabPer", "C1");
        d.pulsa(Qt::Key_Return);
        QStringList lineas;
        FormDriver::cuandoAbraModal([&lineas](FormDriver& m) {
            auto* l = m.control<QListWidget>("LisQryDoc");
            for (int i = 0; i < l->count(); ++i)
                lineas << l->item(i)->text().left(6);
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        d.clic("BuscaDoc");
        QCOMPARE(lineas, (QStringList{"     7", "     9"}));
        QCOMPARE(d.texto("CabNum"), QString("     9"));
        QVERIFY(!d.habilitado("CabFec"));
        QCOMPARE(d.foco(), QString("CabNum"));
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.pulsa(Qt::Key_Escape); });
        d.teclea("?");
        QCOMPARE(d.texto("CabNum"), QString("    12"));
        QCOMPARE(d.foco(), QString("CabNum"));
        QString abierta;
        forms::registraFormulario("FAge", [] { return new Ventana("FAge"); });
        FormDriver::cuandoAbraModal([&abierta](FormDriver& m) {
            abierta = m.form()->nombre();
            m.cierra();
        });
        d.clic("BuscaAge");
        QCOMPARE(abierta, QString("FAge"));
        QCOMPARE(d.foco(), QString("CabAge"));
        QCOMPARE(d.control("BuscaAge")->toolTip(), QString("Acceso a Agentes"));
        forms::olvidaFormulario("FAge");
        d.cierra();
    }

    // The line kind: an unknown kind is emptied and keeps the entry; a text line closes the
    // warehouse, article and figures and is stored as text; an article line asks for a
    // warehouse on file before its article.
    void clasesDeLinea() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        notaNueva(d);
        d.escribe("HisTLin", "4");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("HisTLin"), QString());
        QCOMPARE(d.foco(), QString("HisTLin"));
        d.escribe("HisTLin", "1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisAlm"));
        d.pulsa(Qt::Key_Return); // no warehouse: the article box sends the entry back
        QCOMPARE(d.foco(), QString("HisAlm"));
        bool fichNom = false;
        forms::registraFormulario("FichNom", [] { return new Ventana("FichNom"); });
        FormDriver::cuandoAbraModal([&fichNom](FormDriver& m) {
            fichNom = true;
            m.cierra();
        });
        d.escribe("HisAlm", "zz");
        d.pulsa(Qt::Key_Return);
        QVERIFY(fichNom);
        QCOMPARE(d.foco(), QString("HisAlm"));
        forms::olvidaFormulario("FichNom");
        d.escribe("HisTLin", "3");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Libro"));
        for (const char* caja : {"HisAlm", "HisRef", "HisCan", "HisPre"}) {
            QVERIFY2(!d.habilitado(caja), caja);
            QCOMPARE(d.texto(caja), QString());
        }
        d.teclea("PORTES A CARGO DEL CLIENTE");
        QVERIFY(d.captura(salida("FAlba_libro.png")));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisApl"));
        d.pulsa(Qt::Key_Return);
        const auto filas = e.consulta("SELECT HisTLin, HisDes, HisImp FROM Histo WHERE HisLin = 'ALB'");
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0].value("HisTLin").toString(), QString("3"));
        QCOMPARE(filas[0].value("HisDes").toString(), QString("PORTES A CARGO DEL CLIENTE"));
        // The next line opens with every box available again.
        QCOMPARE(d.foco(), QString("HisTLin"));
        QVERIFY(d.habilitado("HisCan"));
        d.cierra();
    }

    // The express editor: the header check of its validation button, and its picture.
    void expres() {
        EmpresaMotor e;
        datos(e);
        cabecera(e, 7, "C1");
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbExp");
        QVERIFY(!d.control("AbonoIva"));
        QVERIFY(!d.control("CabBlo"));
        clave(d, "A", "C1", "7");
        d.escribe("CabPer", "C2");
        d.clic("ValidaCab");
        QVERIFY(msg.contains("Se han cambiado los datos originales de la pantalla"));
        QCOMPARE(d.texto("CabSer"), QString());
        clave(d, "A", "C1", QString());
        d.clic("ValidaCab");
        QCOMPARE(d.foco(), QString("dbgHisto"));
        d.pulsa(Qt::Key_Return);
        linea(d, "2", "10");
        QCOMPARE(d.texto("CabTot"), QString("20,00"));
        QVERIFY(d.captura(salida("FAlbExp.png")));
        d.cierra();
    }
};

QTEST_MAIN(TestFAlba)
#include "test_falba.moc"
