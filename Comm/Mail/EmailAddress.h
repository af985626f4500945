#pragma once

#include "CommExport.h"

#include <QString>

// A mail address with its display name.
class COMM_EXPORT EmailAddress
{
public:
    EmailAddress() = default;
    EmailAddress(const QString &address, const QString &name = QString());

    void setName(const QString &name);
    void setAddress(const QString &address);
    const QString &getName() const;
    const QString &getAddress() const;

private:
    QString m_address;
    QString m_name;
};
