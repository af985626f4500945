// A device.json of a factory's catalogue folder, read through the mouse factory (either shape).
#include "FuzzSupport.h"
#include "device/IDeviceFactory.h"
#include "device/ProductInfo.h"

namespace {
QString s_folder;
IDeviceFactory *s_factory = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    s_folder = AppHelper::GetAppDataPath() + QStringLiteral("/config/mouse/product");
    QDir().mkpath(s_folder);
    for (IDeviceFactory *factory : IDeviceFactory::factoryList()) {
        if (factory->displayName() == QLatin1String("Mouse Factory"))
            s_factory = factory;
    }
    return s_factory ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KelvarinFuzz::writeDataFile(QStringLiteral("/config/mouse/product/device.json"),
                                KelvarinFuzz::bytes(data, size));
    s_factory->clearProducts();
    s_factory->loadDeviceConfig(s_folder);
    for (const ProductInfoPtr &product : s_factory->products()) {
        const ProductInfoPtr reloaded = product->reloadedSettingsFile();
        for (const ProductInfo *record : {product.get(), reloaded.get()}) {
            if (!record)
                continue;
            record->toJson();
            record->summaryText();
            record->identificationMarkdown();
        }
    }
    s_factory->clearProducts();
    return 0;
}
