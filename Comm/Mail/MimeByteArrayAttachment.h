#pragma once

#include "MimePart.h"

// A named part holding the given bytes, base64.
class COMM_EXPORT MimeByteArrayAttachment : public MimePart
{
public:
    MimeByteArrayAttachment(const QString &name, const QByteArray &content);
    ~MimeByteArrayAttachment() override;
};
