#include "WinRtBleDevice.h"

WinRtBleDevice::WinRtBleDevice() = default;
WinRtBleDevice::WinRtBleDevice(const WinRtBleDevice &other) = default;
WinRtBleDevice::WinRtBleDevice(WinRtBleDevice &&other) noexcept = default;
WinRtBleDevice &WinRtBleDevice::operator=(const WinRtBleDevice &other) = default;
WinRtBleDevice &WinRtBleDevice::operator=(WinRtBleDevice &&other) noexcept = default;
WinRtBleDevice::~WinRtBleDevice() = default;

QString WinRtBleDevice::getAddress() const
{
    const int dash = id.lastIndexOf(QLatin1Char('-'));
    return dash < 0 ? id : id.mid(dash + 1);
}

namespace WinRtBleDeviceMeta {
// Registered when the library loads, so queued connections by signal name know both types too.
const int registered = [] {
    qRegisterMetaType<WinRtBleDevice>("WinRtBleDevice");
    qRegisterMetaType<QVector<WinRtBleDevice>>("QVector<WinRtBleDevice>");
    return 0;
}();
} // namespace WinRtBleDeviceMeta
