#include "DeviceTestSupport.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QThread>

namespace KelvarinTest {

void RecordingDeviceLogic::handleData(const unsigned char *data, int size)
{
    QMutexLocker lock(&m_mutex);
    m_payloads << QByteArray(reinterpret_cast<const char *>(data), size);
}

QList<QByteArray> RecordingDeviceLogic::payloads() const
{
    QMutexLocker lock(&m_mutex);
    return m_payloads;
}

bool RecordingDeviceLogic::waitForPayload(const QByteArray &payload, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!payloads().contains(payload)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool KeyRecordingLogic::record(const char *resolver, const DeviceKeyEvent &event)
{
    QMutexLocker lock(&m_mutex);
    m_calls << Call{QLatin1String(resolver), event, QThread::currentThread()};
    return QLatin1String(resolver) == QLatin1String("resolveKey") ||
                   QLatin1String(resolver) == QLatin1String("handleCombineKey")
               ? m_answer.load()
               : false;
}

QList<KeyRecordingLogic::Call> KeyRecordingLogic::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QStringList KeyRecordingLogic::callTexts() const
{
    QStringList texts;
    for (const Call &call : calls()) {
        const DeviceKeyEvent &e = call.event;
        texts << QStringLiteral("%1 %2/%3/%4/%5/%6")
                     .arg(call.resolver)
                     .arg(e.pressStatus)
                     .arg(e.clickCount)
                     .arg(e.clickInterval)
                     .arg(e.key, 0, 16)
                     .arg(e.modifiers, 0, 16);
    }
    return texts;
}

void KeyRecordingLogic::clear()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

ListenerSignals::ListenerSignals(IDeviceListener *listener)
{
    connect(
        listener, &IDeviceListener::newDevice, this, [this](DeviceContext *c) { newDevices << c; },
        Qt::QueuedConnection);
    connect(
        listener, &IDeviceListener::deleteDevice, this, [this](DeviceContext *c) { deletedDevices << c; },
        Qt::QueuedConnection);
    connect(
        listener, &IDeviceListener::resetListener, this, [this](DeviceContext *c) { resets << c; },
        Qt::QueuedConnection);
    connect(
        listener, &IDeviceListener::notifyRowdata, this,
        [this](const QByteArray &bytes) { rowData << bytes; }, Qt::QueuedConnection);
    connect(
        listener, &IDeviceListener::statusCodeChanged, this,
        [this](DeviceContext *c, StatusCodeType code) {
            statusCodes << qMakePair(c, static_cast<int>(code));
        },
        Qt::QueuedConnection);
    connect(
        listener, &IDeviceListener::notifyFirmware, this,
        [this](int model, int version) { firmware << qMakePair(model, version); }, Qt::QueuedConnection);
}

IDeviceFactory *factoryNamed(const QString &displayName)
{
    for (IDeviceFactory *factory : IDeviceFactory::factoryList()) {
        if (factory->displayName() == displayName)
            return factory;
    }
    return nullptr;
}

IDeviceFactory *mouseFactory()
{
    return factoryNamed(QStringLiteral("Mouse Factory"));
}

ProductInfoPtr loadProduct(IDeviceFactory *factory, const QByteArray &members)
{
    if (!factory)
        return nullptr;
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/test/device/product");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/device.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    file.write("{" + members + "}");
    file.close();
    factory->clearProducts();
    factory->loadDeviceConfig(folder);
    return factory->products().value(0);
}

ProductInfoPtr loadMouseProduct(const QByteArray &members)
{
    return loadProduct(mouseFactory(), members);
}

void installRecordingLogic()
{
    for (IDeviceFactory *factory : IDeviceFactory::factoryList())
        factory->setLogicMaker([](DeviceContext *context) { return new RecordingDeviceLogic(context); });
}

void clearRegistries()
{
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::devices.clear();
    RunEnv::listeners.clear();
    RunEnv::deviceTags.clear();
}

DeviceContext *newLoginContext(const QString &serial, int vid, int pid, const QString &uuid)
{
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo();
    context->device->serialNumber = serial;
    context->device->model = 7;
    context->device->product = QStringLiteral("TestPen");
    context->device->address = QStringLiteral("aa:bb:cc:dd:ee:ff");
    auto ident = std::make_shared<DeviceIdentifier>();
    ident->vid = vid;
    ident->pid = pid;
    ident->uuid = uuid;
    context->setCatalogueMatch(nullptr, ident);
    return context;
}

} // namespace KelvarinTest
