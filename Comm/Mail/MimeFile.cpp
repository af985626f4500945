#include "MimeFile.h"

#include <QFile>
#include <QFileInfo>

MimeFile::MimeFile(QFile *file) : m_file(file)
{
    m_cType = QStringLiteral("application/octet-stream");
    m_cName = file ? QFileInfo(file->fileName()).fileName() : QString();
    m_cEncoding = _Base64;
}

MimeFile::~MimeFile() = default;

QFile *MimeFile::getFile() const
{
    return m_file;
}

bool MimeFile::isReadable() const
{
    if (!m_file)
        return false;
    if (m_file->isOpen())
        return m_file->isReadable();
    if (!m_file->open(QIODevice::ReadOnly))
        return false;
    m_file->close();
    return true;
}

void MimeFile::writeContent(QIODevice *device) const
{
    QByteArray bytes;
    if (m_file && m_file->open(QIODevice::ReadOnly)) {
        bytes = m_file->readAll();
        m_file->close();
    }
    MimePart::writeContent(device, bytes);
}
