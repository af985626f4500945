#include "logic/client/ConfigClient.h"

#include "logic/client/LanguageClient.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"

namespace {

const char *const projectSettingPath = "%1api-product/projectSetting/jsonForDeskTop";
const char *const enginesPath = "%1api-product/aiSetting/engines";
const char *const languageSettingPath = "%1api-product/languageSetting/jsonForDeskTop";
const char *const engineLanguagesPath = "%1api-product/engineLanguage/jsonAndMd5";
const char *const serverListPath = "%1api-product/clientSetting/serveList";
const char *const tabListPath = "%1api-product/tabManagement/tabList";

// An empty value still gives "name=": a null text would leave the "=" out.
QString queryValue(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

HttpRequest::RawHttpInterceptor *ConfigClient::requestGet(const QString &pathFormat, const QueryPairs &pairs)
{
    HttpClient client(pathFormat.arg(AppHelper::getApiBaseUrl()));
    for (const auto &pair : pairs)
        client.param(pair.first, queryValue(pair.second));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestForDevice(const QString &pathFormat, bool byUuid,
                                                                int vid, int pid, int model,
                                                                const QString &uuid)
{
    const QString zero = QStringLiteral("0");
    return requestGet(pathFormat,
                      {
                          {QStringLiteral("vid"), byUuid ? zero : LanguageClient::paddedHexId(vid)},
                          {QStringLiteral("pid"), byUuid ? zero : LanguageClient::paddedHexId(pid)},
                          {QStringLiteral("uuid"), byUuid ? uuid : QString()},
                          {QStringLiteral("type"), byUuid ? QStringLiteral("1") : zero},
                          {QStringLiteral("model"), QString::number(model)},
                      });
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestProjectSetting(const QString &uuid, int model)
{
    return requestForDevice(QLatin1String(projectSettingPath), true, 0, 0, model, uuid);
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestProjectSettingFor(int vid, int pid, int model)
{
    return requestForDevice(QLatin1String(projectSettingPath), false, vid, pid, model, QString());
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestEngines(const QString &uuid, int model)
{
    return requestForDevice(QLatin1String(enginesPath), true, 0, 0, model, uuid);
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestEnginesFor(int vid, int pid, int model)
{
    return requestForDevice(QLatin1String(enginesPath), false, vid, pid, model, QString());
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestLanguageSetting(const QString &uuid, int model)
{
    return requestForDevice(QLatin1String(languageSettingPath), true, 0, 0, model, uuid);
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestLanguageSettingFor(int vid, int pid, int model)
{
    return requestForDevice(QLatin1String(languageSettingPath), false, vid, pid, model, QString());
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestEngineLanguages(bool md5Only)
{
    return requestGet(QLatin1String(engineLanguagesPath), {{QStringLiteral("md5Only"), flagText(md5Only)}});
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestServerList()
{
    return requestGet(QLatin1String(serverListPath), {});
}

HttpRequest::RawHttpInterceptor *ConfigClient::requestTabList(const QString &deviceToken, const QString &type,
                                                              bool onlyMd5)
{
    return requestGet(QLatin1String(tabListPath), {
                                                      {QStringLiteral("type"), type},
                                                      {QStringLiteral("deviceToken"), deviceToken},
                                                      {QStringLiteral("onlyMd5"), flagText(onlyMd5)},
                                                  });
}
