#pragma once

#include <QByteArray>
#include <QObject>

// The channel to outside programs that drive a device: its signals carry every outgoing block.
// The socket servers behind it are not part of this object yet; sends only emit.
class SocketHelper : public QObject
{
    Q_OBJECT
public:
    // The process-wide helper, made on first use (any thread).
    static SocketHelper *instance();

    // Emits dataVoice on the caller's thread (the thread that delivers the device audio).
    void sendVoiceData(const QByteArray &data);

signals:
    void clientChange(bool isAdd);
    void dataMessage(QByteArray data);
    void dataVoice(QByteArray data);

private:
    SocketHelper() = default;
};
