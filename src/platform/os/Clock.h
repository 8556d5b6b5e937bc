#pragma once
// The program's clock. Everything that asks for "today" or "now" asks here, so that tests can
// stand on a fixed date (the year of a company, due dates, the agenda's reminders).

#include <QDate>
#include <QDateTime>

#include <ctime>

namespace os {

QDateTime ahora();
QDate hoy();

// The CPU time the calling thread has used, in nanoseconds (a run's report of what building
// its files took, beside its wall time).
inline qint64 cpuDelHilo() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Freezes the clock at `t` (tests); an invalid QDateTime goes back to the real clock.
void fijaReloj(const QDateTime& t);

// RAII form for tests: fixes the clock for a scope.
class RelojFijo {
public:
    explicit RelojFijo(const QDateTime& t);
    explicit RelojFijo(const QDate& d) : RelojFijo(QDateTime(d, QTime(12, 0))) {}
    ~RelojFijo();
    RelojFijo(const RelojFijo&) = delete;
    RelojFijo& operator=(const RelojFijo&) = delete;

private:
    QDateTime m_previous;
};

}  // namespace os
