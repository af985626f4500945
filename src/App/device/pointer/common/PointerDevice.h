#pragma once

#include "device/IDeviceLogic.h"
#include "device/common/DeviceLogicSupport.h"

#include <memory>

class PointerSetting;

// The device logic of the presentation pointers: recording, magnifier and M-key requests from
// the pointer's keys, and the battery status of its payloads. Runs on the thread that delivers
// the payloads (a HID listener's thread, the GUI thread for Bluetooth LE).
class PointerDevice : public IDeviceLogic
{
    Q_OBJECT
public:
    explicit PointerDevice(DeviceContext *context);
    ~PointerDevice() override;

    KeyState *keyState(int which) override;
    bool fillRecordProduct(int kind, AudioRecordVO *record) override;
    // The hidden window of the "searchClick" page, made once per device. GUI thread.
    void preloadPage() override;
    BaseSetting *createSetting() override;
    void releaseDevice() override;
    // Every path returns false.
    bool resolveKey(const DeviceKeyEvent &event) override;
    void onStatusData(const unsigned char *data, int size) override;

    virtual QString deviceTypeName();

    // The preloaded window of the action key, or null.
    QWidget *preloadedWindow(const QString &actionKey) const override;

protected:
    // The context's settings when they are a pointer's, else the pointer defaults.
    PointerSetting *pointerSetting();
    void request(int type, int flags, const QString &message);
    // Logs the M-key request and sends it with the current M-key function.
    void mKeyRequest(bool start);

private:
    std::unique_ptr<PointerSetting> m_defaults;
    DeviceLogicSupport::PreloadedPages m_pages;
};
