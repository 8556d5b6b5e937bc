/*
 * Checks that os::ahora and os::hoy follow the system time until a RelojFijo freezes them, that
 * such objects can be nested, and that leaving a scope brings back the clock in force before it.
 */
#include "platform/os/Clock.h"

#include <QtTest>

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void fixedClockNestsAndRestores()
    {
        const QDateTime before = os::ahora();
        QVERIFY(qAbs(before.secsTo(QDateTime::currentDateTime())) < 5);
        {
            os::RelojFijo uno(QDate(2025, 5, 20));
            QCOMPARE(os::hoy(), QDate(2025, 5, 20));
            {
                os::RelojFijo dos(QDateTime(QDate(2012, 8, 15), QTime(9, 30)));
                QCOMPARE(os::ahora(), QDateTime(QDate(2012, 8, 15), QTime(9, 30)));
            }
            QCOMPARE(os::hoy(), QDate(2025, 5, 20));
        }
        QVERIFY(qAbs(os::ahora().secsTo(QDateTime::currentDateTime())) < 5);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
