#pragma once

#include "MimeFile.h"

// A file part shown inline.
class COMM_EXPORT MimeInlineFile : public MimeFile
{
public:
    explicit MimeInlineFile(QFile *file);
    ~MimeInlineFile() override;
};
