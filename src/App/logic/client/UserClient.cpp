#include "logic/client/UserClient.h"

#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "device/DeviceTexts.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/UserVO.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"

namespace UserClientDetail {

// The host of a setting, the installation's default when the setting is absent or empty.
QString hostSetting(const char *key, const QString &fallback)
{
    const QString host = Configurations::get()->value(QLatin1String(key)).toString().trimmed();
    return host.isEmpty() ? fallback : host;
}

QString schemeSetting()
{
    const QString scheme = Configurations::get()->snapshot().apiScheme;
    return scheme.isEmpty() ? QStringLiteral("https") : scheme;
}

// Adds the item unless its text is empty.
void optionalItem(HttpClient &client, const QString &name, const QString &value)
{
    if (!value.isEmpty())
        client.formParam(name, value);
}

} // namespace UserClientDetail

UserClient *UserClient::instance()
{
    static UserClient client(accountBaseUrl());
    return &client;
}

UserClient::UserClient(const QString &baseUrl) : BaseClient(baseUrl, 0) {}

QString UserClient::accountBaseUrl()
{
    return QStringLiteral("%1://%2/api/")
        .arg(UserClientDetail::schemeSetting(),
             UserClientDetail::hostSetting("/Setting/AccountServer", InstallationDefaults::accountServer()));
}

QString UserClient::upgradeCheckUrl()
{
    return QStringLiteral("%1://%2/getUpdateInfo")
        .arg(UserClientDetail::schemeSetting(),
             UserClientDetail::hostSetting("/Setting/UpgradeCheckServer",
                                           InstallationDefaults::upgradeCheckServer()));
}

QString UserClient::imageUploadUrl()
{
    return QStringLiteral("%1://%2/api/upload/image")
        .arg(UserClientDetail::schemeSetting(),
             UserClientDetail::hostSetting("/Setting/ImageUploadServer",
                                           InstallationDefaults::imageUploadServer()));
}

QString UserClient::verifyCodeErrorText(bool forRegistration, int code)
{
    if (code == 1)
        return forRegistration ? TMsg::tr("用户已注册, 请直接登录") : TMsg::tr("用户没有注册, 请先注册");
    return TMsg::tr("错误");
}

QString UserClient::loginErrorText(int code)
{
    switch (code) {
    case 1:
        return TMsg::tr("账号不存在");
    case 2:
        return TMsg::tr("验证码过期或无效");
    case 3:
        return TMsg::tr("密码错误");
    default:
        return TMsg::tr("账号不存在或密码错误");
    }
}

template <class T> HttpRequest::DataInterceptor<T> *UserClient::dataInterceptor(HttpClient *client) const
{
    auto *interceptor = new HttpRequest::DataInterceptor<T>(client, HttpHelper::instance());
    client->interceptor(interceptor);
    return interceptor;
}

// The error-text functions are installed before sending, so a failure reported while sending
// already finds them.
HttpRequest::DefaultHttpInterceptor *UserClient::getLoginVerifyCode(const QString &phone,
                                                                    bool forRegistration)
{
    HttpClient client(baseUrl + QStringLiteral("getLoginVerifyCode.json"));
    // The account (a phone number or e-mail address) stays out of the log.
    client.confidential(true);
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    if (!forRegistration)
        client.formParam(QStringLiteral("mark"), QStringLiteral("update"));
    client.formParam(QStringLiteral("phone"), phone);
    client.formParam(QStringLiteral("country"), QStringLiteral("86"));
    client.useJson(false);
    client.errorMessage([forRegistration](int code) { return verifyCodeErrorText(forRegistration, code); });
    client.post();
    return interceptor;
}

HttpRequest::DefaultHttpInterceptor *UserClient::mailVerifyCode(const QString &account)
{
    HttpClient client(baseUrl + QStringLiteral("mailVerifyCode"));
    // The account (a phone number or e-mail address) stays out of the log.
    client.confidential(true);
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    client.formParam(QStringLiteral("account"), account);
    client.useJson(false);
    client.post();
    return interceptor;
}

HttpRequest::DataInterceptor<UserVO> *UserClient::recordLogin(const QString &account, const QString &password,
                                                              const QString &code)
{
    HttpClient client(baseUrl + QStringLiteral("recordLogin.json"));
    // The account (a phone number or e-mail address) stays out of the log.
    client.confidential(true);
    auto *interceptor = dataInterceptor<UserVO>(&client);
    UserClientDetail::optionalItem(client, QStringLiteral("password"), password);
    UserClientDetail::optionalItem(client, QStringLiteral("code"), code);
    client.formParam(QStringLiteral("name"), account);
    client.useJson(false);
    client.errorMessage(&UserClient::loginErrorText);
    client.post();
    return interceptor;
}

HttpRequest::DataInterceptor<UserVO> *
UserClient::registerAndModifyPwd(const QString &account, const QString &phone, const QString &code,
                                 const QString &password, const QString &mark)
{
    HttpClient client(baseUrl + QStringLiteral("registerAndModifyPwd"));
    // The account (a phone number or e-mail address) stays out of the log.
    client.confidential(true);
    auto *interceptor = dataInterceptor<UserVO>(&client);
    UserClientDetail::optionalItem(client, QStringLiteral("account"), account);
    UserClientDetail::optionalItem(client, QStringLiteral("phone"), phone);
    client.formParam(QStringLiteral("code"), code);
    client.formParam(QStringLiteral("password"), password);
    client.formParam(QStringLiteral("mark"), mark);
    client.useJson(false);
    client.post();
    return interceptor;
}

HttpRequest::DataInterceptor<UserVO> *UserClient::mailForgetPwd(const QString &account, const QString &code,
                                                                const QString &password)
{
    HttpClient client(baseUrl + QStringLiteral("mailForgetPwd"));
    // The account (a phone number or e-mail address) stays out of the log.
    client.confidential(true);
    auto *interceptor = dataInterceptor<UserVO>(&client);
    client.formParam(QStringLiteral("account"), account);
    client.formParam(QStringLiteral("code"), code);
    client.formParam(QStringLiteral("password"), password);
    client.useJson(false);
    client.post();
    return interceptor;
}

HttpRequest::DefaultHttpInterceptor *UserClient::getClientIpAddress()
{
    HttpClient client(AppHelper::getApiBaseUrl() + QStringLiteral("api-product/ipBlack/getClientIpAddress"));
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    client.get();
    return interceptor;
}

HttpRequest::DataInterceptor<AudioRecordVO> *UserClient::saveRecord(const AudioRecordVO *record)
{
    if (!record)
        return nullptr;
    HttpClient client(baseUrl + QStringLiteral("editiorSaveRecord"));
    // The record carries the recording's text and translation.
    client.confidential(true);
    auto *interceptor = dataInterceptor<AudioRecordVO>(&client);
    client.formParams(record->toVariantMap());
    client.useJson(true);
    client.post();
    return interceptor;
}

HttpRequest::DefaultHttpInterceptor *UserClient::getUserInfo(const QString &userid)
{
    HttpClient client(baseUrl + QStringLiteral("getUserInfo"));
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    client.formParam(QStringLiteral("userid"), userid);
    client.useJson(true);
    client.post();
    return interceptor;
}

HttpRequest::DefaultHttpInterceptor *UserClient::deleteRecord(qint64 id)
{
    return deleteRecord(QString::number(id));
}

HttpRequest::DefaultHttpInterceptor *UserClient::deleteRecord(const QString &id)
{
    HttpClient client(baseUrl + QStringLiteral("deleteRecord"));
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    client.formParam(QStringLiteral("id"), id);
    client.useJson(false);
    client.post();
    return interceptor;
}

HttpRequest::DefaultHttpInterceptor *UserClient::generateRecordShareKey(qint64 id)
{
    HttpClient client(baseUrl + QStringLiteral("generateRecordShareKey"));
    HttpRequest::DefaultHttpInterceptor *interceptor = defaultInterceptor(&client);
    client.param(QStringLiteral("id"), QString::number(id));
    client.get();
    return interceptor;
}

HttpRequest::ArrayInterceptor<AudioRecordVO> *UserClient::getRecords(const QString &userid)
{
    HttpClient client(baseUrl + QStringLiteral("getRecords.json"));
    // The records carry the recordings' texts.
    client.confidential(true);
    auto *interceptor = new HttpRequest::ArrayInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.interceptor(interceptor);
    client.formParam(QStringLiteral("userid"), userid);
    client.useJson(false);
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *UserClient::checkVersion(const QString &appVersion)
{
    HttpClient client(upgradeCheckUrl());
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.formParam(QStringLiteral("action"), QStringLiteral("checkVersion"));
    client.formParam(QStringLiteral("appid"), applicationId());
    client.formParam(QStringLiteral("appVersion"), appVersion);
    client.formParam(QStringLiteral("OS"), QStringLiteral("Windows"));
    client.useJson(true);
    client.post();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *UserClient::uploadImage(const QString &path)
{
    HttpClient client(imageUploadUrl());
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.upload(path);
    return interceptor;
}
