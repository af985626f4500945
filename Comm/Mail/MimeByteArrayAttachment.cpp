#include "MimeByteArrayAttachment.h"

MimeByteArrayAttachment::MimeByteArrayAttachment(const QString &name, const QByteArray &content)
{
    m_cType = QStringLiteral("application/octet-stream");
    m_cName = name;
    m_content = content;
    m_cEncoding = _Base64;
}

MimeByteArrayAttachment::~MimeByteArrayAttachment() = default;
