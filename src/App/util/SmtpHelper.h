#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Sends the user's feedback as an e-mail from the program's sender account to the support
// address of the current device's product.
class SmtpHelper
{
public:
    // The sender account, supplied by the installation in "config/mail_account.ini" beside the
    // engine defaults, group "Mail": Host, Port (465 unless set), Sender and Password. The file
    // holds a secret and is kept readable by its owner only.
    struct Account
    {
        QString host;
        int port = 465;
        QString sender;
        QString password;
    };

    static QString accountFilePath();
    static Account account();

    // Sends one mail over SSL with AUTH LOGIN and returns when it is sent or has failed (up to
    // 120 s: call it on a worker thread). The callback, when given, is called once before the
    // function returns with 0 and the success text, or 1 and the failed step's text.
    static void sendFeedbackMail(const QString &subject, const QString &content, QStringList attachments,
                                 std::function<void(int code, const QString &text)> callback);
};
