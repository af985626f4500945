#include "logic/businessLogic/login/ILoginBL.h"

#include "QsLog.h"
#include "device/DeviceTexts.h"
#include "orm/data/UserVO.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

ILoginBL::ILoginBL(QObject *parent) : QObject(parent) {}

ILoginBL::~ILoginBL()
{
    delete m_user;
}

void ILoginBL::checkToken(const LoginCallback &) {}

bool ILoginBL::getVerifyCode(bool, const QString &, const LoginCallback &)
{
    return false;
}

bool ILoginBL::isLoggedIn()
{
    return false;
}

UserVO *ILoginBL::getUser()
{
    if (m_user)
        return m_user;
    const QString path = userFilePath();
    const QFileInfo info(path);
    if (!info.exists())
        return nullptr;
    if (info.size() == m_badFileSize && info.lastModified() == m_badFileTime)
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return nullptr;
    m_user = readUserRecord(file.readAll());
    if (!m_user) {
        QLOG_WARN() << "The user file holds no user record; no user is logged in";
        m_badFileSize = info.size();
        m_badFileTime = info.lastModified();
    }
    return m_user;
}

UserVO *ILoginBL::readUserRecord(const QByteArray &bytes)
{
    const QJsonDocument doc = JsonHelper::Parse(bytes);
    return doc.isObject() ? new UserVO(doc.object()) : nullptr;
}

void ILoginBL::login(const QString &, const QString &, const QString &, const LoginCallback &) {}

void ILoginBL::registerAccount(const QString &, const QString &, const QString &, const LoginCallback &) {}

void ILoginBL::resetPassword(const QString &, const QString &, const QString &, const LoginCallback &) {}

void ILoginBL::logout()
{
    const QString path = userFilePath();
    if (QFile::exists(path))
        QFile::remove(path);
    holdUser(nullptr);
    Toast::showTip(0, TNotify::tr("登出成功"), 2000);
    emit userLogout();
}

QString ILoginBL::userFilePath()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/user");
}

bool ILoginBL::writeUserFile(const UserVO &user)
{
    const QString path = userFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return AppHelper::writeFile(path, user.toJson(true), QFile::ReadOwner | QFile::WriteOwner);
}

void ILoginBL::holdUser(UserVO *user)
{
    if (user == m_user)
        return;
    delete m_user;
    m_user = user;
}
