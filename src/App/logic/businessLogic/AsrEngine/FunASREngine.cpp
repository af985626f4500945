#include "logic/businessLogic/AsrEngine/FunASREngine.h"

#include "QsLog.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "orm/http/HttpRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

namespace {
QString funAsrCompact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

FunASREngine::FunASREngine(const QString &url, const QString &appId, const QString &appKey, QObject *parent)
    : IAsrEngine(url, appId, appKey, QString(), Engines::FUN_ASR, parent)
{
    QLOG_TRACE() << "run FunASREngine in thread: " << QThread::currentThreadId();
    m_socket = createWebSocket(url);
    // Before the session's own slot: the start frame precedes the backlog it sends on connected.
    connect(m_socket, &QWebSocket::connected, this, &FunASREngine::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &FunASREngine::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &FunASREngine::OnTextMessageReceived);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &FunASREngine::onBinaryMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &FunASREngine::onError);
    AsrSocketSession::Hooks hooks;
    hooks.open = [this] { connectToServer(); };
    hooks.sendAudio = [this](const QByteArray &pcm) { m_socket->sendBinaryMessage(pcm); };
    hooks.sendEnd = [this] { endAsrParams(); };
    m_session = new AsrSocketSession(this, m_socket, hooks, this);
    m_session->setSessionAgeLimit(reconnectInterval());
}

FunASREngine::~FunASREngine()
{
    delete m_session;
    m_session = nullptr;
    m_socket->disconnect(this);
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    m_socket->abort();
    delete m_socket;
}

QString FunASREngine::serverUrlOf(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const bool tls = parsed.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
    QString host = parsed.host(QUrl::FullyDecoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString text = (tls ? QStringLiteral("wss://") : QStringLiteral("ws://")) + host;
    if (parsed.port() >= 0)
        text += QLatin1Char(':') + QString::number(parsed.port());
    return text;
}

QJsonObject FunASREngine::startFrame()
{
    return QJsonObject{{QStringLiteral("chunk_size"), QJsonArray{5, 10, 5}},
                       {QStringLiteral("chunk_interval"), 10},
                       {QStringLiteral("wav_name"), QStringLiteral("wav_default_id")},
                       {QStringLiteral("wav_format"), QStringLiteral("pcm")},
                       {QStringLiteral("audio_fs"), 16000},
                       {QStringLiteral("mode"), QStringLiteral("2pass")},
                       {QStringLiteral("itn"), true},
                       {QStringLiteral("is_speaking"), true}};
}

QJsonObject FunASREngine::endFrame()
{
    return QJsonObject{{QStringLiteral("is_speaking"), false}};
}

void FunASREngine::init()
{
    m_serverUrl = serverUrlOf(m_url);
    QLOG_DEBUG() << "初始化FunASR客户端，服务器地址: " << HttpRedaction::url(m_serverUrl);
    m_session->open();
}

void FunASREngine::start()
{
    clean();
}

void FunASREngine::stop()
{
    // Behind the chunks still waiting, and kept while the connection opens.
    m_session->finish();
}

void FunASREngine::clean()
{
    m_receiveCount = 0;
    m_onlineText.clear();
    m_interimText.clear();
    m_sentenceOnline.clear();
    m_finishedText.clear();
    m_session->clear();
}

void FunASREngine::writeAudio(const QByteArray &pcm)
{
    m_session->writeAudio(pcm);
}

QString FunASREngine::getContent()
{
    return m_finishedText + m_sentenceOnline;
}

QString FunASREngine::displayName()
{
    return QStringLiteral("FunASR,") + m_appId;
}

void FunASREngine::connectToServer()
{
    QMutexLocker lock(&m_connectMutex);
    if (m_serverUrl.isEmpty())
        m_serverUrl = serverUrlOf(m_url);
    setModuleAction(ToStart);
    QLOG_DEBUG() << "正在连接服务器: " << HttpRedaction::url(m_serverUrl);
    QLOG_DEBUG() << "识别服务正在打开连接:" << HttpRedaction::url(m_serverUrl);
    m_socket->open(QUrl(m_serverUrl));
}

void FunASREngine::initAsrParams()
{
    const QAbstractSocket::SocketState state = m_socket->state();
    QLOG_DEBUG() << "FunASREngine: state " << socketStateName(state);
    if (state != QAbstractSocket::ConnectedState)
        return;
    const QString frame = funAsrCompact(startFrame());
    m_socket->sendTextMessage(frame);
    QLOG_DEBUG() << "FunASREngine::initAsrParams:" << HttpRedaction::body(frame);
}

void FunASREngine::endAsrParams()
{
    const QString frame = funAsrCompact(endFrame());
    m_socket->sendTextMessage(frame);
    QLOG_DEBUG() << "endAsrParams :" << HttpRedaction::body(frame);
}

void FunASREngine::onConnected()
{
    QLOG_DEBUG() << "connected";
    initAsrParams();
}

void FunASREngine::onDisconnected()
{
    QLOG_DEBUG() << "disconnected";
}

void FunASREngine::onBinaryMessageReceived(QByteArray message)
{
    QLOG_DEBUG() << "收到二进制消息，长度: " << message.size();
}

void FunASREngine::onError(QAbstractSocket::SocketError error)
{
    // A failed TLS handshake is reported like any other error; no fallback to "ws".
    const QString message = socketErrorText(m_socket, error);
    // A refused address fails at every chunk: only the first failure of a run is logged.
    if (m_session->logsError())
        QLOG_FATAL() << message;
    emit this->error(QStringLiteral("FunASR识别服务"), message);
}

FunASREngine::Message FunASREngine::parseMessage(const QByteArray &message)
{
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    Message m;
    m.isFinal = object.value(QLatin1String("is_final")).toBool(false);
    if (object.contains(QLatin1String("stamp_sents"))) {
        const QJsonValue sentences = object.value(QLatin1String("stamp_sents"));
        if (sentences.isArray()) {
            for (const QJsonValue &value : sentences.toArray()) {
                const QJsonObject sentence = value.toObject();
                if (!sentence.contains(QLatin1String("text_seg")))
                    continue;
                QString segment = sentence.value(QLatin1String("text_seg")).toString().simplified();
                segment.remove(QLatin1Char(' '));
                m.text += segment + sentence.value(QLatin1String("punc")).toString();
            }
            m.isFinal = true;
        }
    } else {
        m.text = object.value(QLatin1String("text")).toString();
    }
    return m;
}

void FunASREngine::OnTextMessageReceived(QString msg)
{
    ++m_receiveCount;
    // Sizes only: the message holds the recognised text.
    QLOG_DEBUG() << "线程: " << QThread::currentThreadId() << ", 总接收次数=" << m_receiveCount
                 << ", 收到消息长度 = " << msg.size();
    const Message m = parseMessage(msg.toUtf8());
    AsrResult r;
    r.isCorrectFinish = m.isFinal;
    r.isFinish = m.isFinal ? 1 : 0;
    if (m.isFinal) {
        r.finishText = m.text;
        m_finishedText += m.text;
        m_sentenceOnline.clear();
    } else {
        m_interimText = m.text;
        m_onlineText += m.text;
        m_sentenceOnline += m.text;
        r.text = m.text;
    }
    emit handleResult(r);
    if (callback())
        callback()->onAsrResult(this, r);
    // After the end frame the offline result closes the session; the server need not.
    if (m.isFinal && moduleAction() == ToStop && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}
