// The order and quote editors opened from the customer card's buttons: modal, with the card's
// customer filled in and confirmed and the entry waiting in the series box, the card's option
// code back when they close; an editor already open from the menu is not opened again.

#include <QtTest>

#include "db/Sesion.h"
#include "masters/FClien.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

class TestFPedCliCliente : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::instalaRegistroProcesos();
        shell::registraVentanasConsulta();
        reports::registraFormularios();
        masters::registraFormularios();
        sales::registraFormularios();
    }

    void desdeLaFichaDelCliente_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("abierta");
        QTest::newRow("pedidos") << "cmdPedidos" << "FPedCli" << "PPEDCLI"
                                 << "Ya tiene abierto el proceso de Gestión de Pedidos";
        QTest::newRow("presupuestos") << "cmdPresupuestos" << "FPresu" << "PPRESU"
                                      << "Ya tiene abierto el proceso de Gestión de Presupuestos";
    }
    void desdeLaFichaDelCliente() {
        QFETCH(QString, boton);
        QFETCH(QString, ventana);
        QFETCH(QString, programa);
        QFETCH(QString, abierta);
        EmpresaPrueba emp;
        emp.base().execute("DELETE FROM Clientes");
        emp.cliente("C1", "FERRETERÍA GARCÍA, S.L.",
                    {{"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"}, {"CliFac", "F"}});
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        FormDriver ficha = FormDriver::abre("FClien");
        ficha.escribe("CliCod", "C1");
        ficha.pulsa(Qt::Key_Return);
        QVERIFY(ficha.habilitado(boton));
        s.ProgramaActivo = "PCLIEN";
        QString visto;
        FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
            // Opened from the card: no process row of its own.
            dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
                "SELECT COUNT(*) FROM LisErr WHERE LisTex IN ('PEDIDOS DE CLIENTE', "
                "'PRESUPUESTOS DE CLIENTE')", {}, dao::RecordsetType::Snapshot);
            visto = m.form()->objectName() + '|' + m.texto("CabPer") + '|' + m.texto("Nombre") +
                    '|' + m.foco() + '|' + db::sesion().ProgramaActivo + '|' +
                    QString::number(r.value(0).toInt());
            m.cierra();
        });
        ficha.clic(boton);
        QCOMPARE(visto, ventana + "|C1|FERRETERÍA GARCÍA, S.L.|CabSer|" + programa + "|0");
        QCOMPARE(s.ProgramaActivo, QString("PCLIEN"));
        QVERIFY(s.ClientePasado.isEmpty());

        // Already open (from the menu): the message, and nothing opened.
        forms::abreFormulario(ventana);
        ficha.clic(boton);
        QVERIFY(cajas.contains(abierta));
        int abiertas = 0;
        for (forms::FormBase* f : forms::formulariosAbiertos())
            abiertas += f->objectName() == ventana;
        QCOMPARE(abiertas, 1);
        forms::formularioAbierto(ventana)->descargar();
        ficha.cierra();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestFPedCliCliente)
#include "test_fpedcli_cliente.moc"
