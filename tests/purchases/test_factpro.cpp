// The receipt of supplier orders driven by keyboard: a line received in part (the order line
// keeps the rest at the order's terms, the note line takes the typed terms, pending receipt
// taken back at the order's month, stock, average cost, monthly entries and the supplier's
// purchases at the reception month, the supplier's reference), more than ordered, the last
// line taking the order with it, a serial article unit by unit, a line another user removed;
// the whole receipt (note total from its own lines, order gone, counter raised), an order
// without lines, a taken note number, the rest of an order deleted on closing, a missing
// article; and a picture of the window.

#include <QtTest>

#include <QDir>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Conversion.h"
#include "engine/Documento.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "purchases/FActPro.h"
#include "purchases/FPedPro.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

const QDate kFechaPedido(2024, 2, 10);
const QString kRecepcion = "15/03/24";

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
    s.ProgramaActivo = "PACTPRO";
    s.UsuarioActual = "ADMIN";
    for (auto [art, mat] : {std::pair{"ART1", 0}, {"ART2", 0}, {"MAT", 1}}) {
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", art}, {"AlmSer", "N"},
                           {"AlmSAct", 10.0}, {"AlmPreM", 5.0}, {"AlmPreV", 12.0}});
        e.alta("Articulo", {{"ArtCod", art}, {"ArtNom", QString("ARTICULO ") + art},
                            {"ArtIva", "NOR"}, {"ArtBul", 1.0}, {"ArtMat", mat}});
    }
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Prove", {{"ProCod", "P1"}, {"ProNom", "PROVEEDOR P1"}, {"ProIva", "G"}});
    e.alta("RefPro", {{"RefArt", "ART1"}, {"RefPro", "P1"}, {"RefPreB", 9.0}, {"RefDto", 0.0}});
    e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerAlbP", "     5"}, {"SerRF", "N"}});
}

struct LineaPedido {
    const char* art;
    double cantidad, precio, dto;
    const char* tipo = "1";
};

// An order as the order editor leaves it: header, lines, their pending receipt and total.
void pedido(EmpresaMotor& e, const QString& numero, const QList<LineaPedido>& lineas) {
    double total = 0;
    for (const LineaPedido& l : lineas) {
        const double imp = l.cantidad * l.precio * (1 - l.dto / 100);
        total += imp;
        e.alta("Histo", {{"HisTip", "P"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PPR"},
                         {"HisTMov", "PP"}, {"HisSer", "A"}, {"HisPer", "P1"},
                         {"HisDoc2", numero}, {"HisTLin", l.tipo}, {"HisAlm", "A1"},
                         {"HisRef", l.art}, {"HisDes", QString("LINEA ") + l.art},
                         {"HisCan", l.cantidad}, {"HisPre", l.precio}, {"HisDto", l.dto},
                         {"HisImp", imp}, {"HisFec", kFechaPedido}});
        if (QString(l.tipo) == "1" && !e.fila("Almacen", "AlmCodKey", {"A1", l.art}).isEmpty())
            e.cambia("Almacen", "AlmCodKey", {"A1", l.art},
                     {{"AlmSPenR", e.campo("Almacen", "AlmCodKey", {"A1", l.art}, "AlmSPenR") +
                                       l.cantidad}});
    }
    e.alta("Cabece", {{"CabTip", "P"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                      {"CabPer", "P1"}, {"CabNum", numero}, {"CabFec", kFechaPedido},
                      {"CabPre", kFechaPedido}, {"CabTot", total}, {"CabCon", "C1"}});
}

double alm(EmpresaMotor& e, const char* art, const char* campo) {
    return e.campo("Almacen", "AlmCodKey", {"A1", art}, campo);
}

// Loads order `numero` and reaches the options with the reception date typed.
void abrePedido(FormDriver& d, const QString& numero) {
    d.escribe("CabSer", "A");
    d.pulsa(Qt::Key_Return);
    d.escribe("CabPer", "P1");
    d.pulsa(Qt::Key_Return);
    d.escribe("CabNum", numero);
    d.pulsa(Qt::Key_Return);
    d.escribe("CabPre2", kRecepcion);
    d.pulsaEn("CabTex", Qt::Key_Return);
}

void recibePorLineas(FormDriver& d) {
    d.clic("Check1"); // cleared: line by line
    d.clic("OK");
}

// Opens grid row `fila` and receives `cantidad` at `precio` and `dto`.
void recibe(FormDriver& d, int fila, const QString& cantidad, const QString& precio = {},
            const QString& dto = {}) {
    d.control<forms::Rejilla>("dbgHisto")->setFilaActual(fila);
    d.pulsaEn("dbgHisto", Qt::Key_Return);
    d.pulsaEn("Libro", Qt::Key_Return);
    d.escribe("HisCan", cantidad);
    d.pulsa(Qt::Key_Return);
    if (!precio.isEmpty()) d.escribe("HisPre", precio);
    d.pulsaEn("HisPre", Qt::Key_Return);
    if (!dto.isEmpty()) d.escribe("HisDto", dto);
    d.pulsaEn("HisDto", Qt::Key_Return);
}

} // namespace

class TestFActPro : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        purchases::registraFormularios();
    }

    void recepcionPorLineas() {
        EmpresaMotor e;
        datos(e);
        pedido(e, "     1", {{"ART1", 10, 10.0, 0}, {"ART2", 10, 4.0, 0}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FActPro");
        abrePedido(d, "1");
        QCOMPARE(d.texto("Albaran"), QString("     5"));
        QVERIFY(d.visible("Frame7"));
        QVERIFY(d.captura(salida("FActPro.png")));
        recibePorLineas(d);
        QCOMPARE(d.foco(), QString("dbgHisto"));

        // 4 of 10 at 12.00 - 10 %.
        recibe(d, 0, "4", "12", "10");
        const auto orden = e.consulta("SELECT HisCan, HisImp FROM Histo WHERE HisLin = 'PPR' "
                                      "AND HisRef = 'ART1'");
        QCOMPARE(orden[0].value("HisCan").toDouble(), 6.0);
        QCOMPARE(orden[0].value("HisImp").toDouble(), 60.0);
        const auto nota = e.consulta("SELECT HisCan, HisPre, HisDto, HisImp, HisDoc1, HisDoc2, "
                                     "HisTMov, HisFec FROM Histo WHERE HisLin = 'ALB'");
        QCOMPARE(nota.size(), 1);
        QCOMPARE(nota[0].value("HisCan").toDouble(), 4.0);
        QCOMPARE(nota[0].value("HisImp").toDouble(), 43.2);
        QCOMPARE(nota[0].value("HisDoc1").toString(), QString("     1"));
        QCOMPARE(nota[0].value("HisDoc2").toString(), QString("     5"));
        QCOMPARE(nota[0].value("HisTMov").toString(), QString("EP"));
        QCOMPARE(alm(e, "ART1", "AlmSPenR"), 6.0);
        QCOMPARE(alm(e, "ART1", "AlmSAct"), 14.0);
        QCOMPARE(alm(e, "ART1", "AlmPreM"), 6.66); // (10 x 5 + 43.20) / 14, to the price decimals
        QCOMPARE(alm(e, "ART1", "AlmPreU"), 12.0);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, 3 + 17), 4.0);  // AlmUE3
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, 3 + 29), 43.2); // AlmPE3
        QCOMPARE(e.campo("Prove", "ProCodKey", {"P1"}, 3 + 37), 43.2);
        QCOMPARE(e.campo("RefPro", "RefArtKey", {"ART1", "P1"}, "RefPreB"), 12.0);
        QCOMPARE(e.campo("RefPro", "RefArtKey", {"ART1", "P1"}, "RefDto"), 10.0);
        QCOMPARE(e.campo("RefPro", "RefArtKey", {"ART1", "P1"}, "RefPre"), 10.8);
        QCOMPARE(e.campo("RefPro", "RefArtKey", {"ART1", "P1"}, "RefUni"), 4.0);
        QCOMPARE(d.texto("CabTot"), QString("100,00")); // 60 + 40 left at order terms
        QCOMPARE(e.consulta("SELECT CabTot FROM Cabece WHERE CabDef = 'P'")[0].value("CabTot").toDouble(),
                 100.0);
        QCOMPARE(e.consulta("SELECT CabTot FROM Cabece WHERE CabDef = 'A'")[0].value("CabTot").toDouble(),
                 43.2);

        // 12 of the 6 left: only what was left comes off the pending receipt.
        recibe(d, 0, "12", "10", "0");
        QCOMPARE(alm(e, "ART1", "AlmSPenR"), 0.0);
        QCOMPARE(alm(e, "ART1", "AlmSAct"), 26.0);
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'PPR'").size(), 1);

        // The last line takes the order with it.
        recibe(d, 0, "10", "4", "0");
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'P'").size(), 0);
        QCOMPARE(alm(e, "ART2", "AlmSPenR"), 0.0);
        const auto cab = e.consulta("SELECT CabTot, CabBul, CabNum FROM Cabece WHERE CabDef = 'A'");
        QCOMPARE(cab.size(), 1);
        QCOMPARE(cab[0].value("CabTot").toDouble(), 43.2 + 120 + 40);

        // Closing the receipt: the footer into the note, its total from its lines.
        d.pulsaEn("dbgHisto", Qt::Key_Escape);
        QCOMPARE(d.foco(), QString("CabPor"));
        d.escribe("CabPor", "6");
        d.clic("ValidaDocumento");
        const auto fin = e.consulta("SELECT CabTot, CabPor FROM Cabece WHERE CabDef = 'A'");
        QCOMPARE(fin[0].value("CabPor").toDouble(), 6.0);
        QCOMPARE(fin[0].value("CabTot").toDouble(), 203.2);
        QCOMPARE(d.foco(), QString("CabSer"));
        d.cierra();
    }

    // A serial article of 3: three notes lines of one unit, the first with the line's serial.
    void matriculasPorUnidad() {
        EmpresaMotor e;
        datos(e);
        pedido(e, "     2", {{"MAT", 3, 100.0, 0}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FActPro");
        abrePedido(d, "2");
        recibePorLineas(d);
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisMat"));
        // The article's serial history: none yet.
        d.clic("TablaMat");
        QVERIFY(!d.control<forms::Rejilla>("dbgMat")->isVisible());
        d.escribe("HisMat", "s-1");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisFec2", Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisCan"));
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QVERIFY(d.visible("FrameMat"));
        QCOMPARE(d.texto("NumMat"), QString(" Matrícula 2 de 3"));
        d.pulsaEn("MeterMat", Qt::Key_Return);
        d.escribe("Matricula", "S-2");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("FechaMat", Qt::Key_Return);
        QCOMPARE(d.texto("NumMat"), QString(" Matrícula 3 de 3"));
        d.escribe("Matricula", "S-3");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("FechaMat", Qt::Key_Return);
        const auto l = e.consulta("SELECT HisCan, HisMat FROM Histo WHERE HisLin = 'ALB' ORDER BY IdHis");
        QCOMPARE(l.size(), 3);
        QCOMPARE(l[0].value("HisMat").toString(), QString("S-1"));
        QCOMPARE(l[1].value("HisMat").toString(), QString("S-2"));
        QCOMPARE(l[2].value("HisMat").toString(), QString("S-3"));
        for (const auto& r : l)
            QCOMPARE(r.value("HisCan").toDouble(), 1.0);
        QCOMPARE(alm(e, "MAT", "AlmSPenR"), 0.0);
        QCOMPARE(alm(e, "MAT", "AlmSAct"), 13.0);
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'P'").size(), 0);
        d.cierra();
    }

    // The supplier's earlier prices of the article, picked into the line being received.
    void historicoDePrecios() {
        EmpresaMotor e;
        datos(e);
        e.alta("Histo", {{"HisTip", "P"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                         {"HisTMov", "EP"}, {"HisSer", "A"}, {"HisPer", "P1"}, {"HisTLin", "1"},
                         {"HisAlm", "A1"}, {"HisRef", "ART1"}, {"HisCan", 1.0},
                         {"HisPre", 8.5}, {"HisDto", 2.0}, {"HisFec", QDate(2024, 1, 5)}});
        pedido(e, "    11", {{"ART1", 2, 10.0, 0}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FActPro");
        abrePedido(d, "11");
        recibePorLineas(d);
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        d.clic("TablaPre");
        auto* precios = d.control<forms::Rejilla>("dbgPrecios");
        QVERIFY(precios->isVisible());
        QCOMPARE(precios->numeroFilas(), 1);
        precios->setFilaActual(0);
        d.pulsaEn("dbgPrecios", Qt::Key_Return);
        QCOMPARE(d.texto("HisPre"), QString("8,50"));
        QCOMPARE(d.texto("HisDto"), QString("2,00"));
        QCOMPARE(d.texto("HisImp"), QString("16,66"));
        d.cierra();
    }

    // The order received whole at another workstation while this window had it loaded: the
    // 3 units typed here are refused, nothing is written twice, and the note keeps the total
    // of its lines (the stale window used to convert a line of the new note and overwrite
    // the headers' totals).
    void pedidoRecibidoPorOtroPuesto() {
        EmpresaMotor e;
        datos(e);
        pedido(e, "     3", {{"ART1", 10, 70.0, 0}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FActPro");
        abrePedido(d, "3");
        recibePorLineas(d);
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        {
            engine::DatosConversion otra;
            otra.programa = "PACTPRO";
            otra.CabTip = "P";
            otra.CabSer = "A";
            otra.CabPer = "P1";
            otra.CabNum = "     3";
            otra.Albaran = "    40";
            otra.fecha = QDate(2024, 5, 20);
            QVERIFY(engine::ActualizaDocumentoCompleto(otra));
        }
        const auto almacen = e.tabla("Almacen");
        const auto prove = e.tabla("Prove");
        const auto histo = e.tabla("Histo");
        d.escribe("HisCan", "3");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QVERIFY(msg.contains("Este movimiento ha sido modificado por otro usuario"));
        QCOMPARE(e.tabla("Histo"), histo);
        QCOMPARE(e.tabla("Almacen"), almacen);
        QCOMPARE(e.tabla("Prove"), prove);
        const auto notas = e.consulta("SELECT CabNum, CabTot FROM Cabece WHERE CabDef = 'A'");
        QCOMPARE(notas.size(), 1);
        QCOMPARE(notas[0].value("CabTot").toDouble(), 700.0);
        QCOMPARE(alm(e, "ART1", "AlmSAct"), 10.0 + 10);
        // The window shows the order as it is now: nothing left to receive.
        QCOMPARE(d.control<forms::Rejilla>("dbgHisto")->numeroFilas(), 0);
        QCOMPARE(d.texto("CabTot"), QString("0,00"));
        d.captura(QString(APP_TEST_OUTPUT_DIR) + "/purchases/FActPro-recibido-por-otro.png");
        d.cierra();
    }

    // A line removed by another user after it was opened: the message, nothing written.
    void lineaSuprimidaPorOtro() {
        EmpresaMotor e;
        datos(e);
        pedido(e, "     3", {{"ART1", 10, 10.0, 0}, {"ART2", 2, 1.0, 0}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FActPro");
        abrePedido(d, "3");
        recibePorLineas(d);
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        engine::baseEmpresa().execute("DELETE FROM Histo WHERE HisRef = 'ART1'");
        const auto antes = e.tabla("Almacen");
        d.escribe("HisCan", "4");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QVERIFY(msg.contains("Movimiento suprimido por otro usuario"));
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'ALB'").size(), 0);
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'A'").size(), 0);
        QCOMPARE(e.tabla("Almacen"), antes);
        d.cierra();
    }

    // The whole order at once: three lines under one note, HisDoc1 the order, HisDoc3 six
    // blanks, the note's total their sum (the order's stored total is stale on purpose), its
    // packages the order's (typed there), the order gone and the counter raised.
    void recepcionCompleta() {
        EmpresaMotor e;
        datos(e);
        pedido(e, "     4", {{"ART1", 2, 10.0, 0}, {"ART2", 3, 5.0, 10}, {"", 0, 0, 0, "3"}});
        e.cambia("Cabece", "CabCodNumKey", {"P", "P", "A", "P1", "     4"},
                 {{"CabTot", 0.0}, {"CabBul", 7.0}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FActPro");
        abrePedido(d, "4");
        QVERIFY(d.marcado("Check1"));
        d.clic("OK");
        QCOMPARE(msg.lastPrompt(), QString("Proceso finalizado"));
        const auto l = e.consulta("SELECT HisDoc1, HisDoc2, HisDoc3, HisLin, HisFec FROM Histo");
        QCOMPARE(l.size(), 3);
        for (const auto& r : l) {
            QCOMPARE(r.value("HisLin").toString(), QString("ALB"));
            QCOMPARE(r.value("HisDoc1").toString(), QString("     4"));
            QCOMPARE(r.value("HisDoc2").toString(), QString("     5"));
            QCOMPARE(r.value("HisDoc3").toString(), QString("      "));
        }
        const auto cab = e.consulta("SELECT CabDef, CabTot, CabBul FROM Cabece");
        QCOMPARE(cab.size(), 1);
        QCOMPARE(cab[0].value("CabDef").toString(), QString("A"));
        QCOMPARE(cab[0].value("CabTot").toDouble(), 20 + 13.5);
        QCOMPARE(cab[0].value("CabBul").toDouble(), 7.0);
        QCOMPARE(e.consulta("SELECT SerAlbP FROM Series")[0].value("SerAlbP").toString(),
                 QString("     6"));
        QCOMPARE(alm(e, "ART1", "AlmSPenR"), 0.0);
        QCOMPARE(alm(e, "ART2", "AlmSAct"), 13.0);
        QCOMPARE(d.foco(), QString("CabSer"));
        d.cierra();
    }

    // Whole receipts that change less: an order without lines loses its header and gives no
    // note; a missing article changes nothing; a note number taken by another order's note is
    // replaced by the last one + 1, while the note of this same order is joined.
    void recepcionCompletaLimites() {
        EmpresaMotor e;
        datos(e);
        pedido(e, "     6", {});
        pedido(e, "     7", {{"ART1", 1, 10.0, 0}, {"NOEXISTE", 1, 1.0, 0}});
        pedido(e, "     8", {{"ART1", 1, 10.0, 0}});
        pedido(e, "     9", {{"ART2", 1, 10.0, 0}});
        // Note 5 already holds lines of order 9.
        e.alta("Cabece", {{"CabTip", "P"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                          {"CabPer", "P1"}, {"CabNum", "     5"}, {"CabFec", kFechaPedido},
                          {"CabTot", 1.0}});
        e.alta("Histo", {{"HisTip", "P"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                         {"HisTMov", "EP"}, {"HisSer", "A"}, {"HisPer", "P1"},
                         {"HisDoc2", "     5"}, {"HisDoc1", "     9"}, {"HisTLin", "1"},
                         {"HisAlm", "A1"}, {"HisRef", "ART2"}, {"HisCan", 1.0}, {"HisImp", 1.0},
                         {"HisFec", kFechaPedido}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FActPro");
        abrePedido(d, "6");
        d.clic("OK");
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabNum = '     6'").size(), 0);
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'A'").size(), 1);

        const auto histo = e.tabla("Histo");
        const auto almacen = e.tabla("Almacen");
        abrePedido(d, "7");
        d.clic("OK");
        QVERIFY(msg.contains("No existe alguna referencia de este documento."));
        QCOMPARE(e.tabla("Histo"), histo);
        QCOMPARE(e.tabla("Almacen"), almacen);
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabNum = '     7'").size(), 1);

        abrePedido(d, "8");
        QCOMPARE(d.texto("Albaran"), QString("     6")); // 5 belongs to order 9's note
        d.clic("OK");
        QCOMPARE(e.consulta("SELECT HisDoc2 FROM Histo WHERE HisDoc1 = '     8'")[0]
                     .value("HisDoc2").toString(), QString("     6"));

        abrePedido(d, "9");
        d.escribe("Albaran", "5");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("CabTex", Qt::Key_Return);
        d.clic("OK");
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisDoc2 = '     5'").size(), 2);
        QCOMPARE(e.consulta("SELECT CabTot FROM Cabece WHERE CabNum = '     5'")[0]
                     .value("CabTot").toDouble(), 11.0);
        d.cierra();
    }

    // A typed note number is right-aligned; with "Mantener Resto" clear, closing the receipt
    // deletes the rest of the order and its pending receipt.
    void restoDelPedido() {
        EmpresaMotor e;
        datos(e);
        pedido(e, "    10", {{"ART1", 10, 10.0, 0}, {"ART2", 4, 1.0, 0}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FActPro");
        d.escribe("CabSer", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("CabPer", "P1");
        d.pulsa(Qt::Key_Return);
        d.escribe("CabNum", "10");
        d.pulsa(Qt::Key_Return);
        d.escribe("Albaran", "12");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Albaran"), QString("    12"));
        d.escribe("CabPre2", kRecepcion);
        d.pulsaEn("CabTex", Qt::Key_Return);
        recibePorLineas(d);
        QVERIFY(!d.marcado("Check2"));
        recibe(d, 0, "3", "10", "0");
        d.pulsaEn("dbgHisto", Qt::Key_Escape);
        d.clic("ValidaDocumento");
        QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE CabDef = 'P'").size(), 0);
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'PPR'").size(), 0);
        QCOMPARE(alm(e, "ART1", "AlmSPenR"), 0.0);
        QCOMPARE(alm(e, "ART2", "AlmSPenR"), 0.0);
        QCOMPARE(e.consulta("SELECT CabNum FROM Cabece WHERE CabDef = 'A'")[0]
                     .value("CabNum").toString(), QString("    12"));
        QCOMPARE(e.consulta("SELECT SerAlbP FROM Series")[0].value("SerAlbP").toString(),
                 QString("    13"));
        d.cierra();
    }
};

QTEST_MAIN(TestFActPro)
#include "test_factpro.moc"
