// A device's saved tab arrangement (the settings file's "mTab_info" text) and the tab addresses it
// holds, resolved as the main window resolves them.
#include "FuzzSupport.h"
#include "form/TabAddresses.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(KelvarinFuzz::bytes(data, size));
    TabAddresses::Inputs inputs;
    inputs.dataFolder = AppHelper::GetAppDataPath();
    inputs.hasContext = true;
    inputs.productName = text.left(16);
    for (const DeviceTab &tab : TabAddresses::savedTabs(text, 12)) {
        for (int area = 0; area < 3; ++area) {
            inputs.area = area;
            inputs.useWebServer = area == 1;
            TabAddresses::resolve(tab.url, inputs);
        }
    }
    TabAddresses::resolve(text, inputs);
    TabAddresses::deviceFolder(text);
    return 0;
}
