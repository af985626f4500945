// Small interactive frames leave at once: with Nagle's algorithm a small write waits while
// earlier data is unacknowledged, up to the peer's delayed acknowledgement (about 40 ms).
#pragma once

#include <QAbstractSocket>
#include <QObject>

namespace LowDelay {

inline void set(QAbstractSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

// Sets the option on every socket an object holds as a child (a QWebSocket holds its TCP or TLS
// socket so).
inline void setBelow(QObject *owner)
{
    for (QAbstractSocket *socket : owner->findChildren<QAbstractSocket *>())
        set(socket);
}

// The same now and whenever the wrapper connects: each open() of a QWebSocket makes a new socket.
template <class Wrapper> void follow(Wrapper *wrapper)
{
    setBelow(wrapper);
    QObject::connect(wrapper, &Wrapper::connected, wrapper, [wrapper] { setBelow(wrapper); });
}

} // namespace LowDelay
