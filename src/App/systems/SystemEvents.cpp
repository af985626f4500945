#include "systems/SystemEvents.h"

#include <QCoreApplication>

SystemEvents *SystemEvents::instance()
{
    static SystemEvents *const events = new SystemEvents();
    return events;
}

bool SystemEvents::start()
{
    if (m_started)
        return true;
    m_started = startBacking();
    return m_started;
}
