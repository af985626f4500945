#pragma once

#include "MimePart.h"

class QFile;

// A part holding a file's bytes, base64; the file is read when the part is written and is not owned.
class COMM_EXPORT MimeFile : public MimePart
{
public:
    explicit MimeFile(QFile *file);
    ~MimeFile() override;

    QFile *getFile() const;
    // Whether the file can be opened for reading now.
    bool isReadable() const;

    void writeContent(QIODevice *device) const override;

protected:
    QFile *m_file;
};
