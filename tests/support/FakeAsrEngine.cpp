#include "FakeAsrEngine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

namespace KelvarinTest {

FakeAsrEngine::FakeAsrEngine(const QString &url, QObject *parent)
    : IAsrEngine(url, QStringLiteral("app"), QStringLiteral("key"), QStringLiteral("secret"), Engines::XF_ASR,
                 parent)
{
    m_socket = createWebSocket(url);
    AsrSocketSession::Hooks hooks;
    hooks.open = [this] { m_socket->open(QUrl(serviceUrl(m_url))); };
    hooks.sendAudio = [this](const QByteArray &pcm) { m_socket->sendBinaryMessage(pcm); };
    hooks.sendEnd = [this] { m_socket->sendTextMessage(QStringLiteral("--end--")); };
    m_session = new AsrSocketSession(this, m_socket, hooks, this);
    m_session->setSessionAgeLimit(reconnectInterval());
    connect(m_socket, &QWebSocket::textMessageReceived, this, &FakeAsrEngine::OnTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError e) {
                const QString message = socketErrorText(m_socket, e, m_socket->errorString());
                errors << QStringLiteral("FakeAsrEngine: ") + message;
                emit error(QStringLiteral("FakeAsrEngine"), message);
            });
}

FakeAsrEngine::~FakeAsrEngine()
{
    delete m_session;
    m_socket->abort();
    delete m_socket;
}

void FakeAsrEngine::init()
{
    calls << QStringLiteral("init");
    m_session->open();
}

void FakeAsrEngine::start()
{
    calls << QStringLiteral("start");
    m_content.clear();
}

void FakeAsrEngine::stop()
{
    calls << QStringLiteral("stop");
    m_session->finish();
}

void FakeAsrEngine::clean()
{
    calls << QStringLiteral("clean");
    m_content.clear();
    m_session->clear();
}

void FakeAsrEngine::writeAudio(const QByteArray &pcm)
{
    audioBytes += pcm.size();
    m_session->writeAudio(pcm);
}

void FakeAsrEngine::getEngineState(AsrEngineState &state, bool &isConnected, QString &message)
{
    IAsrEngine::getEngineState(state, isConnected, message);
    if (!m_reportsState)
        return;
    isConnected = m_socket->state() == QAbstractSocket::ConnectedState;
    state = isConnected ? Connected : Disconnected;
    message = socketStateName(m_socket->state());
}

void FakeAsrEngine::OnTextMessageReceived(QString msg)
{
    const QJsonObject object = QJsonDocument::fromJson(msg.toUtf8()).object();
    if (!object.contains(QLatin1String("recognizeText")))
        return;
    AsrResult result;
    result.text = object.value(QLatin1String("recognizeText")).toString();
    if (object.value(QLatin1String("type")).toInt() == 1) {
        result.finishText = result.text;
        result.isCorrectFinish = true;
        m_content += result.text;
    }
    emit handleResult(result);
    if (callback())
        callback()->onAsrResult(this, result);
}

} // namespace KelvarinTest
