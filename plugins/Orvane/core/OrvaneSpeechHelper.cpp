#include "OrvaneSpeechHelper.h"

#include "LowDelay.h"
#include "QsLog.h"
#include "SpeechProtocol.h"

#include <QNetworkRequest>
#include <QThread>
#include <QWebSocket>

OrvaneSpeechHelper::OrvaneSpeechHelper() = default;

OrvaneSpeechHelper::~OrvaneSpeechHelper()
{
    closeSocket();
}

void OrvaneSpeechHelper::handOver(std::function<void()> operation)
{
    m_handedOver.fetchAndAddOrdered(1);
    QMetaObject::invokeMethod(
        this,
        [this, operation = std::move(operation)] {
            m_handedOver.fetchAndAddOrdered(-1);
            operation();
        },
        Qt::QueuedConnection);
}

void OrvaneSpeechHelper::configure(const QString &key, const QString &region, const QString &language)
{
    handOver([this, key, region, language] {
        m_key = key;
        m_region = region;
        m_language = language;
    });
}

void OrvaneSpeechHelper::startRecognition()
{
    handOver([this] { doStart(); });
}

void OrvaneSpeechHelper::stopRecognition()
{
    // Nothing ahead of it to keep the order of: the end leaves without a turn of the event loop.
    if (QThread::currentThread() == thread() && m_handedOver.loadAcquire() == 0 && !m_inMessage) {
        doStop();
        return;
    }
    handOver([this] { doStop(); });
}

void OrvaneSpeechHelper::writeAudio(const QByteArray &audio)
{
    // A deep copy: the caller may reuse its buffer once this returns.
    const QByteArray copy(audio.constData(), audio.size());
    handOver([this, copy] { doWrite(copy); });
}

void OrvaneSpeechHelper::log(int level, const QString &line)
{
    if (level >= QsLogging::WarnLevel)
        QLOG_WARN() << qUtf8Printable(line);
    else
        QLOG_DEBUG() << qUtf8Printable(line);
    if (callback)
        callback(line);
}

void OrvaneSpeechHelper::closeSocket()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    socket->abort();
    socket->deleteLater();
}

void OrvaneSpeechHelper::doStart()
{
    closeSocket();
    m_pending.clear();
    m_active = false;
    m_firstAudio = true;
    m_endPending = false;
    m_endSent = false;
    QString error;
    const QUrl url = SpeechProtocol::serviceUrl(m_region, m_language, &error);
    if (!url.isValid()) {
        log(QsLogging::WarnLevel, QStringLiteral("Orvane: recognition not started: ") + error);
        return;
    }
    m_requestId = SpeechProtocol::newId();
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    LowDelay::follow(m_socket);
    connect(m_socket, &QWebSocket::connected, this, &OrvaneSpeechHelper::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &OrvaneSpeechHelper::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &OrvaneSpeechHelper::onTextMessage);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &OrvaneSpeechHelper::onError);
    connect(m_socket, &QWebSocket::sslErrors, this, &OrvaneSpeechHelper::onSslErrors);
    QNetworkRequest request(url);
    request.setRawHeader("Ocp-Apim-Subscription-Key", m_key.toUtf8());
    request.setRawHeader("X-ConnectionId", SpeechProtocol::newId().toLatin1());
    m_active = true;
    log(QsLogging::DebugLevel, QStringLiteral("Orvane: connecting to ") + url.host());
    m_socket->open(request);
}

void OrvaneSpeechHelper::doStop()
{
    // Nothing running: the stop's recognition is over already.
    if (!m_active) {
        emit recognitionEnded();
        return;
    }
    if (m_endSent)
        return;
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        sendEnd();
    else
        m_endPending = true;
}

void OrvaneSpeechHelper::doWrite(const QByteArray &audio)
{
    if (!m_active || m_endPending || m_endSent || audio.isEmpty())
        return;
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        sendAudio(audio);
    else
        m_pending.append(audio);
}

void OrvaneSpeechHelper::onConnected()
{
    log(QsLogging::DebugLevel, QStringLiteral("Orvane: connected"));
    m_socket->sendTextMessage(QString::fromUtf8(
        SpeechProtocol::configMessage(SpeechProtocol::timestamp(QDateTime::currentDateTimeUtc()))));
    const QList<QByteArray> pending = m_pending;
    m_pending.clear();
    for (const QByteArray &audio : pending)
        sendAudio(audio);
    if (m_endPending)
        sendEnd();
}

void OrvaneSpeechHelper::sendAudio(const QByteArray &audio)
{
    QByteArray body = audio;
    if (m_firstAudio) {
        body.prepend(SpeechProtocol::wavHeader());
        m_firstAudio = false;
    }
    m_socket->sendBinaryMessage(SpeechProtocol::audioMessage(
        m_requestId, SpeechProtocol::timestamp(QDateTime::currentDateTimeUtc()), body));
}

void OrvaneSpeechHelper::sendEnd()
{
    m_endPending = false;
    m_endSent = true;
    m_socket->sendBinaryMessage(SpeechProtocol::audioMessage(
        m_requestId, SpeechProtocol::timestamp(QDateTime::currentDateTimeUtc()), QByteArray()));
}

void OrvaneSpeechHelper::onTextMessage(const QString &message)
{
    const SpeechProtocol::ServiceMessage parsed = SpeechProtocol::parseServiceMessage(message.toUtf8());
    if (!parsed.valid) {
        log(QsLogging::WarnLevel, QStringLiteral("Orvane: unreadable service message"));
        return;
    }
    const QString result = SpeechProtocol::resultText(parsed);
    if (!result.isEmpty()) {
        m_inMessage = true;
        emit textMessageReceived(result);
        m_inMessage = false;
    }
    // The turn that the end of the audio closes: the recognition is over.
    if (m_endSent && parsed.path.compare(QLatin1String("turn.end"), Qt::CaseInsensitive) == 0) {
        endRecognition();
        if (m_socket)
            m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
}

void OrvaneSpeechHelper::onDisconnected()
{
    if (!m_pending.isEmpty())
        log(QsLogging::WarnLevel,
            QStringLiteral("Orvane: connection ended, %1 audio chunks not sent").arg(m_pending.size()));
    else
        log(QsLogging::DebugLevel, QStringLiteral("Orvane: disconnected"));
    m_pending.clear();
    endRecognition();
}

void OrvaneSpeechHelper::endRecognition()
{
    if (!m_active)
        return;
    m_active = false;
    emit recognitionEnded();
}

void OrvaneSpeechHelper::onError(QAbstractSocket::SocketError error)
{
    log(QsLogging::WarnLevel, QStringLiteral("Orvane: connection error %1: %2")
                                  .arg(int(error))
                                  .arg(m_socket ? m_socket->errorString() : QString()));
    if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState) {
        m_pending.clear();
        endRecognition();
    }
}

void OrvaneSpeechHelper::onSslErrors(const QList<QSslError> &errors)
{
    // Never ignored: the handshake fails and the recognition ends.
    log(QsLogging::WarnLevel, QStringLiteral("Orvane: the service's certificate is not trusted: ") +
                                  (errors.isEmpty() ? QString() : errors.first().errorString()));
    m_pending.clear();
    endRecognition();
}
