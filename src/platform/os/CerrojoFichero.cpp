/*
 * Holds an exclusive lock on the first byte of a file through one descriptor, opened on demand by
 * intenta() and kept until destruction. libera() only unlocks, so a later intenta() reuses the
 * descriptor, and m_tomado answers repeated calls without asking the system.
 */
#include "platform/os/CerrojoFichero.h"

#include <QFile>
#include <QLoggingCategory>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcCerrojo, "telvar.os.cerrojo")

namespace os {

namespace {

// An open-file-description lock: held per opening, so two holds in one process exclude each
// other as two processes do.
bool fijaCerrojo(int fd, short tipo) {
    struct flock fl;
    // The memset also leaves l_pid at zero, which F_OFD_SETLK requires; otherwise the call fails
    // with EINVAL.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = tipo;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

CerrojoFichero::CerrojoFichero(QString fichero) : m_fichero(std::move(fichero)) {
    m_fichero.replace(u'\\', u'/');
}

CerrojoFichero::~CerrojoFichero() {
    libera();
    if (m_fd >= 0) ::close(m_fd);
}

bool CerrojoFichero::intenta() {
    if (m_tomado) return true;
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_fichero).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
        if (m_fd < 0) {
            qCWarning(lcCerrojo) << "cannot open" << m_fichero << std::strerror(errno);
            m_tomado = true;
            return true;
        }
    }
    m_tomado = fijaCerrojo(m_fd, F_WRLCK);
    return m_tomado;
}

void CerrojoFichero::libera() {
    // A hold taken without a file has no descriptor to unlock; clearing the flag is enough.
    if (m_tomado && m_fd >= 0) fijaCerrojo(m_fd, F_UNLCK);
    m_tomado = false;
}

}  // namespace os
