#include "device/IDeviceListener.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/DeviceInstallationDefaults.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/ProductInfo.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace IDeviceListenerImpl {

QMutex makerMutex;
IDeviceListener::SystemListenerMaker systemListenerMaker;

// The Bluetooth LE service identifiers of the devices that speak the new protocol.
const char *const newProtocolUuids[] = {
    "{0000fff1-0000-1000-8000-00805f9b34fb}",
    "{0783fff1-8535-b5a0-7140-a304d2495cb8}",
    "{0000fff2-0000-1000-8000-00805f9b34fb}",
    "{00010203-0405-0607-0809-0a0b0c0dff01}",
};

QString settingText(const char *key, const QString &fallback)
{
    const QVariant value = Configurations::get()->value(QLatin1String(key));
    return value.isValid() ? value.toString() : fallback;
}

QStringList settingList(const char *key, const QString &fallback)
{
    return settingText(key, fallback).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The manufacturer is one of the brands of the new protocol: one name compared whole and with
// its case, names compared whole ignoring case, and five-letter prefixes ignoring case.
bool isNewProtocolManufacturer(const QString &manufacturer)
{
    if (manufacturer.isEmpty())
        return false;
    const QString exact =
        settingText("/Setting/NewProtocolManufacturer", InstallationDefaults::newProtocolManufacturer());
    if (!exact.isEmpty() && manufacturer == exact)
        return true;
    const QStringList names =
        settingList("/Setting/NewProtocolManufacturers", InstallationDefaults::newProtocolManufacturers());
    for (const QString &name : names) {
        if (manufacturer.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    const QStringList prefixes = settingList("/Setting/NewProtocolManufacturerPrefixes",
                                             InstallationDefaults::newProtocolManufacturerPrefixes());
    for (const QString &prefix : prefixes) {
        if (manufacturer.left(5).compare(prefix, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString hexOf(const unsigned char *bytes, int count)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), count).toHex());
}

} // namespace IDeviceListenerImpl

IDeviceListener::IDeviceListener(DeviceContext *context) : ProgramThread(nullptr)
{
    ContextContainer::setContext(context);
}

IDeviceListener::~IDeviceListener() = default;

void IDeviceListener::write(const QByteArray &frame)
{
    Q_UNUSED(frame)
}

void IDeviceListener::refresh() {}
void IDeviceListener::paste() {}
void IDeviceListener::enter() {}

void IDeviceListener::scale(bool on)
{
    Q_UNUSED(on)
}

void IDeviceListener::edge(bool on)
{
    Q_UNUSED(on)
}

void IDeviceListener::smooth(bool on)
{
    Q_UNUSED(on)
}

void IDeviceListener::fingerLeftSwing(int value)
{
    Q_UNUSED(value)
}

void IDeviceListener::fingerRightSwing(int value)
{
    Q_UNUSED(value)
}

void IDeviceListener::osReport() {}
void IDeviceListener::writeCommand2700() {}

void IDeviceListener::writeCommand24(char value)
{
    Q_UNUSED(value)
}

QByteArray IDeviceListener::commandFrame(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

QByteArray IDeviceListener::commandFrame(const char *hex, char argument)
{
    return commandFrame(hex) + argument;
}

void IDeviceListener::setSystemListenerMaker(SystemListenerMaker maker)
{
    QMutexLocker lock(&IDeviceListenerImpl::makerMutex);
    IDeviceListenerImpl::systemListenerMaker = std::move(maker);
}

bool IDeviceListener::ensureSystemListener(const char *logText)
{
    DeviceContext *ctx = context();
    if (!ctx)
        return false;
    if (ctx->systemListener)
        return true;
    SystemListenerMaker maker;
    {
        QMutexLocker lock(&IDeviceListenerImpl::makerMutex);
        maker = IDeviceListenerImpl::systemListenerMaker;
    }
    IDeviceListener *listener = maker ? maker(ctx) : nullptr;
    if (!listener) {
        QLOG_WARN() << "System-message listener not available for" << qUtf8Printable(ctx->device->key);
        return false;
    }
    // Made on a reader thread that ends before the device goes: the listener lives on the GUI
    // thread, where the context's deferred delete of it runs.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (listener->thread() != app->thread())
            listener->moveToThread(app->thread());
    }
    ctx->systemListener = listener;
    listener->startListen();
    QLOG_INFO() << logText;
    return true;
}

bool IDeviceListener::processReport(unsigned char *answer, int length)
{
    DeviceContext *ctx = context();
    if (!ctx || !ctx->device) {
        QLOG_WARN() << "processReport: the listener has no device";
        return false;
    }
    DeviceHardwareInfo *device = ctx->device;
    if (!answer) {
        device->model = DeviceHardwareInfo::UnknownModel;
    } else {
        length = qMax(length, 0);
        QLOG_DEBUG() << "filter buf: "
                     << qUtf8Printable(IDeviceListenerImpl::hexOf(answer, qMin(length, 32)));
        RunEnv::markDeviceTag(
            ctx,
            LangHelper::getUIString(QStringLiteral("device_on_reply"), QStringLiteral("设备收到刷新回应")), 1,
            1);
        if (length > 0) {
            if (length < 2 || answer[1] == 0) {
                QLOG_TRACE() << "buf has no data!";
                return false;
            }
            if (length > 2 && answer[0] == 0x0A && answer[1] == 0x9C) {
                QLOG_DEBUG() << "audio data!";
                return false;
            }
            device->model = productModel(device, answer, length);
            if (!device->serialNumber.load().contains(QLatin1String("Vexo")))
                readSerialNumber(answer, length);
        }
        if (ctx->serialNumber.isEmpty() && length >= 16)
            ctx->serialNumber = IDeviceListenerImpl::hexOf(answer + 10, 6);
        RunEnv::markDeviceTag(
            ctx,
            LangHelper::getUIString(QStringLiteral("reply_value_valid"), QStringLiteral("设备回应值有效")), 1,
            2);
    }

    IDeviceFactory *matched = nullptr;
    for (IDeviceFactory *factory : IDeviceFactory::factoryList()) {
        if (factory->match(ctx)) {
            matched = factory;
            break;
        }
    }
    if (!matched)
        return false;
    matched->createDevice(ctx);
    // A kind whose logic cannot be made yet stays unannounced (the factory has logged why).
    if (!ctx->logic)
        return false;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.insert(device->key, ctx);
    }

    if (ctx->isFunctionEnabled(false, QStringLiteral("is_usbhelper")))
        ensureSystemListener("开启系统消息...");
    if (const ProductInfoPtr product = ctx->productInfo()) {
        const QString &mode = product->systemListenMode;
        if (mode.contains(QLatin1String("system"), Qt::CaseInsensitive) ||
            mode.contains(QLatin1String("both"), Qt::CaseInsensitive))
            ensureSystemListener("开启系统消息...");
    }

    emit newDevice(ctx);
    return true;
}

int IDeviceListener::productModel(const DeviceHardwareInfo *device, const unsigned char *answer, int length)
{
    const int mockModel = Configurations::get()->snapshot().mockModel;
    if (mockModel > 0)
        return mockModel;
    if (!answer || length < 10)
        return device ? static_cast<int>(device->model) : DeviceHardwareInfo::UnknownModel;

    int model = (answer[7] >> 4) | (answer[9] & 0xF0);
    if (device && device->isBluetooth()) {
        for (const char *uuid : IDeviceListenerImpl::newProtocolUuids) {
            if (device->uuid.compare(QLatin1String(uuid), Qt::CaseInsensitive) == 0) {
                QLOG_DEBUG() << "新协议 uuid" << qUtf8Printable(device->uuid);
                model = answer[9] * 256 + answer[6];
                break;
            }
        }
    }
    if (device && IDeviceListenerImpl::isNewProtocolManufacturer(device->manufacturer)) {
        QLOG_DEBUG() << "新协议 manufact : " << qUtf8Printable(device->manufacturer);
        model = answer[9] * 256 + answer[6];
    }
    QLOG_INFO() << "产品 型号编号: " << model;
    if (device && device->isBluetooth())
        QLOG_DEBUG() << "id: " << qUtf8Printable(device->uuid);
    return model;
}

void IDeviceListener::readSerialNumber(unsigned char *answer, int length)
{
    DeviceContext *ctx = context();
    if (!answer || length < 16 || !ctx || !ctx->device || ctx->device->model == 2185)
        return;
    answer[11] = 0;
    if (answer[10] == 0) {
        QLOG_ERROR() << "buf[10] == 0, serial Number is empty";
        return;
    }
    QString serial = QStringLiteral("Vexo");
    for (int i = 10; i <= 15; ++i)
        serial += QStringLiteral("%1").arg(answer[i], 2, 16, QLatin1Char('0'));
    ctx->device->serialNumber = serial;
    QLOG_INFO() << "serialNumber:" << qUtf8Printable(serial);
}
