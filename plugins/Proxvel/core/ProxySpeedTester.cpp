#include "ProxySpeedTester.h"

#include "QsLog.h"
#include "TestConfig.h"
#include "config/Configurations.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QElapsedTimer>

ProxySpeedTester::ProxySpeedTester(QObject *parent, bool startNow)
    : QObject(parent), m_next(new QTimer(this)), m_limit(new QTimer(this))
{
    m_next->setObjectName(QStringLiteral("nextAttempt"));
    m_next->setSingleShot(true);
    m_next->setInterval(attemptPause);
    connect(m_next, &QTimer::timeout, this, &ProxySpeedTester::startTest);
    m_limit->setObjectName(QStringLiteral("attemptLimit"));
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, &ProxySpeedTester::onAttemptLimit);
    if (startNow)
        startTest();
}

ProxySpeedTester::~ProxySpeedTester()
{
    if (m_engine) {
        m_engine->disconnect(this);
        delete m_engine;
    }
    delete m_timer;
}

void ProxySpeedTester::abandon()
{
    m_abandoned = true;
    m_attemptOpen = false;
    m_limit->stop();
    m_next->stop();
    if (m_engine)
        m_engine->disconnect(this);
}

void ProxySpeedTester::fail(const QString &entry)
{
    m_results.insert(entry, -1);
    if (m_failReported)
        return;
    m_failReported = true;
    emit attemptFailed(entry);
}

void ProxySpeedTester::releaseEngine()
{
    if (!m_engine)
        return;
    // This may run inside one of the engine's own signals: it goes once that is over.
    m_engine->disconnect(this);
    m_engine->deleteLater();
    m_engine = nullptr;
}

void ProxySpeedTester::startTest()
{
    releaseEngine();
    if (m_abandoned)
        return;
    const QStringList proxies = TestConfig::instance()->proxyList();
    if (m_position >= proxies.size())
        return;
    delete m_timer;
    m_timer = new QElapsedTimer();
    m_entry = proxies.at(m_position);
    m_attemptOpen = true;
    m_attemptConnected = false;
    m_failReported = false;

    const EngineEntry entry = TestConfig::instance()->firstEngine();
    m_engine =
        AsrEngineHelper::createTestEngine(entry.type, entry.url, entry.appId, entry.appKey, entry.appSecret);
    if (!m_entry.isEmpty())
        QLOG_DEBUG().noquote() << QStringLiteral("开始通过代理服务器:") + m_entry +
                                      QStringLiteral("连接讯飞AIUI速度测试 ...\n");
    else
        QLOG_DEBUG().noquote() << QStringLiteral("开始直连讯飞AIUI速度测试 ...\n");
    emit attemptStarted(m_position, m_entry);
    if (!m_engine) {
        // No engine to connect with: the entry fails, reported from the event loop as every
        // other result is.
        QTimer::singleShot(0, this, [this] {
            if (m_attemptOpen)
                endAttempt();
        });
        return;
    }
    if (!m_entry.isEmpty())
        m_engine->setProxy(m_entry);
    connect(m_engine, &IAsrEngine::connected, this, &ProxySpeedTester::onAsrServerConnected);
    connect(m_engine, &IAsrEngine::error, this, &ProxySpeedTester::onAsrServerConnectError);
    connect(m_engine, &IAsrEngine::disconnected, this, &ProxySpeedTester::onAsrServerDisconnected);

    m_limit->start(Configurations::get()->snapshot().asrConnectTimeoutMs);
    m_timer->start();
    // The AIUI engine opens in init; start clears the session first.
    m_engine->start();
    m_engine->init();
}

void ProxySpeedTester::onAsrServerConnected()
{
    if (sender() != m_engine || !m_attemptOpen || m_attemptConnected)
        return;
    QLOG_DEBUG() << "ProxySpeedTester::onAsrServerConnected";
    const QString entry = m_engine->proxyText();
    // Whole milliseconds, rounded up: a connection is never reported as taking no time.
    const qint64 elapsed = qMax<qint64>((m_timer->nsecsElapsed() + 999999) / 1000000, 1);
    if (!entry.isEmpty())
        QLOG_DEBUG().noquote() << QStringLiteral("通过代理服务器:") + entry +
                                      QStringLiteral(" 连接 AIUI 服务器成功，用时：")
                               << elapsed << "ms";
    else
        QLOG_DEBUG().noquote() << QStringLiteral("直连 AIUI 服务器成功，用时：") << elapsed << "ms";
    m_results.insert(entry, elapsed);
    m_attemptConnected = true;
    emit attemptConnected(entry, elapsed);
    m_engine->close();
}

void ProxySpeedTester::onAsrServerConnectError(QString, QString)
{
    if (sender() != m_engine || m_attemptConnected)
        return;
    const QString entry = m_engine->proxyText();
    if (!entry.isEmpty())
        QLOG_DEBUG().noquote() << QStringLiteral("通过代理服务器:") + entry +
                                      QStringLiteral(" 连接 AIUI 服务器失败");
    else
        QLOG_DEBUG().noquote() << QStringLiteral("直连 AIUI 服务器失败");
    // Also when the disconnect ended the attempt already (Qt reports a refusal in that order).
    fail(entry);
    if (m_attemptOpen)
        endAttempt();
}

void ProxySpeedTester::onAsrServerDisconnected()
{
    if (sender() != m_engine || !m_attemptOpen)
        return;
    QLOG_DEBUG() << "ProxySpeedTester::onAsrServerDisconnected";
    QLOG_DEBUG().noquote() << QStringLiteral("断开与 AIUI 服务器连接！\n");
    endAttempt();
}

void ProxySpeedTester::onAttemptLimit()
{
    if (!m_attemptOpen)
        return;
    QLOG_DEBUG() << "Proxy test attempt ended at its limit of" << m_limit->interval() << "ms";
    endAttempt();
}

void ProxySpeedTester::endAttempt()
{
    m_attemptOpen = false;
    m_limit->stop();
    if (!m_attemptConnected)
        fail(m_entry);
    emit attemptEnded(m_position);
    if (m_abandoned)
        return;
    ++m_position;
    if (m_position < TestConfig::instance()->proxyList().size()) {
        m_next->start();
        return;
    }
    QLOG_DEBUG().noquote() << QStringLiteral("测试结束");
    if (!m_abandoned)
        emit testFinished(m_results);
}
