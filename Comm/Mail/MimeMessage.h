#pragma once

#include "CommExport.h"
#include "EmailAddress.h"
#include "MimePart.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QIODevice;

// A mail message: sender, recipients, subject, custom header lines and one content part.
// The message deletes only the container it made itself; other content belongs to its maker.
class COMM_EXPORT MimeMessage : public QObject
{
    Q_OBJECT
public:
    enum RecipientType
    {
        To = 0,
        Cc = 1,
        Bcc = 2
    };

    // With createAutoMimeContent a new multipart/related container becomes the content.
    explicit MimeMessage(bool createAutoMimeContent = true);
    ~MimeMessage() override;

    void setSender(const EmailAddress &sender);
    const EmailAddress &getSender() const;
    void addRecipient(const EmailAddress &recipient, RecipientType type = To);
    void addTo(const EmailAddress &recipient);
    void addCc(const EmailAddress &recipient);
    void addBcc(const EmailAddress &recipient);
    const QList<EmailAddress> &getRecipients(RecipientType type = To) const;
    void setSubject(const QString &subject);
    const QString &getSubject() const;
    // A complete header line without its CR LF.
    void addCustomHeader(const QString &header);
    const QStringList &getCustomHeaders() const;
    void setHeaderEncoding(MimePart::Encoding encoding);
    MimePart::Encoding getHeaderEncoding() const;

    void setContent(MimePart *content);
    MimePart *getContent() const;
    // Adds the part to the content when the content is a multipart.
    void addPart(MimePart *part);
    QList<MimePart *> getParts() const;

    // Writes the message; false (nothing written) without content.
    bool writeToDevice(QIODevice *device) const;
    virtual QString toString() const;

    // The header word of a text in the given encoding; begins with a blank unless empty.
    static QByteArray formatHeaderWord(const QString &text, MimePart::Encoding encoding);
    static QByteArray formatAddress(const EmailAddress &address, MimePart::Encoding encoding);

private:
    EmailAddress m_sender;
    QList<EmailAddress> m_recipientsTo;
    QList<EmailAddress> m_recipientsCc;
    QList<EmailAddress> m_recipientsBcc;
    QString m_subject;
    QStringList m_customHeaders;
    MimePart *m_content = nullptr;
    // The container made by the constructor, deleted with the message.
    MimePart *m_autoContent = nullptr;
    MimePart::Encoding m_headerEncoding = MimePart::_8Bit;
};
