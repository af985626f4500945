#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace Server {
class SocketServer;
}

// The channel to outside programs that drive a device: device events, key texts and voice data.
// Every outgoing block is emitted as a signal; once startServers() has run, the blocks also go
// to the authenticated clients of the voice-data and message servers.
class SocketHelper : public QObject
{
    Q_OBJECT
public:
    // The process-wide helper, made on first use (any thread).
    static SocketHelper *instance();
    ~SocketHelper() override;

    // Starts the voice-data server on "/Setting/SocketDataPort" and the message server on
    // "/Setting/SocketMessagePort", each only when its port is greater than 0. The servers live
    // on the calling thread.
    void startServers();

    // Emits dataVoice on the caller's thread (the thread that delivers the device audio); the
    // bytes are queued to the voice-data server's thread.
    void sendVoiceData(const QByteArray &data);
    void sendMessageData(const QByteArray &data);
    // {"code","message","type"} as compact JSON in the local 8-bit encoding.
    void sendJsonMessage(const QString &code, const QString &type, const QString &message);
    static QByteArray jsonMessage(const QString &code, const QString &type, const QString &message);

    Server::SocketServer *dataServer() const { return m_dataServer; }
    Server::SocketServer *messageServer() const { return m_messageServer; }

signals:
    void clientChange(bool isAdd);
    void dataMessage(QByteArray data);
    void dataVoice(QByteArray data);

private:
    SocketHelper() = default;
    Server::SocketServer *startOne(int port);

    Server::SocketServer *m_dataServer = nullptr;
    Server::SocketServer *m_messageServer = nullptr;
};
