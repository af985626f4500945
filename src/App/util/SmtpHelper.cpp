#include "util/SmtpHelper.h"

#include "LangHelper.h"
#include "Mail/EmailAddress.h"
#include "Mail/MimeAttachment.h"
#include "Mail/MimeMessage.h"
#include "Mail/MimeText.h"
#include "Mail/SmtpClient.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/EngineDefaults.h"
#include "device/DeviceContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <memory>
#include <vector>

namespace SmtpHelperDetail {

constexpr int kConnectWaitMs = 30000;
constexpr int kLoginWaitMs = 30000;
constexpr int kSendWaitMs = 60000;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString recipientAddress(const QString &sender)
{
    // Called on the mail worker: the product is taken under the registry lock.
    const ProductInfoPtr product = RunEnv::currentProduct();
    if (product && !product->emailAddress.isEmpty())
        return product->emailAddress;
    return sender;
}

} // namespace SmtpHelperDetail

QString SmtpHelper::accountFilePath()
{
    return QFileInfo(EngineDefaults::filePath()).absolutePath() + QStringLiteral("/mail_account.ini");
}

SmtpHelper::Account SmtpHelper::account()
{
    Account account;
    const QString path = accountFilePath();
    if (!QFileInfo::exists(path))
        return account;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFile::permissions(path) & others) {
        QLOG_WARN() << "The mail account file was readable by others; restricting it to its owner:" << path;
        QFile::setPermissions(path, SmtpHelperDetail::kOwnerOnly);
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Mail"));
    account.host = settings.value(QStringLiteral("Host")).toString().trimmed();
    bool ok = false;
    const int port = settings.value(QStringLiteral("Port")).toInt(&ok);
    if (ok && port > 0 && port < 65536)
        account.port = port;
    account.sender = settings.value(QStringLiteral("Sender")).toString().trimmed();
    account.password = settings.value(QStringLiteral("Password")).toString().trimmed();
    settings.endGroup();
    return account;
}

void SmtpHelper::sendFeedbackMail(const QString &subject, const QString &content, QStringList attachments,
                                  std::function<void(int code, const QString &text)> callback)
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QLOG_WARN() << "The feedback mail blocks the GUI thread; send it from a worker";

    const Account acc = account();
    auto client = std::make_unique<SmtpClient>(acc.host, acc.port, SmtpClient::SslConnection);

    MimeMessage message;
    message.setSender(EmailAddress(acc.sender, QStringLiteral("Feedback")));
    const QString to = SmtpHelperDetail::recipientAddress(acc.sender);
    QLOG_DEBUG() << "Email to" << to;
    message.addTo(EmailAddress(to, QStringLiteral("Customer Service")));
    if (!to.isEmpty())
        message.addBcc(EmailAddress(acc.sender, QStringLiteral("vexo")));
    message.setSubject(subject);

    // The message's multipart content owns the parts; the files stay ours.
    std::vector<std::unique_ptr<QFile>> files;
    for (const QString &path : qAsConst(attachments)) {
        files.push_back(std::make_unique<QFile>(path));
        message.addPart(new MimeAttachment(files.back().get()));
    }
    message.addPart(new MimeText(content));

    auto fail = [&callback](const char *logLine, const char *key, const QString &defaultText) {
        QLOG_ERROR() << logLine;
        if (callback)
            callback(1, LangHelper::getUIString(QString::fromLatin1(key), defaultText));
    };

    client->connectToHost();
    if (!client->waitForReadyConnected(SmtpHelperDetail::kConnectWaitMs)) {
        fail("Failed to connect to host!", "ljyjfwqsb", QStringLiteral("连接邮件服务器失败!"));
        return;
    }
    client->login(acc.sender, acc.password, SmtpClient::AuthLogin);
    if (!client->waitForAuthenticated(SmtpHelperDetail::kLoginWaitMs)) {
        fail("Failed to login!", "yjfwqyzsb", QStringLiteral("邮件服务器验证失败!"));
        return;
    }
    client->sendMail(&message);
    if (!client->waitForMailSent(SmtpHelperDetail::kSendWaitMs)) {
        fail("Failed to send mail!", "yjfssb", QStringLiteral("邮件发送失败!"));
        return;
    }
    QLOG_INFO() << "Succeed to send mail!";
    if (callback)
        callback(0, LangHelper::getUIString(QStringLiteral("yjfscg"), QStringLiteral("邮件发送成功!")));
}
