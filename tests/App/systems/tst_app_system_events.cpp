#include "TestMain.h"
#include "systems/SystemEvents.h"

#include <csignal>

class TestSystemEvents : public QObject
{
    Q_OBJECT
private slots:
    // A termination request becomes one session-end notice on the GUI thread, also after a second start.
    void terminationEndsTheSession()
    {
        SystemEvents *events = SystemEvents::instance();
        QVERIFY(!events->isStarted());
        QVERIFY(events->start());
        QVERIFY(events->start());
        QSignalSpy ending(events, &SystemEvents::sessionEnding);
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE(ending.size(), 1);
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE(ending.size(), 2);
        QTest::qWait(50);
        QCOMPARE(ending.size(), 2);
    }
};

KELVARIN_TEST_MAIN(TestSystemEvents)
#include "tst_app_system_events.moc"
