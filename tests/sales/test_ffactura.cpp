// The invoice editors driven by keyboard: the VAT of a line by window, regime and credit; the
// first save of each window (note counter, no invoice number for a note, the direct invoice's
// number drawn from a freed one or the counter); the number box's refusals (reverse charge
// both ways, invoiced, posted and accounted notes) with nothing left to save into; header
// loading and footer rules; the direct invoice's footer, options and exits; the posting diff
// of a commit, a re-commit, Esc and a failure in each window; and a picture of each.

#include <QtTest>

#include <QDir>
#include <QLineEdit>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "sales/FAlba.h"
#include "sales/FFactura.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "DatosFacturas.h"

using namespace datosfacturas;

namespace {

void cabecera(EmpresaMotor& e, int n, const QString& cli, const QString& estado = "A",
              const QString& isp = {}, const QString& ret = {}) {
    e.alta("Cabece", {{"CabTip", "C"},
                      {"CabDef", "A"},
                      {"CabEst", estado},
                      {"CabSer", "A"},
                      {"CabPer", cli},
                      {"CabNum", engine::FormateaNumero(n)},
                      {"CabISP", isp},
                      {"CabRet", ret},
                      {"CabFec", QDate::currentDate()},
                      {"CabPre", QDate::currentDate()}});
}

bool esDirecta(const QString& ventana) {
    return ventana == "FFacDir";
}

const QStringList kTablas = {"Almacen", "Clientes", "Series", "Histo", "Cabece", "Factu"};

FotoTablas foto(EmpresaMotor& e) {
    return FotoTablas::de(e, kTablas);
}

QString compara(const FotoTablas& a, const FotoTablas& b) {
    return a.compara(b);
}

} // namespace

class TestFFactura : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        datosfacturas::registraEditores();
    }

    void init() { db::sesion().ProgramaActivo.clear(); }

    // A test that stops half-way leaves no window behind for the next one.
    void cleanup() {
        datosfacturas::cierraVentanas();
    }

    // VAT and surcharge of an article line by window, customer regime and credit at the
    // previous rates; the reverse-charge window never charges VAT.
    void ivaPorVentana_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("articulo");
        QTest::addColumn<bool>("abono");
        QTest::addColumn<double>("iva");
        QTest::addColumn<double>("rec");
        QTest::newRow("nota general") << "FAlbaFac" << "CG" << "ART1" << false << 21.0 << 0.0;
        QTest::newRow("nota recargo") << "FAlbaFac" << "CR" << "ART1" << false << 21.0 << 5.2;
        QTest::newRow("nota exenta") << "FAlbaFac" << "CE" << "ART1" << false << 0.0 << 0.0;
        QTest::newRow("isp recargo") << "FFacISP" << "CR" << "ART1" << false << 0.0 << 0.0;
        QTest::newRow("isp general") << "FFacISP" << "CG" << "ART2" << false << 0.0 << 0.0;
        QTest::newRow("directa 21") << "FFacDir" << "CR" << "ART1" << false << 21.0 << 5.2;
        QTest::newRow("abono 21") << "FFacDir" << "CR" << "ART1" << true << 18.0 << 4.0;
        QTest::newRow("abono 10") << "FFacDir" << "CR" << "ART2" << true << 8.0 << 1.0;
        QTest::newRow("abono 4") << "FFacDir" << "CR" << "ART3" << true << 4.0 << 0.5;
        QTest::newRow("abono general") << "FFacDir" << "CG" << "ART2" << true << 8.0 << 0.0;
        QTest::newRow("abono exenta") << "FFacDir" << "CE" << "ART1" << true << 0.0 << 0.0;
    }
    void ivaPorVentana() {
        QFETCH(QString, ventana);
        QFETCH(QString, cliente);
        QFETCH(QString, articulo);
        QFETCH(bool, abono);
        QFETCH(double, iva);
        QFETCH(double, rec);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        clave(d, cliente);
        // The credit switch is never shown: it travels with the stored header.
        d.form()->setMarcado("AbonoIva", abono);
        aLineas(d);
        linea(d, articulo, "1");
        const auto his = e.consulta("SELECT HisIva, HisRec, HisLin, HisCan FROM Histo WHERE "
                                    "HisLin <> 'INI'");
        QCOMPARE(his.size(), 1);
        QCOMPARE(his[0].value("HisIva").toDouble(), iva);
        QCOMPARE(his[0].value("HisRec").toDouble(), rec);
        QCOMPARE(his[0].value("HisLin").toString(), QString(esDirecta(ventana) ? "FAC" : "ALB"));
        const auto cab = e.consulta("SELECT CabISP, CabIva FROM Cabece");
        QCOMPARE(cab[0].value("CabISP").toString(), QString(ventana == "FFacISP" ? "ISP" : ""));
        QCOMPARE(cab[0].value("CabIva").toString(), QString(abono ? "R" : ""));
        cierra(d);
    }

    // Packages with halves to even, and the serial number: upper-cased in the note-based
    // windows, as typed in the direct invoice.
    void bultosYMatricula_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("matricula");
        QTest::newRow("FAlbaFac") << "FAlbaFac" << "SN-1";
        QTest::newRow("FFacISP") << "FFacISP" << "SN-1";
        QTest::newRow("FFacDir") << "FFacDir" << "sn-1";
    }
    void bultosYMatricula() {
        QFETCH(QString, ventana);
        QFETCH(QString, matricula);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        e.cambia("Articulo", "ArtCodKey", {"ART1"}, {{"ArtMat", 1}});
        FormDriver d = FormDriver::abre(ventana);
        clave(d, "CG");
        aLineas(d);
        articulo(d, "ART1");
        d.pulsaEn("HisDes", Qt::Key_Return);
        QTRY_COMPARE(d.foco(), QString("HisMat"));
        d.teclea("sn-1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisCan"));
        cifras(d, "5"); // 2.5 packages: 2
        QCOMPARE(d.texto("CabBul"), QString("2,00"));
        linea(d, "ART2", "7"); // 3.5 packages: 4
        QCOMPARE(d.texto("CabBul"), QString("6,00"));
        QCOMPARE(e.consulta("SELECT CabBul FROM Cabece")[0].value("CabBul").toDouble(), 6.0);
        QCOMPARE(e.consulta("SELECT HisMat FROM Histo WHERE HisLin <> 'INI' ORDER BY IdHis")[0].value("HisMat").toString(),
                 matricula);
        cierra(d);
    }

    // First saves: a note numbered 7 leaves the counter at 12, one numbered 12 raises it to
    // 13, and neither draws an invoice number (a freed one stays free); the direct invoice is
    // proposed the customer's reserved freed number, stored under it with the row deleted and
    // the counter untouched, and the next one takes the counter.
    void primeraGrabacion() {
        EmpresaMotor e;
        datos(e);
        cabecera(e, 7, "CG");
        e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "A"}, {"FacNum", "    15"},
                         {"FacCli", "CR"}, {"FacEst", "R"}});
        ScriptedMsgBox msg;
        {
            FormDriver d = FormDriver::abre("FAlbaFac");
            clave(d, "CG", "7");
            aLineas(d);
            linea(d, "ART1", "1");
            QCOMPARE(e.consulta("SELECT SerAlb FROM Series")[0].value("SerAlb").toString(),
                     QString("    12"));
            d.pulsa(Qt::Key_Escape);
            d.pulsa(Qt::Key_Escape);
            // The next note (validation, which clears the window, is not part of this test).
            d.form()->habilita("Frame1", true);
            d.form()->habilita("Frame3", true);
            clave(d, "CG", "12");
            aLineas(d);
            linea(d, "ART1", "1");
            QCOMPARE(e.consulta("SELECT SerAlb FROM Series")[0].value("SerAlb").toString(),
                     QString("    13"));
            const auto cab = e.consulta("SELECT CabFac FROM Cabece WHERE CabNum = '    12'");
            QCOMPARE(cab[0].value("CabFac").toString().trimmed(), QString());
            QCOMPARE(e.filas("Factu"), 1);
            cierra(d);
        }
        FormDriver d = FormDriver::abre("FFacDir");
        d.escribe("CabSer", "A");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CabNum"), QString("    20"));
        QCOMPARE(d.texto("CabFac"), QString("    20"));
        d.escribe("CabPer", "CR");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CabNum"), QString("    15"));
        QCOMPARE(d.texto("CabFac"), QString("    15"));
        QCOMPARE(d.foco(), QString("CabFec"));
        QVERIFY(!d.habilitado("CabNum"));
        aLineas(d);
        linea(d, "ART1", "1");
        auto cab = e.consulta("SELECT CabNum, CabFac, CabEst, CabDef FROM Cabece WHERE CabDef = 'F'");
        QCOMPARE(cab.size(), 1);
        QCOMPARE(cab[0].value("CabNum").toString(), QString("    15"));
        QCOMPARE(cab[0].value("CabFac").toString(), QString("    15"));
        QCOMPARE(cab[0].value("CabEst").toString(), QString("F"));
        QCOMPARE(e.filas("Factu"), 0);
        QCOMPARE(e.consulta("SELECT SerFac FROM Series")[0].value("SerFac").toString(),
                 QString("    20"));
        // Closing with the invoice stored and not posted is refused.
        msg.clear();
        QVERIFY(!d.form()->descargar());
        QVERIFY(msg.contains("Tiene que grabar los datos de la factura. No puede salir."));
        QVERIFY(d.abierto());
        // Once posted (its register row exists) the window may go.
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "    15"}, {"FacCli", "CR"}});
        d.cierra();
        QVERIFY(!d.abierto());

        FormDriver d2 = FormDriver::abre("FFacDir");
        clave(d2, "CG");
        QCOMPARE(d2.texto("CabNum"), QString("    20"));
        aLineas(d2);
        linea(d2, "ART1", "1");
        QCOMPARE(e.consulta("SELECT SerFac FROM Series")[0].value("SerFac").toString(),
                 QString("    21"));
        cierra(d2);
    }

    // A series without an invoice counter proposes no number: the header cannot be left for
    // the lines and the focus goes back to the series.
    void facturaSinNumero() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Series", "SerCodKey", {"A"}, {{"SerFac", ""}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FFacDir");
        clave(d, "CG");
        QCOMPARE(d.texto("CabNum").trimmed(), QString());
        d.pulsaEn("CabTex", Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CabSer"));
        QVERIFY(!d.control<QWidget>("dbgHisto")->isEnabled());
        cierra(d);
    }

    // Refusals of the number box: reverse charge both ways (nothing loaded), and invoiced,
    // posted and accounted notes shown with their messages, with no row held: "Grabar" and
    // the step into the lines store nothing.
    void rechazos_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("isp");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("nota isp") << "FAlbaFac" << "A" << "ISP"
                                  << "Este Albarán corresponde a un documento de INVERSION DE "
                                     "SUJETO PASIVO. No puede modificarlo en esta opción. ";
        QTest::newRow("isp sin marca") << "FFacISP" << "A" << ""
                                       << "Este Albarán no corresponde a un documento de "
                                          "INVERSION DE SUJETO PASIVO.";
        QTest::newRow("facturado") << "FAlbaFac" << "F" << ""
                                   << "Este Albarán esta Facturado. No puede modificarlo en esta "
                                      "opción de programa. Pulse una tecla. ";
        QTest::newRow("contabilizado") << "FAlbaFac" << "C" << ""
                                       << "Este Albarán esta Contabilizado. No puede modificarlo. "
                                          "Pulse una tecla. ";
        QTest::newRow("actualizado") << "FFacISP" << "Z" << "ISP"
                                     << "Este Albarán esta Actualizado. No puede modificarlo. "
                                        "Pulse una tecla. ";
    }
    void rechazos() {
        QFETCH(QString, ventana);
        QFETCH(QString, estado);
        QFETCH(QString, isp);
        QFETCH(QString, aviso);
        EmpresaMotor e;
        datos(e);
        cabecera(e, 5, "CG", "A", ventana == "FFacISP" ? "ISP" : "");
        cabecera(e, 9, "CG", estado, isp);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        // A good note first: the refusal must not leave it to be saved into either.
        clave(d, "CG", "5");
        QVERIFY(d.form()->findChild<QWidget*>("Frame1")->isEnabled());
        d.escribe("CabTex", "CAMBIADO");
        msg.clear();
        clave(d, "CG", "9");
        QVERIFY2(msg.contains(aviso), qPrintable(msg.transcript()));
        const FotoTablas antes = foto(e);
        d.pulsaBoton("Toolbar1", "Grabar");
        d.pulsaEn("CabTex", Qt::Key_Return);
        QVERIFY(!d.form()->findChild<QWidget*>("dbgHisto")->isEnabled());
        QCOMPARE(compara(antes, foto(e)), QString());
        QCOMPARE(d.foco(), QString("CabSer"));
        cierra(d);
    }

    // The pick list: without a customer it asks for the key; a document picked is opened
    // with the number box's checks, so a reverse-charge note is refused in the note window.
    void listaDeDocumentos() {
        EmpresaMotor e;
        datos(e);
        cabecera(e, 5, "CG");
        cabecera(e, 9, "CG", "A", "ISP");
        QString elegido;
        forms::registraFormulario("FQryDoc", [&elegido] {
            db::sesion().CodigoElegido = elegido;
            return new Ventana("FQryDoc");
        });
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbaFac");
        d.clic("BuscaDoc");
        QVERIFY(msg.contains("Debe introducir la SERIE y el CLIENTE"));
        QCOMPARE(d.foco(), QString("CabSer"));
        d.escribe("CabSer", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("CabPer", "CG");
        d.pulsa(Qt::Key_Return);
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        elegido = "     5";
        d.clic("BuscaDoc");
        QCOMPARE(d.texto("CabNum"), QString("     5"));
        QVERIFY(!d.habilitado("CabFec"));
        msg.clear();
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        elegido = "     9";
        d.clic("BuscaDoc");
        QVERIFY(msg.contains("INVERSION DE SUJETO PASIVO"));
        const auto antes = foto(e);
        d.pulsaBoton("Toolbar1", "Grabar");
        QCOMPARE(compara(antes, foto(e)), QString());
        forms::olvidaFormulario("FQryDoc");
        cierra(d);
    }

    // The payment term of a customer invoiced by grouping: fixed in the reverse-charge window
    // (new and stored notes), typed in the note window.
    void formaDePago_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<bool>("habilitada");
        QTest::newRow("FAlbaFac") << "FAlbaFac" << true;
        QTest::newRow("FFacISP") << "FFacISP" << false;
    }
    void formaDePago() {
        QFETCH(QString, ventana);
        QFETCH(bool, habilitada);
        EmpresaMotor e;
        datos(e);
        e.cambia("Clientes", "CliCodKey", {"CG"}, {{"CliFac", "A"}, {"CliPag", "P30"}});
        cabecera(e, 5, "CG", "A", ventana == "FFacISP" ? "ISP" : "");
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        clave(d, "CG", "8");
        QCOMPARE(d.texto("CabPag"), QString("P30"));
        QCOMPARE(d.habilitado("CabPag"), habilitada);
        QVERIFY(d.habilitado("CabFec"));
        clave(d, "CG", "5");
        QCOMPARE(d.habilitado("CabPag"), habilitada);
        QVERIFY(!d.habilitado("CabFec"));
        cierra(d);
    }

    // Loading and footer: a withholding code no longer on file loads blank; an empty advance
    // is stored as 0; an advance over a positive total is blanked with the focus on the weight.
    void cabeceraYPie() {
        EmpresaMotor e;
        datos(e);
        e.alta("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}});
        cabecera(e, 3, "CG", "A", {}, "R15");
        cabecera(e, 4, "CG", "A", {}, "R99");
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbaFac");
        clave(d, "CG", "3");
        QCOMPARE(d.texto("CabRet"), QString("R15"));
        QCOMPARE(d.texto("RetePor"), QString("15,00"));
        clave(d, "CG", "4");
        QCOMPARE(d.texto("CabRet"), QString());
        QCOMPARE(d.texto("RetePor"), QString());
        clave(d, "CG", "8");
        aLineas(d);
        linea(d, "ART1", "30"); // 30 x 10.00 = 300.00
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape);
        QCOMPARE(d.foco(), QString("CabPor"));
        d.escribe("CabEnt", "500");
        d.pulsaEn("CabEnt", Qt::Key_Return);
        QCOMPARE(d.texto("CabEnt"), QString());
        QCOMPARE(d.foco(), QString("CabKil"));
        d.pulsaBoton("Toolbar1", "Grabar");
        const auto cab = e.consulta("SELECT CabEnt, CabTot FROM Cabece WHERE CabNum = '     8'");
        QCOMPARE(cab[0].value("CabEnt").toDouble(), 0.0);
        QCOMPARE(cab[0].value("CabTot").toDouble(), 300.0);
        d.escribe("CabEnt", "200");
        d.pulsaEn("CabEnt", Qt::Key_Return);
        QCOMPARE(d.texto("CabEnt"), QString("200,00"));
        cierra(d);
    }

    // A blocked customer: the note window shows his name and remark before the message; the
    // direct invoice shows only the message.
    void clienteBloqueado_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("FAlbaFac") << "FAlbaFac" << "CLIENTE R";
        QTest::newRow("FFacDir") << "FFacDir" << "CLIENTE G";
    }
    void clienteBloqueado() {
        QFETCH(QString, ventana);
        QFETCH(QString, nombre);
        EmpresaMotor e;
        datos(e);
        e.cambia("Clientes", "CliCodKey", {"CR"}, {{"CliBlo", true}, {"CliBloObs", "IMPAGADOS"}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        d.escribe("CabSer", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("CabPer", "CG");
        d.pulsa(Qt::Key_Return);
        d.escribe("CabPer", "CR");
        d.pulsaEn("CabPer", Qt::Key_Return);
        QVERIFY(msg.contains("CLIENTE BLOQUEADO IMPAGADOS"));
        QCOMPARE(d.texto("CabPer"), QString());
        QCOMPARE(d.foco(), QString("CabPer"));
        QCOMPARE(d.texto("Nombre"), nombre);
        cierra(d);
    }

    // The direct invoice's footer: Esc refused there; leaving the lines shows the posting
    // frame with the total; reaching the portfolio option stores the footer and shows the
    // net; its boxes follow the tick and take no separators of the posting file.
    void pieDeFacturaDirecta() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FFacDir");
        clave(d, "CG");
        aLineas(d);
        linea(d, "ART1", "3"); // 30.00
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!d.visible("Frame7"));
        d.pulsa(Qt::Key_Escape);
        QCOMPARE(d.foco(), QString("CabPor"));
        QVERIFY(d.visible("Frame7"));
        QVERIFY(d.habilitado("Correcto"));
        QCOMPARE(d.texto("CabTot2"), d.texto("CabTot"));
        QVERIFY(!d.texto("CabTot2").isEmpty());
        msg.clear();
        d.enfoca("CabDEsp");
        d.pulsa(Qt::Key_Escape);
        QVERIFY(msg.contains("Tiene que grabar los datos de la factura. No puede salir."));
        QVERIFY(d.abierto());
        d.escribe("CabPor", "10");
        d.enfoca("PasaConta");
        QCOMPARE(e.consulta("SELECT CabPor FROM Cabece")[0].value("CabPor").toDouble(), 10.0);
        QVERIFY(!d.texto("Neto").isEmpty());
        QVERIFY(!d.habilitado("Cartera"));
        d.clic("PasaConta");
        QVERIFY(d.marcado("PasaConta"));
        QVERIFY(d.habilitado("Cartera"));
        QCOMPARE(d.foco(), QString("Cartera"));
        d.teclea("C1,2");
        QCOMPARE(d.texto("Cartera"), QString("C12"));
        msg.clear();
        d.form()->setTexto("FechaCon", "31/02/26");
        d.enfoca("FechaCon");
        d.enfoca("Correcto");
        QVERIFY(msg.contains("¡¡¡ FECHA INCORRECTA !!!"));
        QCOMPARE(d.foco(), QString("FechaCon"));
        d.form()->setTexto("FechaCon", QDate::currentDate().toString("dd/MM/yy"));
        QVERIFY(d.captura(salida("FFacDir.png")));
        cierra(d);
    }

    // Each window's commit, an unchanged re-commit, Esc in the middle of a stored line and a
    // failure in the middle of a commit: every touched row as it was.
    void diferenciaDeContabilizacion_data() {
        QTest::addColumn<QString>("ventana");
        QTest::newRow("FAlbaFac") << "FAlbaFac";
        QTest::newRow("FFacISP") << "FFacISP";
        QTest::newRow("FFacDir") << "FFacDir";
    }
    void diferenciaDeContabilizacion() {
        QFETCH(QString, ventana);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        clave(d, "CR");
        aLineas(d);
        linea(d, "ART1", "4");
        const FotoTablas antes = foto(e);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 96.0);
        d.pulsa(Qt::Key_Escape);
        auto* rejilla = d.control<forms::Rejilla>("dbgHisto");
        const auto abre = [&] {
            rejilla->setFilaActual(0);
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QString("HisTLin"));
        };
        abre();
        d.pulsaEn("HisApl", Qt::Key_Return); // committed again unchanged
        QCOMPARE(compara(antes, foto(e)), QString());
        abre();
        d.escribe("HisCan", "9");
        d.pulsaEn("HisCan", Qt::Key_Escape);
        QCOMPARE(compara(antes, foto(e)), QString());
        abre();
        d.escribe("HisCan", "9");
        d.pulsa(Qt::Key_Return);
        engine::setPuntoDeControl([](const char* p) {
            if (QByteArray(p) == "postings") throw dao::DaoError(3051, "fallo provocado");
        });
        e.avisos().responde(false); // Cancel
        d.pulsaEn("HisApl", Qt::Key_Return);
        engine::setPuntoDeControl({});
        QVERIFY(msg.contains("fallo provocado") || e.avisos().contiene("fallo provocado"));
        QCOMPARE(compara(antes, foto(e)), QString());
        cierra(d);
    }

    // The line boxes in each window: an EAN code becomes the article's code; the quantity
    // proposes the price; a typed discount survives the price's Enter and a 0 is replaced by
    // the proposal; without an agent the commission is 0; a "caja" user sees no cost; a stored
    // line raised by 1 needs 1 unit of stock, moved to another article the whole quantity.
    void cajasDeLinea_data() {
        QTest::addColumn<QString>("ventana");
        QTest::newRow("FAlbaFac") << "FAlbaFac";
        QTest::newRow("FFacISP") << "FFacISP";
        QTest::newRow("FFacDir") << "FFacDir";
    }
    void cajasDeLinea() {
        QFETCH(QString, ventana);
        EmpresaMotor e;
        datos(e);
        e.cambia("Articulo", "ArtCodKey", {"ART1"}, {{"ArtCod2", "8412345678905"}});
        e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmSAct", 4.0}});
        e.cambia("Almacen", "AlmCodKey", {"A1", "ART2"}, {{"AlmSAct", 3.0}});
        e.alta("TarifasE", {{"TarETip", "C"},
                            {"TarECod", "CG"},
                            {"TarERef", "ART1"},
                            {"TarEPre", 10.0},
                            {"TarEDes", 10.0}});
        db::sesion().UsuarioActual = "caja1";
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        clave(d, "CG");
        aLineas(d);
        articulo(d, "8412345678905");
        QCOMPARE(d.texto("HisRef"), QString("ART1"));
        QCOMPARE(d.texto("AlmPreM"), QString());
        QCOMPARE(d.texto("AlmSAct"), QString("4,00"));
        d.escribe("HisCan", "3");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("HisPre"), QString("10,00"));
        d.escribe("HisDto", "5");
        d.pulsaEn("HisPre", Qt::Key_Return);
        QCOMPARE(d.texto("HisDto"), QString("5"));
        d.escribe("HisDto", "0");
        d.pulsaEn("HisPre", Qt::Key_Return);
        QCOMPARE(d.texto("HisDto"), QString("10,00"));
        d.escribe("HisCom", "7");
        d.pulsaEn("HisDto", Qt::Key_Return);
        QCOMPARE(d.texto("HisCom"), QString("0,00"));
        d.pulsaEn("HisCom", Qt::Key_Return);
        d.pulsaEn("HisApl", Qt::Key_Return); // stock 4 -> 1
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 1.0);

        bool entrada = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            entrada = m.form()->nombre() == "FEntrada";
            m.cierra();
        });
        d.pulsa(Qt::Key_Escape);
        auto* rejilla = d.control<forms::Rejilla>("dbgHisto");
        rejilla->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        // The customer's price history of the article, where each window keeps it.
        d.clic("TablaPre");
        auto* precios = d.control<forms::Rejilla>("dbgPrecios");
        QVERIFY(precios->isVisible());
        QCOMPARE(precios->geometry().left(), ventana == "FFacDir" ? 1320 / 15 : 720 / 15);
        QCOMPARE(precios->geometry().top(), 3120 / 15);
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!precios->isVisible());
        d.escribe("HisCan", "4"); // one more: the 1 left is enough
        d.pulsaEn("HisCan", Qt::Key_Return);
        QVERIFY(!entrada);
        QCOMPARE(d.foco(), QString("HisPre"));
        d.escribe("HisRef", "ART2");
        d.pulsaEn("HisRef", Qt::Key_Return);
        d.escribe("HisCan", "4"); // another article: 4 of 3 in stock
        d.pulsaEn("HisCan", Qt::Key_Return);
        QVERIFY(entrada);
        QCOMPARE(d.foco(), QString("HisCan"));
        db::sesion().UsuarioActual = "PRUEBAS";
        cierra(d);
    }

    // A stored line moved to an article whose stock was opened after the document's date is
    // refused as a new line would be; the stored line and its postings stay.
    void articuloCambiadoValidado() {
        EmpresaMotor e;
        datos(e);
        e.alta("Histo", {{"HisTip", "C"},
                         {"HisLin", "INI"},
                         {"HisTMov", "A "},
                         {"HisTLin", "1"},
                         {"HisAlm", "A1"},
                         {"HisRef", "ART2"},
                         {"HisFec", QDate::currentDate().addDays(30)}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbaFac");
        clave(d, "CG");
        aLineas(d);
        linea(d, "ART1", "2");
        const FotoTablas antes = foto(e);
        d.pulsa(Qt::Key_Escape);
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        msg.clear();
        e.avisos().limpia();
        d.pulsaEn("HisTLin", Qt::Key_Return);
        d.pulsaEn("HisAlm", Qt::Key_Return);
        d.escribe("HisRef", "ART2");
        d.pulsaEn("HisRef", Qt::Key_Return);
        QVERIFY(e.avisos().contiene("La fecha de apertura es superior a la del movimiento."));
        QCOMPARE(d.foco(), QString("HisRef"));
        d.pulsaEn("HisRef", Qt::Key_Escape);
        QCOMPARE(compara(antes, foto(e)), QString());
        cierra(d);
    }

    // A new reverse-charge note starts clear: no withholding, rate or invoice number of the
    // note shown before.
    void nuevoDocumentoLimpio() {
        EmpresaMotor e;
        datos(e);
        e.alta("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}});
        cabecera(e, 3, "CG", "A", "ISP", "R15");
        e.cambia("Cabece", "CabNumKey", {"C", "A", "A", "     3"}, {{"CabFac", "    30"}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FFacISP");
        clave(d, "CG", "3");
        QCOMPARE(d.texto("CabRet"), QString("R15"));
        QCOMPARE(d.texto("CabFac"), QString("    30"));
        clave(d, "CG", "8");
        QCOMPARE(d.texto("CabRet"), QString());
        QCOMPARE(d.texto("RetePor"), QString());
        QCOMPARE(d.texto("CabFac"), QString());
        QVERIFY(!d.marcado("AbonoIva"));
        cierra(d);
    }

    // Leaving the print frame: the invoice's filed document moves from the provisional
    // sent-invoice row to its register row, and the window is cleared for the next note.
    void salidaDelMarcoDeImpresion() {
        EmpresaMotor e;
        datos(e);
        cabecera(e, 3, "CG");
        e.alta("Factu", {{"FacTip", "E"}, {"FacSer", "A"}, {"FacNum", "    30"}, {"FacCli", "CG"},
                         {"FacDocum", "FAC-CG-A30.PDF"}});
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "    30"}, {"FacCli", "CG"}});
        db::sesion().GestionDocumental = true;
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlbaFac");
        clave(d, "CG", "3");
        // As the invoice's validation leaves it; the boxes no longer say which invoice it was.
        d.form()->setTexto("CabFac", "    29");
        static_cast<sales::FFactura*>(d.form())->abreImpresion({"A", "    30", "CG", QDate::currentDate()});
        d.clic("cmnSalir");
        db::sesion().GestionDocumental = false;
        const auto fac = e.consulta("SELECT FacTip, FacDocum FROM Factu");
        QCOMPARE(fac.size(), 1);
        QCOMPARE(fac[0].value("FacTip").toString(), QString("C"));
        QCOMPARE(fac[0].value("FacDocum").toString(), QString("FAC-CG-A30.PDF"));
        QCOMPARE(d.texto("CabSer"), QString());
        QCOMPARE(d.texto("CabNum"), QString());
        QVERIFY(!d.habilitado("FrameModelo"));
        QVERIFY(d.habilitado("CabSer"));
        QCOMPARE(d.foco(), QString("CabSer"));
        cierra(d);
    }

    // Pictures of the note-based windows with a line typed.
    void capturas_data() {
        QTest::addColumn<QString>("ventana");
        QTest::newRow("FAlbaFac") << "FAlbaFac";
        QTest::newRow("FFacISP") << "FFacISP";
    }
    void capturas() {
        QFETCH(QString, ventana);
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        QCOMPARE(d.form()->windowTitle(), ventana == "FAlbaFac"
                                              ? QString("Gestión de ALBARAN / FACTURA")
                                              : QString("FACTURAS DE INVERSION DE SUJETO PASIVO"));
        QCOMPARE(db::sesion().FacturaISP, ventana == "FFacISP");
        clave(d, "CG");
        aLineas(d);
        linea(d, "ART1", "3");
        linea(d, "ART2", "2");
        // The six-character header codes show whole at the window's own size.
        for (const char* caja : {"CabAge", "CabTar", "CabPag", "CabCon", "CabEnv", "CabFis"}) {
            auto* t = d.control<QLineEdit>(caja);
            QVERIFY2(t, caja);
            QVERIFY2(t->contentsRect().width() >= t->fontMetrics().horizontalAdvance(QStringLiteral("CONTAD")),
                     caja);
        }
        QVERIFY(d.captura(salida(ventana + ".png")));
        cierra(d);
        QVERIFY(!db::sesion().FacturaISP);
    }
};

QTEST_MAIN(TestFFactura)
#include "test_ffactura.moc"
