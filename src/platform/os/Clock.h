#pragma once
// The program's clock. Everything that asks for "today" or "now" asks here, so that tests can
// stand on a fixed date (the year of a company, due dates, the agenda's reminders).

#include <QDate>
#include <QDateTime>

namespace os {

QDateTime ahora();
QDate hoy();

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
