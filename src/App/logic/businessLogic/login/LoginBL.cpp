#include "logic/businessLogic/login/LoginBL.h"

#include "QsLog.h"
#include "device/DeviceTexts.h"
#include "logic/client/UserClient.h"
#include "orm/data/UserVO.h"
#include "orm/http/HttpInterceptor.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

namespace LoginBLDetail {

void answer(const LoginCallback &callback, const QString &message, int code)
{
    if (callback)
        callback(message, code);
}

// Shows the account-kind tip; true when the account is a mobile number or an e-mail address.
bool checkAccountKind(const QString &account)
{
    if (AppHelper::isMobileNumber(account) || AppHelper::isEmail(account))
        return true;
    Toast::showTip(2, TNotify::tr("请输入有效的手机号或者邮箱"), 1000);
    return false;
}

} // namespace LoginBLDetail

LoginBL *LoginBL::instance()
{
    static LoginBL login;
    return &login;
}

bool LoginBL::isLoggedIn()
{
    // The stored user of an earlier session is read when first asked for.
    const UserVO *user = getUser();
    if (!user)
        return false;
    if (user->id > 0)
        return true;
    QLOG_WARN() << "登录的user id无效:" << user->id;
    return false;
}

bool LoginBL::getVerifyCode(bool forRegistration, const QString &account, const LoginCallback &callback)
{
    HttpRequest::DefaultHttpInterceptor *request = nullptr;
    QString sentText;
    if (AppHelper::isMobileNumber(account)) {
        request = UserClient::instance()->getLoginVerifyCode(account, forRegistration);
        sentText = TNotify::tr("验证码短信已发出!");
    } else if (AppHelper::isEmail(account)) {
        request = UserClient::instance()->mailVerifyCode(account);
        sentText = TNotify::tr("验证码邮件已发出!");
    } else {
        Toast::showTip(2, TNotify::tr("请输入手机号或者邮箱号"), 1500);
        return false;
    }

    request
        ->success([callback, sentText](const HttpRequest::Response &) {
            if (callback)
                callback(sentText, 0);
            else
                Toast::showTip(0, sentText, 2000);
        })
        ->fail([callback](const HttpRequest::Response &response, int code) {
            Toast::showTip(1, response.msg, 2000);
            LoginBLDetail::answer(callback, response.msg, code);
        });
    return true;
}

void LoginBL::login(const QString &account, const QString &password, const QString &code,
                    const LoginCallback &callback)
{
    if (account.isEmpty() || (password.isEmpty() && code.isEmpty())) {
        Toast::showTip(2, TNotify::tr("账号，密码或验证码无效!"), 2000);
        return;
    }
    const QString failed = TNotify::tr("登录失败:") + QLatin1Char(' ');
    UserClient::instance()
        ->recordLogin(account, password, code)
        ->success([this, callback, failed](const HttpRequest::Response &, const UserVO &user) {
            takeOver(user, TNotify::tr("登录成功!"), failed, callback);
        })
        ->fail([callback, failed](const HttpRequest::Response &response, int) {
            LoginBLDetail::answer(callback, failed + response.msg, 1);
        });
}

void LoginBL::registerAccount(const QString &account, const QString &password, const QString &code,
                              const LoginCallback &callback)
{
    if (!LoginBLDetail::checkAccountKind(account))
        return;
    const bool mail = AppHelper::isEmail(account);
    const QString failed = TNotify::tr("注册失败:");
    UserClient::instance()
        ->registerAndModifyPwd(mail ? account : QString(), mail ? QString() : account, code, password,
                               QString())
        ->success([this, callback, failed](const HttpRequest::Response &, const UserVO &user) {
            takeOver(user, TNotify::tr("注册成功!"), failed, callback);
        })
        ->fail([callback, failed](const HttpRequest::Response &response, int) {
            LoginBLDetail::answer(callback, failed + response.msg, 1);
        });
}

void LoginBL::resetPassword(const QString &account, const QString &password, const QString &code,
                            const LoginCallback &callback)
{
    if (!LoginBLDetail::checkAccountKind(account))
        return;
    HttpRequest::DataInterceptor<UserVO> *request =
        AppHelper::isEmail(account) ? UserClient::instance()->mailForgetPwd(account, code, password)
                                    : UserClient::instance()->registerAndModifyPwd(
                                          QString(), account, code, password, QStringLiteral("updatePwd"));
    request
        ->success([callback](const HttpRequest::Response &, const UserVO &) {
            LoginBLDetail::answer(callback, TNotify::tr("密码重置成功!"), 0);
        })
        ->fail([callback](const HttpRequest::Response &response, int) {
            LoginBLDetail::answer(callback, TNotify::tr("密码重置失败:") + response.msg, 1);
        });
}

void LoginBL::takeOver(const UserVO &user, const QString &message, const QString &failurePrefix,
                       const LoginCallback &callback)
{
    // An accepted reply without a user (no data object, or no id) would log in nobody.
    if (user.id <= 0) {
        QLOG_WARN() << "The server accepted the account request but sent no user with an id; nothing changes";
        LoginBLDetail::answer(callback, failurePrefix + TNotify::tr("服务器没有返回有效的用户"), 1);
        return;
    }
    if (!writeUserFile(user))
        QLOG_WARN() << "The user file could not be written; the next start will not know the user";
    holdUser(new UserVO(user));
    LoginBLDetail::answer(callback, message, 0);
    emit userLogin(m_user);
}
