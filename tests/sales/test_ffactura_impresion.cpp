// Printing in the invoice editors. The print frame prints, previews and files the PDF of the
// invoice the window validated, whatever the user's print rows hold by then (a label print of
// the same note leaves one row per package there): the printed and the filed PDF read back with
// its number, customer and totals, the register records the file and leaving the frame keeps
// it there. An invoice that is not there prints nothing. The toolbar: the printing family under
// each window's models, "Grabar" without lines, and "Docum" with its three outcomes.
// The note window's send button goes through the document printing's model chooser.

#include <QtTest>

#include <QFile>
#include <QPrinter>

#include "engine/Impresion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Impresora.h"
#include "sales/FAlba.h"
#include "sales/FFactura.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "DatosFacturas.h"

using namespace datosfacturas;

namespace {

const QDate kFecha(2025, 3, 4);
const QString kNota = "     5";
const QString kFactura = "    31";

// Note 5 of customer C1 invoiced as invoice 31 of series A and posted, as the validation leaves
// it: header and line in "Z" (`estado`), the emission row in "Z", the register's customer row.
// The reverse-charge note carries no VAT.
void facturaValidada(EmpresaPrueba& emp, bool inversion, const QString& estado = "Z") {
    emp.cliente("C1", "FERRETERÍA GARCÍA, S.L.",
                {{"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"}, {"CliFac", "F"},
                 {"CliDni", "B50123456"}});
    emp.fila("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    emp.articulo("ART1", "TORNILLO DE ACERO", 12.5, {{"ArtIva", "NOR"}, {"AlmSAct", 90.0}}, "A1");
    emp.serie("A", "SERIE A", {{"SerAlb", "     9"}, {"SerFac", "    32"}, {"SerIva", "1"},
                               {"SerRF", "N"}});
    emp.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", estado}, {"CabSer", "A"},
                        {"CabPer", "C1"}, {"CabNum", kNota}, {"CabFac", kFactura},
                        {"CabFec", kFecha}, {"CabPre", kFecha}, {"CabTot", 125.0}, {"CabBul", 2.0},
                        {"CabISP", inversion ? "ISP" : ""}});
    emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", estado}, {"HisSer", "A"},
                       {"HisPer", "C1"}, {"HisDoc2", kNota}, {"HisDoc3", kFactura},
                       {"HisLin", "ALB"}, {"HisFec", kFecha}, {"HisTLin", "1"}, {"HisAlm", "A1"},
                       {"HisRef", "ART1"}, {"HisDes", "TORNILLO DE ACERO"}, {"HisCan", 10.0},
                       {"HisPre", 12.5}, {"HisImp", 125.0}, {"HisIva", inversion ? 0.0 : 21.0}});
    emp.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiEst", "Z"}, {"EmiSer", "A"},
                        {"EmiCli", "C1"}, {"EmiAlb", kNota}, {"EmiFac", kFactura},
                        {"EmiFec", kFecha}, {"EmiIva", "G"}, {"EmiFor", "F"}});
    const double neto = inversion ? 125.0 : 151.25;
    emp.fila("Factu", {{"FacTip", "C"}, {"FacEst", "Z"}, {"FacPro", "A"}, {"FacCob", "I"},
                       {"FacSer", "A"}, {"FacNum", kFactura}, {"FacCli", "C1"},
                       {"FacFec", kFecha}, {"FacBru", 125.0}, {"FacBas1", 125.0},
                       {"FacIva1", inversion ? 0.0 : 21.0},
                       {"FacCuoI1", inversion ? 0.0 : 26.25}, {"FacNetP", neto},
                       {"FacNet", neto}, {"FacISP", inversion ? "ISP" : ""}});
}

// What a label print of the same note leaves in the user's print rows: one row per package,
// its ordinal where an invoice row has its number.
void etiquetasEnBuffer() {
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.tipo = "C";
    ctx.clase = "A";
    ctx.serie = "A";
    QVERIFY(engine::PreparaEtiquetasBultos(ctx, "C1", kNota));
}

QVariant valor(EmpresaPrueba& emp, const QString& sql, const QVariantList& p = {}) {
    dao::Recordset rs = emp.base().openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return rs.eof() ? QVariant() : rs.value(0);
}

QString documentoRegistrado(EmpresaPrueba& emp) {
    return valor(emp, "SELECT FacDocum FROM Factu WHERE FacTip = 'C' AND FacNum = ?", {kFactura})
        .toString();
}

sales::FacturaValidada validada(const QString& numero = kFactura) {
    return {"A", numero, "C1", kFecha};
}

} // namespace

class TestFFacturaImpresion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        datosfacturas::registraEditores();
        reports::registraFormularios();
    }

    void cleanup() {
        reports::setPreparaImpresora({});
        datosfacturas::cierraVentanas();
    }

    void marcoDeImpresion_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<bool>("gestion");
        QTest::addColumn<QString>("modelo");
        QTest::addColumn<QString>("neto");
        QTest::newRow("nota") << "FAlbaFac" << true << "Normal.Fac" << "151,25";
        QTest::newRow("inversion") << "FFacISP" << true << "Normal.ISP" << "125,00";
        QTest::newRow("sin gestion documental") << "FAlbaFac" << false << "Normal.Fac"
                                                << "151,25";
    }
    // "Imprimir" after a label print: the printer gets invoice 31 from the user's rows built
    // again for it, the PDF is filed as FAC-C1-A    31.PDF and recorded (only when the company
    // keeps documents); "Pantalla" shows it and files it again; "cmnSalir" keeps the record.
    void marcoDeImpresion() {
        QFETCH(QString, ventana);
        QFETCH(bool, gestion);
        QFETCH(QString, modelo);
        QFETCH(QString, neto);
        EmpresaPrueba emp;
        facturaValidada(emp, ventana == "FFacISP", "A");
        db::Sesion& s = db::sesion();
        s.GestionDocumental = gestion;
        const QString impreso = salida(ventana + (gestion ? "_factura.pdf" : "_sin_gestion.pdf"));
        QFile::remove(impreso);
        reports::setPreparaImpresora([&impreso](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(impreso);
        });
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        auto* f = static_cast<sales::FFactura*>(d.form());
        // The note on screen as its validation leaves it: posted, its keys and lines closed.
        clave(d, "C1", "5");
        QCOMPARE(d.texto("CabTot"), QString("125,00"));
        emp.base().execute("UPDATE Cabece SET CabEst = 'Z'");
        emp.base().execute("UPDATE Histo SET HisEst = 'Z' WHERE HisTip = 'C'");
        for (const char* marco : {"Frame1", "Frame3", "Frame5", "dbgHisto"})
            d.form()->habilita(marco, false);
        QVERIFY(!d.habilitado("FrameModelo"));
        f->abreImpresion(validada());
        QVERIFY(d.habilitado("FrameModelo"));
        QCOMPARE(d.foco(), QString("File1"));
        QCOMPARE(f->modeloElegido(), modelo);
        QCOMPARE(d.form()->findChild<QWidget*>("cmnSend") != nullptr, ventana == "FAlbaFac");
        if (ventana == "FAlbaFac" && gestion) QVERIFY(d.captura(salida("FAlbaFac_Impresion.png")));

        if (ventana == "FAlbaFac") {
            // Sending goes through the document printing's model chooser.
            QString modelos;
            FormDriver::cuandoAbraModal([&modelos](FormDriver& m) {
                modelos = m.form()->nombre() + " " + db::sesion().FiltroModelos;
                m.cierra();
            });
            d.clic("cmnSend");
            QCOMPARE(modelos, QString("FModelo *.Fac"));
        }
        etiquetasEnBuffer();
        d.clic("Imprimir");
        QVERIFY2(msg.count() == 0, qPrintable(msg.transcript()));
        QCOMPARE(f->peticion().FormulaSeleccion, QString("{CabAux.AuxUsu} in 'VUDEDU' to 'VUDEDU'"));
        QVERIFY(f->peticion().ArchivoInforme.endsWith("\\Modelos\\" + modelo));
        QCOMPARE(f->peticion().Destino, 1);
        // The user's rows are the invoice's own, with its totals.
        const auto filas = emp.base().openRecordset(
            "SELECT COUNT(*), MIN(AuxFac), MAX(AuxNet) FROM CabAux WHERE AuxUsu = 'VUDEDU'", {},
            dao::RecordsetType::Snapshot);
        QCOMPARE(filas.value(0).toInt(), 1);
        QCOMPARE(filas.value(1).toString(), kFactura);
        const QString texto = pdftools::text(impreso);
        for (const QString& parte : {QString("A/31"), QString("FERRETERÍA GARCÍA, S.L."), neto,
                                     QString("TORNILLO DE ACERO")})
            QVERIFY2(texto.contains(parte), qPrintable(parte + "\n" + texto));

        const QString carpeta = emp.carpetaEmpresa() + "/DOCUMENTOS/";
        const QString archivado = carpeta + "FAC-C1-A    31.PDF";
        QCOMPARE(QFile::exists(archivado), gestion);
        QVERIFY(!QFile::exists(carpeta + "FAC-C1-A     1.PDF"));
        QCOMPARE(documentoRegistrado(emp), gestion ? QString("FAC-C1-A    31.PDF") : QString());
        if (gestion) {
            const QString pdf = pdftools::text(archivado);
            for (const QString& parte : {QString("A/31"), QString("FERRETERÍA GARCÍA, S.L."), neto})
                QVERIFY2(pdf.contains(parte), qPrintable(parte + "\n" + pdf));
            QFile::remove(archivado);
        }
        QVERIFY(d.habilitado("cmnSalir"));

        // On screen: the viewer shows it, and the PDF is filed again.
        int visores = 0;
        FormDriver::cuandoAbraModal([&visores](FormDriver& m) {
            visores += m.form()->nombre() == "CRXI";
            m.cierra();
        });
        d.clic("Pantalla");
        QCOMPARE(visores, 1);
        QCOMPARE(f->peticion().Destino, 0);
        QCOMPARE(QFile::exists(archivado), gestion);

        d.clic("cmnSalir");
        QCOMPARE(documentoRegistrado(emp), gestion ? QString("FAC-C1-A    31.PDF") : QString());
        QVERIFY(!d.habilitado("FrameModelo"));
        QVERIFY(!f->facturaValidada().valida());
        QCOMPARE(d.foco(), QString("CabSer"));
        s.GestionDocumental = false;
        d.cierra();
    }

    // An invoice the window holds that is not on file: the user is told, nothing is printed
    // or filed, and the user's print rows are left empty rather than printed as they were.
    void facturaQueNoEsta() {
        EmpresaPrueba emp;
        facturaValidada(emp, false);
        db::sesion().GestionDocumental = true;
        bool impreso = false;
        reports::setPreparaImpresora([&impreso](QPrinter& p) {
            impreso = true;
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(salida("no_impreso.pdf"));
        });
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbaFac");
        static_cast<sales::FFactura*>(d.form())->abreImpresion(validada("    99"));
        etiquetasEnBuffer();
        d.clic("Imprimir");
        QVERIFY2(msg.contains("No existe la factura A/99 del cliente C1."), qPrintable(msg.transcript()));
        QVERIFY(!impreso);
        QCOMPARE(valor(emp, "SELECT COUNT(*) FROM CabAux").toInt(), 0);
        QVERIFY(QDir(emp.carpetaEmpresa() + "/DOCUMENTOS").entryList(QDir::Files).isEmpty());
        db::sesion().GestionDocumental = false;
        d.cierra();
    }

    void familiaDeImpresion_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("documento");
        QTest::newRow("nota") << "FAlbaFac" << "*.Fac";
        QTest::newRow("inversion") << "FFacISP" << "*.ISP";
        QTest::newRow("directa") << "FFacDir" << "*.Fad";
    }
    // The document, its packages' labels and its articles' labels go to the model chooser
    // under the window's option code: 3 and 5 units of half a package each make 4 packages on
    // the header (halves to even) and 1 + 2 article labels (cut).
    void familiaDeImpresion() {
        QFETCH(QString, ventana);
        QFETCH(QString, documento);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        QStringList vistos;
        forms::registraFormulario("FModelo", [&vistos, &e] {
            const db::Sesion& s = db::sesion();
            vistos << s.FiltroModelos + " " + s.ProgramaActivo + " " +
                          QString::number(e.filas("CabAux"));
            return new Ventana("FModelo");
        });
        FormDriver d = FormDriver::abre(ventana);
        auto* f = static_cast<sales::FFactura*>(d.form());
        datosfacturas::documento(d, "CG", {{"ART1", "3"}, {"ART2", "5"}});
        for (int i = 0; i < 3; ++i)
            FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        const QString programa = f->diferencias().programa;
        f->ImprimeDocumento();
        f->ImprimeEtiquetasBultos();
        f->ImprimeEtiquetasUnidades();
        QCOMPARE(vistos, (QStringList{documento + " " + programa + " 1",
                                      "*.Env " + programa + " 4", "*.Env " + programa + " 3"}));
        auto* barra = d.control<forms::BarraHerramientas>("Toolbar1");
        // The caption (the button's key may follow it).
        QVERIFY(barra->boton("Etiquetas")->toolTip().startsWith(
            ventana == "FFacDir" ? QString("Impresión de Etiquetas")
                                 : QString("Impresión de Etiquetas de Envio")));
        QCOMPARE(barra->posicion("Impresora") != 0, ventana != "FFacDir");
        forms::olvidaFormulario("FModelo");
        cierra(d);
    }

    void grabarSinLineas_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("nota") << "FAlbaFac" << "No pueden grabarse albaranes sin lineas.";
        QTest::newRow("inversion") << "FFacISP" << "No pueden grabarse albaranes sin lineas.";
        QTest::newRow("directa") << "FFacDir" << "No pueden grabarse facturas sin lineas.";
    }
    // A document without lines is never stored: a direct invoice would draw an invoice number
    // that its posting then throws away with the empty header.
    void grabarSinLineas() {
        QFETCH(QString, ventana);
        QFETCH(QString, aviso);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        clave(d, "CG");
        d.pulsaBoton("Toolbar1", "Grabar");
        QVERIFY2(msg.contains(aviso), qPrintable(msg.transcript()));
        QCOMPARE(e.filas("Cabece"), 0);
        const auto series = e.consulta("SELECT SerAlb, SerFac FROM Series");
        QCOMPARE(series[0].value("SerAlb").toString(), QString("    12"));
        QCOMPARE(series[0].value("SerFac").toString(), QString("    20"));
        cierra(d);
    }

    void documentosDelCliente_data() {
        QTest::addColumn<QString>("elegido");
        QTest::newRow("ninguno") << "";
        QTest::newRow("una nota") << "    12";
        QTest::newRow("suprimida entretanto") << "    44";
    }
    // "Docum": the pick list over the customer's notes of the series (the user's list rows made
    // first); nothing chosen empties the number box only; a note chosen is opened; one deleted
    // by another workstation leaves the window empty.
    void documentosDelCliente() {
        QFETCH(QString, elegido);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        int filasLista = -1;
        forms::registraFormulario("FQryAlb", [&] {
            filasLista = e.filas("CabPan");
            db::sesion().CodigoElegido = elegido;
            return new Ventana("FQryAlb");
        });
        FormDriver nota = FormDriver::abre("FAlbaFac");
        clave(nota, "CG");
        aLineas(nota);
        linea(nota, "ART1", "3");
        const QString total = nota.texto("CabTot");
        nota.cierra();

        FormDriver d = FormDriver::abre("FAlbaFac");
        clave(d, "CG");
        QCOMPARE(d.texto("CabNum"), QString("    13"));
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        d.pulsaBoton("Toolbar1", "Docum");
        QCOMPARE(filasLista, 1);
        if (elegido.isEmpty()) {
            QCOMPARE(d.texto("CabNum"), QString());
            QCOMPARE(d.texto("CabPer"), QString("CG"));
            QCOMPARE(d.texto("CabSer"), QString("A"));
        } else if (elegido == "    12") {
            QCOMPARE(d.texto("CabNum"), elegido);
            QCOMPARE(d.texto("CabTot"), total);
            QVERIFY(static_cast<sales::FFactura*>(d.form())->cabeceraGrabada());
        } else {
            QCOMPARE(d.texto("CabSer"), QString());
            QCOMPARE(d.texto("CabNum"), QString());
            QVERIFY(!static_cast<sales::FFactura*>(d.form())->cabeceraGrabada());
            QCOMPARE(d.foco(), QString("CabSer"));
        }
        forms::olvidaFormulario("FQryAlb");
        d.cierra();
    }
};

QTEST_MAIN(TestFFacturaImpresion)
#include "test_ffactura_impresion.moc"
