#include "logic/businessLogic/login/LoginBLV2.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceTexts.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "qui/Toast.h"
#include "util/JsonHelper.h"

#include <QJsonObject>

namespace {

const char *const failedLogin = "Failed to Login Device: ";

// The reply as it may be logged or shown: a token in its data is masked.
QString loggableReply(HttpRequest::Response response)
{
    response.data = HttpRedaction::body(response.data);
    return response.toString();
}

// A failure code for the caller: never 0, which would read as success.
int answerCode(int code)
{
    return code == 0 ? 1 : code;
}

void useDefaultToken(DeviceContext *context)
{
    context->deviceToken = LoginBLV2::defaultDeviceToken();
    QLOG_WARN() << "use default token";
}

// A device-login answer the server accepted but that carries no usable token, or a non-zero status.
void refuseDeviceLogin(DeviceContext *context, const HttpRequest::Response &response,
                       const LoginCallback &callback)
{
    const QString message = QLatin1String(failedLogin) + loggableReply(response);
    QLOG_ERROR() << qUtf8Printable(message);
    useDefaultToken(context);
    callback(message, 1);
}

} // namespace

LoginBLV2 *LoginBLV2::instance()
{
    static LoginBLV2 login;
    return &login;
}

QString LoginBLV2::defaultDeviceToken()
{
    return Configurations::get()->secretValue(QStringLiteral("/Setting/DefaultDeviceToken"),
                                              InstallationDefaults::defaultDeviceToken());
}

void LoginBLV2::deviceLogin(DeviceContext *context, const LoginCallback &callback)
{
    const QString serial = context && context->device ? context->device->serialNumber.load() : QString();
    if (serial.isEmpty()) {
        const QString text = QStringLiteral("serialNumber is empty, cannot device login ");
        QLOG_ERROR() << qUtf8Printable(text);
        return;
    }

    const QString debugKey = QStringLiteral("/Debug/DeviceLoginToken");
    if (Configurations::get()->contains(debugKey)) {
        const QString token = Configurations::get()->secretValue(debugKey, QString());
        context->deviceToken = token;
        if (!token.isEmpty()) {
            QLOG_INFO() << "设备登录成功 - token: " << token.size();
            callback(QStringLiteral(""), 0);
            return;
        }
    }

    HttpRequest::DefaultHttpInterceptor *request = MainClientV2::instance()->loginForDevice(context);
    // The answer may come after the device went away: the callbacks hold only a token of its life.
    const std::weak_ptr<int> alive = context->aliveToken();
    request
        ->success([context, alive, callback](const HttpRequest::Response &response) {
            if (alive.expired()) {
                QLOG_INFO() << "Device login answered for a device that is gone; ignored";
                return;
            }
            if (response.status != 0) {
                refuseDeviceLogin(context, response, callback);
                return;
            }
            DeviceLoginReply reply;
            if (!DeviceLoginReply::parse(response.data, &reply) || reply.deviceToken.isEmpty()) {
                QLOG_ERROR() << "Device login answer carries no device token";
                refuseDeviceLogin(context, response, callback);
                return;
            }
            context->deviceToken = reply.deviceToken;
            if (!reply.oauthId.isNull())
                context->oauthId = reply.oauthId.toString();
            QLOG_INFO() << "设备登录成功 - token: " << reply.deviceToken.size();
            callback(QStringLiteral(""), 0);
        })
        ->fail([context, alive, callback](const HttpRequest::Response &response, int code) {
            if (alive.expired()) {
                QLOG_INFO() << "Device login failed for a device that is gone; ignored";
                return;
            }
            const QString reply = loggableReply(response);
            QLOG_ERROR() << failedLogin << code << "," << qUtf8Printable(reply);
            useDefaultToken(context);
            callback(QLatin1String(failedLogin) + reply, 1);
        });
}

TokenReply TokenReply::parse(const QString &body)
{
    const QJsonObject object = JsonHelper::ParseString(body).object();
    TokenReply reply;
    reply.code = object.value(QLatin1String("resp_code")).toString();
    reply.message = object.value(QLatin1String("resp_msg")).toString();
    const QJsonObject datas = object.value(QLatin1String("datas")).toObject();
    if (!datas.value(QLatin1String("access_token")).isNull()) {
        reply.accessToken = datas.value(QLatin1String("access_token")).toString();
        reply.refreshToken = datas.value(QLatin1String("refresh_token")).toString();
    } else if (!datas.value(QLatin1String("value")).isNull()) {
        reply.accessToken = datas.value(QLatin1String("value")).toString();
        reply.refreshToken =
            datas.value(QLatin1String("refreshToken")).toObject().value(QLatin1String("value")).toString();
    }
    return reply;
}

bool DeviceLoginReply::parse(const QString &data, DeviceLoginReply *reply)
{
    const QJsonDocument doc = JsonHelper::ParseString(data);
    if (!doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    reply->deviceToken = object.value(QLatin1String("deviceToken")).toString();
    const QJsonValue oauthId = object.value(QLatin1String("oauthId"));
    // A missing member empties the id; JSON null keeps it.
    reply->oauthId = oauthId.isUndefined() ? QJsonValue(QStringLiteral("")) : oauthId;
    return true;
}

bool LoginBLV2::isTokenActive(const QString &body)
{
    const QJsonValue active = JsonHelper::ParseString(body).object().value(QLatin1String("active"));
    return active.isBool() && active.toBool();
}

bool LoginBLV2::handleTokenReply(const QString &body, const LoginCallback &callback)
{
    const TokenReply reply = TokenReply::parse(body);
    if (reply.code != QLatin1String("0")) {
        callback(reply.message, answerCode(reply.code.toInt()));
        return false;
    }
    if (reply.accessToken.isEmpty()) {
        QLOG_WARN() << "登录失败!" << qUtf8Printable(reply.message);
        callback(TMsg::tr("登录失败!"), 1);
        return false;
    }
    AppConfig &config = Configurations::get()->appConfig;
    config.accessToken = reply.accessToken;
    config.refreshToken = reply.refreshToken.isNull() ? QStringLiteral("") : reply.refreshToken;
    callback(TMsg::tr("登录成功!"), 0);
    return true;
}

void LoginBLV2::checkToken(const LoginCallback &callback)
{
    const QString accessToken = Configurations::get()->appConfig.accessToken;
    if (accessToken.isEmpty()) {
        callback(TMsg::tr("没有缓存的token"), 1);
        return;
    }
    MainClientV2::instance()
        ->checkToken(accessToken)
        ->success([this, callback](const QString &body) {
            if (isTokenActive(body)) {
                callback(TMsg::tr("Token有效"), 0);
                return;
            }
            QLOG_WARN() << "accessToken 无效，使用refreshToken刷新";
            MainClientV2::instance()
                ->refreshToken(Configurations::get()->appConfig.refreshToken)
                ->success([this, callback](const QString &reply) { handleTokenReply(reply, callback); })
                ->fail([callback](const QString &reply, int code) { callback(reply, answerCode(code)); });
        })
        ->fail([callback](const QString &reply, int code) {
            QLOG_WARN() << "Token check failed, code" << code;
            callback(reply, answerCode(code));
        });
}

bool LoginBLV2::getVerifyCode(bool, const QString &, const LoginCallback &)
{
    return false;
}

bool LoginBLV2::isLoggedIn()
{
    return false;
}

void LoginBLV2::login(const QString &account, const QString &password, const QString &code,
                      const LoginCallback &callback)
{
    if (account.isEmpty() || (password.isEmpty() && code.isEmpty())) {
        Toast::showTip(2, TNotify::tr("账号，密码或验证码无效!"), 2000);
        return;
    }
    MainClientV2::instance()
        ->oauthToken(account, password, code)
        ->success([this, callback](const QString &body) { handleTokenReply(body, callback); })
        ->fail([callback](const QString &body, int code) { callback(body, answerCode(code)); });
}

void LoginBLV2::registerAccount(const QString &, const QString &, const QString &, const LoginCallback &) {}

void LoginBLV2::resetPassword(const QString &, const QString &, const QString &, const LoginCallback &) {}

void LoginBLV2::logout() {}
