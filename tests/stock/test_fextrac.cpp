// The warehouse extract and journal by keyboard: the selection up to the limit date, every
// movement code listed with its text in the detail, the counterpart by side, the order-number
// rule, the figures of non-article lines, the sort by column, an EAN code resolved, a movement
// deleted meanwhile, and the process ended with the detail open.

#include <QtTest>

#include <QLabel>
#include <QPointer>

#include "db/Sesion.h"
#include "engine/MovimientosAlmacen.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "shell/AvisosMotor.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"
#include "stock/FEntrada.h"
#include "stock/FExtrac.h"
#include "support/ArranquePrueba.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

namespace {

const QDate kHoy = QDate::currentDate();

struct Mov {
    const char* tip;
    const char* tmov;
    const char* ref;
    const char* mat;
    QDate fecha;
    const char* per;
    const char* per2;
    const char* est = "A";
    const char* tlin = "1";
};

// Warehouse A1 with ART1 (second code 8412345678905) and ART2; one row of each kind up to
// today, one of ART1 tomorrow, one of warehouse B.
void movimientos(EmpresaPrueba& e) {
    e.almacen("A1", "CENTRAL");
    e.almacen("B", "TIENDA");
    e.cliente("C1", "CLIENTE UNO");
    e.proveedor("P1", "PROVEEDOR UNO");
    e.fila("Operario", {{"OpeCod", "OPE1"}, {"OpeNom", "ANA"}});
    e.articulo("ART1", "TORNILLO", 1.0, {{"ArtCod2", "8412345678905"}}, "A1");
    e.articulo("ART2", "ARANDELA", 1.0, {}, "A1");
    e.base().execute("UPDATE Almacen SET AlmSAct = 7, AlmPreM = 2.5 WHERE AlmCod = 'A1' AND AlmArt = 'ART1'");
    const QList<Mov> l = {
        {"I", "A ", "ART1", "M1", kHoy.addDays(-9), "OPE1", ""},
        {"C", "PC", "ART1", "", kHoy.addDays(-8), "C1", "OPE1"},
        {"P", "PP", "ART1", "", kHoy.addDays(-8), "P1", "OPE1"},
        {"C", "PR", "ART1", "", kHoy.addDays(-7), "C1", "OPE1"},
        {"C", "FP", "ART1", "", kHoy.addDays(-7), "C1", "OPE1"},
        {"I", "SV", "ART1", "", kHoy.addDays(-6), "OPE1", "C1"},
        {"I", "EP", "ART1", "", kHoy.addDays(-5), "OPE1", "P1"},
        {"P", "EP", "ART1", "", kHoy.addDays(-4), "P1", "OPE1", "P"},
        {"C", "SF", "ART1", "", kHoy.addDays(-3), "C1", "OPE1", "A", "2"},
        {"I", "CI", "ART1", "", kHoy.addDays(-2), "OPE1", ""},
        {"I", "EV", "ART2", "", kHoy.addDays(-1), "OPE1", ""},
        {"C", "SF", "ART1", "", kHoy, "C1", "OPE1"},
        {"C", "SF", "ART1", "", kHoy.addDays(1), "C1", "OPE1"},
        {"C", "SF", "ART1", "", kHoy, "C1", "OPE1"}};
    int n = 0;
    for (const Mov& m : l) {
        ++n;
        e.fila("Histo", {{"HisTip", m.tip}, {"HisDef", "A"}, {"HisEst", m.est}, {"HisTLin", m.tlin},
                         {"HisTMov", m.tmov}, {"HisSer", "01"}, {"HisPer", m.per}, {"HisPer2", m.per2},
                         {"HisDoc1", "    11"}, {"HisDoc2", "    22"}, {"HisFec", m.fecha},
                         {"HisAlm", n == l.size() ? "B" : "A1"}, {"HisRef", m.ref}, {"HisMat", m.mat},
                         {"HisCan", 1.0}, {"HisPre", 2.0}, {"HisImp", 2.0}, {"HisAct", 3.0}, {"HisMed", 1.5},
                         {"HisDes", QString(m.ref) == "ART1" ? "TORNILLO" : "ARANDELA"}});
    }
}

int procesos(const QString& titulo) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
        "SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = ?", {db::sesion().UsuarioActual, titulo},
        dao::RecordsetType::Snapshot);
    return r.value(0).toInt();
}

QStringList columna(forms::Rejilla* g, int c) {
    QStringList r;
    for (int i = 0; i < g->numeroFilas(); ++i) r << g->valoresFila(i).value(c).toString();
    return r;
}

// The detail of the grid's row whose code is `tmov` (the `n`th such row), opened with Enter.
void abreDetalle(FormDriver& d, forms::Rejilla* g, const QString& tmov, int n = 0) {
    const int fila = columna(g, 8).indexOf(tmov, 0) + n;
    g->setFilaActual(fila);
    d.pulsa(Qt::Key_Return);
}

}  // namespace

class TestFExtrac : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::instalaAvisosMotor();
        stock::registraFormularios();
    }

    void textosDeLosCodigos() {
        const QList<QPair<QString, QString>> casos = {
            {"A ", "Inicialización de Stock en almacén"}, {"RA", "Linea de Regularización de Almacén"},
            {"EB", "Entrada por Fabricación"},            {"SB", "Salida por fabricación"},
            {"SF", "Salida por facturación"},             {"SV", "Salidas varias de almacén"},
            {"CI", ""},                                   {"A", ""},
            {"", ""}};
        for (const auto& c : casos) QCOMPARE(engine::textoMovimiento(c.first), c.second);
    }

    void extractoPorTeclado() {
        EmpresaPrueba e;
        movimientos(e);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FExtrac");
        QCOMPARE(d.foco(), QString("Almacen1"));
        d.teclea("a1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomAlm1"), QString("CENTRAL"));
        QCOMPARE(d.foco(), QString("Articulo1"));
        // The EAN second code becomes the article's code.
        d.teclea("8412345678905");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Articulo1"), QString("ART1"));
        QCOMPARE(d.texto("NomArt1"), QString("TORNILLO"));
        QCOMPARE(d.foco(), QString("Fecha"));
        d.pulsa(Qt::Key_Return);  // up to today
        auto* g = d.control<forms::Rejilla>("dbgHisto");
        QVERIFY(g->isEnabled());
        QVERIFY(!d.habilitado("Almacen1"));
        // Up to the limit date (today's rows in, tomorrow's out), every code, ART1 in A1 only.
        QCOMPARE(columna(g, 8), (QStringList{"A ", "PC", "PP", "PR", "FP", "SV", "EP", "EP", "SF", "CI", "SF"}));

        // The first key in the grid only gives it the focus; Enter then opens the detail.
        abreDetalle(d, g, "SV");
        if (!d.visible("VenMov")) d.pulsa(Qt::Key_Return);
        QVERIFY(d.visible("VenMov"));
        QVERIFY(!g->isEnabled());
        QCOMPARE(d.foco(), QString("cmnOK"));
        QCOMPARE(d.texto("vHisPer"), QString("C1"));
        QCOMPARE(d.texto("NomHisPer"), QString("CLIENTE UNO"));
        QCOMPARE(d.texto("vOperario"), QString("OPE1"));
        QCOMPARE(d.texto("NomOperario"), QString("ANA"));
        QCOMPARE(d.texto("vHisPer2"), QString());
        QCOMPARE(d.texto("TipoMov"), QString("Salidas varias de almacén"));
        QCOMPARE(d.texto("vAlmSAct"), QString("7"));
        QCOMPARE(d.texto("vAlmPreM"), QString("2.5"));
        QVERIFY(d.captura(pdftools::outputDir("stock") + "/FExtrac.png"));
        // Enter on OK closes the panel and does not open it again.
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.visible("VenMov"));
        QVERIFY(g->isEnabled());
        QCOMPARE(d.foco(), QString("dbgHisto"));

        struct Caso {
            const char* tmov;
            int n;
            QMap<QString, QString> cajas;
        };
        const QList<Caso> casos = {
            {"EP", 0, {{"vHisPer", ""}, {"vHisPer2", "P1"}, {"NomHisPer2", "PROVEEDOR UNO"}, {"vOperario", "OPE1"}}},
            // A supplier-order state: the delivery number goes under "Nº Pedido".
            {"EP", 1, {{"vHisDoc1", "    22"}, {"vHisDoc2", "      "}, {"vHisPer2", "P1"}}},
            {"PC", 0, {{"vHisDoc1", "    11"}, {"vHisDoc2", "    22"}, {"TipoMov", "Linea de Pedido de Cliente"}}},
            {"A ", 0, {{"TipoMov", "Inicialización de Stock en almacén"}, {"vHisMat", "M1"}, {"vHisAct", "3"}}},
            {"CI", 0, {{"TipoMov", ""}}},
            // A line that is not an article line: zeros in the four figures.
            {"SF", 0, {{"vHisAct", "0"}, {"vHisMed", "0"}, {"vAlmSAct", "0"}, {"vAlmPreM", "0"}}},
        };
        for (const Caso& c : casos) {
            abreDetalle(d, g, c.tmov, c.n);
            QVERIFY2(d.visible("VenMov"), c.tmov);
            for (auto it = c.cajas.cbegin(); it != c.cajas.cend(); ++it)
                QVERIFY2(d.texto(it.key()) == it.value(),
                         qPrintable(QString("%1 %2: %3").arg(c.tmov, it.key(), d.texto(it.key()))));
            d.pulsa(Qt::Key_Return);
            QVERIFY(!d.visible("VenMov"));
        }

        // A movement deleted by another user: the message and no panel.
        const qint64 id = g->valoresFila(0).value(0).toLongLong();
        e.base().execute(QString("DELETE FROM Histo WHERE IdHis = %1").arg(id));
        g->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.visible("VenMov"));
        QCOMPARE(cajas.lastPrompt(), QString("Movimiento suprimido por otro usuario"));

        // Sorting by the code column, descending.
        g->setColumnaActual(8);
        d.pulsaBoton("Toolbar1", "Orden2");
        QCOMPARE(columna(g, 8).first(), QString("SV"));
        QCOMPARE(columna(g, 8).last(), QString("CI"));
        // A hidden column sorts nothing.
        g->setColumnaActual(2);
        d.pulsaBoton("Toolbar1", "Orden1");
        QCOMPARE(columna(g, 8).first(), QString("SV"));

        // Esc gives the selection back.
        d.pulsa(Qt::Key_Escape);
        QVERIFY(d.habilitado("Almacen1"));
        QCOMPARE(d.foco(), QString("Almacen1"));
        // An article without a row in the warehouse: refused, back to the warehouse.
        d.pulsa(Qt::Key_Return);
        d.teclea("NOEXISTE");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Articulo1"), QString());
        QCOMPARE(d.foco(), QString("Almacen1"));
        d.cierra();
    }

    // The searches over one column (run on a pause in typing), the sort dropping them, and the
    // calendar cancelled showing every date.
    void busquedasYCalendario() {
        EmpresaPrueba e;
        movimientos(e);
        e.base().execute("UPDATE Histo SET HisImp = 2.5 WHERE HisTMov = 'PR'");
        e.base().execute("UPDATE Histo SET HisPer2 = 'O''%X' WHERE HisTMov = 'FP'");
        e.base().execute("UPDATE Histo SET HisPer2 = 'OXX' WHERE HisTMov = 'PP'");
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FExtrac");
        d.teclea("A1");
        d.pulsa(Qt::Key_Return);
        d.teclea("ART1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        auto* g = d.control<forms::Rejilla>("dbgHisto");
        QCOMPARE(g->numeroFilas(), 11);

        struct Caso {
            int picture;
            const char* texto;
            QStringList codigos;
        };
        const QList<Caso> casos = {
            {10, "2.5", {"PR"}},
            {10, "2,5", {"PR"}},
            {6, "abc", {"A ", "PC", "PP", "PR", "FP", "SV", "EP", "EP", "SF", "CI", "SF"}},
            {5, "'%", {"FP"}},
            {5, "X", {"PP", "FP"}},
            {2, "e", {"EP", "EP"}},
        };
        for (const Caso& c : casos) {
            d.clic("picBuscaExt", c.picture);
            QVERIFY(d.visible("frmBuscaExt"));
            d.teclea(c.texto);
            QTRY_COMPARE(columna(g, 8), c.codigos);
            d.clic("picBuscaExt", c.picture);  // hides the frame
            QVERIFY(!d.visible("frmBuscaExt"));
        }
        // Sorting starts again from the whole selection.
        d.clic("picBuscaExt", 10);
        d.teclea("2.5");
        QTRY_COMPARE(g->numeroFilas(), 1);
        g->setColumnaActual(7);
        d.pulsaBoton("Toolbar1", "Orden1");
        QCOMPARE(g->numeroFilas(), 11);
        QVERIFY(d.captura(pdftools::outputDir("stock") + "/FExtracBusqueda.png"));

        // The calendar left with Esc: every date, tomorrow's row too.
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.pulsa(Qt::Key_Escape); });
        d.pulsaBoton("Toolbar1", "Calendar");
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QCOMPARE(g->numeroFilas(), 12);
        d.cierra();
    }

    // Opened from a warehouse card: its warehouse and article taken and checked, the grid filled
    // once the date is confirmed.
    void entregaDesdeElAlmacen() {
        EmpresaPrueba e;
        movimientos(e);
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        s.CodigoPasado = "a1";
        s.CodigoPasado2 = "ART1";
        FormDriver d = FormDriver::abre("FExtrac");
        QTRY_COMPARE(d.foco(), QString("Fecha"));
        QCOMPARE(d.texto("Almacen1"), QString("A1"));
        QCOMPARE(d.texto("NomArt1"), QString("TORNILLO"));
        QVERIFY(s.CodigoPasado.isEmpty() && s.CodigoPasado2.isEmpty());
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.control<forms::Rejilla>("dbgHisto")->numeroFilas(), 11);
        d.cierra();
    }

    // "?" in the article box opens the look-up; left with Esc, the typed text stays.
    void consultaDeArticulos() {
        EmpresaPrueba e;
        movimientos(e);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FExtrac");
        d.teclea("A1");
        d.pulsa(Qt::Key_Return);
        d.teclea("ART2");
        QString abierto;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            abierto = m.form()->objectName();
            m.pulsa(Qt::Key_Escape);
        });
        d.teclea("?");
        QVERIFY(!abierto.isEmpty());
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QCOMPARE(d.texto("Articulo1"), QString("ART2"));
        QCOMPARE(d.foco(), QString("Articulo1"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomArt1"), QString("ARANDELA"));
        d.cierra();
    }

    void diarioOrdenadoPorArticulo() {
        EmpresaPrueba e;
        movimientos(e);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FDiario");
        QVERIFY(!d.control<QWidget>("Articulo1"));
        d.teclea("A1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Fecha"));
        d.pulsa(Qt::Key_Return);
        auto* g = d.control<forms::Rejilla>("dbgHisto");
        QCOMPARE(g->numeroFilas(), 12);
        QCOMPARE(columna(g, 6).count("ART2"), 1);
        g->setColumnaActual(6);
        d.pulsaBoton("Toolbar1", "Orden2");
        QCOMPARE(columna(g, 6).first(), QString("ART2"));
        d.pulsaBoton("Toolbar1", "Orden1");
        QCOMPARE(columna(g, 6).last(), QString("ART2"));
        QVERIFY(d.captura(pdftools::outputDir("stock") + "/FDiario.png"));
        d.cierra();
    }

    // From the menu entries, each holding its process while open and ending it when closed,
    // the extract with its detail panel open.
    void desdeElMenu() {
        ArranquePrueba a;
        ArranquePrueba::registraShell();
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        for (const char* entrada : {"AlmExt", "AlmDia"}) {
            QVERIFY(menu->accionMenu(entrada)->isEnabled());
            menu->ejecutaEntrada(entrada);
        }
        QPointer<forms::FormBase> ext = forms::formularioAbierto("FExtrac");
        QPointer<forms::FormBase> dia = forms::formularioAbierto("FDiario");
        QVERIFY(ext && dia);
        QCOMPARE(procesos("EXTRACTOS DE ALMACEN"), 1);
        QCOMPARE(procesos("DIARIOS DE ALMACEN"), 1);
        dia->descargar();
        QTRY_VERIFY(!dia || !dia->isVisible());
        QCOMPARE(procesos("DIARIOS DE ALMACEN"), 0);
        ext->close();
        QTRY_VERIFY(!ext || !ext->isVisible());
        QCOMPARE(procesos("EXTRACTOS DE ALMACEN"), 0);
    }

    void cierreConDetalleAbierto() {
        EmpresaPrueba e;
        movimientos(e);
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        s.ProcesoActual = "EXTRACTOS DE ALMACEN";
        FormDriver d = FormDriver::abre("FExtrac");
        QPointer<forms::FormBase> f = d.form();
        d.teclea("A1");
        d.pulsa(Qt::Key_Return);
        d.teclea("ART1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        auto* g = d.control<forms::Rejilla>("dbgHisto");
        abreDetalle(d, g, "SV");
        if (!d.visible("VenMov")) d.pulsa(Qt::Key_Return);
        QVERIFY(d.visible("VenMov"));
        // "Salir" with the panel open only closes the panel.
        d.pulsaBoton("Toolbar1", "Salir");
        QVERIFY(!d.visible("VenMov"));
        QVERIFY(f && f->isVisible());
        abreDetalle(d, g, "SV");
        QVERIFY(d.visible("VenMov"));
        f->close();
        QTRY_VERIFY(!f || !f->isVisible());
        QVERIFY(!s.EnRejilla);
    }
};

QTEST_MAIN(TestFExtrac)
#include "test_fextrac.moc"
