// The chart of a master row's monthly accumulators: what each tag reads, the kinds of chart,
// and the printed page with its annual totals.

#include "../reports/ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "analysis/Analisis.h"
#include "analysis/FGrafBar.h"
#include "platform/report/Render.h"
#include "platform/vb/Format.h"

#include <QComboBox>
#include <QtTest>

using namespace analysis;

namespace {

// One tag of the chart with the row it should read and what it should show. The fields are filled
// by position in the table below, so their order matters. A null series expects zeros; an empty
// label means that the printed page has no total line for that series.
struct Caso {
    const char* tag;
    const char* tabla;
    const char* clave;
    const char* codigo;
    const char* nombre;  // name field; null for the stock rows
    const char* series[3];  // month-field prefixes; "" the difference of the first two; null none
    const char* etiquetas[3];
};

// The two stock tags read the same table with the first two prefixes swapped, so their third
// series has opposite signs. The first entry has to stay the customer row C01, because
// kindsAndUnknownTag takes it by index.
const Caso kCasos[] = {
    {"rsCli", "Clientes", "CliCod", "C01", "CliNom", {"CliVen", "CliCos", ""}, {"Ventas", "Coste", "Beneficio"}},
    {"rsPro", "Prove", "ProCod", "P01", "ProNom", {"ProVen", nullptr, nullptr}, {"Compras", "", ""}},
    {"rsAge", "Agentes", "AgeCod", "A1", "AgeNom", {"AgeVen", "AgeCom", "AgeObj"}, {"Ventas", "Comisión", "Objetivos"}},
    {"rsZon", "Zonas", "ZonCod", "Z1", "ZonNom", {"ZonVen", "ZonCos", ""}, {"Ventas", "Coste", "Beneficio"}},
    {"rsFam", "Familias", "FamCod", "F1", "FamNom", {"FamVen", "FamCos", ""}, {"Ventas", "Coste", "Beneficio"}},
    {"rsSer", "Series", "SerCod", "A", "SerNom", {"SerVen", "SerCos", ""}, {"Ventas", "Coste", "Beneficio"}},
    {"rsTras", "Traspo", "TrasCod", "T1", "TrasNom", {"TrasPen", "TrasCob", nullptr}, {"Pdte. Cobro", "Cobrado", ""}},
    {"rsAlm", "Almacen", "AlmCod", "1", nullptr, {"AlmPS", "AlmPE", ""}, {"Ventas", "Coste", "Beneficio"}},
    {"rsAlm2", "Almacen", "AlmCod", "2", nullptr, {"AlmPE", "AlmPS", ""}, {"Ventas", "Coste", "Beneficio"}},
};

// Distinct figures per field and month, so that a field read from the wrong place shows.
double figura(const QString& campo, int mes)
{
    // The character codes of the prefix are added, times 10, plus 1.25 per month. CliVen adds up
    // to 577, so January is 5770 + 1.25 = 5771.25; CliCos adds up to 573 and gives 5731.25. Two
    // prefixes with the same letters in another order would get equal figures.
    double base = 0;
    for (const QChar c : campo) base += c.unicode();
    return base * 10 + mes * 1.25;
}

void fila(fixture::DataFolder& f, const Caso& c)
{
    QVariantMap m{{QString::fromLatin1(c.clave), QString::fromLatin1(c.codigo)}};
    if (c.nombre) m.insert(QString::fromLatin1(c.nombre), QStringLiteral("NOMBRE ") + c.tag);
    // A stock row is looked up by warehouse and article together; ART1 is the article that tags()
    // passes as the second code.
    if (QLatin1String(c.tabla) == QLatin1String("Almacen")) m.insert("AlmArt", "ART1");
    if (QLatin1String(c.tabla) == QLatin1String("Clientes")) {
        m.insert("CliPais", "E");
        m.insert("CliCriterio", "N");
    }
    if (QLatin1String(c.tabla) == QLatin1String("Series")) m.insert("SerRF", "N");
    // Every month block of the row, the ones of the other series too.
    for (const char* p : {"CliVen", "CliCos", "ProVen", "AgeVen", "AgeCom", "AgeObj", "AgeVenI", "ZonVen", "ZonCos", "FamVen",
                          "FamCos", "SerVen", "SerCos", "TrasPen", "TrasCob", "AlmUE", "AlmPE", "AlmUS", "AlmPS"}) {
        // Only prefixes sharing the first three letters of the key field belong to this table:
        // TrasCod lets TrasPen and TrasCob through. Without this the row would carry columns of
        // other tables.
        if (!QString::fromLatin1(p).startsWith(QString::fromLatin1(c.clave).left(3))) continue;
        for (int mes = 1; mes <= 12; ++mes)
            m.insert(QStringLiteral("%1%2").arg(QLatin1String(p)).arg(mes), figura(QString::fromLatin1(p), mes));
    }
    fixture::addRow(f.empresa, c.tabla, m);
}

}  // namespace

class TestGrafBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { analysis::registraFormularios(); }
    void cleanup()
    {
        // The session outlives each test, so a tag or code left here would reach the next form
        // that opens.
        db::sesion().TipoDocumento.clear();
        db::sesion().CodigoPasado.clear();
        db::sesion().CodigoPasado2.clear();
        // Forms waiting for deferred deletion are destroyed now instead of lingering into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every tag against its fixture row: 36 values, labels, title; then a code that names no
    // row (zeros, no title) and printing to a PDF read back.
    void tags()
    {
        fixture::DataFolder f;
        for (const Caso& c : kCasos) fila(f, c);
        ScriptedMsgBox boxes;
        for (const Caso& c : kCasos) {
            // Tag and codes must be in the session before the form opens, since the title and
            // values are checked straight after opening with no further load.
            db::Sesion& s = db::sesion();
            s.TipoDocumento = QString::fromLatin1(c.tag);
            s.CodigoPasado = QString::fromLatin1(c.codigo);
            s.CodigoPasado2 = QStringLiteral("ART1");
            FormDriver d = FormDriver::abre("FGrafBar");
            auto* w = static_cast<FGrafBar*>(d.form());
            QCOMPARE(w->tipoGrafico(), 1);
            QCOMPARE(d.control<QComboBox>("cbTipGraf")->currentText(), QStringLiteral("2D Barra"));
            const QString titulo = c.nombre ? QStringLiteral("NOMBRE ") + c.tag
                                            : QStringLiteral("Almacén: %1  Referencia: ART1").arg(QLatin1String(c.codigo));
            QCOMPARE(w->titulo(), titulo);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(w->etiqueta(i), QString::fromUtf8(c.etiquetas[i]));
                for (int mes = 1; mes <= 12; ++mes) {
                    const char* p = c.series[i];
                    // Null expects zero, a prefix its own figure, an empty string the difference.
                    // For rsCli in January that is 5771.25 - 5731.25 = 40; the month part cancels
                    // out, so the profit is 40 in every month.
                    const double esperado = !p ? 0.0
                                            : *p ? figura(QString::fromLatin1(p), mes)
                                                 : figura(QString::fromLatin1(c.series[0]), mes)
                                                       - figura(QString::fromLatin1(c.series[1]), mes);
                    // qFuzzyCompare works relative to the size of its operands and is of no use
                    // against zero, so 1 is added to both sides.
                    QVERIFY2(qFuzzyCompare(1 + w->valor(i, mes), 1 + esperado),
                             qPrintable(QStringLiteral("%1 serie %2 mes %3: %4").arg(c.tag).arg(i + 1).arg(mes).arg(w->valor(i, mes))));
                }
            }
            d.captura(pdftools::outputDir("analysis") + QStringLiteral("/FGrafBar-%1.png").arg(QLatin1String(c.tag)));

            // The printed page: the title, the heading and one total line per labelled series.
            const QString pdf = pdftools::outputDir("analysis") + QStringLiteral("/FGrafBar-%1.pdf").arg(QLatin1String(c.tag));
            report::writePdf(w->documentoImpresion(), pdf);
            const QString texto = pdftools::text(pdf);
            QVERIFY2(texto.simplified().contains(titulo.simplified()), qPrintable(texto));
            QVERIFY(texto.contains("TOTALES ANUALES"));
            int lineas = 0;
            for (int i = 0; i < 3; ++i) {
                // Series without a label print no total, so rsPro expects one line, rsTras two and
                // the others three.
                if (!*c.etiquetas[i]) continue;
                ++lineas;
                double total = 0;
                for (int mes = 1; mes <= 12; ++mes) total += w->valor(i, mes);
                // For rsCli the profit line carries 12 * 40 = 480. The amount is formatted with
                // the session's own format, so the check follows that setting.
                const QString linea = (QStringLiteral("Total ") + QString::fromUtf8(c.etiquetas[i])).leftJustified(25, u' ')
                                      + vb::Format(total, db::sesion().FormatoImporte).trimmed().rightJustified(20, u' ');
                QVERIFY2(texto.contains(linea.simplified()) || texto.simplified().contains(linea.simplified()),
                         qPrintable(linea + " in " + texto));
            }
            // The count is case-sensitive, so the heading TOTALES ANUALES does not add to it. An
            // extra line for an unlabelled series would.
            QCOMPARE(texto.count("Total "), lineas);

            // A code that names no row: the labels of the tag, zeros, no title.
            s.CodigoPasado = QStringLiteral("NOEXISTE");
            // The form stays open and reads again with the same tag, so figures kept from the
            // previous row would show up here.
            w->LeeFichero();
            QCOMPARE(w->titulo(), QString());
            QCOMPARE(w->etiqueta(0), QString::fromUtf8(c.etiquetas[0]));
            // One index walks the whole grid: 0 is series 0, month 1, and 35 is series 2, month
            // 12.
            for (int i = 0; i < 36; ++i) QCOMPARE(w->valor(i / 12, i % 12 + 1), 0.0);
            d.form()->descargar();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(boxes.count(), 0);
    }

    // An unknown tag: no labels, zeros. Every kind of chart draws and reloads the row, so a
    // change made meanwhile shows.
    void kindsAndUnknownTag()
    {
        fixture::DataFolder f;
        fila(f, kCasos[0]);
        // The customer C01 does exist, so the zeros below come from the unknown tag and not from a
        // missing row.
        db::sesion().TipoDocumento = QStringLiteral("rsXXX");
        db::sesion().CodigoPasado = QStringLiteral("C01");
        {
            FormDriver d = FormDriver::abre("FGrafBar");
            auto* w = static_cast<FGrafBar*>(d.form());
            for (int i = 0; i < 3; ++i) QCOMPARE(w->etiqueta(i), QString());
            QCOMPARE(w->valor(0, 1), 0.0);
            d.form()->descargar();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        db::sesion().TipoDocumento = QStringLiteral("rsCli");
        FormDriver d = FormDriver::abre("FGrafBar");
        auto* w = static_cast<FGrafBar*>(d.form());
        auto* combo = d.control<QComboBox>("cbTipGraf");
        QCOMPARE(combo->count(), 10);
        // Kind numbers in the order of the combo's entries; they do not follow the index, so index
        // 0 is kind 5 and index 1 is the opening kind, 1.
        const int tipos[] = {5, 1, 3, 14, 7, 16, 4, 0, 2, 6};
        for (int i = 0; i < 10; ++i) {
            // The stored value changes before every choice. A form that only redrew would still
            // hold the figure of the previous round.
            db::sesion().dbEmpresa.execute("UPDATE Clientes SET CliVen1 = ? WHERE CliCod = 'C01'", {double(i)});
            d.enfoca("cbTipGraf");
            combo->setCurrentIndex(i);
            // setCurrentIndex does not emit activated, which Qt keeps for choices made by the
            // user, so the test emits it.
            emit combo->activated(i);
            QCOMPARE(w->tipoGrafico(), tipos[i]);
            QCOMPARE(w->valor(0, 1), double(i));
            // The difference has to be worked out again on each reload. With CliCos1 at 5731.25,
            // the last round gives 9 - 5731.25 = -5722.25.
            QCOMPARE(w->valor(2, 1), double(i) - w->valor(1, 1));
            d.captura(pdftools::outputDir("analysis") + QStringLiteral("/FGrafBar-tipo%1.png").arg(tipos[i]));
        }
        d.clic("cmnSalir");
        QVERIFY(!d.abierto());
    }
};

QTEST_MAIN(TestGrafBar)
#include "test_grafbar.moc"
