// The name tables and the agents' commission bands (grids), every menu entry of the code
// tables with a picture of each window, and the customer window's look-ups that these windows
// bring to life.
#include "MaestrosFixture.h"
#include "MenuPrueba.h"

#include "engine/CalLin.h"
#include "masters/TablasCodigo.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Render.h"
#include "shell/MenuPrincipal.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/PdfTools.h"

#include <QTabWidget>

using namespace masters;
using prueba::cuenta;

// Drives the code-table windows as a user would, with typed keys, clicks and scripted message
// boxes, and checks the outcome both on screen and with SQL on the tables behind. Qt Test calls
// init and cleanup around each private slot, so a test starts with a new company and leaves no
// window open. The first four tests open their windows directly by name, and the commission one
// also passes stored bands to the engine's calculation. The last test gives up that company,
// starts the real menu and reaches the same windows through its entries.
class TestTablasCodigo2 : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() { m_emp = std::make_unique<EmpresaPrueba>(); }
    // Windows are closed while the company still exists, and only then is it released. Resetting
    // is harmless when a test has already emptied the pointer.
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void tablasDeNombres() {
        ScriptedMsgBox cajas;
        dao::Database& b = m_emp->base();
        const QStringList tablas = {"NomAlm", "NomCon", "NomTar", "NomCat", "NomRef", "NomPla", "NomTab", "NomImp"};
        const QStringList prefijos = {"NAlm", "NCon", "NTar", "NCat", "NRef", "NPla", "NTab", "NImp"};
        // The position in both lists is also the index of the cmdFich button and the value tabla()
        // returns, so the order matters: 2 is NomTar, with columns starting NTar. Each table is
        // reduced to a single TABLAS row.
        for (int i = 0; i < 8; ++i) {
            b.execute("DELETE FROM " + tablas[i]);
            m_emp->fila(tablas[i], {{prefijos[i] + "Cod", "TABLAS"}, {prefijos[i] + "Nom", "GENERAL"}});
        }
        // The window is opened by name and not through a menu entry, so the process is named and
        // registered here first. The register counts further down, 1 after printing and 0 after
        // Esc, depend on this step.
        s().ProcesoActual = "GESTIONES DE FICHEROS";
        QVERIFY(shell::ControlProcesoRed());
        FormDriver d = FormDriver::abre("FichNom");
        auto* f = qobject_cast<FichNom*>(d.form());
        auto* g = f->rejilla();
        QCOMPARE(d.texto("lblFich"), QString("Nombres de Almacenes"));
        // " ab " typed in the new row is stored as "AB"; a code already there is refused.
        QVERIFY(g->escribeCelda(g->numeroFilas(), 0, " ab "));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM NomAlm WHERE NAlmCod = 'AB'"), 1);
        // Writing at index numeroFilas() addresses the blank new row. Once the code is accepted
        // that row is counted, so it is now found at numeroFilas() - 1.
        const int fila = g->numeroFilas() - 1;
        QVERIFY(g->escribeCelda(fila, 1, "ALMACEN AB"));
        QVERIFY(!g->escribeCelda(g->numeroFilas(), 0, "ab"));
        // One box in total: the refused duplicate raised it, and the two accepted edits before it
        // raised none.
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM NomAlm WHERE NAlmCod = 'AB'"), 1);
        // "TABLAS" cannot be deleted from any of the eight tables.
        for (int i = 0; i < 8; ++i) {
            d.clic("cmdFich", i);
            QCOMPARE(f->tabla(), i);
            // The row is looked up by its code, so the test doesn't depend on the order in which
            // the grid shows the rows.
            for (int r = 0; r < g->numeroFilas(); ++r)
                if (g->valor(r, prefijos[i] + "Cod").toString() == "TABLAS") g->setFilaActual(r);
            // The click left the grid for a button, and the Delete key below is sent without
            // naming a control, so the grid has to take the focus first.
            g->setFocus();
            // The same message is expected for all eight tables. Without clearing, the prompt from
            // the previous table would satisfy the check.
            cajas.clear();
            d.pulsa(Qt::Key_Delete);
            QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgCodigoNoBorrable));
            QCOMPARE(cuenta("SELECT COUNT(*) FROM " + tablas[i] + " WHERE " + prefijos[i] + "Cod = 'TABLAS'"), 1);
        }
        // Any other row goes.
        d.clic("cmdFich", 0);
        for (int r = 0; r < g->numeroFilas(); ++r)
            if (g->valor(r, "NAlmCod").toString() == "AB") g->setFilaActual(r);
        g->setFocus();
        d.pulsa(Qt::Key_Delete);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM NomAlm WHERE NAlmCod = 'AB'"), 0);

        // Printing the chosen table: a PDF of its rows; the process rows stay.
        d.clic("cmdFich", 2);
        // The row goes straight into the database after the table was chosen on screen, and the
        // printed text is still expected to contain it.
        m_emp->fila("NomTar", {{"NTarCod", "PVP"}, {"NTarNom", "PRECIO DE VENTA"}});
        QString texto;
        // The handler has to be in place before Imprimir is clicked, because the viewer is modal
        // and the click doesn't return until it closes. The handler fills texto by reference and
        // closes the viewer, which lets the test go on.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* visor = qobject_cast<reports::CRXI*>(m.form());
            QVERIFY(visor);
            const QString pdf = prueba::salida("NomTar.pdf");
            report::writePdf(visor->visor()->document(), pdf);
            texto = pdftools::text(pdf);
            m.cierra();
        });
        d.clic("Imprimir");
        QVERIFY2(texto.contains("PRECIO DE VENTA") && texto.contains("Nombres de Tarifas"), qPrintable(texto));
        QCOMPARE(prueba::filasRegistro(), 1);
        d.pulsaEn("cmdFich", Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!d.abierto());
        QCOMPARE(prueba::filasRegistro(), 0);
    }

    void rejillaDeZonas() {
        ScriptedMsgBox cajas;
        dao::Database& b = m_emp->base();
        b.execute("DELETE FROM Zonas");
        m_emp->fila("Zonas", {{"ZonCod", "NOR"}, {"ZonNom", "NORTE"}});
        m_emp->fila("Zonas", {{"ZonCod", "SUR"}, {"ZonNom", "ALTO SUR"}});
        FormDriver d = FormDriver::abre("FZonas");
        auto* f = qobject_cast<FZonas*>(d.form());
        auto* g = f->rejilla();
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        d.clic("SSTab1");
        QCOMPARE(g->numeroFilas(), 2);
        // The code is compared after conversion to upper case, so "nor" clashes with the stored
        // NOR.
        QVERIFY(!g->escribeCelda(g->numeroFilas(), 0, "nor"));
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgZonaExiste));
        QVERIFY(!g->escribeCelda(g->numeroFilas(), 0, "  "));
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgZonaVacia));
        // The next refusal shows the same text as the one just checked, so the old prompt is
        // cleared to prove that a new box appears. Here a name is typed in the new row before it
        // has a code.
        cajas.clear();
        QVERIFY(!g->escribeCelda(g->numeroFilas(), 1, "SIN CODIGO"));
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgZonaVacia));
        // ESTE is stored with no name yet, which the sorting checks below rely on.
        QVERIFY(g->escribeCelda(g->numeroFilas(), 0, "este"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Zonas WHERE ZonCod = 'ESTE'"), 1);
        QVERIFY(!g->escribeCelda(0, 1, ""));
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgNombreVacio));
        // Sorted by name, then by a monthly column (nothing changes).
        QCoreApplication::processEvents();
        g->setColumnaActual(1);
        // Button 3 sorts downwards and button 2 upwards: NORTE leads first, then the order becomes
        // the empty name, ALTO SUR, NORTE.
        d.pulsaBoton("Toolbar2", 3);
        QCOMPARE(g->valor(0, "ZonNom").toString(), QString("NORTE"));
        d.pulsaBoton("Toolbar2", 2);
        QCOMPARE(g->valor(0, "ZonCod").toString(), QString("ESTE"));  // no name sorts first
        QCOMPARE(g->valor(1, "ZonNom").toString(), QString("ALTO SUR"));
        g->setColumnaActual(5);
        d.pulsaBoton("Toolbar2", 3);
        QCOMPARE(g->valor(1, "ZonNom").toString(), QString("ALTO SUR"));
    }

    void comisionesLineales() {
        ScriptedMsgBox cajas;
        dao::Database& b = m_emp->base();
        b.execute("DELETE FROM Comision");
        b.execute("DELETE FROM Agentes");
        // The agent's own rate, 3, is the result expected below whenever no band matches.
        m_emp->fila("Agentes", {{"AgeCod", "A1"}, {"AgeNom", "AGENTE UNO"}, {"AgeTVen", "L"}, {"AgeTCom", "I"}, {"AgeCom", 3.0}});
        m_emp->fila("NomTar", {{"NTarCod", "T1"}, {"NTarNom", "TARIFA UNO"}});
        m_emp->articulo("ART1", "ARTICULO UNO", 10, {{"ArtCod2", "8412345678905"}});
        FormDriver d = FormDriver::abre("FComAge1");
        auto* f = qobject_cast<FComAge*>(d.form());
        auto* g = f->rejilla();
        // The grid stays disabled until both an agent and a tariff have been accepted.
        QVERIFY(!g->isEnabled());
        d.escribe("Agente1", "a1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomAge1"), QString("AGENTE UNO"));
        QCOMPARE(d.foco(), QString("Tarifa1"));
        // These keys go to whichever control has the focus, hence the check just above that Return
        // moved it to Tarifa1.
        d.teclea("T1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomTar1"), QString("TARIFA UNO"));
        QVERIFY(g->isEnabled());
        // A band before the reference: refused with the message.
        QVERIFY(!g->escribeCelda(g->numeroFilas(), 4, 100));
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgReferenciaVacia));
        QVERIFY(!g->escribeCelda(g->numeroFilas(), 3, "NOEXISTE"));
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgArticuloNoExiste));
        // The EAN becomes the article's code; the row carries agent, tariff and zero bands.
        QVERIFY(g->escribeCelda(g->numeroFilas(), 3, "8412345678905"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Comision WHERE ComCod = 'A1' AND ComTar = 'T1' AND ComRef = 'ART1'"), 1);
        const int r = g->numeroFilas() - 1;
        // The values fill columns 4 to 9 in order: amount from 0 to 100 at 5 per cent, then
        // discount from 0 to an empty cell at 7. The empty cell must be stored as 0, giving a
        // discount band that matches only lines without discount.
        const QList<QVariant> valores = {0, 100, 5, 0, "", 7};
        for (int c = 0; c < valores.size(); ++c) QVERIFY(g->escribeCelda(r, 4 + c, valores[c]));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Comision WHERE ComComD = 7 AND ComDes2 = 0 AND ComCan2 = 100"), 1);
        // Esc in the grid gives the boxes back.
        g->setFocus();
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!g->isEnabled());
        QCOMPARE(d.foco(), QString("Agente1"));
        QVERIFY(d.captura(prueba::salida("FComAge1-rejilla.png")));

        // The bands as the document lines read them.
        m_emp->fila("Comision", {{"ComCod", "A1"}, {"ComTar", "T1"}, {"ComRef", "ART1"}, {"ComCan1", 100.01},
                                 {"ComCan2", 1000.0}, {"ComComI", 8.0}, {"ComDes1", 5.0}, {"ComDes2", 20.0}, {"ComComD", 2.0}});
        // A row under tariff TABLAS with no reference holds the agent's general bands, which apply
        // when the article's own rows give no match.
        m_emp->fila("Comision", {{"ComCod", "A1"}, {"ComTar", "TABLAS"}, {"ComRef", ""}, {"ComCan1", 2000.0},
                                 {"ComCan2", 99999.0}, {"ComComI", 1.5}});
        // tCom chooses what is matched against the bands: "I" the line amount, quantity times
        // price, and "D" the discount. With "D" the amount of 50 plays no part, so the first such
        // case expects 7 and not 5.
        struct Caso {
            QString tCom;
            double cantidad, precio, dto;
            float esperado;
        };
        const QList<Caso> casos = {
            {"I", 5, 10, 0, 5.0f},      // 50 in the first amount band
            {"I", 50, 10, 0, 8.0f},     // 500 in the second
            {"I", 150, 10, 0, 3.0f},    // 1500: no band, the agent's own
            {"I", 300, 10, 0, 1.5f},    // 3000: the general bands
            {"D", 5, 10, 0, 7.0f},      // no discount: the band 0 to 0
            {"D", 5, 10, 10, 2.0f},     // 10 % in 5 to 20
            {"D", 5, 10, 30, 3.0f},     // 30 %: the agent's own
        };
        for (const Caso& c : casos) {
            // The type is changed in the agent's row before each call, so the calculation has to
            // see the current database value every time.
            b.execute("UPDATE Agentes SET AgeTCom = ? WHERE AgeCod = 'A1'", {c.tCom});
            QCOMPARE(engine::ComisionLinea("A", "A1", "T1", "ART1", c.cantidad, c.precio, c.dto), c.esperado);
        }
    }

    void comisionesMensuales() {
        ScriptedMsgBox cajas;
        dao::Database& b = m_emp->base();
        b.execute("DELETE FROM Comision");
        m_emp->fila("Agentes", {{"AgeCod", "A9"}, {"AgeNom", "AGENTE NUEVE"}});
        FormDriver d = FormDriver::abre("FComAge2");
        auto* g = qobject_cast<FComAge*>(d.form())->rejilla();
        // An unknown agent empties the box and leaves the grid disabled.
        d.escribe("Agente1", "ZZ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Agente1"), QString());
        QVERIFY(!g->isEnabled());
        d.escribe("Agente1", "A9");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomAge1"), QString("AGENTE NUEVE"));
        // An agent alone is enough here; this window needs no tariff, unlike FComAge1.
        QVERIFY(g->isEnabled());
        // A band can start the row directly, with no reference before it. The row is saved under
        // tariff TABLAS, the same key the general bands use in comisionesLineales.
        QVERIFY(g->escribeCelda(g->numeroFilas(), 4, 0));
        QVERIFY(g->escribeCelda(g->numeroFilas() - 1, 5, 5000));
        QVERIFY(g->escribeCelda(g->numeroFilas() - 1, 6, 2));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Comision WHERE ComCod = 'A9' AND ComTar = 'TABLAS' AND ComCan2 = 5000 "
                        "AND ComComI = 2"),
                 1);
        // Deleting the row.
        cajas.answer(vb::vbYes);
        g->setFilaActual(0);
        // The deletion asks for confirmation, so the Yes answer has to be queued before the button
        // is pressed.
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Comision"), 0);
    }

    // Every menu entry of the code tables opens its window; a picture of each.
    void entradasDelMenuYCapturas() {
        // The company made by init is released before the menu starts the program, so the two
        // don't overlap.
        m_emp.reset();
        prueba::MenuArrancado m;
        shell::fMenu* menu = m.arranca();
        QVERIFY2(menu, qPrintable(m.arranque.error()));
        const QStringList ventanas = {"FOpe", "FZonas", "FBancos", "FAge", "FPagos", "FSeries",
                                      "FTraspo", "FTipIva", "FichNom", "FComAge1", "FComAge2"};
        QStringList vistas;
        for (const shell::EntradaMenu& e : shell::entradasMenu()) {
            const QString v = QString::fromLatin1(e.ventana);
            if (!ventanas.contains(v)) continue;
            QAction* accion = menu->accionMenu(e.nombre);
            QVERIFY2(accion && accion->isEnabled(), e.nombre);
            menu->ejecutaEntrada(e.nombre);
            forms::FormBase* f = forms::formularioAbierto(v);
            QVERIFY2(f, qPrintable(v));
            // An open window holds one register row and must give it back on closing. Each window
            // is therefore unloaded before the next entry runs, or the count would go past 1.
            QCOMPARE(prueba::filasRegistro(), 1);
            FormDriver d(f, false);
            QVERIFY(d.captura(prueba::salida(v + ".png")));
            // Windows with a second tab get another picture, such as FZonas-2.png.
            if (auto* saldos = f->control<QTabWidget>("SSTab1"); saldos && saldos->count() > 1) {
                saldos->setCurrentIndex(1);
                QVERIFY(d.captura(prueba::salida(v + "-2.png")));
            }
            f->descargar();
            QCoreApplication::processEvents();
            QCOMPARE(prueba::filasRegistro(), 0);
            vistas << v;
        }
        // Menu order differs from the list's, so both are sorted before comparing. The match fails
        // if a window has no entry, and also if two entries open the same one.
        vistas.sort();
        QStringList todas = ventanas;
        todas.sort();
        QCOMPARE(vistas, todas);

        // The customer window's look-ups come alive now that their windows are registered.
        menu->ejecutaEntrada("ArcMaeCli");
        forms::FormBase* cli = forms::formularioAbierto("FClien");
        QVERIFY(cli);
        for (const char* boton : {"picAge", "picZon", "picTra", "picPag", "picCat"})
            QVERIFY2(cli->control(boton)->isEnabled(), boton);
        // The customer window is unloaded before the menu that opened it, and pending events run
        // while the started program still exists.
        cli->descargar();
        menu->descargar();
        QCoreApplication::processEvents();
    }

private:
    static db::Sesion& s() { return db::sesion(); }
};

// Supplies main with a Qt application, which the windows need. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestTablasCodigo2)
#include "test_tablas_codigo2.moc"
