#include "MimePart.h"

#include "QuotedPrintable.h"

#include <QBuffer>

MimePart::MimePart() = default;

MimePart::~MimePart() = default;

QString MimePart::toString() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeToDevice(&buffer);
    return QString::fromUtf8(buffer.data());
}

void MimePart::writeToDevice(QIODevice *device) const
{
    QString head = QStringLiteral("Content-Type: ") + m_cType;
    if (!m_cName.isEmpty())
        head += QStringLiteral("; name=\"") + m_cName + QLatin1Char('"');
    if (!m_cCharset.isEmpty())
        head += QStringLiteral("; charset=") + m_cCharset;
    if (!m_cBoundary.isEmpty())
        head += QStringLiteral("; boundary=") + m_cBoundary;
    head += QStringLiteral("\r\n");

    head += QStringLiteral("Content-Transfer-Encoding: ");
    switch (m_cEncoding) {
    case _7Bit:
        head += QStringLiteral("7bit\r\n");
        break;
    case _8Bit:
        head += QStringLiteral("8bit\r\n");
        break;
    case _Base64:
        head += QStringLiteral("base64\r\n");
        break;
    case _QuotedPrintable:
        head += QStringLiteral("quoted-printable\r\n");
        break;
    }
    if (!m_cId.isEmpty())
        head += QStringLiteral("Content-ID: <") + m_cId + QStringLiteral(">\r\n");
    head += m_header + QStringLiteral("\r\n");

    device->write(head.toLatin1());
    writeContent(device);
}

void MimePart::writeContent(QIODevice *device) const
{
    writeContent(device, m_content);
}

void MimePart::writeContent(QIODevice *device, const QByteArray &content) const
{
    switch (m_cEncoding) {
    case _7Bit:
    case _8Bit:
        device->write(content);
        break;
    case _Base64: {
        const QByteArray encoded = content.toBase64();
        for (int i = 0; i <= encoded.size(); i += 76) {
            device->write(encoded.mid(i, 76));
            device->write("\r\n");
            if (i + 76 == encoded.size())
                break;
        }
        break;
    }
    case _QuotedPrintable:
        device->write(QuotedPrintable::breakLines(QuotedPrintable::encode(content)));
        break;
    }
    device->write("\r\n");
}

void MimePart::setHeader(const QString &header)
{
    m_header = header;
}

void MimePart::addHeaderLine(const QString &line)
{
    m_header += line + QStringLiteral("\r\n");
}

const QString &MimePart::getHeader() const
{
    return m_header;
}

void MimePart::setContent(const QByteArray &content)
{
    m_content = content;
}

const QByteArray &MimePart::getContent() const
{
    return m_content;
}

void MimePart::setContentId(const QString &id)
{
    m_cId = id;
}

const QString &MimePart::getContentId() const
{
    return m_cId;
}

void MimePart::setContentName(const QString &name)
{
    m_cName = name;
}

const QString &MimePart::getContentName() const
{
    return m_cName;
}

void MimePart::setContentType(const QString &type)
{
    m_cType = type;
}

const QString &MimePart::getContentType() const
{
    return m_cType;
}

void MimePart::setCharset(const QString &charset)
{
    m_cCharset = charset;
}

const QString &MimePart::getCharset() const
{
    return m_cCharset;
}

void MimePart::setEncoding(Encoding encoding)
{
    m_cEncoding = encoding;
}

MimePart::Encoding MimePart::getEncoding() const
{
    return m_cEncoding;
}

void MimePart::setMaxLineLength(int length)
{
    m_maxLineLength = length;
}

int MimePart::getMaxLineLength() const
{
    return m_maxLineLength;
}
