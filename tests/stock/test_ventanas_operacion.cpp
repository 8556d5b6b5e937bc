// The windows of the mass stock and price operations, typed as a user does: the supervisor's
// password, the range boxes with Enter, the questions answered, and what each run leaves in the
// company. Each window is photographed for a person to look at.

#include "../reports/ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "db/Claves.h"
#include "db/Instalacion.h"
#include "db/Tablas.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/Informe.h"
#include "shell/Supervisor.h"
#include "stock/CambiosPrecios.h"
#include "stock/FBorFam.h"
#include "stock/FInvReg.h"
#include "stock/VentanasOperacion.h"

#include <QtTest>

namespace {

// The plain text that clave() types; empresa() stores only its ciphered form.
const char* const kClave = "Sup3rvisor";

// Gives one string per row with its fields joined by '|', so a row of 7, 2 and 1.8 compares as
// "7|2|1.8". The values fill the ? marks in order, and a query without rows gives an empty list.
QStringList columna(const QString& sql, const QVariantList& valores = {}) {
    QStringList out;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, valores, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList fila;
        for (int i = 0; i < rs.fieldCount(); ++i) fila << rs.value(i).toString();
        out << fila.join(u'|');
    }
    return out;
}

// First row only. Without rows, value(0) gives an empty string, so a comparison with "0" fails
// cleanly instead of reading past the end.
QString uno(const QString& sql, const QVariantList& valores = {}) { return columna(sql, valores).value(0); }

// Builds a full warehouse row: four groups of twelve monthly columns, AlmUE1 to AlmPS12, all start
// at zero, so a test names only the figures it cares about.
void almacen(fixture::DataFolder& f, const char* alm, const char* art, const QVariantMap& cambios = {}) {
    QVariantMap m{{"AlmCod", alm}, {"AlmArt", art}, {"AlmSer", "N"}, {"AlmSMin", 0.0}};
    for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
        for (int mes = 1; mes <= 12; ++mes) m.insert(QStringLiteral("%1%2").arg(QLatin1String(b)).arg(mes), 0.0);
    // Runs after the defaults because insert() replaces an existing key: AlmUS1 = 10 for A2 must
    // win over the 0 set just above.
    for (auto it = cambios.begin(); it != cambios.end(); ++it) m.insert(it.key(), it.value());
    fixture::addRow(f.empresa, "Almacen", m);
}

// A company with every code table a user would have filled, and the supervisor.
void empresa(fixture::DataFolder& f) {
    // The user row must carry the ciphered password, since the tests type the plain one into
    // SupPass.
    fixture::addRow(f.acceso, "Usuario",
                    {{"UseCod", db::kUsuarioSupervisor}, {"UseNom", "SUPERVISOR"},
                     {"UsePass", db::CifraClaveUsuario(QString::fromLatin1(kClave))}});
    db::sesion().dbAcceso = f.acceso;
    db::sesion().RutaBaseEmpresa = f.datos + "/01/gesvornw.mdb";
    db::sesion().DecimalesPrecio = "2";
    db::sesion().FormatoCantidad = "#,##0.00";
    db::sesion().FormatoPrecio = "#,##0.00";
    shell::ReiniciaIntentosClave();
    // Several windows open with codes already in their boxes, and the tests expect 01 and 02 here,
    // and T1 and T2 for the tariffs. Another code added to these tables may change those
    // expectations.
    for (const auto& [c, n] : {std::pair{"01", "CENTRAL"}, {"02", "NORTE"}})
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
    for (const auto& [c, n] : {std::pair{"F1", "TORNILLERIA"}, {"F2", "FERRETERIA"}})
        fixture::addRow(f.empresa, "Familias", {{"FamCod", c}, {"FamNom", n}});
    for (const auto& [c, n] : {std::pair{"T1", "MAYORISTAS"}, {"T2", "MINORISTAS"}})
        fixture::addRow(f.empresa, "NomTar", {{"NTarCod", c}, {"NTarNom", n}});
    for (const auto& [c, n] : {std::pair{"C1", "CLIENTE UNO"}, {"C2", "CLIENTE DOS"}})
        fixture::addRow(f.empresa, "Clientes", {{"CliCod", c}, {"CliNom", n}});
    fixture::addRow(f.empresa, "NomTab", {{"NTabCod", "D1"}, {"NTabNom", "TABLA UNO"}});
    fixture::addRow(f.empresa, "Operario", {{"OpeCod", "OP1"}, {"OpeNom", "CONTADOR"}});
    fixture::addRow(f.empresa, "Articulo", {{"ArtCod", "A1"}, {"ArtNom", "TORNILLO"}, {"ArtFam", "F1"}});
    fixture::addRow(f.empresa, "Articulo", {{"ArtCod", "A2"}, {"ArtNom", "TUERCA"}, {"ArtFam", "F2"}});
    fixture::addRow(f.empresa, "Articulo", {{"ArtCod", "S1"}, {"ArtNom", "PORTES"}, {"ArtFam", "F1"}});
    // The figures of these three rows are the base of the results checked below: stocks 10 and 5,
    // sale prices 10, 4 and 25. S1 is the service row (AlmSer "S") and has no stock.
    almacen(f, "01", "A1", {{"AlmSAct", 10.0}, {"AlmPreM", 2.0}, {"AlmPreU", 1.8}, {"AlmPreV", 10.0}, {"AlmUbi", "P1"}});
    almacen(f, "01", "A2", {{"AlmSAct", 5.0}, {"AlmPreM", 1.0}, {"AlmPreV", 4.0}, {"AlmUS1", 10.0}, {"AlmUS2", 20.0},
                            {"AlmUS3", 15.0}});
    almacen(f, "01", "S1", {{"AlmSer", "S"}, {"AlmPreV", 25.0}});
    fixture::addRow(f.empresa, "Tarifas", {{"TarCod", "T1"}, {"TarRef", "A1"}, {"TarPre", 10.0}});
    fixture::addRow(f.empresa, "Tarifas", {{"TarCod", "T1"}, {"TarRef", "A2"}, {"TarPre", 4.0}});
    db::AbreTablas();
}

QString foto(const char* ventana) { return pdftools::outputDir("stock") + u'/' + ventana + QStringLiteral(".png"); }

// Types the supervisor's password and leaves the box.
void clave(FormDriver& d, const QString& texto) {
    d.enfoca("SupPass");
    d.teclea(texto);
    d.pulsa(Qt::Key_Return);
    // Runs the event loop for a moment, so that work queued by the Enter is done before the caller
    // looks at the focus or at the enabled boxes.
    QTest::qWait(20);
}

// For the boxes that act on Enter. In many windows Enter in the last box also starts the
// operation, so the call may already have changed the company when it returns.
void tecleaEnter(FormDriver& d, const QString& caja, const QString& texto) {
    d.escribe(caja, texto);
    d.pulsa(Qt::Key_Return);
}

}  // namespace

// Each slot is one test with its own data folder and company, so the order of the tests does not
// matter. Inside a test it does: the later steps count on what the earlier ones left in the tables
// and in the boxes.
class TestVentanasOperacion : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test; the windows must be registered by then,
    // because the tests open them by name.
    void initTestCase() { stock::registraOperaciones(); }

    // The count of warehouse 01: 7 counted where 10 stood, a location changed in the grid, a
    // negative figure refused, then "S" and the operator.
    void regularizacion() {
        fixture::DataFolder f;
        empresa(f);
        // Set up before the window opens, so that a message shown during opening is caught too.
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FInvReg");
        auto* w = static_cast<stock::FInvReg*>(d.form());
        // True before any password is typed: it tells that no other count is open, not that the
        // supervisor has signed. The disabled Almacen1 shows the second condition.
        QVERIFY(w->autorizada());
        QVERIFY(!d.habilitado("Almacen1"));
        clave(d, "otra");
        QCOMPARE(d.foco(), QString("SupPass"));
        QVERIFY(!d.habilitado("Almacen1"));
        clave(d, kClave);
        QCOMPARE(d.foco(), QString("Almacen1"));
        tecleaEnter(d, "Almacen1", "01");
        QCOMPARE(d.texto("NomAlm1"), QString("CENTRAL"));
        QCOMPARE(d.foco(), QString("Fecha"));
        d.escribe("Fecha", "30/06/24");
        // Enter in the date fills the grid. The same date must come back as 30 June 2024 in both
        // date fields of the history row.
        d.pulsa(Qt::Key_Return);
        forms::Rejilla* g = w->rejilla();
        QCOMPARE(g->numeroFilas(), 2);  // the service row is not counted
        QVERIFY(g->hasFocus());
        // The column is looked up by its field, so the test does not depend on the order of the
        // columns.
        const int stock = g->indiceColumna("AlmSAct");
        QCOMPARE(g->columnas().value(stock).titulo, QString("Stock Actual"));
        QVERIFY(!g->escribeCelda(0, stock, "-1"));
        QVERIFY(cajas.contains("No puede introducir importes negativos"));
        // Row 0 is A1 and row 1 is A2 at this point; the checks on the tables further down rely on
        // it.
        QVERIFY(g->escribeCelda(0, stock, "7"));
        QVERIFY(g->escribeCelda(1, g->indiceColumna("AlmUbi"), "P9"));
        // The location is in the warehouse at once, before anything is applied.
        QCOMPARE(uno("SELECT AlmUbi FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'A2'"), QString("P9"));
        QVERIFY(d.captura(foto("FInvReg")));
        // Sorted by the counted stock, highest first.
        g->setColumnaActual(stock);
        d.pulsaBoton("Toolbar1", "Orden2");
        QCOMPARE(g->valor(0, "AlmArt").toString(), QString("A1"));
        // The other direction on the same column: the 5 of A2 now comes before the 7 of A1.
        d.pulsaBoton("Toolbar1", "Orden1");
        QCOMPARE(g->valor(0, "AlmArt").toString(), QString("A2"));
        // The count sheet lists the work rows, by location.
        d.pulsaBoton("Toolbar1", "Impresora");
        QVERIFY(d.visible("FrameLis"));
        d.clic("Option2");
        // Must be set before the click: the report window is modal, so the click does not return
        // until this callback has closed it.
        FormDriver::cuandoAbraModal([](FormDriver& v) { v.form()->descargar(); });
        d.clic("Imprimir");
        // The window keeps its last request, so the report can be checked after its viewer is gone
        // and built again here. It must hold two records, the same two rows as the grid.
        const reports::PeticionInforme& p = w->peticion();
        QCOMPARE(QFileInfo(p.ArchivoInforme).fileName(), QString("InvenReg.rpt"));
        QCOMPARE(p.CamposOrden[0], QString("+{Almacen.AlmUbi}"));
        QCOMPARE(reports::construyeInforme(p, true).recordCount, 2);
        d.clic("SalirLis");
        QVERIFY(!d.visible("FrameLis"));
        // The focus has to be back in the grid, because the Escape that follows is sent to it and
        // opens the final question.
        QCOMPARE(w->focusWidget(), static_cast<QWidget*>(g));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(d.visible("Frame1"));
        QCOMPARE(d.foco(), QString("Regula"));
        // Any answer but S leaves the user in the box; the lower case "s" below is accepted.
        tecleaEnter(d, "Regula", "x");
        QCOMPARE(d.foco(), QString("Regula"));
        tecleaEnter(d, "Regula", "s");
        QCOMPARE(d.foco(), QString("Operador"));
        // Enter in the operator's box applies the count. The code is typed in lower case and
        // reaches the history as OP1.
        tecleaEnter(d, "Operador", "op1");
        // Only the stock moves, from 10 to 7; the prices 2 and 1.8 stay as they were.
        QCOMPARE(uno("SELECT AlmSAct, AlmPreM, AlmPreU FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'A1'"),
                 QString("7|2|1.8"));
        // One row only, with the counted 7 and the earlier 10. A2 was still at its 5, so its
        // changed location leaves no movement.
        QCOMPARE(columna("SELECT HisTMov, HisRef, HisCan, HisAct, HisPer FROM Histo"), QStringList{"RA|A1|7|10|OP1"});
        QCOMPARE(uno("SELECT COUNT(*) FROM Histo WHERE HisFec = ? AND HisFec2 = ?", {QDate(2024, 6, 30), QDate(2024, 6, 30)}),
                 QString("1"));
        // No row under the code '@REGUL' may remain in the warehouse table once the count is
        // applied.
        QCOMPARE(uno("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@REGUL'"), QString("0"));
        QVERIFY(!d.visible("Frame1"));
        QCOMPARE(d.foco(), QString("Almacen1"));

        // While this count is open no other one starts: the second window says so and closes.
        {
            // A QPointer, because the refused window may delete itself when it closes; the pointer
            // then turns null instead of dangling.
            QPointer<stock::FInvReg> otra = new stock::FInvReg;
            otra->mostrar();
            QVERIFY(otra && !otra->autorizada());
            QVERIFY(cajas.contains("Otro puesto está realizando un inventario de regularización"));
            // The closing may come later through the event loop, so this waits for it and accepts
            // either a deleted or a hidden window.
            QTRY_VERIFY(!otra || !otra->isVisible());
        }
        d.cierra();
        // Closed, the next one may count.
        FormDriver tercera = FormDriver::abre("FInvReg");
        QVERIFY(static_cast<stock::FInvReg*>(tercera.form())->autorizada());
        tercera.cierra();
    }

    // Copies the articles of 01 to 02 with the initial stock ticked, then repeats the run to show
    // that it adds nothing.
    void copiaAlmacen() {
        fixture::DataFolder f;
        empresa(f);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FCopAlm");
        QCOMPARE(d.texto("Almacen1"), QString("01"));
        QCOMPARE(d.texto("Almacen2"), QString("02"));
        // The data to copy wait for the operator.
        d.enfoca("Check1", 3);
        // Check1 is a group of boxes told apart by index. With no operator typed, entering number
        // 3 sends the focus to Operario.
        QCOMPARE(d.foco(), QString("Operario"));
        tecleaEnter(d, "Operario", "op1");
        d.form()->setMarcado("Check1", true, 3);  // "&Stock Inicial"
        d.escribe("Fecha", "30/06/24");
        // Enter in the date runs the copy. The initial and current stock of 02 both take the
        // current stock of 01: 10 for A1, 5 for A2 and 0 for the service S1.
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Almacen1"));
        QCOMPARE(columna("SELECT AlmArt, AlmSIni, AlmSAct, AlmSPenR FROM Almacen WHERE AlmCod = '02' ORDER BY AlmArt"),
                 (QStringList{"A1|10|10|0", "A2|5|5|0", "S1|0|0|0"}));
        // The movement code is two characters wide, so the blank after the A is part of the value.
        QCOMPARE(uno("SELECT COUNT(*) FROM Histo WHERE HisAlm = '02' AND HisTMov = 'A ' AND HisPer = 'OP1'"), QString("3"));
        QVERIFY(d.captura(foto("FCopAlm")));
        // Again: nothing new.
        d.escribe("Fecha", "30/06/24");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(uno("SELECT COUNT(*) FROM Histo"), QString("3"));
        d.cierra();
    }

    void borradoPorFamilias() {
        fixture::DataFolder f;
        empresa(f);
        // These two movements set the articles apart: A1 has only an 'A ' entry, A2 has a 'VE'
        // one, and S1 has none.
        fixture::addRow(f.empresa, "Histo", {{"HisAlm", "01"}, {"HisRef", "A1"}, {"HisTMov", "A "}});
        fixture::addRow(f.empresa, "Histo", {{"HisAlm", "01"}, {"HisRef", "A2"}, {"HisTMov", "VE"}});
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FBorFam");
        auto* w = static_cast<stock::FBorFam*>(d.form());
        QVERIFY(!d.habilitado("Articulo1"));
        clave(d, kClave);
        QCOMPARE(d.foco(), QString("Articulo1"));
        // Typed in lower case: nothing starts.
        tecleaEnter(d, "Articulo1", "A1");
        tecleaEnter(d, "Articulo2", "S1");
        d.escribe("Confirma", "borrar articulos");
        // Leaving the box is what checks the phrase, so Tab is used here and the text alone starts
        // nothing.
        d.pulsa(Qt::Key_Tab);
        QCOMPARE(d.foco(), QString("Articulo1"));
        QCOMPARE(uno("SELECT COUNT(*) FROM Articulo"), QString("3"));
        QVERIFY(!w->borrado());
        d.escribe("Confirma", "BORRAR ARTICULOS");
        QVERIFY(d.captura(foto("FBorFam")));
        d.pulsa(Qt::Key_Tab);
        // The range A1 to S1 takes in all three articles, yet A2, the one with the 'VE' movement,
        // stays. The single history row left below matches: the entry of A1 went with its article.
        QCOMPARE(columna("SELECT ArtCod FROM Articulo ORDER BY ArtCod"), QStringList{"A2"});
        QCOMPARE(uno("SELECT COUNT(*) FROM Histo"), QString("1"));
        QVERIFY(w->borrado());
        // After a run the window locks itself again, and another one needs the password once more.
        QCOMPARE(d.foco(), QString("SupPass"));
        QVERIFY(!d.habilitado("Articulo1"));
        // Closing compacts the company, which opens again with everything kept.
        QVERIFY(!cajas.contains("Compactando"));
        d.cierra();
        QVERIFY2(cajas.contains("Compactando la Base de Datos"), qPrintable(cajas.transcript()));
        QVERIFY(!cajas.contains("Falló"));
        QVERIFY(db::sesion().dbEmpresa.isOpen());
        QCOMPARE(columna("SELECT ArtCod FROM Articulo ORDER BY ArtCod"), QStringList{"A2"});

        // A run that deletes nothing leaves the database as it is at exit.
        cajas.clear();
        FormDriver d2 = FormDriver::abre("FBorFam");
        clave(d2, kClave);
        tecleaEnter(d2, "Articulo1", "A2");
        tecleaEnter(d2, "Articulo2", "A2");
        d2.escribe("Confirma", "BORRAR ARTICULOS");
        d2.pulsa(Qt::Key_Tab);
        QCOMPARE(columna("SELECT ArtCod FROM Articulo"), QStringList{"A2"});
        d2.cierra();
        QVERIFY(!cajas.contains("Compactando"));
    }

    // Works out the minimum stock of A2 from its monthly figures, after a wrong month and a wrong
    // range of months have been refused.
    void stockMinimo() {
        fixture::DataFolder f;
        empresa(f);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FCboStock");
        QCOMPARE(d.texto("Mes1"), QString::number(QDate::currentDate().month()));
        tecleaEnter(d, "Almacen1", "01");
        tecleaEnter(d, "Articulo1", "A1");
        tecleaEnter(d, "Articulo2", "S1");
        tecleaEnter(d, "Familia1", "");
        tecleaEnter(d, "Familia2", "F2");
        // There is no month 13, so the focus does not leave the box.
        tecleaEnter(d, "Mes1", "13");
        QCOMPARE(d.foco(), QString("Mes1"));
        tecleaEnter(d, "Mes1", "11");
        QCOMPARE(d.texto("NombreMes1"), QString("Noviembre"));
        tecleaEnter(d, "Mes2", "2");
        tecleaEnter(d, "Porce", "50");
        // November to February is refused, as a range cannot run over the end of the year. The
        // check comes only when Porce is entered, and the minimum stays at 0.
        QVERIFY(cajas.contains("El mes inicial no puede ser posterior al mes final."));
        QCOMPARE(uno("SELECT AlmSMin FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'A2'"), QString("0"));
        // Only the months and the percentage are typed again; the other boxes keep what they had.
        tecleaEnter(d, "Mes1", "1");
        tecleaEnter(d, "Mes2", "3");
        tecleaEnter(d, "Porce", "50");
        // The months 1 to 3 hold 10, 20 and 15: 45 in all, 15 a month. Half as much again is 22.5,
        // and the window stores 22.
        QCOMPARE(uno("SELECT AlmSMin FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'A2'"), QString("22"));
        QCOMPARE(d.foco(), QString("Almacen1"));
        QVERIFY(d.captura(foto("FCboStock")));
        d.cierra();
    }

    void recodificacion() {
        fixture::DataFolder f;
        empresa(f);
        // Puts A2 in the target warehouse beforehand, to provoke the clash tested further down.
        almacen(f, "02", "A2");
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FTrasAlm");
        QVERIFY(!d.habilitado("Almacen1"));
        clave(d, kClave);
        QCOMPARE(d.foco(), QString("Almacen1"));
        tecleaEnter(d, "Almacen1", "01");
        tecleaEnter(d, "Almacen2", "02");
        tecleaEnter(d, "Articulo1", "A1");
        tecleaEnter(d, "Articulo2", "S1");
        // "No" to the backup question changes nothing.
        cajas.answer(vb::vbYes).answer(vb::vbNo);
        d.clic("cmnOK");
        QCOMPARE(uno("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '01'"), QString("3"));
        // 02 already holds A2: refused before anything moves, naming it.
        cajas.answer(vb::vbYes).answer(vb::vbYes);
        d.clic("cmnOK");
        QVERIFY2(cajas.contains("A2"), qPrintable(cajas.transcript()));
        // Still three rows: A1 and S1, which had no clash, were not moved either.
        QCOMPARE(uno("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '01'"), QString("3"));
        // Narrows the range to A1 alone, which 02 does not hold yet, so the same two answers now
        // let the move go through.
        tecleaEnter(d, "Articulo2", "A1");
        cajas.answer(vb::vbYes).answer(vb::vbYes);
        d.clic("cmnOK");
        QCOMPARE(d.texto("lblMsg"), QString("Proceso finalizado. Realize la Recuperación de datos."));
        QCOMPARE(columna("SELECT AlmArt FROM Almacen WHERE AlmCod = '02' ORDER BY AlmArt"), (QStringList{"A1", "A2"}));
        QVERIFY(d.captura(foto("FTrasAlm")));
        d.cierra();
    }

    // Runs the same steps on two windows, one for the discounts of clients and one for those of
    // tables; only the names of the boxes and the codes differ.
    void supresionDescuentos() {
        fixture::DataFolder f;
        empresa(f);
        for (const char* c : {"C1", "C2"}) fixture::addRow(f.empresa, "DtoFam", {{"DtoCli", c}, {"DtoFam", "F1"}});
        fixture::addRow(f.empresa, "DtoFam", {{"DtoTab", "D1"}, {"DtoFam", "F1"}});
        ScriptedMsgBox cajas;
        for (const char* nombre : {"FSupDto1", "FSupDto2"}) {
            // The eighth character of the name, '1' or '2', tells the two windows apart.
            const bool tablas = nombre[7] == '2';
            const QString parte = tablas ? "Tabla" : "Cliente";
            FormDriver d = FormDriver::abre(nombre);
            QVERIFY(!d.habilitado(parte + "1"));
            clave(d, kClave);
            QCOMPARE(d.foco(), parte + "1");
            // An empty box: the message, nothing deleted.
            tecleaEnter(d, parte + "1", tablas ? "D1" : "C1");
            tecleaEnter(d, parte + "2", tablas ? "D1" : "C1");
            tecleaEnter(d, "Familia1", "F1");
            tecleaEnter(d, "Familia2", "");
            tecleaEnter(d, "Suprime", "s");
            QVERIFY(cajas.contains("Los datos introducidos son erroneos"));
            QCOMPARE(d.foco(), parte + "1");
            // All four limits are typed again, since the refused run went back to the first box.
            tecleaEnter(d, parte + "1", tablas ? "D1" : "C1");
            tecleaEnter(d, parte + "2", tablas ? "D1" : "C1");
            tecleaEnter(d, "Familia1", "F1");
            tecleaEnter(d, "Familia2", "F2");
            QVERIFY(d.captura(foto(nombre)));
            tecleaEnter(d, "Suprime", "s");
            QCOMPARE(d.foco(), QString("SupPass"));
            QCOMPARE(d.texto(parte + "1"), QString());
            d.cierra();
        }
        // One row is left of three: the first window removed that of C1 and the second that of D1,
        // and neither touched C2.
        QCOMPARE(columna("SELECT DtoCli FROM DtoFam"), QStringList{"C2"});
    }

    // The five windows work one after the other on the same company, and the later blocks use the
    // prices left by the earlier ones, so their order cannot be changed.
    void precios() {
        fixture::DataFolder f;
        empresa(f);
        ScriptedMsgBox cajas;
        {
            FormDriver d = FormDriver::abre("FModPre");
            QCOMPARE(d.texto("Almacen1"), QString("01"));
            tecleaEnter(d, "Porce", "10");
            // Ten per cent more on 10, 4 and 25.
            QCOMPARE(columna("SELECT AlmPreV FROM Almacen WHERE AlmCod = '01' ORDER BY AlmArt"),
                     (QStringList{"11", "4.4", "27.5"}));
            QCOMPARE(d.foco(), QString("Almacen1"));
            // 5.00 € less would leave A2 negative: refused, nothing changed.
            d.clic("Option2");
            QVERIFY(!d.habilitado("Porce"));
            // Taking 5 off would give 6 for A1 and 22.5 for S1, but -0.6 for A2, so not even the
            // two valid prices are changed.
            tecleaEnter(d, "Importe", "-5");
            QVERIFY(cajas.contains("A2"));
            QCOMPARE(columna("SELECT AlmPreV FROM Almacen WHERE AlmCod = '01' ORDER BY AlmArt"),
                     (QStringList{"11", "4.4", "27.5"}));
            QVERIFY(d.captura(foto("FModPre")));
            d.cierra();
        }
        {
            FormDriver d = FormDriver::abre("FModBen");
            fixture::addRow(f.empresa, "Almacen", {{"AlmCod", "02"}, {"AlmArt", "A1"}, {"AlmBen", 20.0}});
            tecleaEnter(d, "Porce", "10");
            // A margin of 20 raised by 10 per cent of itself gives 22, not 30.
            QCOMPARE(uno("SELECT AlmBen FROM Almacen WHERE AlmCod = '02' AND AlmArt = 'A1'"), QString("22"));
            QVERIFY(d.captura(foto("FModBen")));
            d.cierra();
        }
        {
            FormDriver d = FormDriver::abre("FModTar");
            QCOMPARE(d.texto("Tarifa1"), QString("T1"));
            tecleaEnter(d, "Porce", "0");  // rounds again only
            QCOMPARE(uno("SELECT TarPre FROM Tarifas WHERE TarCod = 'T1' AND TarRef = 'A1'"), QString("10"));
            QVERIFY(d.captura(foto("FModTar")));
            d.cierra();
        }
        {
            FormDriver d = FormDriver::abre("FCopTar");
            QCOMPARE(d.texto("Tarifa2"), QString("T2"));
            // The decimal sign is a comma: 10 x 1.105 = 11.05 and 4 x 1.105 = 4.42. The results go
            // to T2.
            tecleaEnter(d, "Porce", "10,5");
            QCOMPARE(columna("SELECT TarRef, TarPre FROM Tarifas WHERE TarCod = 'T2' ORDER BY TarRef"),
                     (QStringList{"A1|11.05", "A2|4.42"}));
            QCOMPARE(d.foco(), QString("Tarifa1"));
            tecleaEnter(d, "Tarifa2", "");
            tecleaEnter(d, "Porce", "1");
            QVERIFY(cajas.contains("Los datos introducidos son erroneos"));
            // Two rows of T1 and the two just copied to T2: the run with no target tariff added
            // none.
            QCOMPARE(uno("SELECT COUNT(*) FROM Tarifas"), QString("4"));
            QVERIFY(d.captura(foto("FCopTar")));
            d.cierra();
        }
        {
            FormDriver d = FormDriver::abre("FCopArt");
            QCOMPARE(d.texto("Tarifa1"), QString());
            tecleaEnter(d, "Tarifa1", "T2");
            tecleaEnter(d, "Almacen1", "01");
            d.form()->setMarcado("Valida", false);
            d.clic("cmnOK");
            // T2 keeps its prices; S1 is added at its sale price.
            QCOMPARE(columna("SELECT TarRef, TarPre FROM Tarifas WHERE TarCod = 'T2' ORDER BY TarRef"),
                     (QStringList{"A1|11.05", "A2|4.42", "S1|27.5"}));
            QCOMPARE(d.foco(), QString("Articulo1"));
            QVERIFY(d.captura(foto("FCopArt")));
            d.cierra();
        }
    }
};

// Creates the application object and runs the slots. The .moc include below is needed because a
// class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestVentanasOperacion)
#include "test_ventanas_operacion.moc"
