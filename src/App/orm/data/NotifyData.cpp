#include "orm/data/NotifyData.h"

void NotifyData::fromJson(const QJsonObject &json)
{
    DataCore::fromJson(json);
}

void NotifyData::setText(const QString &name, const QString &text)
{
    const QVariant oldValue = value(name);
    const QVariant newValue(text);
    if (oldValue == newValue)
        return;
    DataCore::setText(name, text);
    notify(name, oldValue, newValue);
}

void NotifyData::setValue(const QString &name, const QVariant &newValue)
{
    const QVariant oldValue = value(name);
    if (oldValue == newValue)
        return;
    DataCore::setValue(name, newValue);
    notify(name, oldValue, newValue);
}

void NotifyData::addListener(Listener listener)
{
    m_listeners.push_back(std::move(listener));
}

void NotifyData::notify(const QString &name, const QVariant &oldValue, const QVariant &newValue)
{
    if (m_listeners.empty())
        return;
    // A listener may add listeners; this call reaches those registered before it.
    const std::vector<Listener> listeners = m_listeners;
    for (const Listener &listener : listeners)
        listener(name, oldValue, newValue);
}
