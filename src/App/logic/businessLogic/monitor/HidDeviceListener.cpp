#include "logic/businessLogic/monitor/HidDeviceListener.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "logic/common/HidHelper.h"
#include "util/AppHelper.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <cstring>
#include <iterator>

namespace HidDeviceListenerImpl {

constexpr int ReportSize = 64;
constexpr int PayloadSize = 32;

QString hexOf(const unsigned char *bytes, int count)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), count).toHex());
}

bool allZero(const unsigned char *bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// The receiver whose identification needs an extra refresh and whose report carries its id.
bool isIdReportDevice(const DeviceHardwareInfo *device)
{
    return device->vendorId == 0x1EA7 && device->productId == 0x0066;
}

} // namespace HidDeviceListenerImpl

HidDeviceListener::HidDeviceListener(DeviceContext *context) : IDeviceListener(context) {}

HidDeviceListener::~HidDeviceListener() = default;

void HidDeviceListener::startListen()
{
    start(QThread::InheritPriority);
}

void HidDeviceListener::stopListen()
{
    requestInterruption();
    if (QThread::currentThread() != this)
        wait();
    DeviceContext *ctx = context();
    {
        // The thread may have registered the device after its owner took the key out of the
        // registries: no entry may outlive the context.
        QMutexLocker lock(&RunEnv::registryMutex);
        for (auto it = RunEnv::devices.begin(); it != RunEnv::devices.end();)
            it = it.value() == ctx ? RunEnv::devices.erase(it) : std::next(it);
        for (auto it = RunEnv::listeners.begin(); it != RunEnv::listeners.end();)
            it = it.value() == this ? RunEnv::listeners.erase(it) : std::next(it);
    }
    QMutexLocker lock(&m_handleMutex);
    if (ctx && ctx->device && ctx->device->handle) {
        HidHelper::instance()->close(ctx->device->handle);
        ctx->device->handle = nullptr;
    }
}

void HidDeviceListener::write(const QByteArray &frame)
{
    QMutexLocker lock(&m_handleMutex);
    DeviceContext *ctx = context();
    if (!ctx || !ctx->device || !ctx->device->handle) {
        QLOG_TRACE() << "no device to write";
        return;
    }
    const int written = HidHelper::instance()->write(
        ctx->device->handle, reinterpret_cast<const unsigned char *>(frame.constData()), frame.size());
    if (written == -1)
        QLOG_WARN() << "hid_write failed. data: " << frame.toHex().constData();
    else
        QLOG_TRACE() << "hid_write success to write " << written << " bytes";
}

void HidDeviceListener::refresh()
{
    QLOG_DEBUG() << "HidDeviceListener Refresh Device: "
                 << "给设备发送更新请求, 设备收到请求后会发消息, 程序根据消息判断设备类型";
    QByteArray frame = commandFrame("0a04a00000");
    QLOG_DEBUG() << "HidDeviceListener Refresh Data: " << frame.toHex().constData();
    DeviceContext *ctx = context();
    if (ctx && ctx->device) {
        if (HidDeviceListenerImpl::isIdReportDevice(ctx->device))
            frame = commandFrame("b52d000000000000");
        else if (ctx->device->vendorId == 0x24AE && ctx->device->productId == 0x4149)
            frame = commandFrame("ba0a04a00000");
    }
    write(frame);
}

void HidDeviceListener::paste()
{
    QLOG_DEBUG() << "HidDeviceListener::paste()";
    write(commandFrame("0a04a10119"));
}

void HidDeviceListener::enter()
{
    QLOG_DEBUG() << "HidDeviceListener::enter()";
    write(commandFrame("0a04a10028"));
}

void HidDeviceListener::writeCommand2700()
{
    DeviceContext *ctx = context();
    if (!ctx || !ctx->device)
        return;
    if (!ctx->device->multiCode.load().isEmpty()) {
        emit statusCodeChanged(ctx, SC_MultiCode);
        return;
    }
    const QByteArray frame = commandFrame("0a032700");
    QLOG_DEBUG() << "write buf: " << frame.toHex().constData();
    write(frame);
}

void HidDeviceListener::writeCommand24(char value)
{
    QLOG_DEBUG() << "write buf: " << QByteArray(1, value).toHex().constData();
    write(commandFrame("0a0324", value));
}

bool HidDeviceListener::pause(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!isInterruptionRequested()) {
        const qint64 left = milliseconds - timer.elapsed();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 10)));
    }
    return false;
}

int HidDeviceListener::readReport(unsigned char *buffer)
{
    std::memset(buffer, 0, HidDeviceListenerImpl::ReportSize);
    hid_device *handle = context()->device->handle;
    if (!handle)
        return -1;
    return HidHelper::instance()->readTimeout(handle, buffer, HidDeviceListenerImpl::ReportSize,
                                              m_timing.readTimeoutMs);
}

void HidDeviceListener::run()
{
    using namespace HidDeviceListenerImpl;
    DeviceContext *ctx = context();
    if (!ctx || !ctx->device) {
        QLOG_WARN() << "Device Context is invalid!";
        return;
    }
    DeviceHardwareInfo *device = ctx->device;
    if (!device->handle) {
        QLOG_WARN() << "Device Context Handle is invalid or it is a virtual device!";
        return;
    }
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (RunEnv::devices.contains(device->key)) {
            QLOG_WARN() << "Device is created already!";
            return;
        }
    }

    if (!processReport(nullptr, 0)) {
        if (!pause(m_timing.refreshDelayMs))
            return;
        refresh();
    }
    if (isIdReportDevice(device))
        refresh();

    if (ctx->isFunctionEnabled(false, QStringLiteral("enable_systemListen")) ||
        ctx->isFunctionEnabled(false, QStringLiteral("is_usbhelper"))) {
        ensureSystemListener("系统消息模式开启...");
        if (!ctx->isFunctionEnabled(false, QStringLiteral("enable_hid")))
            return;
        QLOG_INFO() << "同时开启系统消息和Hid模式...";
    }
    if (const ProductInfoPtr product = ctx->productInfo()) {
        const QString mode = product->systemListenMode;
        const bool both = mode.contains(QLatin1String("both"), Qt::CaseInsensitive);
        if (both || mode.contains(QLatin1String("system"), Qt::CaseInsensitive)) {
            ensureSystemListener("系统消息模式开启...");
            if (!both)
                return;
            QLOG_INFO() << "同时开启系统消息和Hid模式...";
        }
    }

    QLOG_INFO() << "Hid消息开启...";
    unsigned char buffer[ReportSize];
    while (!isInterruptionRequested()) {
        const int result = readReport(buffer);
        if (result == 0)
            continue; // nothing arrived within the time-out
        const int length = qMin(result, ReportSize);
        if (!ctx->logic) {
            if (length > 0 && processReport(buffer, qMin(length, PayloadSize))) {
                if (length > 8)
                    device->firmwareVersion = buffer[8];
                emit notifyFirmware(device->model, device->firmwareVersion, device->key);
            } else {
                // A failed read counts as an all-zero report.
                const int read = qMax(length, 0);
                if (m_unmatchedCount > 1 && allZero(buffer, qMin(read, PayloadSize))) {
                    QLOG_WARN() << "Reset Listner since buf is invalid" << qUtf8Printable(device->toText())
                                << "  - " << qUtf8Printable(hexOf(buffer, PayloadSize));
                    emit resetListener(ctx);
                    return;
                }
                if (m_unmatchedCount % 20 == 0)
                    QLOG_WARN() << "Cannot to match device: " << qUtf8Printable(device->toText()) << "  - "
                                << qUtf8Printable(hexOf(buffer, PayloadSize));
                ++m_unmatchedCount;
                const bool audio = read >= 2 && buffer[0] == 0x0A && buffer[1] == 0x9C;
                if (!audio && !pause(m_timing.unmatchedPauseMs))
                    return;
                continue;
            }
        }
        if (!serveReport(buffer, length))
            return;
    }
}

bool HidDeviceListener::serveReport(unsigned char *buffer, int result)
{
    using namespace HidDeviceListenerImpl;
    DeviceContext *ctx = context();
    DeviceHardwareInfo *device = ctx->device;
    if (result < 0) {
        QLOG_INFO() << "HidDeviceListener: 设备读取失败(设备无效或者设备拔出) Result: " << result;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::listeners.remove(device->key);
            RunEnv::deviceTags.remove(device->key);
        }
        emit deleteDevice(ctx);
        QLOG_INFO() << "HidDeviceListener: quit";
        return false;
    }
    const char *bytes = reinterpret_cast<const char *>(buffer);
    if (buffer[0] == 0x9C) {
        if (result >= 32)
            emit notifyRowdata(QByteArray(bytes, 32));
        else
            QLOG_DEBUG() << "short audio frame:" << result << "bytes";
        return true;
    }
    if (result >= 2 && buffer[0] == 0x0A && buffer[1] == 0x9C) {
        if (result >= 33)
            emit notifyRowdata(QByteArray(bytes + 1, 32));
        else
            QLOG_DEBUG() << "short audio frame:" << result << "bytes";
        return true;
    }
    if (result >= 3 && buffer[0] == 0x0A && buffer[1] == 0x01 && buffer[2] == 0x39) {
        if (result >= 60)
            emit notifyRowdata(QByteArray(bytes + 3, 57));
        else
            QLOG_DEBUG() << "short audio frame:" << result << "bytes";
        return true;
    }
    if (result >= 2 && buffer[0] == 0x0A && buffer[1] == 0xFF) {
        const QByteArray multiCode(bytes, result);
        QLOG_DEBUG() << "MultiCode value" << multiCode.toHex().constData();
        device->multiCode = multiCode;
        emit statusCodeChanged(ctx, SC_MultiCode);
        return true;
    }
    // Bytes past the report are still the cleared buffer's zeros.
    if (buffer[0] == 0x0A && allZero(buffer + 1, 5))
        return true;

    if (isIdReportDevice(device)) {
        if (result < 8) {
            QLOG_DEBUG() << "short report:" << qUtf8Printable(hexOf(buffer, result));
            return true;
        }
        device->serialNumber = AppHelper::formatHexId(buffer, result);
        return false;
    }
    if (!ctx->logic)
        return true;
    const int payload = qMin(result, PayloadSize);
    ctx->logic->handleData(buffer, payload);
    if (payload > IDeviceLogic::KeyIndex && buffer[IDeviceLogic::KeyIndex] != 0)
        return pause(m_timing.keyPauseMs);
    return true;
}
