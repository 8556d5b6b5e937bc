/*
 * Tests packing a zip, listing it and unpacking archives, with an eye on what is left on disk
 * after a failure. Source files come from writeFile, and foreign or unusual archives are written
 * directly with libarchive; the tests then call empaquetaZip, contenidoArchivo or desempaqueta and
 * compare the result with the files found. The rule behind the refusal tests is that a rejected
 * archive leaves none of its members in the target folder. The tests share one temporary folder
 * and keep apart by using different names in it.
 */
#include "platform/os/Archive.h"
#include "platform/os/Process.h"

#include <QtTest>
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

using namespace os;

namespace {

// Creates the missing folders and replaces an existing file. A failed QVERIFY in a helper returns
// from the helper alone: the test is marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same. The comparisons in these tests expect some content and so fail in both cases.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A zip written member by member, names as raw bytes without the UTF-8 mark (as DOS and old
// Windows tools write them), to build foreign and hostile archives.
void rawZip(const QString& path, const QList<QPair<QByteArray, int>>& members)
{
    // libarchive takes the encoding of names from the current locale, and the plain "C" one lets
    // the bytes through as given. uselocale changes the calling thread alone, and the previous
    // locale is kept to be put back at the end.
    const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(plain);
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    QCOMPARE(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto& [name, type] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_filetype(e, type);
        archive_entry_set_perm(e, 0644);
        if (type == AE_IFLNK)
            archive_entry_set_symlink(e, "/etc/passwd");
        // Regular members hold these 9 bytes and links hold none. The size has to be in the entry
        // before its header is written. The test of the total limit counts on the figure 9.
        const QByteArray body = type == AE_IFREG ? QByteArray("contenido") : QByteArray();
        archive_entry_set_size(e, body.size());
        archive_write_header(a, e);
        if (!body.isEmpty())
            archive_write_data(a, body.constData(), size_t(body.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    // The old locale goes back first, because a locale may not be freed while the thread still
    // uses it.
    uselocale(previous);
    freelocale(plain);
}

}  // namespace

class TestArchive : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Packs a folder and a single file, lists the zip and unpacks it elsewhere; the three lists of
    // names must be equal.
    void packAndUnpackRoundTrip()
    {
        const QString src = m_dir.filePath("src");
        // 300003 bytes, enough to need more than one small buffer, with a different ending that
        // shows the tail was not lost.
        writeFile(src + "/EMP1/gesvornw.mdb", QByteArray(300000, 'x') + "fin");
        writeFile(src + "/EMP1/DOCUMENTOS/FAC-C1-A     1.PDF", "%PDF");
        writeFile(src + "/Año ñ.txt", "ESPAÑA");
        // The folder "out" does not exist yet, so packing has to create it.
        const QString zip = m_dir.filePath("out/copia.zip");
        auto p = empaquetaZip(zip, src, {"EMP1", "Año ñ.txt"});
        QVERIFY2(p.ok, qPrintable(p.error));
        // Files alone are listed, with paths relative to the base. The names follow the order of
        // the request, EMP1 before the loose file, and are sorted inside the folder, where
        // "DOCUMENTOS" comes before "gesvornw.mdb".
        QCOMPARE(p.ficheros, QStringList({"EMP1/DOCUMENTOS/FAC-C1-A     1.PDF", "EMP1/gesvornw.mdb",
                                          "Año ñ.txt"}));
        auto list = contenidoArchivo(zip);
        QVERIFY(list.ok);
        QCOMPARE(list.ficheros, p.ficheros);

        const QString dst = m_dir.filePath("dst");
        auto u = desempaqueta(zip, dst);
        QVERIFY2(u.ok, qPrintable(u.error));
        QCOMPARE(u.ficheros, p.ficheros);
        QCOMPARE(readFile(dst + "/EMP1/gesvornw.mdb"), QByteArray(300000, 'x') + "fin");
        QCOMPARE(readFile(dst + "/Año ñ.txt"), QByteArray("ESPAÑA"));
    }

    // Python's zipfile reads a name as UTF-8 if the member carries that mark and as CP437
    // otherwise, so the accented name comes out right only when the zip declares its encoding. The
    // test needs python3 on the path.
    void otherToolsReadOurZip()
    {
        const QString src = m_dir.filePath("src2");
        writeFile(src + "/Año.txt", "uno");
        const QString zip = m_dir.filePath("py.zip");
        QVERIFY(empaquetaZip(zip, src, {"Año.txt"}).ok);
        const auto r = ejecuta("python3", {"-c",
                                           "import sys,zipfile;z=zipfile.ZipFile(sys.argv[1]);"
                                           "print(z.namelist()[0]);print(z.read(z.namelist()[0]).decode())",
                                           zip});
        QVERIFY2(r.ok(), r.errores.constData());
        QCOMPARE(QString::fromUtf8(r.salida), QString("Año.txt\nuno\n"));
    }

    void backslashNamesAndOemNames()
    {
        const QString zip = m_dir.filePath("win.zip");
        // The backslash has to become a folder separator, and the byte A5 is Ñ in the DOS code
        // page. The literal is split because the hexadecimal escape would otherwise take the
        // following A as one more digit.
        rawZip(zip, {{"Reports\\LisCli.rpt", AE_IFREG}, {"ESPA\xA5" "A.TXT", AE_IFREG}});
        const QString dst = m_dir.filePath("win");
        auto u = desempaqueta(zip, dst);
        QVERIFY2(u.ok, qPrintable(u.error));
        QVERIFY(QFile::exists(dst + "/Reports/LisCli.rpt"));
        QVERIFY(QFile::exists(dst + "/ESPAÑA.TXT"));
    }

    void hostileMembersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("type");
        QTest::newRow("parent") << QByteArray("../fuera.txt") << int(AE_IFREG);
        // Enters "a", leaves it and then climbs one level more: from caja/dentro it would end up
        // as caja/fuera.txt.
        QTest::newRow("parent inside") << QByteArray("a/../../fuera.txt") << int(AE_IFREG);
        QTest::newRow("backslash parent") << QByteArray("a\\..\\..\\fuera.txt") << int(AE_IFREG);
        QTest::newRow("absolute") << QByteArray("/tmp/fuera.txt") << int(AE_IFREG);
        QTest::newRow("drive") << QByteArray("C:\\fuera.txt") << int(AE_IFREG);
        QTest::newRow("symlink") << QByteArray("enlace") << int(AE_IFLNK);
    }
    // The good member comes first in the zip, so the test passes only if the bad one is noticed
    // before the good one is left on disk.
    void hostileMembersAreRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, type);
        const QString zip = m_dir.filePath("mal.zip");
        QFile::remove(zip);
        rawZip(zip, {{"bueno.txt", AE_IFREG}, {name, type}});
        // The target lies two levels down, so a member that climbs out of it would still land
        // inside the temporary folder, at one of the places looked at below. The box is removed
        // first to clear what an earlier row left.
        const QString dst = m_dir.filePath("caja/dentro");
        QDir(m_dir.filePath("caja")).removeRecursively();
        auto u = desempaqueta(zip, dst);
        QVERIFY(!u.ok);
        QVERIFY(u.error.contains("no permitido"));
        QVERIFY(u.ficheros.isEmpty()); // nothing half-unpacked, the good member included
        QVERIFY(!QFile::exists(dst + "/bueno.txt"));
        // Hidden entries are listed too, so a forgotten working file with a leading dot would show
        // up. A target that was never created gives an empty list as well.
        QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(!QFile::exists(m_dir.filePath("caja/fuera.txt")));
        QVERIFY(!QFile::exists(m_dir.filePath("fuera.txt")));
        QVERIFY(!QFileInfo::exists(dst + "/enlace"));
    }

    void throughAPlantedLink()
    {
        // A link already in the target folder must not carry files outside it.
        const QString dst = m_dir.filePath("plantado");
        QDir().mkpath(dst);
        QDir().mkpath(m_dir.filePath("ajeno"));
        QVERIFY(QFile::link(m_dir.filePath("ajeno"), dst + "/Reports"));
        const QString zip = m_dir.filePath("link.zip");
        rawZip(zip, {{"Reports/x.rpt", AE_IFREG}});
        // Nothing is wrong with the member's name; the refusal has to come from looking at what
        // already stands in the target folder.
        QVERIFY(!desempaqueta(zip, dst).ok);
        QVERIFY(!QFile::exists(m_dir.filePath("ajeno/x.rpt")));
    }

    // With false as the third argument a file that already exists is left alone and the call still
    // succeeds; with true it is replaced.
    void keepExistingWhenAsked()
    {
        const QString zip = m_dir.filePath("k.zip");
        rawZip(zip, {{"a.txt", AE_IFREG}});
        const QString dst = m_dir.filePath("keep");
        writeFile(dst + "/a.txt", "mío");
        QVERIFY(desempaqueta(zip, dst, false).ok);
        QCOMPARE(readFile(dst + "/a.txt"), QByteArray("mío"));
        QVERIFY(desempaqueta(zip, dst, true).ok);
        QCOMPARE(readFile(dst + "/a.txt"), QByteArray("contenido"));
    }

    // A member declaring far more than it holds (a sparse tar member) is refused before
    // anything is written or held in memory; so are too many members and too many bytes.
    void oversizedArchivesAreRefused()
    {
        const QString tar = m_dir.filePath("disperso.tar");
        {
            archive* a = archive_write_new();
            // The pax format can describe sparse members, which lets a small file declare a huge
            // size.
            archive_write_set_format_pax(a);
            QCOMPARE(archive_write_open_filename(a, QFile::encodeName(tar).constData()), ARCHIVE_OK);
            for (const char* n : {"antes.txt", "grande.bin"}) {
                archive_entry* e = archive_entry_new();
                archive_entry_set_pathname(e, n);
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                const bool big = QByteArray(n) == "grande.bin";
                // 64 << 30 is 64 GiB, too large for an int, so the value is widened before the
                // shift.
                const qint64 size = big ? (qint64(64) << 30) : 9;
                archive_entry_set_size(e, size);
                if (big) {
                    // Declares two stretches of data, ten bytes at the start and ten at the end,
                    // and leaves all between them as a gap. That is 20 bytes of content for a
                    // declared size of 64 GiB.
                    archive_entry_sparse_add_entry(e, 0, 10);
                    archive_entry_sparse_add_entry(e, size - 10, 10);
                }
                archive_write_header(a, e);
                archive_write_data(a, big ? "01234567890123456789" : "contenido", big ? 20 : 9);
                archive_entry_free(e);
            }
            archive_write_close(a);
            archive_write_free(a);
        }
        QVERIFY(QFileInfo(tar).size() < 100000);
        // Makes sure the gap was not written out in full, or the archive would not be the case
        // meant here.
        const QString dst = m_dir.filePath("disperso");
        const auto u = desempaqueta(tar, dst);
        QVERIFY(!u.ok);
        QVERIFY2(u.error.contains("grande.bin") && u.error.contains("MB"), qPrintable(u.error));
        // This member comes first and is small, so its absence shows that the sizes are looked at
        // before the first file is left in place.
        QVERIFY(!QFile::exists(dst + "/antes.txt"));
        QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        // Within the limits a sparse member is unpacked as it stands, its gaps as zeros.
        LimitesArchivo amplio;
        // Both limits must be raised: the big member has to fit under the one for a single member
        // and under the one for the sum.
        amplio.miembro = amplio.total = qint64(100) << 30;
        const auto ok = desempaqueta(tar, dst, true, amplio);
        QVERIFY2(ok.ok, qPrintable(ok.error));
        QCOMPARE(QFileInfo(dst + "/grande.bin").size(), qint64(64) << 30);
        QFile big(dst + "/grande.bin");
        QVERIFY(big.open(QIODevice::ReadOnly));
        // Ten bytes of data and the first two of the gap. The length is given because a literal
        // with NULs in it would otherwise be cut at the first one.
        QCOMPARE(big.read(12), QByteArray("0123456789\0\0", 12));
        big.close();
        QFile::remove(dst + "/grande.bin");

        const QString zip = m_dir.filePath("tres.zip");
        rawZip(zip, {{"a.txt", AE_IFREG}, {"b.txt", AE_IFREG}, {"c.txt", AE_IFREG}});
        LimitesArchivo pocos;
        pocos.miembros = 2;
        auto n = desempaqueta(zip, m_dir.filePath("tres"), true, pocos);
        QVERIFY(!n.ok);
        QVERIFY(n.error.contains("más de 2 elementos"));
        QVERIFY(!QFile::exists(m_dir.filePath("tres/a.txt")));
        LimitesArchivo pequeno;
        // Two members make 18 bytes and fit; the third brings the sum to 27 and goes over. Even
        // so, the first must not be on disk afterwards.
        pequeno.total = 20; // three members of 9 bytes
        n = desempaqueta(zip, m_dir.filePath("tres"), true, pequeno);
        QVERIFY(!n.ok);
        QVERIFY(n.error.contains("desempaquetado"));
        QVERIFY(!QFile::exists(m_dir.filePath("tres/a.txt")));
        // The same zip and target work with the default limits, so the refusals above came from
        // the limits and left nothing in the way.
        QVERIFY(desempaqueta(zip, m_dir.filePath("tres")).ok);
        QCOMPARE(readFile(m_dir.filePath("tres/c.txt")), QByteArray("contenido"));
    }

    void brokenAndMissingArchives()
    {
        QVERIFY(!desempaqueta(m_dir.filePath("no-existe.zip"), m_dir.filePath("x")).ok);
        const QString bad = m_dir.filePath("roto.zip");
        const QString src = m_dir.filePath("src3");
        QByteArray noise(100000, '\0');
        // The fixed seed gives the same bytes on each run. Random data hardly compresses, so the
        // zip stays close to 100000 bytes and cutting it really removes part of the content.
        QRandomGenerator gen(42);
        for (char& c : noise)
            c = char(gen.generate() & 0xFF);
        writeFile(src + "/a.bin", noise);
        QVERIFY(empaquetaZip(bad, src, {"a.bin"}).ok);
        QByteArray bytes = readFile(bad);
        // Keeping the first third loses most of the member's data and also the central directory,
        // which a zip has at its end.
        writeFile(bad, bytes.left(bytes.size() / 3));
        const auto u = desempaqueta(bad, m_dir.filePath("roto"));
        QVERIFY(!u.ok);
        QVERIFY(!u.error.isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath("roto/a.bin")));
        // Packing refuses names that leave the base and missing files, writing nothing.
        QVERIFY(!empaquetaZip(m_dir.filePath("n.zip"), src, {"../x"}).ok);
        QVERIFY(!empaquetaZip(m_dir.filePath("n.zip"), src, {"falta.txt"}).ok);
        QVERIFY(!QFile::exists(m_dir.filePath("n.zip")));
    }
};

QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
