#pragma once

#include "MimePart.h"

#include <QList>

// A container of parts, each written after a delimiter line of the random boundary.
// Owns its parts.
class COMM_EXPORT MimeMultiPart : public MimePart
{
public:
    enum MultiPartType
    {
        Mixed = 0,
        Digest = 1,
        Alternative = 2,
        Related = 3,
        Report = 4,
        Signed = 5,
        Encrypted = 6
    };

    explicit MimeMultiPart(MultiPartType type = Related);
    ~MimeMultiPart() override;

    void setMimeType(MultiPartType type);
    MultiPartType getMimeType() const;
    const QString &getBoundary() const;

    // Takes ownership of the part.
    void addPart(MimePart *part);
    const QList<MimePart *> &getParts() const;

    void writeContent(QIODevice *device) const override;

private:
    QList<MimePart *> m_parts;
    MultiPartType m_type;
};
