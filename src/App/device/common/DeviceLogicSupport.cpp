#include "device/common/DeviceLogicSupport.h"

#include "device/DeiveStatus.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "form/WebWindowMaker.h"
#include "util/AppHelper.h"

#include <QScreen>
#include <QThread>
#include <QVariant>
#include <QWidget>

namespace DeviceLogicSupport {

QSize preloadSize()
{
    QScreen *screen = AppHelper::getCurrentScreen();
    if (!screen)
        return QSize();
    const QRect rect = screen->availableGeometry();
    return QSize(int(rect.width() * 0.6), int(rect.height() * 0.6));
}

void connectionOf(const DeviceContext *context, int *blueTooth, int *usb)
{
    const DeviceIdentifierPtr ident = context ? context->deviceIdent() : nullptr;
    const bool bluetooth = ident && ident->isBluetooth();
    *blueTooth = bluetooth ? 1 : -1;
    *usb = bluetooth ? -1 : 1;
}

void updateBatteryStatus(IDeviceLogic *logic, DeviceContext *context, const unsigned char *data, int size)
{
    DeviceHardwareInfo *device = context ? context->device : nullptr;
    if (!device || !data)
        return;
    if (size <= 3) {
        QLOG_WARN() << "status payload too short:" << size << "bytes";
        return;
    }
    DeiveStatus old = device->currentStatus();
    DeiveStatus status;
    status.battery = data[3];
    connectionOf(context, &status.blueTooth, &status.usb);
    if (!device->updateStatus(old, status))
        return;
    QLOG_TRACE() << QStringLiteral(" 设备(%1)状态变化: 新 %2 , 老 %3")
                        .arg(device->product, status.toText(), old.toText());
    emit logic->notifyChange(NT_DeviceStatus, QVariant::fromValue(old), QVariant::fromValue(status));
}

PreloadedPages::~PreloadedPages()
{
    clear();
}

void PreloadedPages::preloadSearchPage(DeviceContext *context, const QSize &size)
{
    const ProductInfoPtr product = context ? context->productInfo() : nullptr;
    if (!product || !size.isValid())
        return;
    KeyAction *action = product->findKeyAction(QStringLiteral("searchClick"));
    if (!action || action->action != QLatin1String("2"))
        return;
    QLOG_DEBUG() << "mark:" << action->mark;
    Page &page = m_windows[action->key];
    if (!page.window) {
        page.window = WebWindowMaker::make(action->url, action->mark, context);
        if (!page.window) {
            QLOG_DEBUG() << "No web window for" << action->key << "; the page is not preloaded";
            return;
        }
    }
    page.window->resize(size);
    QLOG_INFO() << "预装载页面 - " << action->url;
}

QWidget *PreloadedPages::window(const QString &actionKey) const
{
    return m_windows.value(actionKey).window.data();
}

void PreloadedPages::clear()
{
    for (const Page &page : qAsConst(m_windows)) {
        if (!page.window)
            continue;
        if (page.window->thread() == QThread::currentThread())
            delete page.window.data();
        else
            page.window->deleteLater();
    }
    m_windows.clear();
}

} // namespace DeviceLogicSupport
