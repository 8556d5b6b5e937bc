// Two workstations printing the joint inventory at once, as real processes on one company:
// each prints its own article range again and again through the window; every PDF holds its
// range with the right sums, nothing vanishes while the other rebuilds, and no work row is
// left once both have closed. Then workstations killed while they rebuild: the next rebuild
// starts clean.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/Utilidades.h"
#include "stock/InventarioConjunto.h"
#include "stock/ListadosAlmacen.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"

namespace {

// The executable plays both sides: a test slot fills a company database with prepara, launches
// copies of itself with --hijo, and main sends those to imprime or reconstruye. Parent and
// children share only the database, the arguments and the PDF folder, and the printing children
// answer with exit codes and exported files. After the children end, the parent opens the database
// again and checks reports and work rows against totals that esperado takes straight from the
// goods rows. prepara has to finish before any child starts, because the children expect a filled
// company.
constexpr int kArticulos = 40;
constexpr int kAlmacenes = 3;
constexpr int kVueltas = 6;

// Padded to two digits, so 7 gives ART07 and text order matches number order, which the article
// ranges depend on.
QString articulo(int i) { return QStringLiteral("ART%1").arg(i, 2, 10, QLatin1Char('0')); }

void prepara(const QString& ruta) {
    EmpresaMotor e(ruta);
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "GENERAL"}});
    for (int i = 0; i < kArticulos; ++i) {
        e.alta("Articulo", {{"ArtCod", articulo(i)}, {"ArtNom", "ARTICULO " + articulo(i)}, {"ArtFam", "F1"}});
        // Stocks run from -1 to 5, so negative and zero rows enter the sums. ART06 gets stocks 5,
        // -1 and 0 at prices 1, 2 and 3: stock 4, value 5 - 2 + 0 = 3.
        for (int w = 0; w < kAlmacenes; ++w)
            e.alta("Almacen", {{"AlmCod", QString("0%1").arg(w + 1)}, {"AlmArt", articulo(i)}, {"AlmSer", "N"},
                               {"AlmSAct", double((i + w) % 7 - 1)}, {"AlmPreM", 1.0 + w + i % 3}});
    }
}

// The stock and value of each article over the goods rows, read independently.
QMap<QString, QPair<double, double>> esperado(EmpresaMotor& e) {
    // Leaving out '@CONJU' lets this run while the joint rows exist; counting them would add each
    // total a second time.
    QMap<QString, QPair<double, double>> r;
    for (const QVariantMap& f : e.consulta("SELECT AlmArt, SUM(AlmSAct) AS s, SUM(AlmSAct * AlmPreM) AS v FROM Almacen "
                                           "WHERE AlmCod <> '@CONJU' GROUP BY AlmArt"))
        r.insert(f.value("AlmArt").toString(), {f.value("s").toDouble(), f.value("v").toDouble()});
    return r;
}

// Reads a printed figure such as "1.234,50" as 1234.5. The dots must go before the comma becomes
// the decimal point. Text that is no number gives 0.
double numero(QString t) { return t.remove('.').replace(',', '.').toDouble(); }

// Child: prints the joint inventory of `desde`..`hasta` `kVueltas` times through the window,
// each report exported to <prefijo><n>.pdf, closing the window after each print.
int imprime(const QString& ruta, const QString& desde, const QString& hasta, const QString& prefijo, qint64 salida) {
    EmpresaMotor e(ruta);
    db::sesion().CarpetaDatos = QStringLiteral(APP_SOURCE_DIR) + "/data";
    db::sesion().NombreEmpresa = "EMPRESA";
    shell::instalaComportamientoFormularios();
    reports::registraFormularios();
    stock::registraListados();
    // Nobody sits at the child, so every message box is answered with OK instead of waiting.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(5);
    for (int v = 0; v < kVueltas; ++v) {
        FormDriver d = FormDriver::abre("FInvCon");
        d.escribe("Articulo1", desde);
        d.pulsa(Qt::Key_Return);
        d.escribe("Articulo2", hasta);
        d.pulsa(Qt::Key_Return);
        d.clic("Imprimir");
        bool exportado = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* visor = qobject_cast<reports::CRXI*>(w); visor && visor->isVisible()) {
                visor->visor()->exportPdf(prefijo + QString::number(v) + ".pdf");
                visor->descargar();
                exportado = true;
            }
        // A print that showed no viewer ends the child with 2, which the parent sees as a failed
        // exit code.
        if (!exportado) return 2;
        d.form()->descargar();
        // The child never enters app.exec(), so events still queued are handled here before the
        // next window opens.
        QCoreApplication::processEvents();
    }
    return 0;
}

// Child: rebuilds under the hold until it is killed.
int reconstruye(const QString& ruta) {
    EmpresaMotor e(ruta);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    stock::CerrojoConjunto c(ruta);
    // Never returns. Two of these children compete for the same hold, so a kill can find one
    // rebuilding and the other waiting.
    for (;;) {
        c.espera();
        stock::ReconstruyeConjunto(db::sesion().dbEmpresa);
        c.libera();
    }
}

// Starts this same program in child mode. Its error output goes to the parent's, so a child's
// complaints show up in the test log.
QProcess* lanza(QObject* padre, const QStringList& args) {
    auto* p = new QProcess(padre);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), QStringList{"--hijo"} + args);
    return p;
}

}  // namespace

class TestDosPuestosConjunto : public QObject {
    Q_OBJECT
private slots:
    void imprimenALaVez() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        const QString salida = pdftools::outputDir("stock");
        // Both children wait for this moment, 1.5 s ahead, so that unequal start-up times do not
        // keep their prints apart.
        const qint64 a = QDateTime::currentMSecsSinceEpoch() + 1500;
        const struct { const char* desde; const char* hasta; const char* prefijo; } puestos[] = {
            {"ART00", "ART19", "conjunto-a-"}, {"ART20", "ART39", "conjunto-b-"}};
        QList<QProcess*> hijos;
        for (const auto& p : puestos)
            hijos << lanza(this, {"imprime", ruta, p.desde, p.hasta, salida + '/' + p.prefijo, QString::number(a)});
        for (QProcess* p : hijos) {
            QVERIFY(p->waitForFinished(300000));
            // Checked before the exit code, which means nothing when the process crashed.
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        EmpresaMotor e(ruta);
        // Taken after both children have ended; printing must not have altered the goods rows.
        const auto sumas = esperado(e);
        for (int k = 0; k < 2; ++k) {
            for (int v = 0; v < kVueltas; ++v) {
                const QString pdf = salida + '/' + puestos[k].prefijo + QString::number(v) + ".pdf";
                QStringList vistos;
                for (const QString& linea : pdftools::text(pdf).split('\n')) {
                    const QStringList t = linea.simplified().split(' ');
                    // Keeps only the article lines of the PDF text; headings and totals do not
                    // begin with an article code.
                    if (t.size() < 6 || !t.first().startsWith("ART")) continue;
                    vistos << t.first();
                    const auto s = sumas.value(t.first());
                    // Columns are counted from the end because the article name itself contains a
                    // space, which shifts positions counted from the start.
                    QCOMPARE(numero(t.at(t.size() - 4)), s.first);
                    QCOMPARE(numero(t.last()), std::round(s.second * 100) / 100);
                }
                QStringList rango;
                for (int i = k * 20; i < k * 20 + 20; ++i) rango << articulo(i);
                // Compares content and order at once: for k = 1 exactly ART20 to ART39, so a
                // missing, repeated or foreign article fails.
                QCOMPARE(vistos, rango);
            }
        }
        QCOMPARE(e.consulta("SELECT AlmArt FROM Almacen WHERE AlmCod = '@CONJU'").size(), 0);
    }

    void matadosAlReconstruir() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        prepara(ruta);
        // All rounds use one database, so from the second on the children start over the 40 joint
        // rows the parent rebuilt in the round before.
        for (int vuelta = 0; vuelta < 4; ++vuelta) {
            QList<QProcess*> hijos{lanza(this, {"reconstruye", ruta}), lanza(this, {"reconstruye", ruta})};
            for (QProcess* p : hijos) QVERIFY(p->waitForStarted());
            // Between 300 and 999 ms, so the kill falls at a different point of the rebuild loop
            // each time.
            QThread::msleep(300 + QRandomGenerator::global()->bounded(700));
            for (QProcess* p : hijos) {
                // A process that has ended reports id 0, and kill(0, ...) would signal the whole
                // process group, this test included.
                if (p->state() != QProcess::NotRunning) ::kill(p->processId(), SIGKILL);
                QVERIFY(p->waitForFinished(60000));
            }
            EmpresaMotor e(ruta);
            // Whatever was cut off, the set is one whole rebuild (or none), never a half.
            const int filas = e.consulta("SELECT AlmArt FROM Almacen WHERE AlmCod = '@CONJU'").size();
            QVERIFY(filas == 0 || filas == kArticulos);
            stock::CerrojoConjunto c(ruta);
            QVERIFY(c.intenta());  // the dead held nothing
            QCOMPARE(stock::ReconstruyeConjunto(db::sesion().dbEmpresa).articulos, kArticulos);
            const auto sumas = esperado(e);
            for (const QVariantMap& f : e.consulta("SELECT AlmArt, AlmSAct, AlmPreV FROM Almacen WHERE AlmCod = '@CONJU'")) {
                const auto s = sumas.value(f.value("AlmArt").toString());
                QCOMPARE(f.value("AlmSAct").toDouble(), s.first);
                // In a joint row AlmPreV is compared with the total value of the article, not with
                // a unit price.
                QCOMPARE(f.value("AlmPreV").toDouble(), s.second);
            }
        }
    }
};

int main(int argc, char** argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--hijo") {
        // Must be set before QApplication is built, which is when Qt picks its platform; the
        // child's windows then need no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString modo = QString::fromLocal8Bit(argv[2]);
        // Eight arguments: program, --hijo, mode, database, from, to, prefix and start time. Too
        // few, or an unknown mode, ends with 3.
        if (modo == "imprime" && argc >= 8)
            return imprime(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                           QString::fromLocal8Bit(argv[5]), QString::fromLocal8Bit(argv[6]),
                           QByteArray(argv[7]).toLongLong());
        if (modo == "reconstruye" && argc >= 4) return reconstruye(QString::fromLocal8Bit(argv[3]));
        return 3;
    }
    QCoreApplication app(argc, argv);
    TestDosPuestosConjunto t;
    return QTest::qExec(&t, argc, argv);
}

#include "dos_puestos_conjunto.moc"
