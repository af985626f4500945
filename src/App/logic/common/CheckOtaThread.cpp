#include "logic/common/CheckOtaThread.h"

#include "QsLog.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/common/HidHelper.h"
#include "logic/common/UsbOtaProtocol.h"

#include <hidapi/hidapi.h>

#include <QElapsedTimer>
#include <QMutexLocker>

namespace {

qint64 probeMonotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

QString probeWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

CheckOtaThread::CheckOtaThread(const DeviceHardwareInfo &info, QObject *parent, Clock clock)
    : QThread(parent), m_vendorId(info.vendorId), m_productId(info.productId),
      m_interfaceNumber(info.interfaceNumber + 1), m_clock(clock ? std::move(clock) : Clock(probeMonotonicMs))
{
    QLOG_DEBUG() << "vid" << m_vendorId << "pid" << m_productId << m_interfaceNumber;
    HidHelper *hid = HidHelper::instance();
    QByteArray path;
    {
        const HidEnumeration interfaces = hid->enumerate(0, 0);
        for (const hid_device_info *entry : interfaces) {
            QLOG_DEBUG() << "path : " << entry->path
                         << "manufacturer_string : " << probeWide(entry->manufacturer_string)
                         << "product_string : " << probeWide(entry->product_string) << entry->vendor_id
                         << entry->product_id << entry->usage_page << entry->usage << entry->interface_number
                         << "serial_number : " << probeWide(entry->serial_number);
            if (entry->vendor_id == m_vendorId && entry->product_id == m_productId &&
                entry->interface_number == m_interfaceNumber)
                path = QByteArray(entry->path);
        }
    }
    if (path.isEmpty()) {
        QLOG_DEBUG() << "CheckOtaThread: the USB device could not be opened (no interface"
                     << m_interfaceNumber << ")";
        return;
    }
    QLOG_DEBUG() << "!!!!path : " << path;
    hid_device *handle = hid->backend()->openPath(path.constData());
    if (!handle) {
        QLOG_DEBUG() << "CheckOtaThread: the USB device could not be opened" << static_cast<void *>(handle);
        return;
    }
    QLOG_DEBUG() << "product_string : " << hid->productString(handle, 64);
    m_handle = handle;
    m_notOpened = 0;
}

CheckOtaThread::~CheckOtaThread()
{
    m_done = true;
    wait();
    closeHandle();
    QLOG_DEBUG() << "CheckOtaThread ID: " << QThread::currentThreadId() << " is Over!";
}

void CheckOtaThread::checkFirmwareCode()
{
    const QByteArray frame = UsbOtaProtocol::probeReport();
    QLOG_DEBUG() << "checkFirmwareCode write buf: " << frame.toHex();
    int written = -1;
    {
        QMutexLocker locker(&m_handleMutex);
        if (m_handle && !m_done.load()) {
            written = HidHelper::instance()->write(
                m_handle, reinterpret_cast<const unsigned char *>(frame.constData()), size_t(frame.size()));
            if (written != -1)
                m_probeTime = m_clock();
        }
    }
    if (written != -1) {
        QLOG_DEBUG() << "checkFirmwareCode success to write " << written << " bytes";
        return;
    }
    if (m_notOpened.load() == 0)
        QLOG_WARN() << "hid_write failed.";
    finish(false);
    quit();
}

void CheckOtaThread::finish(bool result)
{
    m_done = true;
    if (m_resultSent.exchange(true))
        return;
    emit signalResult(result);
}

void CheckOtaThread::closeHandle()
{
    QMutexLocker locker(&m_handleMutex);
    if (!m_handle)
        return;
    HidHelper::instance()->close(m_handle);
    m_handle = nullptr;
}

void CheckOtaThread::run()
{
    HidHelper *hid = HidHelper::instance();
    unsigned char report[UsbOtaProtocol::ReportSize];
    while (!m_done.load()) {
        if (m_notOpened.load()) {
            QThread::msleep(1);
            continue;
        }
        QLOG_DEBUG() << "CheckOtaThread::run : usb try to connecting";
        // Only this thread closes the handle, and only after the loop.
        const int count = hid->readTimeout(m_handle, report, sizeof report, ReadTimeoutMs);
        if (count == int(sizeof report)) {
            const QByteArray answer(reinterpret_cast<const char *>(report), count);
            QLOG_DEBUG() << "CheckOta recv!!!!" << answer.toHex();
            const bool ready = UsbOtaProtocol::isProbeAnswer(answer);
            QLOG_DEBUG() << (ready ? "CheckOta success!!!" : "CheckOta failed!!!");
            finish(ready);
            break;
        }
        if (count < 0) {
            QLOG_ERROR() << "CheckOta: the device cannot be read:" << hid->error(m_handle);
            finish(false);
            break;
        }
        const qint64 sent = m_probeTime.load();
        if (sent < 0)
            continue;
        const qint64 elapsed = m_clock() - sent;
        if (elapsed >= TimeoutMs) {
            QLOG_ERROR() << "timeout ... " << elapsed << "ms";
            finish(false);
            break;
        }
    }
    closeHandle();
}
