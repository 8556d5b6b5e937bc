/*
 * Answers with the current date and time from one static QDateTime while that is valid, and from
 * the system clock otherwise.
 */
#include "platform/os/Clock.h"

namespace os {

namespace {

QDateTime& fixed()
{
    static QDateTime t;
    return t;
}

}  // namespace

QDateTime ahora() { return fixed().isValid() ? fixed() : QDateTime::currentDateTime(); }
QDate hoy() { return ahora().date(); }
void fijaReloj(const QDateTime& t) { fixed() = t; }

RelojFijo::RelojFijo(const QDateTime& t) : m_previous(fixed()) { fijaReloj(t); }
RelojFijo::~RelojFijo() { fijaReloj(m_previous); }

}  // namespace os
