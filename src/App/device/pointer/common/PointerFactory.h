#pragma once

#include "device/IDeviceFactory.h"

// The factory of the presentation pointers (catalogue kind "pointer").
class PointerFactory : public IDeviceFactory
{
public:
    PointerFactory();

    void init() override;
    QString displayName() override;
    void createDevice(DeviceContext *context) override;
};
