#include "IAsrEngine.h"

#include "LowDelay.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "orm/http/HttpRedaction.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

QString AsrResult::logText() const
{
    const QString piece = QStringLiteral(",%1 : %2");
    return piece.arg(QLatin1String("text"), text) + piece.arg(QLatin1String("finishText"), finishText) +
           piece.arg(QLatin1String("isCorrectFinish"),
                     isCorrectFinish ? QLatin1String("true") : QLatin1String("false")) +
           piece.arg(QLatin1String("isFinish")).arg(isFinish);
}

IAsrEngine::IAsrEngine(const QString &url, const QString &appId, const QString &appKey,
                       const QString &appSecret, Engines::EngineType engineType, QObject *parent)
    : QObject(parent), m_url(url), m_appId(appId), m_appKey(appKey), m_appSecret(appSecret),
      m_engineType(engineType), m_reconnectInterval(Configurations::get()->snapshot().asrReconnectInterval)
{
    m_runEndTimeoutMs = Configurations::get()->snapshot().asrRunEndTimeoutMs;
}

IAsrEngine::~IAsrEngine()
{
    delete m_callback;
    delete m_proxy;
    if (m_stateCheckTimer) {
        QTimer *timer = m_stateCheckTimer;
        m_stateCheckTimer = nullptr;
        QObject::disconnect(timer, nullptr, nullptr, nullptr);
        // The timer belongs to the application's thread: deleted there (which stops it).
        if (timer->thread() == QThread::currentThread())
            delete timer;
        else
            timer->deleteLater();
    }
}

void IAsrEngine::registerMetaTypes()
{
    qRegisterMetaType<IAsrEngine::AsrEngineState>("IAsrEngine::AsrEngineState");
    qRegisterMetaType<AsrResult>("AsrResult");
}

void IAsrEngine::setCallback(IAsrCallback *callback)
{
    if (callback == m_callback)
        return;
    delete m_callback;
    m_callback = callback;
}

void IAsrEngine::beginRunEnd()
{
    m_runProgress.store(false);
    const quint64 serial = ++m_runSerial;
    m_runWork.store(true);
    if (thread() == QThread::currentThread()) {
        scheduleRunEndCheck(serial);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, serial] { scheduleRunEndCheck(serial); }, Qt::QueuedConnection);
}

void IAsrEngine::scheduleRunEndCheck(quint64 serial)
{
    if (serial != m_runSerial.load() || !hasRunWork())
        return;
    // A scheduler of another owner may run the step after the engine went.
    const auto step = [self = QPointer<IAsrEngine>(this), serial] {
        if (self)
            self->checkRunEnd(serial);
    };
    if (m_runEndScheduler)
        m_runEndScheduler(m_runEndTimeoutMs, step);
    else
        QTimer::singleShot(m_runEndTimeoutMs, this, step);
}

void IAsrEngine::checkRunEnd(quint64 serial)
{
    if (serial != m_runSerial.load() || !hasRunWork())
        return;
    if (m_runProgress.exchange(false)) {
        scheduleRunEndCheck(serial);
        return;
    }
    QString dropped = m_runAbandon ? m_runAbandon() : QString();
    if (dropped.isEmpty())
        dropped = QStringLiteral("the rest of the run");
    // The abandon may have ended the run already (a closed socket settles it); the line is the
    // bound's either way.
    QLOG_WARN().noquote() << displayName() << QStringLiteral(": the run did not end") << m_runEndTimeoutMs
                          << QStringLiteral("ms after its stop;") << dropped << QStringLiteral("dropped");
    reportRunEnded();
}

void IAsrEngine::getEngineState(AsrEngineState &, bool &, QString &)
{
    QLOG_DEBUG() << "获取引擎状态";
}

QWebSocket *IAsrEngine::createWebSocket(const QString &origin)
{
    auto *socket = new QWebSocket(origin, QWebSocketProtocol::Version13, nullptr);
    LowDelay::follow(socket);
    const AppConfig config = Configurations::get()->snapshot();
    if (!config.useCustomProxy) {
        socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return socket;
    }
    AppHelper::validateCustomProxy(config.customProxyServer, [this](const QString &host, int port,
                                                                    const QString &user,
                                                                    const QString &password) {
        if (!m_proxy) {
            m_proxy =
                new QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port), user, password);
            QLOG_DEBUG() << "websocket custom proxy host:" << host << ", port:" << port;
        }
    });
    if (m_proxy)
        socket->setProxy(*m_proxy);
    return socket;
}

QNetworkProxy IAsrEngine::proxyFromText(const QString &proxy)
{
    if (proxy.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QStringList parts = proxy.split(QLatin1Char(':'));
    // An unreadable port reads as 0.
    const quint16 port = parts.size() >= 2 ? parts.at(1).toUShort(nullptr, 10) : quint16(3128);
    return QNetworkProxy(QNetworkProxy::HttpProxy, parts.at(0), port);
}

void IAsrEngine::setProxy(const QString &proxy)
{
    m_proxyText = proxy;
    if (proxy.isEmpty())
        return;
    if (QWebSocket *socket = webSocket())
        socket->setProxy(proxyFromText(proxy));
}

void IAsrEngine::useDirectConnection()
{
    if (QWebSocket *socket = webSocket())
        socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void IAsrEngine::close()
{
    if (QWebSocket *socket = webSocket())
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void IAsrEngine::setContextWithProductProxy(DeviceContext *context, QWebSocket *socket)
{
    ContextContainer::setContext(context);
    if (!context)
        return;
    const ProductInfoPtr product = context->productInfo();
    if (!product || !product->useProxy || RunEnv::area != 2)
        return;
    const QString proxyServer = Configurations::get()->snapshot().proxyServer;
    if (m_proxy || proxyServer.isEmpty())
        return;
    const QStringList parts = proxyServer.split(QLatin1Char(':'));
    const QString host = parts.value(0);
    const int port = parts.size() >= 2 ? parts.at(1).toInt() : 3128;
    QLOG_DEBUG() << "websocket proxy host:" << host << ", port:" << port;
    m_proxy = new QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port));
    if (socket)
        socket->setProxy(*m_proxy);
}

QString IAsrEngine::authId()
{
    if (!m_authIdCache.isEmpty())
        return m_authIdCache;
    DeviceContext *device = context();
    QString id = device ? device->ensureServerAuthUserId() : QString();
    // An id still being fetched is not cached: the next call asks again.
    const bool known = !id.isEmpty();
    while (id.size() < 32)
        id.prepend(QLatin1Char('0'));
    if (known)
        m_authIdCache = id;
    return id;
}

QString IAsrEngine::randomId(int length)
{
    QString id;
    while (id.size() < length)
        id +=
            QString::fromLatin1(QUuid::createUuid().toString(QUuid::WithBraces).toLatin1().toHex().toUpper());
    return id.left(qMax(length, 0));
}

bool IAsrEngine::wpgsEnabled() const
{
    DeviceContext *device = context();
    if (!device || !device->setting)
        return true;
    QMutexLocker lock(&device->setting->lock());
    if (device->setting->asr_typingOutputMode == 0)
        return false;
    return device->setting->asr_enableWpgs;
}

int IAsrEngine::stateCheckInterval() const
{
    return m_stateCheckTimer ? m_stateCheckTimer->interval() : 0;
}

QString IAsrEngine::serviceUrl(const QString &url)
{
    if (Configurations::get()->snapshot().bNoWss &&
        url.startsWith(QLatin1String("wss://"), Qt::CaseInsensitive))
        return QStringLiteral("ws://") + url.mid(6);
    return url;
}

QString IAsrEngine::moduleActionName(AsrModuleAction action)
{
    return QString::fromLatin1(QMetaEnum::fromType<AsrModuleAction>().valueToKey(action));
}

QString IAsrEngine::socketStateName(QAbstractSocket::SocketState state)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAbstractSocket::SocketState>().valueToKey(state));
}

QString IAsrEngine::socketErrorName(QAbstractSocket::SocketError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error));
}

QString IAsrEngine::socketErrorText(QWebSocket *socket, QAbstractSocket::SocketError error,
                                    const QString &errorText) const
{
    const QAbstractSocket::SocketState state = socket ? socket->state() : QAbstractSocket::UnconnectedState;
    QString text = QStringLiteral("连接状态:%1,Socket服务信息:%2,识别模块动作:%3")
                       .arg(socketStateName(state), socketErrorName(error), moduleActionName(moduleAction()));
    if (!errorText.isNull())
        text += QStringLiteral(",出错信息:%1").arg(HttpRedaction::message(errorText));
    return text;
}

QString IAsrEngine::socketErrorDetail(const QWebSocket *socket)
{
    return socket ? HttpRedaction::message(socket->errorString()) : QString();
}

void IAsrEngine::enableStateCheck(bool enable, int interval)
{
    QThread *mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    QLOG_DEBUG() << "enableStateCheck in thread: " << QThread::currentThread();
    if (mainThread && QThread::currentThread() != mainThread) {
        QLOG_DEBUG() << "不在主线程，转到主线程执行";
        QPointer<IAsrEngine> self(this);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, enable, interval] {
                if (self)
                    self->enableStateCheck(enable, interval);
            },
            Qt::QueuedConnection);
        return;
    }
    if (enable) {
        if (!m_stateCheckTimer) {
            m_stateCheckTimer = new QTimer();
            QLOG_DEBUG() << "创建状态检查定时器，当前线程: " << QThread::currentThread();
            connect(
                m_stateCheckTimer, &QTimer::timeout, m_stateCheckTimer, [this] { checkState(); },
                Qt::DirectConnection);
        }
        m_stateCheckTimer->setInterval(interval);
        if (!m_stateCheckTimer->isActive()) {
            m_stateCheckTimer->start();
            QLOG_DEBUG() << "启用引擎状态检查，间隔: " << interval << "毫秒，定时器活动状态："
                         << m_stateCheckTimer->isActive();
        }
    } else if (m_stateCheckTimer) {
        m_stateCheckTimer->stop();
        m_stateCheckTimer->deleteLater();
        m_stateCheckTimer = nullptr;
        QLOG_DEBUG() << "禁用引擎状态检查，已删除定时器";
    }
}

void IAsrEngine::checkState()
{
    QLOG_DEBUG() << "状态检查";
    AsrEngineState state = Unknown;
    bool isConnected = false;
    QString message;
    getEngineState(state, isConnected, message);
    emit stateCheckCompleted(state, isConnected, message);
}
