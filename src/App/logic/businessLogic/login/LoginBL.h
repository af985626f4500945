#pragma once

#include "logic/businessLogic/login/ILoginBL.h"

namespace HttpRequest {
struct Response;
}

// The account login with a mainland mobile number or an e-mail address: verification codes,
// login by password or code, registration, password reset. A successful login or registration
// stores the server's user in the user file, holds it and emits userLogin. Every callback may
// be empty. Used on the GUI thread only.
class LoginBL : public ILoginBL
{
    Q_OBJECT
public:
    static LoginBL *instance();

    // Sends the code request for a mobile number or an e-mail address; false (after an error
    // tip) for an account of neither kind, when nothing is sent.
    bool getVerifyCode(bool forRegistration, const QString &account, const LoginCallback &callback) override;
    // A user is held, or read from the user file, and its id is above 0.
    bool isLoggedIn() override;
    void login(const QString &account, const QString &password, const QString &code,
               const LoginCallback &callback) override;
    void registerAccount(const QString &account, const QString &password, const QString &code,
                         const LoginCallback &callback) override;
    // Leaves the held user and the user file alone.
    void resetPassword(const QString &account, const QString &password, const QString &code,
                       const LoginCallback &callback) override;

protected:
    LoginBL() = default;

private:
    // Takes over the user of an accepted login or registration. A user without an id above 0
    // is refused with failurePrefix and code 1, and nothing changes.
    void takeOver(const UserVO &user, const QString &message, const QString &failurePrefix,
                  const LoginCallback &callback);
};
