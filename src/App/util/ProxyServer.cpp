#include "util/ProxyServer.h"

ProxyServer *ProxyServer::instance()
{
    static ProxyServer *const server = new ProxyServer();
    return server;
}

void ProxyServer::stop()
{
    if (!m_running)
        return;
    m_running = false;
}
