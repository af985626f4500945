#pragma once

#include "MimeFile.h"

// A file part shown as an attachment.
class COMM_EXPORT MimeAttachment : public MimeFile
{
public:
    explicit MimeAttachment(QFile *file);
    ~MimeAttachment() override;
};
