#include "MimeInlineFile.h"

MimeInlineFile::MimeInlineFile(QFile *file) : MimeFile(file)
{
    addHeaderLine(QStringLiteral("Content-Disposition: inline"));
}

MimeInlineFile::~MimeInlineFile() = default;
