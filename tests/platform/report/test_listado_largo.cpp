// A long listing does not keep its pages in memory: 200,000 movements laid out and written to
// PDF within a fixed memory bound, the same for any number of rows.

#include "support/ListadoMovimientos.h"
#include "support/PdfTools.h"

#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace report;

namespace {

// AddressSanitizer keeps freed memory in quarantine, so under it the resident size says nothing
// about what the listing holds; the pages kept in memory are still counted.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidenteFiable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidenteFiable = false;
#else
constexpr bool kResidenteFiable = true;
#endif
#else
constexpr bool kResidenteFiable = true;
#endif

// Resident size figures of this process in kB ("VmRSS", "VmHWM").
qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak resident size again from the current one.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Text of pages `from`..`to` (1-based) of a PDF.
QString pdfText(const QString& pdf, int from, int to)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(from),
                                         QStringLiteral("-l"), QString::number(to), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void fill(const QString& path, int rows)
{
    sqlite3* h = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    const QByteArray sql = QStringLiteral(
        "CREATE TABLE Histo (HisAlm TEXT, HisRef TEXT, HisFec DATE, HisDoc2 TEXT, HisPer TEXT, "
        "HisDes TEXT, HisCan DOUBLE, HisImp DOUBLE);"
        "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
        "INSERT INTO Histo SELECT printf('%02d', i % 5), printf('ART%04d', (i / 5) % 200), "
        "date('2025-01-01', '+' || (i % 365) || ' days'), printf('%6d', i % 9000), "
        "printf('C%04d', i % 700), 'Artículo de prueba número ' || (i % 200), 1 + i % 17, "
        "(1 + i % 17) * 3.25 FROM c;").arg(rows - 1).toUtf8();
    char* err = nullptr;
    const int rc = sqlite3_exec(h, sql.constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    sqlite3_close(h);
    QCOMPARE(rc, SQLITE_OK);
}

}  // namespace

class TestListadoLargo : public QObject {
    Q_OBJECT

private slots:
    void longListingToPdfInBoundedMemory()
    {
        if (!resetPeak())
            QSKIP("the peak resident size cannot be reset here");
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("largo.db"));
        const int rows = 200000;
        fill(db, rows);

        const Definition def = parseDefinition(kListadoMovimientos, QStringLiteral("Movimientos.rpt"));
        RunRequest req;
        req.printDate = QDate(2025, 12, 17);
        const QString pdf = dir.filePath(QStringLiteral("largo.pdf"));

        const qint64 before = statusKb("VmRSS:");
        QVERIFY(resetPeak());
        int pages = 0;
        {
            // Through the database layer, as the program reads its listings.
            const auto src = DaoDataSource::open(db, QString());
            const Document doc = runReport(def, *src, req);
            pages = int(doc.pages.size());
            QCOMPARE(doc.recordCount, rows);
            // The pages wait in a temporary file, not in memory.
            QVERIFY2(doc.pages.bytesInMemory() <= 8 << 20, qPrintable(QString::number(doc.pages.bytesInMemory())));
            writePdf(doc, pdf);
            // "Página n de N" resolved when a page is read back.
            const QString last = doc.pages.back().elements.empty() ? QString() : [&] {
                QString t;
                for (const auto& e : doc.pages.back().elements)
                    t += e.text + u'|';
                return t;
            }();
            QVERIFY2(last.contains(QStringLiteral("Página %1 de %1").arg(pages)), qPrintable(last));
            QVERIFY(last.contains(QStringLiteral("Total general")));
        }
        const qint64 peak = statusKb("VmHWM:");
        const qint64 grownMb = (peak - before) / 1024;
        qInfo("200,000 rows, %d pages: peak resident size grew by %lld MB", pages, grownMb);
        // Pages kept in memory took about 2.3 KB a row (450 MB for these rows), rows read into
        // a snapshot about 200 bytes (40 MB); the listing itself needs some 16 MB.
        if (kResidenteFiable)
            QVERIFY2(grownMb < 48, qPrintable(QStringLiteral("%1 MB").arg(grownMb)));

        // The PDF has every page, the first and the last with their numbers.
        const QString first = pdfText(pdf, 1, 1);
        QVERIFY2(first.contains(QStringLiteral("Página 1 de %1").arg(pages)), qPrintable(first.left(400)));
        QVERIFY(pdfText(pdf, pages, pages).contains(QStringLiteral("Total general")));
        QVERIFY(!pdftools::png(pdf, 1, pdftools::outputDir(QStringLiteral("listado_largo")) + QStringLiteral("/pagina1")).isEmpty());
    }
};

QTEST_MAIN(TestListadoLargo)
#include "test_listado_largo.moc"
