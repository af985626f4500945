#pragma once

#include <QString>

#include <memory>

namespace Server {
class Session;
}

// Serves every bridge method to local programs as GET "/api/<method name>" with the query items
// as its parameters, answering the method's result as JSON; OPTIONS gets a fixed success answer.
// Requests must carry the local access token (see LocalAccessToken).
class RestServerHelper
{
public:
    static RestServerHelper *instance();
    ~RestServerHelper();

    // Registers one resource per bridge method and starts the server on "/Setting/RestServerPort";
    // false (logged) when it could not start.
    bool startServer();
    // Answers 200 with the UTF-8 body, "Content-Length" and "Connection: close".
    static void sendResponse(const std::shared_ptr<Server::Session> &session, const QString &body);

private:
    RestServerHelper() = default;
};
