#include "TestMain.h"
#include "config/Configurations.h"
#include "util/NetworkMonitor.h"

#include <QMutex>
#include <QNetworkSession>
#include <QSemaphore>
#include <QThread>

#include <memory>

// The bearer session's states, as the monitor's slot receives them.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
const int connecting = int(QNetworkSession::Connecting);
const int connected = int(QNetworkSession::Connected);
const int disconnected = int(QNetworkSession::Disconnected);
} // namespace
QT_WARNING_POP

class TestNetworkMonitor : public QObject
{
    Q_OBJECT

    static void sessionState(int state)
    {
        QVERIFY(QMetaObject::invokeMethod(NetworkMonitor::instance(), "onNetworkSessionStateChanged",
                                          Q_ARG(int, state)));
    }
    static void onlineState(bool online)
    {
        QVERIFY(QMetaObject::invokeMethod(NetworkMonitor::instance(), "onNetworkConfigurationChanged",
                                          Q_ARG(bool, online)));
    }

private slots:
    void cleanup() { NetworkMonitor::setHostLookup(nullptr); }

    void stateCallback()
    {
        NetworkMonitor *monitor = NetworkMonitor::instance();
        QCOMPARE(monitor->thread(), qApp->thread());
        // Nothing happens before a callback is set.
        sessionState(connected);
        onlineState(false);

        QList<bool> reported;
        monitor->setStateCallback([&](bool online) { reported << online; });
        sessionState(connecting);
        sessionState(connected);
        sessionState(disconnected);
        onlineState(true);
        onlineState(false);
        QCOMPARE(reported, (QList<bool>{false, true, false, true, false}));

        // A later callback replaces the first.
        QList<bool> second;
        monitor->setStateCallback([&](bool online) { second << online; });
        sessionState(connected);
        QCOMPARE(second, QList<bool>{true});
        QCOMPARE(reported.size(), 5);
        monitor->setStateCallback(nullptr);
    }

    void checkNetworkAvailable_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("noNetworkModel");
        QTest::addColumn<bool>("available");
        QTest::newRow("both fail") << false << false << false << false;
        QTest::newRow("both fail, no-network mode") << false << false << true << true;
        QTest::newRow("only the second") << false << true << false << true;
        QTest::newRow("only the first") << true << false << false << true;
        QTest::newRow("both") << true << true << true << true;
    }
    void checkNetworkAvailable()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(bool, noNetworkModel);
        QFETCH(bool, available);
        Configurations::get()->appConfig.noNetworkModel = noNetworkModel;
        Configurations::get()->appConfig.networkCheckHost1 = QStringLiteral("first.test");
        Configurations::get()->appConfig.networkCheckHost2 = QStringLiteral("second.test");
        // Shared with the look-up threads, which may end after an early answer.
        struct Asked
        {
            QMutex mutex;
            QStringList hosts;
        };
        auto asked = std::make_shared<Asked>();
        NetworkMonitor::setHostLookup([asked, first, second](const QString &host) {
            QMutexLocker lock(&asked->mutex);
            asked->hosts << host;
            return host == QLatin1String("first.test") ? first : second;
        });
        QCOMPARE(NetworkMonitor::checkNetworkAvailable(), available);
        Configurations::get()->appConfig.noNetworkModel = false;
        // Both hosts are asked, whatever the answer.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QMutexLocker lock(&asked->mutex);
                return asked->hosts.size() == 2;
            }(),
            10000);
        QMutexLocker lock(&asked->mutex);
        asked->hosts.sort();
        QCOMPARE(asked->hosts, (QStringList{QStringLiteral("first.test"), QStringLiteral("second.test")}));
    }

    // The two look-ups run at the same time: each waits for the other to have begun.
    void lookupsRunTogether()
    {
        Configurations::get()->appConfig.networkCheckHost1 = QStringLiteral("first.test");
        Configurations::get()->appConfig.networkCheckHost2 = QStringLiteral("second.test");
        auto first = std::make_shared<QSemaphore>();
        auto second = std::make_shared<QSemaphore>();
        NetworkMonitor::setHostLookup([first, second](const QString &host) {
            const bool isFirst = host == QLatin1String("first.test");
            (isFirst ? first : second)->release();
            // Found (true) only when the other look-up never began.
            return !(isFirst ? second : first)->tryAcquire(1, 10000);
        });
        QVERIFY(!NetworkMonitor::checkNetworkAvailable());
    }
};

KELVARIN_TEST_MAIN(TestNetworkMonitor)
#include "tst_app_networkmonitor.moc"
