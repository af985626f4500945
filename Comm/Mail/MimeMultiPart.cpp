#include "MimeMultiPart.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QRandomGenerator>

namespace {

const char *const multiPartTypeNames[] = {"multipart/mixed",    "multipart/digest", "multipart/alternative",
                                          "multipart/related",  "multipart/report", "multipart/signed",
                                          "multipart/encrypted"};

QString randomBoundary()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray seed(reinterpret_cast<const char *>(words), sizeof(words));
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex());
}

} // namespace

MimeMultiPart::MimeMultiPart(MultiPartType type)
{
    setMimeType(type);
    m_cEncoding = _8Bit;
    m_cBoundary = randomBoundary();
}

MimeMultiPart::~MimeMultiPart()
{
    qDeleteAll(m_parts);
}

void MimeMultiPart::setMimeType(MultiPartType type)
{
    m_type = type;
    const int index = int(type) >= 0 && int(type) <= int(Encrypted) ? int(type) : int(Mixed);
    m_cType = QString::fromLatin1(multiPartTypeNames[index]);
}

MimeMultiPart::MultiPartType MimeMultiPart::getMimeType() const
{
    return m_type;
}

const QString &MimeMultiPart::getBoundary() const
{
    return m_cBoundary;
}

void MimeMultiPart::addPart(MimePart *part)
{
    if (part)
        m_parts.append(part);
}

const QList<MimePart *> &MimeMultiPart::getParts() const
{
    return m_parts;
}

void MimeMultiPart::writeContent(QIODevice *device) const
{
    const QByteArray delimiter = "--" + m_cBoundary.toLatin1();
    for (const MimePart *part : m_parts) {
        device->write(delimiter + "\r\n");
        part->writeToDevice(device);
    }
    device->write(delimiter + "--\r\n");
}
