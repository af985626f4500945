#pragma once

#include <QByteArray>
#include <QString>

class QUdpSocket;

// The notice a local program receives on UDP port 9013 of 127.0.0.1: the JSON object
// {"type": n, "text": "..."} in Qt's indented form, encoded in the "GBK" code page, one datagram.
class LocalUdpNotice
{
public:
    static constexpr quint16 Port = 9013;

    LocalUdpNotice() = delete;

    // The JSON document of the notice (UTF-8).
    static QByteArray json(int type, const QString &text);
    // The datagram: the document in GBK; empty when no GBK codec is available.
    static QByteArray datagram(int type, const QString &text);
    // Sends the notice from the socket, or from a new unbound socket when none is given. False
    // (with the reason in *error when given) when it could not be sent.
    static bool send(int type, const QString &text, QUdpSocket *socket = nullptr, QString *error = nullptr);
};
