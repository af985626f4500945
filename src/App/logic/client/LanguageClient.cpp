#include "logic/client/LanguageClient.h"

#include "QsLog.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const appLanguageListPath = "%1api-product/applicationLanguage/mainAppIdLanguages";
const char *const appLanguagePath = "%1api-product/internationalization/mainAppIdJson";
const char *const languageListPath = "%1api-product/applicationLanguage/getLanguages";
const char *const languagePath = "%1api-product/internationalization/internationalizationJson";

QString urlFor(const char *pathTemplate)
{
    return QString::fromLatin1(pathTemplate).arg(AppHelper::getApiBaseUrl());
}

QJsonObject uuidDevice(const QString &uuid, int model)
{
    QJsonObject object;
    object.insert(QStringLiteral("uuid"), uuid);
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("appId"), BaseClient::applicationId());
    object.insert(QStringLiteral("type"), QStringLiteral("1"));
    return object;
}

QJsonObject usbDevice(int vid, int pid, int model)
{
    QJsonObject object;
    object.insert(QStringLiteral("vid"), LanguageClient::paddedHexId(vid));
    object.insert(QStringLiteral("pid"), LanguageClient::paddedHexId(pid));
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("appId"), BaseClient::applicationId());
    object.insert(QStringLiteral("type"), QStringLiteral("0"));
    return object;
}

QByteArray withLanguage(QJsonObject object, const QString &languageCode, bool isPackage)
{
    object.insert(QStringLiteral("languageCode"), languageCode);
    object.insert(QStringLiteral("isPackage"), isPackage);
    return QJsonDocument(object).toJson();
}

} // namespace

LanguageClient *LanguageClient::instance()
{
    static LanguageClient client;
    return &client;
}

LanguageClient::LanguageClient() : BaseClient(QString(), 0) {}

QString LanguageClient::paddedHexId(int id)
{
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

HttpRequest::RawHttpInterceptor *LanguageClient::requestAppLanguageList()
{
    HttpClient client(urlFor(appLanguageListPath));
    client.param(QStringLiteral("appId"), applicationId());
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *LanguageClient::requestAppLanguage(const QString &languageCode,
                                                                    bool isPackage)
{
    const QString url = urlFor(appLanguagePath);
    HttpClient client(url);
    client.param(QStringLiteral("appId"), applicationId());
    client.param(QStringLiteral("languageCode"), languageCode);
    client.param(QStringLiteral("isPackage"), isPackage);
    QLOG_TRACE() << "LanguageClient::requestAppLanguage:" << url << ":" << languageCode;
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *LanguageClient::requestLanguageList(const QString &uuid, int model)
{
    return postJson(languageListPath, QJsonDocument(uuidDevice(uuid, model)).toJson(),
                    "LanguageClient::requestLanguageList:");
}

HttpRequest::RawHttpInterceptor *LanguageClient::requestLanguageList(int vid, int pid, int model)
{
    return postJson(languageListPath, QJsonDocument(usbDevice(vid, pid, model)).toJson(),
                    "LanguageClient::requestLanguageList:");
}

HttpRequest::RawHttpInterceptor *LanguageClient::requestLanguage(const QString &uuid, int model,
                                                                 const QString &languageCode, bool isPackage)
{
    return postJson(languagePath, withLanguage(uuidDevice(uuid, model), languageCode, isPackage),
                    "LanguageClient::requestLanguage:");
}

HttpRequest::RawHttpInterceptor *LanguageClient::requestLanguage(int vid, int pid, int model,
                                                                 const QString &languageCode, bool isPackage)
{
    return postJson(languagePath, withLanguage(usbDevice(vid, pid, model), languageCode, isPackage),
                    "LanguageClient::requestLanguage:");
}

HttpRequest::RawHttpInterceptor *LanguageClient::postJson(const char *pathTemplate, const QByteArray &body,
                                                          const char *operation)
{
    const QString url = urlFor(pathTemplate);
    const QString text = QString::fromUtf8(body);
    HttpClient client(url);
    client.json(text);
    QLOG_DEBUG() << operation << url << ":" << text;
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.post();
    return interceptor;
}
