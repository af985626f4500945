#pragma once

#include "orm/client/BaseClient.h"

#include <QPair>
#include <QString>
#include <QVector>

// Fetches the configuration the maker's server keeps per product and device: project settings,
// engine lists, engine languages, language settings, the server list and the tab list. Every
// request is a GET without an Authorization header on the current API base; each operation
// returns its raw-text interceptor at once and the caller reads the reply.
class ConfigClient : public BaseClient
{
public:
    using QueryPairs = QVector<QPair<QString, QString>>;

    ConfigClient() : BaseClient(QString(), 0) {}

    // The process-wide client is CloudConfigHelper::apiServer().

    // GET on pathFormat ("%1" is the API base) with the pairs as query items, in order.
    HttpRequest::RawHttpInterceptor *requestGet(const QString &pathFormat, const QueryPairs &pairs);
    // GET on pathFormat for one device: "vid", "pid", "uuid", "type" and "model". By uuid the
    // ids are "0" and type "1"; otherwise the ids are "0x" and at least four lower-case hex
    // digits, uuid empty and type "0".
    HttpRequest::RawHttpInterceptor *requestForDevice(const QString &pathFormat, bool byUuid, int vid,
                                                      int pid, int model, const QString &uuid);

    HttpRequest::RawHttpInterceptor *requestProjectSetting(const QString &uuid, int model);
    HttpRequest::RawHttpInterceptor *requestProjectSettingFor(int vid, int pid, int model);
    HttpRequest::RawHttpInterceptor *requestEngines(const QString &uuid, int model);
    HttpRequest::RawHttpInterceptor *requestEnginesFor(int vid, int pid, int model);
    HttpRequest::RawHttpInterceptor *requestLanguageSetting(const QString &uuid, int model);
    HttpRequest::RawHttpInterceptor *requestLanguageSettingFor(int vid, int pid, int model);
    HttpRequest::RawHttpInterceptor *requestEngineLanguages(bool md5Only);
    HttpRequest::RawHttpInterceptor *requestServerList();
    HttpRequest::RawHttpInterceptor *requestTabList(const QString &deviceToken, const QString &type,
                                                    bool onlyMd5);
};
