// Grids over rows in memory: cell updates that can be refused, tick columns, the new-row line,
// sorting by the selected column, colours, the first key after opening and the fixed grid.
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Rejilla.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "platform/vb/Format.h"

#include <QTest>
#include <cmath>
#include <QVBoxLayout>

using namespace forms;

namespace {

// Drives the grid through its own calls, its Qt model and simulated keys and clicks, then checks
// the stored rows and the shown cells. The fixture window builds a four-column grid over three
// in-memory rows, and its handlers append to string and key lists that the tests read back. A
// write passes the before-update handler, which may refuse or replace the value, before it reaches
// the source shared with the test. The tests for captions, number texts and the fixed grid build
// their own widgets and need no window.
class FRejilla : public FormBase {
public:
    FRejilla() : FormBase("FRejilla") {
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(textBox("Codigo", 6));
        rejilla = new Rejilla("dbgZonas");
        lay->addWidget(rejilla);
        fuente = std::make_shared<FuenteMemoria>(
            QStringList{"ZonCod", "ZonNom", "ZonImp", "ZonMar"},
            QList<QVariantList>{{"Z2", "Norte", 10.5, false}, {"Z1", "Sur", -3.0, true},
                                {"Z3", "Este", 1234.0, false}});
        ColumnaRejilla cod;
        cod.campo = "ZonCod";
        cod.titulo = "Código";
        ColumnaRejilla nom;
        nom.campo = "ZonNom";
        nom.titulo = "Nombre";
        ColumnaRejilla imp;
        imp.campo = "ZonImp";
        imp.titulo = "Importe";
        imp.formato = "#,##0.00";
        // Locked for the whole column, so its cells lose the editable flag whatever the row.
        imp.bloqueada = true;
        ColumnaRejilla mar;
        mar.campo = "ZonMar";
        mar.titulo = "Activo";
        // A tick column answers through the check-state role and is changed through that role too,
        // not through an editor.
        mar.marca = true;
        rejilla->setColumnas({cod, nom, imp, mar});
        rejilla->setFuente(fuente);
        // Adds one line after the data: three stored rows make four model rows, and model row 3 is
        // the line for typing a new one.
        rejilla->setFilaNueva(true);
        // The style is worked out from the row's values, not from the cell asked for. ZonImp is
        // value 2, so row 1 with -3.0 turns red in its code column as well, while the other rows
        // return an untouched style and so no colour.
        rejilla->setEstiloFila([this](int, const QVariantList& v) {
            EstiloCelda e;
            if (v.value(2).toDouble() < 0) e.texto = Qt::red;
            return e;
        });
        // The log line is added before the check, so a refused edit leaves an "antes" entry with
        // no matching "despues". Here the row is the first number and the column the second.
        onBeforeColUpdate("dbgZonas", [this](Evento& e) {
            eventos << QString("antes %1,%2 %3").arg(e.fila).arg(e.columna).arg(e.valor.toString());
            if (e.columna == 1 && e.valor.toString().isEmpty()) {
                vb::MsgBox("El nombre no puede quedar vacío.");
                e.cancelar = true;
            }
            // Writing to e.valor replaces what gets stored: "oeste" typed into column 1 ends up as
            // "OESTE" in the source.
            if (e.columna == 1) e.valor = e.valor.toString().toUpper();
        });
        onAfterColUpdate("dbgZonas", [this](Evento& e) {
            eventos << QString("despues %1,%2").arg(e.fila).arg(e.columna);
        });
        // Here the value is a map from field name to content for the row about to be added, not a
        // single cell's value. A code of "XX" is the refused case.
        onBeforeInsert("dbgZonas", [this](Evento& e) {
            eventos << "insertar";
            if (e.valor.toMap().value("ZonCod").toString() == "XX") e.cancelar = true;
        });
        onKeyDown("dbgZonas", [this](Evento& e) { teclas << e.tecla; });
    }
    Rejilla* rejilla;
    // Held together with the grid, so tests can look at the stored rows directly instead of
    // through the grid's own reading.
    std::shared_ptr<FuenteMemoria> fuente;
    QStringList eventos;
    QList<int> teclas;
};

}  // namespace

class TestRejilla : public QObject {
    Q_OBJECT
private slots:
    // A column without caption, or captioned with its bare field name, reads as Spanish.
    void titulosLegibles_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("mostrado");
        // A caption equal to the field name counts as no caption, so it gives the same readable
        // text an empty one would.
        QTest::newRow("HisIva") << "HisIva" << "HisIva" << "IVA";
        QTest::newRow("IdCob") << "IdCob" << "" << "Nº";
        QTest::newRow("CobMar") << "CobMar" << "CobMar" << "Marca";
        QTest::newRow("LisNom") << "LisNom" << "" << "Nombre";
        // The closing digit survives as a separate word, so numbered fields remain distinct.
        QTest::newRow("AuxCuo1") << "AuxCuo1" << "" << "Cuota 1";
        QTest::newRow("own caption") << "CliNom" << "Razón social" << "Razón social";
        QTest::newRow("one word") << "Fecha" << "" << "Fecha";
        QTest::newRow("upper case") << "NIF" << "" << "NIF";
    }
    void titulosLegibles() {
        QFETCH(QString, campo);
        QFETCH(QString, titulo);
        QFETCH(QString, mostrado);
        forms::Rejilla r("TDBGrid1");
        forms::ColumnaRejilla c;
        c.campo = campo;
        c.titulo = titulo;
        r.setColumnas({c});
        // One row with one value is enough, since just the header of column 0 is read.
        r.setFuente(std::make_shared<forms::FuenteMemoria>(QStringList{campo}, QList<QVariantList>{{1}}));
        QCOMPARE(r.model()->headerData(0, Qt::Horizontal).toString(), mostrado);
    }

    // QTest runs this after each test function, and after each data row of a driven one, so a
    // window left open by one test cannot take focus or events from the next. The event pass lets
    // queued closing work run.
    void cleanup() {
        for (FormBase* f : formulariosAbiertos()) f->descargar();
        QCoreApplication::processEvents();
    }

    void formatosYColores() {
        auto* f = new FRejilla;
        FormDriver d(f);
        Rejilla* r = f->rejilla;
        QCOMPARE(r->numeroFilas(), 3);
        QCOMPARE(r->model()->rowCount(), 4);  // with the new-row line
        QVERIFY(r->esFilaNueva(3));
        // Group and decimal signs come out in Spanish form: 1234.0 under "#,##0.00" reads
        // 1.234,00.
        QCOMPARE(r->textoCelda(2, 2), QString("1.234,00"));
        QCOMPARE(r->model()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!r->model()->index(0, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(r->model()->index(1, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!(r->model()->flags(r->model()->index(0, 2)) & Qt::ItemIsEditable));  // locked
    }

    // A column's numbers read one cell after another, repeated and not, read as the format (or
    // the number's own text) gives each: the same number, a neighbour one bit away, zero and
    // minus zero, a whole number of another kind, a Null, the format changed between two reads,
    // and a cell written in between.
    void numerosSeguidosDeUnaColumna() {
        // The next double above 2.5. With two decimals both read 2,50, but without a format their
        // own texts can differ, so neighbours must not be treated as the same number.
        const double casiDos = std::nextafter(2.5, 3.0);
        // The order matters, as each value follows one chosen to be confused with it. For instance
        // 0.0 == -0.0 holds in C++, so equality alone does not prove that two cells have the same
        // text.
        const QList<QVariant> valores = {2.5, 2.5, casiDos, 2.5, 0.0, -0.0, 0.0, QVariant(qlonglong(3)), 3.0,
                                         QVariant(), 1e300, 2.5};
        QList<QVariantList> filas;
        // The same value goes in both columns, so each row is read once with a format and once
        // without.
        for (const QVariant& v : valores) filas << QVariantList{v, v};
        Rejilla r("dbgNumeros");
        ColumnaRejilla conFormato;
        conFormato.campo = "Imp";
        conFormato.formato = "#,##0.00";
        ColumnaRejilla sinFormato;
        sinFormato.campo = "Can";
        r.setColumnas({conFormato, sinFormato});
        auto fuente = std::make_shared<FuenteMemoria>(QStringList{"Imp", "Can"}, filas);
        r.setFuente(fuente);
        // Works out the expected text without the grid: a Null gives an empty string, a column
        // without format gives the variant's own text, and the rest go through vb::Format as a
        // double, so the whole number 3 and 3.0 must agree.
        auto esperado = [](const QVariant& v, const QString& formato) {
            if (v.isNull()) return QString();
            return formato.isEmpty() ? v.toString() : vb::Format(v.toDouble(), formato);
        };
        auto compruebaTodas = [&](const QString& formato) {
            for (int f = 0; f < valores.size(); ++f) {
                QCOMPARE(r.textoCelda(f, 0), esperado(valores[f], formato));
                QCOMPARE(r.textoCelda(f, 1), esperado(valores[f], QString()));
            }
        };
        compruebaTodas("#,##0.00");
        QCOMPARE(r.textoCelda(1, 0), QString("2,50"));
        // The format is changed in place, without setting the columns or the source again. The
        // next reads must follow it, so 2.5 goes from 2,50 to 2,500.
        r.columna("Imp")->formato = "0.000";
        compruebaTodas("0.000");
        QCOMPARE(r.textoCelda(0, 0), QString("2,500"));
        // The last number read from the column written over with another one.
        QVERIFY(fuente->escribe(11, "Imp", 7.25));
        QCOMPARE(r.textoCelda(11, 0), QString("7,250"));
        QCOMPARE(r.textoCelda(0, 0), QString("2,500"));
    }

    void actualizacionDeCeldaRechazableYMarcaAlInstante() {
        auto* f = new FRejilla;
        FormDriver d(f);
        // Must exist before the write below, because the refusing handler raises a message box;
        // its prompt is then read back from here.
        ScriptedMsgBox cajas;
        Rejilla* r = f->rejilla;
        QVERIFY(!r->escribeCelda(0, 1, QString()));  // refused: the row keeps its value
        QCOMPARE(cajas.lastPrompt(), QString("El nombre no puede quedar vacío."));
        QCOMPARE(f->fuente->filas()[0][1].toString(), QString("Norte"));
        QVERIFY(r->escribeCelda(0, 1, QString("oeste")));  // the handler may change the value
        QCOMPARE(f->fuente->filas()[0][1].toString(), QString("OESTE"));
        QVERIFY(f->eventos.contains("despues 0,1"));
        // The tick column is written by the click at once.
        QVERIFY(r->model()->setData(r->model()->index(0, 3), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(f->fuente->filas()[0][3].toBool(), true);
    }

    void filaNuevaConAntesDeInsertar() {
        auto* f = new FRejilla;
        FormDriver d(f);
        Rejilla* r = f->rejilla;
        // With three stored rows, index 3 is the new-row line, so this write asks for an insert. A
        // refusal must leave the count at 3; the accepted "Z9" makes it 4 and becomes row 3.
        QVERIFY(!r->escribeCelda(3, 0, QString("XX")));  // refused by BeforeInsert
        QCOMPARE(r->numeroFilas(), 3);
        QVERIFY(r->escribeCelda(3, 0, QString("Z9")));
        QCOMPARE(r->numeroFilas(), 4);
        QCOMPARE(r->valor(3, "ZonCod").toString(), QString("Z9"));
        QVERIFY(f->eventos.contains("insertar"));
        QVERIFY(r->borraFila(3));
        QCOMPARE(r->numeroFilas(), 3);
    }

    void celdasBloqueadasPorFilaYTiraSobreFila() {
        auto* f = new FRejilla;
        FormDriver d(f);
        Rejilla* r = f->rejilla;
        // The code can be typed only in the new-row line.
        r->setCeldaBloqueada([](int fila, int columna) { return columna == 0 && fila >= 0; });
        QVERIFY(!(r->model()->flags(r->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(r->model()->flags(r->model()->index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(r->model()->flags(r->model()->index(3, 0)) & Qt::ItemIsEditable);
        // Shares the grid's parent, so its geometry and the row rectangle can be compared in the
        // same coordinates. A child added to a window already shown starts hidden, hence the check
        // that placing it also shows it.
        auto* tira = new QLineEdit(r->parentWidget());
        r->colocaSobreFila(tira, 1);
        QCOMPARE(tira->geometry().top(), r->rectanguloFila(1).top());
        QVERIFY(tira->isVisible());
    }

    void ordenaPorLaColumnaElegida() {
        auto* f = new FRejilla;
        FormDriver d(f);
        Rejilla* r = f->rejilla;
        r->setColumnaActual(0);
        // Column -1 stands for the current one, set to 0 just above; ascending order puts Z1
        // first. The next sort names column 2, descending, where 1234 puts Z3 on top.
        QVERIFY(r->ordenaPorColumna(-1, true));
        QCOMPARE(r->valor(0, "ZonCod").toString(), QString("Z1"));
        QVERIFY(r->ordenaPorColumna(2, false));
        QCOMPARE(r->valor(0, "ZonCod").toString(), QString("Z3"));
        // The end is the last stored row, index 2, not the new-row line at index 3.
        r->refrescaFinal();
        QCOMPARE(r->filaActual(), 2);
        r->refrescaInicio();
        QCOMPARE(r->filaActual(), 0);
    }

    void primeraTeclaSoloEnfoca() {
        auto* f = new FRejilla;
        FormDriver d(f);
        // The first key after focus is swallowed whole: no key event reaches the handler and the
        // current row stays at 0. The second Down is logged and moves to row 1.
        f->rejilla->setDescartarPrimeraTecla(true);
        d.enfoca("dbgZonas");
        d.pulsa(Qt::Key_Down);
        QVERIFY(f->teclas.isEmpty());
        QCOMPARE(f->rejilla->filaActual(), 0);
        d.pulsa(Qt::Key_Down);
        QCOMPARE(f->teclas, QList<int>({Qt::Key_Down}));
        QCOMPARE(f->rejilla->filaActual(), 1);
        // Enter in a grid does not move to the next field of the window.
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("dbgZonas"));
    }

    void filaBajoElPuntero() {
        auto* f = new FRejilla;
        FormDriver d(f);
        Rejilla* r = f->rejilla;
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the grid itself.
        const QRect celda = r->visualRect(r->model()->index(1, 1));
        QTest::mouseClick(r->viewport(), Qt::LeftButton, {}, celda.center());
        QCOMPARE(r->filaBajoPuntero(), 1);
        QCOMPARE(r->filaActual(), 1);
        // Two pixels above the bottom edge there is no row, which reads as -1. This needs a
        // viewport taller than its lines.
        QCOMPARE(r->filaEnPunto(QPoint(2, r->viewport()->height() - 2)), -1);
    }

    void rejillaFija() {
        // The 13 rows include row 0, which holds the headings and cannot be selected.
        RejillaFija g("flAcum", 13, 4);
        g.setTexto(0, 1, "Ventas");
        g.setTexto(1, 0, "Enero");
        g.setTexto(1, 1, "1.000,00");
        QCOMPARE(g.texto(1, 1), QString("1.000,00"));
        QCOMPARE(g.rowCount(), 13);
        QVERIFY(!(g.item(0, 1)->flags() & Qt::ItemIsSelectable));
        QVERIFY(g.item(1, 1)->textAlignment() & Qt::AlignRight);
    }
};

QTEST_MAIN(TestRejilla)
#include "test_rejilla.moc"
