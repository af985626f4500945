#include "logic/common/UsbOtaThread.h"

#include "QsLog.h"
#include "logic/common/HidHelper.h"
#include "logic/common/UsbOtaProtocol.h"

#include <hidapi/hidapi.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {

QString otaWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

void logOtaInterface(const hid_device_info *entry)
{
    QLOG_DEBUG() << "path : " << entry->path
                 << "manufacturer_string : " << otaWide(entry->manufacturer_string)
                 << "product_string : " << otaWide(entry->product_string) << "vid" << entry->vendor_id
                 << "pid" << entry->product_id << "usage_page" << entry->usage_page << "usage" << entry->usage
                 << "interface_number" << entry->interface_number
                 << "serial_number : " << otaWide(entry->serial_number);
}

} // namespace

UsbOtaThread::UsbOtaThread(QObject *parent) : QThread(parent)
{
    m_lastProbe = QDateTime::currentMSecsSinceEpoch();
    connect(
        this, &UsbOtaThread::reportRead, this,
        [this](const QByteArray &report, quint64 opening) {
            if (opening == m_opening.load())
                emit new_data(report);
        },
        Qt::QueuedConnection);
}

UsbOtaThread::~UsbOtaThread()
{
    usb_stop();
    wait();
    QMutexLocker locker(&m_handleMutex);
    releaseHandleLocked();
}

const QVector<UsbOtaDeviceEntry> &UsbOtaThread::hid_device_list_refresh()
{
    static QVector<UsbOtaDeviceEntry> table(MaxDevices);
    QLOG_DEBUG() << "hid_device_list_refresh";
    table.fill(UsbOtaDeviceEntry());
    const HidEnumeration interfaces = HidHelper::instance()->enumerate(0, 0);
    int count = 0;
    for (const hid_device_info *entry : interfaces) {
        if (count == MaxDevices) {
            QLOG_DEBUG() << "device_num err >100";
            break;
        }
        UsbOtaDeviceEntry &slot = table[count];
        slot.path = QString::fromLocal8Bit(entry->path);
        slot.vendorId = entry->vendor_id;
        slot.productId = entry->product_id;
        slot.serialNumber = otaWide(entry->serial_number);
        slot.manufacturer = otaWide(entry->manufacturer_string);
        slot.product = otaWide(entry->product_string);
        slot.interfaceNumber = entry->interface_number;
        QLOG_DEBUG() << slot.path << slot.vendorId << slot.productId
                     << "manufacturer_string : " << slot.manufacturer << "product_string : " << slot.product
                     << "interface_number : " << slot.interfaceNumber << "device_num : " << count;
        ++count;
    }
    return table;
}

bool UsbOtaThread::usb_open()
{
    m_disconnected = 1;
    m_open = false;
    QLOG_DEBUG() << "vid" << vendorId << "pid" << productId << interfaceNumber;
    HidHelper *hid = HidHelper::instance();
    {
        // A handle of an earlier opening is released by the reading loop within one read.
        QMutexLocker locker(&m_handleMutex);
        const QDeadlineTimer deadline(4 * ReadTimeoutMs);
        while (m_handle && isRunning() && !isFinished()) {
            if (!m_released.wait(&m_handleMutex, deadline))
                break;
        }
        if (m_handle && isRunning()) {
            QLOG_ERROR() << "USB设备打开失败: the earlier handle is still in use";
            locker.unlock();
            emit usb_send_error(QStringLiteral("nullptr"));
            return false;
        }
        releaseHandleLocked();
    }

    QByteArray path;
    {
        const HidEnumeration interfaces = hid->enumerate(0, 0);
        for (const hid_device_info *entry : interfaces) {
            logOtaInterface(entry);
            if (entry->vendor_id == vendorId && entry->product_id == productId &&
                entry->interface_number == interfaceNumber)
                path = QByteArray(entry->path);
        }
    }
    if (path.isEmpty()) {
        QLOG_DEBUG() << "USB设备未找到";
        emit usb_send_error(QStringLiteral("nullptr"));
        return false;
    }
    QLOG_DEBUG() << "!!!!path : " << path;
    hid_device *handle = hid->backend()->openPath(path.constData());
    if (!handle) {
        QLOG_DEBUG() << "USB设备打开失败" << static_cast<void *>(handle) << hid->error(nullptr);
        emit usb_send_error(QStringLiteral("nullptr"));
        return false;
    }
    QLOG_DEBUG() << "USB设备打开成功";
    {
        QMutexLocker locker(&m_handleMutex);
        ++m_opening;
        m_handle = handle;
        m_open = true;
    }
    m_disconnected = 0;
    const QString product = hid->productString(handle, 64);
    QLOG_DEBUG() << "product_string : " << product;
    emit usb_connect(product);
    QLOG_DEBUG() << "serial_number : " << hid->serialNumberString(handle, 64);
    return true;
}

void UsbOtaThread::usb_close()
{
    m_pause = true;
    m_open = false;
    m_disconnected = 1;
    ++m_opening;
    if (!isRunning()) {
        QMutexLocker locker(&m_handleMutex);
        releaseHandleLocked();
    }
    emit usb_disconnect();
}

void UsbOtaThread::usb_resume()
{
    m_pause = false;
}

bool UsbOtaThread::usb_write(const uint8_t *frame, int length)
{
    return usb_write(QByteArray(reinterpret_cast<const char *>(frame), length));
}

bool UsbOtaThread::usb_write(const QByteArray &frame)
{
    if (m_disconnected.load())
        return false;
    QByteArray report = UsbOtaProtocol::outputReport(frame);
    report[0] = char(m_reportId);
    int written = -1;
    QString error;
    {
        QMutexLocker locker(&m_handleMutex);
        if (!m_handle)
            return false;
        QLOG_DEBUG() << "report id" << m_reportId;
        written = HidHelper::instance()->write(
            m_handle, reinterpret_cast<const unsigned char *>(report.constData()), size_t(report.size()));
        if (written < report.size())
            error = HidHelper::instance()->error(m_handle);
    }
    if (written < report.size()) {
        QLOG_DEBUG() << error << "错误了" << written;
        emit usb_send_error(QString());
        return false;
    }
    return true;
}

void UsbOtaThread::usb_stop()
{
    m_stop = true;
}

bool UsbOtaThread::shutdown(int timeoutMs)
{
    usb_stop();
    quit();
    if (wait(static_cast<unsigned long>(timeoutMs)))
        return true;
    QLOG_ERROR() << "USB OTA transport did not stop within" << timeoutMs << "ms; it is left to end by itself";
    disconnect(this, nullptr, nullptr, nullptr);
    setParent(nullptr);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (isFinished())
        deleteLater();
    return false;
}

void UsbOtaThread::releaseHandleLocked()
{
    if (!m_handle)
        return;
    HidHelper::instance()->close(m_handle);
    m_handle = nullptr;
    m_disconnected = 1;
    QLOG_DEBUG() << "USB设备断开成功";
    m_released.wakeAll();
}

void UsbOtaThread::run()
{
    HidHelper *hid = HidHelper::instance();
    while (!m_stop.load()) {
        hid_device *handle = nullptr;
        quint64 opening = 0;
        {
            QMutexLocker locker(&m_handleMutex);
            if (!m_open.load())
                releaseHandleLocked();
            handle = m_handle;
            opening = m_opening.load();
        }
        if (m_pause.load()) {
            QThread::msleep(1);
            continue;
        }
        if (!m_disconnected.load() && handle) {
            const int count = hid->readTimeout(handle, m_buffer, sizeof m_buffer, ReadTimeoutMs);
            if (count == int(sizeof m_buffer)) {
                emit reportRead(QByteArray(reinterpret_cast<const char *>(m_buffer), count), opening,
                                QPrivateSignal());
            } else if (count < 0) {
                QLOG_WARN() << "USB设备读取失败:" << hid->error(handle);
                {
                    QMutexLocker locker(&m_handleMutex);
                    m_open = false;
                    releaseHandleLocked();
                }
                emit usb_disconnect();
            } else {
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                if (now - m_lastProbe >= ReadTimeoutMs) {
                    m_lastProbe = now;
                    hid->serialNumberString(handle, 16);
                }
            }
        }
        if (m_disconnected.load())
            QThread::msleep(1);
    }
    QMutexLocker locker(&m_handleMutex);
    m_open = false;
    releaseHandleLocked();
}
