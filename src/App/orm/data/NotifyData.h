#pragma once

#include "orm/data/DataCore.h"

#include <functional>
#include <vector>

// Adds change listeners: called after a setter with (name, old value, new value).
class NotifyData : public DataCore
{
public:
    using Listener =
        std::function<void(const QString &name, const QVariant &oldValue, const QVariant &newValue)>;

    NotifyData() = default;
    // A copy has no listeners.
    NotifyData(const NotifyData &other) : DataCore(other) {}
    NotifyData &operator=(const NotifyData &other)
    {
        DataCore::operator=(other);
        return *this;
    }

    // Loads without telling any listener.
    void fromJson(const QJsonObject &json) override;
    void setText(const QString &name, const QString &text) override;
    void setValue(const QString &name, const QVariant &value) override;

    // Listeners cannot be removed.
    void addListener(Listener listener);

private:
    void notify(const QString &name, const QVariant &oldValue, const QVariant &newValue);

    std::vector<Listener> m_listeners;
};
