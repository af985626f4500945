#pragma once

#include <QVariant>

// A value of any kind that the owner of a widget attaches to find it again later (on a click,
// for example); invalid until set.
class WithCustomData
{
public:
    QVariant customData() const { return m_customData; }
    void setCustomData(const QVariant &data) { m_customData = data; }

private:
    QVariant m_customData;
};
