#include "MimeHtml.h"

MimeHtml::MimeHtml(const QString &html) : MimeText(html)
{
    m_cType = QStringLiteral("text/html");
}

MimeHtml::~MimeHtml() = default;

void MimeHtml::setHtml(const QString &html)
{
    m_text = html;
}

const QString &MimeHtml::getHtml() const
{
    return m_text;
}
