#pragma once

#include "device/IDeviceFactory.h"

// The factory of the AI keyboards (catalogue kind "keyboard").
class KeyboardFactory : public IDeviceFactory
{
public:
    KeyboardFactory();

    void init() override;
    QString displayName() override;
    void createDevice(DeviceContext *context) override;
};
