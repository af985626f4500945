#include "util/RestServerHelper.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/LocalAccessToken.h"
#include "util/server/RestServer.h"

RestServerHelper *RestServerHelper::instance()
{
    static RestServerHelper helper;
    return &helper;
}

RestServerHelper::~RestServerHelper()
{
    Server::RestServer::Stop();
}

void RestServerHelper::sendResponse(const std::shared_ptr<Server::Session> &session, const QString &body)
{
    const QByteArray bytes = body.toUtf8();
    Server::Multimap headers;
    headers.emplace("Content-Length", std::to_string(bytes.size()));
    headers.emplace("Connection", "close");
    session->close(200, std::string(bytes.constData(), size_t(bytes.size())), headers);
}

bool RestServerHelper::startServer()
{
    const DistributorRegistry registry = IDistributor::instance()->registry();
    QLOG_DEBUG() << "Handlers count - " << registry.size();
    for (const DistributorEntryPtr &entry : registry) {
        auto resource = std::make_shared<Server::Resource>();
        const QString path = QStringLiteral("/api/") + entry->name;
        resource->set_path(path.toStdString());
        QLOG_INFO() << qUtf8Printable(QStringLiteral("Start Restful - [get]  %1").arg(path));
        resource->set_method_handler("OPTIONS", [](const std::shared_ptr<Server::Session> &session) {
            sendResponse(session, QStringLiteral("{\"code\":0,\"msg\":\"\",\"success\":true}"));
        });
        resource->set_method_handler("GET", [entry](const std::shared_ptr<Server::Session> &session) {
            QMap<QString, QVariant> items;
            for (const auto &parameter : session->request().queryParameters)
                items.insert(QString::fromStdString(parameter.first),
                             QVariant(QString::fromStdString(parameter.second)));
            IDistributor::dispatchReporting(entry, items, [session](const RestfulResult &result, bool threw) {
                if (threw) {
                    Server::Multimap headers;
                    headers.emplace("Content-Type", "application/json");
                    headers.emplace("Connection", "close");
                    session->close(500, R"({"code":500,"message":"internal error"})", headers);
                    return;
                }
                sendResponse(session, result.toJsonString(false));
            });
        });
        Server::RestServer::AddResource(resource);
    }
    const AppConfig config = Configurations::get()->snapshot();
    const int port = config.restServerPort;
    Server::RestServer::ConnectionLimits limits;
    if (config.restKeepAliveTimeoutSecs > 0)
        limits.keepAliveTimeoutSecs = config.restKeepAliveTimeoutSecs;
    if (config.restReadTimeoutMs > 0)
        limits.readTimeoutMs = config.restReadTimeoutMs;
    if (config.restQueueLimit > 0)
        limits.queueLimit = config.restQueueLimit;
    Server::RestServer::SetConnectionLimits(limits);
    if (!LocalAccessToken::publish()) {
        QLOG_WARN() << "Restful server is not started: the access token could not be published";
        return false;
    }
    if (!Server::RestServer::Start(port, 30)) {
        QLOG_WARN() << "Restful server could not start at" << port;
        return false;
    }
    QLOG_INFO() << "Restful server is started at " << port;
    return true;
}
