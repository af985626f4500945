#pragma once

#include "device/IDeviceFactory.h"

// The factory of the AI mice (catalogue kind "mouse").
class MouseFactory : public IDeviceFactory
{
public:
    MouseFactory();

    void init() override;
    QString displayName() override;
    void createDevice(DeviceContext *context) override;
};
