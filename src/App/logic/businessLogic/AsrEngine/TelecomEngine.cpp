#include "logic/businessLogic/AsrEngine/TelecomEngine.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <QWebSocket>

namespace {
TelecomEngine::Variant telecomVariant()
{
    TelecomEngine::Variant v;
    v.name = QStringLiteral("TelecomEngine");
    v.inverseTextNormalization = true;
    v.startsOnConnect = false;
    v.codes = {{200, QStringLiteral("识别引擎握手连接成功")},
               {100, QStringLiteral("调用失败")},
               {101, QStringLiteral("参数异常")},
               {102, QStringLiteral("签名不通过")},
               {103, QStringLiteral("安全校验不通过")},
               {104, QStringLiteral("服务超时")},
               {105, QStringLiteral("系统异常")},
               {106, QStringLiteral("已超并发限额")},
               {10000, QStringLiteral("成功")},
               {10001, QStringLiteral("body 格式错误")},
               {10002, QStringLiteral("客户端没有发送开始识别请求")}};
    v.refusals = {100, 101, 102, 103, 104, 105, 106, 10001, 10002};
    return v;
}
} // namespace

TelecomEngine::TelecomEngine(const QString &url, const QString &appId, const QString &appKey,
                             const QString &appSecret, QObject *parent)
    : TelecomEngine(url, appId, appKey, appSecret, Engines::TELECOM_ASR, telecomVariant(), parent)
{}

TelecomEngine::TelecomEngine(const QString &url, const QString &appId, const QString &appKey,
                             const QString &appSecret, Engines::EngineType type, Variant variant,
                             QObject *parent)
    : IAsrEngine(url, appId, appKey, appSecret, type, parent), m_variant(std::move(variant)),
      m_codeMessages(m_variant.codes), m_unixSeconds([] { return QDateTime::currentSecsSinceEpoch(); })
{
    QLOG_TRACE() << "run" << m_variant.name << "in thread: " << QThread::currentThreadId();
    m_socket = createWebSocket(url);
    AsrSocketSession::Hooks hooks;
    hooks.open = [this] { connectIdentifyServer(); };
    hooks.sendAudio = [this](const QByteArray &pcm) { sendFrame(pcm); };
    // The end is its own entry of the session, never recognised from audio bytes.
    hooks.sendEnd = [this] {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->sendTextMessage(QString::fromLatin1(TelecomFrames::endFrame()));
            QLOG_DEBUG() << m_variant.name + QStringLiteral("::--end--");
        }
    };
    m_session = new AsrSocketSession(this, m_socket, hooks, this);
    // One connection per init; audio waits for the service (or, for the new service, for the
    // start frame sent on connected).
    m_session->setSessionAgeLimit(0);
    m_session->setOpensOnAudio(false);
    m_session->setHoldsUntilReady(true);
    connect(m_socket, &QWebSocket::connected, this, &TelecomEngine::OnConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &TelecomEngine::OnUnConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &TelecomEngine::OnTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &TelecomEngine::OnError);
}

TelecomEngine::~TelecomEngine()
{
    delete m_session;
    m_session = nullptr;
    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
}

void TelecomEngine::init()
{
    m_session->open();
}

void TelecomEngine::start()
{
    clean();
}

void TelecomEngine::stop()
{
    m_session->finish();
    QLOG_DEBUG() << m_variant.name + QStringLiteral("::stop()");
}

void TelecomEngine::clean()
{
    m_interimText.clear();
    m_session->clear();
}

void TelecomEngine::writeAudio(const QByteArray &pcm)
{
    m_session->writeAudio(pcm);
}

QString TelecomEngine::displayName()
{
    return QStringLiteral("电信TelecomEngine,") + m_appId;
}

bool TelecomEngine::serverReady() const
{
    return m_session->isReady() && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString TelecomEngine::appSign(const QString &appKey, const QString &appSecret, const QString &traceId,
                               const QString &timestamp)
{
    const QString text = QStringLiteral("%1-%2-%3-%4").arg(appKey, appSecret, traceId, timestamp);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString TelecomEngine::buildRequestUrl()
{
    const QString traceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString timestamp = QString::number(m_unixSeconds());
    return m_url + QStringLiteral("?apiKey=%1").arg(m_appKey) + QStringLiteral("&appSign=") +
           appSign(m_appKey, m_appSecret, traceId, timestamp) + QStringLiteral("&traceId=") + traceId +
           QStringLiteral("&timestamp=") + timestamp;
}

void TelecomEngine::connectIdentifyServer()
{
    QMutexLocker lock(&m_connectMutex);
    setModuleAction(ToStart);
    const QUrl url(serviceUrl(buildRequestUrl()));
    QLOG_DEBUG() << "识别服务正在打开连接:" << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    m_socket->open(url);
}

void TelecomEngine::initAsrParams()
{
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state == QAbstractSocket::UnconnectedState)
        m_session->open();
    QLOG_DEBUG() << m_variant.name + QStringLiteral(": state ") << socketStateName(state);
    if (state != QAbstractSocket::ConnectedState)
        return;
    const QByteArray frame = TelecomFrames::startFrame(m_variant.inverseTextNormalization, randomId(32));
    m_socket->sendTextMessage(QString::fromUtf8(frame));
    QLOG_DEBUG() << m_variant.name + QStringLiteral("::initAsrParams:") << frame;
}

void TelecomEngine::sendFrame(const QByteArray &pcm)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->sendTextMessage(QString::fromLatin1(TelecomFrames::audioFrame(pcm)));
}

void TelecomEngine::OnConnected()
{
    QLOG_DEBUG() << "connected";
    m_interimText.clear();
    m_refusalReported = false;
    m_endAnswered = false;
    if (m_variant.startsOnConnect) {
        // The start frame precedes every chunk: the session holds audio until markReady.
        initAsrParams();
        m_session->markReady();
    }
}

void TelecomEngine::OnUnConnected()
{
    QLOG_DEBUG() << "disconnected";
}

void TelecomEngine::OnError(QAbstractSocket::SocketError error)
{
    // A failed TLS handshake is reported like any other error; no fallback to "ws".
    const QString message = socketErrorText(m_socket, error);
    if (error == QAbstractSocket::RemoteHostClosedError) {
        if (m_variant.startsOnConnect)
            QLOG_DEBUG() << message;
        else
            QLOG_TRACE() << message;
    } else {
        QLOG_FATAL() << message;
    }
    logErrorDetails(message, error);
    emit this->error(errorSource(), message);
}

void TelecomEngine::OnTextMessageReceived(QString msg)
{
    TelecomFrames::Message m;
    if (!TelecomFrames::parseMessage(msg.toUtf8(), &m)) {
        QLOG_DEBUG() << "not object, size" << msg.size();
        return;
    }
    handleMessage(m);
}

void TelecomEngine::handleMessage(const TelecomFrames::Message &m)
{
    QLOG_DEBUG() << m_variant.name + QStringLiteral(" code_val:") << m.code;
    if (m_codeMessages.contains(m.code))
        QLOG_DEBUG() << m_variant.name + QStringLiteral(" code: ") << m.code
                     << "  ,code_val: " << m_codeMessages.value(m.code);
    if (m.code == 200) {
        QLOG_DEBUG() << m_variant.name + QStringLiteral(" connect server ok.");
        initAsrParams();
        return;
    }
    if (m.code == 10000 && !m.hasData) {
        if (!m_session->isReady()) {
            QLOG_DEBUG() << m_variant.name +
                                QStringLiteral(" asr 服务器已准备好识别服务,等待接收客户端的pcm语音数据");
            m_session->markReady();
        }
        return;
    }
    if (m.code == 10000) {
        if (!m_session->isReady() || m.resStatus == 4)
            return;
        deliver(m.text, m.resStatus == 3);
        return;
    }
    if (m_variant.refusals.contains(m.code))
        reportRefusal(m.code);
}

void TelecomEngine::reportRefusal(int code)
{
    const QString text = m_codeMessages.value(code);
    QLOG_WARN() << "识别出错： code" << code << text;
    if (m_refusalReported)
        return;
    m_refusalReported = true;
    emit this->error(errorSource(), QStringLiteral("%1: %2").arg(code).arg(text));
}

void TelecomEngine::deliver(const QString &text, bool final)
{
    if (m_endAnswered) {
        QLOG_DEBUG() << m_variant.name + QStringLiteral(": a result after the last one of the session dropped");
        return;
    }
    // The final answering the end frame is the session's last result: it closes.
    const bool last = final && moduleAction() == ToStop;
    if (last)
        m_endAnswered = true;
    AsrResult r;
    if (final) {
        r.finishText = text;
        r.isCorrectFinish = true;
        r.isFinish = 1;
    } else {
        m_interimText = text;
        r.text = text;
        r.isFinish = 0;
    }
    // Sizes only: the dictation stays out of the log.
    QLOG_DEBUG() << m_variant.name + QStringLiteral(" Parsed Result: final") << final << "text size"
                 << text.size();
    emit handleResult(r);
    r.content = getContent();
    if (callback())
        callback()->onAsrResult(this, r);
    if (last)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}
