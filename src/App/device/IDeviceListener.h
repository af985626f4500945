#pragma once

#include "device/ContextContainer.h"

#include <QThread>

// The base of every object that talks to one device: it reads the device (on a thread of its
// own or from notifications) and writes its commands. Created by a factory for a newly found
// device; the device's context stops and deletes it when the device goes away.
class IDeviceListener : public QThread, public ContextContainer
{
    Q_OBJECT
public:
    explicit IDeviceListener(DeviceContext *context);

    virtual void startListen() = 0;
    // Stops reading; when it returns the listener no longer touches the device or its context.
    virtual void stopListen() = 0;
};
