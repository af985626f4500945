#pragma once

#include "logic/businessLogic/login/ILoginBL.h"

#include <QJsonValue>

class DeviceContext;

// A token-service reply as read: the code and message, and the tokens of either reply form.
struct TokenReply
{
    QString code;    // "resp_code" as text; empty when missing or not a string
    QString message; // "resp_msg"
    QString accessToken;
    QString refreshToken;

    static TokenReply parse(const QString &body);
};

// The data of an accepted device-login answer.
struct DeviceLoginReply
{
    QString deviceToken; // empty when missing or not a string
    QJsonValue oauthId;  // null: the previous OAuth id stays; otherwise its text replaces it

    // False when the data is no JSON object.
    static bool parse(const QString &data, DeviceLoginReply *reply);
};

// Device login and account tokens. A device logs in by its serial number and keeps the returned
// device token and OAuth id on its context; a failed login leaves the installation's default
// device token there. The account's access and refresh tokens are held in memory only
// (appConfig.accessToken / appConfig.refreshToken); the bearer header of later requests takes
// the access token from there. Logout, registration and password reset do nothing here.
class LoginBLV2 : public ILoginBL
{
    Q_OBJECT
public:
    static LoginBLV2 *instance();

    // Logs the device in; the callback gets ("", 0) on success, (message, 1) on failure, after
    // the device token has been set. An empty serial number is refused (logged, no callback);
    // an answer that arrives after the context was destroyed is dropped.
    void deviceLogin(DeviceContext *context, const LoginCallback &callback);
    // Stores the tokens of a token-service reply; true when stored. Answers the callback either way.
    bool handleTokenReply(const QString &body, const LoginCallback &callback);

    // The device token a device gets when its own login failed: the installation setting
    // "/Setting/DefaultDeviceToken". Never logged.
    static QString defaultDeviceToken();
    // Whether a token-check reply reports the token active ("active" is true).
    static bool isTokenActive(const QString &body);

    void checkToken(const LoginCallback &callback) override;
    bool getVerifyCode(bool forRegistration, const QString &account, const LoginCallback &callback) override;
    bool isLoggedIn() override;
    void login(const QString &account, const QString &password, const QString &code,
               const LoginCallback &callback) override;
    void registerAccount(const QString &account, const QString &password, const QString &code,
                         const LoginCallback &callback) override;
    void resetPassword(const QString &account, const QString &password, const QString &code,
                       const LoginCallback &callback) override;
    void logout() override;

private:
    LoginBLV2() = default;
};
