#pragma once
// A hold shared by every process of the installation: a byte lock on a file, which the system
// drops when the holding process ends however it ends (a workstation killed in the middle never
// blocks the others, and nothing half-written is left to judge).

#include <QString>

namespace os {

class CerrojoFichero {
public:
    explicit CerrojoFichero(QString fichero);
    ~CerrojoFichero();
    CerrojoFichero(const CerrojoFichero&) = delete;
    CerrojoFichero& operator=(const CerrojoFichero&) = delete;

    // Takes the hold at once when nobody else has it (another holder in this process counts as
    // somebody else); true when held. A file that cannot be made (a read-only folder) has
    // nobody to share it with: the hold is taken.
    bool intenta();
    void libera();
    bool tomado() const { return m_tomado; }
    QString fichero() const { return m_fichero; }

private:
    QString m_fichero;
    int m_fd = -1;
    bool m_tomado = false;
};

}  // namespace os
