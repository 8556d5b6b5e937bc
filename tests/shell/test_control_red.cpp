// The registry of the session on the demo company: refusals shown in FRed, a window's process
// ended when it closes, and the administration window FConRed.

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Rejilla.h"
#include "shell/FConRed.h"
#include "shell/FRed.h"
#include "shell/RegistroProcesos.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QtTest>

using namespace shell;

namespace {

// Checks the LisErr table, which holds a row for each process in use, against what the session
// does. inicia starts a process and reports whether it was admitted, fila plants rows that stand
// for other users, and filas turns the table into text so that its whole content can be compared
// at once. The tests then follow a row through a refusal, the closing of its window and its
// removal from FConRed. Every test gets a new company, so even dropping the table does not reach
// the next one.
void fila(const QString& usuario, const QString& nom, const QString& cif, const QString& tex) {
    db::sesion().dbEmpresa.execute(
        "INSERT INTO LisErr (LisUsu, LisEmp, LisNom, LisCif, LisTex, LisMar) "
        "VALUES (?, 'PRUEBA', ?, ?, ?, False)",
        {usuario, nom, cif, tex});
}

// One "user|company|process" text per row, sorted by user and then by idLis, so the result does
// not depend on the order in which different users were added.
QStringList filas() {
    QStringList r;
    dao::Recordset q = db::sesion().dbEmpresa.openRecordset(
        "SELECT LisUsu, LisNom, LisTex FROM LisErr ORDER BY LisUsu, idLis", {},
        dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        r << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
    return r;
}

bool inicia(const QString& proceso, const QString& programa) {
    // Both fields are set before the call because ControlProcesoRed takes no arguments and works
    // from the session.
    db::sesion().ProcesoActual = proceso;
    db::sesion().ProgramaActivo = programa;
    return ControlProcesoRed();
}

}  // namespace

class TestControlRed : public QObject {
    Q_OBJECT

    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        instalaRegistroProcesos();
    }
    void cleanup() {
        setAvisoRed({});
        m_emp.reset();
    }

    void rechazoConFRed() {
        QCOMPARE(filas(), QStringList({"VUDEDU|EMPRESA DE PRUEBA, S.L.|MENU"}));
        QVERIFY(inicia("ALBARANES", "PCABECE"));
        // Starting a process rewrites the session's own row: MENU becomes ALBARANES and there is
        // still one row.
        QCOMPARE(filas(), QStringList({"VUDEDU|EMPRESA DE PRUEBA, S.L.|ALBARANES"}));

        fila("LUIS", "CONFLICTO", "PCIERRE", "CIERRE DE GESTION");
        QString usuario, proceso, etiqueta1, etiqueta2;
        // The texts are copied out while FRed is open, since its controls cannot be relied on once
        // it has closed.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            usuario = m.texto("Usuario");
            proceso = m.texto("Proceso");
            etiqueta1 = m.texto("Label1");
            etiqueta2 = m.texto("Label2");
            m.captura(APP_TEST_OUTPUT_DIR "/shell/FRed.png");
            m.clic("cmnSalir");
        });
        QVERIFY(!inicia("CLIENTES", "PCLIEN"));
        QCOMPARE(usuario, QString("LUIS"));
        QCOMPARE(proceso, QString("CIERRE DE GESTION"));
        QVERIFY(etiqueta1.startsWith("   ¡¡¡ A T E N C I O N  !!!.  El usuario "));
        QVERIFY(etiqueta1.endsWith("está realizando"));
        QCOMPARE(etiqueta2, QString("Espere a que finalice el proceso"));
        // A refused process must not leave a row behind, or it would count as running.
        QVERIFY(!filas().join(",").contains("CLIENTES"));

        // A database failure is shown and refuses the start.
        db::sesion().dbEmpresa.execute("DROP TABLE LisErr");
        ScriptedMsgBox cajas;
        QVERIFY(!inicia("CLIENTES", "PCLIEN"));
        QVERIFY(cajas.lastPrompt().startsWith("Número de error: "));
    }

    void ventanaQueSeCierraTerminaSuProceso() {
        QVERIFY(inicia("GESTIONES DE FICHEROS", ""));
        auto* f = new forms::FormBase("FClien");
        // The window carries the same text as the process started above; closing it takes that row
        // away.
        f->setTituloProceso("GESTIONES DE FICHEROS");
        FormDriver d(f);
        QVERIFY(filas().join(",").contains("GESTIONES DE FICHEROS"));
        d.cierra();
        // The row is gone altogether; it does not go back to MENU.
        QVERIFY(filas().isEmpty());
    }

    void fconRedBorraSoloLoMarcado() {
        fila("LUIS", "EMPRESA DE PRUEBA, S.L.", "PCABECE", "ALBARANES");
        fila("PEPE", "EMPRESA DE PRUEBA, S.L.", "", "MENU");
        QVERIFY(inicia("CONTROL DE RED", "PCONRED"));
        ScriptedMsgBox cajas;
        FormDriver d(new FConRed);
        auto* rejilla = d.control<forms::Rejilla>("dbgUseE");
        QCOMPARE(rejilla->numeroFilas(), 2);  // its own "CONTROL DE RED" row is not listed
        QCOMPARE(rejilla->valor(0, "LisUsu").toString(), QString("LUIS"));
        QCOMPARE(rejilla->valor(0, "LisMar").toBool(), false);
        d.captura(APP_TEST_OUTPUT_DIR "/shell/FConRed.png");
        // The process and its tick are in sight without scrolling sideways.
        for (const char* campo : {"LisTex", "LisMar"}) {
            const int c = rejilla->indiceColumna(campo);
            // Left edge plus width must fall inside the viewport, so the right edge of the column
            // is visible too.
            QVERIFY2(rejilla->columnViewportPosition(c) + rejilla->columnWidth(c) <=
                         rejilla->viewport()->width(),
                     campo);
        }

        const int activo = rejilla->indiceColumna("LisMar");
        QVERIFY(rejilla->escribeCelda(0, activo, true));
        cajas.answer(vb::vbNo);
        d.clic("cmnOk");
        // After answering No nothing is deleted: LUIS, PEPE and the session's own row are all
        // there.
        QCOMPARE(filas().size(), 3);
        // Ticked again so that the second try does not depend on what the No left in the grid.
        QVERIFY(rejilla->escribeCelda(0, activo, true));
        cajas.answer(vb::vbYes);
        d.clic("cmnOk");
        QCOMPARE(filas(), QStringList({"PEPE|EMPRESA DE PRUEBA, S.L.|MENU",
                                       "VUDEDU|EMPRESA DE PRUEBA, S.L.|CONTROL DE RED"}));
        QCOMPARE(rejilla->numeroFilas(), 1);
        d.cierra();
        // Closing the window ends its own CONTROL DE RED process, and only the unticked row of
        // PEPE remains.
        QCOMPARE(filas(), QStringList({"PEPE|EMPRESA DE PRUEBA, S.L.|MENU"}));
    }
};

QTEST_MAIN(TestControlRed)
#include "test_control_red.moc"
