#include "MimeText.h"

#include <QTextCodec>

MimeText::MimeText(const QString &text) : m_text(text)
{
    m_cType = QStringLiteral("text/plain");
    m_cCharset = QStringLiteral("utf-8");
    m_cEncoding = _8Bit;
}

MimeText::~MimeText() = default;

void MimeText::setText(const QString &text)
{
    m_text = text;
}

const QString &MimeText::getText() const
{
    return m_text;
}

void MimeText::writeContent(QIODevice *device) const
{
    QTextCodec *codec = QTextCodec::codecForName(m_cCharset.toLatin1());
    MimePart::writeContent(device, codec ? codec->fromUnicode(m_text) : m_text.toUtf8());
}
