#include "util/SocketHelper.h"

#include "config/Configurations.h"
#include "util/LocalAccessToken.h"
#include "util/server/SocketServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

SocketHelper *SocketHelper::instance()
{
    static SocketHelper helper;
    return &helper;
}

SocketHelper::~SocketHelper()
{
    for (Server::SocketServer *server : {m_dataServer, m_messageServer}) {
        if (!server)
            continue;
        if (server->thread() == QThread::currentThread()) {
            server->stop();
            delete server;
        } else {
            QMetaObject::invokeMethod(server, &Server::SocketServer::stop, Qt::QueuedConnection);
            server->deleteLater();
        }
    }
}

void SocketHelper::startServers()
{
    const AppConfig config = Configurations::get()->snapshot();
    if (config.socketDataPort > 0 || config.socketMessagePort > 0)
        LocalAccessToken::publish();
    if (config.socketDataPort > 0 && !m_dataServer)
        m_dataServer = startOne(config.socketDataPort);
    if (config.socketMessagePort > 0 && !m_messageServer)
        m_messageServer = startOne(config.socketMessagePort);
}

Server::SocketServer *SocketHelper::startOne(int port)
{
    auto *server = new Server::SocketServer(nullptr);
    if (!server->startServer(static_cast<quint16>(port))) {
        // Not started: a later start tries the port again.
        delete server;
        return nullptr;
    }
    connect(
        server, &Server::SocketServer::clientChange, this, [this](bool isAdd) { emit clientChange(isAdd); },
        Qt::DirectConnection);
    return server;
}

void SocketHelper::sendVoiceData(const QByteArray &data)
{
    emit dataVoice(data);
    if (m_dataServer)
        m_dataServer->write(data);
}

void SocketHelper::sendMessageData(const QByteArray &data)
{
    emit dataMessage(data);
    if (m_messageServer)
        m_messageServer->write(data);
}

QByteArray SocketHelper::jsonMessage(const QString &code, const QString &type, const QString &message)
{
    QJsonObject object;
    object.insert(QStringLiteral("code"), code);
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("message"), message);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)).toLocal8Bit();
}

void SocketHelper::sendJsonMessage(const QString &code, const QString &type, const QString &message)
{
    const QByteArray bytes = jsonMessage(code, type, message);
    emit dataMessage(bytes);
    if (m_messageServer)
        m_messageServer->write(bytes);
}
