// The discount-by-family windows: the selection box loads exactly one customer's (table's)
// rows, the cell checks, NormalizaDecimal on the amounts, the keys filled by the window, and the
// engine taking the later of two overlapping bands.
#include "MaestrosFixture.h"

#include "engine/CalLin.h"
#include "masters/FDtoFam.h"
#include "platform/forms/Rejilla.h"

using namespace masters;
using prueba::cuenta;

// Each test seeds DtoFam directly with dto(), opens the window through abre(), then works the box
// and grid as a user would and checks the result both in the grid and by SQL. init() builds a new
// company with two families, two customers and one table before each test, so the exact counts
// below hold. The window fills DtoCli or DtoTab according to the mode it was opened in, and one
// test passes such rows on to the discount engine.
class TestFDtoFam : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    // Writes the row past the window and its checks, so a test can also plant rows that the open
    // window must leave out.
    void dto(const QString& cli, const QString& tab, const QString& fam, double d1, double d2, double des) {
        m_emp->fila("DtoFam", {{"DtoCli", cli}, {"DtoTab", tab}, {"DtoFam", fam}, {"DtoImp1", d1},
                               {"DtoImp2", d2}, {"DtoDes", des}});
    }
    // Opens the window and selects `codigo` by keyboard.
    FDtoFam* abre(bool tablas, const QString& codigo, std::unique_ptr<FormDriver>& d) {
        auto* f = new FDtoFam(tablas);
        // The driver goes back through `d` because the caller needs it for as long as it works the
        // window; the Return below is what loads the rows.
        d = std::make_unique<FormDriver>(f);
        d->escribe(tablas ? "Tabla1" : "Cliente1", codigo);
        d->pulsa(Qt::Key_Return);
        return f;
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        // Both tables start empty, so the row numbers and counts in the tests depend only on what
        // each test adds.
        m_emp->base().execute("DELETE FROM DtoFam");
        m_emp->base().execute("DELETE FROM Familias");
        m_emp->fila("Familias", {{"FamCod", "F1"}, {"FamNom", "FERRETERIA"}, {"FamNiv", 1}});
        m_emp->fila("Familias", {{"FamCod", "F2"}, {"FamNom", "PINTURA"}, {"FamNiv", 1}});
        // The two codes differ only in the apostrophe, so a filter that lost it would load the
        // wrong customer's rows.
        m_emp->cliente("O'K", "COMILLA");
        m_emp->cliente("OK", "SIN COMILLA");
        m_emp->fila("NomTab", {{"NTabCod", "T1"}, {"NTabNom", "TABLA UNO"}});
    }
    void cleanup() {
        // The windows go before the company whose data they show.
        prueba::cierraTodo();
        m_emp.reset();
    }

    void clienteConComillaCargaSusFilas() {
        ScriptedMsgBox cajas;
        // Only the first two rows belong to the customer. The third has the code without the
        // apostrophe and the fourth has the same text in DtoTab, so the grid must show 2 rows, not
        // 4.
        dto("O'K", "", "F1", 0, 100, 5);
        dto("O'K", "", "F2", 0, 100, 6);
        dto("OK", "", "F1", 0, 100, 7);
        dto("", "O'K", "F1", 0, 100, 8);
        std::unique_ptr<FormDriver> d;
        auto* f = abre(false, "O'K", d);
        QCOMPARE(d->texto("NomCli1"), QString("COMILLA"));
        QCOMPARE(f->rejilla()->numeroFilas(), 2);
        QCOMPARE(f->rejilla()->valor(1, "DtoDes").toDouble(), 6.0);
        // An unknown customer empties the box, which keeps the focus.
        d->pulsa(Qt::Key_Right);  // the first key after loading only reaches the grid
        d->pulsa(Qt::Key_Escape);
        QCOMPARE(d->foco(), QString("Cliente1"));
        QVERIFY(!d->habilitado("TDBGDto"));
        d->escribe("Cliente1", "NADIE");
        d->pulsa(Qt::Key_Return);
        QCOMPARE(d->texto("Cliente1"), QString());
        QCOMPARE(d->foco(), QString("Cliente1"));
    }

    void celdasYNormalizacion() {
        ScriptedMsgBox cajas;
        std::unique_ptr<FormDriver> d;
        auto* f = abre(false, "OK", d);
        auto* g = f->rejilla();
        const int fam = g->indiceColumna("DtoFam"), i1 = g->indiceColumna("DtoImp1"),
                  i2 = g->indiceColumna("DtoImp2"), des = g->indiceColumna("DtoDes");
        // "?" without a choice refuses the cell.
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.pulsa(Qt::Key_Escape); });
        // numeroFilas() is the index of the new-row line, one past the last stored row. The Escape
        // handler has to be set before this write, because the modal window opens inside it.
        QVERIFY(!g->escribeCelda(g->numeroFilas(), fam, "?"));
        QVERIFY(cajas.contains("Esta Familia no existe. Pulse una tecla. "));
        // A new line begun by an amount: the family comes first.
        QVERIFY(!g->escribeCelda(g->numeroFilas(), des, "5"));
        QVERIFY(cajas.contains(QString::fromUtf8("El campo de Familia no puede estar vacío. Pulse una tecla. ")));
        // Neither refusal may leave a row behind.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM DtoFam"), 0);
        // Family first, amounts left empty: 0 and 0.
        QVERIFY(g->escribeCelda(g->numeroFilas(), fam, "f1"));
        // The lower-case "f1" finds F1, and the row is in the table as soon as the family is
        // accepted, with the customer's code and an empty DtoTab filled in by the window.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM DtoFam WHERE DtoCli = 'OK' AND DtoTab = '' AND DtoFam = 'F1' "
                        "AND DtoImp1 = 0 AND DtoImp2 = 0"), 1);
        QCOMPARE(d->texto("Familia"), QString("FERRETERIA"));
        struct Caso { const char* tecleado; double guardado; };
        // Text that is not a number, such as "1a", and an empty cell both become 0, while point
        // and comma both work as decimal mark: "7,25" gives 7.25.
        for (const Caso& c : {Caso{"12.5", 12.5}, Caso{"1a", 0}, Caso{"", 0}, Caso{"7,25", 7.25}}) {
            QVERIFY(g->escribeCelda(0, des, QString::fromLatin1(c.tecleado)));
            QCOMPARE(g->valor(0, "DtoDes").toDouble(), c.guardado);
        }
        QVERIFY(g->escribeCelda(0, i1, ""));
        QVERIFY(g->escribeCelda(0, i2, "1.000"));  // the point is the decimal mark here
        QCOMPARE(g->valor(0, "DtoImp2").toDouble(), 1.0);
        QVERIFY(d->captura(prueba::salida("FDtoFam1.png")));
    }

    void bandasSolapadasLaUltima() {
        ScriptedMsgBox cajas;
        // The article's family is what ties it to the bands entered below.
        m_emp->articulo("A1", "TORNILLO", 10, {{"ArtFam", "F1"}});
        std::unique_ptr<FormDriver> d;
        auto* f = abre(false, "OK", d);
        auto* g = f->rejilla();
        for (const auto& [d1, d2, des] : {std::tuple{"0", "100", "5"}, std::tuple{"10", "50", "8"}}) {
            QVERIFY(g->escribeCelda(g->numeroFilas(), g->indiceColumna("DtoFam"), "F1"));
            // Accepting the family has just added a row, so the count grew by one and the new row
            // is the last: 0 on the first pass, 1 on the second.
            const int r = g->numeroFilas() - 1;
            QVERIFY(g->escribeCelda(r, g->indiceColumna("DtoImp1"), d1));
            QVERIFY(g->escribeCelda(r, g->indiceColumna("DtoImp2"), d2));
            QVERIFY(g->escribeCelda(r, g->indiceColumna("DtoDes"), des));
        }
        QCOMPARE(cuenta("SELECT COUNT(*) FROM DtoFam"), 2);
        engine::ContextoContable ctx;
        ctx.programa = "PALBAR";
        // The bands are compared with 2 x 10 = 20, which lies in 0-100 and in 10-50; the second
        // one entered wins with 8. With 7 x 10 = 70 only 0-100 matches and gives 5.
        QCOMPARE(engine::DescuentoLinea("1", "C", "OK", 2, 10, "A1", ctx), 8.0f);   // 20 in both bands
        QCOMPARE(engine::DescuentoLinea("1", "C", "OK", 7, 10, "A1", ctx), 5.0f);   // 70 in the first only
    }

    void suprimeConLaTeclaSinPregunta() {
        ScriptedMsgBox cajas;
        dto("OK", "", "F1", 0, 100, 5);
        dto("OK", "", "F2", 0, 100, 6);
        std::unique_ptr<FormDriver> d;
        auto* f = abre(false, "OK", d);
        auto* g = f->rejilla();
        d->pulsa(Qt::Key_Right);  // the first key after loading only reaches the grid
        // The new-row line has nothing to delete.
        g->setFilaActual(g->numeroFilas());
        d->pulsa(Qt::Key_Delete);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM DtoFam"), 2);
        // Row 0 is F1, so F2 must be the one that survives.
        g->setFilaActual(0);
        d->pulsa(Qt::Key_Delete);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM DtoFam"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM DtoFam WHERE DtoFam = 'F2'"), 1);
        QCOMPARE(g->numeroFilas(), 1);
        QCOMPARE(cajas.count(), 0);  // no question asked
    }

    void tablasSinCliente() {
        ScriptedMsgBox cajas;
        dto("OK", "", "F1", 0, 100, 7);
        dto("", "T1", "F2", 0, 100, 3);
        std::unique_ptr<FormDriver> d;
        // The code is typed in lower case and still has to load T1.
        auto* f = abre(true, "t1", d);
        auto* g = f->rejilla();
        QCOMPARE(d->texto("NomTab1"), QString("TABLA UNO"));
        QCOMPARE(g->numeroFilas(), 1);  // the customers' rows never appear
        QVERIFY(g->escribeCelda(g->numeroFilas(), g->indiceColumna("DtoFam"), "F1"));
        // The loaded row plus the one just written make 2, and the next check proves that the new
        // one was saved without a customer.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM DtoFam WHERE DtoTab = 'T1'"), 2);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM DtoFam WHERE DtoTab = 'T1' AND DtoCli <> ''"), 0);
        QVERIFY(!d->habilitado("Toolbar1") || !f->barra()->habilitado(9));  // FSupDto2 not built yet
        QVERIFY(d->captura(prueba::salida("FDtoFam2.png")));
    }
};

QTEST_MAIN(TestFDtoFam)
#include "test_fdtofam.moc"
