#include "logic/client/MainClientV2.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/EngineDefaults.h"
#include "config/InstallationDefaults.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace {

QString loginHexId(int id)
{
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0')).toLower();
}

// A caller-supplied value as one path segment ("/", "?", "#" and "%" encoded); empty for a value
// that cannot be one: empty, "." or ".." (URLs resolve those against the path before sending).
QString encodedPathSegment(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// An operator's endpoint from its setting: a bare host gets https and the default port; an
// origin ("scheme://host[:port]") is taken as it stands.
QString operatorUrl(const QString &settingName, int defaultPort, const QString &path)
{
    const QString origin = EngineDefaults().origin(settingName, defaultPort);
    return origin.isEmpty() ? QString() : origin + path;
}

QString basicAuthorization()
{
    return QStringLiteral("Basic ") + MainClientV2::clientCredentials();
}

} // namespace

DeviceLoginParams DeviceLoginParams::fromContext(const DeviceContext &context)
{
    DeviceLoginParams params;
    if (const DeviceHardwareInfo *hardware = context.device) {
        params.sn = hardware->serialNumber;
        params.model = hardware->model;
        params.product = hardware->product;
        if (context.isBluetooth())
            params.bleMac = hardware->address;
    }
    const DeviceIdentifierPtr ident = context.deviceIdent();
    if (context.isBluetooth()) {
        params.uuid = ident->uuid;
    } else if (ident) {
        params.vid = loginHexId(ident->vid);
        params.pid = loginHexId(ident->pid);
    }
    params.platform = QStringLiteral("Windows");
    params.version = UpgradeHelper::getCurrentVersion();
    params.category = QStringLiteral("");
    return params;
}

QString DeviceLoginParams::toJsonText() const
{
    QJsonObject object;
    object.insert(QStringLiteral("sn"), sn);
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("vid"), vid);
    object.insert(QStringLiteral("pid"), pid);
    object.insert(QStringLiteral("uuid"), uuid);
    object.insert(QStringLiteral("bleMac"), bleMac);
    object.insert(QStringLiteral("platform"), platform);
    object.insert(QStringLiteral("product"), product);
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("category"), category);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

MainClientV2 *MainClientV2::instance()
{
    static MainClientV2 client(AppHelper::getApiBaseUrl());
    // A server chosen later (the speed test's choice) takes effect with the next request.
    const QString base = AppHelper::getApiBaseUrl();
    if (client.baseUrl != base)
        client.baseUrl = base;
    return &client;
}

MainClientV2::MainClientV2(const QString &baseUrl) : BaseClient(baseUrl, 1) {}

QString MainClientV2::clientCredentials()
{
    return Configurations::get()->secretValue(QStringLiteral("/Setting/ApiClientCredentials"),
                                              InstallationDefaults::apiClientCredentials());
}

DeviceContext *MainClientV2::device() const
{
    return m_deviceAlive.expired() ? nullptr : m_device;
}

HttpRequest::DefaultHttpInterceptor *MainClientV2::loginForDevice(DeviceContext *context)
{
    if (!context) {
        const QString text = QStringLiteral("设备上下文为空!");
        QLOG_ERROR() << qUtf8Printable(text);
        return nullptr;
    }
    m_device = context;
    m_deviceAlive = context->aliveToken();

    const DeviceLoginParams params = DeviceLoginParams::fromContext(*context);
    const QString sign = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString url = AppHelper::getApiBaseUrl() + QStringLiteral("api-product/device/loginForDevice");
    QLOG_DEBUG() << "loginUrl - " << qUtf8Printable(url) << qUtf8Printable(params.toJsonText());

    HttpClient client(url);
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    client.formParam(QStringLiteral("sn"), params.sn);
    client.formParam(QStringLiteral("model"), QString::number(params.model));
    if (!params.uuid.isEmpty()) {
        client.formParam(QStringLiteral("uuid"), params.uuid);
        client.formParam(QStringLiteral("bleMac"), params.bleMac);
    } else {
        client.formParam(QStringLiteral("vid"), params.vid);
        client.formParam(QStringLiteral("pid"), params.pid);
    }
    client.formParam(QStringLiteral("platform"), params.platform);
    client.formParam(QStringLiteral("product"), params.product);
    client.formParam(QStringLiteral("version"), params.version);
    client.formParam(QStringLiteral("category"), params.category);
    client.formParam(QStringLiteral("sign"), sign);
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::oauthToken(const QString &mobile, const QString &password,
                                                          const QString &code)
{
    Q_UNUSED(code)
    HttpClient client(baseUrl + QStringLiteral("/oauth/token"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.header(QStringLiteral("Authorization"), basicAuthorization());
    client.param(QStringLiteral("grant_type"), QStringLiteral("mobile_password2"));
    client.param(QStringLiteral("mobile"), mobile);
    client.param(QStringLiteral("password"), password);
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::refreshToken(const QString &refreshToken)
{
    HttpClient client(baseUrl + QStringLiteral("/oauth/token"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.header(QStringLiteral("Authorization"), basicAuthorization());
    client.param(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    client.param(QStringLiteral("refresh_token"), refreshToken);
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::checkToken(const QString &token)
{
    HttpClient client(baseUrl + QStringLiteral("/api-uaa/oauth/check_token"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.header(QStringLiteral("Authorization"), basicAuthorization());
    client.param(QStringLiteral("token"), token);
    client.post();
    return interceptor;
}

HttpRequest::DefaultHttpInterceptor *MainClientV2::productReleaseStatus(int vid, int pid, int model,
                                                                        const QString &uuid)
{
    HttpClient client(baseUrl + QStringLiteral("/api-product/customerProduct/productReleaseStatus"));
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    client.param(QStringLiteral("model"), QString::number(model));
    if (uuid.isEmpty()) {
        client.param(QStringLiteral("vid"), loginHexId(vid));
        client.param(QStringLiteral("pid"), loginHexId(pid));
        client.param(QStringLiteral("type"), 0);
    } else {
        client.param(QStringLiteral("uuid"), uuid);
        client.param(QStringLiteral("type"), 1);
    }
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::compareFirmwareVersion(int model, int firmwareVersion)
{
    HttpClient client(AppHelper::getApiBaseUrl() +
                      QStringLiteral("api-product/firmwareManagement/compareVersion"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.param(QStringLiteral("model"), model);
    if (firmwareVersion >= 0)
        client.param(QStringLiteral("firmwareVersion"), firmwareVersion);
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::requestPrivacyStatus(const QString &sn)
{
    HttpClient client(AppHelper::getApiBaseUrl() + QStringLiteral("api-product/generic/privacyStatus"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.param(QStringLiteral("sn"), sn);
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::updatePrivacyStatus(const QString &sn, bool status)
{
    HttpClient client(AppHelper::getApiBaseUrl() + QStringLiteral("api-product/generic/updateDevice"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    QJsonObject body;
    body.insert(QStringLiteral("sn"), sn);
    body.insert(QStringLiteral("privacyStatus"), status ? 1 : 0);
    client.json(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented)));
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::updateUserId(const QString &oauthId, DeviceContext *context)
{
    if (!context || oauthId.isEmpty() || context->deviceToken.load().isEmpty() ||
        !context->serverAuthUserId.load().isEmpty())
        return nullptr;
    HttpClient client(baseUrl + QStringLiteral("/api-product/generic/device/updateUserId"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.formParam(QStringLiteral("deviceToken"), context->deviceToken.load());
    client.formParam(QStringLiteral("oauthId"), oauthId);
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::removeDeviceBySn(const QString &sn)
{
    QString serial = sn;
    if (serial.isEmpty() && RunEnv::currentDevice && RunEnv::currentDevice->device)
        serial = RunEnv::currentDevice->device->serialNumber;
    QLOG_DEBUG() << "serialNumber" << qUtf8Printable(serial);
    const QString segment = encodedPathSegment(serial);
    if (segment.isEmpty())
        return nullptr;
    HttpClient client(
        QStringLiteral("%1api-product/device/removeBySn/%2").arg(AppHelper::getApiBaseUrl(), segment));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.remove();
    return interceptor;
}

HttpRequest::DefaultHttpInterceptor *MainClientV2::deleteRecord(const QString &id)
{
    QLOG_DEBUG() << "delete Record: " << qUtf8Printable(id);
    const QString segment = encodedPathSegment(id);
    if (segment.isEmpty()) {
        QLOG_WARN() << "delete Record: not a record id; nothing sent";
        return nullptr;
    }
    HttpClient client(AppHelper::getApiBaseUrl() + QStringLiteral("api-product/irecordShare/") + segment);
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    client.remove();
    return interceptor;
}

HttpRequest::DataInterceptor<AudioRecordVO> *MainClientV2::uploadRecord(const QVariantMap &record)
{
    return uploadRecordWithToken(record, recordToken());
}

QString MainClientV2::recordToken() const
{
    const DeviceContext *context = device();
    return context ? context->deviceToken.load() : QString();
}

HttpRequest::DataInterceptor<AudioRecordVO> *MainClientV2::uploadRecordWithToken(const QVariantMap &record,
                                                                                 const QString &token)
{
    if (token.isEmpty())
        QLOG_DEBUG() << "uploadRecord operate Token is empty";
    QLOG_DEBUG() << "upload Record Authorization: ";

    HttpClient client(AppHelper::getApiBaseUrl() +
                      QStringLiteral("api-product/irecordShare/editiorSaveRecord"));
    client.header(QStringLiteral("Authorization"), token.isNull() ? QStringLiteral("") : token);
    // The record carries the recording's text and translation.
    client.confidential(true);
    auto *interceptor = new HttpRequest::DataInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.interceptor(interceptor);
    client.formParams(record);
    client.useJson(true);
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::queryApiLimits(const QString &sn, const QString &engines)
{
    QLOG_DEBUG() << "MainClientV2::queryApiLimits:" << qUtf8Printable(sn) << "," << qUtf8Printable(engines);
    HttpClient client(QStringLiteral("%1api-product/statistics/checkUsage").arg(AppHelper::getApiBaseUrl()));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.param(QStringLiteral("sn"), sn);
    client.param(QStringLiteral("engines"), engines);
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::uploadApiStatistic(const QString &token, const QString &sn,
                                                                  int total, const QString &engines)
{
    QLOG_DEBUG() << "MainClientV2::uploadApiStatistic:" << qUtf8Printable(sn) << "," << total << ","
                 << qUtf8Printable(engines);
    HttpClient client(QStringLiteral("%1api-product/statistics/save").arg(AppHelper::getApiBaseUrl()));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    QJsonObject body;
    body.insert(QStringLiteral("token"), token);
    body.insert(QStringLiteral("sn"), sn);
    body.insert(QStringLiteral("total"), total);
    body.insert(QStringLiteral("engines"), engines);
    client.json(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented)));
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::updateByDeviceToken(DeviceContext *context)
{
    if (!context || context->oauthId.load().isEmpty() || context->deviceToken.load().isEmpty() ||
        !context->serverAuthUserId.load().isEmpty())
        return nullptr;
    HttpClient client(baseUrl + QStringLiteral("/api-product/device/updateByDeviceToken"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.formParam(QStringLiteral("deviceToken"), context->deviceToken.load());
    client.formParam(QStringLiteral("oauthId"), context->oauthId.load());
    client.post();
    return interceptor;
}

HttpRequest::ArrayInterceptor<AudioRecordVO> *MainClientV2::getRecords(const QString &userId)
{
    HttpClient client(baseUrl + QStringLiteral("/kelvarin-center/irecordShare/getRecords"));
    // The records carry the recordings' texts.
    client.confidential(true);
    auto *interceptor = new HttpRequest::ArrayInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.interceptor(interceptor);
    client.param(QStringLiteral("userId"), userId);
    client.useJson(false);
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::getJiuTianDeviceInfo(const QString &deviceToken)
{
    HttpClient client(AppHelper::getApiBaseUrl() +
                      QStringLiteral("api-product/generic/getJiuTianDeviceInfo"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.param(QStringLiteral("deviceToken"), deviceToken);
    client.get();
    return interceptor;
}

QString MainClientV2::appSign(const QString &apiKey, const QString &secret, const QString &traceId,
                              const QString &timestamp)
{
    const QString text = QStringLiteral("%1-%2-%3-%4").arg(apiKey, secret, traceId, timestamp);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QJsonObject MainClientV2::deviceReportParams()
{
    const EngineDefaults defaults;
    QJsonArray innerIp;
    const QStringList addresses =
        defaults.value(QStringLiteral("DeviceReportInnerIp")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &address : addresses)
        innerIp.append(address.trimmed());
    QJsonObject params;
    params.insert(QStringLiteral("innerIp"), innerIp);
    params.insert(QStringLiteral("netSpeed"), QStringLiteral("0Mbps"));
    params.insert(QStringLiteral("netType"), QStringLiteral("WiFi"));
    params.insert(QStringLiteral("platform"), QStringLiteral("rtos"));
    params.insert(QStringLiteral("sdkVersion"), QStringLiteral("ai_http_1.0"));
    params.insert(QStringLiteral("firmwareVersion"), QStringLiteral("0.0.5.2"));
    params.insert(QStringLiteral("imei"), QStringLiteral(""));
    params.insert(QStringLiteral("cmei"), QStringLiteral(""));
    params.insert(QStringLiteral("mac"), defaults.value(QStringLiteral("DeviceReportMac")));
    return params;
}

QString MainClientV2::deviceReportUrl()
{
    return operatorUrl(QStringLiteral("DeviceReportServer"), 11443,
                       QStringLiteral("/v2/customer/device/report"));
}

QString MainClientV2::chatTranslateUrl()
{
    return operatorUrl(QStringLiteral("ChatTranslateServer"), -1,
                       QStringLiteral("/csrobot/cschannels/openapi/chat/bizDialog"));
}

HttpRequest::RawHttpInterceptor *MainClientV2::reportDevice(const QJsonObject &fields)
{
    QJsonObject body = fields;
    body.insert(QStringLiteral("params"), deviceReportParams());
    HttpClient client(deviceReportUrl());
    // The operator's host gets no account token.
    HttpRequest::RawHttpInterceptor *interceptor = BaseClient(baseUrl, 0).rawInterceptor(&client);
    client.json(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *MainClientV2::chatTranslate(const QString &text, const QString &from,
                                                             const QString &to, const QString &apiKey,
                                                             const QString &secret, const QString &unused1,
                                                             const QString &unused2)
{
    Q_UNUSED(unused1)
    Q_UNUSED(unused2)
    const QString endpoint = chatTranslateUrl();
    QLOG_DEBUG() << "url=" << qUtf8Printable(endpoint);
    HttpClient client(endpoint + QStringLiteral("?apiKey=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(apiKey)));
    // The body and the reply carry what the user dictated.
    client.confidential(true);
    // The operator's host gets no account token.
    HttpRequest::RawHttpInterceptor *interceptor = BaseClient(baseUrl, 0).rawInterceptor(&client);

    const QString traceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    QString content = text;
    if (to == QLatin1String("zh"))
        content = QStringLiteral("我提供英文，你帮我翻译成中文，翻译内容是: ") + text;
    else if (to == QLatin1String("en"))
        content = QStringLiteral("我提供中文，你帮我翻译成英文。翻译内容是: ") + text;
    QLOG_DEBUG() << "text=" << text.size() << "characters ,content=" << content.size()
                 << "characters ,form=" << qUtf8Printable(from) << ",to=" << qUtf8Printable(to);

    client.header(QStringLiteral("App-Sign"), appSign(apiKey, secret, traceId, timestamp));
    client.header(QStringLiteral("Content-Type"), QStringLiteral("application/json;UTF-8"));

    QJsonObject body;
    body.insert(QStringLiteral("traceId"), traceId);
    body.insert(QStringLiteral("timestamp"), timestamp);
    body.insert(QStringLiteral("stream"), false);
    body.insert(QStringLiteral("content"), content);
    body.insert(QStringLiteral("promptName"), QStringLiteral("Work_Translation"));
    body.insert(QStringLiteral("sessionId"),
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    body.insert(QStringLiteral("showPluginResult"), false);
    client.json(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented)));
    client.post();
    return interceptor;
}
