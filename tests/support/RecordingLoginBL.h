#pragma once

#include "logic/businessLogic/login/ILoginBL.h"

#include <QList>
#include <QStringList>

namespace KelvarinTest {

// An account logic that sends nothing: it records each call ("code true 138…", "login a p c",
// "register a p c", "reset a p c") and keeps its callback, which the test answers when it
// chooses (answer), also after the dialog that asked is gone.
class RecordingLoginBL : public ILoginBL
{
    Q_OBJECT
public:
    using ILoginBL::ILoginBL;

    bool getVerifyCode(bool forRegistration, const QString &account, const LoginCallback &callback) override;
    void login(const QString &account, const QString &password, const QString &code,
               const LoginCallback &callback) override;
    void registerAccount(const QString &account, const QString &password, const QString &code,
                         const LoginCallback &callback) override;
    void resetPassword(const QString &account, const QString &password, const QString &code,
                       const LoginCallback &callback) override;

    // Calls the oldest kept callback with the message and code and drops it; false without one.
    bool answer(const QString &message, int code);
    void clear();

    QStringList calls;
    QList<LoginCallback> pending;
};

} // namespace KelvarinTest
