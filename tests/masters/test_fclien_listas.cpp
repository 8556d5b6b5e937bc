// The lists of the customer window: the search tab (literal texts, a query per pause in
// typing), the movements tab and its highlight, the ledger extract of two users, the printed
// mandate forms and extract read back from PDF, the balance listing request, and the menu entry.
#include "MaestrosFixture.h"
#include "MenuPrueba.h"

#include "db/EnlaceContable.h"
#include "masters/FLisSalAnu.h"
#include "platform/db/Collation.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"
#include "reports/Informe.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/PdfTools.h"

#include <QComboBox>
#include <sqlite3.h>
#include <QTabWidget>

using namespace masters;

namespace {

// Codes come back in the grid's own row order. Tests that don't check the order sort the list
// before comparing, and an empty grid gives an empty list.
QStringList codigos(forms::Rejilla* r) {
    QStringList l;
    for (int i = 0; i < r->numeroFilas(); ++i) l << r->valor(i, "CliCod").toString();
    return l;
}

// The reference and description are built from the movement type, so "SF" gives "ARTSF" and "MOV
// SF", the texts that later checks look for in the window and in the PDF. The day falls in March
// 2024 and is what orders the rows.
void movimiento(const QString& tip, const QString& per, const QString& per2, const QString& tmov, int dia) {
    db::AnadeFila(db::sesion().dbEmpresa, "Histo",
                  {{"HisTip", tip}, {"HisPer", per}, {"HisPer2", per2}, {"HisTMov", tmov},
                   {"HisFec", QDate(2024, 3, dia)}, {"HisRef", "ART" + tmov}, {"HisDes", "MOV " + tmov},
                   {"HisAlm", "01"}, {"HisCan", 1.0}, {"HisImp", 10.0}});
}

}  // namespace

// Every test gets its own company from init() and creates the windows it needs itself, so no test
// depends on rows left by another.
class TestFClienListas : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        // The table starts empty, so the tests can compare exact lists of codes and the first and
        // last customer are the ones they add.
        m_emp->base().execute("DELETE FROM Clientes");
    }
    // The windows are closed while the company they work on still exists, and only then is the
    // company dropped. The accounting link goes back to empty because one test installs its own.
    // Resetting m_emp is harmless when a test has already done it.
    void cleanup() {
        prueba::cierraTodo();
        db::instalaEnlaceContable({});
        m_emp.reset();
    }

    void busquedaLiteral() {
        ScriptedMsgBox cajas;
        // Each special character has a twin row without it. If "_" or "*" worked as a wildcard the
        // twin would be found too: "A_B" must come alone, without "AXB".
        const QList<std::pair<QString, QString>> filas = {
            {"Q1", "O'NEIL"},      {"Q2", "ONEIL"},     {"S1", "PROMO*2"},  {"S2", "PROMO2"},
            {"P1", "100% NATURAL"}, {"P2", "100 NATURAL"}, {"U1", "A_B"},     {"U2", "AXB"},
            {"B1", "[CORCHETE]"},  {"B2", "CORCHETE"}};
        for (const auto& [c, n] : filas) m_emp->cliente(c, n);
        auto* f = new FClien;
        FormDriver d(f);
        forms::eligeOpcion(f, "optBusqueda", 1);
        const QList<std::pair<QString, QString>> casos = {{"'", "Q1"}, {"*", "S1"}, {"%", "P1"}, {"_", "U1"}, {"[", "B1"}};
        for (const auto& [texto, esperado] : casos) {
            // Called directly, the filter runs at once, without the pause that typing into the box
            // goes through further down.
            f->FiltraBusqueda(texto, 1);
            QCOMPARE(codigos(f->rejillaBusqueda()), QStringList{esperado});
        }
        // Lower case typed is found (the text is taken in capitals).
        f->FiltraBusqueda("NATURAL", 1);
        QCOMPARE(codigos(f->rejillaBusqueda()).size(), 2);

        // Six quick keys run one query, once typing pauses.
        f->control<QTabWidget>("SSTab1")->setCurrentIndex(6);
        // The count is read after the tab change, so a query run by that change is not taken for
        // one caused by typing.
        const int antes = f->busquedasEjecutadas();
        d.escribe("txtBusqueda", "corche");
        QTRY_COMPARE_WITH_TIMEOUT(f->busquedasEjecutadas(), antes + 1, 3000);
        // The wait above ends as soon as the first query is counted. This further pause gives a
        // late second query time to show up, so the next line proves there was just one.
        QTest::qWait(400);
        QCOMPARE(f->busquedasEjecutadas(), antes + 1);
        // The lower case "corche" has to find both "[CORCHETE]" and "CORCHETE". The codes are
        // sorted because the grid's order is not what is checked here.
        QStringList hallados = codigos(f->rejillaBusqueda());
        hallados.sort();
        QCOMPARE(hallados, (QStringList{"B1", "B2"}));
        QVERIFY(d.captura(prueba::salida("FClien-busqueda.png")));
    }

    // A text with letters beyond ASCII finds the rows a case-blind LIKE finds: ñ for Ñ and the
    // Kelvin sign for K, never a plain N for Ñ nor a dotted capital I for I.
    void busquedaConLetrasNoAscii() {
        ScriptedMsgBox cajas;
        // The Kelvin sign (U+212A) and the dotted capital I (U+0130) are written as escapes
        // because on screen they are easily taken for a plain K and I.
        const QList<std::pair<QString, QString>> filas = {
            {"N1", "FERRETERIA LA PEÑA"}, {"N2", "la peña"},      {"N3", "LA PENA"},
            {"K1", QString::fromUtf8("AÑ\u212A")}, {"K2", "AÑK"}, {"K3", "AÑX"},
            {"I1", QString::fromUtf8("Ñ\u0130S")}, {"I2", "ñis"},  {"I3", "ÑS"}};
        for (const auto& [c, n] : filas) m_emp->cliente(c, n);
        auto* f = new FClien;
        FormDriver d(f);
        forms::eligeOpcion(f, "optBusqueda", 1);
        // "ÑK" finds K1, with the Kelvin sign, and K2, but not K3. "ÑIS" finds I2 alone, since I1
        // has the dotted capital. "Ñ" finds every row but N3, and "ÑZ" must leave the grid empty.
        const QList<std::pair<QString, QStringList>> casos = {
            {"PEÑA", {"N1", "N2"}}, {"LA PEÑ", {"N1", "N2"}}, {"ÑK", {"K1", "K2"}},
            {"ÑIS", {"I2"}},  {"Ñ", {"I1", "I2", "I3", "K1", "K2", "K3", "N1", "N2"}},
            {"ÑZ", {}}};
        for (const auto& [texto, esperados] : casos) {
            f->FiltraBusqueda(texto, 1);
            QStringList hallados = codigos(f->rejillaBusqueda());
            hallados.sort();
            QVERIFY2(hallados == esperados, qPrintable(texto + ": " + hallados.join(",")));
        }
    }

    // The search's condition for a text beyond ASCII or within it, run by SQLite alone over
    // every character of the basic plane (each alone and between others), finds exactly what
    // LIKE finds.
    void condicionComoLike() {
        // A bare SQLite connection, with no functions or collations registered on it, so the
        // condition can rely only on what SQLite itself provides.
        sqlite3* h = nullptr;
        sqlite3_open(":memory:", &h);
        sqlite3_exec(h, "CREATE TABLE T (CliNom TEXT)", nullptr, nullptr, nullptr);
        // One transaction around some 63,000 inserts spares a commit for each row.
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO T VALUES (?)", -1, &ins, nullptr);
        QStringList nombres;
        // The counter is 32 bits wide because a 16-bit one would wrap round at 0xFFFF and never
        // end the loop. It starts at 1, leaving out the null character.
        for (char32_t x = 1; x <= 0xFFFF; ++x) {
            // Surrogates are halves of a pair, not characters, and have no UTF-8 form of their
            // own.
            if (x >= 0xD800 && x <= 0xDFFF) continue;
            nombres << QString(QChar(char16_t(x)));
        }
        // Longer names put the letters between others and next to wildcard characters. They also
        // give the texts of several characters something to find: "Ññ" matches "aññb" and "Ñ'"
        // matches "O'Ñ'".
        nombres << "la peña" << "LA PEÑA" << "LA PENA" << "xñky" << QString::fromUtf8("Ñ\u212A") << "Ñ*K" << "aÑ?" << "ñ[b" << "Ñ%"
                << "xñ_" << "O'Ñ'" << "ñi" << "aññb";
        for (const QString& n : nombres) {
            const QByteArray u = n.toUtf8();
            // SQLite must take its own copy here, because the bytes in u are gone when this turn
            // of the loop ends.
            sqlite3_bind_text(ins, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            // Without the reset the statement could not take the next name's binding.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        // The list mixes letters with more than two case forms (Σ, ǅ), wildcard characters after
        // Ñ, and plain ASCII texts, so both kinds of text go through the same comparison.
        const QStringList textos = {"Ñ", "É", "Σ", "ǅ", "ÑK", "ÑI", "PEÑA", "Ñ*", "Ñ?", "Ñ[", "Ñ%", "Ñ_", "Ñ'", "Ññ", "ñÑ",
                                    "k", "K", "ky", "I", "a", "*", "?", "%", "_", "'"};
        for (const QString& texto : textos) {
            QVariantList params;
            const QString cond = condicionContiene("CliNom", false, params, texto);
            // SQLite's built-in LIKE ignores case only for ASCII letters, so a condition that
            // leaned on it would miss ñ for Ñ.
            QVERIFY2(!cond.contains("LIKE"), qPrintable(cond));
            sqlite3_stmt* st = nullptr;
            QCOMPARE(sqlite3_prepare_v2(h, ("SELECT CliNom FROM T WHERE " + cond).toUtf8().constData(), -1, &st,
                                        nullptr),
                     SQLITE_OK);
            // Keeps the bytes of every parameter alive until the statement is finalized, since
            // SQLITE_STATIC below tells SQLite not to copy them. Growing the list moves the
            // QByteArray objects but not the bytes they point to.
            QList<QByteArray> guardados;
            for (int i = 0; i < params.size(); ++i) {
                guardados << params[i].toString().toUtf8();
                sqlite3_bind_text(st, i + 1, guardados.last().constData(), int(guardados.last().size()), SQLITE_STATIC);
            }
            QStringList hallados, esperados;
            while (sqlite3_step(st) == SQLITE_ROW)
                hallados << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            // The expected rows are worked out without SQL: the same names are matched in memory
            // against the LIKE pattern for the text.
            const QString patron = dao::likeContains(texto);
            for (const QString& n : nombres)
                if (dao::likeMatch(n, patron)) esperados << n;
            // A query without ORDER BY promises no order, so both lists are sorted before they are
            // compared.
            hallados.sort();
            esperados.sort();
            QVERIFY2(hallados == esperados, qPrintable(texto + ": " + cond));
            // Two empty lists would also be equal, so each text has to find at least one name.
            QVERIFY2(!hallados.isEmpty(), qPrintable(texto));
        }
        sqlite3_close(h);
    }

    void listaDePosicionamientoYCifRepetido() {
        ScriptedMsgBox cajas;
        // The towns decide the order of the positioning list. C2 and C3 share a tax code, while C1
        // has one of its own.
        m_emp->cliente("C1", "UNO", {{"CliPob", "AVILA"}, {"CliDni", "B11111111"}});
        m_emp->cliente("C2", "DOS", {{"CliPob", "SORIA"}, {"CliDni", "B22222222"}});
        m_emp->cliente("C3", "TRES", {{"CliPob", "TERUEL"}, {"CliDni", "B22222222"}});
        auto* f = new FClien;
        FormDriver d(f);
        f->setTexto("CliPob", "S");
        d.clic("picPob");
        QVERIFY(d.visible("lstClientes"));
        auto* lista = f->findChild<forms::Rejilla*>("lstClientes");
        QCOMPARE(lista->numeroFilas(), 2);  // SORIA, TERUEL: from the typed text on
        QVERIFY(d.captura(prueba::salida("FClien-posicionar.png")));
        // Return takes the first row, SORIA, so the window loads C2, hides the list and puts the
        // focus on the name.
        d.pulsaEn("lstClientes", Qt::Key_Return);
        QVERIFY(!d.visible("lstClientes"));
        QCOMPARE(d.texto("CliCod"), QString("C2"));
        QCOMPARE(d.foco(), QString("CliNom"));
        // Another customer with the same tax code: a warning, and the customer can be saved.
        d.enfoca("CliDni");
        // The tax code is checked when the focus leaves its box, hence the two moves. C2 is loaded
        // and C3 has the same code, so the warning appears.
        d.enfoca("CliPer");
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgCifRepetido)));
        // Forgets the warning just seen. Otherwise the check for C1 below would find the old one
        // and fail.
        cajas.clear();
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        d.enfoca("CliDni");
        d.enfoca("CliPer");
        QVERIFY(!cajas.contains(QString::fromUtf8(kMsgCifRepetido)));  // only its own
    }

    void movimientosResaltados() {
        ScriptedMsgBox cajas;
        m_emp->cliente("C1", "UNO");
        movimiento("C", "C1", "", "SF", 1);
        movimiento("C", "C1", "", "SV", 2);
        movimiento("C", "C1", "", "PC", 3);
        // In an internal movement the customer stands in HisPer2, with the warehouse side in
        // HisPer, so the tab has to look in both fields.
        movimiento("I", "ALMA", "C1", "SD", 4);
        movimiento("I", "ALMA", "C1", "ET", 5);  // internal, other type: only after sorting
        movimiento("C", "C2", "", "SF", 6);
        auto* f = new FClien;
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        auto* tipo = f->control<QComboBox>("TipoM");
        // The type is chosen before the tab is shown, so the rows are already coloured for SV when
        // they are read.
        tipo->setCurrentIndex(5);  // "SV | Salidas Varias de Almacén"
        f->control<QTabWidget>("SSTab1")->setCurrentIndex(7);
        forms::Rejilla* r = f->rejillaMovimientos();
        // SF, SV, PC and SD are listed. ET is held back until the sort, and the SF of C2 belongs
        // to another customer.
        QCOMPARE(r->numeroFilas(), 4);
        QCOMPARE(d.texto("vHisRef"), QString("ARTSD"));  // the last row is current
        // Reads the colour from the model, so the check doesn't depend on what has been painted on
        // the screen.
        auto fondo = [r](int fila) { return r->model()->data(r->model()->index(fila, 5), Qt::BackgroundRole).value<QColor>(); };
        QCOMPARE(fondo(1), QColor(192, 255, 192));  // SV
        QVERIFY(!fondo(0).isValid() || fondo(0) != QColor(224, 224, 224));  // SF: the window colour
        QCOMPARE(fondo(2), QColor(224, 224, 224));  // PC
        QVERIFY(d.captura(prueba::salida("FClien-movimientos.png")));
        // Sorting on the date column shows every movement of the customer.
        r->setColumnaActual(7);
        f->barra()->pulsa(22);
        QCOMPARE(r->numeroFilas(), 5);
        QCOMPARE(r->valor(0, "HisTMov").toString(), QString("ET"));
    }

    void extractoContableDeDosUsuarios() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        QTemporaryDir conta;
        // The folder is named after the linked company: the window finds the database through
        // CarpetaContabilidad, then EmpresaEnlazada, then DatCon.mdb. All three must agree with
        // the values set in the session below.
        QDir().mkpath(conta.path() + "/EMP1");
        {
            dao::TableDef t("Historico");
            t.counter("idHis").text("MaeCod", 12).field("DiaFec", dao::FieldType::Date).field("HisAsi", dao::FieldType::Long);
            for (const char* c : {"DiaCod", "HisDoc", "HisTFij", "HisTVar", "HisCon", "HisPun", "AplCod", "IvaKey1",
                                  "CarKey1", "DiaGen", "HisObs", "HisDocum", "HisObsDoc", "HisCB", "HisRem", "HisAbo"})
                t.text(c, 50);
            t.field("HisDeb", dao::FieldType::Double).field("HisHab", dao::FieldType::Double).field("HisFecC", dao::FieldType::Date);
            // The accounting database is created with the same password as the company's own.
            dao::Database dc = dao::Database::create(conta.path() + "/EMP1/DatCon.mdb", ";PWD=" + s.ClaveBaseEmpresa);
            dc.createTable(t);
            dao::Recordset h = dc.openTable("Historico");
            // Day 3 is stored before day 1 on purpose. Only an extract ordered by date puts the
            // 20.0 of day 1 in the first row.
            for (const auto& [cta, dia, deb] : {std::tuple{"4300001", 3, 10.0}, {"4300001", 1, 20.0}, {"4300002", 2, 5.0}}) {
                h.addNew();
                h["MaeCod"] = cta;
                h["DiaFec"] = QDate(2024, 1, dia);
                h["HisAsi"] = dia;
                h["HisDeb"] = deb;
                h["HisTVar"] = "FACTURA";
                h.update();
            }
            // Closed before the window opens the same file, so its rows are already written.
            dc.close();
        }
        s.CarpetaContabilidad = conta.path();
        s.EmpresaEnlazada = "EMP1";
        s.AccesoContable = true;
        // Without the accounting link installed: its message, nothing read.
        m_emp->cliente("C1", "UNO", {{"CliCta", "4300001"}});
        m_emp->cliente("C2", "DOS", {{"CliCta", "4300002"}});
        auto* f = new FClien;
        FormDriver d(f);
        d.escribe("CliCod", "C1");
        d.pulsa(Qt::Key_Return);
        d.clic("cmdExtracto");
        QVERIFY(cajas.contains(db::kMsgContabilidadNoInstalada));
        // From here the link answers yes for whatever it is asked, so the same click that gave the
        // message now fills the grid.
        db::instalaEnlaceContable({[](const QString&) { return true; }, {}});
        d.clic("cmdExtracto");
        QCOMPARE(f->rejillaContable()->numeroFilas(), 2);
        QCOMPARE(f->rejillaContable()->valor(0, "HisDeb").toDouble(), 20.0);  // by date
        // With two rows, index 1 is the last, so the extract opens on the most recent entry.
        QCOMPARE(f->rejillaContable()->filaActual(), 1);
        const QString usuario = s.UsuarioActual;
        // Another user extracts the other account: each keeps his own rows.
        s.UsuarioActual = "OTRO";
        d.escribe("CliCod", "C2");
        d.pulsa(Qt::Key_Return);
        d.clic("cmdExtracto");
        QCOMPARE(f->rejillaContable()->numeroFilas(), 1);
        // The first user's two rows must outlive the second user's extract, which may replace only
        // rows under its own name.
        QCOMPARE(prueba::cuenta("SELECT COUNT(*) FROM HistoCon WHERE HistoUsu = ?", {usuario}), 2);
        QCOMPARE(prueba::cuenta("SELECT COUNT(*) FROM HistoCon WHERE HistoUsu = 'OTRO'"), 1);
        // Moving to another customer empties only one's own rows.
        d.pulsaBoton("Toolbar1", 1);
        QCOMPARE(f->rejillaContable()->numeroFilas(), 0);
        QCOMPARE(prueba::cuenta("SELECT COUNT(*) FROM HistoCon WHERE HistoUsu = ?", {usuario}), 2);
        // The session is shared by the whole program, so the user is put back for whatever runs
        // next.
        s.UsuarioActual = usuario;
    }

    void informesLeidosDelPdf() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        // The code and the name both carry an apostrophe, which has to be escaped in the selection
        // and still be printed as it is.
        m_emp->cliente("O'B", "CASA O'BRIEN", {{"CliDni", "B12345678"}, {"CliIBAN", "ES9121000418450200051332"},
                                             {"CliMandato", "O'B/B12345678"}, {"CliSEPA", "CORE"}});
        m_emp->cliente("OTRO", "OTRO CLIENTE");
        movimiento("C", "O'B", "", "SF", 1);
        movimiento("C", "OTRO", "", "SF", 2);
        auto* f = new FClien;
        FormDriver d(f);
        d.escribe("CliCod", "O'B");
        d.pulsa(Qt::Key_Return);
        int vistos = 0;
        // Prepares the answer to the next modal window, so it must be called before the click: the
        // click doesn't return until the viewer is closed. The name is captured by value because
        // the handler runs after this call has ended.
        auto pdf = [&](const QString& nombre) {
            // The viewer opens modally: its report goes to a PDF and is read back.
            FormDriver::cuandoAbraModal([&, nombre](FormDriver& m) {
                auto* visor = qobject_cast<reports::CRXI*>(m.form());
                QVERIFY(visor);
                const QString fichero = prueba::salida(nombre);
                report::writePdf(visor->visor()->document(), fichero);
                ++vistos;
                m.cierra();
            });
        };
        pdf("SEPACORE.pdf");
        d.clic("cmdSepaCore");
        pdf("SEPAB2B.pdf");
        d.clic("cmdSepaB2B");
        pdf("ExtCli.pdf");
        d.clic("cmdExtCli");
        // Counts the viewers that were really opened and written. Without it, a PDF left by an
        // earlier run could satisfy the checks below.
        QCOMPARE(vistos, 3);
        const QString core = pdftools::text(prueba::salida("SEPACORE.pdf"));
        QVERIFY2(core.contains("CASA O'BRIEN") && core.contains("ES9121000418450200051332") &&
                     core.contains("O'B/B12345678") && !core.contains("OTRO CLIENTE"),
                 qPrintable(core));
        QVERIFY(core.contains("ocho semanas"));
        QVERIFY(pdftools::text(prueba::salida("SEPAB2B.pdf")).contains("entre empresas"));
        const QString ext = pdftools::text(prueba::salida("ExtCli.pdf"));
        QVERIFY2(ext.contains("CASA O'BRIEN") && ext.contains("MOV SF") && !ext.contains("OTRO"), qPrintable(ext));
        // The image is left for a person to look at; nothing is checked on it.
        pdftools::png(prueba::salida("SEPACORE.pdf"), 1, prueba::salida("SEPACORE"));
        // In the selection the apostrophe is doubled, so O'B reads 'O''B'. All four places that
        // name the customer must have it so.
        QCOMPARE(f->peticion().FormulaSeleccion.count("'O''B'"), 4);
        (void)s;
    }

    void listadoDeSaldos() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        // The years offered come from this one: 2024 gives 2019 to 2023, the five years before it.
        // It is set before the window opens, which is when the boxes are filled.
        s.EjercicioActual = "2024";
        m_emp->cliente("A1", "PRIMERO");
        m_emp->cliente("Z1", "ULTIMO");
        FLisSalAnu* lista = nullptr;
        // Installed before the click because the listing opens modally, and the whole conversation
        // with it happens inside this handler.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            lista = qobject_cast<FLisSalAnu*>(m.form());
            QCOMPARE(m.texto("LabelClase"), QString("Cliente"));
            QCOMPARE(m.texto("Key1"), QString("A1"));
            QCOMPARE(m.texto("Key2"), QString("Z1"));
            QCOMPARE(m.texto("Ano1"), QString("2019"));
            QCOMPARE(m.texto("Ano2"), QString("2023"));
            // An unknown code empties the box instead of staying there as the end of the range.
            m.escribe("Key2", "NOEXISTE");
            m.pulsa(Qt::Key_Return);
            QCOMPARE(m.texto("Key2"), QString());
            // Typed in lower case, the code is replaced by the customer's own, Z1, and the
            // selection below is built with that.
            m.escribe("Key2", "z1");
            m.pulsa(Qt::Key_Return);
            QCOMPARE(m.texto("Key2"), QString("Z1"));
            // Builds the request without printing, so its selection and order can be read
            // directly.
            lista->preparaPeticion();
            QCOMPARE(lista->peticion().FormulaSeleccion,
                     QString("{SalAnu.SalCod} in 'A1' to 'Z1' and {SalAnu.SalPre} = 'C' and {SalAnu.SalAno} in '2019' to '2023'"));
            QCOMPARE(lista->peticion().CamposOrden[0], QString("+{SalAnu.SalAno}"));
            QVERIFY(m.captura(prueba::salida("FLisSalAnu.png")));
            m.clic("cmnSalir");
        });
        auto* f = new FClien;
        FormDriver d(f);
        f->control<QTabWidget>("SSTab1")->setCurrentIndex(8);
        d.clic("ListaSaldos");
        // Null if the handler never ran or the window was of another class. The pointer is only
        // tested, not used, as the window has been closed by now.
        QVERIFY(lista);
        QVERIFY(s.OpcionExportar.isEmpty());
    }

    void entradaDelMenu() {
        // The fixture's company is dropped before the menu is started, as this test works from the
        // menu's own start and not from a window made by hand.
        m_emp.reset();
        prueba::MenuArrancado m;
        shell::fMenu* menu = m.arranca();
        QVERIFY2(menu, qPrintable(m.arranque.error()));
        QVERIFY(menu->accionMenu("ArcMaeCli")->isEnabled());
        // No process is registered before an entry is run, so the counts that follow come from the
        // windows opened here.
        QCOMPARE(prueba::filasRegistro(), 0);
        menu->ejecutaEntrada("ArcMaeCli");
        forms::FormBase* f = forms::formularioAbierto("FClien");
        QVERIFY(f);
        QCOMPARE(db::sesion().ProgramaActivo, QString("PCLIEN"));
        QCOMPARE(prueba::filasRegistro(), 1);
        FormDriver d(f, false);
        QVERIFY(d.captura(prueba::salida("FClien-menu.png")));
        // Chosen again while open (after another window): the same window comes to the front,
        // still one process row, and closing it leaves none.
        menu->ejecutaEntrada("ArcMaePro");
        QCOMPARE(db::sesion().ProgramaActivo, QString("PPROVE"));
        menu->ejecutaEntrada("ArcMaeCli");
        // The same pointer proves that no second window was made, and the count below that it is
        // listed once.
        QCOMPARE(forms::formularioAbierto("FClien"), f);
        QCOMPARE(forms::formulariosAbiertos().count(f), 1);
        QCOMPARE(db::sesion().ProgramaActivo, QString("PCLIEN"));
        QCOMPARE(prueba::filasRegistro(), 2);  // the customers' and the articles'
        forms::formularioAbierto("FProve")->descargar();
        // Lets the events queued by the closing run before the rows are counted.
        QCoreApplication::processEvents();
        QCOMPARE(prueba::filasRegistro(), 1);
        f->descargar();
        QCoreApplication::processEvents();
        QCOMPARE(prueba::filasRegistro(), 0);
        // The menu goes last, once the windows opened from it are closed.
        menu->descargar();
        QCoreApplication::processEvents();
    }
};

// Supplies main() with a Qt application for the windows. The moc file is included here because the
// class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestFClienListas)
#include "test_fclien_listas.moc"
