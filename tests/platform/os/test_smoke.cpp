#include <QtTest>

// Placeholder until the os layer lands: checks the test harness itself.
class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void harnessRuns() { QVERIFY(QString("a").size() == 1); }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "test_smoke.moc"
