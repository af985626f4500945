#pragma once

#include <QObject>

// The local forward proxy. So far only what the quit sequence calls: stopping it.
class ProxyServer : public QObject
{
    Q_OBJECT
public:
    static ProxyServer *instance();

    bool isRunning() const { return m_running; }
    // Closes the listener and every client connection; nothing when it is not running.
    void stop();

private:
    ProxyServer() = default;

    bool m_running = false;
};
