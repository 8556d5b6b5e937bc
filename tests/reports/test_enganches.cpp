// The shell's windows that print (the agenda listing, the users list of the about box) reach
// the report viewer once the reports library has registered its windows; the viewer's keys.

#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "reports/CRXI.h"
#include "reports/PeticionInforme.h"
#include "shell/fAcerca.h"
#include "shell/fAgenda.h"

#include <QApplication>
#include <QtTest>

namespace {

// Every viewer window now open.
QList<reports::CRXI*> visores()
{
    QList<reports::CRXI*> v;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w)) v << c;
    return v;
}

}  // namespace

class TestEnganches : public QObject {
    Q_OBJECT
private slots:
    void agendaListingOpensTheViewer()
    {
        EmpresaPrueba emp;
        auto& s = db::sesion();
        s.dbAgenda.execute(
            "INSERT INTO Agenda (EmpCod, UseCod, Privado, Tipo, AgendaCod, AgendaNom, Estado) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {s.EmpresaActual, s.UsuarioActual, false, "C", "C1", "LLAMAR A PÉREZ", "P"});
        reports::registraFormularios();
        QVERIFY(bool(shell::fAgenda::impresor()));

        shell::ListadoAgenda l;
        l.informe = emp.carpetaDatos() + "/Reports/AgendaC.rpt";
        l.datos = s.RutaAgenda;
        l.formula = "{Agenda.AgendaCod} in 'C1' to 'C1' AND {Agenda.Tipo} = 'C'";
        l.orden = "+{Agenda.AgendaCod}";
        l.parametro1 = "Listado de Agenda ordenada por Codigo";
        l.titulo = s.NombreEmpresa;
        ScriptedMsgBox boxes;
        shell::fAgenda::impresor()(l);
        QCOMPARE(boxes.count(), 0);
        const auto v = visores();
        QCOMPARE(v.size(), 1);
        QCOMPARE(v.front()->visor()->document().recordCount, 1);
        QVERIFY(v.front()->visor()->document().plainText().contains("LLAMAR A PÉREZ"));
        // It opens at the page's width, and Esc closes it as it closes other windows.
        QCOMPARE(v.front()->visor()->zoom(), 0);
        QPointer<reports::CRXI> visor(v.front());
        FormDriver d(visor, false);
        d.pulsa(Qt::Key_Escape);
        QTRY_VERIFY(visor.isNull() || !visor->isVisible());
    }
};

QTEST_MAIN(TestEnganches)
#include "test_enganches.moc"
