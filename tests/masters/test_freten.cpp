// The withholding rates list: codes trimmed and in capitals, empty and repeated codes and
// empty percentages refused with the row kept, the list's order, and the reference sheet.
#include "MaestrosFixture.h"

#include "masters/FReten.h"
#include "platform/forms/Rejilla.h"
#include "shell/fMenu.h"

#include <QLabel>

using namespace masters;
using prueba::cuenta;

class TestFReten : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    static QVariant campoRete(const QString& cod, const QString& campo) {
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT " + campo + " FROM Rete WHERE ReteCod = ?",
                                                                {cod}, dao::RecordsetType::Snapshot);
        return r.hasCurrent() ? r.value(0) : QVariant();
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_emp->base().execute("DELETE FROM Rete");
    }
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void lista() {
        ScriptedMsgBox cajas;
        for (const auto& [cod, por] : {std::pair{"IRPF15", 15.0}, {"ALQ", 19.0}, {"PRO7", 7.0}})
            m_emp->fila("Rete", {{"ReteCod", cod}, {"RetePor", por}, {"ReteNom", QString("RETENCION ") + cod}});
        auto* f = new FReten;
        FormDriver d(f);
        forms::Rejilla* r = f->rejilla();
        // Every row but the empty code, by code, standing on the highest.
        QCOMPARE(r->numeroFilas(), 3);
        QCOMPARE(r->valor(0, "ReteCod").toString(), QString("ALQ"));
        QCOMPARE(r->filaActual(), 2);
        QCOMPARE(r->valorActual("ReteCod").toString(), QString("PRO7"));

        // A new code typed in lower case with blanks around it.
        const int nueva = r->numeroFilas();
        QVERIFY(r->escribeCelda(nueva, 0, " ab "));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Rete WHERE ReteCod = 'AB'"), 1);
        QCOMPARE(campoRete("AB", "RetePor").toDouble(), 0.0);
        // An emptied code is refused; the old one stays.
        const int filaAb = 0;
        QCOMPARE(r->valor(filaAb, "ReteCod").toString(), QString("AB"));
        QVERIFY(!r->escribeCelda(filaAb, 0, "  "));
        QVERIFY(cajas.contains("El campo de Codigo no puede estar vacio. Pulse una tecla. "));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Rete WHERE ReteCod = 'AB'"), 1);
        // A code that exists is refused with a message; nothing changes.
        QVERIFY(!r->escribeCelda(filaAb, 0, "alq"));
        QVERIFY(cajas.contains("Ya existe una retención con este código"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Rete"), 4);
        // An empty percentage is refused and the row keeps its value.
        QVERIFY(!r->escribeCelda(filaAb, 1, ""));
        QVERIFY(cajas.contains("% Retención no puede estar vacio"));
        QVERIFY(r->escribeCelda(filaAb, 1, "21"));
        QCOMPARE(campoRete("AB", "RetePor").toDouble(), 21.0);
        // An account typed in a company without accounting link gives no message.
        const int antes = cajas.count();
        QVERIFY(r->escribeCelda(filaAb, 3, "7000001"));
        QCOMPARE(cajas.count(), antes);
        QCOMPARE(campoRete("AB", "ReteCtaIng").toString(), QString("7000001"));
        QVERIFY(d.captura(prueba::salida("FReten.png")));
    }

    void hojaDeReferencia() {
        ScriptedMsgBox cajas;
        auto* f = new FReten;
        FormDriver d(f);
        bool vista = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            vista = true;
            QCOMPARE(m.form()->windowTitle(), QString("Información de los % de Retenciones"));
            QStringList textos;
            for (auto* l : m.form()->findChildren<QLabel*>()) textos << l->text();
            QVERIFY(textos.contains("Derechos de Imagen") && textos.contains("24 %"));
            QVERIFY(textos.contains("SF = Segun la formula establecida para el cálculo de las retenciones del trabajo."));
            QVERIFY(m.captura(prueba::salida("FInfRete.png")));
            m.cierra();
        });
        d.clic("cmnHelp");
        QVERIFY(vista);
        QVERIFY(d.abierto());
    }

    void menuYRegistro() {
        ScriptedMsgBox cajas;
        // From its menu entry the window holds its process until it closes.
        db::Sesion& s = db::sesion();
        s.ProcesoActual = "GESTIONES DE FICHEROS";
        QVERIFY(shell::ControlProcesoRed());
        const int antes = prueba::filasRegistro();
        FormDriver d = FormDriver::abre("FReten");
        d.clic("cmnSalir");
        QCoreApplication::processEvents();
        QVERIFY(!d.abierto());
        QCOMPARE(prueba::filasRegistro(), antes - 1);
    }
};

QTEST_MAIN(TestFReten)
#include "test_freten.moc"
