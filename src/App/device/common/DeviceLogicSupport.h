#pragma once

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"

#include <QHash>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class IDeviceLogic;
class QWidget;
struct KeyAction;

namespace DeviceLogicSupport {

// The context's settings as the logic's own kind. The store may hold another kind under the
// device key (a device that changed family): then the logic logs an error once and works on
// its own defaults, kept in `fallback` and made by `makeDefaults`.
template <class Setting, class Maker>
Setting *settingOf(DeviceContext *context, std::unique_ptr<Setting> &fallback, const char *kindName,
                   Maker makeDefaults)
{
    BaseSetting *stored = context ? context->setting : nullptr;
    if (auto *own = dynamic_cast<Setting *>(stored))
        return own;
    if (!fallback) {
        QLOG_ERROR() << "device settings of another kind under"
                     << (context && context->device ? context->device->key : QString())
                     << "; using the defaults of" << kindName;
        fallback.reset(makeDefaults());
    }
    return fallback.get();
}

// 0.6 of the available size of the screen under the cursor; invalid without a screen.
QSize preloadSize();

// The connection of the matched identifier as (blueTooth, usb): (1, -1) for Bluetooth LE,
// (-1, 1) otherwise.
void connectionOf(const DeviceContext *context, int *blueTooth, int *usb);

// The battery status of a pointer or keyboard payload (byte 3) with the link values of the
// connection; notifies NT_DeviceStatus when battery or link changed. A payload too short to
// hold byte 3 is logged and ignored.
void updateBatteryStatus(IDeviceLogic *logic, DeviceContext *context, const unsigned char *data, int size);

// The hidden web windows a logic preloads for its key actions: one per action key, made once
// and reused, deleted with the owner (the logic of one device).
class PreloadedPages
{
public:
    PreloadedPages() = default;
    PreloadedPages(const PreloadedPages &) = delete;
    PreloadedPages &operator=(const PreloadedPages &) = delete;
    ~PreloadedPages();

    // The product's "searchClick" action with action "2": its window for the action's
    // address, resized to `size` and kept under the action's key. GUI thread.
    void preloadSearchPage(DeviceContext *context, const QSize &size);
    // The window of the action key, or null.
    QWidget *window(const QString &actionKey) const;
    // Deletes the windows.
    void clear();

private:
    struct Page
    {
        QPointer<QWidget> window;
    };
    QHash<QString, Page> m_windows;
};

} // namespace DeviceLogicSupport
