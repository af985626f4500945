#include "util/server/RestServer.h"

#include "QsLog.h"
#include "util/LocalAccessToken.h"
#include "util/QueryItems.h"
#include "util/server/LoopbackAddresses.h"

#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace Server {

namespace {

struct ServerState
{
    std::mutex mutex;
    std::vector<std::shared_ptr<Resource>> resources;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // The same requests on [::1] (absent without IPv6).
    std::unique_ptr<httplib::Server> server6;
    std::thread thread6;
    int port = 0;
    std::atomic<int> answerTimeoutMs{30000};
    RestServer::ConnectionLimits limits;
};

ServerState &state()
{
    // Never destroyed: RestServerHelper's destructor stops the server at exit, and statics go in
    // the reverse order of their making, which here could be either. A running server's thread
    // destroyed unjoined would end the program with std::terminate.
    static ServerState *const s = new ServerState;
    return *s;
}

const char kJson[] = "application/json";

// Worker threads for accepted connections. At most `limit` wait for a worker; the accepting
// thread waits in enqueue until one is taken, so the connections beyond stay with the system
// and use none of this program's descriptors. Every connection handed over is served and
// closed by the library's own task.
class BoundedPool : public httplib::TaskQueue
{
public:
    BoundedPool(size_t workers, size_t limit) : m_limit(limit > 0 ? limit : 1)
    {
        for (size_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_taken.wait(lock, [this] { return m_jobs.size() < m_limit; });
        m_jobs.push_back(std::move(fn));
        m_added.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shutdown = true;
        }
        m_added.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_added.wait(lock, [this] { return !m_jobs.empty() || m_shutdown; });
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_taken.notify_one();
            fn();
        }
    }

    const size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::condition_variable m_taken;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_shutdown = false;
};

std::shared_ptr<Resource> findResource(const std::string &path)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    for (const auto &resource : state().resources) {
        if (resource->path() == path)
            return resource;
    }
    return nullptr;
}

void answerJson(httplib::Response &res, int status, const std::string &body)
{
    res.status = status;
    res.set_content(body, kJson);
    res.set_header("Connection", "close");
}

void serve(const httplib::Request &req, httplib::Response &res)
{
    const int port = RestServer::Port();
    const int refused =
        checkAccess(req.get_header_value("Host"), req.get_header_value("Authorization"), port);
    if (refused != 0) {
        QLOG_WARN() << "Local REST request refused with" << refused;
        answerJson(res, refused,
                   refused == 403 ? R"({"code":403,"message":"forbidden host"})"
                                  : R"({"code":401,"message":"unauthorized"})");
        return;
    }
    const std::shared_ptr<Resource> resource = findResource(req.path);
    const SessionHandler handler = resource ? resource->handler(req.method) : SessionHandler();
    if (!handler) {
        answerJson(res, resource ? 405 : 404,
                   resource ? R"({"code":405,"message":"method not allowed"})"
                            : R"({"code":404,"message":"not found"})");
        return;
    }
    Request request;
    request.method = req.method;
    request.path = req.path;
    // The query as the bridge reads its requests, not as cpp-httplib splits it.
    const std::string::size_type question = req.target.find('?');
    if (question != std::string::npos) {
        const QMap<QString, QVariant> items =
            QueryItems::parse(QByteArray::fromStdString(req.target.substr(question + 1)));
        for (auto item = items.cbegin(); item != items.cend(); ++item)
            request.queryParameters.emplace(item.key().toStdString(), item.value().toString().toStdString());
    }
    for (const auto &header : req.headers)
        request.headers.emplace(header.first, header.second);
    auto session = std::make_shared<Session>(std::move(request));
    try {
        handler(session);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!" << QString::fromStdString(req.path);
        answerJson(res, 500, R"({"code":500,"message":"internal error"})");
        return;
    }
    if (!session->waitClosed(RestServer::AnswerTimeout())) {
        QLOG_WARN() << "Local REST request got no answer in time:" << QString::fromStdString(req.path);
        answerJson(res, 504, R"({"code":504,"message":"timeout"})");
        return;
    }
    res.status = session->status();
    // The body is sent as given, with exactly the headers the handler chose.
    res.body = session->body();
    for (const auto &header : session->headers())
        res.set_header(header.first.c_str(), header.second);
}

} // namespace

void Session::close(int status, const std::string &body, const Multimap &headers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return;
    m_closed = true;
    m_status = status;
    m_body = body;
    m_headers = headers;
    if (m_cv)
        m_cv->notify_all();
}

bool Session::waitClosed(int timeoutMs)
{
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv = &cv;
    const bool closed = cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_closed; });
    m_cv = nullptr;
    return closed;
}

int Session::status() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

std::string Session::body() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_body;
}

Multimap Session::headers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_headers;
}

SessionHandler Resource::handler(const std::string &method) const
{
    const auto it = m_handlers.find(method);
    return it == m_handlers.end() ? SessionHandler() : it->second;
}

int checkAccess(const std::string &host, const std::string &authorization, int port)
{
    const std::string suffix = ":" + std::to_string(port);
    if (host != "127.0.0.1" + suffix && host != "[::1]" + suffix && host != "localhost" + suffix)
        return 403;
    static const std::string scheme = "Bearer ";
    if (authorization.size() <= scheme.size() || authorization.compare(0, scheme.size(), scheme) != 0)
        return 401;
    const std::string presented = authorization.substr(scheme.size());
    if (!LocalAccessToken::matches(QByteArray(presented.data(), int(presented.size()))))
        return 401;
    return 0;
}

void RestServer::AddResource(const std::shared_ptr<Resource> &resource)
{
    if (!resource)
        return;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().resources.push_back(resource);
}

namespace {

// *listening is set to the socket a bind makes: the library closes it only after it has listened,
// so a start that fails halfway closes it itself.
std::unique_ptr<httplib::Server> makeServer(size_t threads, const RestServer::ConnectionLimits &limits,
                                            const std::shared_ptr<socket_t> &listening)
{
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [threads, limits] {
        return new BoundedPool(threads, size_t(std::max(1, limits.queueLimit)));
    };
    // A connection holds a worker while it waits for its request: local clients send theirs at
    // once, so the waits are short and idle connections cannot keep the workers from others.
    server->set_keep_alive_timeout(std::max(1, limits.keepAliveTimeoutSecs));
    server->set_read_timeout(std::chrono::milliseconds(std::max(1, limits.readTimeoutMs)));
    // A reply's head and body leave at once, not held back by Nagle's algorithm.
    server->set_tcp_nodelay(true);
    server->Get(".*", serve);
    server->Options(".*", serve);
    server->Post(".*", serve);
    server->Put(".*", serve);
    server->Delete(".*", serve);
    // No SO_REUSEPORT (the library's default sets it): a port another program listens on is
    // refused instead of shared, so no request of this program's pages reaches that one.
    server->set_socket_options([listening](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listening = sock;
    });
    return server;
}

// The library's stop() does nothing before its listen loop runs: a stop right after the start
// would then wait for that loop forever. The loop marks itself running as it begins.
void awaitListening(const httplib::Server &server)
{
    for (int waited = 0; !server.is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

bool RestServer::Start(int port, int workers)
{
    ServerState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.server)
        return false;
    const size_t threads = workers > 0 ? size_t(workers) : 1;
    const auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    auto server = makeServer(threads, s.limits, listening);
    // Both loopback addresses or none: a client that tries [::1] for "localhost" first must never
    // reach another program holding the port there.
    std::unique_ptr<httplib::Server> server6;
    bool bound = port > 0 && port <= 65535 && server->bind_to_port("127.0.0.1", port);
    if (bound && ipv6LoopbackAvailable()) {
        server6 = makeServer(threads, s.limits, std::make_shared<socket_t>(INVALID_SOCKET));
        bound = server6->bind_to_port("::1", port);
        if (!bound) {
            QLOG_WARN() << "Local REST server cannot listen on [::1] port" << port;
            ::close(*listening);
        }
    }
    if (!bound) {
        s.resources.clear(); // a later start registers them again
        return false;
    }
    httplib::Server *raw = server.get();
    s.server = std::move(server);
    s.port = port;
    s.thread = std::thread([raw] { raw->listen_after_bind(); });
    awaitListening(*raw);
    if (server6) {
        httplib::Server *raw6 = server6.get();
        s.server6 = std::move(server6);
        s.thread6 = std::thread([raw6] { raw6->listen_after_bind(); });
        awaitListening(*raw6);
    }
    return true;
}

bool RestServer::Stop()
{
    ServerState &s = state();
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::unique_ptr<httplib::Server> server6;
    std::thread thread6;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.server)
            return false;
        server = std::move(s.server);
        thread = std::move(s.thread);
        server6 = std::move(s.server6);
        thread6 = std::move(s.thread6);
        s.resources.clear();
        s.port = 0;
    }
    server->stop();
    if (server6)
        server6->stop();
    if (thread.joinable())
        thread.join();
    if (thread6.joinable())
        thread6.join();
    return true;
}

bool RestServer::IsStarted()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().server != nullptr;
}

int RestServer::Port()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().port;
}

void RestServer::SetConnectionLimits(const ConnectionLimits &limits)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().limits = limits;
}

void RestServer::SetAnswerTimeout(int ms)
{
    state().answerTimeoutMs = ms;
}

int RestServer::AnswerTimeout()
{
    return state().answerTimeoutMs;
}

} // namespace Server
