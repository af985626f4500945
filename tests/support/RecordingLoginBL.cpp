#include "RecordingLoginBL.h"

namespace KelvarinTest {

bool RecordingLoginBL::getVerifyCode(bool forRegistration, const QString &account,
                                     const LoginCallback &callback)
{
    calls << QStringLiteral("code %1 %2")
                 .arg(forRegistration ? QStringLiteral("true") : QStringLiteral("false"), account);
    pending << callback;
    return true;
}

void RecordingLoginBL::login(const QString &account, const QString &password, const QString &code,
                             const LoginCallback &callback)
{
    calls << QStringLiteral("login %1 %2 %3").arg(account, password, code);
    pending << callback;
}

void RecordingLoginBL::registerAccount(const QString &account, const QString &password, const QString &code,
                                       const LoginCallback &callback)
{
    calls << QStringLiteral("register %1 %2 %3").arg(account, password, code);
    pending << callback;
}

void RecordingLoginBL::resetPassword(const QString &account, const QString &password, const QString &code,
                                     const LoginCallback &callback)
{
    calls << QStringLiteral("reset %1 %2 %3").arg(account, password, code);
    pending << callback;
}

bool RecordingLoginBL::answer(const QString &message, int code)
{
    if (pending.isEmpty())
        return false;
    const LoginCallback callback = pending.takeFirst();
    if (callback)
        callback(message, code);
    return true;
}

void RecordingLoginBL::clear()
{
    calls.clear();
    pending.clear();
}

} // namespace KelvarinTest
