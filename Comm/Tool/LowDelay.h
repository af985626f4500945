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

// Sets the option on every socket a wrapper holds as a child (a QWebSocket holds its TCP or TLS
// socket so), now and whenever it connects: each open() makes a new one.
template <class Wrapper> void follow(Wrapper *wrapper)
{
    const auto apply = [wrapper] {
        for (QAbstractSocket *socket : wrapper->template findChildren<QAbstractSocket *>())
            set(socket);
    };
    apply();
    QObject::connect(wrapper, &Wrapper::connected, wrapper, apply);
}

} // namespace LowDelay
