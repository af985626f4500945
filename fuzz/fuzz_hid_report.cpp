// The HID report path of a device without logic, then of the logic it was given: the first
// report is the device's answer to the identification request, the others are its reports.
#include "FuzzSupport.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"

#include <QCoreApplication>

#include <vector>

namespace {

// A listener without a transport.
class Listener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListen() override {}
    void stopListen() override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    // The mouse catalogue holds one product for the device below.
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/config/mouse/product");
    QDir().mkpath(folder);
    KelvarinFuzz::writeDataFile(
        QStringLiteral("/config/mouse/product/device.json"),
        "{\"device\":\"Fuzz Mouse\",\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\","
        "\"usagePage\":\"-1\",\"model\":7}]}");
    for (IDeviceFactory *factory : IDeviceFactory::factoryList()) {
        if (factory->displayName() == QLatin1String("Mouse Factory")) {
            factory->clearProducts();
            factory->loadDeviceConfig(folder);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> reports = KelvarinFuzz::reports(KelvarinFuzz::bytes(data, size));
    {
        DeviceContext context;
        auto *device = new DeviceHardwareInfo();
        device->vendorId = 0x1234;
        device->productId = 0x5678;
        device->manufacturer = QStringLiteral("Maker");
        device->product = QStringLiteral("AI Mouse");
        device->key = DeviceHardwareInfo::hidKey(device->manufacturer, device->product, 0x5678, 0x1234);
        context.device = device;
        auto *listener = new Listener(&context);
        context.listener = listener;
        for (int i = 0; i < reports.size(); ++i) {
            // Exactly the report's bytes, so that reading past them is found.
            std::vector<unsigned char> report(reports.at(i).begin(), reports.at(i).end());
            if (i == 0 || !context.logic)
                listener->processReport(report.empty() ? nullptr : report.data(), int(report.size()));
            else
                context.logic->handleData(report.data(), int(report.size()));
        }
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.clear();
        RunEnv::listeners.clear();
        RunEnv::deviceTags.clear();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
