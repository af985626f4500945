#pragma once

#include "orm/client/BaseClient.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class AudioRecordVO;
class DeviceContext;

namespace HttpRequest {
template <class T> class DataInterceptor;
template <class T> class ArrayInterceptor;
} // namespace HttpRequest

// What a device login sends: the device's identity at the server. A USB device fills vid and pid,
// a Bluetooth LE device uuid and bleMac.
struct DeviceLoginParams
{
    QString sn;
    int model = 0;
    QString vid; // "0x" and four lower-case hexadecimal digits
    QString pid;
    QString uuid;
    QString bleMac;
    QString platform;
    QString product;
    QString version;
    QString category;

    // Fills the record from the context's hardware record and matched identifier.
    static DeviceLoginParams fromContext(const DeviceContext &context);
    // The compact JSON of the record (model as a number), for the log.
    QString toJsonText() const;
};

// The client of the maker's main server API. Every operation sends one asynchronous request
// and returns its interceptor at once, for the caller to attach its callbacks to before control
// returns to the event loop; null means nothing was sent.
//
// Two bases are used: the client's base (paths begin with "/") and the configured API base read
// at each call (AppHelper::getApiBaseUrl).
class MainClientV2 : public BaseClient
{
public:
    // The process-wide client (GUI thread); its base is the configured API base at each call.
    static MainClientV2 *instance();

    explicit MainClientV2(const QString &baseUrl);

    // The account service's client credentials (the Base64 text after "Basic "): the
    // installation setting "/Setting/ApiClientCredentials". Never logged.
    static QString clientCredentials();

    // Logs the device in by its serial number: POST "api-product/device/loginForDevice" on the
    // configured base, the DeviceLoginParams and "sign" (the time in ms) as one sorted JSON
    // object. Remembers the context for uploadRecord. Null (after an ERROR line and a statistics
    // event) for a null context.
    HttpRequest::DefaultHttpInterceptor *loginForDevice(DeviceContext *context);

    // The account's token service on the client's base ("/oauth/token" and
    // "/api-uaa/oauth/check_token"), with the Basic client credentials. The values travel in
    // the query, as the service asks; logged URLs have them masked. The code is not sent.
    HttpRequest::RawHttpInterceptor *oauthToken(const QString &mobile, const QString &password,
                                                const QString &code);
    HttpRequest::RawHttpInterceptor *refreshToken(const QString &refreshToken);
    HttpRequest::RawHttpInterceptor *checkToken(const QString &token);

    // GET ".../productReleaseStatus": "model", then "vid"/"pid" and "type" 0 for a USB device
    // (empty uuid), or "uuid" and "type" 1. The answer's data "1" means released.
    HttpRequest::DefaultHttpInterceptor *productReleaseStatus(int vid, int pid, int model,
                                                              const QString &uuid);
    // GET "api-product/firmwareManagement/compareVersion"; "firmwareVersion" only when >= 0.
    HttpRequest::RawHttpInterceptor *compareFirmwareVersion(int model, int firmwareVersion);
    // GET "api-product/generic/privacyStatus" for the serial number.
    HttpRequest::RawHttpInterceptor *requestPrivacyStatus(const QString &sn);
    // POST "api-product/generic/updateDevice" with {"sn", "privacyStatus": 1 or 0}.
    HttpRequest::RawHttpInterceptor *updatePrivacyStatus(const QString &sn, bool status);

    // Binds the user id to a device: POST "/api-product/generic/device/updateUserId" on the
    // client's base with "deviceToken" (the context's) and "oauthId". Null unless the context
    // has a device token and no server user id yet, and the id is not empty. The answer is
    // {"resp_code", "resp_msg", "datas"}.
    HttpRequest::RawHttpInterceptor *updateUserId(const QString &oauthId, DeviceContext *context);

    // DELETE "api-product/device/removeBySn/<sn>"; an empty number takes the current device's,
    // read unlocked: called on the GUI thread only (the tester dialog). Null when no serial
    // number is known (or it is "." or "..", which no path can carry).
    HttpRequest::RawHttpInterceptor *removeDeviceBySn(const QString &sn);
    // DELETE "api-product/irecordShare/<id>", the id encoded as one path segment. Null (nothing
    // sent) for an empty id, "." or "..", which would name another resource.
    HttpRequest::DefaultHttpInterceptor *deleteRecord(const QString &id);
    // POST "api-product/irecordShare/editiorSaveRecord": the map as one JSON object, with the
    // device token of the device that logged in last (empty when none is alive) as the
    // Authorization header.
    HttpRequest::DataInterceptor<AudioRecordVO> *uploadRecord(const QVariantMap &record);
    // The same with the given device token, from any thread (the outcome reaches the calling
    // thread's event loop).
    static HttpRequest::DataInterceptor<AudioRecordVO> *uploadRecordWithToken(const QVariantMap &record,
                                                                              const QString &token);
    // The token uploadRecord sends now (the logged-in device's); GUI thread.
    QString recordToken() const;

    // Requests nothing in the program calls.
    HttpRequest::RawHttpInterceptor *queryApiLimits(const QString &sn, const QString &engines);
    HttpRequest::RawHttpInterceptor *uploadApiStatistic(const QString &token, const QString &sn, int total,
                                                        const QString &engines);
    // Null unless the context has an OAuth id and a device token and no server user id yet.
    HttpRequest::RawHttpInterceptor *updateByDeviceToken(DeviceContext *context);
    HttpRequest::ArrayInterceptor<AudioRecordVO> *getRecords(const QString &userId);

    // GET "api-product/generic/getJiuTianDeviceInfo" on the configured base with "deviceToken",
    // with the bearer header. The answer is {"resp_code", "resp_msg", "datas"}.
    HttpRequest::RawHttpInterceptor *getJiuTianDeviceInfo(const QString &deviceToken);
    // POST to the operator's device-report endpoint: fields with "params" set to the fixed
    // report object, compact with sorted members. No Authorization header: the operator's
    // host is not the maker's.
    HttpRequest::RawHttpInterceptor *reportDevice(const QJsonObject &fields);
    // POST to the operator's chat endpoint, signed in "App-Sign" (SHA-256 hex of
    // "apiKey-secret-traceId-timestamp"). "zh" and "en" put a translation prompt before the
    // text. The key travels encoded in the query and is masked in the log; the text's length
    // only is logged. No Authorization header. The last two arguments are not used.
    HttpRequest::RawHttpInterceptor *chatTranslate(const QString &text, const QString &from,
                                                   const QString &to, const QString &apiKey,
                                                   const QString &secret, const QString &unused1 = QString(),
                                                   const QString &unused2 = QString());

    // "App-Sign": SHA-256 of "apiKey-secret-traceId-timestamp" (UTF-8) as lower-case hex.
    static QString appSign(const QString &apiKey, const QString &secret, const QString &traceId,
                           const QString &timestamp);
    // The fixed "params" object of the device report ("innerIp" and "mac" from the settings
    // "DeviceReportInnerIp" (two addresses joined by ";") and "DeviceReportMac").
    static QJsonObject deviceReportParams();
    // The operators' endpoints: the settings "DeviceReportServer" and "ChatTranslateServer"
    // of the engine defaults file, each a host (https, the report on port 11443) or an origin
    // "scheme://host[:port]". Empty when not set.
    static QString deviceReportUrl();
    static QString chatTranslateUrl();

    // The context of the last device login, or null when there was none or it is gone.
    DeviceContext *device() const;

private:
    HttpRequest::RawHttpInterceptor *tokenRequest(const QString &path, HttpClient &client) const;

    DeviceContext *m_device = nullptr;
    std::weak_ptr<int> m_deviceAlive;
};
