#include "MimeMessage.h"

#include "MimeMultiPart.h"
#include "QuotedPrintable.h"

#include <QBuffer>

MimeMessage::MimeMessage(bool createAutoMimeContent)
{
    if (createAutoMimeContent) {
        m_autoContent = new MimeMultiPart(MimeMultiPart::Related);
        m_content = m_autoContent;
    }
}

MimeMessage::~MimeMessage()
{
    delete m_autoContent;
}

void MimeMessage::setSender(const EmailAddress &sender)
{
    m_sender = sender;
}

const EmailAddress &MimeMessage::getSender() const
{
    return m_sender;
}

void MimeMessage::addRecipient(const EmailAddress &recipient, RecipientType type)
{
    switch (type) {
    case Cc:
        m_recipientsCc.append(recipient);
        break;
    case Bcc:
        m_recipientsBcc.append(recipient);
        break;
    default:
        m_recipientsTo.append(recipient);
        break;
    }
}

void MimeMessage::addTo(const EmailAddress &recipient)
{
    addRecipient(recipient, To);
}

void MimeMessage::addCc(const EmailAddress &recipient)
{
    addRecipient(recipient, Cc);
}

void MimeMessage::addBcc(const EmailAddress &recipient)
{
    addRecipient(recipient, Bcc);
}

const QList<EmailAddress> &MimeMessage::getRecipients(RecipientType type) const
{
    switch (type) {
    case Cc:
        return m_recipientsCc;
    case Bcc:
        return m_recipientsBcc;
    default:
        return m_recipientsTo;
    }
}

void MimeMessage::setSubject(const QString &subject)
{
    m_subject = subject;
}

const QString &MimeMessage::getSubject() const
{
    return m_subject;
}

void MimeMessage::addCustomHeader(const QString &header)
{
    m_customHeaders.append(header);
}

const QStringList &MimeMessage::getCustomHeaders() const
{
    return m_customHeaders;
}

void MimeMessage::setHeaderEncoding(MimePart::Encoding encoding)
{
    m_headerEncoding = encoding;
}

MimePart::Encoding MimeMessage::getHeaderEncoding() const
{
    return m_headerEncoding;
}

void MimeMessage::setContent(MimePart *content)
{
    if (m_autoContent && content != m_autoContent) {
        delete m_autoContent;
        m_autoContent = nullptr;
    }
    m_content = content;
}

MimePart *MimeMessage::getContent() const
{
    return m_content;
}

void MimeMessage::addPart(MimePart *part)
{
    if (auto *multiPart = dynamic_cast<MimeMultiPart *>(m_content))
        multiPart->addPart(part);
}

QList<MimePart *> MimeMessage::getParts() const
{
    if (auto *multiPart = dynamic_cast<MimeMultiPart *>(m_content))
        return multiPart->getParts();
    QList<MimePart *> parts;
    parts.append(m_content);
    return parts;
}

QByteArray MimeMessage::formatHeaderWord(const QString &text, MimePart::Encoding encoding)
{
    if (text.isEmpty())
        return QByteArray();
    switch (encoding) {
    case MimePart::_Base64:
        return " =?utf-8?B?" + text.toUtf8().toBase64() + "?=";
    case MimePart::_QuotedPrintable: {
        QString word = QuotedPrintable::encode(text.toUtf8());
        word.replace(QLatin1Char(' '), QLatin1Char('_'));
        word.replace(QLatin1Char(':'), QStringLiteral("=3A"));
        return " =?utf-8?Q?" + word.toLatin1() + "?=";
    }
    default:
        return ' ' + text.toLocal8Bit();
    }
}

QByteArray MimeMessage::formatAddress(const EmailAddress &address, MimePart::Encoding encoding)
{
    return formatHeaderWord(address.getName(), encoding) + " <" + address.getAddress().toUtf8() + '>';
}

bool MimeMessage::writeToDevice(QIODevice *device) const
{
    if (!m_content)
        return false;
    const auto joined = [this](const QList<EmailAddress> &list) {
        QByteArray line;
        for (int i = 0; i < list.size(); ++i) {
            if (i > 0)
                line += ',';
            line += formatAddress(list.at(i), m_headerEncoding);
        }
        return line;
    };

    QByteArray head = "From:" + formatAddress(m_sender, m_headerEncoding) + "\r\n";
    head += "To:" + joined(m_recipientsTo) + "\r\n";
    if (!m_recipientsCc.isEmpty())
        head += "Cc:" + joined(m_recipientsCc) + "\r\n";
    head += "Subject: " + formatHeaderWord(m_subject, m_headerEncoding) + "\r\n";
    for (const QString &header : m_customHeaders)
        head += header.toLocal8Bit() + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    device->write(head);
    m_content->writeToDevice(device);
    return true;
}

QString MimeMessage::toString() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeToDevice(&buffer);
    return QString::fromUtf8(buffer.data());
}
