#pragma once

#include <QObject>

class BaseSetting;

// The behaviour object of one connected device.
class IDeviceLogic : public QObject
{
    Q_OBJECT
public:
    explicit IDeviceLogic(QObject *parent = nullptr) : QObject(parent) {}

    // A new settings object of the device's kind with the defaults the logic chooses; the
    // caller owns it. The base logic makes a BaseSetting.
    virtual BaseSetting *createSetting();
};
