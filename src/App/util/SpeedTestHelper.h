#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <optional>

class ProxyTestInterface;
class SpeedTestInterface;

// Keeps the program on a reachable application server and, when asked, on the fastest proxy,
// through the server speed-test plug-in (Velotr) and the proxy speed-test plug-in (Proxvel).
// A plug-in that did not load is "not available": its operations log that and do nothing.
class SpeedTestHelper : public QObject
{
    Q_OBJECT
public:
    // The process-wide helper, made on the application thread whichever thread asks first;
    // never null.
    static SpeedTestHelper *getInstance();

    // A helper over the given plug-ins (either may be null: not available).
    SpeedTestHelper(SpeedTestInterface *serverTest, ProxyTestInterface *proxyTest, QObject *parent = nullptr);
    ~SpeedTestHelper() override;

    // Chooses the fastest server of "/Setting/ServerList".
    void chooseAppServer();
    // Keeps the configured server while it answers; chooses another when it does not.
    void checkServerUsable();
    // Hands "/Setting/ServerList", split at ";", to the plug-in.
    void testServerList();
    // Measures the proxies of "/Setting/ProxyList" (any thread; the plug-in is driven on the
    // helper's thread). Returns the test's number, which proxyTestFinished carries when its
    // results are in; 0 when no test was started (also once the application's event loop has
    // ended). The plug-in drops a running test when the next starts: a result belongs to the
    // newest test started, and answers the older ones it replaced as well.
    int testProxyServers();
    // Waits (any thread but the helper's) until the test has been answered, at most waitMs: the
    // results then; nothing when they did not come in time or the application's event loop ended.
    std::optional<QMap<QString, qint64>> waitForProxyTest(int test, int waitMs);
    // The last proxy test's results: proxy -> milliseconds, -1 for a proxy that failed. Any thread.
    QMap<QString, qint64> getElapses() const;

    bool serverTestAvailable() const { return m_serverTest != nullptr; }
    bool proxyTestAvailable() const { return m_proxyTest != nullptr; }

signals:
    // A proxy test started by testProxyServers, and every older one still waiting, has its
    // results in getElapses().
    void proxyTestFinished(int test);

private slots:
    void onServerChoosed(const QString &server);
    void onServerUsable(bool usable);
    void onProxyTestFinished(QMap<QString, qint64> &elaps);

private:
    // The engine entry the proxy test connects through, as a compact JSON array; empty
    // when the catalogue has no such engine.
    static QString engineConfigJson();

    SpeedTestInterface *m_serverTest;
    ProxyTestInterface *m_proxyTest;
    int m_retryCount = 0;
    // Marks the helper closed: no test starts any more, waiters give up.
    void close();

    mutable QMutex m_mutex; // guards the members below
    QWaitCondition m_answered;
    QMap<QString, qint64> m_elaps;
    // The tests started and not answered yet, oldest first.
    QList<int> m_pendingTests;
    int m_nextTest = 0;
    // Every test up to this number has been answered.
    int m_answeredUpTo = 0;
    bool m_closed = false;
};
