#include "logic/businessLogic/AsrEngine/XFLongEngine.h"

#include "QsLog.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "util/XFRequestSigner.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

namespace {
const QByteArray xfLongEndFrame(R"({"end":true})");

QString xfLongEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

XFLongEngine::XFLongEngine(const QString &url, const QString &appId, const QString &appKey, QObject *parent)
    : IAsrEngine(url, appId, appKey, QString(), Engines::XFLONG_ASR, parent),
      m_unixSeconds([] { return QDateTime::currentSecsSinceEpoch(); })
{
    QLOG_TRACE() << "run XFLongEngine in thread: " << QThread::currentThreadId();
    m_socket = createWebSocket(url);
    AsrSocketSession::Hooks hooks;
    hooks.open = [this] { connectIdentifyServer(); };
    hooks.sendAudio = [this](const QByteArray &pcm) { m_socket->sendBinaryMessage(pcm); };
    hooks.sendEnd = [this] { m_socket->sendBinaryMessage(xfLongEndFrame); };
    m_session = new AsrSocketSession(this, m_socket, hooks, this);
    // One connection per init: no age limit, no reopening on audio.
    m_session->setSessionAgeLimit(0);
    m_session->setOpensOnAudio(false);
    connect(m_socket, &QWebSocket::connected, this, &XFLongEngine::OnConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &XFLongEngine::OnUnConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &XFLongEngine::OnTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &XFLongEngine::OnError);
}

XFLongEngine::~XFLongEngine()
{
    delete m_session;
    m_session = nullptr;
    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
}

void XFLongEngine::init()
{
    m_session->open();
}

void XFLongEngine::start()
{
    clean();
}

void XFLongEngine::stop()
{
    m_session->finish();
    QLOG_DEBUG() << "XFLongEngine::stop() -> " << this;
}

void XFLongEngine::clean()
{
    m_interimText.clear();
    m_session->clear();
}

void XFLongEngine::writeAudio(const QByteArray &pcm)
{
    m_session->writeAudio(pcm);
}

QString XFLongEngine::displayName()
{
    return QStringLiteral("电信XFLongEngine,") + m_appId;
}

QString XFLongEngine::md(const QString &appId, const QString &ts)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QStringLiteral("%1%2").arg(appId, ts).toLatin1(), QCryptographicHash::Md5)
            .toHex());
}

QString XFLongEngine::signa(const QString &appKey, const QString &md)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(md.toUtf8(), appKey.toUtf8(), QCryptographicHash::Sha1).toBase64());
}

QString XFLongEngine::buildAuthUrl()
{
    QString lang;
    QString punc = QStringLiteral("1");
    DeviceContext *device = context();
    if (device && device->setting) {
        QMutexLocker lock(&device->setting->lock());
        lang = device->setting->asrLanguage();
        punc = device->setting->asr_enablePtt ? QStringLiteral("1") : QStringLiteral("0");
    }
    const QString ts = QString::number(m_unixSeconds());
    const QString mdText = md(m_appId, ts);
    // signa is Base64 ("+", "/", "="): every value is percent-encoded.
    return m_url + QStringLiteral("?appid=%1&ts=%2&signa=%3&lang=%4&punc=%5")
                       .arg(xfLongEncoded(m_appId), ts, xfLongEncoded(signa(m_appKey, mdText)),
                            xfLongEncoded(lang), punc);
}

void XFLongEngine::connectIdentifyServer()
{
    QMutexLocker lock(&m_connectMutex);
    setModuleAction(ToStart);
    const QString url = serviceUrl(buildAuthUrl());
    QLOG_DEBUG() << "识别服务正在打开连接:" << XFRequestSigner::urlForLog(url);
    m_socket->open(QUrl(url));
}

void XFLongEngine::OnConnected()
{
    QLOG_DEBUG() << "connected";
    m_interimText.clear();
    m_endAnswered = false;
}

void XFLongEngine::OnUnConnected()
{
    QLOG_DEBUG() << "disconnected";
}

void XFLongEngine::OnError(QAbstractSocket::SocketError error)
{
    // A failed TLS handshake is reported like any other error; no fallback to "ws".
    const QString message = socketErrorText(m_socket, error);
    if (error == QAbstractSocket::RemoteHostClosedError)
        QLOG_TRACE() << message;
    else
        QLOG_FATAL() << message;
    emit this->error(QStringLiteral("XFLongEngine识别服务"), message);
}

XFLongEngine::Outcome XFLongEngine::parseMessage(const QByteArray &message, Message *out)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return NotObject;
    const QJsonObject object = document.object();
    Message m;
    const QJsonValue code = object.value(QLatin1String("code"));
    m.code = code.isDouble() ? QStringLiteral("#") + QString::number(code.toDouble()) : code.toString();
    m.action = object.value(QLatin1String("action")).toString();
    Outcome outcome = Result;
    if (m.code != QLatin1String("0")) {
        outcome = ServiceError;
    } else if (m.action != QLatin1String("result")) {
        outcome = NotResult;
    } else {
        const QJsonObject st =
            QJsonDocument::fromJson(object.value(QLatin1String("data")).toString().toUtf8())
                .object()
                .value(QLatin1String("cn"))
                .toObject()
                .value(QLatin1String("st"))
                .toObject();
        for (const QJsonValue &rt : st.value(QLatin1String("rt")).toArray()) {
            for (const QJsonValue &ws : rt.toObject().value(QLatin1String("ws")).toArray()) {
                for (const QJsonValue &cw : ws.toObject().value(QLatin1String("cw")).toArray())
                    m.text += cw.toObject().value(QLatin1String("w")).toString();
            }
        }
        m.type = st.value(QLatin1String("type")).toString().toInt();
    }
    if (out)
        *out = m;
    return outcome;
}

void XFLongEngine::OnTextMessageReceived(QString msg)
{
    Message m;
    const Outcome outcome = parseMessage(msg.toUtf8(), &m);
    if (outcome == NotObject) {
        QLOG_DEBUG() << "Not object, size" << msg.size();
        return;
    }
    if (outcome == ServiceError) {
        QLOG_WARN() << "识别出错： response: code" << m.code << "action" << m.action;
        return;
    }
    if (outcome == NotResult)
        return;
    if (m_endAnswered) {
        QLOG_DEBUG() << "XFLongEngine: a result after the last one of the session dropped";
        return;
    }
    AsrResult r;
    r.isCorrectFinish = m.type == 0;
    // 1 only for a finished sentence, as every consumer reads it.
    r.isFinish = m.type == 0 ? 1 : 0;
    if (m.type != 0) {
        m_interimText = m.text;
        r.text = m_interimText;
    } else {
        r.finishText = m.text;
    }
    QLOG_DEBUG() << "XFLongEngine Parsed Result: type" << m.type << "text size" << m.text.size();
    // The final answering the end frame is the session's last result: it closes.
    const bool last = r.isCorrectFinish && moduleAction() == ToStop;
    if (last)
        m_endAnswered = true;
    emit handleResult(r);
    if (callback())
        callback()->onAsrResult(this, r);
    if (last)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}
