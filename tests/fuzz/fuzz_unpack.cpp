// The unpacker over any archive bytes: nothing may be written outside the target folder, and
// the limits hold.

#include "platform/os/Archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

// Writes the input to an archive file, unpacks it under small limits and then inspects the disk:
// first what lies beside the target folder, then how much the target holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("entrada.bin"));
    const QString target = dir.filePath(QStringLiteral("dentro/caja"));
    // The temporary folder is shared by all runs, so what the previous input unpacked must go
    // first or it would count against this one.
    QDir(dir.filePath(QStringLiteral("dentro"))).removeRecursively();
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    os::LimitesArchivo limits;
    limits.miembro = 1 << 20;
    limits.total = 4 << 20;
    limits.miembros = 200;
    (void)os::desempaqueta(archive, target, true, limits);
    // Only the target folder may hold anything.
    QDirIterator it(dir.filePath(QStringLiteral("dentro")), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // This iterator does not descend: it sees just the direct children of "dentro", where "caja"
    // is the one entry allowed.
    while (it.hasNext())
        if (it.next() != target)
            abort();
    // Adds up the files at every depth, hidden ones included; the sum may reach 4,194,304 bytes
    // but not pass it.
    qint64 total = 0;
    QDirIterator files(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    if (total > limits.total)
        abort();
    return 0;
}
