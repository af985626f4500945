#include "logic/businessLogic/AsrEngine/XFNationalEngine.h"

#include "QsLog.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "util/XFRequestSigner.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

XFNationalEngine::XFNationalEngine(const QString &url, const QString &appId, const QString &appKey,
                                   const QString &appSecret, QObject *parent)
    : IAsrEngine(url, appId, appKey, appSecret, Engines::XFNATIONAL_ASR, parent),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    QLOG_TRACE() << "run XFNationalEngine in thread: " << QThread::currentThreadId();
    m_socket = createWebSocket(url);
    AsrSocketSession::Hooks hooks;
    hooks.open = [this] { connectIdentifyServer(); };
    hooks.sendAudio = [this](const QByteArray &pcm) { sendFrame(pcm, false); };
    hooks.sendEnd = [this] { sendFrame(QByteArray(), true); };
    m_session = new AsrSocketSession(this, m_socket, hooks, this);
    m_session->setSessionAgeLimit(reconnectInterval());
    connect(m_socket, &QWebSocket::connected, this, &XFNationalEngine::OnConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &XFNationalEngine::OnUnConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &XFNationalEngine::OnTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &XFNationalEngine::OnError);
}

XFNationalEngine::~XFNationalEngine()
{
    delete m_session;
    m_session = nullptr;
    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
}

QString XFNationalEngine::hmacSha256Base64(const QByteArray &key, const QByteArray &message)
{
    return XFRequestSigner::hmacSha256Base64(key, message);
}

void XFNationalEngine::init()
{
    m_session->open();
}

void XFNationalEngine::start()
{
    clean();
}

void XFNationalEngine::stop()
{
    // Behind the chunks still waiting, and kept while the connection opens.
    m_session->finish();
    QLOG_DEBUG() << "XFNationalEngine::stop() -> ";
}

void XFNationalEngine::clean()
{
    m_result.clear();
    m_session->clear();
}

void XFNationalEngine::writeAudio(const QByteArray &pcm)
{
    m_session->writeAudio(pcm);
}

QString XFNationalEngine::displayName()
{
    return QStringLiteral("电信XFNationalEngine,") + m_appId;
}

QString XFNationalEngine::buildAuthUrl()
{
    const QString url = XFRequestSigner::signedUrl(m_url, m_appKey, m_appSecret, m_now(),
                                                   XFRequestSigner::HostDateAuthorization);
    QLOG_DEBUG() << "XFNationalEngine requestUrl : " << XFRequestSigner::urlForLog(url);
    return url;
}

void XFNationalEngine::initParams()
{
    QString language;
    QString accent;
    QString extra;
    bool ptt = true;
    DeviceContext *device = context();
    if (device && device->setting) {
        QMutexLocker lock(&device->setting->lock());
        language = device->setting->asrLanguage();
        accent = device->setting->asrAccent();
        extra = device->setting->asrLanguageExtra();
        ptt = device->setting->asr_enablePtt;
    }
    QJsonObject business{{QStringLiteral("language"), language},
                         {QStringLiteral("domain"), QStringLiteral("iat")},
                         {QStringLiteral("accent"), accent.isEmpty() ? QStringLiteral("mandarin") : accent},
                         {QStringLiteral("ptt"), ptt ? 1 : 0},
                         {QStringLiteral("dwa"), wpgsEnabled() ? QStringLiteral("wpgs") : QString()}};
    if (!extra.isEmpty())
        business.insert(QStringLiteral("rlang"), extra);
    m_params = QJsonObject{{QStringLiteral("common"), QJsonObject{{QStringLiteral("app_id"), m_appId}}},
                           {QStringLiteral("business"), business},
                           {QStringLiteral("data"),
                            QJsonObject{{QStringLiteral("status"), 1},
                                        {QStringLiteral("format"), QStringLiteral("audio/L16;rate=16000")},
                                        {QStringLiteral("encoding"), QStringLiteral("raw")}}}};
    QLOG_DEBUG() << "XFNationalEngine Params are :" << QJsonDocument(m_params).toJson(QJsonDocument::Compact);
}

void XFNationalEngine::sendFrame(const QByteArray &chunk, bool last)
{
    QJsonObject data = m_params.value(QLatin1String("data")).toObject();
    if (last) {
        data.insert(QStringLiteral("status"), 2);
        m_firstFrameSent = false;
    } else if (m_firstFrameSent) {
        data.insert(QStringLiteral("status"), 1);
    } else {
        data.insert(QStringLiteral("status"), 0);
        m_firstFrameSent = true;
    }
    data.insert(QStringLiteral("audio"), QString::fromLatin1(chunk.toBase64()));
    m_params.insert(QStringLiteral("data"), data);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(m_params).toJson(QJsonDocument::Compact)));
}

void XFNationalEngine::connectIdentifyServer()
{
    QMutexLocker lock(&m_connectMutex);
    setModuleAction(ToStart);
    const QString url = serviceUrl(buildAuthUrl());
    initParams();
    // A new connection is a new service session: its first frame carries status 0.
    m_firstFrameSent = false;
    QLOG_DEBUG() << "识别服务正在打开连接:" << XFRequestSigner::urlForLog(url);
    m_socket->open(QUrl(url));
}

void XFNationalEngine::OnConnected()
{
    QLOG_DEBUG() << "connected";
    m_connectedAt = QDateTime::currentDateTime();
    // The run's texts go on over a new connection: they start over with the run (clean).
}

void XFNationalEngine::OnUnConnected()
{
    QLOG_DEBUG() << "disconnected";
}

void XFNationalEngine::OnError(QAbstractSocket::SocketError error)
{
    // A failed TLS handshake is reported like any other error; no fallback to "ws".
    const QString message = socketErrorText(m_socket, error);
    // A refused address fails at every chunk: only the first failure of a run is logged.
    const bool logged = m_session->logsError();
    if (error == QAbstractSocket::RemoteHostClosedError)
        QLOG_TRACE() << message;
    else if (logged)
        QLOG_FATAL() << message;
    emit this->error(QStringLiteral("XFNationalEngine识别服务"), message);
}

void XFNationalEngine::OnTextMessageReceived(QString msg)
{
    XFResultAssembler::Message m;
    const XFResultAssembler::Outcome outcome = XFResultAssembler::parse(msg.toUtf8(), &m);
    if (outcome == XFResultAssembler::NotObject) {
        QLOG_DEBUG() << "Not object, size" << msg.size();
        return;
    }
    if (outcome == XFResultAssembler::ServiceError) {
        QLOG_WARN() << "识别出错： response: code" << m.code;
        return;
    }
    const AsrResult r = m_result.assemble(m, wpgsEnabled());
    QLOG_DEBUG() << "[Asr] Calcuted Result: text size" << r.text.size() << "finishText size"
                 << r.finishText.size() << "isCorrectFinish" << r.isCorrectFinish << "isFinish" << r.isFinish;
    emit handleResult(r);
    if (callback())
        callback()->onAsrResult(this, r);
    // The last result is reported before the connection's close (its frame, the socket's end and
    // the disconnect handlers) is paid for.
    if (m.ls)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}
