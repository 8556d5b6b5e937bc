// The work agenda: adding, changing and deleting entries through the window, privacy and the
// user filter, the reminder and due-date filters, the order, the row held while an entry is
// open, the reminder at start-up, and the picture of the window.
#include "db/Filas.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Rejilla.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QComboBox>
#include <QTabWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace shell;

namespace {

// Works the agenda window with key presses and clicks, then checks the outcome in the grid and in
// the Agenda table. Rows a test needs beforehand are inserted straight into the table by
// anotacion, which returns the new id, and this happens before the window is created so that its
// first load shows them. The helpers descripciones and fila read back what the grid shows and what
// the table holds. Every test runs between init, which builds a new company with PEPE as the user,
// and cleanup, which unloads the windows.
int anotacion(const QString& usuario, const QString& codigo, const QString& descripcion,
              const QString& estado = "P", bool privado = false, QDate aviso = QDate::currentDate(),
              const QString& tipo = "C") {
    db::AnadeFila(db::sesion().dbAgenda, "Agenda",
                  {{"EmpCod", "PRUEBA"}, {"UseCod", usuario}, {"Privado", privado}, {"Tipo", tipo},
                   {"AgendaCod", codigo}, {"AgendaNom", "NOMBRE " + codigo},
                   {"FecApunte", QDate(2024, 5, 2)}, {"FecAviso", aviso}, {"FecVto", QDate(2024, 7, 1)},
                   {"Descripcion", descripcion}, {"Documento", ""}, {"Notas", ""}, {"Estado", estado}});
    // The new id is read back as the highest IdAge, which holds as long as ids grow and nobody
    // else inserts between the two statements.
    dao::Recordset rs = db::sesion().dbAgenda.openRecordset("SELECT MAX(IdAge) FROM Agenda");
    return rs.value(0).toInt();
}

// Goes through the grid from top to bottom, so a comparison with the returned list checks the
// order as well as the content.
QStringList descripciones(forms::Rejilla* r) {
    QStringList l;
    for (int i = 0; i < r->numeroFilas(); ++i) l << r->valor(i, "Descripcion").toString();
    return l;
}

// Queries again on each call, so it sees what the window has just saved. A deleted row gives a
// recordset that is already at eof.
dao::Recordset fila(int id) {
    return db::sesion().dbAgenda.openRecordset("SELECT * FROM Agenda WHERE IdAge = ?", {id});
}

}  // namespace

class TestAgenda : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_emp->cliente("C1", "PEREZ GARCIA, JUAN");
        m_emp->proveedor("P1", "XQ SUMINISTROS NORTE");
        // The user must be set before a window is created: the list filter and the owner of new
        // entries both follow it.
        db::sesion().UsuarioActual = "PEPE";
        registraVentanasConsulta();
        registraAgenda();
        instalaComportamientoFormularios();
    }
    void cleanup() {
        // Tests may leave their window open and rely on this. The forms go first and their pending
        // events are processed, so that they are unloaded before the company is destroyed.
        for (forms::FormBase* f : forms::formulariosAbiertos()) f->descargar();
        QCoreApplication::processEvents();
        m_emp.reset();
    }

    // Follows one entry through its whole life: added from the empty line, moved from pending to
    // in progress, then deleted from that other list.
    void anadeCambiaYBorra() {
        ScriptedMsgBox cajas;
        auto* f = new fAgenda;
        FormDriver d(f);
        forms::Rejilla* r = f->rejilla();
        QCOMPARE(r->numeroFilas(), 0);
        // The empty line of the grid opens a new entry.
        r->setFilaActual(0);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        QVERIFY(d.visible("frmDatos"));
        // A new entry has no stored row yet, so there is nothing to delete.
        QVERIFY(!d.habilitado("cmnBorrar"));
        QCOMPARE(d.texto("Usuario"), QString("PEPE"));
        QCOMPARE(d.foco(), QString("AgendaCod"));
        d.escribe("AgendaCod", "c9");
        d.pulsa(Qt::Key_Return);  // unknown customer: the box is emptied and keeps the focus
        QCOMPARE(d.texto("AgendaCod"), QString());
        QCOMPARE(d.foco(), QString("AgendaCod"));
        d.escribe("AgendaCod", "C1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("AgendaNom"), QString("PEREZ GARCIA, JUAN"));
        // The two-digit year is taken as 2024, as the stored date confirms further down.
        f->setTexto("FecAviso", "15/06/24");
        d.escribe("Descripcion", "Llamar por el pedido");
        // The CR LF pair must end up as a single blank, not two, and the blank at the end is
        // dropped.
        d.control<QPlainTextEdit>("Notas")->setPlainText("Preguntar por él\r\ny por la niña\tmañana ");
        d.clic("cmnOK");
        // No message box at all: a complete entry is saved silently.
        QCOMPARE(cajas.count(), 0);
        QCOMPARE(r->numeroFilas(), 1);
        const int id = r->valor(0, "IdAge").toInt();
        dao::Recordset rs = fila(id);
        QCOMPARE(rs["Tipo"].toString(), QString("C"));
        QCOMPARE(rs["UseCod"].toString(), QString("PEPE"));
        QCOMPARE(rs["EmpCod"].toString(), QString("PRUEBA"));
        QCOMPARE(rs["Estado"].toString(), QString("P"));
        QCOMPARE(rs["FecAviso"].value().toDate(), QDate(2024, 6, 15));
        // Line breaks and tabs become blanks; accented letters are kept.
        QCOMPARE(rs["Notas"].toString(), QString("Preguntar por él y por la niña mañana"));
        // Ready for the next entry.
        QCOMPARE(d.texto("AgendaCod"), QString());
        QCOMPARE(d.texto("Descripcion"), QString());

        // Change it: the row opens in the frame.
        d.enfoca("dbgAge");
        r->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(f->anotacionAbierta(), id);
        QVERIFY(d.habilitado("cmnBorrar"));
        QCOMPARE(d.texto("Descripcion"), QString("Llamar por el pedido"));
        QCOMPARE(d.texto("FecAviso"), QString("15/06/24"));
        d.escribe("Descripcion", "Llamado, espera oferta");
        // The box shows the state in words while the table keeps one letter: "En Curso" is stored
        // as E, and a new entry starts as P.
        f->setTexto("Estado", "En Curso");
        d.clic("cmnOK");
        // Saving a change hides the frame, whereas saving a new entry leaves it open and blank for
        // the next one.
        QVERIFY(!d.visible("frmDatos"));
        QCOMPARE(fila(id)["Descripcion"].toString(), QString("Llamado, espera oferta"));
        QCOMPARE(fila(id)["Estado"].toString(), QString("E"));
        QCOMPARE(r->numeroFilas(), 0);  // no longer pending

        // Delete it from the "En curso" list.
        d.clic("optCur");
        QCOMPARE(r->numeroFilas(), 1);
        r->setFilaActual(0);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        d.clic("cmnBorrar");
        QVERIFY(fila(id).eof());
        QCOMPARE(r->numeroFilas(), 0);
    }

    void proveedorAbiertoSigueSiendoProveedor() {
        // The two "P" arguments differ in meaning: the first is the state, pending, and the last
        // is the type, supplier.
        const int id = anotacion("PEPE", "P1", "Reclamar albarán", "P", false, QDate::currentDate(), "P");
        auto* f = new fAgenda;
        FormDriver d(f);
        f->rejilla()->setFilaActual(0);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        // Option 1 of Tipo is the supplier. Saving without touching anything must write P again
        // and not fall back to the customer's C.
        QVERIFY(d.marcado("Tipo", 1));
        d.clic("cmnOK");
        QCOMPARE(fila(id)["Tipo"].toString(), QString("P"));
    }

    void privadasYUsuarios() {
        // Each of the other three rows differs from "propia" in one trait only: private, another
        // user's, or done. A row in the wrong list therefore points to the filter that failed.
        anotacion("PEPE", "C1", "propia");
        anotacion("PEPE", "C1", "privada", "P", true);
        anotacion("LUIS", "C1", "de otro");
        anotacion("PEPE", "C1", "hecha", "R");
        auto* f = new fAgenda;
        FormDriver d(f);
        QCOMPARE(descripciones(f->rejilla()), QStringList({"propia"}));
        QVERIFY(!d.habilitado("cbUseCod"));
        d.clic("chkPri");
        // The box adds private entries to the ordinary ones; it does not show them alone.
        QCOMPARE(descripciones(f->rejilla()), QStringList({"propia", "privada"}));
        d.clic("optRea");
        QCOMPARE(descripciones(f->rejilla()), QStringList({"hecha"}));
        d.cierra();

        // The supervisor starts on his own entries and may choose everybody's.
        db::sesion().UsuarioActual = "VUDEDU";
        auto* g = new fAgenda;
        FormDriver s(g);
        QVERIFY(s.habilitado("cbUseCod"));
        QCOMPARE(s.texto("cbUseCod"), QString("VUDEDU"));
        QCOMPARE(g->rejilla()->numeroFilas(), 0);
        auto* cb = s.control<QComboBox>("cbUseCod");
        QCOMPARE(cb->itemText(0), QString("<Todos>"));
        cb->setCurrentIndex(0);
        // Qt emits activated only when a user makes the choice, not for setCurrentIndex, so the
        // signal is sent by hand to make the window react.
        emit cb->activated(0);
        // Choosing everybody lifts only the user filter: the private entry and the finished one
        // stay hidden.
        QCOMPARE(descripciones(g->rejilla()), QStringList({"propia", "de otro"}));
    }

    void filtroDeAvisoYOrden() {
        // The codes and the reminder dates sort differently: by code the order is futura, antigua,
        // hoy, and by date antigua, hoy, futura. A sort on the wrong column would show.
        anotacion("PEPE", "C2", "antigua", "P", false, QDate(2020, 1, 10));
        anotacion("PEPE", "C1", "futura", "P", false, QDate(2099, 1, 1));
        anotacion("PEPE", "C3", "hoy", "P", false, QDate::currentDate());
        auto* f = new fAgenda;
        FormDriver d(f);
        forms::Rejilla* r = f->rejilla();
        // Cancelling the picker changes nothing.
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.pulsa(Qt::Key_Escape); });
        d.pulsaBoton("tlbAge", "Aviso");
        QCOMPARE(r->numeroFilas(), 3);
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.pulsa(Qt::Key_Return); });  // today
        d.pulsaBoton("tlbAge", "Aviso");
        // The chosen day is an inclusive upper bound: 2020 and today stay, 2099 goes.
        QCOMPARE(descripciones(r), QStringList({"antigua", "hoy"}));
        // Ordering by the code column keeps the selection; the bound is one-shot.
        r->setColumnaActual(5);
        d.pulsaBoton("tlbAge", "OrdenZA");
        QCOMPARE(descripciones(r), QStringList({"hoy", "antigua"}));
        // This click reloads the list without the date bound, so all three rows are back.
        d.clic("chkPri");
        QCOMPARE(r->numeroFilas(), 3);
        r->setColumnaActual(8);
        d.pulsaBoton("tlbAge", "OrdenAZ");
        QCOMPARE(descripciones(r), QStringList({"antigua", "hoy", "futura"}));
        // Today's reminder is marked.
        const int col = r->indiceColumna("FecAviso");
        // After the ascending sort by reminder date, row 1 is today's entry and row 0 the one from
        // 2020.
        const QModelIndex hoy = r->model()->index(1, col);
        QVERIFY(hoy.data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(hoy.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 0));
        // An unmarked cell may give no font at all or one that is not bold; both are accepted. An
        // overdue reminder is not marked like today's.
        QVERIFY(!r->model()->index(0, col).data(Qt::FontRole).isValid() ||
                !r->model()->index(0, col).data(Qt::FontRole).value<QFont>().bold());
    }

    void anotacionAbiertaRetieneLaFila() {
        ScriptedMsgBox cajas;
        const int id = anotacion("PEPE", "C1", "compartida");
        auto* f = new fAgenda;
        FormDriver d(f);
        f->rejilla()->setFilaActual(0);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        QCOMPARE(f->anotacionAbierta(), id);
        // Another workstation cannot change it meanwhile.
        dao::Database otra = dao::Database::open(db::sesion().RutaAgenda, false, false,
                                                 ";PWD=" + db::sesion().ClaveBaseEmpresa);
        dao::Recordset rs = otra.openTable("Agenda");
        // seek works on the current index, so the index has to be chosen before looking up the id.
        rs.setIndex("AgeMovKey");
        rs.seek("=", id);
        try {
            rs.edit();
            // Reached only if edit() succeeds; the test stops here, because the window would not
            // be holding the row.
            QFAIL("the row should be held");
        } catch (const dao::DaoError& e) {
            QCOMPARE(e.number(), 3260);
        }
        // Esc hides the frame and lets the row go.
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!d.visible("frmDatos"));
        // The same recordset is still on the row, so an edit that now succeeds shows that Esc
        // released it.
        rs.edit();
        rs["Descripcion"] = "cambiada fuera";
        rs.update();
        // Opened while another workstation holds it: the message, and a new entry.
        rs.seek("=", id);
        // The edit is left open on purpose: it holds the row while the window tries to open it.
        rs.edit();
        // The row was changed from outside, so the grid is reloaded before it is opened again.
        f->rejilla()->refresca();
        f->rejilla()->setFilaActual(0);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(), QString("Rango de movimientos está siendo modificado por otro usuario"));
        // Zero means that no stored entry is open. The frame is visible but blank, so the held row
        // is not shown as if it could be edited.
        QCOMPARE(f->anotacionAbierta(), 0);
        QVERIFY(d.visible("frmDatos"));
        QCOMPARE(d.texto("Descripcion"), QString());
        // Ends the pending edit and gives up the row without writing anything.
        rs.cancelUpdate();
    }

    void documentoAdjunto() {
        ScriptedMsgBox cajas;
        QTemporaryDir dir;
        const QString ruta = dir.filePath("oferta.PDF");
        QFile fi(ruta);
        QVERIFY(fi.open(QIODevice::WriteOnly));
        fi.close();
        QStringList abiertos;
        // The file picker and the opener are static hooks shared by all agenda windows. They are
        // saved here and put back at the end, so later tests do not call lambdas that refer to
        // this test's locals.
        auto selectorAntes = fAgenda::selectorDocumento();
        auto abridorAntes = fAgenda::abridorDocumento();
        fAgenda::selectorDocumento() = [&ruta](QWidget*, const QString&) { return ruta; };
        fAgenda::abridorDocumento() = [&abiertos](const QString& r) {
            abiertos << r;
            // The opener reports failure only for .xyz, which stands for a file type with no
            // associated program.
            return !r.endsWith(".xyz");
        };
        auto* f = new fAgenda;
        FormDriver d(f);
        f->rejilla()->setFilaActual(0);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        d.clic("cmnVerDocu");  // nothing attached: nothing happens
        QCOMPARE(cajas.count(), 0);
        d.clic("cmnBuscaDoc");
        QCOMPARE(d.texto("Documento"), ruta);
        d.clic("cmnVerDocu");
        QCOMPARE(abiertos, QStringList{ruta});
        // The opener would accept a .doc, so this message can only come from the window noticing
        // that the file does not exist.
        f->setTexto("Documento", dir.filePath("no-existe.doc"));
        d.clic("cmnVerDocu");
        QCOMPARE(cajas.lastPrompt(), QString("Fichero que desea visualizar no encontrado.!!!"));
        // This file does exist, so the opener is reached, and its false result produces the other
        // message.
        QFile otro(dir.filePath("raro.xyz"));
        QVERIFY(otro.open(QIODevice::WriteOnly));
        otro.close();
        f->setTexto("Documento", dir.filePath("raro.xyz"));
        d.clic("cmnVerDocu");
        QCOMPARE(cajas.lastPrompt(), QString("No se ha encontrado un programa ejecutable asociado a este fichero."));
        fAgenda::selectorDocumento() = selectorAntes;
        fAgenda::abridorDocumento() = abridorAntes;
    }

    void consultaDelCodigoSigueLaEleccionDeLaVentana() {
        auto* f = new fAgenda;
        FormDriver d(f);
        // Opening the window makes PAGENDA the active program, and the look-up of the code box
        // depends on that.
        QCOMPARE(db::sesion().ProgramaActivo, QString("PAGENDA"));
        f->rejilla()->setFilaActual(0);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        // With the supplier chosen, F6 must search the Prove table; the check inside the queued
        // action confirms it while the look-up is open.
        d.clic("Tipo", 1);
        f->setTexto("AgendaCod", "XQ SUM");
        FormDriver::cuandoAbraModal([](FormDriver& m) {
            QCOMPARE(shell::estadoConsulta().TablaConsulta, QString("Prove"));
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        d.pulsaEn("AgendaCod", Qt::Key_F6);
        // Trimmed because only the code matters here, not any padding it may come with.
        QCOMPARE(d.texto("AgendaCod").trimmed(), QString("P1"));
        // Outside the agenda the code box has no look-up.
        db::sesion().ProgramaActivo = "PCLIEN";
        // The field name is the same; only the active program has changed, and that is enough to
        // leave the box without a look-up group.
        QVERIFY(!shell::GrupoDeCampo("AgendaCod"));
    }

    void avisosAlArrancar() {
        QVERIFY(!HayAvisosAgenda());
        // Each of these three misses one condition: the user, the day or the pending state.
        // Yesterday's entry shows that the reminder looks at today alone, not at overdue ones.
        anotacion("LUIS", "C1", "de otro");
        anotacion("PEPE", "C1", "ayer", "P", false, QDate::currentDate().addDays(-1));
        anotacion("PEPE", "C1", "hecha hoy", "R");
        QVERIFY(!HayAvisosAgenda());
        anotacion("PEPE", "C1", "hoy");
        QVERIFY(HayAvisosAgenda());
    }

    void listadoSegunOpciones() {
        auto* f = new fAgenda;
        FormDriver d(f);
        m_emp->cliente("C2", "SEGUNDO");
        d.clic("optPro");
        d.clic("optCli");
        // The expected ends of the range are read from the table in key order instead of being
        // written here, so they hold whatever customers the test company contains.
        dao::Recordset cli = m_emp->base().openTable("Clientes");
        cli.setIndex("CliCodKey");
        cli.moveFirst();
        const QString primero = cli["CliCod"].toString();
        cli.moveLast();
        const QString ultimo = cli["CliCod"].toString();
        QCOMPARE(d.texto("MaeLis", 0), primero);
        QCOMPARE(d.texto("MaeLis", 1), ultimo);
        // cli is still on the last record, so this name belongs to the upper end of the range.
        QCOMPARE(d.texto("NomCue", 1), cli["CliNom"].toString());
        const QString hoy = QDate::currentDate().toString("dd/MM/yy");
        d.clic("optPenL");
        d.clic("optAviL");
        // listado() only assembles the report's file, filter, order and title, so they can be
        // compared without printing.
        ListadoAgenda l = f->listado();
        // The placeholders are %1 for today, %2 for the first code and %3 for the last. All three
        // date ranges start out as today to today, and optPenL contributes the final Estado='P'.
        QCOMPARE(l.formula, QString("{Agenda.AgendaCod} in '%2' to '%3' AND {Agenda.Tipo} = 'C' AND "
                                    "{Agenda.UseCod} in 'PEPE' to 'PEPE' AND "
                                    "{Agenda.FecApunte} in Date('%1') to Date('%1') AND "
                                    "{Agenda.FecAviso} in Date('%1') to Date('%1') AND "
                                    "{Agenda.FecVto} in Date('%1') to Date('%1') AND "
                                    "{Agenda.Privado}=FALSE AND {Agenda.Estado}='P'").arg(hoy, primero, ultimo));
        QCOMPARE(l.orden, QString("+{Agenda.FecAviso}"));
        QCOMPARE(l.parametro1, QString("Listado de Agenda ordenada por Fecha de Aviso"));
        QVERIFY(l.informe.endsWith("/Reports/Agenda.rpt"));
        // This option changes two things together: the condition on Privado disappears and the
        // report becomes AgendaC.rpt.
        d.clic("optDesN");
        QVERIFY(!f->listado().formula.contains("Privado"));
        QVERIFY(f->listado().informe.endsWith("/Reports/AgendaC.rpt"));
    }

    // The listing's code range: "?" opens the look-up of the chosen side, and a code that does
    // not exist never stays in a box (Enter empties it; printing refuses it).
    void rangoDelListado() {
        ScriptedMsgBox cajas;
        auto* f = new fAgenda;
        FormDriver d(f);
        // Stays empty until the print hook is called, which tells a refused listing from a printed
        // one.
        std::optional<ListadoAgenda> impreso;
        fAgenda::impresor() = [&](const ListadoAgenda& l) { impreso = l; };
        // The range boxes are on the second tab, which must be showing before they can take the
        // focus and the keys.
        d.control<QTabWidget>("tabAge")->setCurrentIndex(1);
        d.clic("optPro");
        FormDriver::cuandoAbraModal([](FormDriver& m) {
            QCOMPARE(shell::estadoConsulta().TablaConsulta, QString("Prove"));
            m.pulsa(Qt::Key_Down);
            m.pulsa(Qt::Key_Return);
        });
        d.escribe("MaeLis", "P");  // the first box of the range
        d.teclea("?");
        // No queued action is left, which proves that "?" opened the look-up; otherwise it would
        // wait and run in some later dialog.
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QCOMPARE(d.texto("MaeLis", 0).trimmed(), QString("P1"));
        QCOMPARE(d.texto("NomCue", 0), QString("XQ SUMINISTROS NORTE"));

        auto* hasta = d.control<QLineEdit>("MaeLis", 1);
        hasta->setFocus();
        // The box already holds a code, so it is selected whole for the typed text to replace it.
        hasta->selectAll();
        d.teclea("NOEXISTE");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("MaeLis", 1), QString());
        QCOMPARE(d.texto("NomCue", 1), QString());
        QCOMPARE(d.foco(), QString("MaeLis"));

        // Typed without Enter, then printed: refused, the box emptied.
        d.teclea("NOEXISTE");
        d.clic("cmnImp");
        QVERIFY(!impreso);
        QCOMPARE(d.texto("MaeLis", 1), QString());
        // Set directly, without Enter, so it is printing itself that checks the code and now
        // accepts the range P1 to P1.
        hasta->setText("P1");
        d.clic("cmnImp");
        QVERIFY(impreso);
        // The hook is static and refers to the local impreso, so it must be cleared before this
        // function ends.
        fAgenda::impresor() = nullptr;
    }

    // An entry about nobody and nothing is refused; a wrong date says which one.
    void anotacionIncompletaOFechaErronea() {
        ScriptedMsgBox cajas;
        auto* f = new fAgenda;
        FormDriver d(f);
        f->rejilla()->setFilaActual(0);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        d.clic("cmnOK");
        QVERIFY2(cajas.contains(kMsgAnotacionVacia), qPrintable(cajas.transcript()));
        dao::Recordset cuenta = db::sesion().dbAgenda.openRecordset("SELECT COUNT(*) FROM Agenda");
        // The refusal must come before anything is written, so the table has to be empty still.
        QCOMPARE(cuenta.value(0).toInt(), 0);
        cuenta.close();
        QCOMPARE(d.foco(), QString("AgendaCod"));

        d.escribe("Descripcion", "Revisar pedidos");
        // February has no 31st: the date is refused and not carried over into March, and the focus
        // goes to the box at fault.
        f->setTexto("FecVto", "31/02/25");
        d.clic("cmnOK");
        QVERIFY2(cajas.contains("Revise la fecha de vencimiento"), qPrintable(cajas.transcript()));
        QCOMPARE(d.foco(), QString("FecVto"));
        f->setTexto("FecVto", "28/02/25");
        d.clic("cmnOK");
        // The row is looked up by its description, as the test has no id for it; AgendaCod was
        // left empty.
        dao::Recordset rs = db::sesion().dbAgenda.openRecordset(
            "SELECT AgendaCod FROM Agenda WHERE Descripcion = ?", {"Revisar pedidos"});
        QVERIFY(!rs.eof());  // a description alone is enough
    }

    void captura() {
        anotacion("PEPE", "C1", "Llamar para confirmar la entrega", "P", false, QDate::currentDate());
        anotacion("PEPE", "C1", "Enviar presupuesto de reforma", "P", false, QDate(2024, 11, 20));
        anotacion("PEPE", "P1", "Reclamar albarán de octubre", "P", false, QDate(2024, 12, 2), "P");
        auto* f = new fAgenda;
        FormDriver d(f);
        // A row is opened so that the picture shows the entry frame filled in as well as the list.
        f->rejilla()->setFilaActual(1);
        d.pulsaEn("dbgAge", Qt::Key_Return);
        QVERIFY(d.captura(QStringLiteral(APP_TEST_OUTPUT_DIR "/shell/fAgenda.png")));
    }
};

QTEST_MAIN(TestAgenda)
#include "test_agenda.moc"
