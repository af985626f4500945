#pragma once

#include "MimeText.h"

// An HTML text part: text/html in UTF-8, 8bit.
class COMM_EXPORT MimeHtml : public MimeText
{
public:
    explicit MimeHtml(const QString &html = QString());
    ~MimeHtml() override;

    void setHtml(const QString &html);
    const QString &getHtml() const;
};
