#include "logic/businessLogic/AsrEngine/AIUIEngine.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "qui/Toast.h"
#include "util/XFRequestSigner.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QWebSocket>

namespace {
const QByteArray aiuiEndMarker("--end--");
const QString aiuiConnectedText = QStringLiteral("AIUI引擎已连接");
const QString aiuiDisconnectedText = QStringLiteral("AIUI引擎已断开连接");
} // namespace

AIUIEngine::AIUIEngine(const QString &url, const QString &appId, const QString &appKey, QObject *parent)
    : IAsrEngine(url, appId, appKey, QString(), Engines::AIUI, parent),
      m_unixSeconds([] { return QDateTime::currentSecsSinceEpoch(); })
{
    QLOG_TRACE() << "run AIUIEngine in thread: " << QThread::currentThreadId();
    m_socket = createWebSocket(url);
    AsrSocketSession::Hooks hooks;
    hooks.open = [this] { connectIdentifyServer(); };
    hooks.sendAudio = [this](const QByteArray &pcm) { m_socket->sendBinaryMessage(pcm); };
    hooks.sendEnd = [this] { m_socket->sendBinaryMessage(aiuiEndMarker); };
    m_session = new AsrSocketSession(this, m_socket, hooks, this);
    m_session->setSessionAgeLimit(reconnectInterval());
    m_session->setPaceInterval(20);
    connect(m_socket, &QWebSocket::connected, this, &AIUIEngine::OnConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &AIUIEngine::OnUnConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &AIUIEngine::OnTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &AIUIEngine::OnError);
}

AIUIEngine::~AIUIEngine()
{
    delete m_session;
    m_session = nullptr;
    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
}

void AIUIEngine::init()
{
    m_session->open();
}

void AIUIEngine::start()
{
    clean();
}

void AIUIEngine::stop()
{
    // The end marker follows every chunk written before it.
    m_session->finish();
}

void AIUIEngine::clean()
{
    m_everyText.clear();
    m_allText.clear();
    m_session->clear();
}

void AIUIEngine::writeAudio(const QByteArray &pcm)
{
    m_session->writeAudio(pcm);
}

QString AIUIEngine::getContent()
{
    return m_allText + m_everyText;
}

QString AIUIEngine::displayName()
{
    return QStringLiteral("讯飞AIUI,") + m_appId;
}

void AIUIEngine::getEngineState(AsrEngineState &state, bool &isConnected, QString &message)
{
    isConnected = false;
    if (!m_socket) {
        state = Unknown;
        message = QStringLiteral("AIUI引擎WebSocket客户端未创建");
        return;
    }
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        state = Disconnected;
        message = QStringLiteral("AIUI引擎未连接");
        break;
    case QAbstractSocket::ConnectingState:
        state = Unknown;
        message = QStringLiteral("AIUI引擎正在连接中");
        break;
    case QAbstractSocket::ConnectedState:
        state = Connected;
        isConnected = true;
        message = aiuiConnectedText;
        break;
    default:
        state = Error;
        message = QStringLiteral("AIUI引擎错误: %1").arg(m_socket->errorString());
        break;
    }
}

QString AIUIEngine::buildAuthUrl()
{
    QString scene = languageParam().isEmpty() ? QStringLiteral("main") : languageParam();
    QString ptt = QStringLiteral("1");
    DeviceContext *device = context();
    if (device && device->setting) {
        QMutexLocker lock(&device->setting->lock());
        scene = device->setting->asrLanguage();
        ptt = device->setting->asr_enablePtt ? QStringLiteral("1") : QStringLiteral("0");
    }
    m_params = QJsonObject{{QStringLiteral("scene"), scene},
                           {QStringLiteral("auth_id"), authId()},
                           {QStringLiteral("data_type"), QStringLiteral("audio")},
                           {QStringLiteral("interact_mode"), QStringLiteral("continuous")},
                           {QStringLiteral("close_delay"), QStringLiteral("200")},
                           {QStringLiteral("result_level"), QStringLiteral("complete")},
                           {QStringLiteral("aue"), QStringLiteral("raw")},
                           {QStringLiteral("dwa"), QStringLiteral("wpgs")},
                           {QStringLiteral("ptt"), ptt},
                           {QStringLiteral("sample_rate"), QStringLiteral("16000")},
                           {QStringLiteral("vad_bos"), QStringLiteral("1000")}};
    const QByteArray param = QJsonDocument(m_params).toJson(QJsonDocument::Compact).toBase64();
    const QByteArray curtime = QByteArray::number(m_unixSeconds());
    const QByteArray checksum =
        QCryptographicHash::hash(m_appKey.toUtf8() + curtime + param, QCryptographicHash::Sha256).toHex();
    // Base64 holds "+" and "/": every value is percent-encoded; the checksum covers the raw text.
    return m_url + QStringLiteral("?appid=") + QString::fromLatin1(QUrl::toPercentEncoding(m_appId)) +
           QStringLiteral("&checksum=") + QString::fromLatin1(checksum) + QStringLiteral("&curtime=") +
           QString::fromLatin1(curtime) + QStringLiteral("&param=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(param))) +
           QStringLiteral("&signtype=sha256");
}

void AIUIEngine::connectIdentifyServer()
{
    QMutexLocker lock(&m_connectMutex);
    setModuleAction(ToStart);
    const QString url = serviceUrl(buildAuthUrl());
    QLOG_DEBUG() << "识别服务正在打开连接:" << XFRequestSigner::urlForLog(url);
    m_socket->open(QUrl(url));
}

void AIUIEngine::OnConnected()
{
    QLOG_DEBUG() << "connected";
    m_connectedAt = QDateTime::currentDateTime();
    // The run's texts go on over a new connection: they start over with the run (clean).
    m_endAnswered = false;
    emit stateChange(Connected, aiuiConnectedText);
    emit stateCheckCompleted(Connected, true, aiuiConnectedText);
    emit connected();
}

void AIUIEngine::OnUnConnected()
{
    QLOG_DEBUG() << "disconnected";
    emit stateChange(Disconnected, aiuiDisconnectedText);
    emit stateCheckCompleted(Disconnected, false, aiuiDisconnectedText);
    emit disconnected();
}

void AIUIEngine::OnError(QAbstractSocket::SocketError error)
{
    // A failed TLS handshake is reported like any other error; the connection never falls back
    // to an unencrypted one.
    const QString message = socketErrorText(m_socket, error);
    // A refused address fails at every chunk: only the first failure of a run is logged.
    const bool logged = m_session->logsError();
    if (error == QAbstractSocket::RemoteHostClosedError)
        QLOG_TRACE() << message;
    else if (logged)
        QLOG_FATAL() << message;
    emit this->error(QStringLiteral("AIUI识别服务"), message);
    const QString errorText = QStringLiteral("AIUI引擎错误: %1").arg(m_socket->errorString());
    emit stateChange(Error, errorText);
    emit stateCheckCompleted(Error, false, errorText);
}

AIUIEngine::Outcome AIUIEngine::parseMessage(const QByteArray &message, Message *out)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return NotObject;
    const QJsonObject object = document.object();
    Message m;
    const QJsonValue code = object.value(QLatin1String("code"));
    m.code = code.isDouble() ? QStringLiteral("#") + QString::number(code.toDouble()) : code.toString();
    m.action = object.value(QLatin1String("action")).toString();
    const QJsonObject data = object.value(QLatin1String("data")).toObject();
    const QJsonObject text = data.value(QLatin1String("text")).toObject();
    m.finished = data.value(QLatin1String("is_finish")).toBool(false);
    m.pgs = text.value(QLatin1String("pgs")).toString();
    m.ls = text.value(QLatin1String("ls")).toBool(false);
    for (const QJsonValue &ws : text.value(QLatin1String("ws")).toArray()) {
        for (const QJsonValue &cw : ws.toObject().value(QLatin1String("cw")).toArray())
            m.resultText += cw.toObject().value(QLatin1String("w")).toString();
    }
    if (out)
        *out = m;
    if (m.code != QLatin1String("0"))
        return ServiceError;
    if (m.action != QLatin1String("result"))
        return NotResult;
    return Result;
}

AsrResult AIUIEngine::assemble(const Message &m)
{
    AsrResult r;
    r.isFinish = m.finished ? 1 : 0;
    r.isCorrectFinish = false;
    const bool english = m_params.value(QLatin1String("scene"))
                             .toString()
                             .compare(QLatin1String("english"), Qt::CaseInsensitive) == 0;
    if (m.pgs == QLatin1String("apd") || m.finished) {
        r.isCorrectFinish = true;
        if (m.finished) {
            r.finishText = m_everyText + m.resultText;
        } else if (english) {
            r.finishText = m_everyText;
            r.text = m.resultText;
            m_everyText = m.resultText;
        } else {
            r.finishText = m_everyText;
            m_allText += m_everyText;
            r.text = m_everyText;
            m_everyText = m.resultText;
        }
    } else if (m.pgs == QLatin1String("rpl")) {
        m_everyText = m.resultText;
        r.text = m_everyText;
    } else {
        QLOG_DEBUG() << "pgs 异常 ： pgs -" << m.pgs << ", result size" << m.resultText.size();
    }
    return r;
}

void AIUIEngine::OnTextMessageReceived(QString msg)
{
    Message m;
    const Outcome outcome = parseMessage(msg.toUtf8(), &m);
    if (outcome == NotObject) {
        QLOG_DEBUG() << "not object, size" << msg.size();
        return;
    }
    if (outcome == ServiceError) {
        QLOG_WARN() << "识别出错： response: code" << m.code << "action" << m.action;
        if (m.code == QLatin1String("10114"))
            Toast::showTip(2,
                           LangHelper::getUIString(QStringLiteral("fwqsj"),
                                                   QStringLiteral("服务器时间与本地电脑时间不一致!")),
                           2000);
        return;
    }
    if (outcome == NotResult)
        return;
    if (m_endAnswered) {
        QLOG_DEBUG() << "AIUIEngine: a result after the last one of the session dropped";
        return;
    }
    AsrResult r = assemble(m);
    QLOG_DEBUG() << "AIUIEngine Parsed Result: text size" << r.text.size() << "finishText size"
                 << r.finishText.size() << "isCorrectFinish" << r.isCorrectFinish << "isFinish" << r.isFinish
                 << "pgs" << m.pgs << "ls" << m.ls;
    // The end of the stream after the end frame is the session's last result: it closes.
    const bool last = m.finished && moduleAction() == ToStop;
    if (last)
        m_endAnswered = true;
    emit handleResult(r);
    r.content = getContent();
    if (callback())
        callback()->onAsrResult(this, r);
    if (last)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}
