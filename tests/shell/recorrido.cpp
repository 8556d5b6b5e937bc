// The business path of a working day walked by keyboard alone, every window opened through the
// principal menu by its Alt letters: a customer with postal data and bank, two articles and
// their stock rows, a delivery note of three lines (one edited, one deleted) printed and
// validated, invoiced by a run, the run's invoices updated, their collections remitted, and a
// supplier order typed and received. Enter goes from box to box; the toolbar is reached by its
// keys (F2 save, F3 delete, F8 print). No step clicks. After each step the stored rows are read
// with SQL, and a picture of each step is left in test-output/recorrido.
//
// The steps run in order on one installation: a step that fails leaves the later ones to say
// what they can on their own.

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "analysis/Analisis.h"
#include "analysis/ListadosMaestros.h"
#include "db/Filas.h"
#include "einvoice/FFacturaE.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "masters/FClien.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Geometria.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "purchases/Compras2.h"
#include "purchases/FPedPro.h"
#include "receivables/FCobros.h"
#include "receivables/Sepa.h"
#include "reports/CRXI.h"
#include "sales/FAlba.h"
#include "shell/Aplicacion.h"
#include "shell/AvisosMotor.h"
#include "shell/Identificadores.h"
#include "shell/MenuPrincipal.h"
#include "shell/fMenu.h"
#include "shell/fUserNew.h"
#include "stock/FEntrada.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"
#include "tools/fRecup.h"

using namespace shell;

namespace {

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/recorrido";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

QStringList g_inesperadas;  // see vigilaModales()
QStringList g_fallos;       // faults found inside modal windows, where a check cannot stop the step

dao::Database& base() { return db::sesion().dbEmpresa; }

// The rows of a query as "a/b/c", blanks trimmed.
QStringList filas(const QString& sql, const QVariantList& args = {}) {
    QStringList r;
    dao::Recordset q = base().openRecordset(sql, args, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        QStringList campos;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QVariant v = q.value(i);
            campos << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble())
                                                       : v.toString().trimmed());
        }
        r << campos.join('/');
    }
    return r;
}

QString valor(const QString& sql, const QVariantList& args = {}) {
    const QStringList r = filas(sql, args);
    return r.isEmpty() ? QString() : r.first();
}

// The focused control's name, with its index when it is one of an array ("txtIBAN(2)").
QString nombreDe(QWidget* w) {
    if (!w) return QStringLiteral("<nadie>");
    const int i = forms::indiceControl(w);
    return i >= 0 ? w->objectName() + QString("(%1)").arg(i) : w->objectName();
}

// The control that has the focus. Once a modal window has closed, its owner may not have been
// made active again yet (the offscreen platform has no window manager to do it): the window
// the keys go to is made active first, as a user's next key press would find it.
QString enfocado(FormDriver& d) {
    if (!QApplication::focusWidget() && d.form() && d.form()->isVisible()) {
        d.form()->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(d.form()->window(), 1000);
    }
    return nombreDe(QApplication::focusWidget());
}

// Types `texto` over what the focused box holds (Ctrl+A selects it first).
void sobreescribe(FormDriver& d, const QString& texto) {
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) d.pulsa(Qt::Key_A, Qt::ControlModifier);
    d.teclea(texto);
}

// Enter from box to box: in the boxes named in `valores` their text is typed first. Stops when
// `fin` holds (true) or after `maximo` presses, or when Enter leaves the focus where it was
// (false). The boxes passed are left in `paso`.
bool camina(FormDriver& d, const QMap<QString, QString>& valores,
            const std::function<bool(const QString&)>& fin, QStringList& paso, int maximo = 120,
            const QMap<QString, QString>& capturas = {}) {
    const int inesperadas = g_inesperadas.size();
    for (int i = 0; i < maximo; ++i) {
        if (g_inesperadas.size() > inesperadas) {
            paso << "(se abrió " + g_inesperadas.last() + ")";
            return false;
        }
        const QString aqui = enfocado(d);
        if (i > 0 && fin(aqui)) return true;
        paso << aqui;
        // A picture when the walk reaches a box (what was typed before it in sight).
        if (capturas.contains(aqui)) d.captura(salida(capturas.value(aqui)));
        if (valores.contains(aqui)) sobreescribe(d, valores.value(aqui));
        if (qEnvironmentVariableIsSet("RECORRIDO_TRAZA")) qInfo().noquote() << "  " << aqui << d.texto(aqui);
        QWidget* antes = QApplication::focusWidget();
        d.pulsa(Qt::Key_Return);
        if (QApplication::focusWidget() == antes && antes && enfocado(d) == aqui &&
            !fin(aqui)) {
            paso << "(Enter se queda en " + aqui + ")";
            return false;
        }
    }
    paso << "(sin fin)";
    return false;
}

// The principal menu by its letters: Alt and the first one open the menu of the bar, the next
// ones pick submenus and the entry inside the open menu.
void menuPorTeclas(fMenu* menu, const QString& letras) {
    menu->activateWindow();
    (void)QTest::qWaitForWindowActive(menu, 2000);
    QWidget* foco = QApplication::focusWidget();
    QTest::keyClick(foco && foco->window() == menu ? foco : menu,
                    Qt::Key(letras.at(0).toUpper().unicode()), Qt::AltModifier);
    QCoreApplication::processEvents();
    for (int i = 1; i < letras.size(); ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) {
            qWarning("no menu open for the letter %c", letras.at(i).toLatin1());
            return;
        }
        QTest::keyClicks(popup, QString(letras.at(i)));
        QCoreApplication::processEvents();
    }
}

// The text a viewer shows; the viewer pictured and left with Esc.
QString visto(FormDriver& v, const QString& fichero) {
    auto* visor = qobject_cast<reports::CRXI*>(v.form());
    v.captura(salida(fichero));
    const QString texto = visor ? visor->visor()->document().plainText() : QString();
    v.pulsa(Qt::Key_Escape);
    if (v.abierto()) {
        g_fallos << "Esc does not leave the viewer";
        v.cierra();
    }
    return texto;
}

// The model chooser of a document: Enter on the first model, the screen as destination.
void eligeModeloEnPantalla(FormDriver& m, QString& texto, const QString& fichero) {
    m.captura(salida(fichero + "_modelo.png"));
    FormDriver::cuandoAbraModal([&texto, fichero](FormDriver& v) {
        if (v.form()) v.form()->setProperty("_conducida", true);
        texto = visto(v, fichero + "_visor.png");
    });
    QStringList paso;
    const bool ok = camina(m, {}, [&m](const QString&) { return !m.abierto(); }, paso, 20);
    if (!ok) g_fallos << "model chooser: " + paso.join(' ');
}

// Modal windows the walk did not expect (a listing, a look-up): left open they would hold the
// test in their event loop. Each is pictured, noted and closed when it is still the active
// modal window two seconds later and no step drives it.

void vigilaModales() {
    static QTimer reloj;
    static QPointer<forms::FormBase> visto;
    if (reloj.isActive()) return;
    QObject::connect(&reloj, &QTimer::timeout, [] {
        QWidget* m = QApplication::activeModalWidget();
        auto* f = qobject_cast<forms::FormBase*>(m);
        if (!f && m) f = m->findChild<forms::FormBase*>();
        if (auto* dialogo = qobject_cast<QDialog*>(m); dialogo && !f) {
            // A dialog of the toolkit (a file or printer dialog).
            g_inesperadas << QString::fromLatin1(dialogo->metaObject()->className()) + " \"" +
                                 dialogo->windowTitle() + '"';
            dialogo->grab().save(salida("inesperada_dialogo.png"));
            dialogo->reject();
            return;
        }
        if (!f || f->property("_conducida").toBool()) {
            visto = nullptr;
            return;
        }
        if (visto != f) {
            visto = f;
            return;
        }
        g_inesperadas << f->nombre();
        f->window()->grab().save(salida("inesperada_" + f->nombre() + ".png"));
        visto = nullptr;
        f->descargar();
    });
    reloj.start(2000);
}

// Runs `accion` in the next modal window, marked as driven by the walk, when it is the window
// `nombre`; another one is closed and noted.
void enModal(const QString& nombre, std::function<void(FormDriver&)> accion) {
    FormDriver::cuandoAbraModal([nombre, accion](FormDriver& d) {
        if (!d.form()) return;
        if (d.form()->nombre() != nombre) {
            g_inesperadas << d.form()->nombre() + " (en lugar de " + nombre + ")";
            d.cierra();
            return;
        }
        d.form()->setProperty("_conducida", true);
        accion(d);
    });
}

// The actions left queued by a step whose window never opened are spent on empty windows.
void gastaAccionesPendientes() {
    for (int i = 0; i < 10 && FormDriver::accionesModalesPendientes() > 0; ++i) {
        struct Sobrante : forms::FormBase {
            Sobrante() : forms::FormBase(QStringLiteral("Sobrante")) {}
        };
        auto* f = new Sobrante;
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->mostrarModal();
    }
}

// Leaves a window with Esc, as many times as it takes (at most four); false when it is still
// open. An Esc is never sent past the window (to the principal one, which would ask to leave
// the program).
bool saleConEsc(FormDriver& d) {
    for (int i = 0; i < 4 && d.abierto(); ++i) {
        enfocado(d);
        QWidget* w = QApplication::focusWidget();
        if (!w || !d.form()->isAncestorOf(w)) return false;
        d.pulsa(Qt::Key_Escape);
    }
    QCoreApplication::processEvents();
    return !d.abierto();
}

const QString kCliente = "CLI100";
const QString kArt1 = "ART101", kArt2 = "ART102";

}  // namespace

class TestRecorrido : public QObject {
    Q_OBJECT

    std::unique_ptr<ArranquePrueba> m_a;
    std::unique_ptr<ScriptedMsgBox> m_cajas;
    QPointer<fMenu> m_menu;
    QString m_albaran;  // number of the delivery note

    // Opens a window by its menu letters. A modal one is driven and closed inside (by the
    // action queued for it): nothing is returned for it.
    QPointer<forms::FormBase> abre(const QString& letras, const QString& ventana, bool modal = false) {
        m_menu->refrescaDisponibles();
        menuPorTeclas(m_menu, letras);
        QPointer<forms::FormBase> f = forms::formularioAbierto(ventana);
        if (!f && !modal) qWarning() << letras << "did not open" << ventana << m_cajas->transcript();
        return f;
    }

    // The code tables a user has filled before the day starts.
    void llenaTablas() {
        db::Sesion& s = db::sesion();
        db::AnadeFila(s.rsPostal, {{"PosCod", "28013"}, {"PosNom", "MADRID"}});
        db::AnadeFila(s.rsEntidades,
                      {{"EntCod", "2100"}, {"EntNom", "CAIXABANK"}, {"EntSWIFT", "CAIXESBBXXX"}});
        const auto fila = [](const QString& tabla, const QVariantMap& v) {
            dao::Recordset rs = base().openTable(tabla);
            rs.addNew();
            for (auto it = v.cbegin(); it != v.cend(); ++it) rs.setValue(it.key(), it.value());
            rs.update();
        };
        fila("Bancos", {{"BanCod", "B1"}, {"BanNom", "BANCO DE LA EMPRESA"},
                        {"BanIBAN", "ES7921000813610123456789"}, {"BanSWIFT", "CAIXESBBXXX"},
                        {"BanRef", "ES" + shell::DigitosControlAcreedor("B00000000") + "000B00000000"}});
        base().execute("UPDATE Series SET SerAlb = '    10', SerFac = '    20', SerPPro = '    30', "
                       "SerAlbP = '    40', SerRec = '    50' WHERE SerCod = '01'");
    }

private slots:
    void initTestCase() {
        shell::instalaAvisosMotor();
        stock::registraFormularios();
        ArranquePrueba::registraShell();
        shell::registraGestionUsuarios();
        reports::registraFormularios();
        masters::registraFormularios();
        sales::registraFormularios();
        purchases::registraFormularios();
        receivables::registraFormularios();
        purchases::registraFormulariosCompras2();
        analysis::registraListadosMaestros();
        analysis::registraFormularios();
        tools::registraFormularios();
        einvoice::registraFormularios();
        shell::preparaAplicacion();
        vigilaModales();
        m_a = std::make_unique<ArranquePrueba>();
        m_cajas = std::make_unique<ScriptedMsgBox>();
        m_menu = m_a->arrancaComoSupervisor();
        QVERIFY2(m_menu, qPrintable(m_a->error()));
        m_menu->resize(1366, 768);
        llenaTablas();
    }

    void cleanupTestCase() {
        for (forms::FormBase* f : forms::formulariosAbiertos()) f->descargar();
        QCoreApplication::processEvents();
        if (m_menu) {
            m_cajas->answer(vb::vbYes);
            m_menu->close();
        }
        m_cajas.reset();
        m_a.reset();
    }

    void init() {
        QVERIFY2(m_a && !m_a->terminado(), qPrintable("the program has ended: " + m_cajas->transcript()));
        m_cajas->clear();
        g_inesperadas.clear();
        g_fallos.clear();
    }
    void cleanup() {
        if (m_cajas->count()) qInfo().noquote() << "messages:" << m_cajas->transcript();
        gastaAccionesPendientes();
        // A step that failed leaves its windows: they must not take the next step's keys.
        for (forms::FormBase* f : forms::formulariosAbiertos())
            if (f != m_menu) f->descargar();
        QCoreApplication::processEvents();
        QVERIFY2(g_inesperadas.isEmpty(), qPrintable("unexpected windows: " + g_inesperadas.join(", ")));
        QVERIFY2(g_fallos.isEmpty(), qPrintable(g_fallos.join("; ")));
        // Every window the step opened has given its process registration back.
        if (m_a && !m_a->terminado()) {
            const QStringList registro =
                filas("SELECT LisUsu, LisNom, LisTex FROM LisErr WHERE LisTex <> 'MENU' AND "
                      "(LisCif <> 'INCIDENCIA' OR LisCif IS NULL)");
            QVERIFY2(registro.isEmpty(), qPrintable(registro.join("; ")));
        }
    }

    // Archivos / Maestros / Clientes: a new customer typed box after box over every tab,
    // with postal data, a bank account and a payment form that draws bills; F2 saves it.
    void cliente() {
        QPointer<forms::FormBase> f = abre("amc", "FClien");
        QVERIFY(f);
        FormDriver d(f, false);
        QCOMPARE(enfocado(d), QString("CliCod"));
        d.teclea(kCliente);
        QStringList paso;
        const QMap<QString, QString> valores = {
            {"CliNom", "FERRETERIA DEL SUR, S.L."}, {"CliRaz", "FERRETERIA DEL SUR, S.L."},
            {"CliDom", "CALLE ANCHA, 5"},         {"CliPob", "MADRID"},
            {"CliPro", "MADRID"},                  {"CliPos", "28013"},
            {"CliDni", "B12345674"},               {"CliZon", "CEN"},
            {"CliAge", "01"},                      {"CliTar", "01"},
            {"CliTra", "01"},                      {"CliPag", "30D"},
            {"CliDomBan", "CALLE MAYOR, 1"},       {"CliPobBan", "MADRID"},
            {"CliPosBan", "28013"},                {"txtIBAN(1)", "2100"},
            {"txtIBAN(2)", "0813"},                {"txtIBAN(3)", "6101"},
            {"txtIBAN(4)", "2345"},                {"txtIBAN(5)", "6789"},
        };
        const bool ok = camina(d, valores, [](const QString& n) { return n == "CliCod"; }, paso, 150,
                               {{"CliSWIFT", "01_cliente_banco.png"}});
        QVERIFY(d.captura(salida("01_cliente_fin.png")));
        QVERIFY2(ok, qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
        qInfo().noquote() << "FClien:" << paso.join(' ');
        d.pulsa(Qt::Key_F2);
        QVERIFY2(!m_cajas->contains("rror"), qPrintable(m_cajas->transcript()));
        QCOMPARE(valor("SELECT CliNom, CliDom, CliPob, CliPos, CliPro, CliPag, CliIBAN, CliSEPA, "
                       "CliMandato FROM Clientes WHERE CliCod = ?", {kCliente}),
                 QString("FERRETERIA DEL SUR, S.L./CALLE ANCHA, 5/MADRID/28013/MADRID/30D/"
                         "ES7921000813610123456789/CORE/CLI100/B12345674"));
        QVERIFY(d.captura(salida("02_cliente_grabado.png")));
        QVERIFY2(saleConEsc(d), qPrintable(enfocado(d)));
    }

    // Archivos / Maestros / Artículos, twice; then each article's stock row in warehouse 01
    // through Archivos / Maestros / Almacenes, with its sale price and opening stock.
    void articulos() {
        const struct {
            QString cod, nom, venta, coste, stock;
        } arts[] = {{kArt1, "LLAVE INGLESA 12", "12,50", "7,00", "50"},
                    {kArt2, "DESTORNILLADOR PLANO", "4,00", "2,00", "80"}};
        {
            QPointer<forms::FormBase> f = abre("ama", "FArti");
            QVERIFY(f);
            FormDriver d(f, false);
            for (const auto& a : arts) {
                QCOMPARE(enfocado(d), QString("ArtCod"));
                sobreescribe(d, a.cod);
                QStringList paso;
                const bool ok = camina(d, {{"ArtNom", a.nom}, {"ArtFam", "GEN"}},
                                       [](const QString& n) { return n == "ArtCod"; }, paso);
                QVERIFY(d.captura(salida("03_articulo_" + a.cod + ".png")));
                QVERIFY2(ok, qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
                d.pulsa(Qt::Key_F2);
                QCOMPARE(valor("SELECT ArtNom, ArtFam, ArtIva FROM Articulo WHERE ArtCod = ?", {a.cod}),
                         a.nom + "/GEN/ORDINA");
                QCOMPARE(enfocado(d), QString("ArtCod"));
            }
            QVERIFY2(saleConEsc(d), qPrintable(enfocado(d)));
        }
        QPointer<forms::FormBase> f = abre("aml", "FAlma");
        QVERIFY(f);
        FormDriver d(f, false);
        const QString hoy = QDate::currentDate().toString("dd/MM/yy");
        for (const auto& a : arts) {
            // The warehouse typed straight over what the box shows (the row saved before).
            QCOMPARE(enfocado(d), QString("AlmCod"));
            d.teclea("01");
            QStringList paso;
            const bool ok = camina(d, {{"AlmArt", a.cod}, {"AlmPreV", a.venta}, {"AlmPreM", a.coste},
                                       {"HisFec", hoy}, {"Operario1", "01"}, {"HisCan", a.stock},
                                       {"HisPre", a.coste}},
                                   [](const QString& n) { return n == "AlmCod"; }, paso);
            QVERIFY(d.captura(salida("04_almacen_" + a.cod + ".png")));
            QVERIFY2(ok, qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
            d.pulsa(Qt::Key_F2);
            QVERIFY2(!m_cajas->contains("rror"), qPrintable(m_cajas->transcript()));
        }
        QCOMPARE(filas("SELECT AlmArt, AlmPreV, AlmSAct FROM Almacen WHERE AlmCod = '01' AND "
                       "AlmArt IN (?, ?) ORDER BY AlmArt", {kArt1, kArt2}),
                 (QStringList{kArt1 + "/12.5/50", kArt2 + "/4/80"}));
        QVERIFY2(saleConEsc(d), qPrintable(enfocado(d)));
    }

    // Facturación / Gestión de albaranes: a note of three lines; the second edited, the third
    // deleted; printed with F8 to the screen; the footer walked to its validation.
    void albaran() {
        QPointer<forms::FormBase> f = abre("fg", "FAlba");
        QVERIFY(f);
        FormDriver d(f, false);
        QCOMPARE(enfocado(d), QString("CabSer"));
        QStringList paso;
        QVERIFY2(camina(d, {{"CabSer", "01"}, {"CabPer", kCliente}},
                        [](const QString& n) { return n == "dbgHisto"; }, paso, 30),
                 qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
        QVERIFY(d.captura(salida("05_albaran_cabecera.png")));
        qInfo().noquote() << "FAlba:" << paso.join(' ');
        d.pulsa(Qt::Key_Return);
        QCOMPARE(enfocado(d), QString("HisTLin"));
        // kind, warehouse, article, description, quantity, price, discount, commission, reference
        const QList<QStringList> lineas = {{"1", "01", kArt1, "", "2", "", "", "", ""},
                                           {"1", "01", kArt2, "", "5", "", "", "", ""},
                                           {"1", "01", "ART001", "", "1", "", "", "", ""}};
        for (const QStringList& l : lineas) {
            for (const QString& t : l) {
                sobreescribe(d, t);
                d.pulsa(Qt::Key_Return);
            }
            QVERIFY2(enfocado(d) == "HisTLin", qPrintable(enfocado(d) + " | " + m_cajas->transcript()));
        }
        QCOMPARE(filas("SELECT HisRef, HisCan, HisImp FROM Histo WHERE HisLin = 'ALB' AND HisPer = ? "
                       "ORDER BY IdHis", {kCliente}),
                 (QStringList{kArt1 + "/2/25", kArt2 + "/5/20", "ART001/1/7.5"}));
        m_albaran = valor("SELECT CabNum FROM Cabece WHERE CabDef = 'A' AND CabPer = ?", {kCliente});
        QCOMPARE(m_albaran, QString("10"));
        QVERIFY(d.captura(salida("05_albaran_tres_lineas.png")));

        // The second line edited: 5 becomes 6.
        d.pulsa(Qt::Key_Escape);
        QCOMPARE(enfocado(d), QString("dbgHisto"));
        auto* rejilla = d.control<forms::Rejilla>("dbgHisto");
        while (rejilla->filaActual() > 1) d.pulsa(Qt::Key_Up);
        QCOMPARE(rejilla->filaActual(), 1);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(enfocado(d), QString("HisTLin"));
        QCOMPARE(d.texto("HisRef"), kArt2);
        for (const QString& t : {"", "", "", "", "6", "", "", "", ""}) {
            if (!t.isEmpty()) sobreescribe(d, t);
            d.pulsa(Qt::Key_Return);
        }
        QCOMPARE(valor("SELECT HisCan FROM Histo WHERE HisLin = 'ALB' AND HisRef = ?", {kArt2}),
                 QString("6"));
        QVERIFY(d.captura(salida("06_albaran_linea_editada.png")));

        // The third line opened and deleted with F3.
        if (enfocado(d) != "dbgHisto") d.pulsa(Qt::Key_Escape);
        QCOMPARE(enfocado(d), QString("dbgHisto"));
        while (rejilla->filaActual() < 2) d.pulsa(Qt::Key_Down);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("HisRef"), QString("ART001"));
        m_cajas->answer(vb::vbYes);
        d.pulsa(Qt::Key_F3);
        QCOMPARE(filas("SELECT HisRef, HisCan FROM Histo WHERE HisLin = 'ALB' AND HisPer = ? "
                       "ORDER BY IdHis", {kCliente}),
                 (QStringList{kArt1 + "/2", kArt2 + "/6"}));
        QCOMPARE(valor("SELECT AlmSAct FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'ART001'"),
                 QString("0"));
        // The stock panel no longer shows the deleted line's article as it was with the line.
        QCOMPARE(d.texto("AlmSAct"), QString());
        QCOMPARE(valor("SELECT CabTot FROM Cabece WHERE CabDef = 'A' AND CabPer = ?", {kCliente}),
                 QString("49"));
        QCOMPARE(valor("SELECT CliRie2A FROM Clientes WHERE CliCod = ?", {kCliente}), QString("49"));
        QVERIFY(d.captura(salida("07_albaran_linea_borrada.png")));

        // Printed with F8 on the screen.
        QString texto;
        enModal("FModelo", [&texto](FormDriver& m) { eligeModeloEnPantalla(m, texto, "08_albaran_impreso"); });
        d.pulsa(Qt::Key_F8);
        QVERIFY2(FormDriver::accionesModalesPendientes() == 0, qPrintable(m_cajas->transcript()));
        QVERIFY2(texto.contains("FERRETERIA DEL SUR") && texto.contains("LLAVE INGLESA 12"), qPrintable(texto));
        qInfo().noquote() << "focus after printing:" << enfocado(d);

        // Out of the lines to the footer, and Enter down to its validation.
        while (enfocado(d) == "dbgHisto" || enfocado(d) == "HisTLin") d.pulsa(Qt::Key_Escape);
        paso.clear();
        const bool ok = camina(d, {}, [](const QString& n) { return n == "CabSer"; }, paso, 20,
                               {{"ValidaAlbaran", "09_albaran_pie.png"}});
        QVERIFY(d.captura(salida("09_albaran_validado.png")));
        QVERIFY2(ok && paso.contains("ValidaAlbaran"), qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
        QCOMPARE(filas("SELECT CabEst, CabTot FROM Cabece WHERE CabDef = 'A' AND CabPer = ?", {kCliente}),
                 QStringList{"A/49"});
        QCOMPARE(filas("SELECT AlmArt, AlmSAct FROM Almacen WHERE AlmCod = '01' AND AlmArt IN (?, ?) "
                       "ORDER BY AlmArt", {kArt1, kArt2}),
                 (QStringList{kArt1 + "/48", kArt2 + "/74"}));
        QVERIFY2(saleConEsc(d), qPrintable(enfocado(d)));
    }

    // Facturación / emisión de Facturas: the run over this customer's notes, printed.
    void facturacion() {
        bool dentro = false;
        QString facturas;
        QStringList paso;
        enModal("FEmiFac", [&](FormDriver& d) {
            dentro = true;
            enModal("CRXI", [&](FormDriver& v) { facturas = visto(v, "11_facturas_visor.png"); });
            const bool ok = camina(d, {{"Cliente1", kCliente}, {"Cliente2", kCliente}, {"SeriePan", "01"}},
                                   [&](const QString&) { return FormDriver::accionesModalesPendientes() == 0; },
                                   paso, 30, {{"Imprimir", "10_emision_facturas.png"}});
            if (!ok) return;
            d.captura(salida("12_emision_cerrada.png"));
            d.pulsa(Qt::Key_Escape);
        });
        abre("ff", "FEmiFac", true);
        QVERIFY(dentro);
        QVERIFY2(FormDriver::accionesModalesPendientes() == 0,
                 qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
        QVERIFY2(facturas.contains("FERRETERIA DEL SUR"), qPrintable(facturas));
        // Enter goes from the model list to "Imprimir", past the printer set-up.
        QVERIFY2(paso.contains("Imprimir") && !paso.contains("Configurar"), qPrintable(paso.join(' ')));
        QCOMPARE(filas("SELECT EmiCli, EmiFac FROM EmiFac WHERE EmiCli = ?", {kCliente}),
                 QStringList{kCliente + "/20"});
        QCOMPARE(valor("SELECT CabEst FROM Cabece WHERE CabDef = 'A' AND CabPer = ?", {kCliente}), QString("F"));
    }

    // Facturación / Actualización de facturas: the run's invoice posted, its bill drawn.
    void actualizacion() {
        bool dentro = false;
        QStringList paso;
        enModal("FActFac", [&](FormDriver& d) {
            dentro = true;
            const bool ok = camina(d, {{"Todas", "S"}, {"SeriePan", "01"}},
                                   [&](const QString&) {
                                       return valor("SELECT FacEst FROM Factu WHERE FacCli = ?", {kCliente}) == "Z";
                                   },
                                   paso, 20, {{"Correcto", "13_actualizacion.png"}});
            d.captura(salida("13_actualizacion_hecha.png"));
            if (ok) d.pulsa(Qt::Key_Escape);
        });
        abre("fa", "FActFac", true);
        QVERIFY(dentro);
        QVERIFY2(!paso.isEmpty(), qPrintable(m_cajas->transcript()));
        QCOMPARE(filas("SELECT FacNum, FacCli, FacEst, FacNetP FROM Factu WHERE FacTip = 'C' AND FacCli = ?", {kCliente}),
                 QStringList{"20/" + kCliente + "/Z/59.29"});
        QCOMPARE(filas("SELECT CobCli, CobEst, CobImp, CobSEPA FROM Cobros WHERE CobCli = ?", {kCliente}),
                 QStringList{kCliente + "/I/59.29/CORE"});
    }

    // Facturación / Gestión de Cobros / SEPA XML: the bill ticked with the space bar and sent.
    void remesa() {
        bool dentro = false;
        QStringList paso;
        QString fichero;
        enModal("FBancaXML", [&](FormDriver& d) {
            dentro = true;
            // The bills due within two months.
            const QString hasta = QDate::currentDate().addMonths(2).toString("dd/MM/yy");
            QVERIFY(camina(d, {{"Banco1", "B1"}, {"SeriePan", "01"}, {"Fecha", hasta}},
                           [](const QString& n) { return n == "TDBGrid1"; }, paso, 10));
            auto* rejilla = d.control<forms::Rejilla>("TDBGrid1");
            QCOMPARE(rejilla->numeroFilas(), 1);
            const int marca = rejilla->indiceColumna("CobMar");
            for (int i = 0; i < 20 && rejilla->currentIndex().column() < marca; ++i) d.pulsa(Qt::Key_Right);
            QCOMPARE(rejilla->currentIndex().column(), marca);
            d.pulsa(Qt::Key_Space);
            QCOMPARE(valor("SELECT CobMar FROM Cobros WHERE CobCli = ?", {kCliente}), QString("true"));
            d.captura(salida("14_remesa_marcada.png"));
            d.pulsa(Qt::Key_Escape);
            paso.clear();
            const QString hoy = QDate::currentDate().toString("dd/MM/yy");
            const QString cargo = QDate::currentDate().addDays(7).toString("dd/MM/yy");
            const bool ok = camina(d, {{"FechaCon", hoy}, {"FechaCar", cargo}},
                                   [&](const QString& n) { return n == "NomFile"; }, paso, 20);
            fichero = d.texto("NomFile");
            d.captura(salida("15_remesa_fichero.png"));
            if (!ok) return;
            // "&Aceptar" by its letter.
            d.pulsa(Qt::Key_A, Qt::AltModifier);
            d.captura(salida("16_remesa_enviada.png"));
            if (ok) saleConEsc(d);
        });
        abre("fcx", "FBancaXML", true);
        QVERIFY(dentro);
        QVERIFY2(m_cajas->contains("Proceso finalizado"), qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
        const QString codigo = valor("SELECT CobRem FROM Cobros WHERE CobCli = ?", {kCliente});
        QVERIFY2(codigo.startsWith("B00000000-"), qPrintable(codigo));
        QCOMPARE(valor("SELECT CobEst FROM Cobros WHERE CobCli = ?", {kCliente}), QString("C"));
        QFile xml(fichero);
        QVERIFY2(xml.open(QIODevice::ReadOnly), qPrintable(fichero));
        const QByteArray contenido = xml.readAll();
        QCOMPARE(receivables::ValidaEsquemaSepa(contenido), QString());
        QVERIFY(contenido.contains("59.29"));
        QVERIFY(contenido.contains("ES7921000813610123456789"));
    }

    // Pedidos / Gestión de Pedidos a Proveedor: an order of two lines; then Pedidos /
    // Actualización de Pedidos a Proveedor receives it whole.
    void pedidoProveedor() {
        {
            QPointer<forms::FormBase> f = abre("pg", "FPedPro");
            QVERIFY(f);
            FormDriver d(f, false);
            QStringList paso;
            QVERIFY2(camina(d, {{"CabSer", "01"}, {"CabPer", "PRO001"}},
                            [](const QString& n) { return n == "dbgHisto"; }, paso, 30),
                     qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
            d.pulsa(Qt::Key_Return);
            // kind, warehouse, article, description, quantity, price, discount
            for (const QStringList& l : {QStringList{"1", "01", kArt1, "", "10", "7", ""},
                                         QStringList{"1", "01", kArt2, "", "20", "2", ""}}) {
                for (const QString& t : l) {
                    sobreescribe(d, t);
                    d.pulsa(Qt::Key_Return);
                }
                QVERIFY2(enfocado(d) == "HisTLin", qPrintable(enfocado(d) + " | " + m_cajas->transcript()));
            }
            QCOMPARE(filas("SELECT HisRef, HisCan, HisImp FROM Histo WHERE HisDef = 'P' AND HisPer = 'PRO001' "
                           "ORDER BY IdHis"),
                     (QStringList{kArt1 + "/10/70", kArt2 + "/20/40"}));
            QCOMPARE(valor("SELECT AlmSPenR FROM Almacen WHERE AlmCod = '01' AND AlmArt = ?", {kArt1}), QString("10"));
            QVERIFY(d.captura(salida("17_pedido_proveedor.png")));
            while (enfocado(d) == "dbgHisto" || enfocado(d) == "HisTLin") d.pulsa(Qt::Key_Escape);
            paso.clear();
            const bool ok = camina(d, {}, [](const QString& n) { return n == "CabSer"; }, paso, 20);
            QVERIFY2(ok, qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
            QCOMPARE(filas("SELECT CabNum, CabTot FROM Cabece WHERE CabDef = 'P' AND CabPer = 'PRO001'"),
                     QStringList{"30/110"});
            QVERIFY2(saleConEsc(d), qPrintable(enfocado(d)));
        }
        QPointer<forms::FormBase> f = abre("pa", "FActPro");
        QVERIFY(f);
        FormDriver d(f, false);
        QStringList paso;
        const bool ok = camina(d, {{"CabSer", "01"}, {"CabPer", "PRO001"}, {"CabNum", "30"}},
                               [](const QString& n) { return n == "CabSer"; }, paso, 40,
                               {{"Check1", "18_recepcion.png"}});
        qInfo().noquote() << "FActPro:" << paso.join(' ');
        QVERIFY(d.captura(salida("19_recepcion_hecha.png")));
        QVERIFY2(ok, qPrintable(paso.join(' ') + " | " + m_cajas->transcript()));
        QCOMPARE(valor("SELECT COUNT(*) FROM Cabece WHERE CabDef = 'P' AND CabPer = 'PRO001'"), QString("0"));
        QCOMPARE(filas("SELECT CabNum, CabTot FROM Cabece WHERE CabTip = 'P' AND CabDef = 'A' AND CabPer = 'PRO001'"),
                 QStringList{"40/110"});
        QCOMPARE(filas("SELECT AlmArt, AlmSAct, AlmSPenR FROM Almacen WHERE AlmCod = '01' AND AlmArt IN (?, ?) "
                       "ORDER BY AlmArt", {kArt1, kArt2}),
                 (QStringList{kArt1 + "/58/0", kArt2 + "/94/0"}));
        QVERIFY2(saleConEsc(d), qPrintable(enfocado(d)));
    }

    // The document editors' header caption "Texto del Documento" shows whole in both layout
    // modes (the enlarged one last: it changes the program's letters).
    void textoDelDocumentoEntero() {
        for (const int modo : {1, 2}) {
            forms::setModoPantalla(modo);
            shell::preparaAplicacion();
            for (const char* nombre : {"FAlba", "FAlbExp", "FAlbaFac", "FFacDir", "FPedCli", "FPresu",
                                       "FProFor", "FPedPro"}) {
                QVERIFY(forms::abreFormulario(nombre, false));
                QPointer<forms::FormBase> f = forms::formularioAbierto(nombre);
                QVERIFY(f);
                QCoreApplication::processEvents();
                QLabel* etiqueta = nullptr;
                for (QLabel* l : f->findChildren<QLabel*>())
                    if (l->text() == "Texto del Documento") etiqueta = l;
                QVERIFY2(etiqueta && etiqueta->isVisible(), nombre);
                const int texto = etiqueta->fontMetrics().horizontalAdvance(etiqueta->text());
                f->window()->grab().save(salida(QString("editor_%1_modo%2.png").arg(nombre).arg(modo)));
                QVERIFY2(etiqueta->contentsRect().width() >= texto,
                         qPrintable(QString("%1, modo %2: %3 de %4 px").arg(nombre).arg(modo)
                                        .arg(etiqueta->contentsRect().width()).arg(texto)));
                f->descargar();
                QCoreApplication::processEvents();
            }
        }
        forms::setModoPantalla(1);
        shell::preparaAplicacion();
    }
};

QTEST_MAIN(TestRecorrido)
#include "recorrido.moc"
