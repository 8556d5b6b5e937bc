// The order, quote and proforma editors opened from their menu entries of the principal window
// (the process registered while open and removed on closing), and opened as the customer card opens them: the customer handed over is
// taken by orders and quotes and ignored by proformas; "Listar" opens the printing window of
// the kind.

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QtTest>

using namespace shell;

namespace {

class Ventana : public forms::DialogBase {
public:
    explicit Ventana(const QString& nombre) : forms::DialogBase(nombre) {}
};

// The signed-on user's process rows of the title.
int procesos(const ArranquePrueba& a, const char* titulo) {
    dao::Database d = dao::Database::open(a.carpetaDatos() + "/PRUEBA/gesvornw.mdb",
                                          {.connect = db::ConexionEmpresa()});
    dao::Recordset rs = d.openRecordset("SELECT COUNT(*) AS n FROM LisErr WHERE LisUsu = ? AND "
                                        "LisTex = ?",
                                        {QString("VUDEDU"), QString(titulo)},
                                        dao::RecordsetType::Snapshot);
    return rs["n"].toInt();
}

} // namespace

class TestMenuPedidosCliente : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        registraFormulariosShell();
        instalaComportamientoFormularios();
        registraVentanasConsulta();
        registraAgenda();
        instalaRegistroProcesos();
        sales::registraFormularios();
    }

    void abiertasDesdeElMenu() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        QPointer<fMenu> menu = a.arranca();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        const struct {
            const char *entrada, *ventana, *caption, *programa, *titulo;
        } casos[] = {{"PedPedCli", "FPedCli", "Gestión de Pedidos de Clientes", "PPEDCLI",
                      "PEDIDOS DE CLIENTE"},
                     {"PedPreCli", "FPresu", "Gestión de Presupuestos de Clientes", "PPRESU",
                      "PRESUPUESTOS DE CLIENTE"},
                     {"PedFacPro", "FProFor", "Gestión de Facturas Proformas", "PPROFOR",
                      "FACTURAS PROFORMA"}};
        for (const auto& c : casos) {
            QVERIFY2(menu->accionMenu(c.entrada)->isEnabled(), c.entrada);
            menu->ejecutaEntrada(c.entrada);
            // Registered while open, unregistered on closing.
            QCOMPARE(procesos(a, c.titulo), 1);
            QPointer<forms::FormBase> f = forms::formularioAbierto(c.ventana);
            QVERIFY2(f, c.ventana);
            QCOMPARE(f->windowTitle(), QString::fromUtf8(c.caption));
            QCOMPARE(db::sesion().ProgramaActivo, QString(c.programa));
            f->descargar();
            QCoreApplication::processEvents();
            QVERIFY(menu->accionMenu(c.entrada)->isEnabled());
            QCOMPARE(procesos(a, c.titulo), 0);
        }
        cajas.answer(vb::vbYes);
        menu->close();
    }

    // As the customer card opens them: modal, with the customer handed over.
    void clienteTraspasado_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<bool>("toma");
        QTest::newRow("FPedCli") << "FPedCli" << true;
        QTest::newRow("FPresu") << "FPresu" << true;
        QTest::newRow("FProFor") << "FProFor" << false;
    }
    void clienteTraspasado() {
        QFETCH(QString, ventana);
        QFETCH(bool, toma);
        EmpresaMotor e;
        e.alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "CLIENTE C1"}, {"CliDni", "B1"},
                            {"CliFac", "F"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
        e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerPCli", "     4"}, {"SerRF", "N"}});
        ScriptedMsgBox cajas;
        db::sesion().ClientePasado = "C1";
        FormDriver d = FormDriver::abre(ventana);
        QCOMPARE(d.foco(), QString("CabSer"));
        QCOMPARE(d.texto("CabPer"), QString(toma ? "C1" : ""));
        QCOMPARE(d.texto("Nombre"), QString(toma ? "CLIENTE C1" : ""));
        // "Listar" opens the printing window of the kind, part of the program.
        d.teclea("A");
        d.pulsa(Qt::Key_Return);
        d.teclea("C1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        const QString listar = ventana == "FPedCli" ? "FEmiCli" : ventana == "FPresu" ? "FEmiPre" : "FEmiFor";
        QVERIFY(forms::existeFormulario(listar));
        auto* barra = d.control<forms::BarraHerramientas>("Toolbar1");
        QVERIFY(barra->habilitado(barra->posicion("Listar")));
        d.cierra();
        QVERIFY(db::sesion().ClientePasado.isEmpty());
    }

    // A document handed over by number (as the customer document query hands it) opens in
    // orders and quotes and is ignored by proformas; "Docum" opens the document chosen in the
    // pick list and hands it over while it is on screen; "Grabar" without lines refuses.
    void documentoTraspasado_data() { clienteTraspasado_data(); }
    void documentoTraspasado() {
        QFETCH(QString, ventana);
        QFETCH(bool, toma);
        const QString def = ventana == "FPedCli" ? "P" : ventana == "FPresu" ? "N" : "E";
        EmpresaMotor e;
        e.alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "CLIENTE C1"}, {"CliDni", "B1"},
                            {"CliFac", "F"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
        e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerPCli", "    16"},
                          {"SerPres", "    16"}, {"SerProf", "    16"}, {"SerRF", "N"}});
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", def}, {"CabEst", "P"}, {"CabSer", "A"},
                          {"CabPer", "C1"}, {"CabNum", "    15"}, {"CabTot", 12.5},
                          {"CabFec", QDate::currentDate()}, {"CabPre", QDate::currentDate()}});
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        s.SeriePasada = "A";
        s.ClientePasado = "C1";
        s.NumeroPasado = "    15";
        FormDriver d = FormDriver::abre(ventana);
        QCOMPARE(d.texto("CabNum"), QString(toma ? "    15" : ""));
        QCOMPARE(d.texto("CabTot"), QString(toma ? "12,50" : "0"));
        QCOMPARE(d.foco(), QString(toma ? "CabNum" : "CabSer"));
        if (toma) {
            // A stored document keeps its date, tariff and agent; payment terms stay open to a
            // customer invoiced by hand ("F").
            for (const char* caja : {"CabFec", "CabTar", "CabAge"})
                QVERIFY2(!d.habilitado(caja), caja);
            QVERIFY(d.habilitado("CabPag"));
        }
        d.cierra();
        QVERIFY(s.NumeroPasado.isEmpty() && s.SeriePasada.isEmpty() && s.ClientePasado.isEmpty());

        forms::registraFormulario("FQryAlb", [] {
            auto* v = new Ventana("FQryAlb");
            db::sesion().CodigoElegido = "    15";
            db::sesion().SerieDocumento = "A";
            db::sesion().PersonaDocumento = "C1";
            QTimer::singleShot(0, v, [v] { v->descargar(); });
            return v;
        });
        FormDriver d2 = FormDriver::abre(ventana);
        d2.pulsaBoton("Toolbar1", "Grabar");
        QVERIFY(cajas.contains("No pueden grabarse documentos sin lineas."));
        d2.pulsaBoton("Toolbar1", "Docum");
        QCOMPARE(d2.texto("CabPer"), QString("C1"));
        QCOMPARE(d2.texto("CabNum"), QString("    15"));
        QCOMPARE(d2.texto("CabTot"), QString("12,50"));
        QCOMPARE(s.NumeroPasado, QString("    15"));
        QCOMPARE(s.ClientePasado, QString("C1"));
        forms::olvidaFormulario("FQryAlb");
        d2.cierra();
        QVERIFY(s.NumeroPasado.isEmpty());
    }
};

QTEST_MAIN(TestMenuPedidosCliente)
#include "test_fpedcli_menu.moc"
