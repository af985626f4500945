#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class UserVO;

// The answer of an account operation: code 0 is success, any other value a failure.
using LoginCallback = std::function<void(const QString &message, int code)>;

// The account logic behind one interface. The last user who logged in is kept in the user file
// ("config/user" in the data folder) so that the next start knows the user; logging out removes
// it. Used on the GUI thread only.
class ILoginBL : public QObject
{
    Q_OBJECT
public:
    explicit ILoginBL(QObject *parent = nullptr);
    ~ILoginBL() override;

    virtual void checkToken(const LoginCallback &callback);
    virtual bool getVerifyCode(bool forRegistration, const QString &account, const LoginCallback &callback);
    virtual bool isLoggedIn();
    // The held user, else the one read from the user file (then held); null without one. The
    // record stays owned by this object and valid until the next login or logout.
    virtual UserVO *getUser();
    virtual void login(const QString &account, const QString &password, const QString &code,
                       const LoginCallback &callback);
    virtual void registerAccount(const QString &account, const QString &password, const QString &code,
                                 const LoginCallback &callback);
    virtual void resetPassword(const QString &account, const QString &password, const QString &code,
                               const LoginCallback &callback);
    // Removes the user file, drops the held user, shows "登出成功" and emits userLogout.
    virtual void logout();

    // The path of the user file.
    static QString userFilePath();
    // The user record of the user file's bytes (the caller owns it); null when they hold no
    // JSON object.
    static UserVO *readUserRecord(const QByteArray &bytes);

signals:
    void userLogin(UserVO *user);
    void userLogout();

protected:
    // Writes the user file atomically, readable by the user only; false when it could not be.
    static bool writeUserFile(const UserVO &user);
    // Takes ownership of the record as the held user (the previous one is deleted).
    void holdUser(UserVO *user);

    UserVO *m_user = nullptr;

private:
    // The size and time of a user file found unreadable: it is not parsed (nor logged) again
    // until it changes.
    qint64 m_badFileSize = -1;
    QDateTime m_badFileTime;
};
