#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Server {

using Multimap = std::multimap<std::string, std::string>;

// One HTTP request as the handlers see it: method, path, decoded query parameters (in order)
// and headers.
struct Request
{
    std::string method;
    std::string path;
    Multimap queryParameters;
    Multimap headers;
};

// The exchange of one request. close() answers it once; later calls are ignored. Handlers may
// close it from any thread; the server waits for the answer up to its time-out.
class Session
{
public:
    explicit Session(Request request) : m_request(std::move(request)) {}
    const Request &request() const { return m_request; }
    void close(int status, const std::string &body, const Multimap &headers);
    // Waits until closed or the time-out passes; false on time-out.
    bool waitClosed(int timeoutMs);
    int status() const;
    std::string body() const;
    Multimap headers() const;

private:
    Request m_request;
    mutable std::mutex m_mutex;
    std::condition_variable *m_cv = nullptr;
    bool m_closed = false;
    int m_status = 0;
    std::string m_body;
    Multimap m_headers;
    friend class RestServer;
};

using SessionHandler = std::function<void(const std::shared_ptr<Session> &)>;

// A path with one handler per HTTP method.
class Resource
{
public:
    void set_path(const std::string &path) { m_path = path; }
    const std::string &path() const { return m_path; }
    void set_method_handler(const std::string &method, SessionHandler handler)
    {
        m_handlers[method] = std::move(handler);
    }
    SessionHandler handler(const std::string &method) const;

private:
    std::string m_path;
    std::map<std::string, SessionHandler> m_handlers;
};

// Whether a request may reach a handler: 0 when its Host names 127.0.0.1, [::1] or localhost at the
// port and it carries "Authorization: Bearer <local access token>"; else the status to answer
// (403 for a foreign Host, 401 for a missing or wrong token).
int checkAccess(const std::string &host, const std::string &authorization, int port);

// The process-wide local HTTP server on 127.0.0.1 and [::1]. Every request must pass checkAccess before
// any handler runs; a request that no resource serves gets 404 JSON.
class RestServer
{
public:
    static void AddResource(const std::shared_ptr<Resource> &resource);
    // Listens on 127.0.0.1:port and [::1]:port (127.0.0.1 alone without IPv6) with the given
    // number of worker threads each; false (nothing started) when either cannot be taken or the
    // server already runs.
    static bool Start(int port, int workers);
    // Stops serving and forgets the resources; false when it was not running.
    static bool Stop();
    static bool IsStarted();
    // The port served, 0 when stopped.
    static int Port();
    // How long a request waits for its handler's answer (default 30000 ms); then 504 JSON.
    static void SetAnswerTimeout(int ms);
    static int AnswerTimeout();

    // Bounds on the connections of local clients, taken by the next Start.
    struct ConnectionLimits
    {
        int keepAliveTimeoutSecs = 1; // a worker waits this long for a connection's request
        int readTimeoutMs = 2000;     // and this long for each next part of it
        int queueLimit = 256;         // accepted connections waiting for a worker; then
                                      // accepting pauses until a worker takes one
    };
    static void SetConnectionLimits(const ConnectionLimits &limits);
};

} // namespace Server
