#pragma once

#include "device/IDeviceFactory.h"

// The factory of the brand pointers. It loads no catalogue, so it recognises no device; it stays in the list
// and is walked like the others.
class DorvanPointerFactory : public IDeviceFactory
{
public:
    DorvanPointerFactory();

    QString displayName() override;
    void createDevice(DeviceContext *context) override;
};
