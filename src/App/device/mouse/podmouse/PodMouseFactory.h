#pragma once

#include "device/IDeviceFactory.h"

// The factory of the pod mouse (catalogue kind "podmouse").
class PodMouseFactory : public IDeviceFactory
{
public:
    PodMouseFactory();

    void init() override;
    QString displayName() override;
    void createDevice(DeviceContext *context) override;
};
