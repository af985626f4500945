#include "logic/businessLogic/AsrEngine/XFEngine.h"

#include "QsLog.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "util/XFRequestSigner.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QUrl>
#include <QWebSocket>

namespace {
const QString errorSource = QStringLiteral("TransferEngine(中转服务)");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

XFEngine::XFEngine(const QString &url, const QString &appId, const QString &appKey, const QString &appSecret,
                   QObject *parent)
    : IAsrEngine(url, appId, appKey, appSecret, Engines::XF_ASR, parent)
{
    m_socket = createWebSocket(url);
    AsrSocketSession::Hooks hooks;
    hooks.open = [this] { connectIdentifyServer(); };
    hooks.sendAudio = [this](const QByteArray &pcm) { sendFrame(pcm, 1); };
    hooks.sendEnd = [this] { sendFrame(QByteArray(), 2); };
    m_session = new AsrSocketSession(this, m_socket, hooks, this);
    m_session->setSessionAgeLimit(reconnectInterval());
    connect(m_socket, &QWebSocket::connected, this, &XFEngine::OnConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &XFEngine::OnUnConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &XFEngine::OnTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &XFEngine::OnError);
}

XFEngine::~XFEngine()
{
    if (m_refusedOpens > 1)
        QLOG_WARN() << "XFEngine: the service URL was refused" << m_refusedOpens << "times";
    delete m_session;
    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
}

void XFEngine::init()
{
    m_session->open();
}

void XFEngine::start()
{
    clean();
    m_session->open();
}

void XFEngine::stop()
{
    // The end frame follows the audio written before it.
    m_session->finish();
    qDebug() << "XFEngine::stop()";
}

void XFEngine::clean()
{
    QLOG_DEBUG() << "XFEngine::clean()";
    m_result.clear();
    m_session->clear();
}

void XFEngine::writeAudio(const QByteArray &pcm)
{
    m_session->writeAudio(pcm);
}

QString XFEngine::getContent()
{
    return m_result.content();
}

QString XFEngine::displayName()
{
    return QStringLiteral("讯飞云平台") + m_appId;
}

void XFEngine::setContext(DeviceContext *context)
{
    setContextWithProductProxy(context, m_socket);
}

void XFEngine::setProxy(const QString &proxy)
{
    IAsrEngine::setProxy(proxy);
    if (proxy.isEmpty())
        return;
    const QNetworkProxy applied = proxyFromText(proxy);
    QLOG_DEBUG() << "websocket proxy host:" << applied.hostName() << ", port:" << applied.port();
}

QString XFEngine::buildAuthUrl(const QDateTime &time) const
{
    return XFRequestSigner::signedUrl(m_url, m_appKey, m_appSecret, time,
                                      XFRequestSigner::AuthorizationHostDate);
}

QString XFEngine::buildAuthUrl() const
{
    return buildAuthUrl(QDateTime::currentDateTimeUtc());
}

void XFEngine::initParams()
{
    QString language;
    QString accent;
    QString extra;
    bool ptt = true; // the settings' default
    DeviceContext *device = context();
    if (device && device->setting) {
        QMutexLocker lock(&device->setting->lock());
        language = device->setting->asrLanguage();
        accent = device->setting->asrAccent();
        extra = device->setting->asrLanguageExtra();
        ptt = device->setting->asr_enablePtt;
    }
    QJsonObject business{{QStringLiteral("language"), language},
                         {QStringLiteral("vad_eos"), 20000},
                         {QStringLiteral("accent"), accent.isEmpty() ? QStringLiteral("mandarin") : accent},
                         {QStringLiteral("ptt"), ptt ? 1 : 0},
                         {QStringLiteral("dwa"), wpgsEnabled() ? QStringLiteral("wpgs") : QString()},
                         {QStringLiteral("domain"), QStringLiteral("iat")}};
    if (!extra.isEmpty())
        business.insert(QStringLiteral("rlang"), extra);
    m_params = QJsonObject{{QStringLiteral("common"), QJsonObject{{QStringLiteral("app_id"), m_appId}}},
                           {QStringLiteral("business"), business},
                           {QStringLiteral("data"),
                            QJsonObject{{QStringLiteral("status"), 0},
                                        {QStringLiteral("format"), QStringLiteral("audio/L16;rate=16000")},
                                        {QStringLiteral("encoding"), QStringLiteral("raw")},
                                        {QStringLiteral("audio"), QString()}}}};
    QLOG_DEBUG() << "XFEngine Params are :" << compact(m_params);
}

void XFEngine::connectIdentifyServer()
{
    QMutexLocker lock(&m_connectMutex);
    setModuleAction(ToStart);
    const QUrl target(serviceUrl(buildAuthUrl()), QUrl::StrictMode);
    if (m_url.isEmpty() || !target.isValid() || target.host().isEmpty()) {
        // Every chunk tries again: the address is reported once, the attempts counted.
        if (m_refusedOpens++ == 0)
            QLOG_FATAL() << "打开连接失败: connectIdentifyServer:"
                         << "no valid service URL" << XFRequestSigner::urlForLog(m_url);
        setModuleAction(NoAction);
        return;
    }
    initParams();
    // Each connection begins its service session with a status-0 frame.
    m_firstFrameSent = false;
    m_socket->open(target);
    QLOG_DEBUG() << "识别服务正在打开连接:" << XFRequestSigner::urlForLog(target.toString());
}

void XFEngine::sendFrame(const QByteArray &pcm, int kind)
{
    QJsonObject data = m_params.value(QStringLiteral("data")).toObject();
    if (kind == 2) {
        data.insert(QStringLiteral("status"), 2);
        m_firstFrameSent = false;
    } else {
        data.insert(QStringLiteral("status"), m_firstFrameSent ? 1 : 0);
        m_firstFrameSent = true;
    }
    data.insert(QStringLiteral("audio"), QString::fromLatin1(pcm.toBase64()));
    m_params.insert(QStringLiteral("data"), data);
    m_socket->sendTextMessage(QString::fromUtf8(compact(m_params)));
}

void XFEngine::OnConnected()
{
    QLOG_DEBUG() << "connected";
    setModuleAction(NoAction);
    m_connectedAt = QDateTime::currentDateTime();
    emit connected();
}

void XFEngine::OnUnConnected()
{
    QLOG_DEBUG() << "disconnected";
    setModuleAction(NoAction);
    // A service that ended the session itself (silence, an error) got no end frame from us.
    m_firstFrameSent = false;
    emit disconnected();
}

void XFEngine::OnError(QAbstractSocket::SocketError error)
{
    const QString message = socketErrorText(m_socket, error, m_socket->errorString());
    // A refused address fails at every chunk: only the first failure of a run is logged.
    const bool logged = m_session->logsError();
    if (error == QAbstractSocket::RemoteHostClosedError)
        QLOG_TRACE() << message;
    else if (logged)
        QLOG_FATAL() << message;
    emit this->error(errorSource, message);
}

void XFEngine::OnTextMessageReceived(QString msg)
{
    const QByteArray bytes = msg.toUtf8();
    XFResultAssembler::Message message;
    const XFResultAssembler::Outcome outcome = XFResultAssembler::parse(bytes, &message);
    // The service's messages hold what the user said: sizes and codes are logged, never texts.
    if (outcome == XFResultAssembler::NotObject) {
        QLOG_DEBUG() << "Not object:" << bytes.size() << "bytes";
        return;
    }
    if (outcome == XFResultAssembler::ServiceError) {
        QLOG_WARN() << "识别出错： response:"
                    << "code" << message.code << "," << bytes.size() << "bytes";
        return;
    }
    QLOG_DEBUG() << "[Asr] XFEngine get msg:" << bytes.size()
                 << "bytes, resultText:" << message.resultText.size()
                 << "characters, everyText:" << m_result.everyText.size() << "characters, pgs:" << message.pgs
                 << ", ls:" << message.ls;
    const AsrResult result = m_result.assemble(message, wpgsEnabled());
    QLOG_DEBUG() << "[Asr] Calcuted Result: text" << result.text.size() << "characters, finishText"
                 << result.finishText.size() << "characters, isCorrectFinish" << result.isCorrectFinish
                 << ", isFinish" << result.isFinish << ", everyText" << m_result.everyText.size()
                 << "characters";
    if (message.ls)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    emit handleResult(result);
    if (IAsrCallback *receiver = callback())
        receiver->onAsrResult(this, result);
}
