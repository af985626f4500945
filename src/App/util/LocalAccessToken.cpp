#include "util/LocalAccessToken.h"

#include "QsLog.h"
#include "SingleInstance.h"
#include "util/AppHelper.h"

#include <QRandomGenerator>

QByteArray LocalAccessToken::token()
{
    static const QByteArray value = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        for (char &c : bytes)
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
        return bytes.toHex();
    }();
    return value;
}

QString LocalAccessToken::filePath()
{
    const QString folder = SingleInstanceGuard::runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/kelvarin-local-token");
}

bool LocalAccessToken::publish()
{
    const QString path = filePath();
    if (path.isEmpty()) {
        QLOG_WARN() << "No private runtime folder for the local access token";
        return false;
    }
    if (!AppHelper::writeFile(path, token(), QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        QLOG_WARN() << "Cannot write the local access token file" << path;
        return false;
    }
    return true;
}

bool LocalAccessToken::matches(const QByteArray &presented)
{
    const QByteArray expected = token();
    if (presented.size() != expected.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(presented.at(i) ^ expected.at(i));
    return diff == 0;
}
