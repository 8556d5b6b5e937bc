// The supplier-order editor driven by keyboard: numbering from SerPPro, the supplier's special
// discount, the price and discount proposals, the pending receipt (AlmSPenR) of committed,
// edited and deleted lines, packages with halves to even, the VAT regime of the supplier, the
// stored total following the lines, the refusals, the whole-order deletion, the price history
// and a picture of the window.

#include <QtTest>

#include <QDir>

#include "db/Sesion.h"
#include "engine/Documento.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "platform/forms/Rejilla.h"
#include "purchases/FPedPro.h"
#include "shell/Utilidades.h"
#include "platform/report/Render.h"
#include "reports/Informe.h"
#include "support/EngineFixture.h"
#include "support/PdfTools.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/purchases";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.FormatoCantidad = "#,##0.00";
    s.FormatoPrecio = "#,##0.00";
    s.FormatoImporte = "#,##0.00";
    s.FormatoPorcentaje = "##0.00";
    s.ProgramaActivo = "PPEDPRO";
    s.UsuarioActual = "ADMIN";
    for (auto [art, bul, servicio, preu] : {std::tuple{"ART1", 3.0, "N", 7.0},
                                            {"ART2", 1.0, "N", 6.0},
                                            {"SERV", 0.0, "S", 0.0}}) {
        e.alta("Almacen", {{"AlmCod", "A1"},
                           {"AlmArt", art},
                           {"AlmSer", servicio},
                           {"AlmSAct", 100.0},
                           {"AlmPreM", 8.0},
                           {"AlmPreV", 12.0},
                           {"AlmPreU", preu}});
        e.alta("Articulo", {{"ArtCod", art},
                            {"ArtNom", QString("ARTICULO ") + art},
                            {"ArtIva", "NOR"},
                            {"ArtBul", bul}});
    }
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "ALMACEN A1"}});
    for (auto [cod, iva] : {std::pair{"P1", "R"}, {"P2", "E"}, {"P3", "G"}})
        e.alta("Prove", {{"ProCod", cod},
                         {"ProNom", QString("PROVEEDOR ") + cod},
                         {"ProDni", "B87654321"},
                         {"ProIva", iva},
                         {"ProDto1", 3.0},
                         {"ProDto2", 4.0}});
    e.alta("RefPro", {{"RefArt", "ART1"}, {"RefPro", "P1"}, {"RefPreB", 12.5}, {"RefDto", 5.0}});
    e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerPPro", "    17"}, {"SerRF", "N"}});
}

double pendiente(EmpresaMotor& e, const QString& art = "ART1") {
    return e.campo("Almacen", "AlmCodKey", {"A1", art}, "AlmSPenR");
}

void clave(FormDriver& d, const QString& proveedor, const QString& numero = {}) {
    d.escribe("CabSer", "A");
    d.pulsa(Qt::Key_Return);
    d.escribe("CabPer", proveedor);
    d.pulsa(Qt::Key_Return);
    if (!numero.isNull()) d.escribe("CabNum", numero);
    d.pulsaEn("CabNum", Qt::Key_Return);
}

// Into the lines and a new line open.
void aLineas(FormDriver& d) {
    d.pulsaEn("CabTex", Qt::Key_Return);
    d.pulsa(Qt::Key_Return);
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

// Types a line box after box by Enter, as a user does, from its kind box to the discount,
// whose Enter commits it; an empty price or discount takes the proposal.
void linea(FormDriver& d, const QString& art, const QString& cantidad, const QString& precio = {},
           const QString& dto = {}, const QString& tipo = "1") {
    QVERIFY(en(d, "HisTLin"));
    intro(d, tipo);
    if (tipo == "1") {
        QVERIFY(en(d, "HisAlm"));
        intro(d, "A1");
        QVERIFY(en(d, "HisRef"));
        intro(d, art);
        QVERIFY(en(d, "HisDes"));
        d.pulsa(Qt::Key_Return);
    } else {
        QVERIFY(en(d, "HisDes"));
        intro(d, "IMPORTE VARIO");
    }
    QVERIFY(en(d, "HisCan"));
    intro(d, cantidad);
    QVERIFY(en(d, "HisPre"));
    if (precio.isEmpty()) d.pulsa(Qt::Key_Return);
    else intro(d, precio);
    QVERIFY(en(d, "HisDto"));
    if (dto.isEmpty()) d.pulsa(Qt::Key_Return);
    else intro(d, dto);
}

double cabTot(EmpresaMotor& e) {
    const auto r = e.consulta("SELECT CabTot FROM Cabece WHERE CabTip = 'P' AND CabDef = 'P'");
    return r.isEmpty() ? -1 : r[0].value("CabTot").toDouble();
}

// A stand-in for the model chooser: it records the pattern it was asked for.
class ModeloFalso : public forms::FormBase {
public:
    ModeloFalso() : forms::FormBase("FModelo") { filtro = db::sesion().FiltroModelos; }
    static inline QString filtro;
};

// Hand-written lines for the serial grid and the till user.
void lineaMatricula(EmpresaMotor& e, const char* mat, const char* mov, const char* lin) {
    e.alta("Histo", {{"HisTip", QString(mov).startsWith('E') ? "P" : "C"}, {"HisDef", "A"},
                     {"HisEst", "A"}, {"HisLin", lin}, {"HisTMov", mov}, {"HisSer", "A"},
                     {"HisPer", "P1"}, {"HisTLin", "1"}, {"HisAlm", "A1"}, {"HisRef", "ART1"},
                     {"HisMat", mat}, {"HisCan", 1.0}, {"HisFec", QDate(2024, 1, 10)},
                     {"HisFec2", QDate(2026, 1, 10)}});
}


} // namespace

class TestFPedPro : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        purchases::registraFormularios();
    }

    // A new order: counter 17 proposed and raised to 18 by the first line; the special
    // discount from ProDto2; the supplier's reference proposes 12.50 - 5 %; 10 units raise the
    // pending receipt by 10, edited to 4 leave it 4 higher, deleted as before; the only line
    // deleted takes the header with it. The stored total follows every line.
    void pedidoTecleado() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedPro");
        clave(d, "P1");
        QCOMPARE(d.texto("CabNum"), QString("    17"));
        QCOMPARE(d.texto("Nombre"), QString("PROVEEDOR P1"));
        QCOMPARE(d.texto("CabDEsp"), QString("4,00"));
        aLineas(d);
        QCOMPARE(d.foco(), QString("HisTLin"));
        d.escribe("HisTLin", "1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisAlm", "A1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisRef", "ART1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisCan", "10");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("HisPre"), QString("12,50"));
        QCOMPARE(d.texto("HisDto"), QString("5,00"));
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QCOMPARE(d.texto("CabTot"), QString("118,75"));
        QCOMPARE(pendiente(e), 10.0);
        QCOMPARE(cabTot(e), 118.75);
        QCOMPARE(e.consulta("SELECT SerPPro FROM Series")[0].value("SerPPro").toString(),
                 QString("    18"));
        const auto l = e.consulta("SELECT HisLin, HisTMov, HisEst, HisDef, HisIva, HisRec, "
                                  "HisDoc2 FROM Histo WHERE HisLin = 'PPR'");
        QCOMPARE(l.size(), 1);
        QCOMPARE(l[0].value("HisLin").toString(), QString("PPR"));
        QCOMPARE(l[0].value("HisTMov").toString(), QString("PP"));
        QCOMPARE(l[0].value("HisEst").toString(), QString("P"));
        QCOMPARE(l[0].value("HisIva").toDouble(), 21.0);
        QCOMPARE(l[0].value("HisRec").toDouble(), 5.2);
        QVERIFY(d.captura(salida("FPedPro.png")));

        // Opened again and edited to 4.
        d.pulsa(Qt::Key_Escape);
        auto* rejilla = d.control<forms::Rejilla>("dbgHisto");
        QCOMPARE(d.foco(), QString("dbgHisto"));
        rejilla->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        d.escribe("HisCan", "4");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QCOMPARE(pendiente(e), 4.0);
        QCOMPARE(cabTot(e), 47.5);
        // Deleted: the pending receipt as before and the order gone with its only line.
        rejilla->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar1", "Borrar");
        QCOMPARE(pendiente(e), 0.0);
        QCOMPARE(e.filas("Cabece"), 0);
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'PPR'").size(), 0);
        QCOMPARE(d.foco(), QString("CabSer"));
        d.cierra();
    }

    // Proposals without a reference (last purchase price and ProDto1, the discount filled on
    // the price's Enter), packages with halves to even, lines that post nothing and the VAT
    // of each regime.
    void propuestasYBultos() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedPro");
        clave(d, "P3");
        aLineas(d);
        d.escribe("HisTLin", "1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisAlm", "A1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisRef", "ART2");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisCan", "2,5");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("HisPre"), QString("6,00"));
        QCOMPARE(d.texto("HisDto"), QString("3,00"));
        d.escribe("HisDto", "0");
        d.escribe("HisPre", "10");
        d.pulsaEn("HisPre", Qt::Key_Return);
        QCOMPARE(d.texto("HisDto"), QString("3,00")); // proposed into the empty discount
        QCOMPARE(d.texto("HisImp"), QString("25,00")); // still without it
        d.pulsaEn("HisDto", Qt::Key_Return);
        QCOMPARE(d.texto("CabBul"), QString("2,00")); // 2.5 x 1 = 2.5 -> 2
        linea(d, "ART1", "2,5", "10", "0");
        QCOMPARE(d.texto("CabBul"), QString("10,00")); // 2.5 x 3 = 7.5 -> 8
        QCOMPARE(pendiente(e, "ART2"), 2.5);
        QCOMPARE(pendiente(e, "ART1"), 2.5);
        linea(d, "SERV", "5", "1", "0");
        QCOMPARE(pendiente(e, "SERV"), 0.0);
        linea(d, {}, "1", "30", "0", "2");
        // A text line is committed from its description.
        d.escribe("HisTLin", "3");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisDes", "ENTREGAR POR LA MAÑANA");
        d.pulsaEn("HisDes", Qt::Key_Return);
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'PPR'").size(), 5);
        QCOMPARE(pendiente(e, "ART1"), 2.5);
        QCOMPARE(pendiente(e, "ART2"), 2.5);
        const auto tipos = e.consulta("SELECT HisTLin, HisIva, HisRec FROM Histo WHERE HisLin = 'PPR' ORDER BY IdHis");
        QCOMPARE(tipos[3].value("HisTLin").toString(), QString("2"));
        QCOMPARE(tipos[4].value("HisTLin").toString(), QString("3"));
        QCOMPARE(tipos[0].value("HisIva").toDouble(), 21.0);
        QCOMPARE(tipos[0].value("HisRec").toDouble(), 0.0); // regime "G": no surcharge
        d.cierra();

        // Exempt supplier: no VAT at all.
        FormDriver d2 = FormDriver::abre("FPedPro");
        clave(d2, "P2");
        aLineas(d2);
        linea(d2, "ART1", "1", "10", "0");
        const auto r = e.consulta("SELECT HisIva, HisRec FROM Histo WHERE HisPer = 'P2'");
        QCOMPARE(r[0].value("HisIva").toDouble(), 0.0);
        QCOMPARE(r[0].value("HisRec").toDouble(), 0.0);
        d2.cierra();
    }

    // The number box and the toolbar: another supplier's number gives its message and the
    // counter back; "Grabar" without lines is refused; "Eliminar" of three lines lowers each
    // pending receipt and removes the four rows; an order no longer pending cannot be deleted;
    // changed keys at the step into the lines clear the screen.
    void numeroYEliminar() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedPro");
        clave(d, "P1");
        d.pulsaBoton("Toolbar1", "Grabar");
        QVERIFY(msg.contains("No pueden grabarse pedidos sin lineas."));
        QCOMPARE(e.filas("Cabece"), 0);
        aLineas(d);
        linea(d, "ART1", "10", "10", "0");
        linea(d, "ART1", "5", "10", "0");
        linea(d, "ART2", "7", "10", "0");
        QCOMPARE(pendiente(e), 15.0);
        QCOMPARE(pendiente(e, "ART2"), 7.0);
        d.pulsa(Qt::Key_Escape); // the lines
        d.pulsa(Qt::Key_Escape); // the footer
        QCOMPARE(d.foco(), QString("CabPor"));
        d.clic("ValidaDocumento");
        QCOMPARE(cabTot(e), 220.0);
        QCOMPARE(d.foco(), QString("CabSer"));

        msg.clear();
        clave(d, "P2", "17");
        QVERIFY(msg.contains("Este Pedido corresponde a otro proveedor"));
        QCOMPARE(d.texto("CabNum"), QString("    18"));

        clave(d, "P1", "17");
        QCOMPARE(d.texto("CabTot"), QString("220,00"));
        QVERIFY(!d.habilitado("CabFec"));
        msg.clear();
        msg.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(msg.contains("¿Desea suprimir todo el documento?"));
        QCOMPARE(pendiente(e), 0.0);
        QCOMPARE(pendiente(e, "ART2"), 0.0);
        QCOMPARE(e.filas("Cabece"), 0);
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'PPR'").size(), 0);

        // An order in another state is refused.
        e.alta("Cabece", {{"CabTip", "P"}, {"CabDef", "P"}, {"CabEst", "A"}, {"CabSer", "A"},
                          {"CabPer", "P1"}, {"CabNum", "    30"}, {"CabFec", QDate::currentDate()}});
        e.alta("Histo", {{"HisTip", "P"}, {"HisDef", "P"}, {"HisEst", "A"}, {"HisLin", "PPR"},
                         {"HisSer", "A"}, {"HisPer", "P1"}, {"HisDoc2", "    30"},
                         {"HisTLin", "1"}, {"HisAlm", "A1"}, {"HisRef", "ART1"}, {"HisCan", 2.0},
                         {"HisFec", QDate::currentDate()}});
        clave(d, "P1", "30");
        msg.clear();
        d.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(msg.contains("No puede borrarse el documento."));
        QCOMPARE(e.filas("Cabece"), 1);

        // Keys changed after loading.
        msg.clear();
        d.escribe("CabNum", "31");
        d.pulsaEn("CabTex", Qt::Key_Return);
        QVERIFY(msg.contains("Se han cambiado los datos originales de la pantalla."));
        QCOMPARE(d.texto("CabSer"), QString());
        d.cierra();
    }

    // The price history of the supplier: two receipts and one miscellaneous entry naming the
    // supplier, oldest first; the second row picked fills price and discount.
    void historicoDePrecios() {
        EmpresaMotor e;
        datos(e);
        const auto entrada = [&](const char* mov, const char* per, const char* per2, int dia,
                                 double precio, double dto) {
            e.alta("Histo", {{"HisTip", mov == QString("EV") ? "I" : "P"}, {"HisDef", "A"},
                             {"HisEst", "A"}, {"HisLin", mov == QString("EV") ? "INT" : "ALB"},
                             {"HisTMov", mov}, {"HisSer", "A"}, {"HisPer", per}, {"HisPer2", per2},
                             {"HisTLin", "1"}, {"HisAlm", "A1"}, {"HisRef", "ART1"},
                             {"HisCan", 1.0}, {"HisPre", precio}, {"HisDto", dto},
                             {"HisFec", QDate(2024, 3, dia)}});
        };
        entrada("EP", "P1", "", 20, 11.0, 1.0);
        entrada("EV", "OPE", "P1", 5, 9.0, 2.0);
        entrada("EP", "P1", "", 10, 10.0, 3.0);
        entrada("EP", "P2", "", 1, 99.0, 0.0); // another supplier
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedPro");
        clave(d, "P1");
        aLineas(d);
        d.escribe("HisTLin", "1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisAlm", "A1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisRef", "ART1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisCan", "1");
        d.pulsa(Qt::Key_Return);
        d.clic("TablaPre");
        auto* precios = d.control<forms::Rejilla>("dbgPrecios");
        QVERIFY(precios->isVisible());
        QCOMPARE(precios->numeroFilas(), 3);
        QCOMPARE(precios->valor(0, "EtiPre").toDouble(), 9.0);
        QCOMPARE(precios->valor(2, "EtiPre").toDouble(), 11.0);
        precios->setFilaActual(1);
        d.pulsaEn("dbgPrecios", Qt::Key_Return);
        QCOMPARE(d.texto("HisPre"), QString("10,00"));
        QCOMPARE(d.texto("HisDto"), QString("3,00"));
        d.cierra();
    }

    // The stock panel hides the costs from a till user ("caja1"); the serial grid of the
    // article: a serial in once and out once is settled (not green), one out twice after one
    // entry is "ERRONEO" on red; a row taken fills the serial box.
    void panelesDeLinea() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Articulo", "ArtCodKey", {"ART1"}, {{"ArtMat", 1}});
        lineaMatricula(e, "M1", "EP", "ALB");
        lineaMatricula(e, "M1", "SF", "ALB");
        lineaMatricula(e, "M2", "EP", "ALB");
        lineaMatricula(e, "M2", "SF", "ALB");
        lineaMatricula(e, "M2", "SF", "FAC");
        lineaMatricula(e, "M3", "EP", "ALB");
        db::sesion().UsuarioActual = "caja1";
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedPro");
        clave(d, "P1");
        aLineas(d);
        d.escribe("HisTLin", "1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisAlm", "A1");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisRef", "ART1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("AlmSAct"), QString("100,00"));
        QCOMPARE(d.texto("AlmPreV"), QString("12,00"));
        QCOMPARE(d.texto("AlmPreM"), QString());
        QCOMPARE(d.texto("AlmPreU"), QString());
        d.pulsaEn("HisDes", Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisMat")); // the article carries serial numbers
        d.clic("TablaMat");
        auto* mat = d.control<forms::Rejilla>("dbgMat");
        QVERIFY(mat->isVisible());
        QCOMPARE(mat->numeroFilas(), 6);
        QVERIFY(d.captura(salida("FPedPro_matriculas.png")));
        int fila = -1;
        for (int i = 0; i < mat->numeroFilas(); ++i) {
            const QString serie = mat->valor(i, "EtiMat").toString();
            const QString estado = mat->valor(i, "EtiCli").toString();
            const bool punteada = mat->valor(i, "EtiPun").toBool();
            if (serie == "M1") QVERIFY(punteada);
            if (serie == "M2") QCOMPARE(estado, QString("ERRONEO"));
            if (serie == "M3") {
                QVERIFY(!punteada && estado == "ENTRADA");
                fila = i;
            }
        }
        mat->setFilaActual(fila);
        d.pulsaEn("dbgMat", Qt::Key_Return);
        QCOMPARE(d.texto("HisMat"), QString("M3"));
        QCOMPARE(d.texto("HisFec2"), QString("10/01/26"));
        d.cierra();
        db::sesion().UsuarioActual = "ADMIN";
    }

    // "Impresora" fills the user's print row of the order and opens the chooser on "*.Ppr";
    // the supplier-order model prints the order (read back with pdftotext).
    void imprimePedido() {
        EmpresaMotor e;
        datos(e);
        forms::registraFormulario("FModelo", [] { return new ModeloFalso; });
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedPro");
        clave(d, "P1");
        aLineas(d);
        linea(d, "ART1", "10", "12,5", "5");
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape);
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        d.pulsaBoton("Toolbar1", "Impresora");
        QCOMPARE(ModeloFalso::filtro, QString("*.Ppr"));
        QCOMPARE(e.consulta("SELECT AuxNum FROM CabAux WHERE AuxUsu = 'ADMIN'")[0]
                     .value("AuxNum").toString(), QString("    17"));
        d.cierra();
        db::Sesion& s = db::sesion();
        s.CarpetaDatos = QStringLiteral(APP_SOURCE_DIR) + "/data";
        reports::PeticionInforme p;
        p.ArchivoInforme = s.CarpetaDatos + "/Modelos/Normal.Ppr";
        p.ArchivoDatos = s.RutaBaseEmpresa;
        p.FormulaSeleccion = "{CabAux.AuxUsu} in 'ADMIN' to 'ADMIN'";
        const QString pdf = pdftools::outputDir("purchases") + "/pedido_proveedor.pdf";
        report::writePdf(reports::construyeInforme(p, false), pdf);
        pdftools::png(pdf, 1, pdftools::outputDir("purchases") + "/pedido_proveedor");
        const QString txt = pdftools::text(pdf);
        QVERIFY2(txt.contains("PEDIDO"), qPrintable(txt));
        QVERIFY2(txt.contains("PROVEEDOR P1"), qPrintable(txt));
        QVERIFY2(txt.contains("ARTICULO ART1"), qPrintable(txt));
        QVERIFY2(txt.contains("118,75"), qPrintable(txt));
    }

    // Opened from the supplier card (the supplier handed over: filled and checked, the focus
    // waiting in the series) and from the document query (the order loaded, its date fixed).
    void traspasos() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        db::Sesion& s = db::sesion();
        s.ProveedorPasado = "P2";
        FormDriver d = FormDriver::abre("FPedPro");
        QCOMPARE(d.texto("CabPer"), QString("P2"));
        QCOMPARE(d.texto("Nombre"), QString("PROVEEDOR P2"));
        QCOMPARE(d.foco(), QString("CabSer"));
        clave(d, "P2");
        aLineas(d);
        linea(d, "ART1", "1", "10", "0");
        d.cierra();
        QVERIFY(s.ProveedorPasado.isEmpty());

        s.SeriePasada = "A";
        s.ProveedorPasado = "P2";
        s.NumeroPasado = "    17";
        FormDriver d2 = FormDriver::abre("FPedPro");
        QCOMPARE(d2.texto("CabNum"), QString("    17"));
        QCOMPARE(d2.texto("CabTot"), QString("10,00"));
        QVERIFY(!d2.habilitado("CabFec"));
        QCOMPARE(d2.foco(), QString("CabNum"));
        d2.cierra();

        // The document button needs the supplier.
        FormDriver d3 = FormDriver::abre("FPedPro");
        d3.clic("BuscaDoc");
        QVERIFY(msg.contains("Debe introducir la SERIE y el PROVEEDOR"));
        QCOMPARE(d3.foco(), QString("CabSer"));
        d3.cierra();
    }

    // The menu entry opens it; the toolbar has the order editor's thirteen places.
    void menuYBarra() {
        EmpresaMotor e;
        datos(e);
        FormDriver d = FormDriver::abre("FPedPro");
        QCOMPARE(d.form()->windowTitle(), QString("Gestión de Pedidos a Proveedores"));
        for (const char* clave : {"Grabar", "Borrar", "Eliminar", "Docum", "Listar", "Calcula",
                                  "Impresora", "Ayuda", "Buscar", "F7", "Salir"})
            QVERIFY2(d.control<forms::BarraHerramientas>("Toolbar1")->boton(QString(clave)), clave);
        QVERIFY(!d.control<forms::BarraHerramientas>("Toolbar1")->boton(QString("Etiquetas")));
        d.cierra();
    }
};

QTEST_MAIN(TestFPedPro)
#include "test_fpedpro.moc"
