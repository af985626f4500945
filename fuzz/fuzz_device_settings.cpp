// A per-device settings file: loaded by the settings store, and read by every settings class.
#include "FuzzSupport.h"
#include "config/BaseSetting.h"
#include "config/DeviceConfigHelper.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = KelvarinFuzz::bytes(data, size);
    KelvarinFuzz::clearDataFolder(QStringLiteral("/config/setting"));
    KelvarinFuzz::writeDataFile(QStringLiteral("/config/setting/device.json"), bytes);
    {
        DeviceConfigHelper store(AppHelper::GetAppDataPath() + QStringLiteral("/config/setting/"));
        store.loadAllDeviceSettings();
    }
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    for (const char *kind : {"mouse", "keyboard", "pointer", "podmouse"}) {
        std::unique_ptr<BaseSetting> setting(DeviceConfigHelper::createForKind(QString::fromLatin1(kind)));
        if (setting) {
            setting->fromJson(json);
            setting->toJson(false);
        }
    }
    return 0;
}
