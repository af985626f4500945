#include "util/SpeedTestHelper.h"

#include "LangHelper.h"
#include "ProxyTestInterface.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "SpeedTestInterface.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "qui/Toast.h"
#include "util/PluginLoader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>

#include <limits>

namespace {

// Moves an object made on this thread to the application thread.
void toApplicationThread(QObject *object)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (object && app && object->thread() == QThread::currentThread() && object->thread() != app->thread())
        object->moveToThread(app->thread());
}

} // namespace

SpeedTestHelper *SpeedTestHelper::getInstance()
{
    // A function-local static: a concurrent first call waits for the first one to finish.
    static SpeedTestHelper *const helper = []() {
        SpeedTestInterface *serverTest = availablePlugin(&speedTestLoader, "Velotr");
        ProxyTestInterface *proxyTest = availablePlugin(&proxyTestLoader, "Proxvel");
        // The plug-ins' objects answer through the application thread's event loop.
        toApplicationThread(serverTest);
        toApplicationThread(proxyTest);
        auto *created = new SpeedTestHelper(serverTest, proxyTest);
        toApplicationThread(created);
        return created;
    }();
    return helper;
}

SpeedTestHelper::SpeedTestHelper(SpeedTestInterface *serverTest, ProxyTestInterface *proxyTest,
                                 QObject *parent)
    : QObject(parent), m_serverTest(serverTest), m_proxyTest(proxyTest)
{
    if (m_serverTest) {
        connect(m_serverTest, &SpeedTestInterface::bestServer, this, &SpeedTestHelper::onServerChoosed);
        connect(m_serverTest, &SpeedTestInterface::serverUsable, this, &SpeedTestHelper::onServerUsable);
    }
    if (m_proxyTest) {
        connect(m_proxyTest, &ProxyTestInterface::speedTestFinished, this,
                &SpeedTestHelper::onProxyTestFinished);
    }
    // A test queued to the helper's thread after its event loop ended would never start.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SpeedTestHelper::close, Qt::DirectConnection);
    else
        m_closed = true;
}

void SpeedTestHelper::close()
{
    QMutexLocker lock(&m_mutex);
    m_closed = true;
    m_answered.wakeAll();
}

SpeedTestHelper::~SpeedTestHelper()
{
    if (m_serverTest) {
        disconnect(m_serverTest, &SpeedTestInterface::bestServer, this, &SpeedTestHelper::onServerChoosed);
        disconnect(m_serverTest, &SpeedTestInterface::serverUsable, this, &SpeedTestHelper::onServerUsable);
    }
}

void SpeedTestHelper::chooseAppServer()
{
    m_retryCount = 0;
    testServerList();
}

void SpeedTestHelper::checkServerUsable()
{
    m_retryCount = 0;
    if (!m_serverTest) {
        QLOG_INFO() << "SpeedTestHelper::checkServerUsable: server test not available";
        return;
    }
    m_serverTest->checkServer(Configurations::get()->snapshot().appServer);
}

void SpeedTestHelper::testServerList()
{
    if (!m_serverTest) {
        QLOG_INFO() << "SpeedTestHelper::testServerList: server test not available";
        return;
    }
    const QStringList servers = Configurations::get()->snapshot().serverList.split(QLatin1Char(';'));
    m_serverTest->chooseServer(servers);
}

int SpeedTestHelper::testProxyServers()
{
    const QString proxyList = Configurations::get()->snapshot().proxyList;
    if (proxyList.isEmpty()) {
        QLOG_DEBUG() << "代理列表为空，无法进行代理服务器连接测试！";
        return 0;
    }
    if (!m_proxyTest) {
        QLOG_INFO() << "SpeedTestHelper::testProxyServers: proxy test not available";
        return 0;
    }
    const QString engines = engineConfigJson();
    if (engines.isEmpty()) {
        QLOG_WARN() << "SpeedTestHelper::testProxyServers: no AIUI engine to test through";
        return 0;
    }
    int test = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_closed) {
            QLOG_INFO() << "SpeedTestHelper::testProxyServers: the application is closing";
            return 0;
        }
        test = ++m_nextTest;
    }
    // The plug-in belongs to the helper's thread; a caller on another thread has it started there
    // (never waiting for that thread).
    const auto start = [this, test, engines, proxyList] {
        {
            QMutexLocker lock(&m_mutex);
            m_pendingTests.append(test);
            m_elaps.clear();
        }
        m_proxyTest->setEngineConfig(engines);
        m_proxyTest->setProxyList(proxyList);
        m_proxyTest->startTest();
    };
    if (QThread::currentThread() == thread())
        start();
    else
        QMetaObject::invokeMethod(this, start, Qt::QueuedConnection);
    return test;
}

std::optional<QMap<QString, qint64>> SpeedTestHelper::waitForProxyTest(int test, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    QMutexLocker lock(&m_mutex);
    while (m_answeredUpTo < test && !m_closed && !deadline.hasExpired())
        m_answered.wait(&m_mutex, deadline);
    if (m_answeredUpTo < test)
        return std::nullopt;
    return m_elaps;
}

QMap<QString, qint64> SpeedTestHelper::getElapses() const
{
    QMutexLocker lock(&m_mutex);
    return m_elaps;
}

QString SpeedTestHelper::engineConfigJson()
{
    EngineConfig *engine = Engines::get()->getEngine(Engines::ASR, QStringLiteral("c3e17d90,AIUI"));
    if (!engine)
        return QString();
    const QJsonObject lang{{QStringLiteral("desc"), QStringLiteral("中文")},
                           {QStringLiteral("param"), QStringLiteral("main")}};
    const QJsonObject entry{
        {QStringLiteral("desc"), engine->desc},           {QStringLiteral("type"), engine->type},
        {QStringLiteral("appId"), engine->appId},         {QStringLiteral("appKey"), engine->appKey},
        {QStringLiteral("appSecret"), engine->appSecret}, {QStringLiteral("url"), engine->getUrl(0)},
        {QStringLiteral("lang"), QJsonArray{lang}},
    };
    return QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact));
}

void SpeedTestHelper::onServerUsable(bool usable)
{
    QLOG_DEBUG() << "SpeedTestHelper::onServerUsable:" << usable;
    if (usable)
        return;
    QLOG_DEBUG() << "to choose a app server";
    testServerList();
}

void SpeedTestHelper::onServerChoosed(const QString &server)
{
    if (!server.isEmpty()) {
        if (server != Configurations::get()->snapshot().appServer)
            Configurations::get()->setAppServer(server);
        return;
    }
    if (m_retryCount < 3) {
        ++m_retryCount;
        QLOG_WARN() << "no application server available!. retry " << m_retryCount;
        testServerList();
        return;
    }
    Toast::showTip(
        1,
        LangHelper::getUIString(
            QStringLiteral("i18n_connect_app_server_failed"),
            QStringLiteral(
                "Failed to connect to the application server, please check your network connection!")),
        2000);
}

void SpeedTestHelper::onProxyTestFinished(QMap<QString, qint64> &elaps)
{
    int test = 0;
    {
        // The result is the newest test's; the older ones were replaced by it.
        QMutexLocker lock(&m_mutex);
        m_elaps = elaps;
        if (!m_pendingTests.isEmpty()) {
            test = m_pendingTests.last();
            m_pendingTests.clear();
            m_answeredUpTo = qMax(m_answeredUpTo, test);
            m_answered.wakeAll();
        }
    }
    Configurations *config = Configurations::get();
    const AppConfig settings = config->snapshot();
    bool choose = true;
    if (!settings.enableProxyAutoSet) {
        const QString configured = settings.proxyServer;
        if (configured.isEmpty() || elaps.contains(configured)) {
            choose = false;
        } else {
            config->setEnableProxyAutoSet(true);
            QLOG_INFO() << QStringLiteral("Proxy(") + configured.left(configured.size() - 5) +
                               QStringLiteral(") is unavailable, enable auto set(EnableProxyAutoSet) - ");
        }
    }
    if (choose) {
        QString best;
        qint64 bestTime = std::numeric_limits<qint64>::max();
        for (auto it = elaps.constBegin(); it != elaps.constEnd(); ++it) {
            if (it.value() > 0 && it.value() < bestTime) {
                best = it.key();
                bestTime = it.value();
            }
        }
        if (!best.isEmpty()) {
            QLOG_DEBUG() << "onProxyTestFinished Auto set proxy :" << best.left(best.size() - 5);
            config->setProxyServer(best);
            RunEnv::setGoogleProxy();
        }
    }
    if (test)
        emit proxyTestFinished(test);
}
