#include "logic/businessLogic/AsrEngine/AIUIV2Engine.h"

#include "QsLog.h"
#include "config/EngineDefaults.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "util/XFRequestSigner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

AIUIV2Engine::AIUIV2Engine(const QString &url, const QString &appId, const QString &appKey,
                           const QString &appSecret, QObject *parent)
    : IAsrEngine(url, appId, appKey, appSecret, Engines::AIUI_V2, parent),
      m_deviceSerial(EngineDefaults().value(QStringLiteral("AiuiV2Sn"))),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    QLOG_TRACE() << "run AIUIV2Engine in thread: " << QThread::currentThreadId();
    m_socket = createWebSocket(url);
    AsrSocketSession::Hooks hooks;
    hooks.open = [this] { connectIdentifyServer(); };
    hooks.sendAudio = [this](const QByteArray &pcm) { sendFrame(pcm, 1); };
    hooks.sendEnd = [this] { sendFrame(QByteArray(), 2); };
    m_session = new AsrSocketSession(this, m_socket, hooks, this);
    // One connection per init: no age limit, no reopening on audio.
    m_session->setSessionAgeLimit(0);
    m_session->setOpensOnAudio(false);
    connect(m_socket, &QWebSocket::connected, this, &AIUIV2Engine::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &AIUIV2Engine::onUnConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &AIUIV2Engine::OnTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &AIUIV2Engine::onError);
}

AIUIV2Engine::~AIUIV2Engine()
{
    delete m_session;
    m_session = nullptr;
    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
}

QString AIUIV2Engine::hmacSha256Base64(const QByteArray &key, const QByteArray &message)
{
    return XFRequestSigner::hmacSha256Base64(key, message);
}

void AIUIV2Engine::init()
{
    m_session->open();
}

void AIUIV2Engine::start()
{
    clean();
}

void AIUIV2Engine::stop()
{
    // Behind the chunks still waiting, and kept while the connection opens.
    m_session->finish();
    QLOG_DEBUG() << "AIUIV2Engine::stop()";
}

void AIUIV2Engine::clean()
{
    m_everyText.clear();
    m_sentenceText.clear();
    m_allText.clear();
    // The session drops its backlog on its own thread, in order with the producer's chunks.
    m_session->clear();
}

void AIUIV2Engine::writeAudio(const QByteArray &pcm)
{
    m_session->writeAudio(pcm);
}

QString AIUIV2Engine::displayName()
{
    return QStringLiteral("电信AIUIV2Engine,") + m_appId;
}

QString AIUIV2Engine::buildAuthUrl()
{
    return XFRequestSigner::signedUrl(m_url, m_appKey, m_appSecret, m_now(),
                                      XFRequestSigner::HostDateAuthorization);
}

QJsonObject AIUIV2Engine::buildFrame(const QByteArray &pcm, int status) const
{
    const QJsonObject header{{QStringLiteral("sn"), m_deviceSerial},
                             {QStringLiteral("appid"), m_appId},
                             {QStringLiteral("stmid"), QStringLiteral("audio-1")},
                             {QStringLiteral("status"), status},
                             {QStringLiteral("scene"), QStringLiteral("main")}};
    const QJsonObject nlp{
        {QStringLiteral("nlp"), QJsonObject{{QStringLiteral("compress"), QStringLiteral("raw")},
                                            {QStringLiteral("format"), QStringLiteral("json")},
                                            {QStringLiteral("encoding"), QStringLiteral("utf8")}}},
        {QStringLiteral("sub_scene"), QStringLiteral("cbm_v45")},
        {QStringLiteral("new_session"), true}};
    const QJsonObject audio{{QStringLiteral("encoding"), QStringLiteral("raw")},
                            {QStringLiteral("sample_rate"), 16000},
                            {QStringLiteral("channels"), 1},
                            {QStringLiteral("bit_depth"), 16},
                            {QStringLiteral("frame_size"), pcm.size()},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("audio"), QString::fromLatin1(pcm.toBase64())}};
    return QJsonObject{{QStringLiteral("header"), header},
                       {QStringLiteral("parameter"), QJsonObject{{QStringLiteral("nlp"), nlp}}},
                       {QStringLiteral("payload"), QJsonObject{{QStringLiteral("audio"), audio}}}};
}

void AIUIV2Engine::sendFrame(const QByteArray &pcm, int kind)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    int status = 1;
    if (kind == 2) {
        status = 2;
        m_firstFrameSent = false;
    } else if (!m_firstFrameSent) {
        status = 0;
        m_firstFrameSent = true;
    }
    m_socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(buildFrame(pcm, status)).toJson(QJsonDocument::Compact)));
}

void AIUIV2Engine::connectIdentifyServer()
{
    QMutexLocker lock(&m_connectMutex);
    setModuleAction(ToStart);
    const QString url = serviceUrl(buildAuthUrl());
    // A new connection is a new stream: its first frame carries status 0.
    m_firstFrameSent = false;
    QLOG_DEBUG() << "识别服务正在打开连接:" << XFRequestSigner::urlForLog(url);
    m_socket->open(QUrl(url));
}

void AIUIV2Engine::onConnected()
{
    QLOG_DEBUG() << "connected";
    // The run's texts go on over a new connection: they start over with the run (clean).
}

void AIUIV2Engine::onUnConnected()
{
    QLOG_DEBUG() << "disconnected";
}

void AIUIV2Engine::onError(QAbstractSocket::SocketError error)
{
    // A failed TLS handshake is reported like any other error; no fallback to "ws".
    const QString message = socketErrorText(m_socket, error);
    QLOG_ERROR() << "AIUIV2Engine连接错误: " << message;
    QLOG_ERROR() << "错误代码: " << error;
    QLOG_ERROR() << "服务器URL: " << XFRequestSigner::urlForLog(m_url);
    QLOG_ERROR() << "当前状态: " << socketStateName(m_socket->state());
    QLOG_ERROR() << "当前动作: " << moduleActionName(moduleAction());
    if (!m_socket->errorString().isEmpty())
        QLOG_ERROR() << "WebSocket错误详情: " << socketErrorDetail(m_socket);
    if (error == QAbstractSocket::RemoteHostClosedError)
        QLOG_DEBUG() << message;
    else
        QLOG_FATAL() << message;
    emit this->error(QStringLiteral("AIUIV2Engine识别服务"), message);
}

AIUIV2Engine::Frame AIUIV2Engine::parseFrame(const QByteArray &message)
{
    Frame f;
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return f;
    const QJsonObject object = document.object();
    const QJsonObject header = object.value(QLatin1String("header")).toObject();
    f.code = header.value(QLatin1String("code")).toInt(0);
    if (f.code != 0 && f.code != 10000) {
        f.outcome = Frame::Refused;
        return f;
    }
    f.outcome = Frame::Accepted;
    f.sid = header.value(QLatin1String("sid")).toString();
    f.headerStatus = header.value(QLatin1String("status")).toInt(0);
    const QJsonObject payload = object.value(QLatin1String("payload")).toObject();
    if (payload.contains(QLatin1String("iat"))) {
        f.hasIat = true;
        const QJsonObject iat = payload.value(QLatin1String("iat")).toObject();
        const QJsonDocument inner = QJsonDocument::fromJson(
            QByteArray::fromBase64(iat.value(QLatin1String("text")).toString().toLatin1()));
        if (inner.isObject()) {
            f.iatIsObject = true;
            f.iatSeq = iat.value(QLatin1String("seq")).toInt(0);
            f.iatStatus = iat.value(QLatin1String("status")).toInt(0);
            const QJsonArray ws =
                inner.object().value(QLatin1String("text")).toObject().value(QLatin1String("ws")).toArray();
            for (const QJsonValue &entry : ws) {
                const QJsonArray cw = entry.toObject().value(QLatin1String("cw")).toArray();
                if (!cw.isEmpty())
                    f.text += cw.first().toObject().value(QLatin1String("w")).toString();
            }
        }
    }
    for (const char *part : {"cbm_tidy", "cbm_intent_domain", "cbm_semantic", "nlp"}) {
        if (payload.contains(QLatin1String(part)))
            f.semantic << QString::fromLatin1(part);
    }
    if (payload.contains(QLatin1String("tts")))
        f.ttsBytes = QByteArray::fromBase64(payload.value(QLatin1String("tts"))
                                                .toObject()
                                                .value(QLatin1String("audio"))
                                                .toString()
                                                .toLatin1())
                         .size();
    return f;
}

void AIUIV2Engine::OnTextMessageReceived(QString msg)
{
    const Frame f = parseFrame(msg.toUtf8());
    if (f.outcome == Frame::NotObject) {
        QLOG_DEBUG() << "不是有效的JSON对象";
        return;
    }
    if (f.outcome == Frame::Refused) {
        QLOG_WARN() << "识别出错： 请求错误：" << f.code << "message size" << msg.size();
        return;
    }
    if (f.hasIat && !f.iatIsObject) {
        QLOG_DEBUG() << "非JSON对象，按普通文本处理, size" << msg.size();
    } else if (f.hasIat) {
        QLOG_DEBUG() << "头部，sid：" << f.sid << "，status：" << f.headerStatus;
        QLOG_DEBUG() << "识别结果，seq：" << f.iatSeq << "，status：" << f.iatStatus;
        QLOG_DEBUG() << "提取的文本长度: " << f.text.size();
        AsrResult r;
        r.isCorrectFinish = f.iatStatus == 2;
        r.isFinish = f.iatStatus == 2 ? 1 : 0;
        if (f.iatStatus != 2) {
            m_sentenceText += m_everyText;
            m_everyText = f.text;
            r.text = m_everyText;
        } else {
            r.finishText = m_everyText;
            // The sentence's last piece belongs to the session's text too.
            m_allText += m_sentenceText + m_everyText;
            m_sentenceText.clear();
            m_everyText.clear();
        }
        QLOG_DEBUG() << "AIUIV2Engine Parsed Result: text size" << r.text.size() << "finishText size"
                     << r.finishText.size() << "isCorrectFinish" << r.isCorrectFinish << "isFinish"
                     << r.isFinish;
        emit handleResult(r);
        r.content = getContent();
        if (callback())
            callback()->onAsrResult(this, r);
    }
    // Semantic parts are only logged, by size.
    for (const QString &part : f.semantic)
        QLOG_DEBUG() << "语义部分：" << part;
    if (f.ttsBytes >= 0)
        QLOG_DEBUG() << "tts结果: " << f.ttsBytes << " 字节";
    if (f.headerStatus == 2) {
        QLOG_DEBUG() << "接收到最后一帧结果，关闭连接";
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
}
