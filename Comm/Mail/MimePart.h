#pragma once

#include "CommExport.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// One part of a MIME message: its head (content type, transfer encoding, extra header lines)
// and its content in the chosen transfer encoding.
class COMM_EXPORT MimePart
{
public:
    enum Encoding
    {
        _7Bit = 0,
        _8Bit = 1,
        _Base64 = 2,
        _QuotedPrintable = 3
    };

    MimePart();
    virtual ~MimePart();
    MimePart(const MimePart &) = delete;
    MimePart &operator=(const MimePart &) = delete;

    // What writeToDevice writes, read back as text.
    virtual QString toString() const;
    // Writes the content (after the head) in the part's transfer encoding.
    virtual void writeContent(QIODevice *device) const;

    void writeToDevice(QIODevice *device) const;

    void setHeader(const QString &header);
    void addHeaderLine(const QString &line);
    const QString &getHeader() const;
    void setContent(const QByteArray &content);
    const QByteArray &getContent() const;
    void setContentId(const QString &id);
    const QString &getContentId() const;
    void setContentName(const QString &name);
    const QString &getContentName() const;
    void setContentType(const QString &type);
    const QString &getContentType() const;
    void setCharset(const QString &charset);
    const QString &getCharset() const;
    void setEncoding(Encoding encoding);
    Encoding getEncoding() const;
    void setMaxLineLength(int length);
    int getMaxLineLength() const;

protected:
    // Writes the given bytes in the part's transfer encoding, then one more CR LF.
    void writeContent(QIODevice *device, const QByteArray &content) const;

    QString m_header;
    QByteArray m_content;
    QString m_cId;
    QString m_cName;
    QString m_cType;
    QString m_cCharset;
    QString m_cBoundary;
    Encoding m_cEncoding = _7Bit;
    int m_maxLineLength = 76;
};
