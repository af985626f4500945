#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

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
    // Measures the proxies of "/Setting/ProxyList". Returns the test's number, which
    // proxyTestFinished carries when its results are in; 0 when no test was started.
    int testProxyServers();
    // The last proxy test's results: proxy -> milliseconds, -1 for a proxy that failed. Any thread.
    QMap<QString, qint64> getElapses() const;

    bool serverTestAvailable() const { return m_serverTest != nullptr; }
    bool proxyTestAvailable() const { return m_proxyTest != nullptr; }

signals:
    // A proxy test started by testProxyServers has its results in getElapses().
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
    mutable QMutex m_mutex; // guards m_elaps, m_pendingTests and m_nextTest
    QMap<QString, qint64> m_elaps;
    QList<int> m_pendingTests;
    int m_nextTest = 0;
};
