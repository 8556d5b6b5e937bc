#pragma once
// The process's resident size, for the runs that say how far they raised it.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bench {

// Resident size figures of the process in kB: "VmHWM:" (peak) or "VmRSS:" (now).
inline qint64 residenteKb(const char* campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(campo))
            return line.mid(int(qstrlen(campo))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The peak resident size starts again from the present one.
inline void reiniciaPico() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace bench
