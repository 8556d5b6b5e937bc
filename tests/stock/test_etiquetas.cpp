// Labels for articles, customers and suppliers: the quantity rule, the ranges, the prices, the
// work rows written (their order, their kind, when they go), the mailing document put in place,
// models of another kind, and the label models rendered and read back.

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QListWidget>

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/report/DataSource.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "shell/Utilidades.h"
#include "stock/Etiquetas.h"
#include "stock/ListadosAlmacen.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

using namespace stock;

namespace {

// A data folder of its own: the window writes the mailing document into its models folder.
struct Datos {
    QTemporaryDir dir;
    Datos() {
        QDir().mkpath(dir.path() + "/Modelos");
        QDir modelos(QStringLiteral(APP_SOURCE_DIR) + "/data/Modelos");
        for (const QString& f : modelos.entryList(QDir::Files))
            QFile::copy(modelos.filePath(f), dir.path() + "/Modelos/" + f);
        db::sesion().CarpetaDatos = dir.path();
    }
};

void datos(EmpresaMotor& e) {
    db::sesion().NombreEmpresa = "DISTRIBUCIONES NORTE, S.L.";
    db::sesion().UsuarioActual = "PEPE";
    for (const auto& [c, n] : {std::pair{"01", "CENTRAL"}, {"02", "NORTE"}})
        e.alta("NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLERIA"}});
    e.alta("NomTar", {{"NTarCod", "T1"}, {"NTarNom", "MAYORISTAS"}});
    struct A { const char* cod; double stock; double ue3; double pv; };
    for (const A& a : {A{"A1", 2.5, 4, 3.0}, A{"A2", 3.5, 0, 4.0}, A{"A3", -3, 2, 5.0}, A{"A4", 0, 1, 6.0}}) {
        e.alta("Articulo", {{"ArtCod", a.cod}, {"ArtNom", QString("ARTICULO ") + a.cod}, {"ArtFam", "F1"}});
        e.alta("Almacen", {{"AlmCod", "01"}, {"AlmArt", a.cod}, {"AlmSer", "N"}, {"AlmSAct", a.stock},
                           {"AlmUE3", a.ue3}, {"AlmPreV", a.pv}});
    }
    e.alta("Almacen", {{"AlmCod", "02"}, {"AlmArt", "A1"}, {"AlmSer", "N"}, {"AlmSAct", 7.0}});
    e.alta("Almacen", {{"AlmCod", "@CONJU"}, {"AlmArt", "A1"}, {"AlmSAct", 9.0}});
    e.alta("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A1"}, {"TarPre", 5.5}});
    for (const auto& [c, z] : {std::pair{"A", "Z1"}, {"B", "Z1"}, {"C", "Z2"}})
        e.alta("Clientes", {{"CliCod", c}, {"CliNom", QString("CLIENTE ") + c}, {"CliZon", z},
                            {"CliDom", QString("CALLE ") + c}, {"CliPob", "BURGOS"}, {"CliPos", "09001"},
                            {"CliPais", "E"}, {"CliCriterio", "N"}});
    for (const auto& [c, n] : {std::pair{"Z1", "NORTE"}, {"Z2", "SUR"}})
        e.alta("Zonas", {{"ZonCod", c}, {"ZonNom", n}});
    for (const char* p : {"P1", "P2"})
        e.alta("Prove", {{"ProCod", p}, {"ProNom", QString("PROVEEDOR ") + p}});
    // A work row of another kind of the same user: a label run leaves it alone.
    e.alta("EtiArt", {{"EtiUsu", "PEPE"}, {"EtiPro", "EMIINT"}, {"EtiAlm", "01"}, {"EtiRef", "A1"}, {"EtiCli", "X"}});
}

// The user's rows of one kind, "code:price" in the order written.
QStringList filas(const QString& tipo) {
    QStringList out;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
        "SELECT EtiAlm, EtiRef, EtiCli, EtiPre FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? ORDER BY IdEti",
        {db::sesion().UsuarioActual, tipo}, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext())
        out << (tipo == "ETIART" ? rs.value(1).toString() + ':' + QString::number(rs.value(3).toDouble())
                                 : rs.value(2).toString());
    return out;
}

PeticionEtiquetas articulos(int tipo, const QString& copias = "1", const QString& mes = "3") {
    PeticionEtiquetas p;
    p.clase = ClaseEtiqueta::Articulo;
    p.usuario = "PEPE";
    p.almacen = "01";
    p.articulo1 = "A1";
    p.articulo2 = "A4";
    p.familia2 = "F1";
    p.tipo = tipo;
    p.numCopias = copias;
    p.mes = mes;
    return p;
}

void cierraVisores() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<reports::CRXI*>(w)) v->descargar();
    QCoreApplication::processEvents();
}

// Prints; inside the (modal) viewer `mientras` runs, then the viewer closes.
void imprime(FormDriver& d, const std::function<void()>& mientras = {}) {
    FormDriver::cuandoAbraModal([mientras](FormDriver& v) {
        if (mientras) mientras();
        v.form()->descargar();
    });
    d.clic("Imprimir");
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
}

void eligeModelo(FormDriver& d, const QString& modelo) {
    auto* lista = d.control<QListWidget>("File1");
    const auto items = lista->findItems(modelo, Qt::MatchFixedString);
    QVERIFY2(!items.isEmpty(), qPrintable(modelo));
    const QRect r = lista->visualItemRect(items.first());
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(static_cast<FEtiquetas*>(d.form())->modeloElegido(), modelo);
}

}  // namespace

class TestEtiquetas : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        reports::registraFormularios();
        stock::registraListados();
    }
    void cleanup() { cierraVisores(); }

    // How many labels one warehouse row gets.
    void cantidades_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("copias");
        QTest::addColumn<QString>("mes");
        QTest::addColumn<double>("entradas");
        QTest::addColumn<double>("stock");
        QTest::addColumn<int>("etiquetas");
        QTest::newRow("bloques") << 0 << "3" << "" << 0.0 << 0.0 << 3;
        QTest::newRow("bloques vacio") << 0 << "" << "" << 0.0 << 5.0 << 0;
        QTest::newRow("bloques texto") << 0 << "x" << "" << 0.0 << 5.0 << 0;
        QTest::newRow("bloques cero") << 0 << "0" << "" << 0.0 << 5.0 << 0;
        QTest::newRow("entradas") << 1 << "1" << "3" << 4.0 << 0.0 << 4;
        QTest::newRow("entradas 2.5") << 1 << "1" << "3" << 2.5 << 0.0 << 2;
        QTest::newRow("mes 13") << 1 << "1" << "13" << 4.0 << 0.0 << 0;
        QTest::newRow("mes 0") << 1 << "1" << "0" << 4.0 << 0.0 << 0;
        QTest::newRow("sin entradas") << 1 << "1" << "3" << 0.0 << 9.0 << 0;
        QTest::newRow("stock 2.5") << 2 << "" << "" << 0.0 << 2.5 << 2;
        QTest::newRow("stock 3.5") << 2 << "" << "" << 0.0 << 3.5 << 4;
        QTest::newRow("stock -3") << 2 << "" << "" << 0.0 << -3.0 << 0;
        QTest::newRow("stock 0") << 2 << "" << "" << 0.0 << 0.0 << 0;
    }
    void cantidades() {
        QFETCH(int, tipo);
        QFETCH(QString, copias);
        QFETCH(QString, mes);
        QFETCH(double, entradas);
        QFETCH(double, stock);
        QFETCH(int, etiquetas);
        QCOMPARE(EtiquetaArticulo(articulos(tipo, copias, mes), entradas, stock), etiquetas);
    }

    // The walk of the articles: its ranges, the work warehouse, the prices.
    void etiquetasArticulo() {
        EmpresaMotor e;
        datos(e);
        RellenaEtiquetas(articulos(2));
        QCOMPARE(filas("ETIART"), QStringList({"A1:3", "A1:3", "A2:4", "A2:4", "A2:4", "A2:4"}));
        QCOMPARE(filas("EMIINT").size(), 1);  // other kinds stay
        // The tariff's price, the sale price where the tariff has none.
        PeticionEtiquetas p = articulos(0);
        p.tarifa = "T1";
        RellenaEtiquetas(p);
        QCOMPARE(filas("ETIART"), QStringList({"A1:5.5", "A2:4", "A3:5", "A4:6"}));
        // The joint-inventory warehouse gives none, whatever the ranges.
        p = articulos(0);
        p.almacen = "@CONJU";
        p.articulo1.clear();
        p.articulo2 = "zzzzzz";
        const ResultadoEtiquetas r = RellenaEtiquetas(p);
        QVERIFY(r.inicioEncontrado);
        QCOMPARE(filas("ETIART"), QStringList());
        // A from article that no longer exists starts at the next one.
        p = articulos(0);
        p.articulo1 = "A15";
        RellenaEtiquetas(p);
        QCOMPARE(filas("ETIART"), QStringList({"A2:4", "A3:5", "A4:6"}));
        // Nothing at or after the start: the message is due.
        p.almacen = "99";
        QVERIFY(!RellenaEtiquetas(p).inicioEncontrado);
    }

    // Customers and suppliers: copies per record in code order, the from code that is gone,
    // the zone range, an empty number of copies.
    void etiquetasClientes() {
        EmpresaMotor e;
        datos(e);
        PeticionEtiquetas p;
        p.clase = ClaseEtiqueta::Cliente;
        p.usuario = "PEPE";
        p.desde = "A";
        p.hasta = "B";
        p.zona2 = "Z2";
        p.agente2 = "zzzzzz";
        p.cate2 = "zzzzzz";
        p.numCopias = "3";
        RellenaEtiquetas(p);
        QCOMPARE(filas("ETICLI"), QStringList({"A", "A", "A", "B", "B", "B"}));
        p.desde = "AA";  // deleted after the window opened
        p.hasta = "C";
        RellenaEtiquetas(p);
        QCOMPARE(filas("ETICLI"), QStringList({"B", "B", "B", "C", "C", "C"}));
        p.zona1 = "Z2";
        RellenaEtiquetas(p);
        QCOMPARE(filas("ETICLI"), QStringList({"C", "C", "C"}));
        p.numCopias = "";
        RellenaEtiquetas(p);
        QCOMPARE(filas("ETICLI"), QStringList());
        p.desde = "D";
        QVERIFY(!RellenaEtiquetas(p).inicioEncontrado);

        PeticionEtiquetas q;
        q.clase = ClaseEtiqueta::Proveedor;
        q.usuario = "PEPE";
        q.desde = "P1";
        q.hasta = "P2";
        q.zona2 = q.cate2 = "zzzzzz";
        q.numCopias = "2";
        RellenaEtiquetas(q);
        QCOMPARE(filas("ETIPRO"), QStringList({"P1", "P1", "P2", "P2"}));
        QCOMPARE(filas("ETICLI"), QStringList());  // each kind replaces only its own rows
    }

    // The article window as a user works it: options, month, tariff box, print; the rows exist
    // while the viewer shows them and are gone afterwards.
    void ventanaArticulos() {
        Datos carpeta;
        EmpresaMotor e;
        datos(e);
        db::sesion().CarpetaDatos = carpeta.dir.path();
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FEtiArt");
        QCOMPARE(d.foco(), QString("Almacen1"));
        QCOMPARE(d.texto("Almacen1"), QString("01"));
        QCOMPARE(d.texto("NumCopias"), QString("1"));
        QCOMPARE(d.texto("Mes1"), QString::number(QDate::currentDate().month()));
        QVERIFY(d.habilitado("NumCopias"));
        QVERIFY(!d.habilitado("Mes1"));
        QVERIFY(!d.habilitado("Tarifa1"));
        // The models of the pattern, the goods-in labels' among them: the names differ only in case.
        QCOMPARE(static_cast<FEtiquetas*>(d.form())->modeloElegido(), QString("Etiquetas.ear"));
        d.clic("EtiTip", 1);
        QVERIFY(d.habilitado("Mes1"));
        QVERIFY(!d.habilitado("NumCopias"));
        d.escribe("Mes1", "13");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Mes1"));
        QCOMPARE(cajas.beeps(), 1);
        // Printed without Enter: no labels.
        QStringList vistas;
        imprime(d, [&] { vistas = filas("ETIART"); });
        QCOMPARE(vistas, QStringList());
        d.escribe("Mes1", "3");
        d.pulsa(Qt::Key_Return);
        imprime(d, [&] { vistas = filas("ETIART"); });
        QCOMPARE(vistas, QStringList({"A1:3", "A1:3", "A1:3", "A1:3", "A3:5", "A3:5", "A4:6"}));
        QCOMPARE(filas("ETIART"), QStringList());  // deleted after printing
        // A tariff typed, then the sale price chosen: the tariff still gives the prices.
        d.clic("EtiTip", 0);
        d.clic("EtiPre", 1);
        d.escribe("Tarifa1", "NADA");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Tarifa1"), QString());
        QCOMPARE(d.foco(), QString("Tarifa1"));
        d.escribe("Tarifa1", "t1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomTar1"), QString("MAYORISTAS"));
        d.clic("EtiPre", 0);
        imprime(d, [&] { vistas = filas("ETIART"); });
        QCOMPARE(vistas, QStringList({"A1:5.5", "A2:4", "A3:5", "A4:6"}));
        QCOMPARE(d.texto("PintaRef"), QString("A4"));
        QCOMPARE(d.texto("PintaEti"), QString(" 1 de 1"));
        d.captura(pdftools::outputDir("stock") + "/FEtiArt.png");
        // A goods-in model listed beside the article labels prints the same rows, no crash.
        eligeModelo(d, "Normal.Ear");
        imprime(d);
        QVERIFY2(!cajas.contains("Número de error"), qPrintable(cajas.transcript()));
        d.pulsaEn("Almacen1", Qt::Key_Escape);
        QVERIFY(!d.abierto());
    }

    // The customer window: copies, the from code typed without Enter, rows kept after
    // printing, the mailing document, a SEPA mandate form chosen as a label model.
    void ventanaClientes() {
        Datos carpeta;
        EmpresaMotor e;
        datos(e);
        db::sesion().CarpetaDatos = carpeta.dir.path();
        const QString modelos = carpeta.dir.path() + "/Modelos";
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FEtiCli");
        QCOMPARE(d.texto("Cliente1"), QString("A"));
        QCOMPARE(d.texto("Cliente2"), QString("C"));
        QCOMPARE(d.texto("Zona1"), QString());
        QCOMPARE(d.texto("NomFile"), modelos + "/mailing.doc");
        QCOMPARE(static_cast<FEtiquetas*>(d.form())->modeloElegido(), QString("Normal.ECL"));
        d.escribe("NumCopias", "3");
        d.escribe("Cliente2", "B");
        d.pulsa(Qt::Key_Return);
        imprime(d);
        QCOMPARE(filas("ETICLI"), QStringList({"A", "A", "A", "B", "B", "B"}));  // kept
        // The mailing document chosen is copied over the models folder's one.
        QFile viejo(modelos + "/mailing.Doc");
        QVERIFY(viejo.open(QIODevice::WriteOnly));
        viejo.write("VIEJO");
        viejo.close();
        QDir().mkpath(carpeta.dir.path() + "/otros");
        QFile nuevo(carpeta.dir.path() + "/otros/mi_mailing.doc");
        QVERIFY(nuevo.open(QIODevice::WriteOnly));
        nuevo.write("NUEVO");
        nuevo.close();
        FEtiquetas::dialogoMailing() = [&](QWidget*, const QString& propuesto) {
            return propuesto.endsWith("mailing.doc") ? carpeta.dir.path() + "/otros/mi_mailing.doc" : QString();
        };
        d.clic("cmnNomFile");
        QCOMPARE(d.texto("NomFile"), carpeta.dir.path() + "/otros/mi_mailing.doc");
        imprime(d);
        QFile copia(modelos + "/mailing.Doc");
        QVERIFY(copia.open(QIODevice::ReadOnly));
        QCOMPARE(copia.readAll(), QByteArray("NUEVO"));
        copia.close();
        QCOMPARE(QDir(modelos).entryList({"*.tmp"}, QDir::Files), QStringList());
        // A source that has gone: a message, the old document stays.
        QFile::remove(carpeta.dir.path() + "/otros/mi_mailing.doc");
        imprime(d);
        QVERIFY(cajas.contains("documento para Mailing"));
        QVERIFY(copia.open(QIODevice::ReadOnly));
        QCOMPARE(copia.readAll(), QByteArray("NUEVO"));
        copia.close();
        // A from code that does not exist, typed without Enter: the labels start after it.
        d.escribe("Cliente1", "AA");
        d.escribe("Cliente2", "C");
        d.pulsa(Qt::Key_Return);
        imprime(d);
        QCOMPARE(filas("ETICLI"), QStringList({"B", "B", "B", "C", "C", "C"}));
        d.captura(pdftools::outputDir("stock") + "/FEtiCli.png");
        // A SEPA mandate form listed among the customer label models: the viewer's message at
        // most, never a crash.
        eligeModelo(d, "SEPACORE.ECL");
        imprime(d);
        d.form()->descargar();
    }

    void ventanaProveedores() {
        Datos carpeta;
        EmpresaMotor e;
        datos(e);
        db::sesion().CarpetaDatos = carpeta.dir.path();
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FEtiPro");
        QCOMPARE(d.foco(), QString("Prove1"));
        QCOMPARE(d.texto("Prove2"), QString("P2"));
        QCOMPARE(static_cast<FEtiquetas*>(d.form())->modeloElegido(), QString("Normal.EPR"));
        imprime(d);
        QCOMPARE(filas("ETIPRO"), QStringList({"P1", "P2"}));
        QCOMPARE(d.texto("PintaCli"), QString("P2"));
        // The last row walked, judged against the boxes as they stand now.
        auto* w = static_cast<FEtiquetas*>(d.form());
        int topes = -1;
        w->ControlTopes(topes);
        QCOMPARE(topes, 0);
        d.escribe("Prove2", "P1");
        d.pulsa(Qt::Key_Return);
        w->ControlTopes(topes);
        QCOMPARE(topes, 2);
        d.captura(pdftools::outputDir("stock") + "/FEtiPro.png");
        d.form()->close();
        QVERIFY(!d.abierto());
        QCOMPARE(cajas.count(), 0);
    }

    // The label models rendered over the work rows and read back.
    void modelos() {
        Datos carpeta;
        EmpresaMotor e;
        datos(e);
        const struct { ClaseEtiqueta clase; const char* modelo; QStringList esperados; } casos[] = {
            {ClaseEtiqueta::Articulo, "Etiquetas.ear", {"A1", "A1", "A2", "A2", "A2", "A2"}},
            {ClaseEtiqueta::Cliente, "Normal.ECL", {"CLIENTE A", "CLIENTE A", "CLIENTE B", "CLIENTE B"}},
            {ClaseEtiqueta::Proveedor, "Normal.EPR", {"PROVEEDOR P1", "PROVEEDOR P1", "PROVEEDOR P2", "PROVEEDOR P2"}},
        };
        for (const auto& c : casos) {
            PeticionEtiquetas p = articulos(2);
            p.clase = c.clase;
            p.desde = c.clase == ClaseEtiqueta::Cliente ? "A" : "P1";
            p.hasta = c.clase == ClaseEtiqueta::Cliente ? "B" : "P2";
            p.zona2 = p.agente2 = p.cate2 = "zzzzzz";
            p.numCopias = "2";
            RellenaEtiquetas(p);
            reports::PeticionInforme r;
            r.ArchivoInforme = carpeta.dir.path() + "/Modelos/" + c.modelo;
            r.ArchivoDatos = db::sesion().RutaBaseEmpresa;
            r.FormulaSeleccion = "{EtiArt.EtiUsu} in 'PEPE' to 'PEPE' and {EtiArt.EtiPro} = '" + TipoEtiqueta(c.clase) + "'";
            const report::Document doc = reports::construyeInforme(r, true);
            const QString pdf = pdftools::outputDir("stock") + "/" + c.modelo + ".pdf";
            report::writePdf(doc, pdf);
            pdftools::png(pdf, 1, pdftools::outputDir("stock") + "/" + c.modelo);
            QStringList vistos;
            const QString texto = pdftools::text(pdf);
            for (const QString& linea : texto.split('\n'))
                for (const QString& trozo : linea.split(QRegularExpression("\\s{2,}"), Qt::SkipEmptyParts))
                    if (c.esperados.contains(trozo.trimmed())) vistos << trozo.trimmed();
            vistos.sort();
            QStringList esperados = c.esperados;
            esperados.sort();
            QCOMPARE(vistos, esperados);
        }
        // A SEPA mandate form read as a customer-label model: the engine refuses the selection
        // (the viewer shows its message) or finds no labels; nothing else.
        reports::PeticionInforme r;
        r.ArchivoInforme = carpeta.dir.path() + "/Modelos/SEPACORE.ECL";
        r.ArchivoDatos = db::sesion().RutaBaseEmpresa;
        r.FormulaSeleccion = "{EtiArt.EtiUsu} in 'PEPE' to 'PEPE' and {EtiArt.EtiPro} = 'ETICLI'";
        QString motivo;
        try {
            motivo = QString::number(reports::construyeInforme(r, true).recordCount) + " rows";
        } catch (const report::ReportError& x) {
            motivo = "refused: " + QString::fromUtf8(x.what());
        } catch (const report::FormulaError& x) {
            motivo = "refused: " + x.message();
        }
        qInfo() << "SEPA mandate form as a label model:" << motivo;
        QVERIFY(motivo.startsWith("refused") || motivo == "0 rows");
    }
};

QTEST_MAIN(TestEtiquetas)
#include "test_etiquetas.moc"
