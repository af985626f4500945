#include "logic/businessLogic/monitor/WinRtBleListener.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "util/AppHelper.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/PluginLoader.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <cstring>
#include <exception>

namespace WinRtBleListenerImpl {

bool startsWith(const QByteArray &data, const char *prefix, int count)
{
    return data.size() >= count && std::memcmp(data.constData(), prefix, size_t(count)) == 0;
}

} // namespace WinRtBleListenerImpl

WinRtBleListener::WinRtBleListener(DeviceContext *context)
    : IDeviceListener(context), m_inbox(std::make_shared<Inbox>())
{
    m_inbox->thread = thread();
    m_inbox->listener = this;
}

WinRtBleListener::Receiver WinRtBleListener::receiver()
{
    std::shared_ptr<Inbox> inbox = m_inbox;
    return [inbox](const WinRtBleDevice &device, const QByteArray &data) { push(inbox, device, data); };
}

void WinRtBleListener::push(const std::shared_ptr<Inbox> &inbox, const WinRtBleDevice &device,
                            const QByteArray &data)
{
    bool first = false;
    {
        QMutexLocker lock(&inbox->mutex);
        first = inbox->items.isEmpty();
        inbox->items.append({device, data});
    }
    if (!first)
        return; // the hand-over already posted takes this one too
    if (QThread::currentThread() == inbox->thread) {
        drain(inbox);
        return;
    }
    // Posted to the application object, which outlives every listener.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [inbox] { drain(inbox); }, Qt::QueuedConnection);
}

void WinRtBleListener::drain(const std::shared_ptr<Inbox> &inbox)
{
    for (;;) {
        QVector<QPair<WinRtBleDevice, QByteArray>> batch;
        {
            QMutexLocker lock(&inbox->mutex);
            if (inbox->items.isEmpty())
                return;
            // Taken while a notification that arrives now finds the inbox not empty and posts
            // nothing: this loop takes it.
            batch = inbox->items;
        }
        for (const auto &item : qAsConst(batch)) {
            if (WinRtBleListener *listener = inbox->listener.data())
                listener->onReceiveBleData(item.first, item.second);
        }
        QMutexLocker lock(&inbox->mutex);
        inbox->items.remove(0, batch.size());
    }
}

WinRtBleListener::~WinRtBleListener() = default;

void WinRtBleListener::startListen() {}

void WinRtBleListener::stopListen()
{
    m_stopped = true;
}

void WinRtBleListener::write(const QByteArray &frame)
{
    DeviceContext *ctx = context();
    if (!ctx || !ctx->device) {
        QLOG_TRACE() << "no device to write";
        return;
    }
    if (BlueToothHelperInteface *plugin = availablePlugin(&blueToothHelperLoader, "Blufin"))
        plugin->writeData(ctx->device->bleDevice, frame);
    else
        QLOG_TRACE() << "Bluetooth LE not available: nothing written";
}

void WinRtBleListener::writeLogged(const char *text, const QByteArray &frame)
{
    write(frame);
    QLOG_DEBUG() << qUtf8Printable(QLatin1String(text) + QString::fromLatin1(frame.toHex()));
}

void WinRtBleListener::refresh()
{
    QLOG_DEBUG() << "BlueToothListener::refresh()";
    write(commandFrame("0a04a00000"));
}

void WinRtBleListener::paste()
{
    QLOG_DEBUG() << "BlueToothListener::paste()";
    write(commandFrame("0a04a10119"));
}

void WinRtBleListener::enter()
{
    QLOG_DEBUG() << "WinRtBleListener::enter()";
    write(commandFrame("0a04a10028"));
}

void WinRtBleListener::scale(bool on)
{
    writeLogged("BlueToothListener::scale() ", commandFrame("0a03c2", char(on ? 1 : 0)));
}

void WinRtBleListener::edge(bool on)
{
    writeLogged("BlueToothListener::edge() ", commandFrame("0a03c4", char(on ? 1 : 0)));
}

void WinRtBleListener::smooth(bool on)
{
    writeLogged("BlueToothListener::smooth() ", commandFrame("0a03c3", char(on ? 1 : 0)));
}

void WinRtBleListener::fingerLeftSwing(int value)
{
    writeLogged("BlueToothListener::fingerLeftSwing() ", commandFrame("0a03c0", char(value & 0xFF)));
}

void WinRtBleListener::fingerRightSwing(int value)
{
    writeLogged("BlueToothListener::fingerRightSwing() ", commandFrame("0a03c1", char(value & 0xFF)));
}

void WinRtBleListener::osReport()
{
    writeLogged("BlueToothListener::osReport() ", commandFrame("0a03c502"));
}

void WinRtBleListener::writeCommand2700()
{
    DeviceContext *ctx = context();
    if (!ctx || !ctx->device)
        return;
    if (!ctx->device->multiCode.load().isEmpty()) {
        emit statusCodeChanged(ctx, SC_MultiCode);
        return;
    }
    const QByteArray frame = commandFrame("0a032700");
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("write buf: ") + QString::fromLatin1(frame.toHex()));
    write(frame);
}

void WinRtBleListener::writeCommand24(char value)
{
    writeLogged("write buf: ", commandFrame("0a0324", value));
}

void WinRtBleListener::onReceiveBleData(const WinRtBleDevice &device, const QByteArray &data)
{
    using WinRtBleListenerImpl::startsWith;
    try {
        if (data.isEmpty() || m_stopped)
            return;
        DeviceContext *ctx = context();
        if (!ctx || !ctx->device) {
            QLOG_WARN() << "Device Context is invalid!";
            return;
        }
        DeviceHardwareInfo *hardware = ctx->device;
        // The plug-in's one notification signal carries every device's notifications.
        if (device.id != hardware->bleDevice.id)
            return;

        const int length = data.size();
        if (quint8(data.at(0)) == 0x9C) {
            // Whole: the device stream reassembles frames across notifications.
            AppHelper::writeRawDataFile(0, data);
            emit notifyRowdata(data);
            return;
        }
        if (startsWith(data, "\x0A\xFF", 2)) {
            QLOG_DEBUG() << qUtf8Printable(QStringLiteral("MultiCode value") +
                                           QString::fromLatin1(data.toHex()));
            hardware->multiCode = data;
            emit statusCodeChanged(ctx, SC_MultiCode);
            return;
        }
        if (startsWith(data, "\xAD\x00\x00", 3)) {
            emit notifyRowdata(data);
            return;
        }
        if (length == 20) {
            AppHelper::writeRawDataFile(0, data);
            emit notifyRowdata(data);
            return;
        }
        if (length == 128) {
            QLOG_TRACE() << qUtf8Printable(
                QStringLiteral("BlueToothListener::onCharacteristicChanged value = ") +
                QString::fromLatin1(data.toHex()));
            emit notifyRowdata(data);
            return;
        }
        handleReport(ctx, data);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void WinRtBleListener::handleReport(DeviceContext *ctx, const QByteArray &data)
{
    DeviceHardwareInfo *hardware = ctx->device;
    // Short reports are read at fixed positions: bytes they lack are zeros.
    const int length = qMin(data.size(), PayloadSize);
    unsigned char payload[PayloadSize] = {};
    std::memcpy(payload, data.constData(), size_t(length));
    if ((payload[0] == 0x0A && payload[1] == 0 && payload[2] == 0 && payload[3] == 0 && payload[4] == 0 &&
         payload[5] == 0) ||
        payload[0] == 0x0B)
        return;

    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("resolveKey value: blutooth value = ") +
                                   QString::fromLatin1(data.toHex()));
    if (RunEnv::isBlueToothScanning()) {
        const int model = productModel(hardware, payload, length);
        BlueToothMonitor::writeDump(QStringLiteral("\n (*)3-> 蓝牙设备响应： %1 model(型号) %2 \n ")
                                        .arg(hardware->toText())
                                        .arg(model));
        return;
    }

    if (!ctx->logic) {
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            if (RunEnv::devices.contains(hardware->key)) {
                QLOG_WARN() << "Device is created already!";
                return;
            }
        }
        if (!processReport(payload, length)) {
            QLOG_WARN() << "Failed to match device!";
            return;
        }
        if (data.size() > 1)
            RunEnv::bleKeyPressed = payload[1] != 0;
        ctx->logic->handleData(payload, PayloadSize);
        ctx->logic->onLinkData(1, 1);
        if (data.size() > 8) {
            const int version = payload[8];
            hardware->firmwareVersion = version;
            FirmwareUpgradeHelper::instance()->checkFirmwareSync(hardware->model, version, false,
                                                                 hardware->key);
        }
        return;
    }
    if (data.size() > 1)
        RunEnv::bleKeyPressed = payload[1] != 0;
    ctx->logic->handleData(payload, PayloadSize);
}
