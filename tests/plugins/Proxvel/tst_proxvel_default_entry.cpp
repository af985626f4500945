#include "LogCapture.h"
#include "ProxySpeedTester.h"
#include "TestConfig.h"
#include "TestMain.h"
#include "config/Configurations.h"

#include <QSignalSpy>

using namespace KelvarinTest;

// A test before any engine entry was given: the default entry (no address, AIUI) makes an engine
// that reports an error and never disconnects.
class TestProxvelDefaultEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Configurations::get()->initialize(); }

    // The error ends each attempt long before the limit: every entry -1, one result.
    void errorWithoutDisconnectEndsTheAttempt()
    {
        QVERIFY(TestConfig::instance()->engines().isEmpty());
        Configurations::get()->appConfig.asrConnectTimeoutMs = 600000;
        TestConfig::instance()->setProxyList({QString(), QStringLiteral("127.0.0.1:1")});
        LogCapture log;
        ProxySpeedTester tester;
        QVERIFY(tester.engine());
        QSignalSpy armed(tester.findChild<QTimer *>(QStringLiteral("nextAttempt")), &QTimer::timeout);
        QSignalSpy finished(&tester, &ProxySpeedTester::testFinished);
        QVERIFY(finished.wait(30000));
        QTest::qWait(700);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(armed.size(), 1);
        const QMap<QString, qint64> expected{{"", -1}, {"127.0.0.1:1", -1}};
        QCOMPARE(tester.results(), expected);
        QCOMPARE(log.linesWith(QStringLiteral("直连 AIUI 服务器失败")).size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("127.0.0.1:1 连接 AIUI 服务器失败")).size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("成功")), QStringList());
    }
};

KELVARIN_TEST_MAIN(TestProxvelDefaultEntry)
#include "tst_proxvel_default_entry.moc"
