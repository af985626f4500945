#pragma once

#include "MimePart.h"

// A text part: text/plain in UTF-8, 8bit.
class COMM_EXPORT MimeText : public MimePart
{
public:
    explicit MimeText(const QString &text = QString());
    ~MimeText() override;

    void setText(const QString &text);
    const QString &getText() const;

    void writeContent(QIODevice *device) const override;

protected:
    QString m_text;
};
